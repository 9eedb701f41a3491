// The driver's two board models in process against their simulated PCI
// boards, through the requests of the device API:
// - SyncRunThreaded: a synchronous run on real threads at a board rate
//   (scans/s): the scans/s and MB/s delivered, whether the run overflowed,
//   the process CPU time per MB, and the latency from the moment a block is
//   complete on the board to the wait that returns it (threshold interrupt
//   on avalon, chain completion on legacy; counters lat_p50/p99/max in us);
// - BlockScanSweep and RingSweep: the CPU time of moving 64 blocks on the
//   virtual clock (one block every 400 us) for block size x scan size (up to
//   the FIFO threshold limit) and for ring sizes;
// - CanFrames: CAN frames sent through the request and read back through
//   async#0, frames/s of CPU time and the delivery latency in virtual time
//   (frames sent at random moments, delivered by the 100 ms poll);
// - FillPath: the bytes the avalon board's DMA puts into the locked ring per
//   second of CPU time, next to Memcpy of the same bytes.
// Trace flags are off, as in production.

#include "async_stream_strategy.h"
#include "orvan_device.h"
#include "orvan_host.hpp"
#include "orvan_host_dma.hpp"
#include "sim_boards.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <random>
#include <vector>

namespace {

using namespace orvan;

enum Model { kLegacy = 0, kAvalon = 1 };

double CpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

orvan_ioctl_packet NewPacket(uint32_t kind)
{
    orvan_ioctl_packet p;
    std::memset(&p, 0, sizeof p);
    p.kind = kind;
    return p;
}

orvan_ioctl_packet Values(std::initializer_list<uint32_t> values)
{
    orvan_ioctl_packet p = NewPacket(IOCTL_DATA_VALUES);
    size_t i = 0;
    for (uint32_t v : values)
        p.data.values[i++] = v;
    return p;
}

// A started board of a model with a client and its handle; the sync ring.
struct BoardRig {
    BoardRig(Model model, host::ExecutorMode mode, uint64_t rate, uint32_t scan)
        : host(mode), process(host.NewProcess()), thread(host.NewThread(process))
    {
        host.SetTraceFlags(0);
        simpci::Device pci;
        if (model == kLegacy) {
            legacy = std::make_unique<simpci::LegacyBoard>(host.Exec(), host::Iommu::Get());
            legacy->SetPacketSize(scan);
            legacy->SetRate(rate);
            pci = legacy->Pci();
        } else {
            avalon = std::make_unique<simpci::AvalonBoard>(host.Exec(), host::Iommu::Get());
            avalon->SetRate(rate);
            pci = avalon->Pci();
        }
        dev = &host.AddDevice(pci);
        dev->Start();
        file = dev->Open(thread);
        if (mode == host::ExecutorMode::Deterministic)
            host.Deterministic().SetDriveWaits(true);
    }
    ~BoardRig()
    {
        if (mode() == host::ExecutorMode::Deterministic)
            host.Deterministic().SetDriveWaits(false);
        dev->Close(file);
        host.RemoveDevice(*dev);
        legacy.reset();
        avalon.reset();
        for (uint8_t* buffer : buffers)
            std::free(buffer);
    }
    host::ExecutorMode mode() const
    {
        return dynamic_cast<host::DeterministicExecutor*>(&const_cast<host::Host&>(host).Exec())
                   ? host::ExecutorMode::Deterministic
                   : host::ExecutorMode::Threaded;
    }
    uint32_t Serve(uint32_t code, orvan_ioctl_packet packet, orvan_ioctl_packet* reply = nullptr)
    {
        dev->Ioctl(file, code, &packet, sizeof packet, &packet, sizeof packet, thread);
        if (reply)
            *reply = packet;
        return packet.status;
    }
    uint8_t* Lend(size_t size)
    {
        auto* buffer = static_cast<uint8_t*>(std::aligned_alloc(4096, (size + 4095) / 4096 * 4096));
        std::memset(buffer, 0, size);
        process.ShareMemory(buffer, size);
        buffers.push_back(buffer);
        return buffer;
    }
    bool StartSync(uint32_t scan, uint32_t block, uint32_t blocks)
    {
        ring = Lend(size_t{scan} * block * blocks);
        orvan_ioctl_packet init = NewPacket(IOCTL_DATA_USER_MEMORY);
        init.data.memory.address = reinterpret_cast<uintptr_t>(ring);
        init.data.memory.scanSize = scan;
        init.data.memory.blockSize = block;
        init.data.memory.blockCount = blocks;
        return Serve(ORVAN_SYNC_DMA_BUFFER_INIT, init) == ApiSuccess &&
               Serve(ORVAN_SYNC_DMA_ALLOC, NewPacket(IOCTL_DATA_NONE)) == ApiSuccess &&
               Serve(ORVAN_SYNC_DMA_START, NewPacket(IOCTL_DATA_NONE)) == ApiSuccess;
    }
    void Run(bool on)
    {
        orvan_ioctl_packet bar = NewPacket(IOCTL_DATA_BAR);
        bar.data.bar.bar = 1;
        bar.data.bar.offset = simpci::BoardLogic::kRun;
        bar.data.bar.value = on ? 1 : 0;
        Serve(ORVAN_BAR_SET, bar);
        runSince = host.Exec().nowMicroseconds();
    }
    // One wait and the consumption of what it found: the scans, or 0 on a
    // failure (544 after an overflow).
    uint32_t WaitAndFree(uint32_t* status)
    {
        orvan_ioctl_packet reply = NewPacket(IOCTL_DATA_PARAM);
        *status = Serve(ORVAN_SYNC_BUFFER_WAIT_AVAIL_SAMPLES, reply, &reply);
        if (*status != ApiSuccess)
            return 0;
        const uint32_t scans = reply.data.param.value;
        orvan_ioctl_packet free = NewPacket(IOCTL_DATA_PARAM);
        free.data.param.value = scans;
        Serve(ORVAN_SYNC_BUFFER_SET_FREE_SAMPLES, free);
        return scans;
    }
    void StopSync() { Serve(ORVAN_SYNC_DMA_PARTIAL_CLOSE, NewPacket(IOCTL_DATA_NONE)); }

    host::Host host;
    host::ClientProcess& process;
    host::ClientThread& thread;
    std::unique_ptr<simpci::LegacyBoard> legacy;
    std::unique_ptr<simpci::AvalonBoard> avalon;
    host::HostDevice* dev = nullptr;
    host::HostFile* file = nullptr;
    std::vector<uint8_t*> buffers;
    uint8_t* ring = nullptr;
    uint64_t runSince = 0;
};

double Percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, static_cast<size_t>(p * static_cast<double>(values.size())))];
}

// ---- Real threads ----------------------------------------------------------------------------

void SyncRunThreaded(benchmark::State& state)
{
    const auto model = static_cast<Model>(state.range(0));
    const uint64_t rate = static_cast<uint64_t>(state.range(1));
    constexpr uint32_t kScan = 64;
    constexpr uint32_t kBlock = 512;
    constexpr uint32_t kBlocks = 32;
    for (auto _ : state) {
        BoardRig rig(model, host::ExecutorMode::Threaded, rate, kScan);
        if (!rig.StartSync(kScan, kBlock, kBlocks)) {
            state.SkipWithError("the run did not start");
            return;
        }
        std::vector<double> latency;
        const double cpu = CpuSeconds();
        rig.Run(true);
        const uint64_t start = rig.host.Exec().nowMicroseconds();
        uint64_t delivered = 0;
        uint32_t status = ApiSuccess;
        while (delivered < 400 * kBlock) {
            const uint32_t scans = rig.WaitAndFree(&status);
            if (status != ApiSuccess)
                break;
            delivered += scans;
            const uint64_t now = rig.host.Exec().nowMicroseconds();
            const uint64_t complete = rig.runSince + delivered * 1000000u / rate;
            latency.push_back(now > complete ? static_cast<double>(now - complete) : 0.0);
        }
        const double seconds = static_cast<double>(rig.host.Exec().nowMicroseconds() - start) * 1e-6;
        const double mb = static_cast<double>(delivered * kScan) / 1e6;
        state.counters["scans_per_s"] = static_cast<double>(delivered) / seconds;
        state.counters["MB_per_s"] = mb / seconds;
        state.counters["overflowed"] = status == ApiOverwrite ? 1 : 0;
        state.counters["cpu_us_per_MB"] = mb > 0 ? (CpuSeconds() - cpu) * 1e6 / mb : 0;
        state.counters["lat_p50_us"] = Percentile(latency, 0.5);
        state.counters["lat_p99_us"] = Percentile(latency, 0.99);
        state.counters["lat_max_us"] = Percentile(latency, 1.0);
        rig.Run(false);
        rig.StopSync();
    }
}
BENCHMARK(SyncRunThreaded)
    ->ArgNames({"avalon", "rate"})
    ->ArgsProduct({{kLegacy, kAvalon}, {100000, 1000000, 4000000}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// ---- Virtual time ------------------------------------------------------------------------------

// Moves 64 blocks; the CPU time per run.
void MoveBlocks(benchmark::State& state, Model model, uint32_t scan, uint32_t block, uint32_t blocks)
{
    uint64_t bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // One block every 400 us of virtual time: above the legacy engine's
        // handshake of about 100 us per block, so both models keep up.
        auto rig = std::make_unique<BoardRig>(model, host::ExecutorMode::Deterministic, uint64_t{block} * 2500, scan);
        if (!rig->StartSync(scan, block, blocks)) {
            state.SkipWithError("the run did not start");
            return;
        }
        rig->Run(true);
        state.ResumeTiming();
        uint64_t delivered = 0;
        uint32_t status = ApiSuccess;
        while (delivered < uint64_t{64} * block && status == ApiSuccess)
            delivered += rig->WaitAndFree(&status);
        bytes += delivered * scan;
        state.PauseTiming();
        rig->StopSync();
        rig.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
}

void BlockScanSweep(benchmark::State& state)
{
    MoveBlocks(state, static_cast<Model>(state.range(0)), static_cast<uint32_t>(state.range(2)),
               static_cast<uint32_t>(state.range(1)), 8);
}
BENCHMARK(BlockScanSweep)
    ->ArgNames({"avalon", "block", "scan"})
    ->ArgsProduct({{kLegacy, kAvalon}, {64, 1024, 16384}, {16, 64, 256}})
    ->Unit(benchmark::kMillisecond);

void RingSweep(benchmark::State& state)
{
    MoveBlocks(state, static_cast<Model>(state.range(0)), 64, 1024, static_cast<uint32_t>(state.range(1)));
}
BENCHMARK(RingSweep)
    ->ArgNames({"avalon", "blocks"})
    ->ArgsProduct({{kLegacy, kAvalon}, {2, 8, 32, 128}})
    ->Unit(benchmark::kMillisecond);

void CanFrames(benchmark::State& state)
{
    const auto model = static_cast<Model>(state.range(0));
    constexpr uint32_t kFrame = 32;
    constexpr uint32_t kFrames = 256;
    std::vector<double> latency;
    std::mt19937 random(7);
    uint64_t sent = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto rig = std::make_unique<BoardRig>(model, host::ExecutorMode::Deterministic, 0, 64);
        uint8_t* frames = rig->Lend(kFrame * kFrames);
        const auto address = reinterpret_cast<uintptr_t>(frames);
        rig->Serve(ORVAN_ASYNC_CONFIGURE_MEMORY,
                   Values({static_cast<uint32_t>(address), static_cast<uint32_t>(address >> 32), kFrame, kFrames, 0}));
        rig->Serve(ORVAN_ASYNC_DMA_START, Values({0}));
        rig->Serve(ORVAN_ASYNC_SET_BACKEND_CAN, Values({1, 0}));
        orvan_ioctl_packet configure = NewPacket(IOCTL_DATA_CAN_CONFIG);
        configure.data.canConfig.cnf2 = 0x90;
        configure.data.canConfig.cnf3 = 0x02;
        rig->Serve(ORVAN_ASYNC_CAN_CONFIGURE_CHANNEL, configure);
        rig->Serve(ORVAN_ASYNC_CAN_START_CHANNEL, Values({0, 0}));
        state.ResumeTiming();
        host::DeterministicExecutor& exec = rig->host.Deterministic();
        std::vector<uint64_t> at;
        for (uint32_t i = 0; i < 64; ++i) {
            // A frame at a random moment, read back at the next poll.
            exec.Advance(std::uniform_int_distribution<uint64_t>(1, 30000)(random));
            orvan_ioctl_packet send = NewPacket(IOCTL_DATA_CAN_FRAME);
            send.data.canFrame.identifier = i;
            send.data.canFrame.length = 8;
            rig->Serve(ORVAN_ASYNC_CAN_SEND_FRAME, send);
            at.push_back(exec.nowMicroseconds());
            ++sent;
            orvan_ioctl_packet window = NewPacket(IOCTL_DATA_FRAMES);
            while (at.size() && rig->Serve(ORVAN_ASYNC_POLL_FRAMES, window, &window) == ApiSuccess &&
                   window.data.frames.count) {
                for (uint32_t f = 0; f < window.data.frames.count && !at.empty(); ++f) {
                    latency.push_back(static_cast<double>(exec.nowMicroseconds() - at.front()) / 1000.0);
                    at.erase(at.begin());
                }
                rig->Serve(ORVAN_ASYNC_CONSUME_FRAMES, Values({window.data.frames.count, 0}));
                window = NewPacket(IOCTL_DATA_FRAMES);
            }
        }
        state.PauseTiming();
        rig->Serve(ORVAN_ASYNC_CAN_STOP_CHANNEL, Values({0, 0}));
        rig->Serve(ORVAN_ASYNC_DMA_STOP, Values({0}));
        rig.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(static_cast<int64_t>(sent));
    state.counters["lat_p50_ms"] = Percentile(latency, 0.5);
    state.counters["lat_p90_ms"] = Percentile(latency, 0.9);
    state.counters["lat_p99_ms"] = Percentile(latency, 0.99);
    state.counters["lat_max_ms"] = Percentile(latency, 1.0);
}
BENCHMARK(CanFrames)->ArgNames({"avalon"})->Arg(kLegacy)->Arg(kAvalon)->Unit(benchmark::kMillisecond);

void FillPath(benchmark::State& state)
{
    MoveBlocks(state, kAvalon, 256, static_cast<uint32_t>(state.range(0)) / 256, 8);
}
BENCHMARK(FillPath)->Arg(64 << 10)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

void Memcpy(benchmark::State& state)
{
    const size_t block = static_cast<size_t>(state.range(0));
    std::vector<uint8_t> from(block, 0x5A);
    std::vector<uint8_t> to(block);
    for (auto _ : state) {
        for (int i = 0; i < 64; ++i) {
            std::memcpy(to.data(), from.data(), block);
            benchmark::DoNotOptimize(to.data());
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 64 * static_cast<int64_t>(block));
}
BENCHMARK(Memcpy)->Arg(64 << 10)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
