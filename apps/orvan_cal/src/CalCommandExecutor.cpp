/*
 * Runs one parsed command and yields a result code and, for reads, a reply text. Each execute
 * method first checks the kind and answers -1 for one it does not serve. 32-bit sets,
 * struct-string sets and struct-string reads then pass a pre-hook that may serve them from the
 * measurement; when the hook returns false, the command goes on to OrvanAccess. The 64-bit, 32-bit
 * read and XML commands have no hook. A wait blocks the calling thread until its time is over or
 * another thread calls interruptWait.
 */
#include "CalCommandExecutor.h"

#include "CalCommand.h"
#include "CalLog.h"
#include "CalTargets.h"
#include "OrvanAccess.h"
#include "OrvanCalMeasurement.h"
#include "vtpxi_api.h"

#include <array>
#include <strings.h>

namespace {

// Ignores case, so "filter_points" matches "FILTER_POINTS". Result items do not go through here:
// "act" is no result item and ends up at the device API.
bool sameText(const std::string& a, const char* b) { return strcasecmp(a.c_str(), b) == 0; }

// The measurement's result items, compared exactly.
bool isResultItem(const std::string& item)
{
    static const std::array<const char*, 12> kItems = {"ACT",  "MIN",   "MAX", "AVG",        "AVG2", "ACRMS",
                                                       "RMS",  "PHASE", "DIFF_FIRST", "DIFF", "TRIG", "FILT"};
    for (const char* name : kItems)
        if (item == name)
            return true;
    return false;
}

} // namespace

CalCommandExecutor::CalCommandExecutor(std::shared_ptr<OrvanAccess> access,
                                       std::shared_ptr<OrvanCalMeasurement> measurement,
                                       std::function<CalVersions()> versions)
    : m_access(std::move(access)), m_measurement(std::move(measurement)), m_versions(std::move(versions))
{
}

void CalCommandExecutor::setSleeper(Sleeper sleeper) { m_sleep = std::move(sleeper); }

// Without a version source the version commands still succeed, with an empty reply. The end of a
// script answers -2 so that the caller can tell it from -1, a kind not served here; both leave
// reply untouched.
int CalCommandExecutor::executeText(int kind, std::string& reply)
{
    switch (kind) {
    case commands::VersionCalServer:
        reply = m_versions ? m_versions().server : std::string();
        return 0;
    case commands::VersionApi:
        reply = m_versions ? m_versions().api : std::string();
        return 0;
    case commands::EndOfScript:
        return -2;
    default:
        return -1;
    }
}

int CalCommandExecutor::executeWait(int kind, int milliseconds, std::string&)
{
    if (kind != commands::MsWait)
        return -1;
    // A zero or negative time succeeds at once, without the sleeper or the lock.
    if (milliseconds <= 0)
        return 0;
    const std::chrono::milliseconds span(milliseconds);
    if (m_sleep) {
        m_sleep(span);
        return 0;
    }
    std::unique_lock lock(m_waitMutex);
    // The wait ends when the counter differs from the value seen here. With 3 seen, interruptWait
    // makes it 4 and the wait returns early; a spurious wakeup still finds 3 and sleeps on for the
    // rest of the span. Testing for a difference also holds when the unsigned counter wraps to 0.
    const unsigned seen = m_interrupts;
    m_waitWake.wait_for(lock, span, [&] { return m_interrupts != seen; });
    return 0;
}

void CalCommandExecutor::interruptWait()
{
    {
        // The counter changes under the mutex; otherwise the change could fall between a waiter's
        // test and its sleep, and the wakeup would be lost.
        std::lock_guard lock(m_waitMutex);
        ++m_interrupts;
    }
    // Notified after the lock is released, so a woken thread can take the mutex at once.
    m_waitWake.notify_all();
}

// True means the command is finished and result holds its answer; false sends it on to the device
// API. afterAction is set only together with false, because it asks for a step after the device
// call.
bool CalCommandExecutor::preSetInt32(uint32_t board, uint32_t commandId, int32_t value, int& result,
                                     bool& afterAction)
{
    result = 0;
    afterAction = false;
    switch (commandId) {
    case VTPXI_CMD_START_ACQUISITION:
        // The measurement runs on the board of the last full update; the
        // start answers 0 whatever its outcome (its failures are logged).
        m_measurement->start(0);
        return true;
    case VTPXI_CMD_STOP_ACQUISITION:
        // Stops the measurement first and then returns false, so the device API receives the stop
        // command as well.
        m_measurement->stop();
        return false;
    case VTPXI_CMD_UPDATE_PARAM_ALL:
        // The board must be set before setup, which prepares the measurement for it.
        m_measurement->setBoard(static_cast<int>(board));
        m_measurement->setup();
        return true;
    case VTPXI_CMD_UPDATE_PARAM_CHN_ALL:
    case VTPXI_CMD_UPDATE_PARAM_AI:
    case VTPXI_CMD_UPDATE_PARAM_CNT:
    case VTPXI_CMD_UPDATE_PARAM_DI:
    case VTPXI_CMD_UPDATE_PARAM_BOARD_CNT:
        afterAction = true;
        return false;
    case kDriverLoad:
        // The measurement has to stop before the device API is restarted beneath it. The answer
        // stays 0.
        m_measurement->stop();
        m_access->restartSystem();
        return true;
    case kAverageBlockCount:
        result = m_measurement->setAverageBlockCount(value);
        return true;
    case kFilterPoints:
        result = m_measurement->setFilterPoints(value);
        return true;
    case kFilterTrigger:
        // This command carries whole numbers only; a trigger such as 0.5 needs the string item
        // FILTER_TRIGGER.
        result = m_measurement->setFilterTrigger(static_cast<double>(value));
        return true;
    default:
        return false;
    }
}

int CalCommandExecutor::executeSetInt32(int kind, uint32_t board, uint32_t commandId, int32_t value)
{
    if (kind != commands::SetParamI32)
        return -1;
    int result = 0;
    bool afterAction = false;
    // For VTPXI_CMD_UPDATE_PARAM_AI the hook returns false with afterAction set: the device call
    // runs first and gives the result, then channelsChanged tells the measurement. For
    // kFilterPoints the hook returns true, and neither step runs.
    if (!preSetInt32(board, commandId, value, result, afterAction))
        result = m_access->setParam_i32(board, commandId, value);
    if (afterAction)
        m_measurement->channelsChanged(static_cast<int>(commandId), value);
    return result;
}

int CalCommandExecutor::executeSetInt64(int kind, uint32_t board, uint32_t commandId, int64_t value)
{
    if (kind != commands::SetParamI64)
        return -1;
    return m_access->setParam_i64(board, commandId, value);
}

int CalCommandExecutor::executeGetInt32(int kind, uint32_t board, uint32_t commandId, std::string& reply)
{
    // Starts at 0, so a kind not served here replies "0" along with -1.
    int32_t value = 0;
    const int result = kind == commands::GetParamI32 ? m_access->getParam_i32(board, commandId, value) : -1;
    reply = std::to_string(value);
    return result;
}

int CalCommandExecutor::executeGetInt64(int kind, uint32_t board, uint32_t commandId, std::string& reply)
{
    int64_t value = 0;
    const int result = kind == commands::GetParamI64 ? m_access->getParam_i64(board, commandId, value) : -1;
    reply = std::to_string(value);
    return result;
}

bool CalCommandExecutor::preSetString(const std::string& target, const std::string& item, const std::string& value,
                                      int& result)
{
    if (sameText(item, "INTERNALTEST")) {
        // "BoardID2/AI0" selects board 2; a target without a number selects board 0.
        const int board = boardIndexFromTarget(target);
        m_measurement->setBoard(board);
        result = m_measurement->runInternalTest(board, value);
        return true;
    }
    if (sameText(item, "CalibrationHardwareCheck")) {
        // Cleared before the new check starts, so that GETHWCHECK does not answer from an earlier
        // one. The device API knows the check under the item name "HardwareCheck".
        m_measurement->getCheckResults()->clear();
        result = m_access->setParamStruct_Str(target, "HardwareCheck", value);
        return true;
    }
    if (sameText(item, "AVG_BLOCK_COUNT")) {
        // The text's leading number counts: "12abc" sets 12, and a text without a number passes 0
        // on.
        result = m_measurement->setAverageBlockCount(leadingInt(value));
        return true;
    }
    if (sameText(item, "FILTER_POINTS")) {
        result = m_measurement->setFilterPoints(leadingInt(value));
        return true;
    }
    if (sameText(item, "FILTER_TRIGGER")) {
        result = m_measurement->setFilterTrigger(leadingDouble(value));
        return true;
    }
    return false;
}

int CalCommandExecutor::executeSetString(int kind, const std::string& target, const std::string& item,
                                         const std::string& value)
{
    if (kind == commands::SetParamStructStr) {
        int result = 0;
        if (preSetString(target, item, value, result))
            return result;
        return m_access->setParamStruct_Str(target, item, value);
    }
    if (kind == commands::SetParamXmlStr)
        return m_access->setParamXML_Str(target, item, value);
    return -1;
}

bool CalCommandExecutor::preGetString(const std::string& target, const std::string& item, std::string& buffer,
                                      int& result)
{
    if (isResultItem(item)) {
        const std::shared_ptr<MeasResults> results = m_measurement->getMeasResults();
        // Without results the buffer keeps the command's input text, which executeGetString then
        // returns as the reply beside the error code.
        if (!results->resultsAvailable()) {
            UNI_LOG(CAL_LOG, UNI_LOG_INFO) << "ERR_DAQ_NOT_STARTED";
            result = VTPXI_ERR_DAQ_NOT_STARTED;
            return true;
        }
        // Only the channel part of the target is used: "BoardID2/AI0" reads "AI0" from the current
        // measurement, whatever the board part says.
        const std::string channel = subItemFromTarget(target);
        buffer = item == "FILT" ? results->getFilteredValues(channel) : results->getResult(channel, item);
        result = 0;
        return true;
    }
    if (sameText(item, "CalibrationHardwareCheck")) {
        result = m_access->getParamStruct_Str(target, "HardwareCheck", buffer);
        // The device's text is parsed only after a successful read; the caller then gets "True" or
        // "False" in its place.
        if (result == 0)
            buffer = m_measurement->getCheckResults()->parse(buffer) ? "True" : "False";
        return true;
    }
    if (sameText(item, "GETHWCHECK")) {
        // A target with only a board part, such as "BoardID2", reads the entry "BrdName".
        std::string key = subItemFromTarget(target);
        if (key.empty())
            key = "BrdName";
        buffer = m_measurement->getCheckResults()->get(key);
        result = 0;
        return true;
    }
    return false;
}

int CalCommandExecutor::executeGetString(int kind, const std::string& target, const std::string& item,
                                         const std::string& value, std::string& reply)
{
    // Input and output share this buffer, as the device reads take it by reference. For a kind not
    // served here the reply is therefore the input text, with -1.
    std::string buffer = value;
    int result = -1;
    if (kind == commands::GetParamStructStr) {
        if (!preGetString(target, item, buffer, result))
            result = m_access->getParamStruct_Str(target, item, buffer);
    } else if (kind == commands::GetParamXmlStr) {
        result = m_access->getParamXML_Str(target, item, buffer);
    }
    reply = buffer;
    return result;
}
