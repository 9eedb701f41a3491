#pragma once
// The client side of the driver host's sockets: request and reply frames on
// a board's socket, the line requests of the control socket (with a
// descriptor passed as SCM_RIGHTS for memory registration) and sealed memfd
// mappings that the host can map too. Nothing here knows the device API.

#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

namespace platform::hostlink {

constexpr uint32_t kRequestMagic = 0x4F52564Eu; // "NVRO" little-endian: a request
constexpr uint32_t kReplyMagic = 0x4F525652u;   // a reply
constexpr uint32_t kVersion = 1;
// Largest input or output of one request: the core's own length checks
// (32-byte packets) stay reachable with a few bytes more.
constexpr uint32_t kMaxLength = 64;
// Largest input or output of one request on an enclosure bridge's socket:
// the bridge filter's record buffer (264 bytes).
constexpr uint32_t kMaxBridgeLength = 264;
// The code of a frame that alerts the request in flight on its connection.
constexpr uint32_t kCancelCode = 0xFFFFFFFFu;

#pragma pack(push, 1)
struct RequestHeader {
    uint32_t magic;
    uint32_t version;
    uint32_t code;
    uint32_t inLength;
    uint32_t outLength;
    uint64_t threadId;
};
struct ReplyHeader {
    uint32_t magic;
    uint32_t status;       // the request's completion status
    uint32_t information;  // the completion's information
    uint32_t length;       // bytes that follow (0 unless the request succeeded)
};
#pragma pack(pop)
static_assert(sizeof(RequestHeader) == 28);
static_assert(sizeof(ReplyHeader) == 16);

// The calling thread's id as frames carry it.
uint64_t CurrentThreadId();

// Connects a stream socket to path; the descriptor, or -1 (errno set).
int Connect(const std::string& path);

// Writes or reads exactly length bytes; false on failure or end of stream.
bool WriteAll(int fd, const void* data, size_t length);
bool ReadAll(int fd, void* data, size_t length);
// Reads at least least and at most capacity bytes with as few recv calls as
// the stream allows; the count read, or -1 on failure or end of stream
// (errno EPIPE).
ssize_t ReadAtLeast(int fd, void* data, size_t least, size_t capacity);

// Sends one request frame; false when it could not be written.
bool SendRequest(int fd, uint32_t code, const void* in, uint32_t inLength, uint32_t outLength,
                 uint64_t threadId);
bool SendCancel(int fd, uint64_t threadId);
// Reads one reply; the bytes that follow go to out (at most outCapacity
// are kept). False on a broken connection or a bad frame.
bool ReadReply(int fd, ReplyHeader& reply, void* out, uint32_t outCapacity);

// One request and its reply on a board connection.
bool Transact(int fd, uint32_t code, const void* in, uint32_t inLength, void* out, uint32_t outLength,
              ReplyHeader& reply);

// Ends a board connection and closes fd once the host has finished with it:
// the host sees the end of the stream (and alerts a request in flight), runs
// the connection's cleanup and close, and only then closes its side, so when
// this returns the board no longer counts the connection as an open handle
// and its threads hold nothing through it. What still arrives is discarded.
// The caller's other threads must no longer read from fd.
void CloseConnection(int fd);

// A control request's answer: its data lines and the final line.
struct ControlReply {
    bool ok = false;
    int error = 0;            // the errno number of an "ERR" line; EPIPE when no answer came
    std::string text;         // the text of an "ERR" line
    std::vector<std::string> lines;
};

// One line request on a connected control socket; with fd >= 0 the
// descriptor travels with the line as SCM_RIGHTS.
ControlReply ControlRequest(int control, const std::string& line, int fd = -1);
// The same on a fresh connection to path, closed afterwards.
ControlReply ControlRequestAt(const std::string& path, const std::string& line);

// Sends data with one descriptor attached; false on failure.
bool SendWithDescriptor(int socket, const void* data, size_t length, int fd);

// A memfd of size bytes, sealed against shrinking, or -1 (errno set).
int CreateSealedMemfd(size_t size, const char* name);

} // namespace platform::hostlink
