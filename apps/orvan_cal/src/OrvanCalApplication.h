#pragma once
// The calibration server program: start-up (crash reporting, folders,
// settings.ini and command line, window, worker, device side), the serial
// server and the calibration mode, script files, the per-run log, and the
// shut-down. Executes the worker's commands by handing them to the one
// CalCommandExecutor.
//
// The window calls this object; this object tells the window through its
// signals and knows nothing of it. Only the start-up (OrvanCalStartUp.cpp)
// builds the window and joins the two.

#include "CalSettingsFile.h"
#include "IfOrvanCalCommandExecutor.h"

#include <QApplication>
#include <QObject>
#include <QSettings>

#include <atomic>
#include <ctime>
#include <functional>
#include <memory>
#include <string>

class CalCommandExecutor;
class MainWindow;
class QTimer;
class OrvanAccess;
class OrvanCalApplicationData;
class OrvanCalMeasurement;
namespace sp {
class SerialPortPosix;
}
namespace orvan_cal {
class CalibrationWorker;
class IfCalTask;
namespace logging {
class LogBuffer;
}
} // namespace orvan_cal

class OrvanCalApplication : public QObject, public orvan_cal::IfOrvanCalCommandExecutor {
    Q_OBJECT
    Q_INTERFACES(orvan_cal::IfOrvanCalCommandExecutor)
public:
    // The server's own version text.
    static const char* const kVersion;

    // argc must outlive the object (QApplication keeps it).
    OrvanCalApplication(int& argc, char** argv);
    ~OrvanCalApplication() override;

    // startUp, then the event loop; its result, or the start-up's failure
    // (-1; 1 when the command-line mode's server cannot open its port).
    int run(int argc, char** argv);
    // Steps 1-14 of the start-up without the event loop: 0, -1 or 1.
    int startUp(int argc, char** argv);

    bool startStopServer(bool start);
    bool startStopCalibration(bool start);
    // Throw ParseError.
    bool runScriptFile(const QString& path);
    bool checkScriptFile(const QString& path);

    OrvanAccess* access() const { return m_access.get(); }
    MainWindow* mainWindow() const { return m_mainWindow.get(); }
    // What the worker and the program write for the window's log view.
    std::shared_ptr<orvan_cal::logging::LogBuffer> logBuffer() const { return m_logBuffer; }
    OrvanCalApplicationData* data() const { return m_data; }
    orvan_cal::CalibrationWorker* worker() const { return m_worker.get(); }
    bool commandLineMode() const { return m_commandLineMode; }

    // How often the window-less server tries to open a lost line again.
    static constexpr int kReopenIntervalMs = 1000;

    // Opens a new per-run log file in folder; false for an empty folder.
    bool initLogging(const QString& folder);
    static bool stopLogging();
    // The clock of the per-run log's name (tests).
    void setClock(std::function<std::tm()> clock) { m_clock = std::move(clock); }

    int executeText(int kind, std::string& reply) override;
    int executeWait(int kind, int milliseconds, std::string& reply) override;
    int executeSetInt32(int kind, uint32_t board, uint32_t commandId, int32_t value) override;
    int executeSetInt64(int kind, uint32_t board, uint32_t commandId, int64_t value) override;
    int executeGetInt32(int kind, uint32_t board, uint32_t commandId, std::string& reply) override;
    int executeGetInt64(int kind, uint32_t board, uint32_t commandId, std::string& reply) override;
    int executeSetString(int kind, const std::string& target, const std::string& item,
                         const std::string& value) override;
    int executeGetString(int kind, const std::string& target, const std::string& item, const std::string& value,
                         std::string& reply) override;
    void interruptWait() override;

public slots:
    bool quitApplication();

signals:
    // The settings' "LogVisible", as read at start.
    void logVisibilityRead(bool visible);
    // An error the operator is to see in a box.
    void errorRaised(const QString& text);
    // The running mode ended without a stop from the window (a lost line,
    // the end of a script).
    void runningModeEnded();

private:
    enum class WorkerMode { None, Server, Script };

    // The station's port of the settings, opened; empty when it does not
    // open (logged by the port unless quiet).
    std::shared_ptr<sp::SerialPortPosix> openStationPort(bool quiet);
    // Starts the worker's loop on the task; mode says what it serves.
    void startWorker(std::shared_ptr<orvan_cal::IfCalTask> task, WorkerMode mode);
    // The worker's loop of the given run has ended, on its own or asked to.
    void workerStopped(unsigned run);
    // One attempt of the window-less server to open its lost line again.
    void reopenLine();
    bool evaluateCommandLine(int argc, char** argv);
    void readSettings();
    void startDeviceSide();
    // Stops the worker's loop and lets its task go.
    void stopWorker();
    void addStatus(const std::string& text);
    void addError(const std::string& text);

    // settings.ini: its private copy and the object that works on it.
    std::unique_ptr<CalSettingsFile> m_settingsFile;
    std::shared_ptr<QSettings> m_settings;
    QApplication m_application;
    OrvanCalApplicationData* m_data = nullptr;
    std::shared_ptr<MainWindow> m_mainWindow;
    std::shared_ptr<orvan_cal::logging::LogBuffer> m_logBuffer;
    std::shared_ptr<OrvanCalMeasurement> m_measurement;
    std::shared_ptr<OrvanAccess> m_access;
    std::shared_ptr<orvan_cal::CalibrationWorker> m_worker;
    std::unique_ptr<CalCommandExecutor> m_executor;
    bool m_crashReportingOn = true;
    bool m_readSettingsFile = true;
    bool m_commandLineMode = false;
    bool m_helpShown = false;
    // What the worker's current loop serves, None once a stop was asked
    // for; the number of the loop last started (read on the worker's
    // thread when the loop ends).
    WorkerMode m_workerMode = WorkerMode::None;
    std::atomic<unsigned> m_workerRun{0};
    // Runs while the window-less server waits for its lost line.
    QTimer* m_reopenTimer = nullptr;
    bool m_reopenFailureLogged = false;
    std::function<std::tm()> m_clock;
};
