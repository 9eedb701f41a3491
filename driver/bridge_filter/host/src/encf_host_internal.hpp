// What the bridge filter's OS layer keeps of device objects and requests.
#pragma once

#include "encf_host.hpp"

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct encf_mdl {
    uint8_t* address = nullptr;
    uint32_t length = 0;
};

namespace orvan::encf_host::detail {

struct HostDevice {
    encf_device device{};
    std::unique_ptr<std::max_align_t[]> extension;
    // The creation's reference plus one per request in flight from the
    // layer's entry points: deletion frees the object at the last one.
    std::atomic<int> references{1};
    std::string name;
};

HostDevice* NewDevice(encf_driver* driver, uint32_t extensionSize, uint32_t flags);
void Reference(encf_device* device);
void Dereference(encf_device* device);
// Guards every device's attached_device link.
std::mutex& TreeMutex();

struct HostIrp {
    encf_irp irp{};
    std::vector<encf_stack_location> stack;
    encf_os_event* event = nullptr;
    encf_io_status* ioStatus = nullptr;
    bool freeOnCompletion = false;
    encf_mdl mdl;
};

HostIrp* NewIrp(int8_t stackCount);
void FreeIrp(HostIrp* irp);

// Faults the next creation or attachment on this thread takes.
struct ConstructionFaults {
    bool failCreate = false;
    bool failAttach = false;
};
ConstructionFaults& ThreadFaults();

// The registered device interfaces.
bool InterfaceEnabled(const std::string& link);

} // namespace orvan::encf_host::detail
