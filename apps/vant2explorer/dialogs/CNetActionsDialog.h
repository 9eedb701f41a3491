#pragma once
// "Node Options": the actions for the selected remote system as large
// buttons. The dialog only reports the chosen action; the main window runs
// it. The close box leaves the action at "nothing".

#include <QDialog>

class Ui_DialogNetActions;

class CNetActionsDialog : public QDialog {
    Q_OBJECT

public:
    enum Action : int {
        ACTION_NONE = 0,
        ACTION_RENAME = 1,
        ACTION_REBOOT_SYSTEM = 2,
        ACTION_RESTART_SERVER = 3,
        ACTION_CHANGE_IP = 4,
    };

    explicit CNetActionsDialog(QWidget* parent);
    ~CNetActionsDialog() override;

    int action() const { return m_action; }

public slots:
    void hdl_ButtonClicked_ChangeIP();
    void hdl_ButtonClicked_RebootSystem();
    void hdl_ButtonClicked_RestartServer();
    void hdl_ButtonClicked_Rename();
    void hdl_ButtonClicked_Cancel();
    // As the window's close button: no action, the dialog closes.
    void hdl_Evt_Close();

private:
    void choose(int action);

    Ui_DialogNetActions* ui;
    int m_action = ACTION_NONE;
};
