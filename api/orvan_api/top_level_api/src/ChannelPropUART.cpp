/*
 * Binds the properties of the UART channels to item names and reads their values from the board's
 * channel records. Mode, use, sync counter and receiver dynamic are plain code items, while the
 * bit rate and the sentence items have functions of their own. The same pair of functions serves
 * the sentence messages and another pair their update rates: the item text picks a sentence index,
 * which then selects the record field and, for messages, the keyword category. These functions
 * check the item and any number text first, then the channel, and only then look at the record.
 */
#include "source_tag.h"
ORVAN_SOURCE_TAG();

#include "ChannelPropUART.h"

#include "ApiErrorCodes.h"
#include "ChannelPropFamily.h"

#include <strings.h>

// The upper half of a code is the category, the lower half the value. Names such as "enabled" and
// "noconfig" occur in several categories, so a name alone does not determine a code; the category
// has to come with it.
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
    // A null list is the one failure that leaves nothing cleared; after it the list is empty
    // unless the call succeeds.
    if (!list)
        return ERR_PARAM_INVALID;
    list->clear();
    if (board < 0 || board >= kBoardRecordCount)
        return ERR_BOARD_NOT_FOUND;
    const int64_t count = BoardProps[board].propChannelCount[KIND_UART];
    // The two special index values are tested before the range check, so they are not judged as
    // channel numbers.
    if (channel == INDEX_ALL_CHANNELS) {
        for (int64_t c = 0; c < count; ++c)
            list->push_back(static_cast<int>(c));
        return ERR_NONE;
    }
    // Channel groups are refused for this family, and the list stays empty.
    if (channel == INDEX_CHANNEL_GROUP)
        return ERR_FUNCTION_NOT_IMPLEMENTED;
    // The count is the one the board reports, so with a count of 2 channels 0 and 1 are accepted
    // and 2 is refused.
    if (channel < 0 || channel >= count)
        return ERR_CAN_CHANNEL_NOT_VALID;
    list->push_back(channel);
    return ERR_NONE;
}

namespace {

// The category given to an item must agree with the value table: SyncCounter uses 0xB0000, so
// "none" is code 0xB0003.
constexpr auto kMode = ModeItem<&P::Mode>(0x10000);
constexpr auto kUsed = CodeItem<&P::Used>("Used", 0x20000);
constexpr auto kSyncCounter = CodeItem<&P::SyncCounter>("SyncCounter", 0xB0000, WARNING_UART_SYNCCOUNTER_NOT_USED);
constexpr auto kReceiverDynamic =
    CodeItem<&P::ReceiverDynamic>("ReceiverDynamic", 0xC0000, WARNING_UART_RECEIVERDYNAMICS_NOT_USED);

// The bit rate is served for channel 0 only.
int32_t SetChannelPropUARTBaudRate_Str(int board, int channel, const char* text)
{
    // The text is judged before the channel, so a text that is not a number gives
    // ERR_PARAM_INVALID even for a channel that does not exist.
    if (!ReadsUnsigned32(text))
        return ERR_PARAM_INVALID;
    const int32_t rc = CheckChannel(kUart, board, channel);
    if (rc != ERR_NONE)
        return rc;
    // This follows CheckChannel, so a channel the board does not have gets the family's code and
    // only an existing channel other than 0 gets this one.
    if (channel != 0)
        return ERR_INVALID_CHANNEL_NO;
    if (IsParamNotUsed(StoredRecord(kUart, board, channel).BaudRate))
        return ERROR_UART_BAUD_RATE_NOT_USED;
    return ReportMissingProperty(kUart, "BaudRate");
}

int32_t GetChannelPropUARTBaudRate_Str(int board, int channel, std::string& result)
{
    const int32_t rc = CheckChannel(kUart, board, channel);
    if (rc != ERR_NONE)
        return rc;
    if (channel != 0)
        return ERR_INVALID_CHANNEL_NO;
    result = std::to_string(StoredRecord(kUart, board, channel).BaudRate);
    return ERR_NONE;
}

// The sentences in the order of the items, with their message category.
constexpr const char* kSentences[] = {"zda", "gga", "gll", "gsa", "gsv", "rmc", "vtg"};

// Pointers to members let one function reach the fields of whichever sentence was named. The
// message is a signed keyword code, the rate an unsigned number.
struct SentenceFields {
    int32_t BOARD_UART_CHANNEL_PROP::*message;
    uint32_t BOARD_UART_CHANNEL_PROP::*rate;
};

constexpr SentenceFields kSentenceFields[] = {
    {&BOARD_UART_CHANNEL_PROP::ZdaMsg, &BOARD_UART_CHANNEL_PROP::ZdaUpdateRate},
    {&BOARD_UART_CHANNEL_PROP::GgaMsg, &BOARD_UART_CHANNEL_PROP::GgaUpdateRate},
    {&BOARD_UART_CHANNEL_PROP::GllMsg, &BOARD_UART_CHANNEL_PROP::GllUpdateRate},
    {&BOARD_UART_CHANNEL_PROP::GsaMsg, &BOARD_UART_CHANNEL_PROP::GsaUpdateRate},
    {&BOARD_UART_CHANNEL_PROP::GsvMsg, &BOARD_UART_CHANNEL_PROP::GsvUpdateRate},
    {&BOARD_UART_CHANNEL_PROP::RmcMsg, &BOARD_UART_CHANNEL_PROP::RmcUpdateRate},
    {&BOARD_UART_CHANNEL_PROP::VtgMsg, &BOARD_UART_CHANNEL_PROP::VtgUpdateRate},
};

// The sentence an item of the group names ("gga" + suffix), or -1.
int SentenceOf(const char* item, const char* suffix)
{
    if (!item)
        return -1;
    // The bound 7 is the length of kSentences and has to grow with it.
    for (int i = 0; i < 7; ++i) {
        const std::string name = std::string(kSentences[i]) + suffix;
        // The full item name is compared without regard to case: "GGA_MSG" with suffix "_msg"
        // gives 1, while "gga_updaterate" with that suffix gives -1.
        if (strcasecmp(item, name.c_str()) == 0)
            return i;
    }
    return -1;
}

// The sentences occupy consecutive categories from 0x30000: gsv has index 4 and gets 0x70000,
// where the table holds "enabled" as 0x70001. Index 6, vtg, ends at 0x90000, just below the next
// category in use.
int32_t MessageCategory(int sentence) { return 0x30000 + 0x10000 * sentence; }

int32_t SetChannelPropUARTNMEMsg_Str(const TARGETINFO& target, const TARGETINFO& subTarget, const char* item,
                                     const char*)
{
    const int sentence = SentenceOf(item, "_msg");
    if (sentence < 0)
        return ERR_TARGET_UNKNOWN;
    const int32_t rc = CheckChannel(kUart, target.index, subTarget.index);
    if (rc != ERR_NONE)
        return rc;
    const P& stored = StoredRecord(kUart, target.index, subTarget.index);
    // The cast to unsigned matters because IsParamNotUsed turns away negative values; a code with
    // its top bit set would otherwise not be recognised as a marker.
    if (IsParamNotUsed(static_cast<uint32_t>(stored.*kSentenceFields[sentence].message)))
        return WARNING_UART_NMEAMSG_NOT_USED;
    return ReportMissingProperty(kUart, "NMEMsg");
}

int32_t GetChannelPropUARTNMEMsg_Str(const TARGETINFO& target, const TARGETINFO& subTarget, const char* item,
                                     std::string& result)
{
    const int sentence = SentenceOf(item, "_msg");
    if (sentence < 0)
        return ERR_TARGET_UNKNOWN;
    const int32_t rc = CheckChannel(kUart, target.index, subTarget.index);
    if (rc != ERR_NONE)
        return rc;
    const int32_t value = StoredRecord(kUart, target.index, subTarget.index).*kSentenceFields[sentence].message;
    // The same stored number is named through the category of its own sentence, so a value of
    // 0xFFFF in the gga field belongs to the entry 0x4FFFF, "noconfig".
    result = ChannelPropUARTValueName(static_cast<uint32_t>(value), MessageCategory(sentence));
    return ERR_NONE;
}

int32_t SetChannelPropUARTNMEMsgUpdateRate_Str(const TARGETINFO& target, const TARGETINFO& subTarget, const char* item,
                                               const char* text)
{
    const int sentence = SentenceOf(item, "_updaterate");
    if (sentence < 0)
        return ERR_TARGET_UNKNOWN;
    // An item name that matches no sentence is answered before the number is examined, and the
    // number before the channel.
    if (!ReadsUnsigned32(text))
        return ERR_PARAM_INVALID;
    const int32_t rc = CheckChannel(kUart, target.index, subTarget.index);
    if (rc != ERR_NONE)
        return rc;
    if (IsParamNotUsed(StoredRecord(kUart, target.index, subTarget.index).*kSentenceFields[sentence].rate))
        return WARNING_UART_NMEAUPDATERATE_NOT_USED;
    return ReportMissingProperty(kUart, "NMEMsgUpdateRate");
}

int32_t GetChannelPropUARTNMEMsgUpdateRate_Str(const TARGETINFO& target, const TARGETINFO& subTarget, const char* item,
                                               std::string& result)
{
    const int sentence = SentenceOf(item, "_updaterate");
    if (sentence < 0)
        return ERR_TARGET_UNKNOWN;
    const int32_t rc = CheckChannel(kUart, target.index, subTarget.index);
    if (rc != ERR_NONE)
        return rc;
    const uint32_t rate = StoredRecord(kUart, target.index, subTarget.index).*kSentenceFields[sentence].rate;
    // The unsigned rate converts to double without rounding, so an ordinary rate close to a marker
    // is not mistaken for one.
    const char* name = MarkerName(rate);
    result = name ? std::string(name) : std::to_string(rate);
    return ERR_NONE;
}

// The bit rate and sentence rows share these modes, so they expand boards and channels in the same
// way.
constexpr ItemModes kUartModes = ChannelModes(kUart);

// The sentence items take the target as parsed and run once per board and
// channel it names.
constexpr ItemTableEntry MessageRow(const char* name)
{
    return ForEachTargetRow<SetChannelPropUARTNMEMsg_Str, GetChannelPropUARTNMEMsg_Str, kUartModes>(name);
}

constexpr ItemTableEntry RateRow(const char* name)
{
    return ForEachTargetRow<SetChannelPropUARTNMEMsgUpdateRate_Str, GetChannelPropUARTNMEMsgUpdateRate_Str,
                            kUartModes>(name);
}

} // namespace

// A row name is also the text that SentenceOf takes apart, so a new sentence row needs its prefix
// in kSentences; otherwise the functions answer ERR_TARGET_UNKNOWN.
const ItemTableEntry UartItemTable[] = {
    ChannelItemRow<kUart, kMode>("Mode"),
    ChannelItemRow<kUart, kUsed>("Used"),
    ItemRow(OperationByIndex<const char*>(SetChannelPropUARTBaudRate_Str, kUartModes),
            OperationByIndex<std::string&>(GetChannelPropUARTBaudRate_Str, kUartModes), "BaudRate"),
    ChannelItemRow<kUart, kSyncCounter>("SyncCounter"),
    ChannelItemRow<kUart, kReceiverDynamic>("receiverdynamic"),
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
