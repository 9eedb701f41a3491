/*
 * Ties the calibration program together: command line, settings, device access, log file and one
 * worker thread that runs either the serial server or a script. The worker's task calls back into
 * the execute methods here, which pass each command to m_executor, built over the device access
 * and the measurement. m_workerMode and m_workerRun let workerStopped tell a loop that ended by
 * itself from one that was stopped or replaced. A server without a window that loses its line is
 * brought back by a timer. Shutdown stops whatever can call the device API before the API is
 * unloaded.
 */
#include "OrvanCalApplication.h"

#include "CalCommandExecutor.h"
#include "CalDialogs.h"
#include "CalLog.h"
#include "CalScriptFile.h"
#include "CalTask.h"
#include "CalibrationWorker.h"
#include "CommunicationLog.h"
#include "ConsoleControl.h"
#include "OrvanAccess.h"
#include "OrvanCalApplicationData.h"
#include "OrvanCalMeasurement.h"
#include "SerialPortPosix.h"
#include "crash_monitor.h"

#include <QDir>
#include <QTimer>

#include <boost/log/core.hpp>
#include <boost/program_options.hpp>

#include <iostream>
#include <sstream>

namespace po = boost::program_options;

const char* const OrvanCalApplication::kVersion = "2.5.48441 [c]";

namespace {

void logInfo(const std::string& text) { UNI_LOG(CAL_LOG, UNI_LOG_INFO) << text; }
void logError(const std::string& text) { UNI_LOG(CAL_LOG, UNI_LOG_ERROR) << text; }

// localtime_r fills the caller's own struct, so threads do not share a result as they would with
// localtime. This is the clock m_clock starts with, and initLogging names its files by it.
std::tm localNow()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local;
}

} // namespace

OrvanCalApplication::OrvanCalApplication(int& argc, char** argv) : m_application(argc, argv), m_clock(localNow)
{
    // Qt builds default settings and data locations from the application and organisation names,
    // so changing one of them moves those locations.
    QCoreApplication::setApplicationName("ORVANCAL");
    QCoreApplication::setOrganizationName("VANTELIS");
    QCoreApplication::setOrganizationDomain("vantelis.invalid");
    QGuiApplication::setApplicationDisplayName("ORVANCAL");
}

OrvanCalApplication::~OrvanCalApplication()
{
    removeConsoleControlHandler();
    if (m_crashReportingOn)
        crash_monitor::uninstall();
    // The worker first: its loop calls this object and the device API.
    if (m_worker)
        m_worker->stop();
    m_mainWindow.reset();
    // The executor's version callback reads m_data, so the worker, which runs commands through the
    // executor, has to be stopped before this point.
    delete m_data;
    m_data = nullptr;
    m_worker.reset();
    m_executor.reset();
    m_access.reset();
    m_measurement.reset();
    m_logBuffer.reset();
}

// Puts the options into m_settings, which must exist by now. readSettings has to run afterwards,
// or a port or baud rate given here would not reach m_data. Returns false only when the arguments
// cannot be parsed; a request for help prints the text and returns true.
bool OrvanCalApplication::evaluateCommandLine(int argc, char** argv)
{
    po::options_description description("ORVAN_CAL command line arguments");
    bool keepConsole = false;
    bool commandLine = false;
    // Its default is true, so the file is always read.
    bool readFile = true;
    description.add_options()("help,h", "Produces this help message")(
        "keep_console,k", po::bool_switch(&keepConsole)->default_value(false), "Keep console alive even if using GUI")(
        "command_line,c", po::bool_switch(&commandLine)->default_value(false),
        "Starts ORVAN_CAL in command line mode (no GUI)")(
        "skip_ini_file,i", po::bool_switch(&readFile)->default_value(true),
        "Skip reading parameters from settings.ini file")(
        "port_name,p", po::value<std::string>(), "Sets the desired communication port")(
        "baud_rate,b", po::value<int>(), "Sets the desired communication port speed");
    po::variables_map values;
    try {
        // Throws on an unknown option and on a value of the wrong type, such as a baud rate that
        // is not a number. Nothing has been written to the settings by then.
        po::store(po::command_line_parser(argc, argv)
                      .options(description)
                      .style(po::command_line_style::default_style | po::command_line_style::case_insensitive)
                      .run(),
                  values);
        // Only notify copies the parsed switches into the local bools, so they must not be read
        // before it.
        po::notify(values);
    } catch (const std::exception&) {
        std::cout << "Unknown command line argument\nPlease use ORVAN_CAL -h for a list of available arguments\n"
                  << std::flush;
        return false;
    }
    // Both switches are stored at every start, so one that is left out sets its stored value back
    // to false. Port and baud rate are stored only when given, and otherwise keep the value of an
    // earlier run.
    m_settings->setValue("KeepConsole", keepConsole);
    m_settings->setValue("CommandLineMode", commandLine);
    m_readSettingsFile = readFile;
    m_commandLineMode = commandLine;
    if (values.count("port_name"))
        m_settings->setValue("SerialPort", QString::fromStdString(values["port_name"].as<std::string>()));
    if (values.count("baud_rate"))
        m_settings->setValue("BaudRate", values["baud_rate"].as<int>());
    // Without a window every box's text goes to standard output instead.
    if (commandLine)
        setCalDialogs(std::make_shared<ConsoleDialogs>());
    if (values.count("help")) {
        std::ostringstream text;
        text << description;
        std::cout << text.str() << std::endl;
        // Printed already; command-line mode shows no box.
        if (!commandLine)
            calDialogs().message(nullptr, CalDialogs::Box::Information, "ORVANCAL",
                                 QString::fromStdString(text.str()));
    }
    return true;
}

void OrvanCalApplication::readSettings()
{
    // Writes the default once, so that the key is present in the settings from then on.
    if (!m_settings->contains("LogVisible"))
        m_settings->setValue("LogVisible", false);
    m_data->setPortName(m_settings->value("SerialPort", "COM1").toString());
    // The default stands in only for a missing key. A stored text that is not a number becomes 0,
    // not 115200.
    m_data->setBaudRate(static_cast<int>(m_settings->value("BaudRate", 115200u).toUInt()));
    // The signal is sent once, during the read, so a receiver has to be connected before.
    emit logVisibilityRead(m_settings->value("LogVisible", false).toBool());
}

// Builds access, measurement and executor even if the API then fails to start, so the execute
// methods always have an executor and commands are answered with an error code. m_data must exist
// already.
void OrvanCalApplication::startDeviceSide()
{
    m_access = std::make_shared<OrvanAccess>();
    m_measurement = std::make_shared<OrvanCalMeasurement>(m_access);
    // The callback reads the versions when it is called, not now: they are set only at the end of
    // this method.
    m_executor = std::make_unique<CalCommandExecutor>(m_access, m_measurement, [this] {
        const auto& v = m_data->versions();
        return CalVersions{v.server.toStdString(), v.api.toStdString(), v.driver.toStdString()};
    });
    if (m_access->initSystem(true) != 0) {
        logInfo("ERROR: Orvan system initialization failed");
        emit errorRaised("Orvan system initialization failed");
    } else {
        logInfo("Orvan system initialization successfull");
    }
    // After a failed start both texts simply stay empty, while the program's own version is still
    // set.
    std::string api, driver;
    m_access->getAPIVersion(api);
    m_access->getDriverVersion(driver);
    m_data->setVersions(kVersion, QString::fromStdString(api), QString::fromStdString(driver));
}

// Like addError, drops the text when there is no log buffer.
void OrvanCalApplication::addStatus(const std::string& text)
{
    if (m_logBuffer)
        m_logBuffer->add(orvan_cal::logging::kStatus, text);
}

void OrvanCalApplication::addError(const std::string& text)
{
    if (m_logBuffer)
        m_logBuffer->add(orvan_cal::logging::kError, text);
}

void OrvanCalApplication::stopWorker()
{
    if (!m_worker)
        return;
    // Set before the stop, so that workerStopped sees None for this ending and does not treat it
    // as a lost line.
    m_workerMode = WorkerMode::None;
    m_worker->stop();
    // The loop works on the task until it has ended, so the task is let go only after the stop.
    m_worker->clearTask();
}

// The worker must be in the Stopped state; the callers check this, since the task of a running
// loop must not change.
void OrvanCalApplication::startWorker(std::shared_ptr<orvan_cal::IfCalTask> task, WorkerMode mode)
{
    m_worker->setExecutor(this);
    m_worker->setTask(std::move(task));
    // Mode and run number are set before the start. A loop that ends at once would otherwise be
    // judged by the values of the run before it.
    m_workerMode = mode;
    ++m_workerRun;
    m_worker->start();
}

// Opens the port from m_data with 8-bit characters and returns null on failure. quiet keeps
// failures out of the log, for the attempt that is repeated every second.
std::shared_ptr<sp::SerialPortPosix> OrvanCalApplication::openStationPort(bool quiet)
{
    sp::SerialPortSettings settings;
    settings.baudRate = m_data->baudRate();
    settings.parity = 0;
    settings.characterSize = 8;
    settings.flowControl = 0;
    settings.stopBits = 0;
    auto serial = std::make_shared<sp::SerialPortPosix>(m_data->portName().toStdString(), settings);
    serial->setOpenFailuresLogged(!quiet);
    if (!serial->open())
        return nullptr;
    return serial;
}

// Handles a loop that ended without being asked to. If run 4 reports its end when run 5 has
// already started, the numbers differ and the report is dropped; without that check it would stop
// run 5.
void OrvanCalApplication::workerStopped(unsigned run)
{
    // A stop asked for here has done its work already, and the end of an
    // earlier loop says nothing about the one running now.
    if (run != m_workerRun.load() || m_workerMode == WorkerMode::None)
        return;
    // Copied first, because stopWorker sets the member to None.
    const WorkerMode mode = m_workerMode;
    // Joins the ended thread and lets the task go.
    stopWorker();
    if (mode == WorkerMode::Server && m_commandLineMode) {
        // Nobody can restart a server without a window: it waits for its
        // line to come back under the same name.
        const std::string text = "ORVAN_CAL lost the serial line " + m_data->portName().toStdString() +
                                 "; opening it again once a second";
        std::cout << text << std::endl;
        logInfo(text);
        addStatus(text);
        // Cleared for each new outage, so that its first failed attempt is logged again.
        m_reopenFailureLogged = false;
        m_reopenTimer->start();
        // Returns with the log still open and without runningModeEnded: the server counts as
        // running during the outage.
        return;
    }
    // The mode is over, as after a stop; the window shows it.
    stopLogging();
    // Reached by a script that has finished, in either mode, and by a server with a window that
    // has lost its line.
    emit runningModeEnded();
}

void OrvanCalApplication::reopenLine()
{
    // A loop may have been started by other means since the last tick. The timer then has nothing
    // left to do, and a second start would replace the running task.
    if (!m_worker || m_worker->getState() != uni::Thread::Stopped) {
        m_reopenTimer->stop();
        return;
    }
    const std::string port = m_data->portName().toStdString();
    auto serial = openStationPort(true);
    if (!serial) {
        // Once per outage, not once a second.
        if (!m_reopenFailureLogged)
            logInfo("Serial port " + port + " cannot be opened yet");
        m_reopenFailureLogged = true;
        return;
    }
    // Stopped before the worker starts, so no further tick tries to open a port that is now in
    // use.
    m_reopenTimer->stop();
    const std::string text = "ORVAN_CAL listening again on port " + port + " at " + std::to_string(m_data->baudRate());
    std::cout << text << std::endl;
    logInfo(text);
    addStatus(text);
    // The lost task was let go in workerStopped, so the line gets a new task around the newly
    // opened port.
    startWorker(std::make_shared<orvan_cal::CalCommTask>(serial, m_logBuffer), WorkerMode::Server);
}

// Stopping succeeds whenever there is a worker, even if no server runs. Starting fails if a loop
// is active or the port does not open.
bool OrvanCalApplication::startStopServer(bool start)
{
    if (!m_worker) {
        addStatus("Start/Stop Server failed");
        return false;
    }
    // The reopen timer has to stop as well. During an outage no loop is running, and the next tick
    // would bring the server back after the user stopped it.
    if (!start) {
        logInfo("Stopping Cal Server listener");
        if (m_reopenTimer)
            m_reopenTimer->stop();
        stopLogging();
        stopWorker();
        return true;
    }
    // A loop that is starting counts as running: its task must not change.
    if (m_worker->getState() != uni::Thread::Stopped)
        return false;
    // A log file that cannot be created does not keep the server from starting.
    if (!initLogging(m_data->folder("LogPath")))
        logInfo("-> LOGGING INIT FAILED");
    const std::string port = m_data->portName().toStdString();
    const int rate = m_data->baudRate();
    logInfo("Starting ORVAN_CAL listening on port " + port + " at " + std::to_string(rate));
    auto serial = openStationPort(false);
    if (!serial) {
        addError("Could not open serial port " + port);
        logError("Could not open ort " + port + " at " + std::to_string(rate));
        return false;
    }
    startWorker(std::make_shared<orvan_cal::CalCommTask>(serial, m_logBuffer), WorkerMode::Server);
    return true;
}

bool OrvanCalApplication::startStopCalibration(bool start)
{
    if (!m_worker) {
        addStatus("Start/Stop Calibration failed");
        return false;
    }
    if (!start) {
        addStatus("Stop ...");
        stopLogging();
        stopWorker();
        return true;
    }
    // A loop that is starting counts as running: its task must not change.
    if (m_worker->getState() != uni::Thread::Stopped)
        return false;
    if (!initLogging(m_data->folder("LogPath")))
        logInfo("-> LOGGING INIT FAILED");
    addStatus("Start ...");
    return true;
}

// False means that the worker is busy or the file gave no commands list. An empty script returns
// true without starting the worker, so no runningModeEnded follows it.
bool OrvanCalApplication::runScriptFile(const QString& path)
{
    if (!m_worker || m_worker->getState() != uni::Thread::Stopped)
        return false;
    const auto commands = readScriptFile(path.toStdString(), false);
    if (!commands)
        return false;
    if (!commands->empty())
        startWorker(std::make_shared<orvan_cal::CalScriptTask>(*commands), WorkerMode::Script);
    return true;
}

// Only reads the file and leaves the worker alone, so it can be used while a loop is running.
bool OrvanCalApplication::checkScriptFile(const QString& path)
{
    return readScriptFile(path.toStdString(), true).has_value();
}

bool OrvanCalApplication::initLogging(const QString& folder)
{
    // QDir takes an empty path as the current directory, so without this test the log would end up
    // there.
    if (folder.isEmpty())
        return false;
    const QString path =
        QDir::toNativeSeparators(QDir(folder).filePath(QString::fromStdString(perRunLogFileName(m_clock()))));
    uni::log::init();
    if (!uni::log::addFileSink(path.toStdString(), true, UNI_LOG_INFO, ""))
        return false;
    // Registered only once the sink exists, so the crash monitor is not given a file that could
    // not be opened.
    crash_monitor::addFile(path.toStdString(), "Application Log File");
    logInfo("LOGGING INIT PASSED");
    return true;
}

// Acts on the logging core shared by the whole process, so it removes every sink, not just the
// file added by initLogging.
bool OrvanCalApplication::stopLogging()
{
    const auto core = boost::log::core::get();
    core->remove_all_sinks();
    // Without a sink the core would print to the console.
    core->set_logging_enabled(false);
    return true;
}

// Each member is checked, so this also works when the start broke off early. The port and baud
// rate are written back before the settings file is published, and logging ends last so that
// messages from the earlier steps can still reach the file.
bool OrvanCalApplication::quitApplication()
{
    // Nothing may call into the device API once it is unloaded: the
    // measurement and the worker stop first.
    if (m_reopenTimer)
        m_reopenTimer->stop();
    if (m_measurement)
        m_measurement->stop();
    stopWorker();
    if (m_access)
        m_access->closeSystem();
    if (m_settings && m_data) {
        m_settings->setValue("SerialPort", m_data->portName());
        m_settings->setValue("BaudRate", m_data->baudRate());
        if (m_settingsFile)
            m_settingsFile->publish();
    }
    stopLogging();
    return true;
}

// The executor is missing until startDeviceSide has run; an interrupt before that has no wait to
// end and is ignored.
void OrvanCalApplication::interruptWait()
{
    if (m_executor)
        m_executor->interruptWait();
}

// The execute methods are the worker's way to the executor. They do not test m_executor, so
// startDeviceSide must have run before a task is started.
int OrvanCalApplication::executeText(int kind, std::string& reply) { return m_executor->executeText(kind, reply); }
int OrvanCalApplication::executeWait(int kind, int milliseconds, std::string& reply)
{
    return m_executor->executeWait(kind, milliseconds, reply);
}
// The set calls have no reply parameter: the returned code is all the caller gets.
int OrvanCalApplication::executeSetInt32(int kind, uint32_t board, uint32_t commandId, int32_t value)
{
    return m_executor->executeSetInt32(kind, board, commandId, value);
}
int OrvanCalApplication::executeSetInt64(int kind, uint32_t board, uint32_t commandId, int64_t value)
{
    return m_executor->executeSetInt64(kind, board, commandId, value);
}
int OrvanCalApplication::executeGetInt32(int kind, uint32_t board, uint32_t commandId, std::string& reply)
{
    return m_executor->executeGetInt32(kind, board, commandId, reply);
}
int OrvanCalApplication::executeGetInt64(int kind, uint32_t board, uint32_t commandId, std::string& reply)
{
    return m_executor->executeGetInt64(kind, board, commandId, reply);
}
int OrvanCalApplication::executeSetString(int kind, const std::string& target, const std::string& item,
                                          const std::string& value)
{
    return m_executor->executeSetString(kind, target, item, value);
}
int OrvanCalApplication::executeGetString(int kind, const std::string& target, const std::string& item,
                                          const std::string& value, std::string& reply)
{
    return m_executor->executeGetString(kind, target, item, value, reply);
}
