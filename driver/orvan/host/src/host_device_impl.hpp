// What the host keeps for one device: its framework objects and the
// structures the core's OS calls reach.
#pragma once

#include "orvan_host.hpp"

#include <list>

struct orvan_os_device {
    orvan::host::HostDevice* self;
};

struct orvan_os_resource_list {
    std::vector<orvan_os_resource> items;
};

struct orvan_os_iomap {
    const simpci::Bar* bar;
    uint32_t length;
    std::shared_ptr<simpci::BoardClock> clock; // the board's own clock, if it has one
};

namespace orvan::host {

// Makes a client the current one for a scope (requests and file events).
class ClientScope {
public:
    explicit ClientScope(ClientThread* thread);
    ~ClientScope();

private:
    ClientThread* saved_;
};

struct HostTimer {
    TimerEntry entry;
    t_os_timer_fn fn = nullptr;
    void* context = nullptr;
};

struct HostWork {
    Strand* strand = nullptr;
    std::atomic<bool> queued{false};
    t_os_work_fn fn = nullptr;
    void* context = nullptr;
    bool deleted = false;
};

// Lets a queued DPC of a device that is going run no more: the DPC holds
// the gate while it runs, and the device's cleanup closes it.
struct DpcGate {
    std::mutex mutex;
    bool open = true;
};

struct HostIrq {
    std::shared_ptr<DpcGate> gate = std::make_shared<DpcGate>();
    t_os_isr_fn isr = nullptr;
    t_os_dpc_fn dpc = nullptr;
    void* context = nullptr;
    std::mutex lock; // the interrupt lock
    std::atomic<bool> dpcQueued{false};
    const simpci::Clock* board = nullptr; // the simulated board whose interrupt it is, if any
};

struct HostDevice::Impl {
    orvan_os_device os{};
    std::unique_ptr<uint8_t[]> contextStorage;
    void* context = nullptr;
    bool deleted = false;
    orvan_os_resource_list resources;
    Strand strand;
    std::list<HostTimer> timers;
    std::list<HostWork> works;
    std::list<HostIrq> irqs;
    std::list<orvan_os_iomap> maps;
};

} // namespace orvan::host
