// The AI mode checks over a stand-in interface, on the fake clock of the
// averaging: one run of the demo listing's plan for a 3120-LV channel (an
// offset and a gain of the 10 V range, one computed gain) on a 6- and a
// 32-channel board, every step driven as the free-samples command drives
// it, and the "modecheck" getter over 128 boards of 32 written channels.
// Reported for the run: the time per processing call (what a free-samples
// call spends under the API lock besides the read-out), and as counters the
// batches, the run's duration on the fake clock (per batch the samples its
// slowest channel skips and averages, at the plan's rate), the estimate the
// getter answers before the run, and the ring the plan asks for (block x
// count x the board's scan).

#include "SelfTestAI.h"

#include "orvan_board_mgr.h"
#include "orvan_board_prop.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace {

constexpr int kScanBytes = 4;  // one 32-bit sample per channel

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
int g_channels = 6;
bool Scan(int, const std::string&, ScanDescriptorEntry&, int32_t& scanSize)
{
    scanSize = g_channels * kScanBytes;
    return true;
}
const SelfMeasIo kIo{SetItem, GetItem, SetNumeric, GetNumeric, Unit, Scan};

class Runner : public ModeChecksAI {
public:
    int32_t performcalctests(int) override { return 0; }
    int32_t writeBoardResults(int) override { return 0; }
    int32_t restoreBoard(int) override { return 0; }
    void begin() { BeginRun(); }
};

ModeChecksAITestTest Case(int type, int operation, int channel)
{
    ModeChecksAITestTest test(2, 0, channel);
    test.checkType = type;
    test.operation = operation;
    test.SetRange("10V");
    test.channelRangeText = "10 V";
    if (operation == 1) {
        test.preTime = Scalar(100.0f, UnitCodeFromName("msec"));
        test.measTime = Scalar(200.0f, UnitCodeFromName("msec"));
    }
    test.limit = type == 1 ? Scalar(0.5f, UNIT_PERCENT) : Scalar(0.1f, UNIT_VOLT);
    test.state = 1;
    // Five built-in rules of an offset (six of a gain) and the eight kept
    // settings of the channel.
    for (int i = 0; i < (type == 1 ? 6 : 5) + 8; ++i)
        test.builtInRules.push_back(SetupRule{2, "", "x", "item"});
    return test;
}

void BM_ModeCheckRun(benchmark::State& state)
{
    g_channels = static_cast<int>(state.range(0));
    SetSelfMeasIo(&kIo);
    Runner runner;
    int64_t batches = 0, calls = 0;
    int32_t block = 0, count = 0;
    double runMs = 0.0, estimateMs = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        runner.testList().tests.clear();
        for (int c = 0; c < g_channels; ++c) {
            runner.testList().tests.push_back(Case(2, 1, c));
            runner.testList().tests.push_back(Case(1, 1, c));
            runner.testList().tests.push_back(Case(1, 2, c));
        }
        estimateMs = runner.testList().GetEstimatedDuration({0}).ConvertTo(UnitCodeFromName("msec")).Val;
        runner.CalcBlockSizeBlockCount(0, block, count);
        AVGDATAACQ record;
        runner.begin();
        runMs = 0.0;
        state.ResumeTiming();
        int32_t processed = -1;
        for (;;) {
            runner.ProcessingFunc(processed, &record, BackgroundAvgAcq_v2, nullptr);
            ++calls;
            processed = 1;
            if (runner.testList().GetRunningTestsOfChannel(0, 0).empty())
                break;
            ++batches;
            uint32_t slowest = 0;
            for (auto& [name, entry] : record.acqEntries)
                slowest = std::max(slowest, entry.samplesToSkip + entry.samplesToAverage);
            runMs += slowest / 100.0;  // samples at 100000 per second
            for (auto& [name, average] : record.avgEntries)
                average.mean = 0.001;
        }
    }
    SetSelfMeasIo(nullptr);
    const double iterations = static_cast<double>(state.iterations());
    state.counters["batches"] = static_cast<double>(batches) / iterations;
    state.counters["run_ms"] = runMs;
    state.counters["estimate_ms"] = estimateMs;
    state.counters["ring_MB"] = static_cast<double>(block) * count * g_channels * kScanBytes / 1e6;
    state.counters["sec_per_call"] = benchmark::Counter(static_cast<double>(calls), benchmark::Counter::kIsRate |
                                                                                     benchmark::Counter::kInvert);
}
BENCHMARK(BM_ModeCheckRun)->Arg(6)->Arg(32)->Unit(benchmark::kMicrosecond);

void BM_ModeCheckGetter(benchmark::State& state)
{
    constexpr int kBoards = 128;
    constexpr int kChannels = 32;
    SetSelfMeasIo(&kIo);
    OrvanBoardMgr::CreateInstance();
    BoardCount = kBoards;
    ModeChecksAI checks;
    for (int b = 0; b < kBoards; ++b) {
        BOARD_PROP& record = BoardProps[b];
        record.open = 1;
        record.propChannelCount[KIND_AI] = kChannels;
        std::strncpy(record.identity.boardName, "ORVAN-3120-LV", sizeof record.identity.boardName - 1);
        for (int c = 0; c < kChannels; ++c) {
            ModeChecksAITestTest offset = Case(2, 1, c), gain = Case(1, 1, c);
            offset.board = gain.board = b;
            offset.state = gain.state = SelfMeasTestTest::StateTrue;
            checks.testList().tests.push_back(offset);
            checks.testList().tests.push_back(gain);
        }
        checks.writeBoardResults(b);
    }
    size_t length = 0;
    for (auto _ : state) {
        std::string text;
        checks.getResults(100010, 100000, text);
        length = text.size();
        benchmark::DoNotOptimize(text.data());
    }
    state.counters["text_MB"] = static_cast<double>(length) / 1e6;
    OrvanBoardMgr::ReleaseInstance();
    BoardCount = 0;
    SetSelfMeasIo(nullptr);
}
BENCHMARK(BM_ModeCheckGetter)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
