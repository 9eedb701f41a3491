/*
 * Checks the string items of boards, the system folders and the listings by calling the string
 * layer and comparing codes, texts and the records behind them. BoardItemsTest opens two simulated
 * boards, and most tests then change BoardProps or the board's XML documents and read the effect
 * back through an item. The scan descriptor is tested twice: through the item, and by handing the
 * builder scripted family answers. The listing tests depend on whether the main object exists, so
 * they create and release it themselves.
 */
#include "boardInfoSystemInfo.h"

#include "ApiErrorCodes.h"
#include "ApiMain.h"
#include "ApiStrCalls.h"
#include "ApiStrCommands.h"
#include "BoardSaveLoad.h"
#include "XMLBase.h"
#include "scandescriptor_cyclone3.h"

#include "../../../tests/unit_support/i2c_bus_backend.h"
#include "../../../tests/unit_support/managers_env.h"
#include "../../../tests/unit_support/simulated_boards.h"

#include <gmock/gmock.h>

#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The document is shared because the board objects keep a pointer to it. Text that does not parse
// fails the test, but a document is returned all the same.
XmlDocumentPtr Document(const char* text)
{
    auto document = std::make_shared<pugi::xml_document>();
    EXPECT_TRUE(document->load_string(text)) << text;
    return document;
}

// Two open boards, as the string layer sees them once opened.
class BoardItemsTest : public ManagersTest {
protected:
    void SetUp() override
    {
        ManagersTest::SetUp();
        // No device is needed: the items work on the global records filled below.
        SimulationActive = true;
        BoardCount = 2;
        for (int b = 0; b < 2; ++b) {
            BoardProps[b].open = 1;
            // With 0 here the board counts as one without channels, a state that
            // TypedIdentityReadsAnswerAsTheStringItems sets for itself.
            BoardProps[b].channelAvailability = 1;
            std::strcpy(BoardProps[b].identity.boardName, b == 0 ? "ORVAN-7402-dSTG" : "ORVAN-5202-dLV");
        }
    }

    // Gives the manager's object for a board number. It does not look at BoardCount: the document
    // tests use number 12 while only two boards are counted.
    OrvanBoard& Board(int n) { return *OrvanBoardMgr::Instance().getBoardAt(n); }

    // The result goes in as well as out. File items read a path from it, and some tests check that
    // a refused call leaves it alone.
    int Get(const std::string& target, const std::string& item, std::string& result)
    {
        return InternalGetParamStruct_str(target, item, result);
    }

    // For calls that have to succeed: a code other than 0 fails the test and names the item.
    std::string Get(const std::string& target, const std::string& item)
    {
        std::string result;
        EXPECT_EQ(Get(target, item, result), 0) << target << " " << item;
        return result;
    }

    int Set(const std::string& target, const std::string& item, const std::string& value)
    {
        return InternalSetParamStruct_str(target, item, value);
    }
};

} // namespace

// Writes a number as text and reads it back in the item's own format. The prefix decides the base
// on the way in, and the answer is always hexadecimal.
TEST_F(BoardItemsTest, IdentityItemsReadAndWriteInTheirFormats)
{
    // 26 is decimal and 032 octal, both 0x1A; text without a number gives 0. The connector model
    // is padded to eight digits and the connector version to four, where a longer value such as
    // 12345 is not cut.
    const struct {
        const char* item;
        const char* value;
        const char* reads;
    } cases[] = {
        {"basemodel", "0x1A", "1A"},  {"basemodel", "26", "1A"},      {"basemodel", "032", "1A"},
        {"basemodel", "abc", "0"},    {"baseversion", "0X10", "10"},  {"conmodel", "0x20", "00000020"},
        {"conmodel", "4294967295", "FFFFFFFF"}, {"conversion", "0x12", "0012"}, {"conversion", "0x12345", "12345"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Set("BoardId1", c.item, c.value), 0) << c.item << " " << c.value;
        EXPECT_EQ(Get("BoardId1", c.item), c.reads) << c.item << " " << c.value;
    }
    // Only the record changes; the other board keeps its fields.
    EXPECT_EQ(BoardProps[1].identity.baseModelId, 0);
    EXPECT_EQ(BoardProps[0].identity.baseModelId, -1);
    EXPECT_EQ(Get("BoardId0", "boardname"), "ORVAN-7402-dSTG");
    EXPECT_EQ(Get("BoardId0", "conmodel"), "FFFFFFFF");
}

// The typed reads answer what the string call on the board target answers,
// in every state of the board the target check tells apart.
TEST_F(BoardItemsTest, TypedIdentityReadsAnswerAsTheStringItems)
{
    BoardProps[1].identity.baseModelId = 0x2000009;
    // Wider than four hexadecimal digits, so a read that cut the version to 16 bits would differ.
    BoardProps[1].identity.baseVersion = 0x10002;
    BoardProps[1].identity.conModelId = 0x20;
    // An unset version: the typed read gives 0xFFFFFFFF, the same number the text parses to.
    BoardProps[1].identity.conVersion = -1;
    const struct {
        const char* state;
        std::function<void()> apply;
    } states[] = {
        {"open", [] {}},
        {"closed", [] { BoardProps[1].open = 0; }},
        {"no channels", [] { BoardProps[1].channelAvailability = 0; }},
        {"not detected", [] { BoardCount = 1; }},
        {"no boards", [] { BoardCount = 0; }},
    };
    for (const auto& state : states) {
        SCOPED_TRACE(state.state);
        state.apply();
        // A real board, a number beyond the detected ones and a negative number.
        for (const int board : {1, 7, -1}) {
            SCOPED_TRACE(board);
            const std::string target = "BoardId" + std::to_string(board);
            // Both texts start equal, so the comparison also holds if a refused call leaves its
            // result untouched, and fails if only one of the two does.
            std::string text = "before", name = "before";
            EXPECT_EQ(ReadBoardNameItem(board, name), Get(target, "BoardName", text));
            EXPECT_EQ(name, text);
            // The part name is accepted in either case.
            for (const char* part : {"Base", "con"}) {
                for (const auto& [which, item] : {std::pair{BoardPartId::Model, "Model"},
                                                  std::pair{BoardPartId::Version, "Version"}}) {
                    uint32_t value = 0;
                    const int32_t rc = ReadBoardPartId(board, part, which, value);
                    text.clear();
                    // Stops the test on different codes, because the values are only comparable
                    // when both calls have succeeded.
                    ASSERT_EQ(rc, Get(target, std::string(part) + item, text)) << part << item;
                    if (rc == ERR_NONE) {
                        EXPECT_EQ(value, std::stoul(text, nullptr, 16)) << part << item;
                    }
                }
            }
        }
    }
}

// Pins the codes for items used in a direction or with a target they do not support. Except for
// the write of boardname, the all-boards rows here answer 768.
TEST_F(BoardItemsTest, RefusalsAndAllBoardModes)
{
    const struct {
        const char* target;
        const char* item;
        bool set;
        int rc;
    } cases[] = {
        {"BoardId0", "boardname", true, 100009},
        {"BoardIdAll", "boardname", true, 100009},
        {"BoardId0", "rebase", true, 100011},
        {"BoardId0", "rebase", false, 100010},
        {"BoardIdAll", "rebase", true, 768},
        {"BoardId0", "boardassembly", false, 100011},
        {"BoardId0", "basefwrevision", true, 100009},
        {"BoardId0", "baseeeprombinfile", false, 100011},
        {"BoardId0", "baseeepromzipfile", true, 100011},
        {"BoardId0", "baseeeprom/basecal", true, 100011},
        {"BoardId0", "WRITEUART", false, 100009},
        {"BoardId0", "key", true, 100009},
        {"BoardId0", "lastconfigfile", true, 100009},
        {"BoardId0", "configresult", true, 100009},
        {"BoardId0", "scandescriptor", true, 100010},
        {"BoardIdAll", "baseeepromfile", false, 768},
        {"BoardIdAll", "baseeepromfile", true, 768},
        {"BoardIdAll", "baseeeprom", true, 768},
        {"BoardIdAll", "boardpropertiesfile", true, 768},
        {"BoardIdAll", "coneeprombinfile", false, 768},
        {"BoardIdAll", "config", true, 768},
        {"BoardIdAll", "configfile", false, 768},
        {"BoardIdAll", "configresult", false, 768},
        {"BoardIdAll", "lastconfig", true, 768},
        {"BoardId0", "nosuchitem", false, 100008},
    };
    // The written value is a plain x, so these refusals do not depend on a usable value.
    for (const auto& c : cases) {
        std::string result = "kept";
        const int rc = c.set ? Set(c.target, c.item, "x") : Get(c.target, c.item, result);
        EXPECT_EQ(rc, c.rc) << c.target << " " << c.item << (c.set ? " set" : " get");
    }
}

// For an item that allows it, the all-boards read wraps the answers in an element named after the
// item, with one child for each board in board order.
TEST_F(BoardItemsTest, ComposedReadOverAllBoards)
{
    const std::string answer = Get("BoardIdAll", "boardname");
    EXPECT_EQ(answer, "<?xml version=\"1.0\"?><boardname><BoardId0>ORVAN-7402-dSTG</BoardId0>"
                      "<BoardId1>ORVAN-5202-dLV</BoardId1></boardname>");
}

// Covers a slot that is not known, an enclosure that is not set and the enclosure's name.
TEST_F(BoardItemsTest, LocationItems)
{
    BoardProps[0].slot = 0;
    BoardProps[0].pciBus = 3;
    BoardProps[1].slot = 5;
    std::string result = "as it came";
    // Slot 0 means no slot number. The code is negative and the result stays as the caller passed
    // it.
    EXPECT_EQ(Get("BoardId0", "slotno", result), -100501);
    EXPECT_EQ(result, "as it came");
    EXPECT_EQ(Get("BoardId1", "slotno"), "5");
    EXPECT_EQ(Get("BoardId0", "pcibusno"), "3");
    // The unset enclosure is -1 and is printed as an unsigned 32-bit number.
    EXPECT_EQ(Get("BoardId0", "chassisno"), "4294967295");

    // The enclosure's info document names it.
    result.clear();
    EXPECT_EQ(Get("BoardId1", "chassisname", result), 100007);
    // The board refers to its enclosure by index, so the manager has to hold at least one
    // enclosure before the name can be found. Spaces around the name are trimmed.
    BoardProps[1].enclosure = 0;
    OrvanEnclosureMgr::Instance().setEnclosureCount(1);
    OrvanEnclosureMgr::Instance().getEnclosure(0).infoDocument =
        Document("<Properties><EnclosureInfo><Name> Rack A </Name></EnclosureInfo></Properties>");
    EXPECT_EQ(Get("BoardId1", "chassisname"), "Rack A");
}

// A sensor that does not answer must give a positive error code, for one board and for the form
// over all boards.
TEST_F(BoardItemsTest, FailedTemperatureReadsAreNotReportedAsSuccess)
{
    I2CBusBackend bus;
    // These are the two sensor addresses used in the next test, so both kinds of sensor stay
    // silent on any bus.
    I2CBusBackend::Bus().silent = {0x90, 0x92};
    // Neither sensor answers: a text and the read's code.
    for (const char* item : {"BaseTemp", "ConTemp"}) {
        for (const char* target : {"BoardId0", "BoardId1"}) {
            std::string result;
            const int rc = InternalGetParamStruct_str(target, item, result);
            EXPECT_GT(rc, 0) << target << " " << item;
        }
    }
    std::string result;
    // The composed form carries the failure, never success.
    EXPECT_GT(Get("BoardIdAll", "BaseTemp", result), 0);
}

// The chips are keyed by bus code and address, so a read on the wrong bus or at the wrong address
// does not find the value.
TEST_F(BoardItemsTest, TemperaturesOfTheBaseBoardAndConnectorSensors)
{
    I2CBusBackend bus;
    // Board 1 has a TMP112 on bus 1, board 0 an LM73 on bus 10; both connector
    // panels an LM73 on bus 11. A read answers the MSB, then the LSB.
    I2CBusBackend::Bus().chips[{0x20000, 0x90}] = 0x0019;      // 25.0
    // The low byte goes out first: 0C 80 is read as 0x0C80, or 3200 steps of 1/128 degree, about
    // 25 degrees. The next entry gives 0xF380, which is -3200 as a signed 16-bit number.
    I2CBusBackend::Bus().chips[{0x4000000, 0x92}] = 0x800C;    // 25.0004
    I2CBusBackend::Bus().chips[{0x8000000, 0x92}] = 0x80F3;    // -25.0004
    EXPECT_EQ(Get("BoardId1", "BaseTemp"), "25.00");
    EXPECT_EQ(Get("BoardId0", "BaseTemp"), "25.00");
    EXPECT_EQ(Get("BoardId0", "ConTemp"), "-25.00");
    // 93 is the address 92 with the read bit set, and the bytes appear in the order in which they
    // were sent.
    EXPECT_THAT(I2CBusBackend::Transcript(),
                ::testing::Contains("R 93 0C 80"));
}

// A list is taken as a whole or not at all. With 8 channels the valid numbers are 0 to 7, so 0;9
// is refused and the earlier list stays.
TEST_F(BoardItemsTest, ChannelGroupsAreCheckedAgainstTheChannelCount)
{
    BoardProps[0].propChannelCount[KIND_AI] = 8;
    EXPECT_EQ(Set("BoardId0", "groupai", "0;3;1"), 0);
    // The answer ends with a separator, which the written text did not need.
    EXPECT_EQ(Get("BoardId0", "groupai"), "0;3;1;");
    EXPECT_EQ(BoardProps[0].channelGroups[GROUP_AI], (std::vector<int32_t>{0, 3, 1}));
    EXPECT_EQ(Set("BoardId0", "groupai", "0;9"), 100007);
    EXPECT_EQ(Get("BoardId0", "groupai"), "0;3;1;");
    // An empty text clears the list and is not an error.
    EXPECT_EQ(Set("BoardId0", "groupai", ""), 0);
    EXPECT_EQ(Get("BoardId0", "groupai"), "");
    // Each family has its own list and its own count.
    EXPECT_EQ(Set("BoardId0", "groupcnt", "0"), 100007);
    BoardProps[0].propChannelCount[KIND_CNT] = 2;
    // The same channel may appear twice, and the order is kept.
    EXPECT_EQ(Set("BoardId0", "groupcnt", "1;1"), 0);
    EXPECT_EQ(Get("BoardId0", "groupcnt"), "1;1;");
    EXPECT_EQ(Get("BoardId0", "groupai"), "");
}

// Follows the base document from missing to held, merged, replaced and refused. The steps build on
// each other, so their order matters.
TEST_F(BoardItemsTest, EEPromDocumentsAreReplacedOnlyByWhatParses)
{
    std::string result;
    EXPECT_EQ(Get("BoardId0", "baseeeprom", result), 100007);
    EXPECT_EQ(Get("BoardId0", "boardproperties", result), 100007);
    EXPECT_EQ(Get("BoardId0", "serialnumber", result), 100010);
    // The text is well formed, yet with no base document held the write is refused.
    EXPECT_EQ(Set("BoardId0", "baseeeprom", "<Base/>"), 100007);

    Board(0).setBaseE2PromXML(Document("<Base><BoardInfo><SerialNumber>1A2B</SerialNumber></BoardInfo></Base>"),
                               E2PROM_SOURCE_SIMULATION);
    EXPECT_EQ(Get("BoardId0", "serialnumber"), "1A2B");
    // Changes the serial number inside the held document, which is why the merged text further
    // down shows 77.
    EXPECT_EQ(Set("BoardId0", "serialnumber", "77"), 0);
    EXPECT_EQ(Get("BoardId0", "serialnumber"), "77");
    // Without self-calibration the merge fails.
    EXPECT_EQ(Get("BoardId0", "baseeeprom", result), 100010);
    // The SelfCal part is put under BoardInfo of the answer. The merge needs both documents.
    Board(0).setSelfCalE2PromXML(
        Document("<Cal><BoardInfo><SelfCal><FeatureSet>3</FeatureSet></SelfCal></BoardInfo></Cal>"),
        E2PROM_SOURCE_SIMULATION);
    EXPECT_EQ(Get("BoardId0", "baseeeprom"),
              "<?xml version=\"1.0\"?><Base><BoardInfo><SerialNumber>77</SerialNumber><SelfCal><FeatureSet>3"
              "</FeatureSet></SelfCal></BoardInfo><Source>Simulation</Source></Base>");
    // The board's own document stays without the merged part.
    EXPECT_FALSE(Board(0).getBaseE2PromXML().document->document_element().child("BoardInfo").child("SelfCal"));

    // The pointer itself is compared after the failed write, which shows that the old document is
    // still in place and not merely one with equal text.
    const XmlDocumentPtr before = Board(0).getBaseE2PromXML().document;
    EXPECT_EQ(Set("BoardId0", "baseeeprom", "<Base><unclosed>"), 100013);
    EXPECT_EQ(Board(0).getBaseE2PromXML().document, before);
    EXPECT_EQ(Set("BoardId0", "baseeeprom", "<Base><BoardInfo/></Base>"), 0);
    // A successful write changes the source from simulation to EEPROM. The failed file load after
    // it leaves this source alone.
    EXPECT_EQ(Board(0).getBaseE2PromSource(), E2PROM_SOURCE_E2PROM);
    EXPECT_EQ(Set("BoardId0", "baseeepromfile", (root / "missing.xml").string()), 100013);
    EXPECT_EQ(Board(0).getBaseE2PromSource(), E2PROM_SOURCE_E2PROM);

    // The connector image: none without connector document, else the
    // 32-byte header and the ZIP stream.
    result = (root / "con.bin").string();
    // The result names the file to write, and a refused call must not create it.
    EXPECT_EQ(Get("BoardId0", "coneeprombinfile", result), 220002);
    EXPECT_FALSE(fs::exists(root / "con.bin"));
    Board(0).setConE2PromXML(Document("<Con/>"), E2PROM_SOURCE_SIMULATION);
    // The path is set again, because the result also carries the answer of the call before.
    result = (root / "con.bin").string();
    EXPECT_EQ(Get("BoardId0", "coneeprombinfile", result), 0);
    ASSERT_TRUE(fs::exists(root / "con.bin"));
    // More than 32 bytes shows that something follows the header.
    EXPECT_GT(fs::file_size(root / "con.bin"), 32u);
    // The held document names its origin.
    EXPECT_EQ(Get("BoardId0", "coneeprom"), "<Con><Source>Simulation</Source></Con>");
}

// The saved file is used only if the board name in it equals that of the board now at this number,
// since another board may have taken its place.
TEST_F(BoardItemsTest, LastConfigurationOnlyForTheSameBoardName)
{
    std::string result = "as it came";
    // Reading reports the missing configuration with a negative code and clears the result, while
    // loading it reports the same number as positive.
    EXPECT_EQ(Get("BoardId0", "lastconfig", result), -400000);
    EXPECT_EQ(result, "");
    EXPECT_EQ(Set("BoardId0", "lastconfig", ""), 400000);

    const fs::path file = dataFolder / "SystemXML" / "Board0_Config.XML";
    // The file exists and is well formed but carries the name of board 1, so both calls answer as
    // if there were none.
    WriteFile(file, "<Configuration><BoardInfo><BoardName>ORVAN-5202-dLV</BoardName></BoardInfo></Configuration>");
    result = "as it came";
    EXPECT_EQ(Get("BoardId0", "lastconfig", result), -400000);
    EXPECT_EQ(result, "");
    EXPECT_EQ(Set("BoardId0", "lastconfig", ""), 400000);

    WriteFile(file, "<Configuration><Acquisition/><Channel/><BoardInfo><BoardName>ORVAN-7402-dSTG</BoardName>"
                    "</BoardInfo></Configuration>");
    EXPECT_EQ(Get("BoardId0", "lastconfig"), "<?xml version=\"1.0\"?><Configuration><Acquisition/><Channel/>"
                                             "<BoardInfo><BoardName>ORVAN-7402-dSTG</BoardName></BoardInfo>"
                                             "</Configuration>");
    // Loading makes the saved file the board's current configuration, which the next line sees as
    // a document with a root element.
    EXPECT_EQ(Set("BoardId0", "lastconfig", ""), 0);
    ASSERT_TRUE(Board(0).getConfigXMLShared()->document_element());
    result = (root / "copy.xml").string();
    // The result holds the target path on entry and comes back empty once the file has been
    // copied.
    EXPECT_EQ(Get("BoardId0", "lastconfigfile", result), 0);
    EXPECT_EQ(result, "");
    EXPECT_TRUE(fs::exists(root / "copy.xml"));
}

// The configuration is derived from the property document, so the first half shows the codes
// without one. The second half sets one and follows it into the saved file and back.
TEST_F(BoardItemsTest, ConfigurationDocumentsAndTheSavedFile)
{
    std::string result;
    // Without a property document there is no configuration.
    EXPECT_EQ(Get("BoardId0", "config", result), 400006);
    EXPECT_EQ(Get("BoardId0", "configresult", result), 400007);
    EXPECT_EQ(SaveBoardConfigFile(0), 400006);
    EXPECT_FALSE(fs::exists(dataFolder / "SystemXML" / "Board0_Config.XML"));
    EXPECT_EQ(Get("BoardId0", "defaultconfig", result), 100010);
    EXPECT_EQ(Set("BoardId0", "defaultconfig", ""), 400002);

    Board(0).setPropertiesXML(Document(
        "<Board><BoardInfo><BoardName>ORVAN-7402-dSTG</BoardName><BaseBoard><BaseModel>1A</BaseModel></BaseBoard>"
        "</BoardInfo><AcquisitionProperties/><ChannelProperties/></Board>"));
    // BaseModel moves up from BaseBoard to stand directly under BoardInfo, and the two property
    // parts become Acquisition and Channel. The configresult answer leaves BoardInfo out.
    EXPECT_EQ(Get("BoardId0", "config"), "<Configuration><Acquisition/><Channel/><BoardInfo><BoardName>"
                                         "ORVAN-7402-dSTG</BoardName><BaseModel>1A</BaseModel></BoardInfo>"
                                         "</Configuration>");
    EXPECT_EQ(Get("BoardId0", "configresult"), "<Configuration><Acquisition/><Channel/></Configuration>");

    // The close of a configured board saves it; the board finds it again.
    EXPECT_EQ(SaveBoardConfigFile(0), 0);
    EXPECT_TRUE(fs::exists(dataFolder / "SystemXML" / "Board0_Config.XML"));
    // The saved file holds the board's own name, which is what lastconfig compares before it
    // returns the text.
    EXPECT_EQ(Get("BoardId0", "lastconfig").find("<BoardName>ORVAN-7402-dSTG</BoardName>") != std::string::npos,
              true);

    // A file that is not there leaves the configuration; one that is not XML
    // leaves none.
    EXPECT_EQ(Set("BoardId0", "configfile", (root / "none.xml").string()), 400005);
    EXPECT_TRUE(Board(0).getConfigXMLShared()->document_element());
    WriteFile(root / "bad.xml", "not xml");
    // The file can be opened but not parsed, and by then the old configuration is gone. What
    // remains is an empty document and not a null pointer, so the next line may dereference it.
    EXPECT_EQ(Set("BoardId0", "configfile", (root / "bad.xml").string()), 100010);
    EXPECT_FALSE(Board(0).getConfigXMLShared()->document_element());
    EXPECT_EQ(Set("BoardId0", "config", "<Configuration>"), 100010);
    EXPECT_FALSE(Board(0).getConfigXMLShared()->document_element());
}

// The first family, in the builder's order, whose length call fails: its
// code, or 0 when every family answers.
int32_t FirstFamilyLengthFailure(int board, const char* familyItem)
{
    // The order has to match the builder's, because the builder stops at the first failure. With
    // another order this helper could return the code of a different family.
    for (const char* family : {"AIALL", "CNTALL", "DISCRETALL", "BoardCNTAll"}) {
        int length = 0;
        const int32_t rc =
            InternalGetParamStruct_strLEN("BoardId" + std::to_string(board) + "/" + family, familyItem, &length);
        if (rc != 0)
            return rc;
    }
    return 0;
}

// Runs the item with the real families, first without and then with an empty layout. An empty
// layout is not an error: the header appears with scan_size 0 and no channels.
TEST_F(BoardItemsTest, ScanDescriptorItemJoinsTheFamiliesOfTheBoardsLayout)
{
    // Without a layout the families cannot answer and the item ends with
    // their code; with an empty layout every family answers with no entry,
    // and the board's document holds only the scan's description.
    std::string result = "as it came";
    EXPECT_EQ(Get("BoardId0", "scandescriptor", result), 100010);  // no layout yet
    Board(0).setScanDescriptor(std::make_shared<ScanDescriptorCyclone3>());
    // A precondition for the comparison below: if a family fails its length call, the item ends
    // with that code and has no document.
    ASSERT_EQ(FirstFamilyLengthFailure(0, "ScanDescriptor"), 0);
    EXPECT_EQ(Get("BoardId0", "scandescriptor", result), 0);
    EXPECT_EQ(result, "<?xml version=\"1.0\"?><ScanDescriptor><BoardId0><ScanDescription version=\"1\" "
                      "scan_size=\"0\" byte_order=\"little_endian\" unit=\"bit\"/></BoardId0></ScanDescriptor>");
    // The second version asks the families' second version.
    ASSERT_EQ(FirstFamilyLengthFailure(0, "ScanDescriptor_v2"), 0);
    EXPECT_EQ(Get("BoardId0", "scandescriptor_v2", result), 0);
    EXPECT_EQ(result, "<?xml version=\"1.0\"?><ScanDescriptor><BoardId0><ScanDescription version=\"2\" "
                      "scan_size=\"0\" byte_order=\"little_endian\" unit=\"bit\"/></BoardId0></ScanDescriptor>");
}

// A board's scan-descriptor document from family answers the test gives.
class ScanDescriptorDocumentTest : public BoardItemsTest {
protected:
    // A scripted family. The defaults describe one that succeeds with an empty text, whose
    // reported length is 1 for the terminating zero.
    struct Family {
        int32_t lengthCode = 0;
        bool empty = false;         // the length is 0
        int32_t getCode = 0;
        std::string answer;
        bool throws = false;        // fetching the answer raises an exception
    };
    // With a code other than 0 the answer is still delivered, so a test can tell whether the
    // builder uses text from a failed fetch.
    static Family Answering(const std::string& answer, int32_t code = 0) { return {0, false, code, answer, false}; }
    static Family Empty() { return {0, true, 0, "", false}; }
    static Family LengthFails(int32_t code) { return {code, false, 0, "", false}; }
    static Family Raising() { return {0, false, 0, "", true}; }

    // The answer of a family target: "BoardId<board>/ScanDescription"
    // below the document element, with the given children.
    static std::string Answer(int board, const std::string& children)
    {
        // The board number is part of the element name, which is how an answer for another board
        // can be recognised.
        const std::string id = "BoardId" + std::to_string(board);
        return "<ScanDescriptor><" + id + "><ScanDescription version=\"1\">" + children + "</ScanDescription></" + id +
               "></ScanDescriptor>";
    }

    // Builds the document of board 12 from the families AIALL, CNTALL,
    // DISCRETALL, BoardCNTAll (by that name); calls lists the questions asked.
    int32_t Build(int version, std::map<std::string, Family> families, std::string& result)
    {
        // The log starts anew, so a test may call Build several times and compare the questions of
        // the last call alone.
        calls.clear();
        ScanDescriptorFamilies source;
        // The functions refer to locals of Build and to the fixture's log, so they may be used
        // only during the builder call below.
        source.length = [&](const std::string& target, const std::string& item, int* length) {
            calls.push_back("length " + target + " " + item);
            // The family name is what follows the slash of the target. A name missing from the map
            // gets a default Family through the index operator, which is why the map is passed by
            // value.
            const Family& f = families[target.substr(target.find('/') + 1)];
            *length = f.empty ? 0 : static_cast<int>(f.answer.size()) + 1;
            return f.lengthCode;
        };
        source.get = [&](const std::string& target, const std::string& item, std::string& answer) {
            // Logged before the possible throw, so a fetch that raises still counts as a question
            // asked.
            calls.push_back("get " + target + " " + item);
            const Family& f = families[target.substr(target.find('/') + 1)];
            if (f.throws)
                throw std::runtime_error("family");
            answer = f.answer;
            return f.getCode;
        };
        return BuildBoardScanDescriptor(12, version, source, result);
    }

    // The document element of a result text, printed without formatting.
    static std::string Raw(const std::string& text)
    {
        // Parsing and printing again drops the declaration and the line breaks, so expected and
        // actual text differ only in content.
        pugi::xml_document document;
        EXPECT_TRUE(document.load_string(text.c_str())) << text;
        std::ostringstream out;
        document.document_element().print(out, "", pugi::format_raw);
        return out.str();
    }

    void SetUp() override
    {
        BoardItemsTest::SetUp();
        // The builder needs a layout for the board even though the families are scripted. The
        // scan_size of 96 in the expected headers comes from this layout and not from the
        // channels.
        Board(12).setScanDescriptor(std::make_shared<FixedScanDescriptor>(12));
    }

    std::vector<std::string> calls;
};

// Channels are copied with their attributes and children, in family order. The version changes the
// header and the item asked for, nothing else in the result.
TEST_F(ScanDescriptorDocumentTest, HeaderAndTheChannelsOfEveryFamilyInFamilyOrder)
{
    const std::map<std::string, Family> families = {
        {"AIALL", Answering(Answer(12, "<Channel name=\"AI0\" bits=\"32\"/><Channel name=\"AI1\"/>"))},
        // Only the Channel children of the family's own ScanDescription count.
        {"CNTALL", Answering(Answer(12, "<Channels><Channel name=\"nested\"/></Channels><Channel name=\"CNT0\"/>"
                                        "<Note/>"))},
        {"DISCRETALL", Answering(Answer(12, "<Channel name=\"DI0\"><Bit n=\"0\"/></Channel>"))},
        {"BoardCNTAll", Answering(Answer(12, "<Channel name=\"BoardCNT0\"/>"))},
    };
    for (const int version : {1, 2}) {
        std::string result = "as it came";
        EXPECT_EQ(Build(version, families, result), ERR_NONE);
        EXPECT_EQ(Raw(result), "<ScanDescriptor><BoardId12><ScanDescription version=\"" + std::to_string(version) +
                                   "\" scan_size=\"96\" byte_order=\"little_endian\" unit=\"bit\">"
                                   "<Channel name=\"AI0\" bits=\"32\"/><Channel name=\"AI1\"/>"
                                   "<Channel name=\"CNT0\"/><Channel name=\"DI0\"><Bit n=\"0\"/></Channel>"
                                   "<Channel name=\"BoardCNT0\"/></ScanDescription></BoardId12></ScanDescriptor>")
            << version;
        const std::string item = version == 2 ? " ScanDescriptor_v2" : " ScanDescriptor";
        std::vector<std::string> asked;
        for (const char* family : {"AIALL", "CNTALL", "DISCRETALL", "BoardCNTAll"}) {
            // Length and fetch of one family come before the length of the next, so a failing
            // length leaves the later families unasked.
            asked.push_back("length BoardId12/" + std::string(family) + item);
            asked.push_back("get BoardId12/" + std::string(family) + item);
        }
        EXPECT_EQ(calls, asked) << version;
    }
}

// A useless answer skips its family and the build goes on, while a failing length call ends it.
// The number of questions shows where the builder stopped.
TEST_F(ScanDescriptorDocumentTest, FamiliesThatGiveNothingUsableAreLeftOut)
{
    const std::string header = "<ScanDescriptor><BoardId12><ScanDescription version=\"1\" scan_size=\"96\" "
                               "byte_order=\"little_endian\" unit=\"bit\">";
    // Asked counts one for a length and one for a fetch. In the last row the analog family takes
    // 2, the empty counters 1 and the raising family 2, which makes 5; the fourth family is not
    // reached.
    const struct {
        const char* what;
        std::map<std::string, Family> families;
        int32_t result;
        const char* channels;  // null: the result text stays as it came
        int asked;             // questions asked
    } cases[] = {
        {"no family has channels", {{"AIALL", Empty()}, {"CNTALL", Empty()},
                                    {"DISCRETALL", Empty()}, {"BoardCNTAll", Empty()}},
         ERR_NONE, "", 4},
        {"a failed fetch, an answer that is no XML, another board's answer",
         {{"AIALL", Answering(Answer(12, "<Channel name=\"AI0\"/>"), ERR_FUNCTION_NOT_IMPLEMENTED)},
          {"CNTALL", Answering("<ScanDescriptor>")},
          {"DISCRETALL", Answering(Answer(3, "<Channel name=\"DI0\"/>"))},
          {"BoardCNTAll", Answering(Answer(12, "<Channel name=\"BoardCNT0\"/>"))}},
         ERR_NONE, "<Channel name=\"BoardCNT0\"/>", 8},
        // A family whose length cannot be had ends the item with its code,
        // a warning as well as an error.
        {"length of the counters fails", {{"AIALL", Answering(Answer(12, "<Channel name=\"AI0\"/>"))},
                                          {"CNTALL", LengthFails(ERR_CNT_CHANNEL_NOT_VALID)}},
         ERR_CNT_CHANNEL_NOT_VALID, nullptr, 3},
        {"length of the AI warns", {{"AIALL", LengthFails(WARNING_BOARD_NOT_OPEN)}}, WARNING_BOARD_NOT_OPEN,
         nullptr, 1},
        // An exception while building answers the document as built so far.
        {"the digital family raises", {{"AIALL", Answering(Answer(12, "<Channel name=\"AI0\"/>"))},
                                       {"CNTALL", Empty()}, {"DISCRETALL", Raising()}},
         ERR_NONE, "<Channel name=\"AI0\"/>", 5},
    };
    for (const auto& c : cases) {
        std::string result = "as it came";
        EXPECT_EQ(Build(1, c.families, result), c.result) << c.what;
        if (c.channels) {
            // Both sides pass through Raw, so a header without channels compares equal whether it
            // is written with a closing tag or as an empty element.
            EXPECT_EQ(Raw(result), Raw(header + c.channels + "</ScanDescription></BoardId12></ScanDescriptor>"))
                << c.what;
        } else {
            EXPECT_EQ(result, "as it came") << c.what;
        }
        EXPECT_EQ(calls.size(), static_cast<size_t>(c.asked)) << c.what;
    }
}

TEST_F(BoardItemsTest, ScanDescriptorOfAllBoardsIsRefusedForEveryBoard)
{
    // Boards that could describe their scans: the builder still refuses the
    // all-boards target, which reaches it as parsed.
    for (int b = 0; b < 2; ++b)
        Board(b).setScanDescriptor(std::make_shared<ScanDescriptorCyclone3>());
    // Both versions of the item are refused for all boards. For one board the expected code is
    // taken from the families themselves.
    for (const auto& [item, familyItem] : {std::pair{"scandescriptor", "ScanDescriptor"},
                                           std::pair{"scandescriptor_v2", "ScanDescriptor_v2"}}) {
        std::string result = "as it came";
        EXPECT_EQ(Get("BoardIdAll", item, result), ERR_TARGET_UNKNOWN) << item;
        // Unlike the failed length calls above, which leave the result as it came, the refused
        // all-boards call empties it.
        EXPECT_EQ(result, "") << item;
        // One board runs the builder, which stops at the first family that
        // does not answer.
        result.clear();
        EXPECT_EQ(Get("BoardId1", item, result), FirstFamilyLengthFailure(1, familyItem)) << item;
    }
}

class SystemItemsTest : public ManagersTest {};

// The folder targets answer with their path whatever item is asked for, and the folder exists
// afterwards. The config target names a file instead.
TEST_F(SystemItemsTest, FolderPathsAnswerTheDataFolders)
{
    const struct {
        const char* target;
        fs::path folder;
    } cases[] = {
        {"system/log", dataFolder / "LogFiles"},
        {"system/systemxml", dataFolder / "SystemXML"},
        {"system/testresults", dataFolder / "HWTest_Results"},
        {"system/backup", dataFolder / "Backup"},
    };
    for (const auto& c : cases) {
        for (const char* item : {"path", "anything"}) {
            std::string result;
            EXPECT_EQ(InternalGetParamStruct_str(c.target, item, result), 0) << c.target;
            EXPECT_EQ(fs::path(result), c.folder) << c.target << " " << item;
            EXPECT_TRUE(fs::is_directory(c.folder));
        }
    }
    std::string result;
    EXPECT_EQ(InternalGetParamStruct_str("system/config", "path", result), 0);
    EXPECT_EQ(fs::path(result).filename(), "vtpxi_api_config.xml");
    EXPECT_EQ(InternalSetParamStruct_str("system/log", "path", "x"), 100010);
}

// The listing items read from the main object. They are asked first without it and then with one
// that has no index yet, which gives different codes for some items.
TEST_F(SystemItemsTest, ListingItemsWithoutMainObjectOrIndex)
{
    const struct {
        const char* target;
        const char* item;
        int withoutMain;
        int withoutIndex;
    } cases[] = {
        {"boardlisting/BaseEEPROM", "entries", 220001, 220001},
        {"boardlisting/BaseEEPROM", "entriesshort", 220001, 220001},
        {"boardlisting/BaseEEPROM", "default/<BaseEEPROM BaseModel='1A' BaseVersion='1'/>", 220001, 100007},
        {"boardlisting/ConEEPROM", "entries", 220001, 220001},
        {"boardlisting/Key2Name", "entries", 220001, 220001},
        {"boardlisting/Key2Name", "raw", 100010, 100010},
        {"enclosurelisting/Listing", "raw", 100010, 100010},
        {"enclosurelisting/Key2Name", "entries", 220001, 220001},
        {"enclosurelisting/Key2Name", "raw", 100010, 100010},
    };
    // The order matters: once the main object is created it stays until the release at the end of
    // the test.
    for (bool withMain : {false, true}) {
        if (withMain)
            OrvanMain::CreateInstance();
        for (const auto& c : cases) {
            std::string result;
            EXPECT_EQ(InternalGetParamStruct_str(c.target, c.item, result), withMain ? c.withoutIndex : c.withoutMain)
                << c.target << " " << c.item;
        }
    }
    // The main object exists here, so the code comes from the wrong element name. The dereferenced
    // pointer supplies a string that can be written to and lives until the call has ended.
    EXPECT_EQ(InternalGetParamStruct_str("boardlisting/BaseEEPROM", "default/<Other BaseModel='1A' BaseVersion='1'/>",
                                         *std::make_unique<std::string>()),
              100007);
    EXPECT_EQ(InternalSetParamStruct_str("boardlisting/Key2Name", "raw", "x"), 100015);
    EXPECT_EQ(InternalSetParamStruct_str("enclosurelisting/Key2Name", "entries", "x"), 100015);
    EXPECT_EQ(InternalSetParamStruct_str("boardlisting/BaseEEPROM", "entries", "x"), 100010);

    // With an index the answers are its text; Key2Name entries on one line.
    OrvanMain& main = OrvanMain::Instance();
    // The index holds line breaks of both kinds, and the entries item has to remove them. Single
    // quotes come back as double ones because the text is printed from the document.
    main.key2NameIndex = Document("<Entries>\n<KEY Name='A'/>\r\n</Entries>");
    std::string result;
    EXPECT_EQ(InternalGetParamStruct_str("boardlisting/Key2Name", "entries", result), 0);
    EXPECT_EQ(result.find_first_of("\r\n"), std::string::npos);
    EXPECT_NE(result.find("<KEY Name=\"A\"/>"), std::string::npos);
    // The main object is shared by the whole program, so it is released before another test runs.
    OrvanMain::ReleaseInstance();
}

// Models are compared as hexadecimal numbers, so 0x1a equals 1A and entry b is dropped like e.
// Entry d has no model and is left out.
TEST(ReduceBaseEEPromEntries, FirstEntryOfEachModelInListingOrder)
{
    pugi::xml_document index;
    ASSERT_TRUE(index.load_string("<Entries><BaseEEPROM Name='a' BaseModel='1A' BaseVersion='1'/>"
                                  "<BaseEEPROM Name='b' BaseModel='0x1a' BaseVersion='2'/>"
                                  "<BaseEEPROM Name='c' BaseModel='2B'/><BaseEEPROM Name='d'/>"
                                  "<BaseEEPROM Name='e' BaseModel='1A' BaseVersion='3'/></Entries>"));
    pugi::xml_document reduced;
    ReduceBaseEEPromEntries(index, reduced);
    EXPECT_EQ(xpugi::document_to_string(reduced, false),
              "<?xml version=\"1.0\"?><Entries><BaseEEPROM Name=\"a\" BaseModel=\"1A\" BaseVersion=\"1\"/>"
              "<BaseEEPROM Name=\"c\" BaseModel=\"2B\"/></Entries>");
}

// Without a prefix the number is decimal, with a leading 0 octal: 032 is 3 * 8 + 2 = 26. Reading
// stops at the first character that does not fit, so 12zz gives 12 and abc gives 0.
TEST(ReadAutoBaseNumber, PrefixDecidesTheBase)
{
    const struct {
        const char* text;
        uint32_t value;
    } cases[] = {{"0x1A", 26}, {"0X1a", 26}, {"26", 26}, {"032", 26}, {"abc", 0}, {"12zz", 12}, {"", 0}};
    for (const auto& c : cases)
        EXPECT_EQ(ReadAutoBaseNumber(c.text), c.value) << c.text;
}
