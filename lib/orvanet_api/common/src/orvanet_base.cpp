#include "orvanet_base.h"

#include "orvanet_bytes.h"

#include "uni_hash.h"
#include "uni_isaac.h"
#include "uni_socket.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

using orvanet_api::bytes::get16;
using orvanet_api::bytes::get32;
using orvanet_api::bytes::put16;
using orvanet_api::bytes::put32;

void digestOf(uint8_t* digest, const uint8_t* header, size_t headerSize, const uint8_t* payload, uint32_t length)
{
    uni::HashSHA3 hash;
    hash.update(header, headerSize);
    hash.update(payload, length);
    hash.final();
    hash.getDigest(digest);
}

// The start of a payload buffer; an empty vector may have no storage, and
// the digest functions want a pointer even for no bytes.
const uint8_t* payloadStart(const std::vector<uint8_t>& buffer)
{
    static const uint8_t kNothing = 0;
    return buffer.empty() ? &kNothing : buffer.data();
}

// Control packets with at most this many payload bytes are sent whole.
constexpr uint32_t kGatherLimit = 4096;

void fillControlHeader(uint8_t* header, uint16_t command, uint32_t length)
{
    put16(header, ORVANetBase::newPacketId());
    put16(header + 2, command);
    put32(header + 4, length);
}

// One whole receive of count bytes: count, the socket's result when it is
// 0 or less, -15 for another count.
int receivePart(uni::Socket* socket, uint8_t* buffer, uint32_t count)
{
    const int received = socket->receive(buffer, count);
    if (received <= 0)
        return received;
    return received == static_cast<int>(count) ? received : ORVANetBase::kBadPacket;
}

} // namespace

uint16_t ORVANetBase::newPacketId()
{
    const uint32_t r = uni::isaacRandom();
    return static_cast<uint16_t>(r ^ (r >> 16));
}

int ORVANetBase::computeControlDigest(uint8_t* digest, const uint8_t* header, const uint8_t* payload, uint32_t length)
{
    // An empty payload needs no pointer (an empty vector's data() is null).
    if (!digest || !header || (!payload && length != 0))
        return kMissingArgument;
    static const uint8_t kNothing = 0;
    digestOf(digest, header, kControlHeaderSize, payload ? payload : &kNothing, length);
    return 0;
}

int ORVANetBase::computeDataDigest(uint8_t* digest, const uint8_t* header, const uint8_t* payload, uint32_t length,
                                   uint8_t flags)
{
    if (!digest || !header || !payload)
        return kMissingArgument;
    if (flags & kDataDigestFlag)
        digestOf(digest, header, kDataHeaderSize, payload, length);
    return 0;
}

int ORVANetBase::writeControlPacket(uni::Socket* socket, const std::vector<uint8_t>& buffer, uint16_t command,
                                    uint32_t length)
{
    if (!socket)
        return kMissingArgument;
    if (buffer.size() < length)
        return kBadPacket;
    uint8_t header[kControlHeaderSize];
    uint8_t digest[kDigestSize];
    fillControlHeader(header, command, length);
    computeControlDigest(digest, header, payloadStart(buffer), length);

    // A small packet goes out in one whole send: one segment on the wire
    // instead of three, and the socket's own lock then keeps it whole. A
    // larger one is sent in its three parts without copying the payload.
    if (length <= kGatherLimit) {
        uint8_t packet[kControlHeaderSize + kGatherLimit + kDigestSize];
        std::memcpy(packet, header, kControlHeaderSize);
        if (length > 0)
            std::memcpy(packet + kControlHeaderSize, buffer.data(), length);
        std::memcpy(packet + kControlHeaderSize + length, digest, kDigestSize);
        return socket->send(packet, kControlHeaderSize + length + kDigestSize);
    }
    const int sentHeader = socket->send(header, kControlHeaderSize);
    if (sentHeader != static_cast<int>(kControlHeaderSize))
        return sentHeader;
    int sentPayload = 0;
    if (length > 0) {
        sentPayload = socket->send(buffer.data(), length);
        if (sentPayload < 0)
            return sentPayload;
    }
    const int sentDigest = socket->send(digest, kDigestSize);
    if (sentDigest < 0)
        return sentDigest;
    return sentHeader + sentPayload + sentDigest;
}

int ORVANetBase::writeControlDatagram(uni::Socket* socket, std::vector<uint8_t>& buffer, uint16_t command,
                                      uint32_t length)
{
    if (!socket)
        return kMissingArgument;
    const uint64_t payloadEnd = uint64_t{kControlHeaderSize} + length;
    const uint64_t total = payloadEnd + kDigestSize;
    if (buffer.size() < payloadEnd || total > UINT32_MAX)
        return kBadPacket;
    if (buffer.size() < total)
        buffer.resize(total);
    fillControlHeader(buffer.data(), command, length);
    computeControlDigest(buffer.data() + payloadEnd, buffer.data(), buffer.data() + kControlHeaderSize, length);
    return socket->send(buffer.data(), static_cast<uint32_t>(total));
}

int ORVANetBase::writeDataPacket(std::vector<uint8_t>& buffer, uint8_t board, uint32_t length, uint32_t counter,
                                 uint8_t flags, size_t offset)
{
    const size_t needed = offset + kDataHeaderSize + length + ((flags & kDataDigestFlag) ? kDigestSize : 0);
    if (buffer.size() < needed)
        buffer.resize(needed);
    uint8_t* header = buffer.data() + offset;
    put16(header, kDataSync);
    header[2] = flags;
    header[3] = board;
    put32(header + 4, counter);
    put32(header + 8, length);
    computeDataDigest(header + kDataHeaderSize + length, header, header + kDataHeaderSize, length, flags);
    return 0;
}

int ORVANetBase::readControlPacket(uni::Socket* socket, std::vector<uint8_t>& buffer, uint16_t& command,
                                   uint32_t& length)
{
    if (!socket)
        return kMissingArgument;
    uint8_t header[kControlHeaderSize];
    const int gotHeader = receivePart(socket, header, kControlHeaderSize);
    if (gotHeader <= 0)
        return gotHeader;
    const uint32_t announced = get32(header + 4);
    if (announced > kMaxPayload)
        return kBadPacket;
    if (buffer.size() < announced)
        buffer.resize(announced);

    // The payload and its digest follow each other on the stream: where
    // the buffer has room behind the payload (a node's request buffer
    // always has), one receive takes both, the digest landing behind the
    // payload; otherwise the digest is received on its own, so the buffer
    // grows to the payload's length only.
    uint8_t separate[kDigestSize];
    const bool together = buffer.size() - announced >= kDigestSize;
    const uint8_t* digest = together ? buffer.data() + announced : separate;
    int gotPayload = 0, gotDigest = 0;
    if (together) {
        const int got = socket->receive(buffer.data(), announced + kDigestSize);
        // Judged as the two receives would be: a failure is the payload's
        // when there is one, the digest's otherwise.
        if (got == static_cast<int>(announced + kDigestSize)) {
            gotPayload = static_cast<int>(announced);
            gotDigest = static_cast<int>(kDigestSize);
        } else if (announced > 0) {
            gotPayload = got;
        } else {
            gotDigest = got;
        }
    } else {
        // Both parts are received before either result is judged.
        if (announced > 0)
            gotPayload = socket->receive(buffer.data(), announced);
        gotDigest = socket->receive(separate, kDigestSize);
    }
    if (gotPayload + static_cast<int>(kControlHeaderSize) <= 0)
        return gotPayload;
    if (static_cast<int64_t>(gotPayload) + kControlHeaderSize + gotDigest !=
        static_cast<int64_t>(announced) + kControlHeaderSize + kDigestSize)
        return kBadPacket;

    uint8_t expected[kDigestSize];
    computeControlDigest(expected, header, payloadStart(buffer), announced);
    if (std::memcmp(expected, digest, kDigestSize) != 0)
        return kDigestMismatch;
    command = get16(header + 2);
    length = announced;
    return static_cast<int>(announced + kControlHeaderSize + kDigestSize);
}

namespace {

// Judges a received datagram of the given byte count in buffer.
int checkDatagram(const std::vector<uint8_t>& buffer, int received, uint16_t& command, uint32_t& length)
{
    if (received <= 0)
        return received;
    const auto count = static_cast<uint64_t>(received);
    if (count < ORVANetBase::kControlHeaderSize + ORVANetBase::kDigestSize)
        return ORVANetBase::kBadPacket;
    // In 64 bits: a length near 2^32 must not wrap to the datagram's size.
    const uint64_t announced = get32(buffer.data() + 4);
    if (announced + ORVANetBase::kControlHeaderSize + ORVANetBase::kDigestSize != count)
        return ORVANetBase::kBadPacket;
    uint8_t expected[ORVANetBase::kDigestSize];
    const auto payloadLength = static_cast<uint32_t>(announced);
    ORVANetBase::computeControlDigest(expected, buffer.data(), buffer.data() + ORVANetBase::kControlHeaderSize,
                                      payloadLength);
    if (std::memcmp(expected, buffer.data() + ORVANetBase::kControlHeaderSize + payloadLength,
                    ORVANetBase::kDigestSize) != 0)
        return ORVANetBase::kDigestMismatch;
    command = get16(buffer.data() + 2);
    length = payloadLength;
    return received;
}

uint32_t receiveSize(const std::vector<uint8_t>& buffer)
{
    return static_cast<uint32_t>(std::min<size_t>(buffer.size(), INT32_MAX));
}

} // namespace

int ORVANetBase::readControlDatagram(uni::Socket* socket, std::vector<uint8_t>& buffer, uint16_t& command,
                                     uint32_t& length)
{
    if (!socket)
        return kMissingArgument;
    if (buffer.empty())
        return kBadPacket;
    return checkDatagram(buffer, socket->receive(buffer.data(), receiveSize(buffer)), command, length);
}

int ORVANetBase::readControlDatagram(uni::Socket* socket, std::vector<uint8_t>& buffer, uint16_t& command,
                                     uint32_t& length, std::string& senderAddress, uint16_t& senderPort)
{
    if (!socket)
        return kMissingArgument;
    if (buffer.empty())
        return kBadPacket;
    const int received = socket->receiveFrom(buffer.data(), receiveSize(buffer), senderAddress, senderPort);
    return checkDatagram(buffer, received, command, length);
}

int ORVANetBase::readDataPacket(uni::Socket* socket, uint8_t& board, std::vector<uint8_t>& buffer,
                                uint32_t& counter, uint8_t& flags)
{
    if (!socket)
        return kMissingArgument;
    uint8_t header[kDataHeaderSize];
    const int gotHeader = receivePart(socket, header, kDataHeaderSize);
    if (gotHeader <= 0)
        return gotHeader;
    const uint32_t announced = get32(header + 8);
    if (announced == 0)
        return 0;
    if (announced > kMaxPayload)
        return kBadPacket;
    if (buffer.size() < announced)
        buffer.resize(announced);
    const int gotPayload = receivePart(socket, buffer.data(), announced);
    if (gotPayload <= 0)
        return gotPayload;

    const uint8_t packetFlags = header[2];
    if (packetFlags & kDataDigestFlag) {
        uint8_t digest[kDigestSize];
        const int gotDigest = receivePart(socket, digest, kDigestSize);
        if (gotDigest <= 0)
            return gotDigest;
        uint8_t expected[kDigestSize];
        computeDataDigest(expected, header, buffer.data(), announced, packetFlags);
        if (std::memcmp(expected, digest, kDigestSize) != 0)
            return kDigestMismatch;
    }
    board = header[3];
    counter = get32(header + 4);
    flags = packetFlags;
    return static_cast<int>(announced);
}
