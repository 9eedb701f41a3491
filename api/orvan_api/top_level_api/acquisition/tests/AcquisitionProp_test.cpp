// The acquisition, signal, timing and system-time items of a board.

#include "../../../tests/unit_support/board_records.h"

#include "AcquisitionProp.h"
#include "ApiErrorCodes.h"
#include "ChannelPropSupport.h"
#include "PropertyXMLSupport.h"
#include "orvan_dev_enc.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

namespace {

// Drives the acquisition, timing and signal items of one board through Set and Get and checks
// return codes, answers and the stored record. Most tests are tables of Case rows, and ExpectSets
// or ExpectGets rebuilds the board for each row, so rows do not depend on each other. No property
// model is attached here. A setter whose value passes the early checks and differs from the stored
// one therefore mostly ends in ERR_INTERNAL_ERROR, and that code in a row means the value got as
// far as the model.
constexpr float kNotUsed = MarkerFloat(KEYWORD_PARAM_NOT_USED);

using RecordSetup = std::function<void(BOARD_PROP&)>;

class AcquisitionItemsTest : public BoardRecordsTest {
protected:
    void SetUp() override { SetBoards(1, {}); }

    // One row type serves both runners. A set row with a null answer demands an unchanged record
    // even when the call succeeds, as when the value is already stored. A set row that is meant to
    // change the record needs a non-null answer, whose text is not compared.
    struct Case {
        const char* target;
        const char* item;
        const char* value;  // set: the value; get: the caller's text
        // Prepares the fresh record before the call. A nullptr gives an empty function, which the
        // runners skip.
        RecordSetup setup;
        int32_t rc;
        const char* answer;  // get only
    };

    void ExpectSets(std::initializer_list<Case> cases)
    {
        for (const Case& c : cases) {
            SetBoards(1, {});
            if (c.setup)
                c.setup(BoardProps[0]);
            // Taken after the setup, so that the row's own preparation does not count as a change
            // made by the setter.
            const BOARD_PROP before = BoardProps[0];
            EXPECT_EQ(Set(c.target, c.item, c.value), c.rc) << c.target << " " << c.item << " " << c.value;
            if (c.rc != 0 || !c.answer) {
                // Comparing whole structs byte by byte also catches a write to a field other than
                // the one named in the row, and covers fields added later.
                EXPECT_EQ(std::memcmp(&before.AcqProp, &BoardProps[0].AcqProp, sizeof before.AcqProp), 0) << c.item;
                EXPECT_EQ(std::memcmp(&before.SigRoute, &BoardProps[0].SigRoute, sizeof before.SigRoute), 0);
                EXPECT_EQ(std::memcmp(&before.IntSig, &BoardProps[0].IntSig, sizeof before.IntSig), 0);
                // Compared with zero and not with the snapshot, so a setup must not raise this
                // flag itself.
                EXPECT_EQ(BoardProps[0].AcqPropChanged, 0);
            }
        }
    }

    // Unlike ExpectSets, this compares the answer on failure too, so failing rows expect an empty
    // string. The answer must never be null here, because a std::string is compared with it.
    void ExpectGets(std::initializer_list<Case> cases)
    {
        for (const Case& c : cases) {
            SetBoards(1, {});
            if (c.setup)
                c.setup(BoardProps[0]);
            // Starts at a value no row expects, so a call that leaves rc untouched cannot pass as
            // success.
            int32_t rc = -1;
            // The row's value is handed over as the caller's text. Plain items are given an empty
            // one, while queries such as "sampleratecheck" take their input from it.
            const std::string answer = Get(c.target, c.item, rc, c.value);
            EXPECT_EQ(rc, c.rc) << c.target << " " << c.item;
            EXPECT_EQ(answer, c.answer) << c.target << " " << c.item;
        }
    }
};

} // namespace

TEST(AcqValueTableTest, NamesAndCodes)
{
    int rows = 0;
    // The table ends at an entry with an empty name, which is not counted.
    for (const KeywordTableEntry* row = AcqPropValueTable; *row->name; ++row)
        ++rows;
    EXPECT_EQ(rows, 77);
    // The group sits in the upper 16 bits and decides what a name means: "False" is 15 in group 2
    // but 0 in group 3, and "Auto" is 3 in group 4 but 1 in group 12. Case is ignored, as "trig3"
    // shows. A name that its group lacks gives KEYWORD_PARAM_NOT_KNOWN, which differs from the
    // code of "PARAM_NOT_USED".
    const struct {
        const char* name;
        int32_t group;
        int32_t code;
    } cases[] = {
        {"LBL3", 0x50000, 3},    {"trig3", 0x50000, 3},  {"Disable", 0x50000, 255}, {"VCXO_CLK", 0x50000, 37},
        {"False", 0x20000, 15},  {"False", 0x30000, 0},  {"Auto", 0x40000, 3},      {"Auto", 0xC0000, 1},
        {"Timing", 0x10000, 3},  {"CodeA_TTL", 0x80000, 4}, {"ExtSync01", 0xA0000, 0},
        {"PARAM_NOT_USED", 0x90000, KEYWORD_PARAM_NOT_USED}, {"GPS", 0x90000, KEYWORD_PARAM_NOT_KNOWN},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LookupAcqPropValueName(c.name, c.group), c.code) << c.name;
    // A code reads back as its first name.
    EXPECT_STREQ(GetTableKeywordName(3, 0x50000, AcqPropValueTable), "TRIG3");

    // Item names are matched without regard to case too. An item that is no signal item, such as
    // SampleRate, gives the filter for all groups. The first pair is spelled out so that the
    // element type of the list can be deduced.
    for (const auto& [item, group] : {std::pair{"source", 0x50000}, {"StartSync", 0x60000}, {"divhigh", 0x60000},
                                      {"SampleRate", KEYWORD_FILTER_ALL_GROUPS}})
        EXPECT_EQ(GetIntSigItemType(item), group) << item;
    EXPECT_FALSE(HasBoardTiming(0));
}

// The rows pin down the order of the checks. An item marked as not used answers with its warning
// even for a good value, a value equal to the stored one returns 0, and only then is the model
// needed. With Oversampling at 1, "auto" is already stored and returns 0, while "Off" differs and
// ends in ERR_INTERNAL_ERROR.
TEST_F(AcquisitionItemsTest, SettersCheckAndCompareBeforeTheModel)
{
    // Some rows sit right at a limit. 4294967296 is one more than 32 bits can hold and must be
    // refused, not wrapped to 0, and 86401 is one more than the seconds of a day. A StartDelay
    // needs its unit, so "5" fails where "5 ms" equals the stored pair. ExtTrigger and ExtClk both
    // hold 15 in their rows, but "False" is 15 only for ExtTrigger, so ExtClk sees a new value and
    // goes on to the model.
    ExpectSets({
        {"BoardId0/AcqProp", "OverSampling", "Auto", [](BOARD_PROP& b) { b.AcqProp.Oversampling = kParamNotUsed; },
         WARNING_OVERSAMPLING_NOT_USED, nullptr},
        // The stored value needs no check.
        {"BoardId0/AcqProp", "OverSampling", "auto", [](BOARD_PROP& b) { b.AcqProp.Oversampling = 1; }, 0, nullptr},
        {"BoardId0/AcqProp", "OverSampling", "Off", [](BOARD_PROP& b) { b.AcqProp.Oversampling = 1; },
         ERR_INTERNAL_ERROR, nullptr},
        {"BoardId0/AcqProp", "SampleRateDivider", "abc", nullptr, ERR_PARAM_INVALID, nullptr},
        {"BoardId0/AcqProp", "SampleRateDivider", "-5", nullptr, ERR_PARAM_INVALID, nullptr},
        {"BoardId0/AcqProp", "SampleRateDivider", "4294967296", nullptr, ERR_PARAM_INVALID, nullptr},
        {"BoardId0/AcqProp", "StartCounter", "12", nullptr, ERR_INTERNAL_ERROR, nullptr},
        {"BoardId0/AcqProp", "ResolutionAI", "x", nullptr, ERROR_RESOLUTIONAI_NOT_VALID, nullptr},
        {"BoardId0/AcqProp", "ResolutionAI", "24", [](BOARD_PROP& b) { b.AcqProp.ResolutionAI = 24; }, 0, nullptr},
        {"BoardId0/AcqProp", "StartDelay", "abc", nullptr, ERROR_STARTDELAY_NOT_VALID, nullptr},
        {"BoardId0/AcqProp", "StartDelay", "5", nullptr, ERROR_STARTDELAY_NOT_VALID, nullptr},
        {"BoardId0/AcqProp", "StartDelay", "5 ms",
         [](BOARD_PROP& b) { b.AcqProp.StartDelay = {5.0f, 0x71003}; }, 0, nullptr},
        {"BoardId0/AcqProp", "StartDelay", "5 ms",
         [](BOARD_PROP& b) { b.AcqProp.StartDelay = {kNotUsed, UNIT_SECOND}; }, WARNING_STARTDELAY_NOT_USED, nullptr},
        {"BoardId0/AcqProp", "SampleRate", "fast", nullptr, ERROR_SAMPLERATE_NOT_VALID, nullptr},
        {"BoardId0/AcqProp", "SampleRate", "1000", [](BOARD_PROP& b) { b.acqRunning = 1; }, ERR_DAQ_ALREADY_STARTED,
         nullptr},
        {"BoardId0/AcqProp", "SampleRate", "1000", nullptr, ERR_INTERNAL_ERROR, nullptr},
        // The timing role only in the timing slot (slot 2 outside the known
        // enclosures).
        {"BoardId0/AcqProp", "OperationMode", "Timing", [](BOARD_PROP& b) { b.slot = 5; },
         ERROR_OPERATIONMODE_NOT_VALID, nullptr},
        {"BoardId0/AcqProp", "OperationMode", "Timing", [](BOARD_PROP& b) { b.slot = 2; }, ERR_INTERNAL_ERROR,
         nullptr},
        {"BoardId0/AcqProp", "ExtTrigger", "False", [](BOARD_PROP& b) { b.AcqProp.ExtTrigger = 15; }, 0, nullptr},
        {"BoardId0/AcqProp", "ExtClk", "False", [](BOARD_PROP& b) { b.AcqProp.ExtClk = 15; }, ERR_INTERNAL_ERROR,
         nullptr},
        {"BoardId0/AcqProp/Timing", "TimeSource", "GPS", [](BOARD_PROP& b) { b.AcqProp.Timing.TimeSource = 1; }, 0,
         nullptr},
        {"BoardId0/AcqProp/Timing", "TimeSource", "GPS", nullptr, ERR_INTERNAL_ERROR, nullptr},
        {"BoardId0/AcqProp/Timing", "OptionGPSUart", "-1", nullptr, ERR_PARAM_INVALID, nullptr},
        {"BoardId0/AcqProp/Timing", "DelayComp", "-1", nullptr, ERR_INTERNAL_ERROR, nullptr},
        {"BoardId0/AcqProp/Timing", "PropCoeff", "0.5",
         [](BOARD_PROP& b) { b.AcqProp.Timing.PropCoef = kNotUsed; }, WARNING_PROPCOEF_NOT_USED, nullptr},
        {"BoardId0/AcqProp/Timing", "CorrLimit", "abc", nullptr, ERROR_CORRLIMIT_NOT_VALID, nullptr},
        {"BoardId0/AcqProp/Timing/SystemTime", "Year", "1999", nullptr, ERROR_SYSTIME_YEAR_NOT_VALID, nullptr},
        {"BoardId0/AcqProp/Timing/SystemTime", "Day", "367", nullptr, ERROR_SYSTIME_DAY_NOT_VALID, nullptr},
        {"BoardId0/AcqProp/Timing/SystemTime", "Day", "-1", nullptr, ERROR_SYSTIME_DAY_NOT_VALID, nullptr},
        {"BoardId0/AcqProp/Timing/SystemTime", "Sec", "86401", nullptr, ERROR_SYSTIME_SECOND_NOT_VALID, nullptr},
        {"BoardId0/AcqProp/Timing/SystemTime", "Sec", "x", nullptr, ERR_PARAM_INVALID, nullptr},
        {"BoardId0/AcqProp/Timing/SystemTime", "Year", "2024",
         [](BOARD_PROP& b) { b.AcqProp.Timing.SystemTime.Year = kNotUsed; }, WARNING_SYSTIME_YEAR_NOT_USED, nullptr},
    });

    // The system time is stored without a property model and raises no
    // change flag.
    SetBoards(1, {});
    EXPECT_EQ(Set("BoardId0/AcqProp/Timing/SystemTime", "Year", "2024"), 0);
    // Days may have a fraction: 366.9 is accepted, while 367 is refused in the table above.
    EXPECT_EQ(Set("BoardId0/AcqProp/Timing/SystemTime", "Day", "366.9"), 0);
    EXPECT_EQ(BoardProps[0].AcqProp.Timing.SystemTime.Year, 2024.0f);
    EXPECT_EQ(BoardProps[0].AcqProp.Timing.SystemTime.Day, 366.9f);
    EXPECT_EQ(BoardProps[0].AcqPropChanged, 0);
}

// With a known enclosure the timing slot comes from its data: star hub slot 9 less the slot offset
// 1 gives slot 8. Slot 2, which is accepted when no enclosure is known, is then refused.
TEST_F(AcquisitionItemsTest, TimingRoleFollowsTheEnclosure)
{
    OrvanEnclosureMgr& manager = OrvanEnclosureMgr::CreateInstance();
    manager.setEnclosureCount(1);
    manager.getEnclosure(0).starHubSlot = 9;
    manager.getEnclosure(0).slotNoOffset = 1;
    SetBoards(1, {});
    // Ties the board to the enclosure filled in above. It has to follow SetBoards, which sets the
    // record up anew.
    BoardProps[0].enclosure = 0;
    BoardProps[0].slot = 2;
    EXPECT_EQ(Set("BoardId0/AcqProp", "OperationMode", "Timing"), ERROR_OPERATIONMODE_NOT_VALID);
    BoardProps[0].slot = 8;
    // This error means the slot was accepted and the call went on to the model, which is absent.
    EXPECT_EQ(Set("BoardId0/AcqProp", "OperationMode", "Timing"), ERR_INTERNAL_ERROR);
    // The other tests count on slot 2 being the timing slot, which holds only without a known
    // enclosure. The checks above are EXPECTs, so this line is reached even when one of them
    // fails.
    OrvanEnclosureMgr::ReleaseInstance();
}

// Covers how stored values turn into text. Codes become names, the not-used marker becomes
// "PARAM_NOT_USED", and a code without a name, such as StartCondition 9, gives an empty answer
// with return code 0. Floats keep six significant digits, so 51200 stays plain while 1234567
// becomes 1.23457E+06. A delay is answered with "msec", although the setter takes "ms".
TEST_F(AcquisitionItemsTest, GettersAndQueries)
{
    ExpectGets({
        {"BoardId0/AcqProp", "ExtTrigger", "", [](BOARD_PROP& b) { b.AcqProp.ExtTrigger = 15; }, 0, "False"},
        {"BoardId0/AcqProp", "OperationMode", "", [](BOARD_PROP& b) { b.AcqProp.OperationMode = kParamNotUsed; }, 0,
         "PARAM_NOT_USED"},
        {"BoardId0/AcqProp", "StartCondition", "", [](BOARD_PROP& b) { b.AcqProp.StartCondition = 9; }, 0, ""},
        {"BoardId0/AcqProp", "SampleRate", "", [](BOARD_PROP& b) { b.AcqProp.SampleRate = 51200.0f; }, 0, "51200"},
        {"BoardId0/AcqProp", "SampleRate", "", [](BOARD_PROP& b) { b.AcqProp.SampleRate = 1234567.0f; }, 0,
         "1.23457E+06"},
        {"BoardId0/AcqProp", "SampleRateDivider", "", [](BOARD_PROP& b) { b.AcqProp.SampleRateDivider = 4; }, 0, "4"},
        {"BoardId0/AcqProp", "ResolutionAI", "", [](BOARD_PROP& b) { b.AcqProp.ResolutionAI = KEYWORD_PARAM_NOT_USED; },
         0, "PARAM_NOT_USED"},
        {"BoardId0/AcqProp", "StartDelay", "", [](BOARD_PROP& b) { b.AcqProp.StartDelay = {5.0f, 0x71003}; }, 0,
         "5 msec"},
        {"BoardId0/AcqProp/Timing", "CorrLimit", "",
         [](BOARD_PROP& b) { b.AcqProp.Timing.CorrLimit = {kNotUsed, UNIT_SECOND}; }, 0, "PARAM_NOT_USED"},
        {"BoardId0/AcqProp/Timing", "OptionIrig", "", [](BOARD_PROP& b) { b.AcqProp.Timing.OptionIrig = 4; }, 0,
         "CodeA_TTL"},
        {"BoardId0/AcqProp/Timing", "ControlValue", "", [](BOARD_PROP& b) { b.AcqProp.Timing.ControlValue = 0.125f; },
         0, "0.125"},
        {"BoardId0/AcqProp/Timing/SystemTime", "SubSec", "", nullptr, 0, "0"},
        {"BoardId0/AcqProp", "acqclkchaininfo", "",
         [](BOARD_PROP& b) {
             // The small numbers are all different, so two fields swapped in the text would show.
             // The clock is padded on the left, which is why the zero in the next row has extra
             // spaces before it.
             b.AcqProp.PllClk = 51.2e6;
             b.AcqProp.PllP = 3;
             b.AcqProp.PllQ = 4;
             b.AcqProp.PllPDiv = 2;
             b.AcqProp.AcqSrcDiv = 5;
             b.AcqProp.Skipper = 1;
         },
         0, "PllClk: 51200000.0000 [P: 3; Q: 4; PDiv: 2]; ACQ_SRC_DIV: 5; Skipper: 1"},
        {"BoardId0/AcqProp", "acqclkchaininfo", "", nullptr, 0,
         "PllClk:      0.0000 [P: 0; Q: 0; PDiv: 0]; ACQ_SRC_DIV: 0; Skipper: 0"},
        // Queries read the caller's text.
        {"BoardId0/AcqProp", "sampleratecheck", "abc", nullptr, ERR_PARAM_INVALID, ""},
        {"BoardId0/AcqProp", "sampleratecheck", "1000", nullptr, ERR_INTERNAL_ERROR, ""},
        {"BoardId0/AcqProp", "afspancheck", "1000", nullptr, 0, "0.8"},
        {"BoardId0/AcqProp", "afspancheck", "1000 Hz", nullptr, ERR_PARAM_INVALID, ""},
        {"BoardId0/AcqProp", "adcmode", "", nullptr, ERR_INTERNAL_ERROR, ""},
        {"BoardId0/AcqProp", "acqoverclock", "", nullptr, ERR_INTERNAL_ERROR, ""},
        {"BoardId0/AcqProp", "plloverclock", "", nullptr, 0, "0"},
    });
}

// The number at the end of the target selects the line, and the rows probe both sides of the
// limits: Star12 and ExtSync31 work, Star13 and ExtSync32 do not. A bad line and an item the
// target does not have give different errors. TRIG8 is an invalid channel, whereas TRIG0 exists
// but has no Divider, so its target is unknown.
TEST_F(AcquisitionItemsTest, SignalItemsSelectTheirLine)
{
    ExpectGets({
        {"BoardId0/TRIG5", "Source", "", [](BOARD_PROP& b) { b.SigRoute.Trig[5].Source = 2; }, 0, "TRIG2"},
        {"BoardId0/Star12", "Inverted", "", [](BOARD_PROP& b) { b.SigRoute.Star[12].Inverted = true; }, 0, "True"},
        {"BoardId0/ExtSync31", "Source", "", [](BOARD_PROP& b) { b.SigRoute.ExtSync[31].Source = 241; }, 0, "High"},
        {"BoardId0/AUX", "GlitchFilt", "", [](BOARD_PROP& b) { b.SigRoute.Aux.GlitchFilt = 1; }, 0, "True"},
        {"BoardId0/IntSig1", "DivHigh", "", [](BOARD_PROP& b) { b.IntSig[1].DivHigh = 7; }, 0, "7"},
        {"BoardId0/IntSig0", "StartSync", "", [](BOARD_PROP& b) { b.IntSig[0].StartSync = true; }, 0, "True"},
        {"BoardId0/ExtSync03", "GlitchFilt", "", nullptr, ERR_TARGET_UNKNOWN, ""},
        {"BoardId0/IRIG_IO", "GlitchFilt", "", nullptr, ERR_TARGET_UNKNOWN, ""},
        {"BoardId0/TRIG0", "Divider", "", nullptr, ERR_TARGET_UNKNOWN, ""},
        {"BoardId0/Star13", "Source", "", nullptr, ERR_SIGROUTE_CHANNEL_NOT_VALID, ""},
        {"BoardId0/ExtSync32", "Source", "", nullptr, ERR_SIGROUTE_CHANNEL_NOT_VALID, ""},
        {"BoardId0/TRIG8", "Source", "", nullptr, ERR_SIGROUTE_CHANNEL_NOT_VALID, ""},
        {"BoardId0/IntSig2", "Source", "", nullptr, ERR_INTSIG_CHANNEL_NOT_VALID, ""},
        {"BoardId0/AcqProp", "Inverted", "", nullptr, ERR_TARGET_UNKNOWN, ""},
    });
    // LBL3 is a known name with code 3, yet TRIG5 refuses it with an error of its own and not the
    // one for an absent model. Unknown names are treated differently by target: "maybe" counts as
    // False for AcqClk, which already holds False and so returns 0, but it is an invalid parameter
    // for Inverted_Input of an internal signal. A negative Divider gives the general parameter
    // error, a negative DivHigh its own.
    ExpectSets({
        // "LBL2" is the code of "TRIG2".
        {"BoardId0/TRIG5", "Source", "LBL2", [](BOARD_PROP& b) { b.SigRoute.Trig[5].Source = 2; }, 0, nullptr},
        {"BoardId0/TRIG5", "Source", "LBL3", [](BOARD_PROP& b) { b.SigRoute.Trig[5].Source = 2; },
         ERR_SIGROUTE_ITEM_NOT_VALID, nullptr},
        {"BoardId0/LBR1", "Source", "TRIG0", [](BOARD_PROP& b) { b.SigRoute.Lbr[1].Source = kParamNotUsed; },
         WARNING_SIGROUTE_SOURCE_NOT_USED, nullptr},
        {"BoardId0/IntSig0", "Source", "TRIG3", nullptr, ERR_INTERNAL_ERROR, nullptr},
        // An unknown name is stored as False.
        {"BoardId0/AcqClk", "Inverted", "maybe", nullptr, 0, nullptr},
        {"BoardId0/AcqClk", "Inverted", "True", nullptr, ERR_INTERNAL_ERROR, nullptr},
        {"BoardId0/StarHub", "GlitchFilt", "True",
         [](BOARD_PROP& b) { b.SigRoute.StarHub.GlitchFilt = kParamNotUsed; }, WARNING_SIGROUTE_GLITCHFILT_NOT_USED,
         nullptr},
        {"BoardId0/ExtSync03", "GlitchFilt", "True", nullptr, ERR_TARGET_UNKNOWN, nullptr},
        {"BoardId0/TRIG0", "Divider", "2", nullptr, ERR_TARGET_UNKNOWN, nullptr},
        {"BoardId0/IntSig0", "Divider", "-1", nullptr, ERR_PARAM_INVALID, nullptr},
        {"BoardId0/IntSig0", "DivHigh", "-1", nullptr, ERROR_INTSIG_DIVHIGH_NOT_VALID, nullptr},
        {"BoardId0/IntSig1", "Divider", "3", [](BOARD_PROP& b) { b.IntSig[1].Divider = kParamNotUsed; },
         WARNING_INTSIG_DIVIDER_NOT_USED, nullptr},
        {"BoardId0/IntSig1", "Inverted_Input", "maybe", nullptr, ERR_PARAM_INVALID, nullptr},
        {"BoardId0/IntSig1", "StartSync", "False", nullptr, 0, nullptr},
        {"BoardId0/IntSig1", "StartSync", "True", nullptr, ERR_INTERNAL_ERROR, nullptr},
        {"BoardId0/IntSig2", "Inverted", "True", nullptr, ERR_INTSIG_CHANNEL_NOT_VALID, nullptr},
    });
}
