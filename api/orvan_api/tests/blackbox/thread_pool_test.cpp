// The worker pool of the library as a process sees it: its threads are made
// once and kept from one start to the next, end when the library is
// unloaded, and a child of a fork starts threads of its own.

#include "api_process.h"

#include <dirent.h>
#include <dlfcn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <set>
#include <string>

namespace fs = std::filesystem;

namespace {

// ThreadSanitizer runs a thread of its own, started when it first needs
// it, and does not support threads started in the child of a fork.
#if defined(__SANITIZE_THREAD__)
constexpr bool kThreadSanitizer = true;
#else
constexpr bool kThreadSanitizer = false;
#endif

// The threads of this process, by kernel id, and their names.
std::set<std::string> Threads(const char* namePrefix = "")
{
    std::set<std::string> ids;
    DIR* tasks = opendir("/proc/self/task");
    if (!tasks)
        return ids;
    while (const dirent* entry = readdir(tasks)) {
        if (entry->d_name[0] == '.')
            continue;
        std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
        std::string name;
        std::getline(comm, name);
        if (name.rfind(namePrefix, 0) == 0)
            ids.insert(entry->d_name);
    }
    closedir(tasks);
    return ids;
}

// The pool's workers: a pool of the default name names them "uniTP<...>-n".
// A worker the pool has joined may still be listed for a moment while the
// kernel reaps it, so a test that expects a count reads until it is there
// (or 5 s have passed, when it answers what it sees).
std::set<std::string> Workers(size_t expected = 0)
{
    std::set<std::string> workers = Threads("uniTP<");
    for (int i = 0; i < 5000 && workers.size() != expected; ++i) {
        usleep(1000);
        workers = Threads("uniTP<");
    }
    return workers;
}

// Whether the loader still has the library's code mapped. Only executable
// mappings count: a sanitizer's symbolizer maps the file read-only to read
// its debug information, and keeps it.
bool LibraryMapped()
{
    std::ifstream maps("/proc/self/maps");
    const std::string name = fs::path(VTPXI_API_LIBRARY).filename().string();
    for (std::string line; std::getline(maps, line);) {
        // "start-end perms offset dev inode path"
        const size_t perms = line.find(' ');
        if (line.find(name) != std::string::npos && perms != std::string::npos && line.size() > perms + 3 &&
            line[perms + 3] == 'x')
            return true;
    }
    return false;
}

class ThreadPoolTest : public ApiProcessTest {
protected:
    int Set(const char* target, const char* item, const char* value)
    {
        std::string t = target, i = item, v = value;
        return api.VantSetParamStruct_str(t.data(), i.data(), v.data());
    }

    // Four simulated boards, prepared on a pool of size workers.
    void Configure(const char* size)
    {
        ASSERT_EQ(Set("driver/api/config/Thread", "Enabled", "true"), 0);
        ASSERT_EQ(Set("driver/api/config/Thread", "PoolSize", size), 0);
        ASSERT_EQ(Set("driver/api/config/simulation", "mode", "SIMMODE_FORCE"), 0);
        std::string boards = "<SimulatedBoards>";
        for (int b = 0; b < 4; ++b)
            boards += "<ID" + std::to_string(b) + "><KEY BaseModel=\"0x1234\" BaseVersion=\"0x10000\"/></ID" +
                      std::to_string(b) + ">";
        ASSERT_EQ(Set("driver/api/config/simulation", "SimulatedBoards", (boards + "</SimulatedBoards>").c_str()), 0);
    }

    int Start()
    {
        int count = 0;
        api.VantDriverInit(&count);
        return count;
    }
};

} // namespace

TEST_F(ThreadPoolTest, StartAndStopTwiceKeepTheSameWorkers)
{
    EXPECT_TRUE(Workers().empty());
    Configure("3");
    EXPECT_EQ(Start(), -4);
    const std::set<std::string> first = Workers(3);
    EXPECT_EQ(first.size(), 3u);
    EXPECT_EQ(api.VantDriverDeInit(), 0);
    // The stop keeps them for the next start (whose configuration store
    // starts afresh, so the settings are made again).
    EXPECT_EQ(Workers(3), first);

    Configure("3");
    EXPECT_EQ(Start(), -4);
    EXPECT_EQ(Workers(3), first);
    // A later call applies the size again: a larger pool keeps none of them.
    ASSERT_EQ(Set("driver/api/config/Thread", "PoolSize", "5"), 0);
    EXPECT_EQ(Start(), -4);
    const std::set<std::string> resized = Workers(5);
    EXPECT_EQ(resized.size(), 5u);
    for (const std::string& id : first)
        EXPECT_EQ(resized.count(id), 0u) << id;
    EXPECT_EQ(api.VantDriverDeInit(), 0);
    EXPECT_EQ(Workers(5), resized);
}

TEST_F(ThreadPoolTest, AStartWithoutThreadsEnabledEndsTheWorkers)
{
    Configure("2");
    EXPECT_EQ(Start(), -4);
    EXPECT_EQ(Workers(2).size(), 2u);
    EXPECT_EQ(api.VantDriverDeInit(), 0);
    Configure("2");
    ASSERT_EQ(Set("driver/api/config/Thread", "Enabled", "false"), 0);
    EXPECT_EQ(Start(), -4);
    EXPECT_TRUE(Workers().empty());
    EXPECT_EQ(api.VantDriverDeInit(), 0);
}

TEST_F(ThreadPoolTest, UnloadingTheLibraryLeavesNoThreadBehind)
{
    const std::set<std::string> before = Threads();
    Configure("3");
    EXPECT_EQ(Start(), -4);
    EXPECT_EQ(Workers(3).size(), 3u);
    EXPECT_EQ(api.VantDriverDeInit(), 0);
    EXPECT_EQ(Workers(3).size(), 3u);

    ASSERT_EQ(dlclose(library), 0) << dlerror();
    library = nullptr;
    api = VtpxiApi();
    // Unloaded (its static destructors ran), and every thread it made has ended.
    EXPECT_FALSE(LibraryMapped());
    EXPECT_TRUE(Workers().empty());
    if (!kThreadSanitizer) {
        EXPECT_EQ(Threads(), before);
    }
}

TEST_F(ThreadPoolTest, AChildOfAForkStartsWorkersOfItsOwn)
{
    if (kThreadSanitizer)
        GTEST_SKIP() << "ThreadSanitizer does not support threads started after a fork";
    Configure("3");
    EXPECT_EQ(Start(), -4);
    const std::set<std::string> parent = Workers(3);
    ASSERT_EQ(parent.size(), 3u);

    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        // Only the forking thread came along; the started library applies
        // the size again on the next call and so makes workers here.
        int failures = Workers().empty() ? 0 : 1;
        failures += Start() == -4 ? 0 : 2;
        const std::set<std::string> own = Workers(3);
        failures += own.size() == 3 ? 0 : 4;
        for (const std::string& id : parent)
            failures += own.count(id) ? 8 : 0;
        // The child ends without a stop: the parent's log sinks and their
        // threads are the parent's.
        _exit(failures);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(Workers(3), parent);
    EXPECT_EQ(api.VantDriverDeInit(), 0);
}
