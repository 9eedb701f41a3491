// The user-space OS layer of the bridge filter, and the entry point a host
// program builds an enclosure bridge's device stack with.
//
// A bridge's stack is its physical device object (the simulated bridge's
// driver: it answers QUERY_INTERFACE with a bus interface over the bridge's
// configuration space, create and close, plug and play and power, and
// refuses control requests with STATUS_INVALID_DEVICE_REQUEST), plus the
// bridge filter when the bridge's filter list names it. The layer gives the
// filter core its device objects, requests with stack locations and
// completion routines, the remove lock (a counter and an event), the
// interface registry and the interrupt time.
#pragma once

#include "encf_filter.h"
#include "sim_enc_bridge.hpp"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace orvan::encf_host {

// The interrupt time the filter reads (100-ns units). Also the simulated
// bridges' clock.
class InterruptClock : public simpci::TickClock {
public:
    // The time the filter reads; a virtual clock moves on at every query.
    virtual uint64_t Query() = 0;
};

// The monotonic clock of the machine.
class MonotonicInterruptClock final : public InterruptClock {
public:
    uint64_t Query() override { return nowTicks(); }
    uint64_t nowTicks() const override;
};

// Virtual time: every query by the filter moves it on by a step (the cost of
// one poll), and tests move it on themselves.
class VirtualInterruptClock final : public InterruptClock {
public:
    explicit VirtualInterruptClock(uint64_t stepPerQuery = 10) : step_(stepPerQuery) {}
    uint64_t Query() override { return now_.fetch_add(step_) + step_; }
    uint64_t nowTicks() const override { return now_.load(); }
    void Advance(uint64_t ticks) { now_.fetch_add(ticks); }
    uint64_t Queries() const { return now_.load() / (step_ ? step_ : 1); }

private:
    std::atomic<uint64_t> now_{0};
    const uint64_t step_;
};

// The clock the filter reads from now on (null: the monotonic clock). The
// caller keeps it alive while it is installed.
void SetInterruptClock(InterruptClock* clock);
InterruptClock& ActiveInterruptClock();

// Status of a request to a device that is not there (no stack, no interface).
constexpr int32_t kStatusNoSuchDevice = static_cast<int32_t>(0xC000000E);

struct IoResult {
    int32_t status = 0;
    uint32_t information = 0;
};

// The filter-list test the stack is built with: an entry that names the
// filter, whole and without regard to case.
bool FilterListNamesFilter(const std::vector<std::string>& upperFilters);
// The entries of a REG_MULTI_SZ value (bytes as stored, single-byte text).
std::vector<std::string> ParseMultiSz(const std::vector<uint8_t>& bytes);

// Faults of a stack's construction and of the bridge's driver.
struct StackOptions {
    // The filter's device object cannot be created / attached.
    bool failFilterCreate = false;
    bool failFilterAttach = false;
    // Flags and characteristics of the bridge's own device object.
    uint32_t lowerFlags = ENCF_DO_BUFFERED_IO | ENCF_DO_POWER_PAGABLE | 0x00000008u;
    uint32_t lowerCharacteristics = 0;
    // The bridge's driver does not answer QUERY_INTERFACE.
    bool noBusInterface = false;
};

// What reached the bridge's own driver.
struct LowerCounts {
    unsigned creates = 0;
    unsigned closes = 0;
    unsigned deviceControls = 0;
    unsigned queryInterfaces = 0;
    unsigned starts = 0;
    unsigned removes = 0;
    int interfaceReferences = 0; // references minus dereferences
};

// One enclosure bridge's device stack.
class BridgeStack {
public:
    // Builds the stack and runs the filter's add device when the filter list
    // names the filter. The bridge outlives the stack.
    BridgeStack(simpci::EnclosureBridge& bridge, const std::vector<std::string>& upperFilters,
                const StackOptions& options = {});
    ~BridgeStack(); // removes the stack when still there
    BridgeStack(const BridgeStack&) = delete;
    BridgeStack& operator=(const BridgeStack&) = delete;

    bool HasFilter() const;
    // The status of the filter's add device (success when no filter was asked for).
    int32_t AddStatus() const { return addStatus_; }

    // Plug and play: start, remove (the stack is gone afterwards), any other
    // minor function.
    int32_t Start();
    int32_t Remove();
    IoResult Pnp(uint8_t minor);
    IoResult Power();
    bool Removed() const;

    // The filter's device interface: its link name (empty without one) and
    // whether it is enabled.
    std::string InterfaceLink() const;
    bool InterfaceEnabled() const;

    // Create and close on the interface (kStatusNoSuchDevice while it is
    // not enabled).
    IoResult Create();
    IoResult Close();
    // A control request on the interface. The request's output buffer (its
    // locked pages) starts as a copy of the input bytes, for the filter's
    // requests carry all their data in the output buffer; out receives the
    // buffer afterwards (its size is the output length).
    IoResult DeviceControl(uint32_t code, const std::vector<uint8_t>& in, std::vector<uint8_t>& out);
    IoResult DeviceControl(uint32_t code, const uint8_t* in, uint32_t inLength, uint8_t* out, uint32_t outLength);

    // For tests.
    LowerCounts Lower() const;
    encf_device* PhysicalDevice() const;
    encf_device* FilterDevice() const; // null without the filter
    ENC_FILTER_EXTENSION* FilterExtension() const;

    struct Pdo;

private:
    IoResult Send(uint8_t major, uint8_t minor, uint32_t code, uint8_t* buffer, uint32_t length, bool needInterface);
    std::unique_ptr<Pdo> pdo_;
    int32_t addStatus_ = 0;
};

// Devices of the layer still alive (leak checks of tests).
int LiveDeviceObjects();
int LiveRequests();

} // namespace orvan::encf_host
