#pragma once
// TConfigGrid: one module list of the setup form's "Config" mode (the used
// or the unused modules): a row per module in its state's colours, the
// selection that makes the module's LED blink, dragging modules between the
// lists or onto a placeholder, the address editor, and the type and block
// boxes of a placeholder. TValueInputForm: the one-line address editor.

#include <QColor>
#include <QDialog>
#include <QString>

#include <functional>

#include "platform/vcl/kit.h"

class QLabel;
class QLineEdit;
class QMenu;

namespace keld {

class TModuleList;
class TPlugin;
class TQOBModule;

class TValueInputForm final : public QDialog {
public:
    explicit TValueInputForm(QWidget* owner);
    QLineEdit* ValueEdit;
    QLabel* ClosePanel;

protected:
    // Keeps the window inside the desktop.
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
};

class TConfigGrid final : public platform::vcl::DrawGrid {
public:
    explicit TConfigGrid(QWidget* parent = nullptr);
    ~TConfigGrid() override;

    TPlugin* Plugin = nullptr;
    TModuleList* FModuleList = nullptr;
    // The menu of a placeholder's type and block (the used-modules grid only).
    QMenu* DropDownType = nullptr;
    // The address editor while it is open.
    TValueInputForm* ValueInput = nullptr;

    // The selected module's index, -1 for none.
    int CurrentModule() const { return Row() - 1 < 0 ? -1 : Row() - 1; }
    // Selects module num (out of range: none), tells OnSelectCell and
    // makes the selected module's LED blink.
    void SelectModule(int num);

    enum class TDragState { Enter, Move, Leave };
    // A module of source dragged over pos (viewport coordinates); true when
    // a drop there is accepted.
    bool DragOver(TConfigGrid* source, QPoint pos, TDragState state);
    // The module of source dropped at pos.
    void DragDrop(TConfigGrid* source, QPoint pos);
    // What a module row shows: its colours (top to bottom) and the two
    // lines of the "SERIAL NUMBER" column; valid false for other rows.
    struct TRowLook {
        bool valid = false;
        bool dropTarget = false;
        QColor start, end;
        QString serialLine, stateLine;
    };
    TRowLook Look(int row) const;
    // A cell's text for assistive tools.
    QString CellText(int col, int row) const;
    TQOBModule* DragModule() const { return FDragModule; }
    int DragModuleIdx() const { return FDragModuleIdx; }

    // The address editor over row's first cell, modal; then the address.
    void EditAddress(int row);
    // The address text of the editor applied to the module of row.
    void ApplyAddress(int row, const QString& text);
    // The type menu (upper box) or the block menu (lower box) of a
    // placeholder's row; false when there is none to offer.
    bool PopupPlaceholderMenu(int row, bool upper);
    // A type (tag 100 + module code) or block (tag 0-17) for the selected
    // placeholder.
    void TypeChoice(int tag);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void DrawCell(QPainter& painter, int col, int row, const QRect& rect);
    void SyncRowCount();
    TQOBModule* Dragged(TConfigGrid* source) const;
    void ClearDrag();

    bool FDragOver = false;
    TQOBModule* FDragModule = nullptr;
    int FDragModuleIdx = -1;
};

// "Rev.: " with the revision's two hexadecimal digits split by ".".
QString RevisionText(uint8_t hwRevision);

}  // namespace keld
