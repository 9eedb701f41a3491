/*
 * Starts and stops the used boards by role and looks after their timing and start sources.
 * UpdateTimingDevices applies routing and time and fills GPSBoards, whose UARTs HardwareACQStart
 * opens and drains before it starts slaves and masters as separate steps. During a run
 * HandleEncSyncRunning switches the start source of enclosures on the sync cable, and
 * CheckEncSyncState watches that cable. HardwareACQStop puts the sources back before it stops the
 * boards. AcqStarted records which boards run, so a repeated start or stop takes up only those
 * still due.
 */
#include "HardwareStartStop.h"

#include <strings.h>

#include <algorithm>
#include <ctime>
#include <initializer_list>

#include "DaqLoggerLow.h"
#include "SyncOptions.h"
#include "VantPxiNet_Load.h"
#include "platform/host/daq_host.h"
#include "vantpxi_err.h"

namespace orvan {

namespace {

// A start of the masters deferred this many times in a row tells the host,
// and again every kDeferralRepeat deferrals after.
constexpr int32_t kDeferralNotice = 10;
constexpr int32_t kDeferralRepeat = 100;
// A drain read that returned this many frames or more is followed by another.
constexpr int kDrainBatch = 5000;
constexpr uint32_t kPollMs = 10;
constexpr uint32_t kStopSettleMs = 50;
constexpr uint64_t kResyncWaitMs = 2000;
constexpr int kSyncLineBit = 0x40;

// Compares exactly, case included, unlike SyncCableBoard.
bool Is(const std::string& s, std::initializer_list<const char*> names)
{
    for (const char* n : names)
        if (s == n)
            return true;
    return false;
}

bool SyncCableBoard(const TBoard& b) { return strcasecmp(b.SyncOptions.SyncInSignal.c_str(), "Sync I/O") == 0; }

// A used board that is inactive and has neither master flag falls into no group, so it is neither
// started nor stopped.
bool IsSlave(const TBoard& b) { return b.Active && !b.Master && !b.BackPanelMaster; }

std::string N(int64_t v) { return std::to_string(v); }

// A function the API table lacks counts as a failed call, so Check reports it and no null pointer
// is called.
int SetI32(int board, int command, int value)
{
    return NetApi().VantSetParam_i32 ? NetApi().VantSetParam_i32(board, command, value) : VTPXI_ERR_PARAM_INVALID;
}

int GetI32(int board, int command, int& value)
{
    return NetApi().VantGetParam_i32 ? NetApi().VantGetParam_i32(board, command, &value) : VTPXI_ERR_PARAM_INVALID;
}

class SystemWall final : public TWallClock {
public:
    std::chrono::system_clock::time_point Now() const override { return std::chrono::system_clock::now(); }
};

}  // namespace

// Gives the calendar time that UpdateTimingInfo writes to a board; the wait there is measured with
// Clock instead.
TWallClock& SystemWallClock()
{
    static SystemWall wall;
    return wall;
}

// Groups the used boards that are not running yet, in used order. Master is tested before
// BackPanelMaster, so a board with both flags is listed once, as a master.
TStartOrder ComputeStartOrder(const TBoards& boards)
{
    TStartOrder order;
    for (int32_t i = 0; i < boards.UsedCount(); ++i) {
        const TBoard& b = *boards.UsedBoard(i);
        if (b.AcqStarted)
            continue;
        if (IsSlave(b))
            order.Slaves.push_back(b.BoardID);
        else if (b.Master)
            order.Masters.push_back(b.BoardID);
        else if (b.BackPanelMaster)
            (b.TimingDevice ? order.TimingBackPanelMasters : order.BackPanelMasters).push_back(b.BoardID);
    }
    return order;
}

// A stopOrder of 1 gives slaves, back-panel masters, masters; any other value turns the groups
// round. With master 0, back-panel master 1 and slave 2 that is 2, 1, 0 or 0, 1, 2.
std::vector<TStopStep> ComputeStopOrder(const TBoards& boards, int32_t stopOrder)
{
    std::vector<TStopStep> slaves, backPanel, masters;
    for (int32_t i = 0; i < boards.UsedCount(); ++i) {
        const TBoard& b = *boards.UsedBoard(i);
        if (!b.AcqStarted)
            continue;
        if (IsSlave(b))
            slaves.push_back({b.BoardID, false});
        else if (b.Master)
            masters.push_back({b.BoardID, true});
        else if (b.BackPanelMaster)
            backPanel.push_back({b.BoardID, true});
    }
    std::vector<TStopStep>& first = stopOrder == 1 ? slaves : masters;
    std::vector<TStopStep>& last = stopOrder == 1 ? masters : slaves;
    std::vector<TStopStep> order = first;
    order.insert(order.end(), backPanel.begin(), backPanel.end());
    order.insert(order.end(), last.begin(), last.end());
    return order;
}

THardwareControl::THardwareControl(TBoards& boards, TChassises& chassises) : boards_(boards), chassises_(chassises) {}

// Takes a BoardID, not a position, and gives nullptr when no used board has that number.
TBoard* THardwareControl::UsedByNumber(int32_t number) const
{
    for (int32_t i = 0; i < boards_.UsedCount(); ++i)
        if (boards_.UsedBoard(i)->BoardID == number)
            return boards_.UsedBoard(i);
    return nullptr;
}

// The callers that use the answer take true as failure, so an if on it opens the error path.
bool THardwareControl::Check(int code, const std::string& text) const { return CheckApiResult(code, text, App); }

// Does nothing without a host. A host that gives no sink or refuses the event leaves only a log
// line, so the caller's work on the boards goes on.
void THardwareControl::PostHostEvent(const std::string& text) const
{
    if (!App)
        return;
    com::ComPtr<host::IEventSink> sink;
    if (com::Failed(App->Get_EventSink(sink.Put())) || !sink || com::Failed(sink->PostEvent(21, text)))
        TDaqLogger::Log("TOrvanDAQ: the host took no event 21 \"" + text + "\"");
}

void THardwareControl::HostDebugText(const std::string& text) const
{
    if (App && com::Failed(App->AddDebugText(text)))
        TDaqLogger::Log("TOrvanDAQ: the host took no debug text \"" + text + "\"");
}

// AcqStarted is set only once the device took the command, so a board that failed is in the next
// start order again and is left out of the stop order. The role serves only the error text.
bool THardwareControl::StartBoard(int32_t number, const char* role)
{
    TBoard* b = UsedByNumber(number);
    if (!b)
        return false;
    if (Check(SetI32(number, VTPXI_CMD_START_ACQUISITION, 0), std::string("TOrvanDAQ.HardwareACQStart.") + role +
                                                                  ".VantSetParam_i32(" + N(number) +
                                                                  ", CMD_START_ACQUISITION, 0)"))
        return false;
    b->AcqStarted = true;
    return true;
}

void THardwareControl::DrainUart(TBoard& b)
{
    const int g = b.BoardID;
    Check(NetApi().VantOpenDmaUart ? NetApi().VantOpenDmaUart(g) : VTPXI_ERR_PARAM_INVALID,
          "TOrvanDAQ.HardwareACQStart.VantOpenDmaUart(" + N(g) + ")");
    Check(NetApi().VantStartDmaUart ? NetApi().VantStartDmaUart(g, 0) : VTPXI_ERR_PARAM_INVALID,
          "TOrvanDAQ.HardwareACQStart.VantStartDmaUart(" + N(g) + ", 0)");
    b.UartOpen = true;
    // Whatever the receiver sent before the start is of no use: read and
    // give back until a read returns less than a full batch.
    int count = 0;
    // Reads of 5000, 5000 and 120 frames make three rounds. A failed read sets count to 0, which
    // ends the loop instead of trying again.
    do {
        Sleeper->SleepMilliseconds(kPollMs);
        UartRawFrame* frames = nullptr;
        count = 0;
        const int rc = NetApi().VantReadDmaUartRawFrame ? NetApi().VantReadDmaUartRawFrame(g, &frames, &count)
                                                        : VTPXI_ERR_PARAM_INVALID;
        if (Check(rc, "TOrvanDAQ.HardwareACQStart.VantReadDmaUartRawFrame(" + N(g) + ")"))
            count = 0;
        else if (count > 0)
            Check(NetApi().VantFreeDmaUartRawFrame(g, count),
                  "TOrvanDAQ.HardwareACQStart.VantFreeDmaUartRawFrame(" + N(g) + ", " + N(count) + ")");
    } while (count >= kDrainBatch);
}

// Answers whether the masters may start. It does not wait for a board to become ready: it counts a
// deferral and returns false, and the start has to be called again. Setup mode skips the timing
// altogether.
bool THardwareControl::TimingReady()
{
    if (SetupMode)
        return true;
    const TTimingEnv env{*Clock, App};
    bool ready = true;
    TBoard* waiting = nullptr;
    for (int32_t i = 0; i < boards_.UsedCount(); ++i) {
        TBoard& b = *boards_.UsedBoard(i);
        if (!b.TimingDevice || b.AcqStarted)
            continue;
        ResyncTiming(b, env);
        Sleeper->SleepMilliseconds(kPollMs);
        // After the first board that is not ready, the later ones are still resynchronised but no
        // longer asked for their state, so the message names the first.
        if (ready && !TimingStateOK(b, env)) {
            ready = false;
            waiting = &b;
        }
    }
    if (ready) {
        deferrals_ = 0;
        return true;
    }
    ++deferrals_;
    const std::string text = "TOrvanDAQ.HardwareACQStart: the masters wait for the timing of " + waiting->Target +
                             " (state " + N(waiting->TimingLastState) + ", " + N(deferrals_) + " start(s) deferred, " +
                             N(waiting->TimingFailedReads) + " failed state read(s))";
    TDaqLogger::Log(text);
    // Each deferral is logged, but the host hears only of numbers 10, 110, 210 and so on.
    if (deferrals_ == kDeferralNotice || (deferrals_ > kDeferralNotice && (deferrals_ - kDeferralNotice) % kDeferralRepeat == 0))
        HostDebugText(text);
    return false;
}

// Starts the groups asked for. After false, boards already started keep running and the next call
// passes over them, so the slaves start once while the masters may need several calls.
bool THardwareControl::HardwareACQStart(bool masters, bool slaves)
{
    LastSampleCount = 0;
    BasePosition = 0;
    // UartOpen keeps a repeated start from opening and draining the same UART again.
    for (int32_t g : GPSBoards)
        if (TBoard* b = UsedByNumber(g); b && !b->UartOpen)
            DrainUart(*b);
    CheckDeviation = !SetupMode;
    for (int32_t i = 0; i < boards_.UsedCount(); ++i) {
        TBoard& b = *boards_.UsedBoard(i);
        b.ResyncPending = b.Resynced = false;
        b.ClearSampleCounters();
    }
    // Taken once before the first start, so the flags StartBoard sets do not change the lists
    // being walked.
    const TStartOrder order = ComputeStartOrder(boards_);
    if (slaves) {
        for (int32_t n : order.Slaves)
            if (!StartBoard(n, "Slave"))
                return false;
        for (int32_t n : order.BackPanelMasters)
            if (!StartBoard(n, "BackPanelMaster"))
                return false;
    }
    if (masters) {
        if (!TimingReady())
            return false;
        for (int32_t n : order.TimingBackPanelMasters)
            if (!StartBoard(n, "Master"))
                return false;
        for (int32_t n : order.Masters)
            if (!StartBoard(n, "Master"))
                return false;
    }
    return true;
}

bool THardwareControl::HardwareACQStop(bool preview)
{
    RunningConfirmed = false;
    // A start source that could not be restored is reported by the check;
    // the boards are stopped all the same, or they would go on acquiring
    // with the host believing them stopped.
    const bool restoreFailed = HandleEncSyncStopPrepare(preview);
    for (const TStopStep& step : ComputeStopOrder(boards_, StopOrder)) {
        // The first failed stop ends the call. That board and those not reached keep AcqStarted,
        // so another stop takes them up.
        if (Check(SetI32(step.Board, VTPXI_CMD_STOP_ACQUISITION, 0),
                  std::string("TOrvanDAQ.HardwareACQStop.") + (step.Master ? "Master" : "Slave") +
                      ".VantGetParam_i32(" + N(step.Board) + ", CMD_STOP_ACQUISITION, 0)"))
            return false;
        // Not null: the step was built from this same list of used boards.
        UsedByNumber(step.Board)->AcqStarted = false;
    }
    Sleeper->SleepMilliseconds(kStopSettleMs);
    for (int32_t g : GPSBoards) {
        TBoard* b = UsedByNumber(g);
        if (!b || !b->UartOpen)
            continue;
        Check(NetApi().VantStopDmaUart ? NetApi().VantStopDmaUart(g, 0) : VTPXI_ERR_PARAM_INVALID,
              "TOrvanDAQ.HardwareACQStop.VantStopDmaUart(" + N(g) + ", 0)");
        Check(NetApi().VantCloseDmaUart ? NetApi().VantCloseDmaUart(g) : VTPXI_ERR_PARAM_INVALID,
              "TOrvanDAQ.HardwareACQStop.VantCloseDmaUart(" + N(g) + ")");
        b->UartOpen = false;
    }
    // Answers false although all boards stopped when a start source could not be put back.
    return !restoreFailed;
}

void THardwareControl::UpdateTimingDevices()
{
    // Holds board numbers and is rebuilt from empty, so a board that no longer lists GPS drops
    // out.
    GPSBoards.clear();
    for (int32_t i = 0; i < boards_.UsedCount(); ++i)
        if (ListContains(boards_.UsedBoard(i)->TimeSources, "GPS"))
            GPSBoards.push_back(boards_.UsedBoard(i)->BoardID);
    if (!UpdateSyncOptions && boards_.UsedCount() > 0)
        TDaqLogger::Log("TOrvanDAQ.UpdateTimingDevices: the synchronisation routing is not there; the boards keep theirs");
    for (int32_t i = 0; i < boards_.UsedCount(); ++i) {
        TBoard& b = *boards_.UsedBoard(i);
        b.ResetRunState();
        if (UpdateSyncOptions)
            UpdateSyncOptions(b, false);
    }
    // A separate loop, so every board has its new routing before the first one is told to apply
    // its parameters.
    for (int32_t i = 0; i < boards_.UsedCount(); ++i) {
        const int n = boards_.UsedBoard(i)->BoardID;
        Check(SetI32(n, VTPXI_CMD_UPDATE_PARAM_ACQ_ALL, 0),
              "TOrvanDAQ.UpdateTimingDevices.VantSetParam_i32(" + N(n) + ", CMD_UPDATE_PARAM_ACQ_ALL, 0)");
    }
    UpdateGPSUART();
    // The time of the master board and of every used board that gives its
    // own time to others.
    std::vector<int32_t> positions;
    // UpdateTimingInfo takes a position among all boards, which differs from the index in the used
    // list, so the board is found by its address. The search in positions keeps a master that also
    // gives out PPS from being set twice.
    const auto add = [&](const TBoard* board) {
        for (int32_t p = 0; p < boards_.Count(); ++p)
            if (boards_.Boards(p) == board && std::find(positions.begin(), positions.end(), p) == positions.end())
                positions.push_back(p);
    };
    if (boards_.UsedCount() > 0)
        add(boards_.UsedBoard(-1));
    for (int32_t i = 0; i < boards_.UsedCount(); ++i)
        if (Is(boards_.UsedBoard(i)->SyncOptions.SyncOutSignal, {"PPS", "IrigB_DC"}))
            add(boards_.UsedBoard(i));
    for (int32_t p : positions)
        UpdateTimingInfo(p, true);
}

// The position must be valid; only an empty board list is caught. setTime allows the computer's
// time to be written where the board's input brings none.
void THardwareControl::UpdateTimingInfo(int32_t position, bool setTime)
{
    if (boards_.Count() == 0)
        return;
    TBoard& b = *boards_.Boards(position);
    const int n = b.BoardID;
    const auto update = [&] {
        Check(SetI32(n, VTPXI_CMD_UPDATE_PARAM_ACQ_TIMING, 0),
              "TOrvanDaq.UpdateTimingInfo.VantSetParam_i32(" + N(n) + ", CMD_UPDATE_PARAM_ACQ_TIMING, 0)");
    };
    if (b.IrigIO && !b.TimingDevice) {
        update();
        return;
    }
    const std::string& in = b.SyncOptions.SyncInSignal;
    const std::string& out = b.SyncOptions.SyncOutSignal;
    if (Is(out, {"IrigB_DC", "PPS"}) || in == "PPS") {
        // IRIG and GPS inputs carry their own time, which must not be overwritten. PPS marks only
        // the start of each second, so with a PPS input the date and time still come from the
        // computer.
        if (Is(in, {"IrigA_DC", "IrigA_AC", "IrigA_TTL", "IrigB_DC", "IrigB_AC", "IrigB_TTL", "GPS"}) || !setTime) {
            update();
        } else {
            const std::time_t now = std::chrono::system_clock::to_time_t(Wall->Now());
            std::tm utc{};
            gmtime_r(&now, &utc);
            const std::string target = b.Target + "/AcqProp/Timing/SystemTime";
            // Day counts from 1 and Sec from midnight UTC: 1 February, 01:02:03 gives Day 32 and
            // Sec 3723. The three items are written first and applied together by the update that
            // follows.
            for (const auto& [item, value] :
                 {std::pair<const char*, int>{"Year", utc.tm_year + 1900}, {"Day", utc.tm_yday + 1},
                  {"Sec", utc.tm_hour * 3600 + utc.tm_min * 60 + utc.tm_sec}})
                Check(VantSetParam_str(target, item, N(value), false),
                      "VantSetParam_str( " + target + ", " + item + ", " + N(value) + ")");
            update();
            const std::string text = "TOrvanDaq.UpdateTimingInfo.VantSetParam_i32(" + N(n) + ", CMD_TIMING_STATE, 0)";
            Check(SetI32(n, VTPXI_CMD_TIMING_STATE, 0), text);
            // The board resynchronises to the new time: wait while it
            // reports the time source locked, at most kResyncWaitMs.
            const uint64_t deadline = Clock->NowMilliseconds() + kResyncWaitMs;
            int state = 0;
            // Reads at least once and blocks the caller meanwhile. A failed read or any state
            // other than 2 ends the wait early.
            do {
                Sleeper->SleepMilliseconds(kPollMs);
                if (Check(GetI32(n, VTPXI_CMD_TIMING_STATE, state), text))
                    break;
            } while (Clock->NowMilliseconds() < deadline && state == 2);
        }
    } else if (b.TimingDevice) {
        update();
    }
    b.TimingLastState = 0;
}

// Once all active boards of an enclosure on the sync cable report state 3, sets their start source
// to High and keeps the earlier one for HandleEncSyncStopPrepare. Repeated calls do no harm to
// that: a filled SavedStartSource marks a board as done.
void THardwareControl::HandleEncSyncRunning(bool preview)
{
    if (preview)
        return;
    for (int32_t i = 0; i < boards_.UsedCount(); ++i) {
        const TBoard& x = *boards_.UsedBoard(i);
        if (!x.SavedStartSource.empty() || !SyncCableBoard(x))
            continue;
        const TChassis* enclosure = chassises_.FindById(x.ChassisId);
        if (!enclosure)
            continue;
        // One active board in another state, or one whose state cannot be read, leaves the whole
        // enclosure as it is until a later call.
        bool running = true;
        for (int32_t k = 0; running && k < enclosure->BoardCount(); ++k) {
            const TBoard& y = *enclosure->Boards(k);
            if (!y.Active)
                continue;
            int state = 0;
            // Read in its own statement because the text below shows the state: within one call
            // the order of the arguments is not fixed, and the text could be built too early.
            const int rc = GetI32(y.BoardID, VTPXI_CMD_ACQ_STATE, state);
            running = !Check(rc, "TOrvanDAQ.HandleEncSyncRunning.VantGetParam_i32(" + N(y.BoardID) +
                                     ", CMD_ACQ_STATE, " + N(state) + ")") &&
                      state == 3;
        }
        if (!running)
            continue;
        for (int32_t k = 0; k < enclosure->BoardCount(); ++k) {
            TBoard& y = *enclosure->Boards(k);
            // A board already holding its saved source reads "High" now:
            // reading it again would lose the source to restore.
            if (!y.Active || !y.SavedStartSource.empty())
                continue;
            const std::string target = y.Target + "/AcqStart";
            std::string source;
            const int read = VantGetParam_str(target, "Source", source);
            if (Check(read, "TOrvanDAQ.HandleEncSyncRunning.VantGetParam_str(" + target + ", Source, " + source + ")") ||
                Check(VantSetParam_str(target, "Source", "High", false),
                      "TOrvanDAQ.HandleEncSyncRunning.VantSetParam_str(" + target + ", Source, High)") ||
                Check(SetI32(y.BoardID, VTPXI_CMD_UPDATE_PARAM_ACQ_ROUTE, 0),
                      "TOrvanDAQ.HandleEncSyncRunning.VantSetParam_i32(" + N(y.BoardID) +
                          ", CMD_UPDATE_PARAM_ACQ_ROUTE, 0)"))
                break;
            y.SavedStartSource = source;
        }
    }
}

// Reports changes only. SyncCableLost remembers the last report, so a cable that stays out gives
// one event and not one per call.
void THardwareControl::CheckEncSyncState(bool preview)
{
    if (preview)
        return;
    for (int32_t i = 0; i < boards_.UsedCount(); ++i) {
        TBoard& b = *boards_.UsedBoard(i);
        if (!SyncCableBoard(b))
            continue;
        int lines = 0;
        const int rc = GetI32(b.BoardID, VTPXI_CMD_PXI_LINE_STATE, lines);
        // A failed read tells nothing about the cable, so the remembered state stays.
        if (Check(rc, "TOrvanDAQ.CheckEncSyncState.VantGetParam_i32(" + N(b.BoardID) + ", CMD_PXI_LINE_STATE, " +
                          N(lines) + ")"))
            continue;
        if (lines & kSyncLineBit) {
            if (b.SyncCableLost) {
                HostDebugText("");
                PostHostEvent("Sync Cable connection restored");
                b.SyncCableLost = false;
            }
        } else if (!b.SyncCableLost) {
            b.SyncCableLost = true;
            // The enclosure may not be found; the warning still goes out, with a fixed name and an
            // empty serial number.
            const TChassis* enclosure = chassises_.FindById(b.ChassisId);
            const std::string text = "Check Sync Cable connection for " +
                                     (enclosure ? enclosure->Name : std::string("unknown enclosure")) + "( SNr:" +
                                     (enclosure ? enclosure->SerialNumber : std::string()) + " )";
            HostDebugText(text);
            PostHostEvent(text);
        }
    }
}

// Puts the saved start sources back and, unlike HardwareACQStart and HardwareACQStop, answers true
// on failure. In preview nothing was switched, as HandleEncSyncRunning returns early there too.
bool THardwareControl::HandleEncSyncStopPrepare(bool preview)
{
    if (preview)
        return false;
    bool failed = false;
    for (int32_t i = 0; i < boards_.UsedCount(); ++i) {
        TBoard& b = *boards_.UsedBoard(i);
        if (b.SavedStartSource.empty())
            continue;
        const std::string target = b.Target + "/AcqStart";
        if (Check(VantSetParam_str(target, "Source", b.SavedStartSource, false),
                  "TOrvanDAQ.HandleEncSyncStopPrepare.VantSetParam_str(" + target + ", Source, " + b.SavedStartSource +
                      ")") ||
            Check(SetI32(b.BoardID, VTPXI_CMD_UPDATE_PARAM_ACQ_ROUTE, 0),
                  "TOrvanDAQ.HandleEncSyncStopPrepare.VantGetParam_i32(" + N(b.BoardID) +
                      ", CMD_UPDATE_PARAM_ACQ_ROUTE, 0)")) {
            // The saved source is kept, so the next stop tries this board again; the other boards
            // still get theirs back now.
            failed = true;
            continue;
        }
        // Cleared only after both calls worked. The empty string lets HandleEncSyncRunning switch
        // this board again in the next run.
        b.SavedStartSource.clear();
    }
    return failed;
}

}  // namespace orvan
