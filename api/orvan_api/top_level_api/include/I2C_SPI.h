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
