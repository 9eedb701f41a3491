// The board hardware checks against simulated boards: the declarations of a
// property document of the test's own, the I2C steps on the I2C bus fake and
// on the simulator's chips with faults injected, the result documents and
// the orchestration of the board check.

#include "../../../tests/unit_support/i2c_bus_backend.h"
#include "../../../tests/unit_support/memory_log.h"
#include "../../../tests/unit_support/simulated_boards.h"

#include "ApiErrorCodes.h"
#include "ApiStrCommands.h"
#include "CheckResults.h"
#include "DataTransferCheck.h"
#include "HardwareChecks.h"
#include "HwCheckDeclarations.h"
#include "HwCheckDocuments.h"
#include "orvan_i2c_sim.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Gives each test open boards with empty check records and empty check entries, so that no
// declaration, result or document of one test reaches the next.
class HwCheckTest : public SimulatedBoardsTest {
protected:
    void SetUp() override
    {
        // The base class has to come first, because the loop below already reaches into the
        // boards.
        SimulatedBoardsTest::SetUp();
        for (int b = 0; b < kBoards; ++b) {
            MarkOpen(b);
            *GetHwCheckRecord(b) = HwCheckBoardRecord{};
            Board(b)->getHwCheckEntry().clear();
        }
    }
    void TearDown() override
    {
        // The records are emptied while the boards still exist; once the base class has taken them
        // down, the record lookup may have nothing to answer.
        for (int b = 0; b < kBoards; ++b)
            *GetHwCheckRecord(b) = HwCheckBoardRecord{};
        SimulatedBoardsTest::TearDown();
    }

    // Gives the board a property document whose "Variable" holds the body.
    static void Declare(int board, const std::string& variable)
    {
        // Replaces the whole property document of the board, so a second call drops the earlier
        // declarations. The board name and slot number given here come back in the summaries.
        auto document = std::make_shared<pugi::xml_document>();
        const std::string text = "<Properties><BoardInfo><BoardName>ORVAN-TEST</BoardName></BoardInfo>"
                                 "<SystemInfo><SlotNo>3</SlotNo></SystemInfo><Variable>" +
                                 variable + "</Variable></Properties>";
        // A failed ASSERT in a helper leaves only the helper; the calling test goes on with the
        // old property document.
        ASSERT_TRUE(document->load_string(text.c_str())) << text;
        Board(board)->setPropertiesXML(document);
    }

    static HwCheckBoardRecord& Record(int board) { return *GetHwCheckRecord(board); }

    static std::string Text(const CheckDocumentPtr& document)
    {
        // A missing document gets a text of its own, so that failure messages can print it without
        // dereferencing null.
        return document ? xpugi::node_to_string(*document, false) : std::string("(none)");
    }
};

// --- declarations ---------------------------------------------------------

TEST_F(HwCheckTest, CommandTextsGiveTheCommandLength)
{
    // The length is the number of hex digits after "0x". A decimal text still gives its value,
    // here 18 with the blanks dropped, but length 0, which the step later turns down as not
    // supported.
    struct Case {
        const char* cmd;
        int32_t length;
        int32_t command;
    } const cases[] = {{"0x12", 2, 0x12}, {"0x1234", 4, 0x1234}, {" 18 ", 0, 18}};
    for (const Case& c : cases) {
        pugi::xml_document document;
        ASSERT_TRUE(document.load_string(
            (std::string("<T Type='I2C' Adress='0xA0' CMD='") + c.cmd + "' SCLSource='0x10000'>X</T>").c_str()));
        const I2CTest test(document.first_child());
        ASSERT_EQ(test.steps.size(), 1u);
        EXPECT_EQ(test.steps[0].commandLength, c.length) << c.cmd;
        EXPECT_EQ(test.steps[0].command, c.command) << c.cmd;
        EXPECT_EQ(test.steps[0].address, 0xA0);
        // A loaded step starts as failed, so one that is never run cannot pass for a success.
        EXPECT_EQ(test.steps[0].result, ERR_INTERNAL_ERROR);
    }
}

TEST_F(HwCheckTest, DeclarationsLoadByKindAndMode)
{
    // These 31 commands and the "Both" entry make 32 command tests, two more than the record
    // takes. "Both" gets index 0 and Cmd0 to Cmd28 get 1 to 29, so Cmd29 and Cmd30 are dropped.
    std::string commands;
    for (int i = 0; i < 31; ++i)
        commands += "<C" + std::to_string(i) + " Type='Command' CMD='Cmd" + std::to_string(i) + "' Size='0x10'>D" +
                    std::to_string(i) + "</C" + std::to_string(i) + ">";
    // The entries cover a single test whose name has blanks around it, a sequence without a name,
    // an entry that belongs to both kinds, and a command entry without CMD, which is left out.
    Declare(0, "<HardwareCheck Target='Base'>"
               "<A Type='I2C' Adress='0xA0' CMD='0x00' SCLSource='0x10000'> EEPROM </A>"
               "<S Type='I2C'><TestStep Adress='0xA2' CMD='0x00'/><TestStep Adress='0xA4' CMD='0x01'/></S>"
               "<Both Type='I2C Command' CMD='DataTransferCheck' Size='4000000'>SRAM</Both>"
               "<NoCmd Type='Command'>ignored</NoCmd>" +
                   commands + "</HardwareCheck>");
    DevLogCapture log(LOG_DEVELOPER_DEBUG);
    EXPECT_EQ(LoadBaseTestDefinitions(0, "XYZ"), ERR_TARGET_UNKNOWN);
    // The mode is matched without regard to letter case. It loads "A", "S" and "Both", and leaves
    // the command tests alone.
    EXPECT_EQ(LoadBaseTestDefinitions(0, "i2c"), ERR_NONE);
    EXPECT_EQ(Record(0).commandCount, 0);
    ASSERT_EQ(Record(0).baseTests.size(), 3u);
    EXPECT_EQ(Record(0).baseTests[0].name, "EEPROM");
    EXPECT_EQ(Record(0).baseTests[1].name, "");
    EXPECT_EQ(Record(0).baseTests[1].steps.size(), 2u);
    EXPECT_EQ(Record(0).baseTests[2].name, "SRAM");
    EXPECT_NE(log.text().find("Name attribute unavailable on I2Csequence"), std::string::npos);

    EXPECT_EQ(LoadBaseTestDefinitions(0, "CMD"), ERR_NONE);
    // The three tests are those of the load before: the command mode neither adds to the I2C list
    // nor empties it.
    EXPECT_EQ(Record(0).baseTests.size(), 3u) << "the command mode loads no I2C tests";
    EXPECT_EQ(Record(0).commandCount, 30) << "the 31st command test is not loaded";
    EXPECT_EQ(Record(0).commandNames[0], "DataTransferCheck");
    EXPECT_EQ(Record(0).commandDescriptions[0], "SRAM");
    EXPECT_EQ(Record(0).commandSizes[0], 4000000);
    // Index 1 is Cmd0, whose size is given as "0x10": sizes may be hex as well as decimal.
    EXPECT_EQ(Record(0).commandSizes[1], 16);
    EXPECT_EQ(Record(0).commandNames[29], "Cmd28");

    // Nothing declared for the connector, no "Variable" on board 1.
    EXPECT_EQ(LoadConTestDefinitions(0, ""), ERR_TARGET_UNKNOWN);
    Declare(1, "");
    // With the "Variable" element gone, the lookup already ends above the hardware-check level and
    // must still answer a code instead of failing.
    Board(1)->getPropertiesXML()->document_element().remove_child("Variable");
    EXPECT_EQ(LoadBaseTestDefinitions(1, ""), ERR_TARGET_UNKNOWN);
    EXPECT_EQ(LoadBaseTestDefinitions(129, ""), ERR_TARGET_UNKNOWN);
}

// --- I2C steps on the bus fake -----------------------------------------------

class I2CStepTest : public HwCheckTest {
protected:
    // As a member, the bus fake is built before SetUp runs and outlives TearDown, so it covers the
    // whole test.
    I2CBusBackend bus;
};

TEST_F(I2CStepTest, ASequenceStopsAtItsFirstFailedStep)
{
    pugi::xml_document document;
    ASSERT_TRUE(document.load_string("<S Type='I2C' Name='Seq'>"
                                     "<TestStep Adress='0xA0' CMD='0x01' SCLSource='0x10000'/>"
                                     "<TestStep Adress='0x5A' CMD='0x1234' SCLSource='0x20000'/>"
                                     "<TestStep Adress='0xA4' CMD='0x03' SCLSource='0x40000'/></S>"));
    // The second address does not acknowledge, which makes the step in the middle of the sequence
    // fail.
    I2CBusBackend::Bus().silent.insert(0x5A);
    I2CTest test(document.first_child());
    test.execute(0);
    EXPECT_EQ(test.steps[0].result, 0);
    EXPECT_EQ(test.steps[1].result, ERR_SET_VALUE);
    EXPECT_EQ(test.steps[2].result, ERR_INTERNAL_ERROR) << "not run";
    // The fold takes in all three steps, including the third one that did not run, and the code
    // that step was loaded with is the one that comes out.
    EXPECT_EQ(test.result, ERR_INTERNAL_ERROR);
    // The transcript ends at the refused address: the command bytes 0x12 and 0x34 leave no entry,
    // and the third bus is not selected.
    const std::vector<std::string> expected{"bus 00010000", "W A0 01", "bus 00020000", "NAK 5A"};
    EXPECT_EQ(I2CBusBackend::Transcript(), expected);
}

TEST_F(I2CStepTest, StepsThatCannotRunKeepTheirInitialFailure)
{
    pugi::xml_document document;
    // Each entry stops at another point. The first names no clock source, so the selection fails;
    // the second declares a response and returns before the selection; the third has a decimal
    // command of length 0 and gets as far as the selected bus.
    ASSERT_TRUE(document.load_string("<R><NoBus Type='I2C' Adress='0xA0' CMD='0x01'>A</NoBus>"
                                     "<Resp Type='I2C' Adress='0xA0' CMD='0x01' Response='1' SCLSource='0x10000'>B</Resp>"
                                     "<Len Type='I2C' Adress='0xA0' CMD='18' SCLSource='0x10000'>C</Len></R>"));
    DevLogCapture log(LOG_DEVELOPER_DEBUG);
    for (pugi::xml_node node : document.first_child().children()) {
        I2CTest test(node);
        test.execute(0);
        // In the first two cases the step keeps its loaded code, in the third execute sets the
        // same code itself. All three end as failures, none as a silent pass.
        EXPECT_EQ(test.result, ERR_INTERNAL_ERROR) << node.name();
    }
    EXPECT_NE(log.text().find("Checking for I2C response match not implemented"), std::string::npos);
    EXPECT_NE(log.text().find("I2C command length not supported"), std::string::npos);
    EXPECT_NE(log.text().find("I2C clock source selection failed"), std::string::npos);
    // Only the unsupported length reached the bus selection.
    EXPECT_EQ(I2CBusBackend::Transcript(), std::vector<std::string>{"bus 00010000"});
}

TEST_F(I2CStepTest, PotentiometerTestsRunOnePerChannelWithItsExpanderSelected)
{
    // The channel count bounds the potentiometer run. With 8 channels and 9 declared tests, the
    // EEPROM test is left for the ordinary path.
    BoardProps[0].hwChannelCount[KIND_AI] = 8;
    std::string tests;
    for (int c = 0; c < 8; ++c) {
        char test[128];
        // Each channel gets its own command and bus, so that a mix-up shows in the transcript:
        // channel 3 has command 0x13 on source 0x80000.
        std::snprintf(test, sizeof test,
                      "<P Type='I2C' Adress='0x5C' CMD='0x%02X' SCLSource='0x%X'>CMR Poti dACC %d</P>", 0x10 + c,
                      0x10000 << c, c);
        tests += test;
    }
    Declare(0, "<HardwareCheck Target='Base'>" + tests +
                   "<E Type='I2C' Adress='0xA0' CMD='0x0000' SCLSource='0x2000000'>EEPROM</E></HardwareCheck>");
    // Every expander reads 0x0F0F on its input port.
    for (int h = 0; h < 8; ++h)
        I2CBusBackend::Bus().chips[{0x4000000, static_cast<uint8_t>((0x20 + h) * 2)}] = 0x0F0F;
    // The expanders answer at the 8-bit form of their address: channel 3 is chip 0x23, which is
    // 0x46 on the bus. Their 0x0F0F has bits 12 and 13 clear, so deselecting writes back the same
    // value.
    EXPECT_EQ(I2CCheck_S(0, 0, "Base", ""), ERR_NONE);
    ASSERT_EQ(Record(0).baseTests.size(), 9u);
    for (const I2CTest& test : Record(0).baseTests)
        EXPECT_EQ(test.result, 0) << test.name;

    // Channel h: its expander's bits 12 and 13 set, the potentiometer's
    // command on the channel's bus, the bits cleared; then the EEPROM.
    const std::vector<std::string>& transcript = I2CBusBackend::Transcript();
    std::vector<std::string> potiPart;
    // Keeps the writes to the potentiometers, to the expanders at 0x40 to 0x4E and to the EEPROM.
    // Bus selections and reads are left out, so the comparison is about the order of the writes.
    for (const std::string& entry : transcript)
        if (entry.rfind("W 5C", 0) == 0 || entry.rfind("W 4", 0) == 0 || entry.rfind("W A0", 0) == 0)
            potiPart.push_back(entry);
    std::vector<std::string> expected;
    for (int h = 0; h < 8; ++h) {
        char text[32];
        // Every channel's input port is read and written back with the
        // selection bits cleared first.
        std::snprintf(text, sizeof text, "W %02X 00", (0x20 + h) * 2);
        expected.push_back(text);
        // The byte after the address is the register, 02 for the output port, and the port value
        // follows with its low byte first.
        std::snprintf(text, sizeof text, "W %02X 02 0F 0F", (0x20 + h) * 2);
        expected.push_back(text);
    }
    for (int h = 0; h < 8; ++h) {
        char text[32];
        // 0x0F0F | 0x3000 is 0x3F0F, which goes out as 0F and then 3F.
        std::snprintf(text, sizeof text, "W %02X 02 0F 3F", (0x20 + h) * 2);
        expected.push_back(text);
        std::snprintf(text, sizeof text, "W 5C %02X", 0x10 + h);
        expected.push_back(text);
        // The deselecting write has to stand between this channel's command and the next channel's
        // selection; otherwise two potentiometers would listen at 0x5C at once.
        std::snprintf(text, sizeof text, "W %02X 02 0F 0F", (0x20 + h) * 2);
        expected.push_back(text);
    }
    // The EEPROM command has four hex digits, so two bytes are sent. Its place at the end shows
    // that the walk went on right after the eighth potentiometer test.
    expected.push_back("W A0 00 00");
    EXPECT_EQ(potiPart, expected);
}

// --- the simulator's chips with faults injected ------------------------------

// A chip that refuses the bytes it is told to refuse.
class FaultyChip : public orvan_api_sim::IfI2CDevice {
public:
    // The two flags are separate, so a test can make the address byte fail while the data bytes go
    // through, or the other way round.
    FaultyChip(uint8_t address, bool refuseAddress, bool refuseData)
        : m_address(address), m_refuseAddress(refuseAddress), m_refuseData(refuseData)
    {
    }
    pugi::xml_node describe(pugi::xml_node parent) override { return parent.append_child("Device"); }
    bool setAddress(uint8_t address) override
    {
        m_address = address;
        return true;
    }
    uint8_t address() const override { return m_address; }
    int32_t write(uint8_t, bool start, bool) override
    {
        // The byte sent with the start condition is the address byte; bytes without it are data.
        return (start ? m_refuseAddress : m_refuseData) ? ApiFailed : ApiSuccess;
    }
    int32_t read(uint8_t& byte, bool, bool) override
    {
        // Reads succeed with a fixed zero, so the faults come from writes alone.
        byte = 0;
        return ApiSuccess;
    }

private:
    uint8_t m_address;
    bool m_refuseAddress;
    bool m_refuseData;
};

TEST_F(HwCheckTest, FaultsOfTheSimulatedChipsFailTheirTestsAndDocuments)
{
    // The base part mixes two I2C tests with a command test, which shows which of them each kind
    // of document lists.
    Declare(0, "<HardwareCheck Target='Base'>"
               "<E Type='I2C' Adress='0xA0' CMD='0x0000' SCLSource='0x2000000'>Base EEPROM</E>"
               "<X Type='I2C' Adress='0x44' CMD='0x00' SCLSource='0x10000'>Expander</X>"
               "<Memory Type='Command' CMD='Memory' Size='4'>Memory</Memory></HardwareCheck>"
               "<HardwareCheck Target='Con'>"
               "<C Type='I2C' Adress='0xA0' CMD='0x0000' SCLSource='0x8000000'>Connector EEPROM</C>"
               "</HardwareCheck>");
    // The simulator takes the 7-bit address: the declared 0x44 is 0x22 shifted left by one. The
    // faulty chip is therefore added under 0x22.
    orvan_api_sim::OrvanI2CSim& chips = orvan_api_sim::OrvanSystemSim::Instance().getBoard(0)->getI2CSim();
    // The expander refuses its address, the command byte goes through.
    chips.addDevice(0x1, 0x22, std::make_shared<FaultyChip>(0x22, true, false));
    // The empty part runs base and connector. The call answers ERR_NONE although a test fails,
    // since failures are told by the documents.
    EXPECT_EQ(I2CCheck_S(0, 0, "", ""), ERR_NONE);
    ASSERT_EQ(Record(0).baseTests.size(), 2u);
    EXPECT_EQ(Record(0).baseTests[0].result, 0) << "the simulated base EEPROM answers";
    // The address write fails and the command write succeeds. As the last code is 0, the step
    // keeps that of the first write.
    EXPECT_EQ(Record(0).baseTests[1].result, ERR_SET_VALUE);
    EXPECT_EQ(Record(0).conTests.at(0).result, 0) << "a missing chip acknowledges";

    const CheckDocumentPtr base = Board(0)->getHwCheckEntry().getI2CCheckBaseResult();
    ASSERT_TRUE(base) << Text(base);
    // A pugixml node only points into its document, so base has to stay in scope for as long as
    // check is used.
    const pugi::xml_node check = base->document_element();
    EXPECT_STREQ(check.attribute("Type").value(), "I2CCheck");
    // One failed test out of two decides the document, although ID0 passed.
    EXPECT_STREQ(check.attribute("Passed").value(), "HardwareError");
    EXPECT_STREQ(check.child("ID0").attribute("Passed").value(), "True");
    EXPECT_STREQ(check.child("ID1").attribute("Device").value(), "Expander");
    EXPECT_STREQ(check.child("ID1").attribute("Passed").value(), "HardwareError");
    EXPECT_FALSE(check.child("ID2")) << "the I2C document lists no command tests";
    EXPECT_STRNE(check.child_value("BaseBoardTemp"), "") << "the simulated board's temperature";
    EXPECT_STREQ(check.first_child().name(), "Date");
    EXPECT_STREQ(Board(0)->getHwCheckEntry().getI2CCheckConResult()->document_element().attribute("Passed").value(),
                 "True");

    // The hardware-check document adds the command test after the I2C tests.
    LoadBaseTestDefinitions(0, "CMD");
    // No command has been run here, so the outcome is set by hand; 0 stands for passed.
    Record(0).commandFailed[0] = 0;
    ASSERT_EQ(GenerateResultXML_HWCHECK(0, 0, "Base"), ERR_NONE);
    const pugi::xml_node hw = Board(0)->getHwCheckEntry().getHardwareCheckBaseResult()->document_element();
    // The I2C results of the earlier run are still in the record, because the command load left
    // them there. The failed expander therefore fails this document too.
    EXPECT_STREQ(hw.attribute("Passed").value(), "HardwareError");
    // The numbering goes on across both kinds: two I2C tests take ID0 and ID1, so the command test
    // becomes ID2.
    EXPECT_STREQ(hw.child("ID2").attribute("Device").value(), "Memory");
    EXPECT_STREQ(hw.child("ID2").attribute("Passed").value(), "True");
    EXPECT_FALSE(Board(0)->getHwCheckEntry().getHardwareCheckConResult()) << "only the Base document";
    // An unknown part is turned down with a code of its own, not with the one for a failed build.
    EXPECT_EQ(GenerateResultXML_HWCHECK(0, 0, "Foo"), ERR_TARGET_UNKNOWN);
}

TEST_F(HwCheckTest, AFailedCommandTestFailsTheBaseDocument)
{
    Declare(0, "<HardwareCheck Target='Base'><Memory Type='Command' CMD='DataTransferCheck'>SRAM</Memory>"
               "</HardwareCheck>");
    // The empty mode loads both kinds, so the command test is in the record without a separate
    // "CMD" load.
    LoadBaseTestDefinitions(0, "");
    Record(0).commandFailed[0] = 1;
    ASSERT_EQ(GenerateResultXML_HWCHECK(0, 0, "Base"), ERR_NONE);
    const pugi::xml_node hw = Board(0)->getHwCheckEntry().getHardwareCheckBaseResult()->document_element();
    // A failed command test gives the document "False", while its own entry says "HardwareError".
    // A failed I2C test makes the document itself say "HardwareError".
    EXPECT_STREQ(hw.attribute("Passed").value(), "False");
    EXPECT_STREQ(hw.child("ID0").attribute("Passed").value(), "HardwareError");
    // Without any test the document passes.
    Record(0).commandCount = 0;
    ASSERT_EQ(GenerateResultXML_HWCHECK(0, 0, "Base"), ERR_NONE);
    // With neither I2C nor command tests left, nothing can fail; the document then says "True" and
    // not "NA".
    EXPECT_STREQ(
        Board(0)->getHwCheckEntry().getHardwareCheckBaseResult()->document_element().attribute("Passed").value(),
        "True");
}

// --- summaries ---------------------------------------------------------------

std::vector<std::string> ChildNames(const std::string& text)
{
    // A text that does not parse gives an empty list, because the root is then a null node without
    // children. An expected empty list thus needs a second check on the text.
    pugi::xml_document document;
    document.load_string(text.c_str());
    std::vector<std::string> names;
    for (pugi::xml_node child : document.document_element().children())
        names.emplace_back(child.name());
    return names;
}

TEST_F(HwCheckTest, SummariesGatherTheStoredDocumentsOrPlaceholders)
{
    // Two AI channels, so that the summary below has to give a placeholder for AI0 and another for
    // AI1.
    BoardProps[0].hwChannelCount[KIND_AI] = 2;
    BoardProps[0].propChannelCount[KIND_AI] = 2;
    Declare(0, "");
    Declare(1, "");
    std::string text;
    ASSERT_EQ(GetI2CCheckResults(INDEX_ALL_BOARDS, 0, "", text), ERR_NONE);
    EXPECT_EQ(text.rfind("<?xml version=\"1.0\"?><I2CCheck>", 0), 0u) << text;
    // The board element and its two parts are siblings below the root, so the order of the
    // children is what ties a part to its board.
    EXPECT_EQ(ChildNames(text),
              (std::vector<std::string>{"BoardId0", "BaseBoard", "ConPanel", "BoardId1", "BaseBoard", "ConPanel"}));
    EXPECT_EQ(GetI2CCheckResults(0, 0, "Foo", text), ERR_TARGET_UNKNOWN);

    text.clear();
    // Nothing has been run, so the part is still listed, with the outcome "Undone". The name and
    // slot come from the document Declare builds.
    ASSERT_EQ(GetDataTransferCheckResults(0, 0, "Base", text), ERR_NONE);
    EXPECT_NE(text.find("<BoardId0 BrdName=\"ORVAN-TEST\" Slot=\"3\" SerialNumber=\"SerialNumber Failed\" "
                        "Passed=\"Undone\"><Check Target=\"Base\" Type=\"DataTransferCheck\" Passed=\"Undone\"/>"),
              std::string::npos)
        << text;

    // No declarations, no AI results: a placeholder per channel, "Undone".
    text.clear();
    ASSERT_EQ(CollectHardwareCheckResults(0, 0, "", text), ERR_NONE);
    EXPECT_NE(text.find("Passed=\"Undone\"><Check Target=\"AI0\" Type=\"HardwareCheck\" Passed=\"Undone\"/>"
                        "<Check Target=\"AI1\" Type=\"HardwareCheck\" Passed=\"Undone\"/></BoardId0>"),
              std::string::npos)
        << text;
    EXPECT_EQ(CollectHardwareCheckResults(0, 0, "Foo", text), ERR_TARGET_UNKNOWN);

    // A stored channel document is copied and enters the board's outcome.
    CheckDocumentPtr channel = check_doc::NewCheckDocument("AI1", "HardwareCheck");
    // The attribute already exists in a new check document, so the assignment changes its value.
    // Assigning to a missing pugixml attribute would do nothing.
    channel->document_element().attribute("Passed") = "OverLimit";
    Board(0)->getHwCheckEntry().channels().set(1, channel);
    EXPECT_EQ(GetTargetCheckOverall(0, 1, "AI"), "OverLimit");
    // AI0 still has no document and neither part is declared, so the one stored channel decides
    // the outcome of the whole board.
    EXPECT_EQ(GetTargetCheckOverall(0, 0, ""), "OverLimit");
    // The empty text means that the part is not declared; a part that is declared but has not run
    // would answer "Undone".
    EXPECT_EQ(GetTargetCheckOverall(0, 0, "Base"), "");
    EXPECT_EQ(GetTargetCheckOverall(0, 0, "Foo"), "Target Unknown");
}

TEST_F(HwCheckTest, AFailureWhileBuildingAnswers310004AndLeavesTheTextAlone)
{
    Declare(0, "");
    // A board number outside the records: the board object is an empty one
    // and the record lookup fails inside the build.
    std::string text = "kept";
    // The simulator goes before the board manager, and at the end both come back in the reverse
    // order.
    orvan_api_sim::OrvanSystemSim::ReleaseInstance();
    OrvanBoardMgr::ReleaseInstance();
    // The failure inside the build has to come out as a code and not as an exception. EXPECT is
    // used so that the instances below are created again even when a check fails, since TearDown
    // needs the boards.
    EXPECT_EQ(GetI2CCheckResults(0, 0, "", text), ERR_HWTEST_XMLGENERATION);
    EXPECT_EQ(text, "kept");
    OrvanBoardMgr::CreateInstance();
    orvan_api_sim::OrvanSystemSim::CreateInstance();
}

// --- self-measurement runners ---------------------------------------------

class ListedCases : public SelfMeasTestListView {
public:
    // Tests fill this list directly; each entry holds the board, the state, the waiting time and
    // the averaging time.
    std::vector<SelfMeasCaseInfo> cases;
    void forEachTestCase(const std::function<void(const SelfMeasCaseInfo&)>& visit) const override
    {
        for (const SelfMeasCaseInfo& c : cases)
            visit(c);
    }
};

TEST_F(HwCheckTest, RunnersAreIdleWhenNoCaseOfTheirBoardsIsUnfinished)
{
    const uint32_t ms = UnitCodeFromName("msec");
    const uint32_t s = UnitCodeFromName("sec");
    ListedCases runner;
    // Board 1 has two unfinished cases, in states 2 and 3, and board 0 a finished one in state 4.
    // The times come in different units, so the sum has to convert them.
    runner.cases = {{1, 2, Scalar(100, ms), Scalar(200, ms)}, {1, 3, Scalar(1, s), Scalar(0, s)}, {0, 4, {}, {}}};
    EXPECT_TRUE(IsTestListIdle(runner, 0));
    EXPECT_FALSE(IsTestListIdle(runner, 1));
    // One busy board is enough to make the runner count as busy for all boards.
    EXPECT_FALSE(IsTestListIdle(runner, INDEX_ALL_BOARDS));
    const Scalar sum = SumPendingDurations(runner, 1).ConvertTo(ms);
    // 100 msec + 200 msec + 1 sec + 0 sec make 1300 msec.
    EXPECT_FLOAT_EQ(sum.Val, 1300.0f);
    std::string text;
    // Board 1 is still measuring, so the summary holds no results yet, only the estimated time as
    // an attribute of the root. That is why the list of children is empty while the text is not.
    ASSERT_EQ(GetHardwareCheckRangeResults(1, 0, "", runner, text), ERR_NONE);
    EXPECT_EQ(ChildNames(text), std::vector<std::string>{}) << text;
    EXPECT_NE(text.find("EstDuration=\""), std::string::npos) << text;
}

// --- the data-transfer loop ---------------------------------------------------

TEST(CounterSamplesTest, ConsecutiveValuesPassAndARepeatFailsForGood)
{
    // A small ring of eight 4-byte counters, 32 bytes in all. run stores the values from
    // startIndex on and folds them back to the front at the end of the ring.
    std::vector<int32_t> ring(8);
    const auto run = [&](std::vector<int32_t> values, int64_t target, uint32_t startIndex) {
        for (size_t i = 0; i < values.size(); ++i)
            ring[(startIndex + i) % ring.size()] = values[i];
        const uint64_t start = reinterpret_cast<uintptr_t>(ring.data());
        const uint64_t total = ring.size() * 4;
        // Each run begins with a new track, so the cases do not influence one another.
        CounterTrack track;
        std::string outcome;
        CheckCounterSamples(start + startIndex * 4, start + total, total, 4, static_cast<int64_t>(values.size()),
                            target, track, outcome);
        return outcome;
    };
    // Four consecutive values reach the target of 4, which decides the outcome.
    EXPECT_EQ(run({5, 6, 7, 8}, 4, 0), "True");
    // The same four values stay one short of a target of 5, so the outcome text is left empty and
    // more samples can follow.
    EXPECT_EQ(run({5, 6, 7, 8}, 5, 0), "") << "not yet decided";
    // The second 6 repeats the first. The values after it count up again and the sixth sample
    // reaches the target, yet the outcome stays "False".
    EXPECT_EQ(run({5, 6, 6, 7, 8, 9}, 6, 0), "False") << "the count is reached after the repeat";
    // From index 5 the six values lie in slots 5, 6, 7, 0, 1 and 2. The step from 7 to 8 crosses
    // the end of the ring and must still count as consecutive.
    EXPECT_EQ(run({5, 6, 7, 8, 9, 10}, 6, 5), "True") << "the ring's end folds back";
}

TEST_F(HwCheckTest, DataTransferRefusalsAndBoardsThatDoNotTakePart)
{
    // Data transfer belongs to the base part, so the connector is refused.
    EXPECT_EQ(DataTranferCheck_S(0, 0, "Con", "TransferCheck"), ERR_TARGET_UNKNOWN);
    Declare(0, "<HardwareCheck Target='Base'><M Type='Command' CMD='DataTransferCheck' Size='4000000'>SRAM</M>"
               "</HardwareCheck>");
    Declare(1, "");
    // The value is compared with its letter case. A text that does not match is no error: the call
    // answers ERR_NONE, loads no command tests and stores no document.
    EXPECT_EQ(DataTranferCheck_S(0, 0, "Base", "transfercheck"), ERR_NONE);
    EXPECT_EQ(Record(0).commandCount, 0) << "a value in other case does nothing";
    EXPECT_FALSE(Board(0)->getHwCheckEntry().getDataTransferResult());
}

class FakeTransferClock : public IfDataTransferClock {
public:
    // Sleeping only moves the fake time on, by 1000000 ns per msec, so a test passes long waits at
    // once.
    void SleepMs(const std::vector<int>&, uint32_t ms) const override { now += uint64_t{ms} * 1000000; }
    uint64_t NowNs() const override { return now; }
    // Mutable because the interface declares SleepMs const, while here it has to advance the time.
    mutable uint64_t now = 0;
};

TEST_F(HwCheckTest, ABoardThatCannotStartTimesOutAndOneWithoutTheCheckIsNA)
{
    // The clock is local to the test and is handed over by address, so it must be taken out again
    // before the test ends.
    FakeTransferClock clock;
    SetDataTransferClock(&clock);
    Declare(0, "<HardwareCheck Target='Base'><M Type='Command' CMD='DataTransferCheck' Size='4000000'>SRAM</M>"
               "</HardwareCheck>");
    Declare(1, "");
    // The execution is called directly here, so the command tests have to be in the records
    // beforehand.
    LoadBaseTestDefinitions(0, "CMD");
    LoadBaseTestDefinitions(1, "CMD");
    // Board 0 has no ring: every start fails.
    EXPECT_EQ(DataTranferCheck_S(INDEX_ALL_BOARDS, 0, "Base", "ExecuteBrds"), ERR_NONE);
    // Set back before the checks, so that no later failure can leave the pointer to the local
    // clock in place.
    SetDataTransferClock(nullptr);
    EXPECT_EQ(Record(0).commandResults[0], "Timeout");
    EXPECT_EQ(Record(1).commandResults[0], "NA");
    EXPECT_LT(clock.now, uint64_t{40} * 1000000000) << "decided before the deadline";
    const pugi::xml_node check = Board(0)->getHwCheckEntry().getDataTransferResult()->document_element();
    // The data-transfer document keeps the outcome text itself, "Timeout", where the
    // hardware-check document would give "False".
    EXPECT_STREQ(check.attribute("Passed").value(), "Timeout");
    EXPECT_STREQ(check.child("ID0").attribute("Device").value(), "SRAM");
    EXPECT_STREQ(
        Board(1)->getHwCheckEntry().getDataTransferResult()->document_element().attribute("Passed").value(), "NA");
}

// --- orchestration ------------------------------------------------------------

TEST_F(HwCheckTest, TheBoardCheckRefusesUnknownPartsAndChecksOnlyTheConnectorForCon)
{
    // Base and connector both have a test, so whatever is missing afterwards was skipped on
    // purpose and not for lack of a declaration.
    Declare(0, "<HardwareCheck Target='Base'><M Type='Command' CMD='DataTransferCheck' Size='4000000'>SRAM</M>"
               "</HardwareCheck><HardwareCheck Target='Con'>"
               "<C Type='I2C' Adress='0xA0' CMD='0x0000' SCLSource='0x8000000'>Connector EEPROM</C></HardwareCheck>");
    // The part is checked before the first step, so a wrong text leaves no document behind.
    EXPECT_EQ(HardwareCheck_S(0, 0, "Foo", ""), ERR_TARGET_UNKNOWN);
    EXPECT_FALSE(Board(0)->getHwCheckEntry().getI2CCheckConResult()) << "nothing ran";
    // The part limits the hardware-check document and the data transfer, but not the I2C check
    // inside, which runs for both parts.
    EXPECT_EQ(HardwareCheck_S(0, 0, "Con", ""), ERR_NONE);
    const OrvanHwCheckEntry& entry = Board(0)->getHwCheckEntry();
    EXPECT_TRUE(entry.getHardwareCheckConResult());
    EXPECT_FALSE(entry.getHardwareCheckBaseResult());
    EXPECT_TRUE(entry.getI2CCheckBaseResult()) << "the nested I2C check writes both parts";
    EXPECT_TRUE(entry.getI2CCheckConResult());
    EXPECT_FALSE(entry.getDataTransferResult()) << "no data transfer for the connector";
}

TEST_F(HwCheckTest, TwoBoardsMeasureTheirDataTransferTogether)
{
    // With the fake clock the waits for data that never comes cost no real time.
    FakeTransferClock clock;
    SetDataTransferClock(&clock);
    for (int b = 0; b < kBoards; ++b)
        Declare(b, "<HardwareCheck Target='Base'><M Type='Command' CMD='DataTransferCheck' Size='4000000'>SRAM</M>"
                   "</HardwareCheck>");
    DevLogCapture log(LOG_DEVELOPER_DEBUG);
    EXPECT_EQ(HardwareCheck_S(INDEX_ALL_BOARDS, 0, "Base", ""), ERR_NONE);
    SetDataTransferClock(nullptr);
    // Picks the log records whose head names both the data-transfer call and "ExecuteBrds"; calls
    // with another value do not count.
    std::vector<std::string> executions;
    for (const auto& record : log.records())
        if (record.head.find("DataTranferCheck_S") != std::string::npos &&
            record.head.find("ExecuteBrds") != std::string::npos)
            executions.push_back(record.head);
    // One call for all boards, not one per board, is what makes them measure together. ASSERT
    // guards the access to the first element below.
    ASSERT_EQ(executions.size(), 1u) << log.text();
    EXPECT_NE(executions[0].find(" int BrdNo = 100010,"), std::string::npos) << executions[0];
    for (int b = 0; b < kBoards; ++b) {
        // These boards acquire nothing: the command test fails in both
        // documents.
        EXPECT_NE(Record(b).commandResults[0], "True");
        // An empty text would mean that the outcome was never decided.
        EXPECT_NE(Record(b).commandResults[0], "");
        EXPECT_EQ(Record(b).commandFailed[0], 1);
        const pugi::xml_node hw = Board(b)->getHwCheckEntry().getHardwareCheckBaseResult()->document_element();
        // The two documents of a board agree: the command failure gives "False" for the whole and
        // "HardwareError" for its entry.
        EXPECT_STREQ(hw.attribute("Passed").value(), "False") << Text(Board(b)->getHwCheckEntry().getHardwareCheckBaseResult());
        EXPECT_STREQ(hw.child("ID0").attribute("Passed").value(), "HardwareError");
    }
}

TEST_F(HwCheckTest, TheAIStepsResultIsKeptAndExcitationRunsOnlyIt)
{
    // Nothing is declared on either board, so no I2C or command test can fail and the codes below
    // come from the AI step.
    Declare(0, "");
    Declare(1, "");
    // The AI step answers the stand-in's code.
    EXPECT_EQ(HardwareCheck_S(0, 0, "", "excitationtest"), ERR_INTERNAL_ERROR);
    // The excitation test hands on the code of the AI step unchanged and ends there, so even the
    // I2C check writes no document.
    EXPECT_FALSE(Board(0)->getHwCheckEntry().getI2CCheckBaseResult()) << "nothing after the AI step";
    // In the full check the code of the AI step is replaced by ERR_HW_TEST. The later steps still
    // run, as the stored base document shows.
    EXPECT_EQ(HardwareCheck_S(0, 0, "", ""), ERR_HW_TEST) << "a failed AI step fails the check";
    EXPECT_TRUE(Board(0)->getHwCheckEntry().getHardwareCheckBaseResult());
    // With a board count of 0 the index for all boards expands to an empty list, which counts as
    // success.
    BoardCount = 0;
    EXPECT_EQ(HardwareCheck_S(INDEX_ALL_BOARDS, 0, "", ""), ERR_NONE) << "no boards, nothing runs";
    // Set back because the count is global and would otherwise reach the tests that follow.
    BoardCount = kBoards;
}

} // namespace
