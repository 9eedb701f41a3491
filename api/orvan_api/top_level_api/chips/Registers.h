#pragma once
// Register bit sequences: one register bit driven through a series of levels.

#include <cstdint>

// Reads the register, then for each character of bits ('0' clears the mask
// bits, '1' sets them, anything else leaves them) writes the value back and
// pauses delayMs. 0; 256 for a board outside 0..128; 100007 without a text;
// 100010 when a register access fails.
int32_t Registers_WriteBitSequence(int board, uint32_t bar, uint32_t offset, uint32_t mask, const char* bits,
                                   uint32_t delayMs);
