// The driver's data path in process, with the scripted fake DMA channel
// moving real bytes through the host's IOMMU:
// - RingThroughput: sustained bytes per second through reserve, commit and
//   consume (the polling strategy over a ring, a consumer that reads every
//   byte and hands it back), next to Memcpy of the same bytes;
// - ScatterGather64MiB: building (and releasing) the scatter-gather list of
//   a 64 MiB ring of 4 KiB pages;
// - PollingLatency: the delivery latency of the polling strategy in virtual
//   time (frames arriving at random moments, delivered at the next 100 ms
//   poll), reported as a distribution in the counters p50/p90/p99/max (ms).
// Trace flags are off, as in production.

#include "async_stream_strategy.h"
#include "fake_dma_channel.hpp"
#include "orvan_device.h"
#include "orvan_host.hpp"
#include "t_roller.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace {

using namespace orvan;

// A started simulated avalon board, a client with a lent ring and a stream
// session over the polling strategy and the fake channel.
struct Rig {
    explicit Rig(size_t ringSize, uint32_t unit = 16)
        : process(host.NewProcess()), thread(host.NewThread(process)), size(ringSize)
    {
        host.SetTraceFlags(0);
        simpci::Device pci;
        pci.bars.resize(4);
        device = &host.AddDevice(std::move(pci));
        device->Start();
        os = device->Core()->ref->device;
        log = &device->Core()->log;
        ring = static_cast<uint8_t*>(std::aligned_alloc(4096, size));
        std::memset(ring, 0, size);
        process.ShareMemory(ring, size);
        channel = std::make_unique<test::FakeDmaChannel>(os, log);
        consumerOps = {nullptr, nullptr, &Rig::OnData, &Rig::OnOverflow};
        consumer.rig = this;
        consumer.base.ops = &consumerOps;
        async_stream_strategy_init(&strategy, "async", channel->Channel(), 100, os, 0, log);
        t_roller_init(&session, &consumer.base, &strategy.base, log);
        t_mem_init(&mem, log);
        host::RunAs(thread, [&] { t_mem_init_usermem(&mem, reinterpret_cast<uintptr_t>(ring), (uint32_t)size); });
        t_roller_start_session(&session, 1, &mem, 0, unit);
    }
    ~Rig()
    {
        t_roller_stop_session(&session);
        t_roller_destroy(&session);
        strategy.base.ops->destroy(&strategy.base);
        t_mem_free(&mem);
        channel.reset();
        std::free(ring);
    }
    static Rig& Of(t_roller_consumer* c) { return *reinterpret_cast<Consumer*>(c)->rig; }
    static void OnData(t_roller_consumer* c)
    {
        Rig& rig = Of(c);
        ++rig.notifications;
        rig.notifiedAt = rig.host.Exec().nowMicroseconds();
    }
    static void OnOverflow(t_roller_consumer* c) { ++Of(c).overflows; }

    struct Consumer {
        t_roller_consumer base;
        Rig* rig;
    };

    host::Host host;
    host::ClientProcess& process;
    host::ClientThread& thread;
    host::HostDevice* device = nullptr;
    orvan_os_device* os = nullptr;
    const orvan_log* log = nullptr;
    size_t size;
    uint8_t* ring = nullptr;
    std::unique_ptr<test::FakeDmaChannel> channel;
    t_roller_consumer_ops consumerOps{};
    Consumer consumer{};
    async_stream_strategy strategy{};
    t_roller session{};
    t_mem mem{};
    uint64_t notifications = 0;
    uint64_t notifiedAt = 0;
    uint64_t overflows = 0;
};

// Reads what is available from the read position on (to the end of the
// ring at most) and hands it back.
uint64_t ConsumeAll(Rig& rig)
{
    int overflow = 0;
    uint32_t read = 0;
    uint32_t write = 0;
    uint32_t bytes = 0;
    t_roller_position(&rig.session, &bytes, &overflow, &read, &write);
    uint64_t sum = 0;
    while (bytes) {
        const uint32_t run = std::min<uint32_t>(bytes, (uint32_t)rig.size - read);
        const uint8_t* at = rig.ring + read;
        for (uint32_t i = 0; i < run; i += 64)
            sum += at[i];
        t_roller_consume(&rig.session, run);
        bytes -= run;
        read = (read + run) % (uint32_t)rig.size;
    }
    return sum;
}

void RingThroughput(benchmark::State& state)
{
    const uint32_t chunk = static_cast<uint32_t>(state.range(0));
    Rig rig(16u << 20);
    // One transfer always under way: the FIFO holds the next chunk.
    rig.channel->Fill(chunk);
    rig.host.Deterministic().Advance(100 * 1000);
    for (auto _ : state) {
        rig.channel->Fill(chunk);
        rig.channel->Complete();
        benchmark::DoNotOptimize(ConsumeAll(rig));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * chunk);
    if (rig.overflows)
        state.SkipWithError("overflow");
}
BENCHMARK(RingThroughput)->Arg(4096)->Arg(64 << 10)->Arg(1 << 20);

void Memcpy(benchmark::State& state)
{
    const size_t chunk = static_cast<size_t>(state.range(0));
    // Two buffers of one allocation whose starts differ by a page multiple
    // make every load alias the store just before it (4K aliasing), which
    // slows the copy many times over at some sizes: the destination starts
    // a cache-line-aligned odd offset past a page boundary of the source.
    constexpr size_t kSkew = 64 * 33;
    std::vector<uint8_t> storage(2 * chunk + 2 * 4096 + kSkew, 0x5A);
    const uintptr_t base = (reinterpret_cast<uintptr_t>(storage.data()) + 4095) & ~uintptr_t{4095};
    auto* from = reinterpret_cast<uint8_t*>(base);
    auto* to = reinterpret_cast<uint8_t*>((base + chunk + 4095) / 4096 * 4096 + kSkew);
    for (auto _ : state) {
        std::memcpy(to, from, chunk);
        benchmark::DoNotOptimize(to);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(chunk));
}
BENCHMARK(Memcpy)->Arg(4096)->Arg(64 << 10)->Arg(1 << 20);

void ScatterGather64MiB(benchmark::State& state)
{
    const uint32_t size = 64u << 20;
    Rig rig(size);
    t_dma dma{};
    t_dma_init(&dma, "bench", T_DMA_AVALON_MAX_LENGTH, T_DMA_AVALON_MAX_SG_ELEMENTS, rig.os, rig.log);
    t_ringbuf_region region{};
    region.parts = 1;
    region.length[0] = size;
    uint32_t elements = 0;
    for (auto _ : state) {
        const orvan_os_sg_list* list = t_dma_start(&dma, &rig.mem, &region);
        elements = list ? list->count : 0;
        t_dma_stop(&dma);
    }
    t_dma_destroy(&dma);
    state.counters["elements"] = elements;
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * elements);
}
BENCHMARK(ScatterGather64MiB)->Unit(benchmark::kMillisecond);

void PollingLatency(benchmark::State& state)
{
    Rig rig(1u << 20);
    rig.channel->SetAutoComplete(true);
    host::DeterministicExecutor& exec = rig.host.Deterministic();
    std::mt19937 random(12345);
    std::uniform_int_distribution<uint64_t> gap(0, 250 * 1000);
    std::vector<uint64_t> latency;
    for (auto _ : state) {
        exec.Advance(gap(random));
        const uint64_t arrival = exec.nowMicroseconds();
        const uint64_t before = rig.notifications;
        rig.channel->Fill(16);
        while (rig.notifications == before)
            exec.AdvanceToNextTimer();
        latency.push_back(rig.notifiedAt - arrival);
        ConsumeAll(rig);
    }
    std::sort(latency.begin(), latency.end());
    auto at = [&](double q) { return latency.empty() ? 0.0 : latency[(size_t)(q * (latency.size() - 1))] / 1000.0; };
    state.counters["p50_ms"] = at(0.50);
    state.counters["p90_ms"] = at(0.90);
    state.counters["p99_ms"] = at(0.99);
    state.counters["max_ms"] = at(1.0);
}
BENCHMARK(PollingLatency)->Iterations(2000);

} // namespace

BENCHMARK_MAIN();
