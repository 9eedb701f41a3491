/*
 * Answers the API's DMA UART calls with a status code. Initialisation asks the board's UART back
 * end directly, while the other calls end in one shared guard, so their channel, frame and
 * property arguments have no effect on the answer.
 */
#include "ApiMainUart.h"

#include "ApiErrorCodes.h"
#include "orvan_board_mgr.h"
#include "orvan_board_prop.h"
#include "source_tag.h"

ORVAN_SOURCE_TAG();

namespace {

// Board guards, then the UART: no board has a UART back end on this build,
// so its UART is never open.
int32_t UartReady(int nBoardNo)
{
    const int32_t rc = CheckBoardOpen(nBoardNo);
    // The board's own error wins over ERR_UART_NOT_OPEN, which a board that passes the check gets.
    return rc != ERR_NONE ? rc : ERR_UART_NOT_OPEN;
}

} // namespace

int32_t InternalInitDmaUart(int nBoardNo)
{
    const int32_t status = OrvanBoardMgr::Instance().getBoard(nBoardNo)->getUartBackend().setBackend();
    return status == ApiSuccess ? static_cast<int32_t>(ERR_NONE) : static_cast<int32_t>(ERR_INVALID_IOCTL);
}

int32_t InternalOpenDmaUart(int nBoardNo) { return UartReady(nBoardNo); }
int32_t InternalCloseDmaUart(int nBoardNo) { return UartReady(nBoardNo); }
int32_t InternalStartDmaUart(int nBoardNo, int) { return UartReady(nBoardNo); }
int32_t InternalStopDmaUart(int nBoardNo, int) { return UartReady(nBoardNo); }
// Unlike the raw read below, this leaves the caller's count untouched.
int32_t InternalReadDmaUart(int nBoardNo, UartFrame*, int, int*) { return UartReady(nBoardNo); }

// A caller that loops over the count sees zero frames even when the call fails. A null count is
// accepted, and the frame pointer is not set.
int32_t InternalReadDmaUartRawFrame(int nBoardNo, UartRawFrame**, int* nRealFrameCount)
{
    // The count is cleared before the board checks.
    if (nRealFrameCount)
        *nRealFrameCount = 0;
    return UartReady(nBoardNo);
}

int32_t InternalFreeDmaUartRawFrame(int nBoardNo, int) { return UartReady(nBoardNo); }
// The property structure is not filled in.
int32_t InternalGetChannelPropDmaUart(int nBoardNo, int, BOARD_UART_CHANNEL_PROP*) { return UartReady(nBoardNo); }
int32_t InternalSetChannelPropDmaUart(int nBoardNo, int, const BOARD_UART_CHANNEL_PROP*) { return UartReady(nBoardNo); }
int32_t InternalWriteDmaUart(int nBoardNo, int, UartFrame*, int, int*) { return UartReady(nBoardNo); }
