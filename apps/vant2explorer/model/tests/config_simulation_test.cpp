/*
 * Covers the passage between the two simulation lists of the configuration and the tree of
 * enclosure, slot and board nodes, in both directions, and the import and export of those lists as
 * a file. Storing compares the tree with the entries already present, keeps matching ones with
 * their unknown content, rewrites changed ones, removes those without a counterpart and numbers
 * the rest anew. Building needs a fixed order: enclosures first, then their slot nodes, then the
 * boards, which are put into slots found by enclosure and slot number. Prepare fills the lists,
 * Tree supplies the nodes, and List, Text and EntryNames read back the result.
 */
#include "OrvanCfgHandler.h"
#include "SystemXmlParser.h"
#include "uni_test_scratch.h"
#include "xpugi/xpugi.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using v2e::OrvanCfgHandler;

// A handler on the default configuration whose two lists hold the given
// entries.
void Prepare(OrvanCfgHandler& handler, const std::string& enclosures, const std::string& boards)
{
    // A failed ASSERT leaves only this helper, not the test that called it, which then goes on
    // with lists that are not filled.
    ASSERT_TRUE(handler.load(""));
    pugi::xml_node simulation = handler.configuration().document_element().child("Configuration").child("Simulation");
    // The entries are appended after what the default already holds, so SimulatedBoards keeps its
    // comments and AIScale in front of ID0.
    for (const auto& [name, content] : {std::pair{"SimulatedEnclosures", enclosures}, std::pair{"SimulatedBoards", boards}}) {
        pugi::xml_node list = simulation.child(name);
        pugi::xml_document entries;
        // A document needs a single root, while the content may be several entries or none, so it
        // is wrapped in an element that is then left behind. append_copy makes deep copies, so the
        // temporary document may go away afterwards.
        ASSERT_TRUE(entries.load_string(("<x>" + content + "</x>").c_str(), pugi::parse_default | pugi::parse_comments));
        for (const pugi::xml_node& entry : entries.document_element().children())
            list.append_copy(entry);
    }
}

// Returns a handle into the live configuration, so a change made through it changes what the
// handler works on. If an element on the way is missing, the result is a null node and not an
// error.
pugi::xml_node List(OrvanCfgHandler& handler, const char* name)
{
    return handler.configuration().document_element().child("Configuration").child("Simulation").child(name);
}

std::string Text(const pugi::xml_node& node)
{
    return xpugi::to_string(node, false);
}

// Skips comments, which have no name and would otherwise appear as empty strings between the
// entries.
std::vector<std::string> EntryNames(const pugi::xml_node& list)
{
    std::vector<std::string> names;
    for (const pugi::xml_node& child : list.children())
        if (child.type() == pugi::node_element)
            names.push_back(child.name());
    return names;
}

// The hexadecimal values carry no 0x here, as in the tree's keys. A store that writes the entry
// adds the prefix.
const char* const kEnclosureKey = "<KEY EncName=\"01001710\" EncOption=\"00000000\"><Name>ORVAN-ENC-17</Name>"
                                  "<SubVersion>1</SubVersion><UserSlotCnt>16</UserSlotCnt><SlotNoOffset>1</SlotNoOffset>"
                                  "<StarHubSlot>2</StarHubSlot><SystemInfo/></KEY>";

// The feature set is the one part that can vary. Passing another value than the one in a prepared
// entry makes the store treat the board as changed.
std::string BoardKey(const char* featureSet = "00000000")
{
    return std::string("<KEY BaseModel=\"02000001\" BaseVersion=\"00100\" ConModel=\"04000101\" ConVersion=\"00100\" "
                       "FeatureSet=\"") +
           featureSet + "\"><FamilyName>ORVAN</FamilyName><Type>3120-LV</Type><ConBv>BNC</ConBv>"
                        "<DisplayName>ORVAN-3120-LV</DisplayName></KEY>";
}

// A demo tree: enclosures with a detail node and slots 2 to 9.
struct Tree {
    RootNode root{SYSTEM_DEMO};

    EnclosureNode* enclosure(uint32_t typeCode = 0x01001710)
    {
        auto* node = new EnclosureNode(SYSTEM_DEMO, 16);
        node->parent = &root;
        // Read before the node is added to the root, so the first enclosure gets position 0.
        node->position = root.getChildCount();
        node->typeCode = static_cast<int32_t>(typeCode);
        node->key = kEnclosureKey;
        node->serialNumber = "00001711";
        node->userData = "0000";
        node->encType = 2;
        node->encVersion = 1;
        // When the entry is written, this option becomes an element of its own, <Sync>SYNC</Sync>,
        // after the fixed fields.
        node->options.push_back({1, "Sync", 1, "SYNC"});
        root.children.push_back(node);
        auto* detail = new ModelNode(SYSTEM_DEMO, NODE_DETAIL);
        detail->parent = node;
        node->children.push_back(detail);
        // The detail node takes index 0, so the slots begin at index 1. Code that looks up a slot
        // must add this offset.
        node->firstSlotChild = 1;
        for (int n = 2; n <= 9; ++n) {
            auto* slot = new SlotNode(SYSTEM_DEMO);
            slot->parent = node;
            slot->position = n;
            slot->slotNumber = n;
            node->children.push_back(slot);
        }
        return node;
    }

    static SlotNode* slot(EnclosureNode* enclosure, int number)
    {
        // Slot numbers start at 2, so slot 2 is child 1 + 2 - 2 = 1 and slot 9 is child 8. The
        // number is not checked: 1 would reach the detail node, and the cast would be wrong.
        return static_cast<SlotNode*>(enclosure->getChild(enclosure->firstSlotChild + number - 2));
    }

    // Fills a slot with values that agree with those in BoardEntry apart from the 0x prefix. With
    // the same key and slot, the prepared entry and the node therefore describe the same board.
    static SlotNode* board(EnclosureNode* enclosure, int number, const std::string& key, const char* serial = "10000001")
    {
        SlotNode* node = slot(enclosure, number);
        node->setDemoBoard("ORVAN-3120-LV", key);
        node->serialNumber = serial;
        node->conPanelSerial = "20000001";
        node->firmwareRevision = "0102";
        return node;
    }
};

std::string BoardEntry(int enclosure, int slot, const std::string& key, const char* extra = "")
{
    return key + "<EncNumber>" + std::to_string(enclosure) + "</EncNumber><SlotNumber>" + std::to_string(slot) +
           "</SlotNumber><FWRevision>0x0102</FWRevision><SerialNumber>0x10000001</SerialNumber>" + extra;
}

TEST(ExplorerSimulatedSystem, StoreAnEmptyTree)
{
    OrvanCfgHandler handler;
    // The bare ID1 entries show that an entry without any content is cleared away like a complete
    // one.
    Prepare(handler, "<ID0>e</ID0><ID1/>", "<ID0>" + BoardEntry(0, 2, BoardKey()) + "</ID0><ID1/>");
    Tree tree;
    ASSERT_TRUE(handler.storeSimulatedSystem(&tree.root));
    EXPECT_EQ(Text(List(handler, "SimulatedEnclosures")),
              "<SimulatedEnclosures><!--Enclosure simulation info--></SimulatedEnclosures>");
    // Only the entries go. AIScale is a setting of the list, and it stays together with the list's
    // comments.
    EXPECT_EQ(EntryNames(List(handler, "SimulatedBoards")), std::vector<std::string>{"AIScale"});
    int comments = 0;
    for (const pugi::xml_node& child : List(handler, "SimulatedBoards").children())
        comments += child.type() == pugi::node_comment;
    EXPECT_EQ(comments, 3);
}

TEST(ExplorerSimulatedSystem, StoreKeepsWhatIsUnchanged)
{
    OrvanCfgHandler handler;
    // The serial number 0x1 differs from the tree's 00001711, and the entry must still come out
    // unchanged, so a different serial number alone is no reason to rewrite an enclosure. Extra
    // would be lost in a rewrite and so serves as a witness.
    const std::string enclosureEntry = "<KEY EncName=\"0x01001710\" UserSlotCnt=\"16\"/><SerialNumber>0x1</SerialNumber>"
                                       "<UserData/><EncType>2</EncType><EncVersion>1</EncVersion><Extra>kept</Extra>";
    // The attributes are spelled differently from the tree's key but have equal values: '0X00100'
    // matches '00100' and '0x0' matches '00000000'. Comparing them as text would rewrite the entry
    // and lose Extra. EncNumber 5 names an enclosure the tree does not have, and it alone is
    // corrected to 0.
    Prepare(handler, "<ID0>" + enclosureEntry + "</ID0>",
            "<ID0>" + BoardEntry(5, 2, "<KEY BaseModel='0x02000001' BaseVersion='0X00100' ConModel='04000101' "
                                       "ConVersion='00100' FeatureSet='0x0'><FamilyName>kept</FamilyName></KEY>",
                                 "<Extra>kept</Extra>") +
                "</ID0>");
    const std::string before = Text(List(handler, "SimulatedEnclosures").child("ID0"));
    Tree tree;
    EnclosureNode* enclosure = tree.enclosure(0x01001710);
    Tree::board(enclosure, 2, BoardKey());
    ASSERT_TRUE(handler.storeSimulatedSystem(&tree.root));
    EXPECT_EQ(Text(List(handler, "SimulatedEnclosures").child("ID0")), before);
    const pugi::xml_node board = List(handler, "SimulatedBoards").child("ID0");
    EXPECT_STREQ(board.child_value("EncNumber"), "0");
    EXPECT_STREQ(board.child_value("Extra"), "kept");
    EXPECT_STREQ(board.child("KEY").child_value("FamilyName"), "kept");
}

TEST(ExplorerSimulatedSystem, StoreRewritesChangedEntries)
{
    OrvanCfgHandler handler;
    // EncName 01000600 is another type than the tree's 01001710, and the board differs in its
    // feature set, so both entries are written anew and their Extra elements are dropped.
    Prepare(handler, "<ID0><KEY EncName='01000600'/><Extra/></ID0>",
            "<ID0>" + BoardEntry(0, 2, BoardKey(), "<Extra>dropped</Extra>") + "</ID0>");
    Tree tree;
    EnclosureNode* enclosure = tree.enclosure(0x01001710);
    Tree::board(enclosure, 2, BoardKey("00000001"));
    Tree::board(enclosure, 3, BoardKey(), "");
    // A board type without a connector panel: its listing key has no ConBv.
    std::string noPanel = BoardKey();
    noPanel.erase(noPanel.find("<ConBv>BNC</ConBv>"), std::string("<ConBv>BNC</ConBv>").size());
    SlotNode* third = Tree::board(enclosure, 5, noPanel, "");
    third->conPanelSerial.clear();
    ASSERT_TRUE(handler.storeSimulatedSystem(&tree.root));

    const pugi::xml_node enclosureEntry = List(handler, "SimulatedEnclosures").child("ID0");
    // A rewritten entry has the four fixed fields after its KEY, followed by the options of the
    // enclosure node.
    EXPECT_EQ(EntryNames(enclosureEntry),
              (std::vector<std::string>{"KEY", "SerialNumber", "UserData", "EncType", "EncVersion", "Sync"}));
    EXPECT_STREQ(enclosureEntry.child("KEY").attribute("EncName").value(), "0x01001710");
    EXPECT_STREQ(enclosureEntry.child("KEY").attribute("EncOption").value(), "0x00000000");
    EXPECT_STREQ(enclosureEntry.child("KEY").child_value("Name"), "ORVAN-ENC-17");
    EXPECT_STREQ(enclosureEntry.child_value("SerialNumber"), "0x00001711");
    EXPECT_STREQ(enclosureEntry.child_value("Sync"), "SYNC");

    const pugi::xml_node boards = List(handler, "SimulatedBoards");
    // Slots 2, 3 and 5 hold boards, which become ID0, ID1 and ID2. The IDs run without gaps even
    // though the slots do not.
    EXPECT_EQ(EntryNames(boards), (std::vector<std::string>{"AIScale", "ID0", "ID1", "ID2"}));
    const pugi::xml_node first = boards.child("ID0");
    EXPECT_EQ(EntryNames(first), (std::vector<std::string>{"KEY", "EncNumber", "SlotNumber", "FWRevision",
                                                          "SerialNumber", "ConSerialNumber"}));
    EXPECT_STREQ(first.child("KEY").attribute("FeatureSet").value(), "0x00000001");
    EXPECT_STREQ(first.child("KEY").attribute("BaseModel").value(), "0x02000001");
    EXPECT_STREQ(first.child_value("FWRevision"), "0x0102");
    EXPECT_STREQ(first.child_value("SerialNumber"), "0x10000001");
    EXPECT_STREQ(first.child_value("ConSerialNumber"), "0x20000001");
    // The second and third board do not carry the helper's usual serial number. They receive the
    // running numbers 1 and 2, so that boards in the list stay distinguishable.
    EXPECT_STREQ(boards.child("ID1").child_value("SerialNumber"), "0x00000001");
    EXPECT_STREQ(boards.child("ID2").child_value("SlotNumber"), "5");
    EXPECT_STREQ(boards.child("ID2").child_value("SerialNumber"), "0x00000002");
    // The connector serial was cleared on the node, yet the element is still written, with a zero
    // value.
    EXPECT_STREQ(boards.child("ID2").child_value("ConSerialNumber"), "0x00000000");
    // ConBv is back although the node's key had none. The check accepts it empty but not missing,
    // so without this the handler would store a configuration that it refuses itself.
    EXPECT_EQ(EntryNames(boards.child("ID2").child("KEY")),
              (std::vector<std::string>{"FamilyName", "Type", "ConBv", "DisplayName"}));
    EXPECT_TRUE(handler.check()) << Text(handler.configuration().document_element());
}

TEST(ExplorerSimulatedSystem, StoreRemovesTheEntriesOfEmptySlots)
{
    OrvanCfgHandler handler;
    Prepare(handler, "",
            "<ID0>" + BoardEntry(0, 2, BoardKey()) + "</ID0><ID1>" + BoardEntry(0, 3, BoardKey()) + "</ID1><ID2>" +
                BoardEntry(0, 4, BoardKey()) + "</ID2>");
    Tree tree;
    EnclosureNode* enclosure = tree.enclosure();
    Tree::board(enclosure, 2, BoardKey());
    Tree::board(enclosure, 4, BoardKey());
    ASSERT_TRUE(handler.storeSimulatedSystem(&tree.root));
    const pugi::xml_node boards = List(handler, "SimulatedBoards");
    // The entry for slot 3 is gone and the one for slot 4 has moved up from ID2 to ID1.
    EXPECT_EQ(EntryNames(boards), (std::vector<std::string>{"AIScale", "ID0", "ID1"}));
    EXPECT_STREQ(boards.child("ID0").child_value("SlotNumber"), "2");
    EXPECT_STREQ(boards.child("ID1").child_value("SlotNumber"), "4");

    // Renaming alone, in document order.
    pugi::xml_document list;
    // Names are judged by how they begin: ID7, IDx and ID0 become ID0, ID1 and ID2 in that order,
    // and AIScale keeps its name. The comment is already dropped by the parse, which does not ask
    // for comments, and so is absent from the expected text.
    ASSERT_TRUE(list.load_string("<L><AIScale/><ID7/><!--c--><IDx/><ID0/></L>"));
    handler.renumberEntries(list.document_element());
    EXPECT_EQ(Text(list.document_element()), "<L><AIScale/><ID0/><ID1/><ID2/></L>");
}

TEST(ExplorerSimulatedSystem, StoreChannelModulesOrphansAndBadNumbers)
{
    OrvanCfgHandler handler;
    Prepare(handler, "", "");
    Tree tree;
    // The orphan is added ahead of the enclosure but takes up no number: the enclosure is still
    // stored as ID0, and its boards still refer to EncNumber 0.
    tree.root.addOrphanSlot()->nodeKind = NODE_ORPHAN_BOARD;
    EnclosureNode* enclosure = tree.enclosure();
    SlotNode* power = Tree::board(enclosure, 2, BoardKey());
    Tree::board(enclosure, 3, BoardKey());
    // The store finds channel modules by the texts of nodes on three levels: ChannelProperties,
    // then the channel, then ChannelModule. The channel's text becomes the element name and the
    // second line of the module node its content, so the caption in the first line is not stored.
    auto* properties = new ModelNode(SYSTEM_DEMO, NODE_DETAIL);
    properties->text = "ChannelProperties";
    power->children.push_back(properties);
    for (const char* channel : {"AI0", "AI1"}) {
        auto* node = new ModelNode(SYSTEM_DEMO, NODE_DETAIL);
        node->text = channel;
        properties->children.push_back(node);
        auto* module = new ModelNode(SYSTEM_DEMO, NODE_DETAIL);
        module->text = "ChannelModule";
        module->lines = {"caption", std::string("ORVAN-POWER-SUB-") + channel};
        node->children.push_back(module);
    }
    ASSERT_TRUE(handler.storeSimulatedSystem(&tree.root));
    EXPECT_EQ(EntryNames(List(handler, "SimulatedEnclosures")), std::vector<std::string>{"ID0"});
    const pugi::xml_node boards = List(handler, "SimulatedBoards");
    EXPECT_STREQ(boards.child("ID0").child_value("EncNumber"), "0");
    EXPECT_EQ(Text(boards.child("ID0").child("ChannelModules")),
              "<ChannelModules><AI0>ORVAN-POWER-SUB-AI0</AI0><AI1>ORVAN-POWER-SUB-AI1</AI1></ChannelModules>");
    // The second board has no ChannelProperties node, so no empty ChannelModules element is
    // written for it.
    EXPECT_FALSE(boards.child("ID1").child("ChannelModules"));

    // An entry whose numbers do not convert ends the store.
    boards.child("ID1").child("SlotNumber").text().set("three");
    // A new tree with an enclosure but no boards. The entries left by the first store are now
    // compared with empty slots, and the number 'three' makes the call fail.
    Tree emptied;
    emptied.enclosure();
    EXPECT_FALSE(handler.storeSimulatedSystem(&emptied.root));
}

TEST(ExplorerSimulatedSystem, BuildTheDemoTree)
{
    OrvanCfgHandler handler;
    // The first enclosure has no KEY and is passed over. Of the boards, ID3 to ID6 name an
    // enclosure or slot outside the tree and ID7 has no KEY, all of which are skipped without an
    // error. ID9 has an EncNumber that does not convert, which ends the build, so ID10 after it is
    // not reached.
    Prepare(handler,
            "<ID0><SerialNumber>1</SerialNumber></ID0><ID1>" + std::string(kEnclosureKey) +
                "<SerialNumber>0x00001711</SerialNumber><UserData>ud</UserData><EncType>2</EncType>"
                "<EncVersion>x</EncVersion></ID1>",
            "<ID0><KEY><FamilyName>F</FamilyName><Type>T</Type><ConBv/><DisplayName/></KEY>"
            "<EncNumber>0</EncNumber><SlotNumber>2</SlotNumber></ID0>"
            "<ID1><KEY><FamilyName>F</FamilyName><Type>T</Type><ConBv>C</ConBv></KEY>"
            "<EncNumber>0</EncNumber><SlotNumber>3</SlotNumber></ID1>"
            "<ID2><KEY><FamilyName>F</FamilyName><DisplayName>Shown</DisplayName></KEY>"
            "<EncNumber>0</EncNumber><SlotNumber>4</SlotNumber></ID2>"
            "<ID3><KEY/><EncNumber>1</EncNumber><SlotNumber>2</SlotNumber></ID3>"
            "<ID4><KEY/><EncNumber>-1</EncNumber><SlotNumber>2</SlotNumber></ID4>"
            "<ID5><KEY/><EncNumber>0</EncNumber><SlotNumber>1</SlotNumber></ID5>"
            "<ID6><KEY/><EncNumber>0</EncNumber><SlotNumber>10</SlotNumber></ID6>"
            "<ID7><EncNumber>0</EncNumber><SlotNumber>5</SlotNumber></ID7>"
            "<ID8><KEY><FamilyName>G</FamilyName></KEY><EncNumber>0</EncNumber><SlotNumber>9</SlotNumber></ID8>"
            "<ID9><KEY/><EncNumber>zero</EncNumber><SlotNumber>6</SlotNumber></ID9>"
            "<ID10><KEY><FamilyName>H</FamilyName></KEY><EncNumber>0</EncNumber><SlotNumber>7</SlotNumber></ID10>");
    // The outer and inner index match the EncType 2 of the enclosure and the version 1.
    v2e::EnclosureOptionTables tables;
    tables[2][1] = v2e::EnclosureOptionTable{2, "2", 1, "1", {{1, "Sync", 0, {{1, "SYNC"}}}}};
    v2e::SystemXmlParser parser(&tables);

    Tree tree;
    ASSERT_TRUE(handler.buildSimulatedEnclosures(&tree.root, &parser));
    ASSERT_EQ(tree.root.getChildCount(), 1) << "the entry without KEY uses up no position";
    auto* enclosure = static_cast<EnclosureNode*>(tree.root.getChild(0));
    EXPECT_EQ(enclosure->position, 0);
    EXPECT_EQ(enclosure->parent, &tree.root);
    EXPECT_EQ(enclosure->systemKind, SYSTEM_DEMO);
    // The KEY gives 16 user slots, but building does not carry that number over to the node.
    EXPECT_EQ(enclosure->userSlotCount, -1);
    EXPECT_EQ(enclosure->serialNumber, "0x00001711");
    EXPECT_EQ(enclosure->userData, "ud");
    EXPECT_EQ(enclosure->encType, 2);
    // The text x does not convert and gives -1 while the call succeeds. An enclosure is thus more
    // forgiving than a board, where a bad EncNumber ends the build.
    EXPECT_EQ(enclosure->encVersion, -1);
    EXPECT_EQ(enclosure->typeCode, 0x01001710);
    // The key is held as XML text on one line and has to be parsed again before parts of it can be
    // read.
    pugi::xml_document key;
    ASSERT_TRUE(key.load_string(enclosure->key.c_str()));
    EXPECT_STREQ(key.document_element().child_value("Name"), "ORVAN-ENC-17");
    EXPECT_EQ(enclosure->key.find('\n'), std::string::npos);

    // The model's slot set-up, in its least form.
    enclosure->firstSlotChild = enclosure->getChildCount();
    for (int n = 2; n <= 9; ++n) {
        auto* slot = new SlotNode(SYSTEM_DEMO);
        slot->parent = enclosure;
        slot->position = n;
        enclosure->children.push_back(slot);
    }
    // The result is false, but boards placed before the bad entry remain in the tree, as the table
    // below shows.
    EXPECT_FALSE(handler.buildSimulatedBoards(&tree.root)) << "EncNumber zero";
    // The caption is family and type, F-T, with the connector added when it has text, F-T.C. A
    // DisplayName with text replaces both, and a family alone stands by itself. The last column
    // counts the boards placed, not the IDs: ID8 is the fourth one to find a slot and gets 3. Slot
    // 7 stays empty because its entry comes after the one that ends the build.
    const struct {
        int slot;
        int32_t kind;
        std::vector<std::string> lines;
        int number;
    } expected[] = {
        {2, NODE_BOARD_SLOT, {"F-T"}, 0},   {3, NODE_BOARD_SLOT, {"F-T.C"}, 1}, {4, NODE_BOARD_SLOT, {"Shown"}, 2},
        {5, NODE_EMPTY_SLOT, {}, -1},       {6, NODE_EMPTY_SLOT, {}, -1},       {7, NODE_EMPTY_SLOT, {}, -1},
        {9, NODE_BOARD_SLOT, {"G"}, 3},
    };
    for (const auto& e : expected) {
        const SlotNode* slot = Tree::slot(enclosure, e.slot);
        EXPECT_EQ(slot->nodeKind, e.kind) << e.slot;
        EXPECT_EQ(slot->lines, e.lines) << e.slot;
        EXPECT_EQ(slot->number, e.number) << e.slot;
    }
    EXPECT_NE(Tree::slot(enclosure, 2)->key.find("<FamilyName>F</FamilyName>"), std::string::npos);
}

class ExplorerSimulationFiles : public UniScratchTest {};

TEST_F(ExplorerSimulationFiles, ImportAndExport)
{
    OrvanCfgHandler handler;
    Prepare(handler, "<ID0><Old/></ID0>", "<ID0><Old/></ID0>");
    const auto file = temp / "demo.xml";
    // The file brings one of the two lists, with another AIScale than the default's 80, and an
    // element that the import has to ignore.
    std::ofstream(file) << "<Simulation><SimulatedBoards><AIScale>50</AIScale><ID0><New/></ID0></SimulatedBoards>"
                           "<Other/></Simulation>";
    ASSERT_TRUE(handler.importSimulationFile(file.string()));
    const pugi::xml_node simulation = List(handler, "SimulatedBoards").parent();
    EXPECT_EQ(EntryNames(simulation),
              (std::vector<std::string>{"SimulationMode", "Enabled", "SimulatedEnclosures", "SimulatedBoards"}));
    // The list is replaced as a whole, not merged: the old entry is gone, and so are the default's
    // comments in it.
    EXPECT_EQ(Text(List(handler, "SimulatedBoards")),
              "<SimulatedBoards><AIScale>50</AIScale><ID0><New/></ID0></SimulatedBoards>");
    // A list that the file does not have ends up empty and does not keep its old entries.
    EXPECT_EQ(Text(List(handler, "SimulatedEnclosures")), "<SimulatedEnclosures/>");
    int comments = 0;
    for (const pugi::xml_node& child : simulation.children())
        comments += child.type() == pugi::node_comment;
    // These are the comments directly under Simulation, four about the mode and one about the old
    // switch. The import leaves them and the settings beside the lists alone.
    EXPECT_EQ(comments, 5);

    EXPECT_FALSE(handler.importSimulationFile((temp / "missing.xml").string()));
    std::ofstream(temp / "broken.xml") << "<Simulation>";
    EXPECT_FALSE(handler.importSimulationFile((temp / "broken.xml").string()));
    // Neither failed import has touched the lists, so a caller can go on with the configuration it
    // had.
    EXPECT_EQ(Text(List(handler, "SimulatedBoards")),
              "<SimulatedBoards><AIScale>50</AIScale><ID0><New/></ID0></SimulatedBoards>");

    std::string text;
    ASSERT_TRUE(handler.exportSimulation("", &text));
    // Only the two lists are exported. SimulationMode and Enabled stay behind, which makes the
    // text fit for a later import.
    EXPECT_EQ(text, "<?xml version=\"1.0\"?><Simulation><SimulatedEnclosures/><SimulatedBoards><AIScale>50</AIScale>"
                    "<ID0><New/></ID0></SimulatedBoards></Simulation>");
    const auto out = temp / "out.xml";
    // The text pointer may be null when only the file is wanted.
    ASSERT_TRUE(handler.exportSimulation(out.string(), nullptr));
    std::ifstream in(out);
    std::stringstream written;
    written << in.rdbuf();
    // The file is indented with tabs and has a blank before the slash of empty elements, while the
    // text handed back above is compact. Comparing the two forms directly would fail.
    EXPECT_EQ(written.str(), "<?xml version=\"1.0\"?>\n<Simulation>\n\t<SimulatedEnclosures />\n\t<SimulatedBoards>\n"
                             "\t\t<AIScale>50</AIScale>\n\t\t<ID0>\n\t\t\t<New />\n\t\t</ID0>\n\t</SimulatedBoards>\n"
                             "</Simulation>\n");
    // Cleared so that the last line can tell a newly written text from the earlier one: the text
    // is delivered even when the file cannot be written and the call returns false.
    text.clear();
    EXPECT_FALSE(handler.exportSimulation((temp / "no" / "out.xml").string(), &text));
    EXPECT_FALSE(text.empty());
}

} // namespace
