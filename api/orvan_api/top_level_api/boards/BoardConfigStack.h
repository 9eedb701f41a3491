#pragma once
// The configuration stack: a caller that changes a board's settings saves
// its configuration documents first and puts them back afterwards (the
// reset's clear-out, the hardware checks, the self-measurements).

#include <cstdint>
#include <map>
#include <string>

// Saved configuration documents by board number: the configuration stack
// of a caller that changes settings and puts them back afterwards.
using _mBoardConfig = std::map<int, std::string>;

// Stores the current configuration text of the board, or of every detected
// board for the all-boards index, in the store; a board whose read fails
// keeps no entry. 0, or the error of the last board that failed.
int32_t PushBoardConfig(_mBoardConfig& store, int board);

// Applies the text stored for the board (an empty text when there is none)
// and, when update is set, writes all settings (the hardware-test form: the
// analog inputs) to the hardware. 0 when the board was restored, else the
// error of the application, which is also logged; a failed update is only
// logged.
int32_t PopBoardConfig(_mBoardConfig store, int board, bool update);
int32_t PopBoardConfigHWTests(_mBoardConfig store, int board, bool update);
// Every board of the store in ascending order: 0, or the error of the last
// board that could not be restored.
int32_t PopBoardConfig(_mBoardConfig store, bool update);
