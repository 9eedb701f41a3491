#pragma once
// What the network client's tests share: a client whose node list the
// test fills, free ports, the events of a queue and the lines of the log
// server.

#include "free_ports.h"
#include "orvanet_client.h"

#include "uni_event_queue.h"
#include "uni_socket.h"
#include "uni_time.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace client_test {

using orvanet_api::ORVANetClient;
using orvanet_api::ORVANetClientConfig;
using orvanet_api::ORVANetClientNode;
using uni::ipv4::IpAddressPair;

// Only ends a broken test.
constexpr auto kBound = std::chrono::seconds(20);

inline IpAddressPair Pair(const std::string& address, const std::string& mask)
{
    return IpAddressPair(address, uni::ipv4::toAddress(mask));
}

using orvanet_test::FreeBasePort;

// True when a TCP connection to address:port is taken.
inline bool Accepts(const std::string& address, uint32_t port)
{
    uni::TCPSocket socket(uni::Socket::kReceiveSide | uni::Socket::kSendSide);
    socket.setRemoteAddress(address, static_cast<uint16_t>(port));
    const bool connected = socket.connect() == 0;
    socket.close();
    return connected;
}

// Polls until the condition holds (or the bound passed): its last value.
inline bool Eventually(const std::function<bool()>& condition)
{
    const auto deadline = std::chrono::steady_clock::now() + kBound;
    for (;;) {
        if (condition())
            return true;
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        uni::sleepMs(20);
    }
}

struct Event {
    uint32_t id = 0;
    std::vector<uint8_t> payload;
    bool operator==(const Event& other) const = default;
};

inline Event NodeEvent(uint32_t id, uint32_t node)
{
    return Event{id, {static_cast<uint8_t>(node), static_cast<uint8_t>(node >> 8), static_cast<uint8_t>(node >> 16),
                      static_cast<uint8_t>(node >> 24)}};
}

inline void PrintTo(const Event& event, std::ostream* out)
{
    *out << "event " << event.id << " (" << event.payload.size() << " bytes";
    if (event.payload.size() == 4)
        *out << ": node " << (event.payload[0] | event.payload[1] << 8);
    *out << ")";
}

// The events queued now, without waiting.
inline std::vector<Event> Drain(uni::EventQueue& queue, uint32_t firstWaitMs = 0)
{
    std::vector<Event> events;
    uint32_t id = 0, length = 0;
    uint32_t wait = firstWaitMs;
    while (queue.wait(id, length, wait) >= 0) {
        Event event{id, std::vector<uint8_t>(length)};
        if (length)
            queue.read(event.payload.data(), length);
        queue.done();
        events.push_back(event);
        wait = 0;
    }
    return events;
}

// The next event, waiting up to the bound; id 0xFFFFFFFF when none came.
inline Event NextEvent(uni::EventQueue& queue)
{
    uint32_t id = 0, length = 0;
    if (queue.wait(id, length, 20000) < 0)
        return Event{0xFFFFFFFF, {}};
    Event event{id, std::vector<uint8_t>(length)};
    if (length)
        queue.read(event.payload.data(), length);
    queue.done();
    return event;
}

// The lines the log server keeps, without their time stamps.
inline std::vector<std::string> LogLines(const ORVANetClient& client)
{
    std::vector<std::string> lines;
    for (const std::string& line : client.logServer().historyLines()) {
        const size_t at = line.find(": ");
        lines.push_back(at == std::string::npos ? line : line.substr(at + 2));
    }
    return lines;
}

// The log lines beginning with prefix, once there are count of them.
inline std::vector<std::string> WaitForLogLines(const ORVANetClient& client, const std::string& prefix, size_t count)
{
    std::vector<std::string> found;
    Eventually([&] {
        found.clear();
        for (const std::string& line : LogLines(client)) {
            if (line.rfind(prefix, 0) == 0)
                found.push_back(line);
        }
        return found.size() >= count;
    });
    return found;
}

// A client whose node list the test fills, and which records the nodes
// its base client's thread was told about.
class TestClient : public ORVANetClient {
public:
    using ORVANetClient::ORVANetClient;
    using ORVANetClient::newNodeId;
    using ORVANetClient::removeNode;

    std::shared_ptr<ORVANetClientNode> add(int32_t state, const std::string& address,
                                           const std::string& mask = "255.255.255.0", uint32_t basePort = 9237,
                                           uint32_t boards = 0)
    {
        auto node = std::make_shared<ORVANetClientNode>(this, newNodeId(), 0, boards, false);
        node->setState(state);
        node->setAddress(Pair(address, mask));
        node->setPorts(orvanet_api::ORVANetPorts(basePort));
        insertNode(node);
        return node;
    }

    std::vector<uint32_t> disconnected()
    {
        const std::lock_guard<std::mutex> lock(m_lock);
        return m_disconnected;
    }

protected:
    bool onNodeDisconnected(uint32_t nodeId) override
    {
        {
            const std::lock_guard<std::mutex> lock(m_lock);
            m_disconnected.push_back(nodeId);
        }
        return ORVANetClient::onNodeDisconnected(nodeId);
    }

private:
    std::mutex m_lock;
    std::vector<uint32_t> m_disconnected;
};

// A loopback client on its own base port: mode 0 over 127.0.0.1/8, remote
// discovery on, no local node.
inline ORVANetClientConfig LoopbackConfig(uint32_t basePort)
{
    ORVANetClientConfig config;
    config.mode = 0;
    config.basePort = static_cast<int>(basePort);
    config.addresses = {Pair("127.0.0.1", "255.0.0.0")};
    config.remoteNodes = 3;
    return config;
}

} // namespace client_test
