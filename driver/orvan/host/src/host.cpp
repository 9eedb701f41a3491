// The host: clients, trace sink, pool, lock rules and the devices.
#include "orvan_host.hpp"

#include "host_device_impl.hpp"
#include "host_levels.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace orvan::host {

// ---- Levels and lock rules ---------------------------------------------------------

ThreadState& This()
{
    // Each thread has its own state, so the level, the held ranks and the current client need no
    // lock. Work handed to another thread does not take them along.
    thread_local ThreadState state;
    return state;
}

Level CurrentLevel() { return This().level; }

namespace {
std::mutex g_breachMutex;
std::vector<LockRuleBreach> g_breaches;
Host* g_host = nullptr;
} // namespace

std::vector<LockRuleBreach> LockRuleBreaches()
{
    std::lock_guard<std::mutex> lock(g_breachMutex);
    return g_breaches;
}

void ClearLockRuleBreaches()
{
    std::lock_guard<std::mutex> lock(g_breachMutex);
    g_breaches.clear();
}

void Breach(const std::string& what)
{
    {
        // The inner scope frees this mutex before AddTrace takes the trace mutex, so the two are
        // not held together here.
        std::lock_guard<std::mutex> lock(g_breachMutex);
        g_breaches.push_back({what});
    }
    // A breach may come when no host exists; then the list alone keeps it. The -1 ties the trace
    // line to no board.
    if (Host* host = Host::CurrentOrNull())
        host->AddTrace(ORVAN_TRACE_ERROR, -1, ("lock rules: " + what).c_str());
}

#ifdef ORVAN_HOST_LOCK_CHECKS
void CheckMaySleep(const char* operation)
{
    const ThreadState& state = This();
    // The spin lock is tested first, so one call records one breach even if the level is raised as
    // well.
    if (state.spinlocks > 0)
        Breach(std::string(operation) + " while a spin lock is held");
    else if (state.level != Level::Passive)
        Breach(std::string(operation) + " above passive level");
}

void EnterRank(uint32_t rank, const char* operation)
{
    // Rank 0 marks a lock outside the order: it is neither checked nor remembered, and LeaveRank
    // skips it in the same way.
    if (rank == 0)
        return;
    ThreadState& state = This();
    // Ranks must rise strictly inwards. With 20 innermost, taking 30 passes, while 20 or 10 is a
    // breach. The breach is only recorded; the rank is pushed all the same so that the matching
    // LeaveRank finds it.
    if (!state.ranks.empty() && state.ranks.back() >= rank)
        Breach(std::string(operation) + ": lock of order " + std::to_string(rank) + " taken inside order " +
               std::to_string(state.ranks.back()));
    state.ranks.push_back(rank);
}

void LeaveRank(uint32_t rank)
{
    if (rank == 0)
        return;
    auto& ranks = This().ranks;
    // The search starts at the innermost lock, so locks may be released in any order, and of two
    // equal ranks the later one goes.
    auto it = std::find(ranks.rbegin(), ranks.rend(), rank);
    // The base() of a reverse iterator lies one past its element, hence the std::next. Leaving 20
    // from {10, 20, 30} gives {10, 30}.
    if (it != ranks.rend())
        ranks.erase(std::next(it).base());
}
#else
// Without the checks these do nothing, so an empty breach list then tells nothing about sleeping
// or lock order. The pool still records its own breaches.
void CheckMaySleep(const char*) {}
void EnterRank(uint32_t, const char*) {}
void LeaveRank(uint32_t) {}
#endif

// ---- Clients -----------------------------------------------------------------------------

void ClientProcess::ShareMemory(uintptr_t userAddress, void* local, size_t length, std::shared_ptr<void> keeper)
{
    std::lock_guard<std::mutex> lock(mutex_);
    ranges_.push_back({userAddress, static_cast<uint8_t*>(local), length, std::move(keeper)});
}

bool ClientProcess::Unshare(uintptr_t userAddress)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Only the exact start address matches, not one inside a range, and every range that starts
    // there goes.
    return std::erase_if(ranges_, [userAddress](const Range& r) { return r.user == userAddress; }) > 0;
}

uint8_t* ClientProcess::Translate(uintptr_t userAddress, size_t length) const
{
    // This keeper ends with the call, so the pointer is good only while the range stays shared or
    // the memory has another owner. The other overload lets the caller hold the keeper.
    std::shared_ptr<void> keeper;
    return Translate(userAddress, length, keeper);
}

uint8_t* ClientProcess::Translate(uintptr_t userAddress, size_t length, std::shared_ptr<void>& keeper) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    for (const Range& r : ranges_) {
        // Subtracting instead of adding keeps a huge address or length from wrapping. For a range
        // at 0x1000 of 0x100 bytes, address 0x10F0 has offset 0xF0 and 0x10 bytes left: length
        // 0x10 fits, 0x11 does not.
        if (userAddress >= r.user && userAddress - r.user <= r.length && length <= r.length - (userAddress - r.user)) {
            // Copied under the lock, so an Unshare right after the return cannot take the last
            // reference from the caller.
            keeper = r.keeper;
            return r.local + (userAddress - r.user);
        }
    }
    // A request that spans two neighbouring ranges ends here too, because one range must hold all
    // of it.
    return nullptr;
}

ClientThread::ClientThread(ClientProcess& process, uint32_t tid) : process_(process)
{
    identity_.tid = tid;
    identity_.process = process.Identity();
}

void ClientThread::Alert()
{
    std::condition_variable* cv;
    std::mutex* m;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The flag stays set until TakeAlert, so an alert that comes before the wait is not lost.
        alerted_ = true;
        cv = waitCv_;
        m = waitMutex_;
    }
    // The waiter's mutex is taken only after mutex_ is free, so a waiter may call SetWaiting while
    // holding its own. Notifying under it keeps the wake-up from falling between that waiter's
    // test and its sleep.
    if (m) {
        std::lock_guard<std::mutex> lock(*m);
        cv->notify_all();
    }
}

bool ClientThread::TakeAlert()
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Read and cleared in one step, so one alert is taken by one caller; AlertPending leaves it in
    // place.
    const bool was = alerted_;
    alerted_ = false;
    return was;
}

bool ClientThread::AlertPending()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return alerted_;
}

void ClientThread::SetWaiting(std::condition_variable* cv, std::mutex* mutex)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Both pointers change under one lock, so Alert cannot pair a condition variable with the
    // mutex of another wait. Null pointers mean that no wait is under way.
    waitCv_ = cv;
    waitMutex_ = mutex;
    changed_.notify_all();
}

void ClientThread::WaitUntilWaiting()
{
    std::unique_lock<std::mutex> lock(mutex_);
    // Returns at once if the thread already waits. There is no time limit: a thread that never
    // waits keeps the caller here.
    changed_.wait(lock, [this] { return waitCv_ != nullptr; });
}

void RunAs(ClientThread& thread, const std::function<void()>& fn)
{
    ClientScope scope(&thread);
    fn();
}

// The former client is saved and put back, so scopes nest, provided they end on the same thread in
// reverse order. A null client is what the device callbacks run under.
ClientScope::ClientScope(ClientThread* thread) : saved_(This().client) { This().client = thread; }
BlockingScope::BlockingScope(BlockingNotice* notice) : saved_(This().blocking) { This().blocking = notice; }
BlockingScope::~BlockingScope() { This().blocking = saved_; }
ClientScope::~ClientScope() { This().client = saved_; }

// ---- Host ---------------------------------------------------------------------------------

Host::Host(ExecutorMode mode)
{
    if (g_host)
        throw std::logic_error("one Host at a time");
    if (mode == ExecutorMode::Deterministic)
        executor_ = std::make_unique<DeterministicExecutor>();
    else
        executor_ = std::make_unique<ThreadedExecutor>();
    // Set before the driver's init, so a call from there back into the host can find it.
    g_host = this;
    const char* echo = std::getenv("ORVAN_DRIVER_TRACE");
    // Unset, empty or exactly "0" leaves the echo off; any other text, even "00", turns it on.
    echo_ = echo && *echo && std::strcmp(echo, "0") != 0;
    orvan_driver_init(&driver_);
}

Host::~Host()
{
    // The devices go first: their cleanup still needs the executor, and what it frees must not
    // show up in the pool report below.
    while (!devices_.empty())
        RemoveDevice(*devices_.back());
    {
        std::lock_guard<std::mutex> lock(poolMutex_);
        for (const auto& [tag, stats] : pool_) {
            if (stats.outstanding) {
                char line[128];
                std::snprintf(line, sizeof line, "pool: %zu allocation(s) of tag %08x (%zu bytes) not freed",
                              stats.outstanding, tag, stats.bytes);
                std::fprintf(stderr, "%s\n", line);
            }
        }
        for (auto& [block, info] : blocks_)
            std::free(block);
        blocks_.clear();
    }
    executor_.reset();
    g_host = nullptr;
}

Host& Host::Current()
{
    if (!g_host)
        throw std::logic_error("no Host");
    return *g_host;
}

Host* Host::CurrentOrNull() { return g_host; }

DeterministicExecutor& Host::Deterministic()
{
    auto* d = dynamic_cast<DeterministicExecutor*>(executor_.get());
    if (!d)
        throw std::logic_error("the host runs real threads");
    return *d;
}

HostDevice& Host::AddDevice(simpci::Device pci)
{
    devices_.push_back(std::make_unique<HostDevice>(*this, std::move(pci)));
    HostDevice& device = *devices_.back();
    // A failed Add does not throw: the device stays in the list in state Removed, and the caller
    // has to look at its state.
    device.Add();
    return device;
}

void Host::RemoveDevice(HostDevice& device)
{
    // Only these states have prepared hardware to release. The others go straight to Cleanup.
    if (device.State() == DeviceState::Working || device.State() == DeviceState::LowPower ||
        device.State() == DeviceState::Prepared)
        device.Stop();
    device.Cleanup();
    // Destroys the device, so the caller's reference is dead after this line.
    std::erase_if(devices_, [&device](const auto& d) { return d.get() == &device; });
}

ClientProcess& Host::NewProcess()
{
    std::lock_guard<std::mutex> lock(clientsMutex_);
    // Processes and threads draw from one counter, so generated ids do not repeat between them.
    // Ids given by the caller are not compared with it.
    auto process = std::make_unique<ClientProcess>(nextId_++);
    ClientProcess& made = *process;
    processes_.emplace(&made, std::move(process));
    return made;
}

ClientProcess& Host::NewProcess(uint32_t pid)
{
    std::lock_guard<std::mutex> lock(clientsMutex_);
    auto process = std::make_unique<ClientProcess>(pid);
    ClientProcess& made = *process;
    processes_.emplace(&made, std::move(process));
    return made;
}

ClientThread& Host::NewThread(ClientProcess& process, uint32_t tid)
{
    std::lock_guard<std::mutex> lock(clientsMutex_);
    auto thread = std::make_unique<ClientThread>(process, tid);
    ClientThread& made = *thread;
    threads_.emplace(&made, std::move(thread));
    return made;
}

ClientThread& Host::NewThread(ClientProcess& process)
{
    std::lock_guard<std::mutex> lock(clientsMutex_);
    auto thread = std::make_unique<ClientThread>(process, nextId_++);
    ClientThread& made = *thread;
    threads_.emplace(&made, std::move(thread));
    return made;
}

void Host::ForgetThread(ClientThread& thread)
{
    // Declared before the lock and so destroyed after it: the thread object dies once
    // clientsMutex_ is free again.
    std::unique_ptr<ClientThread> gone;
    std::lock_guard<std::mutex> lock(clientsMutex_);
    auto it = threads_.find(&thread);
    if (it != threads_.end()) {
        gone = std::move(it->second);
        threads_.erase(it);
    }
}

void Host::ForgetProcess(ClientProcess& process)
{
    // Outlives the lock, as in ForgetThread. Threads of this process keep a reference to it, so
    // they have to be forgotten or idle first.
    std::unique_ptr<ClientProcess> gone;
    std::lock_guard<std::mutex> lock(clientsMutex_);
    auto it = processes_.find(&process);
    if (it != processes_.end()) {
        gone = std::move(it->second);
        processes_.erase(it);
    }
}

size_t Host::ProcessCount() const
{
    std::lock_guard<std::mutex> lock(clientsMutex_);
    return processes_.size();
}

size_t Host::ThreadCount() const
{
    std::lock_guard<std::mutex> lock(clientsMutex_);
    return threads_.size();
}

void Host::AddTrace(uint32_t level, int32_t device, const char* text)
{
    // The echo comes before the capture test, so lines reach stderr even while nothing is being
    // recorded.
    if (echo_)
        std::fprintf(stderr, "[orvan%d %s] %s\n", device,
                     level == ORVAN_TRACE_ERROR ? "E" : level == ORVAN_TRACE_WARNING ? "W" : "I", text);
    if (!capture_)
        return;
    std::lock_guard<std::mutex> lock(traceMutex_);
    trace_.push_back({level, device, text});
}

std::vector<TraceLine> Host::Trace() const
{
    std::lock_guard<std::mutex> lock(traceMutex_);
    return trace_;
}

void Host::ClearTrace()
{
    std::lock_guard<std::mutex> lock(traceMutex_);
    trace_.clear();
}

bool Host::Traced(const std::string& text) const { return CountTraced(text) > 0; }

size_t Host::CountTraced(const std::string& text) const
{
    std::lock_guard<std::mutex> lock(traceMutex_);
    return static_cast<size_t>(
        std::count_if(trace_.begin(), trace_.end(), [&text](const TraceLine& l) { return l.text == text; }));
}

bool Host::TracedContaining(const std::string& part) const
{
    std::lock_guard<std::mutex> lock(traceMutex_);
    return std::any_of(trace_.begin(), trace_.end(),
                       [&part](const TraceLine& l) { return l.text.find(part) != std::string::npos; });
}

PoolStats Host::Pool(uint32_t tag) const
{
    std::lock_guard<std::mutex> lock(poolMutex_);
    auto it = pool_.find(tag);
    return it == pool_.end() ? PoolStats{} : it->second;
}

void* Host::PoolAlloc(size_t size, uint32_t tag)
{
    std::lock_guard<std::mutex> lock(poolMutex_);
    PoolStats& stats = pool_[tag];
    // A one-shot failure: with failAfter_ at 3, two allocations pass, the third returns null and
    // the counter rests at 0, which turns this off.
    if (failAfter_ && --failAfter_ == 0) {
        ++stats.failed;
        return nullptr;
    }
    // malloc(0) may return null, which would look like a failure, so one byte is asked for; the
    // statistics still count 0.
    void* block = std::malloc(size ? size : 1);
    if (!block) {
        ++stats.failed;
        return nullptr;
    }
    blocks_[block] = {size, tag};
    ++stats.outstanding;
    ++stats.total;
    stats.bytes += size;
    return block;
}

void Host::PoolFree(void* memory, uint32_t tag)
{
    if (!memory)
        return;
    std::lock_guard<std::mutex> lock(poolMutex_);
    auto it = blocks_.find(memory);
    // An unknown or already freed block is recorded and not passed to free. Breach takes its locks
    // inside poolMutex_, so code holding those must not call the pool.
    if (it == blocks_.end()) {
        Breach("pool: free of a block the pool did not give");
        return;
    }
    // A wrong tag does not stop the free. A 64-byte block of tag A freed as B lowers A's
    // outstanding by 1 and its bytes by 64; B is untouched.
    if (it->second.second != tag)
        Breach("pool: block freed with another tag");
    PoolStats& stats = pool_[it->second.second];
    --stats.outstanding;
    stats.bytes -= it->second.first;
    blocks_.erase(it);
    std::free(memory);
}

} // namespace orvan::host
