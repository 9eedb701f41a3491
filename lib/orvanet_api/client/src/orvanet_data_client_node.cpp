/*
 * Receives one node's data connection on a thread of its own and spreads the frames over the
 * node's boards, while calls from other threads reach the same boards by index. Each round of the
 * thread takes over a replaced socket, waits for input, receives what has arrived and handles the
 * complete frames. A frame normally passes through the receive buffer; a large DATA block that is
 * still incomplete is instead received straight into space reserved in the board's ring and
 * committed at its end. The receive state belongs to the thread alone, and the socket shared with
 * other threads is guarded by m_socketLock. The thread outlives a lost connection and goes on when
 * assignSocket brings a new one.
 */
#include "orvanet_data_client_node.h"

#include "orvanet_bytes.h"

#include "uni_log.h"
#include "uni_osal_result.h"
#include "uni_socket.h"
#include "uni_time.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

UNI_LOG_CHANNEL_LOGGER(ondcn)

namespace orvanet_api {

namespace {

// Also what a receive gives when nothing has arrived, and the reason logged when a frame misses
// its deadline.
constexpr int kSelectTimeout = -8;
// Keeps a wait that fails at once from turning the loop into a busy one.
constexpr auto kErrorPause = std::chrono::milliseconds(20);

// Reads 8 bytes, lowest first: 01 02 followed by six zeros gives 513. The caller makes sure that 8
// bytes are there.
int64_t readSigned64(const uint8_t* at)
{
    uint64_t value = 0;
    for (int i = 7; i >= 0; --i)
        value = (value << 8) | at[i];
    return static_cast<int64_t>(value);
}

} // namespace

// Creates the boards but does not start the thread; the first assignSocket does. No method here
// adds or removes boards later, so board() can look them up without a lock. The tick count taken
// here is the origin of all elapsed times of this node.
ORVANetDataClientNode::ORVANetDataClientNode(uint32_t nodeId, uint32_t boardCount, std::string address,
                                             uni::osal::IfLogger* logger)
    : uni::Thread("ON_DC_Node", true), m_nodeId(nodeId), m_address(std::move(address)), m_logger(logger),
      m_linePrefix("##DC## NODE " + std::to_string(nodeId)), m_startTicks(uni::readPerformanceCounter())
{
    m_boards.reserve(boardCount);
    for (uint32_t i = 0; i < boardCount; ++i)
        m_boards.push_back(std::make_shared<ORVANetDataClientBoard>());
}

ORVANetDataClientNode::~ORVANetDataClientNode()
{
    // The thread uses the members of this object, so it is told to end before they are destroyed.
    m_stopFlag.store(true);
    stop();
}

// In raw performance counter ticks, not in a unit of time.
uint64_t ORVANetDataClientNode::elapsedTicks() const
{
    return uni::readPerformanceCounter() - m_startTicks;
}

// On a stopped node this sets the socket and starts the thread. On a running one it only leaves
// the new socket for the thread to pick up, and a null socket or one offered while the old still
// works is ignored.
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
            // The selector and m_reading may still hold a plain pointer to the old socket, so it
            // has to live until the thread has let go of it.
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
    // Has to come before the start, or run would leave its loop at once. The start itself lies
    // outside the lock, because the first thing run does is take it.
    m_stopFlag.store(false);
    start();
}

// Runs on the node's thread, the only one that touches the selector and the receive state. The
// lock is held just to take the pointers over; the closing is done without it.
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
    // The plain pointers go before the old sockets are closed and released.
    m_selector.clear();
    m_reading = nullptr;
    // The rest of a frame from the old connection would otherwise be taken for the start of the
    // new stream.
    resetReceive();
    for (const auto& old : retired)
        old->close();
    // With no open socket the selector stays empty, and the loop goes round until another one is
    // assigned.
    if (socket && socket->isOpen()) {
        m_selector.add(socket.get());
        m_reading = socket.get();
    }
}

// The socket is not closed here: run closes it when its loop has ended.
void ORVANetDataClientNode::close()
{
    UNI_LOG(ondcn, UNI_LOG_DEBUG) << "close";
    m_stopFlag.store(true);
    stop();
}

// The closed socket stays in m_dataSocket, and by its closed state assignSocket knows that a new
// one may take its place.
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
    // Without the first test, null would match a node that has no socket.
    return socket && socket == m_dataSocket.get();
}

// The index may come from a packet's header as well as from a caller, so one beyond the boards
// gives null, which the callers here check.
ORVANetDataClientBoard* ORVANetDataClientNode::board(uint32_t index) const
{
    return index < m_boards.size() ? m_boards[index].get() : nullptr;
}

// Used after a stop to work out the node's flag again: with boards 0 and 1 running, stopping board
// 0 leaves it true.
bool ORVANetDataClientNode::anyBoard(bool (ORVANetDataClientBoard::*running)() const) const
{
    for (const auto& b : m_boards) {
        if (((*b).*running)())
            return true;
    }
    return false;
}

// An index without a board is ignored, as in the other start, stop, open and close calls, which
// have no result to report it with.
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
        // Asked of the boards again instead of just cleared, since another one may still be
        // acquiring.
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
        // The board has to be stopped before this, or it would count itself as running.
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

// Like the other calls with a result, this one returns VTPXI_ERR_BOARD_NOT_FOUND for an unknown
// index and then leaves the output arguments as they were.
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

// Estimates the position at the moment of the call, with ticks from the same origin as the time
// points that feed the board's fit.
int ORVANetDataClientNode::getSamplePosition(uint32_t index, int64_t& position)
{
    ORVANetDataClientBoard* b = board(index);
    return b ? b->samplePosition(elapsedTicks(), position) : VTPXI_ERR_BOARD_NOT_FOUND;
}

// 0 may mean an unknown board as well as one that has no samples yet.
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

// The thread's body. The wait has a time limit, so a stop or a replaced socket is noticed even if
// nothing arrives. On the way out it closes the current socket and those still waiting to be
// retired.
void ORVANetDataClientNode::run()
{
    {
        const std::lock_guard<std::mutex> lock(m_socketLock);
        // The selector is empty after a start, so the socket already assigned is treated as a new
        // one and added in the first round.
        m_socketReplaced = true;
    }
    m_selector.clear();
    m_reading = nullptr;
    const uni::osal::SocketSelector::Timeout timeout{0, static_cast<int32_t>(kSelectWaitUs)};
    while (!m_stopFlag.load() && getState() == Running) {
        takeReplacedSocket();
        uni::Socket* ready = nullptr;
        const int selected = m_selector.nextReadable(&ready, &timeout);
        if (selected == 0 && ready)
            handleReadable(ready);
        else if (selected != 0 && selected != kSelectTimeout)
            std::this_thread::sleep_for(kErrorPause);
        // However slowly a peer sends, one frame holds the connection for
        // a bounded time from its first byte.
        if (m_framePending && m_reading && std::chrono::steady_clock::now() >= m_frameDeadline)
            connectionDown(m_reading, kSelectTimeout);
    }
    // Emptied before the sockets are closed, as in takeReplacedSocket.
    m_selector.clear();
    m_reading = nullptr;
    resetReceive();
    closeSocket();
    std::vector<std::shared_ptr<uni::Socket>> retired;
    {
        const std::lock_guard<std::mutex> lock(m_socketLock);
        // A socket may have been retired after the last round took the list.
        retired.swap(m_retired);
    }
    for (const auto& old : retired)
        old->close();
}

// Forgets a half received frame. A direct block needs nothing more: its bytes were not committed,
// so the reader never saw them.
void ORVANetDataClientNode::resetReceive()
{
    m_rxBegin = m_rxEnd = 0;
    m_direct.active = false;
    m_framePending = false;
}

// Ends this connection but not the thread, which then waits for assignSocket. A result of 0 stands
// for a closed connection or a block of length 0, other values for an error or a missed deadline.
void ORVANetDataClientNode::connectionDown(uni::Socket* socket, int result)
{
    UNI_LOG(ondcn, UNI_LOG_INFO) << "receiveDataBlock error = " << result;
    // Taken out while the descriptor is still open.
    m_selector.remove(socket);
    if (m_reading == socket)
        m_reading = nullptr;
    resetReceive();
    {
        // Under the lock: assignSocket tells a connection that went down
        // by its closed descriptor.
        const std::lock_guard<std::mutex> lock(m_socketLock);
        socket->close();
    }
    std::string& line = startLine();
    line += ": connection down: ";
    line += std::to_string(result);
    writeLine(line);
}

// Reuses one string, so that its memory serves packet after packet. The reference is good until
// the next call, so only one line can be in the making.
std::string& ORVANetDataClientNode::startLine()
{
    m_line.assign(m_linePrefix);
    return m_line;
}

void ORVANetDataClientNode::handleReadable(uni::Socket* socket)
{
    // What arrived is taken until nothing more has; a bounded number of
    // rounds, so that a peer that never pauses still lets the thread see a
    // stop or a replaced connection.
    constexpr int kRounds = 64;
    for (int round = 0; round < kRounds; ++round) {
        // Remembered before the receive, to tell a frame that begins now from one already in
        // progress.
        const bool wasPending = m_framePending;
        const int received = receiveArrived(socket);
        if (received == kSelectTimeout || received == uni::osal::OSAL_EAGAIN)
            return;
        // 0 is the peer's orderly close, a negative value an error; both end the connection.
        if (received <= 0) {
            connectionDown(socket, received);
            return;
        }
        // If two and a half frames arrive, m_frames goes up by 2 and the half one gets a new
        // deadline. If the next receive brings only a little more of it, the count stays and so
        // does the deadline.
        const uint64_t framesBefore = m_frames;
        const int handled = handleFrames();
        if (handled <= 0) {
            connectionDown(socket, handled);
            return;
        }
        // A frame started: its deadline runs from now (its first byte came
        // with this receive at the latest). One still in progress keeps
        // its deadline.
        const bool completedOne = m_frames != framesBefore;
        m_framePending = m_direct.active || m_rxBegin != m_rxEnd;
        if (m_framePending && (!wasPending || completedOne))
            m_frameDeadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kFrameDeadlineMs);
    }
}

namespace {

// The parts of the reserved spans from offset on, for count bytes.
int reservedParts(const ORVANetDataClientBoard::Reservation& r, uint32_t offset, uint32_t count, iovec* parts)
{
    int n = 0;
    // With spans of 10 and 20 bytes, offset 4 and count 15 give 6 bytes from the first and 9 from
    // the second. An offset of 12 skips the first and begins 2 bytes into the second. There may be
    // two parts, so the array needs room for both.
    if (offset < r.firstLength) {
        const uint32_t take = std::min(count, r.firstLength - offset);
        parts[n++] = {r.first + offset, take};
        count -= take;
        offset = r.firstLength;
    }
    if (count > 0)
        parts[n++] = {r.second + (offset - r.firstLength), count};
    return n;
}

} // namespace

// Does one receive and returns its result. Without a direct block everything goes to the buffer;
// with one, the missing bytes go to the ring and whatever follows, such as the digest or the next
// header, to the buffer.
int ORVANetDataClientNode::receiveArrived(uni::Socket* socket)
{
    // Nothing is left over, so starting again at the front gives the full room without moving
    // bytes.
    if (m_rxBegin == m_rxEnd)
        m_rxBegin = m_rxEnd = 0;
    if (m_rxBuffer.size() < kReceiveBufferSize)
        m_rxBuffer.resize(kReceiveBufferSize);
    // A frame begun near the end moves to the front, so that it can be
    // completed in place.
    if (m_rxBegin > 0 && m_rxBuffer.size() - m_rxEnd < kDirectTail + kDigestSize) {
        std::memmove(m_rxBuffer.data(), m_rxBuffer.data() + m_rxBegin, m_rxEnd - m_rxBegin);
        m_rxEnd -= m_rxBegin;
        m_rxBegin = 0;
    }
    iovec parts[3];
    size_t tailRoom = m_rxBuffer.size() - m_rxEnd;
    if (!m_direct.active) {
        parts[0] = {m_rxBuffer.data() + m_rxEnd, tailRoom};
        const int received = socket->receiveArrived(parts, 1);
        if (received > 0)
            m_rxEnd += static_cast<size_t>(received);
        return received;
    }

    const uint32_t rest = m_direct.length - m_direct.done;
    // Keeps the part read past the block small, because payload of a next block that lands in the
    // buffer has to be copied from there.
    tailRoom = std::min<size_t>(tailRoom, kDirectTail);
    const uint8_t flags = m_direct.header[2];
    const bool digest = (flags & kDataDigestFlag) != 0;
    int received = 0;
    uint32_t toBlock = 0;
    // Splits the received count between block and buffer. With 1000 bytes missing, a receive of
    // 1040 gives the block 1000 and the buffer 40; one of 600 all goes to the block.
    const auto take = [&](int n) {
        if (n <= 0)
            return;
        toBlock = std::min<uint32_t>(static_cast<uint32_t>(n), rest);
        m_rxEnd += static_cast<size_t>(n) - toBlock;
    };
    if (m_direct.held) {
        ORVANetDataClientBoard* b = board(m_direct.header[3]);
        // Under the ring's lock: the ring's storage stays in place while
        // the socket writes into it; the receive does not wait.
        const bool held = b && b->withReservation(m_direct.reservation, [&] {
            int n = reservedParts(m_direct.reservation, m_direct.done, rest, parts);
            parts[n++] = {m_rxBuffer.data() + m_rxEnd, tailRoom};
            received = socket->receiveArrived(parts, n);
            take(received);
            // Hashed as they arrive, since the digest needs the bytes in stream order, and still
            // under the lock that keeps the storage in place.
            if (digest && toBlock > 0) {
                iovec hashed[2];
                const int h = reservedParts(m_direct.reservation, m_direct.done, toBlock, hashed);
                for (int i = 0; i < h; ++i)
                    m_directHash.update(hashed[i].iov_base, hashed[i].iov_len);
            }
        });
        // The block below does its own receive, which relies on the function not having run when
        // the reservation was refused. From here on the block stays dropped to its end.
        if (!held)
            m_direct.held = false;
    }
    if (!m_direct.held) {
        // The ring was reset or resized meanwhile: the block's bytes are
        // still read (and checked), then dropped.
        if (m_discard.size() < kReceiveBufferSize)
            m_discard.resize(kReceiveBufferSize);
        parts[0] = {m_discard.data(), std::min<size_t>(rest, m_discard.size())};
        parts[1] = {m_rxBuffer.data() + m_rxEnd, tailRoom};
        // What follows the block goes to the buffer only once the block's
        // bytes all have room.
        received = socket->receiveArrived(parts, rest <= m_discard.size() ? 2 : 1);
        take(received);
        if (digest && toBlock > 0)
            m_directHash.update(m_discard.data(), toBlock);
    }
    // Moved on last, because the spans for receiving and hashing above are worked out from the old
    // value.
    m_direct.done += toBlock;
    return received;
}

// Handles frames until the buffer holds no complete one. 1 means that more bytes are needed; 0 or
// a negative value makes handleReadable end the connection, since after a bad frame the start of
// the next is not known.
int ORVANetDataClientNode::handleFrames()
{
    for (;;) {
        if (m_direct.active) {
            if (m_direct.done < m_direct.length)
                return 1;
            const bool digest = (m_direct.header[2] & kDataDigestFlag) != 0;
            // The block is complete but its digest is not, and finishDirect reads the digest from
            // the buffer in one piece.
            if (digest && m_rxEnd - m_rxBegin < kDigestSize)
                return 1;
            const int finished = finishDirect();
            if (finished <= 0)
                return finished;
            continue;
        }
        const size_t available = m_rxEnd - m_rxBegin;
        if (available < kDataHeaderSize)
            return 1;
        // In the header, byte 2 holds the flags with the stream type, byte 3 the board index,
        // bytes 4 to 7 the counter and bytes 8 to 11 the payload length.
        const uint8_t* header = m_rxBuffer.data() + m_rxBegin;
        const uint32_t length = bytes::get32(header + 8);
        // As a single packet read takes them: a block of length 0 as a
        // closed connection, one beyond the limit as a bad packet.
        if (length == 0)
            return 0;
        if (length > kMaxPayload)
            return kBadPacket;
        const bool digest = (header[2] & kDataDigestFlag) != 0;
        const size_t total = size_t{kDataHeaderSize} + length + (digest ? kDigestSize : 0);
        if (available >= total) {
            const uint8_t* payload = header + kDataHeaderSize;
            if (digest) {
                uint8_t expected[kDigestSize];
                computeDataDigest(expected, header, payload, length, header[2]);
                if (std::memcmp(expected, payload + length, kDigestSize) != 0)
                    return kDigestMismatch;
            }
            handleFrame(header, payload, length);
            // Only after handleFrame, which reads header and payload in place in the buffer.
            m_rxBegin += total;
            continue;
        }
        // The payload bytes already here: of a block of 100000 with 2000 in the buffer, 98000 are
        // missing. If only the digest is incomplete, available reaches beyond the payload, and the
        // minimum limits this to length.
        const uint32_t present = static_cast<uint32_t>(std::min<size_t>(available - kDataHeaderSize, length));
        if (length - present >= kDirectMinimum && startDirect(header, length, present)) {
            m_rxBegin += kDataHeaderSize + present;
            continue;
        }
        // The frame is completed in the buffer, which grows to hold it.
        if (m_rxBuffer.size() - m_rxBegin < total) {
            // Moved before the buffer grows, so the frame starts at the front. Both steps make the
            // header pointer stale; it is not used after them.
            std::memmove(m_rxBuffer.data(), header, available);
            m_rxBegin = 0;
            m_rxEnd = available;
            if (m_rxBuffer.size() < total)
                m_rxBuffer.resize(total);
        }
        return 1;
    }
}

// Begins receiving a DATA block straight into the board's ring. False leaves the frame to the
// buffer, for another stream type, an unknown board or a refused reservation; dispatch then
// decides what becomes of it.
bool ORVANetDataClientNode::startDirect(const uint8_t* header, uint32_t length, uint32_t present)
{
    if ((header[2] & 0x0F) != kStreamData)
        return false;
    ORVANetDataClientBoard* b = board(header[3]);
    if (!b || !b->reserveData(length, m_direct.reservation))
        return false;
    // Copied, because the buffer's bytes are overwritten or moved before finishDirect needs the
    // header.
    std::memcpy(m_direct.header, header, kDataHeaderSize);
    m_direct.length = length;
    m_direct.done = present;
    m_direct.active = true;
    const uint8_t* payload = header + kDataHeaderSize;
    const bool digest = (header[2] & kDataDigestFlag) != 0;
    if (digest) {
        // Header first, then payload, as the block's bytes will go on being added. This has to
        // precede the copy below, which moves the payload pointer.
        m_directHash.reset();
        m_directHash.update(header, kDataHeaderSize);
        m_directHash.update(payload, present);
    }
    // The payload bytes that came with the header go to the ring here. If the ring was reset since
    // the reservation, held is false, and the rest of the block is read and dropped.
    m_direct.held = b->withReservation(m_direct.reservation, [&] {
        iovec parts[2];
        const int n = reservedParts(m_direct.reservation, 0, present, parts);
        for (int i = 0; i < n; ++i) {
            std::memcpy(parts[i].iov_base, payload, parts[i].iov_len);
            payload += parts[i].iov_len;
        }
    });
    return true;
}

// Checks the digest and commits the block. On a mismatch nothing has been committed, so the reader
// gets none of the bad bytes. No overflow report is needed here, as the reservation already made
// sure of the room.
int ORVANetDataClientNode::finishDirect()
{
    // Cleared ahead of every return, so that the next bytes are read as a header again.
    m_direct.active = false;
    const uint8_t* header = m_direct.header;
    if (header[2] & kDataDigestFlag) {
        uint8_t expected[kDigestSize];
        m_directHash.final();
        m_directHash.getDigest(expected);
        const uint8_t* digest = m_rxBuffer.data() + m_rxBegin;
        // The digest is used up here; the next frame's header begins right behind it.
        m_rxBegin += kDigestSize;
        if (std::memcmp(expected, digest, kDigestSize) != 0)
            return kDigestMismatch;
    }
    const uint8_t index = header[3];
    const uint32_t counter = bytes::get32(header + 4);
    std::string& line = startLine();
    line += "::BOARD ";
    line += std::to_string(index);
    ++m_frames;
    if (ORVANetDataClientBoard* b = board(index)) {
        const bool ownPoint = m_serverVersion.load() < kTimePointVersion;
        // Taken before the commit and paired with the sample count after it, the same order as in
        // dispatch.
        const uint64_t elapsed = ownPoint ? elapsedTicks() : 0;
        // A block whose ring was reset while it came is dropped.
        if (m_direct.held)
            b->commitData(m_direct.reservation, m_direct.length, counter, line);
        if (ownPoint)
            b->addTimePoint(static_cast<int64_t>(b->sampleCount()), elapsed);
    }
    writeLine(line);
    return 1;
}

// A frame for an unknown board is still counted and logged; only its payload is dropped.
void ORVANetDataClientNode::handleFrame(const uint8_t* header, const uint8_t* payload, uint32_t length)
{
    const uint8_t index = header[3];
    std::string& line = startLine();
    line += "::BOARD ";
    line += std::to_string(index);
    ++m_frames;
    if (ORVANetDataClientBoard* b = board(index))
        dispatch(*b, index, header[2], bytes::get32(header + 4), payload, length, line);
    writeLine(line);
}

// Sends a buffered frame to its stream by the low four bits of the flags; the other bits, such as
// the digest flag, do not matter here. A put that returns false has just overflowed its ring, and
// the server is told.
void ORVANetDataClientNode::dispatch(ORVANetDataClientBoard& b, uint8_t index, uint8_t flags, uint32_t counter,
                                     const uint8_t* payload, uint32_t length, std::string& line)
{
    switch (flags & 0x0F) {
    case kStreamData: {
        // The block's own time point (an older server sends none) is the
        // time it was taken, before it is stored.
        const bool ownPoint = m_serverVersion.load() < kTimePointVersion;
        const uint64_t elapsed = ownPoint ? elapsedTicks() : 0;
        if (!b.putData(payload, length, counter, line))
            sendOverflowReport(index, kDataOverflow, line);
        if (ownPoint)
            b.addTimePoint(static_cast<int64_t>(b.sampleCount()), elapsed);
        break;
    }
    case kStreamStatus:
        // For a status packet the counter field holds a code: either a time point or the stream
        // whose server buffer overflowed.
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
    // An unknown stream type is skipped without harm to those behind it, as handleFrames moves on
    // by the frame's length.
    default:
        break;
    }
}

// Builds the report in a buffer of its own, because the frame being handled still lies in the
// receive buffer.
void ORVANetDataClientNode::sendOverflowReport(uint8_t index, uint32_t code, std::string& line)
{
    m_txBuffer.assign(kDataHeaderSize + kStatusReportPayload, 0);
    writeDataPacket(m_txBuffer, index, kStatusReportPayload, code, kStatusReportFlags, 0);
    std::shared_ptr<uni::Socket> socket;
    {
        const std::lock_guard<std::mutex> lock(m_socketLock);
        // The copy keeps the socket alive while it is used without the lock, so a slow send does
        // not hold up assignSocket or closeSocket.
        socket = m_dataSocket;
    }
    // A report that cannot be sent is not reported: the connection's
    // failure shows on the next read.
    if (socket && socket->isOpen())
        socket->send(m_txBuffer.data(), static_cast<uint32_t>(m_txBuffer.size()));
    line += " !! ring buffer overflow !!";
}

} // namespace orvanet_api
