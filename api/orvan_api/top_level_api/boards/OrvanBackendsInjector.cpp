#include "OrvanBackendsInjector.h"

#include "CalAccess.h"
#include "GPSHWAccess.h"
#include "orvan_board_mgr.h"
#include "TEDSHWAccess.h"

std::shared_ptr<teds::IfTEDSHWAccess> OrvanBackendsInjector::createTEDSHWAccess(int boardIndex)
{
    return CreateTEDSHWAccessForBoard(boardIndex);
}

std::shared_ptr<gps::IfGPSHWAccess> OrvanBackendsInjector::createGPSHWAccess(int boardIndex, int channel)
{
    // The receiver type is a setting of the property model: before the
    // board has one there is no receiver to build for.
    if (!OrvanBoardMgr::Exists() || !OrvanBoardMgr::Instance().getBoardAt(boardIndex) ||
        !OrvanBoardMgr::Instance().getBoardAt(boardIndex)->getPropBoard())
        return nullptr;
    return gps::CreateGPSHWAccess(boardIndex, channel);
}

std::shared_ptr<cal::IfCalAccess> OrvanBackendsInjector::createCalAccess(int boardIndex)
{
    return cal::CreateCalAccess(boardIndex);
}
