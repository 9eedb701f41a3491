#pragma once
// Where the network-interface settings dialog gets its list of adapters.

#include "uni_netif.h"

#include <vector>

namespace net {

class NetworkInterfaceModelDataSource {
public:
    virtual ~NetworkInterfaceModelDataSource() = default;
    // Replaces list with the machine's current network adapters.
    virtual void getNetworkInterfaces(std::vector<uni::NetIfInfo>& list) = 0;
};

} // namespace net
