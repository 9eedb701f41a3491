/*
 * Describes the CAN ports to the generic channel-property code: their value names, how a port
 * number expands to a list, and which record field each property name reaches. The kCan descriptor
 * holds the pieces in common, and the item rows and value lookups are built on it. Most properties
 * use the generic text getter, while mode and baud rate have getters here that check the channel
 * through the descriptor before producing text.
 */
#include "source_tag.h"
ORVAN_SOURCE_TAG();

#include "ChannelPropCAN.h"

#include "ApiErrorCodes.h"
#include "ChannelPropFamily.h"

// Each code is a category in the high 16 bits plus an index in the low 16. "True" therefore
// appears as 0x20001, 0x30001 and 0x40001, and the category passed to a lookup decides which one
// is meant.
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

// The expansion bounds the port by the board's count; the record holds four
// ports, so a count above four never reaches past them.
constexpr ChannelFamily<P> kCan{s_SourceTag, "SetChannelPropCAN", CanValueTable,
                                [](BOARD_PROP& b) { return b.channels.can; }, kCanChannels, ExpandChannelListCAN,
                                ERR_CAN_CHANNEL_NOT_VALID, ERROR_CAN_MODE_NOT_VALID, "Property not found"};

} // namespace

const char* ChannelPropCANValueName(uint32_t value, int32_t category) { return FamilyValueName(kCan, value, category); }

int32_t ChannelPropCANValueId(const char* name, int32_t category) { return FamilyValueId(kCan, name, category); }

// Replaces the list with the ports that the request covers. On a board with two ports,
// INDEX_ALL_CHANNELS gives 0 and 1, channel 1 gives just 1, and channel 2 fails. With no ports,
// asking for all succeeds with an empty list.
int32_t ExpandChannelListCAN(std::vector<int>* list, int board, int channel)
{
    if (!list)
        return ERR_PARAM_INVALID;
    // Clearing before the checks means that an error return leaves an empty list, not the entries
    // of an earlier call.
    list->clear();
    if (board < 0 || board >= kBoardRecordCount)
        return ERR_BOARD_NOT_FOUND;
    const int64_t count = BoardProps[board].propChannelCount[KIND_CAN];
    if (channel == INDEX_ALL_CHANNELS) {
        for (int64_t c = 0; c < count; ++c)
            list->push_back(static_cast<int>(c));
        return ERR_NONE;
    }
    // The count is one past the last port number, so a channel equal to it is already out of
    // range.
    if (channel >= count)
        return ERR_CAN_CHANNEL_NOT_VALID;
    list->push_back(channel);
    return ERR_NONE;
}

namespace {

// A value name of the item's category (an unknown one gives the not-found
// code, which no property allows), then the property model; the bit rate is
// a marker name or a decimal number.
constexpr ChannelItem<P> kMode{.setter = "Mode", .end = ItemEnd::Mode};
// The second argument is the item's category, the base of its codes in CanValueTable: 0x20000
// covers "False" at 0x20000 and "True" at 0x20001.
constexpr auto kUsed = CodeItem<&P::Used>("Used", 0x20000);
constexpr ChannelItem<P> kBaudRate{.setter = "BaudRate",
                                   .code = CodeOf<&P::BaudRate>,
                                   .text = ItemText::NameOrUnsigned,
                                   .notUsed = ERROR_CAN_BAUDRATE_NOT_USED,
                                   .notValid = ERROR_CAN_BAUDRATE_NOT_VALID};
constexpr auto kListenOnly = CodeItem<&P::ListenOnly>("ListenOnly", 0x30000, ERROR_CAN_LISTENONLY_NOT_USED);
constexpr auto kTermination = CodeItem<&P::Termination>("Termination", 0x40000, ERROR_CAN_TERMINATION_NOT_USED);
constexpr auto kPhyLayer = CodeItem<&P::PhyLayer>("PhyLayer", 0x50000, ERROR_CAN_PHYLAYER_NOT_USED);
// The names in this category start at index 1, so 0x60000 itself has no entry in CanValueTable.
constexpr auto kSyncCounter = CodeItem<&P::SyncCounter>("SyncCounter", 0x60000, ERROR_CAN_SYNCCOUNTER_NOT_USED);

// "HighSpeed", the one CAN mode, whatever the field holds.
int32_t GetChannelPropCANMode_Str(int board, int channel, std::string& result)
{
    const int32_t rc = CheckChannel(kCan, board, channel);
    if (rc != ERR_NONE)
        return rc;
    // Value 0 in category 0x10000 is the table's first entry, so the text comes from the table and
    // not from a second literal.
    result = ChannelPropCANValueName(0, 0x10000);
    return ERR_NONE;
}

// The field holds either a rate or a marker code, so the marker lookup comes first; otherwise a
// marker would be printed as if it were a bit rate.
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

} // namespace

// The mode and baud rate rows override the generic getter because their text is not simply the
// stored code looked up in a category.
const ItemTableEntry CanItemTable[] = {
    ChannelItemRow<kCan, kMode>("mode", GetChannelPropCANMode_Str),
    ChannelItemRow<kCan, kUsed>("used"),
    ChannelItemRow<kCan, kBaudRate>("baudrate", GetChannelPropCANBaudRate_Str),
    ChannelItemRow<kCan, kListenOnly>("listenonly"),
    ChannelItemRow<kCan, kTermination>("termination"),
    ChannelItemRow<kCan, kPhyLayer>("phylayer"),
    ChannelItemRow<kCan, kSyncCounter>("synccounter"),
    kItemTableEnd,
};

const ItemTableEntry CanFeaturesItemTable[] = {ChannelCountRow<KIND_CAN>(), kItemTableEnd};
