// The channel items: value names, what the getters write for the stored
// settings, and how the setters check and refuse what they are given. The
// boards have no property model here, so every setter that gets past its
// own checks answers as one whose property is missing, and stores nothing.

#include "../../../tests/unit_support/board_records.h"

#include "ApiErrorCodes.h"
#include "ChannelPropARef.h"
#include "ChannelPropAi.h"
#include "ChannelPropBdCnt.h"
#include "ChannelPropCAN.h"
#include "ChannelPropCnt.h"
#include "ChannelPropDi.h"
#include "ChannelPropUART.h"
#include "HardwareChecks.h"
#include "SelfTestAI.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

namespace {

// Runs tables of reads and writes through the text interface of the channel items, addressed by
// target and item name. A case gets a freshly built record in the shared BoardProps table, lets
// its setup alter that record directly, then calls Get or Set and compares the return code. Reads
// also compare the text on success, and writes compare the bytes of the channel settings and
// states before and after. Name lookups, list expansion and the limit monitor are called directly,
// outside the tables. Since BoardProps outlives a test, code that changes it without the fixture
// has to reset it itself.
constexpr float kNotUsed = MarkerFloat(KEYWORD_PARAM_NOT_USED);
// Float settings carry keywords as marker values, so one field can hold a number, "not used" or
// "Off". The getters must recognise the marker before they format a number: FilterA reads "Off"
// with this value and "PARAM_NOT_USED" with the one above. Integer settings use kParamNotUsed
// instead.
constexpr float kOff = MarkerFloat(KEYWORD_OFF);

using Setup = std::function<void(BOARD_PROP&)>;

// One read. The return code is compared in each case, the text only when the expected code is 0,
// so the text given in a failing row has no effect on the result.
struct ReadCase {
    const char* target;
    const char* item;
    // Runs after the record has been rebuilt. A null setup leaves the record as SetBoards made it,
    // which is how the rows for default values are written.
    Setup setup;
    const char* text;   // the answer, when rc is 0
    int32_t rc;
};

// One write. There is no field for an expected stored value, because even a write that answers
// ERR_NONE here has to leave the record unchanged.
struct WriteCase {
    const char* target;
    const char* item;
    const char* value;
    Setup setup;
    int32_t rc;
};

// Holds one board with a small number of channels of each kind used below. The counts matter to
// the cases: two counters make CNT8 an invalid channel, and eight analog inputs make AI7 a valid
// one.
class ChannelItemsTest : public BoardRecordsTest {
protected:
    void SetUp() override
    {
        // The same layout is repeated in both table helpers. A change to a count has to be made in
        // all three places, or the direct calls in a test would see a different board from the
        // table rows.
        SetBoards(1, {{KIND_AI, 8}, {KIND_CNT, 2}, {KIND_DI, 2}, {KIND_CAN, 2}, {KIND_BOARDCNT, 1}, {KIND_AREF, 2},
                      {KIND_UART, 2}});
    }

    void TearDown() override
    {
        // Runs after each test, also after those that created no self-test holder and the one that
        // has already released it. Releasing here keeps a holder from one test out of the next,
        // where its absence may be what is expected.
        SelfTestAISingleton::ReleaseInstance();
        BoardRecordsTest::TearDown();
    }

    // Reads the items of a table in order. The rows don't depend on one another, so they can be
    // reordered or removed freely.
    void ExpectReads(std::initializer_list<ReadCase> cases)
    {
        for (const ReadCase& c : cases) {
            // Rebuilding inside the loop discards the previous setup. The counter rows rely on it:
            // after Mode was set to 6 and read as "Encoder", the next row without a setup expects
            // an empty mode name.
            SetBoards(1, {{KIND_AI, 8}, {KIND_CNT, 2}, {KIND_DI, 2}, {KIND_CAN, 2}, {KIND_BOARDCNT, 1},
                          {KIND_AREF, 2}, {KIND_UART, 2}});
            if (c.setup)
                c.setup(BoardProps[0]);
            // Starts at a value that none of the rows expects, so a Get that failed to report a
            // code would not pass as a success.
            int32_t rc = -1;
            const std::string text = Get(c.target, c.item, rc, "input");
            EXPECT_EQ(rc, c.rc) << c.target << " " << c.item;
            if (c.rc == 0) {
                EXPECT_EQ(text, c.text) << c.target << " " << c.item;
            }
        }
    }

    // Every refusal leaves the record as it was.
    void ExpectWrites(std::initializer_list<WriteCase> cases)
    {
        // Each write starts from a rebuilt record, so a marker or a running acquisition set by one
        // row cannot cause the refusal in the next.
        for (const WriteCase& c : cases) {
            SetBoards(1, {{KIND_AI, 8}, {KIND_CNT, 2}, {KIND_DI, 2}, {KIND_CAN, 2}, {KIND_BOARDCNT, 1},
                          {KIND_AREF, 2}, {KIND_UART, 2}});
            if (c.setup)
                c.setup(BoardProps[0]);
            // The copies are taken after the setup and before the write. Taken earlier, they would
            // count the setup's own changes as changes made by the setter.
            const BoardChannelSet before = BoardProps[0].channels;
            const BoardChannelStates statesBefore = BoardProps[0].channelStates;
            // The value is added to the message because several rows differ in nothing else, such
            // as the lpfilter_val rows with "abc", "1e39" and "Off".
            EXPECT_EQ(Set(c.target, c.item, c.value), c.rc) << c.target << " " << c.item << " " << c.value;
            // Comparing the whole channel set by bytes also catches a setter that writes to a
            // neighbouring channel or another family, not just to the addressed one. Markers are
            // compared by their bits, with no float comparison involved.
            EXPECT_EQ(std::memcmp(&before, &BoardProps[0].channels, sizeof before), 0) << c.target << " " << c.item;
            EXPECT_EQ(std::memcmp(&statesBefore, &BoardProps[0].channelStates, sizeof statesBefore), 0) << c.item;
        }
    }
};

// Gives setups direct access to the record, past the checks of the setters. That is how the rows
// reach states such as a marker in a field or a mode that no property model offers.
BOARD_AI_CHANNEL_PROP& Ai(BOARD_PROP& b, int c = 0) { return b.channels.ai[c]; }
// The array also holds the board counter, in kBoardCounterSlot. The board counter tests address
// that slot themselves and do not use this helper.
BOARD_CNT_CHANNEL_PROP& Cnt(BOARD_PROP& b, int c = 0) { return b.channels.cnt[c]; }

} // namespace

// Checks the lookup in both directions. A code has a meaning only together with its category: 3 is
// "RTD-Temperature" as a mode, but as a low-pass filter type it has no name and gives an empty
// text. The two directions are not exact inverses, since a name can stand for different codes in
// different categories.
TEST(AiValueNamesTest, NamesAndCodes)
{
    // The spelling belongs to the category too: input type 20 is "TypeU" while sensor type 12 is
    // "Typeu". The comparison is exact, so merging the two spellings would change what the getters
    // return.
    const struct {
        uint32_t value;
        int32_t category;
        const char* name;
    } names[] = {
        {3, ai_category::Mode, "RTD-Temperature"}, {26, ai_category::InputType, "EXCCUR"},
        {20, ai_category::InputType, "TypeU"},     {12, ai_category::SensorType, "Typeu"},
        {3, ai_category::LPFilterType, ""},        {1, ai_category::Used, "True"},
        {static_cast<uint32_t>(KEYWORD_OFF), KEYWORD_FILTER_ALL_GROUPS, "Off"},
    };
    for (const auto& n : names)
        EXPECT_STREQ(ChannelPropAiValueName(n.value, n.category), n.name) << n.value;

    // Without a category filter the first entry with a matching name wins, and case is ignored.
    // "TypeK" is 2 as a sensor type and 10 as an input type, so the unfiltered "typek" gives 10. A
    // name that exists only in another category, like "Voltage" asked for under Used, is reported
    // as not known.
    const struct {
        const char* name;
        int32_t category;
        int32_t code;
    } codes[] = {
        {"Butterworth", ai_category::IIRFilterType, 1},
        {"Butterworth", ai_category::HPFilterType, 1},
        {"Butterworth", KEYWORD_FILTER_ALL_GROUPS, 1},
        {"TypeK", ai_category::SensorType, 2},
        {"TypeK", ai_category::InputType, 10},
        {"typek", KEYWORD_FILTER_ALL_GROUPS, 10},  // the input type was entered first
        {"Off", ai_category::Mode, KEYWORD_OFF},
        {"Voltage", ai_category::Mode, 1},
        {"Voltage", ai_category::Used, KEYWORD_PARAM_NOT_KNOWN},
        {"unknown", KEYWORD_FILTER_ALL_GROUPS, KEYWORD_PARAM_NOT_KNOWN},
    };
    for (const auto& c : codes)
        EXPECT_EQ(ChannelPropAiValueId(c.name, c.category), c.code) << c.name;
    // Each code is entered once; the final not-found row is refused.
    EXPECT_EQ(AiValueMap().size(), 106u);
}

// Covers how stored codes, numbers, markers and value-unit pairs turn into text. Item names are
// matched without regard to case, so "used" here and "Used" in the setter table address the same
// setting.
TEST_F(ChannelItemsTest, AiGettersWriteTheStoredSettings)
{
    // Builds a setup for the three fields that form a range. They belong together, because the
    // range, rangeunit, scaleoffset and scalevalue items are derived from them.
    const auto range = [](float low, float high, const char* unit) {
        // The setup runs long after this call has returned, so the limits and the unit pointer are
        // captured by value. The pointer stays valid because the callers pass string literals.
        return [=](BOARD_PROP& b) {
            Ai(b).RangeMin = low;
            Ai(b).RangeMax = high;
            Ai(b).RangeUnit = UnitCodeFromCStr(unit);
        };
    };
    // Numbers are written with seven significant digits, so 1234.5678 becomes "1234.568". A range
    // that is symmetric about zero is shortened: -10 to 10 V reads "10 V", while 0 to 10 V reads
    // "0..10 V". The scale offset is the middle of the range, (0 + 10) / 2 = 5. The scale value is
    // the span divided by the number of steps, 20 / 2^24 = 1.192093E-06 at 24 bits; a resolution
    // of 12 is refused with ERR_INVALID_VALUE.
    ExpectReads({
        {"BoardId0/AI0", "Mode", nullptr, "Calibration", 0},
        {"BoardId0/AI0", "used", nullptr, "False", 0},
        {"BoardId0/AI0", "Mode", [](BOARD_PROP& b) { Ai(b).Mode = 5; }, "Bridge", 0},
        {"BoardId0/AI0", "lpfilter_val", [](BOARD_PROP& b) { Ai(b).LPFilterVal = 1234.5678f; }, "1234.568", 0},
        {"BoardId0/AI0", "lpfilter_val", [](BOARD_PROP& b) { Ai(b).LPFilterVal = kNotUsed; }, "PARAM_NOT_USED", 0},
        {"BoardId0/AI0", "iirfilter_val", [](BOARD_PROP& b) { Ai(b).IIRFilterVal = kOff; }, "Off", 0},
        // A number that happens to equal a value code is still a number.
        {"BoardId0/AI0", "hpfilter_val", [](BOARD_PROP& b) { Ai(b).HPFilterVal = 131073.0f; }, "131073", 0},
        {"BoardId0/AI0", "lpfilter_order", [](BOARD_PROP& b) { Ai(b).LPFilterOrder = 4; }, "4", 0},
        {"BoardId0/AI0", "lpfilter_type", [](BOARD_PROP& b) { Ai(b).LPFilterType = 2; }, "Chepyshev", 0},
        {"BoardId0/AI0", "InputType", [](BOARD_PROP& b) { Ai(b).InputType = 31; }, "3WireType2", 0},
        {"BoardId0/AI0", "LinearisationTable", [](BOARD_PROP& b) { Ai(b).LinearisationTable = 14; }, "TypeU", 0},
        {"BoardId0/AI0", "range", range(-10, 10, "V"), "10 V", 0},
        {"BoardId0/AI0", "range", range(0, 10, "V"), "0..10 V", 0},
        {"BoardId0/AI0", "range", range(-5, 10, "mV/V"), "-5..10 mV/V", 0},
        {"BoardId0/AI0", "range", [](BOARD_PROP& b) { Ai(b).RangeMax = 2.5f; Ai(b).RangeUnit = UNIT_KEYWORD; },
         "2.5", 0},
        {"BoardId0/AI0", "rangeunit", range(0, 1, "mA"), "mA", 0},
        {"BoardId0/AI0", "scaleoffset", range(0, 10, "V"), "5", 0},
        {"BoardId0/AI0", "scalevalue",
         [&](BOARD_PROP& b) { range(-10, 10, "V")(b); b.AcqProp.ResolutionAI = 24; }, "1.192093E-06", 0},
        {"BoardId0/AI0", "scalevalue", [](BOARD_PROP& b) { b.AcqProp.ResolutionAI = 12; }, "", ERR_INVALID_VALUE},
        {"BoardId0/AI0", "Excitation", [](BOARD_PROP& b) { Ai(b).Excitation = {5.0f, UNIT_VOLT}; }, "5 V", 0},
        {"BoardId0/AI0", "Excitation", [](BOARD_PROP& b) { Ai(b).Excitation = {kNotUsed, UNIT_VOLT}; },
         "PARAM_NOT_USED", 0},
        {"BoardId0/AI0", "shuntresistance", [](BOARD_PROP& b) { Ai(b).ShuntResistance = {50.0f, UNIT_OHM}; },
         "50 Ohm", 0},
        {"BoardId0/AI0", "shuntresistance", [](BOARD_PROP& b) { Ai(b).ShuntResistance = {50.0f, UNIT_NONE}; },
         "50", 0},
        {"BoardId0/AI0", "adcmode", [](BOARD_PROP& b) { Ai(b).AdcMode = kParamNotUsed; }, "PARAM_NOT_USED", 0},
        {"BoardId0/AI0", "adcmaxsamplerate", [](BOARD_PROP& b) { Ai(b).AdcMaxSampleRate = 51200; }, "51200", 0},
        // The offset is shown in the range unit of the mode's range property.
        {"BoardId0/AI0", "inputoffset", nullptr, "", ERR_INTERNAL_ERROR},
        // Channels beyond the record and boards beyond the table.
        {"BoardId0/AI7", "Mode", [](BOARD_PROP& b) { Ai(b, 7).Mode = 1; }, "Voltage", 0},
    });
    // The missing list is refused with a parameter error although board 0 and channel 0 are both
    // valid.
    EXPECT_EQ(ExpandChannelListAI(nullptr, 0, 0), ERR_PARAM_INVALID);
}

// The return code shows how far a write got. A "not used" warning means the field holds the
// marker, ERR_INTERNAL_ERROR mostly means that the checks were passed and the property was then
// missing. Mode and range report that missing property with their own "not valid" codes, so a
// well-formed "-10..10 V" and the text "abc" give the same answer.
TEST_F(ChannelItemsTest, AiSettersCheckBeforeTheyNeedTheModel)
{
    // The check items need this holder, so it has to exist before the table runs.
    SelfTestAISingleton::CreateInstance();
    // Takes a pointer to a float member and returns a setup that puts the marker into that field
    // of channel 0. Integer fields such as Used or SensorType need kParamNotUsed and therefore
    // have their own lambdas.
    const auto notUsed = [](auto field) { return [=](BOARD_PROP& b) { Ai(b).*field = kNotUsed; }; };
    // Texts must be read completely and fit their type: "12x" fails, "1e39" is beyond the largest
    // float (about 3.4e38), and 99999999999 does not fit 32 bits. Excitation and shunt resistance
    // require a unit, so "5" and "50" are refused. An input offset must have the same kind of unit
    // as the range: with a range in volts "1 A" is refused, while "5 mV" passes. Marker fields
    // differ: "1000" for lpfilter_val is stopped by a marked filter type, but "Auto" for
    // iirfilter_val passes although its own field is marked.
    ExpectWrites({
        {"BoardId0/AI0", "Mode", "Voltage", nullptr, ERROR_AI_MODE_NOT_VALID},
        {"BoardId0/AI0", "Used", "True", nullptr, ERR_INTERNAL_ERROR},
        {"BoardId0/AI0", "Used", "True", [](BOARD_PROP& b) { Ai(b).Used = kParamNotUsed; }, WARNING_AI_USED_NOT_USED},
        {"BoardId0/AI0", "range", "-10..10 V", nullptr, ERROR_AI_RANGE_NOT_VALID},
        {"BoardId0/AI0", "range", "abc", nullptr, ERROR_AI_RANGE_NOT_VALID},
        {"BoardId0/AI0", "lpfilter_val", "abc", nullptr, ERROR_AI_LPFILTER_VAL_NOT_VALID},
        {"BoardId0/AI0", "lpfilter_val", "1e39", nullptr, ERROR_AI_LPFILTER_VAL_NOT_VALID},
        {"BoardId0/AI0", "lpfilter_val", "Off", nullptr, ERR_INTERNAL_ERROR},
        {"BoardId0/AI0", "lpfilter_val", "1000",
         [](BOARD_PROP& b) { Ai(b).LPFilterType = kParamNotUsed; }, WARNING_AI_LPFILTER_VAL_NOT_USED},
        // hpfilter_val tests its field before it reads the text.
        {"BoardId0/AI0", "hpfilter_val", "abc", notUsed(&BOARD_AI_CHANNEL_PROP::HPFilterVal),
         WARNING_AI_HPFILTER_VAL_NOT_USED},
        {"BoardId0/AI0", "hpfilter_order", "x", nullptr, ERROR_AI_HPFILTER_ORDER_NOT_VALID},
        {"BoardId0/AI0", "hpfilter_order", "99999999999", nullptr, ERROR_AI_HPFILTER_ORDER_NOT_VALID},
        {"BoardId0/AI0", "iirfilter_val", "Auto", notUsed(&BOARD_AI_CHANNEL_PROP::IIRFilterVal), ERR_INTERNAL_ERROR},
        {"BoardId0/AI0", "Excitation", "5", nullptr, ERROR_AI_EXCITATION_NOT_VALID},
        {"BoardId0/AI0", "Excitation", "5 V",
         [](BOARD_PROP& b) { Ai(b).Excitation.Val = kNotUsed; }, WARNING_AI_EXCITATION_NOT_USED},
        {"BoardId0/AI0", "Excitation", "5 mA",
         [](BOARD_PROP& b) { Ai(b).Mode = 5; Ai(b).RangeUnit = UNIT_VOLT; }, ERR_INTERNAL_ERROR},
        {"BoardId0/AI0", "bridgeres", "120", notUsed(&BOARD_AI_CHANNEL_PROP::BridgeResistance),
         WARNING_AI_BRIDGERESISTANCE_NOT_USED},
        {"BoardId0/AI0", "shuntresistance", "50", nullptr, ERROR_AI_SHUNTRESISTANCE_NOT_VALID},
        {"BoardId0/AI0", "shuntresistance", "50 Ohm", nullptr, ERR_INTERNAL_ERROR},
        {"BoardId0/AI0", "inputoffset", "abc", nullptr, ERROR_AI_INPUTOFFSET_NOT_VALID},
        {"BoardId0/AI0", "inputoffset", "1 A", [](BOARD_PROP& b) { Ai(b).RangeUnit = UNIT_VOLT; },
         ERROR_AI_INPUTOFFSET_NOT_VALID},
        {"BoardId0/AI0", "inputoffset", "5 mV", [](BOARD_PROP& b) { Ai(b).RangeUnit = UNIT_VOLT; },
         ERR_INTERNAL_ERROR},
        {"BoardId0/AI0", "SensorRes0", "100 Ohm", nullptr, ERR_INTERNAL_ERROR},
        {"BoardId0/AI0", "adcmode", "12x", nullptr, ERROR_AI_ADCMODE_NOT_VALID},
        {"BoardId0/AI0", "adcmode", "12", nullptr, ERR_INTERNAL_ERROR},
        {"BoardId0/AI0", "SensorType", "TypeK", [](BOARD_PROP& b) { Ai(b).SensorType = kParamNotUsed; },
         WARNING_AI_SENSORTYPE_NOT_USED},
        // Actions receive the indices as written.
        {"BoardId0/AI0", "sensoroffset", "cancel", nullptr, ERR_NOT_SUPPORTED_FUNCTION},
        {"BoardIdAll/AIall", "sensoroffset", "Cancel now", nullptr, ERR_NONE},
        {"BoardId0/AI0", "amplifieroffset", "5 V", nullptr, ERR_INVALID_VALUE},
        {"BoardId0/AI0", "amplifieroffset", "30 sec", nullptr, ERR_INTERNAL_ERROR},
        // The checks run on the boards' objects: none here.
        {"BoardId0/AI0", "hardwarecheck", "StandardTest", nullptr, ERR_INTERNAL_ERROR},
        {"BoardIdAll/AIall", "hardwarecheck", "", nullptr, ERR_INTERNAL_ERROR},
        {"BoardId0/AI0", "hardwarecheck", "bogus", nullptr, ERR_PARAM_INVALID},
        {"BoardId0/AI0", "hardwarecheckrange", "excitationtest", nullptr, ERR_PARAM_INVALID},
        {"BoardId0/AI0", "hardwarecheckrange", "FactoryTest", nullptr, ERR_INTERNAL_ERROR},
        {"BoardId0/AI0", "selfjustage", "", nullptr, ERR_INTERNAL_ERROR},
        {"BoardId0/AI0", "modecheck", "", nullptr, ERR_INTERNAL_ERROR},
    });
    // Without the self-test holder the check items refuse.
    SelfTestAISingleton::ReleaseInstance();
    // The holder is gone at this point, so the item has to notice its absence and answer with an
    // error code instead of using the instance.
    EXPECT_EQ(Set("BoardId0/AI0", "modecheck", "x"), ERR_INTERNAL_ERROR);
    // Starts at the success code, so the expected error can only come from the Get call.
    int32_t rc = 0;
    Get("BoardId0/AI0", "selfjustage", rc);
    EXPECT_EQ(rc, ERR_INTERNAL_ERROR);
}

// Covers items whose answer does not come from the record: the limit monitor is read over the bus,
// and the scan descriptor needs the board manager. Neither is available here, so the rows pin down
// which error comes first.
TEST_F(ChannelItemsTest, AiLimitMonitorAndScanDescriptor)
{
    // A channel marked as not used gives its warning instead of the bus error, so that test
    // precedes the bus access. The scan descriptor is refused for all boards together and for a
    // channel group with ERR_TARGET_UNKNOWN; a single channel gets past the target check and fails
    // at the missing manager.
    ExpectReads({
        {"BoardId0/AI0", "InputPos", [](BOARD_PROP& b) { Ai(b).Used = kParamNotUsed; }, "", WARNING_AI_USED_NOT_USED},
        // The monitor's bus is selected first; this board's I2C controller
        // does not answer.
        {"BoardId0/AI5", "InputNeg", nullptr, "", 12121212},
        {"BoardId0/AI1", "LimitsPosScaled", nullptr, "", 12121212},
        {"BoardIdAll/AIall", "InputPos", nullptr, "", ERR_BOARD_NOT_FOUND},
        {"BoardIdAll/AIall", "scandescriptor", nullptr, "", ERR_TARGET_UNKNOWN},
        {"BoardId0/AIgrp", "scandescriptor_v2", nullptr, "", ERR_TARGET_UNKNOWN},
        {"BoardId0/AI0", "scandescriptor", nullptr, "", ERR_INTERNAL_ERROR},  // no board manager
    });
    int raw = -1;
    // A missing output pointer is reported as a parameter error, not as the bus error seen below,
    // so it is tested before the hardware is touched.
    EXPECT_EQ(ReadLimitMonitorADC(0, 0, 1, nullptr), ERR_PARAM_INVALID);
    int low = 0;
    // The limits come back through two pointers, and one missing pointer is enough for the
    // refusal.
    EXPECT_EQ(ReadLimitMonitorLimit(0, 0, 1, &low, nullptr), ERR_PARAM_INVALID);
    // The direct call gives the same code as the InputNeg item above, which shows that the item
    // passes the bus error on unchanged.
    EXPECT_EQ(ReadLimitMonitorADC(0, 0, 1, &raw), 12121212);
}

// Covers the mode and value of the reference channels, then a channel number that the board's
// count allows but the item refuses.
TEST_F(ChannelItemsTest, ReferenceItems)
{
    // An unknown mode code such as 9 is not an error: the text is empty and the code 0. With
    // UNIT_KEYWORD the value is written without a unit name, but the separating blank stays, so
    // the expected text is "1.5 " with the blank at its end.
    ExpectReads({
        {"BoardId0/ARef0", "mode", [](BOARD_PROP& b) { b.channels.aref[0].ARefMode = 4; }, "RefPosOutEn", 0},
        {"BoardId0/ARef1", "MODE", [](BOARD_PROP& b) { b.channels.aref[1].ARefMode = 9; }, "", 0},
        {"BoardId0/ARef0", "value",
         [](BOARD_PROP& b) { b.channels.aref[0] = {1, 1.5f, UNIT_KEYWORD}; }, "1.5 ", 0},
        // A value with a unit is shown as the calibrated value it selects.
        {"BoardId0/ARef0", "value", [](BOARD_PROP& b) { b.channels.aref[0] = {1, 2.5f, UNIT_VOLT}; }, "",
         ERR_INTERNAL_ERROR},
    });
    // "RefPosOutEn" and "2.5 V" are well formed and still get the "not valid" codes, because that
    // is how these setters report a missing property. A marked value field changes the answer for
    // the same "2.5 V" to the warning.
    ExpectWrites({
        {"BoardId0/ARef0", "mode", "RefPosOutEn", nullptr, ERROR_AREF_MODE_NOT_VALID},
        {"BoardId0/ARef0", "value", "abc", nullptr, ERROR_AREF_VALUE_NOT_VALID},
        {"BoardId0/ARef0", "value", "2.5 V", nullptr, ERROR_AREF_VALUE_NOT_VALID},
        {"BoardId0/ARef1", "value", "2.5 V", [](BOARD_PROP& b) { b.channels.aref[1].ARefValue = kNotUsed; },
         WARNING_AREF_VALUE_NOT_USED},
    });
    std::vector<int> list;
    // With a count of 17, channel 16 is the last one the count allows. The expansion goes by the
    // count and accepts it, whereas the mode item answers that the channel is not valid. A larger
    // count therefore does not widen what the item will access.
    BoardProps[0].propChannelCount[KIND_AREF] = 17;
    EXPECT_EQ(ExpandChannelListARef(&list, 0, 16), ERR_NONE);
    int32_t rc = 0;
    Get("BoardId0/ARef16", "mode", rc);
    EXPECT_EQ(rc, ERR_AREF_CHANNEL_NOT_VALID);
}

// Covers the counter settings, including the fields kept separately for the inputs A, B and Z, and
// the effective threshold calculated from two fields.
TEST_F(ChannelItemsTest, CounterItems)
{
    // A stored mode of 0 has no name and reads as an empty text, while a ModeSub of 0 is "Period".
    // For the threshold, 0.5 with a retrigger of 1.0 gives 2 x 1.0 = 2, and 1.0 with a retrigger
    // of 0.5 stays 1. Large numbers switch to exponent form, again with seven digits: 12345678
    // reads "1.234568E+07". CNTall passes the target check of the scan descriptor, CNTgrp does
    // not.
    ExpectReads({
        {"BoardId0/CNT0", "mode", [](BOARD_PROP& b) { Cnt(b).Mode = 6; }, "Encoder", 0},
        {"BoardId0/CNT0", "countermode", [](BOARD_PROP& b) { Cnt(b).Mode = 6; }, "Encoder", 0},
        {"BoardId0/CNT0", "mode", nullptr, "", 0},
        {"BoardId0/CNT0", "encoderreset", [](BOARD_PROP& b) { Cnt(b).EncoderReset = 0x10; }, "A_High and B_Low", 0},
        {"BoardId0/CNT1", "source_a", [](BOARD_PROP& b) { Cnt(b, 1).SourceA = 0xFF; }, "Trig0", 0},
        {"BoardId0/CNT0", "source_b", [](BOARD_PROP& b) { Cnt(b).SourceB = 0xA0; }, "AUX", 0},
        {"BoardId0/CNT0", "used", [](BOARD_PROP& b) { Cnt(b).Used = kParamNotUsed; }, "PARAM_NOT_USED", 0},
        {"BoardId0/CNT0", "modesub", [](BOARD_PROP& b) { Cnt(b).ModeSub = 0; }, "Period", 0},
        {"BoardId0/CNT0", "filter_a", [](BOARD_PROP& b) { Cnt(b).FilterA = kNotUsed; }, "PARAM_NOT_USED", 0},
        {"BoardId0/CNT0", "filter_a", [](BOARD_PROP& b) { Cnt(b).FilterA = kOff; }, "Off", 0},
        {"BoardId0/CNT0", "filter_z", [](BOARD_PROP& b) { Cnt(b).FilterZ = 0.25f; }, "0.25", 0},
        {"BoardId0/CNT0", "threshold_b", [](BOARD_PROP& b) { Cnt(b).ThresholdB = 12345678.0f; }, "1.234568E+07", 0},
        // The effective threshold: the threshold above the retrigger, else
        // twice the retrigger.
        {"BoardId0/CNT0", "threshold", [](BOARD_PROP& b) { Cnt(b).Threshold = 0.5f; Cnt(b).ReTrigger = 1.0f; }, "2",
         0},
        {"BoardId0/CNT0", "threshold", [](BOARD_PROP& b) { Cnt(b).Threshold = 1.0f; Cnt(b).ReTrigger = 0.5f; }, "1",
         0},
        {"BoardId0/CNT0", "retrigger", [](BOARD_PROP& b) { Cnt(b).ReTrigger = 0.5f; }, "0.5", 0},
        {"BoardId0/CNT8", "used", nullptr, "", ERR_CNT_CHANNEL_NOT_VALID},
        {"BoardId0/CNTgrp", "scandescriptor", nullptr, "", ERR_TARGET_UNKNOWN},
        {"BoardId0/CNTall", "scandescriptor", nullptr, "", ERR_INTERNAL_ERROR},  // no board manager
    });
    // The parameter type restricts this helper to float members of the counter record. CountDown
    // is marked with kParamNotUsed in its own lambda.
    const auto notUsed = [](float BOARD_CNT_CHANNEL_PROP::*field) {
        return [=](BOARD_PROP& b) { Cnt(b).*field = kNotUsed; };
    };
    // For retrigger_z the field is tested before the text: "x" is no number, yet a marked field
    // gives the warning. A readable threshold_a ends in ERR_FUNCTION_NOT_IMPLEMENTED, whereas an
    // unreadable threshold_b is refused for its text.
    ExpectWrites({
        {"BoardId0/CNT0", "mode", "Period", nullptr, ERROR_CNT_MODE_NOT_VALID},
        {"BoardId0/CNT0", "used", "True", nullptr, ERR_INTERNAL_ERROR},
        {"BoardId0/CNT0", "filter_a", "abc", nullptr, ERROR_CNT_FILTERA_NOT_VALID},
        {"BoardId0/CNT0", "filter_a", "1000", nullptr, ERR_INTERNAL_ERROR},
        {"BoardId0/CNT0", "filter_a", "Auto", nullptr, ERR_INTERNAL_ERROR},
        {"BoardId0/CNT1", "threshold_a", "1.5", nullptr, ERR_FUNCTION_NOT_IMPLEMENTED},
        {"BoardId0/CNT1", "threshold_b", "x", nullptr, ERROR_CNT_THRESHOLDB_NOT_VALID},
        {"BoardId0/CNT0", "retrigger_a", "1.5", notUsed(&BOARD_CNT_CHANNEL_PROP::ReTriggerA),
         WARNING_CNT_RETRIGGERA_NOT_USED},
        {"BoardId0/CNT0", "retrigger_z", "x", notUsed(&BOARD_CNT_CHANNEL_PROP::ReTriggerZ),
         WARNING_CNT_RETRIGGERZ_NOT_USED},
        {"BoardId0/CNT0", "countdown", "True", [](BOARD_PROP& b) { Cnt(b).CountDown = kParamNotUsed; },
         WARNING_CNT_COUNTDOWN_NOT_USED},
        {"BoardId0/CNT0", "threshold", "abc", nullptr, ERROR_CNT_THRESHOLD_NOT_VALID},
    });
}

// The board counter shares the counter record type but has its own slot, value codes and error
// codes.
TEST_F(ChannelItemsTest, BoardCounterItems)
{
    // Source codes differ from those of the ordinary counters: "AUX" is 0x0A00 here, and 0xA0,
    // which is "AUX" for a counter, has no name. The threshold follows the counters' rule: with a
    // retrigger of 3 and no larger threshold it reads 2 x 3 = 6.
    ExpectReads({
        {"BoardId0/BoardCNT0", "source_a",
         [](BOARD_PROP& b) { b.channels.cnt[kBoardCounterSlot].SourceA = 0x0A00; }, "AUX", 0},
        {"BoardId0/BoardCNT0", "source_a", [](BOARD_PROP& b) { b.channels.cnt[kBoardCounterSlot].SourceA = 0xA0; },
         "", 0},
        {"BoardId0/BoardCNT0", "supportteds", nullptr, "False", 0},
        {"BoardId0/BoardCNT0", "retrigger",
         [](BOARD_PROP& b) { b.channels.cnt[kBoardCounterSlot].ReTrigger = 3.0f; }, "3", 0},
        {"BoardId0/BoardCNT0", "threshold",
         [](BOARD_PROP& b) { b.channels.cnt[kBoardCounterSlot].ReTrigger = 3.0f; }, "6", 0},
        // Writing counter channel 7 never reaches the board counter.
        {"BoardId0/BoardCNT0", "used", [](BOARD_PROP& b) { b.channels.cnt[7].Used = 1; }, "False", 0},
    });
    // Writing supportteds succeeds without storing anything, which the byte comparison confirms.
    // The other rows are answered with the board counter's own codes, or as not implemented.
    ExpectWrites({
        {"BoardId0/BoardCNT0", "supportteds", "True", nullptr, ERR_NONE},
        {"BoardId0/BoardCNT0", "mode", "Events", nullptr, ERROR_BOARDCNT_MODE_NOT_VALID},
        {"BoardId0/BoardCNT0", "filter_b", "x", nullptr, ERROR_BOARDCNT_FILTERB_NOT_VALID},
        {"BoardId0/BoardCNT0", "hpfilterval_z", "2", nullptr, ERR_FUNCTION_NOT_IMPLEMENTED},
    });
    // The count now allows a BoardCNT1, but the item still refuses it. The refusal must not depend
    // on the count alone, because the neighbouring slots do not belong to a second board counter.
    BoardProps[0].propChannelCount[KIND_BOARDCNT] = 2;
    EXPECT_EQ(Set("BoardId0/BoardCNT1", "used", "True"), ERR_BOARDCNT_CHANNEL_NOT_VALID);
    float effective = 0.0f;
    // This helper reports the bad channel with the code of the ordinary counters, unlike the item
    // above. Callers that compare codes have to expect both.
    EXPECT_EQ(GetEffectiveThresHoldBdCNT(0, 1, &effective), ERR_CNT_CHANNEL_NOT_VALID);
    // The two families have separate value tables: the same name and category give a code for the
    // board counter and "not known" for a counter, so their lookups cannot be exchanged.
    EXPECT_EQ(ChannelPropBdCntValueId("High", 0x20000), 0x000C);
    EXPECT_EQ(ChannelPropCntValueId("High", 0x20000), KEYWORD_PARAM_NOT_KNOWN);
}

// Covers the digital channels, whose targets are written "Discret" for single channels and "DIgrp"
// for the group.
TEST_F(ChannelItemsTest, DigitalItems)
{
    // The effective threshold follows the same rule as for the counters: 0.5 lies below the
    // retrigger of 1.0, so the result is 2. The board has two channels, which makes Discret2 the
    // first invalid one.
    ExpectReads({
        {"BoardId0/Discret0", "mode", [](BOARD_PROP& b) { b.channels.di[0].Mode = 3; }, "DIO", 0},
        {"BoardId0/Discret0", "used", [](BOARD_PROP& b) { b.channels.di[0].Used = 1; }, "True", 0},
        {"BoardId0/Discret1", "direction", [](BOARD_PROP& b) { b.channels.di[1].Direction = 2; }, "output", 0},
        {"BoardId0/Discret0", "threshold",
         [](BOARD_PROP& b) { b.channels.di[0].Threshold = 0.5f; b.channels.di[0].ReTrigger = 1.0f; }, "2", 0},
        {"BoardId0/Discret0", "filter", [](BOARD_PROP& b) { b.channels.di[0].Filter = kNotUsed; }, "PARAM_NOT_USED",
         0},
        {"BoardId0/Discret2", "mode", nullptr, "", ERR_DI_CHANNEL_NOT_VALID},
        {"BoardId0/DIgrp", "scandescriptor", nullptr, "", ERR_TARGET_UNKNOWN},
    });
    // Used and direction cannot be changed while acqRunning is set, and they report this with
    // their "not valid" codes although the text is fine. For the threshold the marker is tested
    // first: "abc" gives the warning on a marked field and the text error otherwise.
    ExpectWrites({
        {"BoardId0/Discret0", "mode", "DI", nullptr, ERROR_DI_MODE_NOT_VALID},
        {"BoardId0/Discret0", "Used", "True", [](BOARD_PROP& b) { b.acqRunning = 1; }, ERROR_DI_USED_NOT_VALID},
        {"BoardId0/Discret0", "Used", "True", nullptr, ERR_INTERNAL_ERROR},
        {"BoardId0/Discret0", "direction", "input", [](BOARD_PROP& b) { b.acqRunning = 1; },
         ERROR_DI_DIRECTION_NOT_VALID},
        {"BoardId0/Discret0", "direction", "input", [](BOARD_PROP& b) { b.channels.di[0].Direction = kParamNotUsed; },
         WARNING_DI_DIRECTION_NOT_USED},
        {"BoardId0/Discret0", "threshold", "abc", nullptr, ERROR_DI_THRESHOLD_NOT_VALID},
        {"BoardId0/Discret0", "threshold", "abc", [](BOARD_PROP& b) { b.channels.di[0].Threshold = kNotUsed; },
         WARNING_DI_THRESHOLD_NOT_USED},
        {"BoardId0/Discret0", "retrigger", "1.5", nullptr, ERR_INTERNAL_ERROR},
        {"BoardId0/Discret0", "filter", "x", nullptr, ERROR_DI_FILTER_NOT_VALID},
    });
}

TEST_F(ChannelItemsTest, CanItems)
{
    // The channels item is addressed without a port number and returns the board's count,
    // including 0 when there are no ports. A stored Used of 5 has no name and reads as an empty
    // text with code 0.
    ExpectReads({
        {"BoardId0/CAN0", "mode", [](BOARD_PROP& b) { b.channels.can[0].Mode = 7; }, "HighSpeed", 0},
        {"BoardId0/CAN0", "synccounter", [](BOARD_PROP& b) { b.channels.can[0].SyncCounter = 2; }, "10 MHzCount", 0},
        {"BoardId0/CAN1", "termination", [](BOARD_PROP& b) { b.channels.can[1].Termination = 1; }, "True", 0},
        {"BoardId0/CAN0", "baudrate", [](BOARD_PROP& b) { b.channels.can[0].BaudRate = 500000; }, "500000", 0},
        {"BoardId0/CAN0", "baudrate", [](BOARD_PROP& b) { b.channels.can[0].BaudRate = kParamNotUsed; },
         "PARAM_NOT_USED", 0},
        {"BoardId0/CAN0", "used", [](BOARD_PROP& b) { b.channels.can[0].Used = 5; }, "", 0},
        {"BoardId0/CAN", "channels", nullptr, "2", 0},
        {"BoardId0/CAN", "channels", [](BOARD_PROP& b) { b.propChannelCount[KIND_CAN] = 0; }, "0", 0},
    });
    // A marked baud rate is reported before the text is looked at, so "fast" gives two different
    // codes. An unknown name for used is not refused as text: "xyz" gets as far as the missing
    // property.
    ExpectWrites({
        {"BoardId0/CAN0", "mode", "HighSpeed", nullptr, ERROR_CAN_MODE_NOT_VALID},
        {"BoardId0/CAN0", "baudrate", "fast", nullptr, ERROR_CAN_BAUDRATE_NOT_VALID},
        {"BoardId0/CAN0", "baudrate", "fast", [](BOARD_PROP& b) { b.channels.can[0].BaudRate = kParamNotUsed; },
         ERROR_CAN_BAUDRATE_NOT_USED},
        {"BoardId0/CAN0", "baudrate", "500000", nullptr, ERR_INTERNAL_ERROR},
        {"BoardId0/CAN1", "used", "xyz", nullptr, ERR_INTERNAL_ERROR},
        {"BoardId0/CAN1", "synccounter", "none",
         [](BOARD_PROP& b) { b.channels.can[1].SyncCounter = static_cast<int32_t>(kParamNotUsed); },
         ERROR_CAN_SYNCCOUNTER_NOT_USED},
    });
    // No group form; a port beyond the board's count is refused by the
    // grammar, and a count above the record's four ports never reaches
    // past them.
    std::vector<int> list;
    EXPECT_EQ(ExpandChannelListCAN(&list, 0, INDEX_CHANNEL_GROUP), ERR_CAN_CHANNEL_NOT_VALID);
    int32_t rc = 0;
    Get("BoardId0/CAN3", "mode", rc);
    EXPECT_EQ(rc, ERR_CAN_CHANNEL_NOT_VALID);
    // CAN5 is now within the count, so this refusal has to come from the limit of the record.
    BoardProps[0].propChannelCount[KIND_CAN] = 6;
    Get("BoardId0/CAN5", "mode", rc);
    EXPECT_EQ(rc, ERR_CAN_CHANNEL_NOT_VALID);
}

// Covers the serial ports. The baud rate is available on port 0 alone, for reading and for
// writing, while the other settings shown for port 1 work there too.
TEST_F(ChannelItemsTest, UartItems)
{
    // Names are specific to the family: sync counter code 2 is "1 MHzcount" here but "10 MHzCount"
    // for CAN. In the message and receiver settings 0xFFFF reads "noconfig", and the update rates
    // are plain numbers that can hold the marker.
    ExpectReads({
        {"BoardId0/uart0", "Mode", [](BOARD_PROP& b) { b.channels.uart[0].Mode = 2; }, "NMEA", 0},
        {"BoardId0/uart0", "BaudRate", [](BOARD_PROP& b) { b.channels.uart[0].BaudRate = 9600; }, "9600", 0},
        {"BoardId0/uart1", "BaudRate", nullptr, "", ERR_INVALID_CHANNEL_NO},
        {"BoardId0/uart1", "SyncCounter", [](BOARD_PROP& b) { b.channels.uart[1].SyncCounter = 2; }, "1 MHzcount", 0},
        {"BoardId0/uart0", "receiverdynamic", [](BOARD_PROP& b) { b.channels.uart[0].ReceiverDynamic = 0xFFFF; },
         "noconfig", 0},
        {"BoardId0/uart0", "GGA_MSG", [](BOARD_PROP& b) { b.channels.uart[0].GgaMsg = 1; }, "enabled", 0},
        {"BoardId0/uart0", "rmc_msg", [](BOARD_PROP& b) { b.channels.uart[0].RmcMsg = 0xFFFF; }, "noconfig", 0},
        {"BoardId0/uart0", "zda_updaterate", [](BOARD_PROP& b) { b.channels.uart[0].ZdaUpdateRate = kParamNotUsed; },
         "PARAM_NOT_USED", 0},
        {"BoardId0/uart0", "zda_updaterate", [](BOARD_PROP& b) { b.channels.uart[0].ZdaUpdateRate = 1; }, "1", 0},
    });
    // Unreadable numbers give the general ERR_PARAM_INVALID here, not a code of the item. Port 1
    // refuses even a good baud rate because of its channel number.
    ExpectWrites({
        {"BoardId0/uart0", "Mode", "NMEA", nullptr, ERROR_UART_MODE_NOT_VALID},
        {"BoardId0/uart0", "BaudRate", "fast", nullptr, ERR_PARAM_INVALID},
        {"BoardId0/uart0", "BaudRate", "9600", nullptr, ERR_INTERNAL_ERROR},
        {"BoardId0/uart1", "BaudRate", "9600", nullptr, ERR_INVALID_CHANNEL_NO},
        {"BoardId0/uart0", "gga_updaterate", "x", nullptr, ERR_PARAM_INVALID},
        {"BoardId0/uart0", "gga_msg", "enabled", nullptr, ERR_INTERNAL_ERROR},
        {"BoardId0/uart0", "vtg_msg", "enabled",
         [](BOARD_PROP& b) { b.channels.uart[0].VtgMsg = static_cast<int32_t>(kParamNotUsed); },
         WARNING_UART_NMEAMSG_NOT_USED},
        {"BoardId0/uart1", "receiverdynamic", "normal",
         [](BOARD_PROP& b) { b.channels.uart[1].ReceiverDynamic = static_cast<int32_t>(kParamNotUsed); },
         WARNING_UART_RECEIVERDYNAMICS_NOT_USED},
    });
    std::vector<int> list;
    // Groups are reported as not implemented, and a port beyond the count is reported with the CAN
    // code. The expansion of all ports then has to yield exactly 0 and 1, with nothing left from
    // the failed calls.
    EXPECT_EQ(ExpandChannelListUART(&list, 0, INDEX_CHANNEL_GROUP), ERR_FUNCTION_NOT_IMPLEMENTED);
    EXPECT_EQ(ExpandChannelListUART(&list, 0, 2), ERR_CAN_CHANNEL_NOT_VALID);
    EXPECT_EQ(ExpandChannelListUART(&list, 129, 0), ERR_BOARD_NOT_FOUND);
    EXPECT_EQ(ExpandChannelListUART(&list, 0, INDEX_ALL_CHANNELS), ERR_NONE);
    EXPECT_EQ(list, (std::vector<int>{0, 1}));
}

// Works on board 3 without the fixture, so nothing sets up or clears its record automatically.
TEST(ChannelExpansionTest, FamiliesExpandByTheirCountsAndGroups)
{
    BoardProps[3].propChannelCount[KIND_AI] = 8;
    // The group is deliberately out of order: the expansion must return 5 before 2, as stored, and
    // not sort the channels.
    BoardProps[3].channelGroups[GROUP_AI] = {5, 2};
    // Starts with an entry that belongs to no result, to show that an expansion replaces the list
    // instead of appending to it.
    std::vector<int> list{9};
    EXPECT_EQ(ExpandChannelListAI(&list, 3, INDEX_ALL_CHANNELS), ERR_NONE);
    EXPECT_EQ(list, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(ExpandChannelListAI(&list, 3, INDEX_CHANNEL_GROUP), ERR_NONE);
    EXPECT_EQ(list, (std::vector<int>{5, 2}));
    // With eight channels, 8 is the first invalid number. The refusal also empties the list, so a
    // caller that ignores the code does not work on the channels of an earlier call.
    EXPECT_EQ(ExpandChannelListAI(&list, 3, 8), ERR_AI_CHANNEL_NOT_VALID);
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(ExpandChannelListAI(&list, 129, 0), ERR_BOARD_NOT_FOUND);
    // Board 3 was given analog inputs only, so even channel 0 is refused for these families, with
    // a separate code for each.
    EXPECT_EQ(ExpandChannelListCNT(&list, 3, 0), ERR_CNT_CHANNEL_NOT_VALID);
    EXPECT_EQ(ExpandChannelListDI(&list, 3, 0), ERR_DI_CHANNEL_NOT_VALID);
    EXPECT_EQ(ExpandChannelListBdCNT(&list, 3, 0), ERR_BOARDCNT_CHANNEL_NOT_VALID);
    // Puts the shared record back for later tests. The checks above are of the non-fatal kind, so
    // this line is reached even if one of them fails.
    InitBoardProp(BoardProps[3]);
}
