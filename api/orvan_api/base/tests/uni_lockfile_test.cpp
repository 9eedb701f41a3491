#include "uni_lockfile.h"

#include "../../tests/unit_support/foreign_reader.h"
#include "../../tests/unit_support/scratch_env.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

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

namespace {

mode_t ModeOf(const fs::path& path)
{
    struct stat info {};
    return stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

ino_t InodeOf(const fs::path& path)
{
    struct stat info {};
    return stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

// A file as an earlier version left it behind: the id line of an ended
// holder, made open to every user for reading.
void PlantLeftover(const fs::path& path, mode_t mode, uid_t owner, gid_t group)
{
    fs::remove(path);
    {
        std::ofstream(path) << IdLine(99999);
    }
    ASSERT_EQ(chown(path.c_str(), owner, group), 0);
    ASSERT_EQ(chmod(path.c_str(), mode), 0);
}

// What a lock taken in a child process (uid 65534 with the given groups)
// found, read while the child still holds it.
struct ChildTake {
    bool locked = false;
    bool stale = false;
    char problem[512] = {};
};

template <class Check>
void TakeAsAnotherUser(const fs::path& folder, const std::vector<gid_t>& groups, Check check)
{
    int report[2], quit[2];
    ASSERT_EQ(pipe(report), 0);
    ASSERT_EQ(pipe(quit), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (setgroups(groups.size(), groups.data()) != 0 || setgid(65534) != 0 || setuid(65534) != 0)
            _exit(1);
        auto lock = uni::LockFile::Create(folder.string(), "TestLock");
        ChildTake taken;
        taken.locked = lock->IsLocked();
        taken.stale = lock->WasStale();
        std::snprintf(taken.problem, sizeof taken.problem, "%s", lock->Problem().c_str());
        [[maybe_unused]] ssize_t w = write(report[1], &taken, sizeof taken);
        char c;
        [[maybe_unused]] ssize_t r = read(quit[0], &c, 1);
        _exit(0);  // ends without releasing
    }
    ChildTake taken;
    EXPECT_EQ(read(report[0], &taken, sizeof taken), static_cast<ssize_t>(sizeof taken));
    check(taken);
    [[maybe_unused]] ssize_t w = write(quit[1], "q", 1);
    int status = 0;
    EXPECT_EQ(waitpid(child, &status, 0), child);
    for (int fd : {report[0], report[1], quit[0], quit[1]})
        close(fd);
}

} // namespace

// The file is made for the users who may use its folder, whatever the
// umask: its owner, and the folder's group where the group may write the
// folder; nobody else can open it, or lock it while reading it.
TEST_F(LockFileTest, TheFileIsOpenOnlyToTheUsersOfItsFolder)
{
    struct stat rootInfo {};
    ASSERT_EQ(stat(root.c_str(), &rootInfo), 0);
    // As root the folder belongs to another group than the process's: the
    // file is given the folder's group.
    const gid_t group = geteuid() == 0 ? 65534 : getegid();
    ASSERT_EQ(chown(root.c_str(), static_cast<uid_t>(-1), group), 0);
    const struct {
        mode_t folder;
        mode_t mask;
        mode_t file;
    } cases[] = {
        {0700, 022, 0600}, {0755, 0, 0600},   {0750, 002, 0600},
        {0770, 077, 0660}, {02775, 002, 0660}, {0777, 022, 0660},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::oct << "folder " << c.folder << ", umask " << c.mask);
        ASSERT_EQ(chmod(root.c_str(), c.folder), 0);
        const mode_t before = umask(c.mask);
        auto fresh = Take();
        umask(before);
        ASSERT_TRUE(fresh->IsLocked());
        struct stat info {};
        ASSERT_EQ(stat(LockPath().c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, c.file);
        if (c.file & 070)
            EXPECT_EQ(info.st_gid, group);
        fresh->Release();

        // A leftover of this user that every user could read is taken over
        // with the same access.
        PlantLeftover(LockPath(), 0666, geteuid(), getegid());
        auto taken = Take();
        ASSERT_TRUE(taken->IsLocked());
        EXPECT_TRUE(taken->WasStale());
        ASSERT_EQ(stat(LockPath().c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, c.file);
        if (c.file & 070)
            EXPECT_EQ(info.st_gid, group);
        taken->Release();
    }
    ASSERT_EQ(chmod(root.c_str(), rootInfo.st_mode & 07777), 0);
}

// Another user that read-locks a leftover file (made readable for every
// user by an earlier version) keeps no take out: the file is replaced by
// one that user cannot open, every time.
TEST_F(LockFileTest, AnotherUsersReadLockOnALeftoverFileKeepsNoTakeOut)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root: the reader is a process of another user (uid 65534), made with setuid";
    ASSERT_EQ(chmod(root.c_str(), 0755), 0);
    ForeignReader reader(LockPath().string());
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        PlantLeftover(LockPath(), 0644, 0, 0);
        const ino_t leftover = InodeOf(LockPath());
        ASSERT_EQ(reader.OpenAndLock(), 'r');
        auto lock = Take();
        ASSERT_TRUE(lock->IsLocked()) << lock->Problem();
        EXPECT_TRUE(lock->WasStale());
        EXPECT_EQ(lock->Problem(), "");
        EXPECT_EQ(ReadFile(LockPath()), IdLine(getpid()));
        EXPECT_NE(InodeOf(LockPath()), leftover);
        EXPECT_EQ(ModeOf(LockPath()), 0600u);
        EXPECT_FALSE(fs::exists(LockPath().string() + ".new"));
        // The held file is closed to the other user.
        EXPECT_EQ(reader.OpenAndLock(), 'o');
        lock->Release();
        EXPECT_FALSE(fs::exists(LockPath()));
    }
}

// Starts that take over the same read-locked leftover at one moment: one of
// them holds the lock, the others are refused, round after round.
TEST_F(LockFileTest, TakersOfOneReadLockedLeftoverAtOnceGiveOneHolder)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root: the reader is a process of another user (uid 65534), made with setuid";
    ASSERT_EQ(chmod(root.c_str(), 0755), 0);
    ForeignReader reader(LockPath().string());
    constexpr int kTakers = 4;
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        PlantLeftover(LockPath(), 0644, 0, 0);
        ASSERT_EQ(reader.OpenAndLock(), 'r');
        int go[2], report[2], done[2];
        ASSERT_EQ(pipe(go), 0);
        ASSERT_EQ(pipe(report), 0);
        ASSERT_EQ(pipe(done), 0);
        std::vector<pid_t> takers;
        for (int t = 0; t < kTakers; ++t) {
            const pid_t child = fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                close(go[1]);
                close(done[1]);
                char c;
                [[maybe_unused]] ssize_t r = read(go[0], &c, 1);  // all start when go closes
                auto lock = Take();
                const char held = lock->IsLocked() ? 'L' : 'N';
                [[maybe_unused]] ssize_t w = write(report[1], &held, 1);
                r = read(done[0], &c, 1);  // holds until every taker has reported
                _exit(0);                  // ends without releasing
            }
            takers.push_back(child);
        }
        close(go[0]);
        close(go[1]);
        std::string held;
        char c = 0;
        while (held.size() < kTakers && read(report[0], &c, 1) == 1)
            held += c;
        close(done[0]);
        close(done[1]);
        for (pid_t child : takers)
            waitpid(child, nullptr, 0);
        close(report[0]);
        close(report[1]);
        EXPECT_EQ(std::count(held.begin(), held.end(), 'L'), 1) << held;
        fs::remove(LockPath());
        fs::remove(LockPath().string() + ".new");
    }
}

// A folder shared through its group (0777, or 02770 with the setgid bit):
// what another user of the group left behind is taken over by a member, the
// file then open to the owner and the group; a file only its owner may open
// cannot be tried and is said with its path.
TEST_F(LockFileTest, ALeftoverOfAnotherUserOfASharedFolderIsTakenOverByAMember)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root: the member is a process of another user (uid 65534), made with setuid";
    constexpr gid_t kGroup = 4242;  // the folder's group, of which the member is one
    ASSERT_EQ(chmod(root.c_str(), 0711), 0);
    const fs::path shared = root / "shared";
    fs::create_directories(shared);
    ASSERT_EQ(chown(shared.c_str(), 0, kGroup), 0);
    const fs::path path = shared / "_TestLock.lock_file";
    const struct {
        const char* what;
        mode_t folder;
        mode_t leftover;
        gid_t leftoverGroup;
        bool taken;
    } cases[] = {
        {"readable for everyone (an earlier version)", 0777, 0644, 0, true},
        {"readable for everyone (an earlier version)", 02770, 0644, 0, true},
        {"made for the folder's group", 0777, 0660, kGroup, true},
        {"made for the folder's group", 02770, 0660, kGroup, true},
        {"its owner's alone", 02770, 0600, kGroup, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.what << ", folder " << std::oct << c.folder);
        ASSERT_EQ(chmod(shared.c_str(), c.folder), 0);
        PlantLeftover(path, c.leftover, 0, c.leftoverGroup);
        TakeAsAnotherUser(shared, {kGroup}, [&](const ChildTake& taken) {
            EXPECT_EQ(taken.locked, c.taken) << taken.problem;
            if (!c.taken) {
                EXPECT_NE(std::string(taken.problem).find(path.string()), std::string::npos) << taken.problem;
                EXPECT_EQ(ReadFile(path), IdLine(99999));
                return;
            }
            EXPECT_TRUE(taken.stale);
            EXPECT_STREQ(taken.problem, "");
            struct stat info {};
            ASSERT_EQ(stat(path.c_str(), &info), 0);
            EXPECT_EQ(info.st_mode & 07777, 0660u);
            EXPECT_EQ(info.st_gid, kGroup);
        });
    }
    // Not a member (of a folder every user may write): the group's file is
    // closed to it.
    ASSERT_EQ(chmod(shared.c_str(), 0777), 0);
    PlantLeftover(path, 0660, 0, kGroup);
    TakeAsAnotherUser(shared, {}, [&](const ChildTake& taken) {
        EXPECT_FALSE(taken.locked);
        EXPECT_NE(std::string(taken.problem).find(path.string()), std::string::npos) << taken.problem;
    });
}
