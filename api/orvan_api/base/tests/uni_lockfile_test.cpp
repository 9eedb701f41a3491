#include "uni_lockfile.h"

#include "../../tests/unit_support/scratch_env.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

std::string IdLine(pid_t pid)
{
    char line[32];
    std::snprintf(line, sizeof line, "%10d\n", static_cast<int>(pid));
    return line;
}

class LockFileTest : public ScratchEnvTest {
protected:
    fs::path LockPath() const { return root / "_TestLock.lock_file"; }
    std::shared_ptr<uni::LockFile> Take() const { return uni::LockFile::Create(root.string(), "TestLock"); }
};

} // namespace

TEST_F(LockFileTest, FreshLockHoldsTheProcessIdLine)
{
    auto lock = Take();
    ASSERT_TRUE(lock->IsLocked());
    EXPECT_FALSE(lock->WasStale());
    const std::string content = ReadFile(LockPath());
    EXPECT_EQ(content.size(), 11u);
    EXPECT_EQ(content, IdLine(getpid()));
    lock->Release();
}

TEST_F(LockFileTest, SecondObjectOfTheSameProcessIsRefused)
{
    auto first = Take();
    ASSERT_TRUE(first->IsLocked());
    auto second = Take();
    EXPECT_FALSE(second->IsLocked());
    // Releasing the refused object leaves the holder's file alone.
    second->Release();
    EXPECT_EQ(ReadFile(LockPath()), IdLine(getpid()));
    first->Release();
    EXPECT_FALSE(fs::exists(LockPath()));
    // Once released, a new object takes it afresh.
    auto third = Take();
    EXPECT_TRUE(third->IsLocked());
    EXPECT_FALSE(third->WasStale());
    third->Release();
}

TEST_F(LockFileTest, LeftoverFileIsTakenOverAndMarkedStale)
{
    struct Case {
        std::string content;
        bool stale;
    } cases[] = {
        {IdLine(99999), true},
        {"x", true},
        {std::string(300, 'z'), true},
        {"", false},
    };
    for (const Case& c : cases) {
        WriteFile(LockPath(), c.content);
        auto lock = Take();
        ASSERT_TRUE(lock->IsLocked()) << c.content.size();
        EXPECT_EQ(lock->WasStale(), c.stale) << c.content.size();
        EXPECT_EQ(ReadFile(LockPath()), IdLine(getpid()));
        lock->Release();
    }
}

TEST_F(LockFileTest, ReleaseRemovesTheFileAndIsSafeTwice)
{
    auto lock = Take();
    ASSERT_TRUE(lock->IsLocked());
    lock->Release();
    EXPECT_FALSE(lock->IsLocked());
    EXPECT_FALSE(fs::exists(LockPath()));
    lock->Release();
    EXPECT_FALSE(fs::exists(LockPath()));
}

TEST_F(LockFileTest, FolderSpellingAndMissingFolder)
{
    auto withSeparator = uni::LockFile::Create(root.string() + "/", "TestLock");
    ASSERT_TRUE(withSeparator->IsLocked());
    EXPECT_TRUE(fs::exists(LockPath()));
    withSeparator->Release();

    auto missing = uni::LockFile::Create((root / "no/such/folder").string(), "TestLock");
    EXPECT_FALSE(missing->IsLocked());
    EXPECT_FALSE(fs::exists(root / "no"));
}

TEST_F(LockFileTest, AnotherProcessIsRefusedUntilTheHolderEnds)
{
    int ready[2], quit[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(quit), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        auto lock = Take();
        const char state = lock->IsLocked() ? 'L' : 'N';
        [[maybe_unused]] ssize_t w = write(ready[1], &state, 1);
        char c;
        [[maybe_unused]] ssize_t r = read(quit[0], &c, 1);
        _exit(0);  // ends without releasing
    }
    char state = 0;
    ASSERT_EQ(read(ready[0], &state, 1), 1);
    ASSERT_EQ(state, 'L');
    {
        auto refused = Take();
        EXPECT_FALSE(refused->IsLocked());
        EXPECT_EQ(ReadFile(LockPath()), IdLine(child));
    }
    [[maybe_unused]] ssize_t w = write(quit[1], "q", 1);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);

    auto taken = Take();
    ASSERT_TRUE(taken->IsLocked());
    EXPECT_TRUE(taken->WasStale());
    EXPECT_EQ(ReadFile(LockPath()), IdLine(getpid()));
    taken->Release();
    for (int fd : {ready[0], ready[1], quit[0], quit[1]})
        close(fd);
}
