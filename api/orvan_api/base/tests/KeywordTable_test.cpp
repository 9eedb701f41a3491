/*
 * Checks a keyword table in both directions, from text to code and from code to text, and the
 * recognition of marker values stored as floats. The upper 16 bits of an ordinary code are its
 * group, so 0x20002 is value 2 of group 0x20000. Markers stand outside the groups: Auto is found
 * even under a group filter.
 */
#include "KeywordTable.h"

#include <gtest/gtest.h>

namespace {

// Two groups with a shared name, the markers, and the end row.
const KeywordTableEntry kTable[] = {
    {0x10000, "False"},  {0x10001, "True"},           {0x20000, "False"},         {0x20001, "True"},
    {0x20002, "Sine"},   {KEYWORD_PARAM_NOT_KNOWN, "PARAM_NOT_KNOWN"}, {KEYWORD_PARAM_NOT_USED, "PARAM_NOT_USED"},
    {KEYWORD_AUTO, "Auto"}, {KEYWORD_OFF, "Off"},      {KEYWORD_PARAM_NOT_KNOWN, ""},
};

} // namespace

TEST(KeywordTableTest, NameToCodeByGroupWithoutCase)
{
    const struct {
        const char* text;
        int32_t filter;
        // With all groups allowed, the first row wins: true gives 0x10001, although group 0x20000
        // has that name too. A name from another group counts as not known.
        int32_t code;
    } cases[] = {
        {"true", KEYWORD_FILTER_ALL_GROUPS, 0x10001},
        {"TRUE", 0x20000, 0x20001},
        {"sine", 0x10000, KEYWORD_PARAM_NOT_KNOWN},
        {"sine", 0x20000, 0x20002},
        {"auto", 0x10000, KEYWORD_AUTO},
        {"True", KEYWORD_FILTER_MARKERS_ONLY, KEYWORD_PARAM_NOT_KNOWN},
        {"Off", KEYWORD_FILTER_MARKERS_ONLY, KEYWORD_OFF},
        {"nothing", KEYWORD_FILTER_ALL_GROUPS, KEYWORD_PARAM_NOT_KNOWN},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetTableKeywordId(c.text, c.filter, kTable), c.code) << c.text << " " << c.filter;
    EXPECT_EQ(GetTableKeywordId(nullptr, 0, kTable), -1);
    const KeywordTableEntry empty[] = {{0x7FFFF800, ""}};
    EXPECT_EQ(GetTableKeywordId("x", 0, empty), 0x7FFFF800);
}

TEST(KeywordTableTest, CodeToNameWithBareValueOrWholeCode)
{
    EXPECT_STREQ(GetTableKeywordName(0x20002, KEYWORD_FILTER_NONE, kTable), "Sine");
    EXPECT_STREQ(GetTableKeywordName(2, 0x20000, kTable), "Sine");
    EXPECT_STREQ(GetTableKeywordName(0x20001, 0x20000, kTable), "True");
    // Value 2 in group 0x10000 would be 0x10002, which has no row.
    EXPECT_STREQ(GetTableKeywordName(2, 0x10000, kTable), "");
    EXPECT_STREQ(GetTableKeywordName(KEYWORD_AUTO, 0x10000, kTable), "Auto");
    EXPECT_STREQ(GetTableKeywordName(KEYWORD_OFF, KEYWORD_FILTER_ALL_GROUPS, kTable), "Off");
    EXPECT_STREQ(GetTableKeywordName(0x10001, KEYWORD_FILTER_ALL_GROUPS, kTable), "");
}

TEST(KeywordTableTest, MarkersAsFloats)
{
    // Floats just below 2^31 are 128 apart, so these differences are exact.
    EXPECT_TRUE(IsSpecialValueMarker(2147483648.0f - 2048.0f));
    EXPECT_TRUE(IsSpecialValueMarker(2147483648.0f - 1024.0f));
    EXPECT_TRUE(IsSpecialValueMarker(2147483648.0f - 3072.0f));
    EXPECT_TRUE(IsSpecialValueMarker(2147483648.0f - 3584.0f));
    EXPECT_FALSE(IsSpecialValueMarker(10.0f));
    EXPECT_FALSE(IsSpecialValueMarker(-1.0f));
    EXPECT_FALSE(IsSpecialValueMarker(1e20f));
}
