// Node discovery and tracking: the scan hooks of the base client's
// thread, the handling of scan answers and announcements, the sweep of
// unresponsive nodes and the readers of the announced board, enclosure
// and holding-client values.

#include "orvanet_client.h"
#include "orvanet_directed_scans.h"

#include "orvanet_announcement.h"
#include "orvanet_bytes.h"
#include "orvanet_protocol.h"

#include "uni_log.h"
#include "xpugi/xpugi.h"

#include <algorithm>
#include <exception>
#include <optional>
#include <string_view>

UNI_LOG_CHANNEL_LOGGER(onc)

namespace orvanet_api {

namespace {

using uni::ipv4::IpAddressPair;

constexpr const char* kLinkLocalPrefix = "169.254.";

bool isLinkLocal(const std::string& address)
{
    return address.rfind(kLinkLocalPrefix, 0) == 0;
}

// An element's value: its direct text, trimmed (get_text trims); unset
// when the element is absent (the first of that name counts).
std::optional<std::string> textOf(const pugi::xml_node& parent, const char* name)
{
    const pugi::xml_node element = parent.child(name);
    if (!element)
        return std::nullopt;
    std::string storage;
    return std::string(elementText(element, storage));
}

// False when the element is present and its value is not an unsigned
// decimal of 32 bits; value stays unset when the element is absent.
bool numberOf(const pugi::xml_node& parent, const char* name, std::optional<uint32_t>& value)
{
    const pugi::xml_node element = parent.child(name);
    if (!element)
        return true;
    std::string storage;
    uint32_t parsed = 0;
    if (!parseUnsigned(elementText(element, storage), parsed))
        return false;
    value = parsed;
    return true;
}

template <typename T>
void assignIfSet(T& target, const std::optional<T>& value)
{
    // Equal values are not written again: the explorer reads the records
    // while answers keep refreshing them.
    if (value && target != *value)
        target = *value;
}

struct BoardValues {
    std::optional<std::string> name, serial, firmware;
    std::optional<uint32_t> slot, enclosure;
};

struct EnclosureValues {
    std::optional<std::string> name, serial;
    std::optional<uint32_t> slots;
};

struct HolderValues {
    std::optional<uint32_t> cmdVersion, ctrlPort;
    std::optional<std::string> swVersion, address, netMask;
};

// The value of one child element, trimmed; a name seen before in the same
// parent keeps the first value.
void take(std::optional<std::string>& target, const pugi::xml_node& element)
{
    if (!target) {
        std::string storage;
        target.emplace(elementText(element, storage));
    }
}

bool take(std::optional<uint32_t>& target, const pugi::xml_node& element)
{
    if (target)
        return true;
    std::string storage;
    uint32_t value = 0;
    if (!parseUnsigned(elementText(element, storage), value))
        return false;
    target = value;
    return true;
}

// An element's name against one the readers know, compared in place: the
// names are short and most differ in their first letter.
bool is(const char* name, const char* known)
{
    return sameName(name, known);
}

// One pass over each Board's children, the values looked up by name.
bool parseBoards(const pugi::xml_node& document, std::vector<BoardValues>& boards)
{
    const pugi::xml_node list = document.child("Cmd").child("Node").child("BoardList");
    for (const pugi::xml_node board : list.children("Board")) {
        // Filled in place; on a value that does not convert the whole
        // list is thrown away anyway.
        BoardValues& values = boards.emplace_back();
        for (pugi::xml_node field = board.first_child(); field; field = field.next_sibling()) {
            const char* name = field.name();
            if (is(name, "board_name"))
                take(values.name, field);
            else if (is(name, "board_serial"))
                take(values.serial, field);
            else if (is(name, "board_firmware"))
                take(values.firmware, field);
            else if ((is(name, "slot_idx") && !take(values.slot, field)) ||
                     (is(name, "enc_idx") && !take(values.enclosure, field)))
                return false;
        }
    }
    return true;
}

bool parseEnclosures(const pugi::xml_node& document, std::vector<EnclosureValues>& enclosures)
{
    const pugi::xml_node list = document.child("Cmd").child("Node").child("EnclosureList");
    for (const pugi::xml_node enclosure : list.children("Enclosure")) {
        EnclosureValues& values = enclosures.emplace_back();
        for (pugi::xml_node field = enclosure.first_child(); field; field = field.next_sibling()) {
            const char* name = field.name();
            if (is(name, "enc_name"))
                take(values.name, field);
            else if (is(name, "enc_serial"))
                take(values.serial, field);
            else if (is(name, "slot_cnt") && !take(values.slots, field))
                return false;
        }
    }
    return true;
}

// present: the document has Cmd/NetClient.
bool parseHolder(const pugi::xml_node& document, HolderValues& holder, bool& present)
{
    const pugi::xml_node netClient = document.child("Cmd").child("NetClient");
    present = static_cast<bool>(netClient);
    if (!present)
        return true;
    holder.swVersion = textOf(netClient, "sw-version");
    holder.address = textOf(netClient, "net-addr");
    holder.netMask = textOf(netClient, "net-mask");
    return numberOf(netClient, "cmd-version", holder.cmdVersion) && numberOf(netClient, "ctrl_port", holder.ctrlPort);
}

// Element i fills record i; elements beyond the records are ignored.
void applyBoards(const std::vector<BoardValues>& boards, ORVANetClientNode& node)
{
    for (uint32_t i = 0; i < boards.size(); ++i) {
        ORVANetBoardInfo* record = node.getBoard(i);
        if (!record)
            return;
        assignIfSet(record->boardName, boards[i].name);
        assignIfSet(record->boardSerial, boards[i].serial);
        assignIfSet(record->boardFirmware, boards[i].firmware);
        assignIfSet(record->slotIndex, boards[i].slot);
        assignIfSet(record->enclosureIndex, boards[i].enclosure);
    }
}

void applyEnclosures(const std::vector<EnclosureValues>& enclosures, ORVANetClientNode& node)
{
    for (uint32_t i = 0; i < enclosures.size(); ++i) {
        ORVANetEnclosureInfo* record = node.getEnclosure(i);
        if (!record)
            return;
        assignIfSet(record->name, enclosures[i].name);
        assignIfSet(record->serial, enclosures[i].serial);
        assignIfSet(record->slotCount, enclosures[i].slots);
    }
}

void applyHolder(const HolderValues& values, ORVANetClientNode& node)
{
    ORVANetHoldingClient holder = node.getHoldingClient();
    assignIfSet(holder.commandVersion, values.cmdVersion);
    assignIfSet(holder.swVersion, values.swVersion);
    assignIfSet(holder.address, values.address);
    assignIfSet(holder.netMask, values.netMask);
    assignIfSet(holder.ctrlPort, values.ctrlPort);
    node.setHoldingClient(holder);
}

// The scan request from one local address: the plain NetBase document,
// serialised raw, as the payload u32 length and text behind the 8 bytes
// of header space.
std::vector<uint8_t> scanRequest(const IpAddressPair& local, const std::string& softwareVersion, uint16_t port,
                                 uint32_t& length)
{
    pugi::xml_document document;
    writeNetBase(document, kDiscoveryCmdVersion, softwareVersion, local.address(), local.netMask(), port);
    const std::string text = xpugi::document_to_string(document, false);
    std::vector<uint8_t> buffer(ORVANetBase::kControlHeaderSize + 4 + text.size());
    bytes::put32(buffer.data() + ORVANetBase::kControlHeaderSize, static_cast<uint32_t>(text.size()));
    std::copy(text.begin(), text.end(), buffer.begin() + ORVANetBase::kControlHeaderSize + 4);
    length = static_cast<uint32_t>(text.size() + 4);
    return buffer;
}

} // namespace

// Everything one discovery datagram says, read and checked before any
// node is touched.
struct ORVANetClient::Announcement {
    uint16_t type = 0;
    NetBaseFields base;
    NodeFields node;
    uint32_t mask = 0;
    bool hasHolder = false;
    HolderValues holder;
    std::vector<BoardValues> boards;
    std::vector<EnclosureValues> enclosures;
};

// ---------------------------------------------------------------- readers

bool ORVANetClient::readBoardList(const pugi::xml_node& document, ORVANetClientNode& node)
{
    std::vector<BoardValues> boards;
    if (!parseBoards(document, boards))
        return false;
    applyBoards(boards, node);
    return true;
}

bool ORVANetClient::readEnclosureList(const pugi::xml_node& document, ORVANetClientNode& node)
{
    std::vector<EnclosureValues> enclosures;
    if (!parseEnclosures(document, enclosures))
        return false;
    applyEnclosures(enclosures, node);
    return true;
}

bool ORVANetClient::readNetClient(const pugi::xml_node& document, ORVANetClientNode& node)
{
    HolderValues holder;
    bool present = false;
    if (!parseHolder(document, holder, present) || !present)
        return false;
    applyHolder(holder, node);
    return true;
}

bool ORVANetClient::readAnnouncement(uint16_t type, const pugi::xml_document& document, Announcement& message)
{
    message.type = type;
    if (!readNetBase(document, message.base))
        return false;
    // The Node header may be absent; its values then stay at their defaults.
    if (document.child("Cmd").child("Node") && !readNode(document, message.node))
        return false;
    if (type == discovery::SCAN_ANSWER && !parseHolder(document, message.holder, message.hasHolder))
        return false;
    // The counts the Node header announces size the lists once (within
    // what any system has; more elements still go in).
    message.boards.reserve(std::min(message.node.boardCount, kMaxAnnouncedBoards));
    message.enclosures.reserve(std::min(message.node.enclosureCount, kMaxAnnouncedEnclosures));
    if (!parseBoards(document, message.boards) || !parseEnclosures(document, message.enclosures))
        return false;
    message.mask = uni::ipv4::toAddress(message.base.netMask);
    return true;
}

// ---------------------------------------------------------------- hooks

std::vector<std::shared_ptr<ORVANetClientNode>> ORVANetClient::listedNodes() const
{
    const Guard lock(m_listLock);
    return m_nodes;
}

void ORVANetClient::startScan()
{
    for (const std::shared_ptr<ORVANetClientNode>& node : listedNodes()) {
        if (!node->isRemoved())
            node->setMissedScans(node->getMissedScans() + 1);
    }
}

void ORVANetClient::sendScanRequests()
{
    const IfIpConfigStorage& config = currentConfig();
    const auto answerPort = static_cast<uint16_t>(config.ports.ctrl_port + port_offset::kScanAnswer);
    for (const IpAddressPair& local : config.getAddresses()) {
        uint32_t length = 0;
        if (isLinkLocal(local.address())) {
            // No broadcast from a link-local address: each link-local
            // address a listed node was seen at gets its own request.
            for (const std::shared_ptr<ORVANetClientNode>& node : listedNodes()) {
                for (const IpAddressPair& remote : node->getAddresses()) {
                    if (isLinkLocal(remote.address()))
                        sendDirectScanRequest(local, remote);
                }
            }
            continue;
        }
        std::vector<uint8_t> buffer = scanRequest(local, softwareVersion(), answerPort, length);
        const int sent = sendBroadcast(local, buffer, discovery::SCAN_REQUEST, length);
        if (sent <= 0)
            UNI_LOG(onc, UNI_LOG_DEBUG) << "sendScanRequests from " << local.address() << " failed: " << sent;
    }
}

void ORVANetClient::sendDirectScanRequest(const IpAddressPair& local, const IpAddressPair& remote)
{
    uint32_t length = 0;
    const auto answerPort = static_cast<uint16_t>(currentConfig().ports.ctrl_port + port_offset::kScanAnswer);
    std::vector<uint8_t> buffer = scanRequest(local, softwareVersion(), answerPort, length);
    m_directedScans->push(local, remote, std::move(buffer), length);
}

void ORVANetClient::onDiscoveryMessage(uint16_t command, uint32_t length, const uint8_t* payload,
                                       const std::string& sender, uint32_t arrival)
{
    if (command != discovery::SCAN_ANSWER && command != discovery::ANNOUNCEMENT)
        return;
    // Nothing a datagram holds may end the base client's thread.
    try {
        if (!payload || length < 4)
            return;
        const uint32_t size = bytes::get32(payload);
        if (size > length - 4)
            return;
        pugi::xml_document document;
        if (!document.load_buffer(payload + 4, size))
            return;
        if (!document.child("Cmd").child("NetBase"))
            return;
        Announcement message;
        if (!readAnnouncement(command, document, message)) {
            UNI_LOG(onc, UNI_LOG_WARNING) << "onDiscoveryMessage: a value does not convert; message ignored";
            return;
        }
        if (!fromConfiguredNetwork(message, sender, arrival))
            return;
        handleAnnouncement(message);
    } catch (const std::exception& error) {
        UNI_LOG(onc, UNI_LOG_ERROR) << "onDiscoveryMessage: " << error.what();
    } catch (...) {
        UNI_LOG(onc, UNI_LOG_ERROR) << "onDiscoveryMessage: unknown exception";
    }
}

bool ORVANetClient::acceptsAnswer(const Announcement& message) const
{
    if (!acceptEmptyNodes && message.node.boardCount == 0)
        return false;
    const int remote = m_config.remoteNodes;
    return message.node.simulation ? remote > 1 : (remote != 0 && remote != 2);
}

std::shared_ptr<ORVANetClientNode> ORVANetClient::matchNode(const Announcement& message, bool& refresh) const
{
    refresh = false;
    for (const std::shared_ptr<ORVANetClientNode>& node : listedNodes()) {
        if (node->getEnclosureCount() > 0) {
            if (node->getEnclosureSerial(0) == message.node.enclosureSerial)
                return node;
            continue;
        }
        if (node->getAddress() == message.base.address && node->getNetMaskValue() == message.mask &&
            node->getPorts().basePort == message.base.ctrlPort) {
            refresh = !message.node.enclosureSerial.empty();
            return node;
        }
    }
    return nullptr;
}

bool ORVANetClient::fromConfiguredNetwork(const Announcement& message, const std::string& sender,
                                          uint32_t arrival) const
{
    const std::vector<IpAddressPair>& local = currentConfig().getAddresses();
    const auto inside = [&local](const std::string& address) {
        return !uni::ipv4::findSameSubnet(local, IpAddressPair(address, 0)).isEmpty();
    };
    const bool arrivedAtOne =
        arrival == 0 || std::any_of(local.begin(), local.end(), [arrival](const IpAddressPair& pair) {
            return uni::ipv4::toAddress(pair.address()) == arrival;
        });
    if (inside(sender) && arrivedAtOne && inside(message.base.address))
        return true;
    UNI_LOG(onc, UNI_LOG_WARNING) << "onDiscoveryMessage: from " << sender << " to " << uni::ipv4::toText(arrival)
                                  << " naming " << message.base.address
                                  << " is outside the configured networks; message ignored";
    return false;
}

bool ORVANetClient::plausible(const Announcement& message)
{
    // A port the system cannot listen on, or an address or mask that is
    // not one, would make a node nobody can reach (or one at an address
    // the datagram did not name).
    uint32_t parsed = 0;
    const char* fault = nullptr;
    if (message.base.ctrlPort < 1 || message.base.ctrlPort > 65535)
        fault = "ctrl_port";
    else if (message.base.dataPort > 65535)
        fault = "data_port";
    else if (!uni::ipv4::parseAddress(message.base.address, parsed))
        fault = "net-addr";
    else if (!message.base.netMask.empty() && !uni::ipv4::parseAddress(message.base.netMask, parsed))
        fault = "net-mask";
    if (!fault)
        return true;
    UNI_LOG(onc, UNI_LOG_WARNING) << "onDiscoveryMessage: " << fault << " of " << message.base.address
                                  << " (ctrl_port " << message.base.ctrlPort << ", data_port " << message.base.dataPort
                                  << ", net-mask " << message.base.netMask << ") is not valid; message ignored";
    return false;
}

void ORVANetClient::handleAnnouncement(const Announcement& message)
{
    const bool answer = message.type == discovery::SCAN_ANSWER;
    if (!plausible(message))
        return;
    if (answer && !acceptsAnswer(message))
        return;
    // One datagram may not size a node's records beyond what any system
    // has.
    if (message.node.boardCount > kMaxAnnouncedBoards || message.node.enclosureCount > kMaxAnnouncedEnclosures) {
        UNI_LOG(onc, UNI_LOG_WARNING) << "onDiscoveryMessage: " << message.base.address << " announces "
                                      << message.node.boardCount << " boards and " << message.node.enclosureCount
                                      << " enclosures; message ignored";
        return;
    }
    const IpAddressPair remote(message.base.address, message.mask);

    bool refresh = false;
    if (const std::shared_ptr<ORVANetClientNode> node = matchNode(message, refresh)) {
        node->setMissedScans(0);
        if (answer) {
            node->setAddress(remote);
            if (message.base.clientAddress.empty())
                UNI_LOG(onc, UNI_LOG_WARNING) << "setLocalIpAddress error for node " << node->getNodeId();
            else
                node->setLocalAddress(IpAddressPair(message.base.clientAddress, message.mask));
            if (node->getState() == ORVANetClientNode::kStateNew) {
                node->setBoardCount(message.node.boardCount);
                node->setEnclosureCount(message.node.enclosureCount);
                updateNode(message, node, false);
                return;
            }
            ORVANetNodeAnnouncement announced = node->getAnnouncement();
            if (announced.syncState != message.node.syncState) {
                announced.syncState = message.node.syncState;
                node->setAnnouncement(announced);
                const Guard lock(m_listLock);
                postNodeEvent(EVENT_GOV_NODE_SYNC_CHANGED, *node);
            }
        }
        if (refresh) {
            node->setAnnouncedName(message.node.name);
            ORVANetNodeAnnouncement announced = node->getAnnouncement();
            announced.syncState = message.node.syncState;
            announced.commandVersion = message.base.cmdVersion;
            announced.serverVersion = message.base.swVersion;
            announced.firmwareVersion = message.node.firmware;
            announced.apiVersion = message.node.apiVersion;
            announced.driverVersion = message.node.driverVersion;
            announced.enclosureAccess = message.node.enclosureAccess;
            announced.addressMode = message.base.mode;
            node->setAnnouncement(announced);
            node->setBoardCount(message.node.boardCount);
            node->setEnclosureCount(message.node.enclosureCount);
            applyBoards(message.boards, *node);
            applyEnclosures(message.enclosures, *node);
            const Guard lock(m_listLock);
            postNodeEvent(node->getState() == ORVANetClientNode::kStateNew ? EVENT_GOV_NODE_DISCOVERED
                                                                            : EVENT_GOV_NODE_ADDED,
                          *node);
        }
        node->addAddress(remote);
        return;
    }

    const uint32_t id = newNodeId();
    auto node = std::make_shared<ORVANetClientNode>(this, id, message.node.enclosureCount, message.node.boardCount,
                                                    message.node.simulation);
    UNI_LOG(onc, UNI_LOG_DEBUG) << "new ORVANetClientNode " << message.base.address << " id=" << id;
    node->setAddress(remote);
    if (!message.base.clientAddress.empty())
        node->setLocalAddress(IpAddressPair(message.base.clientAddress, message.mask));
    else
        node->guessLocalIpAddress(remote);
    node->setPorts(ORVANetPorts(message.base.ctrlPort, message.base.dataPort));
    ORVANetNodeAnnouncement announced;
    announced.commandVersion = message.base.cmdVersion;
    announced.serverVersion = message.base.swVersion;
    announced.addressMode = message.base.mode;
    node->setAnnouncement(announced);
    updateNode(message, node, true);
}

void ORVANetClient::updateNode(const Announcement& message, const std::shared_ptr<ORVANetClientNode>& node,
                               bool added)
{
    node->setAnnouncedName(message.node.name);
    ORVANetNodeAnnouncement announced = node->getAnnouncement();
    announced.syncState = message.node.syncState;
    announced.firmwareVersion = message.node.firmware;
    announced.apiVersion = message.node.apiVersion;
    announced.driverVersion = message.node.driverVersion;
    announced.enclosureAccess = message.node.enclosureAccess;
    node->setAnnouncement(announced);
    if (message.type == discovery::SCAN_ANSWER) {
        node->startNode();
        node->setState(ORVANetClientNode::kStateFree);
        if (message.hasHolder) {
            applyHolder(message.holder, *node);
            node->setState(ORVANetClientNode::kStateOccupied);
        }
    }
    applyBoards(message.boards, *node);
    applyEnclosures(message.enclosures, *node);
    NodeList gone;
    const Guard lock(m_listLock);
    if (added) {
        takeIdleReleased(gone);
        m_nodes.push_back(node);
    }
    postNodeEvent(node->getState() == ORVANetClientNode::kStateNew ? EVENT_GOV_NODE_DISCOVERED : EVENT_GOV_NODE_ADDED,
                  *node);
}

void ORVANetClient::finishScan()
{
    NodeList gone;
    const Guard lock(m_listLock);
    takeIdleReleased(gone);
    if (m_keepNodes)
        return;
    for (auto it = m_nodes.begin(); it != m_nodes.end();) {
        const std::shared_ptr<ORVANetClientNode> node = *it;
        if (node->getMissedScans() <= 2) {
            ++it;
            continue;
        }
        UNI_LOG(onc, UNI_LOG_INFO) << "finishScan: detected unresponsive node " << node->getName()
                                   << " id: " << node->getNodeId();
        // A node in use stays until a later scan; the sweep goes on past
        // it, so one holder keeps no other unresponsive node listed.
        if (!node->isIdle()) {
            ++it;
            continue;
        }
        if (!node->isConnected()) {
            it = m_nodes.erase(it);
            postNodeEvent(EVENT_GOV_NODE_REMOVED, *node);
            letGo(node, gone);
            continue;
        }
        if (!node->isRemoved()) {
            node->setRemoved(true);
            postNodeEvent(EVENT_GOV_NODE_TAINTED, *node);
        }
        ++it;
    }
}

bool ORVANetClient::onNodeDisconnected(uint32_t nodeId)
{
    NodeList gone;
    const Guard lock(m_listLock);
    takeIdleReleased(gone);
    const auto found = std::find_if(m_nodes.begin(), m_nodes.end(), [nodeId](const auto& node) {
        return node->getNodeId() == nodeId && node->isRemoved();
    });
    if (found != m_nodes.end()) {
        std::shared_ptr<ORVANetClientNode> node = *found;
        m_nodes.erase(found);
        postNodeEvent(EVENT_GOV_NODE_REMOVED, *node);
        // Claimed again since its disconnect: its holder still reads it.
        letGo(std::move(node), gone);
    }
    return std::none_of(m_nodes.begin(), m_nodes.end(), [](const auto& node) { return node->isRemoved(); });
}

} // namespace orvanet_api
