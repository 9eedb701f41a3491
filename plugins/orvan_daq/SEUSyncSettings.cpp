/*
 * Builds a dialog with one row per slave board: a label and a combo of the sync inputs that board
 * can take, preselected to what fits the master's settings. The choices go straight into the
 * slaves' SyncOptions, starting in the constructor, so the boards already differ while the dialog
 * is open. Copies taken beforehand are put back when the dialog ends in anything but acceptance.
 * The member vectors share one index, the row number, which each combo also carries in its object
 * name.
 */
#include "SEUSyncSettings.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>

#include "DaqFrame.h"
#include "SyncOptions.h"
#include "platform/vcl/kit.h"

namespace orvan {

namespace {

QString ChassisText(const TBoard& b)
{
    return "Chassis " + QString::number(b.ChassisId) + "(" + QString::fromStdString(b.EnclosureName) + ")";
}

QLabel* PlainLabel(QWidget* parent, const char* name, QPoint at, const QString& text)
{
    auto* l = new QLabel(parent);
    l->setObjectName(name);
    // Plain text shows an enclosure name literally even if it contains characters that Qt would
    // read as markup.
    l->setTextFormat(Qt::PlainText);
    l->setText(text);
    l->move(at);
    l->adjustSize();
    return l;
}

void Colour(QLabel* label, bool red)
{
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, red ? Qt::red : Qt::black);
    label->setPalette(p);
}

}  // namespace

TSEUSyncSettings::TSEUSyncSettings(const TBoard& master, std::vector<TBoard*> slaves, QWidget* parent)
    : QDialog(parent), slaves_(std::move(slaves))
{
    setObjectName("SEUSyncSettings");
    setWindowTitle("Slave Enclosure Settings");
    setFixedSize(431, 324);
    SetupLook(*this);

    PlainLabel(this, "lblMaster", {20, 10}, ChassisText(master));
    PlainLabel(this, "lblSyncInCaption", {20, 30}, "Synchronization Input");
    PlainLabel(this, "lblMasterSyncIn", {190, 30}, QString::fromStdString(master.SyncOptions.SyncInSignal));
    PlainLabel(this, "lblSyncOutCaption", {20, 48}, "Synchronization Output");
    PlainLabel(this, "lblMasterSyncOut", {190, 48}, QString::fromStdString(master.SyncOptions.SyncOutSignal));

    auto* scroll = platform::vcl::Make<QScrollArea>(this, "ScrollBox", QRect(0, 70, 431, 210));
    auto* rows = new QWidget;
    rows->setObjectName("Rows");
    for (size_t n = 0; n < slaves_.size(); ++n) {
        TBoard& slave = *slaves_[n];
        // Copied before this loop writes the preselected input into the slave; done() could not
        // restore the old settings otherwise.
        saved_.push_back(slave.SyncOptions);
        const int top = 25 * static_cast<int>(n);
        QLabel* label = PlainLabel(rows, "lblChassis", {20, top + 27}, ChassisText(slave));
        label->setObjectName("Lbl" + QString::number(n));
        auto* combo = platform::vcl::Make<QComboBox>(rows, "", QRect(190, top + 25, 145, 21));
        combo->setObjectName("Cmb" + QString::number(n));
        combo->setAccessibleName(ChassisText(slave));
        TStringList list;
        SyncInChoices(slave, list);
        TOrvanSyncOptions proposal = slave.SyncOptions;
        // Works on a copy. When nothing fits, the copy keeps the slave's own input and the row's
        // label turns red.
        const bool found = FollowSyncSource(slave, proposal, master.SyncOptions);
        // Row 0, "System", stays selected when the proposal is not among the choices.
        int select = 0;
        for (size_t i = 0; i < list.size(); ++i) {
            combo->addItem(QString::fromStdString(list[i]));
            if (list[i] == proposal.SyncInSignal)
                select = static_cast<int>(i);
        }
        combo->setCurrentIndex(list.empty() ? -1 : select);
        // Stores the selection at once, so pressing OK without touching a combo still applies it.
        if (!list.empty())
            slave.SyncOptions.SyncInSignal = list[static_cast<size_t>(select)];
        proposals_.push_back(proposal.SyncInSignal);
        labels_.push_back(label);
        Colour(label, !found);
        // Connected last: filling the combo changes its text too, and Chosen would then index
        // proposals_ and labels_ before this row has its entries.
        connect(combo, &QComboBox::currentTextChanged, this, [this, combo] { Chosen(combo); });
    }
    rows->resize(410, 25 * static_cast<int>(slaves_.size()) + 30);
    scroll->setWidget(rows);

    auto* ok = platform::vcl::Make<QPushButton>(this, "btnOK", QRect(256, 290, 75, 25));
    ok->setText("OK");
    auto* cancel = platform::vcl::Make<QPushButton>(this, "btnCancel", QRect(344, 290, 75, 25));
    cancel->setText("Cancel");
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TSEUSyncSettings::Chosen(QComboBox* combo)
{
    // The row is the number in the combo's name.
    bool ok = false;
    // Skips the three letters of the prefix: "Cmb12" gives 12.
    const int n = combo->objectName().mid(3).toInt(&ok);
    if (!ok || n < 0 || n >= static_cast<int>(slaves_.size()))
        return;
    const std::string text = combo->currentText().toStdString();
    slaves_[size_t(n)]->SyncOptions.SyncInSignal = text;
    // Black means that the choice equals the proposal, so a label goes black again when the user
    // returns to it.
    Colour(labels_[size_t(n)], text != proposals_[size_t(n)]);
}

void TSEUSyncSettings::done(int result)
{
    // Cancel, Escape and closing the window all end here with a rejected result; the whole record
    // is restored, not just the sync input.
    if (result != QDialog::Accepted)
        for (size_t i = 0; i < slaves_.size(); ++i)
            slaves_[i]->SyncOptions = saved_[i];
    QDialog::done(result);
}

}  // namespace orvan
