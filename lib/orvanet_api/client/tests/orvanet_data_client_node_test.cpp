/*
 * Drives one data client node over a real loopback connection and checks how it splits the byte
 * stream into packets, stores them in rings kept per board and reacts to faults. A test configures
 * a ring and starts acquisition where it needs one, hands the node its socket, then writes packets
 * from the server end. The node reads on its own thread, so a test waits for the packet's log line
 * before it looks at counts or positions. Those waits go by line number, which makes the order of
 * the log lines part of what is tested. The last two tests need no connection.
 */
#include "orvanet_data_client_node.h"
#include "recording_logger.h"

#include "uni_log.h"
#include "uni_socket.h"

#include <gtest/gtest.h>

#include <sys/ioctl.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using orvanet_api::ORVANetDataClientNode;
using Bytes = std::vector<uint8_t>;

// Records stay off (the node's would otherwise reach the console).
const bool kLogReady = uni::log::init();

// A node of id 3 with two boards on one end of a loopback connection; the
// test plays the remote system's server on the other end.
class DataNodeTest : public ::testing::Test {
protected:
    static constexpr uint32_t kNodeId = 3;
    // Boards 0 and 1 are valid, so 2 is the first index the node has to turn away.
    static constexpr uint32_t kBoards = 2;

    // The client end connects before the server end accepts, on the same thread. That works
    // because the kernel completes a loopback connection from the listen queue, so connect() does
    // not wait for accept().
    void SetUp() override
    {
        // Port 0 lets the system pick a free port. Connect reads it back with localPort(), so the
        // listener has to be open first.
        listener.setLocalAddress("127.0.0.1", 0);
        ASSERT_EQ(listener.open(), 0);
        nodeSocket = Connect();
        // Bounds the reads of the server end, so a report that does not come fails the test
        // instead of hanging it.
        server.setReceiveTimeout(10000);
        ASSERT_EQ(server.accept(listener), 0);
    }
    // Ends the reading thread while the sockets and the logger still exist. Several tests have
    // closed the node themselves by then, so close() has to bear a second call.
    void TearDown() override { node.close(); }

    // The new connection stays in the listen queue until a test accepts it. EXPECT is used because
    // the ASSERT macros of gtest need a function that returns void.
    std::shared_ptr<uni::TCPSocket> Connect()
    {
        auto socket = std::make_shared<uni::TCPSocket>(0x0030);
        socket->setRemoteAddress("127.0.0.1", listener.localPort());
        EXPECT_EQ(socket->connect(), 0);
        return socket;
    }
    // The version goes first: assignSocket sets the node's thread reading, and how a DATA block is
    // treated from then on depends on the version.
    void Start(uint32_t version)
    {
        node.setServerVersion(version);
        node.assignSocket(nodeSocket);
    }
    // Sends one data packet and waits for the node's line of it.
    std::string Send(uint8_t board, uint8_t flags, uint32_t counter, const Bytes& payload)
    {
        Bytes packet(ORVANetDataClientNode::kDataHeaderSize + payload.size());
        std::copy(payload.begin(), payload.end(), packet.begin() + ORVANetDataClientNode::kDataHeaderSize);
        EXPECT_EQ(ORVANetDataClientNode::writeDataPacket(packet, board, static_cast<uint32_t>(payload.size()),
                                                         counter, flags, 0),
                  0);
        EXPECT_EQ(server.send(packet.data(), static_cast<uint32_t>(packet.size())), static_cast<int>(packet.size()));
        // Packet and log line go one to one, which keeps this number in step. A line that comes
        // without a packet, such as a lost connection, has to be counted with ++sent too.
        return logger.waitLine(++sent);
    }
    // Stream kind 0 is DATA. With 8 bytes to a scan, 80 bytes make 10 scans. Adding 0x80 to the
    // flags puts a digest on the packet.
    std::string SendData(uint8_t board, uint32_t counter, size_t bytes, uint8_t flags = 0)
    {
        return Send(board, flags, counter, Bytes(bytes, 0x5A));
    }
    // A status packet (kind 1) with counter 5 carries a sample count, low byte first: 1000 is
    // 0x3E8 and goes out as E8 03 and six zeros. Fewer than 8 bytes cut the count short, more
    // leave zeros behind it.
    std::string SendTimePoint(uint8_t board, int64_t count, size_t bytes = 8)
    {
        Bytes payload(bytes);
        for (size_t i = 0; i < bytes && i < 8; ++i)
            payload[i] = static_cast<uint8_t>(static_cast<uint64_t>(count) >> (8 * i));
        return Send(board, 1, 5, payload);
    }
    // Bytes that have arrived at the server end and are still unread. The -1 stays if ioctl fails,
    // so a failure cannot pass for an empty socket.
    int Pending() const
    {
        int pending = -1;
        ioctl(server.descriptor(), FIONREAD, &pending);
        return pending;
    }
    // Starts from -1 so that a call that leaves the value alone is not taken for 0, the position
    // given while the fit has too few points.
    int64_t Position(uint32_t board)
    {
        int64_t position = -1;
        EXPECT_EQ(node.getSamplePosition(board, position), 0);
        return position;
    }

    // Declared before the node and so destroyed after it, since the node logs through this pointer
    // from its own thread.
    RecordingLogger logger;
    ORVANetDataClientNode node{kNodeId, kBoards, "127.0.0.1", &logger};
    uni::TCPSocket listener{0x0040};
    std::shared_ptr<uni::TCPSocket> nodeSocket;
    uni::TCPSocket server{0};
    // Number of the last log line awaited through Send or ++sent. Tests that call waitLine with a
    // fixed number do not advance it.
    size_t sent = 0;
};

// ownPoints tells whether the node makes time points out of the DATA blocks themselves for a
// server of this version.
struct TimePointCase {
    uint32_t version;
    bool ownPoints;
};

TEST_F(DataNodeTest, DataBlocksAddTimePointsOnlyForOlderServers)
{
    // The two versions are neighbours, 65792 and 65791, and so pin the exact border: at 0x10100
    // the blocks add no points, at 0x100FF they do.
    for (const TimePointCase& c : std::vector<TimePointCase>{{0x10100, false}, {0x100FF, true}}) {
        SCOPED_TRACE(c.version);
        // Both passes share node, logger and line count. Closing writes no log line, so the
        // numbering carries on, and the scan count starts over, so each pass ends at 200.
        node.close();
        node.setServerVersion(c.version);
        ASSERT_EQ(node.configureData(0, 0, 8, 65536, 0), 0);
        node.startAcquisition(0);
        // On the first pass the connection from SetUp is still unused. That pass ends by closing
        // it, so the second needs a new pair.
        if (!nodeSocket->isOpen()) {
            nodeSocket = Connect();
            ASSERT_EQ(server.accept(listener), 0);
        }
        node.assignSocket(nodeSocket);
        // The fit is published with its 20th point.
        for (uint32_t i = 1; i < 20; ++i)
            SendData(0, i, 80);
        // Nineteen points are one short, so the position is 0 with either version.
        EXPECT_EQ(Position(0), 0);
        EXPECT_EQ(SendData(0, 20, 80), "##DC## NODE 3::BOARD 0 DATA:  pkt:20 SMPL_CNT: 200  free:" +
                                           std::to_string(65536 - 1600));
        // The scan counts and receive times both grow, so the fitted line
        // rises and lies at or above the mean count from the last point on.
        if (c.ownPoints)
            EXPECT_GE(Position(0), 10);
        else
            EXPECT_EQ(Position(0), 0);
        // The server end is released as well, so that the next pass can accept into the same
        // object.
        node.close();
        node.closeSocket();
        server.close();
    }
}

TEST_F(DataNodeTest, StatusTimePointsFeedTheFit)
{
    // With this version DATA blocks would add no points, so the fit can move by status packets
    // alone.
    Start(0x10100);
    for (int64_t i = 1; i < 20; ++i)
        EXPECT_EQ(SendTimePoint(1, 1000 * i), "##DC## NODE 3::BOARD 1");
    // A time point without a whole sample count adds nothing.
    SendTimePoint(1, 1000 * 20, 4);
    EXPECT_EQ(Position(1), 0);
    // Bytes behind the 8-byte count do no harm: this packet is the 20th valid point, and the fit
    // appears with it.
    SendTimePoint(1, 1000 * 20, 12);
    EXPECT_GE(Position(1), 1000);
    EXPECT_EQ(Position(0), 0); // the other board's fit is its own
}

// A status packet with counter 2 says that the server's own buffer ran over. The node keeps this
// as a state of the board, and getAvailableScans returns 1794 until startAcquisition clears it.
TEST_F(DataNodeTest, ServerOverflowHoldsUntilAcquisitionStartsAgain)
{
    ASSERT_EQ(node.configureData(0, 0, 8, 4096, 0), 0);
    node.startAcquisition(0);
    Start(0x10100);
    SendData(0, 1, 80);
    EXPECT_EQ(Send(0, 1, 2, Bytes(4)), "##DC## NODE 3::BOARD 0::BOARD  DATA: server buffer overflow");
    uint64_t count = 0;
    EXPECT_EQ(node.getAvailableScans(0, count), 1794);
    // The count is filled in along with the error: the 80 bytes received before it make 10 scans.
    EXPECT_EQ(count, 10u);
    uint64_t other = 0;
    EXPECT_EQ(node.getAvailableScans(1, other), 0);
    node.startAcquisition(0);
    EXPECT_EQ(node.getAvailableScans(0, count), 0);
    EXPECT_EQ(count, 0u);
}

// Takes a 4096-byte ring over its edge: 4000 bytes leave 96 free, and the next 200 do not fit. The
// node tells the server once and drops the blocks that follow.
TEST_F(DataNodeTest, RingOverflowSendsOneReport)
{
    ASSERT_EQ(node.configureData(1, 0, 8, 4096, 0), 0);
    node.startAcquisition(1);
    Start(0x10100);
    EXPECT_EQ(SendData(1, 1, 4000), "##DC## NODE 3::BOARD 1 DATA:  pkt:1 SMPL_CNT: 500  free:96");
    // The scan count takes in the whole block, 500 + 25 = 525, though just 96 of its 200 bytes had
    // room.
    EXPECT_EQ(SendData(1, 2, 200), "##DC## NODE 3::BOARD 1 DATA:  pkt:2 SMPL_CNT: 525  free:0 !! ring buffer overflow !!");
    // Later blocks are dropped without a report.
    EXPECT_EQ(SendData(1, 3, 200), "##DC## NODE 3::BOARD 1");
    EXPECT_EQ(SendData(1, 4, 200, 0x80), "##DC## NODE 3::BOARD 1");

    uint8_t board = 0xFF;
    uint8_t flags = 0;
    uint32_t counter = 0;
    Bytes payload(64, 0xEE);
    // The return value is the payload length. The buffer is longer and filled with 0xEE, so the 32
    // zeros found below must come from the packet.
    EXPECT_EQ(ORVANetDataClientNode::readDataPacket(&server, board, payload, counter, flags), 32);
    EXPECT_EQ(board, 1);
    // 0x81 is a status packet (1) with a digest (0x80). The counter holds the reason, 2 for a DATA
    // overflow.
    EXPECT_EQ(flags, 0x81);
    EXPECT_EQ(counter, 2u);
    EXPECT_EQ(Bytes(payload.begin(), payload.begin() + 32), Bytes(32, 0));
    // Two more blocks were handled after the overflow, and neither brought a second report.
    EXPECT_EQ(Pending(), 0);
    EXPECT_EQ(ORVANetDataClientNode::kStatusReportSize, 76u);
}

// Stream kind 2 goes to the CAN ring and kind 3 to the UART ring. Unlike UART, a CAN packet that
// fits adds neither packet number nor free space to its log line.
TEST_F(DataNodeTest, CanAndUartOverflowsAreReportedWithTheirCodes)
{
    node.openCan(0);
    node.startCan(0);
    node.openUart(1);
    node.startUart(1);
    Start(0x10100);
    EXPECT_EQ(Send(0, 2, 9, Bytes(64)), "##DC## NODE 3::BOARD 0");
    EXPECT_EQ(Send(1, 3, 4, Bytes(16)), "##DC## NODE 3::BOARD 1 UART:  pkt:4  free:" +
                                            std::to_string(orvanet_api::ORVANetDataClientBoard::kUartRingSize - 16));
    // The ring already holds 64 bytes, so a block of the full ring size overflows it whatever that
    // size is. The UART block below does the same on top of 16 bytes.
    EXPECT_EQ(Send(0, 2, 10, Bytes(orvanet_api::ORVANetDataClientBoard::kCanRingSize)),
              "##DC## NODE 3::BOARD 0 !! ring buffer overflow !!");
    EXPECT_EQ(Send(1, 3, 5, Bytes(orvanet_api::ORVANetDataClientBoard::kUartRingSize)),
              "##DC## NODE 3::BOARD 1 UART:  pkt:5  free:0 !! ring buffer overflow !!");
    // Both reports come over the one connection, in the order of the overflows: board 0 with code
    // 3 for CAN, then board 1 with code 4 for UART.
    for (const auto& [expectedBoard, expectedCode] : std::vector<std::pair<uint8_t, uint32_t>>{{0, 3}, {1, 4}}) {
        uint8_t board = 0xFF;
        uint8_t flags = 0;
        uint32_t counter = 0;
        Bytes payload;
        EXPECT_EQ(ORVANetDataClientNode::readDataPacket(&server, board, payload, counter, flags), 32);
        EXPECT_EQ(board, expectedBoard);
        EXPECT_EQ(counter, expectedCode);
        EXPECT_EQ(flags, 0x81);
    }
    uint32_t frames = 0;
    uint8_t *read = nullptr, *begin = nullptr, *end = nullptr;
    EXPECT_EQ(node.readCan(0, frames, read, begin, end, true), 0);
    // A frame takes 32 bytes. The ring counts as full, so the part of the second block that fitted
    // was kept.
    EXPECT_EQ(frames, orvanet_api::ORVANetDataClientBoard::kCanRingSize / 32);
}

// Either packet would show on board 0 if its index were wrapped: the first would add 10 scans, the
// second would make getAvailableScans return 1794.
TEST_F(DataNodeTest, PacketOfAnUnknownBoardIsNotDispatched)
{
    ASSERT_EQ(node.configureData(0, 0, 8, 4096, 0), 0);
    node.startAcquisition(0);
    Start(0x100FF);
    EXPECT_EQ(SendData(2, 1, 80), "##DC## NODE 3::BOARD 2");
    EXPECT_EQ(Send(200, 1, 2, Bytes(4)), "##DC## NODE 3::BOARD 200");
    uint64_t count = 9;
    EXPECT_EQ(node.getAvailableScans(0, count), 0);
    EXPECT_EQ(count, 0u);
}

// An orderly end by the server is logged with code 0. The node closes its socket, but its thread
// goes on running so that it can take another connection, until close() stops it.
TEST_F(DataNodeTest, ConnectionClosedByTheServer)
{
    Start(0x10100);
    server.close();
    EXPECT_EQ(logger.waitLine(1), "##DC## NODE 3: connection down: 0");
    EXPECT_EQ(node.getState(), uni::Thread::Running);
    EXPECT_FALSE(nodeSocket->isOpen());
    node.close();
    EXPECT_EQ(node.getState(), uni::Thread::Stopped);
    EXPECT_EQ(logger.count(), 1u);
}

// A connection whose first receive is interrupted (-10).
class InterruptedOnceSocket : public uni::TCPSocket {
public:
    InterruptedOnceSocket() : uni::TCPSocket(0x0030) {}
    int receiveArrived(const iovec* parts, int count) override
    {
        // exchange returns the old value and clears the flag in one step, so the first call
        // reports the interruption and later ones read the socket.
        if (m_interrupt.exchange(false))
            return -10;
        return uni::TCPSocket::receiveArrived(parts, count);
    }
    bool interrupted() const { return !m_interrupt.load(); }

private:
    // Atomic because the node's thread clears it while the test thread asks interrupted().
    std::atomic<bool> m_interrupt{true};
};

TEST_F(DataNodeTest, AnInterruptedReceiveKeepsTheConnection)
{
    auto interrupted = std::make_shared<InterruptedOnceSocket>();
    interrupted->setRemoteAddress("127.0.0.1", listener.localPort());
    ASSERT_EQ(interrupted->connect(), 0);
    // The server end still holds the connection from SetUp and lets it go, so that accept can take
    // the new one.
    server.close();
    ASSERT_EQ(server.accept(listener), 0);
    nodeSocket = interrupted;
    Start(0x10100);
    // The node waits again after the interruption and reads the packet.
    EXPECT_EQ(SendData(0, 1, 8), "##DC## NODE 3::BOARD 0");
    // Proves that the -10 was delivered; the packet's arrival alone would not show it.
    EXPECT_TRUE(interrupted->interrupted());
    EXPECT_TRUE(interrupted->isOpen());
    node.close();
    EXPECT_EQ(logger.count(), 1u);
}

// While a connection is up, assignSocket leaves a further one alone: it gets no context, is not
// read and stays open when the node closes.
TEST_F(DataNodeTest, AssignSocketWhileRunningKeepsTheFirst)
{
    Start(0x10100);
    EXPECT_EQ(nodeSocket->context(), &node);
    auto second = Connect();
    uni::TCPSocket secondServer{0};
    ASSERT_EQ(secondServer.accept(listener), 0);
    node.assignSocket(second);
    EXPECT_TRUE(node.isDataSocket(nodeSocket.get()));
    EXPECT_FALSE(node.isDataSocket(second.get()));
    EXPECT_EQ(second->context(), nullptr);
    // The first connection is still read.
    EXPECT_EQ(SendData(0, 1, 8), "##DC## NODE 3::BOARD 0");
    // Closing ends the thread and the connection.
    node.close();
    EXPECT_EQ(node.getState(), uni::Thread::Stopped);
    EXPECT_FALSE(nodeSocket->isOpen());
    EXPECT_TRUE(second->isOpen());
}

TEST_F(DataNodeTest, AConnectionThatWentDownIsReplacedByTheNext)
{
    Start(0x10100);
    ASSERT_EQ(node.configureData(0, 0, 8, 1u << 20, 0), 0);
    node.startAcquisition(0);
    EXPECT_NE(SendData(0, 1, 80).find("##DC## NODE 3::BOARD 0 DATA:  pkt:1 SMPL_CNT: 10 "), std::string::npos);
    server.close();
    // No packet belongs to this line, so it is counted by hand. The wait matters: until the node
    // has noticed the end, it would keep the first socket and pass over the second.
    EXPECT_NE(logger.waitLine(++sent).find(": connection down: 0"), std::string::npos);
    EXPECT_FALSE(nodeSocket->isOpen());

    // The system connects again: the running node takes the new connection
    // and the stream goes on where it stopped.
    auto second = Connect();
    ASSERT_EQ(server.accept(listener), 0);
    node.assignSocket(second);
    EXPECT_TRUE(node.isDataSocket(second.get()));
    EXPECT_EQ(second->context(), &node);
    // Ring and scan count outlive the connection: 10 scans from the first and 10 from the second
    // make 20.
    EXPECT_NE(SendData(0, 2, 80).find("##DC## NODE 3::BOARD 0 DATA:  pkt:2 SMPL_CNT: 20 "), std::string::npos);
    uint64_t available = 0;
    EXPECT_EQ(node.getAvailableScans(0, available), 0);
    EXPECT_EQ(available, 20u);
}

// The server end stays open and silent, so the end comes from the node's own deadline. It is
// logged as -8, where a close by the peer gives 0.
TEST_F(DataNodeTest, AFrameThatDripsPastItsDeadlineClosesTheConnection)
{
    Start(0x10100);
    // A header announcing 64 bytes, then nothing: the frame never completes.
    Bytes header(ORVANetDataClientNode::kDataHeaderSize + 64);
    ASSERT_EQ(ORVANetDataClientNode::writeDataPacket(header, 0, 64, 1, 0, 0), 0);
    ASSERT_EQ(server.send(header.data(), ORVANetDataClientNode::kDataHeaderSize),
              static_cast<int>(ORVANetDataClientNode::kDataHeaderSize));
    const std::string line = logger.waitLine(++sent);
    EXPECT_NE(line.find(": connection down: -8"), std::string::npos) << line;
    EXPECT_FALSE(nodeSocket->isOpen());
}

// Frames that arrive together are all handled, in their order.
TEST_F(DataNodeTest, FramesOfOneSendAreHandledInTheirOrder)
{
    ASSERT_EQ(node.configureData(0, 0, 8, 4096, 0), 0);
    node.startAcquisition(0);
    node.openUart(1);
    node.startUart(1);
    Start(0x10100);
    Bytes stream;
    // The payload is filled with the packet's counter, so the ring shows later which packet a byte
    // came from.
    const auto append = [&](uint8_t board, uint8_t flags, uint32_t counter, uint32_t length) {
        Bytes packet(ORVANetDataClientNode::kDataHeaderSize + length, static_cast<uint8_t>(counter));
        ASSERT_EQ(ORVANetDataClientNode::writeDataPacket(packet, board, length, counter, flags, 0), 0);
        stream.insert(stream.end(), packet.begin(), packet.end());
    };
    append(0, 0, 1, 80);
    // 0x83 is UART (3) with a digest. If the digest were not stepped over exactly, the third
    // header would be read from the wrong place.
    append(1, 0x83, 2, 16);
    append(0, 0x80, 3, 16);
    ASSERT_EQ(server.send(stream.data(), static_cast<uint32_t>(stream.size())), static_cast<int>(stream.size()));
    EXPECT_EQ(logger.waitLine(1), "##DC## NODE 3::BOARD 0 DATA:  pkt:1 SMPL_CNT: 10  free:4016");
    EXPECT_EQ(logger.waitLine(2), "##DC## NODE 3::BOARD 1 UART:  pkt:2  free:" +
                                      std::to_string(orvanet_api::ORVANetDataClientBoard::kUartRingSize - 16));
    // 4096 - 80 - 16 = 4000, and 96 bytes make 12 scans: the UART packet took nothing from this
    // ring.
    EXPECT_EQ(logger.waitLine(3), "##DC## NODE 3::BOARD 0 DATA:  pkt:3 SMPL_CNT: 12  free:4000");
    uint64_t address = 0;
    ASSERT_EQ(node.getReadPosition(0, address), 0);
    const auto* ring = reinterpret_cast<const uint8_t*>(address);
    EXPECT_EQ(Bytes(ring, ring + 80), Bytes(80, 1));
    EXPECT_EQ(Bytes(ring + 80, ring + 96), Bytes(16, 3));
}

// A long DATA block that arrives in pieces lands whole in the ring, across
// the end of its storage, its digest checked; a wrong digest closes the
// connection and stores nothing.
TEST_F(DataNodeTest, ALongBlockInPiecesLandsWholeInTheRing)
{
    constexpr uint32_t kRing = 65536;
    // Two blocks of 40000 do not fit together, so the first is freed before the second comes. That
    // one starts at 40000, puts 25536 bytes up to the end of the storage and the other 14464 at
    // its start.
    constexpr uint32_t kFirst = 40000;
    constexpr uint32_t kLong = 40000;
    for (const uint8_t flags : {uint8_t{0}, uint8_t{0x80}}) {
        SCOPED_TRACE(int{flags});
        // Each pass has its own logger and node, so line numbers and scan counts start over. The
        // logger comes first, to outlive the node.
        RecordingLogger lines;
        ORVANetDataClientNode reader(kNodeId, 1, "127.0.0.1", &lines);
        ASSERT_EQ(reader.configureData(0, 0, 8, kRing, 0), 0);
        reader.startAcquisition(0);
        auto readerSocket = Connect();
        uni::TCPSocket peer{0};
        ASSERT_EQ(peer.accept(listener), 0);
        reader.setServerVersion(0x10100);
        reader.assignSocket(readerSocket);

        // The step of 7 runs through 256 different byte values and the counter shifts them, so a
        // piece stored a few bytes off, or bytes left from the first block, show up.
        const auto packet = [&](uint32_t counter, uint32_t length) {
            Bytes bytes(ORVANetDataClientNode::kDataHeaderSize + length);
            for (uint32_t i = 0; i < length; ++i)
                bytes[ORVANetDataClientNode::kDataHeaderSize + i] = static_cast<uint8_t>(i * 7 + counter);
            EXPECT_EQ(ORVANetDataClientNode::writeDataPacket(bytes, 0, length, counter, flags, 0), 0);
            return bytes;
        };
        const Bytes first = packet(1, kFirst);
        ASSERT_EQ(peer.send(first.data(), static_cast<uint32_t>(first.size())), static_cast<int>(first.size()));
        EXPECT_EQ(lines.waitLine(1), "##DC## NODE 3::BOARD 0 DATA:  pkt:1 SMPL_CNT: 5000  free:25536");
        ASSERT_EQ(reader.freeData(0, kFirst / 8), 0);

        // The header and a little of the payload first, the rest later.
        const Bytes second = packet(2, kLong);
        ASSERT_EQ(peer.send(second.data(), 1012), 1012);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ASSERT_EQ(peer.send(second.data() + 1012, static_cast<uint32_t>(second.size() - 1012)),
                  static_cast<int>(second.size() - 1012));
        EXPECT_EQ(lines.waitLine(2), "##DC## NODE 3::BOARD 0 DATA:  pkt:2 SMPL_CNT: 10000  free:" +
                                         std::to_string(kRing - kLong));
        uint64_t read = 0, begin = 0, end = 0, available = 0;
        ASSERT_EQ(reader.getReadPosition(0, read), 0);
        ASSERT_EQ(reader.getDataStart(0, begin), 0);
        ASSERT_EQ(reader.getDataEnd(0, end), 0);
        ASSERT_EQ(reader.getAvailableScans(0, available), 0);
        EXPECT_EQ(available, kLong / 8);
        // Puts the wrapped block together again: first from the read position to the end of the
        // storage, then the remainder from its start.
        Bytes stored(reinterpret_cast<const uint8_t*>(read), reinterpret_cast<const uint8_t*>(end));
        stored.insert(stored.end(), reinterpret_cast<const uint8_t*>(begin),
                      reinterpret_cast<const uint8_t*>(begin) + (kLong - stored.size()));
        EXPECT_EQ(stored, Bytes(second.begin() + ORVANetDataClientNode::kDataHeaderSize,
                                second.begin() + ORVANetDataClientNode::kDataHeaderSize + kLong));

        if (flags) {
            Bytes corrupt = packet(3, 20000);
            // Byte 15000 comes with the second piece, when the node has already begun to receive
            // the block.
            corrupt[ORVANetDataClientNode::kDataHeaderSize + 15000] ^= 1;
            ASSERT_EQ(peer.send(corrupt.data(), 1012), 1012);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            ASSERT_EQ(peer.send(corrupt.data() + 1012, static_cast<uint32_t>(corrupt.size() - 1012)),
                      static_cast<int>(corrupt.size() - 1012));
            EXPECT_EQ(lines.waitLine(3), "##DC## NODE 3: connection down: -19");
            ASSERT_EQ(reader.getAvailableScans(0, available), 0);
            // Still the 5000 scans of the block before. The spoiled one was not added, although
            // its 20000 bytes would have fitted into the 25536 free.
            EXPECT_EQ(available, kLong / 8);
        }
        reader.close();
    }
}

// A ring reset while a long block is being received into it: the block is
// still read whole and checked, then dropped; the next one is stored.
TEST_F(DataNodeTest, ALongBlockWhoseRingIsResetMeanwhileIsDropped)
{
    ASSERT_EQ(node.configureData(0, 0, 8, 65536, 0), 0);
    node.startAcquisition(0);
    Start(0x10100);
    const auto packet = [](uint32_t counter, uint32_t length, uint8_t flags) {
        Bytes bytes(ORVANetDataClientNode::kDataHeaderSize + length, static_cast<uint8_t>(counter));
        EXPECT_EQ(ORVANetDataClientNode::writeDataPacket(bytes, 0, length, counter, flags, 0), 0);
        return bytes;
    };
    // Waits until the node took everything sent so far off its socket.
    const auto taken = [&] {
        for (int i = 0; i < 1000; ++i) {
            // A failing ioctl leaves -1, which counts as not yet taken; after 1000 rounds of 5 ms
            // the wait gives up.
            int pending = -1;
            ioctl(nodeSocket->descriptor(), FIONREAD, &pending);
            if (pending == 0)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    };
    for (const uint8_t flags : {uint8_t{0}, uint8_t{0x80}}) {
        SCOPED_TRACE(int{flags});
        const Bytes block = packet(1, 20000, flags);
        ASSERT_EQ(server.send(block.data(), 1012), 1012);
        ASSERT_TRUE(taken());
        // Resets the ring between the two pieces. Its size goes from 65536 to 131072 and then to
        // 32768, so the rest of the block meets a larger ring once and a smaller one once.
        ASSERT_EQ(node.configureData(0, 0, 8, flags ? 32768 : 131072, 0), 0);
        ASSERT_EQ(server.send(block.data() + 1012, static_cast<uint32_t>(block.size() - 1012)),
                  static_cast<int>(block.size() - 1012));
        EXPECT_EQ(logger.waitLine(++sent), "##DC## NODE 3::BOARD 0");
        uint64_t available = 9;
        EXPECT_EQ(node.getAvailableScans(0, available), 0);
        EXPECT_EQ(available, 0u);
    }
    // The dropped blocks of 2500 scans each left no trace in the count, and 32768 - 80 = 32688.
    EXPECT_EQ(SendData(0, 2, 80), "##DC## NODE 3::BOARD 0 DATA:  pkt:2 SMPL_CNT: 10  free:32688");

    // The digest of a dropped block is still checked.
    Bytes corrupt = packet(3, 20000, 0x80);
    corrupt[ORVANetDataClientNode::kDataHeaderSize + 15000] ^= 1;
    ASSERT_EQ(server.send(corrupt.data(), 1012), 1012);
    ASSERT_TRUE(taken());
    // Starting acquisition resets the ring too, so this block is dropped like the two above, yet
    // its spoiled digest ends the connection.
    node.startAcquisition(0);
    ASSERT_EQ(server.send(corrupt.data() + 1012, static_cast<uint32_t>(corrupt.size() - 1012)),
              static_cast<int>(corrupt.size() - 1012));
    EXPECT_EQ(logger.waitLine(++sent), "##DC## NODE 3: connection down: -19");
}

// A running flag holds as long as one of the boards is started, in whichever order they stop.
TEST(ORVANetDataClientNode, RunningFlagsFollowEveryBoard)
{
    ORVANetDataClientNode node(1, 2, "10.0.0.1", nullptr);
    EXPECT_EQ(node.getNodeId(), 1u);
    EXPECT_EQ(node.getAddress(), "10.0.0.1");
    EXPECT_FALSE(node.isDataRunning());
    node.startAcquisition(0);
    node.startAcquisition(1);
    node.stopAcquisition(0);
    EXPECT_TRUE(node.isDataRunning());
    node.stopAcquisition(1);
    EXPECT_FALSE(node.isDataRunning());
    node.startAcquisition(2); // not a board
    EXPECT_FALSE(node.isDataRunning());

    node.startCan(1);
    node.startUart(0);
    node.startUart(1);
    // Stopping a board that was not started must not clear the flag that board 1 holds.
    node.stopCan(0);
    EXPECT_TRUE(node.isCanRunning());
    node.stopCan(1);
    EXPECT_FALSE(node.isCanRunning());
    node.stopUart(1);
    EXPECT_TRUE(node.isUartRunning());
    node.stopUart(0);
    EXPECT_FALSE(node.isUartRunning());
}

// With two boards, 2 is the first index refused. 0xFFFFFFFF would catch a check that adds to the
// index and wraps round to 0.
TEST(ORVANetDataClientNode, PerBoardCallsRefuseAnIndexBeyondTheBoards)
{
    ORVANetDataClientNode node(1, 2, "10.0.0.1", nullptr);
    uint64_t value = 0;
    int64_t position = 0;
    uint32_t count = 0;
    uint8_t* p = nullptr;
    // The calls run in this order, so board 1 gets its ring from configureData before the others
    // use it.
    const std::vector<std::pair<const char*, std::function<int(uint32_t)>>> calls = {
        {"configureData", [&](uint32_t b) { return node.configureData(b, 0, 8, 4096, 0); }},
        {"getAvailableScans", [&](uint32_t b) { return node.getAvailableScans(b, value); }},
        {"getReadPosition", [&](uint32_t b) { return node.getReadPosition(b, value); }},
        {"getDataStart", [&](uint32_t b) { return node.getDataStart(b, value); }},
        {"getDataEnd", [&](uint32_t b) { return node.getDataEnd(b, value); }},
        {"freeData", [&](uint32_t b) { return node.freeData(b, 1); }},
        {"readCan", [&](uint32_t b) { return node.readCan(b, count, p, p, p, true); }},
        {"freeCan", [&](uint32_t b) { return node.freeCan(b, 1); }},
        {"readUart", [&](uint32_t b) { return node.readUart(b, count, p, p, p, true); }},
        {"freeUart", [&](uint32_t b) { return node.freeUart(b, 1); }},
        {"getSamplePosition", [&](uint32_t b) { return node.getSamplePosition(b, position); }},
    };
    for (const auto& [name, call] : calls) {
        SCOPED_TRACE(name);
        EXPECT_EQ(call(2), 256);
        EXPECT_EQ(call(0xFFFFFFFFu), 256);
        // A valid index may still bring some other result; just the refusal of the index is ruled
        // out.
        EXPECT_NE(call(1), 256);
    }
}

} // namespace
