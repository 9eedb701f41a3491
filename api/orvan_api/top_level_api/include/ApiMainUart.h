#pragma once
// The DMA-UART data path behind the exported DMA-UART functions.

#include "vtpxi_api.h"

#include <cstdint>

// Sets up the board's UART back end: 0 when the device accepts it, else 773.
int32_t InternalInitDmaUart(int nBoardNo);
int32_t InternalOpenDmaUart(int nBoardNo);
int32_t InternalCloseDmaUart(int nBoardNo);
int32_t InternalStartDmaUart(int nBoardNo, int nChannelNo);
int32_t InternalStopDmaUart(int nBoardNo, int nChannelNo);
int32_t InternalReadDmaUart(int nBoardNo, UartFrame* pFrames, int nMaxFrameCount, int* nRealFrameCount);
int32_t InternalReadDmaUartRawFrame(int nBoardNo, UartRawFrame** pFrames, int* nRealFrameCount);
int32_t InternalFreeDmaUartRawFrame(int nBoardNo, int nFrameCount);
int32_t InternalGetChannelPropDmaUart(int nBoardNo, int nChannelNo, BOARD_UART_CHANNEL_PROP* pProp);
int32_t InternalSetChannelPropDmaUart(int nBoardNo, int nChannelNo, const BOARD_UART_CHANNEL_PROP* pProp);
int32_t InternalWriteDmaUart(int nBoardNo, int nChannelNo, UartFrame* pFrames, int nFrameCount, int* nRealFrameCount);
