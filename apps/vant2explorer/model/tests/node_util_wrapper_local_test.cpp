// The node-utility wrapper over the local node on the built device API: the
// demo configuration started in forced simulation, in a process of its own.

#include "OrvanNodeUtilWrapper.h"
#include "uni_test_scratch.h"
#include "vtpxi_api_loader.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <filesystem>
#include <memory>
#include <string>

namespace {

// Connects a local node in forced simulation, opens its boards and only then gives the node to the
// wrapper, so each test starts with a wrapper that is ready for use.
class ExplorerWrapperLocalNode : public UniScratchTest {
public:
    void SetUp() override
    {
        UniScratchTest::SetUp();
        std::filesystem::copy_file(ORVAN_DEMO_CONFIG, temp / "vtpxi_api_config.xml");
        SetEnv("VTPXI_API_LIBRARY", VTPXI_API_LIBRARY);
        // The test holds the library so the mode is set before the start.
        ASSERT_EQ(vtpxi_api_load(), 4);
        loaded = true;
        node = std::make_shared<orvanet_api::ORVANetLocalClientNode>(0, false);
        ASSERT_EQ(node->SetParamStruct_str("driver/api/config/simulation", "mode", "SIMMODE_FORCE"), 0);
        ASSERT_LE(node->connect(), 0);
        ASSERT_TRUE(node->isSimulation());
        ASSERT_EQ(node->SetParam_i32(0, VTPXI_CMD_OPEN_BOARD_ALL, 0), 0);
        wrapper.bindNode(node);
        // The boards were opened through the node and not by the wrapper, so its open state is set
        // by hand.
        wrapper.setOpen(true);
    }

    void TearDown() override
    {
        // The node is null if SetUp stopped at the load. Otherwise it disconnects first, while the
        // library it works through is still loaded.
        if (node)
            node->disconnect();
        if (loaded)
            vtpxi_api_unload();
        UniScratchTest::TearDown();
    }

    bool loaded = false;
    std::shared_ptr<orvanet_api::ORVANetLocalClientNode> node;
    v2e::OrvanNodeUtilWrapper wrapper;
};

TEST_F(ExplorerWrapperLocalNode, ConfigurationPathCountAndLocation)
{
    std::string path;
    ASSERT_EQ(wrapper.getApiConfigPath(path), 0);
    EXPECT_EQ(std::filesystem::path(path).filename(), "vtpxi_api_config.xml");
    EXPECT_TRUE(std::filesystem::is_regular_file(path)) << path;
    EXPECT_EQ(wrapper.getEnclosureCount(), 1);

    pugi::xml_document config;
    ASSERT_TRUE(config.load_file(path.c_str()));
    // The expected slot is read from the configuration itself, so the test follows changes to the
    // demo file. A missing element gives an empty string, which no number can equal.
    const std::string configured =
        config.select_node("//Configuration/Simulation/SimulatedBoards/ID0/SlotNumber").node().text().get();
    // Start values that are no valid answer, so an output the wrapper leaves unset is noticed.
    int32_t chassis = -5, slot = -5;
    EXPECT_EQ(wrapper.getBoardLocation(0, chassis, slot), 0);
    EXPECT_EQ(chassis, 0);
    EXPECT_EQ(std::to_string(slot), configured);
}

TEST_F(ExplorerWrapperLocalNode, BaseEepromBackupWrittenAndRestored)
{
    const auto folder = temp / "backup";
    std::filesystem::create_directories(folder);
    ASSERT_EQ(wrapper.saveBaseEepromToFile(0, folder.string()), 0);

    std::string name, model, version, serial;
    bool fromEeprom = false;
    ASSERT_EQ(wrapper.getBaseEepromInfo(0, name, model, version, serial, fromEeprom), 0);
    // Needed for the file name check below: searching for an empty serial succeeds in any name.
    ASSERT_FALSE(serial.empty());

    // The folder was created for this test, so the loop is expected to meet just the backup. An
    // empty folder leaves the path empty, which the assertion after it catches.
    std::filesystem::path file;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        file = entry.path();
    ASSERT_FALSE(file.empty());
    // Tests for a prefix: the name must begin with this text, including the board number 0.
    EXPECT_EQ(file.filename().string().rfind("Baseeeprom_Brd0_", 0), 0u) << file;
    EXPECT_NE(file.filename().string().find(serial), std::string::npos) << file << " " << serial;
    pugi::xml_document document;
    ASSERT_TRUE(document.load_file(file.c_str()));
    EXPECT_STREQ(document.document_element().name(), "BaseEEPROM");

    // Restores the file just written to the same board, so the wrapper has to accept its own
    // backup format.
    EXPECT_EQ(wrapper.restoreBaseEepromFromFile(0, file.string()), 0);
}

} // namespace
