// The base-EEPROM round trip of a typical board document on a simulated
// board: zipping both streams at level 9, writing the image page by page
// over the byte-wise I2C path, reading it back and unzipping it. The page
// pauses are stubbed (a clock that does not sleep), so the figures are the
// library's own work.

#include "E2PromAccess.h"
#include "E2PromMgr.h"
#include "orvan_board_prop.h"
#include "orvan_system_sim.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <string>

namespace {

// Pauses return at once while SteadyNs still reports real time, so a requested pause does not show
// up as elapsed time.
class NoSleepClock : public IfE2PromClock {
public:
    void SleepMs(uint32_t) override {}
    uint64_t SteadyNs() override
    {
        // count() gives ticks of the clock's own period, which is a nanosecond in libstdc++ and
        // libc++; a library with another period would need a duration_cast here.
        return static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    }
};

// Puts the library's global state into simulation with a single board at index 0, the index both
// managers pass to Init. As the state is global, only one Simulator may exist at a time.
struct Simulator {
    Simulator()
    {
        orvan_api_sim::OrvanSystemSim::CreateInstance();
        orvan_api_sim::OrvanSystemSim::Instance().init(1);
        BoardCount = 1;
        BoardProps[0].handle = 1;
        SimulationActive = true;
        SetDefaultE2PromClock(std::make_shared<NoSleepClock>());
    }
    ~Simulator()
    {
        // The clock, the flag and the board count are taken back before the simulated system
        // itself is released, so the globals no longer announce a board once it is gone.
        SetDefaultE2PromClock(nullptr);
        SimulationActive = false;
        BoardCount = 0;
        orvan_api_sim::OrvanSystemSim::ReleaseInstance();
    }
};

// A board document of the usual shape: identity, features and the base
// calibration of 16 analog input channels over four ranges.
std::string BoardDocument()
{
    std::string text = "<?xml version=\"1.0\"?><BaseEEPROM><BoardInfo><BoardName>ORVAN-7402-dACC</BoardName>"
                       "<BaseModel>00007402</BaseModel><BaseVersion>00000103</BaseVersion>"
                       "<SerialNumber>0012AB34</SerialNumber><ProductionDate>2021-03-04</ProductionDate>"
                       "</BoardInfo><BoardFeatures><AI>16</AI><CNT>4</CNT><Discret>8</Discret></BoardFeatures><BaseCal>";
    // Yields 64 entries, with four elements of the same name per channel told apart by Range.
    // std::to_string keeps six decimals: channel 1, range 2 gives gain 1.0013214, written
    // 1.001321, and offset -0.000321 * 2 * 3 = -0.001926. The differing digits leave the
    // compressor less repetition than equal rows would.
    for (int channel = 0; channel < 16; ++channel)
        for (int range = 0; range < 4; ++range)
            text += "<AI" + std::to_string(channel) + " Range=\"" + std::to_string(range) + "\"><Gain>" +
                    std::to_string(1.0 + channel * 0.00123 + range * 0.0000457) + "</Gain><Offset>" +
                    std::to_string(-0.000321 * (channel + 1) * (range + 1)) + "</Offset></AI" + std::to_string(channel) +
                    ">";
    return text + "</BaseCal></BaseEEPROM>";
}

std::string SelfCalDocument()
{
    std::string text = "<?xml version=\"1.0\"?><BaseEEPROM><BoardInfo><SelfCal><FeatureSet>0x1</FeatureSet>"
                       "</SelfCal></BoardInfo><SelfCal>";
    // One offset per channel and no ranges, from 0.000000 for channel 0 to 0.000255 for channel
    // 15.
    for (int channel = 0; channel < 16; ++channel)
        text += "<AI" + std::to_string(channel) + "><Offset>" + std::to_string(0.000017 * channel) + "</Offset></AI" +
                std::to_string(channel) + ">";
    return text + "</SelfCal></BaseEEPROM>";
}

void BM_BaseEEPromRoundTrip(benchmark::State& state)
{
    // Declared first and so destroyed last, after the writer and the reader that work on its
    // board.
    Simulator simulator;
    const std::string board = BoardDocument();
    const std::string selfCal = SelfCalDocument();
    E2PromMgrBaseE2Prom writer;
    // A manager of its own with its own access object, so the text compared below has come back
    // through the simulated EEPROM and not from the writer's memory.
    E2PromMgrBaseE2Prom reader;
    writer.Init(0, std::make_shared<E2PromAccess_24LCXX>());
    reader.Init(0, std::make_shared<E2PromAccess_24LCXX>());
    uint32_t imageBytes = 0;
    for (auto _ : state) {
        // Header fields and both streams are handed over again on each pass, so every pass starts
        // from the plain documents.
        writer.SetHeaderVersion(2);
        writer.SetSerialNo("0012AB34");
        writer.SetRawStream(0, board);
        writer.SetRawStream(1, selfCal);
        // The order is fixed: zip, write, read, unzip, compare. The chain stops at the first step
        // that fails and the program aborts, so no figure comes from a broken round trip. The
        // comparison covers stream 0 and is part of the timed work.
        if (!writer.ZipToRawStreams() || !writer.WriteE2Prom() || !reader.ReadE2Prom() || !reader.UnzipRawStreams() ||
            reader.GetRawStream(0) != board)
            std::abort();
        imageBytes = reader.GetUsedBytes();
    }
    const double kib = imageBytes / 1024.0;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * imageBytes);
    state.counters["image_bytes"] = imageBytes;
    state.counters["document_bytes"] = static_cast<double>(board.size() + selfCal.size());
    // kIsRate divides the value by the elapsed seconds and kInvert turns the result over, which
    // leaves microseconds per KiB of image. With a 2 KiB image and 1000 iterations in 0.5 s, the
    // value is 0.002, the rate 0.004 and the figure 250.
    state.counters["us_per_KiB"] = benchmark::Counter(kib * 1e-6 * static_cast<double>(state.iterations()),
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_BaseEEPromRoundTrip)->Unit(benchmark::kMillisecond);

// The ZIP part alone: both streams zipped at level 9 and unzipped.
void BM_ZipAndUnzipDocuments(benchmark::State& state)
{
    const std::string board = BoardDocument();
    E2PromBuffer archive;
    E2PromBuffer text;
    for (auto _ : state) {
        // The archive is dereferenced only after zipping has succeeded. Both buffers live outside
        // the loop and are filled again on each pass.
        if (!ZipSingleEntry(reinterpret_cast<const uint8_t*>(board.data()), static_cast<uint32_t>(board.size()),
                            archive) ||
            !UnzipSingleEntry(*archive, text))
            std::abort();
    }
    // Counts the plain text of the board document, whereas the round trip above counts the bytes
    // of the stored image, so the two throughputs are not directly comparable.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(board.size()));
    state.counters["zipped_bytes"] = archive->Size();
}
BENCHMARK(BM_ZipAndUnzipDocuments)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
