#include "CHwTools.h"

#include "CRemoteSettingsDialog.h"
#include "CSelfTestDialog.h"
#include "NodeNameDialog.h"
#include "ModelNode.h"
#include "SysViewDialog.h"
#include "SystemModel.h"

void CHwTools::showSelfTestDialog(QWidget* mainWindow, ModelNode* item, v2e::SystemModel* model, bool factoryTest)
{
    CSelfTestDialog dialog(mainWindow);
    dialog.setup(model, item, factoryTest);
    runCentred(dialog);
}

int CHwTools::runCentred(QDialog& dialog)
{
    CSysViewDialog::centreOnParent(&dialog, 0, 0);
    return dialog.exec();
}

bool CHwTools::showRemoteSettingsDialog(QWidget* mainWindow, ModelNode* item, v2e::SystemModel* model)
{
    CRemoteSettingsDialog dialog(mainWindow);
    dialog.init(model, item);
    runCentred(dialog);
    return dialog.changed();
}

std::string CHwTools::askNodeName(QWidget* mainWindow, ModelNode*, v2e::SystemModel*, const std::string& currentName)
{
    NodeNameDialog dialog(mainWindow);
    dialog.setName(QString::fromStdString(currentName));
    runCentred(dialog);
    return dialog.getName().toStdString();
}

bool CHwTools::requestNodeRestart(QWidget* mainWindow, v2e::SystemModel* model, const QString& question,
                                  int (v2e::SystemModel::*request)(), const std::string& failure)
{
    if (askYesNo("Net Node", question, mainWindow) != DLG_RESULT_OK)
        return false;
    const int result = model ? (model->*request)() : 5000;
    if (result == 0)
        return true;
    showErrorInfo("Error Information", failure + "  [" + osalErrorToString(result) + "]    ", mainWindow);
    return false;
}

bool CHwTools::restartRemoteServer(QWidget* mainWindow, ModelNode*, v2e::SystemModel* model)
{
    return requestNodeRestart(mainWindow, model, "Restart Remote Server?", &v2e::SystemModel::restartRemoteServer,
                              "Remote Server Restart Failed.");
}

bool CHwTools::restartRemoteSystem(QWidget* mainWindow, ModelNode*, v2e::SystemModel* model)
{
    return requestNodeRestart(mainWindow, model, "Restart Remote System?", &v2e::SystemModel::rebootRemoteSystem,
                              "Remote System Restart Failed.");
}

bool CHwTools::updateNode(QWidget*, ModelNode*, v2e::SystemModel*) { return false; }
