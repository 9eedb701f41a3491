/*
 * Checks how a board's identity is rebuilt from its EEPROM documents, how commands change it, how
 * the documents become files, and how a board name selects the scan descriptor; date and time
 * formatting is covered as well. The board tests run with simulation on and two boards. They work
 * on two linked places, the global BOARD_PROP record and the manager's board object: documents are
 * attached to the object, and the functions under test carry their contents into the record.
 * Several expected codes depend on there being no board listing.
 */
#include "BoardOpenXML.h"

#include "ApiErrorCodes.h"
#include "BaseEEProm.h"
#include "XMLBase.h"
#include "XMLRead.h"
#include "scandescriptor_avalon.h"
#include "scandescriptor_cyclone3.h"

#include "../../../tests/unit_support/managers_env.h"

#include <cstring>
#include <memory>
#include <string>

namespace fs = std::filesystem;

namespace {

// A parse error is reported with the text but does not end the test, since the ASSERT macros
// cannot be used in a function that returns a value.
XmlDocumentPtr Document(const char* text)
{
    auto document = std::make_shared<pugi::xml_document>();
    EXPECT_TRUE(document->load_string(text)) << text;
    return document;
}

// A missing folder counts as empty and has to be tested first, because fs::is_empty throws for a
// path that does not exist.
bool HoldsNoFile(const fs::path& folder) { return !fs::exists(folder) || fs::is_empty(folder); }

class BoardRebuildTest : public ManagersTest {
protected:
    void SetUp() override
    {
        ManagersTest::SetUp();
        SimulationActive = true;
        BoardCount = 2;
    }
    OrvanBoard& Board(int n) { return *OrvanBoardMgr::Instance().getBoardAt(n); }
};

} // namespace

TEST_F(BoardRebuildTest, SimulatedBoardWithoutListingEndsUnknownWithItsOpenStateKept)
{
    for (const bool open : {false, true}) {
        BOARD_PROP& record = BoardProps[1];
        record.open = open ? 1 : 0;
        // Set in each pass, since the rebuild of the pass before replaced the name with
        // ORVAN-UNKNOWN.
        std::strcpy(record.identity.boardName, "Unknown Simulated");
        // Starts with the wrong index and no record, so the checks for index 1 and &record below
        // show that RebuildBoard attached the board anew.
        Board(1).attach(0, nullptr);

        EXPECT_EQ(RebuildBoard(1), ERROR_BOARD_NAME_UNKNOWN);
        EXPECT_STREQ(record.identity.boardName, "ORVAN-UNKNOWN");
        EXPECT_EQ(record.identity.nameResult, ERROR_BOARD_NAME_UNKNOWN);
        EXPECT_EQ(record.open != 0, open);
        EXPECT_EQ(Board(1).getBoardIndex(), 1);
        EXPECT_EQ(Board(1).getBoardRecord(), &record);
        EXPECT_FALSE(Board(1).getBaseE2PromXML().document);
        EXPECT_NE(std::dynamic_pointer_cast<ScanDescriptorCyclone3>(Board(1).getScanDescriptor()), nullptr);
    }
    // No documents, no files.
    EXPECT_TRUE(HoldsNoFile(dataFolder / "SystemXML"));
    OrvanBoardMgr::ReleaseInstance();
    // Without a manager the call throws instead of returning a code. The manager is created again
    // afterwards so that later code finds one.
    EXPECT_THROW(RebuildBoard(0), std::runtime_error);
    OrvanBoardMgr::CreateInstance();
}

// The start of the name decides, ignoring case, and it must be complete: ORVAN-3100-dL is one
// letter short of a first-generation name, and ORVAN-5210-POWER lacks the M. Any other name, empty
// and null included, gets the Cyclone3 descriptor.
TEST(ScanDescriptorChoiceTest, FirstGenerationNames)
{
    const struct {
        const char* name;
        bool firstGeneration;
    } cases[] = {
        {"ORVAN-5202-dLV-something", true}, {"orvan-3100-DLV", true},   {"ORVAN-5220-POWER", true},
        {"ORVAN-5210M-POWER-2", true},      {"ORVAN-5202-dACC", false}, {"ORVAN-5210-POWER", false},
        {"ORVAN-3100-dL", false},           {"ORVAN-UNKNOWN", false},   {"", false},
    };
    for (const auto& c : cases) {
        const std::shared_ptr<IfScanDescriptor> descriptor = CreateScanDescriptorForBoard(c.name);
        ASSERT_NE(descriptor, nullptr);
        EXPECT_EQ(std::dynamic_pointer_cast<ScanDescriptorAvalon>(descriptor) != nullptr, c.firstGeneration) << c.name;
        EXPECT_EQ(std::dynamic_pointer_cast<ScanDescriptorCyclone3>(descriptor) != nullptr, !c.firstGeneration)
            << c.name;
    }
    EXPECT_NE(std::dynamic_pointer_cast<ScanDescriptorCyclone3>(CreateScanDescriptorForBoard(nullptr)), nullptr);
}

TEST(DateTimeStringsTest, FieldsWithLeadingZeros)
{
    std::tm local{};
    // std::tm counts years from 1900 and months from 0, so month 2 below is March and appears as
    // "03".
    local.tm_year = 2024 - 1900;
    local.tm_mon = 2;
    local.tm_mday = 5;
    local.tm_hour = 7;
    local.tm_min = 4;
    local.tm_sec = 9;
    std::string date, time;
    EXPECT_EQ(GetDateTimeStrings(local, date, time), 0);
    EXPECT_EQ(date, "05.03.2024");
    EXPECT_EQ(time, "07:04:09");

    // This form is given no time, so only the layout can be checked. The sizes matter because %2d
    // would also accept a single digit without its leading zero.
    EXPECT_EQ(GetDateTimeStrings(date, time), 0);
    int day = 0, month = 0, year = 0, hour = -1, minute = -1, second = -1;
    EXPECT_EQ(std::sscanf(date.c_str(), "%2d.%2d.%4d", &day, &month, &year), 3) << date;
    EXPECT_EQ(std::sscanf(time.c_str(), "%2d:%2d:%2d", &hour, &minute, &second), 3) << time;
    EXPECT_EQ(date.size(), 10u);
    EXPECT_EQ(time.size(), 8u);
}

TEST_F(BoardRebuildTest, EEPromCommandsChangeTheRecordAndRestoreTheOpenState)
{
    BOARD_PROP& record = BoardProps[0];
    Board(0).attach(0, &record);
    record.open = 1;
    record.identity.conModelId = 0x11;
    record.identity.baseVersion = 0x22;

    // Without a board listing no connector default exists; the connector
    // EEPROM read succeeds without a document, so the new code stays.
    EXPECT_EQ(CmdConPanelSetId(0, 0x33), ERR_BOARDLISTINGXML_OPEN);
    EXPECT_EQ(record.identity.conModelId, 0x33);
    EXPECT_EQ(record.open, 1);
    // Zero, a positive and a negative value all fail alike for want of a listing, and none of them
    // may leave the board closed.
    for (const int value : {0, 5, -1}) {
        EXPECT_EQ(CmdConPanelSetData(0, value), ERR_BOARDLISTINGXML_OPEN);
        EXPECT_EQ(record.open, 1);
    }

    // A base version without defaults is put back.
    Board(0).setBaseE2PromXML(Document("<BaseEEPROM/>"), E2PROM_SOURCE_E2PROM);
    EXPECT_EQ(CmdBaseBoardSetData(0, 0x44), ERROR_BASEEEPROM_FILE_NULL);
    EXPECT_EQ(record.identity.baseVersion, 0x22);
    EXPECT_FALSE(Board(0).getBaseE2PromXML().document);
    EXPECT_EQ(CmdBaseBoardSetId(0, 0x55), ERROR_BASEEEPROM_FILE_NULL);
    EXPECT_EQ(record.identity.conModelId, 0x55);

    // The counterpart to the checks above: a board that was closed before the command must not be
    // left open by it.
    record.open = 0;
    EXPECT_EQ(CmdConPanelSetId(0, 0x66), ERR_BOARDLISTINGXML_OPEN);
    EXPECT_EQ(record.open, 0);
}

TEST_F(BoardRebuildTest, EEPromDocumentsAreWrittenAsFiles)
{
    OrvanBoard& board = Board(1);
    // With no documents attached this must not create any file, while the two single writers
    // report which document is missing.
    E2PromFiles2FileSystem(1);
    EXPECT_TRUE(HoldsNoFile(dataFolder / "SystemXML"));
    EXPECT_EQ(BaseEEProm2File(1), ERROR_BASEEEPROM_FILE_NULL);
    EXPECT_EQ(ConEEProm2File(1), ERROR_CONEEPROM_FILE_NULL);

    board.setBaseE2PromXML(Document("<BaseEEPROM><BoardInfo><SerialNumber>1</SerialNumber></BoardInfo></BaseEEPROM>"),
                            E2PROM_SOURCE_DEFAULT);
    EXPECT_EQ(BaseEEProm2File(1), ERROR_BASEEEPROM_FILE_NULL);  // the self-calibration part is missing
    board.setSelfCalE2PromXML(Document("<BaseEEPROM><SelfCal/></BaseEEPROM>"), E2PROM_SOURCE_DEFAULT);
    board.setConE2PromXML(Document("<ConEEPROM><BoardInfo/></ConEEPROM>"), E2PROM_SOURCE_DEFAULT);
    E2PromFiles2FileSystem(1);
    const fs::path folder = dataFolder / "SystemXML";
    EXPECT_NE(ReadFile(folder / "Board1_BaseEEProm_Master.XML").find("<SerialNumber>1</SerialNumber>"),
              std::string::npos);
    // The bracket is left open in the search text because pugixml writes an element without
    // content as "<SelfCal />".
    EXPECT_NE(ReadFile(folder / "Board1_BaseEEProm_Selfcal.XML").find("<SelfCal"), std::string::npos);
    EXPECT_NE(ReadFile(folder / "Board1_ConEEProm.XML").find("<ConEEPROM>"), std::string::npos);
}

TEST_F(BoardRebuildTest, IdentityOfTheEEPromDocumentsAndSimulatedSerials)
{
    OrvanBoard& board = Board(1);
    BOARD_PROP& record = BoardProps[1];
    // Cleared first so that the two later checks show whether reading the base document changed
    // it.
    record.channelAvailability = 0;
    EXPECT_EQ(ReadBaseEEPromBoardInfo(1), ERR_INTERNAL_ERROR);
    EXPECT_EQ(record.channelAvailability, 0u) << "no document: the channels stay undescribed";
    EXPECT_EQ(ReadConEEPromBoardInfo(1), ERR_INTERNAL_ERROR);
    EXPECT_EQ(ReadBaseEEPromBoardInfo(129), ERR_BOARD_NOT_FOUND);

    // Model, version and serial number are read as hexadecimal, so 3100 becomes 0x3100. A channel
    // count that is not a number, as the x of CNT, becomes 0.
    XmlDocumentPtr base = Document("<BaseEEPROM><BoardInfo><BaseModel>3100</BaseModel><BaseVersion>1A000</BaseVersion>"
                                   "<SerialNumber>12345678</SerialNumber></BoardInfo>"
                                   "<BoardFeatures><AI>8</AI><CNT>x</CNT><CAN>2</CAN></BoardFeatures></BaseEEPROM>");
    board.setBaseE2PromXML(base, E2PROM_SOURCE_SIMULATION);
    board.setSelfCalE2PromXML(
        Document("<BaseEEPROM><BoardInfo><SelfCal><FeatureSet>0F</FeatureSet></SelfCal></BoardInfo></BaseEEPROM>"),
        E2PROM_SOURCE_SIMULATION);
    ASSERT_EQ(ReadBaseEEPromBoardInfo(1), 0);
    EXPECT_EQ(record.identity.baseModelId, 0x3100);
    EXPECT_EQ(record.identity.baseVersion, 0x1A000);
    EXPECT_EQ(record.identity.baseSerialNumber, 0x12345678u);
    EXPECT_EQ(record.identity.featureSet, 0xF);
    EXPECT_EQ(record.hwChannelCount[KIND_AI], 8u);
    EXPECT_EQ(record.hwChannelCount[KIND_CNT], 0u);
    EXPECT_EQ(record.hwChannelCount[KIND_CAN], 2u);
    EXPECT_NE(record.channelAvailability, 0u) << "the base document describes the channels: the board may be opened";

    board.setConE2PromXML(Document("<ConEEPROM><BoardInfo><ConModel>20</ConModel><ConVersion>3</ConVersion>"
                                    "</BoardInfo><ChannelProperties><ChnNoStart><AI>17</AI><CNT>no</CNT>"
                                    "</ChnNoStart></ChannelProperties></ConEEPROM>"),
                           E2PROM_SOURCE_SIMULATION);
    ASSERT_EQ(ReadConEEPromBoardInfo(1), 0);
    EXPECT_EQ(record.identity.conModelId, 0x20);
    EXPECT_EQ(record.identity.conVersion, 3);
    // Channel starts are decimal, unlike the model ids: the text 17 gives 17.
    EXPECT_EQ(record.identity.channelNumberStarts[0].first, 17);
    // The text "no" falls back to a start of 1, where an unreadable channel count gave 0.
    EXPECT_EQ(record.identity.channelNumberStarts[1].first, 1);
    // The document names only AI and CNT, yet entry 4 is marked as set too.
    EXPECT_EQ(record.identity.channelNumberStarts[4].set, 1);

    // The configured serial numbers replace the documents' own, in hexadecimal.
    GetBoardFeatures(1)->identity.baseSerialNumber = 0xBEEF;
    // Changes the attached document in place; 0xBEEF replaces 12345678 as "BEEF", without a
    // prefix.
    SetSimulatedBaseSerial(1, base->document_element());
    EXPECT_EQ(xpugi::node_text(SelectSingleNode(base->document_element(), "BoardInfo/SerialNumber")), "BEEF");
    GetBoardFeatures(1)->identity.conSerialNumber = 0;
    XmlDocumentPtr con = board.getConE2PromXML().document;
    // A configured serial number of 0 adds no SerialNumber element to a document that had none.
    SetSimulatedConSerial(1, con->document_element());
    EXPECT_FALSE(SelectSingleNode(con->document_element(), "BoardInfo/SerialNumber"));
    // A null node has to be accepted; the test passes here simply by returning.
    SetSimulatedBaseSerial(1, pugi::xml_node());

    EXPECT_TRUE(HasConEEProm(1));
    EXPECT_FALSE(HasConEEProm(-1));
}
