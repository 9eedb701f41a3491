// The counter and digital-line capability model and the board's readers of
// the counters' and digital lines' elements of a property document.

#include "CNTProps.h"

#include <algorithm>
#include <initializer_list>

#include "BoardReader.h"
#include "OrvanBoard.h"

namespace orvan {

namespace {

// A host mode name and the device mode that serves it, in mixed case, unlike the upper-case names
// stored in the counters.
struct ModePair {
    const char* host;
    const char* device;
};

// The host counter modes by index ("Frequency", 8, is answered by none).
constexpr const char* kHostModeNames[] = {"Simple",     "Gated",     "UpDown",        "EncoderCount",
                                          "Period", "PulseWidth", "DutyCycle",
                                          "EdgeSeparation"};

// Several host modes can share a device mode: DutyCycle and PulseWidth both give "PulseWidth".
// "Frequency" is translated here although HostModeIndex answers -1 for it.
constexpr ModePair kDeviceModes[] = {
    {"Encoder", "Encoder"},     {"Simple", "Events"},         {"Gated", "GatedEvents"},
    {"UpDown", "Up/Down"},      {"EncoderCount", "Encoder"},  {"Period", "Period"},
    {"PulseWidth", "PulseWidth"}, {"DutyCycle", "PulseWidth"}, {"EdgeSeparation", "TwoPulseEdgeSep"},
    {"Frequency", "Period"},
};

// The device mode each host mode needs, by host mode index.
constexpr const char* kNeededModes[] = {"EVENTS",     "GATEDEVENTS", "UP/DOWN",        "ENCODER",
                                        "PERIOD",     "PULSEWIDTH",  "PULSEWIDTH",     "TWOPULSEEDGESEP"};

// Up to two device modes for one input choice; "" means there is none.
struct InputCell {
    const char* first;
    const char* second;
};

// The row is the kind and the column comes from InputCellOf, so the order of the cells is part of
// the lookup and must not change.
constexpr InputCell kInputModes[3][5] = {
    {{"Events", "TwoPulseEdgeSep"}, {"", ""}, {"", ""}, {"Encoder", "TwoPulseEdgeSep"}, {"", ""}},
    {{"Events", ""}, {"GatedEvents", ""}, {"Up/Down", ""}, {"Encoder", ""}, {"", ""}},
    {{"Period", ""}, {"PulseWidth", ""}, {"PulseWidth", "Period"}, {"TwoPulseEdgeSep", ""}, {"Period", ""}},
};

const InputCell* InputCellOf(int32_t kind, int32_t index)
{
    // Indexes 0 to 3 are columns directly, while 4 to 8 start again at column 0. Index 6 thus
    // gives column 2, the same cell as index 2, and column 4 is reached only by index 8. A
    // negative index or one above 8 fails the check below and gives null.
    const int32_t column = index > 3 ? index - 4 : index;
    if (kind < 0 || kind > 2 || column < 0 || column > 4)
        return nullptr;
    return &kInputModes[kind][column];
}

bool HasAnyMode(const TCNTProps& counter, std::initializer_list<const char*> names)
{
    // One match is enough. HasMode compares exactly, so the names have to be passed in upper case.
    for (const char* name : names)
        if (HasMode(name, counter))
            return true;
    return false;
}

// A filter list of one hidden type "UNKNOWN" with one order 0, its values
// from element (unit default defaultUnit, converted to unit); a value below
// the accepted minimum is skipped, "OFF" gives -1.
void ReadFilterList(BoardReader& xml, const NodePtr& element, const std::string& defaultUnit, const std::string& unit,
                    bool zeroAccepted, TFilterTypeList& list)
{
    // The list is emptied and its single type and order are made before the element is checked, so
    // callers find an order even when the document has no such element.
    list.Clear();
    list.Hidden = true;
    TFiltTypeProps& type = list.Add();
    type.Name = "UNKNOWN";
    type.Hidden = true;
    TFiltOrderProps& order = type.Add();
    order.Order = 0;
    if (!element)
        return;
    // The factor is 1 when the units cannot be converted, which leaves the numbers as they were
    // read.
    const double f = FactorTo(xml.ReadNodePropStr(element, "Unit", defaultUnit), unit);
    const int32_t count = CountOf(xml, element);
    const int32_t def = DefaultOf(xml, element);
    for (int32_t n = 0; n < count; ++n) {
        double value = -1;
        // An entry that is missing or not a number reads as 0, so it is dropped or kept as 0
        // depending on zeroAccepted. The -1 for "OFF" is not scaled by the unit factor.
        if (NormalName(ChildText(xml, element, Id(n))) != "OFF") {
            const double number = ChildDouble(xml, element, Id(n), 0);
            if (number < 0 || (number == 0 && !zeroAccepted))
                continue;
            value = number * f;
        }
        // Count() is taken before the value is added, so it is the position this value will get.
        // Where zero is not accepted, the entries 0, 5 and 10 with default 2 become 5 and 10 with
        // position 1 selected.
        if (n == def)
            order.Selected = order.Default = order.Count();
        order.Add(value, false);
    }
}

}  // namespace

// ---- the model ---------------------------------------------------------------

TCNTDetailProps* TCNTProps::Mode(int32_t i) const
{
    if (i == -1)
        i = SelectedMode;
    return i >= 0 && i < ModeCount() ? Modes[static_cast<size_t>(i)].get() : nullptr;
}

TCNTDetailProps* TCNTProps::FindMode(const std::string& name) const
{
    // Ignores case, so a result of DeviceModeName such as "GatedEvents" finds the stored
    // "GATEDEVENTS". HasMode would miss it.
    for (const auto& mode : Modes)
        if (SameTextCI(mode->Mode, name))
            return mode.get();
    return nullptr;
}

TDIDetailProps* TDiscretProps::Detail(int32_t i) const
{
    // A line has no selected detail, so -1 simply means the first one.
    if (i == -1)
        i = 0;
    return i >= 0 && i < static_cast<int32_t>(Details.size()) ? Details[static_cast<size_t>(i)].get() : nullptr;
}

char TDiscretProps::DirectionLetter() const
{
    // Capability is tested first: a line that cannot be an output gives 'X' whatever OutputEnabled
    // says.
    if (!OutputCapable)
        return 'X';
    return OutputEnabled ? 'E' : 'D';
}

bool SupportsMeasurement(const std::string& kind, const TCNTProps& counter)
{
    // Having one of the listed modes is enough, and kind is compared exactly. A counter with only
    // "EVENTS" serves AngleSensor and EventCounting but not Timing; an unknown kind is never
    // supported.
    if (kind == "AngleSensor")
        return HasAnyMode(counter, {"EVENTS", "ENCODER"});
    if (kind == "EventCounting")
        return HasAnyMode(counter, {"EVENTS", "GATEDEVENTS", "UP/DOWN"});
    if (kind == "Timing")
        return HasAnyMode(counter, {"PERIOD", "PULSEWIDTH", "TWOPULSEEDGESEP"});
    return false;
}

bool HasMode(const std::string& name, const TCNTProps& counter)
{
    // The comparison is exact. ReadCounter stores mode names trimmed and in upper case, so name
    // must be given that way.
    for (const auto& mode : counter.Modes)
        if (mode->Mode == name)
            return true;
    return false;
}

bool ModeHasSubMode(const std::string& mode, const std::string& sub, const TCNTProps& counter)
{
    // The first entry of that mode decides; a later one of the same name is not looked at.
    for (const auto& m : counter.Modes)
        if (m->Mode == mode)
            return m->SubModes.IndexOf(sub) >= 0;
    return false;
}

int32_t HostModeIndex(const std::string& hostMode, const TCNTProps& counter)
{
    // The bound must match the length of both kHostModeNames and kNeededModes, which are read with
    // the same index.
    for (int32_t i = 0; i < 8; ++i) {
        if (hostMode != kHostModeNames[i])
            continue;
        if (!HasMode(kNeededModes[i], counter))
            return -1;
        // A duty cycle needs more than its table entry says. The counter must have the mode
        // PULSEWIDTH and also a mode PERIOD with the sub mode PULSEWIDTH; then the index is 6,
        // otherwise -1.
        if (hostMode == "DutyCycle" && !ModeHasSubMode("PERIOD", "PULSEWIDTH", counter))
            return -1;
        return i;
    }
    return -1;
}

std::string HostModeName(int32_t index) { return index >= 0 && index < 8 ? kHostModeNames[index] : ""; }

std::string DeviceModeName(const std::string& hostMode)
{
    for (const auto& pair : kDeviceModes)
        if (SameTextCI(pair.host, hostMode))
            return pair.device;
    return "";
}

std::string InputModeName(int32_t kind, int32_t index)
{
    // "" can mean a position outside the table or an empty cell; the caller cannot tell which.
    const InputCell* cell = InputCellOf(kind, index);
    return cell ? cell->first : "";
}

std::string InputModeSecond(int32_t kind, int32_t index)
{
    const InputCell* cell = InputCellOf(kind, index);
    return cell ? cell->second : "";
}

// ---- the readers -------------------------------------------------------------

void TBoard::ReadCounter(BoardReader& xml, const NodePtr& properties, int32_t i)
{
    TCNTProps& counter = *CNTList[static_cast<size_t>(i)];
    // Board counters follow the ordinary ones in CNTList but are numbered from 0 again. With 4
    // ordinary counters, entry 5 becomes "BoardCNT1" if it is marked as a board counter. The mark
    // has to be set before this call, because the name decides which element is read.
    const int32_t ordinary = ChannelCNTCount();
    if (counter.IsBoardCounter) {
        counter.Index = i - ordinary;
        counter.Name = "BoardCNT" + std::to_string(counter.Index);
    } else {
        counter.Index = i;
        counter.Name = "CNT" + std::to_string(i);
    }
    counter.BoardID = BoardID;
    counter.Target = Target + "/" + counter.Name;
    const int32_t width = CNTResolutions.SelectedSampleWidth();
    // A sample takes 1, 2 or 4 bytes, so a width of 24 is stored in 4.
    counter.SampleBytes = width <= 8 ? 1 : width <= 16 ? 2 : 4;
    counter.TimeBase = CNTTimeBase;
    // Everything from an earlier read is dropped before the element is looked up. A counter
    // missing from the document therefore ends without modes instead of keeping old ones.
    counter.Modes.clear();
    counter.Sources.Clear();
    counter.SelectedMode = counter.DefaultMode = 0;
    counter.InputCount = 0;
    const NodePtr element = xml.FindNode(properties, counter.Name);
    if (!element)
        return;
    const std::string defaultMode = NormalName(xml.ReadNodePropStr(element, "Default", "EVENTS"));
    for (NodePtr child = element->FirstChild(); child; child = child->NextSibling()) {
        if (!TXMLSetup::IsElementNode(child))
            continue;
        // Child elements without a Mode attribute are not modes and are passed over.
        const std::string name = NormalName(xml.ReadNodePropStr(child, "Mode", ""));
        if (name.empty())
            continue;
        auto mode = std::make_unique<TCNTDetailProps>();
        mode->Mode = name;
        // ModeCount() is still the position this mode will get, as it is added at the end of the
        // loop. If no mode bears the default name, position 0 stays selected.
        if (name == defaultMode)
            counter.SelectedMode = counter.DefaultMode = counter.ModeCount();
        ReadCounterFilter(xml, child, *mode);
        ReadCounterSources(xml, child, counter, 'A', mode->SourcesA);
        ReadCounterSources(xml, child, counter, 'B', mode->SourcesB);
        ReadCounterSources(xml, child, counter, 'Z', mode->SourcesZ);
        ReadLevels(xml, child, "Threshold", true, mode->Thresholds);
        ReadLevels(xml, child, "Retrigger", true, mode->Retriggers);
        ReadCounterHPFilter(xml, child, *mode);
        ReadSubModes(xml, element, *mode);
        // Each of A, B and Z counts once if it has a source, and the counter keeps the highest
        // number over its modes. Modes with 1 and 3 inputs give 3.
        const int32_t inputs = (mode->SourcesA.Count() > 0 ? 1 : 0) + (mode->SourcesB.Count() > 0 ? 1 : 0) +
                               (mode->SourcesZ.Count() > 0 ? 1 : 0);
        counter.InputCount = std::max(counter.InputCount, inputs);
        // This empties the local pointer, so whatever reads the mode has to come before it.
        counter.Modes.push_back(std::move(mode));
    }
}

void TBoard::ReadCounterFilter(BoardReader& xml, const NodePtr& element, TCNTDetailProps& mode)
{
    // Zero is not accepted here, unlike for the high-pass filter, so a filter time of 0 is left
    // out of the choices.
    ReadFilterList(xml, xml.FindNode(element, "Filter_A"), "us", "ns", false, mode.InputFilter);
}

void TBoard::ReadCounterHPFilter(BoardReader& xml, const NodePtr& element, TCNTDetailProps& mode)
{
    ReadFilterList(xml, xml.FindNode(element, "HPFilter_Val_A"), "Hz", "Hz", true, mode.HPFilter);
}

void TBoard::ReadCounterSources(BoardReader& xml, const NodePtr& element, TCNTProps& counter, char input,
                                TTypeList& list)
{
    list.Clear();
    const NodePtr sources = xml.FindNode(element, std::string("Source_") + input);
    const int32_t count = CountOf(xml, sources);
    const int32_t def = DefaultOf(xml, sources);
    for (int32_t n = 0; n < count; ++n) {
        const std::string name = ChildText(xml, sources, Id(n));
        if (name.empty())
            continue;
        // The counter keeps one pool of source names for all its modes and inputs, in the order
        // they first appear, and each list entry holds its pool position as Value. If A offers X
        // and Y, and B offers Y and Z, the pool is X, Y, Z and the entries of B hold 1 and 2. The
        // pool must not be reordered afterwards.
        int32_t position = counter.Sources.IndexOf(name);
        if (position < 0) {
            position = static_cast<int32_t>(counter.Sources.Items.size());
            counter.Sources.Items.push_back(name);
        }
        list.Add(name, position);
        if (n == def)
            list.Default = n;
    }
}

void TBoard::ReadLevels(BoardReader& xml, const NodePtr& element, const std::string& name, bool counter,
                        TTypeList& list)
{
    list.Clear();
    // Clear does not touch these, so without the reset a list read again could keep the limits of
    // an earlier document.
    list.Programmable = false;
    list.ProgMin = list.ProgMax = 0;
    const NodePtr levels = xml.FindNode(element, name);
    if (!levels)
        return;
    const double f = FactorTo(xml.ReadNodePropStr(levels, "Unit", "V"), "V");
    if (SameTextCI(xml.ReadNodePropStr(levels, "Programmable", ""), "true")) {
        list.Programmable = true;
        // For a counter, a limit given as "AI_Range" becomes -300 or 300, already in volts and so
        // not scaled. Any other limit is read as a number and converted, with 0 when the attribute
        // is missing.
        auto limit = [&](const char* attribute, double aiRange) {
            if (counter && SameTextCI(xml.ReadNodePropStr(levels, attribute, ""), "AI_Range"))
                return aiRange;
            return xml.ReadNodePropDouble(levels, attribute, 0) * f;
        };
        list.ProgMin = limit("ProgMin", -300);
        list.ProgMax = limit("ProgMax", 300);
    }
    const int32_t count = CountOf(xml, levels);
    const int32_t def = DefaultOf(xml, levels);
    for (int32_t n = 0; n < count; ++n) {
        const double number = ChildDouble(xml, levels, Id(n), 0);
        // Zero, negative, missing and unreadable levels are all dropped here, as the last two read
        // as 0.
        if (number <= 0)
            continue;
        // The position is counted among the kept levels: for 0, 1.5 and 3 with default 1, the 0 is
        // dropped and 1.5 is selected at position 0.
        if (n == def)
            list.Selected = list.Default = list.Count();
        list.Add("", number * f);
    }
}

void TBoard::ReadSubModes(BoardReader& xml, const NodePtr& element, TCNTDetailProps& mode)
{
    // Emptied first, so the names of an earlier read do not pile up.
    mode.SubModes.Clear();
    const NodePtr subs = xml.FindNode(element, "Mode_Sub");
    const int32_t count = CountOf(xml, subs);
    const int32_t def = DefaultOf(xml, subs);
    for (int32_t n = 0; n < count; ++n) {
        const std::string name = NormalName(ChildText(xml, subs, Id(n)));
        if (name.empty())
            continue;
        mode.SubModes.Items.push_back(name);
        if (n == def)
            mode.SubModes.DefaultIndex = n;
    }
}

void TBoard::ReadDigitalLine(BoardReader& xml, const NodePtr& properties, int32_t i)
{
    TDiscretProps& line = *DIList[static_cast<size_t>(i)];
    line.Name = "Discret" + std::to_string(i);
    line.Index = i;
    line.BoardID = BoardID;
    line.Target = Target + "/" + line.Name;
    line.Details.clear();
    // A line gets exactly one detail, made before the element is looked up, so Detail(0) exists
    // even for a line the document does not describe.
    auto& detail = *line.Details.emplace_back(std::make_unique<TDIDetailProps>());
    const NodePtr element = xml.FindNode(properties, line.Name);
    // The element may be null here. FindNode then gives null as well, and ReadLevels leaves empty
    // lists.
    ReadLevels(xml, element, "Threshold", false, detail.Thresholds);
    ReadLevels(xml, element, "Retrigger", false, detail.Retriggers);
    ReadFilterList(xml, xml.FindNode(element, "HPFilter_Val"), "us", "ns", true, detail.HPFilter);
    line.InputCapable = line.OutputCapable = false;
    line.OutputOnly = true;
    if (!element)
        return;
    for (NodePtr child = element->FirstChild(); child; child = child->NextSibling()) {
        if (!TXMLSetup::IsElementNode(child))
            continue;
        const std::string mode = NormalName(xml.ReadNodePropStr(child, "Mode", ""));
        // The capabilities add up over all child elements: one "DI" and one "DO" make a line
        // capable of both, as a single "DIO" does.
        if (mode == "DI" || mode == "DIO")
            line.InputCapable = true;
        if (mode == "DI")
            line.OutputOnly = false;
        if (mode == "DO" || mode == "DIO")
            line.OutputCapable = true;
    }
}

}  // namespace orvan
