// The driver host as a client sees it: a real orvand process with real
// sockets in a temporary folder, frames and control lines from this
// process and from child processes (other identities).
#include "orvand_harness.hpp"

#include "orvan_ioctl.h"
#include "platform/hostlink.h"
#include "sim_boards.hpp"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <grp.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <fstream>
#include <sstream>
#include <thread>

namespace orvand::test {
namespace {

namespace hl = platform::hostlink;

orvan_ioctl_packet Packet(uint32_t kind)
{
    orvan_ioctl_packet p;
    std::memset(&p, 0, sizeof p);
    p.kind = kind;
    return p;
}

orvan_ioctl_packet Values(uint32_t v0, uint32_t v1 = 0)
{
    orvan_ioctl_packet p = Packet(IOCTL_DATA_VALUES);
    p.data.values[0] = v0;
    p.data.values[1] = v1;
    return p;
}

orvan_ioctl_packet Bar(uint32_t bar, uint32_t offset, uint32_t value = 0)
{
    orvan_ioctl_packet p = Packet(IOCTL_DATA_BAR);
    p.data.bar.bar = bar;
    p.data.bar.offset = offset;
    p.data.bar.value = value;
    return p;
}

orvan_ioctl_packet Param(uint32_t id, uint32_t value = 0)
{
    orvan_ioctl_packet p = Packet(IOCTL_DATA_PARAM);
    p.data.param.id = id;
    p.data.param.value = value;
    return p;
}

orvan_ioctl_packet Memory(uintptr_t address, uint32_t scan, uint32_t block, uint32_t count)
{
    orvan_ioctl_packet p = Packet(IOCTL_DATA_USER_MEMORY);
    p.data.memory.address = address;
    p.data.memory.scanSize = scan;
    p.data.memory.blockSize = block;
    p.data.memory.blockCount = count;
    return p;
}

// One board connection; requests as a given frame thread id.
class Board {
public:
    explicit Board(const std::string& path) : fd_(hl::Connect(path)) {}
    ~Board()
    {
        if (fd_ >= 0)
            close(fd_);
    }
    // Closes as the device API does: returns once the host is done with it.
    void Close()
    {
        if (fd_ >= 0)
            hl::CloseConnection(fd_);
        fd_ = -1;
    }
    int Fd() const { return fd_; }
    // The reply's status; the packet is replaced by what came back.
    hl::ReplyHeader Send(uint32_t code, orvan_ioctl_packet& packet, uint64_t tid = 1)
    {
        hl::ReplyHeader reply{};
        reply.status = 0xFFFFFFFF;
        if (!hl::SendRequest(fd_, code, &packet, sizeof packet, sizeof packet, tid) ||
            !hl::ReadReply(fd_, reply, &packet, sizeof packet))
            reply.magic = 0;
        return reply;
    }
    // The packet's own status of a served request.
    uint32_t Serve(uint32_t code, orvan_ioctl_packet packet, uint64_t tid = 1, orvan_ioctl_packet* out = nullptr)
    {
        const hl::ReplyHeader reply = Send(code, packet, tid);
        if (out)
            *out = packet;
        return reply.magic == hl::kReplyMagic && reply.status == 0 ? packet.status : 0xFFFFFFFF;
    }

private:
    int fd_;
};

// A ring of the client in a sealed memfd registered with the host.
struct Ring {
    Ring(int control, size_t bytes) : size(bytes)
    {
        fd = hl::CreateSealedMemfd(bytes, "test-ring");
        data = static_cast<uint8_t*>(mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0));
        registered = hl::ControlRequest(control, "REGISTER " + std::to_string(Address()) + " " + std::to_string(bytes), fd);
    }
    ~Ring()
    {
        munmap(data, size);
        close(fd);
    }
    uintptr_t Address() const { return reinterpret_cast<uintptr_t>(data); }
    size_t size;
    int fd;
    uint8_t* data;
    hl::ControlReply registered;
};

class HostTest : public ::testing::Test {
protected:
    void Start(const std::string& topology, std::vector<std::string> extra = {"--trace", "7"})
    {
        host = std::make_unique<HostProcess>(folder, topology, std::move(extra));
        ASSERT_TRUE(host->Started()) << host->Log();
        control = hl::Connect(host->Socket("ctl"));
        ASSERT_GE(control, 0);
    }
    void TearDown() override
    {
        if (control >= 0)
            close(control);
    }
    hl::ControlReply Ctl(const std::string& line) { return hl::ControlRequest(control, line); }
    std::string StopAndLog()
    {
        EXPECT_EQ(host->Stop(), 0) << host->Log();
        return host->Log();
    }

    TempFolder folder;
    std::unique_ptr<HostProcess> host;
    int control = -1;
};

TEST_F(HostTest, EveryRecognisedBoardGetsA0660SocketOfTheGroupAndTheOthersNone)
{
    Start(TestTopology("one_board.xml"));
    const group* g = getgrnam(PrimaryGroup().c_str());
    ASSERT_NE(g, nullptr);
    for (const char* name : {"ctl", "orvan0"}) {
        struct stat info {};
        ASSERT_EQ(stat(host->Socket(name).c_str(), &info), 0) << name;
        EXPECT_TRUE(S_ISSOCK(info.st_mode));
        EXPECT_EQ(info.st_mode & 07777, 0660u) << name;
        EXPECT_EQ(info.st_gid, g->gr_gid) << name;
    }
    struct stat dir {};
    ASSERT_EQ(stat(host->Dir().c_str(), &dir), 0);
    EXPECT_EQ(dir.st_mode & 07777, 0750u);
    // The device of unknown model took number 1 and has no socket.
    EXPECT_NE(access(host->Socket("orvan1").c_str(), F_OK), 0);
    const hl::ControlReply list = Ctl("LIST");
    ASSERT_TRUE(list.ok);
    EXPECT_EQ(list.lines, std::vector<std::string>{"0"});

    host->Stop();
    EXPECT_NE(access(host->Socket("ctl").c_str(), F_OK), 0) << "sockets unlinked at the stop";
    EXPECT_NE(access(host->Socket("orvan0").c_str(), F_OK), 0);
}

TEST_F(HostTest, AMissingGroupRefusesTheStart)
{
    HostProcess refused(folder, TestTopology("one_board.xml"), {"--group", "orvan-no-such-group-here"});
    EXPECT_FALSE(refused.Started());
    EXPECT_NE(refused.Log().find("group \"orvan-no-such-group-here\" does not exist"), std::string::npos);
}

TEST_F(HostTest, RequestFramesAnswerAsTheDriverAndBadFramesCloseTheConnection)
{
    Start(TestTopology("one_board.xml"));
    {
        Board board(host->Socket("orvan0"));
        orvan_ioctl_packet hello = Packet(IOCTL_DATA_NONE);
        const hl::ReplyHeader reply = board.Send(ORVAN_SAY_HELLO, hello);
        EXPECT_EQ(uint32_t{reply.status}, 0u);
        EXPECT_EQ(uint32_t{reply.information}, 32u);
        EXPECT_EQ(uint32_t{reply.length}, 32u);
        EXPECT_EQ(hello.status, uint32_t{ApiSuccess});

        // 33 bytes in: the driver's size check refuses it, nothing comes back.
        uint8_t in[33] = {};
        ASSERT_TRUE(hl::SendRequest(board.Fd(), ORVAN_SAY_HELLO, in, 33, 32, 1));
        hl::ReplyHeader refused{};
        uint8_t out[64];
        ASSERT_TRUE(hl::ReadReply(board.Fd(), refused, out, sizeof out));
        EXPECT_EQ(refused.status, 0xC0000001u);
        EXPECT_EQ(refused.length, 0u);
    }
    struct Case {
        const char* what;
        hl::RequestHeader header;
    };
    const Case cases[] = {
        {"bad magic", {0x12345678u, hl::kVersion, ORVAN_SAY_HELLO, 32, 32, 1}},
        {"bad version", {hl::kRequestMagic, 9, ORVAN_SAY_HELLO, 32, 32, 1}},
        {"length 65", {hl::kRequestMagic, hl::kVersion, ORVAN_SAY_HELLO, 65, 32, 1}},
    };
    for (const Case& c : cases) {
        Board board(host->Socket("orvan0"));
        orvan_ioctl_packet hello = Packet(IOCTL_DATA_NONE);
        ASSERT_EQ(board.Serve(ORVAN_SAY_HELLO, hello), uint32_t{ApiSuccess});
        ASSERT_TRUE(hl::WriteAll(board.Fd(), &c.header, sizeof c.header));
        char byte;
        EXPECT_EQ(read(board.Fd(), &byte, 1), 0) << c.what << ": the host closes the connection";
    }
    const std::string log = StopAndLog();
    EXPECT_NE(log.find("input buffer size (33)"), std::string::npos) << log;
    const size_t bad = log.find("bad frame (magic 0x12345678");
    ASSERT_NE(bad, std::string::npos) << log;
    EXPECT_NE(log.find("connection closed: file cleanup and close done", bad), std::string::npos);
    EXPECT_NE(log.find("bad frame (in 65, out 32 bytes, at most 64)"), std::string::npos);
}

TEST_F(HostTest, OwnershipFollowsTheProcessNotTheConnection)
{
    const std::string proc = folder.Path() + "/proc";
    const std::string self = proc + "/" + std::to_string(getpid());
    std::filesystem::create_directories(self);
    auto startTime = [&](const char* ticks) {
        std::ofstream(self + "/stat") << getpid() << " (test (x)) S 1 1 1 0 -1 0 0 0 0 0 0 0 0 0 20 0 1 0 " << ticks
                                      << " 0 0\n";
    };
    startTime("1000");
    // Other processes are read from the real /proc: a child gets its own
    // folder entry by link.
    Start(TestTopology("one_board.xml"), {"--trace", "7", "--proc", proc});
    Board first(host->Socket("orvan0"));
    ASSERT_EQ(first.Serve(ORVAN_SYNC_DMA_SET_SCAN_SIZE, Values(64)), uint32_t{ApiSuccess});
    // (Kept open: the cleanup of any connection of the owner drops its ownerships.)
    Board second(host->Socket("orvan0"));
    EXPECT_EQ(second.Serve(ORVAN_SYNC_DMA_SET_SCAN_SIZE, Values(128), 2), uint32_t{ApiSuccess})
        << "a second connection of the owner configures its object";
    // The same pid with another start time is another process.
    startTime("2000");
    {
        Board reused(host->Socket("orvan0"));
        EXPECT_EQ(reused.Serve(ORVAN_SYNC_DMA_SET_SCAN_SIZE, Values(256)), uint32_t{ApiNotOwner});
    }
    startTime("1000");
    // Another process.
    const std::string socket = host->Socket("orvan0");
    const int child = InChild([&] {
        std::filesystem::create_directory_symlink("/proc/" + std::to_string(getpid()),
                                                  proc + "/" + std::to_string(getpid()));
        Board other(socket);
        return other.Serve(ORVAN_SYNC_DMA_SET_SCAN_SIZE, Values(256)) == ApiNotOwner ? 0 : 1;
    });
    EXPECT_EQ(child, 0);
    const std::string log = StopAndLog();
    EXPECT_NE(log.find(": owner 0x"), std::string::npos) << log;
    EXPECT_NE(log.find(", current 0x"), std::string::npos) << log;
}

TEST_F(HostTest, AThreadIdOfAnotherProcessDoesNotOwnItsBus)
{
    Start(TestTopology("one_board.xml"));
    Board board(host->Socket("orvan0"));
    constexpr uint64_t kOwner = 41;
    ASSERT_EQ(board.Serve(ORVAN_I2C_SET_CLOCKSOURCE, Values(10), kOwner), uint32_t{ApiSuccess});
    ASSERT_EQ(board.Serve(ORVAN_I2C_WRITEBYTE_STARTNOSTOP, Values(0xA0), kOwner), uint32_t{ApiSuccess}) << StopAndLog();
    // A second thread of the owner's process does not own it either.
    EXPECT_EQ(board.Serve(ORVAN_I2C_WRITEBYTE_NOSTARTSTOP, Values(0), kOwner + 1), uint32_t{ApiI2CBusNotOwned});
    const std::string socket = host->Socket("orvan0");
    EXPECT_EQ(InChild([&] {
                  Board forged(socket);
                  return forged.Serve(ORVAN_I2C_WRITEBYTE_NOSTARTSTOP, Values(0), kOwner) == ApiI2CBusNotOwned ? 0 : 1;
              }),
              0);
    EXPECT_EQ(board.Serve(ORVAN_I2C_WRITEBYTE_NOSTARTNOSTOP, Values(0), kOwner), uint32_t{ApiSuccess})
        << "the owner's thread still owns its bus";
}

// A board connection's end is complete when its close returns: the host has
// run the file's cleanup and close, so the process's next connection to the
// board meets neither a second open handle (the board reset refuses while
// two are open) nor a late detach of its thread (which would take the bus
// from the thread's transaction on the new connection). Round after round,
// since the old close left it to the host's timing.
TEST_F(HostTest, AClosedConnectionHasLeftTheBoardWhenItsCloseReturns)
{
    Start(TestTopology("one_board.xml"));
    constexpr uint64_t kThread = 7;
    struct Case {
        const char* what;
        std::function<uint32_t(Board&)> next; // the next connection's requests; the last one's status
    };
    const Case cases[] = {
        {"a board reset", [](Board& board) { return board.Serve(ORVAN_PCI_BOARD_RESET, Packet(IOCTL_DATA_NONE)); }},
        {"an I2C transaction of the same thread",
         [](Board& board) {
             uint32_t status = board.Serve(ORVAN_I2C_SET_CLOCKSOURCE, Values(10), kThread);
             if (status == ApiSuccess)
                 status = board.Serve(ORVAN_I2C_WRITEBYTE_STARTNOSTOP, Values(0xA0), kThread);
             // Another request of the thread after its start: it still owns the bus.
             if (status == ApiSuccess)
                 status = board.Serve(ORVAN_I2C_WRITEBYTE_NOSTARTNOSTOP, Values(0), kThread);
             const uint32_t stop = board.Serve(ORVAN_I2C_WRITEBYTE_NOSTARTSTOP, Values(0), kThread);
             return status == ApiSuccess ? stop : status;
         }},
    };
    for (const Case& c : cases) {
        for (int round = 0; round < 50; ++round) {
            Board first(host->Socket("orvan0"));
            ASSERT_EQ(first.Serve(ORVAN_SAY_HELLO, Packet(IOCTL_DATA_NONE), kThread), uint32_t{ApiSuccess});
            first.Close();
            Board next(host->Socket("orvan0"));
            ASSERT_EQ(c.next(next), uint32_t{ApiSuccess}) << c.what << ", round " << round << "\n" << StopAndLog();
            next.Close();
        }
    }
}

// A run of reads in one frame answers as its reads made one at a time: the
// same bytes in order, the last one's full answer, and it stops after the
// first read that does not succeed. Frames the run cannot be made of are
// refused and the connection serves on.
// The reply of a run frame: the run's answer, the last request's packet and
// the data byte of each earlier request; a refused run comes back with
// answer.made 0 and the refusal's status.
bool ReadRunAnswer(int fd, hl::ReadRunReply& answer, orvan_ioctl_packet& last, uint8_t* bytes)
{
    hl::ReplyHeader reply{};
    uint8_t frame[hl::kMaxBridgeLength];
    if (!hl::ReadReply(fd, reply, frame, sizeof frame))
        return false;
    answer = hl::ReadRunReply{};
    if (reply.status != 0) {
        answer.status = reply.status;
        return true;
    }
    std::memcpy(&answer, frame, sizeof answer);
    std::memcpy(&last, frame + sizeof answer, std::min<size_t>(answer.length, sizeof last));
    std::memcpy(bytes, frame + sizeof answer + answer.length, answer.made - 1);
    EXPECT_EQ(reply.length, sizeof answer + answer.length + answer.made - 1);
    return true;
}

TEST_F(HostTest, ARunOfReadsAnswersAsItsReadsOneByOne)
{
    Start(DemoTopology());
    constexpr uint64_t kThread = 9;
    constexpr uint32_t kBytes = 200; // more than one run
    Board board(host->Socket("orvan0"));
    // The base EEPROM's first bytes: a start with the address, then reads.
    auto address = [&](uint64_t tid) {
        return board.Serve(ORVAN_I2C_SET_CLOCKSOURCE, Values(10), tid) == ApiSuccess &&
               board.Serve(ORVAN_I2C_WRITEBYTE_STARTNOSTOP, Values(0xA0), tid) == ApiSuccess &&
               board.Serve(ORVAN_I2C_WRITEBYTE_NOSTARTNOSTOP, Values(0), tid) == ApiSuccess &&
               board.Serve(ORVAN_I2C_WRITEBYTE_NOSTARTNOSTOP, Values(0), tid) == ApiSuccess &&
               board.Serve(ORVAN_I2C_WRITEBYTE_STARTNOSTOP, Values(0xA1), tid) == ApiSuccess;
    };
    ASSERT_TRUE(address(kThread)) << StopAndLog();
    std::vector<uint8_t> single;
    for (uint32_t i = 0; i < kBytes; ++i) {
        orvan_ioctl_packet out{};
        const uint32_t code = i + 1 == kBytes ? ORVAN_I2C_READBYTE_NOSTARTSTOP : ORVAN_I2C_READBYTE_NOSTARTNOSTOP;
        ASSERT_EQ(board.Serve(code, Values(0), kThread, &out), uint32_t{ApiSuccess}) << i;
        single.push_back(static_cast<uint8_t>(out.data.values[0]));
    }
    ASSERT_NE(std::count(single.begin(), single.end(), single[0]), static_cast<long>(kBytes))
        << "the image's bytes differ, so their order shows";

    // The same reads in two runs, as frames of the thread.
    ASSERT_TRUE(address(kThread));
    const orvan_ioctl_packet input = Values(0);
    auto run = [&](uint32_t code, uint32_t lastCode, uint32_t count, hl::ReadRunReply& answer,
                   orvan_ioctl_packet& last, uint8_t* bytes, uint64_t tid) {
        const hl::ReadRunRequest request{code, lastCode, count};
        uint8_t in[sizeof request + sizeof input];
        std::memcpy(in, &request, sizeof request);
        std::memcpy(in + sizeof request, &input, sizeof input);
        return hl::SendRequest(board.Fd(), hl::kReadRunCode, in, sizeof in, sizeof input, tid) &&
               ReadRunAnswer(board.Fd(), answer, last, bytes);
    };
    std::vector<uint8_t> runs(kBytes);
    hl::ReadRunReply answer{};
    orvan_ioctl_packet last{};
    ASSERT_TRUE(run(ORVAN_I2C_READBYTE_NOSTARTNOSTOP, ORVAN_I2C_READBYTE_NOSTARTNOSTOP, hl::kMaxReadRun, answer, last,
                    runs.data(), kThread));
    EXPECT_EQ(answer.made, hl::kMaxReadRun);
    EXPECT_EQ(answer.status, 0u);
    EXPECT_EQ(answer.length, uint32_t{sizeof last});
    EXPECT_EQ(last.status, uint32_t{ApiSuccess});
    runs[hl::kMaxReadRun - 1] = static_cast<uint8_t>(last.data.values[0]);
    const uint32_t rest = kBytes - hl::kMaxReadRun;
    ASSERT_TRUE(run(ORVAN_I2C_READBYTE_NOSTARTNOSTOP, ORVAN_I2C_READBYTE_NOSTARTSTOP, rest, answer, last,
                    runs.data() + hl::kMaxReadRun, kThread));
    EXPECT_EQ(answer.made, rest);
    EXPECT_EQ(last.status, uint32_t{ApiSuccess});
    runs[kBytes - 1] = static_cast<uint8_t>(last.data.values[0]);
    EXPECT_EQ(runs, single);
    // The run's stop ended the transaction: the bus is free for a new start.
    EXPECT_TRUE(address(kThread));

    // Another thread does not own the bus: its run stops after the first
    // read, answered as that read alone is.
    orvan_ioctl_packet alone{};
    const uint32_t refused = board.Serve(ORVAN_I2C_READBYTE_NOSTARTNOSTOP, Values(0), kThread + 1, &alone);
    ASSERT_NE(refused, uint32_t{ApiSuccess});
    uint8_t unused[hl::kMaxReadRun];
    ASSERT_TRUE(run(ORVAN_I2C_READBYTE_NOSTARTNOSTOP, ORVAN_I2C_READBYTE_NOSTARTSTOP, 5, answer, last, unused,
                    kThread + 1));
    EXPECT_EQ(answer.made, 1u);
    EXPECT_EQ(answer.status, 0u);
    EXPECT_EQ(last.status, refused);
    EXPECT_EQ(std::memcmp(&last, &alone, sizeof last), 0);

    // Runs that cannot be made are refused whole; the connection serves on.
    for (const uint32_t count : {0u, hl::kMaxReadRun + 1}) {
        ASSERT_TRUE(run(ORVAN_I2C_READBYTE_NOSTARTNOSTOP, ORVAN_I2C_READBYTE_NOSTARTSTOP, count, answer, last, unused,
                        kThread));
        EXPECT_EQ(answer.status, 0xC000000Du) << count;
        EXPECT_EQ(answer.made, 0u) << count;
    }
    EXPECT_EQ(board.Serve(ORVAN_I2C_READBYTE_NOSTARTSTOP, Values(0), kThread), uint32_t{ApiSuccess});
}

// A run of requests of their own codes and packets answers as its requests
// one by one; runs that cannot be made are refused whole.
TEST_F(HostTest, ARunOfRequestsAnswersAsItsRequestsOneByOne)
{
    Start(DemoTopology());
    constexpr uint64_t kThread = 9;
    Board board(host->Socket("orvan0"));
    // The base EEPROM's bytes 16 and 17: the clock source, a start with the
    // address, then two reads, the last with the stop.
    const std::vector<std::pair<uint32_t, orvan_ioctl_packet>> steps = {
        {ORVAN_I2C_SET_CLOCKSOURCE, Values(10)},         {ORVAN_I2C_WRITEBYTE_STARTNOSTOP, Values(0xA0)},
        {ORVAN_I2C_WRITEBYTE_NOSTARTNOSTOP, Values(0)},  {ORVAN_I2C_WRITEBYTE_NOSTARTNOSTOP, Values(16)},
        {ORVAN_I2C_WRITEBYTE_STARTNOSTOP, Values(0xA1)}, {ORVAN_I2C_READBYTE_NOSTARTNOSTOP, Values(0)},
        {ORVAN_I2C_READBYTE_NOSTARTSTOP, Values(0)}};
    ASSERT_EQ(steps.size(), hl::kMaxRun);
    std::vector<orvan_ioctl_packet> single;
    for (const auto& [code, packet] : steps) {
        orvan_ioctl_packet out{};
        ASSERT_EQ(board.Serve(code, packet, kThread, &out), uint32_t{ApiSuccess}) << StopAndLog();
        single.push_back(out);
    }
    auto run = [&](const std::vector<std::pair<uint32_t, orvan_ioctl_packet>>& requests, uint64_t tid,
                   hl::ReadRunReply& answer, orvan_ioctl_packet& last, uint8_t* bytes) {
        std::vector<uint32_t> codes;
        std::vector<orvan_ioctl_packet> packets;
        for (const auto& [code, packet] : requests) {
            codes.push_back(code);
            packets.push_back(packet);
        }
        // Frames carry the thread id of the calling thread: the run is sent
        // by hand to name tid.
        const hl::RunRequest request{static_cast<uint32_t>(codes.size()), sizeof(orvan_ioctl_packet)};
        std::vector<uint8_t> in(sizeof request);
        std::memcpy(in.data(), &request, sizeof request);
        for (size_t i = 0; i < codes.size(); ++i) {
            const auto* code = reinterpret_cast<const uint8_t*>(&codes[i]);
            const auto* packet = reinterpret_cast<const uint8_t*>(&packets[i]);
            in.insert(in.end(), code, code + sizeof codes[i]);
            in.insert(in.end(), packet, packet + sizeof packets[i]);
        }
        return hl::SendRequest(board.Fd(), hl::kRunCode, in.data(), static_cast<uint32_t>(in.size()), sizeof last,
                               tid) &&
               ReadRunAnswer(board.Fd(), answer, last, bytes);
    };
    hl::ReadRunReply answer{};
    orvan_ioctl_packet last{};
    uint8_t bytes[hl::kMaxRun] = {};
    ASSERT_TRUE(run(steps, kThread, answer, last, bytes));
    EXPECT_EQ(answer.made, hl::kMaxRun);
    EXPECT_EQ(answer.status, 0u);
    EXPECT_EQ(answer.length, uint32_t{sizeof last});
    EXPECT_EQ(std::memcmp(&last, &single.back(), sizeof last), 0) << "the last read answers in full";
    for (size_t i = 0; i + 1 < steps.size(); ++i)
        EXPECT_EQ(bytes[i], static_cast<uint8_t>(single[i].data.values[0])) << "request " << i;

    // Another thread does not own the bus: its run stops at its first byte,
    // answered as that byte alone is.
    const std::vector<std::pair<uint32_t, orvan_ioctl_packet>> others = {
        {ORVAN_I2C_READBYTE_NOSTARTNOSTOP, Values(0)}, {ORVAN_I2C_READBYTE_NOSTARTSTOP, Values(0)}};
    orvan_ioctl_packet alone{};
    const uint32_t refused = board.Serve(ORVAN_I2C_READBYTE_NOSTARTNOSTOP, Values(0), kThread + 1, &alone);
    ASSERT_NE(refused, uint32_t{ApiSuccess});
    ASSERT_TRUE(run(others, kThread + 1, answer, last, bytes));
    EXPECT_EQ(answer.made, 1u);
    EXPECT_EQ(answer.status, 0u);
    EXPECT_EQ(std::memcmp(&last, &alone, sizeof last), 0);

    // Frames that do not hold a run are refused whole: no request, too many
    // requests for their input, packets of another size, input of another
    // length. The connection serves on.
    const hl::RunRequest badRuns[] = {{0, sizeof(orvan_ioctl_packet)},
                                      {hl::kMaxRun + 1, sizeof(orvan_ioctl_packet)},
                                      {1, sizeof(orvan_ioctl_packet) / 2},
                                      {2, sizeof(orvan_ioctl_packet)}};
    for (const hl::RunRequest& bad : badRuns) {
        uint8_t in[sizeof bad + sizeof(uint32_t) + sizeof(orvan_ioctl_packet)] = {};
        std::memcpy(in, &bad, sizeof bad);
        hl::ReplyHeader reply{};
        uint8_t frame[hl::kMaxBridgeLength];
        ASSERT_TRUE(hl::SendRequest(board.Fd(), hl::kRunCode, in, sizeof in, sizeof last, kThread) &&
                    hl::ReadReply(board.Fd(), reply, frame, sizeof frame));
        EXPECT_EQ(reply.status, 0xC000000Du) << bad.count << " of " << bad.packetLength;
    }
    EXPECT_EQ(board.Serve(ORVAN_BAR_GET, Bar(1, simpci::BoardLogic::kRun), kThread), uint32_t{ApiSuccess});
}

// A settle time passes on the board's own clock: a running board has
// produced that time's samples when the settle is answered.
TEST_F(HostTest, ASettleTimePassesOnTheBoardsOwnClock)
{
    Start(DemoTopology());
    Board board(host->Socket("orvan1")); // a legacy board, 10,000 packets a second
    ASSERT_EQ(board.Serve(ORVAN_BAR_SET, Bar(1, simpci::BoardLogic::kAdcEnable, 1)), uint32_t{ApiSuccess});
    ASSERT_EQ(board.Serve(ORVAN_BAR_SET, Bar(1, simpci::BoardLogic::kRun, 1)), uint32_t{ApiSuccess});
    auto ready = [&] {
        orvan_ioctl_packet out{};
        EXPECT_EQ(board.Serve(ORVAN_BAR_GET, Bar(0, simpci::LegacyBoard::kBytesReady0), 1, &out),
                  uint32_t{ApiSuccess});
        return out.data.bar.value;
    };
    const uint32_t before = ready();
    const hl::SettleRequest settle{500000};
    hl::ReplyHeader reply{};
    ASSERT_TRUE(hl::Transact(board.Fd(), hl::kSettleCode, &settle, sizeof settle, nullptr, 0, reply));
    EXPECT_EQ(reply.status, 0u);
    EXPECT_EQ(reply.length, 0u);
    // Half a second of 4-byte packets, at least.
    EXPECT_GE(ready() - before, 5000u * 4u);
    // A settle frame of another size is refused.
    const uint8_t wrong[2] = {};
    ASSERT_TRUE(hl::Transact(board.Fd(), hl::kSettleCode, wrong, sizeof wrong, nullptr, 0, reply));
    EXPECT_EQ(reply.status, 0xC000000Du);
    ASSERT_EQ(board.Serve(ORVAN_BAR_SET, Bar(1, simpci::BoardLogic::kRun, 0)), uint32_t{ApiSuccess});
}

// A synchronous run into a registered ring of this process.
class RunTest : public HostTest {
protected:
    static constexpr uint32_t kScan = 64;
    static constexpr uint32_t kBlock = 64;
    static constexpr uint32_t kBlocks = 8;
    static constexpr size_t kBytes = size_t{kScan} * kBlock * kBlocks;

    void StartRun(Board& board, uintptr_t address)
    {
        ASSERT_EQ(board.Serve(ORVAN_SYNC_DMA_BUFFER_INIT, Memory(address, kScan, kBlock, kBlocks)), uint32_t{ApiSuccess});
        ASSERT_EQ(board.Serve(ORVAN_SYNC_DMA_ALLOC, Packet(IOCTL_DATA_NONE)), uint32_t{ApiSuccess});
        ASSERT_EQ(board.Serve(ORVAN_SYNC_DMA_START, Packet(IOCTL_DATA_NONE)), uint32_t{ApiSuccess});
    }
    // Takes scans until count were checked against their counters.
    void TakeScans(Board& board, const Ring& ring, uint32_t count)
    {
        uint64_t expected = 0;
        size_t at = 0;
        while (expected < count) {
            orvan_ioctl_packet reply{};
            ASSERT_EQ(board.Serve(ORVAN_SYNC_BUFFER_WAIT_AVAIL_SAMPLES, Param(0), 1, &reply), uint32_t{ApiSuccess});
            const uint32_t scans = reply.data.param.value;
            for (uint32_t s = 0; s < scans; ++s, ++expected, at = (at + 1) % (kBlock * kBlocks)) {
                uint32_t word0, word5;
                std::memcpy(&word0, ring.data + at * kScan, 4);
                std::memcpy(&word5, ring.data + at * kScan + 20, 4);
                ASSERT_EQ(word0, simpci::PacketWord(expected, 0)) << "scan " << expected;
                ASSERT_EQ(word5, simpci::PacketWord(expected, 5)) << "scan " << expected;
            }
            ASSERT_EQ(board.Serve(ORVAN_SYNC_BUFFER_SET_FREE_SAMPLES, Param(0, scans)), uint32_t{ApiSuccess});
        }
    }
};

TEST_F(RunTest, TheClientReadsTheScansAtItsOwnRingAddress)
{
    Start(TestTopology("one_board.xml"));
    Ring ring(control, kBytes);
    ASSERT_TRUE(ring.registered.ok) << ring.registered.text;
    Board board(host->Socket("orvan0"));
    StartRun(board, ring.Address());
    ASSERT_EQ(board.Serve(ORVAN_BAR_SET, Bar(1, simpci::BoardLogic::kRun, 1)), uint32_t{ApiSuccess});
    TakeScans(board, ring, 3 * kBlock * kBlocks);
    // Unregistered while the run holds it locked: the pages stay the host's
    // until the run ends, and the run goes on.
    EXPECT_TRUE(Ctl("UNREGISTER " + std::to_string(ring.Address())).ok);
    orvan_ioctl_packet reply{};
    EXPECT_EQ(board.Serve(ORVAN_SYNC_BUFFER_WAIT_AVAIL_SAMPLES, Param(0), 1, &reply), uint32_t{ApiSuccess});
    EXPECT_GT(reply.data.param.value, 0u);
    EXPECT_EQ(board.Serve(ORVAN_SYNC_DMA_PARTIAL_CLOSE, Packet(IOCTL_DATA_NONE)), uint32_t{ApiSuccess});
    EXPECT_EQ(board.Serve(ORVAN_SYNC_DMA_BUFFER_INIT, Memory(ring.Address(), kScan, kBlock, kBlocks)), uint32_t{ApiSuccess});
    EXPECT_NE(board.Serve(ORVAN_SYNC_DMA_ALLOC, Packet(IOCTL_DATA_NONE)), uint32_t{ApiSuccess})
        << "an unregistered ring is no longer the driver's to lock";
}

TEST_F(RunTest, MemoryOutsideTheRegionsOrUnsealedIsRefused)
{
    Start(TestTopology("one_board.xml"));
    // Not sealed: could shrink under DMA.
    const int unsealed = memfd_create("unsealed", MFD_CLOEXEC);
    ASSERT_EQ(ftruncate(unsealed, 4096), 0);
    const hl::ControlReply refused = hl::ControlRequest(control, "REGISTER 1048576 4096", unsealed);
    close(unsealed);
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.error, EPERM);
    EXPECT_EQ(Ctl("REGISTER 1048576 4096").error, EINVAL) << "no descriptor passed";

    // An address of this process that no region holds.
    std::vector<uint8_t> plain(kBytes + 4096);
    const uintptr_t address = (reinterpret_cast<uintptr_t>(plain.data()) + 4095) & ~uintptr_t{4095};
    Board board(host->Socket("orvan0"));
    ASSERT_EQ(board.Serve(ORVAN_SYNC_DMA_BUFFER_INIT, Memory(address, kScan, kBlock, kBlocks)), uint32_t{ApiSuccess});
    const uint32_t alloc = board.Serve(ORVAN_SYNC_DMA_ALLOC, Packet(IOCTL_DATA_NONE));
    EXPECT_TRUE(alloc == ApiMemoryError || alloc == ApiAddressConversionError + 4) << alloc;
    EXPECT_NE(StopAndLog().find("outside the process's regions: 0xC0000005"), std::string::npos);
}

TEST_F(RunTest, ACancelEndsTheWaitInFlightAndTheRunGoesOn)
{
    Start(TestTopology("one_board.xml"));
    Ring ring(control, kBytes);
    ASSERT_TRUE(ring.registered.ok);
    Board board(host->Socket("orvan0"));
    StartRun(board, ring.Address());
    // No run bit: the wait has nothing to end it but the cancel.
    orvan_ioctl_packet wait = Param(0);
    ASSERT_TRUE(hl::SendRequest(board.Fd(), ORVAN_SYNC_BUFFER_WAIT_AVAIL_SAMPLES, &wait, sizeof wait, sizeof wait, 1));
    ASSERT_TRUE(hl::SendCancel(board.Fd(), 1));
    hl::ReplyHeader reply{};
    ASSERT_TRUE(hl::ReadReply(board.Fd(), reply, &wait, sizeof wait));
    EXPECT_EQ(wait.status, uint32_t{ApiInterruptedSystemCall});
    ASSERT_EQ(board.Serve(ORVAN_BAR_SET, Bar(1, simpci::BoardLogic::kRun, 1)), uint32_t{ApiSuccess});
    TakeScans(board, ring, kBlock);
}

TEST_F(RunTest, ADisconnectDuringAWaitAlertsItThenDropsTheOwnershipsThenDetaches)
{
    Start(TestTopology("one_board.xml"));
    const std::string socket = host->Socket("orvan0");
    const std::string ctl = host->Socket("ctl");
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    if (child == 0) {
        const int c = hl::Connect(ctl);
        Ring ring(c, kBytes);
        Board board(socket);
        board.Serve(ORVAN_I2C_SET_CLOCKSOURCE, Values(10));
        StartRun(board, ring.Address());
        orvan_ioctl_packet wait = Param(0);
        hl::SendRequest(board.Fd(), ORVAN_SYNC_BUFFER_WAIT_AVAIL_SAMPLES, &wait, sizeof wait, sizeof wait, 1);
        (void)!write(ready[1], "w", 1);
        pause();
        _exit(0);
    }
    char byte;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    // The host goes on serving.
    Board board(socket);
    EXPECT_EQ(board.Serve(ORVAN_SAY_HELLO, Packet(IOCTL_DATA_NONE)), uint32_t{ApiSuccess});
    EXPECT_TRUE(Ctl("LIST").ok);
    const std::string log = StopAndLog();
    const size_t alert = log.find("connection closed: alerting the request in flight");
    const size_t gone = log.find("owner gone", alert == std::string::npos ? 0 : alert);
    const size_t detach = log.find("detaching clocksource owner", gone == std::string::npos ? 0 : gone);
    EXPECT_NE(alert, std::string::npos) << log;
    EXPECT_NE(gone, std::string::npos) << log;
    EXPECT_NE(detach, std::string::npos) << log;
}

TEST_F(HostTest, TheControlSocketAnswersLocationsTheTreeAndTheFilterLists)
{
    const std::string registry = folder.Path() + "/registry";
    Start(DemoTopologyWithoutFilter(folder), {"--registry", registry});
    Board board(host->Socket("orvan0"));
    orvan_ioctl_packet location{};
    ASSERT_EQ(board.Serve(ORVAN_GET_PCI_LOCATION, Packet(IOCTL_DATA_VALUES), 1, &location), uint32_t{ApiSuccess});
    const hl::ControlReply words = Ctl("LOCATION 0");
    ASSERT_TRUE(words.ok);
    ASSERT_EQ(words.lines.size(), 1u);
    uint32_t bus = 0, device = 0;
    std::memcpy(&bus, reinterpret_cast<const uint8_t*>(&location) + 12, 4);
    std::memcpy(&device, reinterpret_cast<const uint8_t*>(&location) + 16, 4);
    EXPECT_EQ(words.lines[0], std::to_string(location.data.values[0]) + " " + std::to_string(bus) + " " +
                                  std::to_string(device) + " " + std::to_string(location.data.values[3]));
    EXPECT_EQ(bus, 6u) << "the demo topology's first board sits on bus 6";

    struct Case {
        const char* request;
        bool ok;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"PARENT 6", true, {"1 0 12D8 E110"}},
        {"PARENT 1", true, {"0 1 8086 3C02"}},
        {"PARENT 0", false, {}},
        {"BRIDGES", true, {}},
        {"DEVICES", true, {"0 PCI\\VEN_12D8&DEV_E110&SUBSYS_00000000&REV_00"}},
        {"GETPROP 0 UpperFilters", true, {"0 "}},
        {"SETPROP 0 UpperFilters 10 7674656e63647276000000", false, {}},
        {"SETPROP 0 UpperFilters 11 7674656e63647276000000", true, {}},
        {"GETPROP 0 UpperFilters", true, {"11 7674656e63647276000000"}},
        {"BRIDGES", true, {}},
        {"RESTART 0", true, {}},
        {"BRIDGES", true, {"1 0 12D8 E110 encbridge0"}},
        {"GETPROP 1 UpperFilters", false, {}},
        {"NONSENSE", false, {}},
    };
    for (const Case& c : cases) {
        const hl::ControlReply reply = Ctl(c.request);
        EXPECT_EQ(reply.ok, c.ok) << c.request << ": " << reply.text;
        EXPECT_EQ(reply.lines, c.lines) << c.request;
    }
    struct stat info {};
    ASSERT_EQ(stat(host->Socket("encbridge0").c_str(), &info), 0) << "the filter's interface is served";
    EXPECT_TRUE(S_ISSOCK(info.st_mode));
    EXPECT_EQ(info.st_mode & 07777, 0660u);
    close(control);
    control = -1;
    host->Stop();

    // The list survives a restart of the host, and the filter is attached at start.
    Start(DemoTopology(), {"--registry", registry});
    const hl::ControlReply kept = Ctl("GETPROP 0 UpperFilters");
    ASSERT_TRUE(kept.ok);
    EXPECT_EQ(kept.lines, std::vector<std::string>{"11 7674656e63647276000000"});
    EXPECT_EQ(Ctl("BRIDGES").lines, std::vector<std::string>{"1 0 12D8 E110 encbridge0"});
    // Without the filter's name the restart takes the interface away.
    EXPECT_TRUE(Ctl("SETPROP 0 UpperFilters 5 6162630000").ok);
    EXPECT_TRUE(Ctl("RESTART 0").ok);
    EXPECT_TRUE(Ctl("BRIDGES").lines.empty());
    EXPECT_NE(access(host->Socket("encbridge0").c_str(), F_OK), 0);
}

// One request on an enclosure bridge's interface socket: the data travel
// in the output buffer both ways.
struct BridgeAnswer {
    bool sent = false;
    hl::ReplyHeader reply{};
    std::vector<uint8_t> out;
};

BridgeAnswer BridgeRequest(int fd, uint32_t code, std::vector<uint8_t> buffer)
{
    BridgeAnswer answer;
    answer.out.assign(buffer.size(), 0);
    answer.sent = hl::Transact(fd, code, buffer.data(), static_cast<uint32_t>(buffer.size()), answer.out.data(),
                               static_cast<uint32_t>(answer.out.size()), answer.reply);
    return answer;
}

uint32_t U32(const std::vector<uint8_t>& bytes, size_t offset)
{
    uint32_t value = 0;
    std::memcpy(&value, bytes.data() + offset, 4);
    return value;
}

TEST_F(HostTest, TheFilteredBridgeAnswersItsRequestsAndPassesTheOthersDown)
{
    const std::string registry = folder.Path() + "/registry";
    Start(DemoTopology(), {"--registry", registry});
    ASSERT_TRUE(Ctl("SETPROP 0 UpperFilters 11 7674656e63647276000000").ok);
    ASSERT_TRUE(Ctl("RESTART 0").ok);
    const int fd = hl::Connect(host->Socket("encbridge0"));
    ASSERT_GE(fd, 0);

    const BridgeAnswer ids = BridgeRequest(fd, 0x80002026u, std::vector<uint8_t>(8));
    ASSERT_TRUE(ids.sent);
    EXPECT_EQ(uint32_t{ids.reply.status}, 0u);
    EXPECT_EQ(U32(ids.out, 0), 0x12D8u);
    EXPECT_EQ(U32(ids.out, 4), 0xE110u);

    // The record of the topology's enclosure: word 1 holds the model's
    // high half, the secondary bus is the bridge's first bus behind it.
    const BridgeAnswer record = BridgeRequest(fd, 0x8000201Eu, std::vector<uint8_t>(264));
    ASSERT_TRUE(record.sent);
    EXPECT_EQ(uint32_t{record.reply.status}, 0u);
    EXPECT_EQ(uint32_t{record.reply.information}, 128u);
    ASSERT_EQ(record.out.size(), 264u);
    EXPECT_EQ(U32(record.out, 0), 0u) << "error flag";
    EXPECT_EQ(record.out[4 + 2] | record.out[4 + 3] << 8, 0x0100) << "EncName 0x01001710, high half";
    EXPECT_EQ(U32(record.out, 260), 2u);

    // A code the filter does not know goes down to the bridge's own driver.
    const BridgeAnswer other = BridgeRequest(fd, 0x80002030u, std::vector<uint8_t>(4));
    ASSERT_TRUE(other.sent);
    EXPECT_EQ(uint32_t{other.reply.status}, 0xC0000010u);
    EXPECT_EQ(uint32_t{other.reply.length}, 0u);

    // Larger than the record: the connection is closed.
    ASSERT_TRUE(hl::SendRequest(fd, 0x8000201Eu, nullptr, 0, 265, 1));
    hl::ReplyHeader none{};
    EXPECT_FALSE(hl::ReadReply(fd, none, nullptr, 0));
    close(fd);
    host->Stop();
    const std::string log = host->Log();
    EXPECT_NE(log.find("at most 264"), std::string::npos) << log;
}

TEST_F(HostTest, FilterListsAreWrittenOnlyByRootOrTheAdminGroup)
{
    const group* nogroup = getgrnam("nogroup");
    if (geteuid() != 0 || !nogroup)
        GTEST_SKIP() << "needs root and the group nogroup to act as another user";
    struct Case {
        std::vector<std::string> options;
        bool allowed;
    };
    const Case cases[] = {
        {{"--group", "nogroup"}, false},
        {{"--group", "nogroup", "--admin-group", "nogroup"}, true},
    };
    for (const Case& c : cases) {
        TempFolder own;
        ASSERT_EQ(chmod(own.Path().c_str(), 0755), 0); // the other user reaches the host's folder
        HostProcess server(own, DemoTopology(), c.options);
        ASSERT_TRUE(server.Started()) << server.Log();
        const std::string ctl = server.Socket("ctl");
        const gid_t gid = nogroup->gr_gid;
        const int answer = InChild([&] {
            if (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(65534) != 0)
                return 100;
            const int fd = hl::Connect(ctl);
            if (fd < 0)
                return 101;
            const hl::ControlReply reply = hl::ControlRequest(fd, "SETPROP 0 UpperFilters 1 00");
            return reply.ok ? 0 : reply.error;
        });
        EXPECT_EQ(answer, c.allowed ? 0 : EACCES) << server.Log();
    }
}

// The host's folder is its own: an existing one of another user, a link,
// a folder others may write to or something that is no folder refuses the
// start and is left as it was; a folder of its own that no one else may
// write to is taken, and one made by the host ends the same.
TEST_F(HostTest, TheHostTakesOnlyAFolderOfItsOwnThatNoOneElseMayWriteTo)
{
    const group* nogroup = getgrnam("nogroup");
    if (geteuid() != 0 || !nogroup)
        GTEST_SKIP() << "needs root and the group nogroup to act as another user";
    const gid_t other = nogroup->gr_gid;
    const group* primary = getgrnam(PrimaryGroup().c_str());
    ASSERT_NE(primary, nullptr);
    const gid_t socketGroup = primary->gr_gid;
    struct Case {
        const char* name;
        // Makes the host's folder (or what stands at its name) in shared,
        // a folder every user may make entries in, as /tmp.
        std::function<void(const std::string& shared, const std::string& dir)> prepare;
        const char* refusal; // nullptr: the host starts
    };
    // A child of uid 65534 makes what stands at the name.
    const auto asOther = [&](const std::function<int()>& make) {
        return InChild([&] {
            if (setgroups(0, nullptr) != 0 || setgid(other) != 0 || setuid(65534) != 0)
                return 100;
            return make();
        });
    };
    const Case cases[] = {
        {"another user's folder with a socket of its own in it",
         [&](const std::string&, const std::string& dir) {
             ASSERT_EQ(asOther([&] {
                           if (mkdir(dir.c_str(), 0755) != 0)
                               return 1;
                           const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
                           sockaddr_un address{};
                           address.sun_family = AF_UNIX;
                           std::snprintf(address.sun_path, sizeof address.sun_path, "%s/orvan0", dir.c_str());
                           return fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 ? 0 : 2;
                       }),
                       0);
         },
         "a folder of uid 65534"},
        {"another user's link to a folder of root's",
         [&](const std::string& shared, const std::string& dir) {
             const std::string secret = shared + "/../secret";
             ASSERT_EQ(mkdir(secret.c_str(), 0700), 0);
             ASSERT_EQ(asOther([&] { return symlink(secret.c_str(), dir.c_str()) == 0 ? 0 : 1; }), 0);
         },
         "a symbolic link"},
        {"root's folder every user may write to",
         [&](const std::string&, const std::string& dir) {
             ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
             ASSERT_EQ(chmod(dir.c_str(), 01777), 0);
         },
         "mode 1777"},
        {"root's folder its group may write to",
         [&](const std::string&, const std::string& dir) {
             ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
             ASSERT_EQ(chown(dir.c_str(), 0, other), 0);
             ASSERT_EQ(chmod(dir.c_str(), 0770), 0);
         },
         "mode 770"},
        {"a file", [&](const std::string&, const std::string& dir) { std::ofstream(dir) << "x"; }, "not a folder"},
        {"root's own folder", [&](const std::string&, const std::string& dir) { ASSERT_EQ(mkdir(dir.c_str(), 0755), 0); },
         nullptr},
        {"no folder yet", [&](const std::string&, const std::string&) {}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder own;
        const std::string shared = own.Path() + "/shared";
        ASSERT_EQ(mkdir(shared.c_str(), 0700), 0);
        ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
        ASSERT_EQ(chmod(own.Path().c_str(), 0755), 0);
        const std::string dir = shared + "/orvan";
        c.prepare(shared, dir);
        struct stat before {};
        lstat(dir.c_str(), &before);
        struct stat secretBefore {};
        const bool hasSecret = stat((own.Path() + "/secret").c_str(), &secretBefore) == 0;
        HostProcess server(own, TestTopology("one_board.xml"), {"--dir", dir});
        if (c.refusal) {
            EXPECT_FALSE(server.Started());
            const std::string log = server.Log();
            EXPECT_NE(log.find(dir + ": "), std::string::npos) << log;
            EXPECT_NE(log.find(c.refusal), std::string::npos) << log;
            EXPECT_NE(log.find("refused"), std::string::npos) << log;
            // What stood at the name is as it was.
            struct stat after {};
            ASSERT_EQ(lstat(dir.c_str(), &after), 0);
            EXPECT_EQ(after.st_uid, before.st_uid);
            EXPECT_EQ(after.st_gid, before.st_gid);
            EXPECT_EQ(after.st_mode, before.st_mode);
            if (hasSecret) {
                struct stat secretAfter {};
                ASSERT_EQ(stat((own.Path() + "/secret").c_str(), &secretAfter), 0);
                EXPECT_EQ(secretAfter.st_mode & 07777, 0700u);
                EXPECT_EQ(secretAfter.st_gid, secretBefore.st_gid);
                EXPECT_FALSE(std::filesystem::exists(own.Path() + "/secret/ctl"));
            }
            continue;
        }
        ASSERT_TRUE(server.Started()) << server.Log();
        struct stat info {};
        ASSERT_EQ(lstat(dir.c_str(), &info), 0);
        EXPECT_TRUE(S_ISDIR(info.st_mode));
        EXPECT_EQ(info.st_uid, 0u);
        EXPECT_EQ(info.st_gid, socketGroup);
        EXPECT_EQ(info.st_mode & 07777, 0750u);
        // Every entry is the host's, and no other user may add one.
        for (const auto& entry : std::filesystem::directory_iterator(dir)) {
            struct stat e {};
            ASSERT_EQ(lstat(entry.path().c_str(), &e), 0);
            EXPECT_EQ(e.st_uid, 0u) << entry.path();
        }
        EXPECT_TRUE(std::filesystem::exists(dir + "/ctl"));
        EXPECT_EQ(asOther([&] { return mkdir((dir + "/x").c_str(), 0755) == 0 ? 0 : errno; }), EACCES);
        const int ctl = hl::Connect(dir + "/ctl");
        ASSERT_GE(ctl, 0);
        EXPECT_TRUE(hl::ControlRequest(ctl, "LIST").ok);
        close(ctl);
        EXPECT_EQ(server.Stop(), 0);
        EXPECT_FALSE(std::filesystem::exists(dir + "/ctl")) << "the sockets are removed at the stop";
    }
}

// ---- Bounded state, limits and rights -------------------------------------------------

// The host's bookkeeping as its COUNTS line reports it.
std::map<std::string, uint64_t> Counts(int control)
{
    std::map<std::string, uint64_t> counts;
    const hl::ControlReply reply = hl::ControlRequest(control, "COUNTS");
    for (const std::string& line : reply.lines) {
        const size_t space = line.find(' ');
        counts[line.substr(0, space)] = std::stoull(line.substr(space + 1));
    }
    return counts;
}

// The counts once they are what the condition wants (readers end after the
// peer's close), bounded so that a leak fails instead of hanging.
template <class Condition>
std::map<std::string, uint64_t> CountsOnce(int control, Condition condition)
{
    std::map<std::string, uint64_t> counts = Counts(control);
    for (int i = 0; i < 5000 && !condition(counts); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        counts = Counts(control);
    }
    return counts;
}

uint32_t Hello(Board& board, uint64_t tid = 1)
{
    return board.Serve(ORVAN_SAY_HELLO, Packet(IOCTL_DATA_NONE), tid);
}

// ---- Waits that do not hold the board --------------------------------------------------

// A board connection whose replies fail after a minute instead of hanging,
// for tests where an old fault would hold the board for ever.
void BoundReplies(const Board& board)
{
    const timeval limit{60, 0};
    setsockopt(board.Fd(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
}

// Process A owns the EEPROM bus and sleeps; process B asks for the clock
// source and waits in the board's manual queue. A's next byte and a third
// connection's hello are served while B waits, A's stop ends the wait, and
// B then owns the clock source and takes the bus.
TEST_F(HostTest, AWaitForTheBusHoldsNeitherTheOwnersStopNorOtherConnections)
{
    Start(TestTopology("one_board.xml"));
    const std::string socket = host->Socket("orvan0");
    Board a(socket);
    BoundReplies(a);
    ASSERT_EQ(a.Serve(ORVAN_I2C_SET_CLOCKSOURCE, Values(10)), uint32_t{ApiSuccess});
    ASSERT_EQ(a.Serve(ORVAN_I2C_WRITEBYTE_STARTNOSTOP, Values(0xA0)), uint32_t{ApiSuccess});
    int report[2];
    ASSERT_EQ(pipe(report), 0);
    const pid_t child = fork();
    if (child == 0) {
        Board b(socket);
        BoundReplies(b);
        orvan_ioctl_packet clock{};
        uint32_t words[3] = {};
        words[0] = b.Serve(ORVAN_I2C_SET_CLOCKSOURCE, Values(10), 1, &clock);
        words[1] = clock.data.values[1];
        words[2] = b.Serve(ORVAN_I2C_WRITEBYTE_STARTNOSTOP, Values(0xA0));
        b.Serve(ORVAN_I2C_WRITEBYTE_NOSTARTSTOP, Values(0));
        _exit(write(report[1], words, sizeof words) == sizeof words ? 0 : 1);
    }
    close(report[1]);
    auto counts = CountsOnce(control, [](const auto& c) { return c.at("waiting") == 1; });
    ASSERT_EQ(counts.at("waiting"), 1u) << "B's request waits in the manual queue";
    EXPECT_EQ(a.Serve(ORVAN_I2C_WRITEBYTE_NOSTARTNOSTOP, Values(0)), uint32_t{ApiSuccess});
    {
        Board third(socket);
        BoundReplies(third);
        EXPECT_EQ(Hello(third, 5), uint32_t{ApiSuccess});
    }
    EXPECT_EQ(Counts(control).at("waiting"), 1u) << "B still waits while A holds the bus";
    EXPECT_EQ(a.Serve(ORVAN_I2C_WRITEBYTE_NOSTARTSTOP, Values(0)), uint32_t{ApiSuccess}) << "A's stop is served";
    uint32_t words[3] = {};
    EXPECT_EQ(read(report[0], words, sizeof words), static_cast<ssize_t>(sizeof words));
    int status = -1;
    waitpid(child, &status, 0);
    close(report[0]);
    EXPECT_EQ(words[0], uint32_t{ApiSuccess}) << "B owns the clock source";
    EXPECT_EQ(words[1], 1u) << "B slept once";
    EXPECT_EQ(words[2], uint32_t{ApiSuccess}) << "B then owns the bus";
    EXPECT_EQ(CountsOnce(control, [](const auto& c) { return c.at("waiting") == 0; }).at("waiting"), 0u);
}

// A process's wait for a data block does not delay another process's
// requests on the same board; the cancel then ends the wait.
TEST_F(RunTest, AWaitForADataBlockDoesNotDelayAnotherProcess)
{
    Start(TestTopology("one_board.xml"));
    Ring ring(control, kBytes);
    ASSERT_TRUE(ring.registered.ok);
    Board board(host->Socket("orvan0"));
    BoundReplies(board);
    StartRun(board, ring.Address());
    // No run bit: nothing but the cancel ends the wait.
    orvan_ioctl_packet wait = Param(0);
    ASSERT_TRUE(hl::SendRequest(board.Fd(), ORVAN_SYNC_BUFFER_WAIT_AVAIL_SAMPLES, &wait, sizeof wait, sizeof wait, 1));
    ASSERT_EQ(CountsOnce(control, [](const auto& c) { return c.at("waiting") == 1; }).at("waiting"), 1u);
    const std::string socket = host->Socket("orvan0");
    EXPECT_EQ(InChild([&] {
                  Board other(socket);
                  BoundReplies(other);
                  for (int i = 0; i < 20; ++i)
                      if (Hello(other, 9) != ApiSuccess ||
                          other.Serve(ORVAN_BAR_GET, Bar(1, simpci::BoardLogic::kRun)) != ApiSuccess)
                          return 1;
                  return 0;
              }),
              0);
    EXPECT_EQ(Counts(control).at("waiting"), 1u) << "the wait goes on meanwhile";
    ASSERT_TRUE(hl::SendCancel(board.Fd(), 1));
    hl::ReplyHeader reply{};
    ASSERT_TRUE(hl::ReadReply(board.Fd(), reply, &wait, sizeof wait));
    EXPECT_EQ(wait.status, uint32_t{ApiInterruptedSystemCall});
}

// Thread records live as long as a connection that used them, and nothing
// stays behind a closed connection: 10,000 connections and 100,000 thread
// ids later the counts are back where they started.
TEST_F(HostTest, StateIsFreedWithItsConnection)
{
    Start(TestTopology("one_board.xml"), {});
    const std::map<std::string, uint64_t> start = Counts(control);
    ASSERT_EQ(start.at("connections"), 1u) << "the control connection";
    {
        Board board(host->Socket("orvan0"));
        ASSERT_EQ(Hello(board), uint32_t{ApiSuccess});
        // Cancel frames name no thread: they leave no record.
        for (uint64_t tid = 1000; tid < 100000; ++tid)
            ASSERT_TRUE(hl::SendRequest(board.Fd(), hl::kCancelCode, nullptr, 0, 0, tid));
        for (uint64_t tid = 100000; tid < 101000; ++tid)
            ASSERT_EQ(Hello(board, tid), uint32_t{ApiSuccess}) << tid;
        const auto open = Counts(control);
        EXPECT_EQ(open.at("threads"), 1001u);
        EXPECT_EQ(open.at("host-threads"), 1001u);
        EXPECT_EQ(open.at("connections"), 2u);
    }
    for (int n = 0; n < 10000; ++n) {
        Board board(host->Socket("orvan0"));
        ASSERT_EQ(Hello(board, 7 + static_cast<uint64_t>(n % 3)), uint32_t{ApiSuccess}) << n;
    }
    const auto end = CountsOnce(control, [&](const auto& counts) { return counts == start; });
    EXPECT_EQ(end, start);
    EXPECT_EQ(start.at("threads"), 0u);
    EXPECT_EQ(start.at("host-threads"), 0u);
}

// Each limit refuses with its error and a log line; the host goes on
// serving another process.
TEST_F(HostTest, LimitsRefuseAndTheHostServesOn)
{
    struct Case {
        const char* name;
        std::vector<std::string> options;
        const char* logged;
    };
    const Case cases[] = {
        {"connections of a process", {"--max-connections-per-process", "3"}, "the process has 3 connections (at most 3)"},
        {"connections in total", {"--max-connections", "3"}, "3 connections are open (at most 3)"},
        {"regions of a process", {"--max-regions-per-process", "2"}, "registration of pid"},
        {"region bytes of a process", {"--max-region-bytes-per-process", "12288"}, "registration of pid"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder own;
        HostProcess server(own, TestTopology("one_board.xml"), c.options);
        ASSERT_TRUE(server.Started()) << server.Log();
        const int ctl = hl::Connect(server.Socket("ctl"));
        ASSERT_GE(ctl, 0);
        std::vector<std::unique_ptr<Board>> held;
        std::vector<std::unique_ptr<Ring>> rings;
        int refusals = 0;
        for (int n = 0; n < 6; ++n) {
            if (c.options[0].find("region") != std::string::npos) {
                rings.push_back(std::make_unique<Ring>(ctl, 8192));
                if (!rings.back()->registered.ok) {
                    EXPECT_EQ(rings.back()->registered.error, ENOSPC) << rings.back()->registered.text;
                    ++refusals;
                }
            } else {
                held.push_back(std::make_unique<Board>(server.Socket("orvan0")));
                if (Hello(*held.back()) != uint32_t{ApiSuccess})
                    ++refusals;
            }
        }
        EXPECT_GT(refusals, 0);
        EXPECT_LT(refusals, 6);
        // Another process is served all the same.
        const std::string socket = server.Socket("orvan0");
        const bool perProcess = c.options[0] != "--max-connections";
        if (perProcess) {
            EXPECT_EQ(InChild([&] {
                          Board board(socket);
                          return Hello(board) == uint32_t{ApiSuccess} ? 0 : 1;
                      }),
                      0);
        } else {
            held.clear();
            EXPECT_EQ(CountsOnce(ctl, [](const auto& counts) { return counts.at("connections") == 1; }).at("connections"),
                      1u);
            Board again(socket);
            EXPECT_EQ(Hello(again), uint32_t{ApiSuccess}) << "served again once connections closed";
        }
        close(ctl);
        EXPECT_EQ(server.Stop(), 0) << "the host ran on and stopped cleanly";
        EXPECT_NE(server.Log().find(c.logged), std::string::npos) << server.Log();
    }
}

// A process of another user that takes something of the host (hold
// returns how much it got, keeping what it took in kept) and holds it until
// it is let go (at destruction). A process holds the release pipes of
// those made before it: the newest goes first.
class HeldByOtherUser {
public:
    using Hold = std::function<int(std::vector<std::shared_ptr<void>>& kept)>;
    HeldByOtherUser(uid_t uid, gid_t gid, const Hold& hold)
    {
        int served[2], release[2];
        if (pipe(served) != 0 || pipe(release) != 0)
            return;
        pid_ = fork();
        if (pid_ == 0) {
            close(served[0]);
            close(release[1]);
            if (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0)
                _exit(100);
            std::vector<std::shared_ptr<void>> kept;
            const int count = hold(kept);
            char byte;
            if (write(served[1], &count, sizeof count) != sizeof count || read(release[0], &byte, 1) < 0)
                _exit(101);
            _exit(0);
        }
        close(served[1]);
        close(release[0]);
        release_ = release[1];
        if (read(served[0], &served_, sizeof served_) != sizeof served_)
            served_ = -1;
        close(served[0]);
    }
    ~HeldByOtherUser()
    {
        if (release_ >= 0)
            close(release_);
        if (pid_ > 0)
            waitpid(pid_, nullptr, 0);
    }
    HeldByOtherUser(const HeldByOtherUser&) = delete;
    HeldByOtherUser& operator=(const HeldByOtherUser&) = delete;
    int Served() const { return served_; }

private:
    pid_t pid_ = -1;
    int release_ = -1;
    int served_ = -1;
};

// Connections to a socket, each with a hello.
struct HeldConnections : HeldByOtherUser {
    HeldConnections(uid_t uid, gid_t gid, const std::string& socket, int tries)
        : HeldByOtherUser(uid, gid, [&](std::vector<std::shared_ptr<void>>& kept) {
              int count = 0;
              for (int n = 0; n < tries; ++n) {
                  auto board = std::make_shared<Board>(socket);
                  count += Hello(*board) == uint32_t{ApiSuccess} ? 1 : 0;
                  kept.push_back(board);
              }
              return count;
          })
    {
    }
};

// Regions of a page each, registered on one control connection.
struct HeldRegions : HeldByOtherUser {
    HeldRegions(uid_t uid, gid_t gid, const std::string& control, int tries)
        : HeldByOtherUser(uid, gid, [&](std::vector<std::shared_ptr<void>>& kept) {
              const int ctl = hl::Connect(control);
              if (ctl < 0)
                  return 0;
              kept.push_back(std::shared_ptr<void>(nullptr, [ctl](void*) { close(ctl); }));
              int count = 0;
              for (int n = 0; n < tries; ++n) {
                  auto ring = std::make_shared<Ring>(ctl, 4096);
                  count += ring->registered.ok ? 1 : 0;
                  kept.push_back(ring);
              }
              return count;
          })
    {
    }
};

// One user's processes together stay below the total: another user of the
// group is still served up to the users' share, root's control connection
// passes the total and root's board connections have the part kept for
// root.
TEST_F(HostTest, OneUsersProcessesLeaveRoomForOtherUsersAndRootsControlConnection)
{
    const group* nogroup = getgrnam("nogroup");
    if (geteuid() != 0 || !nogroup)
        GTEST_SKIP() << "needs root and the group nogroup to act as other users";
    const gid_t gid = nogroup->gr_gid;
    TempFolder own;
    ASSERT_EQ(chmod(own.Path().c_str(), 0755), 0); // the other users reach the host's folder
    HostProcess server(own, TestTopology("one_board.xml"),
                       {"--group", "nogroup", "--max-connections", "7", "--root-connections", "2",
                        "--max-connections-per-user", "3"});
    ASSERT_TRUE(server.Started()) << server.Log();
    const std::string socket = server.Socket("orvan0");
    {
        HeldConnections first(65534, gid, socket, 2);
        EXPECT_EQ(first.Served(), 2);
        HeldConnections second(65534, gid, socket, 3);
        EXPECT_EQ(second.Served(), 1) << "the user's third connection, in whichever process";
        HeldConnections other(65533, gid, socket, 3);
        EXPECT_EQ(other.Served(), 2) << "another user, up to the users' share of 5";

        const int ctl = hl::Connect(server.Socket("ctl"));
        ASSERT_GE(ctl, 0);
        EXPECT_EQ(Counts(ctl).at("connections"), 6u);
        Board board(socket);
        EXPECT_EQ(Hello(board), uint32_t{ApiSuccess}) << "root's board connection in the part kept for root";
        const auto counts = Counts(ctl);
        EXPECT_EQ(counts.at("connections"), 7u);
        EXPECT_EQ(counts.at("processes"), 4u);
        const int ctl2 = hl::Connect(server.Socket("ctl"));
        ASSERT_GE(ctl2, 0);
        EXPECT_EQ(Counts(ctl2).at("connections"), 8u) << "root's control connection beyond the total";
        close(ctl2);
        // The host ends ctl2 on its own thread: the refusal below is counted
        // at the total once that end is through.
        for (int n = 0; n < 1000 && Counts(ctl).at("connections") != 7u; ++n)
            usleep(10000);
        ASSERT_EQ(Counts(ctl).at("connections"), 7u);
        Board beyond(socket);
        EXPECT_NE(Hello(beyond), uint32_t{ApiSuccess}) << "root's board connections stop at the total";
        close(ctl);
    }
    EXPECT_EQ(server.Stop(), 0);
    const std::string log = server.Log();
    EXPECT_NE(log.find("user 65534 has 3 connections (at most 3)"), std::string::npos) << log;
    EXPECT_NE(log.find("the users have 5 connections (at most 5, 2 kept for root)"), std::string::npos) << log;
    EXPECT_NE(log.find("7 connections are open (at most 7)"), std::string::npos) << log;
}

// Many processes of the group's users, each within its own limits, take
// what they can of the connections or of the regions: with the limits the
// host chooses, root still lists the boards, opens one and registers its
// memory, and the users together hold no more than their share.
TEST_F(HostTest, MembersProcessesCannotKeepRootsStartFromTheBoards)
{
    const group* nogroup = getgrnam("nogroup");
    if (geteuid() != 0 || !nogroup)
        GTEST_SKIP() << "needs root and the group nogroup to act as other users";
    const gid_t gid = nogroup->gr_gid;
    struct Case {
        const char* name;
        bool regions; // the processes take regions, else board connections
        const char* refusal;
    };
    for (const Case& c : {Case{"connections", false, "the users have 60 connections (at most 60, 4 kept for root)"},
                          Case{"regions", true, "the users have 60 regions (at most 60, 4 kept for root)"}}) {
        SCOPED_TRACE(c.name);
        TempFolder own;
        ASSERT_EQ(chmod(own.Path().c_str(), 0755), 0);
        // Totals of 64: the host keeps 4 of each for root and divides the
        // other 60 among the group's users.
        HostProcess server(own, TestTopology("one_board.xml"),
                           {"--group", "nogroup", "--max-connections", "64", "--max-regions", "64",
                            "--max-connections-per-process", "4", "--max-regions-per-process", "4"});
        ASSERT_TRUE(server.Started()) << server.Log();
        const std::string limits = server.Log();
        EXPECT_NE(limits.find("orvand: limits: connections 64 in total, 4 of them kept for root"), std::string::npos)
            << limits;
        // Each user's share: the 60 divided among the group's users.
        const size_t from = c.regions ? limits.find("; regions") : limits.find("orvand: limits: ");
        ASSERT_NE(from, std::string::npos) << limits;
        const size_t at = limits.find("kept for root, ", from);
        ASSERT_NE(at, std::string::npos) << limits;
        const size_t perUser = std::stoul(limits.substr(at + std::strlen("kept for root, ")));
        EXPECT_LE(perUser, 60u);
        int held = 0;
        {
            std::vector<std::unique_ptr<HeldConnections>> boards;
            std::vector<std::unique_ptr<HeldRegions>> regions;
            for (int n = 0; n < 20; ++n) {
                const uid_t uid = n % 2 ? 65533 : 65534;
                if (c.regions) {
                    regions.push_back(std::make_unique<HeldRegions>(uid, gid, server.Socket("ctl"), 4));
                    held += std::max(regions.back()->Served(), 0);
                } else {
                    boards.push_back(std::make_unique<HeldConnections>(uid, gid, server.Socket("orvan0"), 4));
                    held += std::max(boards.back()->Served(), 0);
                }
            }
            // Two users of 40 tries each, at most their own share each.
            EXPECT_EQ(static_cast<size_t>(held), std::min<size_t>(60, 2 * std::min<size_t>(40, perUser)))
                << "the users' share, and no more";
            // Root's start: the list of boards, an open of each, its ring.
            const int ctl = hl::Connect(server.Socket("ctl"));
            ASSERT_GE(ctl, 0);
            const hl::ControlReply list = hl::ControlRequest(ctl, "LIST");
            EXPECT_TRUE(list.ok);
            EXPECT_EQ(list.lines, std::vector<std::string>{"0"});
            Board board(server.Socket("orvan0"));
            EXPECT_EQ(Hello(board), uint32_t{ApiSuccess}) << server.Log();
            Ring ring(ctl, 8192);
            EXPECT_TRUE(ring.registered.ok) << ring.registered.text;
            close(ctl);
            // The newest first: each child holds the release pipes of those
            // made before it.
            while (!boards.empty())
                boards.pop_back();
            while (!regions.empty())
                regions.pop_back();
        }
        EXPECT_EQ(server.Stop(), 0);
        if (held == 60) {
            EXPECT_NE(server.Log().find(c.refusal), std::string::npos) << server.Log();
        }
    }
}

// When no more threads can be had, root's control connection is served by
// the thread kept for it; other connections are refused as before.
TEST_F(HostTest, AThreadIsKeptForRootsControlConnection)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root: the kept thread serves root's control connections";
    // The host may start three threads beside the kept one.
    setenv("ORVAND_TEST_THREAD_BOUND", "3", 1);
    Start(TestTopology("one_board.xml"));
    unsetenv("ORVAND_TEST_THREAD_BOUND");
    close(control); // its thread is parked again
    control = -1;
    std::vector<std::unique_ptr<Board>> boards;
    for (int n = 0; n < 3; ++n) {
        boards.push_back(std::make_unique<Board>(host->Socket("orvan0")));
        ASSERT_EQ(Hello(*boards.back()), uint32_t{ApiSuccess}) << n;
    }
    Board refused(host->Socket("orvan0"));
    EXPECT_NE(Hello(refused), uint32_t{ApiSuccess}) << "no thread for a fourth connection";
    const int ctl = hl::Connect(host->Socket("ctl"));
    ASSERT_GE(ctl, 0);
    const hl::ControlReply list = hl::ControlRequest(ctl, "LIST");
    EXPECT_TRUE(list.ok) << host->Log();
    EXPECT_EQ(list.lines, std::vector<std::string>{"0"});
    const int second = hl::Connect(host->Socket("ctl"));
    ASSERT_GE(second, 0);
    EXPECT_FALSE(hl::ControlRequest(second, "LIST").ok) << "the kept thread serves one connection";
    close(second);
    close(ctl);
    // Once the kept thread is idle again it serves the next one.
    bool served = false;
    for (int tries = 0; tries < 250 && !served; ++tries) {
        const int next = hl::Connect(host->Socket("ctl"));
        ASSERT_GE(next, 0);
        served = hl::ControlRequest(next, "LIST").ok;
        close(next);
        if (!served)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(served);
    host->Stop();
    EXPECT_NE(host->Log().find("no thread for it"), std::string::npos) << host->Log();
}

// orvand without options prints its options with the limits it chooses.
TEST(HostUsage, WithoutOptionsItPrintsTheLimits)
{
    FILE* out = popen((std::string(ORVAND_PATH) + " 2>&1").c_str(), "r");
    ASSERT_NE(out, nullptr);
    std::string text;
    char block[512];
    while (size_t n = fread(block, 1, sizeof block, out))
        text.append(block, n);
    const int status = pclose(out);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << text;
    std::ifstream limitFile("/proc/sys/vm/max_map_count");
    uint64_t mapLimit = 65530;
    limitFile >> mapLimit;
    const uint64_t hostMaps = 8192 + 4 * 1024;
    const uint64_t regions = mapLimit - hostMaps;
    for (const std::string& expected :
         {std::string("[--max-connections N (1024)] [--root-connections N (64)]"),
          std::string("[--max-connections-per-user N (960)]"),
          "[--max-regions N (" + std::to_string(regions) + ")] [--root-regions N (" + std::to_string(regions / 16) +
              ")] [--max-regions-per-user N (" + std::to_string(regions - regions / 16) + ")]",
          "(vm.max_map_count " + std::to_string(mapLimit) + ") by " + std::to_string(hostMaps) + " maps"})
        EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
}

// The threads of a process (the "Threads:" line of its status); -1 when
// it cannot be read.
int ThreadCount(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string word;
    while (status >> word)
        if (word == "Threads:" && status >> word)
            return std::stoi(word);
    return -1;
}

// After a flood of connections the host gives back what it took: beyond
// the floor, the threads that served the flood end once idle, and the
// bookkeeping is back where it started.
TEST_F(HostTest, AfterAFloodTheThreadsAndTheBookkeepingComeBackToTheirIdleValues)
{
    struct Case {
        const char* floor;
        int parked; // threads kept idle
    };
    for (const Case& c : {Case{"0", 0}, Case{"3", 3}}) {
        SCOPED_TRACE(std::string("floor ") + c.floor);
        TempFolder own;
        HostProcess server(own, TestTopology("one_board.xml"),
                           {"--pool-floor", c.floor, "--pool-idle-ms", "100", "--max-connections-per-process", "400"});
        ASSERT_TRUE(server.Started()) << server.Log();
        const int ctl = hl::Connect(server.Socket("ctl"));
        ASSERT_GE(ctl, 0);
        const std::map<std::string, uint64_t> start = Counts(ctl);
        // The host's own threads and the one that serves the control connection.
        const int busy = ThreadCount(server.Pid());
        ASSERT_GT(busy, 0);
        {
            std::vector<std::unique_ptr<Board>> flood;
            for (uint64_t n = 0; n < 300; ++n) {
                flood.push_back(std::make_unique<Board>(server.Socket("orvan0")));
                ASSERT_EQ(Hello(*flood.back(), n + 1), uint32_t{ApiSuccess}) << n;
            }
            EXPECT_GE(ThreadCount(server.Pid()), busy + 300) << "a thread for each open connection";
            EXPECT_EQ(Counts(ctl).at("threads"), 300u);
            for (auto& board : flood)
                board->Close();
        }
        const int idle = busy + c.parked;
        int threads = ThreadCount(server.Pid());
        for (int i = 0; i < 30000 && threads > idle; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            threads = ThreadCount(server.Pid());
        }
        EXPECT_EQ(threads, idle);
        EXPECT_EQ(CountsOnce(ctl, [&](const auto& counts) { return counts == start; }), start);
        close(ctl);
        EXPECT_EQ(server.Stop(), 0) << server.Log();
    }
}

// A flood of refused connections logs the first refusal of its burst and
// then counts, not a line a connection; the counts add up to the refusals.
TEST_F(HostTest, AFloodOfRefusedConnectionsLogsItsFirstRefusalAndThenCounts)
{
    Start(TestTopology("one_board.xml"), {"--max-connections-per-process", "3"});
    const std::string socket = host->Socket("orvan0");
    Board first(socket), second(socket);
    ASSERT_EQ(Hello(first), uint32_t{ApiSuccess});
    ASSERT_EQ(Hello(second), uint32_t{ApiSuccess});
    constexpr int kFlood = 400;
    int refused = 0;
    for (int n = 0; n < kFlood; ++n) {
        Board board(socket);
        refused += Hello(board) != uint32_t{ApiSuccess} ? 1 : 0;
    }
    EXPECT_EQ(refused, kFlood);
    const std::string log = StopAndLog();
    int written = 0, countLines = 0, counted = 0;
    std::istringstream lines(log);
    const std::string countText = " more refused in the last second: a process's connections at their limit";
    for (std::string line; std::getline(lines, line);) {
        if (line.find("refused: the process has 3 connections (at most 3)") != std::string::npos)
            ++written;
        const size_t at = line.find(countText);
        if (at != std::string::npos) {
            const size_t number = line.rfind(' ', at - 1);
            ++countLines;
            counted += std::stoi(line.substr(number + 1, at - number - 1));
        }
    }
    EXPECT_GE(written, 1);
    EXPECT_EQ(written + counted, kFlood) << log;
    EXPECT_LT(written + countLines, kFlood / 10) << "a line a second, not a line a connection";
}

// A region's size must be its memfd's: larger or smaller is refused.
TEST_F(HostTest, ARegionIsTheSizeOfItsMemory)
{
    Start(TestTopology("one_board.xml"), {});
    for (const size_t size : {size_t{4096}, size_t{12288}}) {
        const int fd = hl::CreateSealedMemfd(8192, "test-size");
        void* data = mmap(nullptr, 8192, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        const hl::ControlReply reply = hl::ControlRequest(
            control, "REGISTER " + std::to_string(reinterpret_cast<uintptr_t>(data)) + " " + std::to_string(size), fd);
        EXPECT_FALSE(reply.ok) << size;
        EXPECT_EQ(reply.error, EINVAL) << size;
        munmap(data, 8192);
        close(fd);
    }
}

// RESTART needs root or the admin group as SETPROP does, and the admin
// group counts among the peer's own supplementary groups, not /etc/group.
TEST_F(HostTest, StateChangingLinesNeedTheAdminGroupOfThePeer)
{
    // getgrnam answers in one static record: each gid is taken at once.
    const group* found = getgrnam("nogroup");
    const gid_t gid = found ? found->gr_gid : 0;
    found = getgrnam("daemon");
    const gid_t extra = found ? found->gr_gid : 0;
    if (geteuid() != 0 || gid == 0 || extra == 0)
        GTEST_SKIP() << "needs root and the groups nogroup and daemon to act as another user";
    struct Case {
        const char* line;
        const char* adminGroup; // null: none
        bool supplementaryDaemon;
        bool allowed;
    };
    const Case cases[] = {
        {"RESTART 0", nullptr, false, false},
        {"RESTART 0", "nogroup", false, true},
        {"RESTART 0", "daemon", false, false},
        {"RESTART 0", "daemon", true, true},
        {"SETPROP 0 UpperFilters 1 00", "daemon", true, true},
        {"SETPROP 0 UpperFilters 1 00", "daemon", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.line) + " admin " + (c.adminGroup ? c.adminGroup : "-") +
                     (c.supplementaryDaemon ? " with daemon" : ""));
        TempFolder own;
        ASSERT_EQ(chmod(own.Path().c_str(), 0755), 0);
        std::vector<std::string> options = {"--group", "nogroup"};
        if (c.adminGroup) {
            options.push_back("--admin-group");
            options.push_back(c.adminGroup);
        }
        HostProcess server(own, DemoTopology(), options);
        ASSERT_TRUE(server.Started()) << server.Log();
        const std::string ctl = server.Socket("ctl");
        const int answer = InChild([&] {
            if (setgroups(c.supplementaryDaemon ? 1 : 0, &extra) != 0 || setgid(gid) != 0 || setuid(65534) != 0)
                return 100;
            const int fd = hl::Connect(ctl);
            if (fd < 0)
                return 101;
            const hl::ControlReply reply = hl::ControlRequest(fd, c.line);
            return reply.ok ? 0 : reply.error;
        });
        EXPECT_EQ(answer, c.allowed ? 0 : EACCES) << server.Log();
    }
}

// A connection refused for want of descriptors logs the cause.
TEST_F(HostTest, ADescriptorShortageLogsItsErrnoText)
{
    // The host's descriptors limited so that the next connection fails its accept.
    // UndefinedBehaviorSanitizer checks a vtable through a pipe of its own,
    // which the shortage refuses: in a sanitizer build the host runs with
    // those checks off (a plain build ignores the setting), and the limit is
    // lifted again before the connections close and the host exits.
    const char* oldOptions = std::getenv("UBSAN_OPTIONS");
    const std::string savedOptions = oldOptions ? oldOptions : "";
    const std::string suppressions = folder.Path() + "/ubsan.supp";
    {
        std::ofstream file(suppressions);
        file << "vptr_check:*\n";
    }
    setenv("UBSAN_OPTIONS", (savedOptions + (savedOptions.empty() ? "" : ":") + "suppressions=" + suppressions).c_str(), 1);
    Start(TestTopology("one_board.xml"), {});
    if (oldOptions)
        setenv("UBSAN_OPTIONS", savedOptions.c_str(), 1);
    else
        unsetenv("UBSAN_OPTIONS");
    rlimit previous{};
    ASSERT_EQ(prlimit(host->Pid(), RLIMIT_NOFILE, nullptr, &previous), 0);
    // Three descriptors above the highest low one the host holds now (what
    // it inherits differs: ctest hands its log file down), so that the
    // first connections are served and the later ones run out.
    int highest = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(host->Pid()) + "/fd")) {
        const int fd = std::atoi(entry.path().filename().c_str());
        if (fd < 64)
            highest = std::max(highest, fd);
    }
    const rlimit limit{static_cast<rlim_t>(highest + 4), previous.rlim_max};
    ASSERT_EQ(prlimit(host->Pid(), RLIMIT_NOFILE, &limit, nullptr), 0);
    std::vector<std::unique_ptr<Board>> boards;
    for (int n = 0; n < 24; ++n) {
        boards.push_back(std::make_unique<Board>(host->Socket("orvan0")));
        Hello(*boards.back());
    }
    ASSERT_EQ(prlimit(host->Pid(), RLIMIT_NOFILE, &previous, nullptr), 0);
    boards.clear();
    const std::string log = StopAndLog();
    // The accept itself, or the identity read right after it, runs out.
    EXPECT_TRUE(log.find("accept failed: Too many open files") != std::string::npos ||
                log.find("identity cannot be read is refused: Too many open files") != std::string::npos)
        << log;
    EXPECT_EQ(log.find("without credentials"), std::string::npos) << log;
}

// Without --eeprom-dir and --enclosure-listing the host takes its data from
// beside its own file: the build tree's data/orvand, or the data folder of
// an installed tree; the flags still win.
TEST(HostDataTest, TheHostFindsItsImagesAndListingBesideItsOwnFile)
{
    namespace fs = std::filesystem;
    TempFolder tree;
    const fs::path sbin = fs::path(tree.Path()) / "prefix" / "sbin";
    const fs::path installedData = (sbin / ORVAND_INSTALLED_DATA_RELATIVE).lexically_normal();
    fs::create_directories(sbin);
    fs::create_directories(installedData);
    fs::copy_file(ORVAND_PATH, sbin / "orvand");
    fs::copy(ORVAND_EEPROM_DIR, installedData / "eeprom", fs::copy_options::recursive);
    fs::copy_file(std::string(ORVAN_SOURCE_DIR) + "/data/listings/EnclosureListing.xml",
                  installedData / "EnclosureListing.xml");
    const fs::path buildData = fs::path(ORVAND_EEPROM_DIR).parent_path();
    const struct Case {
        const char* name;
        std::string program;
        std::vector<std::string> extra;
        std::string eeproms;
        std::string listing;
    } cases[] = {
        {"build tree", ORVAND_PATH, {}, (buildData / "eeprom").string(), (buildData / "EnclosureListing.xml").string()},
        {"installed tree", (sbin / "orvand").string(), {}, (installedData / "eeprom").string(),
         (installedData / "EnclosureListing.xml").string()},
        {"flags", ORVAND_PATH, {"--eeprom-dir", (installedData / "eeprom").string(), "--enclosure-listing",
                                (installedData / "EnclosureListing.xml").string()},
         (installedData / "eeprom").string(), (installedData / "EnclosureListing.xml").string()},
    };
    for (const Case& c : cases) {
        TempFolder folder;
        HostProcess host(folder, DemoTopology(), c.program, c.extra);
        ASSERT_TRUE(host.Started()) << c.name << "\n" << host.Log();
        host.Stop();
        const std::string log = host.Log();
        EXPECT_NE(log.find("EEPROM images from \"" + c.eeproms + "\", enclosure listing \"" + c.listing + "\""),
                  std::string::npos)
            << c.name << "\n" << log;
        EXPECT_EQ(log.find("cannot be read"), std::string::npos) << c.name << "\n" << log;
        EXPECT_EQ(log.find("is not in the enclosure listing"), std::string::npos) << c.name << "\n" << log;
    }
}

// A host that ends with a sanitizer's report fails the test that ran it,
// though all it answered was right. The stand-in says "ready" and, told to
// stop, ends with the code a sanitizer gives at exit after a report.
// A stand-in of the host: a shell script of the lines given, which then
// says "ready" and waits, run by the harness as it runs a host.
std::unique_ptr<HostProcess> StandInHost(const TempFolder& folder, const std::string& lines)
{
    const std::string program = folder.Path() + "/stand-in-host";
    std::ofstream(program) << "#!/bin/sh\n" << lines << "echo ready\nwhile :; do sleep 0.05; done\n";
    if (chmod(program.c_str(), 0700) != 0)
        return nullptr;
    return std::make_unique<HostProcess>(folder, DemoTopology(), program, std::vector<std::string>{});
}

TEST(HostHarnessTest, AHostEndingWithASanitizerReportFailsTheTest)
{
    TempFolder folder;
    const auto host = StandInHost(folder, "echo 'WARNING: ThreadSanitizer: data race (pid=1)' >&2\n"
                                          "trap 'exit 66' TERM\n");
    ASSERT_TRUE(host && host->Started()) << (host ? host->Log() : "");
    EXPECT_NONFATAL_FAILURE(host->Stop(), "a sanitizer reported in the host");
}

// A host that does not end at its SIGTERM fails the test that stops it,
// however right its answers were; it is then killed. The stand-in says
// "ready", lets its first SIGTERM pass and ends at the second. Under
// ThreadSanitizer, whose runtime can leave a signal unhandled, the stop is
// asked again each second: there the stand-in ends at the repeat.
TEST(HostHarnessTest, AHostThatIgnoresItsFirstStopFailsTheTest)
{
    TempFolder folder;
    const auto host =
        StandInHost(folder, "stops=0\ntrap 'stops=$((stops + 1)); if [ $stops -ge 2 ]; then exit 0; fi' TERM\n");
    ASSERT_TRUE(host && host->Started()) << (host ? host->Log() : "");
    int status = -1;
#if defined(__SANITIZE_THREAD__)
    status = host->Stop();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
#else
    EXPECT_NONFATAL_FAILURE(status = host->Stop(), "did not end within");
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
#endif
}

} // namespace
} // namespace orvand::test
