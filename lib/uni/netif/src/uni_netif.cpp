/*
 * Builds the adapter list from the platform's raw data and turns addresses, masks and hardware
 * addresses into text. getNetworkInterfaces copies each adapter, sets its flags and looks up a
 * mask for every IPv4 address with prefixMaskFor. Addresses and masks stay in network byte order
 * until DottedText prints them.
 */
#include "uni_netif.h"

#include "platform/netif.h"

#include <arpa/inet.h>

#include <cstdio>

namespace uni {
namespace {

std::string DottedText(uint32_t address) {
    char text[INET_ADDRSTRLEN] = {};
    in_addr a{};
    a.s_addr = address;
    inet_ntop(AF_INET, &a, text, sizeof text);
    return text;
}

} // namespace

std::string NetIfInfo::getMacText() const {
    std::string text;
    for (size_t i = 0; i < hardwareAddress.size(); ++i) {
        // Two hex digits and the terminating zero fit; "%02x" keeps the leading zero, so 0x0A
        // becomes "0a".
        char pair[4];
        std::snprintf(pair, sizeof pair, "%02x", hardwareAddress[i]);
        if (i > 0) text += ':';
        text += pair;
    }
    return text;
}

NetIfAddress NetIfInfo::addressAt(size_t i) const { return i < addresses.size() ? addresses[i] : NetIfAddress{}; }

uint32_t prefixMaskFor(const std::vector<NetIfPrefix>& prefixes, uint32_t address, bool allowFull) {
    bool hostListed = false;
    for (const NetIfPrefix& p : prefixes) hostListed = hostListed || p.address == address;
    if (!hostListed) return 0;
    for (const NetIfPrefix& p : prefixes) {
        if (p.length > 32 || (p.length == 32 && !allowFull)) continue;
        // Length 24 gives ~0 << 8, which is 255.255.255.0. Length 0 is handled apart because
        // shifting a 32-bit value by 32 is undefined.
        const uint32_t mask = p.length == 0 ? 0 : htonl(~uint32_t{0} << (32 - p.length));
        if (p.address == (address & mask)) return mask;
    }
    return 0;
}

std::vector<NetIfInfo> getNetworkInterfaces() {
    std::vector<platform::netif::Adapter> adapters;
    if (!platform::netif::ListAdapters(adapters)) return {};
    std::vector<NetIfInfo> list;
    for (const auto& adapter : adapters) {
        NetIfInfo info;
        info.name = adapter.name;
        info.index = adapter.index;
        info.flags = NetIfInfo::kListed;
        if (adapter.up) info.flags |= NetIfInfo::kUp;
        if (adapter.running) info.flags |= NetIfInfo::kOperational;
        if (adapter.multicast) info.flags |= NetIfInfo::kMulticast;
        info.hardwareAddress = adapter.hardwareAddress;
        if (info.hardwareAddress.empty()) info.flags |= NetIfInfo::kNoHardwareAddress;
        std::vector<NetIfPrefix> prefixes;
        for (const auto& p : adapter.prefixes) prefixes.push_back(NetIfPrefix{p.address, p.length});
        for (const uint32_t address : adapter.ipv4) {
            NetIfAddress entry;
            entry.address = DottedText(address);
            // The address's own /32 entry would match itself and could hide the real network, so
            // the first pass skips such entries. Only when nothing else fits does the second pass
            // accept 255.255.255.255.
            uint32_t mask = prefixMaskFor(prefixes, address, false);
            if (mask == 0) mask = prefixMaskFor(prefixes, address, true);
            if (mask != 0) entry.netMask = DottedText(mask);
            info.addresses.push_back(std::move(entry));
        }
        list.push_back(std::move(info));
    }
    return list;
}

} // namespace uni
