#include "source_tag.h"
ORVAN_SOURCE_TAG();

#include "ChannelPropDi.h"

#include "ApiErrorCodes.h"
#include "Board.h"
#include "ChannelPropCnt.h"
#include "ChannelPropFamily.h"
#include "logging.h"

const KeywordTableEntry DiValueTable[] = {
    {0x10001, "DI"},
    {0x10002, "DO"},
    {0x10003, "DIO"},
    {0x20000, "False"},
    {0x20001, "True"},
    {0x30001, "input"},
    {0x30002, "output"},
    {0x30003, "inputoutput"},
    {KEYWORD_PARAM_NOT_KNOWN, "PARAM_NOT_KNOWN"},
    {KEYWORD_PARAM_NOT_USED, "PARAM_NOT_USED"},
    {KEYWORD_AUTO, "Auto"},
    {KEYWORD_OFF, "Off"},
    {KEYWORD_PARAM_NOT_KNOWN, ""},
};

namespace {

using P = BOARD_DI_CHANNEL_PROP;

constexpr int32_t kModeCategory = 0x10000;
constexpr int32_t kUsedCategory = 0x20000;
constexpr int32_t kDirectionCategory = 0x30000;

constexpr ChannelFamily<P> kDi{s_SourceTag, "SetChannelPropDi", DiValueTable,
                               [](BOARD_PROP& b) { return b.channels.di; }, kDiChannels, ExpandChannelListDI,
                               ERR_DI_CHANNEL_NOT_VALID, ERROR_DI_MODE_NOT_VALID, "Mode not found"};

uint8_t& ChangedFlag(int board, int channel) { return BoardProps[board].channelStates.di[channel].Changed; }

// The argument text of a digital routine: board, channel and the record.
void DiArgs(LogArgBuffer& args, int board, int channel, const P& record)
{
    if (!LogArgsWanted(LOG_DEVELOPER_DEBUG))
        return;
    args.AppendFormat(" int nBoardNo = %d,", board);
    args.AppendFormat(" int nChannelNo = %d,", channel);
    args.AppendFormat(" BOARD_DI_CHANNEL_PROP DiChnProp = {%u, %u, %u, %f, %u, %f, %f},", record.Used, record.Mode,
                      record.Reserved, record.Filter, record.Direction, record.Threshold, record.ReTrigger);
}

// Runs a record operation under its name and arguments: a "Call" record
// first, then its result when that is not 0.
template <class Body>
int32_t RunDi(const char* function, int board, int channel, const P& record, Body body)
{
    LogArgBuffer args;
    DiArgs(args, board, channel, record);
    ORVAN_LOG_SCOPE(function, args.c_str());
    ORVAN_LOG(LOG_LEVEL_DEBUG, "Call");
    if (const int32_t rc = CheckChannel(kDi, board, channel); rc != ERR_NONE)
        return rc;
    const int32_t rc = body();
    ORVAN_LOG_RESULT(rc);
    return rc;
}

const char* ModeNameOf(uint32_t mode) { return ChannelPropDiValueName(mode, kModeCategory); }

// What ClampToProgRange answers for a property without both limits.
constexpr int kNoProgRange = -99;

// The error record of a setter whose property is missing; 100010.
int32_t MissingProperty(const char* setter) { return ReportMissingProperty(kDi, setter); }

// A choice field (Used, Direction): the value must be one of the
// property's elements; an equal value changes nothing.
template <class Field>
int32_t SetChoice(int board, int channel, Field& stored, Field wanted, const Prop::Property& property,
                  int32_t notValid)
{
    if (Prop::indexOfElement(property.elements, Prop::Attribute(static_cast<uint32_t>(wanted))) < 0)
        return notValid;
    if (stored == wanted)
        return ERR_NONE;
    stored = wanted;
    ChangedFlag(board, channel) = 1;
    return ERR_NONE;
}

// The field takes the default element of the mode's property: a number as
// it is (a float into an integer field truncated), a value with unit leaves
// the field alone; no default element, a text or a span marks the field not
// used.
void AssignDefault(LogScope& scope, const DefaultFieldRef& field, const Prop::PropertyMap& mode, const char* key)
{
    const Prop::Element element = Prop::copyDefaultElement(&mode, key);
    const Prop::Attribute& value = element.value;
    if (field.AssignDefault(value) == DefaultFieldRef::Default::Invalid && LogRecordWanted(LOG_LEVEL_DEBUG)) {
        LogArgBuffer text;
        text.Append("Invalid conversion type:");
        text.AppendFormat(" uint32 vv.GetValueType() = 0x%08X,", static_cast<uint32_t>(value.type()));
        ORVAN_LOG_IN(scope, LOG_LEVEL_DEBUG, text.c_str());
    }
}

} // namespace

const char* ChannelPropDiValueName(uint32_t value, int32_t category) { return FamilyValueName(kDi, value, category); }

int32_t ChannelPropDiValueId(const char* name, int32_t category) { return FamilyValueId(kDi, name, category); }

std::string ChannelPropDiValueToString(float value) { return FormatChannelFloat(value); }

int32_t ExpandChannelListDI(std::vector<int>* list, int board, int channel)
{
    return ExpandChannelList(list, board, channel, KIND_DI, GROUP_DI, ERR_DI_CHANNEL_NOT_VALID);
}

int32_t SetChannelPropDiUsed(int board, int channel, BOARD_DI_CHANNEL_PROP record)
{
    return RunDi("SetChannelPropDiUsed", board, channel, record, [&]() -> int32_t {
        if (BoardProps[board].acqRunning)
            return ERROR_DI_USED_NOT_VALID;
        const Prop::Property* property =
            Prop::findChannelProperty(GetBoardModel(board), channel, CHANNEL_TYPE_DI, "Used");
        if (!property)
            return MissingProperty("Used");
        return SetChoice(board, channel, StoredRecord(kDi, board, channel).Used, record.Used, *property,
                         ERROR_DI_USED_NOT_VALID);
    });
}

int32_t SetChannelPropDiDirection(int board, int channel, BOARD_DI_CHANNEL_PROP record)
{
    return RunDi("SetChannelPropDiDirection", board, channel, record, [&]() -> int32_t {
        if (BoardProps[board].acqRunning)
            return ERROR_DI_DIRECTION_NOT_VALID;
        P& stored = StoredRecord(kDi, board, channel);
        if (IsParamNotUsed(stored.Direction))
            return WARNING_DI_DIRECTION_NOT_USED;
        const Prop::Property* property = FindChannelModeItemProperty(board, channel, CHANNEL_TYPE_DI, "direction");
        if (!property)
            return MissingProperty("Direction");
        return SetChoice(board, channel, stored.Direction, record.Direction, *property, ERROR_DI_DIRECTION_NOT_VALID);
    });
}

namespace {

// The class and item of a digital code (CCII): 15 and the item's number.
constexpr int32_t DiItem(int32_t item) { return 1500 + item; }

// A level or the filter: clamped to the property's programmable range, or
// snapped up to the next allowed value when it has none. Both store the
// value and raise the change state themselves.
int32_t SetLevel(int board, int channel, float P::*field, float value, const char* key, const char* setter,
                 int32_t item)
{
    P& stored = StoredRecord(kDi, board, channel);
    if (IsParamNotUsed(stored.*field))
        return ChannelWarning(DiItem(item), kReasonToHigh);
    const Prop::Property* property = FindChannelModeItemProperty(board, channel, CHANNEL_TYPE_DI, key);
    if (!property)
        return MissingProperty(setter);
    uint8_t* changed = &ChangedFlag(board, channel);
    int32_t rc = ClampToProgRange(changed, &(stored.*field), value, *property);
    if (rc == kNoProgRange)
        rc = AdjustFloatToHigher(changed, &(stored.*field), value, *property);
    return ComposeChannelResult(DiItem(item), rc);
}

} // namespace

int32_t SetChannelPropDiThreshold(int board, int channel, BOARD_DI_CHANNEL_PROP record)
{
    return RunDi("SetChannelPropDiThreshold", board, channel, record, [&]() -> int32_t {
        return SetLevel(board, channel, &P::Threshold, record.Threshold, "threshold", "Threshold", 12);
    });
}

int32_t SetChannelPropDiReTrigger(int board, int channel, BOARD_DI_CHANNEL_PROP record)
{
    return RunDi("SetChannelPropDiReTrigger", board, channel, record, [&]() -> int32_t {
        const int32_t rc = SetLevel(board, channel, &P::ReTrigger, record.ReTrigger, "retrigger", "ReTrigger", 13);
        P& stored = StoredRecord(kDi, board, channel);
        if (rc != ERR_NONE || !(stored.ReTrigger > stored.Threshold))
            return rc;
        // A retrigger above the threshold lifts the threshold to twice the
        // retrigger, within the threshold's own limits.
        BOARD_DI_CHANNEL_PROP lifted = stored;
        lifted.Threshold = stored.ReTrigger * 2.0f;
        stored.Threshold = lifted.Threshold;
        SetChannelPropDiThreshold(board, channel, lifted);
        return WARNING_DI_THRESHOLD_ADJUSTED;
    });
}

int32_t SetChannelPropDiFilter(int board, int channel, BOARD_DI_CHANNEL_PROP record)
{
    return RunDi("SetChannelPropDiFilter", board, channel, record, [&]() -> int32_t {
        return SetLevel(board, channel, &P::Filter, record.Filter, "filter", "Filter", 16);
    });
}

int32_t SetChannelPropDiDefault(int board, int channel, BOARD_DI_CHANNEL_PROP record)
{
    LogArgBuffer args;
    DiArgs(args, board, channel, record);
    ORVAN_LOG_SCOPE("SetChannelPropDiDefault", args.c_str());
    if (const int32_t rc = CheckChannel(kDi, board, channel); rc != ERR_NONE)
        return rc;
    const Prop::PropertyMap* mode =
        Prop::getChannelModeProperties(GetBoardModel(board), channel, CHANNEL_TYPE_DI, ModeNameOf(record.Mode));
    if (!mode) {
        ORVAN_LOG(LOG_LEVEL_ERROR, "Mode not found");
        return -1;
    }
    P& stored = StoredRecord(kDi, board, channel);
    const struct {
        DefaultFieldRef field;
        const char* key;
    } rows[] = {
        {{nullptr, &stored.Threshold}, "threshold"},
        {{nullptr, &stored.ReTrigger}, "retrigger"},
        {{&stored.Direction, nullptr}, "direction"},
        {{nullptr, &stored.Filter}, "filter"},
    };
    for (const auto& row : rows)
        AssignDefault(orvanLogScope, row.field, *mode, row.key);
    ChangedFlag(board, channel) = 1;
    return ERR_NONE;
}

int32_t SetChannelPropDiMode(int board, int channel, BOARD_DI_CHANNEL_PROP record)
{
    return RunDi("SetChannelPropDiMode", board, channel, record, [&]() -> int32_t {
        if (!Prop::getChannelModeProperties(GetBoardModel(board), channel, CHANNEL_TYPE_DI, ModeNameOf(record.Mode)))
            return ERROR_DI_MODE_NOT_VALID;
        P& stored = StoredRecord(kDi, board, channel);
        if (stored.Mode == record.Mode)
            return ERR_NONE;
        stored.Mode = record.Mode;
        SetChannelPropDiDefault(board, channel, stored);
        ChangedFlag(board, channel) = 1;
        return ERR_NONE;
    });
}

namespace {

// The text forms: a record of zeros with the one field converted.
using RecordSetter = int32_t (*)(int, int, BOARD_DI_CHANNEL_PROP);

int32_t SetCode(int board, int channel, const char* text, int32_t category, RecordSetter setter)
{
    BOARD_DI_CHANNEL_PROP record{};
    const uint32_t code = static_cast<uint32_t>(ChannelPropDiValueId(text, category));
    if (category == kModeCategory)
        record.Mode = code;
    else if (category == kUsedCategory)
        record.Used = static_cast<uint8_t>(code & 0xFF);
    else
        record.Direction = code & 0xFF;
    return setter(board, channel, record);
}

int32_t SetChannelPropDiMode_Str(int board, int channel, const char* text)
{
    return SetCode(board, channel, text, kModeCategory, SetChannelPropDiMode);
}

// A text that is no value name is refused: its low 8 bits would read as
// "False".
int32_t SetChannelPropDiUsed_Str(int board, int channel, const char* text)
{
    if (const int32_t rc = CheckChannel(kDi, board, channel); rc != ERR_NONE)
        return rc;
    const int32_t code = ChannelPropDiValueId(text, kUsedCategory);
    if (!text || code == KEYWORD_PARAM_NOT_KNOWN)
        return ERROR_DI_USED_NOT_VALID;
    return SetCode(board, channel, text, kUsedCategory, SetChannelPropDiUsed);
}

int32_t SetChannelPropDiDirection_Str(int board, int channel, const char* text)
{
    return SetCode(board, channel, text, kDirectionCategory, SetChannelPropDiDirection);
}

// A level or filter text: a value name of any category, else a number at
// the start of the text. A field that is not used answers its warning
// whatever the text.
int32_t SetNumber(int board, int channel, const char* text, float P::*field, int32_t item, RecordSetter setter)
{
    if (const int32_t rc = CheckChannel(kDi, board, channel); rc != ERR_NONE)
        return rc;
    if (IsParamNotUsed(StoredRecord(kDi, board, channel).*field))
        return ChannelWarning(DiItem(item), kReasonToHigh);
    BOARD_DI_CHANNEL_PROP record{};
    const int32_t code = ChannelPropDiValueId(text, KEYWORD_FILTER_ALL_GROUPS);
    if (text && code != KEYWORD_PARAM_NOT_KNOWN) {
        record.*field = static_cast<float>(static_cast<uint32_t>(code));
    } else if (const auto number = ScanFloatPrefix(text)) {
        record.*field = *number;
    } else {
        return ChannelError(DiItem(item), kReasonNotValid);
    }
    return setter(board, channel, record);
}

int32_t SetChannelPropDiThreshold_Str(int board, int channel, const char* text)
{
    return SetNumber(board, channel, text, &P::Threshold, 12, SetChannelPropDiThreshold);
}

int32_t SetChannelPropDiReTrigger_Str(int board, int channel, const char* text)
{
    return SetNumber(board, channel, text, &P::ReTrigger, 13, SetChannelPropDiReTrigger);
}

int32_t SetChannelPropDiFilter_Str(int board, int channel, const char* text)
{
    return SetNumber(board, channel, text, &P::Filter, 16, SetChannelPropDiFilter);
}

constexpr auto kMode = CodeItem<&P::Mode>("Mode", kModeCategory);
constexpr auto kUsed = CodeItem<&P::Used>("Used", kUsedCategory);
constexpr auto kDirection = CodeItem<&P::Direction>("Direction", kDirectionCategory);
constexpr auto kReTrigger = NumberItem<&P::ReTrigger>("ReTrigger", 0, 0);
constexpr auto kFilter = NumberItem<&P::Filter>("Filter", 0, 0);

// The effective threshold: the threshold above the retrigger, else twice
// the retrigger. A threshold or retrigger that is not used is shown as
// stored, since the rule gives no level for a marker.
int32_t GetChannelPropDiThreshold_Str(int board, int channel, std::string& result)
{
    const int32_t rc = CheckChannel(kDi, board, channel);
    if (rc != ERR_NONE)
        return rc;
    const P& stored = StoredRecord(kDi, board, channel);
    float effective = stored.Threshold;
    if (!IsParamNotUsed(stored.Threshold) && !IsParamNotUsed(stored.ReTrigger))
        GetEffectiveThresHold(stored.Threshold, stored.ReTrigger, &effective);
    result = ChannelPropDiValueToString(effective);
    return ERR_NONE;
}

// The entries of the target's digital channels in the board's scan layout;
// 100008 for all boards or the stored group.
int32_t GetScanDescriptorDI(const TARGETINFO& target, const TARGETINFO& subTarget, int version, std::string& result)
{
    if (target.index == INDEX_ALL_BOARDS || subTarget.index == INDEX_CHANNEL_GROUP)
        return ERR_TARGET_UNKNOWN;
    std::vector<int> channels;
    if (const int32_t rc = ExpandChannelListDI(&channels, target.index, subTarget.index); rc != ERR_NONE)
        return rc;
    for (const int channel : channels)
        if (const int32_t rc = CheckChannel(kDi, target.index, channel); rc != ERR_NONE)
            return rc;
    return WriteChannelScanDescriptor(target.index, CHANNEL_TYPE_DI, channels, version, false, result);
}

template <int Version>
int32_t GetScanDescriptorDI_Str(const TARGETINFO& target, const TARGETINFO& subTarget, const char*,
                                std::string& result)
{
    return GetScanDescriptorDI(target, subTarget, Version, result);
}

template <int32_t (*Setter)(int, int, const char*), const auto& Item>
constexpr ItemTableEntry DiRow(const char* name, ChannelGetter getter = GetChannelItem_Str<kDi, Item>)
{
    return ItemRow(OperationByIndex<const char*>(Setter, ChannelModes(kDi)),
                   OperationByIndex<std::string&>(getter, ChannelModes(kDi)), name);
}

template <int Version>
constexpr ItemTableEntry DiScanDescriptorRow(const char* name)
{
    return ItemRow(SetOperation(), OperationByTarget<std::string&>(GetScanDescriptorDI_Str<Version>, kPassModes),
                   name);
}

} // namespace

const ItemTableEntry DiItemTable[] = {
    DiRow<SetChannelPropDiMode_Str, kMode>("mode"),
    DiRow<SetChannelPropDiUsed_Str, kUsed>("Used"),
    DiRow<SetChannelPropDiDirection_Str, kDirection>("direction"),
    DiRow<SetChannelPropDiThreshold_Str, kReTrigger>("threshold", GetChannelPropDiThreshold_Str),
    DiRow<SetChannelPropDiReTrigger_Str, kReTrigger>("retrigger"),
    DiRow<SetChannelPropDiFilter_Str, kFilter>("filter"),
    DiScanDescriptorRow<1>("scandescriptor"),
    DiScanDescriptorRow<2>("scandescriptor_v2"),
    kItemTableEnd,
};

const ItemTableEntry DiFeaturesItemTable[] = {ChannelCountRow<KIND_DI>(), kItemTableEnd};
