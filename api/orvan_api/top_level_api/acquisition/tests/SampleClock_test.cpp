// The sample clock (oversampling, the clock synthesiser's search and its
// register sequence, the sample-rate update), the ADC feature lookups, and
// the acquisition, signal and query items checked against a property model
// read from a small property document.

#include "../../../tests/unit_support/board_records.h"
#include "../../../tests/unit_support/i2c_bus_backend.h"

#include "AcquisitionProp.h"
#include "ApiErrorCodes.h"
#include "ChannelPropAiAdjust.h"
#include "ChannelPropSupport.h"
#include "ParamUpdateAcqSampleRate.h"
#include "PropertyXMLReaders.h"
#include "SynthesiserSearchReference.h"
#include "orvan_board.h"
#include "orvan_board_mgr.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using testing::ElementsAre;

namespace {

// The model most of the board tests read. An ADCFeatures value is the highest rate its element
// covers, so 50000 still takes ID0 and 50001 takes ID1. What is left out matters as much as what
// is listed: StartCounter has no limits, TRIG3 has no Source, IntSig0 knows only TRIG1, and there
// is no StartCondition or IntCoeff. The expected error codes further down rest on these gaps, so
// filling one in changes results.
constexpr char kAcquisition[] = R"(<AcquisitionProperties>
  <AcqProp>
    <SampleRate ProgMin="100" ProgMax="200000"><ID0>1000</ID0></SampleRate>
    <OverSampling><ID0>Off</ID0><ID1>Auto</ID1></OverSampling>
    <ADCFeatures>
      <ID0 Delay="40" AFSpan="0.45" ADCMode="1" AcqOverClock="1" PLLOverClock="4">50000</ID0>
      <ID1 Delay="12" AFSpan="0.4" ADCMode="2" AcqOverClock="2" PLLOverClock="8">200000</ID1>
    </ADCFeatures>
    <SampleRateDivider ProgMin="1" ProgMax="1000"><ID0>1</ID0></SampleRateDivider>
    <StartCounter><ID0>0</ID0></StartCounter>
    <StartDelay Unit="ms" Resolution="1" ProgMin="0" ProgMax="100"><ID0>0</ID0></StartDelay>
    <ResolutionAI><ID0>16</ID0><ID1>24</ID1></ResolutionAI>
    <OperationMode><ID0>Master</ID0><ID1>Slave</ID1><ID2>Timing</ID2></OperationMode>
    <ExtClk><ID0>False</ID0><ID1>PosEdge</ID1></ExtClk>
    <Timing>
      <PropCoeff ProgMin="0" ProgMax="10"><ID0>1</ID0></PropCoeff>
      <OptionGPSUart><ID0>4800</ID0><ID1>9600</ID1></OptionGPSUart>
    </Timing>
  </AcqProp>
  <TRIG5><Source><ID0>LBL2</ID0><ID1>TRIG3</ID1></Source><Inverted><ID0>False</ID0><ID1>True</ID1></Inverted></TRIG5>
  <TRIG3><Inverted><ID0>False</ID0></Inverted></TRIG3>
  <IntSig0>
    <Source><ID0>TRIG1</ID0></Source>
    <Divider ProgMin="1" ProgMax="1000"><ID0>1</ID0></Divider>
    <StartSync><ID0>False</ID0></StartSync>
  </IntSig0>
</AcquisitionProperties>)";

// Gives every test a fresh board manager and one board. The board starts without a property model;
// a test that needs one calls GiveModel or GiveClockModel first, and calling either again replaces
// the model.
class SampleClockTest : public BoardRecordsTest {
protected:
    void SetUp() override
    {
        // The manager has to exist before a model can be handed over, because GiveModel finds
        // board 0 through OrvanBoardMgr::Instance().
        OrvanBoardMgr::CreateInstance();
        SetBoards(1, {});
    }
    void TearDown() override
    {
        // Releasing the manager here keeps a model set by one test from reaching the next.
        OrvanBoardMgr::ReleaseInstance();
        BoardRecordsTest::TearDown();
    }

    // Reads the sections into the property model of board 0.
    static void GiveModel(const std::string& sections)
    {
        // A failing ASSERT leaves only this helper, not the calling test, which then goes on with
        // whatever model the board had before.
        pugi::xml_document document;
        // The sections are wrapped in one root element, since document_element() hands a single
        // root to the reader.
        ASSERT_TRUE(document.load_string(("<Board>" + sections + "</Board>").c_str()));
        auto model = std::make_unique<Prop::Board>(0);
        ASSERT_EQ(ProcessBoardPropertyXML(document.document_element(), model.get()), 0);
        // Ownership of the model moves to the board.
        OrvanBoardMgr::Instance().getBoard(0)->setPropBoard(std::move(model));
    }

    // A model whose one "ADCFeatures" element covers every rate.
    static void GiveClockModel(int acqOverClock)
    {
        // The bound of 1000000000 lies above the rates the tests use with this model, so the
        // overclock factor stays the same over a whole sweep. Without SampleRate limits or an
        // OverSampling list, the model offers nothing but clock information.
        GiveModel("<AcquisitionProperties><AcqProp><ADCFeatures><ID0 ADCMode=\"0\" AcqOverClock=\"" +
                  std::to_string(acqOverClock) + "\" PLLOverClock=\"1\">1000000000</ID0></ADCFeatures></AcqProp>"
                  "</AcquisitionProperties>");
    }

    static void SetName(const char* name)
    {
        // strncpy fills the rest of the copied length with zeros, so a shorter name leaves no tail
        // of a longer one set by an earlier case.
        std::strncpy(BoardProps[0].identity.boardName, name, sizeof BoardProps[0].identity.boardName - 1);
    }
};

// ---------------------------------------------------------------------------
// Oversampling

TEST_F(SampleClockTest, OversamplingByBoardNameAndSetting)
{
    // The ProgMax of 200000 in this model is the ceiling the factors below are worked out from.
    GiveModel(kAcquisition);
    const struct {
        const char* name;
        uint32_t oversampling;
        double wanted;
        int factor;
    } cases[] = {
        {"ORVAN-5202-dLV", 1, 3000.0, 66},     // 200000 / 3000 = 66
        {"orvan-5202-dlv", 1, 3000.0, 66},     // the name without regard to case
        {"ORVAN-5202-dLV", 0, 3000.0, 1},      // oversampling off
        {"ORVAN-9999-X", 1, 3000.0, 1},        // not in the table
        {"ORVAN-5202-dLV", 1, 250000.0, 1},    // above ProgMax: m = 0
        {"ORVAN-7402-MULTI", 1, 10.0, 4096},   // the model's maximum skipper
        {"ORVAN-3120-LV", 1, 10.0, 20000},
    };
    // One board record serves all cases, so each case sets both the name and the oversampling
    // setting and inherits nothing from the one before. A rate of 10 allows a factor of 200000 /
    // 10 = 20000; the 7402 model is cut to 4096 while the 3120 model takes it in full.
    for (const auto& c : cases) {
        SetName(c.name);
        BoardProps[0].AcqProp.Oversampling = c.oversampling;
        double rate = 0.0;
        int factor = 0;
        EXPECT_EQ(calc_oversampling(0, c.wanted, &rate, &factor), 0);
        EXPECT_EQ(factor, c.factor) << c.name << " " << c.wanted;
        // The rate handed back is the oversampled one, 3000 x 66 = 198000, and with a factor of 1
        // it is the wanted rate itself, even for 250000 above ProgMax.
        EXPECT_DOUBLE_EQ(rate, c.wanted * c.factor) << c.name;
    }
    // Board number 129 is refused as ERR_BOARD_NOT_FOUND by other lookups in these tests; here the
    // answer is 1, which means no oversampling.
    EXPECT_EQ(getMaxSkipper(129), 1u);
}

// ---------------------------------------------------------------------------
// Synthesiser search against a reference that enumerates the chip's settings

constexpr double kRef = 12800000.0;

struct Setting {
    double vco;  // P x fref / Q, as the search computes it before the post divider
    uint32_t q, p;
};

// Lists the P and Q pairs whose VCO frequency is within limits, in ascending order of that
// frequency. Reference depends on the order for its binary search. The list is built at the first
// call and shared by later ones.
const std::vector<Setting>& ChipSettings()
{
    static const std::vector<Setting> settings = [] {
        std::vector<Setting> out;
        for (uint32_t q = 2; q <= 129; ++q)
            for (uint32_t p = 8; p <= 1023; ++p) {
                // The limits are tested on kRef / q * p while the stored value is p * kRef / q.
                // The two can differ in the last bit, and SearchSynthesiserReference uses the same
                // two orders, so swapping one could change which borderline settings count. With q
                // = 2 the range runs from p = 16 (102.4 MHz) to p = 62 (396.8 MHz).
                const double vco = kRef / q * p;
                if (vco >= 1e8 && vco <= 4e8)
                    out.push_back({p * kRef / q, q, p});
            }
        std::sort(out.begin(), out.end(), [](const Setting& a, const Setting& b) {
            // Pairs with the same frequency end up side by side, lowest Q first: 16 / 2 and 24 / 3
            // both give 102.4 MHz.
            return a.vco != b.vco ? a.vco < b.vco : a.q != b.q ? a.q < b.q : a.p < b.p;
        });
        return out;
    }();
    return settings;
}

// The other fields mean something only when ok is true; ok stays false when no divider has a
// setting that reaches the frequency.
struct Found {
    bool ok = false;
    uint32_t p = 0, q = 0, pdiv = 0;
    int n = 0;
};

// For every divider n and post divider the lowest output at or above the
// needed frequency; the smallest error wins, ties by higher n, higher post
// divider, lower Q, lower P.
Found Reference(double x)
{
    const auto& settings = ChipSettings();
    Found best;
    // The start value is far above any error that can occur, so the first candidate is taken.
    double bestError = 3.4028234663852886e38;
    // Both loops count down and the comparison below is strict, so on equal errors the higher n
    // and then the higher post divider stay chosen.
    for (int n = 2048; n >= 2; --n) {
        // The clock must run at n times the rate and at no less than 10 MHz. For x = 10000 that
        // leaves n from 2048 down to 1000.
        const double f = n * x;
        if (f < 1e7)
            continue;
        for (uint32_t pdiv = 127; pdiv >= 4; --pdiv) {
            // Dividing by one positive pdiv keeps the list's order, so the predicate is true up to
            // one point and false from there on, as partition_point requires. The element found is
            // the lowest VCO frequency that still reaches f.
            auto it = std::partition_point(settings.begin(), settings.end(),
                                           [&](const Setting& s) { return !(s.vco / pdiv >= f); });
            if (it == settings.end())
                continue;
            const double fr = it->vco / pdiv;
            auto winner = it;
            // Two different VCO values can round to the same quotient, so the sort order alone
            // does not settle the tie. The walk goes over all equal outputs and picks the lowest
            // Q, then the lowest P.
            for (auto j = it; j != settings.end() && j->vco / pdiv == fr; ++j)
                if (j->q < winner->q || (j->q == winner->q && j->p < winner->p))
                    winner = j;
            const double error = std::fabs(fr - f);
            if (error < bestError) {
                bestError = error;
                best = {true, winner->p, winner->q, pdiv, n};
            }
        }
    }
    return best;
}

TEST_F(SampleClockTest, SynthesiserSearchAgreesWithTheReference)
{
    for (const int overclock : {1, 2, 8}) {
        GiveClockModel(overclock);
        // The sweep passes both ends of what can be reached. The lowest x with a solution is 10
        // MHz / 2048 = 4882.8125, so 700 fails at factors 1 and 2 but not at 8 (5600). The highest
        // output is 400 MHz / 4 = 100 MHz, which with n = 2 ends the range at x = 50 MHz.
        for (double rate = 700.0; rate < 7e7; rate *= 2.3) {
            const double x = overclock * rate;
            const Found expected = Reference(x);
            double real = -1.0;
            // The outputs start with values no search produces, so the failing branch can tell
            // that they were left alone.
            PLL_VALUES pll{7, 7, 7, -1.0};
            int divider = -5;
            const int32_t rc = calcPLL_CY22150(0, rate, &real, &pll, &divider);
            if (!expected.ok) {
                // No setting fits: an error, and nothing is written.
                EXPECT_EQ(rc, ERROR_SAMPLERATE_NOT_VALID) << rate;
                EXPECT_EQ(divider, -5);
                EXPECT_EQ(pll.P, 7u);
                EXPECT_EQ(real, -1.0);
                continue;
            }
            ASSERT_EQ(rc, 0) << rate << " x" << overclock;
            EXPECT_EQ(pll.P, expected.p) << rate << " x" << overclock;
            EXPECT_EQ(pll.Q, expected.q) << rate << " x" << overclock;
            EXPECT_EQ(pll.PDiv, expected.pdiv) << rate << " x" << overclock;
            EXPECT_EQ(divider, expected.n) << rate << " x" << overclock;
            // Within the chip's limits, at or above what the clock chain needs.
            EXPECT_TRUE(pll.P >= 8 && pll.P <= 1023 && pll.Q >= 2 && pll.Q <= 129 && pll.PDiv >= 4 && pll.PDiv <= 127);
            // Computed in the same order as the limit check of the search, so that rounding cannot
            // push a borderline setting out of the range here.
            const double vco = kRef / pll.Q * pll.P;
            EXPECT_TRUE(vco >= 1e8 && vco <= 4e8) << vco;
            // The synthesiser never runs slower than asked: an error is always on the high side.
            EXPECT_GE(pll.PllClk, divider * x);
            EXPECT_GE(pll.PllClk, 1e7);
            // The rate handed back is the clock divided by both the divider and the overclock
            // factor.
            EXPECT_DOUBLE_EQ(real, pll.PllClk / (divider * overclock));
        }
    }
}

// The search against the walk over every setting it replaced: the same
// setting and divider (so the same tie order) over a sweep of rates, the
// rates a float carries, round rates and rates with exact and nearly exact
// hits, at the three overclock factors.
TEST(SynthesiserSearch, SameChoiceAsTheWalkOverEverySetting)
{
    std::vector<double> rates;
    // A step of 6.5 percent from 150 to 60 MHz gives 205 rates, which alone satisfies the count
    // asserted below.
    for (double rate = 150.0; rate < 6e7; rate *= 1.065)
        rates.push_back(rate);
    // The board record holds its rate as a float, so these rates carry the rounding of that type
    // into the double arithmetic.
    for (double rate = 333.0; rate < 6e7; rate *= 3.7)
        rates.push_back(static_cast<float>(rate));
    // Exact hits test the early stop and the tie order. 12800 at n = 2048 needs 26.2144 MHz, which
    // is 12.8 MHz x 256 / (25 x 5). Rates such as 12800000.0 / 3 have no exact binary form and
    // come out only nearly exact.
    for (const double rate : {1000.0, 1024.0, 2000.0, 2500.0, 3000.0, 10000.0, 12800.0, 19073.486328125, 44100.0,
                              48000.0, 51200.0, 96000.0, 100000.0, 102400.0, 200000.0, 12800000.0 / 3, 1e6 / 7,
                              25e6 / 1024, 390625.0, 5e6, 1e7, 2e7})
        rates.push_back(rate);
    ASSERT_GE(rates.size(), 200u);
    int found = 0, missing = 0;
    for (const int overclock : {1, 2, 8}) {
        for (const double rate : rates) {
            const double x = overclock * rate;
            const SynthesiserChoice expected = SearchSynthesiserReference(x);
            const SynthesiserChoice got = SearchSynthesiser(x);
            // A disagreement here ends the test, since the fields compared below mean nothing when
            // one side found no setting.
            ASSERT_EQ(got.found, expected.found) << rate << " x" << overclock;
            (expected.found ? found : missing)++;
            if (!expected.found)
                continue;
            // The number of settings tried is not compared, because the two searches may differ in
            // it.
            EXPECT_EQ(got.p, expected.p) << rate << " x" << overclock;
            EXPECT_EQ(got.q, expected.q) << rate << " x" << overclock;
            EXPECT_EQ(got.pdiv, expected.pdiv) << rate << " x" << overclock;
            EXPECT_EQ(got.divider, expected.divider) << rate << " x" << overclock;
        }
    }
    // The table reaches both answers.
    EXPECT_GT(found, 500);
    EXPECT_GT(missing, 0);
}

TEST_F(SampleClockTest, SearchNeedsItsOutputsAndTheClockInformation)
{
    double real = 0.0;
    PLL_VALUES pll{};
    int divider = 1;
    // A missing output is refused before any search, and the unknown board 129 has a code of its
    // own.
    EXPECT_EQ(calcPLL_CY22150(0, 10000.0, nullptr, &pll, &divider), ERR_PARAM_INVALID);
    EXPECT_EQ(calcPLL_CY22150(129, 10000.0, &real, &pll, &divider), ERR_BOARD_NOT_FOUND);
    // No model: no "ADCFeatures", no clock information.
    EXPECT_EQ(calcPLL_CY22150(0, 10000.0, &real, &pll, &divider), ERR_INTERNAL_ERROR);
    // The divider is the one output the wrapper cannot do without; the rate and the setting may be
    // null, as the call further down shows.
    EXPECT_EQ(ParamUpdateAcq_CalcPLL(0, 10000.0f, &real, &pll, nullptr), ERR_PARAM_INVALID);
    // Missing outputs of the wrapper are replaced by scratch values.
    GiveClockModel(1);
    EXPECT_EQ(ParamUpdateAcq_CalcPLL(0, 10000.0f, nullptr, nullptr, &divider), 0);
    // P = 40, Q = 5 and PDiv = 5 is one way to reach it: 12.8 MHz x 40 / 25. Lower dividers can at
    // best equal an error of zero, and ties go to the higher n.
    EXPECT_EQ(divider, 2048);  // 10 kHz: F = 20.48 MHz at n = 2048 is reached exactly
}

// ---------------------------------------------------------------------------
// Synthesiser programming

std::vector<std::string> ProgramTranscript(uint32_t p, uint32_t q, uint32_t pdiv, int32_t& rc)
{
    // Runs one programming sequence against a backend of its own and returns what went over the
    // bus. The result code comes back through rc.
    I2CBusBackend backend;
    // The output frequency is given as 0.0, so the expected registers follow from P, Q and PDiv
    // alone.
    const PLL_VALUES pll{p, q, pdiv, 0.0};
    rc = setSampleRate_CY22150(0, &pll);
    return I2CBusBackend::Transcript();
}

TEST_F(SampleClockTest, RegistersInOrderWithChargePumpAndDividers)
{
    int32_t rc = -1;
    // For P = 1023 the counter value is 1023 / 2 - 4 = 507 = 0x1FB: FB goes to register 0x41 and
    // the upper bits 01 into 0x40. Register 0x42 holds P's low bit as 0x80 plus Q - 2 = 8, hence
    // 88. PDiv = 5 appears in 0x0C.
    EXPECT_THAT(ProgramTranscript(1023, 10, 5, rc),
                ElementsAre("bus 01000000", "W D2 09 11", "W D2 0C 05", "W D2 40 D1", "W D2 41 FB", "W D2 42 88",
                            "W D2 44 3F", "W D2 45 F3", "W D2 46 FF", "W D2 12 20"));
    EXPECT_EQ(rc, 0);

    // Charge pump by P, PB in registers 0x40/0x41, P's low bit in 0x42.
    const struct {
        // The pairs 44 / 45 and 479 / 480 stand on both sides of a charge pump step. For 640 the
        // counter value is 320 - 4 = 316 = 0x13C, so 0x40 carries the pump bits and the upper bit
        // 1 together: CD. For 9 it is 4 - 4 = 0.
        uint32_t p;
        const char* r40;
        const char* r41;
        const char* r42;
    } cases[] = {
        {44, "W D2 40 C0", "W D2 41 12", "W D2 42 00"}, {45, "W D2 40 C4", "W D2 41 12", "W D2 42 80"},
        {479, "W D2 40 C4", "W D2 41 EB", "W D2 42 80"}, {480, "W D2 40 C8", "W D2 41 EC", "W D2 42 00"},
        {640, "W D2 40 CD", "W D2 41 3C", "W D2 42 00"}, {800, "W D2 40 D1", "W D2 41 8C", "W D2 42 00"},
        {9, "W D2 40 C0", "W D2 41 00", "W D2 42 80"},
    };
    for (const auto& c : cases) {
        // Q = 2 is stored as 0, which leaves P's low bit alone in register 0x42.
        const auto transcript = ProgramTranscript(c.p, 2, 4, rc);
        // The bus selection and nine register writes. Entry 0 is the bus and entries 1 and 2 are
        // registers 0x09 and 0x0C, so 0x40 to 0x42 are entries 3 to 5.
        ASSERT_EQ(transcript.size(), 10u) << c.p;
        EXPECT_EQ(transcript[3], c.r40) << c.p;
        EXPECT_EQ(transcript[4], c.r41) << c.p;
        EXPECT_EQ(transcript[5], c.r42) << c.p;
    }

    // A P the chip cannot take: nothing is sent.
    EXPECT_TRUE(ProgramTranscript(1024, 10, 5, rc).empty());
    EXPECT_EQ(rc, ERR_INTERNAL_ERROR);
}

TEST_F(SampleClockTest, SilentSynthesiserSharesTenAttempts)
{
    I2CBusBackend backend;
    // The device address D2 stops acknowledging, so every write to it fails.
    I2CBusBackend::Bus().silent = {0xD2};
    const PLL_VALUES pll{100, 10, 5, 0.0};
    EXPECT_EQ(setSampleRate_CY22150(0, &pll), ERR_SET_VALUE);
    const auto& transcript = I2CBusBackend::Transcript();
    // Ten attempts for the first register, then one for each of the other eight.
    EXPECT_EQ(std::count(transcript.begin(), transcript.end(), "NAK D2"), 18);
}

// ---------------------------------------------------------------------------
// Sample-rate update

TEST_F(SampleClockTest, UpdateStoresTheSettingAndProgramsIt)
{
    // The rate of 3000 is oversampled by 66, so the synthesiser is programmed for 198000, and the
    // checks below compare with a direct search for that rate.
    GiveModel(kAcquisition);
    SetName("ORVAN-5202-dLV");
    BOARD_ACQUISITION_PROP& acq = BoardProps[0].AcqProp;
    acq.SampleRate = 3000.0f;
    acq.Oversampling = 1;
    I2CBusBackend backend;
    int32_t divider = 0;
    EXPECT_EQ(ParamUpdateAcqSampleRate(0, &divider), 0);
    EXPECT_EQ(acq.OversamplingFactor, 66u);
    double real = 0.0;
    PLL_VALUES pll{};
    int expectedDivider = 0;
    ASSERT_EQ(calcPLL_CY22150(0, 198000.0, &real, &pll, &expectedDivider), 0);
    EXPECT_EQ(divider, expectedDivider);
    EXPECT_EQ(acq.PllP, pll.P);
    EXPECT_EQ(acq.PllQ, pll.Q);
    EXPECT_EQ(acq.PllPDiv, pll.PDiv);
    EXPECT_DOUBLE_EQ(acq.PllClk, pll.PllClk);
    // The board object keeps the achieved oversampled rate, not the 3000 in the record.
    EXPECT_DOUBLE_EQ(OrvanBoardMgr::Instance().getBoard(0)->getCurrentSampleRate(), real);
    EXPECT_EQ(I2CBusBackend::Transcript().size(), 10u);

    // The ADC delay of the current rate in wanted samples: 12 / 66.
    int32_t delay = -1;
    // About 198000 falls under the second element with a delay of 12. Whole-number division by 66
    // gives 0, and by the factor 3 set below it gives 4.
    EXPECT_EQ(GetBoardADCDelay(0, &delay), 0);
    EXPECT_EQ(delay, 0);
    acq.OversamplingFactor = 3;
    EXPECT_EQ(GetBoardADCDelay(0, &delay), 0);
    EXPECT_EQ(delay, 4);
    // Before any update there is no factor to divide by.
    acq.OversamplingFactor = 0;
    delay = -1;
    EXPECT_EQ(GetBoardADCDelay(0, &delay), ERR_INTERNAL_ERROR);
    EXPECT_EQ(delay, -1);
}

TEST_F(SampleClockTest, UpdateWithoutASettingLeavesTheClockFields)
{
    GiveClockModel(1);
    BOARD_ACQUISITION_PROP& acq = BoardProps[0].AcqProp;
    // Even at the largest divider, 100 x 2048 = 204800 Hz stays below the 10 MHz the output needs.
    acq.SampleRate = 100.0f;  // far below what the synthesiser reaches
    acq.PllP = 77;
    I2CBusBackend backend;
    int32_t divider = 0;
    EXPECT_EQ(ParamUpdateAcqSampleRate(0, &divider), ERROR_SAMPLERATE_NOT_VALID);
    // The oversampling factor is written before the search can fail, so it is 1 here although the
    // PLL fields keep their old values and nothing reaches the bus.
    EXPECT_EQ(acq.OversamplingFactor, 1u);
    EXPECT_EQ(acq.PllP, 77u);
    EXPECT_TRUE(I2CBusBackend::Transcript().empty());
}

// ---------------------------------------------------------------------------
// ADC feature lookups

TEST_F(SampleClockTest, FeatureElementByRate)
{
    GiveModel(kAcquisition);
    ADC_CLOCK_INFO info{};
    int32_t delay = -1;
    float span = 0.0f;
    // A rate equal to an element's value selects that element.
    EXPECT_EQ(GetADCClockInfo(0, 50000.0f, &info), 0);
    EXPECT_EQ(info.ADCMode, 1);
    EXPECT_EQ(info.AcqOverClock, 1);
    EXPECT_EQ(info.PLLOverClock, 4);
    EXPECT_EQ(GetADCDelayForRate(0, 50000.0f, &delay), 0);
    EXPECT_EQ(delay, 40);
    EXPECT_EQ(GetADCClockInfo(0, 50001.0f, &info), 0);
    EXPECT_EQ(info.AcqOverClock, 2);
    // Above the last element: the defaults, and no clock information.
    EXPECT_EQ(GetADCDelayForRate(0, 200001.0f, &delay), 0);
    EXPECT_EQ(delay, 0);
    EXPECT_EQ(GetADCAFSpan(0, 200001.0f, &span), 0);
    EXPECT_FLOAT_EQ(span, 0.8f);
    EXPECT_EQ(GetADCClockInfo(0, 200001.0f, &info), ERR_INTERNAL_ERROR);
    EXPECT_EQ(info.ADCMode, 0);
    EXPECT_EQ(GetADCClockInfo(0, 1.0f, nullptr), ERR_PARAM_INVALID);
    EXPECT_EQ(GetADCAFSpan(129, 1.0f, &span), ERR_BOARD_NOT_FOUND);
}

// ---------------------------------------------------------------------------
// Range checks of the property model

TEST(ProgRangeTest, ClampAndSnap)
{
    Prop::Property range;
    range.attributes.emplace("ProgMin", Prop::Attribute("0"));
    range.attributes.emplace("ProgMax", Prop::Attribute("100"));
    // A value above the range stores the maximum with code 10, one below stores the minimum with
    // code 11. The flag is set for 50 as well, although the target already held 50: it marks a
    // stored value, not a changed one.
    for (const auto& [value, stored, rc] : {std::tuple{150.0f, 100.0f, 10}, {-1.0f, 0.0f, 11}, {50.0f, 50.0f, 0}}) {
        uint8_t flag = 0;
        float target = 50.0f;
        EXPECT_EQ(ClampToProgRange(&flag, &target, value, range), rc);
        EXPECT_EQ(target, stored);
        EXPECT_EQ(flag, 1);
    }
    Prop::Property half;
    half.attributes.emplace("ProgMin", Prop::Attribute("0"));
    uint8_t flag = 0;
    float target = 7.0f;
    // With only one of the two limits present there is no range, and neither the target nor the
    // flag is touched.
    EXPECT_EQ(ClampToProgRange(&flag, &target, 1.0f, half), -99);
    EXPECT_EQ(target, 7.0f);
    EXPECT_EQ(flag, 0);

    Prop::Property list;
    for (const float v : {0.0f, 10.0f, 100.0f}) {
        Prop::Element element;
        element.value = Prop::Attribute(v);
        list.elements.push_back(std::move(element));
    }
    // Between two list values both functions return -11 but go opposite ways: 50 becomes 10 or
    // 100. Outside the list both take the nearest end with code 10 or 11, and an exact value gives
    // 0.
    for (const auto& [value, lower, lowerRc, higher, higherRc] :
         {std::tuple{5.0f, 0.0f, -11, 10.0f, -11}, {50.0f, 10.0f, -11, 100.0f, -11}, {1000.0f, 100.0f, 10, 100.0f, 10},
          {-5.0f, 0.0f, 11, 0.0f, 11}, {10.0f, 10.0f, 0, 10.0f, 0}}) {
        // The start value 1.0 is not among the expected results, so an unwritten target shows up.
        // The flag pointer may be null.
        float down = 1.0f, up = 1.0f;
        EXPECT_EQ(AdjustFloatToLower(nullptr, &down, value, list, 0), lowerRc) << value;
        EXPECT_EQ(down, lower) << value;
        EXPECT_EQ(AdjustFloatToHigherProp(nullptr, &up, value, list), higherRc) << value;
        EXPECT_EQ(up, higher) << value;
    }
    // A target that holds the not-used marker is refused with -10, and its flag stays clear.
    float unused = MarkerFloat(KEYWORD_PARAM_NOT_USED);
    flag = 0;
    EXPECT_EQ(AdjustFloatToLower(&flag, &unused, 5.0f, list, 0), -10);
    EXPECT_EQ(flag, 0);
}

// ---------------------------------------------------------------------------
// Items against the model

TEST_F(SampleClockTest, AcquisitionItemsAgainstTheModel)
{
    GiveModel(kAcquisition);
    BOARD_ACQUISITION_PROP& acq = BoardProps[0].AcqProp;
    // Above ProgMax the limit is stored, then the achieved rate.
    EXPECT_EQ(Set("BoardId0/AcqProp", "SampleRate", "300000"), WARNING_SAMPLERATE_ADJUSTED);
    // The stored rate is what the synthesiser achieves for 200000, so it is compared with a
    // tolerance. The ADC delay of 12 follows from the second element, and the 40 further down from
    // the first.
    EXPECT_NEAR(acq.SampleRate, 200000.0f, 200000.0f * 1e-3f);
    EXPECT_EQ(acq.ADCDelay, 12);
    EXPECT_EQ(BoardProps[0].AcqPropChanged, 1);
    EXPECT_EQ(Set("BoardId0/AcqProp", "SampleRate", "20000"), 0);
    EXPECT_NEAR(acq.SampleRate, 20000.0f, 20.0f);
    EXPECT_EQ(acq.ADCDelay, 40);
    // Only a finite rate above 0.
    for (const char* bad : {"0", "-5", "nan", "inf"}) {
        // A refused rate has to leave the record as it was, including the rate achieved by the
        // call before.
        const float before = acq.SampleRate;
        EXPECT_EQ(Set("BoardId0/AcqProp", "SampleRate", bad), ERROR_SAMPLERATE_NOT_VALID) << bad;
        EXPECT_EQ(acq.SampleRate, before);
    }

    // Whole numbers: parsed within int32, then held to the range.
    EXPECT_EQ(Set("BoardId0/AcqProp", "SampleRateDivider", "-3"), ERR_PARAM_INVALID);
    EXPECT_EQ(Set("BoardId0/AcqProp", "SampleRateDivider", "2147483648"), ERR_PARAM_INVALID);
    EXPECT_EQ(Set("BoardId0/AcqProp", "SampleRateDivider", "1001"), ERROR_SAMPLERATEDIVIDER_TOO_HIGH);
    EXPECT_EQ(Set("BoardId0/AcqProp", "SampleRateDivider", "20"), 0);
    EXPECT_EQ(acq.SampleRateDivider, 20u);
    EXPECT_EQ(acq.StartCounter, 0u);
    EXPECT_EQ(Set("BoardId0/AcqProp", "StartCounter", "5"), 0);  // no limits: nothing stored
    EXPECT_EQ(acq.StartCounter, 0u);

    // Lists.
    EXPECT_EQ(Set("BoardId0/AcqProp", "ResolutionAI", "20"), ERROR_RESOLUTIONAI_NOT_VALID);
    EXPECT_EQ(Set("BoardId0/AcqProp", "ResolutionAI", "24"), 0);
    EXPECT_EQ(acq.ResolutionAI, 24);
    EXPECT_EQ(Set("BoardId0/AcqProp", "ExtClk", "NegEdge"), ERROR_EXTCLK_NOT_VALID);
    EXPECT_EQ(Set("BoardId0/AcqProp", "ExtClk", "PosEdge"), 0);
    EXPECT_EQ(acq.ExtClk, 1u);
    BoardProps[0].slot = 5;
    // Timing is listed in the model and is still refused for this board in slot 5, so being listed
    // is not enough for this item.
    EXPECT_EQ(Set("BoardId0/AcqProp", "OperationMode", "Timing"), ERROR_OPERATIONMODE_NOT_VALID);
    EXPECT_EQ(Set("BoardId0/AcqProp", "OperationMode", "Master"), 0);
    // Master is ID0 in the model but is stored as 1: the record holds the setting's own code, not
    // its place in the list.
    EXPECT_EQ(acq.OperationMode, 1u);
    // A setting the model has no property for.
    EXPECT_EQ(Set("BoardId0/AcqProp", "StartCondition", "Auto"), ERR_INTERNAL_ERROR);
    // With the field marked as not used, a valid setting ends in a warning.
    acq.Oversampling = kParamNotUsed;
    EXPECT_EQ(Set("BoardId0/AcqProp", "OverSampling", "Auto"), WARNING_OVERSAMPLING_NOT_USED);

    // Values with unit: rounded up to the resolution.
    EXPECT_EQ(Set("BoardId0/AcqProp", "StartDelay", "1.5 ms"), WARNING_STARTDELAY_ADJUSTED);
    int32_t rc = -1;
    EXPECT_EQ(Get("BoardId0/AcqProp", "StartDelay", rc), "2 msec");
    // 0.2 sec is 200 ms against a ProgMax of 100 ms, so the comparison is made after conversion to
    // one unit. The 3000 us below are 3 ms, a whole step, and are read back in the unit they were
    // given in.
    EXPECT_EQ(Set("BoardId0/AcqProp", "StartDelay", "0.2 sec"), ERROR_STARTDELAY_TOO_HIGH);
    EXPECT_EQ(Set("BoardId0/AcqProp", "StartDelay", "3000 us"), 0);
    EXPECT_EQ(Get("BoardId0/AcqProp", "StartDelay", rc), "3000 usec");

    // Timing children.
    EXPECT_EQ(Set("BoardId0/AcqProp/Timing", "PropCoeff", "11"), ERROR_PROPCOEF_TOO_HIGH);
    EXPECT_EQ(Set("BoardId0/AcqProp/Timing", "PropCoeff", "2.5"), 0);
    EXPECT_EQ(acq.Timing.PropCoef, 2.5f);
    // Unlike ResolutionAI, this list rounds down: 9000 becomes 4800 without a warning. Only a
    // value above the last entry, such as 20000, is an error.
    EXPECT_EQ(Set("BoardId0/AcqProp/Timing", "OptionGPSUart", "9000"), 0);
    EXPECT_EQ(acq.Timing.OptionGPSUart, 4800.0f);
    EXPECT_EQ(Set("BoardId0/AcqProp/Timing", "OptionGPSUart", "20000"), ERROR_OPTIONGPSUART_TOO_HIGH);
    EXPECT_EQ(Set("BoardId0/AcqProp/Timing", "IntCoeff", "1"), ERR_INTERNAL_ERROR);
}

TEST_F(SampleClockTest, StartDelayWithoutAUsableResolution)
{
    // A step of 0 gives nothing to round to, so the delay is refused even though 1.5 ms lies
    // within the limits, and the record is not marked as changed.
    GiveModel(R"(<AcquisitionProperties><AcqProp>
        <StartDelay Unit="ms" Resolution="0" ProgMin="0" ProgMax="100"><ID0>0</ID0></StartDelay>
      </AcqProp></AcquisitionProperties>)");
    EXPECT_EQ(Set("BoardId0/AcqProp", "StartDelay", "1.5 ms"), ERROR_STARTDELAY_NOT_VALID);
    EXPECT_EQ(BoardProps[0].AcqPropChanged, 0);
}

TEST_F(SampleClockTest, SignalItemsAgainstTheModel)
{
    GiveModel(kAcquisition);
    int32_t rc = -1;
    // LBL2 and TRIG2 share the code 2, so the setting is accepted under the model's name and read
    // back as TRIG2.
    EXPECT_EQ(Set("BoardId0/TRIG5", "Source", "LBL2"), 0);
    EXPECT_EQ(BoardProps[0].SigRoute.Trig[5].Source, 2u);
    EXPECT_EQ(Get("BoardId0/TRIG5", "Source", rc), "TRIG2");
    EXPECT_EQ(BoardProps[0].SigRouteChanged, 1);
    EXPECT_EQ(Set("BoardId0/TRIG5", "Source", "AUX"), ERR_SIGROUTE_ITEM_NOT_VALID);
    EXPECT_EQ(Set("BoardId0/TRIG5", "Inverted", "True"), 0);
    EXPECT_TRUE(BoardProps[0].SigRoute.Trig[5].Inverted);
    // TRIG3 lists False as its only choice, so True is refused here while TRIG5 accepts it.
    EXPECT_EQ(Set("BoardId0/TRIG3", "Inverted", "True"), ERR_SIGROUTE_ITEM_NOT_VALID);
    // A group without "Source".
    EXPECT_EQ(Set("BoardId0/TRIG3", "Source", "TRIG1"), ERR_SIGROUTE_ITEM_NOT_VALID);
    EXPECT_EQ(Set("BoardId0/ExtSync03", "GlitchFilt", "True"), ERR_TARGET_UNKNOWN);
    EXPECT_EQ(Set("BoardId0/Star13", "Source", "TRIG1"), ERR_SIGROUTE_CHANNEL_NOT_VALID);
    EXPECT_EQ(Set("BoardId0/ExtSync32", "Source", "TRIG1"), ERR_SIGROUTE_CHANNEL_NOT_VALID);
    EXPECT_EQ(Set("BoardId0/IntSig2", "Source", "TRIG1"), ERR_INTSIG_CHANNEL_NOT_VALID);

    // Internal signals.
    EXPECT_EQ(Set("BoardId0/IntSig0", "Source", "TRIG1"), 0);
    EXPECT_EQ(BoardProps[0].IntSig[0].Source, 1u);
    EXPECT_EQ(BoardProps[0].IntSigChanged[0], 1);
    EXPECT_EQ(Set("BoardId0/IntSig0", "Source", "TRIG2"), ERR_INTSIG_ITEM_NOT_VALID);
    // As with SampleRateDivider, a negative or too large number fails in parsing, while DivHigh
    // reports -1 with a code of its own.
    EXPECT_EQ(Set("BoardId0/IntSig0", "Divider", "-1"), ERR_PARAM_INVALID);
    EXPECT_EQ(Set("BoardId0/IntSig0", "Divider", "2147483648"), ERR_PARAM_INVALID);
    EXPECT_EQ(Set("BoardId0/IntSig0", "DivHigh", "-1"), ERROR_INTSIG_DIVHIGH_NOT_VALID);
    EXPECT_EQ(Set("BoardId0/IntSig0", "Divider", "1001"), ERROR_INTSIG_DIVIDER_TOO_HIGH);
    EXPECT_EQ(Set("BoardId0/IntSig0", "Divider", "10"), 0);
    EXPECT_EQ(Get("BoardId0/IntSig0", "Divider", rc), "10");
    EXPECT_EQ(Set("BoardId0/IntSig0", "StartSync", "True"), ERR_INTSIG_ITEM_NOT_VALID);
    // The model has no IntSig1 at all, which is an internal error; a missing choice within IntSig0
    // gives ERR_INTSIG_ITEM_NOT_VALID instead.
    EXPECT_EQ(Set("BoardId0/IntSig1", "Source", "TRIG1"), ERR_INTERNAL_ERROR);
    EXPECT_EQ(Set("BoardId0/TRIG0", "Divider", "1"), ERR_TARGET_UNKNOWN);
}

TEST_F(SampleClockTest, Queries)
{
    GiveModel(kAcquisition);
    BoardProps[0].AcqProp.SampleRate = 50000.0f;
    int32_t rc = -1;
    // The rate to check travels as an extra argument. On failure the answer is empty and only rc
    // tells why; on success the answer is the achieved rate as text.
    EXPECT_EQ(Get("BoardId0/AcqProp", "sampleratecheck", rc, "300000"), "");
    EXPECT_EQ(rc, ERROR_SAMPLERATE_TO_HIGH);
    Get("BoardId0/AcqProp", "sampleratecheck", rc, "abc");
    EXPECT_EQ(rc, ERR_PARAM_INVALID);
    const std::string answer = Get("BoardId0/AcqProp", "sampleratecheck", rc, "20000");
    EXPECT_EQ(rc, 0);
    EXPECT_NEAR(std::stod(answer), 20000.0, 20.0);
    EXPECT_EQ(BoardProps[0].AcqProp.SampleRate, 50000.0f);  // nothing stored
    EXPECT_EQ(Set("BoardId0/AcqProp", "sampleratecheck", "1000"), ERR_COMMAND_INVALID);
    EXPECT_EQ(Set("BoardId0/AcqProp", "acqclkchaininfo", "x"), ERR_COMMAND_NOT_ALLOWED);

    EXPECT_EQ(Get("BoardId0/AcqProp", "adcmode", rc), "1");
    EXPECT_EQ(Get("BoardId0/AcqProp", "acqoverclock", rc), "1");
    int divider = 1;
    // The query answers with the divider the search picks, not with the PLLOverClock attribute of
    // 4 in the model. At 50000 the divider is at least 200, because the output needs 10 MHz.
    ASSERT_EQ(ParamUpdateAcq_CalcPLL(0, 50000.0f, nullptr, nullptr, &divider), 0);
    EXPECT_EQ(Get("BoardId0/AcqProp", "plloverclock", rc), std::to_string(divider));
    EXPECT_EQ(Get("BoardId0/AcqProp", "afspancheck", rc, "100000"), "0.4");
    EXPECT_EQ(rc, 0);
    // A rate no element covers: the default span; the clock queries fail,
    // the synthesiser query still answers.
    BoardProps[0].AcqProp.SampleRate = 300000.0f;
    EXPECT_EQ(Get("BoardId0/AcqProp", "afspancheck", rc, "300000"), "0.8");
    Get("BoardId0/AcqProp", "adcmode", rc);
    EXPECT_EQ(rc, ERR_INTERNAL_ERROR);
    EXPECT_EQ(Get("BoardId0/AcqProp", "plloverclock", rc), "0");
    EXPECT_EQ(rc, 0);

    BOARD_ACQUISITION_PROP& acq = BoardProps[0].AcqProp;
    // The text is put together from the stored fields. The numbers fit each other: 12.8 MHz x 32 /
    // (5 x 4) = 20.48 MHz.
    acq.PllClk = 20480000.0;
    acq.PllP = 32;
    acq.PllQ = 5;
    acq.PllPDiv = 4;
    acq.AcqSrcDiv = 2048;
    acq.Skipper = 1;
    EXPECT_EQ(Get("BoardId0/AcqProp", "acqclkchaininfo", rc),
              "PllClk: 20480000.0000 [P: 32; Q: 5; PDiv: 4]; ACQ_SRC_DIV: 2048; Skipper: 1");
}

} // namespace
