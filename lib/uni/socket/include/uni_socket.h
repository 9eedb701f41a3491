#pragma once
#include "uni_noncopyable.h"

#include <netinet/in.h>
#include <sys/uio.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace uni {

// IPv4 socket with integer results: bytes transferred (0 or more) or the
// negated OS-layer codes (-1 no descriptor, -4 null buffer, -8 time-out,
// -9 error, -10 interrupted or not writable in time, -13 no send side,
// -16 creation, bind, listen, connect or accept failed). None throws.
class Socket : public NonCopyable {
public:
    // Mode bits given to the constructor.
    static constexpr uint32_t kDatagram = 0x0001;      // set by UDPSocket
    static constexpr uint32_t kReceiveSide = 0x0010;   // datagram: bind to the local address; stream client
    static constexpr uint32_t kSendSide = 0x0020;      // datagram: may send to the remote address; stream client
    static constexpr uint32_t kListening = 0x0040;     // stream listening mode when (flags & 0x70) == 0x40
    static constexpr uint32_t kReuseAddress = 0x0100;  // SO_REUSEADDR before binding
    static constexpr uint32_t kBroadcast = 0x0200;     // datagram broadcast
    static constexpr uint32_t kBindSendSide = 0x0400;  // datagram send side binds to the local address too
    static constexpr uint32_t kOwnLock = 0x0800;       // sends and receives serialised by the socket's own lock
    static constexpr uint32_t kPollWritable = 0x1000;  // stream send polls for writability before each send
    static constexpr uint32_t kArrivalAddress = 0x2000; // datagram: each receive notes the local address it came to
    static constexpr uint32_t kReusePort = 0x4000;     // datagram receive side: SO_REUSEPORT before binding, so
                                                       // that sockets of the same user (only) may share the port

    static constexpr int kReceiveBufferSize = 65536;

    virtual int open() = 0;
    virtual void close();
    // Stream sockets ignore the sender and receive as receive() does.
    virtual int receiveFrom(void* buffer, uint32_t size, std::string& senderAddress, uint16_t& senderPort,
                            bool partial = false) = 0;
    // Whole (partial false: until size bytes arrived) or one platform
    // receive; datagram sockets always do one.
    virtual int receive(void* buffer, uint32_t size, bool partial = false) = 0;
    virtual int send(const void* data, uint32_t length) = 0;
    // One platform receive of what has arrived, without waiting, spread
    // over the parts in their order: the byte count, 0 when the peer
    // closed, -8 when nothing has arrived, or the error code. Lets a
    // stream reader take several frames, or the rest of a payload and the
    // next header, in one call. The base does one partial receive into
    // the first part.
    virtual int receiveArrived(const iovec* parts, int count);
    // True when the socket became writable in time; the base answers true.
    virtual bool waitWritable(uint32_t seconds, uint32_t microseconds);
    virtual ~Socket();

    // Dotted text and port; text that does not parse gives the "no
    // address" value (255.255.255.255).
    void setLocalAddress(const std::string& address, uint16_t port);
    void setRemoteAddress(const std::string& address, uint16_t port);
    // Milliseconds, 0 = none; applied when the socket is opened or accepted.
    void setReceiveTimeout(uint32_t ms) { m_receiveTimeout = ms; }
    void setSendTimeout(uint32_t ms) { m_sendTimeout = ms; }
    // A point in time by which every whole receive must have completed,
    // however slowly the peer trickles its bytes: a receive that would end
    // later gives -8 (the bytes taken so far are lost, so the stream is
    // out of step and its owner closes it). Set by the reading thread
    // around one frame; none by default.
    using Deadline = std::chrono::steady_clock::time_point;
    void setDeadline(Deadline deadline) {
        m_deadline = deadline;
        m_hasDeadline = true;
    }
    void clearDeadline() { m_hasDeadline = false; }
    bool deadlinePassed(Deadline now) const { return m_hasDeadline && now >= m_deadline; }

    int descriptor() const { return m_descriptor; }
    bool isOpen() const { return m_descriptor >= 0; }
    uint32_t flags() const { return m_flags; }
    const sockaddr_in& localAddress() const { return m_local; }
    const sockaddr_in& remoteAddress() const { return m_remote; }
    uint16_t localPort() const { return ntohs(m_local.sin_port); }
    // The net mask (network byte order) of the address pair a listening
    // socket was made for; kept for its owner.
    uint32_t netMask() const { return m_netMask; }
    void setNetMask(uint32_t mask) { m_netMask = mask; }
    bool timedOut() const { return m_timedOut; }
    // The system's error number of the last failed open (0 after a
    // successful one): why a bind or listen failed.
    int openError() const { return m_openError; }
    // "TCP port 9247 on 127.0.0.1: Address already in use": what a failed
    // open could not bind, for its owner's error report.
    std::string openFailureText() const;
    // A value the socket's user attaches; not owned.
    void* context() const { return m_context; }
    void setContext(void* context) { m_context = context; }

protected:
    explicit Socket(uint32_t flags);
    // The own lock when the socket has one, else an empty lock.
    std::unique_lock<std::mutex> lockOwn();
    void closeDescriptor();
    bool applyTimeouts();
    bool readLocalAddressBack();

    int m_descriptor = -1;
    uint32_t m_flags;
    sockaddr_in m_local{};
    sockaddr_in m_remote{};
    uint32_t m_netMask = 0;
    bool m_timedOut = false;
    int m_openError = 0;
    uint32_t m_receiveTimeout = 0;
    uint32_t m_sendTimeout = 0;
    bool m_hasDeadline = false;
    Deadline m_deadline{};
    std::unique_ptr<std::mutex> m_ownLock;
    void* m_context = nullptr;
};

// Stream socket: listening (flags & 0x70 == 0x40) or client.
class TCPSocket : public Socket {
public:
    explicit TCPSocket(uint32_t flags);

    // Creates the socket without Nagle delay. Listening: address reuse
    // when asked, the receive time-out, bind, listen with the system's
    // full backlog (so a burst of connections waits instead of being
    // refused), the bound address read back. Otherwise a 64 KiB receive buffer and
    // both time-outs.
    int open() override;
    int receiveFrom(void* buffer, uint32_t size, std::string& senderAddress, uint16_t& senderPort,
                    bool partial = false) override;
    // Whole: size, or 0 when the peer closed first, or the error code (the
    // bytes already received are not reported); -8 as well when the
    // deadline passes first. Partial: the byte count, 0 when the peer
    // closed, or the error code.
    int receive(void* buffer, uint32_t size, bool partial = false) override;
    // Sends every byte: the count sent before a failure, or the failure
    // code when nothing was sent. A peer that went away gives -9, never
    // SIGPIPE.
    int send(const void* data, uint32_t length) override;
    // One recvmsg without waiting.
    int receiveArrived(const iovec* parts, int count) override;
    bool waitWritable(uint32_t seconds, uint32_t microseconds) override;

    // Takes one pending connection of listener into this object (-16 on
    // failure); the flags become client mode (0x0030).
    virtual int accept(TCPSocket& listener);
    // Client mode, open, connect to the remote address (failure: closed,
    // -16, so the object can be opened again), local address read back.
    virtual int connect();

private:
    int m_sendFlags = 0;
};

// Datagram socket: receive side (0x0010) and/or send side (0x0020).
class UDPSocket : public Socket {
public:
    explicit UDPSocket(uint32_t flags);

    // A socket with neither side is closed and gives -16.
    int open() override;
    // One datagram with its sender (dotted text, port in host order). A
    // pending receive, an earlier ICMP "port unreachable" (ECONNREFUSED)
    // give -8 and an interruption -10, the socket staying open; any other
    // failure closes it and gives -9.
    int receiveFrom(void* buffer, uint32_t size, std::string& senderAddress, uint16_t& senderPort,
                    bool partial = false) override;
    // One datagram: the count, -10 when interrupted, -9 on other errors.
    int receive(void* buffer, uint32_t size, bool partial = false) override;
    // With kArrivalAddress: the local address (network byte order) of the
    // interface the last datagram of receiveFrom arrived on (for a
    // broadcast, that interface's own address); 0 when not known.
    uint32_t arrivalAddress() const { return m_arrival; }
    // One datagram to the remote address: the count; -13 without the send
    // side. A failure closes the socket and gives -9; so does a send of 0
    // bytes.
    int send(const void* data, uint32_t length) override;

private:
    uint32_t m_arrival = 0;
};

} // namespace uni
