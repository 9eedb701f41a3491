/*
 * Derives what a board may use as sync input, sync output and AUX signal from its roles and
 * hardware flags, and repairs or proposes settings from those lists. The output and AUX lists
 * depend on the chosen sync input, so the input has to be settled before they are built. The
 * second half watches timing boards: each check reads the device's state, compares it with the
 * last one and moves a resync deadline kept in the board. A resync is issued only after that
 * deadline has passed.
 */
#include "SyncOptions.h"

#include <strings.h>

#include <ctime>
#include <initializer_list>

#include "BoardReader.h"
#include "DaqLoggerLow.h"
#include "VantPxiNet_Load.h"
#include "platform/clock.h"
#include "vantpxi_err.h"

namespace orvan {

namespace {

// Compares exactly, case included, unlike ListContains.
bool OneOf(const std::string& s, std::initializer_list<const char*> names)
{
    for (const char* n : names)
        if (s == n)
            return true;
    return false;
}

// "Sync I/O" is left out because a board that takes its sync from that line is not offered the
// same line as its output.
#define ORVAN_SYNC_ALL_BUT_SYNC_IO \
    "System", "GPS", "IrigA_DC", "IrigA_AC", "IrigA_TTL", "IrigB_DC", "IrigB_AC", "IrigB_TTL", "PPS", \
        "Aux as Trigger", "IRIG as Trigger"

// The IRIG sync-input name of a property document's IRIG code, "" for none.
std::string IrigName(const std::string& code)
{
    static const char* const table[][2] = {{"CodeA_AC", "IrigA_AC"}, {"CodeA_DC", "IrigA_DC"},
                                           {"CodeA_TTL", "IrigA_TTL"}, {"CodeB_AC", "IrigB_AC"},
                                           {"CodeB_DC", "IrigB_DC"}, {"CodeB_TTL", "IrigB_TTL"}};
    for (const auto& row : table)
        if (SameTextCI(code, row[0]))
            return row[1];
    return {};
}

std::chrono::milliseconds Now(const TTimingEnv& env)
{
    return std::chrono::milliseconds(env.clock.NowMilliseconds());
}

// A point of the plug-in's clock as the wall-clock date and time it stands
// for ("YYYY-MM-DD hh:mm:ss.mmm").
std::string DateTimeText(const TTimingEnv& env, std::chrono::milliseconds at)
{
    // The plug-in's clock need not start at the wall clock's epoch, so only the distance from now
    // is carried over: a deadline 5000 ms ahead prints as the current time plus five seconds.
    const auto wall = std::chrono::system_clock::now() + (at - Now(env));
    const std::time_t seconds = std::chrono::system_clock::to_time_t(wall);
    std::tm tm{};
    localtime_r(&seconds, &tm);
    char text[64];
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(wall.time_since_epoch()).count() % 1000;
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%03d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                  tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(ms));
    return text;
}

// Reads the board's timing state; false (logged and counted) when the
// result check counts the read as failed.
bool ReadTimingState(TBoard& board, const TTimingEnv& env, const char* caller, int32_t& state)
{
    int value = 0;
    // If the driver function is not loaded, an error code takes its place and goes through the
    // same check, log and count as a failed call.
    const int rc = NetApi().VantGetParam_i32 ? NetApi().VantGetParam_i32(board.BoardID, VTPXI_CMD_TIMING_STATE, &value)
                                             : VTPXI_ERR_PARAM_INVALID;
    if (CheckApiResult(rc, std::string(caller) + ".AllBoards.VantGetParam_i32(" + std::to_string(board.BoardID) +
                               ", CMD_TIMING_STATE)",
                       env.app)) {
        ++board.TimingFailedReads;
        return false;
    }
    // Written only on success; a failed read leaves the caller's value alone.
    state = value;
    return true;
}

}  // namespace

bool ListContains(const TStringList& list, const std::string& text)
{
    for (const auto& item : list)
        if (SameTextCI(item, text))
            return true;
    return false;
}

void SyncInChoices(const TBoard& board, TStringList& list)
{
    list.clear();
    // Comes first on purpose: ValidateSyncOptions replaces an unusable input by the first choice.
    list.push_back("System");
    // A board without the back-panel master role gets its sync from inside the chassis, so
    // "System" is its only choice.
    if (!board.BackPanelMaster)
        return;
    // The outer loop fixes the order, PPS before GPS, whatever order the board lists its sources
    // in. Pushing the loop's own name also normalises the case.
    for (const char* source : {"PPS", "GPS"})
        for (const auto& entry : board.TimeSources)
            if (SameTextCI(entry, source))
                list.push_back(source);
    // Codes that the table does not know are left out.
    for (const auto& code : board.IrigOptions)
        if (std::string name = IrigName(code); !name.empty())
            list.push_back(name);
    if (board.Master && board.AuxSource)
        list.push_back("Aux as Trigger");
    if (board.SyncIO)
        list.push_back("Sync I/O");
    if (board.Master && board.IrigIO)
        list.push_back("IRIG as Trigger");
}

// The sync input decides which groups appear. With input "PPS", a back-panel master having
// ExtSync00 and SyncIO is offered "Disable", "Clk and Trig" and "Sync I/O"; with "System" and an
// IRIG connector it also gets "Trigger", "Acquisition Clock" and "Frequency". An input that
// matches no group leaves the list empty.
void SyncOutChoices(const TBoard& board, TStringList& list, const TOrvanSyncOptions* options)
{
    const std::string& s = (options ? *options : board.SyncOptions).SyncInSignal;
    const bool allButSync = OneOf(s, {ORVAN_SYNC_ALL_BUT_SYNC_IO});
    const bool all = allButSync || s == "Sync I/O";
    const bool simple = OneOf(s, {"System", "GPS", "Sync I/O", "Aux as Trigger"});
    // Time signals can be sent out only by a star-hub board, and only while it does not itself
    // follow PPS or IRIG.
    const bool timeOut = OneOf(s, {"System", "GPS"}) && board.StarHubBoard && board.IrigIO;
    list.clear();
    if (all)
        list.push_back("Disable");
    if (timeOut) {
        list.push_back("PPS");
        list.push_back("IrigB_DC");
    }
    if (all && board.ExtSync00)
        list.push_back("Clk and Trig");
    if (allButSync && board.BackPanelMaster && board.SyncIO)
        list.push_back("Sync I/O");
    if (simple && board.IrigIO) {
        list.push_back("Trigger");
        list.push_back("Acquisition Clock");
        list.push_back("Frequency");
        if (board.Master)
            list.push_back("Video");
    }
}

void AUXChoices(const TBoard& board, TStringList& list, const TOrvanSyncOptions& options)
{
    list.clear();
    list.push_back("Disable");
    // A line used as trigger input cannot be driven as well, so "Disable" remains the only choice.
    if (!board.AuxSource || SameTextCI(options.SyncInSignal, "Aux as Trigger"))
        return;
    if (board.Master)
        list.push_back("Video");
    list.push_back("Trigger");
    list.push_back("Acquisition Clock");
    list.push_back("Frequency");
    if (board.StarHubBoard)
        list.push_back("PPS");
}

bool ValidateSyncOptions(TBoard& board)
{
    TOrvanSyncOptions& o = board.SyncOptions;
    bool unchanged = true;
    const auto repair = [&unchanged](std::string& value, const TStringList& choices) {
        // With no choices at all there is nothing to replace the value by, so it stays and counts
        // as unchanged.
        if (ListContains(choices, value) || choices.empty())
            return;
        value = choices.front();
        unchanged = false;
    };
    TStringList choices;
    SyncInChoices(board, choices);
    repair(o.SyncInSignal, choices);
    // Built after the input's repair, because a replaced input changes what the outputs may be. If
    // "GPS" falls back to "System", the output is checked against the choices for "System".
    SyncOutChoices(board, choices, &o);
    repair(o.SyncOutSignal, choices);
    AUXChoices(board, choices, o);
    repair(o.AUXOutSignal, choices);
    return unchanged;
}

// Tries three links in order of preference and takes the first one the board offers. What the
// source sends out comes first, then a time source both can receive, then the shared sync line. A
// source that sends "IrigB_DC" is therefore followed on that signal even if both boards have GPS.
bool FollowSyncSource(const TBoard& board, TOrvanSyncOptions& follower, const TOrvanSyncOptions& source)
{
    TStringList choices;
    SyncInChoices(board, choices);
    for (const char* name : {"PPS", "IrigB_DC", "Sync I/O"})
        if (SameTextCI(source.SyncOutSignal, name) && ListContains(choices, name)) {
            // Stores the table's spelling, which matches the entries of SyncInChoices exactly,
            // case included.
            follower.SyncInSignal = name;
            return true;
        }
    for (const char* name : {"IrigA_DC", "IrigA_AC", "IrigB_DC", "IrigB_AC", "GPS"})
        if (SameTextCI(source.SyncInSignal, name) && ListContains(choices, name)) {
            follower.SyncInSignal = name;
            return true;
        }
    if ((source.SyncIOCapable || source.ExtSync10Capable) && ListContains(choices, "Sync I/O")) {
        follower.SyncInSignal = "Sync I/O";
        return true;
    }
    return false;
}

void ReadSyncOptions(TXMLSetup& xml, const NodePtr& node, TOrvanSyncOptions& o)
{
    const auto flag = [&](const char* name, bool& value) { xml.ReadBoolean(node, name, value, value); };
    const auto number = [&](const char* name, double& value) { xml.ReadDouble(node, name, value, value); };
    const auto text = [&](const char* name, std::string& value) { xml.ReadString(node, name, value, value); };
    flag("DumbMode", o.DumbMode);
    text("SyncInSignal", o.SyncInSignal);
    number("SyncInCLCValue", o.SyncInCLCValue);
    flag("SyncInCLCValid", o.SyncInCLCValid);
    number("SyncInStartDelayValue", o.SyncInStartDelayValue);
    flag("SyncInStartDelayValid", o.SyncInStartDelayValid);
    flag("SyncInFallingEdgeValue", o.SyncInFallingEdgeValue);
    flag("SyncInFallingEdgeValid", o.SyncInFallingEdgeValid);
    text("SyncOutSignal", o.SyncOutSignal);
    number("SyncOutFreqValue", o.SyncOutFreqValue);
    flag("SyncOutFreqValid", o.SyncOutFreqValid);
    text("AUXOutSignal", o.AUXOutSignal);
    number("AUXOutFreqValue", o.AUXOutFreqValue);
    flag("AUXOutFreqValid", o.AUXOutFreqValid);
    flag("AUXOutContOutValue", o.AUXOutContOutValue);
    flag("AUXOutContOutValid", o.AUXOutContOutValid);
    flag("SyncIOCapable", o.SyncIOCapable);
    flag("ExtSync10Capable", o.ExtSync10Capable);
}

void RecordTimingState(TBoard& board, int32_t state)
{
    const int32_t old = board.TimingState;
    const std::string change = std::to_string(old) + "->" + std::to_string(state) + ")";
    bool flagged;
    // An old state of 0 is treated as the first report, and anything but state 2 is flagged.
    if (old == 0) {
        flagged = state != 2;
        TDaqLogger::Log("  initial State (" + change);
    } else {
        // Later on only entering or leaving state 2 counts: 3->2 is flagged, 1->3 is not.
        flagged = (state == 2) != (old == 2);
        if (flagged)
            TDaqLogger::Log(" Change flagged (" + change);
    }
    // Once set, the flag stays set through later calls here.
    board.TimingStateChanged = board.TimingStateChanged || flagged;
    board.TimingState = state;
}

bool TestTimingState(TBoard& board, const TTimingEnv& env, int32_t& state)
{
    using std::chrono::milliseconds;
    if (!board.TimingDevice)
        return true;
    int32_t read = 0;
    // The caller's state and the deadline both stay as they are when the read fails.
    if (!ReadTimingState(board, env, "TBoard.TestTimingState", read))
        return true;
    const milliseconds now = Now(env);
    board.TimingLastCheck = now;
    const int32_t last = board.TimingLastState;
    // A last state of 0 is handled as the first reading: 4 and 5 may be resynced at once, other
    // states get five seconds to settle.
    if (last == 0) {
        board.TimingResyncDeadline = (read == 4 || read == 5) ? now : now + milliseconds(5000);
    } else if (read == 2) {
        // Pushed ahead on each check in state 2, so the deadline cannot pass while such checks
        // keep coming at least every two seconds.
        board.TimingResyncDeadline = now + milliseconds(2000);
    } else if (read != last) {
        // Only a change of state moves the deadline. Going from 1 to 5 at 10000 ms sets it to
        // 10000, going from 1 to 3 sets it to 15000; an unchanged state lets it run out.
        board.TimingResyncDeadline = (read == 5 || read == 6) ? now : now + milliseconds(5000);
        TDaqLogger::Log(board.Target + ": Timing State Transition : " + std::to_string(last) + " -> " +
                        std::to_string(read));
        TDaqLogger::Log(board.Target + ": Extending Timeout to : " + DateTimeText(env, board.TimingResyncDeadline));
    }
    board.TimingLastState = read;
    state = read;
    return read == 1;
}

bool TimingStateOK(TBoard& board, const TTimingEnv& env)
{
    int32_t state = 0;
    // This is the full check, so asking also updates the board's last state and deadline.
    return TestTimingState(board, env, state);
}

void ResyncTiming(TBoard& board, const TTimingEnv& env)
{
    int32_t state = 0;
    // The check has to run first, since it may move the deadline compared below.
    if (TestTimingState(board, env, state) || (state != 5 && state != 6))
        return;
    const std::chrono::milliseconds now = Now(env);
    if (now <= board.TimingResyncDeadline)
        return;
    // Moved before the command goes out and whether or not it succeeds, so a board that stays in
    // the same state is resynced at most about every five seconds.
    board.TimingResyncDeadline = now + std::chrono::milliseconds(5000);
    TDaqLogger::Log(board.Target + ": RESYNCING RESYNCING RESYNCING Issuing Sync: " + DateTimeText(env, now));
    TDaqLogger::Log(board.Target + ": Extending Timeout to : " + DateTimeText(env, board.TimingResyncDeadline));
    const int rc = NetApi().VantSetParam_i32 ? NetApi().VantSetParam_i32(board.BoardID, VTPXI_CMD_TIMING_STATE, 0)
                                             : VTPXI_ERR_PARAM_INVALID;
    CheckApiResult(rc,
                   "TBoard.TestTimingState.AllBoards.VantSetParam_i32(" + std::to_string(board.BoardID) +
                       ", CMD_TIMING_STATE, 0)",
                   env.app);
}

bool IsTimingStateOOR(TBoard& board, const TTimingEnv& env)
{
    if (!board.TimingDevice)
        return false;
    int32_t state = 0;
    // Reads the device directly instead of through TestTimingState, so the last state and the
    // deadline are not disturbed.
    return ReadTimingState(board, env, "TBoard.IsTimingStateOOR", state) && state == 6;
}

}  // namespace orvan
