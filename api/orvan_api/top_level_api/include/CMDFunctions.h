#pragma once
// The numeric command dispatchers behind VantSetParam_i32/_i64 and
// VantGetParam_i32/_i64, the board guards beside them, and the command
// handlers they reach: the life of a board (open, close, reset, re-init,
// the all-board forms), the updates that write the board record's settings
// to the hardware, the identification LED, the calibration trims, and the
// running side (acquisition start and stop, the DMA ring's buffer commands,
// timing, digital outputs, GPS reset).
//
// Handlers answer a result code. Those that call the dispatcher again take
// the lock flag: true when the calling frame holds the API mutex.

#include "vtpxi_api.h"

#include <cstdint>
#include <string>
#include <vector>

// Dispatchers. The 64-bit entries pass on only the low 16 bits of the
// command word; the 64-bit setter uses only the low 32 bits of the value.
int32_t InternalSetParam_i32(int nBoardNo, uint32_t nCommandId, int32_t nVal, bool lockHeld);
int32_t InternalSetParam_i64(int nBoardNo, uint32_t nCommandId, int64_t nVal, bool lockHeld);
int32_t InternalGetParam_i32(int nBoardNo, uint32_t nCommandId, int32_t* pVal);
int32_t InternalGetParam_i64(int nBoardNo, uint32_t nCommandId, int64_t* pVal, bool lockHeld);
// The 32-bit getter's answer as unsigned (a local preset to 0 when the
// getter writes nothing), for callers inside the library.
int32_t InternalGetParam_Ptr(int nBoardNo, uint32_t nCommandId, uint32_t* pVal);

// 256 no boards, 768 beyond the count, 261 not open, 774 no CAN channel, else 0.
int32_t CheckCANBoard(int nBoardNo);

// True when a background acquisition is attached to the board, so that
// freeing samples must run under the API mutex. Safe to ask without it.
bool BoardHasBackgroundHook(int nBoardNo);

// The numeric code of a value name for a target type: 0 AI, 1 counter, 2
// digital, 6 board counter, 8 CAN, 336..338 and 352..362 acquisition. The
// category restricts the match to its group (-0x10000: none). The code comes
// without its group, markers and the not-found code whole; -1 for any other
// target type.
int32_t KeywordIdForTargetType(const char* valueName, int32_t category, int targetType);

// --- Board life ----------------------------------------------------------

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

// The saved configuration file of a board: "Board<n>_Config.XML" in the
// SystemXML folder; "" when the folder is not known.
std::string BoardConfigFilePath(int board);

// --- Updates ---------------------------------------------------------------

int32_t CmdUpdateParamAll(int board, int commandId, int value, bool lockHeld);
int32_t CmdUpdateParamAcqAll(int board, int commandId, int value, bool lockHeld);
int32_t CmdUpdateParamChnAll(int board, int commandId, int value, bool lockHeld);
int32_t CmdUpdateParamAcq(int board, int commandId, int value, bool lockHeld);
int32_t CmdUpdateParamMux(int board, int commandId, int value);
int32_t CmdUpdateParamIntsig(int board, int commandId, int value);
int32_t CmdUpdateParamCAN(int board, int commandId, int value);
int32_t CmdUpdateParamTiming(int board, int commandId, int value);
int32_t CmdUpdateParamAcqSigRoute(int board, int commandId, int value);

int32_t CmdIDLEDBoard_On(int board, int commandId, int value);
int32_t CmdIDLEDBoard_Off(int board, int commandId, int value);

// Common-mode rejection and capacitive trim by board model; 100008 for a
// model without them.
int32_t CmdUpdateCMRPotis(int board, int channel);
int32_t CmdUpdateCTRIMM(int board, int channel);
int32_t Orvan7402dACC_UpdateCMR(int board, int channel);
int32_t ORVAN7402MULTI_UpdateCMR(int board, int channel);
int32_t OrvanLV_UpdateCMR(int board, int channel);
int32_t OrvanLV_UpdateCTrimm(int board, int channel);
int32_t OrvanPower_UpdateCMR(int board, int channel);
int32_t OrvanPower_UpdateHfTune(int board, int channel);

// --- Acquisition, ring, timing, digital outputs ------------------------------

int32_t CmdStartAcq(int board);
int32_t CmdStopAcq(int board);

// Extends the hardware sample counter to the record's 64-bit count.
int32_t updateSampleCount(int board);
// Samples since the start at the rate the caller asked for.
int32_t CmdCurPos(int board, int32_t* out);
int32_t CmdCurPos64(int board, int64_t* out);

int32_t CmdGetNumAvailableSamples(int board, int32_t* out);
int32_t CmdWaitNumAvailableSamples(int board, int32_t* out);
int32_t CmdSetFreeSamples(int board, int32_t samples, bool lockHeld);
// Runs the board's background consumer with the freed samples; 0.
int32_t HandleFreeSamplesCallback(int board, int32_t samples, bool lockHeld);

int32_t CmdGetTimingState(int board, int32_t* out);
int32_t CmdSetTimingState(int board);
int32_t CmdGetTimingTime(int board);

int32_t CmdDiscretStateSet(int board, int channel);
int32_t CmdDiscretStateClear(int board, int channel, bool all);
int32_t CmdDiscretGroup32Set(int board, int commandId, uint32_t bits);

int32_t CmdSetResetGPS(int board);
