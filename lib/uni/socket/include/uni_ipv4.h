#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace uni::ipv4 {

// Dotted text to an address in network byte order; text that does not
// parse gives the "no address" value 0xFFFFFFFF.
uint32_t toAddress(const std::string& text);
// Strict dotted text ("a.b.c.d", each 0-255) to an address in network
// byte order: false for anything else, so "999.1.1.1" or "garbage" never
// becomes an address.
bool parseAddress(const std::string& text, uint32_t& address);
// An address in network byte order as dotted text.
std::string toText(uint32_t address);

// An IPv4 address as dotted text with its net mask (network byte order).
class IpAddressPair {
public:
    IpAddressPair() = default;
    IpAddressPair(std::string address, uint32_t netMask) : m_address(std::move(address)), m_netMask(netMask) {}

    const std::string& address() const { return m_address; }
    uint32_t netMask() const { return m_netMask; }
    std::string netMaskText() const { return toText(m_netMask); }
    bool isEmpty() const { return m_address.empty(); }
    bool operator==(const IpAddressPair& other) const = default;

private:
    std::string m_address;
    uint32_t m_netMask = 0;
};

// The machine's IPv4 addresses with their masks: of each adapter that is
// operational or has no hardware address, each IPv4 entry, in adapter
// order and then entry order.
std::vector<IpAddressPair> getLocalAddressPairs();

// The first pair of list in the target's subnet, with the target's mask
// (the pair's own when the target's is 0); an empty pair when none is.
IpAddressPair findSameSubnet(const std::vector<IpAddressPair>& list, const IpAddressPair& target);

// "address(mask), " for each pair, for log lines.
std::string formatPairs(const std::vector<IpAddressPair>& list);

} // namespace uni::ipv4
