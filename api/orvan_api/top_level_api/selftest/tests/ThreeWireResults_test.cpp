// The three-wire measurement's definition reading, its channel result
// documents, the board's store step and the item's summary.

#include "SelfTestAI.h"

#include "ApiErrorCodes.h"
#include "CheckResults.h"
#include "CommandIds.h"
#include "XMLSupport.h"

#include "../../cal/tests/cal_board.h"

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <string>
#include <vector>

namespace {

// What the fakes answer from and what they saw. items holds the texts under "target|item", for
// example "BoardId0|BaseTemp"; commands keeps the written command codes in call order, without
// board or value.
struct Recorded {
    std::map<std::string, std::string> items;
    std::vector<uint32_t> commands;
};
// The fakes are free functions without a context argument, so they reach the fixture's record
// through this pointer. It is set only between SetUp and TearDown, and the fakes that use it do
// not check it for null.
Recorded* g_recorded = nullptr;

int32_t FakeSetItem(const std::string&, const std::string&, const std::string&) { return 0; }
int32_t FakeGetItem(const std::string& target, const std::string& item, std::string& value)
{
    // The key must match exactly, including case. On a miss the output text is left untouched and
    // only the return code tells of the failure.
    const auto found = g_recorded->items.find(target + "|" + item);
    if (found == g_recorded->items.end())
        return ERR_INTERNAL_ERROR;
    value = found->second;
    return 0;
}
int32_t SetNumeric(int, uint32_t command, int32_t)
{
    g_recorded->commands.push_back(command);
    return 0;
}
int32_t GetNumeric(int, uint32_t, int32_t* value)
{
    *value = 0;
    return 0;
}
uint32_t Unit(int, int) { return UNIT_OHM; }
bool Scan(int, const std::string&, ScanDescriptorEntry&, int32_t&) { return false; }

class ThreeWireResultsTest : public CalBoardTest {
protected:
    // The pointer is set before the table of fakes is installed, so no call can reach a fake while
    // g_recorded is still null.
    void SetUp() override
    {
        CalBoardTest::SetUp();
        g_recorded = &recorded;
        // SetSelfMeasIo is given an address, so the table is static and still exists after this
        // function has returned.
        static const SelfMeasIo io{FakeSetItem, FakeGetItem, SetNumeric, GetNumeric, Unit, Scan};
        SetSelfMeasIo(&io);
        SetBase(NominalBase());
        SetSelfCal(NominalSelfCal());
        // The board's number of AI channels, as the model's features give it.
        Board()->getPropertiesXML()->document_element().append_child("BoardFeatures").append_child("AI")
            .append_child("Channels").text() = "4";
    }
    void TearDown() override
    {
        SetSelfMeasIo(nullptr);
        g_recorded = nullptr;
        CalBoardTest::TearDown();
    }

    // Builds one case in whatever state the test needs. The tests below pass 4 for passed, 10 for
    // over the limit, 9 for a set-up error and 1 for a case that is still open.
    static HWChecksAITestTest Case(int channel, const std::string& range, float ohm, int32_t state,
                                   bool limit = true)
    {
        HWChecksAITestTest test(2, 0, channel);
        test.checkType = HWChecksAITestTest::LineResistance;
        test.operation = HWChecksAITestTest::OpMeas;
        test.rangeText = range;
        test.measValue = Scalar(ohm, UNIT_OHM);
        test.excitation = ParseValueWithUnit("1 mA");
        if (limit)
            test.limit = Scalar(5.0f, UNIT_OHM);
        // The state is not derived from the resistance, so the caller must keep the two
        // consistent: 6.0 Ohm against the 5 Ohm limit goes with 10.
        test.state = state;
        return test;
    }

    // The pointers refer into the caller's container and own nothing, so it must outlive them.
    // Writes through them reach the caller's cases: the last part of ResultDocuments passes a case
    // in state 1 and finds it changed to a set-up error.
    static std::vector<HWChecksAITestTest*> Pointers(std::deque<HWChecksAITestTest>& cases)
    {
        std::vector<HWChecksAITestTest*> out;
        for (HWChecksAITestTest& test : cases)
            out.push_back(&test);
        return out;
    }

    static size_t Children(const pugi::xml_node& node, const char* name)
    {
        const auto range = node.children(name);
        return static_cast<size_t>(std::distance(range.begin(), range.end()));
    }

    Recorded recorded;
};

} // namespace

TEST(ThreeWireList, DefinitionAndCheckType)
{
    // Each row pairs a definition with the number of cases it must give: two complete
    // LineResistance elements give two, while an element of version 1, one without a version and
    // one of another kind give none.
    const struct {
        const char* text;
        size_t cases;
    } rows[] = {
        {"<ThreeWireInternalLineResistance Version=\"2\"><Checkpoint><LineResistance0><Operation>Meas</Operation>"
         "<PreTime Unit=\"ms\">100</PreTime><MeasTime Unit=\"ms\">200</MeasTime><Limit Unit=\"Ohm\">5</Limit>"
         "</LineResistance0><LineResistance1><Operation>Meas</Operation><PreTime Unit=\"ms\">100</PreTime>"
         "<MeasTime Unit=\"ms\">200</MeasTime><Limit Unit=\"Ohm\">5</Limit></LineResistance1></Checkpoint>"
         "</ThreeWireInternalLineResistance>",
         2},
        {"<ThreeWireInternalLineResistance Version=\"1\"><Checkpoint><LineResistance0/></Checkpoint>"
         "</ThreeWireInternalLineResistance>",
         0},
        {"<ThreeWireInternalLineResistance><Checkpoint/></ThreeWireInternalLineResistance>", 0},
        {"<HardwareCheck Target=\"AI\" Version=\"2\"><Checkpoint/></HardwareCheck>", 0},
    };
    for (const auto& row : rows) {
        pugi::xml_document document;
        ASSERT_TRUE(document.load_string(row.text));
        const pugi::xml_node definition = document.document_element();
        int32_t version = definition.attribute("Version").as_int(-1);
        ThreeWireOffsetMeasurementTestList list(SelfMeasListKind::ThreeWire);
        // For the row of version 1 the argument is raised to 2, so its empty list must come from
        // the element itself and not from the number passed beside it.
        list.Generate(0, 3, definition, version == 1 ? 2 : version, {});
        ASSERT_EQ(list.tests.size(), row.cases) << row.text;
        for (const HWChecksAITestTest& test : list.tests) {
            EXPECT_EQ(test.checkType, HWChecksAITestTest::LineResistance);
            EXPECT_EQ(test.state, SelfMeasTestTest::StatePending);
            EXPECT_TRUE(test.rangeText.empty()) << "the range is read at the run";
        }
    }
}

TEST_F(ThreeWireResultsTest, ResultDocuments)
{
    // Same range: one group holding both cases.
    std::deque<HWChecksAITestTest> same{Case(1, "10V", 1.5f, 4), Case(1, "10V", 6.0f, 10)};
    CheckDocumentPtr document = CreateThreeWireResultDocument(0, 1, Pointers(same), "30 C", "31 C");
    ASSERT_TRUE(document);
    pugi::xml_node check = document->document_element();
    EXPECT_STREQ(check.attribute("Target").value(), "AI1");
    EXPECT_STREQ(check.attribute("Type").value(), "ThreeWireInternalLineResistance");
    // 1.5 Ohm passes and 6.0 Ohm exceeds the limit of 5; one such case decides the verdict of the
    // group and of the document.
    EXPECT_STREQ(check.attribute("Passed").value(), "OverLimit");
    const char* order[] = {"Date", "Time", "ConPanelTemp", "BaseBoardTemp", "ID0"};
    pugi::xml_node child = check.first_child();
    // The walk follows direct siblings, so it fails on a wrong order as well as on an extra
    // element in between. The null node afterwards shows that no ID1 follows.
    for (const char* name : order) {
        ASSERT_STREQ(child.name(), name);
        child = child.next_sibling();
    }
    EXPECT_FALSE(child);
    EXPECT_STREQ(check.child("ConPanelTemp").text().get(), "31 C");
    const pugi::xml_node id0 = check.child("ID0");
    EXPECT_STREQ(id0.attribute("Device").value(), "ADC");
    EXPECT_STREQ(id0.attribute("Passed").value(), "OverLimit");
    ASSERT_EQ(Children(id0, "ThreeWireInternalLineResistance"), 2u);
    const pugi::xml_node first = id0.child("ThreeWireInternalLineResistance");
    EXPECT_STREQ(first.attribute("Excitation").value(), "1 mA");
    EXPECT_FALSE(std::string(first.attribute("Limit").value()).empty());
    EXPECT_FALSE(std::string(first.text().get()).empty());

    // Two ranges: groups in byte order of their texts; a SetupError case
    // and a case without limit.
    std::deque<HWChecksAITestTest> two{Case(2, "2V", 1.0f, 9), Case(2, "10V", 1.0f, 4, false)};
    document = CreateThreeWireResultDocument(0, 2, Pointers(two), "False", "False");
    ASSERT_TRUE(document);
    check = document->document_element();
    // The document takes the set-up error of the 2V case, while group ID0 keeps True because a
    // group is judged by its own cases.
    EXPECT_STREQ(check.attribute("Passed").value(), "SetupError");
    // "10V" sorts before "2V" since '1' is less than '2', so the case given second lands in ID0.
    EXPECT_STREQ(check.child("ID0").attribute("Range").value(), "10V");
    EXPECT_STREQ(check.child("ID0").attribute("Passed").value(), "True");
    EXPECT_STREQ(check.child("ID1").attribute("Range").value(), "2V");
    EXPECT_EQ(Children(check.child("ID1"), "ThreeWireInternalLineResistance"), 0u) << "SetupError: no child";
    const pugi::xml_node noLimit = check.child("ID0").child("ThreeWireInternalLineResistance");
    ASSERT_TRUE(noLimit);
    EXPECT_FALSE(noLimit.attribute("Limit"));
    // Case did set 1 mA here; without a limit the excitation is left out as well.
    EXPECT_FALSE(noLimit.attribute("Excitation"));

    // One case: the stamps, no group; a case still pending is SetupError.
    std::deque<HWChecksAITestTest> one{Case(3, "10V", 1.0f, 1)};
    document = CreateThreeWireResultDocument(0, 3, Pointers(one), "False", "False");
    ASSERT_TRUE(document);
    EXPECT_TRUE(document->document_element().child("BaseBoardTemp"));
    EXPECT_FALSE(document->document_element().child("ID0"));
    EXPECT_EQ(one[0].state, SelfMeasTestTest::StateSetupError);
}

TEST_F(ThreeWireResultsTest, StoreResultWritesTheEepromOnceAndFillsTheSlots)
{
    ThreeWireOffsetMeasurement runner;
    auto& tests = runner.testList().tests;
    tests = {Case(0, "10V", 2.5f, 4), Case(0, "10V", 3.1f, 4), Case(1, "10V", 2.0f, 4), Case(1, "10V", 9.0f, 10)};
    EXPECT_EQ(runner.storeResult(0), 0);
    EXPECT_EQ(recorded.commands, std::vector<uint32_t>{CMD_BOARD_BASEEEPROM_SELFCAL_WRITE});
    // Channel 0 passed with both cases, so its second value, 3.1, is stored under ID1 with six
    // decimals.
    EXPECT_EQ(SelfCalText("SelfCal/AI0/ThreeWireLineRes/ID1"), "3.100000");
    // Channel 1 had 2.0 Ohm passed and 9.0 Ohm over the limit; one failed case keeps all values of
    // the channel out of the document.
    EXPECT_FALSE(Board()->getSelfCalE2PromXML().document->document_element().first_element_by_path(
        "SelfCal/AI1/ThreeWireLineRes"));
    EXPECT_EQ(check_doc::PassedOf(Board()->getThreeWireResults().get(0)), "True");
    EXPECT_EQ(check_doc::PassedOf(Board()->getThreeWireResults().get(1)), "OverLimit");
    EXPECT_FALSE(Board()->getThreeWireResults().get(2));

    // The summary of the stored channels; the board's model has no
    // definition, so the others count as not applicable.
    std::string text;
    EXPECT_EQ(runner.GetThreeWireLineResistanceResults(0, 0, "", text), 0);
    pugi::xml_document summary;
    ASSERT_TRUE(summary.load_string(text.c_str()));
    EXPECT_EQ(text.find('\n', text.find("?>") + 2), std::string::npos) << "no indentation";
    const pugi::xml_node board = summary.document_element().child("BoardId0");
    ASSERT_TRUE(board);
    EXPECT_TRUE(board.attribute("BrdName"));
    EXPECT_TRUE(board.attribute("Slot"));
    EXPECT_TRUE(board.attribute("SerialNumber"));
    EXPECT_STREQ(board.attribute("Passed").value(), "OverLimit");
    // The count follows the Channels value of 4 from SetUp and not the two filled slots, so
    // channels without a result appear as well.
    ASSERT_EQ(Children(board, "Check"), 4u);
    EXPECT_STREQ(board.find_child_by_attribute("Check", "Target", "AI3").attribute("Passed").value(), "NA");

    // A missing administration element: nothing is created, no EEPROM write.
    recorded.commands.clear();
    const pugi::xml_node con = Board()->getSelfCalE2PromXML().document->document_element().first_element_by_path(
        "BoardInfo/SelfCal/ConPanelTemp");
    con.parent().remove_child(con);
    tests = {Case(0, "10V", 2.5f, 4), Case(0, "10V", 3.1f, 4)};
    // Both cases passed, so the missing element alone causes the error. It must also be found
    // before the write command goes out, which is checked next.
    EXPECT_EQ(runner.storeResult(0), ERR_INTERNAL_ERROR);
    EXPECT_TRUE(recorded.commands.empty());
}

TEST_F(ThreeWireResultsTest, SummaryWhileCasesAreOpenHoldsOnlyTheDuration)
{
    ThreeWireOffsetMeasurement runner;
    HWChecksAITestTest open = Case(0, "10V", 0.0f, 1);
    open.preTime = Scalar(100.0f, UNIT_SECOND);
    runner.testList().tests.push_back(open);
    std::string text;
    EXPECT_EQ(runner.GetThreeWireLineResistanceResults(0, 0, "", text), 0);
    pugi::xml_document summary;
    ASSERT_TRUE(summary.load_string(text.c_str()));
    const pugi::xml_node root = summary.document_element();
    EXPECT_STREQ(root.name(), "ThreeWireInternalLineResistance");
    EXPECT_TRUE(root.attribute("EstDuration"));
    EXPECT_FALSE(root.first_child());
}

TEST_F(ThreeWireResultsTest, TemperatureManagerForgetsAFailedBoard)
{
    TemperatureManager temperatures;
    recorded.items["BoardId0|BaseTemp"] = "30.5 C";
    recorded.items["BoardId0|ConTemp"] = "28 C";
    EXPECT_EQ(temperatures.measure(0), 0);
    EXPECT_EQ(temperatures.getBaseTemp(0), "30.5 C");
    EXPECT_EQ(temperatures.getConTemp(0), "28 C");
    // Each text has its own map: a failed read forgets only that text.
    recorded.items.erase("BoardId0|ConTemp");
    EXPECT_EQ(temperatures.measure(0), ERR_INTERNAL_ERROR);
    EXPECT_EQ(temperatures.getBaseTemp(0), "30.5 C");
    // "False" is the text for a temperature that is not known, the same one the result documents
    // are given above.
    EXPECT_EQ(temperatures.getConTemp(0), "False");
    recorded.items.erase("BoardId0|BaseTemp");
    recorded.items["BoardId0|ConTemp"] = "27 C";
    // A failed BaseTemp does not end the board's turn: ConTemp is still read and replaces the
    // "False" of the call before with 27 C.
    EXPECT_EQ(temperatures.measure(100010), ERR_INTERNAL_ERROR);
    EXPECT_EQ(temperatures.getBaseTemp(0), "False");
    EXPECT_EQ(temperatures.getConTemp(0), "27 C");
}
