// The data path of the network client: a writer of this benchmark sends
// DATA blocks on a loopback connection into one ORVANetDataClientNode
// whose board is started with a ring of 16 MiB, and the benchmark's own
// thread frees the scans as they arrive (bytes per second of payload).
//   - BM_Node/65536: 64 KiB blocks without a digest, the node's line to an
//     empty logger; the reference is BM_BareRecv_Reference/65536, a bare
//     loopback recv loop into a buffer of the same size; goal within 2x
//     (payload bytes are copied once, into the ring);
//   - BM_Node/1024: the same with 1 KiB blocks, reference
//     BM_BareRecv_Reference/1024;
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

std::vector<uint8_t> Packet(uint32_t size, uint8_t flags)
{
    std::vector<uint8_t> packet(ORVANetBase::kDataHeaderSize + size, 0x5A);
    ORVANetBase::writeDataPacket(packet, 0, size, 1, flags, 0);
    return packet;
}

void BM_BareRecv_Reference(benchmark::State& state)
{
    const uint32_t size = static_cast<uint32_t>(state.range(0));
    Loopback link;
    if (!link.ok) {
        state.SkipWithError("no loopback connection");
        return;
    }
    std::atomic<uint64_t> received{0};
    std::thread reader([&] {
        std::vector<uint8_t> buffer(size);
        for (int n; (n = link.reader->receive(buffer.data(), size, true)) > 0;)
            received += static_cast<uint64_t>(n);
    });
    const std::vector<uint8_t> block(size, 0x5A);
    uint64_t sent = 0;
    for (auto _ : state) {
        link.writer.send(block.data(), size);
        sent += size;
    }
    while (received.load() < sent)
        std::this_thread::yield();
    link.writer.close();
    reader.join();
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
    const std::vector<uint8_t> packet = Packet(size, flags);
    uint64_t sent = 0;
    const auto drain = [&] {
        uint64_t scans = 0;
        if (node.getAvailableScans(0, scans) != 0)
            state.SkipWithError("ring overflow");
        node.freeData(0, scans);
    };
    for (auto _ : state) {
        link.writer.send(packet.data(), static_cast<uint32_t>(packet.size()));
        sent += size;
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

BENCHMARK(BM_BareRecv_Reference)->Arg(65536)->Arg(1024)->UseRealTime();
BENCHMARK(BM_Node)->Arg(65536)->Arg(1024)->UseRealTime();
BENCHMARK(BM_NodeDigest)->Arg(65536)->Arg(1024)->UseRealTime();
BENCHMARK(BM_NodeLogServer)->Arg(65536)->Arg(1024)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
