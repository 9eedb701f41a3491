#include "ApiProp.h"
#include "ApiStrCalls.h"

#include "ApiConfig.h"
#include "ApiErrorCodes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TARGETINFO ConfigTarget(const char* text)
{
    TARGETINFO target, sub;
    EXPECT_EQ(ParseTarget(text, &target, &sub, nullptr), 0) << text;
    return sub;
}

// A fresh configuration store with its defaults for each test.
class ApiConfigItemsTest : public ::testing::Test {
protected:
    void SetUp() override { OrvanConfig::ReleaseInstance(); }
    void TearDown() override { OrvanConfig::ReleaseInstance(); }
};

} // namespace

TEST(LogLevelTableTest, Lookups)
{
    EXPECT_STREQ(GetTableKeywordName(1, 0x30000, LogLevelTable), "append");
    EXPECT_STREQ(GetTableKeywordName(0x30001, 0, LogLevelTable), "append");
    EXPECT_STREQ(GetTableKeywordName(5, 0, LogLevelTable), "");
    EXPECT_STREQ(GetTableKeywordName(0x100, 0x20000, LogLevelTable), "normal");
    EXPECT_EQ(GetTableKeywordId("logoff", 0x10000, LogLevelTable), 0x10001);
    EXPECT_EQ(GetTableKeywordId("logoff", 0x20000, LogLevelTable), KEYWORD_PARAM_NOT_KNOWN);
    EXPECT_EQ(GetTableKeywordId("OVERWRITE", KEYWORD_FILTER_ALL_GROUPS, LogLevelTable), 0x30000);
    EXPECT_EQ(GetTableKeywordId("", KEYWORD_FILTER_ALL_GROUPS, LogLevelTable), KEYWORD_PARAM_NOT_KNOWN);
    EXPECT_EQ(GetTableKeywordId(nullptr, 0x10000, LogLevelTable), -1);
}

TEST_F(ApiConfigItemsTest, KeyIsTheTargetGroupAndTheItem)
{
    const struct {
        const char* target;
        const char* item;
        const char* key;
    } cases[] = {
        {"driver/api/config/Thread", "PoolSize", "Thread/PoolSize"},
        {"DRIVER/API/CONFIG/thread", "PoolSize", "thread/PoolSize"},
        {"driver/api/config", "Thread/PoolSize", "/Thread/PoolSize"},
        {"driver/api/config/", "PoolSize", "/PoolSize"},
        {"driver/api/config/simulation", "mode", "simulation/mode"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ApiConfigKey(ConfigTarget(c.target), c.item), c.key) << c.target;
}

TEST_F(ApiConfigItemsTest, DefinitionAndListingDocuments)
{
    pugi::xml_document definition, listing;
    ASSERT_TRUE(definition.load_string(ApiConfigDocumentText(false).c_str()));
    ASSERT_TRUE(listing.load_string(ApiConfigDocumentText(true).c_str()));
    EXPECT_EQ(ApiConfigDocumentText(false).find('\n'), std::string::npos);
    EXPECT_EQ(ApiConfigDocumentText(false).rfind("<driver>", 0), 0u);  // no declaration

    const pugi::xml_node config = definition.select_node("/driver/api/config").node();
    ASSERT_TRUE(config);
    // Every key has one "/": one group element per key, in key order, each
    // with one item.
    std::vector<std::string> groups, names;
    for (const pugi::xml_node group : config.children()) {
        groups.push_back(group.name());
        ASSERT_EQ(std::distance(group.begin(), group.end()), 1);
        names.push_back(group.child("item").attribute("name").value());
        EXPECT_STRNE(group.child("item").attribute("type").value(), "");
        EXPECT_EQ(xpugi::node_text(group.child("item")), "");
    }
    const std::vector<std::string> expectedGroups = {"enclosure_e2prom", "exclusive_lock", "i2c", "simulation",
                                                     "simulation", "simulation", "Thread", "Thread", "XML"};
    const std::vector<std::string> expectedNames = {"redirect_file",   "custom_path",         "raw_eeprom_access",
                                                    "mode",            "SimulatedBoards",     "SimulatedEnclosures",
                                                    "Enabled",         "PoolSize",            "AllowCachedMergeResult"};
    EXPECT_EQ(groups, expectedGroups);
    EXPECT_EQ(names, expectedNames);
    EXPECT_STREQ(config.child("Thread").child("item").attribute("type").value(), "bool");

    const pugi::xml_node mode = listing.select_node("//simulation/item[@name='mode']").node();
    EXPECT_EQ(xpugi::node_text(mode), "SIMMODE_NORMAL");
    EXPECT_STREQ(mode.attribute("type").value(), "ApiSimulationMode");
    // An empty value adds no text.
    EXPECT_FALSE(listing.select_node("//exclusive_lock/item").node().first_child());
    EXPECT_EQ(xpugi::node_text(listing.select_node("//Thread/item[@name='PoolSize']").node()),
              OrvanConfig::Obtain().getString("Thread/PoolSize"));
}

TEST(SimulatedChipQueryTest, ReadsBoardBusAndAddress)
{
    const struct {
        const char* item;
        int32_t rc;
        int board;
        uint32_t bus, address;
    } cases[] = {
        {"<chip board='1' address='0x148' clock='0x4010000'/>", 0, 1, 0x4010000, 0x48},
        {"<any board='0' address='72' clock='65536'/>", 0, 0, 0x10000, 72},
        {"<chip board='1' address='0x48'/>", ERR_INTERNAL_ERROR, 0, 0, 0},
        {"<chip board='0x1' address='0x48' clock='0x10000'/>", ERR_INTERNAL_ERROR, 0, 0, 0},
        {"<chip board='1' address='0x100' clock='0x10000'/>", ERR_INTERNAL_ERROR, 0, 0, 0},
        {"<chip board='1' address='zz' clock='0x10000'/>", ERR_INTERNAL_ERROR, 0, 0, 0},
        {"<chip board='1' address='0x48' clock='0'/>", ERR_INTERNAL_ERROR, 0, 0, 0},
        {"<chip Board='1' address='0x48' clock='1'/>", ERR_INTERNAL_ERROR, 0, 0, 0},
        {"not xml", ERR_INTERNAL_ERROR, 0, 0, 0},
    };
    for (const auto& c : cases) {
        int board = -7;
        uint32_t bus = 7, address = 7;
        EXPECT_EQ(ParseSimulatedChipQuery(c.item, board, bus, address), c.rc) << c.item;
        if (c.rc == 0) {
            EXPECT_EQ(board, c.board) << c.item;
            EXPECT_EQ(bus, c.bus) << c.item;
            EXPECT_EQ(address, c.address) << c.item;
        }
    }
}

TEST(SystemVersionsTest, EntriesAndAttributeOrder)
{
    pugi::xml_document document;
    pugi::xml_node versions = document.append_child("Versions");
    AppendSystemVersions(document);

    std::vector<std::string> entries;
    for (const pugi::xml_node entry : versions.children())
        entries.push_back(entry.name());
    // The enclosure filter driver's document holds one entry: entry 2, with
    // the version "Unknown" where no driver host answers; entry 3 is missing.
    EXPECT_EQ(entries, (std::vector<std::string>{"ID0", "ID1", "ID2", "ID4", "ID5", "ID6", "ID7"}));
    EXPECT_EQ(xpugi::get_attribute(versions.child("ID2"), "Version"), "Unknown");
    EXPECT_EQ(xpugi::get_attribute(versions.child("ID2"), "FileName"), "vtencdrv.sys");

    std::vector<std::string> attributes;
    for (const pugi::xml_attribute a : versions.child("ID0").attributes())
        attributes.push_back(a.name());
    EXPECT_EQ(attributes, (std::vector<std::string>{"Comment", "Description", "FileName", "FilePath", "Version"}));
    std::string version;
    ASSERT_EQ(InternalGetParamStruct_str("driver/api", "version", version), 0);
    EXPECT_EQ(xpugi::get_attribute(versions.child("ID0"), "Version"), version);

    // Listings that cannot be loaded still name their file.
    const char* listings[] = {"BoardListing.xml", "EnclosureListing.xml", "FirmwareListing.xml", "TedsListing.xml"};
    int number = 4;
    for (const char* file : listings) {
        const pugi::xml_node entry = versions.child(("ID" + std::to_string(number++)).c_str());
        EXPECT_EQ(xpugi::get_attribute(entry, "FileName"), file);
        EXPECT_EQ(std::distance(entry.attributes_begin(), entry.attributes_end()), 1);
    }

    pugi::xml_document target;
    AppendVersionEntry(target.append_child("V"), 9, {{"b", "2"}, {"a", "1"}});
    EXPECT_EQ(xpugi::node_to_string(target, false), "<V><ID9 a=\"1\" b=\"2\"/></V>");
}
