// The polling commands of a data loop (available samples, acquisition
// state) through the exports, on two simulated boards of a library started
// with VantDriverInit and the built-in configuration (log level
// "LogOnError", the level every client gets), and once more with logging
// off. Each poll runs once with the API mutex free and once while another
// thread holds it in a long call (a freeing of samples whose background
// consumer waits).
//
// Beside each measurement stands its reference: a call through a pointer
// that dlsym resolved, a mutex lock and unlock and an atomic load, the least
// a client's call into a shared library that guards its state can cost.

#include "bench_environment.h"

#include "CommandIds.h"
#include "orvan_board_mgr.h"
#include "orvan_board_prop.h"
#include "vtpxi_api.h"

#include <benchmark/benchmark.h>

#include <dlfcn.h>
#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

namespace {

int SetStr(const char* target, const char* item, const std::string& value)
{
    std::string t = target, i = item, v = value;
    return VantSetParamStruct_str(t.data(), i.data(), v.data());
}

// The library, started once: board 1 open and acquiring, board 0 carrying
// the background consumer that keeps the holder's call inside the API mutex.
class Library {
public:
    Library()
    {
        // Only the boards are set; everything else is the built-in configuration.
        std::string boards = "<SimulatedBoards>";
        for (int b = 0; b < 2; ++b)
            boards += "<ID" + std::to_string(b) +
                      "><KEY BaseModel=\"0x1234\" BaseVersion=\"0x10000\" ConModel=\"0x20\" ConVersion=\"1\" "
                      "FeatureSet=\"0\"/></ID" + std::to_string(b) + ">";
        boards += "</SimulatedBoards>";
        if (SetStr("driver/api/config/simulation", "mode", "SIMMODE_FORCE") != 0 ||
            SetStr("driver/api/config/simulation", "SimulatedBoards", boards) != 0)
            std::abort();
        int count = 0;
        VantDriverInit(&count);
        if (count != -2)
            std::abort();
        for (int b = 0; b < 2; ++b)
            VantSetParam_i32(b, CMD_OPEN_BOARD, 0);
        VantSetParam_i32(1, CMD_BUFFER_BLOCK_SIZE, 1024);
        VantSetParam_i32(1, CMD_BUFFER_BLOCK_COUNT, 8);
        VantSetParam_i32(1, CMD_UPDATE_PARAM_ACQ, 0);
        VantSetParam_i32(1, CMD_START_ACQUISITION, 0);

        BackgroundRecord hook;
        hook.fAcquisition = [this](uint32_t, AVGDATAACQ*) {
            std::unique_lock<std::mutex> lock(m_lock);
            m_inside = true;
            m_changed.notify_all();
            m_changed.wait(lock, [this] { return !m_hold; });
            m_inside = false;
            return 0;
        };
        OrvanBoardMgr::Instance().getBoardAt(0)->setBackgroundRecord(hook);
        m_level = Level();
    }

    // The log level by its keyword, as a client sets it.
    static std::string Level()
    {
        char text[64] = {};
        VantGetParamStruct_str("Driver/Api", "Loglevel", text, sizeof text);
        return text;
    }
    void SetLevel(bool loggingOff) { SetStr("Driver/Api", "Loglevel", loggingOff ? "LogOff" : m_level); }
    const std::string& builtInLevel() const { return m_level; }

    // Starts a call that stays inside the API mutex until Release.
    void Hold()
    {
        if (m_holder.joinable())
            return;
        {
            std::lock_guard<std::mutex> lock(m_lock);
            m_hold = true;
        }
        m_holder = std::thread([] { VantSetParam_i32(0, CMD_BUFFER_FREE_NO_SAMPLE, 1); });
        std::unique_lock<std::mutex> lock(m_lock);
        m_changed.wait(lock, [this] { return m_inside; });
    }

    void Release()
    {
        if (!m_holder.joinable())
            return;
        {
            std::lock_guard<std::mutex> lock(m_lock);
            m_hold = false;
        }
        m_changed.notify_all();
        m_holder.join();
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_hold = false;
    bool m_inside = false;
    std::thread m_holder;
    std::string m_level;
};

Library& TheLibrary()
{
    static bench::Environment folder;
    static Library library;
    return library;
}

// The reference: lock and unlock through pointers that dlsym resolved, and
// an atomic load in between.
using MutexCall = int (*)(pthread_mutex_t*);
struct Reference {
    MutexCall lock = reinterpret_cast<MutexCall>(dlsym(RTLD_DEFAULT, "pthread_mutex_lock"));
    MutexCall unlock = reinterpret_cast<MutexCall>(dlsym(RTLD_DEFAULT, "pthread_mutex_unlock"));
    pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
    std::atomic<int> value{0};

    int call()
    {
        lock(&mutex);
        const int v = value.load(std::memory_order_acquire);
        unlock(&mutex);
        return v;
    }
};

// Measured right before each poll benchmark, under the same load.
double ReferenceNs()
{
    Reference reference;
    if (!reference.lock || !reference.unlock)
        std::abort();
    constexpr int kCalls = 1000000;
    double best = 1e9;
    for (int round = 0; round < 10; ++round) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kCalls; ++i)
            benchmark::DoNotOptimize(reference.call());
        const double elapsed = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
        best = std::min(best, elapsed / kCalls);
    }
    return best;
}

void BM_Reference(benchmark::State& state)
{
    Reference reference;
    for (auto _ : state)
        benchmark::DoNotOptimize(reference.call());
    state.SetLabel("dlsym pointer call + mutex lock/unlock + atomic load");
}
BENCHMARK(BM_Reference);

// range(0): 1 while another call holds the API mutex; range(1): 1 for
// logging off. The counter "ref_ns" is the reference, measured in the same
// process; divide the time per poll by it for the ratio.
void Poll(benchmark::State& state, int command)
{
    Library& library = TheLibrary();
    const double reference = ReferenceNs();
    const bool loggingOff = state.range(1) != 0;
    library.SetLevel(loggingOff);
    if (state.range(0))
        library.Hold();
    else
        library.Release();
    int value = 0;
    if (VantGetParam_i32(1, command, &value) != 0)
        state.SkipWithError("the poll fails: its trace line would be measured");
    for (auto _ : state) {
        const int rc = VantGetParam_i32(1, command, &value);
        benchmark::DoNotOptimize(rc);
        benchmark::DoNotOptimize(value);
    }
    library.Release();
    library.SetLevel(false);
    state.counters["ref_ns"] = reference;
    state.SetLabel(std::string(state.range(0) ? "API mutex held by another call" : "API mutex free") + ", " +
                   (loggingOff ? "LogOff" : library.builtInLevel()));
}

void BM_PollAvailableSamples(benchmark::State& state) { Poll(state, CMD_BUFFER_AVAIL_NO_SAMPLE); }
BENCHMARK(BM_PollAvailableSamples)->ArgsProduct({{0, 1}, {0, 1}})->ArgNames({"held", "off"});

void BM_PollAcquisitionState(benchmark::State& state) { Poll(state, CMD_ACQ_STATE); }
BENCHMARK(BM_PollAcquisitionState)->ArgsProduct({{0, 1}, {0, 1}})->ArgNames({"held", "off"});

} // namespace
BENCHMARK_MAIN();
