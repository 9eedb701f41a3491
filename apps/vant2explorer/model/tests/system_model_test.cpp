// The system model's local start-up and tree builder over a scripted local
// node: the worker pool switch, the hardware held by another program, the
// placement of boards in their slots and the firmware warnings.

#include "FakeNode.h"
#include "SystemModel.h"
#include "uni_test_scratch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

using v2e::SystemModel;
using v2e_test::FakeLocalNode;

std::string EnclosureProperties(int userSlots)
{
    return "<Properties><EnclosureInfo><Name>ORVAN-ENC-17</Name><SerialNumber>00001711</SerialNumber>"
           "<UserData>0000</UserData><UserSlotCnt>" +
           std::to_string(userSlots) +
           "</UserSlotCnt><SlotNoOffset>1</SlotNoOffset><EncType>2</EncType><EncVersion>1</EncVersion>"
           "</EnclosureInfo></Properties>";
}

std::string BoardProperties(const std::string& name)
{
    return "<Properties><BoardInfo><BoardName>" + name + "</BoardName><SerialNumber>1</SerialNumber>"
           "</BoardInfo></Properties>";
}

std::string FirmwareCheck(const std::string& installed)
{
    return "<FWCheck InstalledVersion='" + installed + "' LatestVersion='0100' FileName='f.bin'/>";
}

bool Sent(const std::vector<std::string>& calls, const std::string& call)
{
    return std::find(calls.begin(), calls.end(), call) != calls.end();
}

class ExplorerSystemModel : public UniScratchTest {
protected:
    void SetUp() override
    {
        UniScratchTest::SetUp();
        node = std::make_shared<FakeLocalNode>();
        node->boardCount = 0;
        node->answer("get System/Config Path", 0, (temp / "vtpxi_api_config.xml").string());
        node->answer("get driver/api SystemVersions", 0,
                     "<Versions><C1 Description='application library' FileName='a' FilePath='p' "
                     "Version='1.0.0.00' Comment=''/></Versions>");
        node->answer("get driver/api version", 0, "1.0.0.00");
        node->answer("get EnclosureId0 key", 0, "<KEY EncName='01001710'/>");
        node->answer("get EnclosureId1 key", 0, "<KEY EncName='01001710'/>");
    }

    // A model building its trees from the fake node.
    std::unique_ptr<SystemModel> Bound()
    {
        auto model = std::make_unique<SystemModel>(false, node);
        model->wrapper().bindNode(node);
        model->wrapper().setOpen(true);
        return model;
    }

    std::shared_ptr<FakeLocalNode> node;
};

TEST_F(ExplorerSystemModel, WorkerPoolFromVersion24On)
{
    const struct {
        const char* version;
        bool enabled;
    } cases[] = {{"2.4", true}, {"3.0", true}, {"2.4.1.7", true}, {"2.3", false}, {"2", false}, {"x.y", false}};
    for (const auto& c : cases) {
        node->calls.clear();
        node->answer("get driver/api version", 0, c.version);
        {
            SystemModel model(false, node);
            EXPECT_EQ(model.initLocalSystem(), 0) << c.version;
            EXPECT_EQ(model.versionEntries().size(), 1u);
        }
        EXPECT_EQ(Sent(node->calls, "set driver/api/config/thread Enabled = true"), c.enabled) << c.version;
    }
}

TEST_F(ExplorerSystemModel, HardwareInUse)
{
    node->enclosureCount = 1;
    node->answer("get System EnclosureCount", 0, "1");
    node->answer("get EnclosureId0 enclosureproperties", 0, EnclosureProperties(2));

    // Held at the first start: no tree, and no close-all at destruction.
    node->initResults = {1};
    auto model = std::make_unique<SystemModel>(false, node);
    EXPECT_EQ(model->initLocalSystem(), 10);
    EXPECT_EQ(model->localRoot().getChildCount(), 0);
    EXPECT_EQ(model->localRoot().text, "Local System");
    EXPECT_EQ(model->demoRoot().getChildCount(), 0);
    model.reset();
    EXPECT_FALSE(Sent(node->calls, "i32 0 1105"));
    EXPECT_TRUE(Sent(node->calls, "deinit"));

    // Held at the second start: the demo tree only.
    model.reset();
    node->calls.clear();
    node->initResults = {0, 1};
    model = std::make_unique<SystemModel>(false, node);
    EXPECT_EQ(model->initLocalSystem(), 10);
    EXPECT_EQ(model->demoRoot().getChildCount(), 1);
    EXPECT_EQ(model->localRoot().getChildCount(), 0);
    EXPECT_EQ(model->localRoot().text, "Local System");

    // Any other refused first start ends the start-up at once.
    model.reset();
    node->calls.clear();
    node->initResults = {7};
    model = std::make_unique<SystemModel>(false, node);
    EXPECT_EQ(model->initLocalSystem(), 7);
    EXPECT_FALSE(Sent(node->calls, "i32 0 1104"));
    EXPECT_EQ(std::count(node->calls.begin(), node->calls.end(), "init"), 1);

    // No library: 2 before anything is sent.
    model.reset();
    node->calls.clear();
    node->loadLevel = 0;
    model = std::make_unique<SystemModel>(false, node);
    EXPECT_EQ(model->initLocalSystem(), 2);
    EXPECT_EQ(node->calls, std::vector<std::string>{"load"});
    EXPECT_TRUE(model->wrapper().isOpen());
}

TEST_F(ExplorerSystemModel, FailedConfigPathOrDemoTreeStillStartsTheLocalSystem)
{
    const struct {
        const char* what;
        bool pathFails;
        int expected;
    } cases[] = {{"no configuration path", true, 4}, {"demo tree refused", false, 1000}};
    for (const auto& c : cases) {
        node->calls.clear();
        node->answer("get System/Config Path", c.pathFails ? 9 : 0, (temp / "vtpxi_api_config.xml").string());
        node->answer("get System EnclosureCount", 0, "1");
        node->answer("get EnclosureId0 enclosureproperties", 0, c.pathFails ? EnclosureProperties(2) : "<x/>");
        SystemModel model(false, node);
        EXPECT_EQ(model.initLocalSystem(), c.expected) << c.what;
        const auto& calls = node->calls;
        const auto off = std::find(calls.begin(), calls.end(),
                                   "set driver/api/config/simulation mode = SIMMODE_OFF");
        ASSERT_NE(off, calls.end()) << c.what;
        EXPECT_EQ(std::count(calls.begin(), calls.end(), "init"), 2) << c.what;
        EXPECT_NE(std::find(calls.begin(), off, "i32 0 1105"), off) << c.what;
        EXPECT_NE(std::find(off, calls.end(), "i32 0 1104"), calls.end()) << c.what;
    }
}

TEST_F(ExplorerSystemModel, BoardPlacement)
{
    const struct {
        const char* what;
        int enclosures;
        const char* chassis;
        const char* slot;
        int enclosureChild;  // -1: an orphan under the root
    } cases[] = {
        {"first slot", 1, "0", "2", 1},
        {"third slot", 1, "0", "4", 3},
        {"slot number 1", 1, "0", "1", -1},
        {"slot beyond the children", 1, "0", "40", -1},
        {"chassis beyond the enclosures", 1, "1", "2", -1},
        {"chassis unknown", 1, "", "2", -1},
        {"no enclosures", 0, "0", "2", -1},
    };
    for (const auto& c : cases) {
        node->boardCount = 2;
        node->answer("get System EnclosureCount", 0, std::to_string(c.enclosures));
        node->answer("get EnclosureId0 enclosureproperties", 0, EnclosureProperties(8));
        for (const char* board : {"BoardID0", "BoardID1"}) {
            node->answer(std::string("get ") + board + " boardproperties", 0, BoardProperties(board));
            node->answer(std::string("get ") + board + " chassisno", 0, c.chassis);
            node->answer(std::string("get ") + board + " slotno", 0, c.slot);
            node->answer(std::string("get ") + board + "/Base FWCheck", 0, FirmwareCheck("0000"));
        }
        // The second board always sits in slot 3 of the first enclosure.
        node->answer("get BoardID1 chassisno", 0, "0");
        node->answer("get BoardID1 slotno", 0, "3");
        auto model = Bound();
        ASSERT_EQ(model->buildSystemTree(SYSTEM_LOCAL), 0) << c.what;
        RootNode& root = model->localRoot();
        EXPECT_EQ(model->enclosureCount(), c.enclosures);
        EXPECT_EQ(root.boardTable.size(), 3u) << c.what;
        const SlotNode* placed = nullptr;
        if (c.enclosureChild >= 0) {
            ASSERT_EQ(root.getChildCount(), 1) << c.what;
            placed = dynamic_cast<const SlotNode*>(root.getChild(0)->getChild(c.enclosureChild));
            ASSERT_NE(placed, nullptr);
            EXPECT_EQ(placed->nodeKind, NODE_BOARD_SLOT) << c.what;
        } else {
            const int orphans = c.enclosures == 0 ? 2 : 1;
            ASSERT_EQ(root.getChildCount(), c.enclosures + orphans) << c.what;
            placed = dynamic_cast<const SlotNode*>(root.getChild(c.enclosures));
            ASSERT_NE(placed, nullptr);
            EXPECT_EQ(placed->nodeKind, NODE_ORPHAN_BOARD) << c.what;
            EXPECT_EQ(placed->parent, &root);
        }
        EXPECT_EQ(placed->number, 0) << c.what;
        EXPECT_EQ(placed->systemKind, SYSTEM_LOCAL);
        if (c.enclosures == 1) {
            const auto* second = dynamic_cast<const SlotNode*>(root.getChild(0)->getChild(2));
            ASSERT_NE(second, nullptr);
            EXPECT_EQ(second->number, 1) << c.what;
        }
    }

    // A failing enclosure request empties the root and answers its code.
    node->answer("get System EnclosureCount", 0, "2");
    node->answer("get EnclosureId1 enclosureproperties", 312);
    auto model = Bound();
    EXPECT_EQ(model->buildSystemTree(SYSTEM_DEMO), 312);
    EXPECT_EQ(model->demoRoot().getChildCount(), 0);
    EXPECT_EQ(model->demoRoot().text, "Demo System");
    EXPECT_EQ(model->buildSystemTree(7), 1);
}

TEST_F(ExplorerSystemModel, FirmwareWarnings)
{
    const struct {
        int result;
        const char* installed;
        const char* suffix;
    } cases[] = {
        {-260902, "0123", "  [WARNING: Firmware newer.]"},
        {-260901, "0123", "  [WARNING: Firmware old.]"},
        {0, "D000", "  [WARNING: Firmware Unknown.]"},
        {0, "0123", ""},
        {7, "0123", "  [WARNING: Firmware Unknown.]"},
    };
    for (const auto& c : cases) {
        node->boardCount = 1;
        node->answer("get System EnclosureCount", 0, "0");
        node->answer("get BoardID0 boardproperties", 0, BoardProperties("B"));
        node->answer("get BoardID0/Base FWCheck", c.result, FirmwareCheck(c.installed));
        auto model = Bound();
        ASSERT_EQ(model->buildSystemTree(SYSTEM_LOCAL), 0);
        ASSERT_EQ(model->localRoot().getChildCount(), 1);
        const auto* slot = dynamic_cast<const SlotNode*>(model->localRoot().getChild(0));
        ASSERT_NE(slot, nullptr);
        EXPECT_EQ(slot->nameSuffix, c.suffix) << c.result << " " << c.installed;
        EXPECT_EQ(v2e::firmwareWarning(c.result, c.installed), c.suffix);
    }
}

} // namespace

namespace {

TEST(ExplorerNodeRecord, ClearRules)
{
    ORVANNode record;
    record.simulation = record.occupied = true;
    record.syncState = record.nodeState = 3;
    record.name = record.apiVersion = record.driverVersion = record.enclosureDriverVersion = "x";
    record.serverVersion = record.firmwareVersion = record.netMask = record.address = "x";
    record.nodeId = 4;
    record.enclosures.resize(2);
    record.clear();
    EXPECT_FALSE(record.simulation || record.occupied);
    EXPECT_EQ(record.syncState + record.nodeState, 0);
    EXPECT_EQ(record.name + record.apiVersion + record.driverVersion + record.enclosureDriverVersion +
                  record.serverVersion + record.firmwareVersion + record.netMask + record.address,
              "");
    EXPECT_EQ(record.nodeId, static_cast<uint32_t>(-1));
    EXPECT_TRUE(record.enclosures.empty());

    NodeEnclosureInfo enclosure;
    enclosure.enclosureIndex = 2;
    enclosure.slotCount = 3;
    enclosure.serialNumber = enclosure.enclosureName = enclosure.enclosureProperties = enclosure.enclosureKey = "x";
    enclosure.boards.resize(3);
    enclosure.boards[1].boardIndex = 5;
    enclosure.boards[1].boardName = "B";
    EXPECT_EQ(enclosure.boards[0].boardIndex, -1) << "a position without a board";
    EXPECT_EQ(enclosure.boards[2].boardName, "");
    enclosure.clear();
    EXPECT_EQ(enclosure.enclosureIndex, -1);
    EXPECT_EQ(enclosure.slotCount, 0);
    EXPECT_EQ(enclosure.serialNumber + enclosure.enclosureName + enclosure.enclosureProperties + enclosure.enclosureKey,
              "");
    EXPECT_TRUE(enclosure.boards.empty());

    NodeBoardInfo board;
    board.boardIndex = 1;
    board.firmwareCheckResult = -260901;
    board.baseTemperature = board.firmware = board.boardKey = board.spare = "x";
    board.clear();
    EXPECT_EQ(board.boardIndex, -1);
    EXPECT_EQ(board.firmwareCheckResult, 0);
    EXPECT_EQ(board.baseTemperature + board.firmware + board.boardKey + board.spare, "");
}

} // namespace
