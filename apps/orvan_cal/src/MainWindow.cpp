/*
 * Drives the main window from two state values, m_mode (0 server, 1 calibration) and m_running,
 * from which updateControls derives the look of the controls. Button handlers change the state,
 * ask the application to act and report through addStatus. These reports join the other entries in
 * the log buffer; a timer drains it into m_history, from which the list view can be rebuilt at any
 * time. After construction, initCalServer has to run once to fill the models, start the timer and
 * connect the controls.
 */
#include "MainWindow.h"

#include "CalDialogs.h"
#include "CalLog.h"
#include "CalScriptFile.h"
#include "OrvanAccess.h"
#include "OrvanCalApplication.h"
#include "OrvanCalApplicationData.h"
#include "platform/trusted_files.h"
#include "ui_MainWindow.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QTextStream>

#include <fcntl.h>
#include <malloc.h>

#include <algorithm>
#include <iostream>
#include <set>

using namespace orvan_cal::logging;

namespace {

// The program's own picture: a blue square with a white "C".
const char* const kIcon[] = {
    "16 16 3 1",        "  c None",         ". c #1F4E9A",      "o c #FFFFFF",      "................",
    "................", "....oooooooo....", "...oooooooooo...", "..ooo......ooo..", "..oo............",
    "..oo............", "..oo............", "..oo............", "..oo............", "..oo............",
    "..ooo......ooo..", "...oooooooooo...", "....oooooooo....", "................", "................",
};

// The window's fourteen texts, translated once.
struct Texts {
    // texts() fills these by position, so the order here must match its list; all are QString, and
    // a swap would compile and show the wrong words.
    QString serverMode, calMode, serialPort, calFile, startServer, stopServer, startCal, stopCal, show, hide,
        serverReady, serverStarted, calReady, calStarted;
};

// The texts are fixed at the first call, so a translator has to be installed before it; a later
// one does not change them.
const Texts& texts()
{
    static const Texts t{
        QCoreApplication::translate("MainWindow", "Server Mode"),
        QCoreApplication::translate("MainWindow", "Calibration Mode"),
        QCoreApplication::translate("MainWindow", "Serial Port:"),
        QCoreApplication::translate("MainWindow", "Cal File:"),
        QCoreApplication::translate("MainWindow", "Start Server"),
        QCoreApplication::translate("MainWindow", "Stop Server"),
        QCoreApplication::translate("MainWindow", "Start Calibration"),
        QCoreApplication::translate("MainWindow", "Stop Calibration"),
        QCoreApplication::translate("MainWindow", "Show"),
        QCoreApplication::translate("MainWindow", "Hide"),
        QCoreApplication::translate("MainWindow", "ORVAN_CAL server ready to start ..."),
        QCoreApplication::translate("MainWindow", "ORVAN_CAL server started, listening ..."),
        QCoreApplication::translate("MainWindow", "ORVAN_CAL calibration mode ready to start ..."),
        QCoreApplication::translate("MainWindow", "ORVAN_CAL calibration started, listening ..."),
    };
    return t;
}

void logInfo(const QString& text) { UNI_LOG(CAL_LOG, UNI_LOG_INFO) << text.toStdString(); }

} // namespace

// Without an application buffer the window makes its own, so m_logBuffer is never null and later
// code does not test it. The application may be null and is tested where it is used; data is used
// untested, so it must be valid. The models and the timer are children of the window, which
// deletes them.
MainWindow::MainWindow(OrvanCalApplication* application, OrvanCalApplicationData* data, QWidget* parent)
    : QMainWindow(parent),
      m_ui(std::make_unique<Ui::MainWindow>()),
      m_application(application),
      m_data(data),
      m_logModel(new QStringListModel(this)),
      m_versionsModel(new QStringListModel(this)),
      m_logBuffer(application && application->logBuffer() ? application->logBuffer() : std::make_shared<LogBuffer>()),
      m_updateTimer(new QTimer(this))
{
    m_ui->setupUi(this);
    // The application tells the window what concerns it.
    if (application) {
        connect(application, &OrvanCalApplication::logVisibilityRead, this, &MainWindow::setLogVisible);
        connect(application, &OrvanCalApplication::errorRaised, this, &MainWindow::showError);
        connect(application, &OrvanCalApplication::runningModeEnded, this, &MainWindow::modeEnded);
    }
}

MainWindow::~MainWindow()
{
    // The connections end with the window's objects.
    m_updateTimer->stop();
    m_history.clear();
}

// Call it once: a second call would connect each signal twice, and one click on the start button
// would then toggle m_running twice.
bool MainWindow::initCalServer()
{
    logInfo("-> Initializing Cal Server");
    setWindowIcon(QIcon(QPixmap(kIcon)));
    move(0, 0);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        // Centres the frame in the part of the screen that panels leave free. With 1920 x 1080
        // free from the origin and a frame of 800 x 600, the centre is (959, 539) and the top left
        // corner becomes (560, 240).
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
    m_mode = 0;
    updateControls();
    m_running = false;
    updateControls();

    m_ui->m_layout_comm->setVisible(m_logVisible);
    m_ui->m_lbl_comm_log_below->setVisible(!m_logVisible);
    m_ui->m_btn_toggle_log->setText(m_logVisible ? texts().hide : texts().show);

    // The box shows the port the server opens: a port the system does not
    // list (a pty, a link, any path given with -p) joins the list.
    QStringListModel* ports = m_data->portNameModel();
    const QString stored = m_data->portName();
    if (!stored.isEmpty() && !ports->stringList().contains(stored)) {
        const int row = ports->rowCount();
        ports->insertRows(row, 1);
        ports->setData(ports->index(row), stored);
    }
    m_ui->m_cmb_portname->setModel(ports);
    m_ui->m_cmb_portname->setCurrentIndex(m_ui->m_cmb_portname->count() > 0 ? 0 : -1);
    m_ui->m_cmb_baudrate->setModel(m_data->baudRateModel());

    // findText answers -1 for no match. The stored rate is tried first, then 115200; with neither
    // in the list the box is left without a choice.
    int rate = m_ui->m_cmb_baudrate->findText(QString::number(m_data->baudRate()), Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (rate < 0)
        rate = m_ui->m_cmb_baudrate->findText("115200", Qt::MatchExactly | Qt::MatchCaseSensitive);
    m_ui->m_cmb_baudrate->setCurrentIndex(rate);
    // A stored port is found here because it was added above when missing: with two ports listed,
    // a third one went in as row 2 and index 2 is chosen. "COM1" and then the first entry serve
    // when no port is stored; an empty list gives -1.
    int port = m_ui->m_cmb_portname->findText(m_data->portName(), Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (port < 0)
        port = m_ui->m_cmb_portname->findText("COM1", Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (port < 0)
        port = m_ui->m_cmb_portname->count() > 0 ? 0 : -1;
    m_ui->m_cmb_portname->setCurrentIndex(port);
    // Without a stored port the one chosen for it is the one in use.
    if (stored.isEmpty())
        m_data->setPortName(m_ui->m_cmb_portname->currentText());

    m_ui->m_lst_versions->setModel(m_versionsModel);
    m_ui->m_lst_com_log->setModel(m_logModel);

    m_updateTimer->setTimerType(Qt::PreciseTimer);
    m_updateTimer->setInterval(kUpdateIntervalMs);
    m_updateTimer->setSingleShot(false);
    connect(m_updateTimer, &QTimer::timeout, this, &MainWindow::updateLog);

    const auto& versions = m_data->versions();
    m_versionsModel->setStringList({tr("ORVAN_CAL version: %1").arg(versions.server),
                                    tr("ORVAN API version: %1").arg(versions.api),
                                    tr("ORVAN System Driver version: %1").arg(versions.driver)});
    fillBoardTable();
    m_ui->m_lst_board_list->resizeColumnsToContents();
    m_updateTimer->start();
    connectSignals();
    return true;
}

// Rebuilds the table with one row per board. A missing application or access counts as zero boards
// and brings the warning, while a negative count leaves the table empty without a message.
void MainWindow::fillBoardTable()
{
    QTableWidget* table = m_ui->m_lst_board_list;
    table->clearContents();
    table->setRowCount(0);
    OrvanAccess* access = m_application ? m_application->access() : nullptr;
    const int count = access ? access->getBoardCount() : 0;
    if (count <= 0) {
        if (count == 0)
            calDialogs().message(this, CalDialogs::Box::Warning, tr("Warning"), tr("No Orvan boards detected"));
        return;
    }
    // Rows keep their places while they are filled.
    table->setSortingEnabled(false);
    table->setRowCount(count);
    for (int b = 0; b < count; ++b) {
        BOARD_DATA board;
        access->getBoardData(&board, b);
        // The fourth cell keeps the board's index, which the row no longer tells once the table is
        // sorted. The loop below runs to 7, the number of cells in this list.
        const QString cells[] = {QString::fromStdString(board.ChassisName),
                                 QString::fromStdString(board.ChassisNumber),
                                 QString::fromStdString(board.SlotNumber),
                                 QString::number(b),
                                 QString::fromStdString(board.BoardName),
                                 QString::fromStdString(board.SerialNumber),
                                 QString::fromStdString(board.ConSerialNumber)};
        for (int c = 0; c < 7; ++c)
            table->setItem(b, c, new QTableWidgetItem(cells[c]));
    }
    table->setSortingEnabled(true);
}

// Runs after initCalServer has filled the boxes, so that the choices made there do not reach the
// change handlers, which would write to m_data and log a status for a change the user never made.
void MainWindow::connectSignals()
{
    connect(m_ui->m_btn_browse_logs, &QPushButton::clicked, this, &MainWindow::btBrowseLogsClicked);
    connect(m_ui->m_btn_open_file, &QToolButton::clicked, this, &MainWindow::btOpenScriptFileClicked);
    connect(m_ui->m_btn_run_file, &QPushButton::clicked, this, &MainWindow::btRunScriptFileClicked);
    connect(m_ui->m_btn_start_stop, &QPushButton::clicked, this, &MainWindow::btStartStopClicked);
    connect(m_ui->m_btn_clear_log, &QPushButton::clicked, this, &MainWindow::clearLogWindow);
    connect(m_ui->m_cmb_baudrate, &QComboBox::currentTextChanged, this, &MainWindow::cmbBaudRateChanged);
    connect(m_ui->m_cmb_log_type_filter, &QComboBox::currentIndexChanged, this, &MainWindow::cmbLogFilterChanged);
    connect(m_ui->m_cmb_portname, &QComboBox::currentTextChanged, this, &MainWindow::cmbPortNameChanged);
    connect(m_ui->m_btn_copy_log_to_clipboard, &QPushButton::clicked, this, &MainWindow::copyLogWindowToClipboard);
    connect(m_ui->m_btn_save_log, &QToolButton::clicked, this, &MainWindow::quickSaveLog);
    connect(m_ui->m_btn_quit, &QPushButton::clicked, this, &MainWindow::quit);
    connect(m_ui->m_ckb_show_prefix, &QCheckBox::stateChanged, this, &MainWindow::rebuildLogContent);
    connect(m_ui->m_btn_save_as, &QPushButton::clicked, this, &MainWindow::saveLogAs);
    connect(m_ui->m_tbt_cal_mode, &QPushButton::clicked, this, &MainWindow::tbtCalModeClicked);
    connect(m_ui->m_tbt_server_mode, &QPushButton::clicked, this, &MainWindow::tbtServerModeClicked);
    connect(m_ui->m_btn_toggle_log, &QPushButton::clicked, this, &MainWindow::toggleLog);
}

// Sets the controls from the state alone, so a change to m_mode, m_running, m_scriptFile or
// m_scriptValid needs a call afterwards. The mode buttons are locked during a run because
// btStartStopClicked picks what to stop by m_mode. A script can be chosen only while running, and
// started only if it also passed its check.
void MainWindow::updateControls()
{
    const Texts& t = texts();
    const bool cal = m_mode == 1;
    m_ui->m_tbt_server_mode->setChecked(!cal);
    m_ui->m_tbt_cal_mode->setChecked(cal);
    m_ui->m_tbt_server_mode->setEnabled(!m_running);
    m_ui->m_tbt_cal_mode->setEnabled(!m_running);
    m_ui->m_cmb_portname->setVisible(!cal);
    m_ui->m_cmb_baudrate->setVisible(!cal);
    m_ui->m_cmb_portname->setEnabled(!m_running);
    m_ui->m_cmb_baudrate->setEnabled(!m_running);
    m_ui->m_btn_open_file->setVisible(cal);
    m_ui->m_btn_open_file->setEnabled(m_running);
    m_ui->m_btn_run_file->setVisible(cal);
    m_ui->m_btn_run_file->setEnabled(!m_scriptFile.empty() && m_scriptValid && m_running);
    m_ui->m_lbl_script_file->setVisible(cal);
    m_ui->m_lbl_script_file->setText(m_scriptFile.empty()
                                         ? tr("Select a script")
                                         : QFileInfo(QString::fromStdString(m_scriptFile)).fileName());
    // The colour follows the last check, so a file that failed keeps its name in the label but
    // shows in red.
    m_ui->m_lbl_script_file->setStyleSheet(m_scriptValid ? "QLabel { color : black; }" : "QLabel { color : red; }");
    m_ui->m_lbl_chooser->setText(cal ? t.calFile : t.serialPort);
    // Mode 1 while running gives "Stop Calibration" and the calibration-started text; mode 0 while
    // stopped gives "Start Server" and the server-ready text.
    m_ui->m_btn_start_stop->setText(m_running ? (cal ? t.stopCal : t.stopServer) : (cal ? t.startCal : t.startServer));
    m_ui->m_lbl_status->setText(m_running ? (cal ? t.calStarted : t.serverStarted) : (cal ? t.calReady : t.serverReady));
}

// Goes through the queue and not straight into the view, so status lines keep their place among
// the other entries; the line appears at the next timer tick.
void MainWindow::addStatus(const QString& text) { m_logBuffer->add(kStatus, text.toStdString()); }

// updateControls sets both checked states anew, so a click on the button of the current mode
// leaves it checked.
void MainWindow::tbtServerModeClicked()
{
    m_mode = 0;
    updateControls();
    addStatus(texts().serverMode);
}

void MainWindow::tbtCalModeClicked()
{
    m_mode = 1;
    updateControls();
    addStatus(texts().calMode);
}

// The state flips before the application is asked, and flips back when it refuses or there is
// none. The log is emptied before the start call, so entries added during the start survive; a
// refused start has emptied it too. For example, stopped in mode 1, a click sets m_running to true
// and calls startStopCalibration(true); if that gives false, m_running is false again and the
// button returns to "Start Calibration".
void MainWindow::btStartStopClicked()
{
    m_running = !m_running;
    updateControls();
    if (m_running)
        clearLogWindow();
    const bool accepted = !m_application ? false
                          : m_mode == 0  ? m_application->startStopServer(m_running)
                                         : m_application->startStopCalibration(m_running);
    if (!accepted) {
        m_running = !m_running;
        updateControls();
    }
}

// Brings the window in line with a run that the application reports as ended, without asking it to
// stop anything. When the window already counts as stopped, there is nothing to update.
void MainWindow::modeEnded()
{
    if (!m_running)
        return;
    m_running = false;
    updateControls();
}

void MainWindow::cmbPortNameChanged(const QString& current_text)
{
    m_data->setPortName(current_text);
    addStatus("Serial port changed to: " + current_text);
}

// Text that is no unsigned number stores 0: "9600" gives 9600, "fast" gives 0.
void MainWindow::cmbBaudRateChanged(const QString& current_text)
{
    bool ok = false;
    const uint rate = current_text.toUInt(&ok);
    m_data->setBaudRate(ok ? static_cast<int>(rate) : 0);
    addStatus("Serial baud rate changed to: " + current_text);
}

// Chooses and checks a script but does not start it. Cancelling the dialog keeps the earlier
// script and its verdict. The path is stored before the check, so a failing script is still named
// in the label while its run button stays disabled.
void MainWindow::btOpenScriptFileClicked()
{
    const QString path = calDialogs().openFileName(this, tr("Open Cal Script"), QDir::current().filePath("tmp"),
                                                   tr("Files (*.txt *.orvancal);;ORVANCAL Files (*.orvancal)"));
    if (path.isEmpty())
        return;
    m_scriptFile = path.toStdString();
    logInfo("-----------------------------");
    logInfo("Selected Script File: " + path);
    addStatus("Selected script file: " + path);
    QString outcome;
    try {
        m_scriptValid = m_application && m_application->checkScriptFile(path);
        outcome = m_scriptValid ? path + " is valid" : QString("Script error: Unknown error");
    } catch (const ParseError& e) {
        // When checkScriptFile throws, the assignment above has not happened and the flag still
        // holds the verdict on the previous file, so it has to be reset here.
        m_scriptValid = false;
        outcome = QString("Script error: ") + QString::fromStdString(e.what());
    }
    logInfo(outcome);
    addStatus(outcome);
    updateControls();
}

// A failure arrives in two ways: a false result gives the "Unknown error" text, a ParseError
// brings its own message. Both end in the log and the status list, not in a dialog.
void MainWindow::btRunScriptFileClicked()
{
    if (m_scriptFile.empty()) {
        addStatus("No script file selected!");
        return;
    }
    const QString path = QString::fromStdString(m_scriptFile);
    addStatus("Starting script file: " + path);
    QString error;
    try {
        if (!m_application || !m_application->runScriptFile(path))
            error = "Script error: Unknown error";
    } catch (const ParseError& e) {
        error = QString("Script error: ") + QString::fromStdString(e.what());
    }
    if (!error.isEmpty()) {
        logInfo(error);
        addStatus(error);
    }
}

// All three stores have to go: entries left in the buffer would appear at the next tick, and those
// left in m_history would come back with the next rebuild.
void MainWindow::clearLogWindow()
{
    m_logBuffer->clear();
    m_history.clear();
    m_logModel->setStringList({});
}

// The row of the box serves directly as the filter number, so its order must match filterShows;
// -1, no choice, shows nothing.
void MainWindow::cmbLogFilterChanged(int current)
{
    m_filter = current;
    rebuildLogContent();
}

void MainWindow::scrollIfAsked()
{
    if (m_ui->m_ckb_auto_scroll->isChecked())
        m_ui->m_lst_com_log->scrollToBottom();
}

// Renders m_history again, since the rows hold finished text and cannot follow a new filter or
// prefix setting. Entries still queued come with the next updateLog. The lines are collected first
// so that the view gets them in one step.
void MainWindow::rebuildLogContent()
{
    m_logModel->setStringList({});
    QStringList lines;
    const bool prefix = m_ui->m_ckb_show_prefix->isChecked();
    for (const LogEntry& entry : m_history)
        if (filterShows(m_filter, entry->kind()))
            lines << renderLogLine(*entry, prefix);
    m_logModel->setStringList(lines);
    scrollIfAsked();
}

// Adds a single row and so keeps the user's selection, which a full rebuild would lose. An entry
// the filter hides is still kept in m_history by updateLog and shows once the filter admits it.
void MainWindow::appendLogEntry(const LogEntry& entry)
{
    if (!filterShows(m_filter, entry->kind()))
        return;
    const int row = m_logModel->rowCount();
    m_logModel->insertRows(row, 1);
    m_logModel->setData(m_logModel->index(row), renderLogLine(*entry, m_ui->m_ckb_show_prefix->isChecked()));
}

void MainWindow::updateLog()
{
    // Without new entries the view is left alone; otherwise automatic scrolling would pull the
    // user back to the bottom at each tick.
    if (m_logBuffer->isEmpty())
        return;
    while (!m_logBuffer->isEmpty()) {
        LogEntry entry = m_logBuffer->takeFront();
        // isEmpty and takeFront lock separately, so a null is possible if the buffer was emptied
        // between them.
        if (!entry)
            break;
        // The row is made first, because the move into m_history leaves entry null.
        appendLogEntry(entry);
        m_history.push_back(std::move(entry));
    }
    // Only the newest entries are kept; the view drops the rows of the
    // oldest with them so that a rebuild shows what the view showed.
    size_t dropped = 0;
    // Rows are counted by the current filter, the one they were made with, since a filter change
    // rebuilds the view at once. If three entries are dropped and the filter shows one of them,
    // one row leaves the top.
    while (m_history.size() > kHistoryLimit) {
        dropped += filterShows(m_filter, m_history.front()->kind()) ? 1 : 0;
        m_droppedBytes += m_history.front()->textSize();
        m_history.pop_front();
    }
    if (dropped > 0)
        m_logModel->removeRows(0, static_cast<int>(std::min<size_t>(dropped, m_logModel->rowCount())));
    // Large answers (XML documents of up to 100 KiB) leave freed blocks
    // between live ones that the heap keeps resident; once enough text has
    // gone, hand those pages back so the server's memory stays flat over a
    // long run.
    if (m_droppedBytes >= kTrimAfterBytes) {
        // Starting the count again spaces out the trimming: it runs after each further
        // kTrimAfterBytes of dropped text and not at each tick.
        m_droppedBytes = 0;
        malloc_trim(0);
    }
    scrollIfAsked();
}

// Copies the selected rows, or the whole view when nothing is selected; entries hidden by the
// filter are not included. The set removes duplicates and restores the view's order, so rows
// picked as 5, 2, 5 come out as 2, 5.
void MainWindow::copyLogWindowToClipboard()
{
    std::set<int> rows;
    for (const QModelIndex& index : m_ui->m_lst_com_log->selectionModel()->selectedIndexes())
        rows.insert(index.row());
    if (rows.empty())
        for (int r = 0; r < m_logModel->rowCount(); ++r)
            rows.insert(r);
    QByteArray text;
    const QStringList lines = m_logModel->stringList();
    for (const int r : rows)
        text += lines[r].toUtf8() + '\n';
    QGuiApplication::clipboard()->setText(QString::fromUtf8(text));
}

QString MainWindow::logFolder() const { return QDir::toNativeSeparators(m_data->folder("LogPath")); }

void MainWindow::quickSaveLog()
{
    // The name is exact to the second, so a second save within the same second replaces the first
    // file.
    const QString name =
        QString("CommunicationLog_%1.txt").arg(QDateTime::currentDateTime().toString(tr("yyyyMMdd_hhmmss")));
    writeLogFile(QDir(logFolder()).filePath(name));
}

void MainWindow::saveLogAs()
{
    const QString path = calDialogs().saveFileName(this, tr("Command Log File"), logFolder(), tr("Files (*.*)"));
    if (!path.isEmpty())
        writeLogFile(path);
}

// Writes the rows as the view shows them, so the filter and prefix setting apply, and replaces an
// existing file's content. A failure shows a dialog and can leave a partly written file; the
// "Saved" status comes only after a successful flush.
void MainWindow::writeLogFile(const QString& path)
{
    // The log folder is shared: no link another user put at the name is
    // followed.
    QFile file;
    std::string error;
    platform::FileHandle handle =
        platform::OpenForWriting(path.toStdString(), O_WRONLY | O_CREAT | O_TRUNC, 0666, error);
    const bool opened =
        handle && file.open(handle.get(), QIODevice::WriteOnly | QIODevice::Text, QFileDevice::AutoCloseHandle);
    // AutoCloseHandle makes file the owner of the descriptor, so handle has to give it up or it
    // would be closed twice. If file.open failed, handle keeps it.
    if (opened)
        handle.release();
    QTextStream out(&file);
    for (const QString& line : m_logModel->stringList()) {
        if (!opened || out.status() != QTextStream::Ok) {
            calDialogs().message(this, CalDialogs::Box::Critical, tr("Error"), tr("Failed to save log file: %1").arg(path));
            return;
        }
        out << line << "\n";
    }
    // The stream buffers its text, so a full disk may show only at this flush. With an empty log,
    // the test below is also the one that catches a failed open.
    out.flush();
    if (!opened || out.status() != QTextStream::Ok) {
        calDialogs().message(this, CalDialogs::Box::Critical, tr("Error"), tr("Failed to save log file: %1").arg(path));
        return;
    }
    addStatus("Saved log as: " + path);
}

void MainWindow::btBrowseLogsClicked() { calDialogs().openUrl(QUrl::fromLocalFile(logFolder())); }

void MainWindow::toggleLog()
{
    // isHidden tells whether the panel itself was hidden, whereas isVisible would also be false
    // while the window is not on screen. The label takes the opposite state, so one of the two is
    // shown.
    const bool shown = !m_ui->m_layout_comm->isHidden();
    m_ui->m_layout_comm->setVisible(!shown);
    m_ui->m_lbl_comm_log_below->setVisible(shown);
    m_ui->m_btn_toggle_log->setText(shown ? texts().show : texts().hide);
}

void MainWindow::showError(const QString& text)
{
    calDialogs().message(this, CalDialogs::Box::Critical, tr("Error"), text);
}

void MainWindow::consoleShutdown()
{
    std::cout << "-> ORVAN_CAL Shut Down flag set" << std::endl;
    quit();
}

// The quit button, closeEvent and consoleShutdown all lead here, and m_quitting lets only the
// first call through; QCoreApplication::quit may itself close the window and so come back by
// closeEvent. quitApplication is emitted first, so directly connected receivers have finished
// before "STOPPED" is signalled. Without an IPC file name that signal is left out.
void MainWindow::quit()
{
    if (m_quitting)
        return;
    m_quitting = true;
    logInfo("ORVAN_CAL shutting down");
    emit quitApplication();
    const QString ipc = m_data->folder("IPCFileName");
    if (!ipc.isEmpty())
        signalIpcFile("STOPPED", ipc.toStdString());
    logInfo("Logging stopped");
    QCoreApplication::quit();
}

// Closing the window ends the whole program, by the same steps as the quit button.
void MainWindow::closeEvent(QCloseEvent* event)
{
    quit();
    event->accept();
}
