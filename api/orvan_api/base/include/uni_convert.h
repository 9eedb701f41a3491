#pragma once
// Strict conversions between texts and 32-bit integers. The whole text must
// be consumed (no blanks, no other characters); on failure the output gets
// the default and the result is false. None of them throws.

#include <cstdint>
#include <string>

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

} // namespace uni
