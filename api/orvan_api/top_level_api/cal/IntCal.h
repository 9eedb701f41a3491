#pragma once
// The internal calibration source of a board.

#include <cstdint>

int32_t ParamUpdateIntCal(int board);
