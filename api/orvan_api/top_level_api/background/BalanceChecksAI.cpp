// The run of a balance check: saving the boards' configurations, the test
// map, the acquisition set-up, the registration with each board's
// background record, the cycles of test cases and the finalisation of each
// board (stopped when the check started it, offsets stored, documents
// written, configuration restored, all once).

#include "BalanceChecksAI.h"

#include "AIOffset.h"
#include "ApiErrorCodes.h"
#include "ApiStrCommands.h"
#include "ApiStrCommandsCheck.h"
#include "BoardOpenXML.h"
#include "BoardSaveLoad.h"
#include "NestedCalls.h"
#include "ChannelPropAi.h"
#include "ChannelPropSupport.h"
#include "CommandIds.h"
#include "SelfCal.h"
#include "logging.h"
#include "orvan_board_mgr.h"
#include "source_tag.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <strings.h>

// Runs a balance check as a chain of callbacks over one shared test map. performBalanceCheck saves
// the configuration, builds the map, sets the boards up and calls the processing function by hand
// once per board, which picks the first cases and registers the callbacks before the boards start.
// After that the acquisition callback averages samples, and the processing function judges the
// averages, selects the next case per channel and registers itself again, until a board has no
// case left and is finalised. Errors and cancelling reach the same finalisation through
// terminateBoard, and the stored and restored flags of the board's entry keep it from happening
// twice.
ORVAN_SOURCE_TAG();

namespace {

// The rate used to test the averaging time before the configuration is saved or a board is
// changed. setupAcquisition writes the same figure as the text "30000", so the two must change
// together.
constexpr double kCheckRate = 30000.0;
// At 30000 samples/s a full block of 100 ms holds 3000 scans, so the ring holds 150000 scans,
// about five seconds of data.
constexpr int32_t kBlockCount = 50;
constexpr int32_t kMaxBlockMs = 100;
// Takes the place of a channel number where a call concerns the whole board, as in writeResults
// and the update of the AI parameters.
constexpr int kAllChannels = 100000;

std::string BoardTarget(int board) { return "BoardId" + std::to_string(board); }
std::string ChannelTarget(int board, int channel) { return BoardTarget(board) + "/AI" + std::to_string(channel); }

void LogText(const char* function, const std::string& text)
{
    ORVAN_LOG_ONCE(LOG_LEVEL_DEBUG, function, "", text.c_str());
}

void LogCode(int32_t rc, const char* function, int board)
{
    LogBoardResult(rc, s_SourceTag, function, board, __LINE__);
}

OrvanBoard* BoardOf(int board) { return OrvanBoardMgr::Instance().getBoardAt(board); }

// Null for a board that is not part of the current check, including one that performBalanceCheck
// removed after a failed set-up. The pointer leads into the shared map and holds until that entry
// is erased or the map is rebuilt.
BalanceBoardEntry* EntryOf(int board)
{
    auto& boards = BalanceChecksAI::testSetup().boards;
    const auto found = boards.find(board);
    return found == boards.end() ? nullptr : &found->second;
}

// The sample rate of the board's acquisition items; false when it is no
// number.
bool ReadSampleRate(int board, double& rate)
{
    std::string text;
    if (nested::GetParamStruct_str(BoardTarget(board) + "/AcqProp", "SampleRate", text) != ERR_NONE) {
        LogText("BalanceChecksAI", "Failed retrieving Samplerate for Board");
        return false;
    }
    float value = 0.0f;
    // Only a leading number is needed, so "30000 Hz" reads as 30000. On failure the caller's rate
    // keeps its old value, which is why setupAcquisition sets it to 0 itself.
    if (std::sscanf(text.c_str(), "%f", &value) != 1) {
        LogText("BalanceChecksAI", "This is not a valid SampleRate: " + text);
        return false;
    }
    rate = value;
    return true;
}

// Stores, documents and restores a board once, whichever way its check
// ends.
void FinaliseBoard(int board, bool restore)
{
    BalanceBoardEntry* entry = EntryOf(board);
    if (!entry)
        return;
    if (!entry->stored) {
        // The flag is set before the work, so a store that fails is not tried again and a later
        // termination of the same board cannot write the EEPROM a second time.
        entry->stored = true;
        BalanceChecksAI::storeCalibrationData(board);
        BalanceChecksAI::writeResults(board, kAllChannels);
    }
    // Storing and restoring have separate flags because a board that still has partners stores its
    // results first and gets its configuration back in a later call.
    if (restore && !entry->restored) {
        entry->restored = true;
        PopBoardConfig(BalanceChecksAI::configStore(), board, true);
    }
}

// Ends a board's part in the check: its registration goes, the board is
// stopped when the check started it and still runs it, then finalised.
void StopAndFinalise(int board)
{
    BalanceBoardEntry* entry = EntryOf(board);
    if (!entry || !IsBoardRecordIndex(board))
        return;
    // This is a copy taken before the registration is cleared below; the decision to stop the
    // board depends on pDataAcq, which would be null afterwards.
    const BackgroundRecord record = BoardOf(board)->getBackgroundRecord();
    // A board that the user started is left running. A board already restored has finished its
    // part, so cancelling a completed check does not stop an acquisition started since.
    const bool stop = record.pDataAcq && GetAvgDataAcq(board).bAPIBoard && !entry->restored;
    BoardOf(board)->updateBackgroundRecord([](BackgroundRecord& r) {
        r.fAcquisition = nullptr;
        r.fProcessing = nullptr;
        r.fError = nullptr;
        r.pDataAcq = nullptr;
    });
    if (stop)
        LogCode(nested::SetParam_i32(board, CMD_STOP_ACQUISITION, 0, true), "BalanceChecksAI::terminateBoard", board);
    FinaliseBoard(board, true);
}

// A bound on the duration of a check's run: every cycle skips what is
// available and one block, then averages (three averaging times a cycle
// leave room for both).
uint64_t ExpectedRunMs(const BalanceTestSetup& setup)
{
    // Channels and boards advance side by side, one case per channel in each cycle, so the longest
    // channel sets the number of cycles, not the sum. A channel with 4 ranges of 2 cases each
    // gives 8 cycles, and with 200 ms averaging the bound is 8 x 3 x 200 = 4800 ms.
    size_t cycles = 0;
    for (const auto& [b, board] : setup.boards)
        for (const auto& [c, channel] : board.channels) {
            size_t tests = 0;
            for (const BalanceRangeEntry& range : channel.ranges)
                tests += range.tests.size();
            cycles = std::max(cycles, tests);
        }
    return static_cast<uint64_t>(cycles) * 3u * static_cast<uint64_t>(std::max(setup.averagingMs, 0));
}

} // namespace

// The one test map, shared by the starting call, the callbacks and the cancel. Averaging entries
// hold raw pointers to its test cases, so its vectors must not be resized while a board is
// registered.
BalanceTestSetup& BalanceChecksAI::testSetup()
{
    static BalanceTestSetup setup;
    return setup;
}

// Saved configurations, filled by PushBoardConfig and used up by PopBoardConfig when a board is
// finalised or leaves the check.
std::map<int, std::string>& BalanceChecksAI::configStore()
{
    static std::map<int, std::string> store;
    return store;
}

bool BalanceChecksAI::samplesPerAverage(int32_t averagingMs, double rate, uint32_t& samples)
{
    // Written as a negated comparison so that a rate that is not a number is refused as well.
    if (averagingMs < 0 || !(rate >= 0.0))
        return false;
    // The rate is cut to whole samples per second and the product formed in 64 bits: 100 ms at
    // 30000 gives 3000000, divided by 1000 is 3000 samples. The division rounds down, so 1 ms at
    // 500 gives 0. On failure samples is not written.
    const uint64_t product = static_cast<uint64_t>(averagingMs) * static_cast<uint64_t>(rate);
    const uint64_t quotient = product / 1000u;
    if (quotient > static_cast<uint64_t>(INT32_MAX))
        return false;
    samples = static_cast<uint32_t>(quotient);
    return true;
}

// A check counts as running as long as one board has an active background acquisition, also when
// the call that started it has long returned.
bool BalanceChecksAI::IsAnyBackgroundAcqRunning()
{
    for (int b = 0; b < BoardCount && IsBoardRecordIndex(b); ++b)
        if (BoardOf(b)->isBackgroundAcqActive())
            return true;
    return false;
}

int32_t BalanceChecksAI::performAmplifierBalanceCheck(int board, int channel, int32_t averagingMs)
{
    return performBalanceCheck(board, channel, averagingMs, kAmplifierBalance);
}

int32_t BalanceChecksAI::performSensorBalanceCheck(int board, int channel, int32_t averagingMs)
{
    return performBalanceCheck(board, channel, averagingMs, kSensorBalance);
}

int32_t BalanceChecksAI::getAmplifierBalanceResults(int board, int channel, std::string& text)
{
    return getResults(board, channel, kAmplifierBalance, text);
}

int32_t BalanceChecksAI::getSensorBalanceResults(int board, int channel, std::string& text)
{
    return getResults(board, channel, kSensorBalance, text);
}

// Returns after the whole check when it started boards and none was running before. When a board
// was already acquiring, it only registers the check and returns, and the callbacks carry it on
// while that board is read.
int32_t BalanceChecksAI::performBalanceCheck(int board, int channel, int32_t averagingMs, int32_t testType)
{
    ORVAN_LOG_SCOPE("BalanceChecksAI::performBalanceCheck", "");
    if (!OrvanBoardMgr::Exists())
        return ERR_INTERNAL_ERROR;
    // This has to come before the shared map and the configuration store are touched, because a
    // check in progress still needs both to finish and to restore its boards.
    if (IsAnyBackgroundAcqRunning()) {
        ORVAN_LOG(LOG_LEVEL_DEBUG, "Tried to start a Balance-check, while one is in progress");
        return ERR_DAQ_ALREADY_STARTED;
    }
    // The blocks and averages of the check must fit the buffer commands.
    uint32_t perAverage = 0;
    // Only the range is of interest here; the count itself is worked out again in each cycle from
    // the rate the board reports. At 30000 samples/s the longest time accepted is 71582788 ms.
    if (!samplesPerAverage(averagingMs, kCheckRate, perAverage))
        return ERR_INVALID_VALUE;
    configStore().clear();
    int32_t rc = PushBoardConfig(configStore(), board);
    if (rc != ERR_NONE) {
        ORVAN_LOG_RESULT(rc);
        ORVAN_LOG(LOG_LEVEL_DEBUG, "was not able to store away current Board-Configurations - aborting");
        return rc;
    }
    BalanceTestSetup& setup = testSetup();
    rc = prepareTestMap(setup, board, channel, testType, averagingMs);
    if (rc != ERR_NONE) {
        ORVAN_LOG_RESULT(rc);
        ORVAN_LOG(LOG_LEVEL_DEBUG, "generation of Test-Tree for System failed");
        return rc;
    }
    // The measured mean is later stored as the new offset itself, not as a correction to the old
    // one, so the old offsets are set to zero before measuring. The test map must exist by now,
    // since it names the ranges to clear and keeps the old values for putting back.
    if (testType == kAmplifierBalance)
        clearOffsetData(setup);
    clearResultSlots(board, channel, testType);

    // A board whose averaging cannot start leaves the check: its offsets and
    // configuration are restored and it is not registered, so it neither
    // stays in the check's channel settings nor blocks the next check; the
    // check answers the first such code.
    std::vector<int> started, running, released;
    int32_t failed = ERR_NONE;
    // Boards sort into three groups: set up here and to be started, already acquiring for someone
    // else, and failed. An acquisition that is already running is no failure; its board takes part
    // without being reset or reconfigured.
    for (const auto& [b, entry] : setup.boards) {
        const int32_t result = setupAcquisition(b, averagingMs);
        if (result == ERR_NONE) {
            started.push_back(b);
        } else if (result == ERR_DAQ_ALREADY_STARTED) {
            running.push_back(b);
        } else {
            ORVAN_LOG_RESULT(result);
            // Nothing was measured: the offsets cleared above get their
            // values back (no EEPROM write), then the configuration.
            storeCalibrationData(b);
            LogCode(PopBoardConfig(configStore(), b, true), "BalanceChecksAI::performBalanceCheck", b);
            released.push_back(b);
            // Later failures are logged but do not replace the first code, and the boards that did
            // set up are still measured.
            if (failed == ERR_NONE)
                failed = result;
        }
    }
    // Erasing waits until the loop over the same map is over, and until storeCalibrationData has
    // run, which looks the board's entry up in that map.
    for (const int b : released)
        setup.boards.erase(b);
    for (const auto& [b, entry] : setup.boards) {
        AVGDATAACQ& record = GetAvgDataAcq(b);
        // Entries from an earlier check hold pointers into its test cases and must be gone before
        // the processing function walks them.
        ResetAvgDataAcq(record);
        std::vector<int> numbers;
        std::vector<std::string> names;
        // Needs setupAcquisition to have run, because that switches the tested channels to used.
        // Channels in use without a test also get entries; their counts stay 0, so they are
        // complete from the start and hold nothing up.
        GetUsedChannelList(b, numbers, names);
        const bool apiBoard = std::find(started.begin(), started.end(), b) != started.end();
        ORVAN_LOG_RESULT(SetupAvgAcqAdminData(b, names, numbers, apiBoard, &record));
        // With -1 no averages are evaluated: the call only selects the first cases, applies their
        // settings and registers the callbacks. It comes before the start command so that the
        // first samples already meet a registered record. A board without a case is finalised
        // right here.
        ORVAN_LOG_RESULT(BalanceAIProcessingFunc(-1, &record, BackgroundAvgAcq_v2, AbnormalBackgroundTermination));
    }
    for (int b : started) {
        // Such a board went through finalisation in the call above and would have nothing to
        // measure.
        if (!hasPendingTests(b))
            continue;
        const int32_t result = nested::SetParam_i32(b, CMD_START_ACQUISITION, 0, true);
        ORVAN_LOG_RESULT(result);
        if (result > 0)
            ORVAN_LOG(LOG_LEVEL_DEBUG, ("Unable to start Board " + std::to_string(b)).c_str());
    }
    // The boards left were all acquiring beforehand, so whoever reads them also drives the check,
    // and there is nothing to pump from here.
    if (started.empty())
        return failed;
    if (running.empty()) {
        // The first board with work becomes the master; the other started boards are listed as its
        // partners and are pumped with it.
        const auto master = std::find_if(started.begin(), started.end(), [](int b) { return hasPendingTests(b); });
        if (master == started.end())
            return failed;  // every board was finalised at its set-up
        const int masterBoard = *master;
        started.erase(master);
        BoardOf(masterBoard)->updateBackgroundRecord([&started](BackgroundRecord& r) { r.vOtherBoards = started; });
        // Blocks until the acquisition callbacks are gone, a buffer command fails, a stop is
        // requested or the time limit passes. The lambda ends the master alone, without its
        // partner list.
        PerformDataAcq(masterBoard, PumpRunner{[](int b) { terminateBoard(b, false); }, ExpectedRunMs(setup)});
        // Issued whichever way the loop ended, even if the last processing call has stopped the
        // board already.
        LogCode(nested::SetParam_i32(masterBoard, CMD_STOP_ACQUISITION, 0, true), "BalanceChecksAI::performBalanceCheck",
                masterBoard);
    } else {
        // A board that was running before takes the started ones as partners, and this call
        // returns without a pump loop of its own.
        BoardOf(running.front())->updateBackgroundRecord([&started](BackgroundRecord& r) { r.vOtherBoards = started; });
    }
    return failed;
}

int32_t BalanceChecksAI::setupAcquisition(int board, int32_t averagingMs)
{
    ORVAN_LOG_SCOPE("BalanceChecksAI::setupAcquisition", "");
    if (!IsBoardRecordIndex(board))
        return ERR_BOARD_NOT_FOUND;
    // Checked before the reset below, which would otherwise hit an acquisition that belongs to
    // someone else. performBalanceCheck relies on this very code to tell a running board from a
    // failed one.
    if (BoardProps[board].acqRunning) {
        ORVAN_LOG(LOG_LEVEL_DEBUG, ("Board already started -> Background ACQ " + std::to_string(board)).c_str());
        return ERR_DAQ_ALREADY_STARTED;
    }
    int32_t rc = nested::SetParam_i32(board, CMD_RESET_BOARD, 0, true);
    // In this code a positive result is an error and a negative one a warning. A failed reset is
    // only logged and the set-up goes on; the last update decides whether the board can take part.
    if (rc > 0)
        ORVAN_LOG(LOG_LEVEL_ERROR,
                  ("Board is prone to blue-scree the system, as board reset failed " + std::to_string(board)).c_str());
    // Channels without a range to test keep their used state, so the scan may also contain
    // channels the check does not measure.
    if (const BalanceBoardEntry* entry = EntryOf(board))
        for (const auto& [c, channel] : entry->channels) {
            if (channel.ranges.empty())
                continue;
            if (nested::SetParamStruct_str(ChannelTarget(board, c), "Used", "True") > 0)
                ORVAN_LOG(LOG_LEVEL_ERROR, ("Failed to activate Channel " + ChannelTarget(board, c)).c_str());
        }
    if (nested::SetParam_i32(board, CMD_UPDATE_PARAM_ALL, 0, true) > 0)
        ORVAN_LOG(LOG_LEVEL_ERROR, ("Updating Hardware on Board failed " + std::to_string(board)).c_str());
    const std::string acq = BoardTarget(board) + "/AcqProp";
    const char* const items[][2] = {
        {"OperationMode", "Slave"}, {"ExtClk", "False"}, {"ExtTrigger", "False"}, {"SampleRate", "30000"}};
    for (const auto& item : items)
        if (nested::SetParamStruct_str(acq, item[0], item[1]) != ERR_NONE)
            ORVAN_LOG(LOG_LEVEL_WARNING, (std::string("Failed to setup AcquisitionProp: ") + item[0]).c_str());
    // Read back instead of assumed, since a failed write of the sample rate above is only logged.
    // An unreadable rate counts as 0 and leads to a block size of 0.
    double rate = 0.0;
    if (!ReadSampleRate(board, rate))
        rate = 0.0;
    int32_t scanSize = 0;
    nested::GetParam_i32(board, CMD_BUFFER_ONE_SCAN_SIZE, &scanSize);
    // ceil(block time x rate / 1000) in 64 bits. The block is the averaging
    // time up to kMaxBlockMs: the board delivers whole blocks, and every
    // case skips one block of samples taken before its settings, so a block
    // of the whole averaging time would make each case wait for two.
    const uint64_t blockMs = static_cast<uint64_t>(std::clamp(averagingMs, 0, kMaxBlockMs));
    const uint64_t product = blockMs * static_cast<uint64_t>(rate);
    // Adding 999 before the division rounds up. With 250 ms averaging the block time is held to
    // 100 ms, so the product is 3000000 and the block 3000 scans, while an average takes 7500
    // samples and so spans several blocks.
    const uint64_t block = (product + 999u) / 1000u;
    if (block > static_cast<uint64_t>(INT32_MAX))
        return ERR_INVALID_VALUE;
    ORVAN_LOG_RESULT(nested::SetParam_i32(board, CMD_BUFFER_BLOCK_SIZE, static_cast<int32_t>(block), true));
    ORVAN_LOG_RESULT(nested::SetParam_i32(board, CMD_BUFFER_BLOCK_COUNT, kBlockCount, true));
    // Applies the block size, block count and acquisition items set above, so it has to come last.
    // It is the one board command here whose failure takes the board out of the check.
    rc = nested::SetParam_i32(board, CMD_UPDATE_PARAM_ACQ_ALL, 0, true);
    if (rc > 0) {
        ORVAN_LOG(LOG_LEVEL_ERROR,
                  ("Board is prone to blue-scree the system, as Update ACQ failed " + std::to_string(board)).c_str());
        return rc;
    }
    return ERR_NONE;
}

int32_t BalanceChecksAI::GetUsedChannelList(int board, std::vector<int>& numbers, std::vector<std::string>& names)
{
    numbers.clear();
    names.clear();
    if (!IsBoardRecordIndex(board))
        return ERR_NONE;
    // Held to the channels the check can handle, even when the board reports more.
    const int count = std::min<int>(static_cast<int>(BoardProps[board].propChannelCount[KIND_AI]), kAiChannels);
    for (int c = 0; c < count; ++c) {
        std::string text;
        // A channel whose state cannot be read is left out rather than failing the list. The two
        // output lists stay parallel, number i belonging to name i.
        if (nested::GetParamStruct_str(ChannelTarget(board, c), "Used", text) != ERR_NONE) {
            LogText("GetUsedChannelList", "Unable to get Used-State " + ChannelTarget(board, c));
            continue;
        }
        if (strcasecmp(text.c_str(), "True") == 0) {
            numbers.push_back(c);
            names.push_back("AI" + std::to_string(c));
        }
    }
    return ERR_NONE;
}

void BalanceChecksAI::ResetAvgDataAcq(AVGDATAACQ& record)
{
    // The board number and the bAPIBoard mark stay; SetupAvgAcqAdminData sets the mark anew.
    record.acqEntries.clear();
    record.avgEntries.clear();
    record.reserved = 0;
}

int32_t BalanceChecksAI::SetupAvgAcqAdminData(int board, const std::vector<std::string>& names,
                                              const std::vector<int>& numbers, bool apiBoard, AVGDATAACQ* record)
{
    if (!record || names.size() != numbers.size())
        return ERR_INTERNAL_ERROR;
    // Decides how the check ends: a board marked here is stopped by the check, one without the
    // mark keeps acquiring and only gets its results stored and its configuration back.
    record->bAPIBoard = apiBoard ? 1 : 0;
    record->acqEntries.clear();
    for (size_t i = 0; i < names.size(); ++i) {
        AvgEntry entry;
        entry.board = board;
        entry.channel = numbers[i];
        // Both maps use the channel's name as key, so the acquisition entry and the average of a
        // channel find each other by it. Existing averages are not cleared here, which is why
        // ResetAvgDataAcq comes first.
        record->avgEntries[names[i]] = entry;
        record->acqEntries[names[i]] = AvgAcqChannelEntry{};
    }
    OrvanBoard* object = BoardOf(board);
    const std::shared_ptr<IfScanDescriptor> descriptor = object->getScanDescriptor();
    // The ring's stride, padded to whole words as the layout gives it.
    const int32_t scanSize = descriptor ? static_cast<int32_t>(descriptor->getScanSize()) : 0;
    for (auto& [name, entry] : record->acqEntries) {
        int channel = 0;
        // The channel number comes from the first run of digits in the name, so "AI12" gives 12; a
        // name without digits gives 0.
        const size_t digit = name.find_first_of("0123456789");
        if (digit != std::string::npos)
            std::sscanf(name.c_str() + digit, "%d", &channel);
        // A channel missing from the scan layout keeps a default descriptor and is logged with a
        // warning; the other channels are still set up.
        ScanDescriptorEntry scanEntry;
        if (descriptor && descriptor->hasChannel(name))
            scanEntry = descriptor->getChannel(name);
        else
            LogCode(WARNING_CHANNEL_NOT_AVAILABLE, "SetupAvgAcqAdminData", board);
        SetAvgAcqChannelEntry(entry, channel, scanSize, scanEntry);
    }
    return ERR_NONE;
}

// One step of the state machine. It is called by hand with -1 to begin, then as the processing
// callback after each averaging cycle. Afterwards the board either has new cases registered or is
// on its way to being finalised.
int32_t BalanceChecksAI::BalanceAIProcessingFunc(int32_t processed, AVGDATAACQ* record,
                                                 const BackgroundAcqFunc& acquisition, const BackgroundErrorFunc& error)
{
    ORVAN_LOG_SCOPE("BalanceChecksAI::BalanceAIProcessingFunc", "");
    if (!record)
        return ERR_INTERNAL_ERROR;
    const int board = record->board;
    // Evaluation must come before the next selection: a sensor channel ends its search on a
    // success, and setupNextTestCase resets the averages it assigns.
    if (processed > 0)
        ORVAN_LOG_RESULT(evaluateAverages(*record));
    std::vector<std::string> names;
    setupNextTestCase(record, names);
    if (!names.empty()) {
        ORVAN_LOG(LOG_LEVEL_DEBUG, ("Resetting board for new test " + std::to_string(board)).c_str());
        // The rate is read in each cycle because a board that was already running keeps its own
        // rate, which can differ from the check's 30000.
        double rate = 0.0;
        if (!ReadSampleRate(board, rate))
            return ERR_NONE;
        uint32_t perAverage = 0;
        if (!samplesPerAverage(testSetup().averagingMs, rate, perAverage))
            return ERR_INVALID_VALUE;
        int32_t available = 0, block = 0;
        // Asked after setupNextTestCase has applied the settings, so samples that came in during
        // the set-up are counted as old ones too.
        if (nested::GetParam_i32(board, CMD_BUFFER_AVAIL_NO_SAMPLE, &available) != ERR_NONE)
            available = 0;
        if (nested::GetParam_i32(board, CMD_BUFFER_BLOCK_SIZE, &block) != ERR_NONE)
            block = 0;
        // What the board holds and the block on its way were taken before
        // the case's settings: they are skipped, then the case averages for
        // its averaging time.
        const uint64_t skip = static_cast<uint64_t>(std::max(available, 0)) + static_cast<uint64_t>(std::max(block, 0));
        // With 1500 samples waiting and a block of 3000, the first 4500 are skipped; at 100 ms and
        // 30000 samples/s the next 3000 are averaged. Both progress counters return to 0, or the
        // entry would still count as complete from the previous case.
        for (const std::string& name : names) {
            AvgAcqChannelEntry& entry = record->acqEntries[name];
            entry.samplesToSkip = static_cast<uint32_t>(std::min<uint64_t>(skip, UINT32_MAX));
            entry.samplesToAverage = perAverage;
            entry.samplesSkipped = 0;
            entry.samplesAveraged = 0;
        }
        BoardOf(board)->updateBackgroundRecord([&](BackgroundRecord& r) {
            r.fAcquisition = acquisition;
            // Registers itself for the end of this cycle, which is what keeps the chain going.
            r.fProcessing = BalanceAIProcessingFunc;
            r.fError = error;
            r.endCode = 0;
            r.pDataAcq = record;
        });
        return ERR_NONE;
    }
    ORVAN_LOG(LOG_LEVEL_DEBUG, "All Tests run - trying to finalize Resultset");
    // A board with partners must go on acquiring after its own last case, because the partners are
    // read along with it. It therefore keeps its registration until the list is empty, and a later
    // call comes through here again and ends it.
    const bool noPartners = BoardOf(board)->getBackgroundRecord().vOtherBoards.empty();
    if (noPartners)
        BoardOf(board)->updateBackgroundRecord([](BackgroundRecord& r) {
            r.fAcquisition = nullptr;
            r.fProcessing = nullptr;
            r.fError = nullptr;
            r.endCode = 0;
            r.pDataAcq = nullptr;
        });
    if (!record->bAPIBoard) {
        // The acquisition belongs to someone else, so results are stored and the configuration is
        // restored without a stop.
        FinaliseBoard(board, true);
        return ERR_NONE;
    }
    // Stores the results now but leaves the configuration alone, since the board is still
    // acquiring. On a repeated call the stored flag makes this do nothing.
    FinaliseBoard(board, false);
    if (!noPartners)
        return ERR_NONE;
    const int32_t rc = nested::SetParam_i32(board, CMD_STOP_ACQUISITION, 0, true);
    // The configuration goes back only once the stop has worked; otherwise restored stays false
    // and a later termination can still do it. A negative code is a warning and counts as stopped.
    if (rc <= 0)
        FinaliseBoard(board, true);
    else
        ORVAN_LOG(LOG_LEVEL_ERROR, ("Unable to stop Board " + std::to_string(board)).c_str());
    // The finished board takes itself off the partner list that holds it, so that its master can
    // see when no partner is left. The search ends with the first list found.
    for (int b = 0; b < 128 && b < BoardCount; ++b) {
        bool removed = false;
        BoardOf(b)->updateBackgroundRecord([&](BackgroundRecord& r) {
            const auto found = std::find(r.vOtherBoards.begin(), r.vOtherBoards.end(), board);
            if (found != r.vOtherBoards.end()) {
                r.vOtherBoards.erase(found);
                removed = true;
            }
        });
        if (removed)
            break;
    }
    return ERR_NONE;
}

// The registered error callback, reached through EndBackgroundAcq. The partners end as well, since
// they are read along with the failing board.
void BalanceChecksAI::AbnormalBackgroundTermination(int board)
{
    LogText("AbnormalBackgroundTermination", "AbnormalBackgroundTermination " + std::to_string(board));
    terminateBoard(board, true);
}

void BalanceChecksAI::terminateBoard(int board, bool withPartners)
{
    LogText("BalanceChecksAI::terminateBoard", "terminateBoard " + std::to_string(board));
    if (!IsBoardRecordIndex(board))
        return;
    if (withPartners) {
        std::vector<int> partners;
        // The swap empties the list in the same step that takes it, so a second termination of
        // this board finds no partners to end again.
        BoardOf(board)->updateBackgroundRecord([&partners](BackgroundRecord& r) { partners.swap(r.vOtherBoards); });
        for (int partner : partners)
            StopAndFinalise(partner);
    }
    StopAndFinalise(board);
}

int32_t BalanceChecksAI::cancelBalanceChecks()
{
    if (!OrvanBoardMgr::Exists())
        return ERR_NONE;
    std::vector<int> withPartners;
    // Boards without partners end first and those that carry others last. Terminating does not
    // erase entries, so the map can be walked meanwhile. Cancelling after the check has finished
    // changes nothing on the boards, because their entries are already marked stored and restored.
    for (const auto& [b, entry] : testSetup().boards) {
        if (!IsBoardRecordIndex(b))
            continue;
        if (BoardOf(b)->getBackgroundRecord().vOtherBoards.empty())
            terminateBoard(b, false);
        else
            withPartners.push_back(b);
    }
    for (int b : withPartners)
        terminateBoard(b, false);
    // A cancelled check stops: no board keeps a registration of it.
    for (const auto& [b, entry] : testSetup().boards)
        if (IsBoardRecordIndex(b))
            BoardOf(b)->updateBackgroundRecord([](BackgroundRecord& r) { r.vOtherBoards.clear(); });
    return ERR_NONE;
}

int32_t BalanceChecksAI::clearResultSlots(int board, int channel, int32_t testType)
{
    std::vector<int> boards;
    ExpandIndexList(&boards, board, 0);
    for (int b : boards) {
        std::vector<int> channels;
        ExpandChannelListAI(&channels, b, channel);
        OrvanHwCheckResults& results = BoardOf(b)->getHwCheckResults();
        for (int c : channels) {
            // The two kinds of check keep their results in separate slots, so starting one leaves
            // the last result of the other readable.
            if (testType == kAmplifierBalance)
                results.setChannelResult(static_cast<size_t>(c), nullptr);
            else
                results.setMeasurementResult(static_cast<size_t>(c), nullptr);
        }
    }
    return ERR_NONE;
}

int32_t BalanceChecksAI::clearOffsetData(BalanceTestSetup& setup)
{
    // Only what will be measured is cleared: a coupling without a valid test
    // case keeps its offset, so nothing unmeasured is lost.
    const float zero = 0.0f;
    for (auto& [b, board] : setup.boards)
        for (auto& [c, channel] : board.channels)
            for (const BalanceRangeEntry& range : channel.ranges) {
                const float value = std::strtof(range.rangeText.c_str(), nullptr);
                for (const TestCase& test : range.tests) {
                    if (test.result == eTR_InvalidTest)
                        continue;
                    // Just one of the two offset pointers is set, so clearing the AC case leaves
                    // the DC value alone and the other way round.
                    const bool ac = test.coupling == kCouplingAC;
                    const int32_t rc = SetSelfCalData(b, c, value, nullptr, ac ? nullptr : &zero, ac ? &zero : nullptr);
                    if (rc != ERR_NONE) {
                        LogCode(rc, "clearOffsetData", b);
                        LogText("clearOffsetData", "Error clearing out self calibration data");
                    }
                }
            }
    return ERR_NONE;
}

int32_t BalanceChecksAI::storeCalibrationData(int board)
{
    BalanceTestSetup& setup = testSetup();
    // A sensor check measures the connected sensor and has no amplifier offsets to store.
    if (setup.testType != kAmplifierBalance)
        return ERR_NONE;
    BalanceBoardEntry* entry = EntryOf(board);
    if (!entry) {
        LogCode(ERR_TARGET_UNKNOWN, "storeCalibrationData", board);
        LogText("storeCalibrationData", "Unknown board encountered");
        return ERR_TARGET_UNKNOWN;
    }
    int32_t rc = ERR_NONE;
    int successes = 0;
    for (auto& [c, channel] : entry->channels)
        for (const BalanceRangeEntry& range : channel.ranges) {
            const float value = std::strtof(range.rangeText.c_str(), nullptr);
            float dc = 0.0f, ac = 0.0f;
            const float* dcPointer = nullptr;
            const float* acPointer = nullptr;
            for (const TestCase& test : range.tests) {
                // A case that did not succeed, also one never reached because of a cancel or
                // error, gives back the offset saved in the test map. This undoes clearOffsetData
                // for whatever was not measured.
                const float measured = test.result == eTR_Success ? test.measured : test.storedOffset;
                // The values carry over within a range: with a DC case followed by an AC case, the
                // first call passes DC alone and the second passes both. They start afresh with
                // the next range.
                if (test.coupling == kCouplingAC) {
                    ac = measured;
                    acPointer = &ac;
                } else if (test.coupling == kCouplingDC) {
                    dc = measured;
                    dcPointer = &dc;
                }
                if (test.result == eTR_InvalidTest)
                    continue;
                rc = SetSelfCalData(board, c, value, nullptr, dcPointer, acPointer);
                if (rc != ERR_NONE) {
                    LogCode(rc, "storeCalibrationData", board);
                    LogText("storeCalibrationData", "Error writing new self calibration data");
                }
                if (test.result == eTR_Success)
                    ++successes;
            }
        }
    // Without a success only old values were put back, so the date, the temperatures and the
    // EEPROM stay as they were.
    if (successes == 0)
        return rc;
    char base[32], con[32];
    // Nine significant digits are enough to read a float back unchanged; 41.5 becomes "41.5degC".
    std::snprintf(base, sizeof base, "%.*gdegC", 9, static_cast<double>(entry->baseTemp));
    std::snprintf(con, sizeof con, "%.*gdegC", 9, static_cast<double>(entry->conTemp));
    std::string date, time;
    GetDateTimeStrings(date, time);
    LogCode(SetSelfCalAdminData(board, base, con, date, time), "storeCalibrationData", board);
    rc = nested::SetParam_i32(board, CMD_BOARD_BASEEEPROM_SELFCAL_WRITE, 0, true);
    LogCode(rc, "storeCalibrationData", board);
    return rc;
}

// --- Test execution ---------------------------------------------------------------

int32_t BalanceChecksAI::setupNextTestCase(AVGDATAACQ* record, std::vector<std::string>& names)
{
    names.clear();
    if (!record)
        return ERR_PARAM_INVALID;
    const int board = record->board;
    BalanceBoardEntry* entry = EntryOf(board);
    std::vector<TestCase*> chosen;
    if (entry)
        for (auto& [c, channel] : entry->channels) {
            if (channel.done)
                continue;
            bool stop = false;
            for (BalanceRangeEntry& range : channel.ranges) {
                if (range.done)
                    continue;
                for (TestCase& test : range.tests) {
                    // Marking the case at once keeps the next call from choosing it again. Leaving
                    // the inner loop here keeps the range open, so its remaining cases follow in
                    // later cycles.
                    if (test.result == eTR_Pending &&
                        (test.testType == 3 || test.testType == 4 || test.testType == 6)) {
                        test.result = eTR_InProgress;
                        chosen.push_back(&test);
                        stop = true;
                        break;
                    }
                    // A sensor needs only one good range: the first success ends the channel, and
                    // its remaining ranges are not measured. After an overload the search goes on
                    // to the next range instead.
                    if (test.testType == kSensorBalance && test.result == eTR_Success) {
                        range.done = true;
                        channel.done = true;
                        stop = true;
                        break;
                    }
                }
                if (stop)
                    break;
                // Reached when the range has no pending case left; the loop then looks for one in
                // the next range, so no cycle is lost between ranges.
                range.done = true;
            }
            if (std::all_of(channel.ranges.begin(), channel.ranges.end(),
                            [](const BalanceRangeEntry& r) { return r.done; }))
                channel.done = true;
        }
    LogText("setupNextTestCase", std::string("setupNextOffsetTest;  bool bChannelFound = ") +
                                     (chosen.empty() ? "false" : "true") + ",");
    if (chosen.empty())
        return ERR_NONE;
    for (TestCase* test : chosen) {
        // The channel's average starts again from zero with its overload flag cleared, and carries
        // a pointer to the case so that evaluateAverages can write the result back.
        const std::string name = "AI" + std::to_string(test->ChannelId);
        AvgEntry* avg = nullptr;
        if (!FindAvgEntry(*record, name, avg))
            continue;
        *avg = AvgEntry{board, test->ChannelId, 0, 0.0, 0.0, false, test};
        names.push_back(name);
        // The settings are applied inside this condition, for types 3 and 4 only; other types go
        // straight to the message. The name is already in the list, so the channel is averaged in
        // each case.
        if ((test->testType != 3 && test->testType != 4) || setupChanelOffsetTest(*test) != ERR_NONE)
            LogText("setupNextTestCase", "Failed to Setup Channel for Test " + std::to_string(test->ChannelId));
    }
    // The items of the chosen channels were set one by one above; this single update brings them
    // to the hardware together, before the caller works out how many samples to skip.
    if (nested::SetParam_i32(board, CMD_UPDATE_PARAM_AI, kAllChannels, true) > 0)
        LogText("setupNextTestCase", "Updating AI params - Hardware on Board failed " + std::to_string(board));
    if (nested::SetParam_i32(board, CMD_UPDATE_PARAM_AREF, 0, true) > 0)
        LogText("setupNextTestCase", "Updating ARef - Hardware on Board failed " + std::to_string(board));
    return ERR_NONE;
}

// Writes one case's settings to its channel. An item that fails is logged and the rest are still
// set, so the return value is ERR_NONE in each case.
int32_t BalanceChecksAI::setupChanelOffsetTest(TestCase& test)
{
    ORVAN_LOG_SCOPE("setupChanelOffsetTest", "");
    const std::string target = ChannelTarget(test.BoardId, test.ChannelId);
    std::string filter;
    if (test.coupling == kCouplingAC) {
        float low = 0.0f, high = 0.0f;
        // The AC case is measured with the highest high-pass frequency the channel offers; a value
        // of 10 becomes "10 Hz". The DC case turns the filter off with "0 Hz". Only the amplifier
        // check uses this text.
        GetHighestLowestHPF_Val(test.BoardId, test.ChannelId, &low, &high);
        char text[48];
        std::snprintf(text, sizeof text, "%.*g Hz", 9, static_cast<double>(high));
        filter = text;
    } else if (test.coupling == kCouplingDC) {
        filter = "0 Hz";
    }
    auto& props = test.info.ChnProps;
    auto set = [&](const std::string& item, const std::string& value, const std::string& failure) {
        const int32_t rc = nested::SetParamStruct_str(target, item, value);
        ORVAN_LOG_RESULT(rc);
        if (rc > 0)
            ORVAN_LOG(LOG_LEVEL_ERROR, failure.c_str());
    };
    // The amplifier check runs in calibration mode with fixed filters, so that its result depends
    // on the amplifier alone. The sensor check repeats the channel's own mode, input type and
    // filters, as saved in the test map.
    if (test.testType == kAmplifierBalance) {
        set("Mode", "Calibration", "Failed to setup Mode to Calibration");
        set("InputType", props["InputType"], "Failed to setup InputType to Short");
        set("iirfilter_val", "300 Hz", "Failed to setup IIR to 300 Hz");
        set("hpfilter_val", filter, "Failed to setup Filter: " + filter);
    } else {
        for (const char* item : {"Mode", "InputType", "lpfilter_type", "lpfilter_order", "lpfilter_val", "hpfilter_type",
                                 "hpfilter_order", "hpfilter_val"})
            set(item, props[item], std::string("Failed to setup AIProp: ") + item + " with value " + props[item]);
    }
    set("range", test.info.Range.sRange, "Failed to setup Range: " + test.info.Range.sRange);
    set("Excitation", props["Excitation"], "Failed to setup Excitation: " + props["Excitation"]);
    if (!props["bridgeres"].empty())
        set("bridgeres", props["bridgeres"], "Failed to setup BridgeRes: " + props["bridgeres"]);
    // A user's input offset would shift the mean, so it is set to zero in the unit of the range.
    const std::string offset = std::string("0 ") + UnitCodeToName(test.info.Range.value.Unit);
    set("inputoffset", offset, "Failed to setup InputOffset: " + offset);
    // An amplifier offset may reach 2 percent of the range, in volts: 0.2 V for a 10 V range.
    // evaluateAverages compares with this limit, so the case must be set up before it is judged.
    if (test.testType == kAmplifierBalance)
        test.limit = test.info.Range.value.ConvertTo(UNIT_VOLT).Val * 0.02f;
    return ERR_NONE;
}

int32_t BalanceChecksAI::evaluateAverages(AVGDATAACQ& record)
{
    for (auto& [name, avg] : record.avgEntries) {
        TestCase* test = static_cast<TestCase*>(avg.testCase);
        // Channels in use but without a case so far have an average entry with a null pointer.
        if (!test)
            continue;
        const int32_t r = test->result;
        if (!(r == 1 || r == 2 || r == 3 || r == 7 || r > 10))
            continue;
        if (test->testType == kAmplifierBalance) {
            // The mean is kept even when it misses the limit, but storeCalibrationData takes it
            // over only after a success. The comparison is strict, so a mean exactly at the limit
            // fails, as does one that is not a number.
            test->measured = static_cast<float>(avg.mean);
            test->result = std::fabs(test->measured) < test->limit ? eTR_Success : eTR_MeasError;
        } else if (test->testType == kSensorBalance) {
            // An overloaded sensor case gets no measured value, since clipped samples make the
            // mean meaningless.
            if (avg.overload) {
                test->result = eTR_Overload;
            } else {
                test->result = eTR_Success;
                test->measured = static_cast<float>(avg.mean);
            }
        }
    }
    return ERR_NONE;
}

// Goes by the done flags and not by the results, so it tells something only after
// setupNextTestCase has run once for the board. A range whose case is in progress still counts as
// pending.
bool BalanceChecksAI::hasPendingTests(int board)
{
    const BalanceBoardEntry* entry = EntryOf(board);
    if (!entry)
        return false;
    for (const auto& [c, channel] : entry->channels) {
        if (channel.done)
            continue;
        for (const BalanceRangeEntry& range : channel.ranges)
            if (!range.done)
                return true;
    }
    return false;
}

// --- The AI items ------------------------------------------------------------------

namespace {

int32_t AmplifierRunner(int board, int channel, uint32_t ms)
{
    // Larger values do not fit the signed milliseconds of the check. Times below this bound can
    // still be refused there, when the sample count grows too large.
    if (ms > static_cast<uint32_t>(INT32_MAX))
        return ERR_INVALID_VALUE;
    return BalanceChecksAI::performAmplifierBalanceCheck(board, channel, static_cast<int32_t>(ms));
}

int32_t SensorRunner(int board, int channel, uint32_t ms)
{
    if (ms > static_cast<uint32_t>(INT32_MAX))
        return ERR_INVALID_VALUE;
    return BalanceChecksAI::performSensorBalanceCheck(board, channel, static_cast<int32_t>(ms));
}

int32_t CancelRunner() { return BalanceChecksAI::cancelBalanceChecks(); }

int32_t AmplifierResults(int board, int channel, std::string& text)
{
    return BalanceChecksAI::getAmplifierBalanceResults(board, channel, text);
}

int32_t SensorResults(int board, int channel, std::string& text)
{
    return BalanceChecksAI::getSensorBalanceResults(board, channel, text);
}

} // namespace

void InstallBalanceRunners()
{
    // Hands the adapters above to the code behind the AI items, which reaches the checks through
    // these five functions.
    InstallDefaultBalanceRunners(
        BalanceRunners{AmplifierRunner, SensorRunner, CancelRunner, AmplifierResults, SensorResults});
}
