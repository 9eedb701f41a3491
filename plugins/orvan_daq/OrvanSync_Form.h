#pragma once
// TOrvanSync_Form: a board's synchronisation options. The form edits a
// working copy of the board's record; OK puts it into the board, Cancel
// gives the enclosure-master slaves their saved records back.

#include <QDialog>

#include <vector>

#include "OrvanBoard.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace orvan {

class TChassis;

class TOrvanSync_Form : public QDialog {
public:
    TOrvanSync_Form(TBoard& board, const TChassis* enclosure, std::vector<TBoard*> slaves, QWidget* parent = nullptr);

    const TOrvanSyncOptions& Working() const { return work_; }
    // The number-edit limits.
    static constexpr double kFreqMin = 10, kFreqMax = 10000000, kCLCMin = -500000, kCLCMax = 500000;

    void done(int result) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Rule1SyncIn();
    void Rule2SyncOut();
    void Rule3Aux();
    void Rule4Routed();
    void Rule5CLC();
    void Rule6StartDelay();
    void Rule7FallingEdge();
    void Rule8SyncOutFreq();
    void Rule9AuxFreq();
    void Rule10ContOut();
    void Rule11SEUMaster();
    void NumberChanged(QLineEdit* edit);
    void FrequencyLeft(QLineEdit* edit);
    static double Typed(const QLineEdit* edit, bool signAllowed);
    void Limits(const QLineEdit* edit, double& low, double& high) const;
    void AutosetupSlaves();

    TBoard& board_;
    const TChassis* enclosure_;
    std::vector<TBoard*> slaves_;
    std::vector<TOrvanSyncOptions> savedSlaves_;
    TOrvanSyncOptions work_;
    bool filling_ = false;

    QComboBox* cmbSyncIn_;
    QLabel* lblCLC_;
    QLineEdit* edCLC_;
    QLabel* lblCLCUnit_;
    QLineEdit* edtStartDelay_;
    QLabel* lblStartDelayUnit_;
    QCheckBox* chkFallingEdge_;
    QComboBox* cmbSyncOutput_;
    QLabel* lblRoutedDIO_;
    QLabel* lblRoutedIRIG_;
    QLineEdit* edSyncOutFreq_;
    QLabel* lblSyncOutFreqUnit_;
    QComboBox* comboSignalAux_;
    QLineEdit* edAUXOutFreq_;
    QLabel* lblAUXOutFreqUnit_;
    QCheckBox* chkContOut_;
    QLabel* lblSEUMaster_;
    QPushButton* btnAutosetup_;
};

}  // namespace orvan
