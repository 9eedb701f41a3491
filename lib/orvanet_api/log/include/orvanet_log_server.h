#pragma once
// Lets a remote log viewer read the network client library's lines live.
// The thread "ORVANet_Log_Server" answers the viewers' scans on UDP
// (ctrl_port + 3) with an announcement telling where to connect, keeps one
// listening TCP socket per configured local address at log_port, accepts
// one viewer at a time, sends it the last 1000 lines in one packet and
// then every new line. The viewer protocol has no authentication; the
// listeners bind only to the configured local addresses.

#include "orvanet_base.h"
#include "orvanet_ip_config.h"
#include "orvanet_socketset.h"

#include "uni_byte_queue.h"
#include "uni_event_queue.h"
#include "uni_semaphore.h"
#include "uni_socket.h"
#include "uni_socket_selector.h"
#include "uni_thread.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

// Told about local addresses that appeared, or about the ones still in use.
class NetAddressObserver {
public:
    virtual ~NetAddressObserver() = default;
    virtual int onNewAddresses(const std::vector<uni::ipv4::IpAddressPair>& addresses) = 0;
    virtual int onRemoveAddresses(const std::vector<uni::ipv4::IpAddressPair>& addresses) = 0;
};

// The last lines, oldest first; empty lines are never kept.
class LogLineHistory {
public:
    explicit LogLineHistory(uint32_t maximum = 1000) : m_maximum(maximum) {}
    void add(const std::string& line);
    const std::deque<std::string>& lines() const { return m_lines; }
    uint32_t maximum() const { return m_maximum; }

private:
    uint32_t m_maximum;
    std::deque<std::string> m_lines;
};

class ORVANetLogServer : public uni::Thread, public ORVANetBase, public NetAddressObserver {
public:
    // Own events of the thread.
    static constexpr uint32_t kEventConfigure = 0;
    static constexpr uint32_t kEventNewAddresses = 0x200100;
    static constexpr uint32_t kEventRemoveAddresses = 0x200101;
    static constexpr uint32_t kBufferSize = 8192;
    // Lines waiting for the thread, at most this many bytes: beyond it the
    // oldest are dropped and counted, and the next lines a viewer takes
    // begin with the count ("##ONLS## N log lines dropped: ..."): the next
    // batch of the viewer connected, else the history the next viewer
    // gets. The count is kept until a viewer took it; it never enters the
    // history.
    static constexpr uint32_t kMaxQueuedBytes = 4u << 20;
    // A viewer's request arrives whole, and a batch of lines is taken by
    // the viewer, within these times, or the viewer is closed and the
    // next one may connect.
    static constexpr uint32_t kViewerFrameDeadlineMs = 2000;
    static constexpr uint32_t kViewerSendTimeoutMs = 2000;
    static constexpr uint32_t kViewerReceiveTimeoutMs = 1000;
    static constexpr uint32_t kCommandVersion = 257;

    ORVANetLogServer();
    ~ORVANetLogServer() override;

    // Applies the addresses and ports: on the thread when it runs, else at
    // once (which starts the thread when the sockets open).
    void configure(const std::vector<uni::ipv4::IpAddressPair>& addresses, const orvanet_api::PortRecord& ports);
    // 0 when nothing changed, the failing open's code, 2 when the thread
    // already ran, else start()'s result.
    int doConfigureServer(const orvanet_api::IfIpConfigStorage& config);
    // What the last configuration could not bind ("TCP port 9242 on
    // 127.0.0.1: ..."), each socket that did not open; empty when all did.
    std::vector<std::string> configureFailures() const;
    // Starts the thread and waits until its loop runs; 0.
    int start();
    void stop();
    // Queues "<local time>: message" while the thread runs; dropped else.
    // Callable from any thread.
    void log(const std::string& message);

    int onNewAddresses(const std::vector<uni::ipv4::IpAddressPair>& addresses) override;
    int onRemoveAddresses(const std::vector<uni::ipv4::IpAddressPair>& addresses) override;

    // The scan reply: the announcement with the ports and the Log section
    // from the local pair, for the requester, as unindented text.
    std::string buildScanReply(const uni::ipv4::IpAddressPair& local, const std::string& clientAddress) const;
    // Sends buffer as one control datagram from the configured local address
    // in the destination's subnet: 0 without sending when there is none,
    // else the open's or the write's result.
    int sendDatagram(const std::string& destination, uint16_t port, std::vector<uint8_t>& buffer, uint16_t command,
                     uint32_t length);

    // "YYYY-Mon-DD HH:MM:SS.ffffff" of the local time now.
    static std::string timeText();

    // The configuration in force (for its owner; read while the thread is
    // stopped, or by the thread itself).
    const orvanet_api::IfIpConfigStorage& ipConfig() const { return m_ipConfig; }
    // A copy of the history, taken under the queue lock.
    // Bytes of lines waiting to be sent (at most kMaxQueuedBytes and one
    // line).
    uint32_t queuedBytes() const;
    std::vector<std::string> historyLines() const;

protected:
    void run() override;

private:
    int configureAcceptSockets(ORVANetSocketSet& sockets, const orvanet_api::IfIpConfigStorage& config);
    void handleScanRequest(uint16_t command, uint32_t length, const std::string& sender);
    int flushLines();
    void sendHistory();
    // "<time>: ##ONLS## N log lines dropped: ..." for the untold count.
    std::string droppedNote() const;
    void closeConnections();
    void closeLogClient();
    void processOneEvent();
    void onEventNewAddresses(const std::vector<uni::ipv4::IpAddressPair>& addresses);
    void onEventRemoveAddresses(const std::vector<uni::ipv4::IpAddressPair>& addresses);
    int postAddresses(uint32_t id, const std::vector<uni::ipv4::IpAddressPair>& addresses);
    // Writes each line as a record {u32 length, bytes} into m_txBuffer: the
    // payload length.
    uint32_t writeRecords(const std::vector<std::string>& lines);

    orvanet_api::IfIpConfigStorage m_ipConfig;
    orvanet_api::IfIpConfigStorage m_pendingConfig;
    std::mutex m_configLock; // guards m_pendingConfig
    LogLineHistory m_history;
    std::vector<uint8_t> m_rxBuffer;
    std::vector<uint8_t> m_txBuffer;
    std::deque<int32_t> m_pendingLengths;
    uni::ByteQueue m_pendingText;
    uint64_t m_droppedLines = 0; // guarded by m_queueLock
    uint64_t m_untoldDrops = 0;  // the thread's: dropped lines no viewer has been told of
    mutable std::mutex m_queueLock;
    std::atomic<bool> m_stopFlag{false};
    // True while the loop runs (the thread's Running state): log() checks it
    // under the queue lock alone, taking no lock of the thread base.
    std::atomic<bool> m_accepting{false};
    uni::osal::Semaphore m_startSemaphore;
    mutable std::mutex m_failuresLock; // guards m_configureFailures
    std::vector<std::string> m_configureFailures;
    std::string m_swVersion;
    // The scan requests' port is shared only with sockets of the same user.
    uni::UDPSocket m_scanSocket{uni::Socket::kReceiveSide | uni::Socket::kReusePort};
    ORVANetSocketSet m_acceptSockets;
    uni::TCPSocket m_logClient{0};
    uni::osal::SocketSelector m_selector;
    uni::EventQueue m_events;
};
