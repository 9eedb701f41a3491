#pragma once
// Self-calibration data of a board.

#include <cstdint>

// Resets the board's self-calibration data to their defaults.
int32_t ResetSelfCal(int board);
