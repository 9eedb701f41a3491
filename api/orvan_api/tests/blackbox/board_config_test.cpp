// Board configurations through the exports, on the demo boards that open
// with their default configuration: a saved configuration brings changed
// settings back, the configuration saved at the close comes back after a
// reopen, and reading the default configuration leaves the settings alone.

#include "simulated_system.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A setting of a demo board and a value other than its default.
struct Change {
    int board;
    const char* target;
    const char* item;
    const char* value;
};
constexpr Change kChanges[] = {
    {3, "BoardId3/Discret5", "Used", "True"},
    {3, "BoardId3/BoardCNT0", "Used", "True"},
    {4, "BoardId4/CNT2", "Used", "True"},
    {4, "BoardId4/CNT2", "UsedSub", "True"},
};
constexpr int kBoards[] = {3, 4};

class BoardConfigTest : public DemoSystemTest {
protected:
    void SetUp() override
    {
        DemoSystemTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(StartDemo());
        for (const int board : kBoards)
            ASSERT_NO_FATAL_FAILURE(OpenBoard(board));
    }

    static std::string Board(int board) { return "BoardId" + std::to_string(board); }

    void ChangeSettings(int board)
    {
        for (const Change& change : kChanges)
            if (change.board == board) {
                ASSERT_EQ(api.VantSetParamStruct_str(change.target, change.item, change.value), 0)
                    << change.target << " " << change.item;
                EXPECT_EQ(Read(change.target, change.item), change.value);
            }
    }
};

} // namespace

TEST_F(BoardConfigTest, ASavedConfigurationBringsChangedSettingsBack)
{
    for (const int board : kBoards) {
        SCOPED_TRACE(board);
        const std::string saved = Read(Board(board), "config");
        ASSERT_NE(saved.find("<Configuration>"), std::string::npos) << saved;
        ChangeSettings(board);
        const std::string changed = Read(Board(board), "config");
        EXPECT_NE(changed, saved);
        EXPECT_EQ(api.VantSetParamStruct_str(Board(board).c_str(), "config", saved.c_str()), 0);
        EXPECT_EQ(Read(Board(board), "config"), saved);
    }
}

TEST_F(BoardConfigTest, ClosingAConfiguredBoardSavesItsConfiguration)
{
    int rc = 0;
    EXPECT_EQ(Get("BoardId3", "lastconfig", rc), "");
    EXPECT_EQ(rc, -400000);
    // The reset loads the board's defaults; the close then saves the
    // configuration. (Both answer the result of writing every setting to
    // the hardware, which is not checked here.)
    api.VantSetParam_i32(3, kResetBoard, 0);
    api.VantSetParam_i32(3, kCloseBoard, 0);
    EXPECT_TRUE(fs::exists(data / "SystemXML" / "Board3_Config.XML"));
    EXPECT_EQ(Get("BoardId3", "boardname", rc), "");
    EXPECT_EQ(rc, 261);
}

TEST_F(BoardConfigTest, TheConfigurationSavedAtTheCloseComesBackAfterAReopen)
{
    for (const int board : kBoards) {
        SCOPED_TRACE(board);
        api.VantSetParam_i32(board, kResetBoard, 0);
        const std::string defaults = Read(Board(board), "config");
        ChangeSettings(board);
        const std::string changed = Read(Board(board), "config");
        ASSERT_NE(changed, defaults);
        api.VantSetParam_i32(board, kCloseBoard, 0);
        ASSERT_EQ(api.VantSetParam_i32(board, kOpenBoard, 0), 0);
        // The open starts from the defaults; the file saved at the close
        // brings the changed settings back.
        EXPECT_EQ(Read(Board(board), "config"), defaults);
        const fs::path saved = data / "SystemXML" / ("Board" + std::to_string(board) + "_Config.XML");
        ASSERT_TRUE(fs::exists(saved));
        // "lastconfig" finds the file of this board's model and applies it.
        EXPECT_NE(Read(Board(board), "lastconfig").find("<Configuration>"), std::string::npos);
        EXPECT_EQ(api.VantSetParamStruct_str(Board(board).c_str(), "lastconfig", ""), 0);
        EXPECT_EQ(Read(Board(board), "config"), changed);
        // So does the file applied by its name.
        api.VantSetParam_i32(board, kResetBoard, 0);
        EXPECT_EQ(api.VantSetParamStruct_str(Board(board).c_str(), "configfile", saved.c_str()), 0);
        EXPECT_EQ(Read(Board(board), "config"), changed);
        // A file saved for another model is not this board's.
        std::string text;
        {
            std::ifstream in(saved);
            text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        const size_t name = text.find("<BoardName>");
        ASSERT_NE(name, std::string::npos);
        text.insert(name + std::strlen("<BoardName>"), "OTHER-");
        std::ofstream(saved) << text;
        int rc = 0;
        EXPECT_EQ(Get(Board(board), "lastconfig", rc), "");
        EXPECT_EQ(rc, -400000);
    }
}

TEST_F(BoardConfigTest, ReadingTheDefaultConfigurationLeavesTheSettingsAlone)
{
    for (const int board : kBoards) {
        SCOPED_TRACE(board);
        const std::string opened = Read(Board(board), "config");
        ChangeSettings(board);
        const std::string changed = Read(Board(board), "config");
        const std::string defaults = Read(Board(board), "defaultconfig");
        EXPECT_EQ(Read(Board(board), "config"), changed);
        // Writing it applies the defaults to the settings.
        EXPECT_EQ(api.VantSetParamStruct_str(Board(board).c_str(), "defaultconfig", ""), 0);
        EXPECT_EQ(Read(Board(board), "config"), opened);
        // The answer is what a reset gives the board.
        ChangeSettings(board);
        api.VantSetParam_i32(board, kResetBoard, 0);
        EXPECT_EQ(Read(Board(board), "config"), defaults);
    }
}

TEST_F(BoardConfigTest, AResetGivesABoardWithoutAnalogInputsABlockSize)
{
    const struct {
        int before;
        int after;
    } cases[] = {{0, 100}, {64, 64}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.before);
        ASSERT_EQ(api.VantSetParam_i32(3, kBlockSize, c.before), 0);
        api.VantSetParam_i32(3, kResetBoard, 0);
        int value = -1;
        ASSERT_EQ(api.VantGetParam_i32(3, kBlockSize, &value), 0);
        EXPECT_EQ(value, c.after);
        // The acquisition defaults have given the block count its own default.
        ASSERT_EQ(api.VantGetParam_i32(3, kBlockCount, &value), 0);
        EXPECT_EQ(value, 1000);
    }
}

namespace {

// The demo system with the developer log at its most verbose level, written
// as each record comes.
class BoardResetClearOutTest : public SimulatedSystemTest {
protected:
    void SetUp() override
    {
        SimulatedSystemTest::SetUp();
        WriteConfig(WithVerboseDevLog(ReadText(ORVAN_DEMO_CONFIG)));
    }
};

} // namespace

// The reset of a board with analog inputs runs its clear-out on a saved copy
// of the settings: the clear-out's role, edges, rate, channels and ring sizes
// are set after the reset's own defaults, and the saved settings come back
// afterwards (the ring sizes stay the clear-out's).
TEST_F(BoardResetClearOutTest, TheClearOutRunsOnASavedCopyOfTheSettings)
{
    StartDemo({0});  // ORVAN-3120-LV, six analog inputs
    const std::string defaults = Read("BoardId0", "defaultconfig");
    const struct {
        const char* target;
        const char* item;
        const char* clearOut;
    } settings[] = {
        {"BoardId0/AcqProp", "OperationMode", "Slave"}, {"BoardId0/AcqProp", "ExtClk", "False"},
        {"BoardId0/AcqProp", "ExtTrigger", "False"},    {"BoardId0/AcqProp", "SampleRate", "50000"},
        {"BoardId0/AI0", "Used", "True"},
    };
    std::vector<std::string> before;
    for (const auto& s : settings)
        before.push_back(Read(s.target, s.item));
    // The demo board's defaults differ from the clear-out where it matters.
    EXPECT_NE(before[0], "Slave");
    EXPECT_NE(before[3], "50000");
    EXPECT_EQ(before[4], "False");
    ASSERT_EQ(api.VantSetParamStruct_str("BoardId0/AcqProp", "SampleRate", "2000"), 0);

    // The reset's answer carries the analog inputs' update, whose
    // calibration scaling is not there yet; the reset runs through.
    api.VantSetParam_i32(0, kResetBoard, 0);
    for (size_t i = 0; i < std::size(settings); ++i)
        EXPECT_EQ(Read(settings[i].target, settings[i].item), before[i]) << settings[i].item;
    EXPECT_EQ(Read("BoardId0", "config"), defaults);
    int value = -1;
    ASSERT_EQ(api.VantGetParam_i32(0, kBlockSize, &value), 0);
    EXPECT_EQ(value, 1000);
    ASSERT_EQ(api.VantGetParam_i32(0, kBlockCount, &value), 0);
    EXPECT_EQ(value, 200);
    ASSERT_EQ(api.VantDriverDeInit(), 0);

    // The developer log shows the clear-out's settings in their order,
    // between the reset's call and the saved settings' return.
    const std::string log = DevLog();
    size_t at = log.find("CMD_RESET_BOARD (0x00000003)");
    ASSERT_NE(at, std::string::npos);
    std::vector<std::string> steps;
    for (const auto& s : {settings[0], settings[1], settings[2], settings[3]})
        steps.push_back(std::string("Target = '") + s.target + "', std::string Item = '" + s.item +
                        "', std::string Var = '" + s.clearOut + "'");
    steps.push_back("Target = 'BoardId0/AIAll', std::string Item = 'Used', std::string Var = 'True'");
    steps.push_back("CMD_BUFFER_BLOCK_SIZE (0x00000102),  int nVal = 1000,");
    steps.push_back("CMD_BUFFER_BLOCK_COUNT (0x00000107),  int nVal = 200,");
    steps.push_back("PopBoardConfig(");
    for (const std::string& step : steps) {
        const size_t next = log.find(step, at);
        ASSERT_NE(next, std::string::npos) << step;
        at = next;
    }
}
