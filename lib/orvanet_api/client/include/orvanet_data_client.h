#pragma once
// The data connections of the remote systems. The thread
// "ORVANet_Data_Client" listens on the data port of every configured local
// address, identifies each new connection by the server information its
// server sends first (a data packet of stream kind 1 with counter 1 and at
// least 8 payload bytes: u32 version, the server's IPv4 address in network
// order), and hands it to the ORVANetDataClientNode of the remote node at
// that address, or keeps it until that node connects. It handles the
// board events of the remote nodes (configuration, acquisition, CAN and
// UART) on its own thread and answers the buffer and frame queries on the
// caller's thread through the nodes. Every "##DC## " line goes to the
// logger given at construction.
//
// A connection is taken only when the address its server claims is the
// address it comes from; the protocol has no authentication beyond that.
//
// Until it is identified, a connection is read only as far as its bytes
// have arrived: each keeps its own packet in progress and its own deadline,
// so a peer that announces a long packet and sends it slowly holds neither
// the thread nor the other connections. No byte beyond the server
// information is read, so the first packets after it reach the node.

#include "orvanet_base.h"
#include "orvanet_data_client_node.h"
#include "orvanet_ip_config.h"
#include "uni_logger_if.h"

#include "uni_event_queue.h"
#include "uni_hash.h"
#include "uni_semaphore.h"
#include "uni_socket.h"
#include "uni_socket_selector.h"
#include "uni_thread.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace orvanet_api {

struct AddressChange;

class ORVANetDataClient : public uni::Thread, public ORVANetBase {
public:
    // Event ids of the thread's queue.
    enum Event : uint32_t {
        kEventStop = 1,
        kEventNodeConnected = 16,
        kEventNodeDisconnected = 17,
        kEventConfig = 18,
        kEventStartAcquisition = 33,
        kEventStopAcquisition = 34,
        kEventPrepareStartAcquisition = 35,
        kEventCanOpen = 49,
        kEventCanClose = 50,
        kEventCanStart = 51,
        kEventCanStop = 52,
        kEventUartOpen = 65,
        kEventUartClose = 66,
        kEventUartStart = 67,
        kEventUartStop = 68,
        kEventConfigure = 69,
    };
    static constexpr uint32_t kSelectWaitUs = 20000;
    static constexpr uint32_t kConnectionReceiveTimeoutMs = 1000;
    // A new data connection sends its server information within this time
    // of its accept, or it is closed: idle or dripping peers never hold
    // the thread or a place in the set for long.
    static constexpr uint32_t kServerInfoDeadlineMs = 3000;
    // Connections accepted but not yet identified, at most; a further one
    // is closed at once with a log line.
    static constexpr size_t kMaxUnidentified = 256;
    // The server information's payload: u32 version, IPv4 address.
    static constexpr uint32_t kServerInfoSize = 8;

    // The logger is not owned and outlives the client; null writes no lines.
    explicit ORVANetDataClient(uni::osal::IfLogger* logger);
    ~ORVANetDataClient() override;

    // Starts the thread and waits until it began: the start result (0). A
    // running client answers its stored result.
    int start();
    // The listeners of the configuration that did not open, as the last
    // start found them ("TCP port 9247 on 127.0.0.1: ..."): their
    // addresses take no data connection.
    std::vector<std::string> listenFailures() const;
    // Ends the thread: listeners closed, every node stopped and released.
    void stop();
    // Applies the addresses and ports on the thread when it runs, else at
    // once.
    void configure(const std::vector<uni::ipv4::IpAddressPair>& addresses, const PortRecord& ports);
    int doConfigureClient(const IfIpConfigStorage& config);

    // A remote node whose data connection is expected from address: a data
    // connection node of boardCount boards; 0.
    int nodeConnected(uint32_t nodeId, uint32_t boardCount, const std::string& address);
    int nodeDisconnected(uint32_t nodeId);
    // The node's board configuration: its result, 0 without a node.
    int configureBoard(uint32_t nodeId, uint32_t board, int32_t replyWord, uint32_t scanSize, uint64_t totalSize,
                       int32_t blockSize);
    void prepareStartAcquisition(uint32_t nodeId, uint32_t board);
    void startAcquisition(uint32_t nodeId, uint32_t board);
    void stopAcquisition(uint32_t nodeId, uint32_t board);
    void openCanBoard(uint32_t nodeId, uint32_t board);
    void closeCanBoard(uint32_t nodeId, uint32_t board);
    void startCanBoard(uint32_t nodeId, uint32_t board);
    void stopCanBoard(uint32_t nodeId, uint32_t board);
    void openUartBoard(uint32_t nodeId, uint32_t board);
    void closeUartBoard(uint32_t nodeId, uint32_t board);
    void startUartBoard(uint32_t nodeId, uint32_t board);
    void stopUartBoard(uint32_t nodeId, uint32_t board);

    // Queries, on the caller's thread: the node's answer, or 700005 when no
    // data connection node has the id.
    int getBufferStartPointer(uint32_t nodeId, uint32_t board, uint64_t& value);
    int getBufferEndPointer(uint32_t nodeId, uint32_t board, uint64_t& value);
    // The value is 0 before the lookup.
    int getAvailableSamples(uint32_t nodeId, uint32_t board, uint64_t& value);
    int getActualSamplePosition(uint32_t nodeId, uint32_t board, uint64_t& value);
    int getBoardSampleCount(uint32_t nodeId, uint32_t board, int64_t& value);
    int freeSamples(uint32_t nodeId, uint32_t board, uint64_t count);
    // Decode flag 1 allows wrapping: the records run from first to end
    // and go on at second (the storage's start). Flag 0 asks for one
    // contiguous run from first.
    int readCanFrames(uint32_t nodeId, uint32_t board, uint32_t& count, uint8_t*& first, uint8_t*& second,
                      uint8_t*& end, int decodeFlag);
    int freeCanFrames(uint32_t nodeId, uint32_t board, uint32_t count);
    int readUartFrames(uint32_t nodeId, uint32_t board, uint32_t& count, uint8_t*& first, uint8_t*& second,
                       uint8_t*& end, int decodeFlag);
    int freeUartFrames(uint32_t nodeId, uint32_t board, uint32_t count);

    // The data connection node of the id, or none; looked up under the
    // list lock.
    std::shared_ptr<ORVANetDataClientNode> findNode(uint32_t nodeId) const;
    // The configuration in force (read while the thread is stopped, or by
    // the thread itself).
    const IfIpConfigStorage& ipConfig() const { return m_config; }

protected:
    void run() override;

private:
    static constexpr int kPacketPending = 1;
    static constexpr int kPacketComplete = 2;
    struct PendingConnection {
        std::string address;
        std::shared_ptr<uni::TCPSocket> socket;
        uint32_t version = 0;
    };
    // A connection without server information yet, with the packet it is
    // part way through: its header, the first payload bytes (all that
    // server information needs), the digest when it has one. The rest of a
    // longer payload is read, hashed for the digest and dropped.
    struct Unidentified {
        std::shared_ptr<uni::TCPSocket> socket;
        std::chrono::steady_clock::time_point deadline;
        uint8_t header[kDataHeaderSize] = {};
        uint8_t start[kServerInfoSize] = {};
        uint8_t digest[kDigestSize] = {};
        uint64_t got = 0; // bytes of the packet received so far
        uni::HashSHA3 hash;
    };

    // The call's answer on the node of the id, or 700005 without one.
    template <typename Call>
    int forward(uint32_t nodeId, Call call) const;
    void configureAcceptSockets(const std::vector<AddressChange>& changes);
    void rebuildSelector();
    void acceptConnection(uni::Socket* listener);
    void readConnection(uni::Socket* socket);
    // Receives what has arrived of the connection's packet, never more
    // than the packet still lacks, in at most the receives given (counted
    // down): kPacketComplete, kPacketPending, or the result that ends the
    // connection (0 closed, a socket error, -15, -19).
    int receiveArrived(Unidentified& connection, int& receives);
    void dropConnection(std::vector<Unidentified>::iterator connection);
    // Closes every unidentified connection whose deadline has passed.
    void closeOverdue();
    void handOver(const std::shared_ptr<uni::TCPSocket>& socket, ORVANetDataClientNode& node, uint32_t version);
    void processOneEvent();
    // Handles one event; a synchronous poster reads the result word.
    void handleEvent(uint32_t id, const std::vector<uint8_t>& payload);
    void eventNodeConnected(uint32_t nodeId, uint32_t boards, const std::string& address);
    void eventNodeDisconnected(uint32_t nodeId);
    void eventBoard(uint32_t id, const std::vector<uint8_t>& payload);
    // Posts (or, synchronous, sends and waits for) an event; while the
    // thread does not run it is handled at once on the caller's thread.
    int post(uint32_t id, const std::vector<uint8_t>& payload, bool synchronous);
    void postBoardEvent(uint32_t id, uint32_t nodeId, uint32_t board, bool synchronous);
    void writeLine(const std::string& line);
    void closeAll();

    uni::osal::IfLogger* const m_logger;
    IfIpConfigStorage m_config;
    IfIpConfigStorage m_pendingConfig;
    std::mutex m_configLock; // guards m_pendingConfig
    int m_startResult = -3;
    mutable std::mutex m_failuresLock; // guards m_listenFailures
    std::vector<std::string> m_listenFailures;
    uni::osal::Semaphore m_startSemaphore;
    std::map<std::string, std::shared_ptr<uni::TCPSocket>> m_acceptSockets;
    std::map<std::string, int> m_acceptStates;
    std::vector<Unidentified> m_connections;
    uni::osal::SocketSelector m_selector;
    std::vector<uint8_t> m_rxBuffer; // the dropped part of a long payload
    uni::EventQueue m_events;
    std::vector<uint8_t> m_eventBuffer;
    int m_resultWord = 0;
    std::mutex m_syncLock; // one synchronous poster at a time, with its result word
    std::atomic<bool> m_stopFlag{false};
    mutable std::mutex m_nodesLock; // guards m_nodes
    std::vector<std::shared_ptr<ORVANetDataClientNode>> m_nodes;
    std::vector<PendingConnection> m_pending;
    uint64_t m_refusedConnections = 0;
};

} // namespace orvanet_api
