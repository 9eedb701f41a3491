// The AI setters and the defaults of a mode, checked against a property
// model read from a small property document.

#include "../../../../tests/unit_support/board_records.h"

#include "ApiErrorCodes.h"
#include "AmplifierRange.h"
#include "ChannelPropAi.h"
#include "PropertyXMLReaders.h"
#include "orvan_board.h"
#include "orvan_board_mgr.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

namespace {

// Keywords share the float fields with ordinary numbers, each as one fixed marker value, so the
// tests can compare them with ==.
constexpr float kNotUsed = MarkerFloat(KEYWORD_PARAM_NOT_USED);
constexpr float kOff = MarkerFloat(KEYWORD_OFF);
constexpr float kAuto = MarkerFloat(KEYWORD_AUTO);
constexpr UnitCode kMilliAmpere = 0x00021003u;
constexpr UnitCode kMilliOhm = 0x00031003u;

// The numbers under which the records hold these mode and input type names of the model.
constexpr uint32_t kVoltage = 1, kBridge = 5, kCurrent = 6;
constexpr uint32_t kBrFull = 4, kBrHalf = 5, kDiff = 3;

// Some entries are irregular on purpose of the tests below: hpfilter_val has no default, the range
// in A names default 7 but lists one entry, powercontinous has no unit, and AI1 has no modes. A
// Default is a position in the list, not a value: lpfilter_val with Default 1 means 1000.
constexpr char kModel[] = R"(<ChannelProperties>
  <AI0 Default="Voltage">
    <Mode Mode="Voltage">
      <range Unit="V" Default="0"><ID0>-10..10</ID0><ID1>-1..1</ID1></range>
      <lpfilter_type Default="1"><ID0>Bessel</ID0><ID1>Butterworth</ID1></lpfilter_type>
      <lpfilter_order Default="0"><ID0>4</ID0><ID1>8</ID1></lpfilter_order>
      <lpfilter_val Default="1"><ID0>Off</ID0><ID1>1000</ID1><ID2>10000</ID2></lpfilter_val>
      <hpfilter_type Default="0"><ID0>Bessel</ID0></hpfilter_type>
      <hpfilter_val><ID0>0</ID0><ID1>100</ID1><ID2>1000</ID2></hpfilter_val>
      <iirfilter_val ProgMin="10" ProgMax="20000" Default="0"><ID0>Off</ID0></iirfilter_val>
      <InputType Default="0"><ID0 bridgeres="120">BRFULL</ID0><ID1 bridgeres="350">BRHALF</ID1><ID2>DIFF</ID2></InputType>
      <adcmode Default="0"><ID0>0</ID0><ID1>1</ID1></adcmode>
      <SensorRes0 Unit="Ohm" ProgMin="50" ProgMax="1000" Default="0"><ID0>100</ID0></SensorRes0>
    </Mode>
    <Mode Mode="Current">
      <range Unit="A" Default="7"><ID0>-20..20</ID0></range>
      <range Unit="mA" Default="0"><ID0>-200..200</ID0></range>
      <shunttype Default="0"><ID0 shuntresistance="0.1">Internal</ID0><ID1>External</ID1></shunttype>
      <powerpeak Unit="VA" Default="0"><ID0>40</ID0></powerpeak>
      <powercontinous Default="0"><ID0>20</ID0></powercontinous>
    </Mode>
    <Mode Mode="ZNX-BR-TH-K"><SensorType Default="0"><ID0>TypeK</ID0></SensorType></Mode>
    <Mode Mode="Bridge">
      <range Unit="mV/V" Default="0"><ID0>2</ID0></range>
      <Excitation Unit="V" Default="1"><ID0>2.5</ID0><ID1>5</ID1></Excitation>
      <Excitation Unit="mA" Default="0"><ID0>4</ID0></Excitation>
    </Mode>
    <Used><ID0>False</ID0><ID1>True</ID1></Used>
  </AI0>
  <AI1/>
</ChannelProperties>)";

using AiSetup = std::function<void(BOARD_AI_CHANNEL_PROP&)>;
using Check = std::function<bool(const BOARD_AI_CHANNEL_PROP&)>;

// Each test gets a board with two AI channels and its own copy of the model, and works on channel
// 0 through the text items or the record setters.
class AiSettersTest : public BoardRecordsTest {
protected:
    void SetUp() override
    {
        // The manager has to exist before the model can be handed to its board at the end of this
        // method.
        OrvanBoardMgr::CreateInstance();
        SetBoards(1, {{KIND_AI, 2}});
        pugi::xml_document document;
        // The reader is given the root element, so the channel properties are wrapped in a Board
        // element first.
        ASSERT_TRUE(document.load_string((std::string("<Board>") + kModel + "</Board>").c_str()));
        auto model = std::make_unique<Prop::Board>(0);
        ASSERT_EQ(ProcessBoardPropertyXML(document.document_element(), model.get()), 0);
        // The board takes over the model; a test that needs a board without one sets a null
        // pointer later.
        OrvanBoardMgr::Instance().getBoard(0)->setPropBoard(std::move(model));
    }
    void TearDown() override
    {
        // The manager goes before the base class cleans up, the reverse of the order in SetUp.
        OrvanBoardMgr::ReleaseInstance();
        BoardRecordsTest::TearDown();
    }

    // This is the live record, not a copy: tests prepare a state by writing to it and read the
    // result of a setter from it.
    static BOARD_AI_CHANNEL_PROP& Ai() { return BoardProps[0].channels.ai[0]; }
    static uint8_t& Changed() { return BoardProps[0].channelStates.ai[0].Changed; }

    // Setting a mode raises the change flag, so it is cleared here; a flag seen later then belongs
    // to the call under test.
    static void LoadMode(const char* mode)
    {
        ASSERT_EQ(Set("BoardId0/AI0", "Mode", mode), 0) << mode;
        Changed() = 0;
    }
};

} // namespace

TEST_F(AiSettersTest, ModeLoadsTheDefaultsOfTheMode)
{
    // Used and the filter order start with values that are not defaults: the first must survive
    // the mode change, the second must be replaced by 4.
    Ai().Used = 1;
    Ai().LPFilterOrder = 8;
    // The lower case shows that the mode name is matched without regard to case.
    ASSERT_EQ(Set("BoardId0/AI0", "Mode", "voltage"), 0);
    const BOARD_AI_CHANNEL_PROP& p = Ai();
    EXPECT_EQ(p.Mode, kVoltage);
    EXPECT_EQ(p.Used, 1u);  // not a default
    // Default 1 picks the second entry, Butterworth.
    EXPECT_EQ(p.LPFilterType, 1u);
    EXPECT_EQ(p.LPFilterOrder, 4u);
    // Position 1 of the list Off, 1000, 10000.
    EXPECT_EQ(p.LPFilterVal, 1000.0f);
    EXPECT_EQ(p.HPFilterType, 0u);
    EXPECT_EQ(p.HPFilterVal, kNotUsed);  // a list without default
    EXPECT_EQ(p.HPFilterOrder, kParamNotUsed);  // no property
    // A default can be a keyword; it is stored as its marker.
    EXPECT_EQ(p.IIRFilterVal, kOff);
    EXPECT_EQ(p.InputType, kBrFull);
    // Comes from the bridgeres attribute of the default input type BRFULL, not from a property of
    // its own.
    EXPECT_EQ(p.BridgeResistance, 120.0f);
    EXPECT_EQ(p.RangeMax, 10.0f);
    EXPECT_EQ(p.RangeMin, -10.0f);
    EXPECT_EQ(p.RangeUnit, UNIT_VOLT);
    EXPECT_EQ(p.Excitation.Val, kNotUsed);  // a voltage range has no excitation of its own here
    EXPECT_EQ(p.InputOffset, 0.0f);
    EXPECT_EQ(p.ShuntType, kParamNotUsed);
    EXPECT_EQ(p.PowerPeak.Val, kNotUsed);
    // A value with unit that is not used carries the keyword unit next to its marker.
    EXPECT_EQ(p.PowerPeak.Unit, UNIT_KEYWORD);
    EXPECT_EQ(p.SensorRes0.Val, 100.0f);
    EXPECT_EQ(p.SensorRes0.Unit, UNIT_OHM);
    EXPECT_EQ(p.AdcMode, 0u);
    EXPECT_EQ(p.AdcMaxSampleRate, kParamNotUsed);
    EXPECT_EQ(p.Reserved, kParamNotUsed);
    EXPECT_EQ(Changed(), 1);
    // An unused field answers NOT_USED from then on.
    EXPECT_EQ(Set("BoardId0/AI0", "powerpeak", "40 VA"), WARNING_AI_POWERPEAK_NOT_USED);
    // The mode has no hpfilter_order property, so the default load marked the field, and the
    // setter answers from that mark.
    EXPECT_EQ(Set("BoardId0/AI0", "hpfilter_order", "2"), WARNING_AI_HPFILTER_ORDER_NOT_USED);

    // The same mode again reloads every default.
    ASSERT_EQ(Set("BoardId0/AI0", "lpfilter_order", "8"), 0);
    // Cleared after the filter order was set to 8, so that the flag checked below comes from the
    // mode alone.
    Changed() = 0;
    ASSERT_EQ(Set("BoardId0/AI0", "Mode", "Voltage"), 0);
    EXPECT_EQ(Ai().LPFilterOrder, 4u);
    // The flag is raised although the mode number stays the same.
    EXPECT_EQ(Changed(), 1);
}

TEST_F(AiSettersTest, RangeExcitationAndShuntDefaults)
{
    LoadMode("Bridge");
    EXPECT_EQ(Ai().RangeMax, 2.0f);
    // The model lists this range as the single number 2, which stands for -2..2.
    EXPECT_EQ(Ai().RangeMin, -2.0f);
    EXPECT_EQ(Ai().RangeUnit, UNIT_MV_PER_V);
    // A mV/V range is fed by the voltage excitation's default.
    EXPECT_EQ(Ai().Excitation.Val, 5.0f);
    // The voltage excitation has default 1, the second entry, 5 V. The excitation in mA has a
    // default of its own, 4, which must not be taken here.
    EXPECT_EQ(Ai().Excitation.Unit, UNIT_VOLT);

    LoadMode("Current");
    // The first range by key names a default beyond its list: the next one decides.
    EXPECT_EQ(Ai().RangeMax, 200.0f);
    // The range in A would have given -20..20; its default 7 points behind its only entry, so the
    // range in mA supplies both ends and the unit.
    EXPECT_EQ(Ai().RangeMin, -200.0f);
    EXPECT_EQ(Ai().RangeUnit, kMilliAmpere);
    EXPECT_EQ(Ai().ShuntType, 0u);
    EXPECT_EQ(Ai().ShuntResistance.Val, 0.1f);
    // The resistance is an attribute of the shunt entry Internal and is stored in Ohm.
    EXPECT_EQ(Ai().ShuntResistance.Unit, UNIT_OHM);
    EXPECT_EQ(Ai().PowerPeak.Val, 40.0f);
    EXPECT_EQ(Ai().PowerPeak.Unit, UNIT_VOLT_AMPERE);
    EXPECT_EQ(Ai().PowerContinous.Val, 20.0f);
    EXPECT_EQ(Ai().PowerContinous.Unit, UNIT_KEYWORD);  // the property names no unit
    EXPECT_EQ(Ai().InputType, kParamNotUsed);
    // Current has no input type, so there is no entry that could bring a bridge resistance.
    EXPECT_EQ(Ai().BridgeResistance, kNotUsed);
}

TEST_F(AiSettersTest, ModesTheChannelDoesNotHave)
{
    LoadMode("Voltage");
    const BOARD_AI_CHANNEL_PROP before = Ai();
    // Three different cases end in the same error: Resistance is a mode the channel does not list,
    // ZNX-BR-TH-K is listed but has no matching adapter, and the last name is unknown.
    for (const char* mode : {"Resistance", "ZNX-BR-TH-K", "NoSuchMode"})
        EXPECT_EQ(Set("BoardId0/AI0", "Mode", mode), ERROR_AI_MODE_NOT_VALID) << mode;
    // Channel 1 has no properties at all.
    EXPECT_EQ(Set("BoardId0/AI1", "Mode", "Voltage"), ERROR_AI_MODE_NOT_VALID);
    // Compares the whole record, so a refused mode may not have loaded even one default.
    EXPECT_EQ(std::memcmp(&before, &Ai(), sizeof before), 0);
    EXPECT_EQ(Changed(), 0);

    BOARD_AI_CHANNEL_PROP record{};
    record.Mode = 2;  // Resistance
    // Called directly, the default step answers -1 for a mode the channel lacks, where the Mode
    // item answers ERROR_AI_MODE_NOT_VALID.
    EXPECT_EQ(SetChannelPropAiDefault(0, 0, record), -1);
    record.Mode = kVoltage;
    EXPECT_EQ(SetChannelPropAiDefault(129, 0, record), ERR_BOARD_NOT_FOUND);
    EXPECT_EQ(SetChannelPropAiDefault(0, 32, record), ERR_AI_CHANNEL_NOT_VALID);
    EXPECT_EQ(SetChannelPropAiMode(0, -1, record), ERR_AI_CHANNEL_NOT_VALID);
}

// Every case runs one item from freshly loaded defaults. An error code does not always mean that
// nothing was stored: lpfilter_val 20000 answers ERROR_AI_LPFILTER_VAL_TO_HIGH and still stores
// 10000, the highest listed value, while 6 as lpfilter_order is refused and leaves the record
// alone.
TEST_F(AiSettersTest, SettersCheckStoreAndFlag)
{
    const struct {
        const char* mode;
        const char* item;
        const char* value;
        // Changes the record after the mode is loaded, for states the defaults do not give, such
        // as a field marked as not used.
        AiSetup setup;
        int32_t rc;
        Check stored;  // the record afterwards; null: unchanged and not flagged
    } cases[] = {
        {"Voltage", "Used", "True", nullptr, 0, [](auto& p) { return p.Used == 1; }},
        {"Voltage", "Used", "Maybe", nullptr, ERROR_AI_USED_NOT_VALID, nullptr},
        {"Voltage", "Used", "True", [](auto& p) { p.Used = kParamNotUsed; }, WARNING_AI_USED_NOT_USED, nullptr},
        {"Voltage", "lpfilter_type", "Chepyshev", nullptr, ERROR_AI_LPFILTER_TYPE_NOT_VALID, nullptr},
        {"Voltage", "lpfilter_type", "bessel", nullptr, 0, [](auto& p) { return p.LPFilterType == 0; }},
        {"Voltage", "lpfilter_order", "x", nullptr, ERROR_AI_LPFILTER_ORDER_NOT_VALID, nullptr},
        {"Voltage", "lpfilter_order", "6", nullptr, ERROR_AI_LPFILTER_ORDER_NOT_VALID, nullptr},
        {"Voltage", "lpfilter_order", "8", nullptr, 0, [](auto& p) { return p.LPFilterOrder == 8; }},
        {"Current", "lpfilter_order", "8", nullptr, WARNING_AI_LPFILTER_ORDER_NOT_USED, nullptr},
        // Markers must be on the list; numbers snap up.
        {"Voltage", "lpfilter_val", "Off", nullptr, 0, [](auto& p) { return p.LPFilterVal == kOff; }},
        {"Voltage", "lpfilter_val", "Auto", nullptr, ERROR_AI_LPFILTER_VAL_NOT_VALID, nullptr},
        {"Voltage", "lpfilter_val", "5000", nullptr, WARNING_AI_LPFILTER_VAL_ADJUSTED,
         [](auto& p) { return p.LPFilterVal == 10000.0f; }},
        {"Voltage", "lpfilter_val", "20000", nullptr, ERROR_AI_LPFILTER_VAL_TO_HIGH,
         [](auto& p) { return p.LPFilterVal == 10000.0f; }},
        {"Voltage", "lpfilter_val", "abc", nullptr, ERROR_AI_LPFILTER_VAL_NOT_VALID, nullptr},
        {"Voltage", "lpfilter_val", "1000", [](auto& p) { p.LPFilterType = kParamNotUsed; },
         WARNING_AI_LPFILTER_VAL_NOT_USED, nullptr},
        // Numbers snap down, zero only when nothing else lies below.
        {"Voltage", "hpfilter_val", "12345", [](auto& p) { p.HPFilterVal = 100.0f; }, ERROR_AI_HPFILTER_VAL_TO_HIGH,
         [](auto& p) { return p.HPFilterVal == 1000.0f; }},
        {"Voltage", "hpfilter_val", "500", [](auto& p) { p.HPFilterVal = 0.0f; }, WARNING_AI_HPFILTER_VAL_ADJUSTED,
         [](auto& p) { return p.HPFilterVal == 100.0f; }},
        {"Voltage", "hpfilter_val", "50", [](auto& p) { p.HPFilterVal = 100.0f; }, WARNING_AI_HPFILTER_VAL_ADJUSTED,
         [](auto& p) { return p.HPFilterVal == 0.0f; }},
        {"Voltage", "hpfilter_val", "abc", nullptr, WARNING_AI_HPFILTER_VAL_NOT_USED, nullptr},
        // Markers as they are; numbers held to the programmable range.
        {"Voltage", "iirfilter_val", "Auto", nullptr, 0, [](auto& p) { return p.IIRFilterVal == kAuto; }},
        {"Voltage", "iirfilter_val", "30000", nullptr, ERROR_AI_IIRFILTER_VAL_TO_HIGH,
         [](auto& p) { return p.IIRFilterVal == 20000.0f; }},
        {"Voltage", "iirfilter_val", "5", nullptr, ERROR_AI_IIRFILTER_VAL_TO_LOW,
         [](auto& p) { return p.IIRFilterVal == 10.0f; }},
        {"Voltage", "iirfilter_val", "500", nullptr, 0, [](auto& p) { return p.IIRFilterVal == 500.0f; }},
        // The input type brings its bridge resistance.
        {"Voltage", "InputType", "BRHALF", nullptr, 0,
         [](auto& p) { return p.InputType == kBrHalf && p.BridgeResistance == 350.0f; }},
        {"Voltage", "InputType", "DIFF", nullptr, 0,
         [](auto& p) { return p.InputType == kDiff && IsParamNotUsed(p.BridgeResistance); }},
        {"Voltage", "InputType", "SE", nullptr, ERROR_AI_INPUTTYPE_NOT_VALID, nullptr},
        {"Voltage", "bridgeres", "120", [](auto& p) { p.BridgeResistance = 0.0f; }, 0,
         [](auto& p) { return p.BridgeResistance == 120.0f; }},
        {"Voltage", "bridgeres", "350", nullptr, ERROR_AI_BRIDGERESISTANCE_NOT_VALID, nullptr},
        {"Voltage", "adcmode", "1", nullptr, 0, [](auto& p) { return p.AdcMode == 1; }},
        {"Voltage", "adcmode", "2", nullptr, ERROR_AI_ADCMODE_NOT_VALID, nullptr},
        {"Voltage", "adcmode", "1x", nullptr, ERROR_AI_ADCMODE_NOT_VALID, nullptr},
        {"Voltage", "adcmaxsamplerate", "1000", nullptr, WARNING_AI_ADCMAXSAMPLERATE_NOT_USED, nullptr},
        {"Voltage", "adcmaxsamplerate", "1000", [](auto& p) { p.AdcMaxSampleRate = 0; }, ERR_INTERNAL_ERROR, nullptr},
        // The sensor resistance: the programmable range, its unit as given.
        {"Voltage", "SensorRes0", "500 Ohm", nullptr, 0,
         [](auto& p) { return p.SensorRes0.Val == 500.0f && p.SensorRes0.Unit == UNIT_OHM; }},
        // Compared in the property's unit: 0.1 Ohm is below its range.
        {"Voltage", "SensorRes0", "100 mOhm", nullptr, ERROR_AI_SENSORRES0_TO_LOW,
         [](auto& p) { return p.SensorRes0.Val == 100.0f && p.SensorRes0.Unit == UNIT_OHM; }},
        {"Voltage", "SensorRes0", "500000 mOhm", nullptr, 0,
         [](auto& p) { return p.SensorRes0.Val == 500.0f && p.SensorRes0.Unit == UNIT_OHM; }},
        {"Voltage", "SensorRes0", "500 V", nullptr, ERROR_AI_SENSORRES0_NOT_VALID, nullptr},
        {"Voltage", "SensorRes0", "10 Ohm", nullptr, ERROR_AI_SENSORRES0_TO_LOW,
         [](auto& p) { return p.SensorRes0.Val == 100.0f; }},  // flagged, not stored
        {"Voltage", "SensorRes0", "5000 Ohm", nullptr, ERROR_AI_SENSORRES0_TO_HIGH,
         [](auto& p) { return p.SensorRes0.Val == 100.0f; }},
        {"Voltage", "SensorRes0", "500", nullptr, ERROR_AI_SENSORRES0_NOT_VALID, nullptr},
        // Shunts and power values with unit.
        {"Current", "shunttype", "External", nullptr, 0,
         [](auto& p) { return p.ShuntType == 1 && IsParamNotUsed(p.ShuntResistance.Val); }},
        // A shunt with a resistance applies the range again and answers for
        // it: this model's range is refused by its checks (and kept as it was).
        {"Current", "shunttype", "Internal", [](auto& p) { p.ShuntResistance = {1.0f, UNIT_OHM}; },
         ERROR_AI_RANGE_NOT_VALID,
         [](auto& p) { return p.ShuntResistance.Val == 0.1f && p.ShuntResistance.Unit == UNIT_OHM; }},
        {"Current", "shuntresistance", "100 mOhm", nullptr, ERROR_AI_RANGE_NOT_VALID,
         [](auto& p) { return p.ShuntResistance.Val == 100.0f && p.ShuntResistance.Unit == kMilliOhm; }},
        {"Current", "shuntresistance", "1 Ohm", nullptr, ERROR_AI_SHUNTRESISTANCE_NOT_VALID, nullptr},
        {"Current", "shuntresistance", "0.1 V", nullptr, ERROR_AI_SHUNTRESISTANCE_NOT_VALID, nullptr},
        {"Current", "powerpeak", "40 VA", nullptr, 0, [](auto& p) { return p.PowerPeak.Val == 40.0f; }},
        {"Current", "powerpeak", "40000 mVA", nullptr, ERROR_AI_POWERPEAK_NOT_VALID, nullptr},  // no such unit
        {"Current", "powerpeak", "30 VA", nullptr, ERROR_AI_POWERPEAK_NOT_VALID, nullptr},
        {"Current", "powerpeak", "40", nullptr, ERROR_AI_POWERPEAK_NOT_VALID, nullptr},
        {"Current", "powercontinous", "20 VA", nullptr, ERROR_AI_POWERCONTINOUS_NOT_VALID, nullptr},
        // A property the mode does not have.
        {"Current", "SensorRes0", "100 Ohm", [](auto& p) { p.SensorRes0 = {100.0f, UNIT_OHM}; }, ERR_INTERNAL_ERROR,
         nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.mode) + " " + c.item + " " + c.value);
        // Loads all defaults of the mode again, so values stored by one case do not reach the
        // next.
        LoadMode(c.mode);
        // An empty std::function must not be called; it would throw.
        if (c.setup)
            c.setup(Ai());
        // Taken after the setup, so that the setup's own changes do not count as changes made by
        // the setter.
        const BOARD_AI_CHANNEL_PROP before = Ai();
        EXPECT_EQ(Set("BoardId0/AI0", c.item, c.value), c.rc);
        if (c.stored) {
            EXPECT_TRUE(c.stored(Ai()));
            // A case with a check also expects the flag, even if the stored value equals the old
            // one, as with powerpeak 40 VA.
            EXPECT_EQ(Changed(), 1);
        } else {
            // The full comparison also catches a refused setter that touched a field other than
            // its own.
            EXPECT_EQ(std::memcmp(&before, &Ai(), sizeof before), 0);
            EXPECT_EQ(Changed(), 0);
        }
    }
}

TEST_F(AiSettersTest, UsedWhileTheBoardAcquires)
{
    LoadMode("Voltage");
    Ai().Used = 1;
    BoardProps[0].acqRunning = 1;
    // While the acquisition runs, a used channel cannot be switched off.
    EXPECT_EQ(Set("BoardId0/AI0", "Used", "False"), ERROR_AI_USED_NOT_VALID);
    EXPECT_EQ(Ai().Used, 1u);
    // Asking for the value the channel already has is accepted during the acquisition and raises
    // no flag.
    EXPECT_EQ(Set("BoardId0/AI0", "Used", "True"), 0);
    EXPECT_EQ(Changed(), 0);
    BoardProps[0].acqRunning = 0;
    // The same request that was refused above goes through once the acquisition has stopped.
    EXPECT_EQ(Set("BoardId0/AI0", "Used", "False"), 0);
    EXPECT_EQ(Ai().Used, 0u);
    EXPECT_EQ(Changed(), 1);
}

TEST_F(AiSettersTest, RecordSettersReadOnlyTheirField)
{
    LoadMode("Voltage");
    BOARD_AI_CHANNEL_PROP record{};
    // The marker sits in the record passed in, while the channel itself has 100 Ohm; this alone is
    // enough for the warning.
    record.SensorRes0 = {kNotUsed, UNIT_KEYWORD};
    EXPECT_EQ(SetChannelPropAiSensorRes0(0, 0, record), WARNING_AI_SENSORRES0_NOT_USED);
    // Starts from the channel's current values, so the two fields changed below are the only
    // differences.
    record = Ai();
    record.LPFilterOrder = 8;
    record.AdcMode = 7;  // not the setter's field
    EXPECT_EQ(SetChannelPropAiLPFilterOrder(0, 0, record), 0);
    EXPECT_EQ(Ai().LPFilterOrder, 8u);
    // The 7 in the record was ignored; the channel keeps the default of the mode.
    EXPECT_EQ(Ai().AdcMode, 0u);
    EXPECT_EQ(SetChannelPropAiLPFilterOrder(129, 0, record), ERR_BOARD_NOT_FOUND);
    EXPECT_EQ(SetChannelPropAiLPFilterOrder(0, 32, record), ERR_AI_CHANNEL_NOT_VALID);
    // Without a model every property is missing.
    OrvanBoardMgr::Instance().getBoard(0)->setPropBoard(nullptr);
    // With the model in place the same record was accepted a few lines above.
    EXPECT_EQ(SetChannelPropAiLPFilterOrder(0, 0, record), ERR_INTERNAL_ERROR);
    // The record holds the Used value the channel already has, and the missing property is still
    // an error.
    EXPECT_EQ(SetChannelPropAiUsed(0, 0, record), ERR_INTERNAL_ERROR);
}

TEST_F(AiSettersTest, SensorAdapterModesNeedAMatchingAdapter)
{
    struct Case {
        // Stands in for the lookup that tells which adapter is plugged into a channel; each case
        // installs its own.
        amplifierrange::ChannelModuleSource source;
        int32_t rc;
    };
    static constexpr auto kNone = [](int, int) -> std::optional<amplifierrange::ZnxAdapter> { return std::nullopt; };
    static constexpr auto kType5 = [](int, int) -> std::optional<amplifierrange::ZnxAdapter> {
        return amplifierrange::ZnxAdapter{5, {}, {}};
    };
    static constexpr auto kType2 = [](int, int) -> std::optional<amplifierrange::ZnxAdapter> {
        return amplifierrange::ZnxAdapter{2, {}, {}};
    };
    // No adapter, an adapter of another type, and type 2, the one this mode accepts.
    const Case cases[] = {{kNone, ERROR_AI_MODE_NOT_VALID}, {kType5, ERROR_AI_MODE_NOT_VALID}, {kType2, 0}};
    for (const Case& c : cases) {
        // Gives each case a known start: after a refusal the mode must still be Voltage.
        LoadMode("Voltage");
        amplifierrange::SetChannelModuleSource(c.source);
        const int32_t rc = Set("BoardId0/AI0", "Mode", "ZNX-BR-TH-K");
        // The result is kept in a local so that the source is taken out again before anything is
        // checked.
        amplifierrange::SetChannelModuleSource(nullptr);
        EXPECT_EQ(rc, c.rc);
        EXPECT_EQ(Ai().Mode, c.rc == 0 ? 13u : kVoltage);
        // Voltage has no sensor type, so after a refusal the field is still marked as not used.
        EXPECT_EQ(Ai().SensorType, c.rc == 0 ? 2u : kParamNotUsed);  // the mode's default: TypeK
    }
}

TEST_F(AiSettersTest, SensorAdapterModesNeedTheSimulationWithoutAdapterData)
{
    LoadMode("Voltage");
    // No channel has adapter data on this build.
    EXPECT_EQ(Set("BoardId0/AI0", "Mode", "ZNX-BR-TH-K"), ERROR_AI_MODE_NOT_VALID);
    // The refused mode leaves the channel in the mode it had.
    EXPECT_EQ(Ai().Mode, kVoltage);
    // With the simulation on, the mode is accepted without any adapter data.
    SimulationActive = true;
    const int32_t simulated = Set("BoardId0/AI0", "Mode", "ZNX-BR-TH-K");
    // Switched off before the checks, since the flag is global and would change the answers in
    // other tests.
    SimulationActive = false;
    EXPECT_EQ(simulated, 0);
    EXPECT_EQ(Ai().Mode, 13u);
    EXPECT_EQ(Ai().SensorType, 2u);  // TypeK
    EXPECT_EQ(Changed(), 1);
}
