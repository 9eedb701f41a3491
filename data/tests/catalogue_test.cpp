// The product data: the listings parse, every board key finds its listing
// entry and its EEPROM defaults, channel counts agree wherever two places
// state them, and the catalogue page and the listing name the same ids.

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <cctype>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

const std::string kRoot = ORVAN_SOURCE_DIR;
const std::string kListings = kRoot + "/data/listings/";

constexpr const char* kKinds[] = {"AI", "CNT", "BoardCNT", "CAN", "Discret", "ARef", "UART"};

pugi::xml_document Load(const std::string& path)
{
    pugi::xml_document document;
    const pugi::xml_parse_result result = document.load_file(path.c_str());
    EXPECT_TRUE(result) << path << ": " << result.description() << " at " << result.offset;
    return document;
}

const pugi::xml_document& BoardListing()
{
    static const pugi::xml_document document = Load(kListings + "BoardListing.xml");
    return document;
}

pugi::xml_node BoardRoot() { return BoardListing().document_element(); }

std::string Text(const pugi::xml_node& node)
{
    std::string text = node.child_value();
    const auto first = text.find_first_not_of(" \t\r\n");
    const auto last = text.find_last_not_of(" \t\r\n");
    return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
}

bool IsDecimal(const std::string& text)
{
    return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

bool IsHex8(const std::string& text)
{
    return text.size() == 8 && text.find_first_not_of("0123456789ABCDEF") == std::string::npos;
}

pugi::xpath_variable_set Vars(const std::map<std::string, std::string>& values)
{
    pugi::xpath_variable_set set;
    for (const auto& [name, value] : values)
        set.set(name.c_str(), value.c_str());
    return set;
}

pugi::xml_node SelectOne(const pugi::xml_node& from, const char* query, const std::map<std::string, std::string>& values)
{
    pugi::xpath_variable_set set = Vars(values);
    return from.select_node(pugi::xpath_query(query, &set)).node();
}

// The board features an EEPROM default imports: the element of
// GlobalUsedListing named by its BoardFeatures/ImportFrom.
pugi::xml_node ImportedFeatures(const pugi::xml_node& entry)
{
    const std::string src = entry.child("BoardFeatures").child("ImportFrom").attribute("src").value();
    const std::string prefix = "GlobalUsedListing:BoardFeatures/";
    if (src.rfind(prefix, 0) != 0)
        return {};
    return BoardRoot().child("GlobalUsedListing").child("BoardFeatures").child(src.substr(prefix.size()).c_str());
}

// Channel elements of one kind in a ChannelProperties section before block
// expansion: an element with BlockCnt stands for that many channels.
unsigned ChannelElements(const pugi::xml_node& section, const std::string& kind)
{
    unsigned count = 0;
    for (const pugi::xml_node child : section.children()) {
        const std::string name = child.name();
        if (name.rfind(kind, 0) != 0 || (name.size() > kind.size() && !std::isdigit(static_cast<unsigned char>(name[kind.size()]))))
            continue;
        const pugi::xml_attribute blocks = child.attribute("BlockCnt");
        count += blocks ? blocks.as_uint() : 1;
    }
    return count;
}

struct Key {
    std::string base, baseVersion, con, conVersion, family, type, conBv, display;
};

std::vector<Key> Keys()
{
    std::vector<Key> keys;
    for (const pugi::xml_node key : BoardRoot().child("Key2Name").children("KEY"))
        keys.push_back({key.attribute("BaseModel").value(), key.attribute("BaseVersion").value(),
                        key.attribute("ConModel").value(), key.attribute("ConVersion").value(),
                        Text(key.child("FamilyName")), Text(key.child("Type")), Text(key.child("ConBv")),
                        Text(key.child("DisplayName"))});
    return keys;
}

pugi::xml_node ListingBoard(const Key& key)
{
    return SelectOne(BoardRoot().child("Listing"), "Board[@FamilyName=$f and @BoardName=$t and @BaseModel=$b]",
                     {{"f", key.family}, {"t", key.type}, {"b", key.base}});
}

pugi::xml_node BaseDefault(const std::string& base)
{
    return SelectOne(BoardRoot().child("BaseEEPromDefault"), "BaseEEPROM[BoardInfo/BaseModel=$b]", {{"b", base}});
}

pugi::xml_node ConDefault(const std::string& con)
{
    return SelectOne(BoardRoot().child("ConEEPromDefault"), "ConEEPROM[BoardInfo/ConModel=$c]", {{"c", con}});
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::set<std::string> Hex8Tokens(const std::string& text)
{
    std::set<std::string> ids;
    static const std::regex token("\\b[0-9A-F]{8}\\b");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), token); it != std::sregex_iterator(); ++it)
        ids.insert(it->str());
    return ids;
}

TEST(CatalogueFiles, EveryFileParsesAndNamesItself)
{
    for (const char* name : {"BoardListing.xml", "EnclosureListing.xml", "FirmwareListing.xml", "TedsListing.xml"}) {
        SCOPED_TRACE(name);
        const pugi::xml_document document = Load(kListings + name);
        const pugi::xml_node root = document.document_element();
        EXPECT_FALSE(Text(root.child("XMLDescription")).empty());
        EXPECT_TRUE(IsDecimal(Text(root.child("BaseRevision"))));
    }
    EXPECT_FALSE(Text(BoardRoot().child("XMLVersion")).empty());
    const pugi::xml_document demo = Load(kRoot + "/data/demo/vtpxi_api_config.xml");
    EXPECT_TRUE(demo.document_element().child("Configuration"));
}

TEST(BoardCatalogue, EveryKeyFindsItsListingEntryAndDefaults)
{
    const std::vector<Key> keys = Keys();
    ASSERT_FALSE(keys.empty());
    std::set<std::string> identities;
    for (const Key& key : keys) {
        SCOPED_TRACE(key.display + " " + key.base + "/" + key.con);
        EXPECT_TRUE(IsHex8(key.base));
        EXPECT_TRUE(IsHex8(key.con));
        EXPECT_FALSE(key.family.empty());
        EXPECT_FALSE(key.type.empty());
        EXPECT_TRUE(identities.insert(key.base + key.con).second) << "two keys for one identity";

        const pugi::xml_node board = ListingBoard(key);
        ASSERT_TRUE(board) << "no Listing/Board";
        EXPECT_TRUE(board.child("General"));
        if (!key.conBv.empty()) {
            EXPECT_TRUE(SelectOne(board, "SubType[@ConBv=$v]", {{"v", key.conBv}})) << "no connector sub-type";
        }

        const pugi::xml_node base = BaseDefault(key.base);
        ASSERT_TRUE(base) << "no BaseEEPROM default";
        EXPECT_EQ(Text(base.child("BoardInfo").child("BaseVersion")), key.baseVersion);
        EXPECT_EQ(Text(base.child("BoardInfo").child("SelfCal").child("FeatureSet")), "00000000");
        const pugi::xml_node con = ConDefault(key.con);
        ASSERT_TRUE(con) << "no ConEEPROM default";
        EXPECT_EQ(Text(con.child("BoardInfo").child("ConVersion")), key.conVersion);
        EXPECT_TRUE(con.child("Variable"));
        for (const char* kind : {"AI", "CNT", "BdCNT", "Discrete", "CAN"})
            EXPECT_TRUE(IsDecimal(Text(con.child("ChannelProperties").child("ChnNoStart").child(kind)))) << kind;
    }
}

TEST(BoardCatalogue, ChannelCountsAgreeBetweenDefaultsAndListing)
{
    for (const Key& key : Keys()) {
        SCOPED_TRACE(key.display + " " + key.base + "/" + key.con);
        const pugi::xml_node features = ImportedFeatures(BaseDefault(key.base));
        ASSERT_TRUE(features) << "the default's BoardFeatures import names no GlobalUsedListing entry";
        const pugi::xml_node general = ListingBoard(key).child("General");
        for (const char* kind : kKinds) {
            SCOPED_TRACE(kind);
            const std::string count = Text(features.child(kind));
            ASSERT_TRUE(IsDecimal(count));
            const pugi::xml_node stated = general.child("BoardFeatures").child(kind).child("Channels");
            ASSERT_TRUE(stated);
            EXPECT_EQ(Text(stated), count);
            EXPECT_EQ(ChannelElements(general.child("ChannelProperties"), kind), std::stoul(count));
        }
    }
    const pugi::xml_node safe = BoardRoot().child("GlobalUsedListing").child("BoardFeatures").child("AllSafe");
    for (const char* kind : kKinds)
        EXPECT_EQ(Text(safe.child(kind)), "0") << kind;
}

TEST(BoardCatalogue, FallbackEntryAndTemplateArePresent)
{
    EXPECT_TRUE(SelectOne(BoardRoot().child("Listing"), "Board[@FamilyName=$f and @BoardName=$t and @BaseModel=$b]/General",
                          {{"f", "ORVAN"}, {"t", "UNKNOWN"}, {"b", "FFFFFFFF"}}));
    const pugi::xml_node properties = BoardRoot().child("PropertyTemplate").child("BoardProperty").child("Properties");
    ASSERT_TRUE(properties);
    const std::string version = properties.attribute("Version").value();
    EXPECT_EQ(version.size(), 5u);
    EXPECT_EQ(version.find_first_not_of("0123456789ABCDEF"), std::string::npos);
    const std::set<std::string> contexts = {"Variable", "GlobalUsedListing", "__API", "XMLMergeResult",
                                            "XMLBaseEEProm", "XMLConEEProm", "XMLEnclosureProperty"};
    const pugi::xpath_node_set imports = BoardRoot().select_nodes("//ImportFrom");
    ASSERT_FALSE(imports.empty());
    for (const pugi::xpath_node& import : imports) {
        const pugi::xml_node node = import.node();
        EXPECT_STRNE(node.attribute("strategy").value(), "ResolveAlways");
        for (const char* name : {"src", "default-src"}) {
            const std::string reference = node.attribute(name).value();
            if (reference.empty())
                continue;
            SCOPED_TRACE(reference);
            const auto colon = reference.find(':');
            ASSERT_NE(colon, std::string::npos);
            EXPECT_TRUE(contexts.count(reference.substr(0, colon)));
        }
    }
}

TEST(BoardCatalogue, CataloguePageAndListingNameTheSameIds)
{
    const std::string page = ReadFile(kRoot + "/docs/catalogue.md");
    std::set<std::string> documented;
    std::istringstream lines(page);
    std::string line;
    bool inBoards = false;
    while (std::getline(lines, line)) {
        if (line.rfind("## ", 0) == 0)
            inBoards = line == "## Boards";
        if (!inBoards || line.rfind("| ORVAN-", 0) != 0)
            continue;
        // Columns 3 and 4 of a model row: base and connector model ids.
        std::vector<std::string> cells;
        std::stringstream row(line);
        std::string cell;
        while (std::getline(row, cell, '|'))
            cells.push_back(cell);
        ASSERT_GT(cells.size(), 5u) << line;
        for (const std::string& id : Hex8Tokens(cells[3] + " " + cells[4]))
            documented.insert(id);
    }
    std::set<std::string> listed;
    for (const Key& key : Keys()) {
        listed.insert(key.base);
        listed.insert(key.con);
    }
    EXPECT_EQ(documented, listed);
}

TEST(EnclosureCatalogue, KeysAndOptionTablesAreComplete)
{
    const pugi::xml_document listing = Load(kListings + "EnclosureListing.xml");
    const pugi::xml_node root = listing.document_element();
    EXPECT_TRUE(IsDecimal(Text(root.child("Version"))));
    const pugi::xml_node fallback = root.child("Key2Name").find_child_by_attribute("KEY", "EncName", "01FFFFF0");
    ASSERT_TRUE(fallback);
    EXPECT_TRUE(fallback.child("SystemInfo"));
    unsigned starHubEnclosures = 0;
    for (const pugi::xml_node key : root.child("Key2Name").children("KEY")) {
        SCOPED_TRACE(key.attribute("EncName").value());
        EXPECT_TRUE(IsHex8(key.attribute("EncName").value()));
        EXPECT_FALSE(Text(key.child("Name")).empty());
        for (const char* name : {"SubVersion", "UserSlotCnt", "SlotNoOffset", "StarHubSlot"})
            EXPECT_TRUE(IsDecimal(Text(key.child(name)))) << name;
        EXPECT_TRUE(key.child("SystemInfo"));
        if (Text(key.child("UserSlotCnt")) == "16" && key.attribute("EncName").value() != std::string("01FFFFF0"))
            ++starHubEnclosures;
    }
    EXPECT_GE(starHubEnclosures, 1u);
    for (const pugi::xml_node table : root.child("EnclosureOptions").children("Table")) {
        EXPECT_TRUE(IsDecimal(table.attribute("Type").value()));
        EXPECT_TRUE(IsDecimal(table.attribute("Version").value()));
        for (const pugi::xml_node option : table.children("Option")) {
            EXPECT_TRUE(IsDecimal(option.attribute("Value").value()));
            EXPECT_TRUE(IsDecimal(option.attribute("Default").value()));
            for (const pugi::xml_node choice : option.children("Key"))
                EXPECT_TRUE(IsDecimal(choice.attribute("Value").value()));
        }
    }
}

TEST(DemoSystem, BoardsAndEnclosureComeFromTheCatalogue)
{
    const pugi::xml_document demo = Load(kRoot + "/data/demo/vtpxi_api_config.xml");
    const pugi::xml_node simulation = demo.document_element().child("Configuration").child("Simulation");
    EXPECT_EQ(Text(simulation.child("SimulationMode")), "SIMMODE_FORCE");

    const pugi::xml_document enclosures = Load(kListings + "EnclosureListing.xml");
    const pugi::xml_node enclosure = simulation.child("SimulatedEnclosures").child("ID0");
    const std::string encName = enclosure.child("KEY").attribute("EncName").value();
    ASSERT_EQ(encName.rfind("0x", 0), 0u);
    const pugi::xml_node encKey =
        enclosures.document_element().child("Key2Name").find_child_by_attribute("KEY", "EncName", encName.substr(2).c_str());
    ASSERT_TRUE(encKey);
    EXPECT_EQ(Text(encKey.child("UserSlotCnt")), "16");

    std::set<std::string> generations;
    unsigned boards = 0;
    for (const pugi::xml_node board : simulation.child("SimulatedBoards").children()) {
        if (std::string(board.name()).rfind("ID", 0) != 0)
            continue;
        ++boards;
        SCOPED_TRACE(board.name());
        const std::string base = board.child("KEY").attribute("BaseModel").value();
        const std::string con = board.child("KEY").attribute("ConModel").value();
        ASSERT_EQ(base.rfind("0x", 0), 0u);
        ASSERT_EQ(con.rfind("0x", 0), 0u);
        const pugi::xml_node key = SelectOne(BoardRoot().child("Key2Name"), "KEY[@BaseModel=$b and @ConModel=$c]",
                                             {{"b", base.substr(2)}, {"c", con.substr(2)}});
        ASSERT_TRUE(key) << "no catalogue key for " << base << "/" << con;
        const Key listed{base.substr(2), "", con.substr(2), "", Text(key.child("FamilyName")), Text(key.child("Type")), "", ""};
        generations.insert(Text(ListingBoard(listed).child("General").child("BoardInfo").child("Generation")));
        if (const pugi::xml_node file = board.child("CANDataFile")) {
            EXPECT_TRUE(std::ifstream(kRoot + "/data/demo/" + Text(file)).good()) << Text(file);
        }
    }
    EXPECT_GE(boards, 5u);
    EXPECT_EQ(generations, (std::set<std::string>{"Avalon", "Cyclone3"}));
}

TEST(FirmwareCatalogue, EveryKeyNamesACatalogueModel)
{
    const pugi::xml_document listing = Load(kListings + "FirmwareListing.xml");
    std::set<std::string> models;
    for (const Key& key : Keys()) {
        models.insert(key.base);
        models.insert(key.con);
    }
    const pugi::xml_node root = listing.document_element();
    ASSERT_TRUE(root.child("KEY"));
    for (const pugi::xml_node key : root.children("KEY")) {
        const std::string model = Text(key.child("BaseModel")).empty() ? Text(key.child("ConModel")) : Text(key.child("BaseModel"));
        SCOPED_TRACE(model);
        EXPECT_TRUE(models.count(model));
        ASSERT_TRUE(key.child("History"));
        for (const pugi::xml_node history : key.children("History"))
            EXPECT_FALSE(Text(history.child("FileName")).empty());
    }
}

} // namespace
