/*
 * Turns the text of property items into numbers, units, ranges and channel lists, and turns stored
 * values back into text. Parsing tries a number first and falls back to a keyword lookup handed in
 * by the caller, from which only the Auto and Off markers are accepted. A marker then travels as
 * an ordinary float in the same field as a real value, so the channel formatter tests for markers
 * before it writes digits. Apart from ParseScalar, the parsers report failure by a null pointer or
 * an empty optional.
 */
#include "ChannelPropSupport.h"

#include "ApiErrorCodes.h"
#include "ApiStrCommands.h"
#include "logging.h"
#include "orvan_board_mgr.h"
#include "orvan_board_prop.h"
#include "source_tag.h"
#include "uni_convert.h"

#include <charconv>
#include <new>
#include <string_view>
#include <strings.h>

ORVAN_SOURCE_TAG();

// Ignoring case here makes names that differ only in case equivalent, which lets GetKeywordId find
// all of them with one equal_range.
bool KeywordNameLess::Compare(const char* a, const char* b) { return strcasecmp(a, b) < 0; }

const char* GetKeywordName(int32_t code, int32_t qualifier, const KeywordMap& map)
{
    // The qualifier supplies the category bits: code 1 with qualifier 0x20000 is looked up as
    // 0x20001. Zero and the all-groups filter add nothing, so the code must then be complete
    // already.
    const int32_t key = (qualifier != 0 && qualifier != KEYWORD_FILTER_ALL_GROUPS) ? (code | qualifier) : code;
    const auto& byCode = map.m_entries.get<KeywordMap::ByCode>();
    const auto it = byCode.find(key);
    // The pointer belongs to the map's entry and is valid only as long as that entry; an unknown
    // code gives an empty text, not null.
    return it == byCode.end() ? "" : it->name.c_str();
}

int32_t GetKeywordId(const char* text, int32_t filter, const KeywordMap& map)
{
    // Null text gives -1, which is distinct from the code for a name that is not found.
    if (!text)
        return -1;
    const int32_t filterGroup = KeywordGroup(filter);
    const auto range = map.m_entries.get<KeywordMap::ByName>().equal_range(text);
    // One name can stand in several groups, so the first entry whose group fits the filter wins.
    // An entry of KEYWORD_GROUP_ALL fits whatever filter is given.
    for (auto it = range.first; it != range.second; ++it) {
        const int32_t group = KeywordGroup(it->code);
        if (filter == KEYWORD_FILTER_ALL_GROUPS || group == filterGroup || group == KEYWORD_GROUP_ALL)
            return it->code;
    }
    return KEYWORD_PARAM_NOT_KNOWN;
}

namespace {

// The first blank-separated word of the text through the lookup: accepted
// only as the marker "Auto" or "Off", returned as its marker float.
std::optional<float> KeywordWord(std::string_view text, const KeywordLookup& lookup)
{
    try {
        std::string word;
        // Stays null when the text is empty or blank, so the lookup has to accept a null pointer;
        // GetKeywordId does and answers -1.
        const char* wordText = nullptr;
        const size_t begin = text.find_first_not_of(' ');
        if (begin != std::string_view::npos) {
            const size_t end = text.find(' ', begin);
            word.assign(text.substr(begin, end == std::string_view::npos ? std::string_view::npos : end - begin));
            wordText = word.c_str();
        }
        const int32_t code = lookup(wordText, KEYWORD_FILTER_MARKERS_ONLY);
        const float marker = static_cast<float>(static_cast<uint32_t>(code));
        // A code of -1 becomes 4294967295 and rounds up to 4294967296 as a float. Converting that
        // back to 32 bits would be undefined, so it is turned away first.
        if (!(marker < 4294967296.0f))
            return std::nullopt;
        const uint32_t truncated = static_cast<uint32_t>(marker);
        // The comparison uses the code after its trip through float, because that is the form in
        // which the marker is stored and later recognised.
        if (truncated != static_cast<uint32_t>(KEYWORD_AUTO) && truncated != static_cast<uint32_t>(KEYWORD_OFF))
            return std::nullopt;
        return marker;
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

} // namespace

float* ParseFloatOrKeyword(float* out, const char* text, const KeywordLookup& lookup)
{
    if (!out || !text)
        return nullptr;
    *out = 0.0f;
    const std::string_view view(text);
    // The number has to fill the whole text: "5x" stops after one character and goes on to the
    // keyword lookup. When that fails too, the output holds 0 and the result is null.
    if (const auto number = uni::ScanFloat(view); number && number->end == view.size()) {
        *out = number->value;
        return out;
    }
    if (!lookup)
        return nullptr;
    const auto marker = KeywordWord(view, lookup);
    if (!marker)
        return nullptr;
    *out = *marker;
    return out;
}

Scalar* ParseValueUnit(Scalar* out, const char* text, const KeywordLookup& lookup)
{
    // The output is set to 0 without a unit before parsing, so it is defined even when null is
    // returned.
    if (!out)
        return nullptr;
    *out = Scalar(0.0f, UNIT_NONE);
    if (!text)
        return nullptr;
    const std::string_view view(text);
    if (const auto number = uni::ScanFloat(view)) {
        // The unit name starts at the first character that cannot belong to
        // a number or the blanks around it.
        const size_t unitStart = view.find_first_not_of("\t +-.0123456789Ee");
        const UnitCode unit = unitStart == std::string_view::npos ? UNIT_NONE : UnitCodeFromCStr(text + unitStart);
        *out = Scalar(number->value, unit);
        return out;
    }
    if (!lookup)
        return nullptr;
    // A marker has no physical unit; UNIT_KEYWORD tells ParseScalarRange that the value is not a
    // quantity.
    const auto marker = KeywordWord(view, lookup);
    if (!marker)
        return nullptr;
    *out = Scalar(*marker, UNIT_KEYWORD);
    return out;
}

Scalar ParseScalar(const char* text, const KeywordLookup& lookup)
{
    Scalar value;
    // Failure is folded into 0 without a unit, so a caller that must tell bad text from a zero
    // needs ParseValueUnit.
    if (!ParseValueUnit(&value, text, lookup))
        return Scalar(0.0f, UNIT_NONE);
    return value;
}

std::optional<RangeText> SplitRange(const char* text)
{
    if (!text)
        return std::nullopt;
    try {
        RangeText parts;
        parts.first = text;
        // "-5..5" gives "-5" and "5", and "5.." gives "5" with no second part. Only the first ".."
        // splits, so "1..2..3" leaves "2..3" as the second part.
        const size_t dots = parts.first.find("..");
        if (dots != std::string::npos) {
            // The second part is copied before the erase below, which cuts the text from the dots
            // onward.
            if (dots + 2 < parts.first.size())
                parts.second = parts.first.substr(dots + 2);
            parts.first.erase(dots);
        }
        return parts;
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

float* ParseValueRange(float* min, float* max, const char* text, const KeywordLookup& lookup)
{
    if (!text || !min || !max)
        return nullptr;
    const auto parts = SplitRange(text);
    if (!parts)
        return nullptr;
    float a = 0.0f;
    float b = 0.0f;
    // A missing side mirrors the other one: "..5" fails on the empty first part, reads 5 from the
    // second and becomes -5..5. A plain "5" reaches the same range through the other branch.
    if (!ParseFloatOrKeyword(&a, parts->first.c_str(), lookup)) {
        if (!parts->second || !ParseFloatOrKeyword(&b, parts->second->c_str(), lookup))
            return nullptr;
        a = -b;
    } else if (!parts->second || !ParseFloatOrKeyword(&b, parts->second->c_str(), lookup)) {
        b = -a;
    }
    // A marker is not a bound to be ordered, so only min is written and max keeps its earlier
    // content. The caller should test min for a marker before it uses max.
    if (IsSpecialValueMarker(a)) {
        *min = a;
        return min;
    }
    // The bounds may come in either order: "5..-5" is stored as -5 and 5.
    if (b > a) {
        *min = a;
        *max = b;
    } else {
        *min = b;
        *max = a;
    }
    return min;
}

Scalar* ParseScalarRange(Scalar* low, Scalar* high, const char* text, const KeywordLookup& lookup)
{
    if (!text || !low || !high || !*text)
        return nullptr;
    const auto parts = SplitRange(text);
    if (!parts)
        return nullptr;
    Scalar a;
    Scalar b(0.0f, UNIT_NONE);
    // Here the first part must parse by itself; it is not mirrored from the second as in
    // ParseValueRange.
    if (!ParseValueUnit(&a, parts->first.c_str(), lookup))
        return nullptr;
    if (parts->second && !ParseValueUnit(&b, parts->second->c_str(), lookup))
        return nullptr;
    // A marker in the first part stands for the whole range and is copied to both ends, whatever
    // the second part holds.
    if (a.Unit == UNIT_KEYWORD) {
        *low = a;
        *high = a;
        return low;
    }
    if (!a.IsValid() && !b.IsValid())
        return nullptr;
    // A part without a valid unit borrows the unit of the other, so "0..10 V" runs from 0 V to 10
    // V. This has to come before the comparison, which needs convertible units on both sides.
    if (!b.IsValid()) {
        b.Unit = a.Unit;
        // A single value v stands for -v..v; a second part written as 0 stays 0.
        if (!parts->second)
            b.Val = -a.Val;
    }
    if (!a.IsValid())
        a.Unit = b.Unit;
    if (!a.IsConvertibleTo(b.Unit))
        return nullptr;
    if (a < b) {
        *low = a;
        *high = b;
    } else {
        *low = b;
        *high = a;
    }
    return low;
}

int32_t FormatKeywordValue(std::string* out, float value, UnitCode unit, const KeywordNameLookup& lookup)
{
    if (!out)
        return ERR_INVALID_VALUE;
    if (lookup) {
        // A null or empty name means that the value is not a keyword and is written as a number.
        if (const char* name = lookup(value); name && *name) {
            *out = name;
            *out += ' ';
            *out += UnitCodeToName(unit);
            return 0;
        }
    }
    // "%G": six significant digits, capital exponent, in the "C" notation.
    char number[32];
    const auto [end, ec] =
        std::to_chars(number, number + sizeof(number), static_cast<double>(value), std::chars_format::general, 6);
    std::string text(number, ec == std::errc() ? end : number);
    // to_chars writes a lower-case exponent, so 1e+10 has to be raised to 1E+10; the loop also
    // turns inf and nan into capitals.
    for (char& c : text) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
    *out = std::move(text);
    *out += ' ';
    *out += UnitCodeToName(unit);
    return 0;
}

// ---------------------------------------------------------------------------
// Stored channel values

bool IsParamNotUsed(float value)
{
    // The negated comparison also catches NaN. Both tests keep the cast below within the range of
    // uint32_t, outside of which it is undefined.
    if (!(value >= 0.0f) || value >= 4294967296.0f)
        return false;
    return static_cast<uint32_t>(value) == kParamNotUsed;
}

int32_t FieldValueOfKeyword(int32_t code)
{
    // An ordinary code loses its category, so 0x20001 is stored as 1. Codes from 0x7FFF0000 upward
    // pass unchanged; the unsigned comparison includes negative codes among them.
    return static_cast<uint32_t>(code) > 0x7FFEFFFFu ? code : (code & 0xFFFF);
}

const char* MarkerName(double value)
{
    // NaN, negative and too large values are sorted out before the cast. Null means an ordinary
    // number, which the caller has to format itself.
    if (!(value >= 0.0) || value >= 4294967296.0)
        return nullptr;
    switch (static_cast<int32_t>(static_cast<uint32_t>(value))) {
    case KEYWORD_PARAM_NOT_KNOWN:
        return common_names::ParamNotKnown;
    case KEYWORD_PARAM_NOT_USED:
        return common_names::ParamNotUsed;
    case KEYWORD_AUTO:
        return common_names::Auto;
    case KEYWORD_OFF:
        return common_names::Off;
    default:
        return nullptr;
    }
}

std::string FormatGeneral(double value, int precision)
{
    char number[64];
    const auto [end, ec] =
        std::to_chars(number, number + sizeof(number), value, std::chars_format::general, precision);
    // If the precision asks for more characters than the buffer holds, the result is an empty
    // text, not a shortened number.
    std::string text(number, ec == std::errc() ? end : number);
    for (char& c : text) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
    return text;
}

std::string FormatFixed(double value, int decimals)
{
    // The widest double in fixed notation has 309 integer digits.
    char number[400];
    // With a sign and the decimal point the widest value takes 311 characters, which leaves room
    // for 89 decimals. A longer result comes back as an empty text.
    const auto [end, ec] = std::to_chars(number, number + sizeof(number), value, std::chars_format::fixed, decimals);
    return std::string(number, ec == std::errc() ? end : number);
}

std::string FormatChannelFloat(double value)
{
    if (const char* name = MarkerName(value))
        return name;
    // Seven significant digits hide the noise of a float widened to double: 0.1f arrives as
    // 0.10000000149 and is written "0.1".
    return FormatGeneral(value, 7);
}

std::optional<float> ScanFloatPrefix(const char* text)
{
    if (!text)
        return std::nullopt;
    // Text after the number is ignored, so "5x" gives 5 here, while ParseFloatOrKeyword insists on
    // the full text.
    const auto number = uni::ScanFloat(std::string_view(text));
    if (!number)
        return std::nullopt;
    return number->value;
}

namespace {

// Optional white space, an optional sign and decimal digits; none when no
// digit follows or the value leaves [min, max].
std::optional<int64_t> ScanDecimal(const char* text, int64_t min, int64_t max)
{
    if (!text)
        return std::nullopt;
    const std::string_view view(text);
    size_t pos = 0;
    while (pos < view.size() && uni::IsCSpace(view[pos]))
        ++pos;
    bool negative = false;
    if (pos < view.size() && (view[pos] == '+' || view[pos] == '-')) {
        negative = view[pos] == '-';
        ++pos;
    }
    const size_t digits = pos;
    uint64_t magnitude = 0;
    // Negating the smallest integer directly would overflow, so 1 is added before the negation and
    // again after it. For INT32_MIN this gives a limit of 2147483648, one more than on the
    // positive side.
    const uint64_t limit = negative ? static_cast<uint64_t>(-(min + 1)) + 1 : static_cast<uint64_t>(max);
    for (; pos < view.size() && view[pos] >= '0' && view[pos] <= '9'; ++pos) {
        magnitude = magnitude * 10 + static_cast<uint64_t>(view[pos] - '0');
        if (magnitude > limit)
            return std::nullopt;
    }
    if (pos == digits)
        return std::nullopt;
    // The negation is done on the unsigned value, where it is defined for the magnitude of the
    // smallest integer as well.
    return negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
}

} // namespace

std::optional<int32_t> ScanIntPrefix(const char* text)
{
    const auto value = ScanDecimal(text, INT32_MIN, INT32_MAX);
    if (!value)
        return std::nullopt;
    // The limits passed above make this narrowing lossless: "2147483647" is accepted and
    // "2147483648" gives no value.
    return static_cast<int32_t>(*value);
}

std::optional<int64_t> ScanLongPrefix(const char* text) { return ScanDecimal(text, INT64_MIN, INT64_MAX); }

const Prop::Board* GetBoardModel(int board)
{
    // Exists is asked first so that Instance is reached only while a manager is present.
    if (!OrvanBoardMgr::Exists())
        return nullptr;
    OrvanBoardMgr& manager = OrvanBoardMgr::Instance();
    return manager.isValidBoard(board) ? manager.getBoard(board)->getPropBoard() : nullptr;
}

int32_t ReportMissingProperty(const char* sourceTag, const char* function, const char* message)
{
    // The record carries the family's file tag.
    const char* const s_SourceTag = sourceTag;
    ORVAN_LOG_ONCE(LOG_LEVEL_ERROR, function, "", message);
    return ERR_INTERNAL_ERROR;
}

void LogResultCode(int32_t code, const char* sourceTag, const char* function)
{
    if (code == 0)
        return;
    // The record carries the caller's file tag.
    const char* const s_SourceTag = sourceTag;
    // Negative codes are logged as warnings and positive ones as errors.
    ORVAN_LOG_ONCE(code < 0 ? LOG_LEVEL_WARNING : LOG_LEVEL_ERROR, function, "", ErrorConstantToString(code));
}

int32_t ExpandChannelList(std::vector<int>* list, int board, int index, int kind, int group, int32_t notValid)
{
    if (!list)
        return ERR_PARAM_INVALID;
    // Clearing comes before the checks, so a refused board or channel does not leave channels of
    // an earlier call in the list.
    list->clear();
    if (board < 0 || board >= kBoardRecordCount)
        return ERR_BOARD_NOT_FOUND;
    const BOARD_PROP& record = BoardProps[board];
    const int64_t count = record.propChannelCount[kind];
    if (index == INDEX_ALL_CHANNELS) {
        for (int64_t c = 0; c < count; ++c)
            list->push_back(static_cast<int>(c));
        return ERR_NONE;
    }
    if (index == INDEX_CHANNEL_GROUP) {
        // Group members are taken as stored and in their stored order, without a comparison
        // against the channel count.
        for (const int32_t c : record.channelGroups[group])
            list->push_back(c);
        return ERR_NONE;
    }
    if (index >= count)
        return notValid;
    list->push_back(index);
    return ERR_NONE;
}
