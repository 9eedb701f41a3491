// The channel routines that read the board object: the mode of a channel
// and its properties in the board's property model, value nodes of the
// board's property document and the acquisition buffer configuration.

#include "../../../tests/unit_support/board_records.h"

#include "ApiErrorCodes.h"
#include "ChannelPropSupport.h"
#include "PropertyXMLReaders.h"
#include "orvan_board.h"
#include "orvan_board_mgr.h"
#include "scandescriptor_cyclone3.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

// Runs the channel routines against a board object that carries a small property model. SetUp
// creates the board manager, parses this text into a Prop::Board and hands it to board 0. The
// tests then change the mode in the board's record and check which properties the routines find
// under it. The property document, the scan layout and the buffer settings are attached by the
// tests that need them. The two modes offer different items, so a lookup under the wrong mode
// shows at once.
constexpr char kChannels[] = R"(<ChannelProperties>
  <AI0 Default="Voltage">
    <Mode Mode="Voltage"><lpfilter_val><ID0>1000</ID0></lpfilter_val></Mode>
    <Mode Mode="Bridge"><InputType><ID0>BRFULL</ID0></InputType></Mode>
  </AI0>
</ChannelProperties>)";

// Keeps the two sides a routine combines: the record in BoardProps with the current mode, and the
// board object with what that mode offers.
class ChannelModelTest : public BoardRecordsTest {
protected:
    void SetUp() override
    {
        // The manager has to exist before getBoard is called below, and again in the tests.
        OrvanBoardMgr::CreateInstance();
        SetBoards(1, {{KIND_AI, 1}});
        pugi::xml_document document;
        // The channel text is wrapped in a Board element because the reader is given the root
        // element of a whole board document.
        ASSERT_TRUE(document.load_string((std::string("<Board>") + kChannels + "</Board>").c_str()));
        auto model = std::make_unique<Prop::Board>(0);
        ASSERT_EQ(ProcessBoardPropertyXML(document.document_element(), model.get()), 0);
        // Ownership of the model passes to the board, so the local pointer must not be used
        // afterwards.
        OrvanBoardMgr::Instance().getBoard(0)->setPropBoard(std::move(model));
    }
    void TearDown() override
    {
        // Drops the board objects along with the model, document and layout attached to them, so
        // the next test starts without them.
        OrvanBoardMgr::ReleaseInstance();
        BoardRecordsTest::TearDown();
    }
};

// The version-2 document of one channel of the layout.
std::string ScanDescriptorResult(const std::shared_ptr<ScanDescriptorCyclone3>& layout, const char* channel)
{
    std::string out;
    // The entry is for one channel, but the scan size is that of the whole layout.
    ScanDescriptor::toXmlString(0, layout->getScanSize(), ScanDescriptorData::toXmlString(layout->getChannel(channel), 2),
                                out, "2");
    return out;
}

} // namespace

TEST_F(ChannelModelTest, ModeNamesByChannelType)
{
    // The mode is stored in a different field for each family, Mode for analog inputs and ARefMode
    // for references, and the type argument selects which one is read.
    BOARD_PROP& record = BoardProps[0];
    record.channels.ai[0].Mode = 5;
    record.channels.aref[1].ARefMode = 4;
    EXPECT_STREQ(GetChannelModeName(record, 0, CHANNEL_TYPE_AI), "Bridge");
    EXPECT_STREQ(GetChannelModeName(record, 1, CHANNEL_TYPE_AREF), "RefPosOutEn");
    record.channels.ai[0].Mode = kParamNotUsed;
    EXPECT_STREQ(GetChannelModeName(record, 0, CHANNEL_TYPE_AI), "PARAM_NOT_USED");
    // These types yield a null pointer, not an empty text, so a caller has to test the result
    // before using it as a string.
    for (const uint32_t type : {3u, 4u, 5u, 7u, 11u})
        EXPECT_EQ(GetChannelModeName(record, 0, type), nullptr) << type;
}

TEST_F(ChannelModelTest, ThePropertyUnderTheCurrentMode)
{
    // A reference into the record: assigning ai.Mode changes what the following lookups see,
    // without reloading the model.
    BOARD_AI_CHANNEL_PROP& ai = BoardProps[0].channels.ai[0];
    ai.Mode = 1;  // Voltage
    const Prop::Property* lp = FindChannelModeItemProperty(0, 0, CHANNEL_TYPE_AI, "lpfilter_val");
    ASSERT_NE(lp, nullptr);
    EXPECT_EQ(lp->elements.size(), 1u);
    EXPECT_EQ(FindChannelModeItemProperty(0, 0, CHANNEL_TYPE_AI, "InputType"), nullptr);
    ai.Mode = 5;  // Bridge
    EXPECT_EQ(FindChannelModeItemProperty(0, 0, CHANNEL_TYPE_AI, "lpfilter_val"), nullptr);
    EXPECT_NE(FindChannelModeItemProperty(0, 0, CHANNEL_TYPE_AI, "InputType"), nullptr);
    ai.Mode = 2;  // Resistance: not a mode of the channel
    EXPECT_EQ(GetChannelModeItemProperties(0, 0, CHANNEL_TYPE_AI), nullptr);
    // Board numbers outside the table, above and below, give a null pointer and not an error code.
    EXPECT_EQ(FindChannelModeItemProperty(129, 0, CHANNEL_TYPE_AI, "InputType"), nullptr);
    EXPECT_EQ(FindChannelModeItemProperty(-1, 0, CHANNEL_TYPE_AI, "InputType"), nullptr);
    ai.Mode = 5;
    EXPECT_EQ(FindChannelModeItemProperty(1, 0, CHANNEL_TYPE_AI, "InputType"), nullptr);  // no model
}

TEST_F(ChannelModelTest, ValueNodesOfThePropertyDocument)
{
    // The ID starts at 7, so the later 1 and -1 must have been written by FindValNode.
    _sValNode node{7, 0.0f};
    EXPECT_EQ(FindValNode(0, 1.0f, "Variable/BridgeRes", &node), ERR_TARGET_UNKNOWN);  // no document yet
    auto document = std::make_shared<pugi::xml_document>();
    ASSERT_TRUE(document->load_string("<Board><Variable><BridgeRes><ID0>120</ID0><ID1>350</ID1></BridgeRes>"
                                      "</Variable></Board>"));
    OrvanBoardMgr::Instance().getBoard(0)->setPropertiesXML(document);
    // The value is searched among the children, and the number in the element name becomes the ID:
    // 350 stands under ID1, so the ID is 1.
    EXPECT_EQ(FindValNode(0, 350.0f, "Variable/BridgeRes", &node), 0);
    EXPECT_EQ(node.ID, 1);
    EXPECT_EQ(node.fVal, 350.0f);
    // 1000 matches neither 120 nor 350. The node is still written, with ID -1, so the earlier
    // match does not remain in it.
    EXPECT_EQ(FindValNode(0, 1000.0f, "Variable/BridgeRes", &node), ERR_INTERNAL_ERROR);
    EXPECT_EQ(node.ID, -1);
    EXPECT_EQ(FindValNode(129, 350.0f, "Variable/BridgeRes", &node), ERR_INTERNAL_ERROR);
    EXPECT_EQ(FindValNode(0, 350.0f, "Variable/BridgeRes", nullptr), ERR_PARAM_INVALID);
}

TEST_F(ChannelModelTest, BufferConfigurationSlots)
{
    OrvanBoard* board = OrvanBoardMgr::Instance().getBoard(0);
    const struct {
        uint32_t type;
        int32_t rc;
        // The settings hold six pairs. Counters and board counters fill two neighbouring ones,
        // main and sub, while analog and digital inputs fill one and ignore the second argument.
        int mainSlot, subSlot;  // -1: none written
    } cases[] = {
        {CHANNEL_TYPE_AI, 0, 0, -1},       {CHANNEL_TYPE_CNT, 0, 1, 2},
        {CHANNEL_TYPE_DI, 0, 3, -1},       {CHANNEL_TYPE_BOARDCNT, 0, 4, 5},
        {CHANNEL_TYPE_CAN, ERR_CHANNEL_NOT_AVAILABLE, -1, -1},
        {3, ERR_CHANNEL_NOT_AVAILABLE, -1, -1},
    };
    for (const auto& c : cases) {
        // Clears the pairs of the previous case, which would otherwise look like stray writes.
        board->setAcqBufferSettings(AcqBufferSettings{});
        EXPECT_EQ(UpdateChannelConfig(0, c.type, {3, 4}, {5, 6}), c.rc) << c.type;
        const AcqBufferSettings& settings = board->getAcqBufferSettings();
        // Looks at all six slots, so a write to a wrong one is found as well. For CHANNEL_TYPE_CNT
        // slot 1 must hold 3 and 4, slot 2 must hold 5 and 6, and the rest stay 0.
        for (int slot = 0; slot < 6; ++slot) {
            const uint32_t expectCount = slot == c.mainSlot ? 3u : slot == c.subSlot ? 5u : 0u;
            const uint32_t expectSize = slot == c.mainSlot ? 4u : slot == c.subSlot ? 6u : 0u;
            EXPECT_EQ(settings.pairs[slot][0], expectCount) << c.type << " slot " << slot;
            EXPECT_EQ(settings.pairs[slot][1], expectSize) << c.type << " slot " << slot;
        }
    }
    EXPECT_EQ(UpdateChannelConfig(129, CHANNEL_TYPE_AI, {1, 4}, {}), ERR_BOARD_NO_NOT_VALID);
    EXPECT_EQ(UpdateChannelConfig(-1, CHANNEL_TYPE_AI, {1, 4}, {}), ERR_BOARD_NO_NOT_VALID);
}

TEST_F(ChannelModelTest, ScanDescriptorItemsWriteTheLayoutsEntries)
{
    // The fixture has one analog input; three are needed to match the three entries of aiUsed
    // below.
    BoardProps[0].propChannelCount[KIND_AI] = 3;
    int32_t rc = -1;
    // No layout: an empty text.
    const std::string result = Get("BoardId0/AI0", "scandescriptor", rc, "as it came");
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(result, "");

    auto layout = std::make_shared<ScanDescriptorCyclone3>();
    ScanLayoutInputs inputs;
    inputs.aiSampleWidth = 24;
    // AI1 is left out of the scan although it is a valid channel. This separates "not in the scan"
    // from "no such channel".
    inputs.aiUsed = {true, false, true};
    inputs.scanBytes = 1024;
    ASSERT_EQ(layout->buildFrom(inputs), 0);
    OrvanBoardMgr::Instance().getBoard(0)->setScanDescriptor(layout);
    const std::string ai0 = ScanDescriptorData::toXmlString(layout->getChannel("AI0"), 2);
    const std::string ai2 = ScanDescriptorData::toXmlString(layout->getChannel("AI2"), 2);
    std::string expected;
    // The entries follow in channel order, and AI1 leaves no gap or empty entry between them.
    ScanDescriptor::toXmlString(0, layout->getScanSize(), ai0 + ai2, expected, "2");
    EXPECT_EQ(Get("BoardId0/AIall", "scandescriptor_v2", rc), expected);
    EXPECT_EQ(rc, 0);
    ScanDescriptor::toXmlString(0, layout->getScanSize(), ai2, expected, "2");
    EXPECT_EQ(Get("BoardId0/AI2", "scandescriptor_v2", rc), expected);
    // A valid channel outside the scan gives an empty text with code 0, the same answer as a board
    // without a layout.
    EXPECT_EQ(Get("BoardId0/AI1", "scandescriptor_v2", rc), "");  // not in the scan
    EXPECT_EQ(rc, 0);
    // The item without a suffix writes version 1, for the entry and for the enclosing document
    // alike.
    ScanDescriptor::toXmlString(0, layout->getScanSize(), ScanDescriptorData::toXmlString(layout->getChannel("AI0"), 1),
                                expected, "1");
    EXPECT_EQ(Get("BoardId0/AI0", "scandescriptor", rc), expected);

    // Version 1 cannot place the 24-bit values of a dLV board.
    std::strncpy(BoardProps[0].identity.boardName, "ORVAN-5202-dLV", sizeof BoardProps[0].identity.boardName - 1);
    // The board type follows from the name just written. If it did not, the refusals below would
    // be tested on the wrong kind of board, so the test stops here.
    ASSERT_TRUE(OrvanBoardMgr::Instance().getBoard(0)->isDLVBoard());
    EXPECT_EQ(Get("BoardId0/AI0", "scandescriptor", rc, "as it came"), "");
    EXPECT_EQ(rc, ERROR_RESOLUTIONAI_NOT_IMPLEMENTED);
    EXPECT_EQ(Get("BoardId0/AI0", "scandescriptor_v2", rc), ScanDescriptorResult(layout, "AI0"));
    // AI3 is beyond the count of three and gets the channel error, not the resolution error that
    // version 1 gives for AI0 on this board.
    EXPECT_EQ(Get("BoardId0/AI3", "scandescriptor", rc), "");
    EXPECT_EQ(rc, ERR_AI_CHANNEL_NOT_VALID);
}
