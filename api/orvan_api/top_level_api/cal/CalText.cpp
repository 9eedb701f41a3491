/*
 * Turns text from the calibration documents into numbers without exceptions and independently of
 * the process locale. ScanNumber, ParseNumber and LeadingNumber share the private Scan and differ
 * in how they treat trailing text and a missing number; LeadingInt and IdOfName count digits
 * themselves and bound the value as they go.
 */
#include "CalText.h"

#include "uni_convert.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>

namespace cal {

namespace {

size_t SkipBlanks(std::string_view text, size_t i)
{
    while (i < text.size() && uni::IsCSpace(text[i]))
        ++i;
    return i;
}

bool IsHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The number at the start of text and the offset behind it.
std::optional<double> Scan(std::string_view text, size_t& end)
{
    size_t i = SkipBlanks(text, 0);
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // std::from_chars accepts a minus of its own, so "+-5" would be read as -5 without this check.
    if (i >= text.size() || text[i] == '+' || text[i] == '-')
        return std::nullopt;
    std::chars_format format = std::chars_format::general;
    // from_chars takes no "0x" prefix, so it is skipped here: "0x1A" gives 26. A bare "0x" stays
    // decimal and reads as 0.
    if (i + 2 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X') &&
        (IsHexDigit(text[i + 2]) || text[i + 2] == '.')) {
        format = std::chars_format::hex;
        i += 2;
    }
    double value = 0.0;
    const char* first = text.data() + i;
    const auto [ptr, ec] = std::from_chars(first, text.data() + text.size(), value, format);
    // from_chars also reads "inf" and "nan", which isfinite turns away; a value such as 1e999
    // fails through ec.
    if (ec != std::errc() || !std::isfinite(value))
        return std::nullopt;
    end = static_cast<size_t>(ptr - text.data());
    return negative ? -value : value;
}

} // namespace

std::optional<double> ScanNumber(std::string_view text)
{
    size_t end = 0;
    return Scan(text, end);
}

std::optional<double> ParseNumber(std::string_view text)
{
    size_t end = 0;
    const std::optional<double> value = Scan(text, end);
    if (!value || SkipBlanks(text, end) != text.size())
        return std::nullopt;
    return value;
}

double LeadingNumber(std::string_view text) { return ScanNumber(text).value_or(0.0); }

int LeadingInt(std::string_view text)
{
    size_t i = SkipBlanks(text, 0);
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    int64_t value = 0;
    // One above the int32 maximum, so that -2147483648 can still be formed. Capping at every digit
    // keeps the multiplication by 10 inside int64.
    constexpr int64_t kLimit = int64_t{std::numeric_limits<int32_t>::max()} + 1;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        if (value > kLimit)
            value = kLimit;
    }
    if (negative)
        value = -value;
    if (value > std::numeric_limits<int32_t>::max())
        value = std::numeric_limits<int32_t>::max();
    return static_cast<int>(value);
}

// The view points into the document's memory and must not outlive the document or a change of this
// text.
std::string_view NodeText(const pugi::xml_node& node) { return node ? node.text().get() : ""; }

std::optional<int> IdOfName(std::string_view name)
{
    // At least one digit must follow: "ID12" gives 12, while "ID", "ID-1" and "ID2x" give nothing.
    if (name.size() < 3 || name.substr(0, 2) != "ID")
        return std::nullopt;
    int64_t value = 0;
    for (size_t i = 2; i < name.size(); ++i) {
        if (name[i] < '0' || name[i] > '9')
            return std::nullopt;
        value = value * 10 + (name[i] - '0');
        if (value > std::numeric_limits<int32_t>::max())
            return std::nullopt;
    }
    return static_cast<int>(value);
}

} // namespace cal
