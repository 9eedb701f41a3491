#pragma once
// "Local System Logging": how the device API on this machine logs, its log
// file name, level, type and write mode. The choices are the configuration
// handler's lists; the dialog edits the main window's record, which reaches
// the configuration file only when the configuration is saved. "Collect
// data" asks the main window for a report package.

#include "OrvanCfgHandler.h"

#include <QDialog>
#include <QString>
#include <QStringList>

#include <string>
#include <vector>

class QComboBox;
class QStringListModel;
class Ui_DialogLogging;

// The main window's logging record: file name, level, type, write mode.
struct LoggingSettings {
    std::string cmdLogFile;
    std::string logLevel;
    std::string logType;
    std::string logAppend;
    bool operator==(const LoggingSettings&) const = default;
};

class DialogLogging : public QDialog {
    Q_OBJECT

public:
    explicit DialogLogging(QWidget* parent);
    ~DialogLogging() override;

    // The handler's file name, and its three lists with the record's values
    // chosen.
    void loadSettings(const ApiLoggerSettings& handler, const LoggingSettings& record);
    // Writes the four values into record; a file name without any "." gets
    // ".log".
    void storeSettings(LoggingSettings& record) const;

    // Fills combo with texts and chooses the one equal to wanted, else the
    // first.
    static void fillCombo(QComboBox* combo, const std::vector<std::string>& texts, const std::string& wanted);

signals:
    void collectData(bool);

private:
    Ui_DialogLogging* ui;
    QStringListModel* m_levels;
    QStringListModel* m_types;
    QStringListModel* m_modes;
};
