// The service commands of the network client, against the test peer's
// service port and against small in-test systems that misbehave.

#include "client_test_support.h"
#include "peer_process.h"

#include "orvanet_base.h"
#include "orvanet_bytes.h"
#include "uni_log.h"
#include "uni_test_scratch.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <poll.h>

#include <atomic>
#include <csignal>
#include <string>
#include <thread>

namespace {

using namespace client_test;

const bool kLogReady = uni::log::init();
const bool kNoSigpipe = std::signal(SIGPIPE, SIG_IGN) != SIG_ERR;

constexpr int kUnknownNode = 700005;
constexpr int kNotOnline = 700002;
constexpr int kOccupied = 700013;
constexpr int kFailed = 700009;

class OrvanetClientService : public UniScratchTest {
protected:
    void SetUp() override
    {
        UniScratchTest::SetUp();
        base = FreeBasePort();
        ASSERT_NE(base, 0u);
        client = std::make_unique<TestClient>(LoopbackConfig(base));
    }

    // The peer on its own base port, answering the scenario's codes.
    std::unique_ptr<orvanet_test::PeerProcess> StartPeer(uint32_t peerBase)
    {
        auto peer = std::make_unique<orvanet_test::PeerProcess>(
            ORVANET_TEST_PEER, std::vector<std::string>{"--scenario",
                                                        std::string(ORVANET_CLIENT_SCENARIOS) + "/service_commands.xml",
                                                        "--address", "127.0.0.1", "--base-port",
                                                        std::to_string(peerBase)});
        EXPECT_EQ(peer->waitFor("ready"), "ready");
        return peer;
    }

    uint32_t base = 0;
    std::unique_ptr<TestClient> client;
};

// The request's text from a peer's "rx service" line, after its id.
std::string RequestText(const std::string& line)
{
    const size_t id = line.find(" id=0x");
    return id == std::string::npos || line.size() <= id + 11 ? std::string() : line.substr(id + 11);
}

TEST_F(OrvanetClientService, CommandsReachThePeersServicePort)
{
    const uint32_t peerBase = FreeBasePort();
    ASSERT_NE(peerBase, 0u);
    auto peer = StartPeer(peerBase);
    const auto announced = client->add(ORVANetClientNode::kStateNew, "127.0.0.1", "255.0.0.0", peerBase);
    const auto occupied = client->add(ORVANetClientNode::kStateOccupied, "127.0.0.1", "255.0.0.0", peerBase);
    const auto free = client->add(ORVANetClientNode::kStateFree, "127.0.0.1", "255.0.0.0", peerBase);
    const auto elsewhere = client->add(ORVANetClientNode::kStateFree, "198.51.100.7", "255.255.255.0", peerBase);
    // No mask of its own: the local address's decides.
    const auto unmasked = client->add(ORVANetClientNode::kStateFree, "127.0.0.1", "0.0.0.0", peerBase);

    // Refused before any connection: the peer's first request is the
    // restart below.
    EXPECT_EQ(client->restartServer(99), kUnknownNode);
    EXPECT_EQ(client->setIpConfig(99, 1, "", ""), kUnknownNode);
    EXPECT_EQ(client->setIpConfig(announced->getNodeId(), 1, "127.0.0.9", "255.0.0.0"), kNotOnline);
    EXPECT_EQ(client->setIpConfig(occupied->getNodeId(), 1, "127.0.0.9", "255.0.0.0"), kOccupied);
    EXPECT_EQ(client->rebootSystem(elsewhere->getNodeId()), kFailed);
    EXPECT_EQ(client->setIpConfig(elsewhere->getNodeId(), 1, "", ""), kFailed);

    EXPECT_EQ(client->restartServer(free->getNodeId()), 0);
    EXPECT_EQ(peer->waitFor("rx service").substr(0, 29), "rx service cmd=0x11aa len=0 i") << peer->printed();
    // The scenario's own code comes back; the node forwards to the client.
    EXPECT_EQ(free->rebootSystem(), 42);
    EXPECT_EQ(peer->waitFor("rx service").substr(0, 29), "rx service cmd=0x12aa len=0 i");
    EXPECT_EQ(client->rebootSystem(unmasked->getNodeId()), 42);
    EXPECT_EQ(peer->waitFor("rx service").substr(0, 26), "rx service cmd=0x12aa len=");

    // The IP configuration: u32 0, u32 n, the document of n bytes (the peer
    // shows the text only when n is the rest of the payload).
    struct IpCase {
        int mode;
        const char* address;
        const char* netmask;
    };
    for (const IpCase& row : {IpCase{1, "192.0.2.50", "255.255.255.0"}, IpCase{-3, "192.0.2.51", ""}}) {
        SCOPED_TRACE(row.address);
        EXPECT_EQ(client->setIpConfig(free->getNodeId(), row.mode, row.address, row.netmask), 0);
        const std::string line = peer->waitFor("rx service cmd=0x13bb");
        const std::string text = RequestText(line);
        ASSERT_FALSE(text.empty()) << line;
        EXPECT_NE(line.find(" len=" + std::to_string(text.size() + 8) + " "), std::string::npos) << line;
        EXPECT_EQ(text.find('\n'), std::string::npos) << "unindented";
        pugi::xml_document document;
        ASSERT_TRUE(document.load_string(text.c_str())) << text;
        const pugi::xml_node config = document.child("Cmd").child("IPConfig");
        ASSERT_TRUE(config) << text;
        EXPECT_EQ(config.child("mode").text().as_int(0), row.mode);
        EXPECT_STREQ(config.child("address").child_value(), row.address);
        ASSERT_TRUE(config.child("netmask")) << text;
        EXPECT_STREQ(config.child("netmask").child_value(), row.netmask);
        EXPECT_EQ(config.child("netmask").first_child().empty(), std::string(row.netmask).empty());
    }
}

// A system on the service port that behaves as told for each connection.
class FakeServicePort {
public:
    enum Behaviour { CloseAtOnce, Silent, ShortAnswer, HeartbeatThenAnswer };

    FakeServicePort(uint32_t base, Behaviour behaviour) : m_behaviour(behaviour)
    {
        m_listener.setLocalAddress("127.0.0.1", static_cast<uint16_t>(base + 6));
        m_listener.setReceiveTimeout(50);
        listening = m_listener.open() == 0;
        m_thread = std::thread([this] { serve(); });
    }
    ~FakeServicePort()
    {
        m_stop = true;
        m_thread.join();
    }

    bool listening = false;
    static constexpr int32_t kAnswer = 7;

private:
    void serve()
    {
        while (!m_stop) {
            pollfd p{m_listener.descriptor(), POLLIN, 0};
            if (poll(&p, 1, 50) <= 0)
                continue;
            uni::TCPSocket connection(0);
            if (connection.accept(m_listener) != 0)
                continue;
            std::vector<uint8_t> buffer;
            uint16_t command = 0;
            uint32_t length = 0;
            if (m_behaviour == CloseAtOnce || ORVANetBase::readControlPacket(&connection, buffer, command, length) <= 0)
                continue;
            const auto reply = [&](uint16_t code, uint32_t size) {
                std::vector<uint8_t> answer(4);
                orvanet_api::bytes::put32(answer.data(), static_cast<uint32_t>(kAnswer));
                ORVANetBase::writeControlPacket(&connection, answer, code, size);
            };
            if (m_behaviour == ShortAnswer)
                reply(static_cast<uint16_t>(command | 0x4000), 2);
            if (m_behaviour == HeartbeatThenAnswer) {
                reply(static_cast<uint16_t>(command | 0x2000), 4);
                reply(command, 4);
                reply(static_cast<uint16_t>(command | 0x4000), 4);
            }
            // Silent (and the others once done): hold the connection until
            // the client gives up.
            while (!m_stop) {
                pollfd q{connection.descriptor(), POLLIN, 0};
                if (poll(&q, 1, 50) > 0)
                    break;
            }
        }
    }

    const Behaviour m_behaviour;
    uni::TCPSocket m_listener{uni::Socket::kListening | uni::Socket::kReuseAddress};
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

TEST_F(OrvanetClientService, MisbehavingSystemsGiveTheFailureCode)
{
    struct Case {
        const char* name;
        FakeServicePort::Behaviour behaviour;
        int expected;
    } const cases[] = {
        {"closes without an answer", FakeServicePort::CloseAtOnce, kFailed},
        {"answers too short", FakeServicePort::ShortAnswer, kFailed},
        {"never answers (receive time-out)", FakeServicePort::Silent, kFailed},
        {"a heartbeat and a stray packet first", FakeServicePort::HeartbeatThenAnswer, FakeServicePort::kAnswer},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        const uint32_t systemBase = FreeBasePort();
        ASSERT_NE(systemBase, 0u);
        FakeServicePort system(systemBase, row.behaviour);
        ASSERT_TRUE(system.listening);
        const auto node = client->add(ORVANetClientNode::kStateFree, "127.0.0.1", "255.0.0.0", systemBase);
        EXPECT_EQ(client->restartServer(node->getNodeId()), row.expected);
    }
    // Nobody listening at all.
    const uint32_t nobody = FreeBasePort();
    const auto node = client->add(ORVANetClientNode::kStateFree, "127.0.0.1", "255.0.0.0", nobody);
    EXPECT_EQ(client->rebootSystem(node->getNodeId()), kFailed);
}

} // namespace
