#pragma once
// Counter channels (BoardId<n>/CNT<c>, 35 items) and the family target
// BoardId<n>/CNT. The board counter (ChannelPropBdCnt.h) shares the record,
// the items, the handlers, the setters and the defaults below through its own
// family descriptor.
//
// An item's write handler checks the indices, refuses a field the channel's
// mode does not use and turns the text into a value; its setter checks the
// value against the board's property model under the channel's current mode
// (or at channel level), stores it and raises the channel's change flag.
// Setting the mode reloads every mode-dependent field from the mode's
// defaults. The per-input levels (threshold_a, ...) store nothing and answer
// 100011 for a well-formed value.

#include "ApiStrCommands.h"
#include "ChannelPropFamily.h"
#include "CntThresHold.h"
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

// The text of a counter float field: a marker's name, else "%0.7G".
std::string FormatCntFloatValue(float value);

// 256 for a board outside 0..128; 100000 every counter channel, 100001 the
// stored counter group, an index beyond the board's count 130012.
int32_t ExpandChannelListCNT(std::vector<int>* list, int board, int channel);

// The tag of the counter file's log records. The board counter's setters log
// under it as well: the handlers the two families share are written there.
extern const char* const kCounterSourceTag;

// A counter family: the counters (class 13, channel type 1) or the board
// counter (class 16, channel type 6), which share the record, the items and
// the handlers.
struct CounterFamily : ChannelFamily<BOARD_CNT_CHANNEL_PROP> {
    bool boardCounter;     // no analog source bounds the board counter's levels
    uint32_t channelType;  // of the property model and the scan-descriptor entries
    int32_t resultClass;   // CC of the six-digit results
    ChannelUpdateState* (*states)(BOARD_PROP& board); // the first change state of the family
};

// The result codes of a counter item: class, item and reason digits.
constexpr int32_t CounterCode(int32_t counterClass, int item, int reason)
{
    return counterClass * 10000 + item * 100 + reason;
}

// What a counter item's setter checks its value against.
enum class CounterCheck {
    List,      // one of the property's elements
    Range,     // "ProgMin"/"ProgMax", else snapped to the property's list
    Mode,      // a mode the channel's property model lists; reloads the defaults
    Threshold, // Range against the effective limits, then the retrigger follows
    ReTrigger, // Range, then the threshold follows
    TextOnly,  // a well-formed text, not carried out (100011)
    Accepted,  // converted and accepted, nothing stored (0)
};

// How a range item snaps a value when its property has no programmable range.
enum class CounterSnap { Higher, HigherProp, LowerNoZero };

// Where the item's property is found: under the channel's current mode or at
// channel level.
enum class CounterKeyLevel { Mode, Channel };

// Which of the list checks an item makes, and where.
struct CounterListRules {
    CounterKeyLevel level = CounterKeyLevel::Mode;
    bool handlerNotUsed = true;  // the write handler refuses a field holding PARAM_NOT_USED
    bool setterNotUsed = false;  // the setter refuses it as well (or instead)
    bool equalFirst = false;     // the stored value answers 0 before the list check
    bool refusedWhileRunning = false; // a change is refused while the board acquires
};

using CntRecord = BOARD_CNT_CHANNEL_PROP;

struct CounterItem {
    ChannelItem<CntRecord> view;        // what the item reads, and its unused and unreadable codes
    uint32_t CntRecord::*code = nullptr; // the integer field it sets
    float CntRecord::*number = nullptr;  // the float field it sets
    CounterCheck check = CounterCheck::List;
    int item = 0;                        // II of the result codes
    const char* key = nullptr;           // the property's key
    CounterListRules rules;
    CounterSnap snap = CounterSnap::Higher;
};

template <int32_t Class, auto Field>
constexpr CounterItem CounterCodeItem(const char* setter, int32_t category, int item, const char* key,
                                      CounterListRules rules = {}, CounterCheck check = CounterCheck::List)
{
    CounterItem result;
    result.view = CodeItem<Field>(setter, category, -CounterCode(Class, item, 10));
    result.code = Field;
    result.check = check;
    result.item = item;
    result.key = key;
    result.rules = rules;
    return result;
}

template <int32_t Class, auto Field>
constexpr CounterItem CounterNumberItem(const char* setter, int item, const char* key,
                                        CounterCheck check = CounterCheck::Range,
                                        CounterSnap snap = CounterSnap::Higher)
{
    CounterItem result;
    result.view = NumberItem<Field>(setter, -CounterCode(Class, item, 10), CounterCode(Class, item, 12));
    result.number = Field;
    result.check = check;
    result.item = item;
    result.key = key;
    result.snap = snap;
    return result;
}

// The list rules of the counter items.
namespace counter_rules {
constexpr CounterListRules kUsed{CounterKeyLevel::Channel, true, true, true, true};
constexpr CounterListRules kBoth{CounterKeyLevel::Mode, true, true, false, false};
constexpr CounterListRules kBothEqualFirst{CounterKeyLevel::Mode, true, true, true, false};
constexpr CounterListRules kHandlerOnly{CounterKeyLevel::Mode, true, false, false, false};
constexpr CounterListRules kSetterEqualFirst{CounterKeyLevel::Mode, false, true, true, false};
constexpr CounterListRules kSubCounter{CounterKeyLevel::Channel, false, true, false, false};
constexpr CounterListRules kNone{CounterKeyLevel::Mode, false, false, false, false};
} // namespace counter_rules

// The items of both families with the codes of the family's class.
template <int32_t Class>
struct CounterItems {
    using P = CntRecord;
    using C = CounterCheck;
    static constexpr auto Used =
        CounterCodeItem<Class, &P::Used>("Used", 0x160000, 40, "Used", counter_rules::kUsed);
    static constexpr auto UsedSub =
        CounterCodeItem<Class, &P::UsedSub>("UsedSub", 0x160000, 40, "UsedSub", counter_rules::kUsed);
    static constexpr auto CounterMode =
        CounterCodeItem<Class, &P::Mode>("Mode", 0x10000, 11, nullptr, counter_rules::kNone, C::Mode);
    static constexpr auto Threshold = CounterNumberItem<Class, &P::Threshold>("Threshold", 12, "Threshold", C::Threshold);
    static constexpr auto ReTrigger = CounterNumberItem<Class, &P::ReTrigger>("ReTrigger", 13, "ReTrigger", C::ReTrigger);
    static constexpr auto SourceA =
        CounterCodeItem<Class, &P::SourceA>("SourceA", 0x20000, 14, "Source_A", counter_rules::kBoth);
    static constexpr auto InvertedA =
        CounterCodeItem<Class, &P::InvertedA>("InvertedA", 0x30000, 15, "Inverted_A", counter_rules::kBothEqualFirst);
    static constexpr auto FilterA =
        CounterNumberItem<Class, &P::FilterA>("FilterA", 16, "Filter_A", C::Range, CounterSnap::HigherProp);
    static constexpr auto SourceZ =
        CounterCodeItem<Class, &P::SourceZ>("SourceZ", 0x20000, 17, "Source_Z", counter_rules::kBothEqualFirst);
    static constexpr auto InvertedZ =
        CounterCodeItem<Class, &P::InvertedZ>("InvertedZ", 0x30000, 18, "Inverted_Z", counter_rules::kBothEqualFirst);
    static constexpr auto FilterZ = CounterNumberItem<Class, &P::FilterZ>("FilterZ", 19, "Filter_Z");
    static constexpr auto CountDown =
        CounterCodeItem<Class, &P::CountDown>("CountDown", 0x60000, 20, "CountDown", counter_rules::kHandlerOnly);
    static constexpr auto Reset =
        CounterCodeItem<Class, &P::Reset>("Reset", 0x70000, 21, "Reset", counter_rules::kBoth);
    static constexpr auto SourceB =
        CounterCodeItem<Class, &P::SourceB>("SourceB", 0x20000, 22, "Source_B", counter_rules::kBothEqualFirst);
    static constexpr auto InvertedB =
        CounterCodeItem<Class, &P::InvertedB>("InvertedB", 0x30000, 23, "Inverted_B", counter_rules::kBothEqualFirst);
    static constexpr auto FilterB = CounterNumberItem<Class, &P::FilterB>("FilterB", 24, "Filter_B");
    static constexpr auto RepeatLastValue = CounterCodeItem<Class, &P::RepeatLastValue>(
        "RepeatLastVal", 0x100000, 25, "RepeatLastValue", counter_rules::kBothEqualFirst);
    static constexpr auto HPFilterA =
        CounterNumberItem<Class, &P::HPFilterA>("HPFilterA", 26, "HPFilter_Val_A", C::Range, CounterSnap::LowerNoZero);
    static constexpr auto ThresholdA = CounterNumberItem<Class, &P::ThresholdA>("ThresholdA", 27, nullptr, C::TextOnly);
    static constexpr auto ReTriggerA = CounterNumberItem<Class, &P::ReTriggerA>("ReTriggerA", 28, nullptr, C::TextOnly);
    static constexpr auto ThresholdZ = CounterNumberItem<Class, &P::ThresholdZ>("ThresholdZ", 29, nullptr, C::TextOnly);
    static constexpr auto ReTriggerZ = CounterNumberItem<Class, &P::ReTriggerZ>("ReTriggerZ", 30, nullptr, C::TextOnly);
    static constexpr auto HPFilterZ = CounterNumberItem<Class, &P::HPFilterZ>("HPFilterZ", 31, nullptr, C::TextOnly);
    static constexpr auto ThresholdB = CounterNumberItem<Class, &P::ThresholdB>("ThresholdB", 32, nullptr, C::TextOnly);
    static constexpr auto ReTriggerB = CounterNumberItem<Class, &P::ReTriggerB>("ReTriggerB", 33, nullptr, C::TextOnly);
    static constexpr auto HPFilterB = CounterNumberItem<Class, &P::HPFilterB>("HPFilterB", 34, nullptr, C::TextOnly);
    static constexpr auto EncoderMode = CounterCodeItem<Class, &P::EncoderMode>(
        "EncoderMode", 0x110000, 35, "EncoderMode", counter_rules::kSetterEqualFirst);
    static constexpr auto EncoderReset = CounterCodeItem<Class, &P::EncoderReset>(
        "EncoderReset", 0x120000, 36, "EncoderReset", counter_rules::kSetterEqualFirst);
    static constexpr auto ModeSub =
        CounterCodeItem<Class, &P::ModeSub>("ModeSub", 0x130000, 37, "Mode_Sub", counter_rules::kSubCounter);
    static constexpr auto InputSub =
        CounterCodeItem<Class, &P::InputSub>("InputSub", 0x140000, 38, "Source_Sub", counter_rules::kSubCounter);
    // Board counter only: the text is converted, nothing is stored.
    static constexpr auto SupportTeds = CounterCodeItem<Class, &P::SupportTEDS>(
        "SupportTEDS", 0x150000, 39, nullptr, counter_rules::kNone, C::Accepted);
};

// The write handler of an item: indices, the unused mark (where the item's
// handler tests it), the text, then the item's setter.
int32_t SetCounterItemText(const CounterFamily& family, const CounterItem& item, int board, int channel,
                           const char* text);

// The item's setter: reads only the item's field of the given record.
int32_t SetCounterItem(const CounterFamily& family, const CounterItem& item, int board, int channel,
                       const CntRecord& given);

// Stores the given record's Mode and loads every mode-dependent field from
// the defaults of that mode's properties: 0; -1 when the channel's property
// model lacks the mode; 256 and the family's channel code for bad indices.
int32_t SetCounterDefault(const CounterFamily& family, int board, int channel, const CntRecord& given);

// "threshold" reads the effective threshold, "retrigger" the effective
// retrigger of a counter or the stored one of the board counter.
int32_t GetCounterThreshold(const CounterFamily& family, int board, int channel, std::string& result);
int32_t GetCounterReTrigger(const CounterFamily& family, int board, int channel, std::string& result);

// The scan-descriptor entries of the target's channels in one document
// (version 1 or 2); an empty text when none of them has an entry. 100008
// for every board or the channel group.
int32_t GetCounterScanDescriptor(const CounterFamily& family, const TARGETINFO& target,
                                 const TARGETINFO& subTarget, int version, std::string& result);

// The counter setters; each reads only its own field of the record.
int32_t SetChannelPropCntUsed(int board, int channel, BOARD_CNT_CHANNEL_PROP CntChnProp);
int32_t SetChannelPropCntUsedSub(int board, int channel, BOARD_CNT_CHANNEL_PROP CntChnProp);
int32_t SetChannelPropCntMode(int board, int channel, BOARD_CNT_CHANNEL_PROP CntChnProp);
int32_t SetChannelPropCntThreshold(int board, int channel, BOARD_CNT_CHANNEL_PROP CntChnProp);
int32_t SetChannelPropCntReTrigger(int board, int channel, BOARD_CNT_CHANNEL_PROP CntChnProp);
int32_t SetChannelPropCntSourceA(int board, int channel, BOARD_CNT_CHANNEL_PROP CntChnProp);
int32_t SetChannelPropCntSourceB(int board, int channel, BOARD_CNT_CHANNEL_PROP CntChnProp);
int32_t SetChannelPropCntSourceZ(int board, int channel, BOARD_CNT_CHANNEL_PROP CntChnProp);
int32_t SetChannelPropCntInvertedA(int board, int channel, BOARD_CNT_CHANNEL_PROP CntChnProp);
int32_t SetChannelPropCntInvertedB(int board, int channel, BOARD_CNT_CHANNEL_PROP CntChnProp);
int32_t SetChannelPropCntInvertedZ(int board, int channel, BOARD_CNT_CHANNEL_PROP CntChnProp);
int32_t SetChannelPropCntFilterA(int board, int channel, BOARD_CNT_CHANNEL_PROP CntChnProp);
int32_t SetChannelPropCntFilterB(int board, int channel, BOARD_CNT_CHANNEL_PROP CntChnProp);
int32_t SetChannelPropCntFilterZ(int board, int channel, BOARD_CNT_CHANNEL_PROP CntChnProp);
int32_t SetChannelPropCntHPFilterA(int board, int channel, BOARD_CNT_CHANNEL_PROP CntChnProp);
int32_t SetChannelPropCntCountDown(int board, int channel, BOARD_CNT_CHANNEL_PROP CntChnProp);
int32_t SetChannelPropCntReset(int board, int channel, BOARD_CNT_CHANNEL_PROP CntChnProp);
int32_t SetChannelPropCntRepeatLastVal(int board, int channel, BOARD_CNT_CHANNEL_PROP CntChnProp);
int32_t SetChannelPropCntEncoderMode(int board, int channel, BOARD_CNT_CHANNEL_PROP CntChnProp);
int32_t SetChannelPropCntEncoderReset(int board, int channel, BOARD_CNT_CHANNEL_PROP CntChnProp);
int32_t SetChannelPropCntModeSub(int board, int channel, BOARD_CNT_CHANNEL_PROP CntChnProp);
int32_t SetChannelPropCntInputSub(int board, int channel, BOARD_CNT_CHANNEL_PROP CntChnProp);
int32_t SetChannelPropCntDefault(int board, int channel, BOARD_CNT_CHANNEL_PROP CntChnProp);

// ---------------------------------------------------------------------------
// Handlers and rows of the two families' item tables

template <const CounterFamily& Family, const CounterItem& Item>
int32_t SetCounterItem_Str(int board, int channel, const char* text)
{
    return SetCounterItemText(Family, Item, board, channel, text);
}

template <const CounterFamily& Family, const CounterItem& Item>
int32_t GetCounterItem_Str(int board, int channel, std::string& result)
{
    return GetChannelItem(Family, Item.view, board, channel, result);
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
int32_t GetCounterScanDescriptor_Str(const TARGETINFO& target, const TARGETINFO& subTarget, const char*,
                                     std::string& result)
{
    return GetCounterScanDescriptor(Family, target, subTarget, Version, result);
}

template <const CounterFamily& Family, const CounterItem& Item>
constexpr ItemTableEntry CounterItemRow(const char* name, ChannelGetter getter = GetCounterItem_Str<Family, Item>)
{
    return ItemRow(OperationByIndex<const char*>(SetCounterItem_Str<Family, Item>, ChannelModes(Family)),
                   OperationByIndex<std::string&>(getter, ChannelModes(Family)), name);
}

template <const CounterFamily& Family, int Version>
constexpr ItemTableEntry CounterScanDescriptorRow(const char* name)
{
    return ItemRow(SetOperation(),
                   OperationByTarget<std::string&>(GetCounterScanDescriptor_Str<Family, Version>, kPassModes), name);
}
