// The calibration server's command executor over the scripted fake device
// API (no simulator cost): a 32-bit set and a struct get through
// CalCommandExecutor, each next to the bare export call measured in the
// same run (thread CPU time): "ref_calls/s" is the bare call's rate and
// "vs_ref" the executor's time over the bare one's (goal: within 1.5x: the
// pre-hook's look at the id or item, the wrapper's lock and copy).
// Also the production test over the scripted good panel with its pauses
// off (the cost of its 60-odd device calls and six hardware checks), beside
// the reload of the scenario that every run needs ("ref_reload_us").

#include "CalCommandExecutor.h"
#include "CalCommand.h"
#include "CalLog.h"
#include "OrvanAccess.h"
#include "OrvanCalMeasurement.h"
#include "cal_panel_scenario.h"
#include "vtpxi_api_loader.h"

#include "cal_bench_compare.h"

#include <benchmark/benchmark.h>

#include <chrono>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

struct Setup {
    std::shared_ptr<OrvanAccess> access = std::make_shared<OrvanAccess>();
    std::shared_ptr<OrvanCalMeasurement> measurement;
    std::unique_ptr<CalCommandExecutor> executor;
};

Setup& setup()
{
    static Setup* instance = [] {
        const auto dir = std::filesystem::temp_directory_path() / ("cal_executor_bench_" + std::to_string(getpid()));
        std::filesystem::create_directories(dir);
        const auto file = dir / "scenario.xml";
        std::ofstream(file) << "<Scenario boards=\"1\"><Answer target=\"BoardID0/AI3\" item=\"rms\" value=\"1.25\"/>"
                            << "</Scenario>";
        setenv("ORVAN_NETAPI_SCENARIO", file.c_str(), 1);
        setenv("VTPXI_API_LIBRARY", FAKE_API, 1);
        uni::log::init(); // logging stays off: no sink
        auto* s = new Setup;
        s->access->initSystem(false);
        s->measurement = std::make_shared<OrvanCalMeasurement>(s->access);
        s->executor = std::make_unique<CalCommandExecutor>(s->access, s->measurement,
                                                           [] { return CalVersions{"2.5.48441 [c]", "", ""}; });
        return s;
    }();
    return *instance;
}

void BM_SetInt32(benchmark::State& state)
{
    CalCommandExecutor& e = *setup().executor;
    auto mine = [&] { benchmark::DoNotOptimize(e.executeSetInt32(commands::SetParamI32, 0, 1044, 1)); };
    for (auto _ : state)
        mine();
    calBenchCompare(state, "ref_calls/s", 20000, mine, [] {
        vtpxi_api_guard api;
        benchmark::DoNotOptimize(api->VantSetParam_i32(0, 1044, 1));
    });
}
BENCHMARK(BM_SetInt32);

void BM_StructGet(benchmark::State& state)
{
    CalCommandExecutor& e = *setup().executor;
    std::string reply;
    auto mine = [&] {
        benchmark::DoNotOptimize(e.executeGetString(commands::GetParamStructStr, "BoardID0/AI3", "rms", "", reply));
    };
    for (auto _ : state)
        mine();
    std::vector<char> buffer(64);
    calBenchCompare(state, "ref_calls/s", 20000, mine, [&] {
        vtpxi_api_guard api;
        buffer[0] = '\0';
        benchmark::DoNotOptimize(api->VantGetParamStruct_str("BoardID0/AI3", "rms", buffer.data(), buffer.size()));
    });
}
BENCHMARK(BM_StructGet);

// Every run reads the good panel's scenario afresh (its rows are sequences):
// two files of the same text, switched per run.
void BM_ProductionTestGoodPanel(benchmark::State& state)
{
    Setup& s = setup();
    s.measurement->setSleeper([](std::chrono::milliseconds) {});
    const auto dir = std::filesystem::temp_directory_path() / ("cal_executor_bench_" + std::to_string(getpid()));
    std::string files[2];
    for (int i = 0; i < 2; ++i) {
        files[i] = (dir / ("panel" + std::to_string(i) + ".xml")).string();
        std::ofstream(files[i]) << "<Scenario boards=\"3\">" << PanelScenario(Panel{}) << "</Scenario>";
    }
    int flip = 0, failed = 0;
    for (auto _ : state) {
        setenv("ORVAN_NETAPI_SCENARIO", files[flip ^= 1].c_str(), 1);
        failed += s.executor->executeSetString(commands::SetParamStructStr, "BoardID2", "INTERNALTEST",
                                               "ORVAN-9206-BASE_BASECP") != 0;
    }
    // The reload alone: a scenario switch and one cheap call.
    double reload = 1e9;
    for (int k = 0; k < 5; ++k) {
        const double start = calBenchThreadSeconds();
        for (int r = 0; r < 20; ++r) {
            setenv("ORVAN_NETAPI_SCENARIO", files[flip ^= 1].c_str(), 1);
            vtpxi_api_guard api;
            int32_t v = 0;
            api->VantGetParam_i32(2, 10, &v);
        }
        reload = std::min(reload, (calBenchThreadSeconds() - start) / 20);
    }
    state.counters["ref_reload_us"] = reload * 1e6;
    state.counters["failed_runs"] = failed;
}
BENCHMARK(BM_ProductionTestGoodPanel)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
