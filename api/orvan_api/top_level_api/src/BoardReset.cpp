#include "BoardReset.h"

#include "ApiErrorCodes.h"
#include "orvan_board_prop.h"
#include "source_tag.h"

ORVAN_SOURCE_TAG();

// The logical defaults of a board come from its property model, which no
// board holds on this build.
int32_t ResetBoard(int board, bool /*full*/)
{
    return IsBoardRecordIndex(board) ? static_cast<int32_t>(ERR_FUNCTION_NOT_IMPLEMENTED)
                                     : static_cast<int32_t>(ERR_BOARD_NOT_FOUND);
}

// The acquisition defaults and the per-channel resets the logical reset is
// made of are not part of this build: the settings stay as they are.
int32_t ResetBoardLogical(int board)
{
    return IsBoardRecordIndex(board) ? static_cast<int32_t>(ERR_FUNCTION_NOT_IMPLEMENTED)
                                     : static_cast<int32_t>(ERR_BOARD_NOT_FOUND);
}
