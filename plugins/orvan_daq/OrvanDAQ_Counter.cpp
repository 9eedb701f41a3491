// Counters and digital inputs: the capability documents the host's dialogs
// read, the host's counter settings written to the boards, the trigger
// levels and filters, and the counter source lists.

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <functional>

#include "BoardReader.h"
#include "OrvanDAQ.h"
#include "Orvan_UtilsUnit.h"
#include "VantPxiNet_Load.h"

namespace orvan {

namespace {

// A failed host call raises, as the host's dispatch interfaces do.
void Check(com::HRESULT hr)
{
    if (com::Failed(hr))
        throw com::EComError(hr);
}

// Lets a host getter be used inside an expression. A failed call throws, so the zero-initialised
// value is never mistaken for an answer.
template <class I, class T>
T Read(I* object, com::HRESULT (I::*get)(T*))
{
    T value{};
    Check((object->*get)(&value));
    return value;
}

// COM's true is -1 and not 1, so the test is for non-zero.
bool ReadFlag(host::ICNTChannel* c, com::HRESULT (host::ICNTChannel::*get)(com::WordBool*))
{
    return Read(c, get) != 0;
}

// Rounds to the nearest thousandth: 1.4 becomes 1400. The levels exchanged with the host are these
// integers, while the boards get and return decimal texts.
int32_t Milli(double volts) { return static_cast<int32_t>(std::lround(volts * 1000)); }

// The mode with the most input-filter entries (the first of equal ones).
const TCNTDetailProps* FilterMode(const TCNTProps& counter)
{
    // A mode without filters counts as 0 entries and still beats the initial -1, so the result is
    // null only when the counter has no modes. BuildCNTCapability and CntSetHW both rely on this
    // choice, which keeps the filter indexes they use the same.
    const TCNTDetailProps* best = nullptr;
    int32_t most = -1;
    for (const auto& mode : counter.Modes) {
        const TFiltOrderProps* order = mode->InputFilter.Type(0) ? mode->InputFilter.Type(0)->Order(0) : nullptr;
        const int32_t count = order ? order->Count() : 0;
        if (count > most) {
            most = count;
            best = mode.get();
        }
    }
    return best;
}

// Returns null when the list has no type or the first type has no order, so callers must test the
// result.
const TFiltOrderProps* FirstOrder(const TFilterTypeList& list)
{
    const TFiltTypeProps* type = list.Type(0);
    return type ? type->Order(0) : nullptr;
}

NodePtr Item(TXMLSetup& xml, const NodePtr& parent, const std::vector<std::pair<std::string, std::string>>& attrs)
{
    NodePtr item = xml.CreateNode(parent, "Item", true);
    for (const auto& [name, value] : attrs)
        xml.SetAttr(item, name, com::Variant(value));
    return item;
}

// The level values of a threshold and a retrigger list under node.
void WriteLevels(TXMLSetup& xml, const NodePtr& node, const TTypeList& thresholds, const TTypeList& retriggers)
{
    // Levels count as fixed only if the thresholds are not programmable and offer fewer than two
    // entries. The fixed values are then the first entries, or 0 for an empty list; otherwise both
    // stay 0.
    bool programmable = true;
    int32_t fixedTrig = 0, fixedReTrig = 0;
    if (!thresholds.Programmable && thresholds.Count() < 2) {
        programmable = false;
        fixedTrig = thresholds.Count() > 0 ? Milli(thresholds.Items[0].Value) : 0;
        fixedReTrig = retriggers.Count() > 0 ? Milli(retriggers.Items[0].Value) : 0;
    }
    xml.WriteBoolean(node, "Programmable", programmable, true);
    xml.WriteInteger(node, "FixedTrigLevel", fixedTrig, 0);
    xml.WriteInteger(node, "FixedReTrigLevel", fixedReTrig, 0);
    // Takes a list's limits from its programmable range if it has one, else from its smallest and
    // largest entries. Entries of 1.4 and 2.0 give 1400 and 2000. An empty fixed list leaves both
    // at 40000, the same number passed as the default below.
    const auto limits = [](const TTypeList& list, int32_t& low, int32_t& high) {
        low = high = 40000;
        if (list.Programmable) {
            low = Milli(list.ProgMin);
            high = Milli(list.ProgMax);
        } else if (list.Count() > 0) {
            low = Milli(list.MinEntry().Value);
            high = Milli(list.MaxEntry().Value);
        }
    };
    int32_t low = 0, high = 0;
    limits(thresholds, low, high);
    xml.WriteInteger(node, "MinTrigLevel", low, 40000);
    xml.WriteInteger(node, "MaxTrigLevel", high, 40000);
    limits(retriggers, low, high);
    xml.WriteInteger(node, "MinReTrigLevel", low, 40000);
    xml.WriteInteger(node, "MaxReTrigLevel", high, 40000);
}

// The counter-mode table cell of (base mode, counting mode): the device
// mode and its sub-mode; "" for an empty cell or indexes outside the table.
struct ModeCell {
    std::string mode, sub;
};
ModeCell CellOf(int32_t baseMode, int32_t countingMode)
{
    return {InputModeName(baseMode, countingMode), InputModeSecond(baseMode, countingMode)};
}

// The source list an input index 0..2 means under a counter mode.
const TTypeList* SourceList(const TCNTDetailProps& detail, const std::string& mode, int32_t input)
{
    const bool swapped = mode == "GatedEvents" || mode == "TwoPulseEdgeSep";
    switch (input) {
    case 0:
        return &detail.SourcesA;
    case 1:
        return swapped ? &detail.SourcesZ : &detail.SourcesB;
    case 2:
        return swapped ? &detail.SourcesB : &detail.SourcesZ;
    // GetCounterSources uses the result without a null test and therefore checks that the input is
    // 0 to 2 beforehand.
    default:
        return nullptr;
    }
}

}  // namespace

// A missing group and a failed lookup both give a null pointer, so callers have one case to test
// and no exception to expect.
com::ComPtr<host::ICNTChannel> TOrvanDAQ::HostCounter(int32_t i) const
{
    com::ComPtr<host::ICNTChannel> channel;
    if (!cntGroup_ || com::Failed(cntGroup_->Get_Item(i, channel.Put())))
        channel = nullptr;
    return channel;
}

com::ComPtr<host::IDIChannel> TOrvanDAQ::HostDigital(int32_t i) const
{
    com::ComPtr<host::IDIChannel> channel;
    if (!diGroup_ || com::Failed(diGroup_->Get_Item(i, channel.Put())))
        channel = nullptr;
    return channel;
}

// Describes one counter to the host as an XML document, or returns null if the counter or its
// board is unknown. The indexes written here come back later as the host's settings, so they must
// follow the same lists that CntSetHW reads.
std::unique_ptr<TXMLSetup> TOrvanDAQ::BuildCNTCapability(int32_t index)
{
    const TCNTProps* counter = boards_.CNTChannel(index);
    const TBoard* board = boards_.BoardOfCNTChannel(index);
    if (!counter || !board)
        return nullptr;
    auto doc = std::make_unique<TXMLSetup>(TXMLSetup::Lenient);
    TXMLSetup& xml = *doc;
    xml.CreateXmlDocument("CNTChannel", 1);
    xml.WriteDefault = true;
    const NodePtr root = xml.StartNode;
    xml.WriteInteger(root, "CounterType", 3, 3);
    xml.WriteInteger(root, "CounterVersion", counter->InputCount < 3 ? 1 : 2, 1);
    xml.WriteString(root, "NamePrefix",
                    counter->IsBoardCounter
                        ? std::string("BdCNT ")
                        : "CNT " + std::to_string(board->SlotNo) + "/" + std::to_string(counter->Number),
                    "");
    xml.WriteBoolean(root, "SupportsTrigLevels", !counter->IsBoardCounter, true);
    // The fraction of the time base is dropped, and both base clocks get the same value.
    const int64_t clock = static_cast<int64_t>(std::trunc(counter->TimeBase));
    xml.WriteInt64(root, "PeriodBaseClock", clock, 0);
    xml.WriteInt64(root, "EdgeBaseClock", clock, 0);
    xml.WriteInteger(root, "DICount", counter->InputCount, 0);
    xml.WriteInteger(root, "DefaultBaseMode", 1, 1);
    xml.WriteInteger(root, "DefaultCountingMode", 0, 0);

    const NodePtr bases = xml.CreateNode(root, "BaseModeSupport", true);
    for (const char* kind : kMeasurementKinds)
        Item(xml, bases, {{"Name", kind}, {"Supports", SupportsMeasurement(kind, *counter) ? "Yes" : "No"}});
    const auto ids = [&](const char* name, std::initializer_list<const char*> modes) {
        const NodePtr node = xml.CreateNode(root, name, true);
        for (const char* mode : modes)
            Item(xml, node, {{"Name", mode}, {"ID", std::to_string(HostModeIndex(mode, *counter))}});
    };
    ids("CountingModeSupportID", {"Simple", "Gated", "UpDown", "EncoderCount"});
    const NodePtr sensors = xml.CreateNode(root, "CNTSensorSupportId", true);
    // The sensor rows are written only if the counter can count events or run an encoder. Rows
    // that need the encoder get -1 when it is lacking; in CntSetHW, counting mode 3 under base
    // mode 1 is the encoder mode, matching the 3 used here.
    const bool encoder = HasMode("ENCODER", *counter);
    if (encoder || HasMode("EVENTS", *counter)) {
        const std::pair<const char*, int32_t> rows[] = {
            {"Encoder", encoder ? 3 : -1},           {"Tacho", 0},
            {"Geartooth", 0},                        {"GeartoothWithZero", encoder ? 0 : -1},
            {"GeartoothWithMissingTeeth", 0},        {"GeartoothWithDoubleTeeth", 0},
            {"LinearEncoder", encoder ? 3 : -1},     {"LinearPulsesSensor", 0},
        };
        for (const auto& [name, id] : rows)
            Item(xml, sensors, {{"Name", name}, {"ID", std::to_string(id)}});
    }
    ids("TimingModeSupportID", {"Period", "PulseWidth", "DutyCycle", "EdgeSeparation", "Frequency"});

    // Trigger levels come from the first mode alone and are offered as one global input. Without
    // thresholds there the node is left out altogether.
    const TCNTDetailProps* first = counter->Mode(0);
    if (first && first->Thresholds.Count() > 0) {
        const NodePtr levels = xml.CreateNode(root, "TrigLevels", true);
        xml.WriteBoolean(levels, "SupportsIndividualSetup", false, false);
        const NodePtr input = xml.CreateNode(levels, "Input", true);
        xml.SetAttr(input, "Index", com::Variant("Global"));
        WriteLevels(xml, input, first->Thresholds, first->Retriggers);
    }
    const NodePtr pins = xml.CreateNode(root, "Pins", true);
    if (first)
        for (const auto& source : first->SourcesA.Items)
            Item(xml, pins, {{"Name", source.Name}, {"Index", std::to_string(static_cast<int64_t>(source.Value))}});
    const NodePtr filters = xml.CreateNode(root, "Filters", true);
    // The index written is the position in this list, and CntSetHW uses the host's FilterIndex to
    // look up the same list. Changing the choice of mode or the order in one place only would
    // select the wrong filter. An entry of -1 is shown as "0" here and sent as "Off" there.
    if (const TCNTDetailProps* mode = FilterMode(*counter))
        if (const TFiltOrderProps* order = FirstOrder(mode->InputFilter))
            for (int32_t i = 0; i < order->Count(); ++i) {
                const double value = order->Values[static_cast<size_t>(i)].Value;
                Item(xml, filters, {{"Index", std::to_string(i)}, {"Value_ns", value == -1 ? "0" : PointNumberText(value)}});
            }
    return doc;
}

// Describes one digital input, or returns null if the line, its selected detail or its board is
// missing. Trigger levels are announced only when the line has both thresholds and retriggers.
std::unique_ptr<TXMLSetup> TOrvanDAQ::BuildDICapability(int32_t index)
{
    const TDiscretProps* line = boards_.DIChannel(index);
    const TBoard* board = boards_.BoardOfDIChannel(index);
    const TDIDetailProps* detail = line ? line->Detail(-1) : nullptr;
    if (!detail || !board)
        return nullptr;
    auto doc = std::make_unique<TXMLSetup>(TXMLSetup::Lenient);
    TXMLSetup& xml = *doc;
    xml.CreateXmlDocument("DIChannel", 1);
    xml.WriteDefault = true;
    const NodePtr root = xml.StartNode;
    xml.WriteString(root, "BasicInfo", std::to_string(board->SlotNo) + "/" + std::to_string(line->Index), "");
    xml.WriteBoolean(root, "SupportsInvert", false, false);
    xml.WriteBoolean(root, "SupportsTrigLevels", detail->Thresholds.Count() > 0 && detail->Retriggers.Count() > 0,
                     false);
    const NodePtr coupling = xml.CreateNode(root, "Coupling", true);
    const TFiltOrderProps* order = FirstOrder(detail->HPFilter);
    // A choice of coupling needs at least two filter entries. The entry with value 0 is named
    // "DC", and UpdateTrigSettings looks for that same value when the host chooses filter 0.
    const bool acdc = order && order->Count() >= 2;
    xml.WriteBoolean(coupling, "SupportsACDC", acdc, false);
    if (acdc)
        for (int32_t i = 0; i < order->Count(); ++i) {
            const double value = order->Values[static_cast<size_t>(i)].Value;
            Item(xml, coupling, {{"Index", std::to_string(i)}, {"Value_ns", value == 0 ? "DC" : PointNumberText(value) + " Hz"}});
        }
    WriteLevels(xml, xml.CreateNode(root, "TrigLevels", true), detail->Thresholds, detail->Retriggers);
    return doc;
}

// String items are written first and this command follows to have them taken over. Board counters
// have a command of their own; sending the other one would address a different counter with the
// same index.
void TOrvanDAQ::SendCounterUpdate(const TCNTProps& counter, const std::string& logPrefix)
{
    const int command = counter.IsBoardCounter ? VTPXI_CMD_UPDATE_PARAM_BOARD_CNT : VTPXI_CMD_UPDATE_PARAM_CNT;
    CheckResult(NetApi().VantSetParam_i32(counter.BoardID, command, counter.Index),
                logPrefix + "VantSetParam_i32(" + std::to_string(counter.BoardID) + ", " +
                    (counter.IsBoardCounter ? "CMD_UPDATE_PARAM_BOARD_CNT, " : "CMD_UPDATE_PARAM_CNT, ") +
                    std::to_string(counter.Index) + ")");
}

// Transfers the host's settings for one counter to its board. An unknown counter or host channel
// counts as nothing to do and gives true. Invalid host values raise before the first write, but a
// later host or device failure can leave part of the items written.
bool TOrvanDAQ::CntSetHW(int32_t index, bool allSubChannels)
{
    TCNTProps* counter = boards_.CNTChannel(index);
    const com::ComPtr<host::ICNTChannel> host = HostCounter(index);
    if (!counter || !host)
        return true;
    host::ICNTChannel* c = host.Get();
    const std::string prefix = "TOrvanDAQ.CntSetHW.";
    const auto write = [&](const std::string& item, const std::string& value) {
        CheckResult(VantSetParam_str(counter->Target, item, value, true),
                    prefix + "VantSetParam_str(" + counter->Target + ", " + item + ", " + value + ")");
    };
    const auto flag = [](bool on) { return std::string(on ? "True" : "False"); };

    // Every index from the host is checked before anything is written.
    const int32_t base = Read(c, &host::ICNTChannel::Get_BaseMode);
    const int32_t counting = Read(c, &host::ICNTChannel::Get_CountingMode);
    const int32_t encoder = Read(c, &host::ICNTChannel::Get_EncoderMode);
    const int32_t filterIndex = Read(c, &host::ICNTChannel::Get_FilterIndex);
    const int32_t s1 = Read(c, &host::ICNTChannel::Get_Source1), s2 = Read(c, &host::ICNTChannel::Get_Source2),
                  s3 = Read(c, &host::ICNTChannel::Get_Source3);
    const TCNTDetailProps* filterMode = FilterMode(*counter);
    const TFiltOrderProps* filterOrder = filterMode ? FirstOrder(filterMode->InputFilter) : nullptr;
    const bool angle = base == 0;
    const bool encoderMode = (base == 1 && counting == 3) || angle;
    // The encoder mode is checked only where it is used, as it indexes a table of four names
    // below. The filter index is checked only when there are filters, since no value could be
    // valid for an empty list.
    if (base < 0 || base > 2 || counting < 0 || counting > 8 || s1 < 0 || s2 < 0 || s3 < 0 ||
        (encoderMode && (encoder < 0 || encoder > 3)) ||
        (filterOrder && filterOrder->Count() > 0 && (filterIndex < 0 || filterIndex >= filterOrder->Count())))
        throw com::EComError(com::E_INVALIDARG);
    const ModeCell cell = CellOf(base, counting);
    write("CounterMode", cell.mode);
    const TCNTDetailProps* detail = counter->FindMode(cell.mode);

    // Inputs: A takes source 1; B and Z take 2 and 3, swapped but for the
    // gated and edge-separation modes.
    const bool swapped = cell.mode == "GatedEvents" || cell.mode == "TwoPulseEdgeSep";
    struct Input {
        char name;
        const TTypeList* list;
        int32_t source;
        bool invert;
    };
    const bool i1 = ReadFlag(c, &host::ICNTChannel::Get_Invert1), i2 = ReadFlag(c, &host::ICNTChannel::Get_Invert2),
               i3 = ReadFlag(c, &host::ICNTChannel::Get_Invert3);
    // If the device has no such mode, the source and inversion items are skipped and keep their
    // earlier values.
    if (detail) {
        const Input inputs[] = {{'A', &detail->SourcesA, s1, i1},
                                {'B', &detail->SourcesB, swapped ? s2 : s3, swapped ? i2 : i3},
                                {'Z', &detail->SourcesZ, swapped ? s3 : s2, swapped ? i3 : i2}};
        const auto& names = counter->Sources.Items;
        for (const Input& input : inputs) {
            if (input.list->Count() == 0 || names.empty())
                continue;
            // A source past the end takes the last name: with 8 names, source 10 becomes index 7.
            // Negative sources were refused above, so the conversion to size_t can't wrap.
            const size_t at = std::min(static_cast<size_t>(input.source), names.size() - 1);
            write(std::string("Source_") + input.name, names[at]);
            write(std::string("Inverted_") + input.name, flag(input.invert));
        }
    }
    write("RepeatLastValue", flag(!ReadFlag(c, &host::ICNTChannel::Get_NoRepeatLastValue)));
    write("CountDown", flag(ReadFlag(c, &host::ICNTChannel::Get_CountDown)));

    const bool simple = (base == 1 && counting == 0) || (angle && counting == 0);
    const bool resetSignal1 = simple && ReadFlag(c, &host::ICNTChannel::Get_ResetOnSignal);
    // Encoder mode 3, "A-Up/B-Down", takes no reset signal, so the host's flag is ignored for it.
    const bool resetSignal2 = encoderMode && encoder != 3 && ReadFlag(c, &host::ICNTChannel::Get_EncoderResetOnSignal);
    // The reset at start is a one-time action: the update goes out while Reset is still "True".
    // The next write replaces that value with the lasting behaviour, so without the update in
    // between the reset would be overwritten first.
    if (ReadFlag(c, &host::ICNTChannel::Get_ResetAtStart)) {
        write("Reset", "True");
        SendCounterUpdate(*counter, prefix);
    }
    // A reset on signal takes precedence when the host asks for a reset on restart as well.
    write("Reset", resetSignal1 || resetSignal2                                 ? "OnSignal"
                   : ReadFlag(c, &host::ICNTChannel::Get_ResetOnRestart) ? "OnRestart"
                                                                                 : "False");
    if (encoderMode) {
        static const char* const kEncoderModes[] = {"X1", "X2", "X4", "A-Up/B-Down"};
        write("EncoderMode", kEncoderModes[encoder]);
    }

    // Positions beyond the counter's inputs are switched off explicitly, so none stays on from an
    // earlier setup. For the others allSubChannels overrides the host's Used flag, and a
    // sub-channel that can't be fetched counts as off.
    for (int32_t k = 0; k < 3; ++k) {
        bool on = false;
        if (k < counter->InputCount) {
            on = allSubChannels;
            com::ComPtr<host::IChannel> sub;
            if (!on && com::Succeeded(c->Get_SubChannel(k, sub.Put())) && sub) {
                com::WordBool used = 0;
                Check(sub->Get_Used(&used));
                on = used != 0;
            }
        }
        counter->SubChannelOn[static_cast<size_t>(k)] = on;
    }

    write("UsedSub", "False");
    write("UsedSub", "True");
    counter->SecondWord = true;
    // Sub-timing is read only in base mode 1, so in the other modes it can't affect the sub-mode
    // or HoldLast.
    const bool subTiming = base == 1 && ReadFlag(c, &host::ICNTChannel::Get_SubTiming);
    // Angle measurement and sub-timing override the table's sub-mode, and an empty table cell
    // falls back to the same edge separation.
    write("ModeSub", angle || subTiming ? "TwoPulseEdgeSep" : cell.sub.empty() ? "TwoPulseEdgeSep" : cell.sub);
    if (base == 2 && counting == 6) {
        write("InputSub", "Event_Main");
        counter->HoldLast = true;
    } else {
        write("InputSub", "Auto");
        counter->HoldLast = subTiming;
    }
    // Cleared with each new setup so that a second value from the previous one isn't carried over.
    counter->LastSecondValue = 0;

    // Sends an update of its own, before the filters below are written; the closing
    // SendCounterUpdate is what covers those. Its result is ignored, so missing trigger settings
    // don't stop the setup.
    UpdateTrigSettings(0, index);
    // The range is tested again because an empty filter list passes the check above with any
    // index. The stored value is divided by 1000 for the device, so 500 is sent as 0.5.
    if (filterOrder && filterIndex >= 0 && filterIndex < filterOrder->Count()) {
        const double value = filterOrder->Values[static_cast<size_t>(filterIndex)].Value;
        const std::string text = value == -1 ? std::string("Off") : PointNumberText(value / 1000);
        for (const char* item : {"Filter_A", "Filter_B", "Filter_Z"})
            write(item, text);
    }
    SendCounterUpdate(*counter, prefix);
    return true;
}

// Writes the host's trigger levels and coupling filter for a digital input (kind 1) or a counter
// (any other kind). The branches only prepare the target, the filter list and the update command,
// and the common part below does the writing. False means that the channel, its host object or its
// settings are missing, and nothing was written.
bool TOrvanDAQ::UpdateTrigSettings(int32_t kind, int32_t index)
{
    const std::string prefix = "TOrvanDAQ.UpdateTrigSettings.";
    com::ComPtr<host::HostTrigSettings> settings;
    std::string target, filterItem;
    const TFiltOrderProps* filters = nullptr;
    std::function<void()> update;
    if (kind == 1) {
        TDiscretProps* line = boards_.DIChannel(index);
        const com::ComPtr<host::IDIChannel> host = HostDigital(index);
        if (!line || !host || !line->Detail(-1))
            return false;
        Check(host->Get_TrigSettings(settings.Put()));
        target = line->Target;
        filterItem = "HPFilter_Val";
        filters = FirstOrder(line->Detail(-1)->HPFilter);
        // Captures by value because line and the host pointer end with this branch, while the
        // command runs only after all items are written.
        update = [this, line, prefix] {
            CheckResult(NetApi().VantSetParam_i32(line->BoardID, VTPXI_CMD_UPDATE_PARAM_DI, line->Index),
                        prefix + "VantSetParam_i32(" + std::to_string(line->BoardID) + ", CMD_UPDATE_PARAM_DI, " +
                            std::to_string(line->Index) + ")");
        };
    } else {
        TCNTProps* counter = boards_.CNTChannel(index);
        const com::ComPtr<host::ICNTChannel> host = HostCounter(index);
        if (!counter || !host)
            return false;
        Check(host->Get_TrigSettings(0, settings.Put()));
        target = counter->Target;
        filterItem = "HPFilter_Val_A";
        if (const TCNTDetailProps* first = counter->Mode(0))
            filters = FirstOrder(first->HPFilter);
        update = [this, counter, prefix] { SendCounterUpdate(*counter, prefix); };
    }
    if (!settings)
        return false;
    const auto write = [&](const std::string& item, const std::string& value) {
        CheckResult(VantSetParam_str(target, item, value, true),
                    prefix + "VantSetParam_str( " + target + ", " + item + ", " + value + ")");
    };
    // The host holds the levels in thousandths, so 1400 is sent as 1.4.
    write("Threshold", PointNumberText(Read(settings.Get(), &host::HostTrigSettings::Get_Threshold) / 1000.0));
    write("Retrigger", PointNumberText(Read(settings.Get(), &host::HostTrigSettings::Get_Retrigger) / 1000.0));
    const int32_t f = Read(settings.Get(), &host::HostTrigSettings::Get_FilterIndex);
    if (filters && filters->Count() > 0) {
        // Stays -1 when no entry fits, and the filter item is then not written. Index 0 from the
        // host means the entry whose value is 0, wherever it stands in the list, and a negative
        // index chooses nothing.
        int32_t chosen = -1;
        if (f == 0) {
            for (int32_t i = 0; i < filters->Count() && chosen < 0; ++i)
                if (filters->Values[static_cast<size_t>(i)].Value == 0)
                    chosen = i;
        } else if (f > 0 && kind == 1) {
            // For a digital input the index is the position published by BuildDICapability; one
            // past the end is ignored.
            chosen = f < filters->Count() ? f : -1;
        } else if (f > 0) {
            // For a counter any positive index means the entry with the largest value. With 0, 10
            // and 100 the choice moves from 0 to 1 to 2, so 100 is written. Equal values keep the
            // earlier entry.
            chosen = 0;
            for (int32_t i = 1; i < filters->Count(); ++i)
                if (filters->Values[static_cast<size_t>(i)].Value > filters->Values[static_cast<size_t>(chosen)].Value)
                    chosen = i;
        }
        if (chosen >= 0)
            write(filterItem, PointNumberText(filters->Values[static_cast<size_t>(chosen)].Value));
    }
    update();
    return true;
}

// Sends both levels to the device and replaces them with what it reports back, so the caller sees
// the values in force. Kinds other than 0 and 1 are accepted with the levels unchanged; an unknown
// channel gives false.
bool TOrvanDAQ::AcceptTrigLevel(int32_t kind, int32_t index, int32_t& retrigger, int32_t& threshold)
{
    std::string target;
    if (kind == 1) {
        const TDiscretProps* line = boards_.DIChannel(index);
        if (!line)
            return false;
        target = line->Target;
    } else if (kind == 0) {
        const TCNTProps* counter = boards_.CNTChannel(index);
        if (!counter)
            return false;
        target = counter->Target;
    } else {
        return true;
    }
    const std::string prefix = "TOrvanDAQ.AcceptTrigLevel.";
    for (auto [item, value] : {std::pair<const char*, int32_t*>{"Threshold", &threshold}, {"Retrigger", &retrigger}}) {
        const std::string text = PointNumberText(*value / 1000.0);
        CheckResult(VantSetParam_str(target, item, text, true),
                    prefix + "VantSetParam_str( " + target + ", " + item + ", " + text + ")");
    }
    // Reading starts only after both levels are written, so each answer reflects the new pair and
    // not a mix with the old one.
    for (auto [item, value] : {std::pair<const char*, int32_t*>{"Threshold", &threshold}, {"Retrigger", &retrigger}}) {
        std::string text;
        CheckResult(VantGetParam_str(target, item, text), prefix + "VantGetParam_str( " + target + ", " + item + ")");
        // Either separator is accepted; a text that does not convert counts as 0.
        const std::string number = ToPointDecimal(text);
        double volts = 0;
        const auto parsed = std::from_chars(number.data(), number.data() + number.size(), volts);
        // The whole text must convert, so a number followed by a unit is turned down.
        // std::from_chars also accepts "inf" and "nan", which have no meaningful integer form, so
        // Milli must not see them.
        if (number.empty() || parsed.ec != std::errc() || parsed.ptr != number.data() + number.size() ||
            !std::isfinite(volts))
            volts = 0;
        *value = Milli(volts);
    }
    return true;
}

// Lists the source numbers the host may offer for one input of a counting mode. The outputs are
// cleared first, so a false result never leaves old entries behind. A mode the device lacks is no
// error: the result is true with an empty list.
bool TOrvanDAQ::GetCounterSources(int32_t index, int32_t input, int32_t countingIndex, int32_t& selected,
                                  std::vector<int32_t>& list)
{
    list.clear();
    selected = 0;
    const TCNTProps* counter = boards_.CNTChannel(index);
    if (!counter || input < 0 || input > 2 || countingIndex < 0 || countingIndex > 7)
        return false;
    const TCNTDetailProps* detail = counter->FindMode(DeviceModeName(HostModeName(countingIndex)));
    if (!detail)
        return true;
    // The input order depends on the mode set in the host now, not on countingIndex. Without a
    // host counter the name stays empty and the plain order applies.
    std::string mode;
    if (const com::ComPtr<host::ICNTChannel> host = HostCounter(index))
        mode = CellOf(Read(host.Get(), &host::ICNTChannel::Get_BaseMode),
                      Read(host.Get(), &host::ICNTChannel::Get_CountingMode))
                   .mode;
    const TTypeList* sources = SourceList(*detail, mode, input);
    for (const auto& entry : sources->Items)
        list.push_back(static_cast<int32_t>(std::lround(entry.Value)));
    // Returns the default entry's value, not its position, to match the numbers in the list. It
    // stays 0 if there is no default entry.
    if (const TTypeProps* def = sources->Item(sources->Default))
        selected = static_cast<int32_t>(std::lround(def->Value));
    return true;
}

int32_t TOrvanDAQ::DigitalInputLayoutCount() const
{
    int32_t n = 0;
    for (int32_t i = 0; i < boards_.UsedCount(); ++i)
        if (const TBoard* b = boards_.UsedBoard(i)) {
            const int32_t inputs = b->DIInputCount();
            // Each full group of four inputs counts once and each leftover input counts singly: 10
            // inputs give 2 + 2 = 4, 3 inputs give 3. The sum must be formed per board, since two
            // boards with 3 inputs each need 6, while 6 inputs on one board need only 1 + 2 = 3.
            n += inputs / 4 + inputs % 4;
        }
    return n;
}

}  // namespace orvan
