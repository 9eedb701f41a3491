#include "OrvanSync_Form.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>

#include <algorithm>
#include <cmath>

#include "DaqFrame.h"
#include "OrvanChassis.h"
#include "SEUSyncSettings.h"
#include "SyncOptions.h"
#include "platform/vcl/kit.h"

namespace orvan {

namespace {

using platform::vcl::Make;

bool OneOf(const std::string& s, std::initializer_list<const char*> list)
{
    return std::any_of(list.begin(), list.end(), [&](const char* x) { return s == x; });
}

QLabel* Label(QWidget* parent, const char* name, QPoint at, const QString& text)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(name);
    l->move(at);
    l->adjustSize();
    return l;
}

// Fills combo with list, selects the entry equal to current (else the
// first) and answers the selected text.
std::string FillChoice(QComboBox* combo, const TStringList& list, const std::string& current)
{
    combo->clear();
    int select = 0;
    for (size_t i = 0; i < list.size(); ++i) {
        combo->addItem(QString::fromStdString(list[i]));
        if (list[i] == current)
            select = static_cast<int>(i);
    }
    combo->setCurrentIndex(list.empty() ? -1 : select);
    return list.empty() ? std::string() : list[static_cast<size_t>(select)];
}

void SetShown(QWidget* w, bool on)
{
    w->setVisible(on);
    w->setEnabled(on);
}

QString Number(double v)
{
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale.toString(v, 'g', 15);
}

// The edit's text once c replaces its selection (or is typed at the cursor).
QString AfterTyping(const QLineEdit* edit, QChar c)
{
    QString t = edit->text();
    if (edit->hasSelectedText())
        return t.replace(edit->selectionStart(), edit->selectedText().size(), c);
    return t.insert(edit->cursorPosition(), c);
}

}  // namespace

TOrvanSync_Form::TOrvanSync_Form(TBoard& board, const TChassis* enclosure, std::vector<TBoard*> slaves, QWidget* parent)
    : QDialog(parent), board_(board), enclosure_(enclosure), slaves_(std::move(slaves)), work_(board.SyncOptions)
{
    setObjectName("OrvanSync_Form");
    setWindowTitle("Synchronisation Options");
    setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(543, 253);
    SetupLook(*this);
    work_.SyncInStartDelayValid = board.StartDelayMax > 0;
    for (TBoard* s : slaves_)
        savedSlaves_.push_back(s->SyncOptions);

    auto* in = Make<QGroupBox>(this, "grpSyncIn", QRect(8, 8, 260, 150));
    in->setTitle("Synchronisation Input");
    cmbSyncIn_ = Make<QComboBox>(in, "CmbSyncIn", QRect(10, 20, 150, 21));
    cmbSyncIn_->setAccessibleName("Synchronisation Input");
    lblCLC_ = Label(in, "lblCLC", {10, 50}, "Cable Length Compensation");
    edCLC_ = Make<QLineEdit>(in, "EdCLC", QRect(10, 68, 100, 21));
    edCLC_->setAccessibleName("Cable Length Compensation");
    lblCLCUnit_ = Label(in, "lblCLCUnit", {114, 71}, QString::fromUtf8("µsec"));
    edtStartDelay_ = Make<QLineEdit>(in, "edtStartDelay", QRect(10, 94, 100, 21));
    edtStartDelay_->setAccessibleName("Start Delay");
    lblStartDelayUnit_ = Label(in, "lblStartDelayUnit", {114, 97}, "nsec");
    chkFallingEdge_ = Make<QCheckBox>(in, "chkFallingEdge", QRect(10, 122, 150, 17));
    chkFallingEdge_->setText("Falling Edge");

    auto* out = Make<QGroupBox>(this, "grpSyncOut", QRect(276, 8, 260, 80));
    out->setTitle("Synchronisation Output");
    cmbSyncOutput_ = Make<QComboBox>(out, "CmbSyncOutput", QRect(10, 20, 150, 21));
    cmbSyncOutput_->setAccessibleName("Synchronisation Output");
    lblRoutedDIO_ = Label(out, "lblRoutedDIO", {10, 50}, "Routed to DIO connector");
    lblRoutedIRIG_ = Label(out, "lblRoutedIRIG", {10, 50}, "Routed to IRIG");
    edSyncOutFreq_ = Make<QLineEdit>(out, "EdSyncOutFreq", QRect(166, 20, 60, 21));
    edSyncOutFreq_->setAccessibleName("Synchronisation Output Frequency");
    lblSyncOutFreqUnit_ = Label(out, "lblSyncOutFreqUnit", {230, 23}, "Hz");

    auto* aux = Make<QGroupBox>(this, "grpAUX", QRect(276, 92, 260, 66));
    aux->setTitle("AUX Output");
    comboSignalAux_ = Make<QComboBox>(aux, "ComboSignalAux", QRect(10, 20, 150, 21));
    comboSignalAux_->setAccessibleName("AUX Output");
    edAUXOutFreq_ = Make<QLineEdit>(aux, "EdAUXOutFreq", QRect(166, 20, 60, 21));
    edAUXOutFreq_->setAccessibleName("AUX Output Frequency");
    lblAUXOutFreqUnit_ = Label(aux, "lblAUXOutFreqUnit", {230, 23}, "Hz");
    chkContOut_ = Make<QCheckBox>(aux, "chkContOut", QRect(10, 44, 150, 17));
    chkContOut_->setText("continuous out");

    lblSEUMaster_ = Make<QLabel>(this, "lblSEUMaster", QRect(8, 166, 528, 17));
    lblSEUMaster_->setTextFormat(Qt::PlainText);
    lblSEUMaster_->setFont(platform::vcl::PixelFont("Tahoma", 11, true));
    btnAutosetup_ = Make<QPushButton>(this, "btnAutosetup", QRect(8, 216, 120, 25));
    btnAutosetup_->setText("Autosetup Slaves");
    btnAutosetup_->setVisible(board.Master && !slaves_.empty());
    auto* ok = Make<QPushButton>(this, "btnOK", QRect(368, 216, 75, 25));
    ok->setText("OK");
    ok->setDefault(true);
    auto* cancel = Make<QPushButton>(this, "btnCancel", QRect(456, 216, 75, 25));
    cancel->setText("Cancel");
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnAutosetup_, &QPushButton::clicked, this, [this] { AutosetupSlaves(); });

    for (QLineEdit* e : {edCLC_, edtStartDelay_, edSyncOutFreq_, edAUXOutFreq_}) {
        e->installEventFilter(this);
        connect(e, &QLineEdit::textEdited, this, [this, e] { NumberChanged(e); });
    }
    connect(chkFallingEdge_, &QCheckBox::clicked, this, [this](bool on) { work_.SyncInFallingEdgeValue = on; });
    connect(chkContOut_, &QCheckBox::clicked, this, [this](bool on) { work_.AUXOutContOutValue = on; });

    filling_ = true;
    Rule1SyncIn();
    Rule5CLC();
    Rule6StartDelay();
    Rule7FallingEdge();
    Rule2SyncOut();
    Rule3Aux();
    Rule10ContOut();
    Rule11SEUMaster();
    filling_ = false;

    connect(cmbSyncIn_, &QComboBox::currentTextChanged, this, [this](const QString& t) {
        if (filling_)
            return;
        work_.SyncInSignal = t.toStdString();
        filling_ = true;
        Rule2SyncOut();
        Rule5CLC();
        Rule7FallingEdge();
        Rule3Aux();
        Rule11SEUMaster();
        filling_ = false;
    });
    connect(cmbSyncOutput_, &QComboBox::currentTextChanged, this, [this](const QString& t) {
        if (filling_)
            return;
        work_.SyncOutSignal = t.toStdString();
        filling_ = true;
        Rule4Routed();
        Rule8SyncOutFreq();
        Rule10ContOut();
        Rule11SEUMaster();
        filling_ = false;
    });
    connect(comboSignalAux_, &QComboBox::currentTextChanged, this, [this](const QString& t) {
        if (filling_)
            return;
        work_.AUXOutSignal = t.toStdString();
        filling_ = true;
        Rule9AuxFreq();
        Rule10ContOut();
        filling_ = false;
    });
}

void TOrvanSync_Form::Rule1SyncIn()
{
    TStringList list;
    SyncInChoices(board_, list);
    work_.SyncInSignal = FillChoice(cmbSyncIn_, list, work_.SyncInSignal);
}

void TOrvanSync_Form::Rule2SyncOut()
{
    TStringList list;
    SyncOutChoices(board_, list, &work_);
    work_.SyncOutSignal = FillChoice(cmbSyncOutput_, list, work_.SyncOutSignal);
    Rule4Routed();
    Rule8SyncOutFreq();
}

void TOrvanSync_Form::Rule3Aux()
{
    TStringList list;
    AUXChoices(board_, list, work_);
    comboSignalAux_->setEnabled(!(list.size() == 1 && list[0] == "Disable"));
    work_.AUXOutSignal = FillChoice(comboSignalAux_, list, work_.AUXOutSignal);
    Rule9AuxFreq();
    Rule10ContOut();
}

void TOrvanSync_Form::Rule4Routed()
{
    lblRoutedDIO_->setVisible(work_.SyncOutSignal == "Clk and Trig");
    lblRoutedIRIG_->setVisible(
        OneOf(work_.SyncOutSignal, {"PPS", "IrigB_DC", "Trigger", "Acquisition Clock", "Frequency", "Video"}));
}

void TOrvanSync_Form::Rule5CLC()
{
    edCLC_->setText(Number(work_.SyncInCLCValue));
    const bool on = OneOf(work_.SyncInSignal,
                          {"GPS", "IrigA_DC", "IrigA_AC", "IrigA_TTL", "IrigB_DC", "IrigB_AC", "IrigB_TTL", "PPS"});
    SetShown(edCLC_, on);
    lblCLCUnit_->setVisible(on);
    work_.SyncInCLCValid = on;
    lblCLC_->setVisible(on || work_.SyncInStartDelayValid);
}

void TOrvanSync_Form::Rule6StartDelay()
{
    edtStartDelay_->setText(Number(work_.SyncInStartDelayValue));
    SetShown(edtStartDelay_, work_.SyncInStartDelayValid);
    lblStartDelayUnit_->setVisible(work_.SyncInStartDelayValid);
    lblCLC_->setVisible(work_.SyncInCLCValid || work_.SyncInStartDelayValid);
}

void TOrvanSync_Form::Rule7FallingEdge()
{
    const bool on = OneOf(work_.SyncInSignal, {"Aux as Trigger", "IRIG as Trigger"});
    SetShown(chkFallingEdge_, on);
    work_.SyncInFallingEdgeValid = on;
    chkFallingEdge_->setChecked(work_.SyncInFallingEdgeValue);
}

void TOrvanSync_Form::Rule8SyncOutFreq()
{
    edSyncOutFreq_->setText(Number(work_.SyncOutFreqValue));
    const bool on = work_.SyncOutSignal == "Frequency";
    SetShown(edSyncOutFreq_, on);
    lblSyncOutFreqUnit_->setVisible(on);
    work_.SyncOutFreqValid = on;
    FrequencyLeft(edSyncOutFreq_);
}

void TOrvanSync_Form::Rule9AuxFreq()
{
    edAUXOutFreq_->setText(Number(work_.AUXOutFreqValue));
    const bool on = work_.AUXOutSignal == "Frequency";
    SetShown(edAUXOutFreq_, on);
    lblAUXOutFreqUnit_->setVisible(on);
    work_.AUXOutFreqValid = on;
    if (on)
        FrequencyLeft(edAUXOutFreq_);
}

void TOrvanSync_Form::Rule10ContOut()
{
    const bool on = board_.Master && OneOf(work_.AUXOutSignal, {"Acquisition Clock", "Frequency"}) &&
                    work_.SyncInSignal == "System" &&
                    (!work_.SyncInStartDelayValid || work_.SyncInStartDelayValue == 0);
    SetShown(chkContOut_, on);
    work_.AUXOutContOutValid = on;
    chkContOut_->setChecked(work_.AUXOutContOutValue);
}

void TOrvanSync_Form::Rule11SEUMaster()
{
    lblSEUMaster_->clear();
    if (slaves_.empty() || !enclosure_ || enclosure_->EnclosureID != 0 || board_.SlotNo != enclosure_->FirstSlot)
        return;
    for (TBoard* s : slaves_) {
        TOrvanSyncOptions probe = s->SyncOptions;
        if (!FollowSyncSource(*s, probe, work_)) {
            lblSEUMaster_->setText("Chassis " + QString::number(s->ChassisId) + "(" +
                                   QString::fromStdString(s->EnclosureName) + ")" + "no valid setting found");
            return;
        }
    }
}

double TOrvanSync_Form::Typed(const QLineEdit* edit, bool signAllowed)
{
    const QString t = edit->text();
    if (t.isEmpty() || (signAllowed && (t == "-" || t == "+")))
        return 0;
    bool ok = false;
    double v = QLocale().toDouble(t, &ok);
    if (!ok)
        v = t.toDouble(&ok);
    return ok ? v : 0;
}

void TOrvanSync_Form::Limits(const QLineEdit* edit, double& low, double& high) const
{
    if (edit == edCLC_) {
        low = kCLCMin;
        high = kCLCMax;
    } else if (edit == edtStartDelay_) {
        low = board_.StartDelayMin;
        high = board_.StartDelayMax;
    } else {
        low = kFreqMin;
        high = kFreqMax;
    }
}

void TOrvanSync_Form::NumberChanged(QLineEdit* edit)
{
    const bool signAllowed = edit == edCLC_ || edit == edtStartDelay_;
    const double v = Typed(edit, signAllowed);
    double low = 0, high = 0;
    Limits(edit, low, high);
    QPalette p = edit->palette();
    p.setColor(QPalette::Text, v < low || v > high ? Qt::red : Qt::black);
    edit->setPalette(p);
    if (edit == edCLC_)
        work_.SyncInCLCValue = v;
    else if (edit == edtStartDelay_) {
        work_.SyncInStartDelayValue = v;
        Rule10ContOut();
    } else if (edit == edSyncOutFreq_)
        work_.SyncOutFreqValue = v;
    else
        work_.AUXOutFreqValue = v;
}

void TOrvanSync_Form::FrequencyLeft(QLineEdit* edit)
{
    const double typed = Typed(edit, false);
    const double v = std::round(std::clamp(typed, kFreqMin, kFreqMax));
    edit->setText(Number(v));
    QPalette p = edit->palette();
    p.setColor(QPalette::Text, (typed < kFreqMin || typed > kFreqMax) && typed != 0 ? Qt::red : Qt::black);
    edit->setPalette(p);
    (edit == edSyncOutFreq_ ? work_.SyncOutFreqValue : work_.AUXOutFreqValue) = v;
}

bool TOrvanSync_Form::eventFilter(QObject* watched, QEvent* event)
{
    auto* edit = qobject_cast<QLineEdit*>(watched);
    if (!edit)
        return QDialog::eventFilter(watched, event);
    if (event->type() == QEvent::FocusOut && (edit == edSyncOutFreq_ || edit == edAUXOutFreq_)) {
        FrequencyLeft(edit);
        return false;
    }
    if (event->type() != QEvent::KeyPress)
        return false;
    QChar c;
    const EditKey verdict = FilterEditKey(*edit, *static_cast<QKeyEvent*>(event), c);
    if (verdict != EditKey::Check)
        return verdict == EditKey::Swallow;
    if (c.isDigit())
        return false;
    const QString sep = QLocale().decimalPoint();
    if (c == '.' || c == ',') {
        if (AfterTyping(edit, sep.at(0)).count(sep) == 1) {
            edit->insert(sep);
            NumberChanged(edit);
        }
        return true;
    }
    if ((c == '+' || c == '-') && (edit == edCLC_ || edit == edtStartDelay_)) {
        // A sign only at the start, and once.
        const QString after = AfterTyping(edit, c);
        return !(after.at(0) == c && after.count('+') + after.count('-') == 1);
    }
    return true;
}

void TOrvanSync_Form::AutosetupSlaves()
{
    const TOrvanSyncOptions saved = board_.SyncOptions;
    board_.SyncOptions = work_;
    std::vector<TOrvanSyncOptions> slavesSaved;
    for (TBoard* s : slaves_)
        slavesSaved.push_back(s->SyncOptions);
    TSEUSyncSettings dialog(board_, slaves_, this);
    if (TDaqFrame::RunDialog(dialog) == QDialog::Accepted) {
        for (TBoard* s : slaves_)
            ValidateSyncOptions(*s);
    } else {
        for (size_t i = 0; i < slaves_.size(); ++i)
            slaves_[i]->SyncOptions = slavesSaved[i];
    }
    board_.SyncOptions = saved;
    Rule11SEUMaster();
}

void TOrvanSync_Form::done(int result)
{
    if (result == QDialog::Accepted) {
        board_.SyncOptions = work_;
        ValidateSyncOptions(board_);
    } else {
        for (size_t i = 0; i < slaves_.size(); ++i)
            slaves_[i]->SyncOptions = savedSlaves_[i];
    }
    QDialog::done(result);
}

}  // namespace orvan
