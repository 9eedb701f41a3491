// The amplifier page's channel selections (range, range by gain, high-pass
// value), the input-offset figures, the balance question and the read-back
// that brings the settings the board took back into the channel's model.

#include <cmath>
#include <cstdlib>

#include "DaqLoggerLow.h"
#include "BoardReader.h"
#include "OrvanDAQ.h"
#include "Orvan_UtilsUnit.h"
#include "VantPxiNet_Load.h"

namespace orvan {

namespace {

// Looks up channel ch and raises E_INVALIDARG unless it exists, has a selected mode and that mode
// has a range list. Callers can therefore dereference Ranges() without a test of their own.
TAIProps& ChannelOf(TBoards& boards, int32_t ch)
{
    TAIProps* ai = boards.AIChannel(ch);
    if (!ai || !ai->Mode(-1) || !ai->Mode(-1)->Ranges())
        throw com::EComError(com::E_INVALIDARG);
    return *ai;
}

// The cast to unsigned char is needed because std::toupper is undefined for negative char values,
// which bytes above 127 can be.
std::string Upper(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace

double TOrvanDAQ::SelectRange(int32_t ch, int32_t index, double value)
{
    TAIProps& ai = ChannelOf(boards_, ch);
    TRangeList& list = *ai.Ranges();
    // For the custom position, value is the half span; the test above the division also turns away
    // NaN, since no comparison with NaN is true.
    if (index == kCustomPosition) {
        // A span of 0 (or below) has no finite gain.
        if (!(value > 0))
            throw com::EComError(com::E_INVALIDARG);
        // A half span of 2.5 gives gain 5 / 2.5 = 2.
        const double g = 5 / value;
        // Asking again for the custom gain already in use changes nothing, so the self-test
        // results survive.
        if (!SameValue(g, list.CustomGain()) || list.SelectedPosition() != kCustomPosition) {
            list.SetCustomGain(g);
            ai.Changed = ai.Changed2 = true;
            SelfTestResultReset(ch);
        }
    } else if (index != list.SelectedPosition()) {
        if (index < 0 || index >= list.EnabledCount())
            throw com::EComError(com::E_INVALIDARG);
        // Must be read before SelectRange, which replaces the selected position.
        const bool wasCustom = list.SelectedPosition() == kCustomPosition;
        list.SelectRange(index);
        // The output offset is cleared only on leaving the custom range; a move between two listed
        // ranges does not touch it here.
        if (wasCustom)
            list.SetOutputOffset(0);
        ai.Changed = ai.Changed2 = true;
        SelfTestResultReset(ch);
    }
    const TRangeProps* range = list.Range(-1);
    return range ? range->Gain : kNoValue;
}

void TOrvanDAQ::SelectRangeByGain(int32_t ch, double g)
{
    TAIProps& ai = ChannelOf(boards_, ch);
    TRangeList& list = *ai.Ranges();
    // When the gain is already selected, the method leaves before the self-test results are reset.
    const TRangeProps* selected = list.Range(-1);
    if (selected && SameValue(g, selected->Gain))
        return;
    SelfTestResultReset(ch);
    // The first enabled range with this gain wins; the custom range is used only when none
    // matches.
    for (int32_t k = 0; k < list.EnabledCount(); ++k)
        if (SameValue(list.Range(k)->Gain, g)) {
            SelectRange(ch, k, 0);
            return;
        }
    // SelectRange expects a half span and inverts it again: gain 4 is passed as 1.25, and 5 / 1.25
    // gives 4.
    SelectRange(ch, kCustomPosition, 5 / g);
}

double TOrvanDAQ::SelectHighPass(int32_t ch, double frequency)
{
    TAIProps& ai = ChannelOf(boards_, ch);
    TFiltOrderProps* order = ai.HPOrder();
    if (!order || !order->Value(-1))
        return kNoValue;
    // A frequency that is not offered leaves the selection as it was; the caller learns this from
    // the returned value. Without a filter order or a selected value the answer is kNoValue.
    if (!SameValue(frequency, order->Value(-1)->Value))
        for (int32_t i = 0; i < order->Count(); ++i)
            if (SameValue(order->Values[static_cast<size_t>(i)].Value, frequency)) {
                order->Selected = i;
                ai.Changed = ai.Changed2 = true;
                break;
            }
    return order->Value(-1)->Value;
}

double TOrvanDAQ::InputOffsetPercent(int32_t ch)
{
    TAIProps& ai = ChannelOf(boards_, ch);
    const TRangeList& list = *ai.Ranges();
    if (ai.IsCAN() || !list.InputOffsetAdjustableSelected())
        return kNoValue;
    double lower = 0, upper = 0;
    list.RangeLimits(lower, upper);
    // Guards the division below; the case is logged and answered like a range without an input
    // offset.
    if (upper - lower == 0) {
        TDaqLogger::Log("TOrvanDAQ.InputOffsetPercent: the selected range of channel " + std::to_string(ch) +
                        " has no span");
        return kNoValue;
    }
    // 100 percent is half the span: for limits -5 and 5, an offset of 2.5 gives 2.5 * 200 / 10 =
    // 50.
    return list.GetInputOffset() * 200 / (upper - lower);
}

bool TOrvanDAQ::BalanceCheckQuestion(int32_t ch)
{
    // Called only for its check, so that an invalid channel raises before its board is
    // dereferenced.
    ChannelOf(boards_, ch);
    const std::string& name = boards_.BoardOfAIChannel(ch)->BoardName;
    for (const char* part : {"dSTG", "MULTI", "ORVAN-3120-LV-6-L1B", "ORVAN-3103-LV-6-L1B", "ORVAN-3120-ACC-6-L1B"})
        if (name.find(part) != std::string::npos)
            return true;
    com::ComPtr<host::HostRequestTarget> requests;
    com::Variant answer;
    if (app_ && com::Succeeded(app_->Get_Requests(requests.Put())) && requests)
        requests->Send(7, com::Variant(), &answer);
    // The host's reply is inverted: true from the host makes this method answer false.
    return !answer.AsBoolean();
}

// InputOffsetPercent serves here as the test whether the selected range takes an input offset, so
// the range has to be brought up to date first.
void TOrvanDAQ::ReadBackInputOffset(int32_t ch, const std::string& logPrefix)
{
    TAIProps* ai = boards_.AIChannel(ch);
    if (!ai || !ai->Ranges() || InputOffsetPercent(ch) == kNoValue)
        return;
    const auto read = [&](const std::string& item) {
        std::string text;
        const int result = VantGetParam_str(ai->Target, item, text);
        CheckResult(result, logPrefix + "VantGetParam_str(" + ai->Target + ", " + item + ", " + text + ")");
        return text;
    };
    double offset = 0;
    // Channel 0 in CAN mode gets offset 0 without a query for InputOffset. An answer that is no
    // number also gives 0, instead of keeping the model's value.
    if (ai->Index == 0 && SameTextCI(read("Mode"), "CAN"))
        offset = 0;
    else if (!LeadingNumber(read("InputOffset"), offset))
        offset = 0;
    ai->Ranges()->SetInputOffset(offset);
}

// The order matters: the mode comes first because excitations, ranges, filters and input types are
// taken from the selected mode, and the range comes before the input offset that depends on it. A
// failed query is reported through CheckResult and the read-back goes on.
bool TOrvanDAQ::ReadBackChannelSettings(int32_t ch, const std::string& logPrefix)
{
    TAIProps* ai = boards_.AIChannel(ch);
    if (!ai)
        return true;
    std::string text;
    const auto read = [&](const std::string& item) {
        const int result = VantGetParam_str(ai->Target, item, text);
        CheckResult(result, logPrefix + "VantGetParam_str(" + ai->Target + ", " + item + ", " + text + ")");
        return text;
    };
    // A number that does not convert keeps the model's value.
    const auto number = [&](const std::string& item, const std::string& answer, double& value) {
        if (LeadingNumber(answer, value))
            return true;
        TDaqLogger::Log(logPrefix + "ReadBackChannelSettings: " + ai->Target + " " + item + " \"" + answer +
                        "\" is no number; kept");
        return false;
    };

    std::string mode = Upper(read("Mode"));
    if (ai->IsCAN())
        return true;
    const TMeasProps* current = ai->Mode(-1);
    // The board can report the underlying measurement, VOLTAGE for a current or RESISTANCE for a
    // temperature. Translating it back keeps the loop below from switching the channel out of its
    // derived mode.
    if (current && mode == "VOLTAGE" && current->Name == "CURRENT" && ai->CurrentFromVoltage)
        mode = "CURRENT";
    else if (current && mode == "RESISTANCE" && current->Name == "TEMPERATURE" && ai->TemperatureFromResistance)
        mode = "TEMPERATURE";
    if (!current || current->Name != mode)
        for (int32_t i = 0; i < ai->ModeCount(); ++i)
            if (ai->Mode(i)->Name == mode) {
                ai->SelectMode(i);
                break;
            }
    // Fetched again because SelectMode may have changed the selection; a mode name not in the list
    // leaves the former one.
    TMeasProps* m = ai->Mode(-1);
    if (!m)
        return true;

    if (!m->Excitations.Hidden && m->Excitations.Count() > 0) {
        const std::string answer = read("Excitation");
        const std::string unit = ExtractUnitSuffix(answer);
        // The unit picks the excitation list first, since the value is then selected within that
        // list.
        for (int32_t i = 0; i < m->Excitations.VisibleCount(); ++i)
            if (m->Excitations.Item(i)->Unit == unit) {
                m->Excitations.Selected = i;
                break;
            }
        double value = 0;
        if (number("Excitation", answer, value))
            m->Excitations.Item(-1)->SelectExcitationValue(value);
    }
    if (m->Ranges()) {
        const std::string answer = read("Range");
        std::string span = answer;
        const std::string unit = ExtractUnitSuffix(span);
        span.erase(span.size() - unit.size());
        double half = 0, offset = 0;
        // A half span of 2.5 selects gain 2. Zero and non-finite values are kept out of the
        // division, and the offset parsed here is not used.
        if (ParseSpanText(span, half, offset) && half != 0 && std::isfinite(half))
            SelectRangeByGain(ch, 5 / half);
        else
            TDaqLogger::Log(logPrefix + "ReadBackChannelSettings: " + ai->Target + " Range \"" + answer +
                            "\" has no span; kept");
    }
    ReadBackInputOffset(ch, logPrefix);
    if (m->IIRFilter && m->LPFilters.Count() > 0 && !m->LPFilters.Hidden) {
        std::string type = read("IIRFilter_Type");
        // The board's long names are mapped to the short names of the model's list; an unmatched
        // type keeps the selection.
        if (SameTextCI(type, "Bessel"))
            type = "BE";
        else if (SameTextCI(type, "Butterworth"))
            type = "BU";
        for (int32_t i = 0; i < m->LPFilters.Count(); ++i)
            if (SameTextCI(m->LPFilters.Type(i)->Name, type)) {
                m->LPFilters.Selected = i;
                break;
            }
    }
    if (const TFiltOrderProps* hp = m->HPFilters.SelectedOrder(); hp && hp->Count() > 0) {
        const std::string answer = read("HPFilter_Val");
        double value = 0;
        if (number("HPFilter_Val", answer, value)) {
            // The value is converted to Hz, with Hz assumed when no unit is given. With a factor
            // of 1000, 0.5 becomes 500; a factor that is not positive counts as 1.
            const double factor = UnitFactor(UnitSuffixOrDefault(answer, "Hz"), "Hz");
            SelectHighPass(ch, value * (factor > 0 ? factor : 1));
        }
    }
    const auto selectType = [](TTypeList& list, const std::string& name) {
        for (int32_t i = 0; i < list.Count(); ++i)
            if (list.Items[static_cast<size_t>(i)].Name == name) {
                list.Selected = i;
                return true;
            }
        return false;
    };
    if (m->InputTypes.Count() > 0)
        selectType(m->InputTypes, Upper(read("InputType")));
    if (m->BridgeTypes.Count() > 0) {
        selectType(m->BridgeTypes, Upper(read("InputType")));
        // Unlike the numbers above, an unreadable resistance overwrites the model's value with
        // kNoValue.
        double resistance = kNoValue;
        if (!LeadingNumber(read("BridgeRes"), resistance))
            resistance = kNoValue;
        if (TTypeProps* bridge = m->BridgeTypes.Selected >= 0 && m->BridgeTypes.Selected < m->BridgeTypes.Count()
                                     ? &m->BridgeTypes.Items[static_cast<size_t>(m->BridgeTypes.Selected)]
                                     : nullptr)
            bridge->Value = resistance;
    }
    // Has to come last: SelectRangeByGain and SelectHighPass set these flags when the board's
    // value differs from the model. The early returns above leave them as they are.
    ai->Changed = ai->Changed2 = false;
    return true;
}

}  // namespace orvan
