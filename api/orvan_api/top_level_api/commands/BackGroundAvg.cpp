#include "BackGroundAvg.h"

#include "ApiErrorCodes.h"
#include "CMDFunctions.h"
#include "CommandIds.h"
#include "logging.h"
#include "orvan_board_mgr.h"
#include "orvan_board_prop.h"
#include "source_tag.h"

ORVAN_SOURCE_TAG();

namespace {

void LogFailure(int32_t rc, const char* function, int board)
{
    LogBoardResult(rc, s_SourceTag, function, board, __LINE__);
}

} // namespace

int32_t EndBackgroundAcq(int board, int32_t code)
{
    if (!IsBoardRecordIndex(board))
        return ERR_NONE;
    OrvanBoard* object = OrvanBoardMgr::Instance().getBoardAt(board);
    BackgroundStopNotifier notifier;
    object->updateBackgroundAcqState([&](BackgroundFreeSamplesHook& hook) {
        if (!hook.consumer)
            return;
        hook.endCode = code;
        hook.consumer = nullptr;
        hook.completion = nullptr;
        notifier.swap(hook.stopNotifier);
    });
    // Called outside the board's lock: the notifier may look at the hook.
    if (notifier)
        notifier(board);
    return ERR_NONE;
}

bool BackgroundAcqFinished(const std::vector<int>& boards)
{
    OrvanBoardMgr& manager = OrvanBoardMgr::Instance();
    for (int board : boards)
        if (IsBoardRecordIndex(board) && manager.getBoardAt(board)->hasBackgroundConsumer())
            return false;
    return true;
}

int32_t pumpOtherBoards(const std::vector<int>& boards, bool lockHeld)
{
    for (int board : boards) {
        int32_t available = 0;
        int32_t rc = InternalGetParam_i32(board, CMD_BUFFER_AVAIL_NO_SAMPLE, &available);
        LogFailure(rc, "pumpOtherBoards", board);
        if (rc != ERR_NONE)
            continue;
        rc = InternalSetParam_i32(board, CMD_BUFFER_FREE_NO_SAMPLE, available, lockHeld);
        LogFailure(rc, "pumpOtherBoards", board);
    }
    return ERR_NONE;
}
