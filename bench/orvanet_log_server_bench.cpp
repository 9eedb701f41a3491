// The log server's line path:
//   - ORVANetLogServer::log from 4 threads while a viewer is connected and
//     reading, against appending the same formatted text ("<local time>:
//     message") to a mutex-guarded std::string (BM_LogFromFourThreads_Reference);
//     goal within 3x;
//   - the latency of one line from log() to the viewer (p50 and p99 in
//     microseconds), printed beside the server loop's 50 ms wait, which
//     bounds it.

#include "orvanet_base.h"
#include "orvanet_bytes.h"
#include "orvanet_log_server.h"

#include "uni_log.h"
#include "uni_socket.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// Measures what a logged line costs the caller and how long it takes to reach a connected viewer.
// ServerWithViewer runs a server and a reader thread, which counts the lines it receives and
// stores a latency for those that carry a send time. The throughput benchmark shares one such
// setup among its threads; the latency benchmark has its own and sends the next line only after
// the previous one was counted.
const std::string kMessage = "node 3: board 1 acquisition started with 8 channels";

// Binds to port 0 so that the system picks an unused port, and returns that port, or 0 when the
// probe cannot open.
uint16_t FreePort()
{
    uni::TCPSocket probe(0x0040);
    probe.setLocalAddress("127.0.0.1", 0);
    return probe.open() == 0 ? probe.localPort() : 0;
}

// A log server on loopback with one viewer reading every packet on its own
// thread; each line's message may carry a send time.
struct ServerWithViewer {
    ServerWithViewer()
    {
        uni::log::init();
        const uint16_t logPort = FreePort();
        server.configure({uni::ipv4::IpAddressPair("127.0.0.1", uni::ipv4::toAddress("255.0.0.0"))},
                         {static_cast<uint16_t>(logPort - 5), static_cast<uint16_t>(logPort + 5), logPort});
        viewer.setRemoteAddress("127.0.0.1", logPort);
        viewer.setReceiveTimeout(1000);
        connected = viewer.connect() == 0;
        reader = std::thread([this] {
            std::vector<uint8_t> buffer;
            uint16_t command = 0;
            uint32_t length = 0;
            while (!stop) {
                const int result = ORVANetBase::readControlPacket(&viewer, buffer, command, length);
                // A result of -8 only goes back to the stop test; any other result of zero or
                // less, or a command other than 6, ends the thread.
                if (result == -8)
                    continue;
                if (result <= 0 || command != 6)
                    break;
                onPacket(buffer, length);
            }
        });
    }
    ~ServerWithViewer()
    {
        // The flag goes first so that the reader leaves its loop at the next test, and the join
        // comes before the members the thread uses are destroyed.
        stop = true;
        server.stop();
        reader.join();
    }
    // Records the latency of lines whose message is "t=<steady ns>".
    void onPacket(const std::vector<uint8_t>& buffer, uint32_t length)
    {
        const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
        for (size_t at = 0; at + 4 <= length;) {
            // Each line is a 4-byte length followed by its text, so a 20-byte line moves the
            // offset by 24.
            const uint32_t size = orvanet_api::bytes::get32(buffer.data() + at);
            const std::string line(reinterpret_cast<const char*>(buffer.data() + at + 4), size);
            const size_t mark = line.find(": t=");
            if (mark != std::string::npos) {
                const std::lock_guard<std::mutex> lock(latencyLock);
                // The number starts four characters after the mark; a line sent at 2000000 ns and
                // seen at 2500000 ns gives 500 us.
                latenciesUs.push_back(double(now - std::stoll(line.substr(mark + 4))) / 1000.0);
            }
            // Counted after the latency is stored, so a waiter that sees the count move also finds
            // the sample.
            received += 1;
            at += 4 + size;
        }
    }

    ORVANetLogServer server;
    uni::TCPSocket viewer{0x0030};
    bool connected = false;
    std::atomic<bool> stop{false};
    std::atomic<uint64_t> received{0};
    std::mutex latencyLock;
    std::vector<double> latenciesUs;
    std::thread reader;
};

ServerWithViewer* shared = nullptr;

void BM_LogFromFourThreads(benchmark::State& state)
{
    // Thread 0 can build and delete the setup alone because the library holds all threads at the
    // start and end of the loop, and the others touch it only inside.
    if (state.thread_index() == 0)
        shared = new ServerWithViewer;
    for (auto _ : state)
        shared->server.log(kMessage);
    if (state.thread_index() == 0) {
        if (!shared->connected)
            state.SkipWithError("no viewer connection");
        delete shared;
        shared = nullptr;
        state.SetLabel("reference: BM_LogFromFourThreads_Reference, goal within 3x");
    }
    state.SetItemsProcessed(state.iterations());
}

std::mutex referenceLock;
std::string referenceText;

void BM_LogFromFourThreads_Reference(benchmark::State& state)
{
    for (auto _ : state) {
        const std::string line = ORVANetLogServer::timeText() + ": " + kMessage;
        const std::lock_guard<std::mutex> lock(referenceLock);
        if (referenceText.size() > (1u << 20))
            referenceText.clear();
        referenceText += line;
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_LineLatencyToTheViewer(benchmark::State& state)
{
    ServerWithViewer setup;
    if (!setup.connected) {
        state.SkipWithError("no viewer connection");
        return;
    }
    for (auto _ : state) {
        // Read before the line is sent; read afterwards, it could already include that line and
        // the wait might not end.
        const uint64_t before = setup.received;
        setup.server.log("t=" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
        while (setup.received == before)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    std::vector<double> latencies;
    {
        // The reader is still running here, so the samples are copied under its lock.
        const std::lock_guard<std::mutex> lock(setup.latencyLock);
        latencies = setup.latenciesUs;
    }
    std::sort(latencies.begin(), latencies.end());
    if (!latencies.empty()) {
        state.counters["p50_us"] = latencies[latencies.size() / 2];
        // With 200 samples, p50 is index 100 and p99 index 198 of the sorted list.
        state.counters["p99_us"] = latencies[std::min(latencies.size() - 1, latencies.size() * 99 / 100)];
    }
    state.SetLabel("beside the server loop's 50 ms wait (50000 us)");
}

} // namespace

BENCHMARK(BM_LogFromFourThreads)->Threads(4)->UseRealTime();
BENCHMARK(BM_LogFromFourThreads_Reference)->Threads(4)->UseRealTime();
BENCHMARK(BM_LineLatencyToTheViewer)->Iterations(200)->UseRealTime();
BENCHMARK_MAIN();
