#include "orvanet_base_client.h"

#include "orvanet_bytes.h"

#include "uni_log.h"
#include "uni_time.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

UNI_LOG_CHANNEL_LOGGER(onbc)

namespace orvanet_api {

namespace {

using Guard = std::lock_guard<std::mutex>;

// The ident socket listens on every address (answers and broadcasts both
// reach it there) and notes where each datagram arrived, so that only
// those that came to a configured address are taken. Its port is shared
// only with sockets of the same user (SO_REUSEPORT, no SO_REUSEADDR): a
// socket of another user on the port, on any of its addresses, makes the
// open fail instead of taking the answers.
constexpr uint32_t kIdentFlags =
    uni::Socket::kReceiveSide | uni::Socket::kReusePort | uni::Socket::kArrivalAddress;
constexpr uint32_t kProbeFlags = uni::Socket::kListening | uni::Socket::kReuseAddress;
constexpr int kSelectTimeout = -8;
constexpr const char* kAnyAddress = "0.0.0.0";

uint64_t nowUs()
{
    return uni::MicroTime::now().value();
}

} // namespace

// ---------------------------------------------------------------- states

void NetEnabled::prepare()
{
    m_client->m_identSocket.setLocalAddress(kAnyAddress, m_client->m_config.getPorts().identPort());
}

void NetEnabled::open()
{
    m_client->m_openResult = m_client->m_identSocket.open();
}

void NetEnabled::arm()
{
    m_client->m_selector.clear();
    m_client->m_selector.add(&m_client->m_identSocket);
}

void NetEnabled::begin()
{
    m_client->startLocalDiscovery();
    m_client->startScan();
    m_client->sendScanRequests();
    // The first cycle starts here and gets its answer window like the
    // later ones.
    m_client->m_scanPending = true;
}

void NetEnabled::step()
{
    const uni::osal::SocketSelector::Timeout timeout{0, static_cast<int32_t>(ORVANetBaseClient::kSelectWaitUs)};
    uni::Socket* ready = nullptr;
    const int selected = m_client->m_selector.nextReadable(&ready, &timeout);
    if (selected == 0 && ready == &m_client->m_identSocket)
        m_client->receiveDatagram();
    else if (selected != 0 && selected != kSelectTimeout)
        uni::sleepMs(ORVANetBaseClient::kSelectErrorPauseMs);
    m_client->scanStep();
}

void NetEnabled::processEvents()
{
    m_client->processEvents(0);
}

void NetEnabled::close()
{
    m_client->m_identSocket.close();
    m_client->m_selector.clear();
}

void NetEnabled::reportOpenFailure()
{
    if (!m_client->m_identSocket.isOpen()) {
        std::printf("##DBC## ERROR: couldn't open IDENT socket\n");
        std::fflush(stdout);
    }
}

void NetDisabled::prepare()
{
    m_client->m_openResult = 0;
}

void NetDisabled::open()
{
    m_client->m_openResult = 0;
}

void NetDisabled::begin()
{
    m_client->startLocalDiscovery();
}

void NetDisabled::processEvents()
{
    m_client->processEvents(uni::EventQueue::INFINITE);
}

// ---------------------------------------------------------------- client

ORVANetBaseClient::ORVANetBaseClient()
    : uni::Thread("ORVANet_Base_Client", true),
      m_identSocket(kIdentFlags),
      m_eventBuffer(kEventBufferSize),
      m_observer(std::make_shared<UniNetIfProxy>())
{
    m_startSemaphore.create(0);
    m_scanPort.store(m_config.getPorts().scanPort());
}

ORVANetBaseClient::~ORVANetBaseClient()
{
    stop();
    m_identSocket.close();
}

void ORVANetBaseClient::configure(const std::vector<uni::ipv4::IpAddressPair>& addresses,
                                  const ORVANetPorts& ports, int32_t addressMode)
{
    m_requestedAddressMode.store(addressMode);
    const IfIpConfigStorage config(addresses, ports);
    if (getState() == Running) {
        // Taken up by a reconfiguration on the thread.
        const Guard lock(m_configLock);
        m_pendingConfig = config;
        return;
    }
    {
        const Guard lock(m_configLock);
        m_pendingConfig = config;
    }
    doConfigureClient(config);
}

IfIpConfigStorage ORVANetBaseClient::pendingConfig() const
{
    const Guard lock(m_configLock);
    return m_pendingConfig;
}

void ORVANetBaseClient::setMode(int mode)
{
    if (mode < 0 || mode > 3)
        return;
    m_requestedMode.store(mode);
    if (getState() == Running)
        return;
    applyMode(mode);
}

void ORVANetBaseClient::applyMode(int mode)
{
    if (mode == 2 || mode == 3)
        m_mainLoop = std::make_shared<NetEnabled>(this);
    else if (mode == 0 || mode == 1)
        m_mainLoop = std::make_shared<NetDisabled>(this);
    else
        return;
    m_activeMode = mode;
}

int ORVANetBaseClient::start()
{
    if (getState() != Stopped)
        return m_openResult;
    if (!m_mainLoop) {
        UNI_LOG(onbc, UNI_LOG_ERROR) << "start without a main-loop mode";
        return kNoMainLoop;
    }
    m_identSocket.setLocalAddress(kAnyAddress, m_config.getPorts().identPort());
    const int size = getBufferSize();
    if (size > 0 && m_packetBuffer.size() < static_cast<size_t>(size))
        m_packetBuffer.resize(static_cast<size_t>(size));
    m_openResult = 1;
    Thread::start();
    if (getState() == Stopped)
        return m_openResult;
    m_startSemaphore.wait();
    return m_openResult;
}

std::string ORVANetBaseClient::identOpenFailure() const
{
    // Read once the start has returned: the open is over by then.
    if (m_openResult.load() == 0 || m_activeMode < 2)
        return std::string();
    return m_identSocket.openFailureText();
}

void ORVANetBaseClient::stop()
{
    if (getState() != Stopped)
        m_events.post(kEventStop, nullptr, 0);
    Thread::stop();
    // Events nobody will handle now; a change list is freed.
    uint32_t id = 0, length = 0;
    while (m_events.wait(id, length, 0) >= 0) {
        if (id == kEventReconfigure && length == sizeof(std::vector<AddressChange>*)) {
            std::vector<AddressChange>* changes = nullptr;
            m_events.read(&changes, sizeof(changes));
            delete changes;
        }
        m_events.done();
    }
}

void ORVANetBaseClient::postNodeDisconnected(uint32_t nodeId)
{
    uint8_t payload[4];
    bytes::put32(payload, nodeId);
    m_events.post(kEventNodeDisconnected, payload, sizeof(payload));
}

void ORVANetBaseClient::postAddressChange(uint32_t interfaceIndex, int32_t kind)
{
    uint8_t payload[8];
    bytes::put32(payload, interfaceIndex);
    bytes::put32(payload + 4, static_cast<uint32_t>(kind));
    m_events.post(kEventAddressChange, payload, sizeof(payload));
}

void ORVANetBaseClient::postReconfigure(std::unique_ptr<std::vector<AddressChange>> changes)
{
    std::vector<AddressChange>* pointer = changes.release();
    m_events.post(kEventReconfigure, &pointer, sizeof(pointer));
}

void ORVANetBaseClient::run()
{
    const std::shared_ptr<IfClientMainLoop> first = m_mainLoop;
    first->open();
    m_stopFlag.store(false);
    m_startSemaphore.post();
    if (m_openResult != 0) {
        first->reportOpenFailure();
        first->close();
        return;
    }
    first->arm();
    m_lastScanStartUs = nowUs();
    m_scanPending = false;
    first->begin();
    while (!m_stopFlag.load() && getState() == Running) {
        // A reconfiguration may change the state between passes.
        const std::shared_ptr<IfClientMainLoop> loop = m_mainLoop;
        loop->step();
        loop->processEvents();
    }
    m_mainLoop->close();
}

void ORVANetBaseClient::receiveDatagram()
{
    const int size = getBufferSize();
    if (size > 0 && m_packetBuffer.size() != static_cast<size_t>(size))
        m_packetBuffer.resize(static_cast<size_t>(size));
    uint16_t command = 0;
    uint32_t length = 0;
    std::string sender;
    uint16_t senderPort = 0;
    const int received = readControlDatagram(&m_identSocket, m_packetBuffer, command, length, sender, senderPort);
    if (received > 0 && !m_reconfiguring.load())
        onDiscoveryMessage(command, length, m_packetBuffer.data() + kControlHeaderSize, sender,
                           m_identSocket.arrivalAddress());
}

void ORVANetBaseClient::scanStep()
{
    m_nowUs = nowUs();
    if (m_nowUs - m_lastScanStartUs >= uint64_t{kScanPeriodMs} * 1000) {
        startScan();
        sendScanRequests();
        m_lastScanStartUs = m_nowUs;
        m_scanPending = true;
    }
    if (m_scanPending && m_nowUs - m_lastScanStartUs >= uint64_t{kScanWindowMs} * 1000) {
        finishScan();
        m_scanPending = false;
    }
}

void ORVANetBaseClient::processEvents(uint32_t timeoutMs)
{
    uint32_t id = 0, length = 0;
    if (m_events.wait(id, length, timeoutMs) < 0)
        return;
    if (m_eventBuffer.size() < length)
        m_eventBuffer.resize(length);
    const int got = length ? m_events.read(m_eventBuffer.data(), length) : 0;
    // The queue is given back before the hooks run, so that posters never
    // wait for a hook (the listen probe of a new address takes seconds).
    m_events.done();
    if (got < 0 || static_cast<uint32_t>(got) != length)
        length = got > 0 ? static_cast<uint32_t>(got) : 0;
    switch (id) {
    case kEventNodeDisconnected:
        if (length >= 4) {
            const bool done = onNodeDisconnected(bytes::get32(m_eventBuffer.data()));
            if (done && m_reconfiguring.load())
                reconfigureStep();
        }
        break;
    case kEventReconfigure:
        if (length == sizeof(std::vector<AddressChange>*)) {
            std::vector<AddressChange>* pointer = nullptr;
            std::memcpy(&pointer, m_eventBuffer.data(), sizeof(pointer));
            const std::unique_ptr<std::vector<AddressChange>> changes(pointer);
            m_reconfiguring.store(true);
            if (onReconfigure(changes ? *changes : std::vector<AddressChange>{}))
                reconfigureStep();
        }
        break;
    case kEventStop:
        m_stopFlag.store(true);
        break;
    case kEventAddressChange:
        if (length >= 8) {
            m_observer.onInterfaceChange(bytes::get32(m_eventBuffer.data()),
                                         static_cast<int32_t>(bytes::get32(m_eventBuffer.data() + 4)));
            const std::vector<uni::ipv4::IpAddressPair> removed = m_observer.removedAddresses();
            const std::vector<uni::ipv4::IpAddressPair> added = m_observer.addedAddresses();
            if (!removed.empty())
                onRemoveAddresses(m_observer.trackedAddresses());
            if (!added.empty())
                onNewAddresses(added);
        }
        break;
    default:
        break;
    }
    if (m_eventBuffer.size() > kEventBufferSize) {
        m_eventBuffer.resize(kEventBufferSize);
        m_eventBuffer.shrink_to_fit();
    }
}

void ORVANetBaseClient::reconfigureStep()
{
    doConfigureClient(pendingConfig());
    doReconfigure();
    m_reconfiguring.store(false);
}

void ORVANetBaseClient::doReconfigure()
{
    UNI_LOG(onbc, UNI_LOG_INFO) << "doReconfigure";
    m_mainLoop->close();
    applyMode(m_requestedMode.load());
    m_mainLoop->prepare();
    m_mainLoop->open();
    if (m_openResult != 0)
        m_mainLoop->reportOpenFailure();
    m_mainLoop->arm();
    onReconfigureFinished();
}

void ORVANetBaseClient::doConfigureClient(const IfIpConfigStorage& config)
{
    UNI_LOG(onbc, UNI_LOG_INFO) << "doConfigureClient";
    if (!(config == m_config)) {
        m_config.addresses = config.addresses;
        m_config.ports = config.ports;
        m_scanPort.store(static_cast<uint16_t>(m_config.getPorts().scanPort()));
        m_activeAddressMode.store(m_requestedAddressMode.load());
        m_observer.configure(m_config.addresses, m_activeAddressMode.load());
    }
    if (m_requestedAddressMode.load() != m_activeAddressMode.load()) {
        m_activeAddressMode.store(m_requestedAddressMode.load());
        m_observer.configure(m_config.addresses, m_activeAddressMode.load());
    }
}

void ORVANetBaseClient::onNewAddresses(const std::vector<uni::ipv4::IpAddressPair>& added)
{
    UNI_LOG(onbc, UNI_LOG_INFO) << "onNewAddresses " << uni::ipv4::formatPairs(added);
    for (const uni::ipv4::IpAddressPair& pair : added) {
        // A fresh address may not take a listener yet (still tentative):
        // up to 10 tries a second apart. This holds the thread for up to
        // 10 s per such address; the address is used whatever the outcome.
        for (int attempt = 0; attempt < kListenProbeAttempts; ++attempt) {
            uni::TCPSocket probe(kProbeFlags);
            probe.setLocalAddress(pair.address(), kListenProbePort);
            if (probe.open() == 0) {
                probe.close();
                break;
            }
            UNI_LOG(onbc, UNI_LOG_DEBUG) << "Socket error! retrying ...";
            uni::sleepMs(kListenProbePauseMs);
        }
    }
    for (const uni::ipv4::IpAddressPair& pair : added) {
        if (std::find(m_config.addresses.begin(), m_config.addresses.end(), pair) == m_config.addresses.end())
            m_config.addresses.push_back(pair);
    }
    onAddressesAdded();
}

void ORVANetBaseClient::onRemoveAddresses(const std::vector<uni::ipv4::IpAddressPair>& remaining)
{
    UNI_LOG(onbc, UNI_LOG_INFO) << "onRemoveAddresses " << uni::ipv4::formatPairs(remaining);
    m_config.addresses = remaining;
    onAddressesRemoved();
}

int ORVANetBaseClient::sendDatagram(uni::UDPSocket& socket, const std::string& remote, std::vector<uint8_t>& buffer,
                                    uint16_t command, uint32_t length)
{
    socket.setRemoteAddress(remote, m_scanPort.load());
    const int sent = writeControlDatagram(&socket, buffer, command, length);
    socket.close();
    return sent;
}

int ORVANetBaseClient::sendBroadcast(const uni::ipv4::IpAddressPair& local, std::vector<uint8_t>& buffer,
                                     uint16_t command, uint32_t length)
{
    uni::UDPSocket socket(uni::Socket::kSendSide | uni::Socket::kBroadcast);
    const int opened = socket.open();
    if (opened != 0)
        return opened;
    const uint32_t mask = local.netMask();
    const uint32_t broadcast = (uni::ipv4::toAddress(local.address()) & mask) | ~mask;
    return sendDatagram(socket, uni::ipv4::toText(broadcast), buffer, command, length);
}

int ORVANetBaseClient::sendToAddress(const uni::ipv4::IpAddressPair& /*local*/, const std::string& remote,
                                     std::vector<uint8_t>& buffer, uint16_t command, uint32_t length)
{
    uni::UDPSocket socket(uni::Socket::kSendSide);
    const int opened = socket.open();
    if (opened != 0) {
        UNI_LOG(onbc, UNI_LOG_ERROR) << "sendPacketUDP could not open Socket " << opened;
        return opened;
    }
    return sendDatagram(socket, remote, buffer, command, length);
}

} // namespace orvanet_api
