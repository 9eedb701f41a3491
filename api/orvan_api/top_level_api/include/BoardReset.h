#pragma once
// Logical and hardware reset of a board.

#include <cstdint>

// Stops and closes the acquisition, resets the board's settings to their
// defaults and writes them; full also clears the ADC bypass and initialises
// the GPS receiver. The steps' results merged, later error wins.
int32_t ResetBoard(int board, bool full);

// Sets the board's settings (acquisition and channels) back to the defaults of
// its property model without touching the hardware. The first error of its
// steps, warnings only logged.
int32_t ResetBoardLogical(int board);
