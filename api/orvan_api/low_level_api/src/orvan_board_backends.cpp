#include "orvan_board_backends.h"

#include <mutex>

namespace {

std::mutex g_injectorLock;
std::shared_ptr<IfOrvanBackendsInjector>& DefaultInjectorSlot()
{
    static std::shared_ptr<IfOrvanBackendsInjector> injector;
    return injector;
}

} // namespace

OrvanBoardBackends::OrvanBoardBackends(std::shared_ptr<IfOrvanBackendsInjector> injector)
    : m_injector(std::move(injector))
{
}

void OrvanBoardBackends::bind(int boardIndex)
{
    m_boardIndex = boardIndex;
    if (!m_injector) {
        m_tedsAccess.reset();
        m_calAccess.reset();
        m_gpsAccess.reset();
        return;
    }
    m_tedsAccess = m_injector->createTEDSHWAccess(boardIndex);
    m_calAccess = m_injector->createCalAccess(boardIndex);
    m_gpsAccess = m_injector->createGPSHWAccess(boardIndex, 0);
}

void OrvanBoardBackends::bindGps(int boardIndex, bool wanted)
{
    m_gpsAccess = wanted && m_injector ? m_injector->createGPSHWAccess(boardIndex, 0) : nullptr;
}

void OrvanBoardBackends::reset()
{
    m_tedsAccess.reset();
    m_gpsAccess.reset();
}

void OrvanBoardBackends::setDefaultInjector(std::shared_ptr<IfOrvanBackendsInjector> injector)
{
    std::lock_guard<std::mutex> lock(g_injectorLock);
    DefaultInjectorSlot() = std::move(injector);
}

std::shared_ptr<IfOrvanBackendsInjector> OrvanBoardBackends::defaultInjector()
{
    std::lock_guard<std::mutex> lock(g_injectorLock);
    return DefaultInjectorSlot();
}
