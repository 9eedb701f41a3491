// The driver host's control socket as the installer's device registry.
#include "ctl_registry.hpp"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace bridge_updater {

namespace {

constexpr size_t kMaxReply = 1 << 20;

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool ParseUnsigned(const std::string& text, unsigned long& value)
{
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos || text.size() > 9)
        return false;
    value = std::strtoul(text.c_str(), nullptr, 10);
    return true;
}

} // namespace

std::string HexBytes(const std::vector<uint8_t>& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (const uint8_t byte : bytes) {
        text.push_back(digits[byte >> 4]);
        text.push_back(digits[byte & 0xF]);
    }
    return text;
}

bool ParseHexBytes(const std::string& text, std::vector<uint8_t>& bytes)
{
    if (text.size() % 2 != 0)
        return false;
    bytes.clear();
    for (size_t i = 0; i < text.size(); i += 2) {
        const int high = HexValue(text[i]);
        const int low = HexValue(text[i + 1]);
        if (high < 0 || low < 0)
            return false;
        bytes.push_back(static_cast<uint8_t>(high << 4 | low));
    }
    return true;
}

std::string HostDeviceRegistry::DefaultFolder()
{
    const char* folder = std::getenv("ORVAN_DEVICE_DIR");
    return folder && *folder ? folder : "/run/orvan";
}

HostDeviceRegistry::HostDeviceRegistry(std::string folder) : socketPath_(std::move(folder) + "/ctl") {}

int HostDeviceRegistry::Request(const std::string& line, std::vector<std::string>& data)
{
    data.clear();
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (socketPath_.size() >= sizeof address.sun_path)
        return ENAMETOOLONG;
    std::memcpy(address.sun_path, socketPath_.c_str(), socketPath_.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return errno;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        const int error = errno;
        ::close(fd);
        return error;
    }
    const std::string request = line + "\n";
    for (size_t sent = 0; sent < request.size();) {
        const ssize_t n = ::send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            const int error = n < 0 ? errno : EPIPE;
            ::close(fd);
            return error;
        }
        sent += static_cast<size_t>(n);
    }
    std::string reply;
    int result = EPROTO; // the host closed before its final line
    char chunk[4096];
    for (;;) {
        size_t end;
        while ((end = reply.find('\n')) != std::string::npos) {
            std::string text = reply.substr(0, end);
            reply.erase(0, end + 1);
            if (text == "OK") {
                ::close(fd);
                return 0;
            }
            if (text.rfind("ERR ", 0) == 0) {
                const std::string number = text.substr(4, text.find(' ', 4) - 4);
                unsigned long value = 0;
                ::close(fd);
                return ParseUnsigned(number, value) && value != 0 ? static_cast<int>(value) : EPROTO;
            }
            data.push_back(std::move(text));
        }
        if (reply.size() > kMaxReply)
            break;
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n < 0)
                result = errno;
            break;
        }
        reply.append(chunk, static_cast<size_t>(n));
    }
    ::close(fd);
    return result;
}

bool HostDeviceRegistry::Open(int& error)
{
    std::vector<std::string> lines;
    error = Request("DEVICES", lines);
    if (error != 0)
        return false;
    devices_.clear();
    for (const std::string& line : lines) {
        const size_t space = line.find(' ');
        unsigned long index = 0;
        if (space == std::string::npos || !ParseUnsigned(line.substr(0, space), index)) {
            error = EPROTO;
            devices_.clear();
            return false;
        }
        devices_.push_back({static_cast<unsigned>(index), line.substr(space + 1)});
    }
    return true;
}

bool HostDeviceRegistry::Device(unsigned i, DeviceInfo& device)
{
    if (i >= devices_.size())
        return false;
    device = devices_[i];
    return true;
}

int HostDeviceRegistry::GetUpperFilters(const DeviceInfo& device, std::vector<uint8_t>& bytes)
{
    std::vector<std::string> lines;
    const int error = Request("GETPROP " + std::to_string(device.index) + " UpperFilters", lines);
    if (error != 0)
        return error;
    bytes.clear();
    if (lines.size() != 1)
        return EPROTO;
    const std::string& line = lines[0];
    const size_t space = line.find(' ');
    unsigned long size = 0;
    if (!ParseUnsigned(line.substr(0, space), size) ||
        !ParseHexBytes(space == std::string::npos ? std::string() : line.substr(space + 1), bytes) ||
        bytes.size() != size) {
        bytes.clear();
        return EPROTO;
    }
    return 0;
}

int HostDeviceRegistry::SetUpperFilters(const DeviceInfo& device, const std::vector<uint8_t>& bytes)
{
    std::vector<std::string> lines;
    return Request("SETPROP " + std::to_string(device.index) + " UpperFilters " + std::to_string(bytes.size()) + " " +
                       HexBytes(bytes),
                   lines);
}

int HostDeviceRegistry::Restart(const DeviceInfo& device)
{
    std::vector<std::string> lines;
    return Request("RESTART " + std::to_string(device.index), lines);
}

} // namespace bridge_updater
