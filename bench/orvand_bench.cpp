// The driver host over its sockets: one request's round trip (SAY_HELLO,
// BAR_GET), the WAIT_AVAIL_SAMPLES plus free cycle at small blocks, the
// sustained rate of a synchronous run into a registered shared ring, and the
// host's start time with 6 and 16 boards. Each benchmark starts a real
// orvand in a temporary folder.
#include "orvan_ioctl.h"
#include "orvand_harness.hpp"
#include "platform/hostlink.h"
#include "sim_boards.hpp"

#include <benchmark/benchmark.h>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <vector>

namespace {

namespace hl = platform::hostlink;
using orvand::test::HostProcess;
using orvand::test::TempFolder;

orvan_ioctl_packet Packet(uint32_t kind)
{
    orvan_ioctl_packet p;
    std::memset(&p, 0, sizeof p);
    p.kind = kind;
    return p;
}

uint32_t Serve(int fd, uint32_t code, orvan_ioctl_packet packet)
{
    hl::ReplyHeader reply{};
    if (!hl::Transact(fd, code, &packet, sizeof packet, &packet, sizeof packet, reply) || reply.status != 0)
        return 0xFFFFFFFF;
    return packet.status;
}

// A topology of n avalon boards on the root bus at the given packet rate.
std::string Topology(const TempFolder& folder, int boards, uint64_t rate)
{
    const std::string path = folder.Path() + "/topology.xml";
    std::ofstream file(path);
    file << "<OrvandTopology>";
    for (int i = 0; i < boards; ++i)
        file << "<Board kind=\"avalon\" model=\"0x02205202\" bus=\"0\" device=\"" << i << "\" slot=\"" << i + 2
             << "\" rate=\"" << rate << "\"/>";
    file << "</OrvandTopology>";
    return path;
}

void RoundTrip(benchmark::State& state, uint32_t code)
{
    TempFolder folder;
    HostProcess host(folder, Topology(folder, 1, 0));
    const int fd = hl::Connect(host.Socket("orvan0"));
    orvan_ioctl_packet packet = Packet(code == ORVAN_BAR_GET ? IOCTL_DATA_BAR : IOCTL_DATA_NONE);
    packet.data.bar.bar = 1;
    std::vector<double> micros;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(Serve(fd, code, packet));
        micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(micros.begin(), micros.end());
    state.counters["p50_us"] = micros[micros.size() / 2];
    state.counters["p99_us"] = micros[micros.size() * 99 / 100];
    state.SetItemsProcessed(state.iterations());
    close(fd);
}
void BM_HelloRoundTrip(benchmark::State& state) { RoundTrip(state, ORVAN_SAY_HELLO); }
void BM_BarGetRoundTrip(benchmark::State& state) { RoundTrip(state, ORVAN_BAR_GET); }
BENCHMARK(BM_HelloRoundTrip);
BENCHMARK(BM_BarGetRoundTrip);

// A synchronous run of scan x block x 8 bytes into a registered ring; each
// iteration is one wait and one free of what it answered.
void Run(benchmark::State& state, uint32_t scan, uint32_t block, uint64_t rate)
{
    TempFolder folder;
    HostProcess host(folder, Topology(folder, 1, rate));
    const int control = hl::Connect(host.Socket("ctl"));
    const int fd = hl::Connect(host.Socket("orvan0"));
    const size_t bytes = size_t{scan} * block * 8;
    const int memfd = hl::CreateSealedMemfd(bytes, "bench-ring");
    auto* ring = static_cast<uint8_t*>(mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, memfd, 0));
    hl::ControlRequest(control, "REGISTER " + std::to_string(reinterpret_cast<uintptr_t>(ring)) + " " +
                                    std::to_string(bytes), memfd);
    orvan_ioctl_packet init = Packet(IOCTL_DATA_USER_MEMORY);
    init.data.memory.address = reinterpret_cast<uintptr_t>(ring);
    init.data.memory.scanSize = scan;
    init.data.memory.blockSize = block;
    init.data.memory.blockCount = 8;
    Serve(fd, ORVAN_SYNC_DMA_BUFFER_INIT, init);
    Serve(fd, ORVAN_SYNC_DMA_ALLOC, Packet(IOCTL_DATA_NONE));
    Serve(fd, ORVAN_SYNC_DMA_START, Packet(IOCTL_DATA_NONE));
    orvan_ioctl_packet run = Packet(IOCTL_DATA_BAR);
    run.data.bar.bar = 1;
    run.data.bar.offset = simpci::BoardLogic::kRun;
    run.data.bar.value = 1;
    Serve(fd, ORVAN_BAR_SET, run);
    uint64_t scans = 0;
    for (auto _ : state) {
        orvan_ioctl_packet wait = Packet(IOCTL_DATA_PARAM);
        hl::ReplyHeader reply{};
        hl::Transact(fd, ORVAN_SYNC_BUFFER_WAIT_AVAIL_SAMPLES, &wait, sizeof wait, &wait, sizeof wait, reply);
        orvan_ioctl_packet free = Packet(IOCTL_DATA_PARAM);
        free.data.param.value = wait.data.param.value;
        scans += wait.data.param.value;
        Serve(fd, ORVAN_SYNC_BUFFER_SET_FREE_SAMPLES, free);
    }
    state.SetBytesProcessed(static_cast<int64_t>(scans * scan));
    state.counters["scans_per_cycle"] = static_cast<double>(scans) / static_cast<double>(state.iterations());
    Serve(fd, ORVAN_SYNC_DMA_PARTIAL_CLOSE, Packet(IOCTL_DATA_NONE));
    munmap(ring, bytes);
    close(memfd);
    close(fd);
    close(control);
}
void BM_WaitFreeCycleSmallBlocks(benchmark::State& state) { Run(state, 64, 16, 200000); }
void BM_SustainedRun(benchmark::State& state) { Run(state, 256, 1024, 400000); }
BENCHMARK(BM_WaitFreeCycleSmallBlocks)->UseRealTime();
BENCHMARK(BM_SustainedRun)->UseRealTime()->MinTime(2.0);

// From exec to "ready" with n boards.
void BM_HostStart(benchmark::State& state)
{
    TempFolder folder;
    const std::string topology = Topology(folder, static_cast<int>(state.range(0)), 0);
    for (auto _ : state) {
        TempFolder run;
        HostProcess host(run, topology);
        benchmark::DoNotOptimize(host.Started());
        state.PauseTiming();
        host.Stop();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_HostStart)->Arg(6)->Arg(16)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
