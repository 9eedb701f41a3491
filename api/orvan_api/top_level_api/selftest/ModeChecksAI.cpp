/*
 * Sets up, starts and winds up mode checks over one or more boards. performModeChecks saves the
 * configurations, lets GenerateTestTree fill m_list with cases and then registers each board's
 * first step, after which the steps run on acquired data. Excitations, ranges and temperatures are
 * kept under target texts and gathered anew for each run, while m_restored and m_finished hold the
 * numbers of boards already put back or done. writeBoardResults finally turns a board's cases into
 * channel documents kept by the board object.
 */
#include "source_tag.h"
ORVAN_SOURCE_TAG();

// The AI mode checks' run: the boards' configurations are saved, the
// channels' cases built from the board's "ModeCheck" definition as the
// channel is set now (its hardware range, its excitation), and the run
// either drives the idle boards itself until they are done or rides on the
// acquisition the application already runs.

#include "ModeChecksAI.h"

#include "ApiErrorCodes.h"
#include "ApiStrCommandsCheck.h"
#include "BalanceChecksAI.h"
#include "CalAccess.h"
#include "CheckResults.h"
#include "ChannelPropAi.h"
#include "CommandIds.h"
#include "XMLBase.h"
#include "logging.h"
#include "orvan_board_mgr.h"
#include "orvan_board_prop.h"
#include "orvan_dev.h"

#include <algorithm>
#include <cstdlib>

namespace {

constexpr const char* kRun = "ModeChecksAI::performModeChecks";

std::string BoardTarget(int board) { return "BoardId" + std::to_string(board); }

void Dbg(const char* function, const char* arguments, const char* text)
{
    ORVAN_LOG_ONCE(LOG_LEVEL_DEBUG, function, arguments, text);
}

// For steps whose failure does not end the run: the code is logged and dropped. The log scope is
// opened only for a nonzero code, so a success leaves no entry.
void LogCode(const char* function, int32_t rc)
{
    if (rc == 0)
        return;
    ORVAN_LOG_SCOPE(function, "");
    ORVAN_LOG_RESULT(rc);
}

OrvanBoard* BoardOf(int board) { return FindBoardObject(board); }

// The unit a channel's excitation does not use: "mA" unless the text after
// its leading number names mA.
std::string ForeignUnit(const std::string& excitation)
{
    // strtod leaves end behind the number: "5 V" leaves " V" and the answer is "mA", "4 mA" leaves
    // " mA" and the answer is "V". Without a leading number end stays at the start, and the whole
    // text is searched.
    char* end = nullptr;
    std::strtod(excitation.c_str(), &end);
    const std::string unit = end ? std::string(end) : excitation;
    return unit.find("mA") == std::string::npos ? "mA" : "V";
}

} // namespace

// Answers a nonzero code only if the run cannot begin; later failures are logged and the answer is
// 0. If an application's acquisition carries the run, the call returns once everything is
// registered. Otherwise it stays in PerformDataAcq and returns after the driving board has been
// stopped.
int32_t ModeChecksAI::performModeChecks(int nBoardNo, int nChannelNo)
{
    LogArgBuffer args;
    if (LogArgsWanted(LOG_DEVELOPER_DEBUG)) {
        args.AppendFormat(" int nBoardNo = %d,", nBoardNo);
        args.AppendFormat(" int nChannelNo = %d,", nChannelNo);
    }
    ORVAN_LOG_SCOPE(kRun, args.c_str());
    // The boards' objects hold the documents: nothing runs without them.
    if (!OrvanBoardMgr::Exists())
        return ERR_INTERNAL_ERROR;
    // The one refusal: a background acquisition of any board still runs.
    if (BalanceChecksAI::IsAnyBackgroundAcqRunning()) {
        ORVAN_LOG(LOG_LEVEL_DEBUG, "Tried to start a Mode-Check, while one is in progress");
        return ERR_DAQ_ALREADY_STARTED;
    }
    // The state of the previous run is dropped only after the refusal above, because a check still
    // in progress keeps using it.
    m_configs.clear();
    m_temperatures.clear();
    m_excitations.clear();
    m_ranges.clear();
    m_foreignExcitationUnits.clear();
    // The configurations must be stored before any set-up changes a board, since they are what the
    // boards are restored from; without them the run ends here.
    const int32_t pushed = PushBoardConfig(m_configs, nBoardNo);
    if (pushed != 0) {
        ORVAN_LOG_RESULT(pushed);
        ORVAN_LOG(LOG_LEVEL_DEBUG, "was not able to store away current Board-Configurations - aborting");
        return pushed;
    }
    // Missing temperatures do not stop the run; writeBoardResults then enters "False" in their
    // place.
    if (getBoardTemperatures(nBoardNo) != 0)
        ORVAN_LOG(LOG_LEVEL_DEBUG, "GetBoardTemperatures failed");
    GenerateTestTree(nBoardNo, nChannelNo);
    BeginRun();

    std::vector<int> boards;
    ExpandIndexList(&boards, nBoardNo, 0);
    const auto hasCases = [this](int b) { return !m_list.GetTestsOfBoard(b).empty(); };
    // A board without cases takes no first step below, so nothing later would finish it. It is
    // restored, marked in both sets and given its documents right here.
    for (const int b : boards)
        if (!hasCases(b)) {
            LogCode(kRun, PopBoardConfigHWTests(m_configs, b, true));
            m_restored.insert(b);
            m_finished.insert(b);
            LogCode(kRun, writeBoardResults(b));
        }
    std::vector<int> starts, applications;
    // Boards in starts are started by this run, boards in applications already acquire for the
    // application. The split covers boards without cases too, which is why the loops below test
    // for cases again.
    LogCode(kRun, SplitBoardsByAcqState(boards, starts, applications));
    LogCode(kRun, setupAcquisition(starts));
    LogCode(kRun, setupAvgAdminAppBoards(applications));
    // Every board with cases takes its first step, also one whose cases all
    // failed their set-up: that step finishes it, restores it and writes
    // its documents.
    for (const int b : boards)
        if (hasCases(b))
            RegisterFirstStep(b, std::find(starts.begin(), starts.end(), b) != starts.end());
    // A board the first step finished already is not started.
    const auto open = [this](int b) { return !m_list.GetTestsOfBoard(b).empty() && !m_finished.count(b); };
    for (const int b : starts)
        if (open(b)) {
            // Only a positive code counts as a failed start. It is logged, and the remaining
            // boards are still started.
            const int32_t rc = SelfMeasIoNow().setNumeric(b, CMD_START_ACQUISITION, 0);
            if (rc > 0) {
                ORVAN_LOG_RESULT(rc);
                LogArgBuffer board;
                board.AppendFormat(" int nBoardNo = %d,", b);
                Dbg(kRun, board.c_str(), "Unable to start Board ");
            }
        }
    if (!applications.empty()) {
        // The application's acquisition pumps the started boards as well.
        SetPartners(applications.front(), starts);
        return 0;
    }
    if (starts.empty())
        return 0;
    // One started board drives the pump and the others ride along as its partners. The first one
    // still open is taken: with starts 0, 2, 3 and board 0 already finished, board 2 drives and
    // the partners are 0 and 3. If none is open, the first board of the list drives.
    std::vector<int> partners = starts;
    auto first = std::find_if(partners.begin(), partners.end(), open);
    if (first == partners.end())
        first = partners.begin();
    // The number is copied before the erase, which invalidates the iterator.
    const int driving = *first;
    partners.erase(first);
    SetPartners(driving, partners);
    // The pump gets the abnormal end as a callback and an expected run time worked out from all
    // boards of the run, not just the driving one.
    PerformDataAcq(driving, PumpRunner{[this](int b) { AbnormalBackgroundTermination(b); }, ExpectedRunMs(boards)});
    LogCode(kRun, SelfMeasIoNow().setNumeric(driving, CMD_STOP_ACQUISITION, 0));
    return 0;
}

// Rebuilds m_list from scratch. A board or channel that cannot be prepared is skipped and simply
// has no cases, so the answer is always 0 and callers must look at the list itself.
int32_t ModeChecksAI::GenerateTestTree(int nBoardNo, int nChannelNo)
{
    LogArgBuffer args;
    if (LogArgsWanted(LOG_DEVELOPER_DEBUG))
        args.AppendFormat(" ModeChecksAITestList mapTestDefinition = {%zu},", m_list.tests.size());
    ORVAN_LOG_SCOPE("ModeChecksAI::GenerateTestTree", args.c_str());
    m_list.Clear();
    std::vector<int> boards;
    ExpandIndexList(&boards, nBoardNo, 0);
    for (const int b : boards) {
        // A board without a saved configuration gets no cases, because the run could not put it
        // back afterwards.
        if (!m_configs.count(b))
            continue;
        OrvanBoard* object = BoardOf(b);
        const XmlDocumentPtr properties = object ? object->getPropertiesXML() : nullptr;
        if (!properties)
            continue;
        int32_t version = -1;
        const pugi::xml_node definition = GetModeCheckVersion(properties->document_element(), &version);
        if (!definition)
            continue;
        // The board's document stays as it is: the channels rename and fill
        // checkpoints of a copy.
        pugi::xml_document copy;
        const pugi::xml_node work = copy.append_copy(definition);
        std::vector<int> channels;
        ExpandChannelListAI(&channels, b, nChannelNo);
        // While the board is acquiring, only channels in use can be checked: with channels 0 to 3
        // expanded and only 0 and 2 in use, 0 and 2 remain. On an idle board all expanded channels
        // stay.
        if (BoardProps[b].acqRunning)
            channels.erase(std::remove_if(channels.begin(), channels.end(),
                                          [&](int c) {
                                              // The range test has to come first, as it guards the
                                              // index into the channel array.
                                              return c < 0 || c >= kAiChannels || BoardProps[b].channels.ai[c].Used != 1;
                                          }),
                           channels.end());
        for (const int c : channels) {
            const std::string target = BoardTarget(b) + "/AI" + std::to_string(c);
            try {
                // All channels of the board share the one copy, so the checkpoints invalidated for
                // the previous channel are made valid again before this channel picks its own.
                RenameInvalidNodesToCheckpoint(work);
            } catch (...) {
                continue;
            }
            std::string excitation, range;
            const int32_t excitationRead = SelfMeasIoNow().getItem(target, "Excitation", excitation);
            const int32_t rangeRead = SelfMeasIoNow().getItem(target, "range", range);
            // Only positive codes drop the channel; a negative one lets it go on with the texts
            // that were read.
            if (excitationRead > 0 || rangeRead > 0) {
                LogCode("ModeChecksAI::GenerateTestTree", excitationRead > 0 ? excitationRead : rangeRead);
                continue;
            }
            // The maps must hold this target's entries before the two calls below, which are given
            // the maps and the target rather than the values.
            m_excitations[target] = excitation;
            m_foreignExcitationUnits[target] = ForeignUnit(excitation);
            m_ranges[target] = range;
            // The excitation checkpoint of the channel's own unit measures
            // the excitation the channel is set to.
            try {
                InvalidateCheckpointByUnit(work, m_foreignExcitationUnits, target);
                SetCheckpointExcitation(work, m_excitations, target);
            } catch (...) {
                continue;
            }
            std::vector<Scalar> filter;
            // The id starts at -1, so the range enters the filter only if the lookup succeeds and
            // delivers a valid node; otherwise Generate gets an empty filter.
            _sValNode hardware{-1, 0.0f};
            if (cal::GetCalAccess(b)->getHWRangeNode(b, c, cal::eHWRBASECAL, hardware) == 0 && hardware.ID >= 0)
                filter.push_back(Scalar(hardware.fVal, UNIT_VOLT));
            // Generate appends to the common list, and the old size marks where this channel's
            // cases begin: with 12 cases before and 5 added, the loop below touches only indexes
            // 12 to 16.
            const size_t before = m_list.tests.size();
            if (m_list.Generate(b, c, work, version, filter) != 0)
                continue;
            for (size_t i = before; i < m_list.tests.size(); ++i) {
                ModeChecksAITestTest& test = m_list.tests[i];
                if (test.checkType == 1 || test.checkType == 2)
                    test.SetChannelRangeText(range);
            }
            // Has to follow Generate, because the rules are attached to the channel's existing
            // cases.
            addTestRulesInherent(b, c);
        }
        // Done once per board, after its last channel. Inside the channel loop, the limits of
        // earlier channels would be doubled again with every further channel.
        if (temperatureDeviates(b))
            for (ModeChecksAITestTest* test : m_list.GetTestsOfBoard(b))
                test->DoubleLimit();
    }
    return 0;
}

// Ends the run for the driving board and for every partner that rode on its acquisition, since the
// partners get no more data once it is gone.
void ModeChecksAI::AbnormalBackgroundTermination(int board)
{
    LogArgBuffer args;
    if (LogArgsWanted(LOG_DEVELOPER_DEBUG))
        args.AppendFormat(" int nBoardNo = %d,", board);
    ORVAN_LOG_SCOPE("ModeChecksAI::AbnormalBackgroundTermination", args.c_str());
    OrvanBoard* object = BoardOf(board);
    // The partners are copied before Terminate, so the loop does not depend on what Terminate
    // leaves in the board's record.
    const std::vector<int> partners = object ? object->getBackgroundRecord().vOtherBoards : std::vector<int>{};
    Terminate(board, false);
    for (const int partner : partners) {
        // insert reports true only for a board not yet in the set, so a partner that was already
        // restored is not restored a second time.
        if (m_restored.insert(partner).second)
            LogCode("AbnormalBackgroundTermination", restoreBoard(partner));
        // The two functions are cleared even for a partner restored earlier, so that its record no
        // longer refers to this run.
        if (OrvanBoard* further = BoardOf(partner))
            further->updateBackgroundRecord([](BackgroundRecord& r) {
                r.fAcquisition = nullptr;
                r.fProcessing = nullptr;
            });
    }
}

// Records the channel's present filter, excitation and bridge settings as rules on each of its
// cases. GenerateTestTree ignores the returned code; a failure takes effect through the state set
// on the cases.
int32_t ModeChecksAI::addTestRulesInherent(int nBoardNo, int nChannelNo)
{
    ORVAN_LOG_SCOPE("ModeChecksAI::addTestRulesInherent", "");
    static const char* const kItems[] = {"lpfilter_type", "lpfilter_order", "lpfilter_val", "hpfilter_type",
                                         "hpfilter_order", "hpfilter_val",  "Excitation",   "bridgeres"};
    const std::string target = BoardTarget(nBoardNo) + "/AI" + std::to_string(nChannelNo);
    int32_t merged = 0;
    for (ModeChecksAITestTest* test : m_list.GetTestsOfChannel(nBoardNo, nChannelNo)) {
        for (const char* item : kItems) {
            std::string value;
            const int32_t rc = SelfMeasIoNow().getItem(target, item, value);
            // Any nonzero code counts here, negative ones included, unlike the reads in
            // GenerateTestTree.
            if (rc != 0) {
                ORVAN_LOG_RESULT(rc);
                merged = CombineResults(merged, rc);
            }
            test->AddBuiltInRule(SetupRule{2, "", value, item});
        }
        // merged is carried from case to case, so once it is nonzero the channel's following cases
        // are marked as well.
        if (merged != 0)
            test->SetState(SelfMeasTestTest::StateSetupError);
    }
    return merged;
}

Scalar ModeChecksAI::estimatedDuration(int board)
{
    std::vector<int> boards;
    ExpandIndexList(&boards, board, 0);
    return m_list.GetEstimatedDuration(boards);
}

// --- Temperatures, computed cases, result documents ------------------------------------

bool ModeChecksAI::temperatureDeviates(int board) { return TemperatureDeviates(m_temperatures, board, 10.0f); }

int32_t ModeChecksAI::getBoardTemperatures(int nBoardNo)
{
    return ReadBoardTemperatures(m_temperatures, nBoardNo, "ModeChecksAI::getBoardTemperatures", "0.0", true);
}

int32_t ModeChecksAI::performcalctests(int boardno) { return ComputeCalcCases(m_list, boardno); }

// Needs the board object, which keeps the documents, and the temperatures of the current run. Each
// channel's slot is set anew, also for a channel without cases, so no result of an earlier run
// stays in it.
int32_t ModeChecksAI::writeBoardResults(int board)
{
    OrvanBoard* object = BoardOf(board);
    if (!object)
        return ERR_INTERNAL_ERROR;
    // The key is the board's target plus a suffix, for example "BoardId2_BaseTemp"; a temperature
    // that was not stored reads as "False".
    const auto text = [&](const char* key) {
        const auto found = m_temperatures.find(BoardTarget(board) + key);
        return found == m_temperatures.end() ? std::string("False") : found->second;
    };
    const std::string base = text("_BaseTemp");
    const std::string con = text("_ConTemp");
    UpdateCheckDateTime();
    for (int c = 0; c < AiChannelsWithResults(board); ++c)
        object->getHwCheckEntry().modeChecks().set(
            static_cast<size_t>(c), BuildChannelResultDocument(c, m_list.GetTestsOfChannel(board, c), base, con));
    // The slots hold 32 channels; the documents of a wider board's further
    // channels are not kept.
    if (IsBoardRecordIndex(board) && BoardProps[board].propChannelCount[KIND_AI] > ChannelResultSlots::kSlots)
        Dbg("ModeChecksAI::PublishBoardResults", "",
            ("No result slot for the channels from " + std::to_string(ChannelResultSlots::kSlots) + " on").c_str());
    return 0;
}
