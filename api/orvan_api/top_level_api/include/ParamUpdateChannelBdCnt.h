#pragma once
// Writes the board-counter channel settings of the board record to the hardware.

#include <cstdint>

// One channel, or 100000 for all.
int32_t ParamUpdateChannelBdCNT(int board, int channel);
