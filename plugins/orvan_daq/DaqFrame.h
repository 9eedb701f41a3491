#pragma once
// TDaqFrame: the plug-in's setup page in the host window. One grid lists
// every enclosure and board of the scan; the user enables boards, picks
// resolutions, counters and board options, chooses the network address
// and rescans. Every change goes into the board model in place.

#include <QWidget>

#include <cstdint>
#include <functional>
#include <string>

#include "NetInterfaces.h"
#include "platform/vcl/kit.h"

class QCheckBox;
class QComboBox;
class QDialog;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QMenu;
class QAction;
class QPushButton;

namespace orvan {

class TBoard;
class TBoards;
class TChassises;
class TOrvanDAQ;

// A colour given as decimal BGR (the low byte red) as a QColor.
QColor BgrColor(uint32_t bgr);
// The setup pages' look: Tahoma 8 pt on the background colour bgr.
void SetupLook(QWidget& widget, uint32_t bgr = 14866385);
// The key rule of the setup pages' number edits: Enter moves from the edit
// to the next control and is swallowed (Swallow); backspace and keys without text pass
// (Pass); any other key is Check, with its character in typed.
enum class EditKey { Swallow, Pass, Check };
EditKey FilterEditKey(QWidget& edit, const QKeyEvent& key, QChar& typed);

// A grid of string cells that never takes the keyboard focus; the owner
// draws the cells and hears mouse releases in viewport coordinates.
class TStringGridEx : public platform::vcl::DrawGrid {
public:
    explicit TStringGridEx(QWidget* parent = nullptr);
    const QString& Cell(int col, int row) const;
    void SetCell(int col, int row, const QString& text);
    void ClearCells();
    std::function<void(QMouseEvent& event)> OnMouseUp;
    std::function<void(QPoint point)> OnMouseMove;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    std::vector<std::vector<QString>> cells_;
};

class TDaqFrame : public QWidget {
public:
    // Grid columns.
    enum Col {
        ColEnclosureId = 0, ColBoardId, ColSlot, ColName, ColSN, ColCal, ColSRMax, ColAI, ColAIBits, ColCNT,
        ColDIO, ColSyncIn, ColSyncOut, ColAdvBoard, ColMS, ColCount
    };
    static constexpr int kButtonWidth = 20;

    explicit TDaqFrame(QWidget* parent = nullptr);

    void Init(TBoards& boards, TChassises& chassises, const std::string& mask, const std::string& address,
              TOrvanDAQ& daq);
    void InitCardGrid();
    void BoardClkUpdate(const TBoard& board);
    void BoardMSUpdate(const TBoard& board);
    void BoardSRUpdate(const TBoard& board);
    void BoardAdvSettingsUpdate(const TBoard& board);
    void BoardEnabledAIUpdate(const TBoard& board);
    void BoardAIBitsUpdate(const TBoard& board);
    void BoardCNTUpdate(const TBoard& board);
    void BoardDIOUpdate(const TBoard& board);
    int RowOfBoard(int32_t boardId) const;

    // A mouse release in the grid at a viewport point.
    void CardsGridMouseUp(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPoint point);
    // Enable (true) or disable the board of a row.
    void EnableMenuItemClick(int row, bool enable);
    // The rescan with the combo's address.
    void btnRescanClick();
    // The hint of a cell (empty: none).
    QString GetGridHint(int col, int row) const;

    void SetNotifyWindow(intptr_t window) { notifyWindow_ = window; }
    intptr_t NotifyWindow() const { return notifyWindow_; }
    const TInterfaceAddress& SelectedAddress() const { return selected_; }
    bool AAFFiltersChecked() const;
    std::string SetupBufferText() const;

    TStringGridEx* Grid() const { return grid_; }
    TBoard* BoardOfRow(int row) const;

    // How a pop-up menu is run: the chosen action or nullptr. Tests answer
    // in place of the menu's own loop.
    static std::function<QAction*(QMenu& menu, QPoint globalPos)>& PopupHandler();
    // How a modal dialog is run: its result (QDialog::Accepted or
    // Rejected). Tests answer in place of the dialog's own loop.
    static std::function<int(QDialog& dialog)>& DialogRunner();
    static int RunDialog(QDialog& dialog);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void FillNetworkCombo(const std::string& mask, const std::string& address);
    void DrawCell(QPainter& painter, int col, int row, const QRect& rect);
    void DrawButton(QPainter& painter, const QRect& rect, bool arrow);
    QAction* Popup(QMenu& menu, QPoint viewportPos);
    void BoardResolutionMenu(TBoard& board, QPoint pos);
    void AllResolutionMenu(QPoint pos);
    void CounterMenu(TBoard& board, QPoint pos);
    void EnableMenu(int row, QPoint pos);
    void BoardSpecSettingsClick(TBoard& board, QPoint pos);
    void OpenSyncDialog(TBoard& board);
    void OpenCardSettings(TBoard& board);
    void OpenDIOConfig(TBoard& board);
    void OpenSRLimits();
    void OpenAdvSettings();
    void RewriteAllSyncCells();
    void SetupBufferChanged();
    bool HasBoards() const;

    QLabel* lblNetwork_;
    QComboBox* cbbNetwork_;
    QPushButton* btnRescan_;
    QCheckBox* chkAAFFilters_;
    QLabel* daqDeviceInfoLabel_;
    QLabel* lblSetupBuffer_;
    QLineEdit* edtSetupBuffer_;
    QLabel* lblSetupBufferUnit_;
    QLabel* revInfo_;
    TStringGridEx* grid_;

    TBoards* boards_ = nullptr;
    TChassises* chassises_ = nullptr;
    TOrvanDAQ* daq_ = nullptr;
    intptr_t notifyWindow_ = 0;
    int hintCol_ = -1, hintRow_ = -1;
    TInterfaceAddress selected_;
    bool scanning_ = false;
};

}  // namespace orvan
