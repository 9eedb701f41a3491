#include "source_tag.h"
ORVAN_SOURCE_TAG();

#include "ChannelPropCAN.h"

#include "ApiErrorCodes.h"
#include "ApiStrCommandsCheck.h"
#include "ChannelPropSupport.h"
#include "orvan_board_prop.h"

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

const char* ChannelPropCANValueName(uint32_t value, int32_t category)
{
    return GetTableKeywordName(static_cast<int32_t>(value), category, CanValueTable);
}

int32_t ChannelPropCANValueId(const char* name, int32_t category)
{
    return FieldValueOfKeyword(GetTableKeywordId(name, category, CanValueTable));
}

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

namespace {

// The expansion bounds the port by the board's count; the record holds
// four ports, so a count above four never reaches past them.
int32_t CheckCan(int board, int channel)
{
    if (board < 0 || board >= kBoardRecordCount)
        return ERR_BOARD_NOT_FOUND;
    if (channel < 0 || channel >= kCanChannels)
        return ERR_CAN_CHANNEL_NOT_VALID;
    return ERR_NONE;
}

BOARD_CAN_CHANNEL_PROP& Stored(int board, int channel) { return BoardProps[board].channels.can[channel]; }

struct CanItem {
    const char* setter;
    int32_t BOARD_CAN_CHANNEL_PROP::*field;
    int32_t category;
    int32_t notUsed;   // 0: no unused test
};

constexpr CanItem kUsed{"SetChannelPropCANUsed", &BOARD_CAN_CHANNEL_PROP::Used, 0x20000, 0};
constexpr CanItem kListenOnly{"SetChannelPropCANListenOnly", &BOARD_CAN_CHANNEL_PROP::ListenOnly, 0x30000,
                              ERROR_CAN_LISTENONLY_NOT_USED};
constexpr CanItem kTermination{"SetChannelPropCANTermination", &BOARD_CAN_CHANNEL_PROP::Termination, 0x40000,
                               ERROR_CAN_TERMINATION_NOT_USED};
constexpr CanItem kPhyLayer{"SetChannelPropCANPhyLayer", &BOARD_CAN_CHANNEL_PROP::PhyLayer, 0x50000,
                            ERROR_CAN_PHYLAYER_NOT_USED};
constexpr CanItem kSyncCounter{"SetChannelPropCANSyncCounter", &BOARD_CAN_CHANNEL_PROP::SyncCounter, 0x60000,
                               ERROR_CAN_SYNCCOUNTER_NOT_USED};

// A value name of the item's category (an unknown one gives the not-found
// code, which no property allows), then the property model.
template <const CanItem& Item>
int32_t SetCanItem_Str(int board, int channel, const char*)
{
    const int32_t rc = CheckCan(board, channel);
    if (rc != ERR_NONE)
        return rc;
    if (Item.notUsed && IsParamNotUsed(static_cast<uint32_t>(Stored(board, channel).*Item.field)))
        return Item.notUsed;
    return ReportMissingProperty(s_SourceTag, Item.setter, "Property not found");
}

template <const CanItem& Item>
int32_t GetCanItem_Str(int board, int channel, std::string& result)
{
    const int32_t rc = CheckCan(board, channel);
    if (rc != ERR_NONE)
        return rc;
    result = ChannelPropCANValueName(static_cast<uint32_t>(Stored(board, channel).*Item.field), Item.category);
    return ERR_NONE;
}

int32_t SetChannelPropCANMode_Str(int board, int channel, const char*)
{
    const int32_t rc = CheckCan(board, channel);
    // No property model lists the mode.
    return rc != ERR_NONE ? rc : ERROR_CAN_MODE_NOT_VALID;
}

// "HighSpeed", the one CAN mode, whatever the field holds.
int32_t GetChannelPropCANMode_Str(int board, int channel, std::string& result)
{
    const int32_t rc = CheckCan(board, channel);
    if (rc != ERR_NONE)
        return rc;
    result = ChannelPropCANValueName(0, 0x10000);
    return ERR_NONE;
}

// A marker name, or a decimal bit rate.
int32_t SetChannelPropCANBaudRate_Str(int board, int channel, const char* text)
{
    const int32_t rc = CheckCan(board, channel);
    if (rc != ERR_NONE)
        return rc;
    if (IsParamNotUsed(Stored(board, channel).BaudRate))
        return ERROR_CAN_BAUDRATE_NOT_USED;
    if (!text)
        return ERROR_CAN_BAUDRATE_NOT_VALID;
    if (ChannelPropCANValueId(text, KEYWORD_FILTER_ALL_GROUPS) == KEYWORD_PARAM_NOT_KNOWN) {
        const auto rate = ScanLongPrefix(text);
        if (!rate || *rate < 0 || *rate > UINT32_MAX)
            return ERROR_CAN_BAUDRATE_NOT_VALID;
    }
    return ReportMissingProperty(s_SourceTag, "SetChannelPropCANBaudRate", "Property not found");
}

int32_t GetChannelPropCANBaudRate_Str(int board, int channel, std::string& result)
{
    const int32_t rc = CheckCan(board, channel);
    if (rc != ERR_NONE)
        return rc;
    const uint32_t rate = Stored(board, channel).BaudRate;
    if (const char* name = MarkerName(rate))
        result = name;
    else
        result = FormatGeneral(rate, 7);
    return ERR_NONE;
}

int32_t GetChannelCountCAN_Str(int board, int, std::string& result)
{
    if (board < 0 || board >= kBoardRecordCount)
        return ERR_BOARD_NOT_FOUND;
    result = std::to_string(BoardProps[board].propChannelCount[KIND_CAN]);
    return ERR_NONE;
}

constexpr ItemModes kCanModes{EXPAND_LIST, ExpandIndexList, EXPAND_LIST, ExpandChannelListCAN};
constexpr ItemModes kBoardModes{EXPAND_LIST, ExpandIndexList, EXPAND_REFUSE, nullptr};

template <const CanItem& Item>
constexpr ItemTableEntry Row(const char* name)
{
    return ItemRow(OperationByIndex<const char*>(SetCanItem_Str<Item>, kCanModes),
                   OperationByIndex<std::string&>(GetCanItem_Str<Item>, kCanModes), name);
}

} // namespace

const ItemTableEntry CanItemTable[] = {
    ItemRow(OperationByIndex<const char*>(SetChannelPropCANMode_Str, kCanModes),
            OperationByIndex<std::string&>(GetChannelPropCANMode_Str, kCanModes), "mode"),
    Row<kUsed>("used"),
    ItemRow(OperationByIndex<const char*>(SetChannelPropCANBaudRate_Str, kCanModes),
            OperationByIndex<std::string&>(GetChannelPropCANBaudRate_Str, kCanModes), "baudrate"),
    Row<kListenOnly>("listenonly"),
    Row<kTermination>("termination"),
    Row<kPhyLayer>("phylayer"),
    Row<kSyncCounter>("synccounter"),
    kItemTableEnd,
};

const ItemTableEntry CanFeaturesItemTable[] = {
    ItemRow(OperationByIndex<const char*>(SetCommandInvalid_Str, kBoardModes),
            OperationByIndex<std::string&>(GetChannelCountCAN_Str, kBoardModes), "channels"),
    kItemTableEnd,
};
