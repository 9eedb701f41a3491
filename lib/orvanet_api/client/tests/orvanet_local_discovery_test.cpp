/*
 * Runs the local discovery against a scripted and a built device library and checks what reaches
 * the handler, the event queue and the log. Each discovery test picks the library through
 * environment variables and calls Discover, which drives the discovery to its end and gathers an
 * Outcome. The scripted library also writes down the calls it gets, so the order of loading,
 * settings and starts can be compared as text. The tests at the end cover the default logger and
 * the version parsing and need no library.
 */
#include "orvanet_default_logger.h"
#include "orvanet_local_discovery.h"

#include "uni_event_queue.h"
#include "uni_log.h"
#include "uni_test_scratch.h"
#include "uni_time.h"
#include "vtpxi_api_loader.h"

#include <gmock/gmock.h>

#include <dlfcn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <optional>

namespace {

using ::testing::HasSubstr;

constexpr uint32_t kFinished = 32;

class LocalDiscoveryTest : public UniScratchTest {
protected:
    void SetUp() override
    {
        UniScratchTest::SetUp();
        ASSERT_TRUE(uni::log::init());
        log = temp / "orvanetapi.log";
        ASSERT_TRUE(uni::log::addTextFileSink(log, true, UNI_LOG_DEBUG, 50u << 20, false, "", 0, 0, "orvanetapi"));
        record = temp / "record.txt";
        SetEnv("VTPXI_STUB_RECORD", record.c_str());
    }

    // localNode stays empty when the handler was not called, which differs from a call with false
    // for real boards. events keeps the ids in the order the queue gave them.
    struct Outcome {
        std::optional<bool> localNode; // the simulated flag the handler got
        int handlerCalls = 0;
        std::vector<uint32_t> events;
        std::string record;
    };

    // Runs the discovery once to its end; the library is released after.
    Outcome Discover(bool withQueue, bool acceptSimulated, bool acceptReal)
    {
        // A record left by the run before would be read as this run's calls. A run that never
        // loads the library has to end with an empty record.
        std::filesystem::remove(record);
        Outcome outcome;
        uni::EventQueue queue;
        // The queue and outcome are declared before the discovery, so they outlive it; it works
        // with a pointer to one and a reference to the other.
        ORVANetLocalDiscovery discovery(
            withQueue ? &queue : nullptr,
            [&](bool simulated) {
                outcome.localNode = simulated;
                ++outcome.handlerCalls;
            },
            kFinished, acceptSimulated, acceptReal);
        discovery.start();
        // Polls for at most about 6000 * 5 ms = 30 s, so the loop ends even if the discovery does
        // not.
        for (int i = 0; i < 6000 && discovery.getState() != uni::Thread::Stopped; ++i)
            uni::sleepMs(5);
        discovery.stop();
        uint32_t id = 0, length = 0;
        // A wait of 0 takes just what is already queued. Draining after stop makes sure an event
        // posted at the very end is seen too.
        while (queue.wait(id, length, 0) == 0) {
            outcome.events.push_back(id);
            queue.done();
        }
        outcome.record = ReadFile(record);
        // Unloading makes the next run load the library anew, which is why the non-empty expected
        // records begin with load.
        vtpxi_api_unload();
        return outcome;
    }

    std::filesystem::path log;
    std::filesystem::path record;
};

constexpr const char* kSets = "set driver/api/config/xml AllowCachedMergeResult true\n";
constexpr const char* kThreads = "set driver/api/config/thread Enabled true\n";

TEST_F(LocalDiscoveryTest, StepsOverTheScriptedLibrary)
{
    SetEnv("VTPXI_API_LIBRARY", STUB_SCRIPTED);
    // The record is compared whole, so it fixes the order too: settings come after the load and
    // before the first init, with the thread setting ahead of the merge setting.
    const std::string plain = std::string("load\n") + kSets + "init\n";
    const std::string threads = std::string("load\n") + kThreads + kSets + "init\n";
    // init lists the codes the scripted starts answer, the last one repeated: 1,1,0 fails twice
    // and then succeeds, while a lone 1 fails all three starts. A negative boards value stands for
    // simulated boards, so -2 hands true to the handler, and 2 or 0 hands it false.
    struct Case {
        const char* what;
        const char* version;
        const char* init;
        const char* boards;
        bool queue, acceptSimulated, acceptReal;
        std::string record;
        std::optional<bool> localNode;
        std::vector<uint32_t> events;
        std::string logged;  // a line the log must hold, or empty
    } cases[] = {
        {"2.4.0 runs the threads", "2.4.0", "0", "2", true, false, true, threads, false, {kFinished}, ""},
        {"3.0 runs the threads", "3.0", "0", "2", true, false, true, threads, false, {kFinished}, ""},
        {"2..4 counts the dots once", "2..4", "0", "2", true, false, true, threads, false, {kFinished}, ""},
        {"2.3.9 does not", "2.3.9", "0", "2", true, false, true, plain, false, {kFinished}, ""},
        {"1.9 does not", "1.9", "0", "2", true, false, true, plain, false, {kFinished}, ""},
        {"2 has one part only", "2", "0", "2", true, false, true, plain, false, {kFinished}, ""},
        {"x.y is no number", "x.y", "0", "2", true, false, true, plain, false, {kFinished}, ""},
        {"in use twice, then started", "1.0", "1,1,0", "2", true, false, true,
         std::string("load\n") + kSets + "init\ninit\ninit\n", false, {kFinished}, ""},
        {"in use three times", "1.0", "1", "2", true, true, true,
         std::string("load\n") + kSets + "init\ninit\ninit\ndeinit\n", std::nullopt, {kFinished},
         "orvanetapi [ERROR] Error 1 in VantDriverInit"},
        {"another error is tried again at once", "1.0", "7,0", "2", true, false, true,
         std::string("load\n") + kSets + "init\ninit\n", false, {kFinished}, ""},
        {"a warning is tried again, then goes on", "1.0", "-3", "2", true, false, true,
         std::string("load\n") + kSets + "init\ninit\ninit\n", false, {kFinished},
         "orvanetapi [ERROR] Warning -3 in VantDriverInit"},
        {"simulated boards accepted", "1.0", "0", "-2", true, true, false, plain, true, {kFinished}, ""},
        {"simulated boards in mode 1", "1.0", "0", "-2", true, false, true, plain, std::nullopt, {kFinished}, ""},
        {"real boards in mode 2", "1.0", "0", "4", true, true, false, plain, std::nullopt, {kFinished}, ""},
        {"no boards count as real", "1.0", "0", "0", true, false, true, plain, false, {kFinished}, ""},
        {"without a queue", "1.0", "0", "2", false, true, true, plain, std::nullopt, {}, ""},
        {"neither kind accepted", "1.0", "0", "2", true, false, false, "", std::nullopt, {kFinished}, ""},
    };
    for (const Case& c : cases) {
        SetEnv("VTPXI_STUB_VERSION", c.version);
        SetEnv("VTPXI_STUB_INIT", c.init);
        SetEnv("VTPXI_STUB_BOARDS", c.boards);
        const Outcome outcome = Discover(c.queue, c.acceptSimulated, c.acceptReal);
        EXPECT_EQ(outcome.record, c.record) << c.what;
        EXPECT_EQ(outcome.localNode, c.localNode) << c.what;
        EXPECT_LE(outcome.handlerCalls, 1) << c.what;
        EXPECT_EQ(outcome.events, c.events) << c.what;
        if (!c.logged.empty()) {
            EXPECT_THAT(ReadFile(log), HasSubstr(c.logged)) << c.what;
        }
    }
    // Only the cases that asked for them wrote error lines.
    const auto lines = ReadLines(log);
    // The log is kept over the whole loop, so the count also catches a line from a case that
    // expects none, such as the start that answers 7 and then 0. The two lines are Error 1 and
    // Warning -3.
    EXPECT_EQ(lines.size(), 2u) << ReadFile(log);
}

// The finish event comes even when nothing could be loaded, so whoever waits for it is not left
// hanging. The error gives the library's usual file name, not the path set here.
TEST_F(LocalDiscoveryTest, AMissingLibraryStillFinishes)
{
    SetEnv("VTPXI_API_LIBRARY", (temp / "no_such_library.so").c_str());
    const Outcome outcome = Discover(true, true, true);
    EXPECT_EQ(outcome.localNode, std::nullopt);
    EXPECT_EQ(outcome.events, std::vector<uint32_t>{kFinished});
    EXPECT_THAT(ReadFile(log), HasSubstr("orvanetapi [ERROR] Unable to load libvtpxi_api.so"));
}

TEST_F(LocalDiscoveryTest, TheBuiltLibrarySimulatesTheDemoBoards)
{
    SetEnv("VTPXI_API_LIBRARY", VTPXI_API_LIBRARY);
    std::filesystem::copy_file(ORVAN_DEMO_CONFIG, temp / "vtpxi_api_config.xml");
    const Outcome outcome = Discover(true, true, true);
    EXPECT_EQ(outcome.localNode, true);
    EXPECT_EQ(outcome.events, std::vector<uint32_t>{kFinished});
}

TEST_F(LocalDiscoveryTest, HardwareInUseByAnotherProcess)
{
    // Without a configuration file the library takes its data folder's
    // lock; a second process with the same folder is told 1 ("hardware
    // already in use") by every start.
    SetEnv("VTPXI_API_LIBRARY", VTPXI_API_LIBRARY);
    // ready carries the child's one-byte answer. release carries no data: closing its write end is
    // the signal to end.
    int ready[2], release[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(release), 0);
    const pid_t holder = fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        // If the child kept release[1], its own read below would never see the end of the pipe.
        // The parent closes ready[1] for the same reason: a child that died early then gives a
        // read of 0 bytes instead of a blocked test.
        close(ready[0]);
        close(release[1]);
        void* library = dlopen(VTPXI_API_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        auto init = library ? reinterpret_cast<int (*)(int*)>(dlsym(library, "VantDriverInit")) : nullptr;
        int boards = 0;
        const char answer = init && init(&boards) == 0 ? 'y' : 'n';
        if (write(ready[1], &answer, 1) != 1)
            _exit(2);
        char byte = 0;
        while (read(release[0], &byte, 1) > 0) {
        }
        // _exit leaves out the exit handlers and the flushing of stdio buffers that the fork
        // copied from the test process.
        _exit(0);
    }
    close(ready[1]);
    close(release[0]);
    char answer = 0;
    ASSERT_EQ(read(ready[0], &answer, 1), 1);
    ASSERT_EQ(answer, 'y') << "the holding process could not start the library";

    // The child still holds the library here; release is closed only once the discovery has been
    // through its starts.
    const Outcome outcome = Discover(true, true, true);
    close(release[1]);
    int status = 0;
    waitpid(holder, &status, 0);
    EXPECT_EQ(outcome.localNode, std::nullopt);
    EXPECT_EQ(outcome.events, std::vector<uint32_t>{kFinished});
    EXPECT_THAT(ReadFile(log), HasSubstr("orvanetapi [ERROR] Error 1 in VantDriverInit"));
}

TEST(DefaultLogger, HandsEachTextOnOnce)
{
    std::vector<std::string> texts;
    ORVANetDefaultLogger logger([&](const std::string& text) { texts.push_back(text); });
    uni::osal::IfLogger& sink = logger;
    sink.log("first");
    sink.log("");
    sink.log("second line");
    EXPECT_EQ(texts, (std::vector<std::string>{"first", "", "second line"}));

    // An empty sink is allowed. Calling an empty std::function would throw, so this passes only if
    // the logger leaves it uncalled.
    ORVANetDefaultLogger silent{ORVANetDefaultLogger::Sink{}};
    EXPECT_NO_THROW(silent.log("ignored"));
}

TEST(LocalDiscoveryVersion, Parts)
{
    // A failed parse leaves both numbers at 0, even if the first part was readable, as with 2
    // alone. Empty parts are skipped, so .2..5. gives 2 and 5. The parts compare as numbers:
    // 10.0.1 enables the threads, although as text 10 sorts before 2.
    const struct {
        const char* text;
        bool ok;
        int major, minor;
        bool threads;
    } cases[] = {
        {"2.4.0", true, 2, 4, true}, {"2.3.9", true, 2, 3, false}, {"3.0", true, 3, 0, true},
        {"1.9", true, 1, 9, false},  {"2", false, 0, 0, false},    {"x.y", false, 0, 0, false},
        {".2..5.", true, 2, 5, true}, {"", false, 0, 0, false},    {"2.4b", false, 0, 0, false},
        {"10.0.1", true, 10, 0, true},
    };
    for (const auto& c : cases) {
        int major = 0, minor = 0;
        EXPECT_EQ(ORVANetLocalDiscovery::parseVersion(c.text, major, minor), c.ok) << c.text;
        EXPECT_EQ(major, c.major) << c.text;
        EXPECT_EQ(minor, c.minor) << c.text;
        EXPECT_EQ(ORVANetLocalDiscovery::enablesThreads(c.text), c.threads) << c.text;
    }
}

} // namespace
