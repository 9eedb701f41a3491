// orvand: the driver host. Serves the board driver over UNIX sockets; prints
// "ready" on standard output once it serves, and stops on SIGTERM or SIGINT.
#include "filter_bridge_stack.hpp"
#include "server.hpp"

#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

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
    std::fprintf(stderr, "usage: orvand --dir DIR --group GROUP --topology FILE [--registry FILE] "
                         "[--admin-group GROUP] [--enclosure-listing FILE] [--eeprom-dir DIR] [--trace 1|2|4]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    orvand::Options options;
    std::string listing = ORVAND_ENCLOSURE_LISTING;
    options.eepromDir = ORVAND_EEPROM_DIR;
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

    // A peer that goes away while a reply is written is no reason to stop.
    signal(SIGPIPE, SIG_IGN);
    orvand::Server server(options, orvand::MakeFilterBridgeStackFactory(listing));
    std::string error;
    if (!server.Start(error)) {
        std::fprintf(stderr, "orvand: %s\n", error.c_str());
        return 1;
    }
    g_server = &server;
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    std::printf("ready\n");
    std::fflush(stdout);
    server.Run();
    g_server = nullptr;
    return 0;
}
