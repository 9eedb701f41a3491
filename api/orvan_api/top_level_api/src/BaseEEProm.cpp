#include "BaseEEProm.h"

#include "ApiErrorCodes.h"
#include "orvan_board_mgr.h"
#include "orvan_board_prop.h"
#include "source_tag.h"

ORVAN_SOURCE_TAG();

namespace {

// The EEPROM images are built and written through the board's EEPROM
// manager and chip access, which boards do not carry on this build.
int32_t NotAvailable(int board)
{
    return IsBoardRecordIndex(board) ? static_cast<int32_t>(ERR_FUNCTION_NOT_IMPLEMENTED)
                                     : static_cast<int32_t>(ERR_BOARD_NOT_FOUND);
}

OrvanBoard* Board(int board) { return OrvanBoardMgr::Instance().getBoard(board); }

} // namespace

int32_t BaseEEProm2EEProm(int board) { return NotAvailable(board); }

int32_t ConEEProm2EEProm(int board, int /*mode*/) { return NotAvailable(board); }

int32_t WriteBaseEEPromSelfCal(int board)
{
    if (!IsBoardRecordIndex(board))
        return ERR_BOARD_NOT_FOUND;
    if (!Board(board)->getBaseE2PromXML().document)
        return ERROR_BASEEEPROM_WRITE_ERROR;
    return ERR_FUNCTION_NOT_IMPLEMENTED;
}

int32_t RestoreBaseEEPromFromBackupFile(int board)
{
    if (SimulationActive)
        return ERR_NONE;
    return NotAvailable(board);
}

int32_t DestroyBaseEEProm(int board)
{
    if (!IsBoardRecordIndex(board))
        return ERR_BOARD_NOT_FOUND;
    return SimulationActive ? static_cast<int32_t>(ERR_NONE) : NotAvailable(board);
}

int32_t EraseBaseEEProm(int board)
{
    if (!IsBoardRecordIndex(board))
        return ERR_BOARD_NOT_FOUND;
    return SimulationActive ? static_cast<int32_t>(ERR_NONE) : NotAvailable(board);
}

int32_t EraseConEEProm(int board)
{
    if (!IsBoardRecordIndex(board))
        return ERR_BOARD_NOT_FOUND;
    if (!Board(board)->getConE2PromXML().document)
        return ERROR_CONEEPROM_FILE_NULL;
    return SimulationActive ? static_cast<int32_t>(ERR_NONE) : NotAvailable(board);
}
