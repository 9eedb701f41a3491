// The demo system edited through the model on the built device API with
// the demo configuration, after the local start-up; each case in a process
// of its own.

#include "SystemModel.h"
#include "uni_test_scratch.h"

#include <gtest/gtest.h>

#include <pugixml.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

using Strings = std::vector<std::string>;

class ExplorerDemoEditing : public UniScratchTest {
public:
    void SetUp() override
    {
        UniScratchTest::SetUp();
        std::filesystem::copy_file(ORVAN_DEMO_CONFIG, temp / "vtpxi_api_config.xml");
        std::filesystem::create_directories(root / "dev");
        SetEnv("VTPXI_API_LIBRARY", VTPXI_API_LIBRARY);
        SetEnv("ORVAN_DEVICE_DIR", (root / "dev").c_str());
        model = std::make_unique<v2e::SystemModel>(false);
        ASSERT_EQ(model->initLocalSystem(), 0);
    }

    void TearDown() override
    {
        model.reset();
        UniScratchTest::TearDown();
    }

    // A copy: the next listing load deletes the pick list's items.
    std::unique_ptr<EnclosureListItem> Enclosure(const std::string& name)
    {
        EXPECT_EQ(model->loadListing(1), 0);
        for (const ModelPickerItem* item : model->getListingItems())
            if (item->name == name)
                return std::make_unique<EnclosureListItem>(*static_cast<const EnclosureListItem*>(item));
        return nullptr;
    }

    // First lines of the root's enclosures and of their boards.
    Strings Names(const RootNode& root)
    {
        Strings names;
        for (const ModelNode* enclosure : root.children) {
            names.push_back(enclosure->lines.empty() ? "" : enclosure->lines[0]);
            for (const ModelNode* slot : enclosure->children)
                if (slot->nodeKind == NODE_BOARD_SLOT && !slot->lines.empty())
                    names.push_back(slot->lines[0]);
        }
        return names;
    }

    std::unique_ptr<v2e::SystemModel> model;
};

TEST_F(ExplorerDemoEditing, EnclosuresFromTheVirtualTarget)
{
    RootNode& demo = model->demoRoot();
    const int count = model->enclosureCount();
    const std::unique_ptr<EnclosureListItem> six = Enclosure("ORVAN-ENC-6");
    ASSERT_NE(six, nullptr);
    EnclosureNode* added = nullptr;
    EXPECT_EQ(model->addSimulatedEnclosure(&demo, *six, added), 0);
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(model->enclosureCount(), count + 1);
    ASSERT_EQ(demo.getChildCount(), 2);
    EXPECT_EQ(added->lines, Strings{"ORVAN-ENC-6"});
    EXPECT_EQ(added->userSlotCount, six->slotCount);
    EXPECT_EQ(added->number, 1);
    EXPECT_GT(added->getChildCount(), added->firstSlotChild);

    const std::unique_ptr<EnclosureListItem> seventeen = Enclosure("ORVAN-ENC-17");
    ASSERT_NE(seventeen, nullptr);
    EXPECT_EQ(model->changeSimulatedEnclosure(added, *seventeen), 0);
    EXPECT_EQ(added->lines, Strings{"ORVAN-ENC-17"});
    EXPECT_EQ(added->userSlotCount, seventeen->slotCount);

    EnclosureNode* third = nullptr;
    EXPECT_EQ(model->addSimulatedEnclosure(&demo, *six, third), 0);
    ASSERT_EQ(demo.getChildCount(), 3);
    EXPECT_EQ(model->removeEnclosure(&demo, 0), 0);
    ASSERT_EQ(demo.getChildCount(), 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(demo.getChild(i)->position, i);
        EXPECT_EQ(demo.getChild(i)->number, i);
    }
}

// Every board type of the pick list placed into an empty slot: the slot
// shows the virtual board's details of that type (the documents of its
// listing key, whatever the local system found), and clearing empties it.
TEST_F(ExplorerDemoEditing, BoardsPlacedAndCleared)
{
    RootNode& demo = model->demoRoot();
    auto* enclosure = dynamic_cast<EnclosureNode*>(demo.getChild(0));
    ASSERT_NE(enclosure, nullptr);
    SlotNode* empty = nullptr;
    for (size_t i = static_cast<size_t>(enclosure->firstSlotChild); i < enclosure->children.size() && !empty; ++i)
        if (enclosure->children[i]->nodeKind == NODE_EMPTY_SLOT)
            empty = dynamic_cast<SlotNode*>(enclosure->children[i]);
    ASSERT_NE(empty, nullptr);
    ASSERT_EQ(model->loadListing(3), 0);
    std::vector<BoardListItem> boards;
    for (const ModelPickerItem* item : model->getListingItems())
        boards.push_back(*static_cast<const BoardListItem*>(item));
    ASSERT_GT(boards.size(), 10u);
    for (const BoardListItem& board : boards) {
        SCOPED_TRACE(board.name);
        pugi::xml_document key;
        ASSERT_TRUE(key.load_string(board.key.c_str())) << board.key;
        EXPECT_EQ(model->addSimulatedBoard(empty, board), 0);
        EXPECT_EQ(empty->nodeKind, NODE_BOARD_SLOT);
        ASSERT_EQ(empty->lines.size(), 1u);
        EXPECT_EQ(empty->lines[0].rfind(board.name, 0), 0u) << empty->lines[0];
        EXPECT_EQ(empty->key, board.key);
        EXPECT_EQ(empty->baseModel, key.document_element().attribute("BaseModel").value());
        Strings details;
        for (const ModelNode* child : empty->children)
            details.push_back(child->text);
        // The power boards list the channel modules their channels take.
        if (empty->baseModel == "02000009")
            EXPECT_EQ(details, (Strings{"BoardInfo", "BoardFeatures", "ChannelModuleList", "BoardLocation",
                                        "ChannelProperties"}));
        else
            EXPECT_EQ(details, (Strings{"BoardInfo", "BoardFeatures", "BoardLocation", "ChannelProperties"}));
        pugi::xml_document firmware;
        EXPECT_TRUE(firmware.load_string(empty->firmwareCheckText.c_str())) << empty->firmwareCheckText;
        EXPECT_TRUE(firmware.child("Firmware").attribute("InstalledVersion")) << empty->firmwareCheckText;
    }
    EXPECT_EQ(model->clearSlot(empty), 0);
    EXPECT_EQ(empty->nodeKind, NODE_EMPTY_SLOT);
    EXPECT_TRUE(empty->lines.empty() || empty->lines[0].rfind(boards.back().name, 0) != 0);
}

// The report of the demo system: the caption line, then one line per board
// of the demo tree, each beginning with that board's name.
TEST_F(ExplorerDemoEditing, ReportOfTheDemoSystem)
{
    Strings boards = Names(model->demoRoot());
    ASSERT_EQ(boards.size(), 8u) << "one enclosure and seven boards";
    boards.erase(boards.begin());
    const auto file = temp / "report.txt";
    ASSERT_EQ(model->saveSystemReport(file.string(), SYSTEM_DEMO, false), 0);
    std::ifstream in(file);
    Strings lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    ASSERT_EQ(lines.size(), boards.size() + 1);
    EXPECT_EQ(lines[0], "Board Name; Base Serial; Base Cal Date; Con Serial; ");
    // The report lists the boards in board order, the tree in slot order (the
    // timing board, board 6, sits in the first slot).
    std::sort(lines.begin() + 1, lines.end());
    std::sort(boards.begin(), boards.end());
    for (size_t i = 0; i < boards.size(); ++i) {
        EXPECT_EQ(lines[i + 1].rfind(boards[i] + "; ", 0), 0u) << lines[i + 1];
        EXPECT_EQ(std::count(lines[i + 1].begin(), lines[i + 1].end(), ';'), 4) << lines[i + 1];
    }
}

// "AIn module" for each channel of a board slot that carries a channel
// module (NONE for a channel without one).
Strings Modules(const ModelNode& slot)
{
    Strings modules;
    for (const ModelNode* detail : slot.children)
        if (detail->text == "ChannelProperties")
            for (const ModelNode* channel : detail->children)
                for (const ModelNode* module : channel->children)
                    if (module->text == "ChannelModule" && !module->lines.empty())
                        modules.push_back(channel->text + " " + module->lines.back());
    return modules;
}

// The "ChannelModules" of each board entry of a demo file that has them.
Strings FileModules(const pugi::xml_document& file)
{
    Strings modules;
    for (const pugi::xml_node entry : file.document_element().child("SimulatedBoards").children())
        for (const pugi::xml_node module : entry.child("ChannelModules").children())
            modules.push_back(std::string(entry.name()) + " " + module.name() + " " + module.child_value());
    return modules;
}

// Each board of a demo tree: slot position, serial numbers of the board and
// its connector panel, and the "SlotNo" and "SerialNumber" of its
// properties document; its "BoardID" apart.
struct Identity {
    Strings boards;
    Strings boardIds;
    Strings modules;  // "slot N AIn module" for each channel that carries one
};
Identity Identities(const RootNode& root)
{
    Identity identity;
    for (const ModelNode* enclosure : root.children)
        for (const ModelNode* child : enclosure->children) {
            const auto* slot = dynamic_cast<const SlotNode*>(child);
            if (!slot || slot->nodeKind != NODE_BOARD_SLOT)
                continue;
            const pugi::xml_node system = slot->propertiesDocument.document_element().child("SystemInfo");
            const pugi::xml_node info = slot->propertiesDocument.document_element().child("BoardInfo");
            identity.boards.push_back("slot " + std::to_string(slot->position) + " serial " + slot->serialNumber +
                                      " panel " + slot->conPanelSerial + " SlotNo " + system.child_value("SlotNo") +
                                      " SerialNumber " + info.child_value("SerialNumber"));
            identity.boardIds.push_back(system.child_value("BoardID"));
            for (const std::string& module : Modules(*slot))
                identity.modules.push_back("slot " + std::to_string(slot->position) + " " + module);
        }
    return identity;
}

// A demo file saved from the tree of the running simulation and loaded
// again keeps every board's serial numbers, slot and slot number; each
// board's "BoardID" is its place among the file's board entries, the
// number the simulation gives it when it runs that file.
TEST_F(ExplorerDemoEditing, ADemoFileKeepsEachBoardsSerialSlotAndIdentity)
{
    const Identity before = Identities(model->demoRoot());
    ASSERT_EQ(before.boards.size(), 7u);
    EXPECT_EQ(before.boards[0], "slot 2 serial 10000007 panel 20000007 SlotNo 3 SerialNumber 10000007");
    const auto file = temp / "identity.xml";
    ASSERT_EQ(model->saveDemoSystem(file.string()), 0);
    pugi::xml_document saved;
    ASSERT_TRUE(saved.load_file(file.c_str()));
    Strings serials;
    for (const pugi::xml_node entry : saved.document_element().child("SimulatedBoards").children())
        if (std::string(entry.name()).rfind("ID", 0) == 0)
            serials.push_back(entry.child_value("SerialNumber"));
    ASSERT_EQ(serials.size(), 7u);

    // The power board's channel modules go into the file with it.
    EXPECT_EQ(before.modules, (Strings{"slot 4 AI0 ORVAN-POWER-SUB-CUR-20A-1", "slot 4 AI1 ORVAN-POWER-SUB-CUR-2A-1",
                                       "slot 4 AI2 ORVAN-POWER-SUB-10V-1", "slot 4 AI3 ORVAN-POWER-SUB-600V-1"}));
    const Strings fileModules = FileModules(saved);
    EXPECT_EQ(fileModules.size(), 4u);

    ASSERT_EQ(model->loadDemoSystem(file.string()), 0);
    const Identity after = Identities(model->demoRoot());
    EXPECT_EQ(after.modules, before.modules);
    EXPECT_EQ(after.boards, before.boards);
    ASSERT_EQ(after.boardIds.size(), before.boards.size());
    for (size_t i = 0; i < after.boardIds.size(); ++i) {
        const std::string serial = before.boards[i].substr(before.boards[i].find("serial ") + 7, 8);
        const auto entry = std::find_if(serials.begin(), serials.end(), [&](const std::string& text) {
            return text.find(serial) != std::string::npos;
        });
        ASSERT_NE(entry, serials.end()) << serial;
        EXPECT_EQ(after.boardIds[i], std::to_string(entry - serials.begin())) << serial;
    }

    // The loaded tree saved again writes the same modules, not "NONE".
    const auto again = temp / "again.xml";
    ASSERT_EQ(model->saveDemoSystem(again.string()), 0);
    pugi::xml_document resaved;
    ASSERT_TRUE(resaved.load_file(again.c_str()));
    EXPECT_EQ(FileModules(resaved), fileModules);

    // A power board placed after the load has no modules of the boards
    // loaded before it.
    auto* enclosure = dynamic_cast<EnclosureNode*>(model->demoRoot().getChild(0));
    ASSERT_NE(enclosure, nullptr);
    SlotNode* empty = nullptr;
    for (ModelNode* child : enclosure->children)
        if (child->nodeKind == NODE_EMPTY_SLOT && !empty)
            empty = dynamic_cast<SlotNode*>(child);
    ASSERT_NE(empty, nullptr);
    ASSERT_EQ(model->loadListing(3), 0);
    const BoardListItem* power = nullptr;
    for (const ModelPickerItem* item : model->getListingItems())
        if (static_cast<const BoardListItem*>(item)->key.find("BaseModel=\"02000009\"") != std::string::npos)
            power = static_cast<const BoardListItem*>(item);
    ASSERT_NE(power, nullptr);
    ASSERT_EQ(model->addSimulatedBoard(empty, *power), 0);
    EXPECT_EQ(Modules(*empty), (Strings{"AI0 NONE", "AI1 NONE", "AI2 NONE", "AI3 NONE"}));
}

TEST_F(ExplorerDemoEditing, DemoFiles)
{
    const Strings before = Names(model->demoRoot());
    ASSERT_EQ(before.size(), 8u) << "one enclosure and seven boards";
    const auto file = temp / "demo.xml";
    ASSERT_EQ(model->saveDemoSystem(file.string()), 0);
    ASSERT_TRUE(std::filesystem::is_regular_file(file));
    EXPECT_EQ(model->loadDemoSystem(file.string()), 0);
    const Strings after = Names(model->demoRoot());
    ASSERT_EQ(after.size(), before.size());
    EXPECT_EQ(after[0], before[0]);
    for (size_t i = 1; i < after.size(); ++i)
        EXPECT_EQ(before[i].rfind(after[i], 0), 0u) << before[i] << " / " << after[i];

    EXPECT_EQ(model->saveDemoSystem(""), 0);
    EXPECT_EQ(model->saveDemoSystem((temp / "missing" / "d.xml").string()), 7);

    std::ofstream(temp / "text.xml") << "not xml";
    std::ofstream(temp / "none.xml") << "<Simulation><SimulatedEnclosures/><SimulatedBoards/></Simulation>";
    for (const char* name : {"absent.xml", "text.xml", "none.xml"}) {
        EXPECT_EQ(model->loadDemoSystem((temp / name).string()), 1002) << name;
        EXPECT_EQ(model->demoRoot().getChildCount(), 0) << name;
    }

    // The local tree is empty: nothing changes.
    ASSERT_EQ(model->loadDemoSystem(file.string()), 0);
    const Strings loaded = Names(model->demoRoot());
    EXPECT_EQ(model->useLocalSystemAsDemo(), 0);
    EXPECT_EQ(Names(model->demoRoot()), loaded);
}

} // namespace
