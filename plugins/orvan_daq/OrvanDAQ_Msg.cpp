// The host's numbered messages: the dispatch and the handlers that answer
// the analog channels' capability questions and change their choices, and
// the counters' and digital inputs' documents, levels and sources.

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <iterator>

#include "OrvanDAQ.h"

using com::EComError;
using com::Variant;

namespace orvan {

namespace {

// Bundles one call of Dispatch for its handler. The three references are borrowed, so a Msg must
// not outlive that call. A handler that assigns nothing to reply leaves the host's value as it
// came in.
struct Msg {
    TOrvanDAQ& d;
    const Variant& param;
    // In and out: OutputNames, BoardInformation, AcceptTrigLevel and GroupBalance look at the type
    // or contents the host put here before they answer. Clearing it ahead of the handler would
    // break them.
    Variant& reply;
};

using Handler = void (*)(Msg&);

// The scalar Param, or [0] of an array Param.
int32_t ChParam(const Msg& m) { return m.param.IsArray() ? m.param.Element(0).AsInteger() : m.param.AsInteger(); }
// Has no scalar branch like ChParam: a handler that reads a second argument expects an array
// Param.
Variant Arg(const Msg& m, size_t i) { return m.param.Element(i); }

// The channel Ch; a Ch outside the analog channels fails the message.
TAIProps& RequireChannel(const Msg& m)
{
    TAIProps* ai = m.d.Boards().AIChannel(ChParam(m));
    if (!ai)
        throw EComError(com::E_INVALIDARG);
    return *ai;
}

// For questions that have a neutral answer when the channel does not exist, such as an empty name,
// a count of 0 or a gain of 1.0. Handlers that cannot answer without a channel use RequireChannel,
// which throws.
TAIProps* ChannelOrNull(const Msg& m) { return m.d.Boards().AIChannel(ChParam(m)); }

// Parts of the channel's selected mode; a channel without modes fails.
TMeasProps& ModeOf(TAIProps& ai)
{
    // Index -1 asks for the selected entry. The mode, range, unit, type and filter lists here all
    // follow this convention.
    TMeasProps* mode = ai.Mode(-1);
    if (!mode)
        throw EComError(com::E_INVALIDARG);
    return *mode;
}

// Fails in two stages, first for a missing mode and then for a mode without ranges. Handlers that
// also serve CAN channels test IsCAN first and rely on short-circuiting, so this lookup does not
// run for them.
TRangeList& RangesOf(TAIProps& ai)
{
    TRangeList* ranges = ModeOf(ai).Ranges();
    if (!ranges)
        throw EComError(com::E_INVALIDARG);
    return *ranges;
}

TExcUnitProps& UnitOf(TAIProps& ai)
{
    TExcUnitProps* unit = ModeOf(ai).Excitations.Item(-1);
    if (!unit)
        throw EComError(com::E_INVALIDARG);
    return *unit;
}

// An entry index I of a list of count entries: -1 or inside the list.
bool IndexInside(int32_t i, int32_t count) { return i == -1 || (i >= 0 && i < count); }

// Sets both flags together because the host can ask for each on its own: ChangedFirst answers
// Changed and ChangedSecond answers Changed2. Nothing among these handlers clears them.
void MarkChanged(TAIProps& ai)
{
    ai.Changed = true;
    ai.Changed2 = true;
}

std::string Upper(std::string text)
{
    // The cast to unsigned char is required: std::toupper is undefined for negative values, which
    // a plain char above 127 can have. The text is a by-value copy, so the caller's string stays
    // as it was.
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// The answer is a template argument so that a constant reply is still a plain function pointer and
// fits the constexpr table, as in the row with AnswerInt<5>.
template <int32_t N>
void AnswerInt(Msg& m) { m.reply = Variant(N); }
void AnswerFalse(Msg& m) { m.reply = Variant(false); }
void AnswerTrue(Msg& m) { m.reply = Variant(true); }
// Gives a known id a row while leaving Reply untouched. The host sees the same result as for an id
// without a row.
void Nothing(Msg&) {}

// Read as 64 bits before the cast, so a pointer-sized value is not cut to 32 bits on the way.
void SetupNotifyWindow(Msg& m) { m.d.SetSetupNotifyWindow(static_cast<intptr_t>(m.param.AsInt64())); }

// Modes

void ModeName(Msg& m)
{
    // The null test has to come before IsCAN. A CAN channel answers the same text for any index,
    // which fits ModeCount reporting exactly one mode for it.
    TAIProps* ai = ChannelOrNull(m);
    if (!ai) {
        m.reply = Variant(std::string());
        return;
    }
    if (ai->IsCAN()) {
        m.reply = Variant("Disabled");
        return;
    }
    // An index without a mode gives null and so an empty name; -1 names the selected mode.
    const TMeasProps* mode = ai->Mode(Arg(m, 1).AsInteger());
    m.reply = Variant(mode ? mode->Name : std::string());
}

// Acquisition

void SampleRateCheck(Msg& m) { m.reply = m.d.SampleRateMessage(m.param); }

void TimingStates(Msg& m)
{
    // Both are filled by reference. The host reads them by position, the changed flag first and
    // the locked flag second.
    bool changed = false, allLocked = false;
    m.d.QueryTimingStates(changed, allLocked);
    m.reply = Variant(std::vector<Variant>{Variant(changed), Variant(allLocked)});
}

// The second argument tells PreInitiate that this is not the start of an acquisition. Only then
// may a repeated setup preparation forget the applied rate.
void Prepare(Msg& m) { m.d.PreInitiate(m.param.AsBoolean(), false); }
void ReleaseAsync(Msg& m) { m.d.ReleaseAsyncChannels(); }
void FrameRate(Msg& m) { m.d.ApplyFrameRate(); }
void OutputCount(Msg& m) { m.reply = Variant(m.d.DigitalOutputCount()); }

void OutputNames(Msg& m)
{
    // The length of the incoming array says how many names the host wants. With 4 elements and 2
    // enabled outputs, elements 0 and 1 are replaced and 2 and 3 keep the host's values. A Reply
    // that is no array is answered with an empty one.
    std::vector<Variant> items = m.reply.IsArray() ? m.reply.Items() : std::vector<Variant>{};
    // Returns at most items.size() names, which keeps items[j] inside the array below.
    const std::vector<std::string> names = m.d.DigitalOutputNames(items.size());
    for (size_t j = 0; j < names.size(); ++j)
        items[j] = Variant(names[j]);
    m.reply = Variant(items);
}

void ClearOutputs(Msg& m) { m.d.ClearDigitalOutputs(); }
void SetOutput(Msg& m) { m.d.SetDigitalOutput(Arg(m, 0).AsInteger(), Arg(m, 1).AsBoolean()); }

void SelectModeByName(Msg& m)
{
    TAIProps& ai = RequireChannel(m);
    const std::string name = Arg(m, 1).AsString();
    const TMeasProps* current = ai.Mode(-1);
    // Asking for the mode that is already selected has no side effects: no change flags, no
    // self-test reset and no filter report.
    if (!current || name != current->Name) {
        for (int32_t i = 0; i < ai.ModeCount(); ++i)
            if (ai.Mode(i)->Name == name) {
                ai.SelectMode(i);
                MarkChanged(ai);
                break;
            }
        // Reached whenever the requested name differs from the current one, whether or not the
        // loop found a mode of that name.
        m.d.SelfTestResultReset(ChParam(m));
        TFilterReevaluation& r = m.d.FilterReevaluation();
        // Only recorded here; Dispatch makes the filter report at the start of the next message,
        // before that message is handled. An entry still pending keeps its own channel and is not
        // overwritten.
        if (!r.Pending) {
            r.Pending = r.Armed = true;
            r.Channel = ChParam(m);
        }
    }
    // Answers the mode that is selected now, not the one requested, so the host can tell from the
    // name that an unknown mode was not taken.
    m.reply = Variant(ai.Mode(-1) ? ai.Mode(-1)->Name : std::string());
}

// Ranges and offsets

void RangeCount(Msg& m)
{
    TAIProps& ai = RequireChannel(m);
    // A CAN channel counts as one range. RangeSelected matches this by answering position 0 for
    // it.
    m.reply = Variant(ai.IsCAN() ? 1 : RangesOf(ai).EnabledCount());
}

void RangeGain(Msg& m)
{
    TAIProps* ai = ChannelOrNull(m);
    if (!ai) {
        m.reply = Variant(1.0);
        return;
    }
    TRangeList& list = RangesOf(*ai);
    const int32_t i = Arg(m, 1).AsInteger();
    // Three kinds of index pass: -1 for the selected range, a position in the enabled list and
    // kCustomPosition. With 4 enabled ranges the list positions are 0 to 3. Any other index fails
    // the message, where ExcitationValue would answer kNoValue.
    if (!IndexInside(i, list.EnabledCount()) && i != kCustomPosition)
        throw EComError(com::E_INVALIDARG);
    const TRangeProps* range = list.Range(i);
    // An accepted index can still have no range behind it, for instance when none is selected; the
    // neutral gain 1.0 is answered then.
    m.reply = Variant(range ? range->Gain : 1.0);
}

void RangeSelected(Msg& m)
{
    TAIProps& ai = RequireChannel(m);
    m.reply = Variant(ai.IsCAN() ? 0 : RangesOf(ai).SelectedPosition());
}

void RangeProgrammable(Msg& m)
{
    TAIProps& ai = RequireChannel(m);
    m.reply = Variant(!ai.IsCAN() && RangesOf(ai).Programmable);
}

// Span and gain are inverse, so the largest gain gives the smallest span. With MaxGain 5 and
// MinGain 1 the minimum is 5 / 5 = 1 and the maximum, in the next handler, 5 / 1 = 5.
void RangeMinSpan(Msg& m) { m.reply = Variant(5 / RangesOf(RequireChannel(m)).MaxGain); }
void RangeMaxSpan(Msg& m) { m.reply = Variant(5 / RangesOf(RequireChannel(m)).MinGain); }

void OffsetCount(Msg& m)
{
    TAIProps* ai = ChannelOrNull(m);
    // Argument 1 is a value and not an index. It is read only when the channel exists and is no
    // CAN channel, because the conditional evaluates just one branch.
    m.reply = Variant(!ai || ai->IsCAN() ? 0 : RangesOf(*ai).OffsetChoiceCountForValue(Arg(m, 1).AsDouble()));
}

// A selected range with a fixed offset overrides the list's own OutputOffset. Setting, comparing
// and answering offsets all go through here, so they agree on which of the two counts.
double CurrentOffset(TRangeList& list)
{
    const TRangeProps* range = list.Range(-1);
    return range && range->HasFixedOffset == 1 ? range->FixedOffset : list.OutputOffset;
}

void OffsetChoice(Msg& m)
{
    TRangeList& list = RangesOf(RequireChannel(m));
    const int32_t i = Arg(m, 1).AsInteger();
    // Index -1 answers the offset in force, -2 and below answer kNoValue, and 0 upwards goes to
    // the list of choices. No upper bound is tested here.
    m.reply = Variant(i == -1 ? CurrentOffset(list) : i < 0 ? kNoValue : list.OffsetChoice(i));
}

void SetOffset(Msg& m)
{
    TAIProps& ai = RequireChannel(m);
    TRangeList& list = RangesOf(ai);
    const double value = Arg(m, 1).AsDouble();
    // The offset changes only if it really differs and the list has at least one choice for that
    // value. A refused value leaves the flags and the self-test result alone, and the reply shows
    // the offset still in force.
    if (!SameValue(value, CurrentOffset(list)) && list.OffsetChoiceCountForValue(value) > 0) {
        list.SetOutputOffset(value);
        MarkChanged(ai);
        m.d.SelfTestResultReset(ChParam(m));
    }
    m.reply = Variant(CurrentOffset(list));
}

void OffsetFree(Msg& m) { m.reply = Variant(!RangesOf(RequireChannel(m)).HasFixedOffsetSelected()); }
void MinOffset(Msg& m) { m.reply = Variant(RangesOf(RequireChannel(m)).MinOutputOffsetForValue(Arg(m, 1).AsDouble())); }
void MaxOffset(Msg& m) { m.reply = Variant(RangesOf(RequireChannel(m)).MaxOutputOffsetForValue(Arg(m, 1).AsDouble())); }
void NoValue(Msg& m) { m.reply = Variant(kNoValue); }

void InputOffsetAdjustable(Msg& m)
{
    TAIProps& ai = RequireChannel(m);
    m.reply = Variant(!ai.IsCAN() && RangesOf(ai).InputOffsetAdjustableSelected());
}

void RequestInputOffset(Msg& m)
{
    TAIProps& ai = RequireChannel(m);
    TRangeList& list = RangesOf(ai);
    const double value = Arg(m, 1).AsDouble();
    // Compares with the input offset in force but stores into RequestedInputOffset: the handler
    // records a wish and marks the channel, and does not write to the device itself. It gives no
    // reply.
    if (list.InputOffsetAdjustableSelected() && !SameValue(value, list.GetInputOffset())) {
        list.RequestedInputOffset = value;
        MarkChanged(ai);
    }
}

// Excitations

bool IsDstgSingleEnded(const Msg& m, TAIProps& ai)
{
    // A missing board becomes an empty name, which cannot contain the marker, so the result is
    // false. The board name is compared without regard to case, the input type exactly.
    const TBoard* board = m.d.Boards().BoardOfAIChannel(ChParam(m));
    std::string name = board ? Upper(board->BoardName) : std::string();
    const TTypeList* inputs = ai.InputTypes();
    // The order of the tests matters: the list, its count and the selected entry are each checked
    // before the name is read through them.
    return name.find("-DSTG") != std::string::npos && inputs && inputs->Count() > 0 && inputs->Item(-1) &&
           inputs->Item(-1)->Name == "SE";
}

// Declared ahead because ExcitationCount below has to switch an excitation off, while the
// definition comes after it.
void SetExcitationValue(Msg& m, TAIProps& ai, double value);

void ExcitationCount(Msg& m)
{
    TAIProps* ai = ChannelOrNull(m);
    if (!ai || ai->IsCAN()) {
        m.reply = Variant(0);
        return;
    }
    if (IsDstgSingleEnded(m, *ai)) {
        // This question can change the channel. For a single-ended input on such a board the
        // excitation is set to 0 first, with the change flags and the self-test reset that go with
        // it, and then no choices are offered. Once it is 0, asking again changes nothing.
        if (UnitOf(*ai).Excitation(-1) != 0)
            SetExcitationValue(m, *ai, 0);
        m.reply = Variant(0);
        return;
    }
    m.reply = Variant(UnitOf(*ai).Count());
}

void ExcitationValue(Msg& m)
{
    TExcUnitProps& unit = UnitOf(RequireChannel(m));
    const int32_t i = Arg(m, 1).AsInteger();
    // A position outside the list is answered with kNoValue instead of an error. With 3 values, -1
    // and 0 to 2 are read from the unit, as is kCustomPosition.
    m.reply = Variant(IndexInside(i, unit.Count()) || i == kCustomPosition ? unit.Excitation(i) : kNoValue);
}

void SetExcitationValue(Msg& m, TAIProps& ai, double value)
{
    TExcUnitProps& unit = UnitOf(ai);
    // The early return keeps a repeated request from marking the channel and dropping its
    // self-test result.
    if (SameValue(value, unit.Excitation(-1)))
        return;
    // Listed values are preferred over a custom one. With the list 0, 5, 10 a request for 10
    // selects index 2, while 7 matches nothing and is left to the programmable step below.
    for (int32_t k = 0; k < unit.Count(); ++k)
        if (SameValue(unit.Values[static_cast<size_t>(k)], value)) {
            unit.SelectExcitation(k);
            break;
        }
    // Compares again because the loop may have selected the value already. A unit that is not
    // programmable keeps its earlier excitation when the value is not in its list.
    if (unit.Programmable && !SameValue(value, unit.Excitation(-1)))
        unit.SetCustomExcitation(value);
    MarkChanged(ai);
    m.d.SelfTestResultReset(ChParam(m));
}

void SetExcitation(Msg& m)
{
    TAIProps& ai = RequireChannel(m);
    SetExcitationValue(m, ai, Arg(m, 1).AsDouble());
    // Reads the excitation back, so the host learns what was taken: a fixed unit asked for an
    // unlisted 7 answers its earlier value.
    m.reply = Variant(UnitOf(ai).Excitation(-1));
}

void EmptyText(Msg& m) { m.reply = Variant(std::string()); }
void ExcitationProgrammable(Msg& m) { m.reply = Variant(UnitOf(RequireChannel(m)).Programmable); }
void ExcitationMin(Msg& m) { m.reply = Variant(UnitOf(RequireChannel(m)).ProgMin); }
void ExcitationMax(Msg& m) { m.reply = Variant(UnitOf(RequireChannel(m)).ProgMax); }

void ExcitationUnitCount(Msg& m)
{
    TAIProps& ai = RequireChannel(m);
    m.reply = Variant(ai.IsCAN() ? 0 : ModeOf(ai).Excitations.VisibleCount());
}

// Selects the visible excitation unit named unit; in mode BRIDGE the mode's
// unit follows it.
void SelectUnit(Msg& m, TAIProps& ai, const std::string& unit)
{
    TMeasProps& mode = ModeOf(ai);
    TExcUnitList& units = mode.Excitations;
    // Already selected means nothing to do, and this also ends the exchange with
    // AnswerSelectedUnit, which calls here each time it is asked in mode BRIDGE.
    if (units.Item(-1) && units.Item(-1)->Unit == unit)
        return;
    // Only visible units can be chosen by name. Item and Selected use the same numbering, so the
    // loop index can be stored directly.
    for (int32_t i = 0; i < units.VisibleCount(); ++i)
        if (units.Item(i)->Unit == unit) {
            units.Selected = i;
            if (mode.Name == "BRIDGE") {
                // Keeps the two units in step: choosing V in mode BRIDGE makes the mode's unit
                // mV/V. The channel is marked as changed only in this mode.
                mode.Unit = "mV/" + unit;
                MarkChanged(ai);
            }
            break;
        }
    m.d.SelfTestResultReset(ChParam(m));
}

void AnswerSelectedUnit(Msg& m, TAIProps& ai)
{
    TMeasProps& mode = ModeOf(ai);
    if (mode.Name == "BRIDGE") {
        // Here the mode's unit leads and the excitation unit follows. For mV/V the slash is at
        // position 2, so the rest from position 3, V, is selected. A unit without a slash leaves
        // the selection alone.
        const size_t slash = mode.Unit.find('/');
        if (slash != std::string::npos)
            SelectUnit(m, ai, mode.Unit.substr(slash + 1));
    }
    m.reply = Variant(UnitOf(ai).Unit);
}

void ExcitationUnit(Msg& m)
{
    TAIProps& ai = RequireChannel(m);
    const int32_t i = Arg(m, 1).AsInteger();
    // The selected unit takes its own path because in mode BRIDGE it may first have to be brought
    // in line with the mode's unit. Other indexes are plain lookups.
    if (i == -1) {
        AnswerSelectedUnit(m, ai);
        return;
    }
    const TExcUnitProps* unit = ModeOf(ai).Excitations.Item(i);
    // The test i >= 0 turns away negative indexes other than -1, so -2 gives an empty text.
    m.reply = Variant(unit && i >= 0 ? unit->Unit : std::string());
}

void SetExcitationUnit(Msg& m)
{
    TAIProps& ai = RequireChannel(m);
    SelectUnit(m, ai, Arg(m, 1).AsString());
    // SelectUnit has already rewritten the mode's unit if it found the name, so this call reads
    // the new unit. For an unknown name it answers the unit still selected.
    AnswerSelectedUnit(m, ai);
}

void ChangedSecond(Msg& m) { m.reply = Variant(RequireChannel(m).Changed2); }
void ChangedFirst(Msg& m) { m.reply = Variant(RequireChannel(m).Changed); }

// Filters

void HighPassCount(Msg& m)
{
    TAIProps* ai = ChannelOrNull(m);
    // Each step of this chain may be null and protects the next one. A missing channel, a CAN
    // channel, or no mode, type or order all end in the answer 0 instead of an error.
    const TMeasProps* mode = ai && !ai->IsCAN() ? ai->Mode(-1) : nullptr;
    const TFiltTypeProps* type = mode ? mode->HPFilters.Type(-1) : nullptr;
    const TFiltOrderProps* order = type && type->VisibleCount() > 0 ? type->Order(-1) : nullptr;
    m.reply = Variant(order ? order->Count() : 0);
}

void HighPassValue(Msg& m)
{
    // Stricter than HighPassCount: a missing channel or mode fails the message, and only a missing
    // order or value is answered with kNoValue.
    const TFiltOrderProps* order = ModeOf(RequireChannel(m)).HPFilters.SelectedOrder();
    const TFiltProps* value = order ? order->Value(Arg(m, 1).AsInteger()) : nullptr;
    m.reply = Variant(value ? value->Value : kNoValue);
}

void LowPassOrderCount(Msg& m)
{
    TAIProps* ai = ChannelOrNull(m);
    const TMeasProps* mode = ai && !ai->IsCAN() ? ai->Mode(-1) : nullptr;
    const TFiltTypeProps* type = mode ? mode->LPFilters.Type(-1) : nullptr;
    m.reply = Variant(type ? type->VisibleCount() : 0);
}

void LowPassOrder(Msg& m)
{
    const TFiltTypeProps* type = ModeOf(RequireChannel(m)).LPFilters.Type(-1);
    const TFiltOrderProps* order = type ? type->Order(Arg(m, 1).AsInteger()) : nullptr;
    m.reply = Variant(order ? order->Order : 0);
}

void LowPassTypeCount(Msg& m)
{
    TAIProps* ai = ChannelOrNull(m);
    const TMeasProps* mode = ai && !ai->IsCAN() ? ai->Mode(-1) : nullptr;
    m.reply = Variant(mode ? mode->LPFilters.VisibleCount() : 0);
}

void LowPassType(Msg& m)
{
    const TFiltTypeProps* type = ModeOf(RequireChannel(m)).LPFilters.Type(Arg(m, 1).AsInteger());
    // The name is upper-cased for the answer only; the stored type keeps its spelling.
    m.reply = Variant(type ? Upper(type->Name) : std::string());
}

void NotIIR(Msg& m)
{
    TAIProps* ai = ChannelOrNull(m);
    // False also covers a missing channel and a channel without a mode, so it does not prove that
    // the selected mode has an IIR filter.
    m.reply = Variant(ai && ai->Mode(-1) && !ai->Mode(-1)->IIRFilter);
}

// Types

void InputTypeCount(Msg& m)
{
    TAIProps* ai = ChannelOrNull(m);
    // Counts the visible types only. HasInputTypes and the search in SetInputType go by the full
    // Count.
    m.reply = Variant(!ai || ai->IsCAN() || !ai->InputTypes() ? 0 : ai->InputTypes()->VisibleCount());
}

void InputType(Msg& m)
{
    const TTypeProps* type = ModeOf(RequireChannel(m)).InputTypes.Item(Arg(m, 1).AsInteger());
    m.reply = Variant(type ? type->Name : std::string());
}

void SetInputType(Msg& m)
{
    TAIProps& ai = RequireChannel(m);
    TTypeList& types = ModeOf(ai).InputTypes;
    const std::string name = Arg(m, 1).AsString();
    // Searches the whole list, not just the visible part, and takes the first entry of that name.
    // An unknown name changes nothing, and the reply shows the type still selected.
    if (!types.Item(-1) || types.Item(-1)->Name != name)
        for (int32_t i = 0; i < types.Count(); ++i)
            if (types.Items[static_cast<size_t>(i)].Name == name) {
                types.Selected = i;
                MarkChanged(ai);
                break;
            }
    m.reply = Variant(types.Item(-1) ? types.Item(-1)->Name : std::string());
}

void SelectedInputType(Msg& m)
{
    const TTypeList& types = ModeOf(RequireChannel(m)).InputTypes;
    m.reply = Variant(types.Count() > 0 && types.Item(-1) ? types.Item(-1)->Name : std::string());
}

void HasInputTypes(Msg& m) { m.reply = Variant(ModeOf(RequireChannel(m)).InputTypes.Count() > 0); }

void BridgeTypeCount(Msg& m) { m.reply = Variant(ModeOf(RequireChannel(m)).BridgeTypes.VisibleCount()); }

void BridgeTypeName(Msg& m)
{
    const TTypeProps* type = ModeOf(RequireChannel(m)).BridgeTypes.Item(Arg(m, 1).AsInteger());
    // Bridge and shunt names fall back to a fixed word where InputType falls back to an empty
    // text.
    m.reply = Variant(type ? type->Name : std::string("UNKNOWN"));
}

void BridgeResistance(Msg& m)
{
    const TTypeProps* type = ModeOf(RequireChannel(m)).BridgeTypes.Item(Arg(m, 1).AsInteger());
    m.reply = Variant(type ? type->Value : kNoValue);
}

// Shunts are offered in mode BRIDGE only; any other mode counts 0 even if its list has entries.
// ShuntTypeName depends on this to answer its fallback name there.
int32_t ShuntCount(TAIProps& ai)
{
    TMeasProps& mode = ModeOf(ai);
    return mode.Name == "BRIDGE" ? mode.ShuntTypes.VisibleCount() : 0;
}

void ShuntTypeCount(Msg& m) { m.reply = Variant(ShuntCount(RequireChannel(m))); }

void ShuntTypeName(Msg& m)
{
    TAIProps& ai = RequireChannel(m);
    const TTypeProps* type = ShuntCount(ai) > 0 ? ModeOf(ai).ShuntTypes.Item(Arg(m, 1).AsInteger()) : nullptr;
    m.reply = Variant(type ? type->Name : std::string("UNKNOWN"));
}

// Board and channel identity

void BoardName(Msg& m)
{
    TAIProps* ai = ChannelOrNull(m);
    if (!ai)
        m.reply = Variant(std::string());
    else if (ai->IsCAN())
        m.reply = Variant("Used as CAN channel");
    else
        m.reply = Variant(m.d.Boards().BoardOfAIChannel(ChParam(m))->BoardName);
}

void ModeUnit(Msg& m)
{
    TAIProps& ai = RequireChannel(m);
    m.reply = Variant(ai.IsCAN() ? std::string() : ai.Unit());
}

TBoard& BoardOf(Msg& m)
{
    // Called only for its exception: a channel that exists is taken to belong to a board, so the
    // pointer in the next line is dereferenced without a test.
    RequireChannel(m);
    return *m.d.Boards().BoardOfAIChannel(ChParam(m));
}

void Firmware(Msg& m) { m.reply = Variant(BoardOf(m).FWRevision); }
void CalibrationDate(Msg& m) { m.reply = Variant(BoardOf(m).BaseCal.Date); }
void BoardCount(Msg& m) { m.reply = Variant(m.d.Boards().Count()); }

void BoardInformation(Msg& m)
{
    // The host supplies the array to be filled. Any other Reply is left as it is, without an
    // error.
    if (m.reply.Type() != com::VarType::Array)
        return;
    // Param is a board index here, not a channel, and it runs over all boards, as BoardCount
    // counts them, not just the used ones.
    const TBoard& b = *m.d.Boards().Boards(m.param.AsInteger());
    // Position is the contract with the host. A new entry may only go at the end, and the empty
    // texts and the 0 must stay to hold their places.
    const std::vector<Variant> values = {Variant(b.BoardName),
                                         Variant(b.BoardEnabled),
                                         Variant(b.SerialNumber),
                                         Variant(m.d.DeviceInfo()),
                                         Variant(b.FWRevision),
                                         Variant(std::string()),
                                         Variant(b.BaseCal.Date),
                                         Variant(uint8_t{0}),
                                         Variant(std::string()),
                                         Variant(b.AICount()),
                                         Variant(b.DIInputCount()),
                                         Variant(b.ChannelCNTCount()),
                                         Variant(b.EnabledAIChannels),
                                         Variant(b.EnabledDIChannels),
                                         Variant(b.EnabledCNTChannels)};
    std::vector<Variant> items = m.reply.Items();
    // Fills the shorter of the two lengths. An array of 3 receives the name, the enabled flag and
    // the serial number; in a longer one the elements from 15 on keep the host's values.
    for (size_t i = 0; i < items.size() && i < values.size(); ++i)
        items[i] = values[i];
    m.reply = Variant(std::move(items));
}

void DeviceInfo(Msg& m) { m.reply = Variant(m.d.DeviceInfo()); }
void MakerName(Msg& m) { m.reply = Variant("Orvan"); }

void AmplifierZero(Msg& m)
{
    TAIProps& ai = RequireChannel(m);
    m.reply = Variant(!ai.IsCAN() && ai.SupportsAmplifierZero());
}

void SensorAdapter(Msg& m) { m.reply = Variant(RequireChannel(m).SupportsSensorAdapter()); }
void CurrentFromVoltage(Msg& m) { m.reply = Variant(RequireChannel(m).CurrentFromVoltage); }
void TemperatureFromResistance(Msg& m) { m.reply = Variant(RequireChannel(m).TemperatureFromResistance); }

// Settings, queries and read-back of an analog channel

void ModeCount(Msg& m)
{
    TAIProps& ai = RequireChannel(m);
    m.reply = Variant(ai.IsCAN() ? 1 : ai.ModeCount());
}

void SelectRangeMsg(Msg& m) { m.reply = Variant(m.d.SelectRange(ChParam(m), Arg(m, 1).AsInteger(), Arg(m, 2).AsDouble())); }
void ApplyChannel(Msg& m)
{
    // Called only to fail the message for a channel that does not exist, before anything is
    // applied. SetLowPass, SetShunt and SetInputShort do the same.
    RequireChannel(m);
    m.reply = Variant(m.d.AmplUpdate(ChParam(m)));
}
void SelectHighPassMsg(Msg& m) { m.reply = Variant(m.d.SelectHighPass(ChParam(m), Arg(m, 1).AsDouble())); }
void LowPassCount(Msg& m) { m.reply = Variant(m.d.LowPassChoiceCount(ChParam(m), false)); }
void LowPassValue(Msg& m)
{
    // Needed as an output argument; its value is not part of the answer.
    bool flag = false;
    m.reply = Variant(m.d.LowPassChoice(ChParam(m), Arg(m, 1).AsInteger(), false, flag));
}
void SetLowPass(Msg& m)
{
    RequireChannel(m);
    m.reply = Variant(m.d.SetLowPassFilter(ChParam(m), Arg(m, 1).AsDouble()));
}
void SelectLowPassOrder(Msg& m) { m.reply = Variant(m.d.SelectLowPassOrder(ChParam(m), Arg(m, 1).AsInteger())); }
void SelectLowPassType(Msg& m) { m.reply = Variant(m.d.SelectLowPassType(ChParam(m), Arg(m, 1).AsString())); }
void SerialNumber(Msg& m) { m.reply = Variant(BoardOf(m).SerialNumber); }
void SupportsTEDS(Msg& m) { m.reply = Variant(RequireChannel(m).SupportsTEDS()); }
void SelectBridgeType(Msg& m) { m.reply = Variant(m.d.SelectBridgeType(ChParam(m), Arg(m, 1).AsString())); }
void SelectBridgeResistance(Msg& m)
{
    m.reply = Variant(m.d.SelectBridgeResistance(ChParam(m), Arg(m, 1).AsDouble()));
}

// The shunt entry I of the channel's mode; an index outside the list fails.
int32_t ShuntIndex(Msg& m, TAIProps& ai)
{
    const int32_t i = Arg(m, 1).AsInteger();
    // Here -1 is refused, unlike in the other lists, because the index is stored as the selection
    // or used directly on the vector. With 2 entries only 0 and 1 pass.
    if (i < 0 || i >= ModeOf(ai).ShuntTypes.Count())
        throw EComError(com::E_INVALIDARG);
    return i;
}

void SelectShunt(Msg& m)
{
    TAIProps& ai = RequireChannel(m);
    // The index is checked before Selected is written, so a bad one leaves the old selection in
    // place.
    const int32_t i = ShuntIndex(m, ai);
    ModeOf(ai).ShuntTypes.Selected = i;
    m.reply = Variant(i);
}

void ShuntResistance(Msg& m)
{
    TAIProps& ai = RequireChannel(m);
    TMeasProps& mode = ModeOf(ai);
    // Comes before the index check: outside mode BRIDGE, or with no shunts, even an index that
    // does not fit is answered with kNoValue instead of an error.
    if (mode.Name != "BRIDGE" || mode.ShuntTypes.Count() == 0) {
        m.reply = Variant(kNoValue);
        return;
    }
    m.reply = Variant(mode.ShuntTypes.Items[static_cast<size_t>(ShuntIndex(m, ai))].Value);
}

void InputOffsetPercent(Msg& m) { m.reply = Variant(m.d.InputOffsetPercent(ChParam(m))); }
void InputOffsetLimit(Msg& m, bool upper)
{
    TAIProps& ai = RequireChannel(m);
    const TRangeList& list = RangesOf(ai);
    // Without an adjustable input offset both limits are kNoValue; otherwise upper picks which of
    // the two is read.
    m.reply = Variant(!list.InputOffsetAdjustableSelected() ? kNoValue
                      : upper                               ? list.MaxInputOffsetNow()
                                                            : list.MinInputOffsetNow());
}
void InputOffsetMin(Msg& m) { InputOffsetLimit(m, false); }
void InputOffsetMax(Msg& m) { InputOffsetLimit(m, true); }

void InputShortSupported(Msg& m)
{
    TAIProps& ai = RequireChannel(m);
    m.reply = Variant(!ai.IsCAN() && ai.SupportsInputShort());
}
void ShuntSupported(Msg& m)
{
    TAIProps& ai = RequireChannel(m);
    m.reply = Variant(!ai.IsCAN() && ai.SupportsShunt());
}
void SensorUnbalanceSupported(Msg& m)
{
    TAIProps& ai = RequireChannel(m);
    m.reply = Variant(!ai.IsCAN() && ai.SupportsSensorUnbalance());
}
void SetShunt(Msg& m)
{
    RequireChannel(m);
    m.d.SetShunt(ChParam(m), Arg(m, 1).AsBoolean());
}
void SetInputShort(Msg& m)
{
    RequireChannel(m);
    m.d.SetInputShort(ChParam(m), Arg(m, 1).AsBoolean());
}
void SetShuntAll(Msg& m) { m.d.SetShuntAll(m.param.AsBoolean()); }
void BalanceQuestion(Msg& m) { m.reply = Variant(m.d.BalanceCheckQuestion(ChParam(m))); }
void IsBridge(Msg& m) { m.reply = Variant(ModeOf(RequireChannel(m)).Name == "BRIDGE"); }
void ChannelLocation(Msg& m) { m.reply = Variant(m.d.GetChannelLocation(ChParam(m))); }

// Balance, self test and TEDS

// The channel indexes of an array Param, from its low to its high bound.
std::vector<int32_t> ChannelArray(const Msg& m)
{
    // Keeps the host's order and any duplicates, and does not check whether the channels exist.
    std::vector<int32_t> channels;
    for (size_t i = 0; i < m.param.Length(); ++i)
        channels.push_back(m.param.Element(i).AsInteger());
    return channels;
}

void ReadTeds(Msg& m) { m.d.ReadTeds(ChParam(m), m.reply); }
void FinalSensorBalanceStep(Msg& m) { m.reply = Variant(m.d.AmplPerformFinalSensorBalanceStep(ChParam(m))); }
// Grows with the number of used boards: 3 boards give 6000 + 7500 = 13500, and none gives 6000.
void BalanceWait(Msg& m) { m.reply = Variant(6000 + 2500 * m.d.Boards().UsedCount()); }
void BalanceAmplifier(Msg& m) { m.d.AmplBalanceAmpl(ChParam(m)); }
void ShortAll(Msg& m) { m.d.AmplSetShortAll(m.param.AsBoolean()); }
// The group balance; its duration is answered only into an Integer Reply.
template <int32_t (TOrvanDAQ::*Balance)(const std::vector<int32_t>&)>
void GroupBalance(Msg& m)
{
    // The balance runs whatever Reply holds; the type test below decides only about the answer.
    // The method is a template argument, so two messages share this handler and still fit the
    // table as plain function pointers.
    const int32_t duration = (m.d.*Balance)(ChannelArray(m));
    if (m.reply.Type() == com::VarType::I4)
        m.reply = Variant(duration);
}
void StartSelfTest(Msg& m) { m.d.AmplDoCommonSelfTest(ChannelArray(m)); }
void SelfTestReport(Msg& m)
{
    // The result must be brought up to date first, or the report would describe the state of the
    // previous question. SelfTestGroup keeps the same order.
    m.d.SelfTestResultUpdate(ChParam(m));
    m.reply = Variant(m.d.SelfTestReport(ChParam(m)));
}
template <int Group>
void SelfTestGroup(Msg& m)
{
    m.d.SelfTestResultUpdate(ChParam(m));
    // The template argument picks the group, so three messages share this code. The reply is fixed
    // as first value, second value, state.
    const TSelfTestGroup& g = RequireChannel(m).SelfTestGroups[Group];
    m.reply = Variant(std::vector<Variant>{Variant(static_cast<double>(g.Value1)),
                                           Variant(static_cast<double>(g.Value2)), Variant(g.State)});
}

// Counters and digital inputs

void TrigSettings(Msg& m)
{
    if (!m.d.UpdateTrigSettings(Arg(m, 0).AsInteger(), Arg(m, 1).AsInteger()))
        throw EComError(com::E_INVALIDARG);
}

void AcceptTrigLevel(Msg& m)
{
    // Reply carries the proposed levels in, so it must be an array with at least two elements.
    if (!m.reply.IsArray() || m.reply.Length() < 2)
        throw EComError(com::E_INVALIDARG);
    int32_t threshold = m.reply.Element(0).AsInteger();
    int32_t retrigger = m.reply.Element(1).AsInteger();
    // The argument order differs from the reply: the host sends threshold then retrigger, the
    // method takes retrigger then threshold. Both are passed by reference and may come back
    // adjusted, and the next statement answers them in the host's order.
    if (!m.d.AcceptTrigLevel(Arg(m, 0).AsInteger(), Arg(m, 1).AsInteger(), retrigger, threshold))
        throw EComError(com::E_INVALIDARG);
    m.reply = Variant(std::vector<Variant>{Variant(threshold), Variant(retrigger)});
}

// [IChannel, Index]: the capability document's DOM document, nothing when
// [0] is no interface; the document lives on in the host's reference only.
void Capability(Msg& m, std::unique_ptr<TXMLSetup> (TOrvanDAQ::*build)(int32_t))
{
    const Variant channel = Arg(m, 0);
    // An Interface variant that holds null is turned away as well. Both cases leave Reply alone
    // without an error, while a document that could not be built fails the message.
    if (channel.Type() != com::VarType::Interface || !channel.AsInterface())
        return;
    const std::unique_ptr<TXMLSetup> doc = (m.d.*build)(Arg(m, 1).AsInteger());
    if (!doc)
        throw EComError(com::E_INVALIDARG);
    m.reply = Variant(com::ComPtr<com::IUnknown>(doc->DOMDoc));
}
void CounterCapability(Msg& m) { Capability(m, &TOrvanDAQ::BuildCNTCapability); }
void DigitalCapability(Msg& m) { Capability(m, &TOrvanDAQ::BuildDICapability); }

void CounterSources(Msg& m)
{
    int32_t selected = 0;
    std::vector<int32_t> list;
    if (!m.d.GetCounterSources(Arg(m, 0).AsInteger(), Arg(m, 1).AsInteger(), Arg(m, 2).AsInteger(), selected, list))
        throw EComError(com::E_INVALIDARG);
    // An empty list leaves Reply as it came. Otherwise the answer is a pair, the selected source
    // first and then the whole list.
    if (!list.empty())
        m.reply = Variant(std::vector<Variant>{Variant(selected), Variant(std::move(list))});
}

// Absolute time and the timing boards' restart request.
void AbsoluteTime(Msg& m) { m.reply = Variant(m.d.Hardware().Timing_GetAbsTime()); }
void RestartRequest(Msg& m) { m.reply = Variant(m.d.Hardware().AskedForRestart()); }
void Answer500(Msg& m) { m.reply = Variant(500.0); }

void DigitalLayout(Msg& m) { m.reply = Variant(std::vector<int32_t>{m.d.DigitalInputLayoutCount(), 4}); }

// Synchronisation

void MasterStartsExternally(Msg& m) { m.reply = Variant(m.d.MasterStartsExternally()); }
void SetStartOnTrigger(Msg& m) { m.d.SetStartOnTrigger(m.param.AsBoolean()); }
void MasterSyncSignals(Msg& m) { m.reply = Variant(m.d.MasterHasTimingSignals()); }
void SetVideoFrameRate(Msg& m) { m.d.SetVideoFrameRate(static_cast<float>(m.param.AsDouble())); }
void VideoFrequency(Msg& m) { m.reply = Variant(static_cast<double>(m.d.GetVideoFrequency())); }

// Pairs a message id with a plain function pointer, which lets the whole table be a compile-time
// constant.
struct Row {
    int32_t id;
    Handler handler;
};

// Sorted by id.
constexpr Row kRows[] = {
    {2, ModeCount},
    {3, ModeName},
    {4, SelectModeByName},
    {5, RangeCount},
    {6, RangeGain},
    {7, RangeSelected},
    {8, SelectRangeMsg},
    {9, RangeProgrammable},
    {10, RangeMinSpan},
    {11, RangeMaxSpan},
    {12, AnswerInt<5>},
    {13, AnswerInt<2>},
    {14, Nothing},
    {15, OffsetCount},
    {16, OffsetChoice},
    {17, SetOffset},
    {18, OffsetFree},
    {19, AnswerInt<3>},
    {20, AnswerInt<2>},
    {21, ExcitationCount},
    {22, ExcitationValue},
    {23, SetExcitation},
    {24, EmptyText},
    {25, ExcitationProgrammable},
    {26, ExcitationMin},
    {27, ExcitationMax},
    {28, AnswerInt<5>},
    {29, AnswerInt<3>},
    {30, ExcitationUnitCount},
    {31, ExcitationUnit},
    {32, SetExcitationUnit},
    {33, ChangedSecond},
    {34, ChangedFirst},
    {35, ApplyChannel},
    {36, HighPassCount},
    {37, HighPassValue},
    {38, SelectHighPassMsg},
    {39, LowPassCount},
    {40, LowPassValue},
    {41, SetLowPass},
    {42, LowPassOrderCount},
    {43, LowPassOrder},
    {44, SelectLowPassOrder},
    {45, LowPassTypeCount},
    {46, LowPassType},
    {47, SelectLowPassType},
    {48, InputTypeCount},
    {49, InputType},
    {50, SetInputType},
    {51, BoardName},
    {52, ModeUnit},
    {53, Nothing},
    {54, SerialNumber},
    {55, Firmware},
    {56, CalibrationDate},
    {57, SupportsTEDS},
    {58, ReadTeds},
    {59, BridgeTypeCount},
    {60, BridgeTypeName},
    {61, SelectBridgeType},
    {62, BridgeResistance},
    {63, SelectBridgeResistance},
    {64, ShuntTypeCount},
    {65, SelectShunt},
    {66, ShuntTypeName},
    {67, ShuntResistance},
    {68, BoardCount},
    {69, BoardInformation},
    {73, MinOffset},
    {74, MaxOffset},
    {75, NoValue},
    {76, InputOffsetPercent},
    {77, InputOffsetMin},
    {78, InputOffsetMax},
    {79, InputOffsetAdjustable},
    {80, RequestInputOffset},
    {81, InputShortSupported},
    {82, ShuntSupported},
    {83, SensorUnbalanceSupported},
    {84, AmplifierZero},
    {85, SetShunt},
    {86, SetInputShort},
    {87, AnswerInt<4000>},
    {88, Nothing},
    {89, FinalSensorBalanceStep},
    {90, BalanceWait},
    {91, BalanceAmplifier},
    {92, AnswerTrue},
    {93, Nothing},
    {94, DeviceInfo},
    {95, AnswerTrue},
    {96, MakerName},
    {97, SampleRateCheck},
    {98, AnswerInt<19>},
    {99, BalanceQuestion},
    {100, NotIIR},
    {101, AnswerFalse},
    {103, AnswerFalse},
    {104, MasterStartsExternally},
    {105, Nothing},
    {106, SetStartOnTrigger},
    {107, SetShuntAll},
    {108, ShortAll},
    {109, AnswerTrue},
    {110, GroupBalance<&TOrvanDAQ::AmplCommonSensorBalance>},
    {111, GroupBalance<&TOrvanDAQ::AmplCommonAmplBalance>},
    {10000, SensorAdapter},
    {10001, SensorAdapter},
    {10002, SensorAdapter},
    {10003, AnswerFalse},
    {10004, SelectedInputType},
    {10005, HasInputTypes},
    {10006, CurrentFromVoltage},
    {10007, IsBridge},
    {10008, AnswerInt<4000>},
    {10009, StartSelfTest},
    {10010, SelfTestReport},
    {10011, SelfTestGroup<kSelfTestOffset>},
    {10012, SelfTestGroup<kSelfTestGain>},
    {10013, SelfTestGroup<kSelfTestExcitation>},
    {10014, TemperatureFromResistance},
    {19000, TrigSettings},
    {19001, AcceptTrigLevel},
    {20000, CounterCapability},
    {20002, CounterSources},
    {20100, DigitalLayout},
    {20101, DigitalCapability},
    {20200, MasterSyncSignals},
    {20201, AbsoluteTime},
    {20202, AnswerInt<10000>},
    {20203, TimingStates},
    {20204, AnswerTrue},
    {20205, RestartRequest},
    {20206, Answer500},
    {20300, Prepare},
    {20301, Nothing},
    {20302, SetupNotifyWindow},
    {20303, ReleaseAsync},
    {20400, SetVideoFrameRate},
    {20401, FrameRate},
    {20402, VideoFrequency},
    {20403, Nothing},
    {20500, OutputCount},
    {20501, OutputNames},
    {20502, ClearOutputs},
    {20503, SetOutput},
    {50000, ChannelLocation},
};

// Dispatch finds rows by binary search, which would miss ids in an unsorted table, so a row in the
// wrong place stops the build. Duplicates pass this test, and the search would then reach only the
// first of them.
static_assert(std::is_sorted(std::begin(kRows), std::end(kRows),
                             [](const Row& a, const Row& b) { return a.id < b.id; }));

}  // namespace

// Works in three stages: a deferred filter report, then the setup messages, then the table.
// Exceptions from a handler are not caught here.
void TOrvanDAQ::Dispatch(int32_t messageId, const Variant& param, Variant& reply)
{
    if (filterReevaluation_.Pending && filterReevaluation_.Armed) {
        // Armed is cleared before the report and Pending after it. A message that arrives while
        // ReportFilters runs therefore starts no second report, and SampleRateMessage still sees
        // Pending and answers without checking the boards.
        filterReevaluation_.Armed = false;
        double rate = 0;
        if (app_)
            app_->Get_SampleRate(&rate);
        ReportFilters(filterReevaluation_.Channel, rate);
        filterReevaluation_.Pending = false;
    }
    // Setup messages leave before the table is searched and get no access to Reply.
    if (IsSetupMessage(messageId)) {
        SetupMessage(messageId, param);
        return;
    }
    const Row* row = std::lower_bound(std::begin(kRows), std::end(kRows), messageId,
                                      [](const Row& r, int32_t id) { return r.id < id; });
    // lower_bound gives the first row whose id is not smaller, so the match must be confirmed: 70
    // lands on the row of 73 and is ignored. The end test comes first because an id above the last
    // row has no row to compare.
    if (row == std::end(kRows) || row->id != messageId)
        return;
    Msg m{*this, param, reply};
    row->handler(m);
}

}  // namespace orvan
