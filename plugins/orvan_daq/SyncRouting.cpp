/*
 * Turns a board's sync settings into ordered lists of parameter writes and sends them to a target,
 * which is either the device or a recorder that only notes them. UpdateSyncOptions leads: it
 * switches outputs off, sets the start delay, then routes sync input, sync output and AUX signal
 * through tables from mode name to routine, and ends with the update commands. Later writes
 * override earlier ones to the same item, so the order of these steps is part of the result.
 * Divided outputs run through one of two internal signals, picked by the connector's name. A
 * positive result is a failure; zero and negative results let the routing go on.
 */
#include "SyncRouting.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <numeric>

#include "BoardReader.h"
#include "DaqLoggerLow.h"
#include "OrvanChassis.h"
#include "Orvan_UtilsUnit.h"
#include "VantPxiNet_Load.h"
#include "vantpxi_err.h"

namespace orvan {

namespace {

// The frequency in hertz of the source the lists call "80MHz"; the divider ratios of the outputs
// are taken from it.
constexpr double kInternalClock = 80000000.0;
// In hertz. OutputVideo reports frequencies from here up but does not write them to the device.
constexpr double kVideoWriteLimit = 200000.0;

// The fixed lists.
const TActionList kMasterList = {
    {"AcqProp", "OperationMode", "Master"}, {"AcqProp", "ExtClk", "False"}, {"AcqProp", "ExtTrigger", "False"}};
const TActionList kSlaveList = {
    {"AcqProp", "OperationMode", "Slave"}, {"AcqProp", "ExtClk", "False"}, {"AcqProp", "ExtTrigger", "PosEdge"}};
const TActionList kTimingList = {
    {"AcqProp", "OperationMode", "Timing"}, {"AcqProp", "ExtClk", "False"}, {"AcqProp", "ExtTrigger", "False"}};
const TActionList kIrigLineOff = {{"Irig_IO", "Inverted", "False"}, {"Irig_IO", "Source", "Disable"}};
// The board supplies MCLK on Trig0 itself; the list for an external clock leaves Trig0 alone and
// sets ExtClk to an edge instead.
const TActionList kSyncIOInternalClock = {
    {"AcqProp", "OperationMode", "Slave"}, {"AcqProp", "ExtClk", "False"},   {"AcqProp", "ExtTrigger", "PosEdge"},
    {"Trig0", "Inverted", "False"},        {"Trig0", "Source", "MCLK"},      {"Trig1", "Inverted", "False"},
    {"Trig1", "Source", "ACQ_Start"},      {"Trig7", "Inverted", "False"},   {"Trig7", "Source", "High"}};
const TActionList kSyncIOExternalClock = {
    {"AcqProp", "OperationMode", "Slave"}, {"AcqProp", "ExtClk", "PosEdge"}, {"AcqProp", "ExtTrigger", "PosEdge"},
    {"Trig1", "Inverted", "False"},        {"Trig1", "Source", "ACQ_Start"}, {"Trig7", "Inverted", "False"},
    {"Trig7", "Source", "High"}};
const TActionList kClkAndTrig = {{"ExtSync00", "Inverted", "False"}, {"ExtSync00", "Source", "ACQ_Start"},
                                 {"ExtSync01", "Inverted", "False"}, {"ExtSync01", "Source", "ACQ_Clk"},
                                 {"ExtSync02", "Inverted", "False"}, {"ExtSync02", "Source", "Disable"}};
// Low on Trig7 belongs to the sending side; the two sync-input lists above set High.
const TActionList kSyncIOOut = {{"Trig7", "Inverted", "False"}, {"Trig7", "Source", "Low"}};
const TActionList kPPSOut = {{"Irig_IO", "Inverted", "False"}, {"Irig_IO", "Source", "PPS"}};
const TActionList kTriggerOut = {{"Irig_IO", "Inverted", "False"}, {"Irig_IO", "Source", "ACQ_Start"}};
const TActionList kAuxDisable = {{"AUX", "Inverted", "False"}, {"AUX", "Source", "Disable"}};
const TActionList kAuxTrigger = {{"AUX", "Inverted", "False"}, {"AUX", "Source", "ACQ_Start"}};
const TActionList kAuxPPS = {{"AUX", "Inverted", "False"}, {"AUX", "Source", "PPS"}};
const TActionList kTrig7Off = {{"Trig7", "Source", "Disable"}};
const TActionList kExtSyncOff = {
    {"ExtSync00", "Source", "Disable"}, {"ExtSync01", "Source", "Disable"}, {"ExtSync02", "Source", "Disable"}};
const TActionList kIrigOff = {{"Irig_IO", "Source", "Disable"}};
const TActionList kSystemTime = {{"AcqProp/Timing", "TimeSource", "System"}};
const TActionList kGPSTime = {{"AcqProp/Timing", "TimeSource", "GPS"}};
const TActionList kStarHubClock = {{"StarHub", "Inverted", "False"}, {"StarHub", "Source", "VCXO_CLK"}};

// Keeps the order of the lists, which is the order in which the parameters are written.
TActionList Joined(std::initializer_list<const TActionList*> lists)
{
    TActionList out;
    for (const TActionList* l : lists)
        out.insert(out.end(), l->begin(), l->end());
    return out;
}

// One board's routing on its way to the target.
struct Routing {
    // References only, so a Routing must not outlive the call that made it. The board is writable
    // because some output routines update its divisor or video frequency.
    TBoard& board;
    const TSyncSettings& settings;
    TSyncTarget& out;
    bool preview;

    // True when the list did not fail.
    bool Apply(TActions list) const { return out.Apply(board.Target, list) <= 0; }
    bool Apply(std::initializer_list<TActionSequence> list) const
    {
        // The view points into the caller's braces, which live until the call returns; a target
        // that keeps actions has to copy them, as the recorder does.
        return Apply(TActions(list.begin(), list.size()));
    }
};

// "AcqProp" "StartCounter" of the time-source modes: 1 in the setup
// preview or without a host rate, else the host rate.
TActionSequence StartCounter(const TSyncSettings& s)
{
    return {"AcqProp", "StartCounter", s.SetupMode || s.SampleRate == 0 ? "1" : PointNumberText(s.SampleRate)};
}

// The "System" mode's start counter: the boards' common multiple over the
// board's own divider, so that divided boards start in step.
TActionSequence SystemStartCounter(const TBoard& b, const TSyncSettings& s)
{
    if (s.SetupMode || b.RateDivisor <= 0 || !b.Active)
        return {"AcqProp", "StartCounter", "1"};
    // With divisors 4 and 5 the common multiple is 20: the first board counts 5 of its slower
    // ticks and the second 4, and both spans are equal.
    return {"AcqProp", "StartCounter", std::to_string(s.DividerLCM / b.RateDivisor)};
}

// A setting's value names a mode, case aside.
bool IsMode(const std::string& value, std::string_view name)
{
    // The length test settles most comparisons before any characters are read.
    return value.size() == name.size() &&
           (value == name || strncasecmp(value.data(), name.data(), name.size()) == 0);
}

// The IRIG code of a sync-input name ("IrigB_TTL" gives "CodeB_TTL"), ""
// for another name.
std::string IrigCode(const std::string& name)
{
    static constexpr std::string_view kNames[] = {"IrigA_AC", "IrigA_DC", "IrigA_TTL",
                                                  "IrigB_AC", "IrigB_DC", "IrigB_TTL"};
    // The code is cut from the table's name rather than the setting's, so it has a fixed case
    // whatever the user's text has.
    for (std::string_view n : kNames)
        if (IsMode(name, n))
            return "Code" + std::string(n.substr(4));
    return {};
}

bool SyncInSystem(const Routing& r)
{
    // The start counter is sent only if the mode list went through.
    return r.Apply(r.board.Master || r.board.BackPanelMaster ? kMasterList : kSlaveList) &&
           r.Apply({SystemStartCounter(r.board, r.settings)});
}

bool SyncInIrig(const Routing& r, const std::string& code)
{
    // The IRIG connector stops being an output before the time source is set, since the time code
    // comes in from outside.
    TActionList list = Joined({&kTimingList, &kIrigLineOff});
    list.push_back({"AcqProp/Timing", "TimeSource", "Irig"});
    list.push_back({"AcqProp/Timing", "OptionIrig", code});
    // The stored value is a thousand times the written one: 2500 is sent as 2.5.
    list.push_back({"AcqProp/Timing", "DelayComp", PointNumberText(r.board.SyncOptions.SyncInCLCValue / 1000)});
    return r.Apply(list) && r.Apply({StartCounter(r.settings)});
}

bool SyncInPPS(const Routing& r)
{
    TActionList list = kTimingList;
    list.push_back({"AcqProp/Timing", "TimeSource", "PPS"});
    list.insert(list.end(), kIrigLineOff.begin(), kIrigLineOff.end());
    if (!r.Apply(list))
        return false;
    const TActionList rest = {
        StartCounter(r.settings),
        {"AcqProp/Timing", "DelayComp", PointNumberText(r.board.SyncOptions.SyncInCLCValue / 1000)}};
    return r.Apply(rest);
}

bool SyncInGPS(const Routing& r)
{
    if (!r.Apply(kTimingList) || !r.Apply({StartCounter(r.settings)}))
        return false;
    // A board without the star hub keeps the "System" time source that UpdateSyncOptions wrote
    // before.
    return !r.board.StarHubBoard || r.Apply(kGPSTime);
}

bool SyncInSyncIO(const Routing& r)
{
    // Only the text "False" selects the internal clock; other values mean that an external one is
    // used.
    return r.Apply(SameTextCI(r.settings.SlaveExtClk, "False") ? kSyncIOInternalClock : kSyncIOExternalClock);
}

// "Aux as Trigger" and "IRIG as Trigger": the line is an input; the board
// starts on its edge when the host asked for a trigger start.
bool SyncInTrigger(const Routing& r, const char* line)
{
    const TActionList list = {{"AcqProp", "OperationMode", r.board.Master ? "Master" : "Slave"},
                              {"AcqProp", "ExtClk", "False"},
                              {"AcqProp", "ExtTrigger", "False"},
                              {line, "Inverted", "False"},
                              {line, "Source", "Disable"}};
    if (!r.Apply(list))
        return false;
    // The trigger stays off in the preview, which must run without waiting for an edge on the
    // line.
    if (r.preview || !r.settings.StartOnTrigger)
        return true;
    const TActionList edge = {
        {"AcqProp", "ExtTrigger", r.board.SyncOptions.SyncInFallingEdgeValue ? "NegEdge" : "PosEdge"}};
    // The edge is chosen before the start source is attached to the line.
    const TActionList start = {{"AcqStart", "Source", line}};
    return r.Apply(edge) && r.Apply(start);
}

// Runs the routine of value from the table; false when value has none
// (known stays false) or its routine failed.
template <typename Table>
bool RunMode(const Table& table, const std::string& value, const Routing& r, bool& known)
{
    for (const auto& [name, routine] : table)
        if (IsMode(value, name)) {
            known = true;
            return routine(r);
        }
    known = false;
    return false;
}

using Routine = bool (*)(const Routing&);

bool SyncInputModes(const Routing& r, const std::string& value, bool& known)
{
    // The six IRIG names share one routine that needs the code as an argument, so they are handled
    // ahead of the table.
    if (const std::string code = IrigCode(value); !code.empty()) {
        known = true;
        return SyncInIrig(r, code);
    }
    static const std::pair<std::string_view, Routine> kModes[] = {
        {"System", SyncInSystem},
        {"PPS", SyncInPPS},
        {"GPS", SyncInGPS},
        {"Sync I/O", SyncInSyncIO},
        {"Aux as Trigger", [](const Routing& x) { return SyncInTrigger(x, "AUX"); }},
        {"IRIG as Trigger", [](const Routing& x) { return SyncInTrigger(x, "Irig_IO"); }},
    };
    return RunMode(kModes, value, r, known);
}

bool SyncOutputModes(const Routing& r, const std::string& value, bool& known)
{
    static const std::pair<std::string_view, Routine> kModes[] = {
        {"Disable", [](const Routing&) { return true; }},
        {"PPS",
         [](const Routing& x) {
             // The timing list sets the operation mode again, here and for "IrigB_DC", and so
             // overrides the mode the sync input chose. This is why the output group runs after
             // the input group.
             return x.Apply({StartCounter(x.settings)}) && x.Apply(Joined({&kTimingList, &kPPSOut}));
         }},
        {"IrigB_DC",
         [](const Routing& x) {
             TActionList list = kTimingList;
             list.push_back({"AcqProp/Timing", "OptionIrig", "CodeB_TTL"});
             list.push_back({"Irig_IO", "Inverted", "False"});
             list.push_back({"Irig_IO", "Source", "IRIG_GEN"});
             return x.Apply({StartCounter(x.settings)}) && x.Apply(list);
         }},
        {"Clk and Trig", [](const Routing& x) { return x.Apply(kClkAndTrig); }},
        {"Sync I/O", [](const Routing& x) { return x.Apply(kSyncIOOut); }},
        {"Trigger", [](const Routing& x) { return x.Apply(kTriggerOut); }},
        {"Acquisition Clock", [](const Routing& x) { return OutputAcqClock(x.board, "Irig_IO", x.settings, x.out); }},
        {"Frequency", [](const Routing& x) { return OutputFrequency(x.board, "Irig_IO", x.settings, x.out); }},
        {"Video", [](const Routing& x) { return OutputVideo(x.board, "Irig_IO", true, x.settings, x.out); }},
    };
    return RunMode(kModes, value, r, known);
}

bool AuxOutputModes(const Routing& r, const std::string& value, bool& known)
{
    // Without an AUX line, "Disable" and "PPS" succeed and write nothing.
    static const std::pair<std::string_view, Routine> kModes[] = {
        {"Disable", [](const Routing& x) { return !x.board.AuxSource || x.Apply(kAuxDisable); }},
        {"Video", [](const Routing& x) { return OutputVideo(x.board, "AUX", true, x.settings, x.out); }},
        {"Trigger", [](const Routing& x) { return x.Apply(kAuxTrigger); }},
        {"Acquisition Clock", [](const Routing& x) { return OutputAcqClock(x.board, "AUX", x.settings, x.out); }},
        {"Frequency", [](const Routing& x) { return OutputFrequency(x.board, "AUX", x.settings, x.out); }},
        {"PPS", [](const Routing& x) { return !x.board.AuxSource || x.Apply(kAuxPPS); }},
    };
    return RunMode(kModes, value, r, known);
}

// Group of step 4 to 6: the mode's routine, with the texts for a value
// that has no routine and for a routine that failed.
void RouteGroup(const Routing& r, const char* label, const std::string& value,
                bool (*modes)(const Routing&, const std::string&, bool&))
{
    // Kept apart from the result so that an unmapped name and a failed routine get different
    // texts. Neither stops the groups that follow.
    bool known = false;
    const bool ok = modes(r, value, known);
    if (!known)
        r.out.Report(std::string(label) + value + " can not be mapped to HW");
    else if (!ok)
        r.out.Report(std::string(label) + value + " Error setting HW");
}

// The internal signal behind a connector: 0 for "AUX" (IntSig0), 1 for
// "Irig_IO" (IntSig1), -1 for another name.
int SignalOf(const std::string& connector)
{
    // The number is also the index into the board's divider limits.
    if (SameTextCI(connector, "AUX"))
        return 0;
    if (SameTextCI(connector, "Irig_IO"))
        return 1;
    return -1;
}

std::string SignalName(int signal) { return signal == 0 ? "IntSig0" : "IntSig1"; }

// A divided output: the connector to the internal signal, the signal on
// the clock, its start and the acquisition's start condition, and its
// divider ratio d written as "Divider" d - 1 and "DivHigh" d / 2, both
// rounded to the nearest integer with halves to the even one.
TActionList DividedOutput(const std::string& connector, const std::string& signal, const std::string& clock,
                          bool startSync, const std::string& startCondition, double d)
{
    // A ratio of 800 writes 799 and 400. A ratio of 5 writes 4 and 2, because half of it, 2.5,
    // goes to the even neighbour.
    return {{connector, "Source", signal},
            {connector, "Inverted", "False"},
            {signal, "Source", clock},
            {signal, "Inverted", "False"},
            {signal, "Inverted_Input", "False"},
            {signal, "StartSync", startSync ? "True" : "False"},
            {"AcqProp", "StartCondition", startCondition},
            {signal, "Divider", PointNumberText(std::nearbyint(d) - 1)},
            {signal, "DivHigh", PointNumberText(std::nearbyint(d / 2))}};
}

// The AUX output starts the acquisition too.
bool AuxContinuous(const TBoard& b, int signal)
{
    return signal == 0 && b.SyncOptions.AUXOutContOutValue && b.SyncOptions.AUXOutContOutValid;
}

// A whole text as a number, "." or "," as separator.
bool WholeNumber(const std::string& text, double& value)
{
    const std::string number = ToPointDecimal(text);
    if (number.empty())
        return false;
    char* end = nullptr;
    value = std::strtod(number.c_str(), &end);
    while (*end == ' ')
        ++end;
    // Trailing spaces are accepted, other leftovers are not. The finite test turns away "inf" and
    // "nan", which strtod takes as numbers.
    return *end == '\0' && std::isfinite(value);
}

}  // namespace

// Sends the actions one by one. A positive code stops the list and is returned, so the actions
// before it stay in force. A negative code is reported and remembered while the list goes on, and
// later successes do not clear it.
int ApplyActions(const std::string& boardTarget, TActions list, host::IApp* app)
{
    int last = 0;
    for (const TActionSequence& a : list) {
        // An action without a sub-target addresses the board itself; "Trig7" is appended after a
        // slash.
        const std::string target = a.SubTarget.empty() ? boardTarget : boardTarget + "/" + a.SubTarget;
        const int rc = NetApi().VantSetParamStruct_str ? VantSetParam_str(target, a.Item, a.Value, true)
                                                       : VTPXI_ERR_PARAM_INVALID;
        // The check's text only where it is logged.
        if (rc != 0)
            CheckApiResult(rc, "VantSetParam_str( " + target + ", " + a.Item + ", " + a.Value + ")", app);
        if (rc > 0)
            return rc;
        if (rc != 0)
            last = rc;
    }
    return last;
}

int TDeviceSyncTarget::Apply(const std::string& boardTarget, TActions list)
{
    return ApplyActions(boardTarget, list, app_);
}

int TDeviceSyncTarget::Command(int32_t board, int32_t command, const char* format)
{
    // A missing driver function counts as an invalid parameter, so the caller gets an error code
    // instead of a call through a null pointer.
    const int rc = NetApi().VantSetParam_i32 ? NetApi().VantSetParam_i32(board, command, 0) : VTPXI_ERR_PARAM_INVALID;
    if (rc != 0) {
        char text[160];
        // The format must hold exactly one %d, for the board number. Text beyond the buffer is cut
        // off.
        std::snprintf(text, sizeof text, format, static_cast<int>(board));
        CheckApiResult(rc, text, app_);
    }
    return rc;
}

int TDeviceSyncTarget::Read(const std::string& target, const std::string& item, std::string& value)
{
    const int rc = NetApi().VantGetParamStruct_str ? VantGetParam_str(target, item, value) : VTPXI_ERR_PARAM_INVALID;
    // Runs on success too, unlike the write paths, which build their text only after an error.
    CheckApiResult(rc, "VantGetParam_str( " + target + ", " + item + ")", app_);
    return rc;
}

void TDeviceSyncTarget::Report(const std::string& text)
{
    // Goes to the log even without a host application.
    TDaqLogger::Log(text);
    DebugText(text);
}

void TDeviceSyncTarget::DebugText(const std::string& text)
{
    if (app_)
        app_->AddDebugText(text);
}

int TSyncRecorder::Apply(const std::string& boardTarget, TActions list)
{
    // Copies the texts, since the list may be gone after the call. Returning 0 leads the routing
    // along its path for successful writes.
    for (const TActionSequence& a : list)
        Entries.push_back({Entry::Kind::Write, boardTarget, a.SubTarget, a.Item, a.Value, 0});
    return 0;
}

int TSyncRecorder::Command(int32_t, int32_t command, const char*)
{
    Entries.push_back({Entry::Kind::Command, {}, {}, {}, {}, command});
    return 0;
}

int TSyncRecorder::Read(const std::string& target, const std::string& item, std::string& value)
{
    // Noted before the answer is looked up, so unanswered reads show up as well.
    Entries.push_back({Entry::Kind::Read, target, {}, item, {}, 0});
    // Answers are found by item name alone: one for "PLLOverclock" serves whichever board asks.
    // Without an answer the caller's value is left as it was.
    const auto answer = Answers.find(item);
    if (answer == Answers.end())
        return VTPXI_ERR_PARAM_INVALID;
    value = answer->second;
    return 0;
}

std::vector<std::string> TSyncRecorder::Lines() const
{
    std::vector<std::string> lines;
    for (const Entry& e : Entries) {
        switch (e.kind) {
        case Entry::Kind::Write:
            // The board's target is left out, so equal routings of two boards give equal lines.
            lines.push_back(e.SubTarget + " " + e.Item + " " + e.Value);
            break;
        case Entry::Kind::Command:
            lines.push_back("CMD " + std::to_string(e.CommandId));
            break;
        case Entry::Kind::Read:
            lines.push_back("READ " + e.Target + " " + e.Item);
            break;
        }
    }
    return lines;
}

void TSyncRecorder::Clear()
{
    // The prepared Answers stay, so a recorder can be used for the next run.
    Entries.clear();
    Reports.clear();
    DebugTexts.clear();
}

int64_t StartCounterLCM(const TBoards& boards)
{
    int64_t lcm = 1;
    for (int32_t i = 0; i < boards.UsedCount(); ++i) {
        const TBoard* b = boards.UsedBoard(i);
        // Inactive boards do not take part, and divisors below 1 count as 1. Active divisors 4, 5
        // and 10 give 20; without active boards the result stays 1.
        if (b->Active)
            lcm = std::lcm(lcm, static_cast<int64_t>(std::max(b->RateDivisor, 1)));
    }
    return lcm;
}

void UpdateSyncOptions(TBoard& board, bool preview, const TSyncSettings& settings, TSyncTarget& out)
{
    TOrvanSyncOptions& o = board.SyncOptions;
    // A board in this mode gets no writes and no commands.
    if (o.DumbMode)
        return;
    const Routing r{board, settings, out, preview};

    // The outputs off first, so that nothing drives a line while it changes.
    bool ok = !board.SyncIO || r.Apply(kTrig7Off);
    // A failed write skips the remaining switch-offs; the steps below run either way.
    ok = ok && (!board.ExtSync10 || r.Apply(kExtSyncOff));
    ok = ok && (!board.IrigIO || r.Apply(kIrigOff));

    // The start delay, read back as the device runs it.
    if (r.Apply(kSystemTime) && board.StartDelayMax > 0) {
        // An invalid delay is written as zero, so that an earlier one does not stay in the device.
        const std::string delay = o.SyncInStartDelayValid ? PointNumberText(o.SyncInStartDelayValue) + " nsec" : "0 nsec";
        if (r.Apply({{"AcqProp", "StartDelay", delay}})) {
            std::string text;
            double value = 0;
            // The stored delay changes only if the read did not fail and its text starts with a
            // number.
            if (out.Read(board.Target + "/AcqProp", "StartDelay", text) <= 0 && LeadingNumber(text, value))
                o.SyncInStartDelayValue = value;
        }
    }

    // The input comes first because it sets the basic operation mode, which an output may then
    // change.
    RouteGroup(r, "SyncIn :", o.SyncInSignal, SyncInputModes);
    if (preview && board.BackPanelMaster)
        SetupModeSync(board, out);
    RouteGroup(r, "SyncOut :", o.SyncOutSignal, SyncOutputModes);
    // Repeated because an output such as "PPS" sets the mode to "Timing"; the preview needs it
    // back at master or slave.
    if (preview && board.BackPanelMaster && !SetupModeSync(board, out))
        out.Report("SyncOut : SetupModeSyncDisable  Error setting HW");
    RouteGroup(r, "AUX-signal :", o.AUXOutSignal, AuxOutputModes);

    // Comes after the groups, whose mode lists set ExtClk to "False"; otherwise a plain slave
    // would lose the clock setting chosen for it.
    if (!board.Master && !board.BackPanelMaster)
        r.Apply({{"AcqProp", "ExtClk", settings.SlaveExtClk}});

    // The update commands follow all the writes and are sent even if some of those failed; each
    // failure is left to the target to report.
    out.Command(board.BoardID, VTPXI_CMD_UPDATE_PARAM_ACQ_TIMING,
                "TOrvanDAQ.UpdateSyncOptions.VantSetParam_i32(%d, CMD_UPDATE_PARAM_ACQ_TIMING, 0)");
    out.Command(board.BoardID, VTPXI_CMD_UPDATE_PARAM_ACQ,
                "TOrvanDAQ.UpdateSyncOptions.Master.VantSetParam_i32(%d, CMD_UPDATE_PARAM_ACQ, 0)");
    out.Command(board.BoardID, VTPXI_CMD_UPDATE_PARAM_INTSIG0,
                "TOrvanDAQ.UpdateSyncOptions.Master.VantSetParam_i32(%d, CMD_UPDATE_PARAM_INTSIG0, 0)");
    out.Command(board.BoardID, VTPXI_CMD_UPDATE_PARAM_INTSIG1,
                "TOrvanDAQ.UpdateSyncOptions.Master.VantSetParam_i32(%d, CMD_UPDATE_PARAM_INTSIG1, 0)");
}

bool SetupModeSync(const TBoard& board, TSyncTarget& out)
{
    const TOrvanSyncOptions& o = board.SyncOptions;
    const bool syncIn = SameTextCI(o.SyncInSignal, "Sync I/O");
    const bool syncOut = SameTextCI(o.SyncOutSignal, "Sync I/O");
    // A back-panel master that is not the overall master runs as slave only when it takes its sync
    // from the shared line.
    const bool slave = !board.Master && board.BackPanelMaster && syncIn;
    TActionList list = {{"AcqProp", "OperationMode", slave ? "Slave" : "Master"},
                        {"AcqProp", "ExtClk", "False"},
                        {"AcqProp", "ExtTrigger", "False"},
                        {"AcqProp", "StartCounter", "1"}};
    if ((board.Master && (syncIn || syncOut)) || slave) {
        list.push_back({"Trig7", "Inverted", "False"});
        // Low only for a master that sends on the line; a master or slave that receives from it
        // gets High.
        list.push_back({"Trig7", "Source", board.Master && !syncIn ? "Low" : "High"});
    }
    if (out.Apply(board.Target, list) > 0)
        return false;
    // A timing board also feeds its clock to the star hub, and only after the mode list went
    // through.
    return !board.TimingDevice || out.Apply(board.Target, kStarHubClock) <= 0;
}

bool OutputVideo(TBoard& board, const std::string& connector, bool write, const TSyncSettings& settings,
                 TSyncTarget& out)
{
    const int signal = SignalOf(connector);
    if (signal < 0) {
        out.DebugText("OutVideo.QUELM 1");
        return false;
    }
    // Without a sample rate or a usable frame rate the ratio starts at 1 and becomes 2. With a
    // divider limit of at least 2 that means 40 MHz, which is above the write limit, so nothing is
    // sent.
    double ratio = settings.SampleRate != 0 && settings.VideoFrameRate >= 1 ? kInternalClock / settings.VideoFrameRate
                                                                            : 1.0;
    ratio = std::max(ratio, 2.0);
    // The signal's limit caps the ratio. A frame rate of 1000 needs 80000; with a limit of 65536
    // the frequency becomes about 1220.7 Hz instead.
    const double divider = std::min(static_cast<double>(board.IntSigDividerMax[signal]), std::nearbyint(ratio));
    if (divider < 1) {
        // A signal that takes no divider cannot divide the clock down.
        board.VideoFrequency = 0;
        out.Report(board.Target + ": no video output on " + connector + ": " + SignalName(signal) +
                   " has no divider");
        return false;
    }
    // Stores the frequency really reached, also when write is false and the caller only wants to
    // know it.
    board.VideoFrequency = kInternalClock / divider;
    if (!write || board.VideoFrequency >= kVideoWriteLimit)
        return true;
    return out.Apply(board.Target, DividedOutput(connector, SignalName(signal), "80MHz", true, "False", divider)) <= 0;
}

bool OutputFrequency(const TBoard& board, const std::string& connector, const TSyncSettings& settings,
                     TSyncTarget& out)
{
    const int signal = SignalOf(connector);
    if (signal < 0) {
        out.DebugText("OutFrequency.QUELM 1");
        return false;
    }
    const double frequency = signal == 0 ? board.SyncOptions.AUXOutFreqValue : board.SyncOptions.SyncOutFreqValue;
    // A zero frequency would divide by zero below; the false result makes RouteGroup report an
    // error.
    if (frequency == 0) {
        out.DebugText("OutFrequency.QUELM 2");
        return false;
    }
    const bool continuous = AuxContinuous(board, signal);
    double count = 0;
    // The count is the output's period in samples, at least 25: a rate of 10000 and a frequency of
    // 100 give 100. A frequency of 2 gives 5000, half a second, and is cut to 2500.
    if (continuous) {
        const double rate = settings.SampleRate;
        if (rate > 0) {
            count = std::max(std::nearbyint(rate / frequency), 25.0);
            // The output's first edge within a quarter second.
            if (count / rate > 0.25)
                count = std::nearbyint(rate / 4);
        }
        // Covers a missing rate and a very low one: at a rate of 1 the quarter second rounds to 0.
        if (count == 0)
            count = 1;
    }
    // A ratio of at least 2 keeps the output at 40 MHz or below.
    const double ratio = std::max(kInternalClock / frequency, 2.0);
    const std::string sig = SignalName(signal);
    if (out.Apply(board.Target, DividedOutput(connector, sig, "80MHz", true, "False", ratio)) > 0)
        return false;
    if (!continuous)
        return true;
    // Must follow the divided output, because it overrides the StartSync and StartCondition
    // written there and lets the signal itself start the acquisition.
    const TActionList start = {
        {sig, "StartSync", "False"}, {"AcqProp", "StartCondition", sig}, {"AcqProp", "StartCounter", PointNumberText(count)}};
    return out.Apply(board.Target, start) <= 0;
}

// Sends the board's sample clock to a connector. An undivided board whose AUX output does not
// start the acquisition passes ACQ_Clk straight on. Otherwise an internal signal divides the PLL
// clock, or the 80 MHz clock if the PLL ratio is not whole.
bool OutputAcqClock(TBoard& board, const std::string& connector, const TSyncSettings& settings, TSyncTarget& out)
{
    const int signal = SignalOf(connector);
    if (signal < 0) {
        out.DebugText("OutAcqClk.QUELM 1");
        return false;
    }
    const bool continuous = AuxContinuous(board, signal);
    double ratio = 2.0;
    std::string clock = "PLL_Clk";
    int32_t startCount = 1;
    // Changes the board itself, not a local copy, and keeps the division below away from zero.
    if (board.RateDivisor == 0)
        board.RateDivisor = 1;
    if (continuous || board.RateDivisor != 1) {
        std::string text;
        out.Read(board.Target + "/AcqProp", "PLLOverclock", text);
        // The read's return code is not used; an empty text is what marks a missing answer.
        if (text.empty())
            return false;
        if (!WholeNumber(text, ratio)) {
            out.Report(board.Target + ": no acquisition clock on " + connector + ": PLLOverclock \"" + text +
                       "\" is not a number");
            return false;
        }
        // The setup preview uses the PLL ratio undivided. Otherwise a ratio of 256 on a board
        // divided by 4 becomes 64.
        if (!settings.SetupMode)
            ratio /= board.RateDivisor;
        // A divider takes whole numbers only: 256 over 5 is 51.2, so the 80 MHz clock is used. At
        // a host rate of 200000 the ratio is then 400.
        if (ratio != std::floor(ratio)) {
            // Written as a negation so that a rate that is not a number is refused along with zero
            // and negative ones.
            if (!(settings.HostSampleRate > 0)) {
                out.Report(board.Target + ": no acquisition clock on " + connector + ": the host gives no sample rate");
                return false;
            }
            ratio = kInternalClock / settings.HostSampleRate;
            clock = "80MHz";
        }
        startCount = 25;
    }
    ratio = std::max(ratio, 2.0);
    const std::string sig = SignalName(signal);
    TActionList list;
    if (!continuous && board.RateDivisor == 1) {
        list = {{connector, "Source", "ACQ_Clk"}, {connector, "Inverted", "False"}, {"AcqProp", "StartCondition", "False"}};
    } else {
        list = DividedOutput(connector, sig, clock, !continuous, continuous ? sig : "False", ratio);
        // Only a continuous AUX output sends the start count; the other divided case leaves the
        // counter as the sync input set it.
        if (continuous)
            list.push_back({"AcqProp", "StartCounter", std::to_string(startCount)});
    }
    return out.Apply(board.Target, list) <= 0;
}

bool MasterStartsExternally(const TBoards& boards)
{
    for (int32_t i = 0; i < boards.UsedCount(); ++i) {
        const TBoard* b = boards.UsedBoard(i);
        if (!b->Master)
            continue;
        const std::string& in = b->SyncOptions.SyncInSignal;
        // The first master among the used boards decides; later ones are not looked at.
        return SameTextCI(in, "Aux as Trigger") || SameTextCI(in, "IRIG as Trigger") || SameTextCI(in, "PPS");
    }
    return false;
}

// The names are those whose routines put the board into "Timing" mode; one on either side is
// enough. A new timing mode has to be added both here and in the mode tables. Case counts, unlike
// in IsMode.
bool HasTimingSignals(const TBoard& board)
{
    // Compared as views: most names differ in length already.
    static constexpr std::string_view kTimingIn[] = {"IrigA_DC", "IrigA_AC", "IrigA_TTL", "IrigB_DC",
                                                     "IrigB_AC", "IrigB_TTL", "GPS",       "PPS"};
    const std::string_view in = board.SyncOptions.SyncInSignal;
    const std::string_view out = board.SyncOptions.SyncOutSignal;
    return std::any_of(std::begin(kTimingIn), std::end(kTimingIn), [&](std::string_view s) { return in == s; }) ||
           out == "IrigB_DC" || out == "PPS";
}

}  // namespace orvan
