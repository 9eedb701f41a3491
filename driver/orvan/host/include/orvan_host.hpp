// The driver's user-space OS layer: it runs the portable driver core against
// simulated PCI devices in one process and stands in for the framework the
// core's entry points are bound to.
//
// One Host exists at a time in a process (it is the "system" the core runs
// on). It owns the executor that runs timers, DPCs and work items, the trace
// sink, the pool accounting, the lock-rule checks, the client identities and
// the devices. Requests of one device run one at a time and only in D0; file
// cleanup and close run beside them.
#pragma once

#include "orvan_core.h"
#include "orvan_ioctl.h"
#include "simpci.hpp"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

// The identities the core compares (opaque to it).
struct orvan_os_process {
    uint32_t pid;
};
struct orvan_os_thread {
    uint32_t tid;
    const orvan_os_process* process;
};

namespace orvan::host {

// ---- Interrupt levels and lock rules ---------------------------------------

enum class Level : int { Passive = 0, Dispatch = 2, Device = 5 };

// The calling thread's level, raised by spin locks, DPCs, timer expiries and
// the ISR.
Level CurrentLevel();

// Lock-rule checks (compiled in with ORVAN_HOST_LOCK_CHECKS): waiting, taking
// a mutex or paged allocation while a spin lock is held or above passive
// level, and taking a ranked lock out of the driver's lock order. A breach
// is counted and traced at error level; the operation goes on.
struct LockRuleBreach {
    std::string what;
};
std::vector<LockRuleBreach> LockRuleBreaches();
void ClearLockRuleBreaches();

// ---- Executor ---------------------------------------------------------------

class Executor;
struct TimerEntry;
// Armed timers by (due time, arming number).
using TimerMap = std::multimap<std::pair<uint64_t, uint64_t>, TimerEntry*>;

// A timer of the executor: one expiry at a due time.
struct TimerEntry {
    std::function<void()> expiry;
    // executor state
    bool armed = false;
    uint64_t due = 0;
    uint64_t sequence = 0;
    // An expiry is running (its thread has the timer marked: ExpiryScope).
    bool running = false;
    // The due time while armed, kUnarmed otherwise: written with the queue
    // under the executor's lock, read without it by an arming that may have
    // nothing to change.
    static constexpr uint64_t kUnarmed = UINT64_MAX;
    std::atomic<uint64_t> armedDue{kUnarmed};
    // The queue's node of the timer while it is not armed, kept for the next
    // arming (no allocation per arming).
    TimerMap::node_type node;
};

// The armed timers of an executor in due order (the executor's lock guards it).
class TimerQueue {
public:
    void Insert(TimerEntry& timer, uint64_t due);
    // Takes an armed timer out; true when it was armed.
    bool Remove(TimerEntry& timer);
    bool Empty() const { return timers_.empty(); }
    size_t Size() const { return timers_.size(); }
    uint64_t FirstDue() const { return timers_.begin()->first.first; }
    // Takes the first timer out and marks it running on the calling thread.
    TimerEntry* StartFirst();

private:
    uint64_t sequence_ = 0;
    TimerMap timers_;
};

// A serial queue: items posted to one strand run one after another.
struct Strand {
    std::string name;
    // executor state
    std::vector<std::function<void()>> items;
    bool running = false;
    bool forgotten = false;
    // The simulated board (its clock) whose work the strand runs, if any: a
    // settle on the board waits for its items.
    const simpci::Clock* board = nullptr;
    // The threaded executor's worker of the strand, whose lock guards the
    // fields above (set at the first post, cleared when forgotten).
    std::atomic<void*> worker{nullptr};
};

class Executor : public simpci::Scheduler {
public:
    ~Executor() override = default;
    uint64_t nowMicroseconds() const override = 0;
    // An alarm of a simulated board over one of the executor's timers.
    std::unique_ptr<simpci::Alarm> NewAlarm(std::function<void()> fire) override;
    virtual void BusyDelay(uint32_t microseconds) = 0;

    // Arms the timer to expire after the given microseconds (re-arms an armed one).
    virtual void Arm(TimerEntry& timer, uint64_t microseconds) = 0;
    // Arms it for a time of the executor's clock (at once when past).
    virtual void ArmAt(TimerEntry& timer, uint64_t due);
    // Disarms it; with wait, also waits for a running expiry (not when called
    // from that expiry). True when an armed expiry was taken away.
    virtual bool Disarm(TimerEntry& timer, bool wait) = 0;
    // Forgets a timer before it goes away (disarms and waits).
    virtual void Forget(TimerEntry& timer) = 0;

    virtual void Post(Strand& strand, std::function<void()> item) = 0;
    // A DPC; board, when given, is the simulated board (its clock) whose
    // interrupt it serves: a settle on the board waits for it.
    virtual void PostDpc(std::function<void()> dpc, const simpci::Clock* board = nullptr) = 0;
    // Waits until no item of the strand is queued or running.
    virtual void Drain(Strand& strand) = 0;
    // Drains the strand and forgets it before it goes away.
    virtual void ForgetStrand(Strand& strand) = 0;

    // Called by a wait that would block: true when the executor made
    // progress on the waiter's behalf (deterministic drive mode), so the
    // waiter checks again; false when the waiter is to block.
    virtual bool DriveWait() { return false; }
    // Whether waits drive the executor (DriveWait may make progress).
    virtual bool Drives() const { return false; }
};

// Tests: ISR, DPC, work items and timer expiries run only when the test
// pumps, and time moves only with the virtual clock (and busy delays).
class DeterministicExecutor : public Executor {
public:
    uint64_t nowMicroseconds() const override;
    void BusyDelay(uint32_t microseconds) override;
    void Arm(TimerEntry& timer, uint64_t microseconds) override;
    bool Disarm(TimerEntry& timer, bool wait) override;
    void Forget(TimerEntry& timer) override;
    void Post(Strand& strand, std::function<void()> item) override;
    void PostDpc(std::function<void()> dpc, const simpci::Clock* board = nullptr) override;
    void Drain(Strand& strand) override;
    void ForgetStrand(Strand& strand) override;
    bool DriveWait() override;
    bool Drives() const override { return drive_; }

    // Runs queued DPCs and work items until none is left; the count run.
    size_t RunReady();
    // Moves the clock forward, firing every timer that falls due on the
    // way in due order (each followed by RunReady); the count of expiries.
    // Items queued before are run first.
    size_t Advance(uint64_t microseconds);
    // Moves the clock to the next armed timer and fires it (and RunReady);
    // false when no timer is armed.
    bool AdvanceToNextTimer();
    size_t ArmedTimers() const;
    size_t QueuedItems() const;
    // Drive mode: a wait that would block pumps instead: ready items first,
    // then the next timer. A wait that nothing can end fails.
    void SetDriveWaits(bool drive) { drive_ = drive; }
    // Whether an expiry is followed by RunReady (on by default); off, a test
    // sees what an expiry queued before it runs.
    void SetRunAfterExpiry(bool run) { runAfterExpiry_ = run; }

private:
    bool FireNext(uint64_t limit);
    bool RunOne();

    mutable std::mutex mutex_;
    std::condition_variable idle_;
    uint64_t now_ = 0;
    TimerQueue timers_;
    std::vector<std::function<void()>> dpcs_;
    std::vector<Strand*> ready_;
    std::recursive_mutex pump_;
    bool drive_ = false;
    bool runAfterExpiry_ = true;
};

// The driver host: real threads, the monotonic clock. Timers fire on a
// timer thread, DPCs on a DPC thread, each strand on a worker thread.
class ThreadedExecutor : public Executor {
public:
    ThreadedExecutor();
    ~ThreadedExecutor() override;
    uint64_t nowMicroseconds() const override;
    void BusyDelay(uint32_t microseconds) override;
    void Arm(TimerEntry& timer, uint64_t microseconds) override;
    void ArmAt(TimerEntry& timer, uint64_t due) override;
    bool Disarm(TimerEntry& timer, bool wait) override;
    void Forget(TimerEntry& timer) override;
    void Post(Strand& strand, std::function<void()> item) override;
    void PostDpc(std::function<void()> dpc, const simpci::Clock* board = nullptr) override;
    void Drain(Strand& strand) override;
    void ForgetStrand(Strand& strand) override;
    // Waits until no DPC and no work item of the board is queued or running
    // (not on a thread that runs DPCs or work items itself: true at once).
    bool WaitDeferred(const simpci::Clock& board, std::chrono::milliseconds quiet) override;

    // The calling thread is about to block: the DPCs it queued and would run
    // itself once its work item is over go to the DPC thread instead (the
    // wait may be for what they do).
    static void HandOverOwedDpcs();

private:
    // With the lock: queues the timer and wakes the timer thread only when
    // it sleeps past the new due time.
    void InsertLocked(TimerEntry& timer, uint64_t due);
    // A strand's thread, the lock of its strand's queue and what wakes it (a
    // post to its strand, its strand forgotten, the stop): each thread is
    // woken only for its own work, and posts to different strands do not
    // contend. Kept until the executor goes (a post racing the strand's
    // end still finds it).
    struct Worker {
        std::mutex mutex;
        std::condition_variable wake; // an item posted, forgotten, the stop
        std::condition_variable idle; // the last item queued has run (Drain)
        bool stopping = false;
        std::thread thread;
    };
    Worker* WorkerOf(Strand& strand);
    void TimerLoop();
    // With the lock, on the timer thread: runs the queued DPCs while no
    // other thread runs one and no timer is due; true when it ran one.
    bool RunDpcsOnTimerThread(std::unique_lock<std::mutex>& lock);
    void RunDpc(std::unique_lock<std::mutex>& lock);
    // On a strand's worker after an item that queued DPCs: runs them unless
    // another thread runs DPCs now (it then runs these too).
    void RunOwedDpcs();
    void DpcLoop();
    void StrandLoop(Strand* strand, Worker& worker);
    // With the lock: a DPC or work item of the board is queued.
    void QueuedLocked(const simpci::Clock* board);
    // With the lock: a DPC or work item of the board has run.
    void FinishedLocked(const simpci::Clock* board);
    // A work item of the board has run.
    void Finished(const simpci::Clock* board);

    std::mutex mutex_;
    std::condition_variable changed_;   // an expiry finished (Disarm)
    std::condition_variable timerWake_; // a timer armed, the stop
    std::condition_variable dpcWake_;   // a DPC queued, the stop
    std::condition_variable quiet_;     // a board's DPC or work item has run, the stop
    // Per simulated board: its DPCs and work items queued or running, and
    // how many have run (a wait sees the board's work move on). A board is
    // here while it has work queued or running.
    struct BoardWork {
        size_t outstanding = 0;
        uint64_t ran = 0;
    };
    std::unordered_map<const simpci::Clock*, BoardWork> boardWork_;
    unsigned deferredWaiters_ = 0;
    bool stopping_ = false;
    // What the timer thread sleeps until: 0 while it is awake (it looks at
    // the queue before sleeping again), UINT64_MAX while nothing is armed.
    uint64_t timerSleepsUntil_ = 0;
    TimerQueue timers_;
    struct Dpc {
        std::function<void()> run;
        const simpci::Clock* board = nullptr;
    };
    std::vector<Dpc> dpcs_;
    // A DPC runs (on the DPC thread, the timer thread or a worker): DPCs run
    // one at a time, in the order queued.
    bool dpcRunning_ = false;
    // The DPC thread sleeps for want of work (it is woken for a DPC queued).
    bool dpcThreadIdle_ = false;
    std::vector<std::unique_ptr<Worker>> workers_; // under mutex_
    std::thread timerThread_;
    std::thread dpcThread_;
};

// ---- Clients -------------------------------------------------------------------

class Host;

// A process of a client: its identity and the memory it shares with the
// driver (user address -> where the driver reaches it).
class ClientProcess {
public:
    explicit ClientProcess(uint32_t pid) { identity_.pid = pid; }
    const orvan_os_process* Identity() const { return &identity_; }
    // Makes [userAddress, userAddress + length) reachable for the driver at
    // local. In-process clients pass the same address twice.
    // A keeper, when given, is held by every lock of the range: a range
    // unshared while a lock still covers it stays reachable until the lock ends.
    void ShareMemory(uintptr_t userAddress, void* local, size_t length, std::shared_ptr<void> keeper = {});
    void ShareMemory(void* buffer, size_t length)
    {
        ShareMemory(reinterpret_cast<uintptr_t>(buffer), buffer, length);
    }
    // False when no range starts at userAddress.
    bool Unshare(uintptr_t userAddress);
    // The local address of a shared range that holds [userAddress, +length), or null.
    uint8_t* Translate(uintptr_t userAddress, size_t length) const;
    // The same with the range's keeper.
    uint8_t* Translate(uintptr_t userAddress, size_t length, std::shared_ptr<void>& keeper) const;

private:
    orvan_os_process identity_{};
    mutable std::mutex mutex_;
    struct Range {
        uintptr_t user;
        uint8_t* local;
        size_t length;
        std::shared_ptr<void> keeper;
    };
    std::vector<Range> ranges_;
};

// A thread of a client: its identity, and the alert that ends an alertable
// wait of its request.
class ClientThread {
public:
    ClientThread(ClientProcess& process, uint32_t tid);
    const orvan_os_thread* Identity() const { return &identity_; }
    ClientProcess& Process() const { return process_; }
    // Alerts the thread: its current or next alertable wait ends with
    // STATUS_ALERTED.
    void Alert();
    // Blocks the caller until the thread waits in an alertable wait (no
    // sleep, no time-out: for tests that alert a waiting request).
    void WaitUntilWaiting();

    // used by the OS layer
    bool TakeAlert();
    bool AlertPending();
    void SetWaiting(std::condition_variable* cv, std::mutex* mutex);

private:
    ClientProcess& process_;
    orvan_os_thread identity_{};
    std::mutex mutex_;
    std::condition_variable changed_;
    bool alerted_ = false;
    std::condition_variable* waitCv_ = nullptr;
    std::mutex* waitMutex_ = nullptr;
};

// Told on the thread that serves a request, once and before that request
// first blocks (an event wait that has to sleep, a turn behind another
// request): a server that reads requests and serves them on the same thread
// hands the reading over to another thread there, and only then.
class BlockingNotice {
public:
    virtual void Blocking() = 0;

protected:
    ~BlockingNotice() = default;
};

// Arms notice on the calling thread for the scope (told at most once).
class BlockingScope {
public:
    explicit BlockingScope(BlockingNotice* notice);
    ~BlockingScope();
    BlockingScope(const BlockingScope&) = delete;
    BlockingScope& operator=(const BlockingScope&) = delete;

private:
    BlockingNotice* saved_;
};

// Runs fn with thread as the current client (for direct calls of core code).
void RunAs(ClientThread& thread, const std::function<void()>& fn);

// ---- Trace sink -------------------------------------------------------------

struct TraceLine {
    uint32_t level;
    int32_t device;
    std::string text;
};

// ---- Devices ------------------------------------------------------------------

class HostDevice;
// The OS layer's node and queue of a device (called by the core's OS calls).
void SetNode(HostDevice& device, const char* name);
void SetQueue(HostDevice& device);

// An open handle of a device.
class HostFile {
public:
    HostDevice& Device() const { return device_; }
    ClientThread& Opener() const { return opener_; }

private:
    friend class HostDevice;
    HostFile(HostDevice& device, ClientThread& opener) : device_(device), opener_(opener) {}
    HostDevice& device_;
    ClientThread& opener_;
    bool closed_ = false;
};

// The answer of a control request as the client sees it.
struct IoctlResult {
    t_status status = ORVAN_STATUS_UNSUCCESSFUL;
    uint32_t information = 0;
    bool copiedBack = false; // the caller's output buffer was written
};

enum class DeviceState { Added, Prepared, Working, LowPower, Released, Removed };

// A device's sequential queue: requests take turns one at a time, in the
// order they arrived. A request forwarded to the manual queue gives its turn
// up while it waits and takes a new one, behind the requests that arrived
// meanwhile, when it is taken back.
class RequestTurns {
public:
    void Take();
    void Give();

private:
    std::mutex mutex_;
    std::condition_variable next_;
    uint64_t issued_ = 0;
    uint64_t serving_ = 0;
};

class HostDevice {
public:
    HostDevice(Host& host, simpci::Device pci);
    ~HostDevice();
    HostDevice(const HostDevice&) = delete;
    HostDevice& operator=(const HostDevice&) = delete;

    simpci::Device& Pci() { return pci_; }
    struct orvan_device* Core() const { return core_; }
    int32_t Number() const;
    DeviceState State() const { return state_; }
    // The device node ("orvan%d"), its mode and group: empty when none.
    const std::string& NodeName() const { return nodeName_; }
    unsigned NodeMode() const { return ORVAN_DEVICE_NODE_MODE; }
    const char* NodeGroup() const { return ORVAN_DEVICE_NODE_GROUP; }
    bool HasQueue() const { return queue_; }

    // PnP and power, as the framework delivers them.
    t_status Start();     // prepare hardware, then D0 entry
    t_status PowerDown(); // D0 exit
    t_status PowerUp();   // D0 entry
    t_status Stop();      // D0 exit (when working), then release hardware

    // Files: Open fails without a node; Close runs cleanup, then close.
    HostFile* Open(ClientThread& thread);
    void Close(HostFile* file, ClientThread& thread);
    void Close(HostFile* file) { Close(file, file->Opener()); }
    // Cleanup as the first thread, then close; every other thread's
    // per-thread ownerships are detached as they would be at its own close.
    void Close(HostFile* file, const std::vector<ClientThread*>& threads);

    // One buffered control request from the client's buffers.
    IoctlResult Ioctl(HostFile* file, uint32_t code, const void* in, size_t inLength, void* out,
                      size_t outLength, ClientThread& thread);
    IoctlResult Ioctl(HostFile* file, uint32_t code, orvan_ioctl_packet& packet)
    {
        return Ioctl(file, code, &packet, sizeof packet, &packet, sizeof packet, file->Opener());
    }

    // The simulated interrupt line: ISR under the interrupt lock, then the DPC
    // and the work item through the executor.
    bool RaiseInterrupt();
    // What a rise of the board's interrupt line queues: the ISR again while
    // the line stays up and the ISR claims the interrupt (at most
    // kInterruptRepeats times in a row).
    void ServiceInterrupt();
    static constexpr unsigned kInterruptRepeats = 64;

    // Requests of the device now waiting in its manual queue.
    size_t ParkedRequests() const;

    // used by the OS layer
    struct Impl;
    Impl& I() { return *impl_; }
    Host& GetHost() { return host_; }
    // The request the calling thread serves goes to the manual queue / comes back.
    static void ForwardToManualQueue();
    static void RetrieveFromManualQueue();

private:
    friend class Host;
    friend void SetNode(HostDevice& device, const char* name);
    friend void SetQueue(HostDevice& device);
    void Add();
    void Cleanup();
    // Closing a handle: its requests waiting in the manual queue are alerted.
    void AlertParked(const HostFile* file);

    Host& host_;
    simpci::Device pci_;
    std::unique_ptr<Impl> impl_;
    struct orvan_device* core_ = nullptr;
    t_status addStatus_ = ORVAN_STATUS_UNSUCCESSFUL;
    DeviceState state_ = DeviceState::Added;
    std::string nodeName_;
    bool queue_ = false;
    RequestTurns turns_;
    mutable std::mutex parkedMutex_;
    std::multimap<const HostFile*, ClientThread*> parked_;
    std::vector<std::unique_ptr<HostFile>> files_;
    // Shared with the interrupt line's queued services: they run under its
    // mutex and only while it still names the device.
    struct Alive {
        std::mutex mutex;
        HostDevice* device;
        // Set while the device's hardware is released: an interrupt
        // delivered late is then not serviced on unmapped registers.
        bool released = false;
    };
    std::shared_ptr<Alive> alive_;
};

// ---- The host ---------------------------------------------------------------------

enum class ExecutorMode { Deterministic, Threaded };

struct PoolStats {
    size_t outstanding = 0; // allocations not freed
    size_t bytes = 0;
    size_t total = 0;       // allocations made
    size_t failed = 0;      // allocations refused
};

class Host {
public:
    explicit Host(ExecutorMode mode = ExecutorMode::Deterministic);
    ~Host();
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    static Host& Current();
    static Host* CurrentOrNull();

    Executor& Exec() { return *executor_; }
    // Only in deterministic mode.
    DeterministicExecutor& Deterministic();

    struct orvan_driver& Driver() { return driver_; }

    // Adds a simulated board: device add (its status: AddStatus()).
    HostDevice& AddDevice(simpci::Device pci);
    // Removes a board: stops it when started, closes its files, cleans it up.
    void RemoveDevice(HostDevice& device);
    const std::vector<std::unique_ptr<HostDevice>>& Devices() const { return devices_; }

    // Clients.
    ClientProcess& NewProcess();
    ClientThread& NewThread(ClientProcess& process);
    // With the identities the caller chose (a driver host's peers).
    ClientProcess& NewProcess(uint32_t pid);
    ClientThread& NewThread(ClientProcess& process, uint32_t tid);
    // Frees a client's record once nothing of the driver refers to it any
    // more (its handles closed, its threads detached).
    void ForgetThread(ClientThread& thread);
    void ForgetProcess(ClientProcess& process);
    size_t ProcessCount() const;
    size_t ThreadCount() const;

    // Trace sink.
    void SetTraceFlags(uint32_t flags) { traceFlags_ = flags; }
    uint32_t TraceFlags() const { return traceFlags_; }
    void SetTraceEcho(bool echo) { echo_ = echo; }
    // Whether emitted lines are kept for Trace() (on by default).
    void SetTraceCapture(bool capture) { capture_ = capture; }
    std::vector<TraceLine> Trace() const;
    void ClearTrace();
    bool Traced(const std::string& text) const;                    // a line equal to text
    bool TracedContaining(const std::string& part) const;          // a line containing part
    size_t CountTraced(const std::string& text) const;
    void AddTrace(uint32_t level, int32_t device, const char* text);

    // Pool.
    PoolStats Pool(uint32_t tag = ORVAN_POOL_TAG) const;
    // The n-th allocation from now fails (1 = the next); 0 = none.
    void FailAllocation(size_t n) { failAfter_ = n; }
    void* PoolAlloc(size_t size, uint32_t tag);
    void PoolFree(void* memory, uint32_t tag);

    // Exception code the guard logs for a C++ exception.
    static constexpr int32_t kCxxExceptionCode = 1;

private:
    std::unique_ptr<Executor> executor_;
    struct orvan_driver driver_{};
    std::vector<std::unique_ptr<HostDevice>> devices_;
    mutable std::mutex clientsMutex_;
    std::map<const ClientProcess*, std::unique_ptr<ClientProcess>> processes_;
    std::map<const ClientThread*, std::unique_ptr<ClientThread>> threads_;
    uint32_t nextId_ = 100;

    mutable std::mutex traceMutex_;
    std::vector<TraceLine> trace_;
    std::atomic<uint32_t> traceFlags_{ORVAN_TRACE_INFO | ORVAN_TRACE_WARNING | ORVAN_TRACE_ERROR};
    bool echo_ = false;
    std::atomic<bool> capture_{true};

    mutable std::mutex poolMutex_;
    std::map<void*, std::pair<size_t, uint32_t>> blocks_;
    std::map<uint32_t, PoolStats> pool_;
    size_t failAfter_ = 0;
};

} // namespace orvan::host
