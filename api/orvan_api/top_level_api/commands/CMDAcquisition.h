#pragma once
// The running side as numeric commands: acquisition start and stop, the
// sample count, and the DMA ring's buffer commands.

#include <cstdint>

int32_t CmdStartAcq(int board);
int32_t CmdStopAcq(int board);

// Samples since the start at the rate the caller asked for.
int32_t CmdCurPos(int board, int32_t* out);
int32_t CmdCurPos64(int board, int64_t* out);

int32_t CmdGetNumAvailableSamples(int board, int32_t* out);
int32_t CmdWaitNumAvailableSamples(int board, int32_t* out);
// Frees samples of the ring; with the lock held the board's background
// consumer runs with them first.
int32_t CmdSetFreeSamples(int board, int32_t samples, bool lockHeld);

// The ring's start or end address (a PARAM_BUFFER_* id of the driver) as
// 32 bits; 100301 and 0 before the ring exists, 772 and 0 for a ring above
// 4 GiB.
int32_t GetRingAddress(int board, uint32_t id, int32_t* out);
// The current start position in the ring.
int32_t GetRingPosition(int board, int32_t* out);
// A driver parameter of the ring; with needsRing, 100301 and 0 before the
// ring exists.
int32_t GetRingParameter(int board, uint32_t id, int32_t* out, bool needsRing);
// The acquisition state (idle, armed, running), 0xFFFF for any other.
int32_t GetAcquisitionState(int board, int32_t* out);
// Clears the ring's overflow state; 776 when the device refuses.
int32_t CmdClearBufferError(int board);
