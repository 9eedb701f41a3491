/*
 * Runs self-test cases on one or more boards as a chain of background steps. The acquisition is
 * prepared per board first, which records block size and sample rate; then each step stores the
 * averages of the last one, picks the next pending cases, sets up the hardware for them and
 * registers itself again. When a board has nothing pending, its computed cases, restoring and
 * results follow. Case states carry the outcome: a failure marks cases as setup errors and lets
 * the rest go on. The sets of finished and restored boards keep the closing work from being done
 * twice, and the library is reached through a replaceable table of functions.
 */
#include "source_tag.h"
ORVAN_SOURCE_TAG();

#include "SelfMeasExecutor.h"

#include "ApiErrorCodes.h"
#include "ApiStrCommands.h"
#include "NestedCalls.h"
#include "CommandIds.h"
#include "logging.h"
#include "orvan_board_mgr.h"
#include "orvan_board_prop.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>

namespace {

int32_t LibSetItem(const std::string& target, const std::string& item, const std::string& value)
{
    return nested::SetParamStruct_str(target, item, value);
}
int32_t LibGetItem(const std::string& target, const std::string& item, std::string& value)
{
    return nested::GetParamStruct_str(target, item, value);
}
int32_t LibSetNumeric(int board, uint32_t command, int32_t value)
{
    return nested::SetParam_i32(board, command, value, true);
}
int32_t LibGetNumeric(int board, uint32_t command, int32_t* value) { return nested::GetParam_i32(board, command, value); }
// The index checks protect the BoardProps table; a board or channel outside it has no unit.
uint32_t LibChannelUnit(int board, int channel)
{
    if (!IsBoardRecordIndex(board) || channel < 0 || channel >= kAiChannels)
        return UNIT_NONE;
    return BoardProps[board].channels.ai[channel].RangeUnit;
}

// Gives a channel's place in the running scan. It is false when the board, its scan descriptor or
// the channel in it is missing, and the outputs are then left alone.
bool LibScanEntry(int board, const std::string& name, ScanDescriptorEntry& entry, int32_t& scanSize)
{
    if (!OrvanBoardMgr::Exists() || !IsBoardRecordIndex(board))
        return false;
    OrvanBoard* object = OrvanBoardMgr::Instance().getBoardAt(board);
    const std::shared_ptr<IfScanDescriptor> descriptor = object ? object->getScanDescriptor() : nullptr;
    if (!descriptor || !descriptor->hasChannel(name))
        return false;
    entry = descriptor->getChannel(name);
    // The ring's stride: the scan as the layout pads it to whole words (a
    // single 24-bit channel takes 4 bytes), not the sum of its samples.
    scanSize = static_cast<int32_t>(descriptor->getScanSize());
    return true;
}

constexpr SelfMeasIo kLibraryIo{LibSetItem, LibGetItem, LibSetNumeric, LibGetNumeric, LibChannelUnit, LibScanEntry};
// The table in use for the whole process. SetSelfMeasIo replaces all its functions together, and a
// null pointer brings back the library's.
SelfMeasIo g_io = kLibraryIo;

std::string BoardTarget(int board) { return "BoardId" + std::to_string(board); }

void Log(const char* function, const std::string& text) { ORVAN_LOG_ONCE(LOG_LEVEL_DEBUG, function, "", text.c_str()); }

void LogCode(const char* function, int32_t rc)
{
    if (rc == 0)
        return;
    ORVAN_LOG_SCOPE(function, "");
    ORVAN_LOG_RESULT(rc);
}

// The rule for codes throughout: positive is an error, negative a warning, 0 success.
bool Failed(int32_t rc) { return rc > 0; }

double Seconds(const Scalar& value) { return static_cast<double>(value.ConvertTo(UNIT_SECOND).Val); }

double Milliseconds(const Scalar& value)
{
    return static_cast<double>(value.ConvertTo(UnitCodeFromName("msec")).Val);
}

// Gives all the cases one state; works on any container of case pointers.
template <class V>
void SetStates(const V& cases, int32_t state)
{
    for (auto* test : cases)
        test->SetState(state);
}

// The channels of the cases in order of first appearance.
template <class V>
std::vector<int> ChannelsOf(const V& cases)
{
    std::vector<int> channels;
    for (const auto* test : cases)
        if (std::find(channels.begin(), channels.end(), test->channel) == channels.end())
            channels.push_back(test->channel);
    return channels;
}

OrvanBoard* BoardOf(int board) { return FindBoardObject(board); }

// Reads the board's sample rate and sets the output only on success. A warning still counts as a
// successful read.
bool ReadRate(int board, double& rate)
{
    std::string text;
    if (g_io.getItem(BoardTarget(board) + "/AcqProp", "SampleRate", text) > 0)
        return false;
    float value = 0.0f;
    char tail = 0;
    // The number may be followed by other text: "100000" and "100000 Hz" both give 100000, while
    // an empty text or one without a leading number fails.
    if (std::sscanf(text.c_str(), "%f%c", &value, &tail) < 1)
        return false;
    rate = value;
    return true;
}

} // namespace

const SelfMeasIo& SelfMeasIoNow() { return g_io; }
void SetSelfMeasIo(const SelfMeasIo* io) { g_io = io ? *io : kLibraryIo; }

// Builds the item path of a rule from its type: type 2 on board 0 and channel 3 with path "X"
// gives "BoardID0/AI3/X". An unknown type gives false, and the target must not be used then.
bool RuleTarget(int board, int channel, const SetupRule& rule, std::string& target)
{
    target = "BoardID" + std::to_string(board);
    switch (rule.type) {
    case 1:
        break;
    case 2:
        target += "/AI" + std::to_string(channel);
        break;
    case 3:
        target += "/AIAll";
        break;
    case 4:
        target += "/ARef0";
        break;
    default:
        return false;
    }
    if (!rule.path.empty())
        target += "/" + rule.path;
    return true;
}

// Writes the rules in order and stops at the first error that is not tolerated. The flags are only
// ever raised here, so a caller can pass the same ones through several lists and collect the
// updates needed.
int32_t ExecuteRules(int board, int channel, const HWChecksAITestSetupRuleList& rules, hwupdateneeded_tag& flags)
{
    for (const SetupRule& rule : rules) {
        std::string target;
        if (!RuleTarget(board, channel, rule, target))
            return ERR_INTERNAL_ERROR;
        // Raised before the value is looked at, so a rule marked PARAM_NOT_USED writes nothing but
        // still asks for the hardware update.
        if (rule.type == 2 || rule.type == 3)
            flags.ai = true;
        if (rule.type == 4)
            flags.aref = true;
        if (rule.value.find("PARAM_NOT_USED") != std::string::npos)
            continue;
        const int32_t rc = g_io.setItem(target, rule.item, rule.value);
        if (rc == 0)
            continue;
        LogCode("ExecuteRules", rc);
        if (rc < 0)
            continue;
        // A reference value beyond its bounds, or an input type that does not suit the channels
        // when set for all of them, does not fail the case.
        if (rc == ERROR_AREF_VALUE_TO_HIGH || rc == ERROR_AREF_VALUE_TO_LOW ||
            (rule.type == 3 && rc == ERROR_AI_INPUTTYPE_NOT_VALID))
            continue;
        return rc;
    }
    return 0;
}

// Passes the values written by ExecuteRules on to the hardware, the reference before the channel,
// and only for the parts that were flagged. An error at the reference leaves the channel without
// its update.
int32_t UpdateHWSettings(int board, int channel, const hwupdateneeded_tag& flags)
{
    if (flags.aref) {
        const int32_t rc = g_io.setNumeric(board, CMD_UPDATE_PARAM_AREF, 0);
        if (Failed(rc))
            return rc;
    }
    if (flags.ai) {
        const int32_t rc = g_io.setNumeric(board, CMD_UPDATE_PARAM_AI, channel);
        if (Failed(rc))
            return rc;
    }
    return 0;
}

// Finds the shortest and longest of all pre-times and measuring times in milliseconds. The start
// values double as marks for nothing found, so an empty list or times that are all zero give
// false. A zero next to longer times passes here and is turned down by PlanBlocks.
bool TimeSpan(const std::vector<const SelfMeasTestTest*>& measured, double& tMin, double& tMax)
{
    tMin = 2147483648.0;
    tMax = 0.0;
    for (const SelfMeasTestTest* test : measured)
        for (const Scalar* time : {&test->preTime, &test->measTime}) {
            const double ms = Milliseconds(*time);
            tMin = std::min(tMin, ms);
            tMax = std::max(tMax, ms);
        }
    return tMin != 2147483648.0 && tMax != 0.0;
}

// Sizes the ring so that one block covers the shortest time and the whole ring at least 5 s or
// three times the longest. With times of 20 ms and 100 ms at 100000 samples per second a block has
// 2000 samples, and 5000 / 20 gives 250 blocks; with 3000 ms as the longest it would be 9000 / 20
// = 450.
int32_t PlanBlocks(const std::vector<const SelfMeasTestTest*>& measured, double rate, int32_t& blockSize,
                   int32_t& blockCount)
{
    double tMin = 0.0, tMax = 0.0;
    if (!TimeSpan(measured, tMin, tMax))
        return ERR_INTERNAL_ERROR;
    const double block = tMin / 1000.0 * rate;
    const double total = std::max(5000.0, 3.0 * tMax);
    const double count = tMin > 0.0 ? std::ceil(total / tMin) : 0.0;
    // The negated comparisons also turn down NaN, and the upper bounds keep the casts below within
    // the range of int32_t. The outputs stay unchanged on failure.
    if (!(block >= 1.0) || !(count >= 1.0) || block > INT32_MAX || count > INT32_MAX)
        return ERR_INTERNAL_ERROR;
    blockSize = static_cast<int32_t>(block);
    blockCount = static_cast<int32_t>(count);
    return 0;
}

// Samples to drop before averaging: those already waiting, two full blocks and the pre-time. With
// 500 waiting, blocks of 2000 and 0.5 s at 100000 per second that is 500 + 4000 + 50000 = 54500.
// Negative counts are taken as 0, and the sum is capped so that the cast cannot overflow.
uint32_t SamplesToSkip(int32_t available, int32_t blockSize, const Scalar& preTime, double rate)
{
    const double skip = static_cast<double>(std::max(available, 0)) + 2.0 * std::max(blockSize, 0) +
                        std::trunc(Seconds(preTime) * rate);
    return static_cast<uint32_t>(std::min(skip, static_cast<double>(UINT32_MAX)));
}

// Whole samples within the measuring time, 25000 for 0.25 s at 100000 per second. A zero, negative
// or NaN product gives 0.
uint32_t SamplesToAverage(const Scalar& measTime, double rate)
{
    const double samples = std::trunc(Seconds(measTime) * rate);
    return samples > 0.0 ? static_cast<uint32_t>(std::min(samples, static_cast<double>(UINT32_MAX))) : 0u;
}

// --- SelfMeasExecutor -------------------------------------------------------------

template <class T>
void SelfMeasExecutor<T>::forEachTestCase(const std::function<void(const SelfMeasCaseInfo&)>& visit) const
{
    for (const T& test : m_list.tests)
        visit(SelfMeasCaseInfo{test.board, test.state, test.preTime, test.measTime});
}

// Gives measured gain cases the reference value the board reports, not the one asked for, so it
// has to run after the rules were written. A case whose value cannot be read or parsed becomes a
// setup error. Failures show only in the states, as the result is always 0.
template <class T>
int32_t SelfMeasExecutor<T>::RetrieveDynamicTestcaseData(const ptrvec& cases)
{
    for (T* test : cases) {
        if (!test->IsGainCheck() || test->IsCalc())
            continue;
        std::string text;
        const int32_t rc = g_io.getItem(BoardTarget(test->board) + "/Aref0", "Value", text);
        if (Failed(rc)) {
            test->SetState(SelfMeasTestTest::StateSetupError);
            continue;
        }
        const Scalar value = ParseValueWithUnit(text);
        if (value.IsValid())
            test->SetRefValue(value);
        else
            test->SetState(SelfMeasTestTest::StateSetupError);
    }
    return 0;
}

// Sets the defaults of the self-test's acquisition. The first failure ends it and marks all cases
// of the board, because no case can be measured without them.
template <class T>
int32_t SelfMeasExecutor<T>::SetupImpliciteAcqProps(int board)
{
    static const char* const kItems[][2] = {
        {"SampleRate", "100000"}, {"OperationMode", "Slave"}, {"ExtClk", "False"}, {"ExtTrigger", "False"}};
    for (const auto& item : kItems) {
        const int32_t rc = g_io.setItem(BoardTarget(board) + "/AcqProp", item[0], item[1]);
        if (Failed(rc)) {
            Log(m_name, std::string("Failed to setup AcquisitionProp: ") + item[0]);
            m_list.SetStateOfBoard(board, SelfMeasTestTest::StateSetupError);
            return rc;
        }
    }
    return 0;
}

// Applies the settings the list itself holds for the board. It comes after the defaults, so a
// setting for the same item replaces the default.
template <class T>
int32_t SelfMeasExecutor<T>::SetupExpliciteAcqProps(int board)
{
    hwupdateneeded_tag flags;
    const int32_t rc = ExecuteRules(board, 0, m_list.GetSettings(board, 0), flags);
    return (rc <= 0 || rc == ERROR_AREF_VALUE_TO_HIGH) ? 0 : rc;
}

// Plans the ring from the board's measured cases and the rate the board reports, which the
// explicit settings may have changed. The outputs and the entry in acqAdmin are written only on
// success, and later steps rely on that entry.
template <class T>
int32_t SelfMeasExecutor<T>::CalcBlockSizeBlockCount(int board, int32_t& blockSize, int32_t& blockCount)
{
    std::vector<const SelfMeasTestTest*> measured;
    for (T* test : m_list.GetTestsOfBoard(board))
        if (test->IsMeas())
            measured.push_back(test);
    // Common way out: logs the reason, marks the board's cases as setup errors and hands back the
    // code.
    const auto fail = [&](const std::string& text, int32_t rc) {
        Log(m_name, text);
        m_list.SetStateOfBoard(board, SelfMeasTestTest::StateSetupError);
        return rc;
    };
    int32_t block = 0, count = 0;
    double tMin = 0.0, tMax = 0.0;
    if (!TimeSpan(measured, tMin, tMax))
        return fail("No PreMeas, or MeasTime given", ERR_INTERNAL_ERROR);
    std::string text;
    // Read here first so that an error of the library is returned with its own code; what then
    // still fails in ReadRate is a text without a number.
    const int32_t read = g_io.getItem(BoardTarget(board) + "/AcqProp", "SampleRate", text);
    if (Failed(read))
        return fail("Failed retrieving Samplerate for Board " + BoardTarget(board), read);
    double rate = 0.0;
    if (!ReadRate(board, rate))
        return fail("Failed retrieving Samplerate for Board " + BoardTarget(board), ERR_INTERNAL_ERROR);
    if (PlanBlocks(measured, rate, block, count) != 0)
        return fail("Error calculating Acq-Buffer for " + BoardTarget(board), ERR_INTERNAL_ERROR);
    blockSize = block;
    blockCount = count;
    m_list.acqAdmin[board] = SelfMeasAcqAdmin{block, static_cast<float>(rate)};
    return 0;
}

// The argument text is a printf format that takes one int. Nothing is formatted unless debug
// records are wanted.
template <class T>
void SelfMeasExecutor<T>::LogStep(const char* member, const char* argument, int number, const std::string& text) const
{
    if (!LogRecordWanted(LOG_LEVEL_DEBUG))
        return;
    const std::string function = std::string(SelfMeasCaseName<T>::kExecutor) + "::" + member;
    LogArgBuffer args;
    args.AppendFormat(argument, number);
    ORVAN_LOG_ONCE(LOG_LEVEL_DEBUG, function.c_str(), args.c_str(), text.c_str());
}

// Brings each board from reset to a ready acquisition: activate the channels, update them, set the
// acquisition properties, size the ring, apply. A failing board is marked and skipped and the
// others go on. The result is always 0, so callers must look at the case states.
template <class T>
int32_t SelfMeasExecutor<T>::setupAcquisition(const std::vector<int>& boards)
{
    const std::string function = std::string(SelfMeasCaseName<T>::kExecutor) + "::setupAcquisition";
    LogArgBuffer args;
    if (LogArgsWanted(LOG_DEVELOPER_DEBUG)) {
        args.AppendFormat(" hwctestvec_t testvec = {%zu},", m_list.tests.size());
        args.Append(" std::vector<int> boardvec = {");
        for (size_t i = 0; i < boards.size(); ++i)
            args.AppendFormat(i ? ", %d" : "%d", boards[i]);
        args.Append("},");
    }
    ORVAN_LOG_SCOPE(function.c_str(), args.c_str());
    constexpr const char* kBoardArg = " int boardno = %d,";
    for (const int board : boards) {
        const ptrvec cases = m_list.GetTestsOfBoard(board);
        // A board without cases was restored already: it stays as it is.
        if (cases.empty())
            continue;
        const auto failBoard = [&](const char* text) {
            LogStep("setupAcquisition", kBoardArg, board, text);
            m_list.SetStateOfBoard(board, SelfMeasTestTest::StateSetupError);
        };
        // A positive code is an error and acted on; a warning is only logged.
        const auto check = [&](int32_t rc) {
            if (rc != 0)
                ORVAN_LOG_RESULT(rc);
            return Failed(rc);
        };
        if (check(g_io.setNumeric(board, CMD_RESET_BOARD, 0))) {
            failBoard("Board is prone to blue-scree the system, as Update ACQ failed ");
            continue;
        }
        const std::vector<int> channels = ChannelsOf(cases);
        // A channel that cannot be activated or updated costs only its own cases; the board's
        // other channels stay in the run.
        for (const int c : channels) {
            const std::string target = BoardTarget(board) + "/AI" + std::to_string(c);
            if (check(g_io.setItem(target, "Used", "True"))) {
                if (LogRecordWanted(LOG_LEVEL_DEBUG)) {
                    LogArgBuffer channelArgs;
                    channelArgs.AppendFormat(" std::string tgtC = '%s',", target.c_str());
                    ORVAN_LOG_ONCE(LOG_LEVEL_DEBUG, function.c_str(), channelArgs.c_str(),
                                   "Failed to activate Channel ");
                }
                SetStates(m_list.GetTestsOfChannel(board, c), SelfMeasTestTest::StateSetupError);
            }
        }
        for (const int c : channels)
            if (check(g_io.setNumeric(board, CMD_UPDATE_PARAM_AI, c))) {
                LogStep("setupAcquisition", kBoardArg, board, "Updating Hardware on Board failed ");
                SetStates(m_list.GetTestsOfChannel(board, c), SelfMeasTestTest::StateSetupError);
            }
        // The order of the operands is the order of the settings: defaults first, then the list's
        // own, and the second call is left out when the first fails.
        if (check(SetupImpliciteAcqProps(board)) || check(SetupExpliciteAcqProps(board))) {
            failBoard("Updating Hardware on Board failed ");
            continue;
        }
        int32_t blockSize = 0, blockCount = 0;
        if (check(CalcBlockSizeBlockCount(board, blockSize, blockCount))) {
            failBoard("Blocksize calculation on Board failed ");
            continue;
        }
        LogStep("setupAcquisition", " int blocksize = %d,", blockSize, "HardwareChecks: BlockSize");
        LogStep("setupAcquisition", " int blockcount = %d,", blockCount, "HardwareChecks: BlockCount");
        // Size and count go out only after the planning succeeded, and before the update below
        // that applies them.
        if (check(g_io.setNumeric(board, CMD_BUFFER_BLOCK_SIZE, blockSize)) ||
            check(g_io.setNumeric(board, CMD_BUFFER_BLOCK_COUNT, blockCount))) {
            failBoard("Updating Hardware on Board failed ");
            continue;
        }
        // The cases stay in the list; as SetupError they take no further part.
        if (check(g_io.setNumeric(board, CMD_UPDATE_PARAM_ACQ_ALL, 0)))
            failBoard("Board is prone to blue-scree the system, as Update ACQ failed. Removing Test for ");
    }
    return 0;
}

// Counterpart of setupAcquisition that changes nothing on the boards: it only records the block
// size and rate they already have, so that the steps can count samples.
template <class T>
int32_t SelfMeasExecutor<T>::setupAvgAdminAppBoards(const std::vector<int>& boards)
{
    LogArgBuffer args;
    if (LogArgsWanted(LOG_DEVELOPER_DEBUG)) {
        args.AppendFormat(" %s testlist = {%zu},", SelfMeasCaseName<T>::kList, m_list.tests.size());
        args.Append(" vector<int> appboards_vec = {");
        for (size_t i = 0; i < boards.size(); ++i)
            args.AppendFormat(i ? ", %d" : "%d", boards[i]);
        args.Append("},");
    }
    ORVAN_LOG_SCOPE("setupAvgAdminAppBoards", args.c_str());
    for (const int board : boards) {
        int32_t block = 0;
        const int32_t read = g_io.getNumeric(board, CMD_BUFFER_BLOCK_SIZE, &block);
        // Here even a warning discards the block size. With 0, SamplesToSkip adds no blocks and
        // drops just the waiting samples and the pre-time.
        if (read != 0) {
            ORVAN_LOG_RESULT(read);
            block = 0;
        }
        // A rate that is no number counts as 0.
        double rate = 0.0;
        if (!ReadRate(board, rate))
            rate = 0.0;
        m_list.acqAdmin[board] = SelfMeasAcqAdmin{block, static_cast<float>(rate)};
    }
    return 0;
}

// Works in two passes: the rules of all cases are written first and the hardware is updated
// afterwards, so an update already finds the settings of the whole step. A failure marks just the
// case concerned, and the result is always 0.
template <class T>
int32_t SelfMeasExecutor<T>::setupHWforTestcases(const ptrvec& cases)
{
    const std::string function = std::string(SelfMeasCaseName<T>::kExecutor) + "::setupHWforTestcases";
    LogArgBuffer args;
    if (LogArgsWanted(LOG_DEVELOPER_DEBUG))
        args.AppendFormat(" HWChecksAITestList::hwctestptrvec_t tcvec = {%zu},", cases.size());
    ORVAN_LOG_SCOPE(function.c_str(), args.c_str());
    std::vector<hwupdateneeded_tag> kept(cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        T* test = cases[i];
        hwupdateneeded_tag flags;
        // The built-in rules go first, so an explicit rule for the same item has the last word.
        int32_t rc = ExecuteRules(test->board, test->channel, test->builtInRules, flags);
        if (!Failed(rc))
            rc = ExecuteRules(test->board, test->channel, test->explicitRules, flags);
        if (Failed(rc)) {
            ORVAN_LOG_RESULT(rc);
            test->SetState(SelfMeasTestTest::StateSetupError);
            continue;
        }
        kept[i] = flags;
    }
    for (size_t i = 0; i < cases.size(); ++i) {
        // Leaves out the cases whose rules failed above; their kept flags were never filled.
        if (!cases[i]->IsPending())
            continue;
        const int32_t rc = UpdateHWSettings(cases[i]->board, cases[i]->channel, kept[i]);
        if (Failed(rc)) {
            ORVAN_LOG_RESULT(rc);
            cases[i]->SetState(SelfMeasTestTest::StateSetupError);
        }
    }
    return 0;
}

// Collects the cases that can be measured together with the blueprint: at most one per channel, of
// the same check type and matching it. If channels 0, 1 and 2 each have two matching cases, one
// step takes three of them and the next step the rest. The blueprint itself is among the pending
// cases and so is normally taken too.
template <class T>
int32_t SelfMeasExecutor<T>::setupnextMeasTest(int board, T& blueprint, AVGDATAACQ* record)
{
    const std::string function = std::string(SelfMeasCaseName<T>::kExecutor) + "::setupnextMeasTest";
    LogArgBuffer args;
    if (LogArgsWanted(LOG_DEVELOPER_DEBUG)) {
        args.AppendFormat(" int boardno = %d,", board);
        args.AppendFormat(" testtype_t checkblueprint = {%d, %d, '%s'},", blueprint.channel, blueprint.checkType,
                          blueprint.rangeText.c_str());
        args.AppendFormat(" AVGDATAACQ DataAcq = {%d, %d},", record ? record->board : -1,
                          record ? record->bAPIBoard : 0);
    }
    ORVAN_LOG_SCOPE(function.c_str(), args.c_str());
    ptrvec taken;
    std::vector<int> channels;
    for (T* test : m_list.GetPendingTestsOfBoard(board)) {
        if (!blueprint.IsMeas())
            break;
        if (std::find(channels.begin(), channels.end(), test->channel) != channels.end())
            continue;
        if (test->checkType != blueprint.checkType || !test->MatchesBlueprint(blueprint))
            continue;
        channels.push_back(test->channel);
        taken.push_back(test);
    }
    // The order matters: the hardware has to be set before the reference is read back, and the
    // waiting samples are counted last, so that those taken under the old settings are skipped.
    ORVAN_LOG_RESULT(setupHWforTestcases(taken));
    ORVAN_LOG_RESULT(RetrieveDynamicTestcaseData(taken));
    ORVAN_LOG_RESULT(SetupAvgAcqAdminData(taken, record && record->bAPIBoard != 0, record));
    // Cases that failed on the way are no longer pending and keep their error. Only running cases
    // receive a value in DistributeAveragedData.
    for (T* test : taken)
        if (test->IsPending())
            test->SetState(SelfMeasTestTest::StateRunning);
    return 0;
}

// Fills the record for the next averaging in two passes: first each channel's place in the scan,
// then the number of samples to skip and to average. A case that fails either pass becomes a setup
// error and its channel is taken out of the acquisition entries.
template <class T>
int32_t SelfMeasExecutor<T>::SetupAvgAcqAdminData(const ptrvec& cases, bool apiBoard, AVGDATAACQ* record)
{
    if (!record)
        return ERR_INTERNAL_ERROR;
    record->bAPIBoard = apiBoard ? 1 : 0;
    // Only the acquisition entries are emptied. Averages of channels not in this step remain in
    // the record and are passed over later, since those channels have no running case.
    record->acqEntries.clear();
    for (T* test : cases) {
        const std::string name = "AI" + std::to_string(test->channel);
        record->avgEntries[name] = AvgEntry{test->board, test->channel, 0, 0.0, 0.0, false, nullptr};
        AvgAcqChannelEntry& entry = record->acqEntries[name];
        entry = AvgAcqChannelEntry{};
        ScanDescriptorEntry scanEntry;
        int32_t scanSize = 0;
        if (g_io.scanEntry(record->board, name, scanEntry, scanSize)) {
            SetAvgAcqChannelEntry(entry, test->channel, scanSize, scanEntry);
        } else {
            LogCode("SetupAvgAcqAdminData", WARNING_CHANNEL_NOT_AVAILABLE);
            test->SetState(SelfMeasTestTest::StateSetupError);
            record->acqEntries.erase(name);
        }
    }
    // A board whose acquisition data is missing measures nothing.
    const auto admin = m_list.acqAdmin.find(record->board);
    for (T* test : cases) {
        const std::string name = "AI" + std::to_string(test->channel);
        int32_t available = 0;
        if (!record->acqEntries.count(name))
            continue;
        // Samples already in the buffer may date from before the new settings, so their number
        // goes into the skip count.
        if (Failed(g_io.getNumeric(test->board, CMD_BUFFER_AVAIL_NO_SAMPLE, &available)) ||
            admin == m_list.acqAdmin.end()) {
            test->SetState(SelfMeasTestTest::StateSetupError);
            record->acqEntries.erase(name);
            continue;
        }
        const double rate = admin->second.sampleRate;
        AvgAcqChannelEntry& entry = record->acqEntries[name];
        entry.samplesToSkip = SamplesToSkip(available, admin->second.blockSize, test->preTime, rate);
        entry.samplesToAverage = SamplesToAverage(test->measTime, rate);
        entry.samplesSkipped = 0;
        entry.samplesAveraged = 0;
    }
    return 0;
}

// Hands each channel's mean to its running case, in the unit of the channel's range. The same
// value also becomes the offset of the channel's first pending gain case of the same range, so an
// offset case for 10 V serves the 10 V gain case that follows it.
template <class T>
int32_t SelfMeasExecutor<T>::DistributeAveragedData(AVGDATAACQ& record, bool offsetCasesOnly)
{
    for (const auto& [name, average] : record.avgEntries) {
        const Scalar value(static_cast<float>(average.mean), g_io.channelUnit(average.board, average.channel));
        const ptrvec running = m_list.GetRunningTestsOfChannel(average.board, average.channel);
        // No running case means the average belongs to an earlier step or its case failed in the
        // setup.
        if (running.empty())
            continue;
        T* measured = running.front();
        measured->SetMeasValue(value);
        // With this switch, only a measured offset (check type 2) is passed on as an offset;
        // otherwise any measured case of the range is.
        if (offsetCasesOnly && measured->checkType != 2)
            continue;
        for (T* pending : m_list.GetPendingTestsOfChannel(average.board, average.channel))
            if (pending->operation == 1 && pending->checkType == 1 && pending->range.IsConvertibleTo(measured->range.Unit) &&
                pending->range == measured->range) {
                pending->SetOffsetValue(value);
                break;
            }
    }
    return 0;
}

// The callback holds a bare pointer to the executor, which therefore has to outlive its
// registration in the board's record.
template <class T>
BackgroundProcFunc SelfMeasExecutor<T>::processingCallback()
{
    return [this](int32_t n, AVGDATAACQ* p, const BackgroundAcqFunc& a, const BackgroundErrorFunc& e) {
        return ProcessingFunc(n, p, a, e);
    };
}

// Replaces the list of boards this one has to wait for. ProcessingFunc keeps the board going until
// the list is empty. Without a board object nothing happens.
template <class T>
void SelfMeasExecutor<T>::SetPartners(int board, const std::vector<int>& partners)
{
    if (OrvanBoard* object = BoardOf(board))
        object->updateBackgroundRecord([&](BackgroundRecord& r) { r.vOtherBoards = partners; });
}

// Empties the record and enters ProcessingFunc with -1, which means that nothing was measured yet:
// it skips the distribution and goes straight to setting up the first cases. Errors lead to the
// executor's own abnormalTermination.
template <class T>
void SelfMeasExecutor<T>::RegisterFirstStep(int board, bool apiBoard)
{
    AVGDATAACQ& record = GetAvgDataAcq(board);
    record.acqEntries.clear();
    record.avgEntries.clear();
    record.bAPIBoard = apiBoard ? 1 : 0;
    LogCode(m_name, ProcessingFunc(-1, &record, BackgroundAvgAcq_v2, [this](int b) { abnormalTermination(b); }));
}

// The step function of a run. It stores the averages, then either sets up the next cases and
// registers itself again, or closes the board. A finished board may be called again while it has
// partners, so each closing action has its own guard. All paths return 0; failures show in the
// states and the log.
template <class T>
int32_t SelfMeasExecutor<T>::ProcessingFunc(int32_t processed, AVGDATAACQ* record, const BackgroundAcqFunc& acquisition,
                                            const BackgroundErrorFunc& error)
{
    ORVAN_LOG_SCOPE("HWTestAIProcessingFunc", "");
    if (!record)
        return 0;
    const int board = record->board;
    OrvanBoard* object = BoardOf(board);
    if (processed > 0)
        LogCode("HWTestAIProcessingFunc", DistributeAveragedData(*record, distributeOffsetsFromOffsetCasesOnly()));
    const ptrvec next = m_list.GetFirstPendingTest(board, 1);
    if (!next.empty()) {
        setupnextMeasTest(board, *next.front(), record);
        // All callbacks are set again in one update, together with the record the next averaging
        // fills.
        if (object)
            object->updateBackgroundRecord([&](BackgroundRecord& r) {
                r.fAcquisition = acquisition;
                r.fProcessing = processingCallback();
                r.fError = error;
                r.endCode = 0;
                r.pDataAcq = record;
            });
        return 0;
    }
    // The insert tells whether this is the board's first call without pending cases; only then do
    // the computed cases run, as they need all measured values.
    const bool firstTime = m_finished.insert(board).second;
    if (firstTime) {
        LogCode("performcalctests", performcalctests(board));
        Log("HWTestAIProcessingFunc", "All Tests run for Board " + std::to_string(board));
    }
    // A board that others still depend on keeps its callbacks and its acquisition, so it goes on
    // driving the run. A missing board object counts as having no partners.
    const bool noPartners = !object || object->getBackgroundRecord().vOtherBoards.empty();
    if (noPartners && object)
        object->updateBackgroundRecord([](BackgroundRecord& r) {
            r.fAcquisition = nullptr;
            r.fProcessing = nullptr;
        });
    // The run started this board itself, so it also has to stop it. The configuration is put back
    // only after the stop succeeded, and m_restored keeps that from happening twice.
    if (record->bAPIBoard) {
        if (noPartners && !m_restored.count(board)) {
            const int32_t rc = g_io.setNumeric(board, CMD_STOP_ACQUISITION, 0);
            if (!Failed(rc)) {
                m_restored.insert(board);
                LogCode(m_name, restoreBoard(board));
            } else {
                Log(m_name, "Unable to stop Board " + std::to_string(board));
            }
        }
        // Signs the finished board off from the board that waits for it. If board 0 waits for 1
        // and 2, the end of 1 leaves {2} and the end of 2 an empty list, and the next call of
        // board 0 may then stop it.
        if (noPartners)
            for (int b = 0; b < 128 && IsBoardRecordIndex(b); ++b) {
                OrvanBoard* other = BoardOf(b);
                // Boards are numbered without gaps, so the first missing one ends the search.
                if (!other)
                    break;
                bool removed = false;
                other->updateBackgroundRecord([&](BackgroundRecord& r) {
                    const auto found = std::find(r.vOtherBoards.begin(), r.vOtherBoards.end(), board);
                    if (found != r.vOtherBoards.end()) {
                        r.vOtherBoards.erase(found);
                        removed = true;
                    }
                });
                if (removed)
                    break;
            }
    } else if (!m_restored.count(board)) {
        // A board not started by the run is left acquiring. Only its configuration is put back,
        // without waiting for partners.
        m_restored.insert(board);
        LogCode(m_name, restoreBoard(board));
    }
    // The results of a board are written once per run, however often a
    // finished board is called again while others depend on it.
    if (firstTime)
        LogCode(m_name, writeBoardResults(board));
    return 0;
}

// Ends a run early: stops the partners and, if asked, the board itself, puts the board's
// configuration back and closes the open cases. Marking the board as restored keeps a later
// ProcessingFunc call from restoring it again.
template <class T>
void SelfMeasExecutor<T>::Terminate(int board, bool stopSelf)
{
    Log("AbnormalBackgroundTermination", "Abnormal Termination called");
    OrvanBoard* object = BoardOf(board);
    std::vector<int> partners;
    // Copied up front, since the list in the record is cleared below and the partners are needed
    // once more for closing their cases.
    if (object)
        partners = object->getBackgroundRecord().vOtherBoards;
    for (const int partner : partners)
        LogCode("AbnormalBackgroundTermination", g_io.setNumeric(partner, CMD_STOP_ACQUISITION, 0));
    if (stopSelf)
        LogCode("AbnormalBackgroundTermination", g_io.setNumeric(board, CMD_STOP_ACQUISITION, 0));
    LogCode("AbnormalBackgroundTermination", restoreBoard(board));
    m_restored.insert(board);
    if (object)
        object->updateBackgroundRecord([](BackgroundRecord& r) {
            r.vOtherBoards.clear();
            r.fAcquisition = nullptr;
        });
    // The cases the run left unfinished would refuse every later run.
    std::vector<int> boards = partners;
    boards.push_back(board);
    for (T* test : m_list.GetTestsOfBoard(boards))
        if (test->state < SelfMeasTestTest::StateTrue)
            test->SetState(SelfMeasTestTest::StateSetupError);
}

// Estimates how long the pump should need. Boards run side by side, so the longest board counts
// and not the sum.
template <class T>
uint64_t SelfMeasExecutor<T>::ExpectedRunMs(const std::vector<int>& boards)
{
    // Every step waits two blocks and its pre-time, then averages.
    uint64_t longest = 0;
    for (const int board : boards) {
        const auto admin = m_list.acqAdmin.find(board);
        // A board without recorded data or with rate 0 adds no block time, which also avoids a
        // division by zero.
        const double blockMs = admin != m_list.acqAdmin.end() && admin->second.sampleRate > 0.0f
                                   ? admin->second.blockSize * 1000.0 / admin->second.sampleRate
                                   : 0.0;
        double total = 0.0;
        // With blocks of 2000 samples at 100000 per second, a pre-time of 20 ms and a measuring
        // time of 100 ms, a case adds 2 * 20 + 20 + 100 = 160 ms. Cases on different channels that
        // share a step are counted one by one, so the estimate tends to be high.
        for (const T* test : m_list.GetTestsOfBoard(board))
            if (test->IsMeas())
                total += 2.0 * blockMs + Milliseconds(test->preTime) + Milliseconds(test->measTime);
        longest = std::max<uint64_t>(longest, static_cast<uint64_t>(std::max(total, 0.0)));
    }
    return longest;
}

// Names that appear in the log as function and argument texts; the code makes no decision on them.
const char* const SelfMeasCaseName<HWChecksAITestTest>::kExecutor = "SelfMeasExecutor<class HWChecksAITestTest>";
const char* const SelfMeasCaseName<HWChecksAITestTest>::kList = "HWChecksAITestList";
const char* const SelfMeasCaseName<ModeChecksAITestTest>::kExecutor = "SelfMeasExecutor<class ModeChecksAITestTest>";
const char* const SelfMeasCaseName<ModeChecksAITestTest>::kList = "ModeChecksAITestList";

// The template's method bodies are in this source, so a further case type needs its own
// instantiation here and its own SelfMeasCaseName texts, or the link fails.
template class SelfMeasExecutor<HWChecksAITestTest>;
template class SelfMeasExecutor<ModeChecksAITestTest>;
