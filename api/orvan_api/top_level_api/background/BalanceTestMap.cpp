// The test map of a balance check: for every selected board the channels to
// test, for every channel the ranges, for every range one test case per
// coupling, each with a snapshot of the channel's settings.

#include "BalanceChecksAI.h"

#include "ApiErrorCodes.h"
#include "ApiStrCommands.h"
#include "ApiStrCommandsCheck.h"
#include "NestedCalls.h"
#include "CalAccess.h"
#include "ChannelPropAi.h"
#include "ChannelPropAiGet.h"
#include "ChannelPropSupport.h"
#include "SelfCal.h"
#include "logging.h"
#include "orvan_board_mgr.h"
#include "source_tag.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <strings.h>

ORVAN_SOURCE_TAG();

namespace {

// Each name serves both as the parameter read from the channel and as the key in the snapshot map,
// so renaming an entry changes what later readers of ChnProps must look up.
const char* const kSnapshotItems[] = {"Mode",          "InputType",      "Excitation",    "bridgeres",
                                      "lpfilter_type", "lpfilter_order", "lpfilter_val",  "hpfilter_type",
                                      "hpfilter_order", "hpfilter_val"};

std::string BoardTarget(int board) { return "BoardId" + std::to_string(board); }
std::string ChannelTarget(int board, int channel)
{
    return BoardTarget(board) + "/AI" + std::to_string(channel);
}

// Each item is read on its own, and a failed read leaves that field at the default of
// BalanceBoardEntry. A board without a temperature therefore still gets its tests.
void ReadBoardEntry(int board, BalanceBoardEntry& entry)
{
    std::string text;
    if (nested::GetParamStruct_str(BoardTarget(board), "BoardName", text) == ERR_NONE)
        entry.name = text;
    if (nested::GetParamStruct_str(BoardTarget(board), "SlotNo", text) == ERR_NONE)
        entry.slot = text;
    if (nested::GetParamStruct_str(BoardTarget(board), "BaseTemp", text) == ERR_NONE)
        entry.baseTemp = std::strtof(text.c_str(), nullptr);
    if (nested::GetParamStruct_str(BoardTarget(board), "ConTemp", text) == ERR_NONE)
        entry.conTemp = std::strtof(text.c_str(), nullptr);
}

// The result holds all ten names of kSnapshotItems, because a failed read stores an empty string
// instead of leaving the key out. A reader can then use at() for these names without an exception.
std::map<std::string, std::string> ReadSnapshot(int board, int channel)
{
    std::map<std::string, std::string> items;
    for (const char* item : kSnapshotItems) {
        std::string text;
        if (nested::GetParamStruct_str(ChannelTarget(board, channel), item, text) != ERR_NONE)
            text.clear();
        // For the bridge resistance, the text PARAM_NOT_USED in any letter case is stored as
        // empty, the same form as a failed read.
        if (std::string(item) == "bridgeres" && strcasecmp(text.c_str(), "PARAM_NOT_USED") == 0)
            text.clear();
        items[item] = text;
    }
    return items;
}

// Passed to FormatKeywordValue as the keyword lookup. It offers no keyword for any value, so range
// limits come out as numbers with their unit.
const char* NoKeyword(float) { return nullptr; }

} // namespace

// Looks the code up in one table and returns either the enumerator name (asName equal to 1) or the
// result text. A code without a row, such as eTR_InProgress, gives an empty string in both forms.
std::string BalanceChecksAI::TestResultAsSring(int32_t result, int asName)
{
    struct Row {
        int32_t code;
        const char* name;
        const char* text;
        // False marks a code that is no end result. Its text is still returned, but asking for it
        // logs a debug message: eTR_Pending gives "False" and a log entry, while its name form
        // logs nothing.
        bool final;
    };
    static const Row kRows[] = {
        {eTR_Empty, "eTR_Empty", "True", true},
        {eTR_Pending, "eTR_Pending", "False", false},
        {eTR_NotPerformed, "eTR_NotPerformed", "Undone", true},
        {eTR_InvalidTest, "eTR_InvalidTest", "NA", true},
        {eTR_Success, "eTR_Success", "True", true},
        {eTR_Failure, "eTR_Failure", "False", true},
        {eTR_MeasError, "eTR_MeasError", "OverLimit", true},
        {eTR_HardwareError, "eTR_HardwareError", "HardwareError", true},
        {eTR_SetupError, "eTR_SetupError", "SetupError", true},
    };
    const Row* row = nullptr;
    for (const Row& r : kRows)
        if (r.code == result)
            row = &r;
    if (asName == 1)
        return row ? row->name : "";
    if (!row || !row->final) {
        char text[64];
        std::snprintf(text, sizeof text, "Illegal final result: %08.8X", static_cast<unsigned>(result));
        ORVAN_LOG_ONCE(LOG_LEVEL_DEBUG, "TestResultAsSring", "", text);
    }
    return row ? row->text : "";
}

// Asks the board model about the Calibration mode, whatever mode the channel is in now. A model
// without an InputType property there counts as having no short.
bool BalanceChecksAI::hasCalibrationShort(int board, int channel)
{
    const Prop::Property* inputs =
        Prop::findChannelModeProperty(GetBoardModel(board), channel, CHANNEL_TYPE_AI, "Calibration", "InputType");
    if (!inputs)
        return false;
    // The property holds the value codes of the input types.
    const int32_t shortCode = ChannelPropAiValueId("Short", ai_category::InputType);
    // The bounds are tested before the cast, so a negative code can't turn into a large unsigned
    // one and be looked up as a member.
    return shortCode >= 0 && shortCode < 0x10000 && IsPropMember(*inputs, static_cast<uint32_t>(shortCode));
}

// Callers can't rely on boundary after an error: a failed access leaves it as passed in, while a
// node that was not found sets it to 0. prepareTestMap starts it at 0 and so gets 0 in both cases.
int32_t BalanceChecksAI::getHWRangeBoundary(int board, int channel, float& boundary)
{
    OrvanBoard* object = OrvanBoardMgr::Instance().getBoardAt(board);
    const std::shared_ptr<cal::IfCalAccess> access = object->getBackends().getCalAccess();
    // The ID starts at -1 so that a call which reports ERR_NONE without filling the node is still
    // recognised below.
    _sValNode node{-1, 0.0f};
    if (!access || access->getHWRangeNode(board, channel, cal::eHWRBASECAL, node) != ERR_NONE)
        return ERR_INTERNAL_ERROR;
    if (node.ID == -1) {
        ORVAN_LOG_ONCE(LOG_LEVEL_DEBUG, "getHWRangeBoundary", "", "Failed to retrieve HWRangeNode, eHWRBASECAL");
        boundary = 0.0f;
        return ERR_INTERNAL_ERROR;
    }
    boundary = node.fVal;
    return ERR_NONE;
}

// Appends one entry per element of the volt range in the Calibration mode and doesn't clear the
// vector first. The order of the model's elements becomes the order in which ranges are tested.
int32_t BalanceChecksAI::amplifierRangeList(int board, int channel, std::vector<RANGEINFO>& ranges)
{
    const Prop::Property& range = Prop::findChannelModePropertyByUnit(GetBoardModel(board), channel, CHANNEL_TYPE_AI,
                                                                      "Calibration", "range", UNIT_VOLT);
    const Prop::Attribute* unitAttribute = Prop::getAttribute(&range.attributes, "Unit");
    if (range.isEmpty() || !unitAttribute)
        return ERR_INTERNAL_ERROR;
    const std::string unitName = unitAttribute->toString();
    const UnitCode unit = UnitCodeFromName(unitName);
    for (const Prop::Element& element : range.elements) {
        RANGEINFO info;
        info.sRange = element.value.toString() + " " + unitName;
        float first = element.value.toFloat();
        // For a span the second limit stands for the range, and the absolute value is taken
        // afterwards: -1..1 gives 1 V.
        if (element.value.type() == Prop::Attribute::Span || element.value.type() == Prop::Attribute::Float)
            first = element.value.getRange().second;
        info.value = Scalar(std::fabs(first), unit).ConvertTo(UNIT_VOLT);
        std::ostringstream text;
        info.value.Print(text);
        info.valueText = text.str();
        const Prop::Attribute* gain = Prop::getAttribute(&element.attributes, "Gain");
        // A missing attribute counts as true; just an explicit "False", in any letter case,
        // switches the flag off. OffsetTest below follows the same rule.
        info.Gain = !(gain && strcasecmp(gain->toString().c_str(), "False") == 0);
        const Prop::Attribute* offset = Prop::getAttribute(&element.attributes, "OffsetTest");
        info.OffsetTest = !(offset && strcasecmp(offset->toString().c_str(), "false") == 0);
        ranges.push_back(info);
    }
    return ERR_NONE;
}

// Writes the range as text, with a single value when both limits have the same magnitude. The
// range is changed only after both limits were formatted, so on an error the caller's object keeps
// its former content.
int32_t BalanceChecksAI::sensorRange(int, int, const BOARD_AI_CHANNEL_PROP& record, RANGEINFO& range)
{
    std::string low, high;
    int32_t rc = FormatKeywordValue(&low, record.RangeMin, record.RangeUnit, NoKeyword);
    if (rc == ERR_NONE)
        rc = FormatKeywordValue(&high, record.RangeMax, record.RangeUnit, NoKeyword);
    if (rc != ERR_NONE)
        return rc;
    if (std::fabs(record.RangeMin) == std::fabs(record.RangeMax))
        range.sRange = record.RangeMax < 0 ? low : high;
    else
        range.sRange = low + ".." + high;
    // The value carries just the unit of the range; its number is zero, and the limits themselves
    // are found in sRange.
    range.value = Scalar(0.0f, record.RangeUnit);
    return ERR_NONE;
}

// Rebuilds the whole map from the current board state. Channels that don't qualify are passed over
// and the result is still ERR_NONE, so a caller has to look at setup.boards to learn whether there
// is anything to test.
int32_t BalanceChecksAI::prepareTestMap(BalanceTestSetup& setup, int board, int channel, int32_t testType,
                                        int32_t averagingMs)
{
    ORVAN_LOG_SCOPE("prepareTestMap", "");
    // Destroys the test cases of the former map, so a pointer to one of them, such as
    // AvgEntry::testCase, is no longer valid after this line.
    setup.boards.clear();
    setup.averagingMs = averagingMs;
    setup.testType = testType;
    std::vector<int> boards;
    ExpandIndexList(&boards, board, 0);
    for (int b : boards) {
        BalanceBoardEntry entry;
        ReadBoardEntry(b, entry);
        std::vector<int> channels;
        ExpandChannelListAI(&channels, b, channel);
        const bool acquiring = BoardProps[b].acqRunning;
        for (int c : channels) {
            const BOARD_AI_CHANNEL_PROP& record = BoardProps[b].channels.ai[c];
            // While the board acquires, channels that take no part in the acquisition are left
            // out.
            if (acquiring && record.Used != 1)
                continue;
            if (testType == kSensorBalance && !IsChannelAIFeatureSupported(b, c, "SensorUnbalance"))
                continue;
            // An amplifier check is exempt from this filter: its channels without a short stay in
            // the map and are reported as invalid tests further down.
            if (testType != kAmplifierBalance && testType != kSensorBalance && !hasCalibrationShort(b, c))
                continue;
            const std::map<std::string, std::string> snapshot = ReadSnapshot(b, c);
            std::vector<RANGEINFO> ranges;
            if (testType == kAmplifierBalance) {
                // A channel whose ranges can't be read is logged and dropped, and the remaining
                // channels are still prepared.
                const int32_t rc = amplifierRangeList(b, c, ranges);
                if (rc != ERR_NONE) {
                    ORVAN_LOG_RESULT(rc);
                    continue;
                }
            } else {
                // The two GetMax calls below get a pointer to this copy, so the channel's live
                // settings in BoardProps stay as they are.
                BOARD_AI_CHANNEL_PROP copy = record;
                RANGEINFO range;
                // The channel's own range comes first, then the maximum offset range, then the
                // maximum range. The order matters because a sensor channel stops at its first
                // success. Equal ranges are not merged, so one range can appear more than once.
                if (sensorRange(b, c, copy, range) == ERR_NONE)
                    ranges.push_back(range);
                GetMaxOffsetRange(b, c, &copy);
                if (sensorRange(b, c, copy, range) == ERR_NONE)
                    ranges.push_back(range);
                GetMaxRange(b, c, &copy);
                if (sensorRange(b, c, copy, range) == ERR_NONE)
                    ranges.push_back(range);
            }
            BalanceChannelEntry channelEntry;
            channelEntry.board = b;
            const bool canShort = testType == kAmplifierBalance && hasCalibrationShort(b, c);
            for (const RANGEINFO& info : ranges) {
                TestCase test;
                test.BoardId = b;
                test.ChannelId = c;
                test.info.Range = info;
                test.info.ChnProps = snapshot;
                test.info.boardName = entry.name;
                test.info.slot = entry.slot;
                test.info.baseTemp = entry.baseTemp;
                test.info.conTemp = entry.conTemp;
                test.testType = testType;
                BalanceRangeEntry rangeEntry;
                rangeEntry.channel = c;
                rangeEntry.board = b;
                float boundary = 0.0f;
                if (testType == kAmplifierBalance) {
                    if (!canShort) {
                        rangeEntry.done = true;
                        // Without a short nothing can be measured, so the range is created as done
                        // with one case that already has its final result. Its rangeText stays
                        // empty.
                        test.result = eTR_InvalidTest;
                        rangeEntry.tests.push_back(test);
                    } else {
                        getHWRangeBoundary(b, c, boundary);
                        rangeEntry.rangeText = info.sRange;
                        // Replaces the setting in this case's own snapshot; the snapshot shared by
                        // the other ranges keeps the channel's real input type.
                        test.info.ChnProps["InputType"] = "Short";
                        float low = 0.0f, high = 0.0f;
                        // The high-pass values decide the couplings. Values 0 and 0.5 give high
                        // 0.5 and low 0, hence AC and DC; values 0.5 and 1 give AC alone; a
                        // channel without high-pass values gives DC alone.
                        const int32_t hpf = GetHighestLowestHPF_Val(b, c, &low, &high);
                        bool dc = true;
                        if (hpf != WARNING_AI_HPFILTER_VAL_NOT_USED) {
                            if (high > 0.0f) {
                                TestCase ac = test;
                                ac.coupling = kCouplingAC;
                                // The offset is looked up by the tested range, not by the
                                // channel's present one. The last argument receives the AC offset,
                                // the one before it the DC offset.
                                GetSelfCalData(b, c, info.value.Val, nullptr, nullptr, &ac.storedOffset);
                                rangeEntry.tests.push_back(ac);
                            }
                            dc = low == 0.0f;
                        }
                        if (dc) {
                            TestCase d = test;
                            d.coupling = kCouplingDC;
                            GetSelfCalData(b, c, info.value.Val, nullptr, &d.storedOffset, nullptr);
                            rangeEntry.tests.push_back(d);
                        }
                    }
                } else {
                    getHWRangeBoundary(b, c, boundary);
                    test.coupling = kCouplingDC;
                    // A sensor check looks up the stored offset by the boundary of the hardware
                    // range, since the value of a sensor range is zero.
                    GetSelfCalData(b, c, boundary, nullptr, &test.storedOffset, nullptr);
                    rangeEntry.tests.push_back(test);
                }
                channelEntry.ranges.push_back(std::move(rangeEntry));
            }
            // Channels without ranges, and below them boards without channels, are not stored, so
            // an entry in the map has at least one range.
            if (!channelEntry.ranges.empty())
                entry.channels[c] = std::move(channelEntry);
        }
        if (!entry.channels.empty())
            setup.boards[b] = std::move(entry);
    }
    return ERR_NONE;
}
