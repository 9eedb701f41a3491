#pragma once
// The "Hardware Tools" window: the self test, the excitation test, auto
// zero, gain calibration, the three-wire offset and the reset to the last
// factory calibration, over one board or every board of an enclosure. Each
// action runs on a worker thread behind the progress box; afterwards one
// row per board shows its verdict, with the result lines below it, and the
// result documents can be saved as XML files.

#include "MiscUtils.h"
#include "ReportItem.h"

#include <QDialog>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class CTestViewModel;
class ModelNode;
class SlotNode;
class Ui_DialogSelfTest;

namespace v2e {
class SystemModel;
}

// The test names of the actions, in this order.
inline constexpr std::array<const char*, 5> SelfTestNames{"Self_Test", "Auto_Zero", "Gain_Cal", "Three_Wire",
                                                           "Reset_Def"};

class CSelfTestDialog : public QDialog, public CMiscUtils {
    Q_OBJECT

public:
    explicit CSelfTestDialog(QWidget* parent);
    ~CSelfTestDialog() override;

    // Called once before the dialog is shown: node is an enclosure or a slot
    // holding a board (neither owned); factoryTest selects the factory self
    // test. Returns 0.
    int setup(v2e::SystemModel* model, ModelNode* node, bool factoryTest);

    // One item per board under the node, made afresh.
    void buildReportItems();
    void showReportItems();

    CTestViewModel* resultModel() const { return m_resultModel; }
    const ReportItem& rootItem() const { return m_root; }
    const std::string& currentTestName() const { return m_testName; }

public slots:
    void hdl_BtnClicked_Perform();
    void hdl_BtnClicked_PerformEx();
    void hdl_BtnClicked_AutoZero();
    void hdl_BtnClicked_GainCal();
    void hdl_BtnClicked_ThreeWire();
    void hdl_BtnClicked_ResetDefaults();
    void hdl_BtnClicked_Save();
    void hdl_BtnClicked_SaveAll();
    void hdl_BtnClicked_Close();

private:
    // What a worker needs of one row and what it brings back; the GUI
    // thread reads the results only after joining it.
    struct RowJob {
        int32_t board = -1;
        bool demo = false;
        const SlotNode* slot = nullptr;
        bool handled = false;     // the start call is made for this row
        bool read = false;        // document holds a result to evaluate
        std::string document;
        int resetResult = 0;
    };
    enum class Action { SelfTest, AutoZero, GainCal, ThreeWire, ResetDefaults };

    void runAction(Action action, const QString& title, const QString& message);
    std::vector<RowJob> makeJobs() const;
    // The worker's part: system model calls only.
    void work(Action action, std::vector<RowJob>& jobs) const;
    void applyResults(Action action, const std::vector<RowJob>& jobs);
    void addBoard(ModelNode* node, int32_t slotNumber);
    std::string selfTestArgument() const;

    Ui_DialogSelfTest* ui;
    CTestViewModel* m_resultModel;
    v2e::SystemModel* m_model = nullptr;
    ModelNode* m_node = nullptr;
    ReportItem m_root;
    bool m_multiBoard = false;
    bool m_demo = false;
    bool m_factoryTest = false;
    bool m_excitation = false;
    std::string m_testName;
};
