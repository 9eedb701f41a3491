// The parser on the answers of the built device API: the demo configuration
// started in simulation, read through the loader's table as the explorer's
// local node reads it. Every case runs in a process of its own (the device
// API and the loader's table are process-wide).

#include "OrvanCfgHandler.h"
#include "SystemXmlParser.h"
#include "xpugi/xpugi.h"
#include "uni_test_scratch.h"
#include "vtpxi_api_loader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Gives each test a scratch directory holding its own copy of the demo configuration, plus the
// loaded device API. The driver is not started here: a test calls Start itself. The members are
// public because SimulatedBoards, a free function, reads the boards through the fixture.
class ExplorerDemoSystem : public UniScratchTest {
public:
    void SetUp() override
    {
        UniScratchTest::SetUp();
        // The tests work on this copy. StoredDemoSystemStartsTheSameBoards overwrites it, so the
        // configured source file must not be used in place.
        std::filesystem::copy_file(ORVAN_DEMO_CONFIG, temp / "vtpxi_api_config.xml");
        SetEnv("VTPXI_API_LIBRARY", VTPXI_API_LIBRARY);
        // A failed assertion leaves SetUp at this line with loaded still false, so TearDown skips
        // the unload and only cleans up the scratch directory.
        ASSERT_EQ(vtpxi_api_load(), 4);
        loaded = true;
    }

    void TearDown() override
    {
        if (loaded)
            vtpxi_api_unload();
        UniScratchTest::TearDown();
    }

    // A string item's answer, sized by the length call.
    std::string Get(const std::string& target, const std::string& item)
    {
        // The guard lives until the function returns, so one guard covers both the length call and
        // the read that relies on that length.
        const vtpxi_api_guard api;
        int length = 0;
        EXPECT_EQ(api->VantGetParamStruct_strLEN(target.c_str(), item.c_str(), &length), 0) << target << " " << item;
        // One byte more than the reported length, all zero, so the text stays terminated. A length
        // of 0 still gives a valid one-byte buffer, which reads as an empty string.
        std::vector<char> buffer(static_cast<size_t>(length) + 1, '\0');
        EXPECT_EQ(api->VantGetParamStruct_str(target.c_str(), item.c_str(), buffer.data(), buffer.size()), 0)
            << target << " " << item;
        // The conversion to std::string copies up to the first zero byte, before the buffer goes
        // out of scope.
        return buffer.data();
    }

    // Starts the driver, opens the boards and returns the count as VantDriverInit reports it.
    // Simulated boards are counted negatively, so seven of them give -7 and callers negate the
    // value before using it as a number of boards. The checks are EXPECT because a fatal gtest
    // assertion cannot be used in a function that returns a value.
    int Start()
    {
        const vtpxi_api_guard api;
        int count = 0;
        const int rc = api->VantDriverInit(&count);
        // Only a positive code counts as a failure; zero and negative codes pass.
        EXPECT_LE(rc, 0) << api->VantErrorConstantToString(rc);
        EXPECT_EQ(api->VantSetParam_i32(0, VTPXI_CMD_OPEN_BOARD_ALL, 0), 0);
        return count;
    }

    std::string Properties(int board) { return Get("BoardID" + std::to_string(board), "boardproperties"); }

    bool loaded = false;
};

// Takes the texts of the direct children in tree order; deeper levels are not visited.
std::vector<std::string> Captions(const ModelNode* node)
{
    std::vector<std::string> captions;
    for (const ModelNode* child : node->children)
        captions.push_back(child->text);
    return captions;
}

// Compares whole entries, so "16" does not match an entry such as "160".
bool Has(const std::vector<std::string>& list, const char* text)
{
    return std::find(list.begin(), list.end(), text) != list.end();
}

TEST_F(ExplorerDemoSystem, TreeOfTheDemoConfiguration)
{
    const int count = Start();
    ASSERT_EQ(count, -7) << "seven simulated boards";
    ASSERT_EQ(Get("System", "EnclosureCount"), "1");

    // The parser keeps working with these tables through the pointer, while readEnclosureOptions
    // fills them. Declaring them first makes them outlive the parser.
    v2e::EnclosureOptionTables tables;
    v2e::SystemXmlParser parser(&tables);
    ASSERT_EQ(parser.readEnclosureOptions(Get("EnclosureListing/Listing", "Raw"), tables), 0);
    EXPECT_FALSE(tables.empty());

    RootNode root(SYSTEM_LOCAL);
    root.reset();
    ASSERT_EQ(parser.addEnclosureFromNode(&root, 0, Get("EnclosureId0", "enclosureproperties"),
                                          Get("EnclosureId0", "key"), false),
              0);
    ASSERT_EQ(root.getChildCount(), 1);
    auto* enclosure = static_cast<EnclosureNode*>(root.getChild(0));
    EXPECT_EQ(enclosure->lines, std::vector<std::string>{"ORVAN-ENC-17"});
    EXPECT_EQ(enclosure->userSlotCount, 16);
    EXPECT_EQ(enclosure->typeCode, 0x01001710);
    // Slot nodes follow the enclosure's other children, so slot n is child firstSlotChild + n - 2.
    // Slot 2 is the first of them and slot 33 the last, which makes 32.
    ASSERT_EQ(enclosure->getChildCount(), enclosure->firstSlotChild + 32);
    for (int n = 2; n <= 33; ++n) {
        const auto* slot = static_cast<const SlotNode*>(enclosure->getChild(enclosure->firstSlotChild + n - 2));
        // With 16 user slots starting at 2, slot 17 is the last usable one and slots 18 to 33
        // carry the flag.
        EXPECT_EQ(slot->beyondUserSlots, n > 17 ? 1 : 0) << n;
    }

    int filled = 0;
    // The count is -7 here, so the loop covers board indexes 0 to 6.
    for (int board = 0; board < -count; ++board) {
        const std::string target = "BoardID" + std::to_string(board);
        const std::string properties = Get(target, "boardproperties");
        pugi::xml_document document;
        ASSERT_TRUE(document.load_string(properties.c_str())) << target;
        const int slotNumber = std::stoi(document.child("Properties").child("SystemInfo").child_value("SlotNo"));
        // These bounds keep the child index below inside the user slots: 2 leads to firstSlotChild
        // + 0 and 17 to firstSlotChild + 15. They are fatal because the node found that way is
        // dereferenced.
        ASSERT_GE(slotNumber, 2);
        ASSERT_LE(slotNumber, 17);
        auto* slot = static_cast<SlotNode*>(enclosure->getChild(enclosure->firstSlotChild + slotNumber - 2));
        // fillBoardSlot turns the node into a board slot, so a second board reporting the same
        // slot number would be caught here.
        EXPECT_EQ(slot->nodeKind, NODE_EMPTY_SLOT) << "one board per slot";
        slot->number = board;
        EXPECT_EQ(parser.fillBoardSlot(slot, properties, Get(target, "key")), 0) << target;
        EXPECT_EQ(slot->nodeKind, NODE_BOARD_SLOT);
        EXPECT_EQ(slot->lines.at(0), document.child("Properties").child("BoardInfo").child_value("BoardName"));
        EXPECT_EQ(slot->lines.at(0).find("UNKNOWN"), std::string::npos) << slot->lines.at(0);
        const std::vector<std::string> captions = Captions(slot);
        EXPECT_TRUE(Has(captions, "BoardLocation")) << target;
        EXPECT_TRUE(Has(captions, "ChannelProperties")) << target;
        EXPECT_TRUE(Has(captions, "BoardInfo")) << target;
        // Appends one row per board to the root's table. No caption row is added on the way, so
        // seven boards end as exactly seven rows.
        EXPECT_EQ(parser.addBoardInfoRow(properties, "", "", root.boardTable), 0);
        ++filled;
    }
    EXPECT_EQ(filled, 7);
    EXPECT_EQ(root.boardTable.size(), 7u);

    // The same answer is read in two ways: readVersionList fills the caller's vector, while
    // readSystemVersions keeps its result in the parser, where getApiVersion finds it.
    std::vector<v2e::VersionInfo> versions;
    EXPECT_EQ(parser.readVersionList(Get("driver/api", "SystemVersions"), versions), 0);
    EXPECT_EQ(parser.readSystemVersions(Get("driver/api", "SystemVersions")), 0);
    EXPECT_FALSE(parser.getApiVersion().empty());
}

// A listing key as the device API answers it (bare hexadecimal codes), put
// into a demo slot and handed back as a simulated-board document, gives the
// board of that key.
TEST_F(ExplorerDemoSystem, SimulatedBoardDocumentReachesTheVirtualBoard)
{
    Start();
    pugi::xml_document listing;
    ASSERT_TRUE(listing.load_string(Get("BoardListing/Key2Name", "Raw").c_str()));
    // Takes the first KEY with this ConModel. If there is none, pugixml returns a null node, which
    // the assertion below catches before its attributes are used; the BaseModel check then pins
    // down which entry was found.
    const pugi::xml_node key =
        listing.document_element().find_child_by_attribute("KEY", "ConModel", "04005220");
    ASSERT_TRUE(key);
    ASSERT_STREQ(key.attribute("BaseModel").value(), "02000009");

    pugi::xml_document keyDocument;
    // The slot's key is a document of its own with KEY as its root, so the element is copied out
    // of the listing before it is turned into text.
    keyDocument.append_copy(key);
    SlotNode slot(SYSTEM_DEMO);
    slot.setDemoBoard(key.child_value("DisplayName"), xpugi::document_to_string(keyDocument, false));
    v2e::SystemXmlParser parser;
    std::string description;
    ASSERT_EQ(parser.makeSimulatedBoardDocument(&slot, description), 0);
    // The same description with the codes as the listing writes them, which
    // the device API's simulation reader takes as decimal numbers.
    std::string bare = description;
    // Strips the prefix from attribute values, keeping the quote: "0x04005220" becomes "04005220".
    // Each pass shortens the text and resumes at the same quote, so the loop ends once no match is
    // left.
    for (size_t at = bare.find("\"0x"); at != std::string::npos; at = bare.find("\"0x", at))
        bare.erase(at + 1, 2);
    // The same for codes that stand as element text, where the prefix follows the closing bracket
    // of the start tag.
    for (size_t at = bare.find(">0x"); at != std::string::npos; at = bare.find(">0x", at))
        bare.erase(at + 1, 2);
    // Makes sure the second case really differs in notation everywhere; a prefix left in another
    // position would blur what the case shows.
    ASSERT_EQ(bare.find("0x"), std::string::npos) << bare;

    const struct {
        // A reference, so the strings description and bare have to outlive the table, as they do
        // here.
        const std::string& description;
        bool listed;
    } cases[] = {{description, true}, {bare, false}};
    for (const auto& c : cases) {
        {
            // The run of the virtual board answers the code of a step the
            // board does not have yet; the board is made all the same.
            const vtpxi_api_guard api;
            api->VantSetParamStruct_str("virtualboard", "key", c.description.c_str());
        }
        // The block above has ended its guard by now; Get creates its own for the read.
        pugi::xml_document properties;
        ASSERT_TRUE(properties.load_string(Get("virtualboard", "properties").c_str()));
        const std::string name = properties.child("Properties").child("BoardInfo").child_value("BoardName");
        // rfind with position 0 tests for a prefix only. The prefixed codes must give a name that
        // begins with the listing's DisplayName, the bare ones a name that contains UNKNOWN
        // instead.
        EXPECT_EQ(name.rfind(key.child_value("DisplayName"), 0) == 0, c.listed) << c.description << ": " << name;
        EXPECT_EQ(name.find("UNKNOWN") != std::string::npos, !c.listed) << c.description << ": " << name;
    }
}

// The names of the board types the listing file shows: visible, on a
// connector panel, with a family name.
std::set<std::string> ShownBoardTypes(const pugi::xml_node& keys)
{
    std::set<std::string> names;
    for (const pugi::xml_node key : keys.children("KEY")) {
        const std::string visible = key.attribute("Visible").value();
        const std::string conBv = key.child_value("ConBv");
        // A KEY without a Visible attribute reads as an empty string and therefore counts as
        // visible. The two ConBv tests match anywhere in the text, and a missing ConBv passes
        // both.
        if (visible == "0" || visible == "false" || visible == "FALSE" ||
            conBv.find("NoConnectorPanel") != std::string::npos || conBv.find("TE") != std::string::npos ||
            xpugi::get_text(key.child("FamilyName")).empty())
            continue;
        names.insert(xpugi::get_text(key.child("DisplayName")));
    }
    return names;
}

TEST_F(ExplorerDemoSystem, PickListsFromTheListingAnswers)
{
    Start();
    // The expected names come straight from the listing file, independently of the parser under
    // test. Requiring more than ten keeps the later comparison from passing on two empty sets.
    pugi::xml_document file;
    ASSERT_TRUE(file.load_file(ORVAN_LISTINGS_DIR "/BoardListing.xml"));
    const std::set<std::string> shown = ShownBoardTypes(file.child("BoardListing").child("Key2Name"));
    ASSERT_GT(shown.size(), 10u);

    v2e::SystemXmlParser parser;
    ModelPickerList boards;
    std::vector<std::string> types;
    ASSERT_EQ(parser.buildBoardPickerList(&boards, &types, Get("BoardListing/Key2Name", "Raw")), 0);
    std::set<std::string> listed;
    for (size_t i = 0; i < boards.size(); ++i) {
        listed.insert(boards[i]->name);
        if (i > 0) {
            // Checks that no item sorts before its predecessor, so the list is in natural order;
            // equal neighbours are accepted.
            EXPECT_FALSE(naturalLess(boards[i], boards[i - 1])) << boards[i]->name;
        }
        pugi::xml_document key;
        // Each picker item carries its key as a complete document, the form that setDemoBoard
        // takes over into a slot.
        EXPECT_TRUE(key.load_string(boards[i]->key.c_str())) << boards[i]->key;
        EXPECT_STREQ(key.document_element().name(), "KEY");
    }
    // Size and set are both needed: a name listed twice would vanish in the set but still raise
    // the size of the list.
    EXPECT_EQ(boards.size(), shown.size());
    EXPECT_EQ(listed, shown);
    // Guards the access to types[0] and asks for at least one real type besides "All".
    ASSERT_GE(types.size(), 2u);
    EXPECT_EQ(types[0], "All");
    EXPECT_TRUE(Has(types, "3120-LV"));

    pugi::xml_document enclosureFile;
    ASSERT_TRUE(enclosureFile.load_file(ORVAN_LISTINGS_DIR "/EnclosureListing.xml"));
    std::set<std::string> enclosureTypes;
    // The XPath finds KEY elements at every depth, so the nesting of the file does not matter.
    for (const pugi::xpath_node key : enclosureFile.select_nodes("//KEY"))
        enclosureTypes.insert(xpugi::get_text(key.node().child("Name")));
    ModelPickerList enclosures;
    std::vector<std::string> counts;
    ASSERT_EQ(parser.buildEnclosurePickerList(&enclosures, &counts, Get("EnclosureListing/Key2Name", "Raw")), 0);
    std::set<std::string> enclosureNames;
    for (const ModelPickerItem* item : enclosures)
        enclosureNames.insert(item->name);
    EXPECT_EQ(enclosureNames, enclosureTypes);
    EXPECT_EQ(enclosures.size(), enclosureTypes.size());
    EXPECT_EQ(counts.at(0), "All");
    EXPECT_TRUE(Has(counts, "16"));
}

TEST_F(ExplorerDemoSystem, ReportTreeOfAHardwareCheck)
{
    Start();
    {
        const vtpxi_api_guard api;
        // Writing the item runs the check and reading the same item afterwards returns its report.
        // The block ends the guard before Get takes another.
        ASSERT_EQ(api->VantSetParamStruct_str("BoardID0", "hardwarecheck", ""), 0);
    }
    const std::string answer = Get("BoardID0", "hardwarecheck");
    pugi::xml_document document;
    ASSERT_TRUE(document.load_string(answer.c_str())) << answer;
    std::vector<std::string> targets;
    // The report spells the element BoardId0, while the target is BoardID0. pugixml compares names
    // with case, so the two spellings cannot be exchanged.
    for (const pugi::xml_node check : document.document_element().child("BoardId0").children("Check"))
        targets.push_back(check.attribute("Target").value());
    ASSERT_FALSE(targets.empty()) << answer;

    auto root = std::make_shared<ReportItem>(0, 2, false, "board");
    v2e::SystemXmlParser parser;
    ASSERT_EQ(parser.readTestResults(answer, root), 0);
    const std::string passed = document.document_element().child("BoardId0").attribute("Passed").value();
    EXPECT_EQ(root->verdict, v2e::SystemXmlParser::verdictText(passed)) << answer;
    // The comparison above holds for whatever text verdictText returns, this one included, so it
    // has to be ruled out separately.
    EXPECT_NE(root->verdict, " NOT APPLICABLE") << passed;
    std::vector<std::string> items;
    for (const auto& check : root->children)
        items.push_back(check->name);
    // Comparing vectors checks the order and number of the checks as well as their names.
    EXPECT_EQ(items, targets);
    EXPECT_FALSE(root->children.front()->children.empty()) << "the channels of the first check";
}

// The demo system as the device API simulates it: slot number -> board name.
std::map<int, std::string> SimulatedBoards(ExplorerDemoSystem& test, int count)
{
    std::map<int, std::string> boards;
    for (int board = 0; board < count; ++board) {
        pugi::xml_document document;
        EXPECT_TRUE(document.load_string(test.Properties(board).c_str()));
        const pugi::xml_node properties = document.child("Properties");
        boards[std::stoi(properties.child("SystemInfo").child_value("SlotNo"))] =
            properties.child("BoardInfo").child_value("BoardName");
    }
    return boards;
}

TEST_F(ExplorerDemoSystem, StoredDemoSystemStartsTheSameBoards)
{
    const int count = -Start();
    ASSERT_EQ(count, 7);
    // The reference for the end of the test, taken before the configuration file is rewritten.
    const std::map<int, std::string> before = SimulatedBoards(*this, count);

    // The demo tree as the parser builds it from the device API's answers.
    v2e::EnclosureOptionTables tables;
    v2e::SystemXmlParser parser(&tables);
    ASSERT_EQ(parser.readEnclosureOptions(Get("EnclosureListing/Listing", "Raw"), tables), 0);
    RootNode root(SYSTEM_DEMO);
    root.reset();
    ASSERT_EQ(parser.addEnclosureFromNode(&root, 0, Get("EnclosureId0", "enclosureproperties"),
                                          Get("EnclosureId0", "key"), true),
              0);
    auto* enclosure = static_cast<EnclosureNode*>(root.getChild(0));
    for (int board = 0; board < count; ++board) {
        const std::string target = "BoardID" + std::to_string(board);
        pugi::xml_document document;
        // Unlike the first test, the offset is removed before the slot is looked up. With an
        // offset of 1, a SlotNo of 3 becomes 2 and leads to child firstSlotChild + 0.
        ASSERT_TRUE(document.load_string(Properties(board).c_str()));
        // The shown slot number holds the enclosure's offset.
        const int slotNumber = std::stoi(document.child("Properties").child("SystemInfo").child_value("SlotNo")) -
                               enclosure->slotNumberOffset;
        auto* slot = static_cast<SlotNode*>(enclosure->getChild(enclosure->firstSlotChild + slotNumber - 2));
        slot->number = board;
        ASSERT_EQ(parser.fillBoardSlot(slot, Properties(board), Get(target, "key")), 0) << target;
    }

    const std::string file = (temp / "vtpxi_api_config.xml").string();
    v2e::OrvanCfgHandler handler;
    ASSERT_TRUE(handler.load(file));
    ASSERT_TRUE(handler.check()) << "the demo configuration is not the default";
    ASSERT_TRUE(xpugi::select_element(handler.configuration().document_element(),
                                      "Configuration/Simulation/SimulatedBoards/ID5"));
    // Changes only the configuration held by the handler; the file in the scratch directory
    // follows with save.
    ASSERT_TRUE(handler.storeSimulatedSystem(&root));
    ASSERT_TRUE(handler.save(file));
    EXPECT_FALSE(std::filesystem::exists(file + ".bak"));

    // A second handler reads the file from disk, so the comparison below sets what was written
    // against what the first handler holds in memory.
    v2e::OrvanCfgHandler reloaded;
    ASSERT_TRUE(reloaded.load(file));
    EXPECT_TRUE(reloaded.check());
    std::string original;
    ASSERT_TRUE(handler.exportSimulation("", &original));
    std::string saved;
    ASSERT_TRUE(reloaded.exportSimulation("", &saved));
    EXPECT_EQ(saved, original) << "the saved file is the stored one, not the default";

    {
        const vtpxi_api_guard api;
        // The driver must be stopped so that Start initialises it anew with the saved file.
        // Without this, the names could still come from the first run.
        ASSERT_EQ(api->VantDriverDeInit(), 0);
    }
    ASSERT_EQ(-Start(), count);
    EXPECT_EQ(SimulatedBoards(*this, count), before);
}

} // namespace
