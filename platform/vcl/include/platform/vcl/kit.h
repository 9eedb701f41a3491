#pragma once
// Helpers of the form kit for the plug-ins' setup pages on Qt 6 Widgets:
// colours given as RGB, fonts sized in pixels, a grid of drawn cells, the
// hourglass cursor, the seam through which save dialogs are asked (tests
// answer them), and the glow button of the tool bars.

#include <QAbstractScrollArea>
#include <QColor>
#include <QEvent>
#include <QFont>
#include <QToolButton>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QLineEdit;
class QPainter;

namespace platform::vcl {

// A control of type W named name, at geometry in parent.
template <class W>
W* Make(QWidget* parent, const char* name, QRect geometry)
{
    auto* w = new W(parent);
    w->setObjectName(name);
    w->setGeometry(geometry);
    return w;
}

// 0xRRGGBB as a colour.
QColor Rgb(uint32_t rgb);
// A font of that family (fontconfig substitutes a missing one) whose
// height is pixels.
QFont PixelFont(const QString& family, int pixels, bool bold = false);

// A grid of cells the owner draws: column and row counts, relative column
// widths over the visible width, per-row heights, an in-place line editor,
// and vertical scrolling only. Assistive tools see it as a table (named by
// its accessible name) of cells named by OnCellText.
class DrawGrid : public QAbstractScrollArea {
public:
    explicit DrawGrid(QWidget* parent = nullptr);
    ~DrawGrid() override;

    int ColCount() const { return static_cast<int>(colWeights_.size()); }
    void SetColCount(int count);
    int RowCount() const { return static_cast<int>(rowHeights_.size()); }
    void SetRowCount(int count);
    // Relative widths; the columns share the viewport's width by them.
    void SetColWeights(std::vector<int> weights);
    // Fixed widths in pixels from the left edge, one per column, in place
    // of the shares (empty: the shares again).
    void SetColWidths(std::vector<int> pixels);
    int DefaultRowHeight() const { return defaultRowHeight_; }
    void SetDefaultRowHeight(int height);
    int RowHeight(int row) const;
    void SetRowHeight(int row, int height);
    // Rows at the top that stay in place (a header); the others scroll by
    // whole rows: the scroll bar's value is the number of rows scrolled
    // past, one row a step, a page the rows that fit.
    int FixedRows() const { return fixedRows_; }
    void SetFixedRows(int rows);
    // The first scrolling row shown.
    int TopRow() const;
    // Scrolls so that row is shown whole (a fixed row always is).
    void ScrollToRow(int row);
    // Up, Down, Page Up, Page Down, Home and End: selects a row among the
    // scrolling rows and scrolls it into view; false for another key. The
    // grid's own key handling uses it, and a parent that holds the focus
    // for the grid can pass its keys on.
    bool NavigateKey(int key);
    // The cell's rectangle in viewport coordinates (scrolled; a row
    // scrolled past lies above the viewport).
    QRect CellRect(int col, int row) const;
    // The cell under a viewport point; false outside every cell.
    bool MouseToCell(QPoint point, int& col, int& row) const;
    // The selected row (-1: none) and its change.
    int Row() const { return row_; }
    void SetRow(int row);
    std::function<void(int row)> OnSelectCell;
    std::function<void(QPainter& painter, int col, int row, const QRect& rect)> OnDrawCell;
    // What a cell shows, as text for assistive tools (none: empty names).
    std::function<QString(int col, int row)> OnCellText;
    // The in-place editor over a cell with a text; OnEditDone gets the
    // text when Return ends the edit.
    void ShowEditor(int col, int row, const QString& text);
    void HideEditor();
    QLineEdit* Editor() const { return editor_; }
    std::function<void(int col, int row, const QString& text)> OnEditDone;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    // The navigation keys of NavigateKey.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void UpdateScroll();
    int RowTop(int row) const;

    std::vector<int> colWeights_;
    std::vector<int> colWidths_;
    std::vector<int> rowHeights_;
    int defaultRowHeight_ = 24;
    int fixedRows_ = 0;
    int row_ = -1;
    int editCol_ = -1, editRow_ = -1;
    QLineEdit* editor_ = nullptr;
};

// The hourglass while it lives.
class HourGlass {
public:
    HourGlass();
    ~HourGlass();
    HourGlass(const HourGlass&) = delete;
    HourGlass& operator=(const HourGlass&) = delete;
};

// Save dialogs.
struct SaveFileRequest {
    std::string caption;
    std::string filter;         // "CAN database|*.dbc"
    std::string defaultSuffix;  // "dbc"
    bool confirmOverwrite = true;
    // An open dialog (AskOpenFile): the chosen file must exist.
    bool open = false;
    // The folder the dialog starts in (empty: the current one).
    std::string folder;
};

class FileDialogHandler {
public:
    virtual ~FileDialogHandler() = default;
    // The chosen file, none on Cancel.
    virtual std::optional<std::string> AskSaveFile(const SaveFileRequest& request) = 0;
};

// Asks the installed handler, else a QFileDialog (none without a Qt
// application).
std::optional<std::string> AskSaveFile(const SaveFileRequest& request);
// The same for an open dialog: the request goes to the handler with open set.
std::optional<std::string> AskOpenFile(SaveFileRequest request);
// Installs a handler (nullptr: the dialog again); answers the one before.
FileDialogHandler* SetFileDialogHandler(FileDialogHandler* handler);

// Records every request and answers from a queue (empty: Cancel).
// Installs itself while it lives.
class FileDialogRecorder final : public FileDialogHandler {
public:
    FileDialogRecorder();
    ~FileDialogRecorder() override;
    std::optional<std::string> AskSaveFile(const SaveFileRequest& request) override;
    void QueueAnswer(std::optional<std::string> answer) { answers_.push_back(std::move(answer)); }
    const std::vector<SaveFileRequest>& Requests() const { return requests_; }

private:
    FileDialogHandler* previous_;
    std::vector<SaveFileRequest> requests_;
    std::vector<std::optional<std::string>> answers_;
};

// Colour dialogs: the chosen colour, none on Cancel. A handler (tests)
// answers in place of the QColorDialog.
using ColorDialogHandler = std::function<std::optional<QColor>(const QColor& initial)>;
std::optional<QColor> AskColor(const QColor& initial);
// Installs a handler (empty: the dialog again); answers the one before.
ColorDialogHandler SetColorDialogHandler(ColorDialogHandler handler);

// A checkable tool button, text under its icon, on a light gradient that
// darkens while it is down.
class GlowButton : public QToolButton {
public:
    explicit GlowButton(const QString& text, QWidget* parent = nullptr);
};

// A window message for a host window (a QWidget's handle): posted, the
// window receives it from its event loop as this event. The type is a fixed
// number, so that plug-ins with their own copy of this layer post the same.
class WindowMessageEvent : public QEvent {
public:
    static constexpr QEvent::Type kType = static_cast<QEvent::Type>(QEvent::User + 512);
    WindowMessageEvent(uint32_t message, intptr_t wParam, intptr_t lParam)
        : QEvent(kType), Message(message), WParam(wParam), LParam(lParam)
    {
    }
    uint32_t Message;
    intptr_t WParam;
    intptr_t LParam;
};
// Posts the message to the window; false for a null handle.
bool PostWindowMessage(intptr_t window, uint32_t message, intptr_t wParam, intptr_t lParam);

}  // namespace platform::vcl
