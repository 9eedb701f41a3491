/*
 * Checks, stores and formats the settings of counter channels, for the plain counters and the
 * board counter alike; the CounterFamily handed to the shared functions says which. Text enters
 * through SetCounterItemText and records through the named setters, and both end in
 * SetCounterItem, which checks the channel and picks the rule for the item. The rules take limits
 * and value lists from the board's property model, write to the stored record and mark the channel
 * as changed. A new mode reloads the fields that depend on it, so a caller sets the mode first and
 * the other items afterwards.
 */
#include "source_tag.h"
ORVAN_SOURCE_TAG();

#include "ChannelPropCnt.h"

#include "ApiErrorCodes.h"
#include "Board.h"
#include "ChannelPropSupport.h"
#include "logging.h"

#include <cmath>
#include <optional>

namespace {

// The category fills the high half, so Code(0x13, 2), "Frequency", is 0x00130002.
constexpr int32_t Code(int32_t category, int32_t index) { return (category << 16) | index; }

} // namespace

// A name can occur in several categories: "Period" is 0x00010003 among the modes and 0x00130000 in
// category 0x13. A lookup by name therefore needs the category of the item to find the right
// index. Input_A, Input_B, Input_Z and 40MHz exist for these counters only.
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

// Exported so that the board counter's family can carry the same tag; s_SourceTag itself belongs
// to this source file.
const char* const kCounterSourceTag = s_SourceTag;

namespace {

// The accessors return the start of the counter arrays, so a channel number is used as the index
// directly. The flag after the channel data is false: these are not board counters, and their
// levels are therefore also held to the range of the analog input. Result codes start from 13 *
// 100 plus the item number.
constexpr CounterFamily kCounters{{kCounterSourceTag, "SetChannelPropCnt", CntValueTable,
                                   [](BOARD_PROP& b) { return b.channels.cnt; }, kCntChannels, ExpandChannelListCNT,
                                   ERR_CNT_CHANNEL_NOT_VALID, ERROR_CNT_MODE_NOT_VALID, "Mode not found"},
                                  false,
                                  CHANNEL_TYPE_CNT,
                                  13,
                                  [](BOARD_PROP& b) { return b.channelStates.cnt; }};

// Equals Code(0x1, 0), the category of the modes. Together with a stored mode of 3 it leads to
// 0x00010003, "Period".
constexpr int32_t kModeCategory = 0x10000;

} // namespace

const char* ChannelPropCntValueName(uint32_t value, int32_t category)
{
    return FamilyValueName(kCounters, value, category);
}

int32_t ChannelPropCntValueId(const char* name, int32_t category) { return FamilyValueId(kCounters, name, category); }

std::string FormatCntFloatValue(float value) { return FormatChannelFloat(value); }

int32_t ExpandChannelListCNT(std::vector<int>* list, int board, int channel)
{
    return ExpandChannelList(list, board, channel, KIND_CNT, GROUP_CNT, ERR_CNT_CHANNEL_NOT_VALID);
}

// ---------------------------------------------------------------------------
// What the setters of both families share

namespace {

// Returns a reference into BoardProps without a range check, so board and channel must have passed
// CheckChannel. For the board counter the accessor adds its slot, and the channel stays 0.
uint8_t& ChangeFlag(const CounterFamily& family, int board, int channel)
{
    return family.states(BoardProps[board])[channel].Changed;
}

// The argument text of the setters' records: the indices and the record.
void AppendSetterArgs(LogArgBuffer& args, const CounterFamily& family, int board, int channel)
{
    // Leaves the buffer empty when arguments are not logged, which saves the formatting.
    if (!LogArgsWanted(LOG_DEVELOPER_DEBUG))
        return;
    args.AppendFormat(" int nBoardNo = %d,", board);
    args.AppendFormat(" int nChannelNo = %d,", channel);
    // The record's content is not written out; just its type and name appear, as the family's
    // setters declare them.
    args.Append(family.boardCounter ? " BOARD_CNT_CHANNEL_PROP BdCntChnProp = {...},"
                                    : " BOARD_CNT_CHANNEL_PROP CntChnProp = {...},");
}

// The error record of a setter whose property (or mode) the board's
// property model does not hold, under the family's file tag.
void LogSetterError(const CounterFamily& family, const char* setter, int board, int channel)
{
    // This local hides the tag of the source file, so the log macro records the family's tag
    // instead.
    const char* const s_SourceTag = family.sourceTag;
    // Tested before any text is built, as a setter may fail often while error logging is off.
    if (!LogRecordWanted(LOG_LEVEL_ERROR))
        return;
    LogArgBuffer args;
    AppendSetterArgs(args, family, board, channel);
    const std::string function = std::string(family.setterPrefix) + setter;
    ORVAN_LOG_ONCE(LOG_LEVEL_ERROR, function.c_str(), args.c_str(), family.missingText);
}

// Joins the log record and the answer, so that the rules below can return in one statement when
// the model has no property for an item.
int32_t ReportMissing(const CounterFamily& family, const CounterItem& item, int board, int channel)
{
    LogSetterError(family, item.view.setter, board, channel);
    return ERR_INTERNAL_ERROR;
}

// Channel-level items are found in the channel's own properties, the others among those of a mode.
// The same key can thus have other limits after a mode change, or be absent. The result is null
// when the model does not hold the property, and callers have to test it.
const Prop::Property* FindItemProperty(const CounterFamily& family, const CounterItem& item, int board, int channel)
{
    if (item.rules.level == CounterKeyLevel::Channel)
        return Prop::findChannelProperty(GetBoardModel(board), channel, static_cast<int32_t>(family.channelType),
                                         item.key);
    return FindChannelModeItemProperty(board, channel, family.channelType, item.key);
}

// Item number 5, for example, gives 1305 for a counter and 1605 for the board counter. The reason
// codes are composed on top of this number.
int32_t ClassItem(const CounterFamily& family, const CounterItem& item)
{
    return family.resultClass * 100 + item.item;
}

// A float item's text: a value name of any category (its index, or a
// marker whole, as a number), else a number at the start of the text. "nan"
// is no level or filter value: no limit check could hold it back.
std::optional<float> ReadCounterFloat(const CounterFamily& family, const char* text)
{
    // Names are tried before numbers and in every category, since a float item has no value list
    // of its own.
    const int32_t code = FamilyValueId(family, text, KEYWORD_FILTER_ALL_GROUPS);
    // Going through uint32_t keeps a marker with its top bit set positive; from int32_t directly
    // it would become a negative level.
    if (code != KEYWORD_PARAM_NOT_KNOWN && code != -1)
        return static_cast<float>(static_cast<uint32_t>(code));
    const std::optional<float> number = ScanFloatPrefix(text);
    if (number && std::isnan(*number))
        return std::nullopt;
    return number;
}

// Rule for items with a fixed list of values. The tests run in a fixed order: field in use,
// property present, same value, acquisition running, member of the list. The first that applies
// decides the answer, and nothing is stored before all have passed.
int32_t SetCounterList(const CounterFamily& family, const CounterItem& item, int board, int channel,
                       const CntRecord& given)
{
    CntRecord& stored = StoredRecord(family, board, channel);
    uint32_t& field = stored.*item.code;
    // Decided by the stored field, not by the new value: an item the current mode does not use
    // cannot be brought into use by setting it.
    if (item.rules.setterNotUsed && IsParamNotUsed(field))
        return item.view.notUsed;
    const Prop::Property* property = FindItemProperty(family, item, board, channel);
    if (!property)
        return ReportMissing(family, item, board, channel);
    const uint32_t value = given.*item.code;
    // For items with this rule, repeating the stored value succeeds even while the acquisition
    // runs or when the list does not hold it, because both tests come later.
    if (item.rules.equalFirst && value == field)
        return ERR_NONE;
    const int32_t notValid = ChannelError(ClassItem(family, item), kReasonNotValid);
    // Answers with the same code as a value outside the list, so a caller cannot tell the two
    // apart.
    if (item.rules.refusedWhileRunning && BoardProps[board].acqRunning)
        return notValid;
    if (!IsPropMember(*property, value))
        return notValid;
    // A value equal to the stored one leaves the flag alone, so it causes no needless hardware
    // update.
    if (value != field) {
        field = value;
        ChangeFlag(family, board, channel) = 1;
    }
    return ERR_NONE;
}

// Moves a value within the limits to one of the property's list, in the direction the item asks
// for. CounterSnap::Higher leaves the switch and is handled by the last statement, which keeps a
// return on every path.
int Snap(CounterSnap snap, uint8_t* changed, float* target, float value, const Prop::Property& property)
{
    switch (snap) {
    case CounterSnap::HigherProp:
        return AdjustFloatToHigherProp(changed, target, value, property);
    case CounterSnap::LowerNoZero:
        return AdjustFloatToLowerNoZero(changed, target, value, property);
    case CounterSnap::Higher:
        break;
    }
    return AdjustFloatToHigher(changed, target, value, property);
}

// Rule for float items such as filters. Instead of refusing a value outside the limits, it stores
// the nearest permitted one and reports that through the result code.
int32_t SetCounterRange(const CounterFamily& family, const CounterItem& item, int board, int channel,
                        const CntRecord& given)
{
    const Prop::Property* property = FindItemProperty(family, item, board, channel);
    if (!property)
        return ReportMissing(family, item, board, channel);
    // The helpers get the addresses of the flag and of the field and do the storing themselves.
    uint8_t* changed = &ChangeFlag(family, board, channel);
    float* target = &(StoredRecord(family, board, channel).*item.number);
    const float value = given.*item.number;
    int result = ClampToProgRange(changed, target, value, *property);
    // -99 means that the limits did not settle the value, so the list has to. Any other number is
    // already the outcome of the clamping.
    if (result == -99)
        result = Snap(item.snap, changed, target, value, *property);
    return ComposeChannelResult(ClassItem(family, item), result);
}

// Each family has its own item constants, so the partner level must come from the right set;
// otherwise its warning would carry the wrong item.
const CounterItem& LevelItem(const CounterFamily& family, CounterCheck level)
{
    if (family.boardCounter)
        return level == CounterCheck::Threshold ? CounterItems<16>::Threshold : CounterItems<16>::ReTrigger;
    return level == CounterCheck::Threshold ? CounterItems<13>::Threshold : CounterItems<13>::ReTrigger;
}

// The threshold or the retrigger: clamped to the programmable limits (a
// counter's effective ones), else snapped up to the mode's list. When the
// retrigger then lies above the threshold, the other level is moved to the
// far side of the one just set (once: the moved level does not move back).
int32_t SetCounterLevel(const CounterFamily& family, const CounterItem& item, int board, int channel,
                        const CntRecord& given, bool movePartner)
{
    const Prop::Property* property = FindItemProperty(family, item, board, channel);
    if (!property)
        return ReportMissing(family, item, board, channel);
    CntRecord& stored = StoredRecord(family, board, channel);
    uint8_t* changed = &ChangeFlag(family, board, channel);
    float* target = &(stored.*item.number);
    const float value = given.*item.number;
    // For a counter the limits are adapted to the board and channel first; the board counter uses
    // those of the property unchanged.
    const Prop::Property limits =
        family.boardCounter ? *property : ApplyAIRangeToProgLimits(*property, board, channel);
    int check = ClampToProgRange(changed, target, value, limits);
    // Snapping uses the property itself rather than the adapted limits, as the list of values
    // belongs to the mode.
    if (check == -99)
        check = AdjustFloatToHigher(changed, target, value, *property);
    int32_t result = ComposeChannelResult(ClassItem(family, item), check);
    // Equal levels are accepted. The comparison uses the stored values after clamping and
    // snapping, not the ones that were asked for.
    if (!movePartner || !(stored.ReTrigger > stored.Threshold))
        return result;

    const bool threshold = item.check == CounterCheck::Threshold;
    // A threshold may move its partner even after being raised to the lower limit, a retrigger
    // only when it was taken without a warning. In the other cases the levels stay as stored and
    // the first result is returned.
    const bool moves = threshold ? result == ERR_NONE || result == ChannelWarning(ClassItem(family, item), kReasonToLow)
                                 : result == ERR_NONE;
    if (!moves)
        return result;
    // A copy of the stored record in which one field is changed. The nested call reads that field
    // alone and writes to the stored record.
    CntRecord partner = stored;
    // The factor depends on the sign so that the retrigger lands below the threshold. A threshold
    // of 2.0 gives 1.0, and one of -2.0 gives -4.0, where halving would give -1.0 and lie above
    // it. Zero gives zero, which is not above. The other branch mirrors this: a retrigger of 3.0
    // gives a threshold of 6.0, and -2.0 gives -1.0.
    if (threshold)
        partner.ReTrigger = stored.Threshold * (stored.Threshold < 0.0f ? 2.0f : 0.5f);
    else
        partner.Threshold = stored.ReTrigger * (stored.ReTrigger < 0.0f ? 0.5f : 2.0f);
    const CounterItem& other = LevelItem(family, threshold ? CounterCheck::ReTrigger : CounterCheck::Threshold);
    // Passing false ends the recursion after one step. The moved level is clamped and snapped like
    // any other, so it may end up at a value other than the half or the double.
    SetCounterLevel(family, other, board, channel, partner, false);
    // Names the level that was moved, not the one the caller set, and replaces the caller's own
    // result.
    return ChannelWarning(ClassItem(family, other), kReasonToLow);
}

// Rule for the mode item. A mode is valid when the property model has properties for it on this
// channel, so the list of modes is not kept in the code.
int32_t SetCounterMode(const CounterFamily& family, int board, int channel, const CntRecord& given)
{
    const char* name = FamilyValueName(family, given.Mode, kModeCategory);
    // Comes before the comparison with the stored mode, so a mode the model lacks is refused even
    // if it is the stored one.
    if (!Prop::getChannelModeProperties(GetBoardModel(board), channel, static_cast<int32_t>(family.channelType), name))
        return family.modeNotValid;
    // Returning here keeps the settings made since the mode was chosen; going on would overwrite
    // them with defaults.
    if (given.Mode == StoredRecord(family, board, channel).Mode)
        return ERR_NONE;
    // The defaults store the mode; what they answer does not change the
    // mode item's answer.
    SetCounterDefault(family, board, channel, given);
    // Set here as well, so that the flag does not depend on what the defaults answered.
    ChangeFlag(family, board, channel) = 1;
    return ERR_NONE;
}

} // namespace

// Common entry for both families and for records and text alike. Only the field that belongs to
// the item is read from the given record, the mode item reading Mode, so the rest of it may hold
// anything.
int32_t SetCounterItem(const CounterFamily& family, const CounterItem& item, int board, int channel,
                       const CntRecord& given)
{
    // Has to come first: the rules index BoardProps with these numbers and do not check them
    // again.
    const int32_t rc = CheckChannel(family, board, channel);
    if (rc != ERR_NONE)
        return rc;
    switch (item.check) {
    case CounterCheck::List:
        return SetCounterList(family, item, board, channel, given);
    case CounterCheck::Range:
        return SetCounterRange(family, item, board, channel, given);
    case CounterCheck::Mode:
        return SetCounterMode(family, board, channel, given);
    case CounterCheck::Threshold:
    case CounterCheck::ReTrigger:
        return SetCounterLevel(family, item, board, channel, given, true);
    case CounterCheck::TextOnly:
        return ERR_FUNCTION_NOT_IMPLEMENTED;
    // These items answer ERR_NONE without touching the record or the flag.
    case CounterCheck::Accepted:
        break;
    }
    return ERR_NONE;
}

// Turns text into a record with one field filled and hands it to SetCounterItem, so that text and
// record callers meet the same rules.
int32_t SetCounterItemText(const CounterFamily& family, const CounterItem& item, int board, int channel,
                           const char* text)
{
    // SetCounterItem repeats this check, but the stored record is already read before that call.
    const int32_t rc = CheckChannel(family, board, channel);
    if (rc != ERR_NONE)
        return rc;
    if (item.rules.handlerNotUsed && FieldNotUsed(item.view, StoredRecord(family, board, channel)))
        return item.view.notUsed;
    // Only the item's field of the copy is read.
    CntRecord given{};
    // An item holds either a code field or a float field, and a null code pointer means float. A
    // name that is not found is not refused at this point: its code goes on to the item's rule,
    // which checks it against the property.
    if (item.code) {
        given.*item.code = static_cast<uint32_t>(FamilyValueId(family, text, item.view.category));
    } else {
        const std::optional<float> value = ReadCounterFloat(family, text);
        // Text that is neither a name nor a number ends here, before it could reach the clamping
        // and be turned into a limit.
        if (!value)
            return item.view.notValid;
        given.*item.number = *value;
    }
    return SetCounterItem(family, item, board, channel, given);
}

// ---------------------------------------------------------------------------
// Defaults

namespace {

// The fields a mode's defaults fill, in order, with the keys of their
// properties as the property documents spell them. HPFilterB and HPFilterZ
// have no key and keep their values; the sub-counter fields come from the
// channel-level properties afterwards.
struct CounterDefault {
    // Each row sets one of the two member pointers and leaves the other null. The one that is set
    // tells AssignDefault where to store and as which type.
    uint32_t CntRecord::*code;
    float CntRecord::*number;
    const char* key;
};

// The keys are looked up exactly as written, so the differing spellings of "Threshold_A" and
// "Treshold_Z" have to stay. Used and UsedSub have no row either: loading defaults does not switch
// a channel on or off.
constexpr CounterDefault kCounterDefaults[] = {
    {&CntRecord::SourceA, nullptr, "Source_A"},
    {&CntRecord::InvertedA, nullptr, "Inverted_A"},
    {nullptr, &CntRecord::FilterA, "Filter_A"},
    {nullptr, &CntRecord::ThresholdA, "Threshold_A"},
    {nullptr, &CntRecord::ReTriggerA, "Retrigger_A"},
    {nullptr, &CntRecord::HPFilterA, "HPFilter_Val_A"},
    {&CntRecord::SourceZ, nullptr, "Source_Z"},
    {&CntRecord::InvertedZ, nullptr, "Inverted_Z"},
    {nullptr, &CntRecord::FilterZ, "Filter_Z"},
    {nullptr, &CntRecord::ThresholdZ, "Treshold_Z"},
    {nullptr, &CntRecord::ReTriggerZ, "Retrigger_Z"},
    {&CntRecord::SourceB, nullptr, "Source_B"},
    {&CntRecord::InvertedB, nullptr, "Inverted_B"},
    {nullptr, &CntRecord::FilterB, "Filter_B"},
    {nullptr, &CntRecord::ThresholdB, "Treshold_B"},
    {nullptr, &CntRecord::ReTriggerB, "Retrigger_B"},
    {&CntRecord::CountDown, nullptr, "CountDown"},
    {&CntRecord::Reset, nullptr, "Reset"},
    {&CntRecord::RepeatLastValue, nullptr, "RepeatLastValue"},
    {nullptr, &CntRecord::Threshold, "Threshold"},
    {nullptr, &CntRecord::ReTrigger, "ReTrigger"},
    {&CntRecord::EncoderMode, nullptr, "EncoderMode"},
    {&CntRecord::EncoderReset, nullptr, "EncoderReset"},
};

// Stores a default element into its field by the element's value type.
void AssignDefault(const CounterFamily& family, CntRecord& record, const CounterDefault& entry,
                   const Prop::Attribute& value)
{
    // One of the two addresses is null, following the row, which is how the field's type reaches
    // the conversion.
    const DefaultFieldRef field{entry.code ? &(record.*entry.code) : nullptr,
                                entry.number ? &(record.*entry.number) : nullptr};
    // Only a default of an unsuitable type is logged. It does not stop the loop in
    // SetCounterDefault, so the remaining fields still get their values.
    if (field.AssignDefault(value) != DefaultFieldRef::Default::Invalid)
        return;
    const char* const s_SourceTag = family.sourceTag;
    if (LogRecordWanted(LOG_LEVEL_DEBUG)) {
        LogArgBuffer args;
        args.AppendFormat(" uint32 vv.GetValueType() = 0x%08X,", static_cast<uint32_t>(value.type()));
        const std::string function = std::string(family.setterPrefix) + "Default";
        ORVAN_LOG_ONCE(LOG_LEVEL_DEBUG, function.c_str(), args.c_str(), "Invalid conversion type of the default value");
    }
}

} // namespace

// Stores a mode together with its defaults. The values go straight into the record, without the
// clamping, snapping or moving of levels that the item rules do, as they come from the same
// property model.
int32_t SetCounterDefault(const CounterFamily& family, int board, int channel, const CntRecord& given)
{
    const Prop::Board* model = GetBoardModel(board);
    const auto type = static_cast<int32_t>(family.channelType);
    const Prop::PropertyMap* mode =
        Prop::getChannelModeProperties(model, channel, type, FamilyValueName(family, given.Mode, kModeCategory));
    // Tested before the channel check and before any write, so an unknown mode leaves the record
    // unchanged. The answer is -1 rather than one of the named error codes.
    if (!mode) {
        LogSetterError(family, "Default", board, channel);
        return -1;
    }
    const int32_t rc = CheckChannel(family, board, channel);
    if (rc != ERR_NONE)
        return rc;
    CntRecord& record = StoredRecord(family, board, channel);
    // Stored after both checks have passed, so mode and fields change together.
    record.Mode = given.Mode;
    for (const CounterDefault& entry : kCounterDefaults)
        AssignDefault(family, record, entry, Prop::copyDefaultElement(mode, entry.key).value);
    const Prop::PropertyMap* channelLevel = Prop::getChannelProperties(model, channel, type);
    // These two do not depend on the mode, so they are read from the channel level. When the model
    // has no default for one, its type is None and the field keeps its value.
    for (const auto& [key, field] : {std::pair{"Mode_Sub", &CntRecord::ModeSub}, {"Source_Sub", &CntRecord::InputSub}}) {
        const Prop::Element element = Prop::copyDefaultElement(channelLevel, key);
        if (element.value.type() != Prop::Attribute::None)
            record.*field = element.value.toUInt32();
    }
    // Set even if each default equals the value already stored; there is no comparison here.
    ChangeFlag(family, board, channel) = 1;
    return ERR_NONE;
}

// ---------------------------------------------------------------------------
// The levels of both counter families

int32_t GetCounterThreshold(const CounterFamily& family, int board, int channel, std::string& result)
{
    const int32_t rc = CheckChannel(family, board, channel);
    if (rc != ERR_NONE)
        return rc;
    const CntRecord& record = StoredRecord(family, board, channel);
    // A threshold or retrigger that is not used is shown as stored: the
    // rule gives no level for a marker, and twice the marker is a number no
    // mode has.
    float effective = record.Threshold;
    // Both levels have to be real numbers, because the rule combines them. The result is only
    // shown: the stored threshold stays as it was set.
    if (!IsParamNotUsed(record.Threshold) && !IsParamNotUsed(record.ReTrigger)) {
        GetEffectiveThresHold(record.Threshold, record.ReTrigger, &effective);
        // A second step for counters, which takes the first result and adapts it to the board and
        // channel. For the board counter the first step is final.
        if (!family.boardCounter)
            GetEffectiveThresholdCNT(board, channel, effective, &effective);
    }
    result = FormatCntFloatValue(effective);
    return ERR_NONE;
}

int32_t GetCounterReTrigger(const CounterFamily& family, int board, int channel, std::string& result)
{
    const int32_t rc = CheckChannel(family, board, channel);
    if (rc != ERR_NONE)
        return rc;
    const CntRecord& record = StoredRecord(family, board, channel);
    // The board counter shows the stored retrigger as it is. For a counter both stored levels go
    // into the value shown.
    float effective = record.ReTrigger;
    if (!family.boardCounter)
        GetEffectiveReTriggerCNT(board, channel, record.Threshold, record.ReTrigger, &effective);
    result = FormatCntFloatValue(effective);
    return ERR_NONE;
}

// ---------------------------------------------------------------------------
// Scan descriptors

int32_t GetCounterScanDescriptor(const CounterFamily& family, const TARGETINFO& target,
                                 const TARGETINFO& subTarget, int version, std::string& result)
{
    // A descriptor covers channels of a single board, so the target for all boards is refused, and
    // so is the channel group.
    if (target.index == INDEX_ALL_BOARDS || subTarget.index == INDEX_CHANNEL_GROUP)
        return ERR_TARGET_UNKNOWN;
    std::vector<int> channels;
    const int32_t rc = family.expand(&channels, target.index, subTarget.index);
    if (rc != ERR_NONE)
        return rc;
    // All channels are checked before anything is written, so a list with one invalid channel
    // gives an error and not a partial descriptor.
    for (const int channel : channels) {
        const int32_t check = CheckChannel(family, target.index, channel);
        if (check != ERR_NONE)
            return check;
    }
    return WriteChannelScanDescriptor(target.index, family.channelType, channels, version, false, result);
}

// ---------------------------------------------------------------------------
// The setters by name

namespace {

using Items = CounterItems<13>;

// Binds the family and the item at compile time; the functions below add only their public names.
template <const CounterItem& Item>
int32_t Setter(int board, int channel, const CntRecord& record)
{
    return SetCounterItem(kCounters, Item, board, channel, record);
}

} // namespace

// clang-format off
int32_t SetChannelPropCntUsed(int b, int c, CntRecord r) { return Setter<Items::Used>(b, c, r); }
int32_t SetChannelPropCntUsedSub(int b, int c, CntRecord r) { return Setter<Items::UsedSub>(b, c, r); }
// Apart from SetChannelPropCntDefault, the one setter here that can rewrite many fields, through
// the mode's defaults.
int32_t SetChannelPropCntMode(int b, int c, CntRecord r) { return Setter<Items::CounterMode>(b, c, r); }
int32_t SetChannelPropCntThreshold(int b, int c, CntRecord r) { return Setter<Items::Threshold>(b, c, r); }
// When the new retrigger is above the threshold, the threshold is moved and the answer is a
// warning for the threshold.
int32_t SetChannelPropCntReTrigger(int b, int c, CntRecord r) { return Setter<Items::ReTrigger>(b, c, r); }
int32_t SetChannelPropCntSourceA(int b, int c, CntRecord r) { return Setter<Items::SourceA>(b, c, r); }
int32_t SetChannelPropCntSourceB(int b, int c, CntRecord r) { return Setter<Items::SourceB>(b, c, r); }
int32_t SetChannelPropCntSourceZ(int b, int c, CntRecord r) { return Setter<Items::SourceZ>(b, c, r); }
int32_t SetChannelPropCntInvertedA(int b, int c, CntRecord r) { return Setter<Items::InvertedA>(b, c, r); }
int32_t SetChannelPropCntInvertedB(int b, int c, CntRecord r) { return Setter<Items::InvertedB>(b, c, r); }
int32_t SetChannelPropCntInvertedZ(int b, int c, CntRecord r) { return Setter<Items::InvertedZ>(b, c, r); }
int32_t SetChannelPropCntFilterA(int b, int c, CntRecord r) { return Setter<Items::FilterA>(b, c, r); }
int32_t SetChannelPropCntFilterB(int b, int c, CntRecord r) { return Setter<Items::FilterB>(b, c, r); }
int32_t SetChannelPropCntFilterZ(int b, int c, CntRecord r) { return Setter<Items::FilterZ>(b, c, r); }
int32_t SetChannelPropCntHPFilterA(int b, int c, CntRecord r) { return Setter<Items::HPFilterA>(b, c, r); }
int32_t SetChannelPropCntCountDown(int b, int c, CntRecord r) { return Setter<Items::CountDown>(b, c, r); }
int32_t SetChannelPropCntReset(int b, int c, CntRecord r) { return Setter<Items::Reset>(b, c, r); }
int32_t SetChannelPropCntRepeatLastVal(int b, int c, CntRecord r) { return Setter<Items::RepeatLastValue>(b, c, r); }
int32_t SetChannelPropCntEncoderMode(int b, int c, CntRecord r) { return Setter<Items::EncoderMode>(b, c, r); }
int32_t SetChannelPropCntEncoderReset(int b, int c, CntRecord r) { return Setter<Items::EncoderReset>(b, c, r); }
int32_t SetChannelPropCntModeSub(int b, int c, CntRecord r) { return Setter<Items::ModeSub>(b, c, r); }
int32_t SetChannelPropCntInputSub(int b, int c, CntRecord r) { return Setter<Items::InputSub>(b, c, r); }
// Reads Mode from the record and ignores its other fields. Unlike the mode setter it also reloads
// the defaults when the mode is already set, which undoes individual changes.
int32_t SetChannelPropCntDefault(int b, int c, CntRecord r) { return SetCounterDefault(kCounters, b, c, r); }
// clang-format on

// ---------------------------------------------------------------------------
// Items

namespace {

// Ties a name to an item of this family, with the plain field getter unless the row names another.
template <const CounterItem& Item>
constexpr ItemTableEntry Row(const char* name, ChannelGetter getter = GetCounterItem_Str<kCounters, Item>)
{
    return CounterItemRow<kCounters, Item>(name, getter);
}

} // namespace

// Double names such as "inputsub" and "source_sub" share one item, so setting either changes the
// same field. The two descriptor rows differ in the version number passed on. Unlike the board
// counter's table there is no "supportteds". kItemTableEnd has to stay last, as it marks the end
// of the rows.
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
    CounterScanDescriptorRow<kCounters, 1>("scandescriptor"),
    CounterScanDescriptorRow<kCounters, 2>("scandescriptor_v2"),
    kItemTableEnd,
};

const ItemTableEntry CntFeaturesItemTable[] = {ChannelCountRow<KIND_CNT>(), kItemTableEnd};
