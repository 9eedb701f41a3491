// The TEDS memory image, the 1-Wire memory protocol against the simulated
// bridge and chips, and the line switching of each board family, checked
// on the recorded I2C traffic.

#include "../../tests/board_traffic_fixture.h"

#include "ApiErrorCodes.h"
#include "TEDS.h"
#include "TEDSData.h"
#include "TEDSHWAccess.h"
#include "onewire_chips_sim.h"
#include "orvan_i2c_sim.h"
#include "orvan_system_sim.h"
#include "pca95xx_sim.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using teds::TEDSData;

// An image takes its type and its serial number once each. A refused value does not use up the
// setter, while an accepted one closes it. The type also fixes the region layout, so the checks on
// region count, page size and write block follow from the setTEDSType() call alone, with no chip
// involved.
TEST(TedsImage, LayoutsAndOneTimeSetters)
{
    auto image = TEDSData::Create();
    ASSERT_TRUE(image->setTEDSType(4));
    ASSERT_EQ(image->getMemRegionCount(), 2);
    EXPECT_EQ(image->getMemRegionName(0), "APPLICATIONREGISTER");
    EXPECT_EQ(image->getMemRegionName(1), "EEPROM");
    EXPECT_TRUE(image->hasMemRegionData(1));
    EXPECT_TRUE(image->getMemRegionData(0).empty() && image->getMemRegionData(1).empty());
    EXPECT_EQ(image->getMemRegionPageSize(0), 8);
    // The second type would have brought a different layout. The count of 2 below shows that the
    // refused call left the regions of type 4 in place.
    EXPECT_FALSE(image->setTEDSType(2));
    EXPECT_EQ(image->getMemRegionCount(), 2);

    // 0 is the value of an image without a type and 8 lies just above the highest type used in
    // these tests, so the pair marks both ends of the accepted range.
    for (int refused : {0, 8}) {
        auto other = TEDSData::Create();
        EXPECT_FALSE(other->setTEDSType(refused)) << refused;
        EXPECT_EQ(other->getTEDSType(), 0);
    }
    // Type 1 is accepted but has no regions. It is what a chip of an unknown family gets: identity
    // known, memory not. Code that walks the regions must cope with a count of 0 on a typed image.
    auto unsupported = TEDSData::Create();
    EXPECT_TRUE(unsupported->setTEDSType(1));
    EXPECT_EQ(unsupported->getMemRegionCount(), 0);

    auto big = TEDSData::Create();
    ASSERT_TRUE(big->setTEDSType(5));
    // With the first page at 0, the end page is one past the last: pages 0 to 79 of 32 bytes give
    // 80 * 32 = 2560 bytes.
    EXPECT_EQ(big->getMemRegionEndPage(0), 80);
    EXPECT_EQ(big->getMemRegionPageSize(0), 32);
    EXPECT_EQ(big->getMemRegionSize(0), 2560);

    auto readOnly = TEDSData::Create();
    ASSERT_TRUE(readOnly->setTEDSType(6));
    EXPECT_EQ(readOnly->getMemRegionWriteBlockSize(0), 0);
    EXPECT_FALSE(readOnly->isMemRegionWritable(0));

    auto serial = TEDSData::Create();
    // Serial numbers have 48 bits. This value has bit 48 set, so it is refused and the number
    // stays at its unset mark of all ones. The largest 48-bit value is then still accepted, and it
    // differs from that mark because the upper 16 bits are 0.
    EXPECT_FALSE(serial->setSerialNumber(0x0001000000000000ull));
    EXPECT_EQ(serial->getSerialNumber(), ~0ull);
    EXPECT_TRUE(serial->setSerialNumber(0x0000FFFFFFFFFFFFull));
    EXPECT_FALSE(serial->setSerialNumber(1));
    EXPECT_EQ(serial->getSerialNumber(), 0x0000FFFFFFFFFFFFull);
}

TEST(TedsImage, RegionOfAWrongSizeIsEmpty)
{
    // 4 pages of 256 bits make 1024 bits, not the 1000 given. The constructor does not throw on
    // the mismatch but leaves an empty region, which callers recognise by its page count of 0.
    const teds::MemRegion region(0, 4, 256, 1000, 2, 8, true, true, "EEPROM");
    EXPECT_EQ(region.pageCount, 0);
    EXPECT_EQ(region.sizeBits, 0);
    EXPECT_TRUE(region.name.empty());
}

TEST(TedsCrc, CatalogueVectorsAndTheRomCheck)
{
    // The nine digits are the customary check input for CRC algorithms, so both results can be
    // compared with published catalogues, independently of the simulated chips.
    const std::string text = "123456789";
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    EXPECT_EQ(teds::OneWireCrc8(bytes, text.size()), 0xA1);
    EXPECT_EQ(teds::OneWireCrc16(bytes, text.size()), 0xBB3D);
    const uint8_t rom[8] = {0x02, 0x1C, 0xB8, 0x01, 0x00, 0x00, 0x00, 0xA2};
    // The eighth ROM byte is the CRC of the first seven. Running the CRC over all eight therefore
    // gives 0, which lets a received ROM code be checked without splitting off its last byte.
    EXPECT_EQ(teds::OneWireCrc8(rom, 8), 0);
}

TEST(TedsPages, PagesAreCountedAcrossRegions)
{
    auto dual = TEDSData::Create();
    dual->setTEDSType(4);
    // The result is the region and the page inside it. The first region of type 4 holds a single
    // page, so overall page 1 is already page 0 of region 1.
    EXPECT_EQ(MapTEDSPage(*dual, 0), std::make_pair(0, 0));
    EXPECT_EQ(MapTEDSPage(*dual, 1), std::make_pair(1, 0));
    // A page past the end is reported by a region index equal to the region count: 2 here, 1 for
    // the single-region chip at page 4, and 0 for an image without a type. Callers must compare
    // the index with the count before using it.
    EXPECT_EQ(MapTEDSPage(*dual, 2).first, 2);
    auto single = TEDSData::Create();
    single->setTEDSType(2);
    EXPECT_EQ(MapTEDSPage(*single, 3), std::make_pair(0, 3));
    EXPECT_EQ(MapTEDSPage(*single, 4).first, 1);
    EXPECT_EQ(MapTEDSPage(*TEDSData::Create(), 0).first, 0);
}

// The access of a family whose channel mode always has TEDS (the mode
// check needs a property model, which these tests leave out).
template <class Family>
class ModeWithTeds : public Family {
public:
    bool supportsTEDS(int, int) override { return true; }
};

constexpr uint64_t kSerial = 0x0000123456789ABCull;

class TedsLineTest : public BoardTrafficTest {
protected:
    // Makes board 0 look like the given model: first the record that the API code reads, then the
    // simulated I2C devices. The closing Take() drops the traffic recorded so far, so that a test
    // sees just what its own calls cause.
    void Board(const char* name, const char* modelName, int32_t baseModelId, uint32_t aiChannels)
    {
        SetBoardName(BoardProps[0], name);
        BoardProps[0].identity.baseModelId = baseModelId;
        MarkOpen(0);
        i2c().populate(modelName, aiChannels, {});
        BoardTraffic::Take();
    }
    static orvan_api_sim::OrvanI2CSim& i2c()
    {
        return orvan_api_sim::OrvanSystemSim::Instance().getBoard(0)->getI2CSim();
    }
    // A power board with the sensor on channel 0.
    void PowerBoard(std::shared_ptr<orvan_api_sim::IfOWDevice> sensor)
    {
        Board("ORVAN-5220-POWER", "ORVAN-5220-POWER-8", 0x02000009, 8);
        // A null sensor stands for an empty line. ASSERT_TRUE in a helper leaves only the helper,
        // so a failed attach is recorded but the calling test carries on.
        ASSERT_TRUE(i2c().attachTedsSensor(0, std::move(sensor)));
    }
    // Keeps the order and the text of the wait entries, so a test can check both how many delays
    // were made and how long they were. rfind() with position 0 is a test for a prefix.
    static std::vector<std::string> Waits(const std::vector<std::string>& transcript)
    {
        std::vector<std::string> waits;
        std::copy_if(transcript.begin(), transcript.end(), std::back_inserter(waits),
                     [](const std::string& e) { return e.rfind("wait", 0) == 0; });
        return waits;
    }

    ModeWithTeds<teds::TEDSHWAccess_52xxpower> access;
};

// A DS2431 whose pages each sum to 0.
std::shared_ptr<orvan_api_sim::ds2433::Device> TedsChip(uint64_t serial = kSerial)
{
    // Byte 0 of each page is the checksum and the other 31 carry a counter running on across the
    // pages: 1 to 31, then 32 to 62, up to 124. With the checksum bytes taken out, the payload is
    // thus the unbroken sequence 1 to 124, which makes a misplaced page easy to spot.
    auto chip = orvan_api_sim::ds2433::MakeDS2431(serial);
    for (unsigned page = 0; page < 4; ++page) {
        uint8_t bytes[32] = {};
        unsigned sum = 0;
        for (unsigned i = 1; i < 32; ++i)
            sum += bytes[i] = static_cast<uint8_t>(page * 31 + i);
        // For page 0 the payload sums to 496, which is 240 modulo 256, so the checksum is 16 and
        // the page sums to 512. If the payload sum were a multiple of 256, the cast would turn 256
        // into 0, which is still right.
        bytes[0] = static_cast<uint8_t>(256 - sum % 256);
        chip->writeMemory(bytes, 32, 32 * page);
    }
    return chip;
}

// Runs the same line state through the bare ROM read and through the full ReadTEDS(). The two
// differ for an empty line: the ROM read gives a warning, while ReadTEDS() returns 0 and leaves
// the type at 0. A caller must therefore look at the type, not just at the return code, to learn
// whether a sensor is there.
TEST_F(TedsLineTest, LineStates)
{
    struct Case {
        const char* name;
        std::shared_ptr<orvan_api_sim::IfOWDevice> sensor;
        void (*knob)(orvan_api_sim::ds2482::Device&);
        int romCode, read, type;
    };
    const Case cases[] = {
        {"empty line", nullptr, nullptr, WARNING_TEDS_NOT_FOUND, 0, 0},
        {"short", std::make_shared<orvan_api_sim::onewire::ShortedLine>(), nullptr, ERROR_TEDS_SHORT_WIRE,
         ERROR_TEDS_SHORT_WIRE, 0},
        {"unknown family", std::make_shared<orvan_api_sim::onewire::UnknownDevice>(0x99, kSerial), nullptr, 0, 0, 1},
        {"bridge stays busy", TedsChip(), [](orvan_api_sim::ds2482::Device& b) { b.setStaysBusy(true); },
         ERROR_TEDS_NOT_FOUND, ERROR_TEDS_NOT_FOUND, 0},
        {"status unreadable", TedsChip(),
         [](orvan_api_sim::ds2482::Device& b) { b.setStatusReadsAfterReset(2); }, ERROR_TEDS_COMMUNICATION,
         ERROR_TEDS_COMMUNICATION, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PowerBoard(c.sensor);
        auto bridge = i2c().tedsBridge(0);
        ASSERT_NE(bridge, nullptr);
        if (c.knob)
            c.knob(*bridge);
        // 0x10000 is the clock source of the power board's line, the same value that
        // TEDS_PRE_ADJUSTS() hands out for this board further down.
        teds::DS2482Connection connection(0, teds::kDS2482Address, 0x10000);
        teds::rompagedata_t rom;
        EXPECT_EQ(access.readROMCode(connection, rom), c.romCode);
        auto image = TEDSData::Create();
        EXPECT_EQ(access.ReadTEDS(image, 0, 0, teds::kTedsSkipModeCheck), c.read);
        EXPECT_EQ(image->getTEDSType(), c.type);
        EXPECT_EQ(image->getMemRegionCount(), 0);
        // A chip of an unknown family still answers with a valid ROM code, so the image keeps its
        // serial number and all eight ROM bytes even though there is no memory to describe.
        if (c.type == 1) {
            EXPECT_EQ(image->getSerialNumber(), kSerial);
            EXPECT_EQ(image->getROMCode().size(), 8u);
        }
        // Both knobs are taken back whichever one the case had set, so that a disturbed bridge
        // cannot influence a later case.
        bridge->setStaysBusy(false);
        bridge->setStatusReadsAfterReset(-1);
    }
}

TEST_F(TedsLineTest, BadRomCrcLeavesTheImageUntouched)
{
    auto chip = TedsChip();
    // Flipping one bit of a serial number byte without adapting the CRC byte makes the ROM check
    // fail. The identity may enter the image only after that check, because the one-time setters
    // would otherwise hold on to a wrong type or serial number.
    chip->setRomByte(3, static_cast<uint8_t>(chip->rom()[3] ^ 0x10));
    PowerBoard(chip);
    auto image = TEDSData::Create();
    EXPECT_EQ(access.ReadTEDS(image, 0, 0, teds::kTedsSkipModeCheck), ERROR_TEDS_CRC);
    EXPECT_EQ(image->getTEDSType(), 0);
    EXPECT_TRUE(image->getROMCode().empty());
}

TEST_F(TedsLineTest, ReadAndRewriteWithChecksums)
{
    auto chip = TedsChip();
    PowerBoard(chip);
    auto image = TEDSData::Create();
    // Flag 1 checks the page sums and flag 2 takes the checksum bytes out of the data. Four pages
    // of 32 bytes thus arrive as 4 * 31 = 124 bytes, and the first one is the payload value 1, not
    // the checksum 16.
    ASSERT_EQ(access.ReadTEDS(image, 0, 0, teds::kTedsSkipModeCheck | 3), 0);
    EXPECT_EQ(image->getTEDSType(), 2);
    EXPECT_EQ(image->getSerialNumber(), kSerial);
    std::vector<uint8_t> data = image->getMemRegionData(0);
    ASSERT_EQ(data.size(), 124u);
    EXPECT_EQ(data[0], 1);
    // New payload: the checksum bytes must follow it.
    for (uint8_t& b : data)
        b = static_cast<uint8_t>(b + 3);
    image->setMemRegionData(0, data);
    BoardTraffic::Take();
    ASSERT_EQ(access.WriteTEDS(image, 0, 0, teds::kTedsSkipModeCheck | 2), 0);
    for (unsigned page = 0; page < 4; ++page) {
        unsigned sum = 0;
        for (unsigned i = 0; i < 32; ++i)
            sum += chip->memory()[32 * page + i];
        EXPECT_EQ(sum % 256, 0u) << page;
        // Payload and chip memory run at different strides: 31 bytes per page in the image, 32 on
        // the chip, with the payload starting one byte in. For page 2, data[62] belongs at address
        // 65.
        EXPECT_EQ(chip->memory()[32 * page + 1], data[31 * page]) << page;
    }
    // One 20 ms copy per 8-byte block: 16.
    EXPECT_EQ(Waits(BoardTraffic::Take()), std::vector<std::string>(16, "wait 20"));

    // One byte more than the 124 that fit beside the four checksums. The length has to be refused
    // as a whole before the first block goes out, or the chip would be left half rewritten.
    image->setMemRegionData(0, std::vector<uint8_t>(125, 0));
    const size_t before = chip->functionBytes().size();
    EXPECT_EQ(access.WriteTEDS(image, 0, 0, teds::kTedsSkipModeCheck | 2), ERROR_TEDS_DATA_INVALID);
    // The chip's record of function bytes keeps growing and already holds the commands of the
    // successful write above, so only the part added since then is examined. 0x0F is the command
    // that writes the scratchpad.
    const std::vector<uint8_t> sent(chip->functionBytes().begin() + static_cast<std::ptrdiff_t>(before),
                                    chip->functionBytes().end());
    EXPECT_EQ(std::count(sent.begin(), sent.end(), 0x0F), 0);
}

// A block is written in three steps: fill the scratchpad, verify it, then copy it to the EEPROM
// with command 0x55. The cases check on which side of the copy a failure is noticed; until the
// copy is sent, the memory of the chip is unchanged.
TEST_F(TedsLineTest, WriteRefusals)
{
    struct Case {
        const char* name;
        void (*knob)(orvan_api_sim::ds2433::Device&);
        uint64_t chipSerial;
        int expected;
        bool copySent;
    };
    const Case cases[] = {
        {"another chip", nullptr, kSerial + 1, ERROR_TEDS_WRITE_CHECK, false},
        {"wrong scratchpad CRC", [](orvan_api_sim::ds2433::Device& c) { c.setWrongScratchpadCrc(true); }, kSerial,
         ERROR_TEDS_CRC, false},
        {"copy answered 0xFF", [](orvan_api_sim::ds2433::Device& c) { c.setCopyRefused(true); }, kSerial,
         ERROR_TEDS_WRITE_CHECK, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto reader = TedsChip();
        PowerBoard(reader);
        auto image = TEDSData::Create();
        ASSERT_EQ(access.ReadTEDS(image, 0, 0, teds::kTedsSkipModeCheck), 0);
        auto chip = TedsChip(c.chipSerial);
        if (c.knob)
            c.knob(*chip);
        // The image comes from one chip and the write meets another object on the same line. For
        // the first case the serial number differs by 1, which must stop the write. The fresh chip
        // also means that its function bytes stem from this write alone.
        ASSERT_TRUE(i2c().attachTedsSensor(0, chip));
        EXPECT_EQ(access.WriteTEDS(image, 0, 0, teds::kTedsSkipModeCheck), c.expected);
        const auto& sent = chip->functionBytes();
        EXPECT_EQ(std::find(sent.begin(), sent.end(), 0x55) != sent.end(), c.copySent);
    }
}

TEST_F(TedsLineTest, PageChecksFlagBadPages)
{
    auto chip = TedsChip();
    const uint8_t broken = 0x77;
    // Address 40 is byte 8 of page 1. It held 31 + 8 = 39 and now holds 0x77 = 119, so the page
    // sum is off by 80 and that page alone fails.
    chip->writeMemory(&broken, 1, 40);
    PowerBoard(chip);
    auto image = TEDSData::Create();
    // A bad sum is a warning, not an error: the data is delivered in full, and without flag 2 the
    // checksum bytes stay in it, hence 128 bytes and not 124. Writing the image back with flag 1
    // warns in the same way.
    EXPECT_EQ(access.ReadTEDS(image, 0, 0, teds::kTedsSkipModeCheck | 1), WARNING_TEDS_READ_CHECK);
    EXPECT_EQ(image->getMemRegionData(0).size(), 128u);
    EXPECT_EQ(access.WriteTEDS(image, 0, 0, teds::kTedsSkipModeCheck | 1), WARNING_TEDS_WRITE_CHECK);
}

TEST_F(TedsLineTest, ApplicationRegisterOfTheDS2430A)
{
    auto chip = std::make_shared<orvan_api_sim::ds2430a::Device>(kSerial);
    PowerBoard(chip);
    auto unlocked = TEDSData::Create();
    ASSERT_EQ(access.ReadTEDS(unlocked, 0, 0, teds::kTedsSkipModeCheck), 0);
    EXPECT_EQ(unlocked->getTEDSType(), 4);
    // Empty data with a return code of 0 is how an unlocked register shows itself. The write takes
    // it as a region to leave alone, and that matters because locking the register cannot be
    // undone on the real chip.
    EXPECT_TRUE(unlocked->getMemRegionData(0).empty());
    EXPECT_EQ(unlocked->getMemRegionData(1).size(), 32u);
    // An unlocked register that read empty is never padded and locked.
    std::vector<uint8_t> page(32, 0x11);
    unlocked->setMemRegionData(1, page);
    EXPECT_EQ(access.WriteTEDS(unlocked, 0, 0, teds::kTedsSkipModeCheck), 0);
    EXPECT_FALSE(chip->locked());
    EXPECT_EQ(chip->memory()[5], 0x11);

    chip->lockRegister({1, 2, 3, 4, 5, 6, 7, 8});
    auto locked = TEDSData::Create();
    ASSERT_EQ(access.ReadTEDS(locked, 0, 0, teds::kTedsSkipModeCheck), 0);
    EXPECT_EQ(locked->getMemRegionData(0), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8}));
    // Region 0 now carries the eight register bytes read from the locked chip. Their presence must
    // neither fail the write nor keep the EEPROM region from being written.
    locked->setMemRegionData(1, std::vector<uint8_t>(32, 0x22));
    EXPECT_EQ(access.WriteTEDS(locked, 0, 0, teds::kTedsSkipModeCheck), 0);
    EXPECT_EQ(chip->memory()[31], 0x22);
}

TEST_F(TedsLineTest, ChipsThatWriteNothingDoNotReportSuccess)
{
    PowerBoard(orvan_api_sim::ds2433::MakeDS2432(kSerial));
    auto image = TEDSData::Create();
    ASSERT_EQ(access.ReadTEDS(image, 0, 0, teds::kTedsSkipModeCheck), 0);
    EXPECT_EQ(image->getTEDSType(), 6);
    // Type 6 has a region but it is read-only, and the unknown chip below has no region at all. In
    // both cases a loop over writable regions would do nothing, so the write has to report this
    // explicitly instead of returning 0.
    EXPECT_EQ(access.WriteTEDS(image, 0, 0, teds::kTedsSkipModeCheck), ERROR_TEDS_WRITE_SUPPORT);

    PowerBoard(std::make_shared<orvan_api_sim::onewire::UnknownDevice>(0x99, kSerial));
    auto unknown = TEDSData::Create();
    ASSERT_EQ(access.ReadTEDS(unknown, 0, 0, teds::kTedsSkipModeCheck), 0);
    EXPECT_EQ(access.WriteTEDS(unknown, 0, 0, teds::kTedsSkipModeCheck), ERROR_TEDS_WRITE_SUPPORT);
}

// The expander writes and waits of the line switching.
std::vector<std::string> Switching(const std::vector<std::string>& transcript, std::initializer_list<const char*> keep)
{
    std::vector<std::string> out;
    for (const std::string& entry : transcript) {
        // Waits are kept whatever prefixes were asked for, since their place among the writes is
        // part of what the tests compare.
        if (entry.rfind("wait", 0) == 0) {
            out.push_back(entry);
            continue;
        }
        // An entry equal to the prefix carries no data byte; it merely sets the register pointer
        // ahead of a read. The size comparison drops it, so only real changes of an output remain.
        for (const char* prefix : keep)
            if (entry.rfind(prefix, 0) == 0 && entry.size() > std::string(prefix).size())
                out.push_back(entry);
    }
    return out;
}

TEST_F(TedsLineTest, FamilySwitching)
{
    {
        SCOPED_TRACE("dACC");
        Board("ORVAN-7402-dACC", "ORVAN-7402-dACC-8-D", 0x020D5202, 8);
        ModeWithTeds<teds::TEDSHWAccess_7402dacc> dacc;
        auto image = TEDSData::Create();
        EXPECT_EQ(dacc.ReadTEDS(image, 0, 3, 0), 0);
        // The first four entries belong to the preparation, the last four to the restoration. In
        // the last byte sent to device 0x46, bit 5 goes low for 5 ms and high again (DC to FC,
        // later DF to FF), which is a pulse. Bit 6 of the expander at 0x74 connects the line when
        // low: BF on the way in, FF on the way out.
        EXPECT_EQ(Switching(BoardTraffic::Take(), {"W 46 02", "W 74 01"}),
                  (std::vector<std::string>{"W 46 02 92 DC", "wait 5", "W 46 02 92 FC", "W 74 01 BF",
                                            "W 46 02 FF DF", "wait 5", "W 46 02 FF FF", "W 74 01 FF"}));
        // With this bit in the channel's shadow value the pulse moves from bit 5 to bit 4, so the
        // restoring write shows EF in place of DF. The first wait in the list belongs to the
        // preparing pulse, whose writes the longer prefix filters out.
        BoardProps[0].channelStates.ai[3].HwShadow0 = 0x10000;
        dacc.ReadTEDS(image, 0, 3, 0);
        EXPECT_EQ(Switching(BoardTraffic::Take(), {"W 46 02 FF"}),
                  (std::vector<std::string>{"wait 5", "W 46 02 FF EF", "wait 5", "W 46 02 FF FF"}));
    }
    {
        SCOPED_TRACE("dSTG");
        Board("ORVAN-7402-dSTG", "ORVAN-7402-dSTG-8-D", 0x020E5202, 8);
        ModeWithTeds<teds::TEDSHWAccess_7402dstg> dstg;
        EXPECT_EQ(dstg.prepareHardware(0, 0), 0);
        EXPECT_EQ(dstg.prepareHardware(0, 7), 0);
        // The channel sits in the top three bits and the lower five stay high: 0 * 32 + 31 is 0x1F
        // and 7 * 32 + 31 is 0xFF.
        EXPECT_EQ(Switching(BoardTraffic::Take(), {"W 74 01"}),
                  (std::vector<std::string>{"W 74 01 1F", "wait 5", "W 74 01 FF", "wait 5"}));
        // 0x75 is address 0x74 with the read bit set, so the read that precedes the change fails.
        // No output may then be written from an unknown old value; just the wait remains, and the
        // error reaches the caller.
        BoardTraffic::State().failAddressByte = 0x75;
        EXPECT_NE(dstg.prepareHardware(0, 7), 0);
        EXPECT_EQ(Switching(BoardTraffic::Take(), {"W 74 01"}), (std::vector<std::string>{"wait 5"}));
        BoardTraffic::State().failAddressByte = -1;
    }
    {
        SCOPED_TRACE("3120-LV");
        Board("ORVAN-3120-LV", "ORVAN-3120-LV-6-BNC", 0x02000001, 6);
        ModeWithTeds<teds::TEDSHWAccess_3120lv> lv;
        EXPECT_EQ(lv.prepareHardware(0, 5), 0);
        EXPECT_EQ(Switching(BoardTraffic::Take(), {"W 72 01", "W 76 01"}),
                  (std::vector<std::string>{"W 72 01 7F", "W 76 01 BF", "wait 5"}));
    }
    {
        SCOPED_TRACE("52xx");
        Board("ORVAN-5220-POWER", "ORVAN-5220-POWER-8", 0x02000009, 8);
        const std::pair<int, const char*> channels[] = {{0, "W 30 C3 F0"}, {1, "W 30 C3 E1"}, {2, "W 30 C3 D2"},
                                                        {3, "W 30 C3 C3"}, {4, "W 30 C3 F0"}, {7, "W 30 C3 F0"}};
        for (const auto& [channel, expected] : channels) {
            EXPECT_EQ(access.prepareHardware(0, channel), 0);
            EXPECT_EQ(Switching(BoardTraffic::Take(), {"W 30 C3"}), std::vector<std::string>{expected}) << channel;
        }
    }
    {
        SCOPED_TRACE("MULTI");
        ModeWithTeds<teds::TEDSHWAccess_7402multi> multi;
        // The clock source is one bit per channel starting at 0x10000: shifted left by 3 this is
        // 0x80000. Channel 8 has no such bit and gets 0, and ReadTEDS() must treat that as a
        // failure even though the mode check passes.
        EXPECT_EQ(multi.connectionClockSource(0, 3), 0x80000u);
        EXPECT_EQ(multi.connectionClockSource(0, 8), 0u);
        EXPECT_NE(multi.ReadTEDS(TEDSData::Create(), 0, 8, 0), 0);
    }
}

TEST_F(TedsLineTest, ModeWithoutTedsTouchesNothing)
{
    Board("ORVAN-7402-dACC", "ORVAN-7402-dACC-8-D", 0x020D5202, 8);
    teds::TEDSHWAccess_7402dacc dacc;  // no property model: no mode has TEDS
    EXPECT_EQ(dacc.ReadTEDS(TEDSData::Create(), 0, 1, 0), ERROR_TEDS_NOT_SUPPORTED);
    EXPECT_EQ(dacc.IdentifyTEDS(TEDSData::Create(), 0, 1), ERROR_TEDS_NOT_SUPPORTED);
    // The refusal has to come before any I2C access. Switching the line first would disturb a
    // channel that is in use for measuring.
    EXPECT_TRUE(BoardTraffic::Take().empty());
    // Flag 4 skips the check.
    EXPECT_EQ(dacc.ReadTEDS(TEDSData::Create(), 0, 1, teds::kTedsSkipModeCheck), 0);
    EXPECT_FALSE(BoardTraffic::Take().empty());
}

// A prepare warning: the identity is read, the transfer skipped; the
// restore runs on both paths.
class WarningDstg : public ModeWithTeds<teds::TEDSHWAccess_7402dstg> {
public:
    int prepareHardware(int, int) override { return -1; }
    // The comma operator counts the call and then returns 0, so the counter is the only trace of a
    // restoration.
    int restoreHardware(int, int) override { return ++restores, 0; }
    int restores = 0;
};

TEST_F(TedsLineTest, PrepareWarning)
{
    Board("ORVAN-7402-dSTG", "ORVAN-7402-dSTG-8-D", 0x020E5202, 8);
    // The multiplexer's power-up state selects channel 7.
    ASSERT_TRUE(i2c().attachTedsSensor(7, TedsChip()));
    WarningDstg dstg;
    auto identified = TEDSData::Create();
    // The request is for channel 0 but reaches the sensor on channel 7, because the overridden
    // preparation switches nothing and the multiplexer stays in its power-up state.
    EXPECT_EQ(dstg.IdentifyTEDS(identified, 0, 0), 0);
    EXPECT_EQ(identified->getTEDSType(), 2);
    auto read = TEDSData::Create();
    EXPECT_EQ(dstg.ReadTEDS(read, 0, 0, 0), -1);
    EXPECT_EQ(read->getTEDSType(), 0);
    // One restoration for each of the two calls, so the early return on the warning in ReadTEDS()
    // must not bypass it.
    EXPECT_EQ(dstg.restores, 2);
}

} // namespace

namespace {

TEST_F(TedsLineTest, LineStraightThroughTheBridge)
{
    PowerBoard(TedsChip());
    std::string rom;
    ASSERT_EQ(RecogniceTEDS(0, 0x10000, rom), 0);
    ASSERT_EQ(rom.size(), 8u);
    // The family code comes first, then the serial number with its most significant byte in front,
    // the reverse of the order on the wire. The eighth byte is the CRC and is not compared here.
    EXPECT_EQ(rom.substr(0, 7), std::string("\x2D\x12\x34\x56\x78\x9A\xBC", 7));
    int state = -1;
    // The chip on the line is present but has no switches, so both calls answer with their own
    // code, different from the one for an empty line below.
    EXPECT_EQ(GetIO(0, 0x10000, &state), 200007);
    EXPECT_EQ(SetIO(0, 0x10000, 1), 200007);

    PowerBoard(nullptr);
    EXPECT_EQ(RecogniceTEDS(0, 0x10000, rom), WARNING_TEDS_NOT_FOUND);
    EXPECT_EQ(GetIO(0, 0x10000, &state), ERR_INTERNAL_ERROR);

    PowerBoard(std::make_shared<orvan_api_sim::onewire::ShortedLine>());
    EXPECT_EQ(RecogniceTEDS(0, 0x10000, rom), ERROR_TEDS_SHORT_WIRE);
}

TEST_F(TedsLineTest, SwitchesOfADS2406)
{
    auto chip = std::make_shared<orvan_api_sim::ds2406::Device>(kSerial);
    PowerBoard(chip);
    int state = -1;
    EXPECT_EQ(GetIO(0, 0x10000, &state), 0);
    EXPECT_EQ(state, 0);
    EXPECT_EQ(SetIO(0, 0x10000, 3), 0);
    // The two switches are bits 5 and 6 of the status byte: state 3 sets both (0xFB), and state 2
    // clears bit 5 (0xDB). State 4 would need a third switch; it is refused and the status stays
    // as it was.
    EXPECT_EQ(chip->status(), 0xFB);
    EXPECT_EQ(GetIO(0, 0x10000, &state), 0);
    EXPECT_EQ(state, 3);
    EXPECT_EQ(SetIO(0, 0x10000, 2), 0);
    EXPECT_EQ(chip->status(), 0xDB);
    EXPECT_EQ(SetIO(0, 0x10000, 4), ERROR_TEDS_WRITE_CHECK);
    EXPECT_EQ(chip->status(), 0xDB);
    // The info byte holds the switch latches in bits 0 and 1 and the sensed levels in bits 2 and
    // 3. 0x45 has 1 in both pairs, so the state is 1. 0x43 has latches 3 against levels 0, and
    // this disagreement is reported as a read error.
    chip->setInfoByte(0x45);
    EXPECT_EQ(GetIO(0, 0x10000, &state), 0);
    EXPECT_EQ(state, 1);
    chip->setInfoByte(0x43);
    EXPECT_EQ(GetIO(0, 0x10000, &state), ERROR_TEDS_READ_CHECK);
    EXPECT_EQ(GetIO(0, 0x10000, nullptr), ERROR_TEDS_DATA_INVALID);

    // Its memory through the scratchpad, one byte per block.
    auto image = TEDSData::Create();
    ASSERT_EQ(access.ReadTEDS(image, 0, 0, teds::kTedsSkipModeCheck), 0);
    EXPECT_EQ(image->getTEDSType(), 7);
    std::vector<uint8_t> data(128, 0);
    data[7] = 0x5A;
    image->setMemRegionData(0, data);
    BoardTraffic::Take();
    EXPECT_EQ(access.WriteTEDS(image, 0, 0, teds::kTedsSkipModeCheck), 0);
    EXPECT_EQ(chip->memory()[7], 0x5A);
    EXPECT_EQ(Waits(BoardTraffic::Take()).size(), 128u);
}

TEST_F(TedsLineTest, BiggerChips)
{
    auto chip = orvan_api_sim::ds2433::MakeDS28EC20(kSerial);
    PowerBoard(chip);
    auto image = TEDSData::Create();
    ASSERT_EQ(access.ReadTEDS(image, 0, 0, teds::kTedsSkipModeCheck), 0);
    EXPECT_EQ(image->getTEDSType(), 5);
    ASSERT_EQ(image->getMemRegionData(0).size(), 2560u);
    // Three payload bytes are enough for a write: the rest is filled with zeros and all 80 pages
    // are written. Page 0 sums to 9 + 8 + 7 = 24 and gets the checksum 232; an all-zero page gets
    // 0.
    image->setMemRegionData(0, std::vector<uint8_t>{9, 8, 7});
    BoardTraffic::Take();
    EXPECT_EQ(access.WriteTEDS(image, 0, 0, teds::kTedsSkipModeCheck | 2), 0);
    EXPECT_EQ(chip->memory()[1], 9);
    EXPECT_EQ(chip->memory()[0], static_cast<uint8_t>(256 - 24));
    EXPECT_EQ(chip->memory()[32], 0);
    // 80 pages, one 20 ms copy each.
    EXPECT_EQ(Waits(BoardTraffic::Take()), std::vector<std::string>(80, "wait 20"));

    PowerBoard(orvan_api_sim::ds2433::MakeDS2433(kSerial));
    auto small = TEDSData::Create();
    ASSERT_EQ(access.ReadTEDS(small, 0, 0, teds::kTedsSkipModeCheck), 0);
    EXPECT_EQ(small->getTEDSType(), 3);
    EXPECT_EQ(small->getMemRegionData(0).size(), 512u);
}

} // namespace

#include "ApiStrCalls.h"
#include "ApiStrCommands.h"
#include "PropertyXMLReaders.h"
#include "orvan_board.h"
#include "orvan_board_mgr.h"

namespace {

// One AI block serves channels 0 to 7. The SupportTEDS feature stands in the Voltage mode alone,
// so changing the mode decides whether the items are allowed. The second voltage range of 1 V is
// needed by the test that checks whether a range is put back.
constexpr const char* kTedsModel = R"(<Board><ChannelProperties><AI BlockCnt="8" BlockStart="0" Default="Voltage">
  <Mode Mode="Voltage">
    <range Unit="V" Default="0"><ID0>-10..10</ID0><ID1>-1..1</ID1></range>
    <ChannelFeatures Config="False"><ID0>SupportTEDS</ID0></ChannelFeatures>
  </Mode>
  <Mode Mode="Current"><range Unit="A" Default="0"><ID0>-2..2</ID0></range></Mode>
  <Used><ID0>False</ID0><ID1>True</ID1></Used>
</AI></ChannelProperties></Board>)";

// The items on a board whose channel modes come from a property model: the
// Voltage mode has TEDS, the Current mode has not.
class TedsItemsTest : public TedsLineTest {
protected:
    // Builds the board as the items expect it: the record and simulated devices first, then the
    // parsed model, which is handed to the board object before its services are bound. It needs a
    // living board manager, so a test that releases the manager must do so afterwards.
    void ModelBoard(const char* name, const char* modelName, int32_t baseModelId, const std::string& text = kTedsModel)
    {
        Board(name, modelName, baseModelId, 8);
        auto document = std::make_shared<pugi::xml_document>();
        ASSERT_TRUE(document->load_string(text.c_str()));
        auto model = std::make_shared<Prop::Board>(0);
        ProcessBoardPropertyXML(document->document_element(), model.get());
        BoardProps[0].propChannelCount[KIND_AI] = 8;
        OrvanBoard* board = OrvanBoardMgr::Instance().getBoardAt(0);
        board->setPropertiesXML(document);
        board->setPropBoard(model);
        board->bindServices();
        for (int c = 0; c < 8; ++c)
            SetMode(c, kVoltage);
    }
    // The mode value of the record (the mode setter would also bring the
    // channel's hardware up).
    static constexpr uint32_t kVoltage = 1;
    static constexpr uint32_t kCurrent = 6;
    static void SetMode(int channel, uint32_t mode) { BoardProps[0].channels.ai[channel].Mode = mode; }
    // Goes through the same string interface as a client. The text is returned even when the call
    // fails, so a caller has to look at rc before trusting an empty string.
    static std::string Get(const std::string& item, int32_t& rc, int channel = 0)
    {
        std::string text;
        rc = InternalGetParamStruct_str("BoardId0/AI" + std::to_string(channel), item, text);
        return text;
    }
    static int32_t Set(const std::string& item, const std::string& value, int channel = 0)
    {
        return InternalSetParamStruct_str("BoardId0/AI" + std::to_string(channel), item, value);
    }
};

TEST_F(TedsItemsTest, IdentityAndPagesOfTheChips)
{
    ModelBoard("ORVAN-5220-POWER", "ORVAN-5220-POWER-8", 0x02000009);
    ASSERT_TRUE(i2c().attachTedsSensor(0, TedsChip()));
    int32_t rc = -1;
    const std::string type = Get("TedsType", rc);
    EXPECT_EQ(rc, 0);
    // The item gives the eight ROM bytes as 16 hex digits: family and serial number in the first
    // 14, the CRC in the last two.
    EXPECT_EQ(type.substr(0, 14), "2D123456789ABC");
    EXPECT_EQ(type.size(), 16u);
    const std::string page0 = Get("TedsMem0", rc);
    EXPECT_EQ(rc, 0);
    ASSERT_EQ(page0.size(), 64u);
    EXPECT_EQ(page0.substr(2, 4), "0102");  // after the checksum byte
    // A DS2431 has pages 0 to 3, so 4 is the first page number outside it.
    Get("TedsMem4", rc);
    EXPECT_EQ(rc, ERROR_TEDS_ADDRESS);
    // 62 digits are 31 bytes, one short of a page. The items work on whole raw pages including the
    // checksum byte, so a page needs 64 digits and a shorter text is not padded.
    EXPECT_EQ(Set("TedsMem2", std::string(62, '0')), ERROR_TEDS_DATA_INVALID);

    ASSERT_TRUE(i2c().attachTedsSensor(0, nullptr));
    EXPECT_EQ(Get("TedsType", rc), "");
    EXPECT_EQ(rc, WARNING_TEDS_NOT_FOUND);

    auto dual = std::make_shared<orvan_api_sim::ds2430a::Device>(kSerial);
    ASSERT_TRUE(i2c().attachTedsSensor(0, dual));
    // The item's page number counts across the regions: page 0 is the application register,
    // unlocked and hence empty without an error, and page 1 is the EEPROM. Writing page 1 must
    // leave the register unlocked.
    EXPECT_EQ(Get("TedsMem0", rc), "");
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(Get("TedsMem1", rc).size(), 64u);
    EXPECT_EQ(Set("TedsMem1", std::string(64, 'a')), 0);
    EXPECT_EQ(dual->memory()[0], 0xAA);
    EXPECT_FALSE(dual->locked());

    // A mode without TEDS.
    SetMode(0, kCurrent);
    Get("TedsType", rc);
    EXPECT_EQ(rc, ERROR_TEDS_NOT_SUPPORTED);
}

// The line of the power board's switch items: module channels 5, 6 and 7
// on the bridge's 1-Wire channels 1, 2 and 3, every other channel on 0.
TEST_F(TedsItemsTest, PowerBoardItemLineOfEveryChannel)
{
    // Every channel of the model has the TEDS mode.
    std::string channels;
    for (int c = 0; c < 8; ++c)
        channels += "<AI" + std::to_string(c) + R"( Default="Voltage"><Mode Mode="Voltage">
  <range Unit="V" Default="0"><ID0>-10..10</ID0></range>
  <ChannelFeatures Config="False"><ID0>SupportTEDS</ID0></ChannelFeatures></Mode>
  <Used><ID0>False</ID0><ID1>True</ID1></Used></AI)" + std::to_string(c) + ">";
    ModelBoard("ORVAN-5220-POWER", "ORVAN-5220-POWER-8", 0x02000009,
               "<Board><ChannelProperties>" + channels + "</ChannelProperties></Board>");
    const char* const selects[] = {"W 30 C3 F0", "W 30 C3 F0", "W 30 C3 F0", "W 30 C3 F0",
                                   "W 30 C3 F0", "W 30 C3 E1", "W 30 C3 D2", "W 30 C3 C3"};
    for (int channel = 0; channel < 8; ++channel) {
        SCOPED_TRACE(channel);
        BoardTraffic::Take();
        uint32_t clock = 0;
        EXPECT_EQ(TEDS_PRE_ADJUSTS(0, channel, &clock), 0);
        EXPECT_EQ(clock, 0x10000u);
        EXPECT_EQ(Switching(BoardTraffic::Take(), {"W 30 C3"}),
                  (std::vector<std::string>{selects[channel], "wait 15"}));
        EXPECT_EQ(TEDS_POST_ADJUSTS(0, channel), 0);
    }
}

TEST_F(TedsItemsTest, SwitchItemsOfADS2406)
{
    ModelBoard("ORVAN-7402-dSTG", "ORVAN-7402-dSTG-8-D", 0x020E5202);
    auto chip = std::make_shared<orvan_api_sim::ds2406::Device>(kSerial);
    ASSERT_TRUE(i2c().attachTedsSensor(0, chip));
    // The number in the item name is the switch state, so this sets both switches, with the same
    // status 0xFB as SetIO() with 3. Reading through item number 0 still returns the actual state,
    // 3.
    EXPECT_EQ(Set("TedsInOut3", "1"), 0);
    EXPECT_EQ(chip->status(), 0xFB);
    int32_t rc = -1;
    EXPECT_EQ(Get("TedsInOut0", rc), "3");
    EXPECT_EQ(rc, 0);
    // Another chip on the line.
    ASSERT_TRUE(i2c().attachTedsSensor(0, TedsChip()));
    EXPECT_EQ(Set("TedsInOut3", "1"), ERROR_TEDS_WRITE_SUPPORT);
    // A mode without TEDS: no switching.
    ASSERT_TRUE(i2c().attachTedsSensor(0, chip));
    SetMode(0, kCurrent);
    EXPECT_EQ(Set("TedsInOut0", "1"), ERROR_TEDS_NOT_SUPPORTED);
    // The status is unchanged, which shows that the refusal came before the chip was switched.
    EXPECT_EQ(chip->status(), 0xFB);
}

// The dACC selection brings the channel to its 10 V range for the line and
// the post-adjustment puts its settings back; the bridge is connected only
// in between.
TEST_F(TedsItemsTest, DaccAdjustmentsAreUndone)
{
    ModelBoard("ORVAN-7402-dACC", "ORVAN-7402-dACC-8-D", 0x020D5202);
    ASSERT_EQ(Set("range", "1 V"), 0);
    int32_t rc = -1;
    uint32_t clock = 0;
    TEDS_PRE_ADJUSTS(0, 0, &clock);
    EXPECT_EQ(clock, 0x4000000u);
    EXPECT_EQ(Get("range", rc), "10 V");
    auto mux = std::dynamic_pointer_cast<orvan_api_sim::pca9554::Device>(i2c().findDevice(0x400, 0x74));
    ASSERT_NE(mux, nullptr);
    // Bit 6 of this expander connects the bridge when low. It is the same bit that appears as BF
    // and FF in the recorded switching of this board.
    EXPECT_EQ(mux->output() & 0x40, 0u);
    TEDS_POST_ADJUSTS(0, 0);
    EXPECT_EQ(Get("range", rc), "1 V");
    EXPECT_EQ(mux->output() & 0x40, 0x40u);
}

// Without a board manager every TEDS item answers "not supported" instead
// of raising through the item; the sensor is left as it was.
TEST_F(TedsItemsTest, ItemsWithoutABoardManagerAreNotSupported)
{
    ModelBoard("ORVAN-5220-POWER", "ORVAN-5220-POWER-8", 0x02000009);
    auto dual = std::make_shared<orvan_api_sim::ds2430a::Device>(kSerial);
    ASSERT_TRUE(i2c().attachTedsSensor(0, dual));
    const uint8_t before = dual->memory()[0];
    // Released only now because building the board needs the manager. The items then have no board
    // to ask about the channel's mode.
    OrvanBoardMgr::ReleaseInstance();
    ASSERT_FALSE(OrvanBoardMgr::Exists());
    for (const char* item : {"TedsType", "TedsMem1"}) {
        SCOPED_TRACE(item);
        int32_t rc = -1;
        EXPECT_NO_THROW(Get(item, rc));
        EXPECT_EQ(rc, ERROR_TEDS_NOT_SUPPORTED);
    }
    int32_t rc = -1;
    EXPECT_NO_THROW(rc = Set("TedsMem1", std::string(64, 'a')));
    EXPECT_EQ(rc, ERROR_TEDS_NOT_SUPPORTED);
    EXPECT_EQ(dual->memory()[0], before);
    // The manager is a single shared instance, so it is created again for the tests that run after
    // this one.
    OrvanBoardMgr::CreateInstance();
}

} // namespace
