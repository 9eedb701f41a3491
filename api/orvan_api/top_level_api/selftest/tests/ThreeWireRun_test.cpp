// The three-wire measurement's run over a fake string and numeric interface
// and a fake background loop: which channels take part, the set-up
// failures of single cases, the boards without self-calibration document,
// the master and its further boards, the application boards, the abnormal
// end, and the storage of the passed channels with the backup of the
// failed ones.

#include "SelfTestAI.h"

#include "ApiErrorCodes.h"
#include "CheckResults.h"
#include "ChannelPropAi.h"
#include "CommandIds.h"
#include "XMLSupport.h"

#include "../../cal/tests/cal_board.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace {

// Values that no measurement of this fixture yields (its resistances lie between 2.5 and 7.0 Ohm),
// so a test can tell a restored channel from a newly written one.
constexpr const char* kOldValues = "<ThreeWireLineRes><ID0 Excitation=\"1\" ExcitationUnit=\"mA\">9.000000</ID0>"
                                   "<ID1 Excitation=\"10\" ExcitationUnit=\"mA\">8.000000</ID1></ThreeWireLineRes>";

// Two cases per channel: 1 mA and 10 mA, limit 5 Ohm.
std::string Definition(const char* version = "2")
{
    std::string text = std::string("<ThreeWireInternalLineResistance Version=\"") + version +
                       "\"><Setting Type=\"AcqProp\" Path=\"AcqProp\" Item=\"SampleRate\">100000</Setting><Checkpoint>";
    for (const char* exc : {"1 mA", "10 mA"}) {
        // The second character tells the two texts apart: "1 mA" has a space there and becomes
        // LineResistance0, "10 mA" has a '0' and becomes LineResistance1.
        const std::string name = std::string("LineResistance") + (exc[1] == ' ' ? "0" : "1");
        text += "<" + name + "><Operation>Meas</Operation><PreTime Unit=\"msec\">100</PreTime>"
                "<MeasTime Unit=\"msec\">200</MeasTime><Limit Unit=\"Ohm\">5</Limit>"
                "<Setting Type=\"AI\" Path=\"\" Item=\"Mode\">Resistance</Setting>"
                "<Setting Type=\"AI\" Path=\"\" Item=\"Excitation\">" + exc + "</Setting></" + name + ">";
    }
    return text + "</Checkpoint></ThreeWireInternalLineResistance>";
}

// The fake channels: a set stores the value, a get answers it (targets
// without regard to case); errors and fixed answers override.
struct World {
    std::map<std::string, std::string> values;
    std::map<std::string, int32_t> getErrors;
    std::map<std::string, std::string> fixed;
    std::vector<std::pair<int, uint32_t>> commands;  // (board, command)
    // The resistance (Ohm) of (board, channel) at 1 mA and at 10 mA.
    std::map<std::pair<int, int>, std::pair<double, double>> ohm;
    // The fake loop: the boards it pumped, their further boards, and
    // whether it ends abnormally after the first step.
    std::vector<std::pair<int, std::vector<int>>> pumped;
    bool stall = false;
};
World* g_world = nullptr;

// Joins target and item into one lower-case key. This is needed because SetUp writes
// "BoardId0/AI2" and FakePump "BoardID0/AI2"; both end as "boardid0/ai2", with the item behind the
// bar.
std::string Key(const std::string& target, const std::string& item)
{
    std::string key = target + "|" + item;
    // std::tolower is undefined for negative values, hence the unsigned char parameter.
    std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return std::tolower(c); });
    return key;
}

int32_t FakeSet(const std::string& target, const std::string& item, const std::string& value)
{
    g_world->values[Key(target, item)] = value;
    return 0;
}
// An error entry wins over a fixed answer, and a fixed answer over the last value set. A key that
// was never set reads as an empty text with success, and the read itself creates the entry in
// values.
int32_t FakeGet(const std::string& target, const std::string& item, std::string& value)
{
    const std::string key = Key(target, item);
    if (const auto error = g_world->getErrors.find(key); error != g_world->getErrors.end())
        return error->second;
    if (const auto text = g_world->fixed.find(key); text != g_world->fixed.end())
        value = text->second;
    else
        value = g_world->values[key];
    return 0;
}
int32_t FakeSetNumeric(int board, uint32_t command, int32_t)
{
    g_world->commands.emplace_back(board, command);
    return 0;
}
int32_t FakeGetNumeric(int, uint32_t, int32_t* value)
{
    *value = 0;
    return 0;
}
uint32_t FakeUnit(int, int) { return UNIT_OHM; }
bool FakeScan(int, const std::string&, ScanDescriptorEntry&, int32_t& scanSize)
{
    scanSize = 8;
    return true;
}

OrvanBoard* BoardAt(int b) { return OrvanBoardMgr::Instance().getBoardAt(b); }

// Steps every registered board of the run until none is left: each
// average is the world's resistance at the excitation the channel was set
// to.
int32_t FakePump(int master, const PumpRunner& runner)
{
    std::vector<int> boards = BoardAt(master)->getBackgroundRecord().vOtherBoards;
    // Recorded before the master is put in front, so the second part of an entry lists only the
    // further boards.
    g_world->pumped.emplace_back(master, boards);
    boards.insert(boards.begin(), master);
    // The cap ends the loop when a board never finishes, so the test fails on its results instead
    // of hanging.
    for (int round = 0; round < 20; ++round) {
        bool any = false;
        for (const int b : boards) {
            // A copy, taken anew in each round: the processing call may change the board's record,
            // and the functions and data pointer used here must not change underneath it.
            const BackgroundRecord record = BoardAt(b)->getBackgroundRecord();
            // A board without processing function or data has finished or was never started; when
            // this holds for all boards, the loop ends.
            if (!record.fProcessing || !record.pDataAcq)
                continue;
            any = true;
            // Ends before any average is delivered, so no case has a result at that moment. The
            // pump itself still returns 0; the failure travels through EndBackgroundAcq and
            // terminate.
            if (g_world->stall) {
                EndBackgroundAcq(master, ERR_TIMEOUT);
                runner.terminate(master);
                return 0;
            }
            for (auto& [name, average] : record.pDataAcq->avgEntries) {
                const std::string excitation =
                    g_world->values[Key("BoardID" + std::to_string(b) + "/AI" + std::to_string(average.channel),
                                        "Excitation")];
                // A pair that was never entered is created by this lookup and measures 0 Ohm. Only
                // the exact text "10 mA" then selects the second resistance; any other text takes
                // the first.
                const auto& pair = g_world->ohm[{b, average.channel}];
                average.mean = excitation == "10 mA" ? pair.second : pair.first;
            }
            record.fProcessing(1, record.pDataAcq, record.fAcquisition, record.fError);
        }
        if (!any)
            break;
    }
    return 0;
}

class ThreeWireRunTest : public CalBoardTest {
protected:
    // The order matters: the world pointer is set before the fakes that use it are installed, and
    // the model with its Variable element is loaded before Define, which appends the definition to
    // that element.
    void SetUp() override
    {
        CalBoardTest::SetUp();
        g_world = &world;
        static const SelfMeasIo io{FakeSet, FakeGet, FakeSetNumeric, FakeGetNumeric, FakeUnit, FakeScan};
        SetSelfMeasIo(&io);
        ThreeWireOffsetMeasurement::SetPump(FakePump);
        SelfTestAISingleton::CreateInstance();
        SetBase(NominalBase());
        SetSelfCal(NominalSelfCal());
        // A model whose configuration the run can save and restore; its name
        // has no AI updater, so a restore writes no hardware.
        std::string channels;
        for (int c = 0; c < 4; ++c)
            channels += "<AI" + std::to_string(c) + " Default=\"Voltage\"><Mode Mode=\"Voltage\"><range Unit=\"V\" "
                        "Default=\"0\"><ID0>-10..10</ID0></range></Mode><Used><ID0>False</ID0><ID1>True</ID1></Used></AI" +
                        std::to_string(c) + ">";
        LoadBoard("<BoardFeatures><AI><Channels>4</Channels></AI></BoardFeatures><AcquisitionProperties/><ChannelProperties>" + channels + "</ChannelProperties><Variable/>",
                  "ORVAN-LINE-TEST", 4);
        Define(0, Definition());
        for (int b = 0; b < 3; ++b)
            for (int c = 0; c < 4; ++c) {
                // Channel 3, for example, gets 2.5 + 0.3 = 2.8 Ohm at 1 mA and 3.1 + 0.3 = 3.4 Ohm
                // at 10 mA, within the limit of 5. Boards 1 and 2 get values too, ready for
                // AddBoards.
                world.ohm[{b, c}] = {2.5 + 0.1 * c, 3.1 + 0.1 * c};
                world.fixed[Key("BoardId" + std::to_string(b) + "/AI" + std::to_string(c), "Range")] = "10 Ohm";
            }
    }
    void TearDown() override
    {
        // The last test releases the instance itself, so its existence has to be asked for first.
        // The instance goes while the fakes and the pump are still in place.
        if (SelfTestAISingleton::Exists())
            SelfTestAISingleton::ReleaseInstance();
        ThreeWireOffsetMeasurement::SetPump(nullptr);
        SetSelfMeasIo(nullptr);
        g_world = nullptr;
        CalBoardTest::TearDown();
    }

    static ThreeWireOffsetMeasurement& Runner() { return SelfTestAISingleton::Instance().threeWire(); }

    static void Define(int board, const std::string& definition)
    {
        pugi::xml_node root = BoardAt(board)->getPropertiesXML()->document_element();
        pugi::xml_node variable = root.child("Variable");
        // Makes a second call replace the definition; otherwise the new one would be appended
        // behind the old one.
        variable.remove_child("ThreeWireInternalLineResistance");
        pugi::xml_document part;
        ASSERT_TRUE(part.load_string(definition.c_str()));
        // The deep copy is needed because part and its nodes are destroyed at the end of this
        // function.
        variable.append_copy(part.document_element());
    }

    // Boards 1 and 2 as copies of board 0 (the same model and documents).
    void AddBoards()
    {
        BoardCount = 3;
        for (int b = 1; b < 3; ++b) {
            BOARD_PROP& record = BoardProps[b];
            record.open = 1;
            record.channelAvailability = 1;
            record.propChannelCount[KIND_AI] = 4;
            std::strncpy(record.identity.boardName, "ORVAN-LINE-TEST", sizeof record.identity.boardName - 1);
            // The channel records are copied as they are at this moment, so a test that changes
            // board 0 afterwards leaves the other boards untouched.
            std::copy(std::begin(BoardProps[0].channels.ai), std::end(BoardProps[0].channels.ai), std::begin(record.channels.ai));
            auto properties = std::make_shared<pugi::xml_document>();
            // reset makes a deep copy, with the definition from SetUp already in it. Each board
            // thus has its own document, and Define on one does not reach the others.
            properties->reset(*BoardAt(0)->getPropertiesXML());
            BoardAt(b)->setPropertiesXML(properties);
            auto model = std::make_shared<Prop::Board>(b);
            ProcessBoardPropertyXML(properties->document_element(), model.get());
            BoardAt(b)->setPropBoard(model);
            BoardAt(b)->setSelfCalE2PromXML(Document(NominalSelfCal()), E2PROM_SOURCE_DEFAULT);
            BoardAt(b)->setBaseE2PromXML(Document(NominalBase()), E2PROM_SOURCE_DEFAULT);
        }
    }

    // The node points into the board's live document, so changes through it are seen by the run.
    // The board must have a document, as the pointer is used unchecked.
    static pugi::xml_node SelfCalRoot(int board = 0)
    {
        return BoardAt(board)->getSelfCalE2PromXML().document->document_element();
    }
    static std::string SelfCalDocumentText(int board = 0)
    {
        return xpugi::document_to_string(*BoardAt(board)->getSelfCalE2PromXML().document, false);
    }
    static void AppendOld(int channel, int board = 0)
    {
        pugi::xml_document old;
        ASSERT_TRUE(old.load_string(kOldValues));
        // Appends without looking for an existing element, so a second call for the same channel
        // would leave two. A channel missing from the document is passed over without a failure,
        // as pugixml ignores calls on null nodes.
        SelfCalRoot(board).child("SelfCal").child(("AI" + std::to_string(channel)).c_str()).append_copy(
            old.document_element());
    }
    // A missing element gives an empty text and not a crash, because each pugixml step works on
    // null nodes too.
    static std::string Stored(int channel, int id, int board = 0)
    {
        return SelfCalRoot(board)
            .first_element_by_path(("SelfCal/AI" + std::to_string(channel) + "/ThreeWireLineRes/ID" +
                                    std::to_string(id))
                                       .c_str())
            .text()
            .get();
    }
    int Count(int board, uint32_t command) const
    {
        return static_cast<int>(std::count(world.commands.begin(), world.commands.end(),
                                           std::make_pair(board, command)));
    }
    std::vector<int32_t> States() const
    {
        std::vector<int32_t> states;
        for (const HWChecksAITestTest& test : Runner().testList().tests)
            states.push_back(test.state);
        return states;
    }

    World world;
};

} // namespace

TEST_F(ThreeWireRunTest, PassedChannelsAreStoredAndAFailedOneGetsItsOldValuesBack)
{
    AppendOld(1);
    world.ohm[{0, 1}] = {2.6, 7.0};  // over the 5 Ohm limit at 10 mA
    // Taken after the old values were appended, so it holds the 9 and 8 Ohm the channel must show
    // again after the run.
    const std::string oldChannel1 = xpugi::node_to_string(SelfCalRoot().first_element_by_path("SelfCal/AI1"), false);
    ASSERT_EQ(Runner().performMeasurement(0, 100000), 0);

    ASSERT_EQ(world.pumped.size(), 1u);
    EXPECT_EQ(world.pumped[0].first, 0);
    EXPECT_TRUE(world.pumped[0].second.empty());
    EXPECT_EQ(Count(0, CMD_START_ACQUISITION), 1);
    // Only a lower bound: the run may stop the board more than once, while the start and the write
    // must happen exactly once.
    EXPECT_GE(Count(0, CMD_STOP_ACQUISITION), 1);
    EXPECT_EQ(Count(0, CMD_BOARD_BASEEEPROM_SELFCAL_WRITE), 1);

    const pugi::xml_node values = SelfCalRoot().first_element_by_path("SelfCal/AI0/ThreeWireLineRes");
    ASSERT_TRUE(values);
    EXPECT_STREQ(values.child("ID0").attribute("Excitation").value(), "1");
    EXPECT_STREQ(values.child("ID1").attribute("Excitation").value(), "1e+01") << "the shortest text that reads back";
    EXPECT_EQ(Stored(0, 0), "2.500000");
    EXPECT_EQ(Stored(0, 1), "3.100000");
    EXPECT_EQ(Stored(3, 1), "3.400000");
    // The 2.6 Ohm at 1 mA had passed, yet it is not kept: one failed case puts the whole channel
    // back, text for text.
    EXPECT_EQ(xpugi::node_to_string(SelfCalRoot().first_element_by_path("SelfCal/AI1"), false), oldChannel1);

    std::string text;
    ASSERT_EQ(Runner().GetThreeWireLineResistanceResults(0, 0, "", text), 0);
    pugi::xml_document summary;
    ASSERT_TRUE(summary.load_string(text.c_str()));
    const pugi::xml_node board = summary.document_element().child("BoardId0");
    EXPECT_STREQ(board.attribute("Passed").value(), "OverLimit");
    const pugi::xml_node first = board.find_child_by_attribute("Check", "Target", "AI0");
    EXPECT_STREQ(first.attribute("Passed").value(), "True");
    EXPECT_STREQ(first.child("ID0").attribute("Range").value(), "10 Ohm");
    EXPECT_STREQ(board.find_child_by_attribute("Check", "Target", "AI1").attribute("Passed").value(), "OverLimit");
    // Nothing was left open: a second run is not refused.
    world.pumped.clear();
    EXPECT_EQ(Runner().performMeasurement(0, 2), 0);
    EXPECT_EQ(world.pumped.size(), 1u);
}

TEST_F(ThreeWireRunTest, AnOpenCaseRefusesTheRunAndChangesNothing)
{
    HWChecksAITestTest open(2, 0, 0);
    open.checkType = HWChecksAITestTest::LineResistance;
    open.state = SelfMeasTestTest::StateRunning;
    Runner().testList().tests = {open};
    AppendOld(0);
    const std::string before = SelfCalDocumentText();
    EXPECT_EQ(Runner().performMeasurement(100010, 100000), ERR_BOARD_ALREADY_STARTED);
    EXPECT_TRUE(world.commands.empty());
    // FakeGet creates an entry for an unknown key, so an empty map rules out reads of such keys as
    // well as sets.
    EXPECT_TRUE(world.values.empty());
    ASSERT_EQ(Runner().testList().tests.size(), 1u);
    EXPECT_EQ(Runner().testList().tests[0].state, SelfMeasTestTest::StateRunning);
    EXPECT_EQ(SelfCalDocumentText(), before);
}

TEST_F(ThreeWireRunTest, DefinitionVersionsAndCaseSetUpFailures)
{
    // Version 1: no cases, the board is done at once.
    Define(0, Definition("1"));
    ASSERT_EQ(Runner().performMeasurement(0, 100000), 0);
    EXPECT_TRUE(Runner().testList().tests.empty());
    EXPECT_TRUE(world.pumped.empty()) << "no loop over an acquisition that was never started";
    EXPECT_EQ(Count(0, CMD_START_ACQUISITION), 0);

    // The range of channel 1 cannot be read, channel 2 answers no current.
    Define(0, Definition());
    // The error entry beats the fixed "10 Ohm" that SetUp gave this channel. The fixed "abc" below
    // likewise beats the excitation the run sets, so the text read back is no current.
    world.getErrors[Key("BoardId0/AI1", "Range")] = ERR_PARAM_INVALID;
    world.fixed[Key("BoardId0/AI2", "Excitation")] = "abc";
    ASSERT_EQ(Runner().performMeasurement(0, 100000), 0);
    const auto& tests = Runner().testList().tests;
    ASSERT_EQ(tests.size(), 8u);
    for (const HWChecksAITestTest& test : tests) {
        const bool failed = test.channel == 1 || test.channel == 2;
        EXPECT_EQ(test.state, failed ? SelfMeasTestTest::StateSetupError : SelfMeasTestTest::StateTrue)
            << test.channel;
    }
    EXPECT_EQ(tests[0].excitation.Unit, UnitCodeFromName("mA"));
    EXPECT_FLOAT_EQ(tests[0].excitation.Val, 1.0f);
    // Channel 3 is measured and stored in spite of the two failed ones: 2.5 + 0.3 = 2.8 Ohm.
    EXPECT_EQ(Stored(3, 0), "2.800000");
    EXPECT_FALSE(SelfCalRoot().first_element_by_path("SelfCal/AI1/ThreeWireLineRes"));
}

TEST_F(ThreeWireRunTest, ABoardWithoutSelfCalibrationDocumentIsFinishedAtOnce)
{
    BoardAt(0)->setSelfCalE2PromXML(nullptr, E2PROM_SOURCE_DEFAULT);
    ASSERT_EQ(Runner().performMeasurement(0, 100000), 0);
    ASSERT_EQ(Runner().testList().tests.size(), 8u);
    for (const int32_t state : States())
        EXPECT_EQ(state, SelfMeasTestTest::StateSetupError);
    EXPECT_TRUE(world.pumped.empty());
    EXPECT_EQ(Count(0, CMD_START_ACQUISITION), 0);
    // The write still runs: the board has cases and nothing failed.
    EXPECT_EQ(Count(0, CMD_BOARD_BASEEEPROM_SELFCAL_WRITE), 1);
    EXPECT_EQ(check_doc::PassedOf(BoardAt(0)->getThreeWireResults().get(0)), "SetupError");
    ASSERT_TRUE(Runner().GetBackup(0));
    // The backup exists but holds no root element, as there was no document to save.
    EXPECT_FALSE(Runner().GetBackup(0)->document_element());
}

TEST_F(ThreeWireRunTest, AnAcquiringBoardMeasuresItsUsedChannelsInTheApplicationsAcquisition)
{
    AddBoards();
    BoardProps[0].acqRunning = 1;
    for (int c = 0; c < 4; ++c)
        Ai(c).Used = c == 2 ? 1 : 0;
    ASSERT_EQ(Runner().performMeasurement(100010, 100000), 0);
    // The call returns at once: the application's acquisition of board 0
    // carries the idle boards as further boards.
    EXPECT_TRUE(world.pumped.empty());
    EXPECT_EQ(BoardAt(0)->getBackgroundRecord().vOtherBoards, (std::vector<int>{1, 2}));
    std::vector<int> channels;
    for (const HWChecksAITestTest* test : Runner().testList().GetTestsOfBoard(0))
        channels.push_back(test->channel);
    // Channel 2 appears twice, once for each excitation; the unused channels of board 0 get no
    // case.
    EXPECT_EQ(channels, (std::vector<int>{2, 2}));
    EXPECT_EQ(Runner().testList().GetTestsOfBoard(1).size(), 8u);
    // Board 0 already acquires for the application, so the run must not start it again; the idle
    // boards get a start of their own.
    EXPECT_EQ(Count(0, CMD_START_ACQUISITION), 0);
    EXPECT_EQ(Count(1, CMD_START_ACQUISITION), 1);
    EXPECT_EQ(Count(2, CMD_START_ACQUISITION), 1);
    EXPECT_FALSE(IsTestListIdle(Runner(), 100010)) << "the measurement goes on in the application's calls";
    // BoardProps is global and outlives the test, so the flag is taken back here.
    BoardProps[0].acqRunning = 0;
}

TEST_F(ThreeWireRunTest, AllBoardsIdleOneMasterDrivesTheOthers)
{
    AddBoards();
    ASSERT_EQ(Runner().performMeasurement(100010, 100000), 0);
    ASSERT_EQ(world.pumped.size(), 1u);
    EXPECT_EQ(world.pumped[0].first, 0);
    EXPECT_EQ(world.pumped[0].second, (std::vector<int>{1, 2}));
    for (int b = 0; b < 3; ++b) {
        EXPECT_EQ(Count(b, CMD_START_ACQUISITION), 1) << b;
        EXPECT_GE(Count(b, CMD_STOP_ACQUISITION), 1) << b;
        EXPECT_EQ(Count(b, CMD_BOARD_BASEEEPROM_SELFCAL_WRITE), 1) << b;
        // Channel 1 at 10 mA gives 3.1 + 0.1 = 3.2 Ohm on each board, since SetUp gives all boards
        // the same resistances.
        EXPECT_EQ(Stored(1, 1, b), "3.200000") << b;
    }
    // The master is stopped last, after its loop.
    EXPECT_EQ(world.commands.back(), std::make_pair(0, static_cast<uint32_t>(CMD_STOP_ACQUISITION)));
    for (const int32_t state : States())
        EXPECT_EQ(state, SelfMeasTestTest::StateTrue);
}

TEST_F(ThreeWireRunTest, AnAbnormalEndStopsTheFurtherBoardsAndPutsTheOldValuesBack)
{
    AddBoards();
    for (int b = 0; b < 3; ++b)
        AppendOld(0, b);
    std::vector<std::string> before;
    for (int b = 0; b < 3; ++b)
        before.push_back(SelfCalDocumentText(b));
    world.stall = true;
    // The call returns 0 even after the abnormal end; the failure shows in the states of the
    // cases.
    ASSERT_EQ(Runner().performMeasurement(100010, 100000), 0);
    EXPECT_EQ(Count(1, CMD_STOP_ACQUISITION), 1);
    EXPECT_EQ(Count(2, CMD_STOP_ACQUISITION), 1);
    EXPECT_TRUE(BoardAt(0)->getBackgroundRecord().vOtherBoards.empty());
    EXPECT_FALSE(BoardAt(0)->getBackgroundRecord().fAcquisition);
    for (int b = 0; b < 3; ++b) {
        EXPECT_EQ(SelfCalDocumentText(b), before[static_cast<size_t>(b)]) << b;
        // No channel passed, so there is nothing to write: the old values are put back in the
        // document alone.
        EXPECT_EQ(Count(b, CMD_BOARD_BASEEEPROM_SELFCAL_WRITE), 0) << b;
    }
    for (const int32_t state : States())
        EXPECT_EQ(state, SelfMeasTestTest::StateSetupError);
    // Nothing is left open: the next run measures.
    world.stall = false;
    world.pumped.clear();
    ASSERT_EQ(Runner().performMeasurement(0, 0), 0);
    EXPECT_EQ(world.pumped.size(), 1u);
    // The new 2.5 Ohm replaces the old 9 Ohm that the abnormal end had put back.
    EXPECT_EQ(Stored(0, 0), "2.500000");
}

TEST_F(ThreeWireRunTest, TheProcessingFunctionNeedsTheHolder)
{
    AVGDATAACQ record;
    ThreeWireOffsetMeasurement& runner = Runner();
    EXPECT_EQ(runner.HWTestAIProcessingFunc(-1, &record, BackgroundAvgAcq_v2, nullptr), 0);
    // runner refers into the released instance and must not be used from here on.
    SelfTestAISingleton::ReleaseInstance();
    ThreeWireOffsetMeasurement alone;
    // An object built outside the holder is not enough: the call that returned 0 above now fails.
    EXPECT_EQ(alone.HWTestAIProcessingFunc(-1, &record, BackgroundAvgAcq_v2, nullptr), ERR_HW_TEST);
}
