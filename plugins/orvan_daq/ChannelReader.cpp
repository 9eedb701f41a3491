// The board's readers of its analog inputs' capabilities: modes, excitation
// units, ranges, filters, input, bridge and shunt types and features.

#include <cmath>

#include "AIProps.h"
#include "BoardReader.h"
#include "DaqLoggerLow.h"
#include "OrvanBoard.h"
#include "Orvan_UtilsUnit.h"

namespace orvan {

namespace {

// The child elements of node named name (exactly, or without regard to case).
std::vector<NodePtr> Children(const NodePtr& node, const std::string& name, bool exact)
{
    std::vector<NodePtr> children;
    if (!node)
        return children;
    // Only direct children are visited, in document order. ChildByKey and ValueElement depend on
    // that order, because their last fallback is the front of this list.
    for (NodePtr child = node->FirstChild(); child; child = child->NextSibling())
        if (TXMLSetup::IsElementNode(child) && (exact ? child->NodeName() == name : SameTextCI(child->NodeName(), name)))
            children.push_back(child);
    return children;
}

void ReadFeatures(BoardReader& xml, const NodePtr& node, TChannelFeatureList& features)
{
    // Names that normalise to an empty text are dropped, so the list closes up over gaps in the
    // numbered children. Clearing first lets the same list be read again without doubling its
    // entries.
    features.Clear();
    const int32_t count = CountOf(xml, node);
    for (int32_t n = 0; n < count; ++n) {
        const std::string name = NormalName(ChildText(xml, node, Id(n)));
        if (!name.empty())
            features.Add(name);
    }
}

// The first child name of node whose attribute key equals value (without
// regard to case), else the first child name.
NodePtr ChildByKey(BoardReader& xml, const NodePtr& node, const std::string& name, const std::string& key,
                   const std::string& value)
{
    const auto children = Children(node, name, false);
    for (const auto& child : children)
        if (SameTextCI(xml.ReadNodePropStr(child, key, ""), value))
            return child;
    // The fallback means a non-null result does not prove that the key matched. A caller that
    // needs an exact match has to compare the attribute again, as ReadRanges does for bridge
    // units.
    return children.empty() ? nullptr : children.front();
}

// The value element among the children name: the first matching both keys,
// else the type, else the order, else the first at all.
NodePtr ValueElement(BoardReader& xml, const NodePtr& node, const std::string& name, const std::string& typeKey,
                     const std::string& type, int32_t order)
{
    const auto children = Children(node, name, false);
    // The order is compared as text, so an attribute written "04" does not match order 4. The
    // attribute is LPFilter_Order for high-pass values too; only the type key changes between the
    // two callers.
    const std::string orderText = std::to_string(order);
    auto matches = [&](const NodePtr& child, bool byType, bool byOrder) {
        return (!byType || SameTextCI(xml.ReadNodePropStr(child, typeKey, ""), type)) &&
               (!byOrder || SameTextCI(xml.ReadNodePropStr(child, "LPFilter_Order", ""), orderText));
    };
    // The passes run from strict to loose, and each scans all children before the next begins.
    // With elements (BE, 4) and (BU, 8), a request for BE of order 8 finds nothing in the first
    // pass and takes (BE, 4) in the second, so type outranks order.
    for (const auto& [byType, byOrder] : {std::pair{true, true}, {true, false}, {false, true}})
        for (const auto& child : children)
            if (matches(child, byType, byOrder))
                return child;
    return children.empty() ? nullptr : children.front();
}

// The types of a filter list from typeElement and the orders of each from
// the order elements orderName keyed by orderKey.
void ReadFilterTypes(BoardReader& xml, const NodePtr& mode, const NodePtr& typeElement, bool rename,
                     const std::string& orderName, const std::string& orderKey, TFilterTypeList& list)
{
    // Works in two stages: first all type names, then the orders of each type. Both stages put in
    // a hidden placeholder when nothing was declared, so afterwards the list has at least one type
    // and each type at least one order. The filter readers loop over types and orders and would
    // store no values without them.
    const int32_t count = CountOf(xml, typeElement);
    const int32_t def = DefaultOf(xml, typeElement);
    for (int32_t n = 0; n < count; ++n) {
        std::string name = ChildText(xml, typeElement, Id(n), "UNKNOWN");
        if (rename && SameTextCI(name, "Bessel"))
            name = "BE";
        else if (rename && SameTextCI(name, "Butterworth"))
            name = "BU";
        // The index is taken before Add, so Count() is the position the new entry is about to get.
        if (n == def)
            list.Selected = list.Default = list.Count();
        list.Add().Name = name;
    }
    // With no declared types, one hidden UNKNOWN type stands in and is selected.
    if (list.Count() == 0) {
        list.Hidden = true;
        list.Selected = list.Default = 0;
        list.Add().Name = "UNKNOWN";
    }
    // Orders are looked up by the stored name, which for low-pass lists is the shortened BE or BU.
    // When no order element carries that key, ChildByKey supplies the first one, so types can
    // share a single order element.
    for (auto& type : list.Types) {
        const NodePtr orders = ChildByKey(xml, mode, orderName, orderKey, type->Name);
        const int32_t orderCount = CountOf(xml, orders);
        const int32_t orderDefault = DefaultOf(xml, orders);
        for (int32_t n = 0; n < orderCount; ++n) {
            if (n == orderDefault)
                type->Selected = type->Default = type->Count();
            type->Add().Order = ChildInt(xml, orders, Id(n), 0);
        }
        if (type->Count() == 0) {
            type->Hidden = true;
            type->Selected = type->Default = 0;
            type->Add().Order = 0;
        }
    }
}

}  // namespace

// Fills one analog input from its element under properties. Declared modes are added in document
// order, and modes derived from resistance and voltage follow after the loop, so the derived ones
// come last in ai.Modes.
void TBoard::ReadChannel(BoardReader& xml, const NodePtr& properties, TAIProps& ai)
{
    ai.Name = "AI" + std::to_string(ai.Index);
    ai.Target = Target + "/" + ai.Name;
    ai.BoardID = BoardID;
    const int32_t width = AIResolutions.SelectedSampleWidth();
    // Samples take 1, 2 or 4 bytes: a width of 16 gives 2, while 24 gives 4, as there is no
    // three-byte size.
    ai.SampleBytes = width <= 8 ? 1 : width <= 16 ? 2 : 4;
    const NodePtr element = xml.FindNode(properties, ai.Name);
    // Without an element the channel keeps its name, target, board and sample size but gets no
    // modes from here.
    if (!element)
        return;
    const std::string defaultMode = NormalName(xml.ReadNodePropStr(element, "Default", "VOLTAGE"));
    NodePtr voltage, resistance;
    for (NodePtr child = element->FirstChild(); child; child = child->NextSibling()) {
        if (!TXMLSetup::IsElementNode(child))
            continue;
        if (SameTextCI(child->NodeName(), "ChannelFeatures")) {
            ReadFeatures(xml, child, ai.Features);
            continue;
        }
        if (!SameTextCI(child->NodeName(), "Mode"))
            continue;
        const std::string m = NormalName(xml.ReadNodePropStr(child, "Mode", ""));
        // CAN only sets a capability flag and never becomes an entry in ai.Modes.
        if (m == "CAN") {
            ai.CANCapable = true;
            continue;
        }
        // TEMPERATURE elements are passed over because that mode is built below from the
        // resistance element.
        if (!IsMeasurementMode(m) || m == "POTENTIOMETER" || m == "TEMPERATURE")
            continue;
        // The elements are remembered before the range check below, so a derived mode can be added
        // even when its source mode is dropped. A CURRENT element clears the voltage element
        // remembered so far, so that one is not used to derive a current mode.
        if (m == "VOLTAGE")
            voltage = child;
        else if (m == "CURRENT")
            voltage = nullptr;
        else if (m == "RESISTANCE")
            resistance = child;
        auto mode = ReadMode(xml, child, m);
        // ReadExcitations leaves at least a placeholder unit, so Item(0) stands for the mode's
        // first excitation choice. A mode whose first unit has no enabled range offers nothing to
        // measure with and is left out.
        const TExcUnitProps* first = mode->Excitations.Item(0);
        if (!first || first->Ranges.EnabledCount() == 0)
            continue;
        // ModeCount() is read before push_back and is therefore this mode's own index. If the
        // default names a mode that is skipped or derived, SelectedMode and DefaultMode are not
        // touched here.
        if (m == defaultMode)
            ai.SelectedMode = ai.DefaultMode = ai.ModeCount();
        ai.Modes.push_back(std::move(mode));
    }
    if (resistance) {
        ai.TemperatureFromResistance = true;
        ai.Modes.push_back(ReadMode(xml, resistance, "TEMPERATURE"));
    }
    if (voltage) {
        ai.CurrentFromVoltage = true;
        ai.Modes.push_back(ReadMode(xml, voltage, "CURRENT"));
    }
}

std::unique_ptr<TMeasProps> TBoard::ReadMode(BoardReader& xml, const NodePtr& element, const std::string& name)
{
    // The name must be set before the readers run, since ReadExcitations and ReadRanges branch on
    // it. It can differ from the element's own mode: a CURRENT mode read from a voltage element
    // does not take the VOLTAGE branch in ReadRanges. Low-pass filters must be read before
    // high-pass ones, whose values are looked up by low-pass order.
    auto mode = std::make_unique<TMeasProps>();
    mode->Name = name;
    ReadFeatures(xml, xml.FindNode(element, "ChannelFeatures"), mode->Features);
    ReadExcitations(xml, element, *mode);
    ReadLowPassFilters(xml, element, *mode);
    ReadHighPassFilters(xml, element, *mode);
    const NodePtr inputs = xml.FindNode(element, "InputType");
    // The same InputType element feeds both lists; the predicate passed in decides which of its
    // names belong to which.
    ReadTypes(xml, inputs, "", mode->InputTypes, IsInputType);
    ReadTypes(xml, inputs, "BridgeRes", mode->BridgeTypes, IsBridgeType);
    ReadTypes(xml, xml.FindNode(element, "ShuntType"), "ShuntResistance", mode->ShuntTypes, IsShuntMode);
    return mode;
}

void TBoard::ReadTypes(BoardReader& xml, const NodePtr& element, const std::string& valueAttribute, TTypeList& list,
                       bool (*known)(const std::string&))
{
    list.Clear();
    // The unit factor matters only when a value attribute is read; with a factor of 1000, 0.35 is
    // stored as 350.
    const double f = valueAttribute.empty() ? 1 : FactorTo(xml.ReadNodePropStr(element, "Unit", "Ohm"), "Ohm");
    const int32_t count = CountOf(xml, element);
    const int32_t def = DefaultOf(xml, element);
    for (int32_t n = 0; n < count; ++n) {
        const std::string name = NormalName(ChildText(xml, element, Id(n)));
        if (!known(name))
            continue;
        // kNoValue marks an entry without a value and must not be scaled, or later comparisons
        // with it would fail.
        double value = kNoValue;
        if (!valueAttribute.empty()) {
            value = xml.ReadNodePropDouble(xml.FindNode(element, Id(n)), valueAttribute, kNoValue);
            if (value != kNoValue)
                value *= f;
        }
        // Unknown names were skipped above, so the default is stored as a list position. If child
        // 0 is unknown and the default is child 2, the stored index is 1.
        if (n == def)
            list.Selected = list.Default = list.Count();
        list.Add(name, value);
    }
}

// Builds one excitation unit per usable Excitation element, each with its own ranges. A unit
// without values or without enabled ranges is discarded.
void TBoard::ReadExcitations(BoardReader& xml, const NodePtr& element, TMeasProps& mode)
{
    mode.Excitations.Clear();
    for (const NodePtr& child : Children(element, "Excitation", true)) {
        const std::string unitName = xml.ReadNodePropStr(child, "Unit", "");
        if (unitName.empty() || CountOf(xml, child) <= 0)
            continue;
        auto unit = std::make_unique<TExcUnitProps>();
        unit->Unit = unitName;
        ReadExcitationValues(xml, child, *unit);
        if (unit->Count() == 0)
            continue;
        // The values must be read first: ReadRanges uses their count to tell whether a bridge is
        // scaled, and the excitation to scale its gain limits.
        ReadRanges(xml, element, *unit, mode);
        if (unit->Ranges.EnabledCount() == 0)
            continue;
        mode.Excitations.Add(std::move(unit));
    }
    // The placeholder carries the ranges of modes that need no excitation. It has no values, which
    // sends a bridge down the unscaled path of ReadRanges, and Hidden marks that there is no
    // excitation to choose.
    if (mode.Excitations.Count() == 0) {
        auto& placeholder = mode.Excitations.Add(std::make_unique<TExcUnitProps>());
        ReadRanges(xml, element, placeholder, mode);
        mode.Excitations.Hidden = true;
        mode.Excitations.Selected = mode.Excitations.Default = 0;
    }
    // ReadRanges overwrites mode.Unit on each call, even for a unit that is then discarded, so the
    // unit is set again once the list is final.
    if (mode.Name == "BRIDGE")
        mode.Unit = "mV/" + mode.Excitations.Item(-1)->Unit;
}

void TBoard::ReadExcitationValues(BoardReader& xml, const NodePtr& element, TExcUnitProps& unit)
{
    unit.ProgMin = xml.ReadNodePropDouble(element, "ProgMin", -1);
    unit.ProgMax = xml.ReadNodePropDouble(element, "ProgMax", -1);
    unit.ProgRes = xml.ReadNodePropDouble(element, "ProgRes", 0);
    // Both limits must be present and non-negative, since -1 stands for a missing one. With only
    // ProgMin given, the unit is not programmable and both limits become 0.
    unit.Programmable = unit.ProgMin >= 0 && unit.ProgMax >= 0;
    if (!unit.Programmable)
        unit.ProgMin = unit.ProgMax = 0;
    const int32_t count = CountOf(xml, element);
    const int32_t def = DefaultOf(xml, element);
    for (int32_t n = 0; n < count; ++n) {
        const double value = ChildDouble(xml, element, Id(n), kNoValue);
        if (value == kNoValue)
            continue;
        // Unreadable values are skipped, so the default is the position in Values and not the
        // child number.
        if (n == def)
            unit.Selected = unit.Default = unit.Count();
        unit.Values.push_back(value);
    }
}

void TBoard::ReadRanges(BoardReader& xml, const NodePtr& element, TExcUnitProps& unit, TMeasProps& mode)
{
    const bool bridge = mode.Name == "BRIDGE";
    // A bridge mode without excitation values keeps its ranges unscaled.
    const bool unscaled = bridge && unit.Count() == 0;
    NodePtr ranges;
    if (!bridge || unscaled) {
        ranges = xml.FindNode(element, "Range");
        if (!bridge)
            mode.Unit = xml.ReadNodePropStr(ranges, "Unit", "");
        if (unscaled)
            TDaqLogger::Log(Target + ": bridge mode without excitation; its ranges are not scaled by an excitation");
    } else {
        mode.Unit = "mV/" + unit.Unit;
        // ChildByKey falls back to the first Range element when no unit matches, so the unit is
        // compared again. Without this check a "mV/mA" excitation could take over the ranges of
        // "mV/V". A rejected element leaves the unit without ranges, and ReadExcitations then
        // drops it.
        ranges = ChildByKey(xml, element, "Range", "Unit", mode.Unit);
        if (ranges && !SameTextCI(xml.ReadNodePropStr(ranges, "Unit", ""), mode.Unit))
            ranges = nullptr;
    }
    if (!ranges)
        return;
    TRangeList& list = unit.Ranges;
    list.Clear();
    list.Programmable = true;
    // Gain is 5 divided by the range, so the smallest range gives the largest gain: limits of 0.1
    // and 10 give MaxGain 50 and MinGain 0.5. A limit that is not positive is stored undivided and
    // makes the list non-programmable.
    double v = xml.ReadNodePropDouble(ranges, "ProgMin", 0);
    if (v < 0)
        v = xml.ReadNodePropDouble(ranges, "AmplRangeMin", 0);
    list.MaxGain = v;
    if (v > 0)
        list.MaxGain = 5 / v;
    else
        list.Programmable = false;
    v = xml.ReadNodePropDouble(ranges, "ProgMax", 0);
    list.MinGain = v;
    if (v > 0)
        list.MinGain = 5 / v;
    else
        list.Programmable = false;
    if (bridge) {
        // A bridge without programmable limits takes its gain limits from the amplifier range
        // instead; Programmable stays false.
        if (!list.Programmable) {
            auto gainOf = [](double x) { return x > 0 ? 5 / x : x; };
            list.MaxGain = gainOf(xml.ReadNodePropDouble(ranges, "AmplRangeMin", 0));
            list.MinGain = gainOf(xml.ReadNodePropDouble(ranges, "AmplRangeMax", 0));
        }
        if (!unscaled) {
            unit.GainPerUnitMax = list.MaxGain / 1000;
            unit.GainPerUnitMin = list.MinGain / 1000;
            const double excitation = unit.Excitation(-1);
            list.MaxGain = unit.GainPerUnitMax * excitation;
            list.MinGain = unit.GainPerUnitMin * excitation;
        }
    }

    // Element-wide offset defaults; "present" unless the element's minimum is -9999.
    double outMin = xml.ReadNodePropDouble(ranges, "MinOutputOffset", 0);
    // The fallbacks differ on purpose of the presence test: a missing output offset reads as 0 and
    // counts as present, while a missing input offset reads as kNoValue and counts as absent.
    double outMax = xml.ReadNodePropDouble(ranges, "MaxOutputOffset", 0);
    double inMin = xml.ReadNodePropDouble(ranges, "MinInputOffset", kNoValue);
    double inMax = xml.ReadNodePropDouble(ranges, "MaxInputOffset", kNoValue);
    const double totMin = xml.ReadNodePropDouble(ranges, "MinTotalOffset", kNoValue);
    const double totMax = xml.ReadNodePropDouble(ranges, "MaxTotalOffset", kNoValue);
    const bool inputPresent = inMin != kNoValue;
    if (!inputPresent)
        inMin = inMax = 0;
    const bool outputPresent = outMin != kNoValue;
    if (!outputPresent)
        outMin = outMax = 0;

    const int32_t count = CountOf(xml, ranges);
    const int32_t def = DefaultOf(xml, ranges);
    for (int32_t n = 0; n < count; ++n) {
        auto range = std::make_unique<TRangeProps>();
        const std::string text = ChildText(xml, ranges, Id(n));
        const double span = ChildDouble(xml, ranges, Id(n), -1);
        // A negative result, including the -1 given as fallback, means the text is no plain span
        // and goes to ParseSpanText. A span of 5 gives gain 1; a text yielding half 2.5 and offset
        // 2.5 gives gain 2 with a fixed offset of 2.5. A zero span is skipped before it can
        // divide.
        if (span >= 0) {
            if (span == 0) {
                TDaqLogger::Log(Target + ": range " + Id(n) + " of mode " + mode.Name + " has no span; skipped");
                continue;
            }
            range->Gain = 5 / span;
        } else {
            double half = 0, offset = 0;
            if (!ParseSpanText(text, half, offset)) {
                TDaqLogger::Log(Target + ": range " + Id(n) + " of mode " + mode.Name + " has no span; skipped");
                continue;
            }
            range->Gain = 5 / half;
            range->HasFixedOffset = 1;
            range->FixedOffset = offset;
        }
        if (const NodePtr id = xml.FindNode(ranges, Id(n))) {
            TRangeProps& r = *range;
            auto limit = [&](const char* name) { return xml.ReadNodePropDouble(id, name, kNoValue); };
            r.MinOutputOffset = limit("MinOutputOffset");
            r.MaxOutputOffset = limit("MaxOutputOffset");
            r.MinInputOffset = limit("MinInputOffset");
            r.MaxInputOffset = limit("MaxInputOffset");
            r.MinTotalOffset = xml.ReadNodePropDouble(id, "MinTotalOffset", totMin);
            // A limit not given on the range takes the element-wide one when
            // that is present; the outcome says whether the offset is adjustable.
            auto resolve = [](double& value, double fallback, bool present, bool adjustable) {
                if (value == kNoValue) {
                    if (!present)
                        return false;
                    value = fallback;
                }
                return adjustable;
            };
            resolve(r.MinInputOffset, inMin, inputPresent, bridge);
            // Both limits are resolved, but only the outcome for the maximum sets the flag. Input
            // offsets can be adjustable only for bridges; output offsets can be for any mode.
            r.InputOffsetAdjustable = resolve(r.MaxInputOffset, inMax, inputPresent, bridge);
            resolve(r.MinOutputOffset, outMin, outputPresent, true);
            r.OutputOffsetAdjustable = resolve(r.MaxOutputOffset, outMax, outputPresent, true);
            // With an input limit of 0 the output offset alone makes up the total, so it replaces
            // any total limit that was read. This has to follow the resolve calls, which may have
            // just filled in both values.
            if (r.MinInputOffset == 0)
                r.MinTotalOffset = r.MinOutputOffset;
            r.MaxTotalOffset = xml.ReadNodePropDouble(id, "MaxTotalOffset", totMax);
            if (r.MaxInputOffset == 0)
                r.MaxTotalOffset = r.MaxOutputOffset;
            if (mode.Name == "VOLTAGE")
                r.InputOffsetAdjustable = false;
        }
        // Skipped ranges do not count, so the default index is the position in the list.
        if (n == def)
            list.SetDefaultIndex(list.Count());
        list.Add(std::move(range));
    }
    // Runs once the list is complete, before ReadExcitations uses EnabledCount() to decide whether
    // to keep the unit.
    if (bridge)
        list.UpdateEnabled();
}

void TBoard::ReadLowPassFilters(BoardReader& xml, const NodePtr& element, TMeasProps& mode)
{
    TFilterTypeList& list = mode.LPFilters;
    list.Clear();
    NodePtr types = xml.FindNode(element, "IIRFilter_Type");
    // An IIRFilter_Type element takes precedence, and LPFilter_Type is looked up only without one.
    // The flag also decides below where the frequencies and the default come from.
    mode.IIRFilter = static_cast<bool>(types);
    if (!types) {
        types = xml.FindNode(element, "LPFilter_Type");
        mode.LPFilterDeclared = static_cast<bool>(types);
    }
    ReadFilterTypes(xml, element, types, true, "IIRFilter_Order", "IIRFilter_Type", list);
    // For a highest sample rate of 200000 the floor is 60000.
    const double automaticFloor = 0.3 * SampleRates.ProgMax;
    const NodePtr band = xml.FindNode(element, "IIRFilter_Val");
    for (auto& type : list.Types)
        for (auto& order : type->Orders) {
            const NodePtr values = ValueElement(xml, element, "LPFilter_Val", "LPFilter_Type", type->Name, order->Order);
            if (mode.IIRFilter) {
                const double lower = xml.ReadNodePropDouble(band, "ProgMin", 0);
                const double upper = xml.ReadNodePropDouble(band, "ProgMax", 900000);
                for (double frequency : kIIRSeries) {
                    if (frequency < lower || frequency > upper)
                        continue;
                    // Each frequency that is not below the floor overwrites the previous choice,
                    // so the last such one in the order of kIIRSeries stays selected as the
                    // automatic value. If none qualifies, the order's selection is not changed
                    // here.
                    if (!BelowValue(frequency, automaticFloor)) {
                        order->Selected = order->Default = order->Count();
                        order->CurrentValue = frequency;
                        order->ChoiceFlag = true;
                        order->ManualFlag = false;
                    }
                    order->Add(frequency, true);
                }
            }
            const double f = FactorTo(xml.ReadNodePropStr(values, "Unit", "Hz"), "Hz");
            const int32_t count = CountOf(xml, values);
            const int32_t def = DefaultOf(xml, values);
            for (int32_t n = 0; n < count; ++n) {
                const double value = ChildDouble(xml, values, Id(n), -1);
                if (value <= 0)
                    continue;
                // In an IIR mode these values are appended after the series and must not replace
                // the automatic choice made there.
                if (!mode.IIRFilter && n == def)
                    order->Selected = order->Default = order->Count();
                order->Add(value * f, false);
            }
        }
}

// Relies on mode.LPFilters being filled already, because the value elements are matched through
// the low-pass orders.
void TBoard::ReadHighPassFilters(BoardReader& xml, const NodePtr& element, TMeasProps& mode)
{
    TFilterTypeList& list = mode.HPFilters;
    list.Clear();
    ReadFilterTypes(xml, element, xml.FindNode(element, "HPFilter_Type"), false, "HPFilter_Order", "HPFilter_Type",
                    list);
    for (int32_t i = 0; i < list.Count(); ++i) {
        TFiltTypeProps& type = *list.Type(i);
        for (int32_t j = 0; j < type.Count(); ++j) {
            TFiltOrderProps& order = *type.Order(j);
            // The values are keyed by the low-pass order at the same
            // positions; without one, by this order's own number.
            const TFiltTypeProps* lowType = mode.LPFilters.Type(i);
            const TFiltOrderProps* lowOrder = lowType ? lowType->Order(j) : nullptr;
            const int32_t key = lowOrder ? lowOrder->Order : order.Order;
            const NodePtr values = ValueElement(xml, element, "HPFilter_Val", "HPFilter_Type", type.Name, key);
            const double f = FactorTo(xml.ReadNodePropStr(values, "Unit", "Hz"), "Hz");
            const int32_t count = CountOf(xml, values);
            const int32_t def = DefaultOf(xml, values);
            for (int32_t n = 0; n < count; ++n) {
                // No value is skipped here, unlike in the low-pass reader, so list positions equal
                // child numbers and an entry that falls back is kept as 0.
                if (n == def)
                    order.Selected = order.Default = order.Count();
                order.Add(ChildDouble(xml, values, Id(n), 0) * f, false);
            }
        }
    }
}

}  // namespace orvan
