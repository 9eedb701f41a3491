/*
 * Runs a data client against loopback peers and checks that it accepts connections, finds the node
 * each belongs to and passes the stream on to it. A test registers nodes, connects as the remote
 * system, sends the server information that identifies the connection, then data blocks. The
 * client works on its own thread, so tests wait for log lines, or use a synchronous call as a
 * barrier behind queued ones, before they check results. Some tests add idle or very slow peers.
 * The last two do without the fixture: one uses a client that is not started, the other compares
 * address lists.
 */
#include "orvanet_address_change.h"
#include "orvanet_data_client.h"
#include "recording_logger.h"

#include "uni_log.h"
#include "uni_osal_result.h"
#include "uni_socket.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using orvanet_api::ORVANetDataClient;
using uni::ipv4::IpAddressPair;
using Bytes = std::vector<uint8_t>;

// Runs while the globals are set up, before the first test starts.
const bool kLogReady = uni::log::init();

// Gives the test addresses one common mask, because the mask counts when two pairs are compared.
IpAddressPair Pair(const std::string& address)
{
    return IpAddressPair(address, uni::ipv4::toAddress("255.0.0.0"));
}

// Opens a listener on port 0, reads the number the system picked and lets the listener go on
// return. 0 stands for failure.
uint16_t FreePort()
{
    uni::TCPSocket probe(0x0040);
    probe.setLocalAddress("127.0.0.1", 0);
    return probe.open() == 0 ? probe.localPort() : 0;
}

// The remote system's end of one data connection.
struct Server {
    explicit Server(uint16_t port, const std::string& address = "127.0.0.1")
    {
        socket.setRemoteAddress(address, port);
        socket.setReceiveTimeout(10000);
        // ASSERT cannot be used in a constructor, so the outcome is kept for the test to check.
        connected = socket.connect() == 0;
    }
    // A failed ASSERT leaves just this method, and the calling test goes on.
    void Send(uint8_t board, uint8_t flags, uint32_t counter, const Bytes& payload)
    {
        Bytes packet(ORVANetDataClient::kDataHeaderSize + payload.size());
        std::copy(payload.begin(), payload.end(), packet.begin() + ORVANetDataClient::kDataHeaderSize);
        ORVANetDataClient::writeDataPacket(packet, board, static_cast<uint32_t>(payload.size()), counter, flags, 0);
        ASSERT_EQ(socket.send(packet.data(), static_cast<uint32_t>(packet.size())), static_cast<int>(packet.size()));
    }
    // The server information: version, then the claimed address in
    // network order.
    void SendInfo(uint32_t version, const std::string& claimed = "127.0.0.1", uint32_t counter = 1,
                  uint8_t flags = 1, size_t size = 8)
    {
        // At least 8 bytes are built so that both copies fit; the payload is then cut to the size
        // asked for. With 4, just the version is left.
        Bytes payload(std::max<size_t>(size, 8));
        std::memcpy(payload.data(), &version, 4);
        const uint32_t address = inet_addr(claimed.c_str());
        std::memcpy(payload.data() + 4, &address, 4);
        payload.resize(size);
        // Counter 1 on stream kind 1 marks server information. The parameters let a test get one
        // of these points wrong at a time.
        Send(0, flags, counter, payload);
    }
    uni::TCPSocket socket{0x0030};
    bool connected = false;
};

// When it succeeds, the client sees a short connection that opens and then ends as the probe goes
// out of scope.
bool Listens(const std::string& address, uint16_t port)
{
    uni::TCPSocket probe(0x0030);
    probe.setRemoteAddress(address, port);
    return probe.connect() == 0;
}

class DataClientTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ports.data_port = FreePort();
        ASSERT_NE(ports.data_port, 0);
        // The configuration comes before start, so the port is listening when SetUp returns and a
        // test can connect at once.
        client.configure({Pair("127.0.0.1")}, ports);
        ASSERT_EQ(client.start(), 0);
    }
    void TearDown() override { client.stop(); }
    // Node 5 (one board) started for the system at 127.0.0.1, which then
    // connects once, sends its server information and a block of 10 scans:
    // the block must show in the node's ring. The system's end.
    std::unique_ptr<Server> SystemStreamsOnce()
    {
        // Node, ring and acquisition are in place before the system connects, because a block for
        // a board without them is not stored.
        EXPECT_EQ(client.nodeConnected(5, 1, "127.0.0.1"), 0);
        EXPECT_EQ(client.configureBoard(5, 0, 0, 8, 1u << 20, 0), 0);
        client.prepareStartAcquisition(5, 0);
        auto system = std::make_unique<Server>(ports.data_port);
        EXPECT_TRUE(system->connected);
        // The information goes first: its address ties the connection to node 5, and the block
        // behind it then reaches that node.
        system->SendInfo(0x10100);
        system->Send(0, 0, 1, Bytes(80, 7));
        // 80 bytes at 8 to a scan are 10 scans. The line is awaited first because the block is
        // stored on another thread.
        EXPECT_NE(logger.waitFor("##DC## NODE 5::BOARD 0 DATA:  pkt:1 SMPL_CNT: 10"), "");
        uint64_t available = 0;
        EXPECT_EQ(client.getAvailableSamples(5, 0, available), 0);
        EXPECT_EQ(available, 10u);
        // The connection lasts as long as the caller keeps this pointer.
        return system;
    }

    // Declared before the client and so destroyed after it, since the client logs through it.
    RecordingLogger logger;
    ORVANetDataClient client{&logger};
    orvanet_api::PortRecord ports;
};

// Here the connection comes before its node. The client holds it together with its information
// until nodeConnected names a node with that address, then hands it over, and the version reaches
// the node as well.
TEST_F(DataClientTest, ServerInformationBeforeTheNodeIsQueuedAndHandedOver)
{
    Server server(ports.data_port);
    ASSERT_TRUE(server.connected);
    EXPECT_EQ(logger.waitFor("##DC## data-connection opened: "), "##DC## data-connection opened: 127.0.0.1");
    server.SendInfo(0x10100);
    // 65792 is 0x10100 in decimal.
    EXPECT_NE(logger.waitFor(" version:65792 --> queued"), "");
    EXPECT_EQ(client.nodeConnected(5, 2, "127.0.0.1"), 0);
    EXPECT_NE(logger.waitFor("##DC## NODE 5: node connected [127.0.0.1]"), "");
    const std::string matched = logger.waitFor("##DC## matched SERVER_INFO from 127.0.0.1 sock:");
    EXPECT_NE(matched.find(" --> node:5"), std::string::npos) << matched;
    const auto node = client.findNode(5);
    ASSERT_TRUE(node);
    EXPECT_EQ(node->serverVersion(), 0x10100u);

    EXPECT_EQ(client.configureBoard(5, 1, 0, 8, 4096, 0), 0);
    EXPECT_NE(logger.waitFor("##DC## NODE 5::BOARD 1: EVENT_CONFIG data:4096 blk:0 seq:8 --> 0"), "");
    client.prepareStartAcquisition(5, 1);
    // Goes over the connection opened before node 5 was known, which shows that this very
    // connection was handed over.
    server.Send(1, 0, 1, Bytes(80, 7));
    EXPECT_NE(logger.waitFor("##DC## NODE 5::BOARD 1 DATA:  pkt:1 SMPL_CNT: 10"), "");
    uint64_t available = 0;
    EXPECT_EQ(client.getAvailableSamples(5, 1, available), 0);
    EXPECT_EQ(available, 10u);
}

// The reverse order: the node is waiting already, so the information leads straight to it and
// nothing is queued.
TEST_F(DataClientTest, ANodeKnownFirstTakesItsConnectionAtOnce)
{
    EXPECT_EQ(client.nodeConnected(6, 1, "127.0.0.1"), 0);
    Server server(ports.data_port);
    server.SendInfo(7);
    const std::string line = logger.waitFor("##DC## SERVER_INFO received from 127.0.0.1");
    EXPECT_NE(line.find(" version:7 --> node: 6"), std::string::npos) << line;
    ASSERT_TRUE(client.findNode(6));
    EXPECT_EQ(client.findNode(6)->serverVersion(), 7u);
}

// Three packets each fail in one point, and the connection survives them, as the fourth is read
// from it. Packets are handled in order, so the fourth one's line also means that the first three
// are done and the count of 1 is final.
TEST_F(DataClientTest, OnlyServerInformationIdentifiesAConnection)
{
    Server server(ports.data_port);
    server.SendInfo(1, "127.0.0.1", 2);    // counter 2
    server.SendInfo(2, "127.0.0.1", 1, 0); // stream kind 0
    server.SendInfo(3, "127.0.0.1", 1, 1, 4); // no address in the payload
    server.SendInfo(4, "127.0.0.1", 1, 0x81); // kind 1 with a digest: information
    EXPECT_NE(logger.waitFor(" version:4 --> queued"), "");
    EXPECT_EQ(logger.countOf("SERVER_INFO"), 1u);
}

// The claimed address belongs to a known node, but the connection comes from 127.0.0.1. The client
// compares the two, and on a difference it closes the connection instead of giving it to the node.
TEST_F(DataClientTest, AClaimedAddressOtherThanThePeerIsRefused)
{
    EXPECT_EQ(client.nodeConnected(6, 1, "127.0.0.9"), 0);
    Server server(ports.data_port);
    server.SendInfo(7, "127.0.0.9");
    EXPECT_NE(logger.waitFor(" --> refused: the connection comes from 127.0.0.1"), "");
    uint8_t byte = 0;
    EXPECT_EQ(server.socket.receive(&byte, 1), 0); // closed by the client
    // A node's thread starts with its first socket, and this node was given none.
    EXPECT_EQ(client.findNode(6)->getState(), uni::Thread::Stopped);
}

// Queries for an unknown node answer 700005, and a sample count or pointer asked for is no use
// then. Events for an unknown node answer 0 instead; the configuration leaves a line in the log,
// the disconnect does not.
TEST_F(DataClientTest, UnknownNodes)
{
    uint64_t value = 5;
    EXPECT_EQ(client.getAvailableSamples(77, 0, value), 700005);
    EXPECT_EQ(value, 0u);
    EXPECT_EQ(client.getBufferStartPointer(77, 0, value), 700005);
    uint32_t count = 0;
    uint8_t* p = nullptr;
    EXPECT_EQ(client.readCanFrames(77, 0, count, p, p, p, 1), 700005);
    EXPECT_EQ(client.freeSamples(77, 0, 1), 700005);

    EXPECT_EQ(client.nodeConnected(1, 1, "127.0.0.1"), 0);
    EXPECT_EQ(client.nodeDisconnected(77), 0);
    EXPECT_EQ(client.configureBoard(77, 0, 0, 8, 4096, 0), 0);
    EXPECT_NE(logger.waitFor("##DC## NODE 77::BOARD 0: EVENT_CONFIG data:4096 blk:0 seq:8 --> node not found"), "");
    // The events for node 77 are through by now, so node 1 is shown to have outlived the
    // disconnect of another.
    EXPECT_TRUE(client.findNode(1));
    EXPECT_EQ(logger.countOf("node disconnected"), 0u);
    client.nodeDisconnected(1);
    EXPECT_NE(logger.waitFor("##DC## NODE 1: node disconnected"), "");
    EXPECT_FALSE(client.findNode(1));
}

// startAcquisition and the stop calls are queued, so a synchronous call has to follow before their
// effect is checked. prepareStartAcquisition has taken effect when it returns. Both starts lead to
// the same running flag.
TEST_F(DataClientTest, StartAndPrepareStartDoTheSame)
{
    EXPECT_EQ(client.nodeConnected(2, 2, "127.0.0.2"), 0);
    const auto node = client.findNode(2);
    ASSERT_TRUE(node);
    client.startAcquisition(2, 0);
    // A synchronous event after it: the queue is handled in order.
    EXPECT_EQ(client.configureBoard(2, 1, 0, 8, 4096, 0), 0);
    EXPECT_TRUE(node->isDataRunning());
    EXPECT_NE(logger.waitFor("##DC## NODE 2::BOARD 0: EVENT_START_ACQU"), "");
    client.stopAcquisition(2, 0);
    // Serves as a barrier: it returns after the events queued before it, so the stop has been
    // carried out.
    EXPECT_EQ(client.configureBoard(2, 1, 0, 8, 4096, 0), 0);
    EXPECT_FALSE(node->isDataRunning());
    client.prepareStartAcquisition(2, 0);
    EXPECT_TRUE(node->isDataRunning());
    EXPECT_NE(logger.waitFor("##DC## NODE 2::BOARD 0: EVENT_PREPARE_START_ACQU"), "");
    // The CAN and UART events reach the node too.
    client.openCanBoard(2, 1);
    client.startCanBoard(2, 1);
    client.startUartBoard(2, 1);
    EXPECT_TRUE(node->isCanRunning());
    EXPECT_TRUE(node->isUartRunning());
    client.stopCanBoard(2, 1);
    client.stopUartBoard(2, 1);
    // The same barrier, this time behind the two stops.
    EXPECT_EQ(client.configureBoard(2, 1, 0, 8, 4096, 0), 0);
    EXPECT_FALSE(node->isCanRunning());
    EXPECT_FALSE(node->isUartRunning());
    client.startCanBoard(9, 1);
    EXPECT_NE(logger.waitFor("##DC## NODE 9::BOARD 1: EVENT_CAN_BOARD_START --> node not found"), "");
}

// The answer is passed through from the node: 256 for board 2 of a two-board node, 700006 for a
// ring of 2^62 bytes, which is more than a process can have. The last call shows that the board
// stays usable after that.
TEST_F(DataClientTest, ConfigureBoardAnswersTheNodesResult)
{
    EXPECT_EQ(client.nodeConnected(3, 2, "127.0.0.3"), 0);
    EXPECT_EQ(client.configureBoard(3, 2, 0, 8, 4096, 0), 256);
    EXPECT_EQ(client.configureBoard(3, 0, 0, 8, uint64_t{1} << 62, 0), 700006);
    EXPECT_EQ(client.configureBoard(3, 0, 0, 8, 4096, 0), 0);
}

// The list goes from .1 and .2 to .2 and .3, so one listener closes, one stays and one opens. The
// calls for the unknown node 0 are barriers behind the queued configure.
TEST_F(DataClientTest, ReconfiguringOpensAndClosesExactlyTheChangedListeners)
{
    client.configure({Pair("127.0.0.1"), Pair("127.0.0.2")}, ports);
    EXPECT_EQ(client.configureBoard(0, 0, 0, 0, 0, 0), 0); // the configuration is applied first
    // A connection taken before the change stays through it.
    Server kept(ports.data_port, "127.0.0.1");
    // The connection has to be accepted before the change; one still in the listen queue would go
    // down with its listener.
    EXPECT_NE(logger.waitFor("##DC## data-connection opened: "), "");
    EXPECT_TRUE(Listens("127.0.0.2", ports.data_port));
    client.configure({Pair("127.0.0.2"), Pair("127.0.0.3")}, ports);
    EXPECT_EQ(client.configureBoard(0, 0, 0, 0, 0, 0), 0);
    EXPECT_FALSE(Listens("127.0.0.1", ports.data_port));
    EXPECT_TRUE(Listens("127.0.0.2", ports.data_port));
    EXPECT_TRUE(Listens("127.0.0.3", ports.data_port));
    // The listener it came through is gone, yet the connection is still read. No node is known
    // here, so the information is queued.
    kept.SendInfo(11);
    EXPECT_NE(logger.waitFor(" version:11 --> queued"), "");
}

// Node 1 has a connection and node 2 has none, and stop has to report and remove both.
TEST_F(DataClientTest, StopClosesListenersAndNodes)
{
    EXPECT_EQ(client.nodeConnected(1, 1, "127.0.0.1"), 0);
    EXPECT_EQ(client.nodeConnected(2, 1, "127.0.0.2"), 0);
    Server server(ports.data_port);
    server.SendInfo(1);
    EXPECT_NE(logger.waitFor("--> node: 1"), "");
    client.stop();
    // Counted without a wait, because stop returns after the nodes have been taken down.
    EXPECT_EQ(logger.countOf("##DC## NODE 1: node disconnected"), 1u);
    EXPECT_EQ(logger.countOf("##DC## NODE 2: node disconnected"), 1u);
    EXPECT_FALSE(client.findNode(1));
    EXPECT_FALSE(Listens("127.0.0.1", ports.data_port));
    uint8_t byte = 0;
    EXPECT_EQ(server.socket.receive(&byte, 1), 0);
    // Started again with a configuration, it listens again.
    client.configure({Pair("127.0.0.1")}, ports);
    EXPECT_EQ(client.start(), 0);
    EXPECT_TRUE(Listens("127.0.0.1", ports.data_port));
}

// A block of 4096 bytes is 512 scans, so 1000 blocks make 512000 scans or 4096000 bytes. That is
// less than half of the 8 MiB ring, so nothing overflows although nothing is freed meanwhile.
TEST_F(DataClientTest, StreamedBlocksShowInTheAvailableSamples)
{
    EXPECT_EQ(client.nodeConnected(4, 1, "127.0.0.1"), 0);
    EXPECT_EQ(client.configureBoard(4, 0, 0, 8, 8u << 20, 0), 0);
    client.prepareStartAcquisition(4, 0);
    Server server(ports.data_port);
    server.SendInfo(0x10100);
    const Bytes block(4096, 3);
    for (uint32_t i = 1; i <= 1000; ++i)
        server.Send(0, 0, i, block);
    EXPECT_NE(logger.waitFor("pkt:1000 SMPL_CNT: 512000"), "");
    uint64_t available = 0;
    EXPECT_EQ(client.getAvailableSamples(4, 0, available), 0);
    EXPECT_EQ(available, 512000u);
    uint64_t start = 0, position = 0;
    EXPECT_EQ(client.getBufferStartPointer(4, 0, start), 0);
    EXPECT_EQ(client.getActualSamplePosition(4, 0, position), 0);
    // Nothing has been freed yet, so the read position is still the start of the storage.
    EXPECT_EQ(position, start);
    EXPECT_EQ(client.freeSamples(4, 0, available), 0);
    EXPECT_EQ(client.getAvailableSamples(4, 0, available), 0);
    EXPECT_EQ(available, 0u);
}

// True when the client closed its end: the peer reads the end of stream.
bool ClosedByClient(uni::TCPSocket& socket)
{
    uint8_t byte = 0;
    // An error, such as a reset, counts as false; just the orderly end of the stream gives 0.
    return socket.receive(&byte, 1, true) == 0;
}

TEST_F(DataClientTest, IdleConnectionsNeitherShutOutASystemNorStay)
{
    // More idle connections than any fixed descriptor set would watch.
    std::vector<std::unique_ptr<Server>> idle;
    // These send nothing, and the vector keeps them open, so it is up to the client to end them.
    for (int i = 0; i < 100; ++i) {
        idle.push_back(std::make_unique<Server>(ports.data_port));
        ASSERT_TRUE(idle.back()->connected) << i;
    }
    // The system connects last, behind the 100 idle connections, and still has to be served.
    const std::unique_ptr<Server> system = SystemStreamsOnce();

    // Without server information the idle ones are closed at their
    // deadline; the system's connection stays.
    for (auto& server : idle)
        EXPECT_TRUE(ClosedByClient(server->socket));
    // The count matches the idle connections exactly, so the system's is not among those closed;
    // the block sent next proves it from the other side.
    EXPECT_EQ(logger.countOf("sent no server information in"), 100u);
    system->Send(0, 0, 2, Bytes(80, 7));
    EXPECT_NE(logger.waitFor("pkt:2 SMPL_CNT: 20"), "");
}

TEST_F(DataClientTest, ADrippingPeerHoldsOthersOffNoLongerThanItsDeadline)
{
    Server dripping(ports.data_port);
    ASSERT_TRUE(dripping.connected);
    EXPECT_NE(logger.waitFor("##DC## data-connection opened: "), "");
    // A header announcing 8 bytes of server information, then a byte now
    // and then: the frame would take far longer than its deadline.
    Bytes packet(ORVANetDataClient::kDataHeaderSize + 8);
    // The payload is all zeros, so a completed frame would be logged with version 0. The check for
    // that text further down relies on it.
    ORVANetDataClient::writeDataPacket(packet, 0, 8, 1, 1, 0);
    ASSERT_EQ(dripping.socket.send(packet.data(), ORVANetDataClient::kDataHeaderSize),
              static_cast<int>(ORVANetDataClient::kDataHeaderSize));
    std::atomic<bool> stop{false};
    std::thread drip([&] {
        // Eight bytes at 700 ms each take 5.6 seconds. A failed send means that the client has
        // closed the connection and ends the thread early.
        for (size_t i = ORVANetDataClient::kDataHeaderSize; i < packet.size() && !stop.load(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(700));
            if (dripping.socket.send(&packet[i], 1) != 1)
                return;
        }
    });
    // Give the client time to be inside the dripping frame.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // Both this event and the second connection have to get through despite the unfinished frame.
    EXPECT_EQ(client.nodeConnected(6, 1, "127.0.0.1"), 0);
    Server other(ports.data_port);
    other.SendInfo(9);
    const std::string line = logger.waitFor("##DC## SERVER_INFO received from 127.0.0.1");
    EXPECT_NE(line.find(" version:9 --> node: 6"), std::string::npos) << line;
    // The dripping one was cut off at its deadline, before its eighth byte.
    EXPECT_TRUE(ClosedByClient(dripping.socket));
    EXPECT_EQ(logger.countOf(" version:0 "), 0u);
    // The thread uses locals of this test, so it is stopped and joined before they go. Destroying
    // a std::thread that is still joinable would end the program.
    stop.store(true);
    drip.join();
}

// Peers that each announce 16 MiB of server information and then send a
// byte of it every half second, connecting again whenever they are closed.
class DrippingPeers {
public:
    // The peers start as null pointers, which the first round of Run takes as not connected. The
    // thread starts in the body, once the members are ready.
    DrippingPeers(uint16_t port, int count) : m_port(port), m_peers(static_cast<size_t>(count))
    {
        m_thread = std::thread([this] { Run(); });
    }
    ~DrippingPeers()
    {
        // The flag comes first, or join would wait for a loop that does not end.
        m_stop.store(true);
        m_thread.join();
    }

private:
    // Sends the header alone. A failure leaves the pointer null, so the next round tries again.
    void Connect(std::unique_ptr<uni::TCPSocket>& peer)
    {
        peer = std::make_unique<uni::TCPSocket>(0x0030);
        peer->setRemoteAddress("127.0.0.1", m_port);
        Bytes header(ORVANetDataClient::kDataHeaderSize + 1);
        // 16 MiB at two bytes a second would take about 97 days, so none of these frames
        // completes.
        ORVANetDataClient::writeDataPacket(header, 0, 16u << 20, 1, 1, 0);
        if (peer->connect() != 0 ||
            peer->send(header.data(), ORVANetDataClient::kDataHeaderSize) !=
                static_cast<int>(ORVANetDataClient::kDataHeaderSize))
            peer.reset();
    }
    void Run()
    {
        while (!m_stop.load()) {
            for (auto& peer : m_peers) {
                uint8_t byte = 0;
                iovec part{&byte, 1};
                // Closed by the client (end of stream) or never connected:
                // connect again.
                if (!peer || peer->receiveArrived(&part, 1) == 0)
                    Connect(peer);
                else if (peer->send(&byte, 1) != 1)
                    peer.reset();
            }
            // Ten naps of 50 ms make up the half second, and the flag is looked at between them so
            // that the destructor need not wait it out.
            for (int i = 0; i < 10 && !m_stop.load(); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }

    const uint16_t m_port;
    std::vector<std::unique_ptr<uni::TCPSocket>> m_peers;
    // Atomic because the destructor sets it while the thread in Run reads it.
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

TEST_F(DataClientTest, DrippingPeersKeepNoSystemOffTheDataPort)
{
    // A local of the test body, so the peers stop before TearDown stops the client.
    DrippingPeers peers(ports.data_port, 64);
    // Waits up to about 20 seconds for 64 opened connections. Peers that were closed and came back
    // are counted again, hence the check for at least 64.
    for (int i = 0; i < 2000 && logger.countOf("##DC## data-connection opened: ") < 64; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_GE(logger.countOf("##DC## data-connection opened: "), 64u);
    // One connection, never made again: were its server information not
    // read before its deadline, it would be closed and its data never come.
    SystemStreamsOnce();
    // The one line is the system's, so no dripping peer got its information accepted.
    EXPECT_EQ(logger.countOf("##DC## SERVER_INFO received from"), 1u);
}

// A long packet that arrives in pieces before the server information is
// followed piece by piece, across the reader's turns, to its last byte and
// dropped, its digest checked: nothing of the server information right
// after it is taken with it, so that counts; a spoiled digest closes the
// connection before the server information is read.
TEST_F(DataClientTest, ALongPacketInPiecesBeforeTheServerInformationIsFollowedToItsLastByteAndItsDigestChecked)
{
    struct Case {
        const char* what;
        bool spoiled;
    };
    for (const Case& c : {Case{"intact", false}, Case{"digest spoiled", true}}) {
        SCOPED_TRACE(c.what);
        // Both passes share the logger, so each compares with the count from before it.
        const size_t infoLines = logger.countOf("SERVER_INFO");
        Server server(ports.data_port);
        ASSERT_TRUE(server.connected);
        // The payload is 307200 bytes, with room for the digest behind it. Flags 0x80 mean stream
        // kind 0 with a digest, so the packet is not server information.
        Bytes packet(ORVANetDataClient::kDataHeaderSize + (300u << 10) + ORVANetDataClient::kDigestSize, 5);
        ORVANetDataClient::writeDataPacket(packet, 0, 300u << 10, 1, 0x80, 0);
        // The last byte belongs to the digest, so the payload itself stays intact.
        if (c.spoiled)
            packet.back() ^= 1;
        // In pieces, so that the client sees it arrive part by part.
        for (size_t at = 0; at < packet.size(); at += 40000) {
            const uint32_t piece = static_cast<uint32_t>(std::min<size_t>(40000, packet.size() - at));
            ASSERT_EQ(server.socket.send(packet.data() + at, piece), static_cast<int>(piece));
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // Follows directly on the last digest byte: if the client took one byte too many or too
        // few for the long packet, it would misread this header.
        server.SendInfo(21);
        if (c.spoiled) {
            // Closed, with the server information still unread (a reset
            // rather than an end of stream, then).
            uint8_t byte = 0;
            const int end = server.socket.receive(&byte, 1, true);
            EXPECT_TRUE(end == 0 || end == uni::osal::OSAL_ERROR) << end;
            EXPECT_EQ(logger.countOf("SERVER_INFO"), infoLines);
        } else {
            EXPECT_NE(logger.waitFor(" version:21 --> queued"), "");
            EXPECT_EQ(logger.countOf("SERVER_INFO"), infoLines + 1);
        }
    }
}

// This client is not started, yet both calls do their work before they return, so the log line can
// be counted without a wait.
TEST(ORVANetDataClient, SynchronousCallsOfAStoppedClientAnswerAtOnce)
{
    RecordingLogger logger;
    ORVANetDataClient client(&logger);
    EXPECT_EQ(client.nodeConnected(1, 1, "10.0.0.1"), 0);
    // Board 3 of a one-board node gives 256, which also shows that the node registered just before
    // is really there.
    EXPECT_EQ(client.configureBoard(1, 3, 0, 8, 4096, 0), 256);
    EXPECT_EQ(logger.countOf("##DC## NODE 1: node connected [10.0.0.1]"), 1u);
    EXPECT_EQ(client.ipConfig().ports.data_port, 9247); // the default data port
}

// text is the expected result as one string, with each entry closed by a semicolon.
struct ChangeCase {
    std::vector<std::string> oldList;
    std::vector<std::string> newList;
    std::string text;
};

TEST(AddressChange, ListAndText)
{
    // Removed addresses come first, then the new list in its own order, each entry marked as
    // unchanged or added. From {1, 2} to {2, 3} that gives remove 1, unchanged 2, add 3. An
    // address repeated in the new list matches the same old entry twice.
    const std::vector<ChangeCase> cases = {
        {{"10.0.0.1", "10.0.0.2"}, {"10.0.0.2", "10.0.0.3"}, "ADDR_REMOVE:10.0.0.1;ADDR_UNCHANGED:10.0.0.2;ADDR_ADD:10.0.0.3;"},
        {{}, {"10.0.0.1"}, "ADDR_ADD:10.0.0.1;"},
        {{"10.0.0.1"}, {}, "ADDR_REMOVE:10.0.0.1;"},
        {{"10.0.0.1"}, {"10.0.0.1", "10.0.0.1"}, "ADDR_UNCHANGED:10.0.0.1;ADDR_UNCHANGED:10.0.0.1;"},
        {{}, {}, ""},
    };
    for (const ChangeCase& c : cases) {
        std::vector<IpAddressPair> oldList, newList;
        for (const auto& a : c.oldList)
            oldList.push_back(Pair(a));
        for (const auto& a : c.newList)
            newList.push_back(Pair(a));
        EXPECT_EQ(orvanet_api::formatAddressChanges(orvanet_api::makeAddressChanges(oldList, newList)), c.text);
    }
    // Another mask is another pair.
    const auto changes = orvanet_api::makeAddressChanges({Pair("10.0.0.1")},
                                                         {IpAddressPair("10.0.0.1", uni::ipv4::toAddress("255.255.255.0"))});
    // The mask takes part in the comparison, so the same address under a new mask is removed and
    // added rather than kept.
    EXPECT_EQ(orvanet_api::formatAddressChanges(changes), "ADDR_REMOVE:10.0.0.1;ADDR_ADD:10.0.0.1;");
    // A number that is no known kind of change still gets a name, so the text can be built from
    // it.
    EXPECT_STREQ(orvanet_api::addressChangeName(7), "ADDR_UNKNOWN");
    EXPECT_STREQ(orvanet_api::addressChangeName(1), "ADDR_REMOVE");
}

} // namespace
