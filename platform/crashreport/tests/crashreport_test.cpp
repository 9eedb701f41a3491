/*
 * Checks the refusals of the crash reporter in a process where no install ever succeeds, so no
 * handler is hooked into the test program itself.
 */
#include "platform/crashreport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace cr = platform::crashreport;

// Crashes themselves are tested through the crash monitor, in child
// processes; here only what fails before anything is installed.
TEST(CrashReportTest, FailuresAnswerNonZeroWithTheirText)
{
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/crashreport_XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const std::filesystem::path root = pattern;
    // A regular file as parent makes creating the report folder fail for every user, even root,
    // whom folder permissions wouldn't stop.
    std::ofstream(root / "plain_file") << "x";

    char text[256] = "untouched";
    EXPECT_NE(cr::AddFile("/tmp/a.log", nullptr, nullptr, 7), 0);
    EXPECT_NE(cr::AddScreenshot(1, 95), 0);

    cr::InstallInfo info;
    info.applicationName = "test";
    info.applicationVersion = "1.0";
    info.flags = cr::kAllHandlers;
    const std::string folder = (root / "plain_file" / "reports").string();
    info.reportFolder = folder.c_str();
    EXPECT_NE(cr::Install(&info), 0);
    EXPECT_GT(cr::LastErrorText(text, sizeof text), 0);
    EXPECT_NE(std::string(text).find(folder), std::string::npos) << text;

    cr::InstallInfo old = info;
    // Any size other than the real one would do; the record is otherwise the same as before.
    old.size = 104;
    EXPECT_NE(cr::Install(&old), 0);
    char small[8];
    // Eight bytes hold seven characters and the zero, so the longer message is cut to 7.
    EXPECT_EQ(cr::LastErrorText(small, sizeof small), 7);
    EXPECT_NE(cr::Uninstall(), 0);
    std::filesystem::remove_all(root);
}

} // namespace
