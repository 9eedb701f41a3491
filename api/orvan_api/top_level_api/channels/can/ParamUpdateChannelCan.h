#pragma once
// Writes the CAN channel settings of the board record to the hardware.

#include <cstdint>

// One channel, or 100000 for all.
int32_t ParamUpdateChannelCAN(int board, int channel);
