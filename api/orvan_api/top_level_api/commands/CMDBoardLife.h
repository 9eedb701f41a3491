#pragma once
// The life of a board as numeric commands: open, close, reset, re-init and
// the all-board forms.

#include <cstdint>

namespace uni { class ThreadPool; }

int32_t CmdOpenBoard(int board, int commandId, int value);
int32_t CmdCloseBoard(int board, int commandId, int value);
int32_t CmdResetBoard(int board, int commandId, int value);
int32_t CmdReinitBoard(int board, int commandId, int value);
// Every detected board (reset: every open board), on the main object's
// worker pool when at least two boards are detected, "Thread/Enabled" is on
// and the pool has workers. The result is the last
// non-zero result of the boards in ascending order, 0 when all succeed.
int32_t CmdOpenBoardAll(int board, int commandId, int value);
int32_t CmdCloseBoardAll(int board, int commandId, int value);
int32_t CmdResetBoardAll(int board, int commandId, int value);

// The worker pool of the all-board forms: the main object's, which the start
// installs when the library's services are installed (the first call holds).
// Without a main object, or before that, the reader throws, and so do the
// all-board forms.
using BoardLifePoolReader = uni::ThreadPool& (*)();
void InstallBoardLifePool(BoardLifePoolReader reader);
