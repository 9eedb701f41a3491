// The acquisition plug-in's settings in a host setup document: storing
// and loading the records of 16 boards (message 70 on the host's DOM
// document), next to a plain pugixml parse and save of the stored text (the
// reference; goal: within 5x). The boards come from one scan of the
// scriptable fake device API (its call log off).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <pugixml.hpp>

#include "OrvanDAQ.h"
#include "VantPxiNet_Load.h"

namespace {

std::string Escape(const std::string& text)
{
    std::string out;
    for (char c : text)
        out += c == '&' ? "&amp;" : c == '<' ? "&lt;" : c == '>' ? "&gt;" : c == '"' ? "&quot;" : std::string(1, c);
    return out;
}

// A plug-in object over 16 scanned fake boards, each with its own serial.
class Fixture {
public:
    Fixture()
    {
        folder_ = (std::filesystem::temp_directory_path() / "orvan_settings_bench_XXXXXX").string();
        if (!mkdtemp(folder_.data()))
            return;
        std::ifstream in(std::string(ORVAN_DAQ_TEST_DATA) + "/ai16.xml", std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        std::string scenario = "<Scenario boards='16'>";
        for (int n = 0; n < 16; ++n) {
            std::string doc = text.str();
            const std::string serial = "<SerialNumber>1234567890</SerialNumber>";
            doc.replace(doc.find(serial), serial.size(), "<SerialNumber>S" + std::to_string(n) + "</SerialNumber>");
            scenario += "<Answer target='BoardId" + std::to_string(n) + "' item='BoardProperties' value=\"" +
                        Escape(doc) + "\"/>";
        }
        std::ofstream(folder_ + "/scenario.xml") << scenario << "</Scenario>";
        setenv("ORVAN_NETAPI_SCENARIO", (folder_ + "/scenario.xml").c_str(), 1);
        setenv("ORVAN_NETAPI_PATH", NETAPI_FAKE, 1);
        setenv("ORVAN_COMMON_DOCUMENTS", folder_.c_str(), 1);
        unsetenv("ORVAN_NETAPI_LOG");
        daq = com::MakeObject<orvan::TOrvanDAQ>();
        daq->Initialize();
        daq->InitORVANDevices(nullptr);
    }
    ~Fixture()
    {
        daq = nullptr;
        orvan::UnloadDeviceApi();
        if (!folder_.empty())
            std::filesystem::remove_all(folder_);
    }
    bool Ready() const { return daq && daq->Boards().Count() == 16; }
    // Message 70 on the document's "Devices" element.
    void Exchange(const com::ComPtr<dom::IDOMDocument>& doc, bool write)
    {
        com::ComPtr<com::IUnknown> devices(doc->DocumentElement()->Child(0).Get());
        com::Variant param(std::vector<com::Variant>{com::Variant(com::ComPtr<com::IUnknown>(doc.Get())),
                                                     com::Variant(devices), com::Variant(write),
                                                     com::Variant(int32_t{write ? 0 : 2})});
        com::Variant reply;
        daq->HandleMessage(70, param, &reply, nullptr);
    }
    std::string Stored()
    {
        auto doc = dom::CreateDocument();
        doc->LoadXml("<Setup><Devices/></Setup>");
        Exchange(doc, true);
        return doc->Xml();
    }

    com::ComPtr<orvan::TOrvanDAQ> daq;

private:
    std::string folder_;
};

void BM_PugixmlParseAndSave(benchmark::State& state)
{
    Fixture f;
    if (!f.Ready()) {
        state.SkipWithError("no boards");
        return;
    }
    const std::string text = f.Stored();
    for (auto _ : state) {
        pugi::xml_document doc;
        doc.load_buffer(text.data(), text.size());
        std::ostringstream out;
        doc.save(out, "", pugi::format_raw);
        benchmark::DoNotOptimize(out.str().size());
    }
    state.SetLabel("reference: " + std::to_string(text.size()) + " bytes");
}
BENCHMARK(BM_PugixmlParseAndSave);

void BM_StoreSixteenCards(benchmark::State& state)
{
    Fixture f;
    if (!f.Ready()) {
        state.SkipWithError("no boards");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(f.Stored().size());
    state.SetLabel("goal: within 5x of BM_PugixmlParseAndSave");
}
BENCHMARK(BM_StoreSixteenCards);

void BM_LoadSixteenCards(benchmark::State& state)
{
    Fixture f;
    if (!f.Ready()) {
        state.SkipWithError("no boards");
        return;
    }
    const std::string text = f.Stored();
    for (auto _ : state) {
        auto doc = dom::CreateDocument();
        doc->LoadXml(text);
        f.Exchange(doc, false);
        benchmark::DoNotOptimize(f.daq->Boards().UsedCount());
    }
    state.SetLabel("goal: within 5x of BM_PugixmlParseAndSave (parse included)");
}
BENCHMARK(BM_LoadSixteenCards);

}  // namespace

BENCHMARK_MAIN();
