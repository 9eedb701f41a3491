// The system model's forwarders to the wrapper and the parser, the listing
// loader, the configuration save, the feature set and the board reload.

#include "FakeNode.h"
#include "SystemModel.h"
#include "uni_test_scratch.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using v2e::SystemModel;
using v2e_test::FakeLocalNode;
using Strings = std::vector<std::string>;

class ExplorerModelServices : public UniScratchTest {
protected:
    void SetUp() override
    {
        UniScratchTest::SetUp();
        node = std::make_shared<FakeLocalNode>();
        node->boardCount = 4;
        model = std::make_unique<SystemModel>(false, node);
        model->wrapper().bindNode(node);
        model->wrapper().setOpen(true);
        slot.number = 2;
    }

    std::shared_ptr<FakeLocalNode> node;
    std::unique_ptr<SystemModel> model;
    SlotNode slot{SYSTEM_LOCAL};
};

TEST_F(ExplorerModelServices, WrapperForwarders)
{
    EnclosureNode enclosure(SYSTEM_LOCAL);
    enclosure.encType = 2;
    enclosure.encVersion = 1;
    std::string a, b, c, d;
    int32_t value = 0;
    uint32_t typeId = 0;
    bool flag = false;
    const struct {
        const char* call;  // the first call the fake records
        int nodeResult;
        std::function<int()> run;
        int expected;
    } cases[] = {
        {"get BoardID2 BaseTemp", 0, [&] { return model->getBoardTemperatures(&slot, a, b); }, 0},
        {"get EnclosureId0 enclosureproperties", 9, [&] { return model->getEnclosureProperties(a); }, 9},
        {"geti32 1 1282", 4, [&] { return model->getEepromDataSource(1, value); }, 4},
        {"geti32 2 1282", 6, [&] { return model->getBoardTypeId(2, typeId); }, 6},
        {"i32 1 1028", 5, [&] { return model->restoreBaseEepromBackup(1); }, 5},
        {"i32 1 1029", 5, [&] { return model->restoreConEepromBackup(1); }, 5},
        {"get BoardID1 baseeeprom", 8, [&] { return model->saveBaseEepromToFile(1, temp.string()); }, 8},
        {"get BoardID1 coneeprom", 8, [&] { return model->saveConEepromToFile(1, temp.string()); }, 8},
        {"i32 3 1044", 6, [&] { return model->eraseBaseEeprom(3); }, 6},
        {"get BoardID1 BaseEEPROM", 0, [&] { return model->getBaseEepromInfo(1, a, b, c, d, flag); }, 260803},
        {"get BoardListing/baseeeprom default/<BaseEEPROM  BaseModel='M' BaseVersion='V'/>", 3,
         [&] { return model->configureBaseEeprom(1, "S", "N", "M", "V"); }, 3},
        {"i32 1 1", 258, [&] { return model->setBaseEepromRebase(1, "02000001"); }, 258},
        {"set BoardID2/Base FWUpdate = f.bin", 3002, [&] { return model->updateFirmware(&slot, "f.bin"); }, 3002},
        {"get BoardID1/AiALL AmplifierOffset", 1, [&] { return model->runAmplifierOffsetCheck(1, a); }, 1},
        {"get BoardID1/AiALL Selfjustage", 1, [&] { return model->runSelfJustage(1, a); }, 1},
        {"get BoardID1/AiALL HardwareCheck", 1, [&] { return model->runHardwareCheckAll(1, a); }, 1},
        {"get BoardID1 HardwareCheck", 1, [&] { return model->runHardwareCheckBoard(1, a); }, 1},
        {"get BoardID1/AiALL ThreeWireInternalLineResistance", 1, [&] { return model->runThreeWireCheck(1, a); }, 1},
        {"get virtualboard HardwareCheck", 1, [&] { return model->runHardwareCheck(a); }, 1},
        {"set BoardID1/AIAll AmplifierOffset = 200 ms", 1, [&] { return model->runAmplifierOffset(1); }, 0},
        {"set BoardID1/AIAll Selfjustage = ", 1, [&] { return model->runSelfJustageSet(1); }, 0},
        {"set BoardID1/AIAll ThreeWireInternalLineResistance = ", 1, [&] { return model->runThreeWireCheckSet(1); },
         0},
        {"set BoardID1 HardwareCheck = x", 1, [&] { return model->runHardwareCheckWith(1, "x"); }, 0},
        {"set virtualboard selftest = x", 1, [&] { return model->runSelfTest("x"); }, 0},
        {"i32 3 773", 7, [&] { return model->resetSelfCal(3) * 100 + model->getSelfCalResult(3); }, 7},
        {"i32 0 773", 7, [&] { return model->resetSelfCalAll(1); }, 0},
        {"set EnclosureId0 EncType = 2", 9, [&] { return model->storeEnclosureData(enclosure); }, 303},
        {"setIpConfig 1 10.0.0.2 255.0.0.0", 4,
         [&] { return model->setNodeIpConfig(1, "10.0.0.2", "255.0.0.0"); }, 4},
        {"restartServer", 3, [&] { return model->restartRemoteServer(); }, 3},
        {"rebootSystem", 3, [&] { return model->rebootRemoteSystem(); }, 3},
    };
    node->answer("get BoardID2 ConTemp", 0, "25");
    for (const auto& c : cases) {
        node->calls.clear();
        const std::string key = std::string(c.call).substr(0, std::string(c.call).find(" = "));
        node->answer(key, c.nodeResult, "");
        EXPECT_EQ(c.run(), c.expected) << c.call;
        ASSERT_FALSE(node->calls.empty()) << c.call;
        EXPECT_EQ(node->calls.front(), c.call);
    }
    EXPECT_EQ(model->getBoardCount(), 4);

    // Closed: 5000 from every forwarder, nothing sent; the stored results stay.
    model->wrapper().setOpen(false);
    node->calls.clear();
    for (const auto& c : cases) {
        if (std::string(c.call) == "i32 3 773")
            continue;
        EXPECT_EQ(c.run(), 5000) << c.call;
    }
    EXPECT_EQ(model->getBoardCount(), 5000);
    EXPECT_EQ(model->setBoardFeatureSet(1, 26), 5000);
    EXPECT_EQ(model->getSelfCalResult(3), 7);
    EXPECT_EQ(node->calls, Strings{});
}

TEST_F(ExplorerModelServices, FeatureSetText)
{
    const struct {
        uint32_t featureSet;
        const char* text;
    } cases[] = {{26, "0000001a"}, {4294967295u, "ffffffff"}, {0, "00000000"}};
    for (const auto& c : cases) {
        node->calls.clear();
        EXPECT_EQ(model->setBoardFeatureSet(1, c.featureSet), 0);
        ASSERT_FALSE(node->calls.empty());
        EXPECT_EQ(node->calls.front(),
                  std::string("xml BoardID1/BaseEEPROMSelfCal BoardInfo/SelfCal/FeatureSet = ") + c.text);
    }
}

TEST_F(ExplorerModelServices, ListingsByKind)
{
    node->answer("get EnclosureListing/Key2Name Raw", 0,
                 "<Listing><KEY EncName='01001710'><Name>ORVAN-ENC-17</Name><UserSlotCnt>16</UserSlotCnt>"
                 "<SlotNoOffset>1</SlotNoOffset></KEY><KEY EncName='01000610'><Name>ORVAN-ENC-6</Name>"
                 "<UserSlotCnt>6</UserSlotCnt><SlotNoOffset>1</SlotNoOffset></KEY></Listing>");
    node->answer("get BoardListing/Key2Name Raw", 0,
                 "<Listing><KEY BaseModel='1' BaseVersion='1' ConModel='1' ConVersion='1'><FamilyName>ORVAN</FamilyName>"
                 "<Type>CAN</Type><ConBv>4</ConBv><DisplayName>ORVAN-CAN</DisplayName></KEY></Listing>");
    const auto names = [this] {
        Strings list;
        for (const ModelPickerItem* item : model->getListingItems())
            list.push_back(item->name);
        return list;
    };
    ASSERT_EQ(model->loadListing(1), 0);
    const Strings enclosures = names();
    EXPECT_EQ(enclosures.size(), 2u);
    ASSERT_EQ(model->loadListing(2), 0);
    EXPECT_EQ(names(), enclosures);
    EXPECT_EQ(model->getListingIndex().front(), "All");
    ASSERT_EQ(model->loadListing(3), 0);
    const Strings boards = names();
    EXPECT_EQ(boards.size(), 1u);
    ASSERT_EQ(model->loadListing(4), 0);
    EXPECT_EQ(names(), boards);
    EXPECT_EQ(model->loadListing(5), 0);
    EXPECT_TRUE(model->getListingItems().empty());
}

TEST_F(ExplorerModelServices, ConfigurationSaveAndFolder)
{
    node->answer("get System/Config Path", 0, (temp / "cfg").string());
    std::filesystem::create_directories(temp / "cfg");
    node->answer("get driver/api SystemVersions", 0,
                 "<V><C Description='application library' FileName='a' FilePath='' Version='1' Comment=''/></V>");
    ASSERT_EQ(model->initLocalSystem(), 0);
    EXPECT_EQ(model->getApiConfigDirectory(), (temp / "cfg").generic_string());
    std::vector<v2e::VersionInfo> versions(1);
    EXPECT_EQ(model->appendVersions(versions), 0);
    EXPECT_EQ(versions.size(), 2u);

    model->setModified(true);
    EXPECT_EQ(model->saveApiConfiguration(""), 0);
    EXPECT_FALSE(model->isModified());
    EXPECT_TRUE(std::filesystem::is_regular_file(temp / "cfg" / "vtpxi_api_config.xml"));

    model->setModified(true);
    EXPECT_EQ(model->saveApiConfiguration((temp / "missing" / "x.xml").string()), 7);
    EXPECT_TRUE(model->isModified()) << "a failed write keeps the edits marked";
}

TEST_F(ExplorerModelServices, ReloadBoardInfo)
{
    slot.beyondUserSlots = 1;
    slot.lines = {"before"};
    node->answer("get BoardID2 key", 0, "not xml");
    node->answer("get BoardID2 boardproperties", 9);
    EXPECT_EQ(model->reloadBoardInfo(&slot), 200);
    EXPECT_EQ(slot.lines, Strings{"before"});
    EXPECT_EQ(slot.beyondUserSlots, 0);
    EXPECT_EQ(slot.number, 2);

    slot.nodeKind = NODE_ORPHAN_BOARD;
    node->answer("get BoardID2 key", 0,
                 "<KEY BaseModel='1' BaseVersion='1' ConModel='1' ConVersion='1'><DisplayName>ORVAN-CAN</DisplayName></KEY>");
    node->answer("get BoardID2 boardproperties", 0,
                 "<Properties><BoardInfo><BoardName>ORVAN-CAN-4</BoardName></BoardInfo>"
                 "<ChannelProperties/></Properties>");
    EXPECT_EQ(model->reloadBoardInfo(&slot), 0);
    EXPECT_EQ(slot.number, 2);
    EXPECT_EQ(slot.nodeKind, NODE_ORPHAN_BOARD);
    ASSERT_FALSE(slot.lines.empty());
    EXPECT_EQ(slot.lines[0], "ORVAN-CAN-4");
}

} // namespace
