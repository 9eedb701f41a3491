// The topology file: what it describes and the entries it refuses.
#include "orvand_harness.hpp"
#include "topology.hpp"

#include <gtest/gtest.h>

namespace orvand::test {
namespace {

// Checks the topology loader from both sides: two tests load topology files and compare the boards
// and bridges they give, and a third feeds inline XML to ParseTopology and expects each entry to
// be refused with a matching reason. Every test fills its own Topology and error string, so none
// depends on another. Loading and counts are checked with ASSERT, since the lines after them index
// into the results.
TEST(Topology, TheDemoSystemIsSixBoardsInOneEnclosure)
{
    Topology topology;
    std::string error;
    ASSERT_TRUE(LoadTopology(DemoTopology(), topology, error)) << error;
    ASSERT_EQ(topology.boards.size(), 6u);
    const auto enclosures = topology.EnclosureBridges();
    ASSERT_EQ(enclosures.size(), 1u);
    EXPECT_EQ(enclosures[0]->deviceId, kEnclosureBridgeE110);
    EXPECT_EQ(enclosures[0]->record.encName, 0x01001710u);
    EXPECT_EQ(enclosures[0]->upperFilters, std::vector<std::string>{"vtencdrv"}) << "the filter is installed";
    for (const BoardSpec& board : topology.boards) {
        // Compares pointers, not contents: the parent found for the board's bus must be the very
        // bridge object that EnclosureBridges listed.
        EXPECT_EQ(topology.ParentOfBus(board.bus), enclosures[0]) << "bus " << board.bus;
        EXPECT_FALSE(board.conEeprom.empty()) << "bus " << board.bus;
        EXPECT_TRUE(board.absentChipsAnswer) << "bus " << board.bus;
        EXPECT_EQ(board.scan, 0u) << "bus " << board.bus << ": the packets follow the channel registers";
        EXPECT_GE(board.firmware, 0x0100u) << "bus " << board.bus << ": a revision of the firmware listing";
    }
    // Bus 0 lies behind no bridge, so the lookup answers null and a caller has to test for it.
    EXPECT_EQ(topology.ParentOfBus(0), nullptr);
}

// A board's scan attribute fixes its packet size.
TEST(Topology, TheOneBoardSystemHasFixedPackets)
{
    Topology topology;
    std::string error;
    ASSERT_TRUE(LoadTopology(TestTopology("one_board.xml"), topology, error)) << error;
    // The file describes two boards; the checks below look only at the first, whose scan of 64
    // contrasts with the 0 of the demo system's boards.
    ASSERT_EQ(topology.boards.size(), 2u);
    EXPECT_EQ(topology.boards[0].kind, BoardKind::Legacy);
    EXPECT_EQ(topology.boards[0].scan, 64u);
}

TEST(Topology, BadEntriesAreRefusedWithTheirReason)
{
    // The error member is a fragment of the expected message, so the wording around it may change
    // without breaking a case.
    struct Case {
        const char* text;
        const char* error;
    };
    // Each text is meant to break one rule. "Is not a number" also covers numbers out of range:
    // bus 256 is one past the 8-bit PCI bus number, firmware 0x10000 is one past 16 bits, and a
    // scan of 2 or a gpsReceiver of 0 is refused the same way. In the two-bridge case both root
    // ports claim bus 1.
    const Case cases[] = {
        {"<Other/>", "root element \"OrvandTopology\" missing"},
        {"<OrvandTopology><Board kind=\"x\" bus=\"1\" device=\"0\"/></OrvandTopology>", "kind must be"},
        {"<OrvandTopology><Board kind=\"legacy\" bus=\"256\" device=\"0\"/></OrvandTopology>", "\"bus\" is not a number"},
        {"<OrvandTopology><EnclosureBridge bus=\"1\" device=\"0\" id=\"0x1234\" buses=\"2\"/></OrvandTopology>",
         "12D8:E110 or 12D8:E112"},
        {"<OrvandTopology><RootPort bus=\"0\" device=\"1\" vendor=\"1\" id=\"2\" buses=\"1\"/>"
         "<RootPort bus=\"0\" device=\"2\" vendor=\"1\" id=\"2\" buses=\"1\"/></OrvandTopology>",
         "bus 1 lies behind two bridges"},
        {"<OrvandTopology><Board kind=\"legacy\" bus=\"0\" device=\"3\"/><Board kind=\"avalon\" bus=\"0\" device=\"3\"/>"
         "</OrvandTopology>",
         "two devices at bus 0 device 3"},
        {"<OrvandTopology><Board kind=\"legacy\" bus=\"0\" device=\"3\" faults=\"smoke\"/></OrvandTopology>",
         "unknown fault"},
        {"<OrvandTopology><Board kind=\"legacy\" bus=\"0\" device=\"3\" baseEeprom=\"../x.bin\"/></OrvandTopology>",
         "not a path"},
        {"<OrvandTopology><Board kind=\"legacy\" bus=\"0\" device=\"3\" conEeprom=\"..\"/></OrvandTopology>",
         "conEeprom names a file"},
        {"<OrvandTopology><Board kind=\"legacy\" bus=\"0\" device=\"3\" absentChips=\"ack\"/></OrvandTopology>",
         "absentChips must be"},
        {"<OrvandTopology><Board kind=\"avalon\" bus=\"0\" device=\"3\" gpsReceiver=\"9600\"/></OrvandTopology>",
         "gpsReceiver needs a legacy board"},
        {"<OrvandTopology><Board kind=\"legacy\" bus=\"0\" device=\"3\" gpsReceiver=\"0\"/></OrvandTopology>",
         "\"gpsReceiver\" is not a number"},
        {"<OrvandTopology><Board kind=\"legacy\" bus=\"0\" device=\"3\" scan=\"2\"/></OrvandTopology>",
         "\"scan\" is not a number"},
        {"<OrvandTopology><Board kind=\"legacy\" bus=\"0\" device=\"3\" firmware=\"0x10000\"/></OrvandTopology>",
         "\"firmware\" is not a number"},
    };
    for (const Case& c : cases) {
        Topology topology;
        std::string error;
        EXPECT_FALSE(ParseTopology(c.text, topology, error)) << c.text;
        // A refusal alone is not enough: without this check an entry turned down for some other
        // reason would still pass.
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
}

} // namespace
} // namespace orvand::test
