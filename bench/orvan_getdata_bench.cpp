// The acquisition plug-in's data call against the scriptable fake device
// API's rings (call log off): 4 boards x 32 analog channels at 200 kS/s with
// a 100 ms block period (about 2.6 M samples per call), beside memcpy of the
// same bytes on the same pool of threads (the reference; goal: within 3x);
// 1 board x 8 channels at 1 kS/s, where the fixed cost of a call dominates
// (goal: under 100 us per call); the interpolated position beside one
// clock_gettime (goal: within 3x).
#include <benchmark/benchmark.h>

#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "JobUnit.h"
#include "OrvanBoard.h"
#include "OrvanDAQ.h"
#include "platform/host/harness.h"

namespace {

std::string Document(int channels)
{
    std::ifstream in(std::string(ORVAN_DAQ_TEST_DATA) + "/ai16.xml", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    std::string doc = text.str();
    const std::string from = "<Channels>16</Channels>";
    doc.replace(doc.find(from), from.size(), "<Channels>" + std::to_string(channels) + "</Channels>");
    return doc;
}

// An acquisition of boards x channels 32-bit inputs at rate, prepared and
// started, every data call finding one block period of scans on every board.
class Rig {
public:
    Rig(int boards, int channels, double rate, int periodMs)
    {
        folder_ = (std::filesystem::temp_directory_path() / "orvan_getdata_bench_XXXXXX").string();
        if (!mkdtemp(folder_.data()))
            return;
        const int scans = static_cast<int>(rate * periodMs / 1000);
        std::string scenario = "<Scenario boards='0'>";
        for (int b = 0; b < boards; ++b) {
            const std::string id = std::to_string(b);
            scenario += "<Ring board='" + id + "' scanSize='" + std::to_string(4 * channels) + "' blockSize='" +
                        std::to_string(scans) + "' blockCount='4'><Avail value='" + std::to_string(scans) +
                        "'/></Ring><I32 board='" + id + "' command='41' value='" + std::to_string(4 * channels * scans) +
                        "'/><I32 board='" + id + "' command='770' value='0'/>";
        }
        // The master runs and its counter reads 0.
        scenario += "<I32 board='0' command='50' value='3'/><I32 board='0' command='10' value='0'/></Scenario>";
        std::ofstream(folder_ + "/scenario.xml") << scenario;
        setenv("ORVAN_NETAPI_SCENARIO", (folder_ + "/scenario.xml").c_str(), 1);
        setenv("ORVAN_NETAPI_PATH", NETAPI_FAKE, 1);
        setenv("ORVAN_COMMON_DOCUMENTS", folder_.c_str(), 1);
        unsetenv("ORVAN_NETAPI_LOG");
        daq_ = com::MakeObject<orvan::TOrvanDAQ>();
        daq_->Initialize();
        app_ = com::MakeObject<host::harness::HostApp>();
        app_->sampleRate = rate;
        app_->sampleRateInt = static_cast<int32_t>(rate);
        app_->blockPeriod = periodMs;
        const std::string doc = Document(channels);
        for (int b = 0; b < boards; ++b) {
            auto board = std::make_unique<orvan::TBoard>();
            board->Target = "BoardID" + std::to_string(b);
            TXMLSetup xml(TXMLSetup::Lenient);
            xml.LoadFromString(doc);
            board->ReadProperties(xml);
            board->BoardID = static_cast<uint8_t>(b);
            board->Master = b == 0;
            board->BoardSampleRate = rate;
            for (int i = 0; i < board->AICount(); ++i) {
                auto& channel = app_->Data().Analog().Add(2 * scans);
                channel.Set_Used(com::WordTrue);
            }
            daq_->Boards().Add(board.get());
            daq_->Boards().AddUsed(board.get());
            boards_.push_back(std::move(board));
        }
        daq_->SetApp(app_.Get());
        daq_->PreInitiate(false, false);
        ok_ = daq_->StartAcquisition(0, com::WordFalse) == com::S_OK;
        samples_ = int64_t{boards} * channels * scans;
    }
    ~Rig()
    {
        if (daq_)
            daq_->StopAcquisition();
        daq_ = nullptr;
        app_ = nullptr;
        boards_.clear();
        std::error_code error;
        if (!folder_.empty())
            std::filesystem::remove_all(folder_, error);
    }
    bool Ok() const { return ok_; }
    orvan::TOrvanDAQ& Daq() { return *daq_.Get(); }
    int64_t Samples() const { return samples_; }

private:
    std::string folder_;
    com::ComPtr<orvan::TOrvanDAQ> daq_;
    com::ComPtr<host::harness::HostApp> app_;
    std::vector<std::unique_ptr<orvan::TBoard>> boards_;
    bool ok_ = false;
    int64_t samples_ = 0;
};

void GetDataCalls(benchmark::State& state, int boards, int channels, double rate, const char* label)
{
    Rig rig(boards, channels, rate, 100);
    if (!rig.Ok()) {
        state.SkipWithError("the acquisition did not start");
        return;
    }
    for (auto _ : state) {
        int32_t count = 0;
        rig.Daq().GetData(&count);
        benchmark::DoNotOptimize(count);
    }
    state.SetItemsProcessed(state.iterations() * rig.Samples());
    state.SetLabel(label);
}

void BM_GetData_4x32_200k(benchmark::State& state)
{
    GetDataCalls(state, 4, 32, 200000, "goal: within 3x of BM_Memcpy_SameBytes_SamePool");
}
BENCHMARK(BM_GetData_4x32_200k)->Unit(benchmark::kMillisecond)->UseRealTime();

// One memcpy job per channel on a pool of the plug-in's size: the bytes the
// data call moves, with nothing else done.
class CopyJob final : public orvan::TJob {
public:
    CopyJob(const uint8_t* from, uint8_t* to, size_t bytes) : from_(from), to_(to), bytes_(bytes) {}
    void Execute() override { std::memcpy(to_, from_, bytes_); }

private:
    const uint8_t* from_;
    uint8_t* to_;
    size_t bytes_;
};

void BM_Memcpy_SameBytes_SamePool(benchmark::State& state)
{
    const size_t perChannel = 20000 * 4;
    const int jobs = 4 * 32;
    std::vector<uint8_t> from(perChannel * jobs, 1), to(perChannel * jobs);
    orvan::TJobManager pool(0);
    pool.FreeJobs = false;
    pool.StartThreads();
    orvan::TJobQueue queue;
    for (int j = 0; j < jobs; ++j)
        queue.Add(std::make_unique<CopyJob>(from.data() + j * perChannel, to.data() + j * perChannel, perChannel));
    for (auto _ : state) {
        pool.Run(queue, true, false);
        benchmark::DoNotOptimize(to.data());
    }
    pool.StopThreads();
    state.SetItemsProcessed(state.iterations() * 20000 * jobs);
    state.SetLabel("reference");
}
BENCHMARK(BM_Memcpy_SameBytes_SamePool)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_GetData_1x8_1k(benchmark::State& state)
{
    GetDataCalls(state, 1, 8, 1000, "goal: under 100 us per call");
}
BENCHMARK(BM_GetData_1x8_1k)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_ClockGettime(benchmark::State& state)
{
    for (auto _ : state) {
        timespec ts{};
        clock_gettime(CLOCK_MONOTONIC, &ts);
        benchmark::DoNotOptimize(ts);
    }
    state.SetLabel("reference");
}
BENCHMARK(BM_ClockGettime);

void BM_GetPosition_Interpolated(benchmark::State& state)
{
    Rig rig(1, 8, 1000, 100);
    if (!rig.Ok()) {
        state.SkipWithError("the acquisition did not start");
        return;
    }
    int64_t position = 0;
    // Every call within 0.1 s of the last counter read interpolates; one in
    // many reads the counter again.
    for (auto _ : state) {
        rig.Daq().GetPosition(&position);
        benchmark::DoNotOptimize(position);
    }
    state.SetLabel("goal: within 3x of BM_ClockGettime");
}
BENCHMARK(BM_GetPosition_Interpolated);

}  // namespace

BENCHMARK_MAIN();
