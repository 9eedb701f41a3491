#pragma once
// The board side of starting and stopping the synchronous acquisition.

#include "AcqClock.h"

#include <cstdint>

// State of a board's acquisition engine.
enum AcqState : int32_t {
    ACQSTATE_IDLE = 0,
    ACQSTATE_ARMED = 1,
    ACQSTATE_RUNNING = 3,
    ACQSTATE_UNKNOWN = 255,
};

// The state from the acquisition control register; 255 for a board outside
// 0..128 or an unreadable register.
int32_t GetAcqState(int board);

// Arms and starts the board: a board not idle is reset first (-250001, or
// 250001 when it stays busy), the start count is written, the DMA ring set
// up (a failure ends the start with its code), synchronisation enabled, then
// the sync command, the settling wait of 10 ms + 10000 / sample rate, and
// the start command. 256, 768, 261 by the board checks.
int32_t VantStartAcq(int board);

// Brings an armed or running board back to idle: an armed board is forced
// to start first (at most 1 s), synchronisation is cleared, the start and
// sync lines are rewritten from the routing records, and the board is
// polled for idle for 21 ms; -250001 when it had to be reset. 256, 768, 261 by the board checks.
int32_t VantstopAcq(int board);

// Sets the board's DMA ring up; a failure is logged and returned.
int32_t startDMA(int board);
