// The installer's device registry over the driver host's control socket,
// against a small server in the test that answers scripted lines.
#include "ctl_registry.hpp"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>

namespace {

using namespace bridge_updater;

// Serves "ctl" in a temporary folder: one request line per connection,
// answered with the scripted reply (or "ERR 22 unknown request").
class ScriptedHost {
public:
    explicit ScriptedHost(std::map<std::string, std::string> replies) : replies_(std::move(replies))
    {
        char pattern[] = "/tmp/ctl-registry-XXXXXX";
        folder_ = ::mkdtemp(pattern);
        fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string path = folder_ + "/ctl";
        std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd_, 8) != 0)
            throw std::runtime_error("cannot serve the control socket");
        thread_ = std::thread([this] { Serve(); });
    }
    ~ScriptedHost()
    {
        stop_ = true;
        ::shutdown(fd_, SHUT_RDWR);
        thread_.join();
        ::close(fd_);
        std::filesystem::remove_all(folder_);
    }
    const std::string& Folder() const { return folder_; }
    std::vector<std::string> Requests()
    {
        std::lock_guard lock(mutex_);
        return requests_;
    }

private:
    void Serve()
    {
        while (!stop_) {
            const int client = ::accept(fd_, nullptr, nullptr);
            if (client < 0)
                return;
            std::string line;
            char c = 0;
            while (::read(client, &c, 1) == 1 && c != '\n')
                line.push_back(c);
            {
                std::lock_guard lock(mutex_);
                requests_.push_back(line);
            }
            const auto found = replies_.find(line);
            const std::string reply = found != replies_.end() ? found->second : "ERR 22 unknown request\n";
            (void)::write(client, reply.data(), reply.size());
            ::close(client);
        }
    }
    std::map<std::string, std::string> replies_;
    std::string folder_;
    int fd_ = -1;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    std::mutex mutex_;
    std::vector<std::string> requests_;
};

TEST(HostDeviceRegistry, SpeaksTheControlSocketsLines)
{
    ScriptedHost host({
        {"DEVICES", "0 PCI\\VEN_1172&DEV_0DE4\n3 PCI\\VEN_12D8&DEV_E110&SUBSYS_00000000&REV_01\nOK\n"},
        {"GETPROP 0 UpperFilters", "0 \nOK\n"},
        {"GETPROP 3 UpperFilters", "5 61626300ff\nOK\n"},
        {"SETPROP 3 UpperFilters 14 616263007674656e636472760000", "OK\n"},
        {"SETPROP 0 UpperFilters 10 7674656e636472760000", "ERR 13 Permission denied\n"},
        {"RESTART 3", "OK\n"},
    });
    HostDeviceRegistry registry(host.Folder());
    int error = -1;
    ASSERT_TRUE(registry.Open(error));
    EXPECT_EQ(error, 0);
    DeviceInfo first, second, none;
    ASSERT_TRUE(registry.Device(0, first));
    ASSERT_TRUE(registry.Device(1, second));
    EXPECT_FALSE(registry.Device(2, none));
    EXPECT_EQ(first.index, 0u);
    EXPECT_EQ(first.hardwareId, "PCI\\VEN_1172&DEV_0DE4");
    EXPECT_EQ(second.index, 3u);
    EXPECT_EQ(second.hardwareId, "PCI\\VEN_12D8&DEV_E110&SUBSYS_00000000&REV_01");

    std::vector<uint8_t> bytes{1};
    EXPECT_EQ(registry.GetUpperFilters(first, bytes), 0);
    EXPECT_TRUE(bytes.empty());
    EXPECT_EQ(registry.GetUpperFilters(second, bytes), 0);
    EXPECT_EQ(bytes, (std::vector<uint8_t>{'a', 'b', 'c', 0, 0xFF}));

    const std::string list("abc\0vtencdrv\0\0", 14);
    EXPECT_EQ(registry.SetUpperFilters(second, std::vector<uint8_t>(list.begin(), list.end())), 0);
    const std::string only("vtencdrv\0\0", 10);
    EXPECT_EQ(registry.SetUpperFilters(first, std::vector<uint8_t>(only.begin(), only.end())), EACCES);
    EXPECT_EQ(registry.Restart(second), 0);
    EXPECT_EQ(registry.Restart(first), 22);
    EXPECT_EQ(host.Requests().back(), "RESTART 0");
}

TEST(HostDeviceRegistry, MalformedRepliesAndAMissingHostAreErrors)
{
    ScriptedHost host({
        {"DEVICES", "0 PCI\\VEN_12D8&DEV_E112\n"}, // no final line
        {"GETPROP 0 UpperFilters", "3 6162\nOK\n"}, // size and bytes disagree
        {"RESTART 0", "ERR x broken\n"},
    });
    HostDeviceRegistry registry(host.Folder());
    int error = 0;
    EXPECT_FALSE(registry.Open(error));
    EXPECT_EQ(error, EPROTO);
    std::vector<uint8_t> bytes;
    EXPECT_EQ(registry.GetUpperFilters({0, ""}, bytes), EPROTO);
    EXPECT_TRUE(bytes.empty());
    EXPECT_EQ(registry.Restart({0, ""}), EPROTO);

    HostDeviceRegistry nowhere(host.Folder() + "/missing");
    EXPECT_FALSE(nowhere.Open(error));
    EXPECT_EQ(error, ENOENT);
}

TEST(HostDeviceRegistry, TheFolderComesFromTheDeviceDirectoryVariable)
{
    ::setenv("ORVAN_DEVICE_DIR", "/tmp/somewhere", 1);
    EXPECT_EQ(HostDeviceRegistry::DefaultFolder(), "/tmp/somewhere");
    ::unsetenv("ORVAN_DEVICE_DIR");
    EXPECT_EQ(HostDeviceRegistry::DefaultFolder(), "/run/orvan");
}

TEST(HostDeviceRegistry, HexTextRoundTrips)
{
    std::vector<uint8_t> bytes;
    EXPECT_EQ(HexBytes({0x00, 0xAB, 0x7F}), "00ab7f");
    EXPECT_TRUE(ParseHexBytes("00ab7F", bytes));
    EXPECT_EQ(bytes, (std::vector<uint8_t>{0x00, 0xAB, 0x7F}));
    EXPECT_FALSE(ParseHexBytes("0", bytes));
    EXPECT_FALSE(ParseHexBytes("zz", bytes));
}

} // namespace
