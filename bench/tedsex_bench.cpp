// Extended sensor information of the demo system's power board: one
// "tedsreadex" of a channel module end to end (1-Wire read of the simulated
// chip, decoding against the templates, the TEDSData document), and one
// start and stop of the demo system with the power board's four modules
// fitted or none (the start reads every channel's extended TEDS and, with
// modules, builds the board's property document a second time). The
// simulated boards' waits pass on the simulator's clock.

#include "vtpxi_api.h"
#include "vtpxi_api_codes.h"

#include "bench_environment.h"

#include <benchmark/benchmark.h>
#include <pugixml.hpp>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The demo configuration in the environment's data folder, with or without
// the power board's channel modules.
void WriteDemoConfiguration(const bench::Environment& environment, bool modules)
{
    pugi::xml_document demo;
    if (!demo.load_file(ORVAN_DEMO_DIR "/vtpxi_api_config.xml"))
        std::abort();
    if (!modules)
        for (pugi::xpath_node node : demo.select_nodes("//ChannelModules"))
            node.parent().remove_child(node.node());
    const fs::path data = environment.root() / "documents" / "Vantelis" / "Orvan";
    fs::create_directories(data);
    if (!demo.save_file((data / "vtpxi_api_config.xml").c_str()))
        std::abort();
}

void BM_TedsReadEx(benchmark::State& state)
{
    bench::Environment environment;
    WriteDemoConfiguration(environment, true);
    int count = 0;
    VantDriverInit(&count);
    if (count != -6 || VantSetParam_i32(1, VTPXI_CMD_OPEN_BOARD, 0) != 0)
        std::abort();
    std::vector<char> buffer(1 << 16);
    for (auto _ : state) {
        const int rc = VantGetParamStruct_str("BoardId1/AI2", "tedsreadex", buffer.data(), buffer.size());
        if (rc != 0)
            std::abort();
        benchmark::DoNotOptimize(buffer.data());
    }
    VantDriverDeInit();
}

void BM_DemoStartWithModules(benchmark::State& state)
{
    bench::Environment environment;
    WriteDemoConfiguration(environment, state.range(0) != 0);
    for (auto _ : state) {
        int count = 0;
        VantDriverInit(&count);
        if (count != -6)
            std::abort();
        VantDriverDeInit();
    }
}

} // namespace

BENCHMARK(BM_TedsReadEx)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DemoStartWithModules)->ArgName("modules")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
