// The executors of the user-space OS layer.
#include "orvan_host.hpp"
#include "host_levels.hpp"

#include <chrono>

namespace orvan::host {

// ---- Timer queue ----------------------------------------------------------------

void TimerQueue::Insert(TimerEntry& timer, uint64_t due)
{
    Remove(timer);
    timer.armed = true;
    timer.due = due;
    timer.sequence = ++sequence_;
    if (timer.node) {
        timer.node.key() = {timer.due, timer.sequence};
        timer.node.mapped() = &timer;
        timers_.insert(std::move(timer.node));
    } else {
        timers_.emplace(std::make_pair(timer.due, timer.sequence), &timer);
    }
    timer.armedDue.store(due, std::memory_order_release);
}

bool TimerQueue::Remove(TimerEntry& timer)
{
    const bool was = timer.armed;
    if (was)
        timer.node = timers_.extract(std::make_pair(timer.due, timer.sequence));
    timer.armed = false;
    timer.armedDue.store(TimerEntry::kUnarmed, std::memory_order_release);
    return was;
}

TimerEntry* TimerQueue::StartFirst()
{
    TimerEntry* timer = timers_.begin()->second;
    timer->node = timers_.extract(timers_.begin());
    timer->armed = false;
    timer->armedDue.store(TimerEntry::kUnarmed, std::memory_order_release);
    timer->running = true;
    return timer;
}

// ---- Alarms of simulated boards -----------------------------------------------------

namespace {
class ExecutorAlarm : public simpci::Alarm {
public:
    ExecutorAlarm(Executor& exec, std::function<void()> fire) : exec_(exec) { entry_.expiry = std::move(fire); }
    ~ExecutorAlarm() override { exec_.Forget(entry_); }
    void ArmAt(uint64_t microseconds) override { exec_.ArmAt(entry_, microseconds); }
    void Cancel() override { exec_.Disarm(entry_, false); }

private:
    Executor& exec_;
    TimerEntry entry_;
};
} // namespace

void Executor::ArmAt(TimerEntry& timer, uint64_t due)
{
    const uint64_t now = nowMicroseconds();
    Arm(timer, due > now ? due - now : 0);
}

std::unique_ptr<simpci::Alarm> Executor::NewAlarm(std::function<void()> fire)
{
    return std::make_unique<ExecutorAlarm>(*this, std::move(fire));
}

// ---- Deterministic ------------------------------------------------------------

uint64_t DeterministicExecutor::nowMicroseconds() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return now_;
}

void DeterministicExecutor::BusyDelay(uint32_t microseconds)
{
    std::lock_guard<std::mutex> lock(mutex_);
    now_ += microseconds;
}

void DeterministicExecutor::Arm(TimerEntry& timer, uint64_t microseconds)
{
    std::lock_guard<std::mutex> lock(mutex_);
    timers_.Insert(timer, now_ + microseconds);
}

bool DeterministicExecutor::Disarm(TimerEntry& timer, bool wait)
{
    std::unique_lock<std::mutex> lock(mutex_);
    const bool was = timers_.Remove(timer);
    if (wait && timer.running && This().expiring != &timer)
        idle_.wait(lock, [&timer] { return !timer.running; });
    return was;
}

void DeterministicExecutor::Forget(TimerEntry& timer) { Disarm(timer, true); }

void DeterministicExecutor::Post(Strand& strand, std::function<void()> item)
{
    std::lock_guard<std::mutex> lock(mutex_);
    strand.items.push_back(std::move(item));
    ready_.push_back(&strand);
}

void DeterministicExecutor::PostDpc(std::function<void()> dpc, const simpci::Clock*)
{
    std::lock_guard<std::mutex> lock(mutex_);
    dpcs_.push_back(std::move(dpc));
}

void DeterministicExecutor::Drain(Strand& strand)
{
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        bool queued = !strand.items.empty();
        if (!queued && !strand.running)
            return;
        if (queued && !strand.running) {
            lock.unlock();
            RunReady();
            lock.lock();
            continue;
        }
        idle_.wait(lock);
    }
}

void DeterministicExecutor::ForgetStrand(Strand& strand)
{
    Drain(strand);
    std::lock_guard<std::mutex> lock(mutex_);
    std::erase(ready_, &strand);
    strand.forgotten = true;
}

// Runs one DPC, else one work item; false when nothing is queued.
bool DeterministicExecutor::RunOne()
{
    std::function<void()> item;
    Strand* strand = nullptr;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!dpcs_.empty()) {
            item = std::move(dpcs_.front());
            dpcs_.erase(dpcs_.begin());
        } else {
            while (!ready_.empty() && !strand) {
                Strand* s = ready_.front();
                ready_.erase(ready_.begin());
                if (!s->running && !s->items.empty())
                    strand = s;
            }
            if (!strand)
                return false;
            item = std::move(strand->items.front());
            strand->items.erase(strand->items.begin());
            strand->running = true;
        }
    }
    if (strand) {
        LevelScope level(Level::Passive);
        item();
    } else {
        LevelScope level(Level::Dispatch);
        item();
    }
    if (strand) {
        std::lock_guard<std::mutex> lock(mutex_);
        strand->running = false;
        if (!strand->items.empty())
            ready_.push_back(strand);
        idle_.notify_all();
    }
    return true;
}

size_t DeterministicExecutor::RunReady()
{
    std::lock_guard<std::recursive_mutex> pump(pump_);
    size_t count = 0;
    while (RunOne())
        ++count;
    return count;
}

// Fires the earliest armed timer due at or before limit.
bool DeterministicExecutor::FireNext(uint64_t limit)
{
    TimerEntry* timer = nullptr;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (timers_.Empty() || timers_.FirstDue() > limit)
            return false;
        timer = timers_.StartFirst();
        if (timer->due > now_)
            now_ = timer->due;
    }
    {
        LevelScope level(Level::Dispatch);
        ExpiryScope expiring(*timer);
        timer->expiry();
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        timer->running = false;
        idle_.notify_all();
    }
    if (runAfterExpiry_)
        RunReady();
    return true;
}

size_t DeterministicExecutor::Advance(uint64_t microseconds)
{
    std::lock_guard<std::recursive_mutex> pump(pump_);
    uint64_t limit;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        limit = now_ + microseconds;
    }
    if (runAfterExpiry_)
        RunReady();
    size_t count = 0;
    while (FireNext(limit))
        ++count;
    std::lock_guard<std::mutex> lock(mutex_);
    if (now_ < limit)
        now_ = limit;
    return count;
}

bool DeterministicExecutor::AdvanceToNextTimer()
{
    std::lock_guard<std::recursive_mutex> pump(pump_);
    RunReady();
    return FireNext(UINT64_MAX);
}

size_t DeterministicExecutor::ArmedTimers() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return timers_.Size();
}

size_t DeterministicExecutor::QueuedItems() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    size_t count = dpcs_.size();
    for (Strand* s : ready_)
        count += s->items.size();
    return count;
}

bool DeterministicExecutor::DriveWait()
{
    if (!drive_)
        return false;
    if (RunReady() > 0)
        return true;
    return AdvanceToNextTimer();
}

// ---- Threaded ----------------------------------------------------------------------

namespace {
// The executor whose timer thread or strand worker the calling thread is:
// such a thread runs the DPCs it queues itself once its expiry or work item
// is over (owesDpcs), unless the DPC thread is at work anyway.
thread_local ThreadedExecutor* dpcRunnerOf = nullptr;
thread_local bool owesDpcs = false;
// The calling thread runs a DPC now.
thread_local bool inDpc = false;
// How many expiries that fall due together the timer thread serves before
// it hands the DPCs queued meanwhile to the DPC thread.
constexpr unsigned kExpiriesBeforeDpcs = 4;
} // namespace

ThreadedExecutor::ThreadedExecutor()
    : timerThread_([this] { TimerLoop(); }), dpcThread_([this] { DpcLoop(); })
{
}

ThreadedExecutor::~ThreadedExecutor()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
        changed_.notify_all();
        quiet_.notify_all();
        timerWake_.notify_all();
        dpcWake_.notify_all();
    }
    for (auto& worker : workers_) {
        std::lock_guard<std::mutex> lock(worker->mutex);
        worker->stopping = true;
        worker->wake.notify_all();
    }
    timerThread_.join();
    dpcThread_.join();
    for (auto& worker : workers_)
        if (worker->thread.joinable())
            worker->thread.join();
}

uint64_t ThreadedExecutor::nowMicroseconds() const
{
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

void ThreadedExecutor::BusyDelay(uint32_t microseconds)
{
    const uint64_t until = nowMicroseconds() + microseconds;
    while (nowMicroseconds() < until) {
    }
}

void ThreadedExecutor::InsertLocked(TimerEntry& timer, uint64_t due)
{
    timers_.Insert(timer, due);
    if (due < timerSleepsUntil_) {
        timerSleepsUntil_ = 0;
        timerWake_.notify_one();
    }
}

void ThreadedExecutor::Arm(TimerEntry& timer, uint64_t microseconds)
{
    std::lock_guard<std::mutex> lock(mutex_);
    InsertLocked(timer, nowMicroseconds() + microseconds);
}

void ThreadedExecutor::ArmAt(TimerEntry& timer, uint64_t due)
{
    // A simulated board arms its alarm again for the same time at nearly
    // every register access: then nothing changes. Seen without the lock,
    // the arming takes effect at that read, before any expiry or disarming
    // that follows it.
    if (timer.armedDue.load(std::memory_order_acquire) == due)
        return;
    std::lock_guard<std::mutex> lock(mutex_);
    InsertLocked(timer, due);
}

bool ThreadedExecutor::Disarm(TimerEntry& timer, bool wait)
{
    // Nothing armed and nothing to wait for: nothing to take the lock for.
    if (!wait && timer.armedDue.load(std::memory_order_acquire) == TimerEntry::kUnarmed)
        return false;
    if (wait)
        HandOverOwedDpcs();
    std::unique_lock<std::mutex> lock(mutex_);
    const bool was = timers_.Remove(timer);
    if (wait && timer.running && This().expiring != &timer)
        changed_.wait(lock, [&timer] { return !timer.running; });
    return was;
}

void ThreadedExecutor::Forget(TimerEntry& timer) { Disarm(timer, true); }

// The strand's worker, made with its thread at the first post; null when
// the executor stops.
ThreadedExecutor::Worker* ThreadedExecutor::WorkerOf(Strand& strand)
{
    if (void* known = strand.worker.load(std::memory_order_acquire))
        return static_cast<Worker*>(known);
    std::lock_guard<std::mutex> lock(mutex_);
    if (void* known = strand.worker.load(std::memory_order_acquire))
        return static_cast<Worker*>(known);
    if (stopping_)
        return nullptr;
    workers_.push_back(std::make_unique<Worker>());
    Worker& w = *workers_.back();
    w.thread = std::thread([this, s = &strand, &w] { StrandLoop(s, w); });
    strand.worker.store(&w, std::memory_order_release);
    return &w;
}

void ThreadedExecutor::Post(Strand& strand, std::function<void()> item)
{
    if (strand.board) {
        std::lock_guard<std::mutex> lock(mutex_);
        QueuedLocked(strand.board);
    }
    Worker* w = WorkerOf(strand);
    if (!w) {
        strand.items.push_back(std::move(item)); // stopping: kept, never run
        return;
    }
    {
        std::lock_guard<std::mutex> lock(w->mutex);
        strand.items.push_back(std::move(item));
    }
    // After the unlock: the woken thread does not block on the lock at once
    // (the worker outlives every post).
    w->wake.notify_one();
}

void ThreadedExecutor::PostDpc(std::function<void()> dpc, const simpci::Clock* board)
{
    std::lock_guard<std::mutex> lock(mutex_);
    QueuedLocked(board);
    dpcs_.push_back({std::move(dpc), board});
    // One queued by a timer's expiry or a work item (a simulated board's
    // interrupt) is run by the same thread once it is over, unless the DPC
    // thread is at work anyway: no hand-over between threads per interrupt.
    if (dpcRunnerOf == this && (dpcThreadIdle_ || dpcRunning_)) {
        owesDpcs = true;
        return;
    }
    dpcWake_.notify_one();
}

void ThreadedExecutor::Drain(Strand& strand)
{
    auto* w = static_cast<Worker*>(strand.worker.load(std::memory_order_acquire));
    if (!w)
        return; // nothing was ever posted (or the strand was forgotten)
    HandOverOwedDpcs();
    std::unique_lock<std::mutex> lock(w->mutex);
    w->idle.wait(lock, [&strand] { return strand.items.empty() && !strand.running; });
}

void ThreadedExecutor::ForgetStrand(Strand& strand)
{
    auto* w = static_cast<Worker*>(strand.worker.load(std::memory_order_acquire));
    if (!w) {
        strand.forgotten = true;
        return;
    }
    {
        std::unique_lock<std::mutex> lock(w->mutex);
        w->idle.wait(lock, [&strand] { return strand.items.empty() && !strand.running; });
        strand.forgotten = true;
        w->wake.notify_all();
    }
    if (w->thread.joinable())
        w->thread.join();
    strand.worker.store(nullptr, std::memory_order_release);
}

// Expiries first, in due order, each as soon as it is due; when none is
// due, the DPCs their interrupts queued (completions that fell due together
// are served in one go; DPCs queued by other threads are the DPC thread's),
// then sleep until the next due time.
void ThreadedExecutor::TimerLoop()
{
    dpcRunnerOf = this;
    // Expiries in a row while DPCs wait behind them.
    unsigned passed = 0;
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stopping_) {
        const uint64_t now = nowMicroseconds();
        if (!timers_.Empty() && timers_.FirstDue() <= now) {
            // DPCs left over while expiries keep falling due go to the DPC
            // thread rather than wait behind more than a few of them.
            passed = dpcs_.empty() ? 0 : passed + 1;
            if (passed > kExpiriesBeforeDpcs && dpcThreadIdle_ && !dpcRunning_)
                dpcWake_.notify_one();
            TimerEntry* timer = timers_.StartFirst();
            lock.unlock();
            {
                LevelScope level(Level::Dispatch);
                ExpiryScope expiring(*timer);
                timer->expiry();
            }
            lock.lock();
            timer->running = false;
            changed_.notify_all();
            continue;
        }
        if (RunDpcsOnTimerThread(lock))
            continue;
        if (timers_.Empty()) {
            timerSleepsUntil_ = UINT64_MAX;
            timerWake_.wait(lock);
            timerSleepsUntil_ = 0;
            continue;
        }
        const uint64_t due = timers_.FirstDue();
        timerSleepsUntil_ = due;
        timerWake_.wait_for(lock, std::chrono::microseconds(due - now));
        timerSleepsUntil_ = 0;
    }
}

void ThreadedExecutor::RunDpc(std::unique_lock<std::mutex>& lock)
{
    Dpc dpc = std::move(dpcs_.front());
    dpcs_.erase(dpcs_.begin());
    dpcRunning_ = true;
    lock.unlock();
    {
        LevelScope level(Level::Dispatch);
        inDpc = true;
        dpc.run();
        inDpc = false;
    }
    lock.lock();
    dpcRunning_ = false;
    FinishedLocked(dpc.board);
}

void ThreadedExecutor::QueuedLocked(const simpci::Clock* board)
{
    if (board)
        ++boardWork_[board].outstanding;
}

void ThreadedExecutor::FinishedLocked(const simpci::Clock* board)
{
    if (!board)
        return;
    const auto it = boardWork_.find(board);
    if (--it->second.outstanding == 0)
        boardWork_.erase(it);
    else
        ++it->second.ran;
    if (deferredWaiters_)
        quiet_.notify_all();
}

void ThreadedExecutor::Finished(const simpci::Clock* board)
{
    if (!board)
        return;
    std::lock_guard<std::mutex> lock(mutex_);
    FinishedLocked(board);
}

bool ThreadedExecutor::WaitDeferred(const simpci::Clock& board, std::chrono::milliseconds quiet)
{
    // A thread that runs DPCs or work items itself would wait for its own.
    if (dpcRunnerOf == this || inDpc)
        return true;
    std::unique_lock<std::mutex> lock(mutex_);
    ++deferredWaiters_;
    bool done = true;
    for (;;) {
        const auto it = boardWork_.find(&board);
        if (stopping_ || it == boardWork_.end())
            break;
        // Given up only once none of the board's work has ended for the
        // whole time: a slow host that keeps running it is waited for.
        const uint64_t ran = it->second.ran;
        const bool moved = quiet_.wait_for(lock, quiet, [&] {
            const auto now = boardWork_.find(&board);
            return stopping_ || now == boardWork_.end() || now->second.ran != ran;
        });
        if (!moved) {
            done = false;
            break;
        }
    }
    --deferredWaiters_;
    return done;
}

bool ThreadedExecutor::RunDpcsOnTimerThread(std::unique_lock<std::mutex>& lock)
{
    owesDpcs = false;
    bool ran = false;
    while (!stopping_ && !dpcs_.empty() && !dpcRunning_) {
        if (!timers_.Empty() && timers_.FirstDue() <= nowMicroseconds())
            break; // the expiry first; the rest after it
        RunDpc(lock);
        ran = true;
    }
    return ran;
}

void ThreadedExecutor::DpcLoop()
{
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stopping_) {
        if (dpcs_.empty() || dpcRunning_) {
            dpcThreadIdle_ = true;
            dpcWake_.wait(lock);
            dpcThreadIdle_ = false;
            continue;
        }
        RunDpc(lock);
    }
}

void ThreadedExecutor::RunOwedDpcs()
{
    std::unique_lock<std::mutex> lock(mutex_);
    owesDpcs = false;
    while (!stopping_ && !dpcs_.empty() && !dpcRunning_)
        RunDpc(lock);
    owesDpcs = false;
}

void ThreadedExecutor::HandOverOwedDpcs()
{
    if (!owesDpcs || !dpcRunnerOf)
        return;
    owesDpcs = false;
    ThreadedExecutor& exec = *dpcRunnerOf;
    std::lock_guard<std::mutex> lock(exec.mutex_);
    if (!exec.dpcs_.empty() && !exec.dpcRunning_)
        exec.dpcWake_.notify_one();
}

void ThreadedExecutor::StrandLoop(Strand* strand, Worker& worker)
{
    dpcRunnerOf = this;
    std::unique_lock<std::mutex> lock(worker.mutex);
    while ((!worker.stopping && !strand->forgotten) || !strand->items.empty()) {
        if (strand->items.empty()) {
            worker.wake.wait(lock);
            continue;
        }
        auto item = std::move(strand->items.front());
        strand->items.erase(strand->items.begin());
        strand->running = true;
        lock.unlock();
        item();
        Finished(strand->board);
        lock.lock();
        strand->running = false;
        if (strand->items.empty())
            worker.idle.notify_all();
        if (owesDpcs) {
            lock.unlock();
            RunOwedDpcs();
            lock.lock();
        }
    }
}

} // namespace orvan::host
