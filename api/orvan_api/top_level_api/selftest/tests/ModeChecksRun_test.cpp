// The mode checks' executor steps and run over a recording string and
// numeric interface: the order of a start board's set-up, its failures and
// their log records, batches and offsets, application boards, the run's
// refusals, the test tree fitted to each channel, and which boards the run
// starts, drives and stops.

#include "SelfTestAI.h"

#include "ApiErrorCodes.h"
#include "CommandIds.h"
#include "XMLBase.h"

#include "../../tests/ai_board_model.h"
#include "../../../tests/unit_support/memory_log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

// What the recording interface answers and, in one list, what it was asked:
// "target|item=value" for items, "<board>:<command>=<value>" for commands.
struct Traffic {
    // Keys are built exactly as the functions below build them. A key that is absent means
    // success, so a test lists only the calls that are to fail.
    std::map<std::string, int32_t> setErrors;  // "target|item" -> code
    std::map<std::string, std::string> items;  // "target|item" -> text
    std::map<std::string, int32_t> getErrors;
    std::map<std::string, int32_t> commandErrors;  // "<board>:<command>" -> code
    // Keyed by the command alone, so every board gets the same answer to a command.
    std::map<uint32_t, int32_t> numericValues;
    std::vector<std::string> log;
};
// The interface consists of plain functions that carry no object, so they reach the current test's
// traffic through this pointer. It is null outside a fixture's SetUp and TearDown, and the
// functions dereference it unchecked.
Traffic* g_traffic = nullptr;

// The call is logged before its error is looked up, so a refused setting also appears in the log.
int32_t RecSet(const std::string& target, const std::string& item, const std::string& value)
{
    g_traffic->log.push_back(target + "|" + item + "=" + value);
    const auto error = g_traffic->setErrors.find(target + "|" + item);
    return error == g_traffic->setErrors.end() ? 0 : error->second;
}
// Reads are not logged, which lets a test take an empty log as proof that nothing was changed.
// With an error the caller's value stays untouched; an unknown item succeeds with
// "PARAM_NOT_USED".
int32_t RecGet(const std::string& target, const std::string& item, std::string& value)
{
    const auto error = g_traffic->getErrors.find(target + "|" + item);
    if (error != g_traffic->getErrors.end())
        return error->second;
    const auto found = g_traffic->items.find(target + "|" + item);
    value = found == g_traffic->items.end() ? "PARAM_NOT_USED" : found->second;
    return 0;
}
// Board 0, command 3 and value 0 are logged as "0:3=0"; the error is looked up under "0:3",
// without the value.
int32_t RecSetNumeric(int board, uint32_t command, int32_t value)
{
    g_traffic->log.push_back(std::to_string(board) + ":" + std::to_string(command) + "=" + std::to_string(value));
    const auto error = g_traffic->commandErrors.find(std::to_string(board) + ":" + std::to_string(command));
    return error == g_traffic->commandErrors.end() ? 0 : error->second;
}
// The lookup inserts a zero for a command no test has set, so an unprepared read answers 0 with
// success.
int32_t RecGetNumeric(int, uint32_t command, int32_t* value)
{
    *value = g_traffic->numericValues[command];
    return 0;
}
uint32_t RecUnit(int, int) { return UNIT_VOLT; }
bool RecScan(int, const std::string&, ScanDescriptorEntry&, int32_t& scanSize)
{
    scanSize = 16;
    return true;
}
// The members are filled by position, so the functions must stand in the order in which SelfMeasIo
// declares them.
const SelfMeasIo kRecording{RecSet, RecGet, RecSetNumeric, RecGetNumeric, RecUnit, RecScan};

const UnitCode kMs = UnitCodeFromName("msec");

// Builds a measured case that is ready to be picked up. Its two times add up to 300 ms, which the
// estimate test relies on.
ModeChecksAITestTest Case(int board, int channel, int type, float volts)
{
    ModeChecksAITestTest test(2, board, channel);
    test.checkType = type;
    test.operation = 1;
    // The cast drops a fraction: 10 becomes "10V", but 0.5 would become "0V". Use whole volts
    // only.
    test.SetRange(std::to_string(static_cast<int>(volts)) + "V");
    test.preTime = Scalar(100.0f, kMs);
    test.measTime = Scalar(200.0f, kMs);
    // A gain (type 1) is judged in percent, the other types here in volts. The unit has to suit
    // the type, because an offset with a percent limit evaluates to False.
    test.limit = type == 1 ? Scalar(0.5f, UNIT_PERCENT) : Scalar(0.1f, UNIT_VOLT);
    test.state = SelfMeasTestTest::StatePending;
    return test;
}

// The mode checks' runner whose board ends are counted, not carried out.
class CountingModeChecks : public ModeChecksAI {
public:
    int writes = 0;
    std::vector<int> restored;
    // The comma operator counts the call and then returns 0, so the runner sees a successful
    // write.
    int32_t writeBoardResults(int) override { return ++writes, 0; }
    int32_t restoreBoard(int board) override { return restored.push_back(board), 0; }
    // Lets a test open a run without performModeChecks and then drive ProcessingFunc step by step.
    void begin() { BeginRun(); }
};

class RecordingIo : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The pointer is set before the interface is installed, so no call can reach the recording
        // functions while it is null.
        g_traffic = &traffic;
        SetSelfMeasIo(&kRecording);
        traffic.items["BoardId0/AcqProp|SampleRate"] = "100000";
        traffic.items["BoardId1/AcqProp|SampleRate"] = "100000";
        // The reference a gain on board 0 is compared with. A gain reading of 5.02 V less an
        // offset of 0.02 V therefore deviates by 0.
        traffic.items["BoardId0/Aref0|Value"] = "5 V";
    }
    void TearDown() override
    {
        // Reverse order of SetUp: the interface is taken out first, then the pointer it depends on
        // is cleared.
        SetSelfMeasIo(nullptr);
        g_traffic = nullptr;
    }
    Traffic traffic;
};

// The head has to be contained in the record's head, while the message has to match in full. An
// empty head fits every record, so then only the message and a level starting with "Dbg" decide.
bool HasRecord(const DevLogCapture& capture, const std::string& head, const std::string& message)
{
    for (const DevLogCapture::Record& record : capture.records())
        if (record.head.find(head) != std::string::npos && record.message == message && record.level.rfind("Dbg", 0) == 0)
            return true;
    return false;
}

} // namespace

TEST_F(RecordingIo, StartBoardSetUpRunsInItsOrder)
{
    ModeChecksAI checks;
    // The first and third case share channel 0, yet the expected log switches AI0 on only once:
    // channels are set up once each, not once per case.
    checks.testList().tests = {Case(0, 0, 2, 10), Case(0, 1, 2, 10), Case(0, 0, 1, 10)};
    // The initializer gives type, path, value and item in that order; the value comes before the
    // item. It turns up below as "BoardId0/AcqProp|SampleRate=100000".
    checks.testList().GetSettings(0, 0).push_back(SetupRule{1, "AcqProp", "100000", "SampleRate"});
    ASSERT_EQ(checks.setupAcquisition({0}), 0);
    // The whole log is compared, so an extra, missing or moved call fails the test. The spelling
    // of the target counts too: the sample rate goes out to BoardId0 and later once more to
    // BoardID0.
    const std::vector<std::string> expected{
        "0:3=0",
        "BoardId0/AI0|Used=True",
        "BoardId0/AI1|Used=True",
        "0:23=0",
        "0:23=1",
        "BoardId0/AcqProp|SampleRate=100000",
        "BoardId0/AcqProp|OperationMode=Slave",
        "BoardId0/AcqProp|ExtClk=False",
        "BoardId0/AcqProp|ExtTrigger=False",
        "BoardID0/AcqProp|SampleRate=100000",
        "0:258=10000",
        "0:263=50",
        "0:17=0",
    };
    EXPECT_EQ(traffic.log, expected);
    // Setting up a board starts no case; they all wait for the processing steps.
    for (const auto& test : checks.testList().tests)
        EXPECT_EQ(test.state, SelfMeasTestTest::StatePending);
}

TEST_F(RecordingIo, FailedStartBoardSetUpsAreLoggedAndMarkTheBoardsCases)
{
    struct Row {
        uint32_t command;
        const char* message;
    } rows[] = {
        {CMD_RESET_BOARD, "Board is prone to blue-scree the system, as Update ACQ failed "},
        {CMD_UPDATE_PARAM_ACQ_ALL, "Board is prone to blue-scree the system, as Update ACQ failed. Removing Test for "},
    };
    // Each row gets its own runner and log capture, so a record or state from the first row cannot
    // satisfy the second.
    for (const Row& row : rows) {
        DevLogCapture capture(LOG_DEVELOPER_DEBUG);
        // The traffic outlives the row, so its log is emptied here. The assignment on the next
        // line likewise replaces the previous row's error instead of adding to it.
        traffic.log.clear();
        traffic.commandErrors = {{"0:" + std::to_string(row.command), ERR_INTERNAL_ERROR}};
        ModeChecksAI checks;
        checks.testList().tests = {Case(0, 0, 2, 10), Case(0, 0, 1, 10), Case(1, 0, 2, 10)};
        // The call reports success although board 0 failed. A caller learns of the failure only
        // from the log and from the states of the cases.
        ASSERT_EQ(checks.setupAcquisition({0, 1}), 0);
        EXPECT_TRUE(HasRecord(capture, "SelfMeasExecutor<class ModeChecksAITestTest>::setupAcquisition( int boardno = 0,)",
                              row.message))
            << capture.text();
        // The cases stay in the list, as SetupError.
        ASSERT_EQ(checks.testList().tests.size(), 3u);
        EXPECT_EQ(checks.testList().tests[0].state, SelfMeasTestTest::StateSetupError) << row.command;
        EXPECT_EQ(checks.testList().tests[1].state, SelfMeasTestTest::StateSetupError) << row.command;
        // The next board is prepared all the same.
        EXPECT_NE(std::find(traffic.log.begin(), traffic.log.end(), "BoardId1/AI0|Used=True"), traffic.log.end());
        // A failed reset ends the board's set-up before its channels are switched on, so AI0 must
        // not appear for board 0.
        if (row.command == CMD_RESET_BOARD)
            EXPECT_EQ(std::count(traffic.log.begin(), traffic.log.end(), "BoardId0/AI0|Used=True"), 0);
    }
}

TEST_F(RecordingIo, BatchesTakeOneCaseOfAKindPerChannelAndHandOffsetsOn)
{
    CountingModeChecks checks;
    auto& tests = checks.testList().tests;
    // Offset then gain of 10 V on channel 0, a second gain of the same range.
    tests = {Case(0, 0, 2, 10), Case(0, 0, 1, 10), Case(0, 0, 1, 10)};
    // No set-up step runs in this test, so the block size of 10000 and the sample rate of 100000
    // are entered by hand before the run begins.
    checks.testList().acqAdmin[0] = SelfMeasAcqAdmin{10000, 100000.0f};
    AVGDATAACQ record;
    record.board = 0;
    checks.begin();
    std::vector<std::vector<size_t>> batches;
    // Three batches need four calls, the last of which finds nothing left to run. The bound of six
    // keeps a run that never finishes from looping forever.
    for (int step = 0; step < 6; ++step) {
        // Each call takes in the means of the batch before it and starts the next one. The first
        // call gets -1 because no averages have been filled in yet.
        checks.ProcessingFunc(step == 0 ? -1 : 1, &record, BackgroundAvgAcq_v2, nullptr);
        std::vector<size_t> running;
        for (size_t i = 0; i < tests.size(); ++i)
            if (tests[i].state == SelfMeasTestTest::StateRunning)
                running.push_back(i);
        if (running.empty())
            break;
        batches.push_back(running);
        // The test adds no entries of its own; it only sets the means of those in the record,
        // which the next call evaluates: 0.02 V for an offset, 5.02 V for a gain.
        for (auto& [name, average] : record.avgEntries)
            average.mean = tests[running[0]].checkType == 2 ? 0.02 : 5.02;
    }
    // Each batch holds a single case, in list order: all three are on channel 0, so neither the
    // offset and the gain nor the two gains run together.
    EXPECT_EQ(batches, (std::vector<std::vector<size_t>>{{0}, {1}, {2}}));
    // The offset reading is the first gain's zero; the second gain got none
    // (a gain's reading is no offset).
    EXPECT_NEAR(tests[1].offsetValue.Val, 0.02f, 1e-6);
    // 5.02 V less 0.02 V is exactly the 5 V reference, hence 0. Without the subtraction the
    // remaining 0.02 V would still pass the 0.5 % limit, so the state alone would not show a lost
    // offset.
    EXPECT_NEAR(tests[1].measValue.Val, 0.0f, 1e-3);
    EXPECT_EQ(tests[1].state, SelfMeasTestTest::StateTrue);
    EXPECT_FALSE(tests[2].offsetValue.IsValid());
    // Three batches lead to one write: the results go out when the board has finished, not after
    // each batch.
    EXPECT_EQ(checks.writes, 1);
}

TEST_F(RecordingIo, ApplicationBoardsAdminData)
{
    ModeChecksAI checks;
    traffic.numericValues[CMD_BUFFER_BLOCK_SIZE] = 2000;
    // A rate that is not a number is no error: the call still returns 0 and the stored rate
    // becomes 0. Code that divides by the rate has to allow for this.
    traffic.items["BoardId0/AcqProp|SampleRate"] = "abc";
    traffic.items["BoardId1/AcqProp|SampleRate"] = "20000";
    ASSERT_EQ(checks.setupAvgAdminAppBoards({0, 1}), 0);
    EXPECT_EQ(checks.testList().acqAdmin[0].blockSize, 2000);
    EXPECT_EQ(checks.testList().acqAdmin[0].sampleRate, 0.0f);
    EXPECT_EQ(checks.testList().acqAdmin[1].sampleRate, 20000.0f);
    EXPECT_TRUE(traffic.log.empty()) << "an application board's settings are only read";
}

// --- With boards -------------------------------------------------------------------

namespace {

// Range checkpoints of 10 V and 1 V, an "mA" and a "V" excitation
// checkpoint, one computed gain.
const char* const kDefinition = R"(<ModeCheck Target="AI" Version="2">
    <Setting Type="AcqProp" Path="AcqProp" Item="SampleRate">100000</Setting>
    <Checkpoint Range="10" Unit="V">
      <Offset><Operation>Meas</Operation><PreTime Unit="msec">100</PreTime><MeasTime Unit="msec">200</MeasTime><Limit Unit="V">0.1</Limit></Offset>
      <Gain><Operation>Meas</Operation><PreTime Unit="msec">100</PreTime><MeasTime Unit="msec">200</MeasTime><Limit Unit="%">0.5</Limit><Setting Type="ARef" Path="" Item="Value">5 V</Setting></Gain>
    </Checkpoint>
    <Checkpoint Range="1" Unit="V">
      <Offset><Operation>Meas</Operation><PreTime Unit="msec">100</PreTime><MeasTime Unit="msec">200</MeasTime><Limit Unit="V">0.01</Limit></Offset>
    </Checkpoint>
    <Checkpoint Excitation="20" Unit="mA">
      <ExcitationCurrent><Operation>Meas</Operation><PreTime Unit="msec">100</PreTime><MeasTime Unit="msec">200</MeasTime><Limit><Abs Unit="mA">0.1</Abs><Rel Unit="%">1</Rel></Limit></ExcitationCurrent>
    </Checkpoint>
    <Checkpoint Excitation="10" Unit="V">
      <ExcitationVoltage><Operation>Meas</Operation><PreTime Unit="msec">100</PreTime><MeasTime Unit="msec">200</MeasTime><Limit><Abs Unit="V">0.1</Abs><Rel Unit="%">1</Rel></Limit></ExcitationVoltage>
    </Checkpoint>
  </ModeCheck>)";

// The calibration temperature of 25.0 is the reference for the doubled limits, and its unit text
// is what the last test of this fixture sees cut off.
const char* const kBase = R"(<BaseE2Prom><BoardInfo><BaseCal><BaseBoardTemp>25.0 deg C</BaseBoardTemp></BaseCal></BoardInfo>
  <CalMethod><AI_ADC><Range><ID0>10</ID0><ID1>1</ID1></Range></AI_ADC></CalMethod></BaseE2Prom>)";

// Joins the board model with the recorded interface: definitions and board records come from the
// model, while channel settings and temperatures are read as texts from the traffic.
class ModeCheckBoards : public AiBoardModelTest {
protected:
    void SetUp() override
    {
        // The base fixture goes first, since the lines below load a board into the model and
        // change its channels.
        AiBoardModelTest::SetUp();
        g_traffic = &traffic;
        SetSelfMeasIo(&kRecording);
        LoadBoard(std::string("<Variable>") + kDefinition + "</Variable>", "ORVAN-3120-LV", 2);
        auto base = std::make_shared<pugi::xml_document>();
        ASSERT_TRUE(base->load_string(kBase));
        OrvanBoardMgr::Instance().getBoardAt(0)->setBaseE2PromXML(base, 4);
        // The range is given twice, as text for the interface and as a number in the board model.
        // A test that changes one should keep the other in step.
        for (int c = 0; c < 2; ++c) {
            const std::string target = "BoardId0/AI" + std::to_string(c);
            traffic.items[target + "|Excitation"] = "5 V";
            traffic.items[target + "|range"] = "10 V";
            Ai(c).AmplRange = 10.0f;
            Ai(c).Used = 1;
        }
        // Equal to the calibration temperature, so limits are not doubled unless a test enters
        // other temperatures.
        traffic.items["BoardId0|BaseTemp"] = "25.0";
        traffic.items["BoardId0|ConTemp"] = "25.0";
    }
    void TearDown() override
    {
        SetSelfMeasIo(nullptr);
        g_traffic = nullptr;
        AiBoardModelTest::TearDown();
    }

    // Gives each case as "type:range" in list order, so a comparison covers the selection, the
    // kind and the order at once; a 10 V offset reads "2:10V".
    std::vector<std::string> Ranges(ModeChecksAI& checks, int channel)
    {
        std::vector<std::string> out;
        for (const ModeChecksAITestTest* test : checks.testList().GetTestsOfChannel(0, channel))
            out.push_back(std::to_string(test->checkType) + ":" + test->rangeText);
        return out;
    }
    Traffic traffic;
};

} // namespace

TEST_F(ModeCheckBoards, TreeFitsEachChannelAndLeavesTheBoardsDocument)
{
    // Generating the tree renames excitation checkpoints to fit a channel. The saved text,
    // compared again below, shows that the board's own document is not altered by this.
    const std::string before = [] {
        std::ostringstream text;
        OrvanBoardMgr::Instance().getBoardAt(0)->getPropertiesXML()->save(text);
        return text.str();
    }();
    traffic.items["BoardId0/AI1|Excitation"] = "2 mA";
    ModeChecksAI checks;
    // The board needs an entry in the store to get any cases at all; the end of this test clears
    // the store and gets an empty list.
    checks.configStore()[0] = "";
    ASSERT_EQ(checks.GenerateTestTree(0, 100000), 0);
    // Channel 0: the 10 V range only, and the voltage excitation it is set
    // to; channel 1 sees the checkpoint renamed for channel 0 again and
    // measures its current.
    EXPECT_EQ(Ranges(checks, 0), (std::vector<std::string>{"2:10V", "1:10V", "3:5V"}));
    EXPECT_EQ(Ranges(checks, 1), (std::vector<std::string>{"2:10V", "1:10V", "4:2mA"}));
    // The unit noted is the one the channel is not set to: channel 0 is excited with 5 V and gets
    // "mA", channel 1 with 2 mA gets "V".
    EXPECT_EQ(checks.foreignExcitationUnits().at("BoardId0/AI0"), "mA");
    EXPECT_EQ(checks.foreignExcitationUnits().at("BoardId0/AI1"), "V");
    const ModeChecksAITestTest& excitation = *checks.testList().GetTestsOfChannel(0, 0).back();
    // The relative part is taken of the channel's 5 V, giving 0.1 + 0.05 = 0.15. Taken of the
    // checkpoint's 10 V it would be 0.2.
    EXPECT_NEAR(excitation.limit.Val, 0.15f, 1e-6) << "0.1 V + 1 % of 5 V";
    const ModeChecksAITestTest& offset = *checks.testList().GetTestsOfChannel(0, 0).front();
    EXPECT_EQ(offset.channelRangeText, "10 V");
    EXPECT_EQ(offset.builtInRules.size(), 5u + 8u) << "built-in rules, then the eight kept settings";
    std::ostringstream after;
    OrvanBoardMgr::Instance().getBoardAt(0)->getPropertiesXML()->save(after);
    EXPECT_EQ(after.str(), before);

    // On an acquiring board only the used channels take part; a board whose
    // configuration was not saved gets none.
    BoardProps[0].acqRunning = 1;
    // Channel 1 had cases from the first call. That it has none afterwards also shows that a new
    // tree replaces the old cases instead of adding to them.
    Ai(1).Used = 0;
    ASSERT_EQ(checks.GenerateTestTree(0, 100000), 0);
    EXPECT_TRUE(checks.testList().GetTestsOfChannel(0, 1).empty());
    EXPECT_FALSE(checks.testList().GetTestsOfChannel(0, 0).empty());
    // The running flag is taken back so that the empty list below can only come from the cleared
    // store.
    BoardProps[0].acqRunning = 0;
    checks.configStore().clear();
    ASSERT_EQ(checks.GenerateTestTree(0, 100000), 0);
    EXPECT_TRUE(checks.testList().tests.empty());
}

TEST_F(ModeCheckBoards, LimitsDoubleOffTheCalibrationTemperature)
{
    // Against 25.0, the differences are 10.2, 9.9 and -10.0. The limit of 0.1 V doubles from a
    // difference of 10 on, in either direction and with 10 itself included. A temperature that is
    // not a number leaves it as it is.
    struct Row {
        const char* base;
        float offsetLimit;
    } rows[] = {{"35.2", 0.2f}, {"34.9", 0.1f}, {"15.0", 0.2f}, {"False", 0.1f}};
    for (const Row& row : rows) {
        ModeChecksAI checks;
        checks.configStore()[0] = "";
        checks.temperatures()["BoardId0_BaseTemp"] = row.base;
        checks.temperatures()["BoardId0_CalTemp"] = "25.0";
        ASSERT_EQ(checks.GenerateTestTree(0, 0), 0);
        ASSERT_FALSE(checks.testList().tests.empty());
        EXPECT_NEAR(checks.testList().tests.front().limit.Val, row.offsetLimit, 1e-6) << row.base;
    }
}

TEST_F(ModeCheckBoards, RunIsRefusedWhileABackgroundAcquisitionRuns)
{
    DevLogCapture capture(LOG_DEVELOPER_DEBUG);
    // A board counts as busy as soon as its background record holds an acquisition function; no
    // acquisition has to run for this.
    OrvanBoardMgr::Instance().getBoardAt(0)->updateBackgroundRecord(
        [](BackgroundRecord& r) { r.fAcquisition = BackgroundAvgAcq_v2; });
    ModeChecksAI checks;
    checks.testList().tests = {Case(0, 0, 2, 10)};
    checks.temperatures()["BoardId0_BaseTemp"] = "30.0";
    EXPECT_EQ(checks.performModeChecks(0, 100000), ERR_DAQ_ALREADY_STARTED);
    EXPECT_TRUE(HasRecord(capture, "ModeChecksAI::performModeChecks( int nBoardNo = 0, int nChannelNo = 100000,)",
                          "Tried to start a Mode-Check, while one is in progress"))
        << capture.text();
    // A refusal must leave everything as it was: nothing sent, the case list kept, and the
    // temperature entered above not read anew.
    EXPECT_TRUE(traffic.log.empty());
    EXPECT_EQ(checks.testList().tests.size(), 1u);
    EXPECT_EQ(checks.temperatures().at("BoardId0_BaseTemp"), "30.0");
    // Frees the board again, so that the next refusal has a different cause.
    OrvanBoardMgr::Instance().getBoardAt(0)->updateBackgroundRecord([](BackgroundRecord& r) { r.fAcquisition = nullptr; });

    // A board without a configuration to save ends the run with that
    // error before anything is sent; unfinished cases of an earlier run
    // refuse nothing.
    checks.testList().tests.front().state = SelfMeasTestTest::StateRunning;
    EXPECT_EQ(checks.performModeChecks(0, 100000), ERROR_CONFIG_XML_NULL);
    EXPECT_TRUE(HasRecord(capture, "", "was not able to store away current Board-Configurations - aborting"))
        << capture.text();
    EXPECT_TRUE(traffic.log.empty());
}

TEST(ModeCheckEstimate, ComputedCasesAddNoTime)
{
    ModeChecksAITestList list(SelfMeasListKind::ModeCheck);
    ModeChecksAITestTest calc(2, 0, 0);
    calc.checkType = 1;
    calc.operation = 2;
    calc.state = SelfMeasTestTest::StatePending;
    ModeChecksAITestTest done = Case(0, 1, 2, 10);
    done.state = SelfMeasTestTest::StateTrue;
    list.tests = {Case(0, 0, 2, 10), calc, Case(0, 0, 1, 10), done, Case(1, 0, 2, 10)};
    // Only pending, measured cases of the boards asked for count: the offset and the gain on
    // channel 0 take 100 + 200 ms each, 600 ms together. The computed gain, the finished case and
    // the case on board 1 add nothing.
    const Scalar estimate = list.GetEstimatedDuration({0});
    ASSERT_TRUE(estimate.IsValid());
    EXPECT_NEAR(estimate.ConvertTo(kMs).Val, 600.0f, 1e-3);
}

TEST_F(ModeCheckBoards, AbnormalEndRestoresTheBoardAndItsFurtherBoards)
{
    CountingModeChecks checks;
    checks.testList().tests = {Case(0, 0, 2, 10), Case(1, 0, 2, 10)};
    checks.testList().tests[0].state = SelfMeasTestTest::StateRunning;
    // Links board 1 to board 0's run; the termination finds the further boards through this list
    // and empties it.
    OrvanBoardMgr::Instance().getBoardAt(0)->updateBackgroundRecord([](BackgroundRecord& r) { r.vOtherBoards = {1}; });
    // With both functions set, board 1 counts as active. The processing function does nothing, so
    // any entry in the log comes from the termination itself.
    OrvanBoardMgr::Instance().getBoardAt(1)->updateBackgroundRecord([](BackgroundRecord& r) {
        r.fAcquisition = BackgroundAvgAcq_v2;
        r.fProcessing = [](int32_t, AVGDATAACQ*, const BackgroundAcqFunc&, const BackgroundErrorFunc&) { return 0; };
    });
    checks.AbnormalBackgroundTermination(0);
    // The further board is stopped, not the board itself; both get their
    // configurations back and no step reaches the further board.
    EXPECT_EQ(traffic.log, std::vector<std::string>{"1:" + std::to_string(CMD_STOP_ACQUISITION) + "=0"});
    // Sorted because the order in which the boards are restored is not part of what is tested.
    std::sort(checks.restored.begin(), checks.restored.end());
    EXPECT_EQ(checks.restored, (std::vector<int>{0, 1}));
    EXPECT_FALSE(OrvanBoardMgr::Instance().getBoardAt(1)->isBackgroundAcqActive());
    EXPECT_TRUE(OrvanBoardMgr::Instance().getBoardAt(0)->getBackgroundRecord().vOtherBoards.empty());
    EXPECT_EQ(checks.writes, 0) << "no results are written";
}

TEST_F(ModeCheckBoards, CalibrationTemperatureUpToItsUnit)
{
    ModeChecksAI checks;
    EXPECT_EQ(checks.getBoardTemperatures(0), 0);
    // The text is cut where the unit starts, so "25.0 deg C" keeps its trailing blank. The value
    // is stored as text and the blank matters when it is compared.
    EXPECT_EQ(checks.temperatures().at("BoardId0_CalTemp"), "25.0 ");
    EXPECT_EQ(checks.temperatures().at("BoardId0_BaseTemp"), "25.0");
    auto base = std::make_shared<pugi::xml_document>();
    ASSERT_TRUE(base->load_string("<BaseE2Prom><BoardInfo/></BaseE2Prom>"));
    OrvanBoardMgr::Instance().getBoardAt(0)->setBaseE2PromXML(base, 4);
    ModeChecksAI fresh;
    // A missing calibration path is reported, yet the entry is still made, as "0.0". A new runner
    // is used so that the first one's "25.0 " cannot remain in the map.
    EXPECT_EQ(fresh.getBoardTemperatures(0), ERROR_XML_PATH_NOT_FOUND);
    EXPECT_EQ(fresh.temperatures().at("BoardId0_CalTemp"), "0.0");
}
