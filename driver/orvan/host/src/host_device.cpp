// A simulated board as the framework would present it to the driver core.
#include "orvan_host.hpp"

#include "host_device_impl.hpp"
#include "host_levels.hpp"

#include "orvan_device.h"
#include "orvan_ioctl_dispatch.h"
#include "t_board.h"
#include "t_i2c.h"

#include <algorithm>
#include <cstring>

namespace orvan::host {

namespace {
// Requests that arrive while the device is not working.
constexpr t_status kStatusDeviceNotReady = static_cast<t_status>(0xC00000A3);
} // namespace

void RequestTurns::Take()
{
    std::unique_lock<std::mutex> lock(mutex_);
    // Turns go strictly by arrival: with serving_ at 4, tickets 4, 5 and 6 enter one after
    // another. A drawn ticket must be followed by a Give, or the queue stands still.
    const uint64_t ticket = issued_++;
    if (serving_ != ticket && This().blocking) {
        // Behind another request: the serving thread's notice is told first.
        lock.unlock();
        // Called without the mutex, so Give can go on meanwhile. The ticket keeps the place, and
        // the wait below sees a turn that has already come.
        NoteBlocking();
        lock.lock();
    }
    next_.wait(lock, [&] { return serving_ == ticket; });
}

void RequestTurns::Give()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ++serving_;
    }
    // All waiters share one condition variable and only one holds the right ticket, so waking a
    // single one could wake the wrong one.
    next_.notify_all();
}

void HostDevice::ForwardToManualQueue()
{
    ThreadState& state = This();
    // Nothing to give up when this thread serves no request, or when the request is parked
    // already; a second Give would let two requests in at once.
    if (!state.device || state.parked)
        return;
    HostDevice& device = *state.device;
    {
        std::lock_guard<std::mutex> lock(device.parkedMutex_);
        // Entered before the turn is given, so a request or close that follows already finds it in
        // AlertParked.
        device.parked_.emplace(state.file, state.client);
    }
    state.parked = true;
    device.turns_.Give();
}

void HostDevice::RetrieveFromManualQueue()
{
    ThreadState& state = This();
    if (!state.device || !state.parked)
        return;
    HostDevice& device = *state.device;
    // The request draws a new ticket and queues behind those that came meanwhile. Its entry stays
    // listed and parkedMutex_ stays free during this wait, so a close can still alert it.
    device.turns_.Take();
    state.parked = false;
    std::lock_guard<std::mutex> lock(device.parkedMutex_);
    // Several threads may be parked on one file, so the client picks the entry. Only one is
    // erased, and the break is needed because the iterator is no longer valid.
    for (auto it = device.parked_.lower_bound(state.file); it != device.parked_.end() && it->first == state.file;
         ++it)
        if (it->second == state.client) {
            device.parked_.erase(it);
            break;
        }
}

size_t HostDevice::ParkedRequests() const
{
    std::lock_guard<std::mutex> lock(parkedMutex_);
    return parked_.size();
}

void SetNode(HostDevice& device, const char* name) { device.nodeName_ = name; }
void SetQueue(HostDevice& device) { device.queue_ = true; }

HostDevice::HostDevice(Host& host, simpci::Device pci) : host_(host), pci_(std::move(pci)), impl_(new Impl)
{
    impl_->os.self = this;
    impl_->strand.name = "device";
    // The board's DPCs and work items are its own: a settle on its clock
    // waits for them and for no other board's.
    impl_->strand.board = pci_.clock.get();
    // Shared with the interrupt callbacks, so one that runs after the device has gone finds a null
    // pointer instead of freed memory.
    alive_ = std::make_shared<Alive>();
    alive_->device = this;
    if (pci_.interrupt) {
        std::shared_ptr<Alive> alive = alive_;
        Host* owner = &host_;
        const simpci::Clock* board = pci_.clock.get();
        pci_.interrupt->Connect([alive, owner, board] {
            owner->Exec().PostDpc(
                [alive] {
                    // Held for the whole service, which is how Stop and Cleanup, taking the same
                    // mutex, wait for it to end.
                    std::lock_guard<std::mutex> lock(alive->mutex);
                    if (alive->device && !alive->released)
                        alive->device->ServiceInterrupt();
                },
                board);
        });
    }
}

// After RemoveDevice this is a second Cleanup, which returns early.
HostDevice::~HostDevice() { Cleanup(); }

void HostDevice::ServiceInterrupt()
{
    // A line still high after a pass is served again, as for a level-triggered interrupt. The
    // limit keeps a line that never drops from holding the thread.
    for (unsigned i = 0; i < kInterruptRepeats; ++i) {
        if (!RaiseInterrupt() || !pci_.interrupt || !pci_.interrupt->Level())
            return;
    }
}

int32_t HostDevice::Number() const { return core_ ? orvan_device_number(core_) : -1; }

void HostDevice::Add()
{
    LevelScope level(Level::Passive);
    ClientScope system(nullptr);
    addStatus_ = orvan_evt_device_add(&host_.Driver(), &impl_->os, &core_);
    // The core may also ask for deletion while its add returns success, so both are looked at.
    if (!ORVAN_SUCCESS(addStatus_) || impl_->deleted)
        state_ = DeviceState::Removed;
}

void HostDevice::Cleanup()
{
    // No interrupt of the board reaches the driver from here on: the line is
    // cut, a service or DPC under way ends before the gates close, and the
    // work items they queued run before the core goes.
    if (pci_.interrupt)
        pci_.interrupt->Disconnect();
    {
        std::lock_guard<std::mutex> lock(alive_->mutex);
        alive_->device = nullptr;
    }
    for (HostIrq& irq : impl_->irqs) {
        std::lock_guard<std::mutex> lock(irq.gate->mutex);
        irq.gate->open = false;
    }
    // Ends a repeated call. A failed add that left a context behind still goes on, so that the
    // context is freed.
    if (state_ == DeviceState::Removed && !core_ && !impl_->context)
        return;
    // Must come while the core exists, since Close does nothing without it. Each file is closed as
    // the thread that opened it.
    for (auto& file : files_)
        if (!file->closed_)
            Close(file.get(), file->opener_);
    host_.Exec().Drain(impl_->strand);
    if (core_) {
        ClientScope system(nullptr);
        orvan_evt_device_cleanup(core_);
        core_ = nullptr;
    }
    Executor& exec = host_.Exec();
    // The executor lets go of the timers and the strand before the lists that own the timers and
    // work items are cleared.
    for (HostTimer& timer : impl_->timers)
        exec.Forget(timer.entry);
    exec.ForgetStrand(impl_->strand);
    impl_->timers.clear();
    impl_->works.clear();
    impl_->irqs.clear();
    impl_->contextStorage.reset();
    impl_->context = nullptr;
    state_ = DeviceState::Removed;
}

t_status HostDevice::Start()
{
    // Released is allowed as well, so a stopped device can start again; from LowPower the way back
    // is PowerUp.
    if (!core_ || (state_ != DeviceState::Added && state_ != DeviceState::Released))
        return ORVAN_STATUS_UNSUCCESSFUL;
    ClientScope system(nullptr);
    {
        std::lock_guard<std::mutex> lock(alive_->mutex);
        alive_->released = false;
    }
    // Built anew at each start; otherwise a restart would hand the core its resources twice.
    impl_->resources.items.clear();
    for (const simpci::Resource& r : pci_.Resources())
        impl_->resources.items.push_back({static_cast<uint32_t>(r.type), r.start, r.length});
    t_status status = orvan_evt_prepare_hardware(core_, &impl_->resources);
    if (!ORVAN_SUCCESS(status))
        return status;
    // Set before the power-up, so that if d0 entry fails, Stop still releases the hardware.
    state_ = DeviceState::Prepared;
    status = orvan_evt_d0_entry(core_);
    if (!ORVAN_SUCCESS(status))
        return status;
    state_ = DeviceState::Working;
    return ORVAN_STATUS_SUCCESS;
}

t_status HostDevice::PowerDown()
{
    if (state_ != DeviceState::Working)
        return ORVAN_STATUS_UNSUCCESSFUL;
    // Waits until no request holds the queue. Parked requests have given up their turn and do not
    // delay this. The state changes before the turn is given, so the next request sees LowPower.
    turns_.Take();
    {
        ClientScope system(nullptr);
        orvan_evt_d0_exit(core_);
        state_ = DeviceState::LowPower;
    }
    turns_.Give();
    return ORVAN_STATUS_SUCCESS;
}

t_status HostDevice::PowerUp()
{
    if (state_ != DeviceState::LowPower)
        return ORVAN_STATUS_UNSUCCESSFUL;
    ClientScope system(nullptr);
    const t_status status = orvan_evt_d0_entry(core_);
    if (ORVAN_SUCCESS(status))
        state_ = DeviceState::Working;
    return status;
}

t_status HostDevice::Stop()
{
    if (!core_)
        return ORVAN_STATUS_UNSUCCESSFUL;
    // PowerDown leaves LowPower, which the test below accepts. A device still in Prepared has no
    // d0 exit to run.
    if (state_ == DeviceState::Working)
        PowerDown();
    if (state_ != DeviceState::LowPower && state_ != DeviceState::Prepared)
        return ORVAN_STATUS_UNSUCCESSFUL;
    ClientScope system(nullptr);
    {
        // Waits for an interrupt being serviced and keeps later ones off the
        // registers the release unmaps.
        std::lock_guard<std::mutex> lock(alive_->mutex);
        alive_->released = true;
    }
    const t_status status = orvan_evt_release_hardware(core_, &impl_->resources);
    state_ = DeviceState::Released;
    return status;
}

HostFile* HostDevice::Open(ClientThread& thread)
{
    // The node name and the queue come from the core through SetNode and SetQueue; without both
    // there is nothing to open.
    if (!core_ || !queue_ || nodeName_.empty())
        return nullptr;
    ClientScope client(&thread);
    if (!ORVAN_SUCCESS(orvan_evt_file_create(core_)))
        return nullptr;
    files_.push_back(std::unique_ptr<HostFile>(new HostFile(*this, thread)));
    return files_.back().get();
}

void HostDevice::Close(HostFile* file, ClientThread& thread)
{
    if (!file || file->closed_ || !core_)
        return;
    // Marked first, so new requests on the file are refused and a second Close returns. Parked
    // requests are alerted before the core's cleanup runs.
    file->closed_ = true;
    AlertParked(file);
    ClientScope client(&thread);
    orvan_evt_file_cleanup(core_);
    orvan_evt_file_close(core_);
}

void HostDevice::Close(HostFile* file, const std::vector<ClientThread*>& threads)
{
    if (threads.empty()) {
        Close(file);
        return;
    }
    if (!file || file->closed_ || !core_)
        return;
    file->closed_ = true;
    AlertParked(file);
    {
        ClientScope client(threads.front());
        orvan_evt_file_cleanup(core_);
    }
    struct t_board* board = orvan_device_ioctl_context(core_)->board;
    // Every thread but the last detaches. With threads A, B, C: A runs the cleanup, A and B
    // detach, C runs the close. A single thread does cleanup and close, and the loop does not run.
    for (size_t i = 0; i + 1 < threads.size(); ++i) {
        ClientScope client(threads[i]);
        if (board && board->i2c)
            t_i2c_txn_detach_current(board->i2c);
    }
    ClientScope client(threads.back());
    orvan_evt_file_close(core_);
}

IoctlResult HostDevice::Ioctl(HostFile* file, uint32_t code, const void* in, size_t inLength, void* out,
                              size_t outLength, ClientThread& thread)
{
    IoctlResult result;
    if (!file || file->closed_ || !core_ || !queue_) {
        result.status = ORVAN_STATUS_INVALID_PARAMETER;
        return result;
    }
    // The sequential queue's turn; a wait of the handler gives it up meanwhile.
    turns_.Take();
    struct Serving {
        HostDevice& device;
        ThreadState& state;
        Serving(HostDevice& d, const HostFile* file) : device(d), state(This())
        {
            // The queue functions are static and find the request through these thread fields.
            state.device = &d;
            state.file = file;
            state.parked = false;
        }
        // Gives the turn back on every way out, early returns included. A handler that parked must
        // have called RetrieveFromManualQueue by then, so that the turn is its own again.
        ~Serving()
        {
            state.device = nullptr;
            state.file = nullptr;
            device.turns_.Give();
        }
    } serving(*this, file);
    // Tested only once the turn is held, because the device may have powered down while this
    // request waited.
    if (state_ != DeviceState::Working) {
        result.status = kStatusDeviceNotReady;
        return result;
    }
    // One system buffer for both directions, as for a buffered request.
    std::vector<uint8_t> system(std::max(inLength, outLength));
    // The buffer starts zeroed: 16 bytes in and 64 out give 64 bytes, of which the last 48 are
    // zero.
    if (in && inLength)
        std::memcpy(system.data(), in, inLength);
    orvan_completion completion{};
    {
        ClientScope client(&thread);
        LevelScope level(Level::Passive);
        try {
            orvan_evt_io_device_control(core_, code, in ? system.data() : nullptr, inLength,
                                        out ? system.data() : nullptr, outLength, &completion);
        } catch (...) {
            // A C++ exception must not leave the request without a result, so the core fills in
            // the completion, still as the same client.
            orvan_evt_io_exception(core_, code, Host::kCxxExceptionCode, &completion);
        }
    }
    result.status = completion.status;
    result.information = completion.information;
    if (ORVAN_SUCCESS(completion.status) && out) {
        // Clipped to the caller's buffer: with outLength 64, an information of 16 copies 16 bytes
        // and one of 80 copies 64, while the result still reports 80.
        std::memcpy(out, system.data(), std::min<size_t>(outLength, completion.information));
        result.copiedBack = true;
    }
    return result;
}

void HostDevice::AlertParked(const HostFile* file)
{
    // Alert takes the waiter's mutex inside this one, so a waiter must not reach for parkedMutex_
    // while holding its own.
    std::lock_guard<std::mutex> lock(parkedMutex_);
    for (auto it = parked_.lower_bound(file); it != parked_.end() && it->first == file; ++it)
        it->second->Alert();
}

bool HostDevice::RaiseInterrupt()
{
    bool mine = false;
    for (HostIrq& irq : impl_->irqs) {
        std::lock_guard<std::mutex> lock(irq.lock);
        LevelScope level(Level::Device);
        // The call stands left of the ||, so every routine runs even after one has claimed the
        // interrupt; the other way round, the rest would be skipped.
        mine = irq.isr(irq.context) != 0 || mine;
    }
    return mine;
}

} // namespace orvan::host
