#pragma once
// TChannelSetupForm: the modal dialog that edits one channel of a module:
// its name, quantity, unit, colour and display limits
// (TChannelSettingsFrame), the module's input range for the channel (sent
// to the module at once), and the linear scaling output = k * input + n
// (TChannelScalingFrame), by two measured points or by factor and offset,
// beside a bar graph of the channel's newest samples redrawn every 100 ms.

#include <QDialog>
#include <QImage>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <mutex>

#include "platform/host/can_host.h"

class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QTimer;
class QToolButton;

namespace keld {

class TAdvCaptionPanel;
class TQOBModule;

// Average, AC RMS (the standard deviation over N), minimum and maximum of
// the channel's newest N samples (N its statistics length, else 100); all
// 0 without samples or when the host gives no array.
struct TChannelStatistics {
    double average = 0, acRms = 0, minimum = 0, maximum = 0;
};
TChannelStatistics ChannelStatistics(host::IChannel* channel);

// Shows an edit's text red (a text that does not convert) or black.
void MarkEdit(QLineEdit* edit, bool red);
bool EditIsRed(const QLineEdit* edit);

class TChannelSettingsFrame final : public QWidget {
public:
    explicit TChannelSettingsFrame(QWidget* parent = nullptr);
    ~TChannelSettingsFrame() override;

    host::IChannel* Channel() const { return FChannel.Get(); }
    // Loads the channel into the edits.
    void SetChannel(host::IChannel* channel);
    // Writes the edits to the channel; a limit that does not convert is
    // left as it is.
    void UpdateChannel();
    QColor Color() const { return color_; }

    QLineEdit *NameEdit, *ValueEdit, *UnitEdit, *AbsMinEdit, *AbsMaxEdit;
    QFrame* ColorPanel;
    QMenu* MinMaxPopupMenu;
    // The edit the menu was opened for: 1 the maximum, 2 the minimum.
    int MenuTag = 0;

    void AbsMinMaxEditChange(QLineEdit* edit);
    void AbsMinMaxEditContextPopup(QLineEdit* edit, QPoint globalPos);
    void ColorPanelClick();
    void SetAutomaticMenuItemClick();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ShowColor();

    com::ComPtr<host::IChannel> FChannel;
    QColor color_;
};

class TChannelScalingFrame final : public QWidget {
public:
    explicit TChannelScalingFrame(QWidget* parent = nullptr);
    ~TChannelScalingFrame() override;

    host::IChannel* Channel() const { return FChannel.Get(); }
    // Loads the points, the units and k and n from the channel.
    void SetChannel(host::IChannel* channel);
    QString InputUnit() const { return FInputUnit; }
    void SetInputUnit(const QString& unit);
    QString OutputUnit() const { return FOutputUnit; }
    void SetOutputUnit(const QString& unit);
    // Writes k, n and the points typed here to the channel.
    void UpdateChannel();
    // Raised when the degree button changed the output unit.
    std::function<void()> OnOutputUnitChanged;

    double Scale() const { return FScale; }
    double Offset() const { return FOffset; }
    bool SelfChange() const { return selfChange_; }
    bool PointsChanged() const { return FPointsChanged; }
    const QImage& BackBitmap() const { return backBitmap_; }
    // Where the bar graph puts the range and the statistics in BackBitmap:
    // the range's ends and middle mark with their rows, the measured band
    // (from the maximum's row to below the minimum's) and the overload boxes.
    struct TBarLook {
        double min = 0, max = 0, mid = 0;
        int yMax = 0, yMid = 0, yMin = 0;
        TChannelStatistics stats;  // clamped to the range
        QRect band;
        bool upperOverload = false, lowerOverload = false;
    };
    TBarLook BarLook() const;

    QTabWidget* ScalePageControl;
    QWidget *TwoPointsPage, *FunctionPage;
    QLineEdit *FPXEdit, *SPXEdit, *FPYEdit, *SPYEdit, *KEdit, *NEdit;
    QLabel *FPXUnitLabel, *SPXUnitLabel, *FPYUnitLabel, *SPYUnitLabel, *KUnitLabel, *NUnitLabel;
    QPushButton *FPAverageButton, *FPRmsButton, *SPAverageButton, *SPRmsButton;
    QRadioButton *ScaleRadio, *SensitivityRadio;
    QPushButton *SetFromDCButton, *ScaleDegFButton;
    QWidget *BarGraphPanel, *BarGraphPaintBox, *DisplayButtonPanel, *BlockSizePanel;
    QToolButton *AverageButton, *AcRmsButton, *MinMaxButton;
    QTimer* DaqTimer;

    // The fields again from k, n, the points and the units.
    void RefreshFields();
    void ScalePageControlChange();
    void FPXEditChange();
    // "from average" (rms false) or "from RMS" into a point's input edit.
    void Calibrate1ButtonClick(QLineEdit* pointEdit, bool rms);
    void KEditChange();
    void NEditChange();
    void SetFromDCButtonClick();
    void ScaleDegFButtonClick();
    void ScaleRadioClick();
    void BarGraphPanelResize();
    void DaqTimerTimer();

private:
    class PaintBox;
    void DrawBarGraph(QPainter& painter);
    // The channel's first (second) point, or its input limit when none is
    // stored.
    double StoredPoint(bool second) const;

    com::ComPtr<host::IChannel> FChannel;
    bool selfChange_ = false;
    QString FInputUnit, FOutputUnit;
    double FFirstTmp = 0, FSecondTmp = 1;
    bool FPointsChanged = false;
    int32_t seekPos = 0;
    double FScale = 1, FOffset = 0;
    QImage backBitmap_;
};

class TChannelSetupForm final : public QDialog {
public:
    explicit TChannelSetupForm(QWidget* owner = nullptr);
    ~TChannelSetupForm() override;

    host::IChannel* Channel() const { return FChannel.Get(); }
    // To the scaling frame, then to the settings frame.
    void SetChannel(host::IChannel* channel);
    void SetCanPort(host::ICANPort* port) { FPort = port; }
    // The lock the module's settings are changed under (the plug-in's
    // settings lock); none: no lock.
    void SetSettingsSync(std::recursive_mutex* sync) { settingsSync_ = sync; }
    // The module and the channel's index: its input unit and its ranges.
    void SetQobModule(TQOBModule* module, int chNum);
    QString InputUnit() const { return FInputUnit; }
    void SetInputUnit(const QString& unit);

    TChannelSettingsFrame* ChannelSettingsFrame1;
    TChannelScalingFrame* ChannelScalingFrame1;
    TAdvCaptionPanel* AmplifierPanel;
    QComboBox* cbRange;
    QPushButton *OkButton, *CancelButton;

    void OkButtonClick();
    void CancelButtonClick();
    void cbRangeChange();
    void ChannelSettingsFrame1UnitEditChange();

private:
    com::ComPtr<host::IChannel> FChannel;
    QString FInputUnit;
    TQOBModule* FQobModule = nullptr;
    com::ComPtr<host::ICANPort> FPort;
    std::recursive_mutex* settingsSync_ = nullptr;
    int FChNum = 0;
    bool SelfChange = false;
    // The module's life, and the watch that closes the dialog once it is
    // freed (a module that fell silent after leaving the assigned list).
    std::weak_ptr<const void> moduleLife_;
    QTimer* moduleWatch_ = nullptr;
    // The module while it lives (the caller holds the settings lock).
    TQOBModule* LiveModule() const;
    void WatchModule();
};

}  // namespace keld
