// The checks of an AI channel's logical range and offsets against its range
// property, and the conversion between logical and amplifier range per mode.

#include "AiRangeChecks.h"
#include "AmplifierRange.h"

#include "ApiErrorCodes.h"
#include "ChannelPropSupport.h"

#include "../../../tests/ai_board_model.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

namespace {

// Checks the AI range rules in two stages. The first tests build range properties and channel
// records in memory and pass them to the limit, clamp and offset checks, which answer with a code
// and correct the record in place; the table loops therefore work on copies or fresh records. The
// later tests load a board model and convert logical ranges to amplifier ranges and back, because
// some factors depend on the board's name. Expected values are worked out from the excitation,
// shunt or adapter data of the row.
constexpr UnitCode kMilliVolt = 0x11003;
constexpr UnitCode kMilliAmpere = 0x21003;
constexpr UnitCode kPicoCoulomb = 0xB100C;

// A range property: its unit, attributes and allowed values (spans upper end
// first, as the property documents are read), each with attributes.
struct Value {
    // The order is the reverse of Range(): the span -5 .. 2 is written {2, -5} here but Range(-5,
    // 2) there.
    float upper, lower;
    Prop::AttributeList attributes = {};
};
Prop::Property RangeProperty(const char* unit, std::initializer_list<Value> values,
                             std::initializer_list<std::pair<const char*, const char*>> attributes = {})
{
    Prop::Property p;
    // A null unit leaves the "Unit" attribute out altogether, which the tests use to get a
    // property that the checks must refuse.
    if (unit)
        p.attributes["Unit"] = Prop::Attribute(unit);
    for (const auto& [name, text] : attributes)
        p.attributes[name] = Prop::Attribute(text);
    for (const Value& v : values)
        p.elements.push_back({Prop::Attribute(Prop::ValueSpan{v.upper, v.lower}), v.attributes});
    return p;
}

BOARD_AI_CHANNEL_PROP Range(float min, float max, UnitCode unit = UNIT_VOLT)
{
    // Value-initialised, so the amplifier fields start at 0. The error rows of the conversion
    // tests rely on this when they expect 0 in fields that a refused call has not filled.
    BOARD_AI_CHANNEL_PROP p{};
    p.RangeMin = min;
    p.RangeMax = max;
    p.RangeUnit = unit;
    return p;
}

// ---------------------------------------------------------------------------
// Offset limits

TEST(ReadOffsetLimits, ElementBeforePropertyAndAmplifierLimitsOnlyWithAUnit)
{
    Prop::AttributeList property{{"MaxInputOffset", Prop::Attribute("50")},
                                 {"maxoutputoffset", Prop::Attribute("20")},
                                 {"AmplRangeMin", Prop::Attribute("0.5")},
                                 {"AmplRangeMax", Prop::Attribute("2000")},
                                 {"AmplRangeMaxUnit", Prop::Attribute("mV")}};
    Prop::AttributeList element{{"MaxInputOffset", Prop::Attribute("80")},
                                {"MinTotalOffset", Prop::Attribute("-30")}};
    OffsetLimits limits;
    // Preset to a value that is neither the default nor in the lists, so the 0 expected below
    // proves that a limit missing in both lists is overwritten, not kept.
    limits.MinInputOffset = 7.0f;
    ASSERT_EQ(ReadOffsetLimits(&limits, &property, &element), 0);
    EXPECT_EQ(limits.MaxInputOffset, 80.0f);    // the element's
    EXPECT_EQ(limits.MaxOutputOffset, 20.0f);   // the property's, name in any case
    EXPECT_EQ(limits.MinTotalOffset, -30.0f);
    EXPECT_EQ(limits.MinInputOffset, 0.0f);     // missing in both: 0
    EXPECT_EQ(limits.MaxTotalOffset, 0.0f);
    EXPECT_EQ(limits.AmplRangeMin, 0.0f);       // no "AmplRangeMinUnit": kept
    EXPECT_FLOAT_EQ(limits.AmplRangeMax, 2.0f); // 2000 mV in volts

    // With this default a property that gives no usable upper amplifier limit does not cap the
    // range; the rows without units in TestAmplifierLimits depend on it.
    EXPECT_EQ(OffsetLimits().AmplRangeMax, FLT_MAX);
    EXPECT_EQ(ReadOffsetLimits(nullptr, &property, &element), ERR_PARAM_INVALID);
    EXPECT_EQ(ReadOffsetLimits(&limits, nullptr, &element), ERR_PARAM_INVALID);
    EXPECT_EQ(ReadOffsetLimits(&limits, &property, nullptr), ERR_PARAM_INVALID);
}

TEST(SelectRangeLimits, TakesTheElementThatCoversTheRange)
{
    // The limits 10, 20 and 99 differ so that the result names its source: the first element, the
    // second one or the property itself.
    const Prop::Property p = RangeProperty(
        "V", {{1, -1, {{"MaxInputOffset", Prop::Attribute("10")}}}, {10, -10, {{"MaxInputOffset", Prop::Attribute("20")}}}},
        {{"MaxInputOffset", "99"}});
    // Both elements cover -0.5 .. 0.5, and the 10 comes from the one that is listed first and is
    // also narrower. The ends count as covered: -1000 mV is exactly the -1 V end of the first
    // element. -2 .. 1 leaves that element at its lower end and so takes the second.
    const std::pair<BOARD_AI_CHANNEL_PROP, float> cases[] = {
        {Range(-0.5f, 0.5f), 10.0f},
        {Range(-1000.0f, 500.0f, kMilliVolt), 10.0f},  // 1 V in the property's unit
        {Range(-2.0f, 1.0f), 20.0f},
        {Range(-20.0f, 20.0f), 99.0f},                  // no element covers it
    };
    for (const auto& [range, expected] : cases) {
        OffsetLimits limits;
        ASSERT_EQ(airangechecks::SelectRangeLimits(p, range, limits), 0);
        EXPECT_EQ(limits.MaxInputOffset, expected) << range.RangeMin << ".." << range.RangeMax;
    }
    // A unit of another quantity and a property without a unit are both refused, since the range
    // can't be compared with the elements in either case.
    OffsetLimits limits;
    EXPECT_EQ(airangechecks::SelectRangeLimits(p, Range(0, 1, UNIT_AMPERE), limits), ERROR_AI_RANGE_NOT_VALID);
    EXPECT_EQ(airangechecks::SelectRangeLimits(RangeProperty(nullptr, {}), Range(0, 1), limits),
              ERROR_AI_RANGE_NOT_VALID);
}

// ---------------------------------------------------------------------------
// Logical range

TEST(TestLogicalRange, AllowedRangesPassOthersAreClampedOrRefused)
{
    // Without "ProgMin" and "ProgMax" a range has to equal one of the listed spans; lying inside
    // one is not enough, as the refused -3 .. 3 shows.
    const Prop::Property listed = RangeProperty("V", {{10, -10}, {10, 0}, {2, -5}});
    // The listed span is wider than the programmable limits on purpose: -10 .. 10 passes unchanged
    // as a listed value, although -5 and 8 would clamp both of its ends.
    const Prop::Property programmable = RangeProperty("V", {{10, -10}}, {{"ProgMin", "-5"}, {"ProgMax", "8"}});
    struct Case {
        const Prop::Property* property;
        BOARD_AI_CHANNEL_PROP range;
        int32_t rc;
        float min, max;
    };
    // A clamped end is returned in the caller's unit: 9000 mV is 9 V, above the limit of 8 V, and
    // comes back as 8000 mV. The other end is left as it was, and a refused range keeps both ends.
    const Case cases[] = {
        {&listed, Range(-10, 10), 0, -10, 10},
        {&listed, Range(-10000, 10000, kMilliVolt), 0, -10000, 10000},
        {&listed, Range(0, 10), 0, 0, 10},
        {&listed, Range(-5, 2), 0, -5, 2},
        {&listed, Range(-3, 3), ERROR_AI_RANGE_NOT_VALID, -3, 3},
        {&listed, Range(-1, 1, UNIT_AMPERE), ERROR_AI_RANGE_NOT_VALID, -1, 1},
        {&programmable, Range(-10, 10), 0, -10, 10},
        {&programmable, Range(-3, 3), 0, -3, 3},
        {&programmable, Range(-7, 3), WARNING_AI_RANGE_ADJUSTED, -5, 3},
        {&programmable, Range(-2, 9000, kMilliVolt), WARNING_AI_RANGE_ADJUSTED, -2, 8000},
    };
    for (const Case& c : cases) {
        BOARD_AI_CHANNEL_PROP p = c.range;
        EXPECT_EQ(airangechecks::TestLogicalRange(*c.property, p), c.rc) << c.range.RangeMin << ".." << c.range.RangeMax;
        EXPECT_FLOAT_EQ(p.RangeMin, c.min) << c.range.RangeMin;
        EXPECT_FLOAT_EQ(p.RangeMax, c.max) << c.range.RangeMax;
    }
}

TEST(ClampToRangeProp, AnswersPerLimit)
{
    const Prop::Property p = RangeProperty("V", {}, {{"ProgMin", "-5"}, {"ProgMax", "5"}});
    // Starts with a unit that no successful call here returns, so it is visible whether the
    // function has written its result.
    Scalar out(1.0f, UNIT_NONE);
    EXPECT_EQ(airangechecks::ClampToRangeProp(p, 2000.0f, kMilliVolt, &out), 0);
    EXPECT_EQ(out, Scalar(2000.0f, kMilliVolt));
    // 7000 mV is 7 V against a limit of 5 V; the limit is converted back to the unit of the
    // request and gives 5000 mV.
    EXPECT_EQ(airangechecks::ClampToRangeProp(p, 7000.0f, kMilliVolt, &out), WARNING_AI_RANGE_ADJUSTED);
    EXPECT_FLOAT_EQ(out.Val, 5000.0f);
    EXPECT_EQ(out.Unit, kMilliVolt);
    // Resets the result of the previous call; otherwise the check after the refused call could not
    // show that the output stays untouched. One missing limit of the pair is enough for the
    // refusal.
    out = Scalar(1.0f, UNIT_NONE);
    EXPECT_EQ(airangechecks::ClampToRangeProp(RangeProperty("V", {}, {{"ProgMin", "-5"}}), 1.0f, UNIT_VOLT, &out),
              ERROR_AI_RANGE_NOT_VALID);
    EXPECT_EQ(out.Unit, UNIT_NONE);
    EXPECT_EQ(airangechecks::ClampToRangeProp(RangeProperty(nullptr, {}), 1.0f, UNIT_VOLT, &out),
              ERROR_AI_RANGE_NOT_VALID);
}

// ---------------------------------------------------------------------------
// Offsets

TEST(CheckOutputOffset, MovesTheEndOfSmallerMagnitude)
{
    OffsetLimits limits;
    limits.MaxOutputOffset = 20.0f;
    struct Case {
        BOARD_AI_CHANNEL_PROP range;
        int32_t rc;
        float min, max;
    };
    // The offset is the centre of the range relative to its half span. For -2 .. 10 that is 4 / 6,
    // about 67 %, above the limit of 20 %. The end 10 stays and equals 1.2 half spans, so the half
    // span becomes 10 / 1.2 = 8.33 and the lower end -0.8 * 8.33 = -6.67. The second row is the
    // mirror image under the same limit.
    const Case cases[] = {
        {Range(-2, 10), WARNING_AI_RANGE_OUTPUT_OFFSET_ADJUSTED, -(0.8f * 10) / 1.2f, 10},
        {Range(-10, 2), WARNING_AI_RANGE_OUTPUT_OFFSET_ADJUSTED, -10, 8.0f / 1.2f},
        {Range(-10, 10), 0, -10, 10},
        {Range(-9, 11), 0, -9, 11},   // 10 % of the half span
        {Range(3, 3), 0, 3, 3},       // no span: NaN passes
    };
    for (const Case& c : cases) {
        BOARD_AI_CHANNEL_PROP p = c.range;
        EXPECT_EQ(airangechecks::CheckOutputOffset(limits, p), c.rc) << c.range.RangeMin << ".." << c.range.RangeMax;
        EXPECT_NEAR(p.RangeMin, c.min, 1e-5) << c.range.RangeMin;
        EXPECT_NEAR(p.RangeMax, c.max, 1e-5) << c.range.RangeMax;
    }
}

TEST(CheckInputOffset, ClampsToThePercentOfTheHalfSpan)
{
    OffsetLimits limits;
    limits.MinInputOffset = -10.0f;
    limits.MaxInputOffset = 10.0f;
    struct Case {
        float offset;
        int32_t rc;
        float stored;
    };
    // The half span is 10 V, so limits of -10 % and 10 % allow -1 V .. 1 V: 2 becomes 1 and -3
    // becomes -1. The marker for an unused parameter is not treated as a number and stays as it
    // is.
    const Case cases[] = {
        {0.5f, 0, 0.5f},
        {2.0f, WARNING_AI_RANGE_INPUT_OFFSET_ADJUSTED, 1.0f},
        {-3.0f, WARNING_AI_RANGE_INPUT_OFFSET_ADJUSTED, -1.0f},
        {MarkerFloat(KEYWORD_PARAM_NOT_USED), 0, MarkerFloat(KEYWORD_PARAM_NOT_USED)},
    };
    for (const Case& c : cases) {
        BOARD_AI_CHANNEL_PROP settings = Range(-10, 10);
        settings.InputOffset = c.offset;
        EXPECT_EQ(airangechecks::CheckInputOffset(limits, Range(-10, 10), settings), c.rc) << c.offset;
        EXPECT_FLOAT_EQ(settings.InputOffset, c.stored) << c.offset;
    }
    // The offset is a base-unit value against the half span of a range in mV.
    BOARD_AI_CHANNEL_PROP settings = Range(-100, 100, kMilliVolt);
    // Taking the half span as a plain 100 would make this 0.05 % and let it pass. In volts it is
    // 0.1, and the limit of 10 % gives the 0.01 V expected below.
    settings.InputOffset = 0.05f;  // 50 % of 0.1 V
    EXPECT_EQ(airangechecks::CheckInputOffset(limits, settings, settings), WARNING_AI_RANGE_INPUT_OFFSET_ADJUSTED);
    EXPECT_FLOAT_EQ(settings.InputOffset, 0.01f);
}

TEST(TestOffsetLimits, NarrowsTheRangeIntoTheStoredRecordButKeepsItsOffset)
{
    // The output limit stands at the element and the others at the property, so the test also
    // needs the merging of both attribute lists to work.
    const Prop::Property p = RangeProperty("V", {{10, -10, {{"MaxOutputOffset", Prop::Attribute("20")}}}},
                                           {{"MaxInputOffset", "10"}, {"MinTotalOffset", "-100"},
                                            {"MaxTotalOffset", "100"}});
    BOARD_AI_CHANNEL_PROP working = Range(-2, 10);
    // Begins with a range unlike the working one, so the values checked below can only come from
    // the narrowed working range.
    BOARD_AI_CHANNEL_PROP stored = Range(-1, 1);
    stored.InputOffset = 5.0f;
    // The output offset is narrowed, the input offset clamped only in scratch.
    EXPECT_EQ(airangechecks::TestOffsetLimits(p, working, stored), WARNING_AI_RANGE_OUTPUT_OFFSET_ADJUSTED);
    EXPECT_NEAR(stored.RangeMin, -6.6666667f, 1e-5);
    EXPECT_EQ(stored.RangeMax, 10.0f);
    EXPECT_EQ(stored.InputOffset, 5.0f);
    EXPECT_EQ(working.RangeMin, stored.RangeMin);

    // Uses the stored record as the first call left it. This working range is symmetric and has no
    // offset of its own, so the warning must come from the stored 5 V: 50 % of the half span of 10
    // V.
    BOARD_AI_CHANNEL_PROP onlyInput = Range(-10, 10);
    EXPECT_EQ(airangechecks::TestOffsetLimits(p, onlyInput, stored), WARNING_AI_RANGE_INPUT_OFFSET_ADJUSTED);
    EXPECT_EQ(stored.InputOffset, 5.0f);
}

TEST(TestTotalOffset, FailsOutsideTheLimitsAndForARangeOfNoSpan)
{
    OffsetLimits limits;
    limits.MinTotalOffset = -50.0f;
    limits.MaxTotalOffset = 50.0f;
    BOARD_AI_CHANNEL_PROP settings = Range(-10, 10);
    settings.InputOffset = 4.0f;  // 40 %
    EXPECT_EQ(airangechecks::TestTotalOffset(limits, Range(-10, 10), settings), 0);
    // 6 V is 60 % of the half span, above 50. The answer is the output offset code even though the
    // range is centred and the input offset alone causes the excess.
    settings.InputOffset = 6.0f;
    EXPECT_EQ(airangechecks::TestTotalOffset(limits, Range(-10, 10), settings),
              WARNING_AI_RANGE_OUTPUT_OFFSET_ADJUSTED);
    // 0 .. 10 has an output offset of -100 %.
    settings.InputOffset = 0.0f;
    EXPECT_EQ(airangechecks::TestTotalOffset(limits, Range(0, 10), settings), WARNING_AI_RANGE_OUTPUT_OFFSET_ADJUSTED);

    // A range of no span passes the combined check and fails this one.
    BOARD_AI_CHANNEL_PROP flat = Range(3, 3);
    BOARD_AI_CHANNEL_PROP stored = flat;
    // Holds the difference between the two checks in place: a caller that asks CheckOffsetRanges
    // alone gets 0 for a range without span, even with default limits.
    EXPECT_EQ(airangechecks::CheckOffsetRanges(OffsetLimits(), flat, stored), 0);
    EXPECT_EQ(airangechecks::TestTotalOffset(OffsetLimits(), flat, stored), WARNING_AI_RANGE_OUTPUT_OFFSET_ADJUSTED);
}

// ---------------------------------------------------------------------------
// Amplifier limits

TEST(TestAmplifierLimits, MovesTheAmplifierRangeOntoItsLimits)
{
    // The limits apply to the larger magnitude of the two amplifier ends, here 2 V to 5 V, and are
    // given in different units so that both have to be converted.
    const Prop::Property limited = RangeProperty("V", {{10, -10}}, {{"AmplRangeMin", "2"}, {"AmplRangeMinUnit", "V"},
                                                                     {"AmplRangeMax", "5000"},
                                                                     {"AmplRangeMaxUnit", "mV"}});
    // The same attribute names without their unit attributes: the limits then keep their defaults,
    // so neither 2 nor 5 has an effect on the rows that use this property.
    const Prop::Property noUnits = RangeProperty("V", {{10, -10}}, {{"AmplRangeMin", "2"}, {"AmplRangeMax", "5"}});
    struct Case {
        const Prop::Property* property;
        float min, max;
        int32_t rc;
        float newMin, newMax;
    };
    // For -1 .. 1 the larger magnitude is 1, below 2, and both ends move. For 0 .. 1 the end at 0
    // stays and just the upper one moves to 2. For -1 .. 8 the 8 is cut to 5 and -1 is kept.
    const Case cases[] = {
        {&limited, -1, 1, WARNING_AI_RANGE_ADJUSTED, -2, 2},      // symmetric stays symmetric
        {&limited, 0, 1, WARNING_AI_RANGE_ADJUSTED, 0, 2},
        {&limited, -10, 10, WARNING_AI_RANGE_ADJUSTED, -5, 10},   // only the larger end (HWRangeMin on a tie)
        {&limited, -1, 8, WARNING_AI_RANGE_ADJUSTED, -1, 5},
        {&limited, -3, 3, 0, -3, 3},
        {&noUnits, -1, 1, 0, -1, 1},
        {&noUnits, -10, 10, 0, -10, 10},
    };
    for (const Case& c : cases) {
        BOARD_AI_CHANNEL_PROP stored = Range(-1, 1);
        stored.HWRangeMin = c.min;
        stored.HWRangeMax = c.max;
        // The logical range selects the element whose limits count; the values being tested and
        // changed are the amplifier ends in the stored record.
        EXPECT_EQ(airangechecks::TestAmplifierLimits(*c.property, Range(-1, 1), stored), c.rc) << c.min << ".." << c.max;
        EXPECT_FLOAT_EQ(stored.HWRangeMin, c.newMin) << c.min << ".." << c.max;
        EXPECT_FLOAT_EQ(stored.HWRangeMax, c.newMax) << c.min << ".." << c.max;
    }
}

// ---------------------------------------------------------------------------
// Amplifier range conversion

BOARD_AI_CHANNEL_PROP Channel(uint32_t mode, float min, float max, UnitCode unit)
{
    BOARD_AI_CHANNEL_PROP p = Range(min, max, unit);
    p.Mode = mode;
    return p;
}

class AmplifierRangeTest : public AiBoardModelTest {
protected:
    void SetUp() override
    {
        // This override hides the base class's SetUp, so it has to be called explicitly, before
        // the board is loaded. The name loaded next is the one the conversions find for board 0,
        // until a test loads another.
        AiBoardModelTest::SetUp();
        LoadBoard("", "ORVAN-3120-LV");
    }
};

TEST_F(AmplifierRangeTest, LogicalToAmplifierPerMode)
{
    struct Case {
        const char* what;
        BOARD_AI_CHANNEL_PROP p;
        int32_t rc;
        // ampl is the larger magnitude of the two amplifier ends plus the amplifier offset: 10 +
        // 0.5 = 10.5 for the voltage row, and 0.5 for -0.5 .. 0.25 V.
        float hwMin, hwMax, hwOffset, ampl;
    };
    BOARD_AI_CHANNEL_PROP voltage = Channel(1, -10, 10, UNIT_VOLT);
    voltage.InputOffset = 0.5f;
    // Resistance times current: 1000 Ohm * 1 mA = 1 V. The excitation must therefore be a current,
    // and the copy with a voltage below is refused.
    BOARD_AI_CHANNEL_PROP resistance = Channel(2, -1000, 1000, UNIT_OHM);
    resistance.Excitation = {1.0f, kMilliAmpere};
    BOARD_AI_CHANNEL_PROP resistanceUp = Channel(2, 0, 1, 0x30003);  // 0 .. 1 kOhm
    resistanceUp.Excitation = {1.0f, kMilliAmpere};
    BOARD_AI_CHANNEL_PROP resistanceVolt = resistance;
    resistanceVolt.Excitation = {1.0f, UNIT_VOLT};
    // 2 mV/V * 5 V = 10 mV at the amplifier. The input offset is scaled in the same way, 0.2 * 5 =
    // 1 mV, which makes the span 11 mV.
    BOARD_AI_CHANNEL_PROP bridge = Channel(5, -2, 2, UNIT_MV_PER_V);
    bridge.Excitation = {5.0f, UNIT_VOLT};
    bridge.InputOffset = 0.2f;
    // An excitation of 0 V is not an error: it counts as 1 V, so 2 mV/V becomes 2 mV instead of a
    // range of zero width.
    BOARD_AI_CHANNEL_PROP bridgeNoExcitation = bridge;
    bridgeNoExcitation.Excitation = {0.0f, UNIT_VOLT};
    bridgeNoExcitation.InputOffset = 0.0f;
    // On a current excitation the range unit is per mA: 2 mV/mA * 2 mA = 4 mV. Unit and excitation
    // have to be of the same kind, which the next record breaks.
    BOARD_AI_CHANNEL_PROP bridgeCurrent = Channel(5, -2, 2, UNIT_MV_PER_MA);
    bridgeCurrent.Excitation = {2.0f, kMilliAmpere};
    BOARD_AI_CHANNEL_PROP bridgeWrongUnit = Channel(5, -2, 2, UNIT_MV_PER_MA);
    bridgeWrongUnit.Excitation = {5.0f, UNIT_VOLT};
    // The shunt turns the current into a voltage, 20 mA * 50 Ohm = 1 V. With the marker for an
    // unused parameter in its place no voltage can be computed, and the range is refused.
    BOARD_AI_CHANNEL_PROP current = Channel(6, -20, 20, kMilliAmpere);
    current.ShuntResistance = {50.0f, UNIT_OHM};
    BOARD_AI_CHANNEL_PROP currentNoShunt = current;
    currentNoShunt.ShuntResistance = {MarkerFloat(KEYWORD_PARAM_NOT_USED), UNIT_KEYWORD};
    // The amplifier sees the deviation from the middle position: 0 % and 100 % at 5 V lie 50 % to
    // either side, which gives -2.5 V .. 2.5 V.
    BOARD_AI_CHANNEL_PROP potentiometer = Channel(8, 0, 100, UNIT_PERCENT);
    potentiometer.Excitation = {5.0f, UNIT_VOLT};
    const BOARD_AI_CHANNEL_PROP monitor = Channel(11, 0, 3.3f, UNIT_VOLT);

    const Case cases[] = {
        {"voltage", voltage, 0, -10, 10, 0.5f, 10.5f},
        {"calibration in mV", Channel(0, -500, 250, kMilliVolt), 0, -0.5f, 0.25f, 0, 0.5f},
        {"voltage in A", Channel(4, -1, 1, UNIT_AMPERE), ERROR_AI_RANGE_NOT_VALID, 0, 0, 0, 0},
        {"resistance", resistance, 0, -1, 1, 0, 1},
        {"resistance 0..1 kOhm", resistanceUp, 0, 0, 1, 0, 1},
        {"resistance with a voltage", resistanceVolt, ERROR_AI_EXCITATION_NOT_VALID, 0, 0, 0, 0},
        {"bridge", bridge, 0, -0.01f, 0.01f, 0.001f, 0.011f},
        {"bridge without excitation", bridgeNoExcitation, 0, -0.002f, 0.002f, 0, 0.002f},
        {"bridge on a current", bridgeCurrent, 0, -0.004f, 0.004f, 0, 0.004f},
        {"bridge, range unit of the other kind", bridgeWrongUnit, ERROR_AI_RANGE_NOT_VALID, 0, 0, 0, 0},
        {"current", current, 0, -1, 1, 0, 1},
        {"current without shunt", currentNoShunt, ERROR_AI_RANGE_NOT_VALID, 0, 0, 0, 0},
        {"potentiometer", potentiometer, 0, -2.5f, 2.5f, 0, 2.5f},
        {"volt monitor, factor 1", monitor, 0, 0, 3.3f, 0, 3.3f},
        {"charge", Channel(7, -1, 1, kPicoCoulomb), ERR_INTERNAL_ERROR, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        BOARD_AI_CHANNEL_PROP p = c.p;
        EXPECT_EQ(amplifierrange::LogicalRangeToAmplifierRange(0, 0, p), c.rc) << c.what;
        EXPECT_NEAR(p.HWRangeMin, c.hwMin, 1e-6) << c.what;
        EXPECT_NEAR(p.HWRangeMax, c.hwMax, 1e-6) << c.what;
        EXPECT_NEAR(p.HWInputOffset, c.hwOffset, 1e-6) << c.what;
        EXPECT_NEAR(p.AmplRange, c.ampl, 1e-6) << c.what;
    }

    // A symmetric resistance range is exactly symmetric on the amplifier.
    BOARD_AI_CHANNEL_PROP r = resistance;
    r.RangeMin = -999.9f;
    r.RangeMax = 999.9f;
    ASSERT_EQ(amplifierrange::LogicalRangeToAmplifierRange(0, 0, r), 0);
    // Compared exactly, not within a tolerance: 999.9 has no exact float value, and ends rounded
    // differently would make a symmetric range slightly lopsided.
    EXPECT_EQ(r.HWRangeMin, -r.HWRangeMax);

    // CAN changes nothing, not even the amplifier span.
    BOARD_AI_CHANNEL_PROP can = Channel(12, -1, 1, UNIT_VOLT);
    // Values that the conversion would not produce for -1 .. 1 V, so any write to these fields
    // would be noticed.
    can.HWRangeMax = 7.0f;
    can.AmplRange = 9.0f;
    EXPECT_EQ(amplifierrange::LogicalRangeToAmplifierRange(0, 0, can), 0);
    EXPECT_EQ(can.HWRangeMax, 7.0f);
    EXPECT_EQ(can.AmplRange, 9.0f);
}

TEST_F(AmplifierRangeTest, RoundTripsPerMode)
{
    BOARD_AI_CHANNEL_PROP resistance = Channel(2, 0, 2000, UNIT_OHM);
    resistance.Excitation = {0.5f, kMilliAmpere};
    BOARD_AI_CHANNEL_PROP bridge = Channel(5, -2, 1, UNIT_MV_PER_V);
    bridge.Excitation = {2.5f, UNIT_VOLT};
    BOARD_AI_CHANNEL_PROP bridgeCurrent = Channel(5, -20, 20, UNIT_MV_PER_MA);
    bridgeCurrent.Excitation = {4.0f, kMilliAmpere};
    // 0.1 kOhm is 100 Ohm, so the amplifier range is -2 V .. 1 V. The unequal ends, as in the
    // first bridge record, would expose a way back that swaps them.
    BOARD_AI_CHANNEL_PROP current = Channel(6, -0.02f, 0.01f, UNIT_AMPERE);
    current.ShuntResistance = {0.1f, 0x30003};
    BOARD_AI_CHANNEL_PROP potentiometer = Channel(8, 10, 90, UNIT_PERCENT);
    potentiometer.Excitation = {5.0f, UNIT_VOLT};
    const BOARD_AI_CHANNEL_PROP cases[] = {
        Channel(1, -5, 10, UNIT_VOLT), Channel(0, -100, 100, kMilliVolt), resistance, bridge, bridgeCurrent,
        current, potentiometer, Channel(11, 0, 3.3f, UNIT_VOLT),
    };
    for (const BOARD_AI_CHANNEL_PROP& c : cases) {
        BOARD_AI_CHANNEL_PROP p = c;
        ASSERT_EQ(amplifierrange::LogicalRangeToAmplifierRange(0, 0, p), 0) << "mode " << c.Mode;
        // Wipes out the logical range, so that the way back has to compute it from the amplifier
        // range and can't pass by leaving it alone.
        p.RangeMin = p.RangeMax = 12345.0f;
        ASSERT_EQ(amplifierrange::AmplifierRangeToLogicalRange(0, 0, p), 0) << "mode " << c.Mode;
        // The tolerance is relative with a small absolute part; without that part an end at 0
        // would have to match exactly.
        EXPECT_NEAR(p.RangeMin, c.RangeMin, 1e-4 * std::fabs(c.RangeMin) + 1e-6) << "mode " << c.Mode;
        EXPECT_NEAR(p.RangeMax, c.RangeMax, 1e-4 * std::fabs(c.RangeMax) + 1e-6) << "mode " << c.Mode;
        EXPECT_EQ(p.RangeUnit, c.RangeUnit) << "mode " << c.Mode;
    }
    // Modes without a way back.
    for (const uint32_t mode : {7u, 9u, 12u, 99u}) {
        BOARD_AI_CHANNEL_PROP p = Channel(mode, -1, 1, UNIT_VOLT);
        EXPECT_EQ(amplifierrange::AmplifierRangeToLogicalRange(0, 0, p), ERR_INTERNAL_ERROR) << mode;
    }
    BOARD_AI_CHANNEL_PROP rtdAdapter = Channel(34, 0, 100, UNIT_DEGREE_CELSIUS);
    EXPECT_EQ(amplifierrange::AmplifierRangeToLogicalRange(0, 0, rtdAdapter), ERR_FUNCTION_NOT_IMPLEMENTED);
}

TEST_F(AmplifierRangeTest, MonitorFactorsFollowTheBoardName)
{
    struct Case {
        const char* board;
        uint32_t mode;
        float factor;
    };
    // The name decides the factor, in any letter case and with a suffix allowed. In mode 11 3.3 V
    // / 3.3 gives 1 V; in mode 10 0.1 A * 10 Ohm = 1 V is multiplied by 50. Mode 6 on the same
    // board keeps the factor 1.
    const Case cases[] = {
        {"ORVAN-7402-MULTI", 11, 1.0f / 3.3f}, {"orvan-7402-multi-S1", 11, 1.0f / 3.3f},
        {"ORVAN-3120-LV", 11, 1.0f},          {"ORVAN-7402-MULTI", 10, 50.0f},
        {"ORVAN-7402-dSTG", 10, 1.0f},        {"ORVAN-7402-MULTI", 6, 1.0f},
    };
    for (const Case& c : cases) {
        LoadBoard("", c.board);
        BOARD_AI_CHANNEL_PROP p = Channel(c.mode, 0, 3.3f, UNIT_VOLT);
        if (c.mode != 11) {
            p = Channel(c.mode, -0.1f, 0.1f, UNIT_AMPERE);
            p.ShuntResistance = {10.0f, UNIT_OHM};
        }
        const float expected = (c.mode == 11 ? 3.3f : 1.0f) * c.factor;
        ASSERT_EQ(amplifierrange::LogicalRangeToAmplifierRange(0, 0, p), 0) << c.board << " " << c.mode;
        EXPECT_NEAR(p.HWRangeMax, expected, 1e-6) << c.board << " " << c.mode;
        ASSERT_EQ(amplifierrange::AmplifierRangeToLogicalRange(0, 0, p), 0) << c.board;
        EXPECT_NEAR(p.RangeMax, c.mode == 11 ? 3.3f : 0.1f, 1e-5) << c.board << " " << c.mode;
    }
    // A board name that cannot be read.
    BoardCount = 0;
    for (const uint32_t mode : {6u, 10u, 11u}) {
        BOARD_AI_CHANNEL_PROP p = Channel(mode, -1, 1, mode == 11 ? UNIT_VOLT : UNIT_AMPERE);
        p.ShuntResistance = {10.0f, UNIT_OHM};
        EXPECT_EQ(amplifierrange::LogicalRangeToAmplifierRange(0, 0, p), ERR_INTERNAL_ERROR) << mode;
        EXPECT_EQ(amplifierrange::AmplifierRangeToLogicalRange(0, 0, p), ERR_INTERNAL_ERROR) << mode;
    }
}

TEST_F(AmplifierRangeTest, SensorAdaptersWithAndWithoutTheirData)
{
    amplifierrange::ZnxAdapter acc{.type = 5, .physMin = Scalar(-5, UNIT_VOLT), .physMax = Scalar(5, UNIT_VOLT)};
    // The type 5 adapter covers -10 V .. 10 V and delivers -5 V .. 5 V, so a logical 10 becomes 10
    // * 5 / 10 = 5. A range beyond the adapter's limit is scaled, not cut (20 gives 10), and the
    // -10 row, whose ends are reversed, stays reversed.
    const std::pair<float, float> accCases[] = {{10, 5}, {20, 10}, {-10, -5}, {4, 2}};
    for (const auto& [logical, amplifier] : accCases) {
        BOARD_AI_CHANNEL_PROP p = Channel(16, -logical, logical, UNIT_VOLT);
        ASSERT_EQ(amplifierrange::LogicalZNXVoltageToAmplifierRange(p, &acc), 0) << logical;
        EXPECT_FLOAT_EQ(p.HWRangeMax, amplifier) << logical;
        EXPECT_FLOAT_EQ(p.HWRangeMin, -amplifier) << logical;
        // And back onto the limit side, in volts.
        p.RangeUnit = kMilliVolt;
        ASSERT_EQ(amplifierrange::AmplifierToLocicalZNXVoltage(p, &acc), 0);
        EXPECT_FLOAT_EQ(p.RangeMax, logical);
        EXPECT_EQ(p.RangeUnit, UNIT_VOLT);
    }
    // 25000 pC give 1 V with a 2 V output, so full scale is 50000 pC: 25000 / 50000 * 2 = 1.
    amplifierrange::ZnxAdapter charge{.type = 12, .physMin = Scalar(-2, UNIT_VOLT), .physMax = Scalar(2, UNIT_VOLT)};
    BOARD_AI_CHANNEL_PROP c = Channel(21, -25000, 25000, kPicoCoulomb);
    ASSERT_EQ(amplifierrange::LogicalZNXChargeToAmplifierRange(c, &charge), 0);
    EXPECT_FLOAT_EQ(c.HWRangeMax, 1.0f);
    // An adapter of the wrong type is refused by both functions, and a null adapter gets the same
    // answer on the way back.
    EXPECT_EQ(amplifierrange::LogicalZNXChargeToAmplifierRange(c, &acc), ERROR_AI_MODE_NOT_VALID);
    EXPECT_EQ(amplifierrange::LogicalZNXVoltageToAmplifierRange(c, &charge), ERROR_AI_MODE_NOT_VALID);
    EXPECT_EQ(amplifierrange::AmplifierToLocicalZNXVoltage(c, nullptr), ERROR_AI_MODE_NOT_VALID);

    // Without adapter data (none on this build) the adapter modes warn.
    for (const uint32_t mode : {16u, 21u, 34u}) {
        BOARD_AI_CHANNEL_PROP p = Channel(mode, -1, 1, UNIT_VOLT);
        EXPECT_EQ(amplifierrange::LogicalRangeToAmplifierRange(0, 0, p), WARNING_AI_MODE_ZNX_NO_ZNX_DATA) << mode;
    }
}

TEST(ZNXTypes, ModesLimitsAndKinds)
{
    // The type next to a mode's own is refused too, even where it belongs to another mode: 11 fits
    // mode 35 but not mode 34.
    const std::pair<uint32_t, int> pairs[] = {{13, 2}, {15, 4}, {16, 5}, {20, 9}, {21, 12}, {24, 15},
                                              {25, 24}, {26, 16}, {33, 23}, {34, 10}, {35, 11}};
    for (const auto& [mode, type] : pairs) {
        EXPECT_TRUE(amplifierrange::ZNXTypeMatchesMode(mode, type)) << mode;
        EXPECT_FALSE(amplifierrange::ZNXTypeMatchesMode(mode, type + 1)) << mode;
    }
    EXPECT_FALSE(amplifierrange::ZNXTypeMatchesMode(1, 5));
    EXPECT_FALSE(amplifierrange::ZNXTypeMatchesMode(36, 5));

    // Shared by the rows, so the result must be asserted before the values are compared; after a
    // failed call they could still hold the previous row's limits.
    Scalar lower, upper;
    const std::tuple<int, Scalar, Scalar> limits[] = {
        {5, Scalar(-10, UNIT_VOLT), Scalar(10, UNIT_VOLT)},
        {9, Scalar(-200, UNIT_VOLT), Scalar(200, UNIT_VOLT)},
        {10, Scalar(0, UNIT_OHM), Scalar(6000, UNIT_OHM)},
        {11, Scalar(0, UNIT_OHM), Scalar(4000, UNIT_OHM)},
        {13, Scalar(-50000, kPicoCoulomb), Scalar(50000, kPicoCoulomb)},
        {24, Scalar(-100000, kPicoCoulomb), Scalar(100000, kPicoCoulomb)},
    };
    for (const auto& [type, low, high] : limits) {
        ASSERT_TRUE(amplifierrange::ZNXTypeLimits(type, &lower, &upper)) << type;
        EXPECT_EQ(lower, low) << type;
        EXPECT_EQ(upper, high) << type;
    }
    // Types 2, 4, 16 and 23 do match a mode above but have no limits, so callers have to check
    // this result even after a successful match.
    for (const int type : {2, 4, 16, 23, 25})
        EXPECT_FALSE(amplifierrange::ZNXTypeLimits(type, &lower, &upper)) << type;
}

} // namespace
