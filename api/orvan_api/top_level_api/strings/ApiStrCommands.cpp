#include "source_tag.h"
ORVAN_SOURCE_TAG();

// The workers of the string calls: the board and channel expansion of a
// parsed command, the handler calls and the composed answers.
#include "ApiStrCalls.h"
#include "ApiStrCommands.h"

#include "ApiErrorCodes.h"
#include "ApiStrCommandsCheck.h"
#include "ApiStrInternal.h"
#include "MakeTargetString.h"
#include "logging.h"
#include "orvan_board_prop.h"

#include <strings.h>

#include <mutex>
#include <optional>
#include <string>
#include <vector>

using namespace strcmd;

namespace {

// ---------------------------------------------------------------------------
// Worker helpers


// The string layer's merge: the first error wins; before it the latest
// warning stands.
void Merge(int32_t& acc, int32_t r) { acc = CombineResultsErrorsStick(acc, r); }

bool IsChannelSentinel(int index) { return index == INDEX_ALL_CHANNELS || index == INDEX_CHANNEL_GROUP; }

// Board list of a Target index; r receives a refusal.
template <class Operation>
void BuildBoardList(const Operation& op, int index, std::vector<int>& boards, int32_t& r)
{
    boards.clear();
    if (index == INDEX_ALL_BOARDS) {
        switch (op.boardMode) {
        case EXPAND_REFUSE:
            r = ERR_INVALID_BOARD_NO;
            break;
        case EXPAND_PASS:
            boards.push_back(index);
            break;
        case EXPAND_LIST:
            if (op.boardExpand)
                op.boardExpand(&boards, index, 0);
            else
                r = ERR_INTERNAL_ERROR;
            break;
        default:
            r = ERR_INTERNAL_ERROR;
            break;
        }
        return;
    }
    if (op.boardExpand)
        op.boardExpand(&boards, index, 0);
    else
        boards.push_back(index);
}

// Runs a channel expander. A refusal that leaves no channel is the answer
// for that board: the item runs for no channel, and the caller must not
// read that as success.
template <class Operation>
void ExpandChannels(const Operation& op, int board, int index, std::vector<int>& channels, int32_t& r)
{
    const int32_t expanded = op.channelExpand(&channels, board, index);
    if (expanded > 0 && channels.empty())
        r = expanded;
}

// Channel list of a SubTarget index on one board; r receives a refusal.
template <class Operation>
void BuildChannelList(const Operation& op, int board, int index, std::vector<int>& channels, int32_t& r)
{
    channels.clear();
    if (IsChannelSentinel(index)) {
        switch (op.channelMode) {
        case EXPAND_REFUSE:
            r = ERR_INVALID_CHANNEL_NO;
            break;
        case EXPAND_PASS:
            channels.push_back(index);
            break;
        case EXPAND_LIST:
            if (op.channelExpand)
                ExpandChannels(op, board, index, channels, r);
            else
                r = ERR_INTERNAL_ERROR;
            break;
        default:
            r = ERR_INTERNAL_ERROR;
            break;
        }
        return;
    }
    if (op.channelExpand)
        ExpandChannels(op, board, index, channels, r);
    else
        channels.push_back(index);
}

// Adds one getter answer to the board element of a composed read; false
// when a node cannot be created.
bool AddComposedAnswer(pugi::xml_node boardNode, int type, int channel, const char* item, int32_t r,
                       const std::string& answer)
{
    pugi::xml_node node = boardNode;
    const std::string name = MakeTargetStringChannel(static_cast<uint32_t>(type), channel);
    if (!name.empty()) {
        node = boardNode.append_child(name.c_str());
        if (!node)
            return false;
    }
    if (r > 0) {
        xpugi::set_text(node, ErrorConstantToString(r));
        return true;
    }
    pugi::xml_document parsed;
    if (!parsed.load_string(answer.c_str(), pugi::parse_default)) {
        xpugi::set_text(node, answer);
        return true;
    }
    const pugi::xml_node root = parsed.document_element();
    if (strcasecmp(root.name(), item) == 0)
        xpugi::copy_children(node, root, true);
    else
        node.append_copy(root);
    return true;
}

const GetOperation kNoGetOperation{};

} // namespace

namespace strcmd {

// The argument text of a worker; value may be null (not shown).
void CallArgs(LogArgBuffer& args, const char* target, const char* item, const char* value)
{
    if (!LogArgsWanted(LOG_DEVELOPER_DEBUG))
        return;
    args.AppendFormat(" std::string Target = '%s',", target);
    args.AppendFormat(" std::string Item = '%s',", item);
    if (value)
        args.AppendFormat(" std::string Var = '%s',", value);
}

} // namespace strcmd

namespace {

// A parsed record naming one board or channel: the index of the call.
TARGETINFO ForCall(const TARGETINFO& parsed, int index)
{
    TARGETINFO record = parsed;
    record.index = index;
    return record;
}

// Which records the handler of a target operation receives on each call:
// the parsed ones, or ones naming the call's board and channel (for a
// handler that expands the target itself).
enum class CallRecords { AsParsed, PerCall };

// A board or channel list whose storage goes back to the spares when the
// call ends, so that repeated calls reuse it instead of allocating. A
// handler that expands its own target runs a nested worker, which takes
// lists of its own. The spares are the library's, under a mutex, not each
// thread's: storage kept per thread would be freed by a destructor at the
// thread's end, and a library with such destructors pending is not unloaded
// by dlclose.
class ReusedList {
public:
    ReusedList()
    {
        std::lock_guard<std::mutex> lock(SparesMutex());
        std::vector<std::vector<int>>& spares = Spares();
        if (!spares.empty()) {
            m_list = std::move(spares.back());
            spares.pop_back();
        }
    }
    ~ReusedList()
    {
        m_list.clear();
        try {
            std::lock_guard<std::mutex> lock(SparesMutex());
            // As many as calls run at once need, and no more.
            if (Spares().size() < kKeptSpares)
                Spares().push_back(std::move(m_list));
        } catch (...) {
            // The storage is freed with the list instead.
        }
    }
    ReusedList(const ReusedList&) = delete;
    ReusedList& operator=(const ReusedList&) = delete;

    std::vector<int>& list() { return m_list; }

private:
    static constexpr size_t kKeptSpares = 64;

    static std::vector<std::vector<int>>& Spares()
    {
        static std::vector<std::vector<int>> spares;
        return spares;
    }
    static std::mutex& SparesMutex()
    {
        static std::mutex mutex;
        return mutex;
    }

    std::vector<int> m_list;
};

} // namespace

int32_t SetCommandInvalid_Str(int, int, const char*) { return ERR_COMMAND_INVALID; }
int32_t GetCommandInvalid_Str(int, int, std::string&) { return ERR_COMMAND_INVALID; }
int32_t SetCommandNotAllowed_Str(int, int, const char*) { return ERR_COMMAND_NOT_ALLOWED; }
int32_t GetCommandNotAllowed_Str(int, int, std::string&) { return ERR_COMMAND_NOT_ALLOWED; }

namespace {

// The one handler call of an operation (RunSetOperation, RunGetOperation).
template <class Value>
int32_t RunOperation(const ItemOperation<Value>& operation, const TARGETINFO& target, const TARGETINFO& subTarget,
                     int board, int channel, const char* item, Value value)
{
    switch (operation.kind) {
    case ITEM_BY_INDEX:
        return operation.byIndex ? operation.byIndex(board, channel, value) : ERR_INTERNAL_ERROR;
    case ITEM_BY_ITEM:
        return operation.byItem ? operation.byItem(board, channel, item, value) : ERR_INTERNAL_ERROR;
    case ITEM_BY_TARGET:
        return operation.byTarget ? operation.byTarget(target, subTarget, item, value) : ERR_INTERNAL_ERROR;
    default:
        return ERR_INTERNAL_ERROR;
    }
}

} // namespace

int32_t RunSetOperation(const SetOperation& operation, const TARGETINFO& target, const TARGETINFO& subTarget,
                        int board, int channel, const std::string& item, const char* value)
{
    return RunOperation<const char*>(operation, target, subTarget, board, channel, item.c_str(), value);
}

int32_t RunGetOperation(const GetOperation& operation, const TARGETINFO& target, const TARGETINFO& subTarget,
                        int board, int channel, const std::string& item, std::string& result)
{
    return RunOperation<std::string&>(operation, target, subTarget, board, channel, item.c_str(), result);
}

// ---------------------------------------------------------------------------
// String workers

namespace {

int32_t ExecuteSet(int32_t r, const SetOperation& op, CallRecords records, const TARGETINFO& target,
                   const TARGETINFO& subTarget, const char* item, const char* value)
{
    if (r > 0)
        return r;
    int32_t acc = r;
    ReusedList boardList, channelList;
    std::vector<int>& boards = boardList.list();
    BuildBoardList(op, target.index, boards, r);
    Merge(acc, r);
    if (acc > 0)
        return acc;
    std::vector<int>& channels = channelList.list();
    for (const int board : boards) {
        BuildChannelList(op, board, subTarget.index, channels, r);
        Merge(acc, r);
        for (const int channel : channels) {
            r = records == CallRecords::PerCall
                    ? RunOperation<const char*>(op, ForCall(target, board), ForCall(subTarget, channel), board,
                                                channel, item, value)
                    : RunOperation<const char*>(op, target, subTarget, board, channel, item, value);
            Merge(acc, r);
        }
    }
    return acc;
}

int32_t ExecuteGet(int32_t r, const GetOperation& op, CallRecords records, const TARGETINFO& target,
                   const TARGETINFO& subTarget, const char* item, std::string& result)
{
    static const char* const kFunction = "InternalGetParamStruct_str";
    // Without an operation there is nothing to expand: the parse or lookup
    // code is the answer.
    if (r > 0)
        return r;
    // One board and channel with nothing to expand: the one call, as parsed.
    if (!NamesSeveralTargets(target, subTarget) && !op.channelExpand) {
        if (!op.boardExpand)
            return RunOperation<std::string&>(op, target, subTarget, target.index, subTarget.index, item, result);
        // The expander of board numbers gives one number for a number it
        // takes and none for one it refuses.
        if (op.boardExpand == ExpandIndexList) {
            if (target.index < 0 || target.index >= BoardCount)
                return r;
            return RunOperation<std::string&>(op, target, subTarget, target.index, subTarget.index, item, result);
        }
    }
    int32_t acc = r;
    ReusedList boardList, channelList;
    std::vector<int>& boards = boardList.list();
    BuildBoardList(op, target.index, boards, r);
    Merge(acc, r);
    if (acc > 0)
        return r;

    const bool composed = (target.index == INDEX_ALL_BOARDS || IsChannelSentinel(subTarget.index)) &&
                          (op.boardMode == EXPAND_LIST || op.channelMode == EXPAND_LIST);
    std::optional<pugi::xml_document> document;
    pugi::xml_node root;
    bool generationFailed = false;
    if (composed) {
        try {
            document.emplace();
            root = document->append_child(item);
        } catch (...) {
            ORVAN_LOG_ONCE(LOG_LEVEL_ERROR, kFunction, "", "Unknown Error");
        }
        generationFailed = !root;
    }

    // Every call starts from what the result held on entry (the caller's
    // text, which query items read); it is kept aside only when a second
    // call follows.
    std::string input;
    bool called = false;
    std::vector<int>& channels = channelList.list();
    for (size_t i = 0; i < boards.size() && !generationFailed; ++i) {
        const int board = boards[i];
        pugi::xml_node boardNode;
        if (composed) {
            boardNode = root.append_child(("BoardId" + std::to_string(board)).c_str());
            if (!boardNode) {
                generationFailed = true;
                break;
            }
        }
        BuildChannelList(op, board, subTarget.index, channels, r);
        Merge(acc, r);
        for (const int channel : channels) {
            if (called)
                result = input;
            else if (i + 1 < boards.size() || channels.size() > 1)
                input = result;
            called = true;
            r = records == CallRecords::PerCall
                    ? RunOperation<std::string&>(op, ForCall(target, board), ForCall(subTarget, channel), board,
                                                 channel, item, result)
                    : RunOperation<std::string&>(op, target, subTarget, board, channel, item, result);
            Merge(acc, r);
            if (composed && !AddComposedAnswer(boardNode, subTarget.type, channel, item, r, result)) {
                generationFailed = true;
                break;
            }
        }
    }
    if (generationFailed) {
        ORVAN_LOG_ONCE(LOG_LEVEL_DEBUG, kFunction, "", "Error on Result XML - generation ");
        return ERR_INTERNAL_ERROR;
    }
    if (composed)
        result = xpugi::document_to_string(*document, false);
    return r;
}

// An expansion that would hand a sentinel index on unchanged: a handler
// expanding its own target would be reached with it again.
template <class Operation>
bool PassesSentinelOn(const Operation& op, const TARGETINFO& target, const TARGETINFO& subTarget)
{
    return (target.index == INDEX_ALL_BOARDS && op.boardMode == EXPAND_PASS) ||
           (IsChannelSentinel(subTarget.index) && op.channelMode == EXPAND_PASS);
}

} // namespace

int32_t ExecuteSetOperation(int32_t r, const SetOperation& op, const TARGETINFO& target, const TARGETINFO& subTarget,
                            const std::string& item, const char* value)
{
    return ExecuteSet(r, op, CallRecords::AsParsed, target, subTarget, item.c_str(), value);
}

int32_t ExecuteGetOperation(int32_t r, const GetOperation& op, const TARGETINFO& target, const TARGETINFO& subTarget,
                            const std::string& item, std::string& result)
{
    return ExecuteGet(r, op, CallRecords::AsParsed, target, subTarget, item.c_str(), result);
}

bool NamesSeveralTargets(const TARGETINFO& target, const TARGETINFO& subTarget)
{
    return target.index == INDEX_ALL_BOARDS || IsChannelSentinel(subTarget.index);
}

int32_t RunForEachTarget(const SetOperation& op, const TARGETINFO& target, const TARGETINFO& subTarget,
                         const char* item, const char* value)
{
    if (PassesSentinelOn(op, target, subTarget))
        return ERR_INTERNAL_ERROR;
    return ExecuteSet(ERR_NONE, op, CallRecords::PerCall, target, subTarget, item ? item : "", value);
}

int32_t RunForEachTarget(const GetOperation& op, const TARGETINFO& target, const TARGETINFO& subTarget,
                         const char* item, std::string& result)
{
    if (PassesSentinelOn(op, target, subTarget))
        return ERR_INTERNAL_ERROR;
    return ExecuteGet(ERR_NONE, op, CallRecords::PerCall, target, subTarget, item ? item : "", result);
}

int32_t InternalSetParamStruct_str(const std::string& target, const std::string& item, const std::string& value)
{
    return InternalSetParamStruct_str(target.c_str(), item.c_str(), value.c_str());
}

namespace {

// "cancel" of the balance checks on one AI channel of every board cancels
// whatever runs: a board without that channel has nothing to cancel, so the
// channel check over the boards does not refuse it. It runs as the cancel
// of every channel of every board.
bool IsAllBoardsBalanceCancel(const char* target, const char* item, const char* value)
{
    if (!target || !item || !value || strncasecmp(value, "cancel", 6) != 0)
        return false;
    if (strcasecmp(item, "amplifieroffset") != 0 && strcasecmp(item, "sensoroffset") != 0)
        return false;
    constexpr char kPrefix[] = "boardidall/ai";
    if (strncasecmp(target, kPrefix, sizeof kPrefix - 1) != 0)
        return false;
    const char* number = target + sizeof kPrefix - 1;
    if (*number == '\0')
        return false;
    for (; *number != '\0'; ++number)
        if (*number < '0' || *number > '9')
            return false;
    return true;
}

} // namespace

int32_t InternalSetParamStruct_str(const char* target, const char* item, const char* value)
{
    static const char* const kFunction = "InternalSetParamStruct_str";
    LogArgBuffer args;
    CallArgs(args, target, item, value);
    ORVAN_LOG_SCOPE(kFunction, args.c_str());
    ORVAN_LOG(LOG_LEVEL_FUNC, "Call");

    TARGETINFO parsedTarget, parsedSub;
    TargetWords words;
    const ItemTableEntry* entry = nullptr;
    int32_t r = ParseAndLookUp(target, item, parsedTarget, parsedSub, words, entry);
    if (r == ERR_AI_CHANNEL_NOT_VALID && IsAllBoardsBalanceCancel(target, item, value))
        r = ParseAndLookUp("BoardIdAll/AIall", item, parsedTarget, parsedSub, words, entry);
    const SetOperation op = entry ? entry->set : SetOperation();
    if (r <= 0 && op.kind == ITEM_BY_TARGET)
        words.FillInto(parsedTarget, parsedSub);
    const int32_t acc = ExecuteSet(r, op, CallRecords::AsParsed, parsedTarget, parsedSub, item, value);
    ORVAN_LOG_RESULT(acc);
    return acc;
}

int32_t InternalGetParamStruct_str(const std::string& target, const std::string& item, std::string& result)
{
    return InternalGetParamStruct_str(target.c_str(), item.c_str(), result);
}

int32_t InternalGetParamStruct_str(const char* target, const char* item, std::string& result)
{
    static const char* const kFunction = "InternalGetParamStruct_str";
    // The name its records always carried, from the form with std::string
    // arguments.
    static const char* const kRecordName =
        "int32_t InternalGetParamStruct_str(const std::string&, const std::string&, std::string&)";
    LogArgBuffer args;
    CallArgs(args, target, item, result.c_str());
    ORVAN_LOG_SCOPE(kFunction, args.c_str());
    ORVAN_LOG(LOG_LEVEL_FUNC, "Call");

    TARGETINFO parsedTarget, parsedSub;
    TargetWords words;
    const ItemTableEntry* entry = nullptr;
    int32_t r = ParseAndLookUp(target, item, parsedTarget, parsedSub, words, entry);
    const GetOperation& op = entry ? entry->get : kNoGetOperation;
    // Only a handler that takes the records sees their words.
    if (r <= 0 && op.kind == ITEM_BY_TARGET)
        words.FillInto(parsedTarget, parsedSub);
    r = ExecuteGet(r, op, CallRecords::AsParsed, parsedTarget, parsedSub, item, result);

    ORVAN_LOG_RESULT(r);
    if (r > 0)
        result.clear();
    if (r != 0 && LogArgsWanted(LOG_DEVELOPER_DEBUG)) {
        LogArgBuffer shown;
        shown.AppendFormat(" std::string Var = '%s',", result.c_str());
        ORVAN_LOG_ONCE(LOG_LEVEL_DEBUG, kRecordName, "", shown.c_str());
    }
    return r;
}

int32_t InternalGetParamStruct_strLEN(const std::string& target, const std::string& item, int* length)
{
    if (!length)
        return ERR_PARAM_INVALID;
    std::string result;
    const int32_t rc = InternalGetParamStruct_str(target, item, result);
    *length = rc <= 0 ? static_cast<int>(result.size()) : 0;
    if (rc < 0) {
        LogArgBuffer args;
        CallArgs(args, target.c_str(), item.c_str(), nullptr);
        ORVAN_LOG_SCOPE("InternalGetParamStruct_strLEN", args.c_str());
        ORVAN_LOG_RESULT(rc);
    }
    return rc;
}
