/*
 * Listens for data connections, reads each one until a server information packet names its sender,
 * and hands the socket to the node with that address, or queues it until such a node is announced.
 * One thread does this in run(): it waits on a selector, serves the socket that is ready, closes
 * connections past their deadline and takes one event from a queue. The public methods that change
 * something pack their arguments into an event for that thread; when it does not run, the caller
 * handles the event itself. Queries skip the queue and call the node directly under the node list
 * lock. start() must follow configure(), since closing down discards the listeners and their
 * addresses.
 */
#include "orvanet_data_client.h"

#include "orvanet_address_change.h"
#include "orvanet_bytes.h"
#include "orvanet_socketset.h"

#include "uni_log.h"
#include "uni_osal_result.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

UNI_LOG_CHANNEL_LOGGER(ondc)

namespace orvanet_api {

namespace {

using bytes::get32;
using bytes::put32;
using Guard = std::lock_guard<std::mutex>;

constexpr uint32_t kListenerFlags = uni::Socket::kListening | uni::Socket::kReuseAddress;
// The result that run() takes for an ordinary idle round. Any other nonzero result of the selector
// makes it pause.
constexpr int kSelectTimeout = -8;
// Keeps the thread from using a whole core while a selector or accept error persists.
constexpr auto kErrorPause = std::chrono::milliseconds(20);
// readConnection() compares this with the low four bits of header byte 2 and ignores the upper
// four.
constexpr uint8_t kStreamInfo = 1;
constexpr uint32_t kServerInfoCounter = 1;
// Receives of one connection per turn at most, so that a peer that sends
// fast cannot keep the thread from the others.
constexpr int kReceivesPerTurn = 16;
// The part of a long payload that is dropped, per receive.
constexpr size_t kDropChunk = 64u << 10;

// Text for the log only. The configuration event has no entry because eventBoard() writes its name
// together with its values.
const char* boardEventName(uint32_t id)
{
    switch (id) {
    case ORVANetDataClient::kEventStartAcquisition:
        return "EVENT_START_ACQU";
    case ORVANetDataClient::kEventStopAcquisition:
        return "EVENT_STOP_ACQU";
    case ORVANetDataClient::kEventPrepareStartAcquisition:
        return "EVENT_PREPARE_START_ACQU";
    case ORVANetDataClient::kEventCanOpen:
        return "EVENT_CAN_BOARD_OPEN";
    case ORVANetDataClient::kEventCanClose:
        return "EVENT_CAN_BOARD_CLOSE";
    case ORVANetDataClient::kEventCanStart:
        return "EVENT_CAN_BOARD_START";
    case ORVANetDataClient::kEventCanStop:
        return "EVENT_CAN_BOARD_STOP";
    case ORVANetDataClient::kEventUartOpen:
        return "EVENT_UART_BOARD_OPEN";
    case ORVANetDataClient::kEventUartClose:
        return "EVENT_UART_BOARD_CLOSE";
    case ORVANetDataClient::kEventUartStart:
        return "EVENT_UART_BOARD_START";
    case ORVANetDataClient::kEventUartStop:
        return "EVENT_UART_BOARD_STOP";
    default:
        return "EVENT_UNKNOWN";
    }
}

// Payloads of the events: 32-bit words, then text.
void putWord(std::vector<uint8_t>& payload, uint32_t value)
{
    // The old size is the offset of the new word: a payload of 8 bytes grows to 12 and the word
    // fills bytes 8 to 11.
    const size_t at = payload.size();
    payload.resize(at + 4);
    put32(payload.data() + at, value);
}

// Reads the word at a position counted in words, not bytes. A payload too short to hold it gives 0
// instead of a read past the end: index 1 needs 8 bytes, so a payload of 4 bytes yields 0.
uint32_t word(const std::vector<uint8_t>& payload, size_t index)
{
    return payload.size() >= 4 * (index + 1) ? get32(payload.data() + 4 * index) : 0;
}

// Formats the address in network byte order, as readConnection() does with the address a server
// claims, so that the two texts can be compared.
std::string peerAddress(const uni::Socket& socket)
{
    return uni::ipv4::toText(socket.remoteAddress().sin_addr.s_addr);
}

} // namespace

ORVANetDataClient::ORVANetDataClient(uni::osal::IfLogger* logger)
    : uni::Thread("ORVANet_Data_Client", true), m_logger(logger)
{
    // Starts at zero so that start() blocks until run() has posted it.
    m_startSemaphore.create(0);
}

// The thread is stopped before closeAll(), which works on lists that the thread uses without a
// lock. The call also releases listeners that were configured but whose thread was not started.
ORVANetDataClient::~ORVANetDataClient()
{
    m_stopFlag.store(true);
    Thread::stop();
    closeAll();
}

void ORVANetDataClient::writeLine(const std::string& line)
{
    if (m_logger)
        m_logger->log(line);
}

// Notes which listeners failed to open, starts the thread and waits until run() has begun. A call
// while the thread is not stopped changes nothing and returns the result of the earlier start.
int ORVANetDataClient::start()
{
    if (getState() != Stopped)
        return m_startResult;
    {
        // The thread does not run: the listeners are the caller's to look at.
        std::vector<std::string> failures;
        for (const auto& [address, socket] : m_acceptSockets)
            if (!socket->isOpen())
                failures.push_back(socket->openFailureText());
        const Guard lock(m_failuresLock);
        m_listenFailures = std::move(failures);
    }
    // Set before the thread starts, because run() enters its loop only if this is 0.
    m_startResult = 0;
    Thread::start();
    // A thread that did not start posts no semaphore, so waiting for it would block the caller for
    // good.
    if (getState() == Stopped)
        return m_startResult;
    // run() clears the stop flag before it posts, so a stop() called after this wait is not undone
    // by the starting thread.
    m_startSemaphore.wait();
    return m_startResult;
}

// Returns a copy of the list that start() took. A listener that fails in a later configure() does
// not appear in it until the next start.
std::vector<std::string> ORVANetDataClient::listenFailures() const
{
    const Guard lock(m_failuresLock);
    return m_listenFailures;
}

// Makes run() leave its loop and close everything, the configured addresses included. Call
// configure() again before the next start(), or there will be no listeners.
void ORVANetDataClient::stop()
{
    m_stopFlag.store(true);
    Thread::stop();
}

// Applies the configuration directly when the thread does not run. Otherwise the thread has to do
// it, since it uses the sockets without a lock.
void ORVANetDataClient::configure(const std::vector<uni::ipv4::IpAddressPair>& addresses, const PortRecord& ports)
{
    const IfIpConfigStorage config{addresses, ports};
    if (getState() == Running) {
        {
            const Guard lock(m_configLock);
            // The event carries no payload; the thread reads this member when it handles the
            // event. After two quick calls both events may find the second configuration, and the
            // later one then changes nothing because it equals the current one.
            m_pendingConfig = config;
        }
        m_events.post(kEventConfigure, nullptr, 0);
        return;
    }
    doConfigureClient(config);
}

// Brings the listeners in line with the new address list by applying only the difference, so
// listeners on unchanged addresses keep running. An address that cannot be opened shows in
// m_acceptStates, not in the return value, which is 0 on each path.
int ORVANetDataClient::doConfigureClient(const IfIpConfigStorage& config)
{
    UNI_LOG(ondc, UNI_LOG_INFO) << "doConfigureClient";
    if (config == m_config)
        return 0;
    // Compares with the old addresses, so it has to come before m_config is overwritten.
    const std::vector<AddressChange> changes = makeAddressChanges(m_config.addresses, config.addresses);
    UNI_LOG(ondc, UNI_LOG_INFO) << "configuring " << formatAddressChanges(changes);
    // Stored before configureAcceptSockets() runs, which takes the port for new listeners from
    // m_config.
    m_config = config;
    if (changes.empty())
        return 0;
    configureAcceptSockets(changes);
    // Starts as true when no listener is left, so that the selector is rebuilt in that case too.
    bool listening = m_acceptSockets.empty();
    for (auto& [address, socket] : m_acceptSockets) {
        // This covers listeners that failed to open earlier as well as new ones: each change of
        // the address list tries them again.
        if (!socket->isOpen())
            m_acceptStates[address] = socket->open();
        listening = listening || socket->isOpen();
    }
    if (listening)
        rebuildSelector();
    return 0;
}

// Creates and removes listeners but opens none; the caller does that afterwards. Until then a new
// listener has the state -1. Changes that are neither an addition nor a removal are passed over.
void ORVANetDataClient::configureAcceptSockets(const std::vector<AddressChange>& changes)
{
    UNI_LOG(ondc, UNI_LOG_INFO) << "configureAcceptSockets";
    for (const AddressChange& change : changes) {
        const std::string& address = change.address.address();
        if (change.kind == ADDR_ADD) {
            auto socket = std::make_shared<uni::TCPSocket>(kListenerFlags);
            socket->setLocalAddress(address, m_config.ports.data_port);
            socket->setNetMask(change.address.netMask());
            m_acceptSockets[address] = socket;
            m_acceptStates[address] = -1;
        } else if (change.kind == ADDR_REMOVE) {
            auto found = m_acceptSockets.find(address);
            if (found != m_acceptSockets.end()) {
                // The selector holds a plain pointer, so it has to let go of the socket before the
                // map drops its reference to it.
                m_selector.remove(found->second.get());
                found->second->close();
                m_acceptSockets.erase(found);
            }
            m_acceptStates.erase(address);
        }
    }
}

// Fills the selector from the two lists this thread reads itself: open listeners and connections
// not yet identified. Sockets handed to a node or waiting in m_pending stay out.
void ORVANetDataClient::rebuildSelector()
{
    m_selector.clear();
    for (const auto& [address, socket] : m_acceptSockets) {
        if (socket->isOpen())
            m_selector.add(socket.get());
    }
    for (const auto& connection : m_connections)
        m_selector.add(connection.socket.get());
}

// Payload: node id, board count, then the address as text from byte 8 on. The call is synchronous,
// so once it returns 0 the node is in the list and queries can find it.
int ORVANetDataClient::nodeConnected(uint32_t nodeId, uint32_t boardCount, const std::string& address)
{
    UNI_LOG(ondc, UNI_LOG_DEBUG) << "nodeConnected node_id = " << nodeId << " address = " << address;
    std::vector<uint8_t> payload;
    putWord(payload, nodeId);
    putWord(payload, boardCount);
    payload.insert(payload.end(), address.begin(), address.end());
    return post(kEventNodeConnected, payload, true);
}

// Only queues the event while the thread runs, so queries may still reach the node for a moment
// after this returns.
int ORVANetDataClient::nodeDisconnected(uint32_t nodeId)
{
    UNI_LOG(ondc, UNI_LOG_DEBUG) << "nodeDisconnected node_id = " << nodeId;
    std::vector<uint8_t> payload;
    putWord(payload, nodeId);
    post(kEventNodeDisconnected, payload, false);
    return 0;
}

// Sends seven words that eventBoard() reads back by index, so the order here and there must match.
// Signed values travel as their bit pattern and are cast back. The return value is the answer of
// the node's configureData(), or the error of the queue.
int ORVANetDataClient::configureBoard(uint32_t nodeId, uint32_t board, int32_t replyWord, uint32_t scanSize,
                                      uint64_t totalSize, int32_t blockSize)
{
    std::vector<uint8_t> payload;
    putWord(payload, nodeId);
    putWord(payload, board);
    putWord(payload, static_cast<uint32_t>(replyWord));
    putWord(payload, scanSize);
    // The 64-bit size goes as two words, low half first: 4294967298 is sent as 2 and then 1.
    putWord(payload, static_cast<uint32_t>(totalSize));
    putWord(payload, static_cast<uint32_t>(totalSize >> 32));
    putWord(payload, static_cast<uint32_t>(blockSize));
    return post(kEventConfig, payload, true);
}

// Drops the result of post(), so callers of the board methods do not learn of a queue error or an
// unknown node; the latter shows in the log.
void ORVANetDataClient::postBoardEvent(uint32_t id, uint32_t nodeId, uint32_t board, bool synchronous)
{
    std::vector<uint8_t> payload;
    putWord(payload, nodeId);
    putWord(payload, board);
    post(id, payload, synchronous);
}

void ORVANetDataClient::prepareStartAcquisition(uint32_t nodeId, uint32_t board)
{
    // eventBoard() calls the node's startAcquisition() for this event as for the plain start. The
    // difference is that this caller waits until that call has been made.
    postBoardEvent(kEventPrepareStartAcquisition, nodeId, board, true);
}

void ORVANetDataClient::startAcquisition(uint32_t nodeId, uint32_t board)
{
    postBoardEvent(kEventStartAcquisition, nodeId, board, false);
}

void ORVANetDataClient::stopAcquisition(uint32_t nodeId, uint32_t board)
{
    postBoardEvent(kEventStopAcquisition, nodeId, board, false);
}

void ORVANetDataClient::openCanBoard(uint32_t nodeId, uint32_t board)
{
    postBoardEvent(kEventCanOpen, nodeId, board, false);
}

void ORVANetDataClient::closeCanBoard(uint32_t nodeId, uint32_t board)
{
    postBoardEvent(kEventCanClose, nodeId, board, false);
}

void ORVANetDataClient::startCanBoard(uint32_t nodeId, uint32_t board)
{
    postBoardEvent(kEventCanStart, nodeId, board, false);
}

void ORVANetDataClient::stopCanBoard(uint32_t nodeId, uint32_t board)
{
    postBoardEvent(kEventCanStop, nodeId, board, false);
}

void ORVANetDataClient::openUartBoard(uint32_t nodeId, uint32_t board)
{
    postBoardEvent(kEventUartOpen, nodeId, board, false);
}

void ORVANetDataClient::closeUartBoard(uint32_t nodeId, uint32_t board)
{
    postBoardEvent(kEventUartClose, nodeId, board, false);
}

void ORVANetDataClient::startUartBoard(uint32_t nodeId, uint32_t board)
{
    // Waits for the node, unlike the other UART and CAN requests, so the board has been started by
    // the time the caller goes on.
    postBoardEvent(kEventUartStart, nodeId, board, true);
}

void ORVANetDataClient::stopUartBoard(uint32_t nodeId, uint32_t board)
{
    postBoardEvent(kEventUartStop, nodeId, board, false);
}

// Hands an event to the thread, or handles it on the spot when there is none. The result counts
// only for a new node and a board configuration, whose handlers set m_resultWord; the other
// posters ignore it.
int ORVANetDataClient::post(uint32_t id, const std::vector<uint8_t>& payload, bool synchronous)
{
    const uint32_t length = static_cast<uint32_t>(payload.size());
    // The common asynchronous case takes no lock, so it is not held up by a synchronous caller
    // that is waiting for its answer.
    if (!synchronous && getState() == Running) {
        m_events.post(id, payload.data(), length);
        return 0;
    }
    // There is one m_resultWord for all callers, so synchronous calls go one at a time. The lock
    // also keeps two callers from handling events themselves at the same time when no thread runs.
    const Guard lock(m_syncLock);
    // Asked again under the lock, since the thread may have started or ended while the caller
    // waited for it.
    if (getState() == Running) {
        if (synchronous) {
            const int sent = m_events.send(id, payload.data(), length);
            // A nonzero value means that the queue did not deliver the event. It is returned in
            // place of m_resultWord, which would belong to an earlier call.
            return sent == 0 ? m_resultWord : sent;
        }
        // An asynchronous event gets here only if the thread began to run between the two checks.
        m_events.post(id, payload.data(), length);
        return 0;
    }
    // No thread to hand the event to: it is handled here, so that no
    // caller waits for a thread that does not run.
    handleEvent(id, payload);
    return m_resultWord;
}

// Returns a counted reference, so the node outlives the lock even if it is taken from the list
// meanwhile. eventBoard() needs this, as it works on the node without the lock.
std::shared_ptr<ORVANetDataClientNode> ORVANetDataClient::findNode(uint32_t nodeId) const
{
    const Guard lock(m_nodesLock);
    for (const auto& node : m_nodes) {
        if (node->getNodeId() == nodeId)
            return node;
    }
    return nullptr;
}

// Runs a query on the node with this id and returns the query's result, or ERR_UNI_OSAL_EARG if
// there is none; the caller's output arguments are then left as they were. The call must not take
// m_nodesLock again: std::mutex is not recursive, and the thread would block on itself.
template <typename Call>
int ORVANetDataClient::forward(uint32_t nodeId, Call call) const
{
    // The call runs under the list lock, so that the node stays while it
    // answers without a reference count taken per query. The queries take
    // only the node's stream locks, which the node thread holds without
    // the list lock.
    const Guard lock(m_nodesLock);
    for (const auto& node : m_nodes) {
        if (node->getNodeId() == nodeId)
            return call(*node);
    }
    return uni::ERR_UNI_OSAL_EARG;
}

int ORVANetDataClient::getBufferStartPointer(uint32_t nodeId, uint32_t board, uint64_t& value)
{
    return forward(nodeId, [&](ORVANetDataClientNode& node) { return node.getDataStart(board, value); });
}

int ORVANetDataClient::getBufferEndPointer(uint32_t nodeId, uint32_t board, uint64_t& value)
{
    return forward(nodeId, [&](ORVANetDataClientNode& node) { return node.getDataEnd(board, value); });
}

int ORVANetDataClient::getAvailableSamples(uint32_t nodeId, uint32_t board, uint64_t& value)
{
    // Cleared first, so that a caller who ignores the error of an unknown node reads no available
    // samples instead of a leftover value.
    value = 0;
    return forward(nodeId, [&](ORVANetDataClientNode& node) { return node.getAvailableScans(board, value); });
}

int ORVANetDataClient::getActualSamplePosition(uint32_t nodeId, uint32_t board, uint64_t& value)
{
    return forward(nodeId, [&](ORVANetDataClientNode& node) { return node.getReadPosition(board, value); });
}

int ORVANetDataClient::getBoardSampleCount(uint32_t nodeId, uint32_t board, int64_t& value)
{
    return forward(nodeId, [&](ORVANetDataClientNode& node) { return node.getSamplePosition(board, value); });
}

int ORVANetDataClient::freeSamples(uint32_t nodeId, uint32_t board, uint64_t count)
{
    return forward(nodeId, [&](ORVANetDataClientNode& node) { return node.freeData(board, count); });
}

int ORVANetDataClient::readCanFrames(uint32_t nodeId, uint32_t board, uint32_t& count, uint8_t*& first,
                                     uint8_t*& second, uint8_t*& end, int decodeFlag)
{
    // Only the value 1 switches decoding on; 2 or -1 count as off. readUartFrames() does the same.
    return forward(nodeId, [&](ORVANetDataClientNode& node) { return node.readCan(board, count, first, second, end, decodeFlag == 1); });
}

int ORVANetDataClient::freeCanFrames(uint32_t nodeId, uint32_t board, uint32_t count)
{
    return forward(nodeId, [&](ORVANetDataClientNode& node) { return node.freeCan(board, count); });
}

int ORVANetDataClient::readUartFrames(uint32_t nodeId, uint32_t board, uint32_t& count, uint8_t*& first,
                                      uint8_t*& second, uint8_t*& end, int decodeFlag)
{
    return forward(nodeId, [&](ORVANetDataClientNode& node) { return node.readUart(board, count, first, second, end, decodeFlag == 1); });
}

int ORVANetDataClient::freeUartFrames(uint32_t nodeId, uint32_t board, uint32_t count)
{
    return forward(nodeId, [&](ORVANetDataClientNode& node) { return node.freeUart(board, count); });
}

// Body of the client thread. Each round serves at most one ready socket, then the deadlines, then
// one event, so neither busy peers nor a long queue can hold up the other.
void ORVANetDataClient::run()
{
    // Must come before the semaphore is posted: start() returns after that, and a stop() that
    // follows must not have its flag cleared here.
    m_stopFlag.store(false);
    m_connections.clear();
    // Target for payload bytes that are thrown away; its size limits how much one receive can
    // take.
    m_rxBuffer.resize(kDropChunk);
    m_startSemaphore.post();
    if (m_startResult == 0) {
        rebuildSelector();
        // Events are looked at only after the selector returns, so this timeout limits how long
        // one waits while no socket is ready.
        const uni::osal::SocketSelector::Timeout timeout{0, static_cast<int32_t>(kSelectWaitUs)};
        while (!m_stopFlag.load() && getState() == Running) {
            uni::Socket* ready = nullptr;
            const int selected = m_selector.nextReadable(&ready, &timeout);
            if (selected == 0 && ready) {
                const bool listener =
                    std::any_of(m_acceptSockets.begin(), m_acceptSockets.end(),
                                [ready](const auto& entry) { return entry.second.get() == ready; });
                // The flag catches a listening socket that is no longer in the map.
                // acceptConnection() then logs it and returns, where readConnection() would look
                // for it among the connections.
                if (listener || (ready->flags() & uni::Socket::kListening))
                    acceptConnection(ready);
                else
                    readConnection(ready);
            } else if (selected != 0 && selected != kSelectTimeout) {
                std::this_thread::sleep_for(kErrorPause);
            }
            // Runs in idle rounds too, so a peer that connects and sends nothing is still closed
            // at its deadline.
            closeOverdue();
            processOneEvent();
        }
    }
    closeAll();
    // Events still queued are handled, so that no synchronous poster waits
    // for a thread that ended.
    uint32_t id = 0, length = 0;
    while (m_events.wait(id, length, 0) >= 0) {
        // An event without payload, such as a configuration change, skips the read. A failed read
        // leaves the buffer empty, and word() then yields zeros.
        m_eventBuffer.resize(length);
        const int got = length ? m_events.read(m_eventBuffer.data(), length) : 0;
        m_eventBuffer.resize(got > 0 ? static_cast<size_t>(got) : 0);
        handleEvent(id, m_eventBuffer);
        // Called after the handler, so that a waiting sender finds m_resultWord already set.
        m_events.done();
    }
}

// Closes all sockets and nodes and empties the lists, at the end of run() and in the destructor.
// The addresses in m_config go too: doConfigureClient() would otherwise find an unchanged
// configuration equal to the old one and open nothing.
void ORVANetDataClient::closeAll()
{
    // First of all, because the selector keeps plain pointers to sockets that are released below.
    m_selector.clear();
    for (auto& [address, socket] : m_acceptSockets)
        socket->close();
    for (auto& [address, state] : m_acceptStates)
        state = -1;
    for (auto& connection : m_connections)
        connection.socket->close();
    m_connections.clear();
    for (auto& pending : m_pending)
        pending.socket->close();
    m_pending.clear();
    std::vector<std::shared_ptr<ORVANetDataClientNode>> nodes;
    {
        const Guard lock(m_nodesLock);
        // The swap empties the shared list in one step under the lock. The nodes are then closed
        // without it, so queries do not wait for that and find no node instead.
        nodes.swap(m_nodes);
    }
    for (const auto& node : nodes) {
        node->close();
        writeLine("##DC## NODE " + std::to_string(node->getNodeId()) + ": node disconnected");
    }
    // A later configuration opens the listeners again.
    m_config.addresses.clear();
    m_acceptSockets.clear();
    m_acceptStates.clear();
}

// Takes one connection from a listener and puts it among the unidentified ones, with a deadline
// for its server information.
void ORVANetDataClient::acceptConnection(uni::Socket* listener)
{
    UNI_LOG(ondc, UNI_LOG_DEBUG) << "data connect attempt";
    std::shared_ptr<uni::TCPSocket> acceptor;
    // The selector gives a plain pointer; the loop finds the shared pointer that belongs to it,
    // which keeps the listener alive during the accept.
    for (const auto& [address, socket] : m_acceptSockets) {
        if (socket.get() == listener)
            acceptor = socket;
    }
    if (!acceptor) {
        UNI_LOG(ondc, UNI_LOG_ERROR) << "Acceptance flag set but not in list?";
        return;
    }
    auto connection = std::make_shared<uni::TCPSocket>(0);
    connection->setLocalAddress(localAddressText(*acceptor), m_config.ports.data_port);
    connection->setReceiveTimeout(kConnectionReceiveTimeoutMs);
    if (connection->accept(*acceptor) != 0) {
        UNI_LOG(ondc, UNI_LOG_DEBUG) << "data connect attempt - failure";
        // Out of descriptors, say: the listener stays readable, so the
        // next round tries again after a pause instead of spinning.
        std::this_thread::sleep_for(kErrorPause);
        return;
    }
    // The limit counts only connections that have not identified themselves. One refusal in a
    // hundred is logged, the 1st, the 101st, the 201st and so on, and the number in the line
    // already includes the current one.
    if (m_connections.size() >= kMaxUnidentified) {
        // Taken and closed at once, so that the backlog keeps moving.
        if (m_refusedConnections++ % 100 == 0)
            writeLine("##DC## data-connection refused: " + peerAddress(*connection) + " (" +
                      std::to_string(m_connections.size()) + " connections without server information; " +
                      std::to_string(m_refusedConnections) + " refused so far)");
        connection->close();
        return;
    }
    UNI_LOG(ondc, UNI_LOG_DEBUG) << "data connect attempt - success";
    // The whole server information must arrive by then, however it drips.
    Unidentified& added = m_connections.emplace_back();
    added.socket = connection;
    // Fixed once at accept and not moved by arriving bytes. The steady clock keeps it unaffected
    // when the system time is changed.
    added.deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kServerInfoDeadlineMs);
    m_selector.add(connection.get());
    writeLine("##DC## data-connection opened: " + peerAddress(*connection));
}

// Continues the packet of one connection from where the last call stopped; connection.got, the
// bytes taken so far, is the whole state. It returns when the packet is complete, when no more
// data is there or the caller's receive budget is spent, or with the value of a failure. Failure
// values must not be positive, since readConnection() would go on to read server information from
// the packet.
int ORVANetDataClient::receiveArrived(Unidentified& connection, int& receives)
{
    while (receives > 0) {
        --receives;
        // Until the header is whole the length counts as 0. A digest flag left over from the
        // packet before does no harm then, because the total further down is not reached.
        const uint32_t length = connection.got >= kDataHeaderSize ? get32(connection.header + 8) : 0;
        const bool digest = (connection.header[2] & kDataDigestFlag) != 0;
        // Computed in 64 bits, so that a length close to the 32-bit limit cannot wrap around
        // before it is checked.
        const uint64_t payloadEnd = uint64_t{kDataHeaderSize} + length;
        // Only what the packet still lacks, so no byte of what follows it is
        // taken from the stream.
        iovec part{};
        if (connection.got < kDataHeaderSize) {
            part = {connection.header + connection.got, kDataHeaderSize - connection.got};
        } else if (connection.got < payloadEnd) {
            // The first kServerInfoSize payload bytes are kept in connection.start, the rest
            // overwrite each other in m_rxBuffer. With 70000 bytes still to drop, one receive asks
            // for 65536 and, if it gets them all, the next for 4464.
            const uint64_t done = connection.got - kDataHeaderSize;
            if (done < kServerInfoSize)
                part = {connection.start + done, static_cast<size_t>(std::min<uint64_t>(kServerInfoSize, length) - done)};
            else
                part = {m_rxBuffer.data(), static_cast<size_t>(std::min<uint64_t>(m_rxBuffer.size(), length - done))};
        } else {
            // Reached only for packets with a digest: without one the packet was complete at
            // payloadEnd, and the caller has set got back to 0.
            const uint64_t done = connection.got - payloadEnd;
            part = {connection.digest + done, static_cast<size_t>(kDigestSize - done)};
        }
        const int received = connection.socket->receiveArrived(&part, 1);
        if (received == uni::osal::OSAL_ETIMEOUT || received == uni::osal::OSAL_EAGAIN)
            return kPacketPending; // nothing more has arrived
        // 0 means that the peer closed the connection, a negative value an error. Both go to the
        // caller unchanged.
        if (received <= 0)
            return received;
        // Decided before got grows. Afterwards the last piece of the payload would count as
        // digest, and the last piece of the header as payload. A receive does not cross from one
        // section into the next, so one answer holds for all its bytes.
        const bool inPayload = connection.got >= kDataHeaderSize && connection.got < payloadEnd;
        connection.got += static_cast<uint64_t>(received);
        if (inPayload && digest)
            connection.hash.update(part.iov_base, static_cast<size_t>(received));
        if (connection.got == kDataHeaderSize) {
            // The header is whole: a packet of length 0 reads as a closed
            // connection, one beyond the limit as a bad packet, as a whole
            // packet read takes them.
            const uint32_t announced = get32(connection.header + 8);
            if (announced == 0)
                return 0;
            if (announced > kMaxPayload)
                return kBadPacket;
            // The digest covers header and payload, so the hash starts anew with the header and
            // the payload pieces are added as they arrive.
            if (connection.header[2] & kDataDigestFlag) {
                connection.hash.reset();
                connection.hash.update(connection.header, kDataHeaderSize);
            }
            // length and digest were worked out before the header was whole, so the loop starts
            // over to read them again.
            continue;
        }
        const uint64_t total = payloadEnd + (digest ? kDigestSize : 0);
        if (connection.got < total)
            continue;
        if (digest) {
            connection.hash.final();
            if (!connection.hash.compare(connection.digest))
                return kDigestMismatch;
        }
        return kPacketComplete;
    }
    // The budget is spent. Unread bytes stay in the socket, and the selector reports it again in a
    // later round.
    return kPacketPending;
}

// Invalidates the iterator and references to elements of m_connections, so the caller must not use
// its connection afterwards.
void ORVANetDataClient::dropConnection(std::vector<Unidentified>::iterator connection)
{
    m_selector.remove(connection->socket.get());
    connection->socket->close();
    m_connections.erase(connection);
}

// Reads packets from one unidentified connection until the server information arrives, then checks
// the address it claims and gives the socket to the matching node or queues it. Bad packets,
// errors and a closed peer end the connection.
void ORVANetDataClient::readConnection(uni::Socket* ready)
{
    auto found = std::find_if(m_connections.begin(), m_connections.end(),
                              [ready](const Unidentified& connection) { return connection.socket.get() == ready; });
    if (found == m_connections.end()) {
        // Without this the selector would report the unknown socket again in every round.
        m_selector.remove(ready);
        return;
    }
    Unidentified& connection = *found;
    int result = kPacketPending;
    // Shared by all packets of this turn. A packet takes at least two receives, one for the header
    // and one for the payload, so at most 8 packets are completed in a turn.
    int receives = kReceivesPerTurn;
    // Packets other than server information are read and dropped; the
    // turn ends when nothing more has arrived, or after a few receives.
    for (;;) {
        result = receiveArrived(connection, receives);
        if (result != kPacketComplete)
            break;
        const uint8_t flags = connection.header[2];
        const uint32_t counter = get32(connection.header + 4);
        const uint32_t length = get32(connection.header + 8);
        // Makes the next receive begin a new packet. The header and the start of the payload stay
        // in place, so the server information can still be read from them below.
        connection.got = 0;
        if ((flags & 0x0F) == kStreamInfo && counter == kServerInfoCounter && length >= kServerInfoSize)
            break;
    }
    // The connection stays in the list with its count, and the next turn goes on from there until
    // the deadline.
    if (result == kPacketPending)
        return;
    if (result <= 0) {
        dropConnection(found);
        return;
    }
    // A reference of its own, because the list entry that holds the other one is erased before the
    // socket is passed on.
    const std::shared_ptr<uni::TCPSocket> socket = connection.socket;
    const std::string sock = std::to_string(socket->descriptor());
    const uint32_t version = get32(connection.start);
    uint32_t claimed = 0;
    std::memcpy(&claimed, connection.start + 4, 4); // network order as it stands
    const std::string address = uni::ipv4::toText(claimed);
    const std::string peer = peerAddress(*socket);
    std::string line = "##DC## SERVER_INFO received from " + address + " sock:" + sock +
                       " version:" + std::to_string(version);
    if (address != peer) {
        // Only the system itself may claim its address for its samples.
        writeLine(line + " --> refused: the connection comes from " + peer);
        dropConnection(found);
        return;
    }
    std::shared_ptr<ORVANetDataClientNode> node;
    {
        const Guard lock(m_nodesLock);
        for (const auto& candidate : m_nodes) {
            if (candidate->getAddress() == address) {
                node = candidate;
                break;
            }
        }
    }
    // Identified: from here on the node reads it, frame by frame.
    m_selector.remove(socket.get());
    m_connections.erase(found);
    if (node) {
        // The list lock is already released here; the shared pointer taken under it keeps the node
        // alive.
        handOver(socket, *node, version);
        writeLine(line + " --> node: " + std::to_string(node->getNodeId()));
    } else {
        writeLine(line + " --> queued");
        // One queued connection per system: a newer one replaces it, so a
        // system that reconnects before its node exists is not queued
        // without bound.
        auto queued = std::find_if(m_pending.begin(), m_pending.end(),
                                   [&address](const PendingConnection& p) { return p.address == address; });
        if (queued != m_pending.end()) {
            queued->socket->close();
            *queued = {address, socket, version};
        } else {
            m_pending.push_back({address, socket, version});
        }
    }
}

// Covers only connections still waiting to identify themselves. Those queued in m_pending have
// sent their information and carry no deadline.
void ORVANetDataClient::closeOverdue()
{
    if (m_connections.empty())
        return;
    const auto now = std::chrono::steady_clock::now();
    for (auto it = m_connections.begin(); it != m_connections.end();) {
        if (now < it->deadline) {
            ++it;
            continue;
        }
        // Keeps the socket usable for the log line and the close, independent of the list entry.
        const std::shared_ptr<uni::TCPSocket> socket = it->socket;
        writeLine("##DC## data-connection closed: " + peerAddress(*socket) + " sent no server information in " +
                  std::to_string(kServerInfoDeadlineMs) + " ms");
        m_selector.remove(socket.get());
        socket->close();
        // erase() returns the element after the removed one, so the loop does not advance the
        // iterator itself in this case.
        it = m_connections.erase(it);
    }
}

void ORVANetDataClient::handOver(const std::shared_ptr<uni::TCPSocket>& socket, ORVANetDataClientNode& node,
                                 uint32_t version)
{
    // The version first: the node's first DATA block already follows it.
    node.setServerVersion(version);
    node.assignSocket(socket);
}

void ORVANetDataClient::processOneEvent()
{
    uint32_t id = 0, length = 0;
    // A wait of 0 returns at once when the queue is empty. The thread does its waiting in the
    // selector, where sockets can wake it.
    if (m_events.wait(id, length, 0) < 0)
        return;
    m_eventBuffer.resize(length);
    const int got = length ? m_events.read(m_eventBuffer.data(), length) : 0;
    m_eventBuffer.resize(got > 0 ? static_cast<size_t>(got) : 0);
    handleEvent(id, m_eventBuffer);
    m_events.done();
}

// Runs on the client thread, or in the caller under m_syncLock when there is no thread. Ids
// without a case of their own go to eventBoard(), which expects a payload that begins with node id
// and board.
void ORVANetDataClient::handleEvent(uint32_t id, const std::vector<uint8_t>& payload)
{
    switch (id) {
    case kEventStop:
        m_stopFlag.store(true);
        break;
    case kEventNodeConnected:
        // Two words take bytes 0 to 7, so text exists only if the payload is longer than 8 bytes;
        // otherwise the address is empty.
        eventNodeConnected(word(payload, 0), word(payload, 1),
                           payload.size() > 8 ? std::string(payload.begin() + 8, payload.end()) : std::string());
        break;
    case kEventNodeDisconnected:
        eventNodeDisconnected(word(payload, 0));
        break;
    case kEventConfigure: {
        IfIpConfigStorage config;
        {
            const Guard lock(m_configLock);
            // Copied under the lock and applied after it, so that configure() does not wait while
            // sockets are opened.
            config = m_pendingConfig;
        }
        doConfigureClient(config);
        break;
    }
    default:
        eventBoard(id, payload);
        break;
    }
}

// Creates the node and looks for a connection from its address that came earlier. With the lookup
// in readConnection() this makes either order work: whichever of node and server information comes
// second triggers the handover.
void ORVANetDataClient::eventNodeConnected(uint32_t nodeId, uint32_t boards, const std::string& address)
{
    UNI_LOG(ondc, UNI_LOG_INFO) << "eventNodeConnected " << nodeId;
    auto node = std::make_shared<ORVANetDataClientNode>(nodeId, boards, address, m_logger);
    {
        const Guard lock(m_nodesLock);
        m_nodes.push_back(node);
    }
    writeLine("##DC## NODE " + std::to_string(nodeId) + ": node connected [" + address + "]");
    m_resultWord = 0;
    auto pending = std::find_if(m_pending.begin(), m_pending.end(),
                                [&address](const PendingConnection& p) { return p.address == address; });
    if (pending != m_pending.end()) {
        // The text is built before the handover, while the descriptor is still this thread's to
        // read.
        const std::string line = "##DC## matched SERVER_INFO from " + address + " sock:" +
                                 std::to_string(pending->socket->descriptor()) + " --> node:" + std::to_string(nodeId);
        handOver(pending->socket, *node, pending->version);
        writeLine(line);
        m_pending.erase(pending);
    }
}

// Removes the node under the lock and closes it after. A running query holds the same lock, so it
// has finished by then, and new ones no longer find the node. An unknown id is ignored.
void ORVANetDataClient::eventNodeDisconnected(uint32_t nodeId)
{
    UNI_LOG(ondc, UNI_LOG_INFO) << "eventNodeDisconnected " << nodeId;
    std::shared_ptr<ORVANetDataClientNode> node;
    {
        const Guard lock(m_nodesLock);
        auto found = std::find_if(m_nodes.begin(), m_nodes.end(),
                                  [nodeId](const auto& candidate) { return candidate->getNodeId() == nodeId; });
        if (found == m_nodes.end())
            return;
        node = *found;
        m_nodes.erase(found);
    }
    node->close();
    writeLine("##DC## NODE " + std::to_string(nodeId) + ": node disconnected");
}

void ORVANetDataClient::eventBoard(uint32_t id, const std::vector<uint8_t>& payload)
{
    const uint32_t nodeId = word(payload, 0);
    const uint32_t board = word(payload, 1);
    const std::shared_ptr<ORVANetDataClientNode> node = findNode(nodeId);
    std::string line = "##DC## NODE " + std::to_string(nodeId) + "::BOARD " + std::to_string(board) + ": ";
    if (id == kEventConfig) {
        const int32_t reply = static_cast<int32_t>(word(payload, 2));
        const uint32_t scanSize = word(payload, 3);
        // Joins the halves split by configureBoard(): words 2 and 1 give 2 + 1 * 4294967296 =
        // 4294967298. The cast comes before the shift, since shifting a 32-bit value by 32 is
        // undefined.
        const uint64_t total = word(payload, 4) | (static_cast<uint64_t>(word(payload, 5)) << 32);
        const int32_t block = static_cast<int32_t>(word(payload, 6));
        line += "EVENT_CONFIG data:" + std::to_string(total) + " blk:" + std::to_string(block) +
                " seq:" + std::to_string(scanSize);
        if (!node) {
            // Sets the result here as well, so that configureBoard() does not return the answer to
            // an earlier request. For an unknown node it returns 0, and the log line tells the
            // case apart.
            m_resultWord = 0;
            writeLine(line + " --> node not found");
            return;
        }
        m_resultWord = node->configureData(board, reply, scanSize, total, block);
        writeLine(line + " --> " + std::to_string(m_resultWord));
        return;
    }
    line += boardEventName(id);
    if (!node) {
        writeLine(line + " --> node not found");
        return;
    }
    switch (id) {
    case kEventStartAcquisition:
    case kEventPrepareStartAcquisition:
        node->startAcquisition(board);
        break;
    case kEventStopAcquisition:
        node->stopAcquisition(board);
        break;
    case kEventCanOpen:
        node->openCan(board);
        break;
    case kEventCanClose:
        node->closeCan(board);
        break;
    case kEventCanStart:
        node->startCan(board);
        break;
    case kEventCanStop:
        node->stopCan(board);
        break;
    case kEventUartOpen:
        node->openUart(board);
        break;
    case kEventUartClose:
        node->closeUart(board);
        break;
    case kEventUartStart:
        node->startUart(board);
        break;
    case kEventUartStop:
        node->stopUart(board);
        break;
    // An id that is not a board event leaves without a log line, because nothing was done for it.
    default:
        return;
    }
    writeLine(line);
}

} // namespace orvanet_api
