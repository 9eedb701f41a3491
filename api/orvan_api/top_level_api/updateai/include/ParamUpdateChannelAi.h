#pragma once
// Writes the analog-input channel settings of the board record to the hardware.

#include <cstdint>

// One channel, or 100000 for all.
int32_t ParamUpdateChannelAI(int board, int channel);
