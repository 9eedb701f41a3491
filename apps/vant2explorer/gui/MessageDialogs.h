#pragma once
// The explorer's message and question dialogs: a notification with "OK",
// the save question (Save, Discard, Cancel), a yes/no question and an
// error message. Each is run modally; the caller reads its result after
// the modal loop (DLG_RESULT_*, 1 when the window was closed).

#include <QDialog>
#include <QPixmap>

#include <string>

class Ui_DialogNotification;
class Ui_DialogDecision;
class Ui_DialogDecisionYesNo;
class Ui_DialogErrorInfo;

class CNotifyDialog : public QDialog {
    Q_OBJECT

public:
    CNotifyDialog(const char* title, const char* message, QWidget* parent);
    ~CNotifyDialog() override;

public slots:
    void hdl_ButtonClicked_OK();

private:
    Ui_DialogNotification* ui;
};

class CDecisionDialog : public QDialog {
    Q_OBJECT

public:
    CDecisionDialog(const QString& title, const QString& question, bool discardAllowed, QWidget* parent);
    ~CDecisionDialog() override;
    // 3 save, 2 discard, 1 cancel or closed.
    int getResult() const { return m_result; }

public slots:
    void hdl_ButtonClicked_OK();
    void hdl_ButtonClicked_Discard();
    void hdl_ButtonClicked_Cancel();
    void hdl_Evt_Close();

private:
    Ui_DialogDecision* ui;
    QPixmap m_picture;
    int m_result = 1;
};

class CDecisionDialogYesNo : public QDialog {
    Q_OBJECT

public:
    CDecisionDialogYesNo(const QString& title, const QString& question, QWidget* parent);
    ~CDecisionDialogYesNo() override;
    // 3 yes, 1 cancel or closed.
    int getResult() const { return m_result; }

public slots:
    void hdl_ButtonClicked_OK();
    void hdl_ButtonClicked_Cancel();
    void hdl_Evt_Close();

private:
    Ui_DialogDecisionYesNo* ui;
    QPixmap m_picture;
    int m_result = 1;
};

class CErrorDialog : public QDialog {
    Q_OBJECT

public:
    CErrorDialog(const std::string& title, const std::string& message, QWidget* parent);
    ~CErrorDialog() override;
    // 3 "Ok", 1 closed.
    int getResult() const { return m_result; }

public slots:
    void hdl_ButtonClicked_OK();
    void hdl_Evt_Close();

private:
    Ui_DialogErrorInfo* ui;
    QPixmap m_picture;
    int m_result = 1;
};
