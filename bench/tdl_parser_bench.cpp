// Loading template files and decoding through them: the four shipped files
// (what the start of the library spends on them), a synthetic file of about
// 1 MB of templates with enumerations and units (bytes per second; the
// resolution of enumerations and units searches by name per property), and
// decode and encode of the simulated power sub-module's image with the
// shipped templates loaded.

#include "TEDSParser.h"
#include "onewire_sim.h"
#include "orvan_i2c_sim.h"

#include <benchmark/benchmark.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

const char* const kFiles[] = {"default.tdl", "vantsoft.tdl", "legacy.tdl", "power.tdl"};

std::vector<std::string> ShippedTexts()
{
    std::vector<std::string> texts;
    for (const char* name : kFiles) {
        // Binary mode keeps the bytes as stored, so the sizes summed for the throughput are the
        // file sizes. A file that does not open adds an empty text.
        std::ifstream in(std::string(ORVAN_TEDS_DIR) + "/" + name, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        texts.push_back(text.str());
    }
    return texts;
}

// Templates of 20 enumerations, 5 units and 60 properties each, until the
// text passes 1 MB.
std::string SyntheticFile()
{
    std::string text;
    // The size is tested only between templates, so the last one is complete. t keeps ids and
    // titles unique: 100 with "Synthetic 0", then 101 with "Synthetic 1".
    for (int t = 0; text.size() < (1u << 20); ++t) {
        text += "TEMPLATE 0, 16, " + std::to_string(100 + t) + ", \"Synthetic " + std::to_string(t) + "\"\n";
        text += "TDL_VERSION_NUMBER 3\nABSTRACT A synthetic template of the benchmark.\n";
        for (int e = 0; e < 20; ++e)
            text += "ENUMERATE List" + std::to_string(e) + ", \"Zero\", \"One\", \"Two\", Three, 4.5\n";
        for (int u = 0; u < 5; ++u)
            text += "PHYSICAL_UNIT \"Unit" + std::to_string(u) + "\", (0, 0, 0, 1, 0, -2, 0, 0, 0, 0, 1, 0)\n";
        for (int p = 0; p < 60; ++p) {
            const std::string n = std::to_string(p);
            // The three kinds take turns. The first names an enumeration: p = 0, 3, ... 57 modulo
            // 20 reaches List0 to List19 once each, p = 21 giving List1. The second uses each of
            // the five units four times, p = 22 giving Unit2. The third writes its unit inline.
            if (p % 3 == 0)
                text += "%E" + n + ", \"Choice " + n + "\", ID, 3, List" + std::to_string(p % 20) + ", ,\n";
            else if (p % 3 == 1)
                text += "%R" + n + ", \"Value " + n + "\", CAL, 16, ConRes, -10, 0.001, , \"Unit" +
                        std::to_string(p % 5) + "\"\n";
            else
                text += "%S" + n + ", \"Single " + n + "\", CAL, 32, Single, , (0, 0, 0, 2, 1, -3, -1, 0, 0, 0, 1, 0)\n";
        }
        text += "ENDTEMPLATE\n\n";
    }
    return text + "VALIDATION_KEYCODE 1\n";
}

// The texts are read before the loop, so disk access is not timed. Each iteration has its own
// parser, which keeps templates from piling up and puts its construction and destruction in the
// time.
void BM_LoadShippedFiles(benchmark::State& state)
{
    const auto texts = ShippedTexts();
    size_t bytes = 0;
    for (auto _ : state) {
        teds::TEDSParser parser;
        for (const auto& text : texts) {
            benchmark::DoNotOptimize(parser.loadTemplateFile(text));
            bytes += text.size();
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
}
BENCHMARK(BM_LoadShippedFiles)->Unit(benchmark::kMicrosecond);

void BM_LoadSyntheticFile(benchmark::State& state)
{
    const std::string text = SyntheticFile();
    size_t templates = 0;
    for (auto _ : state) {
        teds::TEDSParser parser;
        templates = parser.loadTemplateFile(text);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
    state.counters["templates"] = static_cast<double>(templates);
}
BENCHMARK(BM_LoadSyntheticFile)->Unit(benchmark::kMillisecond);

// Takes bytes 1 to 31 of the first four 32-byte pages of the simulated chip, leaving out byte 0 of
// each: page 1 gives bytes 33 to 63. The result is 4 x 31 = 124 bytes, and the chip's memory must
// hold at least 128.
std::vector<uint8_t> PowerImage()
{
    auto chip = orvan_api_sim::MakePowerSubModuleTEDSChip("ORVAN-POWER-SUB-10V-1", 2);
    std::vector<uint8_t> image;
    for (size_t page = 0; page < 4; ++page)
        image.insert(image.end(), chip->memory().begin() + 32 * page + 1, chip->memory().begin() + 32 * page + 32);
    return image;
}

void BM_DecodePowerImage(benchmark::State& state)
{
    teds::TEDSParser parser;
    // The templates are loaded once, outside the timed loop; only decoding into a fresh
    // description is measured.
    for (const auto& text : ShippedTexts())
        parser.loadTemplateFile(text);
    const auto image = PowerImage();
    for (auto _ : state) {
        teds::TEDSDescription description;
        parser.decodeTEDS(image, nullptr, description);
        benchmark::DoNotOptimize(description.templates.size());
    }
}
BENCHMARK(BM_DecodePowerImage)->Unit(benchmark::kMicrosecond);

void BM_EncodePowerImage(benchmark::State& state)
{
    teds::TEDSParser parser;
    for (const auto& text : ShippedTexts())
        parser.loadTemplateFile(text);
    teds::TEDSDescription description;
    // One untimed decode supplies the description that the loop encodes repeatedly; the 124 passed
    // there equals the length of PowerImage's result.
    parser.decodeTEDS(PowerImage(), nullptr, description);
    for (auto _ : state)
        benchmark::DoNotOptimize(parser.encodeTEDS(description, 124));
}
BENCHMARK(BM_EncodePowerImage)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
