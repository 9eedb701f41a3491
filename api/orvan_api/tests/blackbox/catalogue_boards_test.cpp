// Every model of the board listing, simulated: it starts, gets its display
// name, its property document and the channel counts its EEPROM default gives.

#include "simulated_system.h"

#include <pugixml.hpp>

#include <array>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr size_t kFamilyCount = std::size(kChannelFamilies);

// One Key2Name KEY of the listing and what the listing gives for it.
struct CatalogueModel {
    std::string baseModel, baseVersion, conModel, conVersion, featureSet;
    std::string displayName;
    std::array<int, kFamilyCount> counts{};
};

// The channel counts of the base EEPROM default of a model: its
// "BoardFeatures", or the "GlobalUsedListing" section it imports.
bool DefaultCounts(const pugi::xml_node& root, const std::string& baseModel, std::array<int, kFamilyCount>& counts)
{
    pugi::xml_node features;
    for (const pugi::xml_node entry : root.child("BaseEEPromDefault").children("BaseEEPROM")) {
        if (baseModel == entry.child("BoardInfo").child_value("BaseModel")) {
            features = entry.child("BoardFeatures");
            break;
        }
    }
    if (!features)
        return false;
    if (const pugi::xml_node import = features.child("ImportFrom")) {
        const std::string source = import.attribute("src").value();
        const std::string prefix = "GlobalUsedListing:";
        if (source.rfind(prefix, 0) != 0)
            return false;
        features = root.child("GlobalUsedListing").first_element_by_path(source.substr(prefix.size()).c_str());
        if (!features)
            return false;
    }
    for (size_t f = 0; f < kFamilyCount; ++f) {
        const pugi::xml_node count = features.child(kChannelFamilies[f]);
        if (!count)
            return false;
        counts[f] = count.text().as_int(-1);
    }
    return true;
}

std::vector<CatalogueModel> ReadCatalogue(const pugi::xml_document& listing)
{
    std::vector<CatalogueModel> models;
    const pugi::xml_node root = listing.document_element();
    for (const pugi::xml_node key : root.child("Key2Name").children("KEY")) {
        CatalogueModel model{key.attribute("BaseModel").value(), key.attribute("BaseVersion").value(),
                             key.attribute("ConModel").value(),  key.attribute("ConVersion").value(),
                             key.attribute("FeatureSet").value(), key.child_value("DisplayName")};
        EXPECT_TRUE(DefaultCounts(root, model.baseModel, model.counts)) << model.baseModel << " has no default";
        models.push_back(model);
    }
    return models;
}

std::string SerialNumber(size_t board)
{
    char text[16];
    std::snprintf(text, sizeof text, "%08X", 0x10000001u + static_cast<unsigned>(board));
    return text;
}

// The simulated system of the models: one board per KEY, outside any
// enclosure, with the developer log at its most verbose level.
std::string SystemConfig(const std::vector<CatalogueModel>& models)
{
    std::ostringstream config;
    config << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<vtpxi_api_config><Configuration>"
              "<Logger><LogLevel>LogFuncCalls</LogLevel><LogType>failsafe</LogType><LogAppend>Append</LogAppend>"
              "<LogFile>VantOrvan_Dev.log</LogFile><CmdLogFile>VantOrvan.log</CmdLogFile></Logger>"
              "<Misc><ResultType>Verbose</ResultType></Misc>"
              "<Simulation><SimulationMode>SIMMODE_FORCE</SimulationMode><SimulatedBoards>";
    for (size_t b = 0; b < models.size(); ++b) {
        const CatalogueModel& m = models[b];
        config << "<ID" << b << "><KEY BaseModel=\"0x" << m.baseModel << "\" BaseVersion=\"0x" << m.baseVersion
               << "\" ConModel=\"0x" << m.conModel << "\" ConVersion=\"0x" << m.conVersion << "\" FeatureSet=\"0x"
               << m.featureSet << "\"/><SerialNumber>0x" << SerialNumber(b) << "</SerialNumber></ID" << b << ">";
    }
    config << "</SimulatedBoards></Simulation></Configuration></vtpxi_api_config>\n";
    return config.str();
}

class CatalogueBoardsTest : public SimulatedSystemTest {
protected:
    void SetUp() override
    {
        SimulatedSystemTest::SetUp();
        ASSERT_TRUE(listing.load_file(ORVAN_BOARD_LISTING)) << ORVAN_BOARD_LISTING;
        models = ReadCatalogue(listing);
    }

    pugi::xml_document listing;
    std::vector<CatalogueModel> models;
};

} // namespace

TEST_F(CatalogueBoardsTest, EveryModelStartsWithItsNameDocumentAndChannelCounts)
{
    ASSERT_EQ(models.size(), 34u);
    WriteConfig(SystemConfig(models));
    int count = 0;
    ASSERT_EQ(api.VantDriverInit(&count), 0);
    ASSERT_EQ(count, -static_cast<int>(models.size()));

    const fs::path system = data / "SystemXML";
    for (size_t b = 0; b < models.size(); ++b) {
        const CatalogueModel& model = models[b];
        SCOPED_TRACE(model.displayName + " " + model.baseModel + "/" + model.conModel + " as board " +
                     std::to_string(b));
        const int board = static_cast<int>(b);
        EXPECT_TRUE(fs::exists(system / ("Board" + std::to_string(b) + "_Properties.XML")));
        // Every model opens: its bring-up runs and its product data are complete.
        EXPECT_EQ(api.VantSetParam_i32(board, 1 /* CMD_OPEN_BOARD */, 0), 0);
        int rc = 0;
        EXPECT_EQ(Get("BoardId" + std::to_string(b), "boardname", rc), model.displayName);
        EXPECT_EQ(rc, 0);
        // The board is the one configured in this place.
        EXPECT_EQ(Property(board, "BoardInfo/SerialNumber", rc), SerialNumber(b));
        for (size_t f = 0; f < kFamilyCount; ++f) {
            SCOPED_TRACE(kChannelFamilies[f]);
            EXPECT_EQ(Property(board, std::string("BoardFeatures/") + kChannelFamilies[f] + "/Channels", rc),
                      std::to_string(model.counts[f]));
            EXPECT_EQ(rc, 0);
        }
    }
    EXPECT_EQ(api.VantDriverDeInit(), 0);

    const std::string log = DevLog();
    EXPECT_NE(log.find("ProcessBoardListing_Merge"), std::string::npos);
    for (const char* failure : kReaderFailureRecords)
        EXPECT_EQ(log.find(failure), std::string::npos) << failure;
}

// The dACC boards have their AI updater: a used channel's update runs its
// steps and reports their errors instead of the missing-model answer 100004.
TEST_F(CatalogueBoardsTest, DaccBoardsRunTheirAnalogInputUpdate)
{
    WriteConfig(SystemConfig(models));
    int count = 0;
    ASSERT_EQ(api.VantDriverInit(&count), 0);
    int tested = 0;
    for (size_t b = 0; b < models.size(); ++b) {
        const std::string& name = models[b].displayName;
        if (name.rfind("ORVAN-7402-dACC", 0) != 0 && name.rfind("ORVAN-5216-dACC", 0) != 0)
            continue;
        SCOPED_TRACE(name);
        const int board = static_cast<int>(b);
        ASSERT_EQ(api.VantSetParam_i32(board, 1 /* CMD_OPEN_BOARD */, 0), 0);
        const std::string target = "BoardId" + std::to_string(b) + "/AI0";
        ASSERT_EQ(api.VantSetParamStruct_str(target.c_str(), "Used", "True"), 0);
        const int rc = api.VantSetParam_i32(board, 23 /* CMD_UPDATE_PARAM_AI */, 0);
        EXPECT_NE(rc, 100004);
        // The channel's steps fail (no calibration data, an input type the
        // open leaves unset): an error, not success.
        EXPECT_GT(rc, 0);
        ++tested;
    }
    EXPECT_EQ(tested, 2);
    EXPECT_EQ(api.VantDriverDeInit(), 0);
}

// The TEDS line of every model with analog inputs: the families with a TEDS
// access find no chip on their empty lines (the bridges answer, no sensor
// gives a presence pulse); the other models have no access.
TEST_F(CatalogueBoardsTest, ModelsWithATedsAccessFindTheirEmptyLines)
{
    WriteConfig(SystemConfig(models));
    int count = 0;
    ASSERT_EQ(api.VantDriverInit(&count), 0);
    const char* const kWithAccess[] = {"ORVAN-3120-LV", "ORVAN-3103-LV", "ORVAN-3120-ACC", "ORVAN-7402-MULTI",
                                       "ORVAN-7402-dACC", "ORVAN-7402-dSTG", "ORVAN-5220-POWER", "ORVAN-5210M-POWER"};
    int empty = 0;
    for (size_t b = 0; b < models.size(); ++b) {
        const std::string& name = models[b].displayName;
        if (models[b].counts[0] == 0)
            continue;
        SCOPED_TRACE(name);
        bool access = false;
        for (const char* family : kWithAccess)
            access = access || name.rfind(family, 0) == 0;
        ASSERT_EQ(api.VantSetParam_i32(static_cast<int>(b), 1 /* CMD_OPEN_BOARD */, 0), 0);
        int rc = 0;
        EXPECT_EQ(Get("BoardId" + std::to_string(b) + "/AI0", "TedsType", rc), "");
        EXPECT_EQ(rc, access ? -200001 : 200012);
        empty += access ? 1 : 0;
    }
    EXPECT_EQ(empty, 17);
    EXPECT_EQ(api.VantDriverDeInit(), 0);
}
