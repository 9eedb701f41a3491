#pragma once
// Logical and hardware reset of a board.

#include <cstdint>

// Stops and closes the acquisition, resets the board's settings to their
// defaults and writes them; full also clears the ADC bypass and initialises
// the GPS receiver. The steps' results merged, later error wins.
int32_t ResetBoard(int board, bool full);
