// The loader against stand-in libraries and the built device API. The table
// is process-wide: ctest runs every case in a process of its own, and each
// case leaves the library unloaded.

#include "uni_test_scratch.h"
#include "vtpxi_api_loader.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;

class LoaderTest : public UniScratchTest {
protected:
    void SetUp() override
    {
        UniScratchTest::SetUp();
        SetEnv("VTPXI_STUB_RECORD", (root / "record.txt").c_str());
    }

    // What the stand-in library recorded: its loads and de-initialisations.
    std::string Record() const { return ReadFile(root / "record.txt"); }

    static int BoundEntries()
    {
        const vtpxi_api_guard api;
        int bound = 0;
#define COUNT_BOUND(name) bound += api->name != nullptr;
        VTPXI_LOADER_REQUIRED_EXPORTS(COUNT_BOUND)
        VTPXI_LOADER_OPTIONAL_EXPORTS(COUNT_BOUND)
#undef COUNT_BOUND
        return bound;
    }
};

TEST_F(LoaderTest, LevelFollowsTheExportsOfTheLibrary)
{
    struct Case {
        const char* library;
        int level;
        int bound;
        bool freeFramesBound;
        const char* record;  // after the load
    } cases[] = {
        {STUB_ALL, 4, 34, true, "load\n"},
        {STUB_FREE_FRAMES_ONLY, 1, 31, false, "load\n"},
        // Released again after the failed bind: loaded once, never started.
        {STUB_NO_WRITECAN, 0, 0, false, "load\n"},
        {"/nonexistent/libvtpxi_api.so", 0, 0, false, ""},
        {VTPXI_API_LIBRARY, 4, 34, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.library);
        fs::remove(root / "record.txt");
        setenv("VTPXI_API_LIBRARY", c.library, 1);
        EXPECT_EQ(vtpxi_api_load(), c.level);
        EXPECT_EQ(BoundEntries(), c.bound);
        EXPECT_EQ(vtpxi_api_guard()->VantFreeFramesCAN != nullptr, c.freeFramesBound);
        EXPECT_EQ(Record(), c.record);
        vtpxi_api_unload();
        EXPECT_EQ(BoundEntries(), 0);
    }
}

TEST_F(LoaderTest, FailedBindReleasesTheLibrary)
{
    setenv("VTPXI_API_LIBRARY", STUB_NO_WRITECAN, 1);
    ASSERT_EQ(vtpxi_api_load(), 0);
    // Not resident any more: asking for it without loading finds nothing.
    EXPECT_EQ(dlopen(STUB_NO_WRITECAN, RTLD_NOW | RTLD_NOLOAD), nullptr);
}

TEST_F(LoaderTest, EveryUserCountsAndTheLastOneUnloads)
{
    setenv("VTPXI_API_LIBRARY", STUB_ALL, 1);
    ASSERT_EQ(vtpxi_api_load(), 4);
    // A second load answers the stored level without loading again.
    EXPECT_EQ(vtpxi_api_load(), 4);
    EXPECT_EQ(Record(), "load\n");

    vtpxi_api_unload();
    EXPECT_EQ(Record(), "load\n") << "the first of two users left";
    EXPECT_EQ(BoundEntries(), 34);
    {
        const vtpxi_api_guard api;
        int count = -1;
        EXPECT_EQ(api->VantDriverInit(&count), 0);
    }

    vtpxi_api_unload();
    EXPECT_EQ(Record(), "load\ninit\ndeinit\n");
    EXPECT_EQ(BoundEntries(), 0);
    vtpxi_api_unload();
    EXPECT_EQ(Record(), "load\ninit\ndeinit\n") << "a further unload does nothing";

    // Loading again after the unload loads the library afresh.
    EXPECT_EQ(vtpxi_api_load(), 4);
    EXPECT_EQ(Record(), "load\ninit\ndeinit\nload\n");
    vtpxi_api_unload();
}

TEST_F(LoaderTest, UnloadWaitsForACallInFlight)
{
    setenv("VTPXI_API_LIBRARY", STUB_ALL, 1);
    ASSERT_EQ(vtpxi_api_load(), 4);
    std::atomic<bool> unloaded{false};
    std::thread unloader;
    {
        const vtpxi_api_guard api;
        unloader = std::thread([&] {
            vtpxi_api_unload();
            unloaded = true;
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        // Still bound and callable while the guard is held.
        EXPECT_FALSE(unloaded);
        int count = -1;
        EXPECT_EQ(api->VantDriverInit(&count), 0);
        EXPECT_EQ(Record(), "load\ninit\n");
    }
    unloader.join();
    EXPECT_TRUE(unloaded);
    EXPECT_EQ(Record(), "load\ninit\ndeinit\n");
    EXPECT_EQ(BoundEntries(), 0);
}

TEST_F(LoaderTest, LibraryName)
{
    EXPECT_STREQ(vtpxi_api_library_name(), "libvtpxi_api.so");
}

} // namespace
