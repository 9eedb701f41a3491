// The counter and digital-line capability model read from property
// documents: sources, levels, filters, sub-modes, directions and the host
// mode vocabularies.

#include <gtest/gtest.h>

#include "OrvanBoard.h"
#include "orvan_test_support.h"

using namespace orvan;
using orvan_test::Fixture;

namespace {

// The counter fixture board (CNT0, CNT1, BoardCNT0; eight lines) with the
// given channel property elements in place of its own.
std::unique_ptr<TBoard> ReadBoard(const std::string& elements)
{
    // Starting from the whole fixture and swapping one section keeps the rest of the board, such
    // as its eight lines, intact, so counters and lines that get no element in a test still exist.
    std::string xml = Fixture("counter.xml");
    const std::string end = "</ChannelProperties>";
    const size_t from = xml.find("<ChannelProperties>");
    const size_t to = xml.find(end);
    // The function returns a value, so gtest's ASSERT macros, which return void, can't be used
    // here. The if below repeats the condition to keep replace() from getting an npos position,
    // which would throw.
    EXPECT_TRUE(from != std::string::npos && to != std::string::npos);
    if (from != std::string::npos && to != std::string::npos)
        xml.replace(from, to + end.size() - from, "<ChannelProperties>" + elements + end);
    auto board = std::make_unique<TBoard>();
    // The target is set before reading, and the device targets the tests check, such as
    // "BoardID1/CNT0", start with it.
    board->Target = "BoardID1";
    board->BoardID = 1;
    TXMLSetup doc(TXMLSetup::Lenient);
    doc.LoadFromString(xml);
    EXPECT_TRUE(board->ReadProperties(doc));
    return board;
}

// Builds the indexed list form of the property documents. Items {"IN0", "IN1"} under Source_A give
// a Count of 2 with children ID0 and ID1. Items and attrs are inserted without XML escaping, so
// they must already be valid markup text.
std::string List(const std::string& name, const std::vector<std::string>& items, const std::string& attrs = "")
{
    std::string xml = "<" + name + " Count=\"" + std::to_string(items.size()) + "\" " + attrs + ">";
    for (size_t n = 0; n < items.size(); ++n)
        xml += "<ID" + std::to_string(n) + ">" + items[n] + "</ID" + std::to_string(n) + ">";
    return xml + "</" + name + ">";
}

// Flattening to pairs lets one EXPECT_EQ check names, values, order and count together. The
// doubles are compared exactly, without a tolerance.
std::vector<std::pair<std::string, double>> Entries(const TTypeList& list)
{
    std::vector<std::pair<std::string, double>> entries;
    for (const auto& e : list.Items)
        entries.emplace_back(e.Name, e.Value);
    return entries;
}

// The values of the list's one order equal expected (to rounding).
void ExpectFilterValues(const TFilterTypeList& list, const std::vector<double>& expected)
{
    const auto& values = list.Type(0)->Order(0)->Values;
    // A size mismatch has to stop the helper before expected[i] is indexed. It returns from this
    // helper only, and the calling test goes on.
    ASSERT_EQ(values.size(), expected.size());
    for (size_t i = 0; i < values.size(); ++i)
        EXPECT_NEAR(values[i].Value, expected[i], 1e-9) << i;
}

}  // namespace

TEST(CounterModel, SourcesAreKeptOnceAndInputsCounted)
{
    const auto board = ReadBoard(
        "<CNT0 Default=\"Encoder\"><Mode Mode=\"Events\">" + List("Source_A", {"IN0", "IN1"}) +
        "</Mode><Mode Mode=\"Encoder\">" + List("Source_A", {"IN0"}) + List("Source_B", {"", "IN1"}, "Default=\"1\"") +
        List("Source_Z", {"IN2"}) + "</Mode></CNT0>" + "<BoardCNT0><Mode Mode=\"events\">" +
        List("Source_A", {"ACQ_CLK"}) + "</Mode></BoardCNT0>");
    const TCNTProps& c = *board->CNT(0);
    EXPECT_EQ(c.Target, "BoardID1/CNT0");
    // IN0 appears in two modes and three lists' worth of inputs collapse to IN0, IN1, IN2 in order
    // of first appearance. The value of a mode's source entry is its position in this shared list,
    // so IN2 has value 2 although it is the only entry of SourcesZ.
    EXPECT_EQ(c.Sources.Items, (std::vector<std::string>{"IN0", "IN1", "IN2"}));
    EXPECT_EQ(c.InputCount, 3);
    ASSERT_EQ(c.ModeCount(), 2);
    EXPECT_EQ(c.SelectedMode, 1);
    // Index -1 means the selected mode, here 1 from Default="Encoder". Mode names are stored in
    // upper case.
    EXPECT_EQ(c.Mode(-1)->Mode, "ENCODER");
    EXPECT_EQ(Entries(c.Mode(0)->SourcesA), (std::vector<std::pair<std::string, double>>{{"IN0", 0}, {"IN1", 1}}));
    const TCNTDetailProps& encoder = *c.Mode(1);
    EXPECT_EQ(Entries(encoder.SourcesA)[0].second, 0);
    // The empty entry is skipped; the default index is the number itself.
    EXPECT_EQ(Entries(encoder.SourcesB), (std::vector<std::pair<std::string, double>>{{"IN1", 1}}));
    // The default stays 1 although only one entry is left after the skip, so it must not be used
    // as a position in Items.
    EXPECT_EQ(encoder.SourcesB.Default, 1);
    EXPECT_EQ(Entries(encoder.SourcesZ)[0].second, 2);

    // The second counter has no element; the board counter reads its own.
    EXPECT_EQ(board->CNT(1)->ModeCount(), 0);
    EXPECT_EQ(board->CNT(1)->InputCount, 0);
    // The board counter follows CNT0 and CNT1 in the board's list, hence position 2, while its own
    // Index starts again at 0.
    const TCNTProps& bc = *board->CNT(2);
    EXPECT_EQ(bc.Name, "BoardCNT0");
    EXPECT_EQ(bc.Index, 0);
    EXPECT_EQ(bc.Target, "BoardID1/BoardCNT0");
    EXPECT_EQ(bc.TimeBase, 80e6);
    EXPECT_EQ(bc.SampleBytes, 4);
    ASSERT_EQ(bc.ModeCount(), 1);
    EXPECT_EQ(bc.Mode(-1)->Mode, "EVENTS");
    EXPECT_EQ(bc.Sources.Items, (std::vector<std::string>{"ACQ_CLK"}));
}

TEST(CounterModel, HostModeVocabulary)
{
    // Mode_Sub is a sibling of the self-closed Period element, so it belongs to the counter and
    // not to that mode.
    const std::string periodWithSub = "<Mode Mode=\"Period\"/>" + List("Mode_Sub", {"PulseWidth"});
    struct Case {
        const char* name;
        std::string modes;
        int32_t dutyCycle;
    } cases[] = {
        {"pulse width and period with the sub-mode", "<Mode Mode=\"PulseWidth\"/>" + periodWithSub, 6},
        {"period without the sub-mode", "<Mode Mode=\"PulseWidth\"/><Mode Mode=\"Period\"/>", -1},
        {"no pulse width", periodWithSub, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto board = ReadBoard("<CNT0>" + c.modes + "</CNT0>");
        const TCNTProps& counter = *board->CNT(0);
        // DutyCycle is offered only when PulseWidth, Period and the PulseWidth sub-mode are all
        // present; dropping either of the last two cases' missing parts gives -1.
        EXPECT_EQ(HostModeIndex("DutyCycle", counter), c.dutyCycle);
        // The index is a position in the host vocabulary, not in the counter's modes: Period is 4
        // whether it is the counter's first mode or its second.
        EXPECT_EQ(HostModeIndex("Period", counter), 4);
        // Having the matching device mode is not enough. Frequency maps to Period, which the
        // counter has, yet it gets no index.
        EXPECT_EQ(HostModeIndex("Frequency", counter), -1);
        EXPECT_EQ(HostModeIndex("Simple", counter), -1);
        EXPECT_TRUE(SupportsMeasurement("Timing", counter));
        EXPECT_FALSE(SupportsMeasurement("EventCounting", counter));
    }

    const auto board = ReadBoard("<CNT0><Mode Mode=\"Events\"/><Mode Mode=\"PulseWidth\"/></CNT0>");
    const TCNTProps& counter = *board->CNT(0);
    EXPECT_EQ(HostModeName(0), "Simple");
    EXPECT_EQ(HostModeName(7), "EdgeSeparation");
    EXPECT_EQ(HostModeName(8), "");
    EXPECT_EQ(HostModeName(-1), "");
    // This lookup ignores case and doesn't consult a counter, so Frequency still maps to Period
    // although this counter has no such mode.
    EXPECT_EQ(DeviceModeName("dutycycle"), "PulseWidth");
    EXPECT_EQ(DeviceModeName("Frequency"), "Period");
    EXPECT_EQ(DeviceModeName("Tacho"), "");
    ASSERT_NE(counter.FindMode(DeviceModeName("dutycycle")), nullptr);
    EXPECT_EQ(counter.FindMode(DeviceModeName("dutycycle"))->Mode, "PULSEWIDTH");
    EXPECT_EQ(counter.FindMode("Period"), nullptr);
    EXPECT_TRUE(SupportsMeasurement("AngleSensor", counter));
    // Unlike the mode lookups, measurement names are case-sensitive; only the first letter differs
    // from the line above.
    EXPECT_FALSE(SupportsMeasurement("angleSensor", counter));
    // Host modes 4..8 use columns 0..4 of their kind's row.
    EXPECT_EQ(InputModeName(2, 6), "PulseWidth");
    EXPECT_EQ(InputModeSecond(2, 6), "Period");
    EXPECT_EQ(InputModeName(2, 8), "Period");
    EXPECT_EQ(InputModeSecond(0, 3), "TwoPulseEdgeSep");
    EXPECT_EQ(InputModeName(0, 1), "");
    EXPECT_EQ(InputModeName(3, 0), "");
}

TEST(CounterModel, LevelsAndFilters)
{
    const std::string threshold =
        List("Threshold", {"100", "500", "-5"}, "Unit=\"mV\" Programmable=\"true\" ProgMin=\"AI_Range\" ProgMax=\"2000\" "
                                                "Default=\"1\"");
    const auto board = ReadBoard(
        "<CNT0><Mode Mode=\"Events\">" + threshold + List("Retrigger", {"0", "0.2"}, "Default=\"0\"") +
        List("Filter_A", {"OFF", "10", "0"}, "Unit=\"us\" Default=\"2\"") + List("HPFilter_Val_A", {"0", "5"}) +
        "</Mode></CNT0><Discret0>" + threshold + List("HPFilter_Val", {"0", "2"}) + "<Mode Mode=\"DI\"/></Discret0>");
    const TCNTDetailProps& mode = *board->CNT(0)->Mode(0);
    // The mV unit scales 100 to 0.1, and the negative entry is dropped. Purely numeric entries
    // keep an empty name.
    EXPECT_EQ(Entries(mode.Thresholds), (std::vector<std::pair<std::string, double>>{{"", 0.1}, {"", 0.5}}));
    EXPECT_EQ(mode.Thresholds.Selected, 1);
    EXPECT_TRUE(mode.Thresholds.Programmable);
    EXPECT_EQ(mode.Thresholds.ProgMin, -300);
    EXPECT_DOUBLE_EQ(mode.Thresholds.ProgMax, 2);
    // A default that names a skipped entry leaves the first one selected.
    EXPECT_EQ(Entries(mode.Retriggers), (std::vector<std::pair<std::string, double>>{{"", 0.2}}));
    EXPECT_EQ(mode.Retriggers.Selected, 0);
    EXPECT_FALSE(mode.Retriggers.Programmable);
    // OFF becomes -1, 10 us becomes 10000 ns, and the 0 is dropped. Default="2" named that dropped
    // entry, so the selection falls back to 0.
    ExpectFilterValues(mode.InputFilter, {-1, 10000});
    EXPECT_EQ(mode.InputFilter.Type(0)->Order(0)->Selected, 0);
    EXPECT_TRUE(mode.InputFilter.Hidden);
    EXPECT_EQ(mode.InputFilter.Type(0)->Name, "UNKNOWN");
    // High-pass lists keep a zero entry, unlike the input filter above, and the counter takes 5
    // unscaled.
    ExpectFilterValues(mode.HPFilter, {0, 5});

    // A digital line: no "AI_Range" limit, and its high-pass values in ns.
    const TDIDetailProps& line = *board->DI(0)->Detail(-1);
    // The same threshold text gives -300 on a counter, so the meaning of "AI_Range" depends on the
    // kind of device reading it.
    EXPECT_EQ(line.Thresholds.ProgMin, 0);
    EXPECT_EQ(line.Thresholds.Count(), 2);
    EXPECT_EQ(line.Retriggers.Count(), 0);
    ExpectFilterValues(line.HPFilter, {0, 2000});
    // Without the element the filter list keeps its one order without values.
    ExpectFilterValues(board->DI(1)->Detail(-1)->HPFilter, {});
}

TEST(CounterModel, DigitalLineDirections)
{
    // In these cases outputOnly is true exactly when there is no separate DI mode, so a combined
    // "dio" line sets it while still being input-capable. The letter is 'D' for separate DI and
    // DO, 'E' for an output-capable line with outputOnly set, and 'X' otherwise.
    struct Case {
        const char* modes;
        bool input, output, outputOnly;
        char letter;
    } cases[] = {
        {"<Mode Mode=\"DI\"/><Mode Mode=\"DO\"/>", true, true, false, 'D'},
        {"<Mode Mode=\"dio\"/>", true, true, true, 'E'},
        {"<Mode Mode=\"DI\"/>", true, false, false, 'X'},
        {"<Mode Mode=\"DO\"/>", false, true, true, 'E'},
        {nullptr, false, false, true, 'X'},
    };
    std::string elements;
    for (size_t i = 0; i < std::size(cases); ++i)
        if (cases[i].modes)
            elements += "<Discret" + std::to_string(i) + ">" + cases[i].modes + "</Discret" + std::to_string(i) + ">";
    const auto board = ReadBoard(elements);
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        const TDiscretProps& line = *board->DI(static_cast<int32_t>(i));
        EXPECT_EQ(line.Name, "Discret" + std::to_string(i));
        EXPECT_EQ(line.InputCapable, cases[i].input);
        EXPECT_EQ(line.OutputCapable, cases[i].output);
        EXPECT_EQ(line.OutputOnly, cases[i].outputOnly);
        // Output starts enabled wherever OutputOnly is set, even on the last line, which has no
        // output capability.
        EXPECT_EQ(line.OutputEnabled, cases[i].outputOnly);
        EXPECT_EQ(line.DirectionLetter(), cases[i].letter);
    }
    EXPECT_EQ(board->EnabledDIChannels, 3);
    EXPECT_EQ(board->DIInputCount(), 3);
}
