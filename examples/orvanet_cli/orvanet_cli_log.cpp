#include "orvanet_cli_commands.h"

#include "orvanet_default_logger.h"
#include "orvanet_log_server.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>

namespace orvanet_cli {

int logServer(const std::vector<std::string>& args)
{
    std::vector<uni::ipv4::IpAddressPair> addresses;
    unsigned long base = 9237;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] != "--address" && args[i] != "--base-port")
            return usage(("unexpected argument '" + args[i] + "'").c_str());
        if (i + 1 == args.size())
            return usage((args[i] + " needs a value").c_str());
        const std::string& value = args[++i];
        if (args[i - 1] == "--address") {
            uni::ipv4::IpAddressPair pair;
            if (!parsePair(value, pair))
                return usage(("invalid address '" + value + "' (want A.B.C.D/M.M.M.M)").c_str());
            addresses.push_back(pair);
            continue;
        }
        char* end = nullptr;
        base = std::strtoul(value.c_str(), &end, 10);
        if (value.empty() || *end != '\0' || base == 0 || base + 10 > 0xFFFF)
            return usage(("invalid base port '" + value + "'").c_str());
    }
    if (addresses.empty())
        addresses = uni::ipv4::getLocalAddressPairs();
    const orvanet_api::PortRecord ports{static_cast<uint16_t>(base), static_cast<uint16_t>(base + 10),
                                        static_cast<uint16_t>(base + 5)};
    ORVANetLogServer server;
    server.configure(addresses, ports);
    if (server.getState() != uni::Thread::Running) {
        std::fprintf(stderr, "orvanet_cli: the log server could not open its sockets\n");
        return 1;
    }
    std::printf("log server: scans at %lu, viewers at %lu\n", base + 3, base + 5);
    std::fflush(stdout);
    ORVANetDefaultLogger logger([&server](const std::string& text) { server.log(text); });
    for (std::string line; std::getline(std::cin, line);)
        logger.log(line);
    server.stop();
    return 0;
}

} // namespace orvanet_cli
