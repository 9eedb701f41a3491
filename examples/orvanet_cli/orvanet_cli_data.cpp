#include "orvanet_cli_commands.h"

#include "orvanet_board_info.h"
#include "orvanet_data_client.h"
#include "orvanet_data_client_node.h"

#include "uni_socket.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace orvanet_cli {

namespace {

using orvanet_api::ORVANetBoardInfo;
using orvanet_api::ORVANetDataClientNode;

// Prints the lines of the node or client and notices when a connection
// went down. Counting packets, it prints only those that tell of something
// (an overflow, a connection that went down) and counts the others (one
// per packet: printing each would cost the data path more than the packet
// itself).
class PrintingLogger : public uni::osal::IfLogger {
public:
    explicit PrintingLogger(bool countPackets) : m_countPackets(countPackets) {}
    void log(const std::string& text) override
    {
        const bool down = text.find(": connection down: ") != std::string::npos;
        if (!m_countPackets || down || text.find("overflow") != std::string::npos) {
            const std::lock_guard<std::mutex> lock(m_lock);
            std::printf("%s\n", text.c_str());
            std::fflush(stdout);
        }
        if (down)
            m_down.store(true);
        else
            m_lines.fetch_add(1, std::memory_order_relaxed);
    }
    bool down() const { return m_down.load(); }
    std::mutex& lock() { return m_lock; }
    // The node's packet lines so far, counted or printed.
    uint64_t lines() const { return m_lines.load(std::memory_order_relaxed); }

private:
    const bool m_countPackets;
    std::mutex m_lock;
    std::atomic<bool> m_down{false};
    std::atomic<uint64_t> m_lines{0};
};

bool parseNumber(const std::string& text, unsigned long long& value, unsigned long long maximum)
{
    if (text.empty())
        return false;
    char* end = nullptr;
    value = std::strtoull(text.c_str(), &end, 0);
    return *end == '\0' && value <= maximum && text[0] != '-';
}

// Prints the frames the board's CAN ring holds and frees them.
void printCanFrames(ORVANetDataClientNode& node, uint32_t board, ORVANetBoardInfo& record, PrintingLogger& out)
{
    uint32_t count = 0;
    uint8_t *read = nullptr, *begin = nullptr, *end = nullptr;
    if (node.readCan(board, count, read, begin, end, true) != 0 || count == 0)
        return;
    const uint8_t* at = read;
    for (uint32_t i = 0; i < count; ++i) {
        // A record may continue at the start of the storage.
        BOARD_CAN_RAW_FRAME frame;
        const size_t first = std::min<size_t>(sizeof frame, static_cast<size_t>(end - at));
        std::memcpy(&frame, at, first);
        std::memcpy(reinterpret_cast<uint8_t*>(&frame) + first, begin, sizeof frame - first);
        at = first == sizeof frame ? at + sizeof frame : begin + (sizeof frame - first);
        if (at == end)
            at = begin;

        const uint32_t port = orvanet_api::rawCanFramePort(frame);
        if (port == 15)
            continue;
        record.updateCanCounter(static_cast<int>(port), orvanet_api::rawCanFrameCounter(frame));
        if (orvanet_api::rawCanFrameBit31(frame))
            continue;
        bool extended = false;
        const uint32_t identifier = orvanet_api::rawCanFrameIdentifier(frame, extended);
        uint8_t data[8];
        const size_t n = orvanet_api::rawCanFrameData(data, sizeof data, frame);
        std::string bytes;
        for (size_t j = 0; j < n; ++j) {
            char hex[4];
            std::snprintf(hex, sizeof hex, j ? " %02X" : "%02X", data[j]);
            bytes += hex;
        }
        const std::lock_guard<std::mutex> lock(out.lock());
        std::printf("can board=%u port=%u id=0x%X ext=%d data=%s counter=%llu\n", board, port, identifier,
                    extended ? 1 : 0, bytes.c_str(),
                    static_cast<unsigned long long>(record.canCounter(static_cast<int>(port))));
        std::fflush(stdout);
    }
    node.freeCan(board, count);
}

// Each board's state, and the node's lines: in all, and since the last
// print (once a second, so per second).
void printBoards(ORVANetDataClientNode& node, PrintingLogger& out, uint64_t& linesBefore)
{
    const std::lock_guard<std::mutex> lock(out.lock());
    const uint64_t lines = out.lines();
    std::printf("packets %llu (+%llu)\n", static_cast<unsigned long long>(lines),
                static_cast<unsigned long long>(lines - linesBefore));
    linesBefore = lines;
    for (uint32_t b = 0; b < node.boardCount(); ++b) {
        uint64_t available = 0;
        const int result = node.getAvailableScans(b, available);
        int64_t position = 0;
        node.getSamplePosition(b, position);
        std::printf("board %u: available=%llu result=%d samples=%llu position=%lld\n", b,
                    static_cast<unsigned long long>(available), result,
                    static_cast<unsigned long long>(node.getSampleCount(b)), static_cast<long long>(position));
    }
    std::fflush(stdout);
}

} // namespace

int dataNode(const std::vector<std::string>& args)
{
    std::string listen;
    unsigned long long boards = 0, scanSize = 0, ring = 0, version = ORVANetDataClientNode::kTimePointVersion;
    bool can = false, uart = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--can" || arg == "--uart") {
            (arg == "--can" ? can : uart) = true;
            continue;
        }
        if (arg != "--listen" && arg != "--boards" && arg != "--scan-size" && arg != "--ring" &&
            arg != "--server-version")
            return usage(("unexpected argument '" + arg + "'").c_str());
        if (i + 1 == args.size())
            return usage((arg + " needs a value").c_str());
        const std::string& value = args[++i];
        bool ok = true;
        if (arg == "--listen")
            listen = value;
        else if (arg == "--boards")
            ok = parseNumber(value, boards, 255) && boards > 0;
        else if (arg == "--scan-size")
            ok = parseNumber(value, scanSize, 0xFFFFFFFFull);
        else if (arg == "--ring")
            ok = parseNumber(value, ring, 0xFFFFFFFFull);
        else
            ok = parseNumber(value, version, 0xFFFFFFFFull);
        if (!ok)
            return usage(("invalid value '" + value + "' of " + arg).c_str());
    }
    const size_t colon = listen.rfind(':');
    unsigned long long port = 0;
    if (colon == std::string::npos || !parseNumber(listen.substr(colon + 1), port, 0xFFFF) ||
        uni::ipv4::toAddress(listen.substr(0, colon)) == 0xFFFFFFFF)
        return usage("data-node needs --listen ADDRESS:PORT");
    if (boards == 0)
        return usage("data-node needs --boards N");

    uni::TCPSocket listener(uni::Socket::kListening | uni::Socket::kReuseAddress);
    listener.setLocalAddress(listen.substr(0, colon), static_cast<uint16_t>(port));
    if (listener.open() != 0) {
        std::fprintf(stderr, "orvanet_cli: cannot listen on %s\n", listen.c_str());
        return 1;
    }
    std::printf("listening on %s:%u\n", listen.substr(0, colon).c_str(), listener.localPort());
    std::fflush(stdout);
    auto connection = std::make_shared<uni::TCPSocket>(0);
    if (connection->accept(listener) != 0) {
        std::fprintf(stderr, "orvanet_cli: no connection accepted\n");
        return 1;
    }
    listener.close();

    PrintingLogger logger(true);
    ORVANetDataClientNode node(0, static_cast<uint32_t>(boards), "", &logger);
    std::vector<ORVANetBoardInfo> records;
    for (uint32_t b = 0; b < boards; ++b) {
        const int configured = node.configureData(b, 0, static_cast<uint32_t>(scanSize), ring, 0);
        if (configured != 0) {
            std::fprintf(stderr, "orvanet_cli: board %u: the ring of %llu bytes: %d\n", b, ring, configured);
            return 1;
        }
        node.startAcquisition(b);
        if (can) {
            node.openCan(b);
            node.startCan(b);
        }
        if (uart) {
            node.openUart(b);
            node.startUart(b);
        }
        records.emplace_back(b);
        records.back().startCanPort(ORVANetBoardInfo::kAll);
    }
    node.setServerVersion(static_cast<uint32_t>(version));
    node.assignSocket(connection);

    uint64_t linesBefore = 0;
    auto nextStatus = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (!logger.down()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (can) {
            for (uint32_t b = 0; b < boards; ++b)
                printCanFrames(node, b, records[b], logger);
        }
        if (std::chrono::steady_clock::now() >= nextStatus) {
            printBoards(node, logger, linesBefore);
            nextStatus += std::chrono::seconds(1);
        }
    }
    node.close();
    if (can) {
        for (uint32_t b = 0; b < boards; ++b)
            printCanFrames(node, b, records[b], logger);
    }
    printBoards(node, logger, linesBefore);
    return 0;
}

int dataClient(const std::vector<std::string>& args)
{
    std::vector<uni::ipv4::IpAddressPair> addresses;
    unsigned long long base = 9237, scanSize = 8, ring = 1 << 20;
    struct Node {
        uint32_t id;
        uint32_t boards;
        std::string address;
    };
    std::vector<Node> nodes;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg != "--address" && arg != "--base-port" && arg != "--node" && arg != "--scan-size" && arg != "--ring")
            return usage(("unexpected argument '" + arg + "'").c_str());
        if (i + 1 == args.size())
            return usage((arg + " needs a value").c_str());
        const std::string& value = args[++i];
        bool ok = true;
        if (arg == "--address") {
            uni::ipv4::IpAddressPair pair;
            ok = parsePair(value, pair);
            addresses.push_back(pair);
        } else if (arg == "--base-port") {
            ok = parseNumber(value, base, 0xFFFF - 10) && base > 0;
        } else if (arg == "--scan-size") {
            ok = parseNumber(value, scanSize, 0xFFFFFFFFull);
        } else if (arg == "--ring") {
            ok = parseNumber(value, ring, 0xFFFFFFFFull);
        } else {
            // ID:BOARDS:ADDRESS
            const size_t first = value.find(':');
            const size_t second = first == std::string::npos ? first : value.find(':', first + 1);
            unsigned long long id = 0, boards = 0;
            ok = second != std::string::npos && parseNumber(value.substr(0, first), id, 0xFFFFFFFFull) &&
                 parseNumber(value.substr(first + 1, second - first - 1), boards, 255) && boards > 0 &&
                 uni::ipv4::toAddress(value.substr(second + 1)) != 0xFFFFFFFF;
            if (ok)
                nodes.push_back({static_cast<uint32_t>(id), static_cast<uint32_t>(boards), value.substr(second + 1)});
        }
        if (!ok)
            return usage(("invalid value '" + value + "' of " + arg).c_str());
    }
    if (addresses.empty())
        return usage("data-client needs --address A/MASK");
    const orvanet_api::PortRecord ports{static_cast<uint16_t>(base), static_cast<uint16_t>(base + 10),
                                        static_cast<uint16_t>(base + 5)};
    PrintingLogger logger(false);
    orvanet_api::ORVANetDataClient client(&logger);
    client.configure(addresses, ports);
    if (client.start() != 0) {
        std::fprintf(stderr, "orvanet_cli: the data client did not start\n");
        return 1;
    }
    for (const Node& node : nodes) {
        client.nodeConnected(node.id, node.boards, node.address);
        for (uint32_t b = 0; b < node.boards; ++b) {
            client.configureBoard(node.id, b, 0, static_cast<uint32_t>(scanSize), ring, 0);
            client.prepareStartAcquisition(node.id, b);
        }
    }
    {
        const std::lock_guard<std::mutex> lock(logger.lock());
        std::printf("data client: connections at %llu\n", base + 10);
        std::fflush(stdout);
    }
    // Until standard input ends: each board's available samples once a
    // second.
    std::atomic<bool> done{false};
    std::thread reader([&done] {
        for (std::string line; std::getline(std::cin, line);) {
        }
        done.store(true);
    });
    auto next = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (!done.load()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (std::chrono::steady_clock::now() < next)
            continue;
        next += std::chrono::seconds(1);
        const std::lock_guard<std::mutex> lock(logger.lock());
        for (const Node& node : nodes) {
            for (uint32_t b = 0; b < node.boards; ++b) {
                uint64_t available = 0;
                const int result = client.getAvailableSamples(node.id, b, available);
                std::printf("node %u board %u: available=%llu result=%d\n", node.id, b,
                            static_cast<unsigned long long>(available), result);
            }
        }
        std::fflush(stdout);
    }
    reader.join();
    client.stop();
    return 0;
}

} // namespace orvanet_cli
