/*
 * Checks uni::ThreadPool from the outside: sizing, waiting, thread names, failing jobs,
 * destruction and use in a forked child. Jobs are posted, then WaitAll, a resize or the destructor
 * lets them finish, and after that their results are read. CollectWorkers finds out which threads
 * serve a pool; the ids show whether a resize or a fork kept the workers, and the names show how
 * they are numbered.
 */
#include "uni_threadpool.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <latch>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>

namespace {

struct WorkerSet {
    std::set<std::thread::id> ids;
    std::set<std::string> names;
};

// Runs one job on each of exactly `workers` workers (each job waits until
// all of them run) and collects the workers' ids and names.
WorkerSet CollectWorkers(uni::ThreadPool& pool, int workers)
{
    WorkerSet seen;
    std::mutex lock;
    // The latch holds each worker inside its job until all have one, so no worker can take two.
    // The pool needs at least `workers` threads; with fewer the jobs, and WaitAll with them, would
    // never finish.
    std::latch together(workers);
    for (int i = 0; i < workers; ++i) {
        pool.Post([&]() {
            together.arrive_and_wait();
            char name[32] = {};
            pthread_getname_np(pthread_self(), name, sizeof name);
            std::lock_guard<std::mutex> guard(lock);
            seen.ids.insert(std::this_thread::get_id());
            seen.names.insert(name);
        });
    }
    // The jobs refer to seen, lock and together, so they must be finished before these locals go
    // out of scope.
    pool.WaitAll();
    return seen;
}

} // namespace

TEST(ThreadPoolTest, WorkerCountAndActivity)
{
    struct Case {
        int32_t requested;
        int32_t size;
    } cases[] = {{3, 3}, {1, 1}, {0, 0}, {-1, 0}, {-100, 0}};
    for (const Case& c : cases) {
        uni::ThreadPool pool(c.requested, "tp");
        EXPECT_EQ(pool.Size(), c.size) << c.requested;
        EXPECT_EQ(pool.IsActive(), c.size > 0) << c.requested;
        // An active pool resized to a negative count has no workers.
        uni::ThreadPool other(2, "tp");
        EXPECT_TRUE(other.SetPoolSize(c.requested));
        EXPECT_EQ(other.Size(), c.size);
        EXPECT_EQ(other.IsActive(), c.size > 0);
    }
}

TEST(ThreadPoolTest, WaitAllWaitsForEveryPostedJob)
{
    uni::ThreadPool pool(4, "tp");
    std::atomic<int> done{0};
    for (int i = 0; i < 200; ++i)
        pool.Post([&done](int step) { done += step; }, 1);
    pool.WaitAll();
    EXPECT_EQ(done.load(), 200);
    // Nothing pending: returns at once.
    pool.WaitAll();
}

TEST(ThreadPoolTest, WithoutWorkersNothingWaitsAndJobsStayQueued)
{
    uni::ThreadPool pool("tp");
    std::atomic<int> done{0};
    pool.Post([&done]() { ++done; });
    pool.WaitAll();  // must not wait for a job that no worker runs
    EXPECT_EQ(done.load(), 0);
    // The job posted without workers was kept in the queue; the first worker runs it, and the next
    // WaitAll has something to wait for.
    pool.SetPoolSize(1);
    pool.WaitAll();
    EXPECT_EQ(done.load(), 1);
}

TEST(ThreadPoolTest, NamesOfPoolsAndWorkers)
{
    uni::ThreadPool a;
    uni::ThreadPool b(nullptr);
    EXPECT_EQ(a.Name(), "uniThreadPool<" + std::to_string(reinterpret_cast<uintptr_t>(&a)) + ">");
    EXPECT_NE(a.Name(), b.Name());
    EXPECT_EQ(b.Name().rfind("uniThreadPool<", 0), 0u);
    EXPECT_EQ(b.Name().back(), '>');

    uni::ThreadPool named(3, "tp");
    EXPECT_EQ(CollectWorkers(named, 3).names, (std::set<std::string>{"tp-0", "tp-1", "tp-2"}));
}

TEST(ThreadPoolTest, WorkerNamesKeepTheirIndexWithinTheLengthOfAThreadName)
{
    uni::ThreadPool unnamed;
    uni::ThreadPool shortName("tp");
    uni::ThreadPool longName("BoardPreparation");
    const std::string address = std::to_string(reinterpret_cast<uintptr_t>(&unnamed));
    // Linux thread names hold 15 characters, so the stem is shortened and not the index.
    // "uniTP<1234>-9" has 13; "BoardPreparation" is cut to 13 characters, which leaves room for
    // "-9".
    const std::string stem = "uniTP<" + address.substr(address.size() - 4) + ">";
    const struct {
        uni::ThreadPool* pool;
        std::string first;
        std::string tenth;
    } cases[] = {
        {&unnamed, stem + "-0", stem + "-9"},
        {&shortName, "tp-0", "tp-9"},
        {&longName, "BoardPreparat-0", "BoardPreparat-9"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pool->Name());
        c.pool->SetPoolSize(10);
        const WorkerSet workers = CollectWorkers(*c.pool, 10);
        EXPECT_EQ(workers.names.size(), 10u);
        EXPECT_EQ(workers.names.count(c.first), 1u);
        EXPECT_EQ(workers.names.count(c.tenth), 1u);
        for (const std::string& name : workers.names)
            EXPECT_LE(name.size(), 15u) << name;
    }
}

TEST(ThreadPoolTest, ResizingKeepsOrReplacesTheWorkers)
{
    uni::ThreadPool pool(4, "tp");
    const WorkerSet before = CollectWorkers(pool, 4);
    ASSERT_EQ(before.ids.size(), 4u);
    // Asking for the current size keeps the running threads, hence the same ids.
    pool.SetPoolSize(4);
    EXPECT_EQ(CollectWorkers(pool, 4).ids, before.ids);

    // Shrinking lets the old workers finish everything queued first.
    std::atomic<int> done{0};
    for (int i = 0; i < 500; ++i)
        pool.Post([&done]() { ++done; });
    pool.SetPoolSize(2);
    // The counter is read without WaitAll, so SetPoolSize may not return before all 500 jobs are
    // done.
    EXPECT_EQ(done.load(), 500);
    EXPECT_EQ(pool.Size(), 2);
    const WorkerSet after = CollectWorkers(pool, 2);
    EXPECT_EQ(after.ids.size(), 2u);
    EXPECT_EQ(after.names, (std::set<std::string>{"tp-0", "tp-1"}));
}

TEST(ThreadPoolTest, FailingJobIsCountedAsFinished)
{
    uni::ThreadPool pool(2, "tp");
    std::atomic<int> done{0};
    pool.Post([]() { throw std::runtime_error("job failed"); });
    // An int is not a std::exception, so the worker has to catch every type; an exception leaving
    // a thread function would end the process.
    pool.Post([]() { throw 42; });
    pool.Post([&done]() { ++done; });
    pool.WaitAll();
    EXPECT_EQ(done.load(), 1);
}

TEST(ThreadPoolTest, DestructionFinishesQueuedJobs)
{
    // The counter is declared outside the block because queued jobs still use it while the pool is
    // being destroyed.
    std::atomic<int> done{0};
    {
        uni::ThreadPool pool(2, "tp");
        for (int i = 0; i < 100; ++i)
            pool.Post([&done]() { ++done; });
    }
    EXPECT_EQ(done.load(), 100);
}

TEST(ThreadPoolTest, AChildOfAForkForgetsTheWorkersAndStartsNewOnes)
{
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "ThreadSanitizer does not support threads started after a fork";
#endif
    uni::ThreadPool pool(3, "forked");
    const WorkerSet parent = CollectWorkers(pool, 3);
    ASSERT_EQ(parent.ids.size(), 3u);
    // A job waits while the fork happens: the child's pool holds it too.
    std::atomic<bool> release{false};
    pool.Post([&release]() {
        while (!release.load())
            std::this_thread::yield();
    });
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        // Only the forking thread exists here.
        pool.AbandonWorkersAfterFork();
        int failures = 0;
        failures += pool.Size() != 0;
        failures += pool.IsActive();
        pool.WaitAll();  // nothing is pending any more
        pool.SetPoolSize(2);
        std::atomic<int> ran{0};
        for (int i = 0; i < 5; ++i)
            pool.Post([&ran]() { ran.fetch_add(1); });
        pool.WaitAll();
        failures += ran.load() != 5;
        failures += pool.Size() != 2;
        pool.SetPoolSize(0);
        // The failure count travels as the exit status, where the parent can check it. _exit skips
        // the exit handlers and stdio buffers copied from the parent.
        _exit(failures);
    }
    // The parent's job spins until this store, so waiting for the pool any earlier would never
    // end.
    release.store(true);
    pool.WaitAll();
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // The parent's workers are the same ones.
    EXPECT_EQ(CollectWorkers(pool, 3).ids, parent.ids);
}
