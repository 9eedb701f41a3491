// A scripted remote system for the network client's tests. It reads one
// scenario file describing the system, binds its sockets, prints "ready",
// and then answers what arrives and runs the action lines of its standard
// input. Every received packet gives one "rx <role> ..." line.
//
//   orvanet_test_peer --scenario FILE [--address A] [--base-port P] [--device-api] [--quiet]
//
// Scenario (XML):
//   <scenario>
//     <discovery mode="answer|silent"/>
//     <answer>document text</answer>          sent as the type-3 answer
//     <announcement>document text</announcement>  sent by "announce"
//   </scenario>
// The documents are taken literally, so a scenario can hold malformed
// ones; a well-formed answer gets its client-addr set to the requester.
//
// Service rules, one per command (default result 0):
//     <service command="0x11AA" result="0"/>
// The service role (TCP, base port + 6) answers each request of a
// connection with command | 0x4000 and the rule's result code.
//
// The control role (TCP, base port) serves one connection at a time. Each
// command C is answered with C | 0x4000 and every field of its answer,
// from the command's rule (default: result 0, zero fields, empty text):
//     <control command="0x0031" result="0" values="V1 V2 ..."
//              delay-ms="3000" heartbeat-ms="500" fault="none">text</control>
//     <board index="0">board-properties document</board>
//     <session>64-bit value answered to the client handshake</session>
// While a rule delays, a heartbeat C | 0x2000 goes out at its interval.
// Faults: none, silence (no answer), close-mid-answer, bad-digest, short
// (a well-framed answer with half its fields' bytes), oversized-length
// (a header announcing 0xFFFFFFF0 bytes), wrong-answer-command. CTRL_CLOSE
// (1) ends the connection. With --device-api the device-API commands and
// the board properties are answered by a local node over this machine's
// device API; delay, heartbeats and faults still come from the rules.
//
// Actions (one a line; each ends with "done <action>" or "error ..."):
//   announce ADDRESS PORT
//   connect-data HOST PORT [VERSION] [CLAIM-ADDRESS]
//   send BOARD KIND COUNTER (--bytes N | --hex H) [--digest]
//   status BOARD CODE [COUNT]
//   stream BOARD KIND BLOCK COUNT [--digest]
//   drop-data
//   close-control
//   quit
//
// The discovery role answers only requests whose sender and net-addr are
// loopback addresses or lie in 192.0.2.0/24, the network of the test
// namespaces, so that a test never answers the machine's real network.

#include "orvanet_base.h"
#include "orvanet_bytes.h"
#include "orvanet_protocol.h"
#include "peer_control.h"

#include "orvan_client_node_wrapper.h"

#include "uni_ipv4.h"
#include "uni_socket.h"

#include <pugixml.hpp>

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace orvanet_peer {

namespace {
// Held for a whole line, since the role threads, the data reader and the main thread all print.
std::mutex g_printLock;
// --quiet: the lines of single packets ("rx ...", "tx ...") are not
// printed, so that a long run needs nobody reading them.
std::atomic<bool> g_quiet{false};
} // namespace

// Lets a caller skip building a line that say() would drop, as serviceLoop() does with the request
// text. The flag guards no other data, so relaxed order is enough.
bool packetLinesShown() { return !g_quiet.load(std::memory_order_relaxed); }

// Prints one line whole. Under --quiet only lines that begin with "rx " or "tx " are dropped;
// "ready", "done", "error" and "overflow" lines still come out, so a test can go on waiting for
// them.
void say(const std::string& line)
{
    if (g_quiet.load() && (line.rfind("rx ", 0) == 0 || line.rfind("tx ", 0) == 0))
        return;
    const std::lock_guard<std::mutex> lock(g_printLock);
    std::fputs(line.c_str(), stdout);
    std::fputc('\n', stdout);
    // Standard output is block-buffered when it is a pipe, so without the flush a test could wait
    // for a line that is still held here.
    std::fflush(stdout);
}

// Pads to four digits but does not cut: 0x31 gives 0x0031 and 0x12345 gives 0x12345. The longest
// 32-bit result takes 11 bytes with its terminator.
std::string hex16(uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%04x", value);
    return text;
}

} // namespace orvanet_peer

namespace {

using ::ORVANetBase;
using orvanet_peer::Bytes;
using orvanet_peer::hex16;
using orvanet_peer::say;

// Added to the base port: the default 9237 puts the service role on 9243.
constexpr uint32_t kServiceOffset = 6;

// Filled once by loadScenario() and then moved into a const member of Peer, so the role threads
// read it without a lock.
struct Scenario {
    bool silent = false;
    std::map<uint32_t, int32_t> serviceResults; // command -> result code
    std::string answer;
    std::string announcement;
    orvanet_peer::ControlScenario control;
};

// Returns false with the reason in why. The scenario may then be partly filled, so the caller must
// not use it.
bool loadScenario(const std::string& path, Scenario& scenario, std::string& why)
{
    pugi::xml_document doc;
    const pugi::xml_parse_result parsed = doc.load_file(path.c_str());
    if (!parsed) {
        why = path + ": " + parsed.description();
        return false;
    }
    const pugi::xml_node root = doc.child("scenario");
    if (!root) {
        why = path + ": no scenario element";
        return false;
    }
    // A scenario without a discovery element or mode answers; an unknown mode is an error, so that
    // a typing mistake does not pass for the default.
    const std::string mode = root.child("discovery").attribute("mode").as_string("answer");
    if (mode != "answer" && mode != "silent") {
        why = path + ": discovery mode must be answer or silent";
        return false;
    }
    scenario.silent = mode == "silent";
    // text() gives the element's character data, so an embedded document has to be escaped or in a
    // CDATA section to arrive as text. A missing element gives an empty string.
    scenario.answer = root.child("answer").text().as_string();
    scenario.announcement = root.child("announcement").text().as_string();
    for (const pugi::xml_node rule : root.children("service")) {
        const std::string command = rule.attribute("command").as_string();
        char* end = nullptr;
        // Base 0 takes both notations: 0x11AA and 4522 name the same command. An empty attribute
        // would parse as 0 with nothing left over, hence the separate test for it.
        const unsigned long code = std::strtoul(command.c_str(), &end, 0);
        if (command.empty() || *end != '\0' || code > 0xFFFF) {
            why = path + ": service rule without a valid command";
            return false;
        }
        // A later rule for the same command replaces the earlier one.
        scenario.serviceResults[static_cast<uint32_t>(code)] = rule.attribute("result").as_int(0);
    }
    if (!orvanet_peer::loadControlScenario(root, scenario.control, why)) {
        why = path + ": " + why;
        return false;
    }
    return true;
}

// Addresses the peer may answer: loopback (127.0.0.0/8) and the test
// namespaces' network 192.0.2.0/24 (reserved for documentation, never on
// a real network).
bool isTestAddress(const std::string& address)
{
    const uint32_t host = ntohl(uni::ipv4::toAddress(address));
    return address != "255.255.255.255" && ((host >> 24) == 127 || (host >> 8) == 0xC00002);
}

// The text payload of the discovery datagrams: u32 length, then the text.
Bytes textPayload(const std::string& text)
{
    // Room for the control header comes first, so that writeControlDatagram() can be given this
    // one buffer.
    Bytes buffer(ORVANetBase::kControlHeaderSize + 4 + text.size());
    orvanet_api::bytes::put32(buffer.data() + ORVANetBase::kControlHeaderSize, static_cast<uint32_t>(text.size()));
    std::memcpy(buffer.data() + ORVANetBase::kControlHeaderSize + 4, text.data(), text.size());
    return buffer;
}

// Sends one text datagram from a socket of its own, so the discovery thread and the main thread
// share no sender. A result of 0 or less means failure; -1 also stands for a socket that did not
// open.
int sendText(const std::string& address, uint16_t port, uint16_t command, const std::string& text)
{
    uni::UDPSocket socket(uni::Socket::kSendSide);
    if (socket.open() != 0)
        return -1;
    socket.setRemoteAddress(address, port);
    Bytes buffer = textPayload(text);
    // The length counts the payload without the header: a text of 10 bytes gives 14.
    return ORVANetBase::writeControlDatagram(&socket, buffer, command, static_cast<uint32_t>(text.size() + 4));
}

// Runs the three roles on threads of their own while the main thread calls act(). The order is
// bind(), startRoles(), any number of act() calls, then stopRoles(). The data connection stands
// apart: an action opens it towards the server, and a fourth thread reads it for as long as it
// lasts.
class Peer {
public:
    // deviceApi is not owned and is null without --device-api; the node has to outlive this
    // object.
    Peer(Scenario scenario, std::string address, uint32_t basePort, orvanet_api::ORVANetIfClientNode* deviceApi)
        : m_scenario(std::move(scenario)), m_address(std::move(address)), m_basePort(basePort),
          m_discovery(uni::Socket::kReceiveSide | uni::Socket::kReuseAddress),
          m_control(m_scenario.control, deviceApi)
    {
    }

    // Takes the discovery, control and service ports in that order and stops at the first failure,
    // with the reason in why. Discovery listens on every address, because a socket bound to one
    // address would miss broadcast requests; the TCP roles listen on the given address alone.
    bool bind(std::string& why)
    {
        m_discovery.setLocalAddress("0.0.0.0", static_cast<uint16_t>(m_basePort + orvanet_api::port_offset::kScanRequest));
        const int opened = m_discovery.open();
        if (opened != 0) {
            why = "cannot bind the discovery port " + std::to_string(m_basePort + 1) + ": " + std::to_string(opened);
            return false;
        }
        if (m_control.bind(m_address, static_cast<uint16_t>(m_basePort), why) != 0)
            return false;
        m_service.setLocalAddress(m_address, static_cast<uint16_t>(m_basePort + kServiceOffset));
        const int listening = m_service.open();
        if (listening != 0) {
            why = "cannot listen on the service port " + std::to_string(m_basePort + kServiceOffset) + ": " +
                  std::to_string(listening);
            return false;
        }
        return true;
    }

    // Needs a successful bind(), as the loops poll the sockets opened there.
    void startRoles()
    {
        m_threads.emplace_back([this] { discoveryLoop(); });
        m_threads.emplace_back([this] { serviceLoop(); });
        m_threads.emplace_back([this] { m_control.run(m_stop); });
    }

    // The flag is set first, so that each loop finds it when it next looks. The control role is
    // then woken and the data reader ended, and only after that are the role threads joined;
    // joining earlier could wait on a role that nothing had told to stop.
    void stopRoles()
    {
        m_stop.store(true);
        m_control.wake();
        dropData();
        for (std::thread& thread : m_threads)
            thread.join();
        m_threads.clear();
    }

    // One action line: false for quit.
    bool act(const std::string& line)
    {
        std::istringstream in(line);
        std::string action;
        in >> action;
        // A blank line is skipped without any output.
        if (action.empty())
            return true;
        std::vector<std::string> args;
        for (std::string word; in >> word;)
            args.push_back(word);
        std::string why;
        bool ok = true;
        // Returns before the report below, so quit prints no "done" line; main() leaves its loop
        // and stops the roles.
        if (action == "quit")
            return false;
        if (action == "announce")
            ok = announce(args, why);
        else if (action == "connect-data")
            ok = connectData(args, why);
        else if (action == "send")
            ok = sendPacket(args, why);
        else if (action == "status")
            ok = sendStatus(args, why);
        else if (action == "stream")
            ok = stream(args, why);
        else if (action == "drop-data")
            dropData();
        else if (action == "close-control")
            ok = args.empty() ? m_control.closeControl(why) : (why = "usage: close-control", false);
        else {
            ok = false;
            why = "unknown action";
        }
        // A failed action is reported and still returns true, so one bad line does not end the
        // program.
        say(ok ? "done " + action : "error " + action + ": " + why);
        return true;
    }

private:
    void discoveryLoop()
    {
        // Large enough for any UDP datagram, whose length field has 16 bits.
        Bytes buffer(65536);
        while (!m_stop.load()) {
            pollfd p{m_discovery.descriptor(), POLLIN, 0};
            // The wait is cut into 50 ms pieces so that an idle loop notices m_stop soon; the
            // service loop and the data reader do the same.
            if (poll(&p, 1, 50) <= 0)
                continue;
            uint16_t command = 0;
            uint32_t length = 0;
            std::string sender;
            uint16_t senderPort = 0;
            const int n = ORVANetBase::readControlDatagram(&m_discovery, buffer, command, length, sender, senderPort);
            if (n <= 0) {
                // A datagram that cannot be read is reported and the loop goes on, so a test can
                // send broken ones and then a good one.
                say("rx discovery dropped: " + std::to_string(n) + " from " + sender);
                continue;
            }
            const uint32_t id = orvanet_api::bytes::get16(buffer.data());
            const uint8_t* payload = buffer.data() + ORVANetBase::kControlHeaderSize;
            std::string text;
            if (length >= 4) {
                const uint32_t size = orvanet_api::bytes::get32(payload);
                // Comparing with length - 4 cannot wrap, as size + 4 would for a size near
                // 0xFFFFFFFF. A length of 25 allows at most 21 text bytes; a larger claim leaves
                // the text empty, and answerScan() then drops the request.
                if (size <= length - 4)
                    text.assign(reinterpret_cast<const char*>(payload) + 4, size);
            }
            say("rx discovery cmd=" + hex16(command) + " len=" + std::to_string(length) + " id=" + hex16(id) +
                " from " + sender + (text.empty() ? "" : " " + text));
            if (command == orvanet_api::discovery::SCAN_REQUEST)
                answerScan(sender, text);
        }
    }

    // Sends the scenario's answer to the address and port named in the request, not to the port it
    // came from. Each refusal prints its reason, so a test can tell a dropped request from one
    // that never arrived.
    void answerScan(const std::string& sender, const std::string& request)
    {
        if (m_scenario.silent) {
            say("discovery: silent, no answer to " + sender);
            return;
        }
        pugi::xml_document doc;
        // A request that does not parse gives a null node. pugixml reads children of a null node
        // as null and their text as empty, so the check below covers malformed requests too.
        const pugi::xml_node netBase = doc.load_string(request.c_str()) ? doc.child("Cmd").child("NetBase") : pugi::xml_node();
        const std::string netAddr = netBase.child("net-addr").text().as_string();
        const uint32_t port = netBase.child("port").text().as_uint(0);
        if (netAddr.empty() || port == 0 || port > 0xFFFF) {
            say("discovery: request without net-addr and port dropped");
            return;
        }
        // Both are checked because they can differ: the request came from the sender, but the
        // answer goes to net-addr.
        if (!isTestAddress(sender) || !isTestAddress(netAddr)) {
            say("discovery: request from " + sender + " for " + netAddr + " dropped: not a test network");
            return;
        }
        std::string answer = m_scenario.answer;
        pugi::xml_document answerDoc;
        // An answer that does not parse, or has no Cmd/NetBase, goes out unchanged; that is how a
        // test delivers a malformed document.
        if (answerDoc.load_string(answer.c_str())) {
            pugi::xml_node base = answerDoc.child("Cmd").child("NetBase");
            if (base) {
                // An existing client-addr is overwritten rather than joined by a second one.
                pugi::xml_node client = base.child("client-addr");
                if (!client)
                    client = base.append_child("client-addr");
                client.text().set(sender.c_str());
                std::ostringstream out;
                // Raw format adds no indentation and no declaration, but the text is still written
                // anew, so its whitespace may differ from the scenario's.
                answerDoc.save(out, "", pugi::format_raw | pugi::format_no_declaration);
                answer = out.str();
            }
        }
        const int sent = sendText(netAddr, static_cast<uint16_t>(port), orvanet_api::discovery::SCAN_ANSWER, answer);
        say("tx discovery cmd=0x0003 to " + netAddr + ":" + std::to_string(port) + " result=" + std::to_string(sent));
    }

    // Serves one connection until reading from it fails, then accepts the next; a client that
    // connects meanwhile waits in the listen queue.
    void serviceLoop()
    {
        while (!m_stop.load()) {
            pollfd p{m_service.descriptor(), POLLIN, 0};
            if (poll(&p, 1, 50) <= 0)
                continue;
            uni::TCPSocket connection(0);
            // Set before accept() and meant for reads on the connection, so that a silent client
            // does not hold this thread for good.
            connection.setReceiveTimeout(5000);
            if (connection.accept(m_service) != 0)
                continue;
            Bytes payload;
            uint16_t command = 0;
            for (;;) {
                std::string line;
                if (!orvanet_peer::readControl(connection, "service", command, payload, line))
                    break;
                if (orvanet_peer::packetLinesShown()) {
                    const std::string text = orvanet_peer::requestText(payload);
                    say(text.empty() ? line : line + " " + text);
                }
                const auto rule = m_scenario.serviceResults.find(command);
                const int32_t result = rule == m_scenario.serviceResults.end() ? 0 : rule->second;
                Bytes answer(4);
                // A negative result travels as its two's complement: -1 is sent as 0xFFFFFFFF.
                orvanet_api::bytes::put32(answer.data(), static_cast<uint32_t>(result));
                // Command 0x11AA is answered as 0x51AA. Unlike the datagram writer, this call gets
                // the payload without room for a header.
                ORVANetBase::writeControlPacket(&connection, answer, static_cast<uint16_t>(command | 0x4000), 4);
            }
            connection.close();
        }
    }

    // Sends the announcement text exactly as the scenario holds it; client-addr is filled in for
    // scan answers only.
    bool announce(const std::vector<std::string>& args, std::string& why)
    {
        uint32_t port = 0;
        if (args.size() != 2 || !parse(args[1], port) || port == 0 || port > 0xFFFF) {
            why = "usage: announce ADDRESS PORT";
            return false;
        }
        const int sent = sendText(args[0], static_cast<uint16_t>(port), orvanet_api::discovery::ANNOUNCEMENT,
                                  m_scenario.announcement);
        if (sent <= 0)
            why = "send failed: " + std::to_string(sent);
        return sent > 0;
    }

    // Opens the data connection to the server, replacing the current one, and sends the handshake
    // before any other packet. The arguments are checked first, so a usage error leaves the old
    // connection alone.
    bool connectData(const std::vector<std::string>& args, std::string& why)
    {
        uint32_t port = 0, version = 0x10100;
        if (args.size() < 2 || args.size() > 4 || !parse(args[1], port) || port == 0 || port > 0xFFFF ||
            (args.size() > 2 && !parse(args[2], version))) {
            why = "usage: connect-data HOST PORT [VERSION] [CLAIM-ADDRESS]";
            return false;
        }
        // Also joins the old reader, which has to happen before m_reader is assigned below:
        // assigning to a joinable std::thread ends the program.
        dropData();
        auto socket = std::make_shared<uni::TCPSocket>(uni::Socket::kReceiveSide | uni::Socket::kSendSide);
        socket->setRemoteAddress(args[0], static_cast<uint16_t>(port));
        const int connected = socket->connect();
        if (connected != 0) {
            why = "connect failed: " + std::to_string(connected);
            return false;
        }
        // The server claims the peer's own address unless told otherwise.
        const std::string claim = args.size() > 3 ? args[3] : m_address;
        Bytes payload(8);
        orvanet_api::bytes::put32(payload.data(), version);
        // toAddress() already gives network byte order, so the four bytes are copied as they are,
        // while the version goes through put32().
        const uint32_t claimed = uni::ipv4::toAddress(claim);
        std::memcpy(payload.data() + 4, &claimed, 4);
        {
            const std::lock_guard<std::mutex> lock(m_dataLock);
            m_data = socket;
        }
        if (!sendData(0, 1, 1, payload, false, why))
            return false;
        // The reader gets its own shared_ptr, so the socket object lives until the thread is done,
        // even after m_data has let go of it.
        m_reader = std::thread([this, socket] { readData(socket); });
        return true;
    }

    // Sends one data packet. kind is limited to 15 because it shares the flags byte with the
    // digest flag, and readData() takes the kind from the low four bits. The options may come in
    // any order, and a second payload option replaces the first.
    bool sendPacket(const std::vector<std::string>& args, std::string& why)
    {
        uint32_t board = 0, kind = 0, counter = 0, bytes = 0;
        Bytes payload;
        bool digest = false, given = false;
        if (args.size() < 5 || !parse(args[0], board) || !parse(args[1], kind) || !parse(args[2], counter) ||
            board > 255 || kind > 15) {
            why = "usage: send BOARD KIND COUNTER (--bytes N | --hex H) [--digest]";
            return false;
        }
        for (size_t i = 3; i < args.size(); ++i) {
            if (args[i] == "--digest") {
                digest = true;
            } else if (args[i] == "--bytes" && i + 1 < args.size() && parse(args[i + 1], bytes)) {
                payload.resize(bytes);
                // The pattern counts 0 to 255 and starts again, so byte 256 is 0.
                for (uint32_t b = 0; b < bytes; ++b)
                    payload[b] = static_cast<uint8_t>(b);
                given = true;
                ++i;
            } else if (args[i] == "--hex" && i + 1 < args.size() && parseHex(args[i + 1], payload)) {
                given = true;
                ++i;
            } else {
                why = "bad argument " + args[i];
                return false;
            }
        }
        // Besides a missing payload option this catches --bytes 0, which parses but leaves nothing
        // to send.
        if (!given || payload.empty()) {
            // A packet of length 0 reads as a closed connection.
            why = "a data packet needs at least one payload byte";
            return false;
        }
        return sendData(static_cast<uint8_t>(board), static_cast<uint8_t>(kind), counter, payload, digest, why);
    }

    // A status packet has kind 1 and carries its code in the counter field, the same form
    // readData() reports as "overflow".
    bool sendStatus(const std::vector<std::string>& args, std::string& why)
    {
        uint32_t board = 0, code = 0;
        int64_t count = 0;
        if (args.size() < 2 || args.size() > 3 || !parse(args[0], board) || !parse(args[1], code) || board > 255 ||
            (args.size() == 3 && !parseSigned(args[2], count))) {
            why = "usage: status BOARD CODE [COUNT]";
            return false;
        }
        // Code 5 carries the 64-bit count, 0 unless given, in this machine's byte order. Other
        // codes carry 32 zero bytes, and a count given with them is not sent.
        Bytes payload(code == 5 ? 8 : 32, 0);
        if (code == 5)
            std::memcpy(payload.data(), &count, 8);
        return sendData(static_cast<uint8_t>(board), 1, code, payload, false, why);
    }

    // Sends count packets numbered from 1, each of block bytes. The first failed send ends it with
    // the reason in why; packets sent before that stay sent. A count of 0 sends nothing and
    // succeeds.
    bool stream(const std::vector<std::string>& args, std::string& why)
    {
        uint32_t board = 0, kind = 0, block = 0, count = 0;
        if (args.size() < 4 || args.size() > 5 || !parse(args[0], board) || !parse(args[1], kind) ||
            !parse(args[2], block) || !parse(args[3], count) || board > 255 || kind > 15 || block == 0 ||
            block > ORVANetBase::kMaxPayload || (args.size() == 5 && args[4] != "--digest")) {
            why = "usage: stream BOARD KIND BLOCK COUNT [--digest]";
            return false;
        }
        Bytes payload(block);
        for (uint32_t c = 1; c <= count; ++c) {
            // The pattern moves by one with each packet, so neighbours differ: with blocks of 3,
            // packet 1 holds 1 2 3 and packet 2 holds 2 3 4.
            for (uint32_t b = 0; b < block; ++b)
                payload[b] = static_cast<uint8_t>(c + b);
            if (!sendData(static_cast<uint8_t>(board), static_cast<uint8_t>(kind), c, payload, args.size() == 5, why))
                return false;
        }
        return true;
    }

    // Every data packet goes through here, the handshake included. The lock covers only the copy
    // of the pointer, so a send that blocks does not hold it.
    bool sendData(uint8_t board, uint8_t kind, uint32_t counter, const Bytes& payload, bool digest, std::string& why)
    {
        std::shared_ptr<uni::TCPSocket> socket;
        {
            const std::lock_guard<std::mutex> lock(m_dataLock);
            socket = m_data;
        }
        if (!socket) {
            why = "no data connection";
            return false;
        }
        Bytes packet(ORVANetBase::kDataHeaderSize + payload.size());
        std::memcpy(packet.data() + ORVANetBase::kDataHeaderSize, payload.data(), payload.size());
        const uint8_t flags = static_cast<uint8_t>(kind | (digest ? ORVANetBase::kDataDigestFlag : 0));
        // This call gets no socket: it works on the buffer, whose payload is already in place, and
        // send() below puts the packet on the connection.
        ORVANetBase::writeDataPacket(packet, board, static_cast<uint32_t>(payload.size()), counter, flags, 0);
        const int sent = socket->send(packet.data(), static_cast<uint32_t>(packet.size()));
        // A short send counts as a failure, since the receiver would take the next packet's first
        // bytes for the rest of this one.
        if (sent != static_cast<int>(packet.size())) {
            why = "send failed: " + std::to_string(sent);
            return false;
        }
        return true;
    }

    // Reports what the server sends on the data connection until it closes, a read fails or m_stop
    // is set. It works on its own socket pointer and never touches m_data.
    void readData(std::shared_ptr<uni::TCPSocket> socket)
    {
        Bytes buffer;
        while (!m_stop.load()) {
            pollfd p{socket->descriptor(), POLLIN, 0};
            if (socket->descriptor() < 0)
                return;
            if (poll(&p, 1, 50) <= 0)
                continue;
            uint8_t board = 0, flags = 0;
            uint32_t counter = 0;
            const int n = ORVANetBase::readDataPacket(socket.get(), board, buffer, counter, flags);
            if (n <= 0) {
                say("rx data closed: " + std::to_string(n));
                return;
            }
            say("rx data cmd=" + hex16(flags) + " len=" + std::to_string(n) + " id=" + hex16(counter) +
                " board=" + std::to_string(board));
            // The mask drops the digest flag. This extra line does not begin with "rx ", so it is
            // shown under --quiet as well.
            if ((flags & 0x0F) == 1)
                say("overflow board=" + std::to_string(board) + " code=" + std::to_string(counter));
        }
    }

    // Ends the data connection and its reader; without a connection it does nothing. Once m_data
    // is swapped out, sendData() reports that there is no connection.
    void dropData()
    {
        std::shared_ptr<uni::TCPSocket> socket;
        {
            const std::lock_guard<std::mutex> lock(m_dataLock);
            socket.swap(m_data);
        }
        // Shutting down wakes a reader blocked in a read, while the descriptor stays valid for it.
        if (socket)
            shutdown(socket->descriptor(), SHUT_RDWR);
        // A reader that ended by itself is still joinable and is collected here; one that was
        // never started is not.
        if (m_reader.joinable())
            m_reader.join();
        // Closed only after the join: the kernel could give a freed descriptor number to another
        // socket while the reader still polls it.
        if (socket)
            socket->close();
    }

    // Parses an unsigned 32-bit number in C notation: 0x10 is 16 and 010 is 8. On failure value
    // keeps what it held, and 4294967296 is refused as one too large.
    static bool parse(const std::string& text, uint32_t& value)
    {
        if (text.empty() || text.size() > 12)
            return false;
        char* end = nullptr;
        // strtoull() sets errno on overflow but does not clear it on success.
        errno = 0;
        const unsigned long long parsed = std::strtoull(text.c_str(), &end, 0);
        // strtoull() accepts a minus sign and wraps the value, so the sign is refused by itself.
        if (errno != 0 || *end != '\0' || text[0] == '-' || parsed > 0xFFFFFFFFull)
            return false;
        value = static_cast<uint32_t>(parsed);
        return true;
    }

    // As parse(), but for 64 bits and with negative numbers allowed.
    static bool parseSigned(const std::string& text, int64_t& value)
    {
        char* end = nullptr;
        errno = 0;
        const long long parsed = std::strtoll(text.c_str(), &end, 0);
        if (text.empty() || errno != 0 || *end != '\0')
            return false;
        value = parsed;
        return true;
    }

    // Turns pairs of hex digits into bytes: "0aff" gives 0x0A and 0xFF. On failure out may hold
    // the bytes read so far.
    static bool parseHex(const std::string& text, Bytes& out)
    {
        if (text.size() % 2 != 0)
            return false;
        out.clear();
        for (size_t i = 0; i < text.size(); i += 2) {
            unsigned value = 0;
            // sscanf() is content with one digit, so "1g" would scan as 1; testing both characters
            // refuses it.
            if (std::sscanf(text.c_str() + i, "%2x", &value) != 1 || !std::isxdigit(text[i]) ||
                !std::isxdigit(text[i + 1]))
                return false;
            out.push_back(static_cast<uint8_t>(value));
        }
        return true;
    }

    // Declared before m_control, whose initializer reads from it: members are built in the order
    // of declaration.
    const Scenario m_scenario;
    const std::string m_address;
    const uint32_t m_basePort;
    uni::UDPSocket m_discovery;
    uni::TCPSocket m_service{uni::Socket::kListening | uni::Socket::kReuseAddress};
    // Set by stopRoles() and not reset by this class, so a stopped Peer cannot be started again.
    std::atomic<bool> m_stop{false};
    // The role threads only; m_reader is kept apart because it comes and goes with each data
    // connection.
    std::vector<std::thread> m_threads;
    std::mutex m_dataLock;
    // Null while there is no data connection. It stays set when the server closes first, until
    // dropData() or the next connect-data clears it.
    std::shared_ptr<uni::TCPSocket> m_data;
    std::thread m_reader;
    orvanet_peer::ControlRole m_control;
};

int usage()
{
    std::fprintf(stderr, "usage: orvanet_test_peer --scenario FILE [--address A] [--base-port P] [--device-api] "
                         "[--quiet]\n");
    return 2;
}

} // namespace

// Exit code 2 means a bad command line, 1 a failed scenario, device API or bind, and 0 a normal
// end.
int main(int argc, char** argv)
{
    std::string scenarioPath, address = "127.0.0.1";
    uint32_t basePort = 9237;
    bool deviceApi = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--scenario" && i + 1 < argc) {
            scenarioPath = argv[++i];
        } else if (arg == "--address" && i + 1 < argc) {
            address = argv[++i];
        } else if (arg == "--base-port" && i + 1 < argc) {
            char* end = nullptr;
            const unsigned long value = std::strtoul(argv[++i], &end, 10);
            // The limit of 65525 keeps base port + 10 within 16 bits.
            if (*end != '\0' || value == 0 || value > 0xFFFF - 10)
                return usage();
            basePort = static_cast<uint32_t>(value);
        } else if (arg == "--device-api") {
            deviceApi = true;
        } else if (arg == "--quiet") {
            orvanet_peer::g_quiet.store(true);
        } else {
            return usage();
        }
    }
    if (scenarioPath.empty())
        return usage();
    Scenario scenario;
    std::string why;
    if (!loadScenario(scenarioPath, scenario, why)) {
        std::fprintf(stderr, "orvanet_test_peer: %s\n", why.c_str());
        return 1;
    }
    // The device API of this machine (its simulator in the tests) behind
    // the control role: loaded and started before anything is bound.
    std::unique_ptr<orvanet_api::ORVANetLocalClientNode> node;
    if (deviceApi) {
        node = std::make_unique<orvanet_api::ORVANetLocalClientNode>(0, false);
        const int connected = node->connect();
        if (connected != 0) {
            std::fprintf(stderr, "orvanet_test_peer: the device API did not start: %d\n", connected);
            return 1;
        }
        say("device-api: " + std::to_string(node->getBoardCount()) + " boards");
    }
    int status = 0;
    {
        // The braces end the peer's life before the node it points to is disconnected.
        Peer peer(std::move(scenario), address, basePort, node.get());
        if (peer.bind(why)) {
            peer.startRoles();
            // Printed only once the ports are bound and the roles started, so a test may connect
            // as soon as it reads this.
            say("ready");
            // End of input acts like quit, so the program also ends when the test that holds the
            // pipe goes away.
            for (std::string line; std::getline(std::cin, line);) {
                if (!peer.act(line))
                    break;
            }
            // Has to run before the peer is destroyed, because destroying a joinable std::thread
            // ends the program.
            peer.stopRoles();
        } else {
            std::fprintf(stderr, "orvanet_test_peer: %s\n", why.c_str());
            status = 1;
        }
    }
    if (node)
        node->disconnect();
    return status;
}
