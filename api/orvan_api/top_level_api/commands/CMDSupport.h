#pragma once
// What the numeric command handler files (CMD*.cpp beside CMDFunctions.cpp)
// share: their developer-log records and the boards of the board manager.
// The record functions are defined in CMDFunctions.cpp: their records carry
// the command dispatcher's source tag and lines, whichever file the handler
// lives in.

#include "orvan_board_mgr.h"

#include <cstdint>

namespace cmd_support {

// The channel number that stands for every channel of a kind.
constexpr int kAllChannels = 100000;

// True when the handlers' records collect argument texts (threshold 2 to 4).
bool ArgsWanted();

// A record of the handler function with " int nBoardNo = %d," as arguments.
void LogLine(int32_t level, const char* message, const char* function, int board);

// A failed step: errors at level 7, warnings at level 6; nothing for 0.
void LogResult(int32_t rc, const char* function, int board);

// The "Call" record of a handler with its board, command id and value.
void LogHandlerCall(const char* function, int board, int commandId, int value);

inline OrvanBoardMgr& Manager() { return OrvanBoardMgr::Instance(); }

inline OrvanBoard* BoardObject(int board) { return Manager().getBoardAt(board); }

} // namespace cmd_support
