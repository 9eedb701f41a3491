// The board scan of the plug-in object against the scriptable fake device
// API: the interface list, the network configuration, the scan's calls
// (from the fake's call log) and the model it builds; the host program's
// scan against the product build.

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include <sys/wait.h>

#include "DaqLoggerLow.h"
#include "OrvanDAQ.h"
#include "VantPxiNet_Load.h"
#include "orvan_test_support.h"

using namespace orvan;
using orvan_test::Fixture;
using orvan_test::OrvanTest;

namespace {

std::string Escape(const std::string& text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\n': out += "&#10;"; break;
        default: out += c;
        }
    }
    return out;
}

std::string Answer(const std::string& target, const std::string& item, const std::string& value, int result = 0)
{
    return "<Answer target=\"" + target + "\" item=\"" + item + "\" value=\"" + Escape(value) + "\" result=\"" +
           std::to_string(result) + "\"/>";
}

std::string Properties(int n, const std::string& fixture) { return Answer("BoardId" + std::to_string(n), "BoardProperties", Fixture(fixture)); }

std::string Enclosure(int id, const std::string& fixture)
{
    return Answer("EnclosureId" + std::to_string(id), "EnclosureProperties", Fixture(fixture));
}

const std::string kInterfaces =
    "<Network><Enumerate><Interface name='eth1' flags='4163' hwaddress='02:00:00:00:F0:01'>"
    "<Address family='2' address='192.0.2.5' mask='255.255.255.0'/></Interface>"
    "<Interface name='eth2' flags='4099' hwaddress='AA:BB:CC:00:00:01'/></Enumerate></Network>";

class Scan : public orvan_test::LoggedOrvanTest {
protected:
    void TearDown() override
    {
        daq_ = nullptr;
        LoggedOrvanTest::TearDown();
    }
    TOrvanDAQ& Daq()
    {
        if (!daq_) {
            daq_ = com::MakeObject<TOrvanDAQ>();
            daq_->Initialize();
        }
        return *daq_.Get();
    }
public:
    // The scenario table's checks read the call log and the folders.
    using OrvanTest::CallsOf;
    using OrvanTest::ReadFile;
    using OrvanTest::root_;
    // Message 0 as the host sends it.
    void LoadSetup() { ASSERT_EQ(Daq().HandleMessage(0, com::Variant(), nullptr, nullptr), com::S_OK); }
    using LoggedOrvanTest::DaqLog;
    // The numeric writes of the call log as "board command value".
    std::vector<std::string> Commands() const
    {
        std::vector<std::string> out;
        for (auto& c : CallsOf("VantSetParam_i32"))
            out.push_back(c[1] + " " + c[2] + " " + c[3]);
        return out;
    }

    com::ComPtr<TOrvanDAQ> daq_;
};

TEST_F(Scan, InterfaceListAndNetworkConfiguration)
{
    Scenario("<Scenario boards='0'>" + Answer("orvanetapi", "network/enumerate", kInterfaces) +
             "<Answer target='orvanetapi/config' item='Network/IPV4/LocalIP' result='100007'/></Scenario>");
    TOrvanDAQ& daq = Daq();
    ASSERT_NE(daq.NetInterfaces(), nullptr);
    ASSERT_EQ(daq.NetInterfaces()->Count(), 2);
    EXPECT_TRUE(daq.NetInterfaces()->Item(0)->IsOwnAdapter());
    EXPECT_EQ(daq.NetInterfaces()->Item(1)->AddressCount(), 0);

    // Message 0 chooses the first interface's address.
    LoadSetup();
    EXPECT_EQ(daq.LocalIP(), "192.0.2.5");
    EXPECT_EQ(daq.NetMask(), "255.255.255.0");
    auto writes = CallsOf("VantSetParamStruct_str");
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_EQ(writes[0][2], "Network/IPV4/LocalIP");
    EXPECT_EQ(writes[0][3], "192.0.2.5");
    EXPECT_EQ(writes[1][2], "Network/IPV4/NetMask");
    EXPECT_EQ(writes[1][3], "255.255.255.0");
    EXPECT_NE(DaqLog().find("TOrvanDAQ.ConfigureORVANetNetwork.VantSetParam_str( orvanetapi/config, "
                            "Network/IPV4/LocalIP, 192.0.2.5) failed with errorcode(100007"),
              std::string::npos)
        << DaqLog();

    // No address chosen: both values written empty.
    std::filesystem::remove(log_);
    daq.InitORVANDevices(nullptr);
    writes = CallsOf("VantSetParamStruct_str");
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_EQ(writes[0][3], "");
    EXPECT_EQ(writes[1][3], "");
}

TEST_F(Scan, UnreadableEnumerationGivesAnEmptyList)
{
    Scenario("<Scenario boards='0'>" + Answer("orvanetapi", "network/enumerate", "<Network><Enumerate") +
             "</Scenario>");
    ASSERT_NE(Daq().NetInterfaces(), nullptr);
    EXPECT_EQ(Daq().NetInterfaces()->Count(), 0);
    LoadSetup();  // no interface: no address
    EXPECT_EQ(Daq().LocalIP(), "");
}

struct ScanCase {
    const char* name;
    std::string scenario;
    std::function<void(Scan&, TOrvanDAQ&)> check;
};

void PrintTo(const ScanCase& c, std::ostream* os) { *os << c.name; }

class ScanScenarios : public Scan, public ::testing::WithParamInterface<ScanCase> {};

TEST_P(ScanScenarios, CallsAndModel)
{
    Scenario(GetParam().scenario);
    LoadSetup();
    GetParam().check(*this, Daq());
}

const ScanCase kScanCases[] = {
    {"SimulatedBoards",
     "<Scenario boards='-2'>" + Properties(0, "ai16.xml") + Properties(1, "counter.xml") +
         Enclosure(0, "enclosure0.xml") + Enclosure(4, "enclosure4.xml") + "</Scenario>",
     [](Scan& t, TOrvanDAQ& daq) {
         EXPECT_TRUE(daq.Simulated());
         EXPECT_TRUE(daq.BoardsFound());
         EXPECT_EQ(t.Commands(), (std::vector<std::string>{"0 1104 0", "0 1106 0"}));
         ASSERT_EQ(daq.Boards().Count(), 2);
         EXPECT_TRUE(daq.Boards().Boards(0)->Parsed);
         EXPECT_EQ(daq.Boards().Boards(1)->Target, "BoardID1");
         ASSERT_EQ(daq.Chassises().Count(), 2);
         EXPECT_EQ(daq.Chassises().Items(1)->EnclosureID, 4);
         EXPECT_EQ(daq.Chassises().Items(1)->ClockSlave, 1);
         EXPECT_EQ(daq.Boards().Boards(1)->Chassis, daq.Chassises().Items(1));
         EXPECT_EQ(daq.Boards().UsedCount(), 2);
         EXPECT_TRUE(daq.Boards().Boards(0)->Master);
         EXPECT_TRUE(daq.Boards().Boards(1)->BackPanelMaster);
         // Per board: name, properties, firmware check.
         auto reads = t.CallsOf("VantGetParamStruct_str");
         std::vector<std::string> items;
         for (auto& r : reads)
             if (r[1].rfind("Board", 0) == 0)
                 items.push_back(r[1] + " " + r[2]);
         EXPECT_EQ(items, (std::vector<std::string>{"BoardID0 BoardName", "BoardId0 BoardProperties",
                                                    "BoardId0 BoardProperties", "BoardID0/Base FWCheck",
                                                    "BoardID1 BoardName", "BoardId1 BoardProperties",
                                                    "BoardId1 BoardProperties", "BoardID1/Base FWCheck"}));
         int32_t count = 0;
         EXPECT_EQ(daq.GetChannelCount(&count), com::S_OK);
         EXPECT_EQ(count, 18);
         EXPECT_EQ(daq.GetCounterChannelCount(&count), com::S_OK);
         EXPECT_EQ(count, 3);
         EXPECT_EQ(daq.GetRawRange(17, &count), com::S_OK);
         EXPECT_EQ(count, 65536);  // 16 bits on the counter board
         EXPECT_EQ(daq.GetRawRange(0, &count), com::S_OK);
         EXPECT_EQ(count, 1 << 24);
         EXPECT_EQ(daq.CheckBoardsPresent(), com::S_OK);
         std::string name;
         EXPECT_EQ(daq.GetDeviceName(&name), com::S_OK);
         EXPECT_EQ(name, "2 Orvans");
     }},
    {"NoBoards", "<Scenario boards='0'/>",
     [](Scan& t, TOrvanDAQ& daq) {
         EXPECT_FALSE(daq.BoardsFound());
         EXPECT_TRUE(t.Commands().empty());
         EXPECT_EQ(t.CallsOf("VantDriverDeInit").size(), 1u);
         EXPECT_EQ(t.CallsOf("VantDriverInit").size(), 1u);
         EXPECT_EQ(daq.Boards().Count(), 0);
         EXPECT_EQ(daq.Chassises().Count(), 0);
         EXPECT_EQ(daq.CheckBoardsPresent(), com::S_FALSE);
     }},
    {"PropertiesThroughAFile",
     "<Scenario boards='1'><Answer target='BoardId0' item='BoardProperties' result='100007'/>"
     "<FileAnswer target='BoardId0' item='BoardPropertiesFile' value=\"" +
         Escape(Fixture("dlv.xml")) + "\"/></Scenario>",
     [](Scan& t, TOrvanDAQ& daq) {
         ASSERT_EQ(daq.Boards().Count(), 1);
         EXPECT_EQ(daq.Boards().Boards(0)->BoardName, "ORVAN-5202-dLV");
         auto reads = t.CallsOf("VantGetParamStruct_str");
         std::string file;
         for (auto& r : reads)
             if (r[2] == "BoardPropertiesFile")
                 file = r[3].substr(r[3].find(':') + 1);
         const std::filesystem::path path(file);
         EXPECT_EQ(path.filename(), "BoardProp_0.XML");
         // A private folder of its own under TMPDIR, gone after the scan.
         EXPECT_EQ(path.parent_path().parent_path(), std::filesystem::path(t.root_ + "/tmp"));
         EXPECT_FALSE(std::filesystem::exists(path.parent_path()));
         EXPECT_TRUE(std::filesystem::is_empty(t.root_ + "/tmp"));
     }},
    {"FailedFileLeavesTheBoardOut",
     "<Scenario boards='1'><Answer target='BoardId0' item='BoardProperties' result='100007'/>"
     "<FileAnswer target='BoardId0' item='BoardPropertiesFile' result='100007'/></Scenario>",
     [](Scan& t, TOrvanDAQ& daq) {
         EXPECT_EQ(daq.Boards().Count(), 0);
         EXPECT_EQ(t.Commands(), (std::vector<std::string>{"0 1104 0", "0 1106 0", "0 2 0"}));
         EXPECT_TRUE(std::filesystem::is_empty(t.root_ + "/tmp"));
     }},
    {"BrokenDocumentClosesItsBoard",
     "<Scenario boards='3'>" + Properties(0, "ai16.xml") + Properties(1, "no_numbering.xml") +
         Properties(2, "dlv.xml") + "<I32 board='1' command='2' result='261'/></Scenario>",
     [](Scan& t, TOrvanDAQ& daq) {
         EXPECT_EQ(t.Commands(), (std::vector<std::string>{"0 1104 0", "0 1106 0", "1 2 0"}));
         ASSERT_EQ(daq.Boards().Count(), 2);
         EXPECT_EQ(daq.Boards().Boards(1)->BoardID, 2);
         EXPECT_NE(t.DaqLog().find("TOrvanDAQ.InitORVANDevices.VantSetParam_i32(1, CMD_CLOSE_BOARD, 0) failed"),
                   std::string::npos);
         // Enclosure documents are missing: the enclosures read as -1 and both boards share one.
         ASSERT_EQ(daq.Chassises().Count(), 1);
         EXPECT_EQ(daq.Chassises().Items(0)->EnclosureID, -1);
         EXPECT_EQ(daq.Chassises().Items(0)->Name, "This should never show");
         EXPECT_EQ(daq.Chassises().Items(0)->BoardCount(), 2);
     }},
    {"OneEnclosureLowestSlot",
     "<Scenario boards='2'>" +
         Answer("BoardId0", "BoardProperties",
                [] {
                    std::string s = Fixture("counter.xml");
                    s.replace(s.find("BoardID=\"1\""), 11, "BoardID=\"0\"");
                    return s.replace(s.find("<SlotNo>0</SlotNo>"), 18, "<SlotNo>6</SlotNo>");
                }()) +
         Answer("BoardId1", "BoardProperties",
                [] {
                    std::string s = Fixture("counter.xml");
                    return s.replace(s.find("<SlotNo>0</SlotNo>"), 18, "<SlotNo>2</SlotNo>");
                }()) +
         Enclosure(4, "enclosure4.xml") + "</Scenario>",
     [](Scan& t, TOrvanDAQ& daq) {
         ASSERT_EQ(daq.Chassises().Count(), 1);
         EXPECT_EQ(daq.Chassises().Items(0)->FirstSlot, 2);
         EXPECT_EQ(daq.Chassises().Items(0)->BoardCount(), 2);
         int enclosureReads = 0;
         for (auto& r : t.CallsOf("VantGetParamStruct_strLEN"))  // one per read of a long answer
             enclosureReads += r[1] == "EnclosureId4";
         EXPECT_EQ(enclosureReads, 1);
         EXPECT_TRUE(daq.Boards().Boards(1)->Master);
     }},
    {"UnsupportedBoardIsNotUsed",
     "<Scenario boards='2'>" + Properties(0, "ai16.xml") + Properties(1, "power.xml") + "</Scenario>",
     [](Scan&, TOrvanDAQ& daq) {
         ASSERT_EQ(daq.Boards().Count(), 2);
         EXPECT_EQ(daq.Boards().Boards(1)->BoardName, "Unsupported ORVAN module");
         EXPECT_FALSE(daq.Boards().Boards(1)->BoardEnabled);
         EXPECT_EQ(daq.Boards().UsedCount(), 1);
         std::string name;
         EXPECT_EQ(daq.GetDeviceName(&name), com::S_OK);
         EXPECT_EQ(name, "ORVAN-3120-LV");
     }},
};

INSTANTIATE_TEST_SUITE_P(Scenarios, ScanScenarios, ::testing::ValuesIn(kScanCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Scan, RescansFreeTheEarlierBoardsAndDestroyClosesTheParsedOnes)
{
    Scenario("<Scenario boards='2'>" + Properties(0, "ai16.xml") + Properties(1, "counter.xml") +
             Enclosure(0, "enclosure0.xml") + Enclosure(4, "enclosure4.xml") + "</Scenario>");
    for (int i = 0; i < 10; ++i)
        LoadSetup();
    EXPECT_EQ(Daq().Boards().Count(), 2);
    EXPECT_EQ(Daq().Chassises().Count(), 2);
    std::filesystem::remove(log_);
    daq_ = nullptr;
    EXPECT_EQ(Commands(), (std::vector<std::string>{"0 2 0", "1 2 0"}));
}

TEST_F(Scan, WithoutTheLibraryNothingIsScanned)
{
    setenv("ORVAN_NETAPI_PATH", (root_ + "/missing/libvtpxi_netapi.so").c_str(), 1);
    LoadSetup();
    EXPECT_EQ(Daq().Boards().Count(), 0);
    EXPECT_EQ(Daq().NetInterfaces()->Count(), 0);
    EXPECT_FALSE(std::filesystem::exists(log_));
}

#ifdef VANTSOFT_HOST
// The host program's messages after the scan: the first channel's mode,
// range count, first gain and unit as the document declares them, a mode
// change, the board information and an id without a handler.
TEST_F(Scan, HostMessagesAnswerTheChannelQuestions)
{
    Scenario("<Scenario boards='-1'>" + Properties(0, "ai16_modes.xml") + Enclosure(0, "enclosure0.xml") +
             "</Scenario>");
    const std::string out = root_ + "/out.txt";
    const std::string command = std::string("cd '") + root_ + "' && QT_QPA_PLATFORM=offscreen '" + VANTSOFT_HOST +
                                "' --plugin '" + ORVAN_PLUGIN_FILE +
                                "' --scan --message 3 '[0,-1]' --message 5 0 --message 6 '[0,0]' --message 52 0"
                                " --message 4 '[0,\"BRIDGE\"]' --message 3 '[0,-1]' --message 69 0 --reply array:15"
                                " --message 4711 7 --reply int --message 12 '[@ai3,@cnt0,@di1]' > '" +
                                out + "' 2>&1";
    const int status = std::system(command.c_str());
    const std::string text = ReadFile(out);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << text;
    for (const char* line : {"message 3: S_OK, 0, \"VOLTAGE\"\n", "message 5: S_OK, 0, 2\n",
                             "message 6: S_OK, 0, 0.5\n", "message 52: S_OK, 0, \"V\"\n",
                             "message 4: S_OK, 0, \"BRIDGE\"\nmessage 3: S_OK, 0, \"BRIDGE\"\n",
                             "message 69: S_OK, 0, [\"ORVAN-3120-LV\",true,\"1234567890E0S3\",\"3.2.1.0\",",
                             ",0,\"\",16,0,0,16,0,0]\n", "message 4711: S_OK, 0, 0\n", "message 12: S_OK, 0, 5\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
    // A host channel reference of no known group, or without its position,
    // is a bad command line.
    for (const char* param : {"@dx1", "@ai", "[0,@cnt]"}) {
        const std::string bad = std::string("QT_QPA_PLATFORM=offscreen '") + VANTSOFT_HOST + "' --plugin '" +
                                ORVAN_PLUGIN_FILE + "' --message 12 '" + param + "' > '" + out + "' 2>&1";
        const int refused = std::system(bad.c_str());
        EXPECT_TRUE(WIFEXITED(refused) && WEXITSTATUS(refused) == 1) << param;
        EXPECT_NE(ReadFile(out).find("cannot read the value"), std::string::npos) << ReadFile(out);
    }
}

// The host program's counter settings file, then message 19000 for
// counter 0: the levels of its first input written in volts, then the
// counter's update; a file with an unknown key is refused.
TEST_F(Scan, HostCounterSetupFileFeedsTheTriggerSettings)
{
    Scenario("<Scenario boards='-1'>" + Properties(0, "counter.xml") + Enclosure(0, "enclosure0.xml") +
             "</Scenario>");
    const std::string setup = root_ + "/cnt.txt", out = root_ + "/out.txt";
    std::ofstream(setup) << "# counter 0\n0 baseMode=2 countingMode=6 threshold=2500 retrigger=100 invert1=true\n";
    const auto run = [&](const std::string& file) {
        const std::string command = std::string("cd '") + root_ + "' && QT_QPA_PLATFORM=offscreen '" + VANTSOFT_HOST +
                                    "' --plugin '" + ORVAN_PLUGIN_FILE + "' --scan --cnt-setup '" + file +
                                    "' --message 19000 '[0,0]' > '" + out + "' 2>&1";
        return std::system(command.c_str());
    };
    const int status = run(setup);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << ReadFile(out);
    EXPECT_NE(ReadFile(out).find("message 19000: S_OK"), std::string::npos) << ReadFile(out);
    std::vector<std::string> written;
    for (auto& c : CallsOf("VantSetParamStruct_str"))
        if (c[1].size() > 5 && c[1].substr(c[1].size() - 5) == "/CNT0")
            written.push_back(c[2] + "=" + c[3]);
    EXPECT_EQ(written, (std::vector<std::string>{"Threshold=2.5", "Retrigger=0.1"}));
    bool updated = false;
    for (auto& c : CallsOf("VantSetParam_i32"))
        updated = updated || (c[2] == "24" && c[3] == "0");
    EXPECT_TRUE(updated);

    std::ofstream(setup) << "0 baseMode=2 colour=red\n";
    const int refused = run(setup);
    EXPECT_TRUE(WIFEXITED(refused) && WEXITSTATUS(refused) != 0) << ReadFile(out);
    EXPECT_NE(ReadFile(out).find("cannot read colour=red"), std::string::npos) << ReadFile(out);
}

// The host program's scan against a fake system with one broken document:
// the other boards are listed, the broken one is closed.
TEST_F(Scan, HostScanListsTheBoardsAndClosesTheBrokenOne)
{
    Scenario("<Scenario boards='-3'>" + Properties(0, "ai16.xml") + Properties(1, "no_numbering.xml") +
             Properties(2, "dlv.xml") + Enclosure(0, "enclosure0.xml") +
             "<I32 board='1' command='2' result='261'/></Scenario>");
    const std::string out = root_ + "/out.txt";
    const std::string command = std::string("cd '") + root_ + "' && QT_QPA_PLATFORM=offscreen '" + VANTSOFT_HOST +
                                "' --plugin '" + ORVAN_PLUGIN_FILE + "' --scan --info > '" + out + "' 2>&1";
    const int status = std::system(command.c_str());
    const std::string text = ReadFile(out);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << text;
    std::vector<std::string> boards;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("board ", 0) == 0)
            boards.push_back(line);
    ASSERT_EQ(boards.size(), 2u) << text;
    EXPECT_NE(boards[0].find("board 0: name=ORVAN-3120-LV serial=1234567890E0S3 enclosure=0 slot=3 parsed=1 "
                             "enabled=1 master=1 backpanelmaster=1 timingdevice=0 ai=16/16 cnt=0/0 di=0/0 "
                             "rates=1000..10000"),
              std::string::npos)
        << boards[0];
    EXPECT_NE(boards[1].find("board 2: name=ORVAN-5202-dLV serial=10000003 enclosure=-1 slot=2"), std::string::npos)
        << boards[1];
    EXPECT_NE(text.find("GetChannelCount: 32"), std::string::npos) << text;
    EXPECT_NE(text.find("GetDeviceName: 2 Orvans"), std::string::npos) << text;
    EXPECT_NE(text.find("TOrvanDAQ.InitORVANDevices.VantSetParam_i32(1, CMD_CLOSE_BOARD, 0)"), std::string::npos)
        << text;  // the refused close reaches the host's debug output
    bool closed = false;
    for (auto& c : CallsOf("VantSetParam_i32"))
        closed = closed || (c[1] == "1" && c[2] == "2");
    EXPECT_TRUE(closed);
}

// The host program against the product build with the demo configuration
// and the arguments given; its output.
// The demo configuration's logger level can be changed (traceCalls: every
// call into the device API is written to its call trace).
std::string RunDemoHost(const std::string& root, const std::string& arguments, bool traceCalls = false)
{
    std::filesystem::create_directories(root + "/dev");  // no board device files: simulated
    std::filesystem::create_directories(root + "/docs/Vantelis/Orvan");
    {
        std::ifstream in(ORVAN_DEMO_CONFIG);
        std::stringstream config;
        config << in.rdbuf();
        std::string text = config.str();
        const std::string level = "<LogLevel>LogOnError</LogLevel>";
        if (traceCalls && text.find(level) != std::string::npos)
            text.replace(text.find(level), level.size(), "<LogLevel>LogFuncCalls</LogLevel>");
        std::ofstream(root + "/docs/Vantelis/Orvan/vtpxi_api_config.xml") << text;
    }
    const std::string out = root + "/out.txt";
    const std::string command = std::string("cd '") + root + "' && ORVAN_NETAPI_PATH='" + NETAPI_PRODUCT +
                                "' ORVAN_DEVICE_DIR='" + root + "/dev' QT_QPA_PLATFORM=offscreen '" + VANTSOFT_HOST +
                                "' --plugin '" + ORVAN_PLUGIN_FILE + "' " + arguments + " > '" + out + "' 2>&1";
    const int status = std::system(command.c_str());
    std::ifstream in(out);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << text.str();
    return text.str();
}

// The host program against the product build with the demo configuration:
// its six simulated boards in enclosure 0, the power board unsupported, the
// rates and resolutions of the boards' product data.
TEST_F(Scan, HostScanListsTheDemoBoards)
{
    const std::string text = RunDemoHost(root_, "--scan --info");
    std::vector<std::string> boards;
    int masters = 0;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("board ", 0) == 0) {
            boards.push_back(line);
            masters += line.find(" master=1 ") != std::string::npos;
        }
    ASSERT_EQ(boards.size(), 6u) << text;
    EXPECT_EQ(masters, 1) << text;
    EXPECT_NE(boards[0].find("name=ORVAN-3120-LV-6-BNC serial=10000001 enclosure=0 slot=4 parsed=1 enabled=1 "
                             "master=1"),
              std::string::npos)
        << boards[0];
    EXPECT_NE(boards[1].find("name=Unsupported ORVAN module serial=10000002 enclosure=0 slot=5 parsed=1 enabled=0"),
              std::string::npos)
        << boards[1];
    EXPECT_NE(text.find("enclosure 0: name=ORVAN-ENC-17 serial=00001711 firstslot=4 boards=6"), std::string::npos)
        << text;
    // The used boards' analog inputs: 6 of the 3120-LV and 16 of the 5202-dLV.
    EXPECT_NE(text.find("GetChannelCount: 22"), std::string::npos) << text;
    EXPECT_NE(text.find("GetDeviceName: 5 Orvans"), std::string::npos) << text;
    // Sample rates from the acquisition properties, the 16-bit resolution of
    // the 3120-LV, the rate range over the used boards.
    EXPECT_NE(boards[0].find(" rates=1..100000"), std::string::npos) << boards[0];
    EXPECT_NE(boards[2].find("name=ORVAN-5202-dLV-16-D serial=10000003 enclosure=0 slot=6"), std::string::npos)
        << boards[2];
    EXPECT_NE(boards[2].find(" rates=1..200000"), std::string::npos) << boards[2];
    EXPECT_NE(text.find("used boards: 5 rate range: 1..200000"), std::string::npos) << text;
    EXPECT_NE(text.find("GetRawRange(0): 65536"), std::string::npos) << text;
}

// The host messages about analog channel 0 of the demo's first used board
// (the 3120-LV): its declared VOLTAGE mode with three ranges of which the
// first spans -10..10 V, the made-up CURRENT mode beside it, and the board
// information.
TEST_F(Scan, HostMessagesAnswerFromTheDemoBoards)
{
    const std::string text = RunDemoHost(
        root_, "--scan --message 3 '[0,-1]' --message 5 0 --message 6 '[0,0]' --message 52 0"
               " --message 4 '[0,\"CURRENT\"]' --message 3 '[0,-1]' --message 10006 0 --message 69 0 --reply array:15"
               " --message 5 6 --message 6 '[6,2]' --message 4711 7 --reply int");
    for (const char* line : {"message 3: S_OK, 0, \"VOLTAGE\"\nmessage 5: S_OK, 0, 3\nmessage 6: S_OK, 0, 0.5\n"
                             "message 52: S_OK, 0, \"V\"\nmessage 4: S_OK, 0, \"CURRENT\"\n"
                             "message 3: S_OK, 0, \"CURRENT\"\nmessage 10006: S_OK, 0, true\n",
                             "message 69: S_OK, 0, [\"ORVAN-3120-LV-6-BNC\",true,\"10000001\",",
                             ",6,0,0,6,0,1]\n",
                             // Channel 6 is the dLV's first: its ranges down to 0.1 V.
                             "message 5: S_OK, 0, 3\nmessage 6: S_OK, 0, 50.0\n", "message 4711: S_OK, 0, 0\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
}
// The capability document of the demo CNT board's first counter (flat
// number 3, after the board counters of the three boards before it) as
// the host prints it, and the digital-input layout of the DI64.
TEST_F(Scan, HostAnswersTheCounterDocumentOfADemoBoard)
{
    const std::string text = RunDemoHost(root_, "--scan --message 20000 '[@cnt3,3]' --message 20100 0");
    for (const char* part : {"message 20000: S_OK, 0, document <CNTChannel><CounterType>3</CounterType>",
                             "<NamePrefix>CNT 8/1</NamePrefix><SupportsTrigLevels>True</SupportsTrigLevels>",
                             "<Item Name=\"EncoderCount\" ID=\"3\"/>", "<Item Name=\"Period\" ID=\"4\"/>",
                             "message 20100: S_OK, 0, [16,4]\n"})
        EXPECT_NE(text.find(part), std::string::npos) << part << "\n" << text;
}

// Message 8 selects the second range of the 3120-LV's channel 0, --apply
// writes it and updates the channel, the read-back keeps it; the device
// API's call trace holds the written range and the update after it. The
// low-pass value asked for is the one the board's filters allow.
TEST_F(Scan, HostAppliesARangeToADemoBoard)
{
    const std::string text = RunDemoHost(root_,
                                         "--scan --message 8 '[0,1,0]' --apply 0 --message 7 0"
                                         " --message 41 '[0,1000]' --message 40 '[0,-1]' --print-requests",
                                         true);
    for (const char* line : {"message 8: S_OK, 0, 5.0\nmessage 35: S_OK, 0, true\nmessage 7: S_OK, 0, 1\n",
                             "message 41: S_OK, 0, 1000.0\nmessage 40: S_OK, 0, 1000.0\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
    const std::string trace = ReadFile(root_ + "/docs/Vantelis/Orvan/LogFiles/VantOrvan.log");
    const size_t range = trace.find("Set_str, BoardID0/AI0, Range, 1 V, ERR_NONE (0)");
    const size_t update = trace.find("Set_i32, BoardId00, CMD_UPDATE_PARAM_AI, 0, ERR_NONE (0)");
    ASSERT_NE(range, std::string::npos) << trace;
    ASSERT_NE(update, std::string::npos) << trace;
    EXPECT_LT(range, update);
    EXPECT_NE(trace.find("Get_str, BoardID0/AI0, Range, 1 V", update), std::string::npos) << trace;
}
#endif

}  // namespace
