// The characteristic tables of thermocouple and RTD channels: finding and
// reading a channel's table in the board's property document, fitting,
// cutting and resampling tables, the RTD helpers and the FPGA table write.

#include "LinearisationTables.h"

#include "AmplifierRange.h"

#include "ApiErrorCodes.h"
#include "ChannelPropSupport.h"

#include "../../../../tests/unit_support/backend_scope.h"
#include "../../../tests/ai_board_model.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <tuple>
#include <vector>

namespace {

// Tables in these tests carry degrees Celsius and millivolts unless a test passes other units, so
// an expectation in volts also checks the unit conversion.
constexpr UnitCode kDegC = UNIT_DEGREE_CELSIUS;
constexpr UnitCode kMilliVolt = 0x11003;

// Each pair is physical value first, measured value second. Every point carries its own units, and
// namedValues stays empty, so tables built here have no node attributes such as "Res0".
lintable_t Table(std::initializer_list<std::pair<float, float>> points, UnitCode phy = kDegC,
                 UnitCode val = kMilliVolt)
{
    lintable_t table;
    for (const auto& [p, v] : points)
        table.points.push_back({{p, phy}, {v, val}});
    return table;
}

// Drops the units so that whole tables compare as plain number pairs. A test that cares about
// units has to check them on the points themselves.
std::vector<std::pair<float, float>> Points(const lintable_t& table)
{
    std::vector<std::pair<float, float>> out;
    for (const LinTablePoint& p : table.points)
        out.emplace_back(p.PhyVal.Val, p.Val.Val);
    return out;
}

// The path starts as "x" in both loops, which shows that the function replaces the string on
// success and empties it on refusal instead of leaving the old text. Indices 1 and 2 share one
// node.
TEST(LinTablePath, NamesTheTableNodeOfEachIndex)
{
    const std::pair<uint32_t, const char*> cases[] = {
        {1, "Variable/LinearizationTables/PTX"},   {2, "Variable/LinearizationTables/PTX"},
        {3, "Variable/LinearizationTables/PT_TEST"}, {4, "Variable/LinearizationTables/TC_K"},
        {9, "Variable/LinearizationTables/TC_R"},  {14, "Variable/LinearizationTables/TC_U"},
    };
    for (const auto& [index, expected] : cases) {
        std::string path = "x";
        EXPECT_EQ(LinTablePath(index, path), 0) << index;
        EXPECT_EQ(path, expected) << index;
    }
    // 0 and 15 are the neighbours of the lowest and highest accepted index, 1 and 14.
    for (const uint32_t index : {0u, 15u, 0x7FFFFC00u}) {
        std::string path = "x";
        EXPECT_EQ(LinTablePath(index, path), ERR_TARGET_UNKNOWN) << index;
        EXPECT_TRUE(path.empty());
    }
}

// ---------------------------------------------------------------------------
// Fit, cut, resample

TEST(FitLinTableValRange, RescalesTheMeasuredValuesInTheirOwnUnit)
{
    // The measured span 0 .. 4 is mapped linearly onto -1 V .. 1 V, which is -1000 .. 1000 in the
    // table's millivolts. The middle value 2 therefore lands on -1000 + 2 * 2000 / 4 = 0. The
    // physical values do not move.
    lintable_t table = Table({{0, 0}, {10, 2}, {20, 4}});
    const VALUEUNIT range[2] = {{-1.0f, UNIT_VOLT}, {1.0f, UNIT_VOLT}};
    ASSERT_EQ(FitLinTableValRange(table, range), 0);
    EXPECT_THAT(Points(table), testing::ElementsAre(std::pair(0.0f, -1000.0f), std::pair(10.0f, 0.0f),
                                                    std::pair(20.0f, 1000.0f)));
    EXPECT_EQ(table.points[0].Val.Unit, kMilliVolt);

    // Already on the range: unchanged.
    lintable_t same = Table({{0, -1000}, {10, 1000}});
    EXPECT_EQ(FitLinTableValRange(same, range), 0);
    EXPECT_THAT(Points(same), testing::ElementsAre(std::pair(0.0f, -1000.0f), std::pair(10.0f, 1000.0f)));

    // Equal first and last values give a measured span of zero, so no scale factor exists. A
    // single point fails for the same reason.
    lintable_t flat = Table({{0, 3}, {10, 3}});
    EXPECT_EQ(FitLinTableValRange(flat, range), ERR_INTERNAL_ERROR);
    lintable_t single = Table({{0, 3}});
    EXPECT_EQ(FitLinTableValRange(single, range), ERR_INTERNAL_ERROR);
}

// The cut table begins and ends exactly on the range limits, with the original points between
// them. The slope here is 0.1 per degree, so the limits 5 and 15 read 0.5 and 1.5. For 12 .. 14 no
// table point lies inside, and the result is just the two interpolated ends.
TEST(CutLinTable, KeepsThePointsInsideAndInterpolatesTheEnds)
{
    const lintable_t in = Table({{0, 0}, {10, 1}, {20, 2}});
    struct Case {
        float low, high;
        std::vector<std::pair<float, float>> expected;
    };
    const Case cases[] = {
        {5, 15, {{5, 0.5f}, {10, 1}, {15, 1.5f}}},
        {0, 20, {{0, 0}, {10, 1}, {20, 2}}},
        // Beyond the table the first and last segment carry on.
        {-10, 30, {{-10, -1}, {0, 0}, {10, 1}, {20, 2}, {30, 3}}},
        {12, 14, {{12, 1.2f}, {14, 1.4f}}},
    };
    for (const Case& c : cases) {
        // The output starts with a point that belongs to no case; the size check fails if the
        // function appends to old content instead of replacing it.
        lintable_t out = Table({{99, 99}});
        const VALUEUNIT range[2] = {{c.low, kDegC}, {c.high, kDegC}};
        ASSERT_EQ(CutLinTable(out, in, range), 0) << c.low << ".." << c.high;
        ASSERT_EQ(out.points.size(), c.expected.size()) << c.low << ".." << c.high;
        for (size_t i = 0; i < c.expected.size(); ++i) {
            EXPECT_FLOAT_EQ(out.points[i].PhyVal.Val, c.expected[i].first) << c.low << " point " << i;
            EXPECT_NEAR(out.points[i].Val.Val, c.expected[i].second, 1e-5) << c.low << " point " << i;
        }
    }
}

TEST(CutLinTable, RefusesTablesThatGiveNoLine)
{
    lintable_t out;
    const VALUEUNIT range[2] = {{5, kDegC}, {15, kDegC}};
    // One point has no segment, so neither end of the range can be interpolated.
    EXPECT_EQ(CutLinTable(out, Table({{0, 0}}), range), ERR_INTERNAL_ERROR);
    // Below the table the lower end lies on the line through the first two
    // points, which share one temperature; the same above it.
    const VALUEUNIT wide[2] = {{-5, kDegC}, {15, kDegC}};
    // The lower limit -5 needs the slope between (0, 0) and (0, 1), whose temperature difference
    // is zero.
    EXPECT_EQ(CutLinTable(out, Table({{0, 0}, {0, 1}, {20, 2}}), wide), ERR_INTERNAL_ERROR);
    const VALUEUNIT high[2] = {{5, kDegC}, {25, kDegC}};
    // The lower limit 5 still works, as 0.25 on the first segment, and both points at 20 are taken
    // over. The upper limit 25 then needs the slope between those two points, which does not
    // exist. That makes the three points left in the output, so a caller must look at the return
    // code and not at whether the table is filled.
    EXPECT_EQ(CutLinTable(out, Table({{0, 0}, {20, 1}, {20, 2}}), high), ERR_INTERNAL_ERROR);
    // The points up to the failure stay in the output.
    EXPECT_EQ(out.points.size(), 3u);
}

// The count passed in is the number of intervals, hence 129 points for 128. The grid is even in
// the measured value and not in temperature: the step is 2 / 128 = 0.015625, and the temperature
// for each step is interpolated on the input table.
TEST(ResampleLinTable, GivesNPlusOnePointsEquidistantInTheMeasuredValue)
{
    const lintable_t in = Table({{0, 0}, {10, 1}, {30, 2}});
    lintable_t out;
    ASSERT_EQ(ResampleLinTable(out, in, 128), 0);
    ASSERT_EQ(out.points.size(), 129u);
    EXPECT_FLOAT_EQ(out.points.front().Val.Val, 0.0f);
    EXPECT_FLOAT_EQ(out.points.back().Val.Val, 2.0f);
    EXPECT_FLOAT_EQ(out.points.front().PhyVal.Val, 0.0f);
    EXPECT_FLOAT_EQ(out.points.back().PhyVal.Val, 30.0f);
    // Val 1 (point 64) is a table point; Val 1.5 (point 96) lies half way
    // on the second segment.
    EXPECT_FLOAT_EQ(out.points[64].PhyVal.Val, 10.0f);
    EXPECT_FLOAT_EQ(out.points[96].PhyVal.Val, 20.0f);
    EXPECT_EQ(out.points[96].PhyVal.Unit, kDegC);
    EXPECT_EQ(out.points[96].Val.Unit, kMilliVolt);

    // Too few points are reported as a bad parameter, while a table with two points but no
    // measured span is an internal error.
    EXPECT_EQ(ResampleLinTable(out, Table({{0, 0}}), 128), ERR_PARAM_INVALID);
    EXPECT_EQ(ResampleLinTable(out, Table({{0, 1}, {10, 1}}), 128), ERR_INTERNAL_ERROR);
}

// ---------------------------------------------------------------------------
// Tables of the property document

constexpr const char* kTables = R"(<Variable><LinearizationTables>
  <TC_K PhyValUnit="degC" ValUnit="mV" Name=" type k ">
    <Entry PhyVal="0" Val="0"/><Comment/><Entry PhyVal="10" Val="0.397"/><Entry PhyVal="20" Val="0.798"/>
  </TC_K>
  <TC_J PhyValUnit="degC" Name="j"><Entry PhyVal="0" Val="0"/></TC_J>
  <TC_T PhyValUnit="degC" ValUnit="furlong"><Entry PhyVal="0" Val="0"/></TC_T>
  <TC_E PhyValUnit="degC" ValUnit="mV"/>
  <TC_N PhyValUnit="degC" ValUnit="mV"><Entry PhyVal="0" Val="0"/><Entry PhyVal="10"/></TC_N>
  <TC_R PhyValUnit="degC" ValUnit="mV"><Entry PhyVal="0" Val="0"/><Entry/></TC_R>
  <TC_S PhyValUnit="degC" ValUnit="mV"><Entry PhyVal="0" Val="zero"/></TC_S>
  <PTX PhyValUnit="degC" ValUnit="Ohm" Res0="100 Ohm">
    <Entry PhyVal="-200" Val="18.52"/><Entry PhyVal="0" Val="100"/><Entry PhyVal="100" Val="138.51"/>
    <Entry PhyVal="850" Val="390.48"/>
  </PTX>
  <PT_TEST PhyValUnit="degC" ValUnit="Ohm" Res0="100 Ohm">
    <Entry PhyVal="-100" Val="0"/><Entry PhyVal="0" Val="100"/><Entry PhyVal="100" Val="228"/>
    <Entry PhyVal="200" Val="356"/>
  </PT_TEST>
</LinearizationTables></Variable>)";

// Loads the tables above as the board's property document, so each test picks one by its index.
// The tables from TC_J to TC_S are each broken in a different way; TC_K, PTX and PT_TEST are
// complete.
class LinTableDocumentTest : public AiBoardModelTest {
protected:
    void SetUp() override
    {
        AiBoardModelTest::SetUp();
        LoadBoard(kTables);
    }

    // Just the table index is set and the rest is value-initialised, so range, offset, excitation
    // and sensor resistance start at zero until a test fills them in.
    static BOARD_AI_CHANNEL_PROP WithTable(uint32_t index)
    {
        BOARD_AI_CHANNEL_PROP p{};
        p.LinearisationTable = index;
        return p;
    }
};

// Points and attributes are treated differently in a table that already has content: the old point
// disappears, whereas attributes are merged, so "Name" is overwritten and "Kept" survives.
// Attribute text is trimmed, " type k " becoming "type k", and the Comment element between the
// entries is skipped.
TEST_F(LinTableDocumentTest, ReadsTheEntriesAndTheNodeAttributes)
{
    lintable_t table;
    table.points.push_back({{1, 1}, {1, 1}});
    table.namedValues["Name"] = "old";
    table.namedValues["Kept"] = "yes";
    ASSERT_EQ(OrvanLinearization::TableBaseLinearization::FillLinTableFromXML(WithTable(4), 0, table), 0);
    EXPECT_THAT(Points(table), testing::ElementsAre(std::pair(0.0f, 0.0f), std::pair(10.0f, 0.397f),
                                                    std::pair(20.0f, 0.798f)));
    EXPECT_EQ(table.points[1].PhyVal.Unit, kDegC);
    EXPECT_EQ(table.points[1].Val.Unit, kMilliVolt);
    EXPECT_EQ(table.namedValues["Name"], "type k");
    EXPECT_EQ(table.namedValues["Kept"], "yes");
    EXPECT_EQ(table.namedValues["ValUnit"], "mV");

    // "none" reads the PTX table like "ptx".
    lintable_t none, ptx;
    ASSERT_EQ(OrvanLinearization::TableBaseLinearization::FillLinTableFromXML(WithTable(1), 0, none), 0);
    ASSERT_EQ(OrvanLinearization::TableBaseLinearization::FillLinTableFromXML(WithTable(2), 0, ptx), 0);
    EXPECT_EQ(Points(none), Points(ptx));
    EXPECT_EQ(none.points.size(), 4u);
}

TEST_F(LinTableDocumentTest, RefusesBrokenTables)
{
    struct Case {
        uint32_t index;
        int32_t rc;
        size_t points;  // read before the refusal
    };
    const Case cases[] = {
        {5, ERR_INTERNAL_ERROR, 0},   // TC_J: no "ValUnit"
        {6, ERR_INTERNAL_ERROR, 0},   // TC_T: unknown unit
        {7, ERR_INTERNAL_ERROR, 0},   // TC_E: no entries
        {8, ERR_TARGET_UNKNOWN, 1},   // TC_N: an entry without "Val"
        {9, ERR_INTERNAL_ERROR, 1},   // TC_R: an entry without attributes
        {10, ERR_TARGET_UNKNOWN, 0},  // TC_S: a value that is no number
        {11, ERR_TARGET_UNKNOWN, 0},  // TC_B: no such node
        {0, ERR_TARGET_UNKNOWN, 0},   // no table index
    };
    // A refused read does not roll back. Entries before the broken one stay in the table, as the
    // count of 1 for TC_N and TC_R shows.
    for (const Case& c : cases) {
        lintable_t table;
        EXPECT_EQ(OrvanLinearization::TableBaseLinearization::FillLinTableFromXML(WithTable(c.index), 0, table), c.rc)
            << c.index;
        EXPECT_EQ(table.points.size(), c.points) << c.index;
    }
    // The node's attributes are stored even when the read is refused for the missing unit, so
    // "Name" is there after the error.
    lintable_t table;
    OrvanLinearization::TableBaseLinearization::FillLinTableFromXML(WithTable(5), 0, table);
    EXPECT_EQ(table.namedValues["Name"], "j");
    // Uses count because operator[] would insert the missing key and hide its absence.
    EXPECT_EQ(table.namedValues.count("ValUnit"), 0u);
}

TEST_F(LinTableDocumentTest, RtdResistanceRangeOfATemperatureRange)
{
    // The offset is added to both temperatures before the lookup. The upper one becomes 40 + 10 =
    // 50, half way between 0 and 100 degrees, which gives 100 + 38.51 / 2 = 119.255 Ohm. The lower
    // one becomes -240 and takes the first entry's 18.52.
    BOARD_AI_CHANNEL_PROP p = WithTable(2);
    p.RangeMin = -250.0f;  // below the table's -200: the first entry's value
    p.RangeMax = 40.0f;
    p.InputOffset = 10.0f;
    double low = 0, high = 0;
    VALUEUNIT res0{};
    ASSERT_EQ(GetRTDResistanceRange(p, 0, &low, &high, &res0), 0);
    EXPECT_DOUBLE_EQ(low, 18.52);
    EXPECT_NEAR(high, 100.0 + 38.51 * 0.5, 1e-9);
    EXPECT_FLOAT_EQ(res0.Val, 100.0f);
    EXPECT_EQ(res0.Unit, UNIT_OHM);

    // A temperature above every entry leaves its output alone.
    p.RangeMax = 900.0f;
    p.InputOffset = 0.0f;
    // The call succeeds although 900 degrees lies above the last entry at 850, and the output
    // keeps its old value. A caller has to preset the outputs to notice this. The last argument
    // may be null when the table's nominal resistance is not wanted.
    high = -1.0;
    ASSERT_EQ(GetRTDResistanceRange(p, 0, &low, &high, nullptr), 0);
    EXPECT_EQ(high, -1.0);

    EXPECT_EQ(GetRTDResistanceRange(WithTable(4), 0, &low, &high, nullptr), ERR_TARGET_UNKNOWN);  // no "Res0"
}

// The reverse of the range lookup: the resistance is divided by the ratio of sensor to table
// nominal resistance, here 1000 / 100 = 10, and the offset is subtracted at the end instead of
// added. So 1192.55 Ohm becomes 119.255, which is 50 degrees, less 1 gives 49. The high resistance
// and the high output come first in the argument list.
TEST_F(LinTableDocumentTest, RtdTemperatureOfAResistanceScaledToTheTable)
{
    BOARD_AI_CHANNEL_PROP p = WithTable(2);
    p.SensorRes0 = {1.0f, 0x30003};  // 1 kOhm sensor on the 100 Ohm table
    p.InputOffset = 1.0f;
    double tHigh = 0, tLow = 0;
    // 1385.1 Ohm is the table's 138.51 (within 1e-4); 1192.55 lies half way.
    ASSERT_EQ(RTDResistanceToTemperature(p, 0, 1385.1, 1192.55, &tHigh, &tLow), 0);
    EXPECT_NEAR(tHigh, 99.0, 1e-4);
    EXPECT_NEAR(tLow, 49.0, 1e-3);

    // 5000 Ohm scales to 500, above the table's last value 390.48, so the high output is left
    // alone while the call still succeeds. The low one is converted as usual: 1000 Ohm is 0
    // degrees, less the offset.
    tHigh = -7.0;
    ASSERT_EQ(RTDResistanceToTemperature(p, 0, 5000.0, 1000.0, &tHigh, &tLow), 0);
    EXPECT_EQ(tHigh, -7.0);
    EXPECT_NEAR(tLow, -1.0, 1e-4);
}

// The resistance range is split into 128 steps of 1 Ohm, and entry k holds grid point (k + 64)
// modulo 128. Entry 0 is thus 164 Ohm or 50 degrees, and entry 64 is 100 Ohm or 0 degrees. The end
// of the range, 228 Ohm, gets no entry.
TEST_F(LinTableDocumentTest, RtdFpgaTableIsRotatedByHalfItsLength)
{
    // PT_TEST: 0 .. 100 degrees are 100 .. 228 Ohm, one degree per 1.28 Ohm.
    BOARD_AI_CHANNEL_PROP p = WithTable(3);
    p.RangeMin = 0.0f;
    p.RangeMax = 100.0f;
    int32_t points[kLinTablePoints] = {};
    ASSERT_EQ(BuildRTDLinTable(p, 0, 100.0, 228.0, points), 0);
    // Expected entry for a temperature: the distance from the middle of the range, 50 degrees,
    // divided by the half span and scaled to full scale. 0 degrees gives minus full scale and 50
    // gives 0.
    const auto code = [](double t) { return (t + 50.0 - 100.0) / (50.0 / kLinTableFullScale); };
    // Entry 0 is the middle of the resistance range, entry 64 its start,
    // entry 127 the grid point just below the middle.
    EXPECT_EQ(points[0], 0);
    EXPECT_NEAR(points[64], -kLinTableFullScale, 1.0);
    EXPECT_NEAR(points[127], code(63 * 100.0 / 128.0), 1.0);
    EXPECT_NEAR(points[63], code(127 * 100.0 / 128.0), 1.0);
    // Entries 0 to 63 cover the upper half of the range in rising order; the jump down to the
    // start of the range comes at entry 64.
    for (int k = 1; k < 64; ++k)
        EXPECT_GT(points[k], points[k - 1]) << k;

    EXPECT_EQ(BuildRTDLinTable(WithTable(4), 0, 100.0, 228.0, points), ERR_TARGET_UNKNOWN);  // no "Res0"
    EXPECT_EQ(BuildRTDLinTable(p, 0, 100.0, 228.0, nullptr), ERR_PARAM_INVALID);
    // An empty temperature range has no scale.
    p.RangeMin = p.RangeMax;
    EXPECT_EQ(BuildRTDLinTable(p, 0, 100.0, 228.0, points), ERR_INTERNAL_ERROR);
}

// The range is cut out of the characteristic, converted from millivolts to volts for the amplifier
// fields, and returned resampled to 129 points. A missing adapter is no failure here: the warning
// code comes with a usable result.
TEST_F(LinTableDocumentTest, ThermocoupleAdapterRangeFromTheCutTable)
{
    // ZNX-BR-TH-K on the TC_K table: 0 .. 20 degrees are 0 .. 0.798 mV.
    BOARD_AI_CHANNEL_PROP p = WithTable(4);
    p.Mode = 13;
    p.RangeMin = 0.0f;
    p.RangeMax = 20.0f;
    p.RangeUnit = kDegC;
    lintable_t table;
    // Without adapter data the table is used as it is, with the warning.
    EXPECT_EQ(amplifierrange::LogicalTempZNXTermToAmplifierRange(0, p, nullptr, &table),
              WARNING_AI_MODE_ZNX_NO_ZNX_DATA);
    EXPECT_FLOAT_EQ(p.HWRangeMin, 0.0f);
    EXPECT_FLOAT_EQ(p.HWRangeMax, 0.000798f);
    EXPECT_EQ(p.HWInputOffset, 0.0f);
    EXPECT_EQ(table.points.size(), 129u);

    // The offset moves the cut: 5 .. 15 degrees.
    p.RangeMax = 10.0f;
    p.InputOffset = 5.0f;
    ASSERT_EQ(amplifierrange::LogicalTempZNXTermToAmplifierRange(0, p, nullptr, nullptr),
              WARNING_AI_MODE_ZNX_NO_ZNX_DATA);
    // 5 degrees is half of 0.397 mV, and 15 degrees is the mean of 0.397 and 0.798 mV, 0.5975 mV.
    EXPECT_NEAR(p.HWRangeMin, 0.0001985e0, 1e-9);
    EXPECT_NEAR(p.HWRangeMax, 0.0005975e0, 1e-9);

    // An adapter's output range replaces the table's values.
    const amplifierrange::ZnxAdapter adapter{.type = 2, .physMin = Scalar(0, UNIT_VOLT), .physMax = Scalar(2, UNIT_VOLT)};
    p.RangeMax = 20.0f;
    p.InputOffset = 0.0f;
    ASSERT_EQ(amplifierrange::LogicalTempZNXTermToAmplifierRange(0, p, &adapter, nullptr), 0);
    EXPECT_FLOAT_EQ(p.HWRangeMin, 0.0f);
    EXPECT_FLOAT_EQ(p.HWRangeMax, 2.0f);
    // The way back is unsupported even for an adapter that the forward direction accepts. Without
    // an adapter it is an invalid mode, unlike the warning of the forward direction.
    EXPECT_EQ(amplifierrange::AmplifierToLocicalTempZNXTerm(0, p, &adapter), ERR_FUNCTION_NOT_IMPLEMENTED);

    const amplifierrange::ZnxAdapter voltage{.type = 5, .physMin = Scalar(-5, UNIT_VOLT), .physMax = Scalar(5, UNIT_VOLT)};
    EXPECT_EQ(amplifierrange::LogicalTempZNXTermToAmplifierRange(0, p, &voltage, nullptr), ERROR_AI_MODE_NOT_VALID);
    EXPECT_EQ(amplifierrange::AmplifierToLocicalTempZNXTerm(0, p, nullptr), ERROR_AI_MODE_NOT_VALID);
    // A channel whose table is broken.
    p.LinearisationTable = 5;
    // Index 5 is TC_J, which has no "ValUnit". The table's read error reaches the caller even
    // though the adapter itself is accepted.
    EXPECT_EQ(amplifierrange::LogicalTempZNXTermToAmplifierRange(0, p, &adapter, nullptr), ERR_INTERNAL_ERROR);
}

TEST_F(LinTableDocumentTest, RtdRangeOnTheAmplifierAndBackForASensorOfAnotherRes0)
{
    // A 1 kOhm sensor on the 100 Ohm table, 1 mA: 0 .. 100 degrees are
    // 1000 .. 1385.1 Ohm, 1 .. 1.3851 V.
    BOARD_AI_CHANNEL_PROP p = WithTable(2);
    p.Mode = 3;
    p.RangeMin = 0.0f;
    p.RangeMax = 100.0f;
    p.RangeUnit = UNIT_DEGREE_CELSIUS;
    p.Excitation = {1.0f, 0x21003};
    p.SensorRes0 = {1000.0f, UNIT_OHM};
    ASSERT_EQ(amplifierrange::LogicalRangeToAmplifierRange(0, 0, p), 0);
    EXPECT_NEAR(p.HWRangeMin, 1.0f, 1e-5);
    EXPECT_NEAR(p.HWRangeMax, 1.3851f, 1e-5);
    EXPECT_EQ(p.HWInputOffset, 0.0f);
    // Overwrites the logical range so that the values checked below can come just from converting
    // HWRangeMin and HWRangeMax back. Both directions scale by 1000 / 100 = 10, so the round trip
    // ends where it began.
    p.RangeMin = p.RangeMax = -1.0f;
    ASSERT_EQ(amplifierrange::AmplifierRangeToLogicalRange(0, 0, p), 0);
    EXPECT_NEAR(p.RangeMin, 0.0f, 1e-3);
    EXPECT_NEAR(p.RangeMax, 100.0f, 1e-3);

    // The excitation has to be a current, because the amplifier voltage is resistance times
    // current; a value in volts is refused.
    p.Excitation = {1.0f, UNIT_VOLT};
    EXPECT_EQ(amplifierrange::LogicalRangeToAmplifierRange(0, 0, p), ERROR_AI_EXCITATION_NOT_VALID);
}

// The channel's own excitation stays zero here, so the current follows from the adapter: 7.5 V /
// 6000 Ohm = 1.25 mA. At 0 degrees 100 Ohm then give 0.125 V, and at 100 degrees 138.51 Ohm give
// about 0.173 V.
TEST_F(LinTableDocumentTest, RtdAdapterRangeFromItsResistanceSpan)
{
    // An adapter of 0 .. 7.5 V at 1.25 mA spans its 0 .. 6000 Ohm limits.
    BOARD_AI_CHANNEL_PROP p = WithTable(2);
    p.Mode = 34;
    p.RangeMin = 0.0f;
    p.RangeMax = 100.0f;
    p.RangeUnit = UNIT_DEGREE_CELSIUS;
    p.SensorRes0 = {100.0f, UNIT_OHM};
    const amplifierrange::ZnxAdapter adapter{.type = 10, .physMin = Scalar(0, UNIT_VOLT),
                                             .physMax = Scalar(7.5f, UNIT_VOLT)};
    lintable_t table;
    ASSERT_EQ(amplifierrange::LogicalTempZNXRTDToAmplifierRange(0, p, &adapter, &table), 0);
    EXPECT_NEAR(p.HWRangeMin, 100.0f * 0.00125f, 1e-6);
    EXPECT_NEAR(p.HWRangeMax, 138.51f * 0.00125f, 1e-6);
    EXPECT_EQ(table.points.size(), 129u);
    // A 1 kOhm sensor: ten times the resistance.
    p.SensorRes0 = {1.0f, 0x30003};
    ASSERT_EQ(amplifierrange::LogicalTempZNXRTDToAmplifierRange(0, p, &adapter, nullptr), 0);
    EXPECT_NEAR(p.HWRangeMax, 1385.1f * 0.00125f, 1e-5);

    const amplifierrange::ZnxAdapter voltage{.type = 5, .physMin = Scalar(-5, UNIT_VOLT), .physMax = Scalar(5, UNIT_VOLT)};
    EXPECT_EQ(amplifierrange::LogicalTempZNXRTDToAmplifierRange(0, p, &voltage, nullptr), ERROR_AI_MODE_NOT_VALID);
    EXPECT_EQ(amplifierrange::LogicalTempZNXRTDToAmplifierRange(0, p, nullptr, nullptr),
              WARNING_AI_MODE_ZNX_NO_ZNX_DATA);
    // Without a sensor resistance there is nothing to scale to.
    p.SensorRes0 = {MarkerFloat(KEYWORD_PARAM_NOT_USED), UNIT_KEYWORD};
    EXPECT_EQ(amplifierrange::LogicalTempZNXRTDToAmplifierRange(0, p, &adapter, nullptr), ERR_INTERNAL_ERROR);
}

// ---------------------------------------------------------------------------
// The FPGA table write

namespace lin_writes {
// The backend's callbacks capture nothing, so their record and settings live at namespace scope.
// They outlast a single test, and the fixture has to reset them each time.
inline std::vector<std::tuple<uint32_t, uint32_t, uint32_t>> writes;
// Value that reads of offset 0x250 return. Writes to that offset are recorded but do not change
// it.
inline uint32_t control = 0;
// Number of writes that succeed before the first failure; SIZE_MAX means that none fails.
inline size_t failAt = SIZE_MAX;

inline const DevBackend kTable = {
    .name = "linearisation writes",
    .usesDeviceFiles = false,
    .regRead = [](uint32_t, uint32_t, uint32_t offset, uint32_t* value) {
        *value = offset == 0x250 ? control : 0;
        return static_cast<int32_t>(ApiSuccess);
    },
    .regWrite = [](uint32_t, uint32_t bar, uint32_t offset, uint32_t value) {
        // A failed write is not recorded, so the count stays at failAt and all later writes fail
        // too.
        if (writes.size() == failAt)
            return static_cast<int32_t>(ApiFailed);
        writes.emplace_back(bar, offset, value);
        return static_cast<int32_t>(ApiSuccess);
    },
};
} // namespace lin_writes

// The backend is a member, so it is installed before SetUp runs and stays until the test ends.
// SetUp clears the record after loading the board, so a test counts just its own writes.
class WriteLinTableTest : public AiBoardModelTest {
protected:
    void SetUp() override
    {
        AiBoardModelTest::SetUp();
        LoadBoard("");
        lin_writes::writes.clear();
        lin_writes::failAt = SIZE_MAX;
        lin_writes::control = 0xABCD0003;  // channels 0 and 1 enabled, other bits set
    }
    SimulationBackendScope m_backend{&lin_writes::kTable};
};

// The 128 points go out in 16 blocks: one control write naming the first point of the block, then
// eight values to consecutive registers from 0x254 to 0x270. Point 9, for example, is the second
// value of the block that starts at 8 and goes to 0x258. The order of writes is checked, not
// merely their content.
TEST_F(WriteLinTableTest, WritesSixteenBlocksAndEnablesTheChannel)
{
    int32_t points[kLinTablePoints];
    // The first point is -5, so the comparison also covers a negative value, which must arrive as
    // its 32-bit two's complement pattern.
    for (int i = 0; i < kLinTablePoints; ++i)
        points[i] = i * 1000 - 5;
    ASSERT_EQ(WriteLinTable(BOARD_AI_CHANNEL_PROP{}, 0, 3, points), 0);
    const auto& writes = lin_writes::writes;
    ASSERT_EQ(writes.size(), 16u + 128u + 1u);
    size_t w = 0;
    for (uint32_t i = 0; i < kLinTablePoints; ++i) {
        if (i % 8 == 0) {
            EXPECT_EQ(writes[w++], std::make_tuple(1u, 0x250u, 0xFF000000u | (i << 16) | 0x800u | 0x3u)) << i;
        }
        EXPECT_EQ(writes[w++], std::make_tuple(1u, 0x254u + 4 * (i % 8), static_cast<uint32_t>(points[i]))) << i;
    }
    // The enable comes last, when all points are written. It keeps the channels already enabled
    // and adds bit 3, 0x03 | 0x08 = 0x0B, while the other bits read from the control register are
    // not carried over.
    EXPECT_EQ(writes[w], std::make_tuple(1u, 0x250u, 0x0Bu));
}

TEST_F(WriteLinTableTest, StopsAtTheFirstFailedWrite)
{
    int32_t points[kLinTablePoints] = {};
    // The block's control write and its first four values succeed; the sixth write fails. Nothing
    // follows it, so the channel is not enabled with a partly written table.
    lin_writes::failAt = 5;
    EXPECT_EQ(WriteLinTable(BOARD_AI_CHANNEL_PROP{}, 0, 0, points), ERR_SET_VALUE);
    EXPECT_EQ(lin_writes::writes.size(), 5u);
    // Channels beyond the block's eight and a missing table write nothing.
    lin_writes::writes.clear();
    lin_writes::failAt = SIZE_MAX;
    EXPECT_EQ(WriteLinTable(BOARD_AI_CHANNEL_PROP{}, 0, 8, points), ERR_AI_CHANNEL_NOT_VALID);
    EXPECT_EQ(WriteLinTable(BOARD_AI_CHANNEL_PROP{}, 0, 0, nullptr), ERR_PARAM_INVALID);
    EXPECT_TRUE(lin_writes::writes.empty());
}

} // namespace
