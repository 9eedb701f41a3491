/*
 * Loads the shared settings into a private copy, lets QSettings work on that copy and writes it
 * back on publish and at destruction. Without a private folder nothing is written back.
 */
#include "CalSettingsFile.h"

#include "CalLog.h"
#include "platform/paths.h"
#include "platform/trusted_files.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <system_error>

CalSettingsFile::CalSettingsFile(const QString& sharedPath) : m_shared(sharedPath.toStdString())
{
    std::string folder = platform::TempFolder() + "/orvan_cal_settings_XXXXXX";
    // mkdtemp replaces the XXXXXX in place, so folder holds the real name afterwards. On failure
    // m_privateFolder stays empty, which publish and the destructor test.
    if (mkdtemp(folder.data()))
        m_privateFolder = folder;
    const std::string copy = m_privateFolder.empty() ? std::string() : m_privateFolder + "/settings.ini";
    std::string reason;
    const platform::FileHandle in = platform::OpenTrustedFile(m_shared, reason);
    if (in) {
        std::string text;
        if (platform::ReadAll(in.get(), text) && !copy.empty())
            std::ofstream(copy, std::ios::binary) << text;
    } else if (errno != ENOENT) {
        m_refusal = reason;
        const std::string line = "Settings file " + m_shared + " left aside: " + reason;
        UNI_LOG(CAL_LOG, UNI_LOG_WARNING) << line;
        std::cout << line << std::endl;
    }
    // Without a private folder the settings stay in memory only.
    m_settings = copy.empty() ? std::make_shared<QSettings>(QSettings::IniFormat, QSettings::UserScope, "ORVAN_CAL")
                              : std::make_shared<QSettings>(QString::fromStdString(copy), QSettings::IniFormat);
}

CalSettingsFile::~CalSettingsFile()
{
    // The order matters: publish needs both the settings object and the folder, and QSettings may
    // write pending changes when it is destroyed, so the folder goes last.
    publish();
    m_settings.reset();
    if (!m_privateFolder.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(m_privateFolder, ec);
    }
}

bool CalSettingsFile::publish()
{
    if (m_privateFolder.empty() || !m_settings)
        return false;
    // Brings pending changes into the private file, which is read as plain bytes just below.
    m_settings->sync();
    std::ifstream in(m_privateFolder + "/settings.ini", std::ios::binary);
    // No private file exists when nothing was loaded or set; the shared name is then left as it
    // is.
    if (!in)
        return false;
    std::stringstream text;
    text << in.rdbuf();
    // Not writable for the group: a file others may write is not read back.
    std::string error;
    if (!platform::ReplaceFile(m_shared, text.str(), 0644, error)) {
        UNI_LOG(CAL_LOG, UNI_LOG_ERROR) << "Cannot write the settings file: " << error;
        return false;
    }
    return true;
}
