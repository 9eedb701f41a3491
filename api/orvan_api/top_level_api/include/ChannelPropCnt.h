#pragma once
// Counter channels (BoardId<n>/CNT<c>, 35 items) and the family target
// BoardId<n>/CNT. The board counter (ChannelPropBdCnt.h) shares the record,
// the items and the handlers below through its own family description.
//
// The setters check the indices, refuse a field the channel's mode does not
// use and convert the text; then they consult the board's property model,
// which is not part of this build: a setter ends as one whose property is
// missing ("Mode not found", 100010), the mode item with its not-valid code.
// The per-input levels (threshold_a, ...) store nothing by design and answer
// 100011 for a well-formed value.

#include "ApiStrCommands.h"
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

// What tells a counter family from the other.
struct CounterFamily {
    const KeywordTableEntry* table;
    const char* setterPrefix;   // "SetChannelPropCnt" or "SetChannelPropBdCnt"
    int32_t classCode;          // 13 or 16: the first digits of the result codes
    int firstSlot;              // the family's first record in the counter array
    int channels;               // valid channel numbers 0 .. channels-1
    int32_t channelNotValid;
    int kind;                   // channel count of the board record
    int group;                  // stored channel group
    bool boardCounter;
};

// One counter item.
struct CounterItem {
    enum Kind {
        Property,    // checked against the property model
        TextOnly,    // accepted, not carried out: 100011
        Mode,        // the mode must be one of the model's
        SupportTeds, // converted, nothing stored: 0
    };
    const char* setter;          // the setter's name behind the family prefix
    Kind kind;
    int32_t category;            // value-name category of a code field; 0 for a float field
    uint32_t BOARD_CNT_CHANNEL_PROP::*code;
    float BOARD_CNT_CHANNEL_PROP::*number;
    int itemNumber;              // the item's digits of the result codes
};

// The item handlers of a family; the getters render the stored fields.
int32_t SetCounterItem(const CounterFamily& family, const CounterItem& item, int board, int channel,
                       const char* text);
int32_t GetCounterItem(const CounterFamily& family, const CounterItem& item, int board, int channel,
                       std::string& result);
// "threshold" reads the effective threshold, "retrigger" the effective
// retrigger of a counter or the stored one of the board counter.
int32_t GetCounterThreshold(const CounterFamily& family, int board, int channel, std::string& result);
int32_t GetCounterReTrigger(const CounterFamily& family, int board, int channel, std::string& result);
// The scan descriptor entries of the target's channels (version 1 or 2).
int32_t GetCounterScanDescriptor(const CounterFamily& family, const TARGETINFO& target, const TARGETINFO& subTarget,
                                 int version, std::string& result);
// "%d" of the board's channel count of the family's kind.
int32_t GetCounterChannelCount(const CounterFamily& family, int board, std::string& result);

// The items shared by both families, in the order of the counter table.
namespace counter_items {
extern const CounterItem Used, UsedSub, CounterMode, Threshold, ReTrigger, SourceA, InvertedA, FilterA, ReTriggerA,
    ThresholdA, HPFilterA, ReTriggerB, ThresholdB, HPFilterB, ReTriggerZ, ThresholdZ, HPFilterZ, EncoderMode,
    EncoderReset, SupportTeds, SourceZ, InvertedZ, FilterZ, CountDown, Reset, SourceB, InvertedB, FilterB,
    RepeatLastValue, ModeSub, InputSub;
} // namespace counter_items

// Handlers of one family and item, as the item tables take them.
template <const CounterFamily& Family, const CounterItem& Item>
int32_t SetCounterItem_Str(int board, int channel, const char* text)
{
    return SetCounterItem(Family, Item, board, channel, text);
}

template <const CounterFamily& Family, const CounterItem& Item>
int32_t GetCounterItem_Str(int board, int channel, std::string& result)
{
    return GetCounterItem(Family, Item, board, channel, result);
}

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

template <const CounterFamily& Family, int Version>
int32_t GetCounterScanDescriptor_Str(TARGETINFO target, TARGETINFO subTarget, const char*, std::string& result)
{
    return GetCounterScanDescriptor(Family, target, subTarget, Version, result);
}

template <const CounterFamily& Family>
int32_t GetCounterChannelCount_Str(int board, int, std::string& result)
{
    return GetCounterChannelCount(Family, board, result);
}
