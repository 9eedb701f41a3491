#include "platform/devfile.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

// The device folder moved into a private folder for one test.
class DeviceFolderScope {
public:
    DeviceFolderScope()
    {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/orvan_devfile_XXXXXX";
        if (mkdtemp(pattern.data()))
            path_ = pattern;
        const char* old = std::getenv("ORVAN_DEVICE_DIR");
        if (old)
            saved_ = old;
        hadOld_ = old != nullptr;
        setenv("ORVAN_DEVICE_DIR", path_.c_str(), 1);
    }
    ~DeviceFolderScope()
    {
        if (hadOld_)
            setenv("ORVAN_DEVICE_DIR", saved_.c_str(), 1);
        else
            unsetenv("ORVAN_DEVICE_DIR");
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::string& Path() const { return path_; }

private:
    std::string path_;
    std::string saved_;
    bool hadOld_ = false;
};

// One holder at a time: a second turn waits its patience out while the
// first is held, and is had once the first is given back; a missing folder
// shares nothing.
TEST(PlatformDevfile, ATurnOnTheDeviceFolderHasOneHolderAtATime)
{
    using Outcome = platform::DeviceFolderTurn::Outcome;
    DeviceFolderScope scope;
    ASSERT_FALSE(scope.Path().empty());
    {
        platform::DeviceFolderTurn first(std::chrono::milliseconds(0));
        ASSERT_EQ(first.Result(), Outcome::Held);
        platform::DeviceFolderTurn second(std::chrono::milliseconds(30));
        EXPECT_EQ(second.Result(), Outcome::TimedOut);
    }
    platform::DeviceFolderTurn again(std::chrono::milliseconds(0));
    EXPECT_EQ(again.Result(), Outcome::Held);

    setenv("ORVAN_DEVICE_DIR", (scope.Path() + "/missing").c_str(), 1);
    platform::DeviceFolderTurn none(std::chrono::milliseconds(0));
    EXPECT_EQ(none.Result(), Outcome::NoFolder);
}

} // namespace
