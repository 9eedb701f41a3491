/*
 * Implements the IPv4 stream and datagram sockets on the system's socket calls and turns errno
 * into the negated OS-layer codes. The setters only store addresses and time-outs; open() creates
 * a new descriptor and applies them, so they have to be set before it. For streams, connect() runs
 * open() itself, while accept() takes its descriptor from a listener. Transfers check the buffer,
 * then the descriptor, and then take the optional own lock before they call the system. Stream
 * transfers leave the descriptor open on failure, whereas a datagram receiveFrom() or send() may
 * close it, after which calls give OSAL_EHANDLE until the next open().
 */
#include "uni_socket.h"

#include "uni_osal_result.h"

#include <arpa/inet.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace uni {
namespace {

using namespace osal;

void FillAddress(sockaddr_in& address, const std::string& text, uint16_t port) {
    address = sockaddr_in{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = inet_addr(text.c_str());
}

// Receive failures: interrupted, timed out / would block, anything else.
int ReceiveError(int error) {
    // Mind the names: an interruption (EINTR) becomes OSAL_EAGAIN, while the system's EAGAIN,
    // which is how an expired SO_RCVTIMEO shows itself, becomes OSAL_ETIMEOUT.
    if (error == EINTR) return OSAL_EAGAIN;
    if (error == EAGAIN || error == EWOULDBLOCK) return OSAL_ETIMEOUT;
    return OSAL_ERROR;
}

bool SetTimeout(int fd, int option, uint32_t ms) {
    timeval tv{};
    // 1500 ms becomes 1 s and 500000 microseconds; tv_usec has to stay below one million.
    tv.tv_sec = ms / 1000;
    tv.tv_usec = static_cast<suseconds_t>(ms % 1000) * 1000;
    return setsockopt(fd, SOL_SOCKET, option, &tv, sizeof tv) == 0;
}

bool SetInt(int fd, int level, int option, int value) {
    return setsockopt(fd, level, option, &value, sizeof value) == 0;
}

// Waits for writability: >0 writable, 0 timed out, <0 failed.
int PollWritable(int fd, uint32_t seconds, uint32_t microseconds) {
    pollfd p{fd, POLLOUT, 0};
    timespec limit{};
    // Whole seconds are moved out of the microseconds because ppoll refuses a tv_nsec of 10^9 or
    // more: 0 s and 2500000 microseconds give 2 s and 500000000 ns.
    limit.tv_sec = seconds + microseconds / 1000000;
    limit.tv_nsec = static_cast<long>(microseconds % 1000000) * 1000;
    for (;;) {
        const int r = ppoll(&p, 1, &limit, nullptr);
        if (r < 0 && errno == EINTR) continue;
        return r;
    }
}

// Waits until fd is readable or the deadline has passed: true when
// readable (or failed: the receive then tells), false at the deadline.
bool ReadableBefore(int fd, std::chrono::steady_clock::time_point deadline) {
    for (;;) {
        // Worked out again in each round, so signals that interrupt the poll cannot push the
        // deadline back.
        const auto left = deadline - std::chrono::steady_clock::now();
        if (left <= std::chrono::steady_clock::duration::zero()) return false;
        const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
        timespec limit{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
        pollfd p{fd, POLLIN, 0};
        const int r = ppoll(&p, 1, &limit, nullptr);
        if (r < 0 && errno == EINTR) continue;
        if (r == 0) return false;
        return true;
    }
}

} // namespace

// ---- Socket ---------------------------------------------------------------

Socket::Socket(uint32_t flags) : m_flags(flags) {
    if (flags & kOwnLock) m_ownLock = std::make_unique<std::mutex>();
}

Socket::~Socket() { closeDescriptor(); }

void Socket::close() { closeDescriptor(); }

// Takes no lock, because the datagram calls use it while they hold the own lock, and a std::mutex
// must not be locked twice by one thread.
void Socket::closeDescriptor() {
    if (m_descriptor >= 0) ::close(m_descriptor);
    // Marks the socket as closed, so that a second close cannot hit a descriptor number the system
    // has since given to something else.
    m_descriptor = -1;
}

bool Socket::waitWritable(uint32_t, uint32_t) { return true; }

int Socket::receiveArrived(const iovec* parts, int count) {
    if (!parts || count <= 0) return OSAL_EOBJECT;
    return receive(parts[0].iov_base, static_cast<uint32_t>(parts[0].iov_len), true);
}

void Socket::setLocalAddress(const std::string& address, uint16_t port) { FillAddress(m_local, address, port); }

// A datagram send() reads m_remote on each call, so a change counts from the next datagram on; a
// stream socket uses it only in connect().
void Socket::setRemoteAddress(const std::string& address, uint16_t port) { FillAddress(m_remote, address, port); }

std::unique_lock<std::mutex> Socket::lockOwn() {
    // The caller keeps the returned lock for the length of its transfer. One mutex serves both
    // directions, so with kOwnLock a blocked receive also holds back a send from another thread.
    return m_ownLock ? std::unique_lock<std::mutex>(*m_ownLock) : std::unique_lock<std::mutex>();
}

bool Socket::applyTimeouts() {
    // 0 leaves the option untouched, and a new descriptor then waits without limit. The options
    // belong to the descriptor, so they are applied anew after each open or accept.
    if (m_receiveTimeout && !SetTimeout(m_descriptor, SO_RCVTIMEO, m_receiveTimeout)) return false;
    if (m_sendTimeout && !SetTimeout(m_descriptor, SO_SNDTIMEO, m_sendTimeout)) return false;
    return true;
}

std::string Socket::openFailureText() const {
    char address[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &m_local.sin_addr, address, sizeof address);
    return std::string((m_flags & kDatagram) ? "UDP" : "TCP") + " port " + std::to_string(ntohs(m_local.sin_port)) +
           " on " + address + ": " + (m_openError ? std::strerror(m_openError) : "not opened");
}

// Overwrites m_local with what the system chose. After a bind to port 0 it holds the real port,
// and a later open() asks for that same port unless the local address is set again.
bool Socket::readLocalAddressBack() {
    socklen_t length = sizeof m_local;
    return getsockname(m_descriptor, reinterpret_cast<sockaddr*>(&m_local), &length) == 0;
}

// ---- TCPSocket ------------------------------------------------------------

TCPSocket::TCPSocket(uint32_t flags) : Socket(flags) {}

int TCPSocket::open() {
    if (isOpen()) closeDescriptor();
    m_openError = 0;
    m_descriptor = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_descriptor < 0) {
        m_openError = errno;
        return OSAL_ESOCKET;
    }
    SetInt(m_descriptor, IPPROTO_TCP, TCP_NODELAY, 1);
    // The mask covers the receive, send and listening bits, so a socket listens only when neither
    // side bit is set: 0x40 listens, 0x50 is opened as a client.
    if ((m_flags & 0x70) == kListening) {
        // The chain stops at the first step that fails, so errno still belongs to that step when
        // it is read below. Address reuse has to come before bind to have an effect on it.
        const bool ok = (!(m_flags & kReuseAddress) || SetInt(m_descriptor, SOL_SOCKET, SO_REUSEADDR, 1)) &&
                        (!m_receiveTimeout || SetTimeout(m_descriptor, SO_RCVTIMEO, m_receiveTimeout)) &&
                        bind(m_descriptor, reinterpret_cast<const sockaddr*>(&m_local), sizeof m_local) == 0 &&
                        listen(m_descriptor, SOMAXCONN) == 0;
        if (!ok) {
            // Saved before closeDescriptor(), whose system call may change errno.
            m_openError = errno;
            closeDescriptor();
            return OSAL_ESOCKET;
        }
        // A listener bound to port 0 tells which port it got.
        readLocalAddressBack();
        return OSAL_OK;
    }
    // Set before connect(), since TCP settles its window scaling during the handshake.
    SetInt(m_descriptor, SOL_SOCKET, SO_RCVBUF, kReceiveBufferSize);
    applyTimeouts();
    return OSAL_OK;
}

int TCPSocket::connect() {
    // Turns 0x0140 into 0x0130, for example, so that open() takes the client branch; bits such as
    // kPollWritable are kept.
    m_flags = (m_flags & ~kListening) | kReceiveSide | kSendSide;
    const int opened = open();
    if (opened != OSAL_OK) return opened;
    int r;
    do {
        r = ::connect(m_descriptor, reinterpret_cast<const sockaddr*>(&m_remote), sizeof m_remote);
    } while (r != 0 && errno == EINTR);
    if (r != 0) {
        closeDescriptor();
        return OSAL_ESOCKET;
    }
    readLocalAddressBack();
    return OSAL_OK;
}

int TCPSocket::accept(TCPSocket& listener) {
    if (!listener.isOpen()) return OSAL_ESOCKET;
    sockaddr_in peer{};
    socklen_t length = sizeof peer;
    int fd;
    do {
        // A receive time-out set on the listener limits this wait as well; its expiry gives
        // OSAL_ESOCKET like other failures.
        fd = accept4(listener.descriptor(), reinterpret_cast<sockaddr*>(&peer), &length, SOCK_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return OSAL_ESOCKET;
    // Only now, with the new connection in hand, is an old descriptor given up; a failed accept
    // leaves this object as it was.
    closeDescriptor();
    m_descriptor = fd;
    m_remote = peer;
    m_local = listener.localAddress();
    // Replaces all mode bits, kPollWritable included. An own lock made by the constructor stays in
    // use, because lockOwn() looks at m_ownLock and not at the flag.
    m_flags = kReceiveSide | kSendSide;
    SetInt(m_descriptor, SOL_SOCKET, SO_RCVBUF, kReceiveBufferSize);
    applyTimeouts();
    return OSAL_OK;
}

int TCPSocket::receiveFrom(void* buffer, uint32_t size, std::string&, uint16_t&, bool partial) {
    return receive(buffer, size, partial);
}

int TCPSocket::receive(void* buffer, uint32_t size, bool partial) {
    if (!buffer) return OSAL_EOBJECT;
    if (!isOpen()) return OSAL_EHANDLE;
    auto lock = lockOwn();
    auto* bytes = static_cast<uint8_t*>(buffer);
    if (partial) {
        if (m_hasDeadline && !ReadableBefore(m_descriptor, m_deadline)) return OSAL_ETIMEOUT;
        const ssize_t n = recv(m_descriptor, bytes, size, 0);
        if (n >= 0) return static_cast<int>(n);
        return ReceiveError(errno);
    }
    uint32_t got = 0;
    // Collects the pieces of a stream: for a size of 10 that arrives as 4 and 6 bytes, recv is
    // asked for 10, then for 6 at offset 4. A size of 0 returns 0 without a system call.
    while (got < size) {
        // SO_RCVTIMEO starts afresh with each recv, so only this check bounds the loop as a whole.
        if (m_hasDeadline && !ReadableBefore(m_descriptor, m_deadline)) return OSAL_ETIMEOUT;
        const ssize_t n = recv(m_descriptor, bytes + got, size - got, 0);
        if (n == 0) return 0;
        if (n < 0) return ReceiveError(errno);
        got += static_cast<uint32_t>(n);
    }
    return static_cast<int>(size);
}

int TCPSocket::receiveArrived(const iovec* parts, int count) {
    if (!parts || count <= 0) return OSAL_EOBJECT;
    if (!isOpen()) return OSAL_EHANDLE;
    auto lock = lockOwn();
    msghdr message{};
    // The cast is needed because msg_iov is not const; recvmsg writes into the buffers the parts
    // point to, not into the array itself.
    message.msg_iov = const_cast<iovec*>(parts);
    message.msg_iovlen = static_cast<size_t>(count);
    // MSG_DONTWAIT makes the call return at once, whatever time-out or deadline is set; with
    // nothing there, EAGAIN becomes OSAL_ETIMEOUT.
    const ssize_t n = recvmsg(m_descriptor, &message, MSG_DONTWAIT);
    if (n >= 0) return static_cast<int>(n);
    return ReceiveError(errno);
}

int TCPSocket::send(const void* data, uint32_t length) {
    if (!data) return OSAL_EOBJECT;
    if (!isOpen()) return OSAL_EHANDLE;
    auto lock = lockOwn();
    const auto* bytes = static_cast<const uint8_t*>(data);
    uint32_t sent = 0;
    int failure = OSAL_OK;
    while (sent < length) {
        if (m_flags & kPollWritable) {
            // A limit of 0 only asks and does not wait, so a full send buffer ends the loop with
            // OSAL_EAGAIN.
            const int writable = PollWritable(m_descriptor, 0, 0);
            if (writable <= 0) {
                failure = writable == 0 ? OSAL_EAGAIN : OSAL_ESOCKET;
                break;
            }
        }
        // MSG_NOSIGNAL turns a vanished peer into an EPIPE error instead of a signal that would
        // end the process by default.
        const ssize_t n = ::send(m_descriptor, bytes + sent, length - sent, m_sendFlags | MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<uint32_t>(n);
            continue;
        }
        failure = (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) ? OSAL_ETIMEOUT : OSAL_ERROR;
        break;
    }
    // Progress hides the failure: if 60 of 100 bytes went out before a time-out, the result is 60,
    // not the code. Callers have to compare the count with length. A length of 0 gives 0.
    return sent > 0 || failure == OSAL_OK ? static_cast<int>(sent) : failure;
}

bool TCPSocket::waitWritable(uint32_t seconds, uint32_t microseconds) {
    if (!isOpen()) return false;
    const int r = PollWritable(m_descriptor, seconds, microseconds);
    // Poll also reports an error or hang-up this way, so true does not promise that the next send
    // succeeds.
    if (r > 0) {
        m_timedOut = false;
        return true;
    }
    if (r == 0) m_timedOut = true;
    return false;
}

// ---- UDPSocket ------------------------------------------------------------

UDPSocket::UDPSocket(uint32_t flags) : Socket(flags | kDatagram) {}

int UDPSocket::open() {
    if (isOpen()) closeDescriptor();
    m_openError = 0;
    m_descriptor = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (m_descriptor < 0) {
        m_openError = errno;
        return OSAL_ESOCKET;
    }
    // Reads errno, so it has to run right after the call that failed. The EINVAL fallback keeps
    // m_openError from being 0, which would read as success.
    const auto fail = [this] {
        m_openError = errno ? errno : EINVAL;
        closeDescriptor();
        return OSAL_ESOCKET;
    };
    if (!(m_flags & (kReceiveSide | kSendSide))) {
        // No system call has failed here, so the reason is supplied by hand.
        errno = EINVAL;
        return fail();
    }
    const bool broadcast = (m_flags & kBroadcast) != 0;
    // Remembers a bind by the receive side, as the system refuses to bind a socket twice.
    bool bound = false;
    if (m_flags & kReceiveSide) {
        if (broadcast && !SetInt(m_descriptor, SOL_SOCKET, SO_BROADCAST, 1)) return fail();
        if (m_receiveTimeout) SetTimeout(m_descriptor, SO_RCVTIMEO, m_receiveTimeout);
        if (m_flags & kReuseAddress) SetInt(m_descriptor, SOL_SOCKET, SO_REUSEADDR, 1);
        // The reuse options matter only if they are set before the bind.
        if ((m_flags & kReusePort) && !SetInt(m_descriptor, SOL_SOCKET, SO_REUSEPORT, 1)) return fail();
        if ((m_flags & kArrivalAddress) && !SetInt(m_descriptor, IPPROTO_IP, IP_PKTINFO, 1)) return fail();
        if (bind(m_descriptor, reinterpret_cast<const sockaddr*>(&m_local), sizeof m_local) != 0) return fail();
        bound = true;
        SetInt(m_descriptor, SOL_SOCKET, SO_RCVBUF, kReceiveBufferSize);
    }
    if (m_flags & kSendSide) {
        if (broadcast && !SetInt(m_descriptor, SOL_SOCKET, SO_BROADCAST, 1)) return fail();
        // A socket bound by its receive side is not bound a second time.
        if ((m_flags & kBindSendSide) && !bound) {
            if (bind(m_descriptor, reinterpret_cast<const sockaddr*>(&m_local), sizeof m_local) != 0) return fail();
            bound = true;
        }
    }
    if (bound) readLocalAddressBack();
    return OSAL_OK;
}

int UDPSocket::receiveFrom(void* buffer, uint32_t size, std::string& senderAddress, uint16_t& senderPort, bool) {
    if (!buffer) return OSAL_EOBJECT;
    if (!isOpen()) return OSAL_EHANDLE;
    auto lock = lockOwn();
    sockaddr_in sender{};
    socklen_t length = sizeof sender;
    ssize_t n;
    // Cleared first, so that a receive without arrival information cannot leave the address of an
    // earlier datagram behind.
    m_arrival = 0;
    if (m_flags & kArrivalAddress) {
        iovec part{buffer, size};
        // Aligned because the CMSG macros read cmsghdr structures straight out of this array;
        // CMSG_SPACE counts the header and padding along with the payload.
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(in_pktinfo))];
        msghdr message{};
        message.msg_name = &sender;
        message.msg_namelen = sizeof sender;
        message.msg_iov = &part;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        n = recvmsg(m_descriptor, &message, 0);
        if (n > 0) {
            for (cmsghdr* c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c)) {
                if (c->cmsg_level != IPPROTO_IP || c->cmsg_type != IP_PKTINFO) continue;
                in_pktinfo info{};
                // Copied out, since CMSG_DATA is not guaranteed to be aligned for in_pktinfo.
                std::memcpy(&info, CMSG_DATA(c), sizeof info);
                // ipi_spec_dst is the local address; ipi_addr would be the packet's destination,
                // which for a broadcast is the broadcast address.
                m_arrival = info.ipi_spec_dst.s_addr;
            }
        }
    } else {
        n = recvfrom(m_descriptor, buffer, size, 0, reinterpret_cast<sockaddr*>(&sender), &length);
    }
    if (n > 0) {
        char text[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &sender.sin_addr, text, sizeof text);
        senderAddress = text;
        senderPort = ntohs(sender.sin_port);
        return static_cast<int>(n);
    }
    // An empty datagram is valid and not an error; the sender's address and port are left as the
    // caller passed them.
    if (n == 0) return 0;
    const int error = errno;
    if (error == EAGAIN || error == EWOULDBLOCK || error == ECONNREFUSED) return OSAL_ETIMEOUT;
    if (error == EINTR) return OSAL_EAGAIN;
    closeDescriptor();
    return OSAL_ERROR;
}

int UDPSocket::receive(void* buffer, uint32_t size, bool) {
    if (!buffer) return OSAL_EOBJECT;
    if (!isOpen()) return OSAL_EHANDLE;
    auto lock = lockOwn();
    const ssize_t n = recv(m_descriptor, buffer, size, 0);
    if (n >= 0) return static_cast<int>(n);
    // Unlike receiveFrom(), this keeps the descriptor open on every error and reports an expired
    // time-out as OSAL_ERROR.
    return errno == EINTR ? OSAL_EAGAIN : OSAL_ERROR;
}

int UDPSocket::send(const void* data, uint32_t length) {
    if (!data) return OSAL_EOBJECT;
    if (!isOpen()) return OSAL_EHANDLE;
    auto lock = lockOwn();
    if (!(m_flags & kSendSide)) return OSAL_ENOPERMISSION;
    const ssize_t n =
        sendto(m_descriptor, data, length, MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&m_remote), sizeof m_remote);
    if (n > 0) return static_cast<int>(n);
    if (n == 0) return OSAL_ERROR;
    // Copied before printing, because the output calls may change errno. A full buffer or time-out
    // returns before the close, so the socket can be used again.
    const int error = errno;
    if (error == EAGAIN || error == EWOULDBLOCK) return OSAL_ETIMEOUT;
    std::printf("WSASendTo failed with error: %d\n", error);
    std::fflush(stdout);
    closeDescriptor();
    return OSAL_ERROR;
}

} // namespace uni
