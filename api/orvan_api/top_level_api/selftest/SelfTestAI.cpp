/*
 * Runs the AI hardware check from the saved board configuration to the stored channel documents,
 * and hands out the self-measurement runners as a table of callables. A run reads the
 * temperatures, generates cases from the board's property document and splits the boards into idle
 * ones, which it starts itself, and ones that already acquire. If a board already acquires, the
 * call returns once the steps are registered and the idle boards are attached to it; with idle
 * boards alone it pumps the data itself. The steps share m_configs, m_temperatures, m_list,
 * m_restored and m_finished, so their order matters.
 */
#include "source_tag.h"
ORVAN_SOURCE_TAG();

#include "SelfTestAI.h"

#include "ApiErrorCodes.h"
#include "ApiStrCommandsCheck.h"
#include "CheckResults.h"
#include "ChannelPropAi.h"
#include "CommandIds.h"
#include "logging.h"
#include "orvan_board_mgr.h"
#include "orvan_board_model.h"
#include "orvan_board_prop.h"
#include "orvan_dev.h"
#include "uni_convert.h"

#include <algorithm>
#include <cstdlib>

namespace {

std::string BoardTarget(int board) { return "BoardId" + std::to_string(board); }

void Log(const char* function, const std::string& text) { ORVAN_LOG_ONCE(LOG_LEVEL_DEBUG, function, "", text.c_str()); }

void LogCode(const char* function, int32_t rc)
{
    if (rc == 0)
        return;
    ORVAN_LOG_SCOPE(function, "");
    ORVAN_LOG_RESULT(rc);
}

OrvanBoard* BoardOf(int board) { return FindBoardObject(board); }

// Type 3 has no per-range name: performHWCheckRangeAI with 3 gets nullptr here, and buildTestTree
// then generates no cases. Type 1 reads "Standard" per range but "StandardTest" otherwise, so the
// two entry points use different definitions.
const char* DefinitionName(int testType, bool range)
{
    if (range)
        return testType == 1 ? "Standard" : testType == 2 ? "FactoryTest" : nullptr;
    return testType == 1 ? "StandardTest" : testType == 2 ? "FactoryTest" : testType == 3 ? "ExcitationTest" : nullptr;
}

// The channel's current range in volts, when it has one.
bool CurrentRange(int board, int channel, Scalar& range)
{
    // The indexes are checked before the reference into BoardProps is formed.
    if (!IsBoardRecordIndex(board) || channel < 0 || channel >= kAiChannels)
        return false;
    const BOARD_AI_CHANNEL_PROP& ai = BoardProps[board].channels.ai[channel];
    const Scalar max(ai.RangeMax, ai.RangeUnit);
    // A range in a unit other than volts fails here, and so does a RangeMax that is zero, negative
    // or NaN; the negated comparison is what catches NaN.
    if (!max.IsValid() || !max.IsConvertibleTo(UNIT_VOLT) || !(ai.RangeMax > 0.0f))
        return false;
    range = max.ConvertTo(UNIT_VOLT);
    return true;
}

} // namespace

// --- SelfTestAI --------------------------------------------------------------------

int32_t SelfTestAI::performHWCheckAI(int nBoardNo, int nChannelNo, int testType)
{
    return run(nBoardNo, nChannelNo, testType, false);
}

int32_t SelfTestAI::performHWCheckRangeAI(int nBoardNo, int nChannelNo, int testType)
{
    return run(nBoardNo, nChannelNo, testType, true);
}

// Past the two entry checks, failures are logged and the return value stays 0, so a caller has to
// read the outcome from the channel documents.
int32_t SelfTestAI::run(int nBoardNo, int nChannelNo, int testType, bool range)
{
    ORVAN_LOG_SCOPE(range ? "SelfTestAI::performHWCheckRangeAI" : "SelfTestAI::performHWCheckAI", "");
    // The boards' objects hold the documents: nothing runs without them.
    if (!OrvanBoardMgr::Exists())
        return ERR_INTERNAL_ERROR;
    // Refused before m_configs and m_list are touched, because both still belong to the run that
    // is open.
    if (!IsTestListIdle(*this, nBoardNo))
        return ERR_BOARD_ALREADY_STARTED;
    std::vector<int> boards;
    ExpandIndexList(&boards, nBoardNo, 0);
    m_configs.clear();
    // A board that has no entry in m_configs after this gets no cases in buildTestTree and is
    // completed by the loop over empty boards below.
    const int32_t pushed = PushBoardConfig(m_configs, nBoardNo);
    if (pushed != 0) {
        ORVAN_LOG_RESULT(pushed);
        Log("SelfTestAI", "was not able to store away current Board-Configurations - aborting");
    }
    // Must come before buildTestTree, which compares these temperatures to decide whether limits
    // are doubled. A failed reading does not end the run.
    const int32_t temperatures = getBoardTemperatures(nBoardNo);
    if (temperatures != 0)
        Log("SelfTestAI", "GetBoardTemperatures failed");
    buildTestTree(nBoardNo, nChannelNo, testType, range);
    BeginRun();
    for (const int b : boards)
        if (m_list.GetTestsOfBoard(b).empty()) {
            // A board without cases takes no step that could finish it, so its configuration goes
            // back at once and its channels get documents marked "NA".
            LogCode("SelfTestAI", PopBoardConfig(m_configs, b, true));
            m_restored.insert(b);
            m_finished.insert(b);
            LogCode("SelfTestAI", writeBoardResults(b));
        }
    std::vector<int> idle, running;
    SplitBoardsByAcqState(boards, idle, running);
    setupAcquisition(idle);
    setupAvgAdminAppBoards(running);
    // A board whose cases all failed their set-up is finished (and
    // written) by its first step as well.
    for (const int b : boards)
        if (!m_list.GetTestsOfBoard(b).empty())
            RegisterFirstStep(b, std::find(idle.begin(), idle.end(), b) != idle.end());
    const auto hasCases = [this](int b) { return !m_list.GetTestsOfBoard(b).empty(); };
    for (const int b : idle)
        if (hasCases(b) && SelfMeasIoNow().setNumeric(b, CMD_START_ACQUISITION, 0) > 0)
            Log("SelfTestAI", "Unable to start Board " + std::to_string(b));
    if (idle.empty())
        return 0;
    // The idle boards become partners of the first running one, and the call returns while cases
    // may still be pending.
    if (!running.empty()) {
        SetPartners(running.front(), idle);
        return 0;
    }
    std::vector<int> partners = idle;
    // The first idle board with cases drives and the rest become its partners. With idle boards 0,
    // 1 and 2 and cases on 1 and 2, driving becomes 1 and partners keeps 0 and 2.
    auto driver = std::find_if(partners.begin(), partners.end(), hasCases);
    int driving = partners.front();
    if (driver != partners.end()) {
        driving = *driver;
        partners.erase(driver);
    }
    SetPartners(driving, partners);
    // The callback holds this, so the runner must live until the pump returns. The stop command is
    // sent after that.
    PerformDataAcq(driving, PumpRunner{[this](int b) { Terminate(b, true); }, ExpectedRunMs(boards)});
    LogCode("SelfTestAI", SelfMeasIoNow().setNumeric(driving, CMD_STOP_ACQUISITION, 0));
    if (!range)
        for (HWChecksAITestTest* test : m_list.GetPendingTestsOfBoard(boards))
            test->SetState(SelfMeasTestTest::StateSetupError);
    return 0;
}

// Replaces the whole list. A board contributes cases when it has a saved configuration and a
// definition for the test type.
int32_t SelfTestAI::buildTestTree(int nBoardNo, int nChannelNo, int testType, bool range)
{
    m_list.Clear();
    std::vector<int> boards;
    ExpandIndexList(&boards, nBoardNo, 0);
    const char* name = DefinitionName(testType, range);
    for (const int b : boards) {
        if (!m_configs.count(b))
            continue;
        int version = -1;
        const pugi::xml_node definition =
            name ? FindSelfTestDefinition(b, "HardwareCheck", name, version) : pugi::xml_node();
        std::vector<int> channels;
        ExpandChannelListAI(&channels, b, nChannelNo);
        if (!definition) {
            // The full check clears the channels' earlier documents when the board has no such
            // definition; the per-range check leaves them. In a run, writeBoardResults then fills
            // the slots, since the board has no cases.
            if (!range)
                if (OrvanBoard* object = BoardOf(b))
                    for (const int c : channels)
                        object->getHwCheckEntry().channels().set(static_cast<size_t>(c), nullptr);
            continue;
        }
        const bool acquiring = IsBoardRecordIndex(b) && BoardProps[b].acqRunning;
        for (const int c : channels) {
            // On an acquiring board only the channels in use can be measured. The comparison with
            // kAiChannels comes first to keep the array index in bounds.
            if (acquiring && !(c < kAiChannels && BoardProps[b].channels.ai[c].Used))
                continue;
            std::vector<Scalar> filter;
            // The per-range check narrows generation to the channel's present range, and a channel
            // without a voltage range is left out.
            if (range) {
                Scalar current;
                if (!CurrentRange(b, c, current))
                    continue;
                filter.push_back(current);
            }
            m_list.Generate(b, c, definition, version, filter);
        }
        // Done after the channel loop, so a case has its limit doubled once, however many channels
        // the board has.
        if (temperatureDeviates(b))
            for (HWChecksAITestTest* test : m_list.GetTestsOfBoard(b))
                test->DoubleLimit();
    }
    return 0;
}

bool SelfTestAI::temperatureDeviates(int board)
{
    // Set again on each call, so deviationThreshold() reports the value the last comparison used.
    m_threshold = 10.0f;
    return TemperatureDeviates(m_temperatures, board, m_threshold);
}

int32_t SelfTestAI::getBoardTemperatures(int nBoardNo)
{
    // A board without readable calibration data is compared against "25.0". Passing false for
    // keepFirst lets the new readings replace those of an earlier run.
    return ReadBoardTemperatures(m_temperatures, nBoardNo, "SelfTestAI::getBoardTemperatures", "25.0", false);
}

// A missing key gives "False", the same text a failed reading leaves in the map.
std::string SelfTestAI::temperatureText(int board, const char* key) const
{
    const auto found = m_temperatures.find(BoardTarget(board) + key);
    return found == m_temperatures.end() ? "False" : found->second;
}

int32_t SelfTestAI::performcalctests(int boardno) { return ComputeCalcCases(m_list, boardno); }

int32_t SelfTestAI::writeBoardResults(int board)
{
    OrvanBoard* object = BoardOf(board);
    if (!object)
        return ERR_INTERNAL_ERROR;
    const std::string base = temperatureText(board, "_BaseTemp");
    const std::string con = temperatureText(board, "_ConTemp");
    UpdateCheckDateTime();
    // Channels without cases are written too: their empty case list gives a document marked "NA"
    // that replaces the earlier one.
    for (int c = 0; c < AiChannelsWithResults(board); ++c)
        object->getHwCheckEntry().channels().set(static_cast<size_t>(c),
                                                 BuildHardwareCheckDocument(c, m_list.GetTestsOfChannel(board, c), base, con));
    return 0;
}

// --- The holder ------------------------------------------------------------------------

SelfTestHolderCalls SelfTestHolderServices()
{
    // The callables look up the holder when they are called instead of capturing it, so the table
    // may be filled before a holder stands. The exists entry does not go through Instance(), which
    // lets a caller ask it first.
    SelfTestHolderCalls calls;
    calls.exists = [] { return SelfTestAISingleton::Exists(); };
    calls.hardwareCheck = [](int board, int channel, int kind) {
        return SelfTestAISingleton::Instance().selfTestAI().performHWCheckAI(board, channel, kind);
    };
    calls.hardwareCheckRange = [](int board, int channel, int kind) {
        return SelfTestAISingleton::Instance().selfTestAI().performHWCheckRangeAI(board, channel, kind);
    };
    calls.threeWireMeasurement = [](int board, int channel) {
        return SelfTestAISingleton::Instance().threeWire().performMeasurement(board, channel);
    };
    calls.selfJustage = [](int board, int channel) {
        return SelfTestAISingleton::Instance().selfJustageAI().performSelfJustageAI(board, channel);
    };
    calls.modeChecks = [](int board, int channel) {
        return SelfTestAISingleton::Instance().modeChecksAI().performModeChecks(board, channel);
    };
    // The return type is spelled out because a deduced one would return the runner by value. The
    // reference is good for as long as the holder stands.
    calls.hardwareCheckRunner = []() -> const SelfMeasTestListView& {
        return SelfTestAISingleton::Instance().selfTestAI();
    };
    calls.threeWireResults = [](int board, int channel, const std::string& subTarget, std::string& text) {
        return SelfTestAISingleton::Instance().threeWire().GetThreeWireLineResistanceResults(board, channel, subTarget,
                                                                                             text);
    };
    calls.selfJustageResults = [](int board, int channel, const std::string& subTarget, std::string& text) {
        return SelfTestAISingleton::Instance().selfJustageAI().getResults(board, channel, subTarget, text);
    };
    calls.modeCheckResults = [](int board, int channel, std::string& text) {
        return SelfTestAISingleton::Instance().modeChecksAI().getResults(board, channel, text);
    };
    return calls;
}
