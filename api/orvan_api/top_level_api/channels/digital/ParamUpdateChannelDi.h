#pragma once
// Writes the digital channel settings of the board record to the hardware.

#include <cstdint>

// The whole board, whatever channel is named (one channel, 100000 all or
// 100001 the stored group).
int32_t ParamUpdateChannelDI(int nBoardNo, int nChannelNo);
