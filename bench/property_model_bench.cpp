// The property model's hot lookups: the range chosen by unit, which every
// range check of an analog input makes, and the node dispatch that reads a
// property document, over a board of 32 analog inputs. Beside each
// measurement the heap allocations per call (a counting operator new in
// this program).

#include "Board.h"
#include "ProcessNode.h"
#include "allocation_counter.h"

#include <benchmark/benchmark.h>

#include <string>

using bench::g_allocations;

namespace {

constexpr int kChannels = 32;

void ReportAllocations(benchmark::State& state, unsigned long long before)
{
    state.counters["allocs/call"] = benchmark::Counter(static_cast<double>(g_allocations.load() - before),
                                                       benchmark::Counter::kAvgIterations);
}

// 32 analog inputs, each with the mode "Voltage" holding eight ranges in
// volts, two in amperes and a few other properties.
Prop::Board MakeBoard()
{
    Prop::Board board(0);
    for (int ch = 0; ch < kChannels; ++ch) {
        board.addChannel(ch, 0);
        board.addChannelMode(ch, 0, "Voltage");
        Prop::PropertyMap& mode = board.findChannelMode(ch, 0, "Voltage")->properties;
        for (const char* range : {"0.1", "0.2", "0.5", "1", "2", "5", "10", "20"})
            mode[std::string("Range ") + range + " V"].attributes["Unit"] = Prop::Attribute("V");
        for (const char* range : {"0.02", "0.04"})
            mode[std::string("Range ") + range + " A"].attributes["Unit"] = Prop::Attribute("A");
        for (const char* other : {"Coupling", "Excitation", "Filter", "Shunt"})
            mode[other].attributes["Default"] = Prop::Attribute("0");
    }
    return board;
}

void BM_FindChannelModePropertyByUnit(benchmark::State& state)
{
    const Prop::Board board = MakeBoard();
    const auto before = g_allocations.load();
    int ch = 0;
    for (auto _ : state) {
        const Prop::Property& range =
            Prop::findChannelModePropertyByUnit(&board, ch, 0, "Voltage", "Range", UNIT_AMPERE);
        benchmark::DoNotOptimize(&range);
        ch = (ch + 1) % kChannels;
    }
    ReportAllocations(state, before);
}
BENCHMARK(BM_FindChannelModePropertyByUnit);

// For comparison: the copies of the candidates that a lookup by unit would
// make if it collected them first.
void BM_CollectChannelModeProperties(benchmark::State& state)
{
    const Prop::Board board = MakeBoard();
    const auto before = g_allocations.load();
    int ch = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(Prop::collectChannelModeProperties(&board, ch, 0, "Voltage", "Range "));
        ch = (ch + 1) % kChannels;
    }
    ReportAllocations(state, before);
}
BENCHMARK(BM_CollectChannelModeProperties);

int CountChannel(pugi::xml_node, void* counter, int index, void*)
{
    *static_cast<int*>(counter) += index;
    return 0;
}
int CountItem(pugi::xml_node, void* counter, int, int, void*)
{
    *static_cast<int*>(counter) += 1;
    return 0;
}

const NodeTableEntry kSectionRows[] = {
    {"AI", 1, CountChannel, nullptr, nullptr, nullptr},
    {"CNT", 1, CountChannel, nullptr, nullptr, nullptr},
    {"DI", 1, CountChannel, nullptr, nullptr, nullptr},
    {"CAN", 1, CountChannel, nullptr, nullptr, nullptr},
    {"ARef", 1, CountChannel, nullptr, nullptr, nullptr},
    {"UART", 1, CountChannel, nullptr, nullptr, nullptr},
    {"BoardCNT", 1, CountChannel, nullptr, nullptr, nullptr},
    {"Features", 0, nullptr, CountItem, nullptr, nullptr},
    {nullptr, 0, nullptr, nullptr, nullptr, nullptr},
};
NodeTable s_sectionTable(kSectionRows);

// A section of 32 analog inputs, an unknown element and a comment.
std::string ChannelSection()
{
    std::string xml = "<ChannelProperties>";
    for (int ch = 0; ch < kChannels; ++ch)
        xml += "<AI" + std::to_string(ch) + "><Voltage/></AI" + std::to_string(ch) + ">";
    xml += "<Unknown/><!-- end --><Features/></ChannelProperties>";
    return xml;
}

void BM_ProcessNodeWalk(benchmark::State& state)
{
    pugi::xml_document doc;
    if (!doc.load_string(ChannelSection().c_str()))
        state.SkipWithError("document does not parse");
    const pugi::xml_node section = doc.document_element();
    const NodeMap* map = s_sectionTable.map();
    int counter = 0;
    const auto before = g_allocations.load();
    for (auto _ : state) {
        benchmark::DoNotOptimize(ProcessNode(section, map, &counter, 0, nullptr));
    }
    ReportAllocations(state, before);
}
BENCHMARK(BM_ProcessNodeWalk);

} // namespace

BENCHMARK_MAIN();
