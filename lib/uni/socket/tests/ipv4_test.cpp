/*
 * Checks the IPv4 helpers: the search for a local pair in the target's subnet, the conversion
 * between text and number, and the list of the machine's own addresses. The first two work on
 * fixed values alone; the last runs in a network namespace, where the test sets up adapters of its
 * own.
 */
#include "net_namespace.h"
#include "uni_ipv4.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using uni::ipv4::IpAddressPair;
using uni::ipv4::toAddress;

IpAddressPair Pair(const char* address, const char* mask) { return IpAddressPair(address, toAddress(mask)); }

TEST(Ipv4, SameSubnet) {
    const std::vector<IpAddressPair> local = {Pair("10.0.0.2", "255.0.0.0"), Pair("192.168.1.20", "255.255.255.0")};
    struct Case {
        IpAddressPair target;
        IpAddressPair expected;
    };
    const std::vector<Case> cases = {
        {IpAddressPair("192.168.1.7", 0), local[1]},              // target mask 0: the pair's own
        {Pair("10.200.1.1", "255.0.0.0"), local[0]},
        {Pair("192.168.1.7", "255.255.0.0"), IpAddressPair()},  // the masked addresses differ
        {IpAddressPair("172.16.0.1", 0), IpAddressPair()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target.address());
        EXPECT_EQ(uni::ipv4::findSameSubnet(local, c.target), c.expected);
    }
    EXPECT_TRUE(uni::ipv4::findSameSubnet({}, local[0]).isEmpty());
}

TEST(Ipv4, TextsAndPairs) {
    // The separator follows the last pair too.
    EXPECT_EQ(uni::ipv4::formatPairs({Pair("10.0.0.2", "255.0.0.0")}), "10.0.0.2(255.0.0.0), ");
    EXPECT_EQ(uni::ipv4::formatPairs({}), "");
    EXPECT_EQ(toAddress("not an address"), 0xFFFFFFFFu);
    EXPECT_EQ(uni::ipv4::toText(toAddress("192.0.2.5")), "192.0.2.5");
    const IpAddressPair p = Pair("192.0.2.5", "255.255.255.0");
    EXPECT_EQ(p.netMaskText(), "255.255.255.0");
    EXPECT_FALSE(p.isEmpty());
    EXPECT_TRUE(IpAddressPair().isEmpty());
    EXPECT_FALSE(p == Pair("192.0.2.5", "255.255.0.0"));
    EXPECT_TRUE(p == Pair("192.0.2.5", "255.255.255.0"));
}

TEST(Ipv4, LocalAddressPairsOfANamespace) {
    IN_NET_NAMESPACE([] {
        ASSERT_TRUE(uni::test::Ip("addr add 192.0.2.5/24 dev dummy0"));
        // An adapter that is down and has a hardware address is left out.
        ASSERT_TRUE(uni::test::Ip("link add dummy1 type veth peer name dummy1p"));
        ASSERT_TRUE(uni::test::Ip("addr add 198.51.100.3/24 dev dummy1"));
        const std::vector<IpAddressPair> expected = {Pair("127.0.0.1", "255.0.0.0"), Pair("192.0.2.5", "255.255.255.0")};
        // Compared as text, so a failure shows the addresses. The order counts: loopback comes
        // first.
        EXPECT_EQ(uni::ipv4::formatPairs(uni::ipv4::getLocalAddressPairs()), uni::ipv4::formatPairs(expected));
    });
}

} // namespace
