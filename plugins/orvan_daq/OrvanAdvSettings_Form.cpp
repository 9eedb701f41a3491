/*
 * Builds the dialog for the options that belong to the plug-in itself, and writes them back when
 * it closes with OK. The constructor loads each control from the logger, the debug writer, the
 * TOrvanDAQ and its THardwareControl, so the dialog shows the state at the time it was created.
 * While it is open the controls hold the only copy of the edits. Both buttons lead through QDialog
 * into done(), which stores the values for an accepted result and drops them for any other. The
 * revision text is put together from build-time macros and is display only.
 */
#include "OrvanAdvSettings_Form.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include "BoardReader.h"
#include "DaqFrame.h"
#include "DaqLoggerLow.h"
#include "OrvanDAQ.h"
#include "orvan_build_info.h"
#include "platform/vcl/kit.h"

// The revision of the plug-in and the tag the build's sources descend
// from, both fixed when the build is configured.
#ifndef ORVAN_DAQ_REVISION
#define ORVAN_DAQ_REVISION "unknown"
#endif
#ifndef ORVAN_DAQ_GIT_TAG
#define ORVAN_DAQ_GIT_TAG ""
#endif
#ifndef ORVAN_DAQ_GIT_TAG_DISTANCE
#define ORVAN_DAQ_GIT_TAG_DISTANCE ""
#endif

namespace orvan {

namespace {


QCheckBox* Check(QWidget* parent, const char* name, const char* text, bool checked)
{
    // The parent widget owns the box and deletes it, so the raw pointers kept in the form need no
    // clean-up.
    auto* box = new QCheckBox(text, parent);
    box->setObjectName(name);
    box->setChecked(checked);
    return box;
}

// Takes a string that may be empty but must not be null, since the first character is read
// straight away.
std::string OrNone(const char* text) { return *text ? text : "none"; }

}  // namespace

std::string RevisionDetail()
{
    std::string hash = ORVAN_GIT_REVISION;
    // A state mark of "M" adds a suffix, so a hash abc123 is shown as "abc123 (local changes)".
    if (std::string(ORVAN_GIT_STATE_MARK) == "M")
        hash += " (local changes)";
    // The leading std::string makes each + a string concatenation; two plain literals could not be
    // added.
    return std::string("Revision: ") + ORVAN_DAQ_REVISION + "\nHash: " + hash + "\nTag: " + OrNone(ORVAN_DAQ_GIT_TAG) +
           "\nTag distance: " + OrNone(ORVAN_DAQ_GIT_TAG_DISTANCE);
}

TOrvanAdvSettings_Form::TOrvanAdvSettings_Form(TOrvanDAQ& daq, QWidget* parent) : QDialog(parent), daq_(daq)
{
    setObjectName("OrvanAdvSettings_Form");
    setWindowTitle("Advanced Settings");
    SetupLook(*this);
    const THardwareControl& hw = daq.Hardware();
    chkEnableLog_ = Check(this, "chkEnableLog", "Enable Log File", TDaqLogger::Logging());
    chkDbqOut_ = Check(this, "chkDbqOut", "Enable Debug Output", TDaqDbgWriter::Debug());
    chkTestDataLost_ = Check(this, "chkTestDataLost", "Test Data Lost (all 10 seconds)", daq.TestDataLost());
    // The box states the opposite of the stored setting: it is ticked when the external clock text
    // is "False", in upper or lower case, and clear for every other text.
    cbSBInternalClk_ = Check(this, "cbSBInternalClk", "Slave Boards internally clocked",
                             SameTextCI(daq.SlaveExtClk(), "False"));
    chkMountTimeChannel_ = Check(this, "chk_MountTimeChannel", "Mount Time Channel", hw.MountsTimeChannel);
    chkTSIncludesYear_ =
        Check(this, "chkTSIncludesYear", "Timechannel uses Timesource Year and Day", hw.TimeChannelUsesTSYear);
    chkDSUsesTimesourceYear_ = Check(this, "chkDSUsesTimesourceYear", "VantSoft uses Timesource Year and Day",
                                     hw.TimesourceYearToVantSoft);

    auto* stopLabel = new QLabel("Stop Order", this);
    stopLabel->setObjectName("lblStopOrder");
    cbbStopOrder_ = new QComboBox(this);
    cbbStopOrder_->setObjectName("cbb_StopOrder");
    cbbStopOrder_->addItems({"SM -> EM -> Slaves(default)", "Slaves -> EM -> SM"});
    // Every stored value but 1 shows the first entry, so the combo box has a valid selection even
    // for an unexpected number.
    cbbStopOrder_->setCurrentIndex(hw.StopOrder == 1 ? 1 : 0);
    cbbStopOrder_->setMinimumWidth(200);
    stopLabel->setBuddy(cbbStopOrder_);

    lblRevisionDetail_ = new QLabel(this);
    lblRevisionDetail_->setObjectName("lbl_RevisionDetail");
    // Plain text keeps the line breaks and stops Qt from taking characters of a tag or hash for
    // markup.
    lblRevisionDetail_->setTextFormat(Qt::PlainText);
    lblRevisionDetail_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lblRevisionDetail_->setText(QString::fromStdString(RevisionDetail()));

    auto* ok = new QPushButton("OK", this);
    ok->setObjectName("btnOK");
    ok->setDefault(true);
    auto* cancel = new QPushButton("Cancel", this);
    cancel->setObjectName("btnCancel");
    // accept() and reject() both end in done(), which is why the options are stored there and not
    // in a slot of the OK button.
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    // Two columns of options, the buttons on the right and the revision
    // below: every control takes the room its text needs in the font the
    // machine resolves, and the dialog is as large as its contents.
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(12, 12, 12, 12);
    grid->setHorizontalSpacing(16);
    grid->setVerticalSpacing(5);
    // The layout fixes the dialog at its size hint, so the user cannot resize it.
    grid->setSizeConstraint(QLayout::SetFixedSize);
    grid->addWidget(chkEnableLog_, 0, 0);
    grid->addWidget(chkDbqOut_, 1, 0);
    grid->addWidget(chkTestDataLost_, 2, 0);
    grid->addWidget(cbSBInternalClk_, 3, 0);
    grid->addWidget(chkMountTimeChannel_, 0, 1);
    grid->addWidget(chkTSIncludesYear_, 1, 1);
    grid->addWidget(chkDSUsesTimesourceYear_, 2, 1);
    // Created without a parent; the grid takes ownership when the row is added to it below.
    auto* stopRow = new QHBoxLayout;
    stopRow->addWidget(stopLabel);
    stopRow->addWidget(cbbStopOrder_);
    stopRow->addStretch();
    grid->addLayout(stopRow, 3, 1);
    grid->addWidget(ok, 0, 2);
    grid->addWidget(cancel, 1, 2);
    grid->addWidget(lblRevisionDetail_, 4, 0, 1, 3);
    grid->setRowMinimumHeight(4, lblRevisionDetail_->sizeHint().height());
    // Laid out now, so that the controls have their places before the
    // dialog is first shown.
    grid->activate();
}

// Runs for every way of finishing the dialog, including Escape, which arrives as a rejected result
// and leaves the options untouched.
void TOrvanAdvSettings_Form::done(int result)
{
    if (result == QDialog::Accepted) {
        TDaqLogger::SetLogging(chkEnableLog_->isChecked());
        TDaqDbgWriter::SetDebug(chkDbqOut_->isChecked());
        daq_.SetTestDataLost(chkTestDataLost_->isChecked());
        THardwareControl& hw = daq_.Hardware();
        hw.MountsTimeChannel = chkMountTimeChannel_->isChecked();
        hw.TimeChannelUsesTSYear = chkTSIncludesYear_->isChecked();
        hw.TimesourceYearToVantSoft = chkDSUsesTimesourceYear_->isChecked();
        // Mirrors the inverted box of the constructor: ticked gives "False", clear gives
        // "PosEdge", whatever text was set before.
        daq_.SetSlaveExtClk(cbSBInternalClk_->isChecked() ? "False" : "PosEdge");
        hw.StopOrder = cbbStopOrder_->currentIndex() == 1 ? 1 : 0;
    }
    // The base class hides the dialog and emits its finished signals, so listeners already see the
    // new options.
    QDialog::done(result);
}

}  // namespace orvan
