// The driver host over its sockets: one request's round trip (SAY_HELLO,
// BAR_GET) beside a bare socket ping-pong of the same frame sizes, the
// WAIT_AVAIL_SAMPLES plus free cycle at small blocks, the sustained rate of
// a synchronous run into a registered shared ring, 17 boards read by one
// thread (the host's processor time per byte beside a memcpy of the same
// bytes), and the host's start time with 6 and 16 boards. Each benchmark
// starts a real orvand in a temporary folder.
#include "orvan_ioctl.h"
#include "orvand_harness.hpp"
#include "platform/hostlink.h"
#include "sim_boards.hpp"

#include <benchmark/benchmark.h>

#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace hl = platform::hostlink;
using orvand::test::HostProcess;
using orvand::test::TempFolder;

orvan_ioctl_packet Packet(uint32_t kind)
{
    orvan_ioctl_packet p;
    std::memset(&p, 0, sizeof p);
    p.kind = kind;
    return p;
}

// The request's status (0xFFFFFFFF when the host did not serve it); the
// answered packet into out when given.
uint32_t Serve(int fd, uint32_t code, orvan_ioctl_packet packet, orvan_ioctl_packet* out = nullptr)
{
    hl::ReplyHeader reply{};
    if (!hl::Transact(fd, code, &packet, sizeof packet, &packet, sizeof packet, reply) || reply.status != 0)
        return 0xFFFFFFFF;
    if (out)
        *out = packet;
    return packet.status;
}

std::string Hex(uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%X", value);
    return text;
}

// A topology of n avalon boards on the root bus at the given packet rate.
std::string Topology(const TempFolder& folder, int boards, uint64_t rate)
{
    const std::string path = folder.Path() + "/topology.xml";
    std::ofstream file(path);
    file << "<OrvandTopology>";
    for (int i = 0; i < boards; ++i)
        file << "<Board kind=\"avalon\" model=\"0x02205202\" bus=\"0\" device=\"" << i << "\" slot=\"" << i + 2
             << "\" rate=\"" << rate << "\"/>";
    file << "</OrvandTopology>";
    return path;
}

void RoundTrip(benchmark::State& state, uint32_t code)
{
    TempFolder folder;
    HostProcess host(folder, Topology(folder, 1, 0));
    const int fd = hl::Connect(host.Socket("orvan0"));
    orvan_ioctl_packet packet = Packet(code == ORVAN_BAR_GET ? IOCTL_DATA_BAR : IOCTL_DATA_NONE);
    packet.data.bar.bar = 1;
    std::vector<double> micros;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(Serve(fd, code, packet));
        micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(micros.begin(), micros.end());
    state.counters["p50_us"] = micros[micros.size() / 2];
    state.counters["p99_us"] = micros[micros.size() * 99 / 100];
    state.SetItemsProcessed(state.iterations());
    close(fd);
}
void BM_HelloRoundTrip(benchmark::State& state) { RoundTrip(state, ORVAN_SAY_HELLO); }
void BM_BarGetRoundTrip(benchmark::State& state) { RoundTrip(state, ORVAN_BAR_GET); }
BENCHMARK(BM_HelloRoundTrip);
BENCHMARK(BM_BarGetRoundTrip);

// The reference of the round trips: a bare ping-pong of frames of the same
// sizes (a request with its packet, a reply with its packet) over a UNIX
// stream socket to a child process that answers each one.
void BM_SocketPingPongReference(benchmark::State& state)
{
    constexpr size_t kRequest = sizeof(hl::RequestHeader) + sizeof(orvan_ioctl_packet);
    constexpr size_t kReply = sizeof(hl::ReplyHeader) + sizeof(orvan_ioctl_packet);
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
        state.SkipWithError("socketpair failed");
        return;
    }
    const pid_t child = fork();
    if (child == 0) {
        close(pair[0]);
        uint8_t frame[kRequest] = {};
        while (hl::ReadAll(pair[1], frame, kRequest) && hl::WriteAll(pair[1], frame, kReply)) {
        }
        _exit(0);
    }
    close(pair[1]);
    uint8_t frame[kRequest] = {};
    std::vector<double> micros;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (!hl::WriteAll(pair[0], frame, kRequest) || !hl::ReadAll(pair[0], frame, kReply)) {
            state.SkipWithError("ping-pong broken");
            break;
        }
        micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    close(pair[0]);
    waitpid(child, nullptr, 0);
    if (micros.empty())
        return;
    std::sort(micros.begin(), micros.end());
    state.counters["p50_us"] = micros[micros.size() / 2];
    state.counters["p99_us"] = micros[micros.size() * 99 / 100];
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SocketPingPongReference);

// One board's synchronous run of scan x block x blocks bytes into a registered
// shared ring, ready at construction; Start sets the run bit.
class BoardRun {
public:
    BoardRun(const HostProcess& host, int control, int board, uint32_t scan, uint32_t block, uint32_t blocks = 8)
        : fd_(hl::Connect(host.Socket("orvan" + std::to_string(board)))), bytes_(size_t{scan} * block * blocks)
    {
        memfd_ = hl::CreateSealedMemfd(bytes_, "bench-ring");
        ring_ = static_cast<uint8_t*>(mmap(nullptr, bytes_, PROT_READ | PROT_WRITE, MAP_SHARED, memfd_, 0));
        hl::ControlRequest(control, "REGISTER " + std::to_string(reinterpret_cast<uintptr_t>(ring_)) + " " +
                                        std::to_string(bytes_), memfd_);
        orvan_ioctl_packet init = Packet(IOCTL_DATA_USER_MEMORY);
        init.data.memory.address = reinterpret_cast<uintptr_t>(ring_);
        init.data.memory.scanSize = scan;
        init.data.memory.blockSize = block;
        init.data.memory.blockCount = blocks;
        Serve(fd_, ORVAN_SYNC_DMA_BUFFER_INIT, init);
        Serve(fd_, ORVAN_SYNC_DMA_ALLOC, Packet(IOCTL_DATA_NONE));
        Serve(fd_, ORVAN_SYNC_DMA_START, Packet(IOCTL_DATA_NONE));
    }
    void Start()
    {
        orvan_ioctl_packet run = Packet(IOCTL_DATA_BAR);
        run.data.bar.bar = 1;
        run.data.bar.offset = simpci::BoardLogic::kRun;
        run.data.bar.value = 1;
        Serve(fd_, ORVAN_BAR_SET, run);
    }
    ~BoardRun()
    {
        Serve(fd_, ORVAN_SYNC_DMA_PARTIAL_CLOSE, Packet(IOCTL_DATA_NONE));
        munmap(ring_, bytes_);
        close(memfd_);
        close(fd_);
    }
    BoardRun(const BoardRun&) = delete;
    BoardRun& operator=(const BoardRun&) = delete;

    // One wait and one free of what it answered: the scans, or an error
    // (an overflowed ring answers its error code and no samples) into
    // state, which ends the run: the cycles after it would time nothing.
    bool Cycle(benchmark::State& state, uint64_t& scans)
    {
        orvan_ioctl_packet wait{};
        const uint32_t status = Serve(fd_, ORVAN_SYNC_BUFFER_WAIT_AVAIL_SAMPLES, Packet(IOCTL_DATA_PARAM), &wait);
        if (status != ApiSuccess) {
            state.SkipWithError(("the wait answered 0x" + Hex(status) + " after " + std::to_string(scans) +
                                 " scans (an overflow: the reader fell behind)")
                                    .c_str());
            return false;
        }
        orvan_ioctl_packet free = Packet(IOCTL_DATA_PARAM);
        free.data.param.value = wait.data.param.value;
        scans += wait.data.param.value;
        const uint32_t freed = Serve(fd_, ORVAN_SYNC_BUFFER_SET_FREE_SAMPLES, free);
        if (freed != ApiSuccess) {
            state.SkipWithError(("the free of " + std::to_string(wait.data.param.value) + " samples answered 0x" +
                                 Hex(freed))
                                    .c_str());
            return false;
        }
        return true;
    }

private:
    int fd_;
    size_t bytes_;
    int memfd_ = -1;
    uint8_t* ring_ = nullptr;
};

// A synchronous run of one board; each iteration is one wait and one free
// of what it answered.
void Run(benchmark::State& state, uint32_t scan, uint32_t block, uint64_t rate)
{
    TempFolder folder;
    HostProcess host(folder, Topology(folder, 1, rate));
    const int control = hl::Connect(host.Socket("ctl"));
    uint64_t scans = 0;
    {
        BoardRun board(host, control, 0, scan, block);
        board.Start();
        for (auto _ : state)
            if (!board.Cycle(state, scans))
                break;
    }
    state.SetBytesProcessed(static_cast<int64_t>(scans * scan));
    state.counters["scans_per_cycle"] = static_cast<double>(scans) / static_cast<double>(state.iterations());
    close(control);
}
void BM_WaitFreeCycleSmallBlocks(benchmark::State& state) { Run(state, 64, 16, 200000); }
void BM_SustainedRun(benchmark::State& state) { Run(state, 256, 1024, 400000); }
BENCHMARK(BM_WaitFreeCycleSmallBlocks)->UseRealTime();
BENCHMARK(BM_SustainedRun)->UseRealTime()->MinTime(2.0);

// Seconds per byte of a memcpy of chunk-sized pieces, through buffers whose
// distance is no page multiple (no 4K aliasing of loads and stores).
double MemcpySecondsPerByte(size_t chunk, size_t total)
{
    constexpr size_t kSkew = 64 * 33;
    std::vector<uint8_t> storage(2 * chunk + 2 * 4096 + kSkew, 0x5A);
    const uintptr_t base = (reinterpret_cast<uintptr_t>(storage.data()) + 4095) & ~uintptr_t{4095};
    auto* from = reinterpret_cast<uint8_t*>(base);
    auto* to = reinterpret_cast<uint8_t*>((base + chunk + 4095) / 4096 * 4096 + kSkew);
    // The best of five passes: a copy that another process interrupted
    // says nothing of the copy.
    double best = 0;
    for (int pass = 0; pass < 5; ++pass) {
        const auto start = std::chrono::steady_clock::now();
        for (size_t done = 0; done < total; done += chunk) {
            std::memcpy(to, from, chunk);
            benchmark::DoNotOptimize(to);
            benchmark::ClobberMemory();
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (pass == 0 || seconds < best)
            best = seconds;
    }
    return best / static_cast<double>(total);
}

// Seconds per byte of the copy the host's data path does: chunk-sized
// pieces from a source ring into each board's ring in turn, the rings of
// the real size, so that the copy pays the cache misses of the real rings
// (a cache-hot copy of one chunk would not).
double MemcpyThroughRingsSecondsPerByte(size_t chunk, size_t ringBytes, int rings, size_t total)
{
    std::vector<uint8_t> source(ringBytes, 0x5A);
    std::vector<std::vector<uint8_t>> targets(static_cast<size_t>(rings), std::vector<uint8_t>(ringBytes, 0));
    size_t at = 0;
    double best = 0;
    for (int pass = 0; pass < 3; ++pass) {
        const auto start = std::chrono::steady_clock::now();
        for (size_t done = 0; done < total;) {
            for (auto& target : targets) {
                std::memcpy(target.data() + at, source.data() + at, chunk);
                benchmark::DoNotOptimize(target.data());
                benchmark::ClobberMemory();
                done += chunk;
            }
            at = at + 2 * chunk <= ringBytes ? at + chunk : 0;
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (pass == 0 || seconds < best)
            best = seconds;
    }
    return best / static_cast<double>(total);
}

// Boards of 32 four-byte channels at 200 kS/s each, read by one thread that
// waits on and frees each board's ring in turn (every iteration one round).
// host_cpu_ns_per_byte is the host's processor time (all its threads) per
// byte moved; beside it memcpy_ns_per_byte, a copy of the same bytes in
// blocks of the same size through rings of the real size, one per board
// (the reference), and their ratio host_to_memcpy; memcpy_hot_ns_per_byte
// is a copy of one cache-hot block, for comparison. offered_MB/s is what the boards
// produce: the reader keeps up when bytes_per_second matches it.
void BM_ManyBoardsOneReader(benchmark::State& state)
{
    const int boards = static_cast<int>(state.range(0));
    constexpr uint32_t kScan = 32 * 4;
    constexpr uint32_t kBlock = 1024;
    constexpr uint32_t kBlocks = 64; // 0.33 s of samples per board
    constexpr uint64_t kRate = 200000;
    TempFolder folder;
    HostProcess host(folder, Topology(folder, boards, kRate));
    if (!host.Started()) {
        state.SkipWithError("orvand did not start");
        return;
    }
    const int control = hl::Connect(host.Socket("ctl"));
    uint64_t scans = 0;
    double hostSeconds = 0;
    double wallSeconds = 0;
    {
        std::vector<std::unique_ptr<BoardRun>> runs;
        for (int b = 0; b < boards; ++b)
            runs.push_back(std::make_unique<BoardRun>(host, control, b, kScan, kBlock, kBlocks));
        for (auto& run : runs)
            run->Start();
        bool running = true;
        // The first round only brings every ring into step.
        for (auto& run : runs)
            running = running && run->Cycle(state, scans);
        scans = 0;
        const double hostBefore = orvand::test::ProcessorSeconds(host.Pid());
        const auto start = std::chrono::steady_clock::now();
        for (auto _ : state) {
            for (auto& run : runs)
                if (!(running = running && run->Cycle(state, scans)))
                    break;
            if (!running)
                break;
        }
        wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        hostSeconds = orvand::test::ProcessorSeconds(host.Pid()) - hostBefore;
    }
    close(control);
    const uint64_t bytes = scans * kScan;
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
    state.counters["offered_MB/s"] = static_cast<double>(boards) * kRate * kScan / 1e6;
    if (bytes && wallSeconds > 0) {
        state.counters["moved_MB/s"] = static_cast<double>(bytes) / wallSeconds / 1e6;
        const double host = hostSeconds / static_cast<double>(bytes) * 1e9;
        const size_t chunk = size_t{kScan} * kBlock;
        const double copy =
            MemcpyThroughRingsSecondsPerByte(chunk, chunk * kBlocks, boards, std::min<uint64_t>(bytes, 1u << 30)) *
            1e9;
        state.counters["host_cpu_ns_per_byte"] = host;
        state.counters["memcpy_ns_per_byte"] = copy;
        state.counters["memcpy_hot_ns_per_byte"] = MemcpySecondsPerByte(chunk, bytes) * 1e9;
        state.counters["host_to_memcpy"] = host / copy;
        state.counters["host_cores"] = hostSeconds / wallSeconds;
    }
}
BENCHMARK(BM_ManyBoardsOneReader)->Arg(1)->Arg(17)->UseRealTime()->MinTime(3.0)->Unit(benchmark::kMillisecond);

// From exec to "ready" with n boards.
void BM_HostStart(benchmark::State& state)
{
    TempFolder folder;
    const std::string topology = Topology(folder, static_cast<int>(state.range(0)), 0);
    for (auto _ : state) {
        TempFolder run;
        HostProcess host(run, topology);
        benchmark::DoNotOptimize(host.Started());
        state.PauseTiming();
        host.Stop();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_HostStart)->Arg(6)->Arg(16)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
