// The driver host's limits in force: the options' values, with what the
// host chooses itself where an option is not given. The users of the
// socket group share the connections and regions the total leaves beside
// a part kept for root, and each user's default share is such that the
// group's users together cannot fill it; the regions' total stays below
// the system's map limit by the maps the host needs for itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

namespace orvand {

struct Options;

struct Limits {
    size_t connections = 0;     // open connections in total
    size_t rootConnections = 0; // kept for root: the other users' together stay this many below the total
    size_t connectionsPerUser = 0;
    size_t connectionsPerProcess = 0;
    size_t regions = 0;     // registered regions in total
    size_t rootRegions = 0; // kept for root, as for the connections
    size_t regionsPerUser = 0;
    size_t regionsPerProcess = 0;
    uint64_t regionBytesPerProcess = 0;
    // What they were made from.
    size_t groupUsers = 0;  // the group's users other than root (at least 1 counted)
    uint64_t mapLimit = 0;  // the system's limit of a process's memory maps
    uint64_t hostMaps = 0;  // the maps kept for the host's own (thread stacks, libraries, heaps)

    // The connections and the regions the users other than root may hold together.
    size_t UsersConnections() const { return connections - rootConnections; }
    size_t UsersRegions() const { return regions - rootRegions; }
    // One line for the host's log and its usage text.
    std::string Describe(const std::string& group) const;
};

// The memory maps one process may have ("vm.max_map_count"); the kernel's
// default when it cannot be read.
uint64_t SystemMapLimit(const std::string& proc = "/proc");
// The users other than root that are in group gid: its listed members and
// the users whose primary group it is.
size_t GroupUsers(gid_t gid);
// The maps the host keeps for itself beside the regions, for a total of
// connections: each connection may have two threads, each with a stack and
// its guard, and the rest of the process (libraries, heaps, the boards).
uint64_t HostMaps(size_t connections);

// The limits in force; false with a message when the options cannot hold
// (a part kept for root that is not below its total, a map limit that
// leaves no room for regions). warnings: explicit values the host lowered
// or that let the group's users fill their share.
bool ResolveLimits(const Options& options, size_t groupUsers, uint64_t mapLimit, Limits& limits, std::string& error,
                   std::vector<std::string>& warnings);

} // namespace orvand
