/*
 * Sorts the used boards into groups with the same largest rate and lets the user pick one rate
 * limit per group. The constructor builds the groups first, then lays out a combo and a board
 * table for each, stacked downwards. Nothing is written to the boards until done() runs with
 * Accepted, which reads each combo and stores its rate in the boards of that group. The groups
 * keep plain pointers to the boards, so the boards must outlive the dialog.
 */
#include "Orvan_SRLimits_Form.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>

#include <algorithm>
#include <cmath>

#include "DaqFrame.h"
#include "OrvanBoard.h"
#include "OrvanChassis.h"
#include "platform/vcl/kit.h"

namespace orvan {

namespace {

// The tolerance is relative above 1 and a fixed 1e-9 below it: at 200000 two rates may differ by
// 0.0002 and still match.
bool SameRate(double a, double b) { return std::fabs(a - b) <= 1e-9 * std::max({1.0, std::fabs(a), std::fabs(b)}); }

// done() converts this text back to a number, so it keeps 15 digits, enough for SameRate to match
// the original rate.
QString RateText(double rate) { return QString::number(rate, 'g', 15); }

// A limit of zero or less counts as not set, and the board's largest rate stands in for it.
double LimitOf(const TBoard& b) { return b.SampleRates.Limit > 0 ? b.SampleRates.Limit : b.SampleRates.ProgMax; }

}  // namespace

TOrvan_SRLimits_Form::TOrvan_SRLimits_Form(TBoards& boards, QWidget* parent) : QDialog(parent)
{
    setObjectName("Orvan_SRLimits_Form");
    setWindowTitle("Samplingrate Limits");
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    SetupLook(*this);
    for (int i = 0; i < boards.UsedCount(); ++i) {
        TBoard* b = boards.UsedBoard(i);
        auto it = std::find_if(groups_.begin(), groups_.end(),
                               [&](const Group& g) { return SameRate(g.Max, b->SampleRates.ProgMax); });
        if (it == groups_.end()) {
            groups_.push_back(Group{b->SampleRates.ProgMax, {}, nullptr});
            // push_back may move the vector's storage, so the iterator has to be taken again
            // before it is used below.
            it = groups_.end() - 1;
        }
        it->Boards.push_back(b);
    }
    int y = 20;
    int n = 0;
    for (Group& g : groups_) {
        auto* caption = new QLabel("Limit to Samplingrate:", this);
        caption->setObjectName("lblLimit" + QString::number(n));
        caption->move(20, y);
        caption->adjustSize();
        g.Combo = platform::vcl::Make<QComboBox>(this, "", QRect(160, y, 70, 21));
        g.Combo->setObjectName("cbbLimit" + QString::number(n));
        g.Combo->setAccessibleName("Limit to Samplingrate");
        caption->setBuddy(g.Combo);
        auto* hz = new QLabel("Hz", this);
        hz->move(160 + 70 + 10, y);
        hz->adjustSize();
        // The group's rates up to its largest one, then the largest itself.
        std::vector<double> rates;
        // Keeps the order of arrival and drops duplicates. With a largest rate of 200, the rates
        // 100, 200, 200, 500 give 100, 200.
        auto add = [&](double r) {
            if (r <= g.Max || SameRate(r, g.Max))
                if (std::none_of(rates.begin(), rates.end(), [&](double x) { return SameRate(x, r); }))
                    rates.push_back(r);
        };
        for (TBoard* b : g.Boards)
            for (double r : b->SampleRates.Rates)
                add(r);
        // Runs after the boards' own rates, so a largest rate missing from them lands at the end.
        // It also gives a group whose boards list no rates one entry to choose.
        for (TBoard* b : g.Boards)
            add(b->SampleRates.ProgMax);
        int selected = -1;
        for (size_t i = 0; i < rates.size(); ++i)
            g.Combo->addItem(RateText(rates[i]), rates[i]);
        // When boards of one group hold different limits, the last board with a listed limit
        // decides the selection.
        for (TBoard* b : g.Boards)
            for (size_t i = 0; i < rates.size(); ++i)
                if (SameRate(rates[i], LimitOf(*b)))
                    selected = static_cast<int>(i);
        // A limit that matches no listed rate falls back to the last entry.
        g.Combo->setCurrentIndex(selected >= 0 ? selected : g.Combo->count() - 1);

        const int gridTop = y + g.Combo->height() + 5;
        const int gridHeight = 25 * (static_cast<int>(g.Boards.size()) + 1);
        auto* grid = platform::vcl::Make<QTableWidget>(this, "", QRect(20, gridTop, 340, gridHeight));
        grid->setObjectName("grdBoards" + QString::number(n));
        grid->setAccessibleName("Boards limited to " + RateText(g.Max) + " Hz");
        grid->setColumnCount(3);
        grid->setRowCount(static_cast<int>(g.Boards.size()));
        grid->setHorizontalHeaderLabels({"Chassis", "Slot", "Boardname"});
        grid->setColumnWidth(0, 150);
        grid->setColumnWidth(1, 30);
        grid->setColumnWidth(2, 150);
        grid->verticalHeader()->hide();
        grid->verticalHeader()->setDefaultSectionSize(18);
        grid->setFrameShape(QFrame::NoFrame);
        grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
        grid->setSelectionBehavior(QAbstractItemView::SelectRows);
        for (size_t r = 0; r < g.Boards.size(); ++r) {
            const TBoard& b = *g.Boards[r];
            grid->setItem(int(r), 0, new QTableWidgetItem(QString::fromStdString(b.EnclosureName)));
            grid->setItem(int(r), 1, new QTableWidgetItem(QString::number(b.SlotNo)));
            grid->setItem(int(r), 2, new QTableWidgetItem(QString::fromStdString(b.BoardName)));
        }
        // The 25 pixels are the 5 between combo and table plus 20 before the next group.
        y += gridHeight + g.Combo->height() + 25;
        ++n;
    }
    auto* ok = platform::vcl::Make<QPushButton>(this, "btnOK", QRect(340, y, 75, 25));
    ok->setText("OK");
    ok->setDefault(true);
    auto* cancel = platform::vcl::Make<QPushButton>(this, "btnCancel", QRect(425, y, 75, 25));
    cancel->setText("Cancel");
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    setFixedSize(515, std::max(347, y + 30 + 25));
}

// OK and Cancel both end here. The limits are stored before the base call, so they are in place
// when the dialog reports that it has finished.
void TOrvan_SRLimits_Form::done(int result)
{
    if (result == QDialog::Accepted)
        for (const Group& g : groups_) {
            bool ok = false;
            // An empty or unreadable text clears ok, and the boards of that group keep their old
            // limits.
            const double limit = g.Combo->currentText().toDouble(&ok);
            // A limit above the group's largest rate is refused.
            if (!ok || (limit > g.Max && !SameRate(limit, g.Max)))
                continue;
            for (TBoard* b : g.Boards)
                b->SampleRates.Limit = limit;
        }
    QDialog::done(result);
}

}  // namespace orvan
