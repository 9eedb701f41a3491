#pragma once
// The data connection of one remote system. The thread "ON_DC_Node" reads
// the data packets the system sends on it and sorts them by board into the
// boards' stream buffers (ORVANetDataClientBoard): stream 0 DATA, 1
// status, 2 CAN, 3 UART (flags & 0x0F). It tells the server about each
// ring overflow with one 76-byte status packet (flags 0x81, the board,
// counter = the status code 2, 3 or 4, 32 zero bytes, the digest), keeps
// each board's time fit fed, and hands one "##DC## NODE <id>..." line per
// packet to the logger.
//
// Time fit: a server of version 0x10100 or later sends time points (status
// code 5 with its sample count as a signed 64-bit little-endian value);
// with an older one the node adds a point of its own scan count after each
// DATA block. Elapsed ticks are uni::readPerformanceCounter minus the
// ticks at construction.
//
// Towards the data client the node is a front over its boards: every
// per-board call checks the index (256 when it is not below the board
// count) and forwards; see ORVANetDataClientBoard for the results and for
// how long lent ring pointers stay valid. The control calls run on the
// data client's thread concurrently with the node thread.

#include "orvanet_base.h"
#include "orvanet_data_client_board.h"
#include "uni_logger_if.h"

#include "uni_hash.h"
#include "uni_socket_selector.h"
#include "uni_thread.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace uni {
class Socket;
}

namespace orvanet_api {

class ORVANetDataClientNode : public uni::Thread, public ORVANetBase {
public:
    static constexpr uint32_t kTimePointVersion = 0x10100;
    static constexpr uint32_t kSelectWaitUs = 20000;
    // A data frame arrives whole within this time of its first byte, or
    // the connection is taken for broken and closed.
    static constexpr uint32_t kFrameDeadlineMs = 10000;
    // The receive buffer holds what arrived, several frames at a time; it
    // grows to hold a frame that is longer and not received into a ring.
    static constexpr uint32_t kReceiveBufferSize = 256u << 10;
    // A DATA block with at least this many payload bytes still to come is
    // received straight into its board's ring...
    static constexpr uint32_t kDirectMinimum = 8u << 10;
    // ...and while it is, at most this many bytes of what follows it go to
    // the receive buffer in the same call (the next header and the start
    // of its payload).
    static constexpr uint32_t kDirectTail = 4u << 10;
    static constexpr uint8_t kStatusReportFlags = 0x81;
    static constexpr uint32_t kStatusReportPayload = 32;
    static constexpr uint32_t kStatusReportSize = kDataHeaderSize + kStatusReportPayload + kDigestSize;

    enum Stream : uint8_t { kStreamData = 0, kStreamStatus = 1, kStreamCan = 2, kStreamUart = 3 };
    enum StatusCode : uint32_t { kDataOverflow = 2, kCanOverflow = 3, kUartOverflow = 4, kTimePoint = 5 };

    // The logger is not owned and outlives the node; null writes no lines.
    ORVANetDataClientNode(uint32_t nodeId, uint32_t boardCount, std::string address, uni::osal::IfLogger* logger);
    ~ORVANetDataClientNode() override;

    // Takes the connection and starts the thread, only while the thread is
    // stopped; the socket's context becomes this node.
    void assignSocket(std::shared_ptr<uni::Socket> socket);
    // Ends the thread, within one selector pass.
    void close();
    // Closes the connection; call it while the thread is stopped (the
    // thread closes it itself when it ends).
    void closeSocket();
    bool isDataSocket(const uni::Socket* socket) const;
    uint32_t getNodeId() const { return m_nodeId; }
    const std::string& getAddress() const { return m_address; }
    void setServerVersion(uint32_t version) { m_serverVersion.store(version); }
    uint32_t serverVersion() const { return m_serverVersion.load(); }
    uint32_t boardCount() const { return static_cast<uint32_t>(m_boards.size()); }

    void startAcquisition(uint32_t board);
    void stopAcquisition(uint32_t board);
    void startCan(uint32_t board);
    void stopCan(uint32_t board);
    void startUart(uint32_t board);
    void stopUart(uint32_t board);
    void openCan(uint32_t board);
    void closeCan(uint32_t board);
    void openUart(uint32_t board);
    void closeUart(uint32_t board);
    bool isDataRunning() const { return m_dataRunning.load(); }
    bool isCanRunning() const { return m_canRunning.load(); }
    bool isUartRunning() const { return m_uartRunning.load(); }

    int configureData(uint32_t board, int32_t firstValue, uint32_t scanSize, uint64_t ringSize, int32_t blockSize);
    int getAvailableScans(uint32_t board, uint64_t& count);
    int getReadPosition(uint32_t board, uint64_t& address);
    int getDataStart(uint32_t board, uint64_t& address);
    int getDataEnd(uint32_t board, uint64_t& address);
    int freeData(uint32_t board, uint64_t scans);
    int readCan(uint32_t board, uint32_t& count, uint8_t*& readPointer, uint8_t*& storageBegin,
                uint8_t*& storageEnd, bool wrap);
    int freeCan(uint32_t board, uint32_t frames);
    int readUart(uint32_t board, uint32_t& count, uint8_t*& readPointer, uint8_t*& storageBegin,
                 uint8_t*& storageEnd, bool wrap);
    int freeUart(uint32_t board, uint32_t records);
    // The board's fitted server sample count now.
    int getSamplePosition(uint32_t board, int64_t& position);
    // The scans the board received since its last reset; 0 for an index
    // beyond the boards.
    uint64_t getSampleCount(uint32_t board) const;

    // Ticks since construction.
    uint64_t elapsedTicks() const;

protected:
    void run() override;

private:
    ORVANetDataClientBoard* board(uint32_t index) const;
    // Takes what arrived on the socket and handles every frame it
    // completes; closes the connection on a read failure or a bad frame.
    void handleReadable(uni::Socket* socket);
    // One receive of what arrived: the receive's result; the bytes went to
    // the block received into a ring and the receive buffer.
    int receiveArrived(uni::Socket* socket);
    // Handles the complete frames of the receive buffer: 1, or the result
    // code that ends the connection (0 for a block of length 0, -15, -19).
    int handleFrames();
    // Starts receiving the block whose header stands at the buffer's read
    // position into its board's ring, when it is a DATA block long enough
    // and the board stores it whole: true when it did.
    bool startDirect(const uint8_t* header, uint32_t length, uint32_t present);
    // The block received into a ring is complete (its digest, when it has
    // one, at the buffer's read position): 1, or -19.
    int finishDirect();
    void handleFrame(const uint8_t* header, const uint8_t* payload, uint32_t length);
    void connectionDown(uni::Socket* socket, int result);
    void resetReceive();
    // On the node thread: watches the socket assignSocket gave last, and
    // closes the ones it replaced.
    void takeReplacedSocket();
    void dispatch(ORVANetDataClientBoard& board, uint8_t index, uint8_t flags, uint32_t counter,
                  const uint8_t* payload, uint32_t length, std::string& line);
    // The line's start: "##DC## NODE <id>".
    std::string& startLine();
    void sendOverflowReport(uint8_t index, uint32_t code, std::string& line);
    void writeLine(const std::string& line);
    // Whether some board answers the query.
    bool anyBoard(bool (ORVANetDataClientBoard::*running)() const) const;

    const uint32_t m_nodeId;
    const std::string m_address;
    std::atomic<uint32_t> m_serverVersion{0};
    std::atomic<bool> m_dataRunning{false};
    std::atomic<bool> m_canRunning{false};
    std::atomic<bool> m_uartRunning{false};
    std::vector<std::shared_ptr<ORVANetDataClientBoard>> m_boards;
    uni::osal::IfLogger* const m_logger;
    mutable std::mutex m_socketLock; // guards the m_dataSocket pointer
    std::shared_ptr<uni::Socket> m_dataSocket;
    bool m_socketReplaced = false; // guarded by m_socketLock: the thread takes the new socket
    std::vector<std::shared_ptr<uni::Socket>> m_retired; // guarded by m_socketLock: replaced, to be closed
    uni::osal::SocketSelector m_selector; // the node thread's
    // The node thread's: the receive buffer, its unread bytes from
    // m_rxBegin to m_rxEnd.
    std::vector<uint8_t> m_rxBuffer;
    size_t m_rxBegin = 0;
    size_t m_rxEnd = 0;
    // The node thread's: the DATA block being received into a ring.
    struct Direct {
        bool active = false;
        bool held = false; // the reservation holds: the bytes go to the ring, else to m_discard
        uint8_t header[kDataHeaderSize] = {};
        uint32_t length = 0;
        uint32_t done = 0; // payload bytes received
        ORVANetDataClientBoard::Reservation reservation;
    } m_direct;
    uni::HashSHA3 m_directHash; // of the block's header and payload, with the digest flag
    std::vector<uint8_t> m_discard;
    // The frame in progress must be whole by then.
    bool m_framePending = false;
    uint64_t m_frames = 0; // frames handled
    std::chrono::steady_clock::time_point m_frameDeadline{};
    uni::Socket* m_reading = nullptr; // the socket the selector watches
    const std::string m_linePrefix;
    std::string m_line;
    std::vector<uint8_t> m_txBuffer;      // the node thread's
    std::atomic<bool> m_stopFlag{false};
    const uint64_t m_startTicks;
};

} // namespace orvanet_api
