#include "bridge_fixture.hpp"

namespace bridge_test {

using namespace orvan::encf_host;

void BridgeFixture::SetUp() { SetInterruptClock(&clock_); }

void BridgeFixture::TearDown()
{
    stack_.reset();
    SetInterruptClock(nullptr);
    EXPECT_EQ(LiveRequests(), 0);
    EXPECT_EQ(LiveDeviceObjects(), 0);
}

void BridgeFixture::Build(uint16_t deviceId, const StackOptions& options, const std::vector<std::string>& filters)
{
    stack_.reset();
    bridge_ = std::make_unique<simpci::EnclosureBridge>(deviceId, clock_);
    bridge_->SetBusNumbers(1, 5, 5);
    stack_ = std::make_unique<BridgeStack>(*bridge_, filters, options);
}

void BridgeFixture::BuildStarted(uint16_t deviceId, const StackOptions& options)
{
    Build(deviceId, options);
    ASSERT_EQ(stack_->Start(), ENCF_STATUS_SUCCESS);
}

IoResult BridgeFixture::Control(uint32_t code, std::vector<uint8_t>& buffer)
{
    return stack_->DeviceControl(code, buffer, buffer);
}

IoResult BridgeFixture::SetAccess(uint32_t mode, uint16_t first)
{
    std::vector<uint8_t> buffer(8);
    Put32(buffer, 0, mode);
    Put16(buffer, 4, first);
    return Control(IOCTL_ENC_BRIDGE_SET_ACCESS, buffer);
}

IoResult BridgeFixture::ReadWord(uint16_t index, uint16_t& value)
{
    std::vector<uint8_t> buffer(4);
    Put16(buffer, 0, index);
    Put16(buffer, 2, 0xBEEF);
    const IoResult result = Control(IOCTL_ENC_BRIDGE_READ_WORD, buffer);
    value = Get16(buffer, 2);
    return result;
}

IoResult BridgeFixture::WriteWord(uint16_t index, uint16_t value)
{
    std::vector<uint8_t> buffer(4);
    Put16(buffer, 0, index);
    Put16(buffer, 2, value);
    return Control(IOCTL_ENC_BRIDGE_WRITE_WORD, buffer);
}

ENC_FILTER_EXTENSION& BridgeFixture::Extension()
{
    ENC_FILTER_EXTENSION* extension = stack_->FilterExtension();
    if (!extension)
        throw std::runtime_error("the stack has no filter");
    return *extension;
}

uint16_t Get16(const std::vector<uint8_t>& buffer, size_t offset)
{
    return static_cast<uint16_t>(buffer.at(offset) | buffer.at(offset + 1) << 8);
}

uint32_t Get32(const std::vector<uint8_t>& buffer, size_t offset)
{
    return static_cast<uint32_t>(Get16(buffer, offset)) | static_cast<uint32_t>(Get16(buffer, offset + 2)) << 16;
}

void Put16(std::vector<uint8_t>& buffer, size_t offset, uint16_t value)
{
    buffer.at(offset) = static_cast<uint8_t>(value);
    buffer.at(offset + 1) = static_cast<uint8_t>(value >> 8);
}

void Put32(std::vector<uint8_t>& buffer, size_t offset, uint32_t value)
{
    Put16(buffer, offset, static_cast<uint16_t>(value));
    Put16(buffer, offset + 2, static_cast<uint16_t>(value >> 16));
}

} // namespace bridge_test
