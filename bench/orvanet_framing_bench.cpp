// The network client's packet framing against the bare transfers it wraps,
// over loopback TCP:
//   - a control request round trip (a 32-byte request written with
//     writeControlPacket and read with readControlPacket, a 12-byte answer
//     back the same way) against a bare send/recv round trip of the same
//     byte counts (72 and 52): BM_ControlRoundTrip_Reference; goal within 3x;
//   - readDataPacket of 64 KiB blocks without a digest against a bare
//     whole recv of the same bytes (header and payload):
//     BM_ReadDataPacket64K_Reference; goal within 1.3x;
//   - the same with a digest, as MB/s (no goal; the hash's own cost is
//     uni_hash_bench's figure).
// Each figure's reference is the *_Reference line beside it.

#include "orvanet_base.h"

#include "uni_socket.h"

#include <sys/socket.h>

#include <benchmark/benchmark.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

// Times framed and bare transfers between two ends of a loopback TCP connection, each benchmark on
// a connection of its own. The timed loop runs on the benchmark's thread while a second thread
// serves the other end: it answers requests in the round trips and floods packets in the data
// runs. That thread holds references to the benchmark's locals, so every run, failed or not, first
// makes it finish and then joins it. Round trips end by a half-close from the client, data runs by
// a stop flag followed by draining the connection.
constexpr uint32_t kRequest = 32;
constexpr uint32_t kAnswer = 12;
constexpr uint32_t kBlock = 64 * 1024;

// One thread can make both ends because the kernel completes the handshake for a listening socket,
// so connect returns before accept is called. Port 0 lets the system pick a free port, which
// localPort then reports.
struct Loopback {
    Loopback()
    {
        listener.setLocalAddress("127.0.0.1", 0);
        listener.open();
        client.setRemoteAddress("127.0.0.1", listener.localPort());
        client.connect();
        server.accept(listener);
    }
    uni::TCPSocket listener{0x0040};
    uni::TCPSocket client{0x0030};
    uni::TCPSocket server{0};
};

// Loops because send may take only part of the bytes. MSG_NOSIGNAL turns a closed peer into a
// false return instead of a SIGPIPE that would end the process.
bool SendAll(int fd, const uint8_t* data, size_t size)
{
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::send(fd, data + done, size - done, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    return true;
}

// False means an error or the peer's end of stream, even after part of the bytes; the reference
// peer's loop relies on this to finish.
bool RecvAll(int fd, uint8_t* data, size_t size)
{
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::recv(fd, data + done, size - done, 0);
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    return true;
}

// ---- control round trip ------------------------------------------------------

void BM_ControlRoundTrip(benchmark::State& state)
{
    Loopback pair;
    std::thread peer([&] {
        std::vector<uint8_t> buffer;
        const std::vector<uint8_t> answer(kAnswer, 0x5A);
        uint16_t command = 0;
        uint32_t length = 0;
        while (ORVANetBase::readControlPacket(&pair.server, buffer, command, length) > 0)
            if (ORVANetBase::writeControlPacket(&pair.server, answer, command, kAnswer) <= 0)
                break;
    });
    const std::vector<uint8_t> request(kRequest, 0xA5);
    std::vector<uint8_t> buffer;
    uint16_t command = 0;
    uint32_t length = 0;
    for (auto _ : state) {
        ORVANetBase::writeControlPacket(&pair.client, request, 0x0101, kRequest);
        // Leaves the loop rather than the function, so that the shutdown and join below still run.
        if (ORVANetBase::readControlPacket(&pair.client, buffer, command, length) <= 0) {
            state.SkipWithError("no answer");
            break;
        }
    }
    ::shutdown(pair.client.descriptor(), SHUT_WR);
    // The half-close ends the peer's blocking read, without which this join would wait forever.
    peer.join();
    state.SetItemsProcessed(state.iterations());
    state.SetLabel("reference: BM_ControlRoundTrip_Reference, goal within 3x");
}

void BM_ControlRoundTrip_Reference(benchmark::State& state)
{
    Loopback pair;
    // 32 + 40 = 72 bytes go out and 12 + 40 = 52 come back.
    constexpr size_t kRequestBytes = kRequest + 40, kAnswerBytes = kAnswer + 40;
    std::thread peer([&] {
        uint8_t in[kRequestBytes];
        const std::vector<uint8_t> out(kAnswerBytes, 0x5A);
        while (RecvAll(pair.server.descriptor(), in, kRequestBytes))
            if (!SendAll(pair.server.descriptor(), out.data(), kAnswerBytes))
                break;
    });
    const std::vector<uint8_t> request(kRequestBytes, 0xA5);
    uint8_t answer[kAnswerBytes];
    for (auto _ : state) {
        SendAll(pair.client.descriptor(), request.data(), kRequestBytes);
        if (!RecvAll(pair.client.descriptor(), answer, kAnswerBytes)) {
            state.SkipWithError("no answer");
            break;
        }
    }
    ::shutdown(pair.client.descriptor(), SHUT_WR);
    peer.join();
    state.SetItemsProcessed(state.iterations());
}

// ---- data packets ------------------------------------------------------------

// Sends the packet again and again until the reading side stops.
std::thread Pump(Loopback& pair, std::atomic<bool>& stop, std::vector<uint8_t> packet)
{
    // The thread owns its packet, but pair and stop must outlive it. The flag is looked at only
    // between whole packets, so a send blocked on full socket buffers does not notice it.
    return std::thread([&pair, &stop, packet = std::move(packet)] {
        while (!stop.load(std::memory_order_relaxed))
            if (!SendAll(pair.client.descriptor(), packet.data(), packet.size()))
                break;
        ::shutdown(pair.client.descriptor(), SHUT_WR);
    });
}

// Call after setting stop and before joining the pump: reading frees a blocked send, and the
// pump's shutdown then ends this loop.
void Drain(Loopback& pair)
{
    std::vector<uint8_t> sink(kBlock);
    while (pair.server.receive(sink.data(), kBlock, true) > 0) {
    }
}

void ReadDataPackets(benchmark::State& state, uint8_t flags)
{
    Loopback pair;
    std::vector<uint8_t> packet(12 + kBlock, 0x33);
    // Written once before the pump copies it, so every packet sent is identical.
    ORVANetBase::writeDataPacket(packet, 1, kBlock, 0, flags, 0);
    std::atomic<bool> stop{false};
    std::thread pump = Pump(pair, stop, packet);
    std::vector<uint8_t> buffer;
    uint8_t board = 0, readFlags = 0;
    uint32_t counter = 0;
    for (auto _ : state) {
        // A good read returns the payload length, 65536, without the header.
        if (ORVANetBase::readDataPacket(&pair.server, board, buffer, counter, readFlags) != int(kBlock)) {
            state.SkipWithError("packet did not read");
            break;
        }
    }
    stop = true;
    Drain(pair);
    pump.join();
    state.SetBytesProcessed(state.iterations() * kBlock);
}

void BM_ReadDataPacket64K(benchmark::State& state)
{
    ReadDataPackets(state, 0x00);
    state.SetLabel("reference: BM_ReadDataPacket64K_Reference, goal within 1.3x");
}

void BM_ReadDataPacket64KWithDigest(benchmark::State& state)
{
    // 0x80 is flags bit 7, the digest bit, and the only difference from the run above.
    ReadDataPackets(state, 0x80);
    state.SetLabel("MB/s, no goal; hash cost: uni_hash_bench");
}

void BM_ReadDataPacket64K_Reference(benchmark::State& state)
{
    Loopback pair;
    std::vector<uint8_t> packet(12 + kBlock, 0x33);
    ORVANetBase::writeDataPacket(packet, 1, kBlock, 0, 0x00, 0);
    std::atomic<bool> stop{false};
    std::thread pump = Pump(pair, stop, packet);
    // Header and payload together, 12 + 65536 = 65548 bytes, so each pass takes exactly one
    // packet.
    std::vector<uint8_t> buffer(12 + kBlock);
    for (auto _ : state) {
        if (!RecvAll(pair.server.descriptor(), buffer.data(), buffer.size())) {
            state.SkipWithError("recv failed");
            break;
        }
    }
    stop = true;
    Drain(pair);
    pump.join();
    // Counts the payload alone, as ReadDataPackets does, so the two rates compare directly.
    state.SetBytesProcessed(state.iterations() * kBlock);
}

} // namespace

// Wall time is used because much of each pass is spent blocked on the other thread, which CPU time
// would leave out.
BENCHMARK(BM_ControlRoundTrip)->UseRealTime();
BENCHMARK(BM_ControlRoundTrip_Reference)->UseRealTime();
BENCHMARK(BM_ReadDataPacket64K)->UseRealTime();
BENCHMARK(BM_ReadDataPacket64K_Reference)->UseRealTime();
BENCHMARK(BM_ReadDataPacket64KWithDigest)->UseRealTime();
BENCHMARK_MAIN();
