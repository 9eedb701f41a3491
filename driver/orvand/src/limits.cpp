#include "limits.hpp"

#include "server.hpp"

#include <grp.h>
#include <pwd.h>

#include <algorithm>
#include <fstream>
#include <set>

namespace orvand {

namespace {

// The kernel's default of vm.max_map_count.
constexpr uint64_t kDefaultMapLimit = 65530;
// Maps of the host beside its threads' stacks: libraries, the allocator's
// heaps (one per thread up to eight a processor), the boards' memory.
constexpr uint64_t kHostOwnMaps = 8192;
// Maps per connection: two threads, each a stack and its guard.
constexpr uint64_t kMapsPerConnection = 4;
// Of a total chosen by the host, the part kept for root.
constexpr size_t kRootPart = 16;

} // namespace

uint64_t SystemMapLimit(const std::string& proc)
{
    std::ifstream file(proc + "/sys/vm/max_map_count");
    uint64_t limit = 0;
    return file >> limit && limit > 0 ? limit : kDefaultMapLimit;
}

size_t GroupUsers(gid_t gid)
{
    std::set<uid_t> users;
    if (const group* g = getgrgid(gid)) {
        for (char** member = g->gr_mem; member && *member; ++member)
            if (const passwd* user = getpwnam(*member))
                users.insert(user->pw_uid);
    }
    setpwent();
    while (const passwd* user = getpwent())
        if (user->pw_gid == gid)
            users.insert(user->pw_uid);
    endpwent();
    users.erase(0);
    return users.size();
}

uint64_t HostMaps(size_t connections)
{
    return kHostOwnMaps + kMapsPerConnection * static_cast<uint64_t>(connections);
}

bool ResolveLimits(const Options& options, size_t groupUsers, uint64_t mapLimit, Limits& limits, std::string& error,
                   std::vector<std::string>& warnings)
{
    Limits l;
    l.groupUsers = std::max<size_t>(groupUsers, 1);
    l.mapLimit = mapLimit;
    l.connections = options.maxConnections;
    l.connectionsPerProcess = options.maxConnectionsPerProcess;
    l.regionsPerProcess = options.maxRegionsPerProcess;
    l.regionBytesPerProcess = options.maxRegionBytesPerProcess;
    if (options.rootConnections && options.rootConnections >= l.connections) {
        error = "--root-connections (" + std::to_string(options.rootConnections) +
                ") must stay below --max-connections (" + std::to_string(l.connections) + ")";
        return false;
    }
    l.rootConnections = options.rootConnections ? options.rootConnections : l.connections / kRootPart;
    const size_t usersConnections = l.UsersConnections();
    l.connectionsPerUser = options.maxConnectionsPerUser
                               ? options.maxConnectionsPerUser
                               : std::max<size_t>(usersConnections / l.groupUsers, 1);

    l.hostMaps = HostMaps(l.connections);
    const uint64_t ceiling = mapLimit > l.hostMaps ? mapLimit - l.hostMaps : 0;
    if (ceiling < 2) {
        error = "the system's map limit (vm.max_map_count " + std::to_string(mapLimit) + ") leaves no room for regions beside the " +
                std::to_string(l.hostMaps) + " maps the host keeps for itself at " + std::to_string(l.connections) +
                " connections";
        return false;
    }
    l.regions = static_cast<size_t>(ceiling);
    if (options.maxRegions && options.maxRegions <= ceiling)
        l.regions = options.maxRegions;
    else if (options.maxRegions)
        warnings.push_back("--max-regions " + std::to_string(options.maxRegions) + " lowered to " +
                           std::to_string(l.regions) + ": the system's map limit " + std::to_string(mapLimit) + " less " +
                           std::to_string(l.hostMaps) + " maps for the host's own");
    if (options.rootRegions && options.rootRegions >= l.regions) {
        error = "--root-regions (" + std::to_string(options.rootRegions) + ") must stay below the regions' total (" +
                std::to_string(l.regions) + ")";
        return false;
    }
    l.rootRegions = options.rootRegions ? options.rootRegions : l.regions / kRootPart;
    const size_t usersRegions = l.UsersRegions();
    l.regionsPerUser =
        options.maxRegionsPerUser ? options.maxRegionsPerUser : std::max<size_t>(usersRegions / l.groupUsers, 1);

    const auto fills = [&](const char* what, size_t perUser, size_t share) {
        if (perUser * l.groupUsers > share)
            warnings.push_back(std::to_string(l.groupUsers) + " users of the group at " + std::to_string(perUser) + " " +
                               what + " each can fill the users' share of " + std::to_string(share));
    };
    fills("connections", l.connectionsPerUser, usersConnections);
    fills("regions", l.regionsPerUser, usersRegions);
    limits = l;
    return true;
}

std::string Limits::Describe(const std::string& group) const
{
    return "connections " + std::to_string(connections) + " in total, " + std::to_string(rootConnections) +
           " of them kept for root, " + std::to_string(connectionsPerUser) + " a user (" + std::to_string(groupUsers) +
           (groupUsers == 1 ? " user" : " users") + " in group " + group + "), " +
           std::to_string(connectionsPerProcess) + " a process; regions " + std::to_string(regions) +
           " in total (the system's map limit " + std::to_string(mapLimit) + " less " + std::to_string(hostMaps) +
           " maps kept for the host's own), " + std::to_string(rootRegions) + " of them kept for root, " +
           std::to_string(regionsPerUser) + " a user, " + std::to_string(regionsPerProcess) + " and " +
           std::to_string(regionBytesPerProcess) + " bytes a process";
}

} // namespace orvand
