// The device API against the driver host, end to end: the library loaded
// like a client, SIMMODE_OFF, its device folder at the host's sockets.
#include "api_process.h"
#include "orvand_harness.hpp"

#include <fstream>

namespace orvand::test {
namespace {

namespace fs = std::filesystem;

class HostedApiTest : public ApiProcessTest {
protected:
    void StartHost(const std::string& topology)
    {
        host = std::make_unique<HostProcess>(folder, topology, std::vector<std::string>{"--trace", "7"});
        ASSERT_TRUE(host->Started()) << host->Log();
        setenv("ORVAN_DEVICE_DIR", host->Dir().c_str(), 1);
        const fs::path config = documents / "Vantelis" / "Orvan" / "vtpxi_api_config.xml";
        fs::create_directories(config.parent_path());
        std::ofstream(config) << "<?xml version='1.0'?><vtpxi_api_config><Configuration><Simulation>"
                                 "<SimulationMode>SIMMODE_OFF</SimulationMode></Simulation></Configuration>"
                                 "</vtpxi_api_config>";
    }
    void TearDown() override
    {
        if (library && api.VantDriverDeInit)
            api.VantDriverDeInit();
        ApiProcessTest::TearDown();
        if (host)
            host->Stop();
    }

    TempFolder folder;
    std::unique_ptr<HostProcess> host;
};

// The six boards of the demo system, in one enclosure, are all listed, not
// simulated, and named from their base and connector EEPROMs, which hold
// the images made from the models' defaults.
TEST_F(HostedApiTest, TheSixBoardsOfTheDemoSystemAreListedInSlotOrder)
{
    StartHost(DemoTopology());
    int count = -999;
    EXPECT_EQ(api.VantDriverInit(&count), 0) << host->Log();
    ASSERT_EQ(count, 6) << host->Log();
    char text[256] = {};
    EXPECT_EQ(api.VantGetParamStruct_str("system", "EnclosureCount", text, sizeof text), 0);
    EXPECT_STREQ(text, "1") << "one enclosure, from the PCI tree of the host";
    // The BAR 1 identity registers hold the topology's models; by board
    // number they come in slot order (the host numbers them in file order),
    // and each board's slot item is its slot in the topology.
    const struct {
        uint32_t model;
        const char* slot;
    } bySlot[] = {{0x02000001, "3"}, {0x02000009, "4"}, {0x02205202, "5"},
                  {0x03197464, "6"}, {0x03157405, "7"}, {0x03167409, "8"}};
    for (int board = 0; board < 6; ++board) {
        int32_t identity = 0;
        EXPECT_EQ(api.VantSetParam_i32(board, VTPXI_CMD_OPEN_BOARD, 0), 0) << board;
        EXPECT_EQ(api.VantGetParam_i32(board, VTPXI_CMD_REGISTER_BAR1, &identity), 0) << board;
        EXPECT_EQ(static_cast<uint32_t>(identity), bySlot[board].model) << "board " << board;
        const std::string target = "BoardId" + std::to_string(board);
        char slot[32] = {};
        EXPECT_EQ(api.VantGetParamStruct_str(target.c_str(), "SlotNo", slot, sizeof slot), 0) << target;
        EXPECT_STREQ(slot, bySlot[board].slot) << target;
    }
}

// The start runs the installer found beside the library: a copy of the
// library in the test's own folder, with or without the installer beside it.
class HostedEnclosureTest : public HostedApiTest, public ::testing::WithParamInterface<bool> {
protected:
    std::string LibraryToLoad() override
    {
        const fs::path lib = root / "lib";
        fs::create_directories(lib);
        fs::copy_file(VTPXI_API_LIBRARY, lib / "libvtpxi_api.so");
        // The listings come from the archive beside the library.
        fs::copy_file(fs::path(VTPXI_API_LIBRARY).parent_path() / "VtOrvan.lst", lib / "VtOrvan.lst");
        if (GetParam())
            fs::copy_file(VT_BRIDGE_UPDATER_PATH, lib / "vt_bridge_updater");
        return (lib / "libvtpxi_api.so").string();
    }
    std::string Get(const char* target, const char* item)
    {
        char text[4096] = {};
        const int rc = api.VantGetParamStruct_str(target, item, text, sizeof text);
        return rc == 0 ? std::string(text) : "rc " + std::to_string(rc);
    }
};

TEST_P(HostedEnclosureTest, TheEnclosureHasTheRecordsIdentityOnlyWithTheInstaller)
{
    const bool installer = GetParam();
    const std::string registry = folder.Path() + "/registry";
    // The installer writes the filter list as a member of the admin group.
    host = std::make_unique<HostProcess>(
        folder, DemoTopology(), std::vector<std::string>{"--registry", registry, "--admin-group", PrimaryGroup()});
    ASSERT_TRUE(host->Started()) << host->Log();
    setenv("ORVAN_DEVICE_DIR", host->Dir().c_str(), 1);
    const fs::path config = documents / "Vantelis" / "Orvan" / "vtpxi_api_config.xml";
    fs::create_directories(config.parent_path());
    std::ofstream(config) << "<?xml version='1.0'?><vtpxi_api_config><Configuration><Simulation>"
                             "<SimulationMode>SIMMODE_OFF</SimulationMode></Simulation></Configuration>"
                             "</vtpxi_api_config>";
    int count = -999;
    api.VantDriverInit(&count);
    EXPECT_EQ(count, 6) << host->Log();
    EXPECT_EQ(Get("system", "EnclosureCount"), "1");
    std::ifstream file(registry);
    const std::string stored((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (installer) {
        // The registry file keeps the list's bytes in hexadecimal: "vtencdrv".
        EXPECT_NE(stored.find("7674656e63647276"), std::string::npos) << stored;
        // The record read through the filter names the listing's key, so its
        // property document holds the listing's name and the record's serial.
        EXPECT_EQ(Get("EnclosureId0", "EncName"), "01001710");
        EXPECT_EQ(Get("EnclosureId0", "EncType"), "2");
        EXPECT_EQ(Get("EnclosureId0", "EncVersion"), "1");
        const std::string properties = Get("EnclosureId0", "enclosureproperties");
        EXPECT_NE(properties.find("<Name>ORVAN-ENC-17</Name>"), std::string::npos) << properties;
        EXPECT_NE(properties.find("<SerialNumber>00001711</SerialNumber>"), std::string::npos) << properties;
    } else {
        EXPECT_EQ(stored.find("7674656e63647276"), std::string::npos) << stored;
        EXPECT_EQ(Get("EnclosureId0", "EncName"), "01FFFFF0");
        EXPECT_EQ(Get("EnclosureId0", "EncType"), "-1");
        const std::string properties = Get("EnclosureId0", "enclosureproperties");
        EXPECT_NE(properties.find("<Name>ORVAN-ENCLOSURE</Name>"), std::string::npos) << properties;
    }
}

INSTANTIATE_TEST_SUITE_P(Installer, HostedEnclosureTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "Beside" : "Missing");
                         });

// Boards that no enclosure bridge holds are listed all the same.
struct Listing {
    const char* topology;
    int boards;
    int enclosures; // checked when not 0
};
void PrintTo(const Listing& listing, std::ostream* out) { *out << listing.topology; }
class HostedListingTest : public HostedApiTest, public ::testing::WithParamInterface<Listing> {};

TEST_P(HostedListingTest, BoardsBehindRootPortsOrOnTheRootBusAreAllListed)
{
    StartHost(TestTopology(GetParam().topology));
    int count = -999;
    api.VantDriverInit(&count);
    EXPECT_EQ(count, GetParam().boards) << host->Log();
    if (GetParam().enclosures == 0)
        return;
    // Each board behind its own root port is an enclosure of its own, of
    // the model of an enclosure without a bridge.
    char text[256] = {};
    EXPECT_EQ(api.VantGetParamStruct_str("system", "EnclosureCount", text, sizeof text), 0);
    EXPECT_EQ(std::atoi(text), GetParam().enclosures);
    for (int e = 0; e < GetParam().enclosures; ++e) {
        char name[64] = {};
        const std::string target = "EnclosureId" + std::to_string(e);
        EXPECT_EQ(api.VantGetParamStruct_str(target.c_str(), "EncName", name, sizeof name), 0) << target;
        EXPECT_STREQ(name, "FFFFFFF0") << target;
    }
}

INSTANTIATE_TEST_SUITE_P(Topologies, HostedListingTest,
                         ::testing::Values(Listing{"root_ports.xml", 3, 3}, Listing{"root_bus.xml", 2, 0},
                                           Listing{"one_board.xml", 1, 0}),
                         [](const ::testing::TestParamInfo<Listing>& info) {
                             std::string name = info.param.topology;
                             name = name.substr(0, name.find('.'));
                             std::erase(name, '_');
                             return name;
                         });

} // namespace
} // namespace orvand::test
