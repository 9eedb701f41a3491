// The host program as a user runs it: registered with plugin_register,
// listed, and started with the echo plug-in's setup window to a screenshot.

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QImage>

#include <gtest/gtest.h>

#include "../SampleContinuity.h"
#include "other_user.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

class HostProgramTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "vantsoft_host_test.XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
        registry_ = (folder_ / "r.xml").string();
        setenv("ORVAN_COMMON_DOCUMENTS", folder_.c_str(), 1);
        setenv("ORVAN_PLUGIN_REGISTRY", registry_.c_str(), 1);
        ASSERT_EQ(Run(std::string(PLUGIN_REGISTER) + " " + ECHO_PLUGIN), 0) << output_;
    }
    void TearDown() override
    {
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }

    // Runs a command line; its exit code, its output (both streams) in output_.
    int Run(const std::string& command)
    {
        const std::string log = (folder_ / "out.txt").string();
        const int status = std::system((command + " >" + log + " 2>&1").c_str());
        std::ifstream in(log);
        std::stringstream text;
        text << in.rdbuf();
        output_ = text.str();
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::string Host(const std::string& arguments) const
    {
        return std::string(VANTSOFT_HOST) + " --registry " + registry_ + " " + arguments;
    }

    // A PNG of at least the container's width that holds more than one colour.
    static void ExpectNonBlankScreenshot(const std::string& file)
    {
        QImage image;
        ASSERT_TRUE(image.load(QString::fromStdString(file), "PNG")) << file;
        EXPECT_GE(image.width(), 1222);
        EXPECT_GE(image.height(), 578);
        std::set<QRgb> colours;
        for (int y = 0; y < image.height() && colours.size() < 2; y += 3)
            for (int x = 0; x < image.width() && colours.size() < 2; x += 3)
                colours.insert(image.pixel(x, y));
        EXPECT_GT(colours.size(), 1u) << "the screenshot is of one colour";
    }

    fs::path folder_;
    std::string registry_;
    std::string output_;
};

}  // namespace

TEST_F(HostProgramTest, ListPrintsTheRegisteredPluginWithItsClassIdAndAbsoluteFile)
{
    ASSERT_EQ(Run(Host("--list")), 0) << output_;
    const std::string line = std::string("echo\tEcho\t{E19A363D-1C32-4B80-8802-09777DBD223E}\t") +
                             fs::canonical(ECHO_PLUGIN).string() + "\n";
    EXPECT_NE(output_.find(line), std::string::npos) << output_;

    ASSERT_EQ(Run(std::string(PLUGIN_REGISTER) + " --unregister " + ECHO_PLUGIN), 0) << output_;
    ASSERT_EQ(Run(Host("--list")), 0) << output_;
    EXPECT_EQ(output_.find("echo"), std::string::npos) << output_;
}

TEST_F(HostProgramTest, ExitCodesTellABadCommandLineFromAPluginThatCannotBeLoaded)
{
    const struct {
        const char* arguments;
        int code;
        const char* text;
    } cases[] = {
        {"--plugin missing --quit-after 0", 2, "no plug-in \"missing\" is registered"},
        {"--plugin /nonexistent/x.so --quit-after 0", 2, "cannot find the plug-in"},
        {"--frobnicate", 1, "unknown option --frobnicate"},
        {"--quit-after soon --plugin echo", 1, "--quit-after needs milliseconds"},
        {"", 1, "nothing to do"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Run(Host(c.arguments)), c.code) << c.arguments << ": " << output_;
        EXPECT_NE(output_.find(c.text), std::string::npos) << c.arguments << ": " << output_;
    }
}

// Another local user of the machine (uid 65534, a member of the shared
// folder's group) plants a registry, a library or a link in the shared
// folder where root's host looks for its plug-ins: the host refuses each,
// says which file and why, and runs none of the library's code. A registry
// and a library of root's own in a sticky folder load (the control: the
// library's constructor leaves its mark).
TEST_F(HostProgramTest, ARegistryOrPluginAnotherUserCouldHaveWrittenIsRefusedAndNoneOfItsCodeRuns)
{
    if (!uni::testing::CanActAsOtherUser())
        GTEST_SKIP() << "acting as another user (setpriv to uid 65534) needs root";
    constexpr gid_t kGroup = 61234;  // the shared folder's group, chosen for this test
    ASSERT_EQ(chmod(folder_.c_str(), 0755), 0);
    const std::string marker = (folder_ / "marker").string();
    const std::string guid = "{6D1B3C58-2A4E-4F1B-9C51-7B0E3D2A9F10}";
    const auto registryText = [&](const std::string& library) {
        return "<registry><key root=\"HKEY_LOCAL_MACHINE\" path=\"Software\\Vantsoft\\Plugins\\Mark\">"
               "<value name=\"GUID\" type=\"REG_SZ\">" + guid + "</value></key>"
               "<key root=\"HKEY_CLASSES_ROOT\" path=\"CLSID\\" + guid + "\\InprocServer32\">"
               "<value name=\"\" type=\"REG_SZ\">" + library + "</value></key></registry>";
    };
    struct Case {
        const char* what;
        mode_t folderMode;
        mode_t registryMode;        // of root's registry; 0: the member writes it
        const char* library;        // "root", "member" (a copy the member made) or "link" (the member's link to root's)
        const char* refusal;        // nullptr: the library is loaded
    } cases[] = {
        {"the member's registry", 03775, 0, "root", "plugin_registry.xml is refused"},
        {"the member's library", 03775, 0644, "member", "member.so is refused"},
        {"the member's link to root's library", 03775, 0644, "link", "is a link of user 65534"},
        {"a registry the group may write", 03775, 0664, "root", "others may write"},
        {"a folder without the sticky bit", 02775, 0644, "root", "others may write the folder"},
        {"root's registry and library in a sticky folder", 03775, 0644, "root", nullptr},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path shared = folder_ / ("shared" + std::to_string(++n));
        fs::create_directory(shared);
        ASSERT_EQ(chown(shared.c_str(), 0, kGroup), 0);
        ASSERT_EQ(chmod(shared.c_str(), c.folderMode), 0);
        const std::string rootLibrary = (shared / "root.so").string();
        fs::copy_file(MARKER_LIBRARY, rootLibrary);
        std::string library = rootLibrary;
        if (std::string(c.library) == "member") {
            library = (shared / "member.so").string();
            ASSERT_EQ(uni::testing::RunAsOtherUser("cp " + rootLibrary + " " + library, kGroup), 0);
        } else if (std::string(c.library) == "link") {
            library = (shared / "link.so").string();
            ASSERT_EQ(uni::testing::RunAsOtherUser("ln -s " + rootLibrary + " " + library, kGroup), 0);
        }
        const fs::path registry = shared / "plugin_registry.xml";
        if (c.registryMode == 0) {
            std::ofstream(folder_ / "planted.xml") << registryText(library);
            ASSERT_EQ(chmod((folder_ / "planted.xml").c_str(), 0644), 0);
            ASSERT_EQ(uni::testing::RunAsOtherUser("cp " + (folder_ / "planted.xml").string() + " " +
                                                   registry.string(), kGroup), 0);
        } else {
            std::ofstream(registry) << registryText(library);
            ASSERT_EQ(chmod(registry.c_str(), c.registryMode), 0);
        }
        fs::remove(marker);
        // The registry of the common documents folder, as a host started
        // without a registry setting finds it.
        const int code = Run("env -u ORVAN_PLUGIN_REGISTRY ORVAN_COMMON_DOCUMENTS=" + shared.string() +
                             " ORVAN_TEST_MARKER=" + marker + " " + VANTSOFT_HOST + " --plugin Mark --info");
        EXPECT_EQ(code, 2) << output_;
        if (c.refusal) {
            EXPECT_NE(output_.find(c.refusal), std::string::npos) << output_;
            EXPECT_FALSE(fs::exists(marker)) << "the host ran the library's code: " << output_;
        } else {
            EXPECT_NE(output_.find("is no plug-in"), std::string::npos) << output_;
            EXPECT_TRUE(fs::exists(marker)) << output_;
        }
    }
}

TEST_F(HostProgramTest, ShowsTheSetupWindowAndTakesAScreenshotOffscreen)
{
    const std::string shot = (folder_ / "offscreen.png").string();
    // The offscreen platform of its own, whatever display the caller has.
    const std::string command = Host("--plugin echo --show-setup --screenshot " + shot + " --quit-after 100");
    ASSERT_EQ(Run("QT_QPA_PLATFORM=offscreen " + command), 0) << output_;
    EXPECT_NE(output_.find("setup shown"), std::string::npos) << output_;
    EXPECT_NE(output_.find("screenshot: " + shot), std::string::npos) << output_;
    ExpectNonBlankScreenshot(shot);
}

TEST_F(HostProgramTest, ShowsTheSetupWindowUnderXvfb)
{
    if (std::system("command -v xvfb-run >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "xvfb-run is not installed (Debian package xvfb): no X server to run the host under";
    const std::string shot = (folder_ / "xvfb.png").string();
    ASSERT_EQ(Run("env -u QT_QPA_PLATFORM xvfb-run -a " +
                  Host("--plugin echo --show-setup --screenshot " + shot + " --quit-after 500")),
              0)
        << output_;
    ExpectNonBlankScreenshot(shot);
}

namespace {
// The value lines ("log: Name=value") of a run's output.
std::vector<std::string> LogLines(const std::string& output)
{
    std::vector<std::string> lines;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);)
        if (line.rfind("log: ", 0) == 0)
            lines.push_back(line);
    return lines;
}
}  // namespace

TEST_F(HostProgramTest, ASavedSetupReadsBackIdenticallyAlsoUnderADecimalCommaLocale)
{
    const bool german = std::system("locale -a 2>/dev/null | grep -qix 'de_DE.utf-\\?8'") == 0;
    for (const char* locale : {"C.UTF-8", "de_DE.UTF-8"}) {
        if (std::string(locale) != "C.UTF-8" && !german) {
            std::printf("skipping the run under %s: the locale is not installed\n", locale);
            continue;
        }
        const std::string file = (folder_ / (std::string("setup-") + locale + ".xml")).string();
        const std::string env = std::string("LC_ALL=") + locale + " ";
        ASSERT_EQ(Run(env + Host("--plugin echo --save-setup " + file)), 0) << output_;
        const std::vector<std::string> written = LogLines(output_);
        ASSERT_EQ(written.size(), 20u) << output_;
        ASSERT_EQ(Run(env + Host("--plugin echo --load-setup " + file)), 0) << output_;
        EXPECT_EQ(LogLines(output_), written) << locale;

        std::ifstream in(file);
        std::stringstream text;
        text << in.rdbuf();
        EXPECT_NE(text.str().find("<Double>1234.5678</Double>"), std::string::npos) << locale << ": " << text.str();
    }
    EXPECT_EQ(Run(Host("--plugin echo --load-setup " + (folder_ / "missing.xml").string())), 1);
    EXPECT_NE(output_.find("cannot read the setup file"), std::string::npos) << output_;

    // A value element that holds an element: the plug-in's read raises, the
    // call fails, and the host prints its HRESULT.
    const std::string broken = (folder_ / "broken.xml").string();
    std::ofstream(broken) << "<Setup><Plugin Name=\"echo\"><Integer><X/></Integer></Plugin></Setup>";
    EXPECT_EQ(Run(Host("--plugin echo --load-setup " + broken)), 1) << output_;
    EXPECT_NE(output_.find("IPlugin4.OnEvent(108) failed: 0x80004005 (E_FAIL)"), std::string::npos) << output_;
}

// The continuity report of an acquisition's channels.
namespace {

std::vector<double> Sawtooth(size_t count, int period, int from = 0)
{
    std::vector<double> s;
    for (size_t n = 0; n < count; ++n)
        s.push_back((from + static_cast<int>(n)) % period);
    return s;
}

} // namespace

TEST(SampleContinuity, PeriodicValuesAndGapsBetweenCalls)
{
    EXPECT_TRUE(vantsoft::Periodic(Sawtooth(3000, 7)));
    EXPECT_TRUE(vantsoft::Periodic(Sawtooth(3000, 1000))) << "a period of a third of the values";
    EXPECT_FALSE(vantsoft::Periodic(Sawtooth(3000, 1001)));
    EXPECT_FALSE(vantsoft::Periodic(Sawtooth(2, 1))) << "too few values to tell";
    EXPECT_FALSE(vantsoft::Periodic(Sawtooth(3000, 100000))) << "a ramp";

    // A ramp read in calls of 100 values, once whole and once with 5 values
    // missing between two calls.
    const std::vector<int64_t> calls = {100, 200, 300, 400};
    std::vector<double> ramp = Sawtooth(500, 100000);
    EXPECT_TRUE(vantsoft::Continuous(ramp, calls));
    for (size_t n = 300; n < ramp.size(); ++n)
        ramp[n] += 5;
    EXPECT_FALSE(vantsoft::Continuous(ramp, calls));
    // A sawtooth whose return falls on a call's first value.
    EXPECT_TRUE(vantsoft::Continuous(Sawtooth(450, 100, 50), calls));
}

// Millions of samples of a digital input (a square wave of long runs) that
// is periodic but for its last value: the check ends with the right answer
// rather than comparing every candidate period with every sample.
TEST(SampleContinuity, ALongNearlyPeriodicChannelIsCheckedInOnePass)
{
    std::vector<double> square(3000000);
    for (size_t n = 0; n < square.size(); ++n)
        square[n] = static_cast<double>((n / 8192) % 2);
    EXPECT_TRUE(vantsoft::Periodic(square));
    square.back() = 1 - square.back();
    EXPECT_FALSE(vantsoft::Periodic(square));
}
