// The calibration access of a board: the hardware range of a channel, the
// calibration points of the EEPROM documents and the FPGA gain and offset
// made of the base, connector and self-calibration contributions or of a
// power module's template.

#include "CalAccess.h"
#include "CalPoints.h"
#include "CalText.h"

#include "ApiErrorCodes.h"

#include "cal_board.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

// 2^24 - 1, the number of converter steps over which the expected values spread the full span from
// -fVal to +fVal.
constexpr double kSteps = 16777215.0;

// The scaling of the base calibration for a channel, in double precision:
// what the access must compute (its offset rounded to single precision).
cal::AmpParameters Expected(const BOARD_AI_CHANNEL_PROP& ai, double fVal, double g, double offsets)
{
    // One converter step in microvolts: for fVal 10 it is 20 V / 16777215 = 1.19209. The return
    // line divides it by 1000 because z and the offsets are in millivolts.
    const double step = fVal * 2.0 / kSteps * 1000000.0;
    // The middle of the channel's range with its sign turned, in millivolts; a symmetric range
    // such as -10..10 V gives 0.
    const double z = -(static_cast<double>(ai.HWRangeMin) + ai.HWRangeMax) / 2.0 * 1000.0;
    const double half = (static_cast<double>(ai.HWRangeMax) - ai.HWRangeMin) / 2.0;
    // The offset is divided by g because it is counted in steps of the already corrected signal,
    // while the channel factor acts on z before the offsets are taken off.
    return {fVal / half * ai.ChannelFactor * g, ((z - ai.ChannelOffset) / ai.ChannelFactor - offsets) / (step / 1000.0) / g};
}

class CalAccessTest : public CalBoardTest {
protected:
    // Replaces the children of the element at path of the base document.
    static void SetList(const std::string& path, const std::string& children)
    {
        // The path is evaluated from the document element, so it starts below the root. A failing
        // ASSERT leaves just this helper and the calling test goes on, which is why the path is
        // put into the message.
        pugi::xml_node list = Board()->getBaseE2PromXML().document->document_element().select_node(path.c_str()).node();
        ASSERT_TRUE(list) << path;
        while (list.first_child())
            list.remove_child(list.first_child());
        pugi::xml_document fragment;
        // The fragment flag admits several top-level elements or none, which a whole document may
        // not have. The full flag keeps XML comments, so that a list can show that a comment
        // between the entries is passed over.
        ASSERT_TRUE(fragment.load_string(children.c_str(), pugi::parse_full | pugi::parse_fragment));
        // The nodes belong to the local fragment and end with it, therefore the list receives
        // copies.
        for (const pugi::xml_node child : fragment.children())
            list.append_copy(child);
    }

    // Both accesses work on the same board records and documents, so a test can set up a channel
    // once and ask either of them.
    cal::CalAccessBase base;
    cal::CalAccess_52xxPower power;
};

// ---------------------------------------------------------------------------
// Hardware range

TEST_F(CalAccessTest, RangeNodeIsTheFirstThatReachesTheAmplifierRangeElseTheLargest)
{
    constexpr const char* kSteps1to10 = "<ID0>1</ID0><ID1>2</ID1><ID2>5</ID2><ID3>10</ID3>";
    // With 4 V the entries 1 and 2 are too small and 5 V, ID 2, is the first that reaches it. In
    // the fourth list a name without the ID form, a comment and a text that is no number are all
    // skipped; 10 V is left and is taken although it is below 50 V. In the IEPE row 8 V is cut to
    // 2 V, hence ID 1 and not ID 3. An unknown source is refused.
    const struct {
        const char* list;
        uint32_t mode;
        float amplifier;
        int32_t source;
        int32_t rc;
        int id;
        float value;
    } cases[] = {
        {kSteps1to10, 1, 4.0f, cal::eHWRBASECAL, 0, 2, 5.0f},
        {kSteps1to10, 1, 20.0f, cal::eHWRBASECAL, 0, 3, 10.0f},     // above all: the largest
        {"<ID0>10</ID0><ID1>10</ID1>", 1, 20.0f, cal::eHWRBASECAL, 0, 0, 10.0f},  // the first of equals
        {"<Range5>100</Range5><!-- 50 --><ID1>abc</ID1><ID2>10</ID2>", 1, 50.0f, cal::eHWRBASECAL, 0, 2, 10.0f},
        {"", 1, 4.0f, cal::eHWRBASECAL, ERR_INTERNAL_ERROR, -1, 0.0f},
        {kSteps1to10, 4, 8.0f, cal::eHWRBASECAL, 0, 1, 2.0f},       // IEPE: no more than AmplRangeMax 2 V
        {kSteps1to10, 1, 0.5f, cal::eHWRPROPERTIES, 0, 1, 1.0f},    // "Variable/RangeDef": 1 V, 10 V
        {kSteps1to10, 1, 4.0f, 3, ERR_INTERNAL_ERROR, -1, 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.list) + " " + std::to_string(c.amplifier) + " source " + std::to_string(c.source));
        // The document is built anew in each round because SetList has changed the list of the one
        // before.
        SetBase(NominalBase());
        SetList("CalMethod/AI_ADC/Range", c.list);
        Ai(0).Mode = c.mode;
        Ai(0).AmplRange = c.amplifier;
        // The ID starts at 7, a value no case expects, so the -1 of a refused call shows that the
        // ID is written on failure too.
        _sValNode node{7, 0.0f};
        EXPECT_EQ(base.getHWRangeNode(0, 0, c.source, node), c.rc);
        EXPECT_EQ(node.ID, c.id);
        // The value is defined by success; in the refused rows the last column says nothing.
        if (c.rc == 0) {
            EXPECT_EQ(node.fVal, c.value);
        }
    }
    // A board outside the records or without base-EEPROM document.
    _sValNode node{7, 0.0f};
    // Three separate reasons for one result: board 129 lies outside the records, board 1 has no
    // base document, and board 0 has one but no channel 40.
    EXPECT_EQ(base.getHWRangeNode(129, 0, cal::eHWRBASECAL, node), ERR_INTERNAL_ERROR);
    EXPECT_EQ(base.getHWRangeNode(1, 0, cal::eHWRBASECAL, node), ERR_INTERNAL_ERROR);
    EXPECT_EQ(base.getHWRangeNode(0, 40, cal::eHWRBASECAL, node), ERR_INTERNAL_ERROR);
}

TEST_F(CalAccessTest, PowerChannelsInAdcMode1HaveTheTenVoltRangeWithoutAnyDocument)
{
    // The test sets no base document, so the success below can come from the mode of the channel
    // alone.
    Ai(2).AdcMode = 1;
    _sValNode node{7, 0.0f};
    ASSERT_EQ(power.getHWRangeNode(0, 2, cal::eHWRBASECAL, node), 0);
    EXPECT_EQ(node.ID, 0);
    EXPECT_EQ(node.fVal, 10.0f);
    // Other modes look at the documents; a channel beyond the board's four
    // has no range.
    EXPECT_EQ(power.getHWRangeNode(0, 1, cal::eHWRBASECAL, node), ERR_INTERNAL_ERROR);
    // The node still held ID 0 of the successful call, so a refusal replaces an earlier result.
    EXPECT_EQ(node.ID, -1);
    EXPECT_EQ(power.getHWRangeNode(0, 4, cal::eHWRBASECAL, node), ERR_INTERNAL_ERROR);
}

// ---------------------------------------------------------------------------
// Calibration data of the base access

TEST_F(CalAccessTest, NeutralDataScaleTheAmplifierRangeOntoTheConverter)
{
    SetBase(NominalBase());
    // The range is asymmetric on purpose: with -10..10 V the gain would be 1 and the offset 0, and
    // a missing scaling would go unnoticed.
    Voltage(0, -5.0f, 10.0f);
    cal::AmpParameters out{1.0, 0.0};
    ASSERT_EQ(base.determineCalData(0, 0, out), 0);
    EXPECT_NEAR(out.gain, 1.3333333, 1e-7);
    // The exact comparison holds because 16777215 / 8 needs 24 significant bits and so survives
    // the rounding to single precision.
    EXPECT_EQ(out.offset, -2097151.875);

    // A range node of value 0 cannot scale; out stays as it was.
    SetList("CalMethod/AI_ADC/Range", "<ID0>0</ID0>");
    // Values that the calculation would not give, so that any write to the output would show.
    out = {2.0, 3.0};
    EXPECT_EQ(base.determineCalData(0, 0, out), ERR_INTERNAL_ERROR);
    EXPECT_EQ(out.gain, 2.0);
    EXPECT_EQ(out.offset, 3.0);
}

TEST_F(CalAccessTest, TheContributionsCombineAndEachSourceMayBeMissing)
{
    // Base point of the 10 V range: gain 1.02, offset 3 mV (4 mV AC); the
    // connector 0.5 mV; the self-calibration gain 1.001 and 2 mV (6 mV AC).
    const auto prepare = [&](bool connector, bool selfCal) {
        SetBase(NominalBase());
        PutBase("BaseCal/AI0/ADC/Range/ID0/Gain", "1.02");
        PutBase("BaseCal/AI0/ADC/Range/ID0/Offset", "0.003");
        PutBase("BaseCal/AI0/ADC/Range/ID0/OffsetAC", "0.004");
        // Both optional documents are dropped first; otherwise a round without connector or
        // self-calibration would still see those of the round before.
        Board()->setConE2PromXML(nullptr, E2PROM_SOURCE_NONE);
        Board()->setSelfCalE2PromXML(nullptr, E2PROM_SOURCE_NONE);
        if (connector)
            SetCon("<ConEEPROM><ConCal><AI0><Range Mode=\"Voltage\"><IDALL><Offset>0.5</Offset></IDALL></Range></AI0>"
                   "</ConCal></ConEEPROM>");
        if (selfCal) {
            SetSelfCal(NominalSelfCal());
            PutSelfCal("SelfCal/AI0/ADC/Range/ID0/Gain", "1.001");
            PutSelfCal("SelfCal/AI0/ADC/Range/ID0/Offset", "0.002");
            PutSelfCal("SelfCal/AI0/ADC/Range/ID0/OffsetAC", "0.006");
        }
    };
    // Gains multiply and offsets add. With all sources the DC sum is 3 + 0.5 + 2 = 5.5 mV and the
    // AC sum 4 + 0.5 + 6 = 10.5 mV; the connector has a single offset that serves both couplings.
    const struct {
        bool connector, selfCal, ac;
        double g, offsets;
    } cases[] = {
        {false, false, false, 1.02, 3.0},
        {true, false, false, 1.02, 3.5},
        {false, true, false, 1.02 * 1.001, 5.0},
        {true, true, false, 1.02 * 1.001, 5.5},
        {true, true, true, 1.02 * 1.001, 4.0 + 0.5 + 6.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.connector) + std::to_string(c.selfCal) + std::to_string(c.ac));
        prepare(c.connector, c.selfCal);
        Voltage(0, -8.0f, 10.0f);
        // A high-pass value of 0 selects the DC offsets, 1 the AC offsets of the base and
        // self-calibration points.
        Ai(0).HPFilterVal = c.ac ? 1.0f : 0.0f;
        cal::AmpParameters out;
        ASSERT_EQ(base.determineCalData(0, 0, out), 0);
        const cal::AmpParameters expected = Expected(Ai(0), 10.0, c.g, c.offsets);
        EXPECT_NEAR(out.gain, expected.gain, 1e-6);
        // The tolerance is relative because rounding to single precision costs up to about 6e-8 of
        // the value, whatever its size.
        EXPECT_NEAR(out.offset, expected.offset, std::fabs(expected.offset) * 1e-7);
    }
}

TEST_F(CalAccessTest, ScalingThatIsNotFiniteNeverReachesTheCaller)
{
    // A factor or a combined gain of 0 makes the offset a division by zero. The text 1e300 is a
    // finite double and passes the reader, but exceeds single precision, so it is caught after the
    // calculation. The last row has another code because the refusal comes from the base
    // calibration, before the scaling.
    const struct {
        const char* name;
        bool selfCal;
        const char* path;
        const char* text;
        float factor;
        int32_t rc;
    } cases[] = {
        {"a channel factor 0", false, nullptr, nullptr, 0.0f, ERR_PARAM_INVALID},
        {"a self-calibration gain 0", true, "SelfCal/AI0/ADC/Range/ID0/Gain", "0", 1.0f, ERR_PARAM_INVALID},
        {"an offset beyond single precision", false, "BaseCal/AI0/ADC/Range/ID0/Offset", "1e300", 1.0f,
         ERR_PARAM_INVALID},
        {"a self-calibration offset beyond it", true, "SelfCal/AI0/ADC/Range/ID0/Offset", "-1e300", 1.0f,
         ERR_PARAM_INVALID},
        // The base calibration refuses a default range point of gain 0 itself.
        {"a base gain 0", false, "BaseCal/AI0/ADC/Range/ID0/Gain", "0", 1.0f, ERR_INTERNAL_ERROR},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetBase(NominalBase());
        SetSelfCal(NominalSelfCal());
        if (c.path)
            (c.selfCal ? PutSelfCal : PutBase)(c.path, c.text);
        Voltage(0, -10.0f, 10.0f);
        Ai(0).ChannelFactor = c.factor;
        cal::AmpParameters out{2.0, 3.0};
        EXPECT_EQ(base.determineCalData(0, 0, out), c.rc);
        // A refused scaling leaves both outputs as they were, here 2 and 3, so no half-written
        // pair can result.
        EXPECT_EQ(out.gain, 2.0);
        EXPECT_EQ(out.offset, 3.0);
    }
    // Texts that read as infinity or NaN are no numbers: the self-calibration
    // gain stays 1, the offset 0.
    SetBase(NominalBase());
    SetSelfCal(NominalSelfCal());
    PutSelfCal("SelfCal/AI0/ADC/Range/ID0/Gain", "inf");
    PutSelfCal("SelfCal/AI0/ADC/Range/ID0/Offset", "nan");
    // The channel still has the -10..10 V of the loop; with factor 1 and both unreadable texts
    // ignored, the result is the neutral gain 1 and offset 0.
    Ai(0).ChannelFactor = 1.0f;
    cal::AmpParameters out;
    ASSERT_EQ(base.determineCalData(0, 0, out), 0);
    EXPECT_EQ(out.gain, 1.0);
    EXPECT_EQ(out.offset, 0.0);
}

// ---------------------------------------------------------------------------
// Sample-rate points and coefficients

TEST_F(CalAccessTest, RatePointsBracketTheRealRate)
{
    // The lower point is the last one below the rate and the upper the first that reaches it:
    // 20000 lies between ID 1 and ID 2. Outside the list the missing side is -1 and the call
    // fails, while the side that exists is still reported, as for 500 with upper ID 0.
    const struct {
        float rate;
        int32_t rc;
        int lower, upper;
    } cases[] = {
        {20000.0f, 0, 1, 2},
        {10000.0f, 0, 0, 1},     // a point equal to the rate is the upper one ...
        {1000.0f, 0, 0, 1},      // ... unless it is ID0
        {500.0f, ERR_INTERNAL_ERROR, -1, 0},
        {200000.0f, ERR_INTERNAL_ERROR, 2, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rate);
        SetBase(NominalBase());
        SetList("CalMethod/AI_ADC/SampleRate", "<ID0>1000</ID0><ID1>10000</ID1><ID2>100000</ID2>");
        BoardProps[0].AcqProp.SampleRate = c.rate;
        cal::SampleRateCalPoints points;
        EXPECT_EQ(cal::GetSampleRateCalPoints(0, 0, points), c.rc);
        EXPECT_EQ(points.lowerID, c.lower);
        EXPECT_EQ(points.upperID, c.upper);
        // Without two bracketing points the base calibration has no gain to give, so it passes the
        // failure on.
        if (c.rc != 0) {
            cal::AmpParameters out;
            EXPECT_EQ(base.getBaseBoardCal(0, 0, out), ERR_INTERNAL_ERROR);
        }
    }
}

TEST_F(CalAccessTest, SampleRateGainFollowsThePolynomialBentOntoTheUpperPoint)
{
    // Two points of equal gain: with all coefficients zero the polynomial is 1 and there is
    // nothing to bend, so 1.05 must come out at any rate, also beyond both points.
    cal::CalPointInfo L{true, 1000.0f, 1, 1.05, 0.0, 0.0};
    cal::CalPointInfo H{true, 10000.0f, 2, 1.05, 0.0, 0.0};
    double gain = 0.0;
    for (const double x : {1000.0, 5000.0, 20000.0, 99999.0}) {
        ASSERT_EQ(cal::CalcSRGain({}, x, L, H, &gain), 0);
        EXPECT_DOUBLE_EQ(gain, 1.05) << x;
    }
    // A drifting gain meets both measured points.
    H.gain = 1.08;
    // From the lower point alone the polynomial would reach (1 + 2e-6 * 9000 + 1e-11 * 9000 *
    // 9000) * 1.05 = 1.0698 at the upper rate; the correction has to close the gap to the measured
    // 1.08.
    const cal::SRGainCoefficients drift{2e-6, 1e-11, 0.0};
    ASSERT_EQ(cal::CalcSRGain(drift, L.value, L, H, &gain), 0);
    EXPECT_NEAR(gain, L.gain, 1e-12);
    ASSERT_EQ(cal::CalcSRGain(drift, H.value, L, H, &gain), 0);
    EXPECT_NEAR(gain, H.gain, 1e-12);
    // Only the upper point: the polynomial from there.
    L.valid = false;
    ASSERT_EQ(cal::CalcSRGain(drift, 12000.0, L, H, &gain), 0);
    // The polynomial runs over the distance to the point, 12000 - 10000 = 2000: 1.00404 * 1.08 =
    // 1.08436.
    EXPECT_NEAR(gain, (1.0 + 2e-6 * 2000.0 + 1e-11 * 2000.0 * 2000.0) * 1.08, 1e-12);

    L.valid = true;
    EXPECT_EQ(cal::CalcSRGain(drift, 1.0, L, H, nullptr), ERR_PARAM_INVALID);
    // A lower gain of 0 is refused as unusable calibration data, with another code than the null
    // pointer above, which is an error of the caller.
    L.gain = 0.0;
    EXPECT_EQ(cal::CalcSRGain(drift, 1.0, L, H, &gain), ERR_INTERNAL_ERROR);
    // Lower and upper points of one value.
    L.gain = 1.0;
    H.value = L.value;
    float offset = 0.0f;
    EXPECT_EQ(cal::CalcSRGain(drift, 1.0, L, H, &gain), ERR_INTERNAL_ERROR);
    EXPECT_EQ(cal::CalcRangeSROffset(1.0, false, L, L, H, L, L, &offset), ERR_INTERNAL_ERROR);
}

TEST_F(CalAccessTest, AtTheDefaultRangeAndRateTheOffsetIsTheRangePointsOwn)
{
    SetBase(NominalBase());
    // Each offset has a value of its own, so the result tells which entries took part: 3 or 4 mV
    // is the range point alone, whereas a contribution of the rate points would shift it by their
    // 5 or 1 mV.
    PutBase("BaseCal/AI0/ADC/Range/ID0/Gain", "1.01");
    PutBase("BaseCal/AI0/ADC/Range/ID0/Offset", "0.003");
    PutBase("BaseCal/AI0/ADC/Range/ID0/OffsetAC", "0.004");
    PutBase("BaseCal/AI0/ADC/SampleRate/ID1/Offset", "0.005");  // the lower rate point: not at the default rate
    PutBase("BaseCal/AI0/ADC/SampleRate/ID2/Offset", "0.001");  // the default rate point
    BoardProps[0].AcqProp.SampleRate = 10000.0f;
    for (const bool ac : {false, true}) {
        // The OFF marker counts as DC just as the value 0 does, so it selects "Offset"; 0.5
        // selects "OffsetAC".
        Ai(0).HPFilterVal = ac ? 0.5f : MarkerFloat(KEYWORD_OFF);
        cal::AmpParameters out;
        ASSERT_EQ(base.getBaseBoardCal(0, 0, out), 0);
        EXPECT_FLOAT_EQ(static_cast<float>(out.gain), 1.01f);
        // The documents hold volts and the result is in millivolts: 0.003 becomes 3.
        EXPECT_FLOAT_EQ(static_cast<float>(out.offset), ac ? 4.0f : 3.0f);
    }
    // A channel without an entry for its range has no valid point.
    SetList("BaseCal/AI0/ADC/Range", "<ID1><Gain>1</Gain><Offset>0</Offset></ID1>");
    cal::CalPointInfo point;
    // A missing entry is reported through the valid flag and not the return code, so a caller has
    // to check both; getBaseBoardCal turns the invalid point into an error.
    EXPECT_EQ(cal::GetCalPointInfoRange(0, 0, 0, point), 0);
    EXPECT_FALSE(point.valid);
    cal::AmpParameters out;
    EXPECT_EQ(base.getBaseBoardCal(0, 0, out), ERR_INTERNAL_ERROR);
    // A missing "Gain" or method entry is an error of the reader.
    SetList("BaseCal/AI0/ADC/Range", "<ID0><Offset>0</Offset></ID0>");
    EXPECT_EQ(cal::GetCalPointInfoRange(0, 0, 0, point), ERR_INTERNAL_ERROR);
    EXPECT_EQ(cal::GetCalPointInfoRange(0, 0, 5, point), ERR_INTERNAL_ERROR);
    cal::SRGainCoefficients c;
    EXPECT_EQ(cal::GetPolCoefficients(0, 0, 9, c), ERR_INTERNAL_ERROR);
}

// ---------------------------------------------------------------------------
// Connector

TEST_F(CalAccessTest, ConnectorPointOfTheBestMatchingRange)
{
    // The mode has to match, without regard to case, and a contradicting input type rules a range
    // out. Among the rest more matching attributes win: the fourth range of the long list matches
    // unit, mode and input type and beats the fifth with two, so 4 is expected. An unknown
    // attribute does not exclude a range. A missing or unreadable "Offset" gives a valid point of
    // 0, while a range with just an ID0 entry gives no point.
    const struct {
        const char* ranges;
        bool valid;
        double offset;
    } cases[] = {
        {R"(<Range Mode="voltage"><IDALL><Offset>0.25</Offset></IDALL></Range>)", true, 0.25},
        {R"(<Range Mode="Voltage" NoSuchItem="x"><IDALL><Offset>0.5</Offset></IDALL></Range>)", true, 0.5},
        {R"(<Range Mode="IEPE"><IDALL><Offset>1</Offset></IDALL></Range>
            <Range Mode="Voltage" InputType="SE"><IDALL><Offset>2</Offset></IDALL></Range>
            <Range Mode="Voltage"><IDALL><Offset>3</Offset></IDALL></Range>
            <Range Unit="V" Mode="Voltage" InputType="diff"><IDALL><Offset>4</Offset></IDALL></Range>
            <Range Mode="Voltage" InputType="DIFF"><IDALL><Offset>5</Offset></IDALL></Range>)",
         true, 4.0},
        {R"(<Range Mode="Voltage"><Other/><idaill><Offset>0.75</Offset></idaill></Range>)", true, 0.75},
        {R"(<Range Mode="Voltage"><IDALL/></Range>)", true, 0.0},
        {R"(<Range Mode="Voltage"><IDALL><Offset>abc</Offset></IDALL></Range>)", true, 0.0},
        {R"(<Range Mode="Voltage"><ID0><Offset>1</Offset></ID0></Range>)", false, 0.0},
        {R"(<Range Mode="IEPE"><IDALL><Offset>1</Offset></IDALL></Range>)", false, 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ranges);
        SetCon(std::string("<ConEEPROM><ConCal><AI0>") + c.ranges + "</AI0></ConCal></ConEEPROM>");
        cal::CalPointInfo point;
        // A preset that no case expects: the offset must be replaced in each row, with 0 where no
        // range fits.
        point.offset = 9.0;
        ASSERT_EQ(cal::GetCalPointInfoConnector(0, 0, point), 0);
        EXPECT_EQ(point.valid, c.valid);
        EXPECT_EQ(point.offset, c.offset);
    }
    // No connector calibration for the channel.
    cal::CalPointInfo point;
    // The document of the last round has an entry for AI0 alone; a channel without one is no
    // error, it merely contributes nothing.
    ASSERT_EQ(cal::GetCalPointInfoConnector(0, 1, point), 0);
    EXPECT_FALSE(point.valid);
}

TEST_F(CalAccessTest, ConnectorOffsetByTheChannelsMode)
{
    // Modes 0, 1 and 4 take the value as millivolts. Mode 2 takes it as a resistance, and the
    // excitation current turns it into a voltage: 0.002 A * 0.5 ohm = 1 mV; an excitation in volts
    // cannot do that and is refused. Modes 5 and 9 succeed with 0.
    const struct {
        uint32_t mode;
        Scalar excitation;
        int32_t rc;
        double offset;
    } cases[] = {
        {1, {}, 0, 0.5},
        {0, {}, 0, 0.5},
        {4, {}, 0, 0.5},
        {2, Scalar(2.0f, 0x21003), 0, 2e-3 * 0.5 * 1000.0},   // 2 mA through 0.5 ohm
        {2, Scalar(5.0f, UNIT_VOLT), ERROR_AI_RANGE_NOT_VALID, 0.0},
        {5, {}, 0, 0.0},
        {9, {}, 0, 0.0},
        {13, {}, ERR_INTERNAL_ERROR, 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        BOARD_AI_CHANNEL_PROP ai{};
        ai.Mode = c.mode;
        ai.Excitation = c.excitation;
        // Starts at 7 to show that the output is written in each case, the refused ones included,
        // where it becomes 0.
        double offset = 7.0;
        EXPECT_EQ(cal::ConvertConOffset(ai, 0.5, offset), c.rc);
        EXPECT_NEAR(offset, c.offset, 1e-6);  // the excitation is a float
    }
}

// ---------------------------------------------------------------------------
// Power modules

class PowerTemplateTest : public CalAccessTest {
protected:
    // The inherited setup runs first because SetBase needs the board it prepares; the base
    // document is there for the channels that fall back on it.
    void SetUp() override
    {
        CalAccessTest::SetUp();
        SetBase(NominalBase());
    }

    // Template 55 of the module in channel 0 with the four properties (a
    // null value leaves the property out).
    static void Template(const char* number, const char* min, const char* max, const char* shownMin,
                         const char* shownMax)
    {
        std::string text = std::string("<AITEDSEx><AI0><TEDSInfo><Template Number=\"") + number + "\">";
        const std::pair<const char*, const char*> properties[] = {
            {"AdcMinValue", min}, {"AdcMaxValue", max}, {"AdcDisplayedMinValue", shownMin},
            {"AdcDisplayedMaxValue", shownMax}};
        // A null value drops the property, an empty text keeps it without content; the refusal
        // test needs both forms.
        for (const auto& [name, value] : properties)
            if (value)
                text += std::string("<Property Name=\"") + name + "\">" + value + "</Property>";
        text += "</Template></TEDSInfo></AI0></AITEDSEx>";
        // Loading replaces the former content, so a test may call this repeatedly without
        // leftovers of the last template.
        ASSERT_TRUE(Board()->getTedsExXML()->load_string(text.c_str()));
    }
};

TEST_F(PowerTemplateTest, TheModulesLineGivesGainAndOffset)
{
    // The demo's 10 V module: its converter reads -10.123..10.789 for -10..10 V.
    Template("55", "-10.123", "10.789", "-10", "10");
    cal::AmpParameters out{3.0, 4.0};
    ASSERT_EQ(power.determineCalData(0, 0, out), 0);
    EXPECT_NEAR(out.gain, 20.912 / 20.0, 1e-12);
    const double a = -10.123, b = 10.789, c = -10.0, d = 10.0;
    // The line shown = k * reading + m through both points: k = 20 / 20.912 = 0.95639 and m =
    // -0.31848, so a reading of -10.123 is shown as -10 V. The expected gain is 1 / k.
    const double k = (c - d) / (a - b);
    const double m = (a * d - b * c) / (a - b);
    const double step = (d - c) / kSteps * 1000000.0;
    // The reading for 0 V is -m / k = 0.333 V; 333 mV are 279341 steps, and divided by the gain 1
    // / k they become 267158.
    const double offset = (0.0 - m / k * 1000.0) / (step / 1000.0) * k;
    EXPECT_NEAR(out.offset, offset, 0.1);
    // A fixed number beside the formula, so that a mistake shared by the formula here and the
    // access would still be seen.
    EXPECT_NEAR(out.offset, 267158.0, 5.0);
}

TEST_F(PowerTemplateTest, ATemplateThatCannotScaleIsRefused)
{
    // A property that is missing, empty or no number makes the template data invalid. Four
    // readable numbers that give no usable line are a parameter error instead: equal converter
    // values divide by a - b = 0, and k = 0 has no inverse for the gain.
    const struct {
        const char* min;
        const char* max;
        const char* shownMin;
        const char* shownMax;
        float factor;
        int32_t rc;
    } cases[] = {
        {"-10", "10", "-10", nullptr, 1.0f, ERROR_TEDS_DATA_INVALID},
        {"-10", "ten", "-10", "10", 1.0f, ERROR_TEDS_DATA_INVALID},
        {"-10", "10", "-10", "", 1.0f, ERROR_TEDS_DATA_INVALID},
        {"5", "5", "-10", "10", 1.0f, ERR_PARAM_INVALID},    // one converter value for both points
        {"-10", "10", "3", "3", 1.0f, ERR_PARAM_INVALID},    // one displayed value: k = 0
        {"-10", "10", "-10", "10", 0.0f, ERR_PARAM_INVALID}, // a channel factor 0
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.min) + " " + c.max + " " + c.shownMin + " " + (c.shownMax ? c.shownMax : "-"));
        Template("55", c.min, c.max, c.shownMin, c.shownMax);
        Ai(0).ChannelFactor = c.factor;
        cal::AmpParameters out{3.0, 4.0};
        EXPECT_EQ(power.determineCalData(0, 0, out), c.rc);
        // Unlike the base access, which keeps the caller's values, a refused template leaves the
        // neutral pair 1 and 0 in the output.
        EXPECT_EQ(out.gain, 1.0);
        EXPECT_EQ(out.offset, 0.0);
    }
}

TEST_F(PowerTemplateTest, WithoutTemplate55TheChannelIsCalibratedLikeAnyOther)
{
    // The shared pointer gets a deleter that does nothing because the access is a member of the
    // fixture and must not be deleted through it.
    cal::SetCalAccessFactory([this](int) { return std::shared_ptr<cal::IfCalAccess>(&power, [](cal::IfCalAccess*) {}); });
    // The properties are those of the demo module, so if template 33 were evaluated the gain would
    // be 1.0456 and not the 1.25 of the base document.
    Template("33", "-10.123", "10.789", "-10", "10");
    // The channel names its method by its tag.
    const pugi::xml_node root = Board()->getBaseE2PromXML().document->document_element();
    // The same tag goes on the method and on the channel's calibration entry, since the method is
    // looked up by it.
    root.select_node("CalMethod/AI_ADC").node().append_attribute("Tag") = "VOLT";
    root.select_node("BaseCal/AI0/ADC").node().append_attribute("Tag") = "VOLT";
    PutBase("BaseCal/AI0/ADC/Range/ID0/Gain", "1.25");
    cal::AmpParameters out;
    ASSERT_EQ(power.determineCalData(0, 0, out), 0);
    EXPECT_FLOAT_EQ(static_cast<float>(out.gain), 1.25f);
    EXPECT_EQ(out.offset, 0.0);
    EXPECT_EQ(power.determineCalData(0, 9, out), ERR_INTERNAL_ERROR);
}

// ---------------------------------------------------------------------------
// Texts of the documents

TEST(CalTextTest, NumbersNeverThrowOrReadBeyondTheText)
{
    // ScanNumber takes the number at the start and ignores what follows; ParseNumber accepts
    // nothing but blanks around it, so the same text "1.5abc" fails there.
    EXPECT_EQ(cal::ScanNumber(" 1.5abc"), 1.5);
    EXPECT_EQ(cal::ScanNumber("+0x10"), 16.0);
    EXPECT_EQ(cal::ParseNumber(" -2e3 "), -2000.0);
    EXPECT_FALSE(cal::ParseNumber("1.5abc"));
    EXPECT_FALSE(cal::ScanNumber("inf"));
    EXPECT_FALSE(cal::ScanNumber("nan"));
    EXPECT_FALSE(cal::ScanNumber("1e999"));
    EXPECT_FALSE(cal::ScanNumber("+-1"));
    // The view ends before the characters behind it: with length 0 there is no number although
    // "12" follows, and with length 2 the result is 12 and not 12345.
    EXPECT_FALSE(cal::ScanNumber(std::string_view("12", 0)));
    EXPECT_EQ(cal::ScanNumber(std::string_view("12345", 2)), 12.0);
    // The Leading functions have no failure result: a text without a number gives 0, and an
    // integer beyond 32 bits is held at the limit.
    EXPECT_EQ(cal::LeadingNumber("x"), 0.0);
    EXPECT_EQ(cal::LeadingInt("42x"), 42);
    EXPECT_EQ(cal::LeadingInt("-99999999999"), std::numeric_limits<int32_t>::min());
    EXPECT_EQ(cal::IdOfName("ID12"), 12);
    EXPECT_FALSE(cal::IdOfName("ID"));
    EXPECT_FALSE(cal::IdOfName("ID-1"));
    EXPECT_FALSE(cal::IdOfName("Range5"));
    // An ID too large for an integer is refused and not held at the limit, as that would give it
    // the number of another entry.
    EXPECT_FALSE(cal::IdOfName("ID99999999999"));
}

} // namespace
