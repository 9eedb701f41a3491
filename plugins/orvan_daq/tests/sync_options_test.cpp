// A board's synchronisation choices, their repair, following a master's
// settings, and the timing-state checks against the fake device API.

#include <gtest/gtest.h>

#include "SyncOptions.h"
#include "VantPxiNet_Load.h"
#include "orvan_test_support.h"
#include "platform/clock.h"

using namespace orvan;

namespace {

// A back-panel master offering every source and line.
void MakeFullMaster(TBoard& b)
{
    // Master and BackPanelMaster are set together here, but the tests clear them one at a time
    // because they govern different choices.
    b.BackPanelMaster = b.Master = true;
    // Spelling is mixed across these two lists, yet the expected choices read "GPS" and
    // "IrigA_DC": capabilities match regardless of case and the choices carry their own spelling.
    // "NoCode" adds no choice.
    b.TimeSources = {"gps", "PPS"};
    b.IrigOptions = {"CodeB_TTL", "codea_dc", "NoCode"};
    b.AuxSource = b.SyncIO = b.IrigIO = b.ExtSync00 = b.StarHubBoard = true;
}

TEST(SyncChoices, SyncInputsFollowRolesAndCapabilities)
{
    TBoard plain;
    MakeFullMaster(plain);
    // Master and every capability stay set, so losing the back-panel role alone reduces the inputs
    // to "System".
    plain.BackPanelMaster = false;
    TStringList list;
    SyncInChoices(plain, list);
    EXPECT_EQ(list, TStringList{"System"});

    TBoard master;
    MakeFullMaster(master);
    // The list still holds "System" from the first call; the exact comparison shows that the
    // function replaces the contents instead of appending.
    SyncInChoices(master, list);
    EXPECT_EQ(list, (TStringList{"System", "PPS", "GPS", "IrigB_TTL", "IrigA_DC", "Aux as Trigger", "Sync I/O",
                                 "IRIG as Trigger"}));

    // Without Master the two trigger inputs go, while the time sources and the sync line stay
    // because BackPanelMaster is still set.
    master.Master = false;
    SyncInChoices(master, list);
    EXPECT_EQ(list, (TStringList{"System", "PPS", "GPS", "IrigB_TTL", "IrigA_DC", "Sync I/O"}));
}

TEST(SyncChoices, SyncOutputsDependOnTheSyncInput)
{
    struct Case {
        const char* in;
        TStringList out;
    };
    // An output that would clash with the input is left out, for example "Sync I/O" when the sync
    // line is the input. An unknown input gives an empty list, without even "Disable".
    const Case cases[] = {
        {"System",
         {"Disable", "PPS", "IrigB_DC", "Clk and Trig", "Sync I/O", "Trigger", "Acquisition Clock", "Frequency",
          "Video"}},
        {"Sync I/O", {"Disable", "Clk and Trig", "Trigger", "Acquisition Clock", "Frequency", "Video"}},
        {"IrigA_DC", {"Disable", "Clk and Trig", "Sync I/O"}},
        {"unknown", {}},
    };
    TBoard b;
    MakeFullMaster(b);
    for (const Case& c : cases) {
        TOrvanSyncOptions o;
        o.SyncInSignal = c.in;
        TStringList list;
        // The options passed in decide here; the board's own SyncInSignal is not touched by the
        // loop.
        SyncOutChoices(b, list, &o);
        EXPECT_EQ(list, c.out) << c.in;
    }
    b.SyncOptions.SyncInSignal = "Sync I/O";
    TStringList own;
    // Without the third argument the board's own options decide, so its "Sync I/O" input must
    // remove the same output.
    SyncOutChoices(b, own);
    EXPECT_FALSE(ListContains(own, "sync i/o"));
}

TEST(SyncChoices, AuxLineChoices)
{
    TBoard b;
    MakeFullMaster(b);
    TOrvanSyncOptions o;
    TStringList list;
    AUXChoices(b, list, o);
    EXPECT_EQ(list, (TStringList{"Disable", "Video", "Trigger", "Acquisition Clock", "Frequency", "PPS"}));
    // With the AUX line taken as trigger input, even when spelled in lower case, nothing but
    // "Disable" may be offered as its output.
    o.SyncInSignal = "aux as trigger";
    AUXChoices(b, list, o);
    EXPECT_EQ(list, TStringList{"Disable"});
    o.SyncInSignal = "System";
    // Two flags are cleared at once, and "Video" and "PPS" both go. This step does not tell which
    // flag governs which choice.
    b.Master = b.StarHubBoard = false;
    AUXChoices(b, list, o);
    EXPECT_EQ(list, (TStringList{"Disable", "Trigger", "Acquisition Clock", "Frequency"}));
}

TEST(SyncChoices, ValidateRepairsOnlyWhatIsNotOffered)
{
    TBoard b;
    MakeFullMaster(b);
    // Without the star hub, "PPS" is not offered on AUX in this set-up, which makes AUXOutSignal
    // the single value to repair.
    b.StarHubBoard = false;
    b.SyncOptions.SyncInSignal = "sync i/o";  // offered, case aside
    b.SyncOptions.SyncOutSignal = "Trigger";
    b.SyncOptions.AUXOutSignal = "PPS";
    // False means that something was repaired. The accepted values keep their spelling, and the
    // second call returns true because the repaired set is valid.
    EXPECT_FALSE(ValidateSyncOptions(b));
    EXPECT_EQ(b.SyncOptions.SyncInSignal, "sync i/o");
    EXPECT_EQ(b.SyncOptions.SyncOutSignal, "Trigger");
    EXPECT_EQ(b.SyncOptions.AUXOutSignal, "Disable");
    EXPECT_TRUE(ValidateSyncOptions(b));

    // A default board has no role and no capability, so both signals fall back to their neutral
    // values, "System" and "Disable".
    TBoard slave;
    slave.SyncOptions.SyncInSignal = "GPS";
    slave.SyncOptions.SyncOutSignal = "Video";
    EXPECT_FALSE(ValidateSyncOptions(slave));
    EXPECT_EQ(slave.SyncOptions.SyncInSignal, "System");
    EXPECT_EQ(slave.SyncOptions.SyncOutSignal, "Disable");
}

TEST(SyncChoices, FollowSyncSourceProposals)
{
    struct Case {
        const char* name;
        const char* sourceIn;
        const char* sourceOut;
        bool sourceSyncIO;
        bool followerOffersSyncIO;
        bool found;
        const char* proposal;
    };
    // The source's output is looked at before its input: with "GPS" in and "pps" out the proposal
    // is "PPS", though the follower offers both. Where the follower lacks the matching input, the
    // result is false and the proposal "System".
    const Case cases[] = {
        {"output PPS", "GPS", "pps", false, true, true, "PPS"},
        {"output IRIG B DC", "System", "IrigB_DC", false, true, false, "System"},
        {"input GPS", "gps", "Disable", false, true, true, "GPS"},
        {"input IRIG A DC not offered", "IrigA_AC", "Disable", false, true, false, "System"},
        {"sync line", "System", "Disable", true, true, true, "Sync I/O"},
        {"sync line not offered", "System", "Disable", true, false, false, "System"},
    };
    for (const Case& c : cases) {
        TBoard slave;
        slave.BackPanelMaster = true;
        slave.TimeSources = {"PPS", "GPS"};
        // The sync line needs both ends: the source's SyncIOCapable and the follower board's
        // SyncIO. The last two cases differ only in the latter.
        slave.SyncIO = c.followerOffersSyncIO;
        TOrvanSyncOptions source, follower;
        source.SyncInSignal = c.sourceIn;
        source.SyncOutSignal = c.sourceOut;
        source.SyncIOCapable = c.sourceSyncIO;
        EXPECT_EQ(FollowSyncSource(slave, follower, source), c.found) << c.name;
        EXPECT_EQ(follower.SyncInSignal, c.proposal) << c.name;
    }
}

class TimingState : public orvan_test::LoggedOrvanTest {
protected:
    void SetUp() override
    {
        LoggedOrvanTest::SetUp();
        board_.Target = "BoardID0";
        board_.TimingDevice = true;
    }
    // The fake answers the state reads of board 0 with states in turn.
    void States(const std::string& rows)
    {
        Scenario("<Scenario boards='0'>" + rows + "</Scenario>");
        ASSERT_TRUE(LoadDeviceApi());
    }
    static std::string State(int s, int result = 0)
    {
        // A non-zero result makes the read fail; the value in the row must then be ignored.
        return "<I32 board='0' command='31' value='" + std::to_string(s) + "' result='" + std::to_string(result) +
               "'/>";
    }

    TBoard board_;
    // Must be declared before env_, which is initialised from it. Advancing this clock later moves
    // the time that the checks see through env_.
    platform::VirtualClock clock_{100000};
    TTimingEnv env_{clock_};
};

TEST_F(TimingState, RecordFlagsChangesAroundState2)
{
    // The board starts with state 0, so the first 1 counts as the initial state and is flagged.
    // After that 1->2 and 2->1 are flagged, while repeats are neither flagged nor logged.
    const int states[] = {1, 1, 2, 2, 1};
    const bool flagged[] = {true, false, true, false, true};
    for (int i = 0; i < 5; ++i) {
        // Cleared by hand, or the flag from one round would still stand in the next, where false
        // may be expected.
        board_.TimingStateChanged = false;
        RecordTimingState(board_, states[i]);
        EXPECT_EQ(board_.TimingStateChanged, flagged[i]) << i;
        EXPECT_EQ(board_.TimingState, states[i]);
    }
    const std::string log = DaqLog();
    EXPECT_NE(log.find("  initial State (0->1)"), std::string::npos);
    EXPECT_NE(log.find(" Change flagged (1->2)"), std::string::npos);
    EXPECT_NE(log.find(" Change flagged (2->1)"), std::string::npos);
    EXPECT_EQ(log.find("(1->1)"), std::string::npos);
}

TEST_F(TimingState, BoardWithoutTimingAsksNothing)
{
    // State 3 would make TestTimingState return false, so the true result below, with state left
    // at -7, shows that the device was not asked.
    States(State(3));
    board_.TimingDevice = false;
    int32_t state = -7;
    EXPECT_TRUE(TestTimingState(board_, env_, state));
    EXPECT_EQ(state, -7);
    EXPECT_FALSE(IsTimingStateOOR(board_, env_));
    ResyncTiming(board_, env_);
    EXPECT_TRUE(CallsOf("VantGetParam_i32").empty());
    EXPECT_TRUE(CallsOf("VantSetParam_i32").empty());
}

TEST_F(TimingState, DeadlinesFollowTheStatesRead)
{
    using std::chrono::milliseconds;
    // The deadline is the current time plus an allowance that depends on the state: 3 at 100000
    // gives 105000, 2 at 101000 gives 103000, 6 at 102000 gives 102000 (no allowance), and 1 at
    // 103000 gives 108000.
    States(State(3) + State(2) + State(6) + State(1));
    int32_t state = 0;
    EXPECT_FALSE(TestTimingState(board_, env_, state));
    EXPECT_EQ(state, 3);
    EXPECT_EQ(board_.TimingResyncDeadline, milliseconds(105000));
    // The first state read has no predecessor to compare with, so no transition is logged for it.
    EXPECT_EQ(DaqLog().find("Transition"), std::string::npos);

    clock_.Advance(1000);
    EXPECT_FALSE(TestTimingState(board_, env_, state));
    EXPECT_EQ(board_.TimingResyncDeadline, milliseconds(103000));

    clock_.Advance(1000);
    EXPECT_FALSE(TestTimingState(board_, env_, state));
    EXPECT_EQ(state, 6);
    EXPECT_EQ(board_.TimingResyncDeadline, milliseconds(102000));
    EXPECT_EQ(board_.TimingLastCheck, milliseconds(102000));

    clock_.Advance(1000);
    EXPECT_TRUE(TimingStateOK(board_, env_));
    EXPECT_EQ(board_.TimingResyncDeadline, milliseconds(108000));
    const std::string log = DaqLog();
    EXPECT_NE(log.find("BoardID0: Timing State Transition : 2 -> 6"), std::string::npos);
    EXPECT_NE(log.find("BoardID0: Timing State Transition : 6 -> 1"), std::string::npos);
    EXPECT_NE(log.find("BoardID0: Extending Timeout to : "), std::string::npos);
}

TEST_F(TimingState, FailedReadCountsAsInOrderAndIsCounted)
{
    // The second row carries state 6, which would count as out of range if the read had succeeded.
    // Both failures are counted, and neither alters the caller's state or TimingLastState.
    States(State(0, 100007) + State(6, 100007));
    int32_t state = -1;
    EXPECT_TRUE(TestTimingState(board_, env_, state));
    EXPECT_EQ(state, -1);
    EXPECT_FALSE(IsTimingStateOOR(board_, env_));
    EXPECT_EQ(board_.TimingFailedReads, 2);
    EXPECT_EQ(board_.TimingLastState, 0);
    const std::string log = DaqLog();
    EXPECT_NE(log.find("TBoard.TestTimingState.AllBoards.VantGetParam_i32(0, CMD_TIMING_STATE) failed"),
              std::string::npos);
    EXPECT_NE(log.find("TBoard.IsTimingStateOOR.AllBoards.VantGetParam_i32(0, CMD_TIMING_STATE) failed"),
              std::string::npos);
}

TEST_F(TimingState, OutOfRangeOnlyForState6)
{
    States(State(5) + State(6));
    EXPECT_FALSE(IsTimingStateOOR(board_, env_));
    EXPECT_TRUE(IsTimingStateOOR(board_, env_));
}

TEST_F(TimingState, ResyncIssuesSyncOnceTheDeadlinePassed)
{
    States(State(5));
    ResyncTiming(board_, env_);  // first read: deadline is now, not yet passed
    EXPECT_TRUE(CallsOf("VantSetParam_i32").empty());
    // The deadline was 100000 and must be exceeded, not just reached. At 100001 the sync goes out
    // and the next deadline becomes 100001 + 5000 = 105001.
    clock_.Advance(1);
    ResyncTiming(board_, env_);
    auto writes = CallsOf("VantSetParam_i32");
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0][1], "0");
    EXPECT_EQ(writes[0][2], "31");
    EXPECT_EQ(writes[0][3], "0");
    EXPECT_EQ(board_.TimingResyncDeadline, std::chrono::milliseconds(105001));
    // This brings the clock to 105000, one millisecond short of the new deadline, so the number of
    // writes must stay at one.
    clock_.Advance(4999);
    ResyncTiming(board_, env_);
    EXPECT_EQ(CallsOf("VantSetParam_i32").size(), 1u);
    EXPECT_NE(DaqLog().find("BoardID0: RESYNCING RESYNCING RESYNCING Issuing Sync: "), std::string::npos);
}

}  // namespace
