/*
 * Holds shared stream sockets, each with its address text, open state and open result, and opens
 * them or adds them to a selector as a group. insert() refuses null, which is why the loops
 * dereference each socket unchecked.
 */
#include "orvanet_socketset.h"

#include "uni_ipv4.h"
#include "uni_osal_result.h"
#include "uni_socket_selector.h"

#include <algorithm>

std::shared_ptr<uni::TCPSocket> makeStreamSocket(uint32_t flags)
{
    return std::make_shared<uni::TCPSocket>(flags);
}

std::string localAddressText(const uni::Socket& socket)
{
    return uni::ipv4::toText(socket.localAddress().sin_addr.s_addr);
}

bool ORVANetSocketSet::insert(std::shared_ptr<uni::TCPSocket> socket)
{
    if (!socket)
        return false;
    // Duplicates are judged by socket object, not by address.
    if (std::any_of(m_entries.begin(), m_entries.end(), [&](const Entry& e) { return e.socket == socket; }))
        return false;
    Entry entry;
    entry.address = localAddressText(*socket);
    entry.open = socket->isOpen();
    entry.socket = std::move(socket);
    m_entries.push_back(std::move(entry));
    return true;
}

void ORVANetSocketSet::clear()
{
    m_entries.clear();
}

void ORVANetSocketSet::replace(ORVANetSocketSet&& other)
{
    // Without this test, a set moved onto itself would be emptied by the clear() below.
    if (&other == this)
        return;
    m_entries = std::move(other.m_entries);
    other.m_entries.clear();
}

void ORVANetSocketSet::replace(const ORVANetSocketSet& other)
{
    if (&other != this)
        m_entries = other.m_entries;
}

int ORVANetSocketSet::openSockets()
{
    if (m_entries.empty())
        return 0;
    bool anyOpen = false;
    for (Entry& entry : m_entries) {
        if (!entry.socket->isOpen()) {
            entry.openResult = entry.socket->open();
            entry.address = localAddressText(*entry.socket);
        }
        entry.open = entry.socket->isOpen();
        anyOpen = anyOpen || entry.open;
    }
    // One open socket is enough for success; a single failure shows only in its entry's
    // openResult.
    return anyOpen ? 0 : uni::osal::OSAL_ERROR;
}

int ORVANetSocketSet::addTo(uni::osal::SocketSelector& selector) const
{
    int result = 0;
    for (const Entry& entry : m_entries) {
        const int added = selector.add(entry.socket.get());
        // The first failure is returned, but the remaining sockets are still added.
        if (added != 0 && result == 0)
            result = added;
    }
    return result;
}
