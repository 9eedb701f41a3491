#include "BasicTEDS.h"

#include "tedsbits.h"

namespace teds {

uint8_t charToChr5(char c)
{
    switch (c) {
    case ' ':
        return 0;
    case ',':
        return 27;
    case '.':
        return 28;
    case '/':
        return 29;
    case '_':
        return 30;
    case '@':
        return 31;
    default:
        return static_cast<uint8_t>((static_cast<unsigned char>(c) - 64u) & 0x1Fu);
    }
}

uint64_t MakeBasicTEDS(uint32_t manufacturerId, uint32_t model, char versionLetter, uint32_t versionNumber,
                       uint32_t serialNumber)
{
    BitWriter writer(8);
    writer.writeBits(14, manufacturerId);
    writer.writeBits(15, model);
    writer.writeBits(5, charToChr5(versionLetter));
    writer.writeBits(6, versionNumber);
    writer.writeBits(24, serialNumber);
    uint64_t value = 0;
    for (size_t i = 0; i < 8; ++i)
        value |= uint64_t{writer.data()[i]} << (8 * i);
    return value;
}

} // namespace teds
