// The board listing's KEY look-up: which entry a board identity finds.

#include "XMLRead.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <string>

namespace {

// Two keys of one model whose versions differ in the fourth hex digit, two
// of another model with different feature sets (the first listed first).
constexpr const char* kListing = R"(<BoardListing><Key2Name>
  <KEY Id="a" BaseModel="02000001" ConModel="04000001" FeatureSet="00000000" BaseVersion="00100"/>
  <KEY Id="b" BaseModel="02000001" ConModel="04000001" FeatureSet="00000000" BaseVersion="01100"/>
  <KEY Id="c" BaseModel="02000009" ConModel="00000000" FeatureSet="00000103" BaseVersion="00100"/>
  <KEY Id="d" BaseModel="02000009" ConModel="00000000" FeatureSet="00000000" BaseVersion="00100"/>
  <KEY Id="e" BaseModel="02000009" ConModel="00000000" FeatureSet="00000000" BaseVersion="00200"/>
</Key2Name></BoardListing>)";

TEST(Key2NodeTest, AnIdentityFindsTheFirstKeyOfItsModelFeatureSetAndVersionBlock)
{
    pugi::xml_document listing;
    ASSERT_TRUE(listing.load_string(kListing));
    const pugi::xml_node root = listing.document_element();
    const struct {
        const char* con;
        const char* base;
        const char* version;
        const char* features;
        const char* id;  // "" for no key
    } cases[] = {
        // Only the low three hex digits of the version may differ.
        {"04000001", "02000001", "00100", "00000000", "a"},
        {"04000001", "02000001", "00FFF", "00000000", "a"},
        {"04000001", "02000001", "01100", "00000000", "b"},
        {"04000001", "02000001", "02100", "00000000", ""},
        // The feature set selects, unless it is FFFFFFFF: then the first key of the model.
        {"00000000", "02000009", "00100", "00000000", "d"},
        {"00000000", "02000009", "00100", "00000103", "c"},
        {"00000000", "02000009", "00100", "FFFFFFFF", "c"},
        {"00000000", "02000009", "00100", "00000001", ""},
        // Of two keys of the same block, the first listed.
        {"00000000", "02000009", "00150", "00000000", "d"},
        // Unknown model, and texts that are no hexadecimal numbers.
        {"04000001", "7EEEEEEE", "00100", "00000000", ""},
        {"04000001", "02000001' or '1'='1", "00100", "00000000", ""},
        {"04000001", "02000001", "0x100", "00000000", ""},
    };
    for (const auto& c : cases) {
        const pugi::xml_node key = Key2Node(root, c.con, c.base, c.version, c.features);
        EXPECT_EQ(std::string(key.attribute("Id").value()), c.id)
            << c.con << " " << c.base << " " << c.version << " " << c.features;
    }
    // No Key2Name table at all.
    EXPECT_FALSE(Key2Node(root.child("Key2Name"), "04000001", "02000001", "00100", "00000000"));
}

} // namespace
