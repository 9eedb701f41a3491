#pragma once
#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace platform::netif {

// One IPv4 prefix of an adapter, address in network byte order.
struct Prefix {
    uint32_t address = 0;
    uint8_t length = 0;
};

// One network adapter as the machine reports it.
struct Adapter {
    std::string name;                     // the interface name (Linux has no other)
    uint32_t index = 0;                   // if_nametoindex
    bool up = false;                      // IFF_UP
    bool running = false;                 // IFF_UP and IFF_RUNNING: operational
    bool multicast = false;               // IFF_MULTICAST
    std::vector<uint8_t> hardwareAddress; // empty for loopback and links without one
    std::vector<uint32_t> ipv4;           // IPv4 addresses, network byte order, kernel order
    // For each IPv4 address of the adapter (kernel order): its network with
    // the prefix length, the address itself as a /32 host prefix and, below
    // /31, its broadcast address as a /32.
    std::vector<Prefix> prefixes;
};

// The adapters in kernel order (getifaddrs, with the prefix lengths from a
// netlink RTM_GETADDR dump). False, and an empty list, on any failure.
bool ListAdapters(std::vector<Adapter>& adapters);

// Kinds of address change, numbered as the notifications of the platform
// the support library was written for. Linux sends neither a separate
// parameter-change notice nor an initial notification, so only Added and
// Deleted ever occur.
enum class AddressChange : int { Parameter = 0, Added = 1, Deleted = 2, Initial = 3 };

// Reads address changes (IPv4 and IPv6) from a netlink route socket on a
// thread of its own and calls the callback there for each, with the index
// of the interface whose address changed.
class AddressWatch {
public:
    using Callback = void (*)(void* context, const uint32_t* interfaceIndex, AddressChange change);

    AddressWatch() = default;
    ~AddressWatch();
    AddressWatch(const AddressWatch&) = delete;
    AddressWatch& operator=(const AddressWatch&) = delete;

    // Opens the socket and starts the thread; true when running afterwards
    // (also when it already ran). False when the socket or the thread could
    // not be made; nothing is left open then.
    bool start(Callback callback, void* context);
    // Ends the thread and closes the socket; nothing when not running. Must
    // not be called from the callback.
    void stop();
    bool running() const { return m_thread.joinable(); }

private:
    void readLoop();

    Callback m_callback = nullptr;
    void* m_context = nullptr;
    int m_socket = -1;
    int m_wake = -1; // eventfd that ends the thread
    std::thread m_thread;
};

} // namespace platform::netif
