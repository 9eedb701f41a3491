/*
 * Builds the adapter list from two kernel sources: a netlink dump that gives the prefix length of
 * each IPv4 address, and getifaddrs for names, flags, hardware addresses and IPv4 addresses. The
 * entries of getifaddrs are merged by interface name, then joined with the dump through the
 * interface index. The caller's list is emptied first and filled at the very end, so a failure on
 * the way leaves it empty.
 */
#include "platform/netif.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <netpacket/packet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <utility>

namespace platform::netif {
namespace {

// Gives the mask in network byte order, to match the stored addresses: length 24 gives
// 255.255.255.0. Length 0 is handled apart because shifting a 32-bit value by 32 is undefined.
uint32_t MaskOf(uint8_t length) {
    return length == 0 ? 0 : htonl(~uint32_t{0} << (32 - length));
}

// Interface index -> (address, prefix length) of each IPv4 address, in the
// kernel's order.
using PrefixLengths = std::map<uint32_t, std::vector<std::pair<uint32_t, uint8_t>>>;

// Sends one dump request and reads datagrams until the kernel marks the end. True is returned only
// once NLMSG_DONE has been seen; after a failure, out may already hold part of the addresses.
bool DumpIpv4Addresses(PrefixLengths& out) {
    const int fd = socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (fd < 0) return false;
    struct {
        nlmsghdr header;
        ifaddrmsg message;
    } request{};
    request.header.nlmsg_len = NLMSG_LENGTH(sizeof(ifaddrmsg));
    request.header.nlmsg_type = RTM_GETADDR;
    request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    request.header.nlmsg_seq = 1;
    request.message.ifa_family = AF_INET;
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (sendto(fd, &request, request.header.nlmsg_len, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel) < 0) {
        close(fd);
        return false;
    }
    std::vector<char> buffer(32768);
    bool ok = false;
    // The reply can span several datagrams, so the inner loop's end does not finish the dump; only
    // a done or error message, or a failed or empty read, does.
    for (bool finished = false; !finished;) {
        const ssize_t n = recv(fd, buffer.data(), buffer.size(), 0);
        if (n <= 0) break;
        int remaining = static_cast<int>(n);
        for (auto* h = reinterpret_cast<nlmsghdr*>(buffer.data()); NLMSG_OK(h, remaining); h = NLMSG_NEXT(h, remaining)) {
            if (h->nlmsg_type == NLMSG_DONE) {
                ok = true;
                finished = true;
                break;
            }
            if (h->nlmsg_type == NLMSG_ERROR) {
                finished = true;
                break;
            }
            if (h->nlmsg_type != RTM_NEWADDR) continue;
            const auto* message = static_cast<const ifaddrmsg*>(NLMSG_DATA(h));
            if (message->ifa_family != AF_INET) continue;
            uint32_t local = 0, address = 0;
            bool haveLocal = false, haveAddress = false;
            int length = static_cast<int>(IFA_PAYLOAD(h));
            for (auto* a = IFA_RTA(message); RTA_OK(a, length); a = RTA_NEXT(a, length)) {
                // An IPv4 address needs four bytes; shorter attributes are passed over before the
                // copies below.
                if (RTA_PAYLOAD(a) < 4) continue;
                if (a->rta_type == IFA_LOCAL) {
                    std::memcpy(&local, RTA_DATA(a), 4);
                    haveLocal = true;
                } else if (a->rta_type == IFA_ADDRESS) {
                    std::memcpy(&address, RTA_DATA(a), 4);
                    haveAddress = true;
                }
            }
            // IFA_LOCAL is the own address; IFA_ADDRESS is the peer on
            // point-to-point links and the same address elsewhere.
            if (haveLocal || haveAddress)
                out[message->ifa_index].emplace_back(haveLocal ? local : address, message->ifa_prefixlen);
        }
    }
    close(fd);
    return ok;
}

} // namespace

bool ListAdapters(std::vector<Adapter>& adapters) {
    adapters.clear();
    PrefixLengths lengths;
    // Done before getifaddrs, so this early return has no list to free.
    if (!DumpIpv4Addresses(lengths)) return false;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return false;

    std::vector<Adapter> found;
    // Finds or adds the adapter for a name. The reference points into found and is valid only
    // until the next push_back, so it must not be kept beyond one entry of the loop below.
    auto adapterFor = [&found](const char* label) -> Adapter& {
        // Address labels ("eth0:1") belong to the interface before the colon.
        std::string name(label);
        if (const auto colon = name.find(':'); colon != std::string::npos) name.resize(colon);
        auto it = std::find_if(found.begin(), found.end(), [&](const Adapter& a) { return a.name == name; });
        if (it != found.end()) return *it;
        found.push_back(Adapter{});
        found.back().name = name;
        return found.back();
    };
    for (ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        if (!entry->ifa_name) continue;
        Adapter& adapter = adapterFor(entry->ifa_name);
        const bool isLabel = std::strchr(entry->ifa_name, ':') != nullptr;
        // Flags are taken from entries with the plain interface name; a labelled entry adds its
        // address but leaves them alone.
        if (!isLabel) {
            adapter.up = (entry->ifa_flags & IFF_UP) != 0;
            adapter.running = adapter.up && (entry->ifa_flags & IFF_RUNNING) != 0;
            adapter.multicast = (entry->ifa_flags & IFF_MULTICAST) != 0;
        }
        if (!entry->ifa_addr) continue;
        if (entry->ifa_addr->sa_family == AF_PACKET) {
            const auto* link = reinterpret_cast<const sockaddr_ll*>(entry->ifa_addr);
            // The loopback's all-zero link address is no hardware address.
            if (!(entry->ifa_flags & IFF_LOOPBACK) && link->sll_halen > 0)
                adapter.hardwareAddress.assign(link->sll_addr, link->sll_addr + std::min<size_t>(link->sll_halen, 8));
        } else if (entry->ifa_addr->sa_family == AF_INET) {
            adapter.ipv4.push_back(reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr.s_addr);
        }
    }
    freeifaddrs(list);

    for (Adapter& adapter : found) {
        // if_nametoindex gives 0 when the name no longer exists, for instance when the interface
        // went away after the listing; such an adapter stays in the list, normally without
        // prefixes.
        adapter.index = if_nametoindex(adapter.name.c_str());
        const auto it = lengths.find(adapter.index);
        if (it == lengths.end()) continue;
        for (const auto& [address, length] : it->second) {
            const uint32_t mask = MaskOf(length);
            adapter.prefixes.push_back(Prefix{address & mask, length});
            adapter.prefixes.push_back(Prefix{address, 32});
            if (length < 31) adapter.prefixes.push_back(Prefix{address | ~mask, 32});
        }
    }
    adapters = std::move(found);
    return true;
}

} // namespace platform::netif
