// Many clients at once: sixteen threads call the string and numeric gets
// and sets and the polling commands (which run without the API mutex) on
// two simulated boards for a while, then the library must still answer as
// before. Every answer must be one a single caller could have seen. Run
// under ThreadSanitizer by scripts/tsan-stress.sh; the time comes from
// ORVAN_STRESS_SECONDS (default 1 s).
//
// Board close and open are part of the mix (ORVAN_STRESS_OPEN_CLOSE=0 leaves
// them out): the polling words hold their board while they run, so a close
// waits for them before the ring and the device go.

#include "simulated_system.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kThreads = 16;
constexpr int kBoards = 2;

constexpr const char* kConfiguration =
    "<?xml version='1.0'?><vtpxi_api_config><Configuration><Simulation>"
    "<SimulationMode>SIMMODE_FORCE</SimulationMode><SimulatedBoards>"
    "<ID0><KEY BaseModel=\"0x1234\" BaseVersion=\"0x10000\" ConModel=\"0x20\" ConVersion=\"1\" FeatureSet=\"0\"/></ID0>"
    "<ID1><KEY BaseModel=\"0x1234\" BaseVersion=\"0x10000\" ConModel=\"0x20\" ConVersion=\"1\" FeatureSet=\"0\"/></ID1>"
    "</SimulatedBoards></Simulation></Configuration></vtpxi_api_config>";

bool WithOpenClose()
{
    const char* text = std::getenv("ORVAN_STRESS_OPEN_CLOSE");
    return !text || std::string(text) != "0";
}

double StressSeconds()
{
    const char* text = std::getenv("ORVAN_STRESS_SECONDS");
    const double seconds = text ? std::atof(text) : 1.0;
    return seconds > 0 ? seconds : 1.0;
}

class ConcurrencyStressTest : public ApiProcessTest {
protected:
    void SetUp() override
    {
        ApiProcessTest::SetUp();
        if (HasFatalFailure())
            return;
        std::ofstream(temp / "vtpxi_api_config.xml") << kConfiguration;
        int count = 0;
        api.VantDriverInit(&count);
        ASSERT_EQ(count, -kBoards);
    }

    void TearDown() override
    {
        if (api.VantDriverDeInit) {
            EXPECT_EQ(api.VantDriverDeInit(), 0);
        }
        ApiProcessTest::TearDown();
    }

    std::string Get(const std::string& target, const std::string& item, int& rc)
    {
        std::vector<char> buffer(4096, '\0');
        rc = api.VantGetParamStruct_str(target.c_str(), item.c_str(), buffer.data(), buffer.size());
        return buffer.data();
    }

    int Set(const std::string& target, const std::string& item, const std::string& value)
    {
        std::string t = target, i = item, v = value;
        return api.VantSetParamStruct_str(t.data(), i.data(), v.data());
    }

    // What every thread found wrong; the first few are kept.
    void Fail(const std::string& what)
    {
        std::lock_guard<std::mutex> lock(m_failuresMutex);
        ++m_failureCount;
        if (m_failures.size() < 20)
            m_failures.push_back(what);
    }

    void Expect(bool good, const std::string& what)
    {
        if (!good)
            Fail(what);
    }

    std::mutex m_failuresMutex;
    std::vector<std::string> m_failures;
    int m_failureCount = 0;
};

std::string Board(int b) { return "BoardId" + std::to_string(b); }

} // namespace

TEST_F(ConcurrencyStressTest, SixteenThreadsOnTwoBoardsGiveSingleCallerAnswers)
{
    const std::string names = "<?xml version=\"1.0\"?><boardname><BoardId0>ORVAN-UNKNOWN</BoardId0>"
                              "<BoardId1>ORVAN-UNKNOWN</BoardId1></boardname>";
    int rc = -1;
    ASSERT_EQ(Get("BoardIdAll", "boardname", rc), names);
    ASSERT_EQ(rc, 0);
    const std::string poolSize = Get("driver/api/config/Thread", "PoolSize", rc);
    ASSERT_EQ(rc, 0);
    for (int b = 0; b < kBoards; ++b)
        api.VantSetParam_i32(b, kOpenBoard, 0);

    // The values the setters write, and what a getter may read back.
    const std::set<std::string> models = {"1234", "1A", "2B"};
    const std::set<std::string> poolSizes = {poolSize, "3", "5"};
    // The open of a board with a property document applies the default
    // configuration, which this build has not for every model.
    const std::set<int> openAnswers = {0, kInternalError, kBoardInitFail, kDefaultConfigNotFound};
    const std::set<int> closeAnswers = {0, kInternalError, kFunctionNotImplemented, kWarningBoardNotOpen};
    const std::set<int> pollAnswers = {0, kBoardNotOpen, kDmaNotAssigned};
    const std::set<int> lockedAnswers = {0, kBoardNotOpen};

    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::duration<double>(StressSeconds());
    const bool openClose = WithOpenClose();
    std::atomic<bool> stop{false};
    std::vector<long> calls(kThreads, 0);

    auto worker = [&](int t) {
        const int b = t % kBoards;
        const std::string board = Board(b);
        for (long n = 0; !stop.load(); ++n) {
            int out = 0;
            int64_t wide = 0;
            int r = 0;
            switch ((t / kBoards + n) % 8) {
            case 0: {  // a board item, refused while another thread has the board closed
                r = Set(board, "basemodel", n % 2 ? "0x1A" : "0x2B");
                Expect(r == 0 || r == kBoardNotOpen, "set basemodel answered " + std::to_string(r));
                const std::string model = Get(board, "basemodel", r);
                Expect((r == 0 && models.count(model)) || (r == kBoardNotOpen && model.empty()),
                       "basemodel read '" + model + "', " + std::to_string(r));
                break;
            }
            case 1: {
                const std::string all = Get("BoardIdAll", "boardname", r);
                Expect(r == 0 && all == names, "composed boardname read '" + all + "'");
                int length = -1;
                r = api.VantGetParamStruct_strLEN(board.c_str(), "basemodel", &length);
                Expect((r == 0 && (length == 2 || length == 4)) || (r == kBoardNotOpen && length == 0),
                       "basemodel length " + std::to_string(length) + ", " + std::to_string(r));
                break;
            }
            case 2: {  // the configuration store
                r = Set("driver/api/config/Thread", "PoolSize", n % 2 ? "3" : "5");
                Expect(r == 0, "set PoolSize answered " + std::to_string(r));
                const std::string size = Get("driver/api/config/Thread", "PoolSize", r);
                Expect(r == 0 && poolSizes.count(size), "PoolSize read '" + size + "'");
                break;
            }
            case 3:  // the polling words, without the API mutex
                r = api.VantGetParam_i32(b, kAcqState, &out);
                Expect(pollAnswers.count(r), "acquisition state answered " + std::to_string(r));
                r = api.VantGetParam_i32(b, kAvailableSamples, &out);
                Expect(pollAnswers.count(r), "available samples answered " + std::to_string(r));
                break;
            case 4:
                r = api.VantGetParam_i64(b, kSampleCount, &wide);
                Expect(pollAnswers.count(r), "sample count answered " + std::to_string(r));
                r = api.VantGetParam_i32(b, kSamplePosition, &out);
                Expect(pollAnswers.count(r), "sample position answered " + std::to_string(r));
                break;
            case 5:  // words that take the API mutex
                r = api.VantSetParam_i32(b, kBlockCount, 4 + static_cast<int>(n % 4));
                Expect(lockedAnswers.count(r), "set block count answered " + std::to_string(r));
                r = api.VantGetParam_i32(b, (4 << 16) | kRegisterBar1, &out);
                Expect(lockedAnswers.count(r), "register read answered " + std::to_string(r));
                break;
            case 6:
                Expect(api.VantErrorConstantToString(kBoardNotOpen) != nullptr, "no text for 261");
                r = api.VantGetParam_i32(b, kBlockCount, &out);
                Expect(lockedAnswers.count(r), "block count answered " + std::to_string(r));
                break;
            case 7:  // a few board closes and opens
                if (openClose && n % 64 == 7) {
                    r = api.VantSetParam_i32(b, kCloseBoard, 0);
                    Expect(closeAnswers.count(r), "close answered " + std::to_string(r));
                    r = api.VantSetParam_i32(b, kOpenBoard, 0);
                    Expect(openAnswers.count(r), "open answered " + std::to_string(r));
                }
                break;
            }
            calls[t] = n + 1;
            if (std::chrono::steady_clock::now() >= deadline)
                stop = true;
        }
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back(worker, t);
    for (auto& thread : threads)
        thread.join();

    for (int t = 0; t < kThreads; ++t)
        EXPECT_GT(calls[t], 0) << "thread " << t << " made no call";
    EXPECT_EQ(m_failureCount, 0);
    for (const std::string& failure : m_failures)
        ADD_FAILURE() << failure;

    // Afterwards the library answers as before.
    EXPECT_EQ(Get("BoardIdAll", "boardname", rc), names);
    EXPECT_EQ(rc, 0);
    for (int b = 0; b < kBoards; ++b) {
        EXPECT_EQ(Set(Board(b), "basemodel", "0x1234"), 0);
        EXPECT_EQ(Get(Board(b), "basemodel", rc), "1234");
        EXPECT_EQ(rc, 0);
    }
}

namespace {

using Clock = std::chrono::steady_clock;

double Milliseconds(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// The demo configuration's seven boards; writers open, start, stop and close
// boards while readers ask string items.
class DemoBoardsLockTest : public DemoSystemTest {
protected:
    void SetUp() override
    {
        DemoSystemTest::SetUp();
        if (HasFatalFailure())
            return;
        StartDemo();
    }

    // The answer code of a string item's getter.
    int ReadCode(const char* target, const char* item)
    {
        std::vector<char> buffer(4096, '\0');
        return api.VantGetParamStruct_str(target, item, buffer.data(), buffer.size());
    }

    // Open with a ring, ready to start.
    void Prepare(int board)
    {
        api.VantSetParam_i32(board, kOpenBoard, 0);
        api.VantSetParam_i32(board, kBlockSize, 100);
        api.VantSetParam_i32(board, kUpdateAcquisition, 0);
    }
};

} // namespace

// A caller that comes while a writer holds the API lock gets it before the
// writer's next call: however fast the writer calls again, it goes behind
// the waiting caller. Counted in the writer's calls that ended while one
// read was waiting: the call that held the lock when the read came, and at
// most one more for a read that was slow to queue.
TEST_F(DemoBoardsLockTest, AWaitingCallerGetsTheLockBeforeTheHoldersNextCall)
{
    Prepare(0);
    std::atomic<long> writerCalls{0};
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        while (!stop.load()) {
            api.VantSetParam_i32(0, kStartAcquisition, 0);  // holds the lock across its settling wait
            ++writerCalls;
            api.VantSetParam_i32(0, kStopAcquisition, 0);
            ++writerCalls;
        }
    });
    while (writerCalls.load() < 4)
        std::this_thread::yield();
    long worst = 0;
    for (int read = 0; read < 5; ++read) {
        const long before = writerCalls.load();
        EXPECT_EQ(ReadCode("BoardIdAll", "boardname"), 0);
        worst = std::max(worst, writerCalls.load() - before);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    stop = true;
    writer.join();
    EXPECT_LE(worst, 2) << "writer calls that ended while one read waited";
}

// Sixteen readers and two writers opening, starting, stopping and closing
// boards: every reader keeps making calls, and the longest a single call
// took (its wait for the API lock included) is reported.
TEST_F(DemoBoardsLockTest, SixteenReadersBesideTwoWritersReportTheLongestWait)
{
    constexpr int kReaders = 16;
    const auto deadline = Clock::now() + std::chrono::duration<double>(StressSeconds());
    std::atomic<bool> stop{false};
    std::vector<long> reads(kReaders, 0);
    std::vector<Clock::duration> longest(kReaders, Clock::duration::zero());
    std::vector<int> failures(kReaders, 0);
    std::atomic<long> cycles{0};
    // The readers' boards stay open.
    for (int board : {2, 3})
        api.VantSetParam_i32(board, kOpenBoard, 0);

    std::vector<std::thread> threads;
    for (int w = 0; w < 2; ++w) {
        threads.emplace_back([&, w] {
            const int board = w;  // the 3120-LV and the 5220-POWER
            while (!stop.load()) {
                Prepare(board);
                api.VantSetParam_i32(board, kStartAcquisition, 0);
                api.VantSetParam_i32(board, kStopAcquisition, 0);
                api.VantSetParam_i32(board, kCloseBoard, 0);
                ++cycles;
            }
        });
    }
    const char* const items[][2] = {
        {"BoardIdAll", "boardname"}, {"driver/api/config/Thread", "PoolSize"}, {"BoardId2", "basemodel"},
        {"BoardId3", "serialnumber"}};
    for (int r = 0; r < kReaders; ++r) {
        threads.emplace_back([&, r] {
            for (long n = 0; !stop.load(); ++n) {
                const auto& item = items[(r + n) % 4];
                const auto begin = Clock::now();
                const int rc = ReadCode(item[0], item[1]);
                const auto took = Clock::now() - begin;
                if (rc != 0 && ++failures[r] == 1)
                    std::printf("reader %d: %s/%s answered %d\n", r, item[0], item[1], rc);
                longest[r] = std::max(longest[r], took);
                reads[r] = n + 1;
                if (Clock::now() >= deadline)
                    stop = true;
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();

    Clock::duration worst = Clock::duration::zero();
    for (int r = 0; r < kReaders; ++r) {
        EXPECT_GT(reads[r], 0) << "reader " << r << " made no call";
        EXPECT_EQ(failures[r], 0) << "reader " << r;
        worst = std::max(worst, longest[r]);
    }
    EXPECT_GT(cycles.load(), 0);
    std::printf("longest API call of a reader: %.1f ms (%ld writer cycles)\n", Milliseconds(worst), cycles.load());
    RecordProperty("longest_reader_call_ms", std::to_string(Milliseconds(worst)));
}
