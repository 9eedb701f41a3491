// The extended sensor information of the demo system's power board as a
// client sees it: a channel module's TEDSData document through the item,
// the XML target and the commands, the modules the start detected, and the
// same document after a restart.

#include "simulated_system.h"
#include "vtpxi_api_codes.h"

#include <pugixml.hpp>

#include <string>

namespace {

const std::string kModule = "BoardId1/AI2";  // ORVAN-POWER-SUB-10V-1

class DemoTedsExTest : public DemoSystemTest {
protected:
    void SetUp() override
    {
        DemoSystemTest::SetUp();
        Start();
    }

    void Start() { StartDemo({1}); }

    std::string Xml(const std::string& target, const std::string& path, int& rc)
    {
        std::vector<char> buffer(1 << 16, '\0');
        rc = api.VantGetParamXML_str(target.c_str(), path.c_str(), buffer.data(), buffer.size());
        return buffer.data();
    }
};

TEST_F(DemoTedsExTest, AModuleReadsAsATEDSDataDocument)
{
    int rc = -1;
    const std::string text = Get(kModule, "tedsreadex", rc);
    ASSERT_EQ(rc, 0);
    pugi::xml_document document;
    ASSERT_TRUE(document.load_string(text.c_str())) << text;
    const pugi::xml_node root = document.child("TEDSData");
    EXPECT_STREQ(root.child_value("TEDSType"), "DS2431");
    EXPECT_STREQ(root.child_value("SerialNumber"), "313334325344");
    const pugi::xml_node region = root.child("MemoryRegion");
    EXPECT_STREQ(region.attribute("Name").value(), "EEPROM");
    EXPECT_STREQ(region.child_value("MemorySize"), "128");
    const pugi::xml_node info = root.child("TEDSInfo");
    const std::pair<const char*, const char*> attributes[] = {{"Manufacturer", "672"}, {"Serial", "2"},
                                                              {"TedsVersion", "2"},    {"Model", "53"},
                                                              {"VersionLetter", "A"},  {"VersionNumber", "1"}};
    for (const auto& [name, value] : attributes)
        EXPECT_STREQ(info.attribute(name).value(), value) << name;
    const pugi::xml_node module = info.find_child_by_attribute("Template", "Number", "55");
    EXPECT_STREQ(module.attribute("Manufacturer").value(), "672");
    const pugi::xml_node minimum = module.find_child_by_attribute("Property", "Name", "AdcMinValue");
    EXPECT_STREQ(minimum.attribute("Type").value(), "2");
    EXPECT_STREQ(minimum.child_value(), "-10.123000144958496");

    // The board keeps the document: the XML target answers from its
    // element of the channel (the target's number selects no element).
    EXPECT_EQ(Xml("BoardId1/aitedsex2", "AI2/TEDSType", rc), "DS2431");
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(Xml("BoardId1/aitedsex2", "AI2/TEDSInfo/Template[@Number='55']/Property[@Name='AmplifierType']", rc),
              "3");
    EXPECT_EQ(rc, 0);
}

TEST_F(DemoTedsExTest, TheStartDetectsThePowerBoardsModules)
{
    const std::pair<int, const char*> modules[] = {{0, "ORVAN-POWER-SUB-CUR-20A-1"},
                                                   {1, "ORVAN-POWER-SUB-CUR-2A-1"},
                                                   {2, "ORVAN-POWER-SUB-10V-1"},
                                                   {3, "ORVAN-POWER-SUB-600V-1"}};
    int rc = -1;
    for (const auto& [channel, name] : modules) {
        const std::string path = "BoardFeatures/ChannelModules/AI" + std::to_string(channel) + "/ChannelModule";
        EXPECT_EQ(Property(1, path, rc), name) << path;
        EXPECT_EQ(rc, 0);
    }
    // Channels without module have no element.
    Property(1, "BoardFeatures/ChannelModules/AI4", rc);
    EXPECT_NE(rc, 0);
}

TEST_F(DemoTedsExTest, CommandsReadAndWriteTheStoredDocumentAcrossARestart)
{
    int rc = -1;
    EXPECT_EQ(api.VantSetParam_i32(1, VTPXI_CMD_BOARD_AITEDSEX_READ, 2), 0);
    const std::string before = Get(kModule, "tedsreadex", rc);
    ASSERT_EQ(rc, 0);
    EXPECT_EQ(api.VantSetParam_i32(1, VTPXI_CMD_BOARD_AITEDSEX_WRITE, 2), 0);
    // A channel whose document was never read has nothing to write.
    EXPECT_EQ(api.VantSetParam_i32(1, VTPXI_CMD_BOARD_AITEDSEX_WRITE, 6), 200010);
    // A text that is no TEDSData document writes nothing.
    EXPECT_EQ(api.VantSetParamStruct_str(kModule.c_str(), "tedswriteex", "<TEDSData><MemoryRegion/></TEDSData>"),
              100007);
    EXPECT_EQ(api.VantSetParamStruct_str(kModule.c_str(), "tedswriteex", "no xml"), 100007);

    api.VantDriverDeInit();
    Start();
    EXPECT_EQ(Get(kModule, "tedsreadex", rc), before);
    EXPECT_EQ(rc, 0);
}

TEST_F(DemoTedsExTest, AChannelWithoutSensorAnswersThatNoneWasFound)
{
    // AI0 of the 3120-LV has a TEDS line and no sensor on it: no 1-Wire
    // device answers.
    ASSERT_NO_FATAL_FAILURE(OpenBoard(0));
    const std::string empty = "BoardId0/AI0";
    int rc = 0;
    EXPECT_EQ(Get(empty, "tedsreadex", rc), "");
    EXPECT_EQ(rc, VTPXI_WARNING_TEDS_NOT_FOUND);
    EXPECT_EQ(api.VantSetParam_i32(0, VTPXI_CMD_BOARD_AITEDSEX_READ, 0), VTPXI_WARNING_TEDS_NOT_FOUND);
    // Nothing was stored for it: there is nothing to write back, and the
    // XML target has no element of the channel.
    EXPECT_EQ(api.VantSetParam_i32(0, VTPXI_CMD_BOARD_AITEDSEX_WRITE, 0), 200010);
    Xml("BoardId0/aitedsex0", "AI0/TEDSType", rc);
    EXPECT_NE(rc, 0);
    // A channel with its module still reads.
    Get(kModule, "tedsreadex", rc);
    EXPECT_EQ(rc, 0);
}

TEST_F(DemoTedsExTest, AListingDefinitionInitialisesTheSensor)
{
    EXPECT_EQ(api.VantSetParamStruct_str(kModule.c_str(), "tedsinitex", "0"), 100007);
    EXPECT_EQ(api.VantSetParamStruct_str(kModule.c_str(), "tedsinitex", "zz"), 100007);
    ASSERT_EQ(api.VantSetParamStruct_str(kModule.c_str(), "tedsinitex", "ORVAN-POWER-SUB-600V-1"), 0);
    int rc = -1;
    pugi::xml_document document;
    ASSERT_TRUE(document.load_string(Get(kModule, "tedsreadex", rc).c_str()));
    ASSERT_EQ(rc, 0);
    const pugi::xml_node info = document.child("TEDSData").child("TEDSInfo");
    EXPECT_STREQ(info.attribute("Model").value(), "54");
    EXPECT_STREQ(info.attribute("Serial").value(), "1");
    const pugi::xml_node module = info.find_child_by_attribute("Template", "Number", "55");
    EXPECT_STREQ(module.find_child_by_attribute("Property", "Name", "NominalValue").child_value(), "600");
    // The chip keeps its own identity.
    EXPECT_STREQ(document.child("TEDSData").child_value("SerialNumber"), "313334325344");
}

} // namespace
