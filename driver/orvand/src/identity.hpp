// Who is on the other end of a connection: the peer's pid, uid and gid taken
// at connect (SO_PEERCRED) and the process's start time, so that a reused
// pid is another process.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orvand {

struct Identity {
    uint32_t pid = 0;
    uint32_t uid = 0;
    uint32_t gid = 0;
    uint64_t startTime = 0; // clock ticks since boot, field 22 of "<proc>/<pid>/stat"
    // The peer's supplementary groups at connect (SO_PEERGROUPS).
    std::vector<uint32_t> groups;
};

// The start time of pid from "<proc>/<pid>/stat"; false when it cannot be read.
bool ProcessStartTime(const std::string& proc, uint32_t pid, uint64_t& startTime);
// The identity of a connected UNIX socket's peer; false with errno set
// when it cannot be had.
bool PeerIdentity(int fd, const std::string& proc, Identity& identity);
// True when the peer's primary or one of its supplementary groups is gid.
bool HasGroup(const Identity& identity, uint32_t gid);

} // namespace orvand
