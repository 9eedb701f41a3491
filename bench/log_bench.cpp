// Cost of developer-log records on a library started with VantDriverInit
// and the built-in configuration: one the threshold rejects (at the built-in
// level "LogOnError" and with logging off), written with LogWrite and with
// the ORVAN_LOG macros, and the lines per second each log type writes
// ("normal", "failsafe", "crashsafe"). Beside the written records stands
// their reference, an fwrite of a line of the same length into a file of
// the same folder ("ref_lines/s"); beside each session also one write(2) per
// line into a file opened (for synchronous data writes with "crashsafe"),
// made durable and closed as the session's is
// ("ref_write_lines/s"), the bound of the synchronous types, and the
// session's share of it ("of_ref_write"). Sessions also run with 4 and 16
// writer threads at once.
// The files go to $ORVAN_BENCH_DIR, else $TMPDIR, else /tmp.

#include "allocation_counter.h"
#include "bench_environment.h"

#include "DocumentCache.h"
#include "logger.h"
#include "logging.h"
#include "vtpxi_api.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <new>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

using bench::g_allocations;

bench::Environment& Folder()
{
    static bench::Environment folder;
    return folder;
}

void SetLevel(const char* level)
{
    std::string t = "Driver/Api", i = "Loglevel", v = level;
    VantSetParamStruct_str(t.data(), i.data(), v.data());
}

// (Re)starts the library with the built-in configuration; for the
// synchronous log types a configuration file in the temporary folder gives
// the built-in text with only the log type changed. False when the sinks did
// not take the type.
bool StartLibrary(int32_t type)
{
    static bool running = false;
    const std::filesystem::path file = Folder().root() / "tmp" / kApiConfigFileName;
    if (running)
        VantDriverDeInit();
    std::error_code ec;
    std::filesystem::remove(file, ec);
    if (type != LOG_TYPE_NORMAL) {
        const std::string_view text = kDefaultApiConfigText;
        const std::string_view normal = "<LogType>Normal</LogType>";
        const size_t at = text.find(normal);
        if (at == std::string_view::npos)
            return false;
        std::ofstream(file) << text.substr(0, at)
                            << (type == LOG_TYPE_FAILSAFE ? "<LogType>FailSafe</LogType>" : "<LogType>CrashSafe</LogType>")
                            << text.substr(at + normal.size());
    }
    int count = 0;
    VantDriverInit(&count);
    running = true;
    return orvan_log::CLogger::Instance().GetSink("DevLog", orvan_log::SinkKind::File)->typeCode() == type;
}

const char* LevelName(int64_t off) { return off ? "LogOff" : "LogOnError"; }

const char* const kMessage = "ERR_BOARD_NOT_FOUND (0x0100)";

// range(0): 1 for logging off, else the built-in level.
void BM_RejectedRecord(benchmark::State& state)
{
    StartLibrary(LOG_TYPE_NORMAL);
    SetLevel(LevelName(state.range(0)));
    const uint64_t before = g_allocations.load();
    for (auto _ : state) {
        bool firstLine = false;
        LogArgBuffer args;
        if (LogArgsWanted(LOG_DEVELOPER_DEBUG))
            args.AppendFormat(" int nBoardNo = %d,", 3);
        LogWrite(LOG_LEVEL_DEBUG, kMessage, "bench.cpp", "Bench", args.c_str(), __LINE__, firstLine);
        benchmark::DoNotOptimize(firstLine);
    }
    state.counters["allocs/record"] = benchmark::Counter(static_cast<double>(g_allocations.load() - before) /
                                                         static_cast<double>(state.iterations()));
    state.SetLabel(LevelName(state.range(0)));
}
BENCHMARK(BM_RejectedRecord)->Arg(0)->Arg(1)->ArgName("off");

// The same record as the library's functions write it, through the macros.
const char* const s_SourceTag = "bench.cpp";

void BM_RejectedScopedRecord(benchmark::State& state)
{
    StartLibrary(LOG_TYPE_NORMAL);
    SetLevel(LevelName(state.range(0)));
    const uint64_t before = g_allocations.load();
    for (auto _ : state) {
        LogArgBuffer args;
        if (LogArgsWanted(LOG_DEVELOPER_DEBUG))
            args.AppendFormat(" int nBoardNo = %d,", 3);
        ORVAN_LOG_SCOPE("Bench", args.c_str());
        ORVAN_LOG(LOG_LEVEL_DEBUG, kMessage);
        benchmark::DoNotOptimize(orvanLogScope.firstLine);
    }
    state.counters["allocs/record"] = benchmark::Counter(static_cast<double>(g_allocations.load() - before) /
                                                         static_cast<double>(state.iterations()));
    state.SetLabel(LevelName(state.range(0)));
}
BENCHMARK(BM_RejectedScopedRecord)->Arg(0)->Arg(1)->ArgName("off");

void BM_RejectedCallTrace(benchmark::State& state)
{
    StartLibrary(LOG_TYPE_NORMAL);
    SetLevel(LevelName(state.range(0)));
    const uint64_t before = g_allocations.load();
    for (auto _ : state)
        LogApiCall(0, 0, "Set_i32", 0, 1, 0, nullptr, nullptr, nullptr);
    state.counters["allocs/call"] = benchmark::Counter(static_cast<double>(g_allocations.load() - before) /
                                                       static_cast<double>(state.iterations()));
    state.SetLabel(LevelName(state.range(0)));
}
BENCHMARK(BM_RejectedCallTrace)->Arg(0)->Arg(1)->ArgName("off");

// The reference of a written record: an fwrite of a line of the same length
// into a file of the same folder, lines per second.
double ReferenceLinesPerSecond(size_t length)
{
    const std::string line = std::string(length - 2, 'x') + "\r\n";
    FILE* file = std::fopen((Folder().root() / "tmp" / "reference.log").c_str(), "w");
    if (!file)
        return 0;
    constexpr int kLines = 200000;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kLines; ++i)
        std::fwrite(line.data(), 1, line.size(), file);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::fclose(file);
    return kLines / seconds;
}

// The bound of the synchronous types, measured as a session is: a file of
// the same folder opened to go on at its end (the built-in configuration
// appends to the developer log), for synchronous data writes when the log
// type opens its files so, one unbuffered write(2) per line of the same
// length, and the file made durable and closed, as the stop does with the
// log's file; the seconds this takes, or a negative number on failure.
double WriteReferenceSeconds(size_t length, int lines, int32_t type)
{
    const std::string line = std::string(length - 2, 'x') + "\r\n";
    const std::string name = (Folder().root() / "tmp" / "reference.log").string();
    const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (orvan_log::UsesCacheType(type) ? 0 : O_DSYNC);
    const auto start = std::chrono::steady_clock::now();
    const int fd = ::open(name.c_str(), flags, 0644);
    if (fd < 0)
        return -1;
    ::lseek(fd, 0, SEEK_END);
    for (int i = 0; i < lines; ++i) {
        if (::write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
            ::close(fd);
            return -1;
        }
    }
    const bool durable = ::fdatasync(fd) == 0;
    ::close(fd);
    return durable ? std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() : -1;
}

// The record the written-record benchmarks write, as the library formats it.
size_t RecordLength()
{
    const uint32_t elapsed = 0;
    char record[256];
    std::snprintf(record, sizeof record, "%05d.%03d (T:%5.5d) %*.51s(%d) %65.65s", static_cast<int>(elapsed / 1000),
                  static_cast<int>(elapsed % 1000), 12345, 9, "bench.cpp", 123, "");
    std::snprintf(record + 65, sizeof record - 65, " %5.5s    %s\r\n", LogLevelName(LOG_LEVEL_DEBUG), kMessage);
    return std::strlen(record);
}

// What a writer pays per record of the developer log. range(0): the log
// type; range(1): 1 for logging off.
void BM_WrittenRecord(benchmark::State& state)
{
    const int32_t type = static_cast<int32_t>(state.range(0));
    if (!StartLibrary(type)) {
        state.SkipWithError("the sinks did not take the log type");
        return;
    }
    SetLevel(state.range(1) ? "LogOff" : "LogDeveloperDebug");
    const auto sink = orvan_log::CLogger::Instance().GetSink("DevLog", orvan_log::SinkKind::File);
    for (auto _ : state) {
        bool first = true;
        LogWrite(LOG_LEVEL_DEBUG, kMessage, "bench.cpp", "Bench", "", __LINE__, first);
    }
    SetLevel("LogOnError");
    StartLibrary(LOG_TYPE_NORMAL);  // the stop writes what is left
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
    state.counters["lost"] = benchmark::Counter(static_cast<double>(sink->lostLines()));
    state.counters["ref_lines/s"] = ReferenceLinesPerSecond(RecordLength());
    state.SetLabel(state.range(1) ? "LogOff" : "LogDeveloperDebug");
}
BENCHMARK(BM_WrittenRecord)
    ->Args({LOG_TYPE_NORMAL, 0})
    ->Args({LOG_TYPE_NORMAL, 1})
    ->Args({LOG_TYPE_FAILSAFE, 0})
    ->Args({LOG_TYPE_CRASHSAFE, 0})
    ->ArgNames({"type", "off"})
    ->UseRealTime();

// A whole session on a started library: a burst of records and the stop,
// after which every line is on disk. Lines per second counted to the end of
// the stop. range(2): the writers, threads that write their share of the
// lines at once.
void BM_Session(benchmark::State& state)
{
    const int32_t type = static_cast<int32_t>(state.range(0));
    const int lines = static_cast<int>(state.range(1));
    const int writers = static_cast<int>(state.range(2));
    uint64_t lost = 0;
    double writing = 0.0, stopping = 0.0, referenceSeconds = 0.0;
    int references = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (!StartLibrary(type)) {
            state.SkipWithError("the sinks did not take the log type");
            break;
        }
        SetLevel("LogDeveloperDebug");
        const auto sink = orvan_log::CLogger::Instance().GetSink("DevLog", orvan_log::SinkKind::File);
        state.ResumeTiming();
        const auto write = [](int count) {
            for (int i = 0; i < count; ++i) {
                bool first = true;
                LogWrite(LOG_LEVEL_DEBUG, kMessage, "bench.cpp", "Bench", "", __LINE__, first);
            }
        };
        const auto start = std::chrono::steady_clock::now();
        if (writers <= 1) {
            write(lines);
        } else {
            std::vector<std::thread> threads;
            for (int w = 0; w < writers; ++w)
                threads.emplace_back(write, lines / writers + (w < lines % writers ? 1 : 0));
            for (std::thread& thread : threads)
                thread.join();
        }
        const auto written = std::chrono::steady_clock::now();
        LogShutdown();
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        writing += std::chrono::duration<double, std::milli>(written - start).count();
        stopping += std::chrono::duration<double, std::milli>(end - written).count();
        lost += sink->lostLines();
        SetLevel("LogOnError");
        // The reference beside each session, under the same load.
        const double reference = WriteReferenceSeconds(RecordLength(), lines, type);
        if (reference < 0) {
            state.SkipWithError("the reference file could not be written");
            break;
        }
        referenceSeconds += reference;
        ++references;
    }
    StartLibrary(LOG_TYPE_NORMAL);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * lines);
    state.counters["lost"] = benchmark::Counter(static_cast<double>(lost));
    state.counters["ref_lines/s"] = ReferenceLinesPerSecond(RecordLength());
    // One write(2) per line, opened, made durable and closed as a session
    // is, and the session's lines per second as a share of it.
    const double referenceRate = referenceSeconds > 0 ? static_cast<double>(references) * lines / referenceSeconds : 0;
    const double sessionRate =
        writing + stopping > 0 ? static_cast<double>(state.iterations()) * lines / ((writing + stopping) / 1000) : 0;
    state.counters["ref_write_lines/s"] = referenceRate;
    state.counters["of_ref_write"] = referenceRate > 0 ? sessionRate / referenceRate : 0;
    // Where a session's time goes: the writers' calls and the stop.
    const double sessions = static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["writes_ms"] = writing / sessions;
    state.counters["stop_ms"] = stopping / sessions;
}
BENCHMARK(BM_Session)
    ->Args({LOG_TYPE_NORMAL, 20000, 1})
    ->Args({LOG_TYPE_NORMAL, 200000, 1})
    ->Args({LOG_TYPE_NORMAL, 200000, 4})
    ->Args({LOG_TYPE_NORMAL, 200000, 16})
    ->Args({LOG_TYPE_FAILSAFE, 2000, 1})
    ->Args({LOG_TYPE_FAILSAFE, 20000, 1})
    ->Args({LOG_TYPE_FAILSAFE, 200000, 1})
    ->Args({LOG_TYPE_FAILSAFE, 20000, 4})
    ->Args({LOG_TYPE_FAILSAFE, 20000, 16})
    ->Args({LOG_TYPE_FAILSAFE, 200000, 16})
    ->Args({LOG_TYPE_CRASHSAFE, 2000, 1})
    ->Args({LOG_TYPE_CRASHSAFE, 2000, 16})
    ->ArgNames({"type", "lines", "writers"})
    ->UseManualTime();

} // namespace

BENCHMARK_MAIN();
