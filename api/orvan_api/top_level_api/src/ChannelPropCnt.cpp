#include "source_tag.h"
ORVAN_SOURCE_TAG();

#include "ChannelPropCnt.h"

#include "ApiErrorCodes.h"
#include "ApiStrCommandsCheck.h"
#include "ChannelPropSupport.h"

namespace {

constexpr int32_t Code(int32_t category, int32_t index) { return (category << 16) | index; }

} // namespace

const KeywordTableEntry CntValueTable[] = {
    {Code(0x1, 1), "Events"}, {Code(0x1, 2), "GatedEvents"}, {Code(0x1, 3), "Period"},
    {Code(0x1, 4), "PulseWidth"}, {Code(0x1, 5), "TwoPulseEdgeSep"}, {Code(0x1, 6), "Encoder"},
    {Code(0x1, 7), "Up/Down"},
    {Code(0x16, 1), "True"}, {Code(0x16, 0), "False"},
    {Code(0x2, 0x00FF), "Trig0"}, {Code(0x2, 0x0100), "Trig1"}, {Code(0x2, 0x0200), "Trig2"},
    {Code(0x2, 0x0300), "Trig3"}, {Code(0x2, 0x0400), "Trig4"}, {Code(0x2, 0x0500), "Trig5"},
    {Code(0x2, 0x0600), "Trig6"}, {Code(0x2, 0x0700), "Trig7"}, {Code(0x2, 0x0800), "StarHub"},
    {Code(0x2, 0x0900), "AcqSync"}, {Code(0x2, 0x00A0), "AUX"}, {Code(0x2, 0x0B00), "AcqStart"},
    {Code(0x2, 0x0D00), "PLL_CLK"}, {Code(0x2, 0x00E0), "ACQ_CLK"}, {Code(0x2, 0x0F00), "MCLK"},
    {Code(0x2, 0x1000), "IntSig0"}, {Code(0x2, 0x1100), "IntSig1"}, {Code(0x2, 0x1200), "CLK10"},
    {Code(0x2, 0x1400), "CLK12M8"}, {Code(0x2, 0x000F), "Input_A"}, {Code(0x2, 0x0010), "Input_B"},
    {Code(0x2, 0x0020), "Input_Z"}, {Code(0x2, 0x0130), "40MHz"},
    {Code(0x3, 0), "False"}, {Code(0x3, 1), "True"},
    {Code(0x6, 0), "False"}, {Code(0x6, 1), "True"},
    {Code(0x7, 0), "False"}, {Code(0x7, 1), "True"}, {Code(0x7, 2), "OnReStart"}, {Code(0x7, 3), "OnSignal"},
    {Code(0x10, 0), "False"}, {Code(0x10, 1), "True"},
    {Code(0x11, 0), "X1"}, {Code(0x11, 1), "X2"}, {Code(0x11, 2), "X4"}, {Code(0x11, 3), "A-Up/B-Down"},
    {Code(0x12, 0x00), "A_Low and B_Low"}, {Code(0x12, 0x10), "A_High and B_Low"},
    {Code(0x12, 0x01), "A_Low and B_High"}, {Code(0x12, 0x11), "A_High and B_High"},
    {Code(0x13, 0), "Period"}, {Code(0x13, 1), "TwoPulseEdgeSep"}, {Code(0x13, 2), "Frequency"},
    {Code(0x14, 0), "Event_Main"}, {Code(0x14, 1), "Time_Main"}, {Code(0x14, 2), "Encoder_Main"},
    {Code(0x14, 3), "Auto"},
    {Code(0x15, 0), "False"}, {Code(0x15, 1), "True"},
    {Code(0x17, 0), "False"}, {Code(0x17, 1), "True"},
    {KEYWORD_PARAM_NOT_KNOWN, "PARAM_NOT_KNOWN"}, {KEYWORD_PARAM_NOT_USED, "PARAM_NOT_USED"},
    {KEYWORD_AUTO, "Auto"}, {KEYWORD_OFF, "Off"},
    {KEYWORD_PARAM_NOT_KNOWN, ""},
};

const char* ChannelPropCntValueName(uint32_t value, int32_t category)
{
    return GetTableKeywordName(static_cast<int32_t>(value), category, CntValueTable);
}

int32_t ChannelPropCntValueId(const char* name, int32_t category)
{
    return FieldValueOfKeyword(GetTableKeywordId(name, category, CntValueTable));
}

int32_t ExpandChannelListCNT(std::vector<int>* list, int board, int channel)
{
    return ExpandChannelList(list, board, channel, KIND_CNT, GROUP_CNT, ERR_CNT_CHANNEL_NOT_VALID);
}

int32_t GetEffectiveThresHold(float threshold, float retrigger, float* effective)
{
    if (effective)
        *effective = threshold > retrigger ? threshold : retrigger * 2.0f;
    return ERR_NONE;
}

namespace {

int32_t CheckCounterChannel(int board, int channel)
{
    if (board < 0 || board >= kBoardRecordCount)
        return ERR_BOARD_NOT_FOUND;
    if (channel < 0 || channel >= kCntChannels)
        return ERR_CNT_CHANNEL_NOT_VALID;
    return ERR_NONE;
}

// A counter is analog-sourced when its channel property "SignalSource"
// begins with "AI". Without a property model a counter has no such
// property and is not analog-sourced.
bool IsAnalogSourced(int, int) { return false; }

} // namespace

int32_t GetEffectiveThresholdCNT(int board, int channel, float threshold, float* effective)
{
    const int32_t rc = CheckCounterChannel(board, channel);
    if (rc != ERR_NONE)
        return rc;
    float value = threshold;
    int32_t result = ERR_NONE;
    if (IsAnalogSourced(board, channel)) {
        const BOARD_AI_CHANNEL_PROP& ai = BoardProps[board].channels.ai[channel];
        if (value > ai.HWRangeMax)
            value = ai.HWRangeMax;
        if (value < ai.HWRangeMin)
            value = ai.HWRangeMin;
        result = WARNING_CNT_THRESHOLD_ADJUSTED;
    }
    if (effective)
        *effective = value;
    return result;
}

int32_t GetEffectiveReTriggerCNT(int board, int channel, float threshold, float retrigger, float* effective)
{
    const int32_t rc = CheckCounterChannel(board, channel);
    if (rc != ERR_NONE)
        return rc;
    float value = retrigger;
    int32_t result = ERR_NONE;
    if (IsAnalogSourced(board, channel)) {
        const BOARD_AI_CHANNEL_PROP& ai = BoardProps[board].channels.ai[channel];
        if (retrigger > ai.HWRangeMax)
            value = threshold == 0.0f ? ai.HWRangeMax : retrigger / threshold * ai.HWRangeMax;
        if (retrigger < ai.HWRangeMin)
            value = threshold == 0.0f ? ai.HWRangeMin : retrigger / threshold * ai.HWRangeMin;
        result = WARNING_CNT_RETRIGGER_ADJUSTED;
    }
    if (effective)
        *effective = value;
    return result;
}

// ---------------------------------------------------------------------------
// The handlers of both counter families

namespace {

int32_t FamilyCode(const CounterFamily& family, int item, int reason)
{
    return family.classCode * 10000 + item * 100 + reason;
}

int32_t CheckIndices(const CounterFamily& family, int board, int channel)
{
    if (board < 0 || board >= kBoardRecordCount)
        return ERR_BOARD_NOT_FOUND;
    if (channel < 0 || channel >= family.channels)
        return family.channelNotValid;
    return ERR_NONE;
}

BOARD_CNT_CHANNEL_PROP& Stored(const CounterFamily& family, int board, int channel)
{
    return BoardProps[board].channels.cnt[family.firstSlot + channel];
}

bool FieldNotUsed(const CounterItem& item, const BOARD_CNT_CHANNEL_PROP& record)
{
    if (item.code)
        return IsParamNotUsed(record.*item.code);
    return item.number && IsParamNotUsed(record.*item.number);
}

// A float item's text: a value name of any category (its index or marker),
// else a number at the start of the text.
bool ConvertFloat(const CounterFamily& family, const char* text)
{
    if (!text)
        return false;
    if (FieldValueOfKeyword(GetTableKeywordId(text, KEYWORD_FILTER_ALL_GROUPS, family.table)) !=
        KEYWORD_PARAM_NOT_KNOWN)
        return true;
    return ScanFloatPrefix(text).has_value();
}

} // namespace

int32_t SetCounterItem(const CounterFamily& family, const CounterItem& item, int board, int channel, const char* text)
{
    const int32_t rc = CheckIndices(family, board, channel);
    if (rc != ERR_NONE)
        return rc;
    // A value name that is not in the table becomes the not-found code,
    // which the property's list refuses; only a float text can be malformed.
    switch (item.kind) {
    case CounterItem::Mode:
        // No property model lists the mode.
        return FamilyCode(family, 11, 12);
    case CounterItem::SupportTeds:
        return ERR_NONE;
    default:
        break;
    }
    if (FieldNotUsed(item, Stored(family, board, channel)))
        return -FamilyCode(family, item.itemNumber, 10);
    if (item.number && !ConvertFloat(family, text))
        return FamilyCode(family, item.itemNumber, 12);
    if (item.kind == CounterItem::TextOnly)
        return ERR_FUNCTION_NOT_IMPLEMENTED;
    const std::string setter = std::string(family.setterPrefix) + item.setter;
    return ReportMissingProperty(s_SourceTag, setter.c_str(), "Mode not found");
}

int32_t GetCounterItem(const CounterFamily& family, const CounterItem& item, int board, int channel,
                       std::string& result)
{
    const int32_t rc = CheckIndices(family, board, channel);
    if (rc != ERR_NONE)
        return rc;
    const BOARD_CNT_CHANNEL_PROP& record = Stored(family, board, channel);
    if (item.code)
        result = GetTableKeywordName(static_cast<int32_t>(record.*item.code), item.category, family.table);
    else
        result = FormatChannelFloat(record.*item.number);
    return ERR_NONE;
}

int32_t GetCounterThreshold(const CounterFamily& family, int board, int channel, std::string& result)
{
    const int32_t rc = CheckIndices(family, board, channel);
    if (rc != ERR_NONE)
        return rc;
    const BOARD_CNT_CHANNEL_PROP& record = Stored(family, board, channel);
    float effective = 0.0f;
    GetEffectiveThresHold(record.Threshold, record.ReTrigger, &effective);
    if (!family.boardCounter)
        GetEffectiveThresholdCNT(board, channel, effective, &effective);
    result = FormatChannelFloat(effective);
    return ERR_NONE;
}

int32_t GetCounterReTrigger(const CounterFamily& family, int board, int channel, std::string& result)
{
    const int32_t rc = CheckIndices(family, board, channel);
    if (rc != ERR_NONE)
        return rc;
    const BOARD_CNT_CHANNEL_PROP& record = Stored(family, board, channel);
    float effective = record.ReTrigger;
    if (!family.boardCounter)
        GetEffectiveReTriggerCNT(board, channel, record.Threshold, record.ReTrigger, &effective);
    result = FormatChannelFloat(effective);
    return ERR_NONE;
}

int32_t GetCounterScanDescriptor(const CounterFamily& family, const TARGETINFO& target, const TARGETINFO& subTarget,
                                 int, std::string&)
{
    if (target.index == INDEX_ALL_BOARDS || subTarget.index == INDEX_CHANNEL_GROUP)
        return ERR_TARGET_UNKNOWN;
    std::vector<int> channels;
    const int32_t rc = ExpandChannelList(&channels, target.index, subTarget.index, family.kind, family.group,
                                         family.channelNotValid);
    if (rc != ERR_NONE)
        return rc;
    for (const int channel : channels) {
        const int32_t check = CheckIndices(family, target.index, channel);
        if (check != ERR_NONE)
            return check;
    }
    // The boards of this build hold no scan descriptor.
    return ERR_FUNCTION_NOT_IMPLEMENTED;
}

int32_t GetCounterChannelCount(const CounterFamily& family, int board, std::string& result)
{
    if (board < 0 || board >= kBoardRecordCount)
        return ERR_BOARD_NOT_FOUND;
    result = std::to_string(BoardProps[board].propChannelCount[family.kind]);
    return ERR_NONE;
}

// ---------------------------------------------------------------------------
// Items

namespace counter_items {
using P = BOARD_CNT_CHANNEL_PROP;
using K = CounterItem;
const CounterItem Used{"Used", K::Property, 0x160000, &P::Used, nullptr, 40};
const CounterItem UsedSub{"UsedSub", K::Property, 0x160000, &P::UsedSub, nullptr, 40};
const CounterItem CounterMode{"Mode", K::Mode, 0x10000, &P::Mode, nullptr, 11};
const CounterItem Threshold{"Threshold", K::Property, 0, nullptr, &P::Threshold, 12};
const CounterItem ReTrigger{"ReTrigger", K::Property, 0, nullptr, &P::ReTrigger, 13};
const CounterItem SourceA{"SourceA", K::Property, 0x20000, &P::SourceA, nullptr, 14};
const CounterItem InvertedA{"InvertedA", K::Property, 0x30000, &P::InvertedA, nullptr, 15};
const CounterItem FilterA{"FilterA", K::Property, 0, nullptr, &P::FilterA, 16};
const CounterItem SourceZ{"SourceZ", K::Property, 0x20000, &P::SourceZ, nullptr, 17};
const CounterItem InvertedZ{"InvertedZ", K::Property, 0x30000, &P::InvertedZ, nullptr, 18};
const CounterItem FilterZ{"FilterZ", K::Property, 0, nullptr, &P::FilterZ, 19};
const CounterItem CountDown{"CountDown", K::Property, 0x60000, &P::CountDown, nullptr, 20};
const CounterItem Reset{"Reset", K::Property, 0x70000, &P::Reset, nullptr, 21};
const CounterItem SourceB{"SourceB", K::Property, 0x20000, &P::SourceB, nullptr, 22};
const CounterItem InvertedB{"InvertedB", K::Property, 0x30000, &P::InvertedB, nullptr, 23};
const CounterItem FilterB{"FilterB", K::Property, 0, nullptr, &P::FilterB, 24};
const CounterItem RepeatLastValue{"RepeatLastVal", K::Property, 0x100000, &P::RepeatLastValue, nullptr, 25};
const CounterItem HPFilterA{"HPFilterA", K::Property, 0, nullptr, &P::HPFilterA, 26};
const CounterItem ThresholdA{"ThresholdA", K::TextOnly, 0, nullptr, &P::ThresholdA, 27};
const CounterItem ReTriggerA{"ReTriggerA", K::TextOnly, 0, nullptr, &P::ReTriggerA, 28};
const CounterItem ThresholdZ{"ThresholdZ", K::TextOnly, 0, nullptr, &P::ThresholdZ, 29};
const CounterItem ReTriggerZ{"ReTriggerZ", K::TextOnly, 0, nullptr, &P::ReTriggerZ, 30};
const CounterItem HPFilterZ{"HPFilterZ", K::TextOnly, 0, nullptr, &P::HPFilterZ, 31};
const CounterItem ThresholdB{"ThresholdB", K::TextOnly, 0, nullptr, &P::ThresholdB, 32};
const CounterItem ReTriggerB{"ReTriggerB", K::TextOnly, 0, nullptr, &P::ReTriggerB, 33};
const CounterItem HPFilterB{"HPFilterB", K::TextOnly, 0, nullptr, &P::HPFilterB, 34};
const CounterItem EncoderMode{"EncoderMode", K::Property, 0x110000, &P::EncoderMode, nullptr, 35};
const CounterItem EncoderReset{"EncoderReset", K::Property, 0x120000, &P::EncoderReset, nullptr, 36};
const CounterItem ModeSub{"ModeSub", K::Property, 0x130000, &P::ModeSub, nullptr, 37};
const CounterItem InputSub{"InputSub", K::Property, 0x140000, &P::InputSub, nullptr, 38};
const CounterItem SupportTeds{"SupportTEDS", K::SupportTeds, 0x150000, &P::SupportTEDS, nullptr, 27};
} // namespace counter_items

namespace {

constexpr CounterFamily kCounters{CntValueTable, "SetChannelPropCnt", 13, 0, kCntChannels,
                                  ERR_CNT_CHANNEL_NOT_VALID, KIND_CNT, GROUP_CNT, false};

constexpr ItemModes kCntModes{EXPAND_LIST, ExpandIndexList, EXPAND_LIST, ExpandChannelListCNT};
constexpr ItemModes kBoardModes{EXPAND_LIST, ExpandIndexList, EXPAND_REFUSE, nullptr};

template <const CounterItem& Item>
constexpr ItemTableEntry Row(const char* name)
{
    return ItemRow(OperationByIndex<const char*>(SetCounterItem_Str<kCounters, Item>, kCntModes),
                   OperationByIndex<std::string&>(GetCounterItem_Str<kCounters, Item>, kCntModes), name);
}

template <const CounterItem& Item>
constexpr ItemTableEntry LevelRow(const char* name, int32_t (*getter)(int, int, std::string&))
{
    return ItemRow(OperationByIndex<const char*>(SetCounterItem_Str<kCounters, Item>, kCntModes),
                   OperationByIndex<std::string&>(getter, kCntModes), name);
}

template <int Version>
constexpr ItemTableEntry ScanRow(const char* name)
{
    return ItemRow(SetOperation(),
                   OperationByTarget<std::string&>(GetCounterScanDescriptor_Str<kCounters, Version>, kPassModes),
                   name);
}

} // namespace

const ItemTableEntry CntItemTable[] = {
    Row<counter_items::Used>("used"),
    Row<counter_items::CounterMode>("countermode"),
    Row<counter_items::CounterMode>("mode"),
    LevelRow<counter_items::Threshold>("threshold", GetCounterThreshold_Str<kCounters>),
    LevelRow<counter_items::ReTrigger>("retrigger", GetCounterReTrigger_Str<kCounters>),
    Row<counter_items::SourceA>("source_a"),
    Row<counter_items::InvertedA>("inverted_a"),
    Row<counter_items::FilterA>("filter_a"),
    Row<counter_items::ReTriggerA>("retrigger_a"),
    Row<counter_items::ThresholdA>("threshold_a"),
    Row<counter_items::HPFilterA>("hpfilter_val_a"),
    Row<counter_items::ReTriggerB>("retrigger_b"),
    Row<counter_items::ThresholdB>("threshold_b"),
    Row<counter_items::HPFilterB>("hpfilter_val_b"),
    Row<counter_items::ReTriggerZ>("retrigger_z"),
    Row<counter_items::ThresholdZ>("threshold_z"),
    Row<counter_items::HPFilterZ>("hpfilter_val_z"),
    Row<counter_items::EncoderMode>("encodermode"),
    Row<counter_items::EncoderReset>("encoderreset"),
    Row<counter_items::SourceZ>("source_z"),
    Row<counter_items::InvertedZ>("inverted_z"),
    Row<counter_items::FilterZ>("filter_z"),
    Row<counter_items::CountDown>("countdown"),
    Row<counter_items::Reset>("reset"),
    Row<counter_items::SourceB>("source_b"),
    Row<counter_items::InvertedB>("inverted_b"),
    Row<counter_items::FilterB>("filter_b"),
    Row<counter_items::RepeatLastValue>("repeatlastvalue"),
    Row<counter_items::UsedSub>("usedsub"),
    Row<counter_items::ModeSub>("modesub"),
    Row<counter_items::ModeSub>("mode_sub"),
    Row<counter_items::InputSub>("inputsub"),
    Row<counter_items::InputSub>("source_sub"),
    ScanRow<1>("scandescriptor"),
    ScanRow<2>("scandescriptor_v2"),
    kItemTableEnd,
};

const ItemTableEntry CntFeaturesItemTable[] = {
    ItemRow(OperationByIndex<const char*>(SetCommandInvalid_Str, kBoardModes),
            OperationByIndex<std::string&>(GetCounterChannelCount_Str<kCounters>, kBoardModes), "channels"),
    kItemTableEnd,
};
