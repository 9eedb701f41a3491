/*
 * Turns the texts of channel properties into floats, scalars and ranges and back, and fits channel
 * values to what a property allows. Marker keywords such as Auto and Off travel as floats beside
 * real numbers, so parsers, formatters and searches test for them separately. A property is
 * reached through the channel's stored mode, whose name comes from the functions given to
 * InstallChannelModeNames, and then through the board's model. The adjusting functions return
 * small reason codes, which ComposeChannelResult turns into channel errors or warnings. Further
 * helpers search value nodes, expand channel numbers, store buffer settings and write scan
 * descriptors.
 */
#include "ChannelPropSupport.h"

#include "ApiErrorCodes.h"
#include "ApiStrCommands.h"
#include "Board.h"
#include "InstalledOnce.h"
#include "XMLBase.h"
#include "XMLSupport.h"
#include "MakeTargetString.h"
#include "scandescriptor.h"
#include "logging.h"
#include "orvan_board_mgr.h"
#include "orvan_board_prop.h"
#include "source_tag.h"
#include "uni_convert.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <new>
#include <string_view>
#include <strings.h>

ORVAN_SOURCE_TAG();

// Names that differ only in letter case count as equal in this order, so "Auto" and "AUTO" are one
// key. Neither pointer may be null.
bool KeywordNameLess::Compare(const char* a, const char* b) { return strcasecmp(a, b) < 0; }

const char* GetKeywordName(int32_t code, int32_t qualifier, const KeywordMap& map)
{
    // A group qualifier is merged into the code by OR, while 0 and the all-groups filter search
    // for the bare code. An unknown key gives an empty string, not null, and the returned text
    // lives as long as its entry in the map.
    const int32_t key = (qualifier != 0 && qualifier != KEYWORD_FILTER_ALL_GROUPS) ? (code | qualifier) : code;
    const auto& byCode = map.m_entries.get<KeywordMap::ByCode>();
    const auto it = byCode.find(key);
    return it == byCode.end() ? "" : it->name.c_str();
}

int32_t GetKeywordId(const char* text, int32_t filter, const KeywordMap& map)
{
    // Two kinds of failure stay apart: a null text gives -1, a name without an entry in the wanted
    // group gives KEYWORD_PARAM_NOT_KNOWN.
    if (!text)
        return -1;
    const int32_t filterGroup = KeywordGroup(filter);
    const auto range = map.m_entries.get<KeywordMap::ByName>().equal_range(text);
    // One name can stand in several groups, so the walk goes on until the group fits. Entries of
    // KEYWORD_GROUP_ALL fit whatever the filter is.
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
    // Copying the word can run out of memory; that is reported like a word that is no marker, so
    // no exception leaves the parser.
    try {
        std::string word;
        const char* wordText = nullptr;
        // When the text holds nothing but blanks, wordText stays null and the lookup is called
        // with null.
        const size_t begin = text.find_first_not_of(' ');
        if (begin != std::string_view::npos) {
            const size_t end = text.find(' ', begin);
            word.assign(text.substr(begin, end == std::string_view::npos ? std::string_view::npos : end - begin));
            wordText = word.c_str();
        }
        const int32_t code = lookup(wordText, KEYWORD_FILTER_MARKERS_ONLY);
        // The code passes through uint32_t so that a negative one becomes large: -1 turns into
        // 4294967295, which a float rounds up to 4294967296 and the next test refuses. Without
        // that test the cast back to uint32_t would be undefined.
        const float marker = static_cast<float>(static_cast<uint32_t>(code));
        if (!(marker < 4294967296.0f))
            return std::nullopt;
        const uint32_t truncated = static_cast<uint32_t>(marker);
        // The comparison uses the code after its trip through float, which is the form in which
        // later checks see the stored marker.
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
    // With a null argument nothing is written. Past this point the output is set to 0 first, so a
    // failed parse leaves 0 and not an old value.
    if (!out || !text)
        return nullptr;
    *out = 0.0f;
    const std::string_view view(text);
    // The number must reach the end of the text: "10" is taken, "10abc" goes on to the keyword
    // lookup and is refused there unless its first word is a marker.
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
    if (!out)
        return nullptr;
    *out = Scalar(0.0f, UNIT_NONE);
    if (!text)
        return nullptr;
    const std::string_view view(text);
    // Unlike ParseFloatOrKeyword, a number at the start is enough here and the rest is searched
    // for a unit.
    if (const auto number = uni::ScanFloat(view)) {
        // The unit name starts at the first character that cannot belong to
        // a number or the blanks around it.
        const size_t unitStart = view.find_first_not_of("\t +-.0123456789Ee");
        // In "10 mV" the first character outside the set is the m at index 3, so the unit is
        // looked up from "mV". A text such as "10" has no such character and gets UNIT_NONE.
        const UnitCode unit = unitStart == std::string_view::npos ? UNIT_NONE : UnitCodeFromCStr(text + unitStart);
        *out = Scalar(number->value, unit);
        return out;
    }
    if (!lookup)
        return nullptr;
    const auto marker = KeywordWord(view, lookup);
    if (!marker)
        return nullptr;
    *out = Scalar(*marker, UNIT_KEYWORD);
    return out;
}

Scalar ParseScalar(const char* text, const KeywordLookup& lookup)
{
    Scalar value;
    // A failed parse gives the same result as the text "0". Callers that must tell the two apart
    // have to use ParseValueUnit.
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
        // "-10..10" splits into "-10" and "10", "10" has no second part, and neither has "10..",
        // so a second part that exists is not empty.
        const size_t dots = parts.first.find("..");
        if (dots != std::string::npos) {
            // The second part has to be copied before the erase below, which cuts off the dots
            // together with everything behind them.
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
    // A missing or unreadable end is mirrored from the other one: "5" gives -5 to 5, and when only
    // the second part reads as 5, the first becomes -5. The call fails only when neither part can
    // be read.
    if (!ParseFloatOrKeyword(&a, parts->first.c_str(), lookup)) {
        if (!parts->second || !ParseFloatOrKeyword(&b, parts->second->c_str(), lookup))
            return nullptr;
        a = -b;
    } else if (!parts->second || !ParseFloatOrKeyword(&b, parts->second->c_str(), lookup)) {
        b = -a;
    }
    // For a marker only the minimum is written and the maximum keeps its old value, so callers
    // must test the minimum for a marker before they use the maximum.
    if (IsSpecialValueMarker(a)) {
        *min = a;
        return min;
    }
    // The ends are sorted, so "10..-10" also gives -10 and 10.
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
    if (!ParseValueUnit(&a, parts->first.c_str(), lookup))
        return nullptr;
    // A second part that is present must be readable. ParseValueRange is more lenient and would
    // mirror the first part instead.
    if (parts->second && !ParseValueUnit(&b, parts->second->c_str(), lookup))
        return nullptr;
    // A keyword has no second end, so both outputs receive it, and this comes before the unit
    // handling, which has no meaning for a marker.
    if (a.Unit == UNIT_KEYWORD) {
        *low = a;
        *high = a;
        return low;
    }
    if (!a.IsValid() && !b.IsValid())
        return nullptr;
    // An end that is not valid borrows the unit of the other. For "10 V" the second becomes -10 V,
    // and the sorting at the end puts it into the low output.
    if (!b.IsValid()) {
        b.Unit = a.Unit;
        // A single value v stands for -v..v; a second part written as 0 stays 0.
        if (!parts->second)
            b.Val = -a.Val;
    }
    if (!a.IsValid())
        a.Unit = b.Unit;
    // The units must be convertible before the ends are compared, since an order between volts and
    // ohms would mean nothing.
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
    // A value with a name is written as that name. A null or empty name falls through to the
    // number, so ordinary values need no special treatment in the lookup.
    if (lookup) {
        if (const char* name = lookup(value); name && *name) {
            *out = name;
            *out += ' ';
            *out += UnitCodeToName(unit);
            return 0;
        }
    }
    // "%G": six significant digits, capital exponent, in the "C" notation.
    char number[32];
    // For example 1234567 becomes "1.23457E+06" once the letters are raised below. The result does
    // not depend on the process locale, which printf would follow for the decimal point.
    const auto [end, ec] =
        std::to_chars(number, number + sizeof(number), static_cast<double>(value), std::chars_format::general, 6);
    std::string text(number, ec == std::errc() ? end : number);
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
    // The negated comparison also catches NaN. Converting a negative value, NaN or 2^32 and above
    // to uint32_t would be undefined, so these leave first.
    if (!(value >= 0.0f) || value >= 4294967296.0f)
        return false;
    return static_cast<uint32_t>(value) == kParamNotUsed;
}

int32_t FieldValueOfKeyword(int32_t code)
{
    // Codes above 0x7FFEFFFF, which as unsigned numbers include the negative ones, are kept whole.
    // Others lose their group bits: 0x00010003 becomes 3.
    return static_cast<uint32_t>(code) > 0x7FFEFFFFu ? code : (code & 0xFFFF);
}

const char* MarkerName(double value)
{
    if (!(value >= 0.0) || value >= 4294967296.0)
        return nullptr;
    // The value goes through uint32_t before int32_t so that codes with the top bit set can match
    // too. Fractions are cut off by the conversion.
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
    // The precision counts significant digits, not decimals, and the loop below raises the
    // exponent letter, so 0.00001 is written as "1E-05".
    const auto [end, ec] =
        std::to_chars(number, number + sizeof(number), value, std::chars_format::general, precision);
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
    // For the widest values sign, digits and point take 311 characters, which leaves room for 89
    // decimals. If a result does not fit, the text is empty.
    const auto [end, ec] = std::to_chars(number, number + sizeof(number), value, std::chars_format::fixed, decimals);
    return std::string(number, ec == std::errc() ? end : number);
}

std::string FormatChannelFloat(double value)
{
    // The marker test has to come first, or the marker's number would be printed like a measured
    // value.
    if (const char* name = MarkerName(value))
        return name;
    // Seven digits hide the error of a float widened to double: 0.1f prints as "0.1" and not as
    // 0.1000000015.
    return FormatGeneral(value, 7);
}

std::optional<float> ScanFloatPrefix(const char* text)
{
    if (!text)
        return std::nullopt;
    // The end of the number is not checked, so "2.5abc" gives 2.5.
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
    // The start of the digits is remembered so that a lone sign or an empty text can be told from
    // the number 0.
    const size_t digits = pos;
    uint64_t magnitude = 0;
    // The lowest value cannot be negated in its own type, so it is raised by one first and the one
    // is added back as unsigned. For INT32_MIN this gives 2147483648.
    const uint64_t limit = negative ? static_cast<uint64_t>(-(min + 1)) + 1 : static_cast<uint64_t>(max);
    for (; pos < view.size() && view[pos] >= '0' && view[pos] <= '9'; ++pos) {
        magnitude = magnitude * 10 + static_cast<uint64_t>(view[pos] - '0');
        if (magnitude > limit)
            return std::nullopt;
    }
    if (pos == digits)
        return std::nullopt;
    // The subtraction is unsigned, which wraps by definition and so reaches the lowest value
    // without a signed overflow.
    return negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
}

} // namespace

std::optional<int32_t> ScanIntPrefix(const char* text)
{
    // The text "12abc" gives 12 and " -7" gives -7. The text "2147483648" gives no value instead
    // of being cut to the largest int32_t.
    const auto value = ScanDecimal(text, INT32_MIN, INT32_MAX);
    if (!value)
        return std::nullopt;
    return static_cast<int32_t>(*value);
}

std::optional<int64_t> ScanLongPrefix(const char* text) { return ScanDecimal(text, INT64_MIN, INT64_MAX); }

const Prop::Board* GetBoardModel(int board)
{
    // Exists is asked before Instance is touched. The result is null without a manager or for a
    // board number that is not valid, so callers have to test it.
    if (!OrvanBoardMgr::Exists())
        return nullptr;
    OrvanBoardMgr& manager = OrvanBoardMgr::Instance();
    return manager.isValidBoard(board) ? manager.getBoard(board)->getPropBoard() : nullptr;
}

int32_t ReportMissingProperty(const char* sourceTag, const char* function, const char* message)
{
    // The record carries the family's file tag.
    const char* const s_SourceTag = sourceTag;
    // The message is logged and a fixed error comes back, so a caller can report and leave in one
    // return statement.
    ORVAN_LOG_ONCE(LOG_LEVEL_ERROR, function, "", message);
    return ERR_INTERNAL_ERROR;
}

void LogResultCode(int32_t code, const char* sourceTag, const char* function)
{
    if (code == 0)
        return;
    // The record carries the caller's file tag.
    const char* const s_SourceTag = sourceTag;
    // Negative codes are logged as warnings and positive ones as errors; 0 has already left above.
    ORVAN_LOG_ONCE(code < 0 ? LOG_LEVEL_WARNING : LOG_LEVEL_ERROR, function, "", ErrorConstantToString(code));
}

int32_t ExpandChannelList(std::vector<int>* list, int board, int index, int kind, int group, int32_t notValid)
{
    if (!list)
        return ERR_PARAM_INVALID;
    // The list is emptied before the board is checked, so after an error it holds no channels of
    // an earlier call.
    list->clear();
    if (board < 0 || board >= kBoardRecordCount)
        return ERR_BOARD_NOT_FOUND;
    const BOARD_PROP& record = BoardProps[board];
    // The kind and the group index arrays of the record directly, so callers must pass values
    // inside those arrays.
    const int64_t count = record.propChannelCount[kind];
    if (index == INDEX_ALL_CHANNELS) {
        for (int64_t c = 0; c < count; ++c)
            list->push_back(static_cast<int>(c));
        return ERR_NONE;
    }
    if (index == INDEX_CHANNEL_GROUP) {
        for (const int32_t c : record.channelGroups[group])
            list->push_back(c);
        return ERR_NONE;
    }
    // The two special indexes were handled above, so this is a plain channel number. With four
    // channels 3 is accepted and 4 returns the caller's own error code.
    if (index >= count)
        return notValid;
    list->push_back(index);
    return ERR_NONE;
}

// ---------------------------------------------------------------------------
// Channel modes and the property under the mode

namespace {

// constinit forces initialization at compile time, so an install from another file's static
// initializer cannot meet an object that is not yet constructed.
constinit InstalledOnce<ChannelModeNames> g_modeNames;

} // namespace

void InstallChannelModeNames(const ChannelModeNames& names) { g_modeNames.install(names); }

const char* GetChannelModeName(const BOARD_PROP& record, int channel, uint32_t channelType)
{
    constexpr int32_t kModeCategory = 0x10000;
    const BoardChannelSet& set = record.channels;
    // The member pointer selects the name function of a channel family, so each case below
    // supplies just that function, the stored mode and the category.
    const auto name = [](ChannelValueNameFn ChannelModeNames::*family, uint32_t value, int32_t category) {
        return g_modeNames.call(family, static_cast<const char*>(nullptr), value, category);
    };
    switch (channelType) {
    case CHANNEL_TYPE_AI:
        return name(&ChannelModeNames::ai, set.ai[channel].Mode, kModeCategory);
    case CHANNEL_TYPE_CNT:
        return name(&ChannelModeNames::cnt, set.cnt[channel].Mode, kModeCategory);
    case CHANNEL_TYPE_DI:
        return name(&ChannelModeNames::di, set.di[channel].Mode, kModeCategory);
    case CHANNEL_TYPE_BOARDCNT:
        // Board counters share the array of the ordinary counters and start at kBoardCounterSlot.
        // Like the other cases, this one does not check the channel number.
        return name(&ChannelModeNames::boardCnt, set.cnt[kBoardCounterSlot + channel].Mode, kModeCategory);
    case CHANNEL_TYPE_CAN:
        return name(&ChannelModeNames::can, static_cast<uint32_t>(set.can[channel].Mode), kModeCategory);
    case CHANNEL_TYPE_AREF:
        return name(&ChannelModeNames::aref, set.aref[channel].ARefMode, 0x20000);
    case CHANNEL_TYPE_UART:
        return name(&ChannelModeNames::uart, static_cast<uint32_t>(set.uart[channel].Mode), kModeCategory);
    default:
        return nullptr;
    }
}

const Prop::PropertyMap* GetChannelModeItemProperties(int board, int channel, uint32_t channelType)
{
    // This check has to come before BoardProps is indexed below.
    if (board < 0 || board >= kBoardRecordCount)
        return nullptr;
    const Prop::Board* model = GetBoardModel(board);
    if (!model)
        return nullptr;
    const char* mode = GetChannelModeName(BoardProps[board], channel, channelType);
    if (!mode)
        return nullptr;
    return Prop::getChannelModeProperties(model, channel, static_cast<int32_t>(channelType), mode);
}

const Prop::Property* FindChannelModeItemProperty(int board, int channel, uint32_t channelType,
                                                  std::string_view key)
{
    return Prop::findProperty(GetChannelModeItemProperties(board, channel, channelType), key);
}

// ---------------------------------------------------------------------------
// Programmable range and allowed-value lists

namespace {

const Prop::Attribute* Limit(const Prop::Property& property, const char* name)
{
    return Prop::findAttributeNoCase(property.attributes, name);
}

// The number of an element in the searches: a number its value, a span its
// upper bound; none for texts, values with unit and the markers.
std::optional<float> NumberOf(const Prop::Element& element)
{
    const Prop::Attribute& value = element.value;
    float number = 0.0f;
    switch (value.type()) {
    case Prop::Attribute::UInt32:
    case Prop::Attribute::Float:
        number = value.toFloat();
        break;
    case Prop::Attribute::Span:
        // The first of the pair is the upper end, so a span of -10 to 10 takes part in the
        // searches as 10.
        number = value.getRange().first;
        break;
    default:
        return std::nullopt;
    }
    // A marker is stored as a large number and would otherwise win as the maximum of the list.
    if (MarkerName(number))
        return std::nullopt;
    return number;
}

// The element equals the value: a number of that value, or a span whose
// two ends are the value.
bool OnList(const Prop::IDElementVec& list, float value)
{
    for (const Prop::Element& element : list) {
        const Prop::Attribute& attribute = element.value;
        if (attribute.type() == Prop::Attribute::Span) {
            // A span counts only when it is a single point such as 5..5. The value 10 does not
            // match -10..10, although NumberOf gives 10 for that span.
            const auto [upper, lower] = attribute.getRange();
            if (upper == value && lower == value)
                return true;
        } else if ((attribute.type() == Prop::Attribute::UInt32 || attribute.type() == Prop::Attribute::Float) &&
                   attribute.toFloat() == value) {
            return true;
        }
    }
    return false;
}

int AdjustFloat(uint8_t* changeFlag, float* target, float value, const Prop::Property& property, bool higher,
                bool allowZero, const char* function)
{
    if (!target)
        return 12;
    // A parameter marked as not used keeps its marker, and the change flag stays as it was.
    if (IsParamNotUsed(*target))
        return -10;
    int rc = 0;
    if (!OnList(property.elements, value)) {
        const PropMinMax extremes = GetMinMaxPropValue(property);
        if (extremes.minIndex < 0) {
            ORVAN_LOG_ONCE(LOG_LEVEL_ERROR, function, "", "Exception: no numeric element");
            rc = ERR_INTERNAL_ERROR;
        } else {
            // With the list 1, 10, 100 a request of 5 becomes 10 in the higher search or 1 in the
            // lower one, both with -11. A request of 200 ends at 100 with code 10, and 0.5 ends at
            // 1 with code 11.
            int e = 0;
            if (value < extremes.minValue)
                e = 11;
            if (value > extremes.maxValue)
                e = 10;
            const PropFound next =
                higher ? FindNextHigherValue(value, property) : FindNextLowerValue(value, property, allowZero);
            value = next.index >= 0 ? next.found : (higher ? extremes.maxValue : extremes.minValue);
            rc = e != 0 ? e : -11;
        }
    }
    // The flag is set on a change but not cleared otherwise, so one flag can collect the outcome
    // of several calls.
    if (*target != value) {
        if (changeFlag)
            *changeFlag = 1;
        *target = value;
    }
    return rc;
}

} // namespace

bool HasProgRange(const Prop::Property& property)
{
    // Both limits are required, which is the same condition under which ClampToProgRange works
    // instead of returning -99.
    return Limit(property, "ProgMin") && Limit(property, "ProgMax");
}

int ClampToProgRange(uint8_t* changeFlag, float* target, float value, const Prop::Property& property)
{
    const Prop::Attribute* min = Limit(property, "ProgMin");
    const Prop::Attribute* max = Limit(property, "ProgMax");
    // The code -99 tells the caller that there is no programmable range; target and flag are
    // untouched, so the list functions can still be tried.
    if (!min || !max)
        return -99;
    if (changeFlag)
        *changeFlag = 1;
    int rc = 0;
    // The limits themselves are allowed. With a range from 0 to 5 a request of 7 stores 5 and
    // returns 10, and -1 stores 0 and returns 11.
    if (value < min->toFloat()) {
        value = min->toFloat();
        rc = 11;
    } else if (value > max->toFloat()) {
        value = max->toFloat();
        rc = 10;
    }
    if (target)
        *target = value;
    return rc;
}

PropMinMax GetMinMaxPropValue(const Prop::Property& property)
{
    PropMinMax out;
    int index = 0;
    for (const Prop::Element& element : property.elements) {
        if (const auto number = NumberOf(element)) {
            // The index test takes the first number whatever the start values are. The strict
            // comparison keeps the first of several equal numbers.
            if (*number > out.maxValue || out.maxIndex < 0) {
                out.maxValue = *number;
                out.maxIndex = index;
            }
            if (*number < out.minValue || out.minIndex < 0) {
                out.minValue = *number;
                out.minIndex = index;
            }
        }
        // Elements without a number are counted too, so the index is a position in
        // property.elements and not among the numbers.
        ++index;
    }
    return out;
}

PropFound FindNextHigherValue(float value, const Prop::Property& property)
{
    PropFound out;
    int index = 0;
    for (const Prop::Element& element : property.elements) {
        const auto number = NumberOf(element);
        // The list need not be sorted. For 10, 1, 100 and the value 5 the result is 10 at index 0,
        // and a value that is itself in the list is returned as it is. A negative index means that
        // nothing was found.
        if (number && *number >= value && (out.index < 0 || *number < out.found))
            out = {index, *number};
        ++index;
    }
    return out;
}

PropFound FindNextLowerValue(float value, const Prop::Property& property, bool allowZero)
{
    PropFound out;
    int index = 0;
    for (const Prop::Element& element : property.elements) {
        const auto number = NumberOf(element);
        // This mirrors the higher search. With the elements 0, 1, 10 and the value 0.5 it finds 0
        // when zero is allowed and nothing when it is not.
        if (number && (allowZero || *number != 0.0f) && *number <= value && (out.index < 0 || *number > out.found))
            out = {index, *number};
        ++index;
    }
    return out;
}

int AdjustFloatToHigher(uint8_t* changeFlag, float* target, float value, const Prop::Property& property)
{
    return AdjustFloat(changeFlag, target, value, property, true, true, "AdjustFloatToHigher");
}

int AdjustFloatToHigherProp(uint8_t* changeFlag, float* target, float value, const Prop::Property& property)
{
    return AdjustFloatToHigher(changeFlag, target, value, property);
}

int AdjustFloatToLower(uint8_t* changeFlag, float* target, float value, const Prop::Property& property,
                       uint32_t allowZero)
{
    return AdjustFloat(changeFlag, target, value, property, false, allowZero != 0, "AdjustFloatToLower");
}

int AdjustFloatToLowerNoZero(uint8_t* changeFlag, float* target, float value, const Prop::Property& property)
{
    return AdjustFloatToLower(changeFlag, target, value, property, 0);
}

bool IsOnPropList(const Prop::Property& property, float value) { return OnList(property.elements, value); }

bool IsPropMember(const Prop::Property& property, uint32_t value)
{
    return Prop::indexOfElement(property.elements, Prop::Attribute(value)) >= 0;
}

int32_t ComposeChannelResult(int32_t classItem, int32_t checkResult)
{
    // The three reasons become channel errors for the given class item. The negated high and low
    // reasons become warnings that carry the positive reason, and other codes, 0 among them, pass
    // through unchanged.
    switch (checkResult) {
    case kReasonToHigh:
    case kReasonToLow:
    case kReasonNotValid:
        return ChannelError(classItem, checkResult);
    case -kReasonToHigh:
    case -kReasonToLow:
        return ChannelWarning(classItem, -checkResult);
    default:
        return checkResult;
    }
}

// ---------------------------------------------------------------------------
// Value nodes

namespace {

// "ID<n>": the number behind the two letters, read as "%d" reads it.
std::optional<int32_t> NodeId(const char* name)
{
    // The letters are compared in order and with their case, so an empty or one-letter name stops
    // before reading past its end. "ID12" gives 12 and "ID" alone gives no number.
    if (!name || name[0] != 'I' || name[1] != 'D')
        return std::nullopt;
    return ScanIntPrefix(name + 2);
}

// The value of a node's text: "off" the marker, else a decimal number that
// fills the whole (trimmed) text.
std::optional<float> NodeValue(const pugi::xml_node& node)
{
    const std::string text = xpugi::node_text(node);
    if (strcasecmp(text.c_str(), "off") == 0)
        return MarkerFloat(KEYWORD_OFF);
    const auto number = uni::ScanFloat(std::string_view(text));
    if (!number || number->end != text.size())
        return std::nullopt;
    return number->value;
}

} // namespace

int32_t FindValNodeUnder(float val, const pugi::xml_node& parent, const std::string& node_path, _sValNode* val_node)
{
    if (!val_node)
        return ERR_PARAM_INVALID;
    // The ID is reset before the first step that can fail, so -1 marks each failure from here on.
    // The value field is written on success alone.
    val_node->ID = -1;
    pugi::xml_node list;
    try {
        // An XPath text that cannot be parsed throws, which is reported to the caller like a path
        // without a match.
        list = SelectSingleNode(parent, node_path);
    } catch (const pugi::xpath_exception&) {
        return ERR_TARGET_UNKNOWN;
    }
    if (!list || !list.first_child())
        return ERR_TARGET_UNKNOWN;
    for (pugi::xml_node child = list.first_child(); child; child = child.next_sibling()) {
        if (child.type() != pugi::node_element)
            continue;
        const auto value = NodeValue(child);
        // The comparison is exact, so it relies on the caller's float being the one that the
        // node's text parses to.
        if (!value || *value != val)
            continue;
        const auto id = NodeId(child.name());
        // An element with the right value but a name not of the ID form is passed over, and a
        // later one can still match.
        if (!id)
            continue;
        val_node->ID = *id;
        val_node->fVal = *value;
        return ERR_NONE;
    }
    // This code means that the list exists but lacks the value; a missing or empty list gives
    // ERR_TARGET_UNKNOWN.
    return ERR_INTERNAL_ERROR;
}

int32_t FindValNode(int board_no, float val, const std::string& node_path, _sValNode* val_node)
{
    OrvanBoardMgr& manager = OrvanBoardMgr::Instance();
    LogArgBuffer args;
    // The arguments are formatted only when the developer level wants them, which spares ordinary
    // calls the work.
    if (LogArgsWanted(LOG_DEVELOPER_DEBUG)) {
        args.AppendFormat(" int board_no = %d,", board_no);
        args.AppendFormat(" float val = %f,", static_cast<double>(val));
        args.AppendFormat(" std::string node_path = '%s',", node_path.c_str());
    }
    ORVAN_LOG_SCOPE("FindValNode", args.c_str());
    ORVAN_LOG(LOG_LEVEL_FUNC, "Call");
    if (board_no < 0 || board_no >= kBoardRecordCount)
        return ERR_INTERNAL_ERROR;
    if (!val_node)
        return ERR_PARAM_INVALID;
    const XmlDocumentPtr document = manager.getBoard(board_no)->getPropertiesXML();
    if (!document) {
        // FindValNodeUnder is not reached without a document, so its reset of the ID is repeated
        // here.
        val_node->ID = -1;
        return ERR_TARGET_UNKNOWN;
    }
    return FindValNodeUnder(val, document->document_element(), node_path, val_node);
}

// ---------------------------------------------------------------------------
// Acquisition buffer configuration

int32_t UpdateChannelConfig(int nBoardNo, uint32_t ChannelType, const BOARD_CHANNEL_CONFIG& rChannelConfigMain,
                            const BOARD_CHANNEL_CONFIG& rChannelConfigSub)
{
    OrvanBoardMgr& manager = OrvanBoardMgr::Instance();
    LogArgBuffer args;
    if (LogArgsWanted(LOG_DEVELOPER_DEBUG)) {
        args.AppendFormat(" int nBoardNo = %d,", nBoardNo);
        args.AppendFormat(" uint32 ChannelType = 0x%08X,", ChannelType);
        args.AppendFormat(" BOARD_CHANNEL_CONFIG rChannelConfigMain = {%u, %u},", rChannelConfigMain.count,
                          rChannelConfigMain.size);
        args.AppendFormat(" BOARD_CHANNEL_CONFIG rChannelConfigSub = {%u, %u},", rChannelConfigSub.count,
                          rChannelConfigSub.size);
    }
    ORVAN_LOG_SCOPE("UpdateChannelConfig", args.c_str());
    // A negative number is no board either.
    if (nBoardNo < 0 || nBoardNo >= kBoardRecordCount)
        return ERR_BOARD_NO_NOT_VALID;
    OrvanBoard* object = manager.getBoard(nBoardNo);
    // The settings are read whole, changed in one or two slots and written back whole, so the
    // pairs of the other channel types keep their values.
    AcqBufferSettings settings = object->getAcqBufferSettings();
    const auto put = [&settings](int slot, const BOARD_CHANNEL_CONFIG& config) {
        settings.pairs[slot][0] = config.count;
        settings.pairs[slot][1] = config.size;
    };
    // Slots 0 and 3 hold one pair for analog and digital inputs, and their sub configuration is
    // ignored. Counters use slots 1 and 2 and board counters 4 and 5, main before sub.
    switch (ChannelType) {
    case CHANNEL_TYPE_AI:
        put(0, rChannelConfigMain);
        break;
    case CHANNEL_TYPE_CNT:
        put(1, rChannelConfigMain);
        put(2, rChannelConfigSub);
        break;
    case CHANNEL_TYPE_DI:
        put(3, rChannelConfigMain);
        break;
    case CHANNEL_TYPE_BOARDCNT:
        put(4, rChannelConfigMain);
        put(5, rChannelConfigSub);
        break;
    case CHANNEL_TYPE_CAN:
        // The return skips the write below, so a refused channel type leaves the stored settings
        // as they were.
        return ERR_CHANNEL_NOT_AVAILABLE;
    default:
        ORVAN_LOG(LOG_LEVEL_DEBUG, "ChannelType invalid");
        return ERR_CHANNEL_NOT_AVAILABLE;
    }
    object->setAcqBufferSettings(settings);
    return ERR_NONE;
}

// ---------------------------------------------------------------------------
// Scan descriptor items

int32_t WriteChannelScanDescriptor(int board, uint32_t channelType, const std::vector<int>& channels, int version,
                                   bool refuseDlv24, std::string& out)
{
    if (board < 0 || board >= kBoardRecordCount)
        return ERR_BOARD_NOT_FOUND;
    if (!OrvanBoardMgr::Exists())
        return ERR_INTERNAL_ERROR;
    OrvanBoard* object = OrvanBoardMgr::Instance().getBoard(board);
    const std::shared_ptr<IfScanDescriptor> layout = object->getScanDescriptor();
    std::string text;
    for (const int channel : channels) {
        const std::string name = MakeTargetStringChannel(channelType, channel);
        // Channels that the layout does not contain are skipped without an error, so the output
        // can cover fewer channels than were asked for.
        if (!layout || !layout->hasChannel(name))
            continue;
        const ScanDescriptorEntry& entry = layout->getChannel(name);
        // A refused entry discards the items already collected from earlier channels, so the
        // caller gets no partial descriptor.
        if (version == 1 && refuseDlv24 && object->isDLVBoard() && entry.size == 24) {
            out.clear();
            return ERROR_RESOLUTIONAI_NOT_IMPLEMENTED;
        }
        if (entry.isValid())
            text += ScanDescriptorData::toXmlString(entry, version);
    }
    // With a null layout the loop adds no text, so this return also guards the use of layout
    // below.
    if (text.empty()) {
        out.clear();
        return ERR_NONE;
    }
    ScanDescriptor::toXmlString(board, layout->getScanSize(), text, out, std::to_string(version));
    return ERR_NONE;
}
