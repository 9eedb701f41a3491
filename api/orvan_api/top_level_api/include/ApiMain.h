#pragma once
// Start and stop of the library behind VantDriverInit and VantDriverDeInit.

#include <cstdint>

// Starts the library on its first call; a later call reports the board
// count again. *pBoardCount receives the count, negated for simulated boards.
int32_t InternalDriverInit(int* pBoardCount);

// Closes every board and releases what the start created.
int32_t InternalDriverDeInit();
