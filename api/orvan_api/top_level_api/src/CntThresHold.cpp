#include "CntThresHold.h"

#include "ApiErrorCodes.h"
#include "orvan_board_prop.h"
#include "source_tag.h"

ORVAN_SOURCE_TAG();

// The DACs and their addresses belong to the board model's property model,
// which no board holds on this build.
int32_t SetThresholdTriggerALLDAC(int board)
{
    return IsBoardRecordIndex(board) ? static_cast<int32_t>(ERR_FUNCTION_NOT_IMPLEMENTED)
                                     : static_cast<int32_t>(ERR_BOARD_NOT_FOUND);
}
