// The data path of the network client: a writer of this benchmark sends
// DATA blocks (about 64 KiB of them per send) on a loopback connection
// into one ORVANetDataClientNode whose board is started with a ring of
// 16 MiB, and the benchmark's own thread frees the scans as they arrive
// (bytes per second of payload). Goals and figures: bench/README.md.
//   - BM_Node/65536: 64 KiB blocks without a digest, the node's line to an
//     empty logger; the reference is BM_BareRingRecv_Reference/65536, a
//     bare TCP reader in another process receiving the same packets
//     straight into a ring of the same size; goal >= 80 % of it;
//   - BM_Node/1024: the same with 1 KiB blocks, reference
//     BM_BareRingRecv_Reference/1024; goal >= 50 %;
//   - BM_NodeDigest/...: with the digest (flags bit 7) checked by the node;
//   - BM_NodeLogServer/...: the line handed to an ORVANetDefaultLogger bound
//     to a running ORVANetLogServer, the network client's set-up; at high
//     packet rates the line is the dominant cost.

#include "orvanet_base.h"
#include "orvanet_data_client_node.h"
#include "orvanet_default_logger.h"
#include "orvanet_log_server.h"

#include "uni_log.h"
#include "uni_socket.h"

#include <benchmark/benchmark.h>

#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace {

using orvanet_api::ORVANetDataClientNode;

constexpr uint64_t kRing = 16u << 20;
constexpr uint32_t kScan = 8;

uint16_t FreePort()
{
    uni::TCPSocket probe(0x0040);
    probe.setLocalAddress("127.0.0.1", 0);
    return probe.open() == 0 ? probe.localPort() : 0;
}

// Logging stays off: the node's records would otherwise reach the
// console.
const bool kLogReady = uni::log::init();

// A loopback connection: writer is the benchmark's end, reader the other.
struct Loopback {
    Loopback()
    {
        listener.setLocalAddress("127.0.0.1", 0);
        listener.open();
        writer.setRemoteAddress("127.0.0.1", listener.localPort());
        ok = writer.connect() == 0 && reader->accept(listener) == 0;
    }
    uni::TCPSocket listener{0x0040};
    uni::TCPSocket writer{0x0030};
    std::shared_ptr<uni::TCPSocket> reader = std::make_shared<uni::TCPSocket>(0);
    bool ok = false;
};

// What the writer sends per iteration: packets of size payload bytes, as
// many as make about 64 KiB, in one send, so that the writer outpaces the
// reader at every size and the benchmark times the reading side.
struct Batch {
    Batch(uint32_t size, uint8_t flags) : packets(std::max<uint32_t>(1, (64u << 10) / size))
    {
        std::vector<uint8_t> packet(ORVANetBase::kDataHeaderSize + size, 0x5A);
        ORVANetBase::writeDataPacket(packet, 0, size, 1, flags, 0);
        for (uint32_t i = 0; i < packets; ++i)
            bytes.insert(bytes.end(), packet.begin(), packet.end());
        payload = uint64_t{size} * packets;
    }
    uint32_t packets;
    uint64_t payload;
    std::vector<uint8_t> bytes;
};

// The reference: a bare TCP reader in another process takes the same
// packets off the same kind of connection (the accepted end, with its
// receive buffer) into a ring of the node's ring size, each receive
// straight into the ring's free bytes, as many as have arrived; the
// writer is the same. Both then pay the ring's cache misses.
void BM_BareRingRecv_Reference(benchmark::State& state)
{
    const uint32_t size = static_cast<uint32_t>(state.range(0));
    Loopback link;
    int done[2];
    if (!link.ok || pipe(done) != 0) {
        state.SkipWithError("no loopback connection");
        return;
    }
    std::vector<uint8_t> ring(kRing);
    const pid_t reader = fork();
    if (reader == 0) {
        const int fd = link.reader->descriptor();
        uint64_t received = 0;
        size_t at = 0;
        for (ssize_t n; (n = recv(fd, ring.data() + at, ring.size() - at, 0)) > 0;) {
            received += static_cast<uint64_t>(n);
            at = (at + static_cast<size_t>(n)) % ring.size();
        }
        const ssize_t written = write(done[1], &received, sizeof received);
        _exit(written == sizeof received ? 0 : 1);
    }
    link.reader->close();
    const Batch batch(size, 0);
    uint64_t sent = 0;
    for (auto _ : state) {
        link.writer.send(batch.bytes.data(), static_cast<uint32_t>(batch.bytes.size()));
        sent += batch.payload;
    }
    // The time includes the reader taking the last bytes.
    shutdown(link.writer.descriptor(), SHUT_WR);
    uint64_t received = 0;
    if (reader < 0 || read(done[0], &received, sizeof received) != sizeof received ||
        received != sent / batch.payload * batch.bytes.size())
        state.SkipWithError("the reader did not take every byte");
    if (reader > 0)
        waitpid(reader, nullptr, 0);
    close(done[0]);
    close(done[1]);
    state.SetBytesProcessed(static_cast<int64_t>(sent));
}

void RunNode(benchmark::State& state, uint8_t flags, uni::osal::IfLogger* logger)
{
    const uint32_t size = static_cast<uint32_t>(state.range(0));
    Loopback link;
    if (!link.ok) {
        state.SkipWithError("no loopback connection");
        return;
    }
    ORVANetDataClientNode node(1, 1, "127.0.0.1", logger);
    node.configureData(0, 0, kScan, kRing, 0);
    node.startAcquisition(0);
    node.setServerVersion(ORVANetDataClientNode::kTimePointVersion);
    node.assignSocket(link.reader);
    const Batch batch(size, flags);
    uint64_t sent = 0;
    const auto drain = [&] {
        uint64_t scans = 0;
        if (node.getAvailableScans(0, scans) != 0)
            state.SkipWithError("ring overflow");
        node.freeData(0, scans);
    };
    for (auto _ : state) {
        link.writer.send(batch.bytes.data(), static_cast<uint32_t>(batch.bytes.size()));
        sent += batch.payload;
        drain();
    }
    while (node.getSampleCount(0) < sent / kScan)
        drain();
    drain();
    node.close();
    state.SetBytesProcessed(static_cast<int64_t>(sent));
}

void BM_Node(benchmark::State& state)
{
    ORVANetDefaultLogger empty(nullptr);
    RunNode(state, 0, &empty);
}

void BM_NodeDigest(benchmark::State& state)
{
    ORVANetDefaultLogger empty(nullptr);
    RunNode(state, ORVANetBase::kDataDigestFlag, &empty);
}

void BM_NodeLogServer(benchmark::State& state)
{
    ORVANetLogServer server;
    const uint16_t logPort = FreePort();
    server.configure({uni::ipv4::IpAddressPair("127.0.0.1", uni::ipv4::toAddress("255.0.0.0"))},
                     {static_cast<uint16_t>(logPort - 5), static_cast<uint16_t>(logPort + 5), logPort});
    if (server.getState() != uni::Thread::Running) {
        state.SkipWithError("log server did not start");
        return;
    }
    ORVANetDefaultLogger logger([&server](const std::string& text) { server.log(text); });
    RunNode(state, 0, &logger);
    server.stop();
}

BENCHMARK(BM_BareRingRecv_Reference)->Arg(65536)->Arg(1024)->UseRealTime();
BENCHMARK(BM_Node)->Arg(65536)->Arg(1024)->UseRealTime();
BENCHMARK(BM_NodeDigest)->Arg(65536)->Arg(1024)->UseRealTime();
BENCHMARK(BM_NodeLogServer)->Arg(65536)->Arg(1024)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
