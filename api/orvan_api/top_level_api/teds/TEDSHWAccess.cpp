#include "TEDSHWAccess.h"

#include "orvan_board_mgr.h"

namespace teds {

std::shared_ptr<IfTEDSHWAccess> CreateTEDSHWAccess(uint32_t /*baseModelId*/)
{
    // The family access objects (1-Wire bridge, line switching) are not
    // built yet: no board has TEDS access.
    return nullptr;
}

} // namespace teds

std::shared_ptr<teds::IfTEDSHWAccess> CreateTEDSHWAccessForBoard(int board)
{
    const OrvanBoard* object = OrvanBoardMgr::Instance().getBoardAt(board);
    return teds::CreateTEDSHWAccess(static_cast<uint32_t>(object->getBaseModelId()));
}
