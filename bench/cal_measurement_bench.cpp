// The calibration server's measurement over the fake device API's scripted
// ring (16 AI of 24 bits, 4 CNT, 32 DI in one word: 84-byte scans, blocks of
// 1000 scans). Beside each figure stands its reference, measured in the same
// run (thread CPU time unless said):
// - readScans of A blocks (A = 1, 16) next to a memcpy of the same bytes
//   ("ref_memcpy_us", "copy_vs_memcpy"; goal within 2x);
// - one acquireAverage of A blocks with every job and calculator, next to
//   the period of A blocks at 100 kHz ("block_period_us",
//   "set_vs_period"; goal under 0.1);
// - the measurement thread's CPU time per second of wall time while no
//   scans arrive ("poll_cpu_per_s"), and the mean latency of a worker's
//   getParam_i32 meanwhile ("poll_latency_ns") next to the same call with no
//   measurement running ("ref_latency_ns").

#include "AI_Calibration.h"
#include "OrvanCalMeasurement.h"
#include "vtpxi_api.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kBlock = 1000;
constexpr unsigned kScan = 84;

double threadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec + now.tv_nsec * 1e-9;
}

double processSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return now.tv_sec + now.tv_nsec * 1e-9;
}

std::string descriptor()
{
    std::string channels;
    for (int i = 0; i < 16; ++i)
        channels += "<C type=\"Analog\" index=\"" + std::to_string(i) + "\"><S offset=\"" + std::to_string(i * 32) +
                    "\" size=\"24\"/></C>";
    for (int j = 0; j < 4; ++j)
        channels += "<C type=\"Counter\" index=\"" + std::to_string(j) + "\"><S offset=\"" +
                    std::to_string(512 + j * 32) + "\" size=\"32\"/></C>";
    for (int k = 0; k < 32; ++k)
        channels += "<C type=\"Discret\" index=\"" + std::to_string(k) + "\"><S offset=\"" + std::to_string(640 + k) +
                    "\" size=\"1\"/></C>";
    std::string text = "<ScanDescriptor><B><ScanDescription version=\"2\">" + channels +
                       "</ScanDescription></B></ScanDescriptor>";
    std::string escaped;
    for (char c : text)
        escaped += c == '<' ? "&lt;" : c == '>' ? "&gt;" : c == '"' ? "&quot;" : std::string(1, c);
    return escaped;
}

// A scenario whose ring offers `available` scans at every poll.
void useScenario(int available)
{
    static int n = 0;
    const auto dir = std::filesystem::temp_directory_path() / ("cal_measurement_bench_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const auto file = dir / ("scenario" + std::to_string(++n) + ".xml");
    std::ofstream(file) << "<Scenario boards=\"0\"><Answer target=\"BoardID0\" item=\"ScanDescriptor_v2\" value=\""
                        << descriptor() << "\"/><Answer target=\"BoardID0\" item=\"BoardProperties\" value=\"\"/>"
                        << "<Answer target=\"BoardID0/AcqProp\" item=\"ResolutionAI\" value=\"24\"/>"
                        << "<Ring board=\"0\" scanSize=\"" << kScan << "\" blockSize=\"" << kBlock
                        << "\" blockCount=\"64\"><Avail value=\"" << available << "\"/></Ring></Scenario>";
    setenv("ORVAN_NETAPI_SCENARIO", file.c_str(), 1);
}

std::shared_ptr<OrvanAccess> access()
{
    static std::shared_ptr<OrvanAccess> instance = [] {
        setenv("VTPXI_API_LIBRARY", FAKE_API, 1);
        useScenario(0);
        auto a = std::make_shared<OrvanAccess>();
        a->initSystem(false);
        return a;
    }();
    return instance;
}

struct Rig {
    std::shared_ptr<OrvanAccess> a = access();
    std::shared_ptr<MeasDetails> details = std::make_shared<MeasDetails>();
    std::shared_ptr<MeasResults> results = std::make_shared<MeasResults>();
    std::shared_ptr<AI_Calibration> calibration;

    explicit Rig(int blocks)
    {
        useScenario(blocks * kBlock);
        CalibrationFunctions(a, details, results).setupAcquisition(0);
        details->averageBlockCount = blocks;
        calibration = std::make_shared<AI_Calibration>(a, details, results, 0);
        StructStringReader reader;
        calibration->setJobs(buildMeasurementJobs(*a, 0, fetchScanDescriptor(reader, 0), details, results, true));
        calibration->start();
        a->setParam_i32(0, VTPXI_CMD_START_ACQUISITION, 0);
        calibration->acquireAverage(); // the skip after the start
    }
    ~Rig() { a->setParam_i32(0, VTPXI_CMD_STOP_ACQUISITION, 0); }
};

void BM_AcquireAverage(benchmark::State& state)
{
    const int blocks = static_cast<int>(state.range(0));
    Rig rig(blocks);
    for (auto _ : state)
        benchmark::DoNotOptimize(rig.calibration->acquireAverage());

    const size_t bytes = static_cast<size_t>(blocks) * kBlock * kScan;
    std::vector<uint8_t> from(bytes, 1), to(bytes), out;
    double copy = 1e9, reference = 1e9, set = 1e9;
    const int rounds = blocks > 1 ? 20 : 200;
    for (int k = 0; k < 5; ++k) {
        double start = threadSeconds();
        for (int r = 0; r < rounds; ++r) {
            std::memcpy(to.data(), from.data(), bytes);
            benchmark::ClobberMemory();
        }
        reference = std::min(reference, (threadSeconds() - start) / rounds);
        start = threadSeconds();
        for (int r = 0; r < rounds; ++r) {
            int available = 0;
            rig.calibration->readScans(out, static_cast<unsigned>(blocks * kBlock), available, false);
        }
        copy = std::min(copy, (threadSeconds() - start) / rounds);
        start = threadSeconds();
        for (int r = 0; r < rounds; ++r)
            rig.calibration->acquireAverage();
        set = std::min(set, (threadSeconds() - start) / rounds);
    }
    const double period = blocks * kBlock / 100000.0;
    state.counters["copy_us"] = copy * 1e6;
    state.counters["ref_memcpy_us"] = reference * 1e6;
    state.counters["copy_vs_memcpy"] = copy / reference;
    state.counters["set_us"] = set * 1e6;
    state.counters["block_period_us"] = period * 1e6;
    state.counters["set_vs_period"] = set / period;
}
BENCHMARK(BM_AcquireAverage)->Arg(1)->Arg(16)->Unit(benchmark::kMicrosecond)->Iterations(50);

double meanLatency(OrvanAccess& a, int calls)
{
    int32_t value = 0;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < calls; ++i)
        a.getParam_i32(0, VTPXI_CMD_BUFFER_BLOCK_SIZE, value);
    return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() / calls;
}

void BM_IdlePoll(benchmark::State& state)
{
    Rig rig(1);
    useScenario(0); // from now on no scan arrives
    rig.a->setParam_i32(0, VTPXI_CMD_START_ACQUISITION, 0);
    meanLatency(*rig.a, 20000); // warm-up
    const double reference = meanLatency(*rig.a, 20000);
    OrvanCalMeasurementThread thread(rig.calibration);
    thread.start();
    for (auto _ : state)
        benchmark::DoNotOptimize(meanLatency(*rig.a, 1000));
    const double cpu0 = processSeconds();
    const auto wall0 = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const double cpu = processSeconds() - cpu0;
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
    const double during = meanLatency(*rig.a, 20000);
    thread.stop();
    state.counters["poll_cpu_per_s"] = cpu / wall;
    state.counters["poll_latency_ns"] = during;
    state.counters["ref_latency_ns"] = reference;
}
BENCHMARK(BM_IdlePoll)->Iterations(20)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
