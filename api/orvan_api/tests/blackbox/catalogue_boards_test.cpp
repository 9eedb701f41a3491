// Every model of the board listing, simulated: it starts, gets its display
// name, its property document and the channel counts its EEPROM default gives.

#include "simulated_system.h"

#include <pugixml.hpp>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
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

// The base EEPROM default of a model.
pugi::xml_node BaseDefault(const pugi::xml_node& root, const std::string& baseModel)
{
    for (const pugi::xml_node entry : root.child("BaseEEPromDefault").children("BaseEEPROM"))
        if (baseModel == entry.child("BoardInfo").child_value("BaseModel"))
            return entry;
    return {};
}

// The channel counts of the base EEPROM default of a model: its
// "BoardFeatures", or the "GlobalUsedListing" section it imports.
bool DefaultCounts(const pugi::xml_node& root, const std::string& baseModel, std::array<int, kFamilyCount>& counts)
{
    pugi::xml_node features = BaseDefault(root, baseModel).child("BoardFeatures");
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
    ASSERT_EQ(models.size(), 40u);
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
        EXPECT_EQ(api.VantSetParam_i32(board, kOpenBoard, 0), 0);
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

// Every model with analog inputs updates them all, every input used, and
// closes again: each input the catalogue counts has its front end (the
// 5216-dACC's update selects a bus for inputs 0 to 7 only, and the model
// has those eight), and no updater step of another channel family (the
// counter levels the dACC update sets per input) refuses an input number.
// The update answers 0 and writes no error record.
TEST_F(CatalogueBoardsTest, EveryModelUpdatesAllItsAnalogInputsAndCloses)
{
    WriteConfig(SystemConfig(models));
    int count = 0;
    ASSERT_EQ(api.VantDriverInit(&count), 0);
    int updated = 0;
    for (size_t b = 0; b < models.size(); ++b) {
        const CatalogueModel& model = models[b];
        SCOPED_TRACE(model.displayName + " " + model.baseModel);
        const int board = static_cast<int>(b);
        ASSERT_EQ(api.VantSetParam_i32(board, kOpenBoard, 0), 0);
        if (model.counts[0] > 0) {
            const std::string target = "BoardId" + std::to_string(b) + "/AIall";
            EXPECT_EQ(api.VantSetParamStruct_str(target.c_str(), "Used", "True"), 0);
            const size_t before = DevLog().size();
            EXPECT_EQ(api.VantSetParam_i32(board, kUpdateAi, 100000), 0);
            const std::string records = DevLog().substr(before);
            const size_t error = records.find("*E*");
            EXPECT_EQ(error, std::string::npos) << records.substr(error == std::string::npos ? 0 : error, 300);
            ++updated;
        }
        EXPECT_EQ(api.VantSetParam_i32(board, kCloseBoard, 0), 0);
    }
    EXPECT_EQ(updated, 26);
    EXPECT_EQ(api.VantDriverDeInit(), 0);
}

// The words a board's channel expander got, in the order of the developer
// log's records of its expander writes.
std::vector<std::string> ExpanderWords(const std::string& log, const std::string& function, const std::string& address)
{
    std::vector<std::string> words;
    const std::string head = function + "( uint8 address = 0x" + address + ", uint16 value = 0x";
    for (size_t at = log.find(head); at != std::string::npos; at = log.find(head, at + 1))
        words.push_back(log.substr(at + head.size(), 4));
    return words;
}

// The dACC boards have their AI updater: a used channel's update answers 0
// with the product data of the listing (calibration, limit monitors, input
// type), and its expander gets the two relay steps of the first write.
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
        ASSERT_EQ(api.VantSetParam_i32(board, kOpenBoard, 0), 0);
        const std::string target = "BoardId" + std::to_string(b) + "/AI0";
        int rc = 0;
        EXPECT_EQ(Get(target, "InputType", rc), "DIFF");
        ASSERT_EQ(api.VantSetParamStruct_str(target.c_str(), "Used", "True"), 0);
        EXPECT_EQ(api.VantSetParam_i32(board, kUpdateAi, 0), 0);
        // IEPE at its default current: the excitation table and the monitor's
        // IEPE limits have their data too.
        ASSERT_EQ(api.VantSetParamStruct_str(target.c_str(), "Mode", "IEPE"), 0);
        EXPECT_EQ(api.VantSetParam_i32(board, kUpdateAi, 0), 0);
        ++tested;
    }
    EXPECT_EQ(tested, 2);
    EXPECT_EQ(api.VantDriverDeInit(), 0);
    // Channel 0 of the 7402-dACC: range 0 (bit 16), DIFF, no excitation;
    // the first write after start closes one relay (bit 13 above 0xFFFF),
    // the second pass both. IEPE keeps the range group: one write, both
    // relays, the excitation current's low range bit (4 mA) instead of 0x10
    // and the default high-pass 0.1 Hz (bit 0).
    const std::string log = DevLog();
    EXPECT_EQ(ExpanderWords(log, "paramupdateai::ChannelUpdateAI_7402_dACC::UpdateChannel", "40"),
              (std::vector<std::string>{"20DE", "30EF"}));
    EXPECT_EQ(ExpanderWords(log, "paramupdateai::ChannelUpdateAI_7402_dACC::PostUpdateChannel", "40"),
              (std::vector<std::string>{"30DE"}));
}

// The strain-gauge, 7402-V and development boards have their AI updaters: a
// used channel's update answers 0 with the product data of the listing, in
// each mode the listing gives them (the bridge mode with its voltage
// excitation table). The strain-gauge boards' base version (00100) is the
// new layout: the front end gets bit 8 first, then two writes without it.
TEST_F(CatalogueBoardsTest, StrainGaugeHvAndDevelopmentBoardsRunTheirAnalogInputUpdate)
{
    WriteConfig(SystemConfig(models));
    int count = 0;
    ASSERT_EQ(api.VantDriverInit(&count), 0);
    std::vector<std::string> tested;
    for (size_t b = 0; b < models.size(); ++b) {
        const std::string& name = models[b].displayName;
        const bool strainGauge = name.find("-dSTG") != std::string::npos;
        if (!strainGauge && name != "ORVAN-7402-V" && name != "ORVAN-AVALON-DEV")
            continue;
        SCOPED_TRACE(name);
        const int board = static_cast<int>(b);
        ASSERT_EQ(api.VantSetParam_i32(board, kOpenBoard, 0), 0);
        const std::string target = "BoardId" + std::to_string(b) + "/AI0";
        int rc = 0;
        EXPECT_EQ(Get(target, "InputType", rc), "DIFF");
        ASSERT_EQ(api.VantSetParamStruct_str(target.c_str(), "Used", "True"), 0);
        EXPECT_EQ(api.VantSetParam_i32(board, kUpdateAi, 0), 0);
        if (strainGauge) {
            ASSERT_EQ(api.VantSetParamStruct_str(target.c_str(), "Mode", "Bridge"), 0);
            EXPECT_EQ(api.VantSetParam_i32(board, kUpdateAi, 0), 0);
        }
        tested.push_back(name);
    }
    EXPECT_EQ(tested.size(), 5u);
    EXPECT_EQ(api.VantDriverDeInit(), 0);
    const std::string log = DevLog();
    // Voltage mode, range 0 (0x2000), DIFF: 0x2104, then 0x2004 twice.
    // Bridge mode, 2 mV/V at 2.5 V excitation (bits 4 and 5) is the 0.01 V
    // range (ID 3, 0x1000), BRFULL: 0x1134, then 0x1034 twice.
    for (const char* function : {"paramupdateai::ChannelUpdateAI_7402_dSTG::UpdateChannel",
                                 "paramupdateai::ChannelUpdateAI_7402_dSTG::PostUpdateChannel"}) {
        SCOPED_TRACE(function);
        const std::vector<std::string> words = ExpanderWords(log, function, "40");
        const bool first = std::string(function).find("::UpdateChannel") != std::string::npos;
        const std::vector<std::string> board = first ? std::vector<std::string>{"2104", "1134"}
                                                     : std::vector<std::string>{"2004", "2004", "1034", "1034"};
        // Three strain-gauge boards, each the same sequence.
        std::vector<std::string> expected;
        for (int n = 0; n < 3; ++n)
            expected.insert(expected.end(), board.begin(), board.end());
        EXPECT_EQ(words, expected);
    }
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
        ASSERT_EQ(api.VantSetParam_i32(static_cast<int>(b), kOpenBoard, 0), 0);
        int rc = 0;
        EXPECT_EQ(Get("BoardId" + std::to_string(b) + "/AI0", "TedsType", rc), "");
        EXPECT_EQ(rc, access ? -200001 : 200012);
        empty += access ? 1 : 0;
    }
    EXPECT_EQ(empty, 17);
    EXPECT_EQ(api.VantDriverDeInit(), 0);
}

// The 7402-MULTI boards have their AI updater: a used channel's update answers
// 0 and writes its front-end word to the channel's TCA6424 (0x44 on the bus
// of channel 0) and its excitation to the channel's AD5627R (0x1E), as the
// developer log of the simulated bus shows; no updater writes an error
// record. The S1 board ends its update by rewriting channel 6, the channel
// whose expander carries the board-wide source bits; the standard boards
// have no such step.
TEST_F(CatalogueBoardsTest, Multi7402BoardsWriteTheirChannelFrontEnd)
{
    WriteConfig(SystemConfig(models));
    int count = 0;
    ASSERT_EQ(api.VantDriverInit(&count), 0);
    std::vector<int> boards;
    std::vector<bool> s1;
    for (size_t b = 0; b < models.size(); ++b) {
        if (models[b].displayName.rfind("ORVAN-7402-MULTI", 0) != 0)
            continue;
        SCOPED_TRACE(models[b].baseModel + "/" + models[b].conModel);
        const int board = static_cast<int>(b);
        s1.push_back(models[b].baseModel == "02105202");
        ASSERT_EQ(api.VantSetParam_i32(board, kOpenBoard, 0), 0);
        const std::string target = "BoardId" + std::to_string(b) + "/AI0";
        ASSERT_EQ(api.VantSetParamStruct_str(target.c_str(), "Used", "True"), 0);
        int rc = 0;
        EXPECT_EQ(Get(target, "Excitation", rc), "0 V");
        EXPECT_EQ(api.VantSetParam_i32(board, kUpdateAi, 0), 0);
        boards.push_back(board);
    }
    EXPECT_EQ(boards.size(), 3u);
    EXPECT_EQ(api.VantDriverDeInit(), 0);

    const std::string log = DevLog();
    for (const int board : boards) {
        SCOPED_TRACE(board);
        const std::string call = "::SetPortExpander( int boardno = " + std::to_string(board) + ", int channelno = 0,";
        EXPECT_NE(log.find(call), std::string::npos) << call;
    }
    EXPECT_NE(log.find("ChannelUpdateAI_7402_MULTI_STD::SetPortExpander("), std::string::npos);
    EXPECT_NE(log.find("ChannelUpdateAI_7402_MULTI_S1::SetPortExpander("), std::string::npos);
    EXPECT_EQ(log.find("*E* paramupdateai::ChannelUpdateAI_7402_MULTI"), std::string::npos);
    EXPECT_EQ(std::count(s1.begin(), s1.end(), true), 1);
    for (size_t n = 0; n < boards.size(); ++n) {
        const std::string sixth = "ChannelUpdateAI_7402_MULTI_S1::UpdateChannel( int boardno = " +
                                  std::to_string(boards[n]) + ", int channelno = 6,";
        EXPECT_EQ(log.find(sixth) != std::string::npos, s1[n]) << sixth;
    }
    EXPECT_NE(log.find("TCA6424 0x44 on bus 0x00010000"), std::string::npos);
    EXPECT_NE(log.find("AD5627R 0x1E on bus 0x00010000"), std::string::npos);
    // The simulated controller saw the bus of channel 0 selected.
    EXPECT_NE(log.find("- uint32 data = 0x00010000,"), std::string::npos);
}

// The open of a 7402-MULTI board sets each channel's common-mode
// potentiometer (the TPL0401A at 0x2E on the channel's bus) to the
// "BaseCal/AI<n>/CMR/ID0" of the model's base EEPROM default and writes no
// error record. A wiper moved through the raw I2C items after the open is
// set back by the next open, so the value read is the one the open wrote
// (the chip powers up at mid-scale, which is also the defaults' value).
TEST_F(CatalogueBoardsTest, Multi7402OpenSetsEveryChannelsCommonModePotentiometer)
{
    WriteConfig(SystemConfig(models));
    int count = 0;
    ASSERT_EQ(api.VantDriverInit(&count), 0);
    const size_t ai = std::find(std::begin(kChannelFamilies), std::end(kChannelFamilies), std::string("AI")) -
                      std::begin(kChannelFamilies);
    int tested = 0;
    for (size_t b = 0; b < models.size(); ++b) {
        if (models[b].displayName.rfind("ORVAN-7402-MULTI", 0) != 0)
            continue;
        SCOPED_TRACE(models[b].baseModel + "/" + models[b].conModel);
        const int board = static_cast<int>(b);
        const pugi::xml_node baseCal = BaseDefault(listing.document_element(), models[b].baseModel).child("BaseCal");
        const int channels = models[b].counts[ai];
        ASSERT_GT(channels, 0);
        std::vector<int> expected;
        for (int c = 0; c < channels; ++c) {
            const pugi::xml_node cmr = baseCal.select_node(("AI" + std::to_string(c) + "/CMR/ID0").c_str()).node();
            ASSERT_TRUE(cmr) << "AI" << c;
            expected.push_back(cmr.text().as_int(-1));
        }
        const auto bus = [](int c) {
            char text[16];
            std::snprintf(text, sizeof text, "%08X", 0x10000u << c);
            return std::string(text);
        };
        const auto wiper = [&](int c) {
            const std::string query = "<q board=\"" + std::to_string(board) + "\" address=\"0x2E\" clock=\"0x" +
                                      bus(c) + "\"/>";
            int rc = -1;
            pugi::xml_document chip;
            const std::string text = Get("driver/api/OrvanSystemSim", query, rc);
            EXPECT_EQ(rc, 0) << query;
            EXPECT_TRUE(chip.load_string(text.c_str())) << text;
            EXPECT_STREQ(chip.child("Device").attribute("PartNumber").value(), "TPL0401A") << text;
            return chip.child("Device").child("Wiper").text().as_int(-1);
        };
        const auto open = [&](const char* which) {
            SCOPED_TRACE(which);
            const size_t before = DevLog().size();
            ASSERT_EQ(api.VantSetParam_i32(board, kOpenBoard, 0), 0);
            const std::string records = DevLog().substr(before);
            const size_t error = records.find("*E*");
            EXPECT_EQ(error, std::string::npos) << records.substr(error == std::string::npos ? 0 : error, 300);
            for (int c = 0; c < channels; ++c)
                EXPECT_EQ(wiper(c), expected[c]) << "AI" << c;
        };
        open("first open");
        for (int c = 0; c < channels; ++c) {
            const std::string target = "BoardId" + std::to_string(board) + "/I2C";
            ASSERT_EQ(api.VantSetParamStruct_str(target.c_str(), "i2cchannel", bus(c).c_str()), 0);
            ASSERT_EQ(api.VantSetParamStruct_str(target.c_str(), "ctrlwordstop", "5C 0011"), 0);
            EXPECT_EQ(wiper(c), 0x11) << "AI" << c;
        }
        ASSERT_EQ(api.VantSetParam_i32(board, kCloseBoard, 0), 0);
        open("second open");
        ++tested;
    }
    EXPECT_EQ(tested, 3);
    EXPECT_EQ(api.VantDriverDeInit(), 0);
}

// The mode check of a 7402-MULTI channel measures the excitation the
// channel is set to, in its own unit, and retires the other checkpoint.
TEST_F(CatalogueBoardsTest, Multi7402ModeCheckMeasuresTheChannelsExcitation)
{
    WriteConfig(SystemConfig(models));
    int count = 0;
    ASSERT_EQ(api.VantDriverInit(&count), 0);
    int tested = 0;
    for (size_t b = 0; b < models.size() && tested == 0; ++b) {
        if (models[b].displayName.rfind("ORVAN-7402-MULTI", 0) != 0)
            continue;
        const int board = static_cast<int>(b);
        ASSERT_EQ(api.VantSetParam_i32(board, kOpenBoard, 0), 0);
        const std::string boardTarget = "BoardId" + std::to_string(b);
        ASSERT_EQ(api.VantSetParamStruct_str((boardTarget + "/AI0").c_str(), "Excitation", "5 V"), 0);
        ASSERT_EQ(api.VantSetParamStruct_str((boardTarget + "/AI0").c_str(), "modecheck", ""), 0);
        int rc = -1;
        const std::string text = Get(boardTarget + "/AI0", "modecheck", rc);
        ASSERT_EQ(rc, 0);
        pugi::xml_document answer;
        ASSERT_TRUE(answer.load_string(text.c_str())) << text;
        const pugi::xml_node check = answer.child("ModeCheck").child(boardTarget.c_str()).child("Check");
        const pugi::xml_node excitation = check.find_child_by_attribute("Device", "Excitation");
        ASSERT_TRUE(excitation) << text;
        EXPECT_STREQ(excitation.attribute("Range").value(), "5V");
        EXPECT_FALSE(excitation.child("ExcitationVoltage-Current")) << "the current checkpoint is retired";
        const pugi::xml_node voltage = excitation.child("ExcitationVoltage");
        EXPECT_STREQ(voltage.attribute("Limit").value(), "0.1 V") << "0.05 V + 1 % of 5 V";
        EXPECT_NEAR(std::atof(voltage.child_value()), 5.0 * 2e-3, 1e-3) << text;
        EXPECT_STREQ(voltage.attribute("Unit").value(), "V");
        EXPECT_STREQ(excitation.attribute("Passed").value(), "True") << text;
        EXPECT_EQ(Get(boardTarget + "/AI0", "Mode", rc), "Voltage") << "the configuration is back";

        // A channel with a current excitation (resistance mode, 1 mA)
        // measures that one (the simulated monitor reads it 0.3 % low), on
        // the low and the high channel buses alike.
        for (const char* channel : {"/AI1", "/AI7"}) {
            SCOPED_TRACE(channel);
            const std::string channelTarget = boardTarget + channel;
            ASSERT_EQ(api.VantSetParamStruct_str(channelTarget.c_str(), "Mode", "Resistance"), 0);
            ASSERT_EQ(api.VantSetParamStruct_str(channelTarget.c_str(), "modecheck", ""), 0);
            const std::string second = Get(channelTarget, "modecheck", rc);
            pugi::xml_document currentAnswer;
            ASSERT_TRUE(currentAnswer.load_string(second.c_str())) << second;
            const pugi::xml_node current = currentAnswer.child("ModeCheck")
                                               .child(boardTarget.c_str())
                                               .child("Check")
                                               .find_child_by_attribute("Device", "Excitation");
            ASSERT_TRUE(current) << second;
            EXPECT_STREQ(current.attribute("Range").value(), "1mA");
            EXPECT_FALSE(current.child("ExcitationVoltage")) << "the voltage checkpoint is retired";
            const pugi::xml_node milliAmpere = current.child("ExcitationVoltage-Current");
            EXPECT_NEAR(std::atof(milliAmpere.child_value()), -1.0 * 3e-3, 5e-4) << second;
            EXPECT_STREQ(milliAmpere.attribute("Unit").value(), "mA");
            EXPECT_STREQ(current.attribute("Passed").value(), "True") << second;
            EXPECT_EQ(Get(channelTarget, "Mode", rc), "Resistance");
        }
        ++tested;
    }
    EXPECT_EQ(tested, 1);
}


// The last word a log head introduces ("...value = 0x" and the like), read
// as hexadecimal; -1 when the log has none.
long long LastLoggedWord(const std::string& log, const std::string& head)
{
    const size_t at = log.rfind(head);
    if (at == std::string::npos)
        return -1;
    return std::stoll(log.substr(at + head.size(), 8), nullptr, 16);
}

// What the updates of one board's channel 0 logged in a piece of the log,
// each from its start record to the next channel update's.
std::vector<std::string> ChannelUpdateRecords(const std::string& log, int board)
{
    std::vector<std::string> updates;
    const std::string head = "UpdateChannel( int boardno = " + std::to_string(board) + ", int channelno = 0,";
    for (size_t at = log.find(head); at != std::string::npos; at = log.find(head, at + 1)) {
        const size_t end = log.find("UpdateChannel( int boardno =", at + head.size());
        updates.push_back(log.substr(at, end == std::string::npos ? std::string::npos : end - at));
    }
    return updates;
}

// The low- and high-pass values each filter board's listing offers reach
// its filter update: a listed value is accepted, the update finds its
// filter code (no lookup or filter error while the front end is written)
// and the code reaches the channel's front end (its expander word, or the
// shift register of the 7402-V); a value outside the list is answered with
// the item's code and leaves a listed value in the channel.
TEST_F(CatalogueBoardsTest, ListedFilterValuesReachTheFrontEnd)
{
    // The bits of the front-end word under a mask for "Off" (the default)
    // and the listed corners, as each board's update sets them.
    struct Bits {
        uint32_t mask, off, at1000, at10000;
    };
    // The high-pass bits for the "IEPE" mode's default 0.1 Hz and for 1 Hz;
    // the "Calibration" mode's 0 Hz leaves none of them set.
    struct HighPass {
        const char* mode;  // nullptr: no high-pass item
        uint32_t mask, at0_1, at1;
    };
    struct FilterCase {
        const char* baseModel;
        const char* wordHead;  // the record of a front-end word ("%d" the board); nullptr: the shift register
        Bits lowPass;
        HighPass highPass;
    };
    const char* const k31xxWord =
        "::PostUpdateChannel( uint8 address = 0x44, uint32 bus = 0x00010000, uint32 value = 0x";
    const char* const kMultiWord = "::SetPortExpander( int boardno = %d, int channelno = 0, uint32 i2c_val = 0x";
    const char* const kStgWord =
        "ChannelUpdateAI_7402_dSTG::PostUpdateChannel( uint8 address = 0x40, uint16 value = 0x";
    const Bits kMultiLowPass{0x30000, 0x20000, 0x10000, 0};
    // The 31xx front end's lowest corner (bits 9 and 10) serves every value
    // up to 10 kHz; "Off" sets bit 15.
    const Bits k31xxLowPass{0x8600, 0x8000, 0x600, 0x600};
    const Bits kStgLowPass{0xC000, 0, 0x4000, 0x8000};
    const FilterCase cases[] = {
        {"020D5202", "ChannelUpdateAI_7402_dACC::UpdateChannel( uint8 address = 0x40, uint16 value = 0x",
         {0xC000, 0, 0x4000, 0x8000}, {"IEPE", 0x0C01, 0x0001, 0x0401}},
        // The 5216 front end has no low-pass field: its word keeps no such bits.
        {"020D5216", "ChannelUpdateAI_5216_dACC::UpdateChannel( uint8 address = 0x40, uint16 value = 0x",
         {0, 0, 0, 0}, {"IEPE", 0x0C01, 0x0001, 0x0401}},
        {"02000003", kMultiWord, kMultiLowPass, {}},
        {"02000004", kMultiWord, kMultiLowPass, {}},
        {"02105202", kMultiWord, kMultiLowPass, {}},
        {"02000001", k31xxWord, k31xxLowPass, {}},
        {"02000002", k31xxWord, k31xxLowPass, {}},
        // One high-pass bit (11): 0.1 Hz is the state without it, as 0 Hz.
        {"02000006", k31xxWord, k31xxLowPass, {"IEPE", 0x800, 0, 0x800}},
        // The low-pass code reaches the word in the second pass.
        {"020E5202", kStgWord, kStgLowPass, {}},
        {"020E7400", kStgWord, kStgLowPass, {}},
        {"02005202", nullptr, {0x18, 0x18, 0x10, 0x08}, {}},
    };
    WriteConfig(SystemConfig(models));
    int count = 0;
    ASSERT_EQ(api.VantDriverInit(&count), 0);
    int tested = 0;
    for (const FilterCase& c : cases) {
        size_t b = 0;
        while (b < models.size() && models[b].baseModel != c.baseModel)
            ++b;
        ASSERT_LT(b, models.size()) << c.baseModel;
        SCOPED_TRACE(models[b].displayName + " " + c.baseModel);
        const int board = static_cast<int>(b);
        char head[160] = "";
        if (c.wordHead)
            std::snprintf(head, sizeof head, c.wordHead, board);
        // The channel's front-end word as the last update left it: the last
        // record of it, or the shift register's data (written with bit 5)
        // while its channel mask names channel 0.
        const auto word = [&]() -> long long {
            if (c.wordHead)
                return LastLoggedWord(DevLog(), head);
            int data = 0, control = 0;
            EXPECT_EQ(api.VantGetParam_i32(board, (0x200 << 16) | kRegisterBar1, &data), 0);
            EXPECT_EQ(api.VantGetParam_i32(board, (0x204 << 16) | kRegisterBar1, &control), 0);
            EXPECT_EQ(control & 0xFFFF, 1) << "the word of channel 0";
            EXPECT_EQ(data & 0x20, 0x20);
            return data;
        };
        const std::string target = "BoardId" + std::to_string(b) + "/AI0";
        int updates = 0;
        const auto update = [&] {
            const size_t before = DevLog().size();
            const int answer = api.VantSetParam_i32(board, kUpdateAi, 0);
            EXPECT_EQ(answer, 0);
            const std::vector<std::string> records = ChannelUpdateRecords(DevLog().substr(before), board);
            EXPECT_FALSE(records.empty());
            for (const std::string& text : records) {
                for (const char* failure : {"ERROR_AI_LPFILTER_VAL_NOT_VALID", "ERROR_AI_HPFILTER_VAL_NOT_VALID",
                                            "ERR_TARGET_UNKNOWN", "ERR_INTERNAL_ERROR"})
                    EXPECT_EQ(text.find(failure), std::string::npos) << failure;
            }
            ++updates;
        };
        const Bits& low = c.lowPass;
        ASSERT_EQ(api.VantSetParam_i32(board, kOpenBoard, 0), 0);
        ASSERT_EQ(api.VantSetParamStruct_str(target.c_str(), "Used", "True"), 0);
        int rc = 0;
        EXPECT_EQ(Get(target, "lpfilter_val", rc), "Off") << "the default";
        update();
        EXPECT_EQ(word() & low.mask, low.off) << "Off";

        EXPECT_EQ(api.VantSetParamStruct_str(target.c_str(), "lpfilter_val", "1000"), 0);
        update();
        EXPECT_EQ(word() & low.mask, low.at1000) << "1000 Hz";
        // Above the list: the highest corner and 121410; "Auto" is no
        // listed value: 121412, the corner stays.
        EXPECT_EQ(api.VantSetParamStruct_str(target.c_str(), "lpfilter_val", "20000"), 121410);
        EXPECT_EQ(Get(target, "lpfilter_val", rc), "10000");
        EXPECT_EQ(api.VantSetParamStruct_str(target.c_str(), "lpfilter_val", "Auto"), 121412);
        EXPECT_EQ(Get(target, "lpfilter_val", rc), "10000");
        update();
        EXPECT_EQ(word() & low.mask, low.at10000) << "10000 Hz";

        const HighPass& high = c.highPass;
        if (high.mode) {
            ASSERT_EQ(api.VantSetParamStruct_str(target.c_str(), "Mode", high.mode), 0);
            EXPECT_EQ(Get(target, "hpfilter_val", rc), "0.1") << "the default";
            update();
            EXPECT_EQ(word() & high.mask, high.at0_1) << "0.1 Hz";
            EXPECT_EQ(api.VantSetParamStruct_str(target.c_str(), "hpfilter_val", "1"), 0);
            update();
            EXPECT_EQ(word() & high.mask, high.at1) << "1 Hz";
            // Above the list: the highest corner and 121710.
            EXPECT_EQ(api.VantSetParamStruct_str(target.c_str(), "hpfilter_val", "10"), 121710);
            EXPECT_EQ(Get(target, "hpfilter_val", rc), "1");
            // The calibration mode's 0 Hz (no high-pass) has its code too.
            ASSERT_EQ(api.VantSetParamStruct_str(target.c_str(), "Mode", "Calibration"), 0);
            update();
            EXPECT_EQ(word() & high.mask, 0u) << "0 Hz";
        }
        EXPECT_EQ(updates, high.mode ? 6 : 3);
        ++tested;
    }
    EXPECT_EQ(tested, 11);
    EXPECT_EQ(api.VantDriverDeInit(), 0);
}

// The "Voltage" mode of every model whose AI update ends with the IIR step
// (the 31xx low-voltage and accelerometer boards, the 7402-MULTI, 7402-V,
// development and dLV boards) lists the FPGA IIR filter: channel 0 starts
// with the listed type, order and corner (Butterworth, 4, Off), and "Off"
// leaves all four second-order stages of the coefficient block (BAR 1 from
// the model's base, four words a stage) passing the signal through. A corner below 0.3 x the
// board's rate designs the filter of the channel's type and order: a
// fourth-order Butterworth fills two stages, an eighth-order Bessel all
// four, with other coefficients.
TEST_F(CatalogueBoardsTest, BoardsWithTheIirStepDesignTheListedIirFilter)
{
    using Stage = std::array<int, 4>;
    WriteConfig(SystemConfig(models));
    int count = 0;
    ASSERT_EQ(api.VantDriverInit(&count), 0);
    int tested = 0;
    // The models whose AI update ends with the IIR step, with their
    // coefficient block (the 7402-MULTI S1's update ends by rewriting its
    // source-select channel 6, whose filter the shared block then shows).
    const struct {
        const char* baseModel;
        int base;
    } filterBoards[] = {{"02000001", 0x200}, {"02000002", 0x200}, {"02000006", 0x200}, {"02000003", 0x200},
                        {"02000004", 0x200}, {"02005202", 0x20C}, {"0200000A", 0x200},
                        {"02205202", 0x200}, {"02215202", 0x200}, {"02203100", 0x200}, {"02213100", 0x200}};
    for (const auto& [baseModel, base] : filterBoards) {
        size_t b = 0;
        while (b < models.size() && models[b].baseModel != baseModel)
            ++b;
        ASSERT_LT(b, models.size()) << baseModel;
        SCOPED_TRACE(models[b].displayName + " " + baseModel);
        const int board = static_cast<int>(b);
        const std::string target = "BoardId" + std::to_string(b) + "/AI0";
        // The coefficient block after an update of channel 0.
        const auto update = [&] {
            EXPECT_EQ(api.VantSetParam_i32(board, kUpdateAi, 0), 0);
            std::array<Stage, 4> stages{};
            for (int k = 0; k < 4; ++k)
                for (int w = 0; w < 4; ++w)
                    EXPECT_EQ(api.VantGetParam_i32(board, ((base + 16 * k + 4 * w) << 16) | kRegisterBar1,
                                                   &stages[k][w]),
                              0);
            return stages;
        };
        ASSERT_EQ(api.VantSetParam_i32(board, kOpenBoard, 0), 0);
        ASSERT_EQ(api.VantSetParamStruct_str(target.c_str(), "Used", "True"), 0);
        int rc = 0;
        EXPECT_EQ(Get(target, "iirfilter_type", rc), "Butterworth");
        EXPECT_EQ(Get(target, "iirfilter_order", rc), "4");
        EXPECT_EQ(Get(target, "iirfilter_val", rc), "Off");
        const std::array<Stage, 4> off = update();
        const Stage through = off[0];
        for (const Stage& stage : off)
            EXPECT_EQ(stage, through) << "Off passes every stage through";

        EXPECT_EQ(api.VantSetParamStruct_str(target.c_str(), "iirfilter_val", "1000"), 0);
        const std::array<Stage, 4> butterworth = update();
        EXPECT_NE(butterworth[0], through);
        EXPECT_NE(butterworth[1], through);
        EXPECT_NE(butterworth[0], butterworth[1]);
        EXPECT_EQ(butterworth[2], through);
        EXPECT_EQ(butterworth[3], through);

        EXPECT_EQ(api.VantSetParamStruct_str(target.c_str(), "iirfilter_type", "Bessel"), 0);
        EXPECT_EQ(api.VantSetParamStruct_str(target.c_str(), "iirfilter_order", "8"), 0);
        const std::array<Stage, 4> bessel = update();
        for (const Stage& stage : bessel)
            EXPECT_NE(stage, through);
        EXPECT_NE(bessel[0], butterworth[0]);
        ++tested;
    }
    EXPECT_EQ(tested, static_cast<int>(std::size(filterBoards)));
    EXPECT_EQ(api.VantDriverDeInit(), 0);
}

// On the S1 board a "CalSource" input on any channel connects the
// calibration source through channel 6's expander: an update of the one
// channel that changed (channel 2) ends by rewriting channel 6, whose word
// then carries bit 22 (0x400000) and goes to the TCA6424 (address byte 0x44)
// on channel 6's bus (0x00400000), which the simulated controller sees
// selected; back at "DIFF" the rewrite clears the bit.
TEST_F(CatalogueBoardsTest, Multi7402S1CalibrationSourceReachesTheSourceChannelsExpander)
{
    WriteConfig(SystemConfig(models));
    int count = 0;
    ASSERT_EQ(api.VantDriverInit(&count), 0);
    const auto s1 = std::find_if(models.begin(), models.end(),
                                 [](const CatalogueModel& m) { return m.baseModel == "02105202"; });
    ASSERT_NE(s1, models.end());
    const int board = static_cast<int>(s1 - models.begin());
    ASSERT_EQ(api.VantSetParam_i32(board, kOpenBoard, 0), 0);
    const std::string target = "BoardId" + std::to_string(board) + "/AI2";
    ASSERT_EQ(api.VantSetParamStruct_str(target.c_str(), "Used", "True"), 0);
    ASSERT_EQ(api.VantSetParam_i32(board, kUpdateAi, kAllChannels), 0);
    const std::string update =
        "ChannelUpdateAI_7402_MULTI_S1::UpdateChannel( int boardno = " + std::to_string(board) + ", int channelno = ";
    const std::string sixth = "ChannelUpdateAI_7402_MULTI_S1::SetPortExpander( int boardno = " +
                              std::to_string(board) + ", int channelno = 6, uint32 i2c_val = 0x";
    const struct {
        const char* input;
        uint32_t source;
    } cases[] = {{"CalSource", 0x400000}, {"DIFF", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        ASSERT_EQ(api.VantSetParamStruct_str(target.c_str(), "InputType", c.input), 0);
        const size_t before = DevLog().size();
        EXPECT_EQ(api.VantSetParam_i32(board, kUpdateAi, kAllChannels), 0);
        const std::string records = DevLog().substr(before);
        EXPECT_EQ(records.find("*E*"), std::string::npos);
        // Channel 2's update, then channel 6's; no other channel's.
        std::vector<int> channels;
        for (size_t at = records.find(update); at != std::string::npos; at = records.find(update, at + 1))
            channels.push_back(std::atoi(records.c_str() + at + update.size()));
        EXPECT_EQ(channels, (std::vector<int>{2, 6}));
        const size_t last = records.rfind(sixth);
        ASSERT_NE(last, std::string::npos) << "channel 6 was not written";
        EXPECT_EQ(LastLoggedWord(records, sixth) & 0xC00000, c.source);
        const std::string written = records.substr(last);
        const size_t expander = written.find("TCA6424 0x44 on bus 0x00400000");
        EXPECT_NE(expander, std::string::npos);
        EXPECT_NE(written.find("- uint32 data = 0x00400000,", expander), std::string::npos);
    }
    EXPECT_EQ(api.VantDriverDeInit(), 0);
}

// The 7402-MULTI boards take their acquisition clock from the PLL and have
// the timing engine: with the clock from "PLL_CLK" and an oversampling
// factor of 8 (Auto at an eighth of the highest rate) the converter
// register holds the skipper 7 and the converter clock field of the
// oversampled rate's ADC mode; from "MCLK" neither. A timing update writes
// the loop coefficients and the control value set through "AcqProp/Timing"
// into the timing registers.
TEST_F(CatalogueBoardsTest, Multi7402BoardsWriteTheirSkipperAndTimingRegisters)
{
    WriteConfig(SystemConfig(models));
    int count = 0;
    ASSERT_EQ(api.VantDriverInit(&count), 0);
    const auto reg = [&](int board, int offset) {
        int32_t word = 0;
        EXPECT_EQ(api.VantGetParam_i32(board, (offset << 16) | kRegisterBar1, &word), 0) << offset;
        return static_cast<uint32_t>(word);
    };
    int tested = 0;
    for (size_t b = 0; b < models.size(); ++b) {
        if (models[b].displayName != "ORVAN-7402-MULTI")
            continue;
        SCOPED_TRACE(models[b].baseModel);
        const int board = static_cast<int>(b);
        const std::string id = "BoardId" + std::to_string(b);
        ASSERT_EQ(api.VantSetParam_i32(board, kOpenBoard, 0), 0);
        int rc = 0;
        EXPECT_EQ(Get(id + "/AcqClk", "Source", rc), "PLL_CLK"); // the model's default
        ASSERT_EQ(Set(id + "/AcqProp", "OverSampling", "Auto"), 0);
        ASSERT_EQ(Set(id + "/AcqProp", "SampleRate", "12500"), 0);
        const struct {
            const char* source;
            uint32_t converter; // register 0x144: ADC mode 1 at 100 kHz, skipper 7
        } clocks[] = {{"PLL_CLK", 0x3F000000u | 7u}, {"MCLK", 0u}};
        for (const auto& c : clocks) {
            ASSERT_EQ(Set(id + "/AcqClk", "Source", c.source), 0) << c.source;
            EXPECT_LE(api.VantSetParam_i32(board, kUpdateAcquisition, 0), 0) << c.source;
            EXPECT_EQ(reg(board, 0x144), c.converter) << c.source;
        }

        const std::string timing = id + "/AcqProp/Timing";
        ASSERT_EQ(Set(timing, "PropCoeff", "100"), 0);
        ASSERT_EQ(Set(timing, "IntCoeff", "7"), 0);
        ASSERT_EQ(Set(timing, "ControlValue", "1234"), 0);
        EXPECT_EQ(api.VantSetParam_i32(board, 30, 0), 0); // the timing update
        EXPECT_EQ(reg(board, 0xD0), (7u << 16) | 100u);
        EXPECT_EQ(reg(board, 0xD4), 1234u);
        ++tested;
    }
    EXPECT_EQ(tested, 3);
    EXPECT_EQ(api.VantDriverDeInit(), 0);
}
