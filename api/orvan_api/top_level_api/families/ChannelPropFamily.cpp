#include "source_tag.h"
ORVAN_SOURCE_TAG();

#include "ChannelPropFamily.h"

bool ItemTextReads(ItemText kind, const char* text, KeywordTable values)
{
    if (kind == ItemText::Any)
        return true;
    if (!text)
        return false;
    if (FieldValueOfKeyword(GetTableKeywordId(text, KEYWORD_FILTER_ALL_GROUPS, values)) != KEYWORD_PARAM_NOT_KNOWN)
        return true;
    if (kind == ItemText::NameOrNumber)
        return ScanFloatPrefix(text).has_value();
    return ReadsUnsigned32(text);
}

bool ReadsUnsigned32(const char* text)
{
    const auto value = ScanLongPrefix(text);
    return value && *value >= 0 && *value <= UINT32_MAX;
}

int32_t ReportMissingFamilyProperty(const char* sourceTag, const char* prefix, const char* setter,
                                    const char* message)
{
    const std::string function = std::string(prefix) + setter;
    return ReportMissingProperty(sourceTag, function.c_str(), message);
}
