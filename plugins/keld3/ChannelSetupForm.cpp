/*
 * Lets the user edit a channel's name, unit, colour, limits, scaling and input range beside a live
 * bar graph of its latest samples. Both frames load their fields in SetChannel and write them back
 * in UpdateChannel, which the dialog calls on Ok. The scaling frame holds the line output = FScale
 * * input + FOffset: edit handlers change these two values, RefreshFields writes them back to the
 * fields, and selfChange_ keeps the two from triggering each other. A timer redraws the graph into
 * backBitmap_. A range change goes to the module at once, under settingsSync_ when there is one.
 */
#include "ChannelSetupForm.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "AdvCaptionPanel.h"
#include "CommonTools/FloatFormat.h"
#include "FormParts.h"
#include "GDIFunctions.h"
#include "KELDUnit.h"
#include "UserNumbers.h"
#include "platform/vcl/kit.h"

namespace keld {

using platform::vcl::PixelFont;
using platform::vcl::Rgb;

namespace {

constexpr uint32_t kBackground = 0xD1D7E2;
// A channel property that holds no point.
constexpr double kNoPoint = 9999;
const QString kDegC = QString::fromUtf8("\u00B0C");
const QString kDegF = QString::fromUtf8("\u00B0F");
constexpr double kInf = std::numeric_limits<double>::infinity();

// Sets a flag for the life of the scope and clears it on every way out.
class FlagScope {
public:
    // The flag is cleared, not put back to its earlier value, so two scopes on the same flag must
    // not nest: the inner one would end the protection of the outer one.
    explicit FlagScope(bool& flag) : flag_(flag) { flag_ = true; }
    ~FlagScope() { flag_ = false; }
    FlagScope(const FlagScope&) = delete;
    FlagScope& operator=(const FlagScope&) = delete;

private:
    bool& flag_;
};

QLabel* Label(QWidget* parent, const QString& text, QRect geometry, bool bold = false)
{
    auto* l = Make<QLabel>(parent, "", geometry);
    l->setText(text);
    if (bold) {
        QFont f = l->font();
        f.setBold(true);
        l->setFont(f);
    }
    return l;
}

QLineEdit* Edit(QWidget* parent, const char* name, const QString& accessible, const QString& text, QRect geometry)
{
    auto* e = Make<QLineEdit>(parent, name, geometry);
    e->setText(text);
    e->setAccessibleName(accessible);
    return e;
}

QPushButton* Button(QWidget* parent, const char* name, const QString& text, QRect geometry)
{
    auto* b = Make<QPushButton>(parent, name, geometry);
    b->setText(text);
    // The ampersand marks the shortcut letter for Qt; the accessible name of "&Ok" is plain "Ok".
    b->setAccessibleName(QString(text).remove('&'));
    return b;
}

std::string Text(com::HRESULT (host::IChannel::*get)(std::string*), host::IChannel* ch)
{
    // The getter's result is ignored, so one that fails without writing yields an empty string.
    // The channel pointer is dereferenced and must not be null.
    std::string text;
    (void)(ch->*get)(&text);
    return text;
}

double InputLimit(host::IChannel* channel, bool max)
{
    // A channel without IChannelEx gives 0 for both limits, which BarLook turns into the range 0
    // to 1.
    double value = 0;
    if (auto ex = com::QueryAs<host::IChannelEx>(channel))
        (void)(max ? ex->Get_InputMax(&value) : ex->Get_InputMin(&value));
    return value;
}

// A rectangle from its left-top corner to its right-bottom corner, the
// right and bottom edge outside it.
QRect Span(int left, int top, int right, int bottom) { return QRect(left, top, right - left, bottom - top); }

// A bar-graph value in fixed notation with decimals, rounded to six
// significant digits first; a value too large for that in general format.
QString Fixed(double value, int decimals)
{
    // Rounding comes first so that the size test sees the number that would be printed: 999999.7
    // rounds to 1000000 and takes the general format. With 6 decimals 12.3456789 becomes 12.3457
    // and prints as 12.345700.
    const double rounded = QString::fromStdString(FormatGeneral(value, 6)).toDouble();
    if (std::fabs(rounded) >= 1e6)
        return UserNumber(value, 6);
    return ChangeComma(QString::number(rounded, 'f', decimals));
}

// The input side's value text of the bar graph.
QString InputText(double value, int decimals, bool general)
{
    if (std::fabs(value) < 1e-6)
        return "0";
    return general ? UserNumber(value, decimals < 2 ? 6 : 4) : Fixed(value, decimals);
}

// The scaled side's value text.
QString ScaledText(double value, int decimals, bool general)
{
    // The cut-off lies below the last printed decimal: with 4 decimals a value under 1e-7 prints
    // as 0, with 6 decimals one under 1e-9.
    if (std::fabs(value) < std::pow(10.0, -std::max(6, decimals + 3)))
        return "0";
    return general ? UserNumber(value, 4) : Fixed(value, decimals);
}

}  // namespace

// ---- helpers ----------------------------------------------------------------------

TChannelStatistics ChannelStatistics(host::IChannel* channel)
{
    // Works on the newest samples of the channel. Each early return hands back the record as
    // constructed, so callers get no sign of whether there was any data.
    TChannelStatistics s;
    if (!channel)
        return s;
    com::WordBool has = com::WordFalse;
    float length = 0;
    int n = 100;
    // The window stays at 100 samples unless the channel both says that it has a statistics length
    // and delivers it.
    if (channel->Get_HasStatisticsLength(&has) == com::S_OK && has && channel->Get_StatisticsLength(&length) == com::S_OK)
        n = static_cast<int>(std::lround(length));
    int32_t count = 0;
    if (channel->Get_SampleCount(&count) != com::S_OK || count <= 0 || n <= 0)
        return s;
    // A channel with fewer samples than the window uses all it has; otherwise the start index
    // count - n would be negative.
    n = std::min(n, count);
    com::Variant samples;
    // The length test is needed because values.front() and the divisions below require at least
    // one sample.
    if (channel->GetSamples(count - n, n, &samples) != com::S_OK || !samples.IsArray() || samples.Length() == 0)
        return s;
    std::vector<double> values;
    values.reserve(samples.Length());
    for (size_t i = 0; i < samples.Length(); ++i)
        values.push_back(samples.Element(i).AsDouble());
    double sum = 0;
    s.minimum = s.maximum = values.front();
    for (double v : values) {
        sum += v;
        s.minimum = std::min(s.minimum, v);
        s.maximum = std::max(s.maximum, v);
    }
    s.average = sum / static_cast<double>(values.size());
    double squares = 0;
    // Second pass, since the average must be known first. It is taken off each sample, so only the
    // alternating part counts: samples 1 and 3 give an average of 2 and an AC RMS of 1.
    for (double v : values)
        squares += (v - s.average) * (v - s.average);
    s.acRms = std::sqrt(squares / static_cast<double>(values.size()));
    return s;
}

// The text colour is the only record that a field is invalid; EditIsRed reads it back from the
// palette. Code that recolours an edit in some other way changes that answer too.
void MarkEdit(QLineEdit* edit, bool red)
{
    QPalette palette = edit->palette();
    palette.setColor(QPalette::Text, red ? QColor(Qt::red) : QColor(Qt::black));
    edit->setPalette(palette);
}

bool EditIsRed(const QLineEdit* edit) { return edit->palette().color(QPalette::Text) == QColor(Qt::red); }

// ---- settings frame ---------------------------------------------------------------

TChannelSettingsFrame::TChannelSettingsFrame(QWidget* parent) : QWidget(parent)
{
    setObjectName("ChannelSettingsFrame");
    resize(294, 200);
    auto* panel = Captioned(this, "ChannelSettingsPanel", "Channel Settings", rect());
    Label(panel, "Channel name", QRect(8, 28, 90, 16));
    NameEdit = Edit(panel, "NameEdit", "Channel name", "", QRect(100, 26, 184, 21));
    ValueEdit = Edit(panel, "ValueEdit", "Measured quantity", "", QRect(100, 52, 184, 21));
    Label(panel, "Units", QRect(8, 80, 90, 16));
    UnitEdit = Edit(panel, "UnitEdit", "Units", "", QRect(100, 78, 80, 21));
    Label(panel, "Color", QRect(8, 106, 90, 16));
    ColorPanel = Make<QFrame>(panel, "ColorPanel", QRect(100, 104, 80, 21));
    ColorPanel->setFrameShape(QFrame::Panel);
    ColorPanel->setFrameShadow(QFrame::Sunken);
    // A plain frame paints its palette's window colour only with this switched on, and ShowColor
    // relies on that to display the chosen colour.
    ColorPanel->setAutoFillBackground(true);
    ColorPanel->setAccessibleName("Color");
    // QFrame has no clicked signal, so the mouse release is caught in eventFilter.
    ColorPanel->installEventFilter(this);
    Label(panel, "Min value", QRect(8, 140, 90, 16));
    AbsMinEdit = Edit(panel, "AbsMinEdit", "Min value", "Auto", QRect(100, 138, 100, 21));
    Label(panel, "Max value", QRect(8, 166, 90, 16));
    AbsMaxEdit = Edit(panel, "AbsMaxEdit", "Max value", "Auto", QRect(100, 164, 100, 21));
    // For these two edits the event filter opens MinMaxPopupMenu instead of the usual edit menu.
    for (QLineEdit* e : {AbsMinEdit, AbsMaxEdit}) {
        e->setContextMenuPolicy(Qt::PreventContextMenu);
        e->installEventFilter(this);
    }
    // the dialog leaves the minimum without its change handler
    connect(AbsMaxEdit, &QLineEdit::textChanged, this, [this] { AbsMinMaxEditChange(AbsMaxEdit); });
    MinMaxPopupMenu = new QMenu(this);
    MinMaxPopupMenu->setObjectName("MinMaxPopupMenu");
    MinMaxPopupMenu->addAction("Set to Automatic", this, [this] { SetAutomaticMenuItemClick(); });
}

TChannelSettingsFrame::~TChannelSettingsFrame() = default;

void TChannelSettingsFrame::SetChannel(host::IChannel* channel)
{
    // A null channel only detaches the frame: the fields keep their text, and UpdateChannel then
    // does nothing.
    FChannel = channel;
    if (!channel)
        return;
    NameEdit->setText(QString::fromStdString(Text(&host::IChannel::Get_Name, channel)));
    ValueEdit->setText(QString::fromStdString(Text(&host::IChannel::Get_Measurement, channel)));
    UnitEdit->setText(QString::fromStdString(Text(&host::IChannel::Get_Unit, channel)));
    int32_t color = 0;
    (void)channel->Get_Color(&color);
    // The top byte is masked off here and again in UpdateChannel, so only the 24 colour bits
    // travel between the channel and color_.
    color_ = Rgb(static_cast<uint32_t>(color) & 0xFFFFFF);
    ShowColor();
    // The limits start out infinite, so a getter that fails without writing shows up as "Auto".
    float min = -std::numeric_limits<float>::infinity(), max = std::numeric_limits<float>::infinity();
    (void)channel->Get_UserScaleMin(&min);
    (void)channel->Get_UserScaleMax(&max);
    // Only the infinity on the open side means automatic: minus infinity for the minimum, plus
    // infinity for the maximum.
    AbsMinEdit->setText(std::isinf(min) && min < 0 ? QString("Auto") : UserNumber(min, 6));
    AbsMaxEdit->setText(std::isinf(max) && max > 0 ? QString("Auto") : UserNumber(max, 6));
}

// Writes the fields to the channel. A limit is stored as an infinity for the exact text "Auto" and
// as a number if it converts; any other text leaves the channel's limit as it was.
void TChannelSettingsFrame::UpdateChannel()
{
    if (!FChannel)
        return;
    (void)FChannel->Set_Name(NameEdit->text().toStdString());
    (void)FChannel->Set_Unit(UnitEdit->text().toStdString());
    (void)FChannel->Set_Measurement(ValueEdit->text().toStdString());
    (void)FChannel->Set_Color(static_cast<int32_t>(color_.rgb() & 0xFFFFFF));
    double value = 0;
    if (AbsMinEdit->text() == "Auto")
        (void)FChannel->Set_UserScaleMin(-std::numeric_limits<float>::infinity());
    else if (ReadUserNumber(AbsMinEdit->text(), value))
        (void)FChannel->Set_UserScaleMin(static_cast<float>(value));
    if (AbsMaxEdit->text() == "Auto")
        (void)FChannel->Set_UserScaleMax(std::numeric_limits<float>::infinity());
    else if (ReadUserNumber(AbsMaxEdit->text(), value))
        (void)FChannel->Set_UserScaleMax(static_cast<float>(value));
}

void TChannelSettingsFrame::AbsMinMaxEditChange(QLineEdit* edit)
{
    double value = 0;
    // "Auto" is tested first because it is valid but does not have to convert to a number.
    MarkEdit(edit, edit->text() != "Auto" && !ReadUserNumber(edit->text(), value));
}

void TChannelSettingsFrame::AbsMinMaxEditContextPopup(QLineEdit* edit, QPoint globalPos)
{
    MinMaxPopupMenu->setProperty("tag", edit == AbsMaxEdit ? 1 : 2);
    // popup() returns before the user has chosen, so the edit it was opened for is remembered
    // here, 1 for the maximum and 2 for the minimum, until SetAutomaticMenuItemClick picks it up.
    MenuTag = edit == AbsMaxEdit ? 1 : 2;
    MinMaxPopupMenu->popup(globalPos);
}

void TChannelSettingsFrame::SetAutomaticMenuItemClick()
{
    if (MenuTag == 1)
        AbsMaxEdit->setText("Auto");
    else if (MenuTag == 2)
        AbsMinEdit->setText("Auto");
    // Back to 0, which matches neither edit, so a later trigger without a fresh popup changes
    // nothing.
    MenuTag = 0;
}

void TChannelSettingsFrame::ColorPanelClick()
{
    // No value comes back when no colour was chosen, and color_ then stays. The channel gets the
    // new colour only in UpdateChannel.
    if (const auto chosen = platform::vcl::AskColor(color_)) {
        color_ = *chosen;
        ShowColor();
    }
}

void TChannelSettingsFrame::ShowColor()
{
    QPalette palette = ColorPanel->palette();
    palette.setColor(QPalette::Window, color_);
    ColorPanel->setPalette(palette);
}

bool TChannelSettingsFrame::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ColorPanel && event->type() == QEvent::MouseButtonRelease) {
        ColorPanelClick();
        // Returning true ends the event here, so the watched widget does not handle it as well.
        return true;
    }
    if ((watched == AbsMinEdit || watched == AbsMaxEdit) && event->type() == QEvent::ContextMenu) {
        AbsMinMaxEditContextPopup(static_cast<QLineEdit*>(watched),
                                  static_cast<QContextMenuEvent*>(event)->globalPos());
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// ---- scaling frame ----------------------------------------------------------------

// The paint box of the bar graph: shows the back buffer.
class TChannelScalingFrame::PaintBox final : public QWidget {
public:
    // The box keeps a plain pointer to the frame. It sits in the frame's own child tree, so the
    // frame must outlive it, as Qt's parent ownership provides.
    PaintBox(TChannelScalingFrame* frame, QWidget* parent) : QWidget(parent), frame_(frame) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.drawImage(0, 0, frame_->backBitmap_);
    }
    // The back buffer is as large as the box less 2 pixels each way, so it has to be made anew
    // with each size.
    void resizeEvent(QResizeEvent*) override { frame_->BarGraphPanelResize(); }

private:
    TChannelScalingFrame* frame_;
};

TChannelScalingFrame::TChannelScalingFrame(QWidget* parent) : QWidget(parent)
{
    setObjectName("ChannelScalingFrame");
    resize(585, 257);
    auto* panel = Captioned(this, "ScalingPanel", "Scaling", rect());

    ScalePageControl = Make<QTabWidget>(panel, "ScalePageControl", QRect(4, 22, 330, 230));
    ScalePageControl->setDocumentMode(true);
    ScalePageControl->setAccessibleName("Scaling");
    TwoPointsPage = new QWidget;
    TwoPointsPage->setObjectName("TwoPointsPage");
    FunctionPage = new QWidget;
    FunctionPage->setObjectName("FunctionPage");
    ScalePageControl->addTab(TwoPointsPage, "by two points");
    ScalePageControl->addTab(FunctionPage, "by function");
    // Selected before the signals are connected, so ScalePageControlChange does not run during
    // construction.
    ScalePageControl->setCurrentWidget(FunctionPage);

    // by two points
    const auto point = [&](const char* name, const QString& caption, int top, const char* xName, const char* yName,
                           const QString& x, QLineEdit*& xEdit, QLineEdit*& yEdit, QLabel*& xUnit, QLabel*& yUnit,
                           QPushButton*& average, QPushButton*& rms) {
        // Builds one calibration group and hands its widgets out through the reference parameters,
        // which are the frame's members. Input and output start with the same text, 0 for the
        // first point and 1 for the second, which is the line with factor 1 and offset 0.
        auto* p = Captioned(TwoPointsPage, name, caption, QRect(4, top, 318, 96));
        xEdit = Edit(p, xName, caption + " input", x, QRect(6, 24, 70, 21));
        xUnit = Label(p, "V", QRect(80, 26, 50, 16));
        Label(p, "equals", QRect(132, 26, 40, 16));
        yEdit = Edit(p, yName, caption + " output", x, QRect(176, 24, 70, 21));
        yUnit = Label(p, "units", QRect(250, 26, 60, 16));
        Label(p, "Calibrate", QRect(6, 60, 60, 16), true);
        average = Button(p, "", "from average", QRect(70, 56, 110, 24));
        rms = Button(p, "", "from RMS", QRect(186, 56, 110, 24));
    };
    point("FirstPointPanel", "First point", 4, "FPXEdit", "FPYEdit", "0", FPXEdit, FPYEdit, FPXUnitLabel, FPYUnitLabel,
          FPAverageButton, FPRmsButton);
    point("SecondPointPanel", "Second point", 104, "SPXEdit", "SPYEdit", "1", SPXEdit, SPYEdit, SPXUnitLabel,
          SPYUnitLabel, SPAverageButton, SPRmsButton);

    // by function
    ScaleRadio = Make<QRadioButton>(FunctionPage, "ScaleRadio", QRect(8, 8, 150, 20));
    ScaleRadio->setText("Scale (k factor)");
    ScaleRadio->setChecked(true);
    SensitivityRadio = Make<QRadioButton>(FunctionPage, "SensitivityRadio", QRect(164, 8, 150, 20));
    SensitivityRadio->setText("Sensitivity");
    KEdit = Edit(FunctionPage, "KEdit", "k factor", "1", QRect(8, 34, 100, 21));
    KUnitLabel = Label(FunctionPage, "Units/1 V", QRect(114, 36, 200, 16));
    Label(FunctionPage, "Offset (n factor)", QRect(8, 66, 150, 16));
    NEdit = Edit(FunctionPage, "NEdit", "Offset (n factor)", "0", QRect(8, 86, 100, 21));
    NUnitLabel = Label(FunctionPage, "units", QRect(114, 88, 200, 16));
    SetFromDCButton = Button(FunctionPage, "SetFromDCButton", "Set zero", QRect(8, 118, 120, 25));
    ScaleDegFButton = Button(FunctionPage, "ScaleDegFButton", "Scale to deg. F", QRect(136, 118, 120, 25));
    ScaleDegFButton->setVisible(false);
    Label(FunctionPage, "Output = k * Input value + n", QRect(8, 170, 300, 16), true);

    // the bar graph with its display buttons
    BarGraphPanel = Make<QWidget>(panel, "BarGraphPanel", QRect(338, 22, 243, 230));
    BarGraphPaintBox = new PaintBox(this, BarGraphPanel);
    BarGraphPaintBox->setObjectName("BarGraphPaintBox");
    BarGraphPaintBox->setAccessibleName("Bar graph");
    BarGraphPaintBox->setGeometry(0, 0, 243, 198);
    DisplayButtonPanel = Make<QWidget>(BarGraphPanel, "DisplayButtonPanel", QRect(0, 202, 243, 26));
    const auto toggle = [&](const char* name, const QString& text, QColor color, bool down, int left) {
        auto* b = Make<QToolButton>(DisplayButtonPanel, name, QRect(left, 0, 78, 24));
        b->setText(text);
        b->setAccessibleName(text);
        b->setCheckable(true);
        b->setChecked(down);
        QPalette palette = b->palette();
        palette.setColor(QPalette::ButtonText, color);
        b->setPalette(palette);
        return b;
    };
    AverageButton = toggle("AverageButton", "Average", Qt::black, true, 2);
    AcRmsButton = toggle("AcRmsButton", "AC RMS", Rgb(0x800000), false, 82);
    MinMaxButton = toggle("MinMaxButton", "Min / Max", Rgb(0x000080), true, 162);
    // Radio buttons exclude each other within one parent, so this panel of their own keeps the
    // pair apart from other radio buttons.
    BlockSizePanel = Make<QWidget>(panel, "BlockSizePanel", QRect(470, 22, 110, 24));
    auto* tenth = Make<QRadioButton>(BlockSizePanel, "BlockSize01", QRect(0, 2, 50, 20));
    tenth->setText("0.1 s");
    tenth->setChecked(true);
    Make<QRadioButton>(BlockSizePanel, "BlockSize1", QRect(54, 2, 50, 20))->setText("1 s");
    // Qt holds back the resize event of a hidden widget until it is shown, so the first buffer is
    // made by hand. DisplayButtonPanel must exist by now because the call moves it.
    BarGraphPanelResize();

    // Connected only after the start texts are in place; otherwise filling the fields would run
    // FPXEditChange and set FPointsChanged without any input from the user.
    for (QLineEdit* e : {FPXEdit, SPXEdit, FPYEdit, SPYEdit})
        connect(e, &QLineEdit::textChanged, this, [this] { FPXEditChange(); });
    connect(FPAverageButton, &QPushButton::clicked, this, [this] { Calibrate1ButtonClick(FPXEdit, false); });
    connect(FPRmsButton, &QPushButton::clicked, this, [this] { Calibrate1ButtonClick(FPXEdit, true); });
    connect(SPAverageButton, &QPushButton::clicked, this, [this] { Calibrate1ButtonClick(SPXEdit, false); });
    connect(SPRmsButton, &QPushButton::clicked, this, [this] { Calibrate1ButtonClick(SPXEdit, true); });
    connect(KEdit, &QLineEdit::textChanged, this, [this] { KEditChange(); });
    connect(NEdit, &QLineEdit::textChanged, this, [this] { NEditChange(); });
    connect(SetFromDCButton, &QPushButton::clicked, this, [this] { SetFromDCButtonClick(); });
    connect(ScaleDegFButton, &QPushButton::clicked, this, [this] { ScaleDegFButtonClick(); });
    // clicked, unlike toggled, comes only from the button the user pressed, so a switch refreshes
    // the fields once and not for both buttons.
    connect(ScaleRadio, &QRadioButton::clicked, this, [this] { ScaleRadioClick(); });
    connect(SensitivityRadio, &QRadioButton::clicked, this, [this] { ScaleRadioClick(); });
    connect(ScalePageControl, &QTabWidget::currentChanged, this, [this] { ScalePageControlChange(); });

    DaqTimer = new QTimer(this);
    DaqTimer->setObjectName("DaqTimer");
    DaqTimer->setInterval(100);
    connect(DaqTimer, &QTimer::timeout, this, [this] { DaqTimerTimer(); });
    DaqTimer->start();
    DaqTimerTimer();
}

TChannelScalingFrame::~TChannelScalingFrame() = default;

double TChannelScalingFrame::StoredPoint(bool second) const
{
    // kNoPoint doubles as the start value, so a getter that fails without writing counts as no
    // stored point. The first point then falls back to the input minimum and the second to the
    // maximum.
    double value = kNoPoint;
    if (FChannel)
        (void)(second ? FChannel->Get_SecondX(&value) : FChannel->Get_FirstX(&value));
    return value == kNoPoint ? InputLimit(FChannel.Get(), second) : value;
}

void TChannelScalingFrame::SetChannel(host::IChannel* channel)
{
    FChannel = channel;
    if (!channel)
        return;
    {
        // The guard has a block of its own because RefreshFields, reached through the unit setters
        // below, takes the same flag and must not run inside this scope.
        FlagScope guard(selfChange_);
        FPXEdit->setText(UserNumber(StoredPoint(false), 5));
        SPXEdit->setText(UserNumber(StoredPoint(true), 5));
    }
    const QString unit = QString::fromStdString(Text(&host::IChannel::Get_Unit, channel));
    SetInputUnit(unit);
    SetOutputUnit(unit);
    (void)channel->Get_Scale(&FScale);
    (void)channel->Get_Offset(&FOffset);
    // The unit setters have already refreshed the fields with the previous factor and offset; this
    // call shows the ones just read from the channel.
    RefreshFields();
}

void TChannelScalingFrame::SetInputUnit(const QString& unit)
{
    FInputUnit = unit;
    // Visibility goes first because SetOutputUnit sets the caption of the button only while it is
    // not hidden.
    ScaleDegFButton->setVisible(unit == kDegC);
    SetOutputUnit(FOutputUnit);
    RefreshFields();
}

void TChannelScalingFrame::SetOutputUnit(const QString& unit)
{
    FOutputUnit = unit;
    // isHidden() tells whether the button itself was hidden. isVisible() would also be false while
    // the dialog is not yet shown, and the caption would then be left stale.
    if (!ScaleDegFButton->isHidden())
        ScaleDegFButton->setText(unit == kDegF ? "Scale to deg. C" : "Scale to deg. F");
    ScaleDegFButton->setAccessibleName(ScaleDegFButton->text());
    RefreshFields();
}

// Rewrites both pages from FScale, FOffset and the two x values. The y fields are computed from x,
// so a y that was typed but did not lead to a valid line is replaced. The handlers return at once
// while the flag is set, so these texts do not flow back into the factor and offset.
void TChannelScalingFrame::RefreshFields()
{
    // The guard goes on every way out: a text that does not convert below
    // must not leave the handlers and the bar graph stopped.
    FlagScope guard(selfChange_);
    const bool byScale = ScaleRadio->isChecked();
    // Once a point has been edited, the values remembered by FPXEditChange take precedence over
    // those stored in the channel.
    FPXEdit->setText(UserNumber(FPointsChanged ? FFirstTmp : StoredPoint(false), 5));
    SPXEdit->setText(UserNumber(FPointsChanged ? FSecondTmp : StoredPoint(true), 5));
    // KEdit shows the factor itself or its reciprocal: a factor of 0.01 appears as a sensitivity
    // of 100.
    KEdit->setText(UserNumber(byScale ? FScale : 1 / FScale, 7));
    NEdit->setText(UserNumber(FOffset, 7));
    MarkEdit(KEdit, false);
    MarkEdit(NEdit, false);
    // Rounding residue near zero is shown as a plain 0; with a factor of 2 that applies to results
    // smaller than 2e-6 in size.
    const float threshold = static_cast<float>(FScale * 10 / 1e7);
    for (auto [in, out] : {std::pair{FPXEdit, FPYEdit}, std::pair{SPXEdit, SPYEdit}}) {
        double x = 0;
        if (!ReadUserNumber(in->text(), x)) {
            // k and n stay; the point shows what is wrong
            MarkEdit(in, true);
            continue;
        }
        MarkEdit(in, false);
        const float y = static_cast<float>(x * FScale + FOffset);
        out->setText(std::fabs(y) < threshold ? QString("0") : UserNumber(y, 6));
        MarkEdit(out, false);
    }
    for (QLabel* l : {FPXUnitLabel, SPXUnitLabel})
        l->setText(FInputUnit);
    for (QLabel* l : {FPYUnitLabel, SPYUnitLabel, NUnitLabel})
        l->setText(FOutputUnit);
    KUnitLabel->setText(byScale ? FOutputUnit + " / " + FInputUnit : FInputUnit + " / " + FOutputUnit);
}

// Typing points changes FScale and FOffset but not the k and n fields, and typing k or n leaves
// the points' y fields alone. The refresh on a page change brings the two pages back into step.
void TChannelScalingFrame::ScalePageControlChange() { RefreshFields(); }

// Derives the line from the two points on each edit of one of the four fields.
void TChannelScalingFrame::FPXEditChange()
{
    if (selfChange_)
        return;
    // From here on RefreshFields shows the remembered points, and UpdateChannel writes points to
    // the channel.
    FPointsChanged = true;
    const std::array<QLineEdit*, 4> edits{FPXEdit, SPXEdit, FPYEdit, SPYEdit};
    for (QLineEdit* e : edits)
        MarkEdit(e, false);
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    const bool first = ReadUserNumber(FPXEdit->text(), x1), second = ReadUserNumber(SPXEdit->text(), x2);
    // Each x is remembered by itself, so one that does not convert keeps its last good value and
    // does not hold up the other.
    if (first)
        FFirstTmp = x1;
    if (second)
        FSecondTmp = x2;
    // Equal x values would divide by zero, and equal y values would give a factor of 0, which has
    // no sensitivity.
    if (first && second && ReadUserNumber(FPYEdit->text(), y1) && ReadUserNumber(SPYEdit->text(), y2) &&
        y2 - y1 != 0 && x2 - x1 != 0) {
        // The points (4, 0) and (20, 100) give a factor of 100 / 16 = 6.25 and an offset of 0 - 4
        // * 6.25 = -25; the second point confirms it with 20 * 6.25 - 25 = 100.
        FScale = (y2 - y1) / (x2 - x1);
        FOffset = y1 - x1 * FScale;
        return;
    }
    // The fault may lie in the combination and not in one text, so the four fields turn red
    // together. FScale and FOffset keep their last valid values.
    for (QLineEdit* e : edits)
        MarkEdit(e, true);
}

void TChannelScalingFrame::Calibrate1ButtonClick(QLineEdit* pointEdit, bool rms)
{
    const TChannelStatistics s = ChannelStatistics(FChannel.Get());
    // Set without the guard on purpose: the text change runs FPXEditChange, which recomputes the
    // line with the measured value as this point's input.
    pointEdit->setText(UserNumber(rms ? s.acRms : s.average, 5));
}

// Reads k and n together, also on behalf of NEditChange, so the factor and offset change as a pair
// or not at all.
void TChannelScalingFrame::KEditChange()
{
    if (selfChange_)
        return;
    MarkEdit(KEdit, false);
    MarkEdit(NEdit, false);
    double k = 0, n = 0;
    const bool byScale = ScaleRadio->isChecked();
    // a sensitivity of 0 would give an infinite factor
    if (!ReadUserNumber(KEdit->text(), k) || !ReadUserNumber(NEdit->text(), n) || (!byScale && k == 0)) {
        MarkEdit(KEdit, true);
        MarkEdit(NEdit, true);
        return;
    }
    // With Sensitivity selected a typed 0.5 becomes a factor of 2.
    FScale = static_cast<float>(byScale ? k : 1 / k);
    FOffset = static_cast<float>(n);
}

void TChannelScalingFrame::NEditChange() { KEditChange(); }

void TChannelScalingFrame::SetFromDCButtonClick()
{
    if (!FChannel)
        return;
    float value = 0;
    // A failed reading leaves the offset and the fields as they were.
    if (FChannel->GetDCValue(-1, &seekPos, -1, &value) != com::S_OK)
        return;
    // Picks the offset that maps the present input to 0: for an input of 0.5 and a factor of 10 it
    // is -5, and 0.5 * 10 - 5 = 0.
    FOffset = -value * FScale;
    RefreshFields();
}

void TChannelScalingFrame::ScaleDegFButtonClick()
{
    // Switches between Celsius and Fahrenheit output for a Celsius input, the only input unit for
    // which the button is shown. An input of 100 gives 1.8 * 100 + 32 = 212; the way back restores
    // factor 1 and offset 0.
    if (FOutputUnit != kDegF) {
        FScale = 1.8;
        FOffset = 32;
        // The factor and offset are set before this call because SetOutputUnit refreshes the
        // fields from them.
        SetOutputUnit(kDegF);
    } else {
        FScale = 1;
        FOffset = 0;
        SetOutputUnit(kDegC);
    }
    // The dialog answers by writing the unit into its unit field, which leads to SetOutputUnit
    // once more. The round ends there, since SetOutputUnit does not raise this callback.
    if (OnOutputUnitChanged)
        OnOutputUnitChanged();
}

// Only the display changes between factor and reciprocal; FScale itself stays the same.
void TChannelScalingFrame::ScaleRadioClick() { RefreshFields(); }

void TChannelScalingFrame::UpdateChannel()
{
    if (!FChannel)
        return;
    // The values below are read from the fields, so these must first show the current FScale and
    // FOffset. Without this a line just set by two points would be missed, and an invalid text in
    // k or n would still stand where the last valid number belongs.
    RefreshFields();
    double value = 0;
    // A sensitivity is turned back into a factor for the channel, so 0 is left out to avoid
    // dividing by it.
    if (ReadUserNumber(KEdit->text(), value) && (ScaleRadio->isChecked() || value != 0))
        (void)FChannel->Set_Scale(ScaleRadio->isChecked() ? value : 1 / value);
    if (ReadUserNumber(NEdit->text(), value))
        (void)FChannel->Set_Offset(value);
    // Points that were not edited may be mere input limits supplied by StoredPoint; writing those
    // would turn them into stored points that no longer follow the limits.
    if (FPointsChanged) {
        if (ReadUserNumber(FPXEdit->text(), value))
            (void)FChannel->Set_FirstX(value);
        if (ReadUserNumber(SPXEdit->text(), value))
            (void)FChannel->Set_SecondX(value);
    }
}

void TChannelScalingFrame::BarGraphPanelResize()
{
    const QSize size = BarGraphPaintBox->size() - QSize(2, 2);
    // At least 1 by 1, because a painter cannot open on an empty image. The pixels of a new QImage
    // are undefined, hence the fill; the graph itself returns with the next timer tick.
    backBitmap_ = QImage(size.expandedTo(QSize(1, 1)), QImage::Format_RGB32);
    backBitmap_.fill(Rgb(kBackground));
    DisplayButtonPanel->move(BarGraphPanel->width() - DisplayButtonPanel->width(), DisplayButtonPanel->y());
}

void TChannelScalingFrame::DaqTimerTimer()
{
    // Skips the tick if the fields are being refreshed or a drawing is already under way, as both
    // use the same flag.
    if (!FChannel || selfChange_)
        return;
    FlagScope guard(selfChange_);
    try {
        // The painter lives inside the try block, so it has let go of the image before the box is
        // asked to show it, even when drawing throws.
        QPainter painter(&backBitmap_);
        DrawBarGraph(painter);
    } catch (...) {
        // the next tick draws again
    }
    BarGraphPaintBox->update();
}

// Works out the rows, the clamped statistics and the overload flags without painting, so
// DrawBarGraph draws from finished numbers.
TChannelScalingFrame::TBarLook TChannelScalingFrame::BarLook() const
{
    TBarLook look;
    const int W = backBitmap_.width(), H = backBitmap_.height();
    const int cx = static_cast<int>(std::lround(W / 2.0));
    float max = static_cast<float>(InputLimit(FChannel.Get(), true));
    const float min = static_cast<float>(InputLimit(FChannel.Get(), false));
    // Equal limits would make the scale below divide by zero.
    if (max == min)
        max = min + 1;
    look.min = min;
    look.max = max;
    // The middle mark is at zero when the range spans it, otherwise halfway: -5 to 10 gives 0, and
    // 4 to 20 gives 12.
    look.mid = (max > 1e-6 && min < -1e-6) ? 0.0 : min + (max - min) / 2.0;
    // max at row 55, min at row H - 25
    const double e = (80.0 - H) / (max - min);
    // For an image height of 196 and a range of -10 to 10, e is -116 / 20 = -5.8, so 10 falls on
    // row 55, 0 on row 113 and -10 on row 171. The slope is negative because rows count downwards.
    const auto y = [&](double v) { return static_cast<int>(std::lround(v * e + 55 - max * e)); };
    look.yMax = y(max);
    look.yMid = y(look.mid);
    look.yMin = y(min);
    look.stats = ChannelStatistics(FChannel.Get());
    // Clamping keeps the measured band inside the bar. A sample beyond the range becomes exactly
    // the limit, so it still counts as overload below.
    for (double* v : {&look.stats.average, &look.stats.acRms, &look.stats.minimum, &look.stats.maximum})
        *v = std::clamp(*v, look.min, look.max);
    // Span leaves out its bottom row, so the 1 brings in the row of the minimum and keeps the band
    // at least one row high for a constant signal.
    look.band = Span(cx - 20, y(look.stats.maximum), cx + 20, y(look.stats.minimum) + 1);
    // Overload starts at 99.95 percent of the range, measured from the opposite end: for -10 to 10
    // that is from 9.99 upwards and from -9.99 downwards.
    look.upperOverload = look.stats.maximum - min >= 0.9995 * (max - min);
    look.lowerOverload = max - look.stats.minimum >= 0.9995 * (max - min);
    return look;
}

// Paints back to front: background, bar, measured band, lines, labels, overload boxes. The channel
// is dereferenced here, so the caller must have checked it, as DaqTimerTimer does.
void TChannelScalingFrame::DrawBarGraph(QPainter& painter)
{
    const TColorScheme& scheme = ColorScheme();
    const int W = backBitmap_.width(), H = backBitmap_.height();
    const int cx = static_cast<int>(std::lround(W / 2.0));
    const TBarLook look = BarLook();
    const double min = look.min, max = look.max;
    const double e = (80.0 - H) / (max - min);
    // This has to remain the same mapping as in BarLook; otherwise the lines drawn here would not
    // meet the band and marks calculated there.
    const auto y = [&](double v) { return static_cast<int>(std::lround(v * e + 55 - max * e)); };
    const double a = look.stats.average, r = look.stats.acRms, lo = look.stats.minimum, hi = look.stats.maximum;

    painter.fillRect(QRect(0, 0, W, H), Rgb(kBackground));
    const QFont bold = PixelFont("Tahoma", 11, true);
    painter.setFont(bold);
    painter.setPen(Qt::black);
    const QFontMetrics fm(bold);
    painter.drawText(QPoint(cx - 40 - fm.horizontalAdvance("Input"), 10 + fm.ascent()), "Input");
    painter.drawText(QPoint(cx + 40, 10 + fm.ascent()), "Scaled");

    painter.fillRect(Span(cx - 20, 55, cx + 20, H - 25), Qt::white);
    painter.setPen(scheme.lineMinMax);
    for (int at : {look.yMax, look.yMid, look.yMin})
        painter.drawLine(cx - 30, at, cx + 29, at);
    // One row shorter than the white area at each end, which leaves a white edge above and below
    // the gradient.
    FillGradient(painter, Span(cx - 20, 56, cx + 20, H - 26), ggHorizontal, scheme.barStart, scheme.barEnd);
    FillGradient(painter, look.band, ggHorizontal, scheme.measuredStart, scheme.measuredEnd);
    const auto line = [&](const QColor& color, int length, double v) {
        painter.setPen(color);
        painter.drawLine(cx - length / 2, y(v), cx + length / 2 - 1, y(v));
    };
    line(scheme.lineAverage, 36, a);
    line(scheme.lineAcRms, 36, a + r);
    line(scheme.lineAcRms, 36, a - r);
    line(scheme.lineMinMax, 40, hi);
    line(scheme.lineMinMax, 40, lo);

    // decimals of the two sides
    int32_t dataType = 5;
    if (FChannel->Get_DataType(&dataType) != com::S_OK)
        dataType = 5;
    const int d = dataType == 5 ? 4 : 6;
    // The input side gets more decimals as the factor grows, so both sides resolve about equally
    // fine: with d = 4 a factor of 100 gives 6 decimals and a factor of 0.01 gives 2. A factor of
    // 0 is handled apart because its logarithm is not finite.
    const int dIn = FScale == 0 ? d : std::max(0, static_cast<int>(std::lround(std::log10(std::fabs(FScale)))) + d);
    const int h = fm.height();
    const auto label = [&](const QColor& color, int offset, double v, int at, bool range, bool rmsLabel) {
        // The input text ends at the given offset left of the centre and the scaled text starts at
        // the same offset right of it. Above 6 decimals the input side changes to general format.
        const QString in = InputText(v, dIn, range || dIn > 6) + " " + FInputUnit;
        const QString out =
            ScaledText(rmsLabel ? std::fabs(r * FScale) : v * FScale + FOffset, d, range) + " " + FOutputUnit;
        painter.setPen(color);
        const int baseline = at - h / 2 + fm.ascent();
        painter.drawText(QPoint(cx - offset - fm.horizontalAdvance(in), baseline), in);
        painter.drawText(QPoint(cx + offset, baseline), out);
    };
    const bool average = AverageButton->isChecked(), acRms = AcRmsButton->isChecked(), minMax = MinMaxButton->isChecked();
    // upwards from the average (or the range's bottom)
    int previous = average ? y(a) : y(min);
    if (average)
        label(Qt::black, 40, a, y(a), false, false);
    // Keeps labels at least one text height apart by pushing the new one upwards. With a height of
    // 14 and the previous label at row 100, a target of 95 moves to 86, while a target of 80
    // stays.
    const auto up = [&](int target) { return previous - target < h ? previous - h : target; };
    if (acRms) {
        const int at = up(y(a + r));
        // A label pushed to the top row of the range or beyond is dropped, and previous then stays
        // put, so the dropped label takes no space from the next one.
        if (at > y(max)) {
            label(scheme.lineAcRms, 45, r, at, false, true);
            previous = at;
        }
    }
    if (minMax) {
        const int at = up(y(hi));
        if (at > y(max)) {
            label(scheme.lineMinMax, 45, hi, at, false, false);
            previous = at;
        }
    }
    // The range limit is drawn in any case, if need be pushed above its own mark.
    label(Qt::black, 35, max, up(y(max)), true, false);
    // downwards
    previous = average ? y(a) : acRms ? y(a + r) : y(hi);
    // Mirror image of up for the labels below the starting row, with the larger row number being
    // the lower position.
    const auto down = [&](int target) { return target - previous < h ? previous + h : target; };
    if (minMax) {
        const int at = down(y(lo));
        if (at < y(min)) {
            label(scheme.lineMinMax, 45, lo, at, false, false);
            previous = at;
        }
    }
    label(Qt::black, 35, min, down(y(min)), true, false);

    // overload boxes
    const auto overload = [&](QRect box) {
        FillGradient(painter, box, ggHorizontal, scheme.overloadBoxStart, scheme.overloadBoxEnd);
        painter.setPen(Qt::black);
        painter.setFont(bold);
        painter.drawText(box, Qt::AlignCenter, "Overload");
    };
    if (look.upperOverload)
        overload(Span(cx - 21, 35, cx + 21, 56));
    if (look.lowerOverload)
        overload(Span(cx - 21, H - 25, cx + 21, H - 5));
}

// ---- dialog -----------------------------------------------------------------------

TChannelSetupForm::TChannelSetupForm(QWidget* owner) : QDialog(owner)
{
    setObjectName("ChannelSetupForm");
    setWindowTitle("Channel Setup");
    setAccessibleName("Channel Setup");
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    // The child positions below are absolute and reckoned from this size, so the numbers have to
    // change together.
    setFixedSize(599, 516);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Rgb(kBackground));
    setPalette(palette);
    setFont(PixelFont("Tahoma", 11));

    ChannelSettingsFrame1 = new TChannelSettingsFrame(this);
    ChannelSettingsFrame1->setGeometry(0, 0, 294, 200);
    AmplifierPanel = Captioned(this, "AmplifierPanel", "Amplifier", QRect(298, 0, 301, 200));
    auto* rangeLabel = Label(AmplifierPanel, "Range", QRect(8, 28, 60, 16));
    cbRange = Make<QComboBox>(AmplifierPanel, "cbRange", QRect(8, 48, 280, 22));
    cbRange->setAccessibleName("Range");
    rangeLabel->setBuddy(cbRange);
    ChannelScalingFrame1 = new TChannelScalingFrame(this);
    ChannelScalingFrame1->setGeometry(7, 200, 585, 256);
    ChannelScalingFrame1->BlockSizePanel->setVisible(false);
    // The frame starts with Min / Max switched on; in this dialog only the average is labelled at
    // first.
    ChannelScalingFrame1->MinMaxButton->setChecked(false);
    OkButton = Button(this, "OkButton", "&Ok", QRect(599 - 180, 516 - 42, 80, 26));
    CancelButton = Button(this, "CancelButton", "&Cancel", QRect(599 - 92, 516 - 42, 80, 26));
    OkButton->setDefault(true);

    // Together with the unit field's handler this links the unit both ways. It comes to rest
    // because a line edit reports a change only when its text really differs.
    ChannelScalingFrame1->OnOutputUnitChanged = [this] {
        ChannelSettingsFrame1->UnitEdit->setText(ChannelScalingFrame1->OutputUnit());
    };
    connect(ChannelSettingsFrame1->UnitEdit, &QLineEdit::textChanged, this,
            [this] { ChannelSettingsFrame1UnitEditChange(); });
    // This signal also fires when code changes the selection, which is why SetQobModule sets
    // SelfChange while it fills the list.
    connect(cbRange, &QComboBox::currentIndexChanged, this, [this] { cbRangeChange(); });
    connect(OkButton, &QPushButton::clicked, this, [this] { OkButtonClick(); });
    connect(CancelButton, &QPushButton::clicked, this, [this] { CancelButtonClick(); });
    // Only prepared here; SetQobModule starts it once there is a module to watch.
    moduleWatch_ = new QTimer(this);
    moduleWatch_->setInterval(100);
    connect(moduleWatch_, &QTimer::timeout, this, [this] { WatchModule(); });
}

TChannelSetupForm::~TChannelSetupForm() = default;

void TChannelSetupForm::SetChannel(host::IChannel* channel)
{
    FChannel = channel;
    // The scaling frame goes first: filling the settings frame changes the unit field, whose
    // handler then reaches a scaling frame that already holds the new channel.
    ChannelScalingFrame1->SetChannel(channel);
    ChannelSettingsFrame1->SetChannel(channel);
}

void TChannelSetupForm::SetInputUnit(const QString& unit)
{
    FInputUnit = unit;
    ChannelScalingFrame1->SetInputUnit(unit);
}

// The module is not owned. Once its life token has expired FQobModule points to a destroyed
// object, so code must ask here before using the pointer. The weak token does not keep the module
// alive.
TQOBModule* TChannelSetupForm::LiveModule() const { return moduleLife_.expired() ? nullptr : FQobModule; }

// Polls whether the module still exists and closes the dialog as cancelled when it is gone.
void TChannelSetupForm::WatchModule()
{
    std::unique_lock<std::recursive_mutex> lock;
    if (settingsSync_)
        lock = std::unique_lock(*settingsSync_);
    if (!FQobModule || LiveModule())
        return;
    // Cleared so that cbRangeChange returns at its first check, and the timer is stopped so that
    // no later tick closes the dialog again.
    FQobModule = nullptr;
    moduleWatch_->stop();
    lock.unlock();
    reject();
}

// Attaches the module and fills the range list from it. The scaling frame's SetChannel replaces
// the input unit with the channel's unit, so this belongs after SetChannel if the module's unit is
// to stay.
void TChannelSetupForm::SetQobModule(TQOBModule* module, int chNum)
{
    FQobModule = module;
    // The number is used as an index into the module's per-channel arrays, so it is forced into
    // their range.
    FChNum = std::clamp(chNum, 0, kChCount - 1);
    moduleLife_ = module ? module->Life() : std::weak_ptr<const void>();
    if (!module) {
        moduleWatch_->stop();
        return;
    }
    moduleWatch_->start();
    // Clearing and filling the list changes its current index; without the flag cbRangeChange
    // would take that for a choice and set a range on the module.
    FlagScope guard(SelfChange);
    std::vector<std::string> ranges;
    std::string current, unit;
    {
        std::unique_lock<std::recursive_mutex> lock;
        if (settingsSync_)
            lock = std::unique_lock(*settingsSync_);
        // The module's values are copied while the lock is held, and the widgets are filled from
        // the copies after it is released.
        ranges = module->GetPossibleRanges(FChNum);
        current = module->RangeName[static_cast<size_t>(FChNum)];
        unit = module->Unit_[static_cast<size_t>(FChNum)];
    }
    SetInputUnit(QString::fromStdString(unit));
    cbRange->clear();
    for (const std::string& r : ranges)
        cbRange->addItem(QString::fromStdString(r));
    const auto at = std::find(ranges.begin(), ranges.end(), current);
    // If the current range is not in the list nothing is selected, and cbRangeChange ignores the
    // index -1.
    cbRange->setCurrentIndex(at == ranges.end() ? -1 : static_cast<int>(at - ranges.begin()));
    // With one range or none there is nothing to choose.
    cbRange->setEnabled(ranges.size() > 1);
}

void TChannelSetupForm::cbRangeChange()
{
    if (SelfChange || !FQobModule || cbRange->currentIndex() < 0)
        return;
    TChannelScalingFrame* scaling = ChannelScalingFrame1;
    // Kept as text because SetChannel below reloads both fields from the channel, which would
    // throw away what the user has typed.
    const QString k = scaling->KEdit->text(), n = scaling->NEdit->text();
    std::unique_lock<std::recursive_mutex> lock;
    if (settingsSync_)
        lock = std::unique_lock(*settingsSync_);
    // Tested after the lock is taken, directly before the module is used, since it may have gone
    // while this call was waiting.
    if (!LiveModule())
        return;
    FQobModule->SetRange(FChNum, cbRange->currentIndex());
    FQobModule->RefreshVariables();
    // Read after SetRange and RefreshVariables, because the unit may differ from one range to
    // another.
    const QString unit = QString::fromStdString(FQobModule->Unit_[static_cast<size_t>(FChNum)]);
    SetInputUnit(unit);
    scaling->SetChannel(FChannel.Get());
    // Repeated because SetChannel has just put the channel's own unit in as the input unit.
    SetInputUnit(unit);
    // Set without a guard, so KEditChange and NEditChange carry the kept texts back into FScale
    // and FOffset.
    scaling->KEdit->setText(k);
    scaling->NEdit->setText(n);
    scaling->SetOutputUnit(unit);
    ChannelSettingsFrame1->UnitEdit->setText(unit);
    // Without a port the range is set in the module only and no message goes out.
    if (FPort)
        FQobModule->SendRangeCodeMsg(FPort.Get(), FChNum > 3);
}

void TChannelSetupForm::ChannelSettingsFrame1UnitEditChange()
{
    ChannelScalingFrame1->SetOutputUnit(ChannelSettingsFrame1->UnitEdit->text());
}

// The edits reach the channel only here; until then both frames hold them.
void TChannelSetupForm::OkButtonClick()
{
    ChannelSettingsFrame1->UpdateChannel();
    ChannelScalingFrame1->UpdateChannel();
    accept();
}

// Leaves the channel's name, scaling and limits untouched, but a range picked in cbRange has
// already been set on the module and is not taken back here.
void TChannelSetupForm::CancelButtonClick() { reject(); }

}  // namespace keld
