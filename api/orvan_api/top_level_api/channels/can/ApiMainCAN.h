#pragma once
// The CAN data path behind the exported CAN functions.

#include "vtpxi_api.h"

#include <cstdint>

// The guard of the CAN functions: 256 no boards, 768 beyond the count, 261
// not open, 774 no CAN channel, else 0.
int32_t CheckCANBoard(int nBoardNo);

// Sets up the board's CAN back end for its CAN channel count: 0 when the
// device accepts it, else 773.
int32_t InternalInitCAN(int nBoardNo, uint32_t nChannelCount);
int32_t InternalOpenCAN(int nBoardNo);
int32_t InternalCloseCAN(int nBoardNo);
int32_t InternalStartCAN(int nBoardNo, int nChannelNo);
int32_t InternalStopCAN(int nBoardNo, int nChannelNo);
int32_t InternalFreeFramesCAN(int nBoardNo, int nFrameCount);
int32_t InternalErrorCntCAN(int nBoardNo, int nChannelNo, int* pErrorCount);
int32_t InternalReadCAN(int nBoardNo, BOARD_CAN_FRAME* pCanFrames, int nMaxFrameCount, int* nRealFrameCount);
int32_t InternalReadCANRawFrame(int nBoardNo, BOARD_CAN_RAW_FRAME** pCanFrames, int* nRealFrameCount);
int32_t InternalWriteCAN(int nBoardNo, BOARD_CAN_FRAME* pCanFrames, int nFrameCount, int* nRealFrameCount);
