/*
 * Checks the I2C write items by the bytes that reach a recorded bus, including the refusal to
 * write to the EEPROM address. I2CItemsTest names the bus in the value, while the simulated-board
 * fixture first selects one and then sends items without a bus code. Both rely on the raw-access
 * setting, which is shared by the whole program and therefore put back after a test. The last part
 * feeds a bit sequence to a register table and compares the values written.
 */
#include "I2CStrCommands.h"

#include "../../../tests/unit_support/board_records.h"
#include "../../../tests/unit_support/i2c_bus_backend.h"
#include "../../../tests/unit_support/simulated_boards.h"
#include "ApiConfig.h"
#include "ApiErrorCodes.h"
#include "ApiStrCalls.h"
#include "Registers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Raw EEPROM access is off at the start of a test, so a refusal is the normal answer and a test
// has to turn access on itself.
class I2CItemsTest : public BoardRecordsTest {
protected:
    void SetUp() override
    {
        SetBoards(1, {});
        OrvanConfig::Obtain().setValue(config_keys::I2CRawEEPROMAccess, "false");
    }
    void TearDown() override
    {
        OrvanConfig::Obtain().setValue(config_keys::I2CRawEEPROMAccess, "false");
        BoardRecordsTest::TearDown();
    }
    static const std::vector<std::string>& Bus() { return I2CBusBackend::Transcript(); }
    I2CBusBackend m_bus;
};

TEST_F(I2CItemsTest, ControlByteWithStartThenTheWordWithStop)
{
    EXPECT_EQ(Set("BoardId0/I2C", "ctrlwordstop", "A0 1234"), ERR_NONE);
    // The word goes out high byte first, and only its last byte carries the stop. The transcript
    // below shows the same transfers as one write.
    EXPECT_THAT(I2CBusBackend::Bus().transfers, ElementsAre("WS 0 A0", "WN 0 12", "WP 0 34"));
    EXPECT_THAT(Bus(), ElementsAre("W A0 12 34"));
}

TEST_F(I2CItemsTest, BusAndWriteItemsNeedAllThreeValuesAndRetryEleventimes)
{
    EXPECT_EQ(Set("BoardId0/I2C", "i2cchannel_ctrlbytestop", "10000 44"), ERR_PARAM_INVALID);
    EXPECT_THAT(Bus(), IsEmpty());
    EXPECT_EQ(Set("BoardId0/I2C", "i2cchannel_ctrlbytestop", "10000 44 12"), ERR_NONE);
    EXPECT_THAT(Bus(), ElementsAre("bus 00010000", "W 44 12"));
    I2CBusBackend::Bus().transcript.clear();
    I2CBusBackend::Bus().silent.insert(0x44);
    EXPECT_EQ(Set("BoardId0/I2C", "i2cchannel_ctrlwordstop", "10000 44 1234"), ERR_SET_VALUE);
    // One first try and ten repeats, with the bus selected anew each time.
    EXPECT_EQ(std::count(Bus().begin(), Bus().end(), "bus 00010000"), 11);
}

// A0 and A1 are the write and read forms of the 7-bit address 0x50, so both have to be refused.
// The refusal comes before the bus is even selected.
TEST_F(I2CItemsTest, EEPROMsAreReachedOnlyWithRawAccessConfigured)
{
    for (const char* busCode : {"2000000", "8000000"}) {
        I2CBusBackend::Bus().transcript.clear();
        EXPECT_EQ(Set("BoardId0/I2C", "i2cchannel_ctrlbytestop", std::string(busCode) + " A0 00"),
                  ERR_COMMAND_NOT_ALLOWED)
            << busCode;
        EXPECT_EQ(Set("BoardId0/I2C", "i2cchannel_ctrlwordstop", std::string(busCode) + " A1 0000"),
                  ERR_COMMAND_NOT_ALLOWED)
            << busCode;
        EXPECT_THAT(Bus(), IsEmpty()) << busCode;
    }
    // Another chip on that bus, and address 0x50 on another bus, are reached.
    EXPECT_EQ(Set("BoardId0/I2C", "i2cchannel_ctrlbytestop", "2000000 A4 00"), ERR_NONE);
    EXPECT_EQ(Set("BoardId0/I2C", "i2cchannel_ctrlbytestop", "10000 A0 00"), ERR_NONE);

    // The key as clients set it.
    ASSERT_EQ(Set("driver/api/config/i2c", "raw_eeprom_access", "true"), ERR_NONE);
    I2CBusBackend::Bus().transcript.clear();
    EXPECT_EQ(Set("BoardId0/I2C", "i2cchannel_ctrlbytestop", "2000000 A0 00"), ERR_NONE);
    EXPECT_THAT(Bus(), ElementsAre("bus 02000000", "W A0 00"));
}

// The items without a bus code look at the bus the controller has selected.
class I2CItemsOnSimulatedBoardTest : public SimulatedBoardsTest {
protected:
    void TearDown() override
    {
        OrvanConfig::Obtain().setValue(config_keys::I2CRawEEPROMAccess, "false");
        SimulatedBoardsTest::TearDown();
    }
    static int32_t SetI2C(const char* item, const char* value)
    {
        return InternalSetParamStruct_str("BoardId0/I2C", item, value);
    }
};

TEST_F(I2CItemsOnSimulatedBoardTest, TheSelectedEEPROMBusProtectsTheEEPROM)
{
    // The item checks the bus selected at that moment, so the order of the i2cchannel calls below
    // decides what is refused.
    MarkOpen(0);
    ASSERT_EQ(SetI2C("i2cchannel", "02000000"), ERR_NONE);
    for (const auto& [item, value] : {std::pair{"ctrlnostop", "A0"}, std::pair{"ctrlbytestop", "A1 00"},
                                      std::pair{"ctrlbytenostop", "A0 00"}, std::pair{"ctrlwordnostop", "A0 0000"},
                                      std::pair{"ctrlwordstop", "A0 0000"}})
        EXPECT_EQ(SetI2C(item, value), ERR_COMMAND_NOT_ALLOWED) << item;
    EXPECT_EQ(SetI2C("ctrlbytestop", "A4 00"), ERR_NONE);
    ASSERT_EQ(SetI2C("i2cchannel", "00010000"), ERR_NONE);
    EXPECT_EQ(SetI2C("ctrlbytestop", "A0 00"), ERR_NONE);
    OrvanConfig::Obtain().setValue(config_keys::I2CRawEEPROMAccess, "true");
    ASSERT_EQ(SetI2C("i2cchannel", "02000000"), ERR_NONE);
    EXPECT_EQ(SetI2C("ctrlwordstop", "A0 0000"), ERR_NONE);
}

// A register whose writes are written down.
namespace pulse {
std::vector<uint32_t> writes;
// Reads answer 0xFF00 whatever was written before, so the expected values follow from that
// constant alone.
const DevBackend kTable = {
    .name = "pulse",
    .usesDeviceFiles = false,
    .regRead = [](uint32_t, uint32_t, uint32_t, uint32_t* value) {
        *value = 0x0000FF00;
        return static_cast<int32_t>(ApiSuccess);
    },
    .regWrite = [](uint32_t, uint32_t, uint32_t, uint32_t value) {
        writes.push_back(value);
        return static_cast<int32_t>(ApiSuccess);
    },
};
} // namespace pulse

TEST(BitSequenceTest, EachLevelIsWrittenInTurn)
{
    SimulationBackendScope scope(&pulse::kTable);
    pulse::writes.clear();
    // Setting bit 0x100 in 0xFF00 changes nothing, and clearing it gives 0xFE00.
    EXPECT_EQ(Registers_WriteBitSequence(0, 1, 8, 0x100, "10", 0), ERR_NONE);
    EXPECT_EQ(pulse::writes, (std::vector<uint32_t>{0x0000FF00, 0x0000FE00}));
    pulse::writes.clear();
    // The x keeps the level and still costs one write, so the sequence keeps its length.
    EXPECT_EQ(Registers_WriteBitSequence(0, 1, 8, 0x100, "1x0", 0), ERR_NONE);
    EXPECT_EQ(pulse::writes, (std::vector<uint32_t>{0x0000FF00, 0x0000FF00, 0x0000FE00}));
}

} // namespace
