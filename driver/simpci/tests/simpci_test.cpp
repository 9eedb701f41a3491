// Simulated PCI devices: the hardware-ID property, the resource list and the
// reset register.
#include "simpci.hpp"

#include <gtest/gtest.h>

namespace {

struct FixedClock : simpci::Clock {
    uint64_t now = 0;
    uint64_t nowMicroseconds() const override { return now; }
};

TEST(SimPci, HardwareIdIsAUtf16MultiString)
{
    simpci::Device pci;
    pci.vendorId = 0x1172;
    pci.deviceId = 0x0006;
    pci.subsystemId = 0xABCD0001;
    pci.revision = 3;
    const auto bytes = pci.HardwareIdProperty();
    std::string first;
    for (size_t i = 0; i + 1 < bytes.size() && bytes[i]; i += 2) {
        EXPECT_EQ(bytes[i + 1], 0);
        first.push_back(static_cast<char>(bytes[i]));
    }
    EXPECT_EQ(first, "PCI\\VEN_1172&DEV_0006&SUBSYS_ABCD0001&REV_03");
    ASSERT_GE(bytes.size(), 4u);
    EXPECT_EQ(bytes[bytes.size() - 1], 0);
    EXPECT_EQ(bytes[bytes.size() - 2], 0);
    EXPECT_EQ(bytes[bytes.size() - 3], 0);
    pci.rawHardwareId = std::vector<uint8_t>{1, 2, 3};
    EXPECT_EQ(pci.HardwareIdProperty(), (std::vector<uint8_t>{1, 2, 3}));
}

TEST(SimPci, ResourcesListThePortRangeFirstAndOneMemoryRangePerBar)
{
    simpci::Device pci;
    pci.bars.resize(2);
    pci.bars[1].length = 0x200;
    pci.ioPortFirst = true;
    const auto list = pci.Resources();
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].type, simpci::ResourceType::Port);
    EXPECT_EQ(list[1].type, simpci::ResourceType::Memory);
    EXPECT_EQ(list[1].bar, 0);
    EXPECT_EQ(list[2].bar, 1);
    EXPECT_EQ(list[2].length, 0x200u);
    EXPECT_NE(list[1].start, list[2].start);
}

TEST(SimPci, ResetRegisterStaysBusyForItsTime)
{
    FixedClock clock;
    simpci::ResetRegister reset(clock, 30);
    EXPECT_EQ(reset.Read(), 0u);
    reset.Write(0x1111);
    clock.now = 29;
    EXPECT_EQ(reset.Read(), 0x1111u);
    clock.now = 30;
    EXPECT_EQ(reset.Read(), 0u);
    reset.SetBusyMicroseconds(simpci::ResetRegister::kForever);
    reset.Write(0x1111);
    clock.now = 1u << 30;
    EXPECT_EQ(reset.Read(), 0x1111u);
    EXPECT_EQ(reset.Writes(), 2u);
}

} // namespace
