/*
 * Converts, compares and prints a tagged value that holds a text, a uint32, a float, a value with
 * unit, a span or nothing, and finds such values by name in attribute lists. The members switch on
 * m_type and then read m_value with std::get, which throws when the two disagree, so tag and value
 * must change together. No conversion reports an error: a value without a usable number gives 0,
 * NaN or an empty text, depending on the member.
 */
#include "Attribute.h"

#include "source_tag.h"
#include "uni_convert.h"

#include <bit>
#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>
#include <sstream>

ORVAN_SOURCE_TAG();

namespace Prop {

namespace {

constexpr float kQuietNaN = std::bit_cast<float>(0x7FC00000u);

// The C library's atoi of a text, with a value beyond int32 saturated
// instead of left undefined.
int32_t TextToInt(std::string_view text)
{
    size_t pos = 0;
    while (pos < text.size() && uni::IsCSpace(text[pos]))
        ++pos;
    bool negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        negative = text[pos] == '-';
        ++pos;
    }
    // The limit is tested before each step, so magnitude stays near 2.1e10 at most and cannot
    // overflow int64. Further digits are then skipped: "99999999999" ends as 2147483647.
    constexpr int64_t kMax = std::numeric_limits<int32_t>::max();
    int64_t magnitude = 0;
    for (; pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; ++pos)
        if (magnitude <= kMax + 1)
            magnitude = magnitude * 10 + (text[pos] - '0');
    // A magnitude of 2147483648 already takes the minimum branch, which is its exact negative, so
    // "-2147483648" is converted without loss.
    if (negative)
        return magnitude > kMax ? std::numeric_limits<int32_t>::min() : static_cast<int32_t>(-magnitude);
    return magnitude > kMax ? std::numeric_limits<int32_t>::max() : static_cast<int32_t>(magnitude);
}

// Truncation toward zero; NaN gives 0 and values beyond int32 the limits.
int32_t FloatToInt(float value)
{
    if (std::isnan(value))
        return 0;
    // The largest int32 has no exact float, so the test uses 2^31 with >=. The lower limit -2^31
    // is exact and may be cast, hence the strict comparison there.
    if (value >= 2147483648.0f)
        return std::numeric_limits<int32_t>::max();
    if (value < -2147483648.0f)
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}

// "%.*g" (or "%g" for precision 6) in the "C" notation.
std::string FormatGeneral(float value, int precision)
{
    char text[48];
    const auto [end, ec] =
        std::to_chars(text, text + sizeof(text), static_cast<double>(value), std::chars_format::general, precision);
    return ec == std::errc() ? std::string(text, end) : std::string();
}

std::string FormatFloat(float value)
{
    if (std::isnan(value))
        return std::signbit(value) ? "-nan" : "nan";
    if (std::isinf(value))
        return std::signbit(value) ? "-infinity" : "infinity";
    // Nine significant digits are enough to read the same float back; 0.1f prints as
    // "0.100000001".
    return FormatGeneral(value, 9);
}

std::string FormatSpan(const ValueSpan& span)
{
    // Bounds of equal magnitude print as that magnitude alone: -10 and 10 give "10", while 0 and 5
    // give "0..5".
    if (std::fabs(span.lower) == std::fabs(span.upper))
        return FormatGeneral(std::fabs(span.upper), 6);
    return FormatGeneral(span.lower, 6) + ".." + FormatGeneral(span.upper, 6);
}

// toupper is undefined for negative arguments other than EOF, so a char above 127 has to pass
// through unsigned char first.
char UpperCase(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }

} // namespace

int32_t Attribute::toInt() const
{
    switch (m_type) {
    case String:
        return TextToInt(std::get<std::string>(m_value));
    case UInt32:
        // Values from 2^31 up wrap to negative numbers here: 4294967295 becomes -1.
        return static_cast<int32_t>(std::get<uint32_t>(m_value));
    case Float:
        return FloatToInt(std::get<float>(m_value));
    default:
        return 0;
    }
}

uint32_t Attribute::toUInt32() const
{
    if (m_type == UInt32)
        return std::get<uint32_t>(m_value);
    // Everything but a stored uint32 passes through the signed conversion, so the text "-1" gives
    // 4294967295 and a text or float beyond int32 stops at its limits.
    return static_cast<uint32_t>(toInt());
}

float Attribute::toFloat() const
{
    switch (m_type) {
    case String: {
        const auto number = uni::ScanFloat(std::get<std::string>(m_value));
        return number ? number->value : 0.0f;
    }
    case UInt32:
        return static_cast<float>(std::get<uint32_t>(m_value));
    case Float:
        return std::get<float>(m_value);
    default:
        return 0.0f;
    }
}

// The pair is (upper, lower), in that order. A plain float stands for the symmetric range around
// zero, so 10 gives (10, -10); this is what lets operator== match it with a span.
std::pair<float, float> Attribute::getRange() const
{
    if (m_type == Float) {
        const float v = std::get<float>(m_value);
        return {v, -v};
    }
    if (m_type == Span) {
        const ValueSpan& span = std::get<ValueSpan>(m_value);
        return {span.upper, span.lower};
    }
    // NaN compares unequal to everything, itself included, so a range taken from a text or a
    // uint32 matches nothing.
    return {kQuietNaN, kQuietNaN};
}

bool Attribute::isNumeric() const
{
    switch (m_type) {
    case UInt32:
    case Float:
        return true;
    case String: {
        const std::string& text = std::get<std::string>(m_value);
        // Only the first character decides: "10 V" counts as numeric, "-5" and ".5" do not.
        return !text.empty() && text[0] >= '0' && text[0] <= '9';
    }
    default:
        return false;
    }
}

std::string Attribute::toString() const
{
    switch (m_type) {
    case String:
        return std::get<std::string>(m_value);
    case UInt32:
        return std::to_string(std::get<uint32_t>(m_value));
    case Float:
        return FormatFloat(std::get<float>(m_value));
    case WithUnit: {
        std::ostringstream text;
        std::get<Scalar>(m_value).Print(text);
        return text.str();
    }
    case Span:
        return FormatSpan(std::get<ValueSpan>(m_value));
    default:
        return std::string();
    }
}

bool Attribute::operator==(const Attribute& other) const
{
    // This mixed case must precede the type check below, which would reject it. The float 10
    // equals the span from -10 to 10.
    if ((m_type == Span && other.m_type == Float) || (m_type == Float && other.m_type == Span))
        return getRange() == other.getRange();
    // Past this point both sides hold the same alternative, so the std::get calls on other cannot
    // throw. A uint32 5 and a float 5 are unequal, and so are two empty attributes.
    if (m_type != other.m_type || m_type == None)
        return false;
    switch (m_type) {
    case String:
        return std::get<std::string>(m_value) == std::get<std::string>(other.m_value);
    case UInt32:
        return std::get<uint32_t>(m_value) == std::get<uint32_t>(other.m_value);
    case Float:
        return std::get<float>(m_value) == std::get<float>(other.m_value);
    case WithUnit:
        return std::get<Scalar>(m_value) == std::get<Scalar>(other.m_value);
    case Span: {
        const ValueSpan& a = std::get<ValueSpan>(m_value);
        const ValueSpan& b = std::get<ValueSpan>(other.m_value);
        return a.upper == b.upper && a.lower == b.lower;
    }
    default:
        return false;
    }
}

Scalar getScalar(const Attribute& attribute)
{
    if (attribute.type() == Attribute::WithUnit)
        return std::get<Scalar>(attribute.value());
    return Scalar(0.0f, UNIT_NONE);
}

bool isRange(const Attribute& attribute) { return attribute.type() == Attribute::Span; }

const Attribute* getAttribute(const AttributeList* list, std::string_view name)
{
    // Taking null here lets callers pass on the result of an earlier lookup unchecked.
    if (!list)
        return nullptr;
    const auto it = list->find(name);
    return it == list->end() ? nullptr : &it->second;
}

const Attribute* findAttributeNoCase(const AttributeList& list, std::string_view name)
{
    // The list's own lookup cannot ignore case, so this is a linear scan; of names that differ
    // only in case, the first in list order wins.
    for (const auto& [key, attribute] : list)
        if (equalsNoCase(key, name))
            return &attribute;
    return nullptr;
}

bool startsWithNoCase(std::string_view text, std::string_view prefix)
{
    // This keeps text[i] in range in the loop. An empty prefix matches every text.
    if (text.size() < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (UpperCase(text[i]) != UpperCase(prefix[i]))
            return false;
    return true;
}

bool equalsNoCase(std::string_view text, std::string_view wanted)
{
    return text.size() == wanted.size() && startsWithNoCase(text, wanted);
}

} // namespace Prop
