#pragma once
// Writes the UART channel settings of the board record to the hardware.

#include <cstdint>

// One channel, or 100000 for all.
int32_t ParamUpdateChannelUART(int board, int channel);
