#include "source_tag.h"
ORVAN_SOURCE_TAG();

#include "ChannelPropCAN.h"

#include "ApiErrorCodes.h"
#include "Board.h"
#include "ChannelPropFamily.h"
#include "logging.h"

const KeywordTableEntry CanValueTable[] = {
    {0x10000, "HighSpeed"},
    {0x20000, "False"},
    {0x20001, "True"},
    {0x30000, "False"},
    {0x30001, "True"},
    {0x40000, "False"},
    {0x40001, "True"},
    {0x50000, "HighSpeed"},
    {0x60001, "SampleCount"},
    {0x60002, "10 MHzCount"},
    {KEYWORD_PARAM_NOT_KNOWN, "PARAM_NOT_KNOWN"},
    {KEYWORD_PARAM_NOT_USED, "PARAM_NOT_USED"},
    {KEYWORD_AUTO, "Auto"},
    {KEYWORD_OFF, "Off"},
    {KEYWORD_PARAM_NOT_KNOWN, ""},
};

namespace {

using P = BOARD_CAN_CHANNEL_PROP;

constexpr int32_t kCanModeCategory = 0x10000;

// The expansion bounds the port by the board's count; the record holds four
// ports, so a count above four never reaches past them.
constexpr ChannelFamily<P> kCan{s_SourceTag, "SetChannelPropCAN", CanValueTable,
                                [](BOARD_PROP& b) { return b.channels.can; }, kCanChannels, ExpandChannelListCAN,
                                ERR_CAN_CHANNEL_NOT_VALID, ERROR_CAN_MODE_NOT_VALID, "Property not found"};

// The argument record of the CAN setters and defaults.
void LogCanArguments(LogArgBuffer& args, int nBoardNo, int nChannelNo, const P& prop)
{
    if (!LogArgsWanted(LOG_DEVELOPER_DEBUG))
        return;
    args.AppendFormat(" int nBoardNo = %d,", nBoardNo);
    args.AppendFormat(" int nChannelNo = %d,", nChannelNo);
    args.AppendFormat(" BOARD_CAN_CHANNEL_PROP CanChnProp = {Used = %d, Mode = %d, BaudRate = %u, ListenOnly = %d, "
                      "Termination = %d, PhyLayer = %d, SyncCounter = %d, Reserved = %d},",
                      prop.Used, prop.Mode, prop.BaudRate, prop.ListenOnly, prop.Termination, prop.PhyLayer,
                      prop.SyncCounter, prop.Reserved);
}

// A port of the record's four: the item expansion bounds the port by the
// board's count, a direct call by the record.
bool IsCanRecord(int nBoardNo, int nChannelNo)
{
    return IsBoardRecordIndex(nBoardNo) && nChannelNo >= 0 && nChannelNo < kCanChannels;
}

P& StoredPort(int nBoardNo, int nChannelNo) { return BoardProps[nBoardNo].channels.can[nChannelNo]; }

// The property group of the port's mode named by the mode id; null when
// the board's model does not list it for the port.
const Prop::PropertyMap* CanModeProperties(int nBoardNo, int nChannelNo, int32_t mode)
{
    const char* name = ChannelPropCANValueName(static_cast<uint32_t>(mode), kCanModeCategory);
    if (!name || !*name)
        return nullptr;
    return Prop::getChannelModeProperties(GetBoardModel(nBoardNo), nChannelNo, CHANNEL_TYPE_CAN, name);
}

// One field of the port record with the property its values are checked
// against and the codes of its refusals.
struct CanSetting {
    const char* setter;        // log name
    const char* key;           // property key
    bool channelLevel;         // the channel's own property, not one of its mode
    bool asFloat;              // the property lists the values as floats
    int32_t notUsed;           // the field holds PARAM_NOT_USED; 0: not tested
    int32_t notValid;          // the value is not on the property's list
    uint32_t& (*field)(P& record);
};

template <auto Field>
uint32_t& FieldWord(P& record)
{
    return reinterpret_cast<uint32_t&>(record.*Field);
}

constexpr CanSetting kUsed{"SetChannelPropCANUsed", "Used", true, false, 0, ERROR_CAN_USED_NOT_VALID,
                           FieldWord<&P::Used>};
constexpr CanSetting kBaudRate{"SetChannelPropCANBaudRate", "BaudRate", false, true, ERROR_CAN_BAUDRATE_NOT_USED,
                               ERROR_CAN_BAUDRATE_NOT_VALID, FieldWord<&P::BaudRate>};
constexpr CanSetting kListenOnly{"SetChannelPropCANListenOnly", "ListenOnly", false, false,
                                 ERROR_CAN_LISTENONLY_NOT_USED, ERROR_CAN_LISTENONLY_NOT_VALID,
                                 FieldWord<&P::ListenOnly>};
constexpr CanSetting kTermination{"SetChannelPropCANTermination", "Termination", false, false,
                                  ERROR_CAN_TERMINATION_NOT_USED, ERROR_CAN_TERMINATION_NOT_VALID,
                                  FieldWord<&P::Termination>};
constexpr CanSetting kPhyLayer{"SetChannelPropCANPhyLayer", "PhyLayer", false, false, ERROR_CAN_PHYLAYER_NOT_USED,
                               ERROR_CAN_PHYLAYER_NOT_VALID, FieldWord<&P::PhyLayer>};
constexpr CanSetting kSyncCounter{"SetChannelPropCANSyncCounter", "SyncCounter", false, false,
                                  ERROR_CAN_SYNCCOUNTER_NOT_USED, ERROR_CAN_SYNCCOUNTER_NOT_VALID,
                                  FieldWord<&P::SyncCounter>};

// The record setter of one field: the unused mark, the property, the list.
// A value on the list is stored; a change raises the port's change flag.
int32_t SetCanSetting(const CanSetting& setting, int nBoardNo, int nChannelNo, P CanChnProp)
{
    if (!IsBoardRecordIndex(nBoardNo))
        return ERR_BOARD_NOT_FOUND;
    if (!IsCanRecord(nBoardNo, nChannelNo))
        return ERR_CAN_CHANNEL_NOT_VALID;
    uint32_t& stored = setting.field(StoredPort(nBoardNo, nChannelNo));
    if (setting.notUsed && IsParamNotUsed(stored))
        return setting.notUsed;
    const Prop::Property* property =
        setting.channelLevel
            ? Prop::findChannelProperty(GetBoardModel(nBoardNo), nChannelNo, CHANNEL_TYPE_CAN, setting.key)
            : FindChannelModeItemProperty(nBoardNo, nChannelNo, CHANNEL_TYPE_CAN, setting.key);
    if (!property)
        return ReportMissingProperty(s_SourceTag, setting.setter, "Property not found");
    const uint32_t value = setting.field(CanChnProp);
    const bool listed = setting.asFloat
                            ? Prop::indexOfElement(property->elements, Prop::Attribute(static_cast<float>(value))) >= 0
                            : IsPropMember(*property, value);
    if (!listed)
        return setting.notValid;
    if (stored != value) {
        stored = value;
        BoardProps[nBoardNo].channelStates.canChanged[nChannelNo] = 1;
    }
    return ERR_NONE;
}

// The default of the mode's property key into one field: a number of the
// default element, else PARAM_NOT_USED (with a record for a value of a kind
// no field holds).
void AssignCanDefault(const DefaultFieldRef& field, const Prop::PropertyMap* group, const char* key, LogScope& scope)
{
    const Prop::Element element = Prop::copyDefaultElement(group, key);
    // The bit rates are listed as floats: they are truncated into their
    // integer fields. A value with unit is no value of these fields.
    DefaultFieldRef::Default outcome = field.AssignDefault(element.value);
    if (outcome == DefaultFieldRef::Default::Kept) {
        field.Assign(kParamNotUsed);
        outcome = DefaultFieldRef::Default::Invalid;
    }
    if (outcome == DefaultFieldRef::Default::Invalid && LogRecordWanted(LOG_LEVEL_DEBUG)) {
        char text[64];
        FormatString(text, sizeof text, " uint32 vv.GetValueType() = 0x%08X,",
                     static_cast<unsigned>(element.value.type()));
        ORVAN_LOG_IN(scope, LOG_LEVEL_DEBUG, text);
    }
}

} // namespace

const char* ChannelPropCANValueName(uint32_t value, int32_t category) { return FamilyValueName(kCan, value, category); }

int32_t ChannelPropCANValueId(const char* name, int32_t category) { return FamilyValueId(kCan, name, category); }

int32_t ExpandChannelListCAN(std::vector<int>* list, int board, int channel)
{
    if (!list)
        return ERR_PARAM_INVALID;
    list->clear();
    if (board < 0 || board >= kBoardRecordCount)
        return ERR_BOARD_NOT_FOUND;
    const int64_t count = BoardProps[board].propChannelCount[KIND_CAN];
    if (channel == INDEX_ALL_CHANNELS) {
        for (int64_t c = 0; c < count; ++c)
            list->push_back(static_cast<int>(c));
        return ERR_NONE;
    }
    if (channel >= count)
        return ERR_CAN_CHANNEL_NOT_VALID;
    list->push_back(channel);
    return ERR_NONE;
}

int32_t SetChannelPropCANUsed(int nBoardNo, int nChannelNo, BOARD_CAN_CHANNEL_PROP CanChnProp)
{
    return SetCanSetting(kUsed, nBoardNo, nChannelNo, CanChnProp);
}

int32_t SetChannelPropCANBaudRate(int nBoardNo, int nChannelNo, BOARD_CAN_CHANNEL_PROP CanChnProp)
{
    return SetCanSetting(kBaudRate, nBoardNo, nChannelNo, CanChnProp);
}

int32_t SetChannelPropCANListenOnly(int nBoardNo, int nChannelNo, BOARD_CAN_CHANNEL_PROP CanChnProp)
{
    return SetCanSetting(kListenOnly, nBoardNo, nChannelNo, CanChnProp);
}

int32_t SetChannelPropCANTermination(int nBoardNo, int nChannelNo, BOARD_CAN_CHANNEL_PROP CanChnProp)
{
    return SetCanSetting(kTermination, nBoardNo, nChannelNo, CanChnProp);
}

int32_t SetChannelPropCANPhyLayer(int nBoardNo, int nChannelNo, BOARD_CAN_CHANNEL_PROP CanChnProp)
{
    return SetCanSetting(kPhyLayer, nBoardNo, nChannelNo, CanChnProp);
}

int32_t SetChannelPropCANSyncCounter(int nBoardNo, int nChannelNo, BOARD_CAN_CHANNEL_PROP CanChnProp)
{
    return SetCanSetting(kSyncCounter, nBoardNo, nChannelNo, CanChnProp);
}

int32_t SetChannelPropCANMode(int nBoardNo, int nChannelNo, BOARD_CAN_CHANNEL_PROP CanChnProp)
{
    if (!IsBoardRecordIndex(nBoardNo))
        return ERR_BOARD_NOT_FOUND;
    if (!IsCanRecord(nBoardNo, nChannelNo))
        return ERR_CAN_CHANNEL_NOT_VALID;
    if (!CanModeProperties(nBoardNo, nChannelNo, CanChnProp.Mode))
        return ERROR_CAN_MODE_NOT_VALID;
    P& stored = StoredPort(nBoardNo, nChannelNo);
    stored.Mode = CanChnProp.Mode;
    // A new mode, or the same one again, brings all of its defaults; their
    // answer is not the setter's.
    SetChannelPropCANDefault(nBoardNo, nChannelNo, stored);
    return ERR_NONE;
}

int32_t SetChannelPropCANDefault(int nBoardNo, int nChannelNo, BOARD_CAN_CHANNEL_PROP CanChnProp)
{
    LogArgBuffer args;
    LogCanArguments(args, nBoardNo, nChannelNo, CanChnProp);
    ORVAN_LOG_SCOPE("SetChannelPropCANDefault", args.c_str());
    if (!IsBoardRecordIndex(nBoardNo))
        return ERR_BOARD_NOT_FOUND;
    if (!IsCanRecord(nBoardNo, nChannelNo))
        return ERR_CAN_CHANNEL_NOT_VALID;
    const Prop::PropertyMap* group = CanModeProperties(nBoardNo, nChannelNo, CanChnProp.Mode);
    if (!group) {
        ORVAN_LOG(LOG_LEVEL_ERROR, "Mode not found");
        return -1;
    }
    // PhyLayer, Mode and Reserved keep their values.
    P& port = StoredPort(nBoardNo, nChannelNo);
    const struct {
        DefaultFieldRef field;
        const char* key;
    } rows[] = {
        {{.pUint = &FieldWord<&P::Used>(port)}, "Used"},
        {{.pUint = &port.BaudRate}, "BaudRate"},
        {{.pUint = &FieldWord<&P::ListenOnly>(port)}, "ListenOnly"},
        {{.pUint = &FieldWord<&P::Termination>(port)}, "Termination"},
        {{.pUint = &FieldWord<&P::SyncCounter>(port)}, "SyncCounter"},
    };
    for (const auto& row : rows)
        AssignCanDefault(row.field, group, row.key, orvanLogScope);
    BoardProps[nBoardNo].channelStates.canChanged[nChannelNo] = 1;
    return ERR_NONE;
}

namespace {

// ---------------------------------------------------------------------------
// Text forms of the items

// The record the text setters hand on: all words 0 but the one field.
P RecordWith(uint32_t& (*field)(P&), uint32_t value)
{
    P record{};
    field(record) = value;
    return record;
}

// A value name of the category: the markers and the not-found code whole,
// any other name its index.
uint32_t CanCode(const char* text, int32_t category)
{
    return static_cast<uint32_t>(ChannelPropCANValueId(text ? text : "", category));
}

int32_t SetChannelPropCANMode_Str(int board, int channel, const char* text)
{
    return SetChannelPropCANMode(board, channel, RecordWith(FieldWord<&P::Mode>, CanCode(text, kCanModeCategory)));
}

int32_t SetChannelPropCANUsed_Str(int board, int channel, const char* text)
{
    // Only the low byte of a value name counts: "True" 1, "False" 0. A text
    // that is no value name goes on whole, so that the list refuses it
    // instead of its low byte switching the port off.
    const uint32_t code = CanCode(text, 0x20000);
    const uint32_t used = code == static_cast<uint32_t>(KEYWORD_PARAM_NOT_KNOWN) ? code : code & 0xFF;
    return SetChannelPropCANUsed(board, channel, RecordWith(FieldWord<&P::Used>, used));
}

int32_t SetChannelPropCANBaudRate_Str(int board, int channel, const char* text)
{
    if (IsCanRecord(board, channel) && IsParamNotUsed(StoredPort(board, channel).BaudRate))
        return ERROR_CAN_BAUDRATE_NOT_USED;
    uint32_t rate = CanCode(text, KEYWORD_FILTER_ALL_GROUPS);
    if (rate == static_cast<uint32_t>(KEYWORD_PARAM_NOT_KNOWN)) {
        const auto number = ScanLongPrefix(text);
        if (!number || *number < 0 || *number > UINT32_MAX)
            return ERROR_CAN_BAUDRATE_NOT_VALID;
        rate = static_cast<uint32_t>(*number);
    }
    return SetChannelPropCANBaudRate(board, channel, RecordWith(FieldWord<&P::BaudRate>, rate));
}

int32_t SetChannelPropCANListenOnly_Str(int board, int channel, const char* text)
{
    return SetChannelPropCANListenOnly(board, channel, RecordWith(FieldWord<&P::ListenOnly>, CanCode(text, 0x30000)));
}

int32_t SetChannelPropCANTermination_Str(int board, int channel, const char* text)
{
    return SetChannelPropCANTermination(board, channel,
                                        RecordWith(FieldWord<&P::Termination>, CanCode(text, 0x40000)));
}

int32_t SetChannelPropCANPhyLayer_Str(int board, int channel, const char* text)
{
    return SetChannelPropCANPhyLayer(board, channel, RecordWith(FieldWord<&P::PhyLayer>, CanCode(text, 0x50000)));
}

int32_t SetChannelPropCANSyncCounter_Str(int board, int channel, const char* text)
{
    return SetChannelPropCANSyncCounter(board, channel,
                                        RecordWith(FieldWord<&P::SyncCounter>, CanCode(text, 0x60000)));
}

// The getters show a field by its value name of the item's category.
constexpr auto kUsedItem = CodeItem<&P::Used>("Used", 0x20000);
constexpr auto kListenOnlyItem = CodeItem<&P::ListenOnly>("ListenOnly", 0x30000);
constexpr auto kTerminationItem = CodeItem<&P::Termination>("Termination", 0x40000);
constexpr auto kPhyLayerItem = CodeItem<&P::PhyLayer>("PhyLayer", 0x50000);
constexpr auto kSyncCounterItem = CodeItem<&P::SyncCounter>("SyncCounter", 0x60000);

// "HighSpeed", the one CAN mode, whatever the field holds.
int32_t GetChannelPropCANMode_Str(int board, int channel, std::string& result)
{
    const int32_t rc = CheckChannel(kCan, board, channel);
    if (rc != ERR_NONE)
        return rc;
    result = ChannelPropCANValueName(0, kCanModeCategory);
    return ERR_NONE;
}

int32_t GetChannelPropCANBaudRate_Str(int board, int channel, std::string& result)
{
    const int32_t rc = CheckChannel(kCan, board, channel);
    if (rc != ERR_NONE)
        return rc;
    const uint32_t rate = StoredRecord(kCan, board, channel).BaudRate;
    if (const char* name = MarkerName(rate))
        result = name;
    else
        result = FormatGeneral(rate, 7);
    return ERR_NONE;
}

using CanSetter = int32_t (*)(int, int, const char*);

constexpr ItemTableEntry CanRow(const char* name, CanSetter setter, ChannelGetter getter)
{
    return ItemRow(OperationByIndex<const char*>(setter, ChannelModes(kCan)),
                   OperationByIndex<std::string&>(getter, ChannelModes(kCan)), name);
}

} // namespace

const ItemTableEntry CanItemTable[] = {
    CanRow("mode", SetChannelPropCANMode_Str, GetChannelPropCANMode_Str),
    CanRow("used", SetChannelPropCANUsed_Str, GetChannelItem_Str<kCan, kUsedItem>),
    CanRow("baudrate", SetChannelPropCANBaudRate_Str, GetChannelPropCANBaudRate_Str),
    CanRow("listenonly", SetChannelPropCANListenOnly_Str, GetChannelItem_Str<kCan, kListenOnlyItem>),
    CanRow("termination", SetChannelPropCANTermination_Str, GetChannelItem_Str<kCan, kTerminationItem>),
    CanRow("phylayer", SetChannelPropCANPhyLayer_Str, GetChannelItem_Str<kCan, kPhyLayerItem>),
    CanRow("synccounter", SetChannelPropCANSyncCounter_Str, GetChannelItem_Str<kCan, kSyncCounterItem>),
    kItemTableEnd,
};

const ItemTableEntry CanFeaturesItemTable[] = {ChannelCountRow<KIND_CAN>(), kItemTableEnd};
