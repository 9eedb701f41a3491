#pragma once
// The server's settings.ini in the shared calibration folder. Another user
// of the machine may write in that folder, so the file is read only when no
// one but root or the user running the server can have written it or its
// folders (platform::OpenTrustedFile); otherwise it is left aside with a
// log line and the server starts from its defaults. The settings object
// works on a private copy in a private temporary folder; publish writes the
// copy to the shared name through a private temporary file renamed over it,
// so no link at that name is ever followed.

#include <QSettings>
#include <QString>

#include <memory>
#include <string>

class CalSettingsFile {
public:
    explicit CalSettingsFile(const QString& sharedPath);
    // Publishes once more and removes the private copy.
    ~CalSettingsFile();
    CalSettingsFile(const CalSettingsFile&) = delete;
    CalSettingsFile& operator=(const CalSettingsFile&) = delete;

    const std::shared_ptr<QSettings>& settings() const { return m_settings; }
    // Why the shared file was left aside; empty when it was read or missing.
    const std::string& refusal() const { return m_refusal; }
    // Writes the settings to the shared name; false (logged) when it cannot.
    bool publish();

private:
    std::string m_shared;
    std::string m_privateFolder;
    std::string m_refusal;
    std::shared_ptr<QSettings> m_settings;
};
