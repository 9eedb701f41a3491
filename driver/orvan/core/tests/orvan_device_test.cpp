// Device lifecycle: numbering, naming, the model choice and the power walks.
#include "driver_fixture.hpp"

namespace orvan::test {
namespace {

using DeviceLifecycle = DriverTest;

TEST_F(DeviceLifecycle, FirstBoardIsOrvan0AndNumbersAreNeverReused)
{
    host::HostDevice& first = AddBoard();
    EXPECT_EQ(first.Number(), 0);
    EXPECT_EQ(first.NodeName(), "orvan0");
    EXPECT_EQ(first.NodeMode(), 0660u);
    EXPECT_STREQ(first.NodeGroup(), "orvan");
    EXPECT_TRUE(host.Traced("device init: device name is \"orvan0\""));
    EXPECT_TRUE(host.TracedContaining("power objects ..."));
    host.RemoveDevice(first);

    host::HostDevice& second = AddBoard();
    EXPECT_EQ(second.Number(), 1);
    EXPECT_EQ(second.NodeName(), "orvan1");
}

TEST_F(DeviceLifecycle, HelloIsServedWithAnyDataKind)
{
    host::HostDevice& dev = AddStarted();
    for (uint32_t kind : {0u, 1u, 5u, 99u}) {
        orvan_ioctl_packet packet = Packet(kind);
        const host::IoctlResult result = Send(dev, ORVAN_SAY_HELLO, packet);
        EXPECT_EQ(result.status, ORVAN_STATUS_SUCCESS);
        EXPECT_EQ(result.information, 32u);
        EXPECT_EQ(packet.status, uint32_t{ApiSuccess});
    }
    EXPECT_EQ(host.CountTraced("ioctl: Seas oida!"), 4u);
    EXPECT_EQ(orvan_device_ioctl_context(dev.Core())->hello_count, 4u);
}

} // namespace
} // namespace orvan::test
