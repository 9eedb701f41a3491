#pragma once
// The addresses and ports a server of the client library works with.

#include "orvanet_protocol.h"

#include "uni_ipv4.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace orvanet_api {

// The port set counted from the base port p: control connections on p,
// data connections on the data port (p + 10 unless given), log connections
// on p + 5. The datagram ports derive from p alone.
struct ORVANetPorts {
    static constexpr uint32_t kDefaultBasePort = 9237;

    uint32_t basePort = kDefaultBasePort;
    uint32_t dataPort = kDefaultBasePort + 10;
    uint32_t logPort = kDefaultBasePort + 5;

    ORVANetPorts() = default;
    explicit ORVANetPorts(uint32_t base) : basePort(base), dataPort(base + 10), logPort(base + 5) {}
    ORVANetPorts(uint32_t base, uint32_t data) : basePort(base), dataPort(data), logPort(base + 5) {}
    ORVANetPorts(const PortRecord& record) // NOLINT: the two forms of one port set
        : basePort(record.ctrl_port), dataPort(record.data_port), logPort(record.log_port)
    {
    }

    PortRecord record() const
    {
        return PortRecord{static_cast<uint16_t>(basePort), static_cast<uint16_t>(dataPort),
                          static_cast<uint16_t>(logPort)};
    }
    // Where scan requests go (p + 1) and where answers arrive (p + 2).
    uint16_t scanPort() const { return static_cast<uint16_t>(basePort + port_offset::kScanRequest); }
    uint16_t identPort() const { return static_cast<uint16_t>(basePort + port_offset::kScanAnswer); }

    bool operator==(const ORVANetPorts& other) const = default;
};

class IfIpConfig {
public:
    virtual ~IfIpConfig() = default;
    virtual std::vector<uni::ipv4::IpAddressPair> getAddresses() const = 0;
    virtual ORVANetPorts getPorts() const = 0;
};

struct IfIpConfigStorage : IfIpConfig {
    std::vector<uni::ipv4::IpAddressPair> addresses;
    PortRecord ports;

    IfIpConfigStorage() = default;
    IfIpConfigStorage(std::vector<uni::ipv4::IpAddressPair> list, const PortRecord& portSet)
        : addresses(std::move(list)), ports(portSet)
    {
    }
    IfIpConfigStorage(std::vector<uni::ipv4::IpAddressPair> list, const ORVANetPorts& portSet)
        : addresses(std::move(list)), ports(portSet.record())
    {
    }
    IfIpConfigStorage(const IfIpConfigStorage&) = default;
    IfIpConfigStorage& operator=(const IfIpConfigStorage&) = default;

    std::vector<uni::ipv4::IpAddressPair> getAddresses() const override { return addresses; }
    ORVANetPorts getPorts() const override { return ORVANetPorts(ports); }

    // Two configurations differ when their address lists or port sets do.
    bool operator==(const IfIpConfigStorage& other) const
    {
        return addresses == other.addresses && ports == other.ports;
    }
};

} // namespace orvanet_api
