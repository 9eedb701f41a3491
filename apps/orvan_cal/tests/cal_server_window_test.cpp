// The main window of the real application object on the off-screen
// platform, over the scripted fake device API; boxes and file dialogs are
// answered by a seam of the test's own. Every case runs in a process of
// its own.

#include "CalDialogs.h"
#include "CalibrationWorker.h"
#include "CommunicationLog.h"
#include "MainWindow.h"
#include "OrvanCalApplication.h"
#include "OrvanCalApplicationData.h"
#include "PtyStation.h"
#include "ui_MainWindow.h"
#include "other_user.h"
#include "uni_test_scratch.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QSettings>

#include <gmock/gmock.h>

#include <sys/stat.h>

#include <chrono>
#include <deque>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace orvan_cal::logging;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Records every box and answers the file dialogs from a queue.
class TestDialogs : public CalDialogs {
public:
    void message(QWidget*, Box box, const QString& title, const QString& text) override
    {
        boxes.push_back({box, title.toStdString(), text.toStdString()});
    }
    QString openFileName(QWidget*, const QString&, const QString&, const QString&) override { return Next(); }
    QString saveFileName(QWidget*, const QString&, const QString&, const QString&) override { return Next(); }
    bool openUrl(const QUrl& url) override
    {
        urls.push_back(url.toLocalFile().toStdString());
        return true;
    }
    QString Next()
    {
        if (answers.empty())
            return {};
        const QString answer = QString::fromStdString(answers.front());
        answers.pop_front();
        return answer;
    }

    struct Shown {
        Box box;
        std::string title, text;
    };
    std::vector<Shown> boxes;
    std::deque<std::string> answers;
    std::vector<std::string> urls;
};

class CalServerWindow : public UniScratchTest {
protected:
    void SetUp() override
    {
        UniScratchTest::SetUp();
        SetEnv("QT_QPA_PLATFORM", "offscreen");
        SetEnv("VTPXI_API_LIBRARY", FAKE_API);
        SetEnv("ORVAN_NETAPI_LOG", (temp / "calls.log").c_str());
        const fs::path runtime = temp / "runtime";
        fs::create_directories(runtime);
        fs::permissions(runtime, fs::perms::owner_all);
        SetEnv("XDG_RUNTIME_DIR", runtime.c_str());
        // Two ports with a driver behind them.
        portRoot = temp / "sys_class_tty";
        for (const char* name : {"ttyS5", "ttyS0"})
            fs::create_directories(portRoot / name / "device" / "driver");
        OrvanCalApplicationData::setDefaultPortRoot(portRoot.string());
        setCalDialogs(dialogs);
    }
    void TearDown() override
    {
        app.reset();
        setCalDialogs(nullptr);
        OrvanCalApplicationData::setDefaultPortRoot("/sys/class/tty");
        UniScratchTest::TearDown();
    }
    void Settings(const std::string& lines)
    {
        const fs::path folder = documents / "Vantelis" / "ORVAN_CAL";
        fs::create_directories(folder);
        std::ofstream(folder / "settings.ini") << "[General]\n" << lines;
    }
    // Starts the application with the window on a scenario of `boards`,
    // with the command-line options given.
    void Start(int boards = 2, const std::vector<std::string>& options = {})
    {
        const fs::path scenario = temp / "scenario.xml";
        std::ofstream(scenario) << "<Scenario boards=\"" << boards << "\"/>";
        SetEnv("ORVAN_NETAPI_SCENARIO", scenario.c_str());
        app = std::make_unique<OrvanCalApplication>(argc, argv);
        commandLine = {options.begin(), options.end()};
        std::vector<char*> arguments{name};
        for (std::string& option : commandLine)
            arguments.push_back(option.data());
        arguments.push_back(nullptr);
        ASSERT_EQ(app->startUp(static_cast<int>(arguments.size()) - 1, arguments.data()), 0);
        window = app->mainWindow();
        ui = window->form();
    }
    // Drains the log buffer now, as the window's timer does.
    QStringList Shown()
    {
        QMetaObject::invokeMethod(window, "updateLog");
        return qobject_cast<QStringListModel*>(ui->m_lst_com_log->model())->stringList();
    }
    void Status(const std::string& text) { window->logBuffer()->add(kStatus, text); }
    std::string Script(const std::string& name, const std::string& text)
    {
        const fs::path file = temp / name;
        std::ofstream(file) << text;
        return file.string();
    }
    // The server's answer to VersionCALSERVER from station; "(none)" when
    // none comes within 10 s.
    std::string AskVersion(PtyStation& station)
    {
        if (!station.send("VersionCALSERVER"))
            return "(not sent)";
        const auto answer = station.readResponse(10000);
        return answer ? *answer : "(none)";
    }
    // Starts the window with station's line as the stored port and starts
    // the server from the window.
    void ServeFromTheWindow(PtyStation& station)
    {
        Settings("SerialPort=" + station.slavePath() + "\n");
        Start();
        ui->m_btn_start_stop->click();
    }
    // Waits (at most 10 s) until the worker's loop has ended.
    void AwaitWorker()
    {
        for (int i = 0; i < 1000 && app->worker()->getState() != uni::Thread::Stopped; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }

    // Runs the event loop's pending work until the status reads text (at
    // most 10 s); the status then.
    QString AwaitStatus(const QString& text)
    {
        for (int i = 0; i < 1000 && ui->m_lbl_status->text() != text; ++i) {
            QCoreApplication::processEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return ui->m_lbl_status->text();
    }

    fs::path portRoot;
    std::shared_ptr<TestDialogs> dialogs = std::make_shared<TestDialogs>();
    int argc = 1;
    char name[16] = "orvan_cal";
    char* argv[2] = {name, nullptr};
    std::vector<std::string> commandLine;
    std::unique_ptr<OrvanCalApplication> app;
    MainWindow* window = nullptr;
    Ui::MainWindow* ui = nullptr;
};

TEST_F(CalServerWindow, StartsInServerModeReadyToStart)
{
    Settings("SerialPort=/dev/ttyS5\nBaudRate=12345\n");
    Start();
    EXPECT_TRUE(ui->m_tbt_server_mode->isChecked());
    EXPECT_FALSE(ui->m_tbt_cal_mode->isChecked());
    EXPECT_TRUE(ui->m_cmb_portname->isVisible());
    EXPECT_TRUE(ui->m_cmb_portname->isEnabled());
    EXPECT_TRUE(ui->m_cmb_baudrate->isVisible());
    EXPECT_TRUE(ui->m_cmb_baudrate->isEnabled());
    EXPECT_FALSE(ui->m_btn_open_file->isVisible());
    EXPECT_FALSE(ui->m_btn_run_file->isVisible());
    EXPECT_EQ(ui->m_lbl_status->text(), "ORVAN_CAL server ready to start ...");
    EXPECT_EQ(ui->m_btn_start_stop->text(), "Start Server");
    EXPECT_EQ(ui->m_lbl_chooser->text(), "Serial Port:");
    EXPECT_EQ(ui->m_lbl_script_file->text(), "Select a script");
    EXPECT_THAT(ui->m_lbl_script_file->styleSheet().toStdString(), HasSubstr("red"));
    EXPECT_EQ(window->windowTitle(), "VANTELIS ORVANCAL");
    EXPECT_EQ(qobject_cast<orvan_cal::IfOrvanCalCommandExecutor*>(app.get()),
              static_cast<orvan_cal::IfOrvanCalCommandExecutor*>(app.get()));
    // The stored port is listed; the stored rate is not, so 115200.
    EXPECT_EQ(ui->m_cmb_portname->currentText(), "/dev/ttyS5");
    EXPECT_EQ(ui->m_cmb_baudrate->currentText(), "115200");
    EXPECT_EQ(ui->m_cmb_portname->count(), 2);
    EXPECT_EQ(ui->m_cmb_portname->itemText(0), "/dev/ttyS0");
    EXPECT_EQ(ui->m_lst_board_list->rowCount(), 2);
    EXPECT_EQ(ui->m_lst_board_list->columnCount(), 7);
    EXPECT_EQ(ui->m_lst_board_list->horizontalHeaderItem(6)->text(), "Connector Panel Serial");
    EXPECT_TRUE(dialogs->boxes.empty());
    // The selections of the start-up add no entries.
    EXPECT_TRUE(Shown().isEmpty());
    EXPECT_TRUE(ui->m_lbl_comm_log_below->isVisible());
    EXPECT_FALSE(ui->m_layout_comm->isVisible());
    ui->m_btn_toggle_log->click();
    EXPECT_TRUE(ui->m_layout_comm->isVisible());
    EXPECT_EQ(ui->m_btn_toggle_log->text(), "Hide");
}

// The stored port, the ports the box lists, the one it shows: always the
// port the server opens.
struct StoredPort {
    const char* name;
    const char* stored;
    std::vector<std::string> listed;
    const char* shown;
};

void PrintTo(const StoredPort& port, std::ostream* out) { *out << '"' << port.stored << '"'; }

class CalServerWindowPort : public CalServerWindow, public ::testing::WithParamInterface<StoredPort> {};

TEST_P(CalServerWindowPort, TheBoxShowsThePortInUse)
{
    Settings(std::string("SerialPort=") + GetParam().stored + "\nBaudRate=9600\n");
    Start();
    EXPECT_EQ(ui->m_cmb_portname->currentText().toStdString(), GetParam().shown);
    EXPECT_EQ(app->data()->portName().toStdString(), GetParam().shown);
    std::vector<std::string> listed;
    for (int i = 0; i < ui->m_cmb_portname->count(); ++i)
        listed.push_back(ui->m_cmb_portname->itemText(i).toStdString());
    EXPECT_EQ(listed, GetParam().listed);
    EXPECT_EQ(ui->m_cmb_baudrate->currentText(), "9600");
    // The selections of the start-up add no entries.
    EXPECT_TRUE(Shown().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Ports, CalServerWindowPort,
    ::testing::Values(StoredPort{"Listed", "/dev/ttyS5", {"/dev/ttyS0", "/dev/ttyS5"}, "/dev/ttyS5"},
                      // Unlisted (a link, a pty): it joins the list.
                      StoredPort{"Unlisted", "/dev/none", {"/dev/ttyS0", "/dev/ttyS5", "/dev/none"}, "/dev/none"},
                      // No port stored, no COM1 listed: the first, which is then the one used.
                      StoredPort{"NoneStored", "", {"/dev/ttyS0", "/dev/ttyS5"}, "/dev/ttyS0"}),
    [](const ::testing::TestParamInfo<StoredPort>& info) { return std::string(info.param.name); });

// Started with -p on a path the system does not list as a port, the box
// shows that path, and the server serves it.
TEST_F(CalServerWindow, APortGivenWithPIsShownAndServed)
{
    PtyStation station;
    const fs::path link = temp / "LINK";
    fs::create_symlink(station.slavePath(), link);
    Settings("SerialPort=/dev/ttyS5\n");
    Start(2, {"-p", link.string()});
    EXPECT_EQ(ui->m_lbl_chooser->text(), "Serial Port:");
    EXPECT_EQ(ui->m_cmb_portname->currentText().toStdString(), link.string());
    ui->m_btn_start_stop->click();
    ASSERT_EQ(ui->m_lbl_status->text(), "ORVAN_CAL server started, listening ...");
    EXPECT_EQ(AskVersion(station), "!00; 0; 2.5.48441 [c]\r");
    ui->m_btn_start_stop->click();
    EXPECT_EQ(ui->m_btn_start_stop->text(), "Start Server");
    EXPECT_EQ(ui->m_cmb_portname->currentText().toStdString(), link.string());
}

TEST_F(CalServerWindow, NoBoardsGiveTheWarning)
{
    Start(0);
    EXPECT_EQ(ui->m_lst_board_list->rowCount(), 0);
    ASSERT_EQ(dialogs->boxes.size(), 1u);
    EXPECT_EQ(dialogs->boxes[0].box, CalDialogs::Box::Warning);
    EXPECT_EQ(dialogs->boxes[0].title, "Warning");
    EXPECT_EQ(dialogs->boxes[0].text, "No Orvan boards detected");
}

TEST_F(CalServerWindow, ARefusedStartRestoresTheCaptionsAfterClearingTheLog)
{
    // /dev/ttyS5 is listed but does not exist here.
    Settings("SerialPort=/dev/ttyS5\n");
    Start();
    ui->m_tbt_server_mode->click();
    EXPECT_THAT(Shown(), ElementsAre("Server Mode"));
    ui->m_btn_start_stop->click();
    EXPECT_EQ(ui->m_btn_start_stop->text(), "Start Server");
    EXPECT_EQ(ui->m_lbl_status->text(), "ORVAN_CAL server ready to start ...");
    EXPECT_TRUE(ui->m_tbt_cal_mode->isEnabled());
    EXPECT_THAT(Shown(), ElementsAre("Could not open serial port /dev/ttyS5"));

    Status("after");
    window->logBuffer()->add(kError, "an error");
    Shown();
    ui->m_cmb_log_type_filter->setCurrentIndex(8);
    EXPECT_THAT(Shown(), ElementsAre("Could not open serial port /dev/ttyS5", "an error"));
    ui->m_cmb_log_type_filter->setCurrentIndex(0);
    EXPECT_THAT(Shown(), ElementsAre("Could not open serial port /dev/ttyS5", "after", "an error"));
}

TEST_F(CalServerWindow, AServerThatRunsRefusesASecondStart)
{
    PtyStation station;
    ServeFromTheWindow(station);
    EXPECT_EQ(ui->m_btn_start_stop->text(), "Stop Server");
    EXPECT_FALSE(ui->m_cmb_portname->isEnabled());
    EXPECT_FALSE(app->startStopServer(true));
    EXPECT_EQ(AskVersion(station), "!00; 0; 2.5.48441 [c]\r");
    ui->m_btn_start_stop->click();
    EXPECT_EQ(ui->m_btn_start_stop->text(), "Start Server");
    EXPECT_EQ(app->worker()->getState(), uni::Thread::Stopped);
}

TEST_F(CalServerWindow, ALostLineEndsTheServerModeOnScreen)
{
    PtyStation station;
    ServeFromTheWindow(station);
    ASSERT_EQ(ui->m_lbl_status->text(), "ORVAN_CAL server started, listening ...");
    ASSERT_EQ(AskVersion(station), "!00; 0; 2.5.48441 [c]\r");
    station.closeMaster();
    // The window follows the loop that ended: ready to start again, the
    // mode and port choosable.
    EXPECT_EQ(AwaitStatus("ORVAN_CAL server ready to start ..."), "ORVAN_CAL server ready to start ...");
    EXPECT_EQ(ui->m_btn_start_stop->text(), "Start Server");
    EXPECT_TRUE(ui->m_tbt_cal_mode->isEnabled());
    EXPECT_TRUE(ui->m_cmb_portname->isEnabled());
    EXPECT_EQ(app->worker()->getState(), uni::Thread::Stopped);
    const QStringList shown = Shown();
    EXPECT_THAT(shown, Contains("communication exception"));
    EXPECT_THAT(shown, Contains("ORVAN_CAL listener stopped"));
    // Nothing reopens the line behind the operator's back.
    EXPECT_FALSE(shown.join("\n").contains("opening it again")) << shown.join("\n").toStdString();
    // The next start serves a station again.
    PtyStation next;
    ui->m_cmb_portname->setEditable(true);
    ui->m_cmb_portname->setEditText(QString::fromStdString(next.slavePath()));
    ui->m_btn_start_stop->click();
    EXPECT_EQ(ui->m_lbl_status->text(), "ORVAN_CAL server started, listening ...");
    EXPECT_EQ(AskVersion(next), "!00; 0; 2.5.48441 [c]\r");
    ui->m_btn_start_stop->click();
    EXPECT_EQ(ui->m_btn_start_stop->text(), "Start Server");
}

// The end of a loop reaches the GUI thread queued. An end that arrives
// after a newer loop has started leaves that loop running.
TEST_F(CalServerWindow, ALateEndOfAnEarlierLoopLeavesTheNewerOneRunning)
{
    PtyStation first;
    ServeFromTheWindow(first);
    ASSERT_EQ(ui->m_lbl_status->text(), "ORVAN_CAL server started, listening ...");
    ASSERT_EQ(AskVersion(first), "!00; 0; 2.5.48441 [c]\r");
    // The first loop ends on its own; its end waits in the event queue.
    first.closeMaster();
    AwaitWorker();
    ASSERT_EQ(app->worker()->getState(), uni::Thread::Stopped);
    PtyStation second;
    app->data()->setPortName(QString::fromStdString(second.slavePath()));
    ASSERT_TRUE(app->startStopServer(true));
    // Now the first loop's end is delivered.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_NE(app->worker()->getState(), uni::Thread::Stopped);
    EXPECT_EQ(ui->m_lbl_status->text().toStdString(), "ORVAN_CAL server started, listening ...");
    EXPECT_EQ(AskVersion(second), "!00; 0; 2.5.48441 [c]\r");
    ui->m_btn_start_stop->click();
    EXPECT_EQ(ui->m_btn_start_stop->text(), "Start Server");
    EXPECT_EQ(app->worker()->getState(), uni::Thread::Stopped);
}

TEST_F(CalServerWindow, CopyAndSaveTakeWhatTheViewShows)
{
    Start();
    for (int i = 0; i < 6; ++i)
        Status("s" + std::to_string(i));
    window->logBuffer()->add(kError, "e");
    ASSERT_EQ(Shown().size(), 7);
    auto* selection = ui->m_lst_com_log->selectionModel();
    for (const int row : {5, 2, 3})
        selection->select(ui->m_lst_com_log->model()->index(row, 0), QItemSelectionModel::Select);
    ui->m_btn_copy_log_to_clipboard->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), "s2\ns3\ns5\n");

    ui->m_cmb_log_type_filter->setCurrentIndex(7);
    ui->m_ckb_show_prefix->setChecked(true);
    const fs::path saved = temp / "saved.txt";
    dialogs->answers.push_back(saved.string());
    ui->m_btn_save_as->click();
    EXPECT_EQ(ReadFile(saved), "Status: s0\nStatus: s1\nStatus: s2\nStatus: s3\nStatus: s4\nStatus: s5\n");
    EXPECT_EQ(Shown().back().toStdString(), "Status: Saved log as: " + saved.string());

    // An empty log: an empty file, and the entry says so.
    ui->m_btn_clear_log->click();
    EXPECT_TRUE(Shown().isEmpty());
    const fs::path empty = temp / "empty.txt";
    window->writeLogFile(QString::fromStdString(empty.string()));
    EXPECT_TRUE(fs::exists(empty));
    EXPECT_EQ(ReadFile(empty), "");
    EXPECT_THAT(Shown(), ElementsAre(QString::fromStdString("Status: Saved log as: " + empty.string())));

    // A file that cannot be written: the box, and no entry.
    window->writeLogFile(QString::fromStdString((temp / "missing" / "x.txt").string()));
    ASSERT_EQ(dialogs->boxes.size(), 1u);
    EXPECT_THAT(dialogs->boxes[0].text, HasSubstr("Failed to save log file: "));
    EXPECT_EQ(Shown().size(), 1);

    // A link another user (uid 65534) put at the name in a shared folder is
    // not written through: the box, and the link's target stays.
    if (uni::testing::CanActAsOtherUser()) {
        const fs::path shared = temp / "shared";
        fs::create_directory(shared);
        ASSERT_EQ(chmod(root.c_str(), 0755), 0);
        ASSERT_EQ(chmod(temp.c_str(), 0755), 0);
        ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
        const fs::path victim = temp / "victim.txt";
        std::ofstream(victim) << "keep";
        ASSERT_EQ(uni::testing::RunAsOtherUser("ln -s " + victim.string() + " " + (shared / "log.txt").string()), 0);
        window->writeLogFile(QString::fromStdString((shared / "log.txt").string()));
        ASSERT_EQ(dialogs->boxes.size(), 2u);
        EXPECT_THAT(dialogs->boxes[1].text, HasSubstr("Failed to save log file: "));
        EXPECT_EQ(ReadFile(victim), "keep");
    }

    // Quick save goes to the log folder; Browse opens it.
    ui->m_btn_save_log->click();
    const fs::path logs = documents / "Vantelis" / "ORVAN_CAL" / "Logs";
    int saves = 0;
    for (const auto& entry : fs::directory_iterator(logs))
        saves += entry.path().filename().string().rfind("CommunicationLog_", 0) == 0;
    EXPECT_EQ(saves, 1);
    ui->m_btn_browse_logs->click();
    EXPECT_THAT(dialogs->urls, ElementsAre(logs.string()));
}

TEST_F(CalServerWindow, HistoryKeepsTheNewestEntries)
{
    Start();
    for (size_t i = 0; i < MainWindow::kHistoryLimit + 5; ++i)
        Status(std::to_string(i));
    const QStringList shown = Shown();
    EXPECT_EQ(window->historySize(), MainWindow::kHistoryLimit);
    ASSERT_EQ(static_cast<size_t>(shown.size()), MainWindow::kHistoryLimit);
    EXPECT_EQ(shown.front(), "5");
    ui->m_cmb_log_type_filter->setCurrentIndex(7);
    EXPECT_EQ(Shown().front(), "5");
}

TEST_F(CalServerWindow, ScriptsAreCheckedAndRunInCalibrationMode)
{
    Start();
    ui->m_tbt_cal_mode->click();
    EXPECT_EQ(ui->m_btn_start_stop->text(), "Start Calibration");
    EXPECT_EQ(ui->m_lbl_chooser->text(), "Cal File:");
    EXPECT_FALSE(ui->m_btn_open_file->isEnabled());
    ui->m_btn_start_stop->click();
    EXPECT_EQ(ui->m_lbl_status->text(), "ORVAN_CAL calibration started, listening ...");
    EXPECT_TRUE(ui->m_btn_open_file->isEnabled());
    EXPECT_FALSE(ui->m_btn_run_file->isEnabled());

    const std::string broken = Script("broken.orvancal", "VersionCALSERVER\nnot a command\n");
    dialogs->answers.push_back(broken);
    ui->m_btn_open_file->click();
    EXPECT_THAT(Shown(), Contains("Script error: Error in file not a command:2"));
    EXPECT_FALSE(ui->m_btn_run_file->isEnabled());

    const std::string good = Script("good.orvancal", "VersionCALSERVER\n// note\nMS_WAIT 1\n");
    dialogs->answers.push_back(good);
    ui->m_btn_open_file->click();
    EXPECT_THAT(Shown(), Contains(QString::fromStdString(good + " is valid")));
    EXPECT_EQ(ui->m_lbl_script_file->text(), "good.orvancal");
    EXPECT_THAT(ui->m_lbl_script_file->styleSheet().toStdString(), HasSubstr("black"));
    ASSERT_TRUE(ui->m_btn_run_file->isEnabled());
    ui->m_btn_run_file->click();
    AwaitWorker();
    const QStringList shown = Shown();
    EXPECT_THAT(shown, Contains(QString::fromStdString("Starting script file: " + good)));
    EXPECT_THAT(shown, Contains("VersionCALSERVER"));
    EXPECT_THAT(shown, Contains("!00; 0; 2.5.48441 [c]"));
    EXPECT_THAT(shown, Contains("// note"));
    EXPECT_THAT(shown, Contains("ORVAN_CAL listener stopped"));
    // The end of the script ends the mode, and the window says so.
    EXPECT_EQ(AwaitStatus("ORVAN_CAL calibration mode ready to start ..."),
              "ORVAN_CAL calibration mode ready to start ...");
    EXPECT_EQ(ui->m_btn_start_stop->text(), "Start Calibration");
    EXPECT_FALSE(ui->m_btn_run_file->isEnabled());
    EXPECT_TRUE(ui->m_tbt_server_mode->isEnabled());
    // Started again, the checked script runs again.
    ui->m_btn_start_stop->click();
    EXPECT_EQ(ui->m_lbl_status->text(), "ORVAN_CAL calibration started, listening ...");
    ASSERT_TRUE(ui->m_btn_run_file->isEnabled());
    ui->m_btn_run_file->click();
    EXPECT_EQ(AwaitStatus("ORVAN_CAL calibration mode ready to start ..."),
              "ORVAN_CAL calibration mode ready to start ...");
    EXPECT_THAT(Shown(), Contains("!00; 0; 2.5.48441 [c]"));
}

TEST_F(CalServerWindow, QuitWritesSettingsAndTheIpcFile)
{
    Start();
    ui->m_cmb_baudrate->setCurrentText("9600");
    ui->m_btn_quit->click();
    const fs::path folder = documents / "Vantelis" / "ORVAN_CAL";
    EXPECT_EQ(ReadFile(folder / "_IPC.txt"), "STOPPED");
    QSettings settings(QString::fromStdString((folder / "settings.ini").string()), QSettings::IniFormat);
    EXPECT_EQ(settings.value("BaudRate").toInt(), 9600);
    EXPECT_EQ(settings.value("CommandLineMode").toBool(), false);
}

} // namespace
