/*
 * Plugs the board counter into the counter code it shares with ChannelPropCnt.cpp. A family
 * descriptor ties together the value names, the record accessor, the channel expander and the
 * error codes, and both the value lookups and the item rows work through it. The record sits in
 * the same channels.cnt array that the ordinary counters use, at kBoardCounterSlot, so the two
 * families share storage while each keeps its own value table and item names. Text requests reach
 * a field through the item table, whose rows pair a property name with a typed item and a getter.
 */
#include "source_tag.h"
ORVAN_SOURCE_TAG();

#include "ChannelPropBdCnt.h"

#include "ApiErrorCodes.h"
#include "ChannelPropCnt.h"
#include "ChannelPropSupport.h"

namespace {

// Puts the category in the high 16 bits and the index in the low 16, so Code(0x2, 0x0100) gives
// 0x20100. An index above 0xFFFF would spill into the category bits.
constexpr int32_t Code(int32_t category, int32_t index) { return (category << 16) | index; }

} // namespace

// The category keeps equal words apart: "Period" is 0x10003 under category 0x1 but 0x130000 under
// 0x13, so a name alone does not determine a code. Spellings belong to this family as well:
// 0x20800 is "STAR_HUB" here and "StarHub" in CntValueTable.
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

namespace {

// The family has one channel, and its accessor already points at the slot, so channel 0 lands on
// channels.cnt[kBoardCounterSlot]. The final true is the boardCounter flag: it makes
// GetCounterThreshold and GetCounterReTrigger leave out the per-channel adjustment that ordinary
// counters go through.
constexpr CounterFamily kBoardCounter{{kCounterSourceTag, "SetChannelPropBdCnt", BdCntValueTable,
                                       [](BOARD_PROP& b) { return b.channels.cnt + kBoardCounterSlot; }, 1,
                                       ExpandChannelListBoardCNT, ERR_BOARDCNT_CHANNEL_NOT_VALID,
                                       ERROR_BOARDCNT_MODE_NOT_VALID, "Mode not found"},
                                      true};

} // namespace

const char* ChannelPropBdCntValueName(uint32_t value, int32_t category)
{
    return FamilyValueName(kBoardCounter, value, category);
}

int32_t ChannelPropBdCntValueId(const char* name, int32_t category)
{
    return FamilyValueId(kBoardCounter, name, category);
}

// The descriptor above stores this function as its expander, so the signature has to stay the same
// as that of the other families' expanders.
int32_t ExpandChannelListBoardCNT(std::vector<int>* list, int board, int channel)
{
    return ExpandChannelList(list, board, channel, KIND_BOARDCNT, GROUP_BOARDCNT, ERR_BOARDCNT_CHANNEL_NOT_VALID);
}

// Applies the same threshold rule as the ordinary counters to the stored board record. With
// Threshold 1.0 and ReTrigger 1.5 the result is 3.0; with 2.0 and 0.5 it is 2.0. On a bad board or
// channel, effective is left untouched.
int32_t GetEffectiveThresHoldBdCNT(int board, int channel, float* effective)
{
    // The board number indexes BoardProps below, so it has to be checked before the record is
    // taken.
    if (board < 0 || board >= kBoardRecordCount)
        return ERR_BOARD_NOT_FOUND;
    if (channel != 0)
        return ERR_CNT_CHANNEL_NOT_VALID;
    // The slot constant is used instead of the channel, because channel 0 here is not element 0 of
    // cnt.
    const BOARD_CNT_CHANNEL_PROP& record = BoardProps[board].channels.cnt[kBoardCounterSlot];
    return GetEffectiveThresHold(record.Threshold, record.ReTrigger, effective);
}

namespace {

using Items = CounterItems<16>;

// Fixes the family so that each row names just its item. Item is a reference template argument, so
// it must be an object with static storage duration; the getter defaults to the generic one and is
// replaced only where the text is computed.
template <const auto& Item>
constexpr ItemTableEntry Row(const char* name, ChannelGetter getter = GetChannelItem_Str<kBoardCounter, Item>)
{
    return ChannelItemRow<kBoardCounter, Item>(name, getter);
}

} // namespace

// Some items are listed under two names, such as "mode" and "countermode", and both rows reach the
// same field. Threshold and retrigger have their own getters, so reading them can give an
// effective level that differs from the stored number. The end marker must stay last.
const ItemTableEntry BdCntItemTable[] = {
    Row<Items::Used>("used"),
    Row<Items::CounterMode>("countermode"),
    Row<Items::CounterMode>("mode"),
    Row<Items::Threshold>("threshold", GetCounterThreshold_Str<kBoardCounter>),
    Row<Items::ReTrigger>("retrigger", GetCounterReTrigger_Str<kBoardCounter>),
    Row<Items::SourceA>("source_a"),
    Row<Items::InvertedA>("inverted_a"),
    Row<Items::FilterA>("filter_a"),
    Row<Items::ReTriggerA>("retrigger_a"),
    Row<Items::ThresholdA>("threshold_a"),
    Row<Items::HPFilterA>("hpfilterval_a"),
    Row<Items::ReTriggerB>("retrigger_b"),
    Row<Items::ThresholdB>("threshold_b"),
    Row<Items::HPFilterB>("hpfilterval_b"),
    Row<Items::ReTriggerZ>("retrigger_z"),
    Row<Items::ThresholdZ>("threshold_z"),
    Row<Items::HPFilterZ>("hpfilterval_z"),
    Row<Items::EncoderMode>("encodermode"),
    Row<Items::EncoderReset>("encoderreset"),
    Row<Items::SupportTeds>("supportteds"),
    Row<Items::SourceZ>("source_z"),
    Row<Items::InvertedZ>("inverted_z"),
    Row<Items::FilterZ>("filter_z"),
    Row<Items::CountDown>("countdown"),
    Row<Items::Reset>("reset"),
    Row<Items::SourceB>("source_b"),
    Row<Items::InvertedB>("inverted_b"),
    Row<Items::FilterB>("filter_b"),
    Row<Items::RepeatLastValue>("repeatlastvalue"),
    Row<Items::UsedSub>("usedsub"),
    Row<Items::ModeSub>("modesub"),
    Row<Items::ModeSub>("mode_sub"),
    Row<Items::InputSub>("inputsub"),
    Row<Items::InputSub>("source_sub"),
    ScanDescriptorRow<kBoardCounter, 1>("scandescriptor"),
    ScanDescriptorRow<kBoardCounter, 2>("scandescriptor_v2"),
    kItemTableEnd,
};

const ItemTableEntry BdCntFeaturesItemTable[] = {ChannelCountRow<KIND_BOARDCNT>(), kItemTableEnd};
