/*
 * Feeds lines of simulated CAN data to the parser, sets up a simulated board from its features
 * record, and takes the lock file of the start step in different data folders. The parser cases
 * need no environment: text goes through an in-memory stream and the frames are compared one by
 * one. The other two tests run on the managers' environment, with their files in its test folders.
 * The lock test also steers the log, since the warning it looks for is read from the developer log
 * after that log is shut down.
 */
#include "ApiMain.h"

#include "ApiErrorCodes.h"
#include "platform/paths.h"

#include "../../../tests/unit_support/managers_env.h"

#include <gmock/gmock.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// An expected frame. The size of data doubles as the expected length, so a line without data bytes
// is written with empty braces.
struct Frame {
    uint32_t identifier;
    double timestamp;
    std::vector<uint8_t> data;
};

std::vector<SimulatedCanFrame> ReadFrames(const std::string& text)
{
    std::vector<SimulatedCanFrame> frames;
    // The const_cast is needed because fmemopen takes a plain void pointer; mode "r" means the
    // text is not written through it.
    std::FILE* file = fmemopen(const_cast<char*>(text.data()), text.size(), "r");
    EXPECT_NE(file, nullptr);
    if (!file)
        return frames;
    ReadSimulatedCanFrames(file, frames);
    std::fclose(file);
    return frames;
}

// The sizes are asserted before anything is indexed. A failed ASSERT leaves only this helper, so
// the caller's loop still runs its remaining cases.
void ExpectFrames(const std::vector<SimulatedCanFrame>& frames, const std::vector<Frame>& expected,
                  const std::string& text)
{
    ASSERT_EQ(frames.size(), expected.size()) << text;
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(frames[i].identifier, expected[i].identifier) << text;
        EXPECT_DOUBLE_EQ(frames[i].timestamp, expected[i].timestamp) << text;
        ASSERT_EQ(frames[i].length, expected[i].data.size()) << text;
        // Bytes past the length have to be zero as well: with the data {1, 2}, places 2 to 7 are
        // compared with 0.
        for (size_t b = 0; b < 8; ++b)
            EXPECT_EQ(frames[i].data[b], b < expected[i].data.size() ? expected[i].data[b] : 0) << text;
    }
}

using SimulatedBoardTest = ManagersTest;

// The lock step of the start with the logs writing synchronously into the
// data folder in use, the machine-wide folder replaced by one of the test's.
class ExclusiveAccessTest : public ManagersTest {
protected:
    void SetUp() override
    {
        ManagersTest::SetUp();
        m_type = LogGetType();
        // The log is stopped here so that a test can choose type and threshold before it starts
        // the log itself.
        LogShutdown();
    }

    void TearDown() override
    {
        // Repeats the release and the log shutdown of the test body, because a failed ASSERT there
        // leaves the test before it reaches them.
        ReleaseExclusiveAccess();
        LogShutdown();
        LogSetType(m_type);
        platform::SetMachineDocumentsFolder("");
        ManagersTest::TearDown();
    }

private:
    int32_t m_type = LOG_TYPE_NORMAL;
};

} // namespace

// The long line shows where the split falls: "200", TAB, "3.5" and TAB are 8 characters, and 120
// zeros and the "1" bring them to 129. What follows, starting at "300", is read as the next line.
// The identifier 100000000 is refused as hexadecimal, being one more than 32 bits can hold.
TEST(SimulatedCanDataTest, LinesAndTheirFrames)
{
    const struct {
        std::string text;
        std::vector<Frame> frames;
    } cases[] = {
        {"123\t0,5\t01\t02\n", {{0x123, 0.5, {1, 2}}}},
        // A one-character or empty field before a TAB drops the line.
        {"123\t0,5\t1\t02\n", {}},
        {"123\t0,5\t\t02\n", {}},
        {"7\t1.0\t01\n", {}},
        // The last field may be short; CR LF line ends are accepted.
        {"7FF\t1.25\t2\r\n", {{0x7FF, 1.25, {2}}}},
        // Only an identifier: dropped; identifier and time: no data bytes.
        {"123\n", {}},
        {"1AB\t12.5\n", {{0x1AB, 12.5, {}}}},
        // At most eight data bytes; the rest of the line is ignored. Bytes
        // keep their low 8 bits.
        {"100\t2.0\t01\t02\t03\t04\t05\t06\t07\t1FF\tzz\t0A\n", {{0x100, 2.0, {1, 2, 3, 4, 5, 6, 7, 0xFF}}}},
        // Fields that do not parse.
        {"xyz\t1.0\t01\n", {}},
        {"100\tabc\t01\n", {}},
        {"100\t1.0\t0g\n", {}},
        {"-10\t1.0\t01\n", {}},
        {"100000000\t1.0\t01\n", {}},
        {"\n\n", {}},
        // Lines are kept in file order.
        {"10\t0.1\t11\n20\t0.2\t22\nbad\n30\t0.3\t33", {{0x10, 0.1, {0x11}}, {0x20, 0.2, {0x22}}, {0x30, 0.3, {0x33}}}},
        // A line longer than 129 characters goes on as a line of its own.
        {"200\t3.5\t" + std::string(120, '0') + "1" + "300\t4.0\t05\n", {{0x200, 3.5, {1}}, {0x300, 4.0, {5}}}},
    };
    for (const auto& c : cases)
        ExpectFrames(ReadFrames(c.text), c.frames, c.text);
}

TEST_F(SimulatedBoardTest, RecordFromTheFeaturesRecord)
{
    // The unreadable line stands between two good ones, so the count of two frames further down
    // also proves that reading goes on after it.
    WriteFile(dataFolder / "frames.txt", "123\t0,5\t01\t02\nbad line\n456\t1.5\n");
    BoardFeatures& features = *GetBoardFeatures(1);
    std::strcpy(features.identity.boardName, "Unknown Simulated");
    features.identity.baseModelId = 0x3100;
    features.identity.baseSerialNumber = 77;
    features.featureWords[4] = 9;
    features.slotNumber = 5;
    features.enclosureNumber = 2;
    std::strcpy(features.canDataFile, "frames.txt");
    // Four old frames and some frame memory are put in place beforehand. The checks below then
    // show that the setup replaces the frames instead of adding to them, and gives the memory
    // back.
    features.simulatedCanFrames.resize(4);
    OrvanBoardMgr::Instance().getBoardAt(1)->getCanBackend().frameMemory().allocate(orvan::kCanFrameWords, 2);

    SetupSimulatedBoard(1);
    const BOARD_PROP& record = BoardProps[1];
    EXPECT_STREQ(record.identity.boardName, "Unknown Simulated");
    EXPECT_EQ(record.identity.baseModelId, 0x3100);
    EXPECT_EQ(record.identity.baseSerialNumber, 77u);
    EXPECT_EQ(record.featureWords[4], 9u);
    EXPECT_EQ(record.slot, 5);
    EXPECT_EQ(record.enclosure, 2);
    EXPECT_EQ(record.state.deviceAssigned, 1);
    EXPECT_EQ(record.channelAvailability, 1u);
    EXPECT_EQ(record.handle, 2u);
    EXPECT_TRUE(features.canDataLoaded);
    ASSERT_EQ(features.simulatedCanFrames.size(), 2u);
    EXPECT_EQ(features.simulatedCanFrames[1].identifier, 0x456u);
    EXPECT_EQ(OrvanBoardMgr::Instance().getBoardAt(1)->getCanBackend().frameMemory().data(), nullptr);

    // A file that is in neither folder leaves the mark cleared.
    std::strcpy(features.canDataFile, "missing.txt");
    // The second run starts with the two frames of the first one still loaded, so the empty list
    // shows that they are dropped even when no new file is found.
    SetupSimulatedBoard(1);
    EXPECT_FALSE(features.canDataLoaded);
    EXPECT_TRUE(features.simulatedCanFrames.empty());

    // Numbers outside the records are ignored.
    SetupSimulatedBoard(-1);
    // Nothing is compared after these calls; they only have to return.
    SetupSimulatedBoard(129);
}

TEST_F(ExclusiveAccessTest, APerUserDataFolderIsReportedAsAWarning)
{
    const std::filesystem::path user = root / "user";
    const std::filesystem::path machine = root / "machine";
    const std::filesystem::path blocked = root / "blocked";
    // A regular file at the machine folder's path keeps directories from being created below it,
    // which forces the fall back to the user's folder.
    WriteFile(blocked, "a file in the way");
    const struct {
        const char* name;
        std::filesystem::path machineFolder;
        std::filesystem::path expected;
        bool warned;
    } cases[] = {
        {"machine folder usable", machine, machine, false},
        {"machine folder blocked", blocked, user, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetEnv("ORVAN_COMMON_DOCUMENTS", nullptr);
        // Keeps the per-user folder below the test's root instead of the real home directory.
        SetEnv("XDG_DATA_HOME", user.c_str());
        platform::SetMachineDocumentsFolder(c.machineFolder.string());
        LogSetType(LOG_TYPE_FAILSAFE);
        LogThreshold = LOG_DEVELOPER_DEBUG;
        LogStartup();
        // The name is fetched while the log is running, because the file is read only after the
        // shutdown.
        const std::string log = LogGetDevLogFile();

        ASSERT_EQ(AcquireExclusiveAccess(), ERR_NONE);
        const std::filesystem::path data = c.expected / "Vantelis" / "Orvan";
        EXPECT_EQ(ReadFile(data / "_VantelisOrvanAPI.lock_file").size(), 11u);
        ReleaseExclusiveAccess();
        LogShutdown();

        // rfind with position 0 tests for a prefix: the folder and the start of the name must
        // match, the rest of the name is left open.
        EXPECT_EQ(log.rfind((data / "LogFiles").string() + "/DevLog(", 0), 0u) << log;
        const std::string warning = " *W* AcquireExclusiveAccess( std::string folder = '" + data.string() +
                                    "',):\n" + std::string(75, ' ') + "The machine-wide folder " +
                                    c.machineFolder.string() +
                                    " cannot be used: exclusive access holds only for this user\r\n";
        if (c.warned) {
            EXPECT_THAT(ReadFile(log), ::testing::HasSubstr(warning));
        } else {
            // Looks for two words instead of the whole warning, so that a differently worded one
            // would be noticed too.
            EXPECT_THAT(ReadFile(log), ::testing::Not(::testing::HasSubstr("exclusive access")));
        }
    }
}
