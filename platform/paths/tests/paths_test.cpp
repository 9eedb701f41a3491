/*
 * Tests how the shared folders are chosen from environment variables, folder permissions and the
 * replaceable machine-wide setting, and how an address is traced to its loaded file. Environment
 * and setting are process-wide state, so guard objects undo changes when a scope ends, and files
 * are made in scratch folders. The permission cases run in a forked child without root rights,
 * which reports through a pipe and its exit status.
 */
#include "platform/paths.h"

#include <gtest/gtest.h>

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace {

// Sets or clears environment variables for one test and puts them back.
class EnvGuard {
public:
    // A null value removes the variable, which is a different case from setting it to an empty
    // string.
    void Set(const char* name, const char* value)
    {
        Remember(name);
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~EnvGuard()
    {
        for (auto& [name, value] : m_saved) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
    }

private:
    // Keeps just the first value seen for a name. A test that sets TMPDIR twice therefore still
    // gets back the value from before the test, not its own first setting.
    void Remember(const char* name)
    {
        for (auto& saved : m_saved)
            if (saved.first == name)
                return;
        const char* old = getenv(name);
        m_saved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    }
    // nullopt records that the variable was not set, so the destructor removes it rather than
    // leaving it empty.
    std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};

// A private folder for one test, removed afterwards whatever its modes.
class ScratchFolder {
public:
    // mkdtemp rewrites the X characters in place, so it needs the string's own buffer. On failure
    // the path stays empty, which the tests assert against and the destructor takes as nothing to
    // remove.
    ScratchFolder()
    {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/orvan_paths_XXXXXX";
        if (mkdtemp(pattern.data()))
            m_path = pattern;
    }
    ~ScratchFolder()
    {
        if (m_path.empty())
            return;
        std::error_code ec;
        // The iterator enters a folder when it is incremented, so owner rights are added to a
        // folder before its contents are read. Without them, remove_all could not empty the
        // folders that the cases set to 0555.
        for (auto it = std::filesystem::recursive_directory_iterator(m_path, ec);
             !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
            if (it->is_directory(ec))
                std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                             std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(m_path, ec);
    }
    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

// Puts the machine-wide folder back after a test that replaced it.
struct MachineFolderGuard {
    explicit MachineFolderGuard(const std::string& folder) { platform::SetMachineDocumentsFolder(folder); }
    // Goes back to the built-in default, not to an earlier replacement, so these guards do not
    // nest.
    ~MachineFolderGuard() { platform::SetMachineDocumentsFolder(""); }
};

constexpr uid_t kUnprivileged = 65534;  // "nobody"
// Exit status by which the child says the cases could not be run; it differs from 0 (passed) and 1
// (failed), and the parent turns it into a skip.
constexpr int kCannotRunUnprivileged = 77;

// How the machine-wide folder is found, for one case.
enum class MachineFolder { Writable, MissingParentWritable, MissingParentReadOnly, ReadOnly, FileInItsPlace };

// Runs the cases of the machine-wide folder below scratch and returns what
// went wrong ("" when nothing did). Meant for a child process that does not
// run as root, since root may write every folder.
std::string RunMachineFolderCases(const std::filesystem::path& scratch)
{
    namespace fs = std::filesystem;
    const struct {
        const char* name;
        MachineFolder state;
        bool used;            // the machine-wide folder is the answer
        bool existsAfterwards;
    } cases[] = {
        {"present and writable", MachineFolder::Writable, true, true},
        {"missing, can be made", MachineFolder::MissingParentWritable, true, true},
        {"missing, only root could make it", MachineFolder::MissingParentReadOnly, false, false},
        {"present, not writable", MachineFolder::ReadOnly, false, true},
        {"a file in its place", MachineFolder::FileInItsPlace, false, true},
    };
    std::string failures;
    int n = 0;
    for (const auto& c : cases) {
        // A numbered folder per case keeps the permissions and files of one case from affecting
        // the next.
        const fs::path base = scratch / std::to_string(n++);
        const fs::path parent = base / "lib";
        const fs::path machine = parent / "orvan";
        const fs::path user = base / "user";
        fs::create_directories(parent);
        switch (c.state) {
        case MachineFolder::Writable:
            fs::create_directory(machine);
            break;
        case MachineFolder::MissingParentWritable:
            break;
        case MachineFolder::MissingParentReadOnly:
            // Mode 0555 still allows lookups, so stat reports the folder as missing and the
            // attempt to create it is what fails.
            fs::permissions(parent, fs::perms(0555));
            break;
        case MachineFolder::ReadOnly:
            fs::create_directory(machine);
            fs::permissions(machine, fs::perms(0555));
            break;
        case MachineFolder::FileInItsPlace:
            std::ofstream(machine) << "not a folder";
            break;
        }
        unsetenv("ORVAN_COMMON_DOCUMENTS");
        // Set without an EnvGuard, as the change ends with the child process. The user folder is
        // never created: the per-user answer is given without checking that it exists.
        setenv("XDG_DATA_HOME", user.c_str(), 1);
        MachineFolderGuard guard(machine.string());
        platform::CommonDocuments where;
        where.path = "unchanged";
        // One flag settles both expectations: the path, and machineWide being true just when the
        // machine-wide folder is the answer.
        const std::string expected = (c.used ? machine : user).string();
        if (!platform::LocateCommonDocuments(where) || where.path != expected || where.machineWide != c.used)
            failures += std::string(c.name) + ": got '" + where.path + "'" +
                        (where.machineWide ? " machine-wide" : " per user") + ", expected '" + expected + "'\n";
        std::string path;
        if (!platform::CommonDocumentsFolder(path) || path != expected)
            failures += std::string(c.name) + ": CommonDocumentsFolder gave '" + path + "'\n";
        std::error_code ec;
        // Looking up the folder has a side effect: in the missing case with a writable parent it
        // must have been created, and with a read-only parent it must still be absent.
        if (fs::exists(machine, ec) != c.existsAfterwards)
            failures += std::string(c.name) + ": the machine-wide folder " +
                        (c.existsAfterwards ? "is gone" : "was made") + "\n";
    }
    return failures;
}

} // namespace

TEST(PlatformPaths, MachineFolderWhenThisProcessCanUseItElseThePerUserFolder)
{
    ScratchFolder scratch;
    ASSERT_FALSE(scratch.path().empty());
    const bool root = geteuid() == 0;
    if (root) {
        // Handed over while still root; otherwise the child, after dropping its rights, could not
        // write in the scratch folder.
        ASSERT_EQ(chown(scratch.path().c_str(), kUnprivileged, kUnprivileged), 0);
    }
    // Failure texts come back through this pipe, because test results recorded in the child's
    // memory would not reach the parent.
    int report[2];
    ASSERT_EQ(pipe(report), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(report[0]);
        // Root may write every folder: the cases run as an ordinary user.
        if (root && (setgroups(0, nullptr) != 0 || setgid(kUnprivileged) != 0 || setuid(kUnprivileged) != 0))
            _exit(kCannotRunUnprivileged);
        // The scratch folder may lie below a folder that the unprivileged user cannot pass
        // through, even though it owns the scratch folder itself.
        if (access(scratch.path().c_str(), W_OK | X_OK) != 0)
            _exit(kCannotRunUnprivileged);
        const std::string failures = RunMachineFolderCases(scratch.path());
        const ssize_t written = failures.empty() ? 0 : write(report[1], failures.data(), failures.size());
        // _exit skips destructors and exit handlers, so the child neither removes the scratch
        // folder, which belongs to the parent, nor goes on with the remaining tests.
        _exit(written < 0 || !failures.empty() ? 1 : 0);
    }
    // The parent's copy of the write end must be closed, or the read loop below would never see
    // the end of the data.
    close(report[1]);
    std::string failures;
    char chunk[512];
    // Reads to the end before waiting for the child; in the opposite order a report larger than
    // the pipe's capacity would block both processes.
    for (ssize_t n; (n = read(report[0], chunk, sizeof chunk)) > 0;)
        failures.append(chunk, static_cast<size_t>(n));
    close(report[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == kCannotRunUnprivileged)
        GTEST_SKIP() << "the cases cannot run as an unprivileged user here";
    EXPECT_EQ(WEXITSTATUS(status), 0) << failures;
    EXPECT_EQ(failures, "");
}

TEST(PlatformPaths, CommonDocumentsFolderFollowsTheEnvironment)
{
    // The machine-wide folder cannot be used: a file stands in its place.
    ScratchFolder scratch;
    ASSERT_FALSE(scratch.path().empty());
    const std::filesystem::path blocked = scratch.path() / "orvan";
    std::ofstream(blocked) << "not a folder";
    MachineFolderGuard machine(blocked.string());

    // A null entry unsets the variable and "" sets it empty; both fall through to the next choice.
    // With HOME as "/", the slash is dropped before "/.local/share" is appended, so the result
    // does not start with two slashes.
    struct Case {
        const char* documents;
        const char* xdg;
        const char* home;
        const char* expected;
    } cases[] = {
        {"/srv/docs", "/x/data", "/home/u", "/srv/docs"},
        {"/srv/docs//", nullptr, "/home/u", "/srv/docs"},
        {"", "/x/data", "/home/u", "/x/data"},
        {nullptr, "/x/data/", "/home/u", "/x/data"},
        {nullptr, "relative/data", "/home/u", "/home/u/.local/share"},
        {nullptr, nullptr, "/home/u", "/home/u/.local/share"},
        {nullptr, "", "/home/u/", "/home/u/.local/share"},
        {nullptr, nullptr, "/", "/.local/share"},
    };
    for (const Case& c : cases) {
        // Made anew for each case, so the variables are restored before the next one starts.
        EnvGuard env;
        env.Set("ORVAN_COMMON_DOCUMENTS", c.documents);
        env.Set("XDG_DATA_HOME", c.xdg);
        env.Set("HOME", c.home);
        std::string path = "unchanged";
        ASSERT_TRUE(platform::CommonDocumentsFolder(path)) << c.expected;
        EXPECT_EQ(path, c.expected);
        platform::CommonDocuments where;
        ASSERT_TRUE(platform::LocateCommonDocuments(where));
        // Only the environment's own folder counts as the machine's.
        EXPECT_EQ(where.machineWide, c.documents && *c.documents) << c.expected;
    }
}

TEST(PlatformPaths, TempAndDeviceFolders)
{
    EnvGuard env;
    env.Set("TMPDIR", nullptr);
    env.Set("ORVAN_DEVICE_DIR", nullptr);
    EXPECT_EQ(platform::TempFolder(), "/tmp");
    EXPECT_EQ(platform::DeviceFolder(), "/dev");
    env.Set("TMPDIR", "/var/tmp/me");
    // The trailing slash is deliberate input: DeviceFolder strips it, giving "/run/fake", whereas
    // TempFolder returns its value as set.
    env.Set("ORVAN_DEVICE_DIR", "/run/fake/");
    EXPECT_EQ(platform::TempFolder(), "/var/tmp/me");
    EXPECT_EQ(platform::DeviceFolder(), "/run/fake");
}

TEST(PlatformPaths, ModulePathOfAnAddressInTheProgram)
{
    // Static, so that its address lies in the program's image; a local on the stack would belong
    // to no loaded file.
    static const int anchor = 0;
    char self[PATH_MAX];
    // ModuleFileOf returns a path resolved by realpath, so the expected value is resolved the same
    // way.
    ASSERT_NE(realpath("/proc/self/exe", self), nullptr);
    EXPECT_EQ(platform::ModuleFileOf(&anchor), self);
    EXPECT_EQ(platform::ModuleFileOf(nullptr), "");
    // Code of the C library lies in the C library's file, not the program.
    const std::string libc = platform::ModuleFileOf(reinterpret_cast<const void*>(&getenv));
    EXPECT_NE(libc, self);
    EXPECT_NE(libc.find("libc"), std::string::npos) << libc;
}
