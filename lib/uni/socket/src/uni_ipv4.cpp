/*
 * Converts IPv4 addresses between dotted text and network byte order, and matches the machine's
 * adapter addresses against a target's subnet.
 */
#include "uni_ipv4.h"

#include "uni_netif.h"

#include <arpa/inet.h>

namespace uni::ipv4 {

uint32_t toAddress(const std::string& text) { return inet_addr(text.c_str()); }

bool parseAddress(const std::string& text, uint32_t& address) {
    // Parsed into a local first, so the caller's address stays unchanged when the text is refused.
    in_addr a{};
    if (inet_pton(AF_INET, text.c_str(), &a) != 1) return false;
    address = a.s_addr;
    return true;
}

std::string toText(uint32_t address) {
    char text[INET_ADDRSTRLEN] = {};
    in_addr a{};
    a.s_addr = address;
    inet_ntop(AF_INET, &a, text, sizeof text);
    return text;
}

std::vector<IpAddressPair> getLocalAddressPairs() {
    std::vector<IpAddressPair> pairs;
    for (const NetIfInfo& adapter : getNetworkInterfaces()) {
        if (!(adapter.flags & (NetIfInfo::kOperational | NetIfInfo::kNoHardwareAddress))) continue;
        for (const NetIfAddress& entry : adapter.addresses) {
            // An adapter may list entries of other kinds; these have no place in an IPv4 pair.
            if (entry.kind != NetIfAddress::kIpv4) continue;
            pairs.emplace_back(entry.address, toAddress(entry.netMask));
        }
    }
    return pairs;
}

IpAddressPair findSameSubnet(const std::vector<IpAddressPair>& list, const IpAddressPair& target) {
    const uint32_t targetAddress = toAddress(target.address());
    for (const IpAddressPair& pair : list) {
        const uint32_t mask = target.netMask() != 0 ? target.netMask() : pair.netMask();
        if ((toAddress(pair.address()) & pair.netMask()) == (targetAddress & mask)) return pair;
    }
    return {};
}

std::string formatPairs(const std::vector<IpAddressPair>& list) {
    std::string text;
    for (const IpAddressPair& pair : list) text += pair.address() + "(" + pair.netMaskText() + "), ";
    return text;
}

} // namespace uni::ipv4
