#include "orvanet_base.h"

#include "uni_socket.h"

#include <sys/socket.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

Bytes FromHex(const std::string& hex)
{
    Bytes bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
        if (hex[i] == ' ') {
            --i;
            continue;
        }
        bytes.push_back(static_cast<uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
    }
    return bytes;
}

std::string ToHex(const uint8_t* bytes, size_t count)
{
    std::string text;
    char pair[3];
    for (size_t i = 0; i < count; ++i) {
        std::snprintf(pair, sizeof pair, "%02x", bytes[i]);
        text += pair;
    }
    return text;
}

// The pattern of the support library's digest vectors.
Bytes Pattern(size_t count)
{
    Bytes bytes(count);
    for (size_t i = 0; i < count; ++i)
        bytes[i] = static_cast<uint8_t>((i * 31 + 7) & 0xFF);
    return bytes;
}

// A control packet as a peer would frame it, with the given id.
Bytes ControlBytes(uint16_t id, uint16_t command, const Bytes& payload)
{
    const auto length = static_cast<uint32_t>(payload.size());
    Bytes packet{static_cast<uint8_t>(id), static_cast<uint8_t>(id >> 8), static_cast<uint8_t>(command),
                 static_cast<uint8_t>(command >> 8), static_cast<uint8_t>(length), static_cast<uint8_t>(length >> 8),
                 static_cast<uint8_t>(length >> 16), static_cast<uint8_t>(length >> 24)};
    packet.insert(packet.end(), payload.begin(), payload.end());
    packet.resize(packet.size() + 32);
    EXPECT_EQ(ORVANetBase::computeControlDigest(packet.data() + 8 + length, packet.data(),
                                                payload.empty() ? packet.data() : packet.data() + 8, length),
              0);
    return packet;
}

Bytes DataBytes(uint8_t board, uint32_t counter, uint8_t flags, const Bytes& payload)
{
    Bytes packet(12);
    packet.insert(packet.end(), payload.begin(), payload.end());
    EXPECT_EQ(ORVANetBase::writeDataPacket(packet, board, static_cast<uint32_t>(payload.size()), counter, flags, 0), 0);
    return packet;
}

// A listener on a free loopback port with one accepted connection; the
// reading side gives up after a while so that a fault ends the test.
struct LoopbackPair {
    LoopbackPair()
    {
        listener.setLocalAddress("127.0.0.1", 0);
        EXPECT_EQ(listener.open(), 0);
        client.setRemoteAddress("127.0.0.1", listener.localPort());
        EXPECT_EQ(client.connect(), 0);
        server.setReceiveTimeout(5000);
        EXPECT_EQ(server.accept(listener), 0);
    }
    // The peer sends the bytes and closes its side.
    void SendAndClose(const Bytes& bytes)
    {
        if (!bytes.empty()) {
            ASSERT_EQ(client.send(bytes.data(), static_cast<uint32_t>(bytes.size())), static_cast<int>(bytes.size()));
        }
        ::shutdown(client.descriptor(), SHUT_WR);
    }
    uni::TCPSocket listener{0x0040};
    uni::TCPSocket client{0x0030};
    uni::TCPSocket server{0};
};

Bytes Flip(Bytes bytes, size_t index, uint8_t mask = 0x01)
{
    bytes.at(index) ^= mask;
    return bytes;
}

Bytes Cut(Bytes bytes, size_t count)
{
    bytes.resize(bytes.size() - count);
    return bytes;
}

Bytes Concat(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(ORVANetBase, FixedByteLayoutAndDigests)
{
    // The header of a control packet of command 0x0011 with "abc" and id
    // 0x6e05, and its digest.
    const Bytes header = FromHex("056e110003000000");
    const Bytes abc{'a', 'b', 'c'};
    uint8_t digest[32];
    ASSERT_EQ(ORVANetBase::computeControlDigest(digest, header.data(), abc.data(), 3), 0);
    EXPECT_EQ(ToHex(digest, 32), "c7d9eb63d23e6550e00249fd5d87fd1c79fc1a29b91b18927504e5f3cd7e88ba");

    // Against the support library's vectors: 8 + 127 bytes take the extra
    // block, 12 + 4 do not.
    const Bytes pattern = Pattern(135);
    ASSERT_EQ(ORVANetBase::computeControlDigest(digest, pattern.data(), pattern.data() + 8, 127), 0);
    EXPECT_EQ(ToHex(digest, 32), "fffcdd675a28c6e18a8537bd80d56b09f2172929782e0555ad0f4b8684f14b9b");
    ASSERT_EQ(ORVANetBase::computeDataDigest(digest, pattern.data(), pattern.data() + 12, 4, 0x80), 0);
    EXPECT_EQ(ToHex(digest, 32), "1c90c0d1b21c5bf5a3fc119cdd55bcbe4fb8bf42282ea53a1a02391b852626a8");
    // Without bit 7 nothing is computed.
    uint8_t untouched[32] = {};
    ASSERT_EQ(ORVANetBase::computeDataDigest(untouched, pattern.data(), pattern.data() + 12, 4, 0x7F), 0);
    EXPECT_EQ(ToHex(untouched, 32), std::string(64, '0'));
    EXPECT_EQ(ORVANetBase::computeControlDigest(nullptr, header.data(), abc.data(), 3), -4);
    EXPECT_EQ(ORVANetBase::computeControlDigest(digest, nullptr, abc.data(), 3), -4);
    EXPECT_EQ(ORVANetBase::computeControlDigest(digest, header.data(), nullptr, 3), -4);
    // An empty payload may come without a pointer and digests the header.
    uint8_t empty[32], headerOnly[32];
    ASSERT_EQ(ORVANetBase::computeControlDigest(empty, header.data(), nullptr, 0), 0);
    ASSERT_EQ(ORVANetBase::computeControlDigest(headerOnly, header.data(), abc.data(), 0), 0);
    EXPECT_EQ(ToHex(empty, 32), ToHex(headerOnly, 32));
    EXPECT_EQ(ORVANetBase::computeDataDigest(digest, header.data(), nullptr, 3, 0x80), -4);

    // A data packet of board 3, counter 7, flags 0x81 and 4 payload bytes.
    const Bytes data = DataBytes(3, 7, 0x81, {1, 2, 3, 4});
    EXPECT_EQ(ToHex(data.data(), data.size()),
              "aaaa8103070000000400000001020304"
              "abfe70ad8237c5cee5abe1f2c3d95575ed077c650380187c69ac0d36046f3f08");
}

TEST(ORVANetBase, WriteDataPacketGrowsTheBufferFromTheOffset)
{
    for (const uint8_t flags : {uint8_t{0x00}, uint8_t{0x80}}) {
        Bytes buffer(10, 0xEE);
        ASSERT_EQ(ORVANetBase::writeDataPacket(buffer, 1, 20, 9, flags, 12), 0);
        const size_t expected = 12 + 12 + 20 + (flags ? 32 : 0);
        ASSERT_EQ(buffer.size(), expected) << int(flags);
        EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 10), Bytes(10, 0xEE));
        EXPECT_EQ(Bytes(buffer.begin() + 10, buffer.begin() + 12), Bytes(2, 0));
        EXPECT_EQ(ToHex(buffer.data() + 12, 12), flags ? "aaaa800109000000" "14000000" : "aaaa000109000000" "14000000");
        EXPECT_EQ(Bytes(buffer.begin() + 24, buffer.begin() + 44), Bytes(20, 0));
        if (flags) {
            uint8_t digest[32];
            ASSERT_EQ(ORVANetBase::computeDataDigest(digest, buffer.data() + 12, buffer.data() + 24, 20, flags), 0);
            EXPECT_EQ(Bytes(buffer.begin() + 44, buffer.end()), Bytes(digest, digest + 32));
        }
    }
    // A buffer that is large enough keeps its size.
    Bytes large(100, 0);
    ASSERT_EQ(ORVANetBase::writeDataPacket(large, 0, 4, 0, 0x80, 0), 0);
    EXPECT_EQ(large.size(), 100u);
}

TEST(ORVANetBase, ControlPacketReader)
{
    const Bytes payload127 = Pattern(127);
    const Bytes abc{'a', 'b', 'c'};
    Bytes huge = ControlBytes(1, 2, {});
    huge[4] = 0x01, huge[5] = 0x00, huge[6] = 0x00, huge[7] = 0x01; // 16 MiB + 1
    struct Case {
        const char* what;
        Bytes bytes;
        int result;
        uint16_t command;  // expected when result > 0
        uint32_t length;
    } cases[] = {
        {"empty payload", ControlBytes(0x1234, 7, {}), 40, 7, 0},
        {"three bytes", ControlBytes(0x0001, 0x11, abc), 43, 0x11, 3},
        {"any id: 0x0000", ControlBytes(0x0000, 5, abc), 43, 5, 3},
        {"any id: 0xffff", ControlBytes(0xFFFF, 5, abc), 43, 5, 3},
        {"127 bytes: digest input of 135", ControlBytes(9, 6, payload127), 167, 6, 127},
        {"digest bit flipped", Flip(ControlBytes(1, 7, abc), 43 - 1, 0x80), -19, 0, 0},
        {"payload bit flipped", Flip(ControlBytes(1, 7, abc), 9), -19, 0, 0},
        {"command bit flipped", Flip(ControlBytes(1, 7, abc), 2), -19, 0, 0},
        {"cut inside the digest", Cut(ControlBytes(1, 7, abc), 5), -15, 0, 0},
        {"cut inside the payload", Cut(ControlBytes(1, 7, payload127), 40), -15, 0, 0},
        {"cut inside the header", Cut(ControlBytes(1, 7, {}), 35), 0, 0, 0},
        {"nothing before the close", {}, 0, 0, 0},
        {"announced length beyond the limit", huge, -15, 0, 0},
    };
    for (const Case& c : cases) {
        LoopbackPair pair;
        pair.SendAndClose(c.bytes);
        Bytes buffer;
        uint16_t command = 0xBEEF;
        uint32_t length = 0xDEADBEEF;
        EXPECT_EQ(ORVANetBase::readControlPacket(&pair.server, buffer, command, length), c.result) << c.what;
        if (c.result > 0) {
            EXPECT_EQ(command, c.command) << c.what;
            EXPECT_EQ(length, c.length) << c.what;
            EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + c.length), Bytes(c.bytes.begin() + 8, c.bytes.begin() + 8 + c.length)) << c.what;
        } else {
            EXPECT_EQ(command, 0xBEEF) << c.what;
            EXPECT_EQ(length, 0xDEADBEEFu) << c.what;
        }
        EXPECT_LE(buffer.size(), 127u) << c.what;
    }
    uint16_t command = 0;
    uint32_t length = 0;
    Bytes buffer;
    EXPECT_EQ(ORVANetBase::readControlPacket(nullptr, buffer, command, length), -4);
}

TEST(ORVANetBase, ControlPacketsRoundTripAndBuffersNeverShrink)
{
    LoopbackPair pair;
    const Bytes payload = Pattern(127);
    ASSERT_EQ(ORVANetBase::writeControlPacket(&pair.client, payload, 0x22, 127), 167);
    ASSERT_EQ(ORVANetBase::writeControlPacket(&pair.client, {}, 0x23, 0), 40);
    // Only the first length bytes of the buffer travel.
    ASSERT_EQ(ORVANetBase::writeControlPacket(&pair.client, payload, 0x24, 5), 45);
    // A long payload goes out in three sends.
    const Bytes longPayload = Pattern(5000);
    ASSERT_EQ(ORVANetBase::writeControlPacket(&pair.client, longPayload, 0x26, 5000), 5040);
    EXPECT_EQ(ORVANetBase::writeControlPacket(&pair.client, payload, 0x25, 128), -15);
    EXPECT_EQ(ORVANetBase::writeControlPacket(nullptr, payload, 0x25, 1), -4);

    Bytes buffer(300, 0x55);
    uint16_t command = 0;
    uint32_t length = 0;
    ASSERT_EQ(ORVANetBase::readControlPacket(&pair.server, buffer, command, length), 167);
    EXPECT_EQ(command, 0x22);
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 127), payload);
    ASSERT_EQ(ORVANetBase::readControlPacket(&pair.server, buffer, command, length), 40);
    EXPECT_EQ(command, 0x23);
    EXPECT_EQ(length, 0u);
    ASSERT_EQ(ORVANetBase::readControlPacket(&pair.server, buffer, command, length), 45);
    EXPECT_EQ(command, 0x24);
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 5), Bytes(payload.begin(), payload.begin() + 5));
    EXPECT_EQ(buffer.size(), 300u);
    ASSERT_EQ(ORVANetBase::readControlPacket(&pair.server, buffer, command, length), 5040);
    EXPECT_EQ(command, 0x26);
    EXPECT_EQ(buffer, longPayload);
}

TEST(ORVANetBase, SmallPacketsOfTwoThreadsStayWholeOnASocketWithItsOwnLock)
{
    LoopbackPair pair;
    uni::TCPSocket shared(0x0830);
    shared.setRemoteAddress("127.0.0.1", pair.listener.localPort());
    ASSERT_EQ(shared.connect(), 0);
    uni::TCPSocket server(0);
    server.setReceiveTimeout(5000);
    ASSERT_EQ(server.accept(pair.listener), 0);
    constexpr int kPackets = 300;
    auto writer = [&](uint16_t command, size_t size) {
        const Bytes payload = Pattern(size);
        for (int i = 0; i < kPackets; ++i)
            ASSERT_EQ(ORVANetBase::writeControlPacket(&shared, payload, command, static_cast<uint32_t>(size)),
                      static_cast<int>(size + 40));
    };
    std::thread a(writer, 1, 100), b(writer, 2, 4096);
    int counts[3] = {};
    Bytes buffer;
    for (int i = 0; i < 2 * kPackets; ++i) {
        uint16_t command = 0;
        uint32_t length = 0;
        ASSERT_GT(ORVANetBase::readControlPacket(&server, buffer, command, length), 0) << i;
        ASSERT_TRUE(command == 1 || command == 2) << command;
        EXPECT_EQ(length, command == 1 ? 100u : 4096u);
        ++counts[command];
    }
    a.join();
    b.join();
    EXPECT_EQ(counts[1], kPackets);
    EXPECT_EQ(counts[2], kPackets);
}

TEST(ORVANetBase, DataPacketReader)
{
    const Bytes payload{0x10, 0x20, 0x30, 0x40, 0x50};
    const Bytes plain = DataBytes(2, 41, 0x00, payload);
    Bytes huge = DataBytes(0, 0, 0x00, {});
    huge[8] = 0x01, huge[9] = 0x00, huge[10] = 0x00, huge[11] = 0x01;
    struct Case {
        const char* what;
        Bytes bytes;
        int result;
        uint8_t board;
        uint32_t counter;
        uint8_t flags;
    } cases[] = {
        {"with digest", DataBytes(2, 41, 0x80, payload), 5, 2, 41, 0x80},
        {"with digest, payload bit flipped", Flip(DataBytes(2, 41, 0x80, payload), 13), -19, 0, 0, 0},
        {"with digest, counter bit flipped", Flip(DataBytes(2, 41, 0x80, payload), 4), -19, 0, 0, 0},
        {"without digest: a flipped bit is not checked", Flip(plain, 13), 5, 2, 41, 0x00},
        {"bits 4-6 and the kind reach the reader", DataBytes(255, 0xFFFFFFFF, 0xF3, payload), 5, 255, 0xFFFFFFFF,
         0xF3},
        {"bits 4-6 without digest", DataBytes(1, 1, 0x71, payload), 5, 1, 1, 0x71},
        {"length 0 reads as 0", DataBytes(7, 7, 0x80, {}), 0, 0, 0, 0},
        // A stream's whole receive answers 0 when the peer closes first.
        {"cut inside the digest", Cut(DataBytes(2, 41, 0x80, payload), 1), 0, 0, 0, 0},
        {"cut inside the payload", Cut(plain, 1), 0, 0, 0, 0},
        {"cut inside the header", Cut(plain, 10), 0, 0, 0, 0},
        {"announced length beyond the limit", huge, -15, 0, 0, 0},
    };
    for (const Case& c : cases) {
        LoopbackPair pair;
        pair.SendAndClose(c.bytes);
        Bytes buffer;
        uint8_t board = 0xAB, flags = 0xCD;
        uint32_t counter = 0x12345678;
        EXPECT_EQ(ORVANetBase::readDataPacket(&pair.server, board, buffer, counter, flags), c.result) << c.what;
        if (c.result > 0) {
            EXPECT_EQ(board, c.board) << c.what;
            EXPECT_EQ(counter, c.counter) << c.what;
            EXPECT_EQ(flags, c.flags) << c.what;
            EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + c.result),
                      Bytes(c.bytes.begin() + 12, c.bytes.begin() + 12 + c.result))
                << c.what;
        } else {
            EXPECT_EQ(board, 0xAB) << c.what;
            EXPECT_EQ(counter, 0x12345678u) << c.what;
            EXPECT_EQ(flags, 0xCD) << c.what;
        }
        EXPECT_LE(buffer.size(), payload.size()) << c.what;
    }

    // Packets without a digest follow each other directly on the stream.
    LoopbackPair pair;
    pair.SendAndClose(Concat(Concat(plain, DataBytes(3, 42, 0x80, payload)), DataBytes(4, 43, 0x00, {9})));
    Bytes buffer;
    uint8_t board = 0, flags = 0;
    uint32_t counter = 0;
    EXPECT_EQ(ORVANetBase::readDataPacket(&pair.server, board, buffer, counter, flags), 5);
    EXPECT_EQ(ORVANetBase::readDataPacket(&pair.server, board, buffer, counter, flags), 5);
    EXPECT_EQ(counter, 42u);
    EXPECT_EQ(ORVANetBase::readDataPacket(&pair.server, board, buffer, counter, flags), 1);
    EXPECT_EQ(board, 4);
    EXPECT_EQ(buffer.size(), 5u);
    EXPECT_EQ(ORVANetBase::readDataPacket(&pair.server, board, buffer, counter, flags), 0);
}

// A datagram receiver and a sender on loopback.
struct DatagramPair {
    DatagramPair()
    {
        receiver.setLocalAddress("127.0.0.1", 0);
        receiver.setReceiveTimeout(5000);
        EXPECT_EQ(receiver.open(), 0);
        EXPECT_EQ(sender.open(), 0);
        sender.setRemoteAddress("127.0.0.1", receiver.localPort());
    }
    uni::UDPSocket receiver{0x0010};
    uni::UDPSocket sender{0x0020};
};

TEST(ORVANetBase, ControlDatagramReader)
{
    const Bytes abc{'a', 'b', 'c'};
    Bytes wrapping = ControlBytes(1, 2, {});
    // Length 2^32 - 40: with 32-bit sums it would add up to the 40 bytes sent.
    wrapping[4] = 0xD8, wrapping[5] = 0xFF, wrapping[6] = 0xFF, wrapping[7] = 0xFF;
    struct Case {
        const char* what;
        Bytes bytes;
        int result;
        uint16_t command;
        uint32_t length;
    } cases[] = {
        {"whole datagram", ControlBytes(0x4242, 3, abc), 43, 3, 3},
        {"empty payload", ControlBytes(0, 8, {}), 40, 8, 0},
        {"one byte longer", Concat(ControlBytes(1, 3, abc), {0}), -15, 0, 0},
        {"one byte shorter", Cut(ControlBytes(1, 3, abc), 1), -15, 0, 0},
        {"shorter than a header", {1, 2, 3}, -15, 0, 0},
        {"digest bit flipped", Flip(ControlBytes(1, 3, abc), 20, 0x10), -19, 0, 0},
        {"length that wraps a 32-bit sum", wrapping, -15, 0, 0},
    };
    for (const Case& c : cases) {
        DatagramPair pair;
        ASSERT_EQ(pair.sender.send(c.bytes.data(), static_cast<uint32_t>(c.bytes.size())),
                  static_cast<int>(c.bytes.size()))
            << c.what;
        Bytes buffer(8192);
        uint16_t command = 0xBEEF;
        uint32_t length = 0xDEADBEEF;
        EXPECT_EQ(ORVANetBase::readControlDatagram(&pair.receiver, buffer, command, length), c.result) << c.what;
        EXPECT_EQ(command, c.result > 0 ? c.command : 0xBEEF) << c.what;
        EXPECT_EQ(length, c.result > 0 ? c.length : 0xDEADBEEF) << c.what;
        EXPECT_EQ(buffer.size(), 8192u);
    }
}

TEST(ORVANetBase, ControlDatagramsRoundTrip)
{
    DatagramPair pair;
    // Header space, payload, and no room for the digest: the writer grows
    // the buffer for it.
    Bytes packet(8 + 127);
    const Bytes payload = Pattern(127);
    std::copy(payload.begin(), payload.end(), packet.begin() + 8);
    ASSERT_EQ(ORVANetBase::writeControlDatagram(&pair.sender, packet, 5, 127), 167);
    EXPECT_EQ(packet.size(), 167u);
    Bytes tooShort(8 + 2);
    EXPECT_EQ(ORVANetBase::writeControlDatagram(&pair.sender, tooShort, 5, 3), -15);
    EXPECT_EQ(tooShort.size(), 10u);

    Bytes buffer(8192);
    uint16_t command = 0;
    uint32_t length = 0;
    ASSERT_EQ(ORVANetBase::readControlDatagram(&pair.receiver, buffer, command, length), 167);
    EXPECT_EQ(command, 5);
    EXPECT_EQ(length, 127u);
    EXPECT_EQ(Bytes(buffer.begin() + 8, buffer.begin() + 135), payload);

    // With the sender: the same checks, and who sent it.
    ASSERT_EQ(ORVANetBase::writeControlDatagram(&pair.sender, packet, 6, 127), 167);
    std::string from;
    uint16_t port = 0;
    ASSERT_EQ(ORVANetBase::readControlDatagram(&pair.receiver, buffer, command, length, from, port), 167);
    EXPECT_EQ(command, 6);
    EXPECT_EQ(from, "127.0.0.1");
    EXPECT_NE(port, 0);
    const Bytes flipped = Flip(ControlBytes(1, 3, {1, 2}), 9);
    ASSERT_EQ(pair.sender.send(flipped.data(), static_cast<uint32_t>(flipped.size())), 42);
    EXPECT_EQ(ORVANetBase::readControlDatagram(&pair.receiver, buffer, command, length, from, port), -19);
}

} // namespace
