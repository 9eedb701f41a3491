#include "ParamUpdateChannelARef.h"

#include "ApiErrorCodes.h"
#include "orvan_board_prop.h"
#include "source_tag.h"

ORVAN_SOURCE_TAG();

// The reference updaters are chosen per board family by the board name from
// the property model, which no board holds on this build.
int32_t ParamUpdateChannelARef(int board, int /*channel*/)
{
    return IsBoardRecordIndex(board) ? static_cast<int32_t>(ERR_FUNCTION_NOT_IMPLEMENTED)
                                     : static_cast<int32_t>(ERR_BOARD_NOT_FOUND);
}

namespace param_update_a_ref {

std::shared_ptr<IfARefUpdater> GetARefUpdater(int /*board*/) { return nullptr; }

} // namespace param_update_a_ref
