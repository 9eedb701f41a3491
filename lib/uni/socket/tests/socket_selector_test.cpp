/*
 * Checks the selector with real UDP sockets on loopback. Receivers opens the sockets, Poke makes
 * one readable by sending it a byte, and Drain takes that byte out again. A poked socket stays
 * readable until it is drained, which lets the tests tell a socket left over from the last poll
 * from one found by a new poll.
 */
#include "uni_osal_result.h"
#include "uni_socket.h"
#include "uni_socket_selector.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <vector>

namespace {

using namespace uni::osal;
using uni::Socket;
using uni::UDPSocket;

std::vector<std::unique_ptr<UDPSocket>> Receivers(int n) {
    std::vector<std::unique_ptr<UDPSocket>> sockets;
    for (int i = 0; i < n; ++i) {
        sockets.push_back(std::make_unique<UDPSocket>(0x0010));
        // Port 0 lets the kernel choose a free port, which Poke then asks for with localPort.
        sockets.back()->setLocalAddress("127.0.0.1", 0);
        // EXPECT and not ASSERT: the fatal form returns without a value, which a function with a
        // result can't do.
        EXPECT_EQ(sockets.back()->open(), 0);
    }
    return sockets;
}

void Poke(UDPSocket& target) {
    UDPSocket sender(0x0020);
    ASSERT_EQ(sender.open(), 0);
    sender.setRemoteAddress("127.0.0.1", target.localPort());
    ASSERT_EQ(sender.send("!", 1), 1);
}

void Drain(UDPSocket& socket) {
    char byte;
    ASSERT_EQ(socket.receive(&byte, 1), 1);
}

const SocketSelector::Timeout kShort{0, 200000};

TEST(SocketSelector, EmptySelectorSleepsTheScaledTimeOut) {
    SocketSelector selector;
    EXPECT_EQ(selector.count(), -1);
    const auto start = std::chrono::steady_clock::now();
    const SocketSelector::Timeout timeout{0, 500000};
    EXPECT_EQ(selector.select(&timeout), OSAL_ETIMEOUT);
    // 500,000 us x 1024 ns: at least 512 ms.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(512));
}

TEST(SocketSelector, ArgumentChecks) {
    SocketSelector selector;
    UDPSocket closed(0x0010);
    EXPECT_EQ(selector.add(&closed), OSAL_EARG);
    EXPECT_EQ(selector.add(nullptr), OSAL_EARG);
    EXPECT_EQ(selector.remove(nullptr), 0);
    Socket* out = nullptr;
    // A null out is refused before the wait; otherwise the empty selector would sleep and give
    // OSAL_ETIMEOUT.
    EXPECT_EQ(selector.nextReadable(nullptr, &kShort), OSAL_EOBJECT);
    auto sockets = Receivers(1);
    ASSERT_EQ(selector.add(sockets[0].get()), 0);
    EXPECT_EQ(selector.count(), 1);
    EXPECT_EQ(selector.nextReadable(&out, &kShort), OSAL_ETIMEOUT);
}

TEST(SocketSelector, SocketsBeyondTheSixtyFourthAreReportedToo) {
    // A crowd of idle sockets ahead of it never hides a readable one.
    auto sockets = Receivers(200);
    SocketSelector selector;
    for (auto& s : sockets) ASSERT_EQ(selector.add(s.get()), 0);
    EXPECT_EQ(selector.size(), 200u);
    // Poked in reverse, yet handed out in the order of adding: 64 before 199.
    Poke(*sockets[199]);
    Poke(*sockets[64]);
    Socket* out = nullptr;
    ASSERT_EQ(selector.nextReadable(&out, &kShort), 0);
    EXPECT_EQ(out, sockets[64].get());
    ASSERT_EQ(selector.nextReadable(&out, &kShort), 0);
    EXPECT_EQ(out, sockets[199].get());
    Drain(*sockets[64]);
    Drain(*sockets[199]);
    // Socket 199 was the last in the list, so this call polls again and finds the queues empty.
    EXPECT_EQ(selector.nextReadable(&out, &kShort), OSAL_ETIMEOUT);
}

TEST(SocketSelector, EveryReadableSocketOfOneSelectIsHandedOut) {
    auto sockets = Receivers(3);
    SocketSelector selector;
    for (auto& s : sockets) ASSERT_EQ(selector.add(s.get()), 0);
    Poke(*sockets[0]);
    Poke(*sockets[2]);
    Socket* out = nullptr;
    // Nothing is read in between: a second select would report the first again.
    ASSERT_EQ(selector.nextReadable(&out, &kShort), 0);
    EXPECT_EQ(out, sockets[0].get());
    ASSERT_EQ(selector.nextReadable(&out, &kShort), 0);
    EXPECT_EQ(out, sockets[2].get());
    // takeReady doesn't poll, so the sockets that were not drained aren't reported again.
    EXPECT_EQ(selector.takeReady(), nullptr);
}

TEST(SocketSelector, RemovingTheSocketUnderTheIteratorMovesItOn) {
    auto sockets = Receivers(3);
    SocketSelector selector;
    for (auto& s : sockets) ASSERT_EQ(selector.add(s.get()), 0);
    for (auto& s : sockets) Poke(*s);
    Socket* out = nullptr;
    ASSERT_EQ(selector.nextReadable(&out, &kShort), 0);
    ASSERT_EQ(out, sockets[0].get());
    // The iterator stands on the second socket now.
    ASSERT_EQ(selector.remove(sockets[1].get()), 0);
    // The removal moved the iterator from the second socket to the third, which the earlier poll
    // had found readable.
    EXPECT_EQ(selector.takeReady(), sockets[2].get());
    EXPECT_EQ(selector.size(), 2u);
    selector.clear();
    EXPECT_EQ(selector.count(), -1);
    EXPECT_EQ(selector.takeReady(), nullptr);
}

} // namespace
