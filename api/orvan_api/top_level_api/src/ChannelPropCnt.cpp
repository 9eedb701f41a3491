/*
 * Defines the ordinary counters' properties and the level calculations that the board counter uses
 * as well. A text read of a threshold or retrigger checks the channel through the family
 * descriptor, takes the stored record, computes the effective level and formats it. The
 * boardCounter flag in the descriptor decides whether the per-channel adjustment is part of that
 * path. The remaining items go through the generic getter, driven by the rows of the item table.
 */
#include "source_tag.h"
ORVAN_SOURCE_TAG();

#include "ChannelPropCnt.h"

#include "ApiErrorCodes.h"
#include "ChannelPropSupport.h"

namespace {

// Shifts the category above a 16-bit index: Code(0x16, 1) is 0x160001. Indexes have to stay within
// 0xFFFF to leave the category intact.
constexpr int32_t Code(int32_t category, int32_t index) { return (category << 16) | index; }

} // namespace

// Several categories reuse the same words, so a lookup needs the category along with the name:
// "Auto" is 0x140003 under category 0x14 and also the name of KEYWORD_AUTO. This table is separate
// from BdCntValueTable, and a name added to one does not appear in the other.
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

// The board counter's descriptor uses this pointer too, so both counter families carry this file's
// tag. A const at namespace scope is internal to its file unless an earlier declaration makes it
// extern, so sharing it depends on such a declaration.
const char* const kCounterSourceTag = s_SourceTag;

namespace {

// The accessor returns the start of channels.cnt, so a channel number is the array index directly.
// The final false is the boardCounter flag, which keeps the per-channel adjustment switched on for
// this family.
constexpr CounterFamily kCounters{{kCounterSourceTag, "SetChannelPropCnt", CntValueTable,
                                   [](BOARD_PROP& b) { return b.channels.cnt; }, kCntChannels, ExpandChannelListCNT,
                                   ERR_CNT_CHANNEL_NOT_VALID, ERROR_CNT_MODE_NOT_VALID, "Mode not found"},
                                  false};

} // namespace

const char* ChannelPropCntValueName(uint32_t value, int32_t category)
{
    return FamilyValueName(kCounters, value, category);
}

int32_t ChannelPropCntValueId(const char* name, int32_t category) { return FamilyValueId(kCounters, name, category); }

// Supplies the kind, group and error code of the ordinary counters to the shared expansion. The
// descriptor stores this function, so its parameters must match what a family expects.
int32_t ExpandChannelListCNT(std::vector<int>* list, int board, int channel)
{
    return ExpandChannelList(list, board, channel, KIND_CNT, GROUP_CNT, ERR_CNT_CHANNEL_NOT_VALID);
}

// Keeps the threshold when it lies above the retrigger level, and otherwise uses twice the
// retrigger level. 2.0 with 0.5 stays 2.0, 1.0 with 1.5 becomes 3.0, and equal levels of 1.0 give
// 2.0. A NaN threshold fails the comparison and so also takes the second branch. The result code
// is ERR_NONE on every path, and a null effective just skips the store.
int32_t GetEffectiveThresHold(float threshold, float retrigger, float* effective)
{
    if (effective)
        *effective = threshold > retrigger ? threshold : retrigger * 2.0f;
    return ERR_NONE;
}

namespace {

// A counter is analog-sourced when its channel property "SignalSource"
// begins with "AI". Without a property model a counter has no such
// property and is not analog-sourced.
bool IsAnalogSourced(int, int) { return false; }

} // namespace

// Limits a threshold to the hardware range of the analog input with the same channel number, for
// counters that IsAnalogSourced accepts. For the others the value comes back as it was passed,
// with ERR_NONE. A failed channel check returns before effective is written.
int32_t GetEffectiveThresholdCNT(int board, int channel, float threshold, float* effective)
{
    const int32_t rc = CheckChannel(kCounters, board, channel);
    if (rc != ERR_NONE)
        return rc;
    float value = threshold;
    int32_t result = ERR_NONE;
    if (IsAnalogSourced(board, channel)) {
        const BOARD_AI_CHANNEL_PROP& ai = BoardProps[board].channels.ai[channel];
        // Both limits are tested against the running value: with a range of -10 to 10, a threshold
        // of 12 ends as 10 and one of -15 as -10.
        if (value > ai.HWRangeMax)
            value = ai.HWRangeMax;
        if (value < ai.HWRangeMin)
            value = ai.HWRangeMin;
        result = WARNING_CNT_THRESHOLD_ADJUSTED;
    }
    // The output is optional, so a caller can ask for the result code alone.
    if (effective)
        *effective = value;
    return result;
}

// Takes the threshold as well, because an out-of-range retrigger level is scaled by its ratio to
// the threshold and not simply cut off. For a counter that is not analog-sourced, the retrigger
// level passes through unchanged.
int32_t GetEffectiveReTriggerCNT(int board, int channel, float threshold, float retrigger, float* effective)
{
    const int32_t rc = CheckChannel(kCounters, board, channel);
    if (rc != ERR_NONE)
        return rc;
    float value = retrigger;
    int32_t result = ERR_NONE;
    if (IsAnalogSourced(board, channel)) {
        const BOARD_AI_CHANNEL_PROP& ai = BoardProps[board].channels.ai[channel];
        // The zero test keeps the ratio from dividing by zero; in that case the range limit itself
        // is used.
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
// The levels of both counter families

int32_t GetCounterThreshold(const CounterFamily& family, int board, int channel, std::string& result)
{
    const int32_t rc = CheckChannel(family, board, channel);
    if (rc != ERR_NONE)
        return rc;
    const BOARD_CNT_CHANNEL_PROP& record = StoredRecord(family, board, channel);
    float effective = 0.0f;
    // This step comes first because the range adjustment has to act on the final level, including
    // one obtained by doubling the retrigger value.
    GetEffectiveThresHold(record.Threshold, record.ReTrigger, &effective);
    // The same variable serves as input and output, which works because the threshold is passed by
    // value. The result code is dropped, so an adjustment warning does not turn a successful read
    // into something else.
    if (!family.boardCounter)
        GetEffectiveThresholdCNT(board, channel, effective, &effective);
    result = FormatChannelFloat(effective);
    return ERR_NONE;
}

// Starts from the stored retrigger level and, unlike the threshold, applies no doubling. A board
// counter's stored value is formatted directly.
int32_t GetCounterReTrigger(const CounterFamily& family, int board, int channel, std::string& result)
{
    const int32_t rc = CheckChannel(family, board, channel);
    if (rc != ERR_NONE)
        return rc;
    const BOARD_CNT_CHANNEL_PROP& record = StoredRecord(family, board, channel);
    // Preloading the stored value gives the board counter its result, since the branch below is
    // skipped for it.
    float effective = record.ReTrigger;
    if (!family.boardCounter)
        GetEffectiveReTriggerCNT(board, channel, record.Threshold, record.ReTrigger, &effective);
    result = FormatChannelFloat(effective);
    return ERR_NONE;
}

// ---------------------------------------------------------------------------
// Items

namespace {

using Items = CounterItems<13>;

// Binds each row to kCounters. The board counter has its own Row with the same shape, because the
// descriptor is a template argument and the default getter is instantiated from it.
template <const auto& Item>
constexpr ItemTableEntry Row(const char* name, ChannelGetter getter = GetChannelItem_Str<kCounters, Item>)
{
    return ChannelItemRow<kCounters, Item>(name, getter);
}

} // namespace

// Aliases such as "modesub" and "mode_sub" share one item, so a change to that item affects both
// names. The filter names are spelled "hpfilter_val_a" here but "hpfilterval_a" in BdCntItemTable,
// so the two tables are not interchangeable. New rows belong before the end marker.
const ItemTableEntry CntItemTable[] = {
    Row<Items::Used>("used"),
    Row<Items::CounterMode>("countermode"),
    Row<Items::CounterMode>("mode"),
    Row<Items::Threshold>("threshold", GetCounterThreshold_Str<kCounters>),
    Row<Items::ReTrigger>("retrigger", GetCounterReTrigger_Str<kCounters>),
    Row<Items::SourceA>("source_a"),
    Row<Items::InvertedA>("inverted_a"),
    Row<Items::FilterA>("filter_a"),
    Row<Items::ReTriggerA>("retrigger_a"),
    Row<Items::ThresholdA>("threshold_a"),
    Row<Items::HPFilterA>("hpfilter_val_a"),
    Row<Items::ReTriggerB>("retrigger_b"),
    Row<Items::ThresholdB>("threshold_b"),
    Row<Items::HPFilterB>("hpfilter_val_b"),
    Row<Items::ReTriggerZ>("retrigger_z"),
    Row<Items::ThresholdZ>("threshold_z"),
    Row<Items::HPFilterZ>("hpfilter_val_z"),
    Row<Items::EncoderMode>("encodermode"),
    Row<Items::EncoderReset>("encoderreset"),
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
    ScanDescriptorRow<kCounters, 1>("scandescriptor"),
    ScanDescriptorRow<kCounters, 2>("scandescriptor_v2"),
    kItemTableEnd,
};

// Holds the channel count apart from the per-channel items, as it describes the board's counters
// as a whole.
const ItemTableEntry CntFeaturesItemTable[] = {ChannelCountRow<KIND_CNT>(), kItemTableEnd};
