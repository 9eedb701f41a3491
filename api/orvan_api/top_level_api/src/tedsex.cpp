#include "tedsex.h"

#include "ApiErrorCodes.h"
#include "orvan_board_prop.h"
#include "source_tag.h"

ORVAN_SOURCE_TAG();

namespace teds {

namespace {

// The sensor memories are reached through the TEDS hardware access of the
// board family, which boards do not carry on this build.
int32_t NotAvailable(int board)
{
    return IsBoardRecordIndex(board) ? static_cast<int32_t>(ERR_FUNCTION_NOT_IMPLEMENTED)
                                     : static_cast<int32_t>(ERR_BOARD_NOT_FOUND);
}

} // namespace

int32_t CmdBoardAiTEDSExRead(int board, int /*channel*/) { return NotAvailable(board); }
int32_t CmdBoardAiTEDSExWrite(int board, int /*channel*/) { return NotAvailable(board); }
int32_t CmdBoardAiTEDSExSynchronize(int board, int /*channel*/) { return NotAvailable(board); }

} // namespace teds
