// The board feature model read from property documents, the board
// configuration dialog on the simulated CAN board, and the channel-module
// choice of a tree entry.

#include "BoardConfigFeatures.h"
#include "CBoardConfigDialog.h"
#include "CChannelModulesDialog.h"
#include "CHwTools.h"
#include "ServiceFixture.h"

#include <QComboBox>
#include <QPushButton>
#include <QTableWidget>

#include <pugixml.hpp>

#include <map>

namespace {

using service_test::ServiceDialogTest;
using Strings = std::vector<std::string>;

pugi::xml_document parsed(const std::string& text)
{
    pugi::xml_document document;
    EXPECT_TRUE(document.load_string(text.c_str())) << text;
    return document;
}

std::string properties(const std::string& featureSet, const std::string& items, const std::string& attributes = "")
{
    return "<Properties" + attributes + "><BoardInfo><BaseBoard><SelfCal><FeatureSet>" + featureSet +
           "</FeatureSet></SelfCal></BaseBoard><FeatureList>" + items + "</FeatureList></BoardInfo></Properties>";
}

// "name(mask): value=text, ..." per feature.
Strings describe(const BoardConfigFeatures& model)
{
    Strings lines;
    for (const BoardConfigFeature& feature : model.getFeatures()) {
        char head[64];
        std::snprintf(head, sizeof head, "(%X):", feature.mask);
        std::string line = feature.name + head;
        for (const BoardConfigFeatureValue& value : feature.getValues()) {
            char text[32];
            std::snprintf(text, sizeof text, " %X/%X=", value.mask, value.value);
            line += text + value.name;
        }
        lines.push_back(line);
    }
    return lines;
}

TEST(BoardFeatureModel, ReadFromPropertyDocuments)
{
    const std::string items =
        "<FeatureItem Name='Term' Mask='0x03'><FeatureValue Value='0'> Off </FeatureValue>"
        "<FeatureValue Value='1'>On</FeatureValue><FeatureValue Value='3' Visible='false'>Both</FeatureValue>"
        "</FeatureItem>"
        "<FeatureItem Name='Fd' Mask='0C' Visible='FALSE'><FeatureValue Value='0x04'>FD</FeatureValue></FeatureItem>"
        "<FeatureItem Name='Empty' Mask='0x0C'><FeatureValue Value='4' Visible='False'>X</FeatureValue></FeatureItem>";
    const struct {
        const char* name;
        std::string document;
        bool showHidden;
        Strings features;
        uint32_t featureSet;
        bool hasFeatures;
    } cases[] = {
        {"hidden left out", properties("10", items), false, {"Term(3): 3/0=Off 3/1=On", "Empty(C):"}, 16, true},
        {"hidden listed", properties("0x1F", items), true,
         {"Term(3): 3/0=Off 3/1=On 3/3=Both", "Fd(C): C/4=FD", "Empty(C): C/4=X"}, 31, true},
        {"all items hidden", properties("5", "<FeatureItem Name='A' Mask='1' Visible='false'/>"), false, {}, 5, false},
        {"no feature list", "<Properties><BoardInfo/></Properties>", true, {}, 0, false},
        {"no document", "<Other/>", true, {}, 0, false},
        {"set with a tail", properties("1Fz3", ""), false, {}, 31, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const pugi::xml_document document = parsed(c.document);
        const BoardConfigFeatures model(document, c.showHidden);
        EXPECT_EQ(describe(model), c.features);
        EXPECT_EQ(model.getFeatureSet(), c.featureSet);
        EXPECT_EQ(model.hasFeatures(), c.hasFeatures);
    }

    const struct {
        const char* attributes;
        uint32_t boardId;
    } ids[] = {{" BoardID='0x10'", 16}, {" BoardID='12'", 12}, {"", 0}};
    for (const auto& id : ids) {
        BoardConfigFeatures model(false);
        model.readBoardId(parsed(properties("0", "", id.attributes)));
        EXPECT_EQ(model.getBoardId(), id.boardId) << id.attributes;
    }
    EXPECT_EQ(BoardConfigFeatureValue{}.name, "unused feature");
}

TEST(BoardFeatureModel, ApplyValue)
{
    const pugi::xml_document document = parsed(properties("0x000000F5", ""));
    const struct {
        const char* name;
        std::vector<BoardConfigFeatureValue> applied;
        uint32_t featureSet;
    } cases[] = {
        {"inside the mask", {{0x0C, 0x08, "x"}}, 0xF9},
        {"bits outside the mask", {{0x0C, 0x10, "x"}}, 0xF5},
        {"the default value", {BoardConfigFeatureValue{}}, 0xF5},
        {"overlapping masks, the lower row wins", {{0x0F, 0x03, "a"}, {0x0C, 0x08, "b"}}, 0xFB},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BoardConfigFeatures model(document, false);
        for (const BoardConfigFeatureValue& value : c.applied)
            model.applyValue(value);
        EXPECT_EQ(model.getFeatureSet(), c.featureSet);
    }
    EXPECT_TRUE((BoardConfigFeatureValue{0x0C, 0x04, ""}.isSetIn(0xF5)));
    EXPECT_FALSE((BoardConfigFeatureValue{0x0C, 0x08, ""}.isSetIn(0xF5)));
}

TEST(BoardFeatureModel, ValueInAVariant)
{
    qRegisterMetaType<BoardConfigFeatureValue>("BoardConfigFeatureValue");
    EXPECT_EQ(QMetaType::fromName("BoardConfigFeatureValue"), QMetaType::fromType<BoardConfigFeatureValue>());
    const BoardConfigFeatureValue value{0x30, 0x10, "Open Drain"};
    const BoardConfigFeatureValue back = featureValueOf(QVariant::fromValue(value));
    EXPECT_EQ(back.mask, 0x30u);
    EXPECT_EQ(back.value, 0x10u);
    EXPECT_EQ(back.name, "Open Drain");
    const BoardConfigFeatureValue fromText = featureValueOf(QVariant(QString("0x10")));
    EXPECT_EQ(fromText.mask, 0u);
    EXPECT_EQ(fromText.value, 0u);
    EXPECT_EQ(fromText.name, "unused feature");
}

class BoardConfiguration : public ServiceDialogTest {
protected:
    // The CAN board of the local system: its model lists features.
    SlotNode* canBoard()
    {
        EnclosureNode* enclosure = firstEnclosure(model->localRoot());
        if (!enclosure)
            return nullptr;
        for (SlotNode* slot : boardSlots(*enclosure))
            if (slot->baseModel == "03167409")
                return slot;
        return nullptr;
    }
    static QStringList combos(CBoardConfigDialog& dialog, QStringList* current = nullptr)
    {
        auto* table = dialog.findChild<QTableWidget*>("m_feature_table");
        QStringList rows;
        for (int r = 0; r < table->rowCount(); ++r) {
            auto* combo = qobject_cast<QComboBox*>(table->cellWidget(r, 1));
            QString row = table->item(r, 0)->text() + ":";
            for (int i = 0; combo && i < combo->count(); ++i)
                row += " " + combo->itemText(i);
            rows << row;
            if (current)
                *current << (combo ? combo->currentText() : QString());
        }
        return rows;
    }
};

TEST_F(BoardConfiguration, MadeNodeShowsTheMatchingValues)
{
    startModel(false);
    SlotNode slot(SYSTEM_DEMO);
    slot.nodeKind = NODE_BOARD_SLOT;
    // Set 0x5: the first feature's values 1 and 5 both match (the last
    // wins); nothing of the second feature matches (the first stays).
    ASSERT_TRUE(slot.loadPropertiesDocument(properties(
        "0x5",
        "<FeatureItem Name='A' Mask='0x0F'><FeatureValue Value='0'>zero</FeatureValue>"
        "<FeatureValue Value='5'>five</FeatureValue><FeatureValue Value='5'>five again</FeatureValue>"
        "<FeatureValue Value='7'>seven</FeatureValue></FeatureItem>"
        "<FeatureItem Name='B' Mask='0x30'><FeatureValue Value='0x10'>one</FeatureValue>"
        "<FeatureValue Value='0x20'>two</FeatureValue></FeatureItem>"
        "<FeatureItem Name='C' Mask='0x40'><FeatureValue Value='0x40' Visible='false'>on</FeatureValue></FeatureItem>")));
    CBoardConfigDialog dialog(nullptr);
    ASSERT_TRUE(dialog.init(model.get(), &slot));
    QStringList current;
    EXPECT_EQ(combos(dialog, &current), (QStringList{"A: zero five five again seven", "B: one two", "C:"}));
    EXPECT_EQ(current, (QStringList{"five again", "one", ""}));
    auto* table = dialog.findChild<QTableWidget*>("m_feature_table");
    EXPECT_EQ(table->horizontalHeaderItem(0)->text(), "Feature Name");
    EXPECT_EQ(table->horizontalHeaderItem(1)->text(), "Value");
    EXPECT_EQ(dialog.windowTitle(), "Board Configuration");

    // With the extended features on, the hidden value is offered too.
    v2e::SystemModel extended(true);
    CBoardConfigDialog full(nullptr);
    ASSERT_TRUE(full.init(&extended, &slot));
    EXPECT_EQ(combos(full).back(), "C: on");

    // Not a slot: nothing to show.
    EnclosureNode enclosure(SYSTEM_DEMO);
    CBoardConfigDialog other(nullptr);
    EXPECT_FALSE(other.init(model.get(), &enclosure));
    CHwTools tools;
    EXPECT_FALSE(tools.showBoardConfigDialog(nullptr, &enclosure, model.get()));
}

TEST_F(BoardConfiguration, ApplyWritesTheSlotsOwnBoard)
{
    startModel(true);
    SlotNode* slot = canBoard();
    ASSERT_NE(slot, nullptr) << "the demo topology holds the CAN board";
    ASSERT_NE(slot->number, 0) << "the properties document names no board; the slot's own number is used";
    ASSERT_TRUE(slot->hasBoardConfig(false));
    const std::string boardText = std::to_string(slot->number);
    {
        CBoardConfigDialog dialog(nullptr);
        ASSERT_TRUE(dialog.init(model.get(), slot));
        QStringList current;
        EXPECT_EQ(combos(dialog, &current), (QStringList{"Bus Termination: None 120 Ohm on channels 1 and 2"}));
        EXPECT_EQ(current, QStringList{"None"});
        // Cancel writes nothing.
        dialog.findChild<QPushButton*>("m_Btn_Cancel")->click();
        EXPECT_EQ(dialog.result(), 0);
        EXPECT_EQ(node->calls(), Strings{});
    }
    // The board starts afresh on 1056; its answer is scripted here, so the
    // case does not hang on how the driver host reopens a board.
    node->script("i32 " + boardText + " 1056", {0, ""});
    CBoardConfigDialog dialog(nullptr);
    ASSERT_TRUE(dialog.init(model.get(), slot));
    dialog.show();
    auto* combo = qobject_cast<QComboBox*>(dialog.findChild<QTableWidget*>("m_feature_table")->cellWidget(0, 1));
    combo->setCurrentIndex(1);
    dialog.findChild<QPushButton*>("m_Btn_Apply")->click();
    EXPECT_EQ(dialog.result(), 1);
    EXPECT_EQ(node->calls(), (Strings{"xml BoardID" + boardText + "/BaseEEPROMSelfCal BoardInfo/SelfCal/FeatureSet = 00000001",
                                      "i32 " + boardText + " 1027", "i32 " + boardText + " 1056",
                                      "get BoardID" + boardText + " key", "get BoardID" + boardText + " boardproperties"}));
    EXPECT_TRUE(prompts.asked.empty()) << "no message after a good write";

    // The library holds the new set in the board's self-calibration document.
    std::string stored;
    ASSERT_EQ(node->GetParamXML_str("BoardID" + boardText + "/BaseEEPROMSelfCal", "BoardInfo/SelfCal/FeatureSet", stored),
              0);
    EXPECT_NE(stored.find("00000001"), std::string::npos) << stored;
}

// The whole round trip on the driver host's board: the write, the board
// started afresh from its EEPROM, and a dialog opened again on the reloaded
// slot shows the value chosen, the board still being the CAN board.
TEST_F(BoardConfiguration, ReopeningShowsTheWrittenValue)
{
    startModel(true);
    SlotNode* slot = canBoard();
    ASSERT_NE(slot, nullptr);
    {
        CBoardConfigDialog dialog(nullptr);
        ASSERT_TRUE(dialog.init(model.get(), slot));
        dialog.show();
        auto* combo = qobject_cast<QComboBox*>(dialog.findChild<QTableWidget*>("m_feature_table")->cellWidget(0, 1));
        ASSERT_NE(combo, nullptr);
        combo->setCurrentIndex(1);
        dialog.findChild<QPushButton*>("m_Btn_Apply")->click();
        EXPECT_EQ(dialog.result(), 1);
    }
    EXPECT_TRUE(prompts.asked.empty()) << "the board started afresh without an error";
    EXPECT_EQ(slot->getBoardConfig(false).getFeatureSet(), 0x01u);
    EXPECT_EQ(slot->baseModel, "03167409");
    ASSERT_TRUE(slot->hasBoardConfig(false)) << "the reloaded board still offers its configuration";
    CBoardConfigDialog again(nullptr);
    ASSERT_TRUE(again.init(model.get(), slot));
    QStringList current;
    combos(again, &current);
    EXPECT_EQ(current, QStringList{"120 Ohm on channels 1 and 2"});
    // With the extended features the hidden feature shows its value too.
    v2e::SystemModel extended(true);
    CBoardConfigDialog full(nullptr);
    ASSERT_TRUE(full.init(&extended, slot));
    current.clear();
    combos(full, &current);
    EXPECT_EQ(current, (QStringList{"120 Ohm on channels 1 and 2", "Classic CAN"}));
}

TEST_F(BoardConfiguration, FailedWriteIsShown)
{
    startModel(true);
    SlotNode* slot = canBoard();
    ASSERT_NE(slot, nullptr);
    node->script("xml BoardID" + std::to_string(slot->number) + "/BaseEEPROMSelfCal BoardInfo/SelfCal/FeatureSet",
                 {260805, ""});
    CBoardConfigDialog dialog(nullptr);
    ASSERT_TRUE(dialog.init(model.get(), slot));
    dialog.show();
    dialog.findChild<QPushButton*>("m_Btn_Apply")->click();
    EXPECT_EQ(dialog.result(), 1) << "the board was reloaded all the same";
    ASSERT_EQ(prompts.asked.size(), 1u);
    EXPECT_EQ(prompts.asked[0].title, "Board Configuration");
    EXPECT_EQ(prompts.asked[0].folder, CMiscUtils::getResultText(260805));
    EXPECT_TRUE(node->callsStartingWith("i32").empty()) << "nothing after the failed write";
}

// --- Channel modules -----------------------------------------------------

// slot -> "ChannelProperties" -> channel -> "ChannelModule" entry, with the
// slot's "ChannelModuleList" children offering names.
struct ModuleTree {
    explicit ModuleTree(const std::vector<Strings>& lists)
    {
        slot.nodeKind = NODE_BOARD_SLOT;
        for (const Strings& names : lists) {
            auto* list = child(slot, "ChannelModuleList");
            for (const std::string& name : names)
                child(*list, "Module")->lines = {name};
        }
        channel = child(*child(slot, "ChannelProperties"), "AI0");
        entry = child(*channel, "ChannelModule");
    }
    static ModelNode* child(ModelNode& parent, const std::string& text)
    {
        auto* node = new ModelNode(SYSTEM_DEMO, NODE_DETAIL);
        node->text = text;
        node->parent = &parent;
        parent.children.push_back(node);
        return node;
    }
    SlotNode slot{SYSTEM_DEMO};
    ModelNode* channel = nullptr;
    ModelNode* entry = nullptr;
};

class ChannelModules : public ServiceDialogTest {
protected:
    static QStringList offered(CChannelModulesDialog& dialog, int* current)
    {
        auto* combo = dialog.findChild<QComboBox*>("m_modulesComboBox");
        QStringList names;
        for (int i = 0; i < combo->count(); ++i)
            names << combo->itemText(i);
        *current = combo->currentIndex();
        return names;
    }
};

TEST_F(ChannelModules, TreeShapes)
{
    startModel(false);
    ModelNode lone(SYSTEM_DEMO, NODE_DETAIL);
    lone.lines = {"X"};
    ModelNode top(SYSTEM_DEMO, NODE_DETAIL);
    ModelNode* underTop = ModuleTree::child(top, "ChannelModule");
    ModelNode notSlot(SYSTEM_DEMO, NODE_DETAIL);
    ModelNode* notSlotEntry = ModuleTree::child(*ModuleTree::child(*ModuleTree::child(notSlot, "P"), "AI0"), "ChannelModule");
    ModelNode* noThirdLevel = ModuleTree::child(*ModuleTree::child(top, "AI0"), "ChannelModule");
    for (ModelNode* item : {&lone, underTop, notSlotEntry, noThirdLevel}) {
        item->lines = {"X"};
        CChannelModulesDialog dialog(nullptr);
        EXPECT_FALSE(dialog.init(model.get(), item));
        EXPECT_EQ(item->lines, Strings{"X"});
    }
    CHwTools tools;
    tools.showChannelModulesDialog(nullptr, &lone, model.get());
    EXPECT_FALSE(model->isModified());
}

TEST_F(ChannelModules, OfferedNamesAndSave)
{
    startModel(false);
    const struct {
        const char* name;
        std::vector<Strings> lists;
        std::string before;
        QStringList offered;
        int current;
        int choose;  // index to save, -1 the current one
        std::string saved;
        bool modified;
    } cases[] = {
        {"no list, a name set before", {}, "SUB-10V", {}, -1, -1, "", true},
        {"no list, no name before", {}, "", {}, -1, -1, "", false},
        {"offered twice, the later current", {{"A", "B"}, {"B", "C"}}, "B", {"A", "B", "B", "C"}, 2, -1, "B", false},
        {"none equal, the first current", {{"A", "B"}}, "Z", {"A", "B"}, 0, -1, "A", true},
        {"another one", {{"A", "B"}}, "A", {"A", "B"}, 0, 1, "B", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        model->setModified(false);
        ModuleTree tree(c.lists);
        tree.entry->lines = c.before.empty() ? Strings{} : Strings{"old", c.before};
        CChannelModulesDialog dialog(nullptr);
        ASSERT_TRUE(dialog.init(model.get(), tree.entry));
        int current = -2;
        EXPECT_EQ(offered(dialog, &current), c.offered);
        EXPECT_EQ(current, c.current);
        if (c.choose >= 0)
            dialog.findChild<QComboBox*>("m_modulesComboBox")->setCurrentIndex(c.choose);
        dialog.findChild<QPushButton*>("m_Btn_Apply")->click();
        EXPECT_EQ(tree.entry->lines, Strings{c.saved});
        EXPECT_EQ(model->isModified(), c.modified);
    }
}

// The demo system's power board: its channels' module entries offer the
// board's list, the current one being the module of the channel.
TEST_F(ChannelModules, DemoPowerBoardOffersItsModules)
{
    startModel(false);
    EnclosureNode* enclosure = firstEnclosure(model->demoRoot());
    ASSERT_NE(enclosure, nullptr);
    SlotNode* power = nullptr;
    for (SlotNode* slot : boardSlots(*enclosure))
        if (slot->baseModel == "02000009")
            power = slot;
    ASSERT_NE(power, nullptr);
    std::map<std::string, ModelNode*> entries;
    for (ModelNode* section : power->children)
        if (section->text == "ChannelProperties")
            for (ModelNode* channel : section->children)
                for (ModelNode* item : channel->children)
                    if (item->text == "ChannelModule")
                        entries[channel->text] = item;
    ASSERT_EQ(entries.size(), 4u);
    const QStringList modules = {"NONE", "ORVAN-POWER-SUB-CUR-20A-1", "ORVAN-POWER-SUB-CUR-2A-1",
                                 "ORVAN-POWER-SUB-10V-1", "ORVAN-POWER-SUB-600V-1", "ORVAN-POWER-SUB-CUR-2A-1S"};
    const struct {
        const char* channel;
        int current;
    } channels[] = {{"AI0", 1}, {"AI1", 2}, {"AI2", 3}, {"AI3", 4}};
    for (const auto& c : channels) {
        SCOPED_TRACE(c.channel);
        ASSERT_TRUE(entries.count(c.channel));
        CChannelModulesDialog dialog(nullptr);
        ASSERT_TRUE(dialog.init(model.get(), entries[c.channel]));
        int current = -1;
        EXPECT_EQ(offered(dialog, &current), modules);
        EXPECT_EQ(current, c.current);
    }
    model->setModified(false);
    CChannelModulesDialog dialog(nullptr);
    ASSERT_TRUE(dialog.init(model.get(), entries["AI2"]));
    dialog.findChild<QComboBox*>("m_modulesComboBox")->setCurrentIndex(5);
    dialog.findChild<QPushButton*>("m_Btn_Apply")->click();
    EXPECT_EQ(entries["AI2"]->lines, Strings{"ORVAN-POWER-SUB-CUR-2A-1S"});
    EXPECT_TRUE(model->isModified());
    // Saved, the configuration's power board holds the chosen module.
    const std::string saved = (temp / "saved_config.xml").string();
    ASSERT_EQ(model->saveApiConfiguration(saved), 0);
    pugi::xml_document config;
    ASSERT_TRUE(config.load_file(saved.c_str()));
    EXPECT_TRUE(config.select_node("//SimulatedBoards/*[KEY/@BaseModel='0x02000009']/ChannelModules"
                                   "[AI0='ORVAN-POWER-SUB-CUR-20A-1' and AI2='ORVAN-POWER-SUB-CUR-2A-1S']"));
}

} // namespace
