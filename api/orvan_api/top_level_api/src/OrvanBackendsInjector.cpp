#include "OrvanBackendsInjector.h"

#include "CalAccess.h"
#include "TEDSHWAccess.h"

std::shared_ptr<teds::IfTEDSHWAccess> OrvanBackendsInjector::createTEDSHWAccess(int boardIndex)
{
    return CreateTEDSHWAccessForBoard(boardIndex);
}

std::shared_ptr<gps::IfGPSHWAccess> OrvanBackendsInjector::createGPSHWAccess(int /*boardIndex*/, int /*channel*/)
{
    return nullptr;
}

std::shared_ptr<cal::IfCalAccess> OrvanBackendsInjector::createCalAccess(int boardIndex)
{
    return cal::CreateCalAccess(boardIndex);
}

namespace {

const bool s_injectorInstalled = [] {
    OrvanBoardBackends::setDefaultInjector(std::make_shared<OrvanBackendsInjector>());
    return true;
}();

} // namespace
