/*
 * Implements the modal-style message boxes: a notification, two kinds of question and an error
 * box. Each constructor builds its generated form, passes it through the shared prepare step, and
 * then connects its buttons. A button handler records the answer in m_result and closes the
 * dialog; the notification records nothing. The codes are the same throughout: 3 for OK, 2 for
 * Discard, 1 for Cancel or closing. Callers need m_result, since close() alone does not mark a
 * QDialog as accepted.
 */
#include "MessageDialogs.h"

#include "ui_DialogDecision.h"
#include "ui_DialogDecisionYesNo.h"
#include "ui_DialogErrorInfo.h"
#include "ui_DialogNotification.h"

#include <QIcon>
#include <QPushButton>

namespace {

constexpr const char* kWindowIcon = ":/icons/res/vantelis-logo.ico";
constexpr const char* kQuestionPicture = ":/icons/res/question.png";
constexpr const char* kErrorPicture = ":/icons/res/error.png";

// The steps every message dialog takes after its form is built.
template <typename Form>
void prepare(QDialog* dialog, Form* ui, const QString& title, const QString& message)
{
    // Must come first: it creates m_Text and applies the form's own texts, which would otherwise
    // overwrite the title set below.
    ui->setupUi(dialog);
    dialog->setWindowIcon(QIcon(kWindowIcon));
    dialog->setWindowTitle(title);
    ui->m_Text->setText(message);
    // Clears just the help button's bit and keeps the other flags. Changing flags hides a visible
    // window, so this belongs before the dialog is shown.
    dialog->setWindowFlags(dialog->windowFlags() & ~Qt::WindowContextHelpButtonHint);
}

} // namespace

CNotifyDialog::CNotifyDialog(const char* title, const char* message, QWidget* parent)
    : QDialog(parent), ui(new Ui_DialogNotification)
{
    prepare(this, ui, QString::fromUtf8(title), QString::fromUtf8(message));
    connect(ui->m_Btn_OK, &QPushButton::clicked, this, &CNotifyDialog::hdl_ButtonClicked_OK);
}

CNotifyDialog::~CNotifyDialog()
{
    // The form object is no QObject and has no parent to free it; the widgets it points to are
    // children of the dialog and go with it.
    delete ui;
}

void CNotifyDialog::hdl_ButtonClicked_OK()
{
    close();
}

CDecisionDialog::CDecisionDialog(const QString& title, const QString& question, bool discardAllowed,
                                 QWidget* parent)
    : QDialog(parent), ui(new Ui_DialogDecision)
{
    prepare(this, ui, title, question);
    connect(ui->m_Btn_OK, &QPushButton::clicked, this, &CDecisionDialog::hdl_ButtonClicked_OK);
    connect(ui->m_Btn_Cancel, &QPushButton::clicked, this, &CDecisionDialog::hdl_ButtonClicked_Cancel);
    m_picture.load(kQuestionPicture);
    ui->lbl_pic->setPixmap(m_picture);
    connect(ui->m_Btn_Discard, &QPushButton::clicked, this, &CDecisionDialog::hdl_ButtonClicked_Discard);
    // Without permission to discard, the button is both disabled and hidden, so the user cannot
    // produce result 2.
    ui->m_Btn_Discard->setEnabled(discardAllowed);
    ui->m_Btn_Discard->setVisible(discardAllowed);
}

CDecisionDialog::~CDecisionDialog()
{
    delete ui;
}

void CDecisionDialog::hdl_ButtonClicked_OK()
{
    // Set before close(), so that code reacting to the closing already sees the answer.
    m_result = 3;
    close();
}

void CDecisionDialog::hdl_ButtonClicked_Discard()
{
    m_result = 2;
    close();
}

void CDecisionDialog::hdl_ButtonClicked_Cancel()
{
    m_result = 1;
    close();
}

void CDecisionDialog::hdl_Evt_Close()
{
    // Closing without an answer counts as Cancel.
    m_result = 1;
    close();
}

CDecisionDialogYesNo::CDecisionDialogYesNo(const QString& title, const QString& question, QWidget* parent)
    : QDialog(parent), ui(new Ui_DialogDecisionYesNo)
{
    prepare(this, ui, title, question);
    connect(ui->m_Btn_OK, &QPushButton::clicked, this, &CDecisionDialogYesNo::hdl_ButtonClicked_OK);
    connect(ui->m_Btn_Cancel, &QPushButton::clicked, this, &CDecisionDialogYesNo::hdl_ButtonClicked_Cancel);
    m_picture.load(kQuestionPicture);
    ui->lbl_pic->setPixmap(m_picture);
}

CDecisionDialogYesNo::~CDecisionDialogYesNo()
{
    delete ui;
}

void CDecisionDialogYesNo::hdl_ButtonClicked_OK()
{
    // Same codes as CDecisionDialog, without a 2, so callers can test both dialogs alike.
    m_result = 3;
    close();
}

void CDecisionDialogYesNo::hdl_ButtonClicked_Cancel()
{
    m_result = 1;
    close();
}

void CDecisionDialogYesNo::hdl_Evt_Close()
{
    m_result = 1;
    close();
}

CErrorDialog::CErrorDialog(const std::string& title, const std::string& message, QWidget* parent)
    : QDialog(parent), ui(new Ui_DialogErrorInfo)
{
    // fromStdString reads the bytes as UTF-8, so both texts must be in that encoding.
    prepare(this, ui, QString::fromStdString(title), QString::fromStdString(message));
    connect(ui->m_Btn_OK, &QPushButton::clicked, this, &CErrorDialog::hdl_ButtonClicked_OK);
    m_picture.load(kErrorPicture);
    ui->lbl_pic->setPixmap(m_picture);
}

CErrorDialog::~CErrorDialog()
{
    delete ui;
}

void CErrorDialog::hdl_ButtonClicked_OK()
{
    m_result = 3;
    close();
}

void CErrorDialog::hdl_Evt_Close()
{
    // Differs from the 3 of the OK button, which lets a caller tell a confirmed error from a
    // closed box.
    m_result = 1;
    close();
}
