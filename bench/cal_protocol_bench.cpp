// The calibration protocol over a corpus of 10,000 station lines (the forms
// of a typical calibration run, one line in ten unknown). Beside each figure
// stands its reference, measured in the same run (thread CPU time):
// - parsing: a plain loop that splits the same lines at ";" into
//   std::string_views ("ref_lines/s", and "vs_ref", the parser's time over
//   the split's; the goal is within 5x);
// - responses: snprintf of "!%02d; 0" for each line, the least a response
//   can cost.
// Logging is set up but has no sink, so the unknown lines' info records
// are dropped by the logging core (a file sink's write is the log
// benchmark's subject).

#include "OrvanCalProtocolParser.h"
#include "ResponseVisitor.h"
#include "uni_log.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <ctime>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace {

double threadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec + now.tv_nsec * 1e-9;
}

const std::vector<std::string>& corpus()
{
    static const std::vector<std::string> lines = [] {
        const std::vector<std::string> known = {
            "VantSetParam_i32 ; 0 ; CMD_OPEN_BOARD ; 0",
            "VantSetParam_i32 ; 0 ; CMD_UPDATE_PARAM_ALL ; 0",
            "VantSetParam_i32 ; 0 ; CMD_START_ACQUISITION ; 0",
            "VantSetParam_i32 ; 0 ; CMD_REF_MODE ; 0x10",
            "VantSetParam_i32;0;FILTER_POINTS;5",
            "VantSetParam_i32 ; 1 ; 410 ; 10",
            "VantGetParam_i32 ; 0 ; CMD_BUFFER_BLOCK_SIZE",
            "VantGetParam_i64 ; 0 ; CMD_BUFFER_START_POINTER",
            "VantSetParamStruct_str ; BoardID0/AcqProp ; SampleRate ; 1000",
            "VantSetParamStruct_str ; BoardID0/AI3 ; Range ; 10V",
            "VantGetParamStruct_str ; BoardID0/AI0 ; RMS",
            "VantGetParamStruct_str ; BoardID0/AI1 ; AVG ;",
            "VantGetParamStruct_str ; BoardID0 ; serialnumber",
            "VantGetParamXML_str;/boardproperties;SystemInfo/SlotNo",
            "VantSetParamXML_str;BoardId0/ConEEPROM/BoardInfo;SerialNumber;1234",
            "MS_WAIT 500",
            "VersionAPI",
            "// next channel",
        };
        const std::vector<std::string> unknown = {
            "VantSetParam_i32 ; 0 ; CMD_REF_MODE ; 0X10",
            "VantGetParamStruct_str ; BoardID0 ; Item ; a b",
            "MS_WAIT ; 500",
            "hello station",
        };
        std::mt19937 random(1);
        std::vector<std::string> out;
        for (int i = 0; i < 10000; ++i)
            out.push_back(i % 10 == 9 ? unknown[random() % unknown.size()] : known[random() % known.size()]);
        return out;
    }();
    return lines;
}

// The reference: fields of every line at ";" as views.
double splitSeconds()
{
    const double start = threadSeconds();
    size_t fields = 0;
    for (const auto& line : corpus()) {
        std::string_view rest = line;
        std::vector<std::string_view> parts;
        for (size_t at; (at = rest.find(';')) != std::string_view::npos; rest.remove_prefix(at + 1))
            parts.push_back(rest.substr(0, at));
        parts.push_back(rest);
        fields += parts.size();
        benchmark::DoNotOptimize(parts.data());
    }
    benchmark::DoNotOptimize(fields);
    return threadSeconds() - start;
}

void BM_ParseCorpus(benchmark::State& state)
{
    uni::log::init();
    const OrvanCalProtocolParser parser;
    for (auto _ : state) {
        for (const auto& line : corpus())
            benchmark::DoNotOptimize(parser.parse(line));
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * corpus().size()));

    double reference = 1e9;
    double mine = 1e9;
    for (int round = 0; round < 5; ++round) {
        reference = std::min(reference, splitSeconds());
        const double start = threadSeconds();
        for (const auto& line : corpus())
            benchmark::DoNotOptimize(parser.parse(line));
        mine = std::min(mine, threadSeconds() - start);
    }
    state.counters["ref_lines/s"] = static_cast<double>(corpus().size()) / reference;
    state.counters["vs_ref"] = mine / reference;
}
BENCHMARK(BM_ParseCorpus)->Unit(benchmark::kMillisecond);

void BM_RespondCorpus(benchmark::State& state)
{
    uni::log::init();
    const OrvanCalProtocolParser parser;
    std::vector<CalCommand> commands;
    for (const auto& line : corpus())
        commands.push_back(parser.parse(line));
    const ResponseVisitor visitor([](uint32_t code) { return "ERR_" + std::to_string(code); });
    int i = 0;
    for (auto _ : state) {
        for (const auto& command : commands) {
            const CommandResult result{(++i & 7) == 0 ? -1 : 0, (i & 1) ? "5000" : ""};
            benchmark::DoNotOptimize(visitor.respond(command, result));
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * commands.size()));

    double reference = 1e9;
    for (int round = 0; round < 5; ++round) {
        const double start = threadSeconds();
        for (size_t k = 0; k < commands.size(); ++k) {
            char text[24];
            std::snprintf(text, sizeof text, "!%02d; 0", static_cast<int>(k & 15));
            std::string line(text);
            benchmark::DoNotOptimize(line);
        }
        reference = std::min(reference, threadSeconds() - start);
    }
    state.counters["ref_lines/s"] = static_cast<double>(commands.size()) / reference;
}
BENCHMARK(BM_RespondCorpus)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
