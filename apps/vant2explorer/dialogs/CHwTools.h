#pragma once
// The main window's entry to the service dialogs of a board, an enclosure
// or a network node: each operation opens its dialog over the main window,
// runs it modally and frees it. No state.

#include "MiscUtils.h"

#include <QString>

#include <string>

class ModelNode;
class QDialog;
class QTreeView;
class QWidget;

namespace v2e {
class SystemModel;
}

class CHwTools : public CMiscUtils {
public:
    // "Hardware Tools" for an enclosure or a slot holding a board;
    // factoryTest runs the factory self test.
    virtual void showSelfTestDialog(QWidget* mainWindow, ModelNode* item, v2e::SystemModel* model, bool factoryTest);

    // "Firmware Update" for an enclosure or a board.
    virtual void showFirmwareUpdateDialog(QWidget* mainWindow, ModelNode* item, v2e::SystemModel* model);
    // "Firmware Update PRO" for one board.
    virtual void showFirmwareUpdateProDialog(QWidget* mainWindow, ModelNode* item, v2e::SystemModel* model);
    // "Configure Base EEPROM": 0 stored or erased, 1 cancelled, else the
    // failed action's code; 4002 without an item.
    virtual int showEEPROMConfigDialog(QWidget* mainWindow, ModelNode* item, v2e::SystemModel* model);
    // "Cross Grade": the full dialog with Shift held, else the simple one
    // for a board of base model 03157409 only.
    virtual void showCrossgradeDialog(QWidget* mainWindow, ModelNode* item, v2e::SystemModel* model);
    // "Board Configuration" of a slot's features: true when the dialog
    // wrote the board, so the main window rebuilds its hardware trees.
    virtual bool showBoardConfigDialog(QWidget* mainWindow, ModelNode* item, v2e::SystemModel* model);
    // The channel-module choice of a tree entry; the main window rebuilds
    // its hardware trees after every run.
    virtual void showChannelModulesDialog(QWidget* mainWindow, ModelNode* item, v2e::SystemModel* model);
    // "Enclosure Data": true after a write to a remote enclosure, whose
    // server the main window then restarts. Code 1100 for a standard
    // enclosure or an item without a type.
    virtual bool showEnclosureDialog(QWidget* mainWindow, ModelNode* item, v2e::SystemModel* model);

    // The node actions of the node list (virtual, so that the main window's
    // tests can stand in for them). The remote settings ("Change Node IP")
    // from the "Node Info" entry item or, without one, from the model's
    // node: true when the node took a new IP configuration.
    virtual bool showRemoteSettingsDialog(QWidget* mainWindow, ModelNode* item, v2e::SystemModel* model);
    // "Rename Node": the name the dialog holds afterwards, currentName when
    // nothing was accepted. The item and the model are not used; the main
    // window renames the node itself.
    virtual std::string askNodeName(QWidget* mainWindow, ModelNode* item, v2e::SystemModel* model,
                                    const std::string& currentName);
    // "Restart Node (WR)" and "Reboot Node (CR)": asked first; true when the
    // node took the request.
    virtual bool restartRemoteServer(QWidget* mainWindow, ModelNode* item, v2e::SystemModel* model);
    virtual bool restartRemoteSystem(QWidget* mainWindow, ModelNode* item, v2e::SystemModel* model);
    // "Update Node" does nothing: always false.
    virtual bool updateNode(QWidget* mainWindow, ModelNode* item, v2e::SystemModel* model);

    // How every opener runs its dialog, made with the main window as parent:
    // centred on it (corrections 0, 0), modally; the dialog's exec result.
    static int runCentred(QDialog& dialog);

private:
    bool requestNodeRestart(QWidget* mainWindow, v2e::SystemModel* model, const QString& question,
                            int (v2e::SystemModel::*request)(), const std::string& failure);
};
