#include "orvanet_client_node.h"

#include "orvanet_client.h"

#include "uni_log.h"

#include <algorithm>

UNI_LOG_CHANNEL_LOGGER(oncn)

namespace orvanet_api {

namespace {

using Guard = std::lock_guard<std::mutex>;

// STAND-IN: the control connection is not built; every request over it
// answers "not connected".
constexpr int kNotConnected = ORVANET_NODE_NOT_CONNECTED;
constexpr const char* kUnnamed = "[RemoteNode]";

} // namespace

ORVANetClientNode::ORVANetClientNode(ORVANetClient* client, uint32_t nodeId, uint32_t enclosureCount,
                                     uint32_t boardCount, bool simulation)
    : m_client(client), m_nodeId(nodeId), m_simulation(simulation)
{
    setBoardCount(boardCount);
    setEnclosureCount(enclosureCount);
    const int size = client ? client->getBufferSize() : static_cast<int>(kDefaultBufferSize);
    m_requestBuffer.assign(size > 0 ? static_cast<size_t>(size) : kDefaultBufferSize, 0);
}

ORVANetClientNode::~ORVANetClientNode() = default;

// ---------------------------------------------------------------- records

uint32_t ORVANetClientNode::getNodeId() { return m_nodeId; }
bool ORVANetClientNode::isConnected() { return m_connected.load(); }
bool ORVANetClientNode::isRemoved() { return m_removed.load(); }

bool ORVANetClientNode::isOnline()
{
    const int32_t state = m_state.load();
    return state == kStateOccupied || state == kStateFree;
}

int ORVANetClientNode::getBoardCount() { return static_cast<int>(m_boardCount.load()); }
int ORVANetClientNode::getEnclosureCount() { return static_cast<int>(m_enclosureCount.load()); }
bool ORVANetClientNode::isSimulation() { return m_simulation; }
bool ORVANetClientNode::isLocal() { return false; }

std::string ORVANetClientNode::getAddress()
{
    const Guard lock(m_lock);
    return m_address.address();
}

std::string ORVANetClientNode::getNetMask()
{
    const Guard lock(m_lock);
    return m_address.netMaskText();
}

uint32_t ORVANetClientNode::getNetMaskValue() const
{
    const Guard lock(m_lock);
    return m_address.netMask();
}

std::string ORVANetClientNode::getEnclosureSerial() { return getEnclosureSerial(0); }

std::string ORVANetClientNode::getName()
{
    const Guard lock(m_lock);
    return m_name.empty() ? kUnnamed : m_name;
}

bool ORVANetClientNode::getRecording()
{
    const Guard lock(m_lock);
    return m_recording;
}

uint32_t ORVANetClientNode::getSyncState()
{
    const Guard lock(m_lock);
    return m_announcement.syncState;
}

void ORVANetClientNode::setState(int state)
{
    if (state <= kStateMax)
        m_state.store(state);
}

void ORVANetClientNode::setBoardCount(uint32_t count)
{
    if (m_boardCount.load() != 0 || count == 0)
        return;
    m_boards.reserve(count);
    for (uint32_t i = 0; i < count; ++i)
        m_boards.emplace_back(i);
    m_boardCount.store(count);
}

void ORVANetClientNode::setEnclosureCount(uint32_t count)
{
    if (m_enclosureCount.load() != 0 || count == 0)
        return;
    m_enclosures.resize(count);
    for (uint32_t i = 0; i < count; ++i)
        m_enclosures[i].index = i;
    m_enclosureCount.store(count);
}

void ORVANetClientNode::setAddress(const uni::ipv4::IpAddressPair& pair)
{
    const Guard lock(m_lock);
    m_address = pair;
}

void ORVANetClientNode::setLocalAddress(const uni::ipv4::IpAddressPair& pair)
{
    const Guard lock(m_lock);
    m_localAddress = pair;
}

void ORVANetClientNode::addAddress(const uni::ipv4::IpAddressPair& pair)
{
    const Guard lock(m_lock);
    if (std::find(m_knownAddresses.begin(), m_knownAddresses.end(), pair) == m_knownAddresses.end())
        m_knownAddresses.push_back(pair);
}

std::vector<uni::ipv4::IpAddressPair> ORVANetClientNode::getAddresses() const
{
    const Guard lock(m_lock);
    return m_knownAddresses;
}

void ORVANetClientNode::setPorts(const ORVANetPorts& ports)
{
    const Guard lock(m_lock);
    m_ports = ports;
}

ORVANetPorts ORVANetClientNode::getPorts() const
{
    const Guard lock(m_lock);
    return m_ports;
}

std::string ORVANetClientNode::getLocalAddress() const
{
    const Guard lock(m_lock);
    return m_localAddress.address();
}

std::string ORVANetClientNode::getLocalNetMask() const
{
    const Guard lock(m_lock);
    return m_localAddress.netMaskText();
}

void ORVANetClientNode::guessLocalIpAddress(const uni::ipv4::IpAddressPair& remote)
{
    addAddress(remote);
    const std::vector<uni::ipv4::IpAddressPair> locals = uni::ipv4::getLocalAddressPairs();
    const uni::ipv4::IpAddressPair* found = ORVANetClient::findLocalPair(locals, remote);
    std::string local;
    {
        const Guard lock(m_lock);
        if (found)
            m_localAddress = uni::ipv4::IpAddressPair(found->address(), remote.netMask());
        local = m_localAddress.address();
    }
    UNI_LOG(oncn, UNI_LOG_INFO) << "guessLocalIpAddress remote = " << remote.address() << " -> local = " << local;
}

uint64_t ORVANetClientNode::getSessionValue() const
{
    const Guard lock(m_lock);
    return (uint64_t{m_sessionHigh} << 32) | m_sessionLow;
}

void ORVANetClientNode::setSessionValue(uint64_t value)
{
    const Guard lock(m_lock);
    m_sessionLow = static_cast<uint32_t>(value);
    m_sessionHigh = static_cast<uint32_t>(value >> 32);
}

void ORVANetClientNode::setAnnouncement(const ORVANetNodeAnnouncement& announcement)
{
    const Guard lock(m_lock);
    m_announcement = announcement;
}

ORVANetNodeAnnouncement ORVANetClientNode::getAnnouncement() const
{
    const Guard lock(m_lock);
    return m_announcement;
}

void ORVANetClientNode::setAnnouncedName(const std::string& name)
{
    const Guard lock(m_lock);
    m_name = name;
}

void ORVANetClientNode::setHoldingClient(const ORVANetHoldingClient& holder)
{
    const Guard lock(m_lock);
    m_holder = holder;
}

ORVANetHoldingClient ORVANetClientNode::getHoldingClient() const
{
    const Guard lock(m_lock);
    return m_holder;
}

std::string ORVANetClientNode::getApiVersion() const { return getAnnouncement().apiVersion; }
std::string ORVANetClientNode::getDriverVersion() const { return getAnnouncement().driverVersion; }
std::string ORVANetClientNode::getFirmwareVersion() const { return getAnnouncement().firmwareVersion; }
std::string ORVANetClientNode::getServerVersion() const { return getAnnouncement().serverVersion; }
std::string ORVANetClientNode::getEnclosureDriverVersion() const { return getAnnouncement().enclosureDriverVersion; }
int32_t ORVANetClientNode::getDhcpFlag() const { return getAnnouncement().dhcp; }

ORVANetBoardInfo* ORVANetClientNode::getBoard(uint32_t index)
{
    return index < m_boardCount.load() ? &m_boards[index] : nullptr;
}

std::string ORVANetClientNode::getBoardPropertiesXml(uint32_t index) const
{
    return index < m_boardCount.load() ? m_boards[index].propertiesXml : std::string();
}

ORVANetEnclosureInfo* ORVANetClientNode::getEnclosure(uint32_t index)
{
    return index < m_enclosureCount.load() ? &m_enclosures[index] : nullptr;
}

std::string ORVANetClientNode::getEnclosureName(uint32_t index) const
{
    return index < m_enclosureCount.load() ? m_enclosures[index].name : std::string();
}

std::string ORVANetClientNode::getEnclosureSerial(uint32_t index) const
{
    return index < m_enclosureCount.load() ? m_enclosures[index].serial : std::string();
}

uint32_t ORVANetClientNode::getEnclosureSlotCount(uint32_t index) const
{
    return index < m_enclosureCount.load() ? m_enclosures[index].slotCount : 0;
}

bool ORVANetClientNode::claim() { return m_idle.exchange(false); }
void ORVANetClientNode::unclaim() { m_idle.store(true); }

// ---------------------------------------------------------------- service commands

int ORVANetClientNode::restartServer() { return m_client ? m_client->restartServer(m_nodeId) : kNotConnected; }
int ORVANetClientNode::rebootSystem() { return m_client ? m_client->rebootSystem(m_nodeId) : kNotConnected; }

int ORVANetClientNode::setIpConfig(int mode, const std::string& address, const std::string& netmask)
{
    return m_client ? m_client->setIpConfig(m_nodeId, mode, address, netmask) : kNotConnected;
}

int ORVANetClientNode::ErrorConstantToString(int code, std::string& text)
{
    // The client's own table answers without traffic.
    if (m_client && m_client->getErrorText(code, text) == 0)
        return 0;
    return kNotConnected;
}

// ---------------------------------------------------------------- STAND-IN: control connection

int ORVANetClientNode::connect() { return kNotConnected; }
void ORVANetClientNode::disconnect() { unclaim(); }
int ORVANetClientNode::setName(const std::string&) { return kNotConnected; }
int ORVANetClientNode::setRecording(bool) { return kNotConnected; }

int ORVANetClientNode::SetParam_i32(int, int, int) { return kNotConnected; }
int ORVANetClientNode::GetParam_i32(int, int, int*) { return kNotConnected; }
int ORVANetClientNode::SetParam_i64(int, int, int64_t) { return kNotConnected; }
int ORVANetClientNode::GetParam_i64(int, int, int64_t*) { return kNotConnected; }
int ORVANetClientNode::SetParamStruct_str(const std::string&, const std::string&, const std::string&)
{
    return kNotConnected;
}
int ORVANetClientNode::GetParamStruct_str(const std::string&, const std::string&, std::string&) { return kNotConnected; }
int ORVANetClientNode::GetParamStruct_strLEN(const std::string&, const std::string&, int*) { return kNotConnected; }
int ORVANetClientNode::SetParamXML_str(const std::string&, const std::string&, const std::string&)
{
    return kNotConnected;
}
int ORVANetClientNode::GetParamXML_str(const std::string&, const std::string&, std::string&) { return kNotConnected; }
int ORVANetClientNode::GetParamXML_strLEN(const std::string&, const std::string&, int*) { return kNotConnected; }

int ORVANetClientNode::OpenCAN(int) { return kNotConnected; }
int ORVANetClientNode::CloseCAN(int) { return kNotConnected; }
int ORVANetClientNode::StartCAN(int, int) { return kNotConnected; }
int ORVANetClientNode::StopCAN(int, int) { return kNotConnected; }
int ORVANetClientNode::ReadCAN(int, BOARD_CAN_FRAME*, int*) { return kNotConnected; }
int ORVANetClientNode::ReadCANRawFrame(int, BOARD_CAN_RAW_FRAME**, int*) { return kNotConnected; }
int ORVANetClientNode::FreeFramesCAN(int, int) { return kNotConnected; }
int ORVANetClientNode::WriteCAN(int, const BOARD_CAN_FRAME*, int*) { return kNotConnected; }
int ORVANetClientNode::ErrorCntCAN(int, int, int*) { return kNotConnected; }
int ORVANetClientNode::OpenDmaUart(int) { return kNotConnected; }
int ORVANetClientNode::CloseDmaUart(int) { return kNotConnected; }
int ORVANetClientNode::StartDmaUart(int, int) { return kNotConnected; }
int ORVANetClientNode::StopDmaUart(int, int) { return kNotConnected; }
int ORVANetClientNode::ReadDmaUart(int, UartFrame*, int*) { return kNotConnected; }
int ORVANetClientNode::ReadDmaUartRawFrame(int, UartRawFrame**, int*) { return kNotConnected; }
int ORVANetClientNode::FreeDmaUartRawFrame(int, int) { return kNotConnected; }
int ORVANetClientNode::WriteDmaUart(int, const UartFrame*, int*) { return kNotConnected; }

} // namespace orvanet_api
