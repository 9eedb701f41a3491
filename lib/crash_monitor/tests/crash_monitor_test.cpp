/*
 * Runs each crash scenario in a child process, because the crash has to end a process other than
 * the test's own. The fixture prepares a file to attach and the path where reports are expected; a
 * test then starts the child, judges its wait status and inspects the report folders it left
 * behind.
 */
#include "uni_test_scratch.h"

#include <gmock/gmock.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using ::testing::HasSubstr;
namespace fs = std::filesystem;

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

// A segmentation fault without our handler: the default action ends the
// process by the signal (a sanitizer's own handler ends it with an exit code).
bool EndedByUnhandledSegfault(int status)
{
    // In a sanitized build an exit code of 0 still fails, and an end by signal goes on to the
    // plain check.
    if (kSanitized && WIFEXITED(status))
        return WEXITSTATUS(status) != 0;
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGSEGV;
}

class CrashMonitorTest : public UniScratchTest {
protected:
    void SetUp() override
    {
        // The base set-up comes first because temp and documents are used right below.
        UniScratchTest::SetUp();
        attached = temp / "explorer.log";
        // The unnamed stream closes at the end of the statement, so the text is on disk before a
        // child starts.
        std::ofstream(attached) << "the log's last lines\n";
        // Has to match the monitor's default report folder, with documents standing for
        // %COMMON_DOCUMENTS%.
        reports = documents / "Vantelis" / "vant2explorer";
    }

    // Runs a scenario of the child program; its wait status.
    int RunChild(const char* scenario)
    {
        const pid_t pid = fork();
        if (pid == 0) {
            execl(CRASH_MONITOR_CHILD, CRASH_MONITOR_CHILD, scenario, attached.c_str(), static_cast<char*>(nullptr));
            // Reached only when execl fails. _exit skips the exit handlers and stdio buffers
            // copied from the test process, and 127 shows up as a normal exit, so tests that
            // expect a signal fail.
            _exit(127);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        return status;
    }

    // The report folders written (not their archives).
    std::vector<fs::path> Reports() const
    {
        std::vector<fs::path> found;
        std::error_code ec;
        // With the error code a missing folder gives an empty range instead of an exception, so no
        // folder counts as no reports.
        for (const auto& entry : fs::directory_iterator(reports, ec))
            if (entry.is_directory())
                found.push_back(entry.path());
        return found;
    }

    static size_t Count(const std::string& text, const std::string& part)
    {
        size_t count = 0;
        // Moves on by one character, so overlapping matches count: "aa" is found twice in "aaa".
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
            ++count;
        return count;
    }

    // Checks the one report there is and answers its crash.txt.
    std::string CheckOneReport()
    {
        const auto found = Reports();
        EXPECT_EQ(found.size(), 1u);
        // EXPECT_EQ does not stop the function, so this guards found[0]. The ASSERT macros cannot
        // be used where a value is returned.
        if (found.size() != 1)
            return {};
        const fs::path report = found[0];
        EXPECT_THAT(report.filename().string(), ::testing::MatchesRegex("[0-9]{8}-[0-9]{6}-[0-9]+"));
        EXPECT_GT(fs::file_size(report / "stacktrace.dump"), 0u);
        EXPECT_EQ(ReadFile(report / "explorer.log"), "the log's last lines\n");
        size_t files = 0;
        for (const auto& entry : fs::directory_iterator(report)) {
            (void)entry;
            ++files;
        }
        EXPECT_EQ(files, 3u);  // crash.txt, the stack and the one copy
        const std::string crash = ReadFile(report / "crash.txt");
        // Matches the entry with or without a description, so a file attached by two installs must
        // still be listed once.
        EXPECT_EQ(Count(crash, "File: " + attached.string()), 1u) << crash;
        EXPECT_THAT(crash, HasSubstr("Program: crash_monitor_child\n"));
        EXPECT_THAT(crash, HasSubstr("Version: 1.0\n"));
        // 1 and 95 are the values install() passes to AddScreenshot.
        EXPECT_THAT(crash, HasSubstr("Screenshot: requested (flags 1, quality 95), not taken"));
        return crash;
    }

    fs::path attached;
    fs::path reports;
};

TEST_F(CrashMonitorTest, SegfaultLeavesOneReportWithTheFile)
{
    // addFile, install twice (the file attached at each), then the fault.
    const int status = RunChild("segv");
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), SIGSEGV);
    const std::string crash = CheckOneReport();
    EXPECT_THAT(crash, HasSubstr("Reason: signal 11 (SIGSEGV)\n"));
    // Attached before installation: without its description.
    EXPECT_THAT(crash, HasSubstr("File: " + attached.string() + "\n"));
}

TEST_F(CrashMonitorTest, TerminateAfterTwoInstallsAttachesTheFileOnce)
{
    const int status = RunChild("terminate");
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    // std::terminate ends in abort, hence SIGABRT and not SIGSEGV.
    EXPECT_EQ(WTERMSIG(status), SIGABRT);
    const std::string crash = CheckOneReport();
    EXPECT_THAT(crash, HasSubstr("Reason: terminate\n"));
    // Here the file was added after installation, so its description went along.
    EXPECT_THAT(crash, HasSubstr("File: " + attached.string() + " (Application Log File)\n"));
}

TEST_F(CrashMonitorTest, AllocationFailure)
{
    if (kSanitized)
        GTEST_SKIP() << "the sanitizer's allocator answers a failed allocation itself";
    // The child asks for 2^62 bytes, a request that operator new cannot meet.
    const int status = RunChild("allocation");
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), SIGABRT);
    EXPECT_THAT(CheckOneReport(), HasSubstr("Reason: allocation failure\n"));
}

TEST_F(CrashMonitorTest, UninstallLeavesNoHandler)
{
    EXPECT_TRUE(EndedByUnhandledSegfault(RunChild("uninstall")));
    // The child had installed the reporter before, so an empty result shows that uninstalling took
    // its handlers away.
    EXPECT_TRUE(Reports().empty());
}

TEST_F(CrashMonitorTest, ReportFolderThatCannotBeMade)
{
    // The common documents folder is a plain file.
    const fs::path plain = temp / "plain";
    std::ofstream(plain) << "x";
    // Set before the fork, so that the child inherits it.
    SetEnv("ORVAN_COMMON_DOCUMENTS", plain.c_str());
    const int status = RunChild("no-folder");
    ASSERT_TRUE(WIFEXITED(status)) << status;
    // The child answers 0 when install fails and 4 when it succeeds.
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(CrashMonitorTest, ArchivesOfEarlierReportsAtTheNextInstall)
{
    ASSERT_TRUE(WIFSIGNALED(RunChild("segv")));
    ASSERT_EQ(Reports().size(), 1u);
    // The archive lies beside its folder; Reports() passes over it because it is not a directory.
    const fs::path archive = Reports()[0].string() + ".zip";
    EXPECT_FALSE(fs::exists(archive));
    // The next program run that installs packs it.
    EXPECT_TRUE(EndedByUnhandledSegfault(RunChild("uninstall")));
    ASSERT_TRUE(fs::exists(archive));
    const std::string zip = ReadFile(archive);
    // These four bytes are the signature of a zip file's first local header.
    EXPECT_EQ(zip.compare(0, 4, "PK\x03\x04"), 0);
    // Zip headers hold file names as plain text, so a search finds them even if the contents are
    // compressed.
    EXPECT_THAT(zip, HasSubstr("crash.txt"));
    EXPECT_THAT(zip, HasSubstr("stacktrace.dump"));
    EXPECT_THAT(zip, HasSubstr("explorer.log"));
}

} // namespace
