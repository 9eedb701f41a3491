#pragma once
// Writes the digital channel settings of the board record to the hardware.

#include <cstdint>

// One channel, or 100000 for all.
int32_t ParamUpdateChannelDI(int board, int channel);
