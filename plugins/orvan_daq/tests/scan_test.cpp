// The board scan of the plug-in object against the scriptable fake device
// API: the interface list, the network configuration, the scan's calls
// (from the fake's call log) and the model it builds; the host program's
// scan against the product build.

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <thread>

#include <sys/wait.h>

#include "DaqLoggerLow.h"
#include "OrvanDAQ.h"
#include "VantPxiNet_Load.h"
#include "orvan_test_support.h"
#include "orvand_harness.hpp"

using namespace orvan;
using orvan_test::Answer;
using orvan_test::Escape;
using orvan_test::Fixture;
using orvan_test::OrvanTest;

namespace {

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
         // The scan, then the timing bring-up of the used boards: each
         // board's routing with its update commands, then the acquisition
         // update of every board.
         EXPECT_EQ(t.Commands(), (std::vector<std::string>{"0 1104 0", "0 1106 0", "0 30 0", "0 19 0", "0 21 0",
                                                           "0 22 0", "1 30 0", "1 19 0", "1 21 0", "1 22 0",
                                                           "0 17 0", "1 17 0"}));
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
                                                    "BoardId1 BoardProperties", "BoardID1/Base FWCheck",
                                                    "BoardID0/AcqProp StartDelay"}));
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
         // The closed board takes no part in the timing bring-up.
         EXPECT_EQ(t.Commands(), (std::vector<std::string>{"0 1104 0", "0 1106 0", "1 2 0", "0 30 0", "0 19 0",
                                                           "0 21 0", "0 22 0", "2 30 0", "2 19 0", "2 21 0",
                                                           "2 22 0", "0 17 0", "2 17 0"}));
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

// The demo configuration in the data root below root, with its logger
// level raised (traceCalls: every call into the device API is written to
// its call trace) and, when given, its simulation mode replaced
// (SIMMODE_OFF: the boards of the device files).
void WriteDemoConfig(const std::string& root, bool traceCalls, const std::string& simulationMode)
{
    std::filesystem::create_directories(root + "/docs/Vantelis/Orvan");
    std::ifstream in(ORVAN_DEMO_CONFIG);
    std::stringstream config;
    config << in.rdbuf();
    std::string text = config.str();
    const std::string level = "<LogLevel>LogOnError</LogLevel>";
    if (traceCalls && text.find(level) != std::string::npos)
        text.replace(text.find(level), level.size(), "<LogLevel>LogFuncCalls</LogLevel>");
    const std::string mode = "<SimulationMode>SIMMODE_FORCE</SimulationMode>";
    if (!simulationMode.empty() && text.find(mode) != std::string::npos)
        text.replace(text.find(mode), mode.size(), "<SimulationMode>" + simulationMode + "</SimulationMode>");
    std::ofstream(root + "/docs/Vantelis/Orvan/vtpxi_api_config.xml") << text;
}

// The host program against the product build with the demo configuration
// (WriteDemoConfig) and the arguments given; its output. environment goes
// before the command (ORVAN_DEVICE_DIR there names another device folder).
// exitStatus: the status the program must end with.
std::string RunDemoHost(const std::string& root, const std::string& arguments, bool traceCalls = false,
                        const std::string& simulationMode = "", const std::string& environment = "",
                        int exitStatus = 0)
{
    std::filesystem::create_directories(root + "/dev");  // no board device files: simulated
    WriteDemoConfig(root, traceCalls, simulationMode);
    const std::string out = root + "/out.txt";
    const std::string command = std::string("cd '") + root + "' && ORVAN_NETAPI_PATH='" + NETAPI_PRODUCT +
                                "' ORVAN_DEVICE_DIR='" + root + "/dev' " + environment + "QT_QPA_PLATFORM=offscreen '" + VANTSOFT_HOST +
                                "' --plugin '" + ORVAN_PLUGIN_FILE + "' " + arguments + " > '" + out + "' 2>&1";
    const int status = std::system(command.c_str());
    std::ifstream in(out);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == exitStatus) << text.str();
    return text.str();
}

// The host program acquires through the plug-in and the device API from
// the demo boards, on the simulator and through the driver host orvand
// (its six boards, the 3120-LV the master): for 4 s at 1 kHz every analog
// channel of the 3120-LV gets one continuous run of samples within 5 % of
// rate x time, and nothing is reported lost.
TEST_F(Scan, HostAcquiresContinuouslyOnTheSimulatorAndThroughTheDriverHost)
{
    for (const bool throughDriverHost : {false, true}) {
        SCOPED_TRACE(throughDriverHost ? "through orvand" : "on the simulator");
        std::optional<orvand::test::TempFolder> folder;
        std::optional<orvand::test::HostProcess> driverHost;
        std::string environment;
        if (throughDriverHost) {
            folder.emplace();
            driverHost.emplace(*folder, orvand::test::DemoTopology());
            ASSERT_TRUE(driverHost->Started()) << driverHost->Log();
            environment = "ORVAN_DEVICE_DIR='" + driverHost->Dir() + "' ";
        }
        const std::string text =
            RunDemoHost(root_, "--scan --rate 1000 --block-period 100 --start --acquire 4 --stop", false,
                        throughDriverHost ? "SIMMODE_OFF" : "", environment);
        EXPECT_NE(text.find("start: S_OK\n"), std::string::npos) << text;
        EXPECT_NE(text.find("stop: S_OK\n"), std::string::npos) << text;
        EXPECT_EQ(text.find("DataLost"), std::string::npos) << text;
        EXPECT_EQ(text.find("Sample Deviation"), std::string::npos) << text;
        // The 3120-LV's six inputs are host channels 0..5 on both.
        for (int ch = 0; ch < 6; ++ch) {
            const std::string name = "\nai" + std::to_string(ch) + ": ";
            const size_t found = text.find(name);
            ASSERT_NE(found, std::string::npos) << text;
            const std::string line = text.substr(found + 1, text.find('\n', found + 1) - found - 1);
            const long long held = std::atoll(line.c_str() + name.size() - 1);
            EXPECT_GE(held, 4000 * 95 / 100) << line;
            EXPECT_LE(held, 4000 * 105 / 100) << line;
            EXPECT_NE(line.find(", continuous"), std::string::npos) << line;
        }
        if (driverHost) {
            const int status = driverHost->Stop();
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << driverHost->Log();
        }
    }
}

// The host program ends with 1 on a failed call and names it: a start
// without the device library makes no data call; a message that fails
// ends the messages there; a start with no board found (the boards' own
// devices, none in the folder) acquires nothing and says so.
TEST_F(Scan, HostEndsWithOneOnAFailedCallAndNamesIt)
{
    struct Case {
        std::string name, environment, arguments;
        std::vector<std::string> present, absent;
        std::string simulationMode = "";
    };
    const Case cases[] = {
        {"without the device library", "ORVAN_NETAPI_PATH=/nonexistent/libvtpxi_api.so ",
         "--start --acquire 1 --stop",
         {"start: 0x80004005\n", "vantsoft_host: IDaqDevice.StartAcquisition failed: 0x80004005 (E_FAIL)\n",
          "stop: "},
         {"acquisition: ", "GetData"}},
        {"a range index outside the list", "", "--scan --message 5 0 --message 6 '[0,99]' --message 52 0",
         {"message 5: S_OK, 0, 3\nmessage 6: 0x80070057, ",
          "vantsoft_host: IDaqDeviceMsg.HandleMessage(6) failed: 0x80070057\n"},
         {"message 52"}},
        {"no board found", "", "--scan --rate 1000 --start --acquire 1 --stop",
         {"used boards: 0 ", "start: S_OK\n",
          "vantsoft_host: the acquisition has no board to run: IDaqDevice.CheckBoardsPresent answered S_FALSE (no "
          "board in use)\n",
          "stop: S_OK\n"},
         {"acquisition: ", "GetData"},
         "SIMMODE_OFF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = RunDemoHost(root_, c.arguments, false, c.simulationMode, c.environment, 1);
        for (const std::string& line : c.present)
            EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
        for (const std::string& line : c.absent)
            EXPECT_EQ(text.find(line), std::string::npos) << line << "\n" << text;
    }
}

// The driver host ends while the host program acquires through it: the
// first data call that cannot read the boards fails, no call follows it,
// the acquisition is stopped and the program ends with 1, naming the call.
// The device API says once for each board that its driver host is gone and
// sends it nothing more (no failing register access printed line by line,
// no reset of the boards at their close), so the program ends soon after
// the loss, with a handful of lines about it.
TEST_F(Scan, HostStopsCallingOnceTheDriverHostIsGone)
{
    orvand::test::TempFolder folder;
    orvand::test::HostProcess driverHost(folder, orvand::test::DemoTopology());
    ASSERT_TRUE(driverHost.Started()) << driverHost.Log();
    WriteDemoConfig(root_, false, "SIMMODE_OFF");
    const std::string out = root_ + "/out.txt", status = root_ + "/status.txt";
    const std::string host = std::string("cd '") + root_ + "' && ORVAN_NETAPI_PATH='" + NETAPI_PRODUCT +
                             "' ORVAN_DEVICE_DIR='" + driverHost.Dir() + "' QT_QPA_PLATFORM=offscreen '" +
                             VANTSOFT_HOST + "' --plugin '" + ORVAN_PLUGIN_FILE +
                             "' --scan --rate 1000 --start --acquire 60 --stop > '" + out + "' 2>&1; echo $? > '" +
                             status + "'";
    std::thread run([&] { std::system(host.c_str()); });
    // Samples flow first: the driver host ends once the start is printed.
    for (int i = 0; i < 600 && ReadFile(out).find("start: ") == std::string::npos; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    driverHost.Stop();
    const auto gone = std::chrono::steady_clock::now();
    run.join();
    // The end took 10 s of failing register accesses and settle waits; it
    // takes a fraction of a second now (the limit leaves room for a loaded machine).
    EXPECT_LT(std::chrono::steady_clock::now() - gone, std::chrono::seconds(5));
    const std::string text = ReadFile(out);
    EXPECT_EQ(std::atoi(ReadFile(status).c_str()), 1) << text;
    // One line for each of the open boards, none twice; no request printed.
    std::map<std::string, int> boardsGone;
    std::istringstream all(text);
    int aboutIt = 0, requests = 0;
    bool started = false;
    for (std::string line; std::getline(all, line);) {
        const std::string tail = ": the driver host is gone (";
        if (line.rfind("driver host: board orvan", 0) == 0 && line.find(tail) != std::string::npos)
            ++boardsGone[line.substr(0, line.find(tail))];
        requests += line.starts_with("ioctl ");
        // What the run printed about the loss: every line after the start but
        // the channels' samples, the run's count and the preparation's texts.
        const bool channel = (line.starts_with("ai") || line.starts_with("cnt") || line.starts_with("di")) &&
                             line.find(" samples, ") != std::string::npos;
        if (started && !channel && !line.starts_with("acquisition: ") && line.find("PreInitiate") == std::string::npos)
            ++aboutIt;
        started = started || line == "start: S_OK";
    }
    EXPECT_EQ(requests, 0) << text;
    EXPECT_GE(boardsGone.size(), 5u) << text;
    for (const auto& [board, lines] : boardsGone)
        EXPECT_EQ(lines, 1) << board << "\n" << text;
    EXPECT_LT(aboutIt, 20) << text;
    EXPECT_NE(text.find("start: S_OK\n"), std::string::npos) << text;
    // The failed call is the last data call.
    const size_t failed = text.find("GetData: 0x80004005\nacquisition: ");
    ASSERT_NE(failed, std::string::npos) << text;
    EXPECT_EQ(text.find("GetData: ", failed + 1), std::string::npos) << text;
    const std::string prefix = "vantsoft_host: the acquisition ended after ";
    const size_t ended = text.find(prefix);
    ASSERT_NE(ended, std::string::npos) << text;
    const std::string line = text.substr(ended, text.find('\n', ended) - ended);
    const long long made = std::atoll(line.c_str() + prefix.size());
    EXPECT_GT(made, 0) << line;
    EXPECT_LT(made, 600) << line;
    EXPECT_EQ(line, prefix + std::to_string(made) +
                        " of 600 data calls: IDaqDevice.GetData failed: 0x80004005 (E_FAIL)");
    EXPECT_NE(text.find("acquisition: " + std::to_string(made) + " data calls, "), std::string::npos) << text;
    // The stop's line shows what the stop answered.
    EXPECT_NE(text.find("\nstop: S_OK\n", ended), std::string::npos) << text;
    // What the channels got before the driver host ended.
    const size_t ai0 = text.find("\nai0: ");
    ASSERT_NE(ai0, std::string::npos) << text;
    EXPECT_GT(std::atoll(text.c_str() + ai0 + 6), 0) << text;
}

// --scan alone lists the demo boards and ends with 0, as --info does: no
// window stays open for it (a run that waited for one would be ended by
// the timeout, status 137). The usage of a bad command line says which
// options keep the window open.
TEST_F(Scan, HostScanAloneListsTheBoardsAndEnds)
{
    std::filesystem::create_directories(root_ + "/dev");
    WriteDemoConfig(root_, false, "");
    const std::string out = root_ + "/out.txt";
    const auto run = [&](const std::string& arguments) {
        const std::string command = std::string("cd '") + root_ + "' && ORVAN_NETAPI_PATH='" + NETAPI_PRODUCT +
                                    "' ORVAN_DEVICE_DIR='" + root_ + "/dev' QT_QPA_PLATFORM=offscreen timeout -s KILL 60 '" +
                                    VANTSOFT_HOST + "' " + arguments + " > '" + out + "' 2>&1";
        return std::system(command.c_str());
    };
    int status = run(std::string("--plugin '") + ORVAN_PLUGIN_FILE + "' --scan");
    std::string text = ReadFile(out);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << "\n" << text;
    EXPECT_NE(text.find("\nboard 0: name=ORVAN-3120-LV-6-BNC "), std::string::npos) << text;
    EXPECT_NE(text.find("\nused boards: "), std::string::npos) << text;
    status = run("--scan --bogus");
    text = ReadFile(out);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status << "\n" << text;
    EXPECT_NE(text.find("The window stays open (until closed or --quit-after) only with --show-setup, beside --scan, "
                        "--info\nor --can-sim, or with a plug-in and nothing to do; any other action ends the program "
                        "once done.\n"),
              std::string::npos)
        << text;
}

// A data call that finds a board's ring overwritten loses data: the
// plug-in sets IDaq.DataLost, answers S_FALSE and restarts the boards at its
// next call, and the host's calls go on to the end of the run. The host
// program then says which calls lost data and on which board, stops the
// acquisition and ends with 1, as for a failed call; the same run without a
// loss ends with 0.
TEST_F(Scan, HostSaysThatARunLostDataAndEndsWithOne)
{
    struct Case {
        std::string name, avail;
        int status;
        // The samples the calls reported: a block each but for the calls that lost data.
        long long reported;
        std::string lost;
    };
    const Case cases[] = {
        {"one overwrite", "<Avail value='1000'/><Avail result='1794'/><Avail value='1000'/>", 1, 9000,
         "vantsoft_host: data was lost (IDaq.DataLost) in 1 of 10 data calls: data call 2 (board 0)\n"},
        {"two overwrites", "<Avail value='1000'/><Avail result='1794'/><Avail value='1000'/><Avail value='1000'/>"
                           "<Avail result='1794'/><Avail value='1000'/>",
         1, 8000, "vantsoft_host: data was lost (IDaq.DataLost) in 2 of 10 data calls: data call 2 (board 0), data call 5 "
            "(board 0)\n"},
        {"no loss", "<Avail value='1000'/>", 0, 10000, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scenario("<Scenario boards='-1'>" + Properties(0, "ai16.xml") + Enclosure(0, "enclosure0.xml") +
                 "<Ring board='0' scanSize='64' blockSize='1000' blockCount='20'>"
                 "<Word byte='0' size='4' value='25600' step='256'/>" +
                 c.avail + "</Ring><I32 board='0' command='41' value='64000'/><I32 board='0' command='770' value='0'/>"
                 "</Scenario>");
        const std::string out = root_ + "/out.txt";
        const std::string command = std::string("cd '") + root_ + "' && QT_QPA_PLATFORM=offscreen '" + VANTSOFT_HOST +
                                    "' --plugin '" + ORVAN_PLUGIN_FILE +
                                    "' --scan --rate 10000 --block-period 100 --start --acquire 1 --stop > '" + out +
                                    "' 2>&1";
        const int status = std::system(command.c_str());
        const std::string text = ReadFile(out);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == c.status) << text;
        EXPECT_NE(text.find("start: S_OK\n"), std::string::npos) << text;
        // Every call is made: the plug-in goes on after a loss, and so does the host.
        const std::string calls = "acquisition: 10 data calls, ";
        const size_t made = text.find(calls);
        ASSERT_NE(made, std::string::npos) << text;
        EXPECT_EQ(std::atoll(text.c_str() + made + calls.size()), c.reported) << text;
        EXPECT_EQ(text.find("GetData: "), std::string::npos) << text;
        const size_t channel = text.find("\nai0: ");
        ASSERT_NE(channel, std::string::npos) << text;
        if (c.lost.empty()) {
            EXPECT_EQ(text.find("data was lost"), std::string::npos) << text;
            EXPECT_NE(text.find("\nstop: S_OK\n"), std::string::npos) << text;
            continue;
        }
        // After the channels: the loss, then the stop of the running acquisition.
        const size_t lost = text.find(c.lost);
        ASSERT_NE(lost, std::string::npos) << text;
        EXPECT_LT(channel, lost) << text;
        EXPECT_NE(text.find("stop: S_OK\n", lost), std::string::npos) << text;
        EXPECT_NE(text.find("ERR_BUFFER_OVERWRITE"), std::string::npos) << text;
    }
}

// The host offers a requested rate to the plug-in's check while its own
// rate stays: 150000 is above the 3120-LV's limit, so that board runs
// divided at 75000 beside the 5202-dLV at 150000; 1000 stays 1000.
TEST_F(Scan, HostOffersTheRequestedRateAndTheSlowBoardRunsDivided)
{
    std::string text = RunDemoHost(root_, "--scan --rate 150000 --prepare", true);
    EXPECT_NE(text.find("rate: [150000.0,"), std::string::npos) << text;
    const std::string trace = ReadFile(root_ + "/docs/Vantelis/Orvan/LogFiles/VantOrvan.log");
    EXPECT_NE(trace.find("Set_str, BoardID0/AcqProp, SampleRate, 75000, ERR_NONE (0)"), std::string::npos) << trace;
    EXPECT_NE(trace.find("Set_str, BoardID2/AcqProp, SampleRate, 150000, ERR_NONE (0)"), std::string::npos) << trace;
    text = RunDemoHost(root_, "--scan --rate 1000 --prepare");
    EXPECT_NE(text.find("rate: [1000.0,"), std::string::npos) << text;
}

// The host program without a display: command-line work runs on the
// off-screen platform by itself, a window asked for is refused with a
// reason; SIGTERM during an acquisition stops it and ends with 0.
TEST_F(Scan, HostRunsWithoutADisplayAndEndsCleanlyOnSIGTERM)
{
    std::filesystem::create_directories(root_ + "/dev");
    std::filesystem::create_directories(root_ + "/docs/Vantelis/Orvan");
    std::filesystem::copy_file(ORVAN_DEMO_CONFIG, root_ + "/docs/Vantelis/Orvan/vtpxi_api_config.xml",
                               std::filesystem::copy_options::overwrite_existing);
    // A display that nobody serves (no X server listens on display 59999).
    const std::string host = std::string("cd '") + root_ + "' && env -u QT_QPA_PLATFORM -u WAYLAND_DISPLAY DISPLAY=:59999 " +
                             "ORVAN_NETAPI_PATH='" + NETAPI_PRODUCT + "' ORVAN_DEVICE_DIR='" + root_ + "/dev' '" +
                             VANTSOFT_HOST + "' --plugin '" + ORVAN_PLUGIN_FILE + "' ";
    const auto run = [&](const std::string& arguments, const std::string& out) {
        const int status = std::system((host + arguments + " > '" + out + "' 2>&1").c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    EXPECT_EQ(run("--scan --info", root_ + "/info.txt"), 0) << ReadFile(root_ + "/info.txt");
    EXPECT_NE(ReadFile(root_ + "/info.txt").find("GetDeviceName: 6 Orvans"), std::string::npos)
        << ReadFile(root_ + "/info.txt");
    EXPECT_EQ(run("--show-setup", root_ + "/window.txt"), 1);
    EXPECT_NE(ReadFile(root_ + "/window.txt").find("--show-setup needs a display"), std::string::npos)
        << ReadFile(root_ + "/window.txt");

    // Signalled once the start is printed, long before the 60 s are over.
    const std::string out = root_ + "/acquire.txt";
    const std::string script = "(" + host + "--scan --rate 1000 --start --acquire 60 --stop > '" + out +
                               "' 2>&1 & pid=$!; for i in $(seq 1 600); do grep -q 'start: ' '" + out +
                               "' && break; sleep 0.1; done; sleep 0.3; kill -TERM $pid; wait $pid; echo \"rc=$?\" >> '" +
                               out + "')";
    std::system(script.c_str());
    const std::string text = ReadFile(out);
    EXPECT_NE(text.find("start: S_OK\n"), std::string::npos) << text;
    EXPECT_NE(text.find("stop: S_OK\n"), std::string::npos) << text;
    EXPECT_NE(text.find("ended by signal 15\n"), std::string::npos) << text;
    EXPECT_NE(text.find("rc=0"), std::string::npos) << text;
    EXPECT_EQ(text.find("acquisition: 600 data calls"), std::string::npos) << text;
}

// A setup that shows the 3120-LV's board counter (board 0, the first of the
// used boards, so its board counter is the first host counter); its file.
std::string BoardCounterSetup(const std::string& root)
{
    const std::string setup = root + "/boardcounter.xml";
    std::ofstream(setup) << "<Setup><Devices><Device Config=\"OrvanDaq\"><Card>"
                            "<BoardName>ORVAN-3120-LV-6-BNC</BoardName><SerialNumber>10000001</SerialNumber>"
                            "<EnabledCNTChannels>1</EnabledCNTChannels></Card></Device></Devices></Setup>";
    return setup;
}

// The host program against the product build with the demo configuration:
// its seven simulated boards in enclosure 0, the power board unsupported,
// the timing board of the star-hub slot (the lowest slot) the master, the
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
    ASSERT_EQ(boards.size(), 7u) << text;
    EXPECT_EQ(masters, 1) << text;
    EXPECT_NE(boards[0].find("name=ORVAN-3120-LV-6-BNC serial=10000001 enclosure=0 slot=4 parsed=1 enabled=1 "
                             "master=0"),
              std::string::npos)
        << boards[0];
    EXPECT_NE(boards[6].find("board 6: name=ORVAN-TIMING serial=10000007 enclosure=0 slot=3 parsed=1 enabled=1 "
                             "master=1 backpanelmaster=1 timingdevice=0 ai=0/0 cnt=1/0 di=8/8"),
              std::string::npos)
        << boards[6];
    // A board that is not enabled is reset and given up by the used-board list.
    EXPECT_NE(boards[1].find("name=Unsupported ORVAN module serial=10000002 enclosure=0 slot=5 parsed=0 enabled=0"),
              std::string::npos)
        << boards[1];
    EXPECT_NE(text.find("enclosure 0: name=ORVAN-ENC-17 serial=00001711 firstslot=3 boards=7"), std::string::npos)
        << text;
    // The used boards' analog inputs: 6 of the 3120-LV and 16 of the 5202-dLV.
    EXPECT_NE(text.find("GetChannelCount: 22"), std::string::npos) << text;
    EXPECT_NE(text.find("GetDeviceName: 6 Orvans"), std::string::npos) << text;
    // Sample rates from the acquisition properties, the 16-bit resolution of
    // the 3120-LV, the rate range over the used boards.
    EXPECT_NE(boards[0].find(" rates=1..100000"), std::string::npos) << boards[0];
    EXPECT_NE(boards[2].find("name=ORVAN-5202-dLV-16-D serial=10000003 enclosure=0 slot=6"), std::string::npos)
        << boards[2];
    EXPECT_NE(boards[2].find(" rates=1..200000"), std::string::npos) << boards[2];
    EXPECT_NE(text.find("used boards: 6 rate range: 1..200000"), std::string::npos) << text;
    EXPECT_NE(text.find("GetRawRange(0): 65536"), std::string::npos) << text;
}

// The host program stores the demo boards' settings in a setup file and a
// second run loads the edited file: the lowered channel count and the log
// switch hold; the master, the timing board of the star-hub slot, keeps
// its "PPS" output and is the timing device. The 3120-LV offers no PPS
// output (it is not the star-hub board), so its edited sync output falls
// back to its first choice, and that is what a store writes again.
TEST_F(Scan, HostSetupFileSurvivesARestart)
{
    const std::string file = root_ + "/s.xml";
    const std::string first = RunDemoHost(root_, "--scan --save-setup '" + file + "'");
    EXPECT_NE(first.find("setup saved: " + file), std::string::npos) << first;
    std::string xml = ReadFile(file);
    const size_t device = xml.find("<Devices><Device Config=\"OrvanDaq\"><DriverVersion>");
    ASSERT_NE(device, std::string::npos) << xml;
    size_t cards = 0;
    for (size_t at = xml.find("<Card>"); at != std::string::npos; at = xml.find("<Card>", at + 1))
        ++cards;
    EXPECT_EQ(cards, 7u) << xml;
    for (const char* part : {"<Logging>False</Logging>", "<setupScreenBufferTime>10</setupScreenBufferTime>",
                             "<Card><BoardName>ORVAN-3120-LV-6-BNC</BoardName><SerialNumber>10000001</SerialNumber>",
                             "<SyncOptions><SyncInSignal>", "<AIChannels>6</AIChannels><EnabledAIChannels>6</EnabledAIChannels>",
                             "<Plugin Name="})
        EXPECT_NE(xml.find(part), std::string::npos) << part << "\n" << xml;

    for (const char* board : {"<BoardName>ORVAN-TIMING</BoardName>", "<BoardName>ORVAN-3120-LV-6-BNC</BoardName>"}) {
        const size_t card = xml.find(board);
        ASSERT_NE(card, std::string::npos) << board;
        const size_t out = xml.find("<SyncOutSignal>", card) + std::string("<SyncOutSignal>").size();
        xml.replace(out, xml.find("</SyncOutSignal>", out) - out, "PPS");
    }
    xml = orvan_test::Replace(xml, "<EnabledAIChannels>6</EnabledAIChannels>", "<EnabledAIChannels>2</EnabledAIChannels>");
    xml = orvan_test::Replace(xml, "<Logging>False</Logging>", "<Logging>True</Logging>");
    std::ofstream(file) << xml;
    // This test's own log is there from its start: removed, so that only
    // the second run can make it again.
    const std::string log = root_ + "/docs/Vantelis/Orvan/VS.Daq/DaqLog.txt";
    std::filesystem::remove(log);

    const std::string again = root_ + "/s2.xml";
    const std::string second = RunDemoHost(root_, "--load-setup '" + file + "' --save-setup '" + again + "'");
    EXPECT_NE(second.find("setup loaded: " + file), std::string::npos) << second;
    EXPECT_NE(second.find("board 0: name=ORVAN-3120-LV-6-BNC serial=10000001 enclosure=0 slot=4 parsed=1 enabled=1 "
                          "master=0 backpanelmaster=0 timingdevice=0 ai=6/2 "),
              std::string::npos)
        << second;
    EXPECT_NE(second.find("board 6: name=ORVAN-TIMING serial=10000007 enclosure=0 slot=3 parsed=1 enabled=1 "
                          "master=1 backpanelmaster=1 timingdevice=1 "),
              std::string::npos)
        << second;
    EXPECT_TRUE(std::filesystem::exists(log));
    const std::string stored = ReadFile(again);
    const auto syncOut = [&](const char* board) {
        const size_t from = stored.find("<SyncOutSignal>", stored.find(board));
        return from == std::string::npos ? std::string() : stored.substr(from, stored.find("</SyncOutSignal>", from) - from);
    };
    EXPECT_EQ(syncOut("<BoardName>ORVAN-TIMING</BoardName>"), "<SyncOutSignal>PPS") << stored;
    EXPECT_EQ(syncOut("<BoardName>ORVAN-3120-LV-6-BNC</BoardName>"), "<SyncOutSignal>Disable") << stored;
    EXPECT_NE(stored.find("<Logging>True</Logging>"), std::string::npos) << stored;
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
                             ",6,0,0,6,0,0]\n",  // the board counter is hidden once the settings are loaded
                             // Channel 6 is the dLV's first: its ranges down to 0.1 V.
                             "message 5: S_OK, 0, 3\nmessage 6: S_OK, 0, 50.0\n", "message 4711: S_OK, 0, 0\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
}
// The capability document of the demo CNT board's first counter (flat
// number 0: the settings load with the scan leaves the board counters of
// the boards before it out of use) as
// the host prints it with the board's 80 MHz counter time base and the
// sources, levels and filters of its property document, the levels it accepts as the board reads them back (a
// retrigger above the threshold moves the threshold), and the
// digital-input layout of the DI64 and the timing board (64 / 4 + 8 / 4
// groups of four).
TEST_F(Scan, HostAnswersTheCounterDocumentOfADemoBoard)
{
    const std::string text =
        RunDemoHost(root_, "--scan --message 20000 '[@cnt0,0]' --message 20100 0 --message 19001 '[0,0,0]'"
                           " --reply '[1500,500]' --message 19001 '[0,1,0]' --reply '[2000,3000]'");
    for (const char* part : {"message 20000: S_OK, 0, document <CNTChannel><CounterType>3</CounterType>"
                             "<CounterVersion>2</CounterVersion>",
                             "<NamePrefix>CNT 8/1</NamePrefix><SupportsTrigLevels>True</SupportsTrigLevels>"
                             "<PeriodBaseClock>80000000</PeriodBaseClock><EdgeBaseClock>80000000</EdgeBaseClock>"
                             "<DICount>3</DICount>",
                             "<Item Name=\"EncoderCount\" ID=\"3\"/>", "<Item Name=\"Period\" ID=\"4\"/>",
                             "<MinTrigLevel>-10000</MinTrigLevel><MaxTrigLevel>10000</MaxTrigLevel>",
                             "<Pins><Item Name=\"Input_A\" Index=\"0\"/><Item Name=\"Input_B\" Index=\"1\"/>"
                             "<Item Name=\"Input_Z\" Index=\"2\"/></Pins>",
                             "<Item Index=\"0\" Value_ns=\"0\"/><Item Index=\"1\" Value_ns=\"100\"/>",
                             "message 20100: S_OK, 0, [18,4]\n", "message 19001: S_OK, 0, [1500,500]\n",
                             "message 19001: S_OK, 0, [6000,3000]\n"})
        EXPECT_NE(text.find(part), std::string::npos) << part << "\n" << text;
}

// A board counter of another board has the same 80 MHz time base: with the
// 3120-LV's board counter shown it is the first host counter, and its
// document names it a board counter without trigger levels.
TEST_F(Scan, HostAnswersTheCounterDocumentOfADemoBoardCounter)
{
    const std::string setup = BoardCounterSetup(root_);
    const std::string text = RunDemoHost(root_, "--load-setup '" + setup + "' --scan --message 20000 '[@cnt0,0]'");
    EXPECT_NE(text.find("<NamePrefix>BdCNT </NamePrefix><SupportsTrigLevels>False</SupportsTrigLevels>"
                        "<PeriodBaseClock>80000000</PeriodBaseClock><EdgeBaseClock>80000000</EdgeBaseClock>"),
              std::string::npos)
        << text;
}

// The self test of the 3120-LV's first two channels: the simulator answers
// the result at once (no acquisition runs), so the offset group of channel
// 0 holds its measured offset and has passed, and the report shows the ADC
// entry; the simulated channel has no sensor chip.
TEST_F(Scan, HostRunsTheSelfTestOfADemoBoard)
{
    const std::string text = RunDemoHost(root_, "--scan --message 10009 '[0,1]' --wait-ms 100 --message 10011 0"
                                                " --message 10010 0 --message 58 0 --reply array:5");
    EXPECT_NE(text.find("message 10009: S_OK, 0, empty\n"), std::string::npos) << text;
    const size_t offset = text.find("message 10011: S_OK, 0, [-9999.0,");
    ASSERT_NE(offset, std::string::npos) << text;
    EXPECT_EQ(text.substr(text.find('\n', offset) - 3, 3), ",3]") << text;
    for (const char* part : {"message 10010: S_OK, 0, \"{{\\rtf1\\ansi{\\fonttbl{\\f0\\fmodern;",
                             "{\\b\\f0\\fs16\\cf0 Check Passed: True}", "{\\b\\f0\\fs16\\cf0 ADC 10V}",
                             "message 58: S_OK, 0, [false,\"\",-1,\"\",empty]\n"})
        EXPECT_NE(text.find(part), std::string::npos) << part << "\n" << text;
}

// A route of the host program to the demo boards: the device API's
// simulator, or the driver host orvand on its demo topology (started here;
// Finish stops it and checks its exit).
class DemoRoute {
public:
    explicit DemoRoute(bool throughDriverHost)
    {
        if (!throughDriverHost)
            return;
        folder_.emplace();
        driverHost_.emplace(*folder_, orvand::test::DemoTopology());
        if (driverHost_->Started())
            environment_ = "ORVAN_DEVICE_DIR='" + driverHost_->Dir() + "' ";
    }
    bool ThroughDriverHost() const { return driverHost_.has_value(); }
    bool Ready() const { return !driverHost_ || driverHost_->Started(); }
    std::string Log() const { return driverHost_ ? driverHost_->Log() : std::string(); }
    const char* Trace() const { return driverHost_ ? "through orvand" : "on the simulator"; }
    // RunDemoHost on this route.
    std::string Run(const std::string& root, const std::string& arguments) const
    {
        return RunDemoHost(root, arguments, false, driverHost_ ? "SIMMODE_OFF" : "", environment_);
    }
    void Finish()
    {
        if (!driverHost_)
            return;
        const int status = driverHost_->Stop();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << driverHost_->Log();
    }

private:
    std::optional<orvand::test::TempFolder> folder_;
    std::optional<orvand::test::HostProcess> driverHost_;
    std::string environment_;
};

// The first values a recording of the host program printed for a channel
// ("aiN: <count> samples, first [a b c d], ..."); empty when it printed none.
std::vector<long long> FirstValues(const std::string& text, int channel)
{
    const std::string name = "\nai" + std::to_string(channel) + ": ";
    const size_t found = text.find(name);
    const size_t open = found == std::string::npos ? found : text.find("first [", found);
    const size_t close = open == std::string::npos ? open : text.find(']', open);
    std::vector<long long> values;
    if (close == std::string::npos)
        return values;
    std::istringstream in(text.substr(open + 7, close - open - 7));
    for (long long v = 0; in >> v;)
        values.push_back(v);
    return values;
}

// After a self test of the 3120-LV's first two channels the inputs measure
// their signals again: the check moves the channels' latching input relays
// onto the calibration bus, and the next update moves them back. Through
// the driver host, whose boards keep their relays between processes, the
// recording runs in a new process; on the simulator in the same one. Before
// the mend every later recording held the calibration bus's constant.
TEST_F(Scan, HostRecordsTheInputsAgainAfterASelfTest)
{
    const std::string record = "--scan --rate 1000 --start --acquire 1 --stop";
    const std::string selfTest = "--scan --message 10009 '[0,1]' --wait-ms 100";
    for (const bool throughDriverHost : {false, true}) {
        DemoRoute route(throughDriverHost);
        SCOPED_TRACE(route.Trace());
        ASSERT_TRUE(route.Ready()) << route.Log();
        const std::string fresh = route.Run(root_, record);
        std::string after;
        if (throughDriverHost) {
            const std::string check = route.Run(root_, selfTest);
            EXPECT_NE(check.find("message 10009: S_OK, 0, empty\n"), std::string::npos) << check;
            after = route.Run(root_, record);
        } else {
            after = route.Run(root_, selfTest + record.substr(std::string("--scan").size()));
            EXPECT_NE(after.find("message 10009: S_OK, 0, empty\n"), std::string::npos) << after;
        }
        // Through the driver host ai0 carries the boards' test pattern, which
        // rises from scan to scan (ai1 holds its slowly changing upper half);
        // on the simulator each channel's waveform starts as in a fresh
        // process.
        for (const int ch : throughDriverHost ? std::vector<int>{0} : std::vector<int>{0, 1}) {
            SCOPED_TRACE("ai" + std::to_string(ch));
            const std::vector<long long> before = FirstValues(fresh, ch);
            const std::vector<long long> now = FirstValues(after, ch);
            ASSERT_EQ(now.size(), 4u) << after;
            ASSERT_EQ(before.size(), 4u) << fresh;
            EXPECT_NE(now.front(), now.back()) << "not the calibration bus's constant\n" << after;
            if (throughDriverHost) {
                EXPECT_TRUE(std::is_sorted(before.begin(), before.end()) && before.front() < before.back()) << fresh;
                EXPECT_TRUE(std::is_sorted(now.begin(), now.end()) && now.front() < now.back()) << after;
            } else {
                EXPECT_EQ(now, before) << after;
            }
        }
        route.Finish();
    }
}

// The self test of one channel of the 5202-dLV (host channel 6, the
// board's AI0) passes on both routes, as the whole board's check does:
// the measurement walks the ring scan by scan with the ring's stride (one
// 24-bit channel takes a 4-byte scan); with the sum of the samples' bytes
// it read the wrong samples (offset 1.66 V, gain -74 %, "OverLimit").
TEST_F(Scan, HostSelfTestOfOneChannelOfThe5202dLVPasses)
{
    for (const bool throughDriverHost : {false, true}) {
        DemoRoute route(throughDriverHost);
        SCOPED_TRACE(route.Trace());
        ASSERT_TRUE(route.Ready()) << route.Log();
        const std::string text =
            route.Run(root_, "--scan --message 10009 '[6]' --wait-ms 100 --message 10011 6 --message 10012 6"
                             " --message 10010 6");
        for (const char* group : {"message 10011: S_OK, 0, [-9999.0,", "message 10012: S_OK, 0, [-9999.0,"}) {
            const size_t at = text.find(group);
            ASSERT_NE(at, std::string::npos) << text;
            EXPECT_EQ(text.substr(text.find('\n', at) - 3, 3), ",3]") << "passed\n" << text;
        }
        EXPECT_NE(text.find("{\\b\\f0\\fs16\\cf0 Check Passed: True}"), std::string::npos) << text;
        route.Finish();
    }
}

// Message 8 selects the second range of the 3120-LV's channel 0, --apply
// writes it and updates the channel, the read-back keeps it; the device
// API's call trace holds the written range and the update after it. The
// low-pass value asked for is the one the board's filters allow.
TEST_F(Scan, HostAppliesARangeToADemoBoard)
{
    // Without the alias-free filters, which a setup without them turns on.
    const std::string setup = root_ + "/noaaf.xml";
    std::ofstream(setup) << "<Setup><Devices><Device Config=\"OrvanDaq\"><AAFFilters>False</AAFFilters>"
                            "</Device></Devices></Setup>";
    const std::string text = RunDemoHost(root_,
                                         "--load-setup '" + setup + "' --message 8 '[0,1,0]' --apply 0 --message 7 0"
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

// The 3120-LV's voltage inputs low-pass filter with the board's IIR
// filter: at a host rate of 10 kHz (the rate check re-evaluates every
// channel's filter and reports it to the host) a wanted 20 kHz is limited to
// 0.3 x the board's rate and 1 kHz taken as it is; --apply writes the IIR
// items of the channel. Every channel with an IIR filter is reported, each
// with the offered choice of 0.3 x the rate and the end of its report: the
// 3120-LV's six at position 2 (after the "none" entry and the automatic
// 30 kHz), the voltage inputs of the demo's other analog boards (channels
// 6-21, whose filter lists offer no automatic entry at that rate) at
// position 1.
TEST_F(Scan, HostReportsTheLowPassFilterOfADemoBoard)
{
    const std::string text = RunDemoHost(root_,
                                         "--scan --rate 10000 --message 41 '[0,20000]' --message 40 '[0,-1]'"
                                         " --message 41 '[0,1000]' --message 40 '[0,-1]' --apply 0 --print-requests",
                                         true);
    EXPECT_NE(text.find("message 41: S_OK, 0, 3000.0\nmessage 40: S_OK, 0, 3000.0\n"
                        "message 41: S_OK, 0, 1000.0\nmessage 40: S_OK, 0, 1000.0\nmessage 35: S_OK, 0, true\n"),
              std::string::npos)
        << text;
    std::string requests;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("request ", 0) == 0)
            requests += line + "\n";
    std::string expected;
    for (int ch = 0; ch < 22; ++ch)
        expected += "request " + std::to_string(ch) + ": 124, " + (ch < 6 ? "2" : "1") + "\nrequest " +
                    std::to_string(ch) + ": 10000, empty\n";
    EXPECT_EQ(requests, expected) << text;
    const std::string trace = ReadFile(root_ + "/docs/Vantelis/Orvan/LogFiles/VantOrvan.log");
    for (const char* line : {"Set_str, BoardID0/AI0, IIRFilter_Type, Butterworth, ERR_NONE (0)",
                             "Set_str, BoardID0/AI0, IIRFilter_Order, 4, ERR_NONE (0)",
                             "Set_str, BoardID0/AI0, IIRFilter_Val, 1000 Hz, ERR_NONE (0)"})
        EXPECT_NE(trace.find(line), std::string::npos) << line << "\n" << trace;
}

// The scans each data call handed back to each board, from the device
// API's call trace: one map per call (board to count), in call order. The
// frees of one call follow each other with no other call between them.
std::vector<std::map<std::string, long long>> FreedPerCall(const std::string& trace)
{
    std::vector<std::map<std::string, long long>> calls;
    std::istringstream lines(trace);
    bool inCall = false;
    for (std::string line; std::getline(lines, line);) {
        const std::string command = ", CMD_BUFFER_FREE_NO_SAMPLE, ";
        const size_t at = line.find(command);
        const size_t board = line.find("Set_i32, BoardId");
        if (at == std::string::npos || board == std::string::npos || board > at) {
            inCall = false;
            continue;
        }
        if (!inCall)
            calls.emplace_back();
        inCall = true;
        const std::string id = line.substr(board + 9, at - board - 9);
        calls.back()[id] += std::atoll(line.c_str() + at + command.size());
    }
    return calls;
}

// A recording of two seconds against the product with the demo boards,
// and the same in the setup preview (whose ring holds the setup seconds and
// whose boards run freely), at 10 kHz and at 150 kHz (above the limit of
// every board but the 5202-dLV: in a recording those run divided by 2,
// in the preview every board runs at the host rate), on the simulator and
// through the driver host orvand (its six boards, the 3120-LV the master):
// every channel holds
// the samples the data calls reported (in a recording an analog channel of
// a divided board without reduction filter holds one sample per board
// sample, the reported count over the divisor), without a gap, and every
// call hands the same span back to every board (a block that ends while a
// call reads the boards one after another waits on the later boards for
// the next call); the boards stop, the master first. Through orvand a run
// reports what the same run reports on the simulator, within a block, and
// in a recording the slaves start with the master (the sample counts the
// first data call reads lie close together), so that no block is missing at
// the end. The counters' first
// values are the simulated counts, each counter read from its own word of
// the scan. The setup shows the 3120-LV's board counter, so it is the
// first host counter (before the CNT board's eight).
TEST_F(Scan, HostAcquiresFromTheDemoBoards)
{
    const std::string setup = BoardCounterSetup(root_);
    struct Case {
        std::string mode;
        long long rate;
        // The 3120-LV's ring (board 0): block size and count.
        std::string blockSize, blockCount;
        // The divisor of the 3120-LV's analog channels (host channels 0..5).
        long long divisor;
        bool throughDriverHost;
    };
    const Case cases[] = {{"", 10000, "1000", "20", 1, false},
                          {" --setup-mode", 10000, "1000", "100", 1, false},
                          {"", 150000, "7500", "20", 2, false},
                          {" --setup-mode", 150000, "15000", "100", 1, false},
                          {" --setup-mode", 1000, "100", "100", 1, false},
                          {"", 10000, "1000", "20", 1, true},
                          {" --setup-mode", 1000, "100", "100", 1, true},
                          {"", 150000, "7500", "20", 2, true},
                          {" --setup-mode", 150000, "15000", "100", 1, true}};
    orvand::test::TempFolder folder;
    std::optional<orvand::test::HostProcess> driverHost;
    // What each run reported on the simulator, by mode and rate.
    std::map<std::pair<std::string, long long>, long long> onTheSimulator;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode + " at " + std::to_string(c.rate) + (c.throughDriverHost ? " through orvand" : ""));
        std::string environment;
        if (c.throughDriverHost) {
            if (!driverHost)
                driverHost.emplace(folder, orvand::test::DemoTopology());
            ASSERT_TRUE(driverHost->Started()) << driverHost->Log();
            environment = "ORVAN_DEVICE_DIR='" + driverHost->Dir() + "' ";
        }
        const std::string text = RunDemoHost(root_,
                                             "--load-setup '" + setup + "' --scan --rate " + std::to_string(c.rate) +
                                                 " --block-period 100" + c.mode + " --start --acquire 2 --stop",
                                             true, c.throughDriverHost ? "SIMMODE_OFF" : "", environment);
        EXPECT_NE(text.find("start: S_OK\n"), std::string::npos) << text;
        EXPECT_NE(text.find("stop: S_OK\n"), std::string::npos) << text;
        const size_t at = text.find("acquisition: 20 data calls, ");
        ASSERT_NE(at, std::string::npos) << text;
        const long long reported = std::atoll(text.c_str() + at + std::strlen("acquisition: 20 data calls, "));
        EXPECT_GT(reported, c.rate) << text;
        // A block of the host's samples: 100 ms.
        const long long block = c.rate / 10;
        if (c.throughDriverHost) {
            const auto same = onTheSimulator.find({c.mode, c.rate});
            ASSERT_NE(same, onTheSimulator.end());
            EXPECT_LE(std::llabs(reported - same->second), block)
                << "on the simulator " << same->second << "\n"
                << text;
        } else {
            onTheSimulator[{c.mode, c.rate}] = reported;
        }
        // The 5202-dLV (host channels 6..21) takes its 24 bits in 32-bit
        // samples: the resolution is accepted and every channel runs on.
        EXPECT_EQ(text.find("ResolutionAI, 32) failed"), std::string::npos) << text;
        const std::string trace = ReadFile(root_ + "/docs/Vantelis/Orvan/LogFiles/VantOrvan.log");
        // The boards that run: all but the CAN board on the simulator; the
        // five supported ones of orvand's six.
        const size_t running = c.throughDriverHost ? 5u : 6u;
        // The setup preview drops nothing at its start, so there every free
        // is a call's: each call frees one span on all running boards, and
        // the spans add up to the reported total.
        if (!c.mode.empty()) {
            long long freed = 0;
            for (const auto& call : FreedPerCall(trace)) {
                EXPECT_EQ(call.size(), running) << trace;
                for (const auto& [board, count] : call)
                    EXPECT_EQ(count, call.begin()->second) << board << "\n" << trace;
                freed += call.empty() ? 0 : call.begin()->second;
            }
            EXPECT_EQ(freed, reported);
        } else if (c.divisor == 1) {
            // The first data call of a recording reads every board's sample
            // count: the boards started together, so the counts lie within
            // 25 ms of each other (the reads one after another).
            std::map<std::string, long long> first;
            std::istringstream lines(trace);
            for (std::string line; std::getline(lines, line);) {
                const std::string command = ", CMD_ACT_SAMPLE_COUNT, ";
                const size_t count = line.find(command);
                const size_t board = line.find("Get_i32, BoardId");
                if (count != std::string::npos && board != std::string::npos && board < count)
                    first.try_emplace(line.substr(board + 9, count - board - 9),
                                      std::atoll(line.c_str() + count + command.size()));
            }
            ASSERT_EQ(first.size(), running) << trace;
            const auto [least, most] = std::minmax_element(
                first.begin(), first.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
            EXPECT_LE(most->second - least->second, c.rate / 40)
                << least->first << " " << least->second << ", " << most->first << " " << most->second;
        }
        // The DI64's sixteen groups of four inputs; on the simulator the
        // timing board's two after them.
        std::vector<std::string> names;
        for (int ch = 0; ch < 22; ++ch)
            names.push_back("ai" + std::to_string(ch));
        for (int ch = 0; ch < 9; ++ch)
            names.push_back("cnt" + std::to_string(ch));
        for (int ch = 0; ch < (c.throughDriverHost ? 16 : 18); ++ch)
            names.push_back("di" + std::to_string(ch));
        for (size_t n = 0; n < names.size(); ++n) {
            const std::string& name = names[n];
            const size_t found = text.find("\n" + name + ": ");
            ASSERT_NE(found, std::string::npos) << name << "\n" << text;
            const std::string line = text.substr(found + 1, text.find('\n', found + 1) - found - 1);
            const long long held = std::atoll(line.c_str() + name.size() + 2);
            EXPECT_EQ(held, n < 6 ? reported / c.divisor : reported) << line;
            // The rate the count was taken at: a divided board's channels
            // run at its own rate.
            EXPECT_NE(line.find(" samples, " + std::to_string(n < 6 ? c.rate / c.divisor : c.rate) + " Hz, first ["),
                      std::string::npos)
                << line;
            EXPECT_EQ(line.find("not continuous"), std::string::npos) << line;
            // The board counter and the CNT board's counters are 32-bit
            // words of the scan, each its own: every counter starts at 0 and
            // counts up slowly (the simulator's counts; orvand's boards
            // send their scan words).
            if (c.mode.empty() && !c.throughDriverHost && name.rfind("cnt", 0) == 0) {
                const size_t open = line.find(", first [");
                ASSERT_NE(open, std::string::npos) << line;
                std::istringstream first(line.substr(open + 9, line.find(']', open) - open - 9));
                std::vector<long long> values;
                for (long long v = 0; first >> v;)
                    values.push_back(v);
                ASSERT_EQ(values.size(), 4u) << line;
                EXPECT_EQ(values.front(), 0) << line;
                EXPECT_TRUE(std::is_sorted(values.begin(), values.end())) << line;
                EXPECT_LT(values.back(), 100) << line;
            }
        }
        // A channel that received nothing is no run of samples.
        std::istringstream lines(text);
        for (std::string line; std::getline(lines, line);) {
            const size_t colon = line.find(": ");
            const bool channel = line.starts_with("ai") || line.starts_with("cnt") || line.starts_with("di");
            if (colon == std::string::npos || !channel)
                continue;
            const bool empty = line.compare(colon, 13, ": 0 samples, ") == 0;
            EXPECT_EQ(line.ends_with(", no samples"), empty) << line;
        }
        EXPECT_NE(trace.find("Set_str, BoardID0/BoardCNT0, Used, True, ERR_NONE (0)"), std::string::npos);
        EXPECT_NE(trace.find("Set_i32, BoardId00, CMD_BUFFER_BLOCK_SIZE, " + c.blockSize + ", ERR_NONE (0)"),
                  std::string::npos);
        EXPECT_NE(trace.find("Set_i32, BoardId00, CMD_BUFFER_BLOCK_COUNT, " + c.blockCount + ", ERR_NONE (0)"),
                  std::string::npos);
        // The master: the timing board on the simulator, the 3120-LV through orvand.
        const std::string master = c.throughDriverHost ? "BoardId00" : "BoardId06";
        const size_t masterStop = trace.find("Set_i32, " + master + ", CMD_STOP_ACQUISITION, 0, ERR_NONE (0)");
        // The slave follows the master's routed stop: its own stop may find
        // it stopped already.
        const size_t slaveStop = trace.find("Set_i32, BoardId02, CMD_STOP_ACQUISITION, 0, ");
        ASSERT_NE(masterStop, std::string::npos) << trace;
        ASSERT_NE(slaveStop, std::string::npos) << trace;
        const std::string slaveAnswer = trace.substr(slaveStop, trace.find('\n', slaveStop) - slaveStop);
        EXPECT_TRUE(slaveAnswer.find("ERR_NONE (0)") != std::string::npos ||
                    slaveAnswer.find("WARNING_DAQ_NOT_STARTED (-100402)") != std::string::npos)
            << slaveAnswer;
        EXPECT_LT(masterStop, slaveStop);
        std::filesystem::remove_all(root_ + "/docs/Vantelis/Orvan/LogFiles");
    }
    ASSERT_TRUE(driverHost);
    const int status = driverHost->Stop();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << driverHost->Log();
}

// Starting and stopping the demo boards through the device slots: slaves
// first and the master (the timing board, board 6) last; the stop in the
// default order, master first.
// The device API's call trace holds the commands per board in that order.
TEST_F(Scan, HostStartsAndStopsTheDemoBoardsInOrder)
{
    const std::string text = RunDemoHost(root_, "--scan --start --sleep 100 --stop", true);
    EXPECT_NE(text.find("prepare: S_OK\nstart: S_OK\nstop: S_OK\n"), std::string::npos) << text;
    const std::string trace = ReadFile(root_ + "/docs/Vantelis/Orvan/LogFiles/VantOrvan.log");
    std::vector<std::string> commands;
    std::istringstream lines(trace);
    // The slaves follow the master's routed start and stop: once the master
    // stopped, their own stop finds them stopped already.
    const auto answered = [](const std::string& line, bool stop) {
        return line.find(", 0, ERR_NONE (0)") != std::string::npos ||
               (stop && line.find(", 0, WARNING_DAQ_NOT_STARTED (-100402)") != std::string::npos);
    };
    for (std::string line; std::getline(lines, line);)
        for (const char* command : {"CMD_START_ACQUISITION", "CMD_STOP_ACQUISITION"})
            if (const size_t at = line.find(std::string(", ") + command + ", 0, ");
                at != std::string::npos && at >= 9 && answered(line, std::string(command) == "CMD_STOP_ACQUISITION"))
                commands.push_back(std::string(command).substr(4, 5) + " " + line.substr(at - 9, 9));
    EXPECT_EQ(commands, (std::vector<std::string>{"START BoardId00", "START BoardId02", "START BoardId03",
                                                  "START BoardId04", "START BoardId05", "START BoardId06",
                                                  "STOP_ BoardId06", "STOP_ BoardId00", "STOP_ BoardId02",
                                                  "STOP_ BoardId03", "STOP_ BoardId04", "STOP_ BoardId05"}))
        << trace;
}

// --sync-options and --apply-sync against the demo boards: the master's
// and the slaves' routing in the device API's call trace, in the order the
// routing builds it, each write answered without an error.
TEST_F(Scan, HostAppliesTheSynchronisationRouting)
{
    // The demo system's set-up, beside its configuration.
    std::filesystem::copy_file(std::filesystem::path(ORVAN_DEMO_CONFIG).parent_path() / "orvan_sync.xml",
                               root_ + "/sync.xml");
    const std::string text = RunDemoHost(
        root_, "--scan --sync-options sync.xml --apply-sync --message 20400 25 --message 20402 0 --message 104", true);
    EXPECT_NE(text.find("sync-options: read\napply-sync: done\n"), std::string::npos) << text;
    // The master, the timing board, sends the video frame clock on its IRIG
    // line: 25 frames per second ask a divider above its internal signal's
    // limit 65535, so the frequency is 80 MHz / 65535.
    EXPECT_NE(text.find("message 20402: S_OK, 0, 1220.72180175781\nmessage 104: S_OK, 0, false\n"), std::string::npos)
        << text;
    const std::string trace = ReadFile(root_ + "/docs/Vantelis/Orvan/LogFiles/VantOrvan.log");
    const auto inOrder = [&](const std::vector<std::string>& lines) {
        size_t at = 0;
        for (const std::string& line : lines) {
            at = trace.find(line, at);
            if (at == std::string::npos)
                return line;
        }
        return std::string();
    };
    EXPECT_EQ(inOrder({"Set_str, BoardID0/AcqProp/Timing, TimeSource, System", "Set_str, BoardID0/AcqProp, OperationMode, Slave",
                       "Set_str, BoardID0/AcqProp, ExtClk, False", "Set_str, BoardID0/AcqProp, ExtTrigger, PosEdge",
                       "Set_str, BoardID0/AcqProp, StartCounter, 1", "Set_str, BoardID0/AcqProp, ExtClk, False",
                       "Set_i32, BoardId00, CMD_UPDATE_PARAM_ACQ_TIMING, 0, ERR_NONE (0)",
                       "Set_str, BoardID2/AcqProp/Timing, TimeSource, System", "Set_str, BoardID2/AcqProp, OperationMode, Slave",
                       "Set_str, BoardID2/AcqProp, ExtClk, False", "Set_str, BoardID2/AcqProp, ExtTrigger, PosEdge",
                       "Set_str, BoardID2/AcqProp, StartCounter, 1", "Set_str, BoardID2/AcqProp, ExtClk, False",
                       "Set_i32, BoardId02, CMD_UPDATE_PARAM_ACQ_TIMING, 0, ERR_NONE (0)",
                       // The master: its IRIG line off first, then its own time source and role.
                       "Set_str, BoardID6/Irig_IO, Source, Disable, ERR_NONE (0)",
                       "Set_str, BoardID6/AcqProp/Timing, TimeSource, System, ERR_NONE (0)",
                       "Set_str, BoardID6/AcqProp, OperationMode, Master, ERR_NONE (0)",
                       "Set_str, BoardID6/AcqProp, ExtClk, False", "Set_str, BoardID6/AcqProp, ExtTrigger, False",
                       "Set_str, BoardID6/AcqProp, StartCounter, 1", "Set_str, BoardID6/AUX, Inverted, False, ERR_NONE (0)",
                       "Set_str, BoardID6/AUX, Source, Disable, ERR_NONE (0)",
                       "Set_i32, BoardId06, CMD_UPDATE_PARAM_ACQ_TIMING, 0, ERR_NONE (0)",
                       "Set_i32, BoardId06, CMD_UPDATE_PARAM_ACQ, 0, ERR_NONE (0)",
                       "Set_i32, BoardId06, CMD_UPDATE_PARAM_INTSIG0, 0, ERR_NONE (0)",
                       "Set_i32, BoardId06, CMD_UPDATE_PARAM_INTSIG1, 0, ERR_NONE (0)"}),
              "")
        << trace;
    // No routing write is refused (warnings only: a setting the board does not use).
    std::istringstream lines(trace);
    int writes = 0;
    for (std::string line; std::getline(lines, line);)
        if (line.find("Set_str, BoardID") != std::string::npos && line.find("/AcqProp") != std::string::npos) {
            ++writes;
            EXPECT_TRUE(line.find("(0)") != std::string::npos || line.find("(-") != std::string::npos) << line;
        }
    EXPECT_GE(writes, 30);
}

// A trigger start on the demo master, the timing board: its AUX or IRIG
// line becomes an input, the start waits for a rising edge and the board's
// start line takes that line as its source; each write is answered without
// an error (the board lists the start line and these sources).
TEST_F(Scan, HostRoutesATriggerStartToTheMastersStartLine)
{
    for (const auto& [mode, line] : {std::pair<std::string, std::string>{"Aux as Trigger", "AUX"},
                                     {"IRIG as Trigger", "Irig_IO"}}) {
        SCOPED_TRACE(mode);
        // The call trace of this run alone.
        std::filesystem::remove_all(root_ + "/docs/Vantelis/Orvan/LogFiles");
        std::ofstream(root_ + "/sync.xml")
            << "<SyncSetup><SampleRate>10000</SampleRate><SlaveExtClk>False</SlaveExtClk>"
               "<StartOnTrigger>True</StartOnTrigger><Board ID=\"6\"><SyncOptions><SyncInSignal>"
            << mode << "</SyncInSignal><SyncOutSignal>Disable</SyncOutSignal><AUXOutSignal>Disable</AUXOutSignal>"
                       "</SyncOptions></Board></SyncSetup>";
        const std::string text = RunDemoHost(root_, "--scan --sync-options sync.xml --apply-sync", true);
        EXPECT_NE(text.find("sync-options: read\napply-sync: done\n"), std::string::npos) << text;
        const std::string trace = ReadFile(root_ + "/docs/Vantelis/Orvan/LogFiles/VantOrvan.log");
        size_t at = 0;
        const std::vector<std::string> writes = {"Set_str, BoardID6/AcqProp, OperationMode, Master, ERR_NONE (0)",
                                                 "Set_str, BoardID6/AcqProp, ExtTrigger, False, ERR_NONE (0)",
                                                 "Set_str, BoardID6/" + line + ", Inverted, False, ERR_NONE (0)",
                                                 "Set_str, BoardID6/" + line + ", Source, Disable, ERR_NONE (0)",
                                                 "Set_str, BoardID6/AcqProp, ExtTrigger, PosEdge, ERR_NONE (0)",
                                                 "Set_str, BoardID6/AcqStart, Source, " + line + ", ERR_NONE (0)",
                                                 "Set_i32, BoardId06, CMD_UPDATE_PARAM_ACQ_TIMING, 0, ERR_NONE (0)"};
        for (const std::string& write : writes) {
            at = trace.find(write, at);
            ASSERT_NE(at, std::string::npos) << write << "\n" << trace;
        }
    }
}

// A host rate that no board divider brings under a board's limit is
// reported; the routing still runs, with start counters of 1.
TEST_F(Scan, HostReportsAnUnreachableRate)
{
    std::ofstream(root_ + "/sync.xml") << "<SyncSetup><SampleRate>100000000</SampleRate></SyncSetup>";
    const std::string text = RunDemoHost(root_, "--scan --sync-options sync.xml --apply-sync");
    EXPECT_NE(text.find("BoardID0: the sample rate 100000000 is not supported"), std::string::npos) << text;
    EXPECT_NE(text.find("apply-sync: done"), std::string::npos) << text;
}
#endif

}  // namespace
