// The balance checks of the demo system as a client sees them: the
// amplifier balance check of the idle 3120-LV runs to its end inside the
// item call, reports one "Check" per channel whose offsets are the
// simulated shorted inputs' offsets, stores them as the board's
// self-calibration and writes them to the EEPROM, from where a restart
// reads them back; a sensor balance check in the background of a running
// board answers at once and reports while the client frees samples.

#include "simulated_system.h"

#include <pugixml.hpp>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>
#include <thread>

namespace {
constexpr int kBoard = 0;
constexpr int kChannels = 6;

// The simulated shorted inputs (docs/catalogue.md): a fraction of the range
// per board, channel and range index; board 0 channel 5 at 3 %.
double ShortOffset(int board, int channel, int rangeIndex)
{
    if (board == 0 && channel == 5)
        return 0.03;
    return ((board * 5 + channel * 3 + rangeIndex * 7) % 15 - 7) * 0.001;
}

const double kRanges[] = {10.0, 1.0, 0.1};
const char* const kRangeTexts[] = {"10 V", "1 V", "0.1 V"};

class DemoBalanceTest : public DemoSystemTest {
protected:
    void SetUp() override
    {
        DemoSystemTest::SetUp();
        UseFaultyShortedInputOnBoard0();
        StartDemo({kBoard});
    }
};

TEST_F(DemoBalanceTest, AmplifierCheckOfTheIdleBoardStoresTheShortedOffsets)
{
    const std::string initialSelfCal = Read("BoardId0", "baseeepromselfcal");
    // Another thread of the client polls the board while the check pumps it
    // under the API lock (the polls take no lock).
    std::atomic<bool> checking{true};
    std::thread poller([this, &checking] {
        while (checking) {
            int value = 0;
            api.VantGetParam_i32(kBoard, kAvailableSamples, &value);
            api.VantGetParam_i32(kBoard, kAcqState, &value);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    const int rc = api.VantSetParamStruct_str("BoardId0/AIAll", "amplifieroffset", "200 ms");
    checking = false;
    poller.join();
    ASSERT_EQ(rc, 0);
    pugi::xml_document answer;
    ASSERT_TRUE(answer.load_string(Read("BoardId0/AIAll", "amplifieroffset").c_str()));
    const pugi::xml_node board = answer.child("AmplifierOffset").child("BoardId0");
    ASSERT_TRUE(board) << "finished: one element per board";
    EXPECT_STREQ(board.attribute("ID").value(), "BoardId0");
    EXPECT_STREQ(board.attribute("SerialNumber").value(), "10000001") << "the serial the other checks show";
    EXPECT_STREQ(board.attribute("Passed").value(), "False") << "channel 5 lies beyond its limit";
    int checks = 0;
    for (const pugi::xml_node check : board.children("Check")) {
        const int channel = std::atoi(check.attribute("Target").value() + 2);
        EXPECT_STREQ(check.attribute("Type").value(), "Amplifier Balance Test");
        EXPECT_STREQ(check.child_value("Averaging"), "200msec");
        for (int r = 0; r < 3; ++r) {
            const pugi::xml_node test = check.child(("ID" + std::to_string(r)).c_str());
            ASSERT_TRUE(test) << channel << " " << r;
            EXPECT_STREQ(test.attribute("Range").value(), kRangeTexts[r]);
            EXPECT_STREQ(test.attribute("Coupling").value(), "DC") << "the 3120-LV has no AC coupling";
            const double expected = ShortOffset(kBoard, channel, r) * kRanges[r];
            const double measured = std::atof(test.child_value("Offset"));
            EXPECT_NEAR(measured, expected, 2e-4 * kRanges[r]) << channel << " " << r;
            EXPECT_STREQ(test.attribute("Passed").value(), channel == 5 ? "OverLimit" : "True") << channel;
        }
        EXPECT_STREQ(check.attribute("Passed").value(), channel == 5 ? "False" : "True") << channel;
        ++checks;
    }
    EXPECT_EQ(checks, kChannels);

    // The measured offsets are the board's self-calibration, also after a
    // restart (read back from the EEPROM).
    const std::string selfCal = Read("BoardId0", "baseeepromselfcal");
    EXPECT_NE(selfCal, initialSelfCal) << "the measured offsets were written";
    api.VantDriverDeInit();
    StartDemo({kBoard});
    EXPECT_EQ(WithoutSource(Read("BoardId0", "baseeepromselfcal")), WithoutSource(selfCal));
}

// One channel of the 5202-dLV alone: its scan is one 24-bit sample in a
// 4-byte word, and the check walks the ring with that stride (with the
// 3 bytes of the sample it read other samples: 1.7 V, "OverLimit").
TEST_F(DemoBalanceTest, AmplifierCheckOfOneChannelOfThe5202dLVMeasuresItsShortedInput)
{
    constexpr int kDlv = 2;
    ASSERT_NO_FATAL_FAILURE(OpenBoard(kDlv));
    ASSERT_EQ(api.VantSetParamStruct_str("BoardId2/AI0", "amplifieroffset", "200 ms"), 0);
    pugi::xml_document answer;
    ASSERT_TRUE(answer.load_string(Read("BoardId2/AI0", "amplifieroffset").c_str()));
    const pugi::xml_node test = answer.child("AmplifierOffset").child("BoardId2").child("Check").child("ID0");
    ASSERT_TRUE(test) << Read("BoardId2/AI0", "amplifieroffset");
    EXPECT_STREQ(test.attribute("Range").value(), "10 V");
    EXPECT_NEAR(std::atof(test.child_value("Offset")), ShortOffset(kDlv, 0, 0) * 10.0, 2e-3);
    EXPECT_STREQ(test.attribute("Passed").value(), "True");
}

TEST_F(DemoBalanceTest, ASecondCheckWhileOneRunsInTheBackgroundIsRefused)
{
    StartAiAcquisition(kBoard);
    ASSERT_EQ(api.VantSetParamStruct_str("BoardId0/AIAll", "amplifieroffset", "200 ms"), 0) << "answers at once";
    EXPECT_EQ(api.VantSetParamStruct_str("BoardId0/AIAll", "sensoroffset", "200 ms"), 514);

    pugi::xml_document running;
    ASSERT_TRUE(running.load_string(Read("BoardId0/AIAll", "amplifieroffset").c_str()));
    EXPECT_STREQ(running.child("AmplifierOffset").attribute("TestCount").value(), "3");
    EXPECT_STREQ(running.child("AmplifierOffset").attribute("EstDuration").value(), "1800");

    // The client frees its samples; the check advances inside those calls.
    bool finished = false;
    ASSERT_NO_FATAL_FAILURE(FreeSamplesUntil(
        kBoard,
        [this] {
            pugi::xml_document now;
            now.load_string(Read("BoardId0/AIAll", "amplifieroffset").c_str());
            return static_cast<bool>(now.child("AmplifierOffset").child("BoardId0"));
        },
        finished));
    EXPECT_TRUE(finished) << Read("BoardId0/AIAll", "amplifieroffset");
    // The check restored the configuration; a new one may start.
    EXPECT_EQ(api.VantSetParam_i32(kBoard, kStopAcquisition, 0), 0);
}

TEST_F(DemoBalanceTest, StoppingTheBoardEndsABackgroundCheckWithItsConfigurationRestored)
{
    const std::string before = Read("BoardId0/AI0", "Mode");
    StartAiAcquisition(kBoard);
    ASSERT_EQ(api.VantSetParamStruct_str("BoardId0/AIAll", "amplifieroffset", "200 ms"), 0);
    EXPECT_EQ(Read("BoardId0/AI0", "Mode"), "Calibration") << "the first test is set up";
    EXPECT_EQ(api.VantSetParam_i32(kBoard, kStopAcquisition, 0), 0);
    EXPECT_EQ(Read("BoardId0/AI0", "Mode"), before);
    // No registration is left: a new check starts.
    EXPECT_EQ(api.VantSetParamStruct_str("BoardIdAll/AIAll", "amplifieroffset", "cancel"), 0);
}

} // namespace

namespace {

TEST_F(DemoBalanceTest, AnAveragingThatCannotStartAnswersItsCodeAndTheNextCheckRuns)
{
    const std::string mode = Read("BoardId0/AI0", "Mode");
    const std::string input = Read("BoardId0/AI0", "InputType");
    const std::string selfCal = Read("BoardId0", "baseeepromselfcal");
    // No block of samples to average in: the acquisition update refuses.
    EXPECT_GT(api.VantSetParamStruct_str("BoardId0/AIAll", "amplifieroffset", "0 ms"), 0);
    // Nothing of the check stays: the channels have their settings and
    // offsets, and no board is left registered.
    EXPECT_EQ(Read("BoardId0/AI0", "Mode"), mode);
    EXPECT_EQ(Read("BoardId0/AI0", "InputType"), input);
    EXPECT_EQ(WithoutSource(Read("BoardId0", "baseeepromselfcal")), WithoutSource(selfCal));
    ASSERT_EQ(api.VantSetParamStruct_str("BoardId0/AIAll", "amplifieroffset", "200 ms"), 0);
    pugi::xml_document answer;
    ASSERT_TRUE(answer.load_string(Read("BoardId0/AIAll", "amplifieroffset").c_str()));
    const pugi::xml_node board = answer.child("AmplifierOffset").child("BoardId0");
    ASSERT_TRUE(board);
    EXPECT_EQ(std::distance(board.children("Check").begin(), board.children("Check").end()), kChannels);
}

TEST_F(DemoBalanceTest, AnAveragingTimeWhoseSamplesDoNotFitIsRefusedBeforeAnyBoard)
{
    const std::string mode = Read("BoardId0/AI0", "Mode");
    // 100000 s at 30000 S/s is 3e9 samples per average: beyond the buffer commands.
    EXPECT_EQ(api.VantSetParamStruct_str("BoardId0/AIAll", "amplifieroffset", "100000 sec"), 771);
    EXPECT_EQ(Read("BoardId0/AI0", "Mode"), mode);
    EXPECT_EQ(api.VantSetParamStruct_str("BoardId0/AIAll", "amplifieroffset", "200 ms"), 0) << "nothing stays registered";
}

TEST_F(DemoBalanceTest, TheAllBoardsCancelPassesBoardsWithoutAnalogInputs)
{
    // Boards 1 to 5 of the demo system differ in their analog inputs; some
    // have none. A setting on every board's AI0 is still refused.
    EXPECT_EQ(api.VantSetParamStruct_str("BoardIdAll/AI0", "Used", "True"), 120012);
    EXPECT_EQ(api.VantSetParamStruct_str("BoardIdAll/AI0", "amplifieroffset", "Cancel"), 0);
    EXPECT_EQ(api.VantSetParamStruct_str("BoardIdAll/AI0", "sensoroffset", "cancel"), 0);
    // A cancel of one board is not the all-boards cancel.
    EXPECT_EQ(api.VantSetParamStruct_str("BoardId0/AI0", "amplifieroffset", "cancel"), 774);

    // It cancels a check running in the background of the client's run.
    const std::string before = Read("BoardId0/AI0", "Mode");
    StartAiAcquisition(kBoard);
    ASSERT_EQ(api.VantSetParamStruct_str("BoardId0/AIAll", "amplifieroffset", "200 ms"), 0);
    EXPECT_EQ(Read("BoardId0/AI0", "Mode"), "Calibration");
    EXPECT_EQ(api.VantSetParamStruct_str("BoardIdAll/AI0", "amplifieroffset", "cancel"), 0);
    EXPECT_EQ(Read("BoardId0/AI0", "Mode"), before);
    EXPECT_EQ(api.VantSetParamStruct_str("BoardId0/AIAll", "sensoroffset", "200 ms"), 0) << "none is left running";
    EXPECT_EQ(api.VantSetParam_i32(kBoard, kStopAcquisition, 0), 0);
}

// A check of 30 s per case running inside another thread's item call holds
// the API lock; the library's stop ends it at its next step, as a cancel:
// nothing was measured, so no offset reaches the EEPROM.
TEST_F(DemoBalanceTest, TheStopCancelsACheckThatRunsOnItsOwn)
{
    const std::string selfCal = Read("BoardId0", "baseeepromselfcal");
    const std::string mode = Read("BoardId0/AI0", "Mode");
    std::atomic<int> answer{-1};
    std::thread check(
        [this, &answer] { answer = api.VantSetParamStruct_str("BoardId0/AIAll", "amplifieroffset", "30 sec"); });
    // The check has started its board (the state poll takes no lock); the
    // wait is bounded far beyond the moment it takes.
    int state = 0;
    for (int i = 0; i < 1000 && state != 3; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        api.VantGetParam_i32(kBoard, kAcqState, &state);
    }
    EXPECT_EQ(state, 3) << "the check acquires";
    EXPECT_EQ(api.VantDriverDeInit(), 0);
    check.join();
    EXPECT_EQ(answer, 0);
    StartDemo({kBoard});
    EXPECT_EQ(WithoutSource(Read("BoardId0", "baseeepromselfcal")), WithoutSource(selfCal));
    EXPECT_EQ(Read("BoardId0/AI0", "Mode"), mode);
}

// A check in the background of the client's run ends with the stop as a
// cancel ends it: the boards' configurations are restored before they are
// saved at the close, so the next start finds the channels as they were.
TEST_F(DemoBalanceTest, TheStopEndsABackgroundCheck)
{
    const std::string selfCal = Read("BoardId0", "baseeepromselfcal");
    const std::string mode = Read("BoardId0/AI0", "Mode");
    const std::string input = Read("BoardId0/AI0", "InputType");
    StartAiAcquisition(kBoard);
    ASSERT_EQ(api.VantSetParamStruct_str("BoardId0/AIAll", "amplifieroffset", "30 sec"), 0);
    ASSERT_EQ(Read("BoardId0/AI0", "Mode"), "Calibration");
    EXPECT_EQ(api.VantDriverDeInit(), 0);
    StartDemo({kBoard});
    EXPECT_EQ(Read("BoardId0/AI0", "Mode"), mode);
    EXPECT_EQ(Read("BoardId0/AI0", "InputType"), input);
    EXPECT_EQ(WithoutSource(Read("BoardId0", "baseeepromselfcal")), WithoutSource(selfCal));
    EXPECT_EQ(api.VantSetParamStruct_str("BoardId0/AIAll", "sensoroffset", "200 ms"), 0) << "nothing left registered";
}

} // namespace
