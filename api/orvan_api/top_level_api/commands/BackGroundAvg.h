#pragma once
// The background-acquisition hook of a board as the numeric commands use it.

#include <cstdint>
#include <vector>

// When a consumer is attached to the board's hook: stores code as the code
// the run ended with and drops the consumer and the completion callback;
// then calls the stop notifier with the board number (when set) and drops
// it. Nothing for a board outside 0..128. Returns 0.
int32_t EndBackgroundAcq(int board, int32_t code);

// True when none of the listed boards still has a consumer attached.
bool BackgroundAcqFinished(const std::vector<int>& boards);

// For each listed board: reads the available samples and frees that many,
// passing the lock flag on; failures are only logged. Returns 0.
int32_t pumpOtherBoards(const std::vector<int>& boards, bool lockHeld);
