// The acquisition hardware: routing registers and the trigger multiplexer,
// ADC control with the source divider and start counter, the timing
// engine's registers, and the register-level start and stop, checked on the
// simulator's recorded register writes, I2C transactions and clock waits.

#include "../../../tests/unit_support/memory_log.h"

#include "AcqStartStop.h"
#include "ApiErrorCodes.h"
#include "ParamUpdateAcq.h"
#include "PropertyXMLReaders.h"
#include "../../tests/board_traffic_fixture.h"
#include "logging.h"
#include "orvan_board.h"
#include "orvan_dev_enc.h"
#include "orvan_system_sim.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;
using ::testing::HasSubstr;

// Both constants are the same number, 2147482624 (2^31 - 1024). It is a multiple of 128, the
// spacing of floats just below 2^31, so the float holds it exactly and one marker value serves
// integer and float parameters alike.
constexpr uint32_t kNotUsed = 0x7FFFFC00u;
constexpr float kFloatNotUsed = 2147482624.0f;

// Builds the text of one register write exactly as the transcript holds it, so expected and
// recorded entries can be compared as strings. The offset has no leading zeros and the value has
// eight digits: Reg(0x08, 0x100) gives "reg 8 00000100".
std::string Reg(uint32_t offset, uint32_t value)
{
    char text[40];
    std::snprintf(text, sizeof text, "reg %X %08X", offset, value);
    return text;
}

// The entries of a transcript that start with a prefix.
Lines Only(const Lines& lines, const std::string& prefix)
{
    // Entries keep their transcript order, so comparing the result with a whole list also checks
    // the order and the number of writes. A prefix without a closing blank matches longer offsets
    // as well: "reg 78" would also take an entry for offset 780.
    Lines out;
    for (const std::string& line : lines)
        if (line.rfind(prefix, 0) == 0)
            out.push_back(line);
    return out;
}

// Position of the first equal entry, or lines.size() when there is none. A test must therefore
// check the position against the size before it indexes with it.
size_t IndexOf(const Lines& lines, const std::string& entry)
{
    return static_cast<size_t>(std::find(lines.begin(), lines.end(), entry) - lines.begin());
}

// Sum of the waits between two transcript positions.
uint32_t WaitsBetween(const Lines& lines, size_t from, size_t to)
{
    // The range takes in from and leaves out to. The extra size check keeps the loop in bounds
    // when a position is larger than the transcript.
    uint32_t sum = 0;
    for (size_t i = from; i < to && i < lines.size(); ++i)
        if (lines[i].rfind("wait ", 0) == 0)
            sum += static_cast<uint32_t>(std::stoul(lines[i].substr(5)));
    return sum;
}

// Fixture for the acquisition tests. It puts every simulated board into the same startable state,
// and its helpers change one aspect at a time: the name, a register's contents or the property
// model. The tests then run an update and compare what Traffic() returns.
class AcqHardwareTest : public BoardTrafficTest {
protected:
    void SetUp() override
    {
        // The base fixture is set up first; the loop then works on the boards through Board(b) and
        // BoardProps.
        BoardTrafficTest::SetUp();
        for (int b = 0; b < kBoards; ++b) {
            MarkOpen(b);
            BoardProps[b].AcqProp.OperationMode = 1;
            BoardProps[b].AcqProp.ExtTrigger = kExtTriggerFalse;
            BoardProps[b].AcqProp.SampleRate = 1000.0f;
            BoardProps[b].AcqProp.StartDelay = {kFloatNotUsed, 0xFFFF0001u};
            BoardProps[b].AcqProp.SampleRateDivider = 1;
            // A start needs a scan descriptor: without one it ends with ERR_DMA_CANNOT_START,
            // which RingFailureEndsTheStart provokes by taking this one away.
            Board(b)->setScanDescriptor(std::make_shared<FixedScanDescriptor>(8));
        }
    }

    // Leaving out the version sets it back to 0 instead of keeping the earlier one, so name and
    // version are always set as a pair.
    static void Name(int b, const char* name, int32_t baseVersion = 0)
    {
        SetBoardName(BoardProps[b], name);
        BoardProps[b].identity.baseVersion = baseVersion;
    }

    // Returns a reference to the simulator's own board, so a change made through it acts on the
    // state the code under test sees. The pointer is dereferenced unchecked: b must be a board the
    // simulator has.
    static orvan_api_sim::OrvanBoardSim& SimBoard(int b)
    {
        return *orvan_api_sim::OrvanSystemSim::Instance().getBoard(b);
    }
    // Puts a value into a simulated register without its write hooks.
    static void Poke(int b, uint32_t offset, uint32_t value)
    {
        // Such a write does not show up in the transcript either. Tests can prepare a register and
        // still compare the recorded writes with an exact list.
        SimBoard(b).getBarSim().writeReg(orvan_api_sim::OrvanBarSim::kBar, offset, value, false);
    }

    // Wraps a fragment in the Board, AcquisitionProperties and AcqProp elements, reads it with the
    // property reader and hands the model to the board in place of the one before. A failing
    // ASSERT leaves only this helper, not the calling test, which then goes on with the previous
    // model.
    static void GiveModel(int b, const std::string& acquisition)
    {
        pugi::xml_document document;
        ASSERT_TRUE(document.load_string(("<Board><AcquisitionProperties><AcqProp>" + acquisition +
                                          "</AcqProp></AcquisitionProperties></Board>")
                                             .c_str()));
        auto model = std::make_unique<Prop::Board>(b);
        ASSERT_EQ(ProcessBoardPropertyXML(document.document_element(), model.get()), 0);
        Board(b)->setPropBoard(std::move(model));
    }
    // The mode set here comes back in the control word of register 0x7C shifted left by two: mode
    // 3 gives 0x0C and mode 4 gives 0x10.
    static void GiveAdcMode(int b, int mode)
    {
        GiveModel(b, "<ADCFeatures><ID0 ADCMode=\"" + std::to_string(mode) +
                         "\" AcqOverClock=\"1\" PLLOverClock=\"1\">1000000000</ID0></ADCFeatures>");
        Board(b)->setCurrentSampleRate(1000.0);
    }

    // Takes the entries recorded since the last call, so each pass of a loop sees only its own
    // traffic. A test that examines the same traffic in several ways must keep the result in a
    // variable.
    static Lines Traffic() { return BoardTraffic::Take(); }

};

// ---------------------------------------------------------------------------
// Routing

TEST_F(AcqHardwareTest, AcquisitionGroupWritesRegister78OnceWithOnlyTheLineFields)
{
    // With every bit set beforehand, a leftover of the old contents would show in the result. The
    // expected word is 0x000D2C60: clock 0x0D, start 0x2C and sync 0x60, the last being 0x20 for
    // the inversion and 0x40 for the filter.
    Poke(0, 0x78, 0xFFFFFFFF);
    BoardSignalRoutes& r = BoardProps[0].SigRoute;
    r.AcqClk = {13, false, 0};    // PLL_CLK
    r.AcqStart = {240, false, 0}; // Low, not inverted: bit 5
    r.AcqSync = {0, true, 1};     // TRIG0 inverted, glitch filter
    EXPECT_EQ(ParamUpdateAcqSigRoute(0, kRouteAcquisition, nullptr), ERR_NONE);
    EXPECT_EQ(Only(Traffic(), "reg "), Lines{Reg(0x78, (13u << 16) | (0x2Cu << 8) | 0x60u)});
}

// For the fixed levels, inversion swaps the bytes: inverted Low (240) gives the 0x6C of High, and
// inverted High (241) the 0x2C of Low. For a routed source it adds 0x40, as in 0xA3 and 0xE3.
// Source 255 gives 0x80, the disabled line.
TEST_F(AcqHardwareTest, RouteBytesOfLevelsAndRoutedSources)
{
    const struct {
        uint32_t source;
        bool inverted;
        uint32_t byte;
    } cases[] = {
        {241, false, 0x6C}, {241, true, 0x2C}, {240, false, 0x2C}, {240, true, 0x6C},
        {3, false, 0xA3},   {3, true, 0xE3},   {255, false, 0x80}, {37, false, 0xB2},
    };
    for (const auto& c : cases) {
        // Trig[1] occupies the second byte of register 0x30, hence the mask 0xFF00 and the shift
        // by 8 in the expected value.
        BoardProps[0].SigRoute.Trig[1] = {c.source, c.inverted, 0};
        SIG_REGISTER reg{};
        EXPECT_EQ(ParamUpdateAcqSigRoute(0, 1, &reg), ERR_NONE);
        EXPECT_EQ(reg.RegOffset, 0x30);
        EXPECT_EQ(reg.Mask, 0xFF00u);
        EXPECT_EQ(reg.Value, c.byte << 8) << c.source << " " << c.inverted;
    }
    EXPECT_TRUE(Only(Traffic(), "reg ").empty());  // a caller's record gets the value, nothing is written
}

// A source the hardware has no route for is logged and its field written
// as 0; the update goes on and answers 0.
TEST_F(AcqHardwareTest, SourceWithoutRouteGivesByteZeroAndIsLogged)
{
    DevLogCapture log(LOG_LEVEL_DEBUG);
    BoardSignalRoutes& r = BoardProps[0].SigRoute;
    // All lines start out disabled, so the two set below stand out in the shared register. From
    // the top byte down it reads 80 80 A1 00: two disabled lines, ExtSync11 with source 1, and
    // ExtSync10, whose 0x00 differs from the 0x80 of a disabled line.
    for (auto& line : r.ExtSync)
        line = {255, false, 0};
    r.ExtSync[10] = {28, false, 0};  // ExtSync10
    r.ExtSync[11] = {1, false, 0};
    EXPECT_EQ(ParamUpdateAcqSigRoute(0, kRouteMuxGroup, nullptr), ERR_NONE);
    const Lines writes = Only(Traffic(), "reg DC ");
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0], Reg(0xDC, 0x80800000u | (0xA1u << 8) | 0x00u));
    EXPECT_THAT(log.text(), HasSubstr(ErrorConstantToString(ERR_INTERNAL_ERROR)));

    // A single line without route is written with its field 0.
    Poke(0, 0xE0, 0x3F);
    r.IrigIO = {28, false, 0};
    EXPECT_EQ(ParamUpdateAcqSigRoute(0, 0x80, nullptr), ERR_NONE);
    EXPECT_EQ(Only(Traffic(), "reg E0 "), Lines{Reg(0xE0, 0)});
}

// The IRIG routing byte goes into register 0xE0 whole: its drive bits 6 and
// 7 land above the 6-bit field and are never cleared by the update.
TEST_F(AcqHardwareTest, IrigRoutingByteKeepsItsDriveBits)
{
    const struct {
        uint32_t before;
        uint32_t source;
        bool inverted;
        uint32_t e0, enable;
    } cases[] = {
        {0x00, 1, false, 0xA1, 1},   // TRIG1: drive 2
        {0x00, 1, true, 0xE1, 1},    // inverted: drive 3
        {0x40, 241, false, 0x6C, 1}, // High: drive 1 over the bit 6 already set
        {0xC0, 255, false, 0x80 | 0xC0, 0},  // Disable: drive 2, bit 6 stays
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        // The earlier contents matter because bits 6 and 7 survive the update. In the last case
        // the new byte 0x80 is combined with 0xC0 and the register ends at 0xC0.
        Poke(0, 0xE0, c.before);
        BoardProps[0].SigRoute.IrigIO = {c.source, c.inverted, 0};
        EXPECT_EQ(ParamUpdateAcqSigRoute(0, 0x80, nullptr), ERR_NONE);
        const Lines writes = Only(Traffic(), "reg ");
        // Comparing the whole list fixes the order too: the routing byte goes out first, then
        // register 0x40B0 with 1 for a driven line and 0 for a disabled one.
        EXPECT_EQ(writes, (Lines{Reg(0xE0, c.e0), Reg(0x40B0, c.enable)}));
    }
}

TEST_F(AcqHardwareTest, StarHubByteIsDisabledOutsideTheStarHubSlot)
{
    // The route stays the same in both cases and only the slot changes. Slot 2 gets the routed
    // byte 0xA1, slot 5 the disabled byte 0x80, each in the register's third byte.
    BoardProps[0].SigRoute.StarHub = {1, false, 0};
    const struct {
        int32_t slot;
        uint32_t byte;
    } cases[] = {{5, 0x80}, {2, 0xA1}};
    for (const auto& c : cases) {
        BoardProps[0].slot = c.slot;
        SIG_REGISTER reg{};
        EXPECT_EQ(ParamUpdateAcqSigRoute(0, 0x40, &reg), ERR_NONE);
        EXPECT_EQ(reg.Value, c.byte << 16) << c.slot;
    }
}

// The version that suffices depends on the name: orvan-cnt has the multiplexer from 0x100 but not
// at 0xFF, ORVAN-5202-dLV has it at 0, and ORVAN-DI64 lacks it even at 0x200.
TEST_F(AcqHardwareTest, TriggerMultiplexerByWholeNameAndBaseVersion)
{
    const struct {
        const char* name;
        int32_t version;
        bool has;
    } cases[] = {
        {"orvan-cnt", 0xFF, false},         {"orvan-cnt", 0x100, true},      {"ORVAN-DI64", 0x200, false},
        {"ORVAN-AVALON-DEV", 0x200, false}, {"ORVAN-3120-LV-6-L1B", 0x200, false},
        {"ORVAN-5202-dLV", 0, true},        {"ORVAN-CAN", 0x2F, false},      {"ORVAN-7402-V", 0x10, true},
    };
    for (const auto& c : cases) {
        Name(0, c.name, c.version);
        EXPECT_EQ(hasTrgMux(0), c.has) << c.name << " " << c.version;
    }
}

TEST_F(AcqHardwareTest, SingleTrigUpdateWritesTheMultiplexerBeforeRegister34)
{
    Name(0, "ORVAN-BASE", 0x100);
    for (auto& trig : BoardProps[0].SigRoute.Trig)
        trig = {3, false, 0};
    // The two disabled lines, 0 and 6, are the bits set in the multiplexer byte expected below:
    // 0x01 + 0x40 = 0x41. The byte covers lines other than Trig[5], although only that one is
    // being updated.
    BoardProps[0].SigRoute.Trig[0].Source = 255;
    BoardProps[0].SigRoute.Trig[6].Source = 255;
    EXPECT_EQ(ParamUpdateAcqSigRoute(0, 5, nullptr), ERR_NONE);
    const Lines lines = Traffic();
    const size_t mux = IndexOf(lines, "W 78 01 41");
    const size_t reg = IndexOf(lines, Reg(0x34, 0xA3u << 8));
    // Checking reg alone is enough: a missing multiplexer entry would have the index lines.size(),
    // and the comparison of mux with reg would then fail.
    ASSERT_LT(reg, lines.size());
    EXPECT_LT(mux, reg);
    // The bus entry has to come directly before the multiplexer write, with no other traffic in
    // between.
    EXPECT_EQ(lines[mux - 1], "bus 04000000");
}

// A register that cannot be read is not written over with 0.
TEST_F(AcqHardwareTest, SingleUpdateLeavesAnUnreadableRegisterAlone)
{
    // Updating a single line changes one byte of a shared register, so the other bytes must be
    // read first. If that read fails they are unknown, and a write would lose the neighbouring
    // routes.
    BoardTraffic::State().failReadAt = 0x34;
    BoardProps[0].SigRoute.Trig[5] = {3, false, 0};
    EXPECT_EQ(ParamUpdateAcqSigRoute(0, 5, nullptr), ERR_INTERNAL_ERROR);
    EXPECT_TRUE(Only(Traffic(), "reg 34").empty());
}

// ---------------------------------------------------------------------------
// ADC control and start counter

TEST_F(AcqHardwareTest, ControlWordsByRoleClockAndStartCondition)
{
    // The words are spelled out as their parts. Roles 1 and 3 add 0x1000 and role 0 does not; the
    // external clock adds 0x20000. Start condition 1 gives 0x40 and condition 2 gives 0x80, while
    // condition 3 takes its bit from the synchronised internal signal, with IntSig[0] winning when
    // both are set. The first case is 0x108D.
    const struct {
        uint32_t role, extClk, start;
        bool sync0, sync1;
        uint32_t word;
    } cases[] = {
        {1, 0, 3, false, true, 0x1001 | 0x80 | 0x0C},   // master, Auto, IntSig1 starts synchronised
        {1, 0, 3, true, true, 0x1001 | 0x40 | 0x0C},
        {0, 1, 0, false, false, 0x20001 | 0x0C},        // slave with external clock
        {0, 0, 1, false, false, 0x0001 | 0x40 | 0x0C},
        {3, 0, 2, false, false, 0x1001 | 0x80 | 0x0C},
    };
    GiveAdcMode(0, 3);
    for (const auto& c : cases) {
        BoardProps[0].AcqProp.OperationMode = c.role;
        BoardProps[0].AcqProp.ExtClk = c.extClk;
        BoardProps[0].AcqProp.StartCondition = c.start;
        BoardProps[0].IntSig[0].StartSync = c.sync0;
        BoardProps[0].IntSig[1].StartSync = c.sync1;
        EXPECT_EQ(ParamUpdateAcqADC_Con(0, 4), ERR_NONE);
        const Lines writes = Only(Traffic(), "reg 7C");
        EXPECT_EQ(writes, Lines{Reg(0x7C, c.word)}) << c.role << " " << c.start;
    }
}

// With the PLL clock an oversampling factor of 8 gives a skipper of 8 - 1 = 7, which is also the
// low byte of the converter word, and the source divider is 3 x 4 = 12. With clock source 14 both
// are 0 and the divider stays 3.
TEST_F(AcqHardwareTest, SkipperAndConverterClockFromThePllClock)
{
    GiveAdcMode(0, 3);
    BoardProps[0].AcqProp.OversamplingFactor = 8;
    BoardProps[0].AcqProp.SampleRateDivider = 3;
    const struct {
        uint32_t clockSource;
        uint32_t skipper, converter, divider;
    } cases[] = {
        {13, 7, 0x0F000007, 3 * 4},
        {14, 0, 0, 3},
        // A model without a choice of clock has only the synthesiser's.
        {static_cast<uint32_t>(KEYWORD_PARAM_NOT_USED), 7, 0x0F000007, 3 * 4},
    };
    for (const auto& c : cases) {
        BoardProps[0].SigRoute.AcqClk.Source = c.clockSource;
        EXPECT_EQ(ParamUpdateAcqADC_Con(0, 4), ERR_NONE);
        // The update stores the skipper it worked out in the board's properties as well, so code
        // reading it there depends on the update having run.
        EXPECT_EQ(BoardProps[0].AcqProp.Skipper, c.skipper);
        const Lines lines = Traffic();
        // The order is part of the check: the source divider, then register 0x144 with 0x100000
        // before its final value, and the control word last.
        EXPECT_EQ(Only(lines, "reg "), (Lines{Reg(0x84, c.divider), Reg(0x144, 0x100000), Reg(0x144, c.converter),
                                              Reg(0x7C, 0x1001 | 0x0C)}));
        EXPECT_EQ(Only(lines, "wait"), Lines{"wait 2"});
    }
}

TEST_F(AcqHardwareTest, SourceDividerIsCutTo16BitsBelowTheStartDelay)
{
    GiveModel(0, "<ADCFeatures><ID0 ADCMode=\"0\" AcqOverClock=\"1\" PLLOverClock=\"1\">1000000000</ID0>"
                 "</ADCFeatures><StartDelay Unit=\"ms\" Resolution=\"0.5\"><ID0>0</ID0></StartDelay>");
    BoardProps[0].AcqProp.SampleRateDivider = 0x12345;
    // A delay of 1.2 ms in steps of 0.5 ms is 2.4 steps and is rounded up to 3, the upper half of
    // the register. The lower half takes the divider's low 16 bits, while AcqSrcDiv keeps the full
    // 0x12345. The word is 0x00032345.
    BoardProps[0].AcqProp.StartDelay = {1.2f, UnitCodeFromName("ms")};
    EXPECT_EQ(SetAcqSrcDiv(0, 1), ERR_NONE);
    EXPECT_EQ(BoardProps[0].AcqProp.AcqSrcDiv, 0x12345u);
    EXPECT_EQ(Only(Traffic(), "reg "), Lines{Reg(0x84, (3u << 16) | 0x2345u)});
}

TEST_F(AcqHardwareTest, HighVoltageBoardAtModeFourStillWritesEveryRegister)
{
    Name(0, "ORVAN-7402-V");
    GiveAdcMode(0, 4);
    // The error does not mean that the hardware was left alone: all four writes are made, the last
    // with mode 4 in the control word as 0x10.
    EXPECT_EQ(ParamUpdateAcqADC_Con(0, 2), ERR_INTERNAL_ERROR);
    const Lines writes = Only(Traffic(), "reg ");
    ASSERT_EQ(writes.size(), 4u);
    EXPECT_EQ(writes[3], Reg(0x7C, 0x1001 | 0x10));
}

// The register takes counter x factor - 1, so 10 x 4 gives 39. A factor of 0 counts as 1 and gives
// 9, and a counter of 0 writes 0 instead of wrapping below it. In the last case the product is
// 2^33, too large for 32 bits.
TEST_F(AcqHardwareTest, StartCounterTimesOversamplingLessOne)
{
    const struct {
        uint32_t counter, factor;
        int32_t result;
        Lines writes;
    } cases[] = {
        {10, 0, ERR_NONE, {Reg(0x80, 9)}},
        {10, 4, ERR_NONE, {Reg(0x80, 39)}},
        {0, 4, ERR_NONE, {Reg(0x80, 0)}},
        {0x80000000u, 4, ERR_INTERNAL_ERROR, {}},  // does not fit the register: nothing written
    };
    for (const auto& c : cases) {
        BoardProps[0].AcqProp.StartCounter = c.counter;
        BoardProps[0].AcqProp.OversamplingFactor = c.factor;
        EXPECT_EQ(ParamUpdateAcqStartCount(0), c.result);
        EXPECT_EQ(Only(Traffic(), "reg "), c.writes) << c.counter << " x " << c.factor;
    }
    EXPECT_EQ(ParamUpdateAcqStartCount(129), ERR_BOARD_NOT_FOUND);
}

// ---------------------------------------------------------------------------
// Timing engine

class AcqTimingTest : public AcqHardwareTest {
protected:
    // Marks every timing parameter as not used, so a test gets writes only for what it fills in
    // itself. This is why the system time test can expect exactly four register writes. The model
    // is given after the base setup because it goes to a board prepared there.
    void SetUp() override
    {
        AcqHardwareTest::SetUp();
        GiveModel(0, "<Timing><PropCoeff><ID0>1</ID0></PropCoeff></Timing>");
        BOARD_TIMING_PROP& t = BoardProps[0].AcqProp.Timing;
        t.SystemTime = {kFloatNotUsed, kFloatNotUsed, kFloatNotUsed, 0, kFloatNotUsed};
        t.OptionExtClkDiv = t.DelayComp = t.PropCoef = t.IntCoef = t.ControlValue = kFloatNotUsed;
        t.Enable = t.TimeSource = t.OptionIrig = kNotUsed;
        BoardProps[0].AcqProp.ExtClk = kNotUsed;
        BoardProps[0].SigRoute.IrigIO.Source = 255;
    }
};

TEST_F(AcqTimingTest, SystemTimeInPackedBcd)
{
    // 45296 seconds are 12:34:56, since 43200 + 2040 + 56 = 45296. Register 0xA0 holds day 123 and
    // the time as decimal digits, 0xA4 the last two digits of the year, and 0xA8 the same seconds
    // as a plain binary number.
    BoardProps[0].AcqProp.Timing.SystemTime = {2024.0f, 123.0f, 45296.0f, 0, 0.0f};
    EXPECT_EQ(ParamUpdateAcqTiming(0), ERR_NONE);
    EXPECT_EQ(Only(Traffic(), "reg "),
              (Lines{Reg(0xA0, (0x123u << 21) | (0x12u << 14) | (0x34u << 7) | 0x56u), Reg(0xA4, 0x24),
                     Reg(0xA8, 45296), Reg(0xAC, 0)}));
}

TEST_F(AcqTimingTest, DelayCompensationWholeAndTicks)
{
    // At a SystemClk of 80, one unit of delay has 80000 ticks. 2.5 becomes 2 whole and 0.5 x 80000
    // = 40000 ticks. A negative delay is counted back from 1000: -0.25 becomes 999.75, which is
    // 999 whole and 60000 ticks.
    BoardProps[0].AcqProp.SystemClk = 80.0f;
    const struct {
        float delay;
        uint32_t word;
    } cases[] = {{2.5f, (2u << 20) | 40000u}, {-0.25f, (999u << 20) | 60000u}};
    for (const auto& c : cases) {
        BoardProps[0].AcqProp.Timing.DelayComp = c.delay;
        EXPECT_EQ(ParamUpdateAcqTiming(0), ERR_NONE);
        EXPECT_EQ(Only(Traffic(), "reg CC"), Lines{Reg(0xCC, c.word)}) << c.delay;
    }
}

TEST_F(AcqTimingTest, ModeWordOfTheTimeSources)
{
    // Each case sets all five inputs anew, so none depends on the one before; Trig[0] in
    // particular returns to 255 after the case that uses 23.
    const struct {
        uint32_t source, irigIo, option, enable;
        uint32_t trig0;
        uint32_t word;
    } cases[] = {
        {2, 21, 3, 1, 255, 0x2100},                 // System with IRIG_GEN, CodeB_DC
        {2, 255, 3, 1, 23, 0x3100},                 // System with a TRIG line from PPS
        {0, 21, 0, 1, 255, 0x2 | 0x1000},           // IRIG with IRIG_GEN: inconclusive
        {0, 255, 0, 1, 255, 0x2 | 0x10 | 0x1000},   // IRIG, CodeA_AC
        {1, 255, 3, 0, 255, 0x100},                 // GPS
    };
    for (const auto& c : cases) {
        BOARD_TIMING_PROP& t = BoardProps[0].AcqProp.Timing;
        t.TimeSource = c.source;
        t.OptionIrig = c.option;
        t.Enable = c.enable;
        BoardProps[0].SigRoute.IrigIO.Source = c.irigIo;
        BoardProps[0].SigRoute.Trig[0].Source = c.trig0;
        EXPECT_EQ(ParamUpdateAcqTiming(0), ERR_NONE);
        EXPECT_EQ(Only(Traffic(), "reg BC"), Lines{Reg(0xBC, c.word)}) << c.source << " " << c.irigIo;
    }
}

TEST_F(AcqTimingTest, ResyncPulsesOrLeavesBitZeroByTimeSource)
{
    // A list of {1, 0} is a pulse, with bit 0 set and then cleared by a second write; {1} is a
    // single write that leaves it set. Source 3 shows that the IRIG line takes part in the choice:
    // it pulses with 21 and not with 255.
    const struct {
        uint32_t source, irigIo;
        std::vector<uint32_t> bit0;  // bit 0 of each write to register 0xBC
    } cases[] = {
        {2, 255, {1, 0}}, {1, 255, {1}}, {0, 21, {1}}, {0, 255, {1}}, {3, 255, {1}}, {3, 21, {1, 0}},
    };
    for (const auto& c : cases) {
        BoardProps[0].AcqProp.Timing.TimeSource = c.source;
        BoardProps[0].SigRoute.IrigIO.Source = c.irigIo;
        EXPECT_EQ(AcqTimingResync(0), ERR_NONE);
        std::vector<uint32_t> bits;
        // Seven characters are skipped, the length of "reg BC ", and the rest is read as
        // hexadecimal.
        for (const std::string& line : Only(Traffic(), "reg BC "))
            bits.push_back(static_cast<uint32_t>(std::stoul(line.substr(7), nullptr, 16)) & 1u);
        EXPECT_EQ(bits, c.bit0) << c.source << " " << c.irigIo;
    }
    BoardTraffic::State().failReadAt = 0xBC;  // reads as 0
    // The failed read has to be told apart from a register that really holds 0, or the resync
    // would write back a mode word with its other bits lost.
    EXPECT_EQ(AcqTimingResync(0), ERROR_REGISTER_READ_FAILED);
    EXPECT_TRUE(Only(Traffic(), "reg BC").empty());
}

// ---------------------------------------------------------------------------
// Start and stop

TEST_F(AcqHardwareTest, StartSettlesBetweenSyncAndStart)
{
    // The wait is 10 ms plus 10000 / rate cut to whole milliseconds: a rate of 3000 gives 10 + 3 =
    // 13, and 100000 adds nothing. A rate of 0 must not be divided by and gets the bare 10 ms.
    const struct {
        float rate;
        uint32_t waitMs;
    } cases[] = {{3000.0f, 13}, {1000.0f, 20}, {100000.0f, 10}, {1.0f, 10010}, {0.0f, 10}};
    for (const auto& c : cases) {
        Poke(0, 0x78, 0);
        BoardProps[0].AcqProp.SampleRate = c.rate;
        EXPECT_EQ(VantStartAcq(0), ERR_NONE);
        const Lines lines = Traffic();
        const size_t synEna = IndexOf(lines, Reg(0x7C, 0x100));
        const size_t sync = IndexOf(lines, Reg(0x78, 0x0C));
        const size_t start = IndexOf(lines, Reg(0x78, 0x0C0C));
        // Only the last position needs this check. If either earlier entry were missing, its index
        // would be lines.size() and one of the two order checks below would fail.
        ASSERT_LT(start, lines.size()) << c.rate;
        EXPECT_LT(synEna, sync);
        EXPECT_LT(sync, start);
        EXPECT_EQ(WaitsBetween(lines, sync, start), c.waitMs) << c.rate;
        // The start leaves its sync enable 0x100 in the register; clearing it gives the next case
        // the same starting point.
        Poke(0, 0x7C, 0);
    }
}

// Both commands take the sync line's glitch filter into the sync field's
// bit 6; the start field's glitch bit 14 stays off.
TEST_F(AcqHardwareTest, GlitchFiltersOfTheSyncAndStartLines)
{
    const struct {
        uint32_t syncFilter, startFilter;
        Lines writes;
    } cases[] = {
        {0, 1, {Reg(0x78, 0x0C), Reg(0x78, 0x0C0C)}},
        {1, 0, {Reg(0x78, 0x4C), Reg(0x78, 0x0C4C)}},
        {1, 1, {Reg(0x78, 0x4C), Reg(0x78, 0x0C4C)}},
    };
    for (const auto& c : cases) {
        // The two filter settings become two decimal digits, so a failure names its case: 1, 10 or
        // 11.
        SCOPED_TRACE(c.syncFilter * 10 + c.startFilter);
        Poke(0, 0x78, 0);
        BoardProps[0].SigRoute.AcqSync.GlitchFilt = c.syncFilter;
        BoardProps[0].SigRoute.AcqStart.GlitchFilt = c.startFilter;
        EXPECT_EQ(VantStartAcq(0), ERR_NONE);
        EXPECT_EQ(Only(Traffic(), "reg 78"), c.writes);
        Poke(0, 0x7C, 0);
    }
}

TEST_F(AcqHardwareTest, StuckEngineIsResetOrRefused)
{
    // Armed: the reset pulse brings it back to idle.
    SimBoard(0).getAcqSM().setState(orvan_api_sim::OrvanAcqSM::Armed);
    // A start that first had to reset the engine reports a warning and not ERR_NONE, so callers
    // must not treat every other code as a refusal.
    EXPECT_EQ(VantStartAcq(0), WARNING_ACQUISITION_ACQRESET);
    const Lines lines = Traffic();
    const size_t high = IndexOf(lines, Reg(0x08, 0x100));
    // Covers the three entries read after the pulse's first write as well as the case that this
    // write is missing.
    ASSERT_LT(high + 3, lines.size());
    EXPECT_EQ(lines[high + 1], "wait 2");
    EXPECT_EQ(lines[high + 2], Reg(0x08, 0));
    EXPECT_EQ(lines[high + 3], "wait 2");

    // An unknown state pattern the pulse does not clear.
    Poke(0, 0x7C, 0x2000000);
    EXPECT_EQ(VantStartAcq(0), ERROR_ACQUISITION_BOARD_NOT_IDLE);
    // The refusal comes before any routing: neither the sync nor the start line has been touched.
    EXPECT_TRUE(Only(Traffic(), "reg 78").empty());
}

TEST_F(AcqHardwareTest, SlaveWithExternalTriggerGetsOnlyTheSyncEnable)
{
    // Role 0 with an external trigger waits for others to start it. It gets the sync enable in
    // register 0x7C, but its own sync and start lines in 0x78 are not switched.
    BoardProps[0].AcqProp.OperationMode = 0;
    BoardProps[0].AcqProp.ExtTrigger = 1;
    EXPECT_EQ(VantStartAcq(0), ERR_NONE);
    const Lines lines = Traffic();
    EXPECT_TRUE(Only(lines, "reg 78").empty());
    EXPECT_EQ(Only(lines, "reg 7C"), Lines{Reg(0x7C, 0x100)});
}

// An armed board whose partner never starts it: the forced bit is set and
// released, the warnings are logged, and the forced start waits 1 s at most.
TEST_F(AcqHardwareTest, StopOfAnArmedBoardForcesTheStart)
{
    DevLogCapture log(LOG_LEVEL_DEBUG);
    SimBoard(0).getAcqSM().setState(orvan_api_sim::OrvanAcqSM::Armed);
    Poke(0, 0x7C, 0x1000100);  // armed, sync enabled
    EXPECT_EQ(VantstopAcq(0), WARNING_ACQUISITION_ACQRESET);
    const Lines lines = Traffic();
    // Setting the forced bit 0x200 also drops the sync enable 0x100, and the release clears 0x200
    // again. The armed bit 0x1000000 stays in both words because the engine never leaves that
    // state here, so the full second passes between them.
    const size_t set = IndexOf(lines, Reg(0x7C, 0x1000200));
    const size_t release = IndexOf(lines, Reg(0x7C, 0x1000000));
    ASSERT_LT(release, lines.size());
    EXPECT_LT(set, release);
    EXPECT_EQ(WaitsBetween(lines, set, release), 1000u);
    EXPECT_THAT(log.text(), HasSubstr("Forced Bit SET: FAILED [ACQUISITION State \"RUNNING\" in Synced Mode not reached]"));
    EXPECT_THAT(log.text(), HasSubstr("Trying to Stop, but not yet started!"));
    EXPECT_THAT(log.text(), HasSubstr("Board not Idle after stop"));
}

// A clock whose pauses overrun: the forced start still ends at 1 s.
TEST_F(AcqHardwareTest, ForcedStartNeverWaitsBeyondOneSecond)
{
    // Each sleep takes 7 ms longer than requested. Code that added up the pauses it asked for
    // would overrun the limit, while code that reads NowMs() notices the lost time.
    class SlowClock : public IfAcqClock {
    public:
        void SleepMs(uint32_t ms) override
        {
            ++sleeps;
            now += ms + 7;
        }
        uint64_t NowMs() override { return now; }
        uint64_t now = 0;
        int sleeps = 0;
    };
    auto clock = std::make_shared<SlowClock>();
    SetAcqClock(clock);
    SimBoard(0).getAcqSM().setState(orvan_api_sim::OrvanAcqSM::Armed);
    Poke(0, 0x7C, 0x1000100);
    EXPECT_EQ(VantstopAcq(0), WARNING_ACQUISITION_ACQRESET);
    // 59 forced-start polls of 17 ms reach 1003 ms; then 21 idle waits and
    // the two of the reset pulse.
    EXPECT_EQ(clock->sleeps, 59 + 21 + 2);
    // The waits after the forced start are taken off: 21 of 1 + 7 ms and two of 2 + 7 ms. That
    // leaves 59 x 17 = 1003 ms. The limit is checked between polls, so it can be passed by part of
    // one poll; after 58 polls only 986 ms are gone.
    EXPECT_LE(clock->now - (21 * 8 + 2 * 9), 1000u + 10u);
}

TEST_F(AcqHardwareTest, StopOfAnIdleBoardRestoresTheLines)
{
    BoardProps[0].SigRoute.AcqSync = {1, false, 0};
    BoardProps[0].SigRoute.AcqStart = {2, false, 0};
    Poke(0, 0x78, 0x0C0C);
    EXPECT_EQ(VantstopAcq(0), ERR_NONE);
    const Lines lines = Traffic();
    // The sync byte goes back to its route first and the start byte second, each write leaving the
    // other byte as it was. Routed sources appear in this register as their plain number, 0x01 and
    // 0x02, not as the 0xA1 form of the trigger lines.
    EXPECT_EQ(Only(lines, "reg 78"), (Lines{Reg(0x78, 0x0C01), Reg(0x78, 0x0201)}));
    EXPECT_EQ(Only(lines, "wait"), Lines{"wait 1"});
}

// A board whose ring cannot be set up is not armed.
TEST_F(AcqHardwareTest, RingFailureEndsTheStart)
{
    Board(0)->setScanDescriptor(nullptr);
    EXPECT_EQ(VantStartAcq(0), ERR_DMA_CANNOT_START);
    // The ring is set up before the sync enable, so a failure there leaves register 0x7C
    // unwritten.
    EXPECT_TRUE(Only(Traffic(), "reg 7C").empty());
}

TEST_F(AcqHardwareTest, BoardChecksOfStartAndStop)
{
    // Three refusals with different codes: number 129, number 5, and a board that exists but is
    // marked as closed. None of them may write a register.
    EXPECT_EQ(VantStartAcq(129), ERR_BOARD_NOT_FOUND);
    EXPECT_EQ(VantStartAcq(5), ERR_INVALID_BOARD_NO);
    BoardProps[1].open = 0;
    EXPECT_EQ(VantStartAcq(1), ERR_BOARD_NOT_OPEN);
    EXPECT_EQ(VantstopAcq(1), ERR_BOARD_NOT_OPEN);
    EXPECT_TRUE(Only(Traffic(), "reg ").empty());
}

// ---------------------------------------------------------------------------
// GPS receiver reset

TEST_F(AcqHardwareTest, TheGpsResetSendsTheModelsSentencesAsLinesThroughTheUart)
{
    EXPECT_EQ(InternalSetParam_i32(0, CMD_GPS_RECEIVER_RESET, 0, true), ERROR_OPTIONGPS_NOT_VALID)
        << "no model, no reset";
    // This model exists but has no GPSReset sentences, and it gets the same answer as having no
    // model at all.
    GiveModel(0, "<SampleRate><ID0>1000</ID0></SampleRate>");
    EXPECT_EQ(InternalSetParam_i32(0, CMD_GPS_RECEIVER_RESET, 0, true), ERROR_OPTIONGPS_NOT_VALID);
    EXPECT_EQ(Only(Traffic(), "tx "), Lines{}) << "the UART is left untouched";

    GiveModel(0, "<Timing><GPSReset><ID0>$PR</ID0><ID1>$G</ID1></GPSReset></Timing>");
    EXPECT_EQ(InternalSetParam_i32(0, CMD_GPS_RECEIVER_RESET, 0, true), ERR_NONE);
    // Each sentence goes out byte by byte and gets its own line end, line feed before carriage
    // return: "$PR" becomes 24 50 52 0A 0D. The sentences follow in the order of their IDs.
    EXPECT_EQ(Only(Traffic(), "tx "),
              (Lines{"tx 24", "tx 50", "tx 52", "tx 0A", "tx 0D", "tx 24", "tx 47", "tx 0A", "tx 0D"}));
    EXPECT_FALSE(Board(0)->getUartBackend().open) << "stopped and closed again";
    EXPECT_FALSE(Board(0)->getUartBackend().running);
}

} // namespace
