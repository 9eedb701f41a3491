// The demo system as a client sees it: every simulated board gets its
// catalogue name, its merged listing and its property document.

#include "simulated_system.h"

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

class DemoBoardsTest : public DemoSystemTest {
protected:
    // The demo configuration with the developer log at its most verbose level,
    // written as each record comes.
    void VerboseDevLog() { WriteConfig(WithVerboseDevLog(ReadText(ORVAN_DEMO_CONFIG))); }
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
    {"ORVAN-TIMING", 0, 0, 1, 0, 8, 0, 0},
};
constexpr int kDemoBoardCount = static_cast<int>(std::size(kDemoBoards));

} // namespace

TEST_F(DemoBoardsTest, EveryBoardGetsItsMergedListingAndPropertyDocument)
{
    int count = 0;
    api.VantDriverInit(&count);
    ASSERT_EQ(count, -kDemoBoardCount);
    // The model names of the connector sub-types of the demo boards.
    const char* const models[] = {"ORVAN-3120-LV-6-BNC", "ORVAN-5220-POWER-8", "ORVAN-5202-dLV-16-D",
                                  nullptr /* the listing's fallback entry */, "ORVAN-CNT-8", "ORVAN-CAN-4",
                                  "ORVAN-TIMING"};
    const fs::path system = data / "SystemXML";
    for (int b = 0; b < kDemoBoardCount; ++b) {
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
    ASSERT_NO_FATAL_FAILURE(StartDemo());
    for (int b = 0; b < kDemoBoardCount; ++b) {
        SCOPED_TRACE(b);
        const DemoBoard& expected = kDemoBoards[b];
        const std::string target = "BoardId" + std::to_string(b);
        int rc = 0;
        // A closed board answers no name and no document.
        EXPECT_EQ(Get(target, "boardname", rc), "");
        EXPECT_EQ(rc, 261);
        api.VantSetParam_i32(b, kOpenBoard, 0);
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
    ASSERT_NO_FATAL_FAILURE(StartDemo());
    EXPECT_EQ(api.VantDriverDeInit(), 0);
    ASSERT_TRUE(fs::exists(data / "LogFiles" / "VantOrvan_Dev.log"));
    const std::string log = DevLog();
    // The readers ran: each board's acquisition and channel sections.
    EXPECT_NE(log.find("ProcessBoardListing_Merge"), std::string::npos);
    for (const char* failure : kReaderFailureRecords)
        EXPECT_EQ(log.find(failure), std::string::npos) << failure;
}

// The template files of the built listing archive all load at the start:
// the parser manager logs a file it cannot extract or that yields no
// template.
TEST_F(DemoBoardsTest, TheArchivesTemplateFilesLoad)
{
    VerboseDevLog();
    int count = 0;
    ASSERT_EQ(api.VantDriverInit(&count), 0);
    EXPECT_EQ(api.VantDriverDeInit(), 0);
    const std::string log = DevLog();
    ASSERT_NE(log.find("ProcessBoardListing_Merge"), std::string::npos) << "the log takes level-4 records";
    EXPECT_EQ(log.find("Error extracting TemplateFile "), std::string::npos);
    EXPECT_EQ(log.find("Error Loading TemplateFile "), std::string::npos);
    EXPECT_EQ(log.find("Template file refused"), std::string::npos);
}

TEST_F(DemoBoardsTest, AnalogInputModeAndUsedTakeTheirDocumentsValues)
{
    ASSERT_NO_FATAL_FAILURE(StartDemo());
    // The boards of the demo that have analog inputs.
    for (int b = 0; b < 3; ++b) {
        SCOPED_TRACE(kDemoBoards[b].name);
        const std::string board = "BoardId" + std::to_string(b);
        api.VantSetParam_i32(b, kOpenBoard, 0);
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
    ASSERT_NO_FATAL_FAILURE(StartDemo());
    for (int b = 0; b < kDemoBoardCount; ++b) {
        SCOPED_TRACE(kDemoBoards[b].name);
        api.VantSetParam_i32(b, kOpenBoard, 0);
        EXPECT_EQ(api.VantSetParam_i32(b, kUpdateCan, 100000), 0);
        EXPECT_EQ(api.VantSetParam_i32(b, kUpdateUart, 100000), 0);
        if (kDemoBoards[b].ai > 0)
            continue;
        // The boards without analog inputs: of the channel updates only the
        // analog reference's can fail, so the update of all channels, and
        // the close that runs it, answer what that one answers.
        const int reference = api.VantSetParam_i32(b, kUpdateAref, 100000);
        EXPECT_EQ(api.VantSetParam_i32(b, kUpdateChannels, 0), reference);
        EXPECT_EQ(api.VantSetParam_i32(b, kCloseBoard, 0), reference);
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

namespace {

// The raw I2C items of one board: a register written and read back on a bus.
class I2CItems {
public:
    I2CItems(VtpxiApi& api, int board) : m_api(api), m_target("BoardId" + std::to_string(board) + "/I2C") {}

    int Set(const char* item, const std::string& value)
    {
        return m_api.VantSetParamStruct_str(m_target.c_str(), item, value.c_str());
    }
    // One byte read after a repeated start with the read address.
    std::string ReadByte(const std::string& readAddress)
    {
        EXPECT_EQ(Set("ctrlnostop", readAddress), 0);
        char text[64] = {};
        EXPECT_EQ(m_api.VantGetParamStruct_str(m_target.c_str(), "bytestop", text, sizeof text), 0);
        return text;
    }

private:
    VtpxiApi& m_api;
    std::string m_target;
};

} // namespace

// Each chip family of the models answers where the board's model puts it,
// on boards the start set up from their EEPROM documents: the expanders of
// the channel buses (3120-LV), the one expander (5202-dLV), the 1-Wire
// master with the channel module's TEDS chip and the multiplexer (5220-POWER)
// and the 1-Wire master of each of the eight channel buses (7402-MULTI,
// added to the demo for this test).
// A missing chip would read 00.
TEST_F(DemoBoardsTest, TheChipsOfEachModelAnswerOnTheirBuses)
{
    std::string config = ReadText(ORVAN_DEMO_CONFIG);
    const size_t end = config.find("</SimulatedBoards>");
    ASSERT_NE(end, std::string::npos);
    config.insert(end, "<ID7><KEY BaseModel=\"0x02000003\" BaseVersion=\"0x00100\" ConModel=\"0x04000001\" "
                       "ConVersion=\"0x00100\"/><EncNumber>0</EncNumber><SlotNumber>9</SlotNumber>"
                       "<SerialNumber>0x10000008</SerialNumber></ID7>");
    WriteConfig(config);
    int count = 0;
    ASSERT_EQ(api.VantDriverInit(&count), 0);
    ASSERT_EQ(count, -8);
    // The items need open boards; the open of the 7402-MULTI is not asked
    // here, its chips are there from the start.
    for (int b : {0, 1, 2})
        ASSERT_EQ(api.VantSetParam_i32(b, kOpenBoard, 0), 0) << b;
    api.VantSetParam_i32(7, kOpenBoard, 0);

    // I/O expander at 0x22: configuration port 0 written, read back.
    const auto expander = [&](int board, const char* bus) {
        SCOPED_TRACE(std::string("expander on bus ") + bus + " of board " + std::to_string(board));
        I2CItems i2c(api, board);
        ASSERT_EQ(i2c.Set("i2cchannel", bus), 0);
        ASSERT_EQ(i2c.Set("ctrlwordstop", "44 0CA5"), 0);
        ASSERT_EQ(i2c.Set("ctrlbytenostop", "44 0C"), 0);
        EXPECT_EQ(i2c.ReadByte("45"), "A5");
    };
    for (const char* bus : {"00010000", "00020000", "00040000", "00080000", "00100000", "00200000"})
        expander(0, bus);
    expander(2, "00010000");

    // 1-Wire master at 0x18: configuration written, read back; on the power
    // board a 1-Wire reset on channel 0 finds the module's TEDS chip.
    const auto oneWireMaster = [&](int board, const char* bus, bool presence) {
        SCOPED_TRACE(std::string("1-Wire master on bus ") + bus + " of board " + std::to_string(board));
        I2CItems i2c(api, board);
        ASSERT_EQ(i2c.Set("i2cchannel", bus), 0);
        ASSERT_EQ(i2c.Set("ctrlwordstop", "30 D2E1"), 0);
        EXPECT_EQ(i2c.ReadByte("31"), "01");
        if (presence) {
            ASSERT_EQ(i2c.Set("ctrlwordstop", "30 C3F0"), 0);
            ASSERT_EQ(i2c.Set("ctrlbytestop", "30 B4"), 0);
            const std::string status = i2c.ReadByte("31");
            ASSERT_FALSE(status.empty());
            EXPECT_NE(std::stoul(status, nullptr, 16) & 0x02u, 0u) << "presence pulse, status " << status;
        }
    };
    oneWireMaster(1, "00010000", true);
    for (const char* bus :
         {"00010000", "00020000", "00040000", "00080000", "00100000", "00200000", "00400000", "00800000"})
        oneWireMaster(7, bus, false);

    // Multiplexer at 0x70 on bus 4 of the power board: control register.
    I2CItems mux(api, 1);
    ASSERT_EQ(mux.Set("i2cchannel", "00040000"), 0);
    ASSERT_EQ(mux.Set("ctrlbytestop", "E0 05"), 0);
    EXPECT_EQ(mux.ReadByte("E1"), "05");
    EXPECT_EQ(api.VantDriverDeInit(), 0);
}

// The simulated system describes one chip of a board: the clock synthesiser
// every board has, the expander of the dLV board's model; an address or a bus
// without a chip answers 100010.
TEST_F(DemoBoardsTest, TheSimulatedSystemDescribesABoardsChip)
{
    int count = 0;
    ASSERT_EQ(api.VantDriverInit(&count), 0);
    const struct {
        const char* query;
        int rc;
        const char* part;
    } cases[] = {
        {"<q board=\"0\" address=\"0x69\" clock=\"0x1000000\"/>", 0, "PartNumber=\"CY22150\""},
        {"<q board=\"2\" address=\"0x22\" clock=\"0x10000\"/>", 0, "TCA6424"},
        {"<q board=\"0\" address=\"0x69\" clock=\"0x10000\"/>", 100010, nullptr},
        {"<q board=\"0\" address=\"0x68\" clock=\"0x1000000\"/>", 100010, nullptr},
        {"<q board=\"9\" address=\"0x69\" clock=\"0x1000000\"/>", 100010, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        int rc = -1;
        const std::string text = Get("driver/api/OrvanSystemSim", c.query, rc);
        EXPECT_EQ(rc, c.rc);
        if (c.part) {
            EXPECT_NE(text.find(c.part), std::string::npos) << text;
            int length = 0;
            EXPECT_EQ(api.VantGetParamStruct_strLEN("driver/api/OrvanSystemSim", c.query, &length), 0);
            EXPECT_EQ(length, static_cast<int>(text.size()));
        } else {
            EXPECT_EQ(text, "");
        }
    }
    int rc = -1;
    EXPECT_NE(Get("driver/api/OrvanSystemSim", cases[0].query, rc).find("<ReferenceFrequency Unit=\"Hz\">12800000<"),
              std::string::npos);
    EXPECT_EQ(api.VantDriverDeInit(), 0);
}

// With every channel family's hardware update in place, each update, the
// reset and the close of every demo board answer 0.
TEST_F(DemoBoardsTest, EveryUpdateResetAndCloseOfTheDemoBoardsAnswers0)
{
    ASSERT_NO_FATAL_FAILURE(StartDemo());
    const struct {
        int command, value;
        const char* what;
    } steps[] = {
        {16, 0, "CMD_UPDATE_PARAM_ALL"},        {18, 0, "CMD_UPDATE_PARAM_CHN_ALL"},
        {23, 100000, "CMD_UPDATE_PARAM_AI"},    {51, 100000, "CMD_UPDATE_PARAM_AREF"},
        {27, 100000, "CMD_UPDATE_PARAM_CAN"},   {82, 100000, "CMD_UPDATE_PARAM_UART"},
        {3, 0, "CMD_RESET_BOARD"},              {2, 0, "CMD_CLOSE_BOARD"},
    };
    for (int b = 0; b < kDemoBoardCount; ++b) {
        SCOPED_TRACE(kDemoBoards[b].name);
        ASSERT_EQ(api.VantSetParam_i32(b, kOpenBoard, 0), 0);
        for (const auto& s : steps)
            EXPECT_EQ(api.VantSetParam_i32(b, s.command, s.value), 0) << s.what;
    }
    EXPECT_EQ(api.VantDriverDeInit(), 0);
}

// Each demo board runs the revision the firmware listing recommends for its
// model (the configuration's "FWRevision"): its check answers 0 and names
// that revision as installed and latest. An update on the simulator writes
// nothing and answers 0.
TEST_F(DemoBoardsTest, EveryBoardRunsTheFirmwareTheListingRecommends)
{
    ASSERT_NO_FATAL_FAILURE(StartDemo());
    const char* const revisions[kDemoBoardCount] = {"0111", "0120", "0202", "0102", "0103", "0104", "0105"};
    for (int b = 0; b < kDemoBoardCount; ++b) {
        SCOPED_TRACE(kDemoBoards[b].name);
        ASSERT_EQ(api.VantSetParam_i32(b, kOpenBoard, 0), 0);
        const std::string target = "BoardId" + std::to_string(b) + "/Base";
        char check[1024] = {};
        EXPECT_EQ(api.VantGetParamStruct_str(target.c_str(), "FWCheck", check, sizeof check), 0);
        const std::string text = check;
        EXPECT_NE(text.find(std::string("InstalledVersion=\"") + revisions[b] + "\" LatestVersion=\"" + revisions[b] + "\""),
                  std::string::npos)
            << text;
        EXPECT_EQ(api.VantSetParamStruct_str(target.c_str(), "FWUpdate", ""), 0);
    }
    EXPECT_EQ(api.VantDriverDeInit(), 0);
}
