// Every board key of the listing merges (general with its sub-types, as a
// board of that identity is merged), resolves against the listing's own
// contexts without a reference left over, expands its blocks, and ends with
// the channel counts of its EEPROM default.

#include "XMLImportResolver.h"
#include "xml_merge_util.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <cstdint>
#include <cstdlib>
#include <map>
#include <regex>
#include <string>

namespace {

const std::string kListing = std::string(ORVAN_SOURCE_DIR) + "/data/listings/BoardListing.xml";
constexpr const char* kKinds[] = {"AI", "CNT", "BoardCNT", "CAN", "Discret", "ARef", "UART"};

const pugi::xml_node& Root()
{
    static pugi::xml_document document;
    static const pugi::xml_node root = [] {
        EXPECT_TRUE(document.load_file(kListing.c_str()));
        return document.document_element();
    }();
    return root;
}

pugi::xml_node SelectOne(const pugi::xml_node& from, const char* query, const std::map<std::string, std::string>& values)
{
    pugi::xpath_variable_set set;
    for (const auto& [name, value] : values)
        set.set(name.c_str(), value.c_str());
    return from.select_node(pugi::xpath_query(query, &set)).node();
}

uint32_t Hex(const std::string& text)
{
    return static_cast<uint32_t>(std::strtoul(text.c_str(), nullptr, 16));
}

// The sub-type with the greatest version attribute not above the version.
pugi::xml_node VersionSubType(const pugi::xml_node& board, const char* attribute, uint32_t version,
                              const std::string& featureSet)
{
    pugi::xml_node chosen;
    uint32_t best = 0;
    for (const pugi::xml_node sub : board.children("SubType")) {
        const std::string text = sub.attribute(attribute).value();
        if (text.empty() || featureSet != sub.attribute("FeatureSet").value())
            continue;
        const uint32_t value = Hex(text);
        if (value <= version && (!chosen || value >= best)) {
            chosen = sub;
            best = value;
        }
    }
    return chosen;
}

struct Outcome {
    xpugi::shared_document merged;
    bool unresolved = false;
};

// Merge, both resolve passes and block expansion, as a board merge does.
Outcome MergeBoard(const pugi::xml_node& board, const pugi::xml_node& key)
{
    const std::string featureSet = key.attribute("FeatureSet").value();
    const pugi::xml_node base = VersionSubType(board, "BaseVersion", Hex(key.attribute("BaseVersion").value()), featureSet);
    const std::string conBv = key.child("ConBv").text().get();
    const pugi::xml_node connector = conBv.empty() ? pugi::xml_node()
                                                   : SelectOne(board, "SubType[@ConBv=$v]", {{"v", conBv}});
    const pugi::xml_node conVersion =
        VersionSubType(board, "ConVersion", Hex(key.attribute("ConVersion").value()), featureSet);

    const xpugi::shared_document m1 = mergeGeneralWithSubType(board.child("General"), base);
    const xpugi::shared_document m2 = mergeGeneralWithSubType(connector, conVersion);
    Outcome outcome;
    outcome.merged = mergeGeneralWithSubType(m1->document_element(), m2->document_element());
    const pugi::xml_node merged = outcome.merged->document_element();

    XMLImportResolver normal(0);
    normal.addContext(merged.child("Variable"), "Variable");
    normal.addContext(Root().child("GlobalUsedListing"), "GlobalUsedListing");
    normal.resolve(merged);
    expandBlocks(merged);
    XMLImportResolver deferred(1);
    deferred.addContext(merged.child("Variable"), "Variable");
    deferred.addContext(Root().child("GlobalUsedListing"), "GlobalUsedListing");
    deferred.resolve(merged);
    outcome.unresolved = normal.unresolved() || deferred.unresolved();
    return outcome;
}

void ExpectFullyResolved(const Outcome& outcome)
{
    const pugi::xml_node merged = outcome.merged->document_element();
    EXPECT_FALSE(outcome.unresolved);
    EXPECT_TRUE(merged.select_nodes("//ImportFrom").empty());
    EXPECT_TRUE(merged.select_nodes("//comment()[contains(., 'ResolveAlways')]").empty());
    EXPECT_TRUE(merged.select_nodes("//*[@BlockCnt]").empty());
}

unsigned ChannelElements(const pugi::xml_node& section, const std::string& kind)
{
    const std::regex numbered(kind + "[0-9]+");
    unsigned count = 0;
    for (const pugi::xml_node child : section.children())
        count += std::regex_match(child.name(), numbered) ? 1 : 0;
    return count;
}

TEST(ListingMerge, EveryKeyMergesResolvesAndAgreesWithItsEepromDefault)
{
    unsigned keys = 0;
    for (const pugi::xml_node key : Root().child("Key2Name").children("KEY")) {
        ++keys;
        const std::string family = key.child("FamilyName").text().get();
        const std::string type = key.child("Type").text().get();
        const std::string baseModel = key.attribute("BaseModel").value();
        SCOPED_TRACE(type + " " + baseModel + "/" + key.attribute("ConModel").value());
        const pugi::xml_node board = SelectOne(Root().child("Listing"), "Board[@FamilyName=$f and @BoardName=$t and @BaseModel=$b]",
                                               {{"f", family}, {"t", type}, {"b", baseModel}});
        ASSERT_TRUE(board);
        const Outcome outcome = MergeBoard(board, key);
        ExpectFullyResolved(outcome);
        const pugi::xml_node merged = outcome.merged->document_element();

        // The default EEPROM document resolved as its loader resolves it.
        const pugi::xml_node defaults = SelectOne(Root().child("BaseEEPromDefault"), "BaseEEPROM[BoardInfo/BaseModel=$b]",
                                                  {{"b", baseModel}});
        ASSERT_TRUE(defaults);
        pugi::xml_document eeprom;
        const pugi::xml_node copy = eeprom.append_copy(defaults);
        XMLImportResolver resolver(0);
        resolver.addContext(copy.child("Variable"), "Variable");
        resolver.addContext(Root().child("GlobalUsedListing"), "GlobalUsedListing");
        resolver.resolve(copy);
        EXPECT_FALSE(resolver.unresolved());

        for (const char* kind : kKinds) {
            SCOPED_TRACE(kind);
            const std::string count = copy.child("BoardFeatures").child(kind).text().get();
            ASSERT_FALSE(count.empty());
            EXPECT_EQ(std::string(merged.child("BoardFeatures").child(kind).child("Channels").text().get()), count);
            EXPECT_EQ(ChannelElements(merged.child("ChannelProperties"), kind), std::stoul(count));
        }
        EXPECT_FALSE(std::string(merged.child("BoardInfo").child("BoardName").text().get()).empty());
    }
    EXPECT_EQ(keys, 40u);
}

TEST(ListingMerge, FallbackEntryImportsTheSafeFeatures)
{
    const pugi::xml_node board = SelectOne(Root().child("Listing"), "Board[@BaseModel='FFFFFFFF']", {});
    ASSERT_TRUE(board);
    pugi::xml_document keyDocument;
    pugi::xml_node key = keyDocument.append_child("KEY");
    key.append_attribute("BaseVersion") = "00100";
    key.append_attribute("ConVersion") = "00100";
    key.append_attribute("FeatureSet") = "00000000";
    const Outcome outcome = MergeBoard(board, key);
    ExpectFullyResolved(outcome);
    const pugi::xml_node features = outcome.merged->document_element().child("BoardFeatures");
    for (const char* kind : kKinds)
        EXPECT_STREQ(features.child(kind).text().get(), "0") << kind;
}

} // namespace
