#pragma once
// "Select Base EEPROM": a fresh base-board EEPROM for a board, built by the
// device API from the listing's default document of the chosen model and
// revision with the typed serial number, or an erase of the whole base-board
// EEPROM. Both run on the GUI thread behind a progress box that does not
// block; the opener reads resultCode() after the modal run.

#include "MiscUtils.h"

#include <QDialog>

#include <cstdint>
#include <string>

class ModelNode;
class Ui_DialogSetEEPROM;

namespace v2e {
class SystemModel;
}

class CDialogSetEEPROM : public QDialog, public CMiscUtils {
    Q_OBJECT

public:
    explicit CDialogSetEEPROM(QWidget* parent);
    ~CDialogSetEEPROM() override;

    // Reads the board's identity and fills the form; a failed read leaves
    // only Cancel.
    void init(v2e::SystemModel* model, ModelNode* item, int32_t board);

    // 0 stored or erased, 1 cancelled or closed, else the failed action's code.
    int resultCode() const { return m_result; }

    // Whether a board type identifier accepts a listing name.
    static bool acceptsName(uint32_t boardTypeId, const std::string& name);
    // The model list's text of a listing entry.
    static QString modelText(const std::string& name, const std::string& baseModel, const std::string& baseVersion);

public slots:
    void hdl_Btn_Cancel();
    void hdl_Btn_Store();
    void hdl_Btn_Erase();
    void hdl_EDIT_Event();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void disableActions();

    static constexpr int kMaxSerialLength = 8;
    static constexpr int kNameWidth = 26;

    Ui_DialogSetEEPROM* ui;
    int m_result = 0;
    bool m_done = false;
    int32_t m_board = 0;
    v2e::SystemModel* m_model = nullptr;
    bool m_isE2Prom = false;
    std::string m_currentName, m_currentModel, m_currentVersion, m_currentSerial;
    QString m_lastValidSerial;
};
