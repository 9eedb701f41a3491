#pragma once
// "Firmware Update PRO": one board of the local system gets any firmware
// file the user chooses, the listing's own file for the board (Auto), one
// of the listing's files (Select) or any file (Browse), sent without a look
// at its revision. "Firmware Select" is the list the Select button shows.

#include "MiscUtils.h"

#include <QDialog>

#include <string>
#include <vector>

class CInProgress;
class ModelNode;
class SlotNode;
class Ui_DialogFWUpdatePro;
class Ui_DialogFirmwareSelect;

namespace v2e {
class SystemModel;
}

class CFWSelectDialog : public QDialog, public CMiscUtils {
    Q_OBJECT

public:
    explicit CFWSelectDialog(QWidget* parent);
    ~CFWSelectDialog() override;

    // One row per name, in order; the first row current and selected.
    void setFiles(const std::vector<std::string>& files);
    // The row OK took; empty after Cancel or the close box.
    const std::string& selectedFile() const { return m_selected; }

public slots:
    void hdl_ButtonClicked_OK();
    void hdl_ButtonClicked_Cancel();
    void hdl_Evt_Close();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    Ui_DialogFirmwareSelect* ui;
    std::vector<std::string> m_files;
    std::string m_selected;
    bool m_taken = false;
};

class CFWUpdateProDialog : public QDialog, public CMiscUtils {
    Q_OBJECT

public:
    explicit CFWUpdateProDialog(QWidget* parent);
    ~CFWUpdateProDialog() override;

    // model and node stay the caller's; only a board node fills the row.
    void setData(v2e::SystemModel* model, ModelNode* node);
    // Auto, Select, Browse and Close follow on; Update also needs a file
    // and a board of the local system.
    void setControlsEnabled(bool on);

public slots:
    void hdl_Filename_Chnaged();
    void hdl_Btn_Auto();
    void hdl_Btn_List();
    void hdl_Btn_Browse();
    void hdl_Btn_Update();
    void hdl_Btn_Close();

private:
    void fillStatus();
    void setCell(int column, const QString& text);
    // On the worker thread: the update and the progress slots only.
    void updateWorker(CInProgress* progress, int* apiResult);
    SlotNode* board() const;

    Ui_DialogFWUpdatePro* ui;
    v2e::SystemModel* m_model = nullptr;
    ModelNode* m_node = nullptr;
    std::string m_fileName;
};
