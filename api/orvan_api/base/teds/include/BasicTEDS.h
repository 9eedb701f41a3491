#pragma once
// The Basic TEDS of IEEE 1451.4 (the 64 bits that identify a sensor) in its
// two layouts, and the character codes of text inside a TEDS.

#include <cstddef>
#include <cstdint>
#include <string>

namespace teds {

class BitStream;

// The manufacturer id of the maker's own TEDS (its sensor adapters and
// power sub-modules); the TEDS templates of an installation expect it.
constexpr uint32_t kMakerManufacturerId = 0x2A0;

// The 5-bit character code of IEEE 1451.4: space, ",", ".", "/", "_" and
// the at sign have codes of their own; every other character is its byte
// value minus 64, cut to 5 bits (lower-case letters get the codes of their
// capitals).
uint8_t charToChr5(char c);
// The character of a 5-bit code (only its low 5 bits count).
char chr5ToChar(unsigned code);

// Read count characters of 5, 7 or 16 bits and append them to text; 16-bit
// code units are appended as UTF-8. Bits past the end read as 0.
void readChr5String(BitStream& reader, size_t count, std::string& text);
void readAsciiString(BitStream& reader, size_t count, std::string& text);
void readUnicodeString(BitStream& reader, size_t count, std::string& text);
// Write every byte of text as its Chr5 code or its low 7 bits; bits beyond
// the writer's buffer are dropped.
void writeChr5String(BitStream& writer, const std::string& text);
void writeAsciiString(BitStream& writer, const std::string& text);

// How a descriptor's explicit 14-bit manufacturer id is used: code 0 decodes
// a template of that manufacturer; the others (1 reserved, 2 to 5 and 7 the
// ids set aside for user and special data) carry no template to decode.
struct ManufacturerUse {
    int useCode;
    uint32_t manufacturerId; // the id to decode with: 0 unless useCode is 0
};
ManufacturerUse manufacturerUse(uint32_t id14);

// The five fields of a Basic TEDS and its layout: 2 is the layout of
// IEEE 1451.4 (widths 14/15/5/6/24), 1 the older one (12/16/5/6/25).
struct BasicTEDS {
    int TedsVersion = 0;
    uint32_t Manufacturer = 0;
    uint32_t Model = 0;
    char VersionLetter = 0;
    uint32_t VersionNumber = 0;
    uint32_t Serial = 0;
};

// The layout of an image, from the bits that follow the Basic TEDS (bytes 8
// and 9: the first descriptor's selector and the start of a standard
// template's ID): layout 1 only for a standard template with an ID up to 24.
// An image shorter than 10 bytes reads its missing bytes as 0.
int chooseBasicTEDSLayout(const uint8_t* bytes, size_t size);
// Read the five fields with the widths of layout (1, else 2); sets TedsVersion.
void readBasicTEDS(BitStream& reader, int layout, BasicTEDS& basic);
// Write the five fields with the widths of basic.TedsVersion (1, else 2).
bool writeBasicTEDS(BitStream& writer, const BasicTEDS& basic);

// The fields least significant bit first: manufacturer id 14 bits, model
// number 15, version letter 5 (its Chr5 code), version number 6, serial
// number 24; each field cut to its width.
uint64_t MakeBasicTEDS(uint32_t manufacturerId, uint32_t model, char versionLetter, uint32_t versionNumber,
                       uint32_t serialNumber);

} // namespace teds
