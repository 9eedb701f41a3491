/*
 * Carries requests to the driver host over Unix stream sockets and brings the answers back. Board
 * traffic is binary: Transact and the two run calls build a frame, send it through SendRequest and
 * take the answer through ReadReply, which leaves the stream at the start of the next reply.
 * Control traffic is text: one line goes out, and lines are read until OK or ERR. Both rest on
 * WriteAll and the recv loops, which hide short transfers and interrupted calls. After a board
 * call fails partway, the stream's position is unknown.
 */
#include "platform/hostlink.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace platform::hostlink {

namespace {

// The calling thread's id, asked of the kernel once per thread (0: not yet).
// A forked child's thread starts again from 0.
thread_local uint64_t t_threadId = 0;

// Runs in the child on the one thread that fork keeps, whose copied id would otherwise still be
// the parent thread's.
void ForgetThreadIdInChild() { t_threadId = 0; }

} // namespace

uint64_t CurrentThreadId()
{
    if (t_threadId == 0) {
        // The static makes this registration happen once per process, and before the first id is
        // cached, so no fork can carry a cached id past the handler.
        static const int registered = pthread_atfork(nullptr, nullptr, ForgetThreadIdInChild);
        (void)registered;
        t_threadId = static_cast<uint64_t>(syscall(SYS_gettid));
    }
    return t_threadId;
}

int Connect(const std::string& path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The terminating NUL must fit too: with Linux's 108-byte sun_path the longest path accepted
    // is 107 bytes.
    if (path.size() >= sizeof address.sun_path) {
        errno = ENAMETOOLONG;
        return -1;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    while (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        if (errno == EINTR)
            continue;
        // close may overwrite errno, so connect's reason is saved across it.
        const int error = errno;
        close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

bool WriteAll(int fd, const void* data, size_t length)
{
    const auto* p = static_cast<const uint8_t*>(data);
    while (length) {
        // MSG_NOSIGNAL turns a vanished peer into an EPIPE error; without it SIGPIPE would by
        // default end the process.
        const ssize_t n = send(fd, p, length, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        length -= static_cast<size_t>(n);
    }
    return true;
}

// Needs capacity to be at least least, since a recv with no room left returns 0 and would pass for
// the end of the stream. With least 0 it reads nothing and returns 0. Bytes already taken before a
// failure are not reported.
ssize_t ReadAtLeast(int fd, void* data, size_t least, size_t capacity)
{
    auto* p = static_cast<uint8_t*>(data);
    size_t got = 0;
    while (got < least) {
        const ssize_t n = recv(fd, p + got, capacity - got, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = EPIPE;
            return -1;
        }
        got += static_cast<size_t>(n);
    }
    return static_cast<ssize_t>(got);
}

bool ReadAll(int fd, void* data, size_t length) { return ReadAtLeast(fd, data, length, length) >= 0; }

bool SendRequest(int fd, uint32_t code, const void* in, uint32_t inLength, uint32_t outLength, uint64_t threadId)
{
    uint8_t frame[sizeof(RequestHeader) + kMaxBridgeLength];
    // Bounds the copy into the frame on the stack; in may be null when inLength is 0.
    if (inLength > sizeof frame - sizeof(RequestHeader)) {
        errno = EINVAL;
        return false;
    }
    const RequestHeader header{kRequestMagic, kVersion, code, inLength, outLength, threadId};
    std::memcpy(frame, &header, sizeof header);
    if (inLength)
        std::memcpy(frame + sizeof header, in, inLength);
    // One write per frame, so that a frame and a concurrent cancel never interleave.
    return WriteAll(fd, frame, sizeof header + inLength);
}

bool SendCancel(int fd, uint64_t threadId) { return SendRequest(fd, kCancelCode, nullptr, 0, 0, threadId); }

bool ReadReply(int fd, ReplyHeader& reply, void* out, uint32_t outCapacity)
{
    // The header and as many bytes as the caller can keep come in one recv
    // (a reply is written whole); nothing past this reply's largest size is
    // read, so a reply never takes bytes of the next one.
    uint8_t frame[sizeof(ReplyHeader) + kMaxBridgeLength];
    // With an outCapacity of 32 this asks for up to 16 + 32 = 48 bytes. The cap at
    // kMaxBridgeLength keeps the read inside frame whatever the caller passes.
    const size_t wanted = sizeof reply + (outCapacity < kMaxBridgeLength ? outCapacity : kMaxBridgeLength);
    const ssize_t read = ReadAtLeast(fd, frame, sizeof reply, wanted);
    if (read < 0)
        return false;
    const size_t got = static_cast<size_t>(read);
    std::memcpy(&reply, frame, sizeof reply);
    if (reply.magic != kReplyMagic || reply.length > kMaxBridgeLength) {
        errno = EPROTO;
        return false;
    }
    uint8_t* const bytes = frame + sizeof reply;
    const size_t ready = got - sizeof reply;
    if (ready > reply.length) {
        // More than this reply holds: the stream is out of step.
        errno = EPROTO;
        return false;
    }
    // Reads the rest even where the caller cannot keep it, so the next reply starts at its header.
    // With length 40 and outCapacity 32, up to 8 more bytes are read here and then dropped.
    if (reply.length > ready && !ReadAll(fd, bytes + ready, reply.length - ready))
        return false;
    if (out && reply.length)
        std::memcpy(out, bytes, reply.length < outCapacity ? reply.length : outCapacity);
    return true;
}

bool Transact(int fd, uint32_t code, const void* in, uint32_t inLength, void* out, uint32_t outLength,
              ReplyHeader& reply)
{
    return SendRequest(fd, code, in, inLength, outLength, CurrentThreadId()) && ReadReply(fd, reply, out, outLength);
}

namespace {

// The reply of a run frame sent with at most count requests: the run's
// answer, the last request's output and the data byte of each earlier one.
bool ReadRunAnswer(int fd, uint32_t count, ReadRunReply& answer, uint8_t* last, uint8_t* bytes)
{
    uint8_t frame[kMaxBridgeLength];
    ReplyHeader reply{};
    if (!ReadReply(fd, reply, frame, sizeof frame))
        return false;
    // A refusal of the whole run is still a good exchange, hence true. answer.made stays 0 because
    // both callers clear answer first.
    if (reply.status != 0) {
        answer.status = reply.status;
        answer.information = reply.information;
        return true;
    }
    if (reply.length < sizeof answer) {
        errno = EPROTO;
        return false;
    }
    std::memcpy(&answer, frame, sizeof answer);
    // Every request made is answered: the last one's output, then one byte
    // for each earlier one, and nothing more.
    if (answer.made == 0 || answer.made > count || answer.length > kMaxLength ||
        reply.length != sizeof answer + answer.length + answer.made - 1) {
        answer = ReadRunReply{};
        errno = EPROTO;
        return false;
    }
    std::memcpy(last, frame + sizeof answer, answer.length);
    std::memcpy(bytes, frame + sizeof answer + answer.length, answer.made - 1);
    return true;
}

} // namespace

bool TransactReadRun(int fd, const ReadRunRequest& run, const void* packet, uint32_t packetLength,
                     ReadRunReply& answer, uint8_t last[kMaxLength], uint8_t bytes[kMaxReadRun])
{
    answer = ReadRunReply{};
    if (packetLength > kMaxLength || run.count > kMaxReadRun) {
        errno = EINVAL;
        return false;
    }
    uint8_t in[sizeof run + kMaxLength];
    std::memcpy(in, &run, sizeof run);
    std::memcpy(in + sizeof run, packet, packetLength);
    // packetLength is also sent as the output length, so each request of the run answers at most
    // as much as its input packet holds.
    return SendRequest(fd, kReadRunCode, in, static_cast<uint32_t>(sizeof run) + packetLength, packetLength,
                       CurrentThreadId()) &&
           ReadRunAnswer(fd, run.count, answer, last, bytes);
}

bool TransactRun(int fd, uint32_t count, const uint32_t* codes, const void* packets, uint32_t packetLength,
                 ReadRunReply& answer, uint8_t last[kMaxLength], uint8_t bytes[kMaxRun])
{
    answer = ReadRunReply{};
    if (count == 0 || count > kMaxRun || packetLength > kMaxRunPacket) {
        errno = EINVAL;
        return false;
    }
    const RunRequest run{count, packetLength};
    uint8_t in[sizeof run + kMaxRun * (sizeof(uint32_t) + kMaxRunPacket)];
    std::memcpy(in, &run, sizeof run);
    uint8_t* at = in + sizeof run;
    // Lays out code and packet pairs without padding; memcpy is used because a code may fall on an
    // unaligned address. Three 32-byte packets give 8 + 3 * 36 = 116 bytes, and the fullest run 8
    // + 7 * 36 = 260.
    for (uint32_t i = 0; i < count; ++i) {
        std::memcpy(at, &codes[i], sizeof codes[i]);
        std::memcpy(at + sizeof codes[i], static_cast<const uint8_t*>(packets) + size_t{i} * packetLength,
                    packetLength);
        at += sizeof codes[i] + packetLength;
    }
    return SendRequest(fd, kRunCode, in, static_cast<uint32_t>(at - in), packetLength, CurrentThreadId()) &&
           ReadRunAnswer(fd, count, answer, last, bytes);
}

// length must be at least 1, because on a stream socket a descriptor travels only with real data.
// The receiver gets a duplicate, so the caller still owns fd.
bool SendWithDescriptor(int socket, const void* data, size_t length, int fd)
{
    iovec io{const_cast<void*>(data), length};
    // CMSG_SPACE counts the trailing padding that the buffer needs, while cmsg_len below takes
    // CMSG_LEN, which leaves it out.
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    msghdr message{};
    message.msg_iov = &io;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    cmsghdr* header = CMSG_FIRSTHDR(&message);
    header->cmsg_level = SOL_SOCKET;
    header->cmsg_type = SCM_RIGHTS;
    header->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(header), &fd, sizeof fd);
    for (;;) {
        const ssize_t n = sendmsg(socket, &message, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        // The descriptor went with the first byte; the rest is plain data.
        return static_cast<size_t>(n) == length ||
               WriteAll(socket, static_cast<const uint8_t*>(data) + n, length - static_cast<size_t>(n));
    }
}

namespace {

// Takes one byte per recv because nothing here could hold bytes read past the newline; they stay
// in the socket for the next call. A line cut off by the end of the stream returns false.
bool ReadLine(int fd, std::string& line)
{
    line.clear();
    char c;
    for (;;) {
        const ssize_t n = recv(fd, &c, 1, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        if (c == '\n')
            return true;
        line.push_back(c);
    }
}

} // namespace

// line must not contain a newline, or the host would see two requests. Data lines gathered before
// an ERR line or a broken connection stay in the reply, so ok has to be checked first.
ControlReply ControlRequest(int control, const std::string& line, int fd)
{
    ControlReply reply;
    const std::string text = line + "\n";
    const bool sent = fd >= 0 ? SendWithDescriptor(control, text.data(), text.size(), fd)
                              : WriteAll(control, text.data(), text.size());
    if (!sent) {
        reply.error = errno ? errno : EPIPE;
        return reply;
    }
    std::string answer;
    while (ReadLine(control, answer)) {
        if (answer == "OK") {
            reply.ok = true;
            return reply;
        }
        if (answer.rfind("ERR ", 0) == 0) {
            char* end = nullptr;
            // "ERR 22 bad size" gives error 22 and text "bad size"; "ERR 22" alone leaves the text
            // empty.
            reply.error = static_cast<int>(std::strtol(answer.c_str() + 4, &end, 10));
            reply.text = end && *end == ' ' ? end + 1 : "";
            return reply;
        }
        reply.lines.push_back(answer);
    }
    reply.error = EPIPE;
    return reply;
}

void CloseConnection(int fd)
{
    // Ends only the sending half, so the loop below can still wait for the host to close its own.
    // It blocks until then, or until recv fails.
    shutdown(fd, SHUT_WR);
    char discarded[256];
    for (;;) {
        const ssize_t n = recv(fd, discarded, sizeof discarded, 0);
        if (n > 0 || (n < 0 && errno == EINTR))
            continue;
        break;
    }
    close(fd);
}

ControlReply ControlRequestAt(const std::string& path, const std::string& line)
{
    const int fd = Connect(path);
    if (fd < 0) {
        ControlReply reply;
        reply.error = errno;
        return reply;
    }
    ControlReply reply = ControlRequest(fd, line);
    close(fd);
    return reply;
}

int CreateSealedMemfd(size_t size, const char* name)
{
    // Without MFD_ALLOW_SEALING the memfd would start out sealed against seals, and F_ADD_SEALS
    // would fail.
    const int fd = memfd_create(name, MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd < 0)
        return -1;
    // F_SEAL_SHRINK means neither side can truncate the file under the other's mapping, where an
    // access would raise SIGBUS. F_SEAL_SEAL then fixes the set of seals; writing and growing
    // remain possible.
    if (ftruncate(fd, static_cast<off_t>(size)) != 0 || fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_SEAL) != 0) {
        const int error = errno;
        close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

} // namespace platform::hostlink
