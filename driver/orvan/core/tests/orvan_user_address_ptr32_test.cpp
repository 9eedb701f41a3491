// A driver built for 32-bit programs refuses a user address with a high
// half, and the requests that take one answer 768.
#include "driver_fixture.hpp"

namespace orvan::test {
namespace {

TEST(UserAddress32, HighHalfIsRefused)
{
    uintptr_t address = 0;
    EXPECT_TRUE(orvan_user_address(0x1000, 0, &address));
    EXPECT_EQ(address, uintptr_t{0x1000});
    EXPECT_FALSE(orvan_user_address(0x1000, 1, &address));
}

using UserAddress32Request = DriverTest;

TEST_F(UserAddress32Request, UserMemoryTestWithHighHalfAnswers768)
{
    host::HostDevice& dev = AddStarted();
    orvan_ioctl_packet packet = Packet(IOCTL_DATA_VALUES);
    packet.data.values[0] = 0x1000;
    packet.data.values[1] = 1;
    packet.data.values[2] = 16;
    const host::IoctlResult result = Send(dev, ORVAN_OS_TEST_USER_MEMORY_ACCESS, packet);
    EXPECT_EQ(result.status, ORVAN_STATUS_SUCCESS);
    EXPECT_EQ(packet.status, uint32_t{ApiAddressConversionError});
    EXPECT_TRUE(host.Traced("ioctl: _os_test_user_memory_access(): address conversion failed"));
}

} // namespace
} // namespace orvan::test
