/*
 * Checks how E2PromXMLDataMgrBaseE2Prom divides raw XML streams into a board document and a
 * self-calibration document, and joins them again when storing. The first tests use an image
 * manager without an EEPROM and call Init, then one load, then compare documents or stored
 * streams. Version 1 keeps everything in stream 0, while version 2 takes self-calibration data
 * from stream 1 or from a document handed in. The last tests follow the whole path through
 * OrvanBoard, the write commands and the simulated EEPROM, with a second board object as reader.
 */
#include "E2PromXMLDataMgr.h"

#include "BoardBaseE2Prom.h"
#include "BaseEEProm.h"
#include "CommandIds.h"
#include "e2prom_test_support.h"
#include "orvan_board.h"
#include "ApiErrorCodes.h"
#include "orvan_board_mgr.h"
#include "orvan_i2c_chips_sim.h"
#include "orvan_system_sim.h"

#include <gtest/gtest.h>

#include <string>

using namespace e2prom_test;

namespace {

xpugi::shared_document Parse(const std::string& text)
{
    auto document = std::make_shared<pugi::xml_document>();
    // A parse failure is reported but the document is still returned, so later node lookups in the
    // test may fail as a consequence.
    EXPECT_TRUE(document->load_string(text.c_str()));
    return document;
}

std::string Text(const xpugi::shared_document& document)
{
    // A null document becomes a text no real document produces, so a comparison fails readably
    // instead of dereferencing null. Comparing serialized text also makes element order count.
    return document ? xpugi::shared_document_to_string(document, false) : std::string("(none)");
}

// An image manager without EEPROM: only its raw streams and header version.
class RawStreams : public E2PromMgrBaseE2Prom {};

// Holds self-calibration data in both places, under BoardInfo and directly under the root, plus an
// empty BaseCal that must survive splitting. The same text therefore shows separation in version 1
// and dropping in version 2.
const char kBoard[] = "<Board Model=\"7402\"><BoardInfo><SerialNumber>0012AB34</SerialNumber>"
                      "<SelfCal><FeatureSet>0x1</FeatureSet></SelfCal></BoardInfo>"
                      "<SelfCal Id=\"1\"><Gain>1.5</Gain></SelfCal><BaseCal/></Board>";

TEST(E2PromXMLDataMgrTest, Version1SplitsBothKindsOfSelfCalData)
{
    auto streams = std::make_shared<RawStreams>();
    streams->SetHeaderVersion(1);
    streams->SetRawStream(0, kBoard);
    E2PromXMLDataMgrBaseE2Prom content;
    ASSERT_TRUE(content.Init(streams));
    // One content manager accepts one Init and one Load; a repeat is refused instead of replacing
    // what is there.
    EXPECT_FALSE(content.Init(streams));
    ASSERT_TRUE(content.Load());
    EXPECT_FALSE(content.Load());
    EXPECT_EQ(Text(content.GetBoardDocument()),
              "<?xml version=\"1.0\"?><Board Model=\"7402\"><BoardInfo><SerialNumber>0012AB34</SerialNumber>"
              "</BoardInfo><BaseCal/></Board>");
    // The root keeps its Model attribute, and the nested data keeps its BoardInfo parent, so that
    // both kinds can later be put back where they came from.
    EXPECT_EQ(Text(content.GetSelfCalDocument()),
              "<?xml version=\"1.0\"?><Board Model=\"7402\"><SelfCal Id=\"1\"><Gain>1.5</Gain></SelfCal>"
              "<BoardInfo><SelfCal><FeatureSet>0x1</FeatureSet></SelfCal></BoardInfo></Board>");
    // Stored again, the stream holds the whole document.
    ASSERT_TRUE(content.StoreAll());
    // A version-1 image has stream 0 only, so there is nothing to store under index 1.
    EXPECT_FALSE(content.Store(1));
    const xpugi::shared_document stored = Parse(streams->GetRawStream(0));
    EXPECT_TRUE(stored->select_node("/Board/BoardInfo/SelfCal/FeatureSet"));
    EXPECT_TRUE(stored->select_node("/Board/SelfCal[@Id='1']/Gain"));
}

TEST(E2PromXMLDataMgrTest, Version1WithOnlyNestedSelfCalStillGivesAUsableSelfCalDocument)
{
    auto streams = std::make_shared<RawStreams>();
    streams->SetHeaderVersion(1);
    streams->SetRawStream(0, "<Board><BoardInfo><SelfCal><FeatureSet>3</FeatureSet></SelfCal></BoardInfo></Board>");
    E2PromXMLDataMgrBaseE2Prom content;
    content.Init(streams);
    ASSERT_TRUE(content.Load());
    ASSERT_TRUE(content.GetSelfCalDocument());
    EXPECT_TRUE(content.GetSelfCalDocument()->select_node("/Board/BoardInfo/SelfCal/FeatureSet"));
    // Without root-level data the board document keeps its feature set.
    EXPECT_EQ(xpugi::node_text(content.GetBoardDocument()->select_node("/Board/BoardInfo/SelfCal/FeatureSet").node()),
              "3");
    // Exactly one match shows that the nested element was kept in place and not merged in a second
    // time.
    EXPECT_EQ(content.GetBoardDocument()->select_nodes("//SelfCal").size(), 1u);
    // A later store does not fail for want of a self-calibration document.
    EXPECT_TRUE(content.StoreAll());
    EXPECT_TRUE(Parse(streams->GetRawStream(0))->select_node("/Board/BoardInfo/SelfCal/FeatureSet"));
}

TEST(E2PromXMLDataMgrTest, Version2DropsStreamZeroSelfCalAndMergesStreamOne)
{
    auto streams = std::make_shared<RawStreams>();
    streams->SetHeaderVersion(2);
    // Both kinds of data in stream 0 are stale here: Id 1 must vanish, and the feature set 0x1
    // must give way to 0x4 from stream 1.
    streams->SetRawStream(0, kBoard);
    streams->SetRawStream(1, "<Board><SelfCal Id=\"2\"/><BoardInfo><SelfCal><FeatureSet>0x4</FeatureSet></SelfCal>"
                             "</BoardInfo></Board>");
    E2PromXMLDataMgrBaseE2Prom content;
    content.Init(streams);
    ASSERT_TRUE(content.Load());
    const xpugi::shared_document board = content.GetBoardDocument();
    EXPECT_FALSE(board->select_node("/Board/SelfCal[@Id='1']"));
    EXPECT_TRUE(board->select_node("/Board/SelfCal[@Id='2']"));
    EXPECT_EQ(xpugi::node_text(board->select_node("/Board/BoardInfo/SelfCal/FeatureSet").node()), "0x4");
    // One element under the root and one under BoardInfo, both from stream 1; a larger count would
    // mean that stream 0's data had stayed.
    EXPECT_EQ(board->select_nodes("//SelfCal").size(), 2u);
    EXPECT_FALSE(content.Store(2));
}

TEST(E2PromXMLDataMgrTest, Version2BoardStreamAloneTakesTheGivenSelfCalDocument)
{
    auto streams = std::make_shared<RawStreams>();
    streams->SetHeaderVersion(2);
    streams->SetRawStream(0, kBoard);
    E2PromXMLDataMgrBaseE2Prom content;
    content.Init(streams);
    // Stream 1 is never set, so the self-calibration data can come only from the argument, while
    // BaseCal still comes from stream 0.
    ASSERT_TRUE(content.LoadBoardStreamWith(Parse("<Board><SelfCal Id=\"9\"/></Board>")));
    EXPECT_FALSE(content.LoadBoardStreamWith(nullptr)) << "once loaded";
    const xpugi::shared_document board = content.GetBoardDocument();
    EXPECT_TRUE(board->select_node("/Board/BaseCal"));
    EXPECT_TRUE(board->select_node("/Board/SelfCal[@Id='9']"));
    EXPECT_FALSE(board->select_node("/Board/SelfCal[@Id='1']"));
    EXPECT_EQ(Text(content.GetSelfCalDocument()), "<?xml version=\"1.0\"?><Board><SelfCal Id=\"9\"/></Board>");

    // Without a document of its own the self-calibration document is the
    // board's root alone; a damaged stream 0 or a version-1 image give
    // nothing.
    E2PromXMLDataMgrBaseE2Prom bare;
    bare.Init(streams);
    ASSERT_TRUE(bare.LoadBoardStreamWith(nullptr));
    // The root appears without the Model attribute of kBoard, unlike the self-calibration document
    // split from a version-1 stream.
    EXPECT_EQ(Text(bare.GetSelfCalDocument()), "<?xml version=\"1.0\"?><Board/>");
    // The first pair has the right version but malformed XML, the second has good XML but the
    // wrong version, so each condition is tested alone. The explicit std::string gives both pairs
    // one type, which the braced list needs.
    for (const auto& [version, stream] : {std::pair{2, std::string("<Board><unclosed>")}, std::pair{1, std::string(kBoard)}}) {
        auto other = std::make_shared<RawStreams>();
        other->SetHeaderVersion(static_cast<uint8_t>(version));
        other->SetRawStream(0, stream);
        E2PromXMLDataMgrBaseE2Prom refused;
        refused.Init(other);
        EXPECT_FALSE(refused.LoadBoardStreamWith(nullptr)) << version << " " << stream;
    }
}

TEST(E2PromXMLDataMgrTest, SelectVersionThreeChangesNothing)
{
    auto streams = std::make_shared<RawStreams>();
    E2PromXMLDataMgrBaseE2Prom content;
    EXPECT_FALSE(content.SelectVersion(2));  // no image manager yet
    content.Init(streams);
    ASSERT_TRUE(content.SelectVersion(1));
    const xpugi::shared_document board = Parse(kBoard);
    content.SetBoardDocument(board);
    // Refusal must come before any change: the image's header version, the format version and the
    // very same document object, compared by pointer, all stay.
    EXPECT_FALSE(content.SelectVersion(3));
    EXPECT_EQ(streams->GetHeaderVersion(), 1);
    EXPECT_EQ(content.GetBoardDocument(), board);
    EXPECT_EQ(content.GetFormatVersion(), 1);
}

// The board's own path: documents written to the simulated base EEPROM and
// read back by another board object's manager.
class BoardBaseE2PromTest : public TappedBoardsTest {};

TEST_F(BoardBaseE2PromTest, Version2WriteThenReadGivesEqualDocuments)
{
    OrvanBoard* board = Board(0);
    board->attach(0, &BoardProps[0]);
    // The board needs its manager before the write command below can reach the EEPROM, so attach
    // and reload come first.
    board->reloadE2PromManager();
    ASSERT_TRUE(board->getBaseE2PromMgr());
    const xpugi::shared_document base = Parse(kBoard);
    const xpugi::shared_document selfCal =
        Parse("<Board Model=\"7402\"><SelfCal Id=\"1\"><Gain>2.5</Gain></SelfCal><BoardInfo><SelfCal>"
              "<FeatureSet>0x1</FeatureSet></SelfCal></BoardInfo></Board>");
    board->setBaseE2PromXML(base, E2PROM_SOURCE_DEFAULT);
    board->setSelfCalE2PromXML(selfCal, E2PROM_SOURCE_DEFAULT);
    ASSERT_EQ(BaseEEProm2EEProm(0), 0);

    // Looks into the simulated chip directly, so the stored bytes are checked without relying on
    // the code that wrote them. The cast gives null if the device there is of another type.
    auto* eeprom = dynamic_cast<I2CDevice_24LCXX*>(
        orvan_api_sim::OrvanSystemSim::Instance().getBoard(0)->getI2CDevice(0x200, 0x50).get());
    ASSERT_NE(eeprom, nullptr);
    std::string tag;
    for (uint32_t i = 0; i < 12; ++i)
        tag += static_cast<char>(eeprom->peek(i));
    EXPECT_EQ(tag, "VANTELIS-PXI");
    EXPECT_EQ(eeprom->peek(24), 'E');
    EXPECT_EQ(eeprom->peek(27), 2);

    OrvanBoard* other = Board(1);
    // A different board object attached to the same index 0, so it reads the same EEPROM but holds
    // none of the documents set on the first one.
    other->attach(0, &BoardProps[0]);
    other->reloadE2PromManager();
    ASSERT_EQ(ReadBoardBaseE2Prom(*other), 0);
    EXPECT_EQ(other->getBaseE2PromXML().source, E2PROM_SOURCE_E2PROM);
    EXPECT_EQ(other->getBaseE2PromHeaderStatus(), 2u);
    // This is the full size of the EEPROM, not the number of bytes the streams take up.
    EXPECT_EQ(other->getBaseE2PromUsage(), 16384u);
    EXPECT_GT(other->getBaseE2PromStatus(), 0u);
    // The self-calibration document comes back as written (the image holds
    // no "Source"; the read documents name the EEPROM as theirs), and the
    // board document with the self-calibration data merged in.
    EXPECT_EQ(Text(other->cloneSelfCalE2PromXML()), Text(board->cloneSelfCalE2PromXML()));
    EXPECT_STREQ(other->getSelfCalE2PromXML().document->document_element().child_value("Source"), "E2PROM");
    // Both documents name their source, so merging the self-calibration data must not bring a
    // second Source element into the board document.
    EXPECT_EQ(other->getBaseE2PromXML().document->document_element().select_nodes("Source").size(), 1u);
    const xpugi::shared_document read = other->getBaseE2PromXML().document;
    // kBoard says 1.5 and the separate document says 2.5; the latter wins because stream 0's own
    // self-calibration data is not used in version 2.
    EXPECT_EQ(xpugi::node_text(read->select_node("/Board/SelfCal/Gain").node()), "2.5");
    EXPECT_EQ(xpugi::node_text(read->select_node("/Board/BoardInfo/SerialNumber").node()), "0012AB34");
    EXPECT_TRUE(read->select_node("/Board/BaseCal"));

    // A self-calibration update through the command rewrites stream 1 only.
    selfCal->select_node("/Board/SelfCal/Gain").node().text().set("3.5");
    tap.transfers.clear();
    ASSERT_EQ(WriteBaseEEPromSelfCal(0), 0);
    // Saved before the next operations add their own traffic; it is compared below with the cost
    // of writing everything.
    const size_t written = tap.transfers.size();
    // Content that has been loaded once refuses another load, so the reader gets a new manager
    // before reading again.
    other->reloadE2PromManager();
    ASSERT_EQ(ReadBoardBaseE2Prom(*other), 0);
    EXPECT_EQ(xpugi::node_text(other->getSelfCalE2PromXML().document->select_node("/Board/SelfCal/Gain").node()),
              "3.5");
    EXPECT_EQ(xpugi::node_text(other->getBaseE2PromXML().document->select_node("/Board/SelfCal/Gain").node()), "3.5");
    // Stream 0 was not written again: far fewer bytes than the whole image.
    tap.transfers.clear();
    // Writes the whole image as a yardstick. The comparison is relative, so the test does not
    // depend on the zipped sizes.
    ASSERT_EQ(BaseEEProm2EEProm(0), 0);
    EXPECT_LT(written, tap.transfers.size());
}

TEST_F(BoardBaseE2PromTest, SafeDefaultsAndMissingManagerWriteNothing)
{
    OrvanBoard* board = Board(0);
    board->attach(0, &BoardProps[0]);
    board->setBaseE2PromXML(Parse(kBoard), E2PROM_SOURCE_SAFE_DEFAULT);
    board->reloadE2PromManager();
    // Cleared after the reload, so that any traffic seen next belongs to the write alone.
    tap.transfers.clear();
    // Safe defaults are skipped with a success code, so a caller cannot tell from the 0 that
    // nothing reached the EEPROM.
    EXPECT_EQ(WriteBoardBaseE2Prom(*board), 0);
    EXPECT_TRUE(tap.transfers.empty());
    // The same text with another source passes the skip above, which leaves the absent
    // self-calibration document as the reason for the error.
    board->setBaseE2PromXML(Parse(kBoard), E2PROM_SOURCE_DEFAULT);
    // No self-calibration document: the version-2 store refuses.
    EXPECT_EQ(WriteBoardBaseE2Prom(*board), ERR_INTERNAL_ERROR);
    // A blank EEPROM does not read.
    EXPECT_EQ(ReadBoardBaseE2Prom(*board), ERROR_E2PROM_I2C_ERROR);
}

} // namespace
