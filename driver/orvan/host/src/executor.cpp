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
    timers_.emplace(std::make_pair(timer.due, timer.sequence), &timer);
}

bool TimerQueue::Remove(TimerEntry& timer)
{
    const bool was = timer.armed;
    if (was)
        timers_.erase({timer.due, timer.sequence});
    timer.armed = false;
    return was;
}

TimerEntry* TimerQueue::StartFirst()
{
    TimerEntry* timer = timers_.begin()->second;
    timers_.erase(timers_.begin());
    timer->armed = false;
    timer->running = true;
    timer->runner = std::this_thread::get_id();
    return timer;
}

// ---- Alarms of simulated boards -----------------------------------------------------

namespace {
class ExecutorAlarm : public simpci::Alarm {
public:
    ExecutorAlarm(Executor& exec, std::function<void()> fire) : exec_(exec) { entry_.expiry = std::move(fire); }
    ~ExecutorAlarm() override { exec_.Forget(entry_); }
    void ArmAt(uint64_t microseconds) override
    {
        const uint64_t now = exec_.nowMicroseconds();
        exec_.Arm(entry_, microseconds > now ? microseconds - now : 0);
    }
    void Cancel() override { exec_.Disarm(entry_, false); }

private:
    Executor& exec_;
    TimerEntry entry_;
};
} // namespace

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
    if (wait && timer.running && timer.runner != std::this_thread::get_id())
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

void DeterministicExecutor::PostDpc(std::function<void()> dpc)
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
        timerWake_.notify_all();
        dpcWake_.notify_all();
        for (auto& [strand, worker] : workers_)
            worker->wake.notify_all();
    }
    timerThread_.join();
    dpcThread_.join();
    for (auto& [strand, worker] : workers_)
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

void ThreadedExecutor::Arm(TimerEntry& timer, uint64_t microseconds)
{
    std::lock_guard<std::mutex> lock(mutex_);
    timers_.Insert(timer, nowMicroseconds() + microseconds);
    timerWake_.notify_one();
}

bool ThreadedExecutor::Disarm(TimerEntry& timer, bool wait)
{
    std::unique_lock<std::mutex> lock(mutex_);
    const bool was = timers_.Remove(timer);
    if (wait && timer.running && timer.runner != std::this_thread::get_id())
        changed_.wait(lock, [&timer] { return !timer.running; });
    return was;
}

void ThreadedExecutor::Forget(TimerEntry& timer) { Disarm(timer, true); }

void ThreadedExecutor::Post(Strand& strand, std::function<void()> item)
{
    std::lock_guard<std::mutex> lock(mutex_);
    strand.items.push_back(std::move(item));
    auto it = workers_.find(&strand);
    if (it == workers_.end()) {
        if (stopping_)
            return;
        auto worker = std::make_unique<Worker>();
        Worker& w = *worker;
        workers_.emplace(&strand, std::move(worker));
        w.thread = std::thread([this, s = &strand, &w] { StrandLoop(s, w.wake); });
        return;
    }
    it->second->wake.notify_one();
}

void ThreadedExecutor::PostDpc(std::function<void()> dpc)
{
    std::lock_guard<std::mutex> lock(mutex_);
    dpcs_.push_back(std::move(dpc));
    dpcWake_.notify_one();
}

void ThreadedExecutor::Drain(Strand& strand)
{
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&strand] { return strand.items.empty() && !strand.running; });
}

void ThreadedExecutor::ForgetStrand(Strand& strand)
{
    std::unique_ptr<Worker> worker;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&strand] { return strand.items.empty() && !strand.running; });
        strand.forgotten = true;
        auto it = workers_.find(&strand);
        if (it != workers_.end()) {
            it->second->wake.notify_all();
            worker = std::move(it->second);
            workers_.erase(it);
        }
    }
    if (worker && worker->thread.joinable())
        worker->thread.join();
}

void ThreadedExecutor::TimerLoop()
{
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stopping_) {
        if (timers_.Empty()) {
            timerWake_.wait(lock);
            continue;
        }
        const uint64_t due = timers_.FirstDue();
        const uint64_t now = nowMicroseconds();
        if (due > now) {
            timerWake_.wait_for(lock, std::chrono::microseconds(due - now));
            continue;
        }
        TimerEntry* timer = timers_.StartFirst();
        lock.unlock();
        {
            LevelScope level(Level::Dispatch);
            timer->expiry();
        }
        lock.lock();
        timer->running = false;
        changed_.notify_all();
    }
}

void ThreadedExecutor::DpcLoop()
{
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stopping_) {
        if (dpcs_.empty()) {
            dpcWake_.wait(lock);
            continue;
        }
        auto dpc = std::move(dpcs_.front());
        dpcs_.erase(dpcs_.begin());
        lock.unlock();
        {
            LevelScope level(Level::Dispatch);
            dpc();
        }
        lock.lock();
    }
}

void ThreadedExecutor::StrandLoop(Strand* strand, std::condition_variable& wake)
{
    std::unique_lock<std::mutex> lock(mutex_);
    while ((!stopping_ && !strand->forgotten) || !strand->items.empty()) {
        if (strand->items.empty()) {
            wake.wait(lock);
            continue;
        }
        auto item = std::move(strand->items.front());
        strand->items.erase(strand->items.begin());
        strand->running = true;
        lock.unlock();
        item();
        lock.lock();
        strand->running = false;
        changed_.notify_all();
    }
}

} // namespace orvan::host
