#pragma once
// A free port set for a network client test on this machine.

#include "uni_socket.h"

#include <cstdint>

namespace orvanet_test {

// A base port p whose ports p ... p + 10 all take a listener and a
// datagram socket now; 0 when none was found.
inline uint32_t FreeBasePort()
{
    for (int tries = 0; tries < 100; ++tries) {
        uni::UDPSocket probe(uni::Socket::kReceiveSide);
        probe.setLocalAddress("127.0.0.1", 0);
        if (probe.open() != 0 || probe.localPort() > 65000 || probe.localPort() < 1024)
            continue;
        const uint16_t base = probe.localPort();
        probe.close();
        bool free = true;
        for (uint16_t offset = 0; offset <= 10 && free; ++offset) {
            uni::TCPSocket tcp(uni::Socket::kListening);
            tcp.setLocalAddress("0.0.0.0", static_cast<uint16_t>(base + offset));
            uni::UDPSocket udp(uni::Socket::kReceiveSide);
            udp.setLocalAddress("0.0.0.0", static_cast<uint16_t>(base + offset));
            free = tcp.open() == 0 && udp.open() == 0;
        }
        if (free)
            return base;
    }
    return 0;
}

} // namespace orvanet_test
