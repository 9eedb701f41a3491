// The three-wire measurement's self-calibration storage: the line
// resistances of a channel's two cases, the backup of the old values and
// its restore, and the administration data.

#include "SelfTestAI.h"

#include "ApiErrorCodes.h"
#include "XMLSupport.h"

#include "../../cal/tests/cal_board.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>

namespace {

// The old resistances 9 and 8 differ from the values the cases bring (2.5, 3.1 and 1), so a test
// can tell a restored entry from a newly stored one by its text alone.
constexpr const char* kOldValues = "<ThreeWireLineRes><ID0 Excitation=\"1\" ExcitationUnit=\"mA\">9.000000</ID0>"
                                   "<ID1 Excitation=\"1\" ExcitationUnit=\"mA\">8.000000</ID1></ThreeWireLineRes>";

class ThreeWireStorageTest : public CalBoardTest {
protected:
    // The order counts: the base fixture sets up first, and the old resistances go into the
    // self-calibration document only after ResetSelfCal has put a new one in place.
    void SetUp() override
    {
        CalBoardTest::SetUp();
        SetBase(NominalBase());
        ResetSelfCal();
    }

    // Nominal self-calibration data with old line resistances per channel.
    void ResetSelfCal()
    {
        // Setting the nominal data again drops what an earlier store wrote, which lets a test with
        // several rows start each row from the same document.
        SetSelfCal(NominalSelfCal());
        for (int c = 0; c < 4; ++c)
            AppendOld(c);
    }

    static pugi::xml_node Root() { return Board()->getSelfCalE2PromXML().document->document_element(); }

    // append_copy makes a deep copy in the board's document, so the local document may end with
    // this function. A failed ASSERT leaves just this function, not the calling test. Without an
    // element for the channel pugixml appends nothing and reports nothing here.
    static void AppendOld(int channel)
    {
        pugi::xml_document old;
        ASSERT_TRUE(old.load_string(kOldValues));
        Root().child("SelfCal").child(("AI" + std::to_string(channel)).c_str()).append_copy(old.document_element());
    }

    // Comparing the whole document as text also catches a changed date, time or other channel,
    // which a look at single elements would miss.
    static std::string SelfCalDocumentText()
    {
        return xpugi::document_to_string(*Board()->getSelfCalE2PromXML().document, false);
    }

    // In these tests state 4 marks a case whose value may be stored, while a second case in state
    // 10 or 1 keeps the channel from being stored. The excitation stays a text so that a test can
    // pass one that is unreadable or has the wrong unit.
    static HWChecksAITestTest Case(int channel, float ohm, int32_t state, const std::string& excitation = "1 mA")
    {
        HWChecksAITestTest test(2, 0, channel);
        test.checkType = HWChecksAITestTest::LineResistance;
        test.operation = HWChecksAITestTest::OpMeas;
        test.measValue = Scalar(ohm, UNIT_OHM);
        test.excitation = ParseValueWithUnit(excitation);
        test.state = state;
        return test;
    }

    // Backs the cases' channels up as the run does, then stores channel c.
    int32_t Store(std::deque<HWChecksAITestTest>& cases, int channel)
    {
        // The pointers lead into the caller's deque, so a state that the run changes can be
        // checked in the caller's cases afterwards.
        std::vector<HWChecksAITestTest*> pointers;
        for (HWChecksAITestTest& test : cases)
            pointers.push_back(&test);
        // The backup has to come first: it moves the old entries out of the document, and the
        // update can put them back only from the backup the runner then holds.
        runner.StoreBackup(0, BackupLineResistances(0, pointers));
        return runner.updatee2prom_selfcal(0, channel, pointers);
    }

    ThreeWireOffsetMeasurement runner;
};

} // namespace

// The expected text has just the digits needed to get the same float again: 0.1f gives "0.1"
// although its exact value is slightly larger, and a third needs eight digits, "0.33333334".
TEST(ThreeWireFormats, ShortestFloatTextReadsBack)
{
    const struct {
        float value;
        const char* text;
    } rows[] = {{1.0f, "1"}, {0.5f, "0.5"}, {0.1f, "0.1"}, {2.5e-3f, "0.0025"}, {1.2345678f, "1.2345678"},
                {1.0f / 3.0f, "0.33333334"}};
    for (const auto& row : rows)
        EXPECT_EQ(ShortestFloatText(row.value), row.text) << row.value;
}

// The first two rows store both cases and vary the excitation; the last two spoil the second case
// and expect the old values. The return code is 0 in all four, so only the document shows which
// way was taken.
TEST_F(ThreeWireStorageTest, TwoCaseChannels)
{
    const struct {
        const char* excitation;
        int32_t secondState;
        bool stored;
        const char* id0Excitation;
    } rows[] = {{"1 mA", 4, true, "1"}, {"0.5 mA", 4, true, "0.5"},
                {"1 mA", 10, false, nullptr}, {"1 mA", 1, false, nullptr}};
    for (const auto& row : rows) {
        // The comparison text must be taken after the reset, or it would hold the entry and the
        // date that the row before has written.
        ResetSelfCal();
        const std::string before = SelfCalDocumentText();
        std::deque<HWChecksAITestTest> cases{Case(1, 2.5f, 4, row.excitation), Case(1, 3.1f, row.secondState,
                                                                                     row.excitation)};
        EXPECT_EQ(Store(cases, 1), 0) << row.excitation;
        if (!row.stored) {
            EXPECT_EQ(SelfCalDocumentText(), before) << "the old values are back";
            // For state 1 the run also rewrites the case itself to the set-up error; for state 10
            // the test makes no claim about the state.
            if (row.secondState == 1) {
                EXPECT_EQ(cases[1].state, SelfMeasTestTest::StateSetupError);
            }
            continue;
        }
        const pugi::xml_node values = Root().first_element_by_path("SelfCal/AI1/ThreeWireLineRes");
        ASSERT_TRUE(values);
        // Two children mean that the new pair replaced the old entry and was not added to it.
        EXPECT_EQ(std::distance(values.children().begin(), values.children().end()), 2);
        // The excitation is split into number and unit, "0.5 mA" giving "0.5" and "mA", while the
        // resistance has six fixed decimals, 2.5 giving "2.500000".
        EXPECT_STREQ(values.child("ID0").attribute("Excitation").value(), row.id0Excitation);
        EXPECT_STREQ(values.child("ID0").attribute("ExcitationUnit").value(), "mA");
        EXPECT_STREQ(values.child("ID0").text().get(), "2.500000");
        EXPECT_STREQ(values.child("ID1").text().get(), "3.100000");
        EXPECT_FALSE(SelfCalText("BoardInfo/SelfCal/Date").empty());
        EXPECT_FALSE(SelfCalText("BoardInfo/SelfCal/Time").empty());
        EXPECT_EQ(SelfCalText("BoardInfo/SelfCal/BaseBoardTemp"), "False") << "no temperature was read";
        // The other channels' entries are only backed up, never touched.
        EXPECT_STREQ(Root().first_element_by_path("SelfCal/AI0/ThreeWireLineRes/ID0").text().get(), "9.000000");
    }
}

TEST_F(ThreeWireStorageTest, AChannelWithOneCaseGetsItsOldValuesBack)
{
    const std::string before = SelfCalDocumentText();
    std::deque<HWChecksAITestTest> cases{Case(2, 2.5f, 4)};
    EXPECT_FALSE(HasTwoPassedLineResistances({&cases[0]}));
    EXPECT_EQ(Store(cases, 2), 0);
    EXPECT_EQ(SelfCalDocumentText(), before);
}

// The first case has an unreadable excitation and the second is good. The good one does not save
// the channel: the error is returned and the document is as before, old entry included.
TEST_F(ThreeWireStorageTest, AFailingFirstStoreKeepsTheSecondAndRestoresTheChannel)
{
    const std::string before = SelfCalDocumentText();
    std::deque<HWChecksAITestTest> cases{Case(3, 2.5f, 4, "abc"), Case(3, 3.1f, 4)};
    EXPECT_EQ(Store(cases, 3), ERR_INTERNAL_ERROR);
    EXPECT_EQ(SelfCalDocumentText(), before);

    // An excitation that is no current fails the same way, after the first
    // case was written: the half-written entry goes, the old one is back.
    std::deque<HWChecksAITestTest> more{Case(3, 2.5f, 4), Case(3, 3.1f, 4, "1 V")};
    EXPECT_EQ(Store(more, 3), ERR_INTERNAL_ERROR);
    EXPECT_EQ(SelfCalDocumentText(), before);
}

TEST_F(ThreeWireStorageTest, MissingAdministrationElementIsNotCreated)
{
    // The element is taken away before the store to show that the administration step sets
    // existing elements and does not add one.
    const pugi::xml_node con = Root().first_element_by_path("BoardInfo/SelfCal/ConPanelTemp");
    con.parent().remove_child(con);
    std::deque<HWChecksAITestTest> cases{Case(0, 2.5f, 4), Case(0, 3.1f, 4)};
    EXPECT_EQ(Store(cases, 0), ERR_INTERNAL_ERROR);
    EXPECT_FALSE(Root().first_element_by_path("BoardInfo/SelfCal/ConPanelTemp"));
    EXPECT_FALSE(SelfCalText("BoardInfo/SelfCal/Date").empty()) << "the elements that exist are set";
    // The administration error does not undo the measurement: ID1 holds the new 3.1 and not the
    // old 8, unlike after a failing excitation, where the old entry returns.
    EXPECT_STREQ(Root().first_element_by_path("SelfCal/AI0/ThreeWireLineRes/ID1").text().get(), "3.100000");
}

TEST_F(ThreeWireStorageTest, BackupAndRestore)
{
    // Three cases name only two channels, 0 twice and 2 once, so the backup must not take channel
    // 0 a second time.
    std::deque<HWChecksAITestTest> cases{Case(0, 1, 4), Case(0, 1, 4), Case(2, 1, 4)};
    const CheckDocumentPtr backup = BackupLineResistances(0, {&cases[0], &cases[1], &cases[2]});
    ASSERT_TRUE(backup);
    const pugi::xml_node root = backup->document_element();
    EXPECT_STREQ(root.name(), "Backup");
    EXPECT_EQ(std::distance(root.children().begin(), root.children().end()), 2) << "one entry per channel";
    const pugi::xml_node ai0 = root.child("AI0");
    EXPECT_STREQ(ai0.first_child().name(), "ThreeWireLineRes");
    // First and last child being the same node proves that the entry holds exactly one element.
    EXPECT_EQ(ai0.first_child(), ai0.last_child());
    EXPECT_FALSE(Root().first_element_by_path("SelfCal/AI0/ThreeWireLineRes")) << "moved out";
    EXPECT_TRUE(Root().first_element_by_path("SelfCal/AI1/ThreeWireLineRes")) << "not a channel of the cases";

    EXPECT_EQ(RestoreLineResistanceBackup(0, 0, root), 0);
    EXPECT_STREQ(Root().first_element_by_path("SelfCal/AI0/ThreeWireLineRes/ID1").text().get(), "8.000000");
    EXPECT_FALSE(root.child("AI0")) << "taken from the backup";
    // The first restore has moved the entry out of the backup, so a second call finds nothing and
    // counts as success. An empty backup node in the next line is accepted in the same way.
    EXPECT_EQ(RestoreLineResistanceBackup(0, 0, root), 0) << "nothing left for the channel";
    EXPECT_EQ(RestoreLineResistanceBackup(0, 1, pugi::xml_node()), 0);

    // A backup entry is expected to hold a single element; with a second one beside the
    // resistances the restore fails.
    root.child("AI2").append_child("Extra");
    EXPECT_EQ(RestoreLineResistanceBackup(0, 2, root), ERR_INTERNAL_ERROR);
    EXPECT_EQ(RestoreLineResistanceBackup(0, 9, root), ERR_INTERNAL_ERROR) << "no channel element";

    // This has to stay at the end of the test: Root() dereferences the board's document, which is
    // gone from here on.
    Board()->setSelfCalE2PromXML(nullptr, E2PROM_SOURCE_DEFAULT);
    EXPECT_EQ(RestoreLineResistanceBackup(0, 2, root), ERR_INTERNAL_ERROR);
    EXPECT_FALSE(BackupLineResistances(0, {&cases[0]}));
}
