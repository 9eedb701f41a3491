#pragma once
// Hexadecimal reply texts of the device API ("1A40", "0x5A", "92 xx").

#include <cstdint>
#include <string>

// The text read as hexadecimal up to the first character that is no
// hexadecimal digit, after an optional "0x"; 0 when no digit leads. Digits
// beyond 32 bits keep the low 32 bits.
uint32_t hexTextToInt(const std::string& text);
