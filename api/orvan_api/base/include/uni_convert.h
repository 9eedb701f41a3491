#pragma once
// Strict conversions between texts and 32-bit integers. The whole text must
// be consumed (no blanks, no other characters); on failure the output gets
// the default and the result is false. None of them throws.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace uni {

// Hexadecimal digits with an optional "0x"/"0X" prefix ("10" and "0x10"
// both give 16), 0 to 0x7FFFFFFF.
bool ParseIntHexOrDec(const std::string& text, int32_t& value, int32_t fallback);
// The same, 0 to 0xFFFFFFFF.
bool ParseUIntHexOrDec(const std::string& text, uint32_t& value, uint32_t fallback);
// An optional "+" or "-" and decimal digits.
bool ParseInt(const std::string& text, int32_t& value, int32_t fallback);
// Decimal digits without a sign.
bool ParseUInt(const std::string& text, uint32_t& value, uint32_t fallback);

// Decimal texts; true (the fallback is used only if formatting failed).
bool FormatInt(int32_t value, std::string& text, const std::string& fallback);
bool FormatUInt(uint32_t value, std::string& text, const std::string& fallback);

// White space as the "C" locale knows it.
inline bool IsCSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

struct ScannedFloat {
    float value;
    size_t end; // offset behind the number
};

// Reads a float at the start of the text, after optional white space, in the
// notation of "%f" in the "C" locale: sign, decimal or "0x" hexadecimal
// digits with exponent, "inf", "infinity", "nan". Never reads outside the
// text. A number out of the float's range is no number.
std::optional<ScannedFloat> ScanFloat(std::string_view text);

} // namespace uni
