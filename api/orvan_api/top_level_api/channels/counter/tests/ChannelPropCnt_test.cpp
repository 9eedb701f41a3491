// The counter and board-counter channels against a property model: the
// defaults a mode loads, the setters' list, range and snap checks, the
// threshold and retrigger that follow each other, the levels of
// analog-sourced counters, and the scan-descriptor items.

#include "../../../../tests/unit_support/board_records.h"

#include "ApiErrorCodes.h"
#include "Board.h"
#include "ChannelPropBdCnt.h"
#include "ChannelPropCnt.h"
#include "CntThresHold.h"
#include "PropertyXMLReaders.h"
#include "orvan_board.h"
#include "orvan_board_mgr.h"
#include "scandescriptor_cyclone3.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>

namespace {

// CNT0: two modes with their keys; CNT1: fed by AI1, its levels bound to
// the AI range; BoardCNT0: levels with negative limits.
constexpr char kChannels[] = R"(<ChannelProperties>
  <CNT0 Default="Events">
    <Mode Mode="Events">
      <Source_A Default="1"><ID0>Trig0</ID0><ID1>Input_A</ID1><ID2>AUX</ID2></Source_A>
      <Inverted_A Default="0"><ID0>False</ID0><ID1>True</ID1></Inverted_A>
      <Filter_A ProgMin="0" ProgMax="500" Default="0"><ID0>100</ID0></Filter_A>
      <Filter_B Default="0"><ID0>10</ID0><ID1>1000</ID1><ID2>100000</ID2></Filter_B>
      <HPFilter_Val_A Default="0"><ID0>0</ID0><ID1>10</ID1><ID2>100</ID2></HPFilter_Val_A>
      <Threshold ProgMin="-10" ProgMax="10" Default="0"><ID0>0.3</ID0></Threshold>
      <ReTrigger ProgMin="-10" ProgMax="10" Default="0"><ID0>0.5</ID0></ReTrigger>
      <Reset Default="2"><ID0>False</ID0><ID1>True</ID1><ID2>OnReStart</ID2></Reset>
      <RepeatLastValue Default="1"><ID0>False</ID0><ID1>True</ID1></RepeatLastValue>
    </Mode>
    <Mode Mode="Encoder">
      <EncoderMode Default="2"><ID0>X1</ID0><ID1>X2</ID1><ID2>X4</ID2></EncoderMode>
      <EncoderReset Default="1"><ID0>A_Low and B_Low</ID0><ID1>A_High and B_Low</ID1></EncoderReset>
      <CountDown Default="0"><ID0>False</ID0><ID1>True</ID1></CountDown>
    </Mode>
    <Used><ID0>False</ID0><ID1>True</ID1></Used>
    <UsedSub><ID0>False</ID0><ID1>True</ID1></UsedSub>
    <Mode_Sub Default="2"><ID0>Period</ID0><ID1>TwoPulseEdgeSep</ID1><ID2>Frequency</ID2></Mode_Sub>
    <Source_Sub Default="1"><ID0>Event_Main</ID0><ID1>Time_Main</ID1></Source_Sub>
  </CNT0>
  <CNT1 Default="Events">
    <Mode Mode="Events">
      <Threshold ProgMin="AI_Range" ProgMax="AI_Range" Default="0"><ID0>1</ID0></Threshold>
      <ReTrigger ProgMin="AI_Range" ProgMax="AI_Range" Default="0"><ID0>0.5</ID0></ReTrigger>
    </Mode>
    <SignalSource>AI1</SignalSource>
    <Used><ID0>False</ID0><ID1>True</ID1></Used>
  </CNT1>
  <BoardCNT0 Default="Events">
    <Mode Mode="Events">
      <Source_A Default="0"><ID0>High</ID0><ID1>AUX</ID1></Source_A>
      <Threshold ProgMin="-10" ProgMax="10" Default="0"><ID0>0</ID0></Threshold>
      <ReTrigger ProgMin="-10" ProgMax="10" Default="0"><ID0>0</ID0></ReTrigger>
    </Mode>
    <Used><ID0>False</ID0><ID1>True</ID1></Used>
    <UsedSub><ID0>False</ID0><ID1>True</ID1></UsedSub>
  </BoardCNT0>
</ChannelProperties>)";

// The not-used marker as stored in the float fields. The tests compare it with EXPECT_EQ, so it
// has to be a value that equals itself, not a NaN.
constexpr float kNotUsed = MarkerFloat(KEYWORD_PARAM_NOT_USED);

using P = BOARD_CNT_CHANNEL_PROP;

// Sets up one board whose records and property model describe the same channels. The tests drive
// it through the text interface with Set and Get, and look directly into the records to see what
// was stored.
class CounterChannelsTest : public BoardRecordsTest {
protected:
    void SetUp() override
    {
        // The manager must exist before Object() is used to attach the model at the end of the
        // setup.
        OrvanBoardMgr::CreateInstance();
        // Two counters and one board counter make CNT2 and BoardCNT1 the first invalid targets,
        // which the refusal cases use.
        SetBoards(1, {{KIND_AI, 2}, {KIND_CNT, 2}, {KIND_BOARDCNT, 1}});
        pugi::xml_document document;
        // The channel text is wrapped in a root element because the reader is given the document
        // element and looks for the channel properties beneath it.
        ASSERT_TRUE(document.load_string((std::string("<Board>") + kChannels + "</Board>").c_str()));
        m_model = std::make_shared<Prop::Board>(0);
        ASSERT_EQ(ProcessBoardPropertyXML(document.document_element(), m_model.get()), 0);
        // The board and the fixture share the model, so a change made through Model() is seen by
        // the setters under test.
        Object()->setPropBoard(m_model);
    }

    void TearDown() override
    {
        OrvanBoardMgr::ReleaseInstance();
        BoardRecordsTest::TearDown();
    }

    static OrvanBoard* Object() { return OrvanBoardMgr::Instance().getBoard(0); }
    // The board holds its model read-only; the tests change it through their own handle.
    Prop::Board& Model() { return *m_model; }
    std::shared_ptr<Prop::Board> m_model;
    static P& Cnt(int c = 0) { return BoardProps[0].channels.cnt[c]; }
    // The board counter lives in the same array as the counters, at its own slot, so the same
    // record type and the same checks serve both.
    static P& BdCnt() { return BoardProps[0].channels.cnt[kBoardCounterSlot]; }
    static uint8_t& CntChanged(int c = 0) { return BoardProps[0].channelStates.cnt[c].Changed; }
    static uint8_t& BdCntChanged() { return BoardProps[0].channelStates.cnt[kBoardCounterSlot].Changed; }

    // The code starts at -1 so that a read which does not report success fails the test, with the
    // target and item in the message.
    static std::string Read(const std::string& target, const std::string& item)
    {
        int32_t rc = -1;
        std::string text = Get(target, item, rc);
        EXPECT_EQ(rc, 0) << target << " " << item;
        return text;
    }

    // A mode property of CNT0 to rewrite by hand.
    Prop::Property& CntModeProperty(const char* mode, const char* key)
    {
        // The mode must exist in the XML, as the lookup result is used without a check. A key that
        // the mode does not list, such as Filter_Z in Events, is expected to be added by the
        // subscript.
        return Model().findChannelMode(0, CHANNEL_TYPE_CNT, mode)->properties[key];
    }
};

} // namespace

TEST_F(CounterChannelsTest, AModeLoadsItsDefaultsAndMarksWhatItLacksAsNotUsed)
{
    // Events has no high-pass entries for B and Z. These two values are planted to show that
    // loading the mode keeps them, whereas other absent fields turn into the not-used marker. Used
    // is planted for the same reason.
    Cnt().HPFilterB = 7.0f;
    Cnt().HPFilterZ = 8.0f;
    Cnt().Used = 1;
    ASSERT_EQ(Set("BoardId0/CNT0", "mode", "Events"), 0);
    EXPECT_EQ(Cnt().Mode, 1u);
    EXPECT_EQ(CntChanged(), 1);
    EXPECT_FLOAT_EQ(Cnt().Threshold, 0.3f);  // stored as given, though below the retrigger
    EXPECT_FLOAT_EQ(Cnt().ReTrigger, 0.5f);
    // The defaults in the XML are positions in the ID list, so Source_A with default 1 reads back
    // as Input_A. The threshold reads 1 although 0.3 is stored, because the getter reports twice
    // the retrigger of 0.5 when the threshold is not above it. The sub-counter items come from the
    // channel level, outside the modes.
    const struct {
        const char* item;
        const char* text;
    } events[] = {
        {"mode", "Events"},           {"source_a", "Input_A"},      {"inverted_a", "False"},
        {"filter_a", "100"},          {"filter_b", "10"},           {"hpfilter_val_a", "0"},
        {"threshold", "1"},           {"retrigger", "0.5"},         {"reset", "OnReStart"},
        {"repeatlastvalue", "True"},  {"countdown", "PARAM_NOT_USED"}, {"encodermode", "PARAM_NOT_USED"},
        {"source_z", "PARAM_NOT_USED"}, {"threshold_a", "PARAM_NOT_USED"}, {"hpfilter_val_b", "7"},
        {"hpfilter_val_z", "8"},      {"modesub", "Frequency"},     {"inputsub", "Time_Main"},
        {"used", "True"},             {"usedsub", "False"},
    };
    for (const auto& e : events)
        EXPECT_EQ(Read("BoardId0/CNT0", e.item), e.text) << e.item;
    // Events does not offer a count direction, so the setter answers with the not-used warning;
    // the Encoder mode below accepts the same text.
    EXPECT_EQ(Set("BoardId0/CNT0", "countdown", "True"), WARNING_CNT_COUNTDOWN_NOT_USED);

    // Lowered by hand, so that the 1 checked further down can come from the mode change alone.
    CntChanged() = 0;
    // The item name countermode reaches the same setting as mode.
    ASSERT_EQ(Set("BoardId0/CNT0", "countermode", "Encoder"), 0);
    EXPECT_EQ(Cnt().Mode, 6u);
    EXPECT_EQ(CntChanged(), 1);
    // Default 1 picks the entry A_High and B_Low, which is stored as 0x10: the high digit for A
    // and the low digit for B.
    EXPECT_EQ(Cnt().EncoderReset, 0x10u);
    // Levels and sources that Events had filled go back to not used, so nothing of the earlier
    // mode is carried into the Encoder mode.
    EXPECT_EQ(Cnt().Threshold, kNotUsed);
    EXPECT_EQ(Cnt().SourceA, kParamNotUsed);
    for (const auto& [item, text] : {std::pair{"encodermode", "X4"}, {"encoderreset", "A_High and B_Low"},
                                     {"countdown", "False"}, {"source_a", "PARAM_NOT_USED"}})
        EXPECT_EQ(Read("BoardId0/CNT0", item), text) << item;
    EXPECT_EQ(Set("BoardId0/CNT0", "source_a", "Trig0"), WARNING_CNT_SOURCEA_NOT_USED);
    EXPECT_EQ(Set("BoardId0/CNT0", "threshold", "1"), WARNING_CNT_THRESHOLD_NOT_USED);
    EXPECT_EQ(Set("BoardId0/CNT0", "countdown", "True"), 0);
    EXPECT_EQ(Cnt().CountDown, 1u);
}

// Replaces one property of Events at a time with an element of a chosen type and loads the
// defaults. An integer is converted for a float field, 2.7 is cut to 2 for an integer field, and a
// text for Reset or a span for a filter ends as not used. A scalar with a unit leaves the field as
// it was, which the planted 42 makes visible.
TEST_F(CounterChannelsTest, DefaultsAreStoredByTheElementsType)
{
    const struct {
        const char* key;
        Prop::Attribute value;
        std::function<void(P&)> before;
        std::function<void(const P&)> check;
    } cases[] = {
        {"Filter_A", Prop::Attribute(uint32_t{1000}), nullptr, [](const P& r) { EXPECT_EQ(r.FilterA, 1000.0f); }},
        {"EncoderMode", Prop::Attribute(2.7f), nullptr, [](const P& r) { EXPECT_EQ(r.EncoderMode, 2u); }},
        {"Reset", Prop::Attribute("OnSignal"), nullptr, [](const P& r) { EXPECT_EQ(r.Reset, kParamNotUsed); }},
        {"Filter_B", Prop::Attribute(Prop::ValueSpan{5.0f, 1.0f}), nullptr,
         [](const P& r) { EXPECT_EQ(r.FilterB, kNotUsed); }},
        {"Filter_Z", Prop::Attribute(Scalar{2.0f, UNIT_VOLT}), [](P& r) { r.FilterZ = 42.0f; },
         [](const P& r) { EXPECT_EQ(r.FilterZ, 42.0f); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        Prop::Property& property = CntModeProperty("Events", c.key);
        // A list of one element with default 0 ensures that the element under test is the one that
        // gets loaded.
        property.elements = {Prop::Element{c.value, {}}};
        property.attributes.insert_or_assign("Default", Prop::Attribute("0"));
        if (c.before)
            c.before(Cnt());
        // The mode to load is taken from the passed record; its other fields are zero, so the
        // expected values must come from the model.
        P given{};
        given.Mode = 1;
        EXPECT_EQ(SetChannelPropCntDefault(0, 0, given), 0);
        c.check(Cnt());
    }
}

TEST_F(CounterChannelsTest, TheModeItemChecksTheModelAndReloadsOnlyOnAChange)
{
    ASSERT_EQ(Set("BoardId0/CNT0", "mode", "Events"), 0);
    // 250 differs from the default of 100, so a reload would show. The flag is lowered for the
    // same purpose.
    Cnt().FilterA = 250.0f;
    CntChanged() = 0;
    EXPECT_EQ(Set("BoardId0/CNT0", "mode", "events"), 0);  // the stored mode: nothing reloads
    EXPECT_EQ(Cnt().FilterA, 250.0f);
    EXPECT_EQ(CntChanged(), 0);
    // A copy taken before the refused modes, to prove that a refusal changes no field at all and
    // not just that the mode stays.
    const BOARD_CNT_CHANNEL_PROP before = Cnt();
    // The model of CNT0 lists Events and Encoder. A mode name from elsewhere is refused with the
    // same code as plain nonsense.
    for (const char* text : {"Period", "Frequency", "nonsense"})
        EXPECT_EQ(Set("BoardId0/CNT0", "mode", text), ERROR_CNT_MODE_NOT_VALID) << text;
    EXPECT_EQ(std::memcmp(&before, &Cnt(), sizeof before), 0);
    EXPECT_EQ(Set("BoardId0/CNT2", "mode", "Events"), ERR_CNT_CHANNEL_NOT_VALID);
    // Encoder is valid for CNT0 but missing from the board counter's model, so the check goes by
    // channel and not by a common list.
    EXPECT_EQ(Set("BoardId0/BoardCNT0", "mode", "Encoder"), ERROR_BOARDCNT_MODE_NOT_VALID);

    // The defaults themselves refuse a mode the channel lacks.
    P given{};
    given.Mode = 3;  // Period
    EXPECT_EQ(SetChannelPropCntDefault(0, 0, given), -1);
    // 129 lies just past the last valid board number, 128.
    EXPECT_EQ(SetChannelPropCntDefault(129, 0, given), -1);
    EXPECT_EQ(Cnt().Mode, 1u);
}

// Each row starts from freshly loaded Events defaults on CNT0, applies one set and checks both the
// code and the record. A value out of range is reported as an error, yet the limit is stored: 1000
// for filter_a leaves 500. An unreadable value or one missing from a list leaves the old value in
// place. Filter_B has no limits and moves up to the next entry, 500 to 1000, while the high-pass
// filter moves down, 50 to 10.
TEST_F(CounterChannelsTest, SettersCheckListsRangesAndSnaps)
{
    const struct {
        const char* target;
        const char* item;
        const char* value;
        int32_t rc;
        // Runs after the defaults are loaded, so what it plants is not overwritten.
        std::function<void()> setup;
        std::function<bool()> stored;  // what the record holds afterwards
    } cases[] = {
        // lists
        {"BoardId0/CNT0", "used", "True", 0, nullptr, [] { return Cnt().Used == 1 && CntChanged() == 1; }},
        {"BoardId0/CNT0", "used", "Maybe", ERROR_CNT_USED_NOT_VALID, nullptr, [] { return Cnt().Used == 0; }},
        {"BoardId0/CNT0", "used", "True", ERROR_CNT_USED_NOT_VALID,
         [] {
             // A change of the used state is refused while the board acquires. The flag is lowered
             // first so that the check shows what this set alone does.
             BoardProps[0].acqRunning = 1;
             CntChanged() = 0;
         },
         [] { return Cnt().Used == 0 && CntChanged() == 0; }},
        {"BoardId0/CNT0", "usedsub", "False", 0,
         [] {
             // Setting the value that is already stored passes even during an acquisition and does
             // not raise the flag.
             BoardProps[0].acqRunning = 1;
             CntChanged() = 0;
         },
         [] { return Cnt().UsedSub == 0 && CntChanged() == 0; }},
        {"BoardId0/BoardCNT0", "usedsub", "True", ERROR_BOARDCNT_USED_NOT_VALID,
         [] { BoardProps[0].acqRunning = 1; }, [] { return BdCnt().UsedSub == 0; }},
        {"BoardId0/CNT0", "source_a", "AUX", 0, nullptr, [] { return Cnt().SourceA == 0x00A0; }},
        {"BoardId0/CNT0", "source_a", "Trig1", ERROR_CNT_SOURCEA_NOT_VALID, nullptr,
         [] { return Cnt().SourceA == 0x000F; }},
        {"BoardId0/CNT0", "source_a", "High", ERROR_CNT_SOURCEA_NOT_VALID, nullptr,
         [] { return Cnt().SourceA == 0x000F; }},
        {"BoardId0/BoardCNT0", "source_a", "AUX", 0, nullptr, [] { return BdCnt().SourceA == 0x0A00; }},
        {"BoardId0/BoardCNT0", "source_a", "High", 0, [] { BdCnt().SourceA = 0x0A00; },
         [] { return BdCnt().SourceA == 0x000C; }},
        {"BoardId0/CNT0", "inverted_a", "True", 0, nullptr, [] { return Cnt().InvertedA == 1; }},
        {"BoardId0/CNT0", "inverted_a", "False", 0, [] { CntChanged() = 0; }, [] { return CntChanged() == 0; }},
        {"BoardId0/CNT0", "modesub", "Period", 0, nullptr, [] { return Cnt().ModeSub == 0; }},
        {"BoardId0/CNT0", "mode_sub", "Events", ERROR_CNT_MODESUB_NOT_VALID, nullptr,
         [] { return Cnt().ModeSub == 2; }},
        {"BoardId0/CNT0", "source_sub", "Event_Main", 0, nullptr, [] { return Cnt().InputSub == 0; }},
        {"BoardId0/CNT0", "encoderreset", "A_High and B_Low", WARNING_CNT_ENCODERRESET_NOT_USED, nullptr,
         [] { return Cnt().EncoderReset == kParamNotUsed; }},
        // programmable range: clamped, the flag raised even when nothing changes
        {"BoardId0/CNT0", "filter_a", "1000", ERROR_CNT_FILTERA_TO_HIGH, nullptr,
         [] { return Cnt().FilterA == 500.0f; }},
        {"BoardId0/CNT0", "filter_a", "-1", ERROR_CNT_FILTERA_TO_LOW, nullptr, [] { return Cnt().FilterA == 0.0f; }},
        {"BoardId0/CNT0", "filter_a", "100", 0, [] { CntChanged() = 0; },
         [] { return Cnt().FilterA == 100.0f && CntChanged() == 1; }},
        {"BoardId0/CNT0", "filter_a", "Off", ERROR_CNT_FILTERA_TO_HIGH, nullptr,
         [] { return Cnt().FilterA == 500.0f; }},
        {"BoardId0/CNT0", "filter_a", "Auto", 0, nullptr, [] { return Cnt().FilterA == 3.0f; }},
        {"BoardId0/CNT0", "filter_a", "abc", ERROR_CNT_FILTERA_NOT_VALID, nullptr,
         [] { return Cnt().FilterA == 100.0f; }},
        {"BoardId0/CNT0", "filter_a", "nan", ERROR_CNT_FILTERA_NOT_VALID, nullptr,
         [] { return Cnt().FilterA == 100.0f; }},
        {"BoardId0/CNT0", "threshold", "-nan", ERROR_CNT_THRESHOLD_NOT_VALID, nullptr,
         [] { return Cnt().Threshold == 0.3f; }},
        {"BoardId0/CNT0", "filter_a", "inf", ERROR_CNT_FILTERA_TO_HIGH, nullptr,
         [] { return Cnt().FilterA == 500.0f; }},
        // no range: snapped up to the list
        {"BoardId0/CNT0", "filter_b", "500", WARNING_CNT_FILTERB_ADJUSTED, nullptr,
         [] { return Cnt().FilterB == 1000.0f; }},
        {"BoardId0/CNT0", "filter_b", "5", ERROR_CNT_FILTERB_TO_LOW, nullptr, [] { return Cnt().FilterB == 10.0f; }},
        {"BoardId0/CNT0", "filter_b", "1e6", ERROR_CNT_FILTERB_TO_HIGH, nullptr,
         [] { return Cnt().FilterB == 100000.0f; }},
        {"BoardId0/CNT0", "filter_b", "1000", 0, nullptr, [] { return Cnt().FilterB == 1000.0f; }},
        // snapped down, zero passed over
        {"BoardId0/CNT0", "hpfilter_val_a", "50", WARNING_CNT_HPFILTERA_ADJUSTED, nullptr,
         [] { return Cnt().HPFilterA == 10.0f; }},
        {"BoardId0/CNT0", "hpfilter_val_a", "5", WARNING_CNT_HPFILTERA_ADJUSTED, nullptr,
         [] { return Cnt().HPFilterA == 0.0f; }},
        {"BoardId0/CNT0", "hpfilter_val_a", "1000", ERROR_CNT_HPFILTERA_TO_HIGH, nullptr,
         [] { return Cnt().HPFilterA == 100.0f; }},
        // the per-input levels are not carried out
        {"BoardId0/CNT0", "threshold_b", "1.5", ERR_FUNCTION_NOT_IMPLEMENTED, [] { Cnt().ThresholdB = 0.0f; },
         [] { return Cnt().ThresholdB == 0.0f; }},
        {"BoardId0/CNT0", "threshold_b", "x", ERROR_CNT_THRESHOLDB_NOT_VALID, [] { Cnt().ThresholdB = 0.0f; },
         [] { return Cnt().ThresholdB == 0.0f; }},
        {"BoardId0/CNT0", "retrigger_z", "x", WARNING_CNT_RETRIGGERZ_NOT_USED, nullptr,
         [] { return Cnt().ReTriggerZ == kNotUsed; }},
        {"BoardId0/BoardCNT0", "supportteds", "True", 0, nullptr, [] { return BdCnt().SupportTEDS == 0; }},
        {"BoardId0/BoardCNT1", "used", "True", ERR_BOARDCNT_CHANNEL_NOT_VALID, nullptr,
         [] { return BdCnt().Used == 0; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.target) + " " + c.item + " " + c.value);
        // Earlier rows may have left the board acquiring; without this their state would leak into
        // the following rows.
        BoardProps[0].acqRunning = 0;
        for (const char* target : {"BoardId0/CNT0", "BoardId0/BoardCNT0"})
            ASSERT_EQ(Set(target, "mode", "Events"), 0);
        // Setting the stored mode again reloads nothing, so the record of CNT0 is blanked and its
        // defaults are loaded directly. The board counter is not blanked: a row for it must plant
        // the state it depends on, as the one that returns from AUX to High does.
        Cnt() = {};
        Cnt().Mode = 1;
        ASSERT_EQ(SetChannelPropCntDefault(0, 0, Cnt()), 0);
        // The threshold_b rows plant 0 because Events leaves that field not used. Without a
        // planted value the setter stops at the not-used warning, as the retrigger_z row shows.
        if (c.setup)
            c.setup();
        EXPECT_EQ(Set(c.target, c.item, c.value), c.rc);
        // Checked after refusals too, since a wrong code and a wrongly stored value are separate
        // failures.
        EXPECT_TRUE(c.stored());
    }
}

// CNT1 is never given a mode here, so there is no mode whose properties could be consulted. Valid
// and senseless texts alike get the internal error, and both the record and the change flag stay
// untouched.
TEST_F(CounterChannelsTest, AFreshChannelHasNoModeAndSoNoProperty)
{
    const BOARD_CNT_CHANNEL_PROP before = Cnt(1);
    for (const auto& [item, value] : {std::pair{"source_a", "Trig0"}, {"filter_a", "10"}, {"threshold", "1"},
                                      {"modesub", "Nonsense"}})
        EXPECT_EQ(Set("BoardId0/CNT1", item, value), ERR_INTERNAL_ERROR) << item;
    EXPECT_EQ(std::memcmp(&before, &Cnt(1), sizeof before), 0);
    EXPECT_EQ(BoardProps[0].channelStates.cnt[1].Changed, 0);
}

// The retrigger has to lie below the threshold. Setting one of them past the other moves the
// other: threshold 2 against retrigger 3 gives retrigger 1, half of it, while threshold -2 gives
// -4, because halving a negative value would raise it. In the other direction retrigger 3 gives
// threshold 6 and retrigger -2 gives -1. A value that had to be clamped moves nothing, so
// threshold 12 becomes 10 and the retrigger stays at 11.
TEST_F(CounterChannelsTest, ThresholdAndRetriggerKeepTheirOrder)
{
    const struct {
        const char* target;
        const char* item;
        const char* value;
        float threshold, retrigger;  // stored before
        int32_t rc;
        float wantThreshold, wantRetrigger;
    } cases[] = {
        {"BoardId0/CNT0", "threshold", "2.0", 0.3f, 3.0f, WARNING_CNT_RETRIGGER_ADJUSTED, 2.0f, 1.0f},
        {"BoardId0/CNT0", "threshold", "-2.0", 0.3f, 0.0f, WARNING_CNT_RETRIGGER_ADJUSTED, -2.0f, -4.0f},
        {"BoardId0/CNT0", "threshold", "4", 0.3f, 1.0f, 0, 4.0f, 1.0f},
        {"BoardId0/CNT0", "threshold", "12", 0.3f, 11.0f, ERROR_CNT_THRESHOLD_TO_HIGH, 10.0f, 11.0f},
        {"BoardId0/CNT0", "retrigger", "3.0", 2.0f, 0.5f, WARNING_CNT_THRESHOLD_ADJUSTED, 6.0f, 3.0f},
        {"BoardId0/CNT0", "retrigger", "-2.0", -3.0f, 0.5f, WARNING_CNT_THRESHOLD_ADJUSTED, -1.0f, -2.0f},
        // a clamped retrigger moves no threshold
        {"BoardId0/CNT0", "retrigger", "12", 2.0f, 0.5f, ERROR_CNT_RETRIGGER_TO_HIGH, 2.0f, 10.0f},
        {"BoardId0/CNT0", "retrigger", "abc", 2.0f, 0.5f, ERROR_CNT_RETRIGGER_NOT_VALID, 2.0f, 0.5f},
        {"BoardId0/BoardCNT0", "threshold", "-1.0", 0.0f, 0.0f, WARNING_BOARDCNT_RETRIGGER_ADJUSTED, -1.0f, -2.0f},
        {"BoardId0/BoardCNT0", "retrigger", "3", 1.0f, 0.0f, WARNING_BOARDCNT_THRESHOLD_ADJUSTED, 6.0f, 3.0f},
        {"BoardId0/BoardCNT0", "threshold", "-11", 0.0f, 0.0f, ERROR_BOARDCNT_THRESHOLD_TO_LOW, -10.0f, 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.target) + " " + c.item + " " + c.value);
        for (const char* target : {"BoardId0/CNT0", "BoardId0/BoardCNT0"})
            ASSERT_EQ(Set(target, "mode", "Events"), 0);
        // Each target begins with Board, so the search starts at position 8, the slash after
        // BoardId0, and finds the word only in the board counter's name.
        P& record = std::string(c.target).find("Board", 8) != std::string::npos ? BdCnt() : Cnt();
        // Written straight to the record, because the setters would already adjust the pair, and
        // some rows start with the two out of order.
        record.Threshold = c.threshold;
        record.ReTrigger = c.retrigger;
        EXPECT_EQ(Set(c.target, c.item, c.value), c.rc);
        EXPECT_FLOAT_EQ(record.Threshold, c.wantThreshold);
        EXPECT_FLOAT_EQ(record.ReTrigger, c.wantRetrigger);
    }
}

TEST_F(CounterChannelsTest, AnAnalogSourcedCounterIsBoundToItsInputRange)
{
    // Input 1, because the SignalSource of CNT1 names AI1.
    BOARD_AI_CHANNEL_PROP& ai = BoardProps[0].channels.ai[1];
    ai.HWRangeMin = -5.0f;
    ai.HWRangeMax = 5.0f;
    ASSERT_EQ(Set("BoardId0/CNT1", "mode", "Events"), 0);
    EXPECT_TRUE(IsAnalogSourcedCNT(0, 1));
    // CNT0 has no SignalSource in its model, which is what separates it from CNT1.
    EXPECT_FALSE(IsAnalogSourcedCNT(0, 0));
    // "AI_Range" limits follow the AI channel's range.
    EXPECT_EQ(Set("BoardId0/CNT1", "threshold", "7"), ERROR_CNT_THRESHOLD_TO_HIGH);
    EXPECT_FLOAT_EQ(Cnt(1).Threshold, 5.0f);
    EXPECT_EQ(Set("BoardId0/CNT1", "retrigger", "-6"), ERROR_CNT_RETRIGGER_TO_LOW);
    EXPECT_FLOAT_EQ(Cnt(1).ReTrigger, -5.0f);
    EXPECT_EQ(Read("BoardId0/CNT1", "threshold"), "5");
    // The getters report the levels the range leaves.
    Cnt(1).Threshold = 24.0f;
    Cnt(1).ReTrigger = 12.0f;
    // The range is changed after the levels were stored, so the getters have to apply the present
    // range when they are read.
    ai.HWRangeMin = -10.0f;
    ai.HWRangeMax = 10.0f;
    // The stored 24 is cut to the upper limit of 10.
    EXPECT_EQ(Read("BoardId0/CNT1", "threshold"), "10");
    // The stored 12 is outside the range as well, but comes back as 5 and not as the limit, which
    // keeps it below the reported threshold of 10.
    EXPECT_EQ(Read("BoardId0/CNT1", "retrigger"), "5");
    // CNT0 has no mode loaded in this test and reports its stored zero, unaffected by the range of
    // the input.
    EXPECT_EQ(Read("BoardId0/CNT0", "retrigger"), "0");
}

TEST_F(CounterChannelsTest, EffectiveLevels)
{
    const struct {
        // A threshold above the retrigger is used as it is; otherwise twice the retrigger takes
        // its place. Equal levels count as not above, so 1 and 1 give 2.
        float threshold, retrigger, effective;
    } plain[] = {{1.0f, 0.5f, 1.0f}, {0.5f, 1.0f, 2.0f}, {1.0f, 1.0f, 2.0f}};
    for (const auto& c : plain) {
        float effective = -1.0f;
        EXPECT_EQ(GetEffectiveThresHold(c.threshold, c.retrigger, &effective), 0);
        EXPECT_EQ(effective, c.effective) << c.threshold << " " << c.retrigger;
    }
    // A null output is accepted and still answers 0.
    EXPECT_EQ(GetEffectiveThresHold(1.0f, 0.5f, nullptr), 0);

    BOARD_AI_CHANNEL_PROP& ai = BoardProps[0].channels.ai[1];
    ai.HWRangeMin = -10.0f;
    ai.HWRangeMax = 10.0f;
    const struct {
        // Channel 1 is bound to the analog input and channel 0 is not. For the bound channel the
        // adjusted warning comes back even when the value fits, as with 3 and 1, so the code alone
        // does not tell whether a level was changed.
        int channel;
        float threshold, retrigger;
        int32_t thresholdRc;
        float wantThreshold;
        int32_t retriggerRc;
        float wantRetrigger;
    } bound[] = {
        {1, 12.0f, 1.0f, WARNING_CNT_THRESHOLD_ADJUSTED, 10.0f, WARNING_CNT_RETRIGGER_ADJUSTED, 1.0f},
        {1, 3.0f, 1.0f, WARNING_CNT_THRESHOLD_ADJUSTED, 3.0f, WARNING_CNT_RETRIGGER_ADJUSTED, 1.0f},
        {1, 24.0f, 12.0f, WARNING_CNT_THRESHOLD_ADJUSTED, 10.0f, WARNING_CNT_RETRIGGER_ADJUSTED, 5.0f},
        {1, 0.0f, 12.0f, WARNING_CNT_THRESHOLD_ADJUSTED, 0.0f, WARNING_CNT_RETRIGGER_ADJUSTED, 10.0f},
        {1, -24.0f, -12.0f, WARNING_CNT_THRESHOLD_ADJUSTED, -10.0f, WARNING_CNT_RETRIGGER_ADJUSTED, -5.0f},
        {0, 12.0f, 24.0f, 0, 12.0f, 0, 24.0f},  // no "SignalSource": unchanged
    };
    for (const auto& c : bound) {
        SCOPED_TRACE(std::to_string(c.channel) + " " + std::to_string(c.threshold));
        float effective = 0.0f;
        EXPECT_EQ(GetEffectiveThresholdCNT(0, c.channel, c.threshold, &effective), c.thresholdRc);
        EXPECT_FLOAT_EQ(effective, c.wantThreshold);
        EXPECT_EQ(GetEffectiveReTriggerCNT(0, c.channel, c.threshold, c.retrigger, &effective), c.retriggerRc);
        EXPECT_FLOAT_EQ(effective, c.wantRetrigger);
    }
    // A marker value that shows whether a refused call writes to its output; it must still be 7
    // after both refusals.
    float untouched = 7.0f;
    EXPECT_EQ(GetEffectiveThresholdCNT(129, 0, 1.0f, &untouched), ERR_BOARD_NOT_FOUND);
    EXPECT_EQ(GetEffectiveReTriggerCNT(0, 8, 1.0f, 1.0f, &untouched), ERR_CNT_CHANNEL_NOT_VALID);
    EXPECT_EQ(untouched, 7.0f);

    BdCnt().Threshold = 0.5f;
    BdCnt().ReTrigger = 1.0f;
    // The board counter follows the same doubling rule: 0.5 is not above 1, so the result is 2 x 1
    // = 2.
    EXPECT_EQ(GetEffectiveThresHoldBdCNT(0, 0, &untouched), 0);
    EXPECT_EQ(untouched, 2.0f);
    EXPECT_EQ(GetEffectiveThresHoldBdCNT(-1, 0, &untouched), ERR_BOARD_NOT_FOUND);
}

TEST_F(CounterChannelsTest, AIRangeLimitsReplaceOnlyAPairOfLimits)
{
    BOARD_AI_CHANNEL_PROP& ai = BoardProps[0].channels.ai[1];
    // Uneven limits, so that a mix-up of the lower and upper end would be noticed.
    ai.HWRangeMin = -10.0f;
    ai.HWRangeMax = 2.5f;
    // Answers a visible text for a missing limit, so a failed check prints something readable and
    // no null pointer is followed.
    const auto limit = [](const Prop::Property& p, const char* name) {
        const Prop::Attribute* a = Prop::getAttribute(&p.attributes, name);
        return a ? a->toString() : std::string("(none)");
    };
    Prop::Property pair;
    // Written in lower case on purpose: the keyword is matched without regard to case.
    pair.attributes.insert_or_assign("ProgMin", Prop::Attribute("ai_range"));
    pair.attributes.insert_or_assign("ProgMax", Prop::Attribute("5"));
    // Only the limit that holds the keyword is replaced, so the fixed 5 stays. The result is a
    // separate property, which leaves the model's own limits free to follow a later change of
    // range.
    const Prop::Property bound = ApplyAIRangeToProgLimits(pair, 0, 1);
    EXPECT_EQ(limit(bound, "ProgMin"), "-10");
    EXPECT_EQ(limit(bound, "ProgMax"), "5");
    EXPECT_EQ(limit(pair, "ProgMin"), "ai_range");  // the original stays as it was

    pair.attributes.insert_or_assign("ProgMax", Prop::Attribute("AI_Range"));
    EXPECT_EQ(limit(ApplyAIRangeToProgLimits(pair, 0, 1), "ProgMax"), "2.5");

    Prop::Property single;
    // With no upper limit beside it, the keyword stays as text even though the lower end of the
    // range is known.
    single.attributes.insert_or_assign("ProgMin", Prop::Attribute("AI_Range"));
    EXPECT_EQ(limit(ApplyAIRangeToProgLimits(single, 0, 1), "ProgMin"), "AI_Range");
}

TEST_F(CounterChannelsTest, ScanDescriptorsOfTheCounterChannels)
{
    int32_t rc = -1;
    // A board whose layout holds no counter entry answers an empty text.
    EXPECT_EQ(Get("BoardId0/CNTall", "scandescriptor", rc, "old"), "");
    EXPECT_EQ(rc, 0);

    auto layout = std::make_shared<ScanDescriptorCyclone3>();
    ScanLayoutInputs inputs;
    inputs.aiSampleWidth = 24;
    // The first counter appears in the layout and the second does not, so CNT0 gets a descriptor
    // entry while CNT1 has none.
    inputs.counters = {{true, false}, {false, false}};
    inputs.boardCounters = {{true, true}};
    inputs.scanBytes = 64;
    ASSERT_EQ(layout->buildFrom(inputs), 0);
    // Attached to the board by hand, so the getters work on this layout without an acquisition
    // being set up.
    Object()->setScanDescriptor(layout);
    const std::string cnt0 = ScanDescriptorData::toXmlString(layout->getChannel("CNT0"), 2);
    std::string expected;
    // The expected text is put together from the same layout, with its scan size and version 2, so
    // the test does not depend on a copied XML string.
    ScanDescriptor::toXmlString(0, layout->getScanSize(), cnt0, expected, "2");
    EXPECT_EQ(Get("BoardId0/CNTall", "scandescriptor_v2", rc), expected);
    EXPECT_EQ(rc, 0);
    // Matches the text for all counters, because CNT0 is the one counter with an entry.
    EXPECT_EQ(Get("BoardId0/CNT0", "scandescriptor_v2", rc), expected);
    EXPECT_EQ(Get("BoardId0/CNT1", "scandescriptor", rc, "old"), "");
    EXPECT_EQ(rc, 0);
    // The item without the suffix gives version 1 of the descriptor, which is checked below by its
    // attribute.
    const std::string board = Get("BoardId0/BoardCNT0", "scandescriptor", rc);
    EXPECT_EQ(rc, 0);
    EXPECT_NE(board.find("name=\"BoardCNT0\""), std::string::npos);
    EXPECT_NE(board.find("version=\"1\""), std::string::npos);

    // A counter group or a target for all boards has no descriptor and is refused as an unknown
    // target, unlike CNTall on a single board.
    for (const char* target : {"BoardId0/CNTgrp", "BoardIdAll/CNT0", "BoardIdAll/BoardCNT0"}) {
        Get(target, "scandescriptor", rc);
        EXPECT_EQ(rc, ERR_TARGET_UNKNOWN) << target;
    }
    // A counter beyond the board's two is refused by its number, whereas the existing CNT1 without
    // an entry gives an empty text.
    Get("BoardId0/CNT2", "scandescriptor_v2", rc);
    EXPECT_EQ(rc, ERR_CNT_CHANNEL_NOT_VALID);
}

// Runs the same pairs through a plain counter, one bound to an analog input and the board counter,
// and expects the same text from all three. The doubling rule must not touch the not-used marker:
// with an unused retrigger the stored 0.5 is shown, and an unused threshold is shown as such even
// if the retrigger holds a value.
TEST_F(CounterChannelsTest, ThresholdGettersShowAnUnusedLevelAsStored)
{
    BOARD_AI_CHANNEL_PROP& ai = BoardProps[0].channels.ai[1];
    // The range is wide enough to hold the ordinary levels of the table, so CNT1 can share the
    // expected texts with the unbound channels.
    ai.HWRangeMin = -10.0f;
    ai.HWRangeMax = 10.0f;
    const struct {
        float threshold, retrigger;
        const char* text;
    } cases[] = {
        // The effective threshold: twice the retrigger unless the threshold is above it.
        {0.5f, 1.0f, "2"},
        {3.0f, 1.0f, "3"},
        {1.0f, 1.0f, "2"},
        // A level that is not used is shown as such, not doubled (nor bound
        // to the source's range).
        {kNotUsed, kNotUsed, "PARAM_NOT_USED"},
        {0.5f, kNotUsed, "0.5"},
        {kNotUsed, 0.5f, "PARAM_NOT_USED"},
    };
    const struct {
        const char* target;
        // A reference, so the levels assigned in the loop land in the board record that the getter
        // reads.
        P& record;
    } channels[] = {{"BoardId0/CNT0", Cnt(0)}, {"BoardId0/CNT1", Cnt(1)}, {"BoardId0/BoardCNT0", BdCnt()}};
    for (const auto& channel : channels) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(channel.target) + " " + c.text);
            // No mode is loaded in this test; the getter works from the two stored levels alone.
            channel.record.Threshold = c.threshold;
            channel.record.ReTrigger = c.retrigger;
            EXPECT_EQ(Read(channel.target, "threshold"), c.text);
        }
    }
}
