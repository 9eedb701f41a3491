#pragma once
// Counter channels (BoardId<n>/CNT<c>, 35 items) and the family target
// BoardId<n>/CNT. The board counter (ChannelPropBdCnt.h) shares the record,
// the items and the handlers below through its own family descriptor.
//
// The setters check the indices, refuse a field the channel's mode does not
// use and convert the text; then they consult the board's property model,
// which is not part of this build: a setter ends as one whose property is
// missing ("Mode not found", 100010), the mode item with its not-valid code.
// The per-input levels (threshold_a, ...) store nothing by design and answer
// 100011 for a well-formed value.

#include "ApiStrCommands.h"
#include "ChannelPropFamily.h"
#include "KeywordTable.h"
#include "orvan_board_prop.h"

#include <cstdint>
#include <string>
#include <vector>

extern const ItemTableEntry CntItemTable[];
extern const ItemTableEntry CntFeaturesItemTable[];

// The counter value names.
extern const KeywordTableEntry CntValueTable[];

// Name of index | category (only the markers for 0xFFFF0000); "" when none.
const char* ChannelPropCntValueName(uint32_t value, int32_t category);
// Code of a name in the category (0xFFFF0000: every category); markers
// whole, else the index; 0x7FFFF800 when unknown.
int32_t ChannelPropCntValueId(const char* name, int32_t category);

// 256 for a board outside 0..128; 100000 every counter channel, 100001 the
// stored counter group, an index beyond the board's count 130012.
int32_t ExpandChannelListCNT(std::vector<int>* list, int board, int channel);

// The effective threshold: the threshold when it is above the retrigger,
// else twice the retrigger. Always 0.
int32_t GetEffectiveThresHold(float threshold, float retrigger, float* effective);
// The levels a counter's hardware uses; analog-sourced counters are bound to
// the hardware range of the AI channel of the same number. 256, 130012.
int32_t GetEffectiveThresholdCNT(int board, int channel, float threshold, float* effective);
int32_t GetEffectiveReTriggerCNT(int board, int channel, float threshold, float retrigger, float* effective);

// The tag of the counter file's log records. The board counter's setters log
// under it as well: the handlers the two families share were written there.
extern const char* const kCounterSourceTag;

// A counter family: the counters (13) or the board counter (16), which share
// the record, the items and the handlers.
struct CounterFamily : ChannelFamily<BOARD_CNT_CHANNEL_PROP> {
    bool boardCounter; // no analog source bounds the board counter's levels
};

// The result codes of a counter item: class, item and reason digits.
constexpr int32_t CounterCode(int32_t counterClass, int item, int reason)
{
    return counterClass * 10000 + item * 100 + reason;
}

template <int32_t Class, auto Field>
constexpr ChannelItem<BOARD_CNT_CHANNEL_PROP> CounterCodeItem(const char* setter, int32_t category, int item,
                                                              ItemEnd end = ItemEnd::Property)
{
    return CodeItem<Field>(setter, category, -CounterCode(Class, item, 10), end);
}

template <int32_t Class, auto Field>
constexpr ChannelItem<BOARD_CNT_CHANNEL_PROP> CounterNumberItem(const char* setter, int item,
                                                                ItemEnd end = ItemEnd::Property)
{
    return NumberItem<Field>(setter, -CounterCode(Class, item, 10), CounterCode(Class, item, 12), end);
}

// The items of both families with the codes of the family's class. The
// per-input levels are accepted but not carried out; "supportteds" (board
// counter only) converts and stores nothing.
template <int32_t Class>
struct CounterItems {
    using P = BOARD_CNT_CHANNEL_PROP;
    static constexpr auto Used = CounterCodeItem<Class, &P::Used>("Used", 0x160000, 40);
    static constexpr auto UsedSub = CounterCodeItem<Class, &P::UsedSub>("UsedSub", 0x160000, 40);
    static constexpr auto CounterMode = CounterCodeItem<Class, &P::Mode>("Mode", 0x10000, 11, ItemEnd::Mode);
    static constexpr auto Threshold = CounterNumberItem<Class, &P::Threshold>("Threshold", 12);
    static constexpr auto ReTrigger = CounterNumberItem<Class, &P::ReTrigger>("ReTrigger", 13);
    static constexpr auto SourceA = CounterCodeItem<Class, &P::SourceA>("SourceA", 0x20000, 14);
    static constexpr auto InvertedA = CounterCodeItem<Class, &P::InvertedA>("InvertedA", 0x30000, 15);
    static constexpr auto FilterA = CounterNumberItem<Class, &P::FilterA>("FilterA", 16);
    static constexpr auto SourceZ = CounterCodeItem<Class, &P::SourceZ>("SourceZ", 0x20000, 17);
    static constexpr auto InvertedZ = CounterCodeItem<Class, &P::InvertedZ>("InvertedZ", 0x30000, 18);
    static constexpr auto FilterZ = CounterNumberItem<Class, &P::FilterZ>("FilterZ", 19);
    static constexpr auto CountDown = CounterCodeItem<Class, &P::CountDown>("CountDown", 0x60000, 20);
    static constexpr auto Reset = CounterCodeItem<Class, &P::Reset>("Reset", 0x70000, 21);
    static constexpr auto SourceB = CounterCodeItem<Class, &P::SourceB>("SourceB", 0x20000, 22);
    static constexpr auto InvertedB = CounterCodeItem<Class, &P::InvertedB>("InvertedB", 0x30000, 23);
    static constexpr auto FilterB = CounterNumberItem<Class, &P::FilterB>("FilterB", 24);
    static constexpr auto RepeatLastValue =
        CounterCodeItem<Class, &P::RepeatLastValue>("RepeatLastVal", 0x100000, 25);
    static constexpr auto HPFilterA = CounterNumberItem<Class, &P::HPFilterA>("HPFilterA", 26);
    static constexpr auto ThresholdA =
        CounterNumberItem<Class, &P::ThresholdA>("ThresholdA", 27, ItemEnd::NotCarriedOut);
    static constexpr auto ReTriggerA =
        CounterNumberItem<Class, &P::ReTriggerA>("ReTriggerA", 28, ItemEnd::NotCarriedOut);
    static constexpr auto ThresholdZ =
        CounterNumberItem<Class, &P::ThresholdZ>("ThresholdZ", 29, ItemEnd::NotCarriedOut);
    static constexpr auto ReTriggerZ =
        CounterNumberItem<Class, &P::ReTriggerZ>("ReTriggerZ", 30, ItemEnd::NotCarriedOut);
    static constexpr auto HPFilterZ = CounterNumberItem<Class, &P::HPFilterZ>("HPFilterZ", 31, ItemEnd::NotCarriedOut);
    static constexpr auto ThresholdB =
        CounterNumberItem<Class, &P::ThresholdB>("ThresholdB", 32, ItemEnd::NotCarriedOut);
    static constexpr auto ReTriggerB =
        CounterNumberItem<Class, &P::ReTriggerB>("ReTriggerB", 33, ItemEnd::NotCarriedOut);
    static constexpr auto HPFilterB = CounterNumberItem<Class, &P::HPFilterB>("HPFilterB", 34, ItemEnd::NotCarriedOut);
    static constexpr auto EncoderMode = CounterCodeItem<Class, &P::EncoderMode>("EncoderMode", 0x110000, 35);
    static constexpr auto EncoderReset = CounterCodeItem<Class, &P::EncoderReset>("EncoderReset", 0x120000, 36);
    static constexpr auto ModeSub = CounterCodeItem<Class, &P::ModeSub>("ModeSub", 0x130000, 37);
    static constexpr auto InputSub = CounterCodeItem<Class, &P::InputSub>("InputSub", 0x140000, 38);
    static constexpr auto SupportTeds =
        CounterCodeItem<Class, &P::SupportTEDS>("SupportTEDS", 0x150000, 27, ItemEnd::Accepted);
};

// "threshold" reads the effective threshold, "retrigger" the effective
// retrigger of a counter or the stored one of the board counter.
int32_t GetCounterThreshold(const CounterFamily& family, int board, int channel, std::string& result);
int32_t GetCounterReTrigger(const CounterFamily& family, int board, int channel, std::string& result);

template <const CounterFamily& Family>
int32_t GetCounterThreshold_Str(int board, int channel, std::string& result)
{
    return GetCounterThreshold(Family, board, channel, result);
}

template <const CounterFamily& Family>
int32_t GetCounterReTrigger_Str(int board, int channel, std::string& result)
{
    return GetCounterReTrigger(Family, board, channel, result);
}
