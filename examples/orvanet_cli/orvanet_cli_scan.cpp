#include "orvanet_cli_commands.h"

#include "orvanet_announcement.h"
#include "orvanet_base_client.h"
#include "orvanet_bytes.h"

#include <pugixml.hpp>

#include <arpa/inet.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

namespace orvanet_cli {

namespace {

std::mutex g_printLock;

void print(const std::string& line)
{
    const std::lock_guard<std::mutex> lock(g_printLock);
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

// A base client whose hooks print each call. Each cycle sends one scan
// request from every configured address: to the address itself on
// loopback, else to its network's directed broadcast address.
class TraceClient : public orvanet_api::ORVANetBaseClient {
public:
    ~TraceClient() override { stop(); }

protected:
    int getBufferSize() override { return 8192; }
    void startScan() override { print("startScan"); }
    void finishScan() override { print("finishScan"); }
    void sendScanRequests() override
    {
        const orvanet_api::ORVANetPorts ports = currentConfig().getPorts();
        for (const uni::ipv4::IpAddressPair& local : currentConfig().addresses) {
            pugi::xml_document doc;
            orvanet_api::writeNetBase(doc, orvanet_api::kDiscoveryCmdVersion, "", local.address(), local.netMask(),
                                      ports.identPort());
            std::ostringstream out;
            doc.save(out, "", pugi::format_raw | pugi::format_no_declaration);
            const std::string text = out.str();
            std::vector<uint8_t>& buffer = packetBuffer();
            buffer.assign(kControlHeaderSize + 4 + text.size(), 0);
            orvanet_api::bytes::put32(buffer.data() + kControlHeaderSize, static_cast<uint32_t>(text.size()));
            std::memcpy(buffer.data() + kControlHeaderSize + 4, text.data(), text.size());
            const uint32_t length = static_cast<uint32_t>(text.size() + 4);
            const bool loopback = (ntohl(uni::ipv4::toAddress(local.address())) >> 24) == 127;
            const int sent = loopback ? sendToAddress(local, local.address(), buffer, 2, length)
                                      : sendBroadcast(local, buffer, 2, length);
            print("sendScanRequests from " + local.address() + " result=" + std::to_string(sent));
        }
    }
    void onDiscoveryMessage(uint16_t command, uint32_t length, const uint8_t* payload, const std::string&,
                            uint32_t) override
    {
        std::string line = "onDiscoveryMessage cmd=" + std::to_string(command) + " len=" + std::to_string(length);
        if (length >= 4) {
            const uint32_t size = orvanet_api::bytes::get32(payload);
            if (size <= length - 4)
                line += " " + std::string(reinterpret_cast<const char*>(payload) + 4, size);
        }
        print(line);
    }
    bool onNodeDisconnected(uint32_t nodeId) override
    {
        print("onNodeDisconnected " + std::to_string(nodeId));
        return true;
    }
    bool onReconfigure(const std::vector<orvanet_api::AddressChange>& changes) override
    {
        print("onReconfigure " + orvanet_api::formatAddressChanges(changes));
        return true;
    }
    void onReconfigureFinished() override { print("onReconfigureFinished"); }
    void onAddressesRemoved() override { print("onAddressesRemoved"); }
    void onAddressesAdded() override { print("onAddressesAdded"); }
    void startLocalDiscovery() override { print("startLocalDiscovery"); }
    void stopLocalDiscovery() override { print("stopLocalDiscovery"); }
};

} // namespace

int scanTrace(const std::vector<std::string>& args)
{
    std::vector<uni::ipv4::IpAddressPair> addresses;
    unsigned long base = orvanet_api::ORVANetPorts::kDefaultBasePort;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg != "--address" && arg != "--base-port")
            return usage(("unexpected argument '" + arg + "'").c_str());
        if (i + 1 == args.size())
            return usage((arg + " needs a value").c_str());
        const std::string& value = args[++i];
        bool ok = true;
        if (arg == "--address") {
            uni::ipv4::IpAddressPair pair;
            ok = parsePair(value, pair);
            addresses.push_back(pair);
        } else {
            char* end = nullptr;
            base = std::strtoul(value.c_str(), &end, 10);
            ok = !value.empty() && *end == '\0' && base > 0 && base <= 0xFFFF - 10;
        }
        if (!ok)
            return usage(("invalid value '" + value + "' of " + arg).c_str());
    }
    if (addresses.empty())
        return usage("scan-trace needs --address A/MASK");
    TraceClient client;
    client.configure(addresses, orvanet_api::ORVANetPorts(static_cast<uint32_t>(base)), 0);
    client.setMode(2);
    const int started = client.start();
    if (started != 0) {
        std::fprintf(stderr, "orvanet_cli: the base client did not start: %d\n", started);
        return 1;
    }
    print("scan-trace: answers at " + std::to_string(base + 2));
    for (std::string line; std::getline(std::cin, line);) {
    }
    client.stop();
    return 0;
}

} // namespace orvanet_cli
