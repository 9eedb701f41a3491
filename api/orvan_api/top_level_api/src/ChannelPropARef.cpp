#include "source_tag.h"
ORVAN_SOURCE_TAG();

#include "ChannelPropARef.h"

#include "ApiErrorCodes.h"
#include "ChannelPropFamily.h"
#include "logging.h"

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

namespace {

using P = BOARD_AREF_CHANNEL_PROP;

// No setter of the family consults the property model through the shared
// path: the mode ends before it, the value has a setter of its own.
constexpr ChannelFamily<P> kARef{s_SourceTag, "SetChannelPropARef", ARefValueTable,
                                 [](BOARD_PROP& b) { return b.channels.aref; }, kARefChannels, ExpandChannelListARef,
                                 ERR_AREF_CHANNEL_NOT_VALID, ERROR_AREF_MODE_NOT_VALID, nullptr};

// The mode is shown by its name; no property model lists one to set, so its
// setter answers the family's not-valid code.
constexpr auto kMode = ModeItem<&P::ARefMode>(0x20000);

} // namespace

const char* ChannelPropARefValueName(uint32_t value, int32_t category)
{
    return FamilyValueName(kARef, value, category);
}

int32_t ChannelPropARefValueId(const char* name, int32_t category) { return FamilyValueId(kARef, name, category); }

// A reference value as a number: the marker's name, else "%0.7G".
std::string FormatARefValue(double value) { return FormatChannelFloat(value); }

int32_t ExpandChannelListARef(std::vector<int>* list, int board, int channel)
{
    return ExpandChannelList(list, board, channel, KIND_AREF, GROUP_AREF, ERR_AREF_CHANNEL_NOT_VALID);
}

namespace {

// The value parser looks its words up among the value names of every
// category.
int32_t ARefKeywordLookup(const char* word, int32_t filter)
{
    if (filter == KEYWORD_FILTER_MARKERS_ONLY)
        filter = KEYWORD_FILTER_ALL_GROUPS;
    return ChannelPropARefValueId(word, filter);
}

// A value with a unit is shown as the calibrated reference value it selects,
// which needs the "Value" property of the mode; a value without one as the
// number alone.
int32_t GetChannelPropARefValue_Str(int board, int channel, std::string& result)
{
    const int32_t rc = CheckChannel(kARef, board, channel);
    if (rc != ERR_NONE)
        return rc;
    const P& stored = StoredRecord(kARef, board, channel);
    if (Scalar(stored.ARefValue, stored.ARefUnit).IsValid())
        return ERR_INTERNAL_ERROR;
    result = FormatARefValue(stored.ARefValue) + " " + UnitCodeToName(stored.ARefUnit);
    return ERR_NONE;
}

// The value takes its unit first; the unit must suit the "Value" property of
// the channel's mode.
int32_t SetChannelPropARefValue_Str(int board, int channel, const char* text)
{
    if (!text)
        return ERROR_AREF_VALUE_NOT_VALID;
    const int32_t rc = CheckChannel(kARef, board, channel);
    if (rc != ERR_NONE)
        return rc;
    if (IsParamNotUsed(StoredRecord(kARef, board, channel).ARefValue))
        return WARNING_AREF_VALUE_NOT_USED;
    Scalar value;
    if (!ParseValueUnit(&value, text, ARefKeywordLookup) || !value.IsValid())
        return ERROR_AREF_VALUE_NOT_VALID;
    // The unit setter finds no "Value" property for the unit
    // (ERROR_AREF_UNIT_NOT_VALID).
    ORVAN_LOG_ONCE(LOG_LEVEL_DEBUG, "SetChannelPropARefValue_Str", "", "ValueUnit setting failed");
    return ERROR_AREF_VALUE_NOT_VALID;
}

} // namespace

const ItemTableEntry ARefItemTable[] = {
    ChannelItemRow<kARef, kMode>("mode"),
    ItemRow(OperationByIndex<const char*>(SetChannelPropARefValue_Str, ChannelModes(kARef)),
            OperationByIndex<std::string&>(GetChannelPropARefValue_Str, ChannelModes(kARef)), "value"),
    kItemTableEnd,
};
