#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace uni {

// One IPv4 address entry of an adapter.
struct NetIfAddress {
    static constexpr int32_t kIpv4 = 1;

    int32_t kind = kIpv4;
    std::string address;  // dotted
    std::string netMask;  // dotted; empty when no mask was found
    std::string reserved; // left empty by the adapter list
};

// One network adapter.
struct NetIfInfo {
    static constexpr int32_t kUp = 0x0001;
    static constexpr int32_t kOperational = 0x0002;
    static constexpr int32_t kListed = 0x0004; // always set
    static constexpr int32_t kNoHardwareAddress = 0x0008;
    static constexpr int32_t kMulticast = 0x1000;

    std::string name;
    uint32_t index = 0;
    int32_t flags = 0;
    std::vector<uint8_t> hardwareAddress;
    std::vector<NetIfAddress> addresses;

    // The hardware address as lower-case hex pairs joined by ":" (empty
    // when there is none).
    std::string getMacText() const;
    // A copy of that entry, or an empty IPv4 entry when out of range.
    NetIfAddress addressAt(size_t index) const;
};

// One prefix of an adapter's prefix list: an IPv4 address (network byte
// order) and a prefix length.
struct NetIfPrefix {
    uint32_t address = 0;
    uint8_t length = 0;
};

// The adapters of the machine in the platform's order; empty on any failure.
std::vector<NetIfInfo> getNetworkInterfaces();

// The net mask (network byte order) of address in the adapter's prefix
// list: 0 unless the list holds address itself as a prefix; otherwise the
// mask of the first prefix (skipping /32 ones unless allowFull) whose
// address equals address AND mask; 0 when none does.
uint32_t prefixMaskFor(const std::vector<NetIfPrefix>& prefixes, uint32_t address, bool allowFull);

// Receives address changes. Kinds: 0 initial, 1 added, 2 deleted, 3
// parameters changed.
class IfNetIfNotifications {
public:
    virtual void notify(uint32_t interfaceIndex, int32_t kind) = 0;
    virtual ~IfNetIfNotifications() = default;
};

// Turns the machine's unicast address changes into calls of a handler, on
// a thread of the platform. The handler is held weakly: the monitor never
// keeps it alive, and a destroyed handler simply hears nothing.
class NetIfMonitor {
public:
    NetIfMonitor();
    // Stops, then lets go of the handler and the registration.
    ~NetIfMonitor();
    NetIfMonitor(const NetIfMonitor&) = delete;
    NetIfMonitor& operator=(const NetIfMonitor&) = delete;

    void setHandler(const std::shared_ptr<IfNetIfNotifications>& handler);
    // Registers for address changes of all families, without an initial
    // notification; nothing when already started. A failed registration
    // leaves the monitor unstarted without a report (see isStarted); a
    // later start tries again.
    void start();
    // Cancels the registration when started.
    void stop();
    bool isStarted() const { return m_started; }

    // The platform's callback: context is the monitor, row the changed
    // interface's index (ignored when null), type the notification type
    // (parameter change 0, addition 1, deletion 2, initial 3).
    static void onAddressChange(void* context, const uint32_t* row, int type);

    struct NetIfMonitorImpl;

private:
    mutable std::mutex m_handlerLock;
    std::weak_ptr<IfNetIfNotifications> m_handler;
    bool m_started = false;
    std::shared_ptr<NetIfMonitorImpl> m_impl;
};

} // namespace uni
