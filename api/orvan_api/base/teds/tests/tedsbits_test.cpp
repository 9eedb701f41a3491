#include "BasicTEDS.h"
#include "tedsbits.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace {

TEST(TedsBitStreamTest, FieldsFollowEachOtherLeastSignificantBitFirst)
{
    teds::BitWriter writer(1);
    EXPECT_TRUE(writer.writeBits(3, 5));
    EXPECT_TRUE(writer.writeBits(5, 2));
    EXPECT_EQ(writer.data()[0], 0x15);
    EXPECT_FALSE(writer.canWrite());
    EXPECT_FALSE(writer.writeBit(true)) << "the ninth bit of a 1-byte writer";
    EXPECT_FALSE(writer.canWrite());
    EXPECT_EQ(writer.data()[0], 0x15);

    teds::BitReader reader(writer.data(), writer.size());
    EXPECT_EQ(reader.readBits(3), 5u);
    EXPECT_EQ(reader.readBits(5), 2u);
    EXPECT_FALSE(reader.hasMore());
}

TEST(TedsBitStreamTest, AFieldCrossesBytesAndBitsPastTheEndAreDropped)
{
    teds::BitWriter writer(3);
    EXPECT_TRUE(writer.writeBit(true));
    EXPECT_TRUE(writer.writeBits(12, 0xABC));
    EXPECT_FALSE(writer.writeBits(20, 0xFFFFF)) << "only 11 of them fit";
    EXPECT_EQ(writer.data()[0], static_cast<uint8_t>(0x01 | (0xBC << 1)));
    EXPECT_EQ(writer.data()[1], static_cast<uint8_t>((0xABC >> 7) | 0xE0));
    EXPECT_EQ(writer.data()[2], 0xFF);
    EXPECT_EQ(writer.end() - writer.data(), 3);
}

TEST(TedsBitStreamTest, ZeroBitsClearWhatWasThere)
{
    teds::BitWriter writer(2);
    EXPECT_TRUE(writer.writeBits(0, 0xFF)) << "nothing to write";
    EXPECT_TRUE(writer.writeBits(16, 0));
    EXPECT_EQ(writer.data()[0], 0);
    EXPECT_EQ(writer.data()[1], 0);
}

TEST(TedsBitStreamTest, ReadsPastTheEndGiveZeros)
{
    const uint8_t byte = 0xA5;
    teds::BitReader reader(&byte, 1);
    EXPECT_FALSE(reader.canWrite()) << "a reader never writes";
    EXPECT_FALSE(reader.writeBit(false));
    EXPECT_EQ(reader.readBits(16), 0xA5u);
    EXPECT_FALSE(reader.hasMore());
    EXPECT_EQ(reader.readBit(), 0u);
    EXPECT_EQ(reader.readBits(0), 0u);
    EXPECT_EQ(byte, 0xA5);
}

TEST(TedsBitStreamTest, TheBytePathAndSingleBitsGiveTheSameResult)
{
    // Bytes 0x01, 0x02, ..., 0x0A: a stream with a distinct pattern per byte.
    std::array<uint8_t, 10> bytes{};
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(0x11 * (i + 1));
    auto bitAt = [&](size_t n) { return uint64_t{(bytes[n / 8] >> (n % 8)) & 1u}; };
    auto expected = [&](size_t first, unsigned count) {
        uint64_t v = 0;
        for (unsigned i = 0; i < count; ++i)
            v |= bitAt(first + i) << i;
        return v;
    };

    teds::BitReader aligned(bytes.data(), bytes.size());
    const uint64_t v36 = aligned.readBits(36);
    EXPECT_EQ(v36, expected(0, 36));
    EXPECT_EQ(v36 >> 32, uint64_t{bytes[4] & 0x0Fu}) << "bits 32 to 35 land in bits 32 to 35";

    teds::BitReader shifted(bytes.data(), bytes.size());
    EXPECT_EQ(shifted.readBit(), bitAt(0));
    EXPECT_EQ(shifted.readBits(40), expected(1, 40));

    teds::BitReader full(bytes.data(), bytes.size());
    uint64_t lowWord = 0;
    for (unsigned i = 0; i < 64; ++i)
        lowWord |= uint64_t{full.readBit()} << i;
    teds::BitReader wide(bytes.data(), bytes.size());
    EXPECT_EQ(wide.readBits(64), lowWord);
}

TEST(BasicTedsTest, PacksTheFiveFieldsCutToTheirWidths)
{
    const struct {
        uint32_t manufacturer, model;
        char letter;
        uint32_t version, serial;
        uint64_t expected;
    } cases[] = {
        {1, 0, 'A', 0, 0, (uint64_t{1} << 29) + 1},
        {16384, 0, ' ', 0, 0, 0},                                // the manufacturer id has 14 bits
        {0, 53, 'A', 1, 2, (uint64_t{53} << 14) | (uint64_t{1} << 29) | (uint64_t{1} << 34) | (uint64_t{2} << 40)},
        {0x3FFF, 0x7FFF, '@', 63, 0xFFFFFF, ~uint64_t{0}},
        {0, 0, 'a', 0, 0x1000000, uint64_t{1} << 29},           // lower case folds onto the capital
    };
    for (const auto& c : cases)
        EXPECT_EQ(teds::MakeBasicTEDS(c.manufacturer, c.model, c.letter, c.version, c.serial), c.expected)
            << c.manufacturer << " " << c.model << " " << c.letter;
}

std::array<uint8_t, 8> bytesOf(uint64_t value)
{
    std::array<uint8_t, 8> bytes{};
    for (size_t i = 0; i < 8; ++i)
        bytes[i] = static_cast<uint8_t>(value >> (8 * i));
    return bytes;
}

TEST(BasicTedsTest, KnownImagesAndTheirDecodeInLayout2)
{
    const struct {
        teds::BasicTEDS fields;
        std::array<uint8_t, 8> bytes;
    } cases[] = {
        // Packed by hand from the IEEE 1451.4 field widths.
        {{2, 43, 1234, 'B', 3, 123456}, {0x2B, 0x80, 0x34, 0x41, 0x0C, 0x40, 0xE2, 0x01}},
        // The maker's power sub-module.
        {{2, teds::kMakerManufacturerId, 53, 'A', 1, 2}, {0xA0, 0x42, 0x0D, 0x20, 0x04, 0x02, 0x00, 0x00}},
    };
    for (const auto& c : cases) {
        const auto& f = c.fields;
        EXPECT_EQ(bytesOf(teds::MakeBasicTEDS(f.Manufacturer, f.Model, f.VersionLetter, f.VersionNumber, f.Serial)),
                  c.bytes);
        teds::BitReader reader(c.bytes.data(), c.bytes.size());
        teds::BasicTEDS decoded;
        teds::readBasicTEDS(reader, 2, decoded);
        EXPECT_EQ(decoded.TedsVersion, 2);
        EXPECT_EQ(decoded.Manufacturer, f.Manufacturer);
        EXPECT_EQ(decoded.Model, f.Model);
        EXPECT_EQ(decoded.VersionLetter, f.VersionLetter);
        EXPECT_EQ(decoded.VersionNumber, f.VersionNumber);
        EXPECT_EQ(decoded.Serial, f.Serial);
        EXPECT_FALSE(reader.hasMore());
    }
}

TEST(BasicTedsTest, Layout1RoundTripsWithItsOwnWidths)
{
    const teds::BasicTEDS fields{1, 0xFFF, 0xFFFF, 'Z', 5, 0x1FFFFFF};
    teds::BitWriter writer(8);
    EXPECT_TRUE(teds::writeBasicTEDS(writer, fields));
    EXPECT_FALSE(writer.canWrite()) << "64 bits in all";
    teds::BitReader reader(writer.data(), writer.size());
    teds::BasicTEDS decoded;
    teds::readBasicTEDS(reader, 1, decoded);
    EXPECT_EQ(decoded.TedsVersion, 1);
    EXPECT_EQ(decoded.Manufacturer, 0xFFFu);
    EXPECT_EQ(decoded.Model, 0xFFFFu);
    EXPECT_EQ(decoded.VersionLetter, 'Z');
    EXPECT_EQ(decoded.Serial, 0x1FFFFFFu);
}

TEST(BasicTedsTest, TheLayoutFollowsTheFirstDescriptor)
{
    const struct {
        uint8_t byte8, byte9;
        int layout;
    } cases[] = {
        {0x00, 0x00, 1}, // standard template 0
        {0xDD, 0x00, 2}, // selector 1 (the power sub-module's image)
        {0x64, 0x00, 2}, // selector 0, template 25
        {0x60, 0x00, 1}, // selector 0, template 24
        {0x00, 0x01, 2}, // selector 0, template 64 from the low bits of byte 9
    };
    for (const auto& c : cases) {
        std::array<uint8_t, 10> image{};
        image[8] = c.byte8;
        image[9] = c.byte9;
        EXPECT_EQ(teds::chooseBasicTEDSLayout(image.data(), image.size()), c.layout) << int(c.byte8);
    }
    EXPECT_EQ(teds::chooseBasicTEDSLayout(nullptr, 0), 1) << "missing bytes read as 0";
}

TEST(BasicTedsTest, CharacterCodes)
{
    const std::pair<char, uint8_t> codes[] = {{' ', 0}, {'A', 1}, {'Z', 26}, {',', 27}, {'.', 28},
                                              {'/', 29}, {'_', 30}, {'@', 31}, {'a', 1}, {'0', 16}};
    for (const auto& [c, code] : codes)
        EXPECT_EQ(teds::charToChr5(c), code) << c;
    for (unsigned code = 0; code < 32; ++code)
        EXPECT_EQ(teds::charToChr5(teds::chr5ToChar(code)), code) << code;

    const struct {
        uint32_t id;
        int use;
        uint32_t decodeWith;
    } uses[] = {{17, 0, 17}, {16381, 0, 16381}, {16382, 1, 0}, {16383, 7, 0}, {0, 1, 0}, {1, 2, 0}, {2, 3, 0},
                {3, 1, 0},   {4, 4, 0},         {10, 5, 0},    {14, 5, 0},    {16, 1, 0}};
    for (const auto& u : uses) {
        const auto got = teds::manufacturerUse(u.id);
        EXPECT_EQ(got.useCode, u.use) << u.id;
        EXPECT_EQ(got.manufacturerId, u.decodeWith) << u.id;
    }
}

TEST(BasicTedsTest, TextsOfEachCharacterWidth)
{
    teds::BitWriter writer(16);
    teds::writeChr5String(writer, "AB,Z");
    teds::writeAsciiString(writer, "x9");
    writer.writeBits(16, 0x20AC);
    writer.writeBits(16, 0x00E9);
    writer.writeBits(16, 0x0041);

    teds::BitReader reader(writer.data(), writer.size());
    std::string text = ">";
    teds::readChr5String(reader, 4, text);
    teds::readAsciiString(reader, 2, text);
    teds::readUnicodeString(reader, 3, text);
    EXPECT_EQ(text, ">AB,Zx9\xE2\x82\xAC\xC3\xA9" "A");
}

} // namespace
