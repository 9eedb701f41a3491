// Cost of one start and stop of the library with 1, 16 or 128 simulated
// boards of the demo system's models, prepared one after the other or on the
// worker pool. Every board carries the identity the demo configuration gives
// its model (KEY, enclosure and slot, serial numbers, channel modules), so
// that each one builds its merged listing, its property document and its
// property model; the set-up checks that SystemXML gets
// "Board<n>_Properties.XML" for every board.
//
// Besides the time of VantDriverInit + VantDriverDeInit, cpu_ms is the
// processor time of the whole process per start (its reference: with the
// pool off the start should take little more wall time than that), and the
// calling thread's own time splits into on the processor (main_cpu_ms),
// waiting for one on a loaded machine (main_runqueue_ms) and blocked
// (main_blocked_ms: sleeps, disk, the pool); a start on the pool prints its
// time as a fraction of the pool-off start of the same boards in the same run
// (ratio_to_pool_off), and every row the time of its untimed first start
// (first_start_ms; the first row's is the process's first start, which reads
// the listing and merges each model's entry once). The counters also give
// the milliseconds per start of the preparation's steps (merge, the merged
// listing's two resolve passes, block expansion, document generation,
// reading, file writes), summed over the threads that ran them: with the
// pool the sum can exceed the start's own time. page_faults counts the
// pages the process touched for the first time per start (minor faults):
// the document pages of a start come fresh from the system
// (uni_document_memory.h), each one a fault.

#include "step_timing.h"
#include "uni_document_memory.h"
#include "vtpxi_api.h"

#include "bench_environment.h"

#include <benchmark/benchmark.h>
#include <pugixml.hpp>

#include <malloc.h>
#include <sys/resource.h>
#include <time.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kSlotsPerEnclosure = 16;

std::string Hex(uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", value);
    return text;
}

void SetText(pugi::xml_node parent, const char* name, const std::string& text)
{
    pugi::xml_node node = parent.child(name);
    if (!node)
        node = parent.append_child(name);
    node.text().set(text.c_str());
}

// The demo configuration with `boards` boards: board i is demo board i % 6 in
// enclosure i / 16 at slot 1 + i % 16, with serial numbers of its own; each
// enclosure is a copy of the demo's enclosure.
std::string DemoConfiguration(int boards)
{
    pugi::xml_document demo;
    if (!demo.load_file(ORVAN_DEMO_DIR "/vtpxi_api_config.xml"))
        std::abort();
    const pugi::xml_node configuration = demo.child("vtpxi_api_config").child("Configuration");
    const pugi::xml_node simulation = configuration.child("Simulation");
    pugi::xml_node enclosures = simulation.child("SimulatedEnclosures");
    pugi::xml_node simulated = simulation.child("SimulatedBoards");

    pugi::xml_document models;
    for (pugi::xml_node board = simulated.child("ID0"); board; board = board.next_sibling())
        if (std::string(board.name()).rfind("ID", 0) == 0)
            models.append_copy(board);
    pugi::xml_document enclosure;
    enclosure.append_copy(enclosures.child("ID0"));
    if (!models.first_child() || !enclosure.first_child())
        std::abort();
    for (pugi::xml_node node : {enclosures, simulated})
        while (pugi::xml_node id = node.find_child([](pugi::xml_node n) { return std::string(n.name()).rfind("ID", 0) == 0; }))
            node.remove_child(id);

    std::vector<pugi::xml_node> modelList;
    for (pugi::xml_node model : models.children())
        modelList.push_back(model);
    const int enclosureCount = (boards + kSlotsPerEnclosure - 1) / kSlotsPerEnclosure;
    for (int e = 0; e < enclosureCount; ++e) {
        pugi::xml_node copy = enclosures.append_copy(enclosure.first_child());
        copy.set_name(("ID" + std::to_string(e)).c_str());
        SetText(copy, "SerialNumber", Hex(0x1711u + static_cast<uint32_t>(e)));
    }
    for (int i = 0; i < boards; ++i) {
        pugi::xml_node copy = simulated.append_copy(modelList[static_cast<size_t>(i) % modelList.size()]);
        copy.set_name(("ID" + std::to_string(i)).c_str());
        SetText(copy, "EncNumber", std::to_string(i / kSlotsPerEnclosure));
        SetText(copy, "SlotNumber", std::to_string(1 + i % kSlotsPerEnclosure));
        SetText(copy, "SerialNumber", Hex(0x10000001u + static_cast<uint32_t>(i)));
        SetText(copy, "ConSerialNumber", Hex(0x20000001u + static_cast<uint32_t>(i)));
    }
    std::ostringstream text;
    demo.save(text);
    return text.str();
}

class Environment : public bench::Environment {
public:
    explicit Environment(int boards)
    {
        m_data = root() / "documents" / "Vantelis" / "Orvan";
        fs::create_directories(m_data);
        std::ofstream(m_data / "vtpxi_api_config.xml") << DemoConfiguration(boards);
        fs::copy_file(ORVAN_DEMO_DIR "/demo_can_frames.txt", m_data / "demo_can_frames.txt");
    }
    const fs::path& data() const { return m_data; }

private:
    fs::path m_data;
};

// One start and stop, the pool switched on before the start when there are
// workers (the stop releases the configuration store); false unless the
// start found every board.
bool StartAndStop(int boards, int workers)
{
    if (workers > 0) {
        bench::SetConfig("Thread", "Enabled", "true");
        bench::SetConfig("Thread", "PoolSize", std::to_string(workers));
    }
    int count = 0;
    const int rc = VantDriverInit(&count);
    benchmark::DoNotOptimize(rc);
    VantDriverDeInit();
    return count == -boards;
}

// The calling thread's time on the processor and waiting for one, in ns
// (/proc/thread-self/schedstat), and the process's processor time.
struct Times {
    uint64_t threadCpu = 0, threadWait = 0, processCpu = 0;
    std::chrono::steady_clock::time_point wall;

    static Times Now()
    {
        Times t;
        if (FILE* file = std::fopen("/proc/thread-self/schedstat", "r")) {
            unsigned long long cpu = 0, wait = 0;
            if (std::fscanf(file, "%llu %llu", &cpu, &wait) == 2)
                t.threadCpu = cpu, t.threadWait = wait;
            std::fclose(file);
        }
        timespec ts{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
        t.processCpu = static_cast<uint64_t>(ts.tv_sec) * 1000000000ull + static_cast<uint64_t>(ts.tv_nsec);
        t.wall = std::chrono::steady_clock::now();
        return t;
    }
};

// Every board of the first start built its property document.
bool EveryBoardHasItsPropertyDocument(const fs::path& data, int boards)
{
    for (int b = 0; b < boards; ++b)
        if (!fs::exists(data / "SystemXML" / ("Board" + std::to_string(b) + "_Properties.XML")))
            return false;
    return true;
}

// range(0): simulated boards; range(1): pool workers, 0 for sequential.
void BM_DemoBoardsInitDeInit(benchmark::State& state)
{
    const int boards = static_cast<int>(state.range(0));
    const int workers = static_cast<int>(state.range(1));
    const Environment environment(boards);
    const auto firstStart = std::chrono::steady_clock::now();
    if (!StartAndStop(boards, workers)) {
        state.SkipWithError("the start did not find every board");
        return;
    }
    const double firstMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - firstStart).count();
    if (!EveryBoardHasItsPropertyDocument(environment.data(), boards)) {
        state.SkipWithError("a board built no property document");
        return;
    }
    orvan::timing::Reset();
    orvan::timing::Enable(true);
    rusage usageBefore{};
    getrusage(RUSAGE_SELF, &usageBefore);
    const Times before = Times::Now();
    for (auto _ : state) {
        if (!StartAndStop(boards, workers)) {
            state.SkipWithError("the start did not find every board");
            break;
        }
    }
    const Times after = Times::Now();
    rusage usageAfter{};
    getrusage(RUSAGE_SELF, &usageAfter);
    orvan::timing::Enable(false);
    const double starts = static_cast<double>(state.iterations() ? state.iterations() : 1);
    const double wall = std::chrono::duration<double, std::milli>(after.wall - before.wall).count();
    const double threadCpu = static_cast<double>(after.threadCpu - before.threadCpu) / 1e6;
    const double threadWait = static_cast<double>(after.threadWait - before.threadWait) / 1e6;
    state.counters["cpu_ms"] = static_cast<double>(after.processCpu - before.processCpu) / 1e6 / starts;
    state.counters["main_cpu_ms"] = threadCpu / starts;
    state.counters["main_runqueue_ms"] = threadWait / starts;
    state.counters["main_blocked_ms"] = (wall - threadCpu - threadWait) / starts;
    state.counters["page_faults"] = static_cast<double>(usageAfter.ru_minflt - usageBefore.ru_minflt) / starts;
    for (int step = 0; step < orvan::timing::kStepCount; ++step) {
        const auto id = static_cast<orvan::timing::Step>(step);
        state.counters[std::string("ms_") + orvan::timing::StepName(id)] =
            static_cast<double>(orvan::timing::TotalNanoseconds(id)) / 1e6 / starts;
    }
    state.counters["boards"] = boards;
    state.counters["workers"] = workers;
    state.counters["first_start_ms"] = firstMs;
    // The reference of a start on the pool: the same boards with the pool
    // off, measured before in this run.
    static std::map<int, double> s_poolOffMs;
    if (workers == 0)
        s_poolOffMs[boards] = wall / starts;
    else if (const auto off = s_poolOffMs.find(boards); off != s_poolOffMs.end() && off->second > 0)
        state.counters["ratio_to_pool_off"] = wall / starts / off->second;
}

void Arguments(benchmark::internal::Benchmark* bench)
{
    const unsigned processors = std::thread::hardware_concurrency();
    const int pool = static_cast<int>(processors ? processors : 1);
    // Six boards: the demo system's own, the reference of its start behind
    // the driver host (orvand_api_start_bench).
    for (const int boards : {1, 6, 16, 128})
        for (const int workers : {0, 8, pool})
            if (workers != 8 || pool != 8)
                bench->Args({boards, workers});
}

// The resident memory and the heap in use while the library holds `boards`
// boards (after VantDriverInit, before VantDriverDeInit), each from a first
// start in a fresh process image as far as the allocator allows: per board,
// the difference to a start with one board, divided by the boards added.
// Beside it the bytes of the documents the start wrote per board, the
// reference the issue compares the memory with. The heap figure is
// malloc's; the XML documents' pages are mapped apart
// (uni_document_memory.h) and counted in mapped_kib_per_board, the address
// space they take, of which only the pages written are resident.
size_t ResidentKiB()
{
    FILE* file = std::fopen("/proc/self/status", "r");
    if (!file)
        return 0;
    char line[256];
    size_t kib = 0;
    while (std::fgets(line, sizeof line, file))
        if (std::sscanf(line, "VmRSS: %zu kB", &kib) == 1)
            break;
    std::fclose(file);
    return kib;
}

size_t HeapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

struct Held {
    size_t residentKiB = 0, heapBytes = 0, mappedBytes = 0;
};

Held HoldAndMeasure(int boards)
{
    const Environment environment(boards);
    if (!StartAndStop(boards, 0))  // the first start writes the documents
        std::abort();
    malloc_trim(0);
    int count = 0;
    VantDriverInit(&count);
    malloc_trim(0);
    const Held held{ResidentKiB(), HeapInUse(), uni::document_memory::Current().mappedBytes};
    VantDriverDeInit();
    return held;
}

uintmax_t DocumentBytes(int boards)
{
    const Environment environment(boards);
    if (!StartAndStop(boards, 0))
        std::abort();
    uintmax_t bytes = 0;
    for (const auto& entry : fs::recursive_directory_iterator(environment.data() / "SystemXML"))
        if (entry.is_regular_file())
            bytes += entry.file_size();
    return bytes;
}

void BM_DemoBoardsMemory(benchmark::State& state)
{
    const int boards = static_cast<int>(state.range(0));
    Held one, many;
    for (auto _ : state) {
        one = HoldAndMeasure(1);
        many = HoldAndMeasure(boards);
    }
    const double added = boards - 1;
    state.counters["rss_kib_per_board"] =
        (static_cast<double>(many.residentKiB) - static_cast<double>(one.residentKiB)) / added;
    state.counters["heap_kib_per_board"] =
        (static_cast<double>(many.heapBytes) - static_cast<double>(one.heapBytes)) / added / 1024.0;
    state.counters["mapped_kib_per_board"] =
        (static_cast<double>(many.mappedBytes) - static_cast<double>(one.mappedBytes)) / added / 1024.0;
    state.counters["documents_kib_per_board"] = static_cast<double>(DocumentBytes(boards)) / boards / 1024.0;
    state.counters["boards"] = boards;
}

} // namespace

BENCHMARK(BM_DemoBoardsMemory)->Arg(16)->Arg(128)->Iterations(1)->Unit(benchmark::kMillisecond);

BENCHMARK(BM_DemoBoardsInitDeInit)->Apply(Arguments)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
