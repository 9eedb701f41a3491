#include "bridge_stack.hpp"

#include "orvan_ioctl.h"

namespace orvand {

namespace {

constexpr uint32_t kStatusInvalidDeviceRequest = 0xC0000010u;

// The bridge's own device answers no private request, and without a filter
// there is no interface to open.
class BareStack final : public BridgeStack {
public:
    bool InterfaceEnabled() const override { return false; }
    uint32_t Create() override { return kStatusInvalidDeviceRequest; }
    void Close() override {}
    uint32_t Control(uint32_t, const void*, uint32_t, void*, uint32_t, uint32_t& information) override
    {
        information = 0;
        return kStatusInvalidDeviceRequest;
    }
};

class BareFactory final : public BridgeStackFactory {
public:
    std::unique_ptr<BridgeStack> Build(const BridgeSpec&, int, const std::vector<std::string>&) override
    {
        return std::make_unique<BareStack>();
    }
};

} // namespace

std::unique_ptr<BridgeStackFactory> MakeBareBridgeStackFactory() { return std::make_unique<BareFactory>(); }

} // namespace orvand
