#pragma once
// Backup and restore of a board's EEPROMs from the hardware tree's context
// menu: either EEPROM saved to an XML file in a folder the user picks, a
// backup file written back to the board, or the device API's own backup
// restored. Each action runs on a worker thread behind the progress box and
// ends with a result message. No state between actions.

#include "MiscUtils.h"

#include <string>

class CInProgress;
class ModelNode;
class QWidget;

namespace v2e {
class SystemModel;
}

class CEEprom : public CMiscUtils {
public:
    enum Kind : int {
        BASE_FILE = 1,    // base board EEPROM and a file
        CON_FILE = 2,     // connector panel EEPROM and a file
        BASE_BACKUP = 3,  // base board EEPROM from the device API's backup
        CON_BACKUP = 4,   // connector panel EEPROM from the device API's backup
    };

    // kind 1 or 2.
    void backupToFile(QWidget* parent, ModelNode* item, int kind, v2e::SystemModel* model);
    // kind 1 to 4.
    void restoreFromFile(QWidget* parent, ModelNode* item, int kind, v2e::SystemModel* model);

    // The workers: path is the chosen folder or file (UTF-8), empty for
    // kinds 3 and 4. They store the model's result and close progress.
    static void backupWorker(CInProgress* progress, int* result, int board, int kind, std::string path,
                             v2e::SystemModel* model);
    static void restoreWorker(CInProgress* progress, int* result, int board, int kind, std::string path,
                              v2e::SystemModel* model);
};
