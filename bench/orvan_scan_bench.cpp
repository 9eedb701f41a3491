// The acquisition plug-in's board reading: a 16-channel board's property
// document loaded and read by TBoard.ReadProperties, next to a plain
// pugixml parse of the same text (the reference; goal: within 5x, the
// reading walks many small lists), and a whole scan of 16 boards of the
// scriptable fake device API (its call log off).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <pugixml.hpp>

#include "OrvanBoard.h"
#include "OrvanDAQ.h"
#include "VantPxiNet_Load.h"

namespace {

std::string Document()
{
    std::ifstream in(std::string(ORVAN_DAQ_TEST_DATA) + "/ai16.xml", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void BM_PugixmlParse(benchmark::State& state)
{
    const std::string text = Document();
    for (auto _ : state) {
        pugi::xml_document doc;
        benchmark::DoNotOptimize(doc.load_buffer(text.data(), text.size()));
    }
    state.SetLabel("reference");
}
BENCHMARK(BM_PugixmlParse);

void BM_ReadProperties(benchmark::State& state)
{
    const std::string text = Document();
    for (auto _ : state) {
        TXMLSetup doc(TXMLSetup::Lenient);
        doc.LoadFromString(text);
        orvan::TBoard board;
        board.Target = "BoardID0";
        benchmark::DoNotOptimize(board.ReadProperties(doc));
    }
    state.SetLabel("goal: within 5x of BM_PugixmlParse");
}
BENCHMARK(BM_ReadProperties);

std::string Escape(const std::string& text)
{
    std::string out;
    for (char c : text)
        out += c == '&' ? "&amp;" : c == '<' ? "&lt;" : c == '>' ? "&gt;" : c == '"' ? "&quot;" : std::string(1, c);
    return out;
}

void BM_ScanSixteenFakeBoards(benchmark::State& state)
{
    std::string folder = (std::filesystem::temp_directory_path() / "orvan_scan_bench_XXXXXX").string();
    if (!mkdtemp(folder.data())) {
        state.SkipWithError("no temporary folder");
        return;
    }
    std::string scenario = "<Scenario boards='16'>";
    const std::string doc = Escape(Document());
    for (int n = 0; n < 16; ++n)
        scenario += "<Answer target='BoardId" + std::to_string(n) + "' item='BoardProperties' value=\"" + doc + "\"/>";
    scenario += "</Scenario>";
    std::ofstream(folder + "/scenario.xml") << scenario;
    setenv("ORVAN_NETAPI_SCENARIO", (folder + "/scenario.xml").c_str(), 1);
    setenv("ORVAN_NETAPI_PATH", NETAPI_FAKE, 1);
    setenv("ORVAN_COMMON_DOCUMENTS", folder.c_str(), 1);
    unsetenv("ORVAN_NETAPI_LOG");
    {
        auto daq = com::MakeObject<orvan::TOrvanDAQ>();
        daq->Initialize();
        for (auto _ : state) {
            daq->InitORVANDevices(nullptr);
            benchmark::DoNotOptimize(daq->Boards().Count());
        }
    }
    orvan::UnloadDeviceApi();
    std::filesystem::remove_all(folder);
    state.SetLabel("16 boards of 16 inputs, one enclosure");
}
BENCHMARK(BM_ScanSixteenFakeBoards);

}  // namespace

BENCHMARK_MAIN();
