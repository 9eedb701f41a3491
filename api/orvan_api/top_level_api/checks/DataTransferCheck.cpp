/*
 * Tests the data path of boards by letting board counter 0 count the acquisition clock and
 * checking that the samples in the buffer rise by exactly one per scan. DataTranferCheck_S first
 * configures the boards, which saves their settings and records the scan layout, and then
 * executes: CalculateData_ polls all boards together, after which each is stopped, restored and
 * reported. The two phases may come in separate calls, so layouts and saved settings are kept in
 * static storage between them. The first result text of a board's record carries its progress:
 * empty means still running.
 */
#include "source_tag.h"
ORVAN_SOURCE_TAG();

#include "DataTransferCheck.h"

#include "ApiErrorCodes.h"
#include "ApiStrCommands.h"
#include "ApiStrCommandsCheck.h"
#include "CheckBoardCalls.h"
#include "NestedCalls.h"
#include "CommandIds.h"
#include "HardwareChecks.h"
#include "HwCheckDeclarations.h"
#include "HwCheckDocuments.h"
#include "logging.h"
#include "orvan_board_prop.h"
#include "orvan_dev.h"

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <strings.h>
#include <thread>

namespace {

using check_board_calls::ConfigStore;

// Also the least number of scans worth reading in one pass. At the configured rate of 200000, one
// block is a tenth of a second, and 100 blocks hold 2000000 scans or ten seconds.
constexpr int32_t kBlockScans = 20000;
constexpr int32_t kBlockCount = 100;
constexpr int kStartAttempts = 5;
constexpr uint32_t kPollMs = 20;
constexpr char kCheckName[] = "DataTransferCheck";

class SystemClock : public IfDataTransferClock {
public:
    // The boards' hardware moves on meanwhile: on their own clock where
    // they keep one.
    void SleepMs(const std::vector<int>& boards, uint32_t ms) const override { BoardsWait(boards, ms); }
    uint64_t NowNs() const override
    {
        // The steady clock does not jump when the system time is set, so a deadline computed from
        // it stays valid.
        return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                         std::chrono::steady_clock::now().time_since_epoch())
                                         .count());
    }
};

const SystemClock kSystemClock;
// Not owned: a clock put in by SetDataTransferClock has to outlive its use here.
const IfDataTransferClock* g_clock = &kSystemClock;

std::array<DataTransferScanLayout, kHwCheckRecords>& Layouts()
{
    static std::array<DataTransferScanLayout, kHwCheckRecords> layouts;
    return layouts;
}

// The configurations the check replaced, applied again after its run.
ConfigStore& SavedConfigs()
{
    static ConfigStore saved;
    return saved;
}

std::string Format(const char* format, int board)
{
    // The board number is padded to two digits: board 3 turns "BoardId%02i/AI" into
    // "BoardId03/AI". Texts of 64 characters or more would be cut.
    char text[64];
    std::snprintf(text, sizeof text, format, board);
    return text;
}

bool DeclaresCheck(const HwCheckBoardRecord& record)
{
    // Only entry 0 is compared, the same index under which the check's size and result are kept in
    // the record.
    return strcasecmp(record.commandNames[0].c_str(), kCheckName) == 0;
}

// A positive code is an error of the step; the sequence goes on.
void LogFailure(int32_t rc)
{
    if (rc > 0)
        ORVAN_LOG_ONCE(LOG_LEVEL_ERROR, "DataTranferCheck_S", "", ErrorConstantToString(rc));
}

bool IsTrue(const std::string& target, const char* item)
{
    std::string value;
    nested::GetParamStruct_str(target, item, value);
    return strcasecmp(value.c_str(), "True") == 0;
}

// Unlike IsTrue, this hands back the read's code, so that the layout build can collect it.
int32_t ReadFlag(const std::string& target, const char* item, bool& used)
{
    std::string value;
    const int32_t rc = nested::GetParamStruct_str(target, item, value);
    used = strcasecmp(value.c_str(), "True") == 0;
    return rc;
}

void Configure(int board)
{
    HwCheckBoardRecord& record = *GetHwCheckRecord(board);
    LoadBaseTestDefinitions(static_cast<unsigned>(board), "CMD");
    record.commandFailed.fill(0);
    record.conCommandFailed.fill(0);
    int32_t state = 0;
    nested::GetParam_i32(board, CMD_ACQ_STATE, &state);
    // A board whose acquisition runs is left alone: its settings are neither saved nor changed,
    // and its layout is not rebuilt.
    if (state != 0) {
        ORVAN_LOG_ONCE(LOG_LEVEL_ERROR, "DataTranferCheck_S", "", ErrorConstantToString(ERR_DAQ_ALREADY_STARTED));
        return;
    }
    if (!DeclaresCheck(record))
        return;
    // The board's settings are put back once the check has run.
    // A second configuration before the run keeps the first saved text.
    ConfigStore current;
    // By a second configuration the board already carries the check's settings, and saving those
    // would lose the original ones. An entry is made only when the push succeeded and delivered a
    // text for this board; without one RestoreConfig does nothing.
    if (!SavedConfigs().count(board) && check_board_calls::PushConfig(current, board) == ERR_NONE &&
        current.count(board))
        SavedConfigs()[board] = current[board];

    // The reset comes first, so that the settings below are made on the reset board.
    LogFailure(nested::SetParam_i32(board, CMD_RESET_BOARD, 0, true));
    LogFailure(nested::SetParam_i32(board, CMD_BUFFER_BLOCK_SIZE, kBlockScans, true));
    LogFailure(nested::SetParam_i32(board, CMD_BUFFER_BLOCK_COUNT, kBlockCount, true));
    struct Setting {
        const char* target;
        const char* item;
        const char* value;
    };
    // Applied from top to bottom: the entries for whole groups switch everything off before
    // BoardCNT0 is switched on. In the other order BoardCNTALL would switch the counter under test
    // off again.
    static constexpr Setting kSettings[] = {
        {"BoardId%02i/AcqProp", "SampleRate", "200000"},
        {"BoardId%02i/AcqProp", "OperationMode", "Slave"},
        {"BoardId%02i/AcqProp", "ExtTrigger", "False"},
        {"BoardId%02i/AcqProp", "ExtClk", "False"},
        {"BoardId%02i/AcqProp", "OverSampling", "Off"},
        {"BoardId%02i/AIALL", "Used", "False"},
        {"BoardId%02i/CNTALL", "Used", "False"},
        {"BoardId%02i/CNTALL", "UsedSub", "False"},
        {"BoardId%02i/DISCRETALL", "Used", "False"},
        {"BoardId%02i/BoardCNTALL", "Used", "False"},
        {"BoardId%02i/BoardCNTALL", "UsedSub", "False"},
        {"BoardId%02i/BoardCNT0", "Used", "True"},
        {"BoardId%02i/BoardCNT0", "Mode", "Events"},
        {"BoardId%02i/BoardCNT0", "Source_A", "ACQ_CLK"},
        {"BoardId%02i/BoardCNT0", "Filter_A", "0.5"},
        {"BoardId%02i/BoardCNT0", "Reset", "OnReStart"},
    };
    for (const Setting& setting : kSettings)
        LogFailure(nested::SetParamStruct_str(Format(setting.target, board), setting.item, setting.value));
    LogFailure(nested::SetParam_i32(board, CMD_UPDATE_PARAM_ALL, 0, true));
    // Built after the update, because it reads back the flags, buffer pointers and sizes that
    // CalculateData_ later relies on.
    BuildDataTransferScanLayout(board);
}

void RestoreConfig(int board)
{
    ConfigStore& saved = SavedConfigs();
    const auto found = saved.find(board);
    if (found == saved.end())
        return;
    ConfigStore one;
    one[board] = found->second;
    // The text was copied to its own store above, since erasing ends the iterator's life. The
    // entry goes even if applying it fails, so the next configuration saves afresh.
    saved.erase(found);
    LogFailure(check_board_calls::PopConfig(one, board, true));
}

// The time-out of a board in seconds: twice the declared size over the rate.
uint32_t BoardTimeout(int board, const HwCheckBoardRecord& record)
{
    std::string text;
    nested::GetParamStruct_str(Format("BoardId%02i/AcqProp", board), "SampleRate", text);
    char* end = nullptr;
    double rate = std::strtod(text.c_str(), &end);
    // Catches an empty text, one without a number, and zero, negative or NaN rates, which would
    // spoil the division below.
    if (text.empty() || end == text.c_str() || !(rate > 0.0))
        rate = 200000.0;
    // The fraction is dropped. A size of 8000000 at 200000 gives 80 seconds, while a size of 99999
    // gives 0, which still leaves CalculateData_ one pass.
    return static_cast<uint32_t>(static_cast<double>(record.commandSizes[0]) * 2.0 / rate);
}

void Execute(const std::vector<int>& boards, int partIndex, const std::string& part)
{
    uint32_t timeout = 0;
    for (const int b : boards) {
        HwCheckBoardRecord& record = *GetHwCheckRecord(b);
        // Clearing marks the board as open; CalculateData_ skips boards whose text is already set.
        record.commandResults[0].clear();
        if (!DeclaresCheck(record)) {
            record.commandResults[0] = "NA";
            continue;
        }
        // The boards run side by side, so the longest single time-out serves for all of them.
        timeout = std::max(timeout, BoardTimeout(b, record));
    }
    CalculateData_(boards, timeout);
    for (const int b : boards) {
        HwCheckBoardRecord& record = *GetHwCheckRecord(b);
        LogFailure(nested::SetParam_i32(b, CMD_STOP_ACQUISITION, 0, true));
        // Still empty means that the deadline passed before the board reached a verdict.
        if (record.commandResults[0].empty())
            record.commandResults[0] = "False";
        RestoreConfig(b);
        LogFailure(GenerateResultXML_DataTrans(b, partIndex, part.c_str()));
    }
}

} // namespace

std::vector<int> DataTransferScanLayout::slots() const
{
    // The order stands for the order of the values in a scan, as the reader moves on four bytes
    // for each non-zero entry. Zero entries take no room.
    std::vector<int> list(aiFlags);
    list.insert(list.end(), counterFlags.begin(), counterFlags.end());
    list.insert(list.end(), boardCounterFlags.begin(), boardCounterFlags.end());
    list.insert(list.end(), diPortFlags.begin(), diPortFlags.end());
    return list;
}

DataTransferScanLayout* GetDataTransferScanLayout(int board)
{
    if (board < 0 || board >= kHwCheckRecords)
        return nullptr;
    return &Layouts()[static_cast<size_t>(board)];
}

int32_t BuildDataTransferScanLayout(int board)
{
    DataTransferScanLayout* layout = GetDataTransferScanLayout(board);
    // The layouts and the property records have separate bounds; BoardProps may be indexed only
    // after both tests.
    if (!layout || board >= kBoardRecordCount)
        return ERR_TARGET_UNKNOWN;
    const BOARD_PROP& record = BoardProps[board];
    *layout = DataTransferScanLayout{};
    layout->aiCount = RecordChannelCount(record, KIND_AI);
    layout->counterCount = RecordChannelCount(record, KIND_CNT);
    layout->boardCounterCount = RecordChannelCount(record, KIND_BOARDCNT);
    const uint32_t inputs = RecordChannelCount(record, KIND_DI);
    // One port takes up to 32 inputs: 8 inputs give one port, 40 give two and none gives none.
    layout->diPortCount = inputs == 0 ? 0 : inputs <= 32 ? 1 : 2;
    // Codes are combined by OR: 0 means that every collected read succeeded, but after several
    // failures the value need not be any single error code.
    int32_t rc = 0;
    bool used = false;
    for (uint32_t c = 0; c < layout->aiCount; ++c) {
        rc |= ReadFlag(Format("BoardId%02i/AI", board) + std::to_string(c), "Used", used);
        layout->aiFlags.push_back(used ? 1 : 0);
    }
    // Adds two flags per counter, the main value and then the sub value: 2 and 3 for counters, 4
    // and 5 for board counters. Analog channels use 1 and digital ports 6.
    const auto counters = [&](const char* format, uint32_t count, int main, std::vector<int>& flags) {
        for (uint32_t c = 0; c < count; ++c) {
            const std::string target = Format(format, board) + std::to_string(c);
            rc |= ReadFlag(target, "Used", used);
            flags.push_back(used ? main : 0);
            rc |= ReadFlag(target, "UsedSub", used);
            flags.push_back(used ? main + 1 : 0);
        }
    };
    counters("BoardId%02i/CNT", layout->counterCount, 2, layout->counterFlags);
    counters("BoardId%02i/BoardCNT", layout->boardCounterCount, 4, layout->boardCounterFlags);
    for (uint32_t port = 0; port < layout->diPortCount; ++port) {
        const uint32_t first = port == 0 ? 0 : 32;
        // With 40 inputs the second port looks at 32 to 39; it never goes beyond input 47. One
        // used input is enough to put the port into the scan.
        const uint32_t last = port == 0 ? std::min(inputs, 32u) : std::min(inputs, 48u);
        bool any = false;
        for (uint32_t i = first; i < last && !any; ++i)
            any = IsTrue(Format("BoardId%02i/DISCRET", board) + std::to_string(i), "Used");
        layout->diPortFlags.push_back(any ? 6 : 0);
    }
    int32_t value = 0;
    rc |= nested::GetParam_Ptr(board, CMD_BUFFER_END_POINTER, &layout->bufferEnd);
    rc |= nested::GetParam_Ptr(board, CMD_BUFFER_START_POINTER, &layout->bufferStart);
    rc |= nested::GetParam_i32(board, CMD_BUFFER_TOTAL_MEM_SIZE, &value);
    layout->totalSize = static_cast<uint32_t>(value);
    rc |= nested::GetParam_i32(board, CMD_BUFFER_BLOCK_SIZE, &value);
    layout->blockSize = static_cast<uint32_t>(value);
    rc |= nested::GetParam_i32(board, CMD_BUFFER_ONE_SCAN_SIZE, &value);
    layout->scanSize = static_cast<uint32_t>(value);
    return rc;
}

void SetDataTransferClock(const IfDataTransferClock* clock) { g_clock = clock ? clock : &kSystemClock; }

// Checks count values lying scanSize bytes apart in the ring buffer. The track carries the last
// value, the number seen and the error mark from call to call, so the step between two reads is
// checked as well.
void CheckCounterSamples(uint64_t address, uint64_t end, uint64_t total, uint32_t scanSize, int64_t count,
                         int64_t target, CounterTrack& track, std::string& outcome)
{
    for (int64_t t = 0; t < count; ++t) {
        const int64_t n = ++track.seen;
        uint64_t at = address + static_cast<uint64_t>(t) * scanSize;
        // Wraps once: with end 1000, total 800 and a scan of 4 bytes, the value after address 996
        // is read at 200. The whole stretch must therefore stay below end plus total.
        if (at >= end)
            at -= total;
        int32_t value = 0;
        // Copying the bytes avoids any demand on the address's alignment.
        std::memcpy(&value, reinterpret_cast<const void*>(static_cast<uintptr_t>(at)), sizeof value);
        const double current = value;
        // The first value has no predecessor. A double holds every 32-bit integer exactly, so
        // comparing the difference with 1.0 needs no tolerance, and the subtraction cannot
        // overflow.
        if (n > 1 && current - track.previous != 1.0) {
            if (!track.dataError && LogRecordWanted(LOG_LEVEL_DEBUG)) {
                char text[160];
                FormatString(text, sizeof text,
                             "Monotonous data error float MeasData[i_brd] = %f, float PrevMeasData[i_brd] = %f,",
                             current, track.previous);
                ORVAN_LOG_ONCE(LOG_LEVEL_DEBUG, "CalculateData_", "", text);
            }
            // The mark stays set, so a later value cannot turn the outcome to "True". A break
            // found after the target in the same call still changes "True" to "False".
            track.dataError = true;
            outcome = "False";
        }
        track.previous = current;
        // Met once at most, as n rises by one per value. A target of 0 is never met, since n
        // starts at 1.
        if (n == target && !track.dataError)
            outcome = "True";
    }
}

int32_t CalculateData_(const std::vector<int>& boards, uint32_t timeoutSeconds)
{
    LogArgBuffer args;
    if (LogArgsWanted(LOG_DEVELOPER_DEBUG)) {
        args.Append(" vector<int> vBoards = {");
        for (const int b : boards)
            args.AppendFormat("%d,", b);
        args.Append("},");
        args.AppendFormat(" size_t time_out_sec = %u,", timeoutSeconds);
    }
    ORVAN_LOG_SCOPE("CalculateData_", args.c_str());
    struct BoardRun {
        int board;
        std::vector<int> slots;
        int attempts = 0;
        CounterTrack track;
    };
    std::vector<BoardRun> runs;
    for (const int b : boards) {
        HwCheckBoardRecord* record = GetHwCheckRecord(b);
        if (!record || !DeclaresCheck(*record))
            continue;
        // The slots are copied once here, so the layout must have been built before the run.
        runs.push_back(BoardRun{b, GetDataTransferScanLayout(b)->slots()});
    }
    std::vector<int> polled;
    for (const BoardRun& run : runs)
        polled.push_back(run.board);
    const uint64_t deadline = g_clock->NowNs() + static_cast<uint64_t>(timeoutSeconds) * 1000000000ull;
    bool active = true;
    // Goes on until a pass finds no open board or the deadline is reached. A board decided during
    // a pass still counts as active in it, which costs one more pass.
    while (active) {
        g_clock->SleepMs(polled, kPollMs);
        active = false;
        for (BoardRun& run : runs) {
            const int b = run.board;
            std::string& outcome = GetHwCheckRecord(b)->commandResults[0];
            if (!outcome.empty())
                continue;
            // Starts are counted over the whole run, including those after an overrun. The pass
            // following the sixth start sets "Timeout" without reading the state.
            if (run.attempts > kStartAttempts) {
                outcome = "Timeout";
                continue;
            }
            int32_t state = 0;
            nested::GetParam_i32(b, CMD_ACQ_STATE, &state);
            active = true;
            if (state == 0) {
                ++run.attempts;
                if (nested::SetParam_i32(b, CMD_START_ACQUISITION, 0, true) != 0 && LogRecordWanted(LOG_LEVEL_DEBUG)) {
                    char text[64];
                    FormatString(text, sizeof text, "Command start failed int i_brd = %d,", b);
                    ORVAN_LOG(LOG_LEVEL_DEBUG, text);
                }
                // Data is first looked for in a later pass, after the next sleep.
                continue;
            }
            int32_t avail = 0;
            const int32_t read = nested::GetParam_i32(b, CMD_BUFFER_AVAIL_NO_SAMPLE, &avail);
            // Samples were lost, so the board is stopped; a later pass that finds its state at 0
            // starts it again and counts the attempt.
            if (read == ERR_BUFFER_OVERWRITE) {
                ORVAN_LOG(LOG_LEVEL_DEBUG, "Buffer overrun. Stopping.");
                if (nested::SetParam_i32(b, CMD_STOP_ACQUISITION, 0, true) != 0)
                    ORVAN_LOG(LOG_LEVEL_ERROR, "CMD STOp ACQ FAILED");
                continue;
            }
            // Smaller amounts stay in the buffer for a later pass. Once the threshold is reached,
            // all available scans are checked, not just one block.
            if (avail < kBlockScans)
                continue;
            uint32_t position = 0;
            const int32_t ok = nested::GetParam_Ptr(b, CMD_BUFFER_ACT_SAMPLE_POS, &position);
            if (ok == ERR_BUFFER_OVERWRITE) {
                ORVAN_LOG(LOG_LEVEL_DEBUG, "No Samples available Brd");
                if (nested::SetParam_i32(b, CMD_STOP_ACQUISITION, 0, true) != 0)
                    ORVAN_LOG(LOG_LEVEL_ERROR, "CMD STOP ACQ FAILED");
                continue;
            }
            if (ok != 0) {
                char text[64];
                FormatString(text, sizeof text, "Unexpected error int ok = %d,", ok);
                ORVAN_LOG(LOG_LEVEL_DEBUG, text);
                // The board keeps running and nothing is freed, so the next pass tries again until
                // the deadline.
                continue;
            }
            const DataTransferScanLayout& layout = *GetDataTransferScanLayout(b);
            // The declared size is in bytes and a value takes four: 8000000 gives a target of
            // 2000000 values.
            const int64_t target = GetHwCheckRecord(b)->commandSizes[0] >> 2;
            uint64_t offset = position;
            for (const int slot : run.slots) {
                if (slot == 0)
                    continue;
                // There is one track per board, which fits the single counter value that Configure
                // leaves in the scan.
                CheckCounterSamples(offset, layout.bufferEnd, layout.totalSize, layout.scanSize, avail, target,
                                    run.track, outcome);
                offset += 4;
            }
            // Frees exactly the scans just checked. Freeing them earlier would let the board write
            // over values still being compared.
            nested::SetParam_i32(b, CMD_BUFFER_FREE_NO_SAMPLE, avail, true);
        }
        // Tested after the boards, so a time-out of 0 still polls each open board once.
        if (g_clock->NowNs() >= deadline)
            break;
    }
    // The verdicts are in the records; this code says nothing about them.
    return ERR_NONE;
}

int32_t DataTranferCheck_S(int board, int partIndex, const std::string& part, const std::string& value)
{
    LogArgBuffer args;
    if (LogArgsWanted(LOG_DEVELOPER_DEBUG)) {
        args.AppendFormat(" int BrdNo = %d,", board);
        args.AppendFormat(" int TargetNo = %d,", partIndex);
        args.AppendFormat(" std::string Target = '%s',", part.c_str());
        args.AppendFormat(" std::string Val = '%s',", value.c_str());
    }
    ORVAN_LOG_SCOPE("DataTranferCheck_S", args.c_str());
    ORVAN_LOG(LOG_LEVEL_DEBUG, "Call");
    // Only the first four letters count, in either case, so "base0" is accepted too.
    if (strncasecmp(part.c_str(), "Base", 4) != 0)
        return ERR_TARGET_UNKNOWN;
    std::vector<int> boards;
    ExpandIndexList(&boards, board, 0);
    // These texts are case-sensitive. "TransferCheck" sets both flags, and an unknown text sets
    // neither, so the call does nothing and still answers ERR_NONE.
    const bool configure = value == "ConfigBrds" || value == "TransferCheck";
    const bool execute = value == "ExecuteBrds" || value == "TransferCheck";
    // All boards are configured before the first one is started.
    if (configure)
        for (const int b : boards)
            Configure(b);
    if (execute)
        Execute(boards, partIndex, part);
    return ERR_NONE;
}
