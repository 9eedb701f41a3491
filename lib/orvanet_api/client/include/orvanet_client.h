#pragma once
// The network client: the object through which the explorer reaches the
// systems on its network and the local hardware. It is the concrete base
// client (whose thread "ORVANet_Base_Client" calls its hooks) and owns
// the node list with the node ids, the local node, the log server with the
// default logger, the data client, the local discovery, the address-change
// monitor and the three service commands (restart, reboot, IP
// configuration) on the systems' service port.
//
// Threads that enter it: the explorer's (lookups, attachEventQueue, the
// service commands, and through a remote node's connect and disconnect
// nodeConnected and nodeDisconnected), the base client's thread (every
// hook), the local discovery's thread (initLocalClientNode) and the
// monitor's callback thread (onAddressChange, which only posts).
//
// The list lock is one non-recursive mutex. Only the base client's thread
// changes the node list (under the lock); no other lock is taken while it
// is held except the event queue's inside a post and the log server's line
// queue (which takes no other) for the "##ONC## " lines. nodeConnected takes it
// through the lookup and must never be called with it held. Posts to the
// owner's queue happen under the list lock, and a post waits while the
// queue's consumer holds an event: the consumer calls done before it looks
// a node up.
//
// Lifetime: a client is built, given its queue, started once and then
// destroyed; its destructor stops every thread it owns before it frees
// anything those threads call into or post to. Two clients built on the
// same addresses and ports cannot both listen: the second one's log server
// and data client log the failed listen and listen only from the next
// configuration or address change, so an owner replacing its client
// destroys the old one first.

#include "orvanet_base_client.h"
#include "orvanet_client_node.h"
#include "orvanet_data_client.h"
#include "orvanet_default_logger.h"
#include "orvanet_error_texts.h"
#include "orvanet_local_discovery.h"
#include "orvanet_log_server.h"

#include "uni_event_queue.h"
#include "uni_id_pool.h"
#include "uni_ipv4.h"
#include "uni_netif.h"

#include <pugixml.hpp>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace orvanet_api {

class ORVANetLocalClientNode;

// Events posted to the explorer's queue, each with the node id as a u32
// payload where one is named.
enum ORVANetClientEvent : uint32_t {
    EVENT_GOV_NODE_NOP = 0,
    EVENT_GOV_NODE_ADDED = 1,
    EVENT_GOV_NODE_REMOVED = 2,
    EVENT_GOV_NODE_TAINTED = 3,
    EVENT_GOV_NODE_SYNC_CHANGED = 4,
    EVENT_GOV_NODE_DISCOVERED = 5,
    EVENT_GOV_LOG_MSG = 16,
    EVENT_GOV_LOCNODE_SCAN_FINISHED = 32,
};

// The event's name, or "(unknown event)".
const char* clientEventName(uint32_t id);

// What the owner chooses; copied by the client.
struct ORVANetClientConfig {
    // 1: every local IPv4 address, following address changes; 0: the
    // addresses below; any other value: no local address.
    int mode = 0;
    // 0: ports 9237 / 9247 / 9242; else p, p + 10, p + 5.
    int basePort = 0;
    std::vector<uni::ipv4::IpAddressPair> addresses;
    // Local hardware that makes a local node: 0 none, 1 real boards, 2
    // simulated boards, 3 both.
    int localNodes = 0;
    // Remote systems accepted: 0 none (remote discovery off), 1 with real
    // boards, 2 with simulated boards, 3 both.
    int remoteNodes = 0;
    // Unresponsive nodes are never tainted or removed.
    bool keepNodes = false;
};

// Forwards the monitor's notifications to the client. The monitor holds it
// weakly, so a notification after the client let go of it reaches nobody.
class NetNotificationWrapper : public uni::IfNetIfNotifications {
public:
    explicit NetNotificationWrapper(uni::IfNetIfNotifications* target) : m_target(target) {}
    void notify(uint32_t interfaceIndex, int32_t kind) override { m_target->notify(interfaceIndex, kind); }

private:
    uni::IfNetIfNotifications* const m_target;
};

class ORVANetClient : public ORVANetBaseClient, public uni::IfNetIfNotifications {
public:
    // Service commands on the systems' service port (control port + 6).
    static constexpr uint16_t kCmdRestartServer = 0x11AA;
    static constexpr uint16_t kCmdRebootSystem = 0x12AA;
    static constexpr uint16_t kCmdSetIpConfig = 0x13BB;
    static constexpr uint16_t kAnswerFlag = 0x4000;
    static constexpr uint16_t kServicePortOffset = 6;
    // The protocol gives the exchange no time limit; a silent system would
    // hold the caller for ever.
    static constexpr uint32_t kServiceReceiveTimeoutMs = 5000;
    static constexpr int kBufferSize = 8192;

    // Builds and configures the client; no thread of its own runs yet (the
    // log server starts once its sockets open). A failing step lets its
    // exception go after what was built is freed.
    explicit ORVANetClient(const ORVANetClientConfig& config);
    ~ORVANetClient() override;

    // The base client's start (its thread runs when it returns), then the
    // log server and the data client when they do not run: the base
    // client's result, or -16 when a port of the log server or the data
    // client could not be bound. Each port not bound is named on standard
    // output ("##ONC## ERROR: couldn't open TCP port 9247 on 127.0.0.1:
    // Address already in use (data client)") and in the client's log.
    int start();
    // Stores the queue (null: none) and replays the local node and the
    // listed nodes into it.
    void attachEventQueue(uni::EventQueue* queue);

    // Accept nodes that announce no boards.
    bool acceptEmptyNodes = false;

    // A listed node (never the local one), or null; claimNode also adds a
    // claim, which its holder ends by one unclaim or disconnect. A claimed
    // node that leaves the list stays readable through the claimed pointer
    // (its id still taken) until every claim is given back; it is freed, and its id given
    // back, at the next sweep or change of the list after that.
    ORVANetClientNode* claimNode(uint32_t nodeId);
    // getNode takes no claim but a share of the node: however the sweep
    // changes the list meanwhile, the node stays readable while the caller
    // holds the pointer.
    std::shared_ptr<ORVANetClientNode> getNode(uint32_t nodeId);

    // From a remote node once its control connection is up, and once it
    // is closed.
    void nodeConnected(uint32_t nodeId);
    void nodeDisconnected(uint32_t nodeId);

    // The systems' result code, or 700005 (unknown node), 700013 / 700002
    // (IP configuration of an occupied / a not yet online node), 700009 (no
    // local address in the node's network, no connection, no answer).
    int restartServer(uint32_t nodeId);
    int rebootSystem(uint32_t nodeId);
    int setIpConfig(uint32_t nodeId, int mode, const std::string& address, const std::string& netmask);

    // The session recorded for a node address, 0 without one.
    uint64_t getSession(const std::string& address) const;
    // 0 with the text, or -5 leaving text as it was.
    int getErrorText(int code, std::string& text) const;
    // One line for the log server.
    void writeLog(const std::string& line);
    // Size of packet buffers, also of the remote nodes' receive buffers.
    int getBufferSize() override;

    // The monitor's notification: posts the change to the base client.
    void onAddressChange(uint32_t interfaceIndex, int32_t kind);
    void notify(uint32_t interfaceIndex, int32_t kind) override { onAddressChange(interfaceIndex, kind); }

    // Called on the local discovery's thread when it found usable hardware.
    void initLocalClientNode(bool simulated);

    // The first pair of locals whose network (its address AND its mask)
    // is the remote address AND the remote mask (or the local mask when the
    // remote has none); null when none is.
    static const uni::ipv4::IpAddressPair* findLocalPair(const std::vector<uni::ipv4::IpAddressPair>& locals,
                                                         const uni::ipv4::IpAddressPair& remote);

    // The readers of an announcement's board, enclosure and holding-client
    // values: element i of Cmd/Node/BoardList (Cmd/Node/EnclosureList)
    // fills record i of the node, extra elements are ignored, an absent
    // value keeps the record's. False, with nothing changed, when a number
    // does not convert; readNetClient also when Cmd/NetClient is absent.
    static bool readBoardList(const pugi::xml_node& document, ORVANetClientNode& node);
    static bool readEnclosureList(const pugi::xml_node& document, ORVANetClientNode& node);
    static bool readNetClient(const pugi::xml_node& document, ORVANetClientNode& node);
    // An announcement of more is ignored whole: real systems have a few
    // enclosures of at most 18 slots.
    static constexpr uint32_t kMaxAnnouncedBoards = 256;
    static constexpr uint32_t kMaxAnnouncedEnclosures = 64;

    // What the owner and tests may look at.
    const ORVANetClientConfig& config() const { return m_config; }
    const ORVANetLogServer& logServer() const { return *m_logServer; }
    const ORVANetDataClient& dataClient() const { return *m_dataClient; }
    ORVANetDataClient& dataClient() { return *m_dataClient; }
    bool isMonitorStarted() const { return m_monitor && m_monitor->isStarted(); }
    // The local node, null until local discovery made one.
    std::shared_ptr<ORVANetLocalClientNode> localNode() const;

protected:
    // The hooks of the base client, on its thread.
    void startScan() override;
    void finishScan() override;
    void sendScanRequests() override;
    void onDiscoveryMessage(uint16_t command, uint32_t length, const uint8_t* payload, const std::string& sender,
                            uint32_t arrival) override;
    bool onNodeDisconnected(uint32_t nodeId) override;
    bool onReconfigure(const std::vector<AddressChange>& changes) override;
    void onReconfigureFinished() override;
    void onAddressesRemoved() override;
    void onAddressesAdded() override;
    void startLocalDiscovery() override;
    void stopLocalDiscovery() override;

    // The node list, changed only on the base client's thread. A new node
    // takes its id from newNodeId; removeNode gives the id back (a claimed
    // node's once it is freed).
    uint32_t newNodeId();
    void insertNode(const std::shared_ptr<ORVANetClientNode>& node);
    // False when no listed node has the id.
    bool removeNode(uint32_t nodeId);
    // Posts a node event when a queue is attached, then its log line.
    void postNodeEvent(uint32_t eventId, ORVANetClientNode& node);

    // Queues one scan request from local to the remote address for the
    // directed-scan thread.
    void sendDirectScanRequest(const uni::ipv4::IpAddressPair& local, const uni::ipv4::IpAddressPair& remote);

    bool keepNodes() const { return m_keepNodes; }
    const std::string& softwareVersion() const { return m_softwareVersion; }

private:
    using Guard = std::lock_guard<std::mutex>;
    struct Announcement;
    class DirectedScans;

    using NodeList = std::vector<std::shared_ptr<ORVANetClientNode>>;

    // With the list lock held. A node that just left the list: an idle one
    // goes into gone (freed once the lock is given up) and its id back to
    // the pool; a claimed one waits among the released nodes.
    void letGo(std::shared_ptr<ORVANetClientNode> node, NodeList& gone);
    // With the list lock held: the released nodes that are idle by now move
    // into gone, their ids back to the pool.
    void takeIdleReleased(NodeList& gone);

    // A copy of the list taken under the list lock: the walks of the scan
    // hooks then see a whole list even where a test subclass fills it
    // from its own thread.
    std::vector<std::shared_ptr<ORVANetClientNode>> listedNodes() const;
    // False when a number of the document does not convert.
    static bool readAnnouncement(uint16_t type, const pugi::xml_document& document, Announcement& message);
    // The remote-node filter of scan answers.
    bool acceptsAnswer(const Announcement& message) const;
    // False, with one log line, for a port outside 1-65535 or an address
    // or mask that does not parse.
    static bool plausible(const Announcement& message);
    // True when the datagram came from inside a configured network, to a
    // configured address (when the arrival is known), and names an
    // address inside a configured network.
    bool fromConfiguredNetwork(const Announcement& message, const std::string& sender, uint32_t arrival) const;
    // The first node of the system that sent the message, or null.
    std::shared_ptr<ORVANetClientNode> matchNode(const Announcement& message, bool& refresh) const;
    void handleAnnouncement(const Announcement& message);
    // The values a new node or a first answer gives, then the event; a new
    // node (added) joins the list.
    void updateNode(const Announcement& message, const std::shared_ptr<ORVANetClientNode>& node, bool added);

    void configureClient();
    // Addresses and ports of the base client to the log server and the
    // data client.
    void handAddressesOn();
    std::shared_ptr<ORVANetClientNode> findNode(uint32_t nodeId) const;
    // With the list lock held.
    void post(uint32_t eventId, uint32_t nodeId);
    void logNodeEvent(uint32_t eventId, ORVANetClientNode& node);
    int serviceCommand(uint32_t nodeId, uint16_t command, const std::string* ipConfig);
    int exchangeServiceCommand(uni::TCPSocket& socket, uint16_t command, const std::vector<uint8_t>& request,
                               uint32_t length, std::vector<uint8_t>& answer, uint32_t& answerLength);

    const ORVANetClientConfig m_config;
    const std::string m_softwareVersion;
    bool m_keepNodes = false;

    std::unique_ptr<ORVANetLogServer> m_logServer;
    std::unique_ptr<ORVANetDefaultLogger> m_logger;

    mutable std::mutex m_listLock;
    NodeList m_nodes;
    // Nodes that left the list while claimed: their holder still reads
    // them through the plain pointer claimNode gave out.
    NodeList m_released;
    uni::IdPool m_ids;
    std::shared_ptr<ORVANetLocalClientNode> m_localNode;
    uint32_t m_localNodeId = 0;
    std::atomic<uni::EventQueue*> m_queue{nullptr};

    mutable std::mutex m_sessionLock;
    std::map<std::string, uint64_t> m_sessions;

    // The base client's local addresses, copied for the service commands,
    // which run on other threads.
    mutable std::mutex m_addressLock;
    std::vector<uni::ipv4::IpAddressPair> m_localAddresses;

    std::unique_ptr<ORVANetDataClient> m_dataClient;
    std::unique_ptr<uni::NetIfMonitor> m_monitor;
    ORVANetErrorTexts m_errorTexts;
    std::unique_ptr<ORVANetLocalDiscovery> m_localDiscovery;
    std::shared_ptr<NetNotificationWrapper> m_wrapper;
    // Made with the client, ended right after the base client's thread,
    // its only producer.
    std::unique_ptr<DirectedScans> m_directedScans;
};

} // namespace orvanet_api
