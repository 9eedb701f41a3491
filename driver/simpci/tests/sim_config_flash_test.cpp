// The simulated boards' configuration flashes, driven with the sequences the
// device API's firmware updaters send: what they keep, the byte sum a legacy
// board reports and the revision the flash then names.

#include "sim_config_flash.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <numeric>
#include <string>
#include <vector>

namespace {

using simpci::AvalonConfigFlash;
using simpci::LegacyConfigFlash;

// An image as data/firmware holds them: a pad byte, the header, a body.
std::vector<uint8_t> Image(uint32_t model, uint16_t revision, size_t size)
{
    char header[40];
    // With model 0x02000001 and revision 0x0111 this gives "ORVAN-FPGA 02000001 0111" and a
    // newline: 25 characters, which fit the 40 with their terminator.
    std::snprintf(header, sizeof header, "ORVAN-FPGA %08X %04X\n", static_cast<unsigned>(model), revision);
    std::vector<uint8_t> image{0xFF};
    image.insert(image.end(), header, header + std::string(header).size());
    // Each body byte depends on its position, so a lost or shifted byte shows in a comparison. The
    // body starts at index 26, after pad and header, with 26 * 37 + 11 = 973, cut to 0xCD. A size
    // below 26 still yields the whole header.
    while (image.size() < size)
        image.push_back(static_cast<uint8_t>(image.size() * 37 + 11));
    return image;
}

uint32_t Sum(const std::vector<uint8_t>& bytes) { return std::accumulate(bytes.begin(), bytes.end(), 0u); }

// The legacy updater's sequence: erase, data phase, the bytes from the
// image's second on and a closing 0xFF, a program command after every 256,
// end of the data phase, the byte sum.
uint32_t RunLegacyUpdate(LegacyConfigFlash& flash, const std::vector<uint8_t>& image)
{
    // As many bytes go out as the image has, but without its first one and with 0xFF at the end.
    // The reported sum therefore equals the file's only if the file starts with 0xFF.
    uint32_t value = 0;
    flash.Write(LegacyConfigFlash::kCommand, LegacyConfigFlash::kErase);
    // EXPECT, not ASSERT: a fatal assertion returns without a value, which a function returning
    // uint32_t cannot do.
    EXPECT_TRUE(flash.Read(LegacyConfigFlash::kCommand, value));
    EXPECT_EQ(value & 0x80u, 0u) << "not busy";
    flash.Write(LegacyConfigFlash::kPhase, 1);
    for (size_t i = 0; i < image.size(); ++i) {
        flash.Write(LegacyConfigFlash::kData, i + 1 < image.size() ? image[i + 1] : 0xFF);
        // True at i = 255, 511 and so on. An image of 300 bytes gets one program command here and
        // has 44 bytes left when the loop ends.
        if ((i & 0xFF) == 0xFF)
            flash.Write(LegacyConfigFlash::kCommand, LegacyConfigFlash::kProgram);
    }
    // The same write that opened the data phase now closes it, and it has to come before the sum
    // is asked for, as bytes after the last program command are still pending.
    flash.Write(LegacyConfigFlash::kPhase, 1);
    flash.Write(LegacyConfigFlash::kCommand, LegacyConfigFlash::kSum);
    EXPECT_TRUE(flash.Read(LegacyConfigFlash::kChecksum, value));
    return value;
}

TEST(ConfigFlash, ALegacyBoardSumsWhatItWasSentAndRunsTheImageOfItsModel)
{
    constexpr uint32_t kModel = 0x02000001;
    // 300 bytes end in a partial page, while 4096 are exactly 16 pages, so the last program
    // command falls on the last byte.
    for (const size_t size : {size_t{300}, size_t{4096}}) {
        SCOPED_TRACE(size);
        LegacyConfigFlash flash;
        EXPECT_FALSE(flash.Revision(kModel)) << "a blank flash names no configuration";
        const std::vector<uint8_t> image = Image(kModel, 0x0111, size);
        EXPECT_EQ(RunLegacyUpdate(flash, image), Sum(image)) << "the file's byte sum, its leading 0xFF included";
        ASSERT_EQ(flash.Bytes().size(), image.size()) << "the last partial page is programmed at the phase's end";
        // The flash holds the file shifted by one: its first byte is the header's first letter,
        // not the pad.
        EXPECT_EQ(flash.Bytes().front(), image[1]);
        EXPECT_EQ(flash.Bytes().back(), 0xFF);
        EXPECT_EQ(flash.Revision(kModel), uint16_t{0x0111});
        EXPECT_FALSE(flash.Revision(0x03167409)) << "another model's board does not run it";
    }
}

TEST(ConfigFlash, ALegacyBoardsResetWritesAndStrayBytesLeaveItsFlashAlone)
{
    constexpr uint32_t kModel = 0x03167409;
    LegacyConfigFlash flash;
    RunLegacyUpdate(flash, Image(kModel, 0x0104, 600));
    // A copy, so that nothing written below can change what the flash is compared with.
    const std::vector<uint8_t> kept = flash.Bytes();
    // The driver's board reset writes 0x1111 to 0x08 (left to the reset
    // register too); bytes outside a data phase go nowhere.
    EXPECT_FALSE(flash.Write(LegacyConfigFlash::kPhase, 0x1111));
    EXPECT_TRUE(flash.Write(LegacyConfigFlash::kData, 0x12));
    // If the stray byte had been buffered, this command would bring it into the flash; without it
    // the comparison below would prove less.
    flash.Write(LegacyConfigFlash::kCommand, LegacyConfigFlash::kProgram);
    EXPECT_EQ(flash.Bytes(), kept);
    EXPECT_EQ(flash.Revision(kModel), uint16_t{0x0104});
    // An erase without a finished data phase leaves no configuration.
    flash.Write(LegacyConfigFlash::kCommand, LegacyConfigFlash::kErase);
    EXPECT_TRUE(flash.Bytes().empty());
    EXPECT_FALSE(flash.Revision(kModel));
    // A file whose first byte is not the pad does not sum up to its own sum.
    std::vector<uint8_t> unpadded = Image(kModel, 0x0104, 600);
    // The updater never sends this byte and sends 0xFF at the end instead, so the board's sum
    // comes out 255 above the file's.
    unpadded[0] = 0x00;
    EXPECT_NE(RunLegacyUpdate(flash, unpadded), Sum(unpadded));
}

TEST(ConfigFlash, AnAvalonSectorTakesNewDataOnlyAfterItsErase)
{
    AvalonConfigFlash flash;
    EXPECT_EQ(flash.Read32(AvalonConfigFlash::kStatus), 0u);
    // The two patterns are complements: 0x5A over a blank 0xFF stays 0x5A, and 0xA5 over that
    // leaves 0x5A & 0xA5 = 0x00.
    const std::vector<uint8_t> first(0x100, 0x5A), second(0x100, 0xA5);
    flash.WriteBytes(0x10000, first.data(), 0x100);
    EXPECT_EQ(flash.Bytes(0x10000, 0x100), first) << "a blank sector takes the data";
    flash.WriteBytes(0x10000, second.data(), 0x100);
    EXPECT_EQ(flash.Bytes(0x10000, 0x100), std::vector<uint8_t>(0x100, 0x00)) << "programming only clears bits";
    // The command word carries the sector number from bit 8 up and the command in its low byte.
    flash.Write32(AvalonConfigFlash::kCommand, (0u << 8) | AvalonConfigFlash::kEraseSector);
    EXPECT_EQ(flash.Bytes(0x10000, 0x100), std::vector<uint8_t>(0x100, 0x00)) << "sector 0's erase leaves sector 1";
    flash.Write32(AvalonConfigFlash::kCommand, (1u << 8) | AvalonConfigFlash::kEraseSector);
    EXPECT_EQ(flash.Bytes(0x10000, 0x100), std::vector<uint8_t>(0x100, 0xFF));
    flash.WriteBytes(0x10000, second.data(), 0x100);
    EXPECT_EQ(flash.Bytes(0x10000, 0x100), second);
    // Sector 256 needs a ninth bit: a number cut to eight bits would erase sector 0 and raise the
    // count to 3.
    flash.Write32(AvalonConfigFlash::kCommand, (256u << 8) | AvalonConfigFlash::kEraseSector);
    flash.Write32(AvalonConfigFlash::kCommand, (1u << 8) | 3u);
    EXPECT_EQ(flash.Erases(), 2u) << "no sector 256, no command 3";
    EXPECT_EQ(flash.Read32(AvalonConfigFlash::kStatus), 0u);
}

TEST(ConfigFlash, AnAvalonBoardRunsTheBitReversedImageOfItsModel)
{
    constexpr uint32_t kModel = 0x02205202;
    AvalonConfigFlash flash;
    EXPECT_FALSE(flash.Revision(kModel));
    // 0x18000 bytes reach past 0x10000, so the single write below runs from sector 0 into sector
    // 1.
    std::vector<uint8_t> image = Image(kModel, 0x0202, 0x18000);
    // Bit 0 moves to bit 7 and so on: the header's 'O', 0x4F, becomes 0xF2, while the 0xFF pad
    // stays as it is.
    for (uint8_t& byte : image) {
        uint8_t reversed = 0;
        for (int bit = 0; bit < 8; ++bit)
            if (byte & (1u << bit))
                reversed |= static_cast<uint8_t>(0x80u >> bit);
        byte = reversed;
    }
    flash.WriteBytes(0, image.data(), static_cast<uint32_t>(image.size()));
    EXPECT_EQ(flash.Bytes(0, static_cast<uint32_t>(image.size())), image);
    EXPECT_EQ(flash.Revision(kModel), uint16_t{0x0202});
    EXPECT_FALSE(flash.Revision(0x02000009));
    // With no sector number in the upper bits this erases sector 0, which holds the header; the
    // image's tail in sector 1 does not count as a configuration.
    flash.Write32(AvalonConfigFlash::kCommand, AvalonConfigFlash::kEraseSector);
    EXPECT_FALSE(flash.Revision(kModel)) << "sector 0 erased: no configuration";
}

TEST(ConfigFlash, AHeaderNamesModelAndRevisionAfterItsPad)
{
    // The pad may be missing or several bytes long, but the closing newline, the eight model
    // digits, valid hex digits and upper-case letters are all required. In the padded text the
    // last \xFF ends before the 'O' only because that is no hex digit.
    const struct {
        const char* text;
        bool valid;
    } cases[] = {
        {"ORVAN-FPGA 02000001 0111\n", true},
        {"\xFF\xFF\xFFORVAN-FPGA 02000001 0111\n", true},
        {"ORVAN-FPGA 02000001 0111", false},
        {"ORVAN-FPGA 0200000 0111\n", false},
        {"ORVAN-FPGA 02000001 01G1\n", false},
        {"orvan-fpga 02000001 0111\n", false},
    };
    for (const auto& c : cases) {
        // The string's size leaves out the terminating zero, so the text without a newline ends
        // right at its last digit.
        const std::string text = c.text;
        const auto revision =
            simpci::ConfigurationRevision(reinterpret_cast<const uint8_t*>(text.data()), text.size(), 0x02000001);
        EXPECT_EQ(revision.has_value(), c.valid) << text;
        if (c.valid) {
            EXPECT_EQ(*revision, 0x0111) << text;
        }
    }
}

} // namespace
