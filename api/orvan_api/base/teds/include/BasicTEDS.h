#pragma once
// The Basic TEDS of IEEE 1451.4 packed into one 64-bit number.

#include <cstdint>

namespace teds {

// The manufacturer id of the maker's own TEDS (its sensor adapters and
// power sub-modules); the TEDS templates of an installation expect it.
constexpr uint32_t kMakerManufacturerId = 0x2A0;

// The 5-bit character code of IEEE 1451.4: space, ",", ".", "/", "_" and
// the at sign have codes of their own; every other character is its byte
// value minus 64, cut to 5 bits (lower-case letters get the codes of their
// capitals).
uint8_t charToChr5(char c);

// The fields least significant bit first: manufacturer id 14 bits, model
// number 15, version letter 5 (its Chr5 code), version number 6, serial
// number 24; each field cut to its width.
uint64_t MakeBasicTEDS(uint32_t manufacturerId, uint32_t model, char versionLetter, uint32_t versionNumber,
                       uint32_t serialNumber);

} // namespace teds
