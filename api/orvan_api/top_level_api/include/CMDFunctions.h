#pragma once
// The numeric command dispatchers behind VantSetParam_i32/_i64 and
// VantGetParam_i32/_i64, and the board guards beside them.

#include <cstdint>

int32_t InternalSetParam_i32(int nBoardNo, uint32_t nCommandId, int32_t nVal, bool lockHeld);
int32_t InternalSetParam_i64(int nBoardNo, uint32_t nCommandId, int64_t nVal, bool lockHeld);
int32_t InternalGetParam_i32(int nBoardNo, uint32_t nCommandId, int32_t* pVal);
int32_t InternalGetParam_i64(int nBoardNo, uint32_t nCommandId, int64_t* pVal, bool lockHeld);
int32_t InternalGetParam_Ptr(int nBoardNo, uint32_t nCommandId, uint32_t* pVal);

// 256 no boards, 768 beyond the count, 261 not open, 774 no CAN channel, else 0.
int32_t CheckCANBoard(int nBoardNo);

// True when a background acquisition is attached to the board, so that
// freeing samples must run under the API mutex.
bool BoardHasBackgroundHook(int nBoardNo);
