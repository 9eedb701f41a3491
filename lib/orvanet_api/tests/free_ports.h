#pragma once
// A free port set for a network client test on this machine.

#include "uni_socket.h"

#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <fstream>

namespace orvanet_test {

// The first port the kernel hands out for binds to port 0 and outgoing
// connections (32768 unless the machine says otherwise).
inline uint32_t EphemeralPortStart()
{
    uint32_t low = 0, high = 0;
    std::ifstream range("/proc/sys/net/ipv4/ip_local_port_range");
    return range >> low >> high ? low : 32768;
}

// True when p ... p + 10 all take a listener and a datagram socket now.
inline bool PortSetFree(uint32_t base)
{
    for (uint32_t offset = 0; offset <= 10; ++offset) {
        uni::TCPSocket tcp(uni::Socket::kListening);
        tcp.setLocalAddress("0.0.0.0", static_cast<uint16_t>(base + offset));
        uni::UDPSocket udp(uni::Socket::kReceiveSide);
        udp.setLocalAddress("0.0.0.0", static_cast<uint16_t>(base + offset));
        if (tcp.open() != 0 || udp.open() != 0)
            return false;
    }
    return true;
}

// A base port p whose ports p ... p + 10 are free now; 0 when none was
// found. The sets lie below the ephemeral range, so no port the kernel
// picks for another socket of a test running beside this one can take
// them between this check and the peer's bind; each process starts at a
// slot of its own (from its pid) and every call moves on by one.
inline uint32_t FreeBasePort()
{
    constexpr uint32_t kFirst = 10000;
    constexpr uint32_t kSetSize = 11;
    static std::atomic<uint32_t> calls{0};
    const uint32_t end = EphemeralPortStart();
    if (end >= kFirst + 100 * kSetSize) {
        const uint32_t sets = (end - kFirst) / kSetSize;
        const uint32_t start = static_cast<uint32_t>(getpid()) * 16u + calls++;
        for (uint32_t tries = 0; tries < 100; ++tries) {
            const uint32_t base = kFirst + (start + tries) % sets * kSetSize;
            if (PortSetFree(base))
                return base;
        }
        return 0;
    }
    // A machine whose ephemeral range starts low: a set from that range.
    for (int tries = 0; tries < 100; ++tries) {
        uni::UDPSocket probe(uni::Socket::kReceiveSide);
        probe.setLocalAddress("127.0.0.1", 0);
        if (probe.open() != 0 || probe.localPort() > 65000 || probe.localPort() < 1024)
            continue;
        const uint32_t base = probe.localPort();
        probe.close();
        if (PortSetFree(base))
            return base;
    }
    return 0;
}

} // namespace orvanet_test
