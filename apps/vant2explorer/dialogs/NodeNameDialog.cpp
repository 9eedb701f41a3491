/*
 * Edits one name and hands it out only after the checks in accept. setName sets both the initial
 * and the result name, so every way out other than a confirmed change leaves the initial one.
 */
#include "NodeNameDialog.h"

#include "ui_NodeNameDialog.h"

#include <QPushButton>

NodeNameDialog::NodeNameDialog(QWidget* parent) : QDialog(parent), ui(new Ui_NodeNameDialog)
{
    ui->setupUi(this);
    ui->buttonBox->setMinimumHeight(40);
    for (QAbstractButton* button : ui->buttonBox->buttons())
        button->setMinimumHeight(40);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setWindowTitle("Net Node");
}

NodeNameDialog::~NodeNameDialog() { delete ui; }

void NodeNameDialog::setName(const QString& name)
{
    m_initialName = name;
    m_name = name;
    ui->opNodeName->setText(name);
    ui->opNodeName->setFocus();
    for (QDialogButtonBox::StandardButton which : {QDialogButtonBox::Ok, QDialogButtonBox::Cancel})
        if (QPushButton* button = ui->buttonBox->button(which))
            button->setAutoDefault(false);
}

void NodeNameDialog::reject() { QDialog::reject(); }

void NodeNameDialog::accept()
{
    const QString text = ui->opNodeName->text();
    // An unchanged name closes at once, with neither question nor length check.
    if (text == m_initialName) {
        QDialog::accept();
        return;
    }
    if (askYesNo("Close Information", "Rename Net Node?", this) != DLG_RESULT_OK)
        return;
    // Counts UTF-8 bytes: 18 ASCII letters fit, but ten two-byte letters make 20 and are refused.
    // m_name is still untouched here.
    if (text.toUtf8().size() > kMaxNameBytes) {
        showErrorInfo("Close Information", "Node name too long. \nMax. 18 characters allowed.", this);
        return;
    }
    m_name = text;
    QDialog::accept();
}
