/*
 * Reads a board's name and its model and version ids straight from the board's record in
 * BoardProps. Both getters index the record only after the target check has passed, while the
 * EEPROM question checks just the index range and so does not depend on whether the board is open.
 */
#include "BoardIdentityReads.h"

#include "ApiErrorCodes.h"
#include "ApiStrCommandsCheck.h"
#include "orvan_board_model.h"
#include "orvan_board_prop.h"

#include <strings.h>

#include <cstring>

namespace {

// The code of the board target "BoardId<n>" of the string calls: its
// number's check.
int32_t CheckBoardTarget(int board) { return board < 0 ? ERR_TARGET_UNKNOWN : CheckTargetBoardId(board); }

} // namespace

int32_t ReadBoardNameItem(int board, std::string& name)
{
    const int32_t rc = CheckBoardTarget(board);
    if (rc != ERR_NONE) {
        name.clear();
        return rc;
    }
    const char* text = BoardProps[board].identity.boardName;
    // strnlen stops at the array's size, so a name that fills the array without a terminating zero
    // is still read within bounds.
    name.assign(text, strnlen(text, sizeof BoardProps[board].identity.boardName));
    return ERR_NONE;
}

int32_t ReadBoardPartId(int board, const std::string& part, BoardPartId which, uint32_t& value)
{
    // The part is judged before the board, so an unknown part answers ERR_INTERNAL_ERROR even for
    // a missing board.
    const bool base = strcasecmp(part.c_str(), "Base") == 0;
    if (!base && strcasecmp(part.c_str(), "Con") != 0)
        return ERR_INTERNAL_ERROR;
    const int32_t rc = CheckBoardTarget(board);
    if (rc != ERR_NONE)
        return rc;
    const BoardIdentity& identity = BoardProps[board].identity;
    const int32_t id = which == BoardPartId::Model ? (base ? identity.baseModelId : identity.conModelId)
                                                   : (base ? identity.baseVersion : identity.conVersion);
    value = static_cast<uint32_t>(id);
    return ERR_NONE;
}

bool HasConEEProm(int board)
{
    if (board < 0 || board >= kBoardRecordCount)
        return false;
    return board_model::FindByBaseModel(BoardProps[board].identity.baseModelId).conEEProm;
}
