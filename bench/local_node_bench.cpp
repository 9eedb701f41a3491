// Structure reads through the local node against the direct export call
// with a buffer large enough for the answer: a short item ("System"
// "EnclosureCount") and a board's property document. Goal: the short item
// within 1.1x of its reference. The node's first document read needs the
// length call once per growth of its buffer; later reads reuse the buffer.
//
// The device API is the built library, loaded through the explorer's loader
// and started on the demo configuration.

#include "bench_environment.h"
#include "orvan_client_node_wrapper.h"
#include "vtpxi_api_loader.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

struct Demo {
    bench::Environment environment;
    std::unique_ptr<orvanet_api::ORVANetLocalClientNode> node;
};

Demo& Started()
{
    static Demo* demo = [] {
        auto* d = new Demo;
        std::filesystem::copy_file(ORVAN_DEMO_CONFIG, d->environment.root() / "tmp" / "vtpxi_api_config.xml");
        setenv("VTPXI_API_LIBRARY", VTPXI_API_LIBRARY, 1);
        d->node = std::make_unique<orvanet_api::ORVANetLocalClientNode>(0, false);
        if (d->node->connect() > 0 || d->node->SetParam_i32(0, VTPXI_CMD_OPEN_BOARD_ALL, 0) != 0)
            std::abort();
        return d;
    }();
    return *demo;
}

void DirectRead(benchmark::State& state, const char* target, const char* item)
{
    Started();
    const vtpxi_api_guard api;
    int length = 0;
    if (api->VantGetParamStruct_strLEN(target, item, &length) != 0)
        std::abort();
    std::vector<char> buffer(static_cast<size_t>(length) + 1, '\0');
    for (auto _ : state) {
        buffer[0] = '\0';
        benchmark::DoNotOptimize(api->VantGetParamStruct_str(target, item, buffer.data(), buffer.size()));
        benchmark::DoNotOptimize(std::string(buffer.data()));
    }
    state.counters["bytes"] = length;
}

void NodeRead(benchmark::State& state, const char* target, const char* item)
{
    Demo& demo = Started();
    std::string answer;
    for (auto _ : state) {
        answer.clear();
        if (demo.node->GetParamStruct_str(target, item, answer) > 0)
            std::abort();
        benchmark::DoNotOptimize(answer);
    }
    state.counters["bytes"] = static_cast<double>(answer.size());
}

void BM_EnclosureCount_Direct(benchmark::State& state) { DirectRead(state, "System", "EnclosureCount"); }
void BM_EnclosureCount_Node(benchmark::State& state) { NodeRead(state, "System", "EnclosureCount"); }
void BM_BoardProperties_Direct(benchmark::State& state) { DirectRead(state, "BoardID0", "BoardProperties"); }
void BM_BoardProperties_Node(benchmark::State& state) { NodeRead(state, "BoardID0", "BoardProperties"); }

// A fresh node per read: the first read of the document grows the buffer
// through the length call.
void BM_BoardProperties_FreshNode(benchmark::State& state)
{
    Started();
    std::string answer;
    for (auto _ : state) {
        orvanet_api::ORVANetLocalClientNode node(1, false);
        answer.clear();
        if (node.GetParamStruct_str("BoardID0", "BoardProperties", answer) > 0)
            std::abort();
        benchmark::DoNotOptimize(answer);
    }
}

BENCHMARK(BM_EnclosureCount_Direct);
BENCHMARK(BM_EnclosureCount_Node);
BENCHMARK(BM_BoardProperties_Direct);
BENCHMARK(BM_BoardProperties_Node);
BENCHMARK(BM_BoardProperties_FreshNode);

} // namespace

BENCHMARK_MAIN();
