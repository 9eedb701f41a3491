// The built calibration server as a process over a pty pair.
//
// - StartUp: `orvan_cal -c` on the demo boards until its listener answers
//   the first "VersionCALSERVER" ("start_ms"), next to a whole run of
//   `examples/orvan_example` on the same configuration ("ref_example_ms",
//   its start of the library and the boards). Goal: within 1.5x.
// - Memory: the resident set of the server after the first 100 commands
//   ("rss_100_kib"), once the window's history is full ("rss_full_kib",
//   after 10,500), after half of them ("rss_half_kib") and after all of
//   them ("rss_end_kib"), one 100 KiB XML
//   get in ten, over the scripted fake device API. Every command leaves two
//   entries in the history, which keeps the newest 20,000: from about
//   10,000 commands on the figure stays flat. The count is
//   $ORVAN_CAL_BENCH_COMMANDS (default 14,000; the server's 10 ms pass
//   pause makes that about three minutes); $ORVAN_CAL_BENCH_XML_EVERY
//   (default 10, 0 for none) sets how often the large get comes.

#include "PtyStation.h"
#include "bench_environment.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// The resident set of pid in KiB.
double RssKib(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atof(line.c_str() + 6);
    return 0;
}

void Stop(PtyStation& station)
{
    station.signalChild(SIGTERM);
    if (!station.waitChild(30000))
        station.signalChild(SIGKILL);
}

// One run of the example client, in ms.
double ExampleRun()
{
    char* argv[] = {const_cast<char*>(ORVAN_EXAMPLE), const_cast<char*>("--config"),
                    const_cast<char*>(DEMO_CONFIG), const_cast<char*>(REAL_API), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    const auto start = Clock::now();
    pid_t pid = -1;
    if (posix_spawn(&pid, ORVAN_EXAMPLE, &actions, nullptr, argv, environ) != 0)
        return 0;
    posix_spawn_file_actions_destroy(&actions);
    waitpid(pid, nullptr, 0);
    return Ms(Clock::now() - start);
}

void StartUp(benchmark::State& state)
{
    bench::Environment environment;
    std::filesystem::copy_file(DEMO_CONFIG, environment.root() / "tmp" / "vtpxi_api_config.xml");
    setenv("VTPXI_API_LIBRARY", REAL_API, 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    double total = 0;
    for (auto _ : state) {
        PtyStation station;
        const auto start = Clock::now();
        station.spawn(std::string(ORVAN_CAL) + " -c -p {tty} -b 115200", "/dev/null");
        station.send("VersionCALSERVER");
        if (!station.readResponse(60000)) {
            state.SkipWithError("no answer");
            break;
        }
        total += Ms(Clock::now() - start);
        state.PauseTiming();
        Stop(station);
        state.ResumeTiming();
    }
    double reference = 0;
    for (int i = 0; i < 3; ++i)
        reference += ExampleRun();
    state.counters["start_ms"] = total / static_cast<double>(state.iterations());
    state.counters["ref_example_ms"] = reference / 3;
}

// Just under the device access's XML buffer of 100 KiB with its end.
constexpr size_t kLargeReply = 100 * 1024 - 64;

void Memory(benchmark::State& state)
{
    const char* count = std::getenv("ORVAN_CAL_BENCH_COMMANDS");
    const long commands = count && std::atol(count) > 100 ? std::atol(count) : 14000;
    const char* every = std::getenv("ORVAN_CAL_BENCH_XML_EVERY");
    const long xmlEvery = every ? std::atol(every) : 10;
    bench::Environment environment;
    const auto scenario = environment.root() / "tmp" / "scenario.xml";
    std::ofstream(scenario) << "<Scenario boards=\"1\"><Answer target=\"BoardID0\" item=\"Big\" value=\""
                            << std::string(kLargeReply, 'x') << "\"/></Scenario>";
    setenv("ORVAN_NETAPI_SCENARIO", scenario.c_str(), 1);
    setenv("VTPXI_API_LIBRARY", FAKE_API, 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    for (auto _ : state) {
        PtyStation station;
        station.spawn(std::string(ORVAN_CAL) + " -c -p {tty} -b 115200", "/dev/null");
        double rss100 = 0;
        double rssFull = 0;
        double rssHalf = 0;
        for (long i = 0; i < commands; ++i) {
            const bool large = xmlEvery > 0 && i % xmlEvery == xmlEvery - 1;
            station.send(large ? "VantGetParamXML_str;BoardID0;Big" : "VersionCALSERVER");
            if (!station.readResponse(60000)) {
                state.SkipWithError("no answer");
                break;
            }
            if (i == 99)
                rss100 = RssKib(station.child());
            if (i == 10499)
                rssFull = RssKib(station.child());
            if (i == commands / 2 - 1)
                rssHalf = RssKib(station.child());
        }
        state.counters["rss_100_kib"] = rss100;
        state.counters["rss_full_kib"] = rssFull;
        state.counters["rss_half_kib"] = rssHalf;
        state.counters["rss_end_kib"] = RssKib(station.child());
        state.counters["commands"] = static_cast<double>(commands);
        Stop(station);
    }
}

} // namespace

BENCHMARK(StartUp)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(Memory)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

BENCHMARK_MAIN();
