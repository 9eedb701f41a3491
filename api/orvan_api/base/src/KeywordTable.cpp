#include "KeywordTable.h"

#include "source_tag.h"

#include <strings.h>

ORVAN_SOURCE_TAG();

namespace common_names {
const char* const False = "False";
const char* const True = "True";
const char* const Auto = "Auto";
const char* const Off = "Off";
const char* const ParamNotUsed = "PARAM_NOT_USED";
const char* const ParamNotKnown = "PARAM_NOT_KNOWN";
const char* const Low = "Low";
const char* const High = "High";
const char* const Disable = "Disable";
const char* const Enable = "Enable";
const char* const Unit = "Unit";
const char* const Derived = "Derived";
} // namespace common_names

const char* GetTableKeywordName(int32_t code, int32_t filter, KeywordTable table)
{
    if (!table)
        return "";
    const int32_t filterGroup = KeywordGroup(filter);
    for (const KeywordTableEntry* row = table; row->name && *row->name; ++row) {
        const int32_t group = KeywordGroup(row->code);
        const bool eligible = filter == KEYWORD_FILTER_NONE || group == filterGroup || group == KEYWORD_GROUP_ALL;
        if (!eligible)
            continue;
        if (group == KEYWORD_GROUP_ALL && row->code == code)
            return row->name;
        if (filter != KEYWORD_FILTER_ALL_GROUPS && row->code == (code | filter))
            return row->name;
    }
    return "";
}

int32_t GetTableKeywordId(const char* text, int32_t filter, KeywordTable table)
{
    if (!text)
        return -1;
    if (!table)
        return KEYWORD_PARAM_NOT_KNOWN;
    const int32_t filterGroup = KeywordGroup(filter);
    const KeywordTableEntry* row = table;
    for (; row->name && *row->name; ++row) {
        const int32_t group = KeywordGroup(row->code);
        const bool eligible =
            filter == KEYWORD_FILTER_ALL_GROUPS || group == filterGroup || group == KEYWORD_GROUP_ALL;
        if (eligible && strcasecmp(row->name, text) == 0)
            return row->code;
    }
    return row->code;
}

bool IsSpecialValueMarker(float value)
{
    // Truncation to unsigned 32 bits, as the markers were stored.
    if (!(value >= 0.0f) || value >= 4294967296.0f)
        return false;
    const uint32_t code = static_cast<uint32_t>(value);
    return code == static_cast<uint32_t>(KEYWORD_PARAM_NOT_USED) || code == static_cast<uint32_t>(KEYWORD_PARAM_NOT_KNOWN) ||
           code == static_cast<uint32_t>(KEYWORD_AUTO) || code == static_cast<uint32_t>(KEYWORD_OFF);
}
