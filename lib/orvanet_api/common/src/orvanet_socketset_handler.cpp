/*
 * Brings a socket set and its selector in line with lists of interface addresses: one function
 * opens sockets for addresses that have none, the other reduces the set to the addresses it is
 * given. Both return the pairs of the resulting set. The set shares ownership of the sockets while
 * the selector gets raw pointers, so the two have to be changed together.
 */
#include "orvanet_socketset_handler.h"

#include "uni_log.h"
#include "uni_socket_selector.h"

#include <algorithm>
#include <chrono>
#include <thread>

UNI_LOG_CHANNEL_LOGGER(onsocketset)

bool SocketSetHandler::contains(const ORVANetSocketSet& set, const uni::ipv4::IpAddressPair& pair)
{
    // Only the address text is compared. A socket on the same address with another mask or port
    // counts as present.
    return std::any_of(set.begin(), set.end(),
                       [&](const ORVANetSocketSet::Entry& e) { return localAddressText(*e.socket) == pair.address(); });
}

std::vector<uni::ipv4::IpAddressPair> SocketSetHandler::listAddresses(const ORVANetSocketSet& set)
{
    std::vector<uni::ipv4::IpAddressPair> pairs;
    pairs.reserve(set.size());
    for (const ORVANetSocketSet::Entry& e : set)
        pairs.emplace_back(localAddressText(*e.socket), e.socket->netMask());
    return pairs;
}

std::vector<uni::ipv4::IpAddressPair> handleNewAddresses(const SocketSetHandler& handler,
                                                         const std::vector<uni::ipv4::IpAddressPair>& addresses,
                                                         uni::osal::SocketSelector& selector, ORVANetSocketSet& set)
{
    UNI_LOG(onsocketset, UNI_LOG_DEBUG) << "handleNewAddresses";
    for (const uni::ipv4::IpAddressPair& pair : addresses) {
        // The set grows inside this loop, so an address listed twice is checked against the socket
        // just added for it.
        if (SocketSetHandler::contains(set, pair))
            continue;
        std::shared_ptr<uni::TCPSocket> socket = makeStreamSocket(handler.flags());
        socket->setNetMask(pair.netMask());
        socket->setLocalAddress(pair.address(), handler.port());
        UNI_LOG(onsocketset, UNI_LOG_DEBUG) << "creating Socket (" << pair.address() << ", " << pair.netMaskText()
                                            << ", " << handler.port() << ")";
        // Stays -1 when openAttempts() is 0: the loop does not run and the address is skipped as a
        // failure.
        int result = -1;
        for (uint32_t attempt = 1; attempt <= handler.openAttempts(); ++attempt) {
            result = socket->open();
            // Leaving on the last attempt avoids a useless pause after it. With 3 attempts and a
            // pause of 100 ms, the calling thread sleeps at most twice, 200 ms per address.
            if (result == 0 || attempt == handler.openAttempts())
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(handler.retryPauseMs()));
        }
        if (result != 0) {
            UNI_LOG(onsocketset, UNI_LOG_DEBUG)
                << "    " << localAddressText(*socket) << " could not open - ignored " << result;
            continue;
        }
        // The selector comes before the set, so a socket it refuses never enters the set and is
        // released at the end of this pass.
        if (selector.add(socket.get()) != 0) {
            UNI_LOG(onsocketset, UNI_LOG_DEBUG)
                << "    " << localAddressText(*socket) << " could not add to active set - ignored";
            continue;
        }
        set.insert(std::move(socket));
    }
    return SocketSetHandler::listAddresses(set);
}

std::vector<uni::ipv4::IpAddressPair> handleRemoveAddresses(const SocketSetHandler& /*handler*/,
                                                            const std::vector<uni::ipv4::IpAddressPair>& addresses,
                                                            uni::osal::SocketSelector& selector,
                                                            ORVANetSocketSet& set)
{
    UNI_LOG(onsocketset, UNI_LOG_DEBUG) << "handleRemoveAddresses";
    ORVANetSocketSet kept;
    for (const ORVANetSocketSet::Entry& e : set) {
        const std::string address = localAddressText(*e.socket);
        for (const uni::ipv4::IpAddressPair& pair : addresses) {
            if (address == pair.address()) {
                UNI_LOG(onsocketset, UNI_LOG_DEBUG) << "socket added to active set = " << address;
                // A repeated address matches again, but insert() refuses the same socket twice.
                kept.insert(e.socket);
            }
        }
    }
    // Sockets not kept lose their last reference here and close. The
    // selector forgets them first, so that it never holds a closed one.
    selector.clear();
    set.replace(std::move(kept));
    set.addTo(selector);
    return SocketSetHandler::listAddresses(set);
}
