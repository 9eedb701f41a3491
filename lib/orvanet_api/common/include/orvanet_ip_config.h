#pragma once
// The addresses and ports a server of the client library works with.

#include "orvanet_protocol.h"

#include "uni_ipv4.h"

#include <vector>

namespace orvanet_api {

struct IfIpConfigStorage {
    std::vector<uni::ipv4::IpAddressPair> addresses;
    PortRecord ports;

    bool operator==(const IfIpConfigStorage& other) const = default;
};

} // namespace orvanet_api
