#include "filter_bridge_stack.hpp"

#include "encf_host.hpp"
#include "sim_enc_record.hpp"

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <mutex>

namespace orvand {

namespace {

class FilterStack final : public BridgeStack {
public:
    FilterStack(simpci::EnclosureBridge& bridge, const std::vector<std::string>& upperFilters)
        : stack_(bridge, upperFilters)
    {
        // A start that fails leaves the interface disabled: no socket.
        stack_.Start();
    }

    bool InterfaceEnabled() const override { return stack_.InterfaceEnabled(); }
    uint32_t Create() override { return static_cast<uint32_t>(stack_.Create().status); }
    void Close() override { stack_.Close(); }
    uint32_t Control(uint32_t code, const void* in, uint32_t inLength, void* out, uint32_t outLength,
                     uint32_t& information) override
    {
        const orvan::encf_host::IoResult result = stack_.DeviceControl(
            code, static_cast<const uint8_t*>(in), inLength, static_cast<uint8_t*>(out), outLength);
        information = result.information;
        return static_cast<uint32_t>(result.status);
    }

private:
    orvan::encf_host::BridgeStack stack_;
};

class FilterFactory final : public BridgeStackFactory {
public:
    explicit FilterFactory(std::string listingPath) : listingPath_(std::move(listingPath)) {}

    std::unique_ptr<BridgeStack> Build(const BridgeSpec& spec, int index,
                                       const std::vector<std::string>& upperFilters) override
    {
        simpci::EnclosureBridge* bridge = BridgeOf(spec, index);
        if (!bridge)
            return nullptr;
        return std::make_unique<FilterStack>(*bridge, upperFilters);
    }

private:
    // The bridge's device outlives its stacks: a record written through one
    // stack is read through the next.
    simpci::EnclosureBridge* BridgeOf(const BridgeSpec& spec, int index)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto found = bridges_.find(index);
        if (found != bridges_.end())
            return found->second.get();
        if (spec.deviceId != kEnclosureBridgeE110 && spec.deviceId != kEnclosureBridgeE112)
            return nullptr;
        auto bridge = std::make_unique<simpci::EnclosureBridge>(spec.deviceId, orvan::encf_host::ActiveInterruptClock());
        const auto clamp = [](int32_t bus) { return static_cast<uint8_t>(std::clamp(bus, 0, 255)); };
        const int32_t secondary = spec.buses.empty() ? 0 : spec.buses.front();
        const int32_t subordinate = spec.buses.empty() ? 0 : *std::max_element(spec.buses.begin(), spec.buses.end());
        bridge->SetBusNumbers(clamp(spec.bus), clamp(secondary), clamp(subordinate));
        LoadRecord(*bridge, spec, index);
        return bridges_.emplace(index, std::move(bridge)).first->second.get();
    }

    void LoadRecord(simpci::EnclosureBridge& bridge, const BridgeSpec& spec, int index) const
    {
        char key[16];
        std::snprintf(key, sizeof key, "%08X", static_cast<unsigned>(spec.record.encName));
        std::optional<simpci::EnclosureModel> model = simpci::EnclosureModelFromListing(listingPath_, key);
        if (!model) {
            std::fprintf(stderr, "orvand: enclosure bridge %d: model %s is not in the enclosure listing %s; its table "
                                 "stays blank\n", index, key, listingPath_.c_str());
            return;
        }
        model->encType = spec.record.encType;
        model->encVersion = spec.record.encVersion;
        model->serialNumber = spec.record.serialNumber;
        model->userData = spec.record.userData;
        const std::vector<uint8_t> image = simpci::BuildEnclosureRecord(*model, spec.deviceId);
        if (image.empty()) {
            std::fprintf(stderr, "orvand: enclosure bridge %d: the record of model %s cannot be built; its table "
                                 "stays blank\n", index, key);
            return;
        }
        bridge.LoadRecord(image);
    }

    const std::string listingPath_;
    std::mutex mutex_;
    std::map<int, std::unique_ptr<simpci::EnclosureBridge>> bridges_;
};

} // namespace

std::unique_ptr<BridgeStackFactory> MakeFilterBridgeStackFactory(const std::string& listingPath)
{
    return std::make_unique<FilterFactory>(listingPath);
}

} // namespace orvand
