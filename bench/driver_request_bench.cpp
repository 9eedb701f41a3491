// The board driver core in process: one control request through the length
// checks, the dispatch and the handler (SAY_HELLO and BAR_GET, trace flags
// off and on), next to a direct call of the handler as the floor; and one
// log line into the 128-byte buffer.
#include "orvan_device.h"
#include "orvan_host.hpp"

#include <benchmark/benchmark.h>

#include <cstring>
#include <deque>

namespace {

// The host with one started device, built outside the timed loops. dev and core point into objects
// that host hands out; nothing here deletes them, so they are of use only as long as this struct
// lives.
struct Driver {
    explicit Driver(uint32_t traceFlags)
    {
        // The trace settings come before AddDevice and Start, so the device starts under the same
        // flags as the timed requests.
        host.SetTraceCapture(false);
        host.SetTraceFlags(traceFlags);
        simpci::Device pci;
        for (int i = 0; i < 4; ++i) {
            files.emplace_back(0x1000);
            pci.bars.push_back(files.back().MakeBar());
        }
        dev = &host.AddDevice(pci);
        dev->Start();
        core = dev->Core();
    }
    orvan::host::Host host;
    // A deque does not move its elements when it grows at the end, so a bar made from an earlier
    // register file can go on referring to it; a vector could relocate the files during the loop
    // above.
    std::deque<simpci::RegisterFile> files;
    orvan::host::HostDevice* dev = nullptr;
    orvan_device* core = nullptr;
};

// Clears the whole packet first, so padding and unused union bytes are zero. The BAR fields are
// filled for either code, but kind announces them only for ORVAN_BAR_GET. Offset 0x40 is 64, a
// multiple of 4, and lies within the 0x1000 of BAR 1.
orvan_ioctl_packet Request(uint32_t code)
{
    orvan_ioctl_packet packet;
    std::memset(&packet, 0, sizeof packet);
    packet.kind = code == ORVAN_BAR_GET ? IOCTL_DATA_BAR : IOCTL_DATA_NONE;
    packet.data.bar.bar = 1;
    packet.data.bar.offset = 0x40;
    return packet;
}

void RequestPath(benchmark::State& state, uint32_t code)
{
    Driver driver(static_cast<uint32_t>(state.range(0)));
    orvan_ioctl_packet packet = Request(code);
    orvan_completion completion{};
    for (auto _ : state) {
        // The same packet serves as input and output with the same length, so a reply lands on top
        // of the request and the next pass starts from what it left.
        orvan_evt_io_device_control(driver.core, code, &packet, sizeof packet, &packet, sizeof packet, &completion);
        benchmark::DoNotOptimize(completion);
    }
    state.SetLabel(state.range(0) ? "trace on" : "trace off");
}

void DirectHandler(benchmark::State& state, uint32_t code)
{
    Driver driver(static_cast<uint32_t>(state.range(0)));
    orvan_ioctl_context* context = orvan_device_ioctl_context(driver.core);
    // The row is looked up once, outside the loop, so only the indirect call is timed and the gap
    // to RequestPath is the cost of the checks and the dispatch. The code must have a row in the
    // table.
    const orvan_ioctl_row* row = orvan_ioctl_row_of(context, code);
    orvan_ioctl_packet packet = Request(code);
    for (auto _ : state) {
        benchmark::DoNotOptimize(row->handler(context, &packet, &packet));
        // Makes the compiler treat the packet as read by others, so the handler's stores into it
        // cannot be dropped.
        benchmark::ClobberMemory();
    }
    state.SetLabel(state.range(0) ? "trace on" : "trace off");
}

void BM_Request_SayHello(benchmark::State& state) { RequestPath(state, ORVAN_SAY_HELLO); }
void BM_Request_BarGet(benchmark::State& state) { RequestPath(state, ORVAN_BAR_GET); }
void BM_Handler_SayHello(benchmark::State& state) { DirectHandler(state, ORVAN_SAY_HELLO); }
void BM_Handler_BarGet(benchmark::State& state) { DirectHandler(state, ORVAN_BAR_GET); }

// 64 bits wide because benchmark arguments are int64_t; the benchmarks narrow it back to uint32_t
// for the driver.
constexpr int64_t kAll = ORVAN_TRACE_INFO | ORVAN_TRACE_WARNING | ORVAN_TRACE_ERROR;
BENCHMARK(BM_Request_SayHello)->Arg(0)->Arg(kAll);
BENCHMARK(BM_Handler_SayHello)->Arg(0)->Arg(kAll);
BENCHMARK(BM_Request_BarGet)->Arg(0)->Arg(kAll);
BENCHMARK(BM_Handler_BarGet)->Arg(0)->Arg(kAll);

// One request as a client sends it through the host: the queue, the system
// buffer and the copy back.
void BM_HostIoctl_SayHello(benchmark::State& state)
{
    Driver driver(0);
    orvan::host::ClientProcess& process = driver.host.NewProcess();
    orvan::host::ClientThread& thread = driver.host.NewThread(process);
    orvan::host::HostFile* file = driver.dev->Open(thread);
    orvan_ioctl_packet packet = Request(ORVAN_SAY_HELLO);
    for (auto _ : state)
        benchmark::DoNotOptimize(driver.dev->Ioctl(file, ORVAN_SAY_HELLO, packet));
    // Open and Close stand outside the loop, so their cost is not in the figure.
    driver.dev->Close(file);
}
BENCHMARK(BM_HostIoctl_SayHello);

void BM_LogLine(benchmark::State& state)
{
    Driver driver(static_cast<uint32_t>(state.range(0)));
    // Offset 66 is 16 * 4 + 2, a value that fits the message. The formatted text has 60
    // characters, well below the 128 of the buffer.
    for (auto _ : state)
        orvan_log_info(&driver.core->log, "ioctl: BAR get: barno %d, offset %d: 4 byte boundary violated", 1, 66);
    state.SetLabel(state.range(0) ? "formatted and emitted" : "flag off");
}
BENCHMARK(BM_LogLine)->Arg(0)->Arg(kAll);

} // namespace

BENCHMARK_MAIN();
