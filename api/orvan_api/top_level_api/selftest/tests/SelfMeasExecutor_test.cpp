// The self-measurement executor and runners over a fake string and numeric
// interface: block plans, rules, steps, the distribution of averages, the
// refusals, temperatures and the self-adjustment's getter.

#include "SelfTestAI.h"

#include "ApiErrorCodes.h"
#include "CommandIds.h"

#include "../../tests/ai_board_model.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

// What the fake interface answers and what it was asked.
struct FakeWorld {
    std::map<std::string, int32_t> setErrors;     // "target|item" -> code
    std::map<std::string, std::string> items;     // "target|item" -> text
    // An entry here makes the read fail with this code and leaves the caller's text untouched.
    std::map<std::string, int32_t> getErrors;
    // Commands without an entry answer 0, because the lookup inserts a zero; an acquisition state
    // that was not set therefore reads as 0.
    std::map<uint32_t, int32_t> numericValues;    // getter answers
    std::vector<std::string> sets;                // "target|item=value"
    // Filled by the numeric setter alone, in the order of the calls; reads leave no trace here.
    std::vector<uint32_t> commands;
    // When false, the scan lookup reports that the channel is not part of the scan.
    bool scanHolds = true;
};
// The fakes are free functions and cannot reach the fixture, so they go through this pointer. They
// dereference it unchecked, which means they may run only between the fixture's SetUp and
// TearDown.
FakeWorld* g_world = nullptr;

// The call is recorded before the error lookup, so a refused setting counts in sets as well. The
// rule test depends on this when it tells a stop after one setting from a run through both.
int32_t FakeSet(const std::string& target, const std::string& item, const std::string& value)
{
    g_world->sets.push_back(target + "|" + item + "=" + value);
    const auto error = g_world->setErrors.find(target + "|" + item);
    return error == g_world->setErrors.end() ? 0 : error->second;
}
int32_t FakeGet(const std::string& target, const std::string& item, std::string& value)
{
    const auto error = g_world->getErrors.find(target + "|" + item);
    if (error != g_world->getErrors.end())
        return error->second;
    // An item that was never prepared reads as an empty text with the return code 0, not as an
    // error. A test that wants a failing read has to enter it in getErrors.
    value = g_world->items[target + "|" + item];
    return 0;
}
int32_t FakeSetNumeric(int, uint32_t command, int32_t)
{
    g_world->commands.push_back(command);
    return 0;
}
int32_t FakeGetNumeric(int, uint32_t command, int32_t* value)
{
    *value = g_world->numericValues[command];
    return 0;
}
uint32_t FakeUnit(int, int) { return UNIT_VOLT; }
// The descriptor entry is left as the caller passed it; only the scan size and the found flag are
// answered.
bool FakeScan(int, const std::string&, ScanDescriptorEntry&, int32_t& scanSize)
{
    scanSize = 16;
    return g_world->scanHolds;
}

class FakeIo : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_world = &world;
        // Only the address of this table is handed over, so it is static and outlives the calls
        // that use it.
        static const SelfMeasIo io{FakeSet, FakeGet, FakeSetNumeric, FakeGetNumeric, FakeUnit, FakeScan};
        SetSelfMeasIo(&io);
        // Keys are compared with their case. Reads use "BoardId0", while the settings checked in
        // the rule test go to "BoardID0", so a key in the wrong spelling simply never matches.
        world.items["BoardId0/AcqProp|SampleRate"] = "100000";
        world.items["BoardId0/Aref0|Value"] = "10 V";
    }
    void TearDown() override
    {
        // The table is withdrawn before g_world is cleared, so that no fake can be reached through
        // it while the pointer is null.
        SetSelfMeasIo(nullptr);
        g_world = nullptr;
    }
    FakeWorld world;
};

const UnitCode kMs = UnitCodeFromName("msec");

// Builds a pending measured case on board 0. Type 1, a gain, gets a limit of 1 %, every other type
// one of 100 mV. The range text is cut to whole volts: 10 gives "10 V", but 0.2 would give "0 V".
HWChecksAITestTest Case(int type, int channel, float volts, float preMs = 100.0f, float measMs = 500.0f)
{
    HWChecksAITestTest test(2, 0, channel);
    test.checkType = type;
    test.operation = 1;
    test.range = Scalar(volts, UNIT_VOLT);
    test.rangeText = std::to_string(static_cast<int>(volts)) + " V";
    test.preTime = Scalar(preMs, kMs);
    test.measTime = Scalar(measMs, kMs);
    test.limit = type == 1 ? Scalar(1.0f, UNIT_PERCENT) : Scalar(100.0f, UnitCodeFromName("mV"));
    test.state = SelfMeasTestTest::StatePending;
    return test;
}

// A runner whose board ends are counted instead of touching a board.
class CountingRunner : public SelfMeasExecutor<HWChecksAITestTest> {
public:
    CountingRunner() : SelfMeasExecutor("SelfMeasExecutor", SelfMeasListKind::HardwareCheck) {}
    int calcs = 0, writes = 0, restores = 0;
    // The comma expression counts the call and then returns 0, so the executor sees a success each
    // time.
    int32_t performcalctests(int) override { return ++calcs, 0; }
    int32_t writeBoardResults(int) override { return ++writes, 0; }
    int32_t restoreBoard(int) override { return ++restores, 0; }
    // Lets a test start a run by itself; it has to come before the first ProcessingFunc call of
    // that run.
    void begin() { BeginRun(); }
};

} // namespace

TEST(SelfMeasPlan, BlockSizeAndCountFromTheTimes)
{
    struct Row {
        float preMs, measMs;
        int32_t rc, block, count;
    };
    // In both valid rows one block spans the pre-time: 1000 ms at 100000 samples per second are
    // 100000 samples, 100 ms are 10000. The blocks together last longer than the case needs: 5 of
    // 1 s for 2 s, and 60 of 0.1 s for 2.1 s. With both times at zero there is nothing to plan, so
    // the call fails and both outputs stay 0.
    const Row rows[] = {{1000, 1000, 0, 100000, 5}, {100, 2000, 0, 10000, 60}, {0, 0, ERR_INTERNAL_ERROR, 0, 0}};
    for (const Row& row : rows) {
        const HWChecksAITestTest test = Case(1, 0, 10, row.preMs, row.measMs);
        int32_t block = 0, count = 0;
        EXPECT_EQ(PlanBlocks({&test}, 100000.0, block, count), row.rc) << row.preMs;
        EXPECT_EQ(block, row.block) << row.preMs;
        EXPECT_EQ(count, row.count) << row.preMs;
    }
    // Two blocks behind what is waiting, then the pre-time.
    EXPECT_EQ(SamplesToSkip(500, 10000, Scalar(100.0f, kMs), 100000.0), 30500u);
    // The time is converted from its own unit: 2 s, not 2 ms, at 100000 samples per second.
    EXPECT_EQ(SamplesToAverage(Scalar(2.0f, UNIT_SECOND), 100000.0), 200000u);
}

TEST_F(FakeIo, NoMeasuredCaseFailsTheBlockPlan)
{
    CountingRunner runner;
    HWChecksAITestTest calc = Case(1, 0, 100);
    // Operation 2 marks a computed case, which has no measurement to take times from. A list of
    // nothing but such cases cannot be planned, and its cases are closed as setup errors instead
    // of staying pending.
    calc.operation = 2;
    runner.testList().tests = {calc, calc};
    int32_t block = 0, count = 0;
    EXPECT_EQ(runner.CalcBlockSizeBlockCount(0, block, count), ERR_INTERNAL_ERROR);
    for (const auto& test : runner.testList().tests)
        EXPECT_EQ(test.state, SelfMeasTestTest::StateSetupError);
    // The same times as the second row of the plan test, now with the sample rate read as text
    // from the board's AcqProp item.
    runner.testList().tests = {Case(1, 0, 10, 100, 2000)};
    EXPECT_EQ(runner.CalcBlockSizeBlockCount(0, block, count), 0);
    EXPECT_EQ(block, 10000);
    EXPECT_EQ(count, 60);
    // The planned block size is also kept per board, because later steps need it to work out how
    // many samples to skip.
    EXPECT_EQ(runner.testList().acqAdmin[0].blockSize, 10000);
}

TEST_F(FakeIo, RuleErrorsThatAreToleratedAndThoseThatStop)
{
    // A rule lists its type, a path, the value and the item. Type 2 addresses the one channel and
    // type 3 all channels. The second rule is the same in each row, so it shows whether the list
    // went on after the first one.
    const auto rules = [](int type) {
        return HWChecksAITestSetupRuleList{{type, "", "CalSource", "InputType"}, {2, "", "1 V", "range"}};
    };
    struct Row {
        const char* what;
        int type;
        int32_t error;
        int32_t rc;
        size_t sets;
    };
    // Two recorded settings mean that the error was tolerated and the list continued, one means
    // that it stopped there. An input type that is not valid stops the list on a single channel,
    // but not when it was sent to all channels. The negative code -5 passes as a warning and does
    // not reach the return value.
    const Row rows[] = {
        {"reference adjusted", 2, ERROR_AREF_VALUE_TO_LOW, 0, 2},
        {"reference adjusted down", 2, ERROR_AREF_VALUE_TO_HIGH, 0, 2},
        {"input type on one channel", 2, ERROR_AI_INPUTTYPE_NOT_VALID, ERROR_AI_INPUTTYPE_NOT_VALID, 1},
        {"input type on all channels", 3, ERROR_AI_INPUTTYPE_NOT_VALID, 0, 2},
        {"a warning", 2, -5, 0, 2},
    };
    for (const Row& row : rows) {
        // All rows share the world of one fixture, so both the record and the prepared errors must
        // be emptied, or a row would count the settings of the one before it.
        world.sets.clear();
        world.setErrors.clear();
        // Only the target of the first rule fails; the "range" setting that follows has no error
        // entry.
        world.setErrors[row.type == 3 ? "BoardID0/AIAll|InputType" : "BoardID0/AI1|InputType"] = row.error;
        hwupdateneeded_tag flags;
        EXPECT_EQ(ExecuteRules(0, 1, rules(row.type), flags), row.rc) << row.what;
        EXPECT_EQ(world.sets.size(), row.sets) << row.what;
        // The flag is set in the refused row too: a setting that was tried counts as a change to
        // the AI settings even though it returned an error.
        EXPECT_TRUE(flags.ai) << row.what;
    }
    hwupdateneeded_tag flags;
    // Type 5 is no known rule type and ends the list with an error.
    EXPECT_EQ(ExecuteRules(0, 1, {{5, "", "x", "y"}}, flags), ERR_INTERNAL_ERROR);
    world.sets.clear();
    // A value of PARAM_NOT_USED sends nothing, so the type 1 rule, which goes to the board itself,
    // is the only one recorded. The reference flag checked below is set although no reference
    // setting went out.
    EXPECT_EQ(ExecuteRules(0, 1, {{4, "Sub", "PARAM_NOT_USED", "Value"}, {1, "", "1", "SampleRate"}}, flags), 0);
    EXPECT_EQ(world.sets, std::vector<std::string>{"BoardID0|SampleRate=1"});
    EXPECT_TRUE(flags.aref);
}

TEST_F(FakeIo, StepsMeasureOneCasePerChannelAndHandOffsetsOn)
{
    CountingRunner runner;
    auto& tests = runner.testList().tests;
    // Index 0 is the 10 V offset and 1 the 10 V gain of channel 0, 2 its 1 V gain, and 3 the 10 V
    // offset of channel 1. The offsets stand around the gains so that the expected steps show an
    // order by kind, not by position.
    tests = {Case(2, 0, 10), Case(1, 0, 10), Case(1, 0, 1), Case(2, 1, 10)};
    // Entered by hand because this test does not run the block plan; the skip count of the first
    // step is derived from this block size and rate.
    runner.testList().acqAdmin[0] = SelfMeasAcqAdmin{10000, 100000.0f};
    // Samples already waiting in the buffer were taken before the new settings, so they have to be
    // skipped as well.
    world.numericValues[CMD_BUFFER_AVAIL_NO_SAMPLE] = 500;
    AVGDATAACQ record;
    record.board = 0;
    record.bAPIBoard = 0;
    runner.begin();
    std::vector<std::vector<int>> steps;
    // The bound only keeps a run that never finishes from looping forever; three steps are
    // expected and the loop leaves when none is running.
    for (int step = 0; step < 6; ++step) {
        // The first call has no averages to hand out yet and passes -1. Each later call first
        // distributes the averages entered at the end of the previous pass and then starts the
        // next step.
        runner.ProcessingFunc(step == 0 ? -1 : 1, &record, BackgroundAvgAcq_v2, nullptr);
        std::vector<int> running;
        for (size_t i = 0; i < tests.size(); ++i)
            if (tests[i].state == SelfMeasTestTest::StateRunning)
                running.push_back(static_cast<int>(i));
        // No running case means that the call has finished the board, so this pass is not recorded
        // as a step.
        if (running.empty())
            break;
        steps.push_back(running);
        // Plays the acquisition's part. A gain step reads 10.05 V on channel 0, which is the 10 V
        // reference plus the offset of 0.05 V that the offset step reports for both channels.
        for (auto& [name, average] : record.avgEntries)
            average.mean = average.channel == 0 && tests[running[0]].checkType == 1 ? 10.05 : 0.05;
        if (step == 0) {
            // Two blocks and the pre-time behind the waiting samples.
            EXPECT_EQ(record.acqEntries["AI0"].samplesToSkip, 500u + 20000u + 10000u);
            // 500 ms of measuring time at 100000 samples per second.
            EXPECT_EQ(record.acqEntries["AI0"].samplesToAverage, 50000u);
        }
    }
    // Offsets of both channels, then the two gains of channel 0 one by one.
    EXPECT_EQ(steps, (std::vector<std::vector<int>>{{0, 3}, {1}, {2}}));
    // The offset measured in the first step was handed to the gain of the same channel and range,
    // before that gain was evaluated.
    EXPECT_NEAR(tests[1].offsetValue.Val, 0.05f, 1e-6);
    EXPECT_NEAR(tests[1].measValue.Val, 0.0f, 1e-3);  // (10.05 - 0.05 - 10) / 10
    EXPECT_EQ(tests[1].state, SelfMeasTestTest::StateTrue);
    EXPECT_FALSE(tests[2].offsetValue.IsValid());  // the 1 V gain had no offset case
    // Finishing the board runs the computed cases, the writing and the restoring once each,
    // however many steps came before.
    EXPECT_EQ(runner.calcs, 1);
    EXPECT_EQ(runner.writes, 1);
    EXPECT_EQ(runner.restores, 1);
    // A finished board called again writes nothing twice.
    runner.ProcessingFunc(1, &record, BackgroundAvgAcq_v2, nullptr);
    EXPECT_EQ(runner.writes, 1);
    EXPECT_EQ(runner.restores, 1);
}

TEST_F(FakeIo, ChannelsMissingFromTheScanAndTheReference)
{
    CountingRunner runner;
    runner.testList().tests = {Case(1, 0, 10)};
    runner.testList().acqAdmin[0] = SelfMeasAcqAdmin{1000, 100000.0f};
    AVGDATAACQ record;
    // The channel is not found in the scan, so its case cannot be averaged and is closed when the
    // step is set up, not after a wait for data.
    world.scanHolds = false;
    runner.begin();
    runner.ProcessingFunc(-1, &record, BackgroundAvgAcq_v2, nullptr);
    EXPECT_EQ(runner.testList().tests[0].state, SelfMeasTestTest::StateSetupError);
    // The step averages nothing: the next call finishes the board.
    EXPECT_TRUE(record.acqEntries.empty());
    // Results are not written in the call that failed the case, but in the next one, which finds
    // nothing left to do.
    EXPECT_EQ(runner.writes, 0);
    runner.ProcessingFunc(1, &record, BackgroundAvgAcq_v2, nullptr);
    EXPECT_EQ(runner.writes, 1);

    runner.testList().tests = {Case(1, 0, 10)};
    world.scanHolds = true;
    // This time the channel is in the scan, but the text of the reference is no value. A gain has
    // nothing to be compared with then, and ends in the same setup error.
    world.items["BoardId0/Aref0|Value"] = "no value";
    // The board was finished above, and a finished board ignores further calls, so a new run has
    // to be begun before the replaced list is worked on.
    runner.begin();
    runner.ProcessingFunc(-1, &record, BackgroundAvgAcq_v2, nullptr);
    EXPECT_EQ(runner.testList().tests[0].state, SelfMeasTestTest::StateSetupError);
}

TEST_F(FakeIo, TerminationLeavesNoCaseThatRefusesLaterRuns)
{
    CountingRunner runner;
    runner.testList().tests = {Case(1, 0, 10), Case(2, 0, 10)};
    // One case is running and one still pending, the two states that would make a later start be
    // refused if the termination left them behind.
    runner.testList().tests[0].state = SelfMeasTestTest::StateRunning;
    runner.Terminate(0, true);
    for (const auto& test : runner.testList().tests)
        EXPECT_EQ(test.state, SelfMeasTestTest::StateSetupError);
    // An aborted run still gives the board its settings back, but writes no results, since they
    // would be incomplete.
    EXPECT_EQ(runner.restores, 1);
    EXPECT_EQ(runner.writes, 0);
}

TEST_F(FakeIo, ModeCheckInherentRulesAndOffsets)
{
    ModeChecksAI runner;
    auto& tests = runner.testList().tests;
    for (int i = 0; i < 2; ++i) {
        // Both cases belong to channel 1 and share the 10 V range, so the rules must reach each of
        // them, and the last part of the test can look for an offset passed between them.
        ModeChecksAITestTest test(2, 0, 1);
        test.checkType = 1;
        test.operation = 1;
        test.state = 1;
        test.range = Scalar(10.0f, UNIT_VOLT);
        tests.push_back(test);
    }
    world.items["BoardId0/AI1|lpfilter_type"] = "Butterworth";
    // Reads the present filter, excitation and bridge settings of the channel and adds them to its
    // cases as rules. Setting a case up then sends the same values again, so the check measures
    // the channel in the mode it is in.
    EXPECT_EQ(runner.addTestRulesInherent(0, 1), 0);
    std::vector<std::string> items;
    // The other items were not prepared and read as empty texts; each of them still yields a rule,
    // in the order expected below.
    for (const SetupRule& rule : tests[1].builtInRules)
        items.push_back(rule.item);
    EXPECT_EQ(items, (std::vector<std::string>{"lpfilter_type", "lpfilter_order", "lpfilter_val", "hpfilter_type",
                                               "hpfilter_order", "hpfilter_val", "Excitation", "bridgeres"}));
    EXPECT_EQ(tests[0].builtInRules[0].value, "Butterworth");
    // Type 2 is the rule for the single channel, so replaying the setting leaves the other
    // channels alone.
    EXPECT_EQ(tests[0].builtInRules[0].type, 2);

    // The rules of the first call are removed so that the failing call starts from the same state.
    for (auto& test : tests)
        test.builtInRules.clear();
    // The last item of the list is the one refused. A single read that fails is enough: its code
    // is returned and all cases of the channel are closed, because the mode could be set up only
    // in part.
    world.getErrors["BoardId0/AI1|bridgeres"] = ERR_PARAM_INVALID;
    EXPECT_EQ(runner.addTestRulesInherent(0, 1), ERR_PARAM_INVALID);
    EXPECT_EQ(tests[0].state, SelfMeasTestTest::StateSetupError);
    EXPECT_EQ(tests[1].state, SelfMeasTestTest::StateSetupError);

    // A gain reading is no zero reading for the next gain of its range.
    tests[0].state = SelfMeasTestTest::StateRunning;
    tests[1].state = SelfMeasTestTest::StatePending;
    AVGDATAACQ record;
    record.avgEntries["AI1"] = AvgEntry{0, 1, 10, 0.0, 10.0, false, nullptr};
    runner.DistributeAveragedData(record, true);
    EXPECT_FALSE(tests[1].offsetValue.IsValid());
    // The running case itself was evaluated from the average and has left its running state.
    EXPECT_NE(tests[0].state, SelfMeasTestTest::StateRunning);
}

TEST_F(FakeIo, SelfJustageDocumentShowsTheFactorWritten)
{
    const auto make = [](int type, float volts, int32_t state) {
        HWChecksAITestTest test = Case(type, 1, volts);
        test.state = state;
        return test;
    };
    // Ranges are numbered in the order they first appear: 10 V is ID0, 2 V is ID1, 1 V is ID2 and
    // 5 V is ID3. The 10 V offset and gain share one group. State 4 is passed, 10 over the limit
    // and 9 a setup error.
    std::deque<HWChecksAITestTest> cases{make(2, 10, 4), make(1, 10, 10), make(1, 2, 4), make(1, 1, 9),
                                         make(1, 5, 9)};
    cases[0].measValue = Scalar(0.001f, UNIT_VOLT);
    cases[1].previousGain = 1.0;
    // The measurement asked for 0.99, but this case is over its limit. The document therefore
    // shows 0.990000 as measured and the previous 1.000000 as the factor in use.
    cases[1].adjustedGain = 0.99;
    cases[2].previousGain = 1.0;
    // This case passed, so the factor it asked for, 1 / 1.005 = 0.995025, is shown as the new one.
    cases[2].adjustedGain = 1.0 / 1.005;
    cases[3].previousGain = 1.002;
    cases[3].adjustedGain = 1.002;
    world.items["BoardId0|BaseTemp"] = "31.25";
    // A temperature that cannot be read appears as the text "False" and does not stop the
    // document.
    world.getErrors["BoardId0|ConTemp"] = ERR_PARAM_INVALID;
    std::vector<HWChecksAITestTest*> pointers;
    for (auto& test : cases)
        pointers.push_back(&test);
    const CheckDocumentPtr document = BuildSelfJustageDocument(0, 1, pointers);
    const pugi::xml_node root = document->document_element();
    EXPECT_FALSE(root.attribute("Type"));
    // The list also holds two setup errors, so a case over its limit outweighs them in the overall
    // outcome.
    EXPECT_STREQ(root.attribute("Passed").value(), "OverLimit");
    EXPECT_STREQ(root.child_value("BaseBoardTemp"), "31.25");
    EXPECT_STREQ(root.child_value("ConPanelTemp"), "False");
    const pugi::xml_node id0 = root.child("ID0");
    EXPECT_STREQ(id0.first_child().name(), "Offset");
    EXPECT_STREQ(id0.child("Gain").attribute("New_Gain").value(), "1.000000");
    EXPECT_STREQ(id0.child("Gain").attribute("Meas_Gain").value(), "0.990000");
    EXPECT_STREQ(id0.attribute("Passed").value(), "OverLimit");
    EXPECT_STREQ(root.child("ID1").child("Gain").attribute("New_Gain").value(), "0.995025");
    EXPECT_STREQ(root.child("ID1").attribute("Passed").value(), "True");
    // A gain that was never measured keeps its earlier factor.
    EXPECT_STREQ(root.child("ID2").child("Gain").attribute("New_Gain").value(), "1.002000");
    // Factors that were never set read "NA".
    EXPECT_STREQ(root.child("ID3").attribute("Range").value(), "5 V");
    EXPECT_STREQ(root.child("ID3").child("Gain").attribute("Old_Gain").value(), "NA");
}

// --- With a board ------------------------------------------------------------------

namespace {

// Two AI channels and a hardware check with two measured offsets, at 10 V and 1 V, and two
// computed gains, at 100 V and 20 V. There is no definition for a self-adjustment, which a later
// test depends on.
const char* const kBoard = R"(<ChannelProperties><AI BlockCnt="2" BlockStart="0" Default="Voltage">
  <Mode Mode="Voltage"><range Unit="V" Default="0"><ID0>-10..10</ID0></range></Mode>
</AI></ChannelProperties>
<Variable>
  <HardwareCheck Target="AI" TestType="Standard" Version="2">
    <Checkpoint Range="10" Unit="V"><Offset><Operation>Meas</Operation><PreTime Unit="msec">100</PreTime><MeasTime Unit="msec">100</MeasTime><Limit Unit="mV">10</Limit></Offset></Checkpoint>
    <Checkpoint Range="1" Unit="V"><Offset><Operation>Meas</Operation><PreTime Unit="msec">100</PreTime><MeasTime Unit="msec">100</MeasTime><Limit Unit="mV">10</Limit></Offset></Checkpoint>
    <Checkpoint Range="100" Unit="V"><Gain><Operation>Calc</Operation><Limit Unit="%">0.5</Limit></Gain></Checkpoint>
    <Checkpoint Range="20" Unit="V"><Gain><Operation>Calc</Operation><Limit Unit="%">0.5</Limit></Gain></Checkpoint>
  </HardwareCheck>
</Variable>)";

// Combines the loaded board model with the fake interface. The teardown runs in reverse: the fakes
// are withdrawn first and the board model is taken down last.
class BoardRunners : public AiBoardModelTest {
protected:
    void SetUp() override
    {
        AiBoardModelTest::SetUp();
        g_world = &world;
        static const SelfMeasIo io{FakeSet, FakeGet, FakeSetNumeric, FakeGetNumeric, FakeUnit, FakeScan};
        SetSelfMeasIo(&io);
        LoadBoard(kBoard, "ORVAN-3120-LV", 2);
    }
    void TearDown() override
    {
        SetSelfMeasIo(nullptr);
        g_world = nullptr;
        AiBoardModelTest::TearDown();
    }
    FakeWorld world;
};

} // namespace

TEST_F(BoardRunners, RangeTreeAndComputedCases)
{
    SelfTestAI runner;
    runner.configStore()[0] = "";
    Ai(0).RangeMax = 10.0f;
    Ai(0).RangeUnit = UNIT_VOLT;
    Ai(1).RangeMax = 0.0f;  // no current range
    Ai(1).RangeUnit = UNIT_VOLT;
    // With the last argument true, only checkpoints of a channel's current range are taken.
    // Channel 0 stands at 10 V and gets that offset case. Channel 1 has a range maximum of 0,
    // which matches no checkpoint, so the tree holds a single case.
    ASSERT_EQ(runner.buildTestTree(0, 100000, 1, true), 0);
    ASSERT_EQ(runner.testList().tests.size(), 1u);
    EXPECT_EQ(runner.testList().tests[0].channel, 0);
    EXPECT_EQ(runner.testList().tests[0].rangeText, "10V");

    // All ranges: the 100 V case gets -1 % from the stage map, the 20 V
    // case has no stages.
    ASSERT_EQ(runner.buildTestTree(0, 0, 1, false), 0);  // "Standard" is the per-range definition
    EXPECT_TRUE(runner.testList().tests.empty());
    runner.testList().Clear();
    // The computed cases are made by hand, because the tree built above is empty.
    HWChecksAITestTest hundred(2, 0, 0), twenty(2, 0, 0);
    for (auto* test : {&hundred, &twenty}) {
        test->checkType = 1;
        test->operation = 2;
        test->limit = Scalar(0.5f, UNIT_PERCENT);
        test->state = 1;
    }
    hundred.range = Scalar(100.0f, UNIT_VOLT);
    twenty.range = Scalar(20.0f, UNIT_VOLT);
    runner.testList().tests = {hundred, twenty};
    // The stages give 100 V an error of -1 %, which is beyond the limit of 0.5 % in magnitude and
    // ends over the limit. A range without stages has no value to judge and ends as False.
    runner.performcalctests(0);
    EXPECT_NEAR(runner.testList().tests[0].measValue.Val, -1.0f, 1e-6);
    EXPECT_EQ(runner.testList().tests[0].measValue.Unit, UNIT_PERCENT);
    EXPECT_EQ(runner.testList().tests[0].state, SelfMeasTestTest::StateOverLimit);
    EXPECT_EQ(runner.testList().tests[1].state, SelfMeasTestTest::StateFalse);

    // Another model computes nothing.
    std::strncpy(BoardProps[0].identity.boardName, "ORVAN-7402-MULTI", sizeof BoardProps[0].identity.boardName - 1);
    runner.testList().tests = {hundred};
    // The refusal also closes the case, so that it does not stay pending and block later runs.
    EXPECT_EQ(runner.performcalctests(0), ERR_INTERNAL_ERROR);
    EXPECT_EQ(runner.testList().tests[0].state, SelfMeasTestTest::StateSetupError);
}

TEST_F(BoardRunners, TemperaturesAndTheDeviationCheck)
{
    SelfTestAI runner;
    world.items["BoardId0|BaseTemp"] = "35.0";
    world.getErrors["BoardId0|ConTemp"] = ERR_PARAM_INVALID;
    // No base document is loaded yet. The code reports that, but the temperatures are filled in
    // all the same, with 25.0 standing in for the calibration temperature.
    EXPECT_EQ(runner.getBoardTemperatures(0), ERROR_XML_FILE_NOT_FOUND);
    EXPECT_EQ(runner.temperatures()["BoardId0_CalTemp"], "25.0");
    EXPECT_EQ(runner.temperatures()["BoardId0_ConTemp"], "False");
    // The check fires from a difference of 10 degrees on, in both directions: 35.0 and 15 against
    // 25.0 deviate, 34.9 does not. A board temperature of "False" is no number and counts as no
    // deviation.
    EXPECT_TRUE(runner.temperatureDeviates(0));
    runner.temperatures()["BoardId0_BaseTemp"] = "34.9";
    EXPECT_FALSE(runner.temperatureDeviates(0));
    runner.temperatures()["BoardId0_BaseTemp"] = "15";
    EXPECT_TRUE(runner.temperatureDeviates(0));
    runner.temperatures()["BoardId0_BaseTemp"] = "False";
    EXPECT_FALSE(runner.temperatureDeviates(0));

    auto base = std::make_shared<pugi::xml_document>();
    // The document exists now but has no temperature in its BaseCal node, which gives a different
    // code from a missing document.
    base->load_string("<BaseE2Prom><BoardInfo><BaseCal/></BoardInfo></BaseE2Prom>");
    OrvanBoardMgr::Instance().getBoardAt(0)->setBaseE2PromXML(base, 4);
    world.getErrors.clear();
    EXPECT_EQ(runner.getBoardTemperatures(0), ERROR_XML_PATH_NOT_FOUND);
    base = std::make_shared<pugi::xml_document>();
    // The unit behind the number is cut off, so "27.5degC" is stored as "27.5". It replaces the
    // 25.0 kept from the first call.
    base->load_string("<BaseE2Prom><BoardInfo><BaseCal><BaseBoardTemp>27.5degC</BaseBoardTemp></BaseCal></BoardInfo></BaseE2Prom>");
    OrvanBoardMgr::Instance().getBoardAt(0)->setBaseE2PromXML(base, 4);
    EXPECT_EQ(runner.getBoardTemperatures(0), 0);
    EXPECT_EQ(runner.temperatures()["BoardId0_CalTemp"], "27.5");
}

TEST_F(BoardRunners, RefusalsWhileARunIsPendingOrTheBoardAcquires)
{
    SelfTestAI check;
    // A single pending case is enough to refuse a new run, and the refusal comes before any
    // command is sent.
    check.testList().tests = {Case(2, 0, 10)};
    EXPECT_EQ(check.performHWCheckAI(0, 0, 1), ERR_BOARD_ALREADY_STARTED);
    EXPECT_TRUE(world.commands.empty());

    SelfJustageAI adjust;
    // A state other than 0 means that the board is acquiring. The list is empty here, so this
    // state alone causes the refusal, before any setting or command could disturb the acquisition.
    world.numericValues[CMD_ACQ_STATE] = 1;
    EXPECT_EQ(adjust.performSelfJustageAI(0, 100000), ERR_BOARD_ALREADY_STARTED);
    EXPECT_TRUE(world.commands.empty());
    EXPECT_TRUE(world.sets.empty());

    // While a case is pending the getter answers the remaining time only.
    HWChecksAITestTest pending = Case(1, 0, 10, 500, 1000);
    adjust.testList().tests = {pending};
    std::string text;
    EXPECT_EQ(adjust.getResults(0, 0, "", text), 0);
    EXPECT_NE(text.find(R"(<SelfJustage EstDuration="1500 msec")"), std::string::npos) << text;
    EXPECT_EQ(text.find("BoardId0"), std::string::npos) << text;
    // With no case left there is no remaining time to report, and without a finished run the
    // answer is marked "Undone".
    adjust.testList().tests.clear();
    EXPECT_EQ(adjust.getResults(0, 0, "", text), 0);
    EXPECT_NE(text.find(R"(Passed="Undone")"), std::string::npos) << text;
}

TEST_F(BoardRunners, ABoardWithoutSelfAdjustmentDefinitionGetsEmptyDocumentsAndNoEEPROMWrite)
{
    SelfJustageAI adjust;
    // Having nothing to adjust is no error. Each channel still receives a document, marked "NA"
    // and without range groups, so a getter finds something to show.
    EXPECT_EQ(adjust.performSelfJustageAI(0, 100000), 0);
    EXPECT_TRUE(adjust.testList().tests.empty());
    for (int c = 0; c < 2; ++c) {
        const CheckDocumentPtr document =
            OrvanBoardMgr::Instance().getBoardAt(0)->getChannelSelfJustageResults().get(static_cast<size_t>(c));
        ASSERT_TRUE(document) << c;
        EXPECT_STREQ(document->document_element().attribute("Passed").value(), "NA") << c;
        EXPECT_FALSE(document->document_element().child("ID0")) << c;
    }
    // Other commands may be sent. What must not happen without cases is the start of an
    // acquisition or a write to the EEPROM.
    for (const uint32_t command : world.commands) {
        EXPECT_NE(command, static_cast<uint32_t>(CMD_BOARD_BASEEEPROM_SELFCAL_WRITE));
        EXPECT_NE(command, static_cast<uint32_t>(CMD_START_ACQUISITION));
    }
}

TEST_F(BoardRunners, ModeCheckDocumentsAndTheirGetter)
{
    ModeChecksAI checks;
    // Two open cases of 100 ms pre-time and 400 ms measuring time while the
    // board acquires: only the remaining time is answered.
    ModeChecksAITestTest open(2, 0, 0);
    open.checkType = 2;
    open.operation = 1;
    open.state = SelfMeasTestTest::StatePending;
    open.preTime = Scalar(100.0f, UnitCodeFromName("msec"));
    open.measTime = Scalar(400.0f, UnitCodeFromName("msec"));
    // 2 * (100 ms + 400 ms) = 1000 ms, which the mode check answers as a bare number without a
    // unit.
    checks.testList().tests = {open, open};
    world.numericValues[CMD_ACQ_STATE] = 3;
    std::string text;
    ASSERT_EQ(checks.getResults(0, 100000, text), 0);
    EXPECT_NE(text.find(R"(<ModeCheck TestCount="Unknown" EstDuration="1000"/>)"), std::string::npos) << text;
    // No line break may follow the opening of the element: the short answer is written on one
    // line.
    EXPECT_EQ(text.find('\n', text.find("<ModeCheck")), std::string::npos) << text;

    // Written: channel 0 passed, channel 1 without cases ("NA Check").
    checks.testList().tests.front().SetRange("10 V");
    checks.testList().tests.front().limit = Scalar(0.1f, UNIT_VOLT);
    // The value is set last because setting it evaluates the case: 0.01 V lies within the limit of
    // 0.1 V, so the case passes.
    checks.testList().tests.front().state = SelfMeasTestTest::StateRunning;
    checks.testList().tests.front().SetMeasValue(Scalar(0.01f, UNIT_VOLT));
    // The second case is still pending. It has to go, or the getter would see an open run and
    // answer the remaining time again.
    checks.testList().tests.pop_back();
    checks.temperatures()["BoardId0_BaseTemp"] = "31.5";
    // Builds the channel documents and stores them with the board; the getter below collects them
    // from there, not from the list of cases.
    ASSERT_EQ(checks.writeBoardResults(0), 0);
    world.numericValues[CMD_ACQ_STATE] = 0;
    ASSERT_EQ(checks.getResults(0, 100000, text), 0);
    pugi::xml_document answer;
    ASSERT_TRUE(answer.load_string(text.c_str())) << text;
    const pugi::xml_node board = answer.child("ModeCheck").child("BoardId0");
    ASSERT_TRUE(board) << text;
    // The position of the ID is checked as well, not just its presence.
    EXPECT_STREQ(board.first_attribute().name(), "ID");
    EXPECT_TRUE(board.attribute("BrdName"));
    EXPECT_TRUE(board.attribute("Slot"));
    EXPECT_TRUE(board.attribute("SerialNumber"));
    // A channel without cases does not spoil the board's outcome: "True" and "NA Check" together
    // give "True".
    EXPECT_STREQ(board.attribute("Passed").value(), "True") << text;
    EXPECT_STREQ(board.find_child_by_attribute("Check", "Target", "AI0").attribute("Passed").value(), "True");
    const pugi::xml_node second = board.find_child_by_attribute("Check", "Target", "AI1");
    EXPECT_STREQ(second.attribute("Passed").value(), "NA Check");
    EXPECT_STREQ(second.child("BaseBoardTemp").text().get(), "31.5");
    // No console panel temperature was entered in the map, and a missing one is written as
    // "False".
    EXPECT_STREQ(second.child("ConPanelTemp").text().get(), "False");

    // A board that is not there gives no element.
    ASSERT_EQ(checks.getResults(5, 100000, text), 0);
    EXPECT_EQ(text.find("BoardId"), std::string::npos) << text;
}

TEST(ModeCheckPassed, ClassesAndBoardOutcome)
{
    // Class 0 is passed, 1 failed and 2 not applicable. The start of the text decides, regardless
    // of case: "true-ish" counts as passed and "na" as not applicable. A missing attribute counts
    // as passed, while an empty one counts as failed.
    struct Row {
        const char* passed;  // nullptr: no attribute
        int32_t expected;
    } rows[] = {{nullptr, 0}, {"True", 0}, {"true-ish", 0}, {"FALSE", 1}, {"NA Check", 2}, {"na", 2},
                {"OverLimit", 1}, {"", 1}};
    for (const Row& row : rows) {
        pugi::xml_document document;
        pugi::xml_node check = document.append_child("Check");
        if (row.passed)
            check.append_attribute("Passed") = row.passed;
        EXPECT_EQ(ClassifyPassed(check), row.expected) << (row.passed ? row.passed : "(none)");
    }
}

TEST_F(BoardRunners, ModeCheckComputedCases)
{
    ModeChecksAI checks;
    // Builds a pending computed gain on channel 0, with the limit in percent.
    const auto calc = [](float volts, float limit) {
        ModeChecksAITestTest test(2, 0, 0);
        test.checkType = 1;
        test.operation = 2;
        test.range = Scalar(volts, UNIT_VOLT);
        test.limit = Scalar(limit, UNIT_PERCENT);
        test.state = SelfMeasTestTest::StatePending;
        return test;
    };
    // Only "A4_B5" is known: every row's factors give -1 %.
    checks.testList().tests = {calc(100.0f, 0.5f), calc(100.0f, 1.0f), calc(20.0f, 1.0f)};
    // The call succeeds although 20 V has no row in the table; only that case is closed as False.
    // The error of -1 % fails a limit of 0.5 % and still passes one of exactly 1 %.
    EXPECT_EQ(checks.performcalctests(0), 0);
    EXPECT_EQ(checks.testList().tests[0].state, SelfMeasTestTest::StateOverLimit);
    EXPECT_NEAR(checks.testList().tests[0].measValue.Val, -1.0f, 1e-5);
    EXPECT_EQ(checks.testList().tests[1].state, SelfMeasTestTest::StateTrue);
    EXPECT_EQ(checks.testList().tests[2].state, SelfMeasTestTest::StateFalse);

    std::strncpy(BoardProps[0].identity.boardName, "ORVAN-7402-V", sizeof BoardProps[0].identity.boardName - 1);
    checks.testList().tests = {calc(100.0f, 1.0f)};
    // For a model without factors the whole call fails and the case becomes a setup error, unlike
    // the unknown range above, which affects its own case only.
    EXPECT_EQ(checks.performcalctests(0), ERR_INTERNAL_ERROR);
    EXPECT_EQ(checks.testList().tests[0].state, SelfMeasTestTest::StateSetupError);
}

TEST_F(BoardRunners, ModeCheckTemperatures)
{
    ModeChecksAI checks;
    // No base EEPROM document: calibration temperature "0.0" and 260802.
    world.items["BoardId0|BaseTemp"] = "35.2";
    world.items["BoardId0|ConTemp"] = "30.0";
    EXPECT_EQ(checks.getBoardTemperatures(0), ERROR_XML_FILE_NOT_FOUND);
    EXPECT_EQ(checks.temperatures()["BoardId0_CalTemp"], "0.0");
    // A key already present keeps its first value.
    world.items["BoardId0|BaseTemp"] = "20.0";
    // The second call is made only for its effect on the map, so its return value is not looked
    // at.
    checks.getBoardTemperatures(0);
    EXPECT_EQ(checks.temperatures()["BoardId0_BaseTemp"], "35.2");

    struct Row {
        const char* base;
        bool off;
    } rows[] = {{"35.2", true}, {"34.9", false}, {"15.0", true}, {"15.1", false}, {"False", false}};
    // The limit of 10 degrees is inclusive: 15.0 is exactly 10 below 25.0 and deviates, 15.1 is
    // 9.9 below and does not. The calibration text carries a trailing blank, which must not keep
    // it from being read as a number.
    for (const Row& row : rows) {
        checks.temperatures()["BoardId0_BaseTemp"] = row.base;
        checks.temperatures()["BoardId0_CalTemp"] = "25.0 ";
        EXPECT_EQ(checks.temperatureDeviates(0), row.off) << row.base;
    }
}
