/*
 * Shows a GPS board's receiver settings and edits them through two combos. The combos are filled
 * from the board's own lists, and their texts go back into the board only when done() sees
 * Accepted. The receiver reset is separate: it goes to the driver as soon as its button is
 * clicked, and Cancel does not undo it. The dialog holds a reference to the board, which must
 * outlive it.
 */
#include "Orvan_VGPSConfig.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>

#include "DaqFrame.h"
#include "OrvanBoard.h"
#include "OrvanStoreLoadSettings.h"
#include "VantPxiNet_Load.h"
#include "platform/vcl/kit.h"

namespace orvan {

namespace {

using platform::vcl::Make;

// Selects the item equal to current without regard to case. A value not in the list shows the
// first item, which OK then stores; an empty list selects nothing.
void Fill(QComboBox* combo, const std::vector<std::string>& items, const std::string& current)
{
    int select = 0;
    for (size_t i = 0; i < items.size(); ++i) {
        combo->addItem(QString::fromStdString(items[i]));
        if (QString::fromStdString(items[i]).compare(QString::fromStdString(current), Qt::CaseInsensitive) == 0)
            select = static_cast<int>(i);
    }
    combo->setCurrentIndex(items.empty() ? -1 : select);
}

}  // namespace

TOrvan_VGPSConfig::TOrvan_VGPSConfig(TBoard& board, QWidget* parent) : QDialog(parent), board_(board)
{
    setObjectName("Orvan_VGPSConfig");
    setWindowTitle("VGPS Configuration");
    setFixedSize(459, 212);
    SetupLook(*this);
    auto* dyn = new QLabel("Receiver Dynamics", this);
    dyn->setObjectName("lblDynaModes");
    dyn->move(16, 18);
    dyn->adjustSize();
    cbbDynaModes_ = Make<QComboBox>(this, "cbb_DynaModes", QRect(140, 14, 180, 21));
    dyn->setBuddy(cbbDynaModes_);
    Fill(cbbDynaModes_, board.ReceiverDynamics.Items, board.ReceiverDynamic);
    lblUpdateRate_ = new QLabel("Update Rate", this);
    lblUpdateRate_->setObjectName("lblUpdateRate");
    lblUpdateRate_->move(16, 46);
    lblUpdateRate_->adjustSize();
    cbbUpdateRate_ = Make<QComboBox>(this, "cbb_UpdateRate", QRect(140, 42, 180, 21));
    lblUpdateRate_->setBuddy(cbbUpdateRate_);
    Fill(cbbUpdateRate_, board.GGAUpdateRates.Items, board.GGA_UpdateRate);
    // A board without update rates gets the controls too, but hidden. done() tests the same list
    // before it stores a rate.
    const bool rates = !board.GGAUpdateRates.Items.empty();
    lblUpdateRate_->setVisible(rates);
    cbbUpdateRate_->setVisible(rates);

    auto* warning = Make<QLabel>(this, "lblResetWarning", QRect(16, 76, 430, 48));
    warning->setTextFormat(Qt::PlainText);
    warning->setText("Performs a low-level reset on the GPS Receiver.\r\nWarning: This will clear out all "
                     "almanach-data, and will cause a \r\nseveral minute delay until a good GPS-Fix is possible again");
    auto* reset = Make<QPushButton>(this, "btnResetReceiver", QRect(16, 130, 110, 25));
    reset->setText("Reset Receiver");
    lblResetResult_ = Make<QLabel>(this, "lblResetResult", QRect(134, 134, 310, 17));
    // Plain text keeps characters such as "<" in an error text from being read as markup.
    lblResetResult_->setTextFormat(Qt::PlainText);
    auto* ok = Make<QPushButton>(this, "btnOK", QRect(281, 176, 75, 25));
    ok->setText("OK");
    ok->setDefault(true);
    auto* cancel = Make<QPushButton>(this, "btnCancel", QRect(368, 176, 75, 25));
    cancel->setText("Cancel");
    connect(reset, &QPushButton::clicked, this, [this] { ResetReceiver(); });
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// The dialog stays open and shows the outcome in its result label. A return code of 0 means
// success; other codes are turned into text by ResultText.
void TOrvan_VGPSConfig::ResetReceiver()
{
    const int rc = NetApi().VantSetParam_i32(board_.BoardID, VTPXI_CMD_GPS_RECEIVER_RESET, 0);
    lblResetResult_->setText(rc == 0 ? QString("Receiver reset") : "Reset failed: " + QString::fromStdString(ResultText(rc)));
}

void TOrvan_VGPSConfig::done(int result)
{
    if (result == QDialog::Accepted) {
        board_.ReceiverDynamic = cbbDynaModes_->currentText().toStdString();
        // Without a rate list the combo is empty, and storing its text would wipe the board's
        // update rate.
        if (!board_.GGAUpdateRates.Items.empty())
            board_.GGA_UpdateRate = cbbUpdateRate_->currentText().toStdString();
    }
    QDialog::done(result);
}

}  // namespace orvan
