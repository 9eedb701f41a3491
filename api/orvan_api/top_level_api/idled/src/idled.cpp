#include "idled.h"

#include "ApiErrorCodes.h"
#include "orvan_board_prop.h"
#include "source_tag.h"

ORVAN_SOURCE_TAG();

namespace idled_board {

// The LED updater is chosen by the board name from the property model, which
// no board holds on this build.
int32_t UpdateIDLed(int board, uint32_t /*colour*/)
{
    return IsBoardRecordIndex(board) ? static_cast<int32_t>(ERR_FUNCTION_NOT_IMPLEMENTED)
                                     : static_cast<int32_t>(ERR_BOARD_NOT_FOUND);
}

} // namespace idled_board
