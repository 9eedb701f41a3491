// Board information, system folders and listings as a client sees them,
// with two simulated boards forced by the configuration file.

#include "simulated_system.h"

#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Both boards carry the same model, version and feature keys and differ only in their ID0 and ID1
// tags, so a test can tell their answers apart only by board index.
std::string TwoBoardsConfig()
{
    std::string boards;
    for (int i = 0; i < 2; ++i)
        boards += "<ID" + std::to_string(i) +
                  "><KEY BaseModel=\"0x1234\" BaseVersion=\"0x10000\" ConModel=\"0x20\" ConVersion=\"1\" "
                  "FeatureSet=\"0\"/></ID" + std::to_string(i) + ">";
    return "<?xml version='1.0'?><vtpxi_api_config><Configuration><Simulation><SimulationMode>SIMMODE_FORCE"
           "</SimulationMode><SimulatedBoards>" + boards +
           "</SimulatedBoards></Simulation></Configuration></vtpxi_api_config>";
}

class BoardInfoTest : public SimulatedSystemTest {
protected:
    // The configuration has to be written before the driver starts, because the start is what
    // brings up the two boards. The fatal checks end the setup at the first mismatch, as every
    // expected text below is written for exactly two boards.
    void SetUp() override
    {
        SimulatedSystemTest::SetUp();
        WriteConfig(TwoBoardsConfig());
        int count = 0;
        // Without a board listing the simulated boards keep an unknown name.
        ASSERT_EQ(api.VantDriverInit(&count), kBoardNameUnknown);
        // Forced simulation negates the count, so two boards give -2.
        ASSERT_EQ(count, -2);
    }

    // One buffer serves both ways: the input goes in first and the call writes its answer over it.
    // string::copy adds no terminator, so the zero fill ends the input, which must therefore stay
    // shorter than 65536 bytes. The code comes back through rc, so a test can expect a refusal.
    std::string Get(const std::string& target, const std::string& item, int& rc, const std::string& input = "")
    {
        std::vector<char> buffer(65536, '\0');
        input.copy(buffer.data(), input.size());
        rc = api.VantGetParamStruct_str(target.c_str(), item.c_str(), buffer.data(), buffer.size());
        return buffer.data();
    }

    // For reads that must succeed. The check is non-fatal because a fatal one cannot be used in a
    // function that returns a value.
    std::string Get(const std::string& target, const std::string& item)
    {
        int rc = -1;
        const std::string value = Get(target, item, rc);
        EXPECT_EQ(rc, 0) << target << " " << item;
        return value;
    }

};

} // namespace

TEST_F(BoardInfoTest, ComposedReadsOverAllBoards)
{
    EXPECT_EQ(Get("BoardIdAll", "boardname"), "<?xml version=\"1.0\"?><boardname><BoardId0>ORVAN-UNKNOWN</BoardId0>"
                                              "<BoardId1>ORVAN-UNKNOWN</BoardId1></boardname>");
    // Three spellings of one number: 0x1A is 16 + 10 = 26, and 032 is octal, 3 * 8 + 2 = 26. Each
    // reads back as hexadecimal without a prefix.
    for (const char* value : {"0x1A", "26", "032"}) {
        EXPECT_EQ(Set("BoardIdAll", "basemodel", value), 0) << value;
        EXPECT_EQ(Get("BoardIdAll", "basemodel"),
                  "<?xml version=\"1.0\"?><basemodel><BoardId0>1A</BoardId0><BoardId1>1A</BoardId1></basemodel>")
            << value;
    }
    // A version reads back padded to four digits, unlike the model above.
    EXPECT_EQ(Set("BoardIdAll", "conversion", "0x12"), 0);
    EXPECT_EQ(Get("BoardIdAll", "conversion"),
              "<?xml version=\"1.0\"?><conversion><BoardId0>0012</BoardId0><BoardId1>0012</BoardId1></conversion>");
}

TEST_F(BoardInfoTest, RefusalsAndAllBoardModes)
{
    // The direction matters: "rebase" answers 768 when written but 100010 when read.
    const struct {
        const char* item;
        bool set;
        int rc;
    } cases[] = {
        {"boardname", true, 100009},      {"rebase", true, 768},          {"baseeepromfile", false, 768},
        {"baseeepromfile", true, 768},    {"configfile", false, 768},     {"lastconfigfile", false, 768},
        {"coneepromzipfile", false, 768}, {"rebase", false, 100010},
        {"boardassembly", false, 100011}, {"WRITEUART", false, 100009},
    };
    for (const auto& c : cases) {
        int rc = 0;
        if (c.set)
            rc = Set("BoardIdAll", c.item, "x");
        else
            Get("BoardIdAll", c.item, rc);
        EXPECT_EQ(rc, c.rc) << c.item << (c.set ? " set" : " get");
    }
    // A failed temperature read is never an answer of success.
    int rc = 0;
    Get("BoardIdAll", "BaseTemp", rc);
    // Only the sign is checked, so any positive code passes.
    EXPECT_GT(rc, 0);
}

TEST_F(BoardInfoTest, WithoutSavedConfigurationLastConfigWarns)
{
    int rc = 0;
    const std::string answer = Get("BoardIdAll", "lastconfig", rc);
    EXPECT_EQ(rc, -400000);
    // The negative code still comes with a complete document, holding one empty node for each
    // board.
    EXPECT_EQ(answer, "<?xml version=\"1.0\"?><lastconfig><BoardId0/><BoardId1/></lastconfig>");
}

TEST_F(BoardInfoTest, SystemPathsAnswerTheDataFolders)
{
    const struct {
        const char* target;
        fs::path folder;
    } cases[] = {{"system/log", data / "LogFiles"},
                 {"system/systemxml", data / "SystemXML"},
                 {"system/testresults", data / "HWTest_Results"},
                 {"system/backup", data / "Backup"},
                 {"system/config", data / "vtpxi_api_config.xml"}};
    // Both items must give the same answer, so the target alone picks the path. Comparing as
    // fs::path goes element by element, so doubled separators make no difference.
    for (const auto& c : cases)
        for (const char* item : {"path", "other"})
            EXPECT_EQ(fs::path(Get(c.target, item)), c.folder) << c.target << " " << item;
}

TEST_F(BoardInfoTest, ListingItemsAnswer220001AfterTheStop)
{
    const struct {
        const char* target;
        const char* item;
    } cases[] = {{"boardlisting/BaseEEPROM", "entries"},
                 {"boardlisting/BaseEEPROM", "entriesshort"},
                 {"boardlisting/BaseEEPROM", "default/<BaseEEPROM BaseModel='1A' BaseVersion='1'/>"},
                 {"boardlisting/ConEEPROM", "entries"},
                 {"boardlisting/Key2Name", "entries"},
                 {"enclosurelisting/Key2Name", "entries"}};
    // The stop must come before the reads, since the expected code belongs to the stopped driver.
    EXPECT_EQ(api.VantDriverDeInit(), 0);
    for (const auto& c : cases) {
        int rc = 0;
        EXPECT_EQ(Get(c.target, c.item, rc), "");
        EXPECT_EQ(rc, 220001) << c.target << " " << c.item;
    }
    // A write after the stop is refused with a different code than the reads.
    EXPECT_EQ(Set("boardlisting/Key2Name", "raw", "x"), 100015);
}
