// Amplifier and sensor balance: the per-board channel groups the device
// balances, the estimated duration the host waits, the measured sensor
// offset written back as the channel's input offset, and the input short of
// all channels.

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>

#include "DaqLoggerLow.h"
#include "OrvanDAQ.h"
#include "Orvan_UtilsUnit.h"
#include "VantPxiNet_Load.h"

namespace orvan {

namespace {

// The whole text as a decimal integer.
bool WholeInteger(const std::string& text, int64_t& value)
{
    // std::from_chars takes no leading blanks or plus sign and stops at the first character that
    // doesn't fit, so parsed.ptr must equal end: "1500" passes, "1500 ms" does not. A number too
    // large for int64_t sets an error code and also fails.
    const char* end = text.data() + text.size();
    const auto parsed = std::from_chars(text.data(), end, value);
    return !text.empty() && parsed.ec == std::errc() && parsed.ptr == end;
}

}  // namespace

// Tells each board which of its channels the next group balance covers. Channels with indexes 0
// and 2 on one board and 1 on another give the lists "0;2" and "1". A channel passed twice is
// listed twice, as duplicates aren't removed.
void TOrvanDAQ::SetChannelGroups(const std::vector<int32_t>& channels, const std::string& logPrefix)
{
    // Every index is checked before anything is written.
    for (int32_t ch : channels)
        if (!boards_.AIChannel(ch))
            throw com::EComError(com::E_INVALIDARG);
    // Empties the groups through the all-boards target first. Boards with no channel in this call
    // get no write below, so this is what keeps a list from an earlier balance from staying in
    // force.
    CheckResult(VantSetParam_str("BoardIDAll", "GroupAI", "", false),
                logPrefix + "VantSetParam_str( BoardIDAll, GroupAI, )");
    // The boards in the order they are first named, each with its list.
    std::vector<std::pair<std::string, std::string>> groups;
    for (int32_t ch : channels) {
        SelfTestResultReset(ch);
        const TAIProps& ai = *boards_.AIChannel(ch);
        auto it = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.first == BoardTargetOf(ai); });
        if (it == groups.end()) {
            groups.emplace_back(BoardTargetOf(ai), std::to_string(ai.Index));
        } else {
            it->second += ";" + std::to_string(ai.Index);
        }
    }
    for (const auto& [target, list] : groups)
        CheckResult(VantSetParam_str(target, "GroupAI", list, false),
                    logPrefix + "VantSetParam_str(" + target + ", GroupAI, " + list + " )");
}

std::string TOrvanDAQ::BoardTargetOf(const TAIProps& ai)
{
    // The channel's target is its board's target + "/AI" + index.
    const size_t slash = ai.Target.rfind('/');
    // Cuts at the last slash only, so a board target that contains slashes itself stays whole. A
    // target without one is returned unchanged.
    return slash == std::string::npos ? ai.Target : ai.Target.substr(0, slash);
}

// Works out the wait from the device's answer. No root node or no EstDuration attribute gives 0. A
// whole number is doubled, so 1500 becomes 3000. An attribute that isn't a usable number falls
// back to the board count: two used boards give 2 * 2500 + 6000 = 11000.
int32_t TOrvanDAQ::EstimatedDuration(const std::string& answer) const
{
    TXMLSetup doc(TXMLSetup::Lenient);
    doc.LoadFromString(answer);
    if (!doc.StartNode || !doc.HasAttr(doc.StartNode, "EstDuration"))
        return 0;
    int64_t n = 0;
    // The bounds are half the int32_t range so that the doubled value still fits the return type.
    if (WholeInteger(doc.ReadNodePropStr(doc.StartNode, "EstDuration", ""), n) && n >= INT32_MIN / 2 &&
        n <= INT32_MAX / 2)
        return static_cast<int32_t>(2 * n);
    return static_cast<int32_t>(std::lround(boards_.UsedCount() * 2500.0)) + 6000;
}

// Balances one channel through its own target, so the channel groups stay as they are and no
// duration is returned.
void TOrvanDAQ::AmplBalanceAmpl(int32_t ch)
{
    const TAIProps* ai = boards_.AIChannel(ch);
    if (!ai)
        throw com::EComError(com::E_INVALIDARG);
    CheckResult(VantSetParam_str(ai->Target, "AmplifierOffset", "66msec", true),
                "TOrvanDAQ.AmplBalanceAmpl.VantSetParam_str( " + ai->Target + ", AmplifierOffset, 66msec)");
}

// Shared path of both group balances. The groups must be set first, because the request goes to
// the group target and not to named channels. Reading the same item back afterwards yields the
// text from which the wait is estimated.
int32_t TOrvanDAQ::CommonBalance(const std::vector<int32_t>& channels, bool sensor)
{
    const std::string prefix = sensor ? "TOrvanDAQ.AmplCommonSensorBalance." : "TOrvanDAQ.AmplCommonAmplBalance.";
    const std::string item = sensor ? "SensorOffset" : "AmplifierOffset";
    SetChannelGroups(channels, prefix);
    CheckResult(VantSetParam_str("BoardIDAll/AIGrp", item, sensor ? "100 msec" : "66msec", true),
                prefix + "VantSetParam_str( BoardIDAll/AIGrp, " + item + ", " + (sensor ? "100msec" : "66msec") + " )");
    std::string answer;
    CheckResult(VantGetParam_str("BoardIDAll/AIGrp", item, answer),
                prefix + "VantGetParam_str( BoardIDAll/AIGrp, " + item + " )");
    return EstimatedDuration(answer);
}

int32_t TOrvanDAQ::AmplCommonAmplBalance(const std::vector<int32_t>& channels) { return CommonBalance(channels, false); }

int32_t TOrvanDAQ::AmplCommonSensorBalance(const std::vector<int32_t>& channels) { return CommonBalance(channels, true); }

// Run once the sensor balance has finished: reads the result, sends the measured offset to the
// device, stores it as the requested offset and rewrites the channel. If the answer holds no
// matching entry, the offset steps are skipped, but the channel is still rewritten and the result
// is still true.
bool TOrvanDAQ::AmplPerformFinalSensorBalanceStep(int32_t ch)
{
    TAIProps* ai = boards_.AIChannel(ch);
    if (!ai)
        throw com::EComError(com::E_INVALIDARG);
    const std::string prefix = "TOrvanDAQ.AmplPerformFinalSensorBalanceStep.";
    const std::string getText = prefix + "VantGetParam_str( " + ai->Target + ", SensorOffset)";
    std::string answer;
    CheckResult(VantGetParam_str(ai->Target, "SensorOffset", answer), getText);
    TDaqLogger::Log("Sensor Offsets");
    TDaqLogger::Log(getText);
    TDaqLogger::Log(answer);

    TXMLSetup doc(TXMLSetup::Lenient);
    doc.LoadFromString(answer);
    NodePtr entry;
    // Looks under the board's own node for the first Check child whose Device is SensorBalance,
    // ignoring case.
    if (NodePtr check = doc.FindNode(doc.FindNode(doc.StartNode, BoardTargetOf(*ai)), "Check"))
        for (NodePtr child = check->FirstChild(); child && !entry; child = child->NextSibling())
            if (TXMLSetup::IsElementNode(child) &&
                com::SameText(doc.ReadNodePropStr(child, "Device", ""), "SensorBalance"))
                entry = child;
    if (entry) {
        const NodePtr offsetNode = doc.FindNode(entry, "Offset");
        // An entry without an Offset node counts as an offset of 0, which is still written to the
        // device.
        const std::string number = ToPointDecimal(ExtractNumber(offsetNode ? doc.GetNodeText(offsetNode) : "0"));
        CheckResult(VantSetParam_str(ai->Target, "InputOffset", number + ai->Unit(), true),
                    prefix + "VantSetParam_str( " + ai->Target + ", InputOffset, OffsetValStr )");
        double value = 0;
        const auto parsed = std::from_chars(number.data(), number.data() + number.size(), value);
        TRangeList* ranges = ai->Ranges();
        // Keeps the stored request in step with the device. AmplUpdate below writes
        // RequestedInputOffset again for adjustable ranges, so an outdated value there would
        // replace the offset just measured.
        if (parsed.ec == std::errc() && ranges && ranges->InputOffsetAdjustableSelected() &&
            value != ranges->GetInputOffset()) {
            ranges->RequestedInputOffset = value;
            ai->Changed = ai->Changed2 = true;
        }
    }
    AmplUpdate(ch);
    return true;
}

// Shorts or restores the inputs of the channels on all used boards. It writes only the input items
// and sends one update per board after that board's channels, rather than a full AmplUpdate for
// each channel.
void TOrvanDAQ::AmplSetShortAll(bool on)
{
    const std::string prefix = "TOrvanDAQ.AmplSetShortAll.";
    for (int32_t b = 0; b < boards_.UsedCount(); ++b) {
        TBoard* board = boards_.UsedBoard(b);
        if (!board)
            continue;
        for (int32_t i = 0; i < board->AICount(); ++i) {
            TAIProps* ai = board->AI(i);
            if (!ai)
                continue;
            const auto write = [&](const std::string& item, const std::string& value) {
                CheckResult(VantSetParam_str(ai->Target, item, value, true),
                            prefix + "VantSetParam_str( " + ai->Target + ", " + item + ", " + value + " )");
            };
            // Stored even where the channel can't be shorted; the writes here and in
            // WriteChannelSettings test SupportsInputShort separately.
            ai->InputShortOn = on;
            if (on) {
                if (ai->SupportsInputShort())
                    write("InputType", "Short");
                // Skips the restoring writes below, which would replace the short with the
                // selected input type.
                continue;
            }
            const TTypeList* inputs = ai->InputTypes();
            if (inputs && inputs->Count() > 0 && inputs->Item(-1))
                write("InputType", inputs->Item(-1)->Name);
            // A bridge type is written after the plain input type and so wins when a channel has
            // both, the same order as in WriteChannelSettings.
            const TTypeList* bridges = ai->BridgeTypes();
            if (bridges && bridges->Count() > 0 && bridges->Item(-1)) {
                const TTypeProps& bridge = *bridges->Item(-1);
                write("InputType", bridge.Name);
                if (bridge.Value != kNoValue)
                    write("BridgeRes", PointNumberText(bridge.Value) + " Ohm");
            }
        }
        if (loaded_)
            CheckResult(NetApi().VantSetParam_i32(board->BoardID, VTPXI_CMD_UPDATE_PARAM_AI, 100000),
                        prefix + "VantSetParam_i32(" + std::to_string(board->BoardID) + ", CMD_UPDATE_PARAM_AI, 100000)");
    }
}

}  // namespace orvan
