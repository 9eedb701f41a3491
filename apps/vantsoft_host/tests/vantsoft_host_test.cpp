// The host program as a user runs it: registered with plugin_register,
// listed, and started with the echo plug-in's setup window to a screenshot.

#include <sys/wait.h>
#include <unistd.h>

#include <QImage>

#include <gtest/gtest.h>

#include "../SampleContinuity.h"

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
