#include "OrvanAdvSettings_Form.h"

#include <QCheckBox>
#include <QComboBox>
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

using platform::vcl::Make;

QCheckBox* Check(QWidget* parent, const char* name, QPoint at, const char* text, bool checked)
{
    auto* box = Make<QCheckBox>(parent, name, QRect(at, QSize(10, 17)));
    box->setText(text);
    box->setChecked(checked);
    box->adjustSize();
    return box;
}

std::string OrNone(const char* text) { return *text ? text : "none"; }

}  // namespace

std::string RevisionDetail()
{
    std::string hash = ORVAN_GIT_REVISION;
    if (std::string(ORVAN_GIT_STATE_MARK) == "M")
        hash += " (local changes)";
    return std::string("Revision: ") + ORVAN_DAQ_REVISION + "\nHash: " + hash + "\nTag: " + OrNone(ORVAN_DAQ_GIT_TAG) +
           "\nTag distance: " + OrNone(ORVAN_DAQ_GIT_TAG_DISTANCE);
}

TOrvanAdvSettings_Form::TOrvanAdvSettings_Form(TOrvanDAQ& daq, QWidget* parent) : QDialog(parent), daq_(daq)
{
    setObjectName("OrvanAdvSettings_Form");
    setWindowTitle("Advanced Settings");
    setFixedSize(626, 170);
    SetupLook(*this);
    const THardwareControl& hw = daq.Hardware();
    chkEnableLog_ = Check(this, "chkEnableLog", {12, 12}, "Enable Log File", TDaqLogger::Logging());
    chkDbqOut_ = Check(this, "chkDbqOut", {12, 34}, "Enable Debug Output", TDaqDbgWriter::Debug());
    chkTestDataLost_ =
        Check(this, "chkTestDataLost", {12, 56}, "Test Data Lost (all 10 seconds)", daq.TestDataLost());
    cbSBInternalClk_ = Check(this, "cbSBInternalClk", {12, 78}, "Slave Boards internally clocked",
                             SameTextCI(daq.SlaveExtClk(), "False"));
    chkMountTimeChannel_ = Check(this, "chk_MountTimeChannel", {222, 12}, "Mount Time Channel", hw.MountsTimeChannel);
    chkTSIncludesYear_ = Check(this, "chkTSIncludesYear", {222, 34}, "Timechannel uses Timesource Year and Day",
                               hw.TimeChannelUsesTSYear);
    chkDSUsesTimesourceYear_ = Check(this, "chkDSUsesTimesourceYear", {222, 56},
                                     "VantSoft uses Timesource Year and Day", hw.TimesourceYearToVantSoft);

    auto* stopLabel = new QLabel("Stop Order", this);
    stopLabel->setObjectName("lblStopOrder");
    stopLabel->move(222, 82);
    stopLabel->adjustSize();
    cbbStopOrder_ = Make<QComboBox>(this, "cbb_StopOrder", QRect(290, 78, 200, 21));
    cbbStopOrder_->addItems({"SM -> EM -> Slaves(default)", "Slaves -> EM -> SM"});
    cbbStopOrder_->setCurrentIndex(hw.StopOrder == 1 ? 1 : 0);
    stopLabel->setBuddy(cbbStopOrder_);

    lblRevisionDetail_ = Make<QLabel>(this, "lbl_RevisionDetail", QRect(12, 104, 500, 60));
    lblRevisionDetail_->setTextFormat(Qt::PlainText);
    lblRevisionDetail_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lblRevisionDetail_->setText(QString::fromStdString(RevisionDetail()));

    auto* ok = Make<QPushButton>(this, "btnOK", QRect(539, 12, 75, 25));
    ok->setText("OK");
    ok->setDefault(true);
    auto* cancel = Make<QPushButton>(this, "btnCancel", QRect(539, 44, 75, 25));
    cancel->setText("Cancel");
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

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
        daq_.SetSlaveExtClk(cbSBInternalClk_->isChecked() ? "False" : "PosEdge");
        hw.StopOrder = cbbStopOrder_->currentIndex() == 1 ? 1 : 0;
    }
    QDialog::done(result);
}

}  // namespace orvan
