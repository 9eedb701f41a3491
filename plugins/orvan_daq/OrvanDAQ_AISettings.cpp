// An analog channel's choices written to its board: the target's string
// items in their fixed order, the channel update with the read-back, and
// the shunt and input-short switches.

#include <cstdio>

#include "BoardReader.h"
#include "OrvanDAQ.h"
#include "Orvan_UtilsUnit.h"
#include "VantPxiNet_Load.h"

namespace orvan {

// Writes an analog channel's choices to its board as string items, then has the hardware apply
// them. A switch call such as SetShunt goes through SetSwitch, which sets a flag on the channel
// and runs AmplUpdate; that calls WriteChannelSettings, sends the update command and reads the
// settings back. The channel's properties are the shared state, so a caller changes them first and
// then calls AmplUpdate. The order of writes matters because InputType and ShuntType can be
// written more than once for one channel, and the last one stands.
void TOrvanDAQ::WriteChannelSettings(int32_t ch, const std::string& logPrefix)
{
    TAIProps* ai = boards_.AIChannel(ch);
    if (!ai)
        return;
    TMeasProps* mode = ai->Mode(-1);
    if (ai->IsCAN() || !mode)
        return;
    const std::string& target = ai->Target;
    const auto write = [&](const std::string& item, const std::string& value) {
        CheckResult(VantSetParam_str(target, item, value, true),
                    logPrefix + "VantSetParam_str(" + target + ", " + item + ", " + value + ")");
    };
    // The working name m may be remapped while mode->Name stays as selected, so the later bridge
    // tests use mode->Name. A CURRENT channel with CurrentFromVoltage becomes VOLTAGE here and
    // therefore gets no internal shunt below.
    std::string m = mode->Name;
    if (m == "CURRENT" && ai->CurrentFromVoltage)
        m = "VOLTAGE";
    if (m == "CURRENT")
        write("ShuntType", "INTERNAL");
    if (m == "TEMPERATURE" && ai->TemperatureFromResistance)
        m = "RESISTANCE";
    write("Mode", m);

    if (TExcUnitProps* unit = mode->Excitations.Item(-1); unit && unit->Count() > 0) {
        if (mode->Name == "BRIDGE") {
            // The unit follows the mode's "mV/<unit>".
            const size_t slash = mode->Unit.find('/');
            // With a mode unit of "mV/mA" the wanted excitation unit is "mA". Without a slash the
            // current unit is kept, and if no entry matches, the selection stays as it was.
            const std::string wanted = slash == std::string::npos ? unit->Unit : mode->Unit.substr(slash + 1);
            for (int32_t i = 0; i < mode->Excitations.VisibleCount(); ++i)
                if (mode->Excitations.Item(i)->Unit == wanted) {
                    mode->Excitations.Selected = i;
                    break;
                }
            // The selection may have moved in the loop, so the pointer is fetched again; the old
            // one would still give the previous unit and value.
            unit = mode->Excitations.Item(-1);
        }
        write("Excitation", PointNumberText(unit->Excitation(-1)) + " " + unit->Unit);
    }
    TRangeList* ranges = mode->Ranges();
    if (ranges) {
        write("Range", ranges->RangeText() + " " + mode->Unit);
        if (ranges->InputOffsetAdjustableSelected() && ranges->RequestedInputOffset != kNoValue)
            write("InputOffset", PointNumberText(ranges->RequestedInputOffset) + " " + mode->Unit);
    }

    if (LowPassChoiceCount(ch, true) > 0) {
        if (mode->IIRFilter) {
            bool c = false;
            // The flag c decides which filter gets the frequency: when set, LPFilter_Val is "Auto"
            // and the IIR filter takes v; when clear, the low-pass item takes v and the IIR filter
            // is "Off".
            const double v = LowPassChoice(ch, -1, true, c);
            if (mode->LPFilterDeclared)
                write("LPFilter_Val", c || v == kNoValue ? std::string("Auto") : PointNumberText(v) + " Hz");
            if (const TFiltTypeProps* type = mode->LPFilters.Type(-1); type && !mode->LPFilters.Hidden) {
                const std::string name = type->Name == "BE" ? "Bessel" : type->Name == "BU" ? "Butterworth" : type->Name;
                write("IIRFilter_Type", name);
                if (!type->Hidden && type->Order(-1))
                    write("IIRFilter_Order", std::to_string(type->Order(-1)->Order));
            }
            write("IIRFilter_Val", v == 0 || !c ? std::string("Off") : PointNumberText(v) + " Hz");
        } else {
            write("LPFilter_Val", "Auto");
        }
    }
    if (const TFiltOrderProps* hp = mode->HPFilters.SelectedOrder(); hp && hp->Count() > 0 && hp->Value(-1))
        write("HPFilter_Val", PointNumberText(hp->Value(-1)->Value) + " Hz");
    if (mode->InputTypes.Count() > 0 && mode->InputTypes.Item(-1))
        write("InputType", mode->InputTypes.Item(-1)->Name);
    if (mode->BridgeTypes.Count() > 0 && mode->BridgeTypes.Item(-1)) {
        const TTypeProps& bridge = *mode->BridgeTypes.Item(-1);
        write("InputType", bridge.Name);
        if (bridge.Value != kNoValue)
            write("BridgeRes", PointNumberText(bridge.Value) + " Ohm");
    }
    // Comes after the input and bridge types so that the short replaces whichever InputType they
    // wrote.
    if (ai->InputShortOn && ai->SupportsInputShort())
        write("InputType", "SHORT");
    if (mode->Name == "BRIDGE" && mode->ShuntTypes.Count() > 0 && mode->ShuntTypes.Item(-1)) {
        const TTypeProps& shunt = *mode->ShuntTypes.Item(-1);
        const bool off = !SameTextCI(m, "CURRENT") && !ai->ShuntOn;
        write("ShuntType", off ? std::string("OFF") : shunt.Name);
        if (shunt.Value != kNoValue)
            write("ShuntResistance", PointNumberText(shunt.Value) + " Ohm");
    }
}

bool TOrvanDAQ::AmplUpdate(int32_t ch)
{
    TAIProps* ai = boards_.AIChannel(ch);
    if (!ai)
        return false;
    // Cleared before the writes; Changed2 is left as it is.
    ai->Changed = false;
    WriteChannelSettings(ch, "TOrvanDAQ.AmplUpdate.");
    // Without a loaded driver only the string items are written and no update command goes out.
    // The read-back runs in both cases and supplies the result.
    if (loaded_)
        CheckResult(NetApi().VantSetParam_i32(ai->BoardID, VTPXI_CMD_UPDATE_PARAM_AI, ai->Index),
                    "TOrvanDAQ.AmplUpdate.VantSetParam_i32(" + std::to_string(ai->BoardID) +
                        ", CMD_UPDATE_PARAM_AI, " + std::to_string(ai->Index) + ")");
    return ReadBackChannelSettings(ch, "TOrvanDAQ.AmplUpdate.");
}

void TOrvanDAQ::SetShunt(int32_t ch, bool on) { SetSwitch(ch, &TAIProps::ShuntOn, on); }
void TOrvanDAQ::SetInputShort(int32_t ch, bool on) { SetSwitch(ch, &TAIProps::InputShortOn, on); }

void TOrvanDAQ::SetSwitch(int32_t ch, bool TAIProps::*flag, bool on)
{
    // An unknown channel raises here, whereas AmplUpdate would just return false.
    TAIProps* ai = boards_.AIChannel(ch);
    if (!ai)
        throw com::EComError(com::E_INVALIDARG);
    ai->*flag = on;
    ai->Changed = ai->Changed2 = true;
    AmplUpdate(ch);
}

void TOrvanDAQ::SetShuntAll(bool on)
{
    for (int32_t ch = 0; ch < boards_.AIChannelCount(); ++ch)
        SetSwitch(ch, &TAIProps::ShuntOn, on);
}

}  // namespace orvan
