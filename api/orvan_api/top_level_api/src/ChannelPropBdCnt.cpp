#include "source_tag.h"
ORVAN_SOURCE_TAG();

#include "ChannelPropBdCnt.h"

#include "ApiErrorCodes.h"
#include "ApiStrCommandsCheck.h"
#include "ChannelPropCnt.h"
#include "ChannelPropSupport.h"

namespace {

constexpr int32_t Code(int32_t category, int32_t index) { return (category << 16) | index; }

} // namespace

const KeywordTableEntry BdCntValueTable[] = {
    {Code(0x1, 1), "Events"}, {Code(0x1, 2), "GatedEvents"}, {Code(0x1, 3), "Period"},
    {Code(0x1, 4), "PulseWidth"}, {Code(0x1, 5), "TwoPulseEdgeSep"}, {Code(0x1, 6), "Encoder"},
    {Code(0x1, 7), "Up/Down"},
    {Code(0x16, 1), "True"}, {Code(0x16, 0), "False"},
    {Code(0x2, 0x000C), "High"}, {Code(0x2, 0x00F0), "Low"}, {Code(0x2, 0x00FF), "TRIG0"},
    {Code(0x2, 0x0100), "TRIG1"}, {Code(0x2, 0x0200), "TRIG2"}, {Code(0x2, 0x0300), "TRIG3"},
    {Code(0x2, 0x0400), "TRIG4"}, {Code(0x2, 0x0500), "TRIG5"}, {Code(0x2, 0x0600), "TRIG6"},
    {Code(0x2, 0x0700), "TRIG7"}, {Code(0x2, 0x0800), "STAR_HUB"}, {Code(0x2, 0x0900), "ACQ_SYNC"},
    {Code(0x2, 0x0A00), "AUX"}, {Code(0x2, 0x0B00), "ACQ_Start"}, {Code(0x2, 0x0D00), "PLL_CLK"},
    {Code(0x2, 0x0E00), "ACQ_CLK"}, {Code(0x2, 0x0F00), "MCLK"}, {Code(0x2, 0x1000), "IntSig0"},
    {Code(0x2, 0x1100), "IntSig1"}, {Code(0x2, 0x1200), "CLK10"}, {Code(0x2, 0x1400), "12.8MHz"},
    {Code(0x2, 0x1600), "IRIG_IO"}, {Code(0x2, 0x1700), "PPS"}, {Code(0x2, 0x1800), "ExtSync00"},
    {Code(0x2, 0x1900), "ExtSync01"}, {Code(0x2, 0x1A00), "ExtSync02"}, {Code(0x2, 0x1B00), "ExtSync03"},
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
    {Code(0x17, 0), "False"}, {Code(0x17, 1), "True"},
    {Code(0x15, 0), "False"}, {Code(0x15, 1), "True"},
    {KEYWORD_PARAM_NOT_KNOWN, "PARAM_NOT_KNOWN"}, {KEYWORD_PARAM_NOT_USED, "PARAM_NOT_USED"},
    {KEYWORD_AUTO, "Auto"}, {KEYWORD_OFF, "Off"},
    {KEYWORD_PARAM_NOT_KNOWN, ""},
};

const char* ChannelPropBdCntValueName(uint32_t value, int32_t category)
{
    return GetTableKeywordName(static_cast<int32_t>(value), category, BdCntValueTable);
}

int32_t ChannelPropBdCntValueId(const char* name, int32_t category)
{
    return FieldValueOfKeyword(GetTableKeywordId(name, category, BdCntValueTable));
}

int32_t ExpandChannelListBoardCNT(std::vector<int>* list, int board, int channel)
{
    return ExpandChannelList(list, board, channel, KIND_BOARDCNT, GROUP_BOARDCNT, ERR_BOARDCNT_CHANNEL_NOT_VALID);
}

int32_t GetEffectiveThresHoldBdCNT(int board, int channel, float* effective)
{
    if (board < 0 || board >= kBoardRecordCount)
        return ERR_BOARD_NOT_FOUND;
    if (channel != 0)
        return ERR_CNT_CHANNEL_NOT_VALID;
    const BOARD_CNT_CHANNEL_PROP& record = BoardProps[board].channels.cnt[kBoardCounterSlot];
    return GetEffectiveThresHold(record.Threshold, record.ReTrigger, effective);
}

namespace {

constexpr CounterFamily kBoardCounter{BdCntValueTable, "SetChannelPropBdCnt", 16, kBoardCounterSlot, 1,
                                      ERR_BOARDCNT_CHANNEL_NOT_VALID, KIND_BOARDCNT, GROUP_BOARDCNT, true};

constexpr ItemModes kBdCntModes{EXPAND_LIST, ExpandIndexList, EXPAND_LIST, ExpandChannelListBoardCNT};
constexpr ItemModes kBoardModes{EXPAND_LIST, ExpandIndexList, EXPAND_REFUSE, nullptr};

template <const CounterItem& Item>
constexpr ItemTableEntry Row(const char* name)
{
    return ItemRow(OperationByIndex<const char*>(SetCounterItem_Str<kBoardCounter, Item>, kBdCntModes),
                   OperationByIndex<std::string&>(GetCounterItem_Str<kBoardCounter, Item>, kBdCntModes), name);
}

template <const CounterItem& Item>
constexpr ItemTableEntry LevelRow(const char* name, int32_t (*getter)(int, int, std::string&))
{
    return ItemRow(OperationByIndex<const char*>(SetCounterItem_Str<kBoardCounter, Item>, kBdCntModes),
                   OperationByIndex<std::string&>(getter, kBdCntModes), name);
}

template <int Version>
constexpr ItemTableEntry ScanRow(const char* name)
{
    return ItemRow(SetOperation(),
                   OperationByTarget<std::string&>(GetCounterScanDescriptor_Str<kBoardCounter, Version>, kPassModes),
                   name);
}

} // namespace

const ItemTableEntry BdCntItemTable[] = {
    Row<counter_items::Used>("used"),
    Row<counter_items::CounterMode>("countermode"),
    Row<counter_items::CounterMode>("mode"),
    LevelRow<counter_items::Threshold>("threshold", GetCounterThreshold_Str<kBoardCounter>),
    LevelRow<counter_items::ReTrigger>("retrigger", GetCounterReTrigger_Str<kBoardCounter>),
    Row<counter_items::SourceA>("source_a"),
    Row<counter_items::InvertedA>("inverted_a"),
    Row<counter_items::FilterA>("filter_a"),
    Row<counter_items::ReTriggerA>("retrigger_a"),
    Row<counter_items::ThresholdA>("threshold_a"),
    Row<counter_items::HPFilterA>("hpfilterval_a"),
    Row<counter_items::ReTriggerB>("retrigger_b"),
    Row<counter_items::ThresholdB>("threshold_b"),
    Row<counter_items::HPFilterB>("hpfilterval_b"),
    Row<counter_items::ReTriggerZ>("retrigger_z"),
    Row<counter_items::ThresholdZ>("threshold_z"),
    Row<counter_items::HPFilterZ>("hpfilterval_z"),
    Row<counter_items::EncoderMode>("encodermode"),
    Row<counter_items::EncoderReset>("encoderreset"),
    Row<counter_items::SupportTeds>("supportteds"),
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

const ItemTableEntry BdCntFeaturesItemTable[] = {
    ItemRow(OperationByIndex<const char*>(SetCommandInvalid_Str, kBoardModes),
            OperationByIndex<std::string&>(GetCounterChannelCount_Str<kBoardCounter>, kBoardModes), "channels"),
    kItemTableEnd,
};
