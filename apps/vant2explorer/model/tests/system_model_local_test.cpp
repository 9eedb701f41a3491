// The system model's local start-up on the built device API with the demo
// configuration, each case in a process of its own: the order of the calls
// the model makes, the demo tree, the empty local system without device
// files, and a second local node leaving while the model goes on.

#include "SystemModel.h"
#include "orvan_client_node_wrapper.h"
#include "orvand_harness.hpp"
#include "uni_test_scratch.h"
#include "vtpxi_api_loader.h"
#include "xpugi/xpugi.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <algorithm>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

// The local node, recording the calls the start-up is made of.
class RecordingLocalNode : public orvanet_api::ORVANetLocalClientNode {
public:
    RecordingLocalNode() : ORVANetLocalClientNode(0, false) {}

    // Every override notes the call before it forwards it, so a call that fails in the base class
    // is still listed, and the list shows the order in which calls were entered.
    int loadApi() override
    {
        calls.push_back("load");
        return ORVANetLocalClientNode::loadApi();
    }
    int initDriver(int* count) override
    {
        calls.push_back("init");
        return ORVANetLocalClientNode::initDriver(count);
    }
    int deinitDriver() override
    {
        calls.push_back("deinit");
        return ORVANetLocalClientNode::deinitDriver();
    }
    // The value passed is left out of the entry, so "i32 0 1104" matches that command on board 0
    // whatever value went with it.
    int SetParam_i32(int board, int command, int value) override
    {
        calls.push_back("i32 " + std::to_string(board) + " " + std::to_string(command));
        return ORVANetLocalClientNode::SetParam_i32(board, command, value);
    }
    int SetParamStruct_str(const std::string& target, const std::string& item, const std::string& value) override
    {
        calls.push_back("set " + target + " " + item + " = " + value);
        return ORVANetLocalClientNode::SetParamStruct_str(target, item, value);
    }
    // Only target and item are noted. The value is an output that the base class fills after the
    // entry has been made.
    int GetParamStruct_str(const std::string& target, const std::string& item, std::string& value) override
    {
        calls.push_back("get " + target + " " + item);
        return ORVANetLocalClientNode::GetParamStruct_str(target, item, value);
    }

    // Grows for as long as the node lives. A test that wants the calls of one phase clears it
    // first, as the demo case does before it destroys the model.
    std::vector<std::string> calls;
};

// Gives each case a scratch folder holding the demo configuration, plus a device folder without
// any device. The library and the device folder are named through environment variables, so SetUp
// has to finish before a model is built.
class ExplorerSystemModelLocal : public UniScratchTest {
public:
    void SetUp() override
    {
        // The base set-up runs first because the lines below already work in its temp and root
        // folders.
        UniScratchTest::SetUp();
        std::filesystem::copy_file(ORVAN_DEMO_CONFIG, temp / "vtpxi_api_config.xml");
        // The folder exists but stays empty, which is what leaves the local tree without children.
        // The driver host case points the variable at the host's folder instead.
        std::filesystem::create_directories(root / "dev");
        SetEnv("VTPXI_API_LIBRARY", VTPXI_API_LIBRARY);
        SetEnv("ORVAN_DEVICE_DIR", (root / "dev").c_str());
    }
};

// True when the calls hold the expected ones in this order.
::testing::AssertionResult InOrder(const std::vector<std::string>& calls, const std::vector<std::string>& expected)
{
    // The search goes forward only and other calls may lie between the expected ones: load, get,
    // init satisfies load, init, while init, load does not.
    auto at = calls.begin();
    for (const std::string& call : expected) {
        at = std::find(at, calls.end(), call);
        // This check has to come before the increment, since stepping past the end iterator is
        // undefined.
        if (at == calls.end())
            return ::testing::AssertionFailure() << "missing in order: " << call;
        // Moving past the match makes a repeated entry need a call of its own. The start-up list
        // names "init" twice, so a single init cannot satisfy both.
        ++at;
    }
    return ::testing::AssertionSuccess();
}

TEST_F(ExplorerSystemModelLocal, DemoAndLocalTreesOfTheDemoConfiguration)
{
    // The test keeps its own share of the node, so the recorded calls can still be read after the
    // model has been destroyed.
    auto node = std::make_shared<RecordingLocalNode>();
    auto model = std::make_unique<v2e::SystemModel>(false, node);
    ASSERT_EQ(model->initLocalSystem(), 0);

    // The list covers two passes over the driver. The first forces simulation, reads the boards
    // and enclosures and closes with 1105 and deinit; the second turns simulation off and
    // initialises again. The mode is set before each init, and the first pass is closed before the
    // second begins.
    EXPECT_TRUE(InOrder(node->calls, {
                                         "load",
                                         "get driver/api version",
                                         "set driver/api/config/xml AllowCachedMergeResult = false",
                                         "set driver/api/config/simulation mode = SIMMODE_FORCE",
                                         "init",
                                         "i32 0 1104",
                                         "get BoardListing/BaseEEPROM entries",
                                         "get EnclosureListing/Key2Name Raw",
                                         "get EnclosureListing/Listing Raw",
                                         "get System/Config Path",
                                         "get EnclosureId0 enclosureproperties",
                                         "get BoardID0 boardproperties",
                                         "i32 0 1105",
                                         "deinit",
                                         "set driver/api/config/simulation mode = SIMMODE_OFF",
                                         "init",
                                         "i32 0 1104",
                                         "get System EnclosureCount",
                                         "get driver/api SystemVersions",
                                     }));
    // "1.0.0.00" has no worker pool.
    EXPECT_EQ(std::count(node->calls.begin(), node->calls.end(), "set driver/api/config/thread Enabled = true"), 0);

    EXPECT_EQ(model->apiConfigPath(), (temp / "vtpxi_api_config.xml").string());
    RootNode& demo = model->demoRoot();
    ASSERT_EQ(demo.getChildCount(), 1);
    const auto* enclosure = dynamic_cast<const EnclosureNode*>(demo.getChild(0));
    ASSERT_NE(enclosure, nullptr);
    ASSERT_FALSE(enclosure->lines.empty());
    EXPECT_EQ(enclosure->lines[0], "ORVAN-ENC-17");
    std::vector<std::string> boards;
    // An enclosure also has children that are not board slots. The kind is checked before the cast
    // below, because static_cast itself verifies nothing.
    for (const ModelNode* child : enclosure->children) {
        if (child->nodeKind != NODE_BOARD_SLOT)
            continue;
        const auto* slot = static_cast<const SlotNode*>(child);
        ASSERT_FALSE(slot->lines.empty());
        boards.push_back(slot->lines[0]);
        // The display name the board's document gives, without a suffix.
        EXPECT_EQ(slot->lines[0],
                  xpugi::trim(slot->propertiesDocument.select_node("//BoardInfo/BoardName").node().text().get()));
    }
    // One per board of the configuration, each named after its type.
    pugi::xml_document config;
    ASSERT_TRUE(config.load_file(ORVAN_DEMO_CONFIG));
    std::vector<std::string> names;
    for (const auto& name : config.select_nodes("//SimulatedBoards/*/KEY/DisplayName"))
        names.push_back(name.node().text().get());
    // The tree and the configuration may list the boards in different orders. With both lists
    // sorted, index i names the same board in each, which the prefix comparison below relies on.
    std::sort(names.begin(), names.end());
    std::sort(boards.begin(), boards.end());
    ASSERT_EQ(boards.size(), names.size());
    ASSERT_EQ(names.size(), 7u);
    // A model name is the display name and its variant ("-6-BNC"), or the
    // display name alone for a model without variants (ORVAN-TIMING).
    for (size_t i = 0; i < names.size(); ++i)
        EXPECT_TRUE(boards[i] == names[i] || boards[i].rfind(names[i] + "-", 0) == 0) << boards[i];
    // Seven boards and one caption row make eight.
    EXPECT_EQ(demo.boardTable.size(), 8u);

    EXPECT_EQ(model->localRoot().text, "Local System");
    EXPECT_EQ(model->localRoot().getChildCount(), 0);
    EXPECT_TRUE(model->boardsOpened());

    ASSERT_FALSE(model->versionEntries().empty());
    bool library = false;
    for (const auto& entry : model->versionEntries())
        library = library || entry.description.find("application library") != std::string::npos;
    EXPECT_TRUE(library);
    // Simulated, no driver serves: the kernel driver's row, without version.
    ASSERT_GE(model->versionEntries().size(), 2u);
    EXPECT_EQ(model->versionEntries()[1].fileName, "orvan.sys");
    EXPECT_EQ(model->versionEntries()[1].version, "");

    // The start-up already recorded an "i32 0 1105" and a "deinit". Without clearing, those would
    // satisfy the check below even if the destructor sent nothing.
    node->calls.clear();
    model.reset();
    EXPECT_TRUE(InOrder(node->calls, {"i32 0 1105", "deinit"}));
}

TEST_F(ExplorerSystemModelLocal, ASecondLocalNodeLeavesTheLibraryToTheModel)
{
    v2e::SystemModel model(false);
    ASSERT_EQ(model.initLocalSystem(), 0);
    {
        // The inner scope destroys the second node before the checks, so both its disconnect and
        // its destructor have run by the time the model is asked again.
        orvanet_api::ORVANetLocalClientNode second(1, false);
        // Zero and negative results are both accepted here; only a positive one fails the case.
        EXPECT_LE(second.connect(), 0);
        second.disconnect();
    }
    std::string versions;
    // These two reads go through the model's own wrapper. They would fail if the second node's
    // leaving had closed the library for the model too.
    EXPECT_EQ(model.wrapper().getSystemVersions(versions), 0);
    EXPECT_NE(versions.find("application library"), std::string::npos);
    std::string path;
    EXPECT_EQ(model.wrapper().getApiConfigPath(path), 0);
}

} // namespace

namespace {

// With the driver host serving the demo topology, simulation off finds the
// host's six boards in their enclosure.
TEST_F(ExplorerSystemModelLocal, LocalSystemOfTheDriverHost)
{
    orvand::test::TempFolder folder;
    orvand::test::HostProcess host(folder, orvand::test::DemoTopology());
    ASSERT_TRUE(host.Started()) << host.Log();
    // Replaces the empty device folder from SetUp. It has to happen after the host has started and
    // before the model is initialised.
    SetEnv("ORVAN_DEVICE_DIR", host.Dir().c_str());
    {
        // The model lives in an inner scope so that it is gone before host.Stop() takes the driver
        // side away.
        v2e::SystemModel model(false);
        ASSERT_EQ(model.initLocalSystem(), 0);
        EXPECT_EQ(model.demoRoot().getChildCount(), 1);
        RootNode& local = model.localRoot();
        ASSERT_EQ(local.getChildCount(), 1) << "one enclosure, no orphan";
        const auto* enclosure = dynamic_cast<const EnclosureNode*>(local.getChild(0));
        ASSERT_NE(enclosure, nullptr);
        // The enclosure is the model and serial number of the bridge's record.
        ASSERT_FALSE(enclosure->lines.empty());
        EXPECT_EQ(enclosure->lines[0], "ORVAN-ENC-17");
        EXPECT_EQ(enclosure->serialNumber, "00001711");
        int boards = 0;
        for (const ModelNode* child : enclosure->children) {
            if (child->nodeKind != NODE_BOARD_SLOT)
                continue;
            ++boards;
            EXPECT_EQ(child->simulated, 0);
            EXPECT_EQ(child->systemKind, SYSTEM_LOCAL);
        }
        EXPECT_EQ(boards, 6);
        // Six boards and the caption row make seven.
        EXPECT_EQ(local.boardTable.size(), 7u);
        // The version rows a user reads: the library's build described,
        // the driver named by the host that runs it, with its version.
        const std::vector<v2e::VersionInfo>& versions = model.versionEntries();
        ASSERT_GE(versions.size(), 2u);
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test. The prefix contains the row's own version, so comment and version field have to
        // agree.
        EXPECT_EQ(versions[0].comment.rfind("VANTELIS ORVAN application library " + versions[0].version + " revision ", 0),
                  0u)
            << versions[0].comment;
        EXPECT_NE(versions[0].comment.find(" built "), std::string::npos) << versions[0].comment;
        EXPECT_EQ(versions[1].description, "VANT-ORVAN system driver in the driver host orvand");
        EXPECT_EQ(versions[1].fileName, "orvand");
        EXPECT_FALSE(versions[1].version.empty()) << "read as \"Driver Not Loaded\"";

        // The host's boards become the demo system.
        std::vector<std::string> localNames, demoNames;
        // The names are copied before the switch, so the comparison does not depend on what the
        // switch does to the local tree. The suffix is part of the line and is cut by length: a
        // line of 40 characters with a suffix of 30 leaves the first 10.
        for (const ModelNode* child : enclosure->children)
            if (child->nodeKind == NODE_BOARD_SLOT)
                localNames.push_back(child->lines.at(0).substr(0, child->lines.at(0).size() -
                                                                      static_cast<const SlotNode*>(child)->nameSuffix.size()));
        EXPECT_EQ(model.useLocalSystemAsDemo(), 0);
        ASSERT_EQ(model.demoRoot().getChildCount(), 1);
        for (const ModelNode* child : model.demoRoot().getChild(0)->children)
            if (child->nodeKind == NODE_BOARD_SLOT)
                demoNames.push_back(child->lines.at(0));
        ASSERT_EQ(demoNames.size(), localNames.size());
        // The demo name only has to be the beginning of the local one, so a local name may carry
        // more text. The size check above keeps index i valid in both lists.
        for (size_t i = 0; i < demoNames.size(); ++i)
            EXPECT_EQ(localNames[i].rfind(demoNames[i], 0), 0u) << localNames[i] << " / " << demoNames[i];
    }
    host.Stop();
}

} // namespace
