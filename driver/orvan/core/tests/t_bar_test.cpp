// BAR discovery, register access and the BAR rows of the request catalogue.
#include "driver_fixture.hpp"

#include "t_bar.h"

namespace orvan::test {
namespace {

using BarAccess = DriverTest;

// The rows show the two ways a request is refused. Either it completes with ORVAN_STATUS_SUCCESS
// and the reason is in packet.status, or the completion itself is ORVAN_STATUS_NOT_IMPLEMENTED. In
// those rows the 0 in the status column is only a filler that is never compared.
TEST_F(BarAccess, BarRowsServeOrRefuseAsTheCatalogueSays)
{
    host::HostDevice& dev = AddStarted();
    struct Case {
        uint32_t code;
        uint32_t bar;
        uint32_t offset;
        t_status completion;
        uint32_t status;
        const char* line;
    };
    // The log sizes are taken after the start, so register writes made while starting cannot be
    // mistaken for writes of a refused request.
    std::vector<size_t> before;
    for (auto& file : boards[0]->files)
        before.push_back(file->writeLog.size());
    for (const Case& c : {
             Case{ORVAN_BAR_GET, 0, 2, ORVAN_STATUS_SUCCESS, ApiUnalignedBARAccess,
                  "ioctl: BAR get: barno 0, offset 2: 4 byte boundary violated"},
             Case{ORVAN_BAR_GET, 4, 0, ORVAN_STATUS_NOT_IMPLEMENTED, 0, "ioctl: cannot read from invalid BAR #4"},
             Case{ORVAN_BAR_SET, 0, 0, ORVAN_STATUS_NOT_IMPLEMENTED, 0, "ioctl: cannot write to BAR0"},
             Case{ORVAN_BAR_SET, 4, 0, ORVAN_STATUS_NOT_IMPLEMENTED, 0, "ioctl: cannot write to invalid BAR #4"},
             Case{ORVAN_BAR_SET, 2, 6, ORVAN_STATUS_SUCCESS, ApiUnalignedBARAccess,
                  "ioctl: BAR set: barno 2, offset 6: 4 byte boundary violated"},
             Case{ORVAN_BAR_GET, 1, 0x1000, ORVAN_STATUS_SUCCESS, ApiInvalidRegister,
                  "BAR1: access at 4096: beyond 4096 bytes"},
         }) {
        // Offset 0x1000 in the last row is 4096, the first offset past a BAR of 4096 bytes, so the
        // access fails although it is aligned.
        orvan_ioctl_packet packet = BarPacket(c.bar, c.offset, 7);
        const host::IoctlResult result = Send(dev, c.code, packet);
        EXPECT_EQ(result.status, c.completion) << c.line;
        if (c.completion == ORVAN_STATUS_SUCCESS) {
            EXPECT_EQ(packet.status, c.status) << c.line;
        }
        EXPECT_TRUE(host.Traced(c.line)) << c.line;
    }
    for (size_t i = 0; i < boards[0]->files.size(); ++i)
        EXPECT_EQ(boards[0]->files[i]->writeLog.size(), before[i]) << "refused writes touch nothing: BAR " << i;
}

TEST_F(BarAccess, ReadsAndWritesReachTheRegisters)
{
    host::HostDevice& dev = AddStarted();
    // The value is planted in the simulated register and read back through the request; the write
    // below goes the opposite way. A mistake shared by both requests therefore cannot hide itself.
    boards[0]->files[0]->At(0x10) = 0xCAFEF00D;
    orvan_ioctl_packet get = BarPacket(0, 0x10);
    ASSERT_EQ(Send(dev, ORVAN_BAR_GET, get).status, ORVAN_STATUS_SUCCESS);
    EXPECT_EQ(get.status, uint32_t{ApiSuccess});
    EXPECT_EQ(get.data.bar.value, 0xCAFEF00Du);

    orvan_ioctl_packet set = BarPacket(3, 0x20, 0x12345678);
    ASSERT_EQ(Send(dev, ORVAN_BAR_SET, set).status, ORVAN_STATUS_SUCCESS);
    EXPECT_EQ(set.status, uint32_t{ApiSuccess});
    EXPECT_EQ(boards[0]->files[3]->At(0x20), 0x12345678u);
}

TEST_F(BarAccess, TheI2cControlRegisterPassesPlainWritesThrough)
{
    host::HostDevice& dev = AddStarted();
    // The value 3 carries no clock-source bit, so it is stored as it stands and only the trace
    // draws attention to it.
    orvan_ioctl_packet set = BarPacket(1, 80, 3);
    ASSERT_EQ(Send(dev, ORVAN_BAR_SET, set).status, ORVAN_STATUS_SUCCESS);
    EXPECT_EQ(set.status, uint32_t{ApiSuccess});
    EXPECT_EQ(boards[0]->files[1]->At(80), 3u);
    EXPECT_TRUE(host.Traced("ioctl: ORVAN_BAR_SET: ATTENTION: I2C_CTRL_REG write 3 passed plain through"));

    // A clock-source bit takes the clock source instead of writing the register.
    orvan_ioctl_packet clock = BarPacket(1, 80, 0x50000);
    ASSERT_EQ(Send(dev, ORVAN_BAR_SET, clock).status, ORVAN_STATUS_SUCCESS);
    EXPECT_TRUE(host.Traced("ioctl: ORVAN_BAR_SET: ATTENTION: setting clocksource 1 by I2C_CTRL_REG write of 50000"));
    // The engine then selects the clock source on its own register: the
    // caller's word itself never reaches it.
    EXPECT_NE(boards[0]->files[1]->At(80), 0x50000u);
}

TEST_F(BarAccess, BarsCountMemoryRangesOnly)
{
    // With ioPortFirst set, requests for BAR 0 and BAR 1 must still reach files[0] and files[1].
    // The two planted values differ in content and offset, so a shift by one BAR would show as a
    // wrong value.
    boards.push_back(std::make_unique<SimBoard>(host.Exec(), 4));
    boards.back()->ioPortFirst = true;
    boards.back()->files[0]->At(0) = 0xB0;
    boards.back()->files[1]->At(4) = 0xB1;
    host::HostDevice& dev = host.AddDevice(boards.back()->Pci());
    ASSERT_EQ(dev.Start(), ORVAN_STATUS_SUCCESS);
    orvan_ioctl_packet bar0 = BarPacket(0, 0);
    ASSERT_EQ(Send(dev, ORVAN_BAR_GET, bar0).status, ORVAN_STATUS_SUCCESS);
    EXPECT_EQ(bar0.data.bar.value, 0xB0u);
    orvan_ioctl_packet bar1 = BarPacket(1, 4);
    ASSERT_EQ(Send(dev, ORVAN_BAR_GET, bar1).status, ORVAN_STATUS_SUCCESS);
    EXPECT_EQ(bar1.data.bar.value, 0xB1u);
    EXPECT_TRUE(host.Traced("BAR0: found as resource 0, len 4096"));
}

TEST_F(BarAccess, AMissingBarFailsThePrepare)
{
    // A board with three BARs has numbers 0 to 2, so the lookup fails at BAR3. The failure is
    // expected to surface as the result of Start() and to name the power object that could not be
    // prepared.
    host::HostDevice& dev = AddBoard(0x0DE4, 3); // avalon wants four
    EXPECT_EQ(dev.Start(), ORVAN_STATUS_DEVICE_CONFIGURATION_ERROR);
    EXPECT_TRUE(host.Traced("BAR3: no resource found"));
    EXPECT_TRUE(host.Traced("power: cannot prepare object \"t_bar\""));
}

TEST_F(BarAccess, RangeCopiesStayInsideTheBar)
{
    host::HostDevice& dev = AddStarted();
    t_bar* bar = orvan_device_ioctl_context(dev.Core())->bars->bar[2];
    unsigned reads = 0;
    // The hook only counts. Returning false leaves the register's own value in force, which the
    // successful read of 0x100 below depends on.
    boards[0]->files[2]->readHook = [&reads](uint32_t, uint32_t&) {
        ++reads;
        return false;
    };
    uint8_t buffer[16];
    // The start lies inside the BAR but the end does not: 4088 + 16 = 4104, which is more than
    // 4096. The copy is refused whole with a return of 0, not shortened to the 8 bytes that would
    // fit, and no register is read.
    EXPECT_EQ(t_bar_read_range(bar, bar->length - 8, buffer, 16), 0);
    EXPECT_EQ(reads, 0u);
    EXPECT_TRUE(host.Traced("BAR2: read: range: 4088(offset)+16(size)>4096(barsize)"));
    EXPECT_EQ(t_bar_write_range(bar, bar->length, buffer, 1), 0);
    EXPECT_TRUE(host.Traced("BAR2: write: range: 4096(offset)+1(size)>4096(barsize)"));

    // Bytes come out lowest first: 0x11 lands in buffer[0] and 0x44 in buffer[3].
    boards[0]->files[2]->At(0x100) = 0x44332211;
    EXPECT_EQ(t_bar_read_range(bar, 0x100, buffer, 4), 1);
    EXPECT_EQ(buffer[0], 0x11);
    EXPECT_EQ(buffer[3], 0x44);
    const uint8_t bytes[2] = {0xAA, 0xBB};
    // A range may start off a word boundary. Offset 0x201 is byte 1 of the word at 0x200, so 0xAA
    // goes to bits 8 to 15 and 0xBB to bits 16 to 23, giving 0x00BBAA00 with the outer bytes still
    // zero.
    EXPECT_EQ(t_bar_write_range(bar, 0x201, bytes, 2), 1);
    EXPECT_EQ(boards[0]->files[2]->At(0x200), 0x00BBAA00u);
}

TEST_F(BarAccess, RefusedAccessesAreLoggedAndNotMade)
{
    host::HostDevice& dev = AddBoard(); // not started: nothing mapped
    t_bar* bar = orvan_device_ioctl_context(dev.Core())->bars->bar[1];
    EXPECT_EQ(t_bar_check32(bar, 0), uint32_t{ApiInvalidRegister});
    // A refused read yields all ones. The write has no result to test, so the empty write log and
    // the trace line are the evidence that it was dropped.
    EXPECT_EQ(t_bar_read32(bar, 0), 0xFFFFFFFFu);
    t_bar_write32(bar, 0, 1);
    EXPECT_TRUE(boards[0]->files[1]->writeLog.empty());
    EXPECT_TRUE(host.Traced("BAR1: access at 0: not mapped"));
}

} // namespace
} // namespace orvan::test
