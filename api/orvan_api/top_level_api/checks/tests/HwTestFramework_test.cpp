// The hardware-check framework: the three registries' lifetimes, the result
// document, the tests on the I2C bus fake and on simulated boards, and the
// publishers' XML.

#include "../../../tests/unit_support/i2c_bus_backend.h"
#include "../../../tests/unit_support/memory_log.h"
#include "../../../tests/unit_support/register_file_backend.h"
#include "../../../tests/unit_support/simulated_boards.h"

#include "ApiErrorCodes.h"
#include "ApiStrCalls.h"
#include "ApiMain.h"
#include "CheckResults.h"
#include "HardwareChecks.h"
#include "HardwareChecksCommon.h"
#include "HardwareChecksDataTransfer.h"
#include "HardwareChecksInfo.h"
#include "HardwareChecksPublisher.h"
#include "I2C_SPI.h"
#include "SelfTestAI.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

using namespace hwtest;

namespace {

// What a call that should throw threw, or "" when it did not.
template <class Call>
std::string Thrown(Call&& call)
{
    // Catches std::runtime_error and its subclasses alone; an exception of another type leaves the
    // helper and fails the running test. An exception whose text is empty would look the same as
    // no exception.
    try {
        call();
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "";
}

// Walks one registry through refused access, creation, refused second creation, use and release.
// It starts from a registry that does not exist and leaves it released, so the calls can follow
// each other for different types. The failed ASSERT returns from this helper alone, not from the
// calling test.
template <class T>
void ExpectSingletonLifetime()
{
    ASSERT_FALSE(T::Exists());
    EXPECT_EQ(Thrown([] { T::Instance(); }), "Singleton not instantiated");
    T::CreateInstance();
    EXPECT_EQ(Thrown([] { T::CreateInstance(); }), "CreateInstance called more than once.");
    // The refused second creation must leave the first instance usable.
    EXPECT_NO_THROW(T::Instance());
    T::ReleaseInstance();
    EXPECT_EQ(Thrown([] { T::Instance(); }), "Singleton not instantiated");
}

// Prints a node without indentation, line breaks or XML declaration, so the publisher tests can
// compare the whole tree with one string literal.
std::string Raw(const pugi::xml_node& node)
{
    std::ostringstream out;
    node.print(out, "", pugi::format_raw | pugi::format_no_declaration);
    return out.str();
}

// Builds a configuration for the fixed target "Base", so its key is "Base_:_" plus the name. Tests
// that need another target construct I2CTestConfig themselves.
std::shared_ptr<I2CTestConfig> I2CConfig(const std::string& name, uint32_t scl = 0x2000000,
                                         const std::string& control = "")
{
    return std::make_shared<I2CTestConfig>("Base", name, scl, control);
}

// A fixed clock for the information test. tm_year counts from 1900 and tm_mon from 0, so 119 and 2
// mean March 2019. Day, hour, minute and second have one digit each, which makes the expected
// "05.03.2019" and "09:05:07" depend on zero padding.
std::tm MarchFifth()
{
    std::tm t{};
    t.tm_year = 2019 - 1900;
    t.tm_mon = 2;
    t.tm_mday = 5;
    t.tm_hour = 9;
    t.tm_min = 5;
    t.tm_sec = 7;
    return t;
}

} // namespace

// --- registries --------------------------------------------------------------

TEST(HwTestRegistries, EachIsCreatedOnceAndUnusableOutsideItsLifetime)
{
    ExpectSingletonLifetime<HardwareCheckDocument>();
    ExpectSingletonLifetime<TestRunner>();
    ExpectSingletonLifetime<TestPublisher>();
}

class HwTestStartTest : public ScratchEnvTest {};

TEST_F(HwTestStartTest, TheStartCreatesTheRegistriesBeforeTheHolderAndTheStopReleasesThem)
{
    int boards = 0;
    // Zero and negative returns are both accepted; a positive code ends the test here, before the
    // registries are looked at.
    ASSERT_LE(InternalDriverInit(&boards), 0);
    EXPECT_TRUE(HardwareCheckDocument::Exists());
    EXPECT_TRUE(TestRunner::Exists());
    EXPECT_TRUE(TestPublisher::Exists());
    EXPECT_TRUE(SelfTestAISingleton::Exists());
    EXPECT_EQ(TestRunner::Instance().GetTests().size(), 3u);
    EXPECT_EQ(InternalDriverDeInit(), 0);
    EXPECT_FALSE(HardwareCheckDocument::Exists());
    EXPECT_FALSE(TestRunner::Exists());
    EXPECT_FALSE(TestPublisher::Exists());
    EXPECT_FALSE(SelfTestAISingleton::Exists());
}

// The runners here are plain local objects, so the test needs no CreateInstance and leaves the
// singleton untouched.
TEST(HwTestRegistries, TheRunnerHoldsTheThreeTestsAndKeepsTheFirstOfARepeatedType)
{
    const TestRunner runner;
    const TestRunner::Tests& tests = runner.GetTests();
    ASSERT_EQ(tests.size(), 3u);
    // The casts check the concrete class behind each key, not just that the key is there; at()
    // throws when a key is absent.
    EXPECT_TRUE(std::dynamic_pointer_cast<InfoTest>(tests.at("INFO")));
    EXPECT_TRUE(std::dynamic_pointer_cast<hwtest::I2CTest>(tests.at("I2C")));
    EXPECT_TRUE(std::dynamic_pointer_cast<DataTransferTest>(tests.at("DataTransfer")));
    EXPECT_STREQ(TEST_TYPE_INFO, "INFO");
    EXPECT_STREQ(TEST_TYPE_I2C, "I2C");
    EXPECT_STREQ(TEST_TYPE_DATATRANSFER, "DataTransfer");

    // Both rows carry the same key but build different classes, so the class found afterwards
    // tells which row was kept.
    const Registration<IfTest> repeated[] = {
        {"TEST_TYPE_INFO", TEST_TYPE_INFO, [] { return std::shared_ptr<IfTest>(std::make_shared<InfoTest>()); }},
        {"TEST_TYPE_INFO", TEST_TYPE_INFO, [] { return std::shared_ptr<IfTest>(std::make_shared<hwtest::I2CTest>()); }},
    };
    // Capturing starts after the default runner was built, so the one record expected below
    // belongs to the runner with the repeated key.
    DevLogCapture log(LOG_DEVELOPER_DEBUG);
    const TestRunner seamed{std::span<const Registration<IfTest>>(repeated)};
    ASSERT_EQ(seamed.GetTests().size(), 1u);
    EXPECT_TRUE(std::dynamic_pointer_cast<InfoTest>(seamed.GetTests().at("INFO"))) << "the first test stays";
    const std::vector<DevLogCapture::Record> records = log.records();
    ASSERT_EQ(records.size(), 1u) << log.text();
    EXPECT_EQ(records[0].level, "*E*");
    EXPECT_EQ(records[0].message, "Could not register test for ");
    // The text after "(0x" is a pointer value that changes between runs, so the head is compared
    // up to there and its closing bracket is checked separately.
    EXPECT_EQ(records[0].head.rfind("hwtest::TestRunner::TestRunner( const char* TEST_TYPE_INFO = 'INFO' (0x", 0), 0u)
        << records[0].head;
    EXPECT_EQ(records[0].head.back(), ')');
}

// --- result document -----------------------------------------------------------

TEST(HwTestDocument, ResultsAreKeptPerBoardAndKey)
{
    // A local document rather than the singleton. The comparisons below are between shared
    // pointers, so they demand the very object that was published, not one with equal contents.
    HardwareCheckDocument document;
    auto first = std::make_shared<DefaultResultData>("Base", "EEPROM", 1, 1, 0);
    auto second = std::make_shared<DefaultResultData>("Base", "EEPROM", 0, 0, -5);
    auto other = std::make_shared<DefaultResultData>("Base", "EEPROM", 2, 2, 0);
    document.PublishTestResult(0, first);
    document.PublishTestResult(0, second);
    document.PublishTestResult(1, other);
    EXPECT_EQ(document.GetTestResult(0, "Base_:_EEPROM"), second) << "the second replaces the first";
    EXPECT_EQ(document.GetTestResult(1, "Base_:_EEPROM"), other) << "boards are kept apart";
    EXPECT_EQ(document.GetTestResult(2, "Base_:_EEPROM"), nullptr) << "a board that never published";
    EXPECT_EQ(document.GetTestResult(0, "base_:_EEPROM"), nullptr) << "keys match exactly";

    DevLogCapture log(LOG_DEVELOPER_DEBUG);
    // An empty target would give the key "_:_SRAM". The document refuses such a result: nothing is
    // stored under that key, and one error naming the result is logged.
    document.PublishTestResult(3, std::make_shared<DefaultResultData>("", "SRAM", 1, 1, 0));
    EXPECT_EQ(document.GetTestResult(3, "_:_SRAM"), nullptr);
    const std::vector<DevLogCapture::Record> records = log.records();
    ASSERT_EQ(records.size(), 1u) << log.text();
    EXPECT_EQ(records[0].level, "*E*");
    EXPECT_EQ(records[0].message, "Could not publish test: target empty");
    EXPECT_EQ(records[0].head, "hwtest::HardwareCheckDocument::PublishTestResult( std::string tr->GetName() = 'SRAM',)");
}

// Results and configurations build the same key, target plus "_:_" plus name. A publisher holds
// just a configuration, so this agreement is what lets it find the stored result; changing the
// format on one side breaks the lookup.
TEST(HwTestDocument, EveryResultKindAndConfigurationKeysTargetAndName)
{
    const DefaultResultData standard("Base", "SRAM", 0, 0, 0);
    const InfoResultData info("Base", "SRAM", "d", "t", "b", "c");
    EXPECT_EQ(standard.GetKey(), "Base_:_SRAM");
    EXPECT_EQ(info.GetKey(), "Base_:_SRAM");
    // An information result is built without any code and answers 0.
    EXPECT_EQ(info.GetErrorCode(), 0);
    EXPECT_EQ(DataTransferConfig("Base", "SRAM").GetKey(), "Base_:_SRAM");
    EXPECT_EQ(InfoTestConfig("Base", "SRAM").GetType(), "INFO");
    const I2CTestConfig i2c("Con", "EEPROM", 0x8000000);
    EXPECT_EQ(i2c.GetKey(), "Con_:_EEPROM");
    EXPECT_EQ(i2c.GetType(), "I2C");
    // The bus code becomes eight hexadecimal digits without a prefix: 0x8000000 is padded to
    // "08000000".
    EXPECT_EQ(i2c.GetSCLSource(), "08000000");
    EXPECT_EQ(i2c.GetControlText(), "");
}

// --- tests on boards -----------------------------------------------------------

class HwTestBoardsTest : public SimulatedBoardsTest {
protected:
    // The simulated boards come first, then each is marked open, then the result document is
    // created that the tests publish into.
    void SetUp() override
    {
        SimulatedBoardsTest::SetUp();
        for (int b = 0; b < kBoards; ++b)
            MarkOpen(b);
        HardwareCheckDocument::CreateInstance();
    }
    void TearDown() override
    {
        // Takes back a clock that a test installed, so a fixed time does not leak into the next
        // test. A test that releases the document itself creates it again before it ends, for the
        // release that follows here.
        SetCheckLocalTime(nullptr);
        HardwareCheckDocument::ReleaseInstance();
        SimulatedBoardsTest::TearDown();
    }

    // Answers null both when nothing is stored under the key and when the stored result is of
    // another kind, because of the cast. The document must exist, since Instance() throws
    // otherwise.
    static std::shared_ptr<DefaultResultData> Published(int board, const std::string& key)
    {
        return std::dynamic_pointer_cast<DefaultResultData>(HardwareCheckDocument::Instance().GetTestResult(board, key));
    }
};

// The bus fake is a member, so it is in place before SetUp runs and stays until after TearDown.
// Tests reach its chips and its transcript through static calls.
class HwTestI2CTest : public HwTestBoardsTest {
protected:
    I2CBusBackend bus;
};

// A name that contains "cmr poti dacc", in any letter case and with text around it, selects the
// potentiometer step, which starts on bus 04000000. The other names, even the unknown "Foo", start
// on the configured bus 0x20000.
TEST_F(HwTestI2CTest, TheConfiguredNameChoosesTheStep)
{
    BoardProps[0].hwChannelCount[KIND_AI] = 0;
    const struct {
        const char* name;
        const char* firstBus;
    } cases[] = {{"xx cmr poti DACC yy", "bus 04000000"}, {"EEPROM", "bus 00020000"}, {"Foo", "bus 00020000"}};
    for (const auto& c : cases) {
        // A fresh bus for each case, so the transcript holds this case's traffic alone and its
        // size can be compared with 1.
        I2CBusBackend::Bus() = i2c_bus::Bus{};
        hwtest::I2CTest test;
        test.SetConfig(I2CConfig(c.name, 0x20000));
        EXPECT_EQ(test.Setup(0), 0);
        // The return value is left out because it differs between the cases: with no channels and
        // an empty control text, the potentiometer step gives 0 while the EEPROM step gives
        // ERR_PARAM_INVALID.
        test.Run(0);
        const std::vector<std::string>& transcript = I2CBusBackend::Transcript();
        ASSERT_FALSE(transcript.empty()) << c.name;
        EXPECT_EQ(transcript.front(), c.firstBus) << c.name;
        EXPECT_EQ(transcript.size(), 1u) << c.name << ": the empty control text reaches no chip";
    }
}

TEST_F(HwTestI2CTest, WithoutExpandersThePotentiometerStepIsTheBusSelection)
{
    // With no channels there is no expander to switch, so the control text is not used at all.
    // That is why the empty text gives 0 here and an error once there are two channels.
    BoardProps[0].hwChannelCount[KIND_AI] = 0;
    hwtest::I2CTest test;
    test.SetConfig(I2CConfig("CMR Poti dACC"));
    EXPECT_EQ(test.Run(0), 0);
    EXPECT_EQ(I2CBusBackend::Transcript(), std::vector<std::string>{"bus 04000000"});
    ASSERT_TRUE(Published(0, "Base_:_CMR Poti dACC"));
    EXPECT_EQ(Published(0, "Base_:_CMR Poti dACC")->GetErrorCode(), 0);

    // A board the bus command refuses: its code is the step's result.
    EXPECT_EQ(test.Run(kBoardRecordCount), ERR_BOARD_NOT_FOUND);
    // The document accepts the refused board number as a key, so the failure can be read back
    // under the number that was asked for.
    ASSERT_TRUE(Published(kBoardRecordCount, "Base_:_CMR Poti dACC"));
    EXPECT_EQ(Published(kBoardRecordCount, "Base_:_CMR Poti dACC")->GetErrorCode(), ERR_BOARD_NOT_FOUND);
}

TEST_F(HwTestI2CTest, TwoExpandersAreSwitchedAroundEachControlText)
{
    BoardProps[0].hwChannelCount[KIND_AI] = 2;
    // Words travel low byte first: 0x3F0F is read as "0F 3F". Clearing bits 12 and 13 gives 0x3F0F
    // & ~0x3000 = 0x0F0F, written as "0F 0F"; setting them gives 0x3F0F again. The second chip
    // starts with both bits already clear, so the two chips together show that the bits are really
    // changed and the input is not just copied back.
    I2CBusBackend::Bus().chips[{0x4000000, 0x40}] = 0x3F0F;
    I2CBusBackend::Bus().chips[{0x4000000, 0x42}] = 0x0F0F;
    hwtest::I2CTest test;
    // The configured bus differs from the expanders' bus 0x4000000, so the step has to select a
    // bus again each time it moves between the expander and the control text.
    test.SetConfig(I2CConfig("CMR Poti dACC", 0x20000, "5C 10"));
    EXPECT_EQ(test.Run(0), 0);
    const std::vector<std::string> expected{
        "bus 04000000",
        // Both inputs read, their outputs written with bits 12 and 13 clear.
        "bus 04000000", "W 40 00", "R 41 0F 3F", "bus 04000000", "W 40 02 0F 0F",
        "bus 04000000", "W 42 00", "R 43 0F 0F", "bus 04000000", "W 42 02 0F 0F",
        // Per expander: bits set, the configured bus, the control text, bits clear.
        "bus 04000000", "W 40 02 0F 3F", "bus 00020000", "W 5C 10", "bus 04000000", "W 40 02 0F 0F",
        "bus 04000000", "W 42 02 0F 3F", "bus 00020000", "W 5C 10", "bus 04000000", "W 42 02 0F 0F"};
    // The whole transcript is compared, so the order counts. The first expander gets its bits
    // cleared again before the second has them set, so the control text is never sent with both
    // switched on.
    EXPECT_EQ(I2CBusBackend::Transcript(), expected);
}

TEST_F(HwTestI2CTest, TheEmptyControlTextFailsEveryStepWith100007)
{
    // Needed for the potentiometer name: without channels its step would not reach the control
    // text and would return 0.
    BoardProps[0].hwChannelCount[KIND_AI] = 2;
    for (const char* name : {"CMR Poti dACC", "EEPROM"}) {
        hwtest::I2CTest test;
        test.SetConfig(I2CConfig(name));
        EXPECT_EQ(test.Run(0), ERR_PARAM_INVALID) << name;
        EXPECT_EQ(test.GetFirstError(), ERR_PARAM_INVALID) << name;
        const auto result = Published(0, std::string("Base_:_") + name);
        ASSERT_TRUE(result) << name;
        EXPECT_EQ(result->GetErrorCode(), ERR_PARAM_INVALID);
        EXPECT_EQ(result->GetReturnCode(), ERR_PARAM_INVALID);
    }
}

TEST_F(HwTestBoardsTest, ARawEEPROMAddressOnTheEEPROMBusStaysRefused)
{
    hwtest::I2CTest eeprom;
    eeprom.SetConfig(I2CConfig("EEPROM", 0x2000000, "A0 00"));
    // The refusal is both the return value of the run and the published error code.
    EXPECT_EQ(eeprom.Run(0), ERR_COMMAND_NOT_ALLOWED);
    EXPECT_EQ(Published(0, "Base_:_EEPROM")->GetErrorCode(), ERR_COMMAND_NOT_ALLOWED);
}

TEST_F(HwTestI2CTest, TheFirstErrorOfARunAndTheFirstWarningOfAnyRunArePublished)
{
    BoardProps[0].hwChannelCount[KIND_AI] = 1;
    // A bus code naming no bus fails the first selection of the EEPROM step;
    // the control text then goes through.
    hwtest::I2CTest test;
    test.SetConfig(I2CConfig("EEPROM", 0x3000000, "5C 10"));
    // Run returns the code of the last action, not the first error. The failed bus selection shows
    // up in GetErrorCode(), while the accepted control text makes GetReturnCode() 0, so a caller
    // that looks at the return value alone misses the failure.
    EXPECT_EQ(test.Run(0), 0);
    auto result = Published(0, "Base_:_EEPROM");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->GetErrorCode(), kI2CInvalidBusCode) << "the failed selection stays the first error";
    EXPECT_EQ(result->GetReturnCode(), 0);

    // The first error starts again with each run.
    test.SetConfig(I2CConfig("EEPROM", 0x20000, "5C 10"));
    // The same test object runs again with a valid bus, so a first error carried over from the
    // previous run would show here.
    EXPECT_EQ(test.Run(0), 0);
    EXPECT_EQ(Published(0, "Base_:_EEPROM")->GetErrorCode(), 0);

    // A warning noted once stays the published first warning of later runs;
    // a later warning does not replace it.
    test.Note(-100401);
    // Negative codes count as warnings. -100401 came first, so -5 is dropped, and the two runs
    // below show that a run does not reset the warning as it resets the first error.
    test.Note(-5);
    EXPECT_EQ(test.Run(0), 0);
    EXPECT_EQ(Published(0, "Base_:_EEPROM")->GetFirstWarning(), -100401);
    EXPECT_EQ(test.Run(0), 0);
    EXPECT_EQ(Published(0, "Base_:_EEPROM")->GetFirstWarning(), -100401);
}

TEST_F(HwTestI2CTest, WithoutTheDocumentNothingIsPublishedAndTheCodesStay)
{
    HardwareCheckDocument::ReleaseInstance();
    hwtest::I2CTest i2c;
    i2c.SetConfig(I2CConfig("EEPROM"));
    EXPECT_EQ(i2c.Run(0), ERR_PARAM_INVALID);
    InfoTest info;
    info.SetConfig(std::make_shared<InfoTestConfig>("Base", "Info"));
    EXPECT_EQ(info.Run(0), 0);
    // Created again because Instance() throws without a document and TearDown releases one.
    HardwareCheckDocument::CreateInstance();
    EXPECT_EQ(HardwareCheckDocument::Instance().GetTestResult(0, "Base_:_EEPROM"), nullptr);

    // A configuration of another kind is not taken.
    hwtest::I2CTest unconfigured;
    // The configuration is of the information kind, so the I2C test stays without one: the run
    // answers ERR_INTERNAL_ERROR and publishes nothing.
    unconfigured.SetConfig(std::make_shared<InfoTestConfig>("Base", "EEPROM"));
    EXPECT_EQ(unconfigured.Run(0), ERR_INTERNAL_ERROR);
    EXPECT_EQ(HardwareCheckDocument::Instance().GetTestResult(0, "Base_:_EEPROM"), nullptr);
}

TEST_F(HwTestI2CTest, TheInformationTestStampsTheRunAndTurnsAFailedReadIntoFalse)
{
    // Has to be installed before the run, which takes its date and time from this clock.
    SetCheckLocalTime(MarchFifth);
    // Board 1's base sensor (0x90 on bus 1) does not answer; the connector
    // panel's LM73 (0x92 on bus 11) reads 25.0.
    std::strcpy(BoardProps[1].identity.boardName, "ORVAN-5202-dLV");
    I2CBusBackend::Bus().silent = {0x90};
    // The word goes out low byte first, as 0C 80, and the sensor sends its high byte first, so the
    // reading is 0x0C80 = 3200. At 1/128 degree per count that is 25.0.
    I2CBusBackend::Bus().chips[{0x8000000, 0x92}] = 0x800C;
    InfoTest test;
    test.SetConfig(std::make_shared<InfoTestConfig>("Base", "Info"));
    // The silent base sensor does not fail the run. The failed read appears as the text "False" in
    // the temperature field, and the other sensor is still read.
    EXPECT_EQ(test.Run(1), 0);
    EXPECT_EQ(test.GetDate(), "05.03.2019");
    EXPECT_EQ(test.GetTime(), "09:05:07");
    EXPECT_EQ(test.GetBaseTemp(), "False");
    EXPECT_EQ(test.GetConTemp(), "25.00");
    const auto result =
        std::dynamic_pointer_cast<InfoResultData>(HardwareCheckDocument::Instance().GetTestResult(1, "Base_:_Info"));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->GetDate(), "05.03.2019");
    EXPECT_EQ(result->GetTime(), "09:05:07");
    EXPECT_EQ(result->GetBaseBoardTemp(), "False");
    EXPECT_EQ(result->GetConPanelTemp(), "25.00");
}

TEST_F(HwTestBoardsTest, TheDataTransferSetUpKeepsAnIdleBoardsConfiguration)
{
    auto properties = std::make_shared<pugi::xml_document>();
    ASSERT_TRUE(properties->load_string("<Board><BoardInfo><BoardName>ORVAN-TEST</BoardName></BoardInfo>"
                                        "<AcquisitionProperties/><ChannelProperties/></Board>"));
    Board(0)->setPropertiesXML(properties);
    DataTransferTest test;
    // Lower case and with text in front, to show that "SRAM" is found anywhere in the name and in
    // any letter case.
    test.SetConfig(std::make_shared<DataTransferConfig>("Base", "xx sram"));
    EXPECT_EQ(test.Setup(0), 0);
    std::string config;
    ASSERT_EQ(InternalGetParamStruct_str("BoardID0", "Config", config), 0);
    EXPECT_FALSE(test.GetSavedConfig().empty());
    // The saved text is the board's "Config" parameter, the same string that the string call
    // returns.
    EXPECT_EQ(test.GetSavedConfig(), config);

    // Acquiring: the saved text stays as it was.
    {
        // Limited to this block, so the simulated registers are gone before the checks that
        // follow.
        const RegisterFileBackend registers;
        SetRegister(1, 0x7C, 0x3000000);  // the engine reports running
        int32_t state = 0;
        ASSERT_EQ(Get(1, CMD_ACQ_STATE, &state), 0);
        // Makes sure the board really reports the running state; otherwise the unchanged text
        // below would prove nothing.
        ASSERT_EQ(state, 3);
        // A running board is no error: the set-up answers 0 and leaves alone the text saved from
        // board 0.
        EXPECT_EQ(test.SRAM_Setup(1), 0);
        EXPECT_EQ(test.GetSavedConfig(), config);
    }

    // A name without "SRAM" sets nothing up; the run only counts.
    DataTransferTest other;
    other.SetConfig(std::make_shared<DataTransferConfig>("Base", "Counter"));
    EXPECT_EQ(other.Setup(0), 0);
    EXPECT_EQ(other.GetSavedConfig(), "");
    // Neither run publishes a result; they raise the run count to 2 and return 0.
    EXPECT_EQ(other.Run(0), 0);
    EXPECT_EQ(other.Run(0), 0);
    EXPECT_EQ(other.GetRunCount(), 2);
    EXPECT_EQ(HardwareCheckDocument::Instance().GetTestResult(0, "Base_:_Counter"), nullptr);
}

TEST_F(HwTestBoardsTest, AFailedStateReadIsLoggedWithItsCode)
{
    DataTransferTest test;
    test.SetConfig(std::make_shared<DataTransferConfig>("Base", "SRAM"));
    DevLogCapture log(LOG_DEVELOPER_DEBUG);
    // Boards are numbered from 0, so kBoards, 2 here, is the first number without a board.
    EXPECT_EQ(test.SRAM_Setup(kBoards), ERR_INVALID_BOARD_NO) << "beyond the boards";
    std::vector<DevLogCapture::Record> records;
    // Other layers may log the same failed read, so just the records whose head or tag belongs to
    // the check framework are counted.
    for (const DevLogCapture::Record& record : log.records())
        if (record.head.rfind("hwtest::", 0) == 0 || record.tag.find("HardwareChecks") != std::string::npos)
            records.push_back(record);
    ASSERT_EQ(records.size(), 1u) << log.text();
    EXPECT_EQ(records[0].level, "*E*");
    // The message is the name of the error constant, not its number.
    EXPECT_EQ(records[0].message, ErrorConstantToString(ERR_INVALID_BOARD_NO));
    EXPECT_EQ(records[0].head, "hwtest::DataTransferTest::SRAM_Setup( int BoardNo = 2,)");
    EXPECT_EQ(test.GetSavedConfig(), "");
}

// --- publishers ----------------------------------------------------------------

class HwTestPublisherTest : public ::testing::Test {
protected:
    // Creates the result document that publishers read from and the "Board" root that they write
    // under. The member called document is the XML tree; the results live in the singleton.
    void SetUp() override
    {
        HardwareCheckDocument::CreateInstance();
        ASSERT_TRUE(document.append_child("Board"));
    }
    void TearDown() override { HardwareCheckDocument::ReleaseInstance(); }

    static void Store(int board, std::shared_ptr<IfTestResultData> result)
    {
        HardwareCheckDocument::Instance().PublishTestResult(board, std::move(result));
    }

    // A node is a light handle into the tree, not a copy. Publish moves the handle it is given, so
    // tests call this again whenever they want the root.
    pugi::xml_node Root() { return document.document_element(); }

    pugi::xml_document document;
};

TEST_F(HwTestPublisherTest, TheRegistryMapsInfoAndI2CAndDefaultsToTheMinimum)
{
    const TestPublisher registry;
    EXPECT_EQ(registry.GetPublishers().size(), 2u);
    EXPECT_TRUE(std::dynamic_pointer_cast<InfoPublisher>(registry.GetPublisher("INFO")));
    EXPECT_TRUE(std::dynamic_pointer_cast<StandardPublisher>(registry.GetPublisher("I2C")));
    // DataTransfer has a test but no publisher of its own. Looking it up answers the shared
    // default object itself, as the pointer comparison below shows.
    EXPECT_EQ(registry.GetPublishers().count("DataTransfer"), 0u);
    EXPECT_TRUE(std::dynamic_pointer_cast<MinimumPublisher>(registry.GetDefaultPublisher()));
    EXPECT_EQ(registry.GetPublisher("DataTransfer"), registry.GetDefaultPublisher());
}

TEST_F(HwTestPublisherTest, AFailedResultByTheMinimumAndTheStandardPublisher)
{
    // The numbers are error code, return code and first warning, in that order.
    Store(0, std::make_shared<DefaultResultData>("Base", "EEPROM", 100007, 100007, 0));
    MinimumPublisher minimum;
    minimum.SetConfig(I2CConfig("EEPROM"));
    EXPECT_EQ(minimum.GetConfig()->GetKey(), "Base_:_EEPROM");
    pugi::xml_node node = Root();
    EXPECT_TRUE(minimum.Publish(0, node));
    EXPECT_EQ(Raw(Root()),
              "<Board><Check Target=\"Base\" Type=\"I2C\" Passed=\"False\"><ID Device=\"EEPROM\" Passed=\"False\"/>"
              "</Check></Board>");
    // Publish takes the node by reference and leaves it on the "Check" element it wrote, no longer
    // on "Board".
    EXPECT_STREQ(node.name(), "Check");
    EXPECT_EQ(minimum.GetLastError(), 100007);

    // A tree of its own, because in the first one the check for "Base" would be reused together
    // with the ID child the minimum publisher added. The standard publisher writes no such child.
    pugi::xml_document other;
    pugi::xml_node board = other.append_child("Board");
    StandardPublisher standard;
    standard.SetConfig(I2CConfig("EEPROM"));
    EXPECT_TRUE(standard.Publish(0, board));
    EXPECT_EQ(Raw(other.document_element()), "<Board><Check Target=\"Base\" Type=\"I2C\" Passed=\"False\"/></Board>");
    EXPECT_EQ(standard.GetLastError(), 100007);

    // A passed result.
    Store(1, std::make_shared<DefaultResultData>("Base", "EEPROM", 0, 0, -3));
    pugi::xml_document passed;
    pugi::xml_node root = passed.append_child("Board");
    MinimumPublisher fresh;
    fresh.SetConfig(I2CConfig("EEPROM"));
    // The stored result has the warning -3 but error code 0, and it passes: a warning alone does
    // not turn Passed to "False" and does not reach GetLastError().
    EXPECT_TRUE(fresh.Publish(1, root));
    EXPECT_EQ(Raw(passed.document_element()),
              "<Board><Check Target=\"Base\" Type=\"I2C\" Passed=\"True\"><ID Device=\"EEPROM\" Passed=\"True\"/>"
              "</Check></Board>");
    EXPECT_EQ(fresh.GetLastError(), 0);
}

TEST_F(HwTestPublisherTest, ChecksAreReusedPerTargetAndAMissingResultLeavesTrue)
{
    MinimumPublisher base;
    base.SetConfig(I2CConfig("EEPROM"));
    // A default-constructed node refers to nothing; Publish answers false for it.
    pugi::xml_node null;
    EXPECT_FALSE(base.Publish(0, null));

    // Nothing stored: the check is written, "True", and false answered.
    pugi::xml_node node = Root();
    EXPECT_FALSE(base.Publish(0, node));
    EXPECT_EQ(Raw(Root()), "<Board><Check Target=\"Base\" Type=\"I2C\" Passed=\"True\"/></Board>");

    // The same target reuses that check; another target gets a sibling.
    Store(0, std::make_shared<DefaultResultData>("Base", "SRAM", 0, 0, 0));
    Store(0, std::make_shared<DefaultResultData>("Con", "EEPROM", 0, 0, 0));
    MinimumPublisher sram;
    sram.SetConfig(std::make_shared<DataTransferConfig>("Base", "SRAM"));
    EXPECT_TRUE(sram.Publish(0, node));
    MinimumPublisher con;
    con.SetConfig(std::make_shared<I2CTestConfig>("Con", "EEPROM", 0x8000000));
    // The handle now stands on the "Base" check, not on "Board", yet the new check must land
    // beside it and not inside it.
    EXPECT_TRUE(con.Publish(0, node));
    // The reused check keeps the Type of its first writer: the SRAM entry comes from a
    // DataTransfer configuration but sits under Type "I2C".
    EXPECT_EQ(Raw(Root()), "<Board><Check Target=\"Base\" Type=\"I2C\" Passed=\"True\"><ID Device=\"SRAM\" "
                           "Passed=\"True\"/></Check><Check Target=\"Con\" Type=\"I2C\" Passed=\"True\"><ID "
                           "Device=\"EEPROM\" Passed=\"True\"/></Check></Board>");
    EXPECT_EQ(std::string(node.attribute("Target").value()), "Con");
}

TEST_F(HwTestPublisherTest, TheInformationPublisherWritesTheStampAndTemperatures)
{
    Store(0, std::make_shared<InfoResultData>("Base", "Info", "05.03.2019", "09:05:07", "False", "25.00"));
    InfoPublisher info;
    info.SetConfig(std::make_shared<InfoTestConfig>("Base", "Info"));
    pugi::xml_node node = Root();
    EXPECT_TRUE(info.Publish(0, node));
    // Passed stays "True" although the base temperature reads "False": a failed sensor read shows
    // in its own element and does not fail the check.
    EXPECT_EQ(Raw(Root()), "<Board><Check Target=\"Base\" Type=\"INFO\" Passed=\"True\"><Date>05.03.2019</Date>"
                           "<Time>09:05:07</Time><BaseBoardTemp>False</BaseBoardTemp><ConBoardTemp>25.00"
                           "</ConBoardTemp></Check></Board>");

    // Results of another kind do not count for the information and the
    // standard publisher.
    Store(1, std::make_shared<DefaultResultData>("Base", "Info", 0, 0, 0));
    // A new root handle for each call, since the previous Publish moved the one it was given.
    pugi::xml_node second = Root();
    EXPECT_FALSE(info.Publish(1, second));
    Store(1, std::make_shared<InfoResultData>("Base", "EEPROM", "d", "t", "b", "c"));
    StandardPublisher standard;
    standard.SetConfig(I2CConfig("EEPROM"));
    pugi::xml_node third = Root();
    EXPECT_FALSE(standard.Publish(1, third));

    // Without the document: the check is written, nothing found.
    HardwareCheckDocument::ReleaseInstance();
    pugi::xml_document empty;
    pugi::xml_node board = empty.append_child("Board");
    // Publish answers false here instead of letting the exception from Instance() through.
    EXPECT_FALSE(info.Publish(0, board));
    EXPECT_EQ(Raw(empty.document_element()), "<Board><Check Target=\"Base\" Type=\"INFO\" Passed=\"True\"/></Board>");
    // TearDown releases the document, so one has to exist again when the test ends.
    HardwareCheckDocument::CreateInstance();
}
