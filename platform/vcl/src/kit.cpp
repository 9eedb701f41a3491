/*
 * Draws and scrolls a grid whose cells callbacks paint and name, shows it to assistive tools as a
 * table, and adds colour, font, cursor, button and dialog helpers. Grid setters change rows or
 * columns and then refresh the scroll range or repaint; CellRect turns that state into pixels for
 * painting, hit testing, the editor and the accessible cells. Keys and clicks end in SetRow, which
 * reports a changed row through OnSelectCell. The dialog functions ask an installed handler first
 * and open a Qt dialog only without one, which lets the recorders answer instead.
 */
#include "platform/vcl/kit.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QColorDialog>
#include <QFileDialog>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>

#include <algorithm>
#include <map>
#include <numeric>

namespace platform::vcl {

// Red sits in bits 16 to 23, green in 8 to 15 and blue in 0 to 7: 0x8090A7 gives 128, 144, 167.
// The top byte is ignored.
QColor Rgb(uint32_t rgb) { return QColor(int((rgb >> 16) & 0xFF), int((rgb >> 8) & 0xFF), int(rgb & 0xFF)); }

// Queues the message and returns at once, so true means posted, not handled. The handle is a
// QWidget pointer held as an integer and must belong to a live widget; zero is refused.
bool PostWindowMessage(intptr_t window, uint32_t message, intptr_t wParam, intptr_t lParam)
{
    if (window == 0)
        return false;
    // Qt's event queue takes ownership of the event and deletes it after delivery, so it has to
    // come from new.
    QCoreApplication::postEvent(reinterpret_cast<QWidget*>(window), new WindowMessageEvent(message, wParam, lParam));
    return true;
}

QFont PixelFont(const QString& family, int pixels, bool bold)
{
    QFont font(family);
    // QFont rejects pixel sizes of zero or less, so a size computed too small becomes 1.
    font.setPixelSize(std::max(1, pixels));
    font.setBold(bold);
    return font;
}

// ---- DrawGrid for assistive tools ---------------------------------------------

namespace {

class GridAccessible;

// One cell: named by the grid's OnCellText, placed where it is drawn.
class GridCellAccessible final : public QAccessibleInterface, public QAccessibleTableCellInterface {
public:
    GridCellAccessible(DrawGrid* grid, int col, int row) : grid_(grid), col_(col), row_(row) {}

    // Rows and columns may be removed while a tool still holds this cell, so the position is
    // checked against the grid's present counts on each call.
    bool isValid() const override { return grid_ && row_ < grid_->RowCount() && col_ < grid_->ColCount(); }
    QObject* object() const override { return nullptr; }
    QAccessibleInterface* parent() const override { return grid_ ? QAccessible::queryAccessibleInterface(grid_) : nullptr; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text t) const override
    {
        if (!isValid() || t != QAccessible::Name || !grid_->OnCellText)
            return QString();
        return grid_->OnCellText(col_, row_);
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override
    {
        if (!isValid())
            return QRect();
        // CellRect answers in viewport coordinates, while accessibility works in screen
        // coordinates. GridAccessible::childAt maps the opposite way.
        const QRect cell = grid_->CellRect(col_, row_);
        return QRect(grid_->viewport()->mapToGlobal(cell.topLeft()), cell.size());
    }
    QAccessible::Role role() const override { return QAccessible::Cell; }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        if (!isValid())
            return s;
        const QRect cell = grid_->CellRect(col_, row_);
        // A cell shows only while its grid does (a hidden page's grid keeps
        // its geometry) and where it lies in the grid's view.
        s.invisible = !grid_->isVisible() || cell.width() <= 0 || !grid_->viewport()->rect().intersects(cell);
        s.offscreen = s.invisible;
        s.selectable = true;
        // Selection is by whole row, so each cell of the selected row reports itself selected.
        s.selected = grid_->Row() == row_;
        return s;
    }
    void* interface_cast(QAccessible::InterfaceType type) override
    {
        // The cast matters: with two base classes the table cell part lies at another address than
        // this, and a void pointer would lose the difference.
        return type == QAccessible::TableCellInterface ? static_cast<QAccessibleTableCellInterface*>(this) : nullptr;
    }

    // QAccessibleTableCellInterface
    bool isSelected() const override { return grid_ && grid_->Row() == row_; }
    QList<QAccessibleInterface*> columnHeaderCells() const override;
    QList<QAccessibleInterface*> rowHeaderCells() const override { return {}; }
    int columnIndex() const override { return col_; }
    int rowIndex() const override { return row_; }
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    QAccessibleInterface* table() const override { return parent(); }

private:
    // Turns null when the grid is destroyed, which the methods test before they use it.
    QPointer<DrawGrid> grid_;
    int col_, row_;
};

// The grid: a table whose children are its cells, row by row.
class GridAccessible final : public QAccessibleWidget, public QAccessibleTableInterface {
public:
    explicit GridAccessible(DrawGrid* grid) : QAccessibleWidget(grid, QAccessible::Table) {}
    // Cells have no QObject whose end would release them, so the table deletes them itself. It
    // works from the stored ids alone and asks the grid nothing.
    ~GridAccessible() override
    {
        for (const auto& [key, id] : cells_)
            QAccessible::deleteAccessibleInterface(id);
    }

    DrawGrid* Grid() const { return static_cast<DrawGrid*>(widget()); }
    // Makes a cell's interface on first request and returns the same one afterwards, so tools see
    // a stable identity. Positions outside the grid give null and are not stored.
    QAccessibleInterface* Cell(int col, int row) const
    {
        DrawGrid* g = Grid();
        if (col < 0 || row < 0 || col >= g->ColCount() || row >= g->RowCount())
            return nullptr;
        const auto found = cells_.find({row, col});
        if (found != cells_.end())
            return QAccessible::accessibleInterface(found->second);
        auto* cell = new GridCellAccessible(g, col, row);
        // Registration hands the interface to Qt's accessibility cache and yields the id by which
        // it is found again and deleted.
        cells_[{row, col}] = QAccessible::registerAccessibleInterface(cell);
        return cell;
    }

    int childCount() const override { return Grid()->RowCount() * Grid()->ColCount(); }
    QAccessibleInterface* child(int index) const override
    {
        const int cols = Grid()->ColCount();
        // Children are numbered row by row: with 3 columns, index 7 is column 1, row 2, and
        // indexOfChild computes 2 * 3 + 1 = 7 back. The test for cols also prevents a division by
        // zero.
        return cols > 0 && index >= 0 ? Cell(index % cols, index / cols) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        if (const auto* cell = dynamic_cast<const GridCellAccessible*>(child))
            return cell->rowIndex() * Grid()->ColCount() + cell->columnIndex();
        return -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override
    {
        int col = -1, row = -1;
        const QPoint at = Grid()->viewport()->mapFromGlobal(QPoint(x, y));
        return Grid()->MouseToCell(at, col, row) ? Cell(col, row) : nullptr;
    }
    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TableInterface)
            return static_cast<QAccessibleTableInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    // QAccessibleTableInterface
    QAccessibleInterface* caption() const override { return nullptr; }
    QAccessibleInterface* summary() const override { return nullptr; }
    // Qt passes the row first, Cell takes the column first.
    QAccessibleInterface* cellAt(int row, int column) const override { return Cell(column, row); }
    int selectedCellCount() const override { return Grid()->Row() >= 0 ? Grid()->ColCount() : 0; }
    QList<QAccessibleInterface*> selectedCells() const override
    {
        QList<QAccessibleInterface*> cells;
        for (int c = 0; Grid()->Row() >= 0 && c < Grid()->ColCount(); ++c)
            cells.append(Cell(c, Grid()->Row()));
        return cells;
    }
    QString columnDescription(int column) const override
    {
        // Row 0 serves as the header, here and in columnHeaderCells, so its text describes the
        // column.
        return Grid()->OnCellText && Grid()->RowCount() > 0 ? Grid()->OnCellText(column, 0) : QString();
    }
    QString rowDescription(int) const override { return QString(); }
    int columnCount() const override { return Grid()->ColCount(); }
    int rowCount() const override { return Grid()->RowCount(); }
    int selectedColumnCount() const override { return 0; }
    int selectedRowCount() const override { return Grid()->Row() >= 0 ? 1 : 0; }
    QList<int> selectedColumns() const override { return {}; }
    QList<int> selectedRows() const override
    {
        return Grid()->Row() >= 0 ? QList<int>{Grid()->Row()} : QList<int>{};
    }
    bool isColumnSelected(int) const override { return false; }
    bool isRowSelected(int row) const override { return Grid()->Row() == row; }
    bool selectRow(int row) override
    {
        // Takes the same path as a click, so OnSelectCell hears of a row chosen by an assistive
        // tool too.
        Grid()->SetRow(row);
        return true;
    }
    bool selectColumn(int) override { return false; }
    bool unselectRow(int) override { return false; }
    bool unselectColumn(int) override { return false; }
    void modelChange(QAccessibleTableModelChangeEvent*) override {}

private:
    // Ids of the cells made so far, keyed by row, then column. Mutable because the const Cell
    // fills it on demand; entries of removed rows stay until the table goes.
    mutable std::map<std::pair<int, int>, QAccessible::Id> cells_;
};

// Defined after GridAccessible because it calls that class's Cell. A cell in row 0 is itself a
// header and has none above it.
QList<QAccessibleInterface*> GridCellAccessible::columnHeaderCells() const
{
    auto* table = grid_ ? dynamic_cast<GridAccessible*>(QAccessible::queryAccessibleInterface(grid_)) : nullptr;
    if (!table || row_ == 0)
        return {};
    return {table->Cell(col_, 0)};
}

// Grids made and not yet destroyed (on the GUI thread only).
int liveGrids = 0;

QAccessibleInterface* GridFactory(const QString&, QObject* object)
{
    if (auto* grid = dynamic_cast<DrawGrid*>(object))
        return new GridAccessible(grid);
    // Null tells Qt that this factory does not serve the object, so it can try others.
    return nullptr;
}

}  // namespace

// ---- DrawGrid ----------------------------------------------------------------

namespace {

// Ends its grid's edit on Return and drops it on Escape.
class GridEditor final : public QLineEdit {
public:
    GridEditor(QWidget* parent, std::function<void()> done, std::function<void()> cancel)
        : QLineEdit(parent), done_(std::move(done)), cancel_(std::move(cancel))
    {
    }

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            // Returning without the base class keeps the key from QLineEdit. The event stays
            // accepted, so it does not travel on to the grid either.
            done_();
            return;
        }
        if (event->key() == Qt::Key_Escape) {
            cancel_();
            return;
        }
        QLineEdit::keyPressEvent(event);
    }

private:
    std::function<void()> done_, cancel_;
};

}  // namespace

DrawGrid::DrawGrid(QWidget* parent) : QAbstractScrollArea(parent)
{
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setFrameShape(QFrame::NoFrame);
    // The factory lives as long as a grid does: a plug-in that made the
    // grids may be unloaded later, and Qt must not call into it then.
    if (liveGrids++ == 0)
        QAccessible::installFactory(GridFactory);
}

// The last grid to go takes the factory with it; a grid made later installs it again.
DrawGrid::~DrawGrid()
{
    if (--liveGrids == 0)
        QAccessible::removeFactory(GridFactory);
}

void DrawGrid::SetColCount(int count)
{
    // Existing weights stay as they are and added columns get weight 1. A negative count is taken
    // as 0.
    colWeights_.resize(static_cast<size_t>(std::max(0, count)), 1);
    viewport()->update();
}

void DrawGrid::SetRowCount(int count)
{
    // Rows that remain keep their own heights; only added ones get the default height.
    rowHeights_.resize(static_cast<size_t>(std::max(0, count)), defaultRowHeight_);
    if (row_ >= RowCount())
        row_ = -1;
    UpdateScroll();
}

void DrawGrid::SetColWeights(std::vector<int> weights)
{
    colWeights_ = std::move(weights);
    viewport()->update();
}

void DrawGrid::SetColWidths(std::vector<int> pixels)
{
    // CellRect uses these widths only while there is one for each weight; with any other number of
    // entries the columns are shared out by weight.
    colWidths_ = std::move(pixels);
    viewport()->update();
}

void DrawGrid::SetDefaultRowHeight(int height)
{
    defaultRowHeight_ = std::max(1, height);
    // Overwrites heights given through SetRowHeight too, so the default has to be set before
    // single rows are adjusted.
    std::fill(rowHeights_.begin(), rowHeights_.end(), defaultRowHeight_);
    UpdateScroll();
}

int DrawGrid::RowHeight(int row) const
{
    return row >= 0 && row < RowCount() ? rowHeights_[static_cast<size_t>(row)] : 0;
}

void DrawGrid::SetRowHeight(int row, int height)
{
    if (row < 0 || row >= RowCount())
        return;
    // A height of 0 hides the row from clicks, as an empty rectangle contains no point.
    rowHeights_[static_cast<size_t>(row)] = std::max(0, height);
    UpdateScroll();
}

// Distance from the top of row 0 as if nothing were scrolled. The clamp lets callers pass
// RowCount() to get the height of all rows together.
int DrawGrid::RowTop(int row) const
{
    return std::accumulate(rowHeights_.begin(), rowHeights_.begin() + std::clamp(row, 0, RowCount()), 0);
}

void DrawGrid::SetFixedRows(int rows)
{
    fixedRows_ = std::max(0, rows);
    UpdateScroll();
}

// The scroll bar counts rows, not pixels: with 1 fixed row and a value of 5, the first row below
// the fixed one is row 6. When all rows are fixed, the result is RowCount(), one past the last
// row.
int DrawGrid::TopRow() const
{
    const int fixed = std::min(fixedRows_, RowCount());
    return std::clamp(fixed + verticalScrollBar()->value(), fixed, std::max(fixed, RowCount()));
}

// Moves as little as needed to bring the row into view. Fixed rows are left alone because they do
// not scroll.
void DrawGrid::ScrollToRow(int row)
{
    const int fixed = std::min(fixedRows_, RowCount());
    if (row < fixed || row >= RowCount())
        return;
    QScrollBar& bar = *verticalScrollBar();
    if (row < TopRow()) {
        bar.setValue(row - fixed);
        return;
    }
    // Down until the row's bottom is inside the viewport (or it is the top
    // row: a row taller than the viewport shows its start).
    const int height = viewport()->height();
    // With 10 rows of 20 pixels, 1 fixed and a height of 100, row 5 at value 0 ends at 20 + 120 -
    // 20 = 120, too low. At value 1 it ends at 20 + 120 - 40 = 100, so the loop stops there.
    int value = bar.value();
    while (value < bar.maximum() && fixed + value < row &&
           RowTop(fixed) + RowTop(row + 1) - RowTop(fixed + value) > height)
        ++value;
    bar.setValue(value);
}

// Gives the cell's place in viewport coordinates, also when it lies outside the view; a position
// outside the grid gives an empty rectangle.
QRect DrawGrid::CellRect(int col, int row) const
{
    if (col < 0 || col >= ColCount() || row < 0 || row >= RowCount())
        return {};
    const int fixed = std::min(fixedRows_, RowCount());
    const int first = TopRow();
    // With rows of 20 pixels, 1 fixed and row 6 on top, row 6 lands at 120 + 20 - 120 = 20, right
    // under the fixed row. Row 5 lands at 100 - 120 = -20 and ends at the upper edge, so scrolled
    // rows never cover the fixed ones.
    int top = RowTop(row);
    if (row >= first)
        top += RowTop(fixed) - RowTop(first);  // below the fixed rows
    else if (row >= fixed)
        top -= RowTop(first);  // scrolled past: above the viewport
    if (colWidths_.size() == colWeights_.size()) {
        const int left = std::accumulate(colWidths_.begin(), colWidths_.begin() + col, 0);
        return QRect(left, top, std::max(0, colWidths_[static_cast<size_t>(col)]), RowHeight(row));
    }
    // At least 1, so that weights which are all 0 do not divide by zero.
    const int total = std::max(1, std::accumulate(colWeights_.begin(), colWeights_.end(), 0));
    const int width = viewport()->width();
    const int before = std::accumulate(colWeights_.begin(), colWeights_.begin() + col, 0);
    // Both edges come from running sums, not from a rounded width, so neighbours meet without
    // gaps. Three equal weights over 100 pixels give edges 0, 33, 66 and 100, and the last column
    // gets the spare pixel.
    const int left = width * before / total, right = width * (before + colWeights_[static_cast<size_t>(col)]) / total;
    return QRect(left, top, right - left, RowHeight(row));
}

// Asks CellRect about each cell in turn, so a hit agrees with what is painted. A miss returns
// false and sets both outputs to -1.
bool DrawGrid::MouseToCell(QPoint point, int& col, int& row) const
{
    for (int r = 0; r < RowCount(); ++r)
        for (int c = 0; c < ColCount(); ++c)
            if (CellRect(c, r).contains(point)) {
                col = c;
                row = r;
                return true;
            }
    col = row = -1;
    return false;
}

void DrawGrid::SetRow(int row)
{
    // Any row outside the grid means no selection, held as -1.
    const int next = row >= 0 && row < RowCount() ? row : -1;
    const bool changed = next != row_;
    // Stored before the callback, which therefore reads the new row from Row(). If it selects the
    // same row again, nothing has changed and the calls end.
    row_ = next;
    viewport()->update();
    if (changed && OnSelectCell)
        OnSelectCell(row_);
}

// One editor serves all cells: it is made at first use and afterwards moved and refilled. Text
// typed in an edit still open is replaced without reaching OnEditDone.
void DrawGrid::ShowEditor(int col, int row, const QString& text)
{
    if (!editor_)
        editor_ = new GridEditor(
            viewport(),
            [this] {
                // Position and text are copied first because HideEditor resets the position.
                // Hiding comes before OnEditDone so that the callback can open the editor on
                // another cell and have it stay open.
                const int c = editCol_, r = editRow_;
                const QString value = editor_->text();
                HideEditor();
                if (OnEditDone)
                    OnEditDone(c, r, value);
            },
            [this] { HideEditor(); });
    editCol_ = col;
    editRow_ = row;
    editor_->setGeometry(CellRect(col, row));
    editor_->setText(text);
    editor_->show();
    editor_->setFocus();
}

// Ends an edit without reporting it; also valid before an editor was ever made.
void DrawGrid::HideEditor()
{
    if (editor_)
        editor_->hide();
    editCol_ = editRow_ = -1;
}

void DrawGrid::paintEvent(QPaintEvent*)
{
    QPainter painter(viewport());
    for (int r = 0; r < RowCount(); ++r)
        for (int c = 0; c < ColCount(); ++c) {
            const QRect rect = CellRect(c, r);
            if (!rect.intersects(viewport()->rect()))
                continue;
            if (OnDrawCell) {
                // Pen, font or clipping that the callback sets for one cell must not carry over to
                // the next.
                painter.save();
                OnDrawCell(painter, c, r, rect);
                painter.restore();
            }
        }
}

void DrawGrid::mousePressEvent(QMouseEvent* event)
{
    int col = -1, row = -1;
    // A press beside the cells keeps the selection. A press on a fixed row selects it, which
    // NavigateKey never does.
    if (MouseToCell(event->position().toPoint(), col, row))
        SetRow(row);
    QAbstractScrollArea::mousePressEvent(event);
}

void DrawGrid::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    // The number of rows that fit depends on the viewport's height, so the scroll range has to be
    // worked out anew. The repaint it asks for also covers columns shared out by width.
    UpdateScroll();
}

// Repaints everything instead of shifting pixels, since the fixed rows stay in place while the
// others move. An open editor is a child widget and has to follow its cell.
void DrawGrid::scrollContentsBy(int, int)
{
    if (editor_ && editor_->isVisible())
        editor_->setGeometry(CellRect(editCol_, editRow_));
    viewport()->update();
}

// Has to run after any change to heights, row count, fixed rows or viewport height, because TopRow
// and CellRect depend on the bar's range and value.
void DrawGrid::UpdateScroll()
{
    // Whole rows: the fewest rows to scroll past so that the last one is
    // shown whole below the fixed rows.
    const int fixed = std::min(fixedRows_, RowCount());
    const int room = viewport()->height() - RowTop(fixed);
    const int total = RowTop(RowCount());
    // With 10 rows of 20 pixels, 1 fixed and a height of 100, room is 80. Rows are passed until
    // 200 - RowTop(6) = 80 fits, so past is 5. The last row is never passed, even when it is
    // taller than the room.
    int past = 0;
    while (fixed + past < RowCount() - 1 && total - RowTop(fixed + past) > room)
        ++past;
    // Counts the whole rows visible at the lowest position, 4 in that example. That is the page
    // step, and NavigateKey uses it for its paging keys.
    int shown = 0;
    for (int r = fixed + past, used = 0; r < RowCount() && used + RowHeight(r) <= room; ++r, ++shown)
        used += RowHeight(r);
    QScrollBar& bar = *verticalScrollBar();
    bar.setSingleStep(1);
    bar.setPageStep(std::max(1, shown));
    // Qt pulls the bar's value into the new range, so a grid that lost rows does not stay scrolled
    // beyond its end.
    bar.setRange(0, past);
    viewport()->update();
}

// Moves the selection among the rows below the fixed ones and scrolls it into view. False means
// the key was not used: it is another key, or there are no such rows.
bool DrawGrid::NavigateKey(int key)
{
    const int fixed = std::min(fixedRows_, RowCount());
    if (RowCount() <= fixed)
        return false;
    const int page = std::max(1, verticalScrollBar()->pageStep());
    // Without a selection there, counting starts just above the first visible row, so Down picks
    // that row: with row 6 on top, current is 5 and next is 6.
    const int current = row_ >= fixed ? row_ : TopRow() - 1;
    int next = -1;
    switch (key) {
    case Qt::Key_Up:
        next = current - 1;
        break;
    case Qt::Key_Down:
        next = current + 1;
        break;
    case Qt::Key_PageUp:
        next = current - page;
        break;
    case Qt::Key_PageDown:
        next = current + page;
        break;
    case Qt::Key_Home:
        next = fixed;
        break;
    case Qt::Key_End:
        next = RowCount() - 1;
        break;
    default:
        return false;
    }
    // Steps beyond an end stop at it: from row 7 of 10 with a page of 4, PageDown aims at 11 and
    // lands on 9. The key still counts as used, so the base class does not scroll.
    next = std::clamp(next, fixed, RowCount() - 1);
    SetRow(next);
    ScrollToRow(next);
    return true;
}

void DrawGrid::keyPressEvent(QKeyEvent* event)
{
    if (NavigateKey(event->key()))
        event->accept();
    else
        QAbstractScrollArea::keyPressEvent(event);
}

// ---- cursor and dialogs --------------------------------------------------------

HourGlass::HourGlass()
{
    // Qt keeps override cursors on a stack, so nested objects each add one and take it off again.
    // Without a GUI application there is no cursor to change.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
}

HourGlass::~HourGlass()
{
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        QGuiApplication::restoreOverrideCursor();
}

namespace {
// Not owned: whoever installs a handler must take it out before it is destroyed.
FileDialogHandler* fileDialogHandler = nullptr;
ColorDialogHandler colorDialogHandler;
}  // namespace

// An installed handler decides alone, even without an application. Otherwise a cancelled dialog,
// which Qt reports as an invalid colour, and a missing QApplication both give no value.
std::optional<QColor> AskColor(const QColor& initial)
{
    if (colorDialogHandler)
        return colorDialogHandler(initial);
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return std::nullopt;
    const QColor chosen = QColorDialog::getColor(initial);
    return chosen.isValid() ? std::optional<QColor>(chosen) : std::nullopt;
}

ColorDialogHandler SetColorDialogHandler(ColorDialogHandler handler)
{
    // After the swap the parameter holds the former handler, which the caller can keep to restore
    // later. An empty handler brings Qt's dialog back.
    std::swap(colorDialogHandler, handler);
    return handler;
}

// Serves saving and opening alike, told apart by request.open. No value means the user cancelled
// or no QApplication exists to show a dialog.
std::optional<std::string> AskSaveFile(const SaveFileRequest& request)
{
    if (fileDialogHandler)
        return fileDialogHandler->AskSaveFile(request);
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return std::nullopt;
    // "CAN database|*.dbc" in Qt's form "CAN database (*.dbc)".
    QString filter = QString::fromStdString(request.filter);
    // The text before the first bar is the label and the rest the pattern; a filter without a bar
    // goes to Qt unchanged.
    const qsizetype bar = filter.indexOf('|');
    if (bar >= 0)
        filter = filter.left(bar) + " (" + filter.mid(bar + 1) + ")";
    QFileDialog dialog(QApplication::activeWindow(), QString::fromStdString(request.caption),
                       QString::fromStdString(request.folder), filter);
    dialog.setAcceptMode(request.open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    // Restricts the choice to a single file that exists; saving leaves this out so that a new name
    // can be typed.
    if (request.open)
        dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setDefaultSuffix(QString::fromStdString(request.defaultSuffix));
    // Qt's option is the negative of the request's flag, hence the inversion.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !request.confirmOverwrite);
    dialog.setOption(QFileDialog::ReadOnly, false);
    dialog.setSizeGripEnabled(true);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().front().toStdString();
}

FileDialogHandler* SetFileDialogHandler(FileDialogHandler* handler)
{
    FileDialogHandler* previous = fileDialogHandler;
    fileDialogHandler = handler;
    return previous;
}

std::optional<std::string> AskOpenFile(SaveFileRequest request)
{
    // Works on its own copy, so the caller's request is unchanged. Going through AskSaveFile means
    // one installed handler receives both kinds of request.
    request.open = true;
    return AskSaveFile(request);
}

// Installs itself for its lifetime and puts the former handler back at the end. Nested recorders
// must therefore end in reverse order, as local variables do.
FileDialogRecorder::FileDialogRecorder() : previous_(SetFileDialogHandler(this)) {}

FileDialogRecorder::~FileDialogRecorder() { SetFileDialogHandler(previous_); }

// Keeps the request, then hands out the queued answers, oldest first. With none left it answers as
// a cancelled dialog would.
std::optional<std::string> FileDialogRecorder::AskSaveFile(const SaveFileRequest& request)
{
    requests_.push_back(request);
    if (answers_.empty())
        return std::nullopt;
    std::optional<std::string> answer = answers_.front();
    answers_.erase(answers_.begin());
    return answer;
}

// ---- GlowButton ----------------------------------------------------------------

GlowButton::GlowButton(const QString& text, QWidget* parent) : QToolButton(parent)
{
    setText(text);
    setCheckable(true);
    // Among buttons of the same parent, checking one unchecks the others, as radio buttons do.
    setAutoExclusive(true);
    setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    // Equally specific rules are decided by order, so a checked button keeps its checked colours
    // while the mouse is over it. The disabled rule changes just the text colour.
    setStyleSheet("QToolButton { border: 1px solid #8090A7; border-radius: 3px;"
                  " background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #FDFDFD, stop:1 #DCE2EC); }"
                  "QToolButton:hover { background: qlineargradient(x1:0, y1:0, x2:0, y2:1,"
                  " stop:0 #FFF6D8, stop:1 #FFD98A); }"
                  "QToolButton:checked { background: qlineargradient(x1:0, y1:0, x2:0, y2:1,"
                  " stop:0 #FFD98A, stop:1 #FFB84D); }"
                  "QToolButton:disabled { color: #8C8C8C; }");
}

}  // namespace platform::vcl
