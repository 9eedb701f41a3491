/*
 * Exercises the simulated I2C side of a board: byte transfers steered by a bus-select register,
 * the chips placed for a model name, and the chips the system simulator builds from a board's
 * property document. The controller tests share a freshly initialised board; a register write
 * picks the bus and the following transfers address a chip on it. Chips are also looked up
 * directly by a one-bit bus selector and a 7-bit address, then cast to the expected type, so a
 * wrong chip shows up as null. The TEDS tests read memory images back bit by bit.
 */
#include "../../tests/unit_support/simulated_boards.h"

#include "BasicTEDS.h"
#include "cy22150_sim.h"
#include "onewire_sim.h"
#include "orvan_dev.h"
#include "orvan_i2c_chips_sim.h"
#include "orvan_i2c_sim.h"
#include "orvan_system_sim.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>

namespace {

class I2CControllerTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(board.init(0)); }
    // The selector sits in the upper half of cell 80: 0x1000000 >> 16 gives bus 0x100, and
    // 0x2000000 >> 16 gives 0x200.
    void SelectBus(uint32_t value) { EXPECT_EQ(board.regWrite(1, 80, value), ApiSuccess); }

    orvan_api_sim::OrvanBoardSim board;
    // Bound during construction, before SetUp runs init, so board has to be declared above it and
    // init must keep the same controller object.
    orvan_api_sim::OrvanI2CSim& i2c = board.getI2CSim();
};

TEST_F(I2CControllerTest, TheClockSynthesiserAnswersOnItsBusOnly)
{
    SelectBus(0x1000000);
    EXPECT_EQ(i2c.selectedBus(), orvan_api_sim::kClockBusSelector);
    // Register 0x09 of the synthesiser: 0x3F.
    EXPECT_EQ(board.writeByteI2C(true, false, 0xD2), ApiSuccess);
    // The two flags are start and stop. The start carried 0xD2, which is address 0x69 shifted left
    // with the write bit 0; this byte sets the register pointer, and the next one is the data and
    // ends the transfer.
    EXPECT_EQ(board.writeByteI2C(false, false, 0x09), ApiSuccess);
    EXPECT_EQ(board.writeByteI2C(false, true, 0x3F), ApiSuccess);
    auto clock = std::dynamic_pointer_cast<orvan_api_sim::cy22150::Device>(board.getI2CDevice(0x100, 0x69));
    ASSERT_NE(clock, nullptr);
    EXPECT_EQ(clock->getRegister(0x09), 0x3F);

    // On the base EEPROM bus 0x69 is nobody: accepted, nothing changes.
    SelectBus(0x2000000);
    EXPECT_EQ(board.writeByteI2C(true, false, 0xD2), ApiSuccess);
    EXPECT_EQ(board.writeByteI2C(false, false, 0x09), ApiSuccess);
    // The data differs from the 0x3F stored earlier, so a transfer that still reached the clock
    // bus would change the register checked below.
    EXPECT_EQ(board.writeByteI2C(false, true, 0x00), ApiSuccess);
    EXPECT_EQ(clock->getRegister(0x09), 0x3F);
    // Address 0x50 on the clock bus reaches nothing: reads give 0.
    SelectBus(0x1000000);
    // Preset to a nonzero value so that the 0 expected below must come from the read itself.
    uint8_t byte = 0x55;
    // 0xA1 is address 0x50 shifted left with the read bit set.
    EXPECT_EQ(board.writeByteI2C(true, false, 0xA1), ApiSuccess);
    EXPECT_EQ(board.readByteI2C(false, true, byte), ApiSuccess);
    EXPECT_EQ(byte, 0);
    EXPECT_NE(board.getI2CDevice(0x200, 0x50), nullptr);
    EXPECT_EQ(board.getI2CDevice(0x100, 0x50), nullptr);
}

TEST_F(I2CControllerTest, TheBusStaysDuringATransactionAndRefusals)
{
    SelectBus(0x1000000);
    EXPECT_EQ(board.writeByteI2C(true, false, 0xD2), ApiSuccess);
    EXPECT_TRUE(i2c.inTransaction());
    // The select arrives while the start is still open. It is not applied, and not postponed
    // either: the bus is still 0x100 after the stop.
    SelectBus(0x2000000);
    EXPECT_EQ(i2c.selectedBus(), 0x100u) << "reset of the clock source during a transaction";
    EXPECT_EQ(board.writeByteI2C(false, true, 0x09), ApiSuccess);
    EXPECT_FALSE(i2c.inTransaction());
    EXPECT_EQ(i2c.selectedBus(), 0x100u) << "the bus stays selected after the stop";

    EXPECT_EQ(board.writeByteI2C(true, true, 0xD2), ApiFailed);
    EXPECT_FALSE(i2c.inTransaction()) << "start and stop together open nothing";
    uint8_t byte = 7;
    // A read cannot open a transaction, since the address byte has to be written first. The
    // refusal leaves the caller's byte untouched.
    EXPECT_EQ(board.readByteI2C(true, false, byte), ApiFailed);
    EXPECT_EQ(byte, 7);
}

// Gives the braced pairs a concrete map type. With a repeated key the first pair would win, as in
// any map built from a list.
std::map<std::string, std::string> Modules(std::initializer_list<std::pair<const std::string, std::string>> m)
{
    return m;
}

TEST_F(I2CControllerTest, SixChannelBoardsGetAnExpanderPerChannelBus)
{
    // Chips present after init alone; populate adds the model's chips on top of these four.
    const size_t base = i2c.deviceCount();
    EXPECT_EQ(base, 4u);
    i2c.populate("orvan-3103-lv-6-bnc", 6, {});
    // Six channel expanders and the TEDS line: two expanders and a bridge on bus 11.
    EXPECT_EQ(i2c.deviceCount(), base + 6 + 3);
    EXPECT_NE(std::dynamic_pointer_cast<orvan_api_sim::ds2482::Device>(board.getI2CDevice(0x800, 0x18)), nullptr);
    // Channel n answers on selector 1 << n, so six channels end at 32 and selector 64 must find
    // nothing.
    for (uint32_t selector : {1u, 2u, 4u, 8u, 16u, 32u})
        EXPECT_NE(std::dynamic_pointer_cast<orvan_api_sim::tca6424::ObservedDevice>(board.getI2CDevice(selector, 0x22)),
                  nullptr) << selector;
    EXPECT_EQ(board.getI2CDevice(64, 0x22), nullptr);

    // The channels' input relays latch on the words' pulse bits: bit 0 onto
    // the calibration bus, bit 1 back; a word with neither keeps them.
    const auto relays = i2c.inputRelays();
    ASSERT_NE(relays, nullptr);
    // Sends a 24-bit word as an expander transfer: 0x44 is address 0x22 for writing, 0x84 is
    // output register 4 with auto-increment, then three bytes follow, lowest first. The chip's
    // write takes the byte before the start and stop flags, unlike writeByteI2C.
    const auto write = [&](uint32_t selector, uint32_t word) {
        const auto chip = board.getI2CDevice(selector, 0x22);
        chip->write(0x44, true, false);
        chip->write(0x84, false, false);
        chip->write(static_cast<uint8_t>(word), false, false);
        chip->write(static_cast<uint8_t>(word >> 8), false, false);
        chip->write(static_cast<uint8_t>(word >> 16), false, true);
    };
    EXPECT_FALSE(relays->onBus[1]) << "every input on its signal input at first";
    // Selector 2 is channel 1, hence index 1 in onBus. 0x384001 has bit 0 set, while 0x314000
    // below has bits 0 and 1 both clear.
    write(2, 0x384001);
    EXPECT_TRUE(relays->onBus[1]);
    write(2, 0x314000);
    EXPECT_TRUE(relays->onBus[1]) << "the released pulses keep the relay";
    EXPECT_FALSE(relays->onBus[0]);
    // Channel 0's word is also kept whole, so the check compares all 24 bits and not just the
    // relay state.
    write(1, 0xF14000);
    EXPECT_EQ(relays->channelZeroWord.load(), 0xF14000u);
    write(2, 0x384002);
    EXPECT_FALSE(relays->onBus[1]) << "back on the signal input";
    i2c.populate("orvan-5202-dlv-16-d", 16, {});
    EXPECT_EQ(i2c.inputRelays(), nullptr) << "a model without relays";

    orvan_api_sim::OrvanBoardSim other;
    ASSERT_TRUE(other.init(1));
    try {
        // Channel selectors end at 0x80, so the ninth channel throws. The eight expanders placed
        // before it stay, which gives the 4 + 8 chips counted below; a caller that catches the
        // exception holds a partly populated board.
        other.getI2CSim().populate("ORVAN-3120-LV-6-BNC", 9, {});
        ADD_FAILURE() << "nine channels were accepted";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "I2C setup error");
    }
    EXPECT_EQ(other.getI2CSim().deviceCount(), 4u + 8u);

    orvan_api_sim::OrvanBoardSim plain;
    ASSERT_TRUE(plain.init(2));
    // An unknown model name is no error: nothing is thrown and the chips from init remain.
    plain.getI2CSim().populate("ORVAN-UNKNOWN", 6, {});
    EXPECT_EQ(plain.getI2CSim().deviceCount(), 4u);
    EXPECT_THROW(orvan_api_sim::ChannelBusRegisterValue(-1), std::runtime_error);
    // Channel 7 is bit 16 + 7 of the register, 0x800000; a negative channel throws instead of
    // shifting.
    EXPECT_EQ(orvan_api_sim::ChannelBusRegisterValue(7), 0x800000u);
}

TEST_F(I2CControllerTest, ThePowerBoardCarriesTheTedsOfItsSubModules)
{
    // The key's number picks the 1-Wire channel: AI2 lands on channel 2. Module names match in
    // lower case too, and the unknown name on AI3 leaves channel 3 empty without failing the call.
    i2c.populate("ORVAN-5220-POWER-8", 0, Modules({{"AI2", "orvan-power-sub-10v-1"}, {"AI3", "NO-SUCH-MODULE"}}));
    auto master = std::dynamic_pointer_cast<orvan_api_sim::ds2482::Device>(board.getI2CDevice(1, 0x18));
    ASSERT_NE(master, nullptr);
    EXPECT_EQ(master->channelCount(), 8u);
    for (unsigned n : {0u, 1u, 3u, 4u, 7u})
        EXPECT_EQ(master->owDevice(n), nullptr) << n;
    auto teds = std::dynamic_pointer_cast<orvan_api_sim::ds2431::Device>(master->owDevice(2));
    ASSERT_NE(teds, nullptr);

    const auto& memory = teds->memory();
    // A page is one checksum byte followed by 31 image bytes, and the checksum brings the sum to 0
    // modulo 256. Image bytes adding up to 0x105 would need 0xFB, since 0x105 + 0xFB = 0x200.
    for (int page = 0; page < 4; ++page) {
        uint8_t sum = 0;
        for (int i = 0; i < 32; ++i)
            sum = static_cast<uint8_t>(sum + memory[32 * page + i]);
        EXPECT_EQ(sum, 0) << "page " << page;
    }
    for (size_t i = 128; i < memory.size(); ++i)
        EXPECT_EQ(memory[i], 0) << i;
    // The Basic TEDS: the first 64 image bits, bytes 1..8 of page 0.
    uint64_t basic = 0;
    for (int i = 0; i < 8; ++i)
        basic |= uint64_t{memory[1 + i]} << (8 * i);
    // The arguments come back at fixed places: the model number in 15 bits from bit 14, and the
    // last argument from bit 40 upwards.
    EXPECT_EQ(basic, teds::MakeBasicTEDS(teds::kMakerManufacturerId, 53, 'A', 1, 2));
    EXPECT_EQ((basic >> 14) & 0x7FFF, 53u);
    EXPECT_EQ(basic >> 40, 2u);
    // Then 2 bits 1, 8 bits template 55, 8 bits model - 50.
    const uint32_t next = memory[9] | memory[10] << 8 | memory[11] << 16;
    // The fields are packed without byte alignment, lowest bit first: 1 + (55 << 2) + (3 << 10) =
    // 0xCDD, so memory[9] is 0xDD and memory[10] starts with 0x0C.
    EXPECT_EQ(next & 3u, 1u);
    EXPECT_EQ((next >> 2) & 0xFF, 55u);
    EXPECT_EQ((next >> 10) & 0xFF, 3u);

    auto mux = std::dynamic_pointer_cast<orvan_api_sim::pca9546::Device>(board.getI2CDevice(4, 0x70));
    ASSERT_NE(mux, nullptr);
    EXPECT_EQ(board.getI2CDevice(4, 0x22), mux) << "0x22 on bus 4 reaches the multiplexer";
}

TEST(PowerSubModuleTest, ImagesOfTheFiveModules)
{
    // One name, CUR-2A-1, is a prefix of another, CUR-2A-1S, yet their models are 52 and 56, so a
    // lookup by prefix could return the wrong image.
    const struct {
        const char* name;
        uint32_t model;
    } rows[] = {{"ORVAN-POWER-SUB-CUR-20A-1", 51}, {"ORVAN-POWER-SUB-CUR-2A-1S", 56}, {"ORVAN-POWER-SUB-CUR-2A-1", 52},
                {"ORVAN-POWER-SUB-10V-1", 53}, {"ORVAN-POWER-SUB-600V-1", 54}};
    for (const auto& row : rows) {
        auto chip = orvan_api_sim::MakePowerSubModuleTEDSChip(row.name, 1);
        ASSERT_NE(chip, nullptr) << row.name;
        uint64_t basic = 0;
        for (int i = 0; i < 8; ++i)
            basic |= uint64_t{chip->memory()[1 + i]} << (8 * i);
        EXPECT_EQ((basic >> 14) & 0x7FFF, row.model) << row.name;
    }
    // The first value of the 10 V module: image bits 99..130 (after the
    // 64 + 2 + 8 + 8 + 8 + 4 + 25 + 4 + 16 + 1 = 140 bits before it).
    auto chip = orvan_api_sim::MakePowerSubModuleTEDSChip("ORVAN-POWER-SUB-10V-1", 0);
    // Joins the four pages into one run of 4 * 31 = 124 bytes by dropping each page's checksum
    // byte; bit offsets in the image count without the checksums.
    uint8_t image[124] = {};
    for (int page = 0; page < 4; ++page)
        std::memcpy(image + 31 * page, chip->memory().data() + 32 * page + 1, page < 3 ? 31 : 124 - 93);
    // Bit 140 is bit 4 of image byte 17, because 17 * 8 = 136. The 32 bits therefore straddle five
    // bytes and are collected singly.
    uint64_t bits = 0;
    for (int i = 0; i < 32; ++i)
        bits |= uint64_t{(image[(140 + i) / 8] >> ((140 + i) % 8)) & 1u} << i;
    float value = 0;
    const uint32_t pattern = static_cast<uint32_t>(bits);
    // Copying the bytes reinterprets the pattern as a float without breaking the aliasing rules.
    std::memcpy(&value, &pattern, sizeof value);
    EXPECT_FLOAT_EQ(value, -10.123f);
    EXPECT_EQ(orvan_api_sim::MakePowerSubModuleTEDSChip("ORVAN-POWER-SUB-5V-1", 0), nullptr);
}

// The simulator builds each board's chips from its record when the boards
// are created.
class SimulatedPopulationTest : public SimulatedBoardsTest {
protected:
    // What the property pipeline leaves on a board: the catalogue's name in
    // the record, the model name and the analog input count in the property
    // document.
    static void Describe(int b, const char* catalogueName, const char* modelName, const char* channels)
    {
        // The copy is unbounded, so the name and its terminator must fit the record's field.
        std::strcpy(BoardProps[b].identity.boardName, catalogueName);
        auto document = std::make_shared<pugi::xml_document>();
        const std::string text = std::string("<Properties><BoardInfo><BoardName>") + modelName +
                                 "</BoardName></BoardInfo><BoardFeatures><AI><Channels>" + channels +
                                 "</Channels></AI></BoardFeatures></Properties>";
        // A failed ASSERT returns from this helper alone; the calling test carries on with the
        // document the board had before.
        ASSERT_TRUE(document->load_string(text.c_str()));
        Board(b)->setPropertiesXML(document);
    }
};

TEST_F(SimulatedPopulationTest, BoardsGetTheChipsOfTheirPropertyDocumentsModel)
{
    Describe(0, "ORVAN-7402-MULTI", "orvan-7402-multi-8-d", "8");
    Describe(1, "ORVAN-5210M-POWER", "ORVAN-5210M-POWER-8", "8");
    // Has to be set before init, which reads the modules while it builds the board's chips.
    GetBoardFeatures(1)->channelModules = {{"AI0", "ORVAN-POWER-SUB-CUR-20A-1"}};
    orvan_api_sim::OrvanSystemSim& simulator = orvan_api_sim::OrvanSystemSim::Instance();
    ASSERT_TRUE(simulator.init(kBoards));
    // The 1-Wire master and the common-mode potentiometer of each of the
    // eight channels, on the channel's own bus.
    for (uint32_t selector = 1; selector <= 0x80; selector <<= 1) {
        EXPECT_NE(std::dynamic_pointer_cast<orvan_api_sim::ds2482::Device>(simulator.getI2CDevice(0, selector, 0x18)),
                  nullptr) << selector;
        EXPECT_NE(std::dynamic_pointer_cast<orvan_api_sim::tpl0401a::Device>(simulator.getI2CDevice(0, selector, 0x2E)),
                  nullptr) << selector;
    }
    // The selector after 0x80 is 0x100, the clock bus, so a ninth channel would have no bus of its
    // own.
    EXPECT_EQ(simulator.getI2CDevice(0, 0x100, 0x18), nullptr) << "no ninth channel";
    EXPECT_EQ(simulator.getI2CDevice(0, 0x100, 0x2E), nullptr) << "no ninth channel";
    auto master = std::dynamic_pointer_cast<orvan_api_sim::ds2482::Device>(simulator.getI2CDevice(1, 1, 0x18));
    ASSERT_NE(master, nullptr);
    EXPECT_NE(master->owDevice(0), nullptr);
    EXPECT_NE(simulator.getI2CDevice(1, 4, 0x70), nullptr);

    // The record's catalogue name alone names no chips.
    std::strcpy(BoardProps[0].identity.boardName, "ORVAN-3103-LV-6-D25");
    Board(0)->setPropertiesXML(nullptr);
    // The record now holds a full six-channel model name but the document is gone, so a chip found
    // below would mean the record was used.
    ASSERT_TRUE(simulator.init(kBoards));
    EXPECT_EQ(simulator.getI2CDevice(0, 1, 0x22), nullptr);
    EXPECT_EQ(simulator.getI2CDevice(0, 1, 0x18), nullptr);

    // Nine channels on a six-channel model: the chips up to the eighth stay;
    // a count that is no number adds nothing.
    Describe(0, "ORVAN-3103-LV", "ORVAN-3103-LV-6-D25", "9");
    // False reports the incomplete set, not an empty board: the expander of the eighth channel,
    // selector 0x80, is in place.
    EXPECT_FALSE(simulator.getBoard(0)->rebuildI2CDevices());
    EXPECT_NE(simulator.getI2CDevice(0, 0x80, 0x22), nullptr);
    Describe(1, "ORVAN-3103-LV", "ORVAN-3103-LV-6-D25", "six");
    EXPECT_FALSE(simulator.getBoard(1)->rebuildI2CDevices());
    EXPECT_EQ(simulator.getI2CDevice(1, 1, 0x22), nullptr);
}

} // namespace
