// The mode checks' test cases and list: reading definitions (versions,
// targets, common settings, range filters, excitation limits), the built-in
// rules of each check type, and the evaluation of each check type.

#include "SelfTestAI.h"


#include <gtest/gtest.h>

#include <string>

namespace {

// Nodes refer into the document, so callers keep the returned document in a local variable for as
// long as they use them. EXPECT is used because ASSERT needs a function returning void.
pugi::xml_document Parse(const std::string& text)
{
    pugi::xml_document document;
    EXPECT_TRUE(document.load_string(text.c_str())) << text;
    return document;
}

const char* const kTimes = R"(<Operation>Meas</Operation><PreTime Unit="msec">100</PreTime><MeasTime Unit="msec">400</MeasTime>)";

// Without the reference setting a gain has nothing to be compared with; the table below shows that
// such a gain is left out without an error.
std::string Gain(bool withARef = true)
{
    return std::string("<Gain>") + kTimes + R"(<Limit Unit="%">0.5</Limit>)" +
           (withARef ? R"(<Setting Type="ARef" Path="" Item="Value">5 V</Setting>)" : "") + "</Gain>";
}

std::string Offset() { return std::string("<Offset>") + kTimes + R"(<Limit Unit="V">0.005</Limit></Offset>)"; }

// The head is inserted as raw attribute text, so a row can give any target and version, including
// ones that are refused.
std::string Definition(const std::string& head, const std::string& body)
{
    return "<ModeCheck " + head + ">" + body + "</ModeCheck>";
}

// Each match adds 1, so a test can require a rule exactly once and notice duplicates. The path of
// a rule is not compared.
int CountRules(const ModeChecksAITestTest& test, int type, const std::string& item, const std::string& value)
{
    int count = 0;
    for (const SetupRule& rule : test.builtInRules)
        count += rule.type == type && rule.item == item && rule.value == value;
    return count;
}

} // namespace

TEST(ModeCheckList, DefinitionsTable)
{
    // One offset at 10 V, the smallest body that yields a case. Rows that use it and expect 0
    // cases therefore fail because of their header, setting, version argument or filter.
    const std::string range10 = R"(<Checkpoint Range="10" Unit="V">)" + Offset() + "</Checkpoint>";
    struct Row {
        const char* what;
        std::string definition;
        int version;
        std::vector<Scalar> filter;
        int32_t rc;
        size_t cases;
    } rows[] = {
        {"version 1 in the definition", Definition(R"(Target="AI" Version="1")", range10), 2, {}, 2, 0},
        {"version argument 3", Definition(R"(Target="AI" Version="2")", range10), 3, {}, 1, 0},
        {"lower-case target", Definition(R"(Target="ai" Version="2")", range10), 2, {}, 2, 0},
        {"setting type acqprop",
         Definition(R"(Target="AI" Version="2")", R"(<Setting Type="acqprop" Path="AcqProp" Item="SampleRate">100000</Setting>)" + range10),
         2, {}, 0, 1},
        {"unknown setting type",
         Definition(R"(Target="AI" Version="2")", range10 + R"(<Setting Type="Board" Path="" Item="x">1</Setting>)"),
         2, {}, 2, 0},
        {"range without unit",
         Definition(R"(Target="AI" Version="2")", R"(<Checkpoint Range="10">)" + Offset() + "</Checkpoint>"), 2, {}, 0, 0},
        {"range kept by a filter in mV", Definition(R"(Target="AI" Version="2")", range10), 2,
         {Scalar(10000.0f, UnitCodeFromName("mV"))}, 0, 1},
        {"range left out by the filter", Definition(R"(Target="AI" Version="2")", range10), 2,
         {Scalar(1.0f, UNIT_VOLT)}, 0, 0},
        {"gain without its reference setting",
         Definition(R"(Target="AI" Version="2")", R"(<Checkpoint Range="10" Unit="V">)" + Gain(false) + "</Checkpoint>"), 2, {}, 0, 0},
        {"excitation limit with a relative part only",
         Definition(R"(Target="AI" Version="2")",
                    std::string(R"(<Checkpoint Excitation="5" Unit="V"><ExcitationVoltage>)") + kTimes +
                        R"(<Limit><Rel Unit="%">1</Rel></Limit></ExcitationVoltage></Checkpoint>)"),
         2, {}, 0, 0},
    };
    // Two outcomes are kept apart. A wrong version, a wrong target or an unknown setting type
    // fails the whole call with a code. A checkpoint without a unit, a filtered range, a gain
    // without reference or a limit without an absolute part is skipped and the call still returns
    // 0.
    for (const Row& row : rows) {
        ModeChecksAITestList list(SelfMeasListKind::ModeCheck);
        // A case already in the list must survive a failing Generate unchanged.
        list.tests.emplace_back(2, 7, 7);
        list.tests.back().rangeText = "snapshot";
        const pugi::xml_document document = Parse(row.definition);
        // The filter compares values across units: 10000 mV keeps the 10 V checkpoint, 1 V drops
        // it, and an empty filter lets every range through.
        EXPECT_EQ(list.Generate(0, 1, document.document_element(), row.version, row.filter), row.rc) << row.what;
        // The 1 is the case entered above. In the row with the unknown setting type the faulty
        // setting follows a valid checkpoint, so a case already read has to be dropped again.
        ASSERT_EQ(list.tests.size(), 1u + row.cases) << row.what;
        EXPECT_EQ(list.tests.front().rangeText, "snapshot") << row.what;
        // A failed call must not leave common settings behind either, since they would apply to
        // the cases kept in the list.
        if (row.rc != 0)
            EXPECT_TRUE(list.settings.empty()) << row.what;
    }
}

TEST(ModeCheckList, SettingWordsAndExcitationLimits)
{
    // The setting type is written in lower case on purpose of the lookup: it is matched without
    // regard to case, unlike the target, where "ai" is refused.
    const pugi::xml_document document = Parse(Definition(
        R"(Target="AI" Version="2")",
        std::string(R"(<Setting Type="acqprop" Path="AcqProp" Item="SampleRate">100000</Setting>)") +
            R"(<Checkpoint Excitation="5" Unit="V"><ExcitationVoltage>)" + kTimes +
            R"(<Limit><Abs Unit="V">0.1</Abs><Rel Unit="%">1</Rel></Limit></ExcitationVoltage></Checkpoint>)"));
    ModeChecksAITestList list(SelfMeasListKind::ModeCheck);
    ASSERT_EQ(list.Generate(0, 1, document.document_element(), 2, {}), 0);
    ASSERT_EQ(list.GetSettings(0, 1).size(), 1u);
    // The word has been turned into type 1, the same number the run's set-up rule for "AcqProp"
    // uses.
    EXPECT_EQ(list.GetSettings(0, 1)[0].type, 1);
    ASSERT_EQ(list.tests.size(), 1u);
    // Absolute and relative part are added: 0.1 V + 1 % of 5 V = 0.15 V.
    EXPECT_NEAR(list.tests[0].limit.ConvertTo(UNIT_VOLT).Val, 0.15f, 1e-5);
    // A case fresh from a definition is pending. Neither a jump straight to True nor setting the
    // state it already has is accepted, and the refusal shows only in the return value.
    EXPECT_FALSE(list.tests[0].SetState(SelfMeasTestTest::StateTrue));
    EXPECT_FALSE(list.tests[0].SetState(SelfMeasTestTest::StatePending));
    EXPECT_EQ(list.tests[0].state, SelfMeasTestTest::StatePending);
}

TEST(ModeCheckList, BuiltInRulesPerCheckType)
{
    // Four checks of different kinds: a measured gain, a computed gain, an excitation voltage and
    // an excitation current. The cases come out in this order, which the indexes below depend on.
    const pugi::xml_document document = Parse(Definition(
        R"(Target="AI" Version="2")",
        R"(<Checkpoint Range="10" Unit="V">)" + Gain() +
            R"(<Gain><Operation>Calc</Operation><Limit Unit="%">1</Limit><Setting Type="ARef" Path="" Item="Value">5 V</Setting></Gain></Checkpoint>)" +
            R"(<Checkpoint Excitation="5" Unit="V"><ExcitationVoltage>)" + kTimes +
            R"(<Limit><Abs Unit="V">0.1</Abs></Limit></ExcitationVoltage></Checkpoint>)" +
            R"(<Checkpoint Excitation="2" Unit="mA"><ExcitationCurrent>)" + kTimes +
            R"(<Limit><Abs Unit="mA">0.1</Abs></Limit></ExcitationCurrent></Checkpoint>)"));
    ModeChecksAITestList list(SelfMeasListKind::ModeCheck);
    ASSERT_EQ(list.Generate(0, 1, document.document_element(), 2, {}), 0);
    ASSERT_EQ(list.tests.size(), 4u);
    const ModeChecksAITestTest& gain = list.tests[0];
    // The six counts that follow name six different rules, so together with this size they rule
    // out any further one. The reference setting from the definition is not among the built-in
    // rules.
    EXPECT_EQ(gain.builtInRules.size(), 6u);
    EXPECT_EQ(CountRules(gain, 3, "Mode", "Calibration"), 1);
    // The same item and value occur under type 3 and type 2, so the two have to be told apart by
    // the rule's type.
    EXPECT_EQ(CountRules(gain, 3, "InputType", "CalSource"), 1);
    EXPECT_EQ(CountRules(gain, 2, "InputType", "CalSource"), 1);
    // The rule carries the case's own range text, so a change in how that text is written also
    // changes what is sent to the channel.
    EXPECT_EQ(CountRules(gain, 2, "range", gain.rangeText), 1);
    EXPECT_EQ(CountRules(gain, 2, "inputoffset", "0 V"), 1);
    EXPECT_EQ(CountRules(gain, 4, "Mode", "RefPosOutDis"), 1);
    // A computed case measures nothing and so needs no channel set up, even though its definition
    // names a reference.
    EXPECT_TRUE(list.tests[1].builtInRules.empty());
    // An excitation check needs only the channel's mode; the rules for range and calibration input
    // belong to the gain.
    EXPECT_EQ(list.tests[2].builtInRules.size(), 1u);
    EXPECT_EQ(CountRules(list.tests[2], 2, "Mode", "ExcVoltMonitor"), 1);
    EXPECT_EQ(list.tests[3].builtInRules.size(), 1u);
    EXPECT_EQ(CountRules(list.tests[3], 2, "Mode", "ExcCurrentMonitor"), 1);
}

TEST(ModeCheckCase, EvaluationTable)
{
    const UnitCode mA = UnitCodeFromName("mA");
    // A default-made Scalar is invalid. In the table it stands for a value that was never set,
    // which is not the same as 0.
    const Scalar none;
    struct Row {
        const char* what;
        int type;
        Scalar range, limit, ref, offset, measured;
        int32_t state;
        float result;
        UnitCode resultUnit;
    } rows[] = {
        {"gain within", 1, {10.0f, UNIT_VOLT}, {0.5f, UNIT_PERCENT}, {10.0f, UNIT_VOLT}, {0.01f, UNIT_VOLT},
         {10.05f, UNIT_VOLT}, SelfMeasTestTest::StateTrue, 0.4f, UNIT_PERCENT},
        {"gain over", 1, {10.0f, UNIT_VOLT}, {0.3f, UNIT_PERCENT}, {10.0f, UNIT_VOLT}, {0.01f, UNIT_VOLT},
         {10.05f, UNIT_VOLT}, SelfMeasTestTest::StateOverLimit, 0.4f, UNIT_PERCENT},
        {"gain, invalid offset counts as 0", 1, {10.0f, UNIT_VOLT}, {0.5f, UNIT_PERCENT}, {10.0f, UNIT_VOLT}, none,
         {10.04f, UNIT_VOLT}, SelfMeasTestTest::StateTrue, 0.4f, UNIT_PERCENT},
        {"gain, reference 0", 1, {10.0f, UNIT_VOLT}, {0.5f, UNIT_PERCENT}, {0.0f, UNIT_VOLT}, none,
         {0.01f, UNIT_VOLT}, SelfMeasTestTest::StateSetupError, 0.01f, UNIT_VOLT},
        {"offset within", 2, {10.0f, UNIT_VOLT}, {0.005f, UNIT_VOLT}, none, none, {0.002f, UNIT_VOLT},
         SelfMeasTestTest::StateTrue, 0.002f, UNIT_VOLT},
        {"offset, limit in percent", 2, {10.0f, UNIT_VOLT}, {0.5f, UNIT_PERCENT}, none, none, {0.002f, UNIT_VOLT},
         SelfMeasTestTest::StateFalse, 0.002f, UNIT_VOLT},
        {"excitation voltage", 3, {5.0f, UNIT_VOLT}, {0.05f, UNIT_VOLT}, none, none, {5.02f, UNIT_VOLT},
         SelfMeasTestTest::StateTrue, 0.02f, UNIT_VOLT},
        {"excitation voltage over", 3, {5.0f, UNIT_VOLT}, {0.01f, UNIT_VOLT}, none, none, {5.02f, UNIT_VOLT},
         SelfMeasTestTest::StateOverLimit, 0.02f, UNIT_VOLT},
        {"excitation voltage read in mA", 3, {5.0f, UNIT_VOLT}, {0.05f, mA}, none, none, {3.0f, mA},
         SelfMeasTestTest::StateTrue, 0.0f, mA},
        {"excitation current, invalid limit", 4, {2.0f, mA}, none, none, none, {7.0f, mA},
         SelfMeasTestTest::StateTrue, 7.0f, mA},
        {"excitation current, absolute values", 4, {2.0f, mA}, {0.05f, mA}, none, none, {-2.01f, mA},
         SelfMeasTestTest::StateTrue, 0.01f, mA},
    };
    // In the gain rows 10.05 - 0.01 = 10.04 V, which is 0.04 V or 0.4 % away from 10 V: within 0.5
    // %, over 0.3 %. With a reference of 0 no percentage can be formed, so the case becomes
    // SetupError and keeps its reading in volts.
    for (const Row& row : rows) {
        ModeChecksAITestTest test(2, 0, 0);
        test.checkType = row.type;
        test.operation = 1;
        test.range = row.range;
        test.limit = row.limit;
        test.state = SelfMeasTestTest::StateRunning;
        // Reference and offset have to be set before the measured value, because SetMeasValue
        // evaluates the case at once with whatever is there.
        test.SetRefValue(row.ref);
        test.SetOffsetValue(row.offset);
        test.SetMeasValue(row.measured);
        EXPECT_EQ(test.state, row.state) << row.what;
        // The evaluation replaces the measured value with its result, so a gain read in volts is
        // afterwards a deviation in percent.
        EXPECT_NEAR(test.measValue.ConvertTo(row.resultUnit).Val, row.result, 1e-3) << row.what;
        // The raw value of a current is kept without its sign: -2.01 mA becomes 2.01 mA, 0.01 mA
        // away from the nominal 2 mA.
        if (row.type == 4 && row.limit.IsValid())
            EXPECT_GT(test.rawMeasValue.Val, 0.0f) << row.what;
    }
    // An offset evaluated False stays False when evaluated again.
    ModeChecksAITestTest offset(2, 0, 0);
    offset.checkType = 2;
    offset.operation = 1;
    offset.limit = Scalar(0.5f, UNIT_PERCENT);
    // This already evaluates the case. A limit in percent cannot be held against an offset in
    // volts, so even a reading of 0 V gives False.
    offset.SetMeasValue(Scalar(0.0f, UNIT_VOLT));
    offset.Evaluate();
    EXPECT_EQ(offset.state, SelfMeasTestTest::StateFalse);
}

TEST(ModeCheckList, EveryListedAnalogModelHasAReadableDefinition)
{
    pugi::xml_document listing;
    ASSERT_TRUE(listing.load_file(ORVAN_BOARD_LISTING));
    int models = 0;
    // Selects boards that list a hardware check for AI at any depth; each of them must then have a
    // mode check definition below a Variable element.
    for (const pugi::xpath_node& selected : listing.select_nodes("//Board[.//HardwareCheck[@Target='AI']]")) {
        const pugi::xml_node board = selected.node();
        const pugi::xml_node definition = board.select_node(".//Variable/ModeCheck[@Target='AI']").node();
        // Stops at the first board without a definition, since an empty node would only make the
        // checks below fail with a less clear message.
        ASSERT_TRUE(definition) << board.attribute("BoardName").value();
        ModeChecksAITestList list(SelfMeasListKind::ModeCheck);
        EXPECT_EQ(list.Generate(0, 0, definition, 2, {}), 0) << board.attribute("BoardName").value();
        // At least one offset case for each checkpoint of the definition.
        EXPECT_GE(list.tests.size(), definition.select_nodes("Checkpoint").size())
            << board.attribute("BoardName").value();
        ++models;
    }
    // Without a lower bound the test would pass on a listing in which the path selects no board,
    // because the loop would never run. More models may be added freely.
    EXPECT_GE(models, 17);
}

TEST(ModeCheckDocument, ChannelGroupsAndOutcomes)
{
    // A channel without cases still gets a complete document: a header with its number in the
    // target, temperatures, date and time, but no range groups.
    const CheckDocumentPtr empty = BuildChannelResultDocument(3, {}, "25.0", "False");
    const pugi::xml_node check = empty->document_element();
    EXPECT_STREQ(check.name(), "Check");
    EXPECT_STREQ(check.attribute("Target").value(), "AI3");
    EXPECT_STREQ(check.attribute("Type").value(), "Mode Check");
    EXPECT_STREQ(check.attribute("Passed").value(), "NA Check");
    EXPECT_STREQ(check.child("BaseBoardTemp").text().get(), "25.0");
    // Temperatures are passed through as texts, so "False" is written just as it comes.
    EXPECT_STREQ(check.child("ConPanelTemp").text().get(), "False");
    EXPECT_TRUE(check.child("Date"));
    EXPECT_TRUE(check.child("Time"));
    EXPECT_FALSE(check.child("ID0"));

    // A deque leaves its elements in place when it grows at the end, so pointers to cases stay
    // valid.
    std::deque<ModeChecksAITestTest> cases;
    const auto add = [&](int type, float range, Scalar limit, int32_t state) {
        cases.emplace_back(2, 0, 1);
        ModeChecksAITestTest& test = cases.back();
        test.checkType = type;
        test.operation = 1;
        test.SetRange(std::to_string(static_cast<int>(range)) + " V");
        // All cases get the channel's 10 V here, also the one checked at 1 V. The document keeps
        // the two apart, as HWRange and Range.
        test.channelRangeText = "10 V";
        test.limit = limit;
        test.measTime = Scalar(400.0f, UnitCodeFromName("msec"));
        test.measValue = Scalar(0.2f, type == 1 ? UNIT_PERCENT : UNIT_VOLT);
        test.rawMeasValue = Scalar(0.2f, UNIT_VOLT);
        test.state = state;
    };
    // Two cases at 10 V and one at 1 V make two groups, ID0 and ID1. Each group holds one gain and
    // one offset entry.
    add(1, 10.0f, Scalar(0.5f, UNIT_PERCENT), SelfMeasTestTest::StateTrue);
    add(2, 10.0f, Scalar(0.1f, UNIT_VOLT), SelfMeasTestTest::StateOverLimit);
    add(2, 1.0f, Scalar(), SelfMeasTestTest::StatePending);
    std::vector<ModeChecksAITestTest*> pointers;
    for (auto& test : cases)
        pointers.push_back(&test);
    // Building the document also writes to the cases: the pointers are not const, and the case
    // still pending is set to SetupError. Take any state that is needed beforehand.
    const CheckDocumentPtr document = BuildChannelResultDocument(1, pointers, "25.0", "25.0");
    const pugi::xml_node root = document->document_element();
    // OverLimit decides the whole channel, although one gain passed and the 1 V offset ends as
    // SetupError.
    EXPECT_STREQ(root.attribute("Passed").value(), "OverLimit");
    const pugi::xml_node id0 = root.child("ID0");
    EXPECT_STREQ(id0.attribute("Device").value(), "ADC");
    EXPECT_STREQ(id0.attribute("HWRange").value(), "10 V");
    EXPECT_STREQ(id0.attribute("Range").value(), "10 V");
    EXPECT_STREQ(id0.attribute("Passed").value(), "OverLimit");
    EXPECT_STREQ(id0.child("Gain").attribute("Limit").value(), "0.5 %");
    EXPECT_STREQ(id0.child("Gain").attribute("Averaging").value(), "400 msec");
    EXPECT_TRUE(id0.child("Offset"));
    // The unfinished 1 V offset with an invalid limit: SetupError, "NA" texts.
    EXPECT_EQ(cases[2].state, SelfMeasTestTest::StateSetupError);
    const pugi::xml_node id1 = root.child("ID1");
    // No gain was run at 1 V, but the element is present all the same, with "NA" as its text.
    EXPECT_STREQ(id1.child("Gain").text().get(), "NA");
    const pugi::xml_node offset = id1.child("Offset");
    EXPECT_STREQ(offset.attribute("Limit").value(), "NA");
    EXPECT_STREQ(offset.attribute("Unit").value(), "NA");
    EXPECT_STREQ(offset.text().get(), "NA");
    // The raw reading is written even where limit, unit and result are "NA".
    EXPECT_STREQ(offset.attribute("RawMeas").value(), "0.2 V");
}
