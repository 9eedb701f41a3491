#pragma once
// The identification LED of a board.

#include <cstdint>

namespace idled_board {

// Switches the LED to the colour; 0 switches it off.
int32_t UpdateIDLed(int board, uint32_t colour);

} // namespace idled_board
