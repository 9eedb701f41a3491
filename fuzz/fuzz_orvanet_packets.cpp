// The network client's packet readers over bytes a peer sends. The first
// byte chooses the reader (modulo 3): 0 control packets on a stream, 1
// data packets on a stream, 2 one control datagram; the rest is what the
// peer sends, over a loopback connection (closed after the bytes) or as
// one datagram. Whatever arrives, a reader must answer with a result code
// or a packet whose parts add up, and never allocate beyond its limit.

#include "orvanet_base.h"

#include "uni_socket.h"

#include <sys/socket.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

// More than the seeds need, little enough for the connection's buffers to
// take it before anyone reads.
constexpr size_t kMaxStream = 64 * 1024;
constexpr size_t kMaxDatagram = 9000;
constexpr uint32_t kDatagramBuffer = 8192;

struct Endpoints {
    uni::TCPSocket listener{0x0040};
    uni::UDPSocket receiver{0x0010};
    uni::UDPSocket sender{0x0020};
};

Endpoints* endpoints = nullptr;

void check(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "fuzz_orvanet_packets: %s\n", what);
        std::abort();
    }
}

void readStream(bool data, const uint8_t* bytes, size_t size)
{
    uni::TCPSocket client(0x0030);
    client.setRemoteAddress("127.0.0.1", endpoints->listener.localPort());
    check(client.connect() == 0, "connect failed");
    uni::TCPSocket server(0);
    server.setReceiveTimeout(2000);
    check(server.accept(endpoints->listener) == 0, "accept failed");
    if (size > 0)
        check(client.send(bytes, static_cast<uint32_t>(size)) == static_cast<int>(size), "send failed");
    ::shutdown(client.descriptor(), SHUT_WR);

    std::vector<uint8_t> buffer;
    for (;;) {
        const size_t before = buffer.size();
        int result;
        if (data) {
            uint8_t board = 0, flags = 0;
            uint32_t counter = 0;
            result = ORVANetBase::readDataPacket(&server, board, buffer, counter, flags);
            if (result > 0)
                check(static_cast<size_t>(result) <= buffer.size() && static_cast<size_t>(result) + 12 <= size,
                      "data packet longer than its input");
        } else {
            uint16_t command = 0;
            uint32_t length = 0;
            result = ORVANetBase::readControlPacket(&server, buffer, command, length);
            if (result > 0)
                check(static_cast<uint64_t>(length) + 40 == static_cast<uint64_t>(result) && length <= buffer.size() &&
                          length + 40 <= size,
                      "control packet parts do not add up");
        }
        check(buffer.size() >= before, "a reader shrank its buffer");
        check(buffer.size() <= ORVANetBase::kMaxPayload, "a reader grew its buffer beyond the limit");
        if (result <= 0)
            break;
    }
}

void readDatagram(const uint8_t* bytes, size_t size)
{
    // A datagram of no bytes cannot be sent.
    if (size == 0)
        return;
    check(endpoints->sender.send(bytes, static_cast<uint32_t>(size)) == static_cast<int>(size), "datagram not sent");
    std::vector<uint8_t> buffer(kDatagramBuffer);
    uint16_t command = 0;
    uint32_t length = 0;
    const int result = ORVANetBase::readControlDatagram(&endpoints->receiver, buffer, command, length);
    check(result != -8, "the datagram did not arrive");
    if (result > 0)
        check(static_cast<uint64_t>(length) + 40 == static_cast<uint64_t>(result) && result <= int{kDatagramBuffer} &&
                  static_cast<size_t>(result) == size,
              "datagram parts do not add up");
    check(buffer.size() == kDatagramBuffer, "the datagram reader resized its buffer");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    endpoints = new Endpoints;
    endpoints->listener.setLocalAddress("127.0.0.1", 0);
    check(endpoints->listener.open() == 0, "no loopback listener");
    endpoints->receiver.setLocalAddress("127.0.0.1", 0);
    endpoints->receiver.setReceiveTimeout(2000);
    check(endpoints->receiver.open() == 0, "no loopback datagram receiver");
    check(endpoints->sender.open() == 0, "no datagram sender");
    endpoints->sender.setRemoteAddress("127.0.0.1", endpoints->receiver.localPort());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const uint8_t reader = data[0] % 3;
    const uint8_t* bytes = data + 1;
    const size_t count = size - 1;
    if (reader == 2) {
        if (count <= kMaxDatagram)
            readDatagram(bytes, count);
    } else if (count <= kMaxStream) {
        readStream(reader == 1, bytes, count);
    }
    return 0;
}
