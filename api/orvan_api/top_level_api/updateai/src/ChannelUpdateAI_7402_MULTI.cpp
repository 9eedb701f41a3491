/*
 * Builds the port-expander word of a 7402-MULTI analog input channel block by block, loads the
 * channel's linearisation table and reads its calibration values from the board's EEPROM
 * documents. The block functions take the word through i2cval, derive their bits from the
 * channel's record and return a merged result code in which a value above zero is an error. They
 * share that one word, so order counts: the mode and input block overrides bits that the range
 * block has set. STD and S1 differ through ModeInputBits, the shunt blocks and the source select.
 * The calibration readers refuse unreadable numbers and answer with neutral values where an entry
 * is missing.
 */
#include "ChannelUpdateAI_7402_MULTI.h"

#include "CalAccess.h"
#include "ChannelPropAi.h"
#include "LinearisationTables.h"

#include "ApiErrorCodes.h"
#include "XMLBase.h"
#include "XMLSupport.h"
#include "logging.h"
#include "orvan_board.h"
#include "orvan_board_mgr.h"
#include "orvan_dev.h"
#include "source_tag.h"

#include <charconv>
#include <cmath>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>

ORVAN_SOURCE_TAG();

namespace paramupdateai {

namespace {

constexpr UnitCode kMilliAmpere = 0x21003;
constexpr UnitCode kMilliVolt = 0x11003;

// Bits 16 and 17. A block clears its mask before it sets anything, so a repeated call on the same
// word does not mix an old choice with a new one.
constexpr uint32_t kLowPassMask = 0x30000;
constexpr uint32_t kRangeMask = 0x6410;
// Bits 5, 6, 7, 9, 11 and 15. Some input patterns also touch bits 4 and 10, which belong to
// kRangeMask, or bits 3 and 8. Those are not cleared through this mask, so the caller has to start
// from a word in which stale ones are already gone.
constexpr uint32_t kModeInputMask = 0x8AE0;
constexpr uint32_t kSensorAdapterInput = 0x8800;

constexpr uint32_t kInputBRFULL = 4, kInputBRHALF = 5, kInputBRQUARTER3W = 6, kInputBRQUARTER4W = 7;
constexpr uint32_t kInputEXCCUR = 26, kInputEXCVOLT = 27, kInputCURRLOOP = 29, kInput3Wire = 30;
constexpr uint32_t kInput3WireType2 = 31, kInputCURRLOOP2 = 32;
constexpr uint32_t kModeBridge = 5;

// Both ends count: 13 and 35 are sensor adapter modes, 12 and 36 are not. For these modes the
// configured input type is ignored and the high-pass block leaves the word alone.
bool IsSensorAdapterMode(uint32_t mode) { return mode >= 13 && mode <= 35; }

// The channel's record; std::out_of_range for a channel outside it.
BOARD_AI_CHANNEL_PROP& AiOfRecord(int board, int channel)
{
    BOARD_PROP& record = UpdaterRecord(board);
    if (channel < 0 || channel >= kAiChannels)
        throw std::out_of_range("AI channel");
    return record.channels.ai[channel];
}

std::string Qualified(const char* cls, const char* function) { return std::string(cls) + "::" + function; }

// Formats the arguments only when developer logging is wanted; otherwise args stays empty and the
// log scope opens without them. It prints the pointer itself, not the word behind it.
void BlockArguments(int boardno, int channelno, int* i2cval, LogArgBuffer& args)
{
    if (LogArgsWanted(LOG_DEVELOPER_DEBUG)) {
        args.AppendFormat(" int boardno = %d,", boardno);
        args.AppendFormat(" int channelno = %d,", channelno);
        args.AppendFormat(" int* i2cval =  (0x%p),", static_cast<void*>(i2cval));
    }
}

// The word travels as int, but the bit work is done on uint32_t, which keeps signed arithmetic out
// of the masks.
void SetBits(int* word, uint32_t bits) { *word = static_cast<int>(static_cast<uint32_t>(*word) | bits); }
void ClearBits(int* word, uint32_t bits) { *word = static_cast<int>(static_cast<uint32_t>(*word) & ~bits); }

// A value of the base-EEPROM document below the channel's "BaseCal/AI<ch>".
float BaseCalValue(int boardno, int channelno, const char* path, float fallback)
{
    OrvanBoard* board = OrvanBoardMgr::Instance().getBoard(boardno);
    const XmlDocumentPtr document = board->getBaseE2PromXML().document;
    if (!document)
        return fallback;
    const pugi::xml_node node =
        FindChildNode(document->document_element(), "BaseCal/AI" + std::to_string(channelno) + "/" + path);
    if (!node)
        return fallback;
    const std::optional<double> value = ReadCalNumber(node);
    return value ? static_cast<float>(*value) : fallback;
}

// With logged false the log scope still opens, but without the argument text. The gain readers
// pass true and the offset readers false.
float MonitorValue(const char* function, int boardno, int channelno, const char* path, float fallback, bool logged)
{
    LogArgBuffer args;
    if (logged && LogArgsWanted(LOG_LEVEL_FUNC)) {
        args.AppendFormat(" int boardno = %d,", boardno);
        args.AppendFormat(" int channelno = %d,", channelno);
    }
    ORVAN_LOG_SCOPE(function, args.c_str());
    return BaseCalValue(boardno, channelno, path, fallback);
}

bool IsCurrent(const Scalar& value) { return value.IsValid() && value.IsConvertibleTo(UNIT_AMPERE); }

// A prefix test on elements: "ID1" passes and so does "IDx", while comments and text nodes do not.
// The tables that use it pair children by full name, so the part after "ID" needs no parsing here.
bool NameBeginsWithId(const pugi::xml_node& node)
{
    return node.type() == pugi::node_element && std::string(node.name()).rfind("ID", 0) == 0;
}

// Common path of both line-resistance sources: the loader passed in fills a table of current
// against voltage, then the excitation is looked up in it. A load error is logged and turned into
// 0 mV like an empty table, so a missing calibration adds nothing to the offset and does not fail
// the update.
Scalar LineValue(const char* function, int channel_no, Scalar excitation, pugi::xml_node root,
                 int32_t (*load)(int, pugi::xml_node, LineVoltageTable&))
{
    LogArgBuffer args;
    if (LogArgsWanted(LOG_DEVELOPER_DEBUG))
        args.AppendFormat(" int channel_no = %d,", channel_no);
    ORVAN_LOG_SCOPE(function, args.c_str());
    LineVoltageTable table;
    const int32_t result = load(channel_no, root, table);
    if (result > 0) {
        ORVAN_LOG_ONCE(LOG_LEVEL_ERROR, function, "", ErrorConstantToString(result));
        return {0.0f, kMilliVolt};
    }
    if (table.empty())
        return {0.0f, kMilliVolt};
    return ChannelUpdateAI_7402_MULTI_common::InterpolateLineResVoltage(table, excitation);
}

} // namespace

// Calibration texts are outside input: anything that does not read as a
// whole finite number is refused.
std::optional<double> ReadCalNumber(std::string_view raw)
{
    // Blanks around the number are allowed, since XML texts often carry line breaks. A text of
    // blanks alone has no first character to read and is refused here, which is why the code below
    // may dereference first.
    const auto begin = raw.find_first_not_of(" \t\r\n");
    if (begin == std::string_view::npos)
        return std::nullopt;
    const auto end = raw.find_last_not_of(" \t\r\n");
    const std::string_view text = raw.substr(begin, end - begin + 1);
    const char* first = text.data();
    const char* last = text.data() + text.size();
    // std::from_chars does not accept a leading plus sign, so it is stepped over. For a lone "+"
    // the remaining range is empty and the parse fails.
    if (*first == '+')
        ++first;
    double value = 0.0;
    const auto [ptr, ec] = std::from_chars(first, last, value);
    // Three ways to fail: no number or one too large for double (ec), characters left over as in
    // "1.5V" or "1,5" (ptr before last), and "inf" or "nan", which from_chars reads without an
    // error.
    if (ec != std::errc() || ptr != last || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<double> ReadCalNumber(const pugi::xml_node& node) { return ReadCalNumber(xpugi::node_text(node)); }

// --- Blocks of both variants --------------------------------------------

int32_t ChannelUpdateAI_7402_MULTI_common::GetLPFPortExpanderVal(int boardno, int channelno, int* i2cval)
{
    const std::string function = Qualified(Name(), "GetLPFPortExpanderVal");
    LogArgBuffer args;
    BlockArguments(boardno, channelno, i2cval, args);
    ORVAN_LOG_SCOPE(function.c_str(), args.c_str());
    ClearBits(i2cval, kLowPassMask);
    BOARD_PROP& record = UpdaterRecord(boardno);
    BOARD_AI_CHANNEL_PROP& ai = AiOfRecord(boardno, channelno);
    if (IsParamNotUsed(ai.LPFilterVal)) {
        SetBits(i2cval, 0x20000);
        return ERR_NONE;
    }
    // The automatic setting is stored as a marker in the float field itself. The lookup needs a
    // real corner, so the record is given one for the time of the lookup and gets the marker back
    // below.
    const bool automatic = ai.LPFilterVal == MarkerFloat(KEYWORD_AUTO);
    if (automatic) {
        // The corner the setter makes of the rate x 29 / 5, for the lookup only;
        // the setter refuses what it cannot snap (also a rate of 0).
        BOARD_AI_CHANNEL_PROP wanted = ai;
        // At a sample rate of 1000 this asks for a corner of 5800. The change is made on a copy,
        // and the setter is what brings it into the record.
        wanted.LPFilterVal = record.AcqProp.SampleRate * 29.0f / 5.0f;
        (void)SetChannelPropAiLPFilterVal(boardno, channelno, wanted);
    }
    // ID starts at -1, which matches no case, so a lookup that leaves the node untouched ends in
    // the default branch with an error.
    _sValNode node{-1, NAN};
    int32_t result = MergeStep(ERR_NONE, GetLPFltValNode(boardno, channelno, &node), function.c_str());
    switch (node.ID) {
    case 0:
        SetBits(i2cval, 0x20000);
        break;
    case 1:
        SetBits(i2cval, 0x10000);
        break;
    case 2:
        break;
    default:
        // An unknown node still leaves a defined filter setting, the one of ID 0, while the result
        // reports the error.
        SetBits(i2cval, 0x20000);
        result = MergeStep(result, ERROR_AI_LPFILTER_VAL_NOT_VALID, function.c_str());
        break;
    }
    // Without this the temporary corner would stay in the record, and the next update would take
    // it for a fixed setting and no longer follow the sample rate.
    if (automatic)
        AiOfRecord(boardno, channelno).LPFilterVal = MarkerFloat(KEYWORD_AUTO);
    return result;
}

// Looks up the range node of the channel and translates its ID into bits 4, 10, 13 and 14. This
// must run before the mode and input block, which overrides bits 4 and 10 for some input types.
int32_t ChannelUpdateAI_7402_MULTI_common::GetRangePortExpanderVal(int boardno, int channelno, int* i2cval)
{
    const std::string function = Qualified(Name(), "GetRangePortExpanderVal");
    LogArgBuffer args;
    BlockArguments(boardno, channelno, i2cval, args);
    ORVAN_LOG_SCOPE(function.c_str(), args.c_str());
    ClearBits(i2cval, kRangeMask);
    _sValNode node{-1, NAN};
    int32_t result = MergeStep(
        ERR_NONE, cal::GetCalAccess(boardno)->getHWRangeNode(boardno, channelno, cal::kHWRangeSourceRangeDef, node),
        function.c_str());
    // Indexed by the node ID, 0 to 13. Neighbouring IDs share settings: ID 5 and ID 6 both give
    // 0x2410, which is bits 4, 10 and 13, and IDs 9 to 13 all give 0x6410.
    static constexpr uint32_t kBits[] = {0x2000, 0x2000, 0x4000, 0x0410, 0x0410, 0x2410, 0x2410,
                                         0x4410, 0x4410, 0x6410, 0x6410, 0x6410, 0x6410, 0x6410};
    // The table size is cast to a signed type so that an ID of -1 is compared as a negative
    // number. An ID outside the table falls back to the bits of ID 0 and reports an error.
    if (node.ID >= 0 && node.ID < static_cast<int32_t>(std::size(kBits))) {
        SetBits(i2cval, kBits[node.ID]);
    } else {
        SetBits(i2cval, 0x2000);
        result = MergeStep(result, ERROR_AI_RANGE_NOT_VALID, function.c_str());
    }
    return result;
}

// Sets the bits for how the input is wired. A sensor adapter mode decides alone; otherwise the
// input type does, with the types common to both variants handled here and the rest asked from the
// variant's ModeInputBits.
int32_t ChannelUpdateAI_7402_MULTI_common::GetModeInputPortExpanderVal(int boardno, int channelno, int* i2cval)
{
    const std::string function = Qualified(Name(), "GetModeInputPortExpanderVal");
    LogArgBuffer args;
    BlockArguments(boardno, channelno, i2cval, args);
    ORVAN_LOG_SCOPE(function.c_str(), args.c_str());
    ClearBits(i2cval, kModeInputMask);
    const BOARD_AI_CHANNEL_PROP& ai = AiOfRecord(boardno, channelno);
    int32_t result = ERR_NONE;
    if (IsSensorAdapterMode(ai.Mode)) {
        SetBits(i2cval, kSensorAdapterInput);
    } else {
        switch (ai.InputType) {
        case kAiInputShort: {
            _sValNode node{-1, NAN};
            result = MergeStep(result,
                               cal::GetCalAccess(boardno)->getHWRangeNode(boardno, channelno,
                                                                          cal::kHWRangeSourceRangeDef, node),
                               function.c_str());
            // The shorted input takes its bits only for a range node of at most 10; above that the
            // mode bits stay clear. The NAN start value also compares false, so a node without a
            // value sets nothing.
            if (node.ID >= 0 && node.fVal <= 10.0f)
                SetBits(i2cval, 0x8860);
            break;
        }
        case kAiInputCalSource:
        case kAiInputExtRef:
            break;
        case kAiInputSE: {
            const Scalar excitation(ai.Excitation);
            // Single-ended input is meant to run without excitation. An excitation that is set and
            // not zero switches to 0x8800, the pattern of the differential input, and reports a
            // warning instead of an error.
            if (IsParamNotUsed(ai.Excitation.Val) || ai.Excitation.Val == 0.0f) {
                SetBits(i2cval, 0x8000);
            } else {
                SetBits(i2cval, 0x8800);
                result = MergeStep(result, WARNING_AI_INPUTTYPE_NOT_VALID, function.c_str());
            }
            break;
        }
        case kInputEXCCUR:
            // Overrides the range block: after range ID 3 the word holds 0x0410, and here bit 10
            // goes while bit 4 stays, as 0x80B0 contains it. Run in the opposite order, the range
            // block would clear bit 4 and set its own choice again.
            ClearBits(i2cval, 0x400);
            SetBits(i2cval, 0x80B0);
            break;
        case kInputEXCVOLT:
            // The counterpart of the current monitor case: bit 4 is taken away from the range
            // setting, and bit 10 keeps whatever the range block chose.
            ClearBits(i2cval, 0x10);
            SetBits(i2cval, 0x8860);
            break;
        default: {
            // The variant writes bits only for a type it knows. For another type the word keeps
            // its cleared mode bits and the result becomes an internal error.
            uint32_t bits = 0;
            if (ModeInputBits(ai.InputType, &bits) == ERR_NONE)
                SetBits(i2cval, bits);
            else
                result = MergeStep(result, ERR_INTERNAL_ERROR, function.c_str());
            break;
        }
        }
    }
    // The source setting is board-wide but lives in the word of one channel, so that channel adds
    // it when any channel of the board uses a short, calibration source or external reference
    // input.
    if (channelno == GetSourceSelectChannel() &&
        (IsAnyChannelInputType(boardno, kAiInputShort) || IsAnyChannelCalSource(boardno) ||
         IsAnyChannelExtRef(boardno)))
        result = MergeStep(result, GetSourceSelectPortExpanderVal(boardno, channelno, i2cval), function.c_str());
    return result;
}

// --- STD ----------------------------------------------------------------

int32_t ChannelUpdateAI_7402_MULTI_STD::ModeInputBits(uint32_t inputType, uint32_t* bits)
{
    switch (inputType) {
    case kAiInputDIFF: *bits = 0x8800; return ERR_NONE;
    case kInputBRFULL: *bits = 0x8810; return ERR_NONE;
    case kInputBRHALF: *bits = 0x8850; return ERR_NONE;
    case kInputBRQUARTER3W: *bits = 0x8850; return ERR_NONE;
    case kInputBRQUARTER4W: *bits = 0x8A50; return ERR_NONE;
    case kInput3Wire: *bits = 0x8820; return ERR_NONE;
    default: return ERR_INTERNAL_ERROR;
    }
}

// Drives bit 8: clear for node ID 0, set for ID 1, and set together with an error for anything
// else. The bit is not cleared here, so the function relies on a word that starts without it, as
// UpdateChannel provides.
int32_t ChannelUpdateAI_7402_MULTI_STD::GetHPFPortExpanderVal(int boardno, int channelno, int* i2cval)
{
    const std::string function = Qualified(Name(), "GetHPFPortExpanderVal");
    LogArgBuffer args;
    BlockArguments(boardno, channelno, i2cval, args);
    ORVAN_LOG_SCOPE(function.c_str(), args.c_str());
    const BOARD_AI_CHANNEL_PROP& ai = AiOfRecord(boardno, channelno);
    if (IsParamNotUsed(ai.HPFilterVal) || IsSensorAdapterMode(ai.Mode))
        return ERR_NONE;
    _sValNode node{-1, NAN};
    int32_t result = MergeStep(ERR_NONE, GetHPFltValNode(boardno, channelno, &node), function.c_str());
    if (node.ID == 0)
        return result;
    SetBits(i2cval, 0x100);
    if (node.ID != 1)
        result = MergeStep(result, ERROR_AI_HPFILTER_VAL_NOT_VALID, function.c_str());
    return result;
}

// Acts for the two quarter-bridge inputs alone; for other inputs bits 0 and 1 keep the preset that
// UpdateChannel has put in. Node ID 0 gives 00, ID 1 gives 10, and a resistance that is not used
// gives 11, the same as the preset.
int32_t ChannelUpdateAI_7402_MULTI_STD::GetQBridgePortExpanderVal(int boardno, int channelno, int* i2cval)
{
    const std::string function = Qualified(Name(), "GetQBridgePortExpanderVal");
    LogArgBuffer args;
    BlockArguments(boardno, channelno, i2cval, args);
    ORVAN_LOG_SCOPE(function.c_str(), args.c_str());
    const BOARD_AI_CHANNEL_PROP& ai = AiOfRecord(boardno, channelno);
    if (ai.InputType != kInputBRQUARTER3W && ai.InputType != kInputBRQUARTER4W)
        return ERR_NONE;
    ClearBits(i2cval, 0x3);
    if (IsParamNotUsed(ai.BridgeResistance)) {
        SetBits(i2cval, 0x3);
        return ERR_NONE;
    }
    _sValNode node{-1, NAN};
    int32_t result = MergeStep(ERR_NONE, GetBridgeResValNode(boardno, channelno, &node), function.c_str());
    if (node.ID == 1)
        SetBits(i2cval, 0x2);
    else if (node.ID != 0)
        result = MergeStep(result, ERROR_AI_BRIDGERESISTANCE_NOT_VALID, function.c_str());
    return result;
}

// Outside bridge mode bits 2 and 3 keep the caller's preset of 0xC, which equals the setting that
// the bridge path chooses for a shunt that is off.
int32_t ChannelUpdateAI_7402_MULTI_STD::GetShuntPortExpanderVal(int boardno, int channelno, int* i2cval)
{
    const std::string function = Qualified(Name(), "GetShuntPortExpanderVal");
    LogArgBuffer args;
    BlockArguments(boardno, channelno, i2cval, args);
    ORVAN_LOG_SCOPE(function.c_str(), args.c_str());
    if (AiOfRecord(boardno, channelno).Mode != kModeBridge)
        return ERR_NONE;
    return MergeStep(ERR_NONE, GetBridgeShuntPortExpanderVal(boardno, channelno, i2cval), function.c_str());
}

// Codes the shunt in bits 2 and 3: both set for off or not used, both clear for an external shunt.
// An internal shunt sets bit 3 for node ID 0 and bit 2 for ID 1. An unknown type or resistance
// leaves both clear and returns an error.
int32_t ChannelUpdateAI_7402_MULTI_STD::GetBridgeShuntPortExpanderVal(int boardno, int channelno, int* i2cval)
{
    const std::string function = Qualified(Name(), "GetBridgeShuntPortExpanderVal");
    LogArgBuffer args;
    BlockArguments(boardno, channelno, i2cval, args);
    ORVAN_LOG_SCOPE(function.c_str(), args.c_str());
    ClearBits(i2cval, 0xC);
    const BOARD_AI_CHANNEL_PROP& ai = AiOfRecord(boardno, channelno);
    if (ai.ShuntType == static_cast<uint32_t>(KEYWORD_OFF) || IsParamNotUsed(ai.ShuntType)) {
        SetBits(i2cval, 0xC);
        return ERR_NONE;
    }
    if (ai.ShuntType == kShuntExternal)
        return ERR_NONE;
    if (ai.ShuntType != kShuntInternal)
        return MergeStep(ERR_NONE, ERROR_AI_SHUNTTYPE_NOT_VALID, function.c_str());
    _sValNode node{-1, NAN};
    int32_t result = MergeStep(ERR_NONE, GetShuntResValNode(boardno, channelno, &node), function.c_str());
    if (node.ID == 0)
        SetBits(i2cval, 0x8);
    else if (node.ID == 1)
        SetBits(i2cval, 0x4);
    else
        result = MergeStep(result, ERROR_AI_SHUNTRESISTANCE_NOT_VALID, function.c_str());
    return result;
}

// --- S1 -----------------------------------------------------------------

int32_t ChannelUpdateAI_7402_MULTI_S1::ModeInputBits(uint32_t inputType, uint32_t* bits)
{
    switch (inputType) {
    case kAiInputDIFF: *bits = 0x8800; return ERR_NONE;
    case kInputBRFULL: *bits = 0x8800; return ERR_NONE;
    case kInputBRHALF: *bits = 0x8840; return ERR_NONE;
    case kInputCURRLOOP: *bits = 0x8100; return ERR_NONE;
    case kInput3Wire: *bits = 0x8A20; return ERR_NONE;
    case kInput3WireType2: *bits = 0x8A28; return ERR_NONE;
    case kInputCURRLOOP2: *bits = 0x8900; return ERR_NONE;
    default: return ERR_INTERNAL_ERROR;
    }
}

// Codes the board-wide source in bits 22 and 23. If several kinds are configured at once a short
// wins, then the calibration source, then the external reference; the short itself is the state
// with both bits clear.
int32_t ChannelUpdateAI_7402_MULTI_S1::GetSourceSelectPortExpanderVal(int boardno, int channelno, int* i2cval)
{
    const std::string function = Qualified(Name(), "GetSourceSelectPortExpanderVal");
    LogArgBuffer args;
    BlockArguments(boardno, channelno, i2cval, args);
    ORVAN_LOG_SCOPE(function.c_str(), args.c_str());
    ClearBits(i2cval, 0xC00000);
    if (IsAnyChannelInputType(boardno, kAiInputShort))
        return ERR_NONE;
    if (IsAnyChannelCalSource(boardno))
        SetBits(i2cval, 0x400000);
    else if (IsAnyChannelExtRef(boardno))
        SetBits(i2cval, 0x800000);
    return ERR_NONE;
}

// The shunt matters in current mode alone; in other modes bit 2 stays as the caller passed it,
// which is clear in the word that UpdateChannel starts from.
int32_t ChannelUpdateAI_7402_MULTI_S1::GetShuntPortExpanderVal(int boardno, int channelno, int* i2cval)
{
    if (AiOfRecord(boardno, channelno).Mode != kAiModeCurrent)
        return ERR_NONE;
    return GetCurrentShuntPortExpanderVal(boardno, channelno, i2cval);
}

// Needs no resistance lookup, unlike the STD bridge shunt: bit 2 is set for the internal shunt and
// clear for any other type.
int32_t ChannelUpdateAI_7402_MULTI_S1::GetCurrentShuntPortExpanderVal(int boardno, int channelno, int* i2cval)
{
    ClearBits(i2cval, 0x4);
    if (AiOfRecord(boardno, channelno).ShuntType == kShuntInternal)
        SetBits(i2cval, 0x4);
    return ERR_NONE;
}

// --- Linearisation -----------------------------------------------------

namespace {

constexpr uint32_t kLinControl = 0x250;
constexpr uint32_t kLinNone = 1, kLinPtx = 2, kLinPtTest = 3, kLinTypeK = 4, kLinTypeU = 14;
constexpr uint32_t kModeRTDTemperature = 3;
// The stored list has one point more than the hardware table has entries, because it includes both
// ends of the range.
constexpr size_t kLinListPoints = kLinTablePoints + 1;

} // namespace

// Chooses between switching linearisation off, building an RTD table and loading the stored point
// list. Tables 2 and 3 count as RTD tables only in RTD temperature mode; in another mode they are
// loaded from the list like the types 4 to 14. Any other number is reported as not implemented.
int32_t ChannelUpdateAI_7402_MULTI_common::UpdateLinearization(int boardno, int channelno)
{
    const BOARD_AI_CHANNEL_PROP& ai = AiOfRecord(boardno, channelno);
    const uint32_t table = ai.LinearisationTable;
    if (table == kLinNone || IsParamNotUsed(table)) {
        // The register holds one enable bit per channel, so it is read, changed and written back:
        // for channel 3 only the bit 0x8 is cleared. The mask with 31 keeps the shift within the
        // width of the word.
        const uint32_t control = BoardRegRead(boardno, 1, kLinControl) & ~(1u << (channelno & 31));
        return BoardRegWrite(boardno, 1, kLinControl, control) ? ERR_NONE : ERR_SET_VALUE;
    }
    if (table == kLinPtx || table == kLinPtTest)
        return ai.Mode == kModeRTDTemperature ? UpdateLinearizationRTD(boardno, channelno)
                                              : UpdateLinearizationTable(boardno, channelno);
    if (table >= kLinTypeK && table <= kLinTypeU)
        return UpdateLinearizationTable(boardno, channelno);
    return ERR_FUNCTION_NOT_IMPLEMENTED;
}

// Three steps that build on each other: the resistance range, the table computed over it, the
// write to the board. The first error ends the sequence, so a table that could not be built is not
// written.
int32_t ChannelUpdateAI_7402_MULTI_common::UpdateLinearizationRTD(int boardno, int channelno)
{
    const BOARD_AI_CHANNEL_PROP ai = AiOfRecord(boardno, channelno);
    int32_t points[kLinTablePoints] = {};
    double low = 0.0, high = 0.0;
    VALUEUNIT res0{};
    int32_t result = GetRTDResistanceRange(ai, boardno, &low, &high, &res0);
    if (result > 0)
        return result;
    if ((result = BuildRTDLinTable(ai, boardno, low, high, points)) > 0)
        return result;
    if ((result = WriteLinTable(ai, boardno, channelno, points)) > 0)
        return result;
    return ERR_NONE;
}

int32_t ChannelUpdateAI_7402_MULTI_common::UpdateLinearizationTable(int boardno, int channelno)
{
    OrvanBoard* board = OrvanBoardMgr::Instance().getBoard(boardno);
    const BOARD_AI_CHANNEL_PROP ai = AiOfRecord(boardno, channelno);
    const ChannelPropEntry entry = board->getChannelPropEntry(channelno);
    // Checked before the loop because the points are read by index. A list of another length is
    // refused instead of being read past its end.
    if (entry.linPoints.size() != kLinListPoints)
        return ERR_INTERNAL_ERROR;
    // Range and points are both brought to base units first, so a range given in mV and points
    // given in V end up on the same scale.
    const double rangeMax = Scalar(ai.RangeMax, ai.RangeUnit).ToBaseUnit().Val;
    const double rangeMin = Scalar(ai.RangeMin, ai.RangeUnit).ToBaseUnit().Val;
    const double half = (rangeMax - rangeMin) * 0.5;
    // An empty range has no scale: refused before any division.
    if (half == 0.0 || !std::isfinite(half))
        return ERR_INTERNAL_ERROR;
    int32_t points[kLinTablePoints];
    // The table starts at the middle of the list: entry k holds point k + 64.
    for (int k = 0; k < kLinTablePoints; ++k) {
        // The modulo wraps the second part of the table to the start of the list. The highest
        // index it can give is kLinTablePoints - 1, so the last point of the list is checked for
        // but not read.
        const VALUEUNIT& value = entry.linPoints[static_cast<size_t>((k + 64) % kLinTablePoints)].first;
        points[k] = LinTableCode(Scalar(value).ToBaseUnit().Val, half, rangeMax);
    }
    const int32_t result = WriteLinTable(ai, boardno, channelno, points);
    return result > 0 ? result : ERR_NONE;
}

// --- Calibration values -------------------------------------------------

float ChannelUpdateAI_7402_MULTI_common::GetExcCurMonitorGain(int boardno, int channelno)
{
    return MonitorValue("GetExcCurMonitorGain", boardno, channelno, "ExcCurMonitor/Gain", 1.0f, true);
}

float ChannelUpdateAI_7402_MULTI_common::GetExcVoltMonitorGain(int boardno, int channelno)
{
    return MonitorValue("GetExcVoltMonitorGain", boardno, channelno, "ExcVoltMonitor/Gain", 1.0f, true);
}

float ChannelUpdateAI_7402_MULTI_common::GetExcCurMonitorOffset(int boardno, int channelno)
{
    return MonitorValue("GetExcCurMonitorOffset", boardno, channelno, "ExcCurMonitor/Offset", 0.0f, false);
}

float ChannelUpdateAI_7402_MULTI_common::GetExcVoltMonitorOffset(int boardno, int channelno)
{
    return MonitorValue("GetExcVoltMonitorOffset", boardno, channelno, "ExcVoltMonitor/Offset", 0.0f, false);
}

// Adds up the voltage lost on the sense lines of a 3-wire input, in mV, from the factory and the
// self calibration. Both shares depend on the excitation current, so an excitation that is not
// used or is no current gives 0.
float ChannelUpdateAI_7402_MULTI_common::GetThreeWireLineResOffset(int boardno, int channelno)
{
    OrvanBoard* board = OrvanBoardMgr::Instance().getBoard(boardno);
    const BOARD_AI_CHANNEL_PROP& ai = AiOfRecord(boardno, channelno);
    const Scalar excitation(ai.Excitation);
    if (IsParamNotUsed(ai.Excitation.Val) || ai.Excitation.Unit == kParamNotUsed || !IsCurrent(excitation))
        return 0.0f;
    const XmlDocumentPtr base = board->getBaseE2PromXML().document;
    const XmlDocumentPtr self = board->getSelfCalE2PromXML().document;
    double sum = 0.0;
    if (base) {
        const pugi::xml_node root = base->document_element();
        if (!root)
            return 0.0f;
        const Scalar value = GetLineResBaseCalValue(channelno, excitation, root);
        if (value.IsConvertibleTo(kMilliVolt))
            sum += value.ConvertTo(kMilliVolt).Val;
    }
    // The self calibration comes on top of the base value and does not replace it. Without this
    // document the base value stands alone.
    if (self) {
        const pugi::xml_node root = self->document_element();
        if (root) {
            const Scalar value = GetLineResSelfCalValue(channelno, excitation, root);
            if (value.IsConvertibleTo(kMilliVolt))
                sum += value.ConvertTo(kMilliVolt).Val;
        }
    }
    return static_cast<float>(sum);
}

Scalar ChannelUpdateAI_7402_MULTI_common::GetLineResBaseCalValue(int channel_no, Scalar excitation, pugi::xml_node root)
{
    return LineValue("paramupdateai::ChannelUpdateAI_7402_MULTI_common::GetLineResBaseCalValue", channel_no,
                     excitation, root, &LoadLineResBaseCalTable);
}

Scalar ChannelUpdateAI_7402_MULTI_common::GetLineResSelfCalValue(int channel_no, Scalar excitation, pugi::xml_node root)
{
    return LineValue("paramupdateai::ChannelUpdateAI_7402_MULTI_common::GetLineResSelfCalValue", channel_no,
                     excitation, root, &LoadLineResSelfCalTable);
}

// Joins two parts of the document by child name: CalMethod holds the calibration currents, BaseCal
// the line resistances measured for this channel. A missing part leaves the table empty, which
// LineValue turns into 0 mV.
int32_t ChannelUpdateAI_7402_MULTI_common::LoadLineResBaseCalTable(int channel_no, pugi::xml_node root,
                                                                   LineVoltageTable& out)
{
    out.clear();
    const pugi::xml_node method = FindChildNode(root, "CalMethod/ThreeWireLineRes");
    const pugi::xml_node values = FindChildNode(root, "BaseCal/AI" + std::to_string(channel_no) + "/ThreeWireLineRes");
    if (!method || !values)
        return ERR_NONE;
    IdPairTable pairs;
    ReadIdPairTable(method, values, pairs);
    // The key is read as mA by the interpolation, so mA times ohm gives mV directly: 4 mA through
    // 0.5 ohm is stored as 2 mV.
    for (const auto& [current, ohm] : pairs)
        out.emplace(current, current * ohm);
    return ERR_NONE;
}

int32_t ChannelUpdateAI_7402_MULTI_common::ReadIdPairTable(pugi::xml_node calMethod, pugi::xml_node calValues,
                                                           IdPairTable& out)
{
    for (const pugi::xml_node child : calMethod.children()) {
        if (!NameBeginsWithId(child))
            continue;
        // Matches by name and not by position, so the two lists may differ in order or length. An
        // entry without a partner, or with an unreadable number on either side, is left out.
        const pugi::xml_node value = calValues.child(child.name());
        if (!value)
            continue;
        const std::optional<double> key = ReadCalNumber(child);
        const std::optional<double> number = ReadCalNumber(value);
        if (key && number)
            out.emplace(*key, *number);
    }
    return ERR_NONE;
}

// Unlike the base calibration, an entry here carries its own current and unit as attributes, so no
// second list is needed. An entry lacking one of them is skipped, and the others still count.
int32_t ChannelUpdateAI_7402_MULTI_common::LoadLineResSelfCalTable(int channel_no, pugi::xml_node root,
                                                                   LineVoltageTable& out)
{
    out.clear();
    const pugi::xml_node values = FindChildNode(root, "SelfCal/AI" + std::to_string(channel_no) + "/ThreeWireLineRes");
    if (!values)
        return ERR_NONE;
    for (const pugi::xml_node child : values.children()) {
        if (!NameBeginsWithId(child))
            continue;
        const pugi::xml_attribute excitation = child.attribute("Excitation");
        const pugi::xml_attribute unitName = child.attribute("ExcitationUnit");
        if (!excitation || !unitName)
            continue;
        const UnitCode unit = UnitCodeFromCStr(unitName.value());
        // Compares the quantity part of the unit alone, so that amperes with a prefix such as mA
        // pass as well as plain A, while a voltage is refused.
        if (unit == UNIT_NONE || (unit & UNIT_QUANTITY_MASK) != UNIT_AMPERE)
            continue;
        const std::optional<double> e = ReadCalNumber(std::string_view(excitation.value()));
        const std::optional<double> ohm = ReadCalNumber(child);
        if (!e || !ohm)
            continue;
        // Keys are brought to mA before they are stored: 0.001 A with 0.5 ohm becomes the entry 1
        // mA, 0.5 mV.
        const double key = Scalar(static_cast<float>(*e), unit).ConvertTo(kMilliAmpere).Val;
        out.emplace(key, *ohm * key);
    }
    return ERR_NONE;
}

// Finds the voltage for a current on straight lines between the calibrated points. With fewer than
// two points there is no line, and the answer is 0 mV even if the single point would match.
Scalar ChannelUpdateAI_7402_MULTI_common::InterpolateLineResVoltage(const LineVoltageTable& table, Scalar excitation)
{
    if (!IsCurrent(excitation) || table.size() < 2)
        return {0.0f, kMilliVolt};
    const double x = excitation.ConvertTo(kMilliAmpere).Val;
    const auto exact = table.find(x);
    if (exact != table.end())
        return {static_cast<float>(exact->second), kMilliVolt};
    // Picks the segment: the first point above x and the one before it. Below the first or above
    // the last point the iterator is moved so that both ends exist, and the outermost segment is
    // extended beyond the table.
    auto upper = table.upper_bound(x);
    if (upper == table.begin())
        ++upper;
    else if (upper == table.end())
        --upper;
    const auto lower = std::prev(upper);
    // With the points 1 mA, 0.5 mV and 4 mA, 2.3 mV, an excitation of 2 mA gives 0.5 + 1 x 1.8 / 3
    // = 1.1 mV, and 5 mA gives 2.9 mV by extension.
    const double y = lower->second + (x - lower->first) * (upper->second - lower->second) / (upper->first - lower->first);
    return {static_cast<float>(y), kMilliVolt};
}

} // namespace paramupdateai
