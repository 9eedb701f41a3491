#include "orvanet_client_node.h"

namespace orvanet_api {

namespace {
constexpr int kNotConnected = ORVANET_NODE_NOT_CONNECTED;
constexpr int32_t kStateCreated = 1;
} // namespace

ORVANetClientNode::ORVANetClientNode(uint32_t nodeId) : m_nodeId(nodeId) {}
ORVANetClientNode::~ORVANetClientNode() = default;

uint32_t ORVANetClientNode::getNodeId() { return m_nodeId; }
int ORVANetClientNode::connect() { return kNotConnected; }
void ORVANetClientNode::disconnect() {}
bool ORVANetClientNode::isConnected() { return false; }
bool ORVANetClientNode::isRemoved() { return false; }
bool ORVANetClientNode::isOnline() { return false; }
int ORVANetClientNode::getBoardCount() { return 0; }
bool ORVANetClientNode::isSimulation() { return false; }
bool ORVANetClientNode::isLocal() { return false; }
std::string ORVANetClientNode::getAddress() { return {}; }
std::string ORVANetClientNode::getNetMask() { return {}; }
std::string ORVANetClientNode::getEnclosureSerial() { return {}; }
int ORVANetClientNode::setName(const std::string&) { return kNotConnected; }
std::string ORVANetClientNode::getName() { return {}; }
int ORVANetClientNode::setRecording(bool) { return kNotConnected; }
bool ORVANetClientNode::getRecording() { return false; }
int ORVANetClientNode::getEnclosureCount() { return 0; }
uint32_t ORVANetClientNode::getSyncState() { return ORVANET_SYNC_NONE; }
int ORVANetClientNode::restartServer() { return kNotConnected; }
int ORVANetClientNode::rebootSystem() { return kNotConnected; }
int ORVANetClientNode::setIpConfig(int, const std::string&, const std::string&) { return kNotConnected; }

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
int ORVANetClientNode::ErrorConstantToString(int, std::string&) { return kNotConnected; }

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

std::string ORVANetClientNode::getApiVersion() const { return {}; }
std::string ORVANetClientNode::getDriverVersion() const { return {}; }
std::string ORVANetClientNode::getFirmwareVersion() const { return {}; }
std::string ORVANetClientNode::getServerVersion() const { return {}; }
std::string ORVANetClientNode::getEnclosureDriverVersion() const { return {}; }
std::string ORVANetClientNode::getEnclosureName(int) const { return {}; }
std::string ORVANetClientNode::getEnclosureSerial(int) const { return {}; }
int32_t ORVANetClientNode::getEnclosureSlotCount(int) const { return 0; }
const ORVANetNodeBoard* ORVANetClientNode::getBoard(int) const { return nullptr; }
std::string ORVANetClientNode::getBoardPropertiesXml(int) const { return {}; }
std::string ORVANetClientNode::getLocalAddress() const { return {}; }
std::string ORVANetClientNode::getLocalNetMask() const { return {}; }
int32_t ORVANetClientNode::getDhcpFlag() const { return 0; }
int32_t ORVANetClientNode::getNodeState() const { return kStateCreated; }

void ORVANetClientNode::unclaim() { m_idle.store(true); }

} // namespace orvanet_api
