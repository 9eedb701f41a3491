#include "platform/devfile.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

using Outcome = platform::DeviceFolderTurn::Outcome;

// A private folder (mode 0700) for one test, removed with its contents.
class ScratchFolder {
public:
    ScratchFolder()
    {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/orvan_devfile_XXXXXX";
        if (mkdtemp(pattern.data()))
            path_ = pattern;
    }
    ~ScratchFolder()
    {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

// One holder at a time: a second turn waits its patience out while the
// first is held, and is had once the first is given back; a missing folder
// shares nothing.
TEST(PlatformDevfile, ATurnOnTheDeviceFolderHasOneHolderAtATime)
{
    ScratchFolder scope;
    ASSERT_FALSE(scope.Path().empty());
    {
        platform::DeviceFolderTurn first(scope.Path(), std::chrono::milliseconds(0));
        ASSERT_EQ(first.Result(), Outcome::Held);
        platform::DeviceFolderTurn second(scope.Path(), std::chrono::milliseconds(30));
        EXPECT_EQ(second.Result(), Outcome::TimedOut);
    }
    platform::DeviceFolderTurn again(scope.Path(), std::chrono::milliseconds(0));
    EXPECT_EQ(again.Result(), Outcome::Held);

    platform::DeviceFolderTurn none(scope.Path() + "/missing", std::chrono::milliseconds(0));
    EXPECT_EQ(none.Result(), Outcome::NoFolder);
}

// A folder that every user may open (read permission for others, as /dev
// has) is never locked, held by no one or not: any local user could hold
// it. Rights for the owner and the group alone make a turn.
TEST(PlatformDevfile, AFolderEveryUserMayOpenGivesNoTurn)
{
    ScratchFolder scope;
    ASSERT_FALSE(scope.Path().empty());
    const struct Case {
        mode_t mode;
        Outcome outcome;
    } cases[] = {{0700, Outcome::Held}, {0750, Outcome::Held}, {0770, Outcome::Held},
                 {0755, Outcome::OpenToEveryone}, {0704, Outcome::OpenToEveryone}};
    for (const Case& c : cases) {
        SCOPED_TRACE("mode 0" + std::to_string(c.mode >> 6) + std::to_string((c.mode >> 3) & 7) +
                     std::to_string(c.mode & 7));
        const std::string folder = scope.Path() + "/" + std::to_string(c.mode);
        ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
        ASSERT_EQ(chmod(folder.c_str(), c.mode), 0);
        platform::DeviceFolderTurn first(folder, std::chrono::milliseconds(0));
        EXPECT_EQ(first.Result(), c.outcome);
        // A folder that gives no turn is not locked by the first: the
        // second is not kept waiting either.
        platform::DeviceFolderTurn second(folder, std::chrono::milliseconds(30));
        EXPECT_EQ(second.Result(), c.outcome == Outcome::Held ? Outcome::TimedOut : c.outcome);
    }
}

// The turn is taken where the driver host's control socket really is: a
// device folder whose "ctl" links to the host's socket leads to the host's
// own folder; a folder without one is its own.
TEST(PlatformDevfile, TheTurnFolderIsTheFolderOfTheHostsControlSocket)
{
    ScratchFolder scope;
    ASSERT_FALSE(scope.Path().empty());
    const std::string host = scope.Path() + "/host";
    const std::string devices = scope.Path() + "/devices";
    ASSERT_EQ(mkdir(host.c_str(), 0750), 0);
    ASSERT_EQ(mkdir(devices.c_str(), 0755), 0);
    const int control = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(control, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = host + "/ctl";
    ASSERT_LT(path.size(), sizeof address.sun_path);
    std::strcpy(address.sun_path, path.c_str());
    ASSERT_EQ(bind(control, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);

    EXPECT_EQ(platform::BoardTurnFolder(devices), devices);
    ASSERT_EQ(symlink(path.c_str(), (devices + "/ctl").c_str()), 0);
    EXPECT_TRUE(platform::HoldsHostControlSocket(devices));
    char real[PATH_MAX];
    ASSERT_NE(realpath(host.c_str(), real), nullptr);
    EXPECT_EQ(platform::BoardTurnFolder(devices), std::string(real));
    EXPECT_EQ(platform::BoardTurnFolder(host), std::string(real));
    close(control);

    // A set device folder is the folder of the boards, whatever it holds.
    const char* old = std::getenv("ORVAN_DEVICE_DIR");
    const std::string saved = old ? old : "";
    setenv("ORVAN_DEVICE_DIR", devices.c_str(), 1);
    EXPECT_EQ(platform::BoardDevicesFolder(), devices);
    if (old)
        setenv("ORVAN_DEVICE_DIR", saved.c_str(), 1);
    else
        unsetenv("ORVAN_DEVICE_DIR");
}

} // namespace
