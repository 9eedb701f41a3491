// The OS interface of the driver core, implemented by the user-space host.
#include "orvan_os.h"

#include "host_device_impl.hpp"
#include "host_levels.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

using namespace orvan::host;

namespace {

// A spin lock of the driver, built inside the caller's storage. saved is the level the holder had
// before taking the lock; it is shared by all takers, so it is read and written only while mutex
// is held.
struct HostSpinlock {
    std::mutex mutex;
    Level saved = Level::Passive;
    uint32_t rank = 0;
};

struct HostMutex {
    std::mutex mutex;
    uint32_t rank = 0;
};

// An event that resets itself: the wait that sees signalled clears it, so one set releases one
// waiter, and two sets with no wait between them count as one.
struct HostEvent {
    std::mutex mutex;
    std::condition_variable cv;
    bool signalled = false;
};

// The objects are built in place in the driver's own structures, so each must fit the bytes
// reserved there, at an alignment of at most 16. Growing one of these structs can mean raising its
// storage constant.
static_assert(sizeof(HostSpinlock) <= ORVAN_HOST_SPINLOCK_STORAGE && alignof(HostSpinlock) <= 16);
static_assert(sizeof(HostMutex) <= ORVAN_HOST_MUTEX_STORAGE && alignof(HostMutex) <= 16);
static_assert(sizeof(HostEvent) <= ORVAN_HOST_EVENT_STORAGE && alignof(HostEvent) <= 16);

// The storage is plain bytes to the compiler, so launder is needed to reach the object that init
// placed there. Valid only between the matching init and destroy.
HostSpinlock& Spin(t_os_spinlock* lock) { return *std::launder(reinterpret_cast<HostSpinlock*>(lock->storage)); }
HostMutex& Mutex(t_os_mutex* m) { return *std::launder(reinterpret_cast<HostMutex*>(m->storage)); }
HostEvent& Event(t_os_event* e) { return *std::launder(reinterpret_cast<HostEvent*>(e->storage)); }

HostDevice& Dev(orvan_os_device* device) { return *device->self; }

const orvan_os_process kSystemProcess{4};

const orvan_os_thread* SystemThread()
{
    // A thread that serves no client gets its own identity on its first call, numbered from 1 in
    // the order the threads ask. Being thread_local, it keeps one address while the thread lives,
    // so references taken on the same thread compare equal.
    static std::atomic<uint32_t> next{1};
    thread_local orvan_os_thread thread{next++, &kSystemProcess};
    return &thread;
}

// The board whose registers the calling thread reaches now is the one its
// next busy wait is for.
inline const simpci::Bar* Reach(orvan_os_iomap* map)
{
    ThreadState& state = This();
    // Compared first so that repeated accesses to one board do not touch the shared reference
    // count each time.
    if (state.board != map->clock)
        state.board = map->clock;
    // Null once the map has been unmapped; the register functions below use it at once, so no
    // access may follow orvan_os_iomap_unmap.
    return map->bar;
}

} // namespace

extern "C" {

// ---- Trace ------------------------------------------------------------------------

uint32_t orvan_os_trace_flags(void)
{
    // Tracing may be called while no host exists: the flags then read as 0 and orvan_os_trace
    // drops its text.
    Host* host = Host::CurrentOrNull();
    return host ? host->TraceFlags() : 0;
}

void orvan_os_trace(uint32_t level, int32_t device_number, const char* text)
{
    if (Host* host = Host::CurrentOrNull())
        host->AddTrace(level, device_number, text);
}

int orvan_os_vformat(char* buffer, size_t size, const char* format, va_list args)
{
    // Returns the length the full text needs, without the terminator, so a result of size or more
    // means the text was cut.
    return std::vsnprintf(buffer, size, format, args);
}

// ---- Pool ------------------------------------------------------------------------------

void* orvan_pool_alloc(size_t size, uint32_t tag) { return Host::Current().PoolAlloc(size, tag); }
void orvan_pool_free(void* memory, uint32_t tag) { Host::Current().PoolFree(memory, tag); }

// ---- Identity and time ---------------------------------------------------------------------

t_thread_ref orvan_current_thread(void)
{
    // A thread working for a client answers with the client's identity, so the driver sees the
    // caller and not the host thread beneath it. Other threads answer as system threads.
    ClientThread* client = This().client;
    return client ? client->Identity() : SystemThread();
}

t_process_ref orvan_current_process(void)
{
    ClientThread* client = This().client;
    return client ? client->Process().Identity() : &kSystemProcess;
}

// Refused for every thread, so callers have to handle the failure.
t_status orvan_kill_thread(t_thread_ref) { return ORVAN_STATUS_UNSUCCESSFUL; }

// A busy wait for a simulated board with its own clock passes on that
// clock (the board's hardware moves on by the wait, at once); any other
// busy wait takes its time.
void orvan_udelay(uint32_t microseconds)
{
    // The board is the one Reach noted at this thread's last register access. A thread that has
    // reached no register, or one whose board has no clock, takes the real delay.
    if (simpci::BoardClock* board = This().board.get())
        board->Pass(microseconds);
    else
        Host::Current().Exec().BusyDelay(microseconds);
}

// ---- Spin locks and mutexes ------------------------------------------------------------------

void t_os_spinlock_init(t_os_spinlock* lock) { new (lock->storage) HostSpinlock(); }

// Set before the lock is first taken: release hands the rank to LeaveRank again, so it must be the
// one acquire entered with.
void t_os_spinlock_set_order(t_os_spinlock* lock, uint32_t order_class) { Spin(lock).rank = order_class; }

void t_os_spinlock_acquire(t_os_spinlock* lock)
{
    HostSpinlock& spin = Spin(lock);
    // Checked before locking, so that a breach of the lock order is recorded even if the thread
    // then blocks for good.
    EnterRank(spin.rank, "spin lock");
    spin.mutex.lock();
    ThreadState& state = This();
    // Written only now that the mutex is held; earlier it would overwrite the level saved by the
    // current holder.
    spin.saved = state.level;
    // The level is only ever raised here. Taking A at Passive and then B saves Passive in A and
    // Dispatch in B; releasing B and then A goes back through Dispatch to Passive. That works only
    // if the innermost lock is released first.
    if (state.level < Level::Dispatch)
        state.level = Level::Dispatch;
    ++state.spinlocks;
}

void t_os_spinlock_release(t_os_spinlock* lock)
{
    HostSpinlock& spin = Spin(lock);
    ThreadState& state = This();
    --state.spinlocks;
    // saved has to be read before the unlock, since the next holder stores its own level there.
    state.level = spin.saved;
    LeaveRank(spin.rank);
    spin.mutex.unlock();
}

t_status t_os_mutex_init(t_os_mutex* mutex, uint32_t order_class)
{
    HostMutex* m = new (mutex->storage) HostMutex();
    m->rank = order_class;
    return ORVAN_STATUS_SUCCESS;
}

void t_os_mutex_acquire(t_os_mutex* mutex)
{
    HostMutex& m = Mutex(mutex);
    // The check and the rank come before the lock for the same reason as in the spin lock: they
    // must be recorded even if the lock is never obtained. The level is left alone, as a mutex
    // holder may still sleep.
    CheckMaySleep("t_mutex acquire");
    EnterRank(m.rank, "t_mutex");
    // Done ahead of the lock, as before the sleep in t_os_event_wait, because the thread may block
    // on the next line.
    ThreadedExecutor::HandOverOwedDpcs();
    m.mutex.lock();
}

void t_os_mutex_release(t_os_mutex* mutex)
{
    HostMutex& m = Mutex(mutex);
    LeaveRank(m.rank);
    m.mutex.unlock();
}

// The mutex must not be held by anyone at this point, and the storage needs a new init before it
// is used again.
void t_os_mutex_destroy(t_os_mutex* mutex) { Mutex(mutex).~HostMutex(); }

// ---- Events ---------------------------------------------------------------------------------------

void t_os_event_init(t_os_event* event) { new (event->storage) HostEvent(); }

void t_os_event_set(t_os_event* event)
{
    HostEvent& e = Event(event);
    // Setting the flag under the mutex closes the gap between a waiter's look at it and its sleep;
    // without it the notification could fall in between and be lost.
    std::lock_guard<std::mutex> lock(e.mutex);
    e.signalled = true;
    // Wakes all waiters, but the first to get the mutex clears the flag and the rest go back to
    // sleep.
    e.cv.notify_all();
}

// Waits until the event is set (success), the client thread is alerted (alerted), or a wait that
// nothing can end is found (unsuccessful). Each pass looks at the event first, so a set event wins
// over an alert that is pending too, and that alert stays for a later wait.
t_status t_os_event_wait(t_os_event* event)
{
    HostEvent& e = Event(event);
    CheckMaySleep("event wait");
    ClientThread* client = This().client;
    Executor& exec = Host::Current().Exec();
    std::unique_lock<std::mutex> lock(e.mutex);
    for (;;) {
        // Makes the condition variable and its mutex known to the client thread before its alert
        // is looked at, so that an alert arriving later can find this sleep. Each return below for
        // a client takes the registration back, since the event may be destroyed afterwards.
        if (client)
            client->SetWaiting(&e.cv, &e.mutex);
        if (e.signalled) {
            e.signalled = false;
            if (client)
                client->SetWaiting(nullptr, nullptr);
            return ORVAN_STATUS_SUCCESS;
        }
        // TakeAlert uses the alert up; the look further down with AlertPending leaves it, so that
        // this line still finds it on the next pass.
        if (client && client->TakeAlert()) {
            client->SetWaiting(nullptr, nullptr);
            return ORVAN_STATUS_ALERTED;
        }
        if (exec.Drives()) {
            // Pump on the waiter's behalf; the lock is free meanwhile, so
            // look at the event and the alert again before sleeping.
            lock.unlock();
            // The mutex must be free here, as the work pumped may itself set this event.
            const bool progressed = exec.DriveWait();
            lock.lock();
            // A client with no progress, no signal and no alert falls through to the sleep,
            // because another thread can still wake it. A thread without a client has nobody to do
            // so.
            if (progressed || e.signalled || (client && client->AlertPending()))
                continue;
            if (!client) {
                // Nothing queued, no timer armed and nobody to alert: the wait could never end.
                Breach("event wait that nothing can end");
                return ORVAN_STATUS_UNSUCCESSFUL;
            }
        }
        // Runs once per armed notice, since NoteBlocking clears it before telling it. The event
        // may have been set while the mutex was free, hence the new pass instead of going straight
        // to sleep.
        if (This().blocking) {
            // About to sleep: the serving thread's notice is told first,
            // with no lock held, and the event looked at again.
            lock.unlock();
            NoteBlocking();
            lock.lock();
            continue;
        }
        ThreadedExecutor::HandOverOwedDpcs();
        // May wake without cause or after another waiter has taken the signal; the loop checks
        // again in both cases.
        e.cv.wait(lock);
    }
}

void t_os_event_destroy(t_os_event* event) { Event(event).~HostEvent(); }

// ---- The manual queue of waiting requests ---------------------------------------------------------

void orvan_os_request_forward_to_manual_queue(void) { HostDevice::ForwardToManualQueue(); }
void orvan_os_request_retrieve_from_manual_queue(void) { HostDevice::RetrieveFromManualQueue(); }

// ---- Framework device -----------------------------------------------------------------------------

t_status orvan_os_device_query_property(orvan_os_device* device, enum orvan_os_device_property property,
                                        void* buffer, uint32_t size, uint32_t* length)
{
    const simpci::Device& pci = Dev(device).Pci();
    std::vector<uint8_t> bytes;
    // Makes each query fail the same way, before the property is even looked at; length is left
    // unwritten, as for an unknown property.
    if (pci.propertiesUnavailable)
        return ORVAN_STATUS_INVALID_PARAMETER;
    switch (property) {
    case ORVAN_DEVICE_PROPERTY_HARDWARE_ID:
        bytes = pci.HardwareIdProperty();
        break;
    case ORVAN_DEVICE_PROPERTY_BUS_NUMBER:
        bytes.resize(4);
        std::memcpy(bytes.data(), &pci.busNumber, 4);
        break;
    case ORVAN_DEVICE_PROPERTY_ADDRESS:
        bytes.resize(4);
        std::memcpy(bytes.data(), &pci.address, 4);
        break;
    default:
        return ORVAN_STATUS_INVALID_PARAMETER;
    }
    *length = static_cast<uint32_t>(bytes.size());
    // The length is already stored, so a caller can ask with a small buffer and learn the size:
    // the bus number with size 2 gives a length of 4 and leaves the buffer untouched.
    if (bytes.size() > size)
        return ORVAN_STATUS_BUFFER_TOO_SMALL;
    std::memcpy(buffer, bytes.data(), bytes.size());
    return ORVAN_STATUS_SUCCESS;
}

t_status orvan_os_device_create(orvan_os_device* device, const char*, size_t context_size, void** context)
{
    HostDevice::Impl& impl = Dev(device).I();
    // The trailing parentheses zero the memory, so the driver starts from a cleared context. The
    // 64 spare bytes leave room for the alignment below, which skips at most 63: storage at 0x1010
    // gives a context at 0x1040.
    impl.contextStorage.reset(new (std::nothrow) uint8_t[context_size + 64]());
    if (!impl.contextStorage)
        return ORVAN_STATUS_INSUFFICIENT_RESOURCES;
    // 64-byte alignment for whatever the context embeds.
    uintptr_t at = (reinterpret_cast<uintptr_t>(impl.contextStorage.get()) + 63) & ~uintptr_t{63};
    impl.context = reinterpret_cast<void*>(at);
    *context = impl.context;
    return ORVAN_STATUS_SUCCESS;
}

void orvan_os_device_delete(orvan_os_device* device)
{
    HostDevice::Impl& impl = Dev(device).I();
    // Frees the context, so the pointer handed out by orvan_os_device_create is dead from here on.
    impl.contextStorage.reset();
    impl.context = nullptr;
    impl.deleted = true;
}

t_status orvan_os_device_create_node(orvan_os_device* device, const char* name)
{
    orvan::host::SetNode(Dev(device), name);
    return ORVAN_STATUS_SUCCESS;
}

t_status orvan_os_queue_create(orvan_os_device* device)
{
    orvan::host::SetQueue(Dev(device));
    return ORVAN_STATUS_SUCCESS;
}

// ---- Resources and register access -------------------------------------------------------------

uint32_t orvan_os_resource_count(const orvan_os_resource_list* list)
{
    return static_cast<uint32_t>(list->items.size());
}

int orvan_os_resource_get(const orvan_os_resource_list* list, uint32_t index, struct orvan_os_resource* out)
{
    // Past the end the answer is 0 and out is left as it was, so a caller can walk the list until
    // 0.
    if (index >= list->items.size())
        return 0;
    *out = list->items[index];
    return 1;
}

orvan_os_iomap* orvan_os_iomap_map(orvan_os_device* device, uint64_t start, uint32_t length)
{
    HostDevice& dev = Dev(device);
    for (const simpci::Resource& r : dev.Pci().Resources()) {
        // The start must be exactly that of a memory resource, while the length may be shorter: a
        // driver can map the front of a BAR but not a window in its middle.
        if (r.type == simpci::ResourceType::Memory && r.start == start && length <= r.length) {
            // The caller keeps a pointer to the new element, so maps must be a container that does
            // not move its elements when it grows. The same holds for timers, works and irqs
            // below.
            dev.I().maps.push_back({&dev.Pci().bars.at(static_cast<size_t>(r.bar)), length, dev.Pci().clock});
            return &dev.I().maps.back();
        }
    }
    return nullptr;
}

void orvan_os_iomap_unmap(orvan_os_iomap* map)
{
    // The map stays allocated with the device; it is no longer reached.
    map->bar = nullptr;
    map->length = 0;
}

uint32_t orvan_os_ioread32(orvan_os_iomap* map, uint32_t offset) { return Reach(map)->Read32(offset); }
void orvan_os_iowrite32(orvan_os_iomap* map, uint32_t offset, uint32_t value) { Reach(map)->Write32(offset, value); }

void orvan_os_ioread_bytes(orvan_os_iomap* map, uint32_t offset, void* buffer, uint32_t length)
{
    Reach(map)->ReadBytes(offset, static_cast<uint8_t*>(buffer), length);
}

void orvan_os_iowrite_bytes(orvan_os_iomap* map, uint32_t offset, const void* buffer, uint32_t length)
{
    Reach(map)->WriteBytes(offset, static_cast<const uint8_t*>(buffer), length);
}

// ---- Timers --------------------------------------------------------------------------------------------

t_status t_os_timer_create(t_os_timer* timer, orvan_os_device* device, t_os_timer_fn expired, void* context)
{
    HostDevice::Impl& impl = Dev(device).I();
    impl.timers.emplace_back();
    HostTimer& t = impl.timers.back();
    t.fn = expired;
    t.context = context;
    // Captures the list element by reference, and the handle points to it too: the timer has to
    // stay in place as long as it can expire.
    t.entry.expiry = [&t] { t.fn(t.context); };
    timer->handle = &t;
    return ORVAN_STATUS_SUCCESS;
}

int t_os_timer_start(t_os_timer* timer, uint32_t milliseconds)
{
    auto* t = static_cast<HostTimer*>(timer->handle);
    // Read before Arm, which changes it. The result is 1 when the timer was idle and 0 when a
    // pending expiry was replaced.
    const bool was = t->entry.armed;
    // Widened before multiplying: 5,000,000 ms become 5,000,000,000, which no longer fits 32 bits.
    Host::Current().Exec().Arm(t->entry, uint64_t{milliseconds} * 1000u);
    return was ? 0 : 1;
}

int t_os_timer_stop(t_os_timer* timer, int wait)
{
    auto* t = static_cast<HostTimer*>(timer->handle);
    // Only records the breach; the stop below still goes ahead with the wait flag as given.
    if (wait && This().expiring == &t->entry)
        Breach("timer stop with wait from the timer's own expiry");
    return Host::Current().Exec().Disarm(t->entry, wait != 0) ? 1 : 0;
}

// ---- Work items ---------------------------------------------------------------------------------------

t_status t_os_work_create(t_os_work* work, orvan_os_device* device, t_os_work_fn run, void* context)
{
    HostDevice::Impl& impl = Dev(device).I();
    impl.works.emplace_back();
    HostWork& w = impl.works.back();
    // All work items of a device are posted to the one strand of that device.
    w.strand = &impl.strand;
    w.fn = run;
    w.context = context;
    work->handle = &w;
    return ORVAN_STATUS_SUCCESS;
}

void t_os_work_enqueue(t_os_work* work)
{
    auto* w = static_cast<HostWork*>(work->handle);
    // An item already queued is not queued twice: two calls before it runs lead to one run.
    if (w->deleted || w->queued.exchange(true))
        return;
    Host::Current().Exec().Post(*w->strand, [w] {
        // Cleared before the function is called, so an enqueue made while it runs leads to another
        // run and is not lost.
        w->queued = false;
        if (!w->deleted)
            w->fn(w->context);
    });
}

void t_os_work_delete(t_os_work* work)
{
    auto* w = static_cast<HostWork*>(work->handle);
    // Only marks the item: one still queued finds the mark and skips its function, while one
    // already running is not waited for. The element itself stays, since a posted call still
    // points to it.
    if (w)
        w->deleted = true;
}

// ---- Interrupt ----------------------------------------------------------------------------------------------

t_status t_os_irq_create(t_os_irq* irq, orvan_os_device* device, t_os_isr_fn isr, t_os_dpc_fn dpc, void* context)
{
    HostDevice::Impl& impl = Dev(device).I();
    impl.irqs.emplace_back();
    HostIrq& i = impl.irqs.back();
    i.isr = isr;
    i.dpc = dpc;
    i.context = context;
    // A plain pointer; the clock is kept alive by the simulated device, not by the interrupt.
    i.board = Dev(device).Pci().clock.get();
    irq->handle = &i;
    return ORVAN_STATUS_SUCCESS;
}

void t_os_irq_queue_dpc(t_os_irq* irq)
{
    auto* i = static_cast<HostIrq*>(irq->handle);
    // Interrupts that arrive before the DPC has run share one DPC.
    if (i->dpcQueued.exchange(true))
        return;
    // The call holds its own copy of gate and looks at it before it touches the interrupt. As the
    // gate's mutex is held through the DPC, whoever closes the gate under that mutex also waits
    // for a running DPC to end.
    Host::Current().Exec().PostDpc(
        [i, gate = i->gate] {
            std::lock_guard<std::mutex> open(gate->mutex);
            if (!gate->open)
                return;
            // Cleared before the DPC runs, so that an interrupt arriving during it queues the next
            // one.
            i->dpcQueued = false;
            i->dpc(i->context);
        },
        i->board);
}

void t_os_irq_lock(t_os_irq* irq)
{
    static_cast<HostIrq*>(irq->handle)->lock.lock();
    // Counted like a spin lock, but the level and the ranks are not changed here.
    ++This().spinlocks;
}

void t_os_irq_unlock(t_os_irq* irq)
{
    --This().spinlocks;
    static_cast<HostIrq*>(irq->handle)->lock.unlock();
}

// ---- User memory ----------------------------------------------------------------------------------------------

uint32_t t_os_usermem_lock(t_os_usermem* mem, uintptr_t user_address, uint32_t size)
{
    ClientThread* client = This().client;
    // Only a client thread has user memory to lock. On each failure mem is left unwritten, so its
    // earlier contents must not be taken for a lock.
    if (!client || size == 0)
        return ApiMemoryError;
    std::shared_ptr<void> keeper;
    uint8_t* local = client->Process().Translate(user_address, size, keeper);
    if (!local) {
        // What probing a range the process has not mapped raises.
        if (Host* host = Host::CurrentOrNull()) {
            char line[128];
            std::snprintf(line, sizeof line, "user memory 0x%llx (%u bytes) outside the process's regions: 0xC0000005",
                          static_cast<unsigned long long>(user_address), static_cast<unsigned>(size));
            host->AddTrace(ORVAN_TRACE_ERROR, -1, line);
        }
        return ApiMemoryError;
    }
    // The lock holds the range's keeper until it ends.
    mem->handle = keeper ? new std::shared_ptr<void>(std::move(keeper)) : nullptr;
    mem->base = local;
    mem->size = size;
    return ApiSuccess;
}

void t_os_usermem_unlock(t_os_usermem* mem)
{
    // Deleting null does nothing, so a range without a keeper, or one unlocked before, passes
    // here. With base cleared, later copies are refused.
    delete static_cast<std::shared_ptr<void>*>(mem->handle);
    mem->handle = nullptr;
    mem->base = nullptr;
    mem->size = 0;
}

uint32_t t_os_usermem_size(const t_os_usermem* mem) { return mem->size; }

static bool UserRange(const t_os_usermem* mem, uint32_t offset, uint32_t length)
{
    // The offset is checked first so that the subtraction cannot wrap. With size 4096, offset 4000
    // leaves 96 bytes, so a length of 200 is refused; adding offset and length instead could
    // overflow 32 bits.
    return mem->base && offset <= mem->size && length <= mem->size - offset;
}

int t_os_usermem_copy_to(t_os_usermem* mem, uint32_t offset, const void* source, uint32_t length)
{
    // All or nothing: a range that does not fit copies no byte and returns 0.
    if (!UserRange(mem, offset, length))
        return 0;
    std::memcpy(mem->base + offset, source, length);
    return 1;
}

int t_os_usermem_copy_from(t_os_usermem* mem, uint32_t offset, void* destination, uint32_t length)
{
    if (!UserRange(mem, offset, length))
        return 0;
    std::memcpy(destination, mem->base + offset, length);
    return 1;
}

} // extern "C"
