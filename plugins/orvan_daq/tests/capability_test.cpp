// The analog-input capability model read from property documents: modes,
// excitations, types, ranges with their offsets, and filters with the
// offered low-pass choices and the carry-over between modes.

#include <gtest/gtest.h>

#include <functional>

#include "OrvanBoard.h"
#include "orvan_test_support.h"

using namespace orvan;
using orvan_test::Fixture;

namespace {

// A board whose AI0 element has the attributes attrs and the body body;
// progMax, when given, is the board's programmable maximum sample rate.
std::unique_ptr<TBoard> ReadAI0(const std::string& body, const std::string& attrs = "", double progMax = 0)
{
    // Each test starts from the same fixture and patches its text, so a case spells out only the
    // AI0 element it is about.
    std::string xml = Fixture("ai16.xml");
    // Replaces the first occurrence only. A marker that is not in the fixture is reported with its
    // text but does not end the test, because a helper that returns a value cannot use the ASSERT
    // macros.
    auto replace = [&](const std::string& from, const std::string& to) {
        const size_t at = xml.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        // Without this check a missing marker would pass npos to xml.replace, which throws
        // std::out_of_range and hides the message above.
        if (at != std::string::npos)
            xml.replace(at, from.size(), to);
    };
    replace("<ChannelProperties/>", "<ChannelProperties><AI0 " + attrs + ">" + body + "</AI0></ChannelProperties>");
    if (progMax > 0)
        replace("<SampleRate Unit=", "<SampleRate ProgMax=\"" + std::to_string(progMax) + "\" Unit=");
    auto board = std::make_unique<TBoard>();
    // Set before the properties are read: the channel's own target is built on it, as in
    // "BoardID0/AI0", which ReadsTheModes checks.
    board->Target = "BoardID0";
    TXMLSetup doc(TXMLSetup::Lenient);
    doc.LoadFromString(xml);
    EXPECT_TRUE(board->ReadProperties(doc));
    return board;
}

// Has no Default attribute, so the tests that use this body start at the first excitation, 0 V.
const std::string kVoltageRange = R"(<Excitation Unit="V" Count="2"><ID0>0</ID0><ID1>5</ID1></Excitation>
  <Range Unit="V" Count="1"><ID0>10</ID0></Range>)";
// Default="1" is a position, not a value: it selects 2.5 V, the second of the three excitations.
const std::string kBridgeRange = R"(<Excitation Unit="V" Count="3" Default="1"><ID0>0</ID0><ID1>2.5</ID1><ID2>5</ID2></Excitation>
  <Range Unit="mV/V" AmplRangeMin="0.1" AmplRangeMax="10" Count="3"><ID0>2000</ID0><ID1>1000</ID1><ID2>100</ID2></Range>)";

// Builds one Mode element. A bridge mode needs ranges in mV/V, so "BRIDGE" with the standard
// voltage body gets the bridge body instead. The swap compares the text of the body, so passing
// kVoltageRange explicitly for "BRIDGE" is swapped too, while any other body is kept.
std::string Mode(const std::string& name, const std::string& body = kVoltageRange)
{
    return "<Mode Mode=\"" + name + "\">" + (name == "BRIDGE" && body == kVoltageRange ? kBridgeRange : body) + "</Mode>";
}

std::vector<std::string> ModeNames(const TAIProps& ai)
{
    std::vector<std::string> names;
    for (const auto& m : ai.Modes)
        names.push_back(m->Name);
    return names;
}

// One row of the mode table: the attributes and the body of the AI0 element, then what the channel
// must hold after reading. The names in modes are in list order, with the modes derived from
// others after the declared ones. One index serves as both the selected and the default mode,
// since nothing has been switched yet.
struct ModesCase {
    const char* name;
    std::string attrs, body;
    std::vector<std::string> modes;
    int selected;
    bool temperatureFromResistance, currentFromVoltage, can;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the row's name in a
// failure instead of dumping the bytes of the struct.
void PrintTo(const ModesCase& c, std::ostream* os) { *os << c.name; }

class ChannelModes : public ::testing::TestWithParam<ModesCase> {};

TEST_P(ChannelModes, ReadsTheModes)
{
    const auto& c = GetParam();
    auto board = ReadAI0(c.body, c.attrs);
    const TAIProps& ai = *board->AI(0);
    EXPECT_EQ(ModeNames(ai), c.modes);
    EXPECT_EQ(ai.SelectedMode, c.selected);
    EXPECT_EQ(ai.DefaultMode, c.selected);
    EXPECT_EQ(ai.TemperatureFromResistance, c.temperatureFromResistance);
    EXPECT_EQ(ai.CurrentFromVoltage, c.currentFromVoltage);
    EXPECT_EQ(ai.CANCapable, c.can);
    EXPECT_EQ(ai.Target, "BoardID0/AI0");
    EXPECT_EQ(ai.SampleBytes, 4);  // the selected 24-bit resolution
}

// Has an excitation but a range element with no entries, so a mode with this body has nothing to
// select and must be left out of the list.
const std::string kUnusable = R"(<Excitation Unit="V" Count="1"><ID0>0</ID0></Excitation><Range Unit="V" Count="0"/>)";

// The rows fix how derived modes and the start mode come about. RESISTANCE adds TEMPERATURE and
// VOLTAGE adds CURRENT, both at the end. A CURRENT declared after VOLTAGE suppresses the derived
// one, but one declared before it does not, hence CURRENT, VOLTAGE, CURRENT. "can" only sets a
// flag and gives no mode. Without a usable Default, VOLTAGE is selected wherever it stands, as at
// index 1 in VoltageWithoutDefault, and otherwise the first mode. Names are matched without regard
// to case.
INSTANTIATE_TEST_SUITE_P(
    Table, ChannelModes,
    ::testing::Values(
        ModesCase{"VoltageResistanceBridge", "", Mode("VOLTAGE") + Mode("RESISTANCE") + Mode("BRIDGE"),
                  {"VOLTAGE", "RESISTANCE", "BRIDGE", "TEMPERATURE", "CURRENT"}, 0, true, true, false},
        ModesCase{"VoltageThenCurrent", "", Mode("VOLTAGE") + Mode("CURRENT"), {"VOLTAGE", "CURRENT"}, 0, false,
                  false, false},
        ModesCase{"CurrentThenVoltage", "", Mode("CURRENT") + Mode("VOLTAGE"), {"CURRENT", "VOLTAGE", "CURRENT"}, 1,
                  false, true, false},
        ModesCase{"NoModeFromPotentiometerTemperatureCan", "",
                  Mode("Potentiometer") + Mode("TEMPERATURE") + Mode("can") + Mode("RESISTANCE") + Mode("HUMIDITY"),
                  {"RESISTANCE", "TEMPERATURE"}, 0, true, false, true},
        ModesCase{"DefaultBridge", "Default=\"bridge\"", Mode("VOLTAGE") + Mode("BRIDGE"),
                  {"VOLTAGE", "BRIDGE", "CURRENT"}, 1, false, true, false},
        ModesCase{"VoltageWithoutDefault", "", Mode("RESISTANCE") + Mode("voltage"),
                  {"RESISTANCE", "VOLTAGE", "TEMPERATURE", "CURRENT"}, 1, true, true, false},
        ModesCase{"FirstWithoutVoltage", "", Mode("IEPE") + Mode("CHARGE"), {"IEPE", "CHARGE"}, 0, false, false, false},
        ModesCase{"ModeWithoutUsableRangeDropped", "Default=\"CHARGE\"", Mode("CHARGE", kUnusable) + Mode("IEPE"),
                  {"IEPE"}, 0, false, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Excitation, CustomValueIsClampedToTheProgrammableRange)
{
    auto board = ReadAI0(Mode("VOLTAGE", R"(<Excitation Unit="V" ProgMin="0.5" ProgMax="10" Count="2">
      <ID0>2.5</ID0><ID1>5</ID1></Excitation><Range Unit="V" Count="1"><ID0>10</ID0></Range>)"));
    // The index -1 stands for the current selection in these lists, here the only excitation unit
    // of the selected mode.
    TExcUnitProps& unit = *board->AI(0)->Excitations()->Item(-1);
    EXPECT_TRUE(unit.Programmable);
    ASSERT_EQ(unit.Values, (std::vector<double>{2.5, 5}));
    // The window is 0.5 to 10 V, so 12 is stored as 10 and the selection moves from the listed
    // values to the custom position.
    unit.SetCustomExcitation(12);
    EXPECT_EQ(unit.Selected, kCustomPosition);
    EXPECT_EQ(unit.Excitation(-1), 10);
    unit.SetCustomExcitation(0.1);
    EXPECT_EQ(unit.Excitation(-1), 0.5);
    // 5 is a listed value at position 1, so selecting it leaves the custom position again.
    unit.SelectExcitationValue(5);
    EXPECT_EQ(unit.Selected, 1);
}

TEST(Excitation, CarriesOverBetweenBridgeAndVoltage)
{
    // The excitation does not survive a change of mode here. The bridge starts at its default of
    // 2.5 V and is set to 5 V; VOLTAGE then starts at 0 V although it lists 5 V too, and going
    // back to BRIDGE gives 2.5 V, not the 5 V chosen before.
    auto board = ReadAI0(Mode("VOLTAGE") + Mode("BRIDGE"), "Default=\"BRIDGE\"");
    TAIProps& ai = *board->AI(0);
    ASSERT_EQ(ai.Mode(-1)->Name, "BRIDGE");
    EXPECT_EQ(ai.Unit(), "mV/V");
    EXPECT_EQ(ai.Excitations()->Item(-1)->Excitation(-1), 2.5);
    ai.Excitations()->Item(-1)->SelectExcitationValue(5);
    ai.SelectMode(0);
    EXPECT_EQ(ai.Excitations()->Item(-1)->Excitation(-1), 0);
    ai.SelectMode(1);
    EXPECT_EQ(ai.Excitations()->Item(-1)->Excitation(-1), 2.5);
    ai.SelectMode(7);  // no such mode: nothing changes
    EXPECT_EQ(ai.SelectedMode, 1);
}

TEST(Types, SortsInputAndBridgeTypesAndConvertsResistances)
{
    // One InputType element feeds two lists: BRFULL goes to the bridge types, and the other two
    // stay as input types. Default="2" counts positions in the document, so it has to land on
    // PT100 at index 1 of the shortened list. Names are trimmed and put in upper case, and the
    // kOhm unit turns the bridge resistance 0.35 into 350.
    auto board = ReadAI0(Mode("BRIDGE", kBridgeRange + R"(<InputType Unit="kOhm" Count="3" Default="2">
      <ID0>diff </ID0><ID1 BridgeRes="0.35">BRFULL</ID1><ID2>PT100 (390)</ID2></InputType>
      <ShuntType Count="2"><ID0>OFF</ID0><ID1 ShuntResistance="100000">internal</ID1></ShuntType>)"));
    const TAIProps& ai = *board->AI(0);
    const TTypeList& inputs = *ai.InputTypes();
    ASSERT_EQ(inputs.Count(), 2);
    EXPECT_EQ(inputs.Item(0)->Name, "DIFF");
    EXPECT_EQ(inputs.Item(1)->Name, "PT100 (390)");
    EXPECT_EQ(inputs.Item(-1)->Name, "PT100 (390)");
    const TTypeList& bridges = *ai.BridgeTypes();
    ASSERT_EQ(bridges.Count(), 1);
    EXPECT_EQ(bridges.Item(0)->Name, "BRFULL");
    EXPECT_DOUBLE_EQ(bridges.Item(0)->Value, 350);
    const TTypeList& shunts = *ai.ShuntTypes();
    ASSERT_EQ(shunts.Count(), 2);
    // OFF has no resistance of its own and holds kNoValue. It must still come out as the smallest
    // entry, below the 100000 of INTERNAL.
    EXPECT_EQ(shunts.Item(0)->Value, kNoValue);
    EXPECT_EQ(shunts.MaxEntry().Name, "INTERNAL");
    EXPECT_EQ(shunts.MinEntry().Name, "OFF");
    // An empty list answers with its own Fallback member, so callers can use the reference without
    // asking for the count first. The addresses are compared to show that it is this very object.
    TTypeList empty;
    EXPECT_EQ(&empty.MinEntry(), &empty.Fallback);
    EXPECT_EQ(&empty.MaxEntry(), &empty.Fallback);
}

TEST(Features, ModeAndChannelFeatures)
{
    // Features are gathered from the channel and from the selected mode together. The mixed case
    // and the leading blank in " amplifierZero" show that names are normalised before the
    // comparison.
    auto board = ReadAI0(R"(<ChannelFeatures Count="1"><ID0>znxsupport</ID0></ChannelFeatures>
      <Mode Mode="VOLTAGE"><ChannelFeatures Count="2"><ID0> amplifierZero</ID0><ID1>InputShort</ID1></ChannelFeatures>)" +
                         kVoltageRange + "</Mode>");
    TAIProps& ai = *board->AI(0);
    EXPECT_TRUE(ai.SupportsSensorAdapter());
    EXPECT_TRUE(ai.SupportsAmplifierZero());
    EXPECT_TRUE(ai.SupportsInputShort());
    EXPECT_FALSE(ai.SupportsTEDS());
    EXPECT_FALSE(ai.SupportsShunt());
    EXPECT_FALSE(ai.IsCAN());
}

// Ranges

TRangeList& VoltageRanges(std::unique_ptr<TBoard>& board, const std::string& range)
{
    // The returned list belongs to the board, so the caller has to keep the board for as long as
    // it uses the reference. A second call with the same pointer destroys the earlier board
    // together with its lists.
    board = ReadAI0(Mode("VOLTAGE", R"(<Excitation Unit="V" Count="1"><ID0>0</ID0></Excitation>)" + range));
    return *board->AI(0)->Ranges();
}

TEST(Ranges, GainWindowAndSpans)
{
    std::unique_ptr<TBoard> board;
    TRangeList& list = VoltageRanges(
        board, R"(<Range Unit="V" ProgMin="0.1" ProgMax="10" Count="5" Default="1"><ID0>10</ID0><ID1>0 .. 10</ID1>
        <ID2>-10</ID2><ID3>0</ID3><ID4>-2 .. 8</ID4></Range>)");
    // The gain is 5 divided by half the span: the smallest programmable range, 0.1, gives 50 and
    // the largest, 10, gives 0.5.
    EXPECT_DOUBLE_EQ(list.MaxGain, 50);
    EXPECT_DOUBLE_EQ(list.MinGain, 0.5);
    EXPECT_TRUE(list.Programmable);
    ASSERT_EQ(list.Count(), 4);  // the empty span is left out
    EXPECT_EQ(list.DefaultIndex(), 1);
    struct Expect {
        double gain;
        int fixed;
        double offset;
    };
    // "0 .. 10" spans 10 around 5, so its gain is 5 / 5 = 1 and its offset -5 / 5 = -100 percent.
    // "-2 .. 8" has the same span around 3, which gives -3 / 5 = -60 percent. "-10" is read as a
    // range of 10 with its offset fixed at 0.
    const Expect expected[] = {{0.5, 0, 0}, {1, 1, -100}, {0.5, 1, 0}, {1, 1, -60}};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_DOUBLE_EQ(list.Entry(i)->Gain, expected[i].gain);
        EXPECT_EQ(list.Entry(i)->HasFixedOffset, expected[i].fixed);
        EXPECT_DOUBLE_EQ(list.Entry(i)->FixedOffset, expected[i].offset);
    }
    // This call replaces the board, so list must not be used from here on and the check goes
    // through the new board. A lower limit of 0 does not make a programmable window.
    VoltageRanges(board, R"(<Range Unit="V" ProgMin="0" ProgMax="10" Count="1"><ID0>10</ID0></Range>)");
    EXPECT_FALSE(board->AI(0)->Ranges()->Programmable);
}

// The limits as attributes of the range element, the offsets that must be offered for them, and an
// offset to set together with the value that must be stored.
struct OffsetCase {
    const char* name;
    std::string attrs;
    std::vector<double> offsets;
    double set, stored;
};

void PrintTo(const OffsetCase& c, std::ostream* os) { *os << c.name; }

class Offsets : public ::testing::TestWithParam<OffsetCase> {};

TEST_P(Offsets, OffersAndClampsTheStandardOffsets)
{
    const auto& c = GetParam();
    std::unique_ptr<TBoard> board;
    TRangeList& list = VoltageRanges(board, "<Range Unit=\"V\" " + c.attrs + " Count=\"1\"><ID0>10</ID0></Range>");
    // The index -1 asks for the selected range, and the next call finds the same range by its
    // value 10; both must offer the same number of offsets.
    ASSERT_EQ(list.OffsetChoiceCount(-1), static_cast<int32_t>(c.offsets.size()));
    EXPECT_EQ(list.OffsetChoiceCountForValue(10), static_cast<int32_t>(c.offsets.size()));
    for (size_t k = 0; k < c.offsets.size(); ++k)
        EXPECT_EQ(list.OffsetChoice(static_cast<int32_t>(k)), c.offsets[k]) << k;
    // One past the last offer gives kNoValue, so a caller can walk the list until that value turns
    // up.
    EXPECT_EQ(list.OffsetChoice(static_cast<int32_t>(c.offsets.size())), kNoValue);
    list.SetOutputOffset(c.set);
    EXPECT_EQ(list.OutputOffset, c.stored);
    // With -1 the current offset is returned. It need not be among the offers: in TotalLimit 40 is
    // stored although the highest offer is 25.
    EXPECT_EQ(list.OffsetChoice(-1), c.stored);
}

// The limits cut down the standard offsets, and a set value is clamped to them. With an output
// limit of 50 and a total limit of 40, the offer of 50 disappears and a set value of 60 is stored
// as 40. Without a usable pair of limits nothing is offered and the offset stays 0.
INSTANTIATE_TEST_SUITE_P(
    Table, Offsets,
    ::testing::Values(
        OffsetCase{"Full", R"(MinOutputOffset="-100" MaxOutputOffset="100" MinInputOffset="0" MaxInputOffset="0")",
                   {100, 80, 75, 50, 25, 20, 0, -20, -25, -50, -75, -80, -100}, -100, -100},
        OffsetCase{"Half", R"(MinOutputOffset="-50" MaxOutputOffset="50" MinInputOffset="0" MaxInputOffset="0")",
                   {50, 25, 20, 0, -20, -25, -50}, 60, 50},
        OffsetCase{"TotalLimit",
                   R"(MinOutputOffset="-50" MaxOutputOffset="50" MinInputOffset="-10" MaxInputOffset="10" MinTotalOffset="-40" MaxTotalOffset="40")",
                   {25, 20, 0, -20, -25}, 60, 40},
        OffsetCase{"NoLimits", R"(MinOutputOffset="-9999")", {}, 30, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Ranges, RangeTextFollowsTheOutputOffset)
{
    std::unique_ptr<TBoard> board;
    TRangeList& list = VoltageRanges(
        board,
        R"(<Range Unit="V" MinOutputOffset="-100" MaxOutputOffset="100" MinInputOffset="0" MaxInputOffset="0" Count="2"><ID0>10</ID0><ID1>0 .. 10</ID1></Range>)");
    // The text shows the span that the offset yields. At -100 percent the range of 10 moves up by
    // its own half span, from -10 .. 10 to "0 .. 20".
    EXPECT_EQ(list.RangeText(), "10");
    list.SetOutputOffset(-100);
    EXPECT_EQ(list.RangeText(), "0 .. 20");
    // "0 .. 10" brings its own offset, so the single choice is -100, although the board's limits
    // would allow the whole standard list.
    list.SelectRange(1);
    EXPECT_TRUE(list.HasFixedOffsetSelected());
    EXPECT_EQ(list.OffsetChoiceCount(-1), 1);
    EXPECT_EQ(list.OffsetChoice(0), -100);
}

TEST(Ranges, CustomGainStaysInTheWindow)
{
    std::unique_ptr<TBoard> board;
    TRangeList& list = VoltageRanges(
        board, R"(<Range Unit="V" ProgMin="0.1" ProgMax="10" Count="2"><ID0>10</ID0><ID1>1</ID1></Range>)");
    // Custom gains are clamped to the window from 5 / 10 = 0.5 to 5 / 0.1 = 50, so 0.01 becomes
    // 0.5 and, further down, 100 becomes 50.
    list.SetCustomGain(0.01);
    EXPECT_EQ(list.SelectedPosition(), kCustomPosition);
    EXPECT_DOUBLE_EQ(list.CustomGain(), 0.5);
    list.SelectRange(7);  // no such position: the custom range stays
    EXPECT_EQ(list.SelectedPosition(), kCustomPosition);
    // Selecting a listed range clears the custom gain, which then reads as kNoValue.
    list.SelectRange(0);
    EXPECT_EQ(list.SelectedPosition(), 0);
    EXPECT_EQ(list.CustomGain(), kNoValue);
    list.SetCustomGain(100);
    EXPECT_DOUBLE_EQ(list.CustomGain(), 50);
}

TEST(Ranges, BridgeWindowFollowsTheExcitation)
{
    auto board = ReadAI0(Mode("BRIDGE", R"(<Excitation Unit="V" Count="2"><ID0>5</ID0><ID1>10</ID1></Excitation>
      <Range Unit="mV/V" AmplRangeMin="0.1" AmplRangeMax="10" Count="3"><ID0>2000</ID0><ID1>1000</ID1><ID2>100</ID2></Range>)"));
    TAIProps& ai = *board->AI(0);
    TExcUnitProps& unit = *ai.Excitations()->Item(-1);
    TRangeList& list = unit.Ranges;
    // For a bridge the limits are held per volt of excitation: 5 / 0.1 / 1000 = 0.05 and 5 / 10 /
    // 1000 = 0.0005. Selecting an excitation multiplies them, so 5 V gives a window of 0.0025 to
    // 0.25.
    EXPECT_DOUBLE_EQ(unit.GainPerUnitMax, 0.05);
    EXPECT_DOUBLE_EQ(unit.GainPerUnitMin, 0.0005);
    unit.SelectExcitationValue(5);
    EXPECT_DOUBLE_EQ(list.MaxGain, 0.25);
    EXPECT_DOUBLE_EQ(list.MinGain, 0.0025);
    EXPECT_EQ(list.EnabledCount(), 3);
    list.SelectRange(0);  // "2000": gain 0.0025
    // At 10 V the window is 0.005 to 0.5, and the 2000 range with its gain of 5 / 2000 = 0.0025
    // drops out. The selection has to move to a range that is still enabled: position 0 now has
    // the gain 5 / 1000 = 0.005.
    unit.SelectExcitationValue(10);
    EXPECT_DOUBLE_EQ(list.MaxGain, 0.5);
    EXPECT_DOUBLE_EQ(list.MinGain, 0.005);
    EXPECT_EQ(list.EnabledCount(), 2);
    EXPECT_EQ(list.SelectedPosition(), 0);
    EXPECT_DOUBLE_EQ(list.Range(-1)->Gain, 0.005);
}

TEST(Ranges, BridgeWithoutExcitationKeepsUnscaledRanges)
{
    // With no Excitation element the mode is still kept, with a hidden placeholder unit that
    // carries the ranges. There is no voltage to scale by, so the limits stay at 5 / 0.1 = 50 and
    // 5 / 10 = 0.5, and the range of 2 with its gain of 2.5 is enabled.
    auto board = ReadAI0(
        R"(<Mode Mode="BRIDGE"><Range Unit="mV/V" AmplRangeMin="0.1" AmplRangeMax="10" Count="1"><ID0>2</ID0></Range></Mode>)");
    const TAIProps& ai = *board->AI(0);
    ASSERT_EQ(ai.ModeCount(), 1);
    const TExcUnitProps& unit = *ai.Excitations()->Item(-1);
    EXPECT_TRUE(ai.Excitations()->Hidden);
    EXPECT_EQ(ai.Excitations()->VisibleCount(), 0);
    EXPECT_EQ(unit.Unit, "UNKNOWN");
    EXPECT_FALSE(unit.HasBridgeGainLimits());
    EXPECT_DOUBLE_EQ(unit.Ranges.MaxGain, 50);
    EXPECT_DOUBLE_EQ(unit.Ranges.MinGain, 0.5);
    EXPECT_EQ(unit.Ranges.EnabledCount(), 1);
}

TEST(Ranges, CarryOverKeepsTheGainAndOffset)
{
    const std::string range =
        R"(<Excitation Unit="V" Count="1"><ID0>0</ID0></Excitation><Range Unit="V" MinOutputOffset="-100" MaxOutputOffset="100" MinInputOffset="0" MaxInputOffset="0" Count="2"><ID0>10</ID0><ID1>1</ID1></Range>)";
    auto board = ReadAI0(Mode("VOLTAGE", range) + Mode("IEPE", range));
    TAIProps& ai = *board->AI(0);
    // Both choices differ from the start values, range 0 and offset 0, so finding them again after
    // the switch shows that they were carried over and not just set up anew.
    ai.Ranges()->SelectRange(1);
    ai.Ranges()->SetOutputOffset(50);
    ai.SelectMode(1);
    EXPECT_EQ(ai.Ranges()->SelectedPosition(), 1);
    EXPECT_EQ(ai.Ranges()->OutputOffset, 50);
}

// Filters

TEST(Filters, IIRSeriesAndAutomaticValue)
{
    const std::string iir = kVoltageRange + R"(<IIRFilter_Type Count="1"><ID0>butterworth</ID0></IIRFilter_Type>
      <IIRFilter_Order Count="1"><ID0>4</ID0></IIRFilter_Order>)";
    {
        auto board = ReadAI0(Mode("VOLTAGE", iir + R"(<IIRFilter_Val ProgMax="10000"/>)"), "", 20000);
        const TAIProps& ai = *board->AI(0);
        ASSERT_TRUE(ai.Mode(-1)->IIRFilter);
        // Filter names are reduced to short codes, so "butterworth" and "BU" in a document mean
        // the same type.
        EXPECT_EQ(ai.LPFilters()->Type(-1)->Name, "BU");
        const TFiltOrderProps& order = *ai.LPOrder();
        EXPECT_EQ(order.Order, 4);
        ASSERT_EQ(order.Count(), 11);
        EXPECT_EQ(order.Values.front().Value, 1);
        EXPECT_EQ(order.Values.back().Value, 10000);
        // The selected value is the highest one, 10000, at index 10 of the eleven. It equals both
        // ProgMax and half of the board's 20000 samples per second.
        EXPECT_EQ(order.CurrentValue, 10000);
        EXPECT_TRUE(order.ChoiceFlag);
        EXPECT_FALSE(order.ManualFlag);
        EXPECT_EQ(order.Selected, 10);
    }
    {
        // The automatic value lies above the Nyquist rate of such a board.
        auto board = ReadAI0(Mode("VOLTAGE", iir + "<IIRFilter_Val/>"), "", 200000);
        EXPECT_EQ(board->AI(0)->LPOrder()->CurrentValue, 900000);
        EXPECT_EQ(board->AI(0)->LPOrder()->Count(), 18);
    }
}

TEST(Filters, DeclaredLowAndHighPassValues)
{
    auto board = ReadAI0(Mode("VOLTAGE", kVoltageRange + R"(<LPFilter_Type Count="2" Default="1"><ID0>Bessel</ID0><ID1>BU</ID1></LPFilter_Type>
      <IIRFilter_Order Count="2" Default="1"><ID0>2</ID0><ID1>4</ID1></IIRFilter_Order>
      <LPFilter_Val LPFilter_Type="BE" Unit="kHz" Count="2" Default="1"><ID0>1</ID0><ID1>10</ID1></LPFilter_Val>
      <LPFilter_Val LPFilter_Type="BU" LPFilter_Order="4" Count="2"><ID0>100</ID0><ID1>-1</ID1></LPFilter_Val>
      <HPFilter_Type Count="1"><ID0>AC</ID0></HPFilter_Type>
      <HPFilter_Val Count="2" Default="1"><ID0>0</ID0><ID1>0.5</ID1></HPFilter_Val>)"));
    // Three rules of the value elements meet here: values are converted to Hz, so 10 kHz becomes
    // 10000; a negative entry is skipped, which leaves one value of two for BU; and an element
    // without an order serves the orders that have none of their own.
    const TMeasProps& mode = *board->AI(0)->Mode(-1);
    EXPECT_FALSE(mode.IIRFilter);
    EXPECT_TRUE(mode.LPFilterDeclared);
    ASSERT_EQ(mode.LPFilters.Count(), 2);
    EXPECT_EQ(mode.LPFilters.Type(0)->Name, "BE");
    EXPECT_EQ(mode.LPFilters.Selected, 1);
    const TFiltOrderProps& bessel2 = *mode.LPFilters.Type(0)->Order(0);
    ASSERT_EQ(bessel2.Count(), 2);
    EXPECT_EQ(bessel2.Values[1].Value, 10000);
    EXPECT_EQ(bessel2.Selected, 1);
    const TFiltOrderProps& bu4 = *mode.LPFilters.Type(1)->Order(1);
    ASSERT_EQ(bu4.Count(), 1);
    EXPECT_EQ(bu4.Values[0].Value, 100);
    const TFiltOrderProps& bu2 = *mode.LPFilters.Type(1)->Order(0);  // falls back to the type's element
    EXPECT_EQ(bu2.Values[0].Value, 100);
    ASSERT_EQ(mode.HPFilters.Count(), 1);
    EXPECT_TRUE(mode.HPFilters.Type(0)->Hidden);
    const TFiltOrderProps& hp = *mode.HPFilters.SelectedOrder();
    ASSERT_EQ(hp.Count(), 2);
    EXPECT_EQ(hp.Values[1].Value, 0.5);
    EXPECT_EQ(hp.Selected, 1);
}

TEST(Filters, BuildFilterChoicesOffersTheRateValue)
{
    const std::string iir = kVoltageRange + R"(<IIRFilter_Type Count="1"><ID0>BU</ID0></IIRFilter_Type>
      <IIRFilter_Order Count="1"><ID0>4</ID0></IIRFilter_Order><IIRFilter_Val ProgMax="10000"/>)";
    auto board = ReadAI0(Mode("VOLTAGE", iir), "", 20000);
    TAIProps& ai = *board->AI(0);
    // The result is the index of the marked choice. The list starts with a kNoValue entry followed
    // by the filter values from high to low, so asking for kNoValue marks index 0.
    EXPECT_EQ(ai.BuildFilterChoices(false, false, kNoValue, 20000, 10000), 0);
    std::vector<double> values;
    for (const auto& c : ai.LPOrder()->Choices)
        values.push_back(c.Value);
    EXPECT_EQ(values, (std::vector<double>{kNoValue, 10000, 3000, 1000, 500, 300, 100, 50, 30, 10, 1}));
    EXPECT_EQ(ai.IndexOfChoice(3000), 2);
    EXPECT_EQ(ai.IndexOfChoice(7), -1);
    // Without a wanted value the rate value is marked.
    EXPECT_EQ(ai.BuildFilterChoices(false, false, -1, 20000, 10000), 2);
}

// A list of one type "BU" whose orders hold the values given.
void FilterList(TFilterTypeList& list, const std::vector<std::pair<int, std::vector<double>>>& orders)
{
    list.Clear();
    auto& type = list.Add();
    type.Name = "BU";
    // Each order is filled before the next one is added, so its reference is not used after the
    // list may have grown.
    for (const auto& [number, values] : orders) {
        auto& order = type.Add();
        order.Order = number;
        for (double v : values)
            order.Add(v, false);
    }
}

TEST(Filters, CarryOverScansFromTheEnd)
{
    struct Case {
        std::vector<double> values;
        double selected;
    };
    // The low-pass scan runs from the last value to the first and stops at the first one that is
    // not below the old 1000. In the falling list that is 1000 itself; in the rising list it is
    // already 5000, the last entry. The orders 2 and 8 hold only the value 1, so a wrong order
    // would show up as well.
    for (const Case& c : {Case{{5000, 1000, 500, 100}, 1000}, Case{{100, 500, 1000, 5000}, 5000}}) {
        TFilterTypeList old, next;
        FilterList(old, {{4, {1000}}});
        FilterList(next, {{2, {1}}, {4, c.values}, {8, {1}}});
        next.CarryOverLowPass(old);
        const TFiltTypeProps& type = *next.Type(-1);
        EXPECT_EQ(type.Order(-1)->Order, 4);
        EXPECT_EQ(type.Order(-1)->Value(-1)->Value, c.selected);
    }
    TFilterTypeList old, next;
    // For the high pass the comparison is turned round: from the end, 1 is above the old 0.5 and
    // is passed over, and 0.3 is the first value that is not above it.
    FilterList(old, {{1, {0.5}}});
    FilterList(next, {{1, {0.1, 0.3, 1}}});
    next.CarryOverHighPass(old);
    EXPECT_EQ(next.SelectedOrder()->Value(-1)->Value, 0.3);
}

}  // namespace
