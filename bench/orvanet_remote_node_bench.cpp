// The remote node against the test peer on loopback:
//   - BM_GetParamI32: one GetParam_i32 round trip over the control
//     connection (a 40-byte request, a 52-byte answer, the peer answering
//     at once, in its own process); the reference is a bare TCP
//     ping-pong of the same byte counts between two processes
//     (BM_TcpRoundTrip_Reference, both ends without Nagle delay); goal
//     within 1.3x;
//   - BM_ReadCan1000: ReadCAN of 1000 frames the peer streamed into the
//     data client's CAN ring (taken, decoded and freed); the reference is
//     a memcpy of the 32,000 raw bytes (BM_Memcpy32000_Reference); the
//     ratio is reported, with no goal.

#include "bench_environment.h"
#include "client_test_support.h"
#include "peer_process.h"

#include "orvanet_bytes.h"

#include "uni_log.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <thread>
#include <vector>

namespace {

using client_test::ORVANetClientNode;
using client_test::TestClient;

// Times control requests and CAN reads of a node against a peer process, beside bare references
// that move the same number of bytes. PeerAndNode does the common setup: it starts the peer, waits
// until it is ready, then starts the data client and connects the node, leaving ready false if a
// step fails. The CAN benchmark also starts CAN from the control side before the peer opens its
// data connection, and refills the ring outside the timed part of every iteration.
const bool kLogReady = uni::log::init();
// Ignored before main runs, so writing to a connection the other end has closed returns an error
// instead of ending the program.
const bool kNoSigpipe = std::signal(SIGPIPE, SIG_IGN) != SIG_ERR;

constexpr size_t kRequestBytes = 40;
constexpr size_t kAnswerBytes = 52;
constexpr int kFrames = 1000;
constexpr size_t kRawFrameBytes = 32;

// A connected state-5 node of one board, with the peer answering every
// command at once.
struct PeerAndNode {
    PeerAndNode()
    {
        const uint32_t base = client_test::FreeBasePort();
        const uint32_t peerBase = client_test::FreeBasePort();
        if (base == 0 || peerBase == 0)
            return;
        const std::string scenario = (environment.root() / "scenario.xml").string();
        // The temporary stream is closed at the end of this statement, so the scenario is written
        // out before the peer is started.
        std::ofstream(scenario) << "<scenario><control command=\"0x21\" values=\"7\"/></scenario>";
        // Quiet: no line per request, which nobody here would read.
        peer = std::make_unique<orvanet_test::PeerProcess>(
            ORVANET_TEST_PEER, std::vector<std::string>{"--scenario", scenario, "--address", "127.0.0.1",
                                                        "--base-port", std::to_string(peerBase), "--quiet"});
        if (peer->waitFor("ready") != "ready")
            return;
        client = std::make_unique<TestClient>(client_test::LoopbackConfig(base));
        if (client->dataClient().start() != 0)
            return;
        node = client->add(ORVANetClientNode::kStateFree, "127.0.0.1", "255.0.0.0", peerBase, 1);
        node->setLocalAddress(client_test::Pair("127.0.0.1", "255.0.0.0"));
        node->startNode();
        ready = node->connect() == 0;
    }
    ~PeerAndNode()
    {
        // Disconnects while the peer process is still held, then releases the node before the
        // client that added it, and the peer last.
        if (node)
            node->disconnect();
        if (client)
            client->dataClient().stop();
        node.reset();
        client.reset();
        peer.reset();
    }

    bench::Environment environment;
    std::unique_ptr<orvanet_test::PeerProcess> peer;
    std::unique_ptr<TestClient> client;
    std::shared_ptr<ORVANetClientNode> node;
    bool ready = false;
};

// recv may return part of the data, so this loops until length bytes are in: 52 may come as 30 and
// then 22. A closed connection or an error gives false.
bool ReadAll(int socket, uint8_t* data, size_t length)
{
    size_t done = 0;
    while (done < length) {
        const ssize_t n = recv(socket, data + done, length - done, 0);
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// Sends the rest after a short send and gives false on an error; MSG_NOSIGNAL keeps a closed
// connection from raising SIGPIPE.
bool WriteAll(int socket, const uint8_t* data, size_t length)
{
    size_t done = 0;
    while (done < length) {
        const ssize_t n = send(socket, data + done, length - done, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

void BM_TcpRoundTrip_Reference(benchmark::State& state)
{
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    // The port is still zero, so bind picks a free one and getsockname writes it back into address
    // for the connect below. Listening before the fork lets the client connect even if the child
    // has not reached accept.
    if (bind(listener, reinterpret_cast<sockaddr*>(&address), size) != 0 || listen(listener, 1) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        close(listener);
        state.SkipWithError("no loopback listener");
        return;
    }
    // The server side, in a process of its own as the peer is, answers
    // every 40-byte request with 52 bytes; both ends without Nagle delay,
    // as the client's sockets are.
    const int one = 1;
    const pid_t server = fork();
    if (server == 0) {
        const int connection = accept(listener, nullptr, nullptr);
        if (connection >= 0)
            setsockopt(connection, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        uint8_t request[kRequestBytes];
        const uint8_t answer[kAnswerBytes] = {};
        // Ends when the client closes its socket, since ReadAll then returns false.
        while (connection >= 0 && ReadAll(connection, request, sizeof request) &&
               WriteAll(connection, answer, sizeof answer)) {
        }
        // _exit skips the exit handlers and the flushing of stdio buffers copied from the parent.
        _exit(0);
    }
    const int client = socket(AF_INET, SOCK_STREAM, 0);
    setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    const bool connected = server > 0 && connect(client, reinterpret_cast<sockaddr*>(&address), size) == 0;
    close(listener);
    uint8_t request[kRequestBytes] = {};
    uint8_t answer[kAnswerBytes];
    for (auto _ : state) {
        if (!connected || !WriteAll(client, request, sizeof request) || !ReadAll(client, answer, sizeof answer)) {
            state.SkipWithError("round trip failed");
            break;
        }
        benchmark::DoNotOptimize(answer);
    }
    // Must come before waitpid: a connected child leaves its loop only when this end closes, and
    // the wait would otherwise not return.
    close(client);
    if (server > 0)
        waitpid(server, nullptr, 0);
}

void BM_GetParamI32(benchmark::State& state)
{
    PeerAndNode running;
    if (!running.ready) {
        state.SkipWithError("no connected node");
        return;
    }
    int value = 0;
    for (auto _ : state) {
        if (running.node->GetParam_i32(0, 7, &value) != 0) {
            state.SkipWithError("request failed");
            break;
        }
        benchmark::DoNotOptimize(value);
    }
}

void BM_Memcpy32000_Reference(benchmark::State& state)
{
    std::vector<uint8_t> from(kFrames * kRawFrameBytes, 0x5A);
    std::vector<uint8_t> to(from.size());
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), from.size());
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(from.size()));
}

// 1000 frames of channel 1 with eight data bytes, as one hex text.
std::string CanFramesHex()
{
    // In each 32-byte frame the word at 0 is 0x048C0000, the word at 4 is 0x28000000, the word at
    // 8 is the frame number, bytes 12 to 19 hold 1 to 8 and the rest stay zero. Two digits per
    // byte make 1000 x 32 x 2 = 64000 characters.
    std::vector<uint8_t> raw(kRawFrameBytes, 0);
    orvanet_api::bytes::put32(raw.data(), 0x123u << 18);
    orvanet_api::bytes::put32(raw.data() + 4, (2u << 28) | (8u << 24));
    for (int b = 0; b < 8; ++b)
        raw[12 + b] = static_cast<uint8_t>(b + 1);
    std::string hex;
    char two[3];
    for (int frame = 0; frame < kFrames; ++frame) {
        orvanet_api::bytes::put32(raw.data() + 8, static_cast<uint32_t>(frame));
        for (uint8_t byte : raw) {
            std::snprintf(two, sizeof two, "%02x", byte);
            hex += two;
        }
    }
    return hex;
}

void BM_ReadCan1000(benchmark::State& state)
{
    PeerAndNode running;
    if (!running.ready || running.node->OpenCAN(0) != 0 || running.node->StartCAN(0, -1) != 0) {
        state.SkipWithError("no connected node with CAN started");
        return;
    }
    orvanet_api::ORVANetDataClient& data = running.client->dataClient();
    const uint32_t id = running.node->getNodeId();
    // StartCAN returning 0 is not taken as proof that the data client has CAN running, so this is
    // polled until it does; a node not found counts as not running.
    const auto canRunning = [&] {
        const auto dataNode = data.findNode(id);
        return dataNode && dataNode->isCanRunning();
    };
    if (!client_test::Eventually(canRunning)) {
        state.SkipWithError("the data side did not start CAN");
        return;
    }
    running.peer->say("connect-data 127.0.0.1 " + std::to_string(running.client->currentConfig().ports.data_port) +
                      " 65792");
    if (running.peer->waitFor("done connect-data") != "done connect-data") {
        state.SkipWithError("no data connection");
        return;
    }
    const std::string send = "send 0 2 0 --hex " + CanFramesHex();
    std::vector<BOARD_CAN_FRAME> frames(kFrames);
    for (auto _ : state) {
        state.PauseTiming();
        running.peer->say(send);
        bool filled = running.peer->waitFor("done send") == "done send" && client_test::Eventually([&] {
            // Set again on each attempt because the call takes it by reference; the ring counts as
            // filled when the call succeeds and count is still 1000.
            uint32_t count = kFrames;
            uint8_t *first = nullptr, *second = nullptr, *end = nullptr;
            return data.readCanFrames(id, 0, count, first, second, end, 1) == 0 && count == kFrames;
        });
        state.ResumeTiming();
        int count = kFrames;
        // A failed fill skips ReadCAN, and any count other than 1000 stops the run, so each
        // completed iteration covers the full 32000 bytes.
        if (!filled || running.node->ReadCAN(0, frames.data(), &count) != 0 || count != kFrames) {
            state.SkipWithError("the ring did not hold 1000 frames");
            break;
        }
        benchmark::DoNotOptimize(frames.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kFrames * static_cast<int64_t>(kRawFrameBytes));
}

// Wall time, because the work and waiting in the other process would not show in this one's CPU
// time.
BENCHMARK(BM_TcpRoundTrip_Reference)->UseRealTime();
BENCHMARK(BM_GetParamI32)->UseRealTime();
BENCHMARK(BM_Memcpy32000_Reference);
// The count is fixed because the refill is untimed: a count chosen from the timed part alone could
// repeat the slow refill very many times.
BENCHMARK(BM_ReadCan1000)->Iterations(200);

} // namespace

BENCHMARK_MAIN();
