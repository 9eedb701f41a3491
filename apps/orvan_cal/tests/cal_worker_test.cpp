// The calibration worker and its serial task over a scripted port and
// scripted executors: the line assembly's time-out allowances, the answers,
// the line cap, a failing executor and a stop during a long wait.

#include "CalTask.h"
#include "CalibrationWorker.h"
#include "CommunicationLog.h"
#include "cal_instant_executor.h"

#include <gmock/gmock.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <new>
#include <stdexcept>
#include <thread>

// The largest single allocation while armed: the line cap must keep the
// serial task from ever holding an overlong line.
namespace {
std::atomic<bool> g_trackAllocations{false};
std::atomic<size_t> g_largestAllocation{0};
} // namespace

void* operator new(size_t size)
{
    if (g_trackAllocations.load(std::memory_order_relaxed)) {
        size_t seen = g_largestAllocation.load(std::memory_order_relaxed);
        while (size > seen && !g_largestAllocation.compare_exchange_weak(seen, size)) {
        }
    }
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }

namespace {

using namespace orvan_cal;
using ::testing::ElementsAre;
using ::testing::Pair;

// A port whose reads follow a script: bytes, runs of one byte, time-outs
// and errors; once the script is spent every read times out.
class ScriptedPort : public sp::IfSerialPort {
public:
    ScriptedPort& Bytes(const std::string& bytes)
    {
        for (const char c : bytes)
            Push({Step::Byte, c, 1});
        return *this;
    }
    ScriptedPort& Run(char c, size_t count) { return Push({Step::Byte, c, count}); }
    ScriptedPort& Timeouts(size_t count) { return Push({Step::Timeout, 0, count}); }
    ScriptedPort& Error() { return Push({Step::Failure, 0, 1}); }

    const char* portName() const override { return "scripted"; }
    bool open() override { return m_open = true; }
    bool isOpen() const override { return m_open; }
    bool close() override
    {
        m_open = false;
        return true;
    }
    int bytesAvailable() override { return 0; }
    ReadResult read(void* buffer, int, int timeoutMs) override
    {
        std::lock_guard lock(m_mutex);
        ++reads;
        EXPECT_EQ(timeoutMs, CalCommTask::kReadTimeoutMs);
        if (m_steps.empty())
            return {ReadResult::Timeout, 0};
        Step& step = m_steps.front();
        const Step taken = step;
        if (--step.count == 0)
            m_steps.pop_front();
        if (taken.kind == Step::Timeout)
            return {ReadResult::Timeout, 0};
        if (taken.kind == Step::Failure)
            return {ReadResult::Error, 0};
        *static_cast<char*>(buffer) = taken.byte;
        return {ReadResult::Data, 1};
    }
    bool write(const void* data, int size, int, int) override
    {
        std::lock_guard lock(m_mutex);
        writes.emplace_back(static_cast<const char*>(data), static_cast<size_t>(size));
        return true;
    }
    int baudRate() const override { return 115200; }

    std::vector<std::string> Writes()
    {
        std::lock_guard lock(m_mutex);
        return writes;
    }

    size_t reads = 0;
    std::vector<std::string> writes;

private:
    struct Step {
        enum Kind { Byte, Timeout, Failure } kind;
        char byte;
        size_t count;
    };
    ScriptedPort& Push(Step step)
    {
        m_steps.push_back(step);
        return *this;
    }
    std::deque<Step> m_steps;
    std::mutex m_mutex;
    bool m_open = true;
};

TEST(CalSerialTask, TimeOutAllowancesBeforeAndAfterData)
{
    const struct {
        const char* what;
        std::function<void(ScriptedPort&)> script;
        // What the calls give in turn: the line, or "-" for no command.
        std::vector<std::string> calls;
        size_t readsOfFirstCall;
    } cases[] = {
        {"five idle time-outs keep the call", [](ScriptedPort& p) { p.Timeouts(5).Bytes("ab\r"); }, {"ab"}, 8},
        {"the sixth ends it", [](ScriptedPort& p) { p.Timeouts(6).Bytes("ab\r"); }, {"-", "ab"}, 6},
        {"ten after a byte keep it", [](ScriptedPort& p) { p.Bytes("a").Timeouts(10).Bytes("b\n"); }, {"ab"}, 13},
        {"the eleventh drops the bytes", [](ScriptedPort& p) { p.Bytes("a").Timeouts(11).Bytes("b\r"); },
         {"-", "b"}, 12},
        {"CR LF gives the line and an empty one", [](ScriptedPort& p) { p.Bytes("ab\r\n"); }, {"ab", ""}, 3},
        {"control bytes stay in the line", [](ScriptedPort& p) { p.Bytes(std::string("a\tb\0c\r", 6)); },
         {std::string("a\tb\0c", 5)}, 6},
    };
    for (const auto& c : cases) {
        auto port = std::make_shared<ScriptedPort>();
        c.script(*port);
        CalCommTask task(port);
        for (size_t i = 0; i < c.calls.size(); ++i) {
            const auto command = task.nextCommand();
            if (i == 0) {
                EXPECT_EQ(port->reads, c.readsOfFirstCall) << c.what;
            }
            if (c.calls[i] == "-") {
                EXPECT_FALSE(command.has_value()) << c.what;
            } else {
                ASSERT_TRUE(command.has_value()) << c.what << " call " << i;
                EXPECT_EQ(command->line, c.calls[i]) << c.what;
            }
        }
    }
}

TEST(CalSerialTask, AnswersGetOneCrUnlessTheyEndALine)
{
    auto port = std::make_shared<ScriptedPort>();
    CalCommTask task(port);
    for (const char* line : {"!00; 0", "", "!00; 0; x\r", "!00; 0; <a>\n<b/>\n</a>\n"})
        task.respond(line);
    EXPECT_THAT(port->writes, ElementsAre("!00; 0\r", "!00; 0; x\r", "!00; 0; <a>\n<b/>\n</a>\n"));
}

TEST(CalSerialTask, AFailedReadIsACommunicationExceptionAndCloseLetsThePortGo)
{
    auto port = std::make_shared<ScriptedPort>();
    port->Bytes("ab").Error();
    CalCommTask task(port);
    try {
        task.nextCommand();
        FAIL() << "no exception";
    } catch (const CalTaskError& e) {
        EXPECT_STREQ(e.what(), "communication exception");
    }
    task.close();
    EXPECT_FALSE(port->isOpen());
    EXPECT_EQ(port.use_count(), 1);
    task.close();
    EXPECT_THROW(task.nextCommand(), CalTaskError);
}

// Answers at once, throws when asked, and records whether a wait was cut
// short.
class ScriptedExecutor : public InstantExecutor {
public:
    int executeText(int kind, std::string& reply) override
    {
        if (throwOnText)
            throw std::runtime_error("scripted failure");
        return InstantExecutor::executeText(kind, reply);
    }
    int executeWait(int, int milliseconds, std::string&) override
    {
        std::unique_lock lock(mutex);
        waiting = true;
        wake.notify_all();
        interrupted = wake.wait_for(lock, std::chrono::milliseconds(milliseconds), [&] { return interrupt; });
        return 0;
    }
    void interruptWait() override
    {
        std::lock_guard lock(mutex);
        interrupt = true;
        wake.notify_all();
    }

    bool throwOnText = false;
    std::mutex mutex;
    std::condition_variable wake;
    bool waiting = false;
    bool interrupt = false;
    bool interrupted = false;
};

class CalWorkerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QObject::connect(&worker, &CalibrationWorker::stopped, [this] { ++stoppedSignals; });
    }
    void TearDown() override { worker.stop(); }
    void Start(std::shared_ptr<IfCalTask> task)
    {
        worker.setExecutor(&executor);
        worker.setTask(std::move(task));
        worker.start();
    }
    // Waits (at most 30 s) for the loop to end by itself.
    bool AwaitStopped()
    {
        for (int i = 0; i < 3000 && stoppedSignals == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return stoppedSignals > 0;
    }
    std::vector<std::pair<int, std::string>> Entries()
    {
        std::vector<std::pair<int, std::string>> entries;
        while (!log->isEmpty()) {
            const auto entry = log->takeFront();
            entries.emplace_back(entry->kind(), entry->text());
        }
        return entries;
    }
    static std::string ErrorText(uint32_t code) { return "error " + std::to_string(static_cast<int32_t>(code)); }

    ScriptedExecutor executor;
    std::shared_ptr<logging::LogBuffer> log = std::make_shared<logging::LogBuffer>();
    CalibrationWorker worker{log, ErrorText};
    std::atomic<int> stoppedSignals{0};
};

TEST_F(CalWorkerTest, AnExecutorThatThrowsEndsTheLoop)
{
    executor.throwOnText = true;
    auto port = std::make_shared<ScriptedPort>();
    port->Bytes("VersionCALSERVER\r");
    Start(std::make_shared<CalCommTask>(port));
    ASSERT_TRUE(AwaitStopped());
    EXPECT_THAT(Entries(), ElementsAre(Pair(3, "ORVAN_CAL listener started"), Pair(3, "Unknown task error"),
                                       Pair(3, "ORVAN_CAL listener stopped")));
    EXPECT_FALSE(port->isOpen());
    EXPECT_TRUE(port->Writes().empty());
}

TEST_F(CalWorkerTest, AnOverlongLineIsAnsweredAsUnknownWithoutBeingHeld)
{
    constexpr size_t kLine = 2 * CalCommTask::kMaxLineBytes;
    auto port = std::make_shared<ScriptedPort>();
    port->Run('x', kLine).Bytes("\rVersionCALSERVER\r");
    g_largestAllocation = 0;
    g_trackAllocations = true;
    Start(std::make_shared<CalCommTask>(port, log));
    for (int i = 0; i < 3000 && port->Writes().size() < 2; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    worker.stop();
    g_trackAllocations = false;
    EXPECT_LE(g_largestAllocation.load(), CalCommTask::kMaxLineBytes + 1);
    EXPECT_THAT(port->Writes(), ElementsAre("!00; error -1\r", "!00; 0; v1\r"));
    const auto entries = Entries();
    ASSERT_GE(entries.size(), 6u);
    EXPECT_THAT(entries[1], Pair(4, "line too long (" + std::to_string(kLine) + " bytes)"));
    EXPECT_EQ(entries[2].first, 0);
    EXPECT_LT(entries[2].second.size(), 100u);
    EXPECT_THAT(entries[3], Pair(4, "!00; error -1"));
    EXPECT_THAT(entries[5], Pair(1, "!00; 0; v1"));
}

TEST_F(CalWorkerTest, StopWakesALongWait)
{
    std::vector<CalCommand> script{{CommandArg1{commands::MsWait, 30000}, "MS_WAIT 30000"}};
    Start(std::make_shared<CalScriptTask>(script));
    {
        std::unique_lock lock(executor.mutex);
        ASSERT_TRUE(executor.wake.wait_for(lock, std::chrono::seconds(10), [&] { return executor.waiting; }));
    }
    worker.stop();
    EXPECT_TRUE(executor.interrupted);
    EXPECT_EQ(stoppedSignals, 1);
    EXPECT_THAT(Entries().back(), Pair(3, "ORVAN_CAL listener stopped"));
}

} // namespace
