/*
 * Plays the bus master against simulated I2C and 1-Wire chips and checks both the answer to the
 * bytes sent and the state they leave behind. A transaction is a list of Byte entries that Send
 * writes in order; Receive then collects the answer once an address byte with the read bit has
 * opened a read. The chips keep state between calls, so the order of transactions within a test
 * matters, and traffic after a refused byte shows what state the refusal left. Results are checked
 * over the bus, through direct accessors and in the XML text from Describe. The MasterTest cases
 * cross two layers: I2C bytes drive the master, which carries 1-Wire bytes to the slave set on its
 * channel.
 */
#include "cy22150_sim.h"
#include "onewire_sim.h"
#include "orvan_dev.h"
#include "orvan_i2c_chips_sim.h"
#include "temperature_sensor_sim.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using orvan_api_sim::kApiUnsupportedFunction;

// S and P are both plain true, so the position in a Byte decides the meaning: start comes second,
// stop third. {0xD2, S, N} is a start without a stop, {0x0E, N, P} a stop without a start.
constexpr bool S = true;   // start
constexpr bool P = true;   // stop
constexpr bool N = false;

// One byte of a transaction and the answer the chip gives it.
struct Byte {
    // After a start this is the 7-bit address shifted left by one, with the read bit lowest: 0x69
    // gives 0xD2 for writing and 0xD3 for reading.
    uint8_t value;
    bool start;
    bool stop;
    // Defaults to success, so the transaction lists spell out a status just for the bytes a chip
    // must refuse.
    int32_t status = ApiSuccess;
};

void Send(orvan_api_sim::IfI2CDevice& chip, std::initializer_list<Byte> bytes, const char* what)
{
    int i = 0;
    for (const Byte& b : bytes) {
        // EXPECT rather than ASSERT: after a mismatch the remaining bytes still go out, so the
        // chip sees the whole transaction. The index in the message counts from 0, which is
        // normally the address byte.
        EXPECT_EQ(chip.write(b.value, b.start, b.stop), b.status) << what << ", byte " << i;
        ++i;
    }
}

// Needs a read already opened by an address byte with the read bit. The stop goes with the last
// byte only, so a count of 0 reads nothing and sends no stop.
std::vector<uint8_t> Receive(orvan_api_sim::IfI2CDevice& chip, size_t count)
{
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i < count; ++i) {
        uint8_t b = 0;
        EXPECT_EQ(chip.read(b, false, i + 1 == count), ApiSuccess) << i;
        bytes.push_back(b);
    }
    return bytes;
}

// The chip appends its own element under a scratch root, and just that first child is printed. Raw
// format adds no indentation or line breaks, which lets the tests compare exact substrings across
// nested elements.
std::string Describe(orvan_api_sim::IfI2CDevice& chip)
{
    pugi::xml_document doc;
    pugi::xml_node root = doc.append_child("Root");
    chip.describe(root);
    std::ostringstream text;
    root.first_child().print(text, "", pugi::format_raw);
    return text.str();
}

// --- clock synthesiser ---------------------------------------------------------

TEST(ClockSynthesiserTest, TheExampleRegisterSetGivesLclk1)
{
    // The expected frequency follows from the registers written below. 0xC8 = 200 gives the
    // multiplier 2 * (200 + 4) = 408 and 0x0E = 14 gives the divisor 14 + 2 = 16, so the PLL runs
    // at 12800000 * 408 / 16 = 326400000 Hz. DIV1 = 8 brings that down to 40800000 Hz.
    orvan_api_sim::cy22150::Device chip(0x69);
    chip.setAddress(0x69);
    chip.setReferenceFrequency(12800000);
    // Register 0x40 first, auto-increment through 0x41 and 0x42.
    Send(chip, {{0xD2, S, N}, {0x40, N, N}, {0x00, N, N}, {0xC8, N, N}, {0x0E, N, P}}, "PLL");
    Send(chip, {{0xD2, S, N}, {0x0C, N, N}, {0x08, N, P}}, "DIV1");
    Send(chip, {{0xD2, S, N}, {0x44, N, N}, {0x20, N, P}}, "crosspoint");
    Send(chip, {{0xD2, S, N}, {0x09, N, N}, {0x01, N, P}}, "enables");
    EXPECT_EQ(chip.output(orvan_api_sim::cy22150::LCLK1),
              (std::pair<uint64_t, uint32_t>{40800000, orvan_api_sim::cy22150::kPumpMismatch}));
    // Outputs that were not enabled report frequency 0 and no sanity flags, although the PLL is
    // running.
    for (auto o : {orvan_api_sim::cy22150::LCLK2, orvan_api_sim::cy22150::CLK6})
        EXPECT_EQ(chip.output(o), (std::pair<uint64_t, uint32_t>{0, 0}));

    const std::string xml = Describe(chip);
    EXPECT_NE(xml.find("<Device PartNumber=\"CY22150\" Address=\"69H\">"), std::string::npos) << xml;
    EXPECT_NE(xml.find("<ReferenceFrequency Unit=\"Hz\">12800000</ReferenceFrequency>"), std::string::npos);
    EXPECT_NE(xml.find("<Clock Name=\"LCLK1\"><Frequency Unit=\"Hz\">40800000</Frequency>"
                       "<Sanity>100000000</Sanity></Clock>"),
              std::string::npos) << xml;
    // Registers are shown in binary: 0x0E is 00001110.
    EXPECT_NE(xml.find("<Register Address=\"42H\">00001110</Register>"), std::string::npos) << xml;

    // Reading back through a repeated START.
    Send(chip, {{0xD2, S, N}, {0x41, N, N}, {0xD3, S, N}}, "read set-up");
    // The byte 0x41 after the address only set the register pointer, so the two reads return 0x41
    // and then, by auto-increment, 0x42.
    EXPECT_EQ(Receive(chip, 2), (std::vector<uint8_t>{0xC8, 0x0E}));
}

TEST(ClockSynthesiserTest, AWritePastTheLastRegisterIsRefusedAndNothingMoves)
{
    orvan_api_sim::cy22150::Device chip(0x69);
    // 0x05 lands in 0x42 and moves the pointer to 0x43, where no register exists, so 0x10 is
    // refused. That refused byte carried the stop, yet the chip stays in its writing state; this
    // is why the 0xD3 below is accepted here while an idle chip refuses it.
    Send(chip, {{0xD2, S, N}, {0x42, N, N}, {0x05, N, N}, {0x10, N, P, ApiFailed}}, "past 0x42");
    EXPECT_EQ(chip.getRegister(0x42), 0x05);
    // Still writing: a repeated START with the read bit reads from 0x43.
    Send(chip, {{0xD3, S, N}}, "to reading");
    uint8_t b = 0;
    EXPECT_EQ(chip.read(b, false, false), ApiFailed) << "0x43 does not exist";
    // A start flag makes no sense on a byte being read, so it is refused whatever the stop flag
    // says.
    for (bool stop : {false, true})
        EXPECT_EQ(chip.read(b, true, stop), ApiFailed) << "a read with start";
    Send(chip, {{0xD2, S, N}, {0x47, N, N}, {0xD3, S, N}}, "to 0x47");
    // 0x47 is the last register: it reads once, and the increment then leaves the pointer beyond
    // the end.
    EXPECT_EQ(chip.read(b, false, false), ApiSuccess);
    EXPECT_EQ(chip.read(b, false, false), ApiFailed) << "past 0x47";
}

TEST(ClockSynthesiserTest, RefusedBytesOfTheIdleChip)
{
    orvan_api_sim::cy22150::Device chip(0x69);
    uint8_t b = 0;
    EXPECT_EQ(chip.read(b, false, false), ApiFailed);
    // In order: an address byte without a start, one with start and stop together, the address of
    // another chip (0x50), and a read address with no write transaction before it to set the
    // register pointer.
    Send(chip, {{0xD2, N, N, ApiFailed}, {0xD2, S, P, ApiFailed}, {0xA0, S, N, ApiFailed}, {0xD3, S, N, ApiFailed}},
         "idle");
    EXPECT_NE(Describe(chip).find("<Sanity>000000000</Sanity>"), std::string::npos);
}

// --- multiplexer ---------------------------------------------------------------

TEST(MultiplexerTest, ForwardsToTheLowestEnabledChannel)
{
    auto mux = std::make_shared<orvan_api_sim::pca9546::Device>(0x70);
    // All four expanders answer to the same address 0x22, so nothing but the multiplexer's control
    // register decides which one a byte reaches. The vector keeps a second owner of each, for
    // looking into them directly.
    auto expanders = std::vector<std::shared_ptr<orvan_api_sim::tca6424::Device>>();
    for (unsigned n = 0; n < 4; ++n) {
        expanders.push_back(std::make_shared<orvan_api_sim::tca6424::Device>(0x22));
        expanders.back()->setAddress(0x22);
        mux->setChannelDevice(n, expanders.back());
    }
    mux->setAddress(0x70);
    // 0x05 is binary 101 and enables channels 0 and 2 together.
    Send(*mux, {{0xE0, S, N}, {0x05, N, P}}, "control");
    EXPECT_EQ(mux->controlRegister(), 0x05);
    // 0x44 is the expanders' write address, not the multiplexer's own 0xE0, so this transaction is
    // passed on.
    Send(*mux, {{0x44, S, N}, {0x84, N, N}, {0x5A, N, P}}, "forwarded");
    EXPECT_EQ(expanders[0]->port(orvan_api_sim::tca6424::Output, 0), 0x5A);
    // Channel 2 is enabled as well but keeps its 0xFF: forwarding goes to one channel and is not a
    // broadcast.
    EXPECT_EQ(expanders[2]->port(orvan_api_sim::tca6424::Output, 0), 0xFF);

    // Only channel 4 (none exists) enabled: forwarding is refused; no channel: dropped.
    Send(*mux, {{0xE0, S, N}, {0x10, N, P}, {0x44, S, N, ApiFailed}}, "channel 4");
    // With control value 0 the bytes still return success although no chip receives them, so a
    // caller cannot tell from the status that they were lost.
    Send(*mux, {{0xE0, S, N}, {0x00, N, P}, {0x44, S, N}, {0x01, N, P}}, "no channel");
    // The description nests: each channel element contains the description of the device behind
    // it.
    const std::string xml = Describe(*mux);
    EXPECT_NE(xml.find("<Device PartNumber=\"PCA9546\" Address=\"0x70\"><ControlRegister>00000000</ControlRegister>"
                       "<Channel Number=\"0\"><Device PartNumber=\"TCA6424\" Address=\"0x22\">"),
              std::string::npos) << xml;
}

// --- I/O expander --------------------------------------------------------------

TEST(ExpanderTest, AutoIncrementWrapsInsideItsGroup)
{
    orvan_api_sim::tca6424::Device chip(0x22);
    chip.setAddress(0x22);
    // 0x84 is the auto-increment bit 0x80 plus 0x04, the first Output port. The group has three
    // ports, so 0x11, 0x22 and 0x33 fill ports 0 to 2 and the fourth byte, 0x44, wraps around and
    // replaces 0x11.
    Send(chip, {{0x44, S, N}, {0x84, N, N}, {0x11, N, N}, {0x22, N, N}, {0x33, N, N}, {0x44, N, P}}, "0x84");
    EXPECT_EQ(chip.port(orvan_api_sim::tca6424::Output, 0), 0x44);
    EXPECT_EQ(chip.port(orvan_api_sim::tca6424::Output, 1), 0x22);
    EXPECT_EQ(chip.port(orvan_api_sim::tca6424::Output, 2), 0x33);
    // Without bit 7 every byte goes to the one port.
    Send(chip, {{0x44, S, N}, {0x09, N, N}, {0x01, N, N}, {0x02, N, P}}, "0x09");
    // 0x09 is port 1 of the group starting at 0x08. Both data bytes go there, so the second one,
    // 0x02, remains.
    EXPECT_EQ(chip.port(orvan_api_sim::tca6424::PolarityInversion, 1), 0x02);
    EXPECT_EQ(chip.port(orvan_api_sim::tca6424::PolarityInversion, 2), 0x00);
    // Reading the Configuration ports after the reset.
    Send(chip, {{0x44, S, N}, {0x8C, N, N}, {0x45, S, N}}, "read");
    // 0x8C is auto-increment plus 0x0C, the first Configuration port; 0xFF in each means every pin
    // is an input.
    EXPECT_EQ(Receive(chip, 3), (std::vector<uint8_t>{0xFF, 0xFF, 0xFF}));
}

TEST(ExpanderTest, InvalidCommandBytesAreRefused)
{
    orvan_api_sim::tca6424::Device chip(0x22);
    // Groups start at multiples of 4 but have three ports, so 0x0F and 0x83 name a fourth port
    // that does not exist, the latter with auto-increment off the low bits 0x03. 0x10 lies past
    // the last group.
    for (uint8_t command : {0x0F, 0x10, 0x83})
        Send(chip, {{0x44, S, N}, {command, N, N, ApiFailed}, {0x00, N, P}}, "command");
    EXPECT_EQ(chip.port(orvan_api_sim::tca6424::Input, 0), 0x00) << "the refused commands selected nothing";
    // A refusal keeps the state: the next byte is still a command byte.
    Send(chip, {{0x44, S, N}, {0x10, N, N, ApiFailed}, {0x84, N, N}, {0x12, N, P}}, "after a refusal");
    EXPECT_EQ(chip.port(orvan_api_sim::tca6424::Output, 0), 0x12);
    // 0x46 is the write address of 0x23.
    Send(chip, {{0x46, S, N, ApiFailed}}, "another address");
}

// --- digital potentiometer ------------------------------------------------------

// The wiper starts at mid-scale, takes the data byte after command 0x00
// (bit 7 is not stored) and reads back after a repeated start or on its own.
TEST(PotentiometerTest, TheWiperIsWrittenAndReadBehindCommandZero)
{
    orvan_api_sim::tpl0401a::Device chip(0x2E);
    chip.setAddress(0x2E);
    EXPECT_EQ(chip.wiper(), 0x40);
    EXPECT_EQ(Describe(chip), "<Device PartNumber=\"TPL0401A\" Address=\"0x2e\"><Wiper>64</Wiper></Device>");
    // The last case shows the dropped bit 7: 0xC5 & 0x7F = 0x45. 0x00 and 0x7F are the two ends of
    // the wiper's range.
    const struct {
        uint8_t data, wiper;
    } cases[] = {{0x25, 0x25}, {0x00, 0x00}, {0x7F, 0x7F}, {0xC5, 0x45}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.data);
        Send(chip, {{0x5C, S, N}, {0x00, N, N}, {c.data, N, P}}, "write");
        EXPECT_EQ(chip.wiper(), c.wiper);
        Send(chip, {{0x5C, S, N}, {0x00, N, N}, {0x5D, S, N}}, "command, repeated start");
        EXPECT_EQ(Receive(chip, 1), std::vector<uint8_t>{c.wiper});
        Send(chip, {{0x5D, S, N}}, "read on its own");
        EXPECT_EQ(Receive(chip, 1), std::vector<uint8_t>{c.wiper});
    }
    // Setting the address acts as a power-up and returns the wiper to mid-scale. Calling it in the
    // middle of a sequence therefore discards what was written.
    chip.setAddress(0x2E);
    EXPECT_EQ(chip.wiper(), 0x40) << "power-up";
}

TEST(PotentiometerTest, OtherCommandsSecondDataBytesAndOtherAddressesAreRefused)
{
    orvan_api_sim::tpl0401a::Device chip(0x2E);
    chip.setAddress(0x2E);
    // The byte following the refused command is refused as well, so it cannot reach the wiper by
    // accident.
    Send(chip, {{0x5C, S, N}, {0x01, N, N, ApiFailed}, {0x10, N, P, ApiFailed}}, "command 1");
    EXPECT_EQ(chip.wiper(), 0x40);
    // One command takes one data byte. The extra byte fails without undoing the first, which is
    // why the wiper reads 0x10 and not 0x11.
    Send(chip, {{0x5C, S, N}, {0x00, N, N}, {0x10, N, N}, {0x11, N, P, ApiFailed}}, "second data byte");
    EXPECT_EQ(chip.wiper(), 0x10);
    Send(chip, {{0x5E, S, N, ApiFailed}}, "another address");
    uint8_t byte = 0;
    EXPECT_EQ(chip.read(byte, false, true), ApiFailed) << "a read without a read transaction";
}

// --- EEPROM ---------------------------------------------------------------------

// A temperature sensor answers the pointed register high byte first: the
// temperature word in its kind's layout, as the device API decodes it (LM73
// 1/128 degree in the upper bits, TMP112 1/16 degree left-justified), and
// the configuration it was given after pointer 1.
TEST(TemperatureSensorTest, EachKindReadsItsTemperatureWordAndKeepsItsConfiguration)
{
    using orvan_api_sim::temperature::Device;
    using orvan_api_sim::temperature::Kind;
    // LM73: 25 * 128 = 3200 = 0x0C80. TMP112: 25 * 16 = 400 = 0x190, shifted left by 4 gives
    // 0x1900. Negative values are two's complement: -10 * 128 = -1280 = 0xFB00, and -10 * 16 =
    // -160, shifted left by 4, gives 0xF600.
    const struct {
        Kind kind;
        double celsius;
        uint16_t word;
    } cases[] = {{Kind::LM73, 25.0, 0x0C80}, {Kind::TMP112, 25.0, 0x1900}, {Kind::TMP112, -10.0, 0xF600},
                 {Kind::LM73, -10.0, 0xFB00}};
    for (const auto& c : cases) {
        double celsius = c.celsius;
        // The sensor is given a pointer to the temperature, not a value, so the variable has to
        // outlive the sensor.
        Device sensor(0x48, c.kind, &celsius);
        // Pointer 0, then a read after a repeated start.
        EXPECT_EQ(sensor.write(0x90, true, false), 512);
        EXPECT_EQ(sensor.write(0x00, false, true), 512);
        EXPECT_EQ(sensor.write(0x91, true, false), 512);
        uint8_t high = 0, low = 0;
        EXPECT_EQ(sensor.read(high, false, false), 512);
        EXPECT_EQ(sensor.read(low, false, true), 512);
        EXPECT_EQ((high << 8) | low, c.word) << c.celsius;
    }
    double celsius = 25.0;
    Device tmp112(0x48, Kind::TMP112, &celsius);
    EXPECT_EQ(tmp112.registerValue(1), 0x60A0) << "power-up configuration";
    // Pointer 1 followed by the two configuration bytes, high byte first. The same three bytes are
    // sent twice; only the address byte in front of the second round makes them count.
    for (const uint8_t byte : {uint8_t{0x01}, uint8_t{0x62}, uint8_t{0xA0}})
        tmp112.write(byte, false, false);
    EXPECT_EQ(tmp112.registerValue(1), 0x60A0) << "bytes without an address byte first fill nothing";
    tmp112.write(0x90, true, false);
    for (const uint8_t byte : {uint8_t{0x01}, uint8_t{0x62}, uint8_t{0xA0}})
        tmp112.write(byte, false, false);
    EXPECT_EQ(tmp112.registerValue(1), 0x62A0);
    // The sensor is not told of the change; it finds the new value through its pointer: 30 * 16 =
    // 480 = 0x1E0, left-justified 0x1E00.
    celsius = 30.0;
    EXPECT_EQ(tmp112.registerValue(0), 0x1E00) << "the temperature is read when asked";
}

TEST(EEPromTest, AWriteWrapsInsideItsPage)
{
    I2CDevice_24LCXX chip(0x50);
    chip.setAddress(0x50);
    ASSERT_TRUE(chip.setMemorySize(0x8000));
    // A refused size leaves the earlier one in force, as the writes below depend on the 0x8000
    // bytes.
    EXPECT_FALSE(chip.setMemorySize(0));
    EXPECT_EQ(chip.write(0xA0, S, N), ApiSuccess);
    // The memory address takes two bytes, high byte first: 0x00, 0x10 is 0x0010, the middle of a
    // 32-byte page.
    EXPECT_EQ(chip.write(0x00, N, N), ApiSuccess);
    EXPECT_EQ(chip.write(0x10, N, N), ApiSuccess);
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ(chip.write(static_cast<uint8_t>(0x80 + i), N, i == 39), ApiSuccess) << i;
    for (uint32_t a = 0; a < 0x20; ++a) {
        // 0x10..0x1F got bytes 0..15, then the address wrapped: 0x00..0x17
        // got bytes 16..39, writing 0x10..0x17 a second time.
        const int byte = a < 0x10 ? 16 + int(a) : a < 0x18 ? 32 + int(a - 0x10) : int(a - 0x10);
        // For example, address 0x05 holds byte 21 (0x95), while 0x18 lies beyond the second pass
        // and keeps byte 8 (0x88).
        EXPECT_EQ(chip.peek(a), 0x80 + byte) << a;
    }
    EXPECT_EQ(chip.peek(0x20), 0) << "the next page is untouched";
    // Byte 32 has replaced byte 0 here, so the later data win after a wrap.
    EXPECT_EQ(chip.peek(0x10), 0x80 + 32);
}

TEST(EEPromTest, AddressesFoldOntoTheMemoryAndReadsFollowARepeatedStart)
{
    I2CDevice_24LCXX chip(0x50);
    ASSERT_TRUE(chip.setMemorySize(0x8000));
    Send(chip, {{0xA0, S, N}, {0x00, N, N}, {0x05, N, N}, {0x77, N, P}}, "write 5");
    // 0x8005 is past the end of the 0x8000 bytes and folds to 0x8005 - 0x8000 = 5, the byte just
    // written.
    Send(chip, {{0xA0, S, N}, {0x80, N, N}, {0x05, N, N}, {0xA1, S, N}}, "read 0x8005");
    EXPECT_EQ(Receive(chip, 1), (std::vector<uint8_t>{0x77}));
    // The address bit of the device address: 0x51 is another chip.
    Send(chip, {{0xA2, S, N, ApiFailed}}, "0x51");
    // A data byte with start in state 1: refused, then an address byte is expected.
    Send(chip, {{0xA0, S, N}, {0x00, S, N, ApiFailed}, {0x00, N, N, ApiFailed}, {0xA0, S, N}}, "state 1");
    const std::string xml = Describe(chip);
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test. The message is cut to 120 characters because the dump covers all 32768 bytes.
    EXPECT_EQ(xml.rfind("<Device PartNumber=\"24LCxx\" Address=\"0x50\" ROMSize=\"32768\"><MemoryDump>AAAAAAB3", 0), 0u)
        << xml.substr(0, 120);
    // Without a memory size there is nothing to dump, and the description says so in an attribute
    // instead of leaving the element out.
    I2CDevice_24LCXX empty(0x50);
    EXPECT_EQ(Describe(empty), "<Device PartNumber=\"24LCxx\" Address=\"0x50\" ROMSize=\"0\"><MemoryDump Error=\"No Data\"/></Device>");
}

TEST(EEPromTest, DataAfterAReadKeepTheRestOfTheirPage)
{
    I2CDevice_24LCXX chip(0x50);
    ASSERT_TRUE(chip.setMemorySize(0x8000));
    // Pages are 32 bytes, so 0x0100 starts page 8; 0x11 goes to 0x0100 and 0x22 to 0x0101.
    Send(chip, {{0xA0, S, N}, {0x01, N, N}, {0x00, N, N}, {0x11, N, N}, {0x22, N, P}}, "page 8");
    // Read 0x0100 (current address now 0x0101), then write a byte without
    // setting an address: the page of 0x0101 keeps its other bytes.
    Send(chip, {{0xA0, S, N}, {0x00, N, N}, {0x40, N, P}}, "page 2 loaded");
    Send(chip, {{0xA0, S, N}, {0x01, N, N}, {0x00, N, N}, {0xA1, S, N}}, "to 0x0100");
    EXPECT_EQ(Receive(chip, 1), (std::vector<uint8_t>{0x11}));
    // The address byte has the read bit, yet the byte after it is written. It goes to the current
    // address 0x0101, where the single read left it, and replaces 0x22.
    Send(chip, {{0xA1, S, N}, {0x99, N, P}}, "data after a read");
    EXPECT_EQ(chip.peek(0x0100), 0x11);
    EXPECT_EQ(chip.peek(0x0101), 0x99);
    // Page 2 was addressed before the read. Had the write used that page instead of the one
    // holding the current address, it would show here or in a lost 0x11 at 0x0100.
    EXPECT_EQ(chip.peek(0x0040), 0x00) << "page 2 is untouched";
}

// An image handed out or taken in is shared until the chip writes: the
// write changes only the chip, the image and a second chip holding it keep
// their bytes; an image of another size is refused.
TEST(EEPromTest, ASharedImageStaysAsItWasWhenTheChipWrites)
{
    I2CDevice_24LCXX first(0x50), second(0x50);
    ASSERT_TRUE(first.setMemorySize(0x100));
    // Both chips need the same size, as an image is accepted only by a memory of its own size.
    ASSERT_TRUE(second.setMemorySize(0x100));
    Send(first, {{0xA0, S, N}, {0x00, N, N}, {0x05, N, N}, {0x77, N, P}}, "write 5");
    // Taken after the write of 0x77 and before the ones below, so the image must go on showing
    // 0x77 at 5 and 0x00 at 6.
    const I2CDevice_24LCXX::Image image = first.sharedContents();
    ASSERT_TRUE(image);
    EXPECT_TRUE(second.shareContents(image));
    EXPECT_EQ(second.peek(5), 0x77);
    // Both holders write after sharing: the second replaces a byte they had in common, the first
    // adds a new one. Neither write may appear in the other chip or in the image.
    Send(second, {{0xA0, S, N}, {0x00, N, N}, {0x05, N, N}, {0x88, N, P}}, "second writes 5");
    Send(first, {{0xA0, S, N}, {0x00, N, N}, {0x06, N, N}, {0x99, N, P}}, "first writes 6");
    EXPECT_EQ(second.peek(5), 0x88);
    EXPECT_EQ(second.peek(6), 0x00);
    EXPECT_EQ(first.peek(5), 0x77);
    EXPECT_EQ(first.peek(6), 0x99);
    EXPECT_EQ(image->at(5), 0x77);
    EXPECT_EQ(image->at(6), 0x00);
    I2CDevice_24LCXX other(0x50);
    ASSERT_TRUE(other.setMemorySize(0x80));
    EXPECT_FALSE(other.shareContents(image));
    // A null image is refused like one of the wrong size.
    EXPECT_FALSE(other.shareContents(nullptr));
}

// The memory holds only the blocks written with something other than its
// blank fill; everything else reads as blank, in every way of reading it.
TEST(EEPromTest, OnlyWrittenBlocksAreHeld)
{
    using Contents = I2CDevice_24LCXX::Contents;
    I2CDevice_24LCXX chip(0x50);
    ASSERT_TRUE(chip.setMemorySize(0x8000));
    EXPECT_EQ(chip.sharedContents()->heldBlocks(), 0u);
    // Writing the fill value where the memory is already blank creates no block, so it costs no
    // storage.
    Send(chip, {{0xA0, S, N}, {0x10, N, N}, {0x00, N, N}, {0x00, N, N}, {0x00, N, P}}, "blank bytes at 0x1000");
    EXPECT_EQ(chip.sharedContents()->heldBlocks(), 0u);
    Send(chip, {{0xA0, S, N}, {0x10, N, N}, {0x20, N, N}, {0x5A, N, N}, {0xA5, N, P}}, "two bytes at 0x1020");
    EXPECT_EQ(chip.sharedContents()->heldBlocks(), 1u);
    EXPECT_EQ(chip.peek(0x1020), 0x5A);
    EXPECT_EQ(chip.peek(0x1021), 0xA5);
    EXPECT_EQ(chip.peek(0x1022), 0x00);
    EXPECT_EQ(chip.peek(0x7FFF), 0x00);

    // A whole image: the blocks with data, among them the last, partial
    // block of an odd-sized memory, and none of the blank ones.
    I2CDevice_24LCXX odd(0x50);
    // Three full blocks and a partial one. The address bytes 0x0C, 0x63 sent further down are
    // fixed: 0x0C63 = 3171 = 3 * 1024 + 99 is the last byte only with a block size of 1024, so
    // they must change along with it.
    const uint32_t size = 3 * Contents::kBlockSize + 100;
    ASSERT_TRUE(odd.setMemorySize(size));
    std::vector<uint8_t> image(size, 0);
    image[Contents::kBlockSize - 1] = 1;       // last byte of block 0
    image[Contents::kBlockSize] = 2;           // first byte of block 1
    image[3 * Contents::kBlockSize + 99] = 3;  // last byte of the memory
    ASSERT_TRUE(odd.loadContents(image));
    // Blocks 0, 1 and 3 contain data; block 2 is blank and is not held.
    EXPECT_EQ(odd.sharedContents()->heldBlocks(), 3u);
    EXPECT_EQ(odd.contents(), image);
    // Reading across the end of the memory wraps to its start.
    Send(odd, {{0xA0, S, N}, {0x0C, N, N}, {0x63, N, N}, {0xA1, S, N}}, "address the last byte");
    // 3 is the last byte of the memory and 0 the one at address 0.
    EXPECT_EQ(Receive(odd, 2), (std::vector<uint8_t>{3, 0}));
    // Blank data over a held block clear it.
    image[Contents::kBlockSize] = 0;
    // That byte was the only data in block 1, so the whole block is blank in the new image. The
    // old 2 must not survive the load.
    ASSERT_TRUE(odd.loadContents(image));
    EXPECT_EQ(odd.peek(Contents::kBlockSize), 0);
    EXPECT_EQ(odd.contents(), image);

    // A copy holds its own blocks.
    const Contents blank(2 * Contents::kBlockSize, 0xFF);
    EXPECT_EQ(blank.at(7), 0xFF);
    Contents copy(blank);
    const uint8_t data[] = {1, 2, 3};
    // The write crosses a block boundary: 1 is the last byte of block 0, while 2 and 3 open block
    // 1, so both blocks become held. The original, sharing nothing with the copy, still has none.
    copy.write(Contents::kBlockSize - 1, data, 3);
    EXPECT_EQ(copy.heldBlocks(), 2u);
    EXPECT_EQ(blank.heldBlocks(), 0u);
    uint8_t out[5] = {};
    copy.read(Contents::kBlockSize - 2, out, 5);
    // The bytes around the written ones lie in held blocks but were never written, so they must
    // show the fill 0xFF and not 0.
    EXPECT_EQ(std::vector<uint8_t>(out, out + 5), (std::vector<uint8_t>{0xFF, 1, 2, 3, 0xFF}));
}

// --- 1-Wire ---------------------------------------------------------------------

uint64_t SerialOfText(const char* text)
{
    // Packs six characters with the first one lowest, so that the chip, sending the serial low
    // byte first, returns them in reading order. The text must have at least six characters. Each
    // is widened to 64 bits before the shift, which goes up to 40.
    uint64_t serial = 0;
    for (int i = 0; i < 6; ++i)
        serial |= uint64_t{static_cast<uint8_t>(text[i])} << (8 * i);
    return serial;
}

TEST(OneWireTest, TheEEPromAnswersReadRomWithFamilySerialAndCrc)
{
    orvan_api_sim::ds2431::Device chip(SerialOfText("DS2431"));
    EXPECT_TRUE(chip.reset());
    EXPECT_EQ(chip.writeByte(0x33), ApiSuccess);
    std::vector<uint8_t> rom;
    for (int i = 0; i < 8; ++i) {
        uint8_t b = 0;
        EXPECT_EQ(chip.readByte(b), ApiSuccess);
        rom.push_back(b);
    }
    // Family code 0x2D, then the six characters of "DS2431" as the serial, then the CRC-8 over
    // those seven bytes.
    EXPECT_EQ(rom, (std::vector<uint8_t>{0x2D, 0x44, 0x53, 0x32, 0x34, 0x33, 0x31, 0x32}));
    chip.reset();
    // After a reset the chip expects a ROM command first. 0x55 is accepted as a memory command
    // further down, but only once 0xCC has skipped the ROM step.
    EXPECT_EQ(chip.writeByte(0x55), ApiFailed) << "no ROM command";
}

class MasterTest : public ::testing::Test {
protected:
    void SetUp() override { master.setAddress(0x18); }

    // Reads whichever register the read pointer is on; commands sent before decide that. Reading
    // the status can change it, because the busy bit clears after one read, so an extra call
    // shifts the results that follow.
    uint8_t ReadRegister()
    {
        EXPECT_EQ(master.write(0x31, S, N), ApiSuccess);
        uint8_t b = 0;
        EXPECT_EQ(master.read(b, false, true), ApiSuccess);
        return b;
    }
    void Command(std::initializer_list<Byte> bytes) { Send(master, bytes, "command"); }
    // A 1-Wire byte out, or one in.
    void OwWrite(uint8_t b) { Command({{0x30, S, N}, {0xA5, N, N}, {b, N, P}}); }
    uint8_t OwRead()
    {
        // 0x96 makes the master fetch a 1-Wire byte into its data register. The first 0xE1 is the
        // command that sets the read pointer, the second the code of that data register; without
        // this step ReadRegister would not return the fetched byte.
        Command({{0x30, S, N}, {0x96, N, P}, {0x30, S, N}, {0xE1, N, N}, {0xE1, N, P}});
        return ReadRegister();
    }

    orvan_api_sim::ds2482::Device master{0x18, 8};
};

TEST_F(MasterTest, StatusSequenceOfChannelSelectAndReset)
{
    auto slave = std::make_shared<orvan_api_sim::ds2431::Device>(SerialOfText("DS2431"));
    // The slave sits on channel 1 alone, so the same 1-Wire reset finds a presence there and none
    // on channel 2.
    master.setOWDevice(1, slave);
    Command({{0x30, S, N}, {0xF0, N, P}});
    EXPECT_EQ(ReadRegister(), 0x10) << "device reset";
    Command({{0x30, S, N}, {0xC3, N, N}, {0xE1, N, P}});
    // 0xE1 and 0xD2 change meaning with position. After 0xC3 they are channel codes, the number in
    // the low half and its complement in the high half (0xE1 is channel 1, 0xD2 channel 2); here
    // they are a command and a register code.
    Command({{0x30, S, N}, {0xE1, N, N}, {0xD2, N, P}});
    EXPECT_EQ(ReadRegister(), 1) << "ChannelSelection";
    Command({{0x30, S, N}, {0xB4, N, P}});
    // 0x13 is the device reset bit 0x10, presence 0x02 and busy 0x01. The next read has lost just
    // the busy bit.
    EXPECT_EQ(ReadRegister(), 0x13) << "busy once, presence";
    EXPECT_EQ(ReadRegister(), 0x12);
    Command({{0x30, S, N}, {0xC3, N, N}, {0xD2, N, P}, {0x30, S, N}, {0xB4, N, P}});
    EXPECT_EQ(ReadRegister(), 0x11) << "no slave on channel 2";
}

TEST_F(MasterTest, ErrorAnswersForUnknownCodesAndMissingStops)
{
    orvan_api_sim::ds2482::Device single(0x18, 1);
    single.setAddress(0x18);
    // 0x96 is a well-formed code, 6 with its complement 9, so it is the channel count that makes
    // it fail.
    Send(single, {{0x30, S, N}, {0xC3, N, N}, {0x96, N, P, ApiFailed}}, "channel 6 of one");
    Command({{0x30, S, N}, {0xC3, N, N}, {0x5A, N, P, ApiFailed}});   // channel 10
    Command({{0x30, S, N}, {0xC3, N, N}, {0x58, N, P, ApiFailed}});   // not complements
    // The channel code itself is valid; what is missing is the stop. This gives a different status
    // than a wrong code, and the data byte after 0xA5 below behaves the same way.
    Command({{0x30, S, N}, {0xC3, N, N}, {0xE1, N, N, kApiUnsupportedFunction}});
    Command({{0x30, S, N}, {0xA5, N, N}, {0x00, N, N, kApiUnsupportedFunction}});
    Command({{0x30, S, N}, {0x77, N, P, ApiFailed}});                 // unknown command
    Command({{0x30, S, N}, {0xF0, N, N, ApiFailed}});                 // reset without stop
    Command({{0x32, S, N, ApiFailed}});                               // another address
    uint8_t b = 0;
    EXPECT_EQ(master.read(b, false, true), ApiFailed) << "no read transaction";
}

TEST_F(MasterTest, ScratchpadWriteReadAndCopy)
{
    auto slave = std::make_shared<orvan_api_sim::ds2431::Device>(SerialOfText("DS2431"));
    // No channel is selected in this test, so the slave has to be on channel 0, where the master
    // starts.
    master.setOWDevice(0, slave);
    const uint8_t data[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // Write Scratchpad at 0x0000.
    Command({{0x30, S, N}, {0xB4, N, P}});
    // Each memory function needs a 1-Wire reset and then 0xCC, which skips the ROM step, before
    // its own code; 0x0F is the one for writing the scratchpad.
    OwWrite(0xCC);
    OwWrite(0x0F);
    OwWrite(0x00);
    OwWrite(0x00);
    for (uint8_t d : data)
        OwWrite(d);
    // Read Scratchpad: TA1, TA2, E/S, the data and the inverted CRC-16.
    Command({{0x30, S, N}, {0xB4, N, P}});
    OwWrite(0xCC);
    OwWrite(0xAA);
    std::vector<uint8_t> got;
    // 13 bytes: two of address, one of E/S, eight of data and two of CRC.
    for (int i = 0; i < 13; ++i)
        got.push_back(OwRead());
    // The CRC starts at 0 and also covers the command byte 0xAA, which the slave received but does
    // not send back. E/S is 0x07, the offset of the last byte written.
    uint16_t crc = 0;
    for (uint8_t b : {uint8_t{0xAA}, uint8_t{0}, uint8_t{0}, uint8_t{0x07}})
        crc = orvan_api_sim::OneWireCrc16(crc, b);
    for (uint8_t d : data)
        crc = orvan_api_sim::OneWireCrc16(crc, d);
    // The CRC travels inverted, low byte first.
    std::vector<uint8_t> expected = {0x00, 0x00, 0x07, 1, 2, 3, 4, 5, 6, 7, 8, static_cast<uint8_t>(~crc & 0xFF),
                                     static_cast<uint8_t>((~crc >> 8) & 0xFF)};
    EXPECT_EQ(got, expected);
    EXPECT_EQ(OwRead(), 0xFF) << "past the sequence";
    // Copy Scratchpad with the authorisation bytes.
    Command({{0x30, S, N}, {0xB4, N, P}});
    OwWrite(0xCC);
    // The three bytes after 0x55 repeat the address and E/S just read from the scratchpad; they
    // authorise the copy.
    for (uint8_t b : {0x55, 0x00, 0x00, 0x07})
        OwWrite(b);
    EXPECT_EQ(OwRead(), 0xAA);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(slave->memory()[i], data[i]) << i;
    // Read Memory from 0x8F: its byte, then 0xFF.
    Command({{0x30, S, N}, {0xB4, N, P}});
    OwWrite(0xCC);
    // The address goes low byte first: 0x8F, 0x00 is 0x008F, the last one that can be read.
    for (uint8_t b : {0xF0, 0x8F, 0x00})
        OwWrite(b);
    EXPECT_EQ(OwRead(), 0x00);
    EXPECT_EQ(OwRead(), 0xFF);
    EXPECT_EQ(OwRead(), 0xFF);
    EXPECT_NE(Describe(master).find("<Device PartNumber=\"DS2482\" Address=\"0x18\" NumChannels=\"8\">"
                                    "<Register Name=\"Status\">"),
              std::string::npos);
}

} // namespace
