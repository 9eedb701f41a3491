/*
 * Drives CTreeViewModel over node trees built by hand and compares the rows, texts, icons and
 * colours it reports with what the nodes hold. The nodes belong to the trees of a SystemModel, and
 * the model presents one of them after setRootNode. Tests change the nodes directly and then tell
 * the model through appendNode or updateNode. Signal spies check that refused calls emit nothing
 * and that an update is announced once.
 */
#include "SystemModel.h"
#include "TreeViewModel.h"
#include "model_tree_builder.h"

#include <QColor>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace {

// Appends a node that shows as a row "caption [unit]:   line; line". The parts left empty drop out
// of the row's text. The new node is reachable through its parent's children from here on.
ModelNode* detail(ModelNode& parent, const std::string& caption, const std::string& unit,
                  std::vector<std::string> lines, int kind = NODE_DETAIL)
{
    auto* node = adopt(parent, new ModelNode(parent.systemKind, kind));
    node->text = caption;
    node->unit = unit;
    node->lines = std::move(lines);
    return node;
}

// An enclosure with offset 1 and four slots: 0 a board, 1 empty, 2 empty
// beyond the user slots, 3 a board beyond the user slots; and an orphan.
void buildSmallSystem(RootNode& root)
{
    // Clearing first lets a test pass in a root that already has children.
    root.clear();
    root.text = "Local System";
    auto* enclosure = adopt(root, new EnclosureNode(root.systemKind, 2));
    enclosure->lines = {"ORVAN-ENC-17"};
    // The offset is added to a slot's position for display, so the slot at position 3 reads "Slot
    // 4".
    enclosure->slotNumberOffset = 1;
    for (int i = 0; i < 4; ++i) {
        auto* slot = adopt(*enclosure, new SlotNode(root.systemKind));
        // Positions 2 and 3 lie beyond the user slots. With a board only in 0 and 3, the four
        // slots cover each pairing of occupied or empty with user slot or not.
        slot->beyondUserSlots = i >= 2 ? 1 : 0;
        if (i == 0 || i == 3) {
            slot->nodeKind = NODE_BOARD_SLOT;
            slot->lines = {i == 0 ? "ORVAN-dSTG" : "ORVAN-dACC"};
        }
    }
    // Three shapes of a row: a caption without lines, a unit with two lines that are joined by ";
    // ", and a line that carries a firmware warning.
    detail(*enclosure->children[0], "Serial", "", {});
    detail(*enclosure->children[0], "Range", "V", {"a", "b"});
    detail(*enclosure->children[0], "Firmware", "", {"0x12  [WARNING: Firmware old.]"});
    auto* orphan = adopt(root, new ModelNode(root.systemKind, NODE_ORPHAN_BOARD));
    orphan->lines = {"ORVAN-CAN"};
}

std::string text(const QAbstractItemModel& model, const QModelIndex& index)
{
    return model.data(index).toString().toStdString();
}

// Goes through the model's rows and not the nodes, so hidden nodes are missing from the result.
std::vector<std::string> childTexts(const QAbstractItemModel& model, const QModelIndex& parent)
{
    std::vector<std::string> texts;
    for (int row = 0; row < model.rowCount(parent); ++row)
        texts.push_back(text(model, model.index(row, 0, parent)));
    return texts;
}

// The model is given a pointer into the icon table, so the table is declared before it and
// outlives it, as the system does. Members are destroyed in reverse order, the model first.
class TreeViewModelTest : public ::testing::Test {
protected:
    std::array<QIcon, kTreeIconCount> icons;
    v2e::SystemModel system{false};
    CTreeViewModel model{icons.data()};
};

} // namespace

TEST_F(TreeViewModelTest, TextsOfASmallSystem)
{
    buildSmallSystem(system.localRoot());
    ASSERT_TRUE(model.setRootNode(&system, SYSTEM_LOCAL));
    ASSERT_EQ(model.rowCount(), 1);
    const QModelIndex top = model.index(0, 0);
    EXPECT_EQ(text(model, top), "Local System");
    EXPECT_EQ(childTexts(model, top), (std::vector<std::string>{"Enclosure 0:   ORVAN-ENC-17", "Orphan:   ORVAN-CAN"}));
    // Because the slot at position 2 is hidden, the board at position 3 is row 2: rows and node
    // positions differ.
    const QModelIndex enclosure = model.index(0, 0, top);
    // The empty slot beyond the user slots is hidden, the occupied one marked.
    EXPECT_EQ(childTexts(model, enclosure), (std::vector<std::string>{"Slot 1:   ORVAN-dSTG", "Slot 2:   Empty",
                                                                      "!! Slot 4:   ORVAN-dACC"}));
    const QModelIndex board = model.index(0, 0, enclosure);
    EXPECT_EQ(childTexts(model, board),
              (std::vector<std::string>{"Serial", "Range [V]:   a; b", "Firmware:   0x12  [WARNING: Firmware old.]"}));
    EXPECT_EQ(model.parent(board), enclosure);
    EXPECT_EQ(model.parent(top), QModelIndex());

    // Icons point into the window's table: 1 system, 5 board, 4 empty, 6 detail.
    icons[1] = QIcon(QPixmap(4, 4));
    EXPECT_FALSE(model.data(top, Qt::DecorationRole).value<QIcon>().isNull());
    EXPECT_TRUE(model.data(model.index(1, 0, enclosure), Qt::DecorationRole).value<QIcon>().isNull());
}

TEST_F(TreeViewModelTest, WarningsAndErrorsAreRed)
{
    // The words are matched with their case and anywhere in the line, so "E2PROM-ERROR" is red and
    // "warning: lower case" is not. A connected remote access is red although it names neither
    // word.
    const struct {
        const char* line;
        bool red;
    } cases[] = {
        {"0x12  [WARNING: Firmware old.]", true}, {"ERROR: no answer", true}, {"E2PROM-ERROR", true},
        {"Remote Access:   Connected", true},     {"warning: lower case", false}, {"0x12", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        RootNode& root = system.demoRoot();
        root.clear();
        root.text = "Demo System";
        detail(root, "Firmware", "", {c.line}, NODE_INFO);
        // The tree is rebuilt for each line, so the model has to be given its root again before it
        // is asked.
        ASSERT_TRUE(model.setRootNode(&system, SYSTEM_DEMO));
        const QVariant colour = model.data(model.index(0, 0, model.index(0, 0)), Qt::ForegroundRole);
        // An ordinary line yields no colour at all, which leaves the choice to the view.
        EXPECT_EQ(colour.isValid(), c.red);
        if (c.red) {
            EXPECT_EQ(colour.value<QColor>(), QColor(Qt::red));
        }
    }
}

TEST_F(TreeViewModelTest, RejectedCallsLeaveTheModelAsItWas)
{
    buildSmallSystem(system.localRoot());
    ASSERT_TRUE(model.setRootNode(&system, SYSTEM_LOCAL));
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    // 0 and 4 are refused as system kinds, and the tree shown before must survive without a reset.
    for (const int kind : {0, 4}) {
        EXPECT_FALSE(model.setRootNode(&system, kind));
        EXPECT_FALSE(model.clearRemoteTree(&system, kind));
    }
    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(model.rowCount(), 1);

    const QModelIndex top = model.index(0, 0);
    // An invalid parent stands for the top level and would report 1 row, so the 0 here belongs to
    // column 1 itself.
    EXPECT_EQ(model.rowCount(model.index(0, 1)), 0) << "column 1 has no rows";
    EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), "");
    EXPECT_FALSE(model.headerData(0, Qt::Vertical).isValid());
    // 33 is ItemIsSelectable (1) plus ItemIsEnabled (32): a row can be selected but not edited.
    EXPECT_EQ(static_cast<int>(model.flags(top)), 33);
    EXPECT_EQ(static_cast<int>(model.flags(QModelIndex())), 0);
    EXPECT_FALSE(model.index(2, 0).isValid());
    // Ranges that name no row of the two: beyond them, before the first,
    // empty or reversed.
    const struct {
        // The top row has two children. 1, 2 would end at 3, past the last one. -1, 2 would end at
        // 1, within the range, so the start has to be checked as well as the end.
        int row, count;
    } refused[] = {{1, 2}, {2, 1}, {-1, 1}, {-1, 2}, {0, 0}, {1, 0}, {1, -1}};
    // beginRemoveRows emits this signal, so a count of 0 shows that a range is refused before a
    // removal is begun.
    QSignalSpy removals(&model, &QAbstractItemModel::rowsAboutToBeRemoved);
    for (const auto& range : refused) {
        SCOPED_TRACE(std::to_string(range.row) + ", " + std::to_string(range.count));
        EXPECT_FALSE(model.removeRows(range.row, range.count, top));
        EXPECT_EQ(model.rowCount(top), 2);
    }
    EXPECT_EQ(removals.count(), 0);
    // The top row itself cannot be removed, and without a valid index and a node there is nothing
    // to append or update.
    EXPECT_FALSE(model.removeRows(0, 1, QModelIndex()));
    EXPECT_FALSE(model.appendNode(QModelIndex(), nullptr));
    EXPECT_FALSE(model.updateNode(QModelIndex(), nullptr));
    EXPECT_EQ(model.rowCount(top), 2);
    // The accepted counterpart: row 1 is the orphan, and the enclosure remains.
    EXPECT_TRUE(model.removeRows(1, 1, top));
    EXPECT_EQ(childTexts(model, top), (std::vector<std::string>{"Enclosure 0:   ORVAN-ENC-17"}));
}

TEST_F(TreeViewModelTest, AppendUpdateAndClearFollowTheNodes)
{
    RootNode& root = system.remoteRoot();
    buildSmallSystem(root);
    ASSERT_TRUE(model.setRootNode(&system, SYSTEM_REMOTE));
    const QModelIndex top = model.index(0, 0);

    // The node is put into the tree first and then announced; it becomes row 2, after the
    // enclosure and the orphan.
    ModelNode* name = detail(root, "Node Name", "", {"rack-3"}, NODE_NAME);
    ASSERT_TRUE(model.appendNode(top, name));
    EXPECT_EQ(text(model, model.index(2, 0, top)), "Node Name:   rack-3");

    // The enclosure renamed and its last slot emptied: the row and the rows
    // below it follow.
    auto* enclosure = static_cast<EnclosureNode*>(root.children[0]);
    enclosure->lines = {"ORVAN-ENC-9"};
    // An empty slot beyond the user slots is hidden, so the enclosure goes from three visible rows
    // to two.
    enclosure->children[3]->nodeKind = NODE_EMPTY_SLOT;
    const QModelIndex row = model.index(0, 0, top);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    ASSERT_TRUE(model.updateNode(row, enclosure));
    // One signal covers the update, however many rows below it change.
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(text(model, row), "Enclosure 0:   ORVAN-ENC-9");
    EXPECT_EQ(model.rowCount(row), 2);

    // Clears the rows of the model and the children of the root node together, while the root
    // object stays in place and can still be asked.
    ASSERT_TRUE(model.clearRemoteTree(&system, SYSTEM_REMOTE));
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(root.getChildCount(), 0) << "the model's remote tree is cleared with it";
}
