// The board hardware checks of the demo system as a client sees them: the
// board check, the I2C check and the data-transfer check of the 3120-LV
// (board 0) with the tests its property document declares, and the virtual
// board's self test of a 3120-LV.

#include "simulated_system.h"

#include <pugixml.hpp>

#include <string>
#include <vector>

namespace {

// Fixture for the tests that need only board 0. Each test starts the demo afresh in SetUp, drives
// it through Set and Get with text items, and has Parse turn the XML answers into nodes it can
// query.
class DemoHardwareChecksTest : public DemoSystemTest {
protected:
    void SetUp() override
    {
        DemoSystemTest::SetUp();
        StartDemo({0});
    }

    // The caller supplies the document because a pugixml node is only a handle into it: the
    // returned root is valid only while that document lives and is not loaded again. Failures are
    // recorded with EXPECT, so the test carries on. Looking up children or attributes on an empty
    // node gives empty results, not a crash.
    pugi::xml_node Parse(pugi::xml_document& document, const std::string& text)
    {
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test: 0 if the declaration opens the text, npos otherwise.
        EXPECT_EQ(text.rfind("<?xml version=\"1.0\"?>", 0), 0u) << text;
        EXPECT_TRUE(document.load_string(text.c_str())) << text;
        return document.document_element();
    }
};

TEST_F(DemoHardwareChecksTest, TheBoardCheckOfThe3120LVPassesWithEveryDocument)
{
    // The settings the check changes come back afterwards.
    ASSERT_EQ(Set("BoardId0/AcqProp", "SampleRate", "1000"), 0);
    // AI0 is switched on and BoardCNT0 is left alone, so the reads after the check can tell a
    // restored setting from one the check left behind.
    ASSERT_EQ(Set("BoardId0/AI0", "Used", "True"), 0);
    int rc = -1;
    // Writing the item runs the check, whatever the empty value; reading the same item afterwards
    // fetches the result document.
    const int checked = Set("BoardId0", "hardwarecheck", "");
    EXPECT_EQ(checked, 0);
    pugi::xml_document document;
    const pugi::xml_node root = Parse(document, Get("BoardId0", "hardwarecheck", rc));
    ASSERT_EQ(rc, 0);
    EXPECT_STREQ(root.name(), "HardwareCheck");
    const pugi::xml_node board = root.child("BoardId0");
    // The streamed Get is evaluated only when the assertion fails, so a passing run makes no extra
    // read and leaves rc as it was.
    ASSERT_TRUE(board) << Get("BoardId0", "hardwarecheck", rc);
    EXPECT_STREQ(board.attribute("SerialNumber").value(), "10000001");
    // All checks are elements named Check, so the Target attribute tells them apart. A missing
    // target yields a null node, which the next assertion catches.
    const pugi::xml_node base = board.find_child_by_attribute("Check", "Target", "Base");
    ASSERT_TRUE(base);
    EXPECT_STREQ(base.attribute("Type").value(), "HardwareCheck");
    EXPECT_STREQ(base.attribute("Passed").value(), "True") << Get("BoardId0", "hardwarecheck", rc);
    EXPECT_STREQ(base.child("ID0").attribute("Device").value(), "Base EEPROM");
    EXPECT_STREQ(base.child("ID1").attribute("Device").value(), "Clock Synthesizer");
    EXPECT_STREQ(base.child("ID2").attribute("Device").value(), "Channel Expanders");
    EXPECT_STREQ(base.child("ID3").attribute("Device").value(), "SRAM");
    for (const char* id : {"ID0", "ID1", "ID2", "ID3"})
        EXPECT_STREQ(base.child(id).attribute("Passed").value(), "True") << id;
    const pugi::xml_node con = board.find_child_by_attribute("Check", "Target", "Con");
    ASSERT_TRUE(con);
    EXPECT_STREQ(con.attribute("Passed").value(), "True");
    EXPECT_STREQ(con.child("ID0").attribute("Device").value(), "Connector EEPROM");
    // Presence is tested first for AI0 to AI5, so a missing channel is reported as such and not
    // only as a wrong verdict further down.
    for (int c = 0; c < 6; ++c)
        EXPECT_TRUE(board.find_child_by_attribute("Check", "Target", ("AI" + std::to_string(c)).c_str())) << c;
    // The AI hardware check ran on every channel of the healthy board.
    EXPECT_STREQ(board.attribute("Passed").value(), "True") << Get("BoardId0", "hardwarecheck", rc);
    for (int c = 0; c < 6; ++c)
        EXPECT_STREQ(
            board.find_child_by_attribute("Check", "Target", ("AI" + std::to_string(c)).c_str()).attribute("Passed").value(),
            "True")
            << c;

    EXPECT_EQ(Get("BoardId0/AcqProp", "SampleRate", rc), "1000");
    EXPECT_EQ(Get("BoardId0/AI0", "Used", rc), "True");
    EXPECT_EQ(Get("BoardId0/BoardCNT0", "Used", rc), "False");

    // The I2C summary holds both parts of the board.
    pugi::xml_document i2c;
    // A second document is needed here: loading into the first would destroy the nodes that root
    // and board refer to.
    const pugi::xml_node summary = Parse(i2c, Get("BoardId0", "i2ccheck", rc));
    ASSERT_EQ(rc, 0);
    EXPECT_STREQ(summary.child("BaseBoard").attribute("Passed").value(), "True");
    EXPECT_STREQ(summary.child("ConPanel").attribute("Passed").value(), "True");
    EXPECT_STREQ(summary.child("BaseBoard").child("Check").attribute("Type").value(), "I2CCheck");
}

// The steps depend on their order: the result is read while still undone, ConfigBrds sets up the
// channels, ExecuteBrds runs the transfer, and only then does the same item hold a verdict.
TEST_F(DemoHardwareChecksTest, TheDataTransferCheckCountsTheSimulatedBoardCounter)
{
    int rc = -1;
    pugi::xml_document before;
    const pugi::xml_node undone = Parse(before, Get("BoardId0/Base", "datatransfercheck", rc));
    ASSERT_EQ(rc, 0);
    EXPECT_STREQ(undone.child("BoardId0").attribute("Passed").value(), "Undone");

    // The configuration leaves board counter 0 as the only acquired channel.
    EXPECT_EQ(Set("BoardId0/Base", "datatransfercheck", "ConfigBrds"), 0);
    EXPECT_EQ(Get("BoardId0/BoardCNT0", "Used", rc), "True");
    EXPECT_EQ(Get("BoardId0/BoardCNT0", "Source_A", rc), "ACQ_CLK");
    EXPECT_EQ(Get("BoardId0/BoardCNT0", "Reset", rc), "OnReStart");
    // An analog input reads as unused, which shows that the configuration switches off other
    // channels besides enabling the counter.
    EXPECT_EQ(Get("BoardId0/AI0", "Used", rc), "False");
    const std::string rate = Get("BoardId0/AcqProp", "SampleRate", rc);
    EXPECT_EQ(rate, "100000") << "the 3120-LV runs at its highest rate";
    EXPECT_EQ(Set("BoardId0/Base", "datatransfercheck", "ExecuteBrds"), 0);
    pugi::xml_document document;
    const pugi::xml_node root = Parse(document, Get("BoardId0/Base", "datatransfercheck", rc));
    ASSERT_EQ(rc, 0);
    const pugi::xml_node board = root.child("BoardId0");
    EXPECT_STREQ(board.attribute("Passed").value(), "True") << Get("BoardId0/Base", "datatransfercheck", rc);
    const pugi::xml_node device = board.child("Check").child("ID0");
    EXPECT_STREQ(device.attribute("Device").value(), "SRAM");
    EXPECT_STREQ(device.attribute("Passed").value(), "True");
    // The Con part answers this command with 100008, where the Base commands above return 0.
    EXPECT_EQ(Set("BoardId0/Con", "datatransfercheck", "TransferCheck"), 100008);
}

TEST_F(DemoHardwareChecksTest, TheVirtualSelfTestOfA3120LVFillsItsDocument)
{
    std::string value;
    int rc = -1;
    // Only the code matters here: before a self test has run, the virtual board has no result and
    // rc becomes 100007. The same read gives 0 after the self test.
    Get("virtualboard/", "hardwarecheck", rc);
    EXPECT_EQ(rc, 100007);
    // One KEY describes one board to simulate, by the model and version of its base and of its
    // connector part.
    const std::string description =
        "<SimulatedBoards><IDDEMO><KEY BaseModel=\"0x02000001\" BaseVersion=\"0x00100\" ConModel=\"0x04000101\" "
        "ConVersion=\"0x00100\"/></IDDEMO></SimulatedBoards>";
    Set("virtualboard/", "selftest", description);
    pugi::xml_document document;
    const pugi::xml_node root = Parse(document, Get("virtualboard/", "hardwarecheck", rc));
    ASSERT_EQ(rc, 0);
    EXPECT_STREQ(root.name(), "HardwareCheck");
    // The simulated board is listed as number 128, apart from the demo's board 0 that the fixture
    // has started.
    const pugi::xml_node board = root.child("BoardId128");
    ASSERT_TRUE(board) << Get("virtualboard/", "hardwarecheck", rc);
    const pugi::xml_node base = board.find_child_by_attribute("Check", "Target", "Base");
    ASSERT_TRUE(base);
    EXPECT_STREQ(base.child("ID0").attribute("Device").value(), "Base EEPROM");
    EXPECT_STREQ(base.child("ID0").attribute("Passed").value(), "True");
    EXPECT_TRUE(board.find_child_by_attribute("Check", "Target", "Con"));
}

// Every board of the demo system passes its board check: each check that
// its model declares ran and says "True", the board's temperatures are the
// simulated boards' 25 degrees (the 5220-POWER and the 5202-dLV read theirs
// from a TMP112), and a channel block without a module (the 5220-POWER's
// current channels) is checked like any other.
TEST_F(DemoSystemTest, EveryDemoBoardPassesItsBoardCheck)
{
    // The channel count sets how many checks each board must list; boards 3 to 6 have no analog
    // inputs and so expect only Base and Con.
    const struct {
        int board;
        const char* name;
        int aiChannels;
    } boards[] = {{0, "ORVAN-3120-LV-6-BNC", 6}, {1, "ORVAN-5220-POWER-8", 8}, {2, "ORVAN-5202-dLV-16-D", 16},
                  {3, "ORVAN-DI64-64", 0},       {4, "ORVAN-CNT-8", 0},         {5, "ORVAN-CAN-4", 0},
                  {6, "ORVAN-TIMING", 0}};
    StartDemo({0, 1, 2, 3, 4, 5, 6});
    for (const auto& expected : boards) {
        SCOPED_TRACE(expected.name);
        const std::string target = "BoardId" + std::to_string(expected.board);
        EXPECT_EQ(Set(target, "hardwarecheck", ""), 0);
        int rc = -1;
        const std::string text = Get(target, "hardwarecheck", rc);
        ASSERT_EQ(rc, 0);
        pugi::xml_document document;
        ASSERT_TRUE(document.load_string(text.c_str())) << text;
        const pugi::xml_node board = document.document_element().child(target.c_str());
        ASSERT_TRUE(board) << text;
        EXPECT_STREQ(board.attribute("BrdName").value(), expected.name);
        EXPECT_STREQ(board.attribute("Passed").value(), "True") << text;
        int checks = 0, channels = 0;
        for (const pugi::xml_node check : board.children("Check")) {
            ++checks;
            const std::string part = check.attribute("Target").value();
            // The comparison adds 1 for a target that begins with AI, such as AI12, and 0 for Base
            // or Con.
            channels += part.rfind("AI", 0) == 0;
            EXPECT_STREQ(check.attribute("Passed").value(), "True") << part;
            // The temperatures are compared as text, so the two decimals are part of the
            // expectation: 25 or 25.0 would fail.
            EXPECT_STREQ(check.child_value("BaseBoardTemp"), "25.00") << part;
            EXPECT_STREQ(check.child_value("ConPanelTemp"), "25.00") << part;
            // The temperature elements are children of the check too; they carry no Device
            // attribute and are skipped here.
            for (const pugi::xml_node device : check.children())
                if (device.attribute("Device"))
                    EXPECT_STREQ(device.attribute("Passed").value(), "True") << part << " " << device.name();
        }
        EXPECT_EQ(channels, expected.aiChannels);
        // The totals keep the loop from passing on an empty list, since it asserts nothing without
        // Check elements. Board 1 must give 2 + 8 = 10 checks, board 2 must give 18.
        EXPECT_EQ(checks, 2 + expected.aiChannels) << "Base, Con and one per analog input";
        EXPECT_EQ(Get(target, "BaseTemp", rc), "25.00");
        EXPECT_EQ(rc, 0);
    }
}

// The failure path of a faulty front end stays reachable: a configuration
// may ask for board 0's channel 5 to read off its shorted input.
TEST_F(DemoSystemTest, AFaultyShortedInputFailsTheBoardCheckOfItsChannel)
{
    // The fault is requested before StartDemo so that the board already starts with it.
    UseFaultyShortedInputOnBoard0();
    StartDemo({0});
    // The write still returns 0 although a channel fails: the code says that the check ran, and
    // the verdict stands only in the document.
    EXPECT_EQ(Set("BoardId0", "hardwarecheck", ""), 0);
    int rc = -1;
    const std::string text = Get("BoardId0", "hardwarecheck", rc);
    pugi::xml_document document;
    ASSERT_TRUE(document.load_string(text.c_str())) << text;
    const pugi::xml_node board = document.document_element().child("BoardId0");
    // One channel over its limit decides the verdict of the whole board, while its neighbour AI4
    // keeps its own True.
    EXPECT_STREQ(board.attribute("Passed").value(), "OverLimit");
    EXPECT_STREQ(board.find_child_by_attribute("Check", "Target", "AI5").attribute("Passed").value(), "OverLimit");
    EXPECT_STREQ(board.find_child_by_attribute("Check", "Target", "AI4").attribute("Passed").value(), "True");
}

} // namespace
