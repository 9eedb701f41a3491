#pragma once
// Byte data of the TEDSData document as hex text: two upper-case digits per
// byte, no separators; read back in either case.

#include <cstdint>
#include <string>
#include <vector>

namespace teds {

std::string EncodeHexText(const std::vector<uint8_t>& bytes);
// False (bytes untouched) for an odd length or a character that is no hex
// digit; the text comes from callers.
bool DecodeHexText(const std::string& text, std::vector<uint8_t>& bytes);

} // namespace teds
