/*
 * Checks the tree of root, enclosure and slot nodes on its own, without the parser or the device
 * API. Enclosures come from list items and get their position and number from their place under
 * the root, so a removal has to renumber those that follow. The state tests first fill a node with
 * values and then call reset, setFromListItem, setDemoBoard or setEmpty, to show which values are
 * cleared and which survive. The last test fixes the column numbers of the board table.
 */
#include "ModelNode.h"

#include <gtest/gtest.h>

namespace {

// The key is the same for every item, whatever the arguments, so a test can compare against
// EncItem("E", 0, 0).key without repeating the text.
EnclosureListItem EncItem(const char* name, int slots, int offset)
{
    EnclosureListItem item;
    item.name = name;
    item.slotCount = slots;
    item.slotNumberOffset = offset;
    item.key = "<?xml version=\"1.0\"?><KEY EncName=\"01001710\"/>";
    return item;
}

TEST(ModelTree, ChildAccessAndRemovalRenumbers)
{
    RootNode root(SYSTEM_DEMO);
    EnclosureNode* added[3] = {};
    // addEnclosure appends a node and hands it back through the second argument, which lets the
    // test follow each node by its address later.
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(root.addEnclosure(EncItem("E", 16, 1), added[i]), 0);
    // With three children the valid indexes are 0 to 2; one below and one above both answer a null
    // pointer.
    EXPECT_EQ(root.getChild(-1), nullptr);
    EXPECT_EQ(root.getChild(3), nullptr);
    EXPECT_EQ(root.getChild(2), added[2]);
    EXPECT_EQ(added[2]->position, 2);
    EXPECT_EQ(added[2]->number, 2);
    EXPECT_EQ(added[2]->parent, &root);
    EXPECT_EQ(added[2]->systemKind, SYSTEM_DEMO);
    EXPECT_EQ(added[2]->userSlotCount, 16);
    EXPECT_EQ(added[2]->slotNumberOffset, 1);
    EXPECT_EQ(added[2]->lines, std::vector<std::string>{"E"});
    EXPECT_EQ(added[2]->key, EncItem("E", 0, 0).key);

    // Removing the first child moves added[1] from 1 to 0 and added[2] from 2 to 1. added[0] is
    // not touched after this call.
    ASSERT_EQ(root.removeChild(0), 0);
    ASSERT_EQ(root.getChildCount(), 2);
    EXPECT_EQ(root.getChild(0), added[1]);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(root.getChild(i)->position, i);
        EXPECT_EQ(root.getChild(i)->number, i);
    }
}

TEST(ModelTree, RootResetCaptions)
{
    struct Case {
        int32_t system;
        const char* caption;
    } cases[] = {
        {SYSTEM_LOCAL, "Local System"},
        {SYSTEM_DEMO, "Demo System"},
        {SYSTEM_REMOTE, "Remote System"},
        {SYSTEM_NONE, "kept"},
    };
    // Each field is given a value before reset, so an empty result proves that reset cleared it.
    // SYSTEM_NONE has no caption of its own, and the text set before stays.
    for (const Case& c : cases) {
        RootNode root(c.system);
        root.text = "kept";
        root.lines = {"line"};
        root.boardTable.push_back(BoardInfoRow::captions());
        // Gives the root a child, without which the child count of 0 after reset would prove
        // nothing.
        root.addOrphanSlot();
        EXPECT_EQ(root.reset(), 0);
        EXPECT_EQ(root.text, c.caption);
        EXPECT_EQ(root.getChildCount(), 0);
        EXPECT_TRUE(root.lines.empty());
        EXPECT_TRUE(root.boardTable.empty());
        EXPECT_EQ(root.nodeKind, NODE_ROOT);
    }
}

TEST(ModelTree, EnclosureFromListItemDropsItsSlots)
{
    EnclosureNode enclosure(SYSTEM_DEMO);
    EXPECT_EQ(enclosure.text, "Enclosure");
    // Marks a slot count that is not known until a list item supplies it.
    EXPECT_EQ(enclosure.userSlotCount, -1);
    // Slots built for an earlier enclosure type must not remain when the type changes, since the
    // new one may have a different slot count.
    enclosure.children.push_back(new SlotNode(SYSTEM_DEMO));
    enclosure.children.push_back(new SlotNode(SYSTEM_DEMO));
    ASSERT_EQ(enclosure.setFromListItem(EncItem("ORVAN-ENC-6", 5, 2)), 0);
    EXPECT_EQ(enclosure.getChildCount(), 0);
    EXPECT_EQ(enclosure.lines, std::vector<std::string>{"ORVAN-ENC-6"});
    EXPECT_EQ(enclosure.userSlotCount, 5);
    EXPECT_EQ(enclosure.slotNumberOffset, 2);
    EXPECT_EQ(enclosure.nodeKind, NODE_ENCLOSURE);
}

TEST(ModelTree, SlotStates)
{
    SlotNode slot(SYSTEM_LOCAL);
    EXPECT_EQ(slot.nodeKind, NODE_EMPTY_SLOT);
    EXPECT_EQ(slot.text, "Slot");
    EXPECT_EQ(slot.number, -1);
    EXPECT_EQ(slot.firmwareRevision, "0000");

    BoardListItem board;
    board.name = "ORVAN-3120-LV";
    board.key = "<KEY/>";
    // The two temperatures and the firmware revision are expected to outlast both setDemoBoard and
    // setEmpty. The other values set here belong to the previous board and must go.
    slot.baseTemperature = "41.5";
    slot.conTemperature = "39";
    slot.firmwareRevision = "0102";
    slot.baseModel = "02000001";
    slot.baseSvnRevision = "7";
    slot.firmwareCheckText = "<FW/>";
    slot.number = 4;
    ASSERT_TRUE(slot.loadPropertiesDocument("<Properties/>"));
    slot.children.push_back(new ModelNode(SYSTEM_LOCAL, NODE_DETAIL));

    ASSERT_EQ(slot.setDemoBoard(board), 0);
    EXPECT_EQ(slot.nodeKind, NODE_BOARD_SLOT);
    // A demo board has no index on a device, so the 4 set above falls back to the initial -1.
    EXPECT_EQ(slot.number, -1);
    EXPECT_EQ(slot.lines, std::vector<std::string>{"ORVAN-3120-LV"});
    EXPECT_EQ(slot.key, "<KEY/>");
    EXPECT_EQ(slot.getChildCount(), 0);
    EXPECT_FALSE(slot.propertiesDocument.first_child());
    EXPECT_TRUE(slot.baseModel.empty());
    EXPECT_TRUE(slot.baseSvnRevision.empty());
    EXPECT_TRUE(slot.firmwareCheckText.empty());

    ASSERT_EQ(slot.setEmpty(), 0);
    EXPECT_EQ(slot.nodeKind, NODE_EMPTY_SLOT);
    EXPECT_TRUE(slot.key.empty());
    EXPECT_EQ(slot.baseTemperature, "41.5");
    EXPECT_EQ(slot.conTemperature, "39");
    EXPECT_EQ(slot.firmwareRevision, "0102");

    // The start tag is never closed, so parsing fails and the method reports false.
    EXPECT_FALSE(slot.loadPropertiesDocument("<Properties>"));
    EXPECT_FALSE(slot.hasBoardConfig(true));
}

TEST(ModelTree, BoardInfoCaptionRow)
{
    // Columns are addressed by fixed numbers: those of the base board run up to 12 and those of
    // the con part start at 14. Columns 3 and 13 have no caption and answer an empty string, as
    // does a default row.
    const BoardInfoRow row = BoardInfoRow::captions();
    EXPECT_EQ(row.column(1), "Board Name");
    EXPECT_EQ(row.column(2), "List Revision");
    EXPECT_EQ(row.column(3), "");
    EXPECT_EQ(row.column(12), "Base Test Temp");
    EXPECT_EQ(row.column(13), "");
    EXPECT_EQ(row.column(14), "Con Name");
    EXPECT_EQ(row.column(18), "Con CalDate");
    EXPECT_EQ(row.column(22), "Con Test Temp");
    EXPECT_EQ(BoardInfoRow().column(1), "");
}

} // namespace
