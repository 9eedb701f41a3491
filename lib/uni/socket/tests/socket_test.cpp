/*
 * Runs the TCP and UDP sockets against real kernel sockets on loopback and checks their results,
 * flags and error codes. Most TCP tests start from LoopbackPair, which gives a connected client
 * and server; the UDP tests mostly take a bound socket from Receiver. Ports are chosen by the
 * kernel and read back with localPort after the open, so the tests don't depend on a fixed port
 * being free. Where a call could block on its peer, the other side runs in a second thread or the
 * test polls with a limit.
 */
#include "uni_osal_result.h"
#include "uni_socket.h"

#include <sys/socket.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace uni::osal;
using uni::Socket;
using uni::TCPSocket;
using uni::UDPSocket;

// A listener on a free loopback port with one accepted connection.
struct LoopbackPair {
    // The order matters: the listener's port is known only after its open, and the client needs it
    // to connect. Connect and accept can run one after the other in a single thread because the
    // kernel completes the connection from the backlog before accept is called.
    explicit LoopbackPair(uint32_t clientFlags = 0x0030, uint32_t receiveTimeoutMs = 0) : client(clientFlags) {
        listener.setLocalAddress("127.0.0.1", 0);
        EXPECT_EQ(listener.open(), 0);
        client.setRemoteAddress("127.0.0.1", listener.localPort());
        client.setReceiveTimeout(receiveTimeoutMs);
        EXPECT_EQ(client.connect(), 0);
        EXPECT_EQ(server.accept(listener), 0);
    }
    TCPSocket listener{0x0040};
    TCPSocket client;
    TCPSocket server{0};
};

TEST(TCPSocket, ConnectAcceptAndWholeTransfer) {
    LoopbackPair pair;
    // The server was made with flags 0 and has these only through accept.
    EXPECT_EQ(pair.server.flags(), 0x0030u);
    EXPECT_EQ(pair.client.flags(), 0x0030u);
    EXPECT_EQ(pair.server.localPort(), pair.listener.localPort());
    EXPECT_NE(pair.client.localPort(), 0);
    std::vector<uint8_t> out(200000), in(200000);
    // The pattern repeats only after 256 bytes, as 31 is odd, so lost or swapped data shows up in
    // the comparison: byte 1 is 31, byte 9 is 279 - 256 = 23.
    for (size_t i = 0; i < out.size(); ++i) out[i] = static_cast<uint8_t>(i * 31);
    // The send runs in its own thread because a whole send may have to wait until the peer reads;
    // in one thread it could block for good once the socket buffers are full.
    auto sent = std::async(std::launch::async, [&] { return pair.client.send(out.data(), 200000); });
    EXPECT_EQ(pair.server.receive(in.data(), 200000), 200000);
    EXPECT_EQ(sent.get(), 200000);
    EXPECT_EQ(in, out);
    EXPECT_TRUE(pair.client.waitWritable(1, 0));
    EXPECT_FALSE(pair.client.timedOut());
}

TEST(TCPSocket, WholeReceiveCutShortByThePeerGivesZero) {
    LoopbackPair pair;
    std::vector<uint8_t> bytes(100, 0x5A);
    ASSERT_EQ(pair.client.send(bytes.data(), 40), 40);
    pair.client.close();
    // 40 of the 100 bytes have arrived when the stream ends. A whole receive doesn't report such a
    // part: the result is 0, not 40.
    EXPECT_EQ(pair.server.receive(bytes.data(), 100), 0);
    // And a partial receive on the closed connection.
    EXPECT_EQ(pair.server.receive(bytes.data(), 100, true), 0);
}

TEST(TCPSocket, ArgumentAndStateChecks) {
    TCPSocket unopened(0x0030);
    char byte = 0;
    EXPECT_EQ(unopened.receive(&byte, 1), OSAL_EHANDLE);
    EXPECT_EQ(unopened.send(&byte, 1), OSAL_EHANDLE);
    // The buffer is checked before the state: the socket is still unopened, yet the null pointer
    // decides the error.
    EXPECT_EQ(unopened.receive(nullptr, 1), OSAL_EOBJECT);
    EXPECT_EQ(unopened.send(nullptr, 1), OSAL_EOBJECT);
    EXPECT_FALSE(unopened.waitWritable(0, 0));
    TCPSocket notListening(0x0040);
    TCPSocket accepted(0);
    EXPECT_EQ(accepted.accept(notListening), OSAL_ESOCKET);
}

TEST(TCPSocket, ReceiveTimeOut) {
    LoopbackPair pair(0x0030, 200);
    char buffer[16];
    // The 200 ms limit holds for the partial receive as well as for the whole one, and running
    // into it doesn't close the socket.
    EXPECT_EQ(pair.client.receive(buffer, sizeof buffer, true), OSAL_ETIMEOUT);
    EXPECT_EQ(pair.client.receive(buffer, sizeof buffer), OSAL_ETIMEOUT);
    EXPECT_TRUE(pair.client.isOpen());
}

TEST(TCPSocket, SendToAPeerThatClosedFailsWithoutSignal) {
    LoopbackPair pair;
    pair.server.close();
    std::vector<uint8_t> bytes(65536, 1);
    int result = 0;
    // The first sends may still be taken by the kernel; once the peer's
    // reset is in, a send fails (without MSG_NOSIGNAL the process would
    // end by SIGPIPE here).
    for (int i = 0; i < 100 && result >= 0; ++i) result = pair.client.send(bytes.data(), 65536);
    // The loop gives up after 100 sends of 65,536 bytes, about 6.5 MB, so a send that never failed
    // would show here as a positive result.
    EXPECT_EQ(result, OSAL_ERROR);
}

TEST(TCPSocket, ConnectToAClosedPortCanBeRepeated) {
    TCPSocket probe(0x0040);
    probe.setLocalAddress("127.0.0.1", 0);
    ASSERT_EQ(probe.open(), 0);
    // The port has to be read while the probe is open; after the close the number stands for a
    // port that refuses connections.
    const uint16_t port = probe.localPort();
    probe.close(); // nobody listens on the port now

    TCPSocket client(0x0030);
    client.setRemoteAddress("127.0.0.1", port);
    // The refused connect leaves the client closed but keeps its remote address: the second
    // connect below succeeds on the same object without setting it again.
    EXPECT_EQ(client.connect(), OSAL_ESOCKET);
    EXPECT_FALSE(client.isOpen());

    TCPSocket listener(0x0140);
    listener.setLocalAddress("127.0.0.1", port);
    ASSERT_EQ(listener.open(), 0);
    EXPECT_EQ(client.connect(), 0);
    EXPECT_TRUE(client.isOpen());
}

TEST(TCPSocket, OwnLockKeepsTheSendsOfTwoThreadsWhole) {
    // This adds the bit 0x0800 to the pair's usual 0x0030.
    LoopbackPair pair(0x0830);
    constexpr uint32_t kBlock = 256 * 1024;
    constexpr int kBlocksEach = 40;
    auto sender = [&](uint8_t fill) {
        std::vector<uint8_t> block(kBlock, fill);
        int failures = 0;
        // Adds 1 for each send that didn't take the whole block, so 0 means that all 40 went out
        // complete.
        for (int i = 0; i < kBlocksEach; ++i) failures += pair.client.send(block.data(), kBlock) != int(kBlock);
        return failures;
    };
    auto a = std::async(std::launch::async, sender, uint8_t{'A'});
    auto b = std::async(std::launch::async, sender, uint8_t{'B'});
    std::vector<uint8_t> block(kBlock);
    int mixed = 0, as = 0, bs = 0;
    for (int i = 0; i < 2 * kBlocksEach; ++i) {
        // Reads have the size of the sends, so with whole sends each read holds the bytes of one
        // thread. If a send were split by the other thread's, a block would hold both letters and
        // count as mixed.
        ASSERT_EQ(pair.server.receive(block.data(), kBlock), int(kBlock));
        const bool allSame = std::all_of(block.begin(), block.end(), [&](uint8_t c) { return c == block[0]; });
        mixed += !allSame;
        as += allSame && block[0] == 'A';
        bs += allSame && block[0] == 'B';
    }
    // The results are fetched only after all 80 blocks, about 21 MB, have been read. Waiting for
    // the senders earlier would block, as nobody would empty the connection.
    EXPECT_EQ(a.get(), 0);
    EXPECT_EQ(b.get(), 0);
    EXPECT_EQ(mixed, 0);
    EXPECT_EQ(as, kBlocksEach);
    EXPECT_EQ(bs, kBlocksEach);
}

// A datagram receiver on a free loopback port.
std::unique_ptr<UDPSocket> Receiver(uint32_t flags = 0x0010, uint32_t timeoutMs = 500) {
    auto socket = std::make_unique<UDPSocket>(flags);
    socket->setLocalAddress("127.0.0.1", 0);
    socket->setReceiveTimeout(timeoutMs);
    EXPECT_EQ(socket->open(), 0);
    return socket;
}

TEST(TCPSocket, ADeadlineEndsAWholeReceiveThatTrickles) {
    // A receive time-out of 1 s per read: a byte every 100 ms never trips
    // it, the deadline does.
    LoopbackPair pair(0x0030, 1000);
    std::atomic<bool> stop{false};
    std::thread trickle([&] {
        const char byte = 'x';
        // At most 30 bytes in about 3 s: too few for the 64-byte receive, but enough to outlast
        // the deadline and still feed the 3-byte receive after it.
        for (int i = 0; i < 30 && !stop.load(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            if (pair.server.send(&byte, 1) != 1) return;
        }
    });
    char buffer[64];
    // The deadline is a point in time, not a span for each read, so bytes that arrive don't push
    // it back.
    pair.client.setDeadline(std::chrono::steady_clock::now() + std::chrono::milliseconds(500));
    EXPECT_EQ(pair.client.receive(buffer, sizeof buffer), OSAL_ETIMEOUT);
    EXPECT_TRUE(pair.client.deadlinePassed(std::chrono::steady_clock::now()));
    // Once cleared, whole receives wait as before.
    pair.client.clearDeadline();
    EXPECT_FALSE(pair.client.deadlinePassed(std::chrono::steady_clock::now()));
    EXPECT_EQ(pair.client.receive(buffer, 3), 3);
    // Set before the join, so the thread ends after its current step instead of sending the rest.
    // The join is needed because destroying a joinable std::thread ends the process.
    stop.store(true);
    trickle.join();
}

// What arrived is taken in one call, spread over the parts in order,
// without waiting when nothing has; a closed peer reads as 0.
TEST(TCPSocket, ReceiveArrivedSpreadsOverThePartsAndDoesNotWait) {
    // No receive time-out: a receive that waited would never return.
    LoopbackPair pair(0x0030, 0);
    uint8_t first[3] = {}, second[8] = {};
    // The first part takes 3 bytes and the second up to 8, so the 6 bytes sent fill the first and
    // leave three in the second.
    const iovec parts[2] = {{first, sizeof first}, {second, sizeof second}};
    EXPECT_EQ(pair.client.receiveArrived(parts, 2), OSAL_ETIMEOUT);
    ASSERT_EQ(pair.server.send("abcdef", 6), 6);
    int got = 0;
    // A finished send doesn't promise that the bytes can already be read on the other side, hence
    // up to 500 tries 10 ms apart, about 5 s.
    for (int i = 0; i < 500 && got == 0; ++i) {
        got = pair.client.receiveArrived(parts, 2);
        if (got == OSAL_ETIMEOUT) {
            // Only "nothing yet" is turned back into 0 to keep the loop going. A byte count or
            // another error ends it and reaches the check below.
            got = 0;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    EXPECT_EQ(got, 6);
    EXPECT_EQ(std::string(first, first + 3), "abc");
    EXPECT_EQ(std::string(second, second + 3), "def");
    EXPECT_EQ(pair.client.receiveArrived(nullptr, 1), OSAL_EOBJECT);
    pair.server.close();
    // The peer's close also takes a moment to arrive; until then the call gives OSAL_ETIMEOUT,
    // afterwards 0.
    for (int i = 0; i < 500 && (got = pair.client.receiveArrived(parts, 2)) == OSAL_ETIMEOUT; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(got, 0);
    pair.client.close();
    EXPECT_EQ(pair.client.receiveArrived(parts, 2), OSAL_EHANDLE);
}

TEST(TCPSocket, ListenerTakesABurstOfConnections) {
    TCPSocket listener(0x0040);
    listener.setLocalAddress("127.0.0.1", 0);
    ASSERT_EQ(listener.open(), 0);
    // Nobody accepts yet: each connect must still complete (the backlog
    // holds them) instead of waiting for the SYN retry.
    std::vector<std::unique_ptr<TCPSocket>> clients;
    for (int i = 0; i < 50; ++i) {
        clients.push_back(std::make_unique<TCPSocket>(0x0030));
        clients.back()->setRemoteAddress("127.0.0.1", listener.localPort());
        ASSERT_EQ(clients.back()->connect(), 0) << i;
    }
    // The connections were all made before the first accept, so each of the 50 must still be in
    // the queue.
    for (int i = 0; i < 50; ++i) {
        TCPSocket accepted(0);
        EXPECT_EQ(accepted.accept(listener), 0) << i;
    }
}

TEST(UDPSocket, DatagramRoundTrip) {
    auto receiver = Receiver();
    // Asked for 0x0010, the open socket reports 0x0011: the bit 0x0001 has been added on the way.
    EXPECT_EQ(receiver->flags(), 0x0011u);
    UDPSocket sender(0x0020);
    ASSERT_EQ(sender.open(), 0);
    sender.setRemoteAddress("127.0.0.1", receiver->localPort());
    ASSERT_EQ(sender.send("hello", 5), 5);
    char buffer[16] = {};
    std::string from;
    uint16_t port = 0;
    ASSERT_EQ(receiver->receiveFrom(buffer, sizeof buffer, from, port), 5);
    EXPECT_EQ(std::string(buffer, 5), "hello");
    EXPECT_EQ(from, "127.0.0.1");
    // The sender was never given a port, so the kernel chose one at the first send; the test can
    // only tell that it isn't 0.
    EXPECT_NE(port, 0);
    // Nothing more: the time-out is "pending", not a failure.
    EXPECT_EQ(receiver->receiveFrom(buffer, sizeof buffer, from, port), OSAL_ETIMEOUT);
    EXPECT_TRUE(receiver->isOpen());
}

TEST(UDPSocket, SidesAndModes) {
    auto receiveOnly = Receiver(0x0010);
    // The refusal comes from the socket's flags: it is open, but only for receiving.
    EXPECT_EQ(receiveOnly->send("x", 1), OSAL_ENOPERMISSION);

    UDPSocket neither(0x0200);
    // 0x0200 has neither 0x0010 nor 0x0020 in it, so there is no side to open.
    EXPECT_EQ(neither.open(), OSAL_ESOCKET);
    EXPECT_FALSE(neither.isOpen());
    char byte = 0;
    EXPECT_EQ(neither.send(&byte, 1), OSAL_EHANDLE);

    // Both sides with the send-side bind: bound once.
    auto both = Receiver(0x0430);
    EXPECT_TRUE(both->isOpen());

    UDPSocket sender(0x0220);
    ASSERT_EQ(sender.open(), 0);
    sender.setRemoteAddress("127.0.0.1", both->localPort());
    // An empty datagram is not sent but reported as an error, although UDP itself would allow one.
    EXPECT_EQ(sender.send(&byte, 0), OSAL_ERROR);
}

// A port shared with kReusePort: a second socket of the same user asking
// for it shares the port, one without it (or with address reuse alone) is
// refused, and the refusal keeps its reason for the owner's report.
TEST(UDPSocket, APortSharedByReusePortTakesOnlySocketsThatAskForIt) {
    UDPSocket first(Socket::kReceiveSide | Socket::kReusePort);
    first.setLocalAddress("0.0.0.0", 0);
    ASSERT_EQ(first.open(), 0);
    EXPECT_EQ(first.openError(), 0);
    const uint16_t port = first.localPort();
    struct Case {
        uint32_t flags;
        const char* address;
        bool shares;
    };
    for (const Case& c : {Case{Socket::kReceiveSide | Socket::kReusePort, "0.0.0.0", true},
                          Case{Socket::kReceiveSide | Socket::kReusePort, "127.0.0.1", true},
                          Case{Socket::kReceiveSide | Socket::kReuseAddress, "127.0.0.1", false},
                          Case{Socket::kReceiveSide, "0.0.0.0", false}}) {
        SCOPED_TRACE(std::string(c.address) + " flags " + std::to_string(c.flags));
        UDPSocket second(c.flags);
        second.setLocalAddress(c.address, port);
        EXPECT_EQ(second.open(), c.shares ? 0 : OSAL_ESOCKET);
        if (!c.shares) {
            // The reason is read from the socket after open has returned, so it doesn't depend on
            // errno still being intact.
            EXPECT_EQ(second.openError(), EADDRINUSE);
            EXPECT_EQ(second.openFailureText(),
                      "UDP port " + std::to_string(port) + " on " + c.address + ": " + std::strerror(EADDRINUSE));
        }
    }
    TCPSocket listener(Socket::kListening | Socket::kReuseAddress);
    listener.setLocalAddress("127.0.0.1", 0);
    ASSERT_EQ(listener.open(), 0);
    // Address reuse doesn't help while another socket is listening on the port: Linux refuses the
    // second bind.
    TCPSocket again(Socket::kListening | Socket::kReuseAddress);
    again.setLocalAddress("127.0.0.1", listener.localPort());
    EXPECT_EQ(again.open(), OSAL_ESOCKET);
    EXPECT_EQ(again.openFailureText(), "TCP port " + std::to_string(listener.localPort()) +
                                           " on 127.0.0.1: " + std::strerror(EADDRINUSE));
}

TEST(UDPSocket, EarlierPortUnreachableLeavesTheSocketOpen) {
    auto gone = Receiver();
    const uint16_t closedPort = gone->localPort();
    // Closes the port after its number was read, so the datagram below meets a port without a
    // receiver.
    gone.reset();

    auto socket = Receiver(0x0030, 200);
    socket->setRemoteAddress("127.0.0.1", closedPort);
    // Fix the peer so that the kernel reports its ICMP answer on the socket.
    const auto& remote = socket->remoteAddress();
    // Linux passes the ICMP answer to a UDP socket as an error only once that socket is connected.
    // This goes to the descriptor directly, past the class.
    ASSERT_EQ(::connect(socket->descriptor(), reinterpret_cast<const sockaddr*>(&remote), sizeof remote), 0);
    ASSERT_EQ(socket->send("ping", 4), 4);
    char buffer[8];
    std::string from;
    uint16_t port = 0;
    // The pending error from the earlier send must not come out as a failure, which would make an
    // owner give up a working socket.
    EXPECT_EQ(socket->receiveFrom(buffer, sizeof buffer, from, port), OSAL_ETIMEOUT);
    EXPECT_TRUE(socket->isOpen());
    // A second receive shows that the error has left nothing behind and the socket goes on waiting
    // as usual.
    EXPECT_EQ(socket->receiveFrom(buffer, sizeof buffer, from, port), OSAL_ETIMEOUT);
    EXPECT_TRUE(socket->isOpen());
}

} // namespace
