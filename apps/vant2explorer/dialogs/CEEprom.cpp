#include "CEEprom.h"

#include "InProgress.h"
#include "ModelNode.h"
#include "SystemModel.h"

#include <boost/thread/thread.hpp>

namespace {

constexpr int kNoItem = 7;

QString backupMessage(int kind)
{
    return kind == CEEprom::BASE_FILE ? "Backing up the content of the \nbase board EEPROM."
                                      : "Backing up the content of the \nconnector panel EEPROM.";
}

QString restoreMessage(int kind)
{
    switch (kind) {
    case CEEprom::BASE_FILE:
        return "Restoring the content of the\nbase board EEPROM from file.";
    case CEEprom::CON_FILE:
        return "Restoring the content of the\nconnector panel EEPROM from file.";
    case CEEprom::BASE_BACKUP:
        return "Auto Restore BaseBoard EEPROM started";
    default:
        return "Auto Restore Con-Panel EEPROM started";
    }
}

using Worker = void (*)(CInProgress*, int*, int, int, std::string, v2e::SystemModel*);

// Runs worker on its own thread behind the "System" progress box; its code.
int runBehindProgress(CMiscUtils& utils, Worker worker, const QString& message, QWidget* parent, int board, int kind,
                      const QString& path, v2e::SystemModel* model)
{
    CInProgress* progress = utils.createProgress("System", message, parent, false);
    int result = 0;
    auto* thread = new boost::thread(worker, progress, &result, board, kind, path.toStdString(), model);
    utils.waitForWorker(thread, progress);
    return result;
}

} // namespace

void CEEprom::backupToFile(QWidget* parent, ModelNode* item, int kind, v2e::SystemModel* model)
{
    if (!item || !model) {
        showResultMessage("System", kNoItem, parent);
        return;
    }
    const QString message = backupMessage(kind);
    const QString folder =
        getExistingDirectory(parent, "Select Folder for Backup files", QString::fromStdString(model->getApiConfigDirectory()));
    if (folder.isEmpty())
        return;

    const int result = runBehindProgress(*this, &CEEprom::backupWorker, message, parent, item->number, kind, folder,
                                         model);
    if (result != 0)
        showResultMessage("System", result, parent);
}

void CEEprom::restoreFromFile(QWidget* parent, ModelNode* item, int kind, v2e::SystemModel* model)
{
    if (!item || !model) {
        showResultMessage("System", kNoItem, parent);
        return;
    }
    QString file;
    if (kind == BASE_FILE || kind == CON_FILE) {
        file = getOpenFileName(parent, "Select File to Restore from",
                               QString::fromStdString(model->getApiConfigDirectory()), "Backup Files (*.xml)");
        if (file.isEmpty())
            return;
    }

    const int result = runBehindProgress(*this, &CEEprom::restoreWorker, restoreMessage(kind), parent, item->number,
                                         kind, file, model);
    if (result != 0)
        showResultMessage("EEPROM Restore", result, parent);
    else
        showMessage("EEPROM Restore", "Restore finished.\nRestart Application to enable changes!", parent);
}

void CEEprom::backupWorker(CInProgress* progress, int* result, int board, int kind, std::string path,
                           v2e::SystemModel* model)
{
    const auto number = static_cast<uint32_t>(board);
    *result = kind == BASE_FILE ? model->saveBaseEepromToFile(number, path) : model->saveConEepromToFile(number, path);
    closeFromWorker(progress);
}

void CEEprom::restoreWorker(CInProgress* progress, int* result, int board, int kind, std::string path,
                            v2e::SystemModel* model)
{
    const auto number = static_cast<uint32_t>(board);
    switch (kind) {
    case BASE_FILE:
        *result = model->restoreBaseEepromFromFile(number, path);
        break;
    case CON_FILE:
        *result = model->restoreConEepromFromFile(number, path);
        break;
    case BASE_BACKUP:
        *result = model->restoreBaseEepromBackup(board);
        break;
    default:
        *result = model->restoreConEepromBackup(board);
        break;
    }
    closeFromWorker(progress);
}
