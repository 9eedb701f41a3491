// Board configuration documents against a property document of the test's
// own: what the read takes and leaves out, the result documents of both
// result types, what an application skips and counts, the configuration
// stack over two boards and the default configuration.

#include "../../tests/channel_model_fixture.h"

#include "ApiErrorCodes.h"
#include "BoardReset.h"
#include "BoardSaveLoad.h"
#include "DriverInitXML.h"
#include "XMLBase.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One digital channel with two mode blocks, a property the configuration
// leaves out ("Config" "derived") and one it keeps ("Config" "True").
constexpr char kDocument[] = R"(<Board>
  <BoardInfo><BoardName>ORVAN-TEST</BoardName><SerialNumber>42</SerialNumber>
    <BaseBoard><BaseModel>1A</BaseModel><BaseVersion>1</BaseVersion></BaseBoard>
    <ConPanel><ConModel>20</ConModel><ConVersion>2</ConVersion></ConPanel></BoardInfo>
  <AcquisitionProperties><AcqProp>
    <OperationMode Default="0"><ID0>Master</ID0><ID1>Slave</ID1></OperationMode>
  </AcqProp></AcquisitionProperties>
  <ChannelProperties>
    <Discret0 Default="DI">
      <Mode Mode="DI">
        <filter Default="1"><ID0>0</ID0><ID1>0.001</ID1></filter>
        <threshold Config="derived" Default="0"><ID0>2.5</ID0></threshold>
      </Mode>
      <Mode Mode="DIO"><direction Default="0"><ID0>input</ID0></direction></Mode>
      <Used Config="True"><ID0>False</ID0><ID1>True</ID1></Used>
    </Discret0>
  </ChannelProperties>
</Board>)";

std::vector<std::string> ChildNames(const pugi::xml_node& node)
{
    std::vector<std::string> names;
    for (const pugi::xml_node child : node.children())
        names.emplace_back(child.name());
    return names;
}

std::string Expected(int32_t rc)
{
    return std::string(rc < 0 ? "Warning " : "Error ") + std::to_string(rc) + ", " + ErrorConstantToString(rc);
}

class BoardConfigTest : public ModelBoardTest {
protected:
    void SetUp() override
    {
        ModelBoardTest::SetUp();
        savedVerbose = GetApiConfigData().resultTypeVerbose;
        GetApiConfigData().resultTypeVerbose = 0;
        GiveModel({{KIND_DI, 1}}, kDocument);
        BoardProps[0].hwChannelCount[KIND_DI] = 1;
        GiveDocument(0, kDocument);
        // The board starts from its defaults.
        ASSERT_LE(ResetBoardLogical(0), ERR_NONE);
    }

    void TearDown() override
    {
        GetApiConfigData().resultTypeVerbose = savedVerbose;
        ModelBoardTest::TearDown();
    }

    static void GiveDocument(int board, const char* text)
    {
        auto document = std::make_shared<pugi::xml_document>();
        ASSERT_TRUE(document->load_string(text));
        OrvanBoardMgr::Instance().getBoard(board)->setPropertiesXML(document);
    }

    static std::string Text(const XmlDocumentPtr& document)
    {
        return document ? xpugi::node_to_string(*document, false) : std::string();
    }

    static std::string ConfigText() { return Text(OrvanBoardMgr::Instance().getBoard(0)->getConfigXMLShared()); }
    static std::string ResultText() { return Text(OrvanBoardMgr::Instance().getBoard(0)->getConfigResultXML()); }

    static int32_t Apply(const std::string& text)
    {
        return Set("BoardId0", "config", text);
    }

    int32_t savedVerbose = 0;
};

} // namespace

TEST_F(BoardConfigTest, TheDocumentMirrorsTheSectionsWithTheCurrentModesProperties)
{
    ASSERT_EQ(GetBoardConfigXML(0), ERR_NONE);
    const XmlDocumentPtr config = OrvanBoardMgr::Instance().getBoard(0)->getConfigXMLShared();
    ASSERT_TRUE(config);
    const pugi::xml_node root = config->document_element();
    EXPECT_STREQ(root.name(), "Configuration");
    EXPECT_EQ(ChildNames(root), (std::vector<std::string>{"Acquisition", "Channel", "BoardInfo"}));
    EXPECT_EQ(ChildNames(root.child("Acquisition")), std::vector<std::string>{"AcqProp"});
    EXPECT_EQ(xpugi::node_text(root.child("Acquisition").child("AcqProp").child("OperationMode")), "Master");
    // The block of mode "DI" lands in the channel itself, without its
    // derived property; the block of "DIO" is not taken.
    const pugi::xml_node channel = root.child("Channel").child("Discret0");
    EXPECT_EQ(ChildNames(channel), (std::vector<std::string>{"Mode", "filter", "Used"}));
    EXPECT_EQ(xpugi::node_text(channel.child("Mode")), "DI");
    EXPECT_EQ(xpugi::node_text(channel.child("Used")), "False");
    // The board information is flattened.
    EXPECT_EQ(ChildNames(root.child("BoardInfo")),
              (std::vector<std::string>{"BoardName", "SerialNumber", "BaseModel", "BaseVersion", "ConModel",
                                        "ConVersion"}));
    EXPECT_EQ(xpugi::node_text(root.child("BoardInfo").child("ConVersion")), "2");

    // In mode "DIO" the other block is taken.
    ASSERT_EQ(Set("BoardId0/Discret0", "mode", "DIO"), ERR_NONE);
    ASSERT_EQ(GetBoardConfigXML(0), ERR_NONE);
    const pugi::xml_node dio = OrvanBoardMgr::Instance().getBoard(0)->getConfigXMLShared()->document_element()
                                   .child("Channel").child("Discret0");
    EXPECT_EQ(ChildNames(dio), (std::vector<std::string>{"Mode", "direction", "Used"}));
}

// One analog channel in mode "Voltage" whose range reads as a voltage.
constexpr char kAnalogDocument[] = R"(<Board><AcquisitionProperties/><ChannelProperties>
  <AI0 Default="Voltage">
    <Mode Mode="Voltage"><range Unit="UNIT" Default="0"><ID0>-10..10</ID0><ID1>-1..1</ID1></range></Mode>
    <Used Default="0"><ID0>False</ID0><ID1>True</ID1></Used>
  </AI0>
</ChannelProperties></Board>)";

// A property whose "Unit" names another quantity than its value's unit is
// left out of both documents; the same quantity in another unit stays.
TEST_F(BoardConfigTest, AValueOfAnotherQuantityThanThePropertysUnitIsLeftOut)
{
    std::string model = kAnalogDocument;
    model.replace(model.find("UNIT"), 4, "V");
    GiveModel({{KIND_AI, 1}}, model.c_str());
    BoardProps[0].hwChannelCount[KIND_AI] = 1;
    ASSERT_LE(ResetBoardLogical(0), ERR_NONE);
    ASSERT_EQ(Set("BoardId0/AI0", "range", "-10..10 V"), ERR_NONE);
    GetApiConfigData().resultTypeVerbose = 1;
    int32_t rc = -1;
    const std::string range = Get("BoardId0/AI0", "range", rc);
    ASSERT_EQ(rc, ERR_NONE);
    ASSERT_NE(range.find(" V"), std::string::npos) << range;  // a voltage with its unit
    const struct {
        const char* unit;
        bool kept;
    } cases[] = {{"Hz", false}, {"mV", true}, {"NoSuchUnit", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.unit);
        std::string text = kAnalogDocument;
        text.replace(text.find("UNIT"), 4, c.unit);
        GiveDocument(0, text.c_str());
        ASSERT_EQ(GetBoardConfigXML(0), ERR_NONE);
        const pugi::xml_node channel = OrvanBoardMgr::Instance().getBoard(0)->getConfigXMLShared()->document_element()
                                           .child("Channel").child("AI0");
        EXPECT_EQ(static_cast<bool>(channel.child("range")), c.kept) << ConfigText();
        const pugi::xml_node result = OrvanBoardMgr::Instance().getBoard(0)->getConfigResultXML()->document_element()
                                          .child("Channel").child("AI0");
        EXPECT_EQ(static_cast<bool>(result.child("range")), c.kept) << ResultText();
        EXPECT_TRUE(channel.child("Used"));
    }
}

TEST_F(BoardConfigTest, TerseResultsListNothingVerboseResultsListEverySetting)
{
    const struct {
        int32_t verbose;
        const char* read;
        const char* applied;
    } cases[] = {
        {0, "<Configuration><Acquisition/><Channel/></Configuration>", "<Results><Acquisition/><Channel/></Results>"},
        {1,
         "<Configuration><Acquisition><AcqProp><OperationMode>OK</OperationMode></AcqProp></Acquisition>"
         "<Channel><Discret0><Mode>OK</Mode><filter>OK</filter><Used>OK</Used></Discret0></Channel></Configuration>",
         "<Results><Acquisition><AcqProp><OperationMode>OK</OperationMode></AcqProp></Acquisition>"
         "<Channel><Discret0><Mode>OK</Mode><filter>OK</filter><Used>OK</Used></Discret0></Channel></Results>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.verbose);
        GetApiConfigData().resultTypeVerbose = c.verbose;
        ASSERT_EQ(GetBoardConfigXML(0), ERR_NONE);
        EXPECT_EQ(ResultText(), c.read);
        const std::string saved = ConfigText();
        ASSERT_EQ(Apply(saved), ERR_NONE);
        EXPECT_EQ(ResultText(), c.applied);
    }
}

TEST_F(BoardConfigTest, AModeErrorSkipsItsContainerAndFailuresAreWrittenWithTheirText)
{
    ASSERT_EQ(GetBoardConfigXML(0), ERR_NONE);
    const std::string defaults = ConfigText();
    const int32_t refused = Set("BoardId0/Discret0", "mode", "Bogus");
    ASSERT_GT(refused, 0);

    // The mode is refused: "Used" of the same channel is not set, the
    // acquisition setting after it in the document is.
    const std::string wrong = "<Configuration><Channel><Discret0><Mode>Bogus</Mode><Used>True</Used></Discret0>"
                              "</Channel><Acquisition><AcqProp><OperationMode>Slave</OperationMode></AcqProp>"
                              "</Acquisition></Configuration>";
    EXPECT_EQ(Apply(wrong), refused);
    int32_t rc = -1;
    EXPECT_EQ(Get("BoardId0/Discret0", "Used", rc), "False");
    EXPECT_EQ(Get("BoardId0/AcqProp", "OperationMode", rc), "Slave");
    EXPECT_EQ(ResultText(), "<Results><Acquisition/><Channel><Discret0><Mode>" + Expected(refused) +
                                "</Mode></Discret0></Channel></Results>");

    // A setting that fails on its own is written with its code and text.
    const int32_t badUsed = Set("BoardId0/Discret0", "Used", "Maybe");
    ASSERT_GT(badUsed, 0);
    EXPECT_EQ(Apply("<Configuration><Acquisition/><Channel><Discret0><Used>Maybe</Used></Discret0></Channel>"
                    "</Configuration>"),
              badUsed);
    EXPECT_EQ(ResultText(), "<Results><Acquisition/><Channel><Discret0><Used>" + Expected(badUsed) +
                                "</Used></Discret0></Channel></Results>");

    // A missing part is refused.
    EXPECT_EQ(Apply("<Configuration><Acquisition/></Configuration>"), ERR_INTERNAL_ERROR);
    EXPECT_EQ(Apply(defaults), ERR_NONE);
    EXPECT_EQ(Get("BoardId0/AcqProp", "OperationMode", rc), "Master");
}

TEST_F(BoardConfigTest, ASettingRefusedWhileTheAcquisitionRunsCountsAsApplied)
{
    GetApiConfigData().resultTypeVerbose = 1;
    BoardProps[0].acqRunning = 1;
    ASSERT_EQ(Set("BoardId0/AcqProp", "SampleRate", "1000"), ERR_DAQ_ALREADY_STARTED);
    EXPECT_EQ(Apply("<Configuration><Acquisition><AcqProp><SampleRate>1000</SampleRate></AcqProp></Acquisition>"
                    "<Channel/></Configuration>"),
              ERR_NONE);
    EXPECT_EQ(ResultText(),
              "<Results><Acquisition><AcqProp><SampleRate>OK</SampleRate></AcqProp></Acquisition><Channel/></Results>");
    BoardProps[0].acqRunning = 0;
}

TEST_F(BoardConfigTest, APushOverTwoBoardsKeepsOnlyTheBoardsThatCouldBeRead)
{
    // Board 1 is open and like board 0, but has no property document.
    BoardCount = 2;
    BoardProps[1].open = 1;
    BoardProps[1].channelAvailability = 1;
    _mBoardConfig store;
    const int32_t pushed = PushBoardConfig(store, INDEX_ALL_BOARDS);
    EXPECT_GT(pushed, 0);
    ASSERT_EQ(store.size(), 1u);
    ASSERT_EQ(store.count(0), 1u);
    ASSERT_EQ(GetBoardConfigXML(0), ERR_NONE);
    EXPECT_EQ(store[0], ConfigText());

    // Changed settings come back from the store; a board without entry
    // cannot be restored, and the pop says so.
    ASSERT_EQ(Set("BoardId0/Discret0", "Used", "True"), ERR_NONE);
    ASSERT_EQ(Set("BoardId0/AcqProp", "OperationMode", "Slave"), ERR_NONE);
    EXPECT_EQ(PopBoardConfig(store, 0, false), ERR_NONE);
    int32_t rc = -1;
    EXPECT_EQ(Get("BoardId0/Discret0", "Used", rc), "False");
    EXPECT_EQ(Get("BoardId0/AcqProp", "OperationMode", rc), "Master");
    EXPECT_GT(PopBoardConfig(store, 1, false), 0);
    EXPECT_GT(PopBoardConfigHWTests(store, 1, false), 0);

    // The all-boards pop restores board 0 and reports board 1.
    store[1] = "not a document";
    ASSERT_EQ(Set("BoardId0/Discret0", "Used", "True"), ERR_NONE);
    EXPECT_GT(PopBoardConfig(store, false), 0);
    EXPECT_EQ(Get("BoardId0/Discret0", "Used", rc), "False");
    store.erase(1);
    EXPECT_EQ(PopBoardConfig(store, false), ERR_NONE);
}

TEST_F(BoardConfigTest, TheDefaultConfigurationLeavesTheSettingsAndAnswersAFailedBuild)
{
    ASSERT_EQ(Set("BoardId0/Discret0", "Used", "True"), ERR_NONE);
    ASSERT_EQ(Set("BoardId0/AcqProp", "OperationMode", "Slave"), ERR_NONE);
    ASSERT_EQ(GetBoardConfigXML(0), ERR_NONE);
    const std::string before = ConfigText();
    int32_t rc = -1;
    const std::string defaults = Get("BoardId0", "defaultconfig", rc);
    ASSERT_EQ(rc, ERR_NONE);
    EXPECT_NE(defaults.find("<Used>False</Used>"), std::string::npos) << defaults;
    EXPECT_NE(defaults.find("<OperationMode>Master</OperationMode>"), std::string::npos) << defaults;
    ASSERT_EQ(GetBoardConfigXML(0), ERR_NONE);
    EXPECT_EQ(ConfigText(), before);

    // Without its channel section no document can be built: the read fails
    // instead of answering the document of the previous call.
    GiveDocument(0, "<Board><AcquisitionProperties/></Board>");
    std::string text = "stale";
    EXPECT_EQ(GetDefaultBoardConfigXML(0, text), ERR_INTERNAL_ERROR);
    EXPECT_EQ(text, "");
    Get("BoardId0", "defaultconfig", rc);
    EXPECT_EQ(rc, ERR_INTERNAL_ERROR);
    EXPECT_EQ(Set("BoardId0", "defaultconfig", ""), ERROR_DEFAULT_CONFIG_NOT_FOUND);
    // The settings are still those of before.
    EXPECT_EQ(Get("BoardId0/Discret0", "Used", rc), "True");
}

TEST_F(BoardConfigTest, TheVirtualBoardKeepsNoCopyOfItsRecord)
{
    // On the virtual board the defaults stay: its record is neither saved
    // nor put back.
    BoardProps[kVirtualBoard].AcqProp.OperationMode = 12345;
    std::string text;
    GetDefaultBoardConfigXML(kVirtualBoard, text);
    EXPECT_NE(BoardProps[kVirtualBoard].AcqProp.OperationMode, 12345u);
    // A real board's record is put back.
    BoardProps[0].AcqProp.OperationMode = 12345;
    ASSERT_EQ(GetDefaultBoardConfigXML(0, text), ERR_NONE);
    EXPECT_EQ(BoardProps[0].AcqProp.OperationMode, 12345u);
}
