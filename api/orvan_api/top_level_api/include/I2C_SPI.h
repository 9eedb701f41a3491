#pragma once
// Drivers of the general-purpose I2C chips on the boards' buses, over the
// library's five I2C byte primitives. Address bytes are the 7-bit address
// shifted left by one; a bus is chosen by a selection code with exactly one
// of the bits 16 to 27 set (bus n = bit 16 + n).

#include <cstdint>

constexpr int32_t kI2CInvalidBusCode = 12121212;
constexpr int32_t kI2CBusNotReady = 23232323;

// 0x10000 << channel for channels 0 to 7, else 0.
uint32_t I2C_ChannelToClkSource(int channel);

// Selects a bus: 12121212 for an invalid code, 776 when the control register
// cannot be written, 23232323 when a 5202-family controller stays busy.
int32_t I2C_SetChnClkSource(int board, uint32_t code);

namespace i2c_generic {

// Register reads (a bus code of 0 selects nothing) and writes; 775 / 776 on
// failure, 1 for a null output.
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
