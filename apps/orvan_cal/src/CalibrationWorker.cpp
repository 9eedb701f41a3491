/*
 * Drives the calibration loop: run() fetches a command from the task, execute() passes it to the
 * executor, and record() logs and answers it and decides whether the loop goes on. The executor
 * and the task have to be set before the thread starts and may be cleared only after it has ended.
 * An exception from any of these steps ends the loop, and the task is still closed afterwards.
 */
#include "CalibrationWorker.h"

#include "CalLog.h"
#include "CalTask.h"
#include "CommunicationLog.h"
#include "IfOrvanCalCommandExecutor.h"
#include <chrono>
#include <stdexcept>
#include <thread>
#include <type_traits>
#include <utility>

namespace orvan_cal {

CalibrationWorker::CalibrationWorker(std::shared_ptr<logging::LogBuffer> log, ErrorTextFunction toError)
    : QObject(nullptr),
      uni::Thread("CalibrationWorker", true),
      m_log(std::move(log)),
      m_responses(std::make_shared<ResponseVisitor>(std::move(toError)))
{
}

CalibrationWorker::~CalibrationWorker()
{
    // Comes first because run() uses the members released below. It cannot be left to the base
    // class: by then they are destroyed and requestStop() no longer dispatches to this class.
    stop();
    m_task.reset();
    m_responses.reset();
    m_log.reset();
}

void CalibrationWorker::clearTask()
{
    // The executor is not owned, so it is only forgotten. A run started without a new one ends at
    // the check in run().
    m_executor = nullptr;
    m_task.reset();
}

void CalibrationWorker::requestStop()
{
    // There is no executor before setExecutor() or after clearTask(), and a stop can still come
    // then, for instance from the destructor.
    if (m_executor)
        m_executor->interruptWait();
}

CommandResult CalibrationWorker::execute(const CalCommand& command)
{
    CommandResult result;
    // Needs a non-null executor; run() checks that once before its loop.
    auto& x = *m_executor;
    std::visit(
        [&](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            // The branches must be if constexpr: each names fields that only its own alternative
            // has, so a plain if would not compile.
            if constexpr (std::is_same_v<T, SimpleCommand>)
                result.code = x.executeText(v.kind, result.text);
            else if constexpr (std::is_same_v<T, CommandArg1>)
                result.code = x.executeWait(v.kind, v.arg, result.text);
            else if constexpr (std::is_same_v<T, OrvanSetIntCommand<int32_t>>)
                result.code = x.executeSetInt32(v.kind, static_cast<uint32_t>(v.board),
                                                static_cast<uint32_t>(v.commandId), v.value);
            else if constexpr (std::is_same_v<T, OrvanSetIntCommand<int64_t>>)
                result.code = x.executeSetInt64(v.kind, static_cast<uint32_t>(v.board),
                                                static_cast<uint32_t>(v.commandId), v.value);
            else if constexpr (std::is_same_v<T, OrvanGetIntCommand<int32_t>>)
                result.code = x.executeGetInt32(v.kind, static_cast<uint32_t>(v.board),
                                                static_cast<uint32_t>(v.commandId), result.text);
            else if constexpr (std::is_same_v<T, OrvanGetIntCommand<int64_t>>)
                result.code = x.executeGetInt64(v.kind, static_cast<uint32_t>(v.board),
                                                static_cast<uint32_t>(v.commandId), result.text);
            else if constexpr (std::is_same_v<T, OrvanSetStrCommand>)
                result.code = x.executeSetString(v.kind, v.target, v.item, v.value);
            else if constexpr (std::is_same_v<T, OrvanGetStrCommand>)
                result.code = x.executeGetString(v.kind, v.target, v.item, v.value, result.text);
            // NoCommand, EmptyLine, Comment, UnknownCommand: code 0, no text.
        },
        command.value);
    return result;
}

bool CalibrationWorker::record(const CalCommand& command, const CommandResult& result)
{
    // -2 has no response line: the end of a script leaves no entries.
    if (result.code == -2)
        return false;
    const auto& value = command.value;
    if (std::holds_alternative<Comment>(value)) {
        // Comments are logged but get no response line.
        m_log->add(logging::kCalComment, command.line);
    } else if (std::holds_alternative<UnknownCommand>(value)) {
        m_log->add(logging::kCalCommand, command.line);
        // execute() leaves code 0 for an unknown command, so the failure code -1 is put in here
        // instead of passing its result on.
        const std::string response = m_responses->respond(command, CommandResult{-1, ""});
        m_task->respond(response);
        m_log->add(logging::kError, response);
        // NoCommand and EmptyLine match no branch: nothing is logged or answered, and the loop
        // goes on.
        return true;
    } else if (!std::holds_alternative<NoCommand>(value) && !std::holds_alternative<EmptyLine>(value)) {
        m_log->add(logging::kCalCommand, command.line);
        const std::string response = m_responses->respond(command, result);
        UNI_LOG(CAL_LOG, UNI_LOG_INFO) << response;
        m_task->respond(response);
        m_log->add(logging::kCalResult, response);
    }
    return true;
}

void CalibrationWorker::run()
{
    emit started();
    UNI_LOG(CAL_LOG, UNI_LOG_INFO) << "ORVAN_CAL listener started";
    m_log->add(logging::kStatus, "ORVAN_CAL listener started");
    try {
        // Thrown inside the try, so that a missing task or executor is logged as "Unknown task
        // error" and stopped() is still emitted.
        if (!m_task || !m_executor)
            throw std::logic_error("no task or executor");
        // The state is looked at only between commands; a long wait inside execute() is cut short
        // through requestStop().
        while (getState() == Running) {
            // Placed before the fetch, so the continue below also passes through it and a task
            // that returns at once with nothing does not keep a core busy.
            std::this_thread::sleep_for(std::chrono::milliseconds(kPassPauseMs));
            const auto command = m_task->nextCommand();
            if (!command)
                continue;
            const CommandResult result = execute(*command);
            if (!record(*command, result))
                break;
        }
    } catch (const CalTaskError& e) {
        m_log->add(logging::kStatus, e.what());
    } catch (...) {
        m_log->add(logging::kStatus, "Unknown task error");
    }
    // The task can be null here, since the check in the try also ends up at this point.
    if (m_task)
        m_task->close();
    UNI_LOG(CAL_LOG, UNI_LOG_INFO) << "ORVAN_CAL listener stopped";
    m_log->add(logging::kStatus, "ORVAN_CAL listener stopped");
    // Emitted last, when the task is closed and the final log entry is written.
    emit stopped();
}

} // namespace orvan_cal
