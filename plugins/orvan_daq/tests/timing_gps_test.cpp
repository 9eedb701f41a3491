// The GPS receivers' UART set-up and host channels, the absolute-time
// channel, the absolute time and the fixed timing answers.

#include <gtest/gtest.h>

#include <cmath>
#include <ctime>
#include <stdexcept>

#include "OrvanDAQ.h"
#include "hardware_fixture.h"

using namespace orvan;
using orvan_test::HardwareTest;

namespace {

// Pins the day count shared by the absolute-time checks below: day 364 of 1899 (30 December) is 0,
// so day 1 of 1900 is 2. DateOfDay takes a one-based day of the year and returns whole days;
// TimeOfDay returns the fraction of a day, and the two are added to form a full time.
TEST(DateTime, DaysSince1899AndTheirLimits)
{
    EXPECT_EQ(DateOfDay(1899, 364), 0.0);
    EXPECT_EQ(DateOfDay(1900, 1), 2.0);
    EXPECT_EQ(DateOfDay(2015, 100), 42104.0);
    // Day 366 is accepted here because 2016 is a leap year; the same day in 2015 is among the
    // refused pairs below.
    EXPECT_EQ(DateOfDay(2016, 366), 42735.0);
    // 1 h 2 min 5 s is 3725 s, so the expected fraction is 3725250 ms over the 86400000 ms of a
    // day. Exact comparison works only while both sides round alike.
    EXPECT_EQ(TimeOfDay(1, 2, 5, 250), (3725 * 1000.0 + 250) / 86400000.0);
    EXPECT_EQ(TimeOfDay(0, 0, 0, 0), 0.0);
    // The explicit pair fixes the list's element type for the braced entries after it. The pairs
    // lie just outside the limits: day 366 of a common year, day 0, year 0 and year 10000.
    const auto bad = {std::make_pair(2015, 366), {2015, 0}, {0, 1}, {10000, 1}};
    for (const auto& [year, day] : bad)
        EXPECT_THROW(DateOfDay(year, day), std::invalid_argument) << year << " " << day;
    EXPECT_THROW(TimeOfDay(24, 0, 0, 0), std::invalid_argument);
    EXPECT_THROW(TimeOfDay(0, 0, 0, 1000), std::invalid_argument);
    EXPECT_THROW(TimeOfDay(0, 0, -1, 0), std::invalid_argument);
}

TEST(GpsRate, TextsThatAreNoRateGiveOne)
{
    // The whole text must be a number of at least 1: "2x" gives 1 and not its leading 2, while "0"
    // and "-3" fall back to 1 as well.
    const std::pair<const char*, int32_t> cases[] = {{"5", 5}, {"", 1}, {"abc", 1}, {"0", 1}, {"-3", 1},
                                                     {"2x", 1}, {"10", 10}};
    for (const auto& [text, rate] : cases)
        EXPECT_EQ(GPSUpdateRateOf(text), rate) << text;
}

class GpsTest : public HardwareTest {
protected:
    // The string writes to the board's UART target, as "item value".
    std::vector<std::string> UartWrites(const std::string& target) const
    {
        std::vector<std::string> out;
        // In a logged call, c[0] is the function name, c[1] the target, c[2] the item and c[3] the
        // value. Log order is kept, so callers can compare sequences.
        for (const auto& c : CallsOf("VantSetParamStruct_str"))
            if (c[1] == target)
                out.push_back(c[2] + " " + c[3]);
        return out;
    }
};

TEST_F(GpsTest, UartItemsInOrderWithTheSentenceRate)
{
    TBoard& b = Board(2, "m");
    // A rate of "0" is replaced by 1, and the GGA rate is also what VTG and RMC get. Hence the
    // three "UpdateRate 1" writes for this board and the 5 in the last write of the other.
    b.GGA_UpdateRate = "0";
    // Offering dynamics adds a thirteenth write, ReceiverDynamic. Board 5 offers none and stops at
    // twelve.
    b.ReceiverDynamics.Items = {"Portable", "Automotive"};
    b.ReceiverDynamic = "Automotive";
    TBoard& plain = Board(5);
    plain.GGA_UpdateRate = "5";
    control_.GPSBoards = {2, 5};
    for (bool setup : {true, false}) {
        Load("");
        // Drops the calls logged so far, so that each pass compares only its own writes; otherwise
        // the second pass would also see those of the first.
        std::remove(log_.c_str());
        control_.SetupMode = setup;
        control_.UpdateGPSUART();
        // Of the expected items, only the GSV sentence depends on SetupMode.
        const std::string gsv = setup ? "GSV_MSG Enabled" : "GSV_MSG Disabled";
        EXPECT_EQ(UartWrites("BoardID2/UART0"),
                  (std::vector<std::string>{"Mode NMEA", "Used True", "ZDA_MSG Enabled", "GGA_MSG Enabled",
                                            "GLL_MSG Disabled", "GSA_MSG Enabled", gsv, "RMC_MSG Enabled",
                                            "VTG_MSG Enabled", "GGA_UpdateRate 1", "VTG_UpdateRate 1",
                                            "RMC_UpdateRate 1", "ReceiverDynamic Automotive"}));
        const auto five = UartWrites("BoardID5/UART0");
        ASSERT_EQ(five.size(), 12u);  // no receiver dynamics offered
        EXPECT_EQ(five[11], "RMC_UpdateRate 5");
        EXPECT_EQ(b.GPSUpdateRate, 1);
        EXPECT_EQ(plain.GPSUpdateRate, 5);
        // Per board: the timing update first, the UART update, open and start.
        std::vector<std::string> commands;
        // String writes were compared above and are left out. Only name, board and c[2] are
        // joined, so the values written by VantSetParam_i32 are not compared; the open call has an
        // empty c[2], which explains the trailing space in its expected text.
        for (const auto& c : Calls())
            if (c[0] != "VantSetParamStruct_str")
                commands.push_back(c[0] + " " + c[1] + " " + c[2]);
        EXPECT_EQ(commands, (std::vector<std::string>{"VantSetParam_i32 2 30", "VantSetParam_i32 2 82",
                                                      "VantOpenDmaUart 2 ", "VantStartDmaUart 2 0",
                                                      "VantSetParam_i32 5 30", "VantSetParam_i32 5 82",
                                                      "VantOpenDmaUart 5 ", "VantStartDmaUart 5 0"}));
        EXPECT_FALSE(b.UartOpen);  // only a start marks the UART open
    }
}

TEST_F(GpsTest, NmeaAndAbsoluteTimeChannels)
{
    TBoard& master = Board(2, "mt");
    Board(5);
    control_.GPSBoards = {2, 5};
    control_.MountsTimeChannel = true;
    struct Case {
        const char* in;
        bool channel;
    };
    // The signal name is matched with its case: "IrigB_DC" gives a channel, "irigb_dc" does not.
    // The last case leaves AbsTimeChannel null.
    for (const Case& c : {Case{"GPS", true}, Case{"IrigB_DC", true}, Case{"irigb_dc", false}, Case{"PPS", false}}) {
        master.SyncOptions.SyncInSignal = c.in;
        control_.MountNMEAChannels();
        control_.MountAbsTimeChannel();
        EXPECT_EQ(control_.AbsTimeChannel != nullptr, c.channel) << c.in;
    }
    auto& group = app_->Data().Async();
    // The key is the board's place in GPSBoards, counted from 0, while the name carries the board
    // number: board 5 has key 1.
    const struct {
        int32_t key;
        const char* name;
        int32_t color;
    } nmea[] = {{0, "Orvan.DAQ NMEA 2", 65280}, {1, "Orvan.DAQ NMEA 5", 16776960}};
    ASSERT_EQ(control_.NMEAChannels.size(), 2u);
    for (const auto& n : nmea) {
        host::harness::HostChannel* channel = group.Find("{class}", {n.key});
        ASSERT_NE(channel, nullptr) << n.name;
        const auto p = channel->Properties();
        EXPECT_EQ(p.name, n.name);
        EXPECT_EQ(p.color, n.color);
        EXPECT_TRUE(p.async && p.used && !p.stored);
        EXPECT_EQ(p.maxTextLength, 200);
    }
    // The time channel comes after NMEA keys 0 and 1. It is still found in the group although the
    // last case cleared the AbsTimeChannel pointer.
    host::harness::HostChannel* time = group.Find("{class}", {2});
    ASSERT_NE(time, nullptr);
    EXPECT_EQ(time->Properties().name, "Orvan.DAQ ABSTime");
    EXPECT_EQ(time->Properties().kindCode, 7);
    // Four rounds of mounting leave three channels, so mounting again under the same keys adds no
    // duplicates.
    EXPECT_EQ(group.Size(), 3);
    // "GPS" gave a channel in the loop, so the null pointer here is due to the flag alone.
    control_.MountsTimeChannel = false;
    master.SyncOptions.SyncInSignal = "GPS";
    control_.MountAbsTimeChannel();
    EXPECT_EQ(control_.AbsTimeChannel, nullptr);
}

class AbsTimeTest : public HardwareTest {
protected:
    void SetUp() override
    {
        HardwareTest::SetUp();
        master_ = &Board(1, "mt");
        master_->SyncOptions.SyncInSignal = "GPS";
        // A fixed position makes the sample timestamp predictable: 5000 divided by rateForTime.
        control_.Position = [] { return int64_t{5000}; };
    }
    // Loads one source time: the result code of command 52, which latches it, and the four texts
    // read from SystemTime. A nonzero latch simulates a failed call.
    void Source(const std::string& year, const std::string& day, const std::string& sec, const std::string& sub,
                int latch = 0)
    {
        const std::string t = "target='BoardID1/AcqProp/Timing/SystemTime'";
        Load("<I32 board='1' command='52' value='0' result='" + std::to_string(latch) + "'/>" + "<Answer " + t +
             " item='Year' value='" + year + "'/><Answer " + t + " item='Day' value='" + day + "'/><Answer " + t +
             " item='Sec' value='" + sec + "'/><Answer " + t + " item='SubSec' value='" + sub + "'/>");
    }
    // Today's local date of the wall clock.
    double LocalToday() const
    {
        const std::time_t now = std::chrono::system_clock::to_time_t(wall_.at);
        std::tm local{};
        localtime_r(&now, &local);
        // tm_year counts from 1900 and tm_yday from 0, while DateOfDay wants the full year and a
        // day starting at 1.
        return DateOfDay(local.tm_year + 1900, local.tm_yday + 1);
    }
    TBoard* master_ = nullptr;
};

TEST_F(AbsTimeTest, SourceTimeOfDayOnTheChosenDate)
{
    Source("2015", "100", "3725", "250");
    const double tod = (3725 * 1000.0 + 250) / 86400000.0;
    EXPECT_EQ(control_.Timing_GetAbsTime(), LocalToday() + tod);
    // Only the date part changes: local today before, the source's own year and day now. Day 100
    // of 2015 is 42104, and 3725.25 s adds about 0.0431.
    control_.TimesourceYearToVantSoft = true;
    EXPECT_EQ(control_.Timing_GetAbsTime(), 42104.0 + tod);
    EXPECT_EQ(CallsOf("VantGetParam_i32").size(), 2u);  // one latch per request
}

TEST_F(AbsTimeTest, ChannelSecondsAreNegativeUnlessLocked)
{
    Source("2015", "100", "3725", "250");
    control_.MountsTimeChannel = true;
    control_.TimeChannelUsesTSYear = true;
    control_.MountAbsTimeChannel();
    ASSERT_NE(control_.AbsTimeChannel, nullptr);
    // The channel carries seconds, not days: 42104 days and 3725.25 s make 3637789325.25.
    const double seconds = (42104.0 + (3725 * 1000.0 + 250) / 86400000.0) * 86400.0;
    master_->TimingState = 3;
    control_.Timing_GetAbsTime();
    master_->TimingState = 2;
    control_.Timing_GetAbsTime();
    // State 2 alone gave a positive value; a pending resync turns it negative again, so the sign
    // depends on both fields.
    master_->ResyncPending = true;
    control_.Timing_GetAbsTime();
    // No NMEA channels are mounted in this test, so the time channel has key 0.
    const auto samples = app_->Data().Async().Find("{class}", {0})->AsyncSamples();
    ASSERT_EQ(samples.size(), 3u);
    EXPECT_EQ(samples[0].value, -seconds);
    EXPECT_EQ(samples[1].value, seconds);
    EXPECT_EQ(samples[2].value, -seconds);
    EXPECT_EQ(samples[0].timestamp, 5000 / app_->Data().rateForTime);
}

TEST_F(AbsTimeTest, UnavailableOrUnreadableTimeAnswersZero)
{
    struct Case {
        const char* name;
        const char* sec;
        int latch;
        bool event;
    };
    // A failed latch answers 0 without an event, whereas unreadable values also post one. 86400 s
    // would be 24:00:00, one second past the last valid time of day.
    const Case cases[] = {
        {"latch fails", "3725", 100010, false},
        {"no number", "12x", 0, true},
        {"past the day", "86400", 0, true},
    };
    control_.MountsTimeChannel = true;
    control_.MountAbsTimeChannel();
    size_t events = 0;
    for (const Case& c : cases) {
        Source("2015", "100", c.sec, "0", c.latch);
        EXPECT_EQ(control_.Timing_GetAbsTime(), 0.0) << c.name;
        const auto& posted = app_->EventSink().Events();
        // The sink keeps events from earlier cases, so the count is compared with the total after
        // the previous one.
        EXPECT_EQ(posted.size(), events + (c.event ? 1 : 0)) << c.name;
        if (c.event) {
            EXPECT_EQ(posted.back().text.rfind("Exception on get Time: ", 0), 0u) << posted.back().text;
        }
        events = posted.size();
    }
    // The channel is mounted, yet none of the failed requests adds a sample; the 0 goes to the
    // caller only.
    EXPECT_TRUE(app_->Data().Async().Find("{class}", {0})->AsyncSamples().empty());
    // A master without a time source asks nothing outside setup mode.
    master_->TimingDevice = false;
    std::remove(log_.c_str());
    EXPECT_EQ(control_.Timing_GetAbsTime(), 0.0);
    EXPECT_TRUE(Calls().empty());
}

TEST_F(HardwareTest, RestartAskedByAResyncedTimingBoard)
{
    TBoard& t = Board(2, "t");
    Board(1, "m");
    Load("");
    EXPECT_FALSE(control_.AskedForRestart());
    EXPECT_TRUE(app_->EventSink().Events().empty());
    // The flag is set on timing board 2, not on board 1, and that is enough for a restart. Both
    // answers are logged, but only the positive one posts an event.
    t.Resynced = true;
    EXPECT_TRUE(control_.AskedForRestart());
    ASSERT_EQ(app_->EventSink().Events().size(), 1u);
    EXPECT_EQ(app_->EventSink().Events()[0].text, "Asked for Restart 1");
    const std::string log = DaqLog();
    EXPECT_NE(log.find("Asked for Restart 0"), std::string::npos);
    EXPECT_NE(log.find("Asked for Restart 1"), std::string::npos);
}

class TimingMessages : public orvan_test::OrvanTest {};

TEST_F(TimingMessages, FixedAnswers)
{
    auto daq = com::MakeObject<TOrvanDAQ>();
    const struct {
        int32_t id;
        com::Variant answer;
    } cases[] = {{20202, com::Variant(int32_t{10000})},
                 {20204, com::Variant(true)},
                 {20206, com::Variant(500.0)},
                 {20201, com::Variant(0.0)},
                 {20205, com::Variant(false)}};
    for (const auto& c : cases) {
        com::Variant reply;
        int32_t result = -1;
        ASSERT_EQ(daq->HandleMessage(c.id, com::Variant(int32_t{0}), &reply, &result), com::S_OK) << c.id;
        // The type is compared as well because AsDouble alone could not tell the false of 20205
        // from the 0.0 of 20201.
        EXPECT_EQ(reply.Type(), c.answer.Type()) << c.id;
        EXPECT_EQ(reply.AsDouble(), c.answer.AsDouble()) << c.id;
    }
}

}  // namespace
