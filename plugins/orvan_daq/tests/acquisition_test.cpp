// The acquisition against the fake device API's scripted rings: the
// preparation's writes and ring read-back, the start, the data calls that
// move samples into the host channels, the position, the data-loss restart,
// the sample-rate check and the digital outputs.

#include <gtest/gtest.h>

#include <algorithm>

#include "OrvanDAQ.h"
#include "orvan_test_support.h"
#include "platform/clock.h"
#include "platform/host/harness.h"

using namespace orvan;

namespace {

class Acquisition : public orvan_test::LoggedOrvanTest {
protected:
    void TearDown() override
    {
        daq_ = nullptr;
        app_ = nullptr;
        boards_.clear();
        LoggedOrvanTest::TearDown();
    }
    // Boards from the 16-channel fixture (32-bit samples), the first the
    // master; host analog channel 16 b + k is board b's channel k.
    void Start(const std::string& scenario, int boards = 1, const std::string& fixture = "ai16.xml")
    {
        Scenario("<Scenario boards='0'>" + scenario + "</Scenario>");
        daq_ = com::MakeObject<TOrvanDAQ>();
        daq_->Initialize();
        ASSERT_TRUE(daq_->Loaded());
        daq_->SetClock(&clock_);
        app_ = com::MakeObject<host::harness::HostApp>();
        app_->sampleRate = 10000;
        app_->sampleRateInt = 10000;
        for (int b = 0; b < boards; ++b) {
            auto board = std::make_unique<TBoard>();
            board->Target = "BoardID" + std::to_string(b);
            TXMLSetup doc(TXMLSetup::Lenient);
            doc.LoadFromString(orvan_test::Fixture(fixture));
            ASSERT_TRUE(board->ReadProperties(doc));
            board->BoardID = static_cast<uint8_t>(b);
            board->Master = b == 0;
            board->BoardSampleRate = 10000;
            for (int i = 0; i < board->AICount(); ++i)
                app_->Data().Analog().Add(4096);
            for (int i = 0; i < board->CNTCount(); ++i)
                app_->Data().Counters().Add();
            for (int i = 0; i < (board->DIInputCount() + 3) / 4; ++i)
                app_->Data().Digital().Add();
            daq_->Boards().Add(board.get());
            daq_->Boards().AddUsed(board.get());
            boards_.push_back(std::move(board));
        }
        ASSERT_EQ(daq_->SetApp(app_.Get()), com::S_OK);
    }
    // Ring rows of board b: one 32-bit word per scan counting from base
    // (the host sees base / 256 + scan: 24 of 32 bits), the ring's geometry
    // and the reads the ring does not answer.
    // delay: the board's converter delay in scans (command 770).
    static std::string Ring(int b, int blockSize, int blockCount, const std::string& avail, int base = 25600,
                            int delay = 0)
    {
        const std::string id = std::to_string(b);
        return "<Ring board='" + id + "' scanSize='4' blockSize='" + std::to_string(blockSize) + "' blockCount='" +
               std::to_string(blockCount) + "'><Word byte='0' size='4' value='" + std::to_string(base) +
               "' step='256'/>" + avail + "</Ring><I32 board='" + id + "' command='41' value='" +
               std::to_string(4 * blockSize) + "'/><I32 board='" + id + "' command='770' value='" + std::to_string(delay) + "'/>";
    }
    host::harness::HostChannel& Channel(int i) { return app_->Data().Analog().At(i); }
    void Use(int i) { Channel(i).Set_Used(com::WordTrue); }
    // The values of calls of function with board and command, in order.
    std::vector<std::string> Values(const std::string& function, int board, int command) const
    {
        std::vector<std::string> values;
        for (const auto& c : CallsOf(function))
            if (c.size() > 3 && c[1] == std::to_string(board) && c[2] == std::to_string(command))
                values.push_back(c[3]);
        return values;
    }
    int32_t Data()
    {
        int32_t count = -7;
        EXPECT_TRUE(com::Succeeded(daq_->GetData(&count)));
        return count;
    }

    platform::VirtualClock clock_{1000};
    com::ComPtr<TOrvanDAQ> daq_;
    com::ComPtr<host::harness::HostApp> app_;
    std::vector<std::unique_ptr<TBoard>> boards_;
};

TEST_F(Acquisition, RingGeometryFollowsBlockPeriodOrSetupSeconds)
{
    struct Case {
        bool setup;
        int period;
        std::string size, count;
    };
    // 10 kHz at divider 1: 100 ms blocks over two seconds; the setup
    // preview's 100 ms blocks over its 10 seconds.
    const Case cases[] = {{false, 100, "1000", "20"}, {true, 100, "1000", "100"}, {false, 250, "2500", "8"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.period);
        Start(Ring(0, 64, 4, ""));
        Use(0);
        app_->blockPeriod = c.period;
        daq_->PreInitiate(c.setup, false);
        EXPECT_TRUE(daq_->Prepared());
        EXPECT_EQ(Values("VantSetParam_i32", 0, 258), std::vector<std::string>{c.size});
        EXPECT_EQ(Values("VantSetParam_i32", 0, 263), std::vector<std::string>{c.count});
        EXPECT_EQ(Values("VantSetParam_i32", 0, 2561), std::vector<std::string>{"10000"});
        // The ring read back as full addresses, copied into the used channel.
        const auto starts = Values("VantGetParam_i64", 0, 32);
        ASSERT_EQ(starts.size(), 1u);
        EXPECT_EQ(static_cast<uintptr_t>(std::stoull(starts[0])), boards_[0]->RingStart);
        EXPECT_EQ(boards_[0]->AI(0)->RingStart, static_cast<int64_t>(boards_[0]->RingStart));
        EXPECT_EQ(boards_[0]->RingTotalSize, 4 * 64 * 4);
        EXPECT_EQ(boards_[0]->RingScanSize, 4);
        TearDown();
        SetUp();
    }
}

TEST_F(Acquisition, MasterWithoutChannelsIsForcedOnAndUnbounded)
{
    Start(Ring(0, 64, 4, ""));
    daq_->PreInitiate(false, false);
    ASSERT_TRUE(daq_->Prepared());
    EXPECT_TRUE(boards_[0]->Active);
    EXPECT_TRUE(boards_[0]->AI(0)->Used);
    EXPECT_EQ(daq_->MaxSamplesPerCall(), INT32_MAX);
    bool forced = false;
    for (const auto& c : CallsOf("VantSetParamStruct_str"))
        forced = forced || (c[1] == boards_[0]->AI(0)->Target && c[2] == "Used" && c[3] == "True");
    EXPECT_TRUE(forced);
    EXPECT_EQ(Values("VantSetParam_i32", 0, 23).back(), "0");
}

TEST_F(Acquisition, SettingsGoToSlavesThenEnclosureMastersThenMaster)
{
    Start(Ring(0, 64, 4, "") + Ring(1, 64, 4, "") + Ring(2, 64, 4, ""), 3);
    boards_[0]->Master = false;
    boards_[1]->BackPanelMaster = true;
    boards_[2]->Master = true;
    for (int b = 0; b < 3; ++b)
        Use(16 * b);
    daq_->PreInitiate(false, false);
    ASSERT_TRUE(daq_->Prepared());
    std::vector<std::string> order;
    for (const auto& c : CallsOf("VantSetParam_i32"))
        if (c[2] == "16")
            order.push_back(c[1]);
    EXPECT_EQ(order, (std::vector<std::string>{"0", "1", "2"}));
}

// A GPS board through a run: the timing refresh lists it and writes its
// routing through the plug-in, the preparation gives it its text channel
// and UART job, the start opens its UART, the stop closes it; the absolute
// time is stamped with the plug-in's position.
TEST_F(Acquisition, GpsBoardRunsWithItsTextChannelAndUart)
{
    Start(Ring(0, 64, 4, "<Avail value='100'/>"));
    boards_[0]->TimeSources = {"GPS"};
    Use(0);
    daq_->Hardware().UpdateTimingDevices();
    EXPECT_EQ(daq_->Hardware().GPSBoards, std::vector<int32_t>{0});
    bool routed = false;
    for (const auto& c : CallsOf("VantSetParamStruct_str"))
        routed = routed || (c[1] == "BoardID0/AcqProp" && c[2] == "OperationMode" && c[3] == "Master");
    EXPECT_TRUE(routed);
    daq_->PreInitiate(false, false);
    ASSERT_TRUE(daq_->Prepared());
    host::harness::HostChannel* text = app_->Data().Async().Find(kOrvanClassId, {0});
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(Values("VantSetParam_i32", 0, 28), std::vector<std::string>{"10"});
    EXPECT_EQ(Values("VantSetParam_i32", 0, 29), std::vector<std::string>{"2"});
    ASSERT_EQ(daq_->StartAcquisition(0, com::WordFalse), com::S_OK);
    EXPECT_FALSE(CallsOf("VantOpenDmaUart").empty());
    EXPECT_TRUE(boards_[0]->UartOpen);
    Data();
    int64_t position = -1;
    ASSERT_EQ(daq_->GetPosition(&position), com::S_OK);
    EXPECT_EQ(daq_->Hardware().Position(), std::max<int64_t>(position, 0));
    ASSERT_EQ(daq_->StopAcquisition(), com::S_OK);
    EXPECT_FALSE(CallsOf("VantCloseDmaUart").empty());
    EXPECT_FALSE(boards_[0]->UartOpen);
    EXPECT_FALSE(boards_[0]->AcqStarted);
}

// Message 20303 releases the text channels and with them the UART jobs:
// the next data call reads no UART.
TEST_F(Acquisition, ReleasingTheAsyncChannelsEndsTheUartJobs)
{
    Start(Ring(0, 64, 4, "<Avail value='100'/><Avail value='100'/>"));
    app_->sampleRate = app_->sampleRateInt = 1000;
    boards_[0]->BoardSampleRate = 1000;
    boards_[0]->TimeSources = {"GPS"};
    Use(0);
    daq_->Hardware().UpdateTimingDevices();
    daq_->PreInitiate(false, false);
    ASSERT_TRUE(daq_->Prepared());
    ASSERT_EQ(daq_->StartAcquisition(0, com::WordFalse), com::S_OK);
    // An unsynchronised UART job looks for the first sentence in the raw frames.
    const auto uartReads = [&] {
        return CallsOf("VantReadDmaUartRawFrame").size() + CallsOf("VantReadDmaUart").size();
    };
    ASSERT_GT(Data(), 0);
    const size_t reads = uartReads();
    ASSERT_GT(reads, 0u);
    com::Variant reply;
    int32_t result = -1;
    ASSERT_EQ(daq_->HandleMessage(20303, com::Variant(0), &reply, &result), com::S_OK);
    ASSERT_GT(Data(), 0);  // the call ran its jobs
    EXPECT_EQ(uartReads(), reads);
    ASSERT_EQ(daq_->StopAcquisition(), com::S_OK);
}

// The data calls watch the sync cable of a board that follows one: its
// loss and its return each reach the host once, however many calls see
// the state.
TEST_F(Acquisition, DataCallsReportALostAndRestoredSyncCableOnce)
{
    Start(Ring(0, 64, 4, "<Avail value='100'/>") +
          "<I32 board='0' command='64' value='0x40'/><I32 board='0' command='64' value='0'/>"
          "<I32 board='0' command='64' value='0'/><I32 board='0' command='64' value='0x40'/>"
          "<I32 board='0' command='64' value='0x40'/>");
    boards_[0]->SyncOptions.SyncInSignal = "Sync I/O";
    Use(0);
    daq_->PreInitiate(false, false);
    ASSERT_EQ(daq_->StartAcquisition(0, com::WordFalse), com::S_OK);
    for (int i = 0; i < 5; ++i)
        Data();
    std::vector<std::string> events;
    for (const auto& e : app_->EventSink().Events())
        if (e.id == 21)
            events.push_back(e.text);
    EXPECT_EQ(events, (std::vector<std::string>{"Check Sync Cable connection for unknown enclosure( SNr: )",
                                                "Sync Cable connection restored"}));
    EXPECT_EQ(Values("VantGetParam_i32", 0, 64).size(), 5u);
}

TEST_F(Acquisition, IncompletePreparationStartsNothingAndMovesNothing)
{
    // The block-count write fails: the ring is never read back.
    Start(Ring(0, 64, 4, "<Avail value='100'/>") + "<I32 board='0' command='263' result='100007'/>");
    Use(0);
    daq_->PreInitiate(false, false);
    EXPECT_FALSE(daq_->Prepared());
    EXPECT_TRUE(Values("VantGetParam_i64", 0, 32).empty());
    EXPECT_TRUE(com::Failed(daq_->StartAcquisition(0, com::WordFalse)));
    int32_t count = -7;
    EXPECT_TRUE(com::Failed(daq_->GetData(&count)));
    EXPECT_EQ(count, 0);
    EXPECT_TRUE(Values("VantSetParam_i32", 0, 4).empty());
    EXPECT_TRUE(Values("VantSetParam_i32", 0, 39).empty());
}

TEST_F(Acquisition, DataCallMovesWholeBlocksOrNothing)
{
    struct Case {
        int avail;
        bool reduced;
        int moved;
    };
    // Block size 50 scans (100 ms at 500 Hz); reduced blocks of 10.
    const Case cases[] = {{40, false, 0}, {95, true, 90}, {95, false, 95}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.avail);
        Start(Ring(0, 64, 4, "<Avail value='" + std::to_string(c.avail) + "'/>"));
        app_->sampleRate = 500;
        app_->sampleRateInt = 500;
        boards_[0]->BoardSampleRate = 500;
        app_->Daq().reducedData = c.reduced;
        app_->Data().reducedBlockSize = 10;
        Use(0);
        daq_->PreInitiate(false, false);
        ASSERT_EQ(boards_[0]->BlockSize, 50);
        ASSERT_EQ(daq_->StartAcquisition(0, com::WordFalse), com::S_OK);
        EXPECT_EQ(Data(), c.moved);
        EXPECT_EQ(Channel(0).SamplesAdded(), c.moved);
        const auto freed = Values("VantSetParam_i32", 0, 39);
        if (c.moved == 0) {
            EXPECT_TRUE(freed.empty());
        } else {
            EXPECT_EQ(freed, std::vector<std::string>{std::to_string(c.moved)});
            for (int i = 0; i < c.moved; ++i)
                ASSERT_EQ(Channel(0).RingSample<int32_t>(i), 100 + i) << i;
        }
        TearDown();
        SetUp();
    }
}

// A board whose converters deliver each value 39 scans late: every call
// takes 39 scans fewer than are ready, and the analog channel is read 39
// scans on, so its first value is that of scan 39 and its values run on
// across the calls; the last 39 scans stay in the ring.
TEST_F(Acquisition, TheConverterDelayIsReadPastAndKeptInTheRing)
{
    Start(Ring(0, 64, 4, "<Avail value='100'/><Avail value='100'/>", 25600, 39));
    app_->sampleRate = app_->sampleRateInt = 500;
    boards_[0]->BoardSampleRate = 500;
    Use(0);
    daq_->PreInitiate(false, false);
    ASSERT_EQ(boards_[0]->AdcDelay, 39);
    ASSERT_EQ(boards_[0]->BlockSize, 50);
    ASSERT_EQ(daq_->StartAcquisition(0, com::WordFalse), com::S_OK);
    EXPECT_EQ(Data(), 61);
    EXPECT_EQ(Data(), 61);
    EXPECT_EQ(Values("VantSetParam_i32", 0, 39), (std::vector<std::string>{"61", "61"}));
    ASSERT_EQ(Channel(0).SamplesAdded(), 122);
    for (int i = 0; i < 122; ++i)
        ASSERT_EQ(Channel(0).RingSample<int32_t>(i), 100 + 39 + i) << i;
}

TEST_F(Acquisition, WrappingRingDeliversContinuousSamples)
{
    // A ring of 256 scans read in calls of 100, 100 and 150 scans: the
    // third call wraps.
    Start(Ring(0, 64, 4, "<Avail value='100'/><Avail value='100'/><Avail value='150'/>"));
    app_->sampleRate = app_->sampleRateInt = 1000;
    boards_[0]->BoardSampleRate = 1000;
    Use(0);
    daq_->PreInitiate(false, false);
    ASSERT_EQ(daq_->StartAcquisition(0, com::WordFalse), com::S_OK);
    int64_t reported = 0;
    for (int call = 0; call < 3; ++call)
        reported += Data();
    EXPECT_EQ(reported, 350);
    EXPECT_EQ(Channel(0).SamplesAdded(), 350);
    for (int i = 0; i < 350; ++i)
        ASSERT_EQ(Channel(0).RingSample<int32_t>(i), 100 + i) << i;
    EXPECT_EQ(Values("VantSetParam_i32", 0, 39), (std::vector<std::string>{"100", "100", "150"}));
}

// A 16-bit board with counters and eight input lines: an odd analog
// channel takes the upper half of its pair's word, the counter (with its
// second word) follows the analog words, the second group of four inputs
// is the upper nibble of the byte after the counters.
TEST_F(Acquisition, ScanLayoutPairsCountersAndNibbles)
{
    Start("<Ring board='0' scanSize='16' blockSize='64' blockCount='4'>"
          "<Word byte='0' size='2' value='-1' step='0'/><Word byte='2' size='2' value='100' step='1'/>"
          "<Word byte='4' size='4' value='7' step='3'/><Word byte='8' size='4' value='0' step='0'/>"
          "<Word byte='12' size='1' value='165' step='0'/><Avail value='120'/></Ring>"
          "<I32 board='0' command='41' value='1024'/><I32 board='0' command='770' value='0'/>",
          1, "counter.xml");
    app_->sampleRate = app_->sampleRateInt = 1000;
    boards_[0]->BoardSampleRate = 1000;
    ASSERT_EQ(boards_[0]->AIResolutions.SelectedSampleWidth(), 16);
    ASSERT_EQ(app_->Data().Digital().Size(), 2);
    Use(1);
    app_->Data().Counters().At(0).Main().Set_Used(com::WordTrue);
    app_->Data().Digital().At(1).Samples().Set_Used(com::WordTrue);
    daq_->PreInitiate(false, false);
    ASSERT_TRUE(daq_->Prepared());
    ASSERT_EQ(daq_->StartAcquisition(0, com::WordFalse), com::S_OK);
    EXPECT_EQ(Data(), 120);
    auto& digital = app_->Data().Digital().At(1).Samples();
    ASSERT_EQ(Channel(1).SamplesAdded(), 120);
    ASSERT_EQ(digital.SamplesAdded(), 120);
    EXPECT_EQ(app_->Data().Counters().At(0).Main().SamplesAdded(), 120);
    EXPECT_EQ(Channel(0).SamplesAdded(), 0);
    for (int i = 0; i < 120; ++i) {
        ASSERT_EQ(Channel(1).RingSample<int16_t>(i), 100 + i) << i;
        ASSERT_EQ(digital.Ring()[i], 165 >> 4) << i;
    }
}

TEST_F(Acquisition, BoardsMoveTheSameSpan)
{
    Start(Ring(0, 64, 4, "<Avail value='300'/>") + Ring(1, 64, 4, "<Avail value='200'/>", 256000), 2);
    app_->sampleRate = app_->sampleRateInt = 1000;
    Use(0);
    Use(16);
    daq_->PreInitiate(false, false);
    ASSERT_EQ(daq_->StartAcquisition(0, com::WordFalse), com::S_OK);
    EXPECT_EQ(Data(), 200);
    EXPECT_EQ(Channel(0).SamplesAdded(), 200);
    EXPECT_EQ(Channel(16).SamplesAdded(), 200);
    EXPECT_EQ(Channel(16).RingSample<int32_t>(199), 1000 + 199);
    EXPECT_EQ(Values("VantSetParam_i32", 0, 39), std::vector<std::string>{"200"});
    EXPECT_EQ(Values("VantSetParam_i32", 1, 39), std::vector<std::string>{"200"});
}

// Two boards read one after another while a block ends between the reads:
// the later board has a block more in the first call; in the second both
// have that block and the next one. In a recording and in the setup
// preview alike both boards move the same span, the later one keeping its
// extra block for the next call, and every call reports what every
// channel got.
TEST_F(Acquisition, BoardsReadABlockApartInAndOutsideThePreview)
{
    for (const bool setup : {false, true}) {
        SCOPED_TRACE(setup);
        Start(Ring(0, 64, 4, "<Avail value='100'/><Avail value='200'/>") +
                  Ring(1, 64, 4, "<Avail value='200'/><Avail value='200'/>", 256000),
              2);
        app_->sampleRate = app_->sampleRateInt = 1000;
        Use(0);
        Use(16);
        daq_->PreInitiate(setup, false);
        ASSERT_TRUE(daq_->Prepared());
        ASSERT_EQ(boards_[0]->BlockSize, 100);
        ASSERT_EQ(daq_->StartAcquisition(0, com::WordFalse), com::S_OK);
        int64_t reported = 0;
        for (const int64_t expected : {100, 300}) {
            SCOPED_TRACE(expected);
            reported += Data();
            EXPECT_EQ(reported, expected);
            EXPECT_EQ(Channel(0).SamplesAdded(), reported);
            EXPECT_EQ(Channel(16).SamplesAdded(), reported);
        }
        // Each board hands back what its channels got, in each call.
        EXPECT_EQ(Values("VantSetParam_i32", 0, 39), (std::vector<std::string>{"100", "200"}));
        EXPECT_EQ(Values("VantSetParam_i32", 1, 39), (std::vector<std::string>{"100", "200"}));
        // Each channel's samples run on across both calls.
        for (int i = 0; i < reported; ++i) {
            ASSERT_EQ(Channel(0).RingSample<int32_t>(i), 100 + i) << i;
            ASSERT_EQ(Channel(16).RingSample<int32_t>(i), 1000 + i) << i;
        }
        TearDown();
        SetUp();
    }
}

TEST_F(Acquisition, PositionWrapsInterpolatesAndNeverGoesBack)
{
    Start(Ring(0, 64, 4, "") +
          "<I32 board='0' command='50' value='3'/>"
          "<I32 board='0' command='10' value='2147483647'/><I32 board='0' command='10' value='-2147483648'/>"
          "<I32 board='0' command='10' value='-2147483600'/>");
    Use(0);
    daq_->PreInitiate(false, false);
    ASSERT_EQ(daq_->StartAcquisition(0, com::WordFalse), com::S_OK);
    const int64_t first = 2147483647;
    int64_t p = 0;
    ASSERT_EQ(daq_->GetPosition(&p), com::S_OK);
    EXPECT_EQ(p, first);
    // The 32-bit count wraps: one step on.
    clock_.Advance(150);
    ASSERT_EQ(daq_->GetPosition(&p), com::S_OK);
    EXPECT_EQ(p, first + 1);
    // Within 0.1 s of that read the position grows with the master's rate.
    clock_.Advance(50);
    ASSERT_EQ(daq_->GetPosition(&p), com::S_OK);
    EXPECT_EQ(p, first + 1 + 500);
    // The next read is 48 on, behind what was answered: the last answer stays.
    clock_.Advance(100);
    ASSERT_EQ(daq_->GetPosition(&p), com::S_OK);
    EXPECT_EQ(p, first + 1 + 500);
    EXPECT_NE(DaqLog().find("Jump back have: " + std::to_string(first + 49) + " -> report: " +
                            std::to_string(first + 501)),
              std::string::npos);
}

// A failed state or sample-count read of the position goes through the
// result check: logged with its call, told to the host; the failed count
// read answers S_FALSE with position 0.
TEST_F(Acquisition, PositionReadsThatFailAreCheckedAndReported)
{
    Start(Ring(0, 64, 4, "") +
          "<I32 board='0' command='50' result='100007'/><I32 board='0' command='50' value='3'/>"
          "<I32 board='0' command='10' result='100007'/>");
    Use(0);
    daq_->PreInitiate(false, false);
    ASSERT_EQ(daq_->StartAcquisition(0, com::WordFalse), com::S_OK);
    int64_t p = 7;
    // The state cannot be read: not yet running.
    ASSERT_EQ(daq_->GetPosition(&p), com::S_OK);
    EXPECT_EQ(p, -1);
    EXPECT_NE(DaqLog().find("TOrvanDAQ.GetPosition.VantGetParam_i32(0, CMD_ACQ_STATE, 0) failed with errorcode(100007"),
              std::string::npos)
        << DaqLog();
    // Running now, but the count cannot be read.
    ASSERT_EQ(daq_->GetPosition(&p), com::S_FALSE);
    EXPECT_EQ(p, 0);
    EXPECT_NE(DaqLog().find("TOrvanDAQ.GetPosition.VantGetParam_i32(0, CMD_ACT_SAMPLE_COUNT, 0) failed with "
                            "errorcode(100007"),
              std::string::npos)
        << DaqLog();
    bool told = false;
    for (const host::harness::HostText& t : app_->Texts())
        told = told || t.text.find("CMD_ACT_SAMPLE_COUNT") != std::string::npos;
    EXPECT_TRUE(told);
}

TEST_F(Acquisition, LostDataRestartsTheBoards)
{
    Start(Ring(0, 64, 4, "<Avail value='100'/><Avail result='1794'/><Avail value='100'/>"));
    app_->sampleRate = app_->sampleRateInt = 1000;
    boards_[0]->BoardSampleRate = 1000;
    Use(0);
    daq_->PreInitiate(false, false);
    ASSERT_EQ(daq_->StartAcquisition(0, com::WordFalse), com::S_OK);
    EXPECT_EQ(Data(), 100);
    // The overwritten ring: the boards stop and the loss is noted...
    int32_t count = -7;
    EXPECT_EQ(daq_->GetData(&count), com::S_FALSE);
    EXPECT_EQ(count, 0);
    EXPECT_NE(DaqLog().find("1   LastDataLostTime: "), std::string::npos);
    EXPECT_EQ(Values("VantSetParam_i32", 0, 4).size(), 1u);
    EXPECT_EQ(Values("VantSetParam_i32", 0, 5).size(), 1u);
    // ...and the next call starts them again and goes on.
    EXPECT_EQ(Data(), 100);
    EXPECT_EQ(Values("VantSetParam_i32", 0, 4).size(), 2u);
    EXPECT_FALSE(app_->Daq().dataLost);
    EXPECT_EQ(daq_->StopAcquisition(), com::S_OK);
    EXPECT_EQ(Values("VantSetParam_i32", 0, 5).size(), 2u);
}

// A buffer read that fails with a reported error (a device that no longer
// answers) fails the data call with a count of 0 instead of answering
// "nothing yet"; "no data" and warnings do not, an overwrite is a data loss
// (S_FALSE). Nothing is freed in a failed call, and the next call goes on
// with the samples the ring holds.
TEST_F(Acquisition, AFailedBufferReadFailsTheCall)
{
    struct Call {
        com::HRESULT answer;
        int32_t count;
    };
    struct Case {
        std::string name, ring, extra;
        std::vector<Call> calls;
        std::vector<std::string> freed;
    };
    const Case cases[] = {
        {"the available count cannot be read once",
         "<Avail value='100'/><Avail result='100010'/><Avail value='100'/>", "",
         {{com::S_OK, 100}, {com::E_FAIL, 0}, {com::S_OK, 100}}, {"100", "100"}},
        {"no data and a warning are no failure", "<Avail value='100'/><Avail result='1795'/><Avail result='-100402'/>",
         "", {{com::S_OK, 100}, {com::S_OK, 0}, {com::S_OK, 0}}, {"100"}},
        {"the ring position cannot be read", "<Avail value='100'/>",
         "<I64 board='0' command='38' result='100010'/>", {{com::E_FAIL, 0}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Start(Ring(0, 64, 4, c.ring) + c.extra);
        app_->sampleRate = app_->sampleRateInt = 1000;
        boards_[0]->BoardSampleRate = 1000;
        Use(0);
        daq_->PreInitiate(false, false);
        ASSERT_EQ(daq_->StartAcquisition(0, com::WordFalse), com::S_OK);
        int64_t moved = 0;
        for (size_t i = 0; i < c.calls.size(); ++i) {
            int32_t count = -7;
            EXPECT_EQ(daq_->GetData(&count), c.calls[i].answer) << i;
            EXPECT_EQ(count, c.calls[i].count) << i;
            moved += std::max(count, 0);
        }
        EXPECT_EQ(Values("VantSetParam_i32", 0, 39), c.freed);
        EXPECT_EQ(Channel(0).SamplesAdded(), moved);
        for (int i = 0; i < moved; ++i)
            ASSERT_EQ(Channel(0).RingSample<int32_t>(i), 100 + i) << i;
        EXPECT_FALSE(app_->Daq().dataLost);
        ASSERT_EQ(daq_->StopAcquisition(), com::S_OK);
        TearDown();
        SetUp();
    }
}

TEST_F(Acquisition, TestDataLostForcesALossEveryTenSeconds)
{
    struct Case {
        bool on, setup;
        int losses;
    };
    const Case cases[] = {{false, false, 0}, {true, false, 2}, {true, true, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.on << c.setup);
        Start(Ring(0, 64, 4, "<Avail value='0'/>"));
        app_->sampleRate = app_->sampleRateInt = 1000;
        Use(0);
        daq_->SetTestDataLost(c.on);
        daq_->PreInitiate(c.setup, false);
        ASSERT_EQ(daq_->StartAcquisition(0, com::WordFalse), com::S_OK);
        // 25 s of calls every 100 ms: losses at 10 s and 20 s, none at the
        // first check.
        for (int i = 0; i < 250; ++i) {
            Data();
            clock_.Advance(100);
        }
        EXPECT_EQ(static_cast<int>(Values("VantSetParam_i32", 0, 5).size()), c.losses);
        TearDown();
        SetUp();
    }
}

TEST_F(Acquisition, SampleRateQuestions)
{
    Start(Ring(0, 64, 4, "") + "<Answer target='BoardID0/AcqProp' item='SampleRatecheck' value='10000'/>"
                               "<Answer target='BoardID0/AcqProp' item='AFSpanCheck' value=''/>");
    boards_[0]->SampleRates.ProgMin = 1;
    boards_[0]->SampleRates.ProgMax = 100000;
    int32_t adjusted = -1;
    ASSERT_EQ(daq_->AdjustSampleRate(0, 0, 0, &adjusted), com::S_OK);
    EXPECT_EQ(adjusted, 1);
    // An empty span answer counts as 0.8 of the rate.
    const TOrvanDAQ::TRateCheck check = daq_->CheckSampleRate(10000);
    EXPECT_DOUBLE_EQ(check.Rate, 10000);
    EXPECT_DOUBLE_EQ(check.Span, 8000);
    // While a re-evaluation is pending the message answers the host's rate
    // and asks no board.
    const auto checks = [&] {
        size_t n = 0;
        for (const auto& c : CallsOf("VantGetParamStruct_str"))
            n += c.size() > 2 && c[2] == "SampleRatecheck";
        return n;
    };
    const size_t asked = checks();
    EXPECT_GT(asked, 0u);
    daq_->FilterReevaluation().Pending = true;
    const com::Variant param(std::vector<com::Variant>{
        com::Variant(false), com::Variant(5000.0), com::Variant(0.0),
        com::Variant(std::vector<com::Variant>{com::Variant(true), com::Variant(false), com::Variant(true)})});
    const com::Variant reply = daq_->SampleRateMessage(param);
    ASSERT_EQ(reply.Length(), 2u);
    EXPECT_DOUBLE_EQ(reply.Element(0).AsDouble(), 10000);
    EXPECT_DOUBLE_EQ(reply.Element(1).AsDouble(), 0.0);
    EXPECT_EQ(checks(), asked);
}

TEST_F(Acquisition, SelectableRatesSnapOnlyWhenLimitsDiffer)
{
    Start("", 2);
    for (auto& b : boards_) {
        b->SampleRates.Rates = {1000, 10100, 20000};
        b->SampleRates.ProgMax = 20000;
    }
    daq_->Boards().SampleRateMin = 1;
    daq_->Boards().SampleRateMax = 1e6;
    EXPECT_EQ(daq_->GetSelectableSampleRates(), (std::vector<std::string>{"1000", "10100", "20000"}));
    boards_[1]->SampleRates.ProgMax = 30000;
    EXPECT_EQ(daq_->GetSelectableSampleRates(), (std::vector<std::string>{"1000", "10000", "20000"}));
}

TEST_F(Acquisition, DigitalOutputs)
{
    Start("", 2);
    boards_[0]->SlotNo = 4;
    boards_[1]->SlotNo = 7;
    for (int b = 0; b < 2; ++b)
        for (int k = 0; k < 2; ++k) {
            auto line = std::make_unique<TDiscretProps>();
            line->BoardID = b;
            line->Number = 10 + k;
            line->OutputCapable = true;
            line->OutputEnabled = !(b == 0 && k == 0);
            boards_[b]->DIList.push_back(std::move(line));
        }
    EXPECT_EQ(daq_->DigitalOutputCount(), 3);
    EXPECT_EQ(daq_->DigitalOutputNames(4),
              (std::vector<std::string>{"Orvan DO 4/11", "Orvan DO 7/10", "Orvan DO 7/11"}));
    daq_->ClearDigitalOutputs();
    EXPECT_EQ(Values("VantSetParam_i32", 0, 81), std::vector<std::string>{"100000"});
    EXPECT_EQ(Values("VantSetParam_i32", 1, 81), std::vector<std::string>{"100000"});
    const size_t before = CallsOf("VantSetParam_i32").size();
    daq_->SetDigitalOutput(3, false);
    EXPECT_EQ(CallsOf("VantSetParam_i32").size(), before);
    daq_->SetDigitalOutput(1, true);
    EXPECT_EQ(Values("VantSetParam_i32", 1, 80), std::vector<std::string>{"10"});
}

}  // namespace
