/*
 * Serves log lines to one remote viewer at a time from one thread, which waits on the scan socket,
 * the listeners and the viewer's connection through a single selector. Callers of log() only
 * append to a queue; each pass of the loop moves that queue into the history and sends it as one
 * packet. While the thread runs, new configurations and address changes reach it as events and are
 * applied between socket waits. The queue lock covers the waiting lines, their drop count and the
 * history. Configuring opens the listeners, then the scan socket, and only then starts the thread.
 */
#include "orvanet_log_server.h"

#include "orvanet_announcement.h"
#include "orvanet_bytes.h"
#include "orvanet_socketset_handler.h"

#include "uni_log.h"
#include "uni_time.h"
#include "xpugi/xpugi.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <cstring>
#include <memory>

UNI_LOG_CHANNEL_LOGGER(onlog)

using orvanet_api::IfIpConfigStorage;
using uni::ipv4::IpAddressPair;

namespace {

// Shared by the first configuration and the later address events, so that listeners made either
// way behave alike.
constexpr uint32_t kListenerFlags = 0x0140;
constexpr uint32_t kReplySenderFlags = 0x0020;
// 50 ms. The selector does not watch the line queue, the events or the stop flag, so this is about
// how long they wait for an idle loop.
constexpr uint32_t kSelectWaitUs = 50000;
// 50 waits of 20 ms make the 1000 ms that a closing viewer is given.
constexpr uint32_t kCloseWaits = 50;
constexpr uint32_t kCloseWaitMs = 20;

using orvanet_api::bytes::get32;
using orvanet_api::bytes::put32;

} // namespace

void LogLineHistory::add(const std::string& line)
{
    if (line.empty())
        return;
    while (!m_lines.empty() && m_lines.size() >= m_maximum)
        m_lines.pop_front();
    m_lines.push_back(line);
}

ORVANetLogServer::ORVANetLogServer() : uni::Thread("ORVANet_Log_Server", true)
{
    // Starts at 0, so that start() blocks until run() posts.
    m_startSemaphore.create(0);
    // Applied at each accept: a viewer that stops reading or sending holds
    // the thread for a bounded time only.
    m_logClient.setReceiveTimeout(kViewerReceiveTimeoutMs);
    m_logClient.setSendTimeout(kViewerSendTimeoutMs);
}

ORVANetLogServer::~ORVANetLogServer()
{
    // Stopped here and not left to the base class: the thread uses members of this class, which
    // are gone by the time the base destructor runs.
    stop();
}

std::string ORVANetLogServer::timeText()
{
    // Written by hand: every line of the client takes one, and the stream
    // formatting of a date library costs more than the rest of the line.
    // The date and time of day are made once per second and thread.
    static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    struct Second {
        time_t seconds = -1;
        char text[40] = {};
        int length = 0;
    };
    // One cache per thread needs no lock. The initial -1 makes the first call fill it.
    thread_local Second second;
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    // Tested for a difference, not for a later time, so the text is also made anew when the clock
    // is set back.
    if (now.tv_sec != second.seconds) {
        tm local{};
        localtime_r(&now.tv_sec, &local);
        second.length = std::snprintf(second.text, sizeof second.text, "%04d-%s-%02d %02d:%02d:%02d",
                                      local.tm_year + 1900, kMonths[local.tm_mon % 12], local.tm_mday,
                                      local.tm_hour, local.tm_min, local.tm_sec);
        // snprintf returns the length it wanted to write, or a negative value on failure; the
        // clamp keeps the length within 0 to 39, inside the buffer.
        second.length = std::clamp(second.length, 0, static_cast<int>(sizeof second.text) - 1);
        second.seconds = now.tv_sec;
    }
    char micro[8] = {'.'};
    // Filled from the right with leading zeros: 123456 ns give 123 microseconds and the text
    // ".000123", always 7 characters.
    long rest = now.tv_nsec / 1000;
    for (int i = 6; i >= 1; --i, rest /= 10)
        micro[i] = static_cast<char>('0' + rest % 10);
    std::string text(second.text, static_cast<size_t>(second.length));
    text.append(micro, 7);
    return text;
}

void ORVANetLogServer::configure(const std::vector<IpAddressPair>& addresses, const orvanet_api::PortRecord& ports)
{
    const IfIpConfigStorage config{addresses, ports};
    if (getState() == Running) {
        {
            const std::lock_guard<std::mutex> lock(m_configLock);
            m_pendingConfig = config;
        }
        // The event carries no payload; the thread reads the pending configuration when it gets
        // there. After two quick calls both events find the newer one, and the second changes
        // nothing if the first opened its sockets.
        m_events.post(kEventConfigure, nullptr, 0);
        return;
    }
    doConfigureServer(config);
}

int ORVANetLogServer::configureAcceptSockets(ORVANetSocketSet& sockets, const IfIpConfigStorage& config)
{
    UNI_LOG(onlog, UNI_LOG_INFO) << "configureAcceptSockets";
    sockets.clear();
    for (const IpAddressPair& pair : config.addresses) {
        std::shared_ptr<uni::TCPSocket> socket = makeStreamSocket(kListenerFlags);
        socket->setNetMask(pair.netMask());
        socket->setLocalAddress(pair.address(), config.ports.log_port);
        sockets.insert(socket);
        UNI_LOG(onlog, UNI_LOG_DEBUG) << "create acceptance socket: (" << pair.address() << ", " << pair.netMaskText()
                                      << ", " << config.ports.log_port << ")";
    }
    // One listener that opens is enough for 0, so the caller looks at each entry to find those
    // that failed.
    return sockets.openSockets();
}

// Runs on the server's thread for an event, else on the caller's. A failure leaves the scan socket
// closed: on the thread this ends the loop in run(), and the next configure() then works on the
// caller's thread and starts a new one.
int ORVANetLogServer::doConfigureServer(const IfIpConfigStorage& config)
{
    UNI_LOG(onlog, UNI_LOG_INFO) << "doConfigureServer";
    // Nothing changed only when that configuration is in force with its
    // sockets open; a configuration whose sockets failed is tried again.
    if (config == m_ipConfig && m_scanSocket.isOpen())
        return 0;
    // The viewer is told first, while its connection is still open; this can take about a second.
    closeConnections();
    // The old listeners and the scan socket go first: the new ones bind the
    // same addresses and ports.
    m_selector.clear();
    m_acceptSockets.clear();
    m_scanSocket.close();
    // Committed only once the sockets are open, so that a retry of a failed
    // configuration is not taken for "nothing changed".
    m_ipConfig = IfIpConfigStorage{};

    const int opened = configureAcceptSockets(m_acceptSockets, config);
    std::vector<std::string> failures;
    // Read before the set is cleared below, since the failure texts belong to its sockets. A
    // partial failure is listed too, while the other listeners go into service.
    for (const ORVANetSocketSet::Entry& entry : m_acceptSockets)
        if (!entry.open)
            failures.push_back(entry.socket->openFailureText());
    // Replaces the whole list, so a configuration that opens everything also wipes the failures of
    // the one before.
    const auto noteFailures = [this, &failures] {
        const std::lock_guard<std::mutex> lock(m_failuresLock);
        m_configureFailures = failures;
    };
    if (opened != 0) {
        noteFailures();
        UNI_LOG(onlog, UNI_LOG_ERROR) << "m_sock_accept.openSockets() failed with " << opened;
        m_acceptSockets.clear();
        return opened;
    }
    UNI_LOG(onlog, UNI_LOG_INFO) << "configureScanSocket";
    // Bound to all local addresses, unlike the listeners; the request handler answers only where a
    // configured address shares the requester's subnet.
    m_scanSocket.setLocalAddress(
        "0.0.0.0", static_cast<uint16_t>(config.ports.ctrl_port + orvanet_api::port_offset::kLogServerScan));
    const int scanOpened = m_scanSocket.open();
    if (scanOpened != 0)
        failures.push_back(m_scanSocket.openFailureText());
    noteFailures();
    if (scanOpened != 0) {
        UNI_LOG(onlog, UNI_LOG_ERROR) << "m_sock_log_scan.openSockets() failed with " << scanOpened;
        // Listeners without a scan socket are of no use: the loop in run() goes on only while the
        // scan socket is open.
        m_acceptSockets.clear();
        return scanOpened;
    }
    m_ipConfig = config;
    m_selector.add(&m_scanSocket);
    // Entries that did not open are refused by the selector; they are already in the failure list.
    m_acceptSockets.addTo(m_selector);
    // Here the caller is the loop itself, which simply goes on with the new sockets.
    if (getState() == Running)
        return Running;
    return start();
}

std::vector<std::string> ORVANetLogServer::configureFailures() const
{
    const std::lock_guard<std::mutex> lock(m_failuresLock);
    return m_configureFailures;
}

int ORVANetLogServer::start()
{
    if (getState() != Stopped)
        return 0;
    // Sized before the thread exists, because the loop reads into them at once.
    m_rxBuffer.assign(kBufferSize, 0);
    m_txBuffer.assign(kBufferSize, 0);
    uni::Thread::start();
    // run() sets m_accepting before it posts, so a line logged after this returns is queued, not
    // dropped.
    m_startSemaphore.wait();
    return 0;
}

void ORVANetLogServer::stop()
{
    // The loop tests the flag once per pass, so a stop first waits for whatever the pass is doing,
    // such as a slow send.
    m_stopFlag = true;
    uni::Thread::stop();
}

void ORVANetLogServer::log(const std::string& message)
{
    // Made before the lock: the server's thread takes the same lock to send
    // the queued lines.
    std::string line = timeText();
    line.reserve(line.size() + 2 + message.size());
    line += ": ";
    line += message;
    // The check and the append share one lock with the code that clears m_accepting, so no line
    // enters the queue after the loop has ended.
    const std::lock_guard<std::mutex> lock(m_queueLock);
    if (!m_accepting)
        return;
    // Text and lengths are two halves of one queue: the text has no separators, and only the
    // lengths tell where a line ends. Both must change under the same lock.
    m_pendingText.append(static_cast<uint32_t>(line.size()), line.data());
    m_pendingLengths.push_back(static_cast<int32_t>(line.size()));
    // The thread may be held by a slow viewer: the queue keeps the newest
    // lines within its bound.
    while (m_pendingText.size() > kMaxQueuedBytes && m_pendingLengths.size() > 1) {
        // Takes the oldest line off both halves. The loop stops at one line, so the newest stays
        // even if it alone is longer than the 4194304 bytes allowed.
        m_pendingText.take(static_cast<uint32_t>(m_pendingLengths.front()), nullptr);
        m_pendingLengths.pop_front();
        ++m_droppedLines;
    }
}

uint32_t ORVANetLogServer::queuedBytes() const
{
    const std::lock_guard<std::mutex> lock(m_queueLock);
    return m_pendingText.size();
}

std::vector<std::string> ORVANetLogServer::historyLines() const
{
    // The loop adds to the history under this lock, so the copy cannot meet a half-made change.
    const std::lock_guard<std::mutex> lock(m_queueLock);
    return {m_history.lines().begin(), m_history.lines().end()};
}

int ORVANetLogServer::postAddresses(uint32_t id, const std::vector<IpAddressPair>& addresses)
{
    // The payload is the pointer itself, of the machine's size; the thread
    // takes the copy over and frees it.
    auto* copy = new std::vector<IpAddressPair>(addresses);
    // What is queued is the pointer's own bytes, hence the address of the pointer and its size.
    // The caller's vector may be gone before the thread gets to the event.
    m_events.post(id, &copy, sizeof copy);
    return 0;
}

int ORVANetLogServer::onNewAddresses(const std::vector<IpAddressPair>& addresses)
{
    UNI_LOG(onlog, UNI_LOG_DEBUG) << "onNewAddresses";
    return postAddresses(kEventNewAddresses, addresses);
}

int ORVANetLogServer::onRemoveAddresses(const std::vector<IpAddressPair>& addresses)
{
    UNI_LOG(onlog, UNI_LOG_DEBUG) << "onRemoveAddresses";
    return postAddresses(kEventRemoveAddresses, addresses);
}

// Each pass waits for at most one ready socket, serves it, handles at most one event and then
// sends the queued lines.
void ORVANetLogServer::run()
{
    m_stopFlag = false;
    // Set before the post below, which lets start() return to callers that may log at once.
    m_accepting = true;
    // However the loop ends (an exception is caught by the thread base),
    // lines are no longer taken once it has.
    struct StopAccepting {
        ORVANetLogServer& server;
        ~StopAccepting()
        {
            const std::lock_guard<std::mutex> lock(server.m_queueLock);
            server.m_accepting = false;
        }
    } stopAccepting{*this};
    m_startSemaphore.post();
    const uni::osal::SocketSelector::Timeout wait{0, static_cast<int32_t>(kSelectWaitUs)};
    while (m_scanSocket.isOpen() && !m_stopFlag) {
        uni::Socket* ready = nullptr;
        const int result = m_selector.nextReadable(&ready, &wait);
        if (result == 0 && ready == &m_logClient) {
            uint16_t command = 0;
            uint32_t length = 0;
            // A viewer that sends half a request would otherwise hold up the events and the lines
            // of the whole loop.
            m_logClient.setDeadline(std::chrono::steady_clock::now() +
                                    std::chrono::milliseconds(kViewerFrameDeadlineMs));
            const int read = readControlPacket(&m_logClient, m_rxBuffer, command, length);
            m_logClient.clearDeadline();
            if (read <= 0 || command == orvanet_api::log_viewer::CLOSE)
                closeLogClient();
            // Brings the buffer back to 8192 bytes if the read left it at another size, so that
            // one large packet does not keep its memory.
            if (m_rxBuffer.size() != kBufferSize)
                m_rxBuffer.assign(kBufferSize, 0);
        } else if (result == 0 && ready == &m_scanSocket) {
            uint16_t command = 0;
            uint32_t length = 0;
            std::string sender;
            uint16_t senderPort = 0;
            const int read = readControlDatagram(&m_scanSocket, m_rxBuffer, command, length, sender, senderPort);
            if (read <= 0) {
                UNI_LOG(onlog, UNI_LOG_DEBUG) << "scan connect attempt - status NOT ok";
            } else {
                UNI_LOG(onlog, UNI_LOG_DEBUG) << "scan connect attempt - status ok";
                handleScanRequest(command, length, sender);
            }
        } else if (result == 0 && ready) {
            // Neither the viewer nor the scan socket, so it is looked up by pointer among the
            // listeners.
            for (const ORVANetSocketSet::Entry& entry : m_acceptSockets) {
                if (entry.socket.get() != ready)
                    continue;
                UNI_LOG(onlog, UNI_LOG_DEBUG) << "log client connect attempt";
                if (!m_logClient.isOpen()) {
                    if (m_logClient.accept(*entry.socket) == 0) {
                        UNI_LOG(onlog, UNI_LOG_DEBUG) << "log client connect attempt - success";
                        m_selector.add(&m_logClient);
                        // Sends only what is already in the history. Lines still in the queue
                        // follow from flushLines() at the end of this same pass, so the viewer
                        // gets each line once and in order.
                        sendHistory();
                    }
                } else {
                    UNI_LOG(onlog, UNI_LOG_DEBUG) << "log client connect attempt - failed (socket is open)";
                    uni::TCPSocket refused(0);
                    // Accepted only to be closed: left in the backlog, the connection would keep
                    // the listener readable and the loop would turn without pause.
                    refused.accept(*entry.socket);
                    refused.close();
                }
                break;
            }
        } else if (result != 0 && result != -8) {
            // Keeps a selector that fails again and again from using a whole processor; -8 goes on
            // without this delay.
            uni::sleepMs(100);
        }
        processOneEvent();
        // Called on every pass, viewer or not, because this is also what moves the queued lines
        // into the history.
        const int flushed = flushLines();
        if (flushed < 0) {
            std::printf("##ONLS## ERROR: send error %d --> close socket\n", flushed);
            std::fflush(stdout);
            closeLogClient();
        }
    }
    {
        // Closed to new lines before the sockets go; the guard above does the same for an exit by
        // exception.
        const std::lock_guard<std::mutex> lock(m_queueLock);
        m_accepting = false;
    }
    m_selector.clear();
    m_scanSocket.close();
    // Closed one by one because the set shares ownership of its sockets: clearing it only gives up
    // its own share.
    for (const ORVANetSocketSet::Entry& entry : m_acceptSockets)
        entry.socket->close();
    m_acceptSockets.clear();
    closeConnections();
    // The configuration no longer has its sockets: a later configure with
    // the same one opens them again.
    m_ipConfig = IfIpConfigStorage{};
}

void ORVANetLogServer::closeLogClient()
{
    // Removed before the close, so that the selector does not wait on a closed socket.
    m_selector.remove(&m_logClient);
    m_logClient.close();
}

void ORVANetLogServer::processOneEvent()
{
    uint32_t id = 0, length = 0;
    // With a wait of 0 an empty queue returns at once; the pause of the loop is in the selector.
    if (m_events.wait(id, length, 0) != 0)
        return;
    std::vector<uint8_t> payload(length);
    if (length > 0)
        m_events.read(payload.data(), length);
    // The payload is copied out by now, so the event is released before the handling, which can
    // take many seconds.
    m_events.done();
    if (id == kEventConfigure) {
        IfIpConfigStorage config;
        {
            const std::lock_guard<std::mutex> lock(m_configLock);
            // Copied so that the lock is not held while sockets open; configure() on another
            // thread need not wait for that.
            config = m_pendingConfig;
        }
        doConfigureServer(config);
        return;
    }
    // Only the two address events carry a pointer, and the size must match before the bytes are
    // read as one.
    if ((id != kEventNewAddresses && id != kEventRemoveAddresses) ||
        payload.size() != sizeof(std::vector<IpAddressPair>*))
        return;
    std::vector<IpAddressPair>* raw = nullptr;
    std::memcpy(&raw, payload.data(), sizeof raw);
    // Takes over the copy made in postAddresses(), and frees it even if a handler throws.
    const std::unique_ptr<std::vector<IpAddressPair>> addresses(raw);
    if (id == kEventNewAddresses)
        onEventNewAddresses(*addresses);
    else
        onEventRemoveAddresses(*addresses);
}

void ORVANetLogServer::onEventNewAddresses(const std::vector<IpAddressPair>& addresses)
{
    UNI_LOG(onlog, UNI_LOG_INFO) << "onEventNewAddresses";
    // An address that never opens holds this thread for the handler's 20
    // attempts a second apart (about 20 s) before it is left out.
    const SocketSetHandler handler(kListenerFlags, m_ipConfig.ports.log_port);
    // The result lists just the addresses that have a listener, so scan replies offer no address
    // where nobody listens. The configuration in force can then differ from the one last asked
    // for, and configuring that one again opens everything anew.
    m_ipConfig.addresses = handleNewAddresses(handler, addresses, m_selector, m_acceptSockets);
}

void ORVANetLogServer::onEventRemoveAddresses(const std::vector<IpAddressPair>& addresses)
{
    UNI_LOG(onlog, UNI_LOG_INFO) << "onEventRemoveAddresses";
    const SocketSetHandler handler(kListenerFlags, m_ipConfig.ports.log_port);
    const std::vector<IpAddressPair> kept = handleRemoveAddresses(handler, addresses, m_selector, m_acceptSockets);
    // The handler rebuilds the selector from the listeners alone. Without this line the thread
    // would no longer see scan requests.
    m_selector.add(&m_scanSocket);
    m_ipConfig.addresses = kept;
    if (!m_logClient.isOpen())
        return;
    // The selector was rebuilt from the listeners: the client joins again.
    m_selector.add(&m_logClient);
    const std::string listener = localAddressText(m_logClient);
    bool stillServed = false;
    for (const IpAddressPair& pair : kept)
        stillServed = stillServed || pair.address() == listener;
    if (!stillServed)
        closeConnections();
}

std::string ORVANetLogServer::buildScanReply(const IpAddressPair& local, const std::string& clientAddress) const
{
    pugi::xml_document document;
    orvanet_api::writeNetBase(document, kCommandVersion, m_swVersion, local.address(), local.netMask(),
                              m_ipConfig.ports, clientAddress, 0);
    return xpugi::to_string(document.document_element(), false);
}

// A request that fails a check is dropped without an answer. The payload is a 32-bit text length
// followed by that much XML.
void ORVANetLogServer::handleScanRequest(uint16_t command, uint32_t length, const std::string& sender)
{
    if (command != orvanet_api::log_viewer::SCAN_REQUEST || length < 4)
        return;
    const uint8_t* payload = m_rxBuffer.data() + kControlHeaderSize;
    // The sum below is made in 64 bits: a length of 0xFFFFFFFF plus 4 would wrap to 3 in 32 bits
    // and pass as short enough.
    const uint32_t textLength = get32(payload);
    // The inner text must lie within the payload.
    if (uint64_t{textLength} + 4 > length)
        return;
    pugi::xml_document document;
    if (!document.load_buffer(payload + 4, textLength))
        return;
    const pugi::xml_node netBase = xpugi::select_element(document, "Cmd/NetBase");
    // A missing element gives an empty node, on which further lookups are allowed, so one test
    // after all of them will do.
    const pugi::xml_node address = netBase.child("net-addr");
    const std::string maskText = xpugi::get_text(netBase.child("net-mask"));
    if (!address || maskText.empty())
        return;
    const std::string requester = xpugi::get_text(address);
    // Replies go only to the host that asked: the address in the request
    // must be the datagram's sender.
    if (requester != sender)
        return;
    // The default answer port, used unless the request names its own, which must lie within 1 to
    // 65535.
    uint32_t port = m_ipConfig.ports.ctrl_port + orvanet_api::port_offset::kScanAnswer;
    if (const pugi::xml_node portElement = netBase.child("port")) {
        if (!orvanet_api::parseUnsigned(xpugi::get_text(portElement), port) || port == 0 || port > 0xFFFF)
            return;
    }
    // Picks the configured address in the requester's subnet, so that the announcement names one
    // it can reach. With none there is no reply.
    const IpAddressPair local =
        uni::ipv4::findSameSubnet(m_ipConfig.addresses, IpAddressPair(requester, uni::ipv4::toAddress(maskText)));
    if (local.isEmpty())
        return;
    const std::string reply = buildScanReply(local, requester);
    // The request's own buffer is reused for the reply, which works because the requester, port
    // and local address were copied out of it before. The layout is header, 4 bytes of length,
    // text and digest; a reply of 300 bytes is passed on with a length of 304, since header and
    // digest are not counted.
    const size_t needed = kControlHeaderSize + 4 + reply.size() + kDigestSize;
    if (m_rxBuffer.size() < needed)
        m_rxBuffer.resize(needed);
    put32(m_rxBuffer.data() + kControlHeaderSize, static_cast<uint32_t>(reply.size()));
    std::memcpy(m_rxBuffer.data() + kControlHeaderSize + 4, reply.data(), reply.size());
    sendDatagram(requester, static_cast<uint16_t>(port), m_rxBuffer, orvanet_api::log_viewer::SCAN_REPLY,
                 static_cast<uint32_t>(reply.size() + 4));
    if (m_rxBuffer.size() != kBufferSize)
        m_rxBuffer.assign(kBufferSize, 0);
}

int ORVANetLogServer::sendDatagram(const std::string& destination, uint16_t port, std::vector<uint8_t>& buffer,
                                   uint16_t command, uint32_t length)
{
    const IpAddressPair local = uni::ipv4::findSameSubnet(m_ipConfig.addresses, IpAddressPair(destination, 0));
    if (local.isEmpty())
        return 0;
    uni::UDPSocket sender(kReplySenderFlags);
    // Binding to the chosen address makes the reply come from the configured address in that
    // subnet; port 0 lets the system pick any free one.
    sender.setLocalAddress(local.address(), 0);
    sender.setRemoteAddress(destination, port);
    const int opened = sender.open();
    if (opened != 0)
        return opened;
    const int sent = writeControlDatagram(&sender, buffer, command, length);
    sender.close();
    return sent;
}

uint32_t ORVANetLogServer::writeRecords(const std::vector<std::string>& lines)
{
    // Each record takes 4 bytes more than its text: "ab" and "cde" need 6 + 7 = 13 bytes, and the
    // second starts at offset 6. Records begin at offset 0, with no room left for a header as in
    // the scan reply.
    uint64_t total = 0;
    for (const std::string& line : lines)
        total += line.size() + 4;
    // Only grows the buffer, so callers must send the returned length and not the buffer's size.
    if (m_txBuffer.size() < total)
        m_txBuffer.resize(total);
    size_t at = 0;
    for (const std::string& line : lines) {
        put32(m_txBuffer.data() + at, static_cast<uint32_t>(line.size()));
        std::memcpy(m_txBuffer.data() + at + 4, line.data(), line.size());
        at += line.size() + 4;
    }
    return static_cast<uint32_t>(total);
}

std::string ORVANetLogServer::droppedNote() const
{
    // Does not reset the count; the callers do that once the packet has gone out whole.
    return timeText() + ": ##ONLS## " + std::to_string(m_untoldDrops) +
           " log lines dropped: they came faster than they could be sent";
}

// Gives 0 when there is nothing to send or no viewer, and a negative value when the viewer must be
// closed; run() does the closing.
int ORVANetLogServer::flushLines()
{
    std::vector<std::string> lines;
    {
        const std::lock_guard<std::mutex> lock(m_queueLock);
        // Moved from the counter shared with log() to the thread's own, which can be read later
        // without the lock.
        m_untoldDrops += m_droppedLines;
        m_droppedLines = 0;
        // The count goes to a viewer, never into the history, where the
        // lines queued after it could push it out before anyone saw it:
        // until a viewer has taken it whole, it is kept and goes on
        // growing, and the next viewer gets it before its history.
        if (m_untoldDrops > 0 && m_logClient.isOpen() && !m_pendingLengths.empty())
            lines.push_back(droppedNote());
        while (!m_pendingLengths.empty()) {
            // The string gets its full length first, since the bytes are taken straight into it.
            std::string line(static_cast<size_t>(m_pendingLengths.front()), '\0');
            m_pendingLengths.pop_front();
            m_pendingText.take(static_cast<uint32_t>(line.size()), line.data());
            // Done before the send and whatever its result, so lines that a failing viewer missed
            // are in the history for the next one.
            m_history.add(line);
            lines.push_back(std::move(line));
        }
    }
    // Sending starts after the lock is released, so callers of log() do not wait for a slow
    // viewer.
    if (lines.empty() || !m_logClient.isOpen())
        return 0;
    // Past the return above there is a viewer and at least one line, the same conditions under
    // which the note was added, so a count above 0 means that the packet carries it.
    const bool withNote = m_untoldDrops > 0;
    const uint32_t total = writeRecords(lines);
    const int sent = writeControlPacket(&m_logClient, m_txBuffer, orvanet_api::log_viewer::LOG_LINES, total);
    if (sent < 0)
        return sent;
    // A packet cut short by the send time-out leaves the stream out of
    // step: the viewer is closed like one that failed.
    if (static_cast<uint64_t>(sent) != uint64_t{kControlHeaderSize} + total + kDigestSize)
        return -8;
    if (withNote)
        m_untoldDrops = 0;
    return 0;
}

// Called right after an accept, before any other line goes to the new viewer.
void ORVANetLogServer::sendHistory()
{
    std::vector<std::string> lines;
    // Lines dropped that no viewer was told of: their count comes first.
    if (m_untoldDrops > 0)
        lines.push_back(droppedNote());
    for (std::string& line : historyLines())
        lines.push_back(std::move(line));
    if (lines.empty())
        return;
    const uint32_t total = writeRecords(lines);
    const int sent = writeControlPacket(&m_logClient, m_txBuffer, orvanet_api::log_viewer::LOG_LINES, total);
    // The whole history may need far more than 8192 bytes: 1000 lines of 100 characters take
    // 104000. The buffer goes back to its usual size whether or not the send worked.
    if (m_txBuffer.size() != kBufferSize)
        m_txBuffer.assign(kBufferSize, 0);
    // A viewer that does not take its history is closed; another may come.
    if (sent < 0 || static_cast<uint64_t>(sent) != uint64_t{kControlHeaderSize} + total + kDigestSize) {
        // The count of dropped lines is left as it is, so the next viewer is told of it.
        closeLogClient();
        return;
    }
    m_untoldDrops = 0;
}

void ORVANetLogServer::closeConnections()
{
    UNI_LOG(onlog, UNI_LOG_INFO) << "closeConnections";
    if (!m_logClient.isOpen())
        return;
    // Taken out of the loop's selector first, because the connection is closed at the end here in
    // any case.
    m_selector.remove(&m_logClient);
    writeControlPacket(&m_logClient, {}, orvanet_api::log_viewer::CLOSE, 0);
    // Up to about 1 s for the viewer to close its end first.
    uni::osal::SocketSelector own;
    // A selector of its own, so that scan requests and new connections do not end these waits
    // early.
    own.add(&m_logClient);
    const uni::osal::SocketSelector::Timeout wait{0, static_cast<int32_t>(kCloseWaitMs * 1000)};
    for (uint32_t waits = 0; waits < kCloseWaits && own.size() > 0;) {
        uni::Socket* ready = nullptr;
        const int result = own.nextReadable(&ready, &wait);
        if (result == 0 && ready) {
            uint8_t byte = 0;
            // What the viewer still sends is read and thrown away byte by byte, without counting
            // as a wait. A result of 0 or less means that its end is closed or failed, and the
            // emptied selector then ends the loop.
            if (m_logClient.receive(&byte, 1, true) <= 0)
                own.remove(&m_logClient);
        } else if (result == -8) {
            ++waits;
        } else {
            uni::sleepMs(100);
            ++waits;
        }
    }
    // Reached either way, whether the viewer closed its end or the waits ran out.
    m_logClient.close();
}
