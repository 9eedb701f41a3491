// The 7402-MULTI channel update proper: the two updater classes, the order
// in which a channel's TCA6424 word and AD5627R codes are written, the CAN
// mode, factor and offset, the board-wide source step and the excitation
// computed from the base-EEPROM calibration tables.

#include "ChannelUpdateAI_7402_MULTI.h"

#include "BoardInitClock.h"
#include "ChannelUpdateAIModels.h"
#include "I2C_SPI.h"

#include "ApiErrorCodes.h"
#include "XMLSupport.h"
#include "logging.h"
#include "orvan_board.h"
#include "orvan_board_mgr.h"
#include "orvan_board_model.h"
#include "source_tag.h"

#include <cmath>
#include <cstdio>
#include <string>

ORVAN_SOURCE_TAG();

namespace paramupdateai {

namespace {

constexpr UnitCode kMilliAmpere = UNIT_AMPERE | UNIT_NEGATIVE_POWER | 3;

constexpr uint8_t kExpanderAddress = 0x44;      // TCA6424 of every channel
constexpr uint8_t kDacAddress = 0x1E;           // AD5627R of every channel
constexpr uint8_t kSourceExpanderPins = 0;      // PCA9554 at address byte 0x70
constexpr uint8_t kSourceExpanderOutput = 1;    // its output register
constexpr int kDacA = 0, kDacB = 1;
// DAC commands of the AD5627R: the first only loads a channel's input register, the second loads
// one and then updates all outputs. Used in this order, both outputs change in the same moment.
constexpr int kDacInputOnly = 0, kDacUpdateAll = 2;

constexpr uint32_t kBitCurrentTable = 0x1000;   // bit 12: current table 1
constexpr uint32_t kBitAlwaysSet = 0x100000;    // bit 20
constexpr uint32_t kBitExcitationOn = 0x200000; // bit 21
constexpr uint32_t kCarriedStd = 0xC1000;       // bits 12, 18, 19 kept by STD
constexpr uint32_t kCarriedS1 = 0xC0000;        // bits 18, 19 kept by S1
constexpr uint32_t kBridgePresets = 0xF;        // STD bits 0..3
// Combines patterns that STD also uses elsewhere: bit 22 for a voltage below 27 V, bit 21 for
// excitation on, 0x8800 as for the differential input, and the bridge presets 0xF.
constexpr uint32_t kCanWord = 0x60880F;
constexpr float kCanVolts = 24.0f;
constexpr float kCanMilliAmperes = 200.0f;
constexpr float kCompliance27V = 27.0f;
// Decimal 18724. SetExcitation raises a smaller code to this value and reports a warning.
constexpr uint32_t kTag0MinimumCode = 0x4924;   // lowest code of current table 0
constexpr uint32_t kMaxDacCode = 0xFFFF;
constexpr uint32_t kCoefficientBase = 0x200;
constexpr uint32_t kStdExpanderSettleMs = 20;
constexpr uint32_t kCanDacSettleMs = 2;
constexpr uint32_t kS1FinalSettleMs = 8;

constexpr uint32_t kModeVoltage = 1;
constexpr uint32_t kModeExcCurrentMonitor = 10;
constexpr uint32_t kModeExcVoltMonitor = 11;
constexpr uint32_t kInput3Wire = 30;
constexpr uint32_t kInput3WireType2 = 31;
// 1.0013 as the float the high-pass correction multiplies with.
constexpr float kHighPassCorrection = 1.0013f;

std::string Qualified(const char* cls, const char* function) { return std::string(cls) + "::" + function; }

// The level is a parameter because the callers log at different levels; the text is built only if
// a record of that level is wanted.
void BoardChannelArguments(LogArgBuffer& args, int level, int boardno, int channelno)
{
    if (LogArgsWanted(level)) {
        args.AppendFormat(" int boardno = %d,", boardno);
        args.AppendFormat(" int channelno = %d,", channelno);
    }
}

// Has to come before any use of BoardProps in the public functions, which index the array
// directly. The board is tested first, so a call with both indices wrong reports the board.
int32_t CheckIndices(int boardno, int channelno)
{
    if (!IsBoardRecordIndex(boardno))
        return ERR_BOARD_NOT_FOUND;
    if (channelno < 0 || channelno >= kAiChannels)
        return ERR_AI_CHANNEL_NOT_VALID;
    return ERR_NONE;
}

void Settle(int boardno, uint32_t ms) { BoardInitClock()->SettleMs(boardno, ms); }

bool IsVoltage(const Scalar& value) { return value.IsValid() && value.IsConvertibleTo(UNIT_VOLT); }
bool IsCurrent(const Scalar& value) { return value.IsValid() && value.IsConvertibleTo(UNIT_AMPERE); }

// A table's "Tag": a whole number in the int range.
std::optional<int> ReadTag(const char* text)
{
    const std::optional<double> value = ReadCalNumber(std::string_view(text));
    if (!value || *value != std::trunc(*value) || *value < -2147483648.0 || *value > 2147483647.0)
        return std::nullopt;
    return static_cast<int>(*value);
}

// A DAC code of a table: a number truncated toward zero, 16 bits.
std::optional<uint32_t> ReadDacCode(const pugi::xml_node& node)
{
    const std::optional<double> value = ReadCalNumber(node);
    if (!value)
        return std::nullopt;
    const double code = std::trunc(*value);
    if (code < 0.0 || code > kMaxDacCode)
        return std::nullopt;
    return static_cast<uint32_t>(code);
}

// The quantity's calibration table.
struct ExcitationTable {
    const char* description;   // below "CalMethod/"
    const char* unitName;
    UnitCode unit;
    const char* dacNode;       // below "BaseCal/AI<ch>/"
};
constexpr ExcitationTable kVoltageTable{"AI_ExcVoltage", "V", UNIT_VOLT, "ExcVoltage"};
constexpr ExcitationTable kCurrentTable{"AI_ExcCur", "mA", kMilliAmpere, "ExcCur"};

} // namespace

// --- Shared operations ----------------------------------------------------

int32_t ChannelUpdateAI_7402_MULTI_common::CheckExclusiveSource(int boardno, const char* function)
{
    const int kinds = (IsAnyChannelInputType(boardno, kAiInputShort) ? 1 : 0) + (IsAnyChannelCalSource(boardno) ? 1 : 0) +
                      (IsAnyChannelExtRef(boardno) ? 1 : 0);
    return kinds > 1 ? MergeStep(ERR_NONE, ERR_INTERNAL_ERROR, function) : ERR_NONE;
}

// Neither variant has work left after a channel update, so the call is only logged.
int32_t ChannelUpdateAI_7402_MULTI_common::PostUpdateChannel(int boardno, int channelno)
{
    return LogArgumentsOnly(Qualified(Name(), "PostUpdateChannel").c_str(), LOG_LEVEL_FUNC, boardno, channelno);
}

int32_t ChannelUpdateAI_7402_MULTI_common::UpdateAiOrvanIIR(int board_no, int chn_no, const IIRFilterSettings& settings)
{
    return StandardUpdateAiOrvanIIR(Qualified(Name(), "UpdateAiOrvanIIR").c_str(), kCoefficientBase, board_no, chn_no,
                                    settings);
}

// Stores the offset that belongs to the channel's present mode. The monitor modes are tested first
// and so win over the input type; a channel that matches nothing gets 0, which also removes an
// offset left from an earlier configuration.
int32_t ChannelUpdateAI_7402_MULTI_common::UpdateChannelOffset(int boardno, int channelno)
{
    const std::string function = Qualified(Name(), "UpdateChannelOffset");
    LogArgBuffer args;
    BoardChannelArguments(args, LOG_LEVEL_FUNC, boardno, channelno);
    ORVAN_LOG_SCOPE(function.c_str(), args.c_str());
    ORVAN_LOG(LOG_LEVEL_FUNC, "Call");
    if (const int32_t rc = CheckIndices(boardno, channelno); rc != ERR_NONE)
        return rc;
    BOARD_AI_CHANNEL_PROP& ai = BoardProps[boardno].channels.ai[channelno];
    float offset = 0.0f;
    if (ai.Mode == kModeExcCurrentMonitor)
        offset = GetExcCurMonitorOffset(boardno, channelno);
    else if (ai.Mode == kModeExcVoltMonitor)
        offset = GetExcVoltMonitorOffset(boardno, channelno);
    else if (ai.InputType == kInput3WireType2)
        offset = GetThreeWireLineResOffset(boardno, channelno);
    ai.ChannelOffset = offset;
    return ERR_NONE;
}

// Writes the whole expander word and does not touch HwShadow0. Callers must keep the shadow in
// step themselves, since the updaters compare against it to decide whether another write is
// needed.
int32_t ChannelUpdateAI_7402_MULTI_common::SetPortExpander(int boardno, int channelno, uint32_t i2c_val)
{
    const std::string function = Qualified(Name(), "SetPortExpander");
    LogArgBuffer args;
    BoardChannelArguments(args, LOG_LEVEL_FUNC, boardno, channelno);
    if (LogArgsWanted(LOG_LEVEL_FUNC))
        args.AppendFormat(" uint32 i2c_val = 0x%08X,", i2c_val);
    ORVAN_LOG_SCOPE(function.c_str(), args.c_str());
    ORVAN_LOG(LOG_LEVEL_FUNC, "Call");
    const uint32_t bus = I2C_ChannelToClkSource(channelno);
    // Bus 0 means that the channel has no clock source. It is refused before anything goes out,
    // because the expander address is the same for every channel and only the bus tells them
    // apart.
    if (bus == 0) {
        ORVAN_LOG_RESULT(ERR_INVALID_CHANNEL_NO);
        return ERR_INVALID_CHANNEL_NO;
    }
    if (LogRecordWanted(LOG_LEVEL_DEBUG)) {
        char text[64];
        std::snprintf(text, sizeof text, "TCA6424 0x%02X on bus 0x%08X", kExpanderAddress, bus);
        ORVAN_LOG(LOG_LEVEL_DEBUG, text);
    }
    const int32_t rc = i2c_generic::Set_TCA6424_Data(boardno, kExpanderAddress, bus, i2c_val);
    ORVAN_LOG_RESULT(rc);
    return rc;
}

// Loads DAC A and then DAC B on the channel's own bus. Both codes belong together, the voltage in
// A and the current in B, so the outputs must not change one after the other.
int32_t ChannelUpdateAI_7402_MULTI_common::WriteExcitationDacs(int boardno, int channelno, uint32_t codeA,
                                                               uint32_t codeB, uint32_t settleMs,
                                                               const char* function)
{
    const uint32_t bus = I2C_ChannelToClkSource(channelno);
    if (bus == 0)
        return MergeStep(ERR_NONE, ERR_INVALID_CHANNEL_NO, function);
    int32_t result = MergeStep(ERR_NONE, I2C_SetChnClkSource(boardno, bus), function);
    // Without its own bus selected a code would reach another channel's DAC.
    if (result > 0)
        return result;
    if (LogRecordWanted(LOG_LEVEL_DEBUG)) {
        char text[96];
        std::snprintf(text, sizeof text, "AD5627R 0x%02X on bus 0x%08X: A = %u, B = %u", kDacAddress, bus, codeA, codeB);
        ORVAN_LOG_ONCE(LOG_LEVEL_DEBUG, function, "", text);
    }
    // Loads A without changing the output. The new voltage takes effect with the B write below,
    // which updates both.
    result = MergeStep(result, AD5XX7::I2C_SetAD5627R(boardno, kDacAddress, kDacA, codeA, kDacInputOnly, true), function);
    Settle(boardno, settleMs);
    return MergeStep(result, AD5XX7::I2C_SetAD5627R(boardno, kDacAddress, kDacB, codeB, kDacUpdateAll, true), function);
}

// --- Excitation ------------------------------------------------------------

int32_t ChannelUpdateAI_7402_MULTI_common::GetCalValWindow(CalWindow& out, pugi::xml_node basenode, float val)
{
    LogArgBuffer args;
    if (LogArgsWanted(LOG_DEVELOPER_DEBUG)) {
        args.AppendFormat(" pugi::xml_node basenode = %s,", basenode ? basenode.name() : "*NA*");
        args.AppendFormat(" float val = %f,", static_cast<double>(val));
    }
    ORVAN_LOG_SCOPE("paramupdateai::ChannelUpdateAI_7402_MULTI_common::GetCalValWindow", args.c_str());
    out.clear();
    // The point of a child that counts: an element "ID<n>" holding a number.
    auto point = [&](const pugi::xml_node& child) -> std::optional<std::pair<int, float>> {
        if (child.type() != pugi::node_element)
            return std::nullopt;
        const std::optional<double> value = ReadCalNumber(child);
        if (!value) {
            if (LogRecordWanted(LOG_LEVEL_DEBUG)) {
                LogArgBuffer text;
                text.AppendFormat(" std::string sval = '%s',", xpugi::node_text(child).c_str());
                ORVAN_LOG_ONCE(LOG_LEVEL_DEBUG, "paramupdateai::ChannelUpdateAI_7402_MULTI_common::GetCalValWindow",
                               text.c_str(), "boost::bad_lexical_cast: <float>");
            }
            return std::nullopt;
        }
        int n = 0;
        char tail = 0;
        // The trailing %c catches anything after the digits: "ID3" converts one item and passes,
        // "ID3x" converts two and is refused, and a bare "ID" converts none.
        if (std::sscanf(child.name(), "ID%d%c", &n, &tail) != 1)
            return std::nullopt;
        return std::make_pair(n, static_cast<float>(*value));
    };
    std::optional<std::pair<int, float>> above;
    for (const pugi::xml_node child : basenode.children()) {
        if (out.size() >= 2)
            break;
        const auto p = point(child);
        if (!p)
            continue;
        // Equality counts as above, so a value that hits a point exactly makes that point the
        // upper end of the window.
        if (p->second >= val) {
            above = p;
            continue;
        }
        if (above)
            out.push_back(*above);
        out.push_back(*p);
        break;
    }
    // Fills a window that the walk left incomplete, starting at the end of the list. If val lies
    // at or below every point, 10, 5, 2, 1 gives 2 and 1, and the caller extends that lowest
    // segment downwards.
    for (pugi::xml_node child = basenode.last_child(); child && out.size() < 2; child = child.previous_sibling())
        if (const auto p = point(child))
            out.insert(out.begin(), *p);
    // A list with fewer usable points than the window needs is an error, since no line can be
    // drawn through it.
    return out.size() == 2 ? ERR_NONE : ERR_INTERNAL_ERROR;
}

// Gets the two calibration points around an excitation in three steps: choose the description for
// the unit and range, find the window in it, then read the DAC codes with the same ID numbers from
// the channel's own table. Exc is filled before the codes are known, so after an error the points
// may be half written and must not be used.
int32_t ChannelUpdateAI_7402_MULTI_common::GetExcitationTablePoints(int boardno, int channelno, Scalar excvu,
                                                                    tagExcVals* upperExc, tagExcVals* lowerExc,
                                                                    int* TableTag_a, int* TableTag_b)
{
    LogArgBuffer args;
    BoardChannelArguments(args, LOG_DEVELOPER_DEBUG, boardno, channelno);
    const std::string function = Qualified(Name(), "GetExcitationTablePoints");
    ORVAN_LOG_SCOPE(function.c_str(), args.c_str());
    ORVAN_LOG(LOG_LEVEL_DEBUG, "Call");
    const ExcitationTable* table = IsVoltage(excvu) ? &kVoltageTable : IsCurrent(excvu) ? &kCurrentTable : nullptr;
    if (!table || !upperExc || !lowerExc || !TableTag_a || !TableTag_b)
        return ERR_INTERNAL_ERROR;
    // A voltage reports its table in TableTag_a and a current in TableTag_b. The other tag is left
    // alone, which lets one pair of variables collect both results from two calls.
    int* tag = table == &kVoltageTable ? TableTag_a : TableTag_b;
    const double x = excvu.ConvertTo(table->unit).Val;
    const XmlDocumentPtr document = OrvanBoardMgr::Instance().getBoard(boardno)->getBaseE2PromXML().document;
    if (!document)
        return ERR_INTERNAL_ERROR;
    const pugi::xml_node root = document->document_element();
    const pugi::xpath_node_set descriptions =
        root.select_nodes((std::string("CalMethod/") + table->description).c_str());
    if (descriptions.empty())
        return ERR_INTERNAL_ERROR;
    // The first description of the unit whose range holds x and that names
    // its DAC table.
    pugi::xml_node chosen;
    for (const pugi::xpath_node& entry : descriptions) {
        const pugi::xml_node node = entry.node();
        if (node.type() != pugi::node_element || std::string_view(node.attribute("Unit").value()) != table->unitName)
            continue;
        const pugi::xml_attribute min = node.attribute("Min"), max = node.attribute("Max");
        if (min && max) {
            const std::optional<double> low = ReadCalNumber(std::string_view(min.value()));
            const std::optional<double> high = ReadCalNumber(std::string_view(max.value()));
            // A limit that is present but unreadable ends the search with an error. Skipping the
            // description could select a table made for another range.
            if (!low || !high)
                return ERR_INTERNAL_ERROR;
            // Min is exclusive and Max inclusive, so neighbouring ranges do not overlap: with 0 to
            // 20 and 20 to 100, the value 20 belongs to the first. A description without both
            // limits accepts any value.
            if (!(*low < x && x <= *high))
                continue;
        }
        if (!node.attribute("Tag"))
            continue;
        chosen = node;
        break;
    }
    if (!chosen)
        return ERR_INTERNAL_ERROR;
    const std::optional<int> tagValue = ReadTag(chosen.attribute("Tag").value());
    if (!tagValue)
        return ERR_INTERNAL_ERROR;
    CalWindow window;
    if (GetCalValWindow(window, chosen, static_cast<float>(x)) != ERR_NONE || window.size() != 2)
        return ERR_INTERNAL_ERROR;
    // The window's values are in the table's unit, V or mA. ExcitationLine converts the requested
    // value to the same unit before it calculates.
    upperExc->Exc = {window[0].second, table->unit};
    lowerExc->Exc = {window[1].second, table->unit};
    // A tag equal to the marker for "not set" could not be told from a missing result later, so it
    // is refused before it reaches the caller.
    if (*tagValue == kExcTableTagUnset)
        return ERR_INTERNAL_ERROR;
    *tag = *tagValue;
    // The table's tag reaches the expression only as a variable.
    pugi::xpath_variable_set variables;
    variables.set("tag", std::to_string(*tagValue).c_str());
    const std::string path =
        "BaseCal/AI" + std::to_string(channelno) + "/" + table->dacNode + "[@Tag = $tag]";
    pugi::xml_node codes;
    try {
        // Selects the channel's code table whose Tag equals that of the description, because codes
        // are valid only for the hardware range they were calibrated in. pugixml can throw on a
        // bad query; the error is turned into a result code here.
        codes = root.select_node(pugi::xpath_query(path.c_str(), &variables)).node();
    } catch (const pugi::xpath_exception&) {
        return ERR_INTERNAL_ERROR;
    }
    if (!codes)
        return ERR_INTERNAL_ERROR;
    // The number found in the description is the link between the halves: if the window used ID4,
    // the code is read from ID4 of this table. A missing entry is an error, not a reason to take a
    // neighbour.
    const pugi::xml_node upperCode = codes.child(("ID" + std::to_string(window[0].first)).c_str());
    const pugi::xml_node lowerCode = codes.child(("ID" + std::to_string(window[1].first)).c_str());
    if (!upperCode || !lowerCode)
        return ERR_INTERNAL_ERROR;
    const std::optional<uint32_t> upper = ReadDacCode(upperCode), lower = ReadDacCode(lowerCode);
    if (!upper || !lower)
        return ERR_INTERNAL_ERROR;
    upperExc->DacCode = *upper;
    lowerExc->DacCode = *lower;
    return ERR_NONE;
}

// The code of the line through the two points around the value: 100010 for
// a window of two equal values or a code that is no 16-bit DAC code.
int32_t ChannelUpdateAI_7402_MULTI_common::ExcitationLine(int boardno, int channelno, Scalar excvu, UnitCode unit,
                                                          tagExcVals* out, int* TableTag_a, int* TableTag_b,
                                                          const char* function)
{
    tagExcVals upper, lower;
    const int32_t points =
        MergeStep(ERR_NONE, GetExcitationTablePoints(boardno, channelno, excvu, &upper, &lower, TableTag_a, TableTag_b),
                  function);
    if (points > 0)
        return points;
    if (upper.Exc.Val == lower.Exc.Val)
        return MergeStep(points, ERR_INTERNAL_ERROR, function);
    const double x = excvu.ConvertTo(unit).Val;
    // DacCode is unsigned, so the difference is taken first and read as signed: 20000 - 40000
    // wraps around and becomes -20000 again through the cast.
    const double slope = static_cast<double>(static_cast<int32_t>(lower.DacCode - upper.DacCode)) /
                         (static_cast<double>(lower.Exc.Val) - static_cast<double>(upper.Exc.Val));
    // For the points 10 V at 40000 and 5 V at 20000 the slope is 4000 per volt, and 6 V gives
    // 20000 + 1 x 4000 = 24000.
    const double code = static_cast<double>(lower.DacCode) + (x - static_cast<double>(lower.Exc.Val)) * slope;
    // The upper bound is tested before truncation: 65535.4 still passes and becomes 65535, 65536
    // does not. Converting a negative or too large number to uint32_t would be undefined.
    if (!std::isfinite(code) || code < 0.0 || code >= kMaxDacCode + 1.0)
        return MergeStep(points, ERR_INTERNAL_ERROR, function);
    // Keeps the value that was asked for, not one of the table points. SetExcitation later reads
    // the voltage from here to decide on the 27 V bit.
    out->Exc = excvu;
    out->DacCode = static_cast<uint32_t>(code);
    return points;
}

// Calculates DAC A for a given voltage and, unless the current is already given, a current limit
// for DAC B as well. The limit comes from the variant, so the same voltage leads to different B
// codes on STD and S1.
int32_t ChannelUpdateAI_7402_MULTI_common::GetExcitationDACValues_Volt(int boardno, int channelno, Scalar excvu,
                                                                       bool current_given, tagExcVals* dacout_a,
                                                                       tagExcVals* dacout_b, int* TableTag_a,
                                                                       int* TableTag_b)
{
    const std::string function = Qualified(Name(), "GetExcitationDACValues_Volt");
    LogArgBuffer args;
    BoardChannelArguments(args, LOG_DEVELOPER_DEBUG, boardno, channelno);
    if (LogArgsWanted(LOG_DEVELOPER_DEBUG))
        args.AppendFormat(" bool current_given = %s,", current_given ? "true" : "false");
    ORVAN_LOG_SCOPE(function.c_str(), args.c_str());
    ORVAN_LOG(LOG_LEVEL_DEBUG, "Call");
    if (!dacout_a || !dacout_b)
        return ERR_INTERNAL_ERROR;
    int32_t result = ExcitationLine(boardno, channelno, excvu, UNIT_VOLT, dacout_a, TableTag_a, TableTag_b,
                                    function.c_str());
    if (result > 0 || current_given)
        return result;
    Scalar limit;
    const int32_t derived = MergeStep(ERR_NONE, GetExcitationCurrentLimitForVoltage(excvu, &limit), function.c_str());
    result = CombineResults(result, derived);
    if (derived > 0)
        return result;
    // The nested call gets voltage_given as true and therefore does not come back here; that flag
    // ends the mutual recursion. It requires a place for A, which scratch provides, so the A
    // result calculated above stays untouched.
    tagExcVals scratch;
    return MergeStep(result,
                     GetExcitationDACValues_Current(boardno, channelno, limit, true, &scratch, dacout_b, TableTag_a,
                                                    TableTag_b),
                     function.c_str());
}

// The mirror of the voltage function: the given current sets DAC B, and the variant supplies the
// voltage needed to drive it for DAC A. If that voltage cannot be derived, the function returns
// with A not filled.
int32_t ChannelUpdateAI_7402_MULTI_common::GetExcitationDACValues_Current(int boardno, int channelno, Scalar excvu,
                                                                          bool voltage_given, tagExcVals* dacout_a,
                                                                          tagExcVals* dacout_b, int* TableTag_a,
                                                                          int* TableTag_b)
{
    const std::string function = Qualified(Name(), "GetExcitationDACValues_Current");
    LogArgBuffer args;
    BoardChannelArguments(args, LOG_DEVELOPER_DEBUG, boardno, channelno);
    if (LogArgsWanted(LOG_DEVELOPER_DEBUG))
        args.AppendFormat(" bool voltage_given = %s,", voltage_given ? "true" : "false");
    ORVAN_LOG_SCOPE(function.c_str(), args.c_str());
    ORVAN_LOG(LOG_LEVEL_DEBUG, "Call");
    if (!dacout_a || !dacout_b)
        return ERR_INTERNAL_ERROR;
    int32_t result = ExcitationLine(boardno, channelno, excvu, kMilliAmpere, dacout_b, TableTag_a, TableTag_b,
                                    function.c_str());
    if (result > 0 || voltage_given)
        return result;
    Scalar compliance;
    const int32_t derived = MergeStep(ERR_NONE, GetExcitationVoltageForCurrent(excvu, &compliance), function.c_str());
    result = CombineResults(result, derived);
    if (derived > 0)
        return result;
    tagExcVals scratch;
    return MergeStep(result,
                     GetExcitationDACValues_Volt(boardno, channelno, compliance, true, dacout_a, &scratch, TableTag_a,
                                                 TableTag_b),
                     function.c_str());
}

// Starts the calculation from the stored excitation, whose unit decides which DAC is the given one
// and which is derived. An excitation that is not used is an error at this point; SetExcitation
// has sorted that case out before it calls.
int32_t ChannelUpdateAI_7402_MULTI_common::GetExcitationDACValues(int boardno, int channelno, tagExcVals* dac_a,
                                                                  tagExcVals* dac_b, int* TableTag_a, int* TableTag_b)
{
    const std::string function = Qualified(Name(), "GetExcitationDACValues");
    LogArgBuffer args;
    BoardChannelArguments(args, LOG_DEVELOPER_DEBUG, boardno, channelno);
    ORVAN_LOG_SCOPE(function.c_str(), args.c_str());
    ORVAN_LOG(LOG_LEVEL_DEBUG, "Call");
    if (const int32_t rc = CheckIndices(boardno, channelno); rc != ERR_NONE)
        return rc;
    const VALUEUNIT& excitation = BoardProps[boardno].channels.ai[channelno].Excitation;
    if (IsParamNotUsed(excitation.Val))
        return ERR_INTERNAL_ERROR;
    const Scalar value(excitation);
    if (IsCurrent(value))
        return GetExcitationDACValues_Current(boardno, channelno, value, false, dac_a, dac_b, TableTag_a, TableTag_b);
    if (IsVoltage(value))
        return GetExcitationDACValues_Volt(boardno, channelno, value, false, dac_a, dac_b, TableTag_a, TableTag_b);
    return ERR_INTERNAL_ERROR;
}

// The excitation block of both variants: the excitation bits, the expander
// write and its settle time, the current-table bit, then the two DACs. An
// error of the computation still writes the expander but neither DAC.
int32_t ChannelUpdateAI_7402_MULTI_common::SetExcitation(int boardno, int channelno, int* i2cval,
                                                         const ExcitationWiring& wiring, const char* function)
{
    // Works on a local copy and hands it back at several points, so that an early return still
    // leaves the caller a word with the old excitation bits removed.
    uint32_t word = static_cast<uint32_t>(*i2cval) & ~wiring.clearedBits;
    const BOARD_AI_CHANNEL_PROP& ai = BoardProps[boardno].channels.ai[channelno];
    if (wiring.onInVoltageMode && ai.Mode == kModeVoltage)
        word |= kBitExcitationOn;
    *i2cval = static_cast<int>(word);
    const Scalar excitation(ai.Excitation);
    // Without an excitation nothing is written here. The cleared bits reach the hardware through
    // the final write in UpdateChannel; a current of zero below is treated the same way.
    if (IsParamNotUsed(ai.Excitation.Val))
        return ERR_NONE;
    if (excitation.Val == 0.0f && IsCurrent(excitation))
        return ERR_NONE;
    tagExcVals a, b;
    // The tags start as "not set", so neither test below, for table 0 or for table 1, can match
    // unless the calculation has really chosen a table.
    int tagA = kExcTableTagUnset, tagB = kExcTableTagUnset;
    int32_t result = GetExcitationDACValues(boardno, channelno, &a, &b, &tagA, &tagB);
    // Current table 0 cannot make a smaller current than its minimum code;
    // an excitation that failed keeps its error and writes no DAC.
    if (result <= 0 && tagB == 0 && b.DacCode < kTag0MinimumCode) {
        // A code of 0x4000 would become 0x4924 here. The channel then runs with more current than
        // was asked for, which the warning tells the caller.
        b.DacCode = kTag0MinimumCode;
        result = CombineResults(result, WARNING_AI_EXCITATION_ADJUSTED);
    }
    result = MergeStep(ERR_NONE, result, function);
    // An excitation of 0 V continues with the DAC calculation but does not switch the output on;
    // any other value, voltage or current, sets the bit.
    if (!(excitation.Val == 0.0f && IsVoltage(excitation)))
        word |= kBitExcitationOn;
    // Holds the requested voltage or, for a current excitation, the one derived for it, so the 27
    // V bit is right in both cases.
    const Scalar voltage(a.Exc);
    if (IsVoltage(voltage) && voltage.ConvertTo(UNIT_VOLT).Val < kCompliance27V)
        word |= wiring.below27VBit;
    *i2cval = static_cast<int>(word);
    // STD records the word before it is written, so the comparison at the end of UpdateChannel
    // sees what this function has sent. S1 leaves the shadow alone and compares with the older
    // one.
    if (wiring.storeShadow)
        BoardProps[boardno].channelStates.ai[channelno].HwShadow0 = word;
    // Written before the DACs, with the current-table bit still as it came in or, for S1, forced
    // on through the extra bits. The bit that the new table needs is set only in the returned
    // word.
    result = MergeStep(result, SetPortExpander(boardno, channelno, word | wiring.writtenExtraBits), function);
    Settle(boardno, wiring.expanderSettleMs);
    // The final choice of current table: bit 12 is set for table 1 and clear for table 0. It goes
    // out with the last expander write in UpdateChannel, after the DAC codes are in place.
    word &= ~kBitCurrentTable;
    if (tagB == 1)
        word |= kBitCurrentTable;
    *i2cval = static_cast<int>(word);
    if (result > 0)
        return result;
    return CombineResults(result, WriteExcitationDacs(boardno, channelno, a.DacCode, b.DacCode, wiring.dacSettleMs,
                                                      function));
}

// --- STD ------------------------------------------------------------------

int32_t ChannelUpdateAI_7402_MULTI_STD::GetExcitationCurrentLimitForVoltage(const Scalar& voltage, Scalar* current)
{
    if (!IsVoltage(voltage) || !current)
        return ERR_INTERNAL_ERROR;
    const float u = voltage.ConvertTo(UNIT_VOLT).Val;
    *current = Scalar(u <= 5.0f ? 100.0f : 500.0f / u, kMilliAmpere);
    return ERR_NONE;
}

// The larger the current, the lower the voltage offered: up to 20 mA 24 V, up to 60 mA 10 V, above
// that 5 V. All three lie under 27 V, so a current excitation on STD sets the below-27 V bit.
int32_t ChannelUpdateAI_7402_MULTI_STD::GetExcitationVoltageForCurrent(const Scalar& current, Scalar* voltage)
{
    if (!IsCurrent(current) || !voltage)
        return ERR_INTERNAL_ERROR;
    const float i = current.ConvertTo(kMilliAmpere).Val;
    *voltage = Scalar(i <= 20.0f ? 24.0f : i <= 60.0f ? 10.0f : 5.0f, UNIT_VOLT);
    return ERR_NONE;
}

int32_t ChannelUpdateAI_7402_MULTI_STD::GetDACPortExpanderVal_SetDAC(int boardno, int channelno, int* i2cval)
{
    const std::string function = Qualified(Name(), "GetDACPortExpanderVal_SetDAC");
    LogArgBuffer args;
    BoardChannelArguments(args, LOG_LEVEL_FUNC, boardno, channelno);
    ORVAN_LOG_SCOPE(function.c_str(), args.c_str());
    ORVAN_LOG(LOG_LEVEL_FUNC, "Call");
    if (const int32_t rc = CheckIndices(boardno, channelno); rc != ERR_NONE)
        return rc;
    // STD clears just the excitation bit, marks a voltage below 27 V with bit 22 and keeps the
    // shadow current. Bit 12 arrives as carried over from the shadow, and the DAC write comes 20
    // ms after the expander write.
    static constexpr ExcitationWiring kWiring{kBitExcitationOn, false, 0x400000, true, 0, kStdExpanderSettleMs, 2};
    return SetExcitation(boardno, channelno, i2cval, kWiring, function.c_str());
}

// Puts the channel into a fixed state for CAN: one constant expander word and an excitation of 24
// V and 200 mA. Filters, range and linearisation are not touched, and the channel's expander bit
// is left at 1, where the normal update sets it back to 0 at its end.
int32_t ChannelUpdateAI_7402_MULTI_STD::UpdateChannelAsCAN(int boardno, int channelno)
{
    const std::string function = Qualified(Name(), "UpdateChannelAsCAN");
    LogArgBuffer args;
    BoardChannelArguments(args, LOG_DEVELOPER_DEBUG, boardno, channelno);
    ORVAN_LOG_SCOPE(function.c_str(), args.c_str());
    ORVAN_LOG(LOG_LEVEL_DEBUG, "Call");
    if (const int32_t rc = CheckIndices(boardno, channelno); rc != ERR_NONE)
        return rc;
    (void)I2C_SetExpanderChannelBits(boardno, channelno, 1, 1);
    int32_t result = MergeStep(ERR_NONE, SetPortExpander(boardno, channelno, kCanWord), function.c_str());
    // Records the CAN word, so that a later normal update starts from what the expander was last
    // told and carries the right bits over.
    BoardProps[boardno].channelStates.ai[channelno].HwShadow0 = kCanWord;
    // Both calls below use the same two variables, but with the "given" flag set each fills only
    // its own: the voltage call a, the current call b.
    tagExcVals a, b;
    int tagA = 0, tagB = 0;
    const int32_t volts = MergeStep(
        ERR_NONE,
        GetExcitationDACValues_Volt(boardno, channelno, Scalar(kCanVolts, UNIT_VOLT), true, &a, &b, &tagA, &tagB),
        function.c_str());
    const int32_t amperes = MergeStep(ERR_NONE,
                                      GetExcitationDACValues_Current(boardno, channelno,
                                                                     Scalar(kCanMilliAmperes, kMilliAmpere), true, &a,
                                                                     &b, &tagA, &tagB),
                                      function.c_str());
    // Both calculations run even if the first fails, so the result covers both problems before the
    // decision about the write.
    result = CombineResults(CombineResults(result, volts), amperes);
    if (I2C_ChannelToClkSource(channelno) == 0)
        return MergeStep(ERR_NONE, ERR_INVALID_CHANNEL_NO, function.c_str());
    // A code the calibration could not give is not written.
    if (volts > 0 || amperes > 0)
        return result;
    return CombineResults(result, WriteExcitationDacs(boardno, channelno, a.DacCode, b.DacCode, kCanDacSettleMs,
                                                      function.c_str()));
}

// The full update of an STD channel: filter coefficients and linearisation first, then the
// expander word built block by block, then excitation and the final write. Errors of the single
// blocks are collected and the sequence goes on; only a failed index check and a failed first
// expander write end it early. CAN mode takes its own path.
int32_t ChannelUpdateAI_7402_MULTI_STD::UpdateChannel(int boardno, int channelno)
{
    const std::string function = Qualified(Name(), "UpdateChannel");
    LogArgBuffer args;
    BoardChannelArguments(args, LOG_DEVELOPER_DEBUG, boardno, channelno);
    ORVAN_LOG_SCOPE(function.c_str(), args.c_str());
    ORVAN_LOG(LOG_LEVEL_DEBUG, "Call");
    // Checked before anything of the channel is used or written.
    if (const int32_t rc = CheckIndices(boardno, channelno); rc != ERR_NONE) {
        ORVAN_LOG_RESULT(rc);
        return rc;
    }
    int32_t result = CheckExclusiveSource(boardno, function.c_str());
    (void)I2C_SetExpanderChannelBits(boardno, channelno, 1, 1);
    const BOARD_AI_CHANNEL_PROP& ai = BoardProps[boardno].channels.ai[channelno];
    // CAN replaces everything below, including the coefficient and linearisation steps, because
    // the channel does not measure in this mode.
    if (ai.Mode == kAiModeCAN)
        return UpdateChannelAsCAN(boardno, channelno);
    result = MergeStep(result, RunChannelIIRStep(*this, boardno, channelno), function.c_str());
    result = MergeStep(result, UpdateLinearization(boardno, channelno), function.c_str());
    // A reference, not a copy: SetExcitation updates the same field during the DAC step, and the
    // comparison at the end relies on seeing that change.
    uint32_t& shadow = BoardProps[boardno].channelStates.ai[channelno].HwShadow0;
    // The current range switches on its own first and settles.
    if (!(shadow & kBitCurrentTable) && !IsVoltage(Scalar(ai.Excitation))) {
        // Reached when the last known word has current table 1 off and the excitation is no
        // voltage, which includes one without a valid unit. If the expander cannot be written, the
        // update stops before a DAC gets a new code.
        shadow |= kBitCurrentTable;
        const int32_t written = SetPortExpander(boardno, channelno, shadow);
        result = MergeStep(result, written, function.c_str());
        if (written > 0)
            return result;
        Settle(boardno, kStdExpanderSettleMs);
    }
    // Starts from almost nothing: bits 12, 18 and 19 survive from the shadow, bit 20 is added, the
    // rest is zero. Several blocks only set bits and depend on this clean start.
    int v = static_cast<int>((shadow & kCarriedStd) | kBitAlwaysSet);
    result = MergeStep(result, GetLPFPortExpanderVal(boardno, channelno, &v), function.c_str());
    result = MergeStep(result, GetHPFPortExpanderVal(boardno, channelno, &v), function.c_str());
    // Must stay ahead of the mode and input block, which takes bits 4 and 10 away from the range
    // for the monitor inputs and sets bit 4 for the bridges.
    result = MergeStep(result, GetRangePortExpanderVal(boardno, channelno, &v), function.c_str());
    result = MergeStep(result, GetModeInputPortExpanderVal(boardno, channelno, &v), function.c_str());
    // The presets go in before the bridge and shunt blocks, which return without a change when
    // they do not apply. Placed after them, this line would overwrite their choice.
    v = static_cast<int>(static_cast<uint32_t>(v) | kBridgePresets);
    result = MergeStep(result, GetQBridgePortExpanderVal(boardno, channelno, &v), function.c_str());
    result = MergeStep(result, GetShuntPortExpanderVal(boardno, channelno, &v), function.c_str());
    // Comes last of the blocks because it writes the word to the expander, so every other bit has
    // to be final by then.
    result = MergeStep(result, GetDACPortExpanderVal_SetDAC(boardno, channelno, &v), function.c_str());
    // Differs when the current-table bit has changed after the excitation write, or when the
    // excitation step wrote nothing at all. If both are equal the expander already holds this word
    // and the write is spared.
    if (static_cast<uint32_t>(v) != shadow) {
        shadow = static_cast<uint32_t>(v);
        result = MergeStep(result, SetPortExpander(boardno, channelno, shadow), function.c_str());
    }
    (void)I2C_SetExpanderChannelBits(boardno, channelno, 1, 0);
    return result;
}

// Builds the scaling as a product: the monitor gain or 1, times 2 for the 3-wire input, times the
// high-pass correction. A 3-wire channel with an active high-pass gets 2 x 1.0013 = 2.0026. The
// value is calculated from 1 each time, so repeated calls do not accumulate.
int32_t ChannelUpdateAI_7402_MULTI_STD::UpdateChannelFactor(int boardno, int channelno)
{
    const std::string function = Qualified(Name(), "UpdateChannelFactor");
    LogArgBuffer args;
    BoardChannelArguments(args, LOG_LEVEL_FUNC, boardno, channelno);
    ORVAN_LOG_SCOPE(function.c_str(), args.c_str());
    ORVAN_LOG(LOG_LEVEL_FUNC, "Call");
    if (const int32_t rc = CheckIndices(boardno, channelno); rc != ERR_NONE)
        return rc;
    BOARD_AI_CHANNEL_PROP& ai = BoardProps[boardno].channels.ai[channelno];
    float factor = 1.0f;
    if (ai.Mode == kModeExcCurrentMonitor)
        factor = GetExcCurMonitorGain(boardno, channelno);
    else if (ai.Mode == kModeExcVoltMonitor)
        factor = GetExcVoltMonitorGain(boardno, channelno);
    if (ai.InputType == kInput3Wire)
        factor *= 2.0f;
    // A filter value of 0 means that the high-pass is off, so the correction applies neither to it
    // nor to a value that is not used.
    if (ai.HPFilterVal != 0.0f && !IsParamNotUsed(ai.HPFilterVal))
        factor *= kHighPassCorrection;
    ai.ChannelFactor = factor;
    return ERR_NONE;
}

// Sets the source switch and the CAN bit for the whole board, after the channels. On STD they sit
// in an expander of their own that also carries a bit owned by other code, so the output register
// is read, changed and written back.
int32_t ChannelUpdateAI_7402_MULTI_STD::finalizeUpdate(int boardno)
{
    const std::string function = Qualified(Name(), "finalizeUpdate");
    LogArgBuffer args;
    if (LogArgsWanted(LOG_DEVELOPER_DEBUG))
        args.AppendFormat(" int boardno = %d,", boardno);
    ORVAN_LOG_SCOPE(function.c_str(), args.c_str());
    ORVAN_LOG(LOG_LEVEL_DEBUG, "Call");
    if (!IsBoardRecordIndex(boardno))
        return ERR_BOARD_NOT_FOUND;
    int32_t result = CheckExclusiveSource(boardno, function.c_str());
    const uint32_t bus = I2C_ChannelToClkSource(GetSourceSelectChannel());
    uint8_t port = 0;
    const int32_t read = MergeStep(
        ERR_NONE, i2c_generic::PCA9554::GetPCA9554(boardno, kSourceExpanderPins, bus, kSourceExpanderOutput, &port),
        function.c_str());
    // Bit 3 belongs to the CAN termination: a byte that was not read is not
    // written back.
    if (read > 0)
        return CombineResults(result, read);
    result = CombineResults(result, read);
    // Keeps bit 3 and drops everything else, so that an old source or CAN bit cannot survive. A
    // byte read as 0x0B becomes 0x08 and, with a calibration source in use, 0x09.
    port &= 0x08;
    // The same order of preference as in the S1 source select: a short leaves both source bits
    // clear, then the calibration source comes before the external reference.
    if (!IsAnyChannelInputType(boardno, kAiInputShort)) {
        if (IsAnyChannelCalSource(boardno))
            port |= 0x01;
        else if (IsAnyChannelExtRef(boardno))
            port |= 0x02;
    }
    // Looks at channel 0 only; CAN mode on another channel does not set bit 2.
    if (BoardProps[boardno].channels.ai[0].Mode == kAiModeCAN)
        port |= 0x04;
    return MergeStep(result,
                     i2c_generic::PCA9554::SetPCA9554(boardno, kSourceExpanderPins, bus, kSourceExpanderOutput, port),
                     function.c_str());
}

// --- S1 -------------------------------------------------------------------

int32_t ChannelUpdateAI_7402_MULTI_S1::GetExcitationCurrentLimitForVoltage(const Scalar& voltage, Scalar* current)
{
    if (!IsVoltage(voltage) || !current)
        return ERR_INTERNAL_ERROR;
    const float u = voltage.ConvertTo(UNIT_VOLT).Val;
    *current = Scalar(u <= 10.0f ? 120.0f : u <= 15.0f ? 50.0f : u <= 20.0f ? 40.0f : 30.0f, kMilliAmpere);
    return ERR_NONE;
}

// Same current steps as STD, with higher voltages. A current up to 20 mA gets 32 V, which is not
// below 27 V, so the below-27 V bit stays clear there; the 15 V and 10 V steps set it.
int32_t ChannelUpdateAI_7402_MULTI_S1::GetExcitationVoltageForCurrent(const Scalar& current, Scalar* voltage)
{
    if (!IsCurrent(current) || !voltage)
        return ERR_INTERNAL_ERROR;
    const float i = current.ConvertTo(kMilliAmpere).Val;
    *voltage = Scalar(i <= 20.0f ? 32.0f : i <= 60.0f ? 15.0f : 10.0f, UNIT_VOLT);
    return ERR_NONE;
}

int32_t ChannelUpdateAI_7402_MULTI_S1::GetDACPortExpanderVal_SetDAC(int boardno, int channelno, int* i2cval)
{
    const std::string function = Qualified(Name(), "GetDACPortExpanderVal_SetDAC");
    LogArgBuffer args;
    BoardChannelArguments(args, LOG_LEVEL_FUNC, boardno, channelno);
    ORVAN_LOG_SCOPE(function.c_str(), args.c_str());
    ORVAN_LOG(LOG_LEVEL_FUNC, "Call");
    if (const int32_t rc = CheckIndices(boardno, channelno); rc != ERR_NONE)
        return rc;
    // S1 clears the excitation bit, the current-table bit and bit 1, its own marker for less than
    // 27 V. In voltage mode the excitation bit is set even without an excitation. The expander
    // write forces bit 12 on, the shadow is left alone, and the waits are 10 ms and 1 ms.
    static constexpr ExcitationWiring kWiring{kBitExcitationOn | kBitCurrentTable | 0x2, true, 0x2, false,
                                              kBitCurrentTable, 10, 1};
    return SetExcitation(boardno, channelno, i2cval, kWiring, function.c_str());
}

// Follows the STD sequence without the CAN, high-pass and quarter-bridge steps. For the
// source-select channel the mode and input block also adds the board-wide source bits, so this
// word depends on the settings of the other channels too.
int32_t ChannelUpdateAI_7402_MULTI_S1::UpdateChannel(int boardno, int channelno)
{
    const std::string function = Qualified(Name(), "UpdateChannel");
    LogArgBuffer args;
    BoardChannelArguments(args, LOG_DEVELOPER_DEBUG, boardno, channelno);
    ORVAN_LOG_SCOPE(function.c_str(), args.c_str());
    ORVAN_LOG(LOG_LEVEL_DEBUG, "Call");
    if (const int32_t rc = CheckIndices(boardno, channelno); rc != ERR_NONE) {
        ORVAN_LOG_RESULT(rc);
        return rc;
    }
    int32_t result = CheckExclusiveSource(boardno, function.c_str());
    result = MergeStep(result, RunChannelIIRStep(*this, boardno, channelno), function.c_str());
    result = MergeStep(result, UpdateLinearization(boardno, channelno), function.c_str());
    uint32_t& shadow = BoardProps[boardno].channelStates.ai[channelno].HwShadow0;
    // Unlike STD, current table 1 is switched on for every kind of excitation, voltage included. A
    // failed write ends the update before any DAC is changed.
    if (!(shadow & kBitCurrentTable)) {
        shadow |= kBitCurrentTable;
        const int32_t written = SetPortExpander(boardno, channelno, shadow);
        result = MergeStep(result, written, function.c_str());
        if (written > 0)
            return result;
    }
    // Bit 12 is not carried over as it is on STD; the DAC step decides it anew from the table it
    // used.
    int v = static_cast<int>((shadow & kCarriedS1) | kBitAlwaysSet);
    result = MergeStep(result, GetLPFPortExpanderVal(boardno, channelno, &v), function.c_str());
    result = MergeStep(result, GetRangePortExpanderVal(boardno, channelno, &v), function.c_str());
    result = MergeStep(result, GetModeInputPortExpanderVal(boardno, channelno, &v), function.c_str());
    result = MergeStep(result, GetShuntPortExpanderVal(boardno, channelno, &v), function.c_str());
    result = MergeStep(result, GetDACPortExpanderVal_SetDAC(boardno, channelno, &v), function.c_str());
    // The shadow has bit 12 set at this point, so equality means that the new word has it too, and
    // then the word written with bit 12 forced on in the DAC step is already the final one. In any
    // other case the expander gets the final word here.
    if (static_cast<uint32_t>(v) != shadow) {
        shadow = static_cast<uint32_t>(v);
        result = MergeStep(result, SetPortExpander(boardno, channelno, shadow), function.c_str());
    }
    return result;
}

// Current mode takes its factor from the shunt correction, which STD has no case for. Both 3-wire
// types double the factor, and there is no high-pass correction because this variant has no
// high-pass block.
int32_t ChannelUpdateAI_7402_MULTI_S1::UpdateChannelFactor(int boardno, int channelno)
{
    const std::string function = Qualified(Name(), "UpdateChannelFactor");
    LogArgBuffer args;
    BoardChannelArguments(args, LOG_LEVEL_FUNC, boardno, channelno);
    ORVAN_LOG_SCOPE(function.c_str(), args.c_str());
    ORVAN_LOG(LOG_LEVEL_FUNC, "Call");
    if (const int32_t rc = CheckIndices(boardno, channelno); rc != ERR_NONE)
        return rc;
    BOARD_AI_CHANNEL_PROP& ai = BoardProps[boardno].channels.ai[channelno];
    float factor = 1.0f;
    if (ai.Mode == kAiModeCurrent)
        factor = GetShuntCorrFactor(boardno, channelno);
    else if (ai.Mode == kModeExcCurrentMonitor)
        factor = GetExcCurMonitorGain(boardno, channelno);
    else if (ai.Mode == kModeExcVoltMonitor)
        factor = GetExcVoltMonitorGain(boardno, channelno);
    if (ai.InputType == kInput3Wire || ai.InputType == kInput3WireType2)
        factor *= 2.0f;
    ai.ChannelFactor = factor;
    return ERR_NONE;
}

// S1 has no separate source expander: the board-wide bits are part of one channel's word. They
// depend on the inputs of all channels, so that channel is updated once more after the others have
// their final settings.
int32_t ChannelUpdateAI_7402_MULTI_S1::finalizeUpdate(int boardno)
{
    const std::string function = Qualified(Name(), "finalizeUpdate");
    LogArgBuffer args;
    if (LogArgsWanted(LOG_DEVELOPER_DEBUG))
        args.AppendFormat(" int boardno = %d,", boardno);
    ORVAN_LOG_SCOPE(function.c_str(), args.c_str());
    ORVAN_LOG(LOG_LEVEL_DEBUG, "Call");
    const int channel = GetSourceSelectChannel();
    // Only the source-select channel's expander carries the board-wide source
    // bits. A board whose features declare fewer channels has no such
    // expander: there is nothing to rewrite and nothing to wait for.
    if (IsBoardRecordIndex(boardno) &&
        static_cast<uint32_t>(channel) >= RecordChannelCount(BoardProps[boardno], KIND_AI)) {
        ORVAN_LOG(LOG_LEVEL_DEBUG, "no source-select channel on this board: board-wide source bits not written");
        return ERR_NONE;
    }
    // A full update and not just a rewrite of two bits, because the word is always composed as a
    // whole. A board index that is not valid skips the check above and is reported from here by
    // UpdateChannel.
    const int32_t result = MergeStep(ERR_NONE, UpdateChannel(boardno, channel), function.c_str());
    Settle(boardno, kS1FinalSettleMs);
    return result;
}

// --- Factory --------------------------------------------------------------

ChannelUpdatePtr MakeMulti7402Updater(int32_t baseModelId, int32_t conModelId, int32_t* result)
{
    // Bits 12..19 of the connector model id name the connector panel's
    // variant: 0 the standard panel, 0x10 the S1 panel.
    constexpr uint32_t kPanelVariantMask = 0xFF000;
    constexpr uint32_t kS1Panel = 0x10000;
    // Cuts the panel variant out of the connector id: 0x12345 gives 0x12000, which is neither the
    // standard nor the S1 panel.
    const uint32_t panel = static_cast<uint32_t>(conModelId) & kPanelVariantMask;
    const board_model::Multi7402Variant variant = board_model::FindByBaseModel(baseModelId).multiVariant;
    *result = ERR_NONE;
    // Either condition is enough: a Std base board gets this updater with any panel, and the
    // standard panel gets it with any base board. The S1 test below is reached only if neither
    // holds.
    if (variant == board_model::Multi7402Variant::Std || panel == 0)
        return std::make_shared<ChannelUpdateAI_7402_MULTI_STD>();
    // S1 needs both sides to fit, its panel and the CustA base board. Any combination left over is
    // refused instead of being driven with the wrong bit patterns.
    if (panel == kS1Panel && variant == board_model::Multi7402Variant::CustA)
        return std::make_shared<ChannelUpdateAI_7402_MULTI_S1>();
    *result = ERR_INTERNAL_ERROR;
    return nullptr;
}

} // namespace paramupdateai
