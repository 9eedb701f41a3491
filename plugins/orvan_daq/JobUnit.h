#pragma once
// The job pool: a batch of small jobs run on worker threads, one per
// processor, with the caller waiting until the whole batch is done.
//
// One mutex guards the pending queue and the count of jobs handed out but
// not yet finished; a worker counts its job done under that mutex only
// after the job has returned, and WaitAll waits on that count. There is no
// per-thread idle flag, so no hand-over can slip between a worker going idle
// and the waiter looking (WaitAll cannot return while a job still runs).

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace orvan {

class TJobManager;

class TJob {
public:
    virtual ~TJob() = default;
    virtual void Execute() {}

    int32_t Position = -1;          // its place in the pending queue when added
    TJobManager* Pool = nullptr;    // the pool it was added to
};

// A caller's batch; it owns its jobs.
class TJobQueue {
public:
    TJob* Add(std::unique_ptr<TJob> job);
    int Count() const { return static_cast<int>(jobs_.size()); }
    TJob* Item(int i) const { return jobs_[static_cast<size_t>(i)].get(); }
    void Clear() { jobs_.clear(); }

private:
    friend class TJobManager;
    std::vector<std::unique_ptr<TJob>> jobs_;
};

class TJobThread {
public:
    TJobThread(TJobManager* pool, int number);
    ~TJobThread();  // the pool has asked every thread to stop; waits for it
    TJobThread(const TJobThread&) = delete;
    TJobThread& operator=(const TJobThread&) = delete;
    int Number() const { return number_; }

private:
    void Execute();
    TJobManager* pool_;
    int number_;
    std::thread thread_;
};

class TJobManager {
public:
    // Points in the worker loop and in WaitAll where a test may step in.
    enum class HookPoint { JobDone, WaitEnter };
    using Hook = std::function<void(HookPoint, TJob*)>;

    explicit TJobManager(int threadCount);  // 0: one per processor (at least 1)
    ~TJobManager();
    TJobManager(const TJobManager&) = delete;
    TJobManager& operator=(const TJobManager&) = delete;

    void StartThreads();
    void StopThreads();
    // Appends a job to the pending queue. When FreeJobs is set the pool
    // owns the job from here and deletes it after it ran.
    void AddJob(TJob* job, bool kick);
    // The next pending job, or nullptr (takes the lock).
    TJob* NextJob();
    // Wakes sleeping workers for the pending jobs.
    void Kick();
    // Waits until every job added has finished; gives the number of jobs
    // that ended with an exception since the last Run or WaitAll.
    int WaitAll();
    // Runs a batch. When (one thread or Inline) and Wait, the jobs run in
    // order on the caller's thread. Gives the number of failed jobs (0 when
    // not waiting). With FreeJobs set the jobs are freed after running and
    // the queue is left empty; otherwise it keeps them for the next call.
    int Run(TJobQueue& queue, bool wait, bool inlineRun);

    int ThreadCount() const { return threadCount_; }
    bool ThreadsStarted() const { return threadsStarted_; }
    bool FreeJobs = true;

    // For tests only: called without the lock held; set before any batch.
    void SetHook(Hook hook) { hook_ = std::move(hook); }

private:
    friend class TJobThread;
    struct Pending {
        TJob* job;
        bool owned;
    };
    // Runs one job, catching what it throws; gives false when it threw.
    static bool ExecuteJob(TJob* job);
    void WorkerLoop();
    bool TakeLocked(Pending& out);
    void DropPendingLocked();

    int threadCount_;
    std::vector<std::unique_ptr<TJobThread>> threads_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable done_;
    std::vector<Pending> pending_;  // keeps its capacity between batches
    size_t head_ = 0;               // first pending entry not yet taken
    int64_t unfinished_ = 0;        // added and not yet finished
    int failed_ = 0;
    bool stop_ = false;
    bool threadsStarted_ = false;
    Hook hook_;
};

}  // namespace orvan
