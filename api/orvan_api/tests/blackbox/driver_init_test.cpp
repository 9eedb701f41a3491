// Start and stop of the library as a client sees them: data folders, the
// exclusive-access lock, the configuration file and store, simulated boards.

#include "../unit_support/foreign_reader.h"
#include "simulated_system.h"

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string PidLine(pid_t pid)
{
    char line[32];
    std::snprintf(line, sizeof line, "%10d\n", static_cast<int>(pid));
    return line;
}

// Descriptions of boards 0 .. count-1 as the configuration writes them.
std::string Boards(int count)
{
    std::string text = "<SimulatedBoards>";
    for (int i = 0; i < count; ++i)
        text += "<ID" + std::to_string(i) +
                "><KEY BaseModel=\"0x1234\" BaseVersion=\"0x10000\" ConModel=\"0x20\" ConVersion=\"1\" "
                "FeatureSet=\"0\"/><SerialNumber>" +
                std::to_string(1000 + i) + "</SerialNumber></ID" + std::to_string(i) + ">";
    return text + "</SimulatedBoards>";
}

std::string ConfigFile(const std::string& mode, int boards)
{
    return "<?xml version='1.0'?><vtpxi_api_config><Configuration><Simulation><SimulationMode>" + mode +
           "</SimulationMode>" + Boards(boards) + "</Simulation></Configuration></vtpxi_api_config>";
}

class DriverInitTest : public ApiProcessTest {
protected:
    void SetUp() override
    {
        ApiProcessTest::SetUp();
        devices = root / "dev";
        fs::create_directories(devices);
        setenv("ORVAN_DEVICE_DIR", devices.c_str(), 1);
        data = documents / "Vantelis" / "Orvan";
        lockFile = data / "_VantelisOrvanAPI.lock_file";
    }

    int Init(int& count)
    {
        count = -999;
        return api.VantDriverInit(&count);
    }

    int SetConfig(const std::string& group, const std::string& item, const std::string& value)
    {
        std::string target = "driver/api/config/" + group, i = item, v = value;
        return api.VantSetParamStruct_str(target.data(), i.data(), v.data());
    }

    std::string Get(const std::string& target, const std::string& item)
    {
        char buffer[4096] = "";
        EXPECT_EQ(api.VantGetParamStruct_str(target.c_str(), item.c_str(), buffer, sizeof buffer), 0)
            << target << " " << item;
        return buffer;
    }

    void WriteConfig(const std::string& text) { WriteText(data / "vtpxi_api_config.xml", text); }

    fs::path devices;
    fs::path data;
    fs::path lockFile;
};

} // namespace

TEST_F(DriverInitTest, NoConfigurationAndNoHardware)
{
    int count = 0;
    ASSERT_EQ(Init(count), 0);
    EXPECT_EQ(count, 0);
    for (const char* folder : {"", "LogFiles", "SystemXML", "HWTest_Results", "Backup"})
        EXPECT_TRUE(fs::is_directory(data / folder)) << folder;
    EXPECT_EQ(ReadText(lockFile), PidLine(getpid()));
    EXPECT_EQ(Get("system", "BoardCount"), "0");

    EXPECT_EQ(api.VantDriverDeInit(), 0);
    EXPECT_FALSE(fs::exists(lockFile));
}

TEST_F(DriverInitTest, SecondProcessIsRefusedWhileTheLockIsHeld)
{
    // The child carries the library loaded but not started, as a second
    // program would, and starts it once the parent holds the lock.
    int go[2], answer[2];
    ASSERT_EQ(pipe(go), 0);
    ASSERT_EQ(pipe(answer), 0);
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        char signal = 0;
        if (read(go[0], &signal, 1) != 1)
            _exit(2);
        int results[4] = {-1, -999, -1, -999};
        results[0] = api.VantDriverInit(&results[1]);
        // Refused, the library is not started: the next call tries again.
        results[2] = api.VantDriverInit(&results[3]);
        api.VantDriverDeInit();
        const ssize_t written = write(answer[1], results, sizeof results);
        _exit(written == static_cast<ssize_t>(sizeof results) ? 0 : 3);
    }

    int count = 0;
    const int rc = Init(count);
    // The manifest belongs to the holder's start: the refused start leaves it.
    const fs::path manifest = data / "LogFiles" / "API.DLL.Manifest.XML";
    WriteText(manifest, "<holder/>");
    const char signal = 'g';
    EXPECT_EQ(write(go[1], &signal, 1), 1);
    int results[4] = {};
    EXPECT_EQ(read(answer[0], results, sizeof results), static_cast<ssize_t>(sizeof results));
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    ASSERT_EQ(rc, 0);
    EXPECT_EQ(results[0], 1);
    EXPECT_EQ(results[1], 0);
    EXPECT_EQ(results[2], 1);
    EXPECT_EQ(results[3], 0);
    // The holder's files are untouched.
    EXPECT_EQ(ReadText(lockFile), PidLine(getpid()));
    EXPECT_EQ(ReadText(manifest), "<holder/>");
    EXPECT_EQ(api.VantDriverDeInit(), 0);
    EXPECT_FALSE(fs::exists(lockFile));
}

TEST_F(DriverInitTest, LeftoverLockFileIsTakenOver)
{
    for (const char* leftover : {"     99999\n", "not a process id", ""}) {
        WriteText(lockFile, leftover);
        int count = 0;
        ASSERT_EQ(Init(count), 0) << leftover;
        EXPECT_EQ(ReadText(lockFile), PidLine(getpid())) << leftover;
        EXPECT_EQ(api.VantDriverDeInit(), 0);
        EXPECT_FALSE(fs::exists(lockFile)) << leftover;
    }
}

// A lock file left behind by a start of an earlier version (readable for
// every user) that another local user opens and read-locks keeps no start
// out: every start answers 0 and holds a lock file that user cannot open.
// A lock file this process cannot open refuses the start, and the
// developer log names it.
TEST_F(DriverInitTest, AnotherUsersReadLockOnALeftoverLockFileKeepsNoStartOut)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root: the reader is a process of another user (uid 65534), made with setuid";
    WriteConfig("<?xml version='1.0'?><vtpxi_api_config><Configuration><Logger><LogLevel>LogDeveloperDebug</LogLevel>"
                "<LogType>failsafe</LogType><LogAppend>Append</LogAppend><LogFile>VantOrvan_Dev.log</LogFile>"
                "<CmdLogFile>VantOrvan.log</CmdLogFile></Logger><Simulation><SimulationMode>SIMMODE_OFF"
                "</SimulationMode></Simulation></Configuration></vtpxi_api_config>");
    ASSERT_EQ(chmod(root.c_str(), 0755), 0);
    for (const fs::path& folder : {documents, documents / "Vantelis", data})
        ASSERT_EQ(chmod(folder.c_str(), 0755), 0) << folder;
    ForeignReader reader(lockFile.string());
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        WriteText(lockFile, PidLine(99999));
        ASSERT_EQ(chmod(lockFile.c_str(), 0644), 0);
        ASSERT_EQ(reader.OpenAndLock(), 'r');
        int count = -999;
        EXPECT_EQ(Init(count), 0);
        EXPECT_EQ(count, 0);
        EXPECT_EQ(ReadText(lockFile), PidLine(getpid()));
        EXPECT_EQ(reader.OpenAndLock(), 'o');
        EXPECT_EQ(api.VantDriverDeInit(), 0);
        EXPECT_FALSE(fs::exists(lockFile));
    }

    // A folder in place of the lock file cannot be opened for writing.
    fs::create_directories(lockFile);
    int count = -999;
    EXPECT_EQ(Init(count), 1);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(api.VantDriverDeInit(), 0);
    const std::string log = ReadText(data / "LogFiles" / "VantOrvan_Dev.log");
    EXPECT_NE(log.find("cannot open the lock file " + lockFile.string()), std::string::npos) << log;
    fs::remove(lockFile);
}

// The data folder shared through its group (02775, as the machine-wide
// folder is made): a lock file that another user of the group left behind,
// from an earlier version (readable for every user) or from a start of this
// one that was killed, is taken over by the next member's start, which
// leaves the file to the owner and the group.
TEST_F(DriverInitTest, ALeftoverLockFileOfAnotherUserOfASharedDataFolderIsTakenOverByAMember)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root: the member is a process of another user (uid 65534), made with setuid";
    constexpr gid_t kGroup = 4242;
    WriteConfig(ConfigFile("SIMMODE_OFF", 0));
    ASSERT_EQ(chmod(root.c_str(), 0711), 0);
    ASSERT_EQ(chmod(temp.c_str(), 01777), 0);
    for (const fs::path& folder : {documents, documents / "Vantelis", data}) {
        ASSERT_EQ(chown(folder.c_str(), 0, kGroup), 0) << folder;
        ASSERT_EQ(chmod(folder.c_str(), 02775), 0) << folder;
    }
    // A start in a child process, as root or as a member of the group: its
    // result and board count, and whether it stopped again.
    const auto startInChild = [&](bool member, bool stop) {
        int answer[2];
        EXPECT_EQ(pipe(answer), 0);
        const pid_t child = fork();
        if (child == 0) {
            const gid_t groups[] = {kGroup};
            if (member && (setgroups(1, groups) != 0 || setgid(65534) != 0 || setuid(65534) != 0))
                _exit(1);
            int results[2] = {-1, -999};
            results[0] = api.VantDriverInit(&results[1]);
            if (stop)
                api.VantDriverDeInit();
            const ssize_t written = write(answer[1], results, sizeof results);
            _exit(written == static_cast<ssize_t>(sizeof results) ? 0 : 3);  // unless stopped, leaves its lock file
        }
        int results[2] = {-1, -999};
        EXPECT_EQ(read(answer[0], results, sizeof results), static_cast<ssize_t>(sizeof results));
        int status = 0;
        EXPECT_EQ(waitpid(child, &status, 0), child);
        close(answer[0]);
        close(answer[1]);
        return std::pair<int, pid_t>(results[0], child);
    };
    const struct {
        const char* what;
        bool earlierVersion;
    } cases[] = {{"an earlier version's file", true}, {"a killed start's file", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.earlierVersion) {
            WriteText(lockFile, PidLine(99999));
            ASSERT_EQ(chmod(lockFile.c_str(), 0644), 0);
        } else {
            ASSERT_EQ(startInChild(false, false).first, 0);
        }
        struct stat info {};
        ASSERT_EQ(stat(lockFile.c_str(), &info), 0);
        ASSERT_EQ(info.st_uid, 0u);
        const auto [rc, member] = startInChild(true, false);
        EXPECT_EQ(rc, 0);
        EXPECT_EQ(ReadText(lockFile), PidLine(member));
        ASSERT_EQ(stat(lockFile.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 0660u);
        EXPECT_EQ(info.st_gid, kGroup);
        fs::remove(lockFile);
    }
}

TEST_F(DriverInitTest, ForcedSimulationReportsAgainAndRereadsAfterAStop)
{
    WriteConfig(ConfigFile("SIMMODE_FORCE", 2));
    ASSERT_EQ(SetConfig("Thread", "PoolSize", "7"), 0);

    // Two simulated boards without a board listing: the board name stays
    // unknown while the boards are counted and usable.
    int count = 0;
    EXPECT_EQ(Init(count), kBoardNameUnknown);
    EXPECT_EQ(count, -2);
    EXPECT_FALSE(fs::exists(lockFile));
    EXPECT_EQ(Get("system", "BoardCount"), "2");
    EXPECT_EQ(Get("driver/api/config/simulation", "mode"), "SIMMODE_FORCE");

    // A later call reports without reading the changed file again.
    WriteConfig(ConfigFile("SIMMODE_FORCE", 3));
    EXPECT_EQ(Init(count), 0);
    EXPECT_EQ(count, -2);
    EXPECT_EQ(Get("driver/api/config/Thread", "PoolSize"), "7");

    // After a stop the file is read again and the store starts from its defaults.
    EXPECT_EQ(api.VantDriverDeInit(), 0);
    EXPECT_EQ(Init(count), kBoardNameUnknown);
    EXPECT_EQ(count, -3);
    const unsigned processors = std::thread::hardware_concurrency();
    EXPECT_EQ(Get("driver/api/config/Thread", "PoolSize"), std::to_string(processors ? processors : 1));
    EXPECT_FALSE(fs::exists(lockFile));
    EXPECT_EQ(api.VantDriverDeInit(), 0);
}

TEST_F(DriverInitTest, SimulatedBoardsNumberedWithAGapEndAtTheGap)
{
    WriteConfig("<vtpxi_api_config><Configuration><Simulation><SimulationMode>SIMMODE_FORCE</SimulationMode>"
                "<SimulatedBoards><ID0><KEY BaseModel=\"1\"/></ID0><ID2><KEY BaseModel=\"1\"/></ID2>"
                "<ID-1><KEY/></ID-1><ID4000000000><KEY/></ID4000000000><ID129><KEY/></ID129>"
                "</SimulatedBoards></Simulation></Configuration></vtpxi_api_config>");
    int count = 0;
    EXPECT_EQ(Init(count), kBoardNameUnknown);
    EXPECT_EQ(count, -1);
    EXPECT_EQ(api.VantDriverDeInit(), 0);
}

struct PrecedenceCase {
    const char* name;
    const char* storeMode;     // null: left at its default
    int storeBoards;           // -1: none set in the store
    const char* fileMode;
    int fileBoards;
    int result;
    int count;
    bool locked;
};

class StorePrecedenceTest : public DriverInitTest, public ::testing::WithParamInterface<PrecedenceCase> {};

TEST_P(StorePrecedenceTest, StoreValuesSetBeforeTheStartWin)
{
    const PrecedenceCase& c = GetParam();
    WriteConfig(ConfigFile(c.fileMode, c.fileBoards));
    if (c.storeMode) {
        ASSERT_EQ(SetConfig("simulation", "mode", c.storeMode), 0);
    }
    if (c.storeBoards >= 0) {
        ASSERT_EQ(SetConfig("simulation", "SimulatedBoards", Boards(c.storeBoards)), 0);
    }

    int count = 0;
    EXPECT_EQ(Init(count), c.result);
    EXPECT_EQ(count, c.count);
    EXPECT_EQ(fs::exists(lockFile), c.locked);
    EXPECT_EQ(api.VantDriverDeInit(), 0);
    EXPECT_FALSE(fs::exists(lockFile));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StorePrecedenceTest,
    ::testing::Values(
        // The file alone decides.
        PrecedenceCase{"FileForces", nullptr, -1, "SIMMODE_FORCE", 2, kBoardNameUnknown, -2, false},
        // The store's mode wins; the boards come from the file when the store holds none.
        PrecedenceCase{"StoreForces", "SIMMODE_FORCE", -1, "SIMMODE_NORMAL", 2, kBoardNameUnknown, -2, false},
        PrecedenceCase{"StoreForcesWithItsBoards", "SIMMODE_FORCE", 3, "SIMMODE_NORMAL", 2, kBoardNameUnknown, -3,
                       false},
        // Simulation off: no boards, the lock is held.
        PrecedenceCase{"StoreSwitchesOff", "SIMMODE_OFF", -1, "SIMMODE_FORCE", 2, 0, 0, true},
        // Boards in the store keep the normal mode: the file's mode is not
        // read, and without hardware the store's boards stand in, with the
        // lock held.
        PrecedenceCase{"StoreBoardsKeepNormalMode", nullptr, 1, "SIMMODE_FORCE", 2, kBoardNameUnknown, -1, true},
        // Normal mode without hardware falls back to the file's boards.
        PrecedenceCase{"NormalFallsBack", nullptr, -1, "SIMMODE_NORMAL", 2, kBoardNameUnknown, -2, true}),
    [](const ::testing::TestParamInfo<PrecedenceCase>& info) { return std::string(info.param.name); });

TEST_F(DriverInitTest, ConfigurationInTheTemporaryFolderOnlyWhenNobodyElseCanWriteIt)
{
    const fs::path file = temp / "vtpxi_api_config.xml";
    WriteText(file, ConfigFile("SIMMODE_FORCE", 2));
    ASSERT_EQ(chmod(temp.c_str(), 0700), 0);
    ASSERT_EQ(chmod(file.c_str(), 0600), 0);
    int count = 0;
    EXPECT_EQ(Init(count), kBoardNameUnknown);
    EXPECT_EQ(count, -2);
    EXPECT_EQ(api.VantDriverDeInit(), 0);

    // Writable by others: ignored, the built-in configuration applies.
    ASSERT_EQ(chmod(temp.c_str(), 0777), 0);
    ASSERT_EQ(chmod(file.c_str(), 0666), 0);
    EXPECT_EQ(Init(count), 0);
    EXPECT_EQ(count, 0);
    EXPECT_TRUE(fs::exists(lockFile));
    EXPECT_EQ(api.VantDriverDeInit(), 0);
    chmod(temp.c_str(), 0700);
}

class PoolSizeTest : public DriverInitTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(PoolSizeTest, EveryPoolSizeStartsAndReports)
{
    // An unreadable, zero or negative size means no workers: the boards are
    // prepared one after the other and nothing waits for a missing worker.
    ASSERT_EQ(SetConfig("Thread", "Enabled", "true"), 0);
    ASSERT_EQ(SetConfig("Thread", "PoolSize", GetParam()), 0);
    ASSERT_EQ(SetConfig("simulation", "mode", "SIMMODE_FORCE"), 0);
    ASSERT_EQ(SetConfig("simulation", "SimulatedBoards", Boards(6)), 0);

    int count = 0;
    EXPECT_EQ(Init(count), kBoardNameUnknown);
    EXPECT_EQ(count, -6);
    // The report applies the size again.
    EXPECT_EQ(Init(count), 0);
    EXPECT_EQ(count, -6);
    EXPECT_EQ(api.VantDriverDeInit(), 0);
}

INSTANTIATE_TEST_SUITE_P(Sizes, PoolSizeTest, ::testing::Values("abc", "0", "-3", "4"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             const std::string size = info.param;
                             if (size == "abc")
                                 return std::string("Unreadable");
                             if (size == "-3")
                                 return std::string("Negative");
                             return "Size" + size;
                         });

// A client that loads the library by a relative name from the folder it runs
// in, and then changes its current folder.
class RelativeLoadTest : public DriverInitTest {
protected:
    std::string LibraryToLoad() override
    {
        libraryFolder = root / "lib";
        fs::create_directories(libraryFolder);
        fs::copy_file(VTPXI_API_LIBRARY, libraryFolder / "libvtpxi_api.so.1");
        if (chdir(libraryFolder.c_str()) != 0)
            ADD_FAILURE() << "cannot change to " << libraryFolder;
        return "./libvtpxi_api.so.1";
    }

    fs::path libraryFolder;
};

TEST_F(RelativeLoadTest, TheLibraryKeepsItsOwnPathAfterTheClientChangesFolder)
{
    // The folder the client moves to holds a file of the library's name and
    // a configuration of its own, which a path resolved now would find.
    const fs::path elsewhere = root / "elsewhere";
    WriteText(elsewhere / "libvtpxi_api.so.1", "not the library");
    WriteText(elsewhere / "vtpxi_api_config.xml", ConfigFile("SIMMODE_FORCE", 3));
    ASSERT_EQ(chdir(elsewhere.c_str()), 0);
    // The configuration beside the library forces two simulated boards.
    WriteText(libraryFolder / "vtpxi_api_config.xml", ConfigFile("SIMMODE_FORCE", 2));

    int count = 0;
    EXPECT_EQ(Init(count), kBoardNameUnknown);
    EXPECT_EQ(count, -2);
    const std::string manifest = ReadText(data / "LogFiles" / "API.DLL.Manifest.XML");
    EXPECT_NE(manifest.find("<DllPath>" + fs::canonical(libraryFolder / "libvtpxi_api.so.1").string() +
                            "</DllPath>"),
              std::string::npos)
        << manifest;
    EXPECT_EQ(api.VantDriverDeInit(), 0);
}
