#pragma once
// The "Firmware Update" window: one row per board of an enclosure (or the
// one board it was opened for) with the installed and the latest firmware
// revision of the listing. Update brings the boards to the listed revision
// one after another on a worker thread behind the progress box; Retry
// Failed repeats the run for the boards whose update failed.

#include "MiscUtils.h"

#include <QDialog>

#include <string>
#include <vector>

class CInProgress;
class ModelNode;
class SlotNode;
class Ui_DialogFWUpdate;

namespace v2e {
class SystemModel;
}

// Result codes of one board and of a whole run.
enum FirmwareRunResult : int {
    FW_RUN_UPDATED = 3000,
    FW_RUN_SKIPPED = 3001,
    FW_RUN_FAILED = 3002,
};

// The table's columns, in this order.
enum FirmwareColumn : int {
    FW_COL_BOARD = 0,
    FW_COL_INSTALLED,
    FW_COL_LATEST,
    FW_COL_STATUS,
    FW_COL_RESULT,
    FW_COL_INFO,
    FW_COLUMN_COUNT
};

class CFWUpdateDialog : public QDialog, public CMiscUtils {
    Q_OBJECT

public:
    explicit CFWUpdateDialog(QWidget* parent);
    ~CFWUpdateDialog() override;

    // model and node stay the caller's; node is an enclosure or a board.
    void setData(v2e::SystemModel* model, ModelNode* node);

    bool retryFlag() const { return m_retry; }

    // The Status cell of a board: "Unknown" when a version is missing, the
    // verdict of CMiscUtils::compareVersions (latest the reference), or ""
    // when either is no hexadecimal number.
    static QString statusText(const std::string& installed, const std::string& latest);
    // The Info cell of a device API answer to "FWUpdate".
    static QString infoText(int apiResult);

public slots:
    void hdl_Btn_Update();
    void hdl_Btn_Retry();
    void hdl_Btn_Close();

private:
    struct UpdateEntry {
        SlotNode* board = nullptr;
        int lastResult = 0;
    };

    void fillBoardList();
    void addBoardRow(SlotNode* board);
    void runUpdate(bool retry, bool downgradeAllowed);
    // On the worker thread: system model calls, progress slots and queued
    // cell changes only.
    void updateWorker(CInProgress* progress, bool retry, bool downgradeAllowed, int* runResult);
    int updateBoard(SlotNode* board, int row, bool downgradeAllowed);
    // Posts a cell change (or the column resize) to the GUI thread.
    void postCell(int row, int column, const QString& text);
    void postResize();

    Ui_DialogFWUpdate* ui;
    v2e::SystemModel* m_model = nullptr;
    ModelNode* m_node = nullptr;
    bool m_retry = false;
    std::vector<UpdateEntry> m_updates;
};
