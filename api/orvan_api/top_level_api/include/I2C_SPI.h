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
// bit 31 is set), 776 when five writes 5 ms apart fail; the 5202-family
// boards then wait up to 100 ms for the controller (23232323 when it stays
// busy).
int32_t I2C_SetChnClkSource(int board, uint32_t code);

// 0x10000 shifted left by the channel for channels 0 to 7, else 0.
uint32_t I2C_ChannelToClkSource(int channel);

// Bus 10 and bus 11.
constexpr uint32_t I2C_GetClkSourceBus10() { return 0x4000000u; }
constexpr uint32_t I2C_GetClkSourceBus11() { return 0x8000000u; }

// Drivers of the I2C chips on the boards that the string items reach
// directly: the temperature sensors of the base board and the connector
// panel.

namespace i2c_generic {

// Each reads the sensor's temperature register at the device address on the
// bus the clock word selects: 0 with degrees Celsius in *out, or a non-zero
// result code (negative a warning, positive an error) with *out left as it
// was.
struct LM73 {
    static int32_t GetTemperature(int board, uint8_t address, uint32_t clockSource, double* out);
};

struct TMP112 {
    static int32_t GetTemperature(int board, uint8_t address, uint32_t clockSource, double* out);
};

} // namespace i2c_generic

namespace i2c_generic {

// Register reads (a bus code of 0 selects nothing) and writes of a chip at
// an address byte: 775 / 776 on failure, 1 for a null output.
int32_t I2C_ReadReg8B(int board, uint8_t address, uint8_t reg, uint8_t* value, uint32_t code);
int32_t I2C_ReadReg16B(int board, uint8_t address, uint8_t reg, uint16_t* value, uint32_t code);
int32_t I2C_WriteReg16B(int board, uint8_t address, uint8_t reg, uint16_t value);

namespace PCA9535 {
// The 16-bit ports of the expander at (A | 0x20) x 2.
int32_t GetPCA9535InputPort(int board, uint8_t pins, uint32_t code, uint16_t* value);
int32_t SetPCA9535OutputPort(int board, uint8_t pins, uint32_t code, uint16_t value);
} // namespace PCA9535

// The 24-bit ports of a TCA6424 expander.
int32_t Get_TCA6424_Data(int board, uint8_t address, uint32_t code, uint32_t* value);
int32_t Set_TCA6424_Data(int board, uint8_t address, uint32_t code, uint32_t value);

namespace PCA9546 {
// Selects output channel (0 to 3) of the multiplexer.
int32_t selectChannel(int board, uint8_t address, uint32_t code, int channel);
} // namespace PCA9546

} // namespace i2c_generic

// The wiper of the AD5245 at (A | 0x2C) x 2.
int32_t I2C_SetAD5245(int board, uint8_t pins, uint8_t value);

namespace orvan_multi_hw {
// The wiper of a TPL0401A potentiometer.
int32_t I2C_SetTPL0401A(int board, uint8_t address, uint8_t value);
} // namespace orvan_multi_hw

// Steps the capacitive trim of an analog channel.
int32_t OrvanLV_SetCTRIMM(int board, int channel, uint32_t steps);

// The slot number the board reports: register 0 of the I2C device 0x74 on
// bus 0x4000000, low 5 bits; -1 and false when the read fails.
bool ReadBoardSlotNo(int board, int32_t* slot);
