// A board object's EEPROM holders, identity texts, feature check, back-end
// channels and check-result slots.

#include "orvan_board.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Text that does not parse is reported as a test failure with the text in the message, but the
// document is still returned, so the caller goes on with whatever pugixml could read. The shared
// pointer lets a test and a holder look at the same tree.
XmlDocumentPtr Parse(const char* text)
{
    auto document = std::make_shared<pugi::xml_document>();
    EXPECT_TRUE(document->load_string(text)) << text;
    return document;
}

// Joins the texts of the root's direct "Source" children, each closed by a semicolon, so one
// comparison checks their number, order and content: "E2PROM;" means exactly one element, and ""
// means none or no root at all. Deeper "Source" elements are not counted.
std::string Sources(const XmlDocumentPtr& document)
{
    std::string texts;
    for (const pugi::xml_node source : document->document_element().children("Source"))
        texts += std::string(source.text().get()) + ";";
    return texts;
}

TEST(E2PromHolderTest, SetLeavesOneSourceElementAndCloneNone)
{
    // Tag 7 has no text of its own: the holder keeps the number as given, while the document gets
    // "UNKNOWN".
    const struct {
        int32_t tag;
        const char* text;
    } cases[] = {{E2PROM_SOURCE_E2PROM, "E2PROM;"}, {E2PROM_SOURCE_DEFAULT, "Default;"},
                 {E2PROM_SOURCE_SAFE_DEFAULT, "SafeDefault;"}, {E2PROM_SOURCE_SIMULATION, "Simulation;"},
                 {7, "UNKNOWN;"}};
    for (const auto& c : cases) {
        // Two "Source" elements stand around another element, so a set that replaced just the
        // first, or added one more, would give two texts instead of one.
        const XmlDocumentPtr document = Parse("<Base><Source>E2PROM</Source><A>1</A><Source>E2PROM</Source></Base>");
        E2PromXML holder;
        holder.set(document, c.tag);
        EXPECT_EQ(holder.document, document);
        EXPECT_EQ(holder.source, c.tag);
        EXPECT_EQ(Sources(document), c.text);

        // The clone is a tree of its own. Removing "Source" from it must not reach the held
        // document, which is why that one is read again after the copy.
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
    // A document without a root has nowhere to put a "Source". The holder takes it all the same
    // and must not create an element in it.
    const auto bare = std::make_shared<pugi::xml_document>();
    holder.set(bare, E2PROM_SOURCE_E2PROM);
    EXPECT_EQ(holder.document, bare);
    EXPECT_FALSE(bare->first_child());
}

// The board works on a pointer to the record. Members are destroyed in reverse order, so the
// record has to be declared before the board to outlive it.
class BoardObjectTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        InitBoardProp(m_record);
        m_board.attach(0, &m_record);
    }
    // The simulation flag is global. Left on by one test, it would change what later tests read.
    void TearDown() override { SimulationActive = false; }
    // Clearing the whole field first removes the rest of a longer earlier name. Copying one
    // character less than the field holds keeps the last byte zero, which strncpy alone does not
    // do for a name that fills it.
    void Name(const char* name)
    {
        std::memset(m_record.identity.boardName, 0, sizeof m_record.identity.boardName);
        std::strncpy(m_record.identity.boardName, name, sizeof m_record.identity.boardName - 1);
    }
    BOARD_PROP m_record{};
    OrvanBoard m_board;
};

// Pointers to member functions let one loop run the same checks on three setter and getter pairs,
// so a pair that handles its holder differently shows up under its own trace text.
TEST_F(BoardObjectTest, EveryEEPromSetterTagsItsDocumentAndNullEmptiesTheHolder)
{
    using Setter = void (OrvanBoard::*)(XmlDocumentPtr, int32_t);
    using Getter = const E2PromXML& (OrvanBoard::*)() const;
    const struct {
        Setter set;
        Getter get;
        int32_t source;
        const char* text;
    } cases[] = {{&OrvanBoard::setBaseE2PromXML, &OrvanBoard::getBaseE2PromXML, E2PROM_SOURCE_E2PROM, "E2PROM;"},
                 {&OrvanBoard::setSelfCalE2PromXML, &OrvanBoard::getSelfCalE2PromXML, E2PROM_SOURCE_DEFAULT,
                  "Default;"},
                 {&OrvanBoard::setConE2PromXML, &OrvanBoard::getConE2PromXML, E2PROM_SOURCE_SIMULATION,
                  "Simulation;"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const XmlDocumentPtr document = Parse("<E><Source>SafeDefault</Source><A/><Source>E2PROM</Source></E>");
        (m_board.*c.set)(document, c.source);
        const E2PromXML& held = (m_board.*c.get)();
        EXPECT_EQ(held.document, document);
        EXPECT_EQ(held.source, c.source);
        EXPECT_EQ(Sources(document), c.text);
        (m_board.*c.set)(nullptr, c.source);
        // The null document is passed with a real source tag, and the holder still ends at
        // E2PROM_SOURCE_NONE: a holder without a document names no source.
        EXPECT_FALSE((m_board.*c.get)().document);
        EXPECT_EQ((m_board.*c.get)().source, E2PROM_SOURCE_NONE);
    }
    // The copies for writing carry no "Source" and leave the held one alone.
    m_board.setBaseE2PromXML(Parse("<B><A/></B>"), E2PROM_SOURCE_E2PROM);
    m_board.setSelfCalE2PromXML(Parse("<S><A/></S>"), E2PROM_SOURCE_E2PROM);
    // The braced list owns both clones for the length of the loop, so the references stay valid.
    for (const XmlDocumentPtr& copy : {m_board.cloneBaseE2PromXML(), m_board.cloneSelfCalE2PromXML()}) {
        ASSERT_TRUE(copy);
        EXPECT_EQ(Sources(copy), "");
        EXPECT_TRUE(copy->document_element().child("A"));
    }
    // The document came in without a "Source", so the one found here was added by the setter and
    // survived the cloning.
    EXPECT_EQ(Sources(m_board.getBaseE2PromXML().document), "E2PROM;");
    m_board.setBaseE2PromXML(nullptr, E2PROM_SOURCE_NONE);
    EXPECT_FALSE(m_board.cloneBaseE2PromXML());
}

TEST_F(BoardObjectTest, HeaderSerialsReadFixedInSimulationAndIdentityTextsFailWithoutDocument)
{
    m_board.setConE2PromHeaderSerial("00004711");
    EXPECT_EQ(m_board.getConE2PromHeaderSerial(), "00004711");
    // A serial that was not set reads as an empty string, not as an error text.
    EXPECT_EQ(m_board.getBaseE2PromHeaderSerial(), "");
    // From here the getters ignore what is stored: the serial set to "00004711" above reads as
    // "12345678", like the one that was not set.
    SimulationActive = true;
    EXPECT_EQ(m_board.getBaseE2PromHeaderSerial(), "12345678");
    EXPECT_EQ(m_board.getConE2PromHeaderSerial(), "12345678");

    // Failure comes back as an ordinary string, so a caller can tell it from a real name just by
    // comparing the text.
    EXPECT_EQ(m_board.getBoardName(), "BoardName Failed");
    EXPECT_EQ(m_board.getSlotNo(), "SlotNo Failed");
    m_board.setPropertiesXML(Parse("<Properties><BoardInfo><BoardName>ORVAN-DI</BoardName></BoardInfo></Properties>"));
    EXPECT_EQ(m_board.getBoardName(), "ORVAN-DI");
    // Each text is looked up on its own. This document has a board name and no slot number, so one
    // succeeds and the other fails.
    EXPECT_EQ(m_board.getSlotNo(), "SlotNo Failed");
}

TEST_F(BoardObjectTest, FeatureSetMustBeCoveredByTheFeatureItemsMasks)
{
    // The masks are combined: 0x1 and 4 give 5, written once in hexadecimal and once in decimal.
    // The unreadable one adds none of the bits asked for below.
    const char* kItems = "<Properties><BoardInfo><FeatureList><FeatureItem Mask='0x1'/><FeatureItem Mask='4'/>"
                         "<FeatureItem Mask='junk'/></FeatureList></BoardInfo></Properties>";
    // With the combined mask 5, a set of 5 is covered, 7 lacks bit value 2, and 8 shares no bit at
    // all. An empty or absent feature set asks for nothing and passes. Without feature items, or
    // with a combined mask of 0, there is no restriction, so even 7 passes.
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
        // Both documents are set in each round, null included, because the board is shared by the
        // rows and would otherwise keep the previous row's document.
        m_board.setPropertiesXML(c.properties ? Parse(c.properties) : nullptr);
        XmlDocumentPtr base;
        if (c.featureSet) {
            const std::string text =
                std::string("<Base><BoardInfo><SelfCal><FeatureSet>") + c.featureSet + "</FeatureSet></SelfCal></BoardInfo></Base>";
            base = Parse(text.c_str());
        }
        m_board.setBaseE2PromXML(base, base ? E2PROM_SOURCE_E2PROM : E2PROM_SOURCE_NONE);
        EXPECT_EQ(m_board.isFeatureSetSupported(), c.supported)
            << (c.properties ? c.properties : "-") << " " << (c.featureSet ? c.featureSet : "-");
    }
}

TEST_F(BoardObjectTest, DlvBoardsReceiveUartFramesOnTheSecondAsyncChannel)
{
    // Letter case does not matter and more text may follow, as in "orvan-5202-DLV-8", but "LV" or
    // "dL" alone is not enough.
    const struct {
        const char* name;
        uint32_t uart;
    } cases[] = {{"ORVAN-5202-dLV", 1}, {"orvan-5202-DLV-8", 1}, {"ORVAN-3100-dLV", 1},
                 {"ORVAN-5202-LV", 0},  {"ORVAN-5202-dL", 0},    {"", 0}};
    for (const auto& c : cases) {
        Name(c.name);
        // The services are bound again after each new name. The board goes from channel 1 in the
        // third row back to 0 in the fourth, so a bind must also undo an earlier choice.
        m_board.bindServices();
        EXPECT_EQ(m_board.isDLVBoard(), c.uart == 1) << c.name;
        EXPECT_EQ(m_board.getUartBackend().asyncChannel(), c.uart) << c.name;
        EXPECT_EQ(m_board.getCanBackend().asyncChannel(), 0u) << c.name;
    }
}

// The row the board holds follows its record's identity: a new name or new
// ids select the row again, an unattached board holds the unknown model.
TEST_F(BoardObjectTest, TheHeldModelRowFollowsTheRecordsIdentity)
{
    Name("ORVAN-7402-MULTI");
    m_record.identity.baseModelId = 0x02000003;
    // The match is kept by value, so its row can still be compared after the board has been asked
    // again.
    const board_model::Match first = m_board.model();
    EXPECT_STREQ(first->name, "ORVAN-7402-MULTI");
    EXPECT_EQ(first->multiVariant, board_model::Multi7402Variant::Std);
    EXPECT_EQ(m_board.model().row, first.row);

    // Just the record changes here and nothing tells the board, so model() has to notice the new
    // id itself. The name stays, and the id alone moves the variant from Std to CustA.
    m_record.identity.baseModelId = 0x02105202;
    EXPECT_EQ(m_board.model()->multiVariant, board_model::Multi7402Variant::CustA);

    Name("ORVAN-DI64");
    EXPECT_STREQ(m_board.model()->name, "ORVAN-DI64");
    EXPECT_TRUE(m_board.model().wholeName);

    // The address is compared, not the content: a board without a record answers the shared
    // unknown row, so its match can still be dereferenced.
    OrvanBoard unattached;
    EXPECT_EQ(unattached.model().row, &board_model::Unknown());
}

// An injector that writes down what it is asked for and answers tokens:
// distinct non-null service pointers, never used as objects, that live as
// long as someone holds them.
class RecordingInjector : public IfOrvanBackendsInjector {
public:
    std::shared_ptr<teds::IfTEDSHWAccess> createTEDSHWAccess(int board) override
    {
        // Each entry is the service followed by its arguments, such as "gps 5 0", and the order of
        // entries is the order of requests.
        calls.push_back("teds " + std::to_string(board));
        return Token<teds::IfTEDSHWAccess>();
    }
    std::shared_ptr<gps::IfGPSHWAccess> createGPSHWAccess(int board, int channel) override
    {
        calls.push_back("gps " + std::to_string(board) + " " + std::to_string(channel));
        return Token<gps::IfGPSHWAccess>();
    }
    std::shared_ptr<cal::IfCalAccess> createCalAccess(int board) override
    {
        // The throw comes before the entry is written, so a failed request leaves no trace in the
        // list.
        if (failCal)
            throw std::runtime_error("Singleton not instantiated");
        calls.push_back("cal " + std::to_string(board));
        return Token<cal::IfCalAccess>();
    }
    // The pointer shares ownership of a new int but carries that int's address as a Service. The
    // last release therefore deletes the int and runs no Service destructor. Two tokens alive
    // together have different addresses, which comparisons between them rely on.
    template <class Service>
    std::shared_ptr<Service> Token()
    {
        auto owner = std::make_shared<int>(0);
        return std::shared_ptr<Service>(owner, reinterpret_cast<Service*>(owner.get()));
    }
    std::vector<std::string> calls;
    bool failCal = false;
};

// Board objects made while it lives take the given injector.
class InjectorScope {
public:
    // The old injector is read in the initializer list, before the body replaces it. In the other
    // order the destructor would put the new one back.
    explicit InjectorScope(std::shared_ptr<IfOrvanBackendsInjector> injector)
        : m_previous(OrvanBoardBackends::defaultInjector())
    {
        OrvanBoardBackends::setDefaultInjector(std::move(injector));
    }
    ~InjectorScope() { OrvanBoardBackends::setDefaultInjector(m_previous); }

private:
    std::shared_ptr<IfOrvanBackendsInjector> m_previous;
};

TEST(BoardServicesTest, BindAsksTheInjectorAndTheResetKeepsOnlyTheCalibrationAccess)
{
    const auto injector = std::make_shared<RecordingInjector>();
    // The scope has to stand before the board, because a board takes the default injector when it
    // is made.
    const InjectorScope scope(injector);
    BOARD_PROP record{};
    InitBoardProp(record);
    OrvanBoard board;
    // A reference into the board, so the checks below follow the same object through bind, reset
    // and the second bind.
    const OrvanBoardBackends& services = board.getBackends();
    EXPECT_EQ(services.getInjector(), injector);
    EXPECT_EQ(services.getBoardIndex(), -1);
    EXPECT_FALSE(services.getCalAccess());

    board.attach(5, &record);
    board.bindServices();
    EXPECT_EQ(injector->calls, (std::vector<std::string>{"teds 5", "cal 5", "gps 5 0"}));
    EXPECT_EQ(services.getBoardIndex(), 5);
    ASSERT_TRUE(services.getTedsAccess());
    ASSERT_TRUE(services.getGpsAccess());
    // This copy keeps the first token alive to the end of the test. Without it the second bind
    // could get an int at the same address, and the comparison for a different access would fail
    // by chance.
    const std::shared_ptr<cal::IfCalAccess> cal = services.getCalAccess();
    ASSERT_TRUE(cal);

    board.reset();
    EXPECT_FALSE(services.getTedsAccess());
    EXPECT_FALSE(services.getGpsAccess());
    EXPECT_EQ(services.getCalAccess(), cal);
    EXPECT_EQ(services.getBoardIndex(), 5);

    // The next bind replaces all three.
    board.attach(5, &record);
    board.bindServices();
    EXPECT_TRUE(services.getTedsAccess());
    EXPECT_TRUE(services.getGpsAccess());
    EXPECT_NE(services.getCalAccess(), cal);
    // Two binds with three requests each give six, so the calibration access kept over the reset
    // was requested again and not reused.
    EXPECT_EQ(injector->calls.size(), 6u);

    // Without an injector the services stay empty.
    OrvanBoardBackends none(nullptr);
    none.bind(3);
    EXPECT_EQ(none.getBoardIndex(), 3);
    EXPECT_FALSE(none.getTedsAccess() || none.getGpsAccess() || none.getCalAccess());
}

TEST(BoardServicesTest, AServiceThatCannotBeMadeEndsTheBoardWithAnInternalError)
{
    const auto injector = std::make_shared<RecordingInjector>();
    injector->failCal = true;
    const InjectorScope scope(injector);
    BOARD_PROP record{};
    InitBoardProp(record);
    OrvanBoard board;
    board.attach(1, &record);
    int32_t rc = 0;
    // The assignment sits inside the macro so that the code survives it. The injector's exception
    // has to be turned into a return code within initialize() and must not reach the caller.
    EXPECT_NO_THROW(rc = board.initialize());
    EXPECT_EQ(rc, 100010);
    EXPECT_EQ(board.getPropertiesXML(), nullptr);
}

TEST_F(BoardObjectTest, FrameCountsSizeTheBackEndsFrameMemory)
{
    m_board.setCanFrameCount(100);
    // Held by reference, so the last check sees the memory go when the frame count is set to 0.
    const orvan::AsyncFrameMemory& can = m_board.getCanBackend().frameMemory();
    ASSERT_TRUE(can.isAllocated());
    // The frame size counts 32-bit words, hence the factor 4: 8 words x 100 frames x 4 bytes =
    // 3200 for CAN, and 2 x 100 x 4 = 800 for UART.
    EXPECT_EQ(can.frameSize * can.frameCount * 4u, 3200u);
    m_board.setUartFrameCount(100);
    const orvan::AsyncFrameMemory& uart = m_board.getUartBackend().frameMemory();
    ASSERT_TRUE(uart.isAllocated());
    EXPECT_EQ(uart.frameSize * uart.frameCount * 4u, 800u);
    m_board.setCanFrameCount(0);
    EXPECT_FALSE(can.isAllocated());
}

TEST(HwCheckResultsTest, BalanceSlotsHoldSharedDocumentsOfTheirChannelsOnly)
{
    OrvanHwCheckResults results;
    auto first = std::make_shared<pugi::xml_document>();
    auto second = std::make_shared<pugi::xml_document>();
    // A weak pointer watches the first document without keeping it alive, to show later that the
    // slot lets go of it.
    std::weak_ptr<pugi::xml_document> released = first;
    results.setChannelResult(31, first);
    EXPECT_EQ(results.getChannelResult(31), first);
    EXPECT_EQ(results.getChannelResult(32), nullptr);
    EXPECT_EQ(results.getChannelResult(0), nullptr);
    EXPECT_EQ(results.getMeasurementResult(31), nullptr) << "the sensor slots are apart";
    // Channel 31 has a slot and 32 has none. The set is ignored without an error, and the use
    // count of 1 proves that no reference was kept anywhere.
    results.setChannelResult(32, second);
    EXPECT_EQ(second.use_count(), 1);
    // Now the slot is the sole owner, so replacing its content must destroy the first document.
    first.reset();
    results.setChannelResult(31, second);
    EXPECT_TRUE(released.expired());
    EXPECT_EQ(results.getChannelResult(31), second);
    // The sensor slots have a range of their own: 40 is dropped silently and 2 is kept. The same
    // number 2 stays empty among the channel slots.
    results.setMeasurementResult(40, second);
    results.setMeasurementResult(2, second);
    EXPECT_EQ(results.getMeasurementResult(2), second);
    EXPECT_EQ(results.getChannelResult(2), nullptr);
    EXPECT_EQ(results.getMeasurementResult(40), nullptr);
    results.setMeasurementResult(2, nullptr);
    EXPECT_EQ(results.getMeasurementResult(2), nullptr);
    auto check = std::make_shared<OrvanCheckResult>();
    // The setter is static and writes to the group it is given, so the second group must stay
    // untouched.
    OrvanHwCheckResults::setI2CCheckResult2(results.firstGroup(), check);
    EXPECT_EQ(results.firstGroup().i2cCheck2, check);
    EXPECT_FALSE(results.secondGroup().i2cCheck2);
}

} // namespace
