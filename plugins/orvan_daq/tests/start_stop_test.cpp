// Starting and stopping the used boards in order, the timing gate, the GPS
// receive-ring drain, the time refresh of the timing boards and the
// supervision of sync-cable enclosures, against the fake device API.

#include <gtest/gtest.h>

#include <algorithm>

#include "hardware_fixture.h"

using namespace orvan;
using orvan_test::HardwareTest;

namespace {

// The scripts passed to Load and the call filter in the GPS drain test spell these command numbers
// as text ('4', '31'), so changing a constant here means changing those strings too.
constexpr int kStart = 4, kStop = 5, kAcqAll = 17, kAcqTiming = 30, kTimingState = 31, kRoute = 259;

using Numbers = std::vector<int32_t>;

TEST(StartStopOrder, ListsFollowRolesAndState)
{
    struct Spec {
        int number;
        // Role letters: m for master, b for back-panel master, t for timing device; an empty
        // string makes a slave.
        const char* roles;
        bool active, started;
    };
    struct Case {
        const char* name;
        std::vector<Spec> boards;
        TStartOrder start;
        Numbers stop0, stop1;
    };
    // The start lists are given in the order slaves, back-panel masters, timing back-panel
    // masters, masters. In the last case boards 3, 7 and 1 are already started, so only 4 is left
    // to start, and the stop lists hold just the three started ones: masters first for order 0 (1,
    // 7, 3), slaves first for order 1 (3, 7, 1). Nothing is started in the other cases, so their
    // stop lists are empty.
    const Case cases[] = {
        {"slave, back-panel master, master",
         {{3, "", true, false}, {7, "b", true, false}, {1, "m", true, false}},
         {{3}, {7}, {}, {1}},
         {},
         {}},
        {"timing back-panel master after the gate",
         {{3, "t", true, false}, {7, "bt", true, false}, {1, "mt", true, false}},
         {{3}, {}, {7}, {1}},
         {},
         {}},
        {"inactive slave left out, inactive back-panel master started",
         {{3, "", false, false}, {7, "b", false, false}, {1, "m", false, false}},
         {{}, {7}, {}, {1}},
         {},
         {}},
        {"started boards skipped by the start, stopped in order",
         {{3, "", true, true}, {4, "", true, false}, {7, "b", true, true}, {1, "m", true, true}},
         {{4}, {}, {}, {}},
         {1, 7, 3},
         {3, 7, 1}},
    };
    for (const Case& c : cases) {
        TBoards boards(true);
        for (const Spec& s : c.boards) {
            auto* b = new TBoard;
            b->BoardID = static_cast<uint8_t>(s.number);
            b->Master = std::string(s.roles).find('m') != std::string::npos;
            // A master also carries the back-panel flag, so the cases prove that such a board is
            // listed once, under Masters, and not a second time among the back-panel masters.
            b->BackPanelMaster = b->Master || std::string(s.roles).find('b') != std::string::npos;
            b->TimingDevice = std::string(s.roles).find('t') != std::string::npos;
            b->Active = s.active;
            b->AcqStarted = s.started;
            // The list of all boards and the list of used boards are filled separately; a board
            // that is only added does not count as used.
            boards.Add(b);
            boards.AddUsed(b);
        }
        const TStartOrder order = ComputeStartOrder(boards);
        EXPECT_EQ(order.Slaves, c.start.Slaves) << c.name;
        EXPECT_EQ(order.BackPanelMasters, c.start.BackPanelMasters) << c.name;
        EXPECT_EQ(order.TimingBackPanelMasters, c.start.TimingBackPanelMasters) << c.name;
        EXPECT_EQ(order.Masters, c.start.Masters) << c.name;
        for (int stopOrder : {0, 1}) {
            Numbers got;
            for (const TStopStep& s : ComputeStopOrder(boards, stopOrder)) {
                got.push_back(s.Board);
                // The Master flag of a stop step is expected for back-panel masters too. The check
                // relies on 3 and 4 being the slave numbers in every case, so a new case has to
                // keep to that numbering.
                EXPECT_EQ(s.Master, s.Board != 3 && s.Board != 4) << c.name;
            }
            EXPECT_EQ(got, stopOrder == 0 ? c.stop0 : c.stop1) << c.name << " order " << stopOrder;
        }
    }
}

TEST_F(HardwareTest, StartsSlavesFirstAndStopsInTheChosenOrder)
{
    Board(3);
    Board(7, "b", 1);
    Board(1, "m");
    Load("");
    ASSERT_TRUE(control_.HardwareACQStart(true, true));
    // The boards were created in the order 3, 7, 1, which is also the start order here; the stop
    // below shows the order really changing.
    EXPECT_EQ(BoardsGiven(kStart), (std::vector<int>{3, 7, 1}));
    ASSERT_TRUE(control_.HardwareACQStop(false));
    EXPECT_EQ(BoardsGiven(kStop), (std::vector<int>{1, 7, 3}));
    EXPECT_GE(clock_.Slept(), 50u);  // the boards settle before the UARTs close

    control_.StopOrder = 1;
    ASSERT_TRUE(control_.HardwareACQStart(true, true));
    ASSERT_TRUE(control_.HardwareACQStop(false));
    // Recorded calls add up over the test: the first three entries come from the stop with the
    // default order, the last three from the stop with order 1.
    EXPECT_EQ(BoardsGiven(kStop), (std::vector<int>{1, 7, 3, 3, 7, 1}));
    for (int i = 0; i < boards_.UsedCount(); ++i)
        EXPECT_FALSE(boards_.UsedBoard(i)->AcqStarted);
    // Nothing started: nothing to stop.
    ASSERT_TRUE(control_.HardwareACQStop(false));
    EXPECT_EQ(BoardsGiven(kStop).size(), 6u);
}

TEST_F(HardwareTest, FailedStartEndsTheSequenceAndTheNextStartSkipsStartedBoards)
{
    Board(3);
    Board(7, "b", 1);
    Board(1, "m");
    // Answers for the same board and command are used up in order, so the first start of board 7
    // fails with 100010 and the second succeeds with 0.
    Load("<I32 board='7' command='4' result='100010'/><I32 board='7' command='4' result='0'/>");
    EXPECT_FALSE(control_.HardwareACQStart(true, true));
    // Board 1 is missing because the failure at board 7 ends the sequence before the masters are
    // reached.
    EXPECT_EQ(BoardsGiven(kStart), (std::vector<int>{3, 7}));
    // UsedBoard counts in the order of the Board calls above, so index 0 is board 3 and index 1 is
    // board 7. Only a start that succeeded sets AcqStarted.
    EXPECT_TRUE(boards_.UsedBoard(0)->AcqStarted);
    EXPECT_FALSE(boards_.UsedBoard(1)->AcqStarted);
    EXPECT_TRUE(control_.HardwareACQStart(true, true));
    // The second start adds just 7 and 1; board 3 kept its AcqStarted flag and is not sent the
    // command again.
    EXPECT_EQ(BoardsGiven(kStart), (std::vector<int>{3, 7, 7, 1}));
}

TEST_F(HardwareTest, TimingGateDefersOnlyTheMasters)
{
    Board(3);
    Board(7, "bt", 1);
    Board(1, "m");
    // Each gate reads the state twice (resync check, readiness).
    Load("<I32 board='7' command='31' value='4'/><I32 board='7' command='31' value='4'/>"
         "<I32 board='7' command='31' value='1'/>");
    // Both reads return state 4, so the start reports failure although slave 3 has been started.
    // Timing board 7 is held back together with master 1.
    EXPECT_FALSE(control_.HardwareACQStart(true, true));
    EXPECT_EQ(BoardsGiven(kStart), std::vector<int>{3});
    EXPECT_EQ(control_.TimingDeferrals(), 1);
    EXPECT_NE(DaqLog().find("the masters wait for the timing of BoardID7 (state 4, 1 start(s) deferred"),
              std::string::npos);
    // State 1 opens the gate. Slave 3 is already running and is skipped, so this call adds 7 and
    // then 1.
    EXPECT_TRUE(control_.HardwareACQStart(true, false));
    EXPECT_EQ(BoardsGiven(kStart), (std::vector<int>{3, 7, 1}));
    // A start that gets through the gate sets the count of deferrals back to zero.
    EXPECT_EQ(control_.TimingDeferrals(), 0);
    // In setup mode the gate asks nothing.
    ASSERT_TRUE(control_.HardwareACQStop(false));
    // The stop before this matters: boards still marked as started would be left out of the start
    // lists, and the start would then say little about the gate.
    const size_t reads = CallsOf("VantGetParam_i32").size();
    control_.SetupMode = true;
    EXPECT_TRUE(control_.HardwareACQStart(true, true));
    EXPECT_EQ(CallsOf("VantGetParam_i32").size(), reads);
}

TEST_F(HardwareTest, LongDeferralTellsTheHostAfterTenAndThenEveryHundred)
{
    Board(7, "bt");
    Board(1, "m");
    // The last answer for a command goes on being returned, so this one entry keeps the state at 4
    // for all 110 starts.
    Load("<I32 board='7' command='31' value='4'/>");
    const auto notices = [&] {
        const auto texts = HostDebugTexts();
        return std::count_if(texts.begin(), texts.end(), [](const std::string& t) {
            return t.find("the masters wait for the timing of BoardID7") != std::string::npos;
        });
    };
    for (int i = 1; i <= 110; ++i) {
        EXPECT_FALSE(control_.HardwareACQStart(true, false));
        // These are the edges of the rule: no notice after 9 deferrals, one after 10, still one
        // after 109. The second comes with deferral 110, a hundred after the first, and is checked
        // after the loop.
        if (i == 9 || i == 10 || i == 109) {
            EXPECT_EQ(notices(), i < 10 ? 0 : 1) << i;
        }
    }
    EXPECT_EQ(notices(), 2);
    // There are no slaves here, so a closed gate means that not a single start command goes out.
    EXPECT_TRUE(BoardsGiven(kStart).empty());
}

TEST_F(HardwareTest, GpsReceiveRingIsDrainedBeforeTheMastersStart)
{
    Board(7, "b", 1).TimeSources = {"GPS"};
    Board(1, "m");
    // Set by hand here; in the running program UpdateTimingDevices fills this list from the
    // boards' time sources.
    control_.GPSBoards = {7};
    // 12000 waiting frames in batches of 5000 give three reads: 5000, 5000 and the remaining 2000.
    Load("<Uart board='7' frames='12000' batch='5000'/>");
    ASSERT_TRUE(control_.HardwareACQStart(true, true));
    // UART calls and start commands go into one list, because the order between the two kinds is
    // what this test has to prove. Each batch must be freed before the next read, and the ring
    // must be empty before board 7 gets its start.
    std::vector<std::string> seen;
    for (const auto& c : Calls())
        if (c[0].find("DmaUart") != std::string::npos)
            seen.push_back(c[0] + " " + c[1] + " " + c[3]);
        else if (c[0] == "VantSetParam_i32" && c[2] == "4")
            seen.push_back("start " + c[1]);
    EXPECT_EQ(seen, (std::vector<std::string>{
                        "VantOpenDmaUart 7 ", "VantStartDmaUart 7 ", "VantReadDmaUartRawFrame 7 5000",
                        "VantFreeDmaUartRawFrame 7 5000", "VantReadDmaUartRawFrame 7 5000",
                        "VantFreeDmaUartRawFrame 7 5000", "VantReadDmaUartRawFrame 7 2000",
                        "VantFreeDmaUartRawFrame 7 2000", "start 7", "start 1"}));
    EXPECT_TRUE(boards_.UsedBoard(0)->UartOpen);
    // A second start leaves an open UART alone; the stop closes it.
    ASSERT_TRUE(control_.HardwareACQStart(true, true));
    EXPECT_EQ(CallsOf("VantOpenDmaUart").size(), 1u);
    ASSERT_TRUE(control_.HardwareACQStop(false));
    EXPECT_EQ(CallsOf("VantStopDmaUart").size(), 1u);
    EXPECT_EQ(CallsOf("VantCloseDmaUart").size(), 1u);
    EXPECT_FALSE(boards_.UsedBoard(0)->UartOpen);
}

TEST_F(HardwareTest, FailedRestoreStillStopsEveryBoardAndClosesTheUarts)
{
    // A saved source that is not empty marks a board whose start source is still to be put back;
    // here it is set directly instead of by HandleEncSyncRunning.
    Board(3).SavedStartSource = "AUX";
    Board(4).SavedStartSource = "Irig_IO";
    Board(1, "m").TimeSources = {"GPS"};
    control_.GPSBoards = {1};
    // Only the write to board 3 fails, so the restore of board 4 after it shows that one failure
    // does not end the loop.
    Load("<Answer target='BoardID3/AcqStart' item='Source' result='100010'/>");
    ASSERT_TRUE(control_.HardwareACQStart(true, true));

    // In preview nothing is restored.
    EXPECT_FALSE(control_.HandleEncSyncStopPrepare(true));
    EXPECT_TRUE(CallsOf("VantSetParamStruct_str").empty());

    // The stop returns false because of the failed restore, yet every started board still gets its
    // stop command, master first.
    EXPECT_FALSE(control_.HardwareACQStop(false));
    EXPECT_EQ(BoardsGiven(kStop), (std::vector<int>{1, 3, 4}));
    EXPECT_EQ(CallsOf("VantCloseDmaUart").size(), 1u);
    // Board 3 keeps what is still to restore; board 4 got its source back.
    EXPECT_EQ(boards_.UsedBoard(0)->SavedStartSource, "AUX");
    EXPECT_EQ(boards_.UsedBoard(1)->SavedStartSource, "");
    // The route command goes only to the board whose source was written successfully.
    EXPECT_EQ(BoardsGiven(kRoute), std::vector<int>{4});
    EXPECT_NE(DaqLog().find("TOrvanDAQ.HandleEncSyncStopPrepare.VantSetParam_str(BoardID3/AcqStart, Source, AUX)"),
              std::string::npos);
}

TEST_F(HardwareTest, SyncCableEnclosureRunsWithItsStartSourceHeldHigh)
{
    Enclosure(1, "ENC-B", "4711");
    TBoard& x = Board(3, "", 1);
    // Written in lower case on purpose: the signal name has to match whatever its case.
    x.SyncOptions.SyncInSignal = "sync i/o";
    TBoard& y = Board(4, "b", 1);
    chassises_.Items(0)->AddBoard(&x);
    chassises_.Items(0)->AddBoard(&y);
    Board(1, "m");
    // State 3 counts as running. Board 4 first answers 1, so the first real pass must change
    // nothing on either board, not even on board 3, which is already running.
    Load("<I32 board='3' command='50' value='3'/><I32 board='4' command='50' value='1'/>"
         "<I32 board='4' command='50' value='3'/>"
         "<Answer target='BoardID3/AcqStart' item='Source' value='Irig_IO'/>"
         "<Answer target='BoardID3/AcqStart' item='Source' value='Irig_IO'/>"
         "<Answer target='BoardID4/AcqStart' item='Source' value='AUX'/>"
         "<Answer target='BoardID4/AcqStart' item='Source' value='AUX'/>");
    // With true the call is a preview and must not touch the device at all.
    control_.HandleEncSyncRunning(true);
    EXPECT_TRUE(Calls().empty());
    control_.HandleEncSyncRunning(false);  // board 4 not running yet
    EXPECT_TRUE(CallsOf("VantSetParamStruct_str").empty());
    control_.HandleEncSyncRunning(false);
    EXPECT_EQ(x.SavedStartSource, "Irig_IO");
    EXPECT_EQ(y.SavedStartSource, "AUX");
    std::vector<std::string> writes;
    for (const auto& c : CallsOf("VantSetParamStruct_str"))
        writes.push_back(c[1] + " " + c[2] + " " + c[3]);
    // Master 1 runs outside the enclosure and is therefore left alone.
    EXPECT_EQ(writes, (std::vector<std::string>{"BoardID3/AcqStart Source High", "BoardID4/AcqStart Source High"}));
    EXPECT_EQ(BoardsGiven(kRoute), (std::vector<int>{3, 4}));
    // Saved sources are not read again while held.
    control_.HandleEncSyncRunning(false);
    EXPECT_EQ(CallsOf("VantSetParamStruct_str").size(), 2u);
    // Here false goes with a complete restore, unlike HardwareACQStop, where false reports a
    // failure.
    EXPECT_FALSE(control_.HandleEncSyncStopPrepare(false));
    writes.clear();
    for (const auto& c : CallsOf("VantSetParamStruct_str"))
        writes.push_back(c[1] + " " + c[3]);
    // The first two entries are the earlier writes of High, since the recorded calls were not
    // reset; the last two put back what each board had saved.
    EXPECT_EQ(writes, (std::vector<std::string>{"BoardID3/AcqStart High", "BoardID4/AcqStart High",
                                                "BoardID3/AcqStart Irig_IO", "BoardID4/AcqStart AUX"}));
    EXPECT_TRUE(x.SavedStartSource.empty() && y.SavedStartSource.empty());
}

TEST_F(HardwareTest, LostAndRestoredSyncCableAreEachReportedOnce)
{
    Enclosure(4, "ORVAN-ENC-17", "00001711");
    // Enclosure number -1 places the board in no enclosure, which leads to the text with an
    // unknown enclosure and an empty serial number.
    Board(5, "", -1).SyncOptions.SyncInSignal = "Sync I/O";
    Board(3, "", 4).SyncOptions.SyncInSignal = "Sync I/O";
    Board(1, "m").SyncOptions.SyncInSignal = "System";
    // Board 5: no enclosure, cable lost throughout; board 3 loses it twice,
    // then it is back twice.
    Load("<I32 board='5' command='64' value='0'/>"
         "<I32 board='3' command='64' value='0x81'/><I32 board='3' command='64' value='0x01'/>"
         "<I32 board='3' command='64' value='0x41'/><I32 board='3' command='64' value='0x40'/>");
    control_.CheckEncSyncState(true);
    EXPECT_TRUE(Calls().empty());
    // Board 3 goes through lost, lost, restored, restored. Bit 0x40 is what tells them apart: it
    // is clear in 0x81 and 0x01 and set in 0x41 and 0x40. Only a change is reported, so four
    // passes give one loss and one restoration, and board 5 reports its loss once.
    for (int i = 0; i < 4; ++i)
        control_.CheckEncSyncState(false);
    std::vector<std::string> events;
    for (const auto& e : app_->EventSink().Events()) {
        EXPECT_EQ(e.id, 21);
        events.push_back(e.text);
    }
    EXPECT_EQ(events, (std::vector<std::string>{"Check Sync Cable connection for unknown enclosure( SNr: )",
                                                "Check Sync Cable connection for ORVAN-ENC-17( SNr:00001711 )",
                                                "Sync Cable connection restored"}));
    // On restoration the host gets an empty text, while the event carries the message.
    EXPECT_EQ(HostDebugTexts(), (std::vector<std::string>{events[0], events[1], ""}));
    EXPECT_EQ(CallsOf("VantGetParam_i32").size(), 8u);  // boards 5 and 3, not the master
}

TEST_F(HardwareTest, TimeRefreshByTheBoardsTimeSource)
{
    struct Case {
        const char* name;
        const char* in;
        const char* out;
        bool irigIO, timing, setTime;
        std::vector<std::string> calls;
    };
    // The time parts are written first, then command 30 applies them, then state 31 is read. 3723
    // seconds are 1 × 3600 + 2 × 60 + 3, or 01:02:03.
    const std::vector<std::string> setsTime = {"Year 2026", "Day 64", "Sec 3723", "i32 30", "i32 31", "get 31"};
    // The computer's time is written only for a timing device whose input is System or PPS, and
    // only with the set-time flag. The other boards with timing or an IRIG line get just command
    // 30, and a board with neither gets no call.
    const Case cases[] = {
        {"PPS out, time from the computer", "System", "PPS", false, true, true, setsTime},
        {"PPS in, time from the computer", "PPS", "Disable", false, true, true, setsTime},
        {"PPS out from GPS", "GPS", "PPS", false, true, true, {"i32 30"}},
        {"IRIG out from IRIG", "IrigA_TTL", "IrigB_DC", false, true, true, {"i32 30"}},
        {"without the set-time flag", "System", "IrigB_DC", false, true, false, {"i32 30"}},
        {"IRIG line, no timing", "System", "PPS", true, false, true, {"i32 30"}},
        {"timing device with no time output", "GPS", "Disable", false, true, true, {"i32 30"}},
        {"no timing", "System", "Disable", false, false, true, {}},
    };
    for (const Case& c : cases) {
        boards_.ClearAll();
        TBoard& b = Board(2, "m");
        b.SyncOptions.SyncInSignal = c.in;
        b.SyncOptions.SyncOutSignal = c.out;
        b.IrigIO = c.irigIO;
        b.TimingDevice = c.timing;
        // A value other than zero, so that the reset checked at the end of the loop can be seen.
        b.TimingLastState = 4;
        // State 1 ends the wait for the resync at the first read, hence the single "get 31" in the
        // expected calls.
        Load("<I32 board='2' command='31' value='1'/>");
        // The comparison below is exact, so entries left by the case before would make it fail.
        std::remove(log_.c_str());
        control_.UpdateTimingInfo(0, c.setTime);
        std::vector<std::string> calls;
        for (const auto& call : Calls()) {
            if (call[0] == "VantSetParamStruct_str") {
                EXPECT_EQ(call[1], "BoardID2/AcqProp/Timing/SystemTime");
                calls.push_back(call[2] + " " + call[3]);
            } else {
                // Any call other than the two setters is noted as a "get", so an unexpected one
                // shows up in the list too.
                calls.push_back((call[0] == "VantSetParam_i32" ? "i32 " : "get ") + call[2]);
            }
        }
        EXPECT_EQ(calls, c.calls) << c.name;
        // A board with an IRIG line keeps its last state of 4; the others go back to 0, even the
        // one without timing that makes no call.
        EXPECT_EQ(b.TimingLastState, c.irigIO ? 4 : 0) << c.name;
    }
}

TEST_F(HardwareTest, ResyncWaitEndsAfterTwoSeconds)
{
    TBoard& b = Board(2, "mt");
    b.SyncOptions.SyncOutSignal = "PPS";
    Load("<I32 board='2' command='31' value='2'/>");
    control_.UpdateTimingInfo(0, true);
    // A read every 10 ms while the state stays 2, up to the deadline.
    EXPECT_EQ(CallsOf("VantGetParam_i32").size(), 200u);
}

TEST_F(HardwareTest, TimingDevicesAfterASetupChange)
{
    // An unused board first in the list of all boards gets no time refresh.
    auto* unused = new TBoard;
    // This board shifts the positions in the list of all boards by one against the used boards, so
    // mixing up the two lists would refresh the wrong board.
    unused->BoardID = 0;
    unused->Target = "BoardID0";
    unused->SyncOptions.SyncOutSignal = "PPS";
    boards_.Add(unused);
    TBoard& gps = Board(2, "bt", 1);
    // GPS stands second and in lower case, so the search has to look at every time source and
    // ignore case.
    gps.TimeSources = {"PPS", "gps"};
    gps.SyncOptions.SyncInSignal = "GPS";
    gps.SyncOptions.SyncOutSignal = "PPS";
    // Set so that the routing callback can tell that the run state was cleared before it was
    // called.
    gps.Active = true;
    TBoard& slave = Board(3);
    slave.TimeSources = {"System"};
    Board(1, "mt").SyncOptions.SyncInSignal = "IrigB_DC";
    std::vector<int> routed;
    control_.UpdateSyncOptions = [&](TBoard& board, bool preview) {
        EXPECT_FALSE(preview);
        EXPECT_FALSE(board.Active);  // the run state was reset first
        routed.push_back(board.BoardID);
    };
    Load("");
    control_.UpdateTimingDevices();
    EXPECT_EQ(control_.GPSBoards, Numbers{2});
    EXPECT_EQ(routed, (std::vector<int>{2, 3, 1}));
    EXPECT_EQ(BoardsGiven(kAcqAll), (std::vector<int>{2, 3, 1}));
    // The UART set-up's timing update, then the master's and the PPS
    // board's time refresh.
    EXPECT_EQ(BoardsGiven(kAcqTiming), (std::vector<int>{2, 1, 2}));
    EXPECT_EQ(CallsOf("VantOpenDmaUart").size(), 1u);
    // Neither GPS nor IRIG input takes the computer's time, so there is no resync to wait for and
    // the timing state is not read.
    EXPECT_TRUE(BoardsGiven(kTimingState).empty());
}

}  // namespace
