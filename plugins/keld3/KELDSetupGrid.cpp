/*
 * Turns the plugin's module list into table rows and turns clicks on them into changes of modules
 * and channels. Nothing is cached per row: RowToModule walks the list anew whenever painting,
 * accessible text or a mouse handler needs to know what a row stands for. ModuleLook and ValueLook
 * work out what a row shows, and both the drawing code and CellText take their results. A press
 * stores the current module and channel and expands or toggles at once, while a release opens
 * editors, dialogs and the range menu, whose choice comes back through RangeChoice. The list is
 * shared with the scan thread through Plugin->FSettingsSync, which has to be recursive because
 * methods holding it call others that lock it again.
 */
#include "KELDSetupGrid.h"

#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygon>

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>

#include "GDIFunctions.h"
#include "KELDImpl.h"
#include "KELDUnit.h"
#include "UserNumbers.h"

namespace keld {

using platform::vcl::Rgb;

namespace {

constexpr uint32_t kGridBackground = 0xD1D7E2;
// Width in pixels of the "Store" button at the right end of the ON/OFF cell. DrawChannelCell draws
// with it and mousePressEvent tests clicks with it, so both follow a change made here.
constexpr int kStoreStrip = 15;
// The position of a title is its column number, and the switches over col in this class use those
// numbers directly. Moving a column means changing them, kColWidths and NormColWidth together.
const char* const kColNames[9] = {"EXP", "CHAN", "ON/OFF", "COLOR", "NAME", "AMPLIFIER", "VALUES", "ZERO", "SETUP"};
// Tenths of the relative widths 0.8, 1.2, 2, 1.2, 4, 5, 10, 0, 2.
const std::vector<int> kColWidths = {8, 12, 20, 12, 40, 50, 100, 0, 20};

const TCellLook kRaised{Rgb(0xF0F0F0), Rgb(0xDDDDDD), Qt::white, Rgb(0xACA899)};
const TCellLook kPressed{Rgb(0x9AA6B6), Rgb(0xA6B5CA), Rgb(0x6A7787), Qt::white};

void Cell(QPainter& painter, const QRect& rect, const TCellLook& look, bool bold, const QString& text, bool left)
{
    DrawGradientCell(painter, rect, true, true, bold, Qt::black, look.frameTopLeft, look.frameBottomRight, look.start,
                     look.end, text, left);
}

// Modules are told apart by pointer, so m may itself be in the list without counting as its own
// duplicate.
bool Duplicate(const TModuleList& list, const TQOBModule* m)
{
    for (const TQOBModule* other : list)
        if (other != m && other->CANAddress == m->CANAddress)
            return true;
    return false;
}

// Wraps the getters that write to a string. The result code is dropped, so a getter that writes
// nothing gives an empty text.
std::string Text(com::HRESULT (host::IChannel::*get)(std::string*), host::IChannel* ch)
{
    std::string text;
    (void)(ch->*get)(&text);
    return text;
}

}  // namespace

// Scales NormColWidth, whose sum is 26.2 units, to pixels. With WidthMpx 30 the columns become 24,
// 36, 60, 36, 120, 150, 300, 0 and 60, together 786, and the client width 787.
void TSetupGrid::Resize()
{
    // setFixedWidth and setGeometry below can raise a resizeEvent, which calls Resize again. The
    // flag ends that inner call, otherwise the two would recurse.
    if (resizing_)
        return;
    resizing_ = true;
    float sum = 0;
    for (float w : NormColWidth)
        sum += w;
    double unit = 0;
    if (WidthMpx > 0) {
        unit = WidthMpx;
        // the client width round(S x unit) + 1, beside a shown scroll bar
        const int client = static_cast<int>(std::lround(sum * WidthMpx)) + 1;
        // What the grid needs beside its viewport, such as the frame and a visible scroll bar. It
        // is added so that the columns themselves still get the full client width.
        const int outside = width() - viewport()->width();
        setFixedWidth(client + outside);
        move(0, y());
    } else {
        // Lifts the limits an earlier setFixedWidth may have left. With them still in place
        // setGeometry could not give the grid its parent's width.
        setMinimumWidth(0);
        setMaximumWidth(QWIDGETSIZE_MAX);
        if (parentWidget())
            setGeometry(parentWidget()->rect());
        // A grid 806 px wide gives (806 - 20) / 26.2 = 30 px per unit. Below 20 px the unit is 0
        // rather than negative, and the columns collapse.
        unit = std::max(0, width() - 20) / double(sum);
    }
    std::vector<int> widths;
    // Each column is rounded by itself, so in the shared mode their sum can differ from the
    // available width by a few pixels.
    for (float w : NormColWidth)
        widths.push_back(static_cast<int>(std::lround(w * unit)));
    SetColWidths(std::move(widths));
    resizing_ = false;
}

void TSetupGrid::resizeEvent(QResizeEvent* event)
{
    DrawGrid::resizeEvent(event);
    Resize();
}

TSetupGrid::TSetupGrid(QWidget* parent) : DrawGrid(parent)
{
    InitCellGrid(*this, kColWidths);
    setAccessibleName("Channels");
    // fonts of the value cells, built once: 7 pt, 9 pt bold and 6 pt
    small_ = platform::vcl::PixelFont("Tahoma", 9);
    smallBold_ = platform::vcl::PixelFont("Tahoma", 9, true);
    overload_ = platform::vcl::PixelFont("Tahoma", 12, true);
    store_ = platform::vcl::PixelFont("Tahoma", 8);
    cell_ = CellFont();
    cellBold_ = CellFont(true);
    OnDrawCell = [this](QPainter& painter, int col, int row, const QRect& rect) { DrawCell(painter, col, row, rect); };
    OnCellText = [this](int col, int row) { return CellText(col, row); };
    // The row is resolved again when the edit ends. Header rows give channel -1 and are skipped,
    // as is a row that no longer leads to a channel, so the text is then dropped.
    OnEditDone = [this](int, int row, const QString& text) {
        int module = -1, channel = -1;
        if (RowToModule(row, module, channel) && channel >= 0)
            if (host::IChannel* ch = ChannelOf(module, channel))
                (void)ch->Set_Name(text.toStdString());
        viewport()->update();
    };
}

TSetupGrid::~TSetupGrid() = default;

// Walks the modules with r as the row of the current module's header. If the first module is
// expanded, row 3 falls within its 1 + kChCount rows and gives module 0, channel 3 - 1 - 1 = 1.
// For the header itself the same sum gives -1. On failure both outputs are -1.
bool TSetupGrid::RowToModule(int row, int& module, int& channel) const
{
    module = channel = -1;
    if (!Plugin || !Plugin->ModuleList || row < 1)
        return false;
    int r = 1;
    for (int i = 0; i < Plugin->ModuleList->Count(); ++i) {
        const TQOBModule* m = Plugin->ModuleList->GetItem(i);
        const int rows = 1 + (m->FIsExpanded ? kChCount : 0);
        if (row < r + rows) {
            module = i;
            channel = row - r - 1;
            return true;
        }
        r += rows;
    }
    return false;
}

// Builds the wanted heights first: 24 px for the title row, 20 for a module and 34 for each
// channel of an expanded one. The order has to match the walk in RowToModule, or clicks and
// drawing would land on the wrong channel.
void TSetupGrid::SyncRows()
{
    if (!Plugin || !Plugin->ModuleList)
        return;
    // paintEvent and mousePressEvent already hold this lock when they call here, so the same
    // thread locks it a second time.
    std::lock_guard lock(*Plugin->FSettingsSync);
    std::vector<int> heights{24};
    for (const TQOBModule* m : *Plugin->ModuleList) {
        heights.push_back(20);
        if (m->FIsExpanded)
            heights.insert(heights.end(), kChCount, 34);
    }
    // Count and heights are set only where they differ. This method runs at every paint, and an
    // unconditional change could ask for yet another paint.
    if (RowCount() != static_cast<int>(heights.size()))
        SetRowCount(static_cast<int>(heights.size()));
    for (int r = 0; r < RowCount(); ++r)
        if (RowHeight(r) != heights[static_cast<size_t>(r)])
            SetRowHeight(r, heights[static_cast<size_t>(r)]);
}

// The pointer is borrowed from the module's Channels and lives no longer than its entry there. A
// header row's channel of -1, an index out of range and a module with fewer channels all give
// nullptr. No lock is taken here.
host::IChannel* TSetupGrid::ChannelOf(int module, int channel) const
{
    if (!Plugin || module < 0 || module >= Plugin->ModuleList->Count() || channel < 0)
        return nullptr;
    const TQOBModule* m = Plugin->ModuleList->GetItem(module);
    return static_cast<size_t>(channel) < m->Channels.size() ? m->Channels[static_cast<size_t>(channel)].Get() : nullptr;
}

TSetupGrid::TModuleLook TSetupGrid::ModuleLook(int module) const
{
    TModuleLook look;
    if (!Plugin || module < 0 || module >= Plugin->ModuleList->Count())
        return look;
    std::lock_guard lock(*Plugin->FSettingsSync);
    const TQOBModule* m = Plugin->ModuleList->GetItem(module);
    const bool duplicate = Duplicate(*Plugin->ModuleList, m);
    // An error colours the whole header row. It covers each of the three faults that the text
    // below can name.
    look.error = m->IsEmpty() || duplicate || !m->IsAddressValid();
    look.expander = m->FIsExpanded ? "-" : "+";
    look.idText = QString("ID: %1").arg(m->CANAddress);
    // Only one state is shown, the first that applies. A missing module that also shares its
    // address reads "Module missing!", and the serial number appears only when no fault is left.
    if (m->IsEmpty())
        look.stateText = "Module missing!";
    else if (duplicate)
        look.stateText = "Duplicate module ID!";
    else if (m->IsAddressValid())
        look.stateText = QString("SN: %1").arg(m->SerialNumber);
    else
        look.stateText = "Module ID to high!";
    return look;
}

// Example: scale 2, offset 1 and input limits 0 to 10 give min 1 and max 21, and a raw value of 5
// gives 11. In a cell from x = 100 to 304 the inner edges are 101 and 303, so k = (303 - 101 - 2)
// / 20 = 10 px per unit. The marker starts at 101 + 10 * 10 = 201. Zero would fall at 91 and is
// clamped to 101.
TSetupGrid::TValueLook TSetupGrid::ValueLook(int module, int channel, const QRect& rect) const
{
    TValueLook look;
    host::IChannel* ch = ChannelOf(module, channel);
    if (!ch)
        return look;
    std::lock_guard lock(*Plugin->FSettingsSync);
    const TQOBModule* m = Plugin->ModuleList->GetItem(module);
    double scale = 1, offset = 0, inMin = 0, inMax = 0;
    // Infinity stands for a limit the user has not set. These starting values therefore select the
    // computed limit if the getter writes nothing.
    float userMin = -std::numeric_limits<float>::infinity(), userMax = std::numeric_limits<float>::infinity();
    (void)ch->Get_Scale(&scale);
    (void)ch->Get_Offset(&offset);
    (void)ch->Get_UserScaleMin(&userMin);
    (void)ch->Get_UserScaleMax(&userMax);
    // Input limits come only from the extended interface. A channel without it keeps 0 for both,
    // so a computed limit is then just the offset.
    if (auto ex = com::QueryAs<host::IChannelEx>(ch)) {
        (void)ex->Get_InputMin(&inMin);
        (void)ex->Get_InputMax(&inMax);
    }
    // Each end is decided by itself, so a user limit at one end can be combined with a computed
    // one at the other.
    look.min = std::isinf(userMin) && userMin < 0 ? offset + scale * inMin : userMin;
    look.max = std::isinf(userMax) && userMax > 0 ? offset + scale * inMax : userMax;
    // A negative scale turns the computed limits round. The code below relies on min being the
    // smaller one.
    if (look.min > look.max)
        std::swap(look.min, look.max);
    // SetupValues already holds input units, as ReadData converts the raw counts with the range
    // limits. Only the channel's scale and offset are still to be applied.
    const double raw = static_cast<size_t>(channel) < m->SetupValues.size() ? m->SetupValues[static_cast<size_t>(channel)] : 0;
    look.value = offset + scale * raw;
    const double range = look.max - look.min;
    const QRect inner = rect.adjusted(1, 1, -1, -1);
    look.left = inner.left();
    look.right = inner.right();
    double k = 0;
    // A range of zero would divide by zero. It leaves k at 0, which puts the marker and the zero
    // mark at the left edge, and it never reports an overload.
    if (range != 0) {
        k = (look.right - look.left - 2) / range;
        // Counts as overload within 1 % of either end and anywhere beyond, where a quotient turns
        // negative. For limits 1 and 21 that is above 20.8 or below 1.2.
        look.overload = (look.max - look.value) / range < 0.01 || (look.value - look.min) / range < 0.01;
    }
    look.text = look.overload ? QString("OVL")
                              : UserNumber(look.value, 5, 4) + " " +
                                    QString::fromStdString(Text(&host::IChannel::Get_Unit, ch));
    // The clamp keeps values outside the limits at the edge of the bar instead of drawing them
    // into the neighbouring cells.
    const int x1 = std::clamp(look.left + static_cast<int>(std::lround((look.value - look.min) * k)), look.left, look.right);
    const int x2 = std::clamp(x1 + 1, look.left, look.right);
    // The marker is 5 px wide, from markerLeft to markerLeft + 4. Near the right end it is held at
    // rect.right() - 4 so that it keeps its full width: in a cell ending at 304 it starts at 300
    // at the latest.
    look.markerLeft = x2 >= rect.right() - 4 ? rect.right() - 4 : x1;
    look.zeroX = std::clamp(look.left + static_cast<int>(std::lround((0 - look.min) * k)), look.left, look.right);
    look.minText = UserNumber(look.min, 4, 4);
    look.maxText = UserNumber(look.max, 4, 4);
    return look;
}

// Builds its answer from ModuleLook and ValueLook, the same sources the painting uses, so that
// spoken and drawn texts agree. A change to what a cell shows usually has to be made here too.
QString TSetupGrid::CellText(int col, int row) const
{
    if (row == 0)
        return kColNames[col];
    int module = -1, channel = -1;
    if (!Plugin || !RowToModule(row, module, channel))
        return QString();
    std::lock_guard lock(*Plugin->FSettingsSync);
    const TQOBModule* m = Plugin->ModuleList->GetItem(module);
    if (channel < 0) {
        const TModuleLook look = ModuleLook(module);
        switch (col) {
        case 0: return look.expander;
        case 4: return QString::fromStdString(m->ModuleName);
        case 5: return QString::fromStdString(m->BlockName());
        case 6: return look.idText + " " + look.stateText;
        default: return QString();
        }
    }
    host::IChannel* ch = ChannelOf(module, channel);
    if (!ch)
        return QString();
    switch (col) {
    case 1: return QString::number(channel);
    case 2: {
        com::WordBool used = com::WordFalse, stored = com::WordFalse;
        (void)ch->Get_Used(&used);
        (void)ch->Get_Stored(&stored);
        // The store state is named only for a used channel, as the cell draws a plain "Unused"
        // button otherwise.
        return !used ? QString("Unused") : stored ? QString("Used, Store") : QString("Used");
    }
    case 3: {
        int32_t color = 0;
        (void)ch->Get_Color(&color);
        // The mask drops everything above 24 bits, and name() gives the form "#rrggbb".
        return Rgb(static_cast<uint32_t>(color) & 0xFFFFFF).name();
    }
    case 4: return QString::fromStdString(Text(&host::IChannel::Get_Name, ch));
    case 5: return QString::fromStdString(m->RangeName[static_cast<size_t>(channel)]);
    case 6: {
        // The marker positions in the look depend on this rectangle, but only the texts are used
        // here.
        const TValueLook look = ValueLook(module, channel, CellRect(col, row));
        return look.text + " (" + look.minText + " .. " + look.maxText + ")";
    }
    case 8: return "Setup";
    default: return QString();
    }
}

// The tag is the row in the list of possible ranges, which SetRange takes as its table index. The
// target is the channel stored by the last mouse event on a module or channel row, so nothing is
// done before the first such click or after one on a module header.
void TSetupGrid::RangeChoice(int tag)
{
    if (!Plugin || tag >= 1000 || FCurrentModule < 0 || FCurrentModule >= Plugin->ModuleList->Count() ||
        FCurrentChannel < 0)
        return;
    std::lock_guard lock(*Plugin->FSettingsSync);
    TQOBModule* m = Plugin->ModuleList->GetItem(FCurrentModule);
    m->SetRange(FCurrentChannel, tag);
    // Codes travel four to a frame: channels 0 to 3 in one and the next four in the other. For
    // channel 5 the second frame is sent, carrying the codes of its three neighbours as well.
    // Without a port the choice is only stored.
    if (Plugin->FPort)
        m->SendRangeCodeMsg(Plugin->FPort.Get(), FCurrentChannel > 3);
    viewport()->update();
}

// ---- painting --------------------------------------------------------------------

void TSetupGrid::paintEvent(QPaintEvent* event)
{
    if (!Plugin || !Plugin->FSettingsSync) {
        DrawGrid::paintEvent(event);
        return;
    }
    // the scan thread frees and changes modules under this lock
    std::lock_guard lock(*Plugin->FSettingsSync);
    // The row count must be brought up to date before the base class paints, since the scan thread
    // may have removed modules since the last paint.
    SyncRows();
    DrawGrid::paintEvent(event);
}

void TSetupGrid::DrawCell(QPainter& painter, int col, int row, const QRect& rect)
{
    const TColorScheme& s = ColorScheme();
    // The ZERO column has a relative width of 0 and ends here.
    if (rect.width() <= 0)
        return;
    if (row == 0) {
        DrawGradientCell(painter, rect, true, true, true, Qt::black, s.header.frameTopLeft, s.header.frameBottomRight,
                         s.header.start, s.header.end, kColNames[col], false);
        if (col == 2) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(Qt::black);
            const QPoint at(rect.right() - 13, rect.top() + 4);
            painter.drawPolygon(QPolygon({at + QPoint(2, 6), at + QPoint(8, 6), at + QPoint(5, 9)}));
        }
        return;
    }
    int module = -1, channel = -1;
    if (!RowToModule(row, module, channel))
        return;
    TQOBModule* m = Plugin->ModuleList->GetItem(module);
    // A module without channels draws nothing, not even its header row. The test also guarantees
    // DrawChannelCell and DrawValueCell a channel that is not null.
    if (m->Channels.empty() || (channel >= 0 && !ChannelOf(module, channel)))
        return;
    if (channel < 0) {
        const TModuleLook look = ModuleLook(module);
        const QColor start = look.error ? s.moduleErrorStart : s.moduleRowStart;
        const QColor end = look.error ? s.moduleErrorEnd : s.moduleRowEnd;
        QString text;
        if (col == 0)
            text = look.expander;
        else if (col == 4)
            text = QString::fromStdString(m->ModuleName);
        else if (col == 5)
            text = QString::fromStdString(m->BlockName());
        // The frame takes the same two colours as the fill, so the cells of a module row run
        // together as one bar. Only the expander in column 0 is centred.
        DrawGradientCell(painter, rect, false, true, true, Qt::black, start, end, start, end, text, col != 0);
        if (col == 6) {
            painter.setFont(cellBold_);
            painter.setPen(Qt::black);
            // The ID gets a fixed 117 px and the state starts at 120, which lines the states up
            // below each other whatever the length of the IDs.
            painter.drawText(QRect(rect.left() + 3, rect.top() + 3, 117, rect.height() - 3), Qt::AlignLeft | Qt::AlignTop,
                             look.idText);
            painter.drawText(QRect(rect.left() + 120, rect.top() + 3, std::max(0, rect.width() - 120), rect.height() - 3),
                             Qt::AlignLeft | Qt::AlignTop, look.stateText);
        }
        return;
    }
    // Column 6 draws nothing in DrawChannelCell; its content comes from the call after this one.
    DrawChannelCell(painter, col, rect, m, channel);
    if (col == 6)
        DrawValueCell(painter, rect, module, channel);
}

// Paints one channel cell without checking its arguments: channel must be a valid index whose
// entry is not null, which DrawCell has tested before.
void TSetupGrid::DrawChannelCell(QPainter& painter, int col, const QRect& rect, TQOBModule* m, int channel)
{
    host::IChannel* ch = m->Channels[static_cast<size_t>(channel)].Get();
    const QColor solid = Rgb(0xECECEC);
    switch (col) {
    case 0:
        painter.fillRect(rect, Rgb(kGridBackground));
        break;
    case 1:
        DrawGradientCell(painter, rect, true, true, false, Qt::black, Qt::white, Rgb(0xACA899), solid, solid,
                         QString::number(channel), false);
        break;
    case 2: {
        com::WordBool used = com::WordFalse, stored = com::WordFalse;
        (void)ch->Get_Used(&used);
        (void)ch->Get_Stored(&stored);
        if (!used) {
            Cell(painter, rect, kRaised, true, "Unused", false);
            break;
        }
        // In a cell from x = 100 to 159 the "Used" button covers 100 to 144 and the strip 145 to
        // 159. The click test in mousePressEvent splits the cell at the same pixel.
        Cell(painter, rect.adjusted(0, 0, -kStoreStrip, 0), kPressed, true, "Used", false);
        const QRect strip(rect.right() - kStoreStrip + 1, rect.top(), kStoreStrip, rect.height());
        Cell(painter, strip, stored ? kPressed : kRaised, false, QString(), false);
        // The text is drawn upright by moving the origin to the middle of the strip and turning
        // the painter. That is why height and width change places in the text rectangle. Without
        // the restore everything painted afterwards would be turned as well.
        painter.save();
        painter.translate(strip.center());
        painter.rotate(-90);
        painter.setFont(store_);
        painter.setPen(Qt::black);
        painter.drawText(QRect(-strip.height() / 2, -strip.width() / 2, strip.height(), strip.width()), Qt::AlignCenter,
                         "Store");
        painter.restore();
        break;
    }
    case 3: {
        int32_t color = 0;
        (void)ch->Get_Color(&color);
        painter.fillRect(rect.adjusted(1, 1, -1, -1), Rgb(static_cast<uint32_t>(color) & 0xFFFFFF));
        painter.setPen(Rgb(0x808080));
        painter.drawLine(rect.topLeft(), rect.topRight());
        painter.drawLine(rect.topLeft(), rect.bottomLeft());
        painter.setPen(Qt::white);
        painter.drawLine(rect.bottomLeft(), rect.bottomRight());
        painter.drawLine(rect.topRight(), rect.bottomRight());
        break;
    }
    case 4:
        DrawGradientCell(painter, rect, true, true, false, Qt::black, Rgb(0xC0C0C0), Rgb(0x808080), Rgb(0xF1F3F6),
                         Qt::white, QString(), true);
        painter.setFont(cell_);
        painter.setPen(Qt::black);
        painter.drawText(rect.adjusted(2, 1, -2, 0), Qt::AlignLeft | Qt::AlignTop,
                         QString::fromStdString(Text(&host::IChannel::Get_Name, ch)));
        break;
    case 5: {
        DrawGradientCell(painter, rect, true, true, false, Qt::black, Qt::white, Rgb(0xACA899), solid, solid, QString(),
                         true);
        // The box is fixed at x 4 to 144 and y 9 to 26 within the cell, whatever the column width.
        // mouseReleaseEvent accepts clicks by matching numbers and opens the menu at y 28, just
        // below, so these places have to change together.
        const QRect box(QPoint(rect.left() + 4, rect.top() + 9), QPoint(rect.left() + 144, rect.top() + 26));
        painter.fillRect(box, Qt::white);
        DrawOutline(painter, box, Rgb(0x808080));
        DrawOutline(painter, box.adjusted(1, 1, -1, -1), Rgb(0x404040));
        const QRect button(box.right() - 14, box.top() + 2, 13, box.height() - 4);
        Cell(painter, button, kRaised, false, QString(), false);
        // A single range leaves nothing to choose: the arrow turns grey, and mouseReleaseEvent
        // opens no menu for it.
        const bool several = m->GetPossibleRanges(channel).size() > 1;
        const QPoint c = button.center();
        painter.setPen(Qt::NoPen);
        painter.setBrush(several ? QColor(Qt::black) : Rgb(0xC0C0C0));
        painter.drawPolygon(QPolygon({c + QPoint(-3, -1), c + QPoint(3, -1), c + QPoint(0, 2)}));
        painter.setBrush(Qt::NoBrush);
        painter.setFont(cell_);
        painter.setPen(Qt::black);
        painter.drawText(QRect(box.left() + 4, box.top() + 1, button.left() - box.left() - 5, box.height()),
                         Qt::AlignLeft | Qt::AlignTop, QString::fromStdString(m->RangeName[static_cast<size_t>(channel)]));
        break;
    }
    case 8:
        Cell(painter, rect, kRaised, false, "Setup", false);
        break;
    default:
        break;
    }
}

// Stacks the cell from back to front: frame, texts at the top, the band in the lowest 14 px, the
// marker on it, then the scale and the limits. The limits come last so that the band and marker
// don't cover them.
void TSetupGrid::DrawValueCell(QPainter& painter, const QRect& rect, int module, int channel)
{
    const TColorScheme& s = ColorScheme();
    const QColor solid = Rgb(0xECECEC);
    DrawGradientCell(painter, rect, true, true, false, Qt::black, Qt::white, Rgb(0xACA899), solid, solid, QString(), true);
    // The look has to be computed for the very rectangle being painted, since markerLeft and zeroX
    // are absolute x positions within it.
    const TValueLook look = ValueLook(module, channel, rect);
    host::IChannel* ch = ChannelOf(module, channel);
    const QRect inner = rect.adjusted(1, 1, -1, -1);
    const int L = inner.left(), T = inner.top(), R = inner.right(), B = inner.bottom();
    painter.setPen(Qt::black);
    painter.setFont(small_);
    // drawText with a point takes the baseline, so the ascent is added to place the top of the
    // letters at T + 2.
    painter.drawText(QPoint(L + 2, T + 2 + painter.fontMetrics().ascent()),
                     "- " + QString::fromStdString(Text(&host::IChannel::Get_InfoText, ch)));
    if (look.overload) {
        painter.setFont(overload_);
        painter.setPen(Qt::red);
        const int w = painter.fontMetrics().horizontalAdvance(look.text);
        painter.drawText(QPoint(R - w - 3, T + painter.fontMetrics().ascent()), look.text);
    } else {
        painter.setFont(cell_);
        const int w = painter.fontMetrics().horizontalAdvance(look.text);
        painter.drawText(QPoint(R - w - 2, T + 2 + painter.fontMetrics().ascent()), look.text);
    }
    // band
    painter.fillRect(QRect(QPoint(L, B - 13), QPoint(R, B)), look.overload ? s.bandOverload : s.band);
    // marker
    const QRect marker(QPoint(look.markerLeft, B - 13), QPoint(std::min(look.markerLeft + 4, rect.right()), B - 1));
    DrawGradientCell(painter, marker, true, true, false, Qt::black, Qt::white, Rgb(0xACA899),
                     look.overload ? s.markerOverloadStart : s.markerStart, look.overload ? s.markerOverloadEnd : s.markerEnd,
                     QString(), true);
    painter.setPen(Qt::white);
    painter.drawLine(marker.left(), B, marker.left(), B - 13);
    painter.drawLine(marker.left(), B - 13, marker.right(), B - 13);
    // scale
    painter.setPen(palette().color(QPalette::Dark));
    painter.drawLine(L, B - 10, L, B - 14);
    painter.drawLine(R - 1, B - 10, R - 1, B - 14);
    painter.drawLine(R - 1, B - 14, L, B - 14);
    painter.setPen(Qt::black);
    // The tick for zero sits at the left or right edge if zero lies outside the limits.
    painter.drawLine(look.zeroX, B - 10, look.zeroX, B - 14);
    // labels
    painter.setFont(small_);
    const QFontMetrics fm = painter.fontMetrics();
    // Subtracting the line height and adding the ascent puts the bottom of the text line on B.
    painter.drawText(QPoint(L + 2, B - fm.height() + fm.ascent()), look.minText);
    painter.drawText(QPoint(R - fm.horizontalAdvance(look.maxText) - 2, B - fm.height() + fm.ascent()), look.maxText);
}

// ---- mouse -----------------------------------------------------------------------

void TSetupGrid::mousePressEvent(QMouseEvent* event)
{
    int col = -1, row = -1;
    const QPoint pos = event->position().toPoint();
    if (!MouseToCell(pos, col, row) || !Plugin)
        return;
    // Selects the row for any mouse button and any column, before the kind of row is known.
    SetRow(row);
    if (row == 0) {
        if (col == 2 && DropDownSelect)
            DropDownSelect->popup(event->globalPosition().toPoint());
        return;
    }
    int module = -1, channel = -1;
    if (!RowToModule(row, module, channel))
        return;
    // RangeChoice reads these two later, when the menu entry is triggered. Channel is -1 after a
    // click on a module header.
    FCurrentModule = module;
    FCurrentChannel = channel;
    std::lock_guard lock(*Plugin->FSettingsSync);
    TQOBModule* m = Plugin->ModuleList->GetItem(module);
    if (channel < 0) {
        // A press anywhere on a module's header row signals that module by its LED, whichever
        // button is used; only column 0 goes on to expand or collapse it.
        if (Plugin->FPort)
            m->SendLedMsg(Plugin->FPort.Get(), 2);
        if (col == 0) {
            m->FIsExpanded = !m->FIsExpanded;
            SyncRows();
        }
        viewport()->update();
        return;
    }
    host::IChannel* ch = ChannelOf(module, channel);
    // Only the ON/OFF column acts on the press. The other channel columns wait for the release.
    if (!ch || event->button() != Qt::LeftButton || col != 2)
        return;
    com::WordBool used = com::WordFalse, stored = com::WordFalse;
    (void)ch->Get_Used(&used);
    (void)ch->Get_Stored(&stored);
    // Same split as in the drawing: with a cell ending at 159 the strip starts at x = 145. While
    // the channel is unused no strip is drawn, so a click there switches the channel on.
    if (used && pos.x() > CellRect(col, row).right() - kStoreStrip) {
        (void)ch->Set_Stored(stored ? com::WordFalse : com::WordTrue);
    } else {
        (void)ch->Set_Used(used ? com::WordFalse : com::WordTrue);
        // The variable still holds the state before the click, so this runs when a channel is
        // switched off. Its store flag is set then, and the channel comes back as "Used, Store"
        // when it is switched on again.
        if (used)
            (void)ch->Set_Stored(com::WordTrue);
    }
    viewport()->update();
}

// Handles what opens something: the name editor, the colour dialog, the range menu and the channel
// setup. Column 0 and the title row are left out, as their work is done on the press.
void TSetupGrid::mouseReleaseEvent(QMouseEvent* event)
{
    int col = -1, row = -1;
    const QPoint pos = event->position().toPoint();
    if (!MouseToCell(pos, col, row) || !Plugin || col <= 0 || row <= 0 || event->button() != Qt::LeftButton)
        return;
    int module = -1, channel = -1;
    if (!RowToModule(row, module, channel) || channel < 0)
        return;
    FCurrentModule = module;
    FCurrentChannel = channel;
    host::IChannel* ch = ChannelOf(module, channel);
    if (!ch)
        return;
    TQOBModule* m = Plugin->ModuleList->GetItem(module);
    const QRect cell = CellRect(col, row);
    switch (col) {
    case 4: {
        setFocus();
        // The edited text doesn't come back here but through OnEditDone, set in the constructor.
        ShowEditor(col, row, QString::fromStdString(Text(&host::IChannel::Get_Name, ch)));
        QPalette palette = Editor()->palette();
        palette.setColor(QPalette::Base, Rgb(0xF1F3F6));
        palette.setColor(QPalette::Text, Qt::black);
        Editor()->setPalette(palette);
        Editor()->setFont(QFont("Arial"));
        break;
    }
    case 3: {
        int32_t color = 0;
        (void)ch->Get_Color(&color);
        // Cancelling the dialog leaves the colour as it was. QColor::rgb() carries an alpha of
        // 0xFF in the top byte, so 0xFF123456 is masked to 0x123456 before it is stored.
        if (const auto chosen = platform::vcl::AskColor(Rgb(static_cast<uint32_t>(color) & 0xFFFFFF)))
            (void)ch->Set_Color(static_cast<int32_t>(chosen->rgb() & 0xFFFFFF));
        viewport()->update();
        break;
    }
    case 8: {
        if (Plugin->FPort)
            m->SendLedMsg(Plugin->FPort.Get(), 3);
        // Taken before the dialog opens, while m is still known to exist. Afterwards only this
        // token can tell whether m may be used, because a freed module leaves the pointer itself
        // unchanged.
        const std::weak_ptr<const void> life = m->Life();
        if (OnChannelSetup)
            OnChannelSetup(ch, m, channel);
        // the module may have gone while the dialog was open
        std::lock_guard lock(*Plugin->FSettingsSync);
        // The lock has to be held before the token is tested: otherwise the scan thread could free
        // the module between the test and the message. It is not held during OnChannelSetup, so
        // scanning goes on while the dialog is open.
        if (Plugin->FPort && !life.expired())
            m->SendLedMsg(Plugin->FPort.Get(), 1);
        viewport()->update();
        break;
    }
    case 5: {
        const int dx = pos.x() - cell.left(), dy = pos.y() - cell.top();
        // Measured from the cell's corner and slightly inside the box that DrawChannelCell paints.
        if (!DropDownRange || dx < 5 || dx > 139 || dy < 10 || dy > 25)
            break;
        // A copy, because GetPossibleRanges returns a reference to a list it rebuilds at every
        // call, and painting calls it too. The inner block releases the lock before the menu is
        // filled and shown.
        std::vector<std::string> ranges;
        {
            std::lock_guard lock(*Plugin->FSettingsSync);
            ranges = m->GetPossibleRanges(channel);
        }
        if (ranges.size() <= 1)
            break;
        // Entries of the previous popup are removed first; otherwise the ranges of several
        // channels would pile up in the one shared menu.
        DropDownRange->clear();
        for (size_t i = 0; i < ranges.size(); ++i) {
            QAction* action = DropDownRange->addAction(QString::fromStdString(ranges[i]));
            const int tag = static_cast<int>(i);
            action->setData(tag);
            // The tag is captured by value, as the loop variable is gone when an entry is chosen.
            // The module and channel are not captured: RangeChoice takes the current ones.
            connect(action, &QAction::triggered, this, [this, tag] { RangeChoice(tag); });
        }
        DropDownRange->popup(viewport()->mapToGlobal(cell.topLeft() + QPoint(4, 28)));
        break;
    }
    default:
        break;
    }
}

}  // namespace keld
