#pragma once
// The two "Board Cross Grade" windows, which change a board's base model:
// the simple one asks to confirm the change into the base board, the full
// one offers every base-board model of the listing. The device API rewrites
// the model code on a worker thread behind the progress box; the result
// message follows.

#include "MiscUtils.h"

#include <QDialog>

#include <cstdint>
#include <string>
#include <vector>

class CInProgress;
class Ui_DialogCrossGradeSimple;
class Ui_DialogCrossGrade;

namespace v2e {
class SystemModel;
struct BaseEepromEntry;
}

// The base model the simple dialog changes a board into.
inline constexpr const char* kCrossgradeBaseModel = "03187409";

class CCrossgradeSimpleDialog : public QDialog, public CMiscUtils {
    Q_OBJECT

public:
    explicit CCrossgradeSimpleDialog(QWidget* parent);
    ~CCrossgradeSimpleDialog() override;

    void setData(v2e::SystemModel* model, int32_t board);

public slots:
    void hdl_ButtonClicked_OK();
    void hdl_ButtonClicked_Cancel();
    void hdl_Evt_Close();

private:
    void rebaseWorker(CInProgress* progress, int* result);

    Ui_DialogCrossGradeSimple* ui;
    v2e::SystemModel* m_model = nullptr;
    int32_t m_board = -1;
};

class CCrossgradeDialog : public QDialog, public CMiscUtils {
    Q_OBJECT

public:
    explicit CCrossgradeDialog(QWidget* parent);
    ~CCrossgradeDialog() override;

    // Takes the model's listing and fills the table.
    void setData(v2e::SystemModel* model, int32_t board);

public slots:
    void hdl_ButtonClicked_Go();
    void hdl_ButtonClicked_Cancel();
    void hdl_Evt_Close();

private:
    void fillTargets();
    void rebaseWorker(CInProgress* progress, int* result);

    Ui_DialogCrossGrade* ui;
    v2e::SystemModel* m_model = nullptr;
    const std::vector<v2e::BaseEepromEntry>* m_entries = nullptr;  // the model's
    int32_t m_board = -1;
    std::string m_target;  // read on the GUI thread before the worker starts
};
