#pragma once
// Bring-up of an opened board by its model.

#include <cstdint>

// Initialises an opened board by its model; 256, 768, 261 by the board checks.
int32_t InitBoardHighLevel(int board);
