// A simulated enclosure bridge with its device stack on virtual interrupt
// time, and the buffers of the filter's requests.
#pragma once

#include "encf_host.hpp"
#include "sim_enc_bridge.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace bridge_test {

using orvan::encf_host::BridgeStack;
using orvan::encf_host::IoResult;
using orvan::encf_host::StackOptions;

class BridgeFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A bridge of that device ID (secondary bus 5) and its stack, the filter
    // named in the filter list.
    void Build(uint16_t deviceId, const StackOptions& options = {},
               const std::vector<std::string>& filters = {"vtencdrv"});
    void BuildStarted(uint16_t deviceId, const StackOptions& options = {});

    // A request whose buffer is both the data sent and the data received.
    IoResult Control(uint32_t code, std::vector<uint8_t>& buffer);
    IoResult SetAccess(uint32_t mode, uint16_t first);
    IoResult ReadWord(uint16_t index, uint16_t& value);
    IoResult WriteWord(uint16_t index, uint16_t value);
    ENC_FILTER_EXTENSION& Extension();

    orvan::encf_host::VirtualInterruptClock clock_{10};
    std::unique_ptr<simpci::EnclosureBridge> bridge_;
    std::unique_ptr<BridgeStack> stack_;
};

uint16_t Get16(const std::vector<uint8_t>& buffer, size_t offset);
uint32_t Get32(const std::vector<uint8_t>& buffer, size_t offset);
void Put16(std::vector<uint8_t>& buffer, size_t offset, uint16_t value);
void Put32(std::vector<uint8_t>& buffer, size_t offset, uint32_t value);

} // namespace bridge_test
