// The tool entries that change what a board or an enclosure is: firmware,
// base EEPROM, base model, feature set, channel modules and enclosure data.

#include "CBoardConfigDialog.h"
#include "CChannelModulesDialog.h"
#include "CCrossgradeDialog.h"
#include "CEnclosureDialog.h"
#include "CDialogSetEEPROM.h"
#include "CFWUpdateDialog.h"
#include "CFWUpdateProDialog.h"
#include "CHwTools.h"
#include "ModelNode.h"

namespace {

// The board base model the simple cross grade is offered for.
constexpr const char* kSimpleCrossgradeSource = "03157409";
constexpr int kCrossgradeNotSupported = 4002;
constexpr int kEnclosureNotWritable = 1100;

} // namespace

void CHwTools::showFirmwareUpdateDialog(QWidget* mainWindow, ModelNode* item, v2e::SystemModel* model)
{
    CFWUpdateDialog dialog(mainWindow);
    dialog.setData(model, item);
    runCentred(dialog);
}

void CHwTools::showFirmwareUpdateProDialog(QWidget* mainWindow, ModelNode* item, v2e::SystemModel* model)
{
    CFWUpdateProDialog dialog(mainWindow);
    dialog.setData(model, item);
    runCentred(dialog);
}

int CHwTools::showEEPROMConfigDialog(QWidget* mainWindow, ModelNode* item, v2e::SystemModel* model)
{
    if (!item) {
        showMessage("EEPROM Config", "Invalid item selected!", mainWindow);
        return kCrossgradeNotSupported;
    }
    CDialogSetEEPROM dialog(mainWindow);
    dialog.init(model, item, item->number);
    runCentred(dialog);
    return dialog.resultCode();
}

void CHwTools::showCrossgradeDialog(QWidget* mainWindow, ModelNode* item, v2e::SystemModel* model)
{
    if (!item) {
        showMessage("Board Cross Grade", "Invalid item selected!", mainWindow);
        return;
    }
    if (shiftHeld()) {
        CCrossgradeDialog dialog(mainWindow);
        dialog.setData(model, item->number);
        runCentred(dialog);
        return;
    }
    const auto* slot = dynamic_cast<const SlotNode*>(item);
    if (!slot || slot->baseModel != kSimpleCrossgradeSource) {
        showResultMessage("Board Cross Grade", kCrossgradeNotSupported, mainWindow);
        return;
    }
    CCrossgradeSimpleDialog dialog(mainWindow);
    dialog.setData(model, item->number);
    runCentred(dialog);
}

bool CHwTools::showBoardConfigDialog(QWidget* mainWindow, ModelNode* item, v2e::SystemModel* model)
{
    CBoardConfigDialog dialog(mainWindow);
    return dialog.init(model, item) && runCentred(dialog) == 1;
}

void CHwTools::showChannelModulesDialog(QWidget* mainWindow, ModelNode* item, v2e::SystemModel* model)
{
    CChannelModulesDialog dialog(mainWindow);
    if (dialog.init(model, item))
        runCentred(dialog);
}

bool CHwTools::showEnclosureDialog(QWidget* mainWindow, ModelNode* item, v2e::SystemModel* model)
{
    auto* enclosure = dynamic_cast<EnclosureNode*>(item);
    if (!enclosure || enclosure->lines.empty() || enclosure->lines.front() == "Standard-Enclosure") {
        showResultMessage("System", kEnclosureNotWritable, mainWindow);
        return false;
    }
    CEnclosureDialog dialog(mainWindow);
    dialog.setData(model, enclosure);
    runCentred(dialog);
    return dialog.resultFlag();
}
