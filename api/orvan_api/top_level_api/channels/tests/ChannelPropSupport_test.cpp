/*
 * Table-driven GoogleTest cases pin down how keywords, numbers, units and ranges are read from
 * text, how values are written back, and how a value is checked against a property's limits or
 * list of values. Most tests walk a local array of cases and print the failing text or number, so
 * one bad row does not hide the others. The parser tests share a small keyword table, passed in as
 * a lookup callback, and an empty callback that turns keywords off. Later tests build small
 * properties or an XML tree in memory and check the return code together with what was stored. Two
 * tests change the surroundings of the parsers instead: one puts the text against a protected
 * page, the other switches the process locale and has to put it back.
 */
#include "ChannelPropSupport.h"

#include "ApiErrorCodes.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <tuple>

#include <optional>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <locale>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace {

// Markers travel as ordinary floats just below 2^31. Floats in that range are 128 apart, and 3072
// is 24 * 128 while 3584 is 28 * 128, so both constants are exact and can be compared with ==. An
// offset that is not a multiple of 128 would be rounded.
constexpr float kAuto = 2147483648.0f - 3072.0f;
constexpr float kOff = 2147483648.0f - 3584.0f;
constexpr UnitCode kMilliVolt = 0x00011003;

// Two keyword groups, told apart by the upper 16 bits of the code, plus markers that belong to no
// group. "True" and "Sine" are here so that tests can show ordinary keywords being refused where a
// marker is required.
const KeywordTableEntry kFamily[] = {
    {0x10000, "False"},
    {0x10001, "True"},
    {0x20001, "Sine"},
    {KEYWORD_PARAM_NOT_KNOWN, "PARAM_NOT_KNOWN"},
    {KEYWORD_PARAM_NOT_USED, "PARAM_NOT_USED"},
    {KEYWORD_AUTO, "Auto"},
    {KEYWORD_OFF, "Off"},
    {KEYWORD_PARAM_NOT_KNOWN, ""},
};

int32_t FamilyLookup(const char* word, int32_t filter) { return GetTableKeywordId(word, filter, kFamily); }

const KeywordLookup kLookup = FamilyLookup;
// Default constructed and therefore empty: parsers given this one must treat a word such as "Auto"
// as unreadable instead of calling the lookup.
const KeywordLookup kNoLookup;

} // namespace

// Text to code ignores case and follows the order of adding, while the filter selects a group by
// its upper bits. Code to name joins code and qualifier before searching. Eight entries are
// expected because neither a repeated name nor a repeated code replaces an earlier entry.
TEST(KeywordMapTest, LookupsBothWays)
{
    KeywordMap map;
    // Added out of code order; "True" in two groups, one code with two names.
    map.Add(0x20001, "True");
    map.Add(0x10001, "true");
    map.Add(0x10000, "False");
    map.Add(0x20002, "Sine");
    map.Add(0x30001, "On");
    map.Add(0x30001, "Yes");
    map.Add(KEYWORD_AUTO, "Auto");
    map.Add(KEYWORD_OFF, "Off");
    ASSERT_EQ(map.size(), 8u);

    const struct {
        const char* text;
        int32_t filter;
        // The low bits of a filter do not count: 0x20005 still selects group 0x20000 and finds
        // 0x20001. Markers are found under a group filter too, so "auto" with 0x10000 succeeds,
        // whereas "sine" with that filter fails because its code lies in group 0x20000.
        int32_t code;
    } ids[] = {
        {"TRUE", KEYWORD_FILTER_ALL_GROUPS, 0x20001}, // the first one added
        {"True", 0x10000, 0x10001},
        {"true", 0x20005, 0x20001},
        {"sine", 0x10000, KEYWORD_PARAM_NOT_KNOWN},
        {"SINE", 0x20000, 0x20002},
        {"yes", 0x30000, 0x30001},
        {"auto", 0x10000, KEYWORD_AUTO},
        {"True", KEYWORD_FILTER_MARKERS_ONLY, KEYWORD_PARAM_NOT_KNOWN},
        {"off", KEYWORD_FILTER_MARKERS_ONLY, KEYWORD_OFF},
        {"nothing", KEYWORD_FILTER_ALL_GROUPS, KEYWORD_PARAM_NOT_KNOWN},
        {"", KEYWORD_FILTER_ALL_GROUPS, KEYWORD_PARAM_NOT_KNOWN},
    };
    for (const auto& c : ids)
        EXPECT_EQ(GetKeywordId(c.text, c.filter, map), c.code) << c.text << " " << std::hex << c.filter;
    EXPECT_EQ(GetKeywordId(nullptr, KEYWORD_FILTER_ALL_GROUPS, map), -1);

    const struct {
        int32_t code;
        int32_t qualifier;
        // The qualifier supplies the group bits of a short code: 2 with 0x20000 gives 0x20002. A
        // full code may be passed with its own group as well; 0x20002 with 0x20000 must stay
        // 0x20002, which a plain addition would turn into 0x40002. A code that is not found gives
        // an empty name, not null.
        const char* name;
    } names[] = {
        {0x20002, 0, "Sine"},
        {2, 0x20000, "Sine"},
        {0x20002, 0x20000, "Sine"},
        {0x20002, KEYWORD_FILTER_ALL_GROUPS, "Sine"},
        {2, KEYWORD_FILTER_ALL_GROUPS, ""},
        {1, 0x30000, "On"}, // the first name of a code
        {0x10001, 0, "true"},
        {KEYWORD_AUTO, 0, "Auto"},
        {0x40001, 0, ""},
    };
    for (const auto& c : names)
        EXPECT_STREQ(GetKeywordName(c.code, c.qualifier, map), c.name) << std::hex << c.code << " " << c.qualifier;
}

// A number must use up the text to its end; otherwise the first word is tried as a marker. When
// both fail the result is null and the target becomes 0, so callers have to test the pointer to
// tell a failure from a real zero.
TEST(ParseFloatOrKeywordTest, NumbersAndKeywords)
{
    const struct {
        const char* text;
        bool withLookup;
        bool ok;
        // Values are compared exactly. 1e-40 is below the normal float range but still
        // representable, so it is accepted, while 1e-50 would become 0 and is refused.
        // "PARAM_NOT_USED" and "PARAM_NOT_KNOWN" are in the table yet are refused as values, and
        // "True" fails because the lookup is asked for markers only.
        float value;
    } cases[] = {
        {"12.5", false, true, 12.5f},
        {" \t12.5", false, true, 12.5f},
        {"-2.5e-1", false, true, -0.25f},
        {"+4", false, true, 4.0f},
        {".5", false, true, 0.5f},
        {"0x10", false, true, 16.0f},
        {"1e-40", false, true, 1e-40f},
        {"12.5 ", false, false, 0.0f},   // nothing may follow the number, not even a blank
        {"12.5 ", true, false, 0.0f},    // and the word 12.5 is no keyword
        {"12.5x", true, false, 0.0f},
        {"12,5", false, false, 0.0f},
        {"+-4", false, false, 0.0f},
        {"1e39", false, false, 0.0f},    // beyond the float range
        {"-1e39", false, false, 0.0f},
        {"1e-50", false, false, 0.0f},   // too small for a float
        {"", true, false, 0.0f},
        {"off", true, true, kOff},
        {"AUTO", true, true, kAuto},
        {"  Auto  next", true, true, kAuto}, // the first word counts
        {"Auto", false, false, 0.0f},
        {"PARAM_NOT_USED", true, false, 0.0f},
        {"PARAM_NOT_KNOWN", true, false, 0.0f},
        {"True", true, false, 0.0f},
    };
    for (const auto& c : cases) {
        // Starts at a value that no case expects, so a target that was left alone cannot pass as
        // one set to 0.
        float out = 99.0f;
        const float* result = ParseFloatOrKeyword(&out, c.text, c.withLookup ? kLookup : kNoLookup);
        EXPECT_EQ(result != nullptr, c.ok) << "'" << c.text << "'";
        if (c.ok) {
            EXPECT_EQ(result, &out);
        }
        EXPECT_EQ(out, c.value) << "'" << c.text << "'";
    }

    // A null text is treated differently from an unreadable one: the target keeps its old value
    // instead of being cleared.
    float untouched = 99.0f;
    EXPECT_EQ(ParseFloatOrKeyword(&untouched, nullptr, kLookup), nullptr);
    EXPECT_EQ(untouched, 99.0f);
    EXPECT_EQ(ParseFloatOrKeyword(nullptr, "1", kLookup), nullptr);
}

// Records what the parser hands to the callback. Leading blanks are dropped and the word ends at
// the next blank, but a tab inside it does not end it, hence "a\tb". A text of blanks has no word
// and the callback receives null, so a lookup must be able to take a null pointer.
TEST(ParseFloatOrKeywordTest, LookupGetsTheFirstWordOrNull)
{
    std::vector<std::string> words;
    const KeywordLookup recorder = [&words](const char* word, int32_t filter) {
        EXPECT_EQ(filter, KEYWORD_FILTER_MARKERS_ONLY);
        // A std::string must not be built from a null pointer, so null is recorded under a visible
        // name.
        words.push_back(word ? word : "<null>");
        return KEYWORD_OFF;
    };
    float out = 0.0f;
    for (const char* text : {"  Auto  next", "word", "   ", "a\tb c"})
        ParseFloatOrKeyword(&out, text, recorder);
    EXPECT_EQ(words, (std::vector<std::string>{"Auto", "word", "<null>", "a\tb"}));
}

// The number decides success, the unit does not: an unknown unit or anything behind the unit still
// returns the value, with UNIT_NONE. "1.5 V " is such a case, since the trailing blank becomes
// part of the unit name. A marker gets UNIT_KEYWORD, which separates it from a large measured
// value.
TEST(ParseValueUnitTest, NumbersWithUnits)
{
    const struct {
        const char* text;
        bool withLookup;
        bool ok;
        float value;
        UnitCode unit;
    } cases[] = {
        {"1.5 V", false, true, 1.5f, UNIT_VOLT},
        {"1.5V", false, true, 1.5f, UNIT_VOLT},
        {"1e3 mV", false, true, 1000.0f, kMilliVolt},
        {"\t-3 mA", false, true, -3.0f, 0x00021003},
        {"10 %o", false, true, 10.0f, 0x00090001},
        {"2 kHZ", false, true, 2.0f, 0x00040003},
        {"2 kHz", false, true, 2.0f, UNIT_NONE},  // unit names keep their case
        {"1.5 V x", false, true, 1.5f, UNIT_NONE},
        {"1.5 V ", false, true, 1.5f, UNIT_NONE},
        {"42", false, true, 42.0f, UNIT_NONE},
        {"Auto", true, true, kAuto, UNIT_KEYWORD},
        {"off", true, true, kOff, UNIT_KEYWORD},
        {"Auto", false, false, 0.0f, UNIT_NONE},
        {"PARAM_NOT_USED", true, false, 0.0f, UNIT_NONE},
        {"V", true, false, 0.0f, UNIT_NONE},
        {"1e39 V", true, false, 0.0f, UNIT_NONE},
        {"", true, false, 0.0f, UNIT_NONE},
    };
    for (const auto& c : cases) {
        // Preset to 7 A so that the failing rows prove that both value and unit are reset.
        // ParseScalar must give the same pair, but having no pointer to return it reports a
        // failure just as 0 with UNIT_NONE.
        Scalar out(7.0f, UNIT_AMPERE);
        const Scalar* result = ParseValueUnit(&out, c.text, c.withLookup ? kLookup : kNoLookup);
        EXPECT_EQ(result != nullptr, c.ok) << "'" << c.text << "'";
        EXPECT_EQ(out.Val, c.value) << "'" << c.text << "'";
        EXPECT_EQ(out.Unit, c.unit) << "'" << c.text << "'";

        const Scalar parsed = ParseScalar(c.text, c.withLookup ? kLookup : kNoLookup);
        EXPECT_EQ(parsed.Val, c.value) << "'" << c.text << "'";
        EXPECT_EQ(parsed.Unit, c.unit) << "'" << c.text << "'";
    }

    Scalar out(7.0f, UNIT_AMPERE);
    EXPECT_EQ(ParseValueUnit(&out, nullptr, kLookup), nullptr);
    EXPECT_EQ(out.Unit, UNIT_NONE);
    EXPECT_EQ(ParseValueUnit(nullptr, "1 V", kLookup), nullptr);
    EXPECT_EQ(ParseScalar(nullptr, kLookup).Unit, UNIT_NONE);
}

// The cut is made at the first "..", so "1...5" becomes "1" and ".5", and "a..b..c" keeps "b..c"
// whole. The two sides are not alike: a missing first part is an empty string, a missing second
// part is an empty optional.
TEST(SplitRangeTest, Parts)
{
    const struct {
        const char* text;
        const char* first;
        const char* second; // null: no second part
    } cases[] = {
        {"0..10", "0", "10"}, {"10", "10", nullptr}, {"..5", "", "5"}, {"5..", "5", nullptr},
        {"1...5", "1", ".5"}, {"a..b..c", "a", "b..c"}, {"", "", nullptr},
    };
    for (const auto& c : cases) {
        const auto parts = SplitRange(c.text);
        // Stops the test here, because the lines below dereference the optional.
        ASSERT_TRUE(parts.has_value()) << c.text;
        EXPECT_EQ(parts->first, c.first) << c.text;
        EXPECT_EQ(parts->second.has_value(), c.second != nullptr) << c.text;
        if (c.second && parts->second) {
            EXPECT_EQ(*parts->second, c.second) << c.text;
        }
    }
    EXPECT_FALSE(SplitRange(nullptr).has_value());
}

// A single readable bound is mirrored around zero, so "10" means -10 to 10 and "5..x" is read like
// "5..". Two readable bounds are put in order: "-1e3..-2e3" gives -2000 to -1000. It fails when
// neither side can be read.
TEST(ParseValueRangeTest, Bounds)
{
    const struct {
        const char* text;
        bool ok;
        float min, max;
    } cases[] = {
        {"10", true, -10.0f, 10.0f},   {"0..10", true, 0.0f, 10.0f},  {"10..0", true, 0.0f, 10.0f},
        {"..5", true, -5.0f, 5.0f},    {"5..", true, -5.0f, 5.0f},    {"5..x", true, -5.0f, 5.0f},
        {"-2..3.5", true, -2.0f, 3.5f}, {"-1e3..-2e3", true, -2000.0f, -1000.0f},
        {"x..y", false, 0, 0},         {"", false, 0, 0},              {"..", false, 0, 0},
        {"PARAM_NOT_USED", false, 0, 0}, {"1e39", false, 0, 0},
    };
    for (const auto& c : cases) {
        float min = 99.0f, max = 99.0f;
        const float* result = ParseValueRange(&min, &max, c.text, kLookup);
        EXPECT_EQ(result != nullptr, c.ok) << c.text;
        if (!c.ok)
            continue;
        EXPECT_EQ(result, &min);
        EXPECT_EQ(min, c.min) << c.text;
        EXPECT_EQ(max, c.max) << c.text;
    }

    // A marker sets the minimum only.
    float min = 0.0f, max = 99.0f;
    ASSERT_NE(ParseValueRange(&min, &max, "Auto", kLookup), nullptr);
    EXPECT_EQ(min, kAuto);
    EXPECT_EQ(max, 99.0f);

    EXPECT_EQ(ParseValueRange(nullptr, &max, "1", kLookup), nullptr);
    EXPECT_EQ(ParseValueRange(&min, nullptr, "1", kLookup), nullptr);
    EXPECT_EQ(ParseValueRange(&min, &max, nullptr, kLookup), nullptr);
}

// Stricter than the range without units: a leading "..5 V" and an unreadable second part as in "1
// V..x" are refused, not mirrored. At least one bound must carry a unit, which the other one
// borrows, so "1..10 V" starts at 1 V. Volt with ampere is refused.
TEST(ParseScalarRangeTest, BoundsWithUnits)
{
    const struct {
        const char* text;
        bool ok;
        // Ordering compares scaled quantities, not bare numbers: 500 mV is 0.5 V and so stays
        // below 1 V although 500 is greater than 1. After sorting, each bound keeps the unit it
        // was written with. A marker fills both bounds here, unlike in ParseValueRange.
        Scalar low, high;
    } cases[] = {
        {"10 V", true, {-10.0f, UNIT_VOLT}, {10.0f, UNIT_VOLT}},
        {"10 V..", true, {-10.0f, UNIT_VOLT}, {10.0f, UNIT_VOLT}},
        {"1..10 V", true, {1.0f, UNIT_VOLT}, {10.0f, UNIT_VOLT}},
        {"500 mV..1 V", true, {500.0f, kMilliVolt}, {1.0f, UNIT_VOLT}},
        {"1 V..500 mV", true, {500.0f, kMilliVolt}, {1.0f, UNIT_VOLT}},
        {"-5 mA..5", true, {-5.0f, 0x00021003}, {5.0f, 0x00021003}},
        {"10 V..0", true, {0.0f, UNIT_VOLT}, {10.0f, UNIT_VOLT}}, // an explicit 0 stays a bound
        {"0..10 V", true, {0.0f, UNIT_VOLT}, {10.0f, UNIT_VOLT}},
        {"Auto", true, {kAuto, UNIT_KEYWORD}, {kAuto, UNIT_KEYWORD}},
        {"1 V..2 A", false, {}, {}},
        {"1..2", false, {}, {}},
        {"..5 V", false, {}, {}},
        {"", false, {}, {}},
        {"1 V..x", false, {}, {}},
        {"PARAM_NOT_USED", false, {}, {}},
    };
    for (const auto& c : cases) {
        Scalar low(99.0f, UNIT_HERTZ), high(99.0f, UNIT_HERTZ);
        const Scalar* result = ParseScalarRange(&low, &high, c.text, kLookup);
        EXPECT_EQ(result != nullptr, c.ok) << c.text;
        if (!c.ok)
            continue;
        EXPECT_EQ(result, &low);
        EXPECT_EQ(low.Val, c.low.Val) << c.text;
        EXPECT_EQ(low.Unit, c.low.Unit) << c.text;
        EXPECT_EQ(high.Val, c.high.Val) << c.text;
        EXPECT_EQ(high.Unit, c.high.Unit) << c.text;
    }
    Scalar low, high;
    EXPECT_EQ(ParseScalarRange(nullptr, &high, "1 V", kLookup), nullptr);
    EXPECT_EQ(ParseScalarRange(&low, nullptr, "1 V", kLookup), nullptr);
    EXPECT_EQ(ParseScalarRange(&low, &high, nullptr, kLookup), nullptr);
}

TEST(FormatKeywordValueTest, NamesAndNumbers)
{
    // The marker test has to come before the cast, because converting a float outside the int32_t
    // range is undefined. The empty name returned for ordinary numbers tells the formatter to
    // print the number.
    const KeywordNameLookup markerNames = [](float value) -> const char* {
        return IsSpecialValueMarker(value) ? GetTableKeywordName(static_cast<int32_t>(value), 0, kFamily) : "";
    };
    const struct {
        float value;
        UnitCode unit;
        bool withNames;
        // Numbers carry six significant digits and an upper case exponent, so 1234567 becomes
        // 1.23457E+06. The blank before the unit is written even when there is no unit, and a
        // named marker still gets its unit, as in "Off V".
        const char* text;
    } cases[] = {
        {0.5f, UNIT_VOLT, false, "0.5 V"},
        {0.5f, UNIT_VOLT, true, "0.5 V"},
        {1e6f, UNIT_HERTZ, false, "1E+06 Hz"},
        {1.5e-5f, UNIT_SECOND, false, "1.5E-05 sec"},
        {1234567.0f, UNIT_HERTZ, false, "1.23457E+06 Hz"},
        {-100.0f, kMilliVolt, false, "-100 mV"},
        {100.0f, UNIT_NONE, false, "100 "},
        {kAuto, UNIT_NONE, true, "Auto "},
        {kOff, UNIT_VOLT, true, "Off V"},
        {kAuto, UNIT_NONE, false, "2.14748E+09 "},
    };
    for (const auto& c : cases) {
        // Old content must be replaced, not appended to.
        std::string out = "old";
        EXPECT_EQ(FormatKeywordValue(&out, c.value, c.unit, c.withNames ? markerNames : KeywordNameLookup()), 0);
        EXPECT_EQ(out, c.text);
    }
    EXPECT_EQ(FormatKeywordValue(nullptr, 1.0f, UNIT_VOLT, markerNames), ERR_INVALID_VALUE);
}

// The "%f", "%d" and "%ld" readings of the setters: a number at the start
// of the text, refused when it does not fit its type.
TEST(PrefixNumbersTest, LeadingNumbersThatFitTheirType)
{
    const struct {
        const char* text;
        std::optional<float> number;
        std::optional<int32_t> integer;
        // The three readings may disagree on one text. "1e39" is too large for a float, but the
        // integer readings stop at the "e" and give 1. 2147483648 is one above INT32_MAX and fails
        // only as int32_t; 9223372036854775808 is one above INT64_MAX and fails for both integer
        // types.
        std::optional<int64_t> wide;
    } cases[] = {
        {"12abc", 12.0f, 12, 12},
        {"  -2.5 V", -2.5f, -2, -2},
        {"abc", std::nullopt, std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt, std::nullopt},
        {"-", std::nullopt, std::nullopt, std::nullopt},
        {"1e39", std::nullopt, 1, 1},
        {"2147483647", 2147483647.0f, INT32_MAX, INT32_MAX},
        {"2147483648", 2147483648.0f, std::nullopt, 2147483648LL},
        {"-2147483648", -2147483648.0f, INT32_MIN, INT32_MIN},
        {"9223372036854775808", 9223372036854775808.0f, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ScanFloatPrefix(c.text), c.number) << c.text;
        EXPECT_EQ(ScanIntPrefix(c.text), c.integer) << c.text;
        EXPECT_EQ(ScanLongPrefix(c.text), c.wide) << c.text;
    }
    EXPECT_EQ(ScanFloatPrefix(nullptr), std::nullopt);
    EXPECT_EQ(ScanIntPrefix(nullptr), std::nullopt);
}

// Markers are written by name and other values with seven significant digits: 1234.5678 gives
// 1234.568, and 12345678 needs an exponent because it has eight digits. FieldValueOfKeyword strips
// the group, so 0x90001 becomes 1, but leaves markers and -1 whole.
TEST(ChannelValueTextTest, MarkersAndNumbers)
{
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {MarkerFloat(KEYWORD_PARAM_NOT_USED), "PARAM_NOT_USED"},
        {MarkerFloat(KEYWORD_PARAM_NOT_KNOWN), "PARAM_NOT_KNOWN"},
        {MarkerFloat(KEYWORD_AUTO), "Auto"},
        {MarkerFloat(KEYWORD_OFF), "Off"},
        {1234.5678f, "1234.568"},
        {12345678.0, "1.234568E+07"},
        {0.25, "0.25"},
        {-3.0, "-3"},
        {65536.0, "65536"},
        {1.0 / 3.0, "0.3333333"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatChannelFloat(c.value), c.text) << c.value;
    EXPECT_EQ(FormatGeneral(0.8f, 6), "0.8");
    EXPECT_EQ(FormatFixed(51.2e6, 4), "51200000.0000");
    EXPECT_TRUE(IsParamNotUsed(MarkerFloat(KEYWORD_PARAM_NOT_USED)));
    EXPECT_FALSE(IsParamNotUsed(-1.0f));
    EXPECT_TRUE(IsParamNotUsed(kParamNotUsed));
    EXPECT_EQ(FieldValueOfKeyword(0x90001), 1);
    EXPECT_EQ(FieldValueOfKeyword(KEYWORD_OFF), KEYWORD_OFF);
    EXPECT_EQ(FieldValueOfKeyword(-1), -1);
}

// The parsers read nothing behind the end of their text: each text is placed
// so that its terminator is the last readable byte before a guard page.
TEST(ValueParsersTest, StayInsideTheirText)
{
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    void* mapping = mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(mapping, MAP_FAILED);
    char* base = static_cast<char*>(mapping);
    // Any access to the second page now ends the process with a memory fault, so an overrun shows
    // up at once instead of reading some neighbouring byte.
    ASSERT_EQ(mprotect(base + page, page, PROT_NONE), 0);

    // Several texts break off where a number could go on, such as "1.5e", "0x" and "-", since that
    // is where a parser is tempted to look one character too far.
    for (const char* source : {"", "1.5", "1.5 V", "1.5e", "0x", "-", "Auto", "  ", "0..10", "10 V..", "5..", "..",
                               "1e3 mV..2 V", "12", "-7x", "+"}) {
        const size_t size = std::strlen(source) + 1;
        // The size includes the terminator. "1.5" takes 4 bytes and starts at base + page - 4,
        // which puts its terminator at base + page - 1. The results of the calls below do not
        // matter; reaching the end with the text unchanged is the test.
        char* text = base + page - size;
        std::memcpy(text, source, size);
        float f = 0.0f, g = 0.0f;
        Scalar s, t;
        std::string formatted;
        ParseFloatOrKeyword(&f, text, kLookup);
        ParseValueUnit(&s, text, kLookup);
        ParseScalar(text, kLookup);
        SplitRange(text);
        ParseValueRange(&f, &g, text, kLookup);
        ParseScalarRange(&s, &t, text, kLookup);
        ScanFloatPrefix(text);
        ScanIntPrefix(text);
        ScanLongPrefix(text);
        EXPECT_EQ(std::strcmp(text, source), 0);
    }
    munmap(mapping, 2 * page);
}

// Numbers use the decimal point whatever the process locale says.
TEST(ValueParsersTest, DecimalPointUnderACommaLocale)
{
    // Copied into a string because later setlocale calls may overwrite the buffer behind the
    // returned pointer.
    const std::string saved = std::setlocale(LC_NUMERIC, nullptr);
    const char* found = nullptr;
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE", "fr_FR.UTF-8", "fr_FR.utf8", "nl_NL.UTF-8",
                             "es_ES.UTF-8", "it_IT.UTF-8", "ru_RU.UTF-8", "pt_BR.UTF-8"}) {
        // setlocale returns null for a locale that is not installed and then changes nothing. The
        // decimal point is checked as well, since the name alone does not prove that a comma is
        // used.
        if (std::setlocale(LC_NUMERIC, name) && std::strcmp(std::localeconv()->decimal_point, ",") == 0) {
            found = name;
            break;
        }
    }
    if (!found) {
        // Needed on this path too: a locale may have been set successfully and then rejected for
        // its decimal point.
        std::setlocale(LC_NUMERIC, saved.c_str());
        GTEST_SKIP() << "no locale with a decimal comma is installed (locale -a); the process locale cannot be switched";
    }
    // setlocale steers the C functions, while C++ streams take their decimal point from a numpunct
    // facet, so both have to be switched. The std::locale that receives the facet owns it and
    // deletes it.
    struct CommaDecimal : std::numpunct<char> {
        char do_decimal_point() const override { return ','; }
    };
    const std::locale savedGlobal = std::locale::global(std::locale(std::locale::classic(), new CommaDecimal));
    // The locale is in force: the C library now stops at the point.
    EXPECT_EQ(std::strtof("12.5", nullptr), 12.0f) << found;

    float f = 0.0f, g = 0.0f;
    ASSERT_NE(ParseFloatOrKeyword(&f, "12.5", kNoLookup), nullptr);
    EXPECT_EQ(f, 12.5f);
    EXPECT_EQ(ParseFloatOrKeyword(&f, "12,5", kNoLookup), nullptr);
    Scalar s, t;
    ASSERT_NE(ParseValueUnit(&s, "1.5 V", kNoLookup), nullptr);
    EXPECT_EQ(s.Val, 1.5f);
    EXPECT_EQ(s.Unit, UNIT_VOLT);
    ASSERT_NE(ParseValueRange(&f, &g, "0.25..1.5", kNoLookup), nullptr);
    EXPECT_EQ(f, 0.25f);
    EXPECT_EQ(g, 1.5f);
    ASSERT_NE(ParseScalarRange(&s, &t, "0.5 V", kNoLookup), nullptr);
    EXPECT_EQ(s.Val, -0.5f);
    std::string out;
    FormatKeywordValue(&out, 0.5f, UNIT_VOLT, KeywordNameLookup());
    EXPECT_EQ(out, "0.5 V");
    // Created after the global locale was replaced, because a stream takes over the global locale
    // at construction. The operator must therefore override the comma itself.
    std::ostringstream os;
    os << Scalar(1.5f, UNIT_VOLT);
    EXPECT_EQ(os.str(), "1.5 V");

    // This order matters: making a named locale global also sets the C locale for every category,
    // which would undo an LC_NUMERIC restored earlier.
    std::locale::global(savedGlobal);
    std::setlocale(LC_NUMERIC, saved.c_str());
}

// ---------------------------------------------------------------------------
// Checks against a property of the model

namespace {

void AddElement(Prop::Property& property, Prop::Attribute value)
{
    Prop::Element element;
    element.value = std::move(value);
    property.elements.push_back(std::move(element));
}

Prop::Property FloatList(std::initializer_list<float> values)
{
    Prop::Property property;
    for (const float v : values)
        AddElement(property, Prop::Attribute(v));
    return property;
}

} // namespace

// Both limits are needed, and they are given as texts. A value above the maximum stores the
// maximum with code 10, one below the minimum stores the minimum with code 11. With one limit
// missing the answer is -99, and neither target nor flag is touched.
TEST(PropChecksTest, ClampToTheProgrammableRange)
{
    Prop::Property range;
    range.attributes.emplace("ProgMin", Prop::Attribute("0"));
    range.attributes.emplace("progmax", Prop::Attribute("100"));  // the names without regard to case
    EXPECT_TRUE(HasProgRange(range));
    for (const auto& [value, stored, rc] : {std::tuple{150.0f, 100.0f, 10}, {-1.0f, 0.0f, 11}, {50.0f, 50.0f, 0}}) {
        uint8_t flag = 0;
        float target = 50.0f;  // already the value in the last case: the flag still rises
        EXPECT_EQ(ClampToProgRange(&flag, &target, value, range), rc) << value;
        EXPECT_EQ(target, stored) << value;
        EXPECT_EQ(flag, 1) << value;
    }
    Prop::Property half;
    half.attributes.emplace("ProgMin", Prop::Attribute("0"));
    EXPECT_FALSE(HasProgRange(half));
    uint8_t flag = 0;
    float target = 7.0f;
    EXPECT_EQ(ClampToProgRange(&flag, &target, 1.0f, half), -99);
    EXPECT_EQ(target, 7.0f);
    EXPECT_EQ(flag, 0);
}

TEST(PropChecksTest, MinMaxAndNeighboursSkipMarkersAndTakeTheFirstOfEquals)
{
    // Off is a float of about 2.1e9 and would win as maximum if markers counted. Without it and
    // the text, 100 at index 2 and 1 at index 3 are the extremes; their repeats at 4 and 5 lose to
    // the earlier index.
    Prop::Property list = FloatList({10.0f, MarkerFloat(KEYWORD_OFF), 100.0f, 1.0f, 100.0f, 1.0f});
    AddElement(list, Prop::Attribute("500"));  // a text has no number
    const PropMinMax extremes = GetMinMaxPropValue(list);
    EXPECT_EQ(extremes.minIndex, 3);
    EXPECT_EQ(extremes.minValue, 1.0f);
    EXPECT_EQ(extremes.maxIndex, 2);
    EXPECT_EQ(extremes.maxValue, 100.0f);
    const PropMinMax none = GetMinMaxPropValue(FloatList({}));
    EXPECT_EQ(none.minIndex, -1);
    EXPECT_EQ(none.maxIndex, -1);

    const struct {
        float value;
        int higher;     // index found by FindNextHigherValue
        // Both searches accept an equal value, so 100 finds index 2 in either direction. For 5 the
        // neighbours are 10 at index 0 and 1 at index 3. An index of -1 means that there is no
        // value on that side.
        int lower;      // FindNextLowerValue without zero
    } cases[] = {{5.0f, 0, 3}, {100.0f, 2, 2}, {1000.0f, -1, 2}, {0.5f, 3, -1}, {1.0f, 3, 3}};
    for (const auto& c : cases) {
        EXPECT_EQ(FindNextHigherValue(c.value, list).index, c.higher) << c.value;
        EXPECT_EQ(FindNextLowerValue(c.value, list, false).index, c.lower) << c.value;
    }
    const Prop::Property zero = FloatList({0.0f, 10.0f});
    EXPECT_EQ(FindNextLowerValue(5.0f, zero, false).index, -1);
    const PropFound withZero = FindNextLowerValue(5.0f, zero, true);
    EXPECT_EQ(withZero.index, 0);
    EXPECT_EQ(withZero.found, 0.0f);
}

// Snapping to a listed value answers -11, a request above the list gives 10, one below it 11, and
// an exact hit 0.
TEST(PropChecksTest, SnapUpAndDown)
{
    const Prop::Property down = FloatList({0.0f, 10.0f, 100.0f});
    const Prop::Property up = FloatList({1.0f, 10.0f, 100.0f});
    const struct {
        bool higher;
        const Prop::Property& list;
        float value, stored;
        int rc;
    } cases[] = {
        {false, down, 5.0f, 0.0f, -11},  // no non-zero value at or below 5: the minimum
        {false, down, 50.0f, 10.0f, -11},
        {false, down, 1000.0f, 100.0f, 10},
        {false, down, -5.0f, 0.0f, 11},
        {false, down, 10.0f, 10.0f, 0},
        {true, up, 5.0f, 10.0f, -11},
        {true, up, 1000.0f, 100.0f, 10},
        {true, up, 0.5f, 1.0f, 11},
        {true, up, 100.0f, 100.0f, 0},
    };
    for (const auto& c : cases) {
        uint8_t flag = 0;
        float target = 10.0f;
        const int rc = c.higher ? AdjustFloatToHigher(&flag, &target, c.value, c.list)
                                : AdjustFloatToLowerNoZero(&flag, &target, c.value, c.list);
        EXPECT_EQ(rc, c.rc) << c.higher << " " << c.value;
        EXPECT_EQ(target, c.stored) << c.higher << " " << c.value;
        // The flag rises only when the stored value differs from the old one, unlike in
        // ClampToProgRange. Asking for 50 going down stores 10, which the target already held, so
        // the flag stays 0 although the code is -11.
        EXPECT_EQ(flag, c.stored != 10.0f ? 1 : 0) << c.higher << " " << c.value;
    }
    // A span matches when both ends are the value.
    Prop::Property spans;
    AddElement(spans, Prop::Attribute(Prop::ValueSpan{5.0f, 5.0f}));
    float target = 0.0f;
    EXPECT_EQ(AdjustFloatToHigherProp(nullptr, &target, 5.0f, spans), 0);
    EXPECT_EQ(target, 5.0f);

    // A target that holds the not-used marker is left alone and answered with -10, so a setting
    // that does not apply is not overwritten by a number.
    float unused = MarkerFloat(KEYWORD_PARAM_NOT_USED);
    uint8_t flag = 0;
    EXPECT_EQ(AdjustFloatToLower(&flag, &unused, 5.0f, down, 0), -10);
    EXPECT_EQ(unused, MarkerFloat(KEYWORD_PARAM_NOT_USED));
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(AdjustFloatToHigher(&flag, nullptr, 5.0f, up), 12);
    // A list without numbers: the value is stored as asked, the answer 100010.
    target = 3.0f;
    EXPECT_EQ(AdjustFloatToHigher(&flag, &target, 7.0f, Prop::Property()), ERR_INTERNAL_ERROR);
    EXPECT_EQ(target, 7.0f);
}

TEST(PropChecksTest, MembersAreUnsignedValues)
{
    Prop::Property list;
    for (const uint32_t v : {0u, 3u})
        AddElement(list, Prop::Attribute(v));
    EXPECT_TRUE(IsPropMember(list, 3));
    EXPECT_FALSE(IsPropMember(list, 1));
    // An empty list has no members, not even 0.
    EXPECT_FALSE(IsPropMember(Prop::Property(), 0));
}

// The sign picks the kind and the size picks the reason: 10, 11 and 12 become errors of the item,
// -10 and -11 become warnings. Zero and codes that are already complete, such as
// ERR_INTERNAL_ERROR, pass through unchanged.
TEST(ChannelResultTest, CheckResultsBecomeTheItemsCodes)
{
    const struct {
        int32_t classItem, check, code;
    } cases[] = {
        {1214, 10, ERROR_AI_LPFILTER_VAL_TO_HIGH},    {1214, 11, ERROR_AI_LPFILTER_VAL_TO_LOW},
        {1214, 12, ERROR_AI_LPFILTER_VAL_NOT_VALID},  {1214, -10, WARNING_AI_LPFILTER_VAL_NOT_USED},
        {1217, -11, WARNING_AI_HPFILTER_VAL_ADJUSTED}, {1214, 0, 0},
        {1214, ERR_INTERNAL_ERROR, ERR_INTERNAL_ERROR},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ComposeChannelResult(c.classItem, c.check), c.code) << c.classItem << " " << c.check;
    EXPECT_EQ(ChannelError(1211, kReasonNotValid), ERROR_AI_MODE_NOT_VALID);
    // A reason is read together with its kind: the number that means too high in an error means
    // not used in a warning.
    EXPECT_EQ(ChannelWarning(1210, kReasonToHigh), WARNING_AI_USED_NOT_USED);
}

// Node texts are compared as values, so blanks around 20000 do not matter and "OFF" matches the
// marker in any case. The codes separate a list without a match (ERR_INTERNAL_ERROR) from a path
// that is missing or has no children (ERR_TARGET_UNKNOWN).
TEST(ValueNodeTest, ChildrenByValue)
{
    pugi::xml_document document;
    ASSERT_TRUE(document.load_string(R"(<Board><Variable>
        <LPFlt><ID0>1000</ID0><ID1>abc</ID1><Value>20000</Value><ID3> 20000 </ID3><ID4>OFF</ID4><ID5>1e3x</ID5></LPFlt>
        <Empty/></Variable></Board>)"));
    const pugi::xml_node root = document.document_element();
    const struct {
        float value;
        const char* path;
        int32_t rc;
        int32_t id;
    } cases[] = {
        {1000.0f, "Variable/LPFlt", 0, 0},
        {20000.0f, "Variable/LPFlt", 0, 3},  // "Value" matches but is no ID node
        {MarkerFloat(KEYWORD_OFF), "Variable/LPFlt", 0, 4},
        {5.0f, "Variable/LPFlt", ERR_INTERNAL_ERROR, -1},
        {1000.0f, "Variable/Empty", ERR_TARGET_UNKNOWN, -1},
        {1000.0f, "Variable/None", ERR_TARGET_UNKNOWN, -1},
    };
    for (const auto& c : cases) {
        // The ID starts at 7 to show that a failed search resets it to -1.
        _sValNode node{7, 0.0f};
        EXPECT_EQ(FindValNodeUnder(c.value, root, c.path, &node), c.rc) << c.path << " " << c.value;
        EXPECT_EQ(node.ID, c.id) << c.path << " " << c.value;
        if (c.rc == 0) {
            EXPECT_EQ(node.fVal, c.value);
        }
    }
    EXPECT_EQ(FindValNodeUnder(1000.0f, root, "Variable/LPFlt", nullptr), ERR_PARAM_INVALID);
}

// The reference carries two pointers, one of them null, and Assign writes through the one that is
// set. The float field receives 2^31 - 1024, a multiple of 128 and therefore exact, so
// IsParamNotUsed still recognises it after the conversion.
TEST(DefaultFieldRefTest, IntegerOrFloatField)
{
    uint32_t integer = 1;
    float number = 1.0f;
    DefaultFieldRef{&integer, nullptr}.Assign(kParamNotUsed);
    DefaultFieldRef{nullptr, &number}.Assign(kParamNotUsed);
    EXPECT_EQ(integer, kParamNotUsed);
    EXPECT_EQ(number, 2147482624.0f);
    EXPECT_TRUE(IsParamNotUsed(number));
}
