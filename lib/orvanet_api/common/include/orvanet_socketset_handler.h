#pragma once
// Keeps one listening stream socket per local IPv4 address, all at one
// port, in a socket set, and the selector that waits on them in step with
// it, as local addresses come and go. Runs on the thread that owns the set
// and the selector; takes no lock. Addresses are compared by their text
// only, never by their masks.

#include "orvanet_socketset.h"

#include "uni_ipv4.h"

#include <cstdint>
#include <vector>

namespace uni::osal {
class SocketSelector;
}

class SocketSetHandler {
public:
    SocketSetHandler(uint32_t flags, uint16_t port) : m_flags(flags), m_port(port) {}

    uint32_t flags() const { return m_flags; }
    uint16_t port() const { return m_port; }
    // A socket that will not open is tried this often, with this pause
    // after each failure, before its address is left out.
    uint32_t openAttempts() const { return m_openAttempts; }
    uint32_t retryPauseMs() const { return m_retryPauseMs; }
    void setOpenRetries(uint32_t attempts, uint32_t pauseMs)
    {
        m_openAttempts = attempts < 1 ? 1 : attempts;
        m_retryPauseMs = pauseMs;
    }

    // True when a socket of the set has the pair's address text.
    static bool contains(const ORVANetSocketSet& set, const uni::ipv4::IpAddressPair& pair);
    // {local address text, net mask} of each socket, in set order.
    static std::vector<uni::ipv4::IpAddressPair> listAddresses(const ORVANetSocketSet& set);

private:
    uint32_t m_flags;
    uint16_t m_port;
    uint32_t m_openAttempts = 20;
    uint32_t m_retryPauseMs = 1000;
};

// Creates, opens and registers a socket for each listed address that has
// none yet: the address pairs of all sockets of the set afterwards.
std::vector<uni::ipv4::IpAddressPair> handleNewAddresses(const SocketSetHandler& handler,
                                                         const std::vector<uni::ipv4::IpAddressPair>& addresses,
                                                         uni::osal::SocketSelector& selector, ORVANetSocketSet& set);
// Keeps only the sockets whose address is listed and rebuilds the selector
// from them (the caller adds its other sockets again): the pairs left.
std::vector<uni::ipv4::IpAddressPair> handleRemoveAddresses(const SocketSetHandler& handler,
                                                            const std::vector<uni::ipv4::IpAddressPair>& addresses,
                                                            uni::osal::SocketSelector& selector,
                                                            ORVANetSocketSet& set);
