#include "MiscUtils.h"

#include "InProgress.h"
#include "MessageDialogs.h"
#include "SysViewDialog.h"

#include "platform/paths.h"

#include <boost/thread/thread.hpp>

#include <QFileDialog>
#include <QGuiApplication>
#include <QMessageBox>
#include <QMetaObject>

#include <cstdio>
#include <random>

namespace {

// Placement of the message dialogs over their parent.
constexpr int kDialogVCorrection = 10;
constexpr int kDialogHCorrection = 15;
// The visible length of a formatted result text.
constexpr int kMaxResultText = 255;

constexpr const char* kApiLibraryFile = "libvtpxi_api.so";

struct CodeText {
    int code;
    const char* text;
};

// Searched in this order; the first match wins.
constexpr CodeText kResultTexts[] = {
    {0, "Operation completed successfully!"},
    {7, "An internal system error occurred!"},
    {2, "System error!\r\n%s not found.\nThe application will terminate."},
    {500, "Hardware import failed!"},
    {501, "Failed to load simulation configuration!"},
    {1010, "Successfully updated the enclosure data.\n\nORVANet device will restart to apply new values!"},
    {1000, "Successfully updated the enclosure data.\n\nRestart VANT2Explorer to apply new values!"},
    {1100, "Writing data not supported for this enclosure type!"},
    {1101, "Invalid serial number!"},
    {1102, "Invalid user data!"},
    {303, "Enclosure data access error.\nCheck hardware!"},
    {3000, "Firmware Update complete.\r\nPlease power cycle the boards."},
    {3001, "Firmware Update skipped.\r\nNo need to power cycle the boards."},
    {3002, "Firmware Update failed.\r\nPlease retry the update before power cycling\r\nthe boards."},
    {4000, "Board Cross Grade failed.\r\nPlease retry the procedure before power cycling\r\nthe boards."},
    {4001, "Board Cross Grade complete.\r\nPlease power cycle the boards."},
    {4002, "Cross Grade not supported for\r\nthis board type."},
    {4003, "Failed to access base board data."},
    {4004, "Failed to access base board EEPROM."},
    {8, "Error!\r\nFailed to create data package!"},
    {9, "Warning!\r\nNo files to collect for report package!"},
    {4005, "Error!\r\nFailed to open the selected EEPROM backup file!"},
    {4006, "Error!\r\nThe selected EEPROM backup file is not valid\r\nfor the target!"},
    {4007, "Error!\r\nFailed to write data to the base EEPROM!"},
    {4008, "Error!\r\nFailed to write data to the connector panel EEPROM!"},
    {4009, "Error backing up the EEPROM files!"},
    {10, "ORVAN hardware is used by another application.\r\nVANT2Explorer will not be able to\r\ndisplay local ORVAN boards."},
};

constexpr CodeText kFirmwareTexts[] = {
    {3003, "Error parsing firmware listing XML."},
    {3004, "Firmware file not found!"},
    {3005, "Accessing firmware file failed."},
    {3006, "Unknown board model."},
    {3007, "Selected firmware revision not found."},
    {1, "An internal error occurred."},
};

constexpr CodeText kOsalNames[] = {
    {0, "ERR_UNI_OSAL_OK"},
    {700000, "ERR_UNI_OSAL_BASE"},
    {700001, "ERR_UNI_OSAL_EHANDLE"},
    {700002, "ERR_UNI_OSAL_ECONNECTION"},
    {700003, "ERR_UNI_OSAL_EINIT"},
    {700004, "ERR_UNI_OSAL_EOBJECT"},
    {700005, "ERR_UNI_OSAL_EARG"},
    {700006, "ERR_UNI_OSAL_EALLOC"},
    {700007, "ERR_UNI_OSAL_EBUSY"},
    {700008, "ERR_UNI_OSAL_ETIMEOUT"},
    {700009, "ERR_UNI_OSAL_ERROR"},
    {700010, "ERR_UNI_OSAL_EAGAIN"},
    {700011, "ERR_UNI_OSAL_EEXIST"},
    {700012, "ERR_UNI_OSAL_ENOT_IMPL"},
    {700013, "ERR_UNI_OSAL_ENOPERMISSION"},
    {700014, "ERR_UNI_OSAL_ENODATA"},
    {700015, "ERR_UNI_OSAL_EFORMAT"},
    {700016, "ERR_UNI_OSAL_ESOCKET"},
    {700017, "ERR_UNI_OSAL_EACCESS"},
    {700018, "ERR_UNI_OSAL_EINTERUPTED"},
    {700019, "ERR_UNI_OSAL_ECHECKSUM"},
    {700020, "ERR_UNI_OSAL_ECOMMAND"},
};

template <size_t N>
const char* lookUp(const CodeText (&table)[N], int code)
{
    for (const CodeText& row : table)
        if (row.code == code)
            return row.text;
    return nullptr;
}

struct NameIndex {
    const char* part;
    int index;
};

// Tests made in this order on an enclosure type name; the first contained
// text wins.
constexpr NameIndex kEnclosureIcons[] = {
    {"VANT2-R4L", 20}, {"R4", 9},   {"T4s", 10},  {"K4s", 12},  {"K4", 11},  {"PR7", 23},
    {"R7", 13},        {"T7s", 14}, {"K7s", 15},  {"R13", 16},  {"T13s", 17}, {"K13", 18},
    {"T18", 19},       {"Varograph", 20}, {"ORVANet", 21},
};
constexpr int kDefaultEnclosureIcon = 3;

// "K13s" contains "K13", so one test serves both.
constexpr NameIndex kEnclosurePictureTests[] = {
    {"K4s", 4},  {"K4", 3},   {"T4s", 2},   {"VANT2-R4L", 12}, {"R4", 1},        {"K7s", 7},
    {"T7s", 6},  {"PR7", 16}, {"R7", 5},    {"K13", 10},       {"T13s", 9},      {"R13", 8},
    {"T18", 11}, {"Varograph", 12}, {"ORVANet", 14}, {"Host PC", 15},
};
constexpr int kStandardEnclosurePicture = 13;

constexpr const char* kShortFirmwareUpdates[] = {
    "ORVAN-dSTG", "ORVAN-dACC", "ORVAN-BASE", "ORVAN-CAN", "ORVAN-CNT", "ORVAN-DI", "ORVAN_DI",
};

constexpr const char* kFirmwareWarnings[] = {
    "  [WARNING: Firmware old.]",
    "  [WARNING: Firmware newer.]",
    "  [WARNING: Firmware Unknown.]",
};

// A "%X" reading of the text: hexadecimal digits after optional blanks, a
// sign and "0x"; false when no digit comes.
bool readHex(const std::string& text, uint32_t& value)
{
    unsigned int number = 0;
    if (std::sscanf(text.c_str(), "%X", &number) != 1)
        return false;
    value = number;
    return true;
}

template <size_t N>
int firstContained(const NameIndex (&table)[N], const std::string& name, int otherwise)
{
    if (name.empty())
        return otherwise;
    for (const NameIndex& row : table)
        if (name.find(row.part) != std::string::npos)
            return row.index;
    return otherwise;
}

QString cut(const std::string& text)
{
    return QString::fromStdString(text.size() > kMaxResultText ? text.substr(0, kMaxResultText) : text);
}

template <typename Dialog>
void place(Dialog& dialog)
{
    CSysViewDialog::set_pos(&dialog, kDialogVCorrection, kDialogHCorrection);
}

} // namespace

CInProgress* CMiscUtils::createProgress(const QString& title, const QString& message, QWidget* parent,
                                        bool progressMode)
{
    return new CInProgress(title, message, parent, progressMode);
}

void CMiscUtils::waitForWorker(boost::thread* worker, CInProgress* progress)
{
    if (progress) {
        // A close that ran before the loop could start ends it at once.
        if (!progress->closeRequested())
            progress->exec();
        delete progress;
    }
    if (worker) {
        if (worker->joinable())
            worker->join();
        delete worker;
    }
}

CInProgress* CMiscUtils::showProgress(const QString& title, const QString& message, QWidget* parent,
                                      bool progressMode)
{
    auto* progress = new CInProgress(title, message, parent, progressMode);
    progress->show();
    return progress;
}

namespace {
CUserPrompts defaultPrompts;
CUserPrompts* installedPrompts = nullptr;
} // namespace

CUserPrompts& CUserPrompts::current() { return installedPrompts ? *installedPrompts : defaultPrompts; }

void CUserPrompts::install(CUserPrompts* prompts) { installedPrompts = prompts; }

QString CUserPrompts::getSaveFileName(QWidget* parent, const QString& caption, const QString& folder,
                                      const QString& filter)
{
    return QFileDialog::getSaveFileName(parent, caption, folder, filter);
}

QString CUserPrompts::getOpenFileName(QWidget* parent, const QString& caption, const QString& folder,
                                      const QString& filter)
{
    return QFileDialog::getOpenFileName(parent, caption, folder, filter);
}

QString CUserPrompts::getExistingDirectory(QWidget* parent, const QString& caption, const QString& folder)
{
    return QFileDialog::getExistingDirectory(parent, caption, folder, QFileDialog::ShowDirsOnly);
}

void CUserPrompts::showMessage(const QString& title, const QString& text, QWidget* parent)
{
    const QByteArray titleText = title.toUtf8();
    const QByteArray messageText = text.toUtf8();
    CNotifyDialog dialog(titleText.constData(), messageText.constData(), parent);
    place(dialog);
    dialog.exec();
}

int CUserPrompts::askYesNo(const QString& title, const QString& question, QWidget* parent)
{
    CDecisionDialogYesNo dialog(title, question, parent);
    place(dialog);
    dialog.exec();
    return dialog.getResult();
}

bool CUserPrompts::askOkCancel(const QString& title, const QString& text, QWidget* parent)
{
    return QMessageBox::information(parent, title, text, QMessageBox::Ok | QMessageBox::Cancel,
                                    QMessageBox::Cancel) == QMessageBox::Ok;
}

void CUserPrompts::showErrorInfo(const std::string& title, const std::string& message, QWidget* parent)
{
    CErrorDialog dialog(title, message, parent);
    place(dialog);
    dialog.exec();
}

bool CUserPrompts::shiftHeld() { return QGuiApplication::keyboardModifiers().testFlag(Qt::ShiftModifier); }

void CMiscUtils::closeFromWorker(CInProgress* progress)
{
    QMetaObject::invokeMethod(progress, "close", Qt::QueuedConnection);
}

void CMiscUtils::showMessage(const QString& title, const QString& text, QWidget* parent)
{
    CUserPrompts::current().showMessage(title, text, parent);
}

void CMiscUtils::showResultMessage(const QString& title, int code, QWidget* parent)
{
    showMessage(title, getResultText(code), parent);
}

int CMiscUtils::askYesNo(const QString& title, const QString& question, QWidget* parent)
{
    return CUserPrompts::current().askYesNo(title, question, parent);
}

bool CMiscUtils::askOkCancel(const QString& title, const QString& text, QWidget* parent)
{
    return CUserPrompts::current().askOkCancel(title, text, parent);
}

void CMiscUtils::showErrorInfo(const std::string& title, const std::string& message, QWidget* parent)
{
    CUserPrompts::current().showErrorInfo(title, message, parent);
}

QString CMiscUtils::getSaveFileName(QWidget* parent, const QString& caption, const QString& folder,
                                    const QString& filter)
{
    return CUserPrompts::current().getSaveFileName(parent, caption, folder, filter);
}

QString CMiscUtils::getOpenFileName(QWidget* parent, const QString& caption, const QString& folder,
                                    const QString& filter)
{
    return CUserPrompts::current().getOpenFileName(parent, caption, folder, filter);
}

QString CMiscUtils::getExistingDirectory(QWidget* parent, const QString& caption, const QString& folder)
{
    return CUserPrompts::current().getExistingDirectory(parent, caption, folder);
}

bool CMiscUtils::shiftHeld() { return CUserPrompts::current().shiftHeld(); }

QString CMiscUtils::getResultText(int code)
{
    const char* text = lookUp(kResultTexts, code);
    if (!text)
        return cut("Unknown error encountered!\r\nError code " + std::to_string(code) + ".");
    std::string result = text;
    if (code == 2)
        result.replace(result.find("%s"), 2, kApiLibraryFile);
    return code == 2 ? cut(result) : QString::fromUtf8(text);
}

QString CMiscUtils::getFirmwareErrorText(int code)
{
    const char* text = lookUp(kFirmwareTexts, code);
    return text ? QString::fromUtf8(text) : QString();
}

int CMiscUtils::mapFirmwareResult(int32_t code)
{
    switch (code) {
    case 0:
        return 0;
    case 260003:  // ERROR_FIRMWARE_FILE_ERROR
        return 3005;
    case 260009:  // ERROR_LISTING_FILE_NOT_FOUND
        return 3003;
    case 260010:  // ERROR_LISTING_FILE_ERROR
    case -260002: // WARNING_FIRMWARE_FILE_NOT_FOUND
        return 3004;
    case -260005: // WARNING_FIRMWARE_MODEL_NOT_FOUND
        return 3006;
    case -260006: // WARNING_FIRMWARE_REVISION_NOT_FOUND
        return 3007;
    default:
        return 1;
    }
}

std::string CMiscUtils::osalErrorToString(int32_t code)
{
    const char* name = lookUp(kOsalNames, code);
    return name ? name : "ERR_UNKNOWN";
}

bool CMiscUtils::compareVersions(const std::string& reference, const std::string& version, std::string& verdict)
{
    uint32_t ver = 0;
    uint32_t ref = 0;
    if (!readHex(version, ver) || !readHex(reference, ref))
        return false;
    // Unsigned, so that versions from 0x80000000 up order after the others.
    verdict = ver < ref ? "Older" : ver > ref ? "Newer" : "Current";
    return true;
}

int CMiscUtils::getFirmwareUpdateDuration(const std::string& boardName)
{
    for (const char* part : kShortFirmwareUpdates)
        if (boardName.find(part) != std::string::npos)
            return 30;
    return 120;
}

std::string CMiscUtils::stripFirmwareWarnings(const std::string& boardName)
{
    std::string name = boardName;
    for (const std::string warning : kFirmwareWarnings)
        for (size_t at = name.find(warning); at != std::string::npos; at = name.find(warning, at))
            name.erase(at, warning.size());
    return name;
}

QString CMiscUtils::replaceLineBreaks(const QString& text)
{
    QString result = text;
    result.replace(QLatin1Char('\r'), QLatin1Char(' '));
    result.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return result;
}

std::string CMiscUtils::makeUniqueTempPath()
{
    static constexpr char kDigits[] = "0123456789abcdef";
    std::random_device source;
    std::uniform_int_distribution<int> digit(0, 15);
    std::string name = "%%%%-%%%%-%%%%-%%%%";
    for (char& c : name)
        if (c == '%')
            c = kDigits[digit(source)];
    return platform::TempFolder() + "/" + name;
}

int CMiscUtils::getEnclosureIconIndex(const std::string& typeName)
{
    return firstContained(kEnclosureIcons, typeName, kDefaultEnclosureIcon);
}

void CMiscUtils::getEnclosurePixmap(const std::string& typeName, const EnclosurePictures& pictures,
                                    QPixmap& picture)
{
    picture = pictures[firstContained(kEnclosurePictureTests, typeName, kStandardEnclosurePicture)];
}

void DefaultNetworkInterfacesDataSource::getNetworkInterfaces(std::vector<uni::NetIfInfo>& list)
{
    list = uni::getNetworkInterfaces();
}
