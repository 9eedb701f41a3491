// The CAN-module protocol per received frame: DecodeArbID plus ReadData
// (the decoding of four raw samples into scaled values) beside a plain
// loop that decodes the same frames into the same module's ranges (the
// reference; goal: within 3x of it), and the simulator's frame production for 32 modules at rate code
// 14 (100 Hz, 6400 frames per simulated second), the source of the poll
// benchmarks.
#include <benchmark/benchmark.h>

#include <array>
#include <cstring>
#include <vector>

#include "KELDUnit.h"
#include "KELDUtils.h"
#include "ModuleSim.h"

namespace {

constexpr int kFrames = 4096;

struct Frame {
    uint32_t id;
    std::array<uint8_t, 8> data;
};

const std::vector<Frame>& Frames()
{
    static const std::vector<Frame> frames = [] {
        std::vector<Frame> out;
        for (int i = 0; i < kFrames; ++i) {
            Frame f{0x1E000000u + 2u * 200000u + static_cast<uint32_t>(i & 1), {}};
            for (int b = 0; b < 8; ++b)
                f.data[static_cast<size_t>(b)] = static_cast<uint8_t>(i * 7 + b * 31);
            out.push_back(f);
        }
        return out;
    }();
    return frames;
}

// The reference: the same frames decoded by a plain loop, the identifier's
// block and channel bit read and the four raw samples scaled into the same
// module's ranges, with nothing of the module's bookkeeping.
void BM_PlainDecode_Reference(benchmark::State& state)
{
    keld::TQOBModule module;
    module.ModuleCode = 13;
    module.SelectedRangeCode.fill(8);
    module.RefreshVariables();
    const bool motorola = module.MotorolaFormat();
    std::array<double, 8> minimum{}, span{}, values{};
    for (size_t i = 0; i < 8; ++i) {
        minimum[i] = module.MinValue[i];
        span[i] = module.MaxValue[i] - module.MinValue[i];
    }
    for (auto _ : state) {
        for (const Frame& f : Frames()) {
            const uint32_t block = f.id >> 25;
            if (block != 0 && block != 15)
                continue;
            const size_t first = (f.id & 1u) ? 4 : 0;
            for (size_t k = 0; k < 4; ++k) {
                const uint32_t a = f.data[2 * k], b = f.data[2 * k + 1];
                const uint32_t raw = motorola ? (a << 8) | b : a | (b << 8);
                values[first + k] = minimum[first + k] + static_cast<double>(raw) * (1.0 / 65536.0) * span[first + k];
            }
            benchmark::DoNotOptimize(values.data());
        }
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
    state.SetLabel("reference");
}
BENCHMARK(BM_PlainDecode_Reference);

void BM_DecodeAndReadData(benchmark::State& state)
{
    keld::TQOBModule module;
    module.ModuleCode = 13;
    module.SelectedRangeCode.fill(8);
    module.RefreshVariables();
    module.Channels.assign(8, nullptr);
    keld::TCANIdent ident;
    for (auto _ : state) {
        for (const Frame& f : Frames()) {
            keld::DecodeArbID(f.id, ident);
            if (ident.IsData)
                module.ReadData(f.data, ident.ChBit);
            benchmark::DoNotOptimize(module.SetupValues.data());
        }
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
    state.SetLabel("goal: within 3x of BM_PlainDecode_Reference");
}
BENCHMARK(BM_DecodeAndReadData);

void BM_SimulatorFrames32Modules100Hz(benchmark::State& state)
{
    platform::VirtualClock clock;
    keld::sim::ModuleBus bus(clock);
    for (int i = 0; i < 32; ++i) {
        keld::sim::ModuleConfig c;
        c.serialNumber = 200000 + i;
        c.canAddress = i + 1;
        c.sampleRateCode3 = 14;
        c.dataFormat = 0x04;
        c.sources.fill({keld::sim::SourceKind::Sine, 32768, 1000, 1});
        bus.AddModule(c);
    }
    host::harness::CanFrame frame;
    int64_t frames = 0;
    for (auto _ : state) {
        clock.Advance(100);  // 640 frames
        while (bus.Receive(frame))
            ++frames;
    }
    state.SetItemsProcessed(frames);
    state.SetLabel("frames produced and received; 6400 per simulated second");
}
BENCHMARK(BM_SimulatorFrames32Modules100Hz);

}  // namespace

BENCHMARK_MAIN();
