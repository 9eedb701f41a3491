#pragma once
// The calibration server's shared data: the folder table, the chosen port
// and rate with the list models of their selectors, and the version texts.

#include <QObject>
#include <QString>
#include <QStringListModel>

#include <map>
#include <string>
#include <vector>

using FolderTable = std::map<QString, QString>;

// Fills the table: "SystemXMLPath", "CalServerPath", "LogPath" below the
// common documents folder (relative paths when there is none) and
// "IPCFileName" = CalServerPath + "/_IPC.txt", "/" separators; logs the
// four and makes the three folders. Always 0.
int initFolders(FolderTable& folders);

// Orders port names by the number from their first digit on (stable; a
// name without a digit comes first).
void sortPortNames(std::vector<std::string>& names);

class OrvanCalApplicationData : public QObject {
    Q_OBJECT
public:
    struct Versions {
        QString server;
        QString api;
        QString driver;
    };

    explicit OrvanCalApplicationData(QObject* parent = nullptr);

    void setFolders(const FolderTable& folders) { m_folders = folders; }
    const FolderTable& folders() const { return m_folders; }
    // The entry of key, empty when there is none.
    QString folder(const QString& key) const;

    QString portName() const { return m_portName; }
    void setPortName(const QString& name) { m_portName = name; }
    int baudRate() const { return m_baudRate; }
    void setBaudRate(int rate) { m_baudRate = rate; }

    const Versions& versions() const { return m_versions; }
    void setVersions(const QString& server, const QString& api, const QString& driver);

    // Refilled from the machine's serial ports, sorted by their numbers.
    QStringListModel* portNameModel();
    // The thirty POSIX rates 50 ... 4000000, ascending.
    QStringListModel* baudRateModel();

    // The sysfs root the port lists of data objects made from now on read
    // (tests).
    static void setDefaultPortRoot(const std::string& root);

private:
    FolderTable m_folders;
    QStringListModel m_portNames;
    QStringListModel m_baudRates;
    QString m_portName;
    int m_baudRate = 0;
    Versions m_versions;
    std::string m_portRoot;
};
