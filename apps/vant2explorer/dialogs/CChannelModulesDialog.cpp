#include "CChannelModulesDialog.h"

#include "MainWindow.h"
#include "ModelNode.h"
#include "SystemModel.h"
#include "ui_DialogPowerModules.h"

#include <QIcon>

CChannelModulesDialog::CChannelModulesDialog(QWidget* parent)
    : QDialog(parent), ui(new Ui_DialogPowerModules), m_mainWindow(qobject_cast<MainWindow*>(parent))
{
    ui->setupUi(this);
    setWindowIcon(QIcon(":/icons/res/vantelis-logo.ico"));
    setWindowTitle("Board Configuration");
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    connect(ui->m_Btn_Apply, &QPushButton::clicked, this, &CChannelModulesDialog::save);
}

CChannelModulesDialog::~CChannelModulesDialog() { delete ui; }

bool CChannelModulesDialog::init(v2e::SystemModel* model, ModelNode* item)
{
    m_model = model;
    m_item = item;
    // channel-module entry -> channel -> "ChannelProperties" -> the slot;
    // every level is checked before it is used.
    if (!item || !item->parent) {
        close();
        return false;
    }
    m_current = item->lines.empty() ? std::string() : item->lines.back();
    ModelNode* grandparent = item->parent->parent;
    auto* slot = grandparent ? dynamic_cast<SlotNode*>(grandparent->parent) : nullptr;
    if (!slot) {
        close();
        return false;
    }
    for (const ModelNode* list : slot->children) {
        if (list->text != "ChannelModuleList")
            continue;
        for (const ModelNode* module : list->children)
            for (const std::string& name : module->lines) {
                ui->m_modulesComboBox->addItem(QString::fromStdString(name));
                if (name == m_current)
                    ui->m_modulesComboBox->setCurrentIndex(ui->m_modulesComboBox->count() - 1);
            }
    }
    return true;
}

void CChannelModulesDialog::save()
{
    const std::string chosen = ui->m_modulesComboBox->currentText().toStdString();
    m_item->lines = {chosen};
    if (chosen != m_current) {
        if (m_mainWindow)
            m_mainWindow->updateCurrentChannelModuleItem();
        m_model->setModified(true);
    }
    close();
}
