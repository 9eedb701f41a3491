// The data client's paths:
//   - BM_GetAvailableSamples: ORVANetDataClient::getAvailableSamples of a
//     running client with 8 nodes (the node list's lookup under its lock,
//     then the node and the board); the reference is the board's
//     availableScans called directly (BM_AvailableScans_Reference); goal
//     within 2x;
//   - BM_SynchronousEvent: the latency of a synchronous event
//     (configureBoard, event 18) from the poster's call to its return, p50
//     and p99 in microseconds, printed beside the thread's 20 ms select
//     bound (the thread handles one event after each select).

#include "orvanet_data_client.h"
#include "orvanet_data_client_board.h"

#include "uni_log.h"
#include "uni_socket.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace {

using orvanet_api::ORVANetDataClient;
using orvanet_api::ORVANetDataClientBoard;

const bool kLogReady = uni::log::init();

uint16_t FreePort()
{
    uni::TCPSocket probe(0x0040);
    probe.setLocalAddress("127.0.0.1", 0);
    return probe.open() == 0 ? probe.localPort() : 0;
}

// A running data client on loopback with nodes 1..8 of one board each,
// every board configured and started.
struct RunningClient {
    RunningClient()
    {
        orvanet_api::PortRecord ports;
        ports.data_port = FreePort();
        client.configure({uni::ipv4::IpAddressPair("127.0.0.1", uni::ipv4::toAddress("255.0.0.0"))}, ports);
        client.start();
        for (uint32_t id = 1; id <= 8; ++id) {
            client.nodeConnected(id, 1, "10.0.0." + std::to_string(id));
            client.configureBoard(id, 0, 0, 8, 1 << 20, 0);
            client.prepareStartAcquisition(id, 0);
        }
    }
    ~RunningClient() { client.stop(); }
    ORVANetDataClient client{nullptr};
};

void BM_AvailableScans_Reference(benchmark::State& state)
{
    ORVANetDataClientBoard board;
    board.configureData(0, 8, 1 << 20, 0);
    board.start();
    uint64_t count = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(board.availableScans(count));
        benchmark::DoNotOptimize(count);
    }
}

void BM_GetAvailableSamples(benchmark::State& state)
{
    RunningClient running;
    uint64_t count = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(running.client.getAvailableSamples(8, 0, count));
        benchmark::DoNotOptimize(count);
    }
}

void BM_SynchronousEvent(benchmark::State& state)
{
    RunningClient running;
    std::vector<double> latencies;
    for (auto _ : state) {
        const auto begin = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(running.client.configureBoard(1, 0, 0, 8, 1 << 20, 0));
        latencies.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - begin).count());
    }
    std::sort(latencies.begin(), latencies.end());
    if (!latencies.empty()) {
        state.counters["p50_us"] = latencies[latencies.size() / 2];
        state.counters["p99_us"] = latencies[std::min(latencies.size() - 1, latencies.size() * 99 / 100)];
        state.counters["select_bound_us"] = ORVANetDataClient::kSelectWaitUs;
    }
}

BENCHMARK(BM_AvailableScans_Reference);
BENCHMARK(BM_GetAvailableSamples);
BENCHMARK(BM_SynchronousEvent)->Iterations(200)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
