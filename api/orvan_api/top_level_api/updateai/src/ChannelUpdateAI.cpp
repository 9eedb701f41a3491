/*
 * Carries the analog-input settings of a board record to the hardware. A factory picks an updater
 * object from the board's model row, and the update loop runs it over the selected channels that
 * are marked changed. After one settling pause a second loop completes the channels that asked for
 * it, and the updater then finalizes the board. State passes between these steps in the record's
 * per-channel flags, wait times and shadow words rather than in the updater. The remaining
 * functions are shared helpers: correction fields, filter writes, XML lookups, DAC codes, ADC
 * enable masks and channel counts.
 */
#include "ChannelUpdateAI.h"

#include "ApiErrorCodes.h"
#include "BoardInitClock.h"
#include "ChannelUpdateAIModels.h"
#include "ChannelUpdateAI_7402_MULTI.h"
#include "DriverInitXML.h"
#include "XMLBase.h"
#include "XMLSupport.h"
#include "logging.h"
#include "orvan_board.h"
#include "orvan_board_mgr.h"
#include "orvan_board_model.h"
#include "orvan_dev.h"
#include "source_tag.h"

#include <boost/lexical_cast.hpp>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <stdexcept>

ORVAN_SOURCE_TAG();

namespace paramupdateai {

namespace {

constexpr int kAllChannels = 100000;
// Selects the channels named in the record's AI group. Like the value above, it shares the
// argument that otherwise carries a plain channel index.
constexpr int kChannelList = 100001;

// The record pointer can be null, and callers test it. The board object is dereferenced here at
// once, so the number must belong to a board the manager can return.
BOARD_PROP* RecordOf(int board)
{
    return OrvanBoardMgr::Instance().getBoard(board)->getBoardRecord();
}

// A plain index matches only itself, so asking for 3 selects channel 3 and nothing else. The group
// list needs no order, and duplicates in it do no harm, because the question is asked once per
// channel.
bool Selected(const BOARD_PROP& record, int asked, int channel)
{
    if (asked == channel || asked == kAllChannels)
        return true;
    if (asked != kChannelList)
        return false;
    const auto& list = record.channelGroups[GROUP_AI];
    return std::find(list.begin(), list.end(), channel) != list.end();
}

void Settle(int board, uint32_t ms)
{
    // A wait of zero does not reach the clock at all, so updaters that set no WaitMs cost no
    // pause.
    if (ms > 0)
        BoardInitClock()->SettleMs(board, ms);
}

// The factory's choice for the board's model row. The name decides first
// for the l1b panels of their own base model and for the 3120-LV family; then a base
// model whose row names the l1b updater gives it to a board of any name;
// then the family's updater, checked against the ids and channel count.
ChannelUpdatePtr ChooseUpdater(const BOARD_PROP& record, const board_model::Row& row, int32_t* result)
{
    using board_model::AiUpdaterKind;
    const int32_t model = record.identity.baseModelId;
    const uint32_t features = record.hwChannelCount[KIND_AI];
    *result = ERR_NONE;
    // Both l1b tests must stay ahead of the switch, since the same row may also name another
    // family updater that would then be taken.
    if (row.aiL1bOnOwnModel && model == row.baseModelId)
        return std::make_shared<ChannelUpdateAI_31xx_xxx_l1b>();
    // The row found by base model id can differ from the row passed in, which is how a board of
    // another name gets the l1b updater. Rows with aiNameFirst opt out of this.
    if (!row.aiNameFirst && board_model::FindByBaseModel(model).aiL1bByBaseModel)
        return std::make_shared<ChannelUpdateAI_31xx_xxx_l1b>();
    switch (row.aiUpdater) {
    case AiUpdaterKind::Lv31xx:
        return std::make_shared<ChannelUpdateAI_31xx_xxx>();
    case AiUpdaterKind::Dv5202:
        // The updater depends on the hardware channel count. Anything but 16 or 32 leaves the
        // switch and ends in the internal error below.
        if (features == 16)
            return std::make_shared<ChannelUpdateAI_5202_dV_16chn>();
        if (features == 32)
            return std::make_shared<ChannelUpdateAI_5202_dV_32chn>();
        break;
    case AiUpdaterKind::Dacc7402:
        return std::make_shared<ChannelUpdateAI_7402_dACC>();
    case AiUpdaterKind::Dacc5216:
        return std::make_shared<ChannelUpdateAI_5216_dACC>();
    case AiUpdaterKind::Power52xx:
        if (model == row.baseModelId)
            return std::make_shared<ChannelUpdateAI_52xx_Power>();
        break;
    case AiUpdaterKind::Dstg7402:
        return std::make_shared<ChannelUpdateAI_7402_dSTG>();
    case AiUpdaterKind::Hv7402:
        return std::make_shared<ChannelUpdateAI_7402_V>();
    case AiUpdaterKind::AvalonDev:
        if (model == row.baseModelId)
            return std::make_shared<ChannelUpdateAI_Avalon_Dev>();
        break;
    case AiUpdaterKind::Multi7402:
        // The callee gets the result pointer so that it can report its own code. Returning
        // directly keeps that code from being replaced by the internal error below.
        return MakeMulti7402Updater(model, record.identity.conModelId, result);
    default:
        break;
    }
    *result = ERR_INTERNAL_ERROR;
    // Reached by an unlisted kind and by a kind whose channel count or base model id did not
    // match, with the error already stored in the result.
    return nullptr;
}

} // namespace

// Gives updaters a reference, so they need no null test. A missing record leaves by exception and
// not through the int32_t result codes.
BOARD_PROP& UpdaterRecord(int board)
{
    BOARD_PROP* record = OrvanBoardMgr::Instance().getBoard(board)->getBoardRecord();
    if (!record)
        throw std::out_of_range("no board record");
    return *record;
}

// Adds one step's result to the running one, logging it first if it is not zero. Negative codes
// are logged as warnings and positive ones as errors, which matches callers that stop only on
// values above zero.
int32_t MergeStep(int32_t running, int32_t step, const char* function)
{
    if (step != 0)
        ORVAN_LOG_ONCE(step < 0 ? LOG_LEVEL_WARNING : LOG_LEVEL_ERROR, function, "", ErrorConstantToString(step));
    return CombineResults(running, step);
}

// The output is assigned only when an updater was made, so on failure the caller's pointer keeps
// its old value. If the factory yields null while its result is still ERR_NONE, that is what comes
// back, so callers test the pointer as well as the code.
int32_t GetChannelUpdater(int board, int /*selector*/, ChannelUpdatePtr& out)
{
    const BOARD_PROP* record = RecordOf(board);
    if (!record)
        return ERR_INTERNAL_ERROR;
    int32_t result = ERR_NONE;
    ChannelUpdatePtr made = ChooseUpdater(*record, *OrvanBoardMgr::Instance().getBoard(board)->model(), &result);
    if (!made)
        return result;
    out = std::move(made);
    return ERR_NONE;
}

// Keeps two outcomes apart: the return value tells whether an updater could be made, and the
// finalizing result goes to the output, which is written only in that case. The updater is created
// anew here, so anything finalizeUpdate needs from earlier channel updates has to be in the board
// record.
int32_t FinalizeBoardUpdate(int board, int32_t* finalized)
{
    ChannelUpdatePtr updater;
    const int32_t made = GetChannelUpdater(board, 0, updater);
    if (made != ERR_NONE)
        return made;
    if (!updater)
        return ERR_INTERNAL_ERROR;
    *finalized = updater->finalizeUpdate(board);
    return ERR_NONE;
}

// Writes the filters again for the hardware channels, whether used or not, and merges everything
// into the result handed in. The board number indexes the record array directly, so the caller
// must have checked it.
int32_t FollowSampleRate(int board, int32_t result)
{
    const BOARD_PROP& record = BoardProps[board];
    ChannelUpdatePtr updater;
    result = CombineResults(result, GetChannelUpdater(board, 0, updater));
    const int channels = static_cast<int>(std::min<uint32_t>(record.hwChannelCount[KIND_AI], kAiChannels));
    // Without an updater the loop does not start, and the factory's error has already been merged
    // into the result.
    for (int i = 0; updater && i < channels; ++i) {
        IIRFilterSettings settings;
        const int32_t effective = orvan_iir::GetEffectiveIIRFilter(board, i, &settings);
        result = CombineResults(result, effective);
        // A warning, being negative, still lets the filter be written. A positive error skips only
        // that write; the sample-rate hook below runs for the channel either way.
        if (effective <= 0)
            result = CombineResults(result, updater->UpdateAiOrvanIIR(board, i, settings));
        result = CombineResults(result, updater->UpdateAfterSampleRate(board, i));
    }
    return result;
}

namespace {

// Writes one float field of a channel, chosen by a pointer to member so that factor and offset
// share the code. The flag decides how bad indices are treated: checked calls report them,
// unchecked calls ignore them and return success.
int32_t SetCorrection(int boardno, int channelno, bool checked, const char* function, float BOARD_AI_CHANNEL_PROP::*field,
                      float value)
{
    LogArgBuffer args;
    // Arguments are formatted only if the level is wanted, and before the scope is opened, because
    // the scope takes the text when it is created. Otherwise it gets an empty string.
    if (LogArgsWanted(LOG_LEVEL_FUNC)) {
        args.AppendFormat(" int boardno = %d,", boardno);
        args.AppendFormat(" int channelno = %d,", channelno);
    }
    ORVAN_LOG_SCOPE(function, args.c_str());
    ORVAN_LOG(LOG_LEVEL_FUNC, "Call");
    if (checked) {
        if (!IsBoardRecordIndex(boardno))
            return ERR_BOARD_NOT_FOUND;
        if (channelno < 0 || channelno >= kAiChannels)
            return ERR_AI_CHANNEL_NOT_VALID;
        BoardProps[boardno].channels.ai[channelno].*field = value;
        return ERR_NONE;
    }
    // The unchecked path goes through the board manager and not the global array, and a missing
    // record or an index out of range simply writes nothing.
    BOARD_PROP* record = RecordOf(boardno);
    if (record && channelno >= 0 && channelno < kAiChannels)
        record->channels.ai[channelno].*field = value;
    return ERR_NONE;
}

} // namespace

// A factor of one leaves a product unchanged, so this resets the correction. The log shows the
// interface method's name, since updaters forward their own step to this function.
int32_t SetChannelFactorOne(int boardno, int channelno, bool checked)
{
    return SetCorrection(boardno, channelno, checked, "paramupdateai::IfChannelUpdate::UpdateChannelFactor",
                         &BOARD_AI_CHANNEL_PROP::ChannelFactor, 1.0f);
}

// Zero is the neutral value for an added offset. Index handling is the same as for the factor.
int32_t SetChannelOffsetZero(int boardno, int channelno, bool checked)
{
    return SetCorrection(boardno, channelno, checked, "paramupdateai::IfChannelUpdate::UpdateChannelOffset",
                         &BOARD_AI_CHANNEL_PROP::ChannelOffset, 0.0f);
}

// Touches neither record nor hardware and returns success, so an updater step with nothing to do
// can forward here and still leave a trace in the log.
int32_t LogArgumentsOnly(const char* function, int level, int boardno, int channelno)
{
    LogArgBuffer args;
    if (LogArgsWanted(level)) {
        args.AppendFormat(" int boardno = %d,", boardno);
        args.AppendFormat(" int channelno = %d,", channelno);
    }
    ORVAN_LOG_SCOPE(function, args.c_str());
    ORVAN_LOG(level, "Call");
    return ERR_NONE;
}

// The select register is the same for each caller, while the coefficient base is passed in by the
// updater. That base is what lets boards with different register layouts share this code.
int32_t StandardUpdateAiOrvanIIR(const char* function, uint32_t coefficientBase, int board_no, int chn_no,
                                 const IIRFilterSettings& settings)
{
    LogArgBuffer args;
    if (LogArgsWanted(LOG_DEVELOPER_DEBUG)) {
        args.AppendFormat(" int board_no = %d,", board_no);
        args.AppendFormat(" int chn_no = %d,", chn_no);
    }
    ORVAN_LOG_SCOPE(function, args.c_str());
    const BOARD_PROP* record = RecordOf(board_no);
    // The negative test has to come before the cast, which would turn -1 into a huge unsigned
    // number. The limit is the property channel count of the record.
    if (!record || chn_no < 0 || static_cast<uint32_t>(chn_no) >= record->propChannelCount[KIND_AI])
        return ERR_INVALID_CHANNEL_NO;
    const orvan_iir::IIRRegisterPair registers{orvan_iir::kSelectRegister, coefficientBase};
    // Inactive settings are treated like an explicit bypass, so the filter is written in both
    // cases and old coefficients do not stay in effect.
    const int32_t result = settings.bypass || !settings.active
                               ? orvan_iir::UpdateIIRFilter_Bypass(board_no, chn_no, registers)
                               : orvan_iir::UpdateIIRFilter(board_no, chn_no, 0, &settings, registers);
    ORVAN_LOG_RESULT(result);
    return result;
}

// Looks up the effective filter and hands it to the updater even if the lookup reported an error,
// merging both results. The settings are copied out only if the caller passed a pointer for them.
int32_t RunChannelIIRStep(IfChannelUpdate& updater, int board, int channel, IIRFilterSettings* used)
{
    IIRFilterSettings settings;
    int32_t result = MergeStep(ERR_NONE, orvan_iir::GetEffectiveIIRFilter(board, channel, &settings),
                               "orvan_iir::GetEffectiveIIRFilter");
    result = CombineResults(result, updater.UpdateAiOrvanIIR(board, channel, settings));
    if (used)
        *used = settings;
    return result;
}

// Runs in three stages: update the selected channels, complete those that asked for it after a
// pause, then finalize the board. Failing steps do not stop the run; their codes are merged into
// the value returned.
int32_t ParamUpdateChannelAI(int boardno, int channelno)
{
    static constexpr const char* kFunction = "paramupdateai::ParamUpdateChannelAI";
    LogArgBuffer args;
    if (LogArgsWanted(LOG_LEVEL_FUNC)) {
        args.AppendFormat(" int boardno = %d,", boardno);
        args.AppendFormat(" int channelno = %d,", channelno);
    }
    ORVAN_LOG_SCOPE(kFunction, args.c_str());
    if (!IsBoardRecordIndex(boardno)) {
        ORVAN_LOG_RESULT(ERR_BOARD_NOT_FOUND);
        return ERR_BOARD_NOT_FOUND;
    }
    BOARD_PROP& record = BoardProps[boardno];
    const uint32_t count = record.propChannelCount[KIND_AI];
    // A board without analog inputs is a success, and it returns before the factory is asked for
    // an updater it may not have.
    if (count == 0)
        return ERR_NONE;
    ChannelUpdatePtr updater;
    const int32_t made = GetChannelUpdater(boardno, 0, updater);
    if (made != ERR_NONE || !updater) {
        // The log keeps the factory's own code, while the caller gets the general board-type
        // error.
        ORVAN_LOG_RESULT(made != ERR_NONE ? made : ERR_INTERNAL_ERROR);
        return ERR_BOARD_TYPE_NOT_VALID;
    }
    // With this configuration flag set, channels are written even if nothing marked them as
    // changed.
    const bool force = GetApiConfigData().forceUpdateChannel[0] != 0;
    const bool single = channelno != kAllChannels && channelno != kChannelList;
    int32_t result = ERR_NONE;
    uint32_t postUpdate = 0;
    uint32_t maxWait = 0;
    ORVAN_LOG(LOG_LEVEL_DEBUG, "Start Update Loop");
    for (uint32_t i = 0; i < count; ++i) {
        const int channel = static_cast<int>(i);
        if (!Selected(record, channelno, channel) || i >= static_cast<uint32_t>(kAiChannels))
            continue;
        ChannelUpdateState& state = record.channelStates.ai[i];
        // An unchanged channel asked for by index ends the loop, as no other can match. With all
        // channels or the list, the search goes on. The finalizing step below runs in both cases.
        if (!force && state.Changed != 1) {
            if (single)
                break;
            continue;
        }
        const BOARD_AI_CHANNEL_PROP& ai = record.channels.ai[i];
        // An unused channel keeps its Changed mark, so its settings are written by a later update
        // once it is in use. CAN mode passes this test even when Used is not 1.
        if (ai.Used != 1 && ai.Mode != kAiModeCAN)
            continue;
        result = MergeStep(result, updater->UpdateChannel(boardno, channel), kFunction);
        result = MergeStep(result, updater->UpdateChannelFactor(boardno, channel), kFunction);
        result = MergeStep(result, updater->UpdateChannelOffset(boardno, channel), kFunction);
        // Must follow UpdateChannel, because that is where the updater sets the flag and the wait
        // time for this channel.
        postUpdate |= state.PostUpdateNeeded;
        // Cleared whatever the three steps returned, so an error shows only in the result and the
        // channel is written again only after a new change or under force.
        state.Changed = 0;
        // One pause for the longest wait replaces a pause per channel: three channels wanting 10
        // ms each cost 10 ms, not 30.
        maxWait = std::max(maxWait, state.WaitMs);
        if (single)
            break;
    }
    if (LogRecordWanted(LOG_LEVEL_DEBUG)) {
        LogArgBuffer mask;
        mask.AppendFormat(" uint32 PostUpdateNeeded = 0x%08X,", postUpdate);
        ORVAN_LOG_ONCE(LOG_LEVEL_DEBUG, kFunction, mask.c_str(), "Start Post - Update Loop");
    }
    if (postUpdate != 0) {
        // The hardware needs this time between the first write and the completing one, which for
        // some updaters ends a relay pulse begun in the first loop.
        Settle(boardno, maxWait);
        for (uint32_t i = 0; i < count && i < static_cast<uint32_t>(kAiChannels); ++i) {
            ChannelUpdateState& state = record.channelStates.ai[i];
            // The test is on the flag and not on Changed, which the first loop has already
            // cleared.
            if (!Selected(record, channelno, static_cast<int>(i)) || !state.PostUpdateNeeded)
                continue;
            result = MergeStep(result, updater->PostUpdateChannel(boardno, static_cast<int>(i)), kFunction);
            // Flag and wait are reset together, so a later run does not complete this channel
            // again or wait for it without a fresh update.
            state.PostUpdateNeeded = 0;
            state.WaitMs = 0;
        }
        // The completing writes switch hardware too, so the same time passes again before the
        // board is finalized.
        Settle(boardno, maxWait);
    }
    // Runs even if no channel was written, and last, because an updater may derive board-wide bits
    // from the settings of all channels.
    result = MergeStep(result, updater->finalizeUpdate(boardno), kFunction);
    if (LogRecordWanted(LOG_LEVEL_DEBUG)) {
        LogArgBuffer done;
        done.AppendFormat(" int ReturnError = %d,", result);
        ORVAN_LOG_ONCE(LOG_LEVEL_DEBUG, kFunction, done.c_str(), "Done ");
    }
    return result;
}

} // namespace paramupdateai


namespace {

// Finds the XML node under the path that fits the value. Board and channel appear in the log, but
// only the board, path and value take part in the search.
int32_t FindSettingNode(int board, int channel, const char* path, float value, _sValNode* out, const char* function)
{
    LogArgBuffer args;
    if (LogArgsWanted(LOG_DEVELOPER_DEBUG)) {
        args.AppendFormat(" int board = %d,", board);
        args.AppendFormat(" int channel = %d,", channel);
    }
    ORVAN_LOG_SCOPE(function, args.c_str());
    ORVAN_LOG(LOG_LEVEL_DEBUG, "Call");
    if (!out)
        return ERR_PARAM_INVALID;
    return FindValNode(board, value, path, out);
}

// Checks both indices before touching the record array, so the getters below can turn a null
// result into the channel error.
const BOARD_AI_CHANNEL_PROP* AiOf(int board, int channel)
{
    if (!IsBoardRecordIndex(board) || channel < 0 || channel >= kAiChannels)
        return nullptr;
    return &BoardProps[board].channels.ai[channel];
}

} // namespace

// The stored value goes into the search as it is, so a keyword such as Auto must have been
// replaced by a real frequency before this call.
int32_t GetLPFltValNode(int board, int channel, _sValNode* out)
{
    const BOARD_AI_CHANNEL_PROP* ai = AiOf(board, channel);
    if (!ai)
        return ERR_AI_CHANNEL_NOT_VALID;
    return FindSettingNode(board, channel, "Variable/LPFlt", ai->LPFilterVal, out, "GetLPFltValNode");
}

int32_t GetHPFltValNode(int board, int channel, _sValNode* out)
{
    const BOARD_AI_CHANNEL_PROP* ai = AiOf(board, channel);
    if (!ai)
        return ERR_AI_CHANNEL_NOT_VALID;
    return FindSettingNode(board, channel, "Variable/HPFlt", ai->HPFilterVal, out, "GetHPFltValNode");
}

int32_t GetBridgeResValNode(int board, int channel, _sValNode* out)
{
    const BOARD_AI_CHANNEL_PROP* ai = AiOf(board, channel);
    if (!ai)
        return ERR_AI_CHANNEL_NOT_VALID;
    return FindSettingNode(board, channel, "Variable/BridgeRes", ai->BridgeResistance, out, "GetBridgeResValNode");
}

// Only the number of the resistance is passed on; its unit is not converted here.
int32_t GetShuntResValNode(int board, int channel, _sValNode* out)
{
    const BOARD_AI_CHANNEL_PROP* ai = AiOf(board, channel);
    if (!ai)
        return ERR_AI_CHANNEL_NOT_VALID;
    return FindSettingNode(board, channel, "Variable/ShuntRes", ai->ShuntResistance.Val, out, "GetShuntResValNode");
}

// Source 1 reads the base EEPROM document and source 3 the property document; any other value is
// an unknown target. Missing documents, null arguments and absent nodes give that same code and
// leave the output untouched.
int32_t ReadBoardXmlDouble(int board, const char* xpath, int source, double* out)
{
    LogArgBuffer args;
    if (LogArgsWanted(LOG_DEVELOPER_DEBUG)) {
        args.AppendFormat(" int board = %d,", board);
        args.AppendFormat(" const char* xpath = '%s',", xpath ? xpath : "");
        args.AppendFormat(" int source = %d,", source);
    }
    ORVAN_LOG_SCOPE("ReadBoardXmlDouble", args.c_str());
    ORVAN_LOG(LOG_LEVEL_DEBUG, "Call");
    OrvanBoard* object = OrvanBoardMgr::Instance().getBoard(board);
    XmlDocumentPtr document;
    if (source == 1)
        document = object->getBaseE2PromXML().document;
    else if (source == 3)
        document = object->getPropertiesXML();
    else
        return ERR_TARGET_UNKNOWN;
    if (!document || !xpath || !out)
        return ERR_TARGET_UNKNOWN;
    pugi::xml_node node;
    // An invalid XPath expression makes pugixml throw, and this turns it into the same answer as a
    // node that does not exist.
    try {
        node = SelectSingleNode(document->document_element(), xpath);
    } catch (const std::exception&) {
        return ERR_TARGET_UNKNOWN;
    }
    if (!node)
        return ERR_TARGET_UNKNOWN;
    try {
        *out = boost::lexical_cast<double>(xpugi::node_text(node));
    } catch (const boost::bad_lexical_cast&) {
        *out = 0.0;
        // Text that is no number differs from a missing node in two ways: the code is the internal
        // error, and the output has been set to 0.0.
        return ERR_INTERNAL_ERROR;
    }
    return ERR_NONE;
}

// Puts a line through the two points and reads the code at x. For points (1, 100) and (3, 500) and
// x = 2.5 the slope is 200 and the value 100 - 200 + 500 = 400. Values of x beyond the points are
// extrapolated.
std::optional<uint32_t> LinearDacCode(double x1, double x0, double y1, double y0, float x)
{
    // Equal x values give no slope and would divide by zero.
    if (x1 == x0)
        return std::nullopt;
    const double slope = (y1 - y0) / (x1 - x0);
    const double value = y0 - slope * x0 + slope * x;
    // The conversion to an unsigned code is only defined inside its range.
    if (!std::isfinite(value) || value < 0.0 || value >= 65536.0)
        return std::nullopt;
    // The fraction is cut off and not rounded, so 400.9 becomes 400.
    return static_cast<uint32_t>(value);
}

// Returns 0 when there is no valid code, which looks the same as a computed 0. Callers that must
// tell them apart need LinearDacCode.
uint32_t LinearDacValue(double x1, double x0, double y1, double y0, float x)
{
    return LinearDacCode(x1, x0, y1, y0, x).value_or(0u);
}

// Looks at all hardware channels without regard to Used, so an unused channel set to this input
// type also counts.
bool IsAnyChannelInputType(int board, uint32_t inputType)
{
    if (!IsBoardRecordIndex(board))
        return false;
    const BOARD_PROP& record = BoardProps[board];
    const uint32_t count = std::min<uint32_t>(record.hwChannelCount[KIND_AI], kAiChannels);
    for (uint32_t i = 0; i < count; ++i)
        if (record.channels.ai[i].InputType == inputType)
            return true;
    return false;
}

bool IsAnyChannelCalSource(int board) { return IsAnyChannelInputType(board, kAiInputCalSource); }
bool IsAnyChannelExtRef(int board) { return IsAnyChannelInputType(board, kAiInputExtRef); }

namespace {

// The caller's log scope is passed in so that the entry appears under the calling function's name.
int32_t BeginAdcEnable(int nBoardNo, LogScope& scope)
{
    ORVAN_LOG_IN(scope, LOG_LEVEL_FUNC, "Call");
    return IsBoardRecordIndex(nBoardNo) ? ERR_NONE : ERR_BOARD_NOT_FOUND;
}

} // namespace

int32_t UpdateADC_EN(int nBoardNo)
{
    // The model of the property document's name.
    const std::string name = OrvanBoardMgr::Instance().getBoard(nBoardNo)->getBoardName();
    // The two layouts differ in more than the register count: the first uses two bits per channel
    // across 64 bits, the other a mask in the low byte of one register.
    return board_model::Find(name)->firstGenerationLayout ? UpdateADC_EN_Avalon(nBoardNo)
                                                          : UpdateADC_EN_Cyclone3(nBoardNo);
}

int32_t UpdateADC_EN_Avalon(int nBoardNo)
{
    LogArgBuffer args;
    if (LogArgsWanted(LOG_LEVEL_FUNC))
        args.AppendFormat(" int nBoardNo = %d,", nBoardNo);
    ORVAN_LOG_SCOPE("UpdateADC_EN_Avalon", args.c_str());
    if (const int32_t rc = BeginAdcEnable(nBoardNo, orvanLogScope); rc != ERR_NONE)
        return rc;
    const BOARD_PROP& record = BoardProps[nBoardNo];
    const uint32_t count = std::min<uint32_t>(record.propChannelCount[KIND_AI], kAiChannels);
    // A board with no analog inputs keeps its enable registers as they are.
    if (count == 0)
        return ERR_NONE;
    uint64_t mask = 0;
    for (uint32_t i = 0; i < count; ++i) {
        if (record.channels.ai[i].Used != 1)
            continue;
        // Each channel owns bits 2i and 2i+1, and the resolution picks among them. For channel 3,
        // 16 bits sets bit 7, 24 bits sets bit 6 and 32 bits sets both. Any other resolution
        // leaves the channel disabled.
        switch (record.AcqProp.ResolutionAI) {
        case 16:
            mask |= uint64_t{1} << (2 * i + 1);
            break;
        case 24:
            mask |= uint64_t{1} << (2 * i);
            break;
        case 32:
            mask |= uint64_t{3} << (2 * i);
            break;
        default:
            break;
        }
    }
    // Channels 0 to 15 fall into the lower word and those from 16 on into the upper one. If the
    // first write fails, the second is not tried.
    if (!BoardRegWrite(nBoardNo, 1, 0x8C, static_cast<uint32_t>(mask)) ||
        !BoardRegWrite(nBoardNo, 1, 0x90, static_cast<uint32_t>(mask >> 32))) {
        ORVAN_LOG_RESULT(ERR_INTERNAL_ERROR);
        return ERR_INTERNAL_ERROR;
    }
    return ERR_NONE;
}

int32_t UpdateADC_EN_Cyclone3(int nBoardNo)
{
    LogArgBuffer args;
    if (LogArgsWanted(LOG_LEVEL_FUNC))
        args.AppendFormat(" int nBoardNo = %d,", nBoardNo);
    ORVAN_LOG_SCOPE("UpdateADC_EN_Cyclone3", args.c_str());
    if (const int32_t rc = BeginAdcEnable(nBoardNo, orvanLogScope); rc != ERR_NONE)
        return rc;
    const BOARD_PROP& record = BoardProps[nBoardNo];
    const uint32_t count = std::min<uint32_t>(record.propChannelCount[KIND_AI], kAiChannels);
    if (count == 0)
        return ERR_NONE;
    uint32_t mask = 0;
    for (uint32_t i = 0; i < count; ++i) {
        if (record.channels.ai[i].Used != 1)
            continue;
        // At 16 bits two neighbouring channels share an enable bit: 0 and 1 use bit 0, 6 and 7 use
        // bit 3, and the mask wraps 8 and 9 back to bit 0. Other resolutions use one bit per
        // channel.
        const uint32_t bit = record.AcqProp.ResolutionAI == 16 ? (i >> 1) & 3 : i;
        mask |= 1u << bit;
    }
    // Bits 8 to 31 of the register are kept by reading it first. With 0x1234 read and a mask of
    // 0x05, 0x1205 is written.
    const uint32_t value = (BoardRegRead(nBoardNo, 1, 0x8C) & 0xFFFFFF00u) | mask;
    if (!BoardRegWrite(nBoardNo, 1, 0x8C, value)) {
        ORVAN_LOG_RESULT(ERR_INTERNAL_ERROR);
        return ERR_INTERNAL_ERROR;
    }
    return ERR_NONE;
}

// Returns the number of channels that take up room in the data and the bytes per sample. The pair
// rules have to agree with the enable masks above.
std::pair<uint32_t, uint32_t> CountUsedAIChannels(int board)
{
    if (!IsBoardRecordIndex(board))
        return {0, 0};
    const BOARD_PROP& record = BoardProps[board];
    const uint32_t count = std::min<uint32_t>(record.propChannelCount[KIND_AI], kAiChannels);
    const int32_t resolution = record.AcqProp.ResolutionAI;
    // The index test lets the pair loop ask for i + 1 when the channel count is odd.
    auto used = [&](uint32_t i) { return i < count && record.channels.ai[i].Used == 1; };
    uint32_t channels = 0;
    if (BoardModelOf(board)->firstGenerationLayout) {
        // The first-generation layout packs 24-bit samples into three bytes; an unknown resolution
        // gives size 0.
        const uint32_t size = resolution == 16 ? 2 : resolution == 24 ? 3 : resolution == 32 ? 4 : 0;
        for (uint32_t i = 0; i < count; ++i)
            channels += used(i) ? 1 : 0;
        return {channels, size};
    }
    if (resolution == 16) {
        // One used channel brings in its whole pair. With channels 0 and 5 in use, the pairs 0/1
        // and 4/5 count, which makes 4 channels.
        for (uint32_t i = 0; i < count; i += 2)
            channels += used(i) || used(i + 1) ? 2 : 0;
        return {channels, 2};
    }
    for (uint32_t i = 0; i < count; ++i)
        channels += used(i) ? 1 : 0;
    // On this layout every resolution other than 16 takes four bytes, 24 bits included.
    return {channels, 4};
}

// Both outputs are reset before the board index is checked, so a bad index returns success with
// counts of zero. Main and sub counters are counted separately and may both be in use on one
// channel.
int32_t CountUsedCounterChannels(int board, BOARD_CHANNEL_CONFIG* main, BOARD_CHANNEL_CONFIG* sub)
{
    if (!main || !sub)
        return ERR_PARAM_INVALID;
    *main = {0, 4};
    *sub = {0, 4};
    if (!IsBoardRecordIndex(board))
        return ERR_NONE;
    const BOARD_PROP& record = BoardProps[board];
    const uint32_t count = std::min<uint32_t>(record.propChannelCount[KIND_CNT], kCntChannels);
    for (uint32_t i = 0; i < count; ++i) {
        main->count += record.channels.cnt[i].Used == 1 ? 1 : 0;
        sub->count += record.channels.cnt[i].UsedSub == 1 ? 1 : 0;
    }
    return ERR_NONE;
}
