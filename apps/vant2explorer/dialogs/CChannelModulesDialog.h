#pragma once
// "Board Configuration" of a channel-module entry of the tree: the module
// fitted to a channel, picked from the modules the board's slot offers. The
// choice changes only the tree entry and marks the model unsaved.

#include "MiscUtils.h"

#include <QDialog>

#include <string>

class MainWindow;
class ModelNode;
class Ui_DialogPowerModules;

namespace v2e {
class SystemModel;
}

class CChannelModulesDialog : public QDialog, public CMiscUtils {
    Q_OBJECT

public:
    explicit CChannelModulesDialog(QWidget* parent);
    ~CChannelModulesDialog() override;

    // False (the dialog closed, nothing changes) when the item does not sit
    // three levels below a slot holding a board.
    bool init(v2e::SystemModel* model, ModelNode* item);

    const std::string& currentModule() const { return m_current; }

signals:
    // Declared for the opener's connections; never emitted: whoever opens
    // the dialog refreshes the hardware tree itself.
    void updateHwTreeModel();

private slots:
    void save();

private:
    Ui_DialogPowerModules* ui;
    MainWindow* m_mainWindow = nullptr;
    v2e::SystemModel* m_model = nullptr;
    ModelNode* m_item = nullptr;
    std::string m_current;
};
