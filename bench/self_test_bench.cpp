// The AI self-measurements' executor over a stand-in interface: one run of
// the demo listing's self-adjustment plan (offset and gain of the 10 V
// range on every channel) and of its hardware check (offsets of 10, 1 and
// 0.1 V, the 10 V gain) on a 6- and a 32-channel board, every step driven
// as the free-samples command drives it. Reported: the time per processing
// call (what a free-samples call spends under the API lock besides the
// read-out), and as counters the steps, the planned measuring time of the
// run (steps x (2 blocks + pre-time + measuring time), in ms) and the ring
// the plan asks for (block x count x 4 bytes per channel).

#include "SelfTestAI.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

int32_t SetItem(const std::string&, const std::string&, const std::string&) { return 0; }
int32_t GetItem(const std::string& target, const std::string& item, std::string& value)
{
    value = item == "SampleRate" ? "100000" : target.find("Aref0") != std::string::npos ? "5 V" : "0";
    return 0;
}
int32_t SetNumeric(int, uint32_t, int32_t) { return 0; }
int32_t GetNumeric(int, uint32_t, int32_t* value)
{
    *value = 0;
    return 0;
}
uint32_t Unit(int, int) { return UNIT_VOLT; }
bool Scan(int, const std::string&, ScanDescriptorEntry&, int32_t& scanSize)
{
    scanSize = 128;
    return true;
}

class Runner : public SelfMeasExecutor<HWChecksAITestTest> {
public:
    Runner() : SelfMeasExecutor("SelfMeasExecutor", SelfMeasListKind::HardwareCheck) {}
    int32_t performcalctests(int) override { return 0; }
    int32_t writeBoardResults(int) override { return 0; }
    int32_t restoreBoard(int) override { return 0; }
    void begin() { BeginRun(); }
};

HWChecksAITestTest Case(int type, int channel, float volts)
{
    HWChecksAITestTest test(2, 0, channel);
    test.checkType = type;
    test.operation = 1;
    test.range = Scalar(volts, UNIT_VOLT);
    test.rangeText = "10V";
    test.preTime = Scalar(100.0f, UnitCodeFromName("msec"));
    test.measTime = Scalar(200.0f, UnitCodeFromName("msec"));
    test.limit = Scalar(1.0f, UNIT_PERCENT);
    test.state = 1;
    for (int i = 0; i < 5; ++i)
        test.builtInRules.push_back(SetupRule{2, "", "x", "item"});
    return test;
}

void BM_SelfTestRun(benchmark::State& state)
{
    const int channels = static_cast<int>(state.range(0));
    const bool hardwareCheck = state.range(1) != 0;
    static const SelfMeasIo io{SetItem, GetItem, SetNumeric, GetNumeric, Unit, Scan};
    SetSelfMeasIo(&io);
    Runner runner;
    int64_t steps = 0, calls = 0;
    int32_t block = 0, count = 0;
    for (auto _ : state) {
        state.PauseTiming();
        runner.testList().tests.clear();
        for (int c = 0; c < channels; ++c) {
            runner.testList().tests.push_back(Case(2, c, 10.0f));
            runner.testList().tests.push_back(Case(1, c, 10.0f));
            if (hardwareCheck) {
                runner.testList().tests.push_back(Case(2, c, 1.0f));
                runner.testList().tests.push_back(Case(2, c, 0.1f));
            }
        }
        runner.CalcBlockSizeBlockCount(0, block, count);
        AVGDATAACQ record;
        runner.begin();
        state.ResumeTiming();
        int32_t processed = -1;
        for (;;) {
            runner.ProcessingFunc(processed, &record, BackgroundAvgAcq_v2, nullptr);
            ++calls;
            processed = 1;
            if (runner.testList().GetTestsOfBoard(0).empty() ||
                runner.testList().GetRunningTestsOfChannel(0, 0).empty())
                break;
            ++steps;
            for (auto& [name, average] : record.avgEntries)
                average.mean = 0.001;
        }
    }
    SetSelfMeasIo(nullptr);
    const double perRun = static_cast<double>(steps) / static_cast<double>(state.iterations());
    state.counters["steps"] = perRun;
    state.counters["plan_ms"] = perRun * (2.0 * block / 100.0 + 100.0 + 200.0);
    state.counters["ring_MB"] = static_cast<double>(block) * count * channels * 4 / 1e6;
    state.counters["sec_per_call"] = benchmark::Counter(static_cast<double>(calls), benchmark::Counter::kIsRate |
                                                                                     benchmark::Counter::kInvert);
}
BENCHMARK(BM_SelfTestRun)->Args({6, 0})->Args({32, 0})->Args({6, 1})->Args({32, 1})->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
