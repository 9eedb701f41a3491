/*
 * Answers the API's CAN calls with a status code alone. Initialisation goes to the board's CAN
 * back end; each other entry point returns the verdict of one shared guard and moves no frames.
 */
#include "ApiMainCAN.h"

#include "ApiErrorCodes.h"
#include "CMDFunctions.h"
#include "orvan_board_mgr.h"
#include "source_tag.h"

ORVAN_SOURCE_TAG();

namespace {

// Board guards, then the CAN interface: a board with CAN ports has no CAN
// back end on this build, so its interface is never open.
int32_t CanReady(int nBoardNo)
{
    const int32_t rc = CheckCANBoard(nBoardNo);
    // A code from the board check takes precedence; ERR_CAN_NOT_OPEN is left for a board that
    // passed it.
    return rc != ERR_NONE ? rc : ERR_CAN_NOT_OPEN;
}

} // namespace

int32_t InternalInitCAN(int nBoardNo, uint32_t nChannelCount)
{
    const int32_t status = OrvanBoardMgr::Instance().getBoard(nBoardNo)->getCanBackend().setBackend(nChannelCount);
    // Every status but ApiSuccess becomes ERR_INVALID_IOCTL, so the back end's own code is lost
    // here.
    return status == ApiSuccess ? static_cast<int32_t>(ERR_NONE) : static_cast<int32_t>(ERR_INVALID_IOCTL);
}

int32_t InternalOpenCAN(int nBoardNo) { return CanReady(nBoardNo); }
int32_t InternalCloseCAN(int nBoardNo) { return CanReady(nBoardNo); }
int32_t InternalStartCAN(int nBoardNo, int) { return CanReady(nBoardNo); }
int32_t InternalStopCAN(int nBoardNo, int) { return CanReady(nBoardNo); }
int32_t InternalFreeFramesCAN(int nBoardNo, int) { return CanReady(nBoardNo); }
int32_t InternalErrorCntCAN(int nBoardNo, int, int*) { return CanReady(nBoardNo); }

// The buffer and count stay as the caller passed them.
int32_t InternalReadCAN(int nBoardNo, BOARD_CAN_FRAME*, int, int*)
{
    return CanReady(nBoardNo);
}

int32_t InternalReadCANRawFrame(int nBoardNo, BOARD_CAN_RAW_FRAME**, int*)
{
    return CanReady(nBoardNo);
}

int32_t InternalWriteCAN(int nBoardNo, BOARD_CAN_FRAME*, int, int*)
{
    return CanReady(nBoardNo);
}
