/*
 * Binds the counter code shared with ChannelPropCnt.cpp to the board counter. kBoardCounter
 * describes the family: its value names, its single channel, its result class and two accessors
 * that shift channel 0 to the board counter's slot in the counter arrays. The named setters and
 * the item rows pass this family and one CounterItem on; checking, clamping and storing happen in
 * SetCounterItem and its helpers. A change made there reaches both families, so what is special to
 * this one belongs in the family record or in the item list.
 */
#include "source_tag.h"
ORVAN_SOURCE_TAG();

#include "ChannelPropBdCnt.h"

#include "ApiErrorCodes.h"
#include "ChannelPropCnt.h"
#include "ChannelPropSupport.h"

namespace {

// Puts the category in the high 16 bits and the index in the low 16: Code(0x2, 0x0B00),
// "ACQ_Start", is 0x00020B00.
constexpr int32_t Code(int32_t category, int32_t index) { return (category << 16) | index; }

} // namespace

// Kept apart from CntValueTable because the same code can have another name there: 0x00021400 is
// "12.8MHz" here and "CLK12M8" for the counters. An entry changed in one table has no effect on
// the other. "True" and "False" recur once for each category that uses them, since a lookup is
// narrowed by category.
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

// Both accessors add kBoardCounterSlot, so the settings and the Changed flag of channel 0 come
// from the same slot; shifting just one of them would flag a different counter. The count of 1
// goes with that, as the slot stands for a single channel. Result codes start from 16 * 100 plus
// the item number. The source tag is the one exported by ChannelPropCnt.cpp, where the shared log
// records are written.
constexpr CounterFamily kBoardCounter{{kCounterSourceTag, "SetChannelPropBdCnt", BdCntValueTable,
                                       [](BOARD_PROP& b) { return b.channels.cnt + kBoardCounterSlot; }, 1,
                                       ExpandChannelListBdCNT, ERR_BOARDCNT_CHANNEL_NOT_VALID,
                                       ERROR_BOARDCNT_MODE_NOT_VALID, "Mode not found"},
                                      true,
                                      CHANNEL_TYPE_BOARDCNT,
                                      16,
                                      [](BOARD_PROP& b) { return b.channelStates.cnt + kBoardCounterSlot; }};

} // namespace

const char* ChannelPropBdCntValueName(uint32_t value, int32_t category)
{
    return FamilyValueName(kBoardCounter, value, category);
}

int32_t ChannelPropBdCntValueId(const char* name, int32_t category)
{
    return FamilyValueId(kBoardCounter, name, category);
}

std::string FormatBdCntFloatValue(float value) { return FormatChannelFloat(value); }

// Differs from ExpandChannelListCNT just in the channel kind, the stored group and the error code.
// It is also the family's expand function, which the scan descriptors call.
int32_t ExpandChannelListBdCNT(std::vector<int>* list, int board, int channel)
{
    return ExpandChannelList(list, board, channel, KIND_BOARDCNT, GROUP_BOARDCNT, ERR_BOARDCNT_CHANNEL_NOT_VALID);
}

namespace {

using Items = CounterItems<16>;

// The item is a template argument, so each named setter is a one-line instance. The record, taken
// by value at the interface, goes on by reference from here.
template <const CounterItem& Item>
int32_t Setter(int board, int channel, const BOARD_CNT_CHANNEL_PROP& record)
{
    return SetCounterItem(kBoardCounter, Item, board, channel, record);
}

} // namespace

// clang-format off
int32_t SetChannelPropBdCntUsed(int b, int c, BOARD_CNT_CHANNEL_PROP r) { return Setter<Items::Used>(b, c, r); }
int32_t SetChannelPropBdCntUsedSub(int b, int c, BOARD_CNT_CHANNEL_PROP r) { return Setter<Items::UsedSub>(b, c, r); }
// A new mode also reloads the defaults of the fields that depend on it, so set the mode before the
// other items. Setting the stored mode again keeps them.
int32_t SetChannelPropBdCntMode(int b, int c, BOARD_CNT_CHANNEL_PROP r) { return Setter<Items::CounterMode>(b, c, r); }
// May move the retrigger as well, when that would otherwise lie above the new threshold. The
// answer is then a warning for the retrigger item.
int32_t SetChannelPropBdCntThreshold(int b, int c, BOARD_CNT_CHANNEL_PROP r) { return Setter<Items::Threshold>(b, c, r); }
int32_t SetChannelPropBdCntReTrigger(int b, int c, BOARD_CNT_CHANNEL_PROP r) { return Setter<Items::ReTrigger>(b, c, r); }
int32_t SetChannelPropBdCntSourceA(int b, int c, BOARD_CNT_CHANNEL_PROP r) { return Setter<Items::SourceA>(b, c, r); }
int32_t SetChannelPropBdCntSourceB(int b, int c, BOARD_CNT_CHANNEL_PROP r) { return Setter<Items::SourceB>(b, c, r); }
int32_t SetChannelPropBdCntSourceZ(int b, int c, BOARD_CNT_CHANNEL_PROP r) { return Setter<Items::SourceZ>(b, c, r); }
int32_t SetChannelPropBdCntInvertedA(int b, int c, BOARD_CNT_CHANNEL_PROP r) { return Setter<Items::InvertedA>(b, c, r); }
int32_t SetChannelPropBdCntInvertedB(int b, int c, BOARD_CNT_CHANNEL_PROP r) { return Setter<Items::InvertedB>(b, c, r); }
int32_t SetChannelPropBdCntInvertedZ(int b, int c, BOARD_CNT_CHANNEL_PROP r) { return Setter<Items::InvertedZ>(b, c, r); }
int32_t SetChannelPropBdCntFilterA(int b, int c, BOARD_CNT_CHANNEL_PROP r) { return Setter<Items::FilterA>(b, c, r); }
int32_t SetChannelPropBdCntFilterB(int b, int c, BOARD_CNT_CHANNEL_PROP r) { return Setter<Items::FilterB>(b, c, r); }
int32_t SetChannelPropBdCntFilterZ(int b, int c, BOARD_CNT_CHANNEL_PROP r) { return Setter<Items::FilterZ>(b, c, r); }
int32_t SetChannelPropBdCntHPFilterA(int b, int c, BOARD_CNT_CHANNEL_PROP r) { return Setter<Items::HPFilterA>(b, c, r); }
int32_t SetChannelPropBdCntCountDown(int b, int c, BOARD_CNT_CHANNEL_PROP r) { return Setter<Items::CountDown>(b, c, r); }
int32_t SetChannelPropBdCntReset(int b, int c, BOARD_CNT_CHANNEL_PROP r) { return Setter<Items::Reset>(b, c, r); }
int32_t SetChannelPropBdCntRepeatLastVal(int b, int c, BOARD_CNT_CHANNEL_PROP r) { return Setter<Items::RepeatLastValue>(b, c, r); }
int32_t SetChannelPropBdCntEncoderMode(int b, int c, BOARD_CNT_CHANNEL_PROP r) { return Setter<Items::EncoderMode>(b, c, r); }
int32_t SetChannelPropBdCntEncoderReset(int b, int c, BOARD_CNT_CHANNEL_PROP r) { return Setter<Items::EncoderReset>(b, c, r); }
int32_t SetChannelPropBdCntModeSub(int b, int c, BOARD_CNT_CHANNEL_PROP r) { return Setter<Items::ModeSub>(b, c, r); }
int32_t SetChannelPropBdCntInputSub(int b, int c, BOARD_CNT_CHANNEL_PROP r) { return Setter<Items::InputSub>(b, c, r); }
// Goes past SetCounterItem straight to the defaults. Of the record only Mode is read; it selects
// the defaults and is stored with them, even when it equals the current mode.
int32_t SetChannelPropBdCntDefault(int b, int c, BOARD_CNT_CHANNEL_PROP r) { return SetCounterDefault(kBoardCounter, b, c, r); }
// clang-format on

namespace {

// The default getter formats the stored field. A row passes its own getter where the text shown is
// computed instead.
template <const CounterItem& Item>
constexpr ItemTableEntry Row(const char* name, ChannelGetter getter = GetCounterItem_Str<kBoardCounter, Item>)
{
    return CounterItemRow<kBoardCounter, Item>(name, getter);
}

} // namespace

// Some items have two names, such as "modesub" and "mode_sub", and both rows lead to the same
// field. "threshold" and "retrigger" have their own getters because their text is worked out from
// the levels rather than copied. Items without a named setter above, such as "threshold_b", are
// reached through this table. The high-pass keys read "hpfilterval_a" here but "hpfilter_val_a"
// for the counters.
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
    CounterScanDescriptorRow<kBoardCounter, 1>("scandescriptor"),
    CounterScanDescriptorRow<kBoardCounter, 2>("scandescriptor_v2"),
    kItemTableEnd,
};

// The family target offers the channel count and nothing else.
const ItemTableEntry BdCntFeaturesItemTable[] = {ChannelCountRow<KIND_BOARDCNT>(), kItemTableEnd};
