#include "CHwTools.h"

#include "CSelfTestDialog.h"
#include "SysViewDialog.h"

void CHwTools::showSelfTestDialog(QWidget* mainWindow, ModelNode* item, v2e::SystemModel* model, bool factoryTest)
{
    auto* dialog = new CSelfTestDialog(mainWindow);
    dialog->setup(model, item, factoryTest);
    CSysViewDialog::centreOnParent(dialog, 0, 0);
    dialog->exec();
    delete dialog;
}
