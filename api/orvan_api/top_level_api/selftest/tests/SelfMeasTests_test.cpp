// Test cases and lists of the AI self-measurements: reading definitions,
// states, matching, evaluation, the computed gain errors and the channel
// documents of the hardware check and the self-adjustment.

#include "SelfTestAI.h"

#include "ApiErrorCodes.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const Scalar kVolt10(10.0f, UNIT_VOLT);

// A text that does not parse fails the test and is shown in the message. Nodes are only handles
// into their document, so a caller must keep the returned document in a variable for as long as it
// uses them.
pugi::xml_document Parse(const std::string& text)
{
    pugi::xml_document document;
    EXPECT_TRUE(document.load_string(text.c_str())) << text;
    return document;
}

// Four usable cases are mixed with faulty ones. The 5 V checkpoint has no unit and "abc" is no
// number. The three 2 V offsets fail one by one: an AcqProp setting inside a case, the unknown
// operation "Guess" and a missing PreTime.
const char* const kDefinition = R"(<HardwareCheck Target="AI" TestType="StandardTest" Version="2">
  <Setting Type="AcqProp" Path="" Item="SampleRate">100000</Setting>
  <Checkpoint Range="10" Unit="V">
    <Gain><Operation>Meas</Operation><PreTime Unit="msec">100</PreTime><MeasTime Unit="msec">500</MeasTime><Limit Unit="%">0.5</Limit></Gain>
    <Offset><Operation>Meas</Operation><PreTime Unit="msec">100</PreTime><MeasTime Unit="msec">500</MeasTime><Limit Unit="mV">10</Limit></Offset>
  </Checkpoint>
  <Checkpoint Range="1" Unit="V">
    <Offset><Operation>Meas</Operation><PreTime Unit="msec">100</PreTime><MeasTime Unit="msec">500</MeasTime><Limit Unit="mV">5</Limit></Offset>
  </Checkpoint>
  <Checkpoint Range="100" Unit="V">
    <Gain><Operation>Calc</Operation><Limit Unit="%">0.5</Limit></Gain>
  </Checkpoint>
  <Checkpoint Range="5"><Offset><Operation>Meas</Operation><PreTime Unit="msec">1</PreTime><MeasTime Unit="msec">1</MeasTime><Limit Unit="mV">1</Limit></Offset></Checkpoint>
  <Checkpoint Range="abc" Unit=""><Offset><Operation>Meas</Operation><PreTime Unit="msec">1</PreTime><MeasTime Unit="msec">1</MeasTime><Limit Unit="mV">1</Limit></Offset></Checkpoint>
  <Checkpoint Range="2" Unit="V">
    <Offset><Operation>Meas</Operation><PreTime Unit="msec">1</PreTime><MeasTime Unit="msec">1</MeasTime><Limit Unit="mV">1</Limit><Setting Type="AcqProp" Path="" Item="x">1</Setting></Offset>
    <Offset><Operation>Guess</Operation><PreTime Unit="msec">1</PreTime><MeasTime Unit="msec">1</MeasTime><Limit Unit="mV">1</Limit></Offset>
    <Offset><Operation>Meas</Operation><MeasTime Unit="msec">1</MeasTime><Limit Unit="mV">1</Limit></Offset>
  </Checkpoint>
</HardwareCheck>)";

// Builds a pending case on board 0 and channel 0. The range text is passed separately and is not
// derived from the range, so a test using another range has to give both where the text matters.
HWChecksAITestTest Case(int type, int operation, const Scalar& range, const char* rangeText = "10 V")
{
    HWChecksAITestTest test(2, 0, 0);
    test.checkType = type;
    test.operation = operation;
    test.range = range;
    test.rangeText = rangeText;
    test.state = SelfMeasTestTest::StatePending;
    return test;
}

} // namespace

TEST(SelfMeasTestCase, StatesAndTheirTexts)
{
    HWChecksAITestTest test(2, 0, 0);
    // These are the states that SetState accepts. Pending (1) and True (4) are not among them, so
    // tests that need those assign the member directly.
    for (int state : {3, 5, 8, 9, 10, 11}) {
        EXPECT_TRUE(test.SetState(state)) << state;
        EXPECT_EQ(test.state, state);
    }
    for (int state : {0, 1, 2, 4, 6, 7, 12}) {
        EXPECT_FALSE(test.SetState(state)) << state;
        // A refused value leaves the state as it was; 11 is the last one accepted in the loop
        // above.
        EXPECT_EQ(test.state, 11) << state;
    }
    // 7 and 8 share one text, so the text cannot be turned back into a number. A value outside the
    // known ones is printed with its number.
    const std::pair<int, const char*> texts[] = {{0, ""},      {1, "Pending"},        {3, "Running"},
                                                 {4, "True"},  {5, "NA"},             {7, "HardwareError"},
                                                 {8, "HardwareError"}, {9, "SetupError"}, {10, "OverLimit"},
                                                 {11, "False"}, {12, "Unknown TestState: 12"}};
    for (const auto& [state, text] : texts)
        EXPECT_EQ(TestStateAsString(state), text);
}

TEST(SelfMeasTestList, GenerateReadsSettingsCheckpointsAndDropsFaultyCases)
{
    const pugi::xml_document document = Parse(kDefinition);
    HWChecksAITestList list(SelfMeasListKind::HardwareCheck);
    // Board 0 and channel 3, with an empty filter that lets every range through.
    ASSERT_EQ(list.Generate(0, 3, document.document_element(), 2, {}), 0);
    // 10 V gain and offset, 1 V offset, 100 V computed gain; the range
    // without unit, the unparsed range and the three faulty 2 V cases drop.
    ASSERT_EQ(list.tests.size(), 4u);
    EXPECT_EQ(list.tests[0].checkType, HWChecksAITestTest::Gain);
    EXPECT_EQ(list.tests[0].rangeText, "10V");
    EXPECT_EQ(list.tests[0].state, SelfMeasTestTest::StatePending);
    EXPECT_EQ(list.tests[3].operation, HWChecksAITestTest::OpCalc);
    // Nothing is measured for a computed case, so there is nothing to set up on the board.
    EXPECT_TRUE(list.tests[3].builtInRules.empty());
    std::vector<std::string> items;
    for (const SetupRule& rule : list.tests[0].builtInRules)
        items.push_back(std::to_string(rule.type) + rule.item + "=" + rule.value);
    EXPECT_EQ(items, (std::vector<std::string>{"3InputType=CalSource", "2Mode=Calibration", "2InputType=CalSource",
                                               "2range=10V", "2inputoffset=0 V"}));
    // An offset is measured on a shorted input, where a gain needs the calibration source.
    EXPECT_EQ(list.tests[1].builtInRules[0].value, "Short");
    const HWChecksAITestSetupRuleList& common = list.GetSettings(0, 3);
    // The setting outside the checkpoints is kept once for the channel and not copied into each
    // case. Its AcqProp type becomes rule type 1, a setting of the board.
    ASSERT_EQ(common.size(), 1u);
    EXPECT_EQ(common[0].type, 1);
    EXPECT_EQ(common[0].item, "SampleRate");

    // A filter of 10000 mV keeps only the 10 V checkpoint.
    HWChecksAITestList filtered(SelfMeasListKind::HardwareCheck);
    // Ranges are compared by quantity and not by unit, so 10000 mV finds the checkpoint given as
    // 10 V, with its gain and its offset.
    ASSERT_EQ(filtered.Generate(0, 0, document.document_element(), 2, {Scalar(10000.0f, UnitCodeFromName("mV"))}), 0);
    EXPECT_EQ(filtered.tests.size(), 2u);
}

TEST(SelfMeasTestList, GenerateIsAllOrNothing)
{
    const pugi::xml_document good = Parse(kDefinition);
    // Inside this test the struct hides the Case() helper of the same name.
    struct Case {
        const char* what;
        std::string text;
        int version;
        int32_t rc;
    };
    // Replaces the 7 characters of the first "AcqProp", which belongs to the setting in front of
    // the checkpoints. A faulty setting there concerns all cases, so the whole definition is
    // refused, while one inside a case drops that case only.
    const std::string faultySetting = std::string(kDefinition).replace(std::string(kDefinition).find("AcqProp"), 7, "Board");
    // Code 1 stands for a version argument that is not supported and 2 for a definition that is
    // not accepted. The target is compared with its case, so "ai" does not count as "AI".
    const Case cases[] = {
        {"version argument 1", kDefinition, 1, 1},
        {"Version attribute 1", R"(<HardwareCheck Target="AI" Version="1"/>)", 2, 2},
        {"Target in lower case", R"(<HardwareCheck Target="ai" Version="2"/>)", 2, 2},
        {"Version not a number", R"(<HardwareCheck Target="AI" Version="two"/>)", 2, 2},
        {"unknown Setting type", faultySetting, 2, 2},
    };
    for (const Case& c : cases) {
        HWChecksAITestList list(SelfMeasListKind::HardwareCheck);
        // The list is filled for channel 0 first, so that the failing call for channel 1 has cases
        // it could damage.
        ASSERT_EQ(list.Generate(0, 0, good.document_element(), 2, {}), 0);
        const size_t before = list.tests.size();
        const pugi::xml_document document = Parse(c.text);
        EXPECT_EQ(list.Generate(0, 1, document.document_element(), c.version, {}), c.rc) << c.what;
        EXPECT_EQ(list.tests.size(), before) << c.what;
        // The count comes first because the index operator would create the very entry whose
        // absence is checked.
        EXPECT_EQ(list.settings.count("B0") ? list.settings["B0"].count("C1") : 0u, 0u) << c.what;
    }
    // "acqprop" in lower case is a common setting all the same.
    HWChecksAITestList list(SelfMeasListKind::HardwareCheck);
    const pugi::xml_document lower = Parse(R"(<HardwareCheck Target="AI" Version="2"><Setting Type="acqprop" Path="" Item="SampleRate">1</Setting></HardwareCheck>)");
    EXPECT_EQ(list.Generate(0, 0, lower.document_element(), 2, {}), 0);
    EXPECT_EQ(list.GetSettings(0, 0).size(), 1u);
}

TEST(SelfMeasTestList, QueriesAndDuration)
{
    HWChecksAITestList list(SelfMeasListKind::HardwareCheck);
    // One measured offset for each of the two boards; the computed gain added after the loop
    // belongs to board 0 and ends up at index 2.
    for (int board : {0, 1}) {
        HWChecksAITestTest test = Case(2, 1, kVolt10);
        test.board = board;
        test.preTime = Scalar(500.0f, UnitCodeFromName("msec"));
        test.measTime = Scalar(1000.0f, UnitCodeFromName("msec"));
        list.tests.push_back(test);
    }
    HWChecksAITestTest calc = Case(1, 2, kVolt10);
    list.tests.push_back(calc);
    // The second argument is the operation. With 2 the measured offset at index 0 is passed over
    // and the computed gain at index 2 is found.
    EXPECT_EQ(list.GetFirstPendingTest(0, 2).size(), 1u);
    EXPECT_EQ(list.GetFirstPendingTest(0, 2).front(), &list.tests[2]);
    EXPECT_EQ(list.GetPendingTestsOfBoard(std::vector<int>{1}).size(), 1u);
    // Only board 1 is asked for: 500 ms + 1000 ms. The equal offset case of board 0 does not
    // count.
    EXPECT_EQ(ScalarText(list.GetEstimatedDuration({1})), "1500 msec");
    EXPECT_FALSE(list.AllBoardsIdle({0}));
    // 4 is refused by SetState, so the cases of board 0 stay pending. 9 is accepted and closes
    // them all, which makes the board idle although board 1 still has a pending case.
    EXPECT_FALSE(list.SetStateOfBoard(0, 4));
    EXPECT_TRUE(list.SetStateOfBoard(0, 9));
    EXPECT_TRUE(list.AllBoardsIdle({0}));
    // Appending keeps the cases a run points at where they are.
    HWChecksAITestTest* first = &list.tests[0];
    for (int i = 0; i < 1000; ++i)
        list.tests.push_back(calc);
    EXPECT_EQ(first, &list.tests[0]);
}

TEST(SelfMeasTestCase, MatchingOfGainAndOffsetCases)
{
    const Scalar volt1(1.0f, UNIT_VOLT);
    // An offset fits the blueprint whatever its range, while a gain must have the same range.
    // Equal ranges may be written in different units: 10 V and 10000 mV match.
    EXPECT_TRUE(Case(2, 1, kVolt10).MatchesBlueprint(Case(2, 1, volt1)));
    EXPECT_FALSE(Case(1, 1, kVolt10).MatchesBlueprint(Case(1, 1, volt1)));
    EXPECT_TRUE(Case(1, 1, kVolt10).MatchesBlueprint(Case(1, 1, Scalar(10000.0f, UnitCodeFromName("mV")))));
}

TEST(SelfMeasTestCase, Evaluation)
{
    const UnitCode mV = UnitCodeFromName("mV");
    struct Row {
        const char* what;
        int type;
        Scalar limit;
        Scalar offset;
        Scalar measured;
        int32_t state;
        float result;  // in the result's unit
    };
    const Scalar ref(10.0f, UNIT_VOLT);
    // A gain result is the deviation from the reference in percent: (10.05 - 10) / 10 = 0.5 %, or
    // 0 % once an offset of 50 mV is taken off. An offset result is the reading itself, an
    // excitation voltage its difference from the reference. Limits apply to the magnitude, so
    // -0.02 V fails 10 mV. A limit in a unit that cannot be compared gives 11, False, and an
    // excitation current passes without one.
    const Row rows[] = {
        {"gain 0.5 % within 1 %", 1, Scalar(1.0f, UNIT_PERCENT), Scalar(), Scalar(10.05f, UNIT_VOLT), 4, 0.5f},
        {"gain 0.5 % beyond 0.25 %", 1, Scalar(0.25f, UNIT_PERCENT), Scalar(), Scalar(10.05f, UNIT_VOLT), 10, 0.5f},
        {"gain with its offset subtracted", 1, Scalar(0.25f, UNIT_PERCENT), Scalar(50.0f, mV), Scalar(10.05f, UNIT_VOLT), 4, 0.0f},
        {"negative gain error", 1, Scalar(0.25f, UNIT_PERCENT), Scalar(), Scalar(9.95f, UNIT_VOLT), 10, -0.5f},
        {"offset within", 2, Scalar(10.0f, mV), Scalar(), Scalar(0.005f, UNIT_VOLT), 4, 0.005f},
        {"offset beyond", 2, Scalar(10.0f, mV), Scalar(), Scalar(-0.02f, UNIT_VOLT), 10, -0.02f},
        {"offset limit of another quantity", 2, Scalar(1.0f, UNIT_PERCENT), Scalar(), Scalar(0.0f, UNIT_VOLT), 11, 0.0f},
        {"excitation current without limit", 4, Scalar(), Scalar(), Scalar(0.0f, UNIT_AMPERE), 4, 0.0f},
        {"excitation voltage deviation", 3, Scalar(0.2f, UNIT_VOLT), Scalar(), Scalar(10.1f, UNIT_VOLT), 4, 0.1f},
        {"unknown kind", 0, Scalar(1.0f, UNIT_VOLT), Scalar(), Scalar(0.0f, UNIT_VOLT), 11, 0.0f},
    };
    for (const Row& row : rows) {
        HWChecksAITestTest test = Case(row.type, 1, ref);
        test.limit = row.limit;
        // Reference and offset must be in place before the measured value, because setting that
        // value evaluates the case at once.
        test.SetRefValue(ref);
        test.SetOffsetValue(row.offset);
        test.SetMeasValue(row.measured);
        EXPECT_EQ(test.state, row.state) << row.what;
        EXPECT_NEAR(test.measValue.Val, row.result, 1e-3) << row.what;
        // The reading is kept as it came, next to the result that replaces it in measValue.
        EXPECT_EQ(test.rawMeasValue.Val, row.measured.Val) << row.what;
    }
}

TEST(SelfMeasTestList, ModeCheckCasesNeedTheirReferenceAndAbsoluteLimits)
{
    const pugi::xml_document document = Parse(R"(<ModeCheck Target="AI" Version="2">
  <Checkpoint Range="10" Unit="V">
    <Gain><Operation>Meas</Operation><PreTime Unit="msec">1</PreTime><MeasTime Unit="msec">1</MeasTime><Limit Unit="%">1</Limit></Gain>
    <Gain><Operation>Meas</Operation><PreTime Unit="msec">1</PreTime><MeasTime Unit="msec">1</MeasTime><Limit Unit="%">1</Limit><Setting Type="ARef" Path="" Item="Value">5 V</Setting></Gain>
  </Checkpoint>
  <Checkpoint Excitation="5" Unit="V">
    <ExcitationVoltage><Operation>Meas</Operation><PreTime Unit="msec">1</PreTime><MeasTime Unit="msec">1</MeasTime><Limit><Rel Unit="%">1</Rel></Limit></ExcitationVoltage>
    <ExcitationVoltage><Operation>Meas</Operation><PreTime Unit="msec">1</PreTime><MeasTime Unit="msec">1</MeasTime><Limit><Abs Unit="V">0.1</Abs><Rel Unit="%">2</Rel></Limit></ExcitationVoltage>
  </Checkpoint>
</ModeCheck>)");
    ModeChecksAITestList list(SelfMeasListKind::ModeCheck);
    ASSERT_EQ(list.Generate(0, 0, document.document_element(), 2, {}), 0);
    // One case of each pair is dropped: the gain without an ARef setting, and the excitation whose
    // limit has only a relative part.
    ASSERT_EQ(list.tests.size(), 2u);
    EXPECT_EQ(list.tests[0].checkType, 1);
    // The rule that handles the reference output stands at the end, after the settings of the
    // channel.
    EXPECT_EQ(list.tests[0].builtInRules.back().type, 4);
    EXPECT_EQ(list.tests[0].builtInRules.back().value, "RefPosOutDis");
    EXPECT_EQ(list.tests[1].checkType, 3);
    // Both parts of the limit are added: 0.1 V absolute plus 2 % of the 5 V excitation, another
    // 0.1 V.
    EXPECT_NEAR(list.tests[1].limit.ConvertTo(UNIT_VOLT).Val, 0.2f, 1e-5);
}

// Measured gain cases of the given ranges (V) and gain errors (%), and
// pointers to them as the calculation takes them.
struct MeasuredGains {
    explicit MeasuredGains(std::initializer_list<std::pair<float, float>> gains)
    {
        for (const auto& [volts, error] : gains) {
            HWChecksAITestTest test = Case(1, 1, Scalar(volts, UNIT_VOLT));
            test.measValue = Scalar(error, UNIT_PERCENT);
            test.state = 4;
            cases.push_back(test);
        }
        // The pointers are collected only once all cases are in place.
        for (auto& test : cases)
            pointers.push_back(&test);
    }
    std::deque<HWChecksAITestTest> cases;
    // They point into cases of the same object, so a copied object would still refer to the cases
    // of the original.
    std::vector<HWChecksAITestTest*> pointers;
};

TEST(SelfMeasGainCalc, ComputedRangesFromMeasuredGains)
{
    // For 100 V the sum is 0.5 - 0.25 + (-0.125) = 0.125 %, with the 2 V error as its third term.
    // The limit of 0.5 % holds and the case passes.
    const MeasuredGains measured{{10.0f, 0.5f}, {0.2f, 0.25f}, {2.0f, -0.125f}};
    const std::vector<HWChecksAITestTest*>& pointers = measured.pointers;
    HWChecksAITestTest hundred = Case(1, 2, Scalar(100.0f, UNIT_VOLT));
    hundred.limit = Scalar(0.5f, UNIT_PERCENT);
    ASSERT_EQ(orvan_31xx_gainerrors::calcGainErrorForRange(hundred, pointers), 0);
    EXPECT_NEAR(hundred.measValue.ConvertTo(UNIT_PERCENT).Val, 0.125f, 1e-5);
    EXPECT_EQ(hundred.state, 4);
    // 50 V needs a 1 V gain, 20 V has no row: neither gets a value.
    HWChecksAITestTest fifty = Case(1, 2, Scalar(50.0f, UNIT_VOLT));
    HWChecksAITestTest twenty = Case(1, 2, Scalar(20.0f, UNIT_VOLT));
    EXPECT_EQ(orvan_31xx_gainerrors::calcGainErrorForRange(fifty, pointers), ERR_INTERNAL_ERROR);
    EXPECT_EQ(orvan_31xx_gainerrors::calcGainErrorForRange(twenty, pointers), ERR_INTERNAL_ERROR);
    // The failed calculation leaves the state alone, so closing such a case is up to the caller.
    EXPECT_EQ(fifty.state, SelfMeasTestTest::StatePending);
}

// Every computed range of the 31xx: G(10 V) - G(0.2 V) + G(its third
// range), from measured errors that tell every term apart.
TEST(SelfMeasGainCalc, EveryComputedRangeCombinesItsMeasuredGains)
{
    // With the 1 V error added, 50 V can be computed too: 0.5 - 0.25 + 0.0625 = 0.3125 %. All
    // errors are exact in binary and differ from each other, so a wrong sign or a wrong range
    // shows far beyond the tolerance.
    const MeasuredGains measured{{10.0f, 0.5f}, {0.2f, 0.25f}, {2.0f, -0.125f}, {1.0f, 0.0625f}};
    const std::vector<HWChecksAITestTest*>& pointers = measured.pointers;
    const struct {
        float volts;
        float error;
    } rows[] = {{100.0f, 0.5f - 0.25f - 0.125f}, {50.0f, 0.5f - 0.25f + 0.0625f}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.volts);
        HWChecksAITestTest computed = Case(1, 2, Scalar(row.volts, UNIT_VOLT));
        computed.limit = Scalar(1.0f, UNIT_PERCENT);
        ASSERT_EQ(orvan_31xx_gainerrors::calcGainErrorForRange(computed, pointers), 0);
        EXPECT_NEAR(computed.measValue.ConvertTo(UNIT_PERCENT).Val, row.error, 1e-6);
    }
}

TEST(SelfMeasDocuments, HardwareCheckGroupsAndOutcomes)
{
    std::deque<HWChecksAITestTest> cases;
    HWChecksAITestTest gain = Case(1, 1, kVolt10);
    gain.limit = Scalar(0.5f, UNIT_PERCENT);
    gain.state = 10;
    HWChecksAITestTest offset10 = Case(2, 1, kVolt10);
    offset10.limit = Scalar(10.0f, UnitCodeFromName("mV"));
    offset10.state = 4;
    HWChecksAITestTest offset1 = Case(2, 1, Scalar(1.0f, UNIT_VOLT), "1 V");
    offset1.state = 4;
    HWChecksAITestTest pendingGain = Case(1, 1, Scalar(1.0f, UNIT_VOLT), "1 V");
    // The cases are copied here, and the pointers taken afterwards refer to these copies, not to
    // the variables above.
    cases = {gain, offset10, offset1};
    std::vector<HWChecksAITestTest*> pointers;
    for (auto& test : cases)
        pointers.push_back(&test);
    CheckDocumentPtr document = BuildHardwareCheckDocument(2, pointers, "30.5", "False");
    pugi::xml_node root = document->document_element();
    EXPECT_STREQ(root.attribute("Target").value(), "AI2");
    EXPECT_STREQ(root.attribute("Type").value(), "HardwareCheck");
    // One case over its limit decides the outcome of the whole channel, although both offsets
    // passed.
    EXPECT_STREQ(root.attribute("Passed").value(), "OverLimit");
    EXPECT_STREQ(root.child_value("BaseBoardTemp"), "30.5");
    EXPECT_STREQ(root.child_value("ConPanelTemp"), "False");
    // Groups are numbered in the order in which their ranges first appear, here 10 V before 1 V.
    const pugi::xml_node id0 = root.child("ID0");
    EXPECT_STREQ(id0.attribute("Range").value(), "10 V");
    EXPECT_STREQ(id0.attribute("Device").value(), "ADC");
    EXPECT_STREQ(id0.attribute("Passed").value(), "OverLimit");
    EXPECT_STREQ(id0.child("Gain").attribute("Limit").value(), "0.5 %");
    // A gain is judged against a reference and shows it; an offset has none, so the attribute is
    // left out there.
    EXPECT_TRUE(id0.child("Gain").attribute("RefValRaw"));
    EXPECT_FALSE(id0.child("Offset").attribute("RefValRaw"));
    const pugi::xml_node id1 = root.child("ID1");
    EXPECT_STREQ(id1.attribute("Range").value(), "1 V");
    EXPECT_STREQ(id1.first_child().name(), "Offset");
    // The 1 V range has no gain case. The element is written all the same with the text "NA", and
    // it does not keep the group from counting as passed.
    EXPECT_STREQ(id1.child_value("Gain"), "NA");
    EXPECT_STREQ(id1.attribute("Passed").value(), "True");

    // A case still pending becomes SetupError; no cases: "NA".
    cases = {offset1, pendingGain};
    // The assignment above replaced the contents of the deque, so the earlier pointers are no
    // longer valid and must be taken again.
    pointers = {&cases[0], &cases[1]};
    document = BuildHardwareCheckDocument(0, pointers, "", "");
    EXPECT_STREQ(document->document_element().attribute("Passed").value(), "SetupError");
    // Building the document changes the case it was given, not just the text it writes.
    EXPECT_EQ(cases[1].state, SelfMeasTestTest::StateSetupError);
    // A channel without cases still gets a complete frame with its date, so it can be told apart
    // from one that was never checked.
    document = BuildHardwareCheckDocument(0, {}, "", "");
    EXPECT_STREQ(document->document_element().attribute("Passed").value(), "NA");
    EXPECT_FALSE(document->document_element().child("ID0"));
    EXPECT_TRUE(document->document_element().child("Date"));
}

