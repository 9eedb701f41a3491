// The background averaging's read-out of the ring: 32 channels of 16-, 24-
// and 32-bit samples in 128-byte scans, each call folding the freed samples
// of every channel into its running mean, the run crossing the ring's end.
// Reported as samples per second (all channels); the AI checks need 32
// channels at 100 kS/s, 3.2 million samples per second.

#include "BackGroundAvg.h"
#include "orvan_board_prop.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

constexpr uint32_t kScan = 128;
constexpr uint32_t kScans = 4096;
constexpr uint32_t kChannels = 32;
constexpr uint32_t kFreed = 1000;  // samples per free call

std::vector<uint8_t> g_ring(static_cast<size_t>(kScan) * kScans);
uint64_t g_position = 0;

int32_t RingInfo(int, BufferInfo* info)
{
    info->start = reinterpret_cast<uintptr_t>(g_ring.data());
    info->end = info->start + g_ring.size();
    info->totalSize = static_cast<uint32_t>(g_ring.size());
    info->position = info->start + g_position;
    return 0;
}

void BM_BackgroundAvgAcq(benchmark::State& state)
{
    const uint32_t width = static_cast<uint32_t>(state.range(0));
    for (size_t i = 0; i < g_ring.size(); ++i)
        g_ring[i] = static_cast<uint8_t>(i * 37u);
    SetBufferInfoReader(RingInfo);
    for (int c = 0; c < static_cast<int>(kChannels); ++c) {
        BoardProps[0].channels.ai[c].RangeMax = 10.0f;
        BoardProps[0].channels.ai[c].RangeMin = -10.0f;
    }
    AVGDATAACQ record;
    record.board = 0;
    for (uint32_t c = 0; c < kChannels; ++c) {
        const std::string name = "AI" + std::to_string(c);
        ScanDescriptorEntry descriptor;
        descriptor.name = name;
        descriptor.offset = c * 32;
        descriptor.size = width;
        SetAvgAcqChannelEntry(record.acqEntries[name], static_cast<int32_t>(c), kScan, descriptor);
        record.avgEntries[name] = AvgEntry{};
    }
    g_position = static_cast<uint64_t>(kScans - 300) * kScan;  // every call crosses the end once in a while
    for (auto _ : state) {
        for (auto& [name, entry] : record.acqEntries) {
            entry.samplesAveraged = 0;
            entry.samplesToAverage = kFreed;
        }
        benchmark::DoNotOptimize(BackgroundAvgAcq_v2(kFreed, &record));
        g_position = (g_position + static_cast<uint64_t>(kFreed) * kScan) % g_ring.size();
    }
    state.SetItemsProcessed(state.iterations() * kFreed * kChannels);
    SetBufferInfoReader(nullptr);
}
BENCHMARK(BM_BackgroundAvgAcq)->Arg(16)->Arg(24)->Arg(32);

} // namespace

BENCHMARK_MAIN();
