// One register read of a simulated board through the device function layer,
// and one control request through a transport that only writes it down.

#include "bench_environment.h"

#include "orvan_board_mgr.h"
#include "orvan_board_prop.h"
#include "orvan_dev.h"
#include "orvan_dev_transport.h"
#include "orvan_pci_ioctl.h"
#include "orvan_system_sim.h"

#include <benchmark/benchmark.h>

namespace {

// Both benchmarks time DevRegRead and differ in what answers it: the simulated board while
// SimulationActive is set, the installed transport while it is cleared. That flag, the board table
// and the active transport are process-wide, so the setup before each loop is taken down after it.
void BM_SimulatedRegisterRead(benchmark::State& state)
{
    bench::Environment environment;
    OrvanBoardMgr::CreateInstance();
    orvan_api_sim::OrvanSystemSim::CreateInstance();
    orvan_api_sim::OrvanSystemSim::Instance().init(1);
    BoardCount = 1;
    // The timed reads pass this same number as their first argument.
    BoardProps[0].handle = 1;
    SimulationActive = true;
    uint32_t value = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(DevRegRead(1, 1, 0, &value));
        benchmark::DoNotOptimize(value);
    }
    // The flag and the board count are cleared before the simulator and the manager are released,
    // so neither still announces a simulated board once those instances are gone.
    SimulationActive = false;
    BoardCount = 0;
    InitBoardProp(BoardProps[0]);
    orvan_api_sim::OrvanSystemSim::ReleaseInstance();
    OrvanBoardMgr::ReleaseInstance();
}
BENCHMARK(BM_SimulatedRegisterRead);

// Keeps the last packet, as a recording test fake does.
orvan_ioctl_packet g_lastPacket;

const DevTransport kRecording = {
    .name = "recording",
    .countDevices = [] { return 1; },
    .open = [](int32_t, int*) { return 100u; },
    .close = [](uint32_t) { return true; },
    .send = [](uint32_t, uint32_t, orvan_ioctl_packet* packet, uint32_t* returned, int*) {
        // Copied before the answer is filled in, so the kept packet is the request as it was sent.
        g_lastPacket = *packet;
        packet->status = ApiSuccess;
        packet->data.bar.value = 0x5A;
        *returned = sizeof *packet;
        return true;
    },
};

void BM_RequestThroughRecordingTransport(benchmark::State& state)
{
    // Remembered so that the loop's end can put back whichever transport was active before.
    const DevTransport* previous = &DevActiveTransport();
    DevInstallTransport(&kRecording);
    SimulationActive = false;
    uint32_t value = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(DevRegRead(100, 1, 0x50, &value));
        benchmark::DoNotOptimize(value);
    }
    DevInstallTransport(previous);
}
BENCHMARK(BM_RequestThroughRecordingTransport);

} // namespace

BENCHMARK_MAIN();
