#include "OrvanCalApplication.h"

// The program's start-up: the one place that builds the window and joins it
// to the application object.

#include "CalLog.h"
#include "CalSettingsFile.h"
#include "CalibrationWorker.h"
#include "CommunicationLog.h"
#include "ConsoleControl.h"
#include "MainWindow.h"
#include "OrvanAccess.h"
#include "OrvanCalApplicationData.h"
#include "crash_monitor.h"

#include <QDir>
#include <QTimer>

#include <iostream>

namespace {

void logInfo(const std::string& text) { UNI_LOG(CAL_LOG, UNI_LOG_INFO) << text; }
void logError(const std::string& text) { UNI_LOG(CAL_LOG, UNI_LOG_ERROR) << text; }

} // namespace

int OrvanCalApplication::run(int argc, char** argv)
{
    const int started = startUp(argc, argv);
    if (started != 0)
        return started;
    return m_application.exec();
}

int OrvanCalApplication::startUp(int argc, char** argv)
{
    // Records go nowhere until a per-run log file is opened.
    uni::log::init();
    logInfo("Application start");
    FolderTable folders;
    initFolders(folders);
    if (m_crashReportingOn) {
        crash_monitor::install("%COMMON_DOCUMENTS%/Vantelis/ORVAN_CAL");
        crash_monitor::addFile("ORVANCAL.log", "Application Log File");
    }
    m_data = new OrvanCalApplicationData(this);
    m_data->setFolders(folders);
    m_settingsFile = std::make_unique<CalSettingsFile>(QDir(folders["CalServerPath"]).filePath("settings.ini"));
    m_settings = m_settingsFile->settings();
    if (!evaluateCommandLine(argc, argv))
        return -1;
    // The command line's values are stored at once.
    m_settingsFile->publish();

    // The window takes the log buffer and follows this object's signals
    // from here on: the settings' log visibility, the device side's error.
    m_logBuffer = std::make_shared<orvan_cal::logging::LogBuffer>();
    m_mainWindow = std::make_shared<MainWindow>(this, m_data);
    if (m_readSettingsFile)
        readSettings();
    m_worker = std::make_shared<orvan_cal::CalibrationWorker>(m_logBuffer, [this](uint32_t code) {
        return m_access ? m_access->toError(code) : std::string("Api not loaded");
    });
    // The loop's end reaches this object on its own thread, with the number
    // of the loop that ended: a stale end must not touch a newer loop.
    connect(
        m_worker.get(), &orvan_cal::CalibrationWorker::stopped, this,
        [this] {
            const unsigned run = m_workerRun.load();
            QMetaObject::invokeMethod(this, [this, run] { workerStopped(run); }, Qt::QueuedConnection);
        },
        Qt::DirectConnection);
    m_reopenTimer = new QTimer(this);
    m_reopenTimer->setInterval(kReopenIntervalMs);
    connect(m_reopenTimer, &QTimer::timeout, this, &OrvanCalApplication::reopenLine);
    if (m_settings->value("KeepConsole", false).toBool())
        logInfo("KeepConsole: no console to release");
    startDeviceSide();
    if (!m_mainWindow->initCalServer()) {
        logError("ORVAN_CAL initialization failed...");
        return -1;
    }
    connect(m_mainWindow.get(), &MainWindow::quitApplication, this, &OrvanCalApplication::quitApplication);

    if (!m_commandLineMode) {
        m_mainWindow->show();
        return 0;
    }
    MainWindow* window = m_mainWindow.get();
    if (installConsoleControlHandler(window, [window] { window->consoleShutdown(); }) != 0) {
        logInfo("Installation of Ctrl-C handler failed");
        return -1;
    }
    logInfo("Ctrl-C handler installed successfully");
    logInfo("Autostarting ORVAN_CAL");
    if (!startStopServer(true)) {
        // Without a port the server would idle for ever.
        std::cout << "Could not open serial port " << m_data->portName().toStdString() << std::endl;
        quitApplication();
        return 1;
    }
    logInfo("ORVAN_CAL autostarted successfully");
    return 0;
}
