/*
 * Drives listener sets with real loopback sockets and checks that the set and its selector stay in
 * step as local addresses come and go. The fixture gives each test an empty set and selector. The
 * first three tests pass both through the add or remove handlers and compare the returned pairs
 * and the sizes, the first two also with real connects. The last one works on the sets directly,
 * without a handler.
 */
#include "orvanet_socketset_handler.h"

#include "uni_socket_selector.h"
#include "uni_test_scratch.h"

#include <gtest/gtest.h>

#include <map>

namespace {

using Pair = uni::ipv4::IpAddressPair;
using Pairs = std::vector<Pair>;

Pair P(const char* address, const char* mask)
{
    return {address, uni::ipv4::toAddress(mask)};
}

// Listening with address reuse, at a free port per socket (port 0).
constexpr uint32_t kListenerFlags = 0x0140;

// A finished handshake is enough: the listening socket completes it from its backlog, so nothing
// here has to call accept.
bool Connects(const std::string& address, uint16_t port)
{
    uni::TCPSocket client(0x0030);
    client.setRemoteAddress(address, port);
    return client.connect() == 0;
}

class SocketSetTest : public UniScratchTest {
protected:
    // The port each address's listener got.
    std::map<std::string, uint16_t> Ports() const
    {
        // Keyed by address, so it relies on the set holding an address once. The ports can be read
        // only while the listeners are in the set.
        std::map<std::string, uint16_t> ports;
        for (const auto& entry : set)
            ports[entry.address] = entry.socket->localPort();
        return ports;
    }
    SocketSetHandler handler{kListenerFlags, 0};
    uni::osal::SocketSelector selector;
    ORVANetSocketSet set;
};

TEST_F(SocketSetTest, NewAddressesGetOneListenerEach)
{
    EXPECT_EQ(handleNewAddresses(handler, {P("127.0.0.2", "255.0.0.0")}, selector, set),
              (Pairs{P("127.0.0.2", "255.0.0.0")}));
    // The second list repeats 127.0.0.2 with another mask: no second socket,
    // and the earlier address is listed with its own mask.
    const Pairs all = handleNewAddresses(
        handler, {P("127.0.0.3", "255.255.0.0"), P("127.0.0.2", "255.255.255.0"), P("127.0.0.3", "255.0.0.0")},
        selector, set);
    EXPECT_EQ(all, (Pairs{P("127.0.0.2", "255.0.0.0"), P("127.0.0.3", "255.255.0.0")}));
    EXPECT_EQ(set.size(), 2u);
    EXPECT_EQ(selector.size(), 2u);
    EXPECT_EQ(SocketSetHandler::listAddresses(set), all);
    EXPECT_TRUE(SocketSetHandler::contains(set, P("127.0.0.3", "0.0.0.0")));
    EXPECT_FALSE(SocketSetHandler::contains(set, P("127.0.0.4", "255.0.0.0")));
    // The selector reports the listener a client connected to.
    const auto ports = Ports();
    uni::TCPSocket client(0x0030);
    client.setRemoteAddress("127.0.0.3", ports.at("127.0.0.3"));
    ASSERT_EQ(client.connect(), 0);
    const uni::osal::SocketSelector::Timeout wait{5, 0};
    uni::Socket* ready = nullptr;
    // The five seconds bound the wait if no listener becomes readable.
    ASSERT_EQ(selector.nextReadable(&ready, &wait), 0);
    ASSERT_NE(ready, nullptr);
    EXPECT_EQ(localAddressText(*ready), "127.0.0.3");
    for (const auto& [address, port] : ports) {
        EXPECT_NE(port, 0) << address;
        EXPECT_TRUE(Connects(address, port)) << address;
    }
}

TEST_F(SocketSetTest, RemovingAddressesKeepsOnlyTheListedOnes)
{
    handleNewAddresses(handler, {P("127.0.0.2", "255.0.0.0"), P("127.0.0.3", "255.0.0.0"), P("127.0.0.4", "255.0.0.0")},
                       selector, set);
    ASSERT_EQ(set.size(), 3u);
    const auto ports = Ports();

    // An address without a socket changes nothing; masks are not compared.
    EXPECT_EQ(handleRemoveAddresses(handler,
                                    {P("127.0.0.9", "255.0.0.0"), P("127.0.0.4", "255.255.255.255"),
                                     P("127.0.0.2", "255.0.0.0")},
                                    selector, set),
              (Pairs{P("127.0.0.2", "255.0.0.0"), P("127.0.0.4", "255.0.0.0")}));
    EXPECT_EQ(selector.size(), 2u);
    EXPECT_FALSE(Connects("127.0.0.3", ports.at("127.0.0.3")));
    EXPECT_TRUE(Connects("127.0.0.2", ports.at("127.0.0.2")));

    // An empty list closes every listener.
    EXPECT_TRUE(handleRemoveAddresses(handler, {}, selector, set).empty());
    EXPECT_TRUE(set.empty());
    EXPECT_EQ(selector.size(), 0u);
    for (const auto& [address, port] : ports)
        EXPECT_FALSE(Connects(address, port)) << address;
}

TEST_F(SocketSetTest, AnAddressThatWillNotOpenIsLeftOut)
{
    // 192.0.2.1 is no address of this machine: binding fails every time.
    handler.setOpenRetries(2, 1);
    // The failing address comes first, which shows that it does not keep the next one from
    // opening.
    EXPECT_EQ(handleNewAddresses(handler, {P("192.0.2.1", "255.255.255.0"), P("127.0.0.2", "255.0.0.0")}, selector, set),
              (Pairs{P("127.0.0.2", "255.0.0.0")}));
    EXPECT_EQ(selector.size(), 1u);
}

TEST_F(SocketSetTest, SetOperations)
{
    // The first socket can bind on loopback and the second cannot, so the sets below hold one of
    // each kind.
    auto a = makeStreamSocket(kListenerFlags);
    a->setLocalAddress("127.0.0.2", 0);
    auto b = makeStreamSocket(kListenerFlags);
    b->setLocalAddress("192.0.2.1", 0);
    EXPECT_EQ(a->flags(), kListenerFlags);

    ORVANetSocketSet empty;
    EXPECT_EQ(empty.openSockets(), 0);

    ORVANetSocketSet only;
    EXPECT_TRUE(only.insert(b));
    // A repeated socket and a null one are refused, and the set still holds one entry.
    EXPECT_FALSE(only.insert(b));
    EXPECT_FALSE(only.insert(nullptr));
    // With its one socket failing, the set gives -9; further down, one open socket out of two is
    // enough for 0.
    EXPECT_EQ(only.openSockets(), -9);
    EXPECT_FALSE(only.begin()->open);
    EXPECT_NE(only.begin()->openResult, 0);

    EXPECT_TRUE(set.insert(b));
    EXPECT_TRUE(set.insert(a));
    EXPECT_EQ(set.openSockets(), 0);
    std::vector<std::string> addresses;
    std::vector<bool> open;
    for (const auto& entry : set) {
        addresses.push_back(entry.address);
        open.push_back(entry.open);
    }
    // Entries stay in the order of insertion, the failed one included.
    EXPECT_EQ(addresses, (std::vector<std::string>{"192.0.2.1", "127.0.0.2"}));
    EXPECT_EQ(open, (std::vector<bool>{false, true}));
    // A closed socket is refused by the selector; the open one is added.
    EXPECT_EQ(set.addTo(selector), -5);
    EXPECT_EQ(selector.size(), 1u);

    only.replace(set);
    EXPECT_EQ(only.size(), 2u);
    ORVANetSocketSet moved;
    // Replacing from an rvalue empties the source, while its two entries move on.
    moved.replace(std::move(only));
    EXPECT_TRUE(only.empty());
    EXPECT_EQ(moved.size(), 2u);
    moved.clear();
    set.clear();
    // Only the local pointer is left, so no cleared or moved-from set still shares the socket.
    EXPECT_EQ(a.use_count(), 1);
}

} // namespace
