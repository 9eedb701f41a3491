// The explorer's system XML parser on the demo system's own answers: a
// board property document into a board slot, an enclosure document into an
// enclosure with its 32 slots. The reference is pugixml alone: parsing the
// same text and walking every node of it. Goal: fillBoardSlot within 3x of
// the reference.
//
// The documents come from the built device API, loaded through the
// explorer's loader and started on the demo configuration.

#include "SystemXmlParser.h"
#include "bench_environment.h"
#include "vtpxi_api_loader.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// These strings are copies owned by the struct, so they stay usable after the device API that
// produced them has been unloaded.
struct DemoAnswers {
    std::string boardProperties;  // BoardID0 "boardproperties"
    std::string boardKey;
    std::string enclosureProperties;
    std::string enclosureKey;
    std::string boardListing;  // "BoardListing/Key2Name" "Raw"
};

// The length is asked for first, then a zero-filled buffer of length + 1 bytes receives the text:
// a reported length of 10 gives 11 bytes. A nonzero status from either call ends the program,
// since no benchmark could run on a missing answer.
std::string Answer(const vtpxi_api_guard& api, const char* target, const char* item)
{
    int length = 0;
    if (api->VantGetParamStruct_strLEN(target, item, &length) != 0)
        std::abort();
    std::vector<char> buffer(static_cast<size_t>(length) + 1, '\0');
    if (api->VantGetParamStruct_str(target, item, buffer.data(), buffer.size()) != 0)
        std::abort();
    // Conversion from a plain char pointer ends the string at the first NUL, so unused buffer
    // bytes are not carried along.
    return buffer.data();
}

// The static initializer runs once, on the first call. The benchmarks call this before their timed
// loops, so starting the device API is not measured.
const DemoAnswers& Answers()
{
    static const DemoAnswers answers = [] {
        bench::Environment environment;
        // The configuration and the library path have to be in place before the load and the
        // driver start below; the final 1 makes setenv replace a value that is already set.
        std::filesystem::copy_file(ORVAN_DEMO_CONFIG, environment.root() / "tmp" / "vtpxi_api_config.xml");
        setenv("VTPXI_API_LIBRARY", VTPXI_API_LIBRARY, 1);
        if (vtpxi_api_load() <= 0)
            std::abort();
        DemoAnswers read;
        {
            // The inner block ends the guard's life before vtpxi_api_unload, so the function table
            // is not held across the unload.
            const vtpxi_api_guard api;
            int count = 0;
            // Only a positive result of the driver start is fatal; zero and negative values go on.
            // The boards are opened only after that start has passed, and there any nonzero status
            // is fatal.
            if (api->VantDriverInit(&count) > 0 || api->VantSetParam_i32(0, VTPXI_CMD_OPEN_BOARD_ALL, 0) != 0)
                std::abort();
            read.boardProperties = Answer(api, "BoardID0", "boardproperties");
            read.boardKey = Answer(api, "BoardID0", "key");
            read.enclosureProperties = Answer(api, "EnclosureId0", "enclosureproperties");
            read.enclosureKey = Answer(api, "EnclosureId0", "key");
            read.boardListing = Answer(api, "BoardListing/Key2Name", "Raw");
        }
        vtpxi_api_unload();
        std::printf("BoardID0 property document: %zu bytes; enclosure document: %zu bytes\n",
                    read.boardProperties.size(), read.enclosureProperties.size());
        return read;
    }();
    return answers;
}

// Makes the reference touch the content of the tree and not just build it: names, values and
// attribute values are measured for their length, attribute names are not.
class CountingWalker : public pugi::xml_tree_walker {
public:
    bool for_each(pugi::xml_node& node) override
    {
        nodes += 1;
        bytes += std::char_traits<char>::length(node.name()) + std::char_traits<char>::length(node.value());
        for (const pugi::xml_attribute& attribute : node.attributes())
            bytes += std::char_traits<char>::length(attribute.value());
        // Returning false here would stop the traversal early and make the reference look too
        // fast.
        return true;
    }
    size_t nodes = 0;
    size_t bytes = 0;
};

void BM_PlainParseAndWalk(benchmark::State& state)
{
    const std::string& text = Answers().boardProperties;
    for (auto _ : state) {
        pugi::xml_document document;
        // load_buffer parses its own copy of the text, so the shared answer is unchanged for the
        // next iteration and the other benchmarks.
        document.load_buffer(text.data(), text.size());
        CountingWalker walker;
        document.traverse(walker);
        // The sum is handed to DoNotOptimize so that the compiler cannot drop the walk as unused
        // work.
        benchmark::DoNotOptimize(walker.bytes);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
    state.SetLabel("reference");
}
BENCHMARK(BM_PlainParseAndWalk);

void BM_FillBoardSlot(benchmark::State& state)
{
    const DemoAnswers& answers = Answers();
    v2e::SystemXmlParser parser;
    for (auto _ : state) {
        // A new slot per iteration keeps children from piling up across fills; its construction
        // and destruction are part of the measured time. The parser is reused.
        SlotNode slot(SYSTEM_LOCAL);
        if (parser.fillBoardSlot(&slot, answers.boardProperties, answers.boardKey) != 0)
            state.SkipWithError("fillBoardSlot failed");
        benchmark::DoNotOptimize(slot.children.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * answers.boardProperties.size()));
    state.SetLabel("goal: within 3x of BM_PlainParseAndWalk");
}
BENCHMARK(BM_FillBoardSlot);

void BM_FillEnclosure(benchmark::State& state)
{
    const DemoAnswers& answers = Answers();
    // The parser receives a pointer to the tables, so they are declared first and are destroyed
    // after it.
    v2e::EnclosureOptionTables tables;
    v2e::SystemXmlParser parser(&tables);
    for (auto _ : state) {
        EnclosureNode enclosure(SYSTEM_LOCAL);
        // The child count is checked along with the status: 32 slots plus one detail node make 33,
        // so an incomplete fill is reported as an error.
        if (parser.fillEnclosure(&enclosure, 0, answers.enclosureProperties, answers.enclosureKey, false) != 0 ||
            enclosure.getChildCount() != 33)
            state.SkipWithError("fillEnclosure failed");
        benchmark::DoNotOptimize(enclosure.children.data());
    }
    state.SetLabel("32 slots and the detail node");
}
BENCHMARK(BM_FillEnclosure);


// The board pick list on the device API's listing answer (0) and on a made
// listing of 2,000 board types with names in no order (1), beside a plain
// parse of the same text. Goal: within 4x of the plain parse.
const std::string& PickListing(int64_t which)
{
    static const std::string synthetic = [] {
        std::string text = "<Key2Name>";
        for (int i = 0; i < 2000; ++i) {
            // 7919 and 2000 share no factor, so n takes each value from 0 to 1999 exactly once, in
            // scattered order: 0, 1919, 1838 and so on. For i = 1 the entry gets BaseModel
            // 02000039, ConModel 04002919, type 3019-LV and display name ORVAN-4919-LV-1.
            const int n = (i * 7919) % 2000;
            text += "<KEY BaseModel=\"020000" + std::to_string(10 + n % 90) + "\" ConModel=\"0400" +
                    std::to_string(1000 + n) + "\" FeatureSet=\"00000000\"><FamilyName>ORVAN</FamilyName><Type>" +
                    std::to_string(3000 + n % 50) + "-LV</Type><ConBv>B" + std::to_string(n % 7) +
                    "</ConBv><DisplayName>ORVAN-" + std::to_string(3000 + n) + "-LV-" + std::to_string(n % 7) +
                    "</DisplayName></KEY>";
        }
        return text + "</Key2Name>";
    }();
    // Only argument 0 needs the device API's answers. Both results refer to static strings, so the
    // reference stays valid for the whole run.
    return which == 0 ? Answers().boardListing : synthetic;
}

// Parses without walking the tree, so this reference is lighter than BM_PlainParseAndWalk.
void BM_PlainParseOfListing(benchmark::State& state)
{
    const std::string& text = PickListing(state.range(0));
    for (auto _ : state) {
        pugi::xml_document document;
        document.load_buffer(text.data(), text.size());
        benchmark::DoNotOptimize(document.first_child());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
    state.SetLabel("reference");
}
BENCHMARK(BM_PlainParseOfListing)->Arg(0)->Arg(1);

void BM_BuildBoardPickerList(benchmark::State& state)
{
    const std::string& text = PickListing(state.range(0));
    v2e::SystemXmlParser parser;
    // Declared outside the loop because the label needs the count after the last list is gone.
    size_t items = 0;
    for (auto _ : state) {
        ModelPickerList list;
        std::vector<std::string> types;
        if (parser.buildBoardPickerList(&list, &types, text) != 0)
            state.SkipWithError("buildBoardPickerList failed");
        items = list.size();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
    state.SetLabel("goal: within 4x of BM_PlainParseOfListing, " + std::to_string(items) + " items");
}
BENCHMARK(BM_BuildBoardPickerList)->Arg(0)->Arg(1);

} // namespace

BENCHMARK_MAIN();
