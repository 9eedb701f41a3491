// orvand: the driver host. Serves the board driver over UNIX sockets; prints
// "ready" on standard output once it serves, and stops on SIGTERM or SIGINT.
#include "filter_bridge_stack.hpp"
#include "limits.hpp"
#include "server.hpp"

#include "platform/signals.h"

#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// The options that give a count of the host's limits or of its pool.
struct CountOption {
    const char* name;
    size_t orvand::Options::*field;
};
constexpr CountOption kCounts[] = {
    {"--max-connections", &orvand::Options::maxConnections},
    {"--root-connections", &orvand::Options::rootConnections},
    {"--max-connections-per-user", &orvand::Options::maxConnectionsPerUser},
    {"--max-connections-per-process", &orvand::Options::maxConnectionsPerProcess},
    {"--max-regions", &orvand::Options::maxRegions},
    {"--root-regions", &orvand::Options::rootRegions},
    {"--max-regions-per-user", &orvand::Options::maxRegionsPerUser},
    {"--max-regions-per-process", &orvand::Options::maxRegionsPerProcess},
    {"--pool-floor", &orvand::Options::poolFloor},
};

orvand::Server* g_server = nullptr;

void OnSignal(int) 
{
    if (g_server)
        g_server->RequestStop();
}

int Usage(const char* error)
{
    if (error)
        std::fprintf(stderr, "orvand: %s\n", error);
    // The limits the host chooses when no option gives them, here for a
    // group of one user; at its start the host prints those of its group.
    const orvand::Options defaults;
    orvand::Limits limits;
    std::string unused;
    std::vector<std::string> warnings;
    orvand::ResolveLimits(defaults, 1, orvand::SystemMapLimit(), limits, unused, warnings);
    std::fprintf(stderr,
                 "usage: orvand --dir DIR --group GROUP --topology FILE [--registry FILE] "
                 "[--admin-group GROUP] [--enclosure-listing FILE] [--eeprom-dir DIR] [--trace 1|2|4]\n"
                 "              [--max-connections N (%zu)] [--root-connections N (%zu)]\n"
                 "              [--max-connections-per-user N (%zu)] [--max-connections-per-process N (%zu)]\n"
                 "              [--max-regions N (%zu)] [--root-regions N (%zu)] [--max-regions-per-user N (%zu)]\n"
                 "              [--max-regions-per-process N (%zu)] [--max-region-bytes-per-process BYTES (%llu)]\n"
                 "              [--pool-floor N (%zu)] [--pool-idle-ms MS (%lld)]\n"
                 "  A connection or region beyond a limit is refused. Root's connections to the control\n"
                 "  socket pass the total, and a thread is kept for them. The users other than root share\n"
                 "  the totals less the parts kept for root (a sixteenth unless given); a user's default\n"
                 "  is that share divided among the group's users at the start (here for one user), so\n"
                 "  that they cannot fill it together. The regions' total stays below this system's map\n"
                 "  limit (vm.max_map_count %llu) by %llu maps for the host's own; a larger one is lowered.\n"
                 "  Threads that serve connections end after the idle time, but for the floor.\n",
                 limits.connections, limits.rootConnections, limits.connectionsPerUser, limits.connectionsPerProcess,
                 limits.regions, limits.rootRegions, limits.regionsPerUser, limits.regionsPerProcess,
                 static_cast<unsigned long long>(limits.regionBytesPerProcess), defaults.poolFloor,
                 static_cast<long long>(defaults.poolIdle.count()), static_cast<unsigned long long>(limits.mapLimit),
                 static_cast<unsigned long long>(limits.hostMaps));
    return 2;
}

// The folder of the host's data (EEPROM images, enclosure listing) found
// relative to the program's own file: the data folder of an installed tree
// beside its sbin, else the build tree's data/orvand. Empty when neither
// holds an "eeprom" folder.
std::string DataFolder()
{
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        return std::string();
    for (const char* relative : {ORVAND_INSTALLED_DATA_RELATIVE, ORVAND_BUILD_DATA_RELATIVE}) {
        const std::filesystem::path folder = (self.parent_path() / relative).lexically_normal();
        if (std::filesystem::is_directory(folder / "eeprom", error))
            return folder.string();
    }
    return std::string();
}

} // namespace

int main(int argc, char** argv)
{
    orvand::Options options;
    const std::string data = DataFolder();
    std::string listing = data.empty() ? std::string() : data + "/EnclosureListing.xml";
    if (!data.empty())
        options.eepromDir = data + "/eeprom";
    for (int i = 1; i < argc; ++i) {
        const std::string name = argv[i];
        if (i + 1 >= argc)
            return Usage(("option " + name + " needs a value").c_str());
        const std::string value = argv[++i];
        if (name == "--dir")
            options.dir = value;
        else if (name == "--group")
            options.group = value;
        else if (name == "--topology")
            options.topology = value;
        else if (name == "--registry")
            options.registry = value;
        else if (name == "--admin-group")
            options.adminGroup = value;
        else if (name == "--eeprom-dir")
            options.eepromDir = value;
        else if (name == "--enclosure-listing")
            listing = value;
        else if (name == "--proc")
            options.proc = value;
        else if (const auto count = std::find_if(std::begin(kCounts), std::end(kCounts),
                                                  [&](const CountOption& option) { return name == option.name; });
                 count != std::end(kCounts) || name == "--max-region-bytes-per-process" || name == "--pool-idle-ms") {
            char* end = nullptr;
            errno = 0;
            const unsigned long long limit = std::strtoull(value.c_str(), &end, 10);
            // The floor may be none; a limit or an idle time must be positive.
            const bool zeroAllowed = name == "--pool-floor";
            if (value.empty() || !std::isdigit(static_cast<unsigned char>(value[0])) || !end || *end || errno ||
                (limit == 0 && !zeroAllowed) || (name == "--pool-idle-ms" && limit > 86400000ull))
                return Usage((name + (zeroAllowed ? " takes a number" : " takes a positive number") +
                              (name == "--pool-idle-ms" ? " of milliseconds, at most a day" : ""))
                                 .c_str());
            if (count != std::end(kCounts))
                options.*(count->field) = static_cast<size_t>(limit);
            else if (name == "--pool-idle-ms")
                options.poolIdle = std::chrono::milliseconds(static_cast<long long>(limit));
            else
                options.maxRegionBytesPerProcess = limit;
        }
        else if (name == "--trace") {
            char* end = nullptr;
            const unsigned long flags = std::strtoul(value.c_str(), &end, 0);
            if (!end || *end || flags > 7)
                return Usage("--trace takes the flags 1, 2 and 4 (or their sum)");
            options.trace = static_cast<uint32_t>(flags);
        } else
            return Usage(("unknown option " + name).c_str());
    }
    if (options.topology.empty())
        return Usage("--topology is required");
    std::fprintf(stderr, "orvand: EEPROM images from \"%s\", enclosure listing \"%s\"\n", options.eepromDir.c_str(),
                 listing.c_str());

    // A peer that goes away while a reply is written is no reason to stop.
    signal(SIGPIPE, SIG_IGN);
    // SIGTERM and SIGINT reach the serving loop's thread only: the threads
    // the server starts inherit them blocked, so a stop is never handed to
    // a worker that waits for work (where a deferred handler might not run
    // until the worker wakes).
    sigset_t stops;
    sigemptyset(&stops);
    sigaddset(&stops, SIGTERM);
    sigaddset(&stops, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stops, nullptr);
    orvand::Server server(options, orvand::MakeFilterBridgeStackFactory(listing));
    std::string error;
    if (!server.Start(error)) {
        std::fprintf(stderr, "orvand: %s\n", error.c_str());
        return 1;
    }
    g_server = &server;
    // Without restart: a stop ends the serving loop's poll at once.
    platform::InstallSignalHandler({SIGTERM, SIGINT}, OnSignal, platform::InterruptedCalls::Fail);
    pthread_sigmask(SIG_UNBLOCK, &stops, nullptr);
    std::printf("ready\n");
    std::fflush(stdout);
    server.Run();
    g_server = nullptr;
    return 0;
}
