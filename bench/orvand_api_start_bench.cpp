// The device API's start and stop (VantDriverInit + VantDriverDeInit,
// SIMMODE_OFF) with 6 and 16 boards behind the driver host, to set beside
// demo_boards_init_bench (the same start on simulated boards in process).
// The unnamed boards have blank base EEPROMs, so each start names none and
// answers 100012; the time is the listing through the host's sockets (LIST,
// LOCATION, PARENT, each board opened, probed and closed) and the start's
// document work for unnamed boards. The demo system's six boards are named
// from their EEPROM images.
#include "bench_environment.h"
#include "orvand_harness.hpp"
#include "vtpxi_api.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace {

using orvand::test::HostProcess;
using orvand::test::TempFolder;

// n legacy analog boards behind one root port.
std::string Topology(const TempFolder& folder, int boards)
{
    const std::string path = folder.Path() + "/topology_" + std::to_string(boards) + ".xml";
    std::ofstream file(path);
    file << "<OrvandTopology><RootPort bus=\"0\" device=\"1\" vendor=\"0x8086\" id=\"0x3C02\" buses=\"1\"/>";
    for (int i = 0; i < boards; ++i)
        file << "<Board kind=\"legacy\" model=\"0x02000001\" bus=\"1\" device=\"" << i << "\" slot=\"" << i + 2
             << "\"/>";
    file << "</OrvandTopology>";
    return path;
}

// The transport and its folder are chosen once per process: every host of
// this program serves from the same folder.
TempFolder& HostFolder()
{
    static TempFolder folder;
    return folder;
}

// Starts and stops the library against a host of the topology; the start
// must list the given number of boards.
void StartsBehindHost(benchmark::State& state, const std::string& topology, int boards)
{
    static bench::Environment environment;
    auto host = std::make_unique<HostProcess>(HostFolder(), topology);
    if (!host->Started()) {
        state.SkipWithError("orvand did not start");
        return;
    }
    setenv("ORVAN_DEVICE_DIR", host->Dir().c_str(), 1);
    const std::filesystem::path config = environment.root() / "documents" / "Vantelis" / "Orvan" / "vtpxi_api_config.xml";
    std::filesystem::create_directories(config.parent_path());
    std::ofstream(config) << "<?xml version='1.0'?><vtpxi_api_config><Configuration><Simulation>"
                             "<SimulationMode>SIMMODE_OFF</SimulationMode></Simulation></Configuration>"
                             "</vtpxi_api_config>";
    int listed = 0;
    const double hostBefore = orvand::test::ProcessorSeconds(host->Pid());
    for (auto _ : state) {
        int count = 0;
        benchmark::DoNotOptimize(VantDriverInit(&count));
        listed = count;
        VantDriverDeInit();
    }
    const double hostSeconds = orvand::test::ProcessorSeconds(host->Pid()) - hostBefore;
    if (listed != boards)
        state.SkipWithError(("the start listed " + std::to_string(listed) + " boards").c_str());
    state.counters["boards"] = listed;
    // The host's processor time per start (all its threads), beside the
    // library's own (the CPU column).
    if (hostBefore >= 0 && state.iterations() > 0)
        state.counters["host_cpu_ms"] = hostSeconds * 1000.0 / static_cast<double>(state.iterations());
    host->Stop();
}

void BM_ApiStartBehindHost(benchmark::State& state)
{
    const int boards = static_cast<int>(state.range(0));
    StartsBehindHost(state, Topology(HostFolder(), boards), boards);
}
BENCHMARK(BM_ApiStartBehindHost)->Arg(6)->Arg(16)->UseRealTime()->Unit(benchmark::kMillisecond);

// The demo system: six boards named from their EEPROMs, each opened, its
// documents built and its default configuration applied by the start.
void BM_DemoStartBehindHost(benchmark::State& state) { StartsBehindHost(state, orvand::test::DemoTopology(), 6); }
BENCHMARK(BM_DemoStartBehindHost)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
