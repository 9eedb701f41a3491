/*
 * Checks that the window's default data source passes on the adapters that
 * uni::getNetworkInterfaces reports. One test compares the two lists field by field, the other
 * adds an address in a network namespace and looks for it.
 */
#include "MiscUtils.h"

#include "../../../../lib/uni/netif/tests/net_namespace.h"

#include <gtest/gtest.h>

namespace {

// Address and mask have to match as text within the same entry; which adapter holds it does not
// matter.
bool lists(const std::vector<uni::NetIfInfo>& adapters, const std::string& address, const std::string& mask)
{
    for (const auto& adapter : adapters)
        for (const auto& entry : adapter.addresses)
            if (entry.address == address && entry.netMask == mask)
                return true;
    return false;
}

} // namespace

TEST(NetworkInterfacesDataSource, ListsTheAdaptersOfTheAdapterList)
{
    DefaultNetworkInterfacesDataSource source;
    // Starts with one blank entry, so a source that appended instead of replacing would fail the
    // size check.
    std::vector<uni::NetIfInfo> listed{uni::NetIfInfo{}};
    source.getNetworkInterfaces(listed);
    const auto expected = uni::getNetworkInterfaces();
    // Fatal, because the loop indexes both lists by the same position.
    ASSERT_EQ(listed.size(), expected.size());
    for (size_t i = 0; i < listed.size(); ++i) {
        EXPECT_EQ(listed[i].name, expected[i].name);
        EXPECT_EQ(listed[i].index, expected[i].index);
        ASSERT_EQ(listed[i].addresses.size(), expected[i].addresses.size());
        for (size_t k = 0; k < listed[i].addresses.size(); ++k) {
            EXPECT_EQ(listed[i].addresses[k].address, expected[i].addresses[k].address);
            EXPECT_EQ(listed[i].addresses[k].netMask, expected[i].addresses[k].netMask);
        }
    }
    EXPECT_TRUE(lists(listed, "127.0.0.1", "255.0.0.0")) << "the loopback adapter is listed";
}

TEST(NetworkInterfacesDataSource, ListsAnAddressAddedInAPrivateNamespace)
{
    IN_NET_NAMESPACE([] {
        ASSERT_TRUE(uni::test::Ip("addr add 192.0.2.10/24 dev dummy0"));
        DefaultNetworkInterfacesDataSource source;
        std::vector<uni::NetIfInfo> listed;
        source.getNetworkInterfaces(listed);
        // The /24 prefix comes back as a dotted mask: 24 one bits are three bytes of 255.
        EXPECT_TRUE(lists(listed, "192.0.2.10", "255.255.255.0"));
    });
}
