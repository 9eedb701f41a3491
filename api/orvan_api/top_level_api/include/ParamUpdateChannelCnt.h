#pragma once
// Writes the counter channel settings of the board record to the hardware.

#include <cstdint>

// One channel, or 100000 for all.
int32_t ParamUpdateChannelCNT(int board, int channel);
