#pragma once
// The calibration server's command loop: on a thread of its own it takes
// one command at a time from the current task, executes it, answers it
// through the task and records both in the communication log and CAL_LOG.

#include "CalCommand.h"
#include "CommandResult.h"
#include "ResponseVisitor.h"
#include "uni_thread.h"

#include <QObject>

#include <memory>

namespace orvan_cal {

class IfCalTask;
class IfOrvanCalCommandExecutor;
namespace logging {
class LogBuffer;
}

class CalibrationWorker : public QObject, public uni::Thread {
    Q_OBJECT
public:
    // The pause at the start of every pass of the loop.
    static constexpr int kPassPauseMs = 10;

    // toError gives the device API's text of a result code for the
    // response lines. No thread runs yet.
    CalibrationWorker(std::shared_ptr<logging::LogBuffer> log, ErrorTextFunction toError);
    ~CalibrationWorker() override;

    // Only while the loop is not running.
    void setExecutor(IfOrvanCalCommandExecutor* executor) { m_executor = executor; }
    void setTask(std::shared_ptr<IfCalTask> task) { m_task = std::move(task); }
    // Forgets the executor and releases the task.
    void clearTask();

signals:
    // Emitted on the worker's thread when the loop begins and has ended.
    void started();
    void stopped();

protected:
    void run() override;
    // Wakes a wait of the executor now running, so a stop does not wait it
    // out.
    void requestStop() override;

private:
    CommandResult execute(const CalCommand& command);
    // Records and answers one executed command; false when the loop ends.
    bool record(const CalCommand& command, const CommandResult& result);

    std::shared_ptr<logging::LogBuffer> m_log;
    IfOrvanCalCommandExecutor* m_executor = nullptr;
    std::shared_ptr<IfCalTask> m_task;
    std::shared_ptr<ResponseVisitor> m_responses;
};

} // namespace orvan_cal
