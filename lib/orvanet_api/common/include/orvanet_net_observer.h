#pragma once
// The local IPv4 addresses the network client serves, each with the index
// of its interface, kept in step with the platform's address changes: each
// change becomes one verdict together with the address pairs it brought
// and took away. The observer takes the adapters only from its provider.
// It has no lock: configuration and change handling run on one thread.

#include "uni_ipv4.h"
#include "uni_netif.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace orvanet_api {

enum NetInterfaceAction : int32_t {
    ADDITION = 0,
    UPDATE = 1,
    REMOVAL = 2,
    IGNORE_ITF = 3,
};

// "ADDITION", "UPDATE", "REMOVAL", "IGNORE_ITF"; another value as its number.
const char* toText(NetInterfaceAction action);

class IfNetIfProvider {
public:
    virtual void getNetworkInterfaces(std::vector<uni::NetIfInfo>& adapters) = 0;
    virtual ~IfNetIfProvider() = default;
};

// The machine's adapters, from the support library.
class UniNetIfProxy : public IfNetIfProvider {
public:
    void getNetworkInterfaces(std::vector<uni::NetIfInfo>& adapters) override;
};

class NetInterfaceObserver {
public:
    // Selection modes.
    static constexpr int32_t kConfiguredInterfaces = 0; // interfaces holding a configured address
    static constexpr int32_t kAllInterfaces = 1;

    struct TrackedAddress {
        uni::ipv4::IpAddressPair pair;
        uint32_t interfaceIndex = 0;
    };

    // Mode 1, empty lists, then refresh().
    explicit NetInterfaceObserver(std::shared_ptr<IfNetIfProvider> provider);

    // Stores the configured addresses and the mode, then refresh().
    void configure(const std::vector<uni::ipv4::IpAddressPair>& configured, int32_t mode);
    // Rebuilds the tracked list from the provider's adapters.
    void refresh();
    // Mode 1: every adapter; mode 0: the considered adapters holding a
    // configured address; other modes: none.
    std::vector<uni::NetIfInfo> selectedInterfaces() const;

    // One change of uni::IfNetIfNotifications::notify (kind 2: an address
    // was deleted): the verdict, with addedAddresses() and
    // removedAddresses() telling what changed.
    NetInterfaceAction onInterfaceChange(uint32_t interfaceIndex, int32_t kind);

    // Tracks every IPv4 entry of the adapter that has a net mask and adds
    // its pair to the added list; true when at least one had a mask.
    bool trackInterface(const uni::NetIfInfo& adapter);
    void trackAddress(uint32_t interfaceIndex, const uni::NetIfAddress& entry);
    // Moves every tracked address of the interface to the removed list.
    void untrackInterface(uint32_t interfaceIndex);

    std::vector<uni::ipv4::IpAddressPair> trackedAddresses() const;
    std::vector<uni::ipv4::IpAddressPair> addedAddresses() const { return m_added; }
    std::vector<uni::ipv4::IpAddressPair> removedAddresses() const { return m_removed; }
    int32_t mode() const { return m_mode; }

private:
    bool isTracked(uint32_t interfaceIndex) const;
    bool matchesConfigured(const uni::NetIfAddress& entry) const;

    std::shared_ptr<IfNetIfProvider> m_provider;
    std::vector<uni::ipv4::IpAddressPair> m_configured;
    std::vector<TrackedAddress> m_tracked;
    int32_t m_mode = kAllInterfaces;
    std::vector<uni::ipv4::IpAddressPair> m_added;
    std::vector<uni::ipv4::IpAddressPair> m_removed;
};

} // namespace orvanet_api
