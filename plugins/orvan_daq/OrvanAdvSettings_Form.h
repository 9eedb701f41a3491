#pragma once
// TOrvanAdvSettings_Form: the plug-in's own options (log file, debug
// output, data-loss test, time channel, time-source year, the slaves'
// clock, the stop order) and the build's revision. The options change only
// on OK.

#include <QDialog>

#include <string>

class QCheckBox;
class QComboBox;
class QLabel;

namespace orvan {

class TOrvanDAQ;

// The four lines of the revision label: revision, hash, tag, tag distance.
std::string RevisionDetail();

class TOrvanAdvSettings_Form : public QDialog {
public:
    explicit TOrvanAdvSettings_Form(TOrvanDAQ& daq, QWidget* parent = nullptr);
    void done(int result) override;

private:
    TOrvanDAQ& daq_;
    QCheckBox* chkEnableLog_;
    QCheckBox* chkDbqOut_;
    QCheckBox* chkTestDataLost_;
    QCheckBox* chkMountTimeChannel_;
    QCheckBox* chkTSIncludesYear_;
    QCheckBox* chkDSUsesTimesourceYear_;
    QCheckBox* cbSBInternalClk_;
    QComboBox* cbbStopOrder_;
    QLabel* lblRevisionDetail_;
};

}  // namespace orvan
