// The calibration server's serial line over a pty pair: a worker with a
// serial task on the POSIX port and an executor that answers at once.
//
// - BareRoundTrip: a line written on the master end, read on the slave and
//   sent back (the reference: what the pty itself costs).
// - VersionRoundTrip: "VersionCALSERVER" from the station to its answer,
//   with "p50_ms"/"p99_ms" and "commands/s". Every pass of the worker's
//   loop begins with a pause of 10 ms ("ref_pause_ms"), so the goal is a
//   p50 within 10 ms + 3x the bare round trip ("goal_p50_ms") and about
//   90-100 commands/s.
// - LargeResponse: a 100 KiB answer to a get, as bytes/s at the station.

#include "CalTask.h"
#include "CalibrationWorker.h"
#include "CommunicationLog.h"
#include "PtyStation.h"
#include "SerialPortPosix.h"
#include "cal_instant_executor.h"
#include "uni_log.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// The bare round trip in ms, measured once for every benchmark's reference.
std::atomic<double> g_bareMs{0};

// Reads from fd until the bytes end with a CR.
bool ReadLine(int fd, std::string& line)
{
    line.clear();
    char buffer[4096];
    while (line.empty() || line.back() != '\r') {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 5000) <= 0)
            return false;
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n > 0)
            line.append(buffer, static_cast<size_t>(n));
        else if (n == 0)
            return false;
    }
    return true;
}

void BareRoundTrip(benchmark::State& state)
{
    PtyStation station;
    // The slave end, raw already, read and written directly.
    const int fd = ::open(station.slavePath().c_str(), O_RDWR | O_NOCTTY);
    if (fd < 0) {
        state.SkipWithError("cannot open the pty");
        return;
    }
    std::string line;
    std::vector<double> times;
    for (auto _ : state) {
        const auto start = Clock::now();
        station.send("VersionCALSERVER");
        ReadLine(fd, line);
        if (write(fd, line.data(), line.size()) < 0)
            break;
        benchmark::DoNotOptimize(station.readResponse(5000));
        times.push_back(Ms(Clock::now() - start));
    }
    ::close(fd);
    std::sort(times.begin(), times.end());
    if (!times.empty()) {
        g_bareMs = times[times.size() / 2];
        state.counters["p50_ms"] = g_bareMs.load();
    }
}

struct Server {
    Server()
    {
        uni::log::init(); // no sink: logging stays off
        port = std::make_shared<sp::SerialPortPosix>(station.slavePath(), sp::SerialPortSettings{});
        port->open();
        worker.setExecutor(&executor);
        worker.setTask(std::make_shared<orvan_cal::CalCommTask>(port, log));
        worker.start();
    }
    ~Server() { worker.stop(); }
    // Keeps the log from growing over the run.
    void Drain()
    {
        while (!log->isEmpty())
            log->takeFront();
    }

    PtyStation station;
    InstantExecutor executor;
    std::shared_ptr<sp::SerialPortPosix> port;
    std::shared_ptr<orvan_cal::logging::LogBuffer> log = std::make_shared<orvan_cal::logging::LogBuffer>();
    orvan_cal::CalibrationWorker worker{log, [](uint32_t) { return std::string("error"); }};
};

void VersionRoundTrip(benchmark::State& state)
{
    Server server;
    std::vector<double> times;
    const auto begin = Clock::now();
    for (auto _ : state) {
        const auto start = Clock::now();
        server.station.send("VersionCALSERVER");
        if (!server.station.readResponse(5000)) {
            state.SkipWithError("no answer");
            break;
        }
        times.push_back(Ms(Clock::now() - start));
        server.Drain();
    }
    const double seconds = Ms(Clock::now() - begin) / 1000.0;
    std::sort(times.begin(), times.end());
    if (times.empty())
        return;
    state.counters["p50_ms"] = times[times.size() / 2];
    state.counters["p99_ms"] = times[std::min(times.size() - 1, times.size() * 99 / 100)];
    state.counters["commands/s"] = static_cast<double>(times.size()) / seconds;
    state.counters["ref_pause_ms"] = orvan_cal::CalibrationWorker::kPassPauseMs;
    state.counters["ref_bare_ms"] = g_bareMs.load();
    state.counters["goal_p50_ms"] = orvan_cal::CalibrationWorker::kPassPauseMs + 3 * g_bareMs.load();
}

void LargeResponse(benchmark::State& state)
{
    Server server;
    server.executor.getReply = std::string(100 * 1024, 'x');
    size_t bytes = 0;
    for (auto _ : state) {
        server.station.send("VantGetParamXML_str;BoardID0;Layout");
        const auto answer = server.station.readResponse(10000);
        if (!answer) {
            state.SkipWithError("no answer");
            break;
        }
        bytes += answer->size();
        server.Drain();
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
    state.counters["ref_pause_ms"] = orvan_cal::CalibrationWorker::kPassPauseMs;
}

} // namespace

BENCHMARK(BareRoundTrip)->UseRealTime()->MinTime(1.0);
BENCHMARK(VersionRoundTrip)->UseRealTime()->Iterations(200);
BENCHMARK(LargeResponse)->UseRealTime()->Iterations(20);

BENCHMARK_MAIN();
