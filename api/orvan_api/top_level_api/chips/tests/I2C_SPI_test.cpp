#include "I2C_SPI.h"

#include "../../../tests/unit_support/board_records.h"
#include "../../../tests/unit_support/i2c_bus_backend.h"
#include "../../../tests/unit_support/register_file_backend.h"
#include "../../../tests/unit_support/simulated_boards.h"
#include "ApiErrorCodes.h"
#include "orvan_i2c.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// One open board on the recording I2C bus.
class ChipDriverTest : public BoardRecordsTest {
protected:
    void SetUp() override { SetBoards(1, {{KIND_AI, 8}}); }
    static const std::vector<std::string>& Bus() { return I2CBusBackend::Transcript(); }
    static i2c_bus::Bus& Chips() { return I2CBusBackend::Bus(); }
    static size_t Transfers(const char* operation)
    {
        return std::count_if(Chips().transfers.begin(), Chips().transfers.end(),
                             [&](const std::string& t) { return t.rfind(operation, 0) == 0; });
    }
    I2CBusBackend m_bus;
};

TEST_F(ChipDriverTest, BusCodes)
{
    EXPECT_EQ(I2C_SetChnClkSource(0, 0x30000), kI2CInvalidBusCode);
    EXPECT_EQ(I2C_SetChnClkSource(0, 0), kI2CInvalidBusCode);
    EXPECT_EQ(I2C_SetChnClkSource(0, 0x10001), kI2CInvalidBusCode);
    EXPECT_THAT(Bus(), IsEmpty());
    EXPECT_EQ(I2C_SetChnClkSource(0, 0x80010001u), ERR_NONE) << "bit 31 allows the low bits";
    EXPECT_THAT(Bus(), ElementsAre("bus 80010001"));
    EXPECT_EQ(I2C_ChannelToClkSource(8), 0u);
    EXPECT_EQ(I2C_ChannelToClkSource(2), 0x40000u);
    EXPECT_EQ(I2C_TypeToClkSource(3), 0x10000u);
    EXPECT_EQ(I2C_TypeToClkSource(4), 0x100000u);
    EXPECT_EQ(I2C_TypeToClkSource(8), 0u);
    EXPECT_EQ(I2C_TedsClkSourceOfChannel(7), 0x4000000u);
    EXPECT_EQ(I2C_TedsClkSourceOfChannel(8), 0u);
}

TEST_F(ChipDriverTest, TemperatureConversions)
{
    EXPECT_DOUBLE_EQ(i2c_generic::TMP112::ToDegrees(0xFF, 0xF0), -0.0625);
    EXPECT_DOUBLE_EQ(i2c_generic::TMP112::ToDegrees(0x19, 0x00), 25.0);
    EXPECT_DOUBLE_EQ(i2c_generic::TMP112::ToDegrees(0x80, 0x00), -128.0);
    EXPECT_NEAR(i2c_generic::LM73::ToDegrees(0x0C, 0x80), 25.00038, 1e-5);
    EXPECT_DOUBLE_EQ(i2c_generic::LM73::ToDegrees(0x0C, 0x80), 25.0 * 65536 / 65535);
    EXPECT_DOUBLE_EQ(i2c_generic::LM73::ToDegrees(0xF3, 0x80), -25.0 * 65536 / 65535);
}

TEST_F(ChipDriverTest, TemperatureReadsOnTheBus)
{
    Chips().chips[{0x20000, 0x90}] = 0xF0FF;  // MSB 0xFF, LSB 0xF0
    double degrees = 99;
    EXPECT_EQ(i2c_generic::TMP112::GetTemperature(0, 0x90, 0x20000, &degrees), ERR_NONE);
    EXPECT_DOUBLE_EQ(degrees, -0.0625);
    EXPECT_THAT(Bus(), ElementsAre("bus 00020000", "W 90 00", "R 91 FF F0"));

    Chips().silent.insert(0x92);
    degrees = 99;
    EXPECT_EQ(i2c_generic::LM73::GetTemperature(0, 0x92, 0, &degrees), ERR_SET_VALUE);
    EXPECT_EQ(degrees, 0.0) << "set to 0 first";
    EXPECT_EQ(Transfers("WS"), 2u + 11) << "11 attempts, none after the address is refused";
    EXPECT_EQ(i2c_generic::LM73::GetTemperature(0, 0x92, 0, nullptr), ERR_PARAM_INVALID);
}

TEST_F(ChipDriverTest, RegistersAndExpanders)
{
    Chips().chips[{0x10000, 0x40}] = 0x1234;
    uint16_t word = 0;
    EXPECT_EQ(i2c_generic::I2C_ReadReg16B(0, 0x40, 0, &word, 0x10000), ERR_NONE);
    EXPECT_EQ(word, 0x1234) << "the first byte read is the low byte";
    uint16_t input = 7;
    EXPECT_EQ(i2c_generic::PCA9535::GetPCA9535InputPort(0, 0, 0x10000, &input), ERR_NONE);
    EXPECT_EQ(input, 0x1234);
    EXPECT_EQ(i2c_generic::PCA9535::GetPCA9535InputPort(0, 0, 0x10000, nullptr), ERR_INTERNAL_ERROR);
    EXPECT_EQ(i2c_generic::I2C_ReadReg8B(0, 0x40, 0, nullptr, 0), 1);
    Chips().transcript.clear();

    EXPECT_EQ(i2c_generic::PCA9535::InitPCA9535(0, 1, 0x10000, 0xFF00, 0x0001), ERR_NONE);
    EXPECT_EQ(i2c_generic::PCA9554::InitPCA9554(0, 2, 0x20000, 0xF0, 0x01), ERR_NONE);
    EXPECT_EQ(i2c_generic::Set_TCA6424_Direction(0, 0x44, 0, 0x123456), ERR_NONE);
    EXPECT_THAT(Bus(), ElementsAre("bus 00010000", "W 42 06 00 FF", "W 42 04 01 00", "bus 00020000", "W 74 03 F0",
                                   "W 74 02 01", "W 44 8C 56 34 12"));

    // Both writes of an initialisation are attempted; either failing answers 776.
    Chips().silent.insert(0x42);
    EXPECT_EQ(i2c_generic::PCA9535::InitPCA9535(0, 1, 0x10000, 0, 0), ERR_SET_VALUE);
    EXPECT_EQ(i2c_generic::PCA9535::InitPCA9535(0, 1, 0x30000, 0, 0), kI2CInvalidBusCode);
}

TEST_F(ChipDriverTest, MultiplexerChannels)
{
    const std::pair<int, const char*> cases[] = {{0, "W E0 08"}, {3, "W E0 01"}};
    for (const auto& [channel, write] : cases) {
        Chips().transcript.clear();
        EXPECT_EQ(i2c_generic::PCA9546::selectChannel(0, 0xE0, 0x40000, channel), ERR_NONE);
        EXPECT_THAT(Bus(), ElementsAre("bus 00040000", write));
    }
    Chips().transcript.clear();
    for (int channel : {-1, 4, 31})
        EXPECT_EQ(i2c_generic::PCA9546::selectChannel(0, 0xE0, 0x40000, channel), ERR_INVALID_CHANNEL_NO);
    EXPECT_THAT(Bus(), IsEmpty());
}

TEST_F(ChipDriverTest, OneWireMasterThatStaysBusy)
{
    Chips().chips[{0x10000, 0x30}] = 0x01;  // status: 1-Wire busy
    EXPECT_EQ(i2c_generic::DS2482::OW_CheckLine(0, 0x30, 0x10000), ERR_GET_VALUE);
    EXPECT_EQ(Transfers("RP"), 201u);
    EXPECT_EQ(Transfers("WN"), 1u) << "the read pointer is set once";
    Chips().transfers.clear();
    EXPECT_EQ(i2c_generic::DS2482::OW_CheckLine_Fast(0, 0x30, 0x10000), ERR_GET_VALUE);
    EXPECT_EQ(Transfers("RP"), 201u);
    EXPECT_EQ(Transfers("WN"), 0u);

    // A master that does not answer: the first failure ends the passes.
    Chips().transfers.clear();
    Chips().silent.insert(0x32);
    EXPECT_EQ(i2c_generic::DS2482::OW_CheckLine(0, 0x32, 0x10000), ERR_SET_VALUE);
    EXPECT_EQ(Transfers("WS"), 1u);
    EXPECT_EQ(i2c_generic::DS2482::OW_ResetLine(0, 0x32, 0x10000), ERR_SET_VALUE);
    EXPECT_EQ(i2c_generic::DS2482::OW_ResetLine(0, 0x30, 0), kI2CInvalidBusCode);
}

TEST_F(ChipDriverTest, ExpanderChannelFields)
{
    // Eight channels: expander by the channel's bit 0, field at the even bit.
    Chips().chips[{0x4000000, 0x72}] = 0xFF;
    EXPECT_EQ(I2C_SetExpanderChannelBits(0, 5, 1, 0), ERR_NONE);
    EXPECT_THAT(Bus(), ElementsAre("bus 04000000", "W 72 01", "R 73 FF", "bus 04000000", "W 72 01 DF"));
    BoardProps[0].propChannelCount[KIND_AI] = 4;
    Chips().transcript.clear();
    EXPECT_EQ(I2C_SetExpanderChannelBits(0, 3, 1, 1), ERR_NONE);  // expander 3, bits 6 and 7 cleared
    EXPECT_EQ(Bus().back(), "W 76 01 3F");
    for (int channel : {-1, 4, 8})
        EXPECT_EQ(I2C_SetExpanderChannelBits(0, channel, 0, 0), ERR_INVALID_CHANNEL_NO) << channel;
    uint32_t port = 0x10000;
    EXPECT_EQ(I2C_SetPortBits(0, 1, &port), ERR_NONE);
    EXPECT_EQ(port, 0x20000u);
    EXPECT_EQ(I2C_SetPortBits(2, 0, &port), ERR_NONE);
    EXPECT_EQ(port, 0x30000u);
}

TEST_F(ChipDriverTest, ConverterByteSequences)
{
    const struct {
        const char* what;
        int32_t (*write)();
        std::vector<std::string> bus;
    } cases[] = {
        {"AD5627R channel", [] { return AD5XX7::I2C_SetAD5627RChannel(0, 0x18, 1, 0x1234, 1); }, {"W 18 19 12 30"}},
        {"AD5627R extra", [] { return AD5XX7::I2C_SetAD5627R(0, 0x18, 2, 0x015D, 2, true); },
         {"W 18 17 01 5D", "W 18 06 00 00"}},
        {"AD5627R no extra", [] { return AD5XX7::I2C_SetAD5627R(0, 0x18, 0, 0x015C, 0, true); }, {"W 18 00 01 5C"}},
        {"AD5627R power", [] { return AD5XX7::I2C_PowerUpDownAD5627R(0, 0x18, 0, false); }, {"W 18 20 00 30"}},
        {"AD5627R reference", [] { return AD5XX7::I2C_SetIntRefAD5627R(0, 0x18, 2, true); }, {"W 18 3F 00 01"}},
        {"DAC7678", [] { return i2c_generic::DAC7678::SetDAC7678(0, 1, 0x10000, 8, 0xABC, true); },
         {"bus 00010000", "W 92 3F AB C0"}},
        {"DAC7678 power", [] { return i2c_generic::DAC7678::PowerUpDownDAC7678(0, 0, 0x10000, 8, 1); },
         {"bus 00010000", "W 90 40 7F E0"}},
        {"DAC7678 reference", [] { return i2c_generic::DAC7678::SetIntRefDAC7678(0, 0, 0x10000, true); },
         {"bus 00010000", "W 90 80 00 10"}},
        {"AD5245", [] { return I2C_SetAD5245(0, 1, 0x80); }, {"W 5A 00 80"}},
    };
    for (const auto& c : cases) {
        Chips().transcript.clear();
        EXPECT_EQ(c.write(), ERR_NONE) << c.what;
        EXPECT_EQ(Bus(), c.bus) << c.what;
    }
    Chips().transcript.clear();
    EXPECT_EQ(AD5XX7::I2C_SetAD5627R(0, 0x18, 3, 1, 0, false), ERR_SET_VALUE);
    EXPECT_EQ(AD5XX7::I2C_SetAD5627R(0, 0x18, 0, 1, 3, false), ERR_SET_VALUE);
    EXPECT_THAT(Bus(), IsEmpty()) << "refused without bus traffic";
}

TEST_F(ChipDriverTest, TrimWithoutStepsStillSelectsAndDeselects)
{
    BoardProps[0].channelStates.ai[2].HwShadow0 = 0x000100;
    EXPECT_EQ(OrvanLV_SetCTRIMM(0, 2, 0), ERR_NONE);
    EXPECT_THAT(Bus(), ElementsAre("bus 00040000", "W 44 84 00 01 00", "bus 00040000", "W 44 84 10 01 00",
                                   "bus 00040000", "W 44 84 00 01 00"));
    EXPECT_EQ(OrvanLV_SetCTRIMM(0, 32, 1), ERR_INVALID_CHANNEL_NO);
}

TEST_F(ChipDriverTest, LimitMonitorRefusesWhatHasNoMapping)
{
    EXPECT_EQ(SetLimitMonitor(0, 8, 1, 0, 1, 0), ERR_INVALID_CHANNEL_NO);
    EXPECT_EQ(SetLimitMonitor(0, -1, 1, 0, 1, 0), ERR_INVALID_CHANNEL_NO);
    // Without calibration values both bounds read 0: no slope to scale with.
    EXPECT_EQ(SetLimitMonitor(0, 0, 1, 0, 1, 0), ERR_INVALID_VALUE);
    EXPECT_THAT(Bus(), IsEmpty());
}

class ShiftRegisterTest : public BoardRecordsTest {
protected:
    void SetUp() override
    {
        SetBoards(1, {});
        BoardProps[0].hwChannelCount[KIND_AI] = 4;
    }
    static uint32_t Cell(uint32_t offset) { return register_file::cells[{BoardProps[0].handle, 1, offset}]; }
    RegisterFileBackend m_registers;
};

TEST_F(ShiftRegisterTest, WritesTheDataAndTheChannelMask)
{
    register_file::cells[{BoardProps[0].handle, 1, 516}] = 0x00AB0000;
    EXPECT_EQ(ShiftReg_Write(0, 100000, 0x11, 1), ERR_NONE);
    EXPECT_EQ(Cell(512), 0x31u) << "bit 5 for the flag";
    EXPECT_EQ(Cell(516), 0x10ABFFFFu) << "all channels: mask 0xFFFF";
    register_file::cells[{BoardProps[0].handle, 1, 516}] = 0;
    EXPECT_EQ(ShiftReg_Write(0, 2, 0x11, 0), ERR_NONE);
    EXPECT_EQ(Cell(512), 0x11u);
    EXPECT_EQ(Cell(516), 0x10000004u);

    register_file::cells[{BoardProps[0].handle, 1, 516}] = 0;
    register_file::cells[{BoardProps[0].handle, 1, 512}] = 0;
    EXPECT_EQ(ShiftReg_Write(0, 4, 0x11, 0), ERR_NONE) << "a channel equal to the count writes nothing";
    EXPECT_EQ(Cell(512), 0u);
    EXPECT_EQ(ShiftReg_Write(129, 0, 0, 0), ERR_BOARD_NOT_FOUND);
    EXPECT_EQ(ShiftReg_Write(0, -2, 0, 0), ERR_INVALID_CHANNEL_NO);

    // A register that stays busy: 776 after the wait, nothing written.
    register_file::cells[{BoardProps[0].handle, 1, 516}] = 0x10000000;
    EXPECT_EQ(ShiftReg_Write(0, 1, 0x11, 0), ERR_SET_VALUE);
    EXPECT_EQ(Cell(512), 0u);

    register_file::cells[{BoardProps[0].handle, 1, 516}] = 0xFFFFFFFF;
    EXPECT_EQ(ShiftReg_Init(0, 0, 8), ERR_NONE);
    EXPECT_EQ(Cell(516), 0xDE17FFFFu);
}

TEST_F(ShiftRegisterTest, SpiDacWordAndStart)
{
    EXPECT_EQ(SPI_SetDAC8568_STG_I(0, 3, 0xABCD), ERR_NONE);
    EXPECT_EQ(Cell(144), (3u << 20) | (0xABCDu << 4) | 0x3000000u);
    EXPECT_EQ(Cell(148), 2u);
    register_file::cells[{BoardProps[0].handle, 1, 144}] = 0;
    EXPECT_EQ(SPI_SetDAC8568(0, 1, 1), 1) << "the start value 2 reads back as busy";
    EXPECT_EQ(Cell(144), 0u) << "nothing written while busy";
}

// The drivers against the simulated chips of a board.
class SimulatedChipsTest : public SimulatedBoardsTest {};

TEST_F(SimulatedChipsTest, MultiplexerAndOneWireMasterOfAPowerBoard)
{
    MarkOpen(0);
    orvan_api_sim::OrvanSystemSim::Instance().getBoard(0)->getI2CSim().populate("ORVAN-5220-POWER-8", 8, {});
    EXPECT_EQ(i2c_generic::PCA9546::selectChannel(0, 0xE0, 0x40000, 0), ERR_NONE);
    int control = 0;
    ASSERT_EQ(VantI2C_WriteStartNoStop(0, 0xE1), ERR_NONE);
    ASSERT_EQ(VantI2C_ReadNoStartStop(0, &control), ERR_NONE);
    EXPECT_EQ(control, 0x08);

    EXPECT_EQ(i2c_generic::DS2482::OW_ResetLine(0, 0x30, 0x10000), ERR_NONE);
    EXPECT_EQ(i2c_generic::DS2482::OW_CheckLine(0, 0x30, 0x10000), ERR_NONE);
    uint8_t status = 0xAA;
    EXPECT_EQ(i2c_generic::DS2482::OW_ReadRegister(0, 0x30, 0x10000, 0xF0, &status), ERR_NONE);
    EXPECT_EQ(status & 0x01, 0) << "the line is idle after the reset";
}

} // namespace
