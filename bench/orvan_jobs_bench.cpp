// The acquisition plug-in's job pool and channel data jobs, each figure
// beside its reference:
// - pool dispatch: Run of k empty jobs on 1..nproc threads next to one
//   condition-variable ping-pong between two threads (goal: an 8-job batch
//   within 4x the ping-pong), the four-queue sequence of one data call, and
//   the allocations per call (counter "allocs/call", goal 0);
// - the analog copy per path (16-bit, 16-to-24, 32-bit shift) for 8, 32
//   and 64 channels with a ring wrap, plain, with statistics and in
//   per-sample mode, next to memcpy of the same bytes (goal: the plain
//   16-bit path within 2x memcpy per core), and its scaling with threads;
// - the counter job (second word, hold-last, three level sub-channels) and
//   the digital job;
// - UART parsing of NMEA text at 3 reads x 16348 frames.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "JobUnit.h"
#include "OrvanJobs.h"
#include "allocation_counter.h"
#include "platform/host/harness.h"

using namespace orvan;
using host::harness::HostApp;
using host::harness::HostChannel;
using host::harness::HostCNTChannel;
using host::harness::HostDIChannel;

namespace {

// hardware_concurrency may return 0 when the count is unknown; the floor of 1 keeps at least one
// thread count in the loops of PoolArgs.
int Processors() { return static_cast<int>(std::max(1u, std::thread::hardware_concurrency())); }

class EmptyJob final : public TJob {
public:
    // The compiler barrier keeps the body from being treated as free of effects, yet adds no work
    // of its own, so what is timed is the dispatch.
    void Execute() override { benchmark::ClobberMemory(); }
};

// One iteration is a full round trip: main sets turn to 1 and sleeps, the partner sets it back to
// 0 and wakes main. That makes two handovers through one mutex and one condition variable.
void BM_CondVarPingPong(benchmark::State& state)
{
    std::mutex m;
    std::condition_variable cv;
    int turn = 0;  // 0: main's turn, 1: the partner's
    bool stop = false;
    std::thread partner([&] {
        std::unique_lock<std::mutex> lock(m);
        for (;;) {
            // The predicate covers spurious wakeups and a notify sent before this thread waits. It
            // also accepts stop, without which the partner would sleep on and the join below would
            // hang.
            cv.wait(lock, [&] { return turn == 1 || stop; });
            if (stop)
                return;
            turn = 0;
            cv.notify_all();
        }
    });
    for (auto _ : state) {
        std::unique_lock<std::mutex> lock(m);
        turn = 1;
        cv.notify_all();
        // Waiting releases the mutex, which is what lets the partner take its turn; the lock is
        // held again until the iteration ends.
        cv.wait(lock, [&] { return turn == 0; });
    }
    {
        // Setting stop under the mutex rules out the partner testing its predicate, missing the
        // change and then sleeping through the notify.
        std::lock_guard<std::mutex> lock(m);
        stop = true;
    }
    cv.notify_all();
    // The partner uses the mutex, the condition variable and both flags by reference, so it must
    // end before these locals go out of scope.
    partner.join();
    state.SetLabel("reference");
}
// Main sleeps during half of each round trip, and its CPU time would leave that out; wall time
// counts it.
BENCHMARK(BM_CondVarPingPong)->UseRealTime();

void BM_PoolRun(benchmark::State& state)
{
    const int jobs = static_cast<int>(state.range(0));
    const int threads = static_cast<int>(state.range(1));
    TJobManager pool(threads);
    pool.StartThreads();
    // The same job objects run again in every iteration, so they have to outlive each Run.
    pool.FreeJobs = false;
    TJobQueue queue;
    for (int i = 0; i < jobs; ++i)
        queue.Add(std::make_unique<EmptyJob>());
    pool.Run(queue, true, false);  // the pending vector reaches its size
    // Taken after the warm-up run, so that start-up allocations do not count against the goal of
    // 0.
    const auto before = bench::g_allocations.load();
    for (auto _ : state)
        benchmark::DoNotOptimize(pool.Run(queue, true, false));
    // The growth is averaged over the iterations: 2000 allocations in 1000 iterations would show
    // as 2.
    state.counters["allocs/call"] =
        benchmark::Counter(double(bench::g_allocations.load() - before) / double(state.iterations()));
    state.SetLabel(jobs == 8 ? "goal: within 4x of BM_CondVarPingPong" : "against BM_CondVarPingPong");
}
void PoolArgs(benchmark::internal::Benchmark* b)
{
    // Threads double from 1 and stop at the processor count: 12 processors give 1, 2, 4 and 8, so
    // 12 itself is not run.
    for (int jobs : {1, 8, 64})
        for (int threads = 1; threads <= Processors(); threads *= 2)
            b->Args({jobs, threads});
}
BENCHMARK(BM_PoolRun)->Apply(PoolArgs)->UseRealTime();

// One data call's four queues (counter, digital, analog, UART) of empty jobs.
void BM_DataCallQueues(benchmark::State& state)
{
    TJobManager pool(0);
    pool.StartThreads();
    pool.FreeJobs = false;
    std::vector<TJobQueue> queues(4);
    const int sizes[] = {8, 4, 64, 1};
    for (int q = 0; q < 4; ++q)
        for (int i = 0; i < sizes[q]; ++i)
            queues[static_cast<size_t>(q)].Add(std::make_unique<EmptyJob>());
    // Each queue runs once before the count is taken, so growth for the largest one, 64 jobs, is
    // already done.
    for (auto& queue : queues)
        pool.Run(queue, true, false);
    const auto before = bench::g_allocations.load();
    for (auto _ : state)
        for (auto& queue : queues)
            benchmark::DoNotOptimize(pool.Run(queue, true, false));
    state.counters["allocs/call"] =
        benchmark::Counter(double(bench::g_allocations.load() - before) / double(state.iterations()));
    state.SetLabel("four queues 8+4+64+1 on nproc threads; goal 0 allocs/call");
}
BENCHMARK(BM_DataCallQueues)->UseRealTime();

constexpr int kScans = 1000;  // board samples per call

// A board ring of 16-bit or 32-bit samples, `channels` per scan, whose
// call window starts 100 scans before the ring end (one wrap per call).
struct AnalogSetup {
    // Builds one job per channel over a shared ring of two calls' length. The jobs hold raw
    // addresses into the ring, so it must not be resized once they are set up.
    AnalogSetup(int channels, int path, int mode, int threads) : pool(threads)
    {
        // Bytes per sample in the ring: 4 for the 32-bit path, 2 for both others, since 16-to-24
        // also reads 16-bit input. With 32 channels a scan takes 64 or 128 bytes.
        const int width = path == 2 ? 4 : 2;
        scanSize = static_cast<uint64_t>(channels * width);
        ring.assign(static_cast<size_t>(2 * kScans) * scanSize, 0);
        for (size_t i = 0; i < ring.size(); ++i)
            ring[i] = static_cast<uint8_t>(i * 7);
        TBoardRing window;
        window.Start = reinterpret_cast<uintptr_t>(ring.data());
        window.End = window.Start + ring.size();
        window.TotalSize = ring.size();
        window.ScanSize = scanSize;
        pool.StartThreads();
        pool.FreeJobs = false;
        for (int c = 0; c < channels; ++c) {
            auto channel = com::MakeObject<HostChannel>(4 * kScans);
            host::harness::ChannelProperties p = channel->Properties();
            // Per-sample mode is chosen through the channel's reduction settings, statistics mode
            // through the job's constructor flag below.
            p.reductionFactor = mode == 2 ? 4 : 1;
            p.reductionFilter = mode == 2;
            channel->Configure(p);
            channels_.push_back(channel);
            // The queue takes ownership; the pointer it returns serves to fill in the job's
            // fields.
            auto* job = static_cast<TOrvanAIJob*>(queue.Add(std::make_unique<TOrvanAIJob>(channel, mode == 1)));
            job->Ring = window;
            // With 8 channels of 16 bits a scan is 16 bytes, so channel 3 starts at 1900 * 16 + 6
            // = 30406 of 32000 bytes. It reads 100 scans up to the end and the other 900 from the
            // ring's start.
            job->StartAddress = window.Start + (2 * kScans - 100) * scanSize + static_cast<uint64_t>(c * width);
            job->ScanCount = kScans;
            job->Blocks = 10;
            // Blocks times BlockLength has to equal ScanCount: 10 * 100 = 1000.
            job->BlockLength = kScans / 10;
            job->To24 = path == 1;
            job->Resolution = path == 2 ? 24 : 16;
        }
    }
    // The harness records reduction calls; start again with empty records.
    void Refresh()
    {
        // Jobs were added in channel order, so index c names the same channel in both containers.
        // Both references must change, or the job would go on writing to the old channel. Call it
        // between runs, not during one.
        for (size_t c = 0; c < channels_.size(); ++c) {
            auto fresh = com::MakeObject<HostChannel>(4 * kScans);
            fresh->Configure(channels_[c]->Properties());
            channels_[c] = fresh;
            static_cast<TOrvanAIJob*>(queue.Item(static_cast<int>(c)))->Channel = fresh;
        }
    }
    TJobManager pool;
    TJobQueue queue;
    std::vector<uint8_t> ring;
    uint64_t scanSize = 0;
    std::vector<com::ComPtr<HostChannel>> channels_;
};

void BM_MemcpyAnalogBytes(benchmark::State& state)
{
    const int channels = static_cast<int>(state.range(0));
    const int width = static_cast<int>(state.range(1));
    std::vector<uint8_t> from(static_cast<size_t>(channels * width * kScans), 1), to(from.size());
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), from.size());
        // Nothing reads the destination, so without this barrier the compiler could drop the
        // copies.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(from.size()));
    state.SetLabel("reference");
}
BENCHMARK(BM_MemcpyAnalogBytes)->ArgsProduct({{8, 32, 64}, {2, 4}});

// Args: channels, path (0 16-bit, 1 16-to-24, 2 32-bit shift), mode (0
// plain, 1 statistics, 2 per-sample), threads.
void BM_AnalogCopy(benchmark::State& state)
{
    const int channels = static_cast<int>(state.range(0));
    const int path = static_cast<int>(state.range(1));
    const int mode = static_cast<int>(state.range(2));
    AnalogSetup setup(channels, path, mode, static_cast<int>(state.range(3)));
    int64_t calls = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(setup.pool.Run(setup.queue, true, false));
        // Modes 1 and 2 get fresh channels every 64 and every 4 calls, outside the timed span. In
        // mode 0 the first test fails, so the plain copy runs without pauses.
        if (mode != 0 && ++calls % (mode == 2 ? 4 : 64) == 0) {
            state.PauseTiming();
            setup.Refresh();
            state.ResumeTiming();
        }
    }
    // Counts the bytes read from the ring, not those written, to match the memcpy reference: 8
    // channels give 16000 bytes per call on paths 0 and 1, and 32000 on path 2.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(channels) * kScans * (path == 2 ? 4 : 2));
    state.SetLabel(path == 0 && mode == 0 ? "goal: within 2x of BM_MemcpyAnalogBytes per core"
                                          : "against BM_MemcpyAnalogBytes");
}
void AnalogArgs(benchmark::internal::Benchmark* b)
{
    for (int channels : {8, 32, 64})
        for (int path : {0, 1, 2})
            for (int mode : {0, 1, 2})
                b->Args({channels, path, mode, 1});
    // Starts at 2 because the grid above already holds the one-thread case of 64 plain 16-bit
    // channels.
    for (int threads = 2; threads <= Processors(); threads *= 2)
        b->Args({64, 0, 0, threads});
}
BENCHMARK(BM_AnalogCopy)->Apply(AnalogArgs)->UseRealTime();

void BM_CounterJob(benchmark::State& state)
{
    auto app = com::MakeObject<HostApp>();
    app->counterFullRate = true;
    auto counter = com::MakeObject<HostCNTChannel>();
    counter->MakeSecond();
    std::vector<uint32_t> ring(2 * 2 * kScans);
    // Every third word is zero. The second word of scan s has index 2s + 1, so it is zero for s =
    // 1, 4, 7 and so on: a third of the second words, spread evenly over the call.
    for (size_t i = 0; i < ring.size(); ++i)
        ring[i] = (i % 3 == 0) ? 0 : static_cast<uint32_t>(i * 2654435761u);
    TOrvanCNTJob job(counter, app, true);
    job.Ring.Start = reinterpret_cast<uintptr_t>(ring.data());
    job.Ring.End = job.Ring.Start + ring.size() * 4;
    job.Ring.TotalSize = ring.size() * 4;
    job.Ring.ScanSize = 8;
    // Points at the start of scan 1900, not at its second word; SecondWord makes that choice. The
    // window begins 800 bytes before the end of the 16000-byte ring.
    job.StartAddress = job.Ring.Start + (2 * kScans - 100) * 8;
    job.ScanCount = kScans;
    job.SecondWord = true;
    job.InputCount = 3;
    job.LevelOn = {true, true, true};
    // Execute runs directly on this thread, without a pool, so the figure holds no dispatch cost.
    for (auto _ : state)
        job.Execute();
    state.SetItemsProcessed(int64_t(state.iterations()) * kScans);
    state.SetLabel("second word, hold-last, three level sub-channels; against BM_MemcpyAnalogBytes/8/2");
}
BENCHMARK(BM_CounterJob);

void BM_DigitalJob(benchmark::State& state)
{
    auto channel = com::MakeObject<HostChannel>(4 * kScans);
    auto item = com::MakeObject<HostDIChannel>();
    // Every scan holds the same four bytes, so the selected bit keeps one value throughout and the
    // run does not measure changing input.
    std::vector<uint8_t> ring(2 * kScans * 4, 0xA5);
    TOrvanDIJob job(channel, item);
    job.Ring.Start = reinterpret_cast<uintptr_t>(ring.data());
    job.Ring.End = job.Ring.Start + ring.size();
    job.Ring.TotalSize = ring.size();
    job.Ring.ScanSize = 4;
    job.StartAddress = job.Ring.Start + (2 * kScans - 100) * 4;
    job.BitOffset = 4;
    job.ScanCount = kScans;
    for (auto _ : state)
        job.Execute();
    state.SetItemsProcessed(int64_t(state.iterations()) * kScans);
    state.SetLabel("against BM_MemcpyAnalogBytes/8/2");
}
BENCHMARK(BM_DigitalJob);

// Three full reads of NMEA text per call.
std::vector<UartFrame> g_nmea;
// Stands in for the device's read call. It is a plain function pointer without context, hence the
// global buffer. It hands out the same frames each time and does not run dry, so the job itself
// must limit its reads.
int BenchRead(int, UartFrame* frames, int max, int* count)
{
    *count = std::min<int>(max, static_cast<int>(g_nmea.size()));
    std::memcpy(frames, g_nmea.data(), sizeof(UartFrame) * static_cast<size_t>(*count));
    return 0;
}

void BM_UartParse(benchmark::State& state)
{
    const std::string sentence = "$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6A\r\n";
    g_nmea.clear();
    // Whole sentences of 70 characters are added until one read is full: 234 of them make 16380
    // frames. The resize below trims these to 16348, so each read ends 38 characters into a
    // sentence and the next starts with a new one.
    for (uint64_t t = 0; g_nmea.size() < TOrvanUartJob::kFramesPerRead; ++t)
        for (char c : sentence) {
            UartFrame f{};
            f.Data = static_cast<uint8_t>(c);
            // All characters of a sentence share one pair of times; sentences lie 250000 apart and
            // arrival follows reference by 1000.
            const uint64_t reference = t * 250000, arrival = reference + 1000;
            // The two times are written by byte offset, 8 and 16, so this depends on the layout of
            // UartFrame and must follow any change to it.
            std::memcpy(reinterpret_cast<uint8_t*>(&f) + 8, &reference, 8);
            std::memcpy(reinterpret_cast<uint8_t*>(&f) + 16, &arrival, 8);
            g_nmea.push_back(f);
        }
    g_nmea.resize(TOrvanUartJob::kFramesPerRead);
    auto app = com::MakeObject<HostApp>();
    app->MasterClock().Set(1.0);
    int64_t calls = 0;
    auto channel = com::MakeObject<HostChannel>(16);
    auto make = [&] {
        auto job = std::make_unique<TOrvanUartJob>(0, channel, app, 4, TUartDevice{&BenchRead, nullptr, nullptr});
        job->Synchronised = true;
        return job;
    };
    auto job = make();
    for (auto _ : state) {
        job->Execute();
        if (++calls % 16 == 0) {  // the harness keeps every text
            state.PauseTiming();
            channel = com::MakeObject<HostChannel>(16);
            // The job keeps its own reference, so replacing the local one alone would leave the
            // old channel collecting texts.
            job->Channel = channel;
            state.ResumeTiming();
        }
    }
    // Each frame carries one character, so a call counts 3 * 16348 = 49044 bytes of text, not the
    // size of the frames.
    state.SetBytesProcessed(int64_t(state.iterations()) * 3 * TOrvanUartJob::kFramesPerRead);
    state.SetLabel("3 reads x 16348 frames; against BM_MemcpyAnalogBytes");
}
BENCHMARK(BM_UartParse);

}  // namespace

BENCHMARK_MAIN();
