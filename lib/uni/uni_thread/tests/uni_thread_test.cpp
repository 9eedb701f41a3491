#include "uni_thread.h"

#include "uni_log.h"
#include "uni_test_scratch.h"
#include "uni_time.h"

#include <gmock/gmock.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

using ::testing::HasSubstr;

// A thread whose work is a function given by the test.
class TestThread : public uni::Thread {
public:
    TestThread(std::string name, std::function<void(TestThread&)> work)
        : uni::Thread(std::move(name)), m_work(std::move(work))
    {
    }
    ~TestThread() override { stop(); }

    std::atomic<int> runs{0};
    std::atomic<bool> returned{false};

    // The state as run() sees it.
    bool running() const { return getState() == Running; }

protected:
    void run() override
    {
        ++runs;
        m_work(*this);
        returned = true;
    }

private:
    std::function<void(TestThread&)> m_work;
};

class ThreadTest : public UniScratchTest {
protected:
    void SetUp() override
    {
        UniScratchTest::SetUp();
        uni::log::init();
        logFile = temp / "thread.log";
    }
    void AddSink(UniLogSeverityLevel minimum)
    {
        ASSERT_TRUE(uni::log::addTextFileSink(logFile, true, minimum, 50u << 20, false, "", 0, 0, "UNI_THREAD"));
    }
    // The lines of the log holding text.
    std::vector<std::string> Lines(const std::string& text) const
    {
        std::vector<std::string> found;
        for (const auto& line : ReadLines(logFile))
            if (line.find(text) != std::string::npos)
                found.push_back(line);
        return found;
    }
    static void WaitFor(const std::function<bool()>& done)
    {
        for (int i = 0; i < 10000 && !done(); ++i)
            uni::sleepMs(1);
        ASSERT_TRUE(done());
    }
    std::filesystem::path logFile;
};

const auto untilStopped = [](TestThread& self) {
    while (self.running())
        uni::sleepMs(1);
};

TEST_F(ThreadTest, StopBeforeTheThreadRanNeverCallsRun)
{
    AddSink(UNI_LOG_DEBUG);
    // The observer holds the new thread before its main routine looks at
    // the state, until stop has set Stopping.
    struct Gate : uni::ThreadObserver {
        std::mutex lock;
        std::condition_variable changed;
        bool open = false;
        void onThreadStarted() override
        {
            std::unique_lock<std::mutex> held(lock);
            changed.wait(held, [this] { return open; });
        }
        void onThreadEnded() override {}
    };
    auto gate = std::make_shared<Gate>();
    std::atomic<int> runs{0};
    struct Held : uni::Thread {
        Held(std::shared_ptr<uni::ThreadObserver> o, std::atomic<int>& r) : uni::Thread("held", true, std::move(o)), runs(r) {}
        ~Held() override { stop(); }
        void run() override { ++runs; }
        std::atomic<int>& runs;
    } thread(gate, runs);
    thread.start();
    std::thread stopper([&] { thread.stop(); });
    WaitFor([&] { return !Lines("Stopping and joining thread 'held'").empty(); });
    {
        std::lock_guard<std::mutex> held(gate->lock);
        gate->open = true;
    }
    gate->changed.notify_all();
    stopper.join();
    EXPECT_EQ(runs.load(), 0);
    EXPECT_EQ(thread.getState(), uni::Thread::Stopped);
    EXPECT_EQ(Lines("Stopped thread 'held' (").size(), 1u);
    EXPECT_TRUE(Lines("starting execution").empty());
}

TEST_F(ThreadTest, RunThatReturnsAtOnceIsJoinedByStop)
{
    AddSink(UNI_LOG_DEBUG);
    TestThread thread("ends_alone", [](TestThread&) {});
    thread.start();
    WaitFor([&] { return thread.getState() == uni::Thread::Stopped; });
    thread.stop();
    const auto lines = ReadLines(logFile);
    const auto joining = Lines("Joining thread 'ends_alone' (");
    const auto stopped = Lines("Stopped thread 'ends_alone' (");
    ASSERT_EQ(joining.size(), 1u) << ReadFile(logFile);
    ASSERT_EQ(stopped.size(), 1u);
    const auto at = [&](const std::string& line) { return std::find(lines.begin(), lines.end(), line); };
    EXPECT_LT(at(joining[0]), at(stopped[0]));
    EXPECT_EQ(Lines("[TRACE] Thread 'ends_alone': execution ended").size(), 1u);
    // A second stop finds no thread object.
    thread.stop();
    EXPECT_EQ(Lines("Dead thread 'ends_alone' cannot be stopped").size(), 1u);
}

TEST_F(ThreadTest, ExceptionsOfRunBecomeErrorLines)
{
    AddSink(UNI_LOG_DEBUG);
    TestThread standard("thrower", [](TestThread&) { throw std::runtime_error("boom"); });
    TestThread other("odd_thrower", [](TestThread&) { throw 42; });
    standard.start();
    other.start();
    WaitFor([&] { return standard.getState() == uni::Thread::Stopped && other.getState() == uni::Thread::Stopped; });
    standard.stop();
    other.stop();
    const auto errors = Lines("[ERROR]");
    ASSERT_EQ(errors.size(), 2u) << ReadFile(logFile);
    EXPECT_EQ(Lines("[ERROR] Thread 'thrower': exception boom").size(), 1u);
    EXPECT_EQ(Lines("[ERROR] Thread 'odd_thrower': unknown exception ").size(), 1u);
    EXPECT_FALSE(standard.returned);
}

TEST_F(ThreadTest, StopWaitsForARunThatIgnoresTheState)
{
    AddSink(UNI_LOG_DEBUG);
    std::atomic<bool> release{false};
    TestThread stubborn("stubborn", [&](TestThread&) {
        uni::MicroTime started;
        // Past two of stop's waits, whatever the state says.
        while (uni::MicroTime().elapsedSince(started) < 1200000)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    });
    stubborn.start();
    WaitFor([&] { return stubborn.runs == 1; });
    stubborn.stop();
    EXPECT_TRUE(stubborn.returned);
    EXPECT_EQ(stubborn.getState(), uni::Thread::Stopped);
    EXPECT_GE(Lines("Waiting for terminating thread 'stubborn' (").size(), 2u) << ReadFile(logFile);
    EXPECT_EQ(Lines("Stopping and joining thread 'stubborn'").size(), 1u);
}

// A thread class whose destructor does not stop it: the base class's
// cleanup meets a run that is still going. The run touches no member, since
// the derived part is gone by then.
std::atomic<bool> g_unstoppedRuns{false};
std::atomic<bool> g_unstoppedReturned{false};

class UnstoppedThread : public uni::Thread {
public:
    using uni::Thread::Thread;

protected:
    void run() override
    {
        g_unstoppedRuns = true;
        uni::MicroTime started;
        // Past both of the cleanup's waits, whatever the state says.
        while (uni::MicroTime().elapsedSince(started) < 1200000)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        g_unstoppedReturned = true;
    }
};

TEST_F(ThreadTest, DestructionWaitsForARunStillGoingAndNeverDetaches)
{
    AddSink(UNI_LOG_DEBUG);
    g_unstoppedRuns = false;
    g_unstoppedReturned = false;
    {
        UnstoppedThread thread("unstopped");
        thread.start();
        WaitFor([] { return g_unstoppedRuns.load(); });
    }
    EXPECT_TRUE(g_unstoppedReturned) << "the object went while its run still ran";
    EXPECT_EQ(Lines("Thread 'unstopped' still running, waiting").size(), 1u) << ReadFile(logFile);
}

TEST_F(ThreadTest, StartAfterTheThreadEndedCleansUpAndStartsAnew)
{
    AddSink(UNI_LOG_DEBUG);
    TestThread thread("again", [](TestThread&) {});
    thread.start();
    WaitFor([&] { return thread.getState() == uni::Thread::Stopped; });
    thread.start();
    WaitFor([&] { return thread.runs == 2; });
    EXPECT_EQ(Lines("Cleanup of thread 'again' (").size(), 1u) << ReadFile(logFile);
    EXPECT_EQ(Lines("Starting thread 'again'...").size(), 2u);
    EXPECT_TRUE(Lines("already running").empty());
}

TEST_F(ThreadTest, SecondStartOnlyWarnsAndTheFileKeepsWarningsAndErrors)
{
    AddSink(UNI_LOG_INFO);
    {
        TestThread thread("twice", untilStopped);
        thread.start();
        thread.start();
        TestThread thrower("thrower", [](TestThread&) { throw std::runtime_error("boom"); });
        thrower.start();
        WaitFor([&] { return thrower.getState() == uni::Thread::Stopped; });
        thrower.stop();
    }
    const auto lines = ReadLines(logFile);
    ASSERT_EQ(lines.size(), 2u) << ReadFile(logFile);
    EXPECT_EQ(Lines("[WARNING] Thread 'twice' already running").size(), 1u);
    EXPECT_EQ(Lines("[ERROR] Thread 'thrower': exception boom").size(), 1u);
}

TEST_F(ThreadTest, KernelNameIsTheFirstFifteenBytes)
{
    AddSink(UNI_LOG_DEBUG);
    std::string comm;
    TestThread thread("ORVANet_Base_Client", [&](TestThread&) {
        std::ifstream in("/proc/self/task/" + std::to_string(syscall(SYS_gettid)) + "/comm");
        std::getline(in, comm);
    });
    thread.start();
    WaitFor([&] { return thread.returned.load(); });
    thread.stop();
    EXPECT_EQ(comm, "ORVANet_Base_Cl");
    // The log lines keep the whole name.
    EXPECT_EQ(Lines("Thread 'ORVANet_Base_Client': starting execution...").size(), 1u);
}

TEST_F(ThreadTest, ObserverIsToldOfStartAndEnd)
{
    struct Observer : uni::ThreadObserver {
        std::atomic<int> started{0}, ended{0};
        void onThreadStarted() override { ++started; }
        void onThreadEnded() override { ++ended; }
    };
    auto observer = std::make_shared<Observer>();
    struct Observed : uni::Thread {
        explicit Observed(std::shared_ptr<uni::ThreadObserver> o) : uni::Thread("observed", true, std::move(o)) {}
        ~Observed() override { stop(); }
        void run() override {}
    } thread(observer);
    thread.start();
    WaitFor([&] { return observer->ended == 1; });
    thread.stop();
    EXPECT_EQ(observer->started.load(), 1);
}

} // namespace
