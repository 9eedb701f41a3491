#pragma once
// The digital outputs as numeric commands.

#include <cstdint>

// Sets or clears one channel, or every channel for 100000; only outputs
// change unless a clear of all channels asks for every one.
int32_t CmdDiscretStateSet(int board, int channel);
int32_t CmdDiscretStateClear(int board, int channel, bool all);
// Writes a group of 32 channels (the low nibble of the command id).
int32_t CmdDiscretGroup32Set(int board, int commandId, uint32_t bits);
