#pragma once
// The updates that write the board record's settings to the hardware, as
// numeric commands. Those that run further updates through the dispatcher
// take the lock flag: true when the calling frame holds the API mutex.

#include <cstdint>

int32_t CmdUpdateParamAll(int board, int commandId, int value, bool lockHeld);
int32_t CmdUpdateParamAcqAll(int board, int commandId, int value, bool lockHeld);
int32_t CmdUpdateParamChnAll(int board, int commandId, int value, bool lockHeld);
int32_t CmdUpdateParamAcq(int board, int commandId, int value, bool lockHeld);
int32_t CmdUpdateParamMux(int board, int commandId, int value);
// The AI update of a channel (or 100000 all); on a simulated board that
// runs, its front end follows the new settings.
int32_t CmdUpdateParamAI(int board, int value);
int32_t CmdUpdateParamIntsig(int board, int commandId, int value);
int32_t CmdUpdateParamCAN(int board, int commandId, int value);
int32_t CmdUpdateParamTiming(int board, int commandId, int value);
int32_t CmdUpdateParamAcqSigRoute(int board, int commandId, int value);
