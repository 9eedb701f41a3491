// The data transfer: each data call takes the same span of new scans from
// every used board, moves them into the host channels with the channel
// jobs on the pool, hands them back to the boards and reports the count;
// the position between counter reads; the stop; the timing supervision.

#include <time.h>

#include <algorithm>
#include <cmath>

#include "DaqLoggerLow.h"
#include "FloatFormat.h"
#include "OrvanDAQ.h"
#include "SyncOptions.h"
#include "VantPxiNet_Load.h"
#include "platform/clock.h"

namespace orvan {

namespace {

// Moves scans from the boards' rings into the host channels, one data call at a time. A call
// restarts after a loss, measures what each active board has ready, discards scans while the start
// is being aligned, settles one common span, points the channel jobs at it, runs them and frees
// the same scans. The position call extrapolates between counter reads and subtracts what the
// master dropped. Both calls consult the data-lost flag kept in the host, and a data call that
// finds it set on entry restarts the acquisition. The timing methods reduce each board's lock to a
// state number.
void Check(HRESULT hr, const char* what)
{
    if (com::Failed(hr))
        throw com::EComError(hr, what);
}

// Ticks per second of PerfCounter, which counts nanoseconds.
constexpr double kPerfFrequency = 1e9;
// Reading every board's sample count may take this long before the counts
// are too far apart to compare; the read is repeated at most this often.
constexpr uint64_t kCountReadLimitMs = 749;
constexpr int kCountReadRepeats = 5;

}  // namespace

const platform::Clock& TOrvanDAQ::Clock() const { return clock_ ? *clock_ : platform::SystemClock(); }

int64_t TOrvanDAQ::PerfCounter() const
{
    // Milliseconds are scaled to nanoseconds so both branches share one unit: 250 ms become
    // 250000000. The other branch uses the monotonic clock, which setting the wall time does not
    // move.
    if (clock_)
        return static_cast<int64_t>(clock_->NowMilliseconds()) * 1000000;
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t{ts.tv_sec} * 1000000000 + ts.tv_nsec;
}

host::IDaq* TOrvanDAQ::HostDaq() const
{
    // Asked once per host application: the position and data calls read
    // it on every call, so they borrow the one reference kept here rather
    // than taking and dropping one of their own each time.
    if (!daq_ && app_)
        Check(app_->Get_Daq(daq_.Put()), "IApp.Daq");
    // Null while there is no host application, so callers test it before use.
    return daq_.Get();
}

bool TOrvanDAQ::DataLost() const
{
    const auto daq = HostDaq();
    // Stays 0 without a host, so nothing counts as lost then.
    com::WordBool lost = 0;
    if (daq)
        Check(daq->Get_DataLost(&lost), "IDaq.DataLost");
    return lost != 0;
}

void TOrvanDAQ::SetDataLost(bool lost)
{
    if (const auto daq = HostDaq())
        Check(daq->Set_DataLost(com::ToWordBool(lost)), "IDaq.DataLost");
}

void TOrvanDAQ::StartTransferState()
{
    // These go back to zero together. An old lastReportedPosition_ would hold the new run's
    // position up at the old value, and a zero lastSyncTick_ forces a counter read instead of an
    // extrapolation.
    hardware_.LastSampleCount = hardware_.BasePosition = lastReportedPosition_ = totalTransferred_ = lastSyncTick_ = 0;
    resyncCount_ = 0;
    nextTestDataLost_ = 0;
}

bool TOrvanDAQ::FreeSamples(TBoard& board, int64_t count)
{
    // The driver takes a 32-bit count; the clamp turns a negative count into 0 and keeps a large
    // one from wrapping.
    const int32_t n = static_cast<int32_t>(std::clamp<int64_t>(count, 0, INT32_MAX));
    // CheckResult answers true for a failure, hence the negation: true here means the scans were
    // freed.
    return !CheckResult(NetApi().VantSetParam_i32(board.BoardID, VTPXI_CMD_BUFFER_FREE_NO_SAMPLE, n),
                        "TOrvanDAQ.GetData.VantSetParam_i32(" + std::to_string(board.BoardID) +
                            ", CMD_BUFFER_FREE_NO_SAMPLE, " + std::to_string(n) + ")");
}

bool TOrvanDAQ::SamplesToProcess(int32_t& count)
{
    bool lost = false;
    count = -1;
    // Stays 1 in set-up mode or without a host, which makes the rounding below do nothing.
    int32_t granularity = 1;
    if (!hardware_.SetupMode && app_) {
        com::ComPtr<host::IData> data;
        Check(app_->Get_Data(data.Put()), "IApp.Data");
        Check(data->Get_SampleGranularity(&granularity), "IData.SampleGranularity");
    }
    granularity = std::max(granularity, 1);
    // One second in host samples, the yardstick for the deviation checks and for how much a board
    // may drop.
    const int64_t rate = std::llround(sampleRate_);
    std::vector<TBoard*> active;
    for (int32_t u = 0; u < boards_.UsedCount(); ++u)
        if (boards_.UsedBoard(u)->Active)
            active.push_back(boards_.UsedBoard(u));
    // The scans ready on every board.
    const auto available = [&](TBoard& board) {
        int value = 0;
        int rc = NetApi().VantGetParam_i32(board.BoardID, VTPXI_CMD_BUFFER_AVAIL_NO_SAMPLE, &value);
        return std::pair<int, int>(rc, value);
    };
    for (TBoard* board : active) {
        auto [rc, a] = available(*board);
        if (testDataLost_ && !hardware_.SetupMode) {
            const int64_t now = static_cast<int64_t>(Clock().NowMilliseconds());
            // The first pass just arms the timer; after that an overwrite error is simulated every
            // ten seconds or so, which exercises the real loss path.
            if (now >= nextTestDataLost_) {
                if (nextTestDataLost_ != 0)
                    rc = VTPXI_ERR_BUFFER_OVERWRITE;
                nextTestDataLost_ = now + 10000;
            }
        }
        // Having nothing ready is normal while polling, so it counts as zero scans and is not
        // reported as a failure.
        if (rc == VTPXI_ERR_BUFFER_NO_AVAIL_DATA) {
            count = 0;
            a = 0;
        } else if (rc != 0) {
            const std::string call = "TOrvanDAQ.GetData.VantGetParam_i32(" + std::to_string(board->BoardID) +
                                     ", CMD_BUFFER_AVAIL_NO_SAMPLE, " + std::to_string(a) + ")";
            const bool failed = CheckResult(rc, call);
            count = 0;
            a = 0;
            // An overwritten buffer is a data loss and leads to a restart. For other failures the
            // first text is kept, and GetData throws it once the loss check is past.
            if (rc == VTPXI_ERR_BUFFER_OVERWRITE)
                SetDataLost(true);
            else if (failed && bufferReadFailure_.empty())
                bufferReadFailure_ = call + " failed with " + std::to_string(rc);
        }
        // The analog values of a scan lie AdcDelay scans further on in the ring, so the newest
        // scans are not complete yet. With 100 ready and a delay of 12, 88 can be used.
        int64_t samples = std::max<int64_t>(int64_t{a} - board->AdcDelay, 0);
        if (!hardware_.SetupMode) {
            const int64_t div = board->Divisor();
            // Rounds down to the granularity in host samples, then goes back to board scans. With
            // divisor 4, granularity 10 and 27 scans: 108 becomes 100, which is 25 scans.
            samples = (((div * samples) / granularity) * granularity) / div;
        }
        board->AvailableSamples = samples;
    }

    // The flag stays set until a call has scans for every active board, so the alignment can
    // stretch over several calls.
    if (hardware_.CheckDeviation) {
        TDaqLogger::Log("+checking for deviation");
        // Hands n scans back unread; a failure loses the call's data.
        const auto drop = [&](TBoard& board, int64_t n, std::string& line) {
            if (FreeSamples(board, n)) {
                // The freed scans leave the available figure at once, or the count below would
                // promise them again. DroppedTotal corrects the reported position, while
                // DroppedSamples measures against the one-second limit.
                board.AvailableSamples -= n;
                board.DroppedTotal += n;
                board.DroppedSamples += n;
                line += " after drop: " + std::to_string(available(board).second);
            } else {
                line += " dropping of " + std::to_string(n) + " Failed!";
                lost = true;
            }
        };
        const auto alreadyDropped = [&](const TBoard& board) {
            // Compared in host samples: at a rate of 10000 and divisor 4, the limit is reached
            // after 2500 dropped scans.
            return board.DroppedSamples * board.Divisor() >= rate;
        };
        // Pass 1: a backlog of half a second is dropped.
        const int64_t half = std::llround(0.5 * sampleRate_);
        for (TBoard* board : active) {
            const int64_t div = board->Divisor();
            if (alreadyDropped(*board)) {
                TDaqLogger::Log("still deviating, but already droped 1 sec - 1; continue to drop");
                // A board that used up its second of drops is not trimmed further; reporting a
                // loss makes GetData stop and restart the acquisition.
                lost = true;
                continue;
            }
            const int64_t backlog = board->AvailableSamples * div;
            // count is still -1 here, or 0 if a board had nothing ready, so this tests the backlog
            // against half a second. At a rate of 10000 half is 5000, and a backlog of 3000 is
            // left alone.
            if (std::llabs(int64_t{count} - backlog) < half)
                continue;
            std::string line = ">= " + keld::FormatGeneral(0.5) + " sec Sample Deviation: B" +
                               std::to_string(board->BoardID) + "(" + std::to_string(backlog) + ") ";
            // Converted to this board's scans, 5000 host samples being 1250 at divisor 4, and
            // capped so that no more is freed than is ready.
            const int64_t n = std::min(half / div, board->AvailableSamples);
            drop(*board, n, line);
            TDaqLogger::Log(line);
        }
        // Pass 2: the boards' sample counts, read close enough together.
        int64_t smallest = 0;
        // The boards keep running while they are read, so a slow round would make the boards read
        // later look ahead. Such a round is discarded and repeated; after the fifth the comparison
        // is given up as a loss.
        for (int repeat = 0;; ++repeat) {
            const uint64_t begin = Clock().NowMilliseconds();
            smallest = INT64_MAX;
            for (TBoard* board : active) {
                if (alreadyDropped(*board)) {
                    TDaqLogger::Log("still deviating, but already droped 1 sec - 2 continue to drop");
                    lost = true;
                }
                int value = 0;
                CheckResult(NetApi().VantGetParam_i32(board->BoardID, VTPXI_CMD_ACT_SAMPLE_COUNT, &value),
                            "TOrvanDAQ.GetData.VantGetParam_i32(" + std::to_string(board->BoardID) +
                                ", CMD_CURRENT_POSITION, " + std::to_string(value) + ")");
                // Scaled to host samples so that boards with different divisors compare: 2500
                // scans at divisor 4 equal 10000 at divisor 1.
                board->SampleCount = int64_t{value} * board->Divisor();
                smallest = std::min(smallest, board->SampleCount);
            }
            if (Clock().NowMilliseconds() - begin <= kCountReadLimitMs)
                break;
            TDaqLogger::Log("Obtaining Samplecount took longer than 750ms. Step will be repeated");
            if (repeat + 1 >= kCountReadRepeats) {
                // The counts cannot be compared: the start is not in step.
                lost = true;
                break;
            }
        }
        // Pass 3: a board a second ahead drops what it is ahead by.
        for (TBoard* board : active) {
            if (board->SampleCount - smallest < rate)
                continue;
            if (alreadyDropped(*board)) {
                TDaqLogger::Log("still deviating, but already droped 1 sec - 3 - continue to drop");
                lost = true;
                continue;
            }
            std::string line = ">= 1.0 sec Sample Deviation: B" + std::to_string(board->BoardID) + "(" +
                               std::to_string(board->SampleCount) + " / " + std::to_string(smallest) + " ) ";
            const int64_t n = std::min(rate - board->DroppedSamples * board->Divisor(), board->AvailableSamples);
            if (n == 0)
                continue;
            line += " Already dropped: " + std::to_string(board->DroppedSamples) + ", yet to drop: " +
                    std::to_string(n) + " sum = " + std::to_string(n + board->DroppedSamples);
            if (n < 0) {
                line += " -> SamplesToDrop is negative -> QUELM!";
            } else {
                drop(*board, n, line);
            }
            TDaqLogger::Log(line);
        }
    }

    // The count every board can give.
    int64_t n = -1;
    for (TBoard* board : active) {
        // The first active board replaces the -1 with the call's limit. A board short of its block
        // size sets n to 0, and the minimum keeps it there for the rest, so no scans move until
        // each active board has a full block.
        if (n == -1)
            n = maxSamplesPerCall_;
        if (board->AvailableSamples < board->BlockSize)
            n = 0;
        n = std::min<int64_t>(n, board->AvailableSamples);
    }
    // n is still -1 when no board is active, so that case ends here as a loss with a count of 0.
    if (n < 0) {
        TDaqLogger::Log("Negative Samples to process: " + std::to_string(n) + "(QUELM)");
        lost = true;
        n = 0;
    }
    count = static_cast<int32_t>(std::min<int64_t>(n, INT32_MAX));
    // Some scans for every active board means the start has been dealt with; later calls skip the
    // three passes.
    if (hardware_.CheckDeviation && count > 0)
        hardware_.CheckDeviation = false;
    return lost;
}

void TOrvanDAQ::LayOutBoard(TBoard& board, uintptr_t position, int64_t blocks, int64_t blockLength, bool reduced)
{
    const TBoardRing ring{board.RingStart, board.RingEnd, static_cast<uint64_t>(board.RingTotalSize),
                          static_cast<uint64_t>(board.RingScanSize)};
    // The offset inside the scan; the ring's own wrap is the jobs'.
    uintptr_t j = 0;
    const int32_t div = board.Divisor();
    const int32_t scans = static_cast<int32_t>(board.TransferCount);
    const bool sixteen = board.AIResolutions.SelectedSampleWidth() == 16 || (board.HighSpeed16 && !hardware_.SetupMode);
    const int32_t resolution = board.AIResolutions.SelectedResolution();
    // Skips the delay in whole scans, so an analog value lines up with the counter and digital
    // values of the same moment, whose addresses below carry no delay.
    const uintptr_t delay = static_cast<uintptr_t>(board.AdcDelay) * static_cast<uintptr_t>(board.RingScanSize);
    for (int32_t c = 0; c < board.EnabledAIChannels && c < board.AICount(); ++c) {
        TAIProps& ai = *board.AI(c);
        // 16-bit samples lie in pairs on 4-byte boundaries. This runs before the test for use
        // because an unused even channel still fixes where its partner goes: with 0 and 3 used and
        // 1 and 2 not, j goes from 2 to 4 here, and channel 3 lands at 6.
        if (sixteen && c % 2 == 0 && j % 4 != 0)
            j += 4 - j % 4;
        if (!ai.Used)
            continue;
        // An odd channel whose even partner is unused still sits in the upper half of the pair:
        // with channel 0 unused, channel 1 starts at byte 2.
        if (sixteen && c % 2 == 1 && j % 4 == 0)
            j += 2;
        for (const TAIEntry& entry : aiEntries_) {
            if (entry.Channel != &ai)
                continue;
            TOrvanAIJob& job = *entry.Job;
            job.Ring = ring;
            job.StartAddress = position + delay + j;
            job.Resolution = resolution;
            job.UseReduction = !hardware_.SetupMode;
            job.To24 = board.HighSpeed16 && board.AIResolutions.SelectedSampleWidth() == 24 && !hardware_.SetupMode;
            job.Reduced = reduced;
            job.ScanCount = scans;
            job.Blocks = static_cast<int32_t>(blocks);
            job.BlockLength = static_cast<int32_t>(blockLength);
            job.RateDivisor = div;
            job.RepeatCount = 1;
            // RepeatCount becomes the divisor just for a divided board whose host channel has its
            // reduction filter on, and not in set-up mode; otherwise it stays 1.
            if (!hardware_.SetupMode && div != 1) {
                com::WordBool filter = 0;
                Check(entry.Job->Channel->Get_ReductionFilter(&filter), "IChannel.ReductionFilter");
                if (filter)
                    job.RepeatCount = div;
            }
        }
        j += static_cast<uintptr_t>(ai.SampleBytes);
    }
    // Counters start on a 4-byte boundary: three 16-bit analog samples end at byte 6, so the first
    // counter is at 8.
    if (j % 4 != 0)
        j += 4 - j % 4;
    for (int32_t c = 0; c < board.EnabledCNTChannels && c < board.CNTCount(); ++c) {
        TCNTProps& counter = *board.CNT(c);
        if (!counter.Used)
            continue;
        for (const TCNTEntry& entry : cntEntries_) {
            if (entry.Counter != &counter)
                continue;
            TOrvanCNTJob& job = *entry.Job;
            job.Ring = ring;
            job.StartAddress = position + j;
            job.ScanCount = scans;
            job.Blocks = static_cast<int32_t>(blocks);
            job.BlockLength = static_cast<int32_t>(blockLength);
            // In the setup preview every board runs at the host rate: a
            // counter's sample is not repeated there, as a digital input's
            // is not.
            job.RateDivisor = hardware_.SetupMode ? 1 : div;
        }
        // The offset moves on for each used counter, whether or not an entry matched it, because
        // its bytes are in the scan either way. A second word takes the same width again.
        j += static_cast<uintptr_t>(counter.SampleBytes);
        if (counter.SecondWord)
            j += static_cast<uintptr_t>(counter.SampleBytes);
    }
    // Every group of four inputs holds a nibble, two groups a byte.
    for (const TDIEntry& entry : diEntries_) {
        if (entry.Board != &board)
            continue;
        TOrvanDIJob& job = *entry.Job;
        job.Ring = ring;
        // j now stands behind the analog and counter bytes. Group 3, for example, is in the second
        // digital byte, at bit 4.
        job.StartAddress = position + j + static_cast<uintptr_t>(entry.Group / 2);
        job.BitOffset = (entry.Group % 2) * 4;
        job.ScanCount = scans;
        job.Blocks = static_cast<int32_t>(blocks);
        job.BlockLength = static_cast<int32_t>(blockLength);
    }
}

void TOrvanDAQ::FailOnBufferReadFailure(int32_t& count) const
{
    if (bufferReadFailure_.empty())
        return;
    // Cleared before the throw, so the host does not see the -1 that GetData starts with.
    count = 0;
    throw com::EComError(com::E_FAIL, bufferReadFailure_);
}

HRESULT TOrvanDAQ::GetData(int32_t* count)
{
    return com::SafeCall([&]() -> HRESULT {
        if (!count)
            throw com::EComError(com::E_POINTER);
        // 1.
        *count = -1;
        HRESULT answer = com::S_FALSE;
        // Jobs without rings must not run.
        if (!prepared_) {
            *count = 0;
            throw com::EComError(com::E_FAIL, "the acquisition is not prepared");
        }
        // 2. The restart after a loss, the start that did not complete.
        if (DataLost() || restartPending_) {
            // Cleared before the restart: left set, the loss check further down would stop the new
            // run in this same call.
            SetDataLost(false);
            restartPending_ = false;
            started_ = HardwareACQStart(true, true);
        }
        // Covers the first start as well as a restart that has just failed. If this fails too, the
        // next data call tries again.
        if (!started_)
            started_ = HardwareACQStart(true, false);
        // 3. - 4.
        hardware_.HandleEncSyncRunning(hardware_.SetupMode);
        hardware_.CheckEncSyncState(hardware_.SetupMode);
        RefreshTimingStates();
        if (hardware_.SetupMode)
            hardware_.Timing_GetAbsTime();
        // 5. - 6.
        int32_t n = 0;
        // Forgotten before each measurement, so an old failure is not thrown again once the board
        // answers.
        bufferReadFailure_.clear();
        const bool compensationLost = SamplesToProcess(n);
        answer = com::S_OK;
        if (compensationLost) {
            TDaqDbgWriter::Add("DataLost due to CompensationError");
            TDaqDbgWriter::Flush(false);
            SetDataLost(true);
        }
        // Read back from the host because the flag may have been set above, by an overwrite found
        // while measuring, or by the host itself.
        if (DataLost()) {
            started_ = false;
            HardwareACQStop(hardware_.SetupMode);
            restartPending_ = true;
            int64_t position = 0;
            // The flag is still set, so a loaded device answers with the scans transferred so far
            // instead of a counter reading. NoteDataLoss makes the time offset from it.
            GetPosition(&position);
            NoteDataLoss(position);
            *count = 0;
            return com::S_FALSE;
        }
        // A board whose buffer cannot be read (a device that no longer
        // answers) fails the call rather than answering "nothing yet", so
        // the host learns of it; the next call tries again.
        FailOnBufferReadFailure(*count);
        // 7.
        com::WordBool reducedFlag = 0;
        if (const auto daq = HostDaq())
            Check(daq->Get_ReducedData(&reducedFlag), "IDaq.ReducedData");
        const bool reduced = reducedFlag != 0;
        if (n <= 0) {
            *count = 0;
            return com::S_OK;
        }
        // Reduced data moves in whole blocks: 1050 scans with a block size of 100 become 1000, and
        // fewer than 100 wait for a later call. Otherwise r stays at the plain count and is not
        // used for rounding.
        int64_t r = n;
        if (reduced) {
            int32_t block = 1;
            com::ComPtr<host::IData> data;
            Check(app_->Get_Data(data.Put()), "IApp.Data");
            Check(data->Get_ReducedBlockSize(&block), "IData.ReducedBlockSize");
            r = std::max(block, 1);
            n = static_cast<int32_t>((n / r) * r);
        }
        if (n <= 0) {
            *count = 0;
            return com::S_OK;
        }
        std::vector<TBoard*> active;
        for (int32_t u = 0; u < boards_.UsedCount(); ++u)
            if (boards_.UsedBoard(u)->Active)
                active.push_back(boards_.UsedBoard(u));
        // 8. Never more than the host channels hold.
        for (TBoard* board : active) {
            int64_t take = board->AvailableSamples;
            // The limit is in host samples, so a board with divisor 4 may give 2500 scans under a
            // limit of 10000. Zero and INT32_MAX both mean no limit.
            if (maxSamplesPerCall_ > 0 && maxSamplesPerCall_ != INT32_MAX)
                take = std::min<int64_t>(take, maxSamplesPerCall_ / board->Divisor());
            board->TransferCount = reduced ? (take / r) * r : take;
        }
        // 9. Every board gives the same span, so the count reported is what
        // every channel got. The boards' counts are read one after another,
        // and a block that ends between two reads reaches only the later
        // boards: they keep it in their rings for the next call. In the
        // setup preview every board runs at the host rate itself, so the
        // span is counted in board samples there.
        {
            const auto divisor = [&](const TBoard& board) -> int64_t {
                return hardware_.SetupMode ? 1 : board.Divisor();
            };
            // With 1000 scans at divisor 1 and 240 at divisor 4, the spans are 1000 and 960; h is
            // 960, and the first board keeps 40 scans in its ring.
            int64_t h = INT64_MAX;
            for (TBoard* board : active)
                h = std::min(h, board->TransferCount * divisor(*board));
            if (reduced)
                h = (h / r) * r;
            // h keeps its starting value when no board is active, which counts as nothing to move.
            if (h <= 0 || h == INT64_MAX) {
                *count = 0;
                return answer;
            }
            for (TBoard* board : active) {
                board->TransferCount = h / divisor(*board);
                // One board below its block size cancels the call for all of them. Nothing has
                // been freed yet, so the scans are still there next time.
                if (board->TransferCount < board->BlockSize) {
                    *count = 0;
                    return answer;
                }
            }
        }
        // 10. The read positions and the jobs' parameters.
        bool anyAnalog = false;
        for (int32_t u = 0; u < boards_.UsedCount(); ++u)
            anyAnalog = anyAnalog || boards_.UsedBoard(u)->AICount() > 0;
        bool addedToFirst = false;
        for (TBoard* board : active) {
            const int64_t div = board->Divisor();
            const int64_t hostSamples = board->TransferCount * div;
            int64_t blocks = 1, length = 0;
            if (reduced) {
                // The host's block size in this board's scans: with r at 100, divisor 4 and 900
                // host samples, length is 25, blocks 9 and TransferCount 225. A divisor above the
                // block size still gives a length of 1.
                length = std::max<int64_t>(r / div, 1);
                blocks = hostSamples / div / length;
                // Set again from the blocks, because this is the number of scans freed after the
                // jobs have run.
                board->TransferCount = blocks * length;
            } else {
                length = hostSamples / div;
                board->TransferCount = length;
            }
            int64_t position = 0;
            // The answer is an address inside the ring, not a sample number, and becomes the start
            // address of the board's jobs.
            const int rc = NetApi().VantGetParam_i64(board->BoardID, VTPXI_CMD_BUFFER_ACT_SAMPLE_POS, &position);
            if (rc != 0) {
                const std::string call = "TOrvanDAQ.GetData.VantGetParam_i32(" + std::to_string(board->BoardID) +
                                         ", CMD_BUFFER_ACT_SAMPLE_POS, " + std::to_string(position) + ")";
                // Three outcomes: no data ends the call quietly with count 0, an overwrite sets
                // the loss flag for a restart, and any other reported failure is thrown. No job
                // has run and no scan has been freed at this point.
                const bool failed = rc != VTPXI_ERR_BUFFER_NO_AVAIL_DATA && CheckResult(rc, call);
                if (rc == VTPXI_ERR_BUFFER_OVERWRITE)
                    SetDataLost(true);
                else if (failed)
                    bufferReadFailure_ = call + " failed with " + std::to_string(rc);
                FailOnBufferReadFailure(*count);
                *count = 0;
                return rc == VTPXI_ERR_BUFFER_OVERWRITE ? com::S_FALSE : com::S_OK;
            }
            const auto at = static_cast<uintptr_t>(position);
            // A position outside the ring would have the jobs read elsewhere.
            if (at < board->RingStart || at >= board->RingEnd) {
                ReportText("TOrvanDAQ.GetData: board " + std::to_string(board->BoardID) +
                           " reports a read position outside its ring");
                *count = 0;
                return com::S_FALSE;
            }
            // Without analog inputs no analog job moves host channel 0 on in the preview, so its
            // count is advanced here. One board does it; otherwise the channel would advance once
            // per board.
            if (!anyAnalog && hardware_.SetupMode && !addedToFirst) {
                addedToFirst = true;
                if (const auto first = HostAIChannel(0))
                    Check(first->AddSamples(static_cast<int32_t>(board->TransferCount)), "IChannel.AddSamples");
            }
            LayOutBoard(*board, at, blocks, length, reduced);
        }
        // 11. The queues, each waited for: counters, digital, analog, UART.
        pool_->FreeJobs = false;
        // Each queue is waited for before the next begins, so no job is still reading the rings
        // when the scans are freed below.
        int failed = 0;
        for (TJobQueue* queue : {&cntJobs_, &diJobs_, &aiJobs_, &uartJobs_})
            failed += pool_->Run(*queue, true, false);
        // 12. The scans go back to the boards.
        int64_t moved = -1;
        // Must follow the jobs: once freed, the board may overwrite these scans.
        for (TBoard* board : active) {
            FreeSamples(*board, board->TransferCount);
            // The largest count is the one from the least divided board: boards giving 960 and 240
            // scans report 960.
            moved = std::max(moved, board->TransferCount);
        }
        if (failed > 0) {
            // The host channels of the failed jobs lack this call's samples.
            TDaqLogger::Log("TOrvanDAQ.GetData: " + std::to_string(failed) + " channel jobs failed");
            TDaqDbgWriter::Add("DataLost due to failed channel jobs");
            TDaqDbgWriter::Flush(false);
            // The count is still reported for this call; the flag makes the next one restart the
            // acquisition.
            SetDataLost(true);
        }
        moved = std::max<int64_t>(moved, 0);
        *count = static_cast<int32_t>(std::min<int64_t>(moved, INT32_MAX));
        // Becomes the base position when a loss is noticed.
        totalTransferred_ += moved;
        return com::S_OK;
    });
}

HRESULT TOrvanDAQ::GetPosition(int64_t* position)
{
    return com::SafeCall([&]() -> HRESULT {
        if (!position)
            throw com::EComError(com::E_POINTER);
        *position = 0;
        TBoard& master = *boards_.UsedBoard(-1);
        if (!loaded_ || boards_.UsedCount() == 0) {
            *position = -1;
            return com::S_OK;
        }
        // Asked of the driver until confirmed. State 3 alone is not enough: started_ must be true
        // too, or the position stays at -1.
        if (!hardware_.RunningConfirmed) {
            int state = 0;
            const int rc = NetApi().VantGetParam_i32(master.BoardID, VTPXI_CMD_ACQ_STATE, &state);
            if (!CheckResult(rc, "TOrvanDAQ.GetPosition.VantGetParam_i32(" + std::to_string(master.BoardID) +
                                     ", CMD_ACQ_STATE, " + std::to_string(state) + ")") &&
                state == 3)
                hardware_.RunningConfirmed = started_;
        }
        if (DataLost()) {
            hardware_.BasePosition = totalTransferred_;
            *position = hardware_.BasePosition;
            // Makes the next undisturbed call read the counter instead of extrapolating from
            // before the loss.
            lastSyncTick_ = 0;
            return com::S_OK;
        }
        if (!hardware_.RunningConfirmed) {
            *position = -1;
            return com::S_OK;
        }
        const double elapsed = static_cast<double>(PerfCounter() - lastSyncTick_) / kPerfFrequency;
        // Within 0.1 s of the last counter read the position is extrapolated, sparing a driver
        // call: a base of 50000 at 10000 scans per second gives 50500 after 0.05 s, less what the
        // master dropped.
        if (lastSyncTick_ != 0 && elapsed < 0.1) {
            const int64_t p = hardware_.BasePosition - master.DroppedTotal +
                              static_cast<int64_t>(std::trunc(master.BoardSampleRate * elapsed));
            *position = std::max<int64_t>(p, 0);
            lastReportedPosition_ = *position;
            return com::S_OK;
        }
        const int64_t t1 = PerfCounter();
        int value = 0;
        const int rc = NetApi().VantGetParam_i32(master.BoardID, VTPXI_CMD_ACT_SAMPLE_COUNT, &value);
        if (CheckResult(rc, "TOrvanDAQ.GetPosition.VantGetParam_i32(" + std::to_string(master.BoardID) +
                                ", CMD_ACT_SAMPLE_COUNT, " + std::to_string(value) + ")"))
            return com::S_FALSE;
        const int64_t t2 = PerfCounter();
        // The count belongs to some moment between the two clock reads, taken as two thirds of the
        // way: for 0 and 300 ns that is 200.
        lastSyncTick_ = static_cast<int64_t>((static_cast<double>(t1) + 2.0 * static_cast<double>(t2)) / 3.0);
        // The counter is 32 bits: a step is taken modulo 2^32.
        int64_t step = int64_t{value} - hardware_.LastSampleCount;
        // From 2147483600 to -2147483600 the raw difference is -4294967200; adding 2^32 gives the
        // true step of 96.
        if (step < -(int64_t{1} << 31))
            step += int64_t{1} << 32;
        else if (step > (int64_t{1} << 31))
            step -= int64_t{1} << 32;
        hardware_.LastSampleCount = value;
        // Summed in 64 bits, so the position goes on growing after the board's counter has
        // wrapped.
        hardware_.BasePosition += step;
        int64_t p = std::max<int64_t>(hardware_.BasePosition - master.DroppedTotal, 0);
        // An extrapolation may have run slightly ahead of the counter. The last reported value is
        // held until the counter catches up, so the position does not step back.
        if (p < lastReportedPosition_) {
            TDaqLogger::Log("Jump back have: " + std::to_string(p) + " -> report: " +
                            std::to_string(lastReportedPosition_));
            p = lastReportedPosition_;
        }
        lastReportedPosition_ = p;
        *position = p;
        return com::S_OK;
    });
}

HRESULT TOrvanDAQ::StopAcquisition()
{
    return com::SafeCall([&] {
        // With this false, a later data call goes through the start again.
        started_ = false;
        HardwareACQStop(hardware_.SetupMode);
    });
}

void TOrvanDAQ::NoteDataLoss(int64_t position)
{
    // 25000 scans at a rate of 10000 give 2.5 seconds; a rate of zero gives 0 instead of a
    // division by zero.
    const double seconds = sampleRate_ > 0 ? static_cast<double>(position) / sampleRate_ : 0.0;
    TDaqLogger::Log("1   LastDataLostTime: " + keld::FormatGeneral(seconds));
    for (int i = 0; i < uartJobs_.Count(); ++i) {
        // The cast is unchecked, so this queue must hold no other kind of job.
        auto& job = static_cast<TOrvanUartJob&>(*uartJobs_.Item(i));
        job.TimeOffset = seconds;
        job.LastArrival = 0;
        // A half-received line is thrown away, as its remainder belongs to the interrupted run.
        job.Line.clear();
        job.Synchronised = false;
    }
}

void TOrvanDAQ::RefreshTimingStates()
{
    const TTimingEnv env{Clock(), app_.Get()};
    for (int32_t u = 0; u < boards_.UsedCount(); ++u) {
        TBoard& board = *boards_.UsedBoard(u);
        if (!board.Active)
            continue;
        const std::string id = std::to_string(board.BoardID);
        // Outside set-up mode this pass just reads and records the states; resynchronising during
        // a run is left to QueryTimingStates.
        if (hardware_.SetupMode)
            ResyncTiming(board, env);
        const bool ok = TimingStateOK(board, env);
        if (hardware_.SetupMode && board.TimingDevice)
            TDaqDbgWriter::Add("B" + id + "[" + (ok ? " L " : "XLX") + "/");
        int32_t state = 1;
        if (ok) {
            state = 2;
        } else {
            const bool outOfRange = IsTimingStateOOR(board, env);
            // The order decides: out of range, or a last state of 5, gives 3 before a last state
            // of 2 can give 4. Whatever is left is 1.
            state = outOfRange || board.TimingLastState == 5 ? 3 : board.TimingLastState == 2 ? 4 : 1;
        }
        RecordTimingState(board, state);
        if (board.TimingDevice)
            TDaqDbgWriter::Add((hardware_.SetupMode ? "_" + std::to_string(state) : "B" + id + "[" + std::to_string(state)) +
                               "]");
    }
    TDaqDbgWriter::Flush(false);
}

void TOrvanDAQ::QueryTimingStates(bool& changed, bool& allLocked)
{
    const TTimingEnv env{Clock(), app_.Get()};
    changed = false;
    // Assumed true until a board objects, so with no timing device among the used boards the
    // answer is locked and unchanged.
    allLocked = true;
    for (int32_t u = 0; u < boards_.UsedCount(); ++u) {
        TBoard& board = *boards_.UsedBoard(u);
        if (!board.TimingDevice)
            continue;
        switch (board.TimingState) {
        case 4:
            allLocked = false;
            break;
        case 3:
            // Stays pending across queries until the board reaches state 2, so each query that
            // still finds state 3 resynchronises again.
            board.ResyncPending = true;
            board.Resynced = false;
            ResyncTiming(board, env);
            changed = changed || board.TimingStateChanged;
            allLocked = false;
            break;
        case 2:
            // State 2 after a pending resynchronisation completes it; the board then counts as
            // locked again.
            if (board.ResyncPending) {
                board.ResyncPending = false;
                board.Resynced = true;
            }
            changed = changed || board.TimingStateChanged;
            break;
        default:
            changed = changed || board.TimingStateChanged;
            break;
        }
        // Reading the change uses it up: a second query reports it again only if a new change has
        // been recorded.
        board.TimingStateChanged = false;
        TDaqDbgWriter::Add(" /" + board.Target + " TS:" + std::to_string(board.TimingState));
        // Also catches state 1, for which the switch does not touch allLocked.
        if (board.TimingState != 2 || board.ResyncPending)
            allLocked = false;
    }
    // Counts queries that saw a change, not boards: two boards changing together add one.
    if (changed)
        ++resyncCount_;
    TDaqDbgWriter::Add(std::string("OA: ") + (allLocked ? "True" : "False") + "/" + (changed ? "True" : "False") +
                       " (" + std::to_string(resyncCount_) + ") ");
    TDaqDbgWriter::Flush(false);
}

}  // namespace orvan
