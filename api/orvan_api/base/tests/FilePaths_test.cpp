/*
 * Runs the folder and path functions on real folders of a scratch tree and checks the returned
 * text, the folders they leave behind and, for the shared folder, the mode bits and group. The
 * fixture supplies the scratch paths and the helpers that set environment variables and write
 * files. Some tests change state of the whole process, the umask or the machine documents folder,
 * so they call the functions first, reset that state and only then assert, because a failing
 * ASSERT leaves the test at once.
 */
#include "FilePaths.h"

#include "ApiErrorCodes.h"
#include "platform/paths.h"
#include "uni_lockfile.h"
#include "../../tests/unit_support/scratch_env.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <filesystem>

namespace fs = std::filesystem;

using FilePathsTest = ScratchEnvTest;

TEST_F(FilePathsTest, EachFolderFunctionCreatesItsFolderAndTheDataFolder)
{
    struct Case {
        int32_t (*function)(std::string&);
        const char* suffix;
    } cases[] = {
        {GetDataFolder, "/Vantelis/Orvan"},
        {GetBackupFolder, "/Vantelis/Orvan/Backup"},
        {GetHWTestResultsFolder, "/Vantelis/Orvan/HWTest_Results"},
        {GetLogFilesFolder, "/Vantelis/Orvan/LogFiles"},
        {GetSystemXMLFolder, "/Vantelis/Orvan/SystemXML"},
    };
    for (const Case& c : cases) {
        // Starting each case without the tree makes the function under test build the data folder
        // by itself instead of finding the one left by the case before.
        fs::remove_all(documents / "Vantelis");
        std::string path;
        ASSERT_EQ(c.function(path), ERR_NONE) << c.suffix;
        EXPECT_EQ(path, documents.string() + c.suffix);
        EXPECT_TRUE(fs::is_directory(path)) << path;
        EXPECT_TRUE(fs::is_directory(documents / "Vantelis/Orvan")) << c.suffix;
        // A second call finds the folder and answers the same text.
        std::string again;
        ASSERT_EQ(c.function(again), ERR_NONE);
        EXPECT_EQ(again, path);
    }
}

TEST_F(FilePathsTest, FolderThatCannotBeCreatedStillAnswersItsPath)
{
    // A regular file where a folder is needed makes every creation below it fail, even for root.
    // ERR_NONE therefore says that the path is known, not that the folder exists.
    WriteFile(documents / "Vantelis", "a file in the way");
    std::string path;
    EXPECT_EQ(GetLogFilesFolder(path), ERR_NONE);
    EXPECT_EQ(path, (documents / "Vantelis/Orvan/LogFiles").string());
    EXPECT_FALSE(fs::exists(path));
}

TEST_F(FilePathsTest, FoldersAndFilesMadeBelowASharedFolderKeepItsGroupAndFollowTheUmask)
{
    // The machine-wide folder is shared through its group and the setgid
    // bit; what the library makes below it must stay writable for the group
    // whenever the umask allows it, and nothing widens what the umask keeps.
    // The lock file is open to the group exactly where the group may write
    // its folder, and to nobody else.
    if (geteuid() == 0) {
        // Root can hand the folder to a group other than its own, which shows that new entries
        // inherit it. The user id -1 leaves the owner unchanged.
        ASSERT_EQ(chown(documents.c_str(), static_cast<uid_t>(-1), 65534), 0);
    }
    ASSERT_EQ(chmod(documents.c_str(), 02775), 0);
    struct stat shared {};
    ASSERT_EQ(stat(documents.c_str(), &shared), 0);
    const struct {
        mode_t mask;
        mode_t folder;
        // The folder is 0777 without the masked bits: 022 gives 0755, where the group cannot
        // write, so the lock file is 0600; 007 gives 0770, so the lock file gets 0660.
        mode_t file;
    } cases[] = {{002, 0775, 0660}, {022, 0755, 0600}, {007, 0770, 0660}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mask);
        fs::remove_all(documents / "Vantelis");
        const mode_t before = umask(c.mask);
        std::string logs, data;
        const int32_t rcLogs = GetLogFilesFolder(logs);
        const int32_t rcData = GetDataFolder(data);
        const auto lock = uni::LockFile::Create(data, "Shared");
        umask(before);
        ASSERT_EQ(rcLogs, ERR_NONE);
        ASSERT_EQ(rcData, ERR_NONE);
        ASSERT_TRUE(lock->IsLocked());
        for (const std::string& folder : {(documents / "Vantelis").string(), data, logs}) {
            struct stat info {};
            ASSERT_EQ(stat(folder.c_str(), &info), 0) << folder;
            // 07777 drops the file type and keeps the set-id and sticky bits, so a level that lost
            // the inherited setgid bit fails here.
            EXPECT_EQ(info.st_mode & 07777, c.folder | S_ISGID) << folder;
            EXPECT_EQ(info.st_gid, shared.st_gid) << folder;
        }
        struct stat info {};
        ASSERT_EQ(stat((fs::path(data) / "_Shared.lock_file").c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, c.file);
        EXPECT_EQ(info.st_gid, shared.st_gid);
        lock->Release();
    }

    // Below a sticky shared folder the folders others may write are sticky
    // too: no member renames or removes another's entries at any depth.
    ASSERT_EQ(chmod(documents.c_str(), 03775), 0);
    for (const mode_t mask : {mode_t{002}, mode_t{022}}) {
        SCOPED_TRACE(mask);
        fs::remove_all(documents / "Vantelis");
        const mode_t before = umask(mask);
        std::string logs;
        const int32_t rc = GetLogFilesFolder(logs);
        umask(before);
        ASSERT_EQ(rc, ERR_NONE);
        for (const std::string& folder : {(documents / "Vantelis").string(), logs}) {
            struct stat info {};
            ASSERT_EQ(stat(folder.c_str(), &info), 0) << folder;
            // Mask 002 leaves the group its write bit, so the sticky bit (01000) joins setgid
            // (02000) and 0775. Under 022 only the owner can write, and no sticky bit is expected.
            EXPECT_EQ(info.st_mode & 07777, mask == 002 ? 03775u : 02755u) << folder;
        }
    }
}

TEST_F(FilePathsTest, ThePerUserFolderStandsInWhenTheMachineFolderCannotBeUsed)
{
    const fs::path user = root / "user";
    const fs::path blocked = root / "blocked";
    WriteFile(blocked, "a file in the way");
    const struct {
        const char* name;
        bool environment;  // ORVAN_COMMON_DOCUMENTS names the folder
        fs::path machine;
        bool machineWide;
        // The environment variable wins even while the machine folder is blocked, and the query
        // still answers true with the machine path. Without the variable, a blocked machine folder
        // answers false, and the data moves below XDG_DATA_HOME.
        fs::path expected;
    } cases[] = {
        {"environment", true, blocked, true, documents},
        {"machine folder usable", false, root / "machine", true, root / "machine"},
        {"machine folder blocked", false, blocked, false, user},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetEnv("ORVAN_COMMON_DOCUMENTS", c.environment ? documents.c_str() : nullptr);
        SetEnv("XDG_DATA_HOME", user.c_str());
        platform::SetMachineDocumentsFolder(c.machine.string());
        std::string machine, data;
        const bool machineWide = CommonDocumentsAreMachineWide(machine);
        const int32_t rc = GetDataFolder(data);
        platform::SetMachineDocumentsFolder("");
        EXPECT_EQ(machineWide, c.machineWide);
        EXPECT_EQ(machine, c.machine.string());
        ASSERT_EQ(rc, ERR_NONE);
        EXPECT_EQ(data, (c.expected / "Vantelis/Orvan").string());
        EXPECT_TRUE(fs::is_directory(data));
    }
}

TEST_F(FilePathsTest, CommonDocumentsFolderComesFromThePlatform)
{
    std::string path;
    ASSERT_EQ(GetCommonDocumentsFolder(path), ERR_NONE);
    EXPECT_EQ(path, documents.string());
}

TEST_F(FilePathsTest, TempFolderLosesUpToTwoTrailingSeparatorsAndIsCreated)
{
    struct Case {
        std::string reported;
        // At most two separators go, so d/// comes back as d/ and not as d.
        std::string expected;
    } cases[] = {
        {(temp / "a").string(), (temp / "a").string()},
        {(temp / "b").string() + "/", (temp / "b").string()},
        {(temp / "c").string() + "//", (temp / "c").string()},
        {(temp / "d").string() + "///", (temp / "d").string() + "/"},
    };
    for (const Case& c : cases) {
        SetEnv("TMPDIR", c.reported.c_str());
        char buffer[PATH_MAX];
        ASSERT_EQ(GetTempFolder(buffer, sizeof buffer), buffer) << c.reported;
        EXPECT_EQ(std::string(buffer), c.expected);
        EXPECT_TRUE(fs::is_directory(c.expected));
    }
}

TEST_F(FilePathsTest, TempFolderTooLongForTheBufferClearsIt)
{
    char buffer[4];
    // The fill makes it visible that all four bytes are cleared and not just the first.
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(GetTempFolder(buffer, sizeof buffer), nullptr);
    for (char c : buffer)
        EXPECT_EQ(c, '\0');
    EXPECT_EQ(GetTempFolder(nullptr, 100), nullptr);

    // Exactly size - 1 characters fit.
    const std::string folder = temp.string();
    std::string exact(folder.size() + 1, 'x');
    EXPECT_EQ(GetTempFolder(exact.data(), static_cast<uint32_t>(exact.size())), exact.data());
    // c_str() stops at the terminator that now fills the last byte; comparing the string itself
    // would count that byte too.
    EXPECT_STREQ(exact.c_str(), folder.c_str());
}

TEST_F(FilePathsTest, ModuleFileNameIsTheFileHoldingTheLibraryCode)
{
    // Linked statically here, so the library's code lives in this program.
    char self[PATH_MAX];
    ASSERT_NE(realpath("/proc/self/exe", self), nullptr);
    char buffer[PATH_MAX];
    ASSERT_EQ(GetApiModuleFileName(buffer, sizeof buffer), buffer);
    EXPECT_STREQ(buffer, self);

    char small[5];
    // Here a short buffer is no failure, unlike in GetTempFolder: five bytes take the first four
    // characters and the terminator.
    ASSERT_EQ(GetApiModuleFileName(small, sizeof small), small);
    EXPECT_EQ(std::string(small), std::string(self).substr(0, 4));

    EXPECT_EQ(GetApiModuleFileName(nullptr, 260), nullptr);
    EXPECT_EQ(GetApiModuleFileName(buffer, 0), nullptr);
}

TEST_F(FilePathsTest, CreateFolderTreeTellsWhetherItCreatedSomething)
{
    const std::string deep = (root / "x/y/z").string();
    EXPECT_TRUE(CreateFolderTree(deep.c_str()));
    EXPECT_TRUE(fs::is_directory(deep));
    // False tells just that nothing new was made: the tree may exist already, or the argument was
    // null.
    EXPECT_FALSE(CreateFolderTree(deep.c_str()));
    EXPECT_FALSE(CreateFolderTree(nullptr));
}
