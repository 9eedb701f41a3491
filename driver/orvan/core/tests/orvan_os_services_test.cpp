// The OS services of the core over the user-space OS layer: logging, name
// tables, the CAN frame record, the poll timer, condition waits and the OS
// tests.
#include "driver_fixture.hpp"

#include "t_can_frame.h"
#include "t_os_test.h"
#include "t_timer.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace orvan::test {
namespace {

using OsServices = DriverTest;

TEST_F(OsServices, LogLinesAreCutTo127CharactersAndCarryTheDeviceNumber)
{
    host::HostDevice& dev = AddBoard();
    // Drops the lines logged while the board was added, so that the trace holds exactly the one
    // line under test.
    host.ClearTrace();
    const std::string text(200, 'x');
    // The long text goes in as an argument, so the cut applies to the formatted result and not to
    // the format string.
    orvan_log_warning(&dev.Core()->log, "%s", text.c_str());
    const auto trace = host.Trace();
    ASSERT_EQ(trace.size(), 1u);
    EXPECT_EQ(trace[0].text, std::string(127, 'x'));
    EXPECT_EQ(trace[0].level, ORVAN_TRACE_WARNING);
    EXPECT_EQ(trace[0].device, 0);
}

TEST_F(OsServices, TraceFlagsSwitchEachLevel)
{
    // The flags replace the whole set: with only the error bit given, the other two levels fall
    // silent.
    host.SetTraceFlags(ORVAN_TRACE_ERROR);
    orvan_log log{nullptr};
    orvan_log_info(&log, "info");
    orvan_log_warning(&log, "warning");
    orvan_log_error(&log, "error");
    EXPECT_FALSE(host.Traced("info"));
    EXPECT_FALSE(host.Traced("warning"));
    EXPECT_TRUE(host.Traced("error"));
    // A log without a device reports -1, which no board can have, as numbers start at 0.
    EXPECT_EQ(host.Trace().back().device, -1);
}

TEST(OsNames, StatusAndClockSourceNames)
{
    EXPECT_STREQ(orvan_status_name(0), "humbug");
    EXPECT_STREQ(orvan_status_name(512), "ApiSuccess");
    EXPECT_STREQ(orvan_status_name(553), "ApiUartIntError");
    EXPECT_STREQ(orvan_status_name(554), "humbug");
    EXPECT_STREQ(orvan_status_name(768), "ApiAddressConversionError");
    EXPECT_STREQ(orvan_status_name(807), "ApiUnalignedBARAccess");
    EXPECT_STREQ(orvan_status_name(808), "humbug");
    int named = 0;
    for (uint32_t s = 0; s < 1024; ++s)
        named += std::string(orvan_status_name(s)) != "humbug";
    // Equals the two runs whose ends are checked above: 512 to 553 are 42 values and 768 to 807
    // are 40.
    EXPECT_EQ(named, 82);
    EXPECT_STREQ(orvan_i2c_clocksource_name(0), "None");
    EXPECT_STREQ(orvan_i2c_clocksource_name(1), "SCL_CH0");
    EXPECT_STREQ(orvan_i2c_clocksource_name(12), "SCL_CON");
    // Clock sources run from 0 to 12; the first value beyond them gets a fallback name of its own,
    // not the "humbug" of the status names.
    EXPECT_STREQ(orvan_i2c_clocksource_name(13), "bummer clock");
}

TEST(OsFormat, CutTextIsReportedAndTerminated)
{
    char buffer[8];
    EXPECT_EQ(orvan_format(buffer, sizeof buffer, "orvan%d", 12), 1);
    EXPECT_STREQ(buffer, "orvan12");
    // Eight characters and a terminator do not fit in 8 bytes, so the last digit is lost and the
    // buffer reads "orvan12" as before. Only the result 0 tells the cut text from the complete
    // one, which matters where the text is a device name.
    EXPECT_EQ(orvan_format(buffer, sizeof buffer, "orvan%d", 123), 0);
    EXPECT_STREQ(buffer, "orvan12");
}

TEST(CanFrame, BuildAndReaders)
{
    t_can_frame frame;
    t_can_frame_build(&frame, 2, 0, 0, 0x123, 3, reinterpret_cast<const uint8_t*>("\x01\x02\x03"));
    EXPECT_EQ(t_can_frame_standard_part(&frame), 0x123u);
    EXPECT_EQ(t_can_frame_extended_part(&frame), 0u);
    EXPECT_EQ(t_can_frame_channel(&frame), 2u);
    EXPECT_EQ(t_can_frame_length(&frame), 3u);
    EXPECT_FALSE(t_can_frame_extended(&frame));
    // The length stands from bit 24 upwards, here 3.
    EXPECT_EQ(frame.word[1], (1u << 30) | (3u << 24));
    // Data bytes are packed from the low end: the first byte is the lowest, so 01 02 03 reads
    // 0x030201.
    EXPECT_EQ(frame.word[3], 0x030201u);

    const uint8_t data[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // The 29-bit identifier is split at bit 18: 0x1ABCDEF >> 18 is 0x6A, the standard part, and
    // the low 18 bits are 0x3CDEF, the extended part.
    t_can_frame_build(&frame, 0, 1, 1, 0x1ABCDEF, 8, data);
    EXPECT_EQ(t_can_frame_standard_part(&frame), 0x6Au);
    EXPECT_EQ(t_can_frame_extended_part(&frame), 0x3CDEFu);
    EXPECT_TRUE(t_can_frame_extended(&frame));
    EXPECT_TRUE(t_can_frame_remote(&frame));
    uint8_t back[8] = {};
    t_can_frame_data(&frame, back);
    EXPECT_EQ(std::memcmp(back, data, 8), 0);
    // The words that carry nothing must be zero, although this frame is written over an earlier
    // one. One OR checks all four.
    EXPECT_EQ(frame.word[2] | frame.word[5] | frame.word[6] | frame.word[7], 0u);

    // A null data pointer is fine with length 0. Channel 7 has no encoding, and the reader answers
    // 666 for it.
    t_can_frame_build(&frame, 7, 0, 0, 1, 0, nullptr);
    EXPECT_EQ(t_can_frame_channel(&frame), 666u);
}

// A poll-timer client that answers a chosen check and counts its calls.
struct PollClient {
    // Must stay the first member, since the two callbacks cast the client pointer back to
    // PollClient.
    t_poll_timer_client client;
    // What the next checks answer; the timer acts on it after each expiry, so a test may change it
    // between runs.
    int answer = T_POLL_KEEP_POLLING;
    int checks = 0;
    int works = 0;
};
int PollCheck(t_poll_timer_client* c)
{
    auto* p = reinterpret_cast<PollClient*>(c);
    ++p->checks;
    return p->answer;
}
void PollWork(t_poll_timer_client* c) { ++reinterpret_cast<PollClient*>(c)->works; }
const t_poll_timer_client_ops kPollOps = {PollCheck, PollWork};

// Gives each test an idle timer on a board that is added but not started. Time passes only when a
// test advances the executor.
class PollTimer : public DriverTest {
protected:
    PollTimer() : dev(AddBoard())
    {
        // The callbacks are in place before the timer gets to know the client.
        client.client.ops = &kPollOps;
        EXPECT_EQ(t_poll_timer_init(&poll, "poll", &client.client, dev.Core()->ref->device, &dev.Core()->log),
                  ORVAN_STATUS_SUCCESS);
    }
    // Runs before the members and the host go away, so a test that leaves the timer armed cannot
    // have it fire into a destroyed client.
    ~PollTimer() override { t_poll_timer_destroy(&poll); }
    host::DeterministicExecutor& exec() { return host.Deterministic(); }

    host::HostDevice& dev;
    PollClient client;
    t_poll_timer poll{};
};

TEST_F(PollTimer, ACheckAnsweringOneKeepsFiringAndRunsWorkAfterEachExpiry)
{
    client.answer = T_POLL_RUN_WORK;
    // The period is in milliseconds while Advance counts microseconds, so the first expiry is due
    // at 5000. 77 is the session the stop must name.
    t_poll_timer_start(&poll, 5, 77);
    EXPECT_EQ(exec().Advance(4999), 0u);
    EXPECT_EQ(client.checks, 0);
    // 4999 + 15001 = 20000 microseconds, so the timer expires at 5, 10, 15 and 20 ms: four checks,
    // each followed by its work.
    EXPECT_EQ(exec().Advance(15001), 4u);
    EXPECT_EQ(client.checks, 4);
    EXPECT_EQ(client.works, 4);
    EXPECT_EQ(poll.state, T_POLL_TIMER_RUNNING);
    t_poll_timer_stop(&poll, 77);
    EXPECT_EQ(poll.state, T_POLL_TIMER_IDLE);
    EXPECT_EQ(exec().ArmedTimers(), 0u);
}

TEST_F(PollTimer, AfterStopAQueuedWorkItemDoesNotCallWork)
{
    client.answer = T_POLL_RUN_WORK;
    // Keeps queued items waiting after an expiry until RunReady. That opens the gap between the
    // check and its work in which the stop has to fall.
    exec().SetRunAfterExpiry(false);
    t_poll_timer_start(&poll, 5, 77);
    EXPECT_EQ(exec().Advance(5000), 1u);
    EXPECT_EQ(client.checks, 1);
    EXPECT_EQ(exec().QueuedItems(), 1u) << "the work item waits in the queue";
    t_poll_timer_stop(&poll, 77);
    // The item is not taken out of the queue by the stop. It still runs, finds its session over
    // and leaves the client alone, so the client's work count stays 0.
    EXPECT_EQ(exec().RunReady(), 1u);
    EXPECT_EQ(client.works, 0);

    // With work pending (check 3), a stop logs and the queued item stays idle too.
    client.answer = T_POLL_RUN_WORK_AND_STOP;
    // A new session on the same timer, which must not be mistaken for the stopped one.
    t_poll_timer_start(&poll, 5, 78);
    exec().Advance(5000);
    EXPECT_EQ(poll.state, T_POLL_TIMER_WORK_PENDING);
    t_poll_timer_stop(&poll, 78);
    EXPECT_TRUE(host.Traced("timer \"poll\": stop: workitem run still pending"));
    exec().RunReady();
    EXPECT_EQ(client.works, 0);
}

TEST_F(PollTimer, StopTextsInIdleAndWithWorkPending)
{
    t_poll_timer_stop(&poll, 1);
    EXPECT_TRUE(host.Traced("timer \"poll\": stop: not running"));
    // Sets the state by hand to reach the pending branch without a queued item; state and session
    // have to be set together, as the stop compares the session.
    poll.state = T_POLL_TIMER_WORK_PENDING;
    poll.session = 5;
    t_poll_timer_stop(&poll, 5);
    EXPECT_TRUE(host.Traced("timer \"poll\": stop: workitem run still pending"));
    EXPECT_EQ(poll.state, T_POLL_TIMER_IDLE);
    EXPECT_EQ(poll.session, T_NO_SESSION);
}

TEST_F(PollTimer, CheckAnswersTwoAndThreeEndPolling)
{
    client.answer = T_POLL_STOP;
    t_poll_timer_start(&poll, 1, 9);
    // Ten periods pass, but the first answer ends the polling, so there is one check and not ten.
    exec().Advance(10000);
    EXPECT_EQ(client.checks, 1);
    EXPECT_EQ(client.works, 0);
    EXPECT_EQ(poll.state, T_POLL_TIMER_IDLE);

    client.answer = T_POLL_RUN_WORK_AND_STOP;
    t_poll_timer_start(&poll, 1, 10);
    exec().Advance(10000);
    // The count carries on from the first half: one more check, then one run of the work. The
    // timer is idle again only after that work.
    EXPECT_EQ(client.checks, 2);
    EXPECT_EQ(client.works, 1);
    EXPECT_EQ(poll.state, T_POLL_TIMER_IDLE);
    EXPECT_EQ(poll.session, T_NO_SESSION);
}

TEST_F(PollTimer, StartBreakingTheStateRulesIsLoggedAndChangesNothing)
{
    // T_NO_SESSION marks an idle timer, so it cannot be used as the identifier of a run.
    t_poll_timer_start(&poll, 1, T_NO_SESSION);
    EXPECT_EQ(poll.state, T_POLL_TIMER_IDLE);
    t_poll_timer_start(&poll, 1, 3);
    // The refused start leaves the running session 3 as it is, so its owner can still stop it.
    t_poll_timer_start(&poll, 1, 4);
    EXPECT_TRUE(host.Traced("timer \"poll\": start: already running"));
    EXPECT_EQ(poll.session, 3u);
    t_poll_timer_stop(&poll, 4);
    EXPECT_EQ(poll.state, T_POLL_TIMER_RUNNING) << "a stop of another session changes nothing";
    // The session now matches, and the timer ends stopped.
    t_poll_timer_stop(&poll, 3);
}

// A stop that waits for a timer's expiry from inside that expiry could never
// end: the host records it as a breach of the lock rules (and does not wait);
// the same stop from outside the expiry is none.
struct SelfStop {
    // Reached through the context pointer by its own expiry, so the struct has to outlive the
    // timer's last expiry.
    t_os_timer timer{};
    int stops = 0;
};
void StopFromOwnExpiry(void* context)
{
    auto* self = static_cast<SelfStop*>(context);
    // The second argument asks the stop to wait for a running expiry, which here is the very one
    // that is calling.
    t_os_timer_stop(&self->timer, 1);
    ++self->stops;
}

TEST_F(OsServices, AWaitingTimerStopFromItsOwnExpiryIsABreach)
{
    host::HostDevice& dev = AddBoard();
    SelfStop self;
    ASSERT_EQ(t_os_timer_create(&self.timer, dev.Core()->ref->device, StopFromOwnExpiry, &self),
              ORVAN_STATUS_SUCCESS);
    // The list of breaches belongs to no fixture, so anything recorded by earlier tests is cleared
    // first.
    host::ClearLockRuleBreaches();
    t_os_timer_start(&self.timer, 5);
    // The result is 1 when the stop took an armed timer back and 0 when nothing was armed, as in
    // the last stop of this test.
    EXPECT_EQ(t_os_timer_stop(&self.timer, 1), 1);
    EXPECT_TRUE(host::LockRuleBreaches().empty()) << "a stop from outside the expiry";

    t_os_timer_start(&self.timer, 5);
    EXPECT_EQ(host.Deterministic().Advance(5000), 1u);
    EXPECT_EQ(self.stops, 1);
    const auto breaches = host::LockRuleBreaches();
    ASSERT_EQ(breaches.size(), 1u);
    EXPECT_EQ(breaches[0].what, "timer stop with wait from the timer's own expiry");
    // Cleared so that the next check sees only the stop that follows, and so that the breach
    // provoked here does not stay behind for later tests.
    host::ClearLockRuleBreaches();
    EXPECT_EQ(t_os_timer_stop(&self.timer, 1), 0) << "after its expiry the timer is not armed";
    EXPECT_TRUE(host::LockRuleBreaches().empty()) << "the expiry's mark ends with it";
}

// ---- Condition waits ---------------------------------------------------------------

struct Flag {
    int value = 0;
};
// The condition is any nonzero value, so the 2 written after a wait also counts as set.
int FlagSet(void* argument) { return static_cast<Flag*>(argument)->value != 0; }

TEST_F(OsServices, AnAlertedWaitReturnsAlertedWithTheLockFree)
{
    t_spinlock lock;
    t_spinlock_init(&lock);
    Flag flag;
    orvan_log log{nullptr};
    t_cond cond;
    t_cond_init(&cond, FlagSet, &flag, &log);
    // Starts as the opposite of the expected result, so a wait that never stored its status would
    // be noticed.
    t_status status = ORVAN_STATUS_SUCCESS;
    t_cond_wait wait{};
    std::thread waiter([&] {
        // Ties the new std::thread to the fixture's client thread, which is how the alert below
        // reaches the wait inside it.
        host::RunAs(thread, [&] {
            t_spinlock_acquire(&lock);
            // No release follows: an alerted wait comes back without the spinlock, and releasing
            // it here would release a lock that is not held.
            status = t_cond_wait_spinlock(&cond, &lock, &wait);
        });
    });
    // The alert has to meet a wait under way, so the test holds back until the client thread
    // reports one.
    thread.WaitUntilWaiting();
    thread.Alert();
    waiter.join();
    EXPECT_EQ(status, ORVAN_STATUS_ALERTED);
    EXPECT_EQ(wait.interrupted, 1);
    EXPECT_EQ(wait.waits, 1u);
    EXPECT_EQ(t_cond_wait_api_status(status), uint32_t{ApiInterruptedSystemCall});
    EXPECT_TRUE(host.Traced("KeWaitForSingleObject: interrupted"));
    t_spinlock_acquire(&lock); // free: the wait returned without it
    t_spinlock_release(&lock);
    t_cond_destroy(&cond);
}

TEST_F(OsServices, ASignalledWaitReturnsWithTheLockHeld)
{
    t_mutex mutex;
    ASSERT_EQ(t_mutex_init(&mutex, ORVAN_LOCK_ORDER_NONE, nullptr), ORVAN_STATUS_SUCCESS);
    Flag flag;
    orvan_log log{nullptr};
    t_cond cond;
    t_cond_init(&cond, FlagSet, &flag, &log);
    t_status status = ORVAN_STATUS_UNSUCCESSFUL;
    t_cond_wait wait{};
    std::thread waiter([&] {
        host::RunAs(thread, [&] {
            t_mutex_acquire(&mutex);
            status = t_cond_wait_mutex(&cond, &mutex, &wait);
            // Shows who holds the mutex: after success the caller has it again and must release
            // it, in contrast to the alerted case.
            flag.value = 2; // still under the mutex
            t_mutex_release(&mutex);
        });
    });
    thread.WaitUntilWaiting();
    t_mutex_acquire(&mutex);
    // Changed under the mutex that the waiter holds while it looks at the flag. The change
    // therefore cannot fall unseen between its look and its sleep, and the signal may follow after
    // the release.
    flag.value = 1;
    t_mutex_release(&mutex);
    t_cond_signal(&cond);
    waiter.join();
    EXPECT_EQ(status, ORVAN_STATUS_SUCCESS);
    EXPECT_EQ(flag.value, 2);
    EXPECT_EQ(wait.interrupted, 0);
    t_cond_destroy(&cond);
    t_mutex_destroy(&mutex);
}

// ---- OS tests through the request path -------------------------------------------------

class OsTestRequests : public DriverTest {
protected:
    OsTestRequests() : dev(AddStarted()) { OpenBoard(dev); }
    // Sends the address as two halves, then size and pattern, and returns the status in the
    // packet. The request itself has to succeed even where the memory test fails, so the failures
    // the callers look for are all in the returned value.
    uint32_t UserMemory(void* buffer, uint32_t size, uint8_t pattern)
    {
        orvan_ioctl_packet packet = Packet(IOCTL_DATA_VALUES);
        uint32_t low, high;
        orvan_pointer_split(reinterpret_cast<uintptr_t>(buffer), &low, &high);
        packet.data.values[0] = low;
        packet.data.values[1] = high;
        packet.data.values[2] = size;
        packet.data.values[3] = pattern;
        EXPECT_EQ(Send(dev, ORVAN_OS_TEST_USER_MEMORY_ACCESS, packet).status, ORVAN_STATUS_SUCCESS);
        return packet.status;
    }
    host::HostDevice& dev;
};

TEST_F(OsTestRequests, UserMemoryIsComparedAndIncremented)
{
    std::vector<uint8_t> buffer(64, 0x41);
    // Names the range the host lets the driver lock; memory outside it counts as not accessible.
    process.ShareMemory(buffer.data(), buffer.size());
    EXPECT_EQ(UserMemory(buffer.data(), 64, 0x41), uint32_t{ApiSuccess});
    // Each byte is compared with the pattern and then raised by one: 0x41 becomes 0x42.
    EXPECT_EQ(buffer, std::vector<uint8_t>(64, 0x42));

    std::fill(buffer.begin(), buffer.end(), 0x41);
    // The pattern is one off, so the comparison already fails at byte 0.
    EXPECT_EQ(UserMemory(buffer.data(), 64, 0x40), uint32_t{ApiFailed});
    EXPECT_TRUE(host.Traced("t_os_test_user_memory_access(): [0]==0x41 != 0x40"));
    EXPECT_EQ(buffer, std::vector<uint8_t>(64, 0x41)) << "a mismatch writes nothing back";
}

TEST_F(OsTestRequests, UserMemoryOutsideTheSharedRangeIsNotTouched)
{
    std::vector<uint8_t> buffer(64, 0x41);
    // Only half of the buffer is shared. The lock covers the whole range or fails, so the first 32
    // bytes stay untouched as well.
    process.ShareMemory(buffer.data(), 32);
    EXPECT_EQ(UserMemory(buffer.data(), 64, 0x41), uint32_t{ApiFixmeError}) << "the lock fails";
    EXPECT_EQ(buffer, std::vector<uint8_t>(64, 0x41));
    const size_t before = host.Pool().total;
    // One byte above the maximum; the size is refused on its own, before memory is allocated or
    // the range is looked at.
    EXPECT_EQ(UserMemory(buffer.data(), T_OS_TEST_USER_MEMORY_MAX + 1, 0x41), uint32_t{ApiInvalidValue});
    EXPECT_EQ(host.Pool().total, before) << "refused before allocating";
}

TEST_F(OsTestRequests, UdelayAdvancesTheClockAndIsCapped)
{
    orvan_ioctl_packet packet = Packet(IOCTL_DATA_VALUES);
    packet.data.values[0] = 250;
    const uint64_t before = host.Exec().nowMicroseconds();
    ASSERT_EQ(Send(dev, ORVAN_OS_TEST_UDELAY, packet).status, ORVAN_STATUS_SUCCESS);
    EXPECT_EQ(packet.status, uint32_t{ApiSuccess});
    EXPECT_EQ(host.Exec().nowMicroseconds() - before, 250u);
    EXPECT_TRUE(host.Traced("t_os_test_udelay: 250"));
    EXPECT_TRUE(host.Traced("t_os_test_udelay: done"));

    packet = Packet(IOCTL_DATA_VALUES);
    packet.data.values[0] = T_OS_TEST_UDELAY_MAX_US + 1;
    ASSERT_EQ(Send(dev, ORVAN_OS_TEST_UDELAY, packet).status, ORVAN_STATUS_SUCCESS);
    EXPECT_EQ(packet.status, uint32_t{ApiInvalidValue});
    // Measured from the same start as above, so the refused delay has added nothing to the 250.
    EXPECT_EQ(host.Exec().nowMicroseconds() - before, 250u);
}

TEST_F(OsTestRequests, WaitForTimerEndsAfterTheRequestedVirtualTime)
{
    // Lets a waiting request move the virtual clock itself. Without it this single thread would
    // sleep on a timer that nobody advances.
    host.Deterministic().SetDriveWaits(true);
    orvan_ioctl_packet packet = Packet(IOCTL_DATA_VALUES);
    packet.data.values[0] = 20;
    const uint64_t before = host.Exec().nowMicroseconds();
    ASSERT_EQ(Send(dev, ORVAN_OS_TEST_WAIT_FOR_TIMER, packet).status, ORVAN_STATUS_SUCCESS);
    EXPECT_EQ(packet.status, uint32_t{ApiSuccess});
    // 20 ms on the virtual clock are 20000 microseconds; no real time has to pass.
    EXPECT_EQ(host.Exec().nowMicroseconds() - before, 20000u);
    EXPECT_TRUE(host.Traced("os_test: timer expired"));
    EXPECT_TRUE(host.Traced("os_test: cond-func"));
}

// The timer wait is bounded as the delay: the bound itself waits, a
// millisecond more (up to the largest count) answers 530 at once.
TEST_F(OsTestRequests, WaitForTimerIsCappedAtTheDelaysBound)
{
    host.Deterministic().SetDriveWaits(true);
    // The bound itself, one above it and the largest count. Read as a signed number the last would
    // be -1 and below the bound, so it catches a comparison made with the wrong type.
    const struct {
        uint32_t milliseconds;
        uint32_t status;
        uint64_t waited;
    } cases[] = {{T_OS_TEST_TIMER_MAX_MS, ApiSuccess, T_OS_TEST_TIMER_MAX_MS * 1000ull},
                 {T_OS_TEST_TIMER_MAX_MS + 1, ApiInvalidValue, 0},
                 {0xFFFFFFFFu, ApiInvalidValue, 0}};
    for (const auto& c : cases) {
        orvan_ioctl_packet packet = Packet(IOCTL_DATA_VALUES);
        packet.data.values[0] = c.milliseconds;
        const uint64_t before = host.Exec().nowMicroseconds();
        ASSERT_EQ(Send(dev, ORVAN_OS_TEST_WAIT_FOR_TIMER, packet).status, ORVAN_STATUS_SUCCESS) << c.milliseconds;
        EXPECT_EQ(packet.status, c.status) << c.milliseconds;
        EXPECT_EQ(host.Exec().nowMicroseconds() - before, c.waited) << c.milliseconds;
        // Holds for each row: the timer has either expired or was never armed.
        EXPECT_EQ(host.Deterministic().ArmedTimers(), 0u) << c.milliseconds;
    }
    // Ties the two limits together: one is in milliseconds, the other in microseconds, and both
    // must mean the same span.
    EXPECT_EQ(T_OS_TEST_TIMER_MAX_MS * 1000u, T_OS_TEST_UDELAY_MAX_US);
}

TEST_F(OsTestRequests, AnAlertedWaitForTimerAnswers784WithTheTimerStopped)
{
    orvan_ioctl_packet packet = Packet(IOCTL_DATA_VALUES);
    packet.data.values[0] = 20;
    host::IoctlResult result;
    // The clock is not driven by waits here, so the timer cannot expire and the alert is the only
    // way out. Result and packet are shared with the client thread and may be read only after the
    // join.
    std::thread client([&] { result = Send(dev, ORVAN_OS_TEST_WAIT_FOR_TIMER, packet); });
    thread.WaitUntilWaiting();
    EXPECT_EQ(host.Deterministic().ArmedTimers(), 1u);
    thread.Alert();
    client.join();
    // The interruption is reported in the packet, so the request has to succeed for the client to
    // get it.
    EXPECT_EQ(result.status, ORVAN_STATUS_SUCCESS);
    EXPECT_EQ(packet.status, uint32_t{ApiInterruptedSystemCall});
    // A timer still armed would expire into a request that has already returned.
    EXPECT_EQ(host.Deterministic().ArmedTimers(), 0u);
    EXPECT_FALSE(host.Traced("os_test: timer expired"));
}

// A server that reads and serves requests on one thread learns, before a
// request first blocks, that it is about to: requests that never sleep are
// not told, a wait that sleeps (and wakes to look again) is told once.
struct CountingNotice final : host::BlockingNotice {
    void Blocking() override
    {
        {
            // The count is raised under the mutex although it is atomic: otherwise the change
            // could fall between the waiter's look at it and its sleep, and the notification would
            // be lost.
            std::lock_guard<std::mutex> lock(mutex);
            ++told;
        }
        changed.notify_all();
    }
    // Waits up to 10 s for the first notice.
    bool WaitTold()
    {
        std::unique_lock<std::mutex> lock(mutex);
        // The predicate also covers a notice that came before this call. The result is false when
        // the time runs out.
        return changed.wait_for(lock, std::chrono::seconds(10), [&] { return told.load() > 0; });
    }
    // Atomic because the tests read it directly, without the mutex.
    std::atomic<int> told{0};
    std::mutex mutex;
    std::condition_variable changed;
};

TEST_F(OsTestRequests, TheBlockingNoticeIsToldOnceBeforeARequestFirstSleeps)
{
    CountingNotice quick;
    {
        // The notice is in force until the end of the block, so both requests below run under it.
        host::BlockingScope scope(&quick);
        for (uint32_t code : {ORVAN_SAY_HELLO, ORVAN_OS_TEST_UDELAY}) {
            orvan_ioctl_packet packet = Packet(IOCTL_DATA_VALUES);
            // A delay of 5 microseconds for the second code; hello ignores it and also takes this
            // data kind. The delay advances the clock without sleeping, so it must not count as
            // blocking.
            packet.data.values[0] = 5;
            ASSERT_EQ(Send(dev, code, packet).status, ORVAN_STATUS_SUCCESS) << code;
        }
    }
    EXPECT_EQ(quick.told.load(), 0);

    CountingNotice waiting;
    orvan_ioctl_packet timer = Packet(IOCTL_DATA_VALUES);
    timer.data.values[0] = 20;
    host::IoctlResult result;
    std::thread client([&] {
        // Opened inside the client thread, because that is where the request runs and sleeps.
        host::BlockingScope scope(&waiting);
        result = Send(dev, ORVAN_OS_TEST_WAIT_FOR_TIMER, timer);
    });
    thread.WaitUntilWaiting();
    // An alert that came between the start of the wait and its first sleep
    // would end it unslept and untold: the alert follows the notice.
    const bool told = waiting.WaitTold();
    // Alert and join follow even when no notice came, and the result is checked only afterwards:
    // leaving the test with the thread still joinable would end the whole program.
    thread.Alert();
    client.join();
    EXPECT_TRUE(told);
    EXPECT_EQ(result.status, ORVAN_STATUS_SUCCESS);
    EXPECT_EQ(timer.status, uint32_t{ApiInterruptedSystemCall});
    // Still one after the alert has woken the wait: the notice goes with the first sleep of a
    // request and not with each.
    EXPECT_EQ(waiting.told.load(), 1);
}

TEST_F(OsTestRequests, LockTestsKeepTheLockRules)
{
    // Breaches left by earlier tests would otherwise be counted against the two lock tests.
    host::ClearLockRuleBreaches();
    for (uint32_t code : {ORVAN_OS_TEST_SPINLOCK_LOCK_UNLOCK, ORVAN_OS_TEST_MUTEX_LOCK_UNLOCK}) {
        orvan_ioctl_packet packet = Packet(IOCTL_DATA_NONE);
        ASSERT_EQ(Send(dev, code, packet).status, ORVAN_STATUS_SUCCESS);
        EXPECT_EQ(packet.status, uint32_t{ApiSuccess});
    }
    // The trace lines prove that both tests really ran; an empty list of breaches alone would also
    // fit tests that did nothing.
    EXPECT_TRUE(host.Traced("t_os_test_spinlock_lock_unlock"));
    EXPECT_TRUE(host.Traced("t_os_test_mutex_lock_unlock"));
    EXPECT_TRUE(host::LockRuleBreaches().empty());
}

} // namespace
} // namespace orvan::test
