/*
 * Builds the table of folder paths and creates its folders, orders serial port names by number,
 * and keeps the values the server's parts share. initFolders fills a table its caller owns; the
 * entries reach a data object only through setFolders, and folder() then looks them up. Both list
 * models belong to the data object and are refilled on each request, the port list from the sysfs
 * root copied when the object was built.
 */
#include "OrvanCalApplicationData.h"

#include "CalLog.h"
#include "SerialPortList.h"
#include "platform/paths.h"
#include "platform/trusted_files.h"

#include <QDir>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

int initFolders(FolderTable& folders)
{
    std::string documents;
    // Without a common documents folder the base is empty and below() returns its argument
    // unchanged, so "Vantelis/ORVAN_CAL" is then relative to the working directory.
    if (!platform::CommonDocumentsFolder(documents))
        documents.clear();
    const auto below = [&](const char* relative) {
        return QString::fromStdString(documents.empty() ? std::string(relative) : documents + "/" + relative);
    };
    const QString systemXml = below("Vantelis/Orvan/SystemXML");
    const QString calServer = below("Vantelis/ORVAN_CAL");
    const QString logs = below("Vantelis/ORVAN_CAL/Logs");
    const QString ipc = calServer + "/_IPC.txt";
    UNI_LOG(CAL_LOG, UNI_LOG_INFO) << "SystemXMLPath:" << systemXml.toStdString();
    UNI_LOG(CAL_LOG, UNI_LOG_INFO) << "CalServerPath:" << calServer.toStdString();
    UNI_LOG(CAL_LOG, UNI_LOG_INFO) << "LogPath      :" << logs.toStdString();
    UNI_LOG(CAL_LOG, UNI_LOG_INFO) << "IPCFileName  :" << ipc.toStdString();
    folders["SystemXMLPath"] = systemXml;
    folders["CalServerPath"] = calServer;
    folders["LogPath"] = logs;
    folders["IPCFileName"] = ipc;
    for (const QString& folder : {systemXml, calServer, logs}) {
        // The error-code overload keeps a failed lookup from throwing. A folder that cannot be
        // made is only logged and the loop goes on, so the table may name a folder that does not
        // exist.
        std::error_code ec;
        const std::filesystem::path path = folder.toStdString();
        if (!std::filesystem::exists(path, ec)) {
            // Sticky like the shared folder above it.
            platform::CreateFolders(path.string(), ec);
            if (ec)
                UNI_LOG(CAL_LOG, UNI_LOG_ERROR) << "Cannot create " << path.string() << ": " << ec.message();
        }
    }
    return 0;
}

void sortPortNames(std::vector<std::string>& names)
{
    // The number from the first digit on; -1 without a digit. Digits past
    // the number (a letter in between) end it.
    const auto key = [](const std::string& name) -> long long {
        // The character is taken as unsigned because std::isdigit is undefined for negative
        // values.
        const auto digit = std::find_if(name.begin(), name.end(), [](unsigned char c) { return std::isdigit(c); });
        if (digit == name.end())
            return -1;
        // The cap of 2^40 after each digit keeps a long run of digits from overflowing; keys at
        // the cap compare equal. "ttyUSB10" gives 10 and so sorts after "ttyUSB2" with 2.
        long long value = 0;
        for (auto it = digit; it != name.end() && std::isdigit(static_cast<unsigned char>(*it)); ++it)
            value = std::min<long long>(value * 10 + (*it - '0'), 1LL << 40);
        return value;
    };
    // "ttyS0" and "ttyUSB0" both have the key 0 and stay in the order they came in.
    std::stable_sort(names.begin(), names.end(),
                     [&](const std::string& a, const std::string& b) { return key(a) < key(b); });
}

namespace {
std::string& defaultPortRoot()
{
    static std::string root = "/sys/class/tty";
    return root;
}
} // namespace

void OrvanCalApplicationData::setDefaultPortRoot(const std::string& root) { defaultPortRoot() = root; }

OrvanCalApplicationData::OrvanCalApplicationData(QObject* parent) : QObject(parent), m_portRoot(defaultPortRoot())
{
}

QString OrvanCalApplicationData::folder(const QString& key) const
{
    // Unlike operator[], find adds no entry for a missing key.
    const auto it = m_folders.find(key);
    return it == m_folders.end() ? QString() : it->second;
}

void OrvanCalApplicationData::setVersions(const QString& server, const QString& api, const QString& driver)
{
    m_versions = {server, api, driver};
}

QStringListModel* OrvanCalApplicationData::portNameModel()
{
    std::vector<std::string> names = sp::listSerialPorts(m_portRoot);
    sortPortNames(names);
    QStringList list;
    for (const std::string& name : names)
        list << QString::fromStdString(name);
    // Setting the list resets the model, so attached views refresh. The pointer returned is the
    // same on each call and stays owned by this object.
    m_portNames.setStringList(list);
    return &m_portNames;
}

QStringListModel* OrvanCalApplicationData::baudRateModel()
{
    static const int kRates[] = {50,     75,     110,    134,    150,    200,     300,     600,
                                 1200,   1800,   2400,   4800,   9600,   19200,   38400,   57600,
                                 115200, 230400, 460800, 500000, 576000, 921600,  1000000, 1152000,
                                 1500000, 2000000, 2500000, 3000000, 3500000, 4000000};
    QStringList list;
    for (const int rate : kRates)
        list << QString::number(rate);
    m_baudRates.setStringList(list);
    return &m_baudRates;
}
