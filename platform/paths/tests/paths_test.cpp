#include "platform/paths.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <optional>
#include <string>

namespace {

// Sets or clears environment variables for one test and puts them back.
class EnvGuard {
public:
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
    void Remember(const char* name)
    {
        for (auto& saved : m_saved)
            if (saved.first == name)
                return;
        const char* old = getenv(name);
        m_saved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    }
    std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};

} // namespace

TEST(PlatformPaths, CommonDocumentsFolderFollowsTheEnvironment)
{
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
        EnvGuard env;
        env.Set("ORVAN_COMMON_DOCUMENTS", c.documents);
        env.Set("XDG_DATA_HOME", c.xdg);
        env.Set("HOME", c.home);
        std::string path = "unchanged";
        ASSERT_TRUE(platform::CommonDocumentsFolder(path)) << c.expected;
        EXPECT_EQ(path, c.expected);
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
    env.Set("ORVAN_DEVICE_DIR", "/run/fake/");
    EXPECT_EQ(platform::TempFolder(), "/var/tmp/me");
    EXPECT_EQ(platform::DeviceFolder(), "/run/fake");
}

TEST(PlatformPaths, ModulePathOfAnAddressInTheProgram)
{
    static const int anchor = 0;
    char self[PATH_MAX];
    ASSERT_NE(realpath("/proc/self/exe", self), nullptr);
    EXPECT_EQ(platform::ModuleFileOf(&anchor), self);
    EXPECT_EQ(platform::ModuleFileOf(nullptr), "");
    // Code of the C library lies in the C library's file, not the program.
    const std::string libc = platform::ModuleFileOf(reinterpret_cast<const void*>(&getenv));
    EXPECT_NE(libc, self);
    EXPECT_NE(libc.find("libc"), std::string::npos) << libc;
}
