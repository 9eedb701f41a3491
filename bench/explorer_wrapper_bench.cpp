// The explorer's node-utility wrapper over the local node on the simulated
// demo, beside the same string reads made directly through the loader's
// table with a buffer large enough for the answer: a board's property
// document and its location (two short items). Goal: each wrapper figure
// within 1.2x of its direct reference (BM_*_Direct beside BM_*_Wrapper).

#include "OrvanNodeUtilWrapper.h"
#include "bench_environment.h"
#include "vtpxi_api_loader.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

// The node is shared: the struct keeps one reference and bindNode is given another.
struct Demo {
    bench::Environment environment;
    std::shared_ptr<orvanet_api::ORVANetLocalClientNode> node;
    v2e::OrvanNodeUtilWrapper wrapper;
};

// Builds the demo on the first call and hands the same one to later callers. The object is never
// deleted, so its destructors do not run at program exit.
Demo& Started()
{
    static Demo* demo = [] {
        auto* d = new Demo;
        std::filesystem::copy_file(ORVAN_DEMO_CONFIG, d->environment.root() / "tmp" / "vtpxi_api_config.xml");
        setenv("VTPXI_API_LIBRARY", VTPXI_API_LIBRARY, 1);
        d->node = std::make_shared<orvanet_api::ORVANetLocalClientNode>(0, false);
        // A positive connect result is fatal, while zero and negative values pass; the boards are
        // opened only after that.
        if (d->node->connect() > 0 || d->node->SetParam_i32(0, VTPXI_CMD_OPEN_BOARD_ALL, 0) != 0)
            std::abort();
        // The wrapper gets a node that is already connected with its boards open, and is marked
        // open last.
        d->wrapper.bindNode(d->node);
        d->wrapper.setOpen(true);
        return d;
    }();
    return *demo;
}

// Sizes the buffer from the reported length plus 16 spare bytes, so a length of 100 gives 116. The
// demo must already be started, which is why callers run Started() first.
std::vector<char> BufferFor(const char* target, const char* item)
{
    const vtpxi_api_guard api;
    int length = 0;
    if (api->VantGetParamStruct_strLEN(target, item, &length) != 0)
        std::abort();
    return std::vector<char>(static_cast<size_t>(length) + 16, '\0');
}

void BM_BoardProperties_Direct(benchmark::State& state)
{
    // Called for its effect alone: the direct reads below need the driver running and the boards
    // open.
    Started();
    std::vector<char> buffer = BufferFor("BoardID0", "boardproperties");
    // Taken once outside the loop, so acquiring the guard is not part of the measured read.
    const vtpxi_api_guard api;
    for (auto _ : state) {
        // Clears the previous answer, so that it cannot pass for the result of this read.
        buffer[0] = '\0';
        benchmark::DoNotOptimize(api->VantGetParamStruct_str("BoardID0", "boardproperties", buffer.data(),
                                                             buffer.size()));
        // The wrapper delivers a std::string, so the direct side builds one as well to keep the
        // work comparable.
        benchmark::DoNotOptimize(std::string(buffer.data()));
    }
}

void BM_BoardProperties_Wrapper(benchmark::State& state)
{
    Demo& demo = Started();
    // Kept across iterations, so memory it already holds can be reused.
    std::string answer;
    for (auto _ : state) {
        if (demo.wrapper.getBoardProperties(0, answer) != 0)
            std::abort();
        benchmark::DoNotOptimize(answer);
    }
}

void BM_BoardLocation_Direct(benchmark::State& state)
{
    Started();
    std::vector<char> buffer(64, '\0');
    const vtpxi_api_guard api;
    for (auto _ : state) {
        buffer[0] = '\0';
        benchmark::DoNotOptimize(api->VantGetParamStruct_str("BoardID0", "chassisno", buffer.data(), buffer.size()));
        // Converted before the next read, which overwrites the same buffer.
        int chassis = std::atoi(buffer.data());
        benchmark::DoNotOptimize(api->VantGetParamStruct_str("BoardID0", "slotno", buffer.data(), buffer.size()));
        int slot = std::atoi(buffer.data());
        benchmark::DoNotOptimize(chassis);
        benchmark::DoNotOptimize(slot);
    }
}

// One wrapper call yields both numbers, against two reads and two conversions on the direct side.
void BM_BoardLocation_Wrapper(benchmark::State& state)
{
    Demo& demo = Started();
    for (auto _ : state) {
        int32_t chassis = 0, slot = 0;
        if (demo.wrapper.getBoardLocation(0, chassis, slot) != 0)
            std::abort();
        benchmark::DoNotOptimize(chassis);
        benchmark::DoNotOptimize(slot);
    }
}

BENCHMARK(BM_BoardProperties_Direct);
BENCHMARK(BM_BoardProperties_Wrapper);
BENCHMARK(BM_BoardLocation_Direct);
BENCHMARK(BM_BoardLocation_Wrapper);

} // namespace

BENCHMARK_MAIN();
