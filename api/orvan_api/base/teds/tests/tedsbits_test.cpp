#include "BasicTEDS.h"
#include "tedsbits.h"

#include <gtest/gtest.h>

namespace {

TEST(TedsBitWriterTest, FieldsFollowEachOtherLeastSignificantBitFirst)
{
    teds::BitWriter writer(1);
    EXPECT_TRUE(writer.writeBits(3, 5));
    EXPECT_TRUE(writer.writeBits(5, 2));
    EXPECT_EQ(writer.data()[0], 0x15);
    EXPECT_FALSE(writer.canWrite());
    EXPECT_FALSE(writer.writeBit(true)) << "the ninth bit of a 1-byte writer";
    EXPECT_EQ(writer.data()[0], 0x15);
}

TEST(TedsBitWriterTest, AFieldCrossesBytesAndBitsPastTheEndAreDropped)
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

TEST(TedsBitWriterTest, ZeroBitsClearWhatWasThere)
{
    teds::BitWriter writer(2);
    EXPECT_TRUE(writer.writeBits(0, 0xFF)) << "nothing to write";
    EXPECT_TRUE(writer.writeBits(16, 0));
    EXPECT_EQ(writer.data()[0], 0);
    EXPECT_EQ(writer.data()[1], 0);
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

TEST(BasicTedsTest, Chr5CodesOfTheSpecialCharacters)
{
    const std::pair<char, uint8_t> codes[] = {{' ', 0}, {'A', 1}, {'Z', 26}, {',', 27},
                                              {'.', 28}, {'/', 29}, {'_', 30}, {'@', 31}};
    for (const auto& [c, code] : codes)
        EXPECT_EQ(teds::charToChr5(c), code) << c;
}

} // namespace
