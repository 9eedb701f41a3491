/*
 * Runs batches of jobs on worker threads that share one pending queue, or in order on the caller's
 * thread. Run hands a batch over through AddJob and then wakes the workers; WorkerLoop takes
 * entries from the front, runs them with the mutex released and lowers unfinished_, which releases
 * WaitAll. A batch run without waiting needs StartThreads, because its jobs otherwise stay
 * pending. threadsStarted_ is used without the mutex, so starting, stopping and running belong on
 * one controlling thread.
 */
#include "JobUnit.h"

#include <algorithm>

#include "platform/clipboard.h"

namespace orvan {

TJob* TJobQueue::Add(std::unique_ptr<TJob> job)
{
    jobs_.push_back(std::move(job));
    return jobs_.back().get();
}

// The thread starts inside the initialiser list and uses pool_ at once, so thread_ must stay the
// last member declared.
TJobThread::TJobThread(TJobManager* pool, int number)
    : pool_(pool), number_(number), thread_([this] { Execute(); })
{
}

TJobThread::~TJobThread()
{
    if (thread_.joinable())
        thread_.join();
}

void TJobThread::Execute() { pool_->WorkerLoop(); }

TJobManager::TJobManager(int threadCount) : threadCount_(threadCount)
{
    if (threadCount_ <= 0)
        threadCount_ = static_cast<int>(std::thread::hardware_concurrency());
    // hardware_concurrency gives 0 when the number is not known.
    if (threadCount_ <= 0)
        threadCount_ = 1;
}

TJobManager::~TJobManager()
{
    StopThreads();
    std::lock_guard<std::mutex> lock(mutex_);
    DropPendingLocked();
}

void TJobManager::StartThreads()
{
    if (threadsStarted_)
        return;
    {
        // After an earlier StopThreads stop_ is still true, and new workers would leave their loop
        // at once.
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = false;
    }
    threads_.reserve(static_cast<size_t>(threadCount_));
    for (int i = 0; i < threadCount_; ++i)
        threads_.push_back(std::make_unique<TJobThread>(this, i));
    threadsStarted_ = true;
}

void TJobManager::StopThreads()
{
    if (!threadsStarted_)
        return;
    {
        // Setting stop_ under the mutex keeps a worker from missing the wake-up between testing
        // its condition and going to sleep. Running jobs finish first; pending ones stay queued
        // for a later start or the destructor.
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    threads_.clear();  // each thread is joined
    threadsStarted_ = false;
}

void TJobManager::DropPendingLocked()
{
    // Jobs that never ran: the pool frees the ones it owns.
    for (size_t i = head_; i < pending_.size(); ++i)
        if (pending_[i].owned)
            delete pending_[i].job;
    // With 5 entries and head_ at 2, three jobs never ran, so the count falls by 3.
    unfinished_ -= static_cast<int64_t>(pending_.size() - head_);
    pending_.clear();
    head_ = 0;
    done_.notify_all();
}

void TJobManager::AddJob(TJob* job, bool kick)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        job->Position = static_cast<int32_t>(pending_.size() - head_);
        job->Pool = this;
        // Ownership is fixed per entry here, so changing FreeJobs later does not affect queued
        // jobs.
        pending_.push_back({job, FreeJobs});
        ++unfinished_;
    }
    if (kick)
        Kick();
}

bool TJobManager::TakeLocked(Pending& out)
{
    if (head_ == pending_.size())
        return false;
    out = pending_[head_++];
    if (head_ == pending_.size()) {
        pending_.clear();  // keeps the capacity
        head_ = 0;
    }
    return true;
}

TJob* TJobManager::NextJob()
{
    std::lock_guard<std::mutex> lock(mutex_);
    Pending p{};
    return TakeLocked(p) ? p.job : nullptr;
}

void TJobManager::Kick()
{
    // Wakes as many sleeping workers as there are jobs to take (busy ones
    // take further jobs by themselves before they sleep again).
    size_t waiting;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        waiting = pending_.size() - head_;
    }
    waiting = std::min(waiting, static_cast<size_t>(threadCount_));
    for (size_t i = 0; i < waiting; ++i)
        wake_.notify_one();
}

bool TJobManager::ExecuteJob(TJob* job)
{
    // An exception that left a worker's thread function would end the process.
    try {
        job->Execute();
        return true;
    } catch (...) {
        platform::debugOutput("Thread Exception");
        return false;
    }
}

void TJobManager::WorkerLoop()
{
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stop_ || head_ != pending_.size(); });
        if (stop_)
            return;
        Pending p{};
        // The wait ended with the lock held and stop_ false, so an entry is there and the result
        // needs no test.
        TakeLocked(p);
        lock.unlock();
        bool ok = ExecuteJob(p.job);
        if (hook_)
            hook_(HookPoint::JobDone, p.job);
        // Freed before the count is lowered, so owned jobs are gone when WaitAll returns.
        if (p.owned)
            delete p.job;
        lock.lock();
        if (!ok)
            ++failed_;
        if (--unfinished_ == 0)
            done_.notify_all();
    }
}

int TJobManager::WaitAll()
{
    if (hook_)
        hook_(HookPoint::WaitEnter, nullptr);
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [this] { return unfinished_ == 0; });
    int failed = failed_;
    failed_ = 0;
    return failed;
}

int TJobManager::Run(TJobQueue& queue, bool wait, bool inlineRun)
{
    // Without started threads nothing would pick the jobs up: run inline.
    if (wait && (threadCount_ == 1 || inlineRun || !threadsStarted_)) {
        // Inline jobs never enter the pending queue, so failures are counted locally and
        // unfinished_ stays untouched.
        int failed = 0;
        for (auto& job : queue.jobs_) {
            if (!ExecuteJob(job.get()))
                ++failed;
            if (FreeJobs)
                job.reset();
        }
        if (FreeJobs)
            queue.jobs_.clear();
        return failed;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        failed_ = 0;
    }
    const bool owned = FreeJobs;
    for (auto& job : queue.jobs_)
        AddJob(owned ? job.release() : job.get(), false);
    // The pool owns the jobs now; the queue's entries go without freeing.
    if (owned)
        queue.jobs_.clear();
    Kick();
    return wait ? WaitAll() : 0;
}

}  // namespace orvan
