/*
 * Averages the samples of background acquisitions straight from the boards' ring buffers and runs
 * the loop that keeps such an acquisition going. PerformDataAcq polls a board for available
 * samples and frees them until the boards are finished, a stop is requested, the time limit passes
 * or a call fails. BackgroundAvgAcq_v2 takes a number of new samples, skips the settling part of
 * each channel, converts the rest and updates a running mean and sum of squared deviations.
 * EndBackgroundAcq is the common way out on errors. The pump hooks, the stop flag and the buffer
 * reader are shared by all boards.
 */
#include "BackGroundAvg.h"

#include "ApiErrorCodes.h"
#include "NestedCalls.h"
#include "CommandIds.h"
#include "logging.h"
#include "orvan_board_mgr.h"
#include "orvan_board_prop.h"
#include "orvan_dev.h"
#include "source_tag.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

ORVAN_SOURCE_TAG();

namespace {

void LogFailure(int32_t rc, const char* function, int board)
{
    LogBoardResult(rc, s_SourceTag, function, board, __LINE__);
}

// The boards' hardware moves on meanwhile: on their own clock where they
// keep one.
void RealSleep(const std::vector<int>& boards, uint32_t ms) { BoardsWait(boards, ms); }

uint64_t RealNow()
{
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

PumpLoopHooks g_pumpHooks{RealSleep, RealNow};
// Atomic, so that a stop can be requested from another thread while PerformDataAcq is looping.
std::atomic<bool> g_stopRequested{false};
BufferInfoReader g_bufferInfoReader = getBoardBufferInfo;

constexpr uint32_t kPumpPollMs = 33;

// Magnitudes of the most negative and most positive raw value of a width,
// 0.9 of which count as overload.
struct Limits {
    double negative;
    double positive;
};

inline void NoteOverload(int64_t raw, const Limits& limits, bool& overload)
{
    const double magnitude = std::fabs(static_cast<double>(raw));
    // The smaller limit decides: at 16 bits, 0.9 x 32767 = 29490.3, so a raw value of 29491 or
    // -29491 counts as overload.
    if (magnitude > 0.9 * limits.negative || magnitude > 0.9 * limits.positive)
        overload = true;
}

// Converts count samples from p on, stride bytes apart, appending to out.
template <int Bytes>
void ConvertRun(const uint8_t* p, uint32_t count, uint32_t stride, const ChannelScaling& scaling, bool& overload,
                std::vector<double>& out)
{
    constexpr Limits limits = Bytes == 2   ? Limits{32768.0, 32767.0}
                              : Bytes == 3 ? Limits{8388608.0, 8388607.0}
                                           : Limits{2147483648.0, 2147483647.0};
    // Starts from the caller's flag, so an overload seen in an earlier run is never cleared.
    bool over = overload;
    for (uint32_t i = 0; i < count; ++i, p += stride) {
        int64_t raw;
        if constexpr (Bytes == 2) {
            int16_t v;
            // Copied by memcpy because a sample may lie at an address that is not aligned for its
            // type.
            std::memcpy(&v, p, 2);
            raw = v;
        } else if constexpr (Bytes == 3) {
            int32_t v = p[0] | (p[1] << 8) | (p[2] << 16);
            // Extends the sign of the 24-bit value: the bytes FF FF FF read as 16777215, and less
            // 16777216 that is -1.
            if (p[2] & 0x80)
                v -= 1 << 24;
            raw = v;
        } else {
            int32_t v;
            std::memcpy(&v, p, 4);
            raw = v;
        }
        NoteOverload(raw, limits, over);
        out.push_back(static_cast<double>(raw) * scaling.scale + scaling.offset);
    }
    overload = over;
}

} // namespace

AVGDATAACQ& GetAvgDataAcq(int board)
{
    // A std::map keeps its elements in place, so a reference handed out stays valid when records
    // for other boards are added.
    static std::map<int, AVGDATAACQ> records;
    auto found = records.find(board);
    if (found == records.end()) {
        AVGDATAACQ record;
        record.board = board;
        found = records.emplace(board, std::move(record)).first;
    }
    return found->second;
}

void SetAvgAcqChannelEntry(AvgAcqChannelEntry& entry, int32_t channel, int32_t scanSize,
                           const ScanDescriptorEntry& descriptor)
{
    entry.scanEntry = descriptor;
    entry.scanSize = scanSize;
    entry.channel = channel;
}

bool FindAvgAcqChannelEntry(AVGDATAACQ& record, const std::string& name, AvgAcqChannelEntry*& entry)
{
    const auto found = record.acqEntries.find(name);
    if (found == record.acqEntries.end())
        return false;
    entry = &found->second;
    return true;
}

bool FindAvgEntry(AVGDATAACQ& record, const std::string& name, AvgEntry*& entry)
{
    const auto found = record.avgEntries.find(name);
    if (found == record.avgEntries.end())
        return false;
    entry = &found->second;
    return true;
}

bool IsAvgDataAcqComplete(const AVGDATAACQ& record)
{
    // Each channel needs both its skipped and its averaged samples in full. A record without
    // channels is complete.
    for (const auto& [name, entry] : record.acqEntries)
        if (entry.samplesSkipped < entry.samplesToSkip || entry.samplesAveraged < entry.samplesToAverage)
            return false;
    return true;
}

ChannelScaling GetChannelScaling(int board, int channel, const AvgAcqChannelEntry& entry)
{
    ChannelScaling scaling;
    if (!IsBoardRecordIndex(board) || channel < 0 || channel >= kAiChannels)
        return scaling;
    const BOARD_AI_CHANNEL_PROP& ai = BoardProps[board].channels.ai[channel];
    scaling.span = static_cast<double>(ai.RangeMax) - static_cast<double>(ai.RangeMin);
    const double half = scaling.span * 0.5;
    scaling.offset = half - static_cast<double>(ai.RangeMax);
    const uint32_t width = entry.scanEntry.size;
    // The largest positive raw value maps to half the span: with 16 bits and a span of 20 the
    // scale is 10 / 32767. Other widths keep the default scale.
    if (width >= 2 && width <= 32)
        scaling.scale = half / (std::ldexp(1.0, static_cast<int>(width) - 1) - 1.0);
    return scaling;
}

// Reads one channel's value from count successive scans, starting skip scans after the current
// position. Fewer values, or none, come back when the ring's description or the sample width does
// not allow the read.
std::vector<double> ExtractChannelSamples(uint32_t count, uint32_t skip, const BufferInfo& info,
                                          const AvgAcqChannelEntry& entry, uint32_t scanSize,
                                          const ChannelScaling& scaling, bool& overload)
{
    std::vector<double> values;
    const uint32_t width = entry.scanEntry.size;
    if (scanSize == 0 || info.totalSize == 0 || info.end <= info.start || count == 0 ||
        (width != 16 && width != 24 && width != 32))
        return values;
    // The descriptor gives the channel's offset in bits, while the ring is addressed in bytes.
    const uint64_t byteInScan = entry.scanEntry.offset / 8;
    // Positions are counted by the scan's start; a scan at or behind the end
    // continues at the ring's start.
    uint64_t scan = info.position;
    auto wrap = [&info](uint64_t& at) {
        while (at >= info.end)
            at -= info.totalSize;
    };
    const uint32_t scansInRing = info.totalSize / scanSize;
    if (scansInRing == 0)
        return values;
    wrap(scan);
    // Only the part of the skip below one round of the ring is added: with 100 scans in the ring,
    // a skip of 250 moves 50 scans on.
    scan += static_cast<uint64_t>(skip % scansInRing) * scanSize;
    wrap(scan);
    values.reserve(count);
    uint32_t remaining = count;
    while (remaining > 0) {
        // After the wrap, scan is below info.end, so the unsigned subtraction cannot run below
        // zero. Each chunk stops at the ring's end and the next one goes on at its start.
        const uint64_t untilEnd = (info.end - scan) / scanSize;
        const uint32_t chunk = static_cast<uint32_t>(std::min<uint64_t>(untilEnd, remaining));
        if (chunk == 0)
            break;  // a ring that is no whole number of scans: nothing more to read safely
        const uint8_t* p = reinterpret_cast<const uint8_t*>(static_cast<uintptr_t>(scan + byteInScan));
        switch (width) {
        case 16:
            ConvertRun<2>(p, chunk, scanSize, scaling, overload, values);
            break;
        case 24:
            ConvertRun<3>(p, chunk, scanSize, scaling, overload, values);
            break;
        default:
            ConvertRun<4>(p, chunk, scanSize, scaling, overload, values);
            break;
        }
        scan += static_cast<uint64_t>(chunk) * scanSize;
        wrap(scan);
        remaining -= chunk;
    }
    return values;
}

int32_t getBoardBufferInfo(int board, BufferInfo* info)
{
    if (!info)
        return ERR_INTERNAL_ERROR;
    // Logs each result and passes on only positive codes; anything else becomes ERR_NONE and the
    // next value is read.
    auto step = [board](int32_t rc) {
        LogFailure(rc, "getBoardBufferInfo", board);
        return rc > 0 ? rc : ERR_NONE;
    };
    uint32_t pointer = 0;
    int32_t rc = step(nested::GetParam_Ptr(board, CMD_BUFFER_START_POINTER, &pointer));
    if (rc != ERR_NONE)
        return rc;
    // The fields are filled one after the other, so after a failure the earlier ones are already
    // overwritten.
    info->start = pointer;
    int32_t size = 0;
    if ((rc = step(nested::GetParam_i32(board, CMD_BUFFER_TOTAL_MEM_SIZE, &size))) != ERR_NONE)
        return rc;
    info->totalSize = static_cast<uint32_t>(size);
    pointer = 0;
    if ((rc = step(nested::GetParam_Ptr(board, CMD_BUFFER_END_POINTER, &pointer))) != ERR_NONE)
        return rc;
    info->end = pointer;
    pointer = 0;
    if ((rc = step(nested::GetParam_Ptr(board, CMD_BUFFER_ACT_SAMPLE_POS, &pointer))) != ERR_NONE)
        return rc;
    info->position = pointer;
    return info->position != 0 && info->totalSize != 0 && info->end != 0 ? ERR_NONE : ERR_INTERNAL_ERROR;
}

// A null reader restores the default.
void SetBufferInfoReader(BufferInfoReader reader) { g_bufferInfoReader = reader ? reader : getBoardBufferInfo; }

int32_t BackgroundAvgAcq_v2(uint32_t consumable, AVGDATAACQ* record)
{
    if (!record)
        return ERR_INTERNAL_ERROR;
    if (consumable == 0)
        return ERR_NONE;
    ORVAN_LOG_SCOPE("BackgroundAvgAcq_v2", "");
    for (auto& [name, acq] : record->acqEntries) {
        AvgEntry* avg = nullptr;
        if (!FindAvgEntry(*record, name, avg)) {
            const std::string text = "Failed to retrieve Storage Data for Background-Avg for " + name;
            ORVAN_LOG(LOG_LEVEL_DEBUG, text.c_str());
            continue;
        }
        if (acq.samplesAveraged >= acq.samplesToAverage)
            continue;
        // With 100 samples to skip, 80 already skipped and 50 new ones, 20 are skipped now and up
        // to 30 are left for averaging.
        const uint32_t skipNow =
            std::min(consumable, acq.samplesToSkip > acq.samplesSkipped ? acq.samplesToSkip - acq.samplesSkipped : 0u);
        acq.samplesSkipped += skipNow;
        const uint32_t rest = consumable - skipNow;
        if (rest == 0 || acq.samplesSkipped < acq.samplesToSkip)
            continue;
        const uint32_t take = std::min(acq.samplesToAverage - acq.samplesAveraged, rest);
        const ChannelScaling scaling = GetChannelScaling(record->board, acq.channel, acq);
        BufferInfo info;
        const int32_t rc = g_bufferInfoReader(record->board, &info);
        // A negative code is logged and the samples are still processed. A positive one ends the
        // whole acquisition, and channels later in the map are not updated.
        if (rc < 0) {
            ORVAN_LOG_RESULT(rc);
        } else if (rc > 0) {
            ORVAN_LOG_RESULT(rc);
            EndBackgroundAcq(record->board, rc);
            return rc;
        }
        bool overload = avg->overload;
        const std::vector<double> values =
            ExtractChannelSamples(take, skipNow, info, acq, static_cast<uint32_t>(acq.scanSize), scaling, overload);
        for (const double x : values) {
            if (acq.samplesAveraged >= acq.samplesToAverage)
                break;
            // Updates mean and deviations without keeping the samples. The values 2 and 4 give the
            // means 2 and 3, and the sum grows by (4 - 2) x (4 - 3) = 2. The old mean is needed in
            // both factors' update, so the order of these lines matters.
            avg->count += 1;
            const double oldMean = avg->mean;
            avg->mean = oldMean + (x - oldMean) / static_cast<double>(avg->count);
            avg->sumSquaredDeviations += (x - oldMean) * (x - avg->mean);
            acq.samplesAveraged += 1;
        }
        avg->overload = overload;
    }
    return ERR_NONE;
}

int32_t EndBackgroundAcq(int board, int32_t code)
{
    if (!IsBoardRecordIndex(board))
        return ERR_NONE;
    OrvanBoard* object = OrvanBoardMgr::Instance().getBoardAt(board);
    BackgroundErrorFunc error;
    object->updateBackgroundRecord([&](BackgroundRecord& record) {
        // The code is stored only while an acquisition is still set, so a second call does not
        // overwrite the first reason.
        if (record.fAcquisition) {
            record.endCode = code;
            record.fAcquisition = nullptr;
            record.fProcessing = nullptr;
        }
        // Swapping takes the callback out of the record, so it runs once even if the function is
        // called again.
        error.swap(record.fError);
    });
    // Called outside the board's lock: the callback looks at the record.
    if (error)
        error(board);
    return ERR_NONE;
}

bool BackgroundAcqFinished(const std::vector<int>& boards)
{
    OrvanBoardMgr& manager = OrvanBoardMgr::Instance();
    // Numbers outside the board range are passed over, so an empty list counts as finished.
    for (int board : boards)
        if (IsBoardRecordIndex(board) && manager.getBoardAt(board)->isBackgroundAcqActive())
            return false;
    return true;
}

int32_t pumpOtherBoards(const std::vector<int>& boards, bool callbacks)
{
    for (int board : boards) {
        int32_t available = 0;
        int32_t rc = nested::GetParam_i32(board, CMD_BUFFER_AVAIL_NO_SAMPLE, &available);
        LogFailure(rc, "pumpOtherBoards", board);
        // A board whose count cannot be read is left out and the others are still served; the
        // function reports ERR_NONE either way.
        if (rc != ERR_NONE)
            continue;
        rc = nested::SetParam_i32(board, CMD_BUFFER_FREE_NO_SAMPLE, available, callbacks);
        LogFailure(rc, "pumpOtherBoards", board);
    }
    return ERR_NONE;
}

uint64_t PumpTimeLimitMs(uint64_t expectedMs)
{
    // Saturates where the product would overflow, and the floor below keeps short acquisitions
    // from getting too tight a limit.
    const uint64_t scaled = expectedMs > UINT64_MAX / kPumpLimitFactor ? UINT64_MAX : expectedMs * kPumpLimitFactor;
    return std::max(kPumpLimitFloorMs, scaled);
}

// PerformDataAcq reads the flag without clearing it, so a stop stays in force for later runs until
// this is called with false.
void RequestBackgroundStop(bool stop) { g_stopRequested = stop; }

bool BackgroundStopRequested() { return g_stopRequested; }

void SetPumpLoopHooks(const PumpLoopHooks* hooks)
{
    // Both hooks must be set, otherwise both defaults are used; sleeping and reading the time have
    // to belong to the same clock.
    g_pumpHooks = hooks && hooks->sleepMs && hooks->nowMs ? *hooks : PumpLoopHooks{RealSleep, RealNow};
}

int32_t PerformDataAcq(int board, const PumpRunner& runner)
{
    if (!IsBoardRecordIndex(board))
        return ERR_NONE;
    std::vector<int> boards = OrvanBoardMgr::Instance().getBoardAt(board)->getBackgroundRecord().vOtherBoards;
    boards.push_back(board);
    // A copy, so that hooks replaced during the run do not change the clock halfway.
    const PumpLoopHooks hooks = g_pumpHooks;
    const uint64_t started = hooks.nowMs();
    const uint64_t limit = PumpTimeLimitMs(runner.expectedMs);
    int32_t rc = ERR_NONE;
    for (;;) {
        // Checked before the stop flag and the time limit, so an acquisition that has just
        // finished is not reported as stopped or timed out.
        if (BackgroundAcqFinished(boards))
            return ERR_NONE;
        if (g_stopRequested) {
            rc = WARNING_BACKGROUNDACQ_DAQ_STOP;
            break;
        }
        if (hooks.nowMs() - started > limit) {
            rc = ERR_TIMEOUT;
            break;
        }
        hooks.sleepMs(boards, kPumpPollMs);
        int32_t available = 0;
        rc = nested::GetParam_i32(board, CMD_BUFFER_AVAIL_NO_SAMPLE, &available);
        if (rc != ERR_NONE)
            break;
        if (available == 0)
            continue;
        // Frees everything reported as available, with callbacks enabled.
        rc = nested::SetParam_i32(board, CMD_BUFFER_FREE_NO_SAMPLE, available, true);
        if (rc != ERR_NONE)
            break;
    }
    LogFailure(rc, "PerformDataAcq", board);
    // The reason is recorded and the error callback run before the board is terminated. The caller
    // gets ERR_NONE in any case and finds the reason in the background record.
    EndBackgroundAcq(board, rc);
    if (runner.terminate)
        runner.terminate(board);
    return ERR_NONE;
}
