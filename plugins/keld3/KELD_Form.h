#pragma once
// TSetupForm: the plug-in's setup page inside the host window. "Ch. Setup"
// shows the channel grid; "Config" the grids of used and unused modules
// with the buttons that move, add and remove modules, and the settings
// panel (data format, arbitration, baud rate, message counters, bus scan).
// The sample rates are shown in both modes.

#include <QWidget>

#include "KELDImpl.h"

class QCheckBox;
class QComboBox;
class QCommandLinkButton;
class QLabel;
class QMenu;
class QToolButton;

namespace platform::vcl {
class DrawGrid;
class GlowButton;
}  // namespace platform::vcl

namespace keld {

class TAdvCaptionPanel;
class TConfigGrid;
class TSetupGrid;

class TSetupForm final : public QWidget, public ISetupFormHooks {
public:
    TSetupForm(QWidget* parentWindow, TPlugin* plugin);
    ~TSetupForm() override;

    TPlugin* Plugin() const { return FPlugin; }
    bool FIsConfig = false;
    bool FSelfChange = false;

    void Initialize();

    // ISetupFormHooks
    void MsgCounter(int32_t msg, int32_t errMsg) override;
    void RefreshSettings() override;
    void EnableRateSelector(int moduleInfo) override;
    void Invalidate() override;

    // Handlers; sender is the control that changed (nullptr: none).
    void settingsChange(QObject* sender);
    void cbBaudrateChange();
    void FindKELDs();
    void sbMeasureClick(QToolButton* button);
    void ModuleSelectChanged();
    void bMoveUpClick();
    void bMoveDownClick();
    void bMoveLeftClick();
    void bMoveRightClick();
    void bRemoveClick();
    void bAddModuleMouseUp(Qt::KeyboardModifiers modifiers);
    void bExportDBCClick();
    void Selectall1Click();
    void Deselectall1Click();
    // One module's settings from the controls (its index in its list).
    void ApplyModuleSettings(TQOBModule* module, int index, QObject* sender);

    // The controls (object names as their fields).
    QWidget *pTopHolder, *pMainHolder, *SetupGridPanel, *ConfigHolder, *SetupAdvToolBar;
    QWidget *UnusedHolderPanel, *Panel1, *ConfigGridPanel, *UnassignedGridPanel;
    TAdvCaptionPanel *ModeSelectPanel, *SRPanel, *SettingsPanel, *AdvCaptionPanel1, *AdvCaptionPanel2;
    platform::vcl::GlowButton *bMeasure, *bConfig;
    QCommandLinkButton* bExportDBC;
    QLabel *lblKeldSR, *lblSR3, *lbl1, *Label1, *Label2, *Label5, *Label6, *Label3, *Label8, *labelErrMsg, *labelMsg;
    QComboBox *cbSampleRate, *cmbSampleRate3, *cbDataFormat, *cbIdentifier, *cbBaudrate;
    QCheckBox* checkSync;
    QToolButton* btnCfgMod;
    platform::vcl::GlowButton *bAddModule, *bMoveUp, *bMoveDown, *bRemove, *bMoveLeft, *bMoveRight;
    QMenu *PopupRanges, *PopupType, *PopupSelect;
    TSetupGrid* SetupGrid;
    TConfigGrid *ConfigGrid, *UnassignedGrid;

private:
    // The port's supported rates in kBaud (empty without a port).
    std::vector<int32_t> PortRates() const;
    int32_t PortRate() const;
    // The baud list back on the port's current rate.
    void ShowPortRate();
    void SendBaudChange51(int32_t kbaud);
    // Row counts of the module grids after the lists changed.
    void SyncGrids();
    TQOBModule* CurrentUsed() const;
    // Swaps the current used module's address with the one step rows away.
    void MoveVertical(int step);
    void MoveAcross(bool toUnused);
    void SetUsedAndStored(bool on);

    TPlugin* FPlugin;
};

}  // namespace keld
