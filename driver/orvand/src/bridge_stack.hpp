// The seam where an enclosure bridge's device stack plugs into the host.
// The host asks a factory for each bridge's stack at start and at every
// RESTART of that bridge, giving it the bridge's UpperFilters list; a stack
// whose filter registered an enabled interface is listed by BRIDGES and
// served on its own socket "encbridge<K>". The factory of today builds the
// bare stack (no filter): no interface, so BRIDGES answers empty and no
// "encbridge<K>" socket exists.
#pragma once

#include "topology.hpp"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace orvand {

class BridgeStack {
public:
    virtual ~BridgeStack() = default;
    // Whether the bridge's interface is enabled (a filter attached and started).
    virtual bool InterfaceEnabled() const = 0;
    // A connection to the interface: create on connect, close on disconnect.
    virtual uint32_t Create() = 0;
    virtual void Close() = 0;
    // One control request on the interface; the status, information set.
    virtual uint32_t Control(uint32_t code, const void* in, uint32_t inLength, void* out, uint32_t outLength,
                             uint32_t& information) = 0;
};

class BridgeStackFactory {
public:
    virtual ~BridgeStackFactory() = default;
    // Removes nothing itself: the host drops the previous stack (remove)
    // before it asks for the new one (add and start).
    virtual std::unique_ptr<BridgeStack> Build(const BridgeSpec& bridge, int index,
                                               const std::vector<std::string>& upperFilters) = 0;
};

// The bare stack of every bridge: the bridge's own device, no filter.
std::unique_ptr<BridgeStackFactory> MakeBareBridgeStackFactory();

} // namespace orvand
