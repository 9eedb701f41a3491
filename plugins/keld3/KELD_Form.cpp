/*
 * Builds the set-up page of the module plug-in and turns its controls into changes of the module
 * lists, commands on the CAN port and host calls. The constructor creates and connects the
 * widgets; Initialize has to follow, since it gives the grids their plug-in, lists and menus.
 * Handlers that change a list do so under the plug-in's settings lock, then bring grids and
 * buttons back in line through SyncGrids and ModuleSelectChanged. FSelfChange marks selections
 * made by the code itself, so that the change handlers ignore them.
 */
#include "KELD_Form.h"

#include "ChannelSetupForm.h"
#include "KELDConfigGrid.h"
#include "KELDSetupGrid.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCommandLinkButton>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QStyle>
#include <QToolButton>

#include <algorithm>

#include "AdvCaptionPanel.h"
#include "FormParts.h"
#include "platform/vcl.h"
#include "platform/vcl/kit.h"

namespace keld {

using platform::vcl::DrawGrid;
using platform::vcl::GlowButton;
using platform::vcl::PixelFont;
using platform::vcl::Rgb;

namespace {

constexpr uint32_t kBackground = 0xD1D7E2;
// The position in this list determines the rate code: code = index + 2, so "5 Hz" at index 8 is
// code 10. Inserting or reordering entries would change the codes given to the modules.
const QStringList kRates = {"0.01 Hz", "0.02 Hz", "0.05 Hz", "0.1 Hz", "0.2 Hz",
                            "0.5 Hz",  "1 Hz",    "2 Hz",    "5 Hz",   "10 Hz"};
// The first ten entries equal kRates, which lets synchronised mode copy an index from one box to
// the other. kRates must stay defined above, because it is read while this list is initialised.
const QStringList kRates3 = kRates + QStringList{"20 Hz", "50 Hz", "100 Hz"};
// The same rates that BaudRateCode has a code for. Initialize offers only those of them that the
// port lists too.
constexpr int32_t kModuleBauds[] = {50, 100, 125, 200, 250, 500, 1000};
// Baud-change frames and the pause after each.
constexpr int kBaudFrames = 51;
// The pauses of one burst add up to 51 * 5 = 255 ms, spent on the calling thread.
constexpr uint32_t kBaudFramePauseMs = 5;
constexpr uint32_t kScanRatePauseMs = 100;
const char* const kScanQuestion =
    "San the can bus for connected KELDs?\r\nPlease note:\r\nAll modules are set to the current Baud Rate.";
const char* const kRS485Question = "Are you sure you want to switch all assigned module to RS485?";

QWidget* Panel(QWidget* parent, const char* name, QRect geometry)
{
    auto* w = Make<QWidget>(parent, name, geometry);
    w->setAutoFillBackground(true);
    return w;
}

QLabel* Label(QWidget* parent, const char* name, const QString& text, QRect geometry)
{
    auto* l = Make<QLabel>(parent, name, geometry);
    l->setText(text);
    return l;
}

QComboBox* List(QWidget* parent, const char* name, const QStringList& items, QRect geometry, QLabel* label)
{
    auto* c = Make<QComboBox>(parent, name, geometry);
    c->addItems(items);
    c->setEditable(false);
    if (label)
        label->setBuddy(c);
    // Without a label the object name serves as the accessible name.
    c->setAccessibleName(label ? label->text() : QString(name));
    return c;
}

// A captioned panel in the form's font.
TAdvCaptionPanel* FormPanel(QWidget* parent, const char* name, const QString& caption, QRect geometry)
{
    auto* p = keld::Captioned(parent, name, caption, geometry);
    p->setFont(PixelFont("MS Sans Serif", 11));
    return p;
}

// A module grid filling its panel.
TConfigGrid* ModuleGrid(QWidget* parent, const char* name)
{
    auto* g = new TConfigGrid(parent);
    g->setObjectName(name);
    g->setGeometry(parent->rect());
    return g;
}

GlowButton* ModuleButton(QWidget* parent, const char* name, const QString& what, QStyle::StandardPixmap icon,
                         QPoint at)
{
    auto* b = new GlowButton(QString(), parent);
    b->setObjectName(name);
    // These buttons trigger an action, so they must neither stay down nor release a neighbour.
    b->setCheckable(false);
    b->setAutoExclusive(false);
    b->setToolButtonStyle(Qt::ToolButtonIconOnly);
    b->setIcon(parent->style()->standardIcon(icon));
    b->setIconSize(QSize(24, 24));
    b->setToolTip(what);
    b->setAccessibleName(what);
    b->setGeometry(QRect(at, QSize(40, 41)));
    return b;
}

// The add button tells its handler the modifiers of the release.
class AddButton final : public GlowButton {
public:
    using GlowButton::GlowButton;
    // May be left empty; a release then does only what the base class does.
    std::function<void(Qt::KeyboardModifiers)> OnMouseUp;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // Only a left-button release over the button counts, so dragging off it before letting go
        // cancels the action. The callback runs after the base class has handled the release,
        // because it may open a prompt.
        const bool inside = rect().contains(event->position().toPoint()) && event->button() == Qt::LeftButton;
        GlowButton::mouseReleaseEvent(event);
        if (inside && OnMouseUp)
            OnMouseUp(event->modifiers());
    }
};

}  // namespace

// Stores the plug-in pointer without using it; the port and the lists are first needed by
// Initialize and the handlers.
TSetupForm::TSetupForm(QWidget* parentWindow, TPlugin* plugin) : QWidget(parentWindow), FPlugin(plugin)
{
    setObjectName("SetupForm");
    setWindowTitle("SetupForm");
    setWindowFlags(Qt::Widget | Qt::FramelessWindowHint);
    setFont(PixelFont("MS Sans Serif", 11));
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Rgb(kBackground));
    setPalette(palette);
    resize(1222, 578);

    // ---- the top: modes, sample rates, settings ----
    pTopHolder = Panel(this, "pTopHolder", QRect(0, 0, 1222, 82));
    ModeSelectPanel = FormPanel(pTopHolder, "ModeSelectPanel", "Mode Select", QRect(0, 0, 266, 82));
    SetupAdvToolBar = Make<QWidget>(ModeSelectPanel, "SetupAdvToolBar", QRect(4, 20, 138, 58));
    bMeasure = new GlowButton("Ch. Setup", SetupAdvToolBar);
    bMeasure->setObjectName("bMeasure");
    bMeasure->setGeometry(2, 2, 66, 53);
    bMeasure->setIcon(style()->standardIcon(QStyle::SP_FileDialogDetailedView));
    bMeasure->setChecked(true);
    bConfig = new GlowButton("Config", SetupAdvToolBar);
    bConfig->setObjectName("bConfig");
    bConfig->setGeometry(68, 2, 69, 53);
    bConfig->setIcon(style()->standardIcon(QStyle::SP_FileDialogListView));
    // The exclusive group keeps one mode button down: checking one unchecks the other, which then
    // reports toggled with false.
    auto* modes = new QButtonGroup(this);
    modes->setExclusive(true);
    modes->addButton(bMeasure);
    modes->addButton(bConfig);
    bExportDBC = Make<QCommandLinkButton>(ModeSelectPanel, "bExportDBC", QRect(146, 20, 99, 58));
    bExportDBC->setText("Export  DBC");

    SRPanel = FormPanel(pTopHolder, "SRPanel", "Sample Rate(s)", QRect(266, 0, 225, 88));
    lblKeldSR = Label(SRPanel, "lblKeldSR", "KELD2 Devices:", QRect(8, 22, 96, 16));
    cbSampleRate = List(SRPanel, "cbSampleRate", kRates, QRect(108, 20, 108, 20), lblKeldSR);
    lblSR3 = Label(SRPanel, "lblSR3", "KELD3 Devices:", QRect(8, 43, 96, 16));
    cmbSampleRate3 = List(SRPanel, "cmbSampleRate3", kRates3, QRect(108, 41, 108, 20), lblSR3);
    lbl1 = Label(SRPanel, "lbl1", "Synchronized:", QRect(8, 62, 124, 18));
    lbl1->setFont(PixelFont("MS Sans Serif", 14, true));
    checkSync = Make<QCheckBox>(SRPanel, "checkSync", QRect(136, 63, 17, 17));
    checkSync->setAccessibleName("Synchronized:");

    SettingsPanel = FormPanel(pTopHolder, "SettingsPanel", "Settings", QRect(491, 0, 463, 88));
    Label1 = Label(SettingsPanel, "Label1", "Data Format:", QRect(8, 24, 96, 16));
    cbDataFormat = List(SettingsPanel, "cbDataFormat", {"Intel", "Motorola"}, QRect(106, 21, 100, 21), Label1);
    Label2 = Label(SettingsPanel, "Label2", "Arbitration Type:", QRect(8, 50, 96, 16));
    cbIdentifier = List(SettingsPanel, "cbIdentifier", {"Standard", "Extended"}, QRect(106, 47, 100, 21), Label2);
    btnCfgMod = Make<QToolButton>(SettingsPanel, "btnCfgMod", QRect(214, 24, 68, 47));
    btnCfgMod->setText("Scan ");
    btnCfgMod->setToolTip("Scan the can bus for  connected KELDs.");
    btnCfgMod->setIcon(style()->standardIcon(QStyle::SP_BrowserReload));
    btnCfgMod->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    btnCfgMod->setAutoRaise(true);
    btnCfgMod->setFont(PixelFont("MS Sans Serif", 12, true));
    btnCfgMod->setStyleSheet("QToolButton { color: blue; }");
    Label5 = Label(SettingsPanel, "Label5", "Baudrate:", QRect(288, 24, 58, 16));
    cbBaudrate = List(SettingsPanel, "cbBaudrate", {}, QRect(346, 21, 60, 21), Label5);
    Label6 = Label(SettingsPanel, "Label6", "[kBaud]", QRect(408, 24, 54, 16));
    Label3 = Label(SettingsPanel, "Label3", "Err. Msg:", QRect(288, 56, 56, 16));
    labelErrMsg = Label(SettingsPanel, "labelErrMsg", "0", QRect(344, 56, 40, 16));
    labelErrMsg->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Label8 = Label(SettingsPanel, "Label8", "/", QRect(388, 56, 8, 16));
    labelMsg = Label(SettingsPanel, "labelMsg", "0", QRect(398, 56, 60, 16));
    // The page starts in channel mode; sbMeasureClick shows these settings together with the
    // module grids.
    SettingsPanel->hide();

    // ---- the main area: the channel grid or the module grids ----
    pMainHolder = Panel(this, "pMainHolder", QRect(0, 82, 1017, 496));
    SetupGridPanel = Panel(pMainHolder, "SetupGridPanel", QRect(0, 0, 990, 488));
    SetupGrid = new TSetupGrid(SetupGridPanel);
    SetupGrid->setObjectName("SetupGrid");
    SetupGrid->setGeometry(SetupGridPanel->rect());
    SetupGrid->viewport()->setAutoFillBackground(true);
    palette.setColor(QPalette::Base, Rgb(kBackground));
    SetupGrid->viewport()->setPalette(palette);
    ConfigHolder = Panel(pMainHolder, "ConfigHolder", QRect(0, 0, 1006, 491));
    // Builds one half of the configuration page: a sunken frame, a captioned panel one pixel
    // inside it and a client panel in the area below the caption. The last two come back through
    // the reference parameters; the module grid later fills the client.
    const auto holder = [&](const char* name, int x, const char* captionName, const QString& caption,
                            const char* clientName, TAdvCaptionPanel*& captioned, QWidget*& client) {
        auto* frame = Make<QFrame>(ConfigHolder, name, QRect(x, 0, 441, 485));
        frame->setFrameShape(QFrame::Panel);
        frame->setFrameShadow(QFrame::Sunken);
        captioned = FormPanel(frame, captionName, caption, frame->rect().adjusted(1, 1, -1, -1));
        client = Panel(captioned, clientName, captioned->ChildArea());
        return frame;
    };
    UnusedHolderPanel = holder("UnusedHolderPanel", 0, "AdvCaptionPanel1", "Used modules", "ConfigGridPanel",
                               AdvCaptionPanel1, ConfigGridPanel);
    Panel1 = holder("Panel1", 511, "AdvCaptionPanel2", "Unused modules", "UnassignedGridPanel", AdvCaptionPanel2,
                    UnassignedGridPanel);
    ConfigGrid = ModuleGrid(ConfigGridPanel, "ConfigGrid");
    UnassignedGrid = ModuleGrid(UnassignedGridPanel, "UnassignedGrid");
    ConfigGrid->setAccessibleName("Used modules");
    UnassignedGrid->setAccessibleName("Unused modules");
    // Not made by ModuleButton, because its handler needs the modifier keys: Shift+Ctrl selects a
    // different action from a plain release.
    auto* add = new AddButton(QString(), ConfigHolder);
    add->setObjectName("bAddModule");
    add->setCheckable(false);
    add->setAutoExclusive(false);
    add->setToolButtonStyle(Qt::ToolButtonIconOnly);
    add->setIcon(style()->standardIcon(QStyle::SP_FileDialogNewFolder));
    add->setIconSize(QSize(24, 24));
    add->setToolTip("Add module");
    add->setAccessibleName("Add module");
    add->setGeometry(442, 0, 40, 41);
    add->OnMouseUp = [this](Qt::KeyboardModifiers modifiers) { bAddModuleMouseUp(modifiers); };
    bAddModule = add;
    bMoveUp = ModuleButton(ConfigHolder, "bMoveUp", "Move up", QStyle::SP_ArrowUp, {442, 47});
    bMoveDown = ModuleButton(ConfigHolder, "bMoveDown", "Move down", QStyle::SP_ArrowDown, {442, 94});
    bRemove = ModuleButton(ConfigHolder, "bRemove", "Remove", QStyle::SP_DialogDiscardButton, {442, 141});
    bMoveLeft = ModuleButton(ConfigHolder, "bMoveLeft", "Move to used modules", QStyle::SP_ArrowLeft, {455, 251});
    bMoveRight = ModuleButton(ConfigHolder, "bMoveRight", "Move to unused modules", QStyle::SP_ArrowRight, {455, 298});
    // These five depend on a selected module, so they stay disabled until ModuleSelectChanged
    // finds one. The add button works without a selection and is left enabled.
    for (QWidget* b : {static_cast<QWidget*>(bMoveUp), static_cast<QWidget*>(bMoveDown),
                       static_cast<QWidget*>(bRemove), static_cast<QWidget*>(bMoveLeft),
                       static_cast<QWidget*>(bMoveRight)})
        b->setEnabled(false);
    ConfigHolder->hide();

    // ---- menus ----
    PopupRanges = new QMenu(this);
    PopupRanges->setObjectName("PopupRanges");
    PopupType = new QMenu(this);
    PopupType->setObjectName("PopupType");
    PopupSelect = new QMenu(this);
    PopupSelect->setObjectName("PopupSelect");
    QAction* all = PopupSelect->addAction("Select all");
    all->setObjectName("Selectall1");
    QAction* none = PopupSelect->addAction("Deselect all");
    none->setObjectName("Deselectall1");

    // ---- events ----
    for (QComboBox* c : {cbSampleRate, cmbSampleRate3, cbDataFormat, cbIdentifier})
        connect(c, &QComboBox::currentIndexChanged, this, [this, c] { settingsChange(c); });
    // clicked, unlike toggled, is not emitted by setChecked, so RefreshSettings can set the box
    // without starting a settings change.
    connect(checkSync, &QCheckBox::clicked, this, [this] { settingsChange(checkSync); });
    connect(cbBaudrate, &QComboBox::currentIndexChanged, this, [this] { cbBaudrateChange(); });
    connect(btnCfgMod, &QToolButton::clicked, this, [this] { FindKELDs(); });
    // Toggled, not clicked: a click and an assistive tool's toggle both switch.
    connect(bMeasure, &QToolButton::toggled, this, [this](bool down) {
        // The button that loses its check reports here too, with down false; only the newly chosen
        // mode may switch the page.
        if (down)
            sbMeasureClick(bMeasure);
    });
    connect(bConfig, &QToolButton::toggled, this, [this](bool down) {
        if (down)
            sbMeasureClick(bConfig);
    });
    connect(bExportDBC, &QCommandLinkButton::clicked, this, [this] { bExportDBCClick(); });
    connect(bMoveUp, &QToolButton::clicked, this, [this] { bMoveUpClick(); });
    connect(bMoveDown, &QToolButton::clicked, this, [this] { bMoveDownClick(); });
    connect(bMoveLeft, &QToolButton::clicked, this, [this] { bMoveLeftClick(); });
    connect(bMoveRight, &QToolButton::clicked, this, [this] { bMoveRightClick(); });
    connect(bRemove, &QToolButton::clicked, this, [this] { bRemoveClick(); });
    connect(all, &QAction::triggered, this, [this] { Selectall1Click(); });
    connect(none, &QAction::triggered, this, [this] { Deselectall1Click(); });
    // The row passed in is ignored: ModuleSelectChanged reads the current row of both grids
    // itself.
    ConfigGrid->OnSelectCell = [this](int) { ModuleSelectChanged(); };
    UnassignedGrid->OnSelectCell = [this](int) { ModuleSelectChanged(); };
}

TSetupForm::~TSetupForm() = default;

// ---- the port --------------------------------------------------------------------

std::vector<int32_t> TSetupForm::PortRates() const
{
    std::vector<int32_t> rates;
    // Without a port, or when the query fails or yields no array, the result is empty. The callers
    // then find no match, so Initialize offers no rates and the two rate commands refuse to send.
    if (!FPlugin->FPort)
        return rates;
    com::Variant list;
    if (com::Failed(FPlugin->FPort->Get_BaudRates(&list)) || !list.IsArray())
        return rates;
    for (size_t i = 0; i < list.Length(); ++i) {
        int32_t rate = 0;
        try {
            rate = list.Element(i).AsInteger();
        } catch (...) {
            rate = 0;  // unreadable
        }
        // An unreadable element stays in the result as 0, which equals no entry of kModuleBauds
        // and so never reaches the baud list.
        rates.push_back(rate);
    }
    return rates;
}

// The port counts in bits per second and this page in kBaud, so 500000 becomes 500. The result is
// 0 without a port or when the query fails, and no list entry reads "0".
int32_t TSetupForm::PortRate() const
{
    int32_t bits = 0;
    if (FPlugin->FPort && com::Succeeded(FPlugin->FPort->Get_BaudRate(&bits)))
        return bits / 1000;
    return 0;
}

// Puts the list back to the port's own rate after a refused choice. With the flag set, the new
// selection does not count as another baud request; restoring the old value instead of clearing it
// keeps a caller's suppression intact.
void TSetupForm::ShowPortRate()
{
    const bool before = FSelfChange;
    FSelfChange = true;
    const int index = cbBaudrate->findText(QString::number(PortRate()));
    if (index >= 0)
        cbBaudrate->setCurrentIndex(index);
    FSelfChange = before;
}

void TSetupForm::SendBaudChange51(int32_t kbaud)
{
    for (int i = 0; i < kBaudFrames; ++i) {
        // A rate without a module code makes the first call return false, so the burst ends at
        // once with nothing sent and no pause.
        if (!SendBaudChange(FPlugin->FPort.Get(), kbaud))
            return;
        FPlugin->CommandSleeper->SleepMilliseconds(kBaudFramePauseMs);
    }
}

// ---- set-up ---------------------------------------------------------------------

void TSetupForm::Initialize()
{
    ConfigGrid->Plugin = UnassignedGrid->Plugin = FPlugin;
    // The grids keep plain pointers to lists the plug-in owns, so both lists must exist before
    // this call and stay at the same address while the grids use them.
    ConfigGrid->FModuleList = FPlugin->ModuleList.get();
    UnassignedGrid->FModuleList = FPlugin->UnassignedList.get();
    ConfigGrid->DropDownType = PopupType;
    SetupGrid->Plugin = FPlugin;
    SetupGrid->DropDownRange = PopupRanges;
    SetupGrid->DropDownSelect = PopupSelect;
    // the channel's setup, modal; the settings lock is not held meanwhile,
    // so the scan and the polls go on
    SetupGrid->OnChannelSetup = [this](host::IChannel* channel, TQOBModule* module, int index) {
        TChannelSetupForm dialog(SetupGrid);
        dialog.SetSettingsSync(FPlugin->FSettingsSync.get());
        dialog.SetChannel(channel);
        dialog.SetCanPort(FPlugin->FPort.Get());
        dialog.SetQobModule(module, index);
        dialog.exec();
    };
    SyncGrids();
    SettingsPanel->hide();
    const bool before = FSelfChange;
    // clear and the first addItem change the current index. Without the flag that would run
    // cbBaudrateChange, which broadcasts a baud change and switches the port.
    FSelfChange = true;
    cbBaudrate->clear();
    // Keeps the port's order and drops what the modules lack: a port listing 83, 125 and 500 leads
    // to the entries 125 and 500.
    for (int32_t rate : PortRates())
        for (int32_t known : kModuleBauds)
            if (rate == known)
                cbBaudrate->addItem(QString::number(known));
    FSelfChange = before;
    // Selects the port's present rate in the list just filled and loads the other boxes.
    RefreshSettings();
}

void TSetupForm::RefreshSettings()
{
    const bool before = FSelfChange;
    FSelfChange = true;
    {
        std::lock_guard lock(*FPlugin->FSettingsSync);
        // The first used module stands for all of them in the format and identifier boxes; the
        // first unused one does so when no module is used. With both lists empty the boxes keep
        // what they show.
        TModuleList* list = FPlugin->ModuleList->Count() > 0 ? FPlugin->ModuleList.get() : FPlugin->UnassignedList.get();
        if (list->Count() > 0) {
            const TQOBModule* first = list->GetItem(0);
            cbDataFormat->setCurrentIndex(first->MotorolaFormat() ? 1 : 0);
            // Extended without the CAN address means identification by serial number. The third
            // entry exists only while this state is shown, so it cannot be picked for modules in
            // another state.
            if (first->ExtendedIdent() && !first->CanAddressIdent()) {
                if (cbIdentifier->count() == 2)
                    cbIdentifier->addItem("Serial number");
                cbIdentifier->setCurrentIndex(2);
            } else {
                if (cbIdentifier->count() > 2)
                    cbIdentifier->removeItem(2);
                cbIdentifier->setCurrentIndex(first->ExtendedIdent() && first->CanAddressIdent() ? 1 : 0);
            }
            // Only the list chosen above is counted, so a rate box is enabled when that list holds
            // at least one module of its kind.
            int keld2 = 0, keld3 = 0;
            for (const TQOBModule* m : *list) {
                keld2 += m->IsKELD2();
                keld3 += m->IsKELD3();
            }
            cbSampleRate->setEnabled(keld2 > 0);
            cmbSampleRate3->setEnabled(keld3 > 0);
        }
        checkSync->setChecked(FPlugin->FIsSynchronized);
        // The code is taken by reference because a value outside 2 to 15 is also corrected in the
        // plug-in, to 10 ("5 Hz"). A valid code without an entry in the box clears the selection:
        // code 12 is index 10, "20 Hz" in the KELD3 box but past the end of the ten KELD2 entries,
        // hence -1.
        const auto show = [](QComboBox* box, uint8_t& code) {
            if (code < 2 || code > 15) {
                code = 10;
                box->setCurrentIndex(8);
            } else {
                box->setCurrentIndex(code - 2 < box->count() ? code - 2 : -1);
            }
        };
        show(cbSampleRate, FPlugin->FSampleRateCode);
        show(cmbSampleRate3, FPlugin->FSampleRateCode3);
    }
    // The port is asked after the settings lock is released. A rate missing from the list leaves
    // the selection unchanged.
    const int index = cbBaudrate->findText(QString::number(PortRate()));
    if (index >= 0)
        cbBaudrate->setCurrentIndex(index);
    FSelfChange = before;
}

void TSetupForm::MsgCounter(int32_t msg, int32_t errMsg)
{
    labelMsg->setText(QString::number(msg));
    labelErrMsg->setText(QString::number(errMsg));
    QPalette palette = labelErrMsg->palette();
    // Black is set explicitly so that the label recovers when the error count returns to 0.
    palette.setColor(QPalette::WindowText, errMsg >= 1 ? QColor(Qt::red) : QColor(Qt::black));
    labelErrMsg->setPalette(palette);
}

// Only ever enables a box, and ignores values other than 2 and 3. Disabling is left to
// RefreshSettings, which counts the modules.
void TSetupForm::EnableRateSelector(int moduleInfo)
{
    if (moduleInfo == 2)
        cbSampleRate->setEnabled(true);
    else if (moduleInfo == 3)
        cmbSampleRate3->setEnabled(true);
}

void TSetupForm::Invalidate()
{
    SyncGrids();
    // A module may have timed out or come back since: the buttons follow.
    ModuleSelectChanged();
    update();
    // Only the grids of the visible page need repainting; sbMeasureClick brings the other page up
    // to date when it is shown.
    if (FIsConfig) {
        ConfigGrid->viewport()->update();
        UnassignedGrid->viewport()->update();
    } else {
        SetupGrid->viewport()->update();
    }
}

// ---- settings --------------------------------------------------------------------

void TSetupForm::settingsChange(QObject* sender)
{
    // ApplyModuleSettings and the code below move the rate boxes, and each move emits
    // currentIndexChanged again. The flag turns those nested calls away.
    if (FSelfChange)
        return;
    FSelfChange = true;
    {
        std::lock_guard lock(*FPlugin->FSettingsSync);
        for (TModuleList* list : {FPlugin->ModuleList.get(), FPlugin->UnassignedList.get()}) {
            // Restarts for each list, so under synchronisation the first used and the first unused
            // module are both treated as index 0.
            int index = 0;
            for (TQOBModule* m : *list)
                ApplyModuleSettings(m, index++, sender);
        }
        FPlugin->FIsSynchronized = checkSync->isChecked();
        // When a list holds a module, ApplyModuleSettings has already pulled the boxes back to
        // index 8. This check applies the same limit when both lists are empty.
        if (FPlugin->FIsSynchronized && (cbSampleRate->currentIndex() > 8 || cmbSampleRate3->currentIndex() > 8)) {
            FPlugin->FSampleRateCode = FPlugin->FSampleRateCode3 = 10;
            cbSampleRate->setCurrentIndex(8);
            cmbSampleRate3->setCurrentIndex(8);
        } else {
            FPlugin->FSampleRateCode = static_cast<uint8_t>(cbSampleRate->currentIndex() + 2);
            FPlugin->FSampleRateCode3 = static_cast<uint8_t>(cmbSampleRate3->currentIndex() + 2);
        }
        (void)FPlugin->SetSampleRate(false);
    }
    // Can be cleared instead of restored, because the check on entry lets only calls through that
    // found it false.
    FSelfChange = false;
}

// Writes the state of the boxes into one module. index is its position within its own list and
// matters only under synchronisation; sender tells which control the user changed and may be null.
void TSetupForm::ApplyModuleSettings(TQOBModule* m, int index, QObject* sender)
{
    m->SetMotorolaFormat(cbDataFormat->currentText() == "Motorola");
    // The text "Serial number" matches neither branch, so such a module keeps both identifier bits
    // as they are.
    if (cbIdentifier->currentText() == "Standard") {
        m->SetExtendedIdent(false);
        m->SetCanAddressIdent(true);
    } else if (cbIdentifier->currentText() == "Extended") {
        m->SetExtendedIdent(true);
        m->SetCanAddressIdent(true);
    }
    // Read anew for each module, because handling an earlier one may have moved the boxes. If "10
    // Hz" was limited to index 8 for the first used module, the first unused one reads 8 and gets
    // the same code 10.
    const int rate = cbSampleRate->currentIndex(), rate3 = cmbSampleRate3->currentIndex();
    if (checkSync->isChecked()) {
        // Only the module at index 0 gets the chosen rate and sends the synchronisation
        // identifier; the others in its list get code 1 and have that bit cleared.
        if (index > 0) {
            m->SampleRateCode = m->SampleRateCode3 = 1;
            m->SetSendsSyncIdent(false);
            return;
        }
        m->SetSendsSyncIdent(true);
        // Synchronised modules share one rate, so the box the user changed leads and the other is
        // moved along. Index 3 ("0.1 Hz") gives code 5 for both kinds; index 9 ("10 Hz") is over
        // the limit, so both boxes return to index 8 and the code is 10.
        const auto follow = [&](int chosen, QComboBox* other, QComboBox* self) {
            if (chosen <= 8) {
                m->SampleRateCode = m->SampleRateCode3 = static_cast<uint8_t>(chosen + 2);
                other->setCurrentIndex(chosen);
            } else {
                m->SampleRateCode = m->SampleRateCode3 = 10;
                self->setCurrentIndex(8);
                other->setCurrentIndex(8);
            }
        };
        if (sender == cbSampleRate) {
            follow(rate, cmbSampleRate3, cbSampleRate);
        } else if (sender == cmbSampleRate3) {
            follow(rate3, cbSampleRate, cmbSampleRate3);
        } else if (sender == checkSync) {
            // Switching synchronisation on starts from "5 Hz", whatever rates were selected
            // before.
            cbSampleRate->setCurrentIndex(8);
            cmbSampleRate3->setCurrentIndex(8);
            m->SampleRateCode = m->SampleRateCode3 = 10;
        } else {
            // Reached when a format or identifier box changed, or when sender is null. No rate box
            // leads here, so each code follows its own box and only the limit is applied.
            const auto own = [](QComboBox* box, uint8_t& code) {
                const int chosen = box->currentIndex();
                if (chosen <= 8) {
                    code = static_cast<uint8_t>(chosen + 2);
                } else {
                    code = 10;
                    box->setCurrentIndex(8);
                }
            };
            own(cbSampleRate, m->SampleRateCode);
            own(cmbSampleRate3, m->SampleRateCode3);
        }
        return;
    }
    m->SetSendsSyncIdent(false);
    // Index 10 of the KELD3 list ("20 Hz") is the modules' "Max".
    m->SampleRateCode = static_cast<uint8_t>(rate == 10 ? 255 : rate + 2);
    // Past the special entry the usual rule holds again: index 11 ("50 Hz") gives 13.
    m->SampleRateCode3 = static_cast<uint8_t>(rate3 == 10 ? 255 : rate3 + 2);
}

// ---- baud rate and bus scan --------------------------------------------------------

void TSetupForm::cbBaudrateChange()
{
    if (FSelfChange || !FPlugin->FPort)
        return;
    bool ok = false;
    int32_t rate = cbBaudrate->currentText().toInt(&ok);
    if (!ok)
        rate = 0;
    // The rates are read from the port again, since the list was filled once in Initialize. A rate
    // the port does not offer now is refused before anything is sent, and the list returns to the
    // actual rate.
    const std::vector<int32_t> rates = PortRates();
    if (std::find(rates.begin(), rates.end(), rate) == rates.end()) {
        ShowPortRate();
        return;
    }
    const platform::vcl::HourGlass wait;
    // The modules have to be told while the port still runs at the old rate; switching the port
    // first would send the frames at a rate they are not listening to.
    SendBaudChange51(rate);
    com::Check(FPlugin->FPort->Set_BaudRate(rate * 1000), "ICANPort.Set_BaudRate");
    // Takes the rate in kBaud, whereas the port is given bits per second: 250 here, 250000 above.
    FPlugin->SetNewTimeout(rate);
}

// Gathers modules from all offered rates onto one. The port steps through each rate in the list
// and broadcasts the target there, so a module hears the command at whichever of these rates it is
// using. With seven rates the pauses alone take 7 * (100 + 255) = 2485 ms, during which the window
// does not respond.
void TSetupForm::FindKELDs()
{
    if (!FPlugin->FPort)
        return;
    platform::PromptRequest question;
    question.caption = "KELD";
    question.text = kScanQuestion;
    question.kind = platform::PromptKind::Information;
    question.buttons = platform::PromptButtons::OkCancel;
    if (platform::ShowPrompt(question) != platform::PromptAnswer::Ok)
        return;
    bool ok = false;
    int32_t target = cbBaudrate->currentText().toInt(&ok);
    if (!ok)
        target = 0;
    // Checked before the first switch, so a refused target leaves the port and the modules as they
    // were.
    const std::vector<int32_t> rates = PortRates();
    if (std::find(rates.begin(), rates.end(), target) == rates.end()) {
        ShowPortRate();
        return;
    }
    const platform::vcl::HourGlass wait;
    for (int i = 0; i < cbBaudrate->count(); ++i) {
        FPlugin->CommandSleeper->SleepMilliseconds(kScanRatePauseMs);
        com::Check(FPlugin->FPort->Set_BaudRate(cbBaudrate->itemText(i).toInt() * 1000), "ICANPort.Set_BaudRate");
        SendBaudChange51(target);
    }
    // The loop ends on the last rate of the list, which need not be the target, so the port is set
    // once more.
    com::Check(FPlugin->FPort->Set_BaudRate(target * 1000), "ICANPort.Set_BaudRate");
    FPlugin->SetNewTimeout(target);
}

// ---- modes and module buttons ---------------------------------------------------------

void TSetupForm::sbMeasureClick(QToolButton* button)
{
    // Sets both buttons itself, so the result does not depend on how the call came about.
    // Unchecking the other button emits toggled with false, which the connected handlers ignore.
    button->setChecked(true);
    (button == bMeasure ? bConfig : bMeasure)->setChecked(false);
    const bool config = bConfig->isChecked();
    // The work of entering or leaving a mode is done only on a real change: repeating the current
    // mode sends no LED commands and keeps the grid selection.
    if (FIsConfig && !config) {
        FIsConfig = false;
        FPlugin->LedOnAssigned();
    } else if (!FIsConfig && config) {
        FIsConfig = true;
        // The rows must match the lists before a module is selected.
        SyncGrids();
        // the first used module blinks, the others show their list
        ConfigGrid->SelectModule(0);
    }
    SetupGridPanel->setVisible(!FIsConfig);
    SettingsPanel->setVisible(FIsConfig);
    ConfigHolder->setVisible(FIsConfig);
    if (FIsConfig) {
        cbBaudrate->setFocus();
        cbIdentifier->setFocus();
        SettingsPanel->setFocus();
    }
    ModuleSelectChanged();
}

// Row 0 of each grid is the heading, so module i stands in row i + 1 and two modules need three
// rows; this is why the handlers use Row() - 1. Callers such as MoveAcross already hold the
// settings lock, which therefore has to be recursive.
void TSetupForm::SyncGrids()
{
    std::lock_guard lock(*FPlugin->FSettingsSync);
    ConfigGrid->SetRowCount(FPlugin->ModuleList->Count() + 1);
    UnassignedGrid->SetRowCount(FPlugin->UnassignedList->Count() + 1);
    ConfigGrid->SetRowHeight(0, 24);
    UnassignedGrid->SetRowHeight(0, 24);
}

// Null when the heading or no row is current, and also when the row lies past the end because the
// list has become shorter than the grid.
TQOBModule* TSetupForm::CurrentUsed() const
{
    const int index = ConfigGrid->Row() - 1;
    return index >= 0 && index < FPlugin->ModuleList->Count() ? FPlugin->ModuleList->GetItem(index) : nullptr;
}

void TSetupForm::ModuleSelectChanged()
{
    const int n = FPlugin->ModuleList->Count();
    const int current = ConfigGrid->Row() - 1;
    const bool any = current >= 0 && current < n;
    // The first module cannot go up and the last cannot go down; with a single used module both
    // buttons are off.
    bMoveUp->setEnabled(any && current > 0);
    bMoveDown->setEnabled(any && current < n - 1);
    bRemove->setEnabled(any);
    TQOBModule* m = CurrentUsed();
    // An empty placeholder can be removed but not moved to the unused modules.
    bMoveRight->setEnabled(m && !m->IsEmpty());
    const int unused = UnassignedGrid->Row() - 1;
    bMoveLeft->setEnabled(unused >= 0 && unused < FPlugin->UnassignedList->Count());
}

// step is -1 for up and 1 for down. Nothing happens without a port, because both modules are sent
// a command, or when there is no neighbour on that side.
void TSetupForm::MoveVertical(int step)
{
    if (!FPlugin->FPort)
        return;
    const int current = ConfigGrid->Row() - 1, neighbour = current + step;
    if (current < 0 || neighbour < 0 || neighbour >= FPlugin->ModuleList->Count())
        return;
    {
        std::lock_guard lock(*FPlugin->FSettingsSync);
        TQOBModule* m = FPlugin->ModuleList->GetItem(current);
        TQOBModule* other = FPlugin->ModuleList->GetItem(neighbour);
        // The order of the list follows the CAN addresses, so the modules trade addresses and the
        // sort below moves the rows. Both must then be sent their settings. Each command waits 50
        // ms first, so the lock is held for about 100 ms when both modules have a configuration
        // id.
        std::swap(m->CANAddress, other->CANAddress);
        m->SendSmlRateAndDataFormatMsg(FPlugin->FPort.Get(), m->ModuleType);
        other->SendSmlRateAndDataFormatMsg(FPlugin->FPort.Get(), other->ModuleType);
        FPlugin->ModuleList->SortByAddress();
    }
    // the row where the module now stands
    ConfigGrid->SelectModule(neighbour);
    ModuleSelectChanged();
}

void TSetupForm::bMoveUpClick() { MoveVertical(-1); }

void TSetupForm::bMoveDownClick() { MoveVertical(1); }

void TSetupForm::MoveAcross(bool toUnused)
{
    TModuleList* from = toUnused ? FPlugin->ModuleList.get() : FPlugin->UnassignedList.get();
    TModuleList* to = toUnused ? FPlugin->UnassignedList.get() : FPlugin->ModuleList.get();
    TConfigGrid* fromGrid = toUnused ? ConfigGrid : UnassignedGrid;
    TConfigGrid* toGrid = toUnused ? UnassignedGrid : ConfigGrid;
    // Kept to find the module again afterwards: sorting changes its index, and once the lock is
    // released the scan thread may free it, so the pointer must not be used from then on.
    int32_t serial = -1;
    {
        std::lock_guard lock(*FPlugin->FSettingsSync);
        const int index = fromGrid->Row() - 1;
        if (index < 0 || index >= from->Count())
            return;
        TQOBModule* m = from->GetItem(index);
        serial = m->SerialNumber;
        // Neither call frees the module; the lists hold plain pointers. Adding it first means it
        // is in at least one list throughout.
        to->Add(m);
        from->Extract(m);
        SyncGrids();
        fromGrid->viewport()->update();
        to->SortByAddress();
        FPlugin->MountChannels(true);
        (void)FPlugin->SetSampleRate(false);
    }
    FPlugin->RefreshForm();
    SyncGrids();
    fromGrid->SelectModule(-1);
    // Looked up afresh by serial number; if the module has gone in the meantime, the target grid
    // is left without a selection.
    TQOBModule* moved = to->FindModule(serial);
    toGrid->SelectModule(moved ? to->IndexOf(moved) : -1);
    ModuleSelectChanged();
}

void TSetupForm::bMoveRightClick() { MoveAcross(true); }

void TSetupForm::bMoveLeftClick() { MoveAcross(false); }

void TSetupForm::bRemoveClick()
{
    TQOBModule* m = CurrentUsed();
    if (!m)
        return;
    // A real module is never freed by this button, only moved to the unused list. The code below
    // is for placeholders, which exist only in the used list.
    if (!m->IsEmpty()) {
        MoveAcross(true);
        return;
    }
    const int row = ConfigGrid->Row();
    {
        std::lock_guard lock(*FPlugin->FSettingsSync);
        // The channel references move to the list before the module is freed. They keep the
        // channels alive there until RemovedChannels is dealt with.
        for (auto& channel : m->Channels)
            if (channel)
                FPlugin->ModuleList->RemovedChannels.push_back(channel);
        m->Channels.clear();
        // Frees the module, so m must not be used after this line.
        FPlugin->ModuleList->RemoveModule(m);
        SyncGrids();
        FPlugin->MountChannels(true);
    }
    // This is the index the placeholder had, which now belongs to the module that followed it, if
    // there was one.
    ConfigGrid->SelectModule(row - 1);
    ModuleSelectChanged();
}

void TSetupForm::bAddModuleMouseUp(Qt::KeyboardModifiers modifiers)
{
    // Drops modifiers such as the keypad flag, so that they cannot spoil the exact comparison.
    // Shift+Ctrl together with Alt does not match and adds a module as usual.
    const Qt::KeyboardModifiers keys =
        modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    if (keys == (Qt::ShiftModifier | Qt::ControlModifier)) {
        if (!FPlugin->FPort)
            return;
        platform::PromptRequest question;
        question.caption = "KELD";
        question.text = kRS485Question;
        question.kind = platform::PromptKind::Warning;
        question.buttons = platform::PromptButtons::YesNo;
        if (platform::ShowPrompt(question) != platform::PromptAnswer::Yes)
            return;
        // Taken only after the question is answered, so the scan thread is not held up while the
        // prompt is open. Placeholders have no configuration id, and SendSetToRS485 sends nothing
        // for them.
        std::lock_guard lock(*FPlugin->FSettingsSync);
        for (TQOBModule* m : *FPlugin->ModuleList)
            m->SendSetToRS485(FPlugin->FPort.Get());
        return;
    }
    {
        std::lock_guard lock(*FPlugin->FSettingsSync);
        // The new address is one above the highest in use, so gaps are not filled: addresses 3 and
        // 7 give 8. An empty list starts at 0.
        int32_t address = 0;
        if (FPlugin->ModuleList->Count() > 0) {
            int32_t highest = FPlugin->ModuleList->GetItem(0)->CANAddress;
            for (const TQOBModule* m : *FPlugin->ModuleList)
                highest = std::max(highest, m->CANAddress);
            address = highest + 1;
        }
        // A new module is empty and without serial number or configuration id until it is filled.
        // It is freed through the list, and having the highest address it can be appended without
        // sorting.
        auto* placeholder = new TQOBModule(*FPlugin->CommandSleeper);
        placeholder->CANAddress = address;
        FPlugin->ModuleList->Add(placeholder);
        SyncGrids();
        FPlugin->MountChannels(true);
    }
    // Gives the placeholder the format, identifier and rates shown in the boxes. The null sender
    // matches no control, so under synchronisation neither rate box overrides the other.
    settingsChange(nullptr);
    ModuleSelectChanged();
}

// ---- export and channel selection -----------------------------------------------------

void TSetupForm::bExportDBCClick()
{
    platform::vcl::SaveFileRequest request;
    request.caption = "Export DBC";
    request.filter = "CAN database|*.dbc";
    request.defaultSuffix = "dbc";
    request.confirmOverwrite = true;
    const std::optional<std::string> file = platform::vcl::AskSaveFile(request);
    // No file name means the user cancelled.
    if (!file)
        return;
    // The export reports failure by exception. It is shown here because an exception must not
    // travel on through Qt's event handling.
    try {
        FPlugin->SaveDBC(*file);
    } catch (const std::exception& e) {
        platform::PromptRequest error;
        error.caption = "KELD";
        error.text = e.what();
        error.kind = platform::PromptKind::Error;
        platform::ShowPrompt(error);
    }
}

// Affects the channels of used modules only. The lock keeps the scan thread from freeing a module
// during the loop, and slots without a channel are skipped.
void TSetupForm::SetUsedAndStored(bool on)
{
    std::lock_guard lock(*FPlugin->FSettingsSync);
    for (TQOBModule* m : *FPlugin->ModuleList)
        for (auto& channel : m->Channels)
            if (channel) {
                com::Check(channel->Set_Used(com::ToWordBool(on)), "IChannel.Used");
                com::Check(channel->Set_Stored(com::ToWordBool(on)), "IChannel.Stored");
            }
}

void TSetupForm::Selectall1Click() { SetUsedAndStored(true); }

void TSetupForm::Deselectall1Click() { SetUsedAndStored(false); }

}  // namespace keld
