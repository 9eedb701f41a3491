#pragma once
// TSetupGrid: the channel grid of the setup form's "Ch. Setup" mode. A
// header row per assigned module and, while it is expanded, a row per
// channel with its used and store buttons, colour, name, input range, live
// value on its range bar and the button of the channel's setup.

#include <QFont>
#include <QString>

#include <array>
#include <functional>

#include "platform/host/app.h"
#include "platform/vcl/kit.h"

class QMenu;

namespace keld {

class TPlugin;
class TQOBModule;

class TSetupGrid final : public platform::vcl::DrawGrid {
public:
    explicit TSetupGrid(QWidget* parent = nullptr);
    ~TSetupGrid() override;

    TPlugin* Plugin = nullptr;
    // The range menu and the menu of the "ON/OFF" header.
    QMenu* DropDownRange = nullptr;
    QMenu* DropDownSelect = nullptr;
    // Opens the channel's setup, modal (none: nothing opens); the module's
    // LED blinks while it is open.
    std::function<void(host::IChannel* channel, TQOBModule* module, int channel_index)> OnChannelSetup;

    // Relative column widths, and the fixed pixels per width unit (-1: the
    // columns share the grid's width less 20 px for the scroll bar).
    static constexpr std::array<float, 9> NormColWidth = {0.8f, 1.2f, 2.0f, 1.2f, 4.0f, 5.0f, 10.0f, 0.0f, 2.0f};
    int WidthMpx = -1;
    // The columns again from WidthMpx: with a fixed unit the grid sits at
    // its parent's left edge, as wide as its columns and 1 px.
    void Resize();

    int CurrentModule() const { return FCurrentModule; }
    int CurrentChannel() const { return FCurrentChannel; }
    // The module index and channel (-1: the module's header) of a row;
    // false for the header row and rows beyond the modules.
    bool RowToModule(int row, int& module, int& channel) const;
    // The rows after the modules or their expansion changed.
    void SyncRows();

    // What a module's header row shows.
    struct TModuleLook {
        bool error = false;
        QString expander, idText, stateText;
    };
    TModuleLook ModuleLook(int module) const;
    // What a channel's value cell shows inside rect (the cell's rectangle).
    struct TValueLook {
        double min = 0, max = 0, value = 0;
        bool overload = false;
        QString text, minText, maxText;
        int left = 0, right = 0, markerLeft = 0, zeroX = 0;
    };
    TValueLook ValueLook(int module, int channel, const QRect& rect) const;
    // A cell's text for assistive tools: what the cell shows.
    QString CellText(int col, int row) const;
    // The range chosen from the range menu for the current channel.
    void RangeChoice(int tag);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    bool resizing_ = false;
    void DrawCell(QPainter& painter, int col, int row, const QRect& rect);
    void DrawChannelCell(QPainter& painter, int col, const QRect& rect, TQOBModule* m, int channel);
    void DrawValueCell(QPainter& painter, const QRect& rect, int module, int channel);
    host::IChannel* ChannelOf(int module, int channel) const;

    int FCurrentModule = -1;
    int FCurrentChannel = -1;
    QFont small_, smallBold_, overload_, store_, cell_, cellBold_;
};

}  // namespace keld
