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
// The code of a frame that carries a run of byte reads on a board
// connection (ReadRunRequest and the packet as its input): the host makes
// the run's requests one after the other, each as a request of its own, and
// answers them in one reply (ReadRunReply, the last request's output, then
// one data byte of each earlier request).
constexpr uint32_t kReadRunCode = 0xFFFFFFFEu;
// Most requests in one run: the reply stays within kMaxBridgeLength.
constexpr uint32_t kMaxReadRun = 128;
// The code of a frame that carries a run of requests each with a code and
// an input packet of its own on a board connection (RunRequest, then for
// each request its code and packet): made and answered as a run of reads is
// (ReadRunReply, the last request's output, one data byte of each earlier
// request).
constexpr uint32_t kRunCode = 0xFFFFFFFDu;
// The code of a frame that lets a settle time of the board's hardware pass
// (SettleRequest as its input, no output): the host's simulated board takes
// it on its own clock at once, as its busy waits do.
constexpr uint32_t kSettleCode = 0xFFFFFFFCu;
// Most requests in one such run, and the largest packet of each: the frame
// stays within kMaxBridgeLength.
constexpr uint32_t kMaxRun = 7;
constexpr uint32_t kMaxRunPacket = 32;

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
// A run: count (1 to kMaxReadRun) requests of code, the last of them of lastCode instead, each
// with the same input packet. The host stops after the first request that
// does not answer success with its whole packet and the packet's status
// ApiSuccess (a driver status word).
struct ReadRunRequest {
    uint32_t code;
    uint32_t lastCode;
    uint32_t count;
};
// A run of count (1 to kMaxRun) requests, each with its own code and an
// input packet of packetLength (at most kMaxRunPacket) bytes; it stops as a
// run of reads does.
struct RunRequest {
    uint32_t count;
    uint32_t packetLength;
};
struct SettleRequest {
    uint32_t microseconds;
};
// The requests made (the last of them answered in full below), then the
// last one's completion as a reply header would carry it.
struct ReadRunReply {
    uint32_t made;
    uint32_t status;
    uint32_t information;
    uint32_t length; // bytes of the last request's output that follow
};
#pragma pack(pop)
static_assert(sizeof(RequestHeader) == 28);
static_assert(sizeof(ReplyHeader) == 16);
static_assert(sizeof(ReadRunReply) + kMaxLength + kMaxReadRun <= kMaxBridgeLength);
static_assert(sizeof(RunRequest) + kMaxRun * (sizeof(uint32_t) + kMaxRunPacket) <= kMaxBridgeLength);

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

// One run of reads on a board connection (packet: the input packet of
// every request of the run, at most kMaxLength bytes). answer receives the
// run's answer, last the last request's output (answer.length bytes, at
// most kMaxLength) and bytes the data byte of each earlier request
// (answer.made - 1 of them). False on a broken connection or a bad frame;
// a run the host refuses comes back with answer.made 0 and its status in
// answer.status.
bool TransactReadRun(int fd, const ReadRunRequest& run, const void* packet, uint32_t packetLength,
                     ReadRunReply& answer, uint8_t last[kMaxLength], uint8_t bytes[kMaxReadRun]);
// One run of requests of their own codes (codes[i] with the input packet
// packets + i * packetLength), answered as TransactReadRun answers.
bool TransactRun(int fd, uint32_t count, const uint32_t* codes, const void* packets, uint32_t packetLength,
                 ReadRunReply& answer, uint8_t last[kMaxLength], uint8_t bytes[kMaxRun]);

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
