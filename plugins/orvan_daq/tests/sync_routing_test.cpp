// The synchronisation routing: the write sequences built for a board's
// roles and options (recorded), the same routing against the fake device
// API (its call log), and the host messages about trigger start, video and
// the master's signals.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>

#include "OrvanDAQ.h"
#include "SyncOptions.h"
#include "SyncRouting.h"
#include "VantPxiNet_Load.h"
#include "orvan_test_support.h"
#include "platform/host/harness.h"

using namespace orvan;
using Lines = std::vector<std::string>;

namespace {

// The order is part of the expectation. These commands close each update that is not in dumb mode,
// even after a setting was reported as failing.
const Lines kUpdates = {"CMD 30", "CMD 19", "CMD 21", "CMD 22"};

// The lines of a whole UpdateSyncOptions: the time source first, the
// update commands last.
Lines Routed(const Lines& middle)
{
    // The first time source is only a starting value: the IRIG and PPS inputs, and GPS on the star
    // hub, write TimeSource again later in the sequence. A board whose unused outputs are switched
    // off has writes ahead of this line and cannot use this helper.
    Lines all = {"AcqProp/Timing TimeSource System"};
    all.insert(all.end(), middle.begin(), middle.end());
    all.insert(all.end(), kUpdates.begin(), kUpdates.end());
    return all;
}

void MakeMaster(TBoard& b)
{
    // No capability flags are set, so the sequences below hold no writes that switch unused lines
    // off unless a case adds such a flag.
    b.Target = "BoardID0";
    b.Master = b.BackPanelMaster = true;
}

TEST(SyncRouting, BoardSequences)
{
    // Each case changes a fresh board and fresh settings through setup, then compares the whole
    // recorded sequence. Order and repetitions therefore count, not just the final value of an
    // item.
    struct Case {
        const char* name;
        std::function<void(TBoard&, TSyncSettings&)> setup;
        Lines expected;
        // Defaults to false, so only the two preview cases need to give a value after their
        // expected lines.
        bool preview = false;
    };
    // Repeated items are intended in these lists: a later group may overwrite an earlier one, and
    // the last write stands. With the IRIG and PPS outputs, for instance, the "System" input first
    // writes OperationMode Master and StartCounter 1, then the outputs replace them with Timing
    // and 10000.
    const Case cases[] = {
        {"dumb mode writes nothing",
         [](TBoard& b, TSyncSettings&) {
             // The expected list is empty rather than Routed({}), since dumb mode leaves out the
             // time source and the update commands too.
             MakeMaster(b);
             b.SyncIO = b.IrigIO = b.AuxSource = true;
             b.SyncOptions.DumbMode = true;
         },
         {}},
        {"outputs off, start delay with read-back",
         [](TBoard& b, TSyncSettings&) {
             // The capability flags, with no output selected, put five Disable writes ahead of the
             // time source.
             MakeMaster(b);
             b.SyncIO = b.ExtSync10 = b.IrigIO = true;
             // A positive maximum goes with the delay being written and read back. The requested
             // 250.5 is replaced by the 250 from the recorder's answer, which the loop checks
             // after the update.
             b.StartDelayMax = 1000;
             b.SyncOptions.SyncInStartDelayValid = true;
             b.SyncOptions.SyncInStartDelayValue = 250.5;
         },
         {"Trig7 Source Disable", "ExtSync00 Source Disable", "ExtSync01 Source Disable", "ExtSync02 Source Disable",
          "Irig_IO Source Disable", "AcqProp/Timing TimeSource System", "AcqProp StartDelay 250.5 nsec",
          "READ BoardID0/AcqProp StartDelay", "AcqProp OperationMode Master", "AcqProp ExtClk False",
          "AcqProp ExtTrigger False", "AcqProp StartCounter 1", "CMD 30", "CMD 19", "CMD 21", "CMD 22"}},
        {"IRIG B TTL input",
         [](TBoard& b, TSyncSettings&) {
             // The compensation value is written divided by 1000, so 1500 becomes DelayComp 1.5.
             // The input name "irigb_ttl" turns into the option "CodeB_TTL" regardless of case.
             MakeMaster(b);
             b.SyncOptions.SyncInSignal = "irigb_ttl";
             b.SyncOptions.SyncInCLCValue = 1500;
         },
         Routed({"AcqProp OperationMode Timing", "AcqProp ExtClk False", "AcqProp ExtTrigger False",
                 "Irig_IO Inverted False", "Irig_IO Source Disable", "AcqProp/Timing TimeSource Irig",
                 "AcqProp/Timing OptionIrig CodeB_TTL", "AcqProp/Timing DelayComp 1.5", "AcqProp StartCounter 10000"})},
        {"PPS input",
         [](TBoard& b, TSyncSettings&) {
             // The same division by 1000 turns 20 into 0.02. Unlike the IRIG input, the time
             // source is written before Irig_IO is switched off, and the compensation comes last.
             MakeMaster(b);
             b.SyncOptions.SyncInSignal = "PPS";
             b.SyncOptions.SyncInCLCValue = 20;
         },
         Routed({"AcqProp OperationMode Timing", "AcqProp ExtClk False", "AcqProp ExtTrigger False",
                 "AcqProp/Timing TimeSource PPS", "Irig_IO Inverted False", "Irig_IO Source Disable",
                 "AcqProp StartCounter 10000", "AcqProp/Timing DelayComp 0.02"})},
        {"GPS input, no star hub: no time source",
         [](TBoard& b, TSyncSettings& s) {
             // Without StarHubBoard the routing stays in Timing mode but does not select GPS as
             // time source. SetupMode lowers the start counter from the sample rate, 10000, to 1.
             MakeMaster(b);
             b.SyncOptions.SyncInSignal = "GPS";
             s.SetupMode = true;
         },
         Routed({"AcqProp OperationMode Timing", "AcqProp ExtClk False", "AcqProp ExtTrigger False",
                 "AcqProp StartCounter 1"})},
        {"GPS input on the star hub",
         [](TBoard& b, TSyncSettings&) {
             // StarHubBoard adds the GPS time source as the last write; outside SetupMode the
             // counter equals the sample rate.
             MakeMaster(b);
             b.StarHubBoard = true;
             b.SyncOptions.SyncInSignal = "GPS";
         },
         Routed({"AcqProp OperationMode Timing", "AcqProp ExtClk False", "AcqProp ExtTrigger False",
                 "AcqProp StartCounter 10000", "AcqProp/Timing TimeSource GPS"})},
        {"sync line slave, internally clocked",
         [](TBoard& b, TSyncSettings&) {
             // With SlaveExtClk left at its default the board takes no external clock, and Trig0
             // is routed from MCLK. Trigger and start still come from the sync lines.
             b.Target = "BoardID3";
             b.BoardID = 3;
             b.SyncOptions.SyncInSignal = "Sync I/O";
         },
         Routed({"AcqProp OperationMode Slave", "AcqProp ExtClk False", "AcqProp ExtTrigger PosEdge",
                 "Trig0 Inverted False", "Trig0 Source MCLK", "Trig1 Inverted False", "Trig1 Source ACQ_Start",
                 "Trig7 Inverted False", "Trig7 Source High", "AcqProp ExtClk False"})},
        {"sync line slave, clocked from the line",
         [](TBoard& b, TSyncSettings& s) {
             // With an external clock edge chosen, the two Trig0 writes are dropped and both
             // ExtClk writes carry that edge.
             b.Target = "BoardID3";
             b.SyncOptions.SyncInSignal = "Sync I/O";
             s.SlaveExtClk = "PosEdge";
         },
         Routed({"AcqProp OperationMode Slave", "AcqProp ExtClk PosEdge", "AcqProp ExtTrigger PosEdge",
                 "Trig1 Inverted False", "Trig1 Source ACQ_Start", "Trig7 Inverted False", "Trig7 Source High",
                 "AcqProp ExtClk PosEdge"})},
        {"AUX as trigger without trigger start",
         [](TBoard& b, TSyncSettings&) {
             // The AUX line is prepared as an input, but ExtTrigger stays False and AcqStart is
             // not routed, because StartOnTrigger is off.
             MakeMaster(b);
             b.SyncOptions.SyncInSignal = "Aux as Trigger";
         },
         Routed({"AcqProp OperationMode Master", "AcqProp ExtClk False", "AcqProp ExtTrigger False",
                 "AUX Inverted False", "AUX Source Disable"})},
        {"IRIG as trigger with trigger start on the falling edge",
         [](TBoard& b, TSyncSettings& s) {
             // The falling edge is expressed by ExtTrigger NegEdge. The Irig_IO line itself stays
             // uninverted, so the edge is not reversed twice.
             MakeMaster(b);
             b.SyncOptions.SyncInSignal = "IRIG as Trigger";
             b.SyncOptions.SyncInFallingEdgeValue = true;
             s.StartOnTrigger = true;
         },
         Routed({"AcqProp OperationMode Master", "AcqProp ExtClk False", "AcqProp ExtTrigger False",
                 "Irig_IO Inverted False", "Irig_IO Source Disable", "AcqProp ExtTrigger NegEdge",
                 "AcqStart Source Irig_IO"})},
        {"time outputs and the sync line output",
         [](TBoard& b, TSyncSettings&) {
             // The IRIG output needs Timing mode, so the Master mode written for the "System"
             // input is overwritten. The output name "IrigB_DC" selects the option "CodeB_TTL",
             // while AUX carries PPS independently.
             MakeMaster(b);
             b.SyncOptions.SyncOutSignal = "IrigB_DC";
             b.SyncOptions.AUXOutSignal = "PPS";
             b.AuxSource = true;
         },
         Routed({"AcqProp OperationMode Master", "AcqProp ExtClk False", "AcqProp ExtTrigger False",
                 "AcqProp StartCounter 1", "AcqProp StartCounter 10000", "AcqProp OperationMode Timing",
                 "AcqProp ExtClk False", "AcqProp ExtTrigger False", "AcqProp/Timing OptionIrig CodeB_TTL",
                 "Irig_IO Inverted False", "Irig_IO Source IRIG_GEN", "AUX Inverted False", "AUX Source PPS"})},
        {"clock and trigger out, AUX trigger",
         [](TBoard& b, TSyncSettings&) {
             // One output choice drives two lines: ExtSync00 gets the acquisition start and
             // ExtSync01 the clock. ExtSync02 is switched off explicitly, so no earlier source
             // stays on it.
             MakeMaster(b);
             b.SyncOptions.SyncOutSignal = "Clk and Trig";
             b.SyncOptions.AUXOutSignal = "Trigger";
         },
         Routed({"AcqProp OperationMode Master", "AcqProp ExtClk False", "AcqProp ExtTrigger False",
                 "AcqProp StartCounter 1", "ExtSync00 Inverted False", "ExtSync00 Source ACQ_Start",
                 "ExtSync01 Inverted False", "ExtSync01 Source ACQ_Clk", "ExtSync02 Inverted False",
                 "ExtSync02 Source Disable", "AUX Inverted False", "AUX Source ACQ_Start"})},
        {"setup preview of a master that drives the sync line",
         [](TBoard& b, TSyncSettings&) {
             // The free-running routing runs twice, once after the input and once after the
             // output, so the preview ends free-running whatever the options routed in between.
             // TimingDevice is set here, and the blocks include Trig7 and StarHub writes that the
             // next preview case does not have.
             MakeMaster(b);
             b.TimingDevice = true;
             b.SyncOptions.SyncOutSignal = "Sync I/O";
         },
         Routed({"AcqProp OperationMode Master", "AcqProp ExtClk False", "AcqProp ExtTrigger False",
                 "AcqProp StartCounter 1",
                 // the free-running routing after the input
                 "AcqProp OperationMode Master", "AcqProp ExtClk False", "AcqProp ExtTrigger False",
                 "AcqProp StartCounter 1", "Trig7 Inverted False", "Trig7 Source Low", "StarHub Inverted False",
                 "StarHub Source VCXO_CLK",
                 // the sync line output, then the free-running routing again
                 "Trig7 Inverted False", "Trig7 Source Low", "AcqProp OperationMode Master",
                 "AcqProp ExtClk False", "AcqProp ExtTrigger False", "AcqProp StartCounter 1",
                 "Trig7 Inverted False", "Trig7 Source Low", "StarHub Inverted False", "StarHub Source VCXO_CLK"}),
         true},
        {"setup preview: the trigger modes do not arm the trigger",
         [](TBoard& b, TSyncSettings& s) {
             // StartOnTrigger is on, yet neither ExtTrigger PosEdge nor AcqStart appears. The same
             // options outside the preview, in the last case, write both.
             MakeMaster(b);
             b.SyncOptions.SyncInSignal = "Aux as Trigger";
             s.StartOnTrigger = true;
         },
         Routed({"AcqProp OperationMode Master", "AcqProp ExtClk False", "AcqProp ExtTrigger False",
                 "AUX Inverted False", "AUX Source Disable", "AcqProp OperationMode Master", "AcqProp ExtClk False",
                 "AcqProp ExtTrigger False", "AcqProp StartCounter 1", "AcqProp OperationMode Master",
                 "AcqProp ExtClk False", "AcqProp ExtTrigger False", "AcqProp StartCounter 1"}),
         true},
        {"AUX as trigger with trigger start",
         [](TBoard& b, TSyncSettings& s) {
             // The counterpart of the preview case above: the trigger is armed after the line has
             // been prepared, and the positive edge is used because no falling edge is asked for.
             MakeMaster(b);
             b.SyncOptions.SyncInSignal = "Aux as Trigger";
             s.StartOnTrigger = true;
         },
         Routed({"AcqProp OperationMode Master", "AcqProp ExtClk False", "AcqProp ExtTrigger False",
                 "AUX Inverted False", "AUX Source Disable", "AcqProp ExtTrigger PosEdge", "AcqStart Source AUX"})},
    };
    for (const Case& c : cases) {
        TBoard board;
        TSyncSettings settings;
        // This value comes back as StartCounter 10000 in the cases with a time input or a time
        // output.
        settings.SampleRate = 10000;
        c.setup(board, settings);
        TSyncRecorder out;
        // Answers a read of StartDelay. Only the case that sets StartDelayMax performs that read.
        out.Answers["StartDelay"] = "250 nsec";
        UpdateSyncOptions(board, c.preview, settings, out);
        EXPECT_EQ(out.Lines(), c.expected) << c.name;
        EXPECT_TRUE(out.Reports.empty()) << c.name << ": " << (out.Reports.empty() ? "" : out.Reports[0]);
        if (board.StartDelayMax > 0) {
            EXPECT_DOUBLE_EQ(board.SyncOptions.SyncInStartDelayValue, 250) << c.name;
        }
    }
}

// The "System" start counters: the common multiple of the acquiring
// boards' dividers over each board's own divider.
TEST(SyncRouting, SystemStartCounters)
{
    TBoards boards;
    TBoard b[5];
    // Boards 0 to 3 acquire with the dividers 1, 2, 5 and 0, where 0 counts as 1 for the multiple,
    // giving 10. Board 4 would raise it to 20 if it were active.
    const int32_t dividers[] = {1, 2, 5, 0, 4};
    const bool active[] = {true, true, true, true, false};
    for (int i = 0; i < 5; ++i) {
        b[i].Target = "BoardID" + std::to_string(i);
        b[i].RateDivisor = dividers[i];
        b[i].Active = active[i];
        // The boards go into both lists, the known and the used ones, under the same index.
        boards.Add(&b[i]);
        boards.AddUsed(&b[i]);
    }
    b[0].Master = b[0].BackPanelMaster = true;
    TSyncSettings settings;
    settings.SampleRate = 10000;
    settings.DividerLCM = StartCounterLCM(boards);
    EXPECT_EQ(settings.DividerLCM, 10);  // the divider 0 counts as 1, the idle board not at all
    // The first three are 10/1, 10/2 and 10/5. Board 3 with divider 0 gets 1, not 10, and the idle
    // board 4 gets 1 as well.
    const char* expected[] = {"10", "5", "2", "1", "1"};
    // The second pass turns SetupMode on, which sets every counter to 1 whatever the divider.
    for (int setup = 0; setup < 2; ++setup) {
        settings.SetupMode = setup == 1;
        for (int i = 0; i < 5; ++i) {
            TSyncRecorder out;
            UpdateSyncOptions(b[i], false, settings, out);
            // Guards the index below. The counter is the fifth line, after the time source, the
            // operation mode, ExtClk and ExtTrigger.
            ASSERT_GE(out.Lines().size(), 5u);
            EXPECT_EQ(out.Lines()[4], std::string("AcqProp StartCounter ") + (setup ? "1" : expected[i])) << i;
        }
    }
}

TEST(SyncRouting, UnknownAndFailingSettingsAreReported)
{
    TBoard b;
    MakeMaster(b);
    // Two kinds of failure are told apart: a name without a routing "can not be mapped to HW",
    // while a known name whose routing fails gives "Error setting HW".
    b.SyncOptions.SyncInSignal = "Moon";
    b.SyncOptions.SyncOutSignal = "Frequency";  // a frequency of 0 fails
    b.SyncOptions.AUXOutSignal = "Laser";
    TSyncRecorder out;
    UpdateSyncOptions(b, false, TSyncSettings{}, out);
    EXPECT_EQ(out.Reports, (Lines{"SyncIn :Moon can not be mapped to HW", "SyncOut :Frequency Error setting HW",
                                  "AUX-signal :Laser can not be mapped to HW"}));
    EXPECT_EQ(out.DebugTexts, Lines{"OutFrequency.QUELM 2"});
    // None of the three signals leaves a write behind, but the time source and the update commands
    // are still sent.
    EXPECT_EQ(out.Lines(), Routed({}));
}

// The video output's divider, frequency and writes.
TEST(SyncRouting, VideoOutput)
{
    struct Case {
        float frameRate;
        int32_t dividerMax;
        double frequency;
        Lines writes;
    };
    // The divider is 80 MHz over the frame rate, limited to dividerMax; Divider gets it less one,
    // DivHigh half of it. At 40 Hz that is 2000000, written as 1999999 and 1000000. With a limit
    // of 65535 it is cut to that, the frequency becomes about 1220.7 Hz, and the half, 32767.5,
    // rounds to the even 32768. A rate of 0.5 succeeds without any write, and a limit of 0 fails
    // with frequency 0 and one report.
    const Case cases[] = {
        {40, 3000000, 40.0,
         {"Irig_IO Source IntSig1", "Irig_IO Inverted False", "IntSig1 Source 80MHz", "IntSig1 Inverted False",
          "IntSig1 Inverted_Input False", "IntSig1 StartSync True", "AcqProp StartCondition False",
          "IntSig1 Divider 1999999", "IntSig1 DivHigh 1000000"}},
        {40, 65535, 80000000.0 / 65535,
         {"Irig_IO Source IntSig1", "Irig_IO Inverted False", "IntSig1 Source 80MHz", "IntSig1 Inverted False",
          "IntSig1 Inverted_Input False", "IntSig1 StartSync True", "AcqProp StartCondition False",
          "IntSig1 Divider 65534", "IntSig1 DivHigh 32768"}},
        // 65533 / 2 = 32766.5 goes to the even 32766.
        {40, 65533, 80000000.0 / 65533,
         {"Irig_IO Source IntSig1", "Irig_IO Inverted False", "IntSig1 Source 80MHz", "IntSig1 Inverted False",
          "IntSig1 Inverted_Input False", "IntSig1 StartSync True", "AcqProp StartCondition False",
          "IntSig1 Divider 65532", "IntSig1 DivHigh 32766"}},
        {0.5f, 65535, 40000000.0, {}},
        {25, 0, 0.0, {}},
    };
    for (const Case& c : cases) {
        TBoard b;
        MakeMaster(b);
        // Index 1 because the Irig_IO output is generated by IntSig1.
        b.IntSigDividerMax[1] = c.dividerMax;
        TSyncSettings settings;
        settings.SampleRate = 1000;
        settings.VideoFrameRate = c.frameRate;
        TSyncRecorder out;
        const bool ok = OutputVideo(b, "Irig_IO", true, settings, out);
        EXPECT_EQ(ok, c.dividerMax > 0) << c.frameRate << " " << c.dividerMax;
        EXPECT_DOUBLE_EQ(b.VideoFrequency, c.frequency) << c.frameRate << " " << c.dividerMax;
        EXPECT_EQ(out.Lines(), c.writes) << c.frameRate << " " << c.dividerMax;
        EXPECT_EQ(out.Reports.size(), c.dividerMax > 0 ? 0u : 1u);
        // Without the write switch only the frequency is computed.
        out.Clear();
        // An impossible value, so that the comparison below proves the frequency was computed
        // again and not left over from the first call. The line name is also accepted in capitals.
        b.VideoFrequency = -1;
        OutputVideo(b, "IRIG_IO", false, settings, out);
        EXPECT_DOUBLE_EQ(b.VideoFrequency, c.frequency);
        EXPECT_TRUE(out.Lines().empty());
    }
    TBoard b;
    TSyncRecorder out;
    // A line without a video generator is refused, and the reason goes to the debug texts.
    EXPECT_FALSE(OutputVideo(b, "Star0", true, TSyncSettings{}, out));
    EXPECT_EQ(out.DebugTexts, Lines{"OutVideo.QUELM 1"});
}

TEST(SyncRouting, FrequencyOutput)
{
    TBoard b;
    MakeMaster(b);
    // AUX and the sync output have separate settings: "aux" uses the AUXOut values with IntSig0,
    // "Irig_IO" the SyncOut value with IntSig1.
    b.SyncOptions.AUXOutFreqValue = 1;
    // Both flags are set to select continuous output, which makes the generated signal start the
    // acquisition.
    b.SyncOptions.AUXOutContOutValue = b.SyncOptions.AUXOutContOutValid = true;
    b.SyncOptions.SyncOutFreqValue = 1000;
    TSyncSettings settings;
    settings.SampleRate = 10000;
    TSyncRecorder out;
    ASSERT_TRUE(OutputFrequency(b, "aux", settings, out));
    // The line name is written just as passed in, "aux". The common writes come first, then the
    // continuous output overrides StartSync and StartCondition. At 1 Hz the divider is 80000000,
    // written as 79999999, and 2500 is a quarter of the 10000 scans in one period.
    EXPECT_EQ(out.Lines(),
              (Lines{"aux Source IntSig0", "aux Inverted False", "IntSig0 Source 80MHz", "IntSig0 Inverted False",
                     "IntSig0 Inverted_Input False", "IntSig0 StartSync True", "AcqProp StartCondition False",
                     "IntSig0 Divider 79999999", "IntSig0 DivHigh 40000000", "IntSig0 StartSync False",
                     "AcqProp StartCondition IntSig0", "AcqProp StartCounter 2500"}));
    // At 2 kHz the count is raised to 25 scans; the sync output never starts
    // the acquisition.
    b.SyncOptions.AUXOutFreqValue = 2000;
    out.Clear();
    ASSERT_TRUE(OutputFrequency(b, "AUX", settings, out));
    EXPECT_EQ(out.Lines().back(), "AcqProp StartCounter 25");
    out.Clear();
    ASSERT_TRUE(OutputFrequency(b, "Irig_IO", settings, out));
    // Nine lines mean that the three writes for continuous output are missing. For 1000 Hz the
    // divider is 80000, written as 79999 and 40000.
    EXPECT_EQ(out.Lines().size(), 9u);
    EXPECT_EQ(out.Lines()[7], "IntSig1 Divider 79999");
    EXPECT_EQ(out.Lines()[8], "IntSig1 DivHigh 40000");
    out.Clear();
    // "Trig0" has no generator of its own, so the call must fail before anything is written.
    EXPECT_FALSE(OutputFrequency(b, "Trig0", settings, out));
    EXPECT_EQ(out.DebugTexts, Lines{"OutFrequency.QUELM 1"});
    EXPECT_TRUE(out.Lines().empty());
}

TEST(SyncRouting, AcquisitionClockOutput)
{
    // An empty writes list stands for a call expected to fail; the loop derives the expected
    // return value from it.
    struct Case {
        const char* name;
        int32_t divisor;
        bool continuous;
        const char* pll;  // nullptr: the read fails
        bool setupMode;
        Lines writes;
    };
    // The writes shared by the cases that divide the PLL clock. The case running from 80 MHz
    // differs in the IntSig1 source and is spelled out in full.
    const Lines pllHead = {"Irig_IO Source IntSig1", "Irig_IO Inverted False", "IntSig1 Source PLL_Clk",
                           "IntSig1 Inverted False", "IntSig1 Inverted_Input False"};
    // Takes head by value, so pllHead stays unchanged for the next case.
    const auto with = [](Lines head, const Lines& tail) {
        head.insert(head.end(), tail.begin(), tail.end());
        return head;
    };
    // With a divisor above 1 the PLL ratio is divided by it: 8/2 = 4 gives Divider 3 and DivHigh
    // 2. In SetupMode the ratio stays 8, giving 7 and 4. As 8/3 is not whole, that case uses 80
    // MHz over the host's 10000, which is 8000, written as 7999 and 4000. The cases with divisor 1
    // or 0 pass ACQ_Clk on directly and succeed without a PLL answer.
    const Case cases[] = {
        {"the board's own clock", 1, false, nullptr, false,
         {"Irig_IO Source ACQ_Clk", "Irig_IO Inverted False", "AcqProp StartCondition False"}},
        {"a divided board's clock", 2, false, "8", false,
         with(pllHead, {"IntSig1 StartSync True", "AcqProp StartCondition False", "IntSig1 Divider 3",
                        "IntSig1 DivHigh 2"})},
        {"the setup preview keeps the PLL ratio", 2, false, "8", true,
         with(pllHead, {"IntSig1 StartSync True", "AcqProp StartCondition False", "IntSig1 Divider 7",
                        "IntSig1 DivHigh 4"})},
        {"a ratio that is not whole runs from 80 MHz", 3, false, "8", false,
         {"Irig_IO Source IntSig1", "Irig_IO Inverted False", "IntSig1 Source 80MHz", "IntSig1 Inverted False",
          "IntSig1 Inverted_Input False", "IntSig1 StartSync True", "AcqProp StartCondition False",
          "IntSig1 Divider 7999", "IntSig1 DivHigh 4000"}},
        {"no PLL answer writes nothing", 2, false, nullptr, false, {}},
        {"a divisor of 0 runs as 1", 0, false, nullptr, false,
         {"Irig_IO Source ACQ_Clk", "Irig_IO Inverted False", "AcqProp StartCondition False"}},
    };
    for (const Case& c : cases) {
        TBoard b;
        MakeMaster(b);
        b.RateDivisor = c.divisor;
        TSyncSettings settings;
        settings.SetupMode = c.setupMode;
        settings.HostSampleRate = 10000;
        TSyncRecorder out;
        // Without an entry the recorder has no answer to give, and the read of the ratio fails.
        if (c.pll)
            out.Answers["PLLOverclock"] = c.pll;
        const bool ok = OutputAcqClock(b, "Irig_IO", settings, out);
        EXPECT_EQ(ok, !c.writes.empty()) << c.name;
        Lines writes;
        // Reads are recorded among the writes and are filtered out, since the cases list writes
        // only.
        for (const std::string& line : out.Lines())
            if (line.rfind("READ ", 0) != 0)
                writes.push_back(line);
        EXPECT_EQ(writes, c.writes) << c.name;
    }
    // Continuous on AUX: the acquisition starts from the clock after 25 scans.
    TBoard b;
    MakeMaster(b);
    // A continuous output goes through IntSig0 with the PLL ratio of 4 instead of passing ACQ_Clk
    // on. StartSync and StartCondition get their final values at once, whereas OutputFrequency
    // writes them twice.
    b.SyncOptions.AUXOutContOutValue = b.SyncOptions.AUXOutContOutValid = true;
    TSyncRecorder out;
    out.Answers["PLLOverclock"] = "4";
    ASSERT_TRUE(OutputAcqClock(b, "AUX", TSyncSettings{}, out));
    EXPECT_EQ(out.Lines(),
              (Lines{"READ BoardID0/AcqProp PLLOverclock", "AUX Source IntSig0", "AUX Inverted False",
                     "IntSig0 Source PLL_Clk", "IntSig0 Inverted False", "IntSig0 Inverted_Input False",
                     "IntSig0 StartSync False", "AcqProp StartCondition IntSig0", "IntSig0 Divider 3",
                     "IntSig0 DivHigh 2", "AcqProp StartCounter 25"}));
}

TEST(SyncRouting, MasterSignals)
{
    TBoards boards;
    TBoard master, slave;
    // With no boards at all there is no master, and the answer is false.
    EXPECT_FALSE(MasterStartsExternally(boards));
    // The slave is placed ahead of the master, so taking the first board for the master would give
    // wrong answers below.
    boards.Add(&slave);
    boards.Add(&master);
    boards.AddUsed(&slave);
    boards.AddUsed(&master);
    // An input that would count on a master must have no effect on a board without the Master
    // flag.
    slave.SyncOptions.SyncInSignal = "PPS";
    EXPECT_FALSE(MasterStartsExternally(boards));  // no master among the used boards
    master.Master = true;
    // "PPS" counts as an external start along with the two trigger inputs, but "GPS", checked
    // after the loop, does not. Case is ignored.
    for (const char* in : {"aux as trigger", "IRIG as Trigger", "PPS"}) {
        master.SyncOptions.SyncInSignal = in;
        EXPECT_TRUE(MasterStartsExternally(boards)) << in;
    }
    master.SyncOptions.SyncInSignal = "GPS";
    EXPECT_FALSE(MasterStartsExternally(boards));

    struct Case {
        const char* in;
        const char* out;
        bool timing;
    };
    // One side is enough: a time signal as input, or an IRIG or PPS output with the plain "System"
    // input. Video, the sync line and the trigger input do not count as timing signals.
    const Case cases[] = {{"IrigA_DC", "Disable", true},  {"IrigA_AC", "Disable", true}, {"IrigA_TTL", "Disable", true},
                          {"IrigB_DC", "Disable", true},  {"IrigB_AC", "Disable", true}, {"IrigB_TTL", "Disable", true},
                          {"GPS", "Disable", true},       {"PPS", "Disable", true},      {"System", "IrigB_DC", true},
                          {"System", "PPS", true},        {"System", "Video", false},    {"Sync I/O", "Disable", false},
                          {"Aux as Trigger", "Disable", false}};
    for (const Case& c : cases) {
        master.SyncOptions.SyncInSignal = c.in;
        master.SyncOptions.SyncOutSignal = c.out;
        EXPECT_EQ(HasTimingSignals(master), c.timing) << c.in << " " << c.out;
    }
}

// The routing against the fake device API: its call log.
class SyncDevice : public orvan_test::LoggedOrvanTest {
protected:
    // Takes the fake's rows for one board and makes board_ the matching master, "BoardID0".
    void Start(const std::string& rows)
    {
        Scenario("<Scenario boards='1'>" + rows + "</Scenario>");
        ASSERT_TRUE(LoadDeviceApi());
        MakeMaster(board_);
    }
    // The string writes as "target item value".
    Lines Writes() const
    {
        Lines lines;
        // The fields from index 1 on hold the call's arguments in order, here target, item and
        // value.
        for (const auto& c : CallsOf("VantSetParamStruct_str"))
            lines.push_back(c[1] + " " + c[2] + " " + c[3]);
        return lines;
    }
    Lines Commands() const
    {
        Lines lines;
        // Joins the board number and the command; the value written is left out.
        for (const auto& c : CallsOf("VantSetParam_i32"))
            lines.push_back(c[1] + " " + c[2]);
        return lines;
    }

    TBoard board_;
};

TEST_F(SyncDevice, ApplyActionsStopsAtTheFirstError)
{
    // The two results are treated differently: the list goes on after the negative one and stops
    // at the positive one.
    Start("<Answer target='BoardID0/AUX' item='Inverted' result='-190410'/>"
          "<Answer target='BoardID0/AUX' item='Source' result='100007'/>");
    // An empty first field addresses the board itself, hence the target "BoardID0" with no path
    // behind it. The last action must never reach the device.
    const TActionList list = {{"", "Used", "True"},
                              {"AUX", "Inverted", "False"},
                              {"AUX", "Source", "PPS"},
                              {"AcqProp", "StartCounter", "1"}};
    EXPECT_EQ(ApplyActions("BoardID0", list, nullptr), 100007);
    // Checked before the next call, because the call log keeps growing and would then hold the
    // repeated writes too.
    EXPECT_EQ(Writes(), (Lines{"BoardID0 Used True", "BoardID0/AUX Inverted False", "BoardID0/AUX Source PPS"}));
    // Cut to the first two actions, the list has no error to stop it, and the negative result is
    // what the caller gets back.
    EXPECT_EQ(ApplyActions("BoardID0", TActions(list).first(2), nullptr), -190410);
    EXPECT_NE(DaqLog().find("VantSetParam_str( BoardID0/AUX, Source, PPS)"), std::string::npos) << DaqLog();
}

TEST_F(SyncDevice, FailedGroupLeavesTheOthersAndTheUpdates)
{
    // A failure is planted in two places: the first write of the input group, and the second of
    // the four update commands.
    Start("<Answer target='BoardID0/AcqProp' item='OperationMode' result='100007'/>"
          "<I32 board='0' command='19' value='0' result='261'/>");
    board_.SyncOptions.SyncOutSignal = "Trigger";
    board_.SyncOptions.AUXOutSignal = "Trigger";
    TDeviceSyncTarget out(nullptr);
    UpdateSyncOptions(board_, false, TSyncSettings{}, out);
    // After the failed OperationMode the rest of the input group (ExtClk, ExtTrigger,
    // StartCounter) is skipped, while the sync output and AUX groups are written in full.
    EXPECT_EQ(Writes(), (Lines{"BoardID0/AcqProp/Timing TimeSource System", "BoardID0/AcqProp OperationMode Master",
                               "BoardID0/Irig_IO Inverted False", "BoardID0/Irig_IO Source ACQ_Start",
                               "BoardID0/AUX Inverted False", "BoardID0/AUX Source ACQ_Start"}));
    // The commands after the failing 19 are still sent. Its failure shows up in the log, not in
    // the sequence.
    EXPECT_EQ(Commands(), (Lines{"0 30", "0 19", "0 21", "0 22"}));
    const std::string log = DaqLog();
    EXPECT_NE(log.find("SyncIn :System Error setting HW"), std::string::npos) << log;
    EXPECT_NE(log.find("TOrvanDAQ.UpdateSyncOptions.Master.VantSetParam_i32(0, CMD_UPDATE_PARAM_ACQ, 0)"),
              std::string::npos)
        << log;
    // The output group went through, so the log must not hold a report for it.
    EXPECT_EQ(log.find("SyncOut :"), std::string::npos) << log;
}

TEST_F(SyncDevice, FailedPreviewRoutingIsReported)
{
    // StartCounter is written by the input routing and again by the free-running routing of the
    // preview, so a single planted failure must produce two separate reports.
    Start("<Answer target='BoardID0/AcqProp' item='StartCounter' result='100007'/>");
    TDeviceSyncTarget out(nullptr);
    UpdateSyncOptions(board_, true, TSyncSettings{}, out);
    const std::string log = DaqLog();
    EXPECT_NE(log.find("SyncIn :System Error setting HW"), std::string::npos) << log;
    EXPECT_NE(log.find("SyncOut : SetupModeSyncDisable  Error setting HW"), std::string::npos) << log;
    EXPECT_EQ(Commands().size(), 4u);
}

TEST_F(SyncDevice, StartDelayIsReadBack)
{
    // Both the write and the read of StartDelay are answered from these rows in turn: the first
    // serves the write, the second provides the value read back.
    Start("<Answer target='BoardID0/AcqProp' item='StartDelay' value=''/>"
          "<Answer target='BoardID0/AcqProp' item='StartDelay' value='1525 nsec'/>");
    board_.StartDelayMax = 10000;
    board_.SyncOptions.SyncInStartDelayValid = true;
    board_.SyncOptions.SyncInStartDelayValue = 1500;
    TDeviceSyncTarget out(nullptr);
    UpdateSyncOptions(board_, false, TSyncSettings{}, out);
    ASSERT_GE(Writes().size(), 2u);
    EXPECT_EQ(Writes()[1], "BoardID0/AcqProp StartDelay 1500 nsec");
    // The option now holds what the device returned, 1525, not the 1500 requested.
    EXPECT_DOUBLE_EQ(board_.SyncOptions.SyncInStartDelayValue, 1525);
    ASSERT_EQ(CallsOf("VantGetParamStruct_str").size(), 1u);
}

// The plug-in object: the host program's set-up and the host messages.
class SyncMessages : public orvan_test::LoggedOrvanTest {
protected:
    void SetUp() override
    {
        LoggedOrvanTest::SetUp();
        Scenario("<Scenario boards='2'></Scenario>");
        // The plug-in is initialised after the scenario is in place and must report itself loaded
        // before the boards are handed over.
        daq_ = com::MakeObject<TOrvanDAQ>();
        daq_->Initialize();
        ASSERT_TRUE(daq_->Loaded());
        for (int i = 0; i < 2; ++i) {
            auto b = std::make_unique<TBoard>();
            b->BoardID = static_cast<uint8_t>(i);
            b->Target = "BoardID" + std::to_string(i);
            b->ChassisId = 0;
            b->SlotNo = 3 + i;
            b->AuxSource = b->IrigIO = true;
            // This limit cuts the video divider that the message test checks later.
            b->IntSigDividerMax[0] = b->IntSigDividerMax[1] = 65535;
            // The plug-in gets plain pointers while boards_ owns the objects. Moving the
            // unique_ptr afterwards does not move the board, so the pointers stay valid.
            daq_->Boards().Add(b.get());
            daq_->Boards().AddUsed(b.get());
            boards_.push_back(std::move(b));
        }
    }
    void TearDown() override
    {
        // The plug-in is released first because it holds pointers to the boards that are destroyed
        // next.
        daq_ = nullptr;
        boards_.clear();
        LoggedOrvanTest::TearDown();
    }
    com::Variant Send(int32_t id, const com::Variant& param = {})
    {
        com::Variant reply;
        int32_t result = 0;
        // Checks that the message was handled; the separate result value is not examined.
        EXPECT_EQ(daq_->HandleMessage(id, param, &reply, &result), com::S_OK) << id;
        return reply;
    }
    bool Load(const std::string& body, std::string* error = nullptr)
    {
        std::string text;
        // The body is wrapped in the root element here, so callers pass only its children. The
        // message is copied out only when asked for.
        const bool ok = daq_->LoadSyncSetup("<SyncSetup>" + body + "</SyncSetup>", text);
        if (error)
            *error = text;
        return ok;
    }

    com::ComPtr<TOrvanDAQ> daq_;
    std::vector<std::unique_ptr<TBoard>> boards_;
};

TEST_F(SyncMessages, SetUpMessagesAndRouting)
{
    // Before a set-up is loaded, messages 104 and 20200 both answer false.
    EXPECT_FALSE(Send(104).AsBoolean());
    EXPECT_FALSE(Send(20200).AsBoolean());
    ASSERT_TRUE(Load("<SampleRate>1000</SampleRate><StartOnTrigger>True</StartOnTrigger>"
                     "<Board ID='0'><SyncOptions><SyncInSignal>Aux as Trigger</SyncInSignal>"
                     "<SyncOutSignal>Video</SyncOutSignal></SyncOptions></Board>"
                     "<Board ID='1'><SyncOptions><SyncInSignal>GPS</SyncInSignal>"
                     "<SyncIOCapable>True</SyncIOCapable></SyncOptions></Board>"));
    // A capability the board does not have is not taken from the document.
    EXPECT_FALSE(boards_[1]->SyncOptions.SyncIOCapable);
    // The second board offers no GPS input (not a back-panel master): repaired.
    EXPECT_EQ(boards_[1]->SyncOptions.SyncInSignal, "System");
    EXPECT_NE(DaqLog().find("BoardID1: synchronisation options repaired"), std::string::npos);
    // SetUp gave no board the Master role, so it was assigned while the document was loaded.
    EXPECT_TRUE(boards_[0]->Master);
    EXPECT_TRUE(Send(104).AsBoolean());
    // At 25 Hz the divider would be 3200000; the limit of 65535 cuts it, so the reply is about
    // 1220.7 Hz. The expected value is cast to float to match the precision of the reply.
    Send(20400, com::Variant(25.0f));
    EXPECT_DOUBLE_EQ(Send(20402).AsDouble(), static_cast<float>(80000000.0 / 65535));
    // Switched to a time output just for this query, then set back to "Video" so that the routing
    // below runs with the loaded options.
    boards_[0]->SyncOptions.SyncOutSignal = "PPS";
    EXPECT_TRUE(Send(20200).AsBoolean());
    boards_[0]->SyncOptions.SyncOutSignal = "Video";

    daq_->UpdateAllSyncOptions();
    Lines starts;
    // Keeps just the writes that concern the trigger start, in call order across both boards.
    for (const auto& c : CallsOf("VantSetParamStruct_str"))
        if (c[1].find("/AcqStart") != std::string::npos || c[2] == "ExtTrigger")
            starts.push_back(c[1] + " " + c[2] + " " + c[3]);
    // Board 0 has its trigger turned off with the basic mode and then armed on AUX. Board 1, whose
    // input was repaired to "System", gets a positive edge but no AcqStart source.
    EXPECT_EQ(starts, (Lines{"BoardID0/AcqProp ExtTrigger False", "BoardID0/AcqProp ExtTrigger PosEdge",
                             "BoardID0/AcqStart Source AUX", "BoardID1/AcqProp ExtTrigger PosEdge"}));
    // Four update commands for each of the two boards.
    EXPECT_EQ(CallsOf("VantSetParam_i32").size(), 8u);

    // Message 106 off: the trigger is no longer armed.
    Send(106, com::Variant(false));
    // Without a fresh log, the AcqStart write of the earlier update would still be found by the
    // loop below.
    std::filesystem::remove(log_);
    daq_->UpdateSyncOptions(0, false);
    for (const auto& c : CallsOf("VantSetParamStruct_str"))
        EXPECT_EQ(c[1].find("/AcqStart"), std::string::npos);
}

TEST_F(SyncMessages, UnreadableSetUpChangesNothing)
{
    // Each entry pairs a faulty piece of the document with a part of the error text it must
    // produce.
    const std::pair<const char*, const char*> cases[] = {
        {"<SlaveExtClk>Rising</SlaveExtClk>", "SlaveExtClk must be False or PosEdge"},
        {"<SampleRate>-5</SampleRate>", "SampleRate must be a positive number"},
        {"<Board><SyncOptions/></Board>", "without its board number"},
        {"<Board ID='7'/>", "no board 7"},
    };
    // This valid element stands ahead of the faulty one. Since "PPS" must not show up on the board
    // afterwards, a document has to be checked as a whole before any of it is applied.
    const std::string board0 = "<Board ID='0'><SyncOptions><SyncInSignal>PPS</SyncInSignal></SyncOptions></Board>";
    for (auto [body, message] : cases) {
        std::string error;
        EXPECT_FALSE(Load(board0 + body, &error)) << body;
        EXPECT_NE(error.find(message), std::string::npos) << error;
        EXPECT_EQ(boards_[0]->SyncOptions.SyncInSignal, "System") << body;
    }
    std::string error;
    // A wrong root element and text that is not well-formed are both refused.
    EXPECT_FALSE(daq_->LoadSyncSetup("<Other/>", error));
    EXPECT_FALSE(daq_->LoadSyncSetup("<SyncSetup", error));
    EXPECT_FALSE(error.empty());
    // Refused documents must not lead to a single string write on the device.
    EXPECT_TRUE(CallsOf("VantSetParamStruct_str").empty());
}

}  // namespace
