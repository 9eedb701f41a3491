// A board object's EEPROM holders, identity texts, feature check, back-end
// channels and check-result slots.

#include "orvan_board.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

XmlDocumentPtr Parse(const char* text)
{
    auto document = std::make_shared<pugi::xml_document>();
    EXPECT_TRUE(document->load_string(text)) << text;
    return document;
}

std::string Sources(const XmlDocumentPtr& document)
{
    std::string texts;
    for (const pugi::xml_node source : document->document_element().children("Source"))
        texts += std::string(source.text().get()) + ";";
    return texts;
}

TEST(E2PromHolderTest, SetLeavesOneSourceElementAndCloneNone)
{
    const struct {
        int32_t tag;
        const char* text;
    } cases[] = {{E2PROM_SOURCE_E2PROM, "E2PROM;"}, {E2PROM_SOURCE_DEFAULT, "Default;"},
                 {E2PROM_SOURCE_SAFE_DEFAULT, "SafeDefault;"}, {E2PROM_SOURCE_SIMULATION, "Simulation;"},
                 {7, "UNKNOWN;"}};
    for (const auto& c : cases) {
        const XmlDocumentPtr document = Parse("<Base><Source>E2PROM</Source><A>1</A><Source>E2PROM</Source></Base>");
        E2PromXML holder;
        holder.set(document, c.tag);
        EXPECT_EQ(holder.document, document);
        EXPECT_EQ(holder.source, c.tag);
        EXPECT_EQ(Sources(document), c.text);

        const XmlDocumentPtr copy = holder.clone();
        ASSERT_TRUE(copy);
        EXPECT_NE(copy, document);
        EXPECT_EQ(Sources(copy), "");
        EXPECT_STREQ(copy->document_element().child_value("A"), "1");
        EXPECT_EQ(Sources(document), c.text);
    }
    // Empty holders clone to nothing; a document without root stays as it is.
    EXPECT_FALSE(E2PromXML{}.clone());
    E2PromXML holder;
    const auto bare = std::make_shared<pugi::xml_document>();
    holder.set(bare, E2PROM_SOURCE_E2PROM);
    EXPECT_EQ(holder.document, bare);
    EXPECT_FALSE(bare->first_child());
}

class BoardObjectTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        InitBoardProp(m_record);
        m_board.attach(0, &m_record);
    }
    void TearDown() override { SimulationActive = false; }
    void Name(const char* name)
    {
        std::memset(m_record.identity.boardName, 0, sizeof m_record.identity.boardName);
        std::strncpy(m_record.identity.boardName, name, sizeof m_record.identity.boardName - 1);
    }
    BOARD_PROP m_record{};
    OrvanBoard m_board;
};

TEST_F(BoardObjectTest, HeaderSerialsReadFixedInSimulationAndIdentityTextsFailWithoutDocument)
{
    m_board.setConE2PromHeaderSerial("00004711");
    EXPECT_EQ(m_board.getConE2PromHeaderSerial(), "00004711");
    EXPECT_EQ(m_board.getBaseE2PromHeaderSerial(), "");
    SimulationActive = true;
    EXPECT_EQ(m_board.getBaseE2PromHeaderSerial(), "12345678");
    EXPECT_EQ(m_board.getConE2PromHeaderSerial(), "12345678");

    EXPECT_EQ(m_board.getBoardName(), "BoardName Failed");
    EXPECT_EQ(m_board.getSlotNo(), "SlotNo Failed");
    m_board.setPropertiesXML(Parse("<Properties><BoardInfo><BoardName>ORVAN-DI</BoardName></BoardInfo></Properties>"));
    EXPECT_EQ(m_board.getBoardName(), "ORVAN-DI");
    EXPECT_EQ(m_board.getSlotNo(), "SlotNo Failed");
}

TEST_F(BoardObjectTest, FeatureSetMustBeCoveredByTheFeatureItemsMasks)
{
    const char* kItems = "<Properties><BoardInfo><FeatureList><FeatureItem Mask='0x1'/><FeatureItem Mask='4'/>"
                         "<FeatureItem Mask='junk'/></FeatureList></BoardInfo></Properties>";
    const struct {
        const char* properties;  // null: none
        const char* featureSet;  // null: no base document
        bool supported;
    } cases[] = {
        {kItems, "5", true},
        {kItems, "0x00000005", true},
        {kItems, "7", false},
        {kItems, "8", false},
        {kItems, "", true},
        {kItems, nullptr, true},
        {"<Properties/>", "7", true},
        {nullptr, "7", true},
        {"<Properties><BoardInfo><FeatureList><FeatureItem Mask='0'/></FeatureList></BoardInfo></Properties>", "7",
         true},
    };
    for (const auto& c : cases) {
        m_board.setPropertiesXML(c.properties ? Parse(c.properties) : nullptr);
        E2PromXML base;
        if (c.featureSet) {
            const std::string text =
                std::string("<Base><BoardInfo><SelfCal><FeatureSet>") + c.featureSet + "</FeatureSet></SelfCal></BoardInfo></Base>";
            base.set(Parse(text.c_str()), E2PROM_SOURCE_E2PROM);
        }
        m_board.setBaseE2PromXML(base);
        EXPECT_EQ(m_board.isFeatureSetSupported(), c.supported)
            << (c.properties ? c.properties : "-") << " " << (c.featureSet ? c.featureSet : "-");
    }
}

TEST_F(BoardObjectTest, DlvBoardsReceiveUartFramesOnTheSecondAsyncChannel)
{
    const struct {
        const char* name;
        uint32_t uart;
    } cases[] = {{"ORVAN-5202-dLV", 1}, {"orvan-5202-DLV-8", 1}, {"ORVAN-3100-dLV", 1},
                 {"ORVAN-5202-LV", 0},  {"ORVAN-5202-dL", 0},    {"", 0}};
    for (const auto& c : cases) {
        Name(c.name);
        m_board.bindServices();
        EXPECT_EQ(m_board.isDLVBoard(), c.uart == 1) << c.name;
        EXPECT_EQ(m_board.getUartBackend().asyncChannel(), c.uart) << c.name;
        EXPECT_EQ(m_board.getCanBackend().asyncChannel(), 0u) << c.name;
    }
}

TEST_F(BoardObjectTest, FrameCountsSizeTheBackEndsFrameMemory)
{
    m_board.setCanFrameCount(100);
    const orvan::AsyncFrameMemory& can = m_board.getCanBackend().frameMemory();
    ASSERT_TRUE(can.isAllocated());
    EXPECT_EQ(can.frameSize * can.frameCount * 4u, 3200u);
    m_board.setUartFrameCount(100);
    const orvan::AsyncFrameMemory& uart = m_board.getUartBackend().frameMemory();
    ASSERT_TRUE(uart.isAllocated());
    EXPECT_EQ(uart.frameSize * uart.frameCount * 4u, 800u);
    m_board.setCanFrameCount(0);
    EXPECT_FALSE(can.isAllocated());
}

TEST(HwCheckResultsTest, SlotsBeyondTheChannelsHoldNothing)
{
    OrvanHwCheckResults results;
    auto first = std::make_shared<OrvanCheckResult>();
    auto second = std::make_shared<OrvanCheckResult>();
    std::weak_ptr<OrvanCheckResult> released = first;
    results.setChannelResult(31, first);
    EXPECT_EQ(results.getChannelResult(31), first.get());
    EXPECT_EQ(results.getChannelResult(32), nullptr);
    EXPECT_EQ(results.getChannelResult(0), nullptr);
    results.setChannelResult(32, second);
    EXPECT_EQ(second.use_count(), 1);
    first.reset();
    results.setChannelResult(31, second);
    EXPECT_TRUE(released.expired());
    EXPECT_EQ(results.getChannelResult(31), second.get());
    results.setMeasurementResult(40, second);
    results.setMeasurementResult(2, second);
    EXPECT_EQ(results.getMeasurementResult(2), second.get());
    EXPECT_EQ(results.getMeasurementResult(40), nullptr);
    OrvanHwCheckResults::setI2CCheckResult2(results.firstGroup(), second);
    EXPECT_EQ(results.firstGroup().i2cCheck2, second);
    EXPECT_FALSE(results.secondGroup().i2cCheck2);
}

} // namespace
