// The network client: configuration, start and stop, the local node, the
// node list with its events, sessions, error texts, log lines and address
// changes.

#include "client_test_support.h"
#include "log_viewer.h"
#include "net_namespace.h"

#include "orvan_client_node_wrapper.h"
#include "simulated_boards.h"
#include "uni_log.h"
#include "uni_test_scratch.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <dirent.h>
#include <net/if.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

using namespace client_test;
using orvanet_api::EVENT_GOV_LOCNODE_SCAN_FINISHED;
using orvanet_api::EVENT_GOV_NODE_ADDED;
using orvanet_api::EVENT_GOV_NODE_DISCOVERED;
using orvanet_api::ORVANetPorts;
using orvanet_api::PortRecord;
using ::testing::HasSubstr;

const bool kLogReady = uni::log::init();

// True while a socket of this thread's network namespace listens on
// address:port.
bool Listening(const std::string& address, uint32_t port)
{
    char wanted[32];
    std::snprintf(wanted, sizeof wanted, "%08X:%04X", uni::ipv4::toAddress(address), port);
    std::ifstream table("/proc/thread-self/net/tcp");
    std::string line;
    std::getline(table, line);
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state;
        fields >> slot >> local >> remote >> state;
        if (local == wanted && state == "0A")
            return true;
    }
    return false;
}

// The threads of this process now. A thread made and joined first lets
// the runtime start what it starts with the first thread (a sanitizer's
// own), so that only the client's threads are counted.
size_t ThreadCount()
{
    static const bool warmedUp = [] {
        std::thread([] {}).join();
        return true;
    }();
    static_cast<void>(warmedUp);
    size_t count = 0;
    if (DIR* tasks = opendir("/proc/self/task")) {
        while (const dirent* entry = readdir(tasks))
            count += entry->d_name[0] != '.' ? 1 : 0;
        closedir(tasks);
    }
    return count;
}

// ---------------------------------------------------------------- configuration

struct ConfigCase {
    const char* name;
    int mode;
    bool withBasePort;
    int remoteNodes;
    int localNodes;
    // Expected: the port record from the base port (else the default one),
    // which address list, the monitor, the main-loop mode.
    bool portsFromBase;
    enum { Given, AllLocal, None } addresses;
    bool monitor;
    int loopMode;
};

const ConfigCase kConfigCases[] = {
    {"defaults", 0, false, 3, 0, false, ConfigCase::Given, false, 2},
    {"base port", 0, true, 3, 1, true, ConfigCase::Given, false, 3},
    {"every local address", 1, false, 1, 0, false, ConfigCase::AllLocal, true, 2},
    {"no local address", 5, true, 2, 2, true, ConfigCase::None, false, 3},
    {"network off keeps the default ports", 0, true, 0, 2, false, ConfigCase::None, false, 1},
    {"network off follows no address", 1, true, 0, 0, false, ConfigCase::None, false, 0},
};

TEST(OrvanetClientNamespace, ConfigurationReachesEveryServer)
{
    IN_NET_NAMESPACE([] {
        ASSERT_TRUE(uni::test::Ip("addr add 192.0.2.1/24 dev dummy0"));
        const std::vector<IpAddressPair> given{Pair("192.0.2.1", "255.255.255.0")};
        const uint32_t base = 20000;
        for (const ConfigCase& row : kConfigCases) {
            SCOPED_TRACE(row.name);
            ORVANetClientConfig config;
            config.mode = row.mode;
            config.basePort = row.withBasePort ? static_cast<int>(base) : 0;
            config.addresses = given;
            config.remoteNodes = row.remoteNodes;
            config.localNodes = row.localNodes;
            ORVANetClient client(config);

            const PortRecord ports = row.portsFromBase ? ORVANetPorts(base).record() : PortRecord{};
            std::vector<IpAddressPair> addresses;
            if (row.addresses == ConfigCase::Given)
                addresses = given;
            else if (row.addresses == ConfigCase::AllLocal)
                addresses = uni::ipv4::getLocalAddressPairs();
            EXPECT_EQ(client.currentConfig().ports, ports);
            EXPECT_EQ(client.currentConfig().addresses, addresses);
            EXPECT_EQ(client.activeAddressMode(), row.mode);
            EXPECT_EQ(client.dataClient().ipConfig().ports, ports);
            EXPECT_EQ(client.dataClient().ipConfig().addresses, addresses);
            EXPECT_EQ(client.logServer().ipConfig().ports, ports);
            EXPECT_EQ(client.logServer().ipConfig().addresses, addresses);
            EXPECT_EQ(client.isMonitorStarted(), row.monitor);
            EXPECT_EQ(client.activeMode(), row.loopMode);
            EXPECT_EQ(client.config().keepNodes, false);
            EXPECT_FALSE(client.acceptEmptyNodes);
        }
    });
}

// ---------------------------------------------------------------- start and stop

TEST(OrvanetClient, StartRunsTheServersAndAnswersTheBaseClientsResult)
{
    const uint32_t base = FreeBasePort();
    ASSERT_NE(base, 0u);
    for (const bool identTaken : {false, true}) {
        SCOPED_TRACE(identTaken ? "ident port taken" : "ident port free");
        // A socket without address reuse keeps the ident socket off its port.
        uni::UDPSocket holder(uni::Socket::kReceiveSide);
        holder.setLocalAddress("0.0.0.0", static_cast<uint16_t>(base + 2));
        if (identTaken) {
            ASSERT_EQ(holder.open(), 0);
        }
        const size_t before = ThreadCount();
        {
            ORVANetClient client(LoopbackConfig(base));
            const int started = client.start();
            if (identTaken)
                EXPECT_LT(started, 0);
            else
                EXPECT_EQ(started, 0);
            EXPECT_EQ(client.getState() == uni::Thread::Running, !identTaken);
            EXPECT_EQ(client.logServer().getState(), uni::Thread::Running);
            EXPECT_EQ(client.dataClient().getState(), uni::Thread::Running);
            EXPECT_TRUE(Accepts("127.0.0.1", base + 10));
            EXPECT_TRUE(Accepts("127.0.0.1", base + 5));
        }
        // The client's threads ended with it.
        EXPECT_TRUE(Eventually([&] { return ThreadCount() <= before; })) << ThreadCount() << " > " << before;
        holder.close();
    }
}

TEST(OrvanetClient, ADestroyedClientThatNeverRanPostsNothing)
{
    const uint32_t base = FreeBasePort();
    ASSERT_NE(base, 0u);
    uni::EventQueue queue;
    const size_t before = ThreadCount();
    {
        // Never started, with a queue; then started, without one.
        ORVANetClientConfig config = LoopbackConfig(base);
        config.localNodes = 2;
        TestClient client(config);
        client.add(ORVANetClientNode::kStateFree, "127.0.0.2");
        client.attachEventQueue(&queue);
        Drain(queue);
    }
    {
        ORVANetClient client(LoopbackConfig(base));
        EXPECT_EQ(client.start(), 0);
    }
    EXPECT_TRUE(Eventually([&] { return ThreadCount() <= before; }));
    EXPECT_EQ(Drain(queue, 200), std::vector<Event>{});
}

// ---------------------------------------------------------------- local node

class OrvanetClientLocal : public UniScratchTest {
protected:
    void SetUp() override
    {
        UniScratchTest::SetUp();
        SetEnv("VTPXI_API_LIBRARY", VTPXI_API_LIBRARY);
        std::filesystem::copy_file(ORVAN_DEMO_CONFIG, temp / "vtpxi_api_config.xml");
    }
};

TEST_F(OrvanetClientLocal, SimulatedBoardsMakeTheLocalNode)
{
    const uint32_t base = FreeBasePort();
    ASSERT_NE(base, 0u);
    for (const int localNodes : {2, 1}) {
        SCOPED_TRACE("localNodes " + std::to_string(localNodes));
        ORVANetClientConfig config = LoopbackConfig(base);
        config.remoteNodes = 0;
        config.localNodes = localNodes;
        uni::EventQueue queue;
        ORVANetClient client(config);
        client.attachEventQueue(&queue);
        ASSERT_EQ(client.start(), 0);
        std::vector<Event> events;
        for (Event event = NextEvent(queue); event.id != 0xFFFFFFFF; event = NextEvent(queue)) {
            events.push_back(event);
            if (event.id == EVENT_GOV_LOCNODE_SCAN_FINISHED)
                break;
        }
        if (localNodes == 2) {
            // A fresh client's first id.
            EXPECT_EQ(events, (std::vector<Event>{NodeEvent(EVENT_GOV_NODE_ADDED, 1),
                                                  Event{EVENT_GOV_LOCNODE_SCAN_FINISHED, {}}}));
            ASSERT_NE(client.localNode(), nullptr);
            EXPECT_EQ(client.localNode()->getNodeId(), 1u);
            EXPECT_TRUE(client.localNode()->isSimulation());
            // The local node is not listed.
            EXPECT_EQ(client.getNode(1), nullptr);
            EXPECT_EQ(client.claimNode(1), nullptr);
        } else {
            EXPECT_EQ(events, (std::vector<Event>{Event{EVENT_GOV_LOCNODE_SCAN_FINISHED, {}}}));
            EXPECT_EQ(client.localNode(), nullptr);
        }
    }
}

TEST_F(OrvanetClientLocal, AClientThatGoesLeavesNoStartedDeviceApiBehind)
{
    // A client's local discovery starts the device API on the demo system.
    {
        ORVANetClientConfig config = LoopbackConfig(FreeBasePort());
        config.remoteNodes = 0;
        config.localNodes = 2;
        uni::EventQueue queue;
        ORVANetClient client(config);
        client.attachEventQueue(&queue);
        ASSERT_EQ(client.start(), 0);
        for (Event event = NextEvent(queue); event.id != 0xFFFFFFFF; event = NextEvent(queue)) {
            if (event.id == EVENT_GOV_LOCNODE_SCAN_FINISHED)
                break;
        }
        ASSERT_NE(client.localNode(), nullptr);
    }
    // Once it is gone, the next start reads the configuration in force
    // now: two simulated boards instead of the demo's.
    std::filesystem::remove(temp / "vtpxi_api_config.xml");
    orvanet_test::WriteSimulatedConfig(documents);
    orvanet_api::ORVANetLocalClientNode local(0, false);
    ASSERT_EQ(local.connect(), 0);
    EXPECT_EQ(local.getBoardCount(), orvanet_test::kSimulatedBoards);
    local.disconnect();
}

// ---------------------------------------------------------------- node list

class OrvanetClientList : public ::testing::Test {
protected:
    void SetUp() override
    {
        base = FreeBasePort();
        ASSERT_NE(base, 0u);
        client = std::make_unique<TestClient>(LoopbackConfig(base));
    }

    uint32_t base = 0;
    std::unique_ptr<TestClient> client;
};

TEST_F(OrvanetClientList, AttachReplaysTheLocalNodeAndTheListedNodes)
{
    // Without a queue: the two lines, nothing posted.
    client->attachEventQueue(nullptr);
    EXPECT_EQ(WaitForLogLines(*client, "##ONC## attachEventQueue", 2),
              (std::vector<std::string>{"##ONC## attachEventQueue enter", "##ONC## attachEventQueue exit"}));

    client->initLocalClientNode(true);
    const uint32_t local = client->localNode()->getNodeId();
    const auto announced = client->add(ORVANetClientNode::kStateNew, "10.0.0.2");
    const auto occupied = client->add(ORVANetClientNode::kStateOccupied, "10.0.0.3");
    const auto free = client->add(ORVANetClientNode::kStateFree, "10.0.0.4");
    const std::vector<Event> expected{NodeEvent(EVENT_GOV_NODE_ADDED, local),
                                      NodeEvent(EVENT_GOV_NODE_DISCOVERED, announced->getNodeId()),
                                      NodeEvent(EVENT_GOV_NODE_ADDED, occupied->getNodeId()),
                                      NodeEvent(EVENT_GOV_NODE_ADDED, free->getNodeId())};
    std::vector<std::string> lines;
    for (const auto& [node, name] : {std::pair{announced, "EVENT_GOV_NODE_DISCOVERED"},
                                     std::pair{occupied, "EVENT_GOV_NODE_ADDED"},
                                     std::pair{free, "EVENT_GOV_NODE_ADDED"}}) {
        lines.push_back(std::string("##ONC## event ") + name + " sent: node: " + std::to_string(node->getNodeId()) +
                        " [" + node->getAddress() + "]  scan_state:" + std::to_string(node->getState()));
    }

    uni::EventQueue queue;
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE("attach " + std::to_string(round));
        client->attachEventQueue(&queue);
        EXPECT_EQ(Drain(queue), expected);
        const std::vector<std::string> events = WaitForLogLines(*client, "##ONC## event", lines.size() * round);
        ASSERT_EQ(events.size(), lines.size() * round);
        EXPECT_EQ(std::vector<std::string>(events.end() - 3, events.end()), lines);
        EXPECT_EQ(WaitForLogLines(*client, "##ONC## attachEventQueue", 2 + 2 * round).size(), 2u + 2 * round);
    }
    client->attachEventQueue(nullptr);
}

TEST_F(OrvanetClientList, LookupAndClaim)
{
    const auto first = client->add(ORVANetClientNode::kStateFree, "10.0.0.2");
    const auto second = client->add(ORVANetClientNode::kStateNew, "10.0.0.3");
    EXPECT_EQ(first->getNodeId(), 1u);
    EXPECT_EQ(second->getNodeId(), 2u);

    EXPECT_EQ(client->getNode(2), second);
    EXPECT_TRUE(second->isIdle()) << "a lookup claims nothing";
    EXPECT_EQ(client->claimNode(2), second.get());
    EXPECT_FALSE(second->isIdle());
    EXPECT_TRUE(first->isIdle());
    second->unclaim();
    EXPECT_TRUE(second->isIdle());

    for (const uint32_t unknown : {0u, 3u, 0xFFFFFFFFu}) {
        EXPECT_EQ(client->getNode(unknown), nullptr) << unknown;
        EXPECT_EQ(client->claimNode(unknown), nullptr) << unknown;
    }
    ASSERT_TRUE(client->removeNode(2));
    EXPECT_FALSE(client->removeNode(2));
    EXPECT_EQ(client->getNode(2), nullptr);
    EXPECT_EQ(client->claimNode(2), nullptr);
    EXPECT_EQ(client->getNode(1), first);
}

TEST_F(OrvanetClientList, AReleasedIdComesBackAfterTheFreeOnes)
{
    std::vector<uint32_t> ids;
    for (int i = 0; i < 3; ++i)
        ids.push_back(client->add(ORVANetClientNode::kStateNew, "10.0.0.9")->getNodeId());
    EXPECT_EQ(ids, (std::vector<uint32_t>{1, 2, 3}));
    ASSERT_TRUE(client->removeNode(3));
    // Every further id until the released one is new.
    std::vector<uint32_t> later;
    while (later.size() < 200 && (later.empty() || later.back() != 3))
        later.push_back(client->newNodeId());
    ASSERT_EQ(later.back(), 3u);
    EXPECT_GT(later.size(), 1u);
    for (size_t i = 0; i + 1 < later.size(); ++i)
        EXPECT_EQ(later[i], 4 + i);
}

// ---------------------------------------------------------------- sessions

TEST_F(OrvanetClientList, SessionsAndDataConnectionsFollowTheNode)
{
    ASSERT_EQ(client->start(), 0);
    const auto node = client->add(ORVANetClientNode::kStateFree, "127.0.0.7", "255.0.0.0", base, 2);
    const uint32_t id = node->getNodeId();
    const uint64_t session = 0x0123456789ABCDEFull;
    node->setSessionValue(session);
    EXPECT_EQ(client->getSession("127.0.0.7"), 0u);

    client->nodeConnected(id);
    EXPECT_EQ(client->getSession("127.0.0.7"), session);
    EXPECT_EQ(client->getSession("127.0.0.8"), 0u);
    EXPECT_TRUE(Eventually([&] { return client->dataClient().findNode(id) != nullptr; }));
    EXPECT_EQ(WaitForLogLines(*client, "##DC## NODE " + std::to_string(id) + ": node connected", 1),
              std::vector<std::string>{"##DC## NODE " + std::to_string(id) + ": node connected [127.0.0.7]"});

    client->nodeDisconnected(id);
    EXPECT_TRUE(Eventually([&] { return client->dataClient().findNode(id) == nullptr; }));
    EXPECT_TRUE(Eventually([&] { return client->disconnected() == std::vector<uint32_t>{id}; }));

    // The value outlives the node; the next node at that address replaces it.
    ASSERT_TRUE(client->removeNode(id));
    EXPECT_EQ(client->getSession("127.0.0.7"), session);
    const auto next = client->add(ORVANetClientNode::kStateFree, "127.0.0.7", "255.0.0.0", base, 1);
    next->setSessionValue(session + 1);
    client->nodeConnected(next->getNodeId());
    EXPECT_EQ(client->getSession("127.0.0.7"), session + 1);
    // A node the client does not list records nothing.
    client->nodeConnected(77);
    EXPECT_EQ(client->dataClient().findNode(77), nullptr);
}

// ---------------------------------------------------------------- texts and lines

TEST_F(OrvanetClientList, ErrorTextsComeFromTheClientsTable)
{
    std::string text = "before";
    EXPECT_EQ(client->getErrorText(256, text), 0);
    EXPECT_EQ(text, "ERR_BOARD_NOT_FOUND (0x0100)");
    text = "kept";
    EXPECT_EQ(client->getErrorText(2, text), -5);
    EXPECT_EQ(text, "kept");
    // A remote node answers from the same table without its system.
    const auto node = client->add(ORVANetClientNode::kStateFree, "10.0.0.2");
    EXPECT_EQ(node->ErrorConstantToString(256, text), 0);
    EXPECT_EQ(text, "ERR_BOARD_NOT_FOUND (0x0100)");
    EXPECT_EQ(node->ErrorConstantToString(2, text), 700002);
}

TEST_F(OrvanetClientList, WrittenLinesReachALogViewer)
{
    logtest::LogViewer viewer;
    ASSERT_TRUE(viewer.Connect("127.0.0.1", static_cast<uint16_t>(base + 5)));
    // The history comes first; then the new lines.
    client->writeLog("first line of the test");
    client->writeLog("second line of the test");
    std::vector<std::string> seen;
    EXPECT_TRUE(Eventually([&] {
        const logtest::LogViewer::Packet packet = viewer.Read();
        for (const std::string& line : packet.lines) {
            if (line.find("line of the test") != std::string::npos)
                seen.push_back(line.substr(line.find(": ") + 2));
        }
        return seen.size() >= 2 || packet.command == 0;
    }));
    EXPECT_EQ(seen, (std::vector<std::string>{"first line of the test", "second line of the test"}));
    viewer.SendClose();
}

// ---------------------------------------------------------------- address changes

TEST(OrvanetClientNamespace, AddressChangesMoveTheListeners)
{
    IN_NET_NAMESPACE([] {
        const uint32_t base = 21000;
        ORVANetClientConfig config;
        config.mode = 1;
        config.basePort = static_cast<int>(base);
        config.remoteNodes = 3;
        ORVANetClient client(config);
        ASSERT_TRUE(client.isMonitorStarted());
        ASSERT_EQ(client.start(), 0);
        EXPECT_FALSE(Accepts("192.0.2.9", base + 5));

        ASSERT_TRUE(uni::test::Ip("addr add 192.0.2.9/24 dev dummy0"));
        EXPECT_TRUE(Eventually([&] { return Listening("192.0.2.9", base + 5); })) << "log server";
        EXPECT_TRUE(Eventually([&] { return Listening("192.0.2.9", base + 10); })) << "data client";
        EXPECT_TRUE(Accepts("192.0.2.9", base + 5));
        EXPECT_TRUE(Accepts("192.0.2.9", base + 10));

        ASSERT_TRUE(uni::test::Ip("addr del 192.0.2.9/24 dev dummy0"));
        EXPECT_TRUE(Eventually([&] { return !Listening("192.0.2.9", base + 5); })) << "log server";
        EXPECT_TRUE(Eventually([&] { return !Listening("192.0.2.9", base + 10); })) << "data client";
        // The loopback listeners stay.
        EXPECT_TRUE(Listening("127.0.0.1", base + 5));
        EXPECT_TRUE(Listening("127.0.0.1", base + 10));
    });
}

} // namespace
