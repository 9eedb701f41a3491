// The setup-document unit: loading and saving a setup of 16 cards x 64
// channels x 20 values through TXMLSetup, beside a plain pugixml parse and
// save of the same text (the reference; goal: load within 3x of it), the
// Update* walk that reads every value back, and the inline attachment
// encoding and decoding of a 1 MB stream (bytes per second).
#include "XMLSetupUnit.h"

#include <benchmark/benchmark.h>

#include <sstream>

#include <pugixml.hpp>

namespace {

// 16 x 64 x 20 gives 20480 values. The label of BM_XMLSetupReadEveryValue spells that number out
// and has to follow any change here.
constexpr int kCards = 16, kChannels = 64, kValues = 20;

// Built on the first call and then shared, so the pugixml and TXMLSetup benchmarks work on
// identical text. Callers fetch it before their timed loop, which keeps the building out of the
// figures.
const std::string& SetupText()
{
    static const std::string text = [] {
        TXMLSetup setup;
        setup.CreateXmlDocument("Setup", 1);
        for (int c = 0; c < kCards; ++c) {
            NodePtr card = setup.CreateIndexNode(setup.StartNode, "Card", "Index", std::to_string(c), true);
            for (int ch = 0; ch < kChannels; ++ch) {
                NodePtr channel = setup.CreateIndexNode(card, "Channel", "Index", std::to_string(ch), true);
                // Card 2, channel 3, value 4 holds 2003.5. The smallest value is 0, so none equals
                // the -1.0 passed along as the last argument.
                for (int v = 0; v < kValues; ++v)
                    setup.WriteDouble(channel, "Value" + std::to_string(v), c * 1000.0 + ch + v / 8.0, -1.0);
            }
        }
        return setup.GetString();
    }();
    return text;
}

// The document lives inside the loop, so building and freeing the tree are both timed. load_buffer
// parses a copy of its own, which leaves the shared text intact for the next round.
void BM_PugixmlParse(benchmark::State& state)
{
    const std::string& text = SetupText();
    for (auto _ : state) {
        pugi::xml_document document;
        benchmark::DoNotOptimize(document.load_buffer(text.data(), text.size()));
    }
    state.SetLabel("reference");
}
BENCHMARK(BM_PugixmlParse)->Unit(benchmark::kMillisecond);

// A new setup per iteration matches the new document in BM_PugixmlParse, so construction and
// destruction count on both sides.
void BM_XMLSetupLoad(benchmark::State& state)
{
    const std::string& text = SetupText();
    for (auto _ : state) {
        TXMLSetup setup;
        setup.LoadFromString(text);
        benchmark::DoNotOptimize(setup.StartNode.Get());
    }
    state.SetLabel("reference BM_PugixmlParse, goal within 3x");
}
BENCHMARK(BM_XMLSetupLoad)->Unit(benchmark::kMillisecond);

// Parsing happens once, outside the timing. The raw format writes no indentation or line breaks,
// and the string copy made by str() is part of the measured time.
void BM_PugixmlSave(benchmark::State& state)
{
    pugi::xml_document document;
    document.load_string(SetupText().c_str());
    for (auto _ : state) {
        std::ostringstream out;
        document.save(out, "", pugi::format_raw);
        benchmark::DoNotOptimize(out.str().size());
    }
    state.SetLabel("reference");
}
BENCHMARK(BM_PugixmlSave)->Unit(benchmark::kMillisecond);

void BM_XMLSetupSave(benchmark::State& state)
{
    TXMLSetup setup;
    setup.LoadFromString(SetupText());
    for (auto _ : state) {
        std::string xml;
        setup.SaveToString(xml);
        benchmark::DoNotOptimize(xml.size());
    }
    state.SetLabel("reference BM_PugixmlSave");
}
BENCHMARK(BM_XMLSetupSave)->Unit(benchmark::kMillisecond);

// Cards and channels are looked up once per loop level: 16 card and 1024 channel searches beside
// the 20480 reads. Building the names and index strings is timed too, and the sum keeps the reads
// from being optimized away.
void BM_XMLSetupReadEveryValue(benchmark::State& state)
{
    TXMLSetup setup;
    setup.LoadFromString(SetupText());
    for (auto _ : state) {
        double sum = 0;
        for (int c = 0; c < kCards; ++c) {
            NodePtr card = setup.FindIndexNode(setup.StartNode, "Card", "Index", std::to_string(c));
            for (int ch = 0; ch < kChannels; ++ch) {
                NodePtr channel = setup.FindIndexNode(card, "Channel", "Index", std::to_string(ch));
                for (int v = 0; v < kValues; ++v) {
                    double value = 0;
                    setup.ReadDouble(channel, "Value" + std::to_string(v), value, -1.0);
                    sum += value;
                }
            }
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetLabel("20480 values, each a walk over its parent's children");
}
BENCHMARK(BM_XMLSetupReadEveryValue)->Unit(benchmark::kMillisecond);

// Fixed, well-spread bytes, the same in every run. The product is taken before the shift and the
// cast keeps the low 8 bits: i = 1 gives 158, i = 2 gives 60.
std::vector<uint8_t> Megabyte()
{
    std::vector<uint8_t> bytes(1 << 20);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(i * 2654435761u >> 24);
    return bytes;
}

// The rate counts the raw bytes going in, not the length of the encoded text.
void BM_InlineEncode(benchmark::State& state)
{
    TXMLSetup setup;
    const std::vector<uint8_t> bytes = Megabyte();
    for (auto _ : state)
        benchmark::DoNotOptimize(setup.Encode(bytes).size());
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(BM_InlineEncode)->Unit(benchmark::kMillisecond);

// Encoding is done once before the loop. The rate counts decoded bytes, which makes it comparable
// with BM_InlineEncode, so the 1 << 20 must stay equal to the size Megabyte returns.
void BM_InlineDecode(benchmark::State& state)
{
    TXMLSetup setup;
    const std::string text = setup.Encode(Megabyte());
    for (auto _ : state)
        benchmark::DoNotOptimize(setup.Decode(text).size());
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(1 << 20));
}
BENCHMARK(BM_InlineDecode)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
