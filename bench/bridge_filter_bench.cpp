// The bridge filter in process: one read-record request on an 0xE112 bridge
// (76 words through the word protocol of dword 0x70), with a go-bit latency
// of 0 and with a set latency. On virtual interrupt time every poll costs
// 1 us of bridge time, so a latency of L us makes about L polls per word.
#include "encf_host.hpp"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

void ReadRecord(benchmark::State& state)
{
    using namespace orvan::encf_host;
    VirtualInterruptClock clock(10);
    SetInterruptClock(&clock);
    simpci::EnclosureBridge bridge(ENCF_BRIDGE_E112, clock);
    bridge.SetBusNumbers(1, 5, 5);
    bridge.SetGoLatency(static_cast<uint64_t>(state.range(0)) * 10); // us -> 100 ns
    {
        BridgeStack stack(bridge, {ENCF_FILTER_NAME});
        stack.Start();
        std::vector<uint8_t> record(ENCF_RECORD_SIZE);
        for (auto _ : state) {
            const IoResult result = stack.DeviceControl(IOCTL_ENC_BRIDGE_READ_RECORD, record, record);
            if (result.information != 76)
                state.SkipWithError("the record was not read whole");
            benchmark::DoNotOptimize(record.data());
        }
        state.counters["words/s"] = benchmark::Counter(76.0 * static_cast<double>(state.iterations()),
                                                       benchmark::Counter::kIsRate);
    }
    SetInterruptClock(nullptr);
}
BENCHMARK(ReadRecord)->Arg(0)->Arg(10)->Arg(100)->ArgName("latency_us");

} // namespace

BENCHMARK_MAIN();
