#pragma once
// TOrvan_VGPSConfig: a GPS board's receiver dynamics and GGA update rate,
// and the receiver's low-level reset.

#include <QDialog>

class QComboBox;
class QLabel;

namespace orvan {

class TBoard;

class TOrvan_VGPSConfig : public QDialog {
public:
    explicit TOrvan_VGPSConfig(TBoard& board, QWidget* parent = nullptr);
    void done(int result) override;
    void ResetReceiver();

private:
    TBoard& board_;
    QComboBox* cbbDynaModes_;
    QComboBox* cbbUpdateRate_;
    QLabel* lblUpdateRate_;
    QLabel* lblResetResult_;
};

}  // namespace orvan
