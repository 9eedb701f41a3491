#pragma once
// The hardware side of an acquisition run: the used boards started in
// their order (slaves, enclosure back-panel masters, the back-panel masters
// that carry the time source, the system master) and stopped the other way
// round or slaves first; the bring-up of the timing boards and their time;
// the supervision of enclosures that follow a sync cable; the GPS
// receivers' UARTs and host text channels; the absolute time of the run.

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "OrvanChassis.h"

#include "platform/clock.h"
#include "platform/com.h"
#include "platform/host/app.h"

namespace orvan {

// The wall clock the board time and the absolute time are taken from.
class TWallClock {
public:
    virtual ~TWallClock() = default;
    virtual std::chrono::system_clock::time_point Now() const = 0;
};
TWallClock& SystemWallClock();

// The start order of the used boards not yet started, as board numbers:
// the slaves (Active, neither master nor back-panel master), the
// back-panel masters without a time source, then, after the timing boards
// are ready, the back-panel masters with one, and the system master.
struct TStartOrder {
    std::vector<int32_t> Slaves, BackPanelMasters, TimingBackPanelMasters, Masters;
};
TStartOrder ComputeStartOrder(const TBoards& boards);

// One board of the stop order; Master for the system and back-panel
// masters (their log text differs from the slaves').
struct TStopStep {
    int32_t Board = 0;
    bool Master = false;
};
// The started used boards in stop order: stopOrder 0 masters, back-panel
// masters, slaves; 1 slaves, back-panel masters, masters.
std::vector<TStopStep> ComputeStopOrder(const TBoards& boards, int32_t stopOrder);

// A date-time as days since 30 December 1899 (integer days plus the
// milliseconds of the day / 86,400,000). DayOfYear counts 1 January as 1.
// Both raise std::invalid_argument for a year outside 1..9999, a day
// outside the year, or a time of day outside 0:00:00.000..23:59:59.999.
double DateOfDay(int32_t year, int32_t dayOfYear);
double TimeOfDay(int32_t hours, int32_t minutes, int32_t seconds, int32_t milliseconds);

// The GPS receiver's sentence rate of a "GGA_UpdateRate" text: the
// number, 1 for an empty text, a text that is no number, or a value of 0
// or below.
int32_t GPSUpdateRateOf(const std::string& text);

class THardwareControl {
public:
    THardwareControl(TBoards& boards, TChassises& chassises);

    // The host (nullptr: none) and the class id text the host channels are
    // made with.
    host::IApp* App = nullptr;
    std::string ClassId;
    // The waits, their clock and the wall clock (tests give virtual ones).
    const platform::Clock* Clock = &platform::SystemClock();
    platform::Sleeper* Sleeper = &platform::SystemClock();
    const TWallClock* Wall = &SystemWallClock();
    // The synchronisation routing of one board (preview flag), run for
    // every used board by UpdateTimingDevices; empty while the routing is
    // not wired in, which the log then says.
    std::function<void(TBoard&, bool)> UpdateSyncOptions;
    // The current acquisition position in host samples (the absolute-time
    // channel's time stamp); empty: 0.
    std::function<int64_t()> Position;

    // Settings: the stop order (0 "SM -> EM -> Slaves(default)", 1 "Slaves
    // -> EM -> SM") and the absolute-time channel's options.
    int32_t StopOrder = 0;
    bool MountsTimeChannel = false;
    bool TimeChannelUsesTSYear = false;
    bool TimesourceYearToVantSoft = false;

    // Run state shared with the acquisition preparation and the data loop.
    bool SetupMode = false;
    bool RunningConfirmed = false;
    bool CheckDeviation = false;
    int64_t LastSampleCount = 0;
    int64_t BasePosition = 0;
    std::vector<int32_t> GPSBoards;
    std::vector<com::ComPtr<host::IChannel>> NMEAChannels;
    com::ComPtr<host::IChannel> AbsTimeChannel;

    // Starts the used boards not yet started: slaves when slaves is set,
    // masters when masters is set and the timing boards are ready. True
    // when every step asked for ran.
    bool HardwareACQStart(bool masters, bool slaves);
    // Restores the start sources, stops the started boards in StopOrder
    // and closes the GPS UARTs. False when a stop or a restore failed.
    bool HardwareACQStop(bool preview);
    // The timing boards after setup changes: GPS board list, routing,
    // acquisition update, GPS UARTs and the time refresh.
    void UpdateTimingDevices();
    // The time of board position (in the list of all boards); setTime lets
    // a board that takes its time from the computer set it.
    void UpdateTimingInfo(int32_t position, bool setTime);
    // Sync-cable enclosures while running (no-ops in preview).
    void HandleEncSyncRunning(bool preview);
    void CheckEncSyncState(bool preview);
    // True when restoring a saved start source failed on some board.
    bool HandleEncSyncStopPrepare(bool preview);
    // Consecutive starts deferred at the timing gate.
    int32_t TimingDeferrals() const { return deferrals_; }

    // GPS receivers and absolute time (TimingGPS.cpp).
    void UpdateGPSUART();
    void MountNMEAChannels();
    void MountAbsTimeChannel();
    void ReleaseChannels();
    // Days since 30 December 1899; 0 when not available.
    double Timing_GetAbsTime();
    bool AskedForRestart();

private:
    TBoard* UsedByNumber(int32_t number) const;
    bool Check(int code, const std::string& text) const;
    bool StartBoard(int32_t number, const char* role);
    // The timing gate before the masters: false defers their start.
    bool TimingReady();
    void DrainUart(TBoard& board);
    void PostHostEvent(const std::string& text) const;
    void HostDebugText(const std::string& text) const;

    TBoards& boards_;
    TChassises& chassises_;
    int32_t deferrals_ = 0;
};

}  // namespace orvan
