#include "identity.hpp"

#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace orvand {

bool ProcessStartTime(const std::string& proc, uint32_t pid, uint64_t& startTime)
{
    std::ifstream file(proc + "/" + std::to_string(pid) + "/stat");
    std::string text;
    if (!std::getline(file, text))
        return false;
    // The command name may hold spaces and parentheses: fields count from the last ")".
    const size_t close = text.rfind(')');
    if (close == std::string::npos)
        return false;
    std::istringstream fields(text.substr(close + 1));
    std::string field;
    // Field 3 (state) is the first after the name; the start time is field 22.
    for (int n = 3; n <= 22; ++n) {
        if (!(fields >> field))
            return false;
    }
    char* end = nullptr;
    startTime = std::strtoull(field.c_str(), &end, 10);
    return end && *end == '\0';
}

bool PeerIdentity(int fd, const std::string& proc, Identity& identity)
{
    ucred credentials{};
    socklen_t length = sizeof credentials;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0 || credentials.pid <= 0)
        return false;
    identity.pid = static_cast<uint32_t>(credentials.pid);
    identity.uid = credentials.uid;
    identity.gid = credentials.gid;
    // The groups the peer had when it connected, as the kernel keeps them.
    socklen_t size = 0;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERGROUPS, nullptr, &size) != 0 && errno != ERANGE)
        return false;
    std::vector<gid_t> groups(size / sizeof(gid_t));
    if (!groups.empty()) {
        size = static_cast<socklen_t>(groups.size() * sizeof(gid_t));
        if (getsockopt(fd, SOL_SOCKET, SO_PEERGROUPS, groups.data(), &size) != 0)
            return false;
        groups.resize(size / sizeof(gid_t));
    }
    identity.groups.assign(groups.begin(), groups.end());
    errno = 0;
    if (ProcessStartTime(proc, identity.pid, identity.startTime))
        return true;
    if (errno == 0)
        errno = ESRCH;
    return false;
}

bool HasGroup(const Identity& identity, uint32_t gid)
{
    return identity.gid == gid || std::find(identity.groups.begin(), identity.groups.end(), gid) != identity.groups.end();
}

} // namespace orvand
