// The CAN database export: files compared byte for byte with the expected
// ones, names, numbers and identifiers, the file kept on a failed write,
// and the demonstration bus read back by an independent DBC reader that
// decodes the simulator's frames.

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include "keld_bus_fixture.h"

namespace {

using namespace keld_test;
namespace fs = std::filesystem;

std::string ReadBytes(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class KeldDbc : public KeldPoll {
public:
    void SetUp() override
    {
        KeldPoll::SetUp();
        folder_ = folder.Path();
    }
    // A mounted module: code 13, every channel "+/- 10 V" (range code 8).
    TQOBModule* Module(int32_t address, uint8_t dataFormat, int32_t serial = -1)
    {
        auto* m = new TQOBModule(clock);
        m->ModuleCode = 13;
        m->CANAddress = address;
        m->DataFormat = dataFormat;
        m->SerialNumber = serial;
        m->SelectedRangeCode.fill(8);
        m->AvailableRangeCodes = {2, 3, 10, 5, 9, 8, 50};
        m->RefreshVariables();
        plugin->ModuleList->Add(m);
        plugin->MountChannels(false);
        return m;
    }
    HostChannel* Ch(const TQOBModule* m, int i) { return Channel(m, i); }
    // A new host and plug-in: channels of an earlier case do not carry over.
    void Fresh()
    {
        plugin = com::MakeObject<keld::TPlugin>();
        app = com::MakeObject<host::harness::HostApp>();
        KeldPoll::SetUp();
    }
    // The export of the modules against the expected file of that name.
    void ExpectFile(const std::string& name)
    {
        const fs::path out = folder_ / (name + ".dbc");
        ASSERT_NO_THROW(plugin->SaveDBC(out.string()));
        const std::string expected = ReadBytes(fs::path(KELD_TEST_DATA) / "dbc" / (name + ".dbc"));
        ASSERT_FALSE(expected.empty()) << name;
        EXPECT_EQ(ReadBytes(out), expected) << name << ": the export is in " << out;
    }
    fs::path folder_;
};

TEST_F(KeldDbc, ExportsMatchTheirExpectedFiles)
{
    const std::vector<std::pair<std::string, std::function<void(KeldDbc&)>>> cases = {
        // module 0 at address 5, standard identifiers, Intel order
        {"intel", [](KeldDbc& t) { t.Module(5, 0x04); }},
        {"motorola", [](KeldDbc& t) { t.Module(5, 0x05); }},
        {"extended", [](KeldDbc& t) { t.Module(0x100, 0x06); }},
        // data by serial number: the module's own 29-bit identifier; one at
        // an address beyond the standard identifiers is left out
        {"serial",
         [](KeldDbc& t) {
             t.Module(7, 0x00, 200303);
             t.Module(1024, 0x04, 200400);
             t.Module(8, 0x00);  // a placeholder that never answered
         }},
        // names, units and numbers; two modules of one address, not
        // adjacent, share their blocks with unique signal names
        {"names",
         [](KeldDbc& t) {
             TQOBModule* a = t.Module(5, 0x04);
             t.Module(6, 0x04);
             TQOBModule* b = t.Module(5, 0x04);
             const std::vector<std::string> names = {"Temp. Öl 1", "1st", std::string(36, 'a') + "_b c", "-x",
                                                     "", "Öl", "Grüße \"x\"", "Channel 0"};
             for (int i = 0; i < 8; ++i)
                 ASSERT_EQ(t.Ch(a, i)->Set_Name(names[static_cast<size_t>(i)]), S_OK);
             ASSERT_EQ(t.Ch(a, 0)->Set_Unit("°C"), S_OK);
             ASSERT_EQ(t.Ch(a, 1)->Set_Unit("in\"H2O"), S_OK);
             ASSERT_EQ(t.Ch(a, 2)->Set_Unit("€ µ"), S_OK);
             ASSERT_EQ(t.Ch(a, 3)->Set_Unit("Ω"), S_OK);
             // a factor of 1.5E-07
             ASSERT_EQ(t.Ch(a, 4)->Set_Scale(1.5e-7 * 65536.0 / 20.0), S_OK);
             // a scale of 2 with the automatic user scale: the range stays
             // the input limits, unscaled
             ASSERT_EQ(t.Ch(a, 5)->Set_Scale(2.0), S_OK);
             ASSERT_EQ(t.Ch(a, 5)->Set_Offset(0.5), S_OK);
             ASSERT_EQ(t.Ch(a, 6)->Set_UserScaleMin(-2.5f), S_OK);
             ASSERT_EQ(t.Ch(a, 6)->Set_UserScaleMax(1234567.0f), S_OK);
             ASSERT_EQ(t.Ch(a, 7)->Set_Name(std::string(40, 'z')), S_OK);
             ASSERT_EQ(t.Ch(b, 7)->Set_Name(std::string(40, 'z')), S_OK);
         }},
    };
    for (const auto& [name, build] : cases) {
        SCOPED_TRACE(name);
        Fresh();
        build(*this);
        ExpectFile(name);
        // the left-out modules are reported
        int reports = 0;
        for (const auto& text : app->Texts())
            reports += text.kind == host::harness::TextKind::Debug &&
                       text.text.find("DBC export: module") != std::string::npos;
        EXPECT_EQ(reports, name == "serial" ? 2 : 0);
    }

    // whatever the locale's decimal separator
    if (std::setlocale(LC_ALL, "de_DE.UTF-8")) {
        Fresh();
        TQOBModule* m = Module(5, 0x04);
        ASSERT_EQ(Ch(m, 4)->Set_Scale(1.5e-7 * 65536.0 / 20.0), S_OK);
        ASSERT_EQ(Ch(m, 5)->Set_Scale(2.0), S_OK);
        ASSERT_EQ(Ch(m, 5)->Set_Offset(0.5), S_OK);
        ExpectFile("comma_locale");
        std::setlocale(LC_ALL, "C");
    }
}

TEST_F(KeldDbc, SignalAndMessageNames)
{
    const std::vector<std::pair<std::string, std::string>> names = {
        {"Temp. Öl 1", "Temp__Oel_1"}, {"1st", "_1st"}, {"äöüÄÖÜ", "aeoeueAeOeUe"}, {"Öl", "Oel"},
        {" x", "_x"}, {"-", "_"}, {"", "_"}, {"ß€", "__"}, {"Module0_low", "Module0_low"},
        {std::string(40, 'x'), std::string(32, 'x')}, {std::string(31, 'x') + "ä", std::string(31, 'x') + "a"},
    };
    for (const auto& [in, out] : names)
        EXPECT_EQ(keld::DBCName(in), out) << in;
}

TEST_F(KeldDbc, AFailedWriteKeepsTheFileBefore)
{
    Module(5, 0x04);
    const fs::path target = folder_ / "kept.dbc";
    { std::ofstream(target) << "old"; }
    // a folder that does not exist: nothing is written
    EXPECT_THROW(plugin->SaveDBC((folder_ / "missing" / "x.dbc").string()), std::exception);
    // a target that is a folder: the rename fails, the temporary goes
    const fs::path dir = folder_ / "adir";
    fs::create_directories(dir / "inside");
    EXPECT_THROW(plugin->SaveDBC(dir.string()), std::exception);
    EXPECT_TRUE(fs::is_directory(dir));
    for (const auto& entry : fs::directory_iterator(folder_))
        EXPECT_EQ(entry.path().filename().string().find("adir."), std::string::npos) << entry.path();
    EXPECT_EQ(ReadBytes(target), "old");
    // through the host program's interface: the reason comes back
    std::string why;
    EXPECT_LT(static_cast<host::ICANDatabaseExport*>(plugin.Get())->SaveDBC(dir.string(), &why), 0);
    EXPECT_NE(why.find("cannot"), std::string::npos);
    EXPECT_EQ(static_cast<host::ICANDatabaseExport*>(plugin.Get())->SaveDBC(target.string(), &why), S_OK);
    EXPECT_EQ(ReadBytes(target).substr(0, 8), "VERSION ");
}

// A port's bus that keeps a copy of every frame the host receives.
class TeeBus final : public host::harness::CanBus {
public:
    explicit TeeBus(host::harness::CanBus& bus) : bus_(bus) {}
    std::vector<host::harness::CanFrame> received;
    void Transmit(const host::harness::CanFrame& frame) override { bus_.Transmit(frame); }
    bool Receive(host::harness::CanFrame& frame) override
    {
        if (!bus_.Receive(frame))
            return false;
        received.push_back(frame);
        return true;
    }
    int32_t Pending() const override { return bus_.Pending(); }
    std::vector<int32_t> BaudRatesKbaud() const override { return bus_.BaudRatesKbaud(); }
    void SetBaudRate(int32_t bitsPerSecond) override { bus_.SetBaudRate(bitsPerSecond); }
    int32_t BaudRate() const override { return bus_.BaudRate(); }
    void SetActive(bool active) override { bus_.SetActive(active); }
    int32_t ErrorCount() const override { return bus_.ErrorCount(); }

private:
    host::harness::CanBus& bus_;
};

TEST(KeldDbcReader, TheDemoBusDecodesAsThePlugInDelivers)
{
    const TestFolder temp;
    platform::VirtualClock clock;
    auto demo = keld::sim::ModuleBus::FromFile(KELD_DEMO_BUS, clock);
    TeeBus tee(*demo);
    auto app = com::MakeObject<host::harness::HostApp>();
    app->CanPorts().Add(tee);
    auto plugin = com::MakeObject<keld::TPlugin>();
    plugin->CommandSleeper = &clock;
    ASSERT_EQ(plugin->Init(app.Get()), S_OK);
    ASSERT_EQ(plugin->SetCANPort(0), S_OK);
    ASSERT_EQ(plugin->NewSetup(), S_OK);
    keld::SendScanRequest(plugin->FPort.Get());
    const auto polls = [&](int n) {
        for (int i = 0; i < n; ++i) {
            clock.Advance(100);
            ASSERT_EQ(plugin->ProcessSetupMessages(), S_OK);
        }
    };
    polls(10);
    ASSERT_EQ(plugin->ModuleList->Count(), 3);
    // a channel with its own linear scaling
    TQOBModule* first = plugin->ModuleList->GetItem(0);
    HostChannel* scaled = app->Data().Async().Find(keld::kClassId, {first->FModuleChID, 1});
    ASSERT_EQ(scaled->Set_Scale(2.0), S_OK);
    ASSERT_EQ(scaled->Set_Offset(-3.0), S_OK);
    tee.received.clear();
    polls(10);

    const fs::path& folder = temp.Path();
    const fs::path dbc = folder / "demo.dbc", frames = folder / "frames.txt";
    ASSERT_NO_THROW(plugin->SaveDBC(dbc.string()));

    // each data frame with the values the host channels got at its time
    std::ofstream out(frames);
    int written = 0;
    for (const auto& f : tee.received) {
        keld::TCANIdent ident;
        keld::DecodeArbID(f.id, ident);
        if (!ident.IsData)
            continue;
        TQOBModule* m = plugin->ModuleList->FindModuleData(ident.Ident);
        ASSERT_TRUE(m);
        std::ostringstream line;
        line << std::hex << f.id << std::dec << ' ' << (f.id > 0x7FF ? 1 : 0) << ' ';
        for (uint8_t b : f.data)
            line << "0123456789abcdef"[b >> 4] << "0123456789abcdef"[b & 15];
        bool all = true;
        for (int k = 0; k < 4; ++k) {
            HostChannel* ch = app->Data().Async().Find(keld::kClassId, {m->FModuleChID, k + (ident.ChBit ? 4 : 0)});
            const auto p = ch->Properties();
            bool found = false;
            for (const auto& s : ch->AsyncSamples())
                if (s.timestamp == f.timestamp) {
                    char value[64];
                    std::snprintf(value, sizeof value, " %.9g", s.value * p.scale + p.offset);
                    line << value;
                    found = true;
                }
            all = all && found;
        }
        if (all) {
            out << line.str() << '\n';
            ++written;
        }
    }
    out.close();
    ASSERT_GT(written, 30);
    const std::string command = std::string(KELD_PYTHON) + " " + KELD_CROSSCHECK + " " + dbc.string() + " " +
                                frames.string() + " 6 4 > " + (folder / "check.txt").string() + " 2>&1";
    const int status = std::system(command.c_str());
    EXPECT_EQ(status, 0) << ReadBytes(folder / "check.txt");
    EXPECT_NE(ReadBytes(folder / "check.txt").find(std::to_string(written * 4) + " values checked"), std::string::npos)
        << ReadBytes(folder / "check.txt");
    plugin->StopModuleScan();
}

}  // namespace
