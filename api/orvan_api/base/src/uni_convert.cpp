/*
 * Turns text into numbers and back with from_chars and to_chars, so that no locale plays a part.
 * The Parse functions demand that the whole text is a number: on failure they store the fallback
 * and return false. ScanFloat instead reads a number from the front of a text and reports where it
 * ended, so that the caller can go on from there.
 */
#include "uni_convert.h"

#include "source_tag.h"

#include <charconv>

ORVAN_SOURCE_TAG();

namespace uni {

namespace {

bool IsDigit(char c, int base)
{
    if (c >= '0' && c <= '9')
        return true;
    return base == 16 && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'));
}

// Reads [begin, end) as one unsigned number of the base; at least one digit,
// nothing else, no overflow of 32 bits.
bool ReadDigits(const char* begin, const char* end, int base, uint32_t& out)
{
    if (begin == end)
        return false;
    for (const char* p = begin; p != end; ++p)
        if (!IsDigit(*p, base))
            return false;
    // The digits were checked above, so what can still fail here is a value beyond 32 bits.
    const auto result = std::from_chars(begin, end, out, base);
    return result.ec == std::errc() && result.ptr == end;
}

bool IsHexDigit(char c) { return IsDigit(c, 16); }

bool ReadHex(const std::string& text, uint32_t& out)
{
    const char* begin = text.data();
    const char* end = begin + text.size();
    // The prefix is optional and the digits are hexadecimal either way: 10 and 0x10 both give 16.
    // A bare 0x leaves no digits and fails.
    if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        begin += 2;
    return ReadDigits(begin, end, 16, out);
}

} // namespace

bool ParseUIntHexOrDec(const std::string& text, uint32_t& value, uint32_t fallback)
{
    uint32_t parsed = 0;
    if (!ReadHex(text, parsed)) {
        value = fallback;
        return false;
    }
    value = parsed;
    return true;
}

bool ParseIntHexOrDec(const std::string& text, int32_t& value, int32_t fallback)
{
    uint32_t parsed = 0;
    // Values above 0x7FFFFFFF are refused, not wrapped: 0xFFFFFFFF gives the fallback, not -1.
    if (!ReadHex(text, parsed) || parsed > 0x7FFFFFFFu) {
        value = fallback;
        return false;
    }
    value = static_cast<int32_t>(parsed);
    return true;
}

bool ParseInt(const std::string& text, int32_t& value, int32_t fallback)
{
    const char* begin = text.data();
    const char* end = begin + text.size();
    bool negative = false;
    if (begin != end && (*begin == '+' || *begin == '-')) {
        negative = *begin == '-';
        ++begin;
    }
    uint32_t magnitude = 0;
    // The negative range reaches one further, to -2147483648. Its magnitude 0x80000000 does not
    // fit int32_t, so the negation below is done in unsigned arithmetic.
    if (!ReadDigits(begin, end, 10, magnitude) || magnitude > (negative ? 0x80000000u : 0x7FFFFFFFu)) {
        value = fallback;
        return false;
    }
    value = negative ? static_cast<int32_t>(0u - magnitude) : static_cast<int32_t>(magnitude);
    return true;
}

bool ParseUInt(const std::string& text, uint32_t& value, uint32_t fallback)
{
    uint32_t parsed = 0;
    if (!ReadDigits(text.data(), text.data() + text.size(), 10, parsed)) {
        value = fallback;
        return false;
    }
    value = parsed;
    return true;
}

bool FormatInt(int32_t value, std::string& text, const std::string& fallback)
{
    // Room for the longest value, -2147483648, with its 11 characters.
    char buffer[16];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    text = result.ec == std::errc() ? std::string(buffer, result.ptr) : fallback;
    return true;
}

bool FormatUInt(uint32_t value, std::string& text, const std::string& fallback)
{
    char buffer[16];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    text = result.ec == std::errc() ? std::string(buffer, result.ptr) : fallback;
    return true;
}

std::optional<ScannedFloat> ScanFloat(std::string_view text)
{
    size_t pos = 0;
    while (pos < text.size() && IsCSpace(text[pos]))
        ++pos;
    bool negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        negative = text[pos] == '-';
        ++pos;
    }
    // from_chars takes a minus sign of its own; one sign only.
    if (pos >= text.size() || text[pos] == '+' || text[pos] == '-')
        return std::nullopt;
    const char* first = text.data() + pos;
    const char* last = text.data() + text.size();
    float value = 0.0f;
    std::from_chars_result result{first, std::errc::invalid_argument};
    // The prefix counts only when a hex digit follows, directly or behind a point. Otherwise the
    // decimal branch reads just the 0 of a text such as 0xg and stops at the x.
    const bool hex = last - first > 2 && first[0] == '0' && (first[1] == 'x' || first[1] == 'X') &&
                     (IsHexDigit(first[2]) || (first[2] == '.' && last - first > 3 && IsHexDigit(first[3])));
    if (hex)
        result = std::from_chars(first + 2, last, value, std::chars_format::hex);
    else
        result = std::from_chars(first, last, value, std::chars_format::general);
    if (result.ec != std::errc())
        return std::nullopt;
    // The end is counted from the start of the text, blanks and sign included: two blanks followed
    // by -2.5mV give -2.5 and 6.
    return ScannedFloat{negative ? -value : value, static_cast<size_t>(result.ptr - text.data())};
}

} // namespace uni
