// The built orvan_cal as a process: headless on a pty pair with the demo
// boards, its command line and settings.ini, its folders, per-run log and
// IPC file, its failures, and its end on SIGTERM.

#include "PtyStation.h"
#include "cal_log_lines.h"
#include "other_user.h"
#include "uni_test_scratch.h"

#include <gmock/gmock.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;
using ::testing::AllOf;
using ::testing::Contains;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

class CalServerProgram : public UniScratchTest {
protected:
    void SetUp() override
    {
        UniScratchTest::SetUp();
        fs::copy_file(DEMO_CONFIG, temp / "vtpxi_api_config.xml");
        SetEnv("VTPXI_API_LIBRARY", REAL_API);
        SetEnv("QT_QPA_PLATFORM", "offscreen");
        const fs::path runtime = temp / "runtime";
        fs::create_directories(runtime);
        fs::permissions(runtime, fs::perms::owner_all);
        SetEnv("XDG_RUNTIME_DIR", runtime.c_str());
        output = (temp / "stdout.txt").string();
    }

    fs::path Cal() const { return documents / "Vantelis" / "ORVAN_CAL"; }
    void Spawn(const std::string& arguments) { station.spawn(std::string(ORVAN_CAL) + " " + arguments, output); }
    // The server's answer to line without its CR; "(none)" on a time-out.
    std::string Ask(const std::string& line)
    {
        if (!station.send(line))
            return "(not sent)";
        const auto answer = station.readResponse(30000);
        return answer ? answer->substr(0, answer->size() - 1) : "(none)";
    }
    // The exit code once the program has ended (at most 30 s), -1 otherwise.
    int ExitCode()
    {
        const auto status = station.waitChild(30000);
        return status && WIFEXITED(*status) ? WEXITSTATUS(*status) : -1;
    }
    int Terminate()
    {
        station.signalChild(SIGTERM);
        return ExitCode();
    }
    std::string Output() const { return ReadFile(output); }
    // Whether the standard output holds text within 30 s.
    bool AwaitOutput(const std::string& text) const
    {
        for (int i = 0; i < 600; ++i) {
            if (Output().find(text) != std::string::npos)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
    std::map<std::string, std::string> Settings() const
    {
        std::map<std::string, std::string> values;
        for (const std::string& line : ReadLines(Cal() / "settings.ini"))
            if (const size_t eq = line.find('='); eq != std::string::npos)
                values[line.substr(0, eq)] = line.substr(eq + 1);
        return values;
    }
    std::vector<std::string> RunLog() const
    {
        std::vector<std::string> lines;
        for (const auto& entry : fs::directory_iterator(Cal() / "Logs"))
            if (entry.path().filename().string().rfind("ORVAN_CAL_Log__", 0) == 0)
                for (const std::string& line : ReadLines(entry.path()))
                    lines.push_back(line);
        return lines;
    }
    PtyStation station;
    std::string output;
};

TEST_F(CalServerProgram, HeadlessServerAnswersAndEndsOnSigterm)
{
    Spawn("-c -p {tty} -b 115200");
    const std::string tty = station.slavePath();
    EXPECT_EQ(Ask("VersionCALSERVER"), "!00; 0; 2.5.48441 [c]");
    EXPECT_THAT(Ask("VersionAPI"), AllOf(StartsWith("!00; 0; "), Not(EndsWith("; "))));
    EXPECT_EQ(Ask("VantGetParam_i32;0;CMD_BUFFER_BLOCK_COUNT"), "!00; 0; 300");
    // A failed get still replies its value, after the library's text.
    const std::string failed = Ask("VantGetParam_i32;99;CMD_ACQ_STATE");
    EXPECT_THAT(failed, AllOf(StartsWith("!99; "), EndsWith("; 0"), Not(HasSubstr("Api not loaded"))));
    EXPECT_NE(failed, "!99; 0; 0");
    EXPECT_EQ(Ask("MS_WAIT 100"), "0");
    EXPECT_EQ(Ask("hello"), "!00; ERROR_NOT_KNOWN");

    EXPECT_EQ(Terminate(), 0);
    EXPECT_THAT(Output(), AllOf(HasSubstr("-> Close event detected; Quitting application!\n"),
                                HasSubstr("-> ORVAN_CAL Shut Down flag set\n")));
    const auto settings = Settings();
    EXPECT_EQ(settings.at("SerialPort"), tty);
    EXPECT_EQ(settings.at("BaudRate"), "115200");
    EXPECT_EQ(settings.at("LogVisible"), "false");
    EXPECT_EQ(settings.at("KeepConsole"), "false");
    EXPECT_EQ(settings.at("CommandLineMode"), "true");
    EXPECT_EQ(ReadFile(Cal() / "_IPC.txt"), "STOPPED");
    EXPECT_TRUE(fs::is_directory(documents / "Vantelis" / "Orvan" / "SystemXML"));
    const auto log = CalTexts(RunLog());
    EXPECT_THAT(log, Contains("LOGGING INIT PASSED"));
    EXPECT_THAT(log, Contains("Starting ORVAN_CAL listening on port " + tty + " at 115200"));
    EXPECT_THAT(log, Contains("ORVAN_CAL listener started"));
    EXPECT_THAT(log, Contains("VersionCALSERVER"));
}

// A cable pull: the line goes away and a new one comes under the same name
// (a symbolic link made again to a new pty).
TEST_F(CalServerProgram, HeadlessServerOpensItsLineAgainAfterACablePull)
{
    const fs::path link = temp / "ttyCAL";
    const auto plug = [&](const std::string& device) {
        const fs::path made = temp / "ttyCAL.new";
        fs::remove(made);
        fs::create_symlink(device, made);
        fs::rename(made, link);
    };
    plug(station.slavePath());
    Spawn("-c -p " + link.string() + " -b 115200");
    EXPECT_EQ(Ask("VersionCALSERVER"), "!00; 0; 2.5.48441 [c]");
    const std::string lost = "ORVAN_CAL lost the serial line " + link.string() + "; opening it again once a second\n";
    const std::string again = "ORVAN_CAL listening again on port " + link.string() + " at 115200\n";

    // Pulled while the server waits: its answer finds no line.
    ASSERT_TRUE(station.send("MS_WAIT 3000"));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    station.closeMaster();
    ASSERT_TRUE(AwaitOutput(lost)) << Output();
    // Gone for a few of its attempts, then back under the same name.
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    EXPECT_THAT(Output(), Not(HasSubstr(again)));
    PtyStation second;
    plug(second.slavePath());
    ASSERT_TRUE(AwaitOutput(again)) << Output();
    ASSERT_TRUE(second.send("VersionCALSERVER"));
    const auto answer = second.readResponse(30000);
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(*answer, "!00; 0; 2.5.48441 [c]\r");

    // A second pull is served the same way.
    second.closeMaster();
    PtyStation third;
    plug(third.slavePath());
    ASSERT_TRUE(AwaitOutput(again + lost + again)) << Output();
    ASSERT_TRUE(third.send("VantGetParam_i32;0;CMD_BUFFER_BLOCK_COUNT"));
    const auto third_answer = third.readResponse(30000);
    ASSERT_TRUE(third_answer.has_value());
    EXPECT_EQ(*third_answer, "!00; 0; 300\r");

    EXPECT_EQ(Terminate(), 0);
    const auto log = CalTexts(RunLog());
    EXPECT_EQ(std::count(log.begin(), log.end(), "ORVAN_CAL listener started"), 3);
    // The outage is logged once, not once per attempt.
    EXPECT_EQ(std::count(log.begin(), log.end(), "Serial port " + link.string() + " cannot be opened yet"), 1);
}

TEST_F(CalServerProgram, QuitDuringAMeasurementStopsItFirst)
{
    Spawn("-c -p {tty} -b 115200");
    EXPECT_EQ(Ask("VantSetParam_i32;0;CMD_UPDATE_PARAM_ALL;0"), "!00; 0");
    EXPECT_EQ(Ask("VantSetParam_i32;0;CMD_START_ACQUISITION;0"), "!00; 0");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(Terminate(), 0);
    EXPECT_THAT(Output(), Not(HasSubstr("Sanitizer")));
}

TEST_F(CalServerProgram, CommandLineIsStoredBeforeTheFileIsRead)
{
    // An unknown option: the hint, -1, and the file untouched.
    Spawn("-x");
    EXPECT_EQ(ExitCode(), 255);
    EXPECT_EQ(Output(), "Unknown command line argument\nPlease use ORVAN_CAL -h for a list of available arguments\n");
    EXPECT_FALSE(fs::exists(Cal() / "settings.ini"));

    // Options in any case, stored first and then read back: the server
    // tries the stored port.
    Spawn("-C -P /nonexistent/COM7 -B 9600");
    EXPECT_EQ(ExitCode(), 1);
    EXPECT_THAT(Output(), HasSubstr("Could not open serial port /nonexistent/COM7\n"));
    EXPECT_EQ(Settings().at("SerialPort"), "/nonexistent/COM7");
    EXPECT_EQ(Settings().at("BaudRate"), "9600");

    // -i reads the file as a start without it: port and rate from there.
    {
        std::ofstream ini(Cal() / "settings.ini", std::ios::trunc);
        ini << "[General]\nSerialPort=" << station.slavePath() << "\nBaudRate=115200\n";
    }
    Spawn("-c -i -h");
    EXPECT_EQ(Ask("VersionCALSERVER"), "!00; 0; 2.5.48441 [c]");
    EXPECT_EQ(Terminate(), 0);
    EXPECT_THAT(Output(), AllOf(HasSubstr("ORVAN_CAL command line arguments"), HasSubstr("--port_name")));
    EXPECT_EQ(Settings().at("CommandLineMode"), "true");

    // A start with the window writes CommandLineMode false at once.
    Spawn("-k");
    bool written = false;
    for (int i = 0; i < 300 && !written; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const auto settings = Settings();
        written = settings.count("CommandLineMode") && settings.at("CommandLineMode") == "false";
    }
    EXPECT_TRUE(written);
    EXPECT_EQ(Settings().at("KeepConsole"), "true");
    station.signalChild(SIGKILL);
    ExitCode();
}

// The data folder is shared with another user of the machine (uid 65534, a
// member of the folder's group). The member's links at the names the
// server writes, or the member's link in place of the whole tree, make the
// server write no file outside the data folder.
TEST_F(CalServerProgram, AnotherUsersLinksAtTheNamesTheServerWritesChangeNoFileOutsideTheDataFolder)
{
    if (!uni::testing::CanActAsOtherUser())
        GTEST_SKIP() << "acting as another user (setpriv to uid 65534) needs root";
    constexpr gid_t kGroup = 61234;  // the data folder's group, chosen for this test
    ASSERT_EQ(chmod(root.c_str(), 0755), 0);
    ASSERT_EQ(chown(documents.c_str(), 0, kGroup), 0);
    ASSERT_EQ(chmod(documents.c_str(), 03775), 0);
    const fs::path outside = root / "outside";
    fs::create_directories(outside / "tree");
    const std::vector<std::string> victims = {"settings.ini", "_IPC.txt", "VantOrvan.log", "VantOrvan_Dev.log"};
    for (const std::string& name : victims) {
        std::ofstream(outside / name) << "keep";
        ASSERT_EQ(chmod((outside / name).c_str(), 0600), 0);
    }
    const std::string vantelis = (documents / "Vantelis").string();
    const std::string cal = vantelis + "/ORVAN_CAL";
    const std::string logs = vantelis + "/Orvan/LogFiles";
    const struct {
        const char* what;
        std::string plant;  // the member's commands
    } cases[] = {
        {"links at the file names",
         "mkdir -p " + cal + "/Logs " + logs + " && ln -s " + (outside / "settings.ini").string() + " " + cal +
             "/settings.ini && ln -s " + (outside / "_IPC.txt").string() + " " + cal + "/_IPC.txt && ln -s " +
             (outside / "VantOrvan.log").string() + " " + logs + "/VantOrvan.log && ln -s " +
             (outside / "VantOrvan_Dev.log").string() + " " + logs + "/VantOrvan_Dev.log"},
        {"a link in place of the tree", "ln -s " + (outside / "tree").string() + " " + vantelis},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(documents / "Vantelis");
        ASSERT_EQ(uni::testing::RunAsOtherUser(c.plant, kGroup), 0) << c.plant;
        Spawn("-c -p {tty} -b 115200");
        // The server runs (it answers) unless it cannot keep its log; it
        // ends either way.
        const std::string answer = Ask("VersionCALSERVER");
        if (answer != "(none)" && answer != "(not sent)") {
            EXPECT_EQ(answer, "!00; 0; 2.5.48441 [c]");
            EXPECT_EQ(Terminate(), 0) << Output();
        } else {
            EXPECT_NE(ExitCode(), -1) << Output();
        }
        for (const std::string& name : victims)
            EXPECT_EQ(ReadFile(outside / name), "keep") << name;
        EXPECT_TRUE(fs::is_empty(outside / "tree"));
        EXPECT_EQ(std::distance(fs::directory_iterator(outside), fs::directory_iterator()), 5);
    }
    // Root's own tree is written as before, by a server whose umask keeps
    // the group's write bit (as the members of the group run).
    fs::remove_all(documents / "Vantelis");
    const mode_t mask = umask(002);
    Spawn("-c -p {tty} -b 115200");
    umask(mask);
    EXPECT_EQ(Ask("VersionCALSERVER"), "!00; 0; 2.5.48441 [c]");
    EXPECT_EQ(Terminate(), 0);
    EXPECT_EQ(ReadFile(Cal() / "_IPC.txt"), "STOPPED");
    EXPECT_EQ(Settings().at("BaudRate"), "115200");
    // The folders the server made in the sticky data folder are sticky too.
    for (const fs::path& folder : {documents / "Vantelis", Cal(), Cal() / "Logs"}) {
        struct stat info {};
        ASSERT_EQ(stat(folder.c_str(), &info), 0) << folder;
        EXPECT_TRUE(info.st_mode & S_ISVTX) << folder;
    }
}

// A settings.ini that another user (uid 65534, a member of the data
// folder's group) could have written names the member's station: the
// server started without a port leaves the file aside, says so, and serves
// no station; root's own file in root's sticky folder is read.
TEST_F(CalServerProgram, ASettingsFileAnotherUserCouldHaveWrittenIsLeftAside)
{
    if (!uni::testing::CanActAsOtherUser())
        GTEST_SKIP() << "acting as another user (setpriv to uid 65534) needs root";
    constexpr gid_t kGroup = 61234;
    ASSERT_EQ(chmod(root.c_str(), 0755), 0);
    for (const fs::path& folder : {documents, documents / "Vantelis"}) {
        fs::create_directories(folder);
        ASSERT_EQ(chown(folder.c_str(), 0, kGroup), 0);
        ASSERT_EQ(chmod(folder.c_str(), 03775), 0);
    }
    const std::string station_ = station.slavePath();
    const std::string text = "[General]\nSerialPort=" + station_ + "\nBaudRate=115200\n";
    const fs::path draft = root / "settings.draft";
    std::ofstream(draft) << text;
    ASSERT_EQ(chmod(draft.c_str(), 0644), 0);
    const struct {
        const char* what;
        bool memberMakesFolder;   // ORVAN_CAL is the member's
        bool memberWritesFile;    // settings.ini is the member's
        mode_t mode;              // of root's file
        const char* refusal;      // nullptr: the file is read
    } cases[] = {
        {"the member's file in root's sticky folder", false, true, 0, "belongs to user 65534"},
        {"root's file the group may write", false, false, 0664, "others may write"},
        {"root's file in the member's folder", true, false, 0644, "belongs to user 65534"},
        {"root's file in root's sticky folder", false, false, 0644, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(Cal());
        if (c.memberMakesFolder) {
            ASSERT_EQ(uni::testing::RunAsOtherUser("mkdir -m 0755 " + Cal().string(), kGroup), 0);
        } else {
            fs::create_directory(Cal());
            ASSERT_EQ(chown(Cal().c_str(), 0, kGroup), 0);
            ASSERT_EQ(chmod(Cal().c_str(), 03775), 0);
        }
        const fs::path ini = Cal() / "settings.ini";
        if (c.memberWritesFile) {
            ASSERT_EQ(uni::testing::RunAsOtherUser("cp " + draft.string() + " " + ini.string(), kGroup), 0);
        } else {
            fs::copy_file(draft, ini);
            ASSERT_EQ(chmod(ini.c_str(), c.mode), 0);
        }
        Spawn("-c");
        if (c.refusal) {
            EXPECT_EQ(ExitCode(), 1) << Output();
            EXPECT_THAT(Output(), AllOf(HasSubstr("settings.ini left aside"), HasSubstr(c.refusal),
                                        HasSubstr("Could not open serial port COM1")));
        } else {
            EXPECT_EQ(Ask("VersionCALSERVER"), "!00; 0; 2.5.48441 [c]");
            EXPECT_EQ(Terminate(), 0);
            EXPECT_THAT(Output(), Not(HasSubstr("left aside")));
        }
    }
}

TEST_F(CalServerProgram, WithoutTheDeviceApiTheServerStillAnswers)
{
    SetEnv("VTPXI_API_LIBRARY", FAKE_API_BROKEN);
    Spawn("-c -p {tty} -b 115200");
    EXPECT_EQ(Ask("VersionCALSERVER"), "!00; 0; 2.5.48441 [c]");
    EXPECT_EQ(Ask("VantSetParam_i32;0;CMD_OPEN_BOARD;0"), "!00; Api not loaded");
    EXPECT_EQ(Terminate(), 0);
    EXPECT_THAT(Output(), HasSubstr("Orvan system initialization failed\n"));
}

TEST_F(CalServerProgram, StationToolDrivesTheServer)
{
    const std::string command = std::string(CAL_STATION) + " --exec '" + ORVAN_CAL +
                                " -c -p {tty} -b 115200' --send VersionCALSERVER --send "
                                "'VantGetParam_i32;0;CMD_BUFFER_BLOCK_COUNT' 2>/dev/null";
    int status = -1;
    const std::string printed = commandOutput(command, status);
    EXPECT_EQ(status, 0);
    EXPECT_THAT(printed, HasSubstr("!00; 0; 2.5.48441 [c]\\r\n!00; 0; 300\\r\n"));
    EXPECT_EQ(ReadFile(Cal() / "_IPC.txt"), "STOPPED");
}

// The (line, answer) pairs of cal_station's help: each line as "  LINE",
// followed by its answer as "    -> ANSWER".
std::vector<std::pair<std::string, std::string>> HelpExchanges(const std::string& help)
{
    std::vector<std::pair<std::string, std::string>> exchanges;
    std::istringstream in(help);
    std::string line, sent;
    while (std::getline(in, line)) {
        if (line.rfind("    -> ", 0) == 0 && !sent.empty())
            exchanges.emplace_back(sent, line.substr(7));
        sent = line.rfind("  Vant", 0) == 0 ? line.substr(2) : "";
    }
    return exchanges;
}

// The hardware-check lines that cal_station's help gives, sent as written
// in their order, answer as the help says; both READMEs give the same
// lines and answers.
TEST_F(CalServerProgram, HardwareCheckLinesAnswerAsTheStationHelpSays)
{
    int status = -1;
    const std::string help = commandOutput(std::string(CAL_STATION) + " --help", status);
    EXPECT_EQ(status, 0);
    const auto exchanges = HelpExchanges(help);
    ASSERT_GE(exchanges.size(), 10u) << help;
    const std::string readmes[] = {ReadFile(fs::path(SOURCE_DIR) / "README.md"),
                                   ReadFile(fs::path(SOURCE_DIR) / "apps" / "orvan_cal" / "README.md")};
    Spawn("-c -p {tty} -b 115200");
    for (const auto& [line, answer] : exchanges) {
        const std::string row = "| `" + line + "` | `" + answer + "` |";
        for (const std::string& readme : readmes)
            EXPECT_NE(readme.find(row), std::string::npos) << "no README row " << row;
        const std::string got = Ask(line);
        const size_t rest = answer.rfind("...");
        if (rest != std::string::npos && rest + 3 == answer.size())
            EXPECT_THAT(got, StartsWith(answer.substr(0, rest))) << line;
        else
            EXPECT_EQ(got, answer) << line;
    }
    EXPECT_EQ(Terminate(), 0);
}

} // namespace
