#include "orvanet_client.h"
#include "orvanet_directed_scans.h"

#include "orvan_client_node_wrapper.h"
#include "orvanet_bytes.h"

#include "uni_log.h"
#include "uni_osal_result.h"

#include <algorithm>
#include <cstdio>

UNI_LOG_CHANNEL_LOGGER(onc)

namespace orvanet_api {

namespace {

constexpr int kTextNotFound = -5;

struct EventName {
    uint32_t id;
    const char* name;
};

constexpr EventName kEventNames[] = {
    {EVENT_GOV_NODE_NOP, "EVENT_GOV_NODE_NOP"},
    {EVENT_GOV_NODE_ADDED, "EVENT_GOV_NODE_ADDED"},
    {EVENT_GOV_NODE_REMOVED, "EVENT_GOV_NODE_REMOVED"},
    {EVENT_GOV_NODE_TAINTED, "EVENT_GOV_NODE_TAINTED"},
    {EVENT_GOV_NODE_SYNC_CHANGED, "EVENT_GOV_NODE_SYNC_CHANGED"},
    {EVENT_GOV_NODE_DISCOVERED, "EVENT_GOV_NODE_DISCOVERED"},
    {EVENT_GOV_LOG_MSG, "EVENT_GOV_LOG_MSG"},
    {EVENT_GOV_LOCNODE_SCAN_FINISHED, "EVENT_GOV_LOCNODE_SCAN_FINISHED"},
};

bool acceptsReal(int localNodes) { return localNodes == 1 || localNodes == 3; }
bool acceptsSimulated(int localNodes) { return localNodes == 2 || localNodes == 3; }

} // namespace

const char* clientEventName(uint32_t id)
{
    for (const EventName& entry : kEventNames) {
        if (entry.id == id)
            return entry.name;
    }
    return "(unknown event)";
}

// ---------------------------------------------------------------- life

ORVANetClient::ORVANetClient(const ORVANetClientConfig& config)
    : m_config(config),
      m_logServer(std::make_unique<ORVANetLogServer>()),
      m_logger(std::make_unique<ORVANetDefaultLogger>([server = m_logServer.get()](const std::string& text) {
          server->log(text);
      })),
      m_dataClient(std::make_unique<ORVANetDataClient>(m_logger.get())),
      m_monitor(std::make_unique<uni::NetIfMonitor>()),
      m_localDiscovery(std::make_unique<ORVANetLocalDiscovery>(
          nullptr, [this](bool simulated) { initLocalClientNode(simulated); }, EVENT_GOV_LOCNODE_SCAN_FINISHED,
          acceptsSimulated(config.localNodes), acceptsReal(config.localNodes))),
      m_wrapper(std::make_shared<NetNotificationWrapper>(this)),
      m_directedScans(std::make_unique<DirectedScans>(*this))
{
    m_errorTexts.buildErrorTextMap();
    m_monitor->setHandler(m_wrapper);
    setMode(2 * (m_config.remoteNodes != 0 ? 1 : 0) + (m_config.localNodes != 0 ? 1 : 0));
    configureClient();
}

ORVANetClient::~ORVANetClient()
{
    // Every thread that calls into the client or posts into what it owns
    // ends first: the monitor's callbacks, the base client (whose hooks
    // reconfigure the log server and the data client, which would start a
    // stopped log server again), the local discovery (which makes the
    // local node and posts its finished event), then the log server and
    // the data client.
    m_monitor->stop();
    ORVANetBaseClient::stop();
    m_directedScans.reset();
    if (m_localDiscovery->getState() != uni::Thread::Stopped)
        m_localDiscovery->stop();
    if (m_logServer->getState() != uni::Thread::Stopped)
        m_logServer->stop();
    if (m_dataClient->getState() != uni::Thread::Stopped)
        m_dataClient->stop();

    m_dataClient.reset();
    {
        const Guard lock(m_listLock);
        // Nodes still held elsewhere live on; a claim does not outlive the
        // client, whose owner lets go of its nodes before it destroys it.
        m_nodes.clear();
        m_released.clear();
    }
    m_monitor->setHandler(nullptr);
    m_wrapper.reset();
    m_monitor.reset();
    {
        const Guard lock(m_sessionLock);
        m_sessions.clear();
    }
    {
        const Guard lock(m_listLock);
        m_ids = uni::IdPool();
        m_localNode.reset();
    }
    m_logger.reset();
    m_logServer.reset();
    m_localDiscovery.reset();
}

void ORVANetClient::configureClient()
{
    UNI_LOG(onc, UNI_LOG_INFO) << "configureClient";
    ORVANetPorts ports;
    std::vector<uni::ipv4::IpAddressPair> addresses;
    if (m_config.remoteNodes != 0) {
        if (m_config.mode == 1) {
            addresses = uni::ipv4::getLocalAddressPairs();
            m_monitor->start();
            // Without the registration the client works on, with the
            // addresses of now.
            if (!m_monitor->isStarted())
                UNI_LOG(onc, UNI_LOG_WARNING) << "Register for network address change failed.";
        } else {
            if (m_config.mode == 0)
                addresses = m_config.addresses;
            m_monitor->stop();
        }
        if (m_config.basePort != 0)
            ports = ORVANetPorts(static_cast<uint32_t>(m_config.basePort));
    } else {
        m_monitor->stop();
    }
    m_logServer->configure(addresses, ports.record());
    m_dataClient->configure(addresses, ports.record());
    configure(addresses, ports, m_config.mode);
    {
        const Guard lock(m_addressLock);
        m_localAddresses = addresses;
    }
    m_keepNodes = m_config.keepNodes;
}

int ORVANetClient::start()
{
    int result = ORVANetBaseClient::start();
    if (m_logServer->getState() != uni::Thread::Running)
        m_logServer->start();
    if (m_dataClient->getState() != uni::Thread::Running)
        m_dataClient->start();
    // Every port the client binds is checked: one it could not bind (held
    // by another program, maybe another user's) fails the start and is
    // named, so that no port is taken for the client's own when it is not.
    std::vector<std::string> failures;
    const std::string ident = identOpenFailure();
    if (!ident.empty())
        failures.push_back(ident + " (ident socket)");
    for (const std::string& failure : m_logServer->configureFailures())
        failures.push_back(failure + " (log server)");
    for (const std::string& failure : m_dataClient->listenFailures())
        failures.push_back(failure + " (data client)");
    for (const std::string& failure : failures) {
        UNI_LOG(onc, UNI_LOG_ERROR) << "start: couldn't open " << failure;
        writeLog("##ONC## ERROR: couldn't open " + failure);
        std::printf("##ONC## ERROR: couldn't open %s\n", failure.c_str());
    }
    std::fflush(stdout);
    if (result == 0 && !failures.empty())
        result = uni::osal::OSAL_ESOCKET;
    return result;
}

// ---------------------------------------------------------------- node list

void ORVANetClient::post(uint32_t eventId, uint32_t nodeId)
{
    uni::EventQueue* queue = m_queue.load();
    if (!queue)
        return;
    uint8_t payload[4];
    bytes::put32(payload, nodeId);
    queue->post(eventId, payload, sizeof payload);
}

void ORVANetClient::logNodeEvent(uint32_t eventId, ORVANetClientNode& node)
{
    // One buffer for the whole line: a line goes out with every node event.
    std::string line;
    line.reserve(96);
    line += "##ONC## event ";
    line += clientEventName(eventId);
    line += " sent: node: ";
    line += std::to_string(node.getNodeId());
    line += " [";
    line += node.getAddress();
    line += "]  scan_state:";
    line += std::to_string(node.getState());
    writeLog(line);
}

void ORVANetClient::postNodeEvent(uint32_t eventId, ORVANetClientNode& node)
{
    post(eventId, node.getNodeId());
    logNodeEvent(eventId, node);
}

void ORVANetClient::attachEventQueue(uni::EventQueue* queue)
{
    const Guard lock(m_listLock);
    writeLog("##ONC## attachEventQueue enter");
    m_queue.store(queue);
    m_localDiscovery->setEventQueue(queue);
    if (queue) {
        if (m_localNode)
            post(EVENT_GOV_NODE_ADDED, m_localNodeId);
        for (const std::shared_ptr<ORVANetClientNode>& node : m_nodes) {
            const uint32_t id =
                node->getState() == ORVANetClientNode::kStateNew ? EVENT_GOV_NODE_DISCOVERED : EVENT_GOV_NODE_ADDED;
            postNodeEvent(id, *node);
        }
    }
    writeLog("##ONC## attachEventQueue exit");
}

std::shared_ptr<ORVANetClientNode> ORVANetClient::findNode(uint32_t nodeId) const
{
    const Guard lock(m_listLock);
    for (const std::shared_ptr<ORVANetClientNode>& node : m_nodes) {
        if (node->getNodeId() == nodeId)
            return node;
    }
    return nullptr;
}

ORVANetClientNode* ORVANetClient::claimNode(uint32_t nodeId)
{
    const Guard lock(m_listLock);
    for (const std::shared_ptr<ORVANetClientNode>& node : m_nodes) {
        if (node->getNodeId() == nodeId) {
            node->claim();
            return node.get();
        }
    }
    return nullptr;
}

std::shared_ptr<ORVANetClientNode> ORVANetClient::getNode(uint32_t nodeId)
{
    return findNode(nodeId);
}

uint32_t ORVANetClient::newNodeId()
{
    const Guard lock(m_listLock);
    return m_ids.acquire();
}

void ORVANetClient::insertNode(const std::shared_ptr<ORVANetClientNode>& node)
{
    NodeList gone;
    const Guard lock(m_listLock);
    takeIdleReleased(gone);
    m_nodes.push_back(node);
}

bool ORVANetClient::removeNode(uint32_t nodeId)
{
    NodeList gone;
    const Guard lock(m_listLock);
    takeIdleReleased(gone);
    const auto found = std::find_if(m_nodes.begin(), m_nodes.end(),
                                    [nodeId](const auto& node) { return node->getNodeId() == nodeId; });
    if (found == m_nodes.end())
        return false;
    std::shared_ptr<ORVANetClientNode> node = std::move(*found);
    m_nodes.erase(found);
    letGo(std::move(node), gone);
    return true;
}

void ORVANetClient::letGo(std::shared_ptr<ORVANetClientNode> node, NodeList& gone)
{
    // claimNode marks a node only under the list lock and only while it is
    // listed: an idle node here stays idle.
    if (node->isIdle()) {
        m_ids.release(node->getNodeId());
        gone.push_back(std::move(node));
    } else {
        m_released.push_back(std::move(node));
    }
}

void ORVANetClient::takeIdleReleased(NodeList& gone)
{
    for (auto it = m_released.begin(); it != m_released.end();) {
        if (!(*it)->isIdle()) {
            ++it;
            continue;
        }
        m_ids.release((*it)->getNodeId());
        gone.push_back(std::move(*it));
        it = m_released.erase(it);
    }
}

std::shared_ptr<ORVANetLocalClientNode> ORVANetClient::localNode() const
{
    const Guard lock(m_listLock);
    return m_localNode;
}

void ORVANetClient::initLocalClientNode(bool simulated)
{
    UNI_LOG(onc, UNI_LOG_INFO) << "initLocalClientNode";
    const Guard lock(m_listLock);
    // The id of a replaced local node is not given back.
    const uint32_t id = m_ids.acquire();
    m_localNode = std::make_shared<ORVANetLocalClientNode>(id, simulated);
    m_localNodeId = id;
    post(EVENT_GOV_NODE_ADDED, id);
}

// ---------------------------------------------------------------- remote nodes

void ORVANetClient::nodeConnected(uint32_t nodeId)
{
    UNI_LOG(onc, UNI_LOG_INFO) << "nodeConnected " << nodeId;
    const std::shared_ptr<ORVANetClientNode> node = findNode(nodeId);
    if (!node)
        return;
    const std::string address = node->getAddress();
    {
        const Guard lock(m_sessionLock);
        m_sessions[address] = node->getSessionValue();
    }
    m_dataClient->nodeConnected(nodeId, static_cast<uint32_t>(node->getBoardCount()), address);
}

void ORVANetClient::nodeDisconnected(uint32_t nodeId)
{
    UNI_LOG(onc, UNI_LOG_INFO) << "nodeDisconnected " << nodeId;
    m_dataClient->nodeDisconnected(nodeId);
    postNodeDisconnected(nodeId);
}

uint64_t ORVANetClient::getSession(const std::string& address) const
{
    const Guard lock(m_sessionLock);
    const auto found = m_sessions.find(address);
    return found == m_sessions.end() ? 0 : found->second;
}

int ORVANetClient::getErrorText(int code, std::string& text) const
{
    return m_errorTexts.getErrorText(code, text) == 0 ? 0 : kTextNotFound;
}

void ORVANetClient::writeLog(const std::string& line)
{
    if (m_logger)
        m_logger->log(line);
}

int ORVANetClient::getBufferSize()
{
    return kBufferSize;
}

// ---------------------------------------------------------------- addresses

void ORVANetClient::onAddressChange(uint32_t interfaceIndex, int32_t kind)
{
    postAddressChange(interfaceIndex, kind);
}

void ORVANetClient::handAddressesOn()
{
    // The base client's configuration is read on its own thread.
    if (m_logServer)
        m_logServer->configure(currentConfig().getAddresses(), currentConfig().ports);
    if (m_dataClient)
        m_dataClient->configure(currentConfig().getAddresses(), currentConfig().ports);
    const Guard lock(m_addressLock);
    m_localAddresses = currentConfig().getAddresses();
}

void ORVANetClient::onAddressesRemoved()
{
    handAddressesOn();
}

void ORVANetClient::onAddressesAdded()
{
    handAddressesOn();
}

// ---------------------------------------------------------------- hooks

void ORVANetClient::startLocalDiscovery()
{
    UNI_LOG(onc, UNI_LOG_INFO) << "startLocalDiscovery";
    m_localDiscovery->start();
}

void ORVANetClient::stopLocalDiscovery()
{
    UNI_LOG(onc, UNI_LOG_INFO) << "stopLocalDiscovery";
    m_localDiscovery->stop();
}

// Nothing in this package requests a reconfiguration; one that came would
// go on at once.
bool ORVANetClient::onReconfigure(const std::vector<AddressChange>&)
{
    return true;
}

void ORVANetClient::onReconfigureFinished() {}

} // namespace orvanet_api
