// Acquisition preparation: every used board learns its channels, rate,
// resolution and ring geometry, the plug-in reads back where the rings lie
// and builds the channel jobs; the start of an acquisition; the sample-rate
// choice and check; the used-board list; the digital outputs.

#include <strings.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <set>
#include <thread>

#include "FloatFormat.h"
#include "OrvanDAQ.h"
#include "SampleRateDividers.h"
#include "VantPxiNet_Load.h"

namespace orvan {

namespace {

// For calls into the host: a failed HRESULT becomes an exception that names the call. Driver calls
// go through CheckResult instead, which reports a failure and lets the caller decide whether to go
// on.
void Check(HRESULT hr, const char* what)
{
    if (com::Failed(hr))
        throw com::EComError(hr, what);
}

bool HostUsed(host::IChannel* channel)
{
    // A missing channel counts as unused, so callers may pass what the host returned without a
    // test.
    if (!channel)
        return false;
    com::WordBool used = 0;
    Check(channel->Get_Used(&used), "IChannel.Used");
    // Compared with 0 and not with 1, because the COM true value is -1.
    return used != 0;
}

std::string RateText(double rate) { return keld::FormatGeneral(rate); }

// Halves round away from zero: 1000.5 becomes 1001.
int64_t RoundRate(double rate) { return static_cast<int64_t>(std::llround(rate)); }

bool SameRate(double a, double b)
{
    // The tolerance is relative to the smaller rate but never below 1e-12. At 100000 it is 1e-7,
    // so 100000.001 is a different rate. Against 0 the floor applies, so an applied rate of 0
    // differs from any real one.
    const double tolerance = std::max(std::min(std::fabs(a), std::fabs(b)) * 1e-12, 1e-12);
    return std::fabs(a - b) <= tolerance;
}

// Reads a rate from a device answer; false when the text holds none.
bool ParseRate(const std::string& text, double& rate)
{
    std::string t = text;
    // A decimal comma is read as a point, so 48000,5 means 48000.5. It follows that the text must
    // not use commas to group thousands.
    std::replace(t.begin(), t.end(), ',', '.');
    char* end = nullptr;
    const double value = std::strtod(t.c_str(), &end);
    // strtod leaves end at the start if it converted nothing; rate is then untouched. Text after a
    // number is ignored.
    if (end == t.c_str())
        return false;
    rate = value;
    return true;
}

}  // namespace

std::array<int32_t, 3> TOrvanDAQ::HostChannelCounts() const
{
    // A missing group counts as 0 channels. Callers unpack the array by position: analog,
    // counters, digital.
    std::array<int32_t, 3> counts{};
    if (aiGroup_)
        Check(aiGroup_->Get_Count(&counts[0]), "IChannelList.Count");
    if (cntGroup_)
        Check(cntGroup_->Get_Count(&counts[1]), "ICNTGroup.Count");
    if (diGroup_)
        Check(diGroup_->Get_Count(&counts[2]), "IDIGroup.Count");
    return counts;
}

// One device write of the preparation: true when it failed (logged and
// reported by the result check).
#define ORVAN_SET_I32(board, command, value, prefix)                                                          \
    CheckResult(NetApi().VantSetParam_i32((board), VTPXI_##command, (value)),                                 \
                std::string(prefix) + "VantSetParam_i32(" + std::to_string(board) + ", " #command ", " +       \
                    std::to_string(value) + ")")

// Succeeds only by reaching its last line, which sets prepared_. An unloaded driver, a refused
// ring setting or an unusable ring returns early and leaves the flag false, and StartAcquisition
// then refuses to start. Most other driver failures are reported and the preparation goes on.
void TOrvanDAQ::PreInitiate(bool setupMode, bool fromStart)
{
    const std::string prefix = "TOrvanDAQ.PreInitiate.";
    // Writes one text setting and reports a failure with the full call in the message. The calls
    // below ignore the result, so a refused setting does not end the preparation.
    const auto setStr = [&](const std::string& target, const std::string& item, const std::string& value) {
        return CheckResult(VantSetParam_str(target, item, value, true),
                           prefix + "VantSetParam_str(" + target + ", " + item + ", " + value + ")");
    };
    // Cleared before any work, so each early return and each exception leaves the plug-in
    // unprepared.
    prepared_ = false;
    // 1. The run's mode and rate.
    maxSamplesPerCall_ = -1;
    // Preparing setup again while already in setup forgets the applied rate, so the next
    // CheckSampleRate treats its rate as new. A start passes fromStart and keeps it. The test must
    // precede the assignment below, since it compares with the previous mode.
    if (!fromStart && setupMode && hardware_.SetupMode == setupMode)
        appliedRate_ = 0;
    hardware_.SetupMode = setupMode;
    if (app_) {
        // Setup works with the host's integer rate, a run with the exact one, which may have a
        // fraction.
        if (setupMode) {
            int32_t rate = 0;
            Check(app_->Get_SampleRateInt(&rate), "IApp.SampleRateInt");
            sampleRate_ = rate;
        } else {
            Check(app_->Get_SampleRate(&sampleRate_), "IApp.SampleRate");
        }
    }
    // The mode and the rate are already stored at this point, but with no driver loaded prepared_
    // stays false.
    if (!loaded_)
        return;
    // 2. The receivers' text channels and the absolute time.
    hardware_.MountNMEAChannels();
    hardware_.MountAbsTimeChannel();
    // 3. The host channels' dividers.
    const auto [hostAI, hostCNT, hostDI] = HostChannelCounts();
    // Starts each divider at 1, which is also what a channel keeps that exists only on one side.
    // StartAcquisition multiplies the host's buffer sizes by these values. The max keeps a
    // negative count from turning into a huge size.
    aiKeptDividers_.assign(static_cast<size_t>(std::max(hostAI, 0)), 1);
    for (int32_t i = 0; i < hostAI; ++i) {
        if (!boards_.AIChannel(i))
            continue;
        if (const auto channel = HostAIChannel(i))
            Check(channel->Get_SRDiv(&aiKeptDividers_[static_cast<size_t>(i)]), "IChannel.SRDiv");
    }
    // 4. Every board's rate.
    for (int32_t b = 0; b < boards_.Count(); ++b) {
        // Runs over all boards, not just the used ones, and before steps 6 to 8 mark what takes
        // part in this run.
        TBoard& board = *boards_.Boards(b);
        board.ResetRunState();
        // In setup each board is given the host rate itself; in a run it gets its own rate, which
        // may be a divided one.
        setStr(board.Target + "/AcqProp", "SampleRate", RateText(setupMode ? sampleRate_ : board.BoardSampleRate));
        if (!setupMode) {
            const TAIProps* first = board.AI(0);
            const TMeasProps* mode = first ? first->Mode(-1) : nullptr;
            // All conditions must hold, and the selected mode of the first analog channel decides
            // for the board. With ProgMax 2000000, a rate of 1000000 is not above half and fails,
            // while 1250000 passes. The flag is worked out only for a run, so its readers below
            // also test setupMode.
            board.HighSpeed16 = board.BoardSampleRate > board.SampleRates.ProgMax / 2 &&
                                board.BoardSampleRate > 999999 && board.AICount() > 0 && mode && mode->IIRFilter;
        }
    }
    // 5. The jobs of the last run.
    cntJobs_.Clear();
    diJobs_.Clear();
    aiJobs_.Clear();
    // The entries hold raw pointers to the jobs just cleared, so both kinds of list must be
    // emptied together.
    aiEntries_.clear();
    cntEntries_.clear();
    diEntries_.clear();
    com::WordBool reduced = 0;
    if (const auto daq = HostDaq())
        Check(daq->Get_ReducedData(&reduced), "IDaq.ReducedData");

    // 6. Analog channels.
    bool anyAnalog = false;
    // The collective switch-off below is sent only if at least one used board has analog channels.
    for (int32_t u = 0; u < boards_.UsedCount(); ++u)
        anyAnalog = anyAnalog || boards_.UsedBoard(u)->AICount() > 0;
    if (anyAnalog)
        setStr("BoardIDAll/AIAll", "Used", "False");
    for (int32_t i = 0; i < hostAI; ++i) {
        TAIProps* ai = boards_.AIChannel(i);
        if (!ai)
            continue;
        TBoard& board = *boards_.BoardOfAIChannel(i);
        // Two bytes per sample if 16 bits are selected or if a run forces them through
        // HighSpeed16, otherwise four; a width of 24 therefore takes 4. Step 11 writes
        // ResolutionAI by the same rule, and the two must agree or the ring would be read with the
        // wrong sample size.
        const bool narrow = board.AIResolutions.SelectedSampleWidth() == 16 || (board.HighSpeed16 && !setupMode);
        ai->SampleBytes = narrow ? 2 : 4;
        const com::ComPtr<host::IChannel> channel = HostAIChannel(i);
        // Setup takes each channel the host provides; a run takes only those marked as used.
        // Counters, digital inputs and the buffer limits in StartAcquisition follow the same rule.
        if (!channel || (!setupMode && !HostUsed(channel.Get())))
            continue;
        WriteChannelSettings(i, prefix);
        // Turns the channel on again after all analog channels were switched off at the start of
        // this step.
        setStr(ai->Target, "Used", "True");
        if (board.AI(0)->CANCapable && board.AI(0)->UsedAsCAN)
            setStr(board.Target + "/AI0", "Mode", "CAN");
        ai->Used = true;
        board.Active = true;
        // The list owns the job and Add hands back a base pointer, which is cast to the type just
        // created. The entry next to it only borrows the job.
        auto* job = static_cast<TOrvanAIJob*>(aiJobs_.Add(std::make_unique<TOrvanAIJob>(channel, reduced != 0)));
        aiEntries_.push_back({&board, ai, job, i});
    }
    for (int32_t u = 0; u < boards_.UsedCount(); ++u) {
        TBoard& board = *boards_.UsedBoard(u);
        if (board.AICount() == 0)
            continue;
        // Enabled channels come first on a board: with 8 channels and 6 enabled, 6 and 7 are
        // switched off.
        for (int32_t c = board.EnabledAIChannels; c < board.AICount(); ++c)
            setStr(board.AI(c)->Target, "Used", "False");
        // Sent once per board after all its text settings, so it covers everything written above.
        ORVAN_SET_I32(board.BoardID, CMD_UPDATE_PARAM_AI, 100000, prefix);
    }

    // 7. Counters.
    for (int32_t i = 0; i < hostCNT; ++i) {
        // A false result ends the loop: the counters after it get no job in this preparation.
        if (!CntSetHW(i, setupMode))
            break;
        TCNTProps* counter = boards_.CNTChannel(i);
        const com::ComPtr<host::ICNTChannel> host = HostCounter(i);
        if (!counter || !host)
            continue;
        com::ComPtr<host::IChannel> main;
        // The used mark is read from the counter's main channel, not from the counter object.
        Check(host->Get_MainChannel(main.Put()), "ICNTChannel.MainChannel");
        if (!setupMode && !HostUsed(main.Get())) {
            setStr(counter->Target, "Used", "False");
            setStr(counter->Target, "UsedSub", "False");
            continue;
        }
        setStr(counter->Target, "Used", "True");
        TBoard& board = *boards_.BoardOfCNTChannel(i);
        counter->Used = true;
        board.Active = true;
        // The job starts from the counter's present settings. They are copied except for the last
        // value, which it reaches by pointer.
        auto job = std::make_unique<TOrvanCNTJob>(host, app_, counter->HoldLast);
        job->SecondWord = counter->SecondWord;
        job->InputCount = counter->InputCount;
        job->LevelOn = counter->SubChannelOn;
        // Points into the counter's properties, which must therefore outlive the job.
        job->LastSecond = &counter->LastSecondValue;
        cntEntries_.push_back({&board, counter, static_cast<TOrvanCNTJob*>(cntJobs_.Add(std::move(job)))});
    }
    for (int32_t u = 0; u < boards_.UsedCount(); ++u) {
        TBoard& board = *boards_.UsedBoard(u);
        for (int32_t c = board.EnabledCNTChannels; c < board.CNTCount(); ++c) {
            setStr(board.CNT(c)->Target, "Used", "False");
            setStr(board.CNT(c)->Target, "UsedSub", "False");
        }
        // Covers all counters of the board, so the ones just switched off are updated as well.
        for (int32_t c = 0; c < board.CNTCount(); ++c)
            SendCounterUpdate(*board.CNT(c), prefix);
    }

    // 8. Digital inputs, four lines per host channel.
    for (int32_t u = 0; u < boards_.UsedCount(); ++u) {
        TBoard& board = *boards_.UsedBoard(u);
        for (int32_t k = board.EnabledDIChannels; k < board.DIInputCount(); ++k)
            setStr(board.DIInput(k)->Target, "Used", "False");
        for (int32_t k = 0; k < board.DIInputCount(); ++k) {
            TDiscretProps& line = *board.DIInput(k);
            // A line works as an output only if it can and is enabled as one; a capable but
            // disabled line is an ordinary input.
            setStr(line.Target, "Mode", line.OutputCapable && line.OutputEnabled ? "DIO" : "DI");
        }
    }
    for (int32_t e = 0; e < hostDI; ++e) {
        TDiscretProps* lines[4] = {};
        for (int32_t k = 0; k < 4; ++k) {
            lines[k] = boards_.DIChannel(4 * e + k);
            if (lines[k]) {
                lines[k]->UsedInRun = false;
                setStr(lines[k]->Target, "Used", "False");
            }
        }
        const com::ComPtr<host::IDIChannel> item = HostDigital(e);
        if (!item || !lines[0])
            continue;
        // The used mark and the buffer belong to the IChannel side of the same object, hence the
        // query for that interface.
        const auto samples = com::QueryAs<host::IChannel>(item.Get());
        if (!samples || (!setupMode && !HostUsed(samples.Get())))
            continue;
        // Takes the board from the fourth line if there is one, otherwise from the first.
        TBoard& board = *boards_.BoardOfDIChannel(lines[3] ? 4 * e + 3 : 4 * e);
        for (TDiscretProps* line : lines)
            if (line) {
                line->UsedInRun = true;
                setStr(line->Target, "Used", "True");
            }
        board.Active = true;
        // The board's group of four inputs that holds the channel's first input.
        int32_t group = 0;
        // Looks for the first line's position on its own board, since the host numbering runs on
        // over all boards. Position 4 gives group 1; if the line is not on this board, the group
        // stays 0.
        for (int32_t k = 0; k < board.DIInputCount(); ++k)
            if (board.DIInput(k) == lines[0])
                group = k / 4;
        auto job = std::make_unique<TOrvanDIJob>(samples, item);
        // Step 4 gave the boards the host rate in setup, so nothing has to be repeated there. In a
        // run the board may be slower by its divisor.
        job->RepeatCount = setupMode ? 1 : board.Divisor();
        diEntries_.push_back({&board, group, static_cast<TOrvanDIJob*>(diJobs_.Add(std::move(job)))});
    }
    for (int32_t u = 0; u < boards_.UsedCount(); ++u) {
        TBoard& board = *boards_.UsedBoard(u);
        ORVAN_SET_I32(board.BoardID, CMD_UPDATE_PARAM_DI, 0, prefix);
        // Each preparation clears the outputs of boards that have some, so states set before it do
        // not carry over.
        if (board.DOCount() > 0)
            ORVAN_SET_I32(board.BoardID, CMD_DISCRET_STATE_CLEAR, 100000, prefix);
    }

    // 9. Ring geometry: 100 ms blocks over the setup seconds, else host
    // blocks over two seconds.
    int32_t period = 100;
    if (app_)
        Check(app_->Get_BlockPeriod(&period), "IApp.BlockPeriod");
    // A period below 1 ms would divide by zero: the ring is sized for 1 ms.
    period = std::max(period, 1);
    // Rounded once so that the block sizes of all boards come from the same whole rate.
    const int64_t rounded = RoundRate(sampleRate_);
    for (int32_t u = 0; u < boards_.UsedCount(); ++u) {
        TBoard& board = *boards_.UsedBoard(u);
        int64_t size = 0, count = 0;
        if (setupMode) {
            // At 10000 samples per second a setup block holds 1000, and with 5 setup seconds there
            // are 50 of them.
            size = rounded / 10;
            count = int64_t{setupBufferSeconds_} * 10;
        } else {
            // At 10000 per second, a period of 50 and a divisor of 4 the block holds 500 / 4 = 125
            // samples, and 1000 / 50 * 2 gives 40 blocks. The product is formed in 64 bits, so
            // high rates do not overflow.
            size = ((rounded * period) / 1000) / board.Divisor();
            count = (1000 / period) * 2;
        }
        // Integer division can end at 0, for example at a very low rate, or for the count with a
        // period above 1000. The lower bound keeps at least one block of one sample.
        board.BlockSize = static_cast<int32_t>(std::clamp<int64_t>(size, 1, INT32_MAX));
        board.BlockCount = static_cast<int32_t>(std::clamp<int64_t>(count, 1, INT32_MAX));
    }
    // 10. A board at or above the host rate already runs.
    bool fastBoard = false;
    for (int32_t u = 0; u < boards_.UsedCount(); ++u) {
        const TBoard& board = *boards_.UsedBoard(u);
        fastBoard = fastBoard || (board.Active && board.BoardSampleRate >= sampleRate_);
    }
    // 11. Masters and boards with outputs run even without channels; the
    // ring of every running board.
    for (int32_t u = 0; u < boards_.UsedCount(); ++u) {
        TBoard& board = *boards_.UsedBoard(u);
        const bool master = board.Master || board.BackPanelMaster;
        // An idle board is woken if it is a master, has active outputs, or runs at least at the
        // host rate while no other board does. The first board woken for its rate sets fastBoard,
        // so idle ones after it are passed over.
        const bool skip = !master && !board.HasActiveOutputs() && (board.BoardSampleRate < sampleRate_ || fastBoard);
        if (!skip && !board.Active) {
            // A woken board has no host buffer to limit the transfer. INT32_MAX is one of the two
            // marks that StartAcquisition reads as no limit yet.
            maxSamplesPerCall_ = INT32_MAX;
            if (board.AICount() > 0) {
                // One channel is enough to make the board acquire. It gets no job, so its samples
                // go to no host channel. A board without analog channels uses its first counter
                // instead.
                setStr(board.AI(0)->Target, "Used", "True");
                board.AI(0)->Used = true;
                board.Active = true;
                ORVAN_SET_I32(board.BoardID, CMD_UPDATE_PARAM_AI, 0, prefix);
            } else if (board.CNTCount() > 0) {
                TCNTProps& counter = *board.CNT(0);
                setStr(counter.Target, "Used", "True");
                counter.Used = true;
                board.Active = true;
                // Board counters and ordinary counters are updated by different commands.
                if (counter.IsBoardCounter)
                    ORVAN_SET_I32(board.BoardID, CMD_UPDATE_PARAM_BOARD_CNT, 0, prefix);
                else
                    ORVAN_SET_I32(board.BoardID, CMD_UPDATE_PARAM_CNT, 0, prefix);
            }
            if (board.BoardSampleRate >= sampleRate_)
                fastBoard = true;
        }
        // Still inactive means there is nothing to acquire: the board gets its update but no ring,
        // and steps 12 and 14 mostly pass it by.
        if (!board.Active) {
            ORVAN_SET_I32(board.BoardID, CMD_UPDATE_PARAM_ACQ_ALL, 0, prefix);
            continue;
        }
        // The block computed above may not exceed what BlockScans allows; a result below 1 there
        // still leaves one sample.
        board.BlockSize = std::min(board.BlockSize, std::max(board.BlockScans(), 1));
        if (board.AICount() > 0)
            setStr(board.Target + "/AcqProp", "ResolutionAI",
                   board.HighSpeed16 && !setupMode ? std::string("16")
                                                   : std::to_string(board.AIResolutions.SelectedSampleWidth()));
        // The conditions stop at the first write that fails, and the preparation ends unprepared,
        // because the ring could not have the expected shape.
        if (ORVAN_SET_I32(board.BoardID, CMD_BUFFER_BLOCK_SIZE, board.BlockSize, prefix) ||
            ORVAN_SET_I32(board.BoardID, CMD_GETDATA_TIME_OUT, 10000, prefix) ||
            ORVAN_SET_I32(board.BoardID, CMD_BUFFER_BLOCK_COUNT, board.BlockCount, prefix))
            return;
    }
    // 12. The settings go to the slaves, the enclosure masters, then the master.
    const auto updateAll = [&](TBoard& board, const std::string& kind) {
        // A failed update is reported and followed by a pause of 10 ms; it is not repeated and
        // does not end the preparation.
        if (CheckResult(NetApi().VantSetParam_i32(board.BoardID, VTPXI_CMD_UPDATE_PARAM_ALL, 0),
                        prefix + kind + "VantSetParam_i32(" + std::to_string(board.BoardID) +
                            ", CMD_UPDATE_PARAM_ALL, 0)"))
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    };
    for (int32_t u = 0; u < boards_.UsedCount(); ++u) {
        TBoard& board = *boards_.UsedBoard(u);
        // The three passes do not overlap. A board that is both kinds of master is left for the
        // last pass, and that pass ends at the first master it finds.
        if (board.Active && !board.Master && !board.BackPanelMaster)
            updateAll(board, "Slave.");
    }
    for (int32_t u = 0; u < boards_.UsedCount(); ++u) {
        TBoard& board = *boards_.UsedBoard(u);
        if (board.BackPanelMaster && !board.Master)
            updateAll(board, "BackPanelMaster.");
    }
    for (int32_t u = 0; u < boards_.UsedCount(); ++u) {
        TBoard& board = *boards_.UsedBoard(u);
        if (board.Master) {
            updateAll(board, "Master.");
            break;
        }
    }
    // 13. The synchronisation routing.
    for (int32_t b = 0; b < boards_.Count(); ++b)
        if (!boards_.Boards(b)->SyncOptions.DumbMode)
            UpdateSyncOptions(b, setupMode);
    // 14. Where the rings lie, read as full addresses.
    for (int32_t u = 0; u < boards_.UsedCount(); ++u) {
        TBoard& board = *boards_.UsedBoard(u);
        if (!board.Active)
            continue;
        const std::string id = std::to_string(board.BoardID);
        int delay = 0;
        CheckResult(NetApi().VantGetParam_i32(board.BoardID, VTPXI_CMD_BOARD_ADC_DELAY, &delay),
                    prefix + "VantGetParam_i32(" + id + ", CMD_BOARD_ADC_DELAY)");
        // The delay is not needed to find the ring, so a failed read is only reported; a negative
        // answer counts as 0.
        board.AdcDelay = std::max(delay, 0);
        int64_t start = 0, end = 0;
        int total = 0, block = 0, scan = 0;
        // Read after the block settings of step 11 and the updates of step 12 went out, since
        // these decide the ring. The chain stops at the first failed read and leaves the plug-in
        // unprepared.
        if (CheckResult(NetApi().VantGetParam_i64(board.BoardID, VTPXI_CMD_BUFFER_START_POINTER, &start),
                        prefix + "VantGetParam_i64(" + id + ", CMD_BUFFER_START_POINTER)") ||
            CheckResult(NetApi().VantGetParam_i64(board.BoardID, VTPXI_CMD_BUFFER_END_POINTER, &end),
                        prefix + "VantGetParam_i64(" + id + ", CMD_BUFFER_END_POINTER)") ||
            CheckResult(NetApi().VantGetParam_i32(board.BoardID, VTPXI_CMD_BUFFER_TOTAL_MEM_SIZE, &total),
                        prefix + "VantGetParam_i32(" + id + ", CMD_BUFFER_TOTAL_MEM_SIZE)") ||
            CheckResult(NetApi().VantGetParam_i32(board.BoardID, VTPXI_CMD_BUFFER_ONE_BLOCK_SIZE, &block),
                        prefix + "VantGetParam_i32(" + id + ", CMD_BUFFER_ONE_BLOCK_SIZE)") ||
            CheckResult(NetApi().VantGetParam_i32(board.BoardID, VTPXI_CMD_BUFFER_ONE_SCAN_SIZE, &scan),
                        prefix + "VantGetParam_i32(" + id + ", CMD_BUFFER_ONE_SCAN_SIZE)"))
            return;
        // A ring the jobs could not walk safely is no ring.
        if (start == 0 || end <= start || scan <= 0 || total != end - start) {
            // The total must equal the distance between the addresses: a ring from 4096 to 12288
            // has to report 8192. Even one unfit board ends the whole preparation.
            ReportText("TOrvanDAQ.PreInitiate: board " + id + " reports no usable ring");
            return;
        }
        board.RingStart = static_cast<uintptr_t>(start);
        board.RingEnd = static_cast<uintptr_t>(end);
        board.RingTotalSize = total;
        board.RingBlockSize = block;
        board.RingScanSize = scan;
        // A generic lambda because analog channels and counters are different types with the same
        // ring fields. Digital jobs have no such copy; their entries keep the board and the group.
        const auto copy = [&](auto& channel) {
            channel.RingStart = start;
            channel.RingEnd = end;
            channel.RingSize = total;
            channel.ScanSize = scan;
        };
        // Used also holds for a channel that step 11 switched on just to keep its board running.
        for (auto& ai : board.AIList)
            if (ai->Used)
                copy(*ai);
        for (auto& counter : board.CNTList)
            if (counter->Used)
                copy(*counter);
    }
    // 15. The receivers' UART jobs.
    uartJobs_.Clear();
    const TUartDevice device{NetApi().VantReadDmaUart, NetApi().VantReadDmaUartRawFrame,
                             NetApi().VantFreeDmaUartRawFrame};
    // One job per GPS board, with the text channel of the same index.
    const std::vector<int32_t>& gps = hardware_.GPSBoards;
    for (size_t g = 0; g < gps.size(); ++g) {
        TBoard* board = nullptr;
        // Stops at the first match. A receiver on a board that is not used gets no job.
        for (int32_t u = 0; u < boards_.UsedCount() && !board; ++u)
            if (boards_.UsedBoard(u)->BoardID == gps[g])
                board = boards_.UsedBoard(u);
        if (!board)
            continue;
        ORVAN_SET_I32(board->BoardID, CMD_ASYNC_POLLING_TIME, 10, prefix);
        ORVAN_SET_I32(board->BoardID, CMD_ASYNC_FRAME_SIZE, 2, prefix);
        // Sent after the polling time and the frame size so that both are in place when it
        // arrives.
        ORVAN_SET_I32(board->BoardID, CMD_UPDATE_PARAM_ACQ_TIMING, 0, prefix);
        // If there are fewer text channels than receiver boards, the remaining jobs are created
        // with a null channel.
        const com::ComPtr<host::IChannel> channel =
            g < hardware_.NMEAChannels.size() ? hardware_.NMEAChannels[g] : com::ComPtr<host::IChannel>();
        uartJobs_.Add(std::make_unique<TOrvanUartJob>(board->BoardID, channel, app_, board->GPSUpdateRate, device));
    }
    // The only place that sets the flag: all rings have been read and all jobs built by now.
    prepared_ = true;
}

HRESULT TOrvanDAQ::StartAcquisition(int32_t, com::WordBool mode)
{
    return com::SafeCall([&] {
        StartTransferState();
        // Read before PreInitiate resets the limit. With mode 0, a second start on the same
        // preparation finds a real limit here and does not reduce it again.
        const bool noLimitYet = maxSamplesPerCall_ == -1 || maxSamplesPerCall_ == INT32_MAX;
        // Passing fromStart keeps the applied rate, so starting does not make the next rate check
        // treat the rate as new.
        if (mode != 0)
            PreInitiate(true, true);
        // Without a complete preparation the jobs would read rings that are
        // not there: nothing is started.
        if (!prepared_)
            throw com::EComError(com::E_FAIL, "the acquisition is not prepared");
        hardware_.UpdateGPSUART();
        // The receiver jobs outlive a single acquisition, so their line buffer and clock values
        // are reset. Otherwise half a line from the last run would be joined to the first text of
        // this one.
        for (int i = 0; i < uartJobs_.Count(); ++i) {
            auto& job = static_cast<TOrvanUartJob&>(*uartJobs_.Item(i));
            job.Line.clear();
            job.LineTime = job.LastArrival = job.TimeOffset = job.PreviousHostTime = job.ClockCorrection = 0;
            job.Synchronised = false;
        }
        // Keeps the smallest buffer seen. Negative values are ignored and a negative limit counts
        // as unset, so 8000, 2000 and -1 leave 2000. The cast is preceded by a cap because the
        // product with a divider can exceed 32 bits.
        const auto lower = [&](int64_t value) {
            if (value < 0)
                return;
            if (maxSamplesPerCall_ < 0 || value < maxSamplesPerCall_)
                maxSamplesPerCall_ = static_cast<int32_t>(std::min<int64_t>(value, INT32_MAX));
        };
        const auto bufferSize = [](host::IChannel* channel) {
            int32_t size = 0;
            if (channel)
                Check(channel->Get_BufferSize(&size), "IChannel.BufferSize");
            return size;
        };
        const auto [hostAI, hostCNT, hostDI] = HostChannelCounts();
        for (int32_t j = 0; j < hostAI; ++j) {
            const auto channel = HostAIChannel(j);
            if (!channel || (!hardware_.SetupMode && !HostUsed(channel.Get())))
                continue;
            // One sample in the host's buffer stands for divider samples of the board: 1000 with a
            // divider of 10 allows 10000. The index is checked because the host's channel count
            // may have changed since the dividers were stored.
            const int64_t divider =
                j < static_cast<int32_t>(aiKeptDividers_.size()) && boards_.AIChannel(j)
                    ? std::max(aiKeptDividers_[static_cast<size_t>(j)], 1)
                    : 1;
            lower(int64_t{bufferSize(channel.Get())} * divider);
        }
        for (int32_t j = 0; j < hostCNT; ++j) {
            const auto counter = HostCounter(j);
            com::ComPtr<host::IChannel> main;
            // Stays null without a counter, and the test below then skips it.
            if (counter)
                Check(counter->Get_MainChannel(main.Put()), "ICNTChannel.MainChannel");
            if (main && (hardware_.SetupMode || HostUsed(main.Get())))
                lower(bufferSize(main.Get()));
        }
        for (int32_t j = 0; j < hostDI; ++j) {
            const auto item = HostDigital(j);
            const auto samples = item ? com::QueryAs<host::IChannel>(item.Get()) : com::ComPtr<host::IChannel>();
            if (samples && (hardware_.SetupMode || HostUsed(samples.Get())))
                lower(bufferSize(samples.Get()));
        }
        // Leaves a quarter of the smallest buffer as reserve: 10002 becomes 2500 * 3 = 7500.
        // Dividing first keeps a limit near INT32_MAX from overflowing.
        if (noLimitYet && maxSamplesPerCall_ > 0)
            maxSamplesPerCall_ = (maxSamplesPerCall_ / 4) * 3;
        started_ = HardwareACQStart(true, true);
    });
}

HRESULT TOrvanDAQ::GetSampleRates(com::Variant* rates)
{
    return com::SafeCall([&] {
        // The output pointer is tested inside SafeCall, so a null gives the caller a failure
        // result instead of a write.
        if (!rates)
            throw com::EComError(com::E_POINTER);
        std::vector<int32_t> list;
        for (const std::string& text : GetSelectableSampleRates())
            list.push_back(static_cast<int32_t>(std::strtol(text.c_str(), nullptr, 10)));
        *rates = com::Variant(list);
    });
}

std::vector<std::string> TOrvanDAQ::GetSelectableSampleRates() const
{
    bool snap = false;
    double largestLimit = 0;
    for (int32_t u = 0; u < boards_.UsedCount(); ++u) {
        const TBoard& board = *boards_.UsedBoard(u);
        // A positive Limit replaces the programmable maximum of the board.
        const double limit = board.SampleRates.Limit > 0 ? board.SampleRates.Limit : board.SampleRates.ProgMax;
        // Compares the largest limit so far with the next board's maximum. Boards that differ are
        // offered rates from the common standard series, so that one rate can serve them all.
        if (u > 0 && !SameRate(largestLimit, board.SampleRates.ProgMax))
            snap = true;
        largestLimit = std::max(largestLimit, limit);
    }
    // The set sorts the rates and merges those that become equal by rounding or snapping.
    std::set<int64_t> rates;
    for (int32_t u = 0; u < boards_.UsedCount(); ++u) {
        const TBoard& board = *boards_.UsedBoard(u);
        const double limit = board.SampleRates.Limit > 0 ? board.SampleRates.Limit : board.SampleRates.ProgMax;
        for (double rate : board.SampleRates.Rates) {
            // Each board is filtered by its own limit and by the bounds over all boards. The
            // result is the union of what the boards offer, so a rate may be listed that not all
            // of them know; CheckSampleRate settles that.
            if (rate < boards_.SampleRateMin || rate > boards_.SampleRateMax || rate > limit)
                continue;
            rates.insert(RoundRate(snap ? SnapToStandardRate(rate) : rate));
        }
    }
    std::vector<std::string> list;
    for (int64_t rate : rates)
        list.push_back(std::to_string(rate));
    return list;
}

TOrvanDAQ::TRateCheck TOrvanDAQ::CheckSampleRate(double requested)
{
    TRateCheck check;
    // Without used boards the request is returned as it came.
    check.Rate = requested;
    if (boards_.UsedCount() == 0)
        return check;
    // 1. The limits of the used boards.
    bool snap = false;
    double largestLimit = 0, smallestLimit = 0, smallestMin = 0;
    for (int32_t u = 0; u < boards_.UsedCount(); ++u) {
        const TBoard& board = *boards_.UsedBoard(u);
        const double limit = board.SampleRates.Limit > 0 ? board.SampleRates.Limit : board.SampleRates.ProgMax;
        if (u > 0 && !SameRate(largestLimit, board.SampleRates.ProgMax))
            snap = true;
        // The first board sets the starting values. Taking the minimum against the initial 0 would
        // keep both minima at 0.
        largestLimit = u == 0 ? limit : std::max(largestLimit, limit);
        smallestLimit = u == 0 ? limit : std::min(smallestLimit, limit);
        smallestMin = u == 0 ? board.SampleRates.ProgMin : std::min(smallestMin, board.SampleRates.ProgMin);
    }
    // With limits of 100 and 100000, a request of 250000 becomes 100000 and one of 0 becomes 100.
    double rate = std::max(std::min(requested, largestLimit), smallestMin);
    if (snap)
        rate = SnapToStandardRate(rate);
    // Kept because rate moves during the search, while the widening steps count from here.
    const double startRate = rate;
    // 2. Whether the rate is new.
    int32_t hostRate = 0;
    if (app_)
        Check(app_->Get_SampleRateInt(&hostRate), "IApp.SampleRateInt");
    bool rateChanged = false;
    // The rate is compared with the applied one only in setup when it differs from the host's, or
    // when nothing has been applied yet. Storing it makes the next check of the same rate report
    // no change, until PreInitiate sets it back to 0.
    if ((hardware_.SetupMode && !SameRate(rate, hostRate)) || appliedRate_ == 0) {
        rateChanged = !SameRate(rate, appliedRate_);
        if (rateChanged)
            appliedRate_ = rate;
    }
    const bool differsFromHost = !SameRate(rate, hostRate);
    // 3. Every used board must accept the rate; the rate is widened step by
    // step when they do not agree.
    std::vector<int32_t> selectable;
    for (const std::string& text : GetSelectableSampleRates())
        selectable.push_back(static_cast<int32_t>(std::strtol(text.c_str(), nullptr, 10)));
    // Starts again from the rate the host asked for, not from the one reached in the search, and
    // takes the next higher entry of the offered list.
    const auto fallback = [&] {
        return static_cast<double>(NextHigherRate(selectable, static_cast<int32_t>(RoundRate(requested))));
    };
    int32_t retries = 0, widenings = 0, fallbacks = 0;
    bool done = false;
    // The search is bounded: at most 77 refused answers, in seven rounds of 11, end it. A pass in
    // which all boards agree ends it at once.
    while (!done) {
        bool accepted = true;
        for (int32_t u = 0; u < boards_.UsedCount() && !done; ++u) {
            TBoard& board = *boards_.UsedBoard(u);
            const bool equal = SameRate(board.BoardSampleRate * board.RateDivisor, rate);
            // Once true this stays true. It has to be decided before UpdateBoardDivider, because
            // it compares the rate and divisor the board had until now.
            if (board.RateDivisor < 1 || (!check.Changed && !equal && (differsFromHost || rateChanged)) ||
                (equal && rateChanged))
                check.Changed = true;
            UpdateBoardDivider(u, rateChanged, rate);
            std::string text = RateText(board.BoardSampleRate);
            // The text carries the proposed rate in and the driver's answer out.
            const int rc = VantGetParam_str(board.Target + "/AcqProp", "SampleRatecheck", text);
            double answer = 0;
            if (rc == 0 && !text.empty() && ParseRate(text, answer)) {
                // The answer is the board's own rate, so it is scaled back up before the
                // comparison: 25000 with a divisor of 4 stands for 100000.
                if (differsFromHost)
                    answer *= board.RateDivisor;
            } else {
                // No readable answer counts as a proposal of the fallback rate.
                answer = fallback();
            }
            if (SameRate(answer, rate))
                continue;
            accepted = false;
            // The board's answer becomes the new proposal. The pass no longer counts as accepted,
            // so all boards are asked again.
            rate = answer;
            ++retries;
            // After 11 refusals the boards are taken to disagree. From a start of 1000 the next
            // proposals are 1003, 1006 and so on up to 1015, capped at the largest limit. Then the
            // fallback rate is tried, and if that round fails too, it is the final result.
            if (retries >= 11) {
                retries = 0;
                if (widenings < 5) {
                    ++widenings;
                    rate = std::min(startRate + 3.0 * widenings, largestLimit);
                } else {
                    rate = fallback();
                    if (++fallbacks >= 2)
                        done = true;
                }
            }
            // If the first board changes the rate, the others can still be asked about the new one
            // in this pass. If a later board does, the ones before it have not seen it, so the
            // pass starts over.
            if (u > 0 || widenings > 5)
                break;
        }
        if (accepted)
            done = true;
    }
    check.Rate = rate;
    // 4. The alias-free span.
    double ratio = 1.0;
    bool negative = false;
    for (int32_t u = 0; u < boards_.UsedCount(); ++u) {
        const TBoard& board = *boards_.UsedBoard(u);
        // With a rate other than the host's, a single divided board is enough to give up on the
        // span; -1 is answered then.
        if (differsFromHost && board.RateDivisor > 1) {
            negative = true;
            break;
        }
        std::string text = RateText(rate);
        const int rc = VantGetParam_str(board.Target + "/AcqProp", "AFSpanCheck", text);
        double answer = 0.8;
        // An unreadable or failed answer is replaced by a ratio of 0.8.
        if (rc != 0 || text.empty() || !ParseRate(text, answer))
            answer = 0.8;
        ratio = std::min(ratio, answer);
    }
    // The smallest ratio counts, capped at 1: answers of 0.8 and 0.4 at a rate of 10000 give a
    // span of 4000. A ratio of 0 or below is replaced by 1.
    if (negative)
        check.Span = -1.0;
    else
        check.Span = rate * (ratio > 0 ? ratio : 1.0);
    (void)smallestLimit;
    return check;
}

com::Variant TOrvanDAQ::SampleRateMessage(const com::Variant& param)
{
    // The Boolean list the host passes is read (one entry per element) and
    // not used further.
    std::vector<bool> flags;
    if (param.IsArray() && param.Length() > 3) {
        const com::Variant list = param.Element(3);
        for (size_t i = 0; list.IsArray() && i < list.Length(); ++i)
            flags.push_back(list.Element(i).AsBoolean());
    }
    // While a filter report is outstanding the boards are not asked: the host gets its own current
    // rate and a span of 0.
    if (filterReevaluation_.Pending) {
        double rate = 0;
        if (app_)
            Check(app_->Get_SampleRate(&rate), "IApp.SampleRate");
        return com::Variant(std::vector<com::Variant>{com::Variant(rate), com::Variant(0.0)});
    }
    // The requested rate is element 1. Without it the request is 0, which CheckSampleRate raises
    // to the smallest rate of the used boards.
    const double requested = param.IsArray() && param.Length() > 1 ? param.Element(1).AsDouble() : 0.0;
    const TRateCheck check = CheckSampleRate(requested);
    filterReevaluation_.Pending = filterReevaluation_.Armed = check.Changed;
    filterReevaluation_.Channel = -1;
    if (check.Changed) {
        // Both flags are cleared before the immediate report, so the next Dispatch does not repeat
        // it.
        filterReevaluation_.Pending = filterReevaluation_.Armed = false;
        ReportFilters(-1, check.Rate);
    }
    return com::Variant(std::vector<com::Variant>{com::Variant(check.Rate), com::Variant(check.Span)});
}

void TOrvanDAQ::ApplyFrameRate()
{
    const std::string prefix = "TOrvanDAQ.ApplyFrameRate.";
    const auto same = [](const std::string& a, const char* b) { return strcasecmp(a.c_str(), b) == 0; };
    // Read once, so all boards are set from the same settings.
    const TSyncSettings settings = SyncSettings();
    TDeviceSyncTarget out(app_.Get());
    for (int32_t u = 0; u < boards_.UsedCount(); ++u) {
        TBoard& board = *boards_.UsedBoard(u);
        // Boards whose sync output carries something else are left alone, and their AUX output is
        // not looked at either.
        if (!same(board.SyncOptions.SyncOutSignal, "Video"))
            continue;
        OutputVideo(board, "IRIG_IO", true, settings, out);
        // The update follows the output it belongs to: INTSIG1 after IRIG_IO here, INTSIG0 after
        // AUX below.
        ORVAN_SET_I32(board.BoardID, CMD_UPDATE_PARAM_INTSIG1, 0, prefix);
        if (same(board.SyncOptions.AUXOutSignal, "Video")) {
            OutputVideo(board, "AUX", true, settings, out);
            ORVAN_SET_I32(board.BoardID, CMD_UPDATE_PARAM_INTSIG0, 0, prefix);
        }
    }
}

void TOrvanDAQ::ChangeUsedBoardList()
{
    const std::string prefix = "TOrvanDAQ.ChangeUsedBoardList.";
    // The jobs were built for the boards used so far: a new preparation
    // must come before the next start.
    prepared_ = false;
    boards_.ClearUsed();
    for (int32_t i = 0; i < boards_.Count(); ++i)
        boards_.Boards(i)->ResetRunState();
    // Opens a board and then resets it. Parsed marks it as open, which is what the loop below goes
    // by.
    const auto open = [&](TBoard& board) {
        ORVAN_SET_I32(board.BoardID, CMD_OPEN_BOARD, 0, prefix);
        board.Parsed = true;
        ORVAN_SET_I32(board.BoardID, CMD_RESET_BOARD, 0, prefix);
    };
    // Acts on transitions only: a disabled board that is open is reset, an enabled one that is not
    // open is opened, and all others stay untouched. Without a loaded driver the loop does not
    // run, but the list below is still rebuilt.
    for (int32_t i = 0; loaded_ && i < boards_.Count(); ++i) {
        TBoard& board = *boards_.Boards(i);
        if (!board.BoardEnabled && board.Parsed) {
            ORVAN_SET_I32(board.BoardID, CMD_RESET_BOARD, 0, prefix);
            board.Parsed = false;
            ORVAN_SET_I32(board.BoardID, CMD_UPDATE_PARAM_MUX, 0, prefix);
        } else if (board.BoardEnabled && !board.Parsed) {
            open(board);
        }
    }
    for (int32_t i = 0; i < boards_.Count(); ++i)
        if (boards_.Boards(i)->BoardEnabled)
            boards_.AddUsed(boards_.Boards(i));
    // The list is never left empty while a board exists: the first board is enabled again. If the
    // loop above has just shut it down, its Parsed is false and it is opened once more.
    if (boards_.UsedCount() == 0 && boards_.Count() > 0) {
        TBoard& first = *boards_.Boards(0);
        first.BoardEnabled = true;
        boards_.AddUsed(&first);
        if (!first.Parsed && loaded_)
            open(first);
    }
    // Comes after the list is complete, including the board that may have been added just above.
    boards_.DetectMasters();
    // The count once: each step looks its channel up over the used boards.
    for (int32_t ch = 0, count = boards_.AIChannelCount(); loaded_ && ch < count; ++ch)
        ReadBackInputOffset(ch, prefix);
}

void TOrvanDAQ::ReleaseAsyncChannels()
{
    hardware_.ReleaseChannels();
    // A UART job without its text channel would write to none: the jobs go
    // with their channels, and the next preparation builds them again.
    for (int i = 0; i < uartJobs_.Count(); ++i)
        static_cast<TOrvanUartJob&>(*uartJobs_.Item(i)).Channel = nullptr;
    uartJobs_.Clear();
}

int32_t TOrvanDAQ::DigitalOutputCount() const
{
    int32_t count = 0;
    for (int32_t u = 0; u < boards_.UsedCount(); ++u)
        count += boards_.UsedBoard(u)->DOCount();
    return count;
}

namespace {

// The index-th enabled output of the used boards, with its board.
template <class Boards>
TDiscretProps* FindOutput(const Boards& boards, int64_t index, TBoard*& owner)
{
    // Numbers the enabled outputs across the boards in list order. If the first board has 2, index
    // 2 is the first output of the next one. The short-circuit matters: index is counted down only
    // for lines that are enabled outputs. owner is written only on a hit.
    for (int32_t u = 0; u < boards.UsedCount(); ++u) {
        TBoard* board = boards.UsedBoard(u);
        for (auto& line : board->DIList)
            if (line->OutputCapable && line->OutputEnabled && index-- == 0) {
                owner = board;
                return line.get();
            }
    }
    return nullptr;
}

}  // namespace

std::vector<std::string> TOrvanDAQ::DigitalOutputNames(size_t count) const
{
    std::vector<std::string> names;
    for (size_t j = 0; j < count; ++j) {
        TBoard* board = nullptr;
        const TDiscretProps* line = FindOutput(boards_, static_cast<int64_t>(j), board);
        // The outputs are numbered without gaps, so the first miss means there are no more. The
        // list may be shorter than count.
        if (!line)
            break;
        names.push_back("Orvan DO " + std::to_string(board->SlotNo) + "/" + std::to_string(line->Number));
    }
    return names;
}

void TOrvanDAQ::ClearDigitalOutputs()
{
    // Does nothing without a loaded driver. The driver's return code is not examined here, unlike
    // in the preparation.
    for (int32_t u = 0; loaded_ && u < boards_.UsedCount(); ++u) {
        TBoard& board = *boards_.UsedBoard(u);
        if (board.DOCount() > 0)
            NetApi().VantSetParam_i32(board.BoardID, VTPXI_CMD_DISCRET_STATE_CLEAR, 100000);
    }
}

void TOrvanDAQ::SetDigitalOutput(int32_t index, bool state)
{
    TBoard* board = nullptr;
    // Uses the same numbering as DigitalOutputNames, so the position of a name is the index to
    // pass. A negative or unknown index is ignored without an error.
    const TDiscretProps* line = index >= 0 ? FindOutput(boards_, index, board) : nullptr;
    if (!line || !loaded_)
        return;
    // The driver addresses the output by the line's number on its board, not by the index the host
    // passed.
    NetApi().VantSetParam_i32(board->BoardID, state ? VTPXI_CMD_DISCRET_STATE_SET : VTPXI_CMD_DISCRET_STATE_CLEAR,
                              line->Number);
}

}  // namespace orvan
