#include "BoardInit.h"

#include "ApiErrorCodes.h"
#include "orvan_board_prop.h"
#include "source_tag.h"

ORVAN_SOURCE_TAG();

// The init function is chosen by the board name from the property model,
// which no board holds on this build.
int32_t InitBoardHighLevel(int board)
{
    const int32_t rc = CheckBoardOpen(board);
    return rc != ERR_NONE ? rc : static_cast<int32_t>(ERR_FUNCTION_NOT_IMPLEMENTED);
}
