/*
 * Shows board rows as a read-only table in a short or an extended selection of columns, and
 * centres windows on their parents. setData drives the filling: header first, which sets the
 * column count, then the cells, then the sizes. Both fill steps take their columns from columnsOf,
 * which keeps labels and cells aligned.
 */
#include "SysViewDialog.h"

#include "ui_DialogSysOverview.h"

#include <QIcon>
#include <QTableWidgetItem>
#include <QWidget>

CSysViewDialog::CSysViewDialog(QWidget* parent) : QDialog(parent), ui(new Ui_DialogSysOverview)
{
    ui->setupUi(this);
    setWindowIcon(QIcon(":/icons/res/vantelis-logo.ico"));
    setWindowTitle("System Overview");
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    connect(ui->m_Btn_Close, &QPushButton::clicked, this, &CSysViewDialog::hdl_ButtonClose);
}

CSysViewDialog::~CSysViewDialog() { delete ui; }

const std::vector<int>& CSysViewDialog::columnsOf(bool extended)
{
    // These numbers are arguments for BoardInfoRow::column, and their order is the order on
    // screen. The extended view includes all four columns of the short one.
    static const std::vector<int> shortView{1, 7, 8, 17};
    // The revision before the version, the test result after its date and
    // temperature, for the base board and the connector panel alike.
    static const std::vector<int> extendedView{1, 6, 5, 7, 8, 9, 11, 12, 10, 16, 15, 17, 18, 19, 21, 22, 20};
    return extended ? extendedView : shortView;
}

void CSysViewDialog::setData(const std::vector<BoardInfoRow>* rows, bool extended)
{
    // Keeps the pointer, not a copy, so the rows must outlive their use here. Null or empty rows
    // leave the table as it was.
    m_rows = rows;
    m_extended = extended;
    if (!m_rows || m_rows->empty())
        return;
    fillHeader();
    fillRows();
    ui->m_Tbl_Report->resizeColumnsToContents();
    ui->m_Tbl_Report->resizeRowsToContents();
}

void CSysViewDialog::fillHeader()
{
    const std::vector<int>& columns = columnsOf(m_extended);
    ui->m_Tbl_Report->setColumnCount(static_cast<int>(columns.size()));
    QStringList labels;
    // The first row holds the column titles, not a board.
    for (const int column : columns)
        labels << QString::fromStdString(m_rows->front().column(column));
    ui->m_Tbl_Report->setHorizontalHeaderLabels(labels);
}

void CSysViewDialog::fillRows()
{
    // With titles alone there is nothing to fill, and the table's row count is not changed.
    if (m_rows->size() < 2)
        return;
    const std::vector<int>& columns = columnsOf(m_extended);
    ui->m_Tbl_Report->setRowCount(static_cast<int>(m_rows->size()) - 1);
    // Starts after the titles, so source row r goes to table row r - 1: four source rows make
    // three table rows.
    for (size_t r = 1; r < m_rows->size(); ++r) {
        for (size_t c = 0; c < columns.size(); ++c) {
            auto* cell = new QTableWidgetItem(QString::fromStdString((*m_rows)[r].column(columns[c])));
            cell->setFlags(cell->flags() & ~Qt::ItemIsEditable);
            // The table takes ownership of the cell.
            ui->m_Tbl_Report->setItem(static_cast<int>(r) - 1, static_cast<int>(c), cell);
        }
    }
}

void CSysViewDialog::hdl_ButtonClose() { close(); }

void CSysViewDialog::set_pos(int correction_h, int correction_w) { centreOnParent(this, correction_h, correction_w); }

void CSysViewDialog::centreOnParent(QWidget* widget, int correction_h, int correction_w)
{
    QWidget* parent = widget ? widget->parentWidget() : nullptr;
    if (!parent)
        return;
    // The corrections shrink the parent's area before centring. A parent at left 100, 800 wide,
    // with a widget 400 wide and no correction gives 100 + 400 / 2 = 300; a width correction of 20
    // moves it to 290.
    const QRect area = parent->geometry();
    widget->move(area.left() + (area.width() - correction_w - widget->width()) / 2,
                 area.top() + (area.height() - correction_h - widget->height()) / 2);
}

bool CSysViewDialog::set_pos(QWidget* widget, int vCorrection, int hCorrection)
{
    if (!widget || !widget->parentWidget())
        return false;
    // Moves the widget to the origin at its present size before the new position is worked out.
    widget->setGeometry(0, 0, widget->width(), widget->height());
    const QRect parent = widget->parentWidget()->geometry();
    // The own rectangle is (0, 0, width - 1, height - 1); C++ division
    // truncates toward zero.
    const int ownRight = widget->width() - 1;
    const int ownBottom = widget->height() - 1;
    // QRect's right edge is left + width - 1, and each half is truncated separately. Parent left
    // 100, width 800, widget width 400, correction 0: (100 + 899) / 2 - 399 / 2 = 499 - 199 = 300.
    const int x = (parent.left() + parent.right() - hCorrection) / 2 - (0 + ownRight) / 2;
    const int y = (parent.top() + parent.bottom() - vCorrection) / 2 - (0 + ownBottom) / 2;
    widget->move(x, y);
    return false;
}
