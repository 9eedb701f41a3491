// The user-space OS layer: the deterministic executor, the interrupt path,
// work items, the lock rules and the real-thread mode.
#include "driver_fixture.hpp"

#include "t_irq.h"
#include "t_timer.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace orvan::test {
namespace {

using Executor = DriverTest;

struct Counter {
    int runs = 0;
    std::vector<uint64_t> at;
};

TEST_F(Executor, TimersFireInDueOrderOnTheVirtualClock)
{
    host::DeterministicExecutor& exec = host.Deterministic();
    std::vector<int> order;
    host::TimerEntry a, b, c;
    a.expiry = [&] { order.push_back(1); };
    b.expiry = [&] { order.push_back(2); };
    c.expiry = [&] { order.push_back(3); };
    exec.Arm(b, 200);
    exec.Arm(a, 100);
    exec.Arm(c, 300);
    EXPECT_TRUE(exec.Disarm(c, true));
    EXPECT_EQ(exec.Advance(99), 0u);
    EXPECT_TRUE(order.empty());
    EXPECT_EQ(exec.Advance(500), 2u);
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    EXPECT_EQ(exec.nowMicroseconds(), 599u);
    EXPECT_FALSE(exec.AdvanceToNextTimer());
}

void CountWork(void* context) { ++static_cast<Counter*>(context)->runs; }

TEST_F(Executor, WorkItemsRunOnlyWhenPumpedAndAQueuedItemIsQueuedOnce)
{
    host::HostDevice& dev = AddBoard();
    Counter counter;
    t_work work;
    ASSERT_EQ(t_work_init(&work, dev.Core()->ref->device, CountWork, &counter, nullptr), ORVAN_STATUS_SUCCESS);
    t_work_enqueue(&work);
    t_work_enqueue(&work);
    EXPECT_EQ(counter.runs, 0);
    EXPECT_EQ(host.Deterministic().QueuedItems(), 1u);
    EXPECT_EQ(host.Deterministic().RunReady(), 1u);
    EXPECT_EQ(counter.runs, 1);
    t_work_enqueue(&work);
    host.Deterministic().RunReady();
    EXPECT_EQ(counter.runs, 2);
}

// An interrupt handler that records the stage and level of each call.
struct Handler {
    t_irq_handler handler;
    int isrAnswer = T_IRQ_QUEUE_DPC;
    int dpcAnswer = 1;
    std::vector<std::pair<std::string, host::Level>> calls;
};
Handler* Of(t_irq_handler* h) { return reinterpret_cast<Handler*>(h); }
const t_irq_handler_ops kHandlerOps = {
    [](t_irq_handler*) {},
    nullptr,
    [](t_irq_handler* h) {
        Of(h)->calls.emplace_back("isr", host::CurrentLevel());
        return Of(h)->isrAnswer;
    },
    [](t_irq_handler* h) {
        Of(h)->calls.emplace_back("dpc", host::CurrentLevel());
        return Of(h)->dpcAnswer;
    },
    [](t_irq_handler* h) { Of(h)->calls.emplace_back("work", host::CurrentLevel()); },
};

TEST_F(Executor, TheInterruptLineRunsIsrThenDpcThenWork)
{
    host::HostDevice& dev = AddStarted();
    Handler handler;
    handler.handler.ops = &kHandlerOps;
    // In place of the board's own handler (the builder's interrupt collector).
    t_irq_handler* own = dev.Core()->irq.handler;
    t_irq_detach(&dev.Core()->irq, own);
    ASSERT_EQ(t_irq_attach(&dev.Core()->irq, &handler.handler), ORVAN_STATUS_SUCCESS);
    EXPECT_EQ(t_irq_attach(&dev.Core()->irq, &handler.handler), ORVAN_STATUS_UNSUCCESSFUL);
    EXPECT_TRUE(host.Traced("t_irq: handler already attached"));

    EXPECT_TRUE(dev.RaiseInterrupt());
    ASSERT_EQ(handler.calls.size(), 1u) << "the DPC waits for the pump";
    host.Deterministic().RunReady();
    using L = host::Level;
    EXPECT_EQ(handler.calls, (std::vector<std::pair<std::string, L>>{
                                 {"isr", L::Device}, {"dpc", L::Dispatch}, {"work", L::Passive}}));

    handler.calls.clear();
    handler.isrAnswer = T_IRQ_NOT_MINE;
    EXPECT_FALSE(dev.RaiseInterrupt());
    handler.isrAnswer = T_IRQ_HANDLED;
    EXPECT_TRUE(dev.RaiseInterrupt());
    host.Deterministic().RunReady();
    EXPECT_EQ(handler.calls.size(), 2u) << "no DPC unless the ISR asks";
    t_irq_detach(&dev.Core()->irq, &handler.handler);
    EXPECT_EQ(t_irq_attach(&dev.Core()->irq, own), ORVAN_STATUS_SUCCESS);
}

TEST_F(Executor, LockRulesAreChecked)
{
    host::ClearLockRuleBreaches();
    t_spinlock spin;
    t_spinlock_init(&spin);
    t_mutex inner, outer;
    ASSERT_EQ(t_mutex_init(&outer, ORVAN_LOCK_ORDER_ACQUISITION, nullptr), ORVAN_STATUS_SUCCESS);
    ASSERT_EQ(t_mutex_init(&inner, ORVAN_LOCK_ORDER_OWNER_LIST, nullptr), ORVAN_STATUS_SUCCESS);

    t_spinlock_acquire(&spin);
    EXPECT_EQ(host::CurrentLevel(), host::Level::Dispatch);
    t_mutex_acquire(&outer);
    t_mutex_release(&outer);
    t_spinlock_release(&spin);
    EXPECT_EQ(host::CurrentLevel(), host::Level::Passive);

    t_mutex_acquire(&outer);
    t_mutex_acquire(&inner); // the owner list comes before an acquisition object
    t_mutex_release(&inner);
    t_mutex_release(&outer);

    t_mutex first, second; // in order: no breach
    ASSERT_EQ(t_mutex_init(&first, ORVAN_LOCK_ORDER_OWNER_LIST, nullptr), ORVAN_STATUS_SUCCESS);
    ASSERT_EQ(t_mutex_init(&second, ORVAN_LOCK_ORDER_ACQUISITION, nullptr), ORVAN_STATUS_SUCCESS);
    t_mutex_acquire(&first);
    t_mutex_acquire(&second);
    t_mutex_release(&second);
    t_mutex_release(&first);
    t_mutex_destroy(&first);
    t_mutex_destroy(&second);

    const auto breaches = host::LockRuleBreaches();
    ASSERT_EQ(breaches.size(), 2u);
    EXPECT_EQ(breaches[0].what, "t_mutex acquire while a spin lock is held");
    EXPECT_EQ(breaches[1].what, "t_mutex: lock of order 1 taken inside order 2");
    EXPECT_TRUE(host.Traced("lock rules: t_mutex acquire while a spin lock is held"));
    t_mutex_destroy(&inner);
    t_mutex_destroy(&outer);
    host::ClearLockRuleBreaches();
}

TEST_F(Executor, AWaitThatNothingCanEndFailsInDriveMode)
{
    host.Deterministic().SetDriveWaits(true);
    t_os_event event;
    t_os_event_init(&event);
    EXPECT_FALSE(ORVAN_SUCCESS(t_os_event_wait(&event)));
    EXPECT_TRUE(host.Traced("lock rules: event wait that nothing can end"));
    t_os_event_destroy(&event);
    host::ClearLockRuleBreaches();
}

TEST_F(Executor, PoolCountsTagsAndCanFail)
{
    void* a = orvan_pool_alloc(10, ORVAN_POOL_TAG);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(host.Pool().outstanding, 1u);
    EXPECT_EQ(host.Pool().bytes, 10u);
    host.FailAllocation(1);
    EXPECT_EQ(orvan_pool_alloc(10, ORVAN_POOL_TAG), nullptr);
    EXPECT_EQ(host.Pool().failed, 1u);
    orvan_pool_free(a, ORVAN_POOL_TAG);
    EXPECT_EQ(host.Pool().outstanding, 0u);
}

// ---- Real threads -----------------------------------------------------------------------

struct TimerClient {
    t_timer_client client;
    std::promise<void> fired;
    int count = 0;
};
const t_timer_client_ops kTimerClientOps = {[](t_timer_client* c) {
    auto* t = reinterpret_cast<TimerClient*>(c);
    if (++t->count == 3)
        t->fired.set_value();
    return t->count < 3 ? 0 : 1; // re-arm twice
}};

TEST(ThreadedHost, TimersRearmAndRequestsWaitForRealTimers)
{
    host::Host host(host::ExecutorMode::Threaded);
    host::ClientProcess& process = host.NewProcess();
    host::ClientThread& thread = host.NewThread(process);
    SimBoard board(host.Exec());
    host::HostDevice& dev = host.AddDevice(board.Pci());
    ASSERT_EQ(dev.Start(), ORVAN_STATUS_SUCCESS);

    TimerClient client;
    client.client.ops = &kTimerClientOps;
    t_timer timer;
    ASSERT_EQ(t_timer_init(&timer, &client.client, dev.Core()->ref->device, nullptr), ORVAN_STATUS_SUCCESS);
    t_timer_start(&timer, 1);
    client.fired.get_future().wait();
    EXPECT_EQ(client.count, 3);

    host::HostFile* file = dev.Open(thread);
    orvan_ioctl_packet packet = Packet(IOCTL_DATA_VALUES);
    packet.data.values[0] = 2;
    EXPECT_EQ(dev.Ioctl(file, ORVAN_OS_TEST_WAIT_FOR_TIMER, packet).status, ORVAN_STATUS_SUCCESS);
    EXPECT_EQ(packet.status, uint32_t{ApiSuccess});
    EXPECT_TRUE(host.Traced("os_test: timer expired"));
    dev.Close(file);
}

// DPCs queued at once by strand workers (run by a worker once its item is
// over), by timer expiries (run by the timer thread) and by an outside
// thread (the DPC thread's) run one at a time, each poster's in its order.
TEST(ThreadedHost, DpcsRunOneAtATimeInTheOrderEachThreadQueuedThem)
{
    host::ThreadedExecutor exec;
    constexpr int kStrands = 4;
    constexpr int kTimers = 4;
    constexpr int kPosters = kStrands + kTimers + 1;
    constexpr int kEach = 200;
    std::atomic<int> running{0};
    std::atomic<int> overlaps{0};
    std::atomic<int> ran{0};
    std::mutex mutex;
    std::vector<std::vector<int>> seen(kPosters);
    auto dpc = [&](int poster, int n) {
        return [&, poster, n] {
            if (running.fetch_add(1) != 0)
                ++overlaps;
            {
                std::lock_guard<std::mutex> lock(mutex);
                seen[poster].push_back(n);
            }
            running.fetch_sub(1);
            ++ran;
        };
    };
    host::Strand strands[kStrands];
    host::TimerEntry timers[kTimers];
    for (int t = 0; t < kTimers; ++t) {
        timers[t].expiry = [&, t] {
            for (int n = 0; n < kEach; ++n)
                exec.PostDpc(dpc(kStrands + t, n));
        };
        exec.Arm(timers[t], 0);
    }
    for (int n = 0; n < kEach; ++n)
        for (int i = 0; i < kStrands; ++i)
            exec.Post(strands[i], [&, i, n] { exec.PostDpc(dpc(i, n)); });
    for (int n = 0; n < kEach; ++n)
        exec.PostDpc(dpc(kPosters - 1, n));
    for (host::Strand& strand : strands)
        exec.Drain(strand);
    while (ran.load() < kPosters * kEach)
        std::this_thread::yield();

    EXPECT_EQ(overlaps.load(), 0);
    std::vector<int> order(kEach);
    for (int n = 0; n < kEach; ++n)
        order[n] = n;
    for (int p = 0; p < kPosters; ++p)
        EXPECT_EQ(seen[p], order) << "poster " << p;
    for (host::TimerEntry& timer : timers)
        exec.Forget(timer);
    for (host::Strand& strand : strands)
        exec.ForgetStrand(strand);
}

// A work item that queues a DPC and then waits for what the DPC brings
// about is not left waiting for itself: the DPC goes to the DPC thread
// before the wait.
TEST(ThreadedHost, AWorkItemWaitingForItsOwnDpcIsServed)
{
    host::ThreadedExecutor exec;
    host::Strand waiter;
    host::Strand poster;
    std::mutex mutex;
    std::condition_variable changed;
    bool done = false;
    exec.Post(waiter, [&] {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return done; });
    });
    std::promise<void> served;
    exec.Post(poster, [&] {
        exec.PostDpc([&] {
            std::lock_guard<std::mutex> lock(mutex);
            done = true;
            changed.notify_all();
        });
        exec.Drain(waiter);
        served.set_value();
    });
    served.get_future().wait();
    EXPECT_TRUE(done);
    exec.ForgetStrand(poster);
    exec.ForgetStrand(waiter);
}

// A wait for a board's deferred work returns once the DPCs and work items
// of the board queued before it have run, and those they queue in turn: an
// interrupt's DPC that hands its completion to a work item (as the DMA
// completion does), which queues a further DPC. It says the work is done
// (an item whose end went uncounted would leave it waiting until its limit,
// and it would say it gave up). A DPC or work item that waits for its own
// returns at once instead of waiting for itself.
TEST(ThreadedHost, AWaitForTheDeferredWorkEndsOnceTheDpcsAndWorkItemsTheyQueueHaveRun)
{
    host::ThreadedExecutor exec;
    simpci::BoardClock board(exec);
    host::Strand strand;
    strand.name = "device";
    strand.board = &board;
    std::mutex mutex;
    std::vector<std::string> ran;
    const auto note = [&](const char* what) {
        std::lock_guard<std::mutex> lock(mutex);
        ran.push_back(what);
    };
    exec.PostDpc(
        [&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            note("dpc");
            EXPECT_TRUE(exec.WaitDeferred(board, std::chrono::seconds(5)));
            exec.Post(strand, [&] {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                note("work item");
                EXPECT_TRUE(exec.WaitDeferred(board, std::chrono::seconds(5)));
                exec.PostDpc(
                    [&] {
                        std::this_thread::sleep_for(std::chrono::milliseconds(20));
                        note("second dpc");
                    },
                    &board);
            });
        },
        &board);
    EXPECT_TRUE(exec.WaitDeferred(board, std::chrono::seconds(5)));
    {
        std::lock_guard<std::mutex> lock(mutex);
        EXPECT_EQ(ran, (std::vector<std::string>{"dpc", "work item", "second dpc"}));
    }
    // Nothing of the board left: the next wait is done at once.
    EXPECT_TRUE(exec.WaitDeferred(board, std::chrono::seconds(5)));
    exec.ForgetStrand(strand);
}

// A board's work item held until the test lets it go, and the other board's
// DPC, work item and steps.
struct TwoBoards {
    host::ThreadedExecutor exec;
    simpci::BoardClock busy{exec};
    simpci::BoardClock idle{exec};
    host::Strand busyStrand;
    host::Strand idleStrand;
    std::promise<void> release;
    std::atomic<bool> busyDone{false};
    TwoBoards()
    {
        busyStrand.board = &busy;
        idleStrand.board = &idle;
        exec.Post(busyStrand, [this, held = release.get_future().share()] {
            held.wait();
            busyDone = true;
        });
    }
    ~TwoBoards()
    {
        if (!busyDone)
            release.set_value();
        exec.ForgetStrand(busyStrand);
        exec.ForgetStrand(idleStrand);
    }
};

// A wait for one board's deferred work waits for that board's alone: with
// another board's work item running on, the wait ends once the board's DPC
// and the work item it queues have run, and says it is done; the other
// board's wait ends once its item is let go.
TEST(ThreadedHost, AWaitForOneBoardsDeferredWorkDoesNotWaitForAnotherBoards)
{
    TwoBoards boards;
    host::ThreadedExecutor& exec = boards.exec;
    std::atomic<int> ran{0};
    exec.PostDpc(
        [&] {
            ++ran;
            exec.Post(boards.idleStrand, [&] { ++ran; });
        },
        &boards.idle);
    EXPECT_TRUE(exec.WaitDeferred(boards.idle, std::chrono::seconds(5)));
    EXPECT_EQ(ran.load(), 2);
    EXPECT_FALSE(boards.busyDone.load());
    boards.release.set_value();
    EXPECT_TRUE(exec.WaitDeferred(boards.busy, std::chrono::seconds(5)));
    EXPECT_TRUE(boards.busyDone.load());
}

// A settle on one board's clock runs that board's steps and the deferred
// work they queue and is not held up by another board's work that runs on:
// it ends with every step of its time run and does not give up, while the
// other board's item is still running.
TEST(ThreadedHost, ASettleIsNotHeldUpByAnotherBoardsDeferredWork)
{
    TwoBoards boards;
    host::ThreadedExecutor& exec = boards.exec;
    simpci::BoardClock& clock = boards.idle;
    std::atomic<unsigned> steps{0};
    std::atomic<unsigned> answers{0};
    const uint64_t start = clock.nowMicroseconds();
    std::unique_ptr<simpci::Alarm> step;
    // Ten steps a millisecond apart, each with an interrupt's DPC that
    // queues the board's work item.
    step = clock.NewAlarm([&] {
        const unsigned n = ++steps;
        exec.PostDpc([&] { exec.Post(boards.idleStrand, [&] { ++answers; }); }, &clock);
        if (n < 10)
            step->ArmAt(start + 1000 * (n + 1));
    });
    step->ArmAt(start + 1000);
    EXPECT_TRUE(clock.Settle(10500));
    EXPECT_EQ(steps.load(), 10u);
    EXPECT_EQ(answers.load(), 10u);
    EXPECT_FALSE(boards.busyDone.load());
}

} // namespace
} // namespace orvan::test
