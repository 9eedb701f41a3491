#pragma once
// The calibration server's window: mode, port and rate, start and stop,
// script files, versions, the boards found and the communication log with
// its filters, copy and save. It calls the application and follows its
// signals (the log's visibility read at start, an error to show, the end of
// a running mode); it drains the application's log buffer.

#include "CommunicationLog.h"

#include <QMainWindow>
#include <QStringListModel>
#include <QTimer>

#include <deque>
#include <memory>
#include <string>

namespace Ui {
class MainWindow;
}

class OrvanCalApplication;
class OrvanCalApplicationData;

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    // The newest entries the window keeps for rebuilding its view.
    static constexpr size_t kHistoryLimit = 20000;
    static constexpr size_t kTrimAfterBytes = 16u << 20;
    // How often the log buffer is drained.
    static constexpr int kUpdateIntervalMs = 20;

    MainWindow(OrvanCalApplication* application, OrvanCalApplicationData* data, QWidget* parent = nullptr);
    ~MainWindow() override;

    std::shared_ptr<orvan_cal::logging::LogBuffer> logBuffer() const { return m_logBuffer; }
    void setLogVisible(bool visible) { m_logVisible = visible; }
    // The start-up: controls, selectors, versions, board table, timer and
    // connections. True.
    bool initCalServer();
    void showError(const QString& text);
    // The console's close: prints "-> ORVAN_CAL Shut Down flag set" and quits.
    void consoleShutdown();
    // The running mode ended without a stop from here (a lost line, the
    // end of a script): the controls show it ready to start again.
    void modeEnded();

    // For tests: the form and the history's size.
    Ui::MainWindow* form() const { return m_ui.get(); }
    size_t historySize() const { return m_history.size(); }
    // Writes what the view shows to path.
    void writeLogFile(const QString& path);

signals:
    void quitApplication();

public slots:
    void quit();

private slots:
    void btBrowseLogsClicked();
    void btOpenScriptFileClicked();
    void btRunScriptFileClicked();
    void btStartStopClicked();
    void clearLogWindow();
    void cmbBaudRateChanged(const QString& current_text);
    void cmbLogFilterChanged(int current);
    void cmbPortNameChanged(const QString& current_text);
    void copyLogWindowToClipboard();
    void quickSaveLog();
    void rebuildLogContent();
    void saveLogAs();
    void tbtCalModeClicked();
    void tbtServerModeClicked();
    void toggleLog();
    void updateLog();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void updateControls();
    void connectSignals();
    void fillBoardTable();
    void appendLogEntry(const orvan_cal::logging::LogEntry& entry);
    void addStatus(const QString& text);
    void scrollIfAsked();
    QString logFolder() const;

    std::unique_ptr<Ui::MainWindow> m_ui;
    OrvanCalApplication* m_application;
    OrvanCalApplicationData* m_data;
    int m_mode = 0;
    bool m_running = false;
    QStringListModel* m_logModel;
    QStringListModel* m_versionsModel;
    std::shared_ptr<orvan_cal::logging::LogBuffer> m_logBuffer;
    std::deque<orvan_cal::logging::LogEntry> m_history;
    size_t m_droppedBytes = 0;
    int m_filter = 0;
    QTimer* m_updateTimer;
    std::string m_scriptFile;
    bool m_scriptValid = false;
    bool m_logVisible = false;
    bool m_quitting = false;
};
