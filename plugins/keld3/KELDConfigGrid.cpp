/*
 * Shows one of the plug-in's module lists as a grid in which the user selects modules, edits their
 * addresses, fills in placeholders from menus and drags modules between lists. Row 0 is the header
 * and row n shows list entry n - 1, with one extra row while a module from another grid hovers
 * over free space. Look settles the colours and state texts of a row for both DrawCell and
 * CellText. The lists are shared with the plug-in's message polls through its recursive
 * FSettingsSync, which nested calls may take again. A drop changes the lists, the host channels
 * and the sample rates under one hold of that lock.
 */
#include "KELDConfigGrid.h"

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPolygon>
#include <QScreen>

#include <array>
#include <mutex>

#include "GDIFunctions.h"
#include "KELDImpl.h"
#include "KELDUnit.h"
#include "QOBConstUnit.h"

namespace keld {

using platform::vcl::Rgb;

namespace {

// Indexed by column, so there must be a name for each weight the constructor passes to
// InitCellGrid.
const char* const kConfigColNames[] = {"MODULE ID", "NAME", "SERIAL NUMBER"};

// Marks a drag as one of modules. The serial number it carries is not read on a drop; Dragged
// takes the module from the source grid's selected row.
constexpr const char* kModuleMime = "application/x-keld-module";
// The width of a placeholder's boxes from the cell's left edge.
constexpr int kBoxReach = 142;
constexpr int kMaxAddress = (1 << 24) - 1;

// The input blocks offered for an empty KELD2-TH8 place.
struct TBlockChoice {
    // On a choice, ranges becomes AvailableRangeCodes and rangeCode the code of the module and its
    // channels.
    const char* text;
    uint8_t moduleInfo;
    std::array<uint8_t, 7> ranges;
    uint8_t rangeCode;
};
constexpr std::array<uint8_t, 7> kNoRanges{255, 255, 255, 255, 255, 255, 255};
// The position is the menu tag, so the table must stay at 100 entries or fewer: TypeChoice reads
// tags from 100 up as module codes.
const std::array<TBlockChoice, 18> kBlocks = {{
    {"Voltage", 0, kNoRanges, 0},
    {"KELD-LA", 2, kNoRanges, 6},
    {"RTD8", 2, {112, 113, 114, 115, 116, 117, 255}, 112},
    {"RTD8 - 1", 2, {112, 113, 114, 115, 116, 121, 255}, 112},
    {"RTD8 - 2", 2, {112, 113, 116, 119, 121, 255, 255}, 112},
    {"RTD8 - 3", 2, {112, 113, 114, 115, 116, 119, 121}, 112},
    {"TC J: -210..1200 \u00B0C", 1, kNoRanges, 14},
    {"TC K: -270..1372 \u00B0C", 1, kNoRanges, 15},
    {"TC T: -270..400 \u00B0C", 1, kNoRanges, 16},
    {"TC E: -270..1000 \u00B0C", 1, kNoRanges, 17},
    {"TC R: -50..1760 \u00B0C", 1, kNoRanges, 18},
    {"TC S: -50..1760 \u00B0C", 1, kNoRanges, 19},
    {"TC B: 0..1820 \u00B0C", 1, kNoRanges, 20},
    {"TC N: -270..1300 \u00B0C", 1, kNoRanges, 21},
    {"TC C: 0..2300 \u00B0C", 1, kNoRanges, 22},
    {"TC L: 0..900 \u00B0C", 1, kNoRanges, 23},
    {"TC M: -200..100 \u00B0C", 1, kNoRanges, 24},
    {"Universal", 2, {7, 20, 21, 22, 25, 254, 254}, 14},
}};

void SetRangeCodes(TQOBModule* m, uint8_t code)
{
    m->RangeCode = code;
    m->SelectedRangeCode.fill(code);
}

// Placeholders count as well, so a module at the address of an unfilled place is a duplicate.
bool IsDuplicate(const TModuleList& list, const TQOBModule* m)
{
    for (TQOBModule* other : list)
        if (other != m && other->CANAddress == m->CANAddress)
            return true;
    return false;
}

// A drop-down box: a white field in a sunken double frame, the button with
// its arrow at the right end, the text.
void DrawDropDownBox(QPainter& painter, const QRect& box, const QString& text, const QFont& font)
{
    // The grey outline stops one pixel short at the right and bottom, where the white lines
    // complete the sunken frame. For a box 142 px wide at x = 2 the last column is 143, so the
    // button spans 129 to 141 and leaves two columns for the frame.
    painter.fillRect(box, Qt::white);
    DrawOutline(painter, box.adjusted(0, 0, -1, -1), Rgb(0x808080));
    painter.setPen(Qt::white);
    painter.drawLine(box.right(), box.top(), box.right(), box.bottom());
    painter.drawLine(box.left(), box.bottom(), box.right(), box.bottom());
    painter.setPen(Rgb(0x404040));
    painter.drawLine(box.left() + 1, box.top() + 1, box.right() - 1, box.top() + 1);
    painter.drawLine(box.left() + 1, box.top() + 1, box.left() + 1, box.bottom() - 1);
    const QRect button(box.right() - 14, box.top() + 2, 13, box.height() - 4);
    DrawGradientCell(painter, button, true, true, false, Qt::black, Qt::white, Rgb(0x808080), Rgb(0xF0F0F0),
                     Rgb(0xD4D0C8), QString(), true);
    const QPoint c = button.center();
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    painter.drawPolygon(QPolygon({QPoint(c.x() - 3, c.y() - 1), QPoint(c.x() + 3, c.y() - 1), QPoint(c.x(), c.y() + 2)}));
    painter.setBrush(Qt::NoBrush);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(QRect(box.left() + 4, box.top() + 1, button.left() - box.left() - 5, box.height() - 1),
                     Qt::AlignLeft | Qt::AlignTop, text);
}

}  // namespace

// Each half of the byte becomes one hexadecimal digit: 0x2A gives "Rev.: 2.A".
QString RevisionText(uint8_t hwRevision)
{
    return QString("Rev.: %1.%2")
        .arg(QString::number(hwRevision >> 4, 16).toUpper(), QString::number(hwRevision & 0xF, 16).toUpper());
}

// ---- the address editor --------------------------------------------------------

TValueInputForm::TValueInputForm(QWidget* owner) : QDialog(owner, Qt::Dialog | Qt::FramelessWindowHint)
{
    setObjectName("ValueInputForm");
    setWindowTitle("Value input");
    setFont(platform::vcl::PixelFont("MS Sans Serif", 10));
    // 85 px for the edit, 2 for the gap and 40 for the Ok label make 127.
    resize(127, 22);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    ValueEdit = new QLineEdit(this);
    ValueEdit->setObjectName("ValueEdit");
    ValueEdit->setMinimumSize(85, 21);
    ValueEdit->installEventFilter(this);
    layout->addWidget(ValueEdit, 1);
    ClosePanel = new QLabel("Ok", this);
    ClosePanel->setObjectName("ClosePanel");
    ClosePanel->setFixedSize(40, 22);
    ClosePanel->setAlignment(Qt::AlignCenter);
    ClosePanel->setFrameShape(QFrame::Panel);
    ClosePanel->setFrameShadow(QFrame::Raised);
    // A QLabel has no click signal, so Ok works through the event filter, as do the Enter and
    // Escape keys of the edit.
    ClosePanel->installEventFilter(this);
    layout->addWidget(ClosePanel);
}

// Moves the window back if it sticks out of the desktop at the right or bottom. QRect::right() is
// the last pixel, hence + 1: on a desktop 1920 px wide, a form 127 px wide at x = 1850 moves to
// 1793. The whole text is selected so that typing replaces the old address.
void TValueInputForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
    if (!s)
        return;
    const QRect desktop = s->availableVirtualGeometry();
    QPoint at = pos();
    if (at.x() + width() > desktop.right() + 1)
        at.setX(desktop.right() + 1 - width());
    if (at.y() + height() > desktop.bottom() + 1)
        at.setY(desktop.bottom() + 1 - height());
    if (at != pos())
        move(at);
    ValueEdit->setFocus();
    ValueEdit->selectAll();
}

bool TValueInputForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ValueEdit && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            accept();
            return true;
        }
        if (key == Qt::Key_Escape) {
            reject();
            return true;
        }
    }
    if (watched == ClosePanel && event->type() == QEvent::MouseButtonRelease) {
        accept();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

// ---- the grid --------------------------------------------------------------------

TConfigGrid::TConfigGrid(QWidget* parent) : DrawGrid(parent)
{
    InitCellGrid(*this, {1, 2, 2});
    viewport()->setAcceptDrops(true);
    setAcceptDrops(true);
    viewport()->setMouseTracking(false);
    OnDrawCell = [this](QPainter& painter, int col, int row, const QRect& rect) { DrawCell(painter, col, row, rect); };
    OnCellText = [this](int col, int row) { return CellText(col, row); };
}

TConfigGrid::~TConfigGrid() = default;

QString TConfigGrid::CellText(int col, int row) const
{
    if (row == 0)
        return kConfigColNames[col];
    if (!Plugin || !FModuleList)
        return QString();
    std::lock_guard lock(*Plugin->FSettingsSync);
    const TRowLook look = Look(row);
    if (!look.valid)
        return QString();
    // Look was valid, so an index past the list can only be the extra row of the dragged module.
    const TQOBModule* m = row - 1 < FModuleList->Count() ? FModuleList->GetItem(row - 1) : FDragModule;
    switch (col) {
    case 0: return QString::number(m->CANAddress);
    case 1: return QString::fromStdString(m->ModuleName + " " + m->BlockName()).trimmed();
    default: return look.serialLine + " " + look.stateLine;
    }
}

// Three modules give 4 rows with the header, or 5 while a module from another grid hovers over
// free space. The count is set only when it differs, because this runs before each paint.
void TConfigGrid::SyncRowCount()
{
    if (!FModuleList)
        return;
    const int rows = FModuleList->Count() + 1 + (FDragOver && FDragModule && FDragModuleIdx == -1 ? 1 : 0);
    if (rows != RowCount()) {
        SetRowCount(rows);
        SetRowHeight(0, 24);
    }
}

// The polls change the list without telling the grid, so the row count is matched here. The lock
// ends before the painting; DrawCell takes it again for each cell, and Look refuses rows that the
// list has lost meanwhile.
void TConfigGrid::paintEvent(QPaintEvent* event)
{
    if (Plugin) {
        std::lock_guard lock(*Plugin->FSettingsSync);
        SyncRowCount();
    }
    DrawGrid::paintEvent(event);
}

// Selects entry num, or nothing if it is out of range. The serial number, -1 for none, is copied
// under the lock so that BlinkSelectedLedAssigned can be called after this function has let it go.
void TConfigGrid::SelectModule(int num)
{
    int serial = -1;
    {
        std::unique_lock<std::recursive_mutex> lock;
        if (Plugin)
            lock = std::unique_lock(*Plugin->FSettingsSync);
        SyncRowCount();
        const bool valid = FModuleList && num >= 0 && num < FModuleList->Count();
        const int before = Row();
        SetRow(valid ? num + 1 : -1);
        // After a sort or a drop another module may stand in the same row, so the listener is told
        // even if the row number is unchanged.
        if (Row() == before && OnSelectCell)
            OnSelectCell(Row());
        if (valid)
            serial = FModuleList->GetItem(num)->SerialNumber;
    }
    viewport()->update();
    if (Plugin)
        Plugin->BlinkSelectedLedAssigned(serial);
}

// mousePressEvent selects the row before it starts the drag, so the source's current row names the
// dragged module. Callers hold the lock while they use the pointer.
TQOBModule* TConfigGrid::Dragged(TConfigGrid* source) const
{
    if (!source || !source->FModuleList)
        return nullptr;
    const int index = source->Row() - 1;
    return index >= 0 && index < source->FModuleList->Count() ? source->FModuleList->GetItem(index) : nullptr;
}

void TConfigGrid::ClearDrag()
{
    FDragOver = false;
    FDragModule = nullptr;
    FDragModuleIdx = -1;
    SyncRowCount();
    viewport()->update();
}

// Records what a drop at pos would do and returns whether it is allowed. Over a placeholder that
// the module can fill, FDragModuleIdx names that entry; outside the module rows, a module from
// another grid gets the extra row. Other module rows refuse it, as does free space in its own
// grid. The marks are worked out afresh at each move.
bool TConfigGrid::DragOver(TConfigGrid* source, QPoint pos, TDragState state)
{
    FDragModule = nullptr;
    FDragModuleIdx = -1;
    bool accept = false;
    if (state == TDragState::Leave || !source || !Plugin || !FModuleList) {
        FDragOver = false;
    } else {
        FDragOver = true;
        std::lock_guard lock(*Plugin->FSettingsSync);
        TQOBModule* dragged = Dragged(source);
        int col = -1, row = -1;
        const bool inCell = MouseToCell(pos, col, row);
        // The header and the extra row count as free space, so the pointer can rest on the extra
        // row without making it vanish.
        const bool moduleRow = inCell && row >= 1 && row <= FModuleList->Count();
        if (dragged && moduleRow && TModuleList::CanFillEmpty(FModuleList->GetItem(row - 1), dragged)) {
            accept = true;
            FDragModule = dragged;
            FDragModuleIdx = row - 1;
        } else if (dragged && !moduleRow && source != this) {
            accept = true;
            FDragModule = dragged;
        }
    }
    SyncRowCount();
    viewport()->update();
    return accept;
}

// Works out the target again from pos instead of trusting the marks DragOver left. The serial
// number is kept because the module may live on in a placeholder, where its old pointer no longer
// leads.
void TConfigGrid::DragDrop(TConfigGrid* source, QPoint pos)
{
    if (!source || !Plugin || !FModuleList) {
        ClearDrag();
        return;
    }
    int32_t serial = 0;
    {
        std::lock_guard lock(*Plugin->FSettingsSync);
        TQOBModule* dragged = Dragged(source);
        // after a module left the source: both lists shown anew, the host
        // channels and the sample rates
        auto moved = [&] {
            source->SyncRowCount();
            source->viewport()->update();
            FModuleList->SortByAddress();
            Plugin->MountChannels(true);
            (void)Plugin->SetSampleRate(false);
        };
        // the placeholder row under the drop, not the extra row
        int col = -1, row = -1;
        const bool inCell = MouseToCell(pos, col, row);
        const bool moduleRow = inCell && row >= 1 && row <= FModuleList->Count();
        if (dragged && moduleRow) {
            serial = dragged->SerialNumber;
            TQOBModule* target = FModuleList->GetItem(row - 1);
            // If FillEmpty refuses, the source list keeps the module. On success target has its
            // identity, and dragged must not be used after RemoveModule.
            if (target != dragged && FModuleList->FillEmpty(target, dragged, Plugin->FPort.Get())) {
                source->FModuleList->RemoveModule(dragged);
                moved();
            }
        } else if (dragged && source != this) {
            serial = dragged->SerialNumber;
            // Set before the module joins the list, because code 0 would mark it as unassigned. If
            // this grid shows the unassigned list, SetSampleRate in moved() puts it back to 0.
            dragged->SampleRateCode = Plugin->FSampleRateCode;
            FModuleList->Add(dragged);
            source->FModuleList->Extract(dragged);
            moved();
        }
    }
    Plugin->RefreshForm();
    // The marks are cleared before SyncRowCount, which would otherwise still count the extra row.
    FDragOver = false;
    FDragModule = nullptr;
    FDragModuleIdx = -1;
    SyncRowCount();
    source->SyncRowCount();
    int selected = Row() - 1;
    {
        std::lock_guard lock(*Plugin->FSettingsSync);
        // The sort may have moved the module, so its row is looked up anew; if it is not in this
        // list, the old selection stays.
        if (TQOBModule* m = FModuleList->FindModule(serial))
            selected = FModuleList->IndexOf(m);
    }
    // the source first, so that the LEDs end on this grid's selection
    if (source != this)
        source->SelectModule(-1);
    SelectModule(selected);
    viewport()->update();
}

// Text that is no number, or a number outside 0 to kMaxAddress, changes nothing. The row is
// checked again because the list can change while the editor is open.
void TConfigGrid::ApplyAddress(int row, const QString& text)
{
    if (!Plugin || !FModuleList)
        return;
    std::lock_guard lock(*Plugin->FSettingsSync);
    try {
        if (row < 1 || row > FModuleList->Count())
            return;
        bool ok = false;
        // Parsed as 64 bits so that 4294967296 fails the range test below instead of wrapping to 0
        // in an int.
        const qlonglong value = text.trimmed().toLongLong(&ok);
        if (!ok || value < 0 || value > kMaxAddress)
            return;
        TQOBModule* m = FModuleList->GetItem(row - 1);
        m->CANAddress = static_cast<int32_t>(value);
        if (Plugin->FPort)
            m->SendSmlRateAndDataFormatMsg(Plugin->FPort.Get(), m->ModuleType);
        FModuleList->SortByAddress();
        const TQOBModule* found = FModuleList->FindModule(m->SerialNumber);
        SelectModule(FModuleList->IndexOf(found ? found : m));
    } catch (...) {
        // a failed command leaves the grid as it is
    }
}

// Opens the editor over the address cell. The lock covers only the reading of the address, since
// holding it while the dialog is open would block other threads that need the lists; ApplyAddress
// takes it anew.
void TConfigGrid::EditAddress(int row)
{
    if (!FModuleList || row < 1 || row > FModuleList->Count())
        return;
    QString address;
    {
        std::lock_guard lock(*Plugin->FSettingsSync);
        address = QString::number(FModuleList->GetItem(row - 1)->CANAddress);
    }
    TValueInputForm form(this);
    form.move(viewport()->mapToGlobal(CellRect(0, row).topLeft()));
    form.ValueEdit->setText(address);
    // Points to a form on the stack and so is valid only while exec runs.
    ValueInput = &form;
    const bool ok = form.exec() == QDialog::Accepted;
    ValueInput = nullptr;
    if (ok)
        ApplyAddress(row, form.ValueEdit->text());
}

// Offers the models for the upper box or the input blocks for the lower one, and returns whether a
// menu was opened. popup does not wait: TypeChoice runs later, on the row that is selected then.
bool TConfigGrid::PopupPlaceholderMenu(int row, bool upper)
{
    if (!DropDownType || !FModuleList || row < 1 || row > FModuleList->Count())
        return false;
    TQOBModule* m = FModuleList->GetItem(row - 1);
    if (!m->IsEmpty())
        return false;
    const QRect cell = CellRect(1, row);
    // Also deletes the actions of the previous menu, and their connections with them.
    DropDownType->clear();
    auto add = [this](const QString& text, int tag) {
        QAction* action = DropDownType->addAction(text);
        action->setData(tag);
        connect(action, &QAction::triggered, this, [this, tag] { TypeChoice(tag); });
    };
    if (upper) {
        // Tags from 100 up carry a module code: TypeChoice turns 110 back into 10.
        add(ModelName(10), 110);
        add(ModelName(11), 111);
        DropDownType->popup(viewport()->mapToGlobal(cell.topLeft() + QPoint(4, 18)));
        return true;
    }
    if (m->ModuleCode != 10)
        return false;
    for (int tag = 0; tag < static_cast<int>(kBlocks.size()); ++tag)
        add(QString::fromUtf8(kBlocks[static_cast<size_t>(tag)].text), tag);
    DropDownType->popup(viewport()->mapToGlobal(cell.topLeft() + QPoint(4, 30)));
    return true;
}

// Applies a menu choice to the selected entry of the assigned list. Tag 111 sets module code 11,
// info 0 and range code 2; tag 2, RTD8, sets info 2, its seven range entries and range code 112.
void TConfigGrid::TypeChoice(int tag)
{
    if (!Plugin || !Plugin->ModuleList)
        return;
    const int index = CurrentModule();
    if (index < 0 || index >= Plugin->ModuleList->Count())
        return;
    TQOBModule* m = Plugin->ModuleList->GetItem(index);
    if (tag >= 100) {
        m->ModuleCode = static_cast<uint8_t>(tag - 100);
        if (m->ModuleCode == 11) {
            m->ModuleInfo = 0;
            SetRangeCodes(m, 2);
        } else if (m->ModuleCode == 10) {
            m->ModuleInfo = 0;
            SetRangeCodes(m, 0);
        }
    } else if (tag >= 0 && tag < static_cast<int>(kBlocks.size())) {
        const TBlockChoice& b = kBlocks[static_cast<size_t>(tag)];
        m->ModuleInfo = b.moduleInfo;
        m->AvailableRangeCodes = b.ranges;
        SetRangeCodes(m, b.rangeCode);
    } else {
        return;
    }
    // Must follow the changes above, so that the values derived from the codes match them.
    m->RefreshVariables();
    viewport()->update();
}

// ---- mouse and drag --------------------------------------------------------------

void TConfigGrid::mousePressEvent(QMouseEvent* event)
{
    int col = -1, row = -1;
    const QPoint pos = event->position().toPoint();
    if (!MouseToCell(pos, col, row) || !FModuleList || row < 1 || row > FModuleList->Count()) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    SelectModule(row - 1);
    // Column 0 is left to the address editor, and a placeholder has no module to drag.
    if (event->button() != Qt::LeftButton || col < 1 || FModuleList->GetItem(row - 1)->IsEmpty())
        return;
    auto* data = new QMimeData;
    data->setData(kModuleMime, QByteArray::number(FModuleList->GetItem(row - 1)->SerialNumber));
    auto* drag = new QDrag(this);
    // The drag takes ownership of data, and Qt deletes the drag itself when it is over, so nothing
    // is freed here.
    drag->setMimeData(data);
    QPixmap image(CellRect(col, row).size());
    image.fill(Qt::transparent);
    viewport()->render(&image, QPoint(), QRegion(CellRect(col, row)));
    drag->setPixmap(image);
    drag->exec(Qt::MoveAction);
}

void TConfigGrid::mouseReleaseEvent(QMouseEvent* event)
{
    QAbstractScrollArea::mouseReleaseEvent(event);
    int col = -1, row = -1;
    const QPoint pos = event->position().toPoint();
    if (!MouseToCell(pos, col, row) || !FModuleList || row < 1 || row > FModuleList->Count())
        return;
    // The list can be sorted or changed while the editor is open, so the row has to be tested
    // again below.
    if (col == 0)
        EditAddress(row);
    if (row > FModuleList->Count() || !FModuleList->GetItem(row - 1)->IsEmpty())
        return;
    const QRect cell = CellRect(1, row);
    // In a 34-px row the first 17 px belong to the model box and the rest to the block box, as
    // DrawCell paints them.
    if (event->button() == Qt::LeftButton && col == 1 && pos.x() - cell.left() <= kBoxReach)
        PopupPlaceholderMenu(row, pos.y() < cell.top() + cell.height() / 2);
}

void TConfigGrid::dragEnterEvent(QDragEnterEvent* event)
{
    // source() is null for a drag from another program, so only grids of this one pass.
    auto* source = dynamic_cast<TConfigGrid*>(event->source());
    if (!source || !event->mimeData()->hasFormat(kModuleMime)) {
        event->ignore();
        return;
    }
    // entering is accepted so that the moves over the rows are seen
    DragOver(source, event->position().toPoint(), TDragState::Enter);
    event->acceptProposedAction();
}

void TConfigGrid::dragMoveEvent(QDragMoveEvent* event)
{
    auto* source = dynamic_cast<TConfigGrid*>(event->source());
    if (DragOver(source, event->position().toPoint(), TDragState::Move))
        event->acceptProposedAction();
    else
        event->ignore();
}

// The null source makes DragOver remove its marks and the extra row.
void TConfigGrid::dragLeaveEvent(QDragLeaveEvent*) { DragOver(nullptr, QPoint(), TDragState::Leave); }

void TConfigGrid::dropEvent(QDropEvent* event)
{
    auto* source = dynamic_cast<TConfigGrid*>(event->source());
    DragDrop(source, event->position().toPoint());
    event->acceptProposedAction();
}

// ---- painting --------------------------------------------------------------------

TConfigGrid::TRowLook TConfigGrid::Look(int row) const
{
    // valid stays false for the header and for rows behind the list, and callers must then leave
    // the other fields alone.
    TRowLook look;
    if (!Plugin || !FModuleList || row < 1)
        return look;
    std::lock_guard lock(*Plugin->FSettingsSync);
    const TColorScheme& s = ColorScheme();
    const int count = FModuleList->Count();
    const bool extraRow = FDragOver && FDragModule && FDragModuleIdx == -1 && row == count + 1;
    if (row > count && !extraRow)
        return look;
    const TQOBModule* m = extraRow ? FDragModule : FModuleList->GetItem(row - 1);
    look.valid = true;
    look.dropTarget = extraRow || (FDragModule && FDragModuleIdx == row - 1);
    const bool selected = Row() == row;
    const bool assigned = FModuleList->IsAssignedList();
    // The extra row's module still belongs to the other list, so it is not compared with this one.
    const bool duplicate = !extraRow && IsDuplicate(*FModuleList, m);
    // An address error outranks the drop colours, and these outrank the empty and normal ones.
    // Only the assigned list shows address errors.
    if (assigned && (!m->IsAddressValid() || duplicate)) {
        look.start = selected ? s.selectedErrorStart : s.moduleErrorStart;
        look.end = selected ? s.selectedErrorEnd : s.moduleErrorEnd;
    } else if (look.dropTarget) {
        look.start = s.dropStart;
        look.end = s.dropEnd;
    } else if (m->IsEmpty()) {
        look.start = selected ? s.selectedEmptyStart : s.emptyStart;
        look.end = selected ? s.selectedEmptyEnd : s.emptyEnd;
    } else {
        look.start = selected ? s.selectedStart : s.moduleRowStart;
        look.end = selected ? s.selectedEnd : s.moduleRowEnd;
    }
    look.serialLine = m->SerialNumber < 0 ? QString("Module missing!") : QString("SN: %1").arg(m->SerialNumber);
    // A duplicate is named first, so an address that is both double and invalid shows only the
    // duplicate.
    if (assigned && duplicate)
        look.stateLine = "Duplicate module ID!";
    else if (!assigned || m->IsAddressValid())
        look.stateLine = RevisionText(m->HWRevision);
    else
        look.stateLine = "Module ID to high!";
    return look;
}

void TConfigGrid::DrawCell(QPainter& painter, int col, int row, const QRect& rect)
{
    const TColorScheme& s = ColorScheme();
    if (row == 0) {
        // These literals equal ColorScheme().header, so a new header colour must be set in both
        // places.
        DrawGradientCell(painter, rect, true, true, true, Qt::black, Qt::white, Rgb(0xACA899), Rgb(0xFAFAFA),
                         Rgb(0xCFCECF), kConfigColNames[col], false);
        return;
    }
    if (!Plugin || !FModuleList)
        return;
    // Held for the whole cell, because m below points to a module of a list that the polls change.
    std::lock_guard lock(*Plugin->FSettingsSync);
    const TRowLook look = Look(row);
    if (!look.valid)
        return;
    const int count = FModuleList->Count();
    const bool extraRow = FDragOver && FDragModule && FDragModuleIdx == -1 && row == count + 1;
    // The same choice as in Look; if the two differed, the colours and texts would belong to
    // different modules.
    TQOBModule* m = extraRow ? FDragModule : FModuleList->GetItem(row - 1);
    const bool dropTarget = look.dropTarget;
    const QColor start = look.start, end = look.end;
    const QFont normal = font();
    QFont bold = normal;
    bold.setBold(true);
    const int textHeight = QFontMetrics(normal).height();
    auto text = [&](int top, const QFont& f, const QString& t) {
        painter.setFont(f);
        painter.setPen(Qt::black);
        painter.drawText(QRect(rect.left() + 2, top, rect.width() - 4, textHeight + 2), Qt::AlignLeft | Qt::AlignTop,
                         t);
    };
    switch (col) {
    case 0: {
        // A placeholder's address is bold on the empty colours; real modules, and a placeholder
        // under a drag, get the colours of an edit field.
        const bool plain = m->IsEmpty() && !dropTarget;
        DrawGradientCell(painter, rect, true, true, plain, Qt::black, Rgb(0xC0C0C0), Rgb(0x808080),
                         plain ? s.emptyStart : Rgb(0xF1F3F6), plain ? s.emptyEnd : Qt::white,
                         QString::number(m->CANAddress), true);
        break;
    }
    case 1:
        // Without border and text this only fills the background; the frame colours passed are not
        // used.
        DrawGradientCell(painter, rect, false, true, false, Qt::black, start, end, start, end, QString(), true);
        if (m->IsEmpty()) {
            // Heights of 17 and 16 px fit both boxes into a 34-px row and put their border where
            // mouseReleaseEvent splits the cell. That test shares kBoxReach too.
            DrawDropDownBox(painter, QRect(rect.left() + 2, rect.top(), kBoxReach, 17),
                            QString::fromStdString(m->ModuleName), normal);
            DrawDropDownBox(painter, QRect(rect.left() + 2, rect.top() + 17, kBoxReach, 16),
                            QString::fromStdString(m->BlockName()), normal);
        } else {
            text(rect.top() + 2, bold, QString::fromStdString(m->ModuleName));
            text(rect.bottom() - textHeight - 3, normal, QString::fromStdString(m->BlockName()));
        }
        break;
    default: {
        DrawGradientCell(painter, rect, false, true, false, Qt::black, start, end, start, end, QString(), true);
        text(rect.top() + 2, bold, look.serialLine);
        // The second line is placed from the bottom: in a row from 0 to 33 with text 13 px high it
        // starts at 33 - 13 - 3 = 17.
        text(rect.bottom() - textHeight - 3, normal, look.stateLine);
        break;
    }
    }
}

}  // namespace keld
