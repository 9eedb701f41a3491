#include "source_tag.h"
ORVAN_SOURCE_TAG();

#include "ChannelPropARef.h"

#include "ApiErrorCodes.h"
#include "ApiStrCommandsCheck.h"
#include "ChannelPropSupport.h"
#include "logging.h"
#include "orvan_board_prop.h"

const KeywordTableEntry ARefValueTable[] = {
    {0x20001, "RefPosOutDis"},
    {0x20002, "RefNegOutDis"},
    {0x20003, "RefCmrOutDis"},
    {0x20004, "RefPosOutEn"},
    {0x20005, "RefNegOutEn"},
    {0x20006, "RefCmrOutEn"},
    {0x20007, "RefExtSE"},
    {0x20008, "RefExtDiff"},
    {0x2000A, "Disable"},
    {0x2000B, "RefPos"},
    {0x2000C, "RefNeg"},
    {0x2000D, "RefCmr"},
    {0x2000E, "SE_SHORT_EVEN_REF_POS_ODD"},
    {0x2000F, "SE_SHORT_ODD_REF_POS_EVEN"},
    {KEYWORD_PARAM_NOT_KNOWN, "PARAM_NOT_KNOWN"},
    {KEYWORD_PARAM_NOT_USED, "PARAM_NOT_USED"},
    {KEYWORD_AUTO, "Auto"},
    {KEYWORD_OFF, "Off"},
    {KEYWORD_PARAM_NOT_KNOWN, ""},
};

const char* ChannelPropARefValueName(uint32_t value, int32_t category)
{
    return GetTableKeywordName(static_cast<int32_t>(value), category, ARefValueTable);
}

int32_t ChannelPropARefValueId(const char* name, int32_t category)
{
    return FieldValueOfKeyword(GetTableKeywordId(name, category, ARefValueTable));
}

std::string FormatARefValue(double value) { return FormatChannelFloat(value); }

int32_t ExpandChannelListARef(std::vector<int>* list, int board, int channel)
{
    return ExpandChannelList(list, board, channel, KIND_AREF, GROUP_AREF, ERR_AREF_CHANNEL_NOT_VALID);
}

namespace {

constexpr int32_t kModeCategory = 0x20000;

int32_t CheckARef(int board, int channel)
{
    if (board < 0 || board >= kBoardRecordCount)
        return ERR_BOARD_NOT_FOUND;
    if (channel < 0 || channel >= kARefChannels)
        return ERR_AREF_CHANNEL_NOT_VALID;
    return ERR_NONE;
}

BOARD_AREF_CHANNEL_PROP& Stored(int board, int channel) { return BoardProps[board].channels.aref[channel]; }

int32_t ARefKeywordLookup(const char* word, int32_t filter)
{
    if (filter == KEYWORD_FILTER_MARKERS_ONLY)
        filter = KEYWORD_FILTER_ALL_GROUPS;
    return ChannelPropARefValueId(word, filter);
}

int32_t SetChannelPropARefMode_Str(int board, int channel, const char*)
{
    const int32_t rc = CheckARef(board, channel);
    // No property model lists the mode.
    return rc != ERR_NONE ? rc : ERROR_AREF_MODE_NOT_VALID;
}

int32_t GetChannelPropARefMode_Str(int board, int channel, std::string& result)
{
    const int32_t rc = CheckARef(board, channel);
    if (rc != ERR_NONE)
        return rc;
    result = ChannelPropARefValueName(Stored(board, channel).ARefMode, kModeCategory);
    return ERR_NONE;
}

// The value takes its unit first; the unit must suit the "Value" property of
// the channel's mode.
int32_t SetChannelPropARefValue_Str(int board, int channel, const char* text)
{
    if (!text)
        return ERROR_AREF_VALUE_NOT_VALID;
    const int32_t rc = CheckARef(board, channel);
    if (rc != ERR_NONE)
        return rc;
    if (IsParamNotUsed(Stored(board, channel).ARefValue))
        return WARNING_AREF_VALUE_NOT_USED;
    Scalar value;
    if (!ParseValueUnit(&value, text, ARefKeywordLookup) || !value.IsValid())
        return ERROR_AREF_VALUE_NOT_VALID;
    // The unit setter finds no "Value" property for the unit
    // (ERROR_AREF_UNIT_NOT_VALID).
    bool first = false;
    LogWrite(LOG_LEVEL_DEBUG, "ValueUnit setting failed", s_SourceTag, "SetChannelPropARefValue_Str", "", __LINE__,
             first);
    return ERROR_AREF_VALUE_NOT_VALID;
}

// A value with a unit is shown as the calibrated reference value it selects,
// which needs the "Value" property of the mode; a value without one as the
// number alone.
int32_t GetChannelPropARefValue_Str(int board, int channel, std::string& result)
{
    const int32_t rc = CheckARef(board, channel);
    if (rc != ERR_NONE)
        return rc;
    const BOARD_AREF_CHANNEL_PROP& stored = Stored(board, channel);
    if (Scalar(stored.ARefValue, stored.ARefUnit).IsValid())
        return ERR_INTERNAL_ERROR;
    result = FormatARefValue(stored.ARefValue) + " " + UnitCodeToName(stored.ARefUnit);
    return ERR_NONE;
}

constexpr ItemModes kARefModes{EXPAND_LIST, ExpandIndexList, EXPAND_LIST, ExpandChannelListARef};

} // namespace

const ItemTableEntry ARefItemTable[] = {
    ItemRow(OperationByIndex<const char*>(SetChannelPropARefMode_Str, kARefModes),
            OperationByIndex<std::string&>(GetChannelPropARefMode_Str, kARefModes), "mode"),
    ItemRow(OperationByIndex<const char*>(SetChannelPropARefValue_Str, kARefModes),
            OperationByIndex<std::string&>(GetChannelPropARefValue_Str, kARefModes), "value"),
    kItemTableEnd,
};
