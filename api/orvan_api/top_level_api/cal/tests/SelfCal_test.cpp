// Self-calibration data of a board: one range's values, the administrative
// data, the reset to the model's defaults, the high-pass limits of the
// "Calibration" mode and the text splitter.

#include "SelfCal.h"

#include "ApiErrorCodes.h"
#include "DocumentCache.h"

#include "cal_board.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

// Each test starts with board 0 from CalBoardTest, a nominal base document and a nominal
// self-calibration document, so gains read 1 and offsets read 0 until the test changes them. The
// documents hang on the board object, which is where the functions under test find them.
class SelfCalTest : public CalBoardTest {
protected:
    void SetUp() override
    {
        // The base fixture has to load the board first, because SetBase and SetSelfCal hand their
        // documents to that board object.
        CalBoardTest::SetUp();
        SetBase(NominalBase());
        SetSelfCal(NominalSelfCal());
    }

    // The ASSERT returns from this helper only, so a test that passes a path without a match is
    // marked as failed but runs on.
    static void Remove(const std::string& path)
    {
        // The path is evaluated from the root element, so it starts with a child such as "SelfCal"
        // and not with "BaseEEPROM".
        const pugi::xml_node node =
            Board()->getSelfCalE2PromXML().document->document_element().select_node(path.c_str()).node();
        ASSERT_TRUE(node) << path;
        node.parent().remove_child(node);
    }
};

TEST_F(SelfCalTest, WritesAndReadsOneRangesValues)
{
    // Written with six significant digits, 1.0000123 becomes "1.00001" and 1.5e-7 becomes
    // "1.5e-07".
    const float gain = 1.0000123f;
    const float offset = 0.25f;
    const float tiny = 1.5e-7f;
    const float ac = -0.5f;
    // A null value pointer means that element is not written, so its nominal text is expected. In
    // the row with the missing AC offset the plain offset is stored before the call fails, which
    // is why "0.25" stands beside an error code.
    const struct {
        const char* name;
        const char* remove;  // element taken away first
        float range;
        const float* gain;
        const float* offset;
        const float* offsetAC;
        int32_t rc;
        // A null entry is not compared. It stands where the element was removed, since SelfCalText
        // returns an empty string for a missing node and would hide the difference from an empty
        // element.
        const char* texts[3];  // Gain, Offset, OffsetAC of the range written to
    } cases[] = {
        {"a gain keeps six digits", nullptr, 10.0f, &gain, nullptr, nullptr, 0, {"1.00001", "0", "0"}},
        {"offsets leave the gain", nullptr, 10.0f, nullptr, &offset, &ac, 0, {"1", "0.25", "-0.5"}},
        {"small values in exponent form", nullptr, 10.0f, nullptr, &tiny, nullptr, 0, {"1", "1.5e-07", "0"}},
        {"the smallest range reaching 0.5 V", nullptr, 0.5f, &gain, nullptr, nullptr, 0, {"1", "0", "0"}},
        {"a missing AC offset after the offset", "SelfCal/AI0/ADC/Range/ID0/OffsetAC", 10.0f, nullptr, &offset, &ac,
         ERR_INTERNAL_ERROR, {"1", "0.25", nullptr}},
        {"no range above the largest", nullptr, 20.0f, &gain, &offset, &ac, ERR_INTERNAL_ERROR, {"1", "0", "0"}},
        {"a missing range element", "SelfCal/AI0/ADC/Range/ID0", 10.0f, &gain, nullptr, nullptr, ERR_INTERNAL_ERROR,
         {nullptr, nullptr, nullptr}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh document for each row keeps a value written by one row out of the expectations
        // of the next.
        SetSelfCal(NominalSelfCal());
        if (c.remove)
            Remove(c.remove);
        // The nominal ranges are 10 V (ID0) and 1 V (ID1). A request of 0.5 V selects 1 V, so ID0
        // keeps its "1", while 20 V lies above both ranges and fails without a write.
        EXPECT_EQ(SetSelfCalData(0, 0, c.range, c.gain, c.offset, c.offsetAC), c.rc);
        const char* names[] = {"Gain", "Offset", "OffsetAC"};
        for (int i = 0; i < 3; ++i) {
            if (c.texts[i]) {
                EXPECT_EQ(SelfCalText(std::string("SelfCal/AI0/ADC/Range/ID0/") + names[i]), c.texts[i]) << names[i];
            }
        }
    }
    // The value of 0.5 V went to the 1 V range.
    SetSelfCal(NominalSelfCal());
    ASSERT_EQ(SetSelfCalData(0, 1, 0.5f, &gain, nullptr, nullptr), 0);
    EXPECT_EQ(SelfCalText("SelfCal/AI1/ADC/Range/ID1/Gain"), "1.00001");
    // The setter reports a board number out of range as an internal error; the getter answers the
    // same number with ERR_BOARD_NOT_FOUND.
    EXPECT_EQ(SetSelfCalData(129, 0, 10.0f, &gain, nullptr, nullptr), ERR_INTERNAL_ERROR);
}

TEST_F(SelfCalTest, ReadsOneRangesValues)
{
    // With the gain "abc" the call fails with the gain set to a neutral 1 and both offsets still
    // at 9, so reading stops at the gain. With 20 V no range is found and all three outputs stay
    // at 9.
    const struct {
        const char* name;
        const char* path;   // element changed first
        const char* text;   // its new text, or null to remove it
        float range;
        int32_t rc;
        float gain, offset, offsetAC;
    } cases[] = {
        {"as written", "SelfCal/AI0/ADC/Range/ID0/Offset", "0.125", 10.0f, 0, 1.0f, 0.125f, 0.0f},
        {"no AC offset reads 0", "SelfCal/AI0/ADC/Range/ID0/OffsetAC", nullptr, 10.0f, 0, 1.0f, 0.0f, 0.0f},
        {"an offset that is no number reads 0", "SelfCal/AI0/ADC/Range/ID0/Offset", "x", 10.0f, 0, 1.0f, 0.0f, 0.0f},
        {"a gain that is no number", "SelfCal/AI0/ADC/Range/ID0/Gain", "abc", 10.0f, ERR_INTERNAL_ERROR, 1.0f, 9.0f, 9.0f},
        {"no range above the largest", "SelfCal/AI0/ADC/Range/ID0/Gain", "2", 20.0f, ERR_INTERNAL_ERROR, 9.0f, 9.0f, 9.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetSelfCal(NominalSelfCal());
        if (c.text)
            PutSelfCal(c.path, c.text);
        else
            Remove(c.path);
        // No element holds 9, so an output that still reads 9 afterwards was not written by the
        // call.
        float gain = 9.0f, offset = 9.0f, offsetAC = 9.0f;
        EXPECT_EQ(GetSelfCalData(0, 0, c.range, &gain, &offset, &offsetAC), c.rc);
        EXPECT_EQ(gain, c.gain);
        EXPECT_EQ(offset, c.offset);
        EXPECT_EQ(offsetAC, c.offsetAC);
    }
    EXPECT_EQ(GetSelfCalData(129, 0, 10.0f, nullptr, nullptr, nullptr), ERR_BOARD_NOT_FOUND);
    // Each output is optional, so a call with three null pointers still succeeds.
    EXPECT_EQ(GetSelfCalData(0, 0, 10.0f, nullptr, nullptr, nullptr), 0);
    // The ID starts at 5 so that the expected 1, the number of the 1 V range, can only come from
    // the call.
    _sValNode node{5, 0.0f};
    EXPECT_EQ(getHWRangeNode(0, 0, 1.0f, nullptr), ERR_PARAM_INVALID);
    EXPECT_EQ(getHWRangeNode(0, 0, 1.0f, &node), 0);
    EXPECT_EQ(node.ID, 1);

    // A document without "SelfCal" element reads and writes nothing.
    SetSelfCal("<BaseEEPROM><BoardInfo/></BaseEEPROM>");
    float gain = 9.0f;
    // Success with an untouched gain: a caller that needs a value has to preset its output, as the
    // return code does not show that nothing was read.
    EXPECT_EQ(GetSelfCalData(0, 0, 10.0f, &gain, nullptr, nullptr), 0);
    EXPECT_EQ(gain, 9.0f);
    EXPECT_EQ(SetSelfCalData(0, 0, 10.0f, &gain, nullptr, nullptr), 0);
}

TEST_F(SelfCalTest, AdministrativeDataOfTheLastMeasurement)
{
    // The two temperatures come before date and time in the argument list. All four are plain
    // strings, so swapped arguments would compile and only show in these texts.
    ASSERT_EQ(SetSelfCalAdminData(0, "31.5degC", "28degC", "02.03.2025", "10:11:12"), 0);
    EXPECT_EQ(SelfCalText("BoardInfo/SelfCal/Date"), "02.03.2025");
    EXPECT_EQ(SelfCalText("BoardInfo/SelfCal/Time"), "10:11:12");
    EXPECT_EQ(SelfCalText("BoardInfo/SelfCal/BaseBoardTemp"), "31.5degC");
    EXPECT_EQ(SelfCalText("BoardInfo/SelfCal/ConPanelTemp"), "28degC");
    // An empty text leaves the element; a missing element fails the call
    // but not the others.
    Remove("BoardInfo/SelfCal/Time");
    // The base board temperature is passed empty and the time element is gone. Date and panel
    // temperature must still be updated, although the call returns an error.
    EXPECT_EQ(SetSelfCalAdminData(0, "", "29degC", "03.03.2025", "10:00:00"), ERR_INTERNAL_ERROR);
    EXPECT_EQ(SelfCalText("BoardInfo/SelfCal/Date"), "03.03.2025");
    EXPECT_EQ(SelfCalText("BoardInfo/SelfCal/BaseBoardTemp"), "31.5degC");
    EXPECT_EQ(SelfCalText("BoardInfo/SelfCal/ConPanelTemp"), "29degC");

    EXPECT_EQ(SetSelfCalAdminData(129, "", "", "", ""), ERR_BOARD_NOT_FOUND);
    // Without a document the call fails even when all four texts are empty and there would be
    // nothing to write.
    Board()->setSelfCalE2PromXML(nullptr, E2PROM_SOURCE_NONE);
    EXPECT_EQ(SetSelfCalAdminData(0, "", "", "", ""), ERR_INTERNAL_ERROR);
}

// ---------------------------------------------------------------------------
// Reset

class ResetSelfCalTest : public SelfCalTest {
protected:
    // Model T describes AI0 alone and takes its ranges through an import from SelfCalADC/R2, model
    // N has no self-calibration under its root, and model U imports a name the listing does not
    // contain. T also carries a BaseCal element and a feature set of zeros, which the reset test
    // checks for.
    static constexpr const char* kListing = R"(<BoardListing><BaseEEPromDefault>
  <BaseEEPROM Name="T"><BoardInfo><BaseModel>02000001</BaseModel><BaseVersion>00100</BaseVersion>
    <SelfCal><Date>01.01.2024</Date><FeatureSet>00000000</FeatureSet></SelfCal></BoardInfo>
    <BaseCal><Date>x</Date></BaseCal>
    <SelfCal><AI0><ADC><ImportFrom src="GlobalUsedListing:SelfCalADC/R2"/></ADC></AI0></SelfCal></BaseEEPROM>
  <BaseEEPROM Name="N"><BoardInfo><BaseModel>02000002</BaseModel><BaseVersion>00100</BaseVersion></BoardInfo>
    <BaseCal/></BaseEEPROM>
  <BaseEEPROM Name="U"><BoardInfo><BaseModel>02000003</BaseModel><BaseVersion>00100</BaseVersion></BoardInfo>
    <SelfCal><ImportFrom src="GlobalUsedListing:SelfCalADC/Missing"/></SelfCal></BaseEEPROM>
</BaseEEPromDefault><GlobalUsedListing><SelfCalADC><R2><Range>
  <ID0><Gain>1</Gain><Offset>0</Offset><OffsetAC>0</OffsetAC></ID0>
  <ID1><Gain>1</Gain><Offset>0</Offset><OffsetAC>0</OffsetAC></ID1>
</Range></R2></SelfCalADC></GlobalUsedListing></BoardListing>)";

    void SetUp() override
    {
        SelfCalTest::SetUp();
        DocumentCache::CreateInstance();
        // The cache instance must exist before the listing is put into it, and the listing must be
        // there before a reset looks up a model.
        DocumentCache::Instance().boardListing.setDocument(Document(kListing));
        Board()->attach(0, &BoardProps[0]);
        // The listing text "02000001" belongs to the model number 0x2000001 and "00100" to the
        // version 0x100, so the record now selects entry T.
        BoardProps[0].identity.baseModelId = 0x2000001;
        BoardProps[0].identity.baseVersion = 0x100;
        // Both values differ from those in the listing, so the test can tell a gain that went back
        // to 1 from a feature set that was kept.
        PutSelfCal("SelfCal/AI0/ADC/Range/ID0/Gain", "1.5");
        PutSelfCal("BoardInfo/SelfCal/FeatureSet", "00000103");
    }
    void TearDown() override
    {
        // SetUp creates a new cache for each test, so this one is released before the base fixture
        // takes down the board.
        DocumentCache::ReleaseInstance();
        SelfCalTest::TearDown();
    }
};

TEST_F(ResetSelfCalTest, RebuildsTheModelsDefaultsAndKeepsTheFeatureSet)
{
    ASSERT_EQ(ResetSelfCal(0), 0);
    EXPECT_EQ(Board()->getSelfCalE2PromXML().source, E2PROM_SOURCE_DEFAULT);
    // The root is fetched after the reset because the reset gives the board another document; a
    // node taken earlier would show the old tree.
    const pugi::xml_node root = Board()->getSelfCalE2PromXML().document->document_element();
    EXPECT_STREQ(root.name(), "BaseEEPROM");
    EXPECT_STREQ(root.attribute("Name").value(), "T");
    EXPECT_EQ(SelfCalText("SelfCal/AI0/ADC/Range/ID0/Gain"), "1");
    EXPECT_EQ(SelfCalText("SelfCal/AI0/ADC/Range/ID1/OffsetAC"), "0");
    // The import element must be replaced by the ranges it names, not left beside them.
    EXPECT_FALSE(root.select_node(".//ImportFrom"));
    EXPECT_FALSE(root.child("BaseCal"));
    // The nominal document had AI0 to AI3, the listing entry has AI0 alone. A missing AI1 shows
    // that the old tree was replaced and not merged.
    EXPECT_FALSE(root.child("SelfCal").child("AI1"));
    EXPECT_EQ(SelfCalText("BoardInfo/SelfCal/Date"), "01.01.2024");
    EXPECT_EQ(SelfCalText("BoardInfo/SelfCal/FeatureSet"), "00000103");
    // The kept feature set has to take the place of the listing's own element; a second element of
    // that name would leave the result of a lookup to the element order.
    EXPECT_EQ(root.select_nodes("BoardInfo/SelfCal/FeatureSet").size(), 1u);
    // The board reads its values from the new document.
    float gain = 0.0f;
    EXPECT_EQ(GetSelfCalData(0, 0, 10.0f, &gain, nullptr, nullptr), 0);
    EXPECT_EQ(gain, 1.0f);
}

TEST_F(ResetSelfCalTest, WhatCannotBeRebuiltLeavesTheDocument)
{
    // The first three rows fail on the listing, for the reasons shown at models N and U and for a
    // number it lacks. The last row uses the good model T but gives the board no document to begin
    // with.
    const struct {
        const char* name;
        int32_t model;
        bool withDocument;
    } cases[] = {
        {"a model the listing does not know", 0x2000009, true},
        {"a default without self-calibration", 0x2000002, true},
        {"an import the listing cannot satisfy", 0x2000003, true},
        {"a board without self-calibration document", 0x2000001, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetSelfCal(NominalSelfCal());
        if (!c.withDocument)
            Board()->setSelfCalE2PromXML(nullptr, E2PROM_SOURCE_NONE);
        const XmlDocumentPtr before = Board()->getSelfCalE2PromXML().document;
        BoardProps[0].identity.baseModelId = c.model;
        EXPECT_EQ(ResetSelfCal(0), ERR_INTERNAL_ERROR);
        // This compares pointers, so it proves that the board still holds the same document
        // object; in the last row both sides are null.
        EXPECT_EQ(Board()->getSelfCalE2PromXML().document, before);
    }
    EXPECT_EQ(ResetSelfCal(129), ERR_BOARD_NOT_FOUND);
}

// ---------------------------------------------------------------------------
// High-pass limits and text splitting

TEST_F(SelfCalTest, HighPassLimitsOfTheCalibrationMode)
{
    // The start values 7 and 8 occur in no filter list, so they show whether the call wrote its
    // outputs.
    float low = 7.0f, high = 8.0f;
    // The "Calibration" mode of the fixture's property document has no hpfilter_val list, which
    // gives a warning and leaves both outputs alone.
    EXPECT_EQ(GetHighestLowestHPF_Val(0, 0, &low, &high), WARNING_AI_HPFILTER_VAL_NOT_USED);
    EXPECT_EQ(low, 7.0f);
    EXPECT_EQ(high, 8.0f);
    EXPECT_EQ(GetHighestLowestHPF_Val(129, 0, &low, &high), ERR_BOARD_NOT_FOUND);
    EXPECT_EQ(GetHighestLowestHPF_Val(0, 32, &low, &high), ERR_AI_CHANNEL_NOT_VALID);
    EXPECT_EQ(GetHighestLowestHPF_Val(0, 0, nullptr, &high), ERR_PARAM_INVALID);

    // The values 1, 0.1 and 10 are not sorted, so the lowest must be found by comparing them and
    // not by taking the first.
    LoadBoard(R"(<ChannelProperties><AI BlockCnt="4" BlockStart="0" Default="Calibration">
      <Mode Mode="Calibration"><hpfilter_val><ID0>1</ID0><ID1>0.1</ID1><ID2>10</ID2></hpfilter_val></Mode>
    </AI></ChannelProperties>)");
    ASSERT_EQ(GetHighestLowestHPF_Val(0, 0, &low, &high), 0);
    EXPECT_FLOAT_EQ(low, 0.1f);
    EXPECT_EQ(high, 10.0f);
}

TEST(SplitStringTest, PartsBetweenTheSeparators)
{
    using Parts = std::vector<std::string>;
    // Without keepEmpty the empty parts between, before and after separators are dropped. With it
    // ";" gives two empty parts, but an empty text or an empty separator gives no part in either
    // case.
    const struct {
        const char* text;
        const char* separator;
        bool keepEmpty;
        Parts parts;
    } cases[] = {
        {"a;;b", ";", false, {"a", "b"}},
        {"a;;b", ";", true, {"a", "", "b"}},
        {";", ";", false, {}},
        {";", ";", true, {"", ""}},
        {"abc", ";", false, {"abc"}},
        {"a::b::", "::", true, {"a", "b", ""}},
        {"", ";", true, {}},
        {"a;b", "", true, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " / " + c.separator);
        // The vector starts with one entry because SplitString appends. The return value counts
        // the new parts alone: "a;;b" with keepEmpty returns 3 while the vector then holds 4.
        Parts parts{"kept"};
        EXPECT_EQ(SplitString(c.text, c.separator, parts, c.keepEmpty), static_cast<int>(c.parts.size()));
        Parts expected{"kept"};
        expected.insert(expected.end(), c.parts.begin(), c.parts.end());
        EXPECT_EQ(parts, expected);
    }
}

} // namespace
