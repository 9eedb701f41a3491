// The demo system as a client sees it: every simulated board gets its
// catalogue name, its merged listing and its property document.

#include "simulated_system.h"

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

class DemoBoardsTest : public SimulatedSystemTest {
protected:
    void SetUp() override
    {
        SimulatedSystemTest::SetUp();
        fs::copy_file(ORVAN_DEMO_CONFIG, data / "vtpxi_api_config.xml", fs::copy_options::overwrite_existing);
    }

    // The demo configuration with the developer log at its most verbose level,
    // written as each record comes.
    void VerboseDevLog()
    {
        std::string config = ReadText(ORVAN_DEMO_CONFIG);
        for (const auto& [from, to] : {std::pair<std::string, std::string>{">LogOnError<", ">LogFuncCalls<"},
                                       {">Normal<", ">failsafe<"}}) {
            const size_t at = config.find(from);
            ASSERT_NE(at, std::string::npos) << from;
            config.replace(at, from.size(), to);
        }
        WriteConfig(config);
    }
};

// What the catalogue gives for each demo board: the record's display name and
// the channel counts of the board features.
struct DemoBoard {
    const char* name;
    int ai, cnt, boardCnt, can, discret, aref, uart;
};
constexpr DemoBoard kDemoBoards[] = {
    {"ORVAN-3120-LV", 6, 0, 1, 0, 0, 1, 0},     {"ORVAN-5220-POWER", 8, 0, 1, 0, 0, 1, 0},
    {"ORVAN-5202-dLV", 16, 0, 1, 0, 0, 1, 0},   {"ORVAN-DI64", 0, 0, 1, 0, 64, 0, 0},
    {"ORVAN-CNT", 0, 8, 1, 0, 0, 0, 0},         {"ORVAN-CAN", 0, 0, 1, 4, 0, 0, 0},
};

} // namespace

TEST_F(DemoBoardsTest, EveryBoardGetsItsMergedListingAndPropertyDocument)
{
    int count = 0;
    api.VantDriverInit(&count);
    ASSERT_EQ(count, -6);
    // The model names of the connector sub-types of the demo boards.
    const char* const models[] = {"ORVAN-3120-LV-6-BNC", "ORVAN-5220-POWER-8", "ORVAN-5202-dLV-16-D",
                                  nullptr /* the listing's fallback entry */, "ORVAN-CNT-8", "ORVAN-CAN-4"};
    const fs::path system = data / "SystemXML";
    for (int b = 0; b < 6; ++b) {
        SCOPED_TRACE(b);
        const std::string prefix = "Board" + std::to_string(b);
        std::ifstream in(system / (prefix + "_MergeResult.XML"));
        ASSERT_TRUE(in.good());
        std::stringstream text;
        text << in.rdbuf();
        if (models[b]) {
            EXPECT_NE(text.str().find(std::string("<BoardName>") + models[b] + "</BoardName>"), std::string::npos);
        }
        EXPECT_NE(text.str().find("<BaseVersion>00100</BaseVersion><ConModel>"), std::string::npos);
        EXPECT_TRUE(fs::exists(system / (prefix + "_Properties.XML")));
    }
    EXPECT_EQ(api.VantDriverDeInit(), 0);
}

TEST_F(DemoBoardsTest, EveryOpenedBoardHasItsCatalogueNameCountsAndChannels)
{
    int count = 0;
    ASSERT_EQ(api.VantDriverInit(&count), 0);
    ASSERT_EQ(count, -6);
    for (int b = 0; b < 6; ++b) {
        SCOPED_TRACE(b);
        const DemoBoard& expected = kDemoBoards[b];
        const std::string target = "BoardId" + std::to_string(b);
        int rc = 0;
        // A closed board answers no name and no document.
        EXPECT_EQ(Get(target, "boardname", rc), "");
        EXPECT_EQ(rc, 261);
        api.VantSetParam_i32(b, 1 /* CMD_OPEN_BOARD */, 0);
        EXPECT_EQ(Get(target, "boardname", rc), expected.name);
        EXPECT_EQ(rc, 0);
        const struct {
            const char* tag;
            int count;
            const char* channel;
        } families[] = {{"AI", expected.ai, "AI"},          {"CNT", expected.cnt, "CNT"},
                        {"BoardCNT", expected.boardCnt, "BoardCNT"}, {"CAN", expected.can, "CAN"},
                        {"Discret", expected.discret, "Discret"}, {"ARef", expected.aref, "ARef"},
                        {"UART", expected.uart, "UART"}};
        for (const auto& family : families) {
            SCOPED_TRACE(family.tag);
            EXPECT_EQ(Property(b, std::string("BoardFeatures/") + family.tag + "/Channels", rc),
                      std::to_string(family.count));
            EXPECT_EQ(rc, 0);
            // The channel properties hold exactly the channels the board has.
            const std::string last = "ChannelProperties/" + std::string(family.channel) + std::to_string(family.count - 1);
            const std::string beyond = "ChannelProperties/" + std::string(family.channel) + std::to_string(family.count);
            if (family.count > 0) {
                EXPECT_NE(Property(b, last, rc), "");
                EXPECT_EQ(rc, 0);
            }
            EXPECT_EQ(Property(b, beyond, rc), "");
        }
        EXPECT_EQ(Property(b, "BoardInfo/SerialNumber", rc), "1000000" + std::to_string(b + 1));
        EXPECT_EQ(rc, 0);
    }
    EXPECT_EQ(api.VantDriverDeInit(), 0);
}

TEST_F(DemoBoardsTest, ThePropertyDocumentsReadWithoutConversionErrors)
{
    VerboseDevLog();
    int count = 0;
    ASSERT_EQ(api.VantDriverInit(&count), 0);
    ASSERT_EQ(count, -6);
    EXPECT_EQ(api.VantDriverDeInit(), 0);
    ASSERT_TRUE(fs::exists(data / "LogFiles" / "VantOrvan_Dev.log"));
    const std::string log = DevLog();
    // The readers ran: each board's acquisition and channel sections.
    EXPECT_NE(log.find("ProcessBoardListing_Merge"), std::string::npos);
    for (const char* failure : kReaderFailureRecords)
        EXPECT_EQ(log.find(failure), std::string::npos) << failure;
}

TEST_F(DemoBoardsTest, AnalogInputModeAndUsedTakeTheirDocumentsValues)
{
    int count = 0;
    ASSERT_EQ(api.VantDriverInit(&count), 0);
    ASSERT_EQ(count, -6);
    // The boards of the demo that have analog inputs.
    for (int b = 0; b < 3; ++b) {
        SCOPED_TRACE(kDemoBoards[b].name);
        const std::string board = "BoardId" + std::to_string(b);
        api.VantSetParam_i32(b, 1 /* CMD_OPEN_BOARD */, 0);
        int rc = 0;
        // What the open read back from the channels: no analog input item
        // failed.
        const std::string results = Get(board, "configresult", rc);
        for (int c = 0; c < kDemoBoards[b].ai; ++c) {
            const std::string open = "<AI" + std::to_string(c) + ">";
            const size_t at = results.find(open);
            ASSERT_NE(at, std::string::npos) << c;
            const std::string channel = results.substr(at, results.find("</AI" + std::to_string(c) + ">", at) - at);
            EXPECT_EQ(channel.find("Error"), std::string::npos) << channel;
            EXPECT_EQ(channel.find("Warning"), std::string::npos) << channel;
        }
        for (int c = 0; c < kDemoBoards[b].ai; ++c) {
            SCOPED_TRACE(c);
            const std::string target = board + "/AI" + std::to_string(c);
            const std::string mode = Property(b, "ChannelProperties/AI" + std::to_string(c) + "/@Default", rc);
            ASSERT_FALSE(mode.empty());
            EXPECT_EQ(api.VantSetParamStruct_str(target.c_str(), "Mode", mode.c_str()), 0) << mode;
            EXPECT_EQ(Get(target, "Mode", rc), mode);
            for (const char* used : {"True", "False"}) {
                EXPECT_EQ(api.VantSetParamStruct_str(target.c_str(), "Used", used), 0) << used;
                EXPECT_EQ(Get(target, "Used", rc), used);
            }
            // A mode the channel does not offer is refused.
            EXPECT_EQ(api.VantSetParamStruct_str(target.c_str(), "Mode", "Charge"), 121112);
            EXPECT_EQ(Get(target, "Mode", rc), mode);
        }
    }
    EXPECT_EQ(api.VantDriverDeInit(), 0);
}

TEST_F(DemoBoardsTest, TheCanAndUartUpdatesAnswer0OnEveryBoard)
{
    int count = 0;
    ASSERT_EQ(api.VantDriverInit(&count), 0);
    ASSERT_EQ(count, -6);
    for (int b = 0; b < 6; ++b) {
        SCOPED_TRACE(kDemoBoards[b].name);
        api.VantSetParam_i32(b, 1 /* CMD_OPEN_BOARD */, 0);
        EXPECT_EQ(api.VantSetParam_i32(b, 27 /* CMD_UPDATE_PARAM_CAN */, 100000), 0);
        EXPECT_EQ(api.VantSetParam_i32(b, 82 /* CMD_UPDATE_PARAM_UART */, 100000), 0);
        if (kDemoBoards[b].ai > 0)
            continue;
        // The boards without analog inputs: of the channel updates only the
        // analog reference's can fail, so the update of all channels, and
        // the close that runs it, answer what that one answers.
        const int reference = api.VantSetParam_i32(b, 51 /* CMD_UPDATE_PARAM_AREF */, 100000);
        EXPECT_EQ(api.VantSetParam_i32(b, 18 /* CMD_UPDATE_PARAM_CHN_ALL */, 0), reference);
        EXPECT_EQ(api.VantSetParam_i32(b, 2 /* CMD_CLOSE_BOARD */, 0), reference);
    }
    EXPECT_EQ(api.VantDriverDeInit(), 0);
}

// The demo enclosure's option settings reach its record and its property
// document as the configuration names them.
TEST_F(DemoBoardsTest, TheEnclosuresSyncOptionIsTheConfiguredOne)
{
    int count = 0;
    ASSERT_EQ(api.VantDriverInit(&count), 0);
    int rc = -1;
    EXPECT_EQ(Get("EnclosureId0", "SYNC", rc), "SYNC");
    EXPECT_EQ(rc, 0);
    EXPECT_NE(ReadText(data / "SystemXML" / "Enc0_Properties.xml").find("<Sync>SYNC</Sync>"), std::string::npos);
    EXPECT_EQ(api.VantDriverDeInit(), 0);
}
