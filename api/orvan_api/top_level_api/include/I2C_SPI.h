#pragma once
// Drivers of the I2C chips on the boards that the string items reach
// directly: the temperature sensors of the base board and the connector
// panel.

#include <cstdint>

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
