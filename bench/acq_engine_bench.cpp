// The simulated acquisition engine under a consumer loop (wait, read,
// free): boards of 32 analog channels of 32 bits, the generators a board
// gets from the simulated system, a ring of 16 blocks of 10 ms each. A fake
// clock moves one block per pass, so the figures are the engine's and the
// consumer's processor time per scan, free of the sample clock's pace:
// items_per_second is scans per second of processor time, to be compared
// with the scans per second an acquisition delivers. Beside it, the
// consumer's read path against a plain memcpy of the same bytes.
//
// The real-time run polls seventeen boards at 200 kS/s on the monotonic
// clock, one pass per block (10 ms), as a data loop does: the reader's own
// processor time per sample beside a memcpy of the same bytes (its
// reference), whether the reader kept up (no overflow), and the processor
// time of the threads that generate ahead. Range "ahead" 0 generates every
// sample in the reader, as before the workers.

#include "acq_sim.h"
#include "scandescriptor.h"

#include <benchmark/benchmark.h>

#include <time.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace {

constexpr uint32_t kChannels = 32;
constexpr uint32_t kScanBytes = kChannels * 4;
constexpr uint32_t kBlocks = 16;

class SteppedClock : public orvan_api_sim::IfMonotonicClock {
public:
    uint64_t counts() const override { return now; }
    uint64_t frequency() const override { return 1000000000; }
    uint64_t now = 1000000000;
};

struct Board {
    orvan_api_sim::ScanDescriptor layout;
    std::vector<uint8_t> ring;
    orvan_api_sim::MeasurementBuffer buffer;
};

// Boards acquiring at one rate, each with its own ring.
struct Acquisition {
    Acquisition(uint32_t boardCount, uint32_t rate, bool realTime = false, bool ahead = true) : boards(boardCount)
    {
        block = rate / 100 > 0 ? rate / 100 : 1;
        if (!realTime)
            system.setClock(&clock);
        system.setGenerationAhead(ahead);
        system.init(boardCount);
        system.setPolicy("SET_SAMPLE_FREE_POLICY", "FREE_SAMPLES_MANUALLY");
        system.setPolicy("SET_OVERFLOW_ERROR_POLICY", "OVERFLOW_ERROR_CHECK");
        system.setPolicy("SET_SAMPLE_GENERATION_BUFFER_POLICY", "GENERATE_WITH_TURN_AROUND");
        system.setPolicy("SET_SAMPLE_GENERATION_METHOD", "SAMPLE_GEN_AUTO");
        static const char* const kAnalog[4] = {"ModulatedAnalogSampleGenerator", "TriangularAnalogSampleGenerator",
                                               "SawtoothAnalogSampleGenerator", "ImpulseTrainAnalogSampleGenerator"};
        for (uint32_t b = 0; b < boardCount; ++b) {
            Board& board = boards[b];
            std::vector<SampleField> fields;
            for (uint32_t ch = 0; ch < kChannels; ++ch)
                fields.push_back(SampleField{SCAN_ENTRY_ANALOG, ch, ch * 32, 0xFFFFFFFFull, 32, -1});
            board.layout.assign(kScanBytes, fields);
            board.ring.assign(uint64_t{kScanBytes} * block * kBlocks, 0);
            board.buffer.configure(kScanBytes, block, kBlocks, reinterpret_cast<uint64_t>(board.ring.data()));
            system.setScanLayout(b, &board.layout);
            system.attachBuffer(b, false, &board.buffer);
            system.setSampleRate(b, rate);
            for (uint32_t ch = 0; ch < kChannels; ++ch)
                system.createGenerator(b, SCAN_ENTRY_ANALOG, ch, kAnalog[(ch % 8) / 2]);
            if (!system.arm(b))
                std::abort();
        }
        for (uint32_t b = 0; b < boardCount; ++b)
            if (!system.start(b))
                std::abort();
        blockTicks = uint64_t{block} * clock.frequency() / rate;
        out.resize(uint64_t{kScanBytes} * block * kBlocks);
    }

    // One pass: a block's time passes, then every board is waited for,
    // read and freed. Answers the scans read.
    uint64_t pass()
    {
        clock.now += blockTicks;
        return poll();
    }

    // Every board polled, read and freed once; false in `kept` when one
    // overflowed.
    uint64_t poll(bool* kept = nullptr)
    {
        uint64_t scans = 0;
        for (uint32_t b = 0; b < boards.size(); ++b) {
            int32_t due = 0;
            int32_t count = 0;
            uint64_t position = 0;
            if (!system.samplesDue(b, due) || !system.update(b, count) || !system.currentStartPosition(b, position)) {
                if (kept) {
                    *kept = false;
                    return scans;
                }
                std::abort();
            }
            read(boards[b].buffer, position, static_cast<uint32_t>(count));
            if (!system.freeSamples(b, count))
                std::abort();
            scans += static_cast<uint64_t>(count);
        }
        return scans;
    }

    // The consumer's read: the scans from the read position, in two pieces
    // where they wrap at the ring's end.
    void read(const orvan_api_sim::MeasurementBuffer& buffer, uint64_t position, uint32_t scans)
    {
        const uint64_t bytes = uint64_t{scans} * kScanBytes;
        const uint64_t toEnd = buffer.end() - position;
        const uint64_t first = bytes < toEnd ? bytes : toEnd;
        std::memcpy(out.data(), reinterpret_cast<const void*>(position), first);
        if (bytes > first)
            std::memcpy(out.data() + first, reinterpret_cast<const void*>(buffer.base()), bytes - first);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }

    SteppedClock clock;
    orvan_api_sim::AcqSystemSim system;
    std::vector<Board> boards;
    uint32_t block = 0;
    uint64_t blockTicks = 0;
    std::vector<uint8_t> out;
};

void RunConsumer(benchmark::State& state, uint32_t boardCount, uint32_t rate)
{
    Acquisition acquisition(boardCount, rate);
    uint64_t scans = 0;
    for (auto _ : state)
        scans += acquisition.pass();
    state.SetItemsProcessed(static_cast<int64_t>(scans));
    state.SetBytesProcessed(static_cast<int64_t>(scans * kScanBytes));
    state.counters["pregenerated"] = acquisition.system.board(0)->isPreGenerated() ? 1 : 0;
    state.counters["scans_per_pass"] = benchmark::Counter(static_cast<double>(scans),
                                                          benchmark::Counter::kAvgIterations);
}

void BM_OneBoard(benchmark::State& state) { RunConsumer(state, 1, static_cast<uint32_t>(state.range(0))); }
BENCHMARK(BM_OneBoard)->Arg(1000)->Arg(100000)->Arg(499999)->Arg(500000);

void BM_SeventeenBoards(benchmark::State& state) { RunConsumer(state, 17, 200000); }
BENCHMARK(BM_SeventeenBoards);

// The read path alone (position, read in up to two pieces, free) and a
// memcpy of the same bytes, for one block of one board at 100 kS/s.
void BM_ReadPath(benchmark::State& state)
{
    Acquisition acquisition(1, 100000);
    acquisition.clock.now += acquisition.blockTicks;  // one block is due, read again and again
    int32_t count = 0;
    if (!acquisition.system.update(0, count) || count == 0)
        std::abort();
    for (auto _ : state) {
        uint64_t position = 0;
        acquisition.system.currentStartPosition(0, position);
        acquisition.read(acquisition.boards[0].buffer, position, static_cast<uint32_t>(count));
        acquisition.system.update(0, count);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * count * kScanBytes);
}
BENCHMARK(BM_ReadPath);

uint64_t ThreadCpuNs(clockid_t id)
{
    timespec ts{};
    clock_gettime(id, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000000000ull + static_cast<uint64_t>(ts.tv_nsec);
}

// range(0): 1 to generate ahead on the workers. One iteration is two
// seconds of acquisition.
void BM_SeventeenBoardsRealTime(benchmark::State& state)
{
    constexpr uint32_t kRate = 200000;
    constexpr int kPasses = 200;
    const bool ahead = state.range(0) != 0;
    double readerNs = 0, processNs = 0, memcpyNs = 0, samples = 0;
    bool kept = true;
    for (auto _ : state) {
        Acquisition acquisition(17, kRate, true, ahead);
        std::vector<uint8_t> from(acquisition.out.size(), 1);
        const uint64_t reader0 = ThreadCpuNs(CLOCK_THREAD_CPUTIME_ID), process0 = ThreadCpuNs(CLOCK_PROCESS_CPUTIME_ID);
        auto next = std::chrono::steady_clock::now();
        uint64_t scans = 0;
        for (int p = 0; p < kPasses && kept; ++p) {
            next += std::chrono::milliseconds(10);
            std::this_thread::sleep_until(next);
            scans += acquisition.poll(&kept);
        }
        readerNs += static_cast<double>(ThreadCpuNs(CLOCK_THREAD_CPUTIME_ID) - reader0);
        processNs += static_cast<double>(ThreadCpuNs(CLOCK_PROCESS_CPUTIME_ID) - process0);
        samples += static_cast<double>(scans) * kChannels;
        // The reference: a memcpy of the same bytes, block by block.
        const uint64_t copy0 = ThreadCpuNs(CLOCK_THREAD_CPUTIME_ID);
        const size_t blockBytes = size_t{acquisition.block} * kScanBytes;
        for (uint64_t done = 0; done < scans; done += acquisition.block) {
            std::memcpy(acquisition.out.data(), from.data() + (done / acquisition.block % kBlocks) * blockBytes, blockBytes);
            benchmark::DoNotOptimize(acquisition.out.data());
            benchmark::ClobberMemory();
        }
        memcpyNs += static_cast<double>(ThreadCpuNs(CLOCK_THREAD_CPUTIME_ID) - copy0);
    }
    state.counters["kept_up"] = kept ? 1 : 0;
    state.counters["reader_ns_per_sample"] = readerNs / samples;
    state.counters["memcpy_ns_per_sample"] = memcpyNs / samples;
    state.counters["reader_x_memcpy"] = readerNs / memcpyNs;
    state.counters["workers_cores"] = (processNs - readerNs) / (static_cast<double>(state.iterations()) * kPasses * 1e7);
    state.counters["MS_per_s"] = samples / (static_cast<double>(state.iterations()) * kPasses * 0.01) / 1e6;
    state.SetLabel(ahead ? "ahead" : "in the reader");
}
BENCHMARK(BM_SeventeenBoardsRealTime)->Arg(1)->Arg(0)->ArgName("ahead")->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MemcpyOfABlock(benchmark::State& state)
{
    const size_t bytes = size_t{1000} * kScanBytes;
    std::vector<uint8_t> from(bytes, 1);
    std::vector<uint8_t> to(bytes);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_MemcpyOfABlock);

} // namespace

BENCHMARK_MAIN();
