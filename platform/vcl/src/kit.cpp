#include "platform/vcl/kit.h"

#include <QApplication>
#include <QColorDialog>
#include <QFileDialog>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <numeric>

namespace platform::vcl {

QColor Rgb(uint32_t rgb) { return QColor(int((rgb >> 16) & 0xFF), int((rgb >> 8) & 0xFF), int(rgb & 0xFF)); }

QFont PixelFont(const QString& family, int pixels, bool bold)
{
    QFont font(family);
    font.setPixelSize(std::max(1, pixels));
    font.setBold(bold);
    return font;
}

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
}

DrawGrid::~DrawGrid() = default;

void DrawGrid::SetColCount(int count)
{
    colWeights_.resize(static_cast<size_t>(std::max(0, count)), 1);
    viewport()->update();
}

void DrawGrid::SetRowCount(int count)
{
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

void DrawGrid::SetDefaultRowHeight(int height)
{
    defaultRowHeight_ = std::max(1, height);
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
    rowHeights_[static_cast<size_t>(row)] = std::max(0, height);
    UpdateScroll();
}

int DrawGrid::RowTop(int row) const
{
    return std::accumulate(rowHeights_.begin(), rowHeights_.begin() + std::clamp(row, 0, RowCount()), 0);
}

QRect DrawGrid::CellRect(int col, int row) const
{
    if (col < 0 || col >= ColCount() || row < 0 || row >= RowCount())
        return {};
    const int total = std::max(1, std::accumulate(colWeights_.begin(), colWeights_.end(), 0));
    const int width = viewport()->width();
    const int before = std::accumulate(colWeights_.begin(), colWeights_.begin() + col, 0);
    const int left = width * before / total, right = width * (before + colWeights_[static_cast<size_t>(col)]) / total;
    const int top = RowTop(row) - verticalScrollBar()->value();
    return QRect(left, top, right - left, RowHeight(row));
}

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
    const int next = row >= 0 && row < RowCount() ? row : -1;
    const bool changed = next != row_;
    row_ = next;
    viewport()->update();
    if (changed && OnSelectCell)
        OnSelectCell(row_);
}

void DrawGrid::ShowEditor(int col, int row, const QString& text)
{
    if (!editor_)
        editor_ = new GridEditor(
            viewport(),
            [this] {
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
                painter.save();
                OnDrawCell(painter, c, r, rect);
                painter.restore();
            }
        }
}

void DrawGrid::mousePressEvent(QMouseEvent* event)
{
    int col = -1, row = -1;
    if (MouseToCell(event->position().toPoint(), col, row))
        SetRow(row);
    QAbstractScrollArea::mousePressEvent(event);
}

void DrawGrid::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    UpdateScroll();
}

void DrawGrid::scrollContentsBy(int, int)
{
    if (editor_ && editor_->isVisible())
        editor_->setGeometry(CellRect(editCol_, editRow_));
    viewport()->update();
}

void DrawGrid::UpdateScroll()
{
    const int total = RowTop(RowCount());
    verticalScrollBar()->setPageStep(viewport()->height());
    verticalScrollBar()->setRange(0, std::max(0, total - viewport()->height()));
    viewport()->update();
}

// ---- cursor and dialogs --------------------------------------------------------

HourGlass::HourGlass()
{
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
}

HourGlass::~HourGlass()
{
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        QGuiApplication::restoreOverrideCursor();
}

namespace {
FileDialogHandler* fileDialogHandler = nullptr;
ColorDialogHandler colorDialogHandler;
}  // namespace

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
    std::swap(colorDialogHandler, handler);
    return handler;
}

std::optional<std::string> AskSaveFile(const SaveFileRequest& request)
{
    if (fileDialogHandler)
        return fileDialogHandler->AskSaveFile(request);
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return std::nullopt;
    // "CAN database|*.dbc" in Qt's form "CAN database (*.dbc)".
    QString filter = QString::fromStdString(request.filter);
    const qsizetype bar = filter.indexOf('|');
    if (bar >= 0)
        filter = filter.left(bar) + " (" + filter.mid(bar + 1) + ")";
    QFileDialog dialog(QApplication::activeWindow(), QString::fromStdString(request.caption), QString(), filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(QString::fromStdString(request.defaultSuffix));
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

FileDialogRecorder::FileDialogRecorder() : previous_(SetFileDialogHandler(this)) {}

FileDialogRecorder::~FileDialogRecorder() { SetFileDialogHandler(previous_); }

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
    setAutoExclusive(true);
    setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    setStyleSheet("QToolButton { border: 1px solid #8090A7; border-radius: 3px;"
                  " background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #FDFDFD, stop:1 #DCE2EC); }"
                  "QToolButton:hover { background: qlineargradient(x1:0, y1:0, x2:0, y2:1,"
                  " stop:0 #FFF6D8, stop:1 #FFD98A); }"
                  "QToolButton:checked { background: qlineargradient(x1:0, y1:0, x2:0, y2:1,"
                  " stop:0 #FFD98A, stop:1 #FFB84D); }"
                  "QToolButton:disabled { color: #8C8C8C; }");
}

}  // namespace platform::vcl
