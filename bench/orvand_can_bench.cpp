// CAN frames end to end through the driver host: the device API (SIMMODE_OFF)
// sends bursts of frames on port 0 of the demo system's CAN board, whose
// simulated controllers loop them back into the board's asynchronous
// stream, and reads them back with VantReadCAN, polling every 1 ms or every
// 100 ms. Frames/s is the burst over the time from its first write to its
// last frame read; the latency of a frame is the time from the start of its
// burst's write to the read that returned it (p50, p90, p99, max); sent/s is
// the rate of VantWriteCAN alone.
#include "bench_environment.h"
#include "orvand_harness.hpp"
#include "vtpxi_api.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using orvand::test::HostProcess;
using orvand::test::TempFolder;
using Clock = std::chrono::steady_clock;

constexpr int kCanBoard = 5; // the demo system's CAN board, in slot order

// The host and the started library, shared by every run of the program.
struct Setup {
    TempFolder folder;
    bench::Environment environment;
    std::unique_ptr<HostProcess> host;
    std::string error;

    Setup()
    {
        host = std::make_unique<HostProcess>(folder, orvand::test::DemoTopology());
        if (!host->Started()) {
            error = "orvand did not start";
            return;
        }
        setenv("ORVAN_DEVICE_DIR", host->Dir().c_str(), 1);
        const std::filesystem::path config =
            environment.root() / "documents" / "Vantelis" / "Orvan" / "vtpxi_api_config.xml";
        std::filesystem::create_directories(config.parent_path());
        std::ofstream(config) << "<?xml version='1.0'?><vtpxi_api_config><Configuration><Simulation>"
                                 "<SimulationMode>SIMMODE_OFF</SimulationMode></Simulation></Configuration>"
                                 "</vtpxi_api_config>";
        int count = 0;
        if (VantDriverInit(&count) != 0 || count != 6) {
            error = "the start did not list the six demo boards";
            return;
        }
        const bool ready = VantSetParam_i32(kCanBoard, VTPXI_CMD_OPEN_BOARD, 0) == 0 &&
                           VantSetParamStruct_str("BoardId5/CAN0", "used", "True") == 0 &&
                           VantSetParam_i32(kCanBoard, 27 /* update of the CAN ports */, 100000) == 0 &&
                           VantSetParam_i32(kCanBoard, VTPXI_CMD_UPDATE_PARAM_ACQ, 0) <= 0 &&
                           VantOpenCAN(kCanBoard) == 0 && VantStartCAN(kCanBoard, -1) == 0 &&
                           VantSetParam_i32(kCanBoard, VTPXI_CMD_START_ACQUISITION, 0) <= 0;
        if (!ready)
            error = "the CAN board did not start";
    }
    ~Setup()
    {
        VantDriverDeInit();
        if (host)
            host->Stop();
    }
};

Setup& Shared()
{
    static Setup setup;
    return setup;
}

double Percentile(std::vector<double>& values, double p)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    const size_t at = std::min(values.size() - 1, static_cast<size_t>(p * static_cast<double>(values.size())));
    return values[at];
}

void BM_CanLoopBackBehindHost(benchmark::State& state)
{
    Setup& setup = Shared();
    if (!setup.error.empty()) {
        state.SkipWithError(setup.error.c_str());
        return;
    }
    const int burst = static_cast<int>(state.range(0));
    const auto poll = std::chrono::milliseconds(state.range(1));
    std::vector<BOARD_CAN_FRAME> frames(static_cast<size_t>(burst));
    for (int i = 0; i < burst; ++i) {
        frames[static_cast<size_t>(i)] = BOARD_CAN_FRAME{};
        frames[static_cast<size_t>(i)].Identifier = static_cast<uint32_t>(0x100 + i % 0x600);
        frames[static_cast<size_t>(i)].DataLength = 8;
    }
    std::vector<BOARD_CAN_FRAME> received(1024);
    std::vector<double> latencies;
    int64_t frameCount = 0;
    double busySeconds = 0.0;
    double writeSeconds = 0.0;
    for (auto _ : state) {
        // Nothing left over from an earlier burst.
        int stale = 0;
        do
            VantReadCAN(kCanBoard, received.data(), static_cast<int>(received.size()), &stale);
        while (stale > 0);
        const Clock::time_point start = Clock::now();
        int sent = 0;
        if (VantWriteCAN(kCanBoard, frames.data(), burst, &sent) != 0 || sent != burst) {
            state.SkipWithError("a frame was refused");
            return;
        }
        writeSeconds += std::chrono::duration<double>(Clock::now() - start).count();
        int got = 0;
        const Clock::time_point limit = start + std::chrono::seconds(20);
        while (got < burst && Clock::now() < limit) {
            int count = 0;
            VantReadCAN(kCanBoard, received.data(), static_cast<int>(received.size()), &count);
            const double latency = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
            for (int i = 0; i < count; ++i)
                latencies.push_back(latency);
            got += count;
            if (got < burst)
                std::this_thread::sleep_for(poll);
        }
        if (got < burst) {
            state.SkipWithError("frames were lost");
            return;
        }
        busySeconds += std::chrono::duration<double>(Clock::now() - start).count();
        frameCount += burst;
    }
    state.counters["frames_per_s"] = busySeconds > 0 ? static_cast<double>(frameCount) / busySeconds : 0.0;
    state.counters["sent_per_s"] = writeSeconds > 0 ? static_cast<double>(frameCount) / writeSeconds : 0.0;
    state.counters["latency_p50_us"] = Percentile(latencies, 0.50);
    state.counters["latency_p90_us"] = Percentile(latencies, 0.90);
    state.counters["latency_p99_us"] = Percentile(latencies, 0.99);
    state.counters["latency_max_us"] = latencies.empty() ? 0.0 : *std::max_element(latencies.begin(), latencies.end());
    state.SetItemsProcessed(frameCount);
}
BENCHMARK(BM_CanLoopBackBehindHost)
    ->Args({1, 1})
    ->Args({16, 1})
    ->Args({256, 1})
    ->Args({16, 100})
    ->Args({256, 100})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
