/*
 * Runs the AI channel updates of the dLV, power, LV and L1B models against a simulated board 0 and
 * compares the transcript of register, I2C and wait lines they leave. A test describes the board,
 * sets channel properties, and then calls the whole loop, an updater from the factory or one step
 * of it. Results are read from the return code, from the per-channel shadow state and from the
 * transcript, which is emptied by each read. Board records, configuration flags and the
 * calibration factory are global, so the fixture and some tests put them back. The calibration
 * fixture at the end adds an EEPROM document for the excitation and shunt values.
 */
#include "ChannelUpdateAI.h"
#include "ChannelUpdateAIModels.h"

#include "../../../tests/unit_support/simulated_boards.h"
#include "../../tests/board_traffic.h"
#include "ApiErrorCodes.h"
#include "CalAccess.h"
#include "ParamUpdateAcqSampleRate.h"
#include "ParamUpdateChannelAi.h"
#include "PropertyXMLReaders.h"
#include "fpga_linear_scaling.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace paramupdateai;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::Not;
using ::testing::StartsWith;
using Lines = std::vector<std::string>;

// Calibration data of a test: the hardware range ID of each channel and the
// gain and offset that the scaling gets.
struct FakeCalAccess : cal::CalAccessBase {
    // A channel absent from this map makes getHWRangeNode fail, which is how a test imitates a
    // channel without calibration data.
    std::map<int, int> rangeIds;
    // Gain 1 and offset 0 unless a test sets others; the same pair is handed out for every
    // channel.
    cal::AmpParameters parameters{1.0, 0.0};
    int32_t getHWRangeNode(int, int channel, int32_t, _sValNode& node) override
    {
        const auto it = rangeIds.find(channel);
        if (it == rangeIds.end())
            return ERR_INTERNAL_ERROR;
        // The second member is the same for every range, since these tests vary the ID alone.
        node = {it->second, 1.0f};
        return ERR_NONE;
    }
    int32_t determineCalData(int, int, cal::AmpParameters& out) override
    {
        out = parameters;
        return ERR_NONE;
    }
};

// Holds the transcript and the calibration fake for one test. SetUp builds them after the
// simulated boards exist, and TearDown removes them in the opposite order.
class ChannelUpdateAITest : public SimulatedBoardsTest {
protected:
    void SetUp() override
    {
        SimulatedBoardsTest::SetUp();
        m_traffic = std::make_unique<BoardTraffic>();
        m_cal = std::make_shared<FakeCalAccess>();
        // The lambda keeps its own shared_ptr to the fake and returns that one object for
        // whichever board asks. A test can therefore change m_cal->rangeIds after it has fetched
        // an updater, and the next lookup sees the new ID.
        cal::SetCalAccessFactory([cal = m_cal](int) { return cal; });
    }
    void TearDown() override
    {
        // The factory is global and still holds a reference to the fake. Without this reset the
        // next test could be answered with this test's range IDs.
        cal::SetCalAccessFactory(nullptr);
        m_traffic.reset();
        SimulatedBoardsTest::TearDown();
    }

    // A board of a model with its AI channels, each DIFF, not used, its IIR
    // filter off and nothing else set.
    static void Describe(const char* name, int32_t model, uint32_t channels)
    {
        BOARD_PROP& record = BoardProps[0];
        // Describe runs several times within one test. Clearing the whole field removes the tail
        // of a longer earlier name, and copying at most size - 1 characters keeps the terminating
        // zero.
        std::memset(record.identity.boardName, 0, sizeof record.identity.boardName);
        std::strncpy(record.identity.boardName, name, sizeof record.identity.boardName - 1);
        record.identity.baseModelId = model;
        // Both counts start out equal. LvChannelWordAndItsRelease later raises the property count
        // alone to get at channel 8.
        record.propChannelCount[KIND_AI] = record.hwChannelCount[KIND_AI] = channels;
        record.open = 1;
        // Resets the entire array and not just the first `channels` entries, so a Used flag or
        // filter value from an earlier row cannot leak into a board with more channels.
        for (BOARD_AI_CHANNEL_PROP& ai : record.channels.ai) {
            ai = BOARD_AI_CHANNEL_PROP{};
            ai.InputType = kAiInputDIFF;
            ai.Mode = 1;
            ai.IIRFilterVal = MarkerFloat(KEYWORD_OFF);
            ai.LPFilterVal = ai.HPFilterVal = MarkerFloat(KEYWORD_PARAM_NOT_USED);
            ai.Excitation = {MarkerFloat(KEYWORD_PARAM_NOT_USED), UNIT_KEYWORD};
            // With no converter rate set, a power channel is treated by the ordinary filter rules;
            // tests of the converter set both values themselves.
            ai.AdcMode = ai.AdcMaxSampleRate = kParamNotUsed;
            ai.ShuntType = kParamNotUsed;
        }
        // Clears the shadow words together with the Changed, PostUpdateNeeded and WaitMs values,
        // because the updaters build on what the previous update left there.
        for (ChannelUpdateState& state : record.channelStates.ai)
            state = ChannelUpdateState{};
    }
    // Uses EXPECT because the ASSERT macros need a function returning void. Tests that need a
    // concrete class cast the result and ASSERT on the cast.
    static ChannelUpdatePtr Updater()
    {
        ChannelUpdatePtr updater;
        EXPECT_EQ(GetChannelUpdater(0, 0, updater), ERR_NONE);
        return updater;
    }
    // Returns a reference into the global board record, so an assignment through it is what the
    // next updater call reads. State works the same way for the shadow data.
    static BOARD_AI_CHANNEL_PROP& Ai(int c) { return BoardProps[0].channels.ai[c]; }
    static ChannelUpdateState& State(int c) { return BoardProps[0].channelStates.ai[c]; }
    // Returns the lines recorded since the previous call and empties the transcript. A bare
    // Traffic() in a test throws away setup lines, so that the next exact comparison sees just the
    // call being checked.
    static Lines Traffic() { return BoardTraffic::Take(); }
    // The I2C writes of a transcript.
    static Lines Writes(const Lines& lines)
    {
        Lines out;
        // The comparison is case-sensitive: "wait 10" begins with a small w and is dropped along
        // with the "bus", "read" and "reg" lines.
        std::copy_if(lines.begin(), lines.end(), std::back_inserter(out),
                     [](const std::string& l) { return !l.empty() && l[0] == 'W'; });
        return out;
    }
    // Bits 16..23 of the last expander word written.
    static uint32_t HighByteOfLastExpanderWrite(const Lines& writes)
    {
        // Searches from the end for a data write (84); direction writes (8C) do not match. The
        // three data bytes follow lowest first, so the third one, at position 14, holds bits
        // 16..23: "W 44 84 0A C0 34" gives 0x34.
        for (auto it = writes.rbegin(); it != writes.rend(); ++it)
            if (it->rfind("W 44 84 ", 0) == 0)
                return static_cast<uint32_t>(std::stoul(it->substr(14, 2), nullptr, 16));
        // The miss has to be recorded here, because a caller that tests bit 0 for 1 would be
        // satisfied by 0xFFFF.
        ADD_FAILURE() << "no expander write";
        return 0xFFFF;
    }

    std::unique_ptr<BoardTraffic> m_traffic;
    std::shared_ptr<FakeCalAccess> m_cal;
};

// The rows show which input decides. The power class needs its name, in either case, and model
// 0x2000009. A dLV name needs 16 or 32 channels. The L1B name counts only with the model ID that
// belongs to it, 0x2000001 for 3120 and 0x2000002 for 3103, and otherwise yields the plain LV
// class. Model 0x2000006 selects the L1B class even under an unknown name.
TEST_F(ChannelUpdateAITest, FactoryChoosesTheModelClassByNameModelAndChannelCount)
{
    enum Kind { None, Power, Dv16, Dv32, Lv, LvL1b };
    const struct {
        const char* name;
        int32_t model;
        uint32_t channels;
        Kind kind;
    } cases[] = {
        {"ORVAN-5220-POWER", 0x2000009, 8, Power},
        {"orvan-5210m-power", 0x2000009, 8, Power},
        {"ORVAN-5220-POWER", 0x2000001, 8, None},
        {"ORVAN-5202-dLV", 0, 16, Dv16},
        {"ORVAN-3100-DLV-X", 0, 32, Dv32},
        {"ORVAN-5202-dLV", 0, 8, None},
        {"ORVAN-3120-LV-6-D25", 0x2000001, 8, Lv},
        {"ORVAN-3120-LV-6-L1B", 0x2000001, 8, LvL1b},
        {"ORVAN-3120-LV-6-L1B", 0x2000002, 8, Lv},
        {"ORVAN-3103-LV-6-L1B", 0x2000002, 8, LvL1b},
        {"SOMETHING", 0x2000006, 8, LvL1b},
        {"ORVAN-3103-LV-6-BNC", 0, 8, Lv},
        {"ORVAN-3120-ACC", 0, 8, Lv},
        {"ORVAN-CNT", 0, 8, None},
        {"ORVAN-DI64", 0, 0, None},
    };
    for (const auto& c : cases) {
        Describe(c.name, c.model, c.channels);
        ChannelUpdatePtr updater;
        const int32_t rc = GetChannelUpdater(0, 0, updater);
        SCOPED_TRACE(c.name);
        if (c.kind == None) {
            EXPECT_EQ(rc, ERR_INTERNAL_ERROR);
            // A refused board must leave the output pointer empty, since callers use it to tell
            // whether there is an updater.
            EXPECT_FALSE(updater);
            continue;
        }
        ASSERT_EQ(rc, ERR_NONE);
        IfChannelUpdate* p = updater.get();
        EXPECT_EQ(c.kind == Power, dynamic_cast<ChannelUpdateAI_52xx_Power*>(p) != nullptr);
        EXPECT_EQ(c.kind == Dv16, dynamic_cast<ChannelUpdateAI_5202_dV_16chn*>(p) != nullptr);
        EXPECT_EQ(c.kind == Dv32, dynamic_cast<ChannelUpdateAI_5202_dV_32chn*>(p) != nullptr);
        EXPECT_EQ(c.kind == LvL1b, dynamic_cast<ChannelUpdateAI_31xx_xxx_l1b*>(p) != nullptr);
        // The L1B object passes this cast too, because its class derives from
        // ChannelUpdateAI_31xx_xxx; the check before this one tells the two apart.
        EXPECT_EQ(c.kind == Lv || c.kind == LvL1b, dynamic_cast<ChannelUpdateAI_31xx_xxx*>(p) != nullptr);
    }
}

// A channel is written when it is marked Changed and is either used or in CAN mode. Of the four
// channels prepared here, 2 and 5 meet that rule, 6 lacks the change and 7 lacks the use.
TEST_F(ChannelUpdateAITest, LoopWritesOnlyChangedUsedChannelsAndAlwaysFinalizes)
{
    Describe("ORVAN-5202-dLV", 0, 16);
    for (int c = 0; c < 16; ++c)
        m_cal->rangeIds[c] = 1;
    Ai(2).Used = 1;
    Ai(5).Mode = kAiModeCAN;   // unused, but in CAN mode
    Ai(6).Used = 1;            // used, but not changed
    State(2).Changed = State(5).Changed = State(7).Changed = 1;   // channel 7 changed but unused
    // The channel argument 100000 selects all channels of the board and 100001 the list stored in
    // channelGroups; a small number is a single channel.
    EXPECT_EQ(paramupdateai::ParamUpdateChannelAI(0, 100000), ERR_NONE);
    const Lines all = Traffic();
    // One read of F4 per written channel. The range bit is merged into the value read, so channel
    // 2 writes 0x04 and channel 5 then writes 0x04 | 0x20 = 0x24.
    EXPECT_EQ(std::count(all.begin(), all.end(), "read F4"), 2);
    EXPECT_THAT(all, Contains("reg F4 00000004"));
    EXPECT_THAT(all, Contains("reg F4 00000024"));
    // Register 2F0 selects the channel whose filter is loaded, one bit per channel: 1 << 2 = 0x04
    // and 1 << 5 = 0x20. Channels 6 and 7 would show up as 0x40 and 0x80.
    EXPECT_THAT(all, Contains("reg 2F0 00000004"));
    EXPECT_THAT(all, Contains("reg 2F0 00000020"));
    EXPECT_THAT(all, Not(Contains("reg 2F0 00000040")));
    EXPECT_THAT(all, Not(Contains("reg 2F0 00000080")));
    EXPECT_EQ(State(2).Changed, 0);
    EXPECT_EQ(State(5).Changed, 0);
    // The skipped channel keeps its flag, so its change is still pending if the channel is put to
    // use later.
    EXPECT_EQ(State(7).Changed, 1);
    // The board-wide expander word comes last, after the channels' own writes.
    EXPECT_EQ(Writes(all).back(), "W 44 84 00 00 40");

    // A single unchanged channel: nothing but the final expander write.
    EXPECT_EQ(paramupdateai::ParamUpdateChannelAI(0, 6), ERR_NONE);
    EXPECT_THAT(Traffic(), ElementsAre("bus 00010000", "W 44 84 00 00 40"));
    // The stored list, empty: the same.
    BoardProps[0].channelGroups[GROUP_AI].clear();
    EXPECT_EQ(paramupdateai::ParamUpdateChannelAI(0, 100001), ERR_NONE);
    EXPECT_THAT(Traffic(), ElementsAre("bus 00010000", "W 44 84 00 00 40"));
    // The force flag makes every selected used channel count as changed.
    GetApiConfigData().forceUpdateChannel[0] = 1;
    BoardProps[0].channelGroups[GROUP_AI] = {6};
    EXPECT_EQ(paramupdateai::ParamUpdateChannelAI(0, 100001), ERR_NONE);
    // The flag lives in the global configuration and would force updates in later tests if it
    // stayed set.
    GetApiConfigData().forceUpdateChannel[0] = 0;
    EXPECT_THAT(Traffic(), Contains("reg 2F0 00000040"));
}

TEST_F(ChannelUpdateAITest, LoopAnswersForBoardsWithoutChannelsOrWithoutUpdater)
{
    Describe("ORVAN-UNKNOWN", 0, 4);
    State(0).Changed = 1;
    Ai(0).Used = 1;
    // The missing updater is noticed before any channel is touched, hence the empty transcript.
    EXPECT_EQ(paramupdateai::ParamUpdateChannelAI(0, 100000), ERR_BOARD_TYPE_NOT_VALID);
    EXPECT_TRUE(Traffic().empty());
    // The top level still enables the converters and counts the channels;
    // without calibration data (the board has no EEPROM documents) the used
    // channel's scaling fails with the access's answer.
    cal::SetCalAccessFactory(nullptr);
    BoardProps[0].AcqProp.ResolutionAI = 24;
    EXPECT_EQ(::ParamUpdateChannelAI(0, 100000), ERR_INTERNAL_ERROR);
    EXPECT_THAT(Traffic(), ElementsAre("read 8C", "reg 8C 00000001"));
    // The pair holds the number of used channels and the bytes per sample: one channel, and 4
    // bytes for 24-bit data on a board that is not a dLV.
    EXPECT_EQ(Board(0)->getAcqBufferSettings().pairs[0][0], 1u);
    EXPECT_EQ(Board(0)->getAcqBufferSettings().pairs[0][1], 4u);

    Describe("ORVAN-UNKNOWN", 0, 0);
    // The name is still unknown, but with zero channels the loop succeeds, so the channel count is
    // looked at before the updater is requested.
    EXPECT_EQ(paramupdateai::ParamUpdateChannelAI(0, 100000), ERR_NONE);
    EXPECT_EQ(paramupdateai::ParamUpdateChannelAI(129, 100000), ERR_BOARD_NOT_FOUND);
}

// The loop updates all channels first, waits once for the longest WaitMs, runs the second pass and
// waits once more. Two channels asking for 10 ms each therefore cost 10 ms per pass and not 20.
TEST_F(ChannelUpdateAITest, PostUpdatePassWaitsForTheLongestChannelBeforeAndAfter)
{
    Describe("ORVAN-3120-LV-6-BNC", 0x2000001, 8);
    for (int c = 0; c < 8; ++c)
        m_cal->rangeIds[c] = 0;
    Ai(1).Used = Ai(2).Used = 1;
    State(1).Changed = State(2).Changed = 1;
    paramupdateai::ParamUpdateChannelAI(0, 100000);
    // The words of channels 1 and 2 (data and direction on their buses), 10
    // ms, their release, 10 ms; then channel 0 again from the finalisation
    // with its own two pauses.
    Lines order;
    // A channel's bus is 0x10000 << channel, which gives 0x20000 and 0x40000 here. Channel 0's bus
    // is left out of the list, so the finalisation shows up by its two pauses alone.
    for (const std::string& line : Traffic())
        if (line == "wait 10" || line == "bus 00020000" || line == "bus 00040000")
            order.push_back(line);
    EXPECT_THAT(order, ElementsAre("bus 00020000", "bus 00020000", "bus 00040000", "bus 00040000", "wait 10",
                                   "bus 00020000", "bus 00040000", "wait 10", "wait 10", "wait 10"));
    // The second pass resets the flag and the wait; if they stayed set, a later run would pause
    // and release again for an unchanged channel.
    EXPECT_EQ(State(1).PostUpdateNeeded, 0);
    EXPECT_EQ(State(1).WaitMs, 0u);
    EXPECT_EQ(State(0).PostUpdateNeeded, 1);   // left set by the finalisation
}

TEST_F(ChannelUpdateAITest, Dv16ExpanderCarriesRoutingAndReferenceSelection)
{
    // The expander bytes are sent lowest first, so "08 00 48" is 0x480008 = 0x400000 | 0x80000 | 1
    // << 3. Mode 13 alone gives 0x4E0000, but with a shorted channel its reference bits are
    // absent: the short selection takes precedence. Mode 3 leaves just bit 22.
    const struct {
        int shortChannel;   // -1: none
        uint32_t arefMode;
        const char* write;
    } cases[] = {
        {3, 13, "W 44 84 08 00 48"},    // short select 0x80000 + bit 22 + channel 3
        {-1, 13, "W 44 84 00 00 4E"},   // RefCmr
        {-1, 11, "W 44 84 00 00 4A"},   // RefPos
        {-1, 14, "W 44 84 00 00 42"},
        {-1, 3, "W 44 84 00 00 40"},
    };
    for (const auto& c : cases) {
        Describe("ORVAN-5202-dLV", 0, 16);
        BoardProps[0].channels.aref[0].ARefMode = c.arefMode;
        ChannelUpdatePtr updater = Updater();
        auto* dv = dynamic_cast<ChannelUpdateAI_5202_dV_Common*>(updater.get());
        ASSERT_NE(dv, nullptr);
        for (int ch = 0; ch < 16; ++ch) {
            Ai(ch).InputType = ch == c.shortChannel ? kAiInputShort : kAiInputDIFF;
            EXPECT_EQ(dv->UpdateInputType(0, ch), ERR_NONE);
        }
        Traffic();
        // One write carries the routing of all sixteen channels, so it is checked after the input
        // type of each has been set.
        EXPECT_EQ(dv->finalizeUpdate(0), ERR_NONE);
        EXPECT_THAT(Traffic(), ElementsAre("bus 00010000", c.write)) << c.arefMode;
    }
}

TEST_F(ChannelUpdateAITest, Dv32PairsShareARoutingBitAndMustAgree)
{
    Describe("ORVAN-5202-dLV", 0, 32);
    ChannelUpdatePtr updater = Updater();
    auto* dv = dynamic_cast<ChannelUpdateAI_5202_dV_32chn*>(updater.get());
    ASSERT_NE(dv, nullptr);
    Ai(4).InputType = Ai(5).InputType = kAiInputCalSource;
    EXPECT_EQ(dv->UpdateInputType(0, 4), ERR_NONE);
    EXPECT_EQ(dv->UpdateInputType(0, 5), ERR_NONE);
    // Channels 4 and 5 share bit 4 / 2 = 5 / 2 = 2, hence 0x4 for both. The mask keeps the
    // comparison to the routing half of the shadow word.
    EXPECT_EQ(State(4).HwShadow0 & 0xFFFF, 0x4u);
    EXPECT_EQ(State(5).HwShadow0 & 0xFFFF, 0x4u);
    Ai(4).InputType = kAiInputSE;
    Ai(5).InputType = kAiInputDIFF;
    // The partners now disagree and both calls fail, but in different ways: the single-ended
    // channel 4 clears its routing bits, while channel 5 keeps the 0x4 from the earlier update.
    EXPECT_EQ(dv->UpdateInputType(0, 4), ERROR_AI_INPUTTYPE_NOT_VALID);
    EXPECT_EQ(dv->UpdateInputType(0, 5), ERR_INTERNAL_ERROR);
    EXPECT_EQ(State(4).HwShadow0 & 0xFFFF, 0u);
    EXPECT_EQ(State(5).HwShadow0 & 0xFFFF, 0x4u);
    // A shorted channel beside one on the calibration source: reported, the
    // word is set all the same.
    Ai(4).InputType = Ai(5).InputType = kAiInputShort;
    // The conflict is board-wide: channels 8 and 9 belong to another pair and still make the short
    // on channel 4 fail.
    Ai(8).InputType = Ai(9).InputType = kAiInputCalSource;
    EXPECT_EQ(dv->UpdateInputType(0, 4), ERROR_AI_INPUTTYPE_NOT_VALID);
    EXPECT_EQ(State(4).HwShadow0 & 0xFFFF, 0x4u);
}

// ID 1 sets and ID 0 clears the channel's bit in F4, 1 << 3 = 0x8 for channel 3. An unknown ID
// writes the register back as it was read, which is why the 0x8 of the first step reappears in the
// second; the steps depend on their order.
TEST_F(ChannelUpdateAITest, DvRangeBitFollowsTheHardwareRangeNode)
{
    Describe("ORVAN-5202-dLV", 0, 16);
    ChannelUpdatePtr updater = Updater();
    auto* dv = dynamic_cast<ChannelUpdateAI_5202_dV_Common*>(updater.get());
    ASSERT_NE(dv, nullptr);
    m_cal->rangeIds[3] = 1;
    EXPECT_EQ(dv->UpdateRange(0, 3), ERR_NONE);
    EXPECT_THAT(Traffic(), ElementsAre("read F4", "reg F4 00000008"));
    m_cal->rangeIds[3] = 2;
    EXPECT_EQ(dv->UpdateRange(0, 3), ERROR_AI_RANGE_NOT_VALID);
    EXPECT_THAT(Traffic(), ElementsAre("read F4", "reg F4 00000008"));
    m_cal->rangeIds[3] = 0;
    EXPECT_EQ(dv->UpdateRange(0, 3), ERR_NONE);
    EXPECT_THAT(Traffic(), ElementsAre("read F4", "reg F4 00000000"));
    // No calibration data: the lookup's error, then the unknown range.
    m_cal->rangeIds.clear();
    EXPECT_EQ(dv->UpdateRange(0, 3), ERROR_AI_RANGE_NOT_VALID);
}

TEST_F(ChannelUpdateAITest, PowerVoltageChannelsSetRangeAndAdcBytes)
{
    Describe("ORVAN-5220-POWER", 0x2000009, 8);
    ChannelUpdatePtr updater = Updater();
    auto* power = dynamic_cast<ChannelUpdateAI_52xx_Power*>(updater.get());
    ASSERT_NE(power, nullptr);
    // The range comes from AmplRange and not from the calibration map, which is empty here. 5 V
    // sets the channel's bit and 10 V clears it. The rows build on each other: channel 0 writes
    // 0x5 because bit 2 is still set from the row before. Channel 6 is no voltage channel and
    // succeeds without traffic.
    const struct {
        int channel;
        float range;
        Lines traffic;
    } cases[] = {
        {2, 10.0f, {"read F4", "reg F4 00000000"}},
        {2, 5.0f, {"read F4", "reg F4 00000004"}},
        {0, 5.0f, {"read F4", "reg F4 00000005"}},
        {6, 10.0f, {}},
    };
    for (const auto& c : cases) {
        Ai(c.channel).AmplRange = c.range;
        EXPECT_EQ(power->UpdateRange(0, c.channel), ERR_NONE);
        EXPECT_EQ(Traffic(), c.traffic) << c.channel << " " << c.range;
    }
    Ai(1).AdcMode = 3;
    EXPECT_EQ(power->UpdateAdcMode(0, 1), ERR_NONE);
    // Each voltage channel has one byte in the register, so mode 3 of channel 1 becomes 3 << 8 =
    // 0x300.
    EXPECT_THAT(Traffic(), ElementsAre("read 310", "reg 310 00000300"));
    Ai(5).AdcMode = 3;
    EXPECT_EQ(power->UpdateAdcMode(0, 5), ERR_NONE);
    EXPECT_TRUE(Traffic().empty());

    // Convert skip at 10 kHz with oversampling and a 1 MHz converter: 9.
    BoardProps[0].AcqProp.SampleRate = 10000.0f;
    BoardProps[0].AcqProp.Oversampling = 1;
    Ai(1).AdcMaxSampleRate = 1000000;
    Ai(1).AdcMode = 0;
    EXPECT_EQ(power->UpdateAfterSampleRate(0, 1), ERR_NONE);
    // CalcConvertSkip gives 10 for these values and the register takes the count minus one; 9 in
    // channel 1's byte is 0x900.
    EXPECT_THAT(Traffic(), ElementsAre("read 308", "reg 308 00000900"));
    Ai(1).AdcMode = 2;
    EXPECT_EQ(power->UpdateAfterSampleRate(0, 1), ERR_NONE);
    // ADC mode 2 sends the same skip to register 304 instead of 308.
    EXPECT_THAT(Traffic(), ElementsAre("read 304", "reg 304 00000900"));
    EXPECT_EQ(power->UpdateAfterSampleRate(0, 5), ERR_NONE);
    // Channels 4 to 7 have no skip to write and count as success, whereas channel 8 lies past the
    // eight channels and is an error.
    EXPECT_EQ(power->UpdateAfterSampleRate(0, 8), ERR_INVALID_CHANNEL_NO);
    EXPECT_TRUE(Traffic().empty());
}

// Without oversampling the count is the rate over the converter rate, rounded up. With it, the
// rate is first raised to its largest whole multiple within 10 MHz: 3 MHz becomes 9 MHz, which a 1
// MHz converter divides into 9. At 1 MHz the count must also be a multiple of q, so 9 becomes 10
// and 7 becomes 8. With a 2 MHz converter 7 MHz gives 3.5, rounded up to 4, with no further step.
TEST(ConvertSkipTest, CountsOfTheConverterSkip)
{
    const struct {
        double rate, adc;
        bool oversampling, oneMHz;
        int n;
    } cases[] = {
        {10000, 1000000, false, true, 1},     // ceil(0.01)
        {3000000, 1000000, false, false, 3},
        {10000, 1000000, true, true, 10},     // r' 10 MHz: n 10, q 2, whole
        {2500000, 1000000, true, true, 10},   // r' 4 x 2.5 MHz
        {3000000, 1000000, true, true, 10},   // r' 9 MHz: n 9, q 2, not whole
        {7000000, 1000000, true, true, 8},    // r' 7 MHz: n 7, q 2, not whole
        {7000000, 2000000, true, false, 4},   // the pair rule only at 1 MHz
    };
    for (const auto& c : cases)
        EXPECT_EQ(CalcConvertSkip(c.rate, c.adc, c.oversampling, c.oneMHz), c.n) << c.rate << " " << c.adc;
}

TEST_F(ChannelUpdateAITest, PowerChannelFilterCornerAndAnalogLowPass)
{
    Describe("ORVAN-5220-POWER", 0x2000009, 8);
    // The corner limit depends on this rate as well as on the converter's, so it has to be set
    // before the rows run.
    Board(0)->setCurrentSampleRate(2000000.0);
    // The corner is capped at 0.3 times the lower of sample rate and converter rate. 500 kHz with
    // a 1 MHz converter is cut to 300 kHz; "Off" and "Auto" take the cap itself, 0.3 x 500 kHz =
    // 150 kHz and 0.3 x 2 MHz = 600 kHz. A value below the cap, such as 1 kHz, stays. Without a
    // converter rate there is no cap, and "Off" really bypasses the filter.
    const struct {
        float value;
        uint32_t maxRate;
        double corner;
        uint8_t bypass;
    } cases[] = {
        {500000.0f, 1000000, 300000.0, 0},
        {MarkerFloat(KEYWORD_OFF), 500000, 150000.0, 0},
        {MarkerFloat(KEYWORD_AUTO), 4000000, 600000.0, 0},
        {1000.0f, 1000000, 1000.0, 0},
        {MarkerFloat(KEYWORD_OFF), kParamNotUsed, 0.0, 1},
    };
    for (const auto& c : cases) {
        Ai(6).IIRFilterVal = c.value;
        Ai(6).AdcMaxSampleRate = c.maxRate;
        IIRFilterSettings s;
        EXPECT_EQ(GetEffectivePowerIIRFilter(0, 6, &s), ERR_NONE);
        EXPECT_EQ(s.bypass, c.bypass) << c.value;
        EXPECT_NEAR(s.freq.f_low, c.corner, 0.1) << c.value;
        // Holds for the bypassed row too: bypass and not active tells whether the signal is
        // filtered.
        EXPECT_EQ(s.active, 1);
    }

    // Power channel 6: its IIR and its expander behind multiplexer channel 2,
    // no range, converter mode or skip writes.
    ChannelUpdatePtr updater = Updater();
    Ai(6).IIRFilterVal = 500000.0f;
    Ai(6).AdcMaxSampleRate = 1000000;
    EXPECT_EQ(updater->UpdateChannel(0, 6), ERR_NONE);
    const Lines on = Traffic();
    EXPECT_THAT(on, Contains("reg 2F0 00000040"));
    // rfind with start 0 can match only at the beginning of a line, so a result of 0 means the
    // line is a write to that register.
    for (const std::string& line : on) {
        EXPECT_NE(line.rfind("reg F4", 0), 0u) << line;
        EXPECT_NE(line.rfind("reg 310", 0), 0u) << line;
    }
    const Lines onWrites = Writes(on);
    // Guards front() and the search below, which need at least the multiplexer write and one
    // expander write.
    ASSERT_GE(onWrites.size(), 2u);
    // The multiplexer has to be switched first, because the expander is reachable only through it.
    EXPECT_THAT(onWrites.front(), StartsWith("W E0"));
    EXPECT_EQ(HighByteOfLastExpanderWrite(onWrites) & 1u, 0u);   // bit 16 clear: the analog low-pass is on

    Ai(6).AdcMaxSampleRate = kParamNotUsed;   // the ordinary filter: off means bypass
    EXPECT_EQ(updater->UpdateChannel(0, 6), ERR_NONE);
    EXPECT_EQ(HighByteOfLastExpanderWrite(Writes(Traffic())) & 1u, 1u);
}

TEST_F(ChannelUpdateAITest, SampleRateChangeRewritesEachChannelsFilterAndConvertSkip)
{
    Describe("ORVAN-5220-POWER", 0x2000009, 2);
    pugi::xml_document document;
    ASSERT_TRUE(document.load_string("<Board><AcquisitionProperties><AcqProp><ADCFeatures><ID0 ADCMode=\"0\" "
                                     "AcqOverClock=\"1\" PLLOverClock=\"1\">1000000000</ID0></ADCFeatures>"
                                     "</AcqProp></AcquisitionProperties></Board>"));
    auto model = std::make_unique<Prop::Board>(0);
    ASSERT_EQ(ProcessBoardPropertyXML(document.document_element(), model.get()), 0);
    Board(0)->setPropBoard(std::move(model));
    BoardProps[0].AcqProp.SampleRate = 10000.0f;
    Ai(1).AdcMaxSampleRate = 1000000;
    Ai(1).AdcMode = 0;
    int32_t divider = 0;
    // The return code is not looked at; the test is about the traffic that the per-channel updates
    // add to the rate change.
    ParamUpdateAcqSampleRate(0, &divider);
    const Lines all = Traffic();
    // Neither channel is marked used or changed, yet both filters are loaded again, since the
    // coefficients depend on the sample rate. Channel 1 alone has a converter rate and mode, so
    // the skip register is expected for it.
    EXPECT_THAT(all, Contains("reg 2F0 00000001"));
    EXPECT_THAT(all, Contains("reg 2F0 00000002"));
    EXPECT_THAT(all, Contains(StartsWith("reg 308 ")));
    // Without an updater for the model the channels are left alone.
    Describe("ORVAN-CNT", 0, 2);
    ParamUpdateAcqSampleRate(0, &divider);
    EXPECT_THAT(Traffic(), Not(Contains("reg 2F0 00000001")));
}

TEST_F(ChannelUpdateAITest, LvChannelWordAndItsRelease)
{
    Describe("ORVAN-3120-LV-6-BNC", 0x2000001, 8);
    ChannelUpdatePtr updater = Updater();
    m_cal->rangeIds[1] = 5;
    Ai(1).InputType = kAiInputSE;
    Ai(1).LPFilterVal = MarkerFloat(KEYWORD_OFF);
    Ai(1).Excitation = {0.004f, UNIT_AMPERE};
    EXPECT_EQ(updater->UpdateChannel(0, 1), ERR_NONE);
    // range 0x44000 | SE 2 | 4 mA 0x8 | analog filter off 0x8000 | 0x300000
    EXPECT_EQ(Writes(Traffic()), (Lines{"W 44 84 0A C0 34", "W 44 8C 00 00 00"}));
    // 0x44000 | 0x2 | 0x8 | 0x8000 | 0x300000 = 0x34C00A, sent lowest byte first as 0A C0 34.
    EXPECT_EQ(State(1).HwShadow0, 0x34C00Au);
    EXPECT_EQ(State(1).PostUpdateNeeded, 1);
    // For a channel other than 0 the update just records the pause; the waiting is left to the
    // loop, so that several channels can share it.
    EXPECT_EQ(State(1).WaitMs, 10u);
    // Starts from the word written before: 0x34C00A without bits 0..1 and 18..19 is 0x30C008, and
    // with bit 16 it becomes 0x31C008.
    EXPECT_EQ(updater->PostUpdateChannel(0, 1), ERR_NONE);
    // Input-type and range bits 18..19 cleared, bit 16 set.
    EXPECT_EQ(Writes(Traffic()), (Lines{"W 44 84 08 C0 31"}));

    // Unknown range, IEPE: the first range word, the error, the IEPE direction.
    m_cal->rangeIds[1] = 20;
    // An unknown range does not stop the update. The word falls back to the range bits of ID 0
    // (0x84000), giving 0x38C00A, and is still written along with the direction word; the error is
    // returned afterwards.
    Ai(1).Mode = kAiModeIEPE;
    EXPECT_EQ(updater->UpdateChannel(0, 1), ERROR_AI_RANGE_NOT_VALID);
    EXPECT_EQ(Writes(Traffic()), (Lines{"W 44 84 0A C0 38", "W 44 8C 00 00 30"}));

    // A channel without its own bus keeps its state.
    m_cal->rangeIds[8] = 0;
    // Raises the count so that channel 8 is not turned away as nonexistent and the refusal comes
    // from its missing bus.
    BoardProps[0].propChannelCount[KIND_AI] = 16;
    EXPECT_EQ(updater->UpdateChannel(0, 8), ERR_INVALID_CHANNEL_NO);
    EXPECT_EQ(State(8).PostUpdateNeeded, 0);
    EXPECT_TRUE(Writes(Traffic()).empty());
}

// The channel's input relay latches: bit 0 pulses it onto the calibration
// bus, bit 1 back to the signal input. Every input type that measures the
// input pulses it back (the "PARAM_NOT_USED" of a mode without input types
// too, which a board has after its open), so no channel stays on the bus
// after a check; the post-update releases both pulses.
TEST_F(ChannelUpdateAITest, LvInputRelayPulsesFollowTheInputType)
{
    const struct {
        const char* name;
        uint32_t inputType;
        uint32_t pulse;
    } cases[] = {
        {"Short", kAiInputShort, 0x1},
        {"CalSource", kAiInputCalSource, 0x1},
        {"SE", kAiInputSE, 0x2},
        {"DIFF", kAiInputDIFF, 0x2},
        {"PARAM_NOT_USED", kParamNotUsed, 0x2},
    };
    // The L1B class has to follow the same relay rule as the plain LV class, so both run through
    // all input types.
    for (const char* model : {"ORVAN-3120-LV-6-BNC", "ORVAN-3120-LV-6-L1B"}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(model) + " " + c.name);
            Describe(model, 0x2000001, 6);
            ChannelUpdatePtr updater = Updater();
            m_cal->rangeIds[2] = 0;
            Ai(2).InputType = c.inputType;
            Ai(2).LPFilterVal = MarkerFloat(KEYWORD_OFF);
            // The results are left unchecked, because the rows are about the two relay bits in the
            // shadow word.
            updater->UpdateChannel(0, 2);
            EXPECT_EQ(State(2).HwShadow0 & 0x3u, c.pulse);
            updater->PostUpdateChannel(0, 2);
            EXPECT_EQ(State(2).HwShadow0 & 0x3u, 0u) << "released";
            Traffic();
        }
    }
}

TEST_F(ChannelUpdateAITest, LvChannelZeroCarriesTheBoardWideInputBits)
{
    Describe("ORVAN-3120-LV-6-BNC", 0x2000001, 8);
    ChannelUpdatePtr updater = Updater();
    m_cal->rangeIds[0] = 0;
    Ai(0).LPFilterVal = MarkerFloat(KEYWORD_OFF);
    // The board-wide bits depend on the input types of all channels. Channel 0 thus reacts to
    // channel 3's setting although channel 3 itself is not updated here.
    Ai(3).InputType = kAiInputCalSource;
    EXPECT_EQ(updater->UpdateChannel(0, 0), ERR_NONE);
    // Written before the board-wide bits, 10 ms, then with 0x400000 (a
    // channel on the calibration source); channel 0 itself (DIFF) pulses its
    // input relay back to its signal input (bit 1).
    const Lines all = Traffic();
    // The first word is 0x38C002: range ID 0 (0x84000), relay bit 0x2, filter off 0x8000 and
    // 0x300000. Adding 0x400000 turns the top byte from 38 into 78.
    EXPECT_EQ(Writes(all), (Lines{"W 44 84 02 C0 38", "W 44 84 02 C0 78", "W 44 8C 00 00 00"}));
    EXPECT_THAT(all, Contains("wait 10"));
    // From 0x78C002 the release drops the relay bit, bits 18..19 and bits 22..23, leaving
    // 0x30C000. Bit 16 and both board-wide bits (0xC00000) then make 0xF1C000.
    EXPECT_EQ(updater->PostUpdateChannel(0, 0), ERR_NONE);
    // Bits 18..19 and 22..23 cleared, then both board-wide bits for the source.
    EXPECT_EQ(Writes(Traffic()), (Lines{"W 44 84 00 C0 F1"}));
    // Shorted and calibration-source channels together are refused.
    Ai(4).InputType = kAiInputShort;
    EXPECT_EQ(updater->UpdateChannel(0, 0), ERR_INTERNAL_ERROR);
    Traffic();
}

TEST_F(ChannelUpdateAITest, LvAutoLowPassKeepsItsValueAndAnInactiveFilterSwitchesItOff)
{
    Describe("ORVAN-3120-LV-6-BNC", 0x2000001, 8);
    m_cal->rangeIds[2] = 0;
    BoardProps[0].AcqProp.SampleRate = 100000.0f;
    Ai(2).IIRFilterVal = 20000.0f;
    Ai(2).IIRFilterType = 1;
    Ai(2).IIRFilterOrder = 2;
    Ai(2).LPFilterVal = MarkerFloat(KEYWORD_AUTO);
    ChannelUpdatePtr updater = Updater();
    updater->UpdateChannel(0, 2);
    // The chosen corner goes into the hardware word while the setting stays the keyword, so a
    // later update starts from "Auto" again.
    EXPECT_EQ(Ai(2).LPFilterVal, MarkerFloat(KEYWORD_AUTO));
    // No filter node list on this board: the lowest analog corner.
    EXPECT_EQ(State(2).HwShadow0 & 0x8600u, 0x600u);
    // The mask 0x8600 covers the corner code in bits 9..10 and the off bit 15. "Off" must also
    // clear the corner code that "Auto" left there.
    Ai(2).LPFilterVal = MarkerFloat(KEYWORD_OFF);
    updater->UpdateChannel(0, 2);
    EXPECT_EQ(State(2).HwShadow0 & 0x8600u, 0x8000u);
    Traffic();
}

// The filter value is looked up in the node list and its ID picks the bits. Low-pass IDs 0 to 3
// give 0x600, 0x400, 0x200 and 0, and ID 4 is the off bit 0x8000; high-pass ID 1 adds 0x800. A
// low-pass value with no node, such as 20 kHz, falls back to the lowest corner 0x600 and reports
// an error.
TEST_F(ChannelUpdateAITest, LvFilterBitsComeFromTheBoardsValueNodes)
{
    Describe("ORVAN-3120-LV-6-BNC", 0x2000001, 8);
    auto document = std::make_shared<pugi::xml_document>();
    ASSERT_TRUE(document->load_string(
        "<Board><Variable><LPFlt><ID0>10000</ID0><ID1>30000</ID1><ID2>100000</ID2><ID3>300000</ID3>"
        "<ID4>1000000</ID4></LPFlt><HPFlt><ID0>0</ID0><ID1>1</ID1><ID2>10</ID2></HPFlt></Variable></Board>"));
    Board(0)->setPropertiesXML(document);
    m_cal->rangeIds[2] = 0;
    BoardProps[0].AcqProp.SampleRate = 100000.0f;
    Ai(2).IIRFilterVal = 1000.0f;   // an active digital filter
    Ai(2).IIRFilterType = 1;
    ChannelUpdatePtr updater = Updater();
    const struct {
        float lowPass, highPass;
        uint32_t bits;
        int32_t result;
    } cases[] = {
        {30000.0f, 0.0f, 0x400, ERR_NONE},
        {100000.0f, 1.0f, 0x200 | 0x800, ERR_NONE},
        {300000.0f, 0.0f, 0, ERR_NONE},
        {1000000.0f, 0.0f, 0x8000, ERR_NONE},
        {10000.0f, 10.0f, 0x600, ERROR_AI_HPFILTER_VAL_NOT_VALID},   // HP node ID 2 has no bit
        {20000.0f, 0.0f, 0x600, ERR_INTERNAL_ERROR},                // no such LP node
    };
    for (const auto& c : cases) {
        Ai(2).LPFilterVal = c.lowPass;
        Ai(2).HPFilterVal = c.highPass;
        EXPECT_EQ(updater->UpdateChannel(0, 2), c.result) << c.lowPass << " " << c.highPass;
        // Checked in the failing rows as well: an invalid filter value still leaves a defined word
        // in the shadow.
        EXPECT_EQ(State(2).HwShadow0 & 0x8E00u, c.bits) << c.lowPass << " " << c.highPass;
    }
    Traffic();
}

// In the Cyclone form 16-bit channels share a bit in pairs: 0 and 1 use bit 0 and 7 uses bit 3, so
// 0x9, while channel 8 adds nothing. At 24 bits each channel has its own bit. The other form
// spreads two bits per channel over 8C and 90: 2 for 16-bit, 1 for 24-bit, 3 for 32-bit and 0 for
// an unsupported resolution. Channel 20 starts at bit 40, which is bit 8 of register 90, hence
// 0x300.
TEST_F(ChannelUpdateAITest, ConverterEnableMasks)
{
    const struct {
        const char* propertyName;   // null: no property document (Cyclone III form)
        int32_t resolution;
        std::vector<int> used;
        Lines traffic;
    } cases[] = {
        {nullptr, 16, {0, 1, 7, 8}, {"read 8C", "reg 8C 00000009"}},
        {nullptr, 24, {0, 7}, {"read 8C", "reg 8C 00000081"}},
        {"ORVAN-5202-dLV", 24, {0, 1}, {"reg 8C 00000005", "reg 90 00000000"}},
        {"ORVAN-5220-POWER", 16, {0}, {"reg 8C 00000002", "reg 90 00000000"}},
        {"ORVAN-5202-dLV", 32, {20}, {"reg 8C 00000000", "reg 90 00000300"}},
        {"ORVAN-5202-dLV", 12, {0}, {"reg 8C 00000000", "reg 90 00000000"}},
    };
    for (const auto& c : cases) {
        Describe("ORVAN-X", 0, 32);
        if (c.propertyName) {
            auto document = std::make_shared<pugi::xml_document>();
            // The form is chosen by the name in this document; the identity name stays "ORVAN-X"
            // in all rows.
            document->append_child("Board").append_child("BoardInfo").append_child("BoardName").text().set(c.propertyName);
            Board(0)->setPropertiesXML(document);
        } else {
            // Removes the document that an earlier row may have left on the board.
            Board(0)->setPropertiesXML(nullptr);
        }
        BoardProps[0].AcqProp.ResolutionAI = c.resolution;
        for (int ch : c.used)
            Ai(ch).Used = 1;
        EXPECT_EQ(UpdateADC_EN(0), ERR_NONE);
        EXPECT_EQ(Traffic(), c.traffic) << (c.propertyName ? c.propertyName : "Cyclone") << " " << c.resolution;
    }
    Describe("ORVAN-X", 0, 0);
    EXPECT_EQ(UpdateADC_EN_Cyclone3(0), ERR_NONE);
    EXPECT_TRUE(Traffic().empty());
    Describe("ORVAN-X", 0, 4);
    Ai(0).Used = 1;
    BoardTraffic::State().failWriteAt = 0x8C;
    EXPECT_EQ(UpdateADC_EN_Avalon(0), ERR_INTERNAL_ERROR);
    // The refused write is still recorded, and register 90 is not attempted after it. The word is
    // 0 although channel 0 is used, because Describe leaves the acquisition settings alone and the
    // resolution is still 12 from the last row.
    EXPECT_THAT(Traffic(), ElementsAre("reg 8C 00000000"));
}

// At 16 bits the LV board counts whole pairs: channels 0 and 3 lie in two pairs and count as 4,
// channels 0 and 1 fill one and count as 2. At 24 bits, and on the dLV and power boards, each used
// channel counts once. The size is in bytes: 24-bit samples take 3 on the dLV and 4 on the LV, and
// an unsupported resolution gives 0.
TEST_F(ChannelUpdateAITest, UsedChannelCountsForTheDriver)
{
    const struct {
        const char* name;
        int32_t resolution;
        std::vector<int> used;
        uint32_t count, size;
    } cases[] = {
        {"ORVAN-3120-LV", 16, {0, 3}, 4, 2},
        {"ORVAN-3120-LV", 16, {0, 1}, 2, 2},
        {"ORVAN-3120-LV", 24, {0, 3}, 2, 4},
        {"ORVAN-5202-dLV", 24, {0, 3, 5}, 3, 3},
        {"orvan-5220-power", 16, {1}, 1, 2},
        {"ORVAN-5202-dLV", 8, {1}, 1, 0},
    };
    for (const auto& c : cases) {
        Describe(c.name, 0, 8);
        BoardProps[0].AcqProp.ResolutionAI = c.resolution;
        for (int ch : c.used)
            Ai(ch).Used = 1;
        const auto [count, size] = CountUsedAIChannels(0);
        EXPECT_EQ(count, c.count) << c.name << " " << c.resolution;
        EXPECT_EQ(size, c.size) << c.name << " " << c.resolution;
    }
    BOARD_CHANNEL_CONFIG main{}, sub{};
    EXPECT_EQ(CountUsedCounterChannels(0, nullptr, &sub), ERR_PARAM_INVALID);
    BoardProps[0].propChannelCount[KIND_CNT] = 3;
    BoardProps[0].channels.cnt[0].Used = BoardProps[0].channels.cnt[2].Used = 1;
    // The sub counter is counted apart from the main one, so channel 2 appears in both results.
    BoardProps[0].channels.cnt[2].UsedSub = 1;
    EXPECT_EQ(CountUsedCounterChannels(0, &main, &sub), ERR_NONE);
    EXPECT_EQ(main.count, 2u);
    EXPECT_EQ(sub.count, 1u);
    EXPECT_EQ(main.size, 4u);
}

TEST_F(ChannelUpdateAITest, FpgaGainAndOffsetWords)
{
    Describe("ORVAN-3120-LV", 0x2000001, 8);
    // The gain shift depends on this number: 0x17 has it, and 0x16 further down does not.
    BoardProps[0].identity.boardIdLow = 0x17;
    // The low 24 bits hold gain x 524287, and a shift count starts at bit 24. A gain of 29 gives
    // 15204323 and fits below 0xFFFFFF. A gain of 40 would give 20971480, so it is halved once:
    // shift 1 and 20 x 524287. At 1e9 even the largest shift of 15 is not enough; the word
    // saturates and the range error is returned.
    const struct {
        float gain;
        uint32_t word;
        int32_t result;
    } shifting[] = {
        {1.0f, 0x0007FFFF, ERR_NONE},
        {40.0f, (1u << 24) | static_cast<uint32_t>(20.0 * 524287.0), ERR_NONE},
        {29.0f, static_cast<uint32_t>(29.0 * 524287.0), ERR_NONE},
        {1e9f, (15u << 24) | 0xFFFFFF, ERROR_AI_RANGE_NOT_VALID},
    };
    for (const auto& c : shifting) {
        uint32_t word = 0;
        EXPECT_EQ(fpga_linear_scaling::determineGainRegisterVal(0, c.gain, &word), c.result) << c.gain;
        EXPECT_EQ(word, c.word) << c.gain;
    }
    BoardProps[0].identity.boardIdLow = 0x16;   // older firmware: no shifting
    uint32_t word = 0;
    EXPECT_EQ(fpga_linear_scaling::determineGainRegisterVal(0, 40.0f, &word), ERR_NONE);
    // Without shifting, the gain is clipped to the largest 24-bit value, and this is not reported
    // as an error.
    EXPECT_EQ(word, 0xFFFFFFu);
    EXPECT_EQ(fpga_linear_scaling::determineGainRegisterVal(0, 1.0f, nullptr), ERR_INTERNAL_ERROR);

    // The offset is rounded down and stored as 24-bit two's complement: 5.7 becomes 5 and -5.7
    // becomes -6 = 0xFFFFFA. Values beyond the range are held at -8388608 (0x800000) and 8388607
    // (0x7FFFFF).
    const struct {
        float offset;
        uint32_t word;
    } offsets[] = {{5.7f, 5}, {-5.7f, 0xFFFFFA}, {-10000000.0f, 0x800000}, {10000000.0f, 0x7FFFFF}, {0.0f, 0}};
    for (const auto& c : offsets)
        EXPECT_EQ(fpga_linear_scaling::OffsetRegisterValue(c.offset), c.word) << c.offset;
}

TEST_F(ChannelUpdateAITest, FpgaScalingWritesUsedChannelsOnly)
{
    Describe("ORVAN-5220-POWER", 0x2000009, 8);
    m_cal->parameters = {1.0, -5.7};
    Ai(1).Used = 1;
    Ai(2).Used = 1;
    // Channel 2 is used but in CAN mode, so the scaling passes over it.
    Ai(2).Mode = kAiModeCAN;
    EXPECT_EQ(fpga_linear_scaling::SetCalData(0, 100000), ERR_NONE);
    EXPECT_THAT(Traffic(), ElementsAre("reg 10C 0007FFFF", "reg 108 00FFFFFA"));
    // The stored list is taken literally: channel 2 is skipped and the repeated channel 1 is
    // written twice, two registers each time, which makes four lines.
    BoardProps[0].channelGroups[GROUP_AI] = {2, 1, 1};
    EXPECT_EQ(fpga_linear_scaling::SetCalData(0, 100001), ERR_NONE);
    EXPECT_EQ(Traffic().size(), 4u);
    // A failed gain write leaves the offset unwritten.
    BoardTraffic::State().failWriteAt = 0x10C;
    EXPECT_EQ(fpga_linear_scaling::SetCalData(0, 1), ERR_INTERNAL_ERROR);
    EXPECT_THAT(Traffic(), ElementsAre("reg 10C 0007FFFF"));
    // No register has this offset, so it switches the simulated failure off again. The setting is
    // shared and would otherwise hit the calls below.
    BoardTraffic::State().failWriteAt = ~0u;
    // Without calibration data the channel answers the access's error.
    cal::SetCalAccessFactory(nullptr);
    EXPECT_EQ(fpga_linear_scaling::SetCalData(0, 1), ERR_INTERNAL_ERROR);
    EXPECT_TRUE(Traffic().empty());
    // The channel number is checked before the calibration access, which at this point would have
    // answered ERR_INTERNAL_ERROR.
    EXPECT_EQ(fpga_linear_scaling::SetCalData(0, 40), ERR_AI_CHANNEL_NOT_VALID);
}

// Adds a base EEPROM document to the fixture, for the excitation and shunt values that the fake
// calibration access does not supply.
class LvL1bCalibrationTest : public ChannelUpdateAITest {
protected:
    static void Load(const char* text)
    {
        auto document = std::make_shared<pugi::xml_document>();
        ASSERT_TRUE(document->load_string(text));
        Board(0)->setBaseE2PromXML(document, E2PROM_SOURCE_DEFAULT);
    }
};

TEST_F(LvL1bCalibrationTest, ExcitationDacCodeFromTheCalibrationLine)
{
    Describe("ORVAN-3120-LV-6-L1B", 0x2000001, 8);
    // Method and channel tables are joined by Tag, and their points by ID. Tag 1 yields (1 V,
    // 1000) and (2 V, 2000); its third point drops out because "x" is not a number. Tag 2 covers 5
    // to 10 V but has a code for ID0 only.
    Load("<E2P><CalMethod><AI_ExcVoltage Unit='V' Min='5' Max='10' Tag='2'><ID0>6</ID0><ID1>8</ID1></AI_ExcVoltage>"
         "<AI_ExcVoltage Unit='V' Tag='1'><ID0>1</ID0><ID1>2</ID1><ID2>x</ID2></AI_ExcVoltage></CalMethod>"
         "<BaseCal><AI3><ExcVoltage Tag='1'><ID0>1000</ID0><ID1>2000</ID1><ID2>3000</ID2></ExcVoltage>"
         "<ExcVoltage Tag='2'><ID0>6000</ID0></ExcVoltage></AI3></BaseCal></E2P>");
    ChannelUpdateAI_31xx_xxx_l1b updater;
    // Values outside the points are extended along the line: 2.5 V gives 2500 and 0.5 V gives 500.
    // 7 V falls to the 5..10 V method, where a single point defines no line.
    const struct {
        float volts;
        int32_t result;
        uint32_t code;
    } cases[] = {
        {2.5f, ERR_NONE, 2500},     // above the last point: the last two
        {0.5f, ERR_NONE, 500},      // below the first
        {1.25f, ERR_NONE, 1250},
        {0.0f, ERR_NONE, 0},
        {7.0f, ERR_INTERNAL_ERROR, 0},   // the 5..10 V method has one point only
    };
    for (const auto& c : cases) {
        ChannelUpdateAI_31xx_xxx_l1b::ExcitationOutput out;
        EXPECT_EQ(updater.GetExcitationDACValues_Volt(0, 3, Scalar(c.volts, UNIT_VOLT), &out), c.result) << c.volts;
        if (c.result == ERR_NONE) {
            EXPECT_EQ(out.dacCode, c.code) << c.volts;
        }
    }
    ChannelUpdateAI_31xx_xxx_l1b::ExcitationOutput out;
    // The unit must be a voltage. Channel 4 in the next check fails for another reason: the
    // document has no table for it.
    EXPECT_EQ(updater.GetExcitationDACValues_Volt(0, 3, Scalar(0.004f, UNIT_AMPERE), &out), ERR_INTERNAL_ERROR);
    EXPECT_EQ(updater.GetExcitationDACValues_Volt(0, 4, Scalar(1.5f, UNIT_VOLT), &out), ERR_INTERNAL_ERROR);
}

TEST_F(LvL1bCalibrationTest, VoltageExcitationSwitchDacAndShunt)
{
    Describe("ORVAN-3120-LV-6-L1B", 0x2000001, 8);
    Load("<E2P><CalMethod><AI_ExcVoltage Unit='V' Tag='1'><ID0>0</ID0><ID1>10</ID1></AI_ExcVoltage></CalMethod>"
         "<BaseCal><AI3><ExcVoltage Tag='1'><ID0>0</ID0><ID1>4000</ID1></ExcVoltage></AI3>"
         "<AI6><ExcVoltage Tag='1'><ID0>0</ID0><ID1>4000</ID1></ExcVoltage></AI6></BaseCal></E2P>");
    // Both channels get a valid range, so that a failing update below can be put down to the
    // excitation.
    m_cal->rangeIds[3] = m_cal->rangeIds[6] = 0;
    ChannelUpdatePtr updater = Updater();
    Ai(3).Excitation = {5.0f, UNIT_VOLT};
    Ai(3).ShuntType = kShuntInternal;
    EXPECT_EQ(updater->UpdateChannel(0, 3), ERR_NONE);
    // The transcript shows the address byte, the 7-bit address shifted left by one: 0x4A appears
    // as 94, 0x39 as 72 and 0x3B as 76. 5 V on the line from 0 to 4000 over 10 V is 2000 = 0x7D0,
    // left-aligned 0x7D00.
    const Lines writes = Writes(Traffic());
    // The DAC (0x48 | 2) gets the code of 5 V (2000, left-aligned 12 bits)
    // on channel 3; the excitation expander (pins 1) and the shunt expander
    // (pins 3) get bit 3.
    EXPECT_THAT(writes, Contains(StartsWith("W 94 33 7D 00")));
    EXPECT_THAT(writes, Contains("W 72 01 08"));
    EXPECT_THAT(writes, Contains("W 76 01 08"));
    // 0 V switches the excitation off but still writes its DAC code.
    Ai(3).Excitation = {0.0f, UNIT_VOLT};
    // An external shunt needs no switch on the board, so the channel's bit in the shunt expander
    // is cleared again.
    Ai(3).ShuntType = kShuntExternal;
    EXPECT_EQ(updater->UpdateChannel(0, 3), ERR_NONE);
    const Lines off = Writes(Traffic());
    EXPECT_THAT(off, Contains(StartsWith("W 94 33 00 00")));
    EXPECT_THAT(off, Contains("W 72 01 00"));
    EXPECT_THAT(off, Contains("W 76 01 00"));
    // Channel 6 has no DAC channel.
    Ai(6).Excitation = {5.0f, UNIT_VOLT};
    // Channel 6 has a calibration table in the document, so the error stems from the missing DAC
    // channel alone.
    EXPECT_EQ(updater->UpdateChannel(0, 6), ERR_INTERNAL_ERROR);
    EXPECT_THAT(Writes(Traffic()), Not(Contains(StartsWith("W 94"))));
}

TEST_F(LvL1bCalibrationTest, ShuntCorrectionFactorOfTheInternalShunt)
{
    Describe("ORVAN-3120-LV-6-L1B", 0x2000001, 8);
    Load("<E2P><CalMethod><ShuntRes><ID0>10</ID0><ID1>50</ID1></ShuntRes></CalMethod>"
         "<BaseCal><AI0><ShuntRes><ID1><CorrFactor>1.002</CorrFactor></ID1></ShuntRes></AI0>"
         "<AI1><ShuntRes><ID1><CorrFactor>abc</CorrFactor></ID1></ShuntRes></AI1></BaseCal></E2P>");
    ChannelUpdatePtr updater = Updater();
    // The shunt value is matched to a node of the method table, 50 to ID1, and the factor is read
    // from the channel's node of the same ID. Whenever a condition fails or the factor is missing
    // or unreadable, the result is 1.0 with no error.
    const struct {
        int channel;
        uint32_t shunt;
        float ohm;
        uint32_t mode;
        float factor;
    } cases[] = {
        {0, kShuntInternal, 50.0f, kAiModeCurrent, 1.002f},
        {0, kShuntExternal, 50.0f, kAiModeCurrent, 1.0f},
        {0, kShuntInternal, 50.0f, 1, 1.0f},                // not in current mode
        {0, kShuntInternal, 10.0f, kAiModeCurrent, 1.0f},   // no factor for ID0
        {1, kShuntInternal, 50.0f, kAiModeCurrent, 1.0f},   // not a number
    };
    for (const auto& c : cases) {
        Ai(c.channel).ShuntType = c.shunt;
        Ai(c.channel).ShuntResistance = {c.ohm, UNIT_OHM};
        Ai(c.channel).Mode = c.mode;
        // Preset to a value that no row expects, so a factor of 1.0 proves that the update wrote
        // it.
        Ai(c.channel).ChannelFactor = 0.0f;
        EXPECT_EQ(updater->UpdateChannelFactor(0, c.channel), ERR_NONE);
        EXPECT_FLOAT_EQ(Ai(c.channel).ChannelFactor, c.factor) << c.channel << " " << c.ohm;
    }
    EXPECT_EQ(updater->UpdateChannelFactor(0, 32), ERR_AI_CHANNEL_NOT_VALID);
    EXPECT_EQ(updater->UpdateChannelFactor(200, 0), ERR_BOARD_NOT_FOUND);
}

} // namespace
