#pragma once
// Timing and the GPS receiver as numeric commands.

#include <cstdint>

int32_t CmdGetTimingState(int board, int32_t* out);
int32_t CmdSetTimingState(int board);
// Decodes the timing registers into the record's system time.
int32_t CmdGetTimingTime(int board);

int32_t CmdSetResetGPS(int board);
