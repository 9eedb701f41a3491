#include "orvan_client_node_wrapper.h"

#include "uni_log.h"
#include "uni_osal_result.h"
#include "vtpxi_api_loader.h"

#include <charconv>
#include <chrono>
#include <climits>
#include <cstring>
#include <thread>

UNI_LOG_CHANNEL_LOGGER(orvanetapi)

namespace orvanet_api {

namespace {

constexpr int kNotBound = ORVANET_NODE_API_NOT_BOUND;
constexpr int kHardwareInUse = 1;
constexpr int kBufferTooSmall = 230001;
constexpr int kInternalError = 100010;
constexpr int kDriverInitAttempts = 3;

// Calls one export under the loader's shared call lock; 2 when it is not bound.
template <class Entry, class... Args>
int callExport(Entry vtpxi_api_functions::*entry, Args... args)
{
    const vtpxi_api_guard api;
    const auto function = api.functions().*entry;
    return function ? function(args...) : kNotBound;
}

} // namespace

ORVANetLocalClientNode::ORVANetLocalClientNode(uint32_t nodeId, bool simulation)
    : m_nodeId(nodeId), m_simulation(simulation)
{
}

ORVANetLocalClientNode::~ORVANetLocalClientNode() = default;

uint32_t ORVANetLocalClientNode::getNodeId() { return m_nodeId; }

int ORVANetLocalClientNode::loadApi()
{
    const int level = vtpxi_api_load();
    if (level == 0) {
        UNI_LOG(orvanetapi, UNI_LOG_ERROR) << "Unable to load " << vtpxi_api_library_name();
        return 0;
    }
    // A node counts once, however often it loads.
    if (m_holdsLibrary)
        vtpxi_api_unload();
    m_holdsLibrary = true;
    return level;
}

int ORVANetLocalClientNode::initDriver(int* count)
{
    int answered = 0;
    const int result = startDriver(&answered);
    if (count)
        *count = answered;
    return result;
}

int ORVANetLocalClientNode::deinitDriver()
{
    callExport(&vtpxi_api_functions::VantDriverDeInit);
    return 0;
}

int ORVANetLocalClientNode::connect()
{
    if (loadApi() == 0)
        return kNotBound;

    int count = 0;
    const int init = ORVANetLocalClientNode::initDriver(&count);
    if (init > 0)
        return init;
    const int enclosures = readEnclosureCount();
    if (enclosures > 0) {
        release();
        return enclosures;
    }
    return 0;
}

int ORVANetLocalClientNode::startDriver(int* answered)
{
    int count = 0;
    int result = 0;
    for (int attempt = 0; attempt < kDriverInitAttempts; ++attempt) {
        result = callExport(&vtpxi_api_functions::VantDriverInit, &count);
        if (result == 0)
            break;
        if (result == kHardwareInUse) {
            UNI_LOG(orvanetapi, UNI_LOG_WARNING) << "Hardware already in use. Will try again in 1 second.";
            std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        }
    }
    *answered = count;
    if (result > 0) {
        UNI_LOG(orvanetapi, UNI_LOG_ERROR) << "Error " << result << " in VantDriverInit";
        release();
        return result;
    }
    if (result < 0)
        UNI_LOG(orvanetapi, UNI_LOG_ERROR) << "Warning " << result << " in VantDriverInit";
    if (count > 0) {
        m_boardCount = count;
        m_simulation = false;
    } else if (count < 0) {
        m_boardCount = count == INT_MIN ? INT_MAX : -count;
        m_simulation = true;
    } else {
        m_boardCount = 0;
        m_simulation = false;
        UNI_LOG(orvanetapi, UNI_LOG_WARNING) << "Warning no ORVAN boards detected";
    }
    m_connected = true;
    return result;
}

int ORVANetLocalClientNode::readEnclosureCount()
{
    std::string text;
    const int result = GetParamStruct_str("System", "EnclosureCount", text);
    if (result > 0)
        return result;
    unsigned value = 0;
    const char* end = text.data() + text.size();
    const auto [next, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc() || next != end || value > INT_MAX)
        return kInternalError;
    m_enclosureCount = static_cast<int>(value);
    return result;
}

void ORVANetLocalClientNode::release()
{
    // The loader de-initialises the device API when the last user leaves, so
    // another connected local node keeps working.
    if (m_holdsLibrary)
        vtpxi_api_unload();
    m_holdsLibrary = false;
    m_connected = false;
    m_boardCount = 0;
}

void ORVANetLocalClientNode::disconnect() { release(); }

bool ORVANetLocalClientNode::isConnected() { return m_connected; }
bool ORVANetLocalClientNode::isRemoved() { return false; }
bool ORVANetLocalClientNode::isOnline() { return true; }
int ORVANetLocalClientNode::getBoardCount() { return m_boardCount; }
bool ORVANetLocalClientNode::isSimulation() { return m_simulation; }
bool ORVANetLocalClientNode::isLocal() { return true; }
std::string ORVANetLocalClientNode::getAddress() { return {}; }
std::string ORVANetLocalClientNode::getNetMask() { return {}; }
std::string ORVANetLocalClientNode::getEnclosureSerial() { return {}; }

int ORVANetLocalClientNode::setName(const std::string& name)
{
    m_name = name;
    return 0;
}

std::string ORVANetLocalClientNode::getName() { return m_name; }

int ORVANetLocalClientNode::setRecording(bool recording)
{
    m_recording = recording;
    return 0;
}

bool ORVANetLocalClientNode::getRecording() { return m_recording; }
int ORVANetLocalClientNode::getEnclosureCount() { return m_enclosureCount; }
uint32_t ORVANetLocalClientNode::getSyncState() { return ORVANET_SYNC_MASTER; }

// A local system has no server to restart and no network settings to change.
int ORVANetLocalClientNode::restartServer() { return 0; }
int ORVANetLocalClientNode::rebootSystem() { return 0; }
int ORVANetLocalClientNode::setIpConfig(int, const std::string&, const std::string&) { return 0; }

int ORVANetLocalClientNode::SetParam_i32(int board, int command, int value)
{
    return callExport(&vtpxi_api_functions::VantSetParam_i32, board, command, value);
}

int ORVANetLocalClientNode::GetParam_i32(int board, int command, int* value)
{
    return callExport(&vtpxi_api_functions::VantGetParam_i32, board, command, value);
}

int ORVANetLocalClientNode::SetParam_i64(int board, int command, int64_t value)
{
    return callExport(&vtpxi_api_functions::VantSetParam_i64, board, command, value);
}

int ORVANetLocalClientNode::GetParam_i64(int board, int command, int64_t* value)
{
    return callExport(&vtpxi_api_functions::VantGetParam_i64, board, command, value);
}

int ORVANetLocalClientNode::SetParamStruct_str(const std::string& target, const std::string& item,
                                               const std::string& value)
{
    return callExport(&vtpxi_api_functions::VantSetParamStruct_str, target.c_str(), item.c_str(), value.c_str());
}

int ORVANetLocalClientNode::GetParamStruct_str(const std::string& target, const std::string& item,
                                               std::string& value)
{
    return readString(ReadKind::Struct, target, item, value);
}

int ORVANetLocalClientNode::GetParamStruct_strLEN(const std::string& target, const std::string& item, int* length)
{
    return callExport(&vtpxi_api_functions::VantGetParamStruct_strLEN, target.c_str(), item.c_str(), length);
}

int ORVANetLocalClientNode::SetParamXML_str(const std::string& target, const std::string& item,
                                            const std::string& document)
{
    return callExport(&vtpxi_api_functions::VantSetParamXML_str, target.c_str(), item.c_str(), document.c_str());
}

int ORVANetLocalClientNode::GetParamXML_str(const std::string& target, const std::string& item,
                                            std::string& document)
{
    return readString(ReadKind::Xml, target, item, document);
}

int ORVANetLocalClientNode::GetParamXML_strLEN(const std::string& target, const std::string& item, int* length)
{
    return callExport(&vtpxi_api_functions::VantGetParamXML_strLEN, target.c_str(), item.c_str(), length);
}

int ORVANetLocalClientNode::readString(ReadKind kind, const std::string& target, const std::string& item,
                                       std::string& value)
{
    const std::lock_guard answerLock(m_answerLock);
    const vtpxi_api_guard api;
    const bool xml = kind == ReadKind::Xml;
    if (xml ? !api->VantGetParamXML_str || !api->VantGetParamXML_strLEN
            : !api->VantGetParamStruct_str || !api->VantGetParamStruct_strLEN)
        return kNotBound;

    // The caller's text is the input of the call.
    if (m_answer.size() < value.size() + 1)
        m_answer.resize(value.size() + 1);
    std::memcpy(m_answer.data(), value.c_str(), value.size() + 1);

    const auto read = [&] {
        return xml ? api->VantGetParamXML_str(target.c_str(), item.c_str(), m_answer.data(),
                                              static_cast<uint32_t>(std::min<size_t>(m_answer.size(), UINT32_MAX)))
                   : api->VantGetParamStruct_str(target.c_str(), item.c_str(), m_answer.data(), m_answer.size());
    };
    int result = read();
    while (result == kBufferTooSmall) {
        int length = 0;
        const int lengthResult = xml ? api->VantGetParamXML_strLEN(target.c_str(), item.c_str(), &length)
                                     : api->VantGetParamStruct_strLEN(target.c_str(), item.c_str(), &length);
        if (lengthResult != 0) {
            result = lengthResult;
            break;
        }
        // A length that fits the buffer already cannot end the loop.
        if (length < 0 || static_cast<size_t>(length) + 1 <= m_answer.size())
            break;
        m_answer.resize(static_cast<size_t>(length) + 1);
        result = read();
    }
    if (result <= 0)
        value.assign(m_answer.data(), strnlen(m_answer.data(), m_answer.size()));
    return result;
}

int ORVANetLocalClientNode::ErrorConstantToString(int code, std::string& text)
{
    const vtpxi_api_guard api;
    if (!api->VantErrorConstantToString)
        return kNotBound;
    const char* constant = api->VantErrorConstantToString(code);
    if (constant)
        text = constant;
    return 0;
}

int ORVANetLocalClientNode::OpenCAN(int board) { return callExport(&vtpxi_api_functions::VantOpenCAN, board); }
int ORVANetLocalClientNode::CloseCAN(int board) { return callExport(&vtpxi_api_functions::VantCloseCAN, board); }

int ORVANetLocalClientNode::StartCAN(int board, int channel)
{
    return callExport(&vtpxi_api_functions::VantStartCAN, board, channel);
}

int ORVANetLocalClientNode::StopCAN(int board, int channel)
{
    return callExport(&vtpxi_api_functions::VantStopCAN, board, channel);
}

int ORVANetLocalClientNode::ReadCAN(int board, BOARD_CAN_FRAME* frames, int* count)
{
    if (!count)
        return callExport(&vtpxi_api_functions::VantReadCAN, board, frames, 0, count);
    return callExport(&vtpxi_api_functions::VantReadCAN, board, frames, *count, count);
}

int ORVANetLocalClientNode::ReadCANRawFrame(int board, BOARD_CAN_RAW_FRAME** frames, int* count)
{
    return callExport(&vtpxi_api_functions::VantReadCANRawFrame, board, frames, count);
}

int ORVANetLocalClientNode::FreeFramesCAN(int board, int count)
{
    return callExport(&vtpxi_api_functions::VantFreeFramesCAN, board, count);
}

int ORVANetLocalClientNode::WriteCAN(int board, const BOARD_CAN_FRAME* frames, int* count)
{
    // The export only reads the frames; its parameter is not const.
    auto* writable = const_cast<BOARD_CAN_FRAME*>(frames);
    return callExport(&vtpxi_api_functions::VantWriteCAN, board, writable, count ? *count : 0, count);
}

int ORVANetLocalClientNode::ErrorCntCAN(int board, int channel, int* errorCount)
{
    return callExport(&vtpxi_api_functions::VantErrorCntCAN, board, channel, errorCount);
}

int ORVANetLocalClientNode::OpenDmaUart(int board)
{
    return callExport(&vtpxi_api_functions::VantOpenDmaUart, board);
}

int ORVANetLocalClientNode::CloseDmaUart(int board)
{
    return callExport(&vtpxi_api_functions::VantCloseDmaUart, board);
}

int ORVANetLocalClientNode::StartDmaUart(int board, int channel)
{
    return callExport(&vtpxi_api_functions::VantStartDmaUart, board, channel);
}

int ORVANetLocalClientNode::StopDmaUart(int board, int channel)
{
    return callExport(&vtpxi_api_functions::VantStopDmaUart, board, channel);
}

int ORVANetLocalClientNode::ReadDmaUart(int board, UartFrame* frames, int* count)
{
    return callExport(&vtpxi_api_functions::VantReadDmaUart, board, frames, count ? *count : 0, count);
}

int ORVANetLocalClientNode::ReadDmaUartRawFrame(int board, UartRawFrame** frames, int* count)
{
    return callExport(&vtpxi_api_functions::VantReadDmaUartRawFrame, board, frames, count);
}

int ORVANetLocalClientNode::FreeDmaUartRawFrame(int board, int count)
{
    return callExport(&vtpxi_api_functions::VantFreeDmaUartRawFrame, board, count);
}

int ORVANetLocalClientNode::WriteDmaUart(int board, const UartFrame* frames, int* count)
{
    auto* writable = const_cast<UartFrame*>(frames);
    return callExport(&vtpxi_api_functions::VantWriteDmaUart, board, writable, count ? *count : 0, count);
}

namespace util {

namespace {

std::string makeTarget(const char* prefix, uint32_t number, std::optional<std::string_view> sub)
{
    std::string target = prefix + std::to_string(number);
    if (sub && !sub->empty()) {
        target += '/';
        target += *sub;
    }
    return target;
}

} // namespace

std::string makeBoardTarget(uint32_t board, std::optional<std::string_view> sub)
{
    return makeTarget("BoardID", board, sub);
}

std::string makeEnclosureTarget(uint32_t enclosure, std::optional<std::string_view> sub)
{
    return makeTarget("EnclosureId", enclosure, sub);
}

int getBoardStruct(ORVANetIfClientNode& node, uint32_t board, std::optional<std::string_view> sub,
                   const std::string& item, std::string& answer)
{
    answer.clear();
    return node.GetParamStruct_str(makeBoardTarget(board, sub), item, answer);
}

int getEnclosureStruct(ORVANetIfClientNode& node, uint32_t enclosure, std::optional<std::string_view> sub,
                       const std::string& item, std::string& answer)
{
    answer.clear();
    return node.GetParamStruct_str(makeEnclosureTarget(enclosure, sub), item, answer);
}

int setBoardStruct(ORVANetIfClientNode& node, uint32_t board, std::optional<std::string_view> sub,
                   const std::string& item, const std::string& value)
{
    const int count = node.getBoardCount();
    if (count <= 0 || board >= static_cast<uint32_t>(count))
        return uni::ERR_UNI_OSAL_ERROR;
    return node.SetParamStruct_str(makeBoardTarget(board, sub), item, value);
}

int getParamStruct(ORVANetIfClientNode& node, const std::string& target, const std::string& item,
                   std::string& answer)
{
    return node.GetParamStruct_str(target, item, answer);
}

int setParamStruct(ORVANetIfClientNode& node, const std::string& target, const std::string& item,
                   const std::string& value)
{
    return node.SetParamStruct_str(target, item, value);
}

int setParamXml(ORVANetIfClientNode& node, const std::string& target, const std::string& item,
                const std::string& document)
{
    return node.SetParamXML_str(target, item, document);
}

int getParamI32(ORVANetIfClientNode& node, int board, int command, int* value)
{
    return node.GetParam_i32(board, command, value);
}

int setParamI32(ORVANetIfClientNode& node, int board, int command, int value)
{
    return node.SetParam_i32(board, command, value);
}

int restartServer(ORVANetIfClientNode& node) { return node.restartServer(); }
int rebootSystem(ORVANetIfClientNode& node) { return node.rebootSystem(); }

int setIpConfig(ORVANetIfClientNode& node, int mode, const std::string& address, const std::string& netmask)
{
    return node.setIpConfig(mode, address, netmask);
}

} // namespace util
} // namespace orvanet_api
