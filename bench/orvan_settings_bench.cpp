// The acquisition plug-in's settings in a host setup document: storing
// and loading the records of 16 boards (message 70 on the host's DOM
// document), next to a plain pugixml parse and save of the stored text (the
// reference; goal: within 5x). The boards come from one scan of the
// scriptable fake device API (its call log off).
//
// A load ends by writing every used board's synchronisation routing to the
// device (about 290 calls for 16 boards). The fake answers each write after
// looking up its scenario, lower-casing and storing the key and reading the
// environment twice, which is a third of a load on the fake and none of the
// plug-in's work; on a device the calls go over the network and are no part
// of what a parse is compared with. BM_LoadSixteenCards keeps the fake's
// cost in; BM_LoadSixteenCardsWritesAnswered, the one the goal is about,
// answers the writes with 0 (what the fake answers them in this scenario)
// without passing them on, after checking once that a load makes the same
// writes and leaves the same settings either way. Reads go to the fake.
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

// The device API's two write calls, counted, passed on to the fake or
// answered with 0.
struct DeviceWrites {
    static inline decltype(orvan::NetApiTable::VantSetParamStruct_str) FakeText = nullptr;
    static inline decltype(orvan::NetApiTable::VantSetParam_i32) FakeNumber = nullptr;
    static inline bool PassOn = true;
    static inline long Count = 0;

    static int Text(const char* target, const char* item, const char* value)
    {
        ++Count;
        return PassOn ? FakeText(target, item, value) : 0;
    }
    static int Number(int board, int command, int value)
    {
        ++Count;
        return PassOn ? FakeNumber(board, command, value) : 0;
    }
};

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
        orvan::NetApiTable& api = orvan::NetApi();
        if (api.VantSetParamStruct_str && api.VantSetParam_i32) {
            DeviceWrites::FakeText = api.VantSetParamStruct_str;
            DeviceWrites::FakeNumber = api.VantSetParam_i32;
            DeviceWrites::PassOn = true;
            api.VantSetParamStruct_str = &DeviceWrites::Text;
            api.VantSetParam_i32 = &DeviceWrites::Number;
        }
    }
    ~Fixture()
    {
        orvan::NetApiTable& api = orvan::NetApi();
        if (api.VantSetParamStruct_str == &DeviceWrites::Text) {
            api.VantSetParamStruct_str = DeviceWrites::FakeText;
            api.VantSetParam_i32 = DeviceWrites::FakeNumber;
        }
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
    // Message 70 reading the text into a new document.
    void Load(const std::string& text)
    {
        auto doc = dom::CreateDocument();
        doc->LoadXml(text);
        Exchange(doc, false);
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

// The load with the device writes passed on to the fake or answered here.
void LoadSixteenCards(benchmark::State& state, bool passOn)
{
    Fixture f;
    if (!f.Ready()) {
        state.SkipWithError("no boards");
        return;
    }
    const std::string text = f.Stored();
    DeviceWrites::PassOn = true;
    DeviceWrites::Count = 0;
    f.Load(text);
    const long writes = DeviceWrites::Count;
    const std::string afterFake = f.Stored();
    DeviceWrites::PassOn = false;
    DeviceWrites::Count = 0;
    f.Load(text);
    if (DeviceWrites::Count != writes || f.Stored() != afterFake) {
        state.SkipWithError("the load differs with the writes answered here");
        return;
    }
    DeviceWrites::PassOn = passOn;
    for (auto _ : state) {
        auto doc = dom::CreateDocument();
        doc->LoadXml(text);
        f.Exchange(doc, false);
        benchmark::DoNotOptimize(f.daq->Boards().UsedCount());
    }
    DeviceWrites::PassOn = true;
    state.counters["device_writes"] = static_cast<double>(writes);
}

void BM_LoadSixteenCards(benchmark::State& state)
{
    LoadSixteenCards(state, true);
    state.SetLabel("parse included, the fake device API's cost of the writes included");
}
BENCHMARK(BM_LoadSixteenCards);

void BM_LoadSixteenCardsWritesAnswered(benchmark::State& state)
{
    LoadSixteenCards(state, false);
    state.SetLabel("goal: within 5x of BM_PugixmlParseAndSave (parse included)");
}
BENCHMARK(BM_LoadSixteenCardsWritesAnswered);

}  // namespace

BENCHMARK_MAIN();
