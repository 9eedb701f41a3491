// The remote node's bookkeeping: what the network client keeps on it.

#include "client_test_support.h"

#include <gtest/gtest.h>

namespace {

using namespace client_test;
using orvanet_api::ORVANetPorts;

TEST(OrvanetClientNode, StatesAndMarks)
{
    ORVANetClientNode node(nullptr, 7, 0, 0, true);
    EXPECT_EQ(node.getNodeId(), 7u);
    EXPECT_EQ(node.getState(), ORVANetClientNode::kStateNew);
    EXPECT_TRUE(node.isSimulation());
    EXPECT_FALSE(node.isLocal());
    EXPECT_EQ(node.getName(), "[RemoteNode]");
    // Online in states 3 and 5 only; values above 5 are ignored.
    struct Step {
        int state;
        int32_t kept;
        bool online;
    };
    for (const Step& step : {Step{3, 3, true}, Step{5, 5, true}, Step{6, 5, true}, Step{0, 0, false},
                             Step{2, 2, false}, Step{1, 1, false}}) {
        node.setState(step.state);
        EXPECT_EQ(node.getState(), step.kept) << step.state;
        EXPECT_EQ(node.isOnline(), step.online) << step.state;
    }
    EXPECT_FALSE(node.isRemoved());
    node.setRemoved(true);
    EXPECT_TRUE(node.isRemoved());

    EXPECT_TRUE(node.isIdle());
    EXPECT_TRUE(node.claim()) << "idle before";
    EXPECT_FALSE(node.claim()) << "already in use";
    EXPECT_FALSE(node.isIdle());
    node.disconnect();
    EXPECT_FALSE(node.isIdle()) << "a disconnect gives back one claim, its caller's";
    node.unclaim();
    EXPECT_TRUE(node.isIdle()) << "both claims given back";
    node.unclaim();
    EXPECT_TRUE(node.claim()) << "an unclaim of an idle node counts for nothing";
    node.disconnect();
    EXPECT_TRUE(node.isIdle());

    EXPECT_EQ(node.getSessionValue(), 0u);
    node.setSessionValue(0xFEDCBA9876543210ull);
    EXPECT_EQ(node.getSessionValue(), 0xFEDCBA9876543210ull);
    // No control connection yet, and no client to send service commands.
    EXPECT_FALSE(node.isConnected());
    EXPECT_EQ(node.connect(), 700002);
    EXPECT_EQ(node.restartServer(), 700002);
}

TEST(OrvanetClientNode, RecordsAreMadeOnce)
{
    ORVANetClientNode node(nullptr, 1, 2, 3, false);
    EXPECT_EQ(node.getBoardCount(), 3);
    EXPECT_EQ(node.getEnclosureCount(), 2);
    node.setBoardCount(5);
    node.setEnclosureCount(4);
    EXPECT_EQ(node.getBoardCount(), 3);
    EXPECT_EQ(node.getEnclosureCount(), 2);
    for (uint32_t i = 0; i < 3; ++i) {
        ASSERT_NE(node.getBoard(i), nullptr);
        EXPECT_EQ(node.getBoard(i)->index, i);
    }
    EXPECT_EQ(node.getBoard(3), nullptr);
    EXPECT_EQ(node.getBoard(0xFFFFFFFF), nullptr);
    node.getBoard(1)->propertiesXml = "<Board/>";
    EXPECT_EQ(node.getBoardPropertiesXml(1), "<Board/>");
    EXPECT_EQ(node.getBoardPropertiesXml(3), "");

    ASSERT_NE(node.getEnclosure(0), nullptr);
    node.getEnclosure(0)->serial = "ENC-9";
    node.getEnclosure(1)->name = "Rack";
    node.getEnclosure(1)->slotCount = 18;
    EXPECT_EQ(node.getEnclosureSerial(), "ENC-9");
    EXPECT_EQ(node.getEnclosureName(1), "Rack");
    EXPECT_EQ(node.getEnclosureSlotCount(1), 18u);
    EXPECT_EQ(node.getEnclosure(2), nullptr);
    EXPECT_EQ(node.getEnclosureName(2), "");

    // A node made without records takes them with the first nonzero count.
    ORVANetClientNode empty(nullptr, 2, 0, 0, false);
    EXPECT_EQ(empty.getEnclosureSerial(), "");
    empty.setBoardCount(0);
    empty.setBoardCount(2);
    empty.setBoardCount(4);
    EXPECT_EQ(empty.getBoardCount(), 2);
}

TEST(OrvanetClientNode, AddressesAndPorts)
{
    ORVANetClientNode node(nullptr, 1, 0, 0, false);
    EXPECT_EQ(node.getPorts(), ORVANetPorts());
    node.setPorts(ORVANetPorts(9300));
    EXPECT_EQ(node.getPorts().dataPort, 9310u);

    node.setAddress(Pair("127.0.0.9", "255.0.0.0"));
    EXPECT_EQ(node.getAddress(), "127.0.0.9");
    EXPECT_EQ(node.getNetMask(), "255.0.0.0");
    EXPECT_EQ(node.getNetMaskValue(), uni::ipv4::toAddress("255.0.0.0"));

    // Known pairs without duplicates; the local address is the machine's
    // address in the pair's network, with the pair's mask.
    node.guessLocalIpAddress(Pair("127.0.0.9", "255.255.0.0"));
    EXPECT_EQ(node.getLocalAddress(), "127.0.0.1");
    EXPECT_EQ(node.getLocalNetMask(), "255.255.0.0");
    node.guessLocalIpAddress(Pair("198.51.100.7", "255.255.255.0"));
    EXPECT_EQ(node.getLocalAddress(), "127.0.0.1") << "no local address there: unchanged";
    node.addAddress(Pair("127.0.0.9", "255.255.0.0"));
    node.addAddress(Pair("127.0.0.9", "255.0.0.0"));
    EXPECT_EQ(node.getAddresses(), (std::vector<IpAddressPair>{Pair("127.0.0.9", "255.255.0.0"),
                                                               Pair("198.51.100.7", "255.255.255.0"),
                                                               Pair("127.0.0.9", "255.0.0.0")}));

    orvanet_api::ORVANetNodeAnnouncement announced;
    announced.apiVersion = "2.5.1";
    announced.serverVersion = "1.4";
    announced.dhcp = 1;
    announced.syncState = orvanet_api::ORVANET_SYNC_SLAVE;
    node.setAnnouncement(announced);
    node.setAnnouncedName("Rack 2");
    EXPECT_EQ(node.getApiVersion(), "2.5.1");
    EXPECT_EQ(node.getServerVersion(), "1.4");
    EXPECT_EQ(node.getDhcpFlag(), 1);
    EXPECT_EQ(node.getSyncState(), orvanet_api::ORVANET_SYNC_SLAVE);
    EXPECT_EQ(node.getName(), "Rack 2");
}

} // namespace
