#include "orvanet_data_client_node.h"

#include "uni_log.h"
#include "uni_socket.h"
#include "uni_time.h"

#include <chrono>
#include <cstring>
#include <thread>

UNI_LOG_CHANNEL_LOGGER(ondcn)

namespace orvanet_api {

namespace {

constexpr int kSelectTimeout = -8;
constexpr auto kErrorPause = std::chrono::milliseconds(20);

int64_t readSigned64(const uint8_t* at)
{
    uint64_t value = 0;
    for (int i = 7; i >= 0; --i)
        value = (value << 8) | at[i];
    return static_cast<int64_t>(value);
}

} // namespace

ORVANetDataClientNode::ORVANetDataClientNode(uint32_t nodeId, uint32_t boardCount, std::string address,
                                             uni::osal::IfLogger* logger)
    : uni::Thread("ON_DC_Node", true), m_nodeId(nodeId), m_address(std::move(address)), m_logger(logger),
      m_startTicks(uni::readPerformanceCounter())
{
    m_boards.reserve(boardCount);
    for (uint32_t i = 0; i < boardCount; ++i)
        m_boards.push_back(std::make_shared<ORVANetDataClientBoard>());
}

ORVANetDataClientNode::~ORVANetDataClientNode()
{
    m_stopFlag.store(true);
    stop();
}

uint64_t ORVANetDataClientNode::elapsedTicks() const
{
    return uni::readPerformanceCounter() - m_startTicks;
}

void ORVANetDataClientNode::assignSocket(std::shared_ptr<uni::Socket> socket)
{
    UNI_LOG(ondcn, UNI_LOG_DEBUG) << "assignSocket";
    {
        const std::lock_guard<std::mutex> lock(m_socketLock);
        if (getState() != Stopped) {
            // A running node keeps a connection that still works. One whose
            // connection went down takes the new one in its next round, so
            // that a system that reconnected goes on streaming.
            if (!socket || (m_dataSocket && m_dataSocket->isOpen()))
                return;
            if (m_dataSocket)
                m_retired.push_back(m_dataSocket);
            m_dataSocket = std::move(socket);
            m_dataSocket->setContext(this);
            m_socketReplaced = true;
            return;
        }
        m_dataSocket = std::move(socket);
        if (m_dataSocket)
            m_dataSocket->setContext(this);
        m_socketReplaced = true;
    }
    m_stopFlag.store(false);
    start();
}

void ORVANetDataClientNode::takeReplacedSocket()
{
    std::vector<std::shared_ptr<uni::Socket>> retired;
    std::shared_ptr<uni::Socket> socket;
    {
        const std::lock_guard<std::mutex> lock(m_socketLock);
        if (!m_socketReplaced)
            return;
        m_socketReplaced = false;
        socket = m_dataSocket;
        retired.swap(m_retired);
    }
    m_selector.clear();
    for (const auto& old : retired)
        old->close();
    if (socket && socket->isOpen())
        m_selector.add(socket.get());
}

void ORVANetDataClientNode::close()
{
    UNI_LOG(ondcn, UNI_LOG_DEBUG) << "close";
    m_stopFlag.store(true);
    stop();
}

void ORVANetDataClientNode::closeSocket()
{
    UNI_LOG(ondcn, UNI_LOG_DEBUG) << "closeSocket";
    const std::lock_guard<std::mutex> lock(m_socketLock);
    if (m_dataSocket && m_dataSocket->isOpen())
        m_dataSocket->close();
}

bool ORVANetDataClientNode::isDataSocket(const uni::Socket* socket) const
{
    const std::lock_guard<std::mutex> lock(m_socketLock);
    return socket && socket == m_dataSocket.get();
}

ORVANetDataClientBoard* ORVANetDataClientNode::board(uint32_t index) const
{
    return index < m_boards.size() ? m_boards[index].get() : nullptr;
}

bool ORVANetDataClientNode::anyBoard(bool (ORVANetDataClientBoard::*running)() const) const
{
    for (const auto& b : m_boards) {
        if (((*b).*running)())
            return true;
    }
    return false;
}

void ORVANetDataClientNode::startAcquisition(uint32_t index)
{
    UNI_LOG(ondcn, UNI_LOG_DEBUG) << "startAcquisition " << index;
    if (ORVANetDataClientBoard* b = board(index)) {
        b->start();
        m_dataRunning.store(true);
    }
}

void ORVANetDataClientNode::stopAcquisition(uint32_t index)
{
    UNI_LOG(ondcn, UNI_LOG_DEBUG) << "stopAcquisition " << index;
    if (ORVANetDataClientBoard* b = board(index)) {
        b->stop();
        m_dataRunning.store(anyBoard(&ORVANetDataClientBoard::isDataRunning));
    }
}

void ORVANetDataClientNode::startCan(uint32_t index)
{
    if (ORVANetDataClientBoard* b = board(index)) {
        b->startCan();
        m_canRunning.store(true);
    }
}

void ORVANetDataClientNode::stopCan(uint32_t index)
{
    if (ORVANetDataClientBoard* b = board(index)) {
        b->stopCan();
        m_canRunning.store(anyBoard(&ORVANetDataClientBoard::isCanRunning));
    }
}

void ORVANetDataClientNode::startUart(uint32_t index)
{
    if (ORVANetDataClientBoard* b = board(index)) {
        b->startUart();
        m_uartRunning.store(true);
    }
}

void ORVANetDataClientNode::stopUart(uint32_t index)
{
    if (ORVANetDataClientBoard* b = board(index)) {
        b->stopUart();
        m_uartRunning.store(anyBoard(&ORVANetDataClientBoard::isUartRunning));
    }
}

void ORVANetDataClientNode::openCan(uint32_t index)
{
    if (ORVANetDataClientBoard* b = board(index))
        b->openCan();
}

void ORVANetDataClientNode::closeCan(uint32_t index)
{
    if (ORVANetDataClientBoard* b = board(index))
        b->closeCan();
}

void ORVANetDataClientNode::openUart(uint32_t index)
{
    if (ORVANetDataClientBoard* b = board(index))
        b->openUart();
}

void ORVANetDataClientNode::closeUart(uint32_t index)
{
    if (ORVANetDataClientBoard* b = board(index))
        b->closeUart();
}

int ORVANetDataClientNode::configureData(uint32_t index, int32_t firstValue, uint32_t scanSize, uint64_t ringSize,
                                         int32_t blockSize)
{
    ORVANetDataClientBoard* b = board(index);
    return b ? b->configureData(firstValue, scanSize, ringSize, blockSize) : VTPXI_ERR_BOARD_NOT_FOUND;
}

int ORVANetDataClientNode::getAvailableScans(uint32_t index, uint64_t& count)
{
    ORVANetDataClientBoard* b = board(index);
    return b ? b->availableScans(count) : VTPXI_ERR_BOARD_NOT_FOUND;
}

int ORVANetDataClientNode::getReadPosition(uint32_t index, uint64_t& address)
{
    ORVANetDataClientBoard* b = board(index);
    return b ? b->readPosition(address) : VTPXI_ERR_BOARD_NOT_FOUND;
}

int ORVANetDataClientNode::getDataStart(uint32_t index, uint64_t& address)
{
    ORVANetDataClientBoard* b = board(index);
    return b ? b->dataStart(address) : VTPXI_ERR_BOARD_NOT_FOUND;
}

int ORVANetDataClientNode::getDataEnd(uint32_t index, uint64_t& address)
{
    ORVANetDataClientBoard* b = board(index);
    return b ? b->dataEnd(address) : VTPXI_ERR_BOARD_NOT_FOUND;
}

int ORVANetDataClientNode::freeData(uint32_t index, uint64_t scans)
{
    ORVANetDataClientBoard* b = board(index);
    return b ? b->freeData(scans) : VTPXI_ERR_BOARD_NOT_FOUND;
}

int ORVANetDataClientNode::readCan(uint32_t index, uint32_t& count, uint8_t*& readPointer, uint8_t*& storageBegin,
                                   uint8_t*& storageEnd, bool wrap)
{
    ORVANetDataClientBoard* b = board(index);
    return b ? b->readCan(count, readPointer, storageBegin, storageEnd, wrap) : VTPXI_ERR_BOARD_NOT_FOUND;
}

int ORVANetDataClientNode::freeCan(uint32_t index, uint32_t frames)
{
    ORVANetDataClientBoard* b = board(index);
    return b ? b->freeCan(frames) : VTPXI_ERR_BOARD_NOT_FOUND;
}

int ORVANetDataClientNode::readUart(uint32_t index, uint32_t& count, uint8_t*& readPointer, uint8_t*& storageBegin,
                                    uint8_t*& storageEnd, bool wrap)
{
    ORVANetDataClientBoard* b = board(index);
    return b ? b->readUart(count, readPointer, storageBegin, storageEnd, wrap) : VTPXI_ERR_BOARD_NOT_FOUND;
}

int ORVANetDataClientNode::freeUart(uint32_t index, uint32_t records)
{
    ORVANetDataClientBoard* b = board(index);
    return b ? b->freeUart(records) : VTPXI_ERR_BOARD_NOT_FOUND;
}

int ORVANetDataClientNode::getSamplePosition(uint32_t index, int64_t& position)
{
    ORVANetDataClientBoard* b = board(index);
    return b ? b->samplePosition(elapsedTicks(), position) : VTPXI_ERR_BOARD_NOT_FOUND;
}

uint64_t ORVANetDataClientNode::getSampleCount(uint32_t index) const
{
    const ORVANetDataClientBoard* b = board(index);
    return b ? b->sampleCount() : 0;
}

void ORVANetDataClientNode::writeLine(const std::string& line)
{
    if (m_logger)
        m_logger->log(line);
}

void ORVANetDataClientNode::run()
{
    {
        const std::lock_guard<std::mutex> lock(m_socketLock);
        m_socketReplaced = true;
    }
    m_selector.clear();
    const uni::osal::SocketSelector::Timeout timeout{0, static_cast<int32_t>(kSelectWaitUs)};
    while (!m_stopFlag.load() && getState() == Running) {
        takeReplacedSocket();
        uni::Socket* ready = nullptr;
        const int selected = m_selector.nextReadable(&ready, &timeout);
        if (selected == 0 && ready)
            handlePacket(ready);
        else if (selected != 0 && selected != kSelectTimeout)
            std::this_thread::sleep_for(kErrorPause);
    }
    m_selector.clear();
    closeSocket();
    std::vector<std::shared_ptr<uni::Socket>> retired;
    {
        const std::lock_guard<std::mutex> lock(m_socketLock);
        retired.swap(m_retired);
    }
    for (const auto& old : retired)
        old->close();
}

void ORVANetDataClientNode::handlePacket(uni::Socket* socket)
{
    std::string line = "##DC## NODE ";
    line += std::to_string(m_nodeId);
    uint8_t index = 0;
    uint32_t counter = 0;
    uint8_t flags = 0;
    // However slowly a peer sends, one frame holds the thread for a
    // bounded time.
    socket->setDeadline(std::chrono::steady_clock::now() + std::chrono::milliseconds(kFrameDeadlineMs));
    const int n = readDataPacket(socket, index, m_rxBuffer, counter, flags);
    socket->clearDeadline();
    if (n <= 0) {
        UNI_LOG(ondcn, UNI_LOG_INFO) << "receiveDataBlock error = " << n;
        m_selector.remove(socket);
        {
            // Under the lock: assignSocket tells a connection that went
            // down by its closed descriptor.
            const std::lock_guard<std::mutex> lock(m_socketLock);
            socket->close();
        }
        line += ": connection down: ";
        line += std::to_string(n);
        writeLine(line);
        return;
    }
    line += "::BOARD ";
    line += std::to_string(index);
    if (ORVANetDataClientBoard* b = board(index))
        dispatch(*b, index, flags, counter, static_cast<uint32_t>(n), line);
    writeLine(line);
}

void ORVANetDataClientNode::dispatch(ORVANetDataClientBoard& b, uint8_t index, uint8_t flags, uint32_t counter,
                                     uint32_t length, std::string& line)
{
    const uint8_t* payload = m_rxBuffer.data();
    switch (flags & 0x0F) {
    case kStreamData: {
        const uint64_t elapsed = elapsedTicks();
        if (!b.putData(payload, length, counter, line))
            sendOverflowReport(index, kDataOverflow, line);
        if (m_serverVersion.load() < kTimePointVersion)
            b.addTimePoint(static_cast<int64_t>(b.sampleCount()), elapsed);
        break;
    }
    case kStreamStatus:
        if (counter == kTimePoint) {
            // The sample count is the payload's first 8 bytes; a shorter
            // payload carries none.
            if (length < 8) {
                UNI_LOG(ondcn, UNI_LOG_DEBUG) << "time point of board " << int{index} << " without a sample count ("
                                              << length << " bytes) ignored";
                break;
            }
            b.addTimePoint(readSigned64(payload), elapsedTicks());
        } else {
            line += "::BOARD ";
            b.reportServerOverflow(counter, line);
        }
        break;
    case kStreamCan:
        if (!b.putCan(payload, length, counter, line))
            sendOverflowReport(index, kCanOverflow, line);
        break;
    case kStreamUart:
        if (!b.putUart(payload, length, counter, line))
            sendOverflowReport(index, kUartOverflow, line);
        break;
    default:
        break;
    }
}

void ORVANetDataClientNode::sendOverflowReport(uint8_t index, uint32_t code, std::string& line)
{
    m_txBuffer.assign(kDataHeaderSize + kStatusReportPayload, 0);
    writeDataPacket(m_txBuffer, index, kStatusReportPayload, code, kStatusReportFlags, 0);
    std::shared_ptr<uni::Socket> socket;
    {
        const std::lock_guard<std::mutex> lock(m_socketLock);
        socket = m_dataSocket;
    }
    // A report that cannot be sent is not reported: the connection's
    // failure shows on the next read.
    if (socket && socket->isOpen())
        socket->send(m_txBuffer.data(), static_cast<uint32_t>(m_txBuffer.size()));
    line += " !! ring buffer overflow !!";
}

} // namespace orvanet_api
