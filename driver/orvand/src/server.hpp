// The driver host: the driver core on the real-thread OS layer with the
// simulated boards of a topology, served over UNIX sockets in one folder:
// "orvan<N>" per recognised board (a connection is one file object, a frame
// one request), "ctl" for line requests (enumeration, locations, the PCI
// tree, memory registration, the bridges' filter lists) and
// "encbridge<K>" per bridge whose interface is enabled.
#pragma once

#include "bridge_stack.hpp"
#include "filter_registry.hpp"
#include "topology.hpp"

#include <chrono>
#include <memory>
#include <string>

namespace orvand {

struct Options {
    std::string dir = "/run/orvan";
    std::string group = "orvan";
    std::string topology;
    std::string registry;
    std::string adminGroup;
    uint32_t trace = 0;
    // Where process start times are read ("<proc>/<pid>/stat").
    std::string proc = "/proc";
    // Where the boards' base EEPROM images named by the topology are read.
    std::string eepromDir;
    // Limits: a connection or registration beyond them is refused (logged,
    // the first refusal of a burst and then a count a second). A value of 0
    // is chosen by the host at its start (`ResolveLimits`, limits.hpp): a
    // sixteenth of a total kept for root, the rest (the users' share)
    // divided among the socket group's users, so that the group's users
    // together cannot fill it; the regions' total below the system's map
    // limit by the maps the host needs for itself (a larger value is
    // lowered to that). Root's connections to the control socket count but
    // are never refused by the total, and a thread is kept for them.
    size_t maxConnections = 1024;
    size_t rootConnections = 0;
    size_t maxConnectionsPerUser = 0;
    size_t maxConnectionsPerProcess = 256;
    size_t maxRegions = 0;
    size_t rootRegions = 0;
    size_t maxRegionsPerUser = 0;
    size_t maxRegionsPerProcess = 1024;
    uint64_t maxRegionBytesPerProcess = uint64_t{16} << 30;
    // The threads that serve connections: beyond poolFloor parked ones, a
    // thread that has been parked for poolIdle ends.
    size_t poolFloor = 4;
    std::chrono::milliseconds poolIdle{10000};
};

class Server {
public:
    Server(Options options, std::unique_ptr<BridgeStackFactory> bridges);
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Builds the devices and the sockets; false with a message.
    bool Start(std::string& error);
    // Serves until Stop (or a signal handler's RequestStop).
    void Run();
    // Async-signal-safe: makes Run return.
    void RequestStop();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace orvand
