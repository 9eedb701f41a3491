#pragma once
// Selection of a board's I2C bus: the FPGA's I2C controller has twelve
// buses, chosen by a code with one of the bits 16 to 27 set that is written
// to the controller register (BAR 1, byte offset 80).

#include <cstdint>

constexpr uint32_t kI2CControlBar = 1;
constexpr uint32_t kI2CControlOffset = 80;

// Answer of a bus selection code that names no single bus.
constexpr int32_t kI2CInvalidBusCode = 12121212;
// Answer of a controller that stays busy after the selection.
constexpr int32_t kI2CBusNotReady = 23232323;

// Writes the code to the controller register: 12121212 for a code that does
// not select exactly one bus (bits 0 to 15 and 28 to 30 must be clear unless
// bit 31 is set), 776 when five writes 5 ms apart fail; the boards whose
// base model's row says the controller reports busy after a switch then
// wait up to 100 ms for it (23232323 when it stays busy).
int32_t I2C_SetChnClkSource(int board, uint32_t code);

// 0x10000 shifted left by the channel for channels 0 to 7, else 0.
uint32_t I2C_ChannelToClkSource(int channel);

// 0x10000 for channel types 0 to 3, 0x100000 for 4 to 7, else 0.
uint32_t I2C_TypeToClkSource(int type);
// The bus of a channel's TEDS (bus 10) for channels 0 to 7, else 0.
uint32_t I2C_TedsClkSourceOfChannel(int channel);

// Bus 10 and bus 11.
constexpr uint32_t I2C_GetClkSourceBus10() { return 0x4000000u; }
constexpr uint32_t I2C_GetClkSourceBus11() { return 0x8000000u; }

// Drivers of the general-purpose I2C chips of the boards. Addresses are
// address bytes (the 7-bit address shifted left); where a chip has a fixed
// prefix the caller passes the pin-selected low bits and the driver forms
// (pins | prefix) x 2. A chip operation is a fixed sequence of byte
// transfers repeated as a whole up to a fixed number of attempts; failed
// reads answer 775, failed writes 776, unless said otherwise.

namespace i2c_generic {

// Register reads (a bus code of 0 selects nothing; else every attempt
// selects the bus) and writes (no bus selection) of a chip; 1 for a null
// output. A 16-bit register is read low byte first.
int32_t I2C_ReadReg8B(int board, uint8_t address, uint8_t reg, uint8_t* value, uint32_t code);
int32_t I2C_ReadReg16B(int board, uint8_t address, uint8_t reg, uint16_t* value, uint32_t code);
int32_t I2C_WriteReg8B(int board, uint8_t address, uint8_t reg, uint8_t value);
int32_t I2C_WriteReg16B(int board, uint8_t address, uint8_t reg, uint16_t value);

namespace PCA9535 {
// The 16-bit ports of the expander at (pins | 0x20) x 2: input (100010 for a
// null output, 776 when the read fails), output, configuration and polarity.
int32_t GetPCA9535InputPort(int board, uint8_t pins, uint32_t code, uint16_t* value);
int32_t SetPCA9535OutputPort(int board, uint8_t pins, uint32_t code, uint16_t value);
int32_t InitPCA9535(int board, uint8_t pins, uint32_t code, uint16_t configuration, uint16_t polarity);
} // namespace PCA9535

namespace PCA9554 {
// A register of the 8-bit expander at (pins | 0x38) x 2.
int32_t GetPCA9554(int board, uint8_t pins, uint32_t code, uint8_t reg, uint8_t* value);
int32_t SetPCA9554(int board, uint8_t pins, uint32_t code, uint8_t reg, uint8_t value);
int32_t InitPCA9554(int board, uint8_t pins, uint32_t code, uint8_t configuration, uint8_t polarity);
} // namespace PCA9554

// The 24-bit ports of a TCA6424 expander (a code of 0 selects no bus); the
// failing transfer's code on failure (the value reads 0).
int32_t Get_TCA6424_Data(int board, uint8_t address, uint32_t code, uint32_t* value);
int32_t Set_TCA6424_Data(int board, uint8_t address, uint32_t code, uint32_t value);
int32_t Set_TCA6424_Direction(int board, uint8_t address, uint32_t code, uint32_t value);

namespace PCA9546 {
// Selects output channel 0 to 3 of the multiplexer (769 for another).
int32_t selectChannel(int board, uint8_t address, uint32_t code, int channel);
} // namespace PCA9546

// Temperature sensors: 0 with degrees Celsius in *out, else the failing
// transfer's code with *out 0; 100007 for a null output.
struct LM73 {
    static int32_t GetTemperature(int board, uint8_t address, uint32_t code, double* out);
    static double ToDegrees(uint8_t msb, uint8_t lsb);
};

struct TMP112 {
    static int32_t GetTemperature(int board, uint8_t address, uint32_t code, double* out);
    static double ToDegrees(uint8_t msb, uint8_t lsb);
    // Writes the configuration register.
    static int32_t InitTMP112(int board, uint8_t address, uint32_t code, uint16_t value);
};

// The I2C-to-1-Wire master. Each operation selects the bus first (its
// failure ends the call).
namespace DS2482 {
int32_t OW_ResetLine(int board, uint8_t address, uint32_t code);
int32_t OW_SetRegister(int board, uint8_t address, uint32_t code, uint8_t command);
int32_t OW_WriteRegister(int board, uint8_t address, uint32_t code, uint8_t command, uint8_t value);
// The byte read is stored whatever the answer.
int32_t OW_ReadRegister(int board, uint8_t address, uint32_t code, uint8_t reg, uint8_t* value);
// Polls the status register until the 1-Wire line is idle, at most 201
// reads: 775 while it stays busy, 776 when the last transfer failed. The
// fast form does not set the read pointer first.
int32_t OW_CheckLine(int board, uint8_t address, uint32_t code);
int32_t OW_CheckLine_Fast(int board, uint8_t address, uint32_t code);
} // namespace DS2482

} // namespace i2c_generic

// Port bits 17 and 16 of a port word: flag 1 clears the bit, 0 sets it,
// another value leaves it.
int32_t I2C_SetPortBits(int flag17, int flag16, uint32_t* port);

// The two-bit field ((x != 1) << 1) | (y != 1) of an analog channel (0 to
// 7; 769 for another) in the output register of its PCA9554 on bus 10, by
// read-modify-write.
int32_t I2C_SetExpanderChannelBits(int board, int channel, int x, int y);

// --- Converters, potentiometers, SPI DAC and shift register -----------------

namespace AD5XX7 {
// A DAC channel of the AD5627R family: dacAddress 0 (DAC A), 1 (DAC B), 2
// (both); update 0 writes the input register, 1 also updates the channel, 2
// updates all. 776 for another address or update, without bus traffic, or
// when a transfer fails. The extra write, when asked for and the value's
// low byte is 0x5D, follows the value with the transfer 0x06 0x00 0x00.
int32_t I2C_SetAD5XX7(int board, uint8_t address, int dacAddress, uint32_t value, uint32_t mask, int update,
                      bool extra);
int32_t I2C_SetAD5627R(int board, uint8_t address, int dacAddress, uint32_t value, int update, bool extra);
// The value masked to its 12 bits (0xFFF0), without extra write.
int32_t I2C_SetAD5627RChannel(int board, uint8_t address, int dacAddress, uint32_t value, int update);
int32_t I2C_PowerUpDownAD5627R(int board, uint8_t address, int dacAddress, bool powerUp);
int32_t I2C_SetIntRefAD5627R(int board, uint8_t address, int dacAddress, bool on);
} // namespace AD5XX7

// The wiper of the AD5245 at (A | 0x2C) x 2.
int32_t I2C_SetAD5245(int board, uint8_t pins, uint8_t value);

namespace orvan_multi_hw {
// The wiper of a TPL0401A potentiometer.
int32_t I2C_SetTPL0401A(int board, uint8_t address, uint8_t value);
} // namespace orvan_multi_hw

namespace i2c_generic {
namespace DAC7678 {
// The octal DAC at (A | 0x48) x 2; the bus is selected once first. Channel
// 0 to 7, 8 for all.
int32_t SetDAC7678(int board, uint8_t pins, uint32_t code, int channel, uint32_t value, bool update);
// State 1 powers the channels down (high impedance), another up.
int32_t PowerUpDownDAC7678(int board, uint8_t pins, uint32_t code, int channel, int state);
int32_t SetIntRefDAC7678(int board, uint8_t pins, uint32_t code, bool on);
} // namespace DAC7678
} // namespace i2c_generic

// A channel of the DAC8568 behind the FPGA's SPI master (plain, and the
// current and voltage excitation of the strain-gauge boards): 1 when the
// master stays busy for 8 ms (nothing written), 776 when a register write
// fails.
int32_t SPI_SetDAC8568(int board, uint32_t channel, uint32_t value);
int32_t SPI_SetDAC8568_STG_I(int board, uint32_t channel, uint32_t value);
int32_t SPI_SetDAC8568_STG_V(int board, uint32_t channel, uint32_t value);

// The FPGA's shift register (BAR 1 offsets 512 data, 516 control).
int32_t ShiftReg_Init(int board, int channel, uint32_t bitCount);
// Channel 100000 writes all channels (mask 0xFFFF); a channel not below the
// board's analog channel count writes nothing and answers 0; 769 for a
// channel the 16-bit mask has no bit for. 256 for a board outside 0..128,
// 776 for a busy time-out or a failed write.
int32_t ShiftReg_Write(int board, int channel, uint32_t data, uint32_t flag);
// Waits up to 50 ms (1 ms polls) for the shift register: 0, or 776.
int32_t waitShiftRegBusy_Clear(int board);

// Low-voltage boards: the capacitive trim and the potentiometers of an
// analog channel (0 to 31; 769 for another). The expander port value is the
// channel's expander shadow word (HwShadow0 of its change state).
int32_t OrvanLV_SelectCTrimm(int board, int channel);
int32_t OrvanLV_DeselectCTrimm(int board, int channel);
int32_t OrvanLV_SetCTrimDat(int board, int channel, bool high, bool selected);
// Steps the capacitive trim of an analog channel.
int32_t OrvanLV_SetCTRIMM(int board, int channel, uint32_t steps);
int32_t OrvanLV_SetGainPoti(int board, int channel, uint8_t value);
int32_t OrvanLV_SetOffsetPoti(int board, int channel, uint8_t value);

// The input limit monitor of an analog channel from calibration values.
int32_t Get_HighLowValues(int board, int32_t* low, int32_t* high);
int32_t Get_LMonCalValues(int board, int channel, int32_t* posLow, int32_t* posHigh, int32_t* negLow,
                          int32_t* negHigh);
// Channels 0 to 7 (769 for another); 771 when the calibration table's
// bounds are equal (no slope).
int32_t SetLimitMonitor(int board, int channel, double inPosHigh, double inPosLow, double inNegHigh,
                        double inNegLow);

// The slot number the board reports: register 0 of the I2C device 0x74 on
// bus 0x4000000, low 5 bits; -1 and false when the read fails.
bool ReadBoardSlotNo(int board, int32_t* slot);
