#include "BasicTEDS.h"

#include "tedsbits.h"

namespace teds {

namespace {

struct Layout {
    unsigned manufacturer, model, letter, version, serial;
};
constexpr Layout kLayout1{12, 16, 5, 6, 25};
constexpr Layout kLayout2{14, 15, 5, 6, 24};

const Layout& layoutOf(int version)
{
    return version == 1 ? kLayout1 : kLayout2;
}

} // namespace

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

char chr5ToChar(unsigned code)
{
    code &= 0x1Fu;
    switch (code) {
    case 0:
        return ' ';
    case 27:
        return ',';
    case 28:
        return '.';
    case 29:
        return '/';
    case 30:
        return '_';
    case 31:
        return '@';
    default:
        return static_cast<char>(code + 64);
    }
}

void readChr5String(BitStream& reader, size_t count, std::string& text)
{
    for (size_t i = 0; i < count; ++i)
        text += chr5ToChar(static_cast<unsigned>(reader.readBits(5)));
}

void readAsciiString(BitStream& reader, size_t count, std::string& text)
{
    for (size_t i = 0; i < count; ++i)
        text += static_cast<char>(reader.readBits(7));
}

void readUnicodeString(BitStream& reader, size_t count, std::string& text)
{
    for (size_t i = 0; i < count; ++i) {
        const auto u = static_cast<unsigned>(reader.readBits(16));
        if (u < 0x80) {
            text += static_cast<char>(u);
        } else if (u < 0x800) {
            text += static_cast<char>(0xC0 + (u >> 6));
            text += static_cast<char>(0x80 + (u & 0x3F));
        } else {
            text += static_cast<char>(0xE0 + (u >> 12));
            text += static_cast<char>(0x80 + ((u >> 6) & 0x3F));
            text += static_cast<char>(0x80 + (u & 0x3F));
        }
    }
}

void writeChr5String(BitStream& writer, const std::string& text)
{
    for (char c : text)
        writer.writeBits(5, charToChr5(c));
}

void writeAsciiString(BitStream& writer, const std::string& text)
{
    for (char c : text)
        writer.writeBits(7, static_cast<unsigned char>(c) & 0x7Fu);
}

ManufacturerUse manufacturerUse(uint32_t id14)
{
    if (id14 >= 17 && id14 <= 16381)
        return {0, id14};
    switch (id14) {
    case 1:
        return {2, 0};
    case 2:
        return {3, 0};
    case 4:
        return {4, 0};
    case 10:
    case 14:
        return {5, 0};
    case 16383:
        return {7, 0};
    default:
        return {1, 0};
    }
}

int chooseBasicTEDSLayout(const uint8_t* bytes, size_t size)
{
    const unsigned byte8 = size > 8 ? bytes[8] : 0;
    const unsigned byte9 = size > 9 ? bytes[9] : 0;
    if ((byte8 & 0x3u) != 0)
        return 2;
    const unsigned v = ((byte8 >> 2) + ((byte9 & 0x3u) << 6)) & 0xFFu;
    return v > 24 ? 2 : 1;
}

void readBasicTEDS(BitStream& reader, int layout, BasicTEDS& basic)
{
    const Layout& widths = layoutOf(layout);
    basic.TedsVersion = layout == 1 ? 1 : 2;
    basic.Manufacturer = static_cast<uint32_t>(reader.readBits(widths.manufacturer));
    basic.Model = static_cast<uint32_t>(reader.readBits(widths.model));
    basic.VersionLetter = chr5ToChar(static_cast<unsigned>(reader.readBits(widths.letter)));
    basic.VersionNumber = static_cast<uint32_t>(reader.readBits(widths.version));
    basic.Serial = static_cast<uint32_t>(reader.readBits(widths.serial));
}

bool writeBasicTEDS(BitStream& writer, const BasicTEDS& basic)
{
    const Layout& widths = layoutOf(basic.TedsVersion);
    return writer.writeBits(widths.manufacturer, basic.Manufacturer) && writer.writeBits(widths.model, basic.Model) &&
           writer.writeBits(widths.letter, charToChr5(basic.VersionLetter)) &&
           writer.writeBits(widths.version, basic.VersionNumber) && writer.writeBits(widths.serial, basic.Serial);
}

uint64_t MakeBasicTEDS(uint32_t manufacturerId, uint32_t model, char versionLetter, uint32_t versionNumber,
                       uint32_t serialNumber)
{
    BitWriter writer(8);
    writeBasicTEDS(writer, {2, manufacturerId, model, versionLetter, versionNumber, serialNumber});
    uint64_t value = 0;
    for (size_t i = 0; i < 8; ++i)
        value |= uint64_t{writer.data()[i]} << (8 * i);
    return value;
}

} // namespace teds
