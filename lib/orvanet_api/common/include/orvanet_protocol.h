#pragma once
// Numbers of the network protocol shared by the client library's protocol
// objects: the port set counted from the base port, and the command codes
// of the two protocols that use the control-packet framing. Node discovery
// and the log viewer number their commands apart; a code means something
// only within its own protocol.

#include <cstdint>

namespace orvanet_api {

// The port set: control connections at the base port p, data connections
// at p + 10, log connections at p + 5.
struct PortRecord {
    uint16_t ctrl_port = 9237;
    uint16_t data_port = 9247;
    uint16_t log_port = 9242;

    bool operator==(const PortRecord& other) const = default;
};

// Offsets from the base port of the datagram sockets.
namespace port_offset {
inline constexpr uint16_t kScanRequest = 1;      // node discovery: scans are sent to p + 1
inline constexpr uint16_t kScanAnswer = 2;       // node discovery: answers arrive at p + 2
inline constexpr uint16_t kLogServerScan = 3;    // log viewer: the log server's scans at p + 3
} // namespace port_offset

// Commands of node discovery.
namespace discovery {
enum DiscoveryCommands : uint16_t {
    SCAN_REQUEST = 2,
    SCAN_ANSWER = 3,
    ANNOUNCEMENT = 8,
};
} // namespace discovery

// Commands of the log viewer protocol.
namespace log_viewer {
enum ControlCommands : uint16_t {
    CLOSE = 1,
    SCAN_REQUEST = 4,
    SCAN_REPLY = 5,
    LOG_LINES = 6,
};
} // namespace log_viewer

} // namespace orvanet_api
