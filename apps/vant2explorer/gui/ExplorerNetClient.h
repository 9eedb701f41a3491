#pragma once
// The main window's view of its network client: the five operations the
// window calls and the record it makes the client with. The window makes
// every client through one factory, so that the client type stays in one
// file (ExplorerNetClient.cpp) and tests can hand the window a client of
// their own.

#include "orvanet_client.h"

#include <cstdint>
#include <functional>
#include <memory>

// The client's settings record is the client's own.
using NetClientConfig = orvanet_api::ORVANetClientConfig;

class ExplorerNetClient {
public:
    virtual ~ExplorerNetClient() = default;
    // From now on node events go into queue (not owned).
    virtual void attachEventQueue(uni::EventQueue* queue) = 0;
    // The enable flag, false after construction.
    virtual void setEnabled(bool enabled) = 0;
    virtual int start() = 0;
    // The listed remote node of that id, marked in use until its unclaim;
    // null when unknown.
    virtual orvanet_api::ORVANetClientNode* claimNode(uint32_t id) = 0;
    // Whether a remote node of that id is listed; nothing is claimed.
    virtual bool knowsNode(uint32_t id) = 0;
};

using NetClientFactory = std::function<std::unique_ptr<ExplorerNetClient>(const NetClientConfig&)>;

// The factory of the package's network client. It makes no client when
// the client cannot be made: the window then runs as with "No Network".
NetClientFactory defaultNetClientFactory();
