// The explorer's local start-up (`v2e::SystemModel::initLocalSystem`: the
// demo system started in forced simulation, its listings, configuration
// and tree, then the local start with simulation off, its tree and the
// versions) beside two bare VantDriverInit/VantDriverDeInit cycles of the
// same configuration through the loader's table (BM_*_BareCycles). Goal:
// within 2x of the bare cycles. Two configurations: the demo one (six
// boards, one enclosure) and a generated one with 32 boards in two
// enclosures. The benchmark holds one user of the library, so neither side
// pays for loading it.

#include "SystemModel.h"
#include "bench_environment.h"
#include "vtpxi_api_loader.h"

#include <benchmark/benchmark.h>
#include <pugixml.hpp>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

bench::Environment& Environment()
{
    static auto* environment = [] {
        auto* e = new bench::Environment;
        setenv("VTPXI_API_LIBRARY", VTPXI_API_LIBRARY, 1);
        if (vtpxi_api_load() == 0)
            std::abort();
        return e;
    }();
    return *environment;
}

// The configuration file of the run in the temporary folder, where the
// device API looks first.
void UseConfiguration(bool generated)
{
    const auto target = Environment().root() / "tmp" / "vtpxi_api_config.xml";
    pugi::xml_document config;
    if (!config.load_file(ORVAN_DEMO_CONFIG))
        std::abort();
    if (generated) {
        pugi::xml_node simulation = config.select_node("//Configuration/Simulation").node();
        pugi::xml_node enclosures = simulation.child("SimulatedEnclosures");
        pugi::xml_node second = enclosures.append_copy(enclosures.child("ID0"));
        second.set_name("ID1");
        second.child("SerialNumber").text().set("0x00001712");
        pugi::xml_node boards = simulation.child("SimulatedBoards");
        const pugi::xml_node model = boards.child("ID0");
        pugi::xml_node fresh = simulation.insert_child_after("SimulatedBoards", boards);
        fresh.append_copy(boards.child("AIScale"));
        for (int i = 0; i < 32; ++i) {
            pugi::xml_node board = fresh.append_copy(model);
            board.set_name(("ID" + std::to_string(i)).c_str());
            board.child("EncNumber").text().set(i / 16);
            board.child("SlotNumber").text().set(2 + i % 16);
            board.child("SerialNumber").text().set(("0x1000" + std::to_string(1000 + i)).c_str());
            board.child("ConSerialNumber").text().set(("0x2000" + std::to_string(1000 + i)).c_str());
        }
        simulation.remove_child(boards);
    }
    if (!config.save_file(target.c_str()))
        std::abort();
}

void BM_InitLocalSystem(benchmark::State& state)
{
    UseConfiguration(state.range(0) != 0);
    size_t boards = 0;
    for (auto _ : state) {
        v2e::SystemModel model(false);
        if (model.initLocalSystem() != 0)
            std::abort();
        boards = model.demoRoot().boardTable.size() - 1;
    }
    state.counters["boards"] = static_cast<double>(boards);
}

void BM_InitLocalSystem_BareCycles(benchmark::State& state)
{
    UseConfiguration(state.range(0) != 0);
    for (auto _ : state) {
        const vtpxi_api_guard api;
        int count = 0;
        api->VantSetParamStruct_str("driver/api/config/simulation", "mode", "SIMMODE_FORCE");
        if (api->VantDriverInit(&count) > 0)
            std::abort();
        api->VantDriverDeInit();
        api->VantSetParamStruct_str("driver/api/config/simulation", "mode", "SIMMODE_OFF");
        if (api->VantDriverInit(&count) > 0)
            std::abort();
        api->VantDriverDeInit();
        benchmark::DoNotOptimize(count);
    }
}

// Argument 0: the demo configuration; 1: the generated one.
BENCHMARK(BM_InitLocalSystem)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InitLocalSystem_BareCycles)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
