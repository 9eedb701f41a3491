// Clock-source and bus ownership of client threads: waits, the hang check,
// detach on close, the board's in-use test, and the clock-source redirect
// of the BAR write request.
#include "serial_fixture.hpp"

#include <atomic>
#include <string>
#include <thread>

namespace orvan::test {
namespace {

using I2cOwnership = SerialTest;

// Thread A owns the clock source of the EEPROM bus and the bus, in the
// middle of an EEPROM address (its write + stop sends the low byte).
class I2cOwned : public SerialTest {
protected:
    void SetUp() override
    {
        ASSERT_EQ(As(thread, [&] { return t_i2c_legacy_lock_clock(Block(), kEepromBus, nullptr); }),
                  uint32_t{ApiSuccess});
        ASSERT_EQ(As(thread, [&] { return t_i2c_legacy_start_write(Block(), kEepromWrite, nullptr); }),
                  uint32_t{ApiSuccess});
        ASSERT_EQ(As(thread, [&] { return t_i2c_legacy_write(Block(), 0x00); }), uint32_t{ApiSuccess});
        ASSERT_EQ(t_i2c_txn_bus_owner(Block()), thread.Identity());
    }

    // B asks for clock source 9 on a thread of its own; returns once B waits.
    std::thread OtherLocksClock(uint32_t& status, uint32_t& sleeps)
    {
        std::thread waiter([&] { status = As(other, [&] { return t_i2c_legacy_lock_clock(Block(), 9, &sleeps); }); });
        other.WaitUntilWaiting();
        return waiter;
    }
};

TEST_F(I2cOwnership, StartWithoutAClockSourceIsRefused)
{
    uint32_t sleeps = 7;
    EXPECT_EQ(As(thread, [&] { return t_i2c_legacy_start_write(Block(), kEepromWrite, &sleeps); }),
              uint32_t{ApiI2CClocksourceNotOwned});
    EXPECT_EQ(sleeps, 0u);
    EXPECT_TRUE(host.Traced("i2c txn: thread " + ThreadName(thread) + " cannot acquire bus without clocksource"));
    EXPECT_EQ(t_i2c_txn_bus_owner(Block()), nullptr);
    EXPECT_TRUE(sim.i2c.Events().empty()) << "nothing reached the bus";
}

TEST_F(I2cOwned, AnotherThreadWaitsForTheStopThenOwnsTheClockSource)
{
    uint32_t status = 0;
    uint32_t sleeps = 0;
    std::thread waiter = OtherLocksClock(status, sleeps);
    EXPECT_EQ(t_i2c_txn_clock_owner(Txn()), thread.Identity()) << "B still waits";
    EXPECT_EQ(As(thread, [&] { return t_i2c_legacy_write_stop(Block(), 0x00); }), uint32_t{ApiSuccess});
    waiter.join();
    EXPECT_EQ(status, uint32_t{ApiSuccess});
    EXPECT_EQ(sleeps, 1u);
    EXPECT_EQ(t_i2c_txn_clock_owner(Txn()), other.Identity());
    EXPECT_EQ(t_i2c_txn_clock_source(Txn()), 9u);
    EXPECT_EQ(sim.i2c.Bus(), 9u);
    // A lost the clock source to B: its next start is refused.
    EXPECT_EQ(As(thread, [&] { return t_i2c_legacy_start_write(Block(), kEepromWrite, nullptr); }),
              uint32_t{ApiI2CClocksourceNotOwned});
    EXPECT_TRUE(host.Traced("i2c txn: thread " + ThreadName(thread) + " cannot acquire bus; clocksource acquired by " +
                            ThreadName(other)));
}

TEST_F(I2cOwned, ClosingTheOwnersHandleFreesTheBusForAWaiter)
{
    host::HostFile* file = FileOf(thread);
    uint32_t status = 0;
    uint32_t sleeps = 0;
    std::thread waiter = OtherLocksClock(status, sleeps);
    dev.Close(file, thread);
    waiter.join();
    EXPECT_EQ(status, uint32_t{ApiSuccess});
    EXPECT_EQ(sleeps, 1u);
    EXPECT_TRUE(host.Traced("t_i2c_txn_detach_current: detaching clocksource owner " + ThreadName(thread)));
    EXPECT_TRUE(host.Traced("t_i2c_txn_detach_current: detaching bus owner " + ThreadName(thread)));
    EXPECT_EQ(t_i2c_txn_clock_owner(Txn()), other.Identity());
}

TEST_F(I2cOwnership, TheHangCheckTakesTheBusAwayAfterItsTimeOut)
{
    orvan_ioctl_packet timeout = Values({50});
    ASSERT_EQ(Request(thread, ORVAN_I2C_SET_HANGCHECK_TIMEOUT, timeout).status, ORVAN_STATUS_SUCCESS);
    EXPECT_EQ(timeout.status, uint32_t{ApiSuccess});
    As(thread, [&] { return t_i2c_legacy_lock_clock(Block(), kEepromBus, nullptr); });
    const uint64_t armed = Now(); // the start arms the check before its transfer
    ASSERT_EQ(As(thread, [&] { return t_i2c_legacy_start_write(Block(), kEepromWrite, nullptr); }),
              uint32_t{ApiSuccess});
    Exec().Advance(armed + 50 * 1000 - 1 - Now());
    EXPECT_EQ(t_i2c_txn_bus_owner(Block()), thread.Identity());
    Exec().Advance(1);
    EXPECT_EQ(t_i2c_txn_bus_owner(Block()), nullptr);
    EXPECT_TRUE(host.Traced("i2c txn: bus hangcheck: killing owning process"));
    EXPECT_EQ(As(thread, [&] { return t_i2c_legacy_write(Block(), 0x00); }), uint32_t{ApiI2CBusNotOwned});
    EXPECT_TRUE(host.Traced("i2c legacy (write/nostartnostop): don't have bus"));
    EXPECT_EQ(Exec().ArmedTimers(), 0u) << "the check does not re-arm";
}

TEST_F(I2cOwnership, ANegativeHangCheckTimeOutSwitchesTheCheckOff)
{
    orvan_ioctl_packet timeout = Values({50});
    Request(thread, ORVAN_I2C_SET_HANGCHECK_TIMEOUT, timeout);
    orvan_ioctl_packet off = Values({static_cast<uint32_t>(-5)});
    Request(thread, ORVAN_I2C_SET_HANGCHECK_TIMEOUT, off);
    EXPECT_EQ(off.status, uint32_t{ApiSuccess});
    EXPECT_EQ(t_i2c_txn_hangcheck(Txn()), 0);
    As(thread, [&] { return t_i2c_legacy_lock_clock(Block(), kEepromBus, nullptr); });
    As(thread, [&] { return t_i2c_legacy_start_write(Block(), kEepromWrite, nullptr); });
    EXPECT_EQ(Exec().ArmedTimers(), 0u);
    Exec().Advance(10 * 1000 * 1000);
    EXPECT_EQ(t_i2c_txn_bus_owner(Block()), thread.Identity());
}

// The owner must not wait for the bus it holds: refused with 789, nothing changes.
TEST_F(I2cOwned, TheBusOwnerCannotChangeTheClockSource)
{
    sim.i2c.ClearLog();
    uint32_t sleeps = 5;
    EXPECT_EQ(As(thread, [&] { return t_i2c_legacy_lock_clock(Block(), 3, &sleeps); }), uint32_t{ApiI2CBusStillBusy});
    EXPECT_EQ(sleeps, 0u);
    EXPECT_TRUE(host.Traced("i2c txn: lock clk: changing clocksource while holding bus; killing"));
    EXPECT_EQ(t_i2c_txn_clock_source(Txn()), kEepromBus);
    EXPECT_EQ(t_i2c_txn_bus_owner(Block()), thread.Identity());
    EXPECT_TRUE(sim.i2c.ClockWrites().empty());
    EXPECT_EQ(sim.i2c.ClockReads(), 0u);
}

TEST_F(I2cOwned, ABoardResetWhileAThreadOwnsTheBusIsRefused)
{
    orvan_ioctl_packet reset = Packet(IOCTL_DATA_NONE);
    ASSERT_EQ(Request(thread, ORVAN_PCI_BOARD_RESET, reset).status, ORVAN_STATUS_SUCCESS);
    EXPECT_EQ(reset.status, uint32_t{ApiDeviceInUse});
    EXPECT_TRUE(host.Traced("I2C transaction in progress"));
    EXPECT_TRUE(host.Traced("board reset failed: device in use"));
}

TEST_F(I2cOwnership, AnotherThreadsByteOperationsNeedTheBus)
{
    As(thread, [&] { return t_i2c_legacy_lock_clock(Block(), kEepromBus, nullptr); });
    As(thread, [&] { return t_i2c_legacy_start_write(Block(), kEepromRead, nullptr); });
    uint8_t byte = 0;
    EXPECT_EQ(As(other, [&] { return t_i2c_legacy_write_stop(Block(), 1); }), uint32_t{ApiI2CBusNotOwned});
    EXPECT_EQ(As(other, [&] { return t_i2c_legacy_read(Block(), &byte); }), uint32_t{ApiI2CBusNotOwned});
    EXPECT_EQ(As(other, [&] { return t_i2c_legacy_read_stop(Block(), &byte); }), uint32_t{ApiI2CBusNotOwned});
    EXPECT_EQ(As(other, [&] { return t_i2c_txn_release_bus(Txn()); }), uint32_t{ApiI2CBusNotOwned});
    EXPECT_TRUE(host.Traced("i2c txn release bus: bus not owned (owner " + ThreadName(thread) + ")"));
    EXPECT_EQ(t_i2c_txn_bus_owner(Block()), thread.Identity());
}

// Two waiters: the one woken for a free bus that does not take it passes
// the wake-up on, so the other does not sleep on with the bus free.
TEST_F(I2cOwned, AWakeUpNotUsedForTheBusReachesTheNextWaiter)
{
    host::ClientThread& third = host.NewThread(host.NewProcess());
    uint32_t statusB = 0, sleepsB = 0, statusC = 0, sleepsC = 0;
    std::thread b([&] { statusB = As(other, [&] { return t_i2c_legacy_lock_clock(Block(), 9, &sleepsB); }); });
    other.WaitUntilWaiting();
    std::thread c([&] { statusC = As(third, [&] { return t_i2c_legacy_lock_clock(Block(), 11, &sleepsC); }); });
    third.WaitUntilWaiting();
    As(thread, [&] { return t_i2c_legacy_write_stop(Block(), 0x00); });
    b.join();
    c.join();
    EXPECT_EQ(statusB, uint32_t{ApiSuccess});
    EXPECT_EQ(statusC, uint32_t{ApiSuccess});
    EXPECT_GE(sleepsB + sleepsC, 2u);
}

// ---- Through the request queue ---------------------------------------------------

// A request that waits for the bus waits in the manual queue: the board's
// sequential queue goes on serving the others, the owner's write + stop
// that ends the wait included.
class I2cQueue : public SerialTest {
protected:
    void OwnBus(int32_t hangcheck)
    {
        orvan_ioctl_packet timeout = Values({static_cast<uint32_t>(hangcheck)});
        Request(thread, ORVAN_I2C_SET_HANGCHECK_TIMEOUT, timeout);
        orvan_ioctl_packet clock = Values({kEepromBus});
        Request(thread, ORVAN_I2C_SET_CLOCKSOURCE, clock);
        orvan_ioctl_packet start = Values({kEepromWrite});
        Request(thread, ORVAN_I2C_WRITEBYTE_STARTNOSTOP, start);
        ASSERT_EQ(start.status, uint32_t{ApiSuccess});
    }

    // B asks for the EEPROM bus's clock source on a thread of its own; returns once B's request waits.
    std::thread OtherAsksForTheClock()
    {
        FileOf(other);
        std::thread b([&] {
            Request(other, ORVAN_I2C_SET_CLOCKSOURCE, clock);
            answered = true;
        });
        other.WaitUntilWaiting();
        return b;
    }

    orvan_ioctl_packet clock = Values({kEepromBus});
    std::atomic<bool> answered{false};
};

TEST_F(I2cQueue, TheOwnersStopIsServedWhileAnotherWaitsAndThenTheOtherOwnsTheClock)
{
    OwnBus(0);
    std::thread b = OtherAsksForTheClock();
    EXPECT_EQ(dev.ParkedRequests(), 1u);
    // Served while B waits: before, B's wait held the queue and this never ran.
    orvan_ioctl_packet write = Values({0x00});
    ASSERT_EQ(Request(thread, ORVAN_I2C_WRITEBYTE_NOSTARTNOSTOP, write).status, ORVAN_STATUS_SUCCESS);
    EXPECT_EQ(write.status, uint32_t{ApiSuccess});
    EXPECT_FALSE(answered) << "B still waits: A keeps the bus";
    orvan_ioctl_packet stop = Values({0x00});
    ASSERT_EQ(Request(thread, ORVAN_I2C_WRITEBYTE_NOSTARTSTOP, stop).status, ORVAN_STATUS_SUCCESS);
    EXPECT_EQ(stop.status, uint32_t{ApiSuccess}) << "A's stop is served before B's answer";
    b.join();
    EXPECT_EQ(clock.status, uint32_t{ApiSuccess});
    EXPECT_EQ(clock.data.values[1], 1u) << "B slept once";
    EXPECT_EQ(t_i2c_txn_clock_owner(Txn()), other.Identity());
    EXPECT_EQ(dev.ParkedRequests(), 0u);
    // B now takes the bus.
    orvan_ioctl_packet start = Values({kEepromWrite});
    Request(other, ORVAN_I2C_WRITEBYTE_STARTNOSTOP, start);
    EXPECT_EQ(start.status, uint32_t{ApiSuccess});
    EXPECT_EQ(t_i2c_txn_bus_owner(Block()), other.Identity());
}

// What ends a wait besides the owner's stop: the hang check (the owner's
// next byte then answers 787), the owner's close, and a cancel of the
// waiting request (784, nothing changed).
enum class WaitEnd { HangCheck, OwnersClose, Cancel };

class I2cWaitEnd : public I2cQueue, public ::testing::WithParamInterface<WaitEnd> {};

TEST_P(I2cWaitEnd, EndsTheWaitInTheManualQueue)
{
    const WaitEnd end = GetParam();
    OwnBus(end == WaitEnd::HangCheck ? 50 : 0);
    host::HostFile* closing = dev.Open(thread); // the handle that closes; A's requests use its first
    std::thread b = OtherAsksForTheClock();
    switch (end) {
    case WaitEnd::HangCheck:
        Exec().Advance(50 * 1000);
        break;
    case WaitEnd::OwnersClose:
        dev.Close(closing, thread);
        break;
    case WaitEnd::Cancel:
        other.Alert();
        break;
    }
    b.join();
    if (end == WaitEnd::Cancel) {
        EXPECT_EQ(clock.status, uint32_t{ApiInterruptedSystemCall});
        EXPECT_EQ(t_i2c_txn_bus_owner(Block()), thread.Identity());
    } else {
        EXPECT_EQ(clock.status, uint32_t{ApiSuccess});
        EXPECT_EQ(t_i2c_txn_clock_owner(Txn()), other.Identity());
    }
    orvan_ioctl_packet write = Values({0x00});
    Request(thread, ORVAN_I2C_WRITEBYTE_NOSTARTNOSTOP, write);
    EXPECT_EQ(write.status, end == WaitEnd::Cancel ? uint32_t{ApiSuccess} : uint32_t{ApiI2CBusNotOwned});
    EXPECT_EQ(dev.ParkedRequests(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Ends, I2cWaitEnd,
                         ::testing::Values(WaitEnd::HangCheck, WaitEnd::OwnersClose, WaitEnd::Cancel),
                         [](const ::testing::TestParamInfo<WaitEnd>& info) {
                             switch (info.param) {
                             case WaitEnd::HangCheck:
                                 return std::string("HangCheck");
                             case WaitEnd::OwnersClose:
                                 return std::string("OwnersClose");
                             case WaitEnd::Cancel:
                                 break;
                             }
                             return std::string("Cancel");
                         });

// A thread's requests are answered in the order it sent them, and a
// request of another thread that needs no wait is answered while one waits.
TEST_F(I2cQueue, AWaitingRequestDelaysNeitherAnotherThreadsRequestsNorItsOwnOrder)
{
    OwnBus(0);
    std::thread b = OtherAsksForTheClock();
    host::ClientThread& third = host.NewThread(host.NewProcess());
    FileOf(third);
    for (int i = 0; i < 3; ++i) {
        orvan_ioctl_packet hello = Values({});
        EXPECT_EQ(Request(third, ORVAN_SAY_HELLO, hello).status, ORVAN_STATUS_SUCCESS);
        EXPECT_EQ(hello.status, uint32_t{ApiSuccess});
    }
    EXPECT_FALSE(answered);
    EXPECT_EQ(dev.ParkedRequests(), 1u);
    orvan_ioctl_packet stop = Values({0x00});
    Request(thread, ORVAN_I2C_WRITEBYTE_NOSTARTSTOP, stop);
    b.join();
    // B's next request follows its answered wait: it owns the clock and starts.
    orvan_ioctl_packet start = Values({kEepromWrite});
    Request(other, ORVAN_I2C_WRITEBYTE_STARTNOSTOP, start);
    EXPECT_EQ(start.status, uint32_t{ApiSuccess});
}

// ---- The BAR write redirect -------------------------------------------------------

TEST_F(I2cOwnership, ABarWriteWithClockBitsTakesTheClockSource)
{
    sim.i2c.ClearLog();
    orvan_ioctl_packet redirect = BarPacket(1, 80, 0x50000);
    ASSERT_EQ(Request(thread, ORVAN_BAR_SET, redirect).status, ORVAN_STATUS_SUCCESS);
    EXPECT_EQ(redirect.status, uint32_t{ApiSuccess});
    EXPECT_TRUE(host.Traced("ioctl: ORVAN_BAR_SET: ATTENTION: setting clocksource 1 by I2C_CTRL_REG write of 50000"));
    EXPECT_EQ(t_i2c_txn_clock_owner(Txn()), thread.Identity());
    EXPECT_EQ(t_i2c_txn_clock_source(Txn()), 1u);
    EXPECT_EQ(sim.i2c.ClockWrites(), std::vector<uint32_t>{0x8000u << 1}) << "not 0x50000";

    sim.i2c.ClearLog();
    orvan_ioctl_packet plain = BarPacket(1, 80, 3);
    Request(thread, ORVAN_BAR_SET, plain);
    EXPECT_EQ(plain.status, uint32_t{ApiSuccess});
    EXPECT_TRUE(host.Traced("ioctl: ORVAN_BAR_SET: ATTENTION: I2C_CTRL_REG write 3 passed plain through"));
    EXPECT_EQ(sim.i2c.ClockWrites(), std::vector<uint32_t>{3});
}

} // namespace
} // namespace orvan::test
