/*
 * Passes the platform's address changes on to a handler. start registers Deliver with the monitor
 * as context; each change then goes through onAddressChange, which translates its type and calls
 * the handler if it still exists. The context is a plain pointer, so the registration must end
 * before the monitor does.
 */
#include "uni_netif.h"

#include "platform/netif.h"

namespace uni {

// The registration: the monitor it reports to and the platform's watch.
struct NetIfMonitor::NetIfMonitorImpl {
    NetIfMonitor* monitor = nullptr;
    platform::netif::AddressWatch watch;
};

namespace {

void Deliver(void* context, const uint32_t* interfaceIndex, platform::netif::AddressChange change) {
    NetIfMonitor::onAddressChange(context, interfaceIndex, static_cast<int>(change));
}

} // namespace

NetIfMonitor::NetIfMonitor() : m_impl(std::make_shared<NetIfMonitorImpl>()) { m_impl->monitor = this; }

NetIfMonitor::~NetIfMonitor() {
    // Comes first, so that the registration is cancelled before the handler and the watch are
    // released.
    stop();
    std::lock_guard lock(m_handlerLock);
    m_handler.reset();
    m_impl.reset();
}

void NetIfMonitor::setHandler(const std::shared_ptr<IfNetIfNotifications>& handler) {
    std::lock_guard lock(m_handlerLock);
    m_handler = handler;
}

void NetIfMonitor::start() {
    if (m_started) return;
    if (!m_impl->watch.start(&Deliver, this)) return;
    m_started = true;
}

void NetIfMonitor::stop() {
    if (!m_started) return;
    m_impl->watch.stop();
    m_started = false;
}

void NetIfMonitor::onAddressChange(void* context, const uint32_t* row, int type) {
    if (!context || !row) return;
    auto* monitor = static_cast<NetIfMonitor*>(context);
    int32_t kind = 0;
    switch (static_cast<platform::netif::AddressChange>(type)) {
    case platform::netif::AddressChange::Parameter: kind = 3; break;
    case platform::netif::AddressChange::Added: kind = 1; break;
    case platform::netif::AddressChange::Deleted: kind = 2; break;
    default: kind = 0; break; // the initial notification
    }
    // The lock covers only taking a strong reference. That reference keeps the handler alive
    // during notify, and calling it unlocked lets a handler call setHandler without deadlock.
    std::shared_ptr<IfNetIfNotifications> handler;
    {
        std::lock_guard lock(monitor->m_handlerLock);
        handler = monitor->m_handler.lock();
    }
    if (handler) handler->notify(*row, kind);
}

} // namespace uni
