#pragma once
// The FPGA gain and offset of the analog channels from their calibration data.

#include <cstdint>

namespace fpga_linear_scaling {

// One channel, or 100000 for all.
int32_t SetCalData(int board, int channel);

} // namespace fpga_linear_scaling
