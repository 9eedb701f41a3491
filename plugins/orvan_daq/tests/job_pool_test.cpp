// The job pool: inline and threaded batches, freeing or keeping jobs,
// failing jobs, and that WaitAll never returns while a job still runs.

#include <algorithm>
#include <atomic>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "JobUnit.h"
#include "locked_debug_sink.h"
#include "orvan_test_support.h"

using namespace orvan;
using orvan_test::LockedDebugSink;
using orvan_test::OrvanTest;

namespace {

// Records its run into a shared list (under a lock) and counts its
// destruction.
struct Journal {
    std::mutex mutex;
    std::vector<int> order;
    std::vector<std::thread::id> threads;
    int destroyed = 0;
};

class RecordingJob final : public TJob {
public:
    RecordingJob(Journal& journal, int id, bool fail = false) : journal_(journal), id_(id), fail_(fail) {}
    ~RecordingJob() override
    {
        std::lock_guard<std::mutex> lock(journal_.mutex);
        ++journal_.destroyed;
    }
    void Execute() override
    {
        {
            std::lock_guard<std::mutex> lock(journal_.mutex);
            journal_.order.push_back(id_);
            journal_.threads.push_back(std::this_thread::get_id());
        }
        ++runs;
        if (fail_)
            throw std::runtime_error("job failed");
    }
    std::atomic<int> runs{0};

private:
    Journal& journal_;
    int id_;
    bool fail_;
};

class JobPool : public OrvanTest {};

TEST_F(JobPool, EmptyQueueReturnsAtOnceOnEveryPath)
{
    for (int threads : {1, 4}) {
        TJobManager pool(threads);
        pool.StartThreads();
        TJobQueue queue;
        EXPECT_EQ(pool.Run(queue, true, false), 0) << threads;
        EXPECT_EQ(pool.Run(queue, true, true), 0) << threads;
        EXPECT_EQ(pool.WaitAll(), 0) << threads;
        EXPECT_EQ(pool.NextJob(), nullptr);
    }
}

TEST_F(JobPool, ZeroThreadsMeansOnePerProcessor)
{
    TJobManager pool(0);
    EXPECT_EQ(pool.ThreadCount(), static_cast<int>(std::max(1u, std::thread::hardware_concurrency())));
}

TEST_F(JobPool, OneThreadWithWaitRunsInlineInQueueOrder)
{
    TJobManager pool(1);
    pool.StartThreads();
    Journal journal;
    TJobQueue queue;
    for (int i = 0; i < 5; ++i)
        queue.Add(std::make_unique<RecordingJob>(journal, i));
    pool.FreeJobs = false;
    EXPECT_EQ(pool.Run(queue, true, false), 0);
    EXPECT_EQ(journal.order, (std::vector<int>{0, 1, 2, 3, 4}));
    for (auto id : journal.threads)
        EXPECT_EQ(id, std::this_thread::get_id());
}

TEST_F(JobPool, AddJobRecordsPositionAndPool)
{
    TJobManager pool(2);
    pool.FreeJobs = false;
    Journal journal;
    RecordingJob a(journal, 0), b(journal, 1);
    pool.AddJob(&a, false);
    pool.AddJob(&b, false);
    EXPECT_EQ(a.Position, 0);
    EXPECT_EQ(b.Position, 1);
    EXPECT_EQ(a.Pool, &pool);
    EXPECT_EQ(pool.NextJob(), &a);
    EXPECT_EQ(pool.NextJob(), &b);
    EXPECT_EQ(pool.NextJob(), nullptr);
}

struct FreeCase {
    int threads;
    bool inlineRun;
};

class JobPoolFree : public JobPool, public ::testing::WithParamInterface<FreeCase> {};

TEST_P(JobPoolFree, FreeJobsFreesAndEmptiesOtherwiseTheSameJobsRunAgain)
{
    const FreeCase c = GetParam();
    TJobManager pool(c.threads);
    pool.StartThreads();
    Journal journal;
    {
        TJobQueue queue;
        for (int i = 0; i < 16; ++i)
            queue.Add(std::make_unique<RecordingJob>(journal, i));
        EXPECT_EQ(pool.Run(queue, true, c.inlineRun), 0);
        EXPECT_EQ(queue.Count(), 0);
        EXPECT_EQ(journal.destroyed, 16);
        EXPECT_EQ(journal.order.size(), 16u);
    }
    pool.FreeJobs = false;
    TJobQueue queue;
    std::vector<RecordingJob*> jobs;
    for (int i = 0; i < 16; ++i)
        jobs.push_back(static_cast<RecordingJob*>(queue.Add(std::make_unique<RecordingJob>(journal, i))));
    EXPECT_EQ(pool.Run(queue, true, c.inlineRun), 0);
    EXPECT_EQ(pool.Run(queue, true, c.inlineRun), 0);
    ASSERT_EQ(queue.Count(), 16);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(queue.Item(i), jobs[static_cast<size_t>(i)]);
        EXPECT_EQ(jobs[static_cast<size_t>(i)]->runs.load(), 2) << i;
    }
    EXPECT_EQ(journal.destroyed, 16);
}

INSTANTIATE_TEST_SUITE_P(Paths, JobPoolFree,
                         ::testing::Values(FreeCase{1, false}, FreeCase{4, false}, FreeCase{4, true}),
                         [](const auto& info) {
                             return "Threads" + std::to_string(info.param.threads) +
                                    (info.param.inlineRun ? "Inline" : "");
                         });

TEST_F(JobPool, ThrowingJobIsCountedAndTheRestOfTheBatchRuns)
{
    LockedDebugSink sink;
    for (int threads : {1, 4}) {
        TJobManager pool(threads);
        pool.StartThreads();
        pool.FreeJobs = false;
        Journal journal;
        TJobQueue queue;
        std::vector<RecordingJob*> jobs;
        for (int i = 0; i < 10; ++i)
            jobs.push_back(static_cast<RecordingJob*>(
                queue.Add(std::make_unique<RecordingJob>(journal, i, i == 3 || i == 7))));
        const size_t before = sink.Lines().size();
        EXPECT_EQ(pool.Run(queue, true, false), 2) << threads;
        for (auto* job : jobs)
            EXPECT_EQ(job->runs.load(), 1) << threads;
        const auto lines = sink.Lines();
        ASSERT_EQ(lines.size(), before + 2) << threads;
        EXPECT_EQ(lines.back(), "Thread Exception");

        // The pool goes on working, and the count is per batch.
        TJobQueue good;
        auto* job = static_cast<RecordingJob*>(good.Add(std::make_unique<RecordingJob>(journal, 99)));
        EXPECT_EQ(pool.Run(good, true, false), 0) << threads;
        EXPECT_EQ(job->runs.load(), 1);
    }
}

// Each job increments its own plain counter: a WaitAll that returned before
// a job finished leaves a counter behind and, under ThreadSanitizer, shows
// as a race between the job's write and the check below.
class CountingJob final : public TJob {
public:
    void Execute() override { ++count; }
    int64_t count = 0;
};

TEST_F(JobPool, StressEveryJobOfEveryBatchHasFinishedAfterRun)
{
    TJobManager pool(0);
    pool.StartThreads();
    pool.FreeJobs = false;
    constexpr int kMaxJobs = 64;
    std::vector<TJobQueue> queues(kMaxJobs);
    std::vector<std::vector<CountingJob*>> jobs(kMaxJobs);
    std::vector<std::vector<int64_t>> expected(kMaxJobs);
    for (int size = 1; size <= kMaxJobs; ++size)
        for (int j = 0; j < size; ++j) {
            jobs[static_cast<size_t>(size - 1)].push_back(static_cast<CountingJob*>(
                queues[static_cast<size_t>(size - 1)].Add(std::make_unique<CountingJob>())));
            expected[static_cast<size_t>(size - 1)].push_back(0);
        }
    uint32_t seed = 12345;
    int missing = 0;
    for (int batch = 0; batch < 100000 && missing == 0; ++batch) {
        seed = seed * 1664525u + 1013904223u;
        const size_t k = (seed >> 16) % kMaxJobs;
        ASSERT_EQ(pool.Run(queues[k], true, false), 0);
        for (size_t j = 0; j < jobs[k].size(); ++j)
            if (jobs[k][j]->count != ++expected[k][j])
                ++missing;
    }
    EXPECT_EQ(missing, 0);
}

// Forces the window between a worker finishing its job and the pool
// learning of it, and hands that worker a new job inside it: WaitAll must
// still wait for the new job.
TEST_F(JobPool, HandOverWhileAWorkerIsGoingIdleIsWaitedFor)
{
    TJobManager pool(1);
    pool.FreeJobs = false;
    std::mutex m;
    std::condition_variable cv;
    bool inWindow = false, release = false;
    CountingJob first, second;
    pool.SetHook([&](TJobManager::HookPoint point, TJob* job) {
        std::unique_lock<std::mutex> lock(m);
        if (point == TJobManager::HookPoint::JobDone && job == &first) {
            inWindow = true;
            cv.notify_all();
            cv.wait(lock, [&] { return release; });
        } else if (point == TJobManager::HookPoint::WaitEnter) {
            release = true;
            cv.notify_all();
        }
    });
    pool.StartThreads();
    pool.AddJob(&first, true);
    {
        std::unique_lock<std::mutex> lock(m);
        cv.wait(lock, [&] { return inWindow; });
    }
    pool.AddJob(&second, true);
    EXPECT_EQ(pool.WaitAll(), 0);
    EXPECT_EQ(first.count, 1);
    EXPECT_EQ(second.count, 1);
    pool.StopThreads();
}

TEST_F(JobPool, StopAndRestartKeepsThePoolWorking)
{
    TJobManager pool(3);
    pool.StartThreads();
    pool.StopThreads();
    EXPECT_FALSE(pool.ThreadsStarted());
    pool.StartThreads();
    pool.FreeJobs = false;
    TJobQueue queue;
    auto* job = static_cast<CountingJob*>(queue.Add(std::make_unique<CountingJob>()));
    EXPECT_EQ(pool.Run(queue, true, false), 0);
    EXPECT_EQ(job->count, 1);
}

}  // namespace
