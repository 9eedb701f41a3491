/*
 * Keeps the UART settings of the board records: values arrive as text or in typed form, are
 * checked against the properties of the board model and are then stored. UartItemTable ties an
 * item name to its text handlers, which translate through UartValueTable and call the typed
 * setters. The sentence items share their handlers and find their field through kSentences. The
 * stored mode decides which values the mode-dependent setters accept, and setting a mode loads its
 * defaults over those fields, so the mode has to be set first. These setters change the record and
 * do not write to the device.
 */
#include "source_tag.h"
ORVAN_SOURCE_TAG();

#include "ChannelPropUART.h"

#include "ApiErrorCodes.h"
#include "Board.h"
#include "ChannelPropFamily.h"
#include "logging.h"

#include <strings.h>

#include <optional>
#include <variant>

// The upper 16 bits of an id are its category, the lower 16 the value: 0x30001 is value 1 of
// category 0x30000. Names such as enabled recur in several categories, so a search by name needs
// the category as well. The seven blocks from 0x30000 to 0x90000 belong to the seven sentences in
// the order of kSentences.
const KeywordTableEntry UartValueTable[] = {
    {0x10001, "Raw"},         {0x10002, "NMEA"},        {0x20000, "False"},      {0x20001, "True"},
    {0xA0001, "ns"},          {0xA0002, "tc20"},        {0xA0003, "tc100"},      {0xA0004, "nv08c"},
    {0xB0001, "samplecount"}, {0xB0002, "1 MHzcount"},  {0xB0003, "none"},       {0xB0004, "10 MHzcount"},
    {0xC0001, "stationary"},  {0xC0002, "automotive"},  {0xC0003, "normal"},     {0xC0004, "high"},
    {0xC0005, "highest"},     {0xCFFFF, "noconfig"},
    {0x30000, "disabled"},    {0x30001, "enabled"},     {0x3FFFF, "noconfig"},
    {0x40000, "disabled"},    {0x40001, "enabled"},     {0x4FFFF, "noconfig"},
    {0x50000, "disabled"},    {0x50001, "enabled"},     {0x5FFFF, "noconfig"},
    {0x60000, "disabled"},    {0x60001, "enabled"},     {0x6FFFF, "noconfig"},
    {0x70000, "disabled"},    {0x70001, "enabled"},     {0x7FFFF, "noconfig"},
    {0x80000, "disabled"},    {0x80001, "enabled"},     {0x8FFFF, "noconfig"},
    {0x90000, "disabled"},    {0x90001, "enabled"},     {0x9FFFF, "noconfig"},
    {KEYWORD_PARAM_NOT_KNOWN, "PARAM_NOT_KNOWN"},
    {KEYWORD_PARAM_NOT_USED, "PARAM_NOT_USED"},
    {KEYWORD_AUTO, "Auto"},
    {KEYWORD_OFF, "Off"},
    {0xFFFF, "noconfig"},
    {KEYWORD_PARAM_NOT_KNOWN, ""},
};

namespace {

using P = BOARD_UART_CHANNEL_PROP;

// The record holds four channels; a board count above four never reaches
// past them.
constexpr ChannelFamily<P> kUart{s_SourceTag, "SetChannelPropUART", UartValueTable,
                                 [](BOARD_PROP& b) { return b.channels.uart; }, kUartChannels, ExpandChannelListUART,
                                 ERR_CAN_CHANNEL_NOT_VALID, ERROR_UART_MODE_NOT_VALID, "Property not found"};

} // namespace

const char* ChannelPropUARTValueName(uint32_t value, int32_t category)
{
    return FamilyValueName(kUart, value, category);
}

int32_t ChannelPropUARTValueId(const char* name, int32_t category) { return FamilyValueId(kUart, name, category); }

int32_t ExpandChannelListUART(std::vector<int>* list, int board, int channel)
{
    if (!list)
        return ERR_PARAM_INVALID;
    // Emptied before the checks, so a failed call does not leave channels of an earlier one in the
    // list.
    list->clear();
    if (board < 0 || board >= kBoardRecordCount)
        return ERR_BOARD_NOT_FOUND;
    // The number of channels comes from the board's record; the board index was checked just above
    // because it selects that record.
    const int64_t count = BoardProps[board].propChannelCount[KIND_UART];
    // The two special channel arguments are handled ahead of the range check, which would
    // otherwise judge them as plain channel numbers. A board without UART channels gives an empty
    // list and still ERR_NONE.
    if (channel == INDEX_ALL_CHANNELS) {
        for (int64_t c = 0; c < count; ++c)
            list->push_back(static_cast<int>(c));
        return ERR_NONE;
    }
    if (channel == INDEX_CHANNEL_GROUP)
        return ERR_FUNCTION_NOT_IMPLEMENTED;
    if (channel < 0 || channel >= count)
        return ERR_CAN_CHANNEL_NOT_VALID;
    list->push_back(channel);
    return ERR_NONE;
}

namespace {

constexpr int32_t kTypeUart = CHANNEL_TYPE_UART;
constexpr int32_t kModeCategory = 0x10000;

// The record's signed fields keep the 32 bits of a value id.
uint32_t& Bits(int32_t& field) { return reinterpret_cast<uint32_t&>(field); }

// Indexes without any check of its own; call it only after CheckUartChannel has accepted board and
// channel.
BOARD_UART_CHANNEL_PROP& Record(int board, int channel) { return BoardProps[board].channels.uart[channel]; }

// Board and channel of a record setter: 256, or the channel code of the
// UART channels.
int32_t CheckUartChannel(int board, int channel, LogArgBuffer& args)
{
    // The arguments are written down before the check, so the caller can log them for a refused
    // call too. Below the debug level the buffer stays empty.
    if (LogArgsWanted(LOG_DEVELOPER_DEBUG)) {
        args.AppendFormat(" int nBoardNo = %d,", board);
        args.AppendFormat(" int nChannelNo = %d,", channel);
    }
    return CheckChannel(kUart, board, channel);
}

const char* ModeName(int32_t mode) { return ChannelPropUARTValueName(static_cast<uint32_t>(mode), kModeCategory); }

// The result depends on the mode stored for the channel, so the same key can lead to other
// permitted values after a mode change. StoreIfListed deals with a null result.
const Prop::Property* UartModeProperty(int board, int channel, const char* key)
{
    return FindChannelModeItemProperty(board, channel, CHANNEL_TYPE_UART, key);
}

// What one record setter checks once board and channel are right.
struct UartSetter {
    const char* setter; // the log name behind "SetChannelPropUART"
    int32_t notUsed;    // the stored field holds PARAM_NOT_USED; 0: not tested
    int32_t notValid;   // the value is none of the property's elements
};

// The unused mark, the property, the membership of the value among the
// property's elements; a match stores the value. There is no change flag:
// the UART update writes whole channels.
int32_t StoreIfListed(const UartSetter& setter, uint32_t& field, uint32_t value, const Prop::Property* property)
{
    // The mark is looked for in the stored field, not in the new value, and before the property. A
    // field that the mode does not use therefore gives its own code instead of a missing property.
    if (setter.notUsed && IsParamNotUsed(field))
        return setter.notUsed;
    if (!property)
        return ReportMissingProperty(kUart, setter.setter);
    // A value that is not listed leaves the stored field as it was.
    if (!IsPropMember(*property, value))
        return setter.notValid;
    field = value;
    return ERR_NONE;
}

// A record setter of a field checked against the property key of the
// channel's current mode.
int32_t SetModeField(const UartSetter& setter, int board, int channel, const char* key,
                     uint32_t& (*field)(BOARD_UART_CHANNEL_PROP&), uint32_t value)
{
    // The field arrives as a function rather than a reference, so the record is not indexed until
    // the channel check below has passed.
    LogArgBuffer args;
    const int32_t rc = CheckUartChannel(board, channel, args);
    if (rc != ERR_NONE)
        return rc;
    return StoreIfListed(setter, field(Record(board, channel)), value, UartModeProperty(board, channel, key));
}

// A decimal unsigned 32-bit number at the start of the text.
std::optional<uint32_t> UnsignedOf(const char* text)
{
    // This test also guards the next step, which takes the scanned number without looking whether
    // there is one.
    if (!ReadsUnsigned32(text))
        return std::nullopt;
    return static_cast<uint32_t>(*ScanLongPrefix(text));
}

int32_t IdOf(const char* text, int32_t category) { return ChannelPropUARTValueId(text, category); }

// The seven sentences in the order of the items, with their fields.
struct SentenceFields {
    // Lower case, because name and suffix together form the property key. The two member pointers
    // let one piece of code serve the seven sentences.
    const char* name;
    int32_t BOARD_UART_CHANNEL_PROP::*message;
    uint32_t BOARD_UART_CHANNEL_PROP::*rate;
};

// The position counts: MessageCategory turns the index into a category, so zda at 0 must stay with
// 0x30000 and vtg at 6 with 0x90000. Another order would translate names into ids of the wrong
// sentence.
constexpr SentenceFields kSentences[] = {
    {"zda", &BOARD_UART_CHANNEL_PROP::ZdaMsg, &BOARD_UART_CHANNEL_PROP::ZdaUpdateRate},
    {"gga", &BOARD_UART_CHANNEL_PROP::GgaMsg, &BOARD_UART_CHANNEL_PROP::GgaUpdateRate},
    {"gll", &BOARD_UART_CHANNEL_PROP::GllMsg, &BOARD_UART_CHANNEL_PROP::GllUpdateRate},
    {"gsa", &BOARD_UART_CHANNEL_PROP::GsaMsg, &BOARD_UART_CHANNEL_PROP::GsaUpdateRate},
    {"gsv", &BOARD_UART_CHANNEL_PROP::GsvMsg, &BOARD_UART_CHANNEL_PROP::GsvUpdateRate},
    {"rmc", &BOARD_UART_CHANNEL_PROP::RmcMsg, &BOARD_UART_CHANNEL_PROP::RmcUpdateRate},
    {"vtg", &BOARD_UART_CHANNEL_PROP::VtgMsg, &BOARD_UART_CHANNEL_PROP::VtgUpdateRate},
};

constexpr const char kMessageSuffix[] = "_msg";
constexpr const char kRateSuffix[] = "_updaterate";

// The sentence an item of the group names (the sentence + suffix, without
// regard to case), or -1.
int SentenceOf(const char* item, const char* suffix)
{
    if (!item)
        return -1;
    // The bound repeats the length of kSentences and has to change with it.
    for (int i = 0; i < 7; ++i) {
        const std::string name = std::string(kSentences[i].name) + suffix;
        // GGA_MSG with the message suffix gives 1, while gga_updaterate with the same suffix
        // matches nothing and gives -1.
        if (strcasecmp(item, name.c_str()) == 0)
            return i;
    }
    return -1;
}

// For gsa, index 3, this is 0x30000 + 0x30000 = 0x60000, the block where 0x60001 reads enabled.
int32_t MessageCategory(int sentence) { return 0x30000 + 0x10000 * sentence; }

// The message or rate field an item names, checked against the property of
// the same name (in lower case) under the channel's current mode.
int32_t SetSentenceField(const UartSetter& setter, int board, int channel, const std::string& item, bool rate,
                         const BOARD_UART_CHANNEL_PROP& given)
{
    LogArgBuffer args;
    const int32_t rc = CheckUartChannel(board, channel, args);
    if (rc != ERR_NONE)
        return rc;
    const char* suffix = rate ? kRateSuffix : kMessageSuffix;
    // The text handlers have already looked the sentence up, but the exported setters can be
    // called with any string, so the index is found and tested again before it is used.
    const int sentence = SentenceOf(item.c_str(), suffix);
    if (sentence < 0)
        return ERR_TARGET_UNKNOWN;
    const SentenceFields& fields = kSentences[sentence];
    BOARD_UART_CHANNEL_PROP& record = Record(board, channel);
    // Messages are signed fields and rates unsigned ones; viewing both as 32 unsigned bits lets
    // them share StoreIfListed.
    uint32_t& stored = rate ? record.*fields.rate : Bits(record.*fields.message);
    const uint32_t value = rate ? given.*fields.rate : static_cast<uint32_t>(given.*fields.message);
    // Built from the table's name, not from the item, so an item written GGA_Msg still asks for
    // gga_msg.
    const std::string key = std::string(fields.name) + suffix;
    return StoreIfListed(setter, stored, value, UartModeProperty(board, channel, key.c_str()));
}

} // namespace

// Loads the defaults of the mode given in ChnProp; its other fields are not read. The values go
// straight into the record, past the unused mark and the membership test of StoreIfListed.
int32_t SetChannelPropUARTDefault(int nBoardNo, int nChannelNo, BOARD_UART_CHANNEL_PROP ChnProp)
{
    LogArgBuffer args;
    const int32_t rc = CheckUartChannel(nBoardNo, nChannelNo, args);
    ORVAN_LOG_SCOPE("SetChannelPropUARTDefault", args.c_str());
    if (rc != ERR_NONE)
        return rc;
    // Looks the mode up by its name, for the mode passed in rather than the one stored in the
    // record.
    const Prop::PropertyMap* properties =
        Prop::getChannelModeProperties(GetBoardModel(nBoardNo), nChannelNo, kTypeUart, ModeName(ChnProp.Mode));
    if (!properties) {
        ORVAN_LOG(LOG_LEVEL_ERROR, "Mode not found");
        return -1;
    }
    BOARD_UART_CHANNEL_PROP& record = Record(nBoardNo, nChannelNo);
    // Pairs each property key with the field that takes its default. Mode and Used have no row, so
    // loading defaults leaves both alone. A new field with a default needs a row here.
    const struct {
        const char* key;
        DefaultFieldRef field;
    } rows[] = {
        {"BaudRate", {&record.BaudRate}},
        {"SyncCounter", {&Bits(record.SyncCounter)}},
        {"receiverdynamic", {&Bits(record.ReceiverDynamic)}},
        {"zda_msg", {&Bits(record.ZdaMsg)}},
        {"zda_updaterate", {&record.ZdaUpdateRate}},
        {"gga_msg", {&Bits(record.GgaMsg)}},
        {"gga_updaterate", {&record.GgaUpdateRate}},
        {"gll_msg", {&Bits(record.GllMsg)}},
        {"gll_updaterate", {&record.GllUpdateRate}},
        {"gsa_msg", {&Bits(record.GsaMsg)}},
        {"gsa_updaterate", {&record.GsaUpdateRate}},
        {"gsv_msg", {&Bits(record.GsvMsg)}},
        {"gsv_updaterate", {&record.GsvUpdateRate}},
        {"rmc_msg", {&Bits(record.RmcMsg)}},
        {"rmc_updaterate", {&record.RmcUpdateRate}},
        {"vtg_msg", {&Bits(record.VtgMsg)}},
        {"vtg_updaterate", {&record.VtgUpdateRate}},
    };
    for (const auto& row : rows) {
        // An unsuitable default is only logged, at debug level, and the loop goes on, so one such
        // value does not keep the remaining fields from their defaults.
        const Prop::Attribute value = Prop::copyDefaultElement(properties, row.key).value;
        // A value with unit means nothing to these fields: they are kept.
        if (row.field.AssignDefault(value) == DefaultFieldRef::Default::Invalid &&
            LogArgsWanted(LOG_DEVELOPER_DEBUG)) {
            LogArgBuffer conversion;
            conversion.AppendFormat(" uint32 vv.GetValueType() = 0x%.8X,", static_cast<uint32_t>(value.type()));
            ORVAN_LOG_ONCE(LOG_LEVEL_DEBUG, "SetChannelPropUARTDefault", conversion.c_str(), "Invalid conversion");
        }
    }
    return ERR_NONE;
}

int32_t SetChannelPropUARTMode(int nBoardNo, int nChannelNo, BOARD_UART_CHANNEL_PROP ChnProp)
{
    LogArgBuffer args;
    const int32_t rc = CheckUartChannel(nBoardNo, nChannelNo, args);
    if (rc != ERR_NONE)
        return rc;
    // A mode is valid when the board model has properties for it on this channel. The test comes
    // before the store, so a refused mode leaves both the old mode and its settings in place.
    if (!Prop::getChannelModeProperties(GetBoardModel(nBoardNo), nChannelNo, kTypeUart, ModeName(ChnProp.Mode)))
        return ERROR_UART_MODE_NOT_VALID;
    // From here on the mode-dependent setters check against the new mode. Setting the mode that is
    // already stored loads the defaults again as well, so earlier changes to those fields are
    // replaced.
    Record(nBoardNo, nChannelNo).Mode = ChnProp.Mode;
    // A mode the model lists takes its defaults; their answer is not the
    // mode's.
    SetChannelPropUARTDefault(nBoardNo, nChannelNo, ChnProp);
    return ERR_NONE;
}

int32_t SetChannelPropUARTUsed(int nBoardNo, int nChannelNo, BOARD_UART_CHANNEL_PROP ChnProp)
{
    LogArgBuffer args;
    const int32_t rc = CheckUartChannel(nBoardNo, nChannelNo, args);
    if (rc != ERR_NONE)
        return rc;
    // The 0 switches off the test for the unused mark. The property is looked up for the channel,
    // not for its mode, so this setting does not depend on the mode.
    constexpr UartSetter kUsed{"Used", 0, ERROR_UART_USED_NOT_VALID};
    return StoreIfListed(kUsed, Bits(Record(nBoardNo, nChannelNo).Used), static_cast<uint32_t>(ChnProp.Used),
                         Prop::findChannelProperty(GetBoardModel(nBoardNo), nChannelNo, kTypeUart, "Used"));
}

int32_t SetChannelPropUARTBaudRate(int board_no, int channel_no, uint32_t baud_rate)
{
    // The bit rate is channel 0's.
    if (IsBoardRecordIndex(board_no) && channel_no != 0)
        return ERR_INVALID_CHANNEL_NO;
    constexpr UartSetter kBaudRate{"BaudRate", ERROR_UART_BAUD_RATE_NOT_USED, ERROR_UART_BAUD_RATE_NOT_VALID};
    return SetModeField(
        kBaudRate, board_no, channel_no, "BaudRate", [](P& r) -> uint32_t& { return r.BaudRate; }, baud_rate);
}

// Expects an id from the 0xB0000 block, such as 0xB0003 for none, not a count.
int32_t SetChannelPropUARTSyncCounter(int nBoardNo, int nChannelNo, int sync_counter)
{
    constexpr UartSetter kSyncCounter{"SyncCounter", WARNING_UART_SYNCCOUNTER_NOT_USED,
                                      ERROR_UART_SYNCCOUNTER_NOT_VALID};
    return SetModeField(
        kSyncCounter, nBoardNo, nChannelNo, "SyncCounter", [](P& r) -> uint32_t& { return Bits(r.SyncCounter); },
        static_cast<uint32_t>(sync_counter));
}

// Only ReceiverDynamic is read from the structure passed in; its other fields have no effect.
int32_t SetChannelPropUARTReceiverDynamic(int nBoardNo, int nChannelNo, BOARD_UART_CHANNEL_PROP UartChnProp)
{
    constexpr UartSetter kReceiverDynamic{"ReceiverDynamic", WARNING_UART_RECEIVERDYNAMICS_NOT_USED,
                                          ERROR_UART_RECEIVERDYNAMICS_NOT_VALID};
    return SetModeField(
        kReceiverDynamic, nBoardNo, nChannelNo, "receiverdynamic",
        [](P& r) -> uint32_t& { return Bits(r.ReceiverDynamic); }, static_cast<uint32_t>(UartChnProp.ReceiverDynamic));
}

// nTargetNo is the channel. sTarget names the sentence and so decides which message field of
// ChnProp is read and stored.
int32_t SetChannelPropUARTNMEMsg(int nBoardNo, int nTargetNo, std::string sTarget, BOARD_UART_CHANNEL_PROP ChnProp)
{
    constexpr UartSetter kMessage{"NMEMsg", WARNING_UART_NMEAMSG_NOT_USED, ERROR_UART_NMEAMSG_NOT_VALID};
    return SetSentenceField(kMessage, nBoardNo, nTargetNo, sTarget, false, ChnProp);
}

int32_t SetChannelPropUARTNMEMsgUpdateRate(int nBoardNo, int nTargetNo, std::string sTarget,
                                           BOARD_UART_CHANNEL_PROP ChnProp)
{
    // A rate is a plain number and not an id from the value table, yet it must still be one of the
    // elements listed for the current mode.
    constexpr UartSetter kRate{"NMEMsgUpdateRate", WARNING_UART_NMEAUPDATERATE_NOT_USED,
                               ERROR_UART_NMEAUPDATERATE_NOT_VALID};
    return SetSentenceField(kRate, nBoardNo, nTargetNo, sTarget, true, ChnProp);
}

namespace {

// ---------------------------------------------------------------------------
// The items: each converts its text into its field of an otherwise empty
// record and hands it to the record setter. A name that is no value of the
// field's category becomes PARAM_NOT_KNOWN, which no property lists.

int32_t SetChannelPropUARTMode_Str(int board, int channel, const char* text)
{
    P record{};
    record.Mode = IdOf(text, kModeCategory);
    return SetChannelPropUARTMode(board, channel, record);
}

int32_t SetChannelPropUARTUsed_Str(int board, int channel, const char* text)
{
    P record{};
    // The category keeps the search to False and True, ids 0x20000 and 0x20001.
    record.Used = IdOf(text, 0x20000);
    return SetChannelPropUARTUsed(board, channel, record);
}

int32_t SetChannelPropUARTBaudRate_Str(int board, int channel, const char* text)
{
    // Text that is no number ends here, before board and channel are looked at. The items with
    // named values differ: an unknown name travels on and is refused by the setter.
    const std::optional<uint32_t> rate = UnsignedOf(text);
    return rate ? SetChannelPropUARTBaudRate(board, channel, *rate) : static_cast<int32_t>(ERR_PARAM_INVALID);
}

int32_t SetChannelPropUARTSyncCounter_Str(int board, int channel, const char* text)
{
    return SetChannelPropUARTSyncCounter(board, channel, IdOf(text, 0xB0000));
}

int32_t SetChannelPropUARTReceiverDynamic_Str(int board, int channel, const char* text)
{
    P record{};
    record.ReceiverDynamic = IdOf(text, 0xC0000);
    return SetChannelPropUARTReceiverDynamic(board, channel, record);
}

// These descriptions serve the reading side. Each category must match the one its text setter
// uses, or a stored id would not be translated back within its own block.
constexpr auto kMode = CodeItem<&P::Mode>("Mode", kModeCategory);
constexpr auto kUsed = CodeItem<&P::Used>("Used", 0x20000);
constexpr auto kSyncCounter = CodeItem<&P::SyncCounter>("SyncCounter", 0xB0000);
constexpr auto kReceiverDynamic = CodeItem<&P::ReceiverDynamic>("ReceiverDynamic", 0xC0000);

// The bit rate is served for channel 0 only.
int32_t GetChannelPropUARTBaudRate_Str(int board, int channel, std::string& result)
{
    // The general check runs first, so a channel the board lacks gets the UART channel code, while
    // an existing channel other than 0 gets ERR_INVALID_CHANNEL_NO. The setter tests for channel 0
    // first and gives the latter code in both cases.
    const int32_t rc = CheckChannel(kUart, board, channel);
    if (rc != ERR_NONE)
        return rc;
    if (channel != 0)
        return ERR_INVALID_CHANNEL_NO;
    result = std::to_string(StoredRecord(kUart, board, channel).BaudRate);
    return ERR_NONE;
}

int32_t SetChannelPropUARTNMEMsg_Str(const TARGETINFO& target, const TARGETINFO& subTarget, const char* item,
                                     const char* text)
{
    const int sentence = SentenceOf(item, kMessageSuffix);
    // Has to come before the table access below, because -1 is no index into kSentences.
    if (sentence < 0)
        return ERR_TARGET_UNKNOWN;
    P record{};
    record.*kSentences[sentence].message = IdOf(text, MessageCategory(sentence));
    // The target's index is the board and the sub-target's index the channel. The item goes along
    // because the typed setter picks the field by name.
    return SetChannelPropUARTNMEMsg(target.index, subTarget.index, item, record);
}

int32_t GetChannelPropUARTNMEMsg_Str(const TARGETINFO& target, const TARGETINFO& subTarget, const char* item,
                                     std::string& result)
{
    const int sentence = SentenceOf(item, kMessageSuffix);
    if (sentence < 0)
        return ERR_TARGET_UNKNOWN;
    // The record is read only after this check, which covers both indexes.
    const int32_t rc = CheckChannel(kUart, target.index, subTarget.index);
    if (rc != ERR_NONE)
        return rc;
    const int32_t value = StoredRecord(kUart, target.index, subTarget.index).*kSentences[sentence].message;
    // Uses the same category as the setter: a stored 0x40001 for gga is looked up in 0x40000 and
    // comes back as enabled.
    result = ChannelPropUARTValueName(static_cast<uint32_t>(value), MessageCategory(sentence));
    return ERR_NONE;
}

int32_t SetChannelPropUARTNMEMsgUpdateRate_Str(const TARGETINFO& target, const TARGETINFO& subTarget, const char* item,
                                               const char* text)
{
    const int sentence = SentenceOf(item, kRateSuffix);
    if (sentence < 0)
        return ERR_TARGET_UNKNOWN;
    // The sentence is tested before the number, so an unknown item with bad text answers
    // ERR_TARGET_UNKNOWN.
    const std::optional<uint32_t> rate = UnsignedOf(text);
    if (!rate)
        return ERR_PARAM_INVALID;
    P record{};
    record.*kSentences[sentence].rate = *rate;
    return SetChannelPropUARTNMEMsgUpdateRate(target.index, subTarget.index, item, record);
}

int32_t GetChannelPropUARTNMEMsgUpdateRate_Str(const TARGETINFO& target, const TARGETINFO& subTarget, const char* item,
                                               std::string& result)
{
    const int sentence = SentenceOf(item, kRateSuffix);
    if (sentence < 0)
        return ERR_TARGET_UNKNOWN;
    const int32_t rc = CheckChannel(kUart, target.index, subTarget.index);
    if (rc != ERR_NONE)
        return rc;
    const uint32_t rate = StoredRecord(kUart, target.index, subTarget.index).*kSentences[sentence].rate;
    // A rate field can also hold a marker in place of a number, as the test for PARAM_NOT_USED in
    // StoreIfListed shows. A marker is returned by name and an ordinary rate in digits, so 5 comes
    // back as "5".
    const char* name = MarkerName(rate);
    result = name ? std::string(name) : std::to_string(rate);
    return ERR_NONE;
}

constexpr ItemModes kUartModes = ChannelModes(kUart);

// Wraps handlers that take plain board and channel numbers, so they need not deal with parsed
// targets.
constexpr ItemTableEntry UartRow(int32_t (*set)(int, int, const char*), int32_t (*get)(int, int, std::string&),
                                 const char* name)
{
    return ItemRow(OperationByIndex<const char*>(set, kUartModes), OperationByIndex<std::string&>(get, kUartModes),
                   name);
}

// The sentence items take the target as parsed and run once per board and
// channel it names.
constexpr ItemTableEntry MessageRow(const char* name)
{
    // One pair of handlers stands behind the seven message rows, and the item text tells them
    // which sentence is meant. The name must therefore be a kSentences name plus _msg, or the
    // handlers answer ERR_TARGET_UNKNOWN.
    return ForEachTargetRow<SetChannelPropUARTNMEMsg_Str, GetChannelPropUARTNMEMsg_Str, kUartModes>(name);
}

constexpr ItemTableEntry RateRow(const char* name)
{
    // The same arrangement for the rates, where the name has to end in _updaterate.
    return ForEachTargetRow<SetChannelPropUARTNMEMsgUpdateRate_Str, GetChannelPropUARTNMEMsgUpdateRate_Str,
                            kUartModes>(name);
}

} // namespace

// A further sentence needs more than its two rows here: an entry in kSentences, a higher bound in
// SentenceOf, a category block in UartValueTable that fits its index, and two rows among the
// defaults. The end marker has to remain the last entry.
const ItemTableEntry UartItemTable[] = {
    UartRow(SetChannelPropUARTMode_Str, GetChannelItem_Str<kUart, kMode>, "Mode"),
    UartRow(SetChannelPropUARTUsed_Str, GetChannelItem_Str<kUart, kUsed>, "Used"),
    UartRow(SetChannelPropUARTBaudRate_Str, GetChannelPropUARTBaudRate_Str, "BaudRate"),
    UartRow(SetChannelPropUARTSyncCounter_Str, GetChannelItem_Str<kUart, kSyncCounter>, "SyncCounter"),
    UartRow(SetChannelPropUARTReceiverDynamic_Str, GetChannelItem_Str<kUart, kReceiverDynamic>, "receiverdynamic"),
    MessageRow("zda_msg"),
    MessageRow("gga_msg"),
    MessageRow("gll_msg"),
    MessageRow("gsa_msg"),
    MessageRow("gsv_msg"),
    MessageRow("rmc_msg"),
    MessageRow("vtg_msg"),
    RateRow("zda_updaterate"),
    RateRow("gga_updaterate"),
    RateRow("gll_updaterate"),
    RateRow("gsa_updaterate"),
    RateRow("gsv_updaterate"),
    RateRow("rmc_updaterate"),
    RateRow("vtg_updaterate"),
    kItemTableEnd,
};
