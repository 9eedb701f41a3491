#pragma once
// The control role of the test peer: TCP on the base port, one connection
// at a time, every control command answered with all the fields of its
// answer, from the scenario's rules or, with the device API, from a local
// node over the simulated boards.

#include <pugixml.hpp>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace orvanet_api {
class ORVANetIfClientNode;
}

namespace uni {
class TCPSocket;
}

namespace orvanet_peer {

using Bytes = std::vector<uint8_t>;

// Every printed line goes out whole, under one lock.
void say(const std::string& line);
std::string hex16(uint32_t value);
// False under --quiet: the lines of single packets ("rx ...", "tx ...")
// are then neither printed nor built.
bool packetLinesShown();

// Reads one control packet and checks its digest. On success line holds
// "rx <role> cmd=0x%04x len=%u id=0x%04x" (not yet printed, so the role
// can add the fields it knows; left empty when packet lines are not
// shown); a bad digest or an oversized length is printed here. False when the connection ended or the packet was bad.
bool readControl(uni::TCPSocket& connection, const char* role, uint16_t& command, Bytes& payload,
                 std::string& line);
// The text of a text request (4 bytes, u32 n, n bytes), "" when the
// payload is not one.
std::string requestText(const Bytes& payload);

enum class Fault { None, Silence, CloseMidAnswer, BadDigest, Short, OversizedLength, WrongAnswerCommand };

// How the peer answers one command code.
struct ControlRule {
    int32_t result = 0;
    std::vector<int64_t> values; // the answer's value fields in order; missing ones are 0
    std::string text;            // the text of a text answer
    uint32_t delayMs = 0;        // wait before answering
    uint32_t heartbeatMs = 0;    // heartbeat interval while waiting, 0 none
    Fault fault = Fault::None;
};

struct ControlScenario {
    std::map<uint16_t, ControlRule> rules;
    std::map<uint32_t, std::string> boardProperties; // board index -> document
    uint64_t session = 0;
};

// Reads the <control>, <board> and <session> elements below root.
bool loadControlScenario(const pugi::xml_node& root, ControlScenario& scenario, std::string& why);

class ControlRole {
public:
    // deviceApi, when given, answers the device-API commands; not owned.
    ControlRole(ControlScenario scenario, orvanet_api::ORVANetIfClientNode* deviceApi);
    ~ControlRole();

    int bind(const std::string& address, uint16_t port, std::string& why);
    // The thread body: accepts and serves connections until stop is set.
    void run(const std::atomic<bool>& stop);
    // Ends the current connection (the action close-control).
    bool closeControl(std::string& why);
    // Wakes a delayed answer so the thread sees stop.
    void wake();

private:
    struct Outcome {
        int32_t result = 0;
        std::vector<int64_t> values;
        std::string text;
    };

    void serve(const std::shared_ptr<uni::TCPSocket>& connection, const std::atomic<bool>& stop);
    // False when the connection is to end after this request.
    bool handle(uni::TCPSocket& connection, uint16_t command, const Bytes& payload, std::string line,
                const std::atomic<bool>& stop);
    void scripted(uint16_t command, const Bytes& request, const ControlRule& rule, Outcome& outcome) const;
    // The answer of the device-API commands, from the local node.
    void fromDeviceApi(uint16_t command, const Bytes& request, Outcome& outcome);
    // The device API's answer worked out beside the serving thread, which
    // keeps the request alive with a heartbeat every kDeviceApiHeartbeatMs
    // while it waits, as a remote system does for a command that outlasts
    // the client's receive time-out; false when a heartbeat could not be
    // sent.
    bool fromDeviceApiAlive(uni::TCPSocket& connection, uint16_t command, const Bytes& request);
    // One heartbeat of command; false when it could not be sent.
    bool heartbeat(uni::TCPSocket& connection, uint16_t command);
    // Waits the rule's delay with its heartbeats; false when the connection
    // was closed or the peer stops meanwhile.
    bool delay(uni::TCPSocket& connection, uint16_t command, const ControlRule& rule, const std::atomic<bool>& stop);
    bool deliver(uni::TCPSocket& connection, uint16_t command, const Bytes& answer, Fault fault);
    bool closed();

    // Half the client's receive time-out.
    static constexpr uint32_t kDeviceApiHeartbeatMs = 500;

    const ControlScenario m_scenario;
    orvanet_api::ORVANetIfClientNode* const m_deviceApi;
    std::unique_ptr<uni::TCPSocket> m_listener;
    std::mutex m_lock;
    std::condition_variable m_wake;
    std::shared_ptr<uni::TCPSocket> m_connection; // the one being served
    bool m_closeAsked = false;
    // Reused from one answer to the next (only the serving thread uses them).
    Outcome m_outcome;
    Bytes m_answer;
    Bytes m_packet;
};

} // namespace orvanet_peer
