// The logs and the version manifest as a client finds them in the data
// folder, with the built-in configuration (no configuration file). The
// library's start makes the data folders, starts the logs, applies the
// configuration and builds the manifest: a start that makes no data folder
// fails these cases.

#include "simulated_system.h"

#include <gmock/gmock.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

using ::testing::EndsWith;
using ::testing::HasSubstr;

namespace {

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line + "\n");
    return lines;
}

// "00001.234 (d:     0ms), 01234, E,          Set_i32, BoardId05, CMD_RESET_BOARD, 0, ERR_BOARD_NOT_FOUND (0x0100)"
std::regex FailedReset(int board)
{
    char id[8];
    std::snprintf(id, sizeof id, "%02d", board);
    return std::regex(std::string("[0-9]{5}\\.[0-9]{3} \\(d: [ 0-9]{4}[0-9]ms\\), [0-9]{5,}, E,          Set_i32, "
                                  "BoardId") +
                      id + ", CMD_RESET_BOARD, 0, ERR_BOARD_NOT_FOUND \\(0x0100\\)\r\n");
}

} // namespace

class LoggingProcessTest : public ApiProcessTest {
protected:
    std::filesystem::path DataFolder() const { return documents / "Vantelis" / "Orvan"; }
    std::filesystem::path LogFolder() const { return DataFolder() / "LogFiles"; }

    // Starts the library; false when its start made no data folder.
    bool Start()
    {
        int count = 0;
        EXPECT_EQ(api.VantDriverInit(&count), 0);
        const bool made = std::filesystem::is_directory(DataFolder());
        EXPECT_TRUE(made) << "the start made no data folder " << DataFolder();
        return made;
    }

    // One run of a client: start, a failing reset of a board that does not
    // exist, stop.
    bool Run(int board)
    {
        if (!Start())
            return false;
        EXPECT_EQ(api.VantSetParam_i32(board, kResetBoard, 0), 256);
        EXPECT_EQ(api.VantDriverDeInit(), 0);
        return true;
    }

    // Runs body in a child process of its own (a second run of a client),
    // which ends without returning.
    template <class Body>
    void InChild(Body&& body)
    {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            body();
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        ASSERT_EQ(WEXITSTATUS(status), 0);
    }
};

TEST_F(LoggingProcessTest, BuiltInConfigurationTracesOnlyFailedCalls)
{
    ASSERT_TRUE(Run(5));
    const std::vector<std::string> lines = Lines(ReadText(LogFolder() / "VantOrvan.log"));
    ASSERT_EQ(lines.size(), 11u);
    const char* const starts[] = {"Version      : ", "BuildDate    : ", "BuildTime    : ", "Configuration: ",
                                  "Rpo-Revision : ", "",                "=====",           "Process      : ",
                                  "Starting Time: ", "====="};
    for (size_t i = 0; i < 10; ++i) {
        EXPECT_EQ(lines[i].rfind(starts[i], 0), 0u) << lines[i];
        EXPECT_THAT(lines[i], EndsWith("\r\n")) << i;
    }
    EXPECT_TRUE(std::regex_match(lines[10], FailedReset(5))) << lines[10];
    // At "LogOnError" no record reaches the developer log, so it has no file.
    EXPECT_FALSE(std::filesystem::exists(LogFolder() / "VantOrvan_Dev.log"));
}

TEST_F(LoggingProcessTest, ANewProcessOverwritesTheCallTraceAndASecondStartAppends)
{
    InChild([&] {
        if (!Run(5))
            _exit(1);
    });
    ASSERT_TRUE(Run(6));
    // The call trace is created before the configuration asks for append.
    std::string text = ReadText(LogFolder() / "VantOrvan.log");
    EXPECT_THAT(text, ::testing::Not(HasSubstr("BoardId05")));
    EXPECT_TRUE(std::regex_search(text, FailedReset(6)));
    // A second start in the same process creates it with the append default.
    Run(7);
    text = ReadText(LogFolder() / "VantOrvan.log");
    EXPECT_TRUE(std::regex_search(text, FailedReset(6)));
    EXPECT_THAT(text, EndsWith("BoardId07, CMD_RESET_BOARD, 0, ERR_BOARD_NOT_FOUND (0x0100)\r\n"));
    size_t headers = 0;
    for (size_t at = text.find("Version      : "); at != std::string::npos; at = text.find("Version      : ", at + 1))
        ++headers;
    EXPECT_EQ(headers, 2u);
}

TEST_F(LoggingProcessTest, AProcessThatNeverStopsTheLibraryLeavesTheUncleanCloseNote)
{
    const std::filesystem::path trace = LogFolder() / "VantOrvan.log";
    InChild([&] {
        if (!Start())
            _exit(1);
        api.VantSetParam_i32(8, kResetBoard, 0);
        for (int i = 0; i < 10000 && ReadText(trace).find("BoardId08") == std::string::npos; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::exit(0);
    });
    ASSERT_TRUE(std::filesystem::is_directory(DataFolder())) << "the start made no data folder " << DataFolder();
    const std::string text = ReadText(trace);
    EXPECT_THAT(text, HasSubstr("BoardId08, CMD_RESET_BOARD, 0, ERR_BOARD_NOT_FOUND (0x0100)\r\n" +
                                std::string(64, '!') + "\n"));
    EXPECT_THAT(text, EndsWith(")Logger has not been closed gracefully. Logging-data may be lost!\n"));
}

TEST_F(LoggingProcessTest, TheManifestDescribesTheRunningLibrary)
{
    ASSERT_TRUE(Start());
    const std::string manifest = ReadText(LogFolder() / "API.DLL.Manifest.XML");
    const char* const order[] = {"VersionFullVersion", "VersionSVNRevision", "VersionSVNDate", "VersionIsClean",
                                 "VersionBuildDate",   "VersionBuildTime",   "VersionConfig",  "VersionBuildPC",
                                 "VersionBuildUser",   "DllPath",            "AttachedProcess", "SysDriverVersion",
                                 "DllConfiguration",   "LogLevel",           "LogAppend",      "LogFile",
                                 "CmdLogFile",         "LogType",            "SimulatedMode"};
    size_t at = manifest.find("<Manifest>");
    ASSERT_NE(at, std::string::npos);
    for (const char* name : order) {
        const size_t next = manifest.find(std::string("<") + name, at);
        ASSERT_NE(next, std::string::npos) << name;
        at = next;
    }
    std::smatch path;
    ASSERT_TRUE(std::regex_search(manifest, path, std::regex("<DllPath>([^<]+)</DllPath>")));
    EXPECT_TRUE(std::filesystem::equivalent(path[1].str(), VTPXI_API_LIBRARY)) << path[1];
    EXPECT_THAT(manifest, HasSubstr("<AttachedProcess>" + std::filesystem::read_symlink("/proc/self/exe").string() +
                                    "</AttachedProcess>"));
    // The boards are simulated with the built-in configuration.
    EXPECT_THAT(manifest, HasSubstr("<SysDriverVersion />"));
    // The log settings read as the string calls answer them.
    char answer[512] = {};
    api.VantGetParamStruct_str("Driver/Api", "Loglevel", answer, sizeof answer);
    EXPECT_THAT(manifest, HasSubstr(*answer ? "<LogLevel>" + std::string(answer) + "</LogLevel>" : "<LogLevel />"));
    // The files the logs write to are named even while no sink thread has
    // opened them yet (the built-in log type is "normal").
    const struct {
        const char* element;
        const char* item;
        const char* file;
    } files[] = {{"LogFile", "LogFileLocation", "VantOrvan_Dev.log"}, {"CmdLogFile", "CmdLogFileLocation", "VantOrvan.log"}};
    for (const auto& f : files) {
        const std::string path = (LogFolder() / f.file).string();
        EXPECT_THAT(manifest, HasSubstr(std::string("<") + f.element + ">" + path + "</" + f.element + ">"));
        ASSERT_EQ(api.VantGetParamStruct_str("Driver/Api", f.item, answer, sizeof answer), 0);
        EXPECT_EQ(std::string(answer), path);
    }
    api.VantDriverDeInit();
}
