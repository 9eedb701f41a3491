// The virtual board and the virtual enclosure as a client sees them, beside
// two simulated boards forced by the configuration file.

#include "simulated_system.h"

#include <pugixml.hpp>

#include <fstream>
#include <string>
#include <vector>

namespace {

const char* const kConfig =
    "<?xml version='1.0'?><vtpxi_api_config><Configuration><Simulation><SimulationMode>SIMMODE_FORCE"
    "</SimulationMode><SimulatedBoards><ID0><KEY BaseModel=\"0x1234\" ConModel=\"0x20\"/></ID0>"
    "<ID1><KEY BaseModel=\"0x1234\" ConModel=\"0x20\"/></ID1></SimulatedBoards></Simulation></Configuration>"
    "</vtpxi_api_config>";

const char* const kVirtualBoard =
    "<SimulatedBoards><IDDEMO><KEY BaseModel=\"0x1A\" BaseVersion=\"0x10000\" ConModel=\"0x20\"/>"
    "</IDDEMO></SimulatedBoards>";

class VirtualTargetsTest : public SimulatedSystemTest {
protected:
    void SetUp() override
    {
        SimulatedSystemTest::SetUp();
        WriteConfig(kConfig);
        int count = 0;
        ASSERT_EQ(api.VantDriverInit(&count), kBoardNameUnknown);
        ASSERT_EQ(count, -2);
    }

    int Get(const std::string& target, const std::string& item, std::string& value)
    {
        std::vector<char> buffer(65536, '\0');
        const int rc = api.VantGetParamStruct_str(target.c_str(), item.c_str(), buffer.data(), buffer.size());
        value = buffer.data();
        return rc;
    }
};

} // namespace

TEST_F(VirtualTargetsTest, RefusalsAndDocumentsBeforeAnyRun)
{
    const struct {
        const char* target;
        const char* item;
        bool set;
        int rc;
    } cases[] = {
        {"virtualboard/", "properties", false, 100007}, {"virtualboard/", "config", false, 100007},
        {"virtualboard/", "firmware", false, 100007},   {"virtualboard/", "hardwarecheck", false, 100007},
        {"virtualboard/", "properties", true, 100015},  {"virtualboard/", "key", false, 100015},
        {"virtualboard/", "selftest", false, 100015},   {"virtualenclosure/", "properties", false, 100007},
        {"virtualenclosure/", "key", false, 100015},    {"virtualenclosure/", "properties", true, 100015},
    };
    for (const auto& c : cases) {
        std::string value;
        const int rc = c.set ? Set(c.target, c.item, "x") : Get(c.target, c.item, value);
        EXPECT_EQ(rc, c.rc) << c.target << " " << c.item << (c.set ? " set" : " get");
        EXPECT_EQ(value, "");
    }
}

TEST_F(VirtualTargetsTest, RunsLeaveBoardCountAndSimulationAsTheyWere)
{
    for (const char* item : {"key", "selftest"}) {
        // The board commands and the checks of board 128 are not all there
        // yet, so a run answers the code of a failed step; it runs anyway.
        Set("virtualboard/", item, kVirtualBoard);
        std::string value;
        EXPECT_EQ(Get("system", "BoardCount", value), 0);
        EXPECT_EQ(value, "2") << item;
        int count = 0;
        EXPECT_EQ(api.VantDriverInit(&count), 0) << item;
        EXPECT_EQ(count, -2) << item;
        EXPECT_EQ(Get("BoardIdAll", "boardname", value), 0) << item;
        EXPECT_EQ(value, "<?xml version=\"1.0\"?><boardname><BoardId0>ORVAN-UNKNOWN</BoardId0>"
                         "<BoardId1>ORVAN-UNKNOWN</BoardId1></boardname>");
        // The run left the firmware information of the board's base part.
        EXPECT_EQ(Get("virtualboard/", "firmware", value), 0) << item;
        EXPECT_NE(value.find("<Firmware InstalledVersion=\""), std::string::npos) << value;
    }
    // Board 128 is no board of the caller's.
    std::string value;
    EXPECT_EQ(Get("BoardId128", "boardname", value), 100030);
    // A description that is no document is refused with the run's failure.
    EXPECT_GT(Set("virtualboard/", "key", "<unclosed"), 0);
    EXPECT_EQ(Get("system", "BoardCount", value), 0);
    EXPECT_EQ(value, "2");
}

namespace {

class VirtualCatalogueBoardTest : public DemoSystemTest {};

} // namespace

// The virtual board of catalogue models, with and without analog inputs:
// the run gives the slot what a detected board of the model has (the
// simulator's acquisition engine has a board for the slot, so its buffer
// is set up), every step answers 0 and the documents are filled. The
// self-test runs the whole hardware check; one analog model is enough.
TEST_F(VirtualCatalogueBoardTest, CatalogueModelsRunClean)
{
    ASSERT_NO_FATAL_FAILURE(StartDemo());
    const struct {
        const char* base;
        const char* con;
        bool selfTest;
    } models[] = {
        {"0x02000001", "0x04000101", true},  // 3120-LV, six analog inputs
        {"0x02205202", "0x04200016", false}, // 5202-dLV, sixteen
        {"0x03197464", "0x04197464", true},  // DI64, none
    };
    for (const auto& m : models) {
        const std::string description = std::string("<SimulatedBoards><IDDEMO><KEY BaseModel=\"") + m.base +
                                        "\" BaseVersion=\"0x00100\" ConModel=\"" + m.con +
                                        "\" ConVersion=\"0x00100\"/></IDDEMO></SimulatedBoards>";
        for (const char* item : {"key", "selftest"}) {
            if (std::string(item) == "selftest" && !m.selfTest)
                continue;
            EXPECT_EQ(Set("virtualboard/", item, description), 0) << m.base << " " << item;
            int rc = 0;
            for (const char* document : {"properties", "config"}) {
                Get("virtualboard/", document, rc);
                EXPECT_EQ(rc, 0) << m.base << " " << item << " " << document;
            }
        }
        int rc = 0;
        EXPECT_NE(Get("virtualboard/", "properties", rc).find(m.base + 2), std::string::npos) << m.base;
    }
}

// Every model of the board listing as the virtual board, after a start of
// the simulated demo system and after a start with simulation off that
// found no board (as a program starts the local hardware after reading the
// demo system): the run of the model's description answers 0 and leaves
// its property document, so a board placed in a demo system shows its
// details whatever the local system is.
TEST_F(VirtualCatalogueBoardTest, EveryListedModelRunsAfterEitherStart)
{
    pugi::xml_document listing;
    ASSERT_TRUE(listing.load_file(ORVAN_BOARD_LISTING)) << ORVAN_BOARD_LISTING;
    const std::filesystem::path devices = temp / "dev";
    std::filesystem::create_directories(devices);
    setenv("ORVAN_DEVICE_DIR", devices.c_str(), 1);
    for (const bool simulated : {true, false}) {
        SCOPED_TRACE(simulated ? "demo system" : "simulation off");
        if (simulated) {
            ASSERT_NO_FATAL_FAILURE(StartDemo());
        } else {
            ASSERT_EQ(api.VantDriverDeInit(), 0);
            ASSERT_EQ(Set("driver/api/config/simulation", "mode", "SIMMODE_OFF"), 0);
            int count = -1;
            ASSERT_EQ(api.VantDriverInit(&count), 0);
            ASSERT_EQ(count, 0);
        }
        int models = 0;
        for (const pugi::xml_node key : listing.document_element().child("Key2Name").children("KEY")) {
            const std::string base = key.attribute("BaseModel").value();
            const std::string con = key.attribute("ConModel").value();
            SCOPED_TRACE(std::string(key.child_value("DisplayName")) + " " + base + "/" + con);
            const std::string description =
                "<SimulatedBoards><IDDEMO><KEY BaseModel=\"0x" + base + "\" BaseVersion=\"0x" +
                key.attribute("BaseVersion").value() + "\" ConModel=\"0x" + con + "\" ConVersion=\"0x" +
                key.attribute("ConVersion").value() + "\" FeatureSet=\"0x" + key.attribute("FeatureSet").value() +
                "\"/><FWRevision>0x0000</FWRevision></IDDEMO></SimulatedBoards>";
            EXPECT_EQ(Set("virtualboard/", "key", description), 0);
            int rc = -1;
            pugi::xml_document properties;
            EXPECT_TRUE(properties.load_string(Get("virtualboard/", "properties", rc).c_str()));
            EXPECT_EQ(rc, 0);
            EXPECT_EQ(properties.document_element().child("BoardInfo").child("BaseBoard").child_value("BaseModel"),
                      base);
            Get("virtualboard/", "config", rc);
            EXPECT_EQ(rc, 0);
            ++models;
        }
        EXPECT_EQ(models, 40);
    }
}

// A power board as the virtual board: the channel modules of its
// description are the modules its channels show, and a later description
// without "ChannelModules" is a board without modules.
TEST_F(VirtualCatalogueBoardTest, APowerBoardShowsTheChannelModulesOfItsDescription)
{
    ASSERT_NO_FATAL_FAILURE(StartDemo());
    const std::string board = "<SimulatedBoards><IDDEMO><KEY BaseModel=\"0x02000009\" BaseVersion=\"0x00100\" "
                              "ConModel=\"0x04005220\" ConVersion=\"0x00100\"/><FWRevision>0x0120</FWRevision>"
                              "<SerialNumber>0x10000002</SerialNumber>";
    const std::string modules = "<ChannelModules><AI0>ORVAN-POWER-SUB-CUR-2A-1</AI0><AI2>ORVAN-POWER-SUB-600V-1"
                                "</AI2></ChannelModules>";
    const std::string end = "</IDDEMO></SimulatedBoards>";
    const struct {
        std::string description;
        std::vector<std::string> shown;
    } runs[] = {
        {board + modules + end, {"ORVAN-POWER-SUB-CUR-2A-1", "NONE", "ORVAN-POWER-SUB-600V-1", "NONE"}},
        {board + end, {"NONE", "NONE", "NONE", "NONE"}},
    };
    for (const auto& run : runs) {
        SCOPED_TRACE(run.description);
        EXPECT_EQ(Set("virtualboard/", "key", run.description), 0);
        int rc = -1;
        pugi::xml_document properties;
        ASSERT_TRUE(properties.load_string(Get("virtualboard/", "properties", rc).c_str()));
        ASSERT_EQ(rc, 0);
        std::vector<std::string> shown;
        for (int channel = 0; channel < 4; ++channel)
            shown.push_back(properties.document_element()
                                .child("ChannelProperties")
                                .child(("AI" + std::to_string(channel)).c_str())
                                .child_value("ChannelModule"));
        EXPECT_EQ(shown, run.shown);
    }
}
