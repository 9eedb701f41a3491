// The bridge filter core's OS interface in user space: device objects and
// their stacks, requests and their completion, events and the remove lock,
// the interface registry and the interrupt time.
#include "encf_host_internal.hpp"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

namespace orvan::encf_host {

namespace {
std::atomic<int> g_liveDevices{0};
std::atomic<int> g_liveRequests{0};
std::atomic<InterruptClock*> g_clock{nullptr};

struct InterfaceEntry {
    const encf_device* physical = nullptr;
    bool enabled = false;
};
std::mutex g_interfaceMutex;
std::map<std::string, InterfaceEntry> g_interfaces;

[[noreturn]] void Fatal(const char* text)
{
    std::fprintf(stderr, "bridge filter OS layer: %s\n", text);
    std::abort();
}

std::atomic_ref<int32_t> Atomic(int32_t& value) { return std::atomic_ref<int32_t>(value); }
} // namespace

uint64_t MonotonicInterruptClock::nowTicks() const
{
    const auto since = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(since).count() / 100);
}

void SetInterruptClock(InterruptClock* clock) { g_clock.store(clock); }

InterruptClock& ActiveInterruptClock()
{
    static MonotonicInterruptClock monotonic;
    InterruptClock* clock = g_clock.load();
    return clock ? *clock : monotonic;
}

int LiveDeviceObjects() { return g_liveDevices.load(); }
int LiveRequests() { return g_liveRequests.load(); }

namespace detail {

HostDevice* NewDevice(encf_driver* driver, uint32_t extensionSize, uint32_t flags)
{
    auto* host = new HostDevice;
    const size_t units = (extensionSize + sizeof(std::max_align_t) - 1) / sizeof(std::max_align_t);
    if (units) {
        host->extension.reset(new std::max_align_t[units]);
        std::memset(host->extension.get(), 0, units * sizeof(std::max_align_t));
    }
    host->device.driver = driver;
    host->device.extension = host->extension.get();
    host->device.flags = flags;
    host->device.stack_size = 1;
    host->device.os_context = host;
    g_liveDevices.fetch_add(1);
    return host;
}

void Reference(encf_device* device) { static_cast<HostDevice*>(device->os_context)->references.fetch_add(1); }

void Dereference(encf_device* device)
{
    auto* host = static_cast<HostDevice*>(device->os_context);
    if (host->references.fetch_sub(1) == 1) {
        delete host;
        g_liveDevices.fetch_sub(1);
    }
}

std::mutex& TreeMutex()
{
    static std::mutex mutex;
    return mutex;
}

HostIrp* NewIrp(int8_t stackCount)
{
    if (stackCount < 1)
        Fatal("a request needs at least one stack location");
    auto* host = new HostIrp;
    host->stack.assign(static_cast<size_t>(stackCount), encf_stack_location{});
    host->irp.stack = host->stack.data();
    host->irp.stack_count = stackCount;
    host->irp.current_location = static_cast<int8_t>(stackCount + 1);
    host->irp.os_context = host;
    g_liveRequests.fetch_add(1);
    return host;
}

void FreeIrp(HostIrp* irp)
{
    delete irp;
    g_liveRequests.fetch_sub(1);
}

ConstructionFaults& ThreadFaults()
{
    thread_local ConstructionFaults faults;
    return faults;
}

bool InterfaceEnabled(const std::string& link)
{
    std::lock_guard lock(g_interfaceMutex);
    const auto found = g_interfaces.find(link);
    return found != g_interfaces.end() && found->second.enabled;
}

} // namespace detail
} // namespace orvan::encf_host

using namespace orvan::encf_host;
using namespace orvan::encf_host::detail;

extern "C" {

encf_status encf_os_create_device(encf_driver* driver, uint32_t extension_size, uint32_t device_type,
                                  uint32_t characteristics, int exclusive, encf_device** device)
{
    (void)exclusive;
    if (ThreadFaults().failCreate)
        return ENCF_STATUS_INSUFFICIENT_RESOURCES;
    HostDevice* host = NewDevice(driver, extension_size, ENCF_DO_DEVICE_INITIALIZING);
    host->device.device_type = device_type;
    host->device.characteristics = characteristics;
    *device = &host->device;
    return ENCF_STATUS_SUCCESS;
}

void encf_os_delete_device(encf_device* device) { Dereference(device); }

encf_device* encf_os_attach_device_to_device_stack(encf_device* source, encf_device* target)
{
    if (ThreadFaults().failAttach)
        return nullptr;
    std::lock_guard lock(TreeMutex());
    encf_device* top = target;
    while (top->attached_device)
        top = top->attached_device;
    top->attached_device = source;
    source->stack_size = static_cast<int8_t>(top->stack_size + 1);
    return top;
}

void encf_os_detach_device(encf_device* target)
{
    std::lock_guard lock(TreeMutex());
    target->attached_device = nullptr;
}

encf_irp* encf_os_build_synchronous_request(uint8_t major_function, encf_device* target, encf_os_event* event,
                                            encf_io_status* io_status)
{
    HostIrp* host = NewIrp(target->stack_size);
    host->event = event;
    host->ioStatus = io_status;
    host->freeOnCompletion = true;
    encf_irp_next_stack(&host->irp)->major_function = major_function;
    return &host->irp;
}

encf_status encf_os_call_driver(encf_device* device, encf_irp* irp)
{
    if (--irp->current_location <= 0)
        Fatal("a request ran out of stack locations");
    encf_stack_location* stack = encf_irp_current_stack(irp);
    stack->device = device;
    const uint8_t major = stack->major_function;
    encf_dispatch_fn dispatch = major < ENCF_IRP_MJ_COUNT ? device->driver->major_function[major] : nullptr;
    if (!dispatch) {
        irp->io_status.status = ENCF_STATUS_INVALID_DEVICE_REQUEST;
        irp->io_status.information = 0;
        encf_os_complete_request(irp);
        return ENCF_STATUS_INVALID_DEVICE_REQUEST;
    }
    return dispatch(device, irp);
}

void encf_os_complete_request(encf_irp* irp)
{
    while (irp->current_location <= irp->stack_count) {
        encf_stack_location* stack = encf_irp_current_stack(irp);
        const uint8_t control = stack->control;
        const encf_completion_fn routine = stack->completion_routine;
        void* context = stack->context;
        irp->pending_returned = (control & ENCF_SL_PENDING_RETURNED) != 0;
        std::memset(stack, 0, sizeof *stack);
        irp->current_location++;
        const bool above = irp->current_location <= irp->stack_count;
        const encf_status status = irp->io_status.status;
        const bool invoke = routine && ((irp->cancel && (control & ENCF_SL_INVOKE_ON_CANCEL)) ||
                                        (ENCF_SUCCESS(status) && (control & ENCF_SL_INVOKE_ON_SUCCESS)) ||
                                        (!ENCF_SUCCESS(status) && (control & ENCF_SL_INVOKE_ON_ERROR)));
        if (invoke) {
            encf_device* device = above ? encf_irp_current_stack(irp)->device : nullptr;
            if (routine(device, irp, context) == ENCF_STATUS_MORE_PROCESSING_REQUIRED)
                return;
        } else if (irp->pending_returned && above) {
            encf_irp_mark_pending(irp);
        }
    }
    auto* host = static_cast<HostIrp*>(irp->os_context);
    if (host->ioStatus)
        *host->ioStatus = irp->io_status;
    encf_os_event* event = host->event;
    if (host->freeOnCompletion)
        FreeIrp(host);
    if (event)
        encf_os_event_set(event);
}

void encf_os_start_next_power_irp(encf_irp* irp) { (void)irp; }

encf_status encf_os_power_call_driver(encf_device* device, encf_irp* irp) { return encf_os_call_driver(device, irp); }

void* encf_os_map_mdl(encf_mdl* mdl) { return mdl ? mdl->address : nullptr; }

void encf_os_event_init(encf_os_event* event, int type, int signalled)
{
    event->type = type;
    Atomic(event->signalled).store(signalled ? 1 : 0);
}

void encf_os_event_set(encf_os_event* event)
{
    Atomic(event->signalled).store(1);
    Atomic(event->signalled).notify_all();
}

void encf_os_event_wait(encf_os_event* event)
{
    auto signalled = Atomic(event->signalled);
    for (;;) {
        if (event->type == ENCF_SYNCHRONIZATION_EVENT) {
            int32_t set = 1;
            if (signalled.compare_exchange_strong(set, 0))
                return;
        } else if (signalled.load()) {
            return;
        }
        signalled.wait(0);
    }
}

void encf_os_remove_lock_init(encf_os_remove_lock* lock)
{
    Atomic(lock->removed).store(0);
    Atomic(lock->io_count).store(1);
    encf_os_event_init(&lock->remove_event, ENCF_NOTIFICATION_EVENT, 0);
}

encf_status encf_os_remove_lock_acquire(encf_os_remove_lock* lock, const void* tag)
{
    Atomic(lock->io_count).fetch_add(1);
    if (Atomic(lock->removed).load()) {
        encf_os_remove_lock_release(lock, tag);
        return ENCF_STATUS_DELETE_PENDING;
    }
    return ENCF_STATUS_SUCCESS;
}

void encf_os_remove_lock_release(encf_os_remove_lock* lock, const void* tag)
{
    (void)tag;
    if (Atomic(lock->io_count).fetch_sub(1) == 1)
        encf_os_event_set(&lock->remove_event);
}

void encf_os_remove_lock_release_and_wait(encf_os_remove_lock* lock, const void* tag)
{
    Atomic(lock->removed).store(1);
    encf_os_remove_lock_release(lock, tag); // the remove request's own hold
    encf_os_remove_lock_release(lock, tag); // the hold taken at initialisation
    encf_os_event_wait(&lock->remove_event);
}

encf_status encf_os_register_device_interface(encf_device* physical, const encf_guid* class_guid, const char* reference,
                                              encf_link_name* link)
{
    auto* host = static_cast<HostDevice*>(physical->os_context);
    char guid[40];
    std::snprintf(guid, sizeof guid, "{%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x}", class_guid->data1,
                  class_guid->data2, class_guid->data3, class_guid->data4[0], class_guid->data4[1],
                  class_guid->data4[2], class_guid->data4[3], class_guid->data4[4], class_guid->data4[5],
                  class_guid->data4[6], class_guid->data4[7]);
    std::string text = "\\??\\" + host->name + "#" + guid;
    if (reference && *reference)
        text += std::string("\\") + reference;
    {
        std::lock_guard lock(g_interfaceMutex);
        g_interfaces[text].physical = physical;
    }
    link->buffer = new char[text.size() + 1];
    std::memcpy(link->buffer, text.c_str(), text.size() + 1);
    link->length = static_cast<uint16_t>(text.size());
    link->maximum_length = static_cast<uint16_t>(text.size() + 1);
    return ENCF_STATUS_SUCCESS;
}

encf_status encf_os_set_device_interface_state(const encf_link_name* link, int enable)
{
    if (!link->buffer)
        return ENCF_STATUS_INVALID_PARAMETER;
    std::lock_guard lock(g_interfaceMutex);
    const auto found = g_interfaces.find(link->buffer);
    if (found == g_interfaces.end())
        return static_cast<encf_status>(0xC0000034); // object name not found
    found->second.enabled = enable != 0;
    return ENCF_STATUS_SUCCESS;
}

void encf_os_free_link_name(encf_link_name* link)
{
    if (!link->buffer)
        return;
    {
        std::lock_guard lock(g_interfaceMutex);
        g_interfaces.erase(link->buffer);
    }
    delete[] link->buffer;
    link->buffer = nullptr;
    link->length = link->maximum_length = 0;
}

uint64_t encf_os_query_interrupt_time(void) { return ActiveInterruptClock().Query(); }

} // extern "C"
