#pragma once
// The package's network client for the window's tests, with a node list the
// test fills: each seeded node is announced through the client's own event
// queue as discovery announces it, and can be taken away again. The window
// gets it through its client factory; the test keeps a pointer to it.

#include "ExplorerNetClient.h"
#include "free_ports.h"

#include "orvanet_client.h"

#include <memory>
#include <string>

class SeededClient : public orvanet_api::ORVANetClient {
public:
    using ORVANetClient::ORVANetClient;

    struct Seed {
        std::string name;
        int32_t state = orvanet_api::ORVANetClientNode::kStateFree;
        bool simulated = false;
        std::string enclosure;  // none when empty
        uint32_t slotCount = 6;
        uint32_t boards = 0;
        uint32_t port = 9237;   // the system's base port
    };

    // A listed node on loopback, not yet announced.
    std::shared_ptr<orvanet_api::ORVANetClientNode> seed(const Seed& seed)
    {
        const uint32_t enclosures = seed.enclosure.empty() ? 0 : 1;
        auto node = std::make_shared<orvanet_api::ORVANetClientNode>(this, newNodeId(), enclosures, seed.boards,
                                                                      seed.simulated);
        node->setState(seed.state);
        const uni::ipv4::IpAddressPair loopback("127.0.0.1", uni::ipv4::toAddress("255.0.0.0"));
        node->setAddress(loopback);
        node->setLocalAddress(loopback);
        node->setPorts(orvanet_api::ORVANetPorts(seed.port));
        node->startNode();
        node->setAnnouncedName(seed.name);
        if (enclosures) {
            node->getEnclosure(0)->name = seed.enclosure;
            node->getEnclosure(0)->serial = "ENC-0001";
            node->getEnclosure(0)->slotCount = seed.slotCount;
        }
        for (uint32_t i = 0; i < seed.boards; ++i) {
            orvanet_api::ORVANetBoardInfo* board = node->getBoard(i);
            board->slotIndex = i;
            board->boardName = "7402-MULTI-8";
            board->boardSerial = "SN" + std::to_string(i);
            board->boardFirmware = "0102";
        }
        insertNode(node);
        return node;
    }
    void announce(uint32_t eventId, orvanet_api::ORVANetClientNode& node) { postNodeEvent(eventId, node); }
    // The node leaves the list, and the window hears so.
    void drop(orvanet_api::ORVANetClientNode& node)
    {
        removeNode(node.getNodeId());
        postNodeEvent(orvanet_api::EVENT_GOV_NODE_REMOVED, node);
    }
};

class SeededClientAdapter final : public ExplorerNetClient {
public:
    explicit SeededClientAdapter(SeededClient*& handle)
    {
        orvanet_api::ORVANetClientConfig config;
        config.mode = 0;
        config.basePort = static_cast<int>(orvanet_test::FreeBasePort());
        config.addresses = {uni::ipv4::IpAddressPair("127.0.0.1", uni::ipv4::toAddress("255.0.0.0"))};
        config.remoteNodes = 0;
        config.keepNodes = true;
        m_client = std::make_unique<SeededClient>(config);
        handle = m_client.get();
    }

    void attachEventQueue(uni::EventQueue* queue) override
    {
        m_client->attachEventQueue(queue);
    }
    void setEnabled(bool enabled) override { m_client->acceptEmptyNodes = enabled; }
    int start() override { return m_client->start(); }
    orvanet_api::ORVANetClientNode* claimNode(uint32_t id) override { return m_client->claimNode(id); }
    bool knowsNode(uint32_t id) override { return m_client->getNode(id) != nullptr; }

    static NetClientFactory factory(SeededClient*& handle)
    {
        return [&handle](const NetClientConfig&) -> std::unique_ptr<ExplorerNetClient> {
            return std::make_unique<SeededClientAdapter>(handle);
        };
    }

private:
    std::unique_ptr<SeededClient> m_client;
};
