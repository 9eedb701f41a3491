#pragma once
// The main window's view of its network client: the four operations the
// window calls and the record it makes the client with. The window makes
// every client through one factory, so that the client type stays in one
// file (ExplorerNetClient.cpp) and tests can hand the window a client of
// their own.

#include "uni_ipv4.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace uni {
class EventQueue;
}
namespace orvanet_api {
class ORVANetIfClientNode;
}

// The client's settings record, field for field.
struct NetClientConfig {
    int mode = 1;  // 1: every local address, following changes; 0: the list below
    int basePort = 0;
    std::vector<uni::ipv4::IpAddressPair> addresses;
    int localNodes = 0;
    int remoteNodes = 3;  // 0: no remote systems are looked for
    bool keepNodes = false;
};

class ExplorerNetClient {
public:
    virtual ~ExplorerNetClient() = default;
    // From now on node events go into queue (not owned).
    virtual void attachEventQueue(uni::EventQueue* queue) = 0;
    // The enable flag, false after construction.
    virtual void setEnabled(bool enabled) = 0;
    virtual int start() = 0;
    // The listed remote node of that id, marked in use; null when unknown.
    virtual orvanet_api::ORVANetIfClientNode* claimNode(uint32_t id) = 0;
};

using NetClientFactory = std::function<std::unique_ptr<ExplorerNetClient>(const NetClientConfig&)>;

// The factory of the package's network client. Null while the package has
// no network client: the window then runs as with "No Network".
NetClientFactory defaultNetClientFactory();
