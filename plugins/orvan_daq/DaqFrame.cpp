/*
 * Shows the boards and enclosures of an Orvan DAQ system in a grid and lets the user change them
 * through popup menus and modal dialogs. Init takes pointers to the model, lays out the rows and
 * stores each board's ID in a cell. From then on BoardOfRow and RowOfBoard translate between rows
 * and boards through that text. A click goes from the grid to CardsGridMouseUp, which opens a menu
 * or dialog that changes the board, and a Board...Update method then rewrites the affected cells.
 * Rescanning runs the device scan on a worker thread, during which scanning_ keeps DrawCell away
 * from the model, and ends in a new Init.
 */
#include "DaqFrame.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <thread>

#include "DaqLoggerLow.h"
#include "OrvanAdvSettings_Form.h"
#include "OrvanBoard.h"
#include "OrvanChassis.h"
#include "OrvanDAQ.h"
#include "OrvanSync_Form.h"
#include "OrvanStoreLoadSettings.h"
#include "Orvan_DIOConfig.h"
#include "Orvan_SRLimits_Form.h"
#include "Orvan_VGPSConfig.h"
#include "SyncOptions.h"
#include "platform/vcl.h"

namespace orvan {

namespace {

// The colours hold red in the lowest byte, so they have to go through BgrColor before Qt can use
// them.
constexpr uint32_t kFrameColour = 14866385;
constexpr uint32_t kFixedColour = 11838360;
constexpr uint32_t kEnclosureColour = 12285019;
constexpr uint32_t kBoardColour = 13352377;
// The notification the host's window gets after the used boards changed.
constexpr uint32_t kUsedBoardsChanged = 5012;
constexpr const char* kRevision = "Orvan.Daq Revision: 2.5.48441.00";

QFont FrameFont(bool bold = false) { return platform::vcl::PixelFont("Tahoma", 11, bold); }

using platform::vcl::Make;

QLabel* MakeLabel(QWidget* parent, const char* name, QPoint at, const QString& text)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    // Names and addresses come from devices and the system. With QLabel's automatic format, a text
    // that looks like markup would be rendered instead of shown.
    label->setTextFormat(Qt::PlainText);
    label->move(at);
    label->adjustSize();
    return label;
}

QString Q(const std::string& s) { return QString::fromStdString(s); }

// Text of nothing but white space gives an empty string; the early return also keeps npos out of
// the length calculation. For " 12 " the first kept index is 1 and the last is 2, so the length is
// 2 - 1 + 1 = 2.
std::string Trim(const std::string& s)
{
    const auto b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos)
        return {};
    return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

// The comparison is exact, including upper and lower case.
bool HasTimeSource(const TBoard& board, const std::string& name)
{
    return std::find(board.TimeSources.begin(), board.TimeSources.end(), name) != board.TimeSources.end();
}

bool AnyCANCapable(const TBoard& board)
{
    return std::any_of(board.AIList.begin(), board.AIList.end(), [](const auto& ai) { return ai->CANCapable; });
}

}  // namespace

// The lowest byte is red, then green, then blue. 14866385 is 0xE2D7D1, which gives red 209, green
// 215 and blue 226.
QColor BgrColor(uint32_t bgr) { return QColor(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF)); }

void SetupLook(QWidget& widget, uint32_t bgr)
{
    widget.setFont(FrameFont());
    // A child widget paints no background of its own by default, so without this the Window colour
    // set below would not show.
    widget.setAutoFillBackground(true);
    QPalette palette = widget.palette();
    palette.setColor(QPalette::Window, BgrColor(bgr));
    widget.setPalette(palette);
}

// Decides about a key before the edit sees it. Swallow means the key is used up, Pass lets the
// edit handle it, and Check leaves the decision to the caller. The character is stored in typed
// only for Check; otherwise typed keeps its old value.
EditKey FilterEditKey(QWidget& edit, const QKeyEvent& key, QChar& typed)
{
    if (key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter) {
        // As a Tab would: the next control takes the focus.
        QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier, "\t");
        // The event is delivered at once and passes through the edit's event filter again. There
        // Key_Tab yields Pass, so the nested call ends and the edit moves the focus.
        QCoreApplication::sendEvent(&edit, &tab);
        return EditKey::Swallow;
    }
    // Keys without text, such as the arrows, must get through or the cursor could not be moved in
    // a filtered edit.
    if (key.key() == Qt::Key_Backspace || key.key() == Qt::Key_Tab || key.key() == Qt::Key_Backtab ||
        key.text().isEmpty())
        return EditKey::Pass;
    typed = key.text().at(0);
    return EditKey::Check;
}

// ---- TStringGridEx ----------------------------------------------------------

TStringGridEx::TStringGridEx(QWidget* parent) : DrawGrid(parent)
{
    // The header row stays. The grid never holds the keyboard focus: a
    // click gives it to the frame, which passes the navigation keys on.
    SetFixedRows(1);
    setFocusPolicy(Qt::NoFocus);
    viewport()->setFocusPolicy(Qt::NoFocus);
    // Without tracking, Qt reports moves only while a button is held, and the cell hints would not
    // follow the pointer.
    viewport()->setMouseTracking(true);
    OnCellText = [this](int col, int row) { return Cell(col, row); };
}

// Rows can have different lengths, as SetCell extends only the row it writes, so both indexes are
// checked against the actual storage. A cell that was never written reads as empty text. The
// reference can become invalid with the next SetCell or ClearCells.
const QString& TStringGridEx::Cell(int col, int row) const
{
    static const QString empty;
    if (row < 0 || row >= static_cast<int>(cells_.size()) || col < 0 ||
        col >= static_cast<int>(cells_[static_cast<size_t>(row)].size()))
        return empty;
    return cells_[static_cast<size_t>(row)][static_cast<size_t>(col)];
}

// Grows the storage up to the given cell and fills the gaps with empty text. It does not touch the
// grid's row count, which Init sets separately. Negative indexes are ignored.
void TStringGridEx::SetCell(int col, int row, const QString& text)
{
    if (row < 0 || col < 0)
        return;
    if (cells_.size() <= static_cast<size_t>(row))
        cells_.resize(static_cast<size_t>(row) + 1);
    auto& line = cells_[static_cast<size_t>(row)];
    if (line.size() <= static_cast<size_t>(col))
        line.resize(static_cast<size_t>(col) + 1);
    line[static_cast<size_t>(col)] = text;
    viewport()->update();
}

// Removes the header texts as well, so InitCardGrid has to run again afterwards.
void TStringGridEx::ClearCells()
{
    cells_.clear();
    viewport()->update();
}

void TStringGridEx::mousePressEvent(QMouseEvent* event)
{
    // The focus moves before the base class handles the press, so the arrow keys reach
    // TDaqFrame::keyPressEvent after a click in the grid.
    if (QWidget* parent = parentWidget())
        parent->setFocus(Qt::MouseFocusReason);
    DrawGrid::mousePressEvent(event);
}

void TStringGridEx::mouseReleaseEvent(QMouseEvent* event)
{
    if (OnMouseUp)
        OnMouseUp(*event);
}

void TStringGridEx::mouseMoveEvent(QMouseEvent* event)
{
    if (OnMouseMove)
        OnMouseMove(event->position().toPoint());
}

// ---- TDaqFrame ----------------------------------------------------------------

std::function<QAction*(QMenu&, QPoint)>& TDaqFrame::PopupHandler()
{
    // One handler serves all frames. While it is empty, Popup shows the real menu; a handler set
    // here picks the action in its place.
    static std::function<QAction*(QMenu&, QPoint)> handler;
    return handler;
}

std::function<int(QDialog&)>& TDaqFrame::DialogRunner()
{
    static std::function<int(QDialog&)> runner;
    return runner;
}

// A runner replaces exec for each dialog opened through here, and its result counts like that of
// exec: OpenDIOConfig applies changes only for QDialog::Accepted.
int TDaqFrame::RunDialog(QDialog& dialog) { return DialogRunner() ? DialogRunner()(dialog) : dialog.exec(); }

TDaqFrame::TDaqFrame(QWidget* parent) : QWidget(parent)
{
    setObjectName("DaqFrame");
    setWindowFlags(Qt::Widget | Qt::FramelessWindowHint);
    // The frame takes the focus its grid passes on (and its keys).
    setFocusPolicy(Qt::ClickFocus);
    SetupLook(*this, kFrameColour);
    resize(760, 200);

    lblNetwork_ = MakeLabel(this, "lblNetwork", {3, 6}, "ORVANet");
    cbbNetwork_ = Make<QComboBox>(this, "cbbNetwork", QRect(51, 3, 211, 21));
    cbbNetwork_->setAccessibleName("ORVANet");
    btnRescan_ = Make<QPushButton>(this, "btnRescan", QRect(3, 25, 142, 25));
    btnRescan_->setText("Rescan Devices");
    connect(btnRescan_, &QPushButton::clicked, this, [this] { btnRescanClick(); });
    chkAAFFilters_ = Make<QCheckBox>(this, "chk_AAFFilters", QRect(165, 30, 100, 17));
    chkAAFFilters_->setText("Alias Free filters");
    chkAAFFilters_->setChecked(true);
    chkAAFFilters_->adjustSize();
    daqDeviceInfoLabel_ = Make<QLabel>(this, "DaqDeviceInfoLabel", QRect(268, 0, 224, 46));
    daqDeviceInfoLabel_->setTextFormat(Qt::PlainText);
    daqDeviceInfoLabel_->setText("Vantelis Orvan device information");
    daqDeviceInfoLabel_->setFont(FrameFont(true));
    daqDeviceInfoLabel_->setAlignment(Qt::AlignCenter);
    daqDeviceInfoLabel_->setWordWrap(true);
    daqDeviceInfoLabel_->setAutoFillBackground(true);
    QPalette grey = daqDeviceInfoLabel_->palette();
    grey.setColor(QPalette::Window, QColor(0xC0, 0xC0, 0xC0));
    daqDeviceInfoLabel_->setPalette(grey);
    // QLabel has no click signal, so the Shift click that opens the advanced settings is caught in
    // eventFilter.
    daqDeviceInfoLabel_->installEventFilter(this);
    lblSetupBuffer_ = MakeLabel(this, "lblSetupBuffer", {498, 9}, "Setupscreen Buffer");
    edtSetupBuffer_ = Make<QLineEdit>(this, "edtSetupBuffer", QRect(610, 6, 105, 21));
    edtSetupBuffer_->setAccessibleName("Setupscreen Buffer");
    edtSetupBuffer_->setText("10");
    edtSetupBuffer_->installEventFilter(this);
    // Connected after the initial text is set, so that text triggers nothing; the call at the end
    // of the constructor gives it its colour.
    connect(edtSetupBuffer_, &QLineEdit::textChanged, this, [this] { SetupBufferChanged(); });
    lblSetupBufferUnit_ = MakeLabel(this, "lblSetupBufferUnit", {721, 9}, "sec");
    revInfo_ = MakeLabel(this, "RevInfo", {698, 28}, "");
    revInfo_->setAlignment(Qt::AlignRight);

    grid_ = new TStringGridEx(this);
    grid_->setObjectName("CardsGrid");
    grid_->setAccessibleName("Cards");
    grid_->setGeometry(0, 50, 740, 140);
    grid_->setFrameShape(QFrame::NoFrame);
    grid_->setFont(FrameFont());
    QPalette gridPalette = grid_->viewport()->palette();
    gridPalette.setColor(QPalette::Base, BgrColor(kFrameColour));
    gridPalette.setColor(QPalette::Window, BgrColor(kFrameColour));
    grid_->viewport()->setPalette(gridPalette);
    grid_->viewport()->setAutoFillBackground(true);
    grid_->SetColCount(ColCount);
    // One weight for each column, in the order of the header texts. Columns with weight 0 still
    // keep their cell text, and the lookup between rows and boards depends on the stored board ID,
    // not on its being visible.
    grid_->SetColWeights({0, 0, 25, 150, 60, 0, 60, 35, 40, 40, 50, 85, 85, 80, 20});
    grid_->SetDefaultRowHeight(20);
    grid_->SetRowCount(1);
    grid_->OnDrawCell = [this](QPainter& p, int col, int row, const QRect& r) { DrawCell(p, col, row, r); };
    grid_->OnMouseUp = [this](QMouseEvent& e) { CardsGridMouseUp(e.button(), e.modifiers(), e.position().toPoint()); };
    grid_->OnMouseMove = [this](QPoint point) {
        int col = -1, row = -1;
        // A move within the same cell ends here. Otherwise each small movement would hide the hint
        // and show it again.
        if (!grid_->MouseToCell(point, col, row) || (col == hintCol_ && row == hintRow_))
            return;
        hintCol_ = col;
        hintRow_ = row;
        // The old hint is removed first because the new cell may have none to replace it.
        QToolTip::hideText();
        const QString hint = GetGridHint(col, row);
        if (!hint.isEmpty())
            QToolTip::showText(grid_->viewport()->mapToGlobal(point), hint, grid_->viewport());
    };
    InitCardGrid();
    SetupBufferChanged();
}

// The grid refuses the focus, so its navigation keys arrive here. Keys it does not use go to the
// base class and can travel on to the parent.
void TDaqFrame::keyPressEvent(QKeyEvent* event)
{
    // The grid's navigation keys: its rows are reached from the keyboard.
    if (grid_ && grid_->NavigateKey(event->key()))
        event->accept();
    else
        QWidget::keyPressEvent(event);
}

// Returning true withholds the event from the watched widget. Only digits get into the buffer edit
// by typing; whether the number is in range is shown by SetupBufferChanged and not enforced here.
bool TDaqFrame::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == edtSetupBuffer_ && event->type() == QEvent::KeyPress) {
        QChar c;
        const EditKey verdict = FilterEditKey(*edtSetupBuffer_, *static_cast<QKeyEvent*>(event), c);
        return verdict == EditKey::Swallow || (verdict == EditKey::Check && !c.isDigit());
    }
    if (watched == daqDeviceInfoLabel_ && event->type() == QEvent::MouseButtonRelease) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // Shift must be the only one of the three modifiers held, so Ctrl+Shift does nothing. The
        // event is passed on to the label in either case.
        if ((mouse->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) == Qt::ShiftModifier)
            OpenAdvSettings();
        return false;
    }
    return QWidget::eventFilter(watched, event);
}

// Colours the text black for 5 to 50 inclusive and red for anything else: "50" is black, while
// "51" and an empty text are red, the latter because toInt fails. The text itself is left alone.
void TDaqFrame::SetupBufferChanged()
{
    bool ok = false;
    const int value = edtSetupBuffer_->text().toInt(&ok);
    QPalette palette = edtSetupBuffer_->palette();
    palette.setColor(QPalette::Text, ok && value >= 5 && value <= 50 ? Qt::black : Qt::red);
    edtSetupBuffer_->setPalette(palette);
}

bool TDaqFrame::AAFFiltersChecked() const { return chkAAFFilters_->isChecked(); }

// Hands out the text as typed, so it can be empty or outside the range that is shown in black.
std::string TDaqFrame::SetupBufferText() const { return edtSetupBuffer_->text().toStdString(); }

// The headers are ordinary cells of row 0. They have to be written again after each ClearCells,
// and their order must match the column constants used elsewhere.
void TDaqFrame::InitCardGrid()
{
    static const char* headers[ColCount] = {"ID",  "ID",      "Slot", "Name",    "SN",       "Cal",        "SRMax", "AI",
                                            "AI bits", "CNT", "DIO",  "Sync In", "Sync Out", "Adv. Board", "MS"};
    for (int c = 0; c < ColCount; ++c)
        grid_->SetCell(c, 0, headers[c]);
}

// False until Init has supplied a board list, which keeps the header buttons away from an empty
// frame.
bool TDaqFrame::HasBoards() const { return boards_ && boards_->Count() > 0; }

// Keeps pointers to the three model objects and owns none of them, so they must outlive their use
// here or be replaced by another Init. The pointers are set first because the cell and network
// code called further down reads them.
void TDaqFrame::Init(TBoards& boards, TChassises& chassises, const std::string& mask, const std::string& address,
                     TOrvanDAQ& daq)
{
    boards_ = &boards;
    chassises_ = &chassises;
    daq_ = &daq;
    chkAAFFilters_->setChecked(daq.AliasFree());
    revInfo_->setText(kRevision);
    revInfo_->adjustSize();
    // Keeps the right edge at x = 738 whatever the text width: a label 180 pixels wide starts at
    // 558.
    revInfo_->move(698 + 40 - revInfo_->width(), 28);
    edtSetupBuffer_->setText(QString::number(daq.SetupBufferSecondsValue()));
    // Old board IDs must go before the new rows are written, or RowOfBoard could find a board in a
    // row that no longer belongs to it.
    grid_->ClearCells();
    grid_->SetRowCount(1);
    InitCardGrid();

    std::vector<TChassis*> enclosures;
    for (int i = 0; i < chassises.Count(); ++i)
        enclosures.push_back(chassises.Items(i));
    // Sorts a local list of pointers, so the order in the model stays as it is. Enclosures with
    // equal IDs keep their order.
    std::stable_sort(enclosures.begin(), enclosures.end(),
                     [](const TChassis* a, const TChassis* b) { return a->EnclosureID < b->EnclosureID; });
    // Boards whose enclosure is not in the list are shown under a row of their own.
    std::vector<TBoard*> orphans;
    for (int i = 0; i < boards.Count(); ++i) {
        TBoard* b = boards.Boards(i);
        if (!chassises.FindById(b->ChassisId))
            orphans.push_back(b);
    }
    // One header, one row for each board and each enclosure, and one more if there are orphans.
    // With 5 boards, 2 enclosures and one orphan among the boards that is 1 + 5 + 2 + 1 = 9. The
    // count must be set before filling, because RowOfBoard searches only up to RowCount.
    grid_->SetRowCount(1 + boards.Count() + static_cast<int>(enclosures.size()) + (orphans.empty() ? 0 : 1));

    int row = 1;
    // Writes the cells that identify the board and moves on to the next row. It must run before
    // fillBoardCells, whose methods find their row through the board ID written here.
    auto boardRow = [&](TBoard& b, const TChassis* enclosure) {
        QString slot = QString::number(b.SlotNo);
        // The asterisk marks the board in the enclosure's star hub slot. Orphans pass no enclosure
        // and never get one.
        if (enclosure && b.SlotNo == enclosure->StarHubSlot)
            slot += "*";
        grid_->SetCell(ColBoardId, row, QString::number(b.BoardID));
        grid_->SetCell(ColSlot, row, slot);
        grid_->SetCell(ColName, row, Q(b.BoardName));
        grid_->SetCell(ColSN, row, Q(Trim(b.SerialNumber)));
        grid_->SetCell(ColCal, row, "OK");
        ++row;
    };
    auto fillBoardCells = [&](TBoard& b) {
        BoardAIBitsUpdate(b);
        BoardCNTUpdate(b);
        BoardDIOUpdate(b);
        BoardEnabledAIUpdate(b);
        BoardSRUpdate(b);
        BoardClkUpdate(b);
        BoardMSUpdate(b);
        BoardAdvSettingsUpdate(b);
    };
    for (TChassis* c : enclosures) {
        std::string name = c->Name;
        // The ID is added only when there are several enclosures to tell apart. The row then reads
        // like "Name (2)  node  (address)".
        if (enclosures.size() >= 2)
            name += " (" + std::to_string(c->EnclosureID) + ")";
        name += "  " + c->NetNodeName;
        if (!c->NetNodeIP.empty())
            name += "  (" + c->NetNodeIP + ")";
        // The board ID cell of this row stays empty. That is what makes BoardOfRow return null
        // here and DrawCell paint the row as an enclosure.
        grid_->SetCell(ColEnclosureId, row, QString::number(c->EnclosureID));
        grid_->SetCell(ColName, row, Q(name));
        const std::string sn = Trim(c->SerialNumber);
        // A serial number of "FFFFFFFF" is stored as empty text.
        grid_->SetCell(ColSN, row, sn == "FFFFFFFF" ? QString() : Q(sn));
        grid_->SetRowHeight(row, 20);
        ++row;
        for (int i = 0; i < boards.Count(); ++i) {
            TBoard* b = boards.Boards(i);
            if (b->ChassisId != c->EnclosureID)
                continue;
            boardRow(*b, c);
            fillBoardCells(*b);
        }
    }
    if (!orphans.empty()) {
        grid_->SetCell(ColName, row, "unknown enclosure");
        ++row;
        for (TBoard* b : orphans) {
            boardRow(*b, nullptr);
            fillBoardCells(*b);
        }
    }
    FillNetworkCombo(mask, address);
}

// Each entry carries a raw pointer to an address of the interface list, with null for "None". The
// pointers are valid only as long as that list, so the combo has to be filled again when the list
// changes.
void TDaqFrame::FillNetworkCombo(const std::string& savedMask, const std::string& savedAddress)
{
    cbbNetwork_->clear();
    cbbNetwork_->addItem("None", QVariant::fromValue<void*>(nullptr));
    int select = 0;
    const TNetInterfaceList* list = daq_ ? daq_->NetInterfaces() : nullptr;
    for (int i = 0; list && i < list->Count(); ++i) {
        const TNetInterface* itf = list->Item(i);
        for (int k = 0; k < itf->AddressCount(); ++k) {
            TInterfaceAddress* a = itf->Address(k);
            QString text;
            if (!a) {
                text = "ERROR";
            } else if (a->Address.find('.') != std::string::npos) {
                // Must be set before the preselection below, which looks at OwnAdapter when no
                // address was saved.
                a->OwnAdapter = itf->IsOwnAdapter();
                text = Q(a->Address) +
                       (a->OwnAdapter ? QString(" ( Vantelis ORVANet USB )") : " ( " + Q(itf->DisplayName) + " )");
            } else {
                text = Q(a->Address) + " ( " + Q(itf->DisplayName) + " )";
            }
            cbbNetwork_->addItem(text, QVariant::fromValue<void*>(a));
            const int index = cbbNetwork_->count() - 1;
            if (a && select == 0) {
                // The first match wins, since select is no longer 0 afterwards. With a saved
                // address, both address and mask must agree; without one, the first address on an
                // own adapter is taken.
                if (savedAddress.empty() ? a->OwnAdapter : (a->Address == savedAddress && a->Mask == savedMask))
                    select = index;
            }
        }
    }
    cbbNetwork_->setCurrentIndex(select);
    // Index 0 is "None", so the remembered address is cleared. Otherwise it is filled only if it
    // was empty; an existing selection is not overwritten.
    if (select == 0) {
        selected_ = TInterfaceAddress{};
    } else if (selected_.Address.empty()) {
        const auto* a = static_cast<TInterfaceAddress*>(cbbNetwork_->itemData(select).value<void*>());
        selected_.Address = a->Address;
        selected_.Mask = a->Mask;
    }
    const QFontMetrics metrics(cbbNetwork_->font());
    int widest = 0;
    for (int i = 0; i < cbbNetwork_->count(); ++i)
        widest = std::max(widest, metrics.horizontalAdvance(cbbNetwork_->itemText(i)));
    // Widens only the popup list, so that long interface names are readable there. Once there are
    // more entries than fit, the scroll bar takes part of the width, so its extent is added.
    int width = widest + 8;
    if (cbbNetwork_->count() > cbbNetwork_->maxVisibleItems())
        width += style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    cbbNetwork_->view()->setMinimumWidth(std::max(width, cbbNetwork_->width()));
}

// Goes by the ID text in the row. The header is excluded by its index, and in enclosure rows the
// empty cell fails to convert, so both give null. Callers use the null result to recognise rows
// without a board.
TBoard* TDaqFrame::BoardOfRow(int row) const
{
    if (!boards_ || row < 1)
        return nullptr;
    bool ok = false;
    const int id = grid_->Cell(ColBoardId, row).toInt(&ok);
    if (!ok)
        return nullptr;
    for (int i = 0; i < boards_->Count(); ++i)
        if (boards_->Boards(i)->BoardID == id)
            return boards_->Boards(i);
    return nullptr;
}

// The reverse of BoardOfRow. A result of -1 means the board has no row, and the update methods
// then return without writing, so they can be called for any board.
int TDaqFrame::RowOfBoard(int32_t boardId) const
{
    for (int row = 1; row < grid_->RowCount(); ++row) {
        bool ok = false;
        // The check of ok matters for ID 0: toInt returns 0 for an empty cell too, and an
        // enclosure row would otherwise match.
        if (grid_->Cell(ColBoardId, row).toInt(&ok) == boardId && ok)
            return row;
    }
    return -1;
}

void TDaqFrame::BoardClkUpdate(const TBoard& board)
{
    const int row = RowOfBoard(board.BoardID);
    if (row < 0)
        return;
    // In dumb mode both cells show the mode instead of the signals, although the signals stay
    // stored and still appear in the cell's hint.
    const bool dumb = board.SyncOptions.DumbMode;
    grid_->SetCell(ColSyncIn, row, dumb ? QString("!! Dumb Mode !!") : Q(board.SyncOptions.SyncInSignal));
    grid_->SetCell(ColSyncOut, row, dumb ? QString("!! Dumb Mode !!") : Q(board.SyncOptions.SyncOutSignal));
}

void TDaqFrame::BoardMSUpdate(const TBoard& board)
{
    const int row = RowOfBoard(board.BoardID);
    if (row < 0)
        return;
    QString text;
    // A disabled board shows nothing, even if its master flags are set. Master takes precedence,
    // so "EM" appears only on a back panel master that is not also the master.
    if (board.BoardEnabled)
        text = board.Master ? "SM" : board.BackPanelMaster ? "EM" : "";
    grid_->SetCell(ColMS, row, text);
}

void TDaqFrame::BoardSRUpdate(const TBoard& board)
{
    const int row = RowOfBoard(board.BoardID);
    if (row < 0)
        return;
    // A limit the settings have not set yet is the board's maximum.
    const double limit = board.SampleRates.Limit > 0 ? board.SampleRates.Limit : board.SampleRates.ProgMax;
    // The asterisk marks a limit that differs from the board's maximum. With a maximum of 200000,
    // a limit of 0 shows "200000" and a limit of 100000 shows "100000 *".
    QString text = QString::number(std::llround(limit));
    if (limit != board.SampleRates.ProgMax)
        text += " *";
    grid_->SetCell(ColSRMax, row, text);
}

void TDaqFrame::BoardAdvSettingsUpdate(const TBoard& board)
{
    const int row = RowOfBoard(board.BoardID);
    if (row < 0)
        return;
    // The text also controls the button: DrawCell draws none for "--", dots for "GPS-Setup" and an
    // arrow for anything else. Changing one of these texts means changing DrawCell too. GPS takes
    // precedence over CAN, as it does in BoardSpecSettingsClick.
    QString text = "--";
    if (HasTimeSource(board, "GPS"))
        text = "GPS-Setup";
    else if (AnyCANCapable(board))
        text = board.AI(0) && board.AI(0)->CANCapable && board.AI(0)->UsedAsCAN ? "AI0 as CAN" : "AI0 as AI";
    grid_->SetCell(ColAdvBoard, row, text);
}

void TDaqFrame::BoardEnabledAIUpdate(const TBoard& board)
{
    const int row = RowOfBoard(board.BoardID);
    if (row >= 0)
        grid_->SetCell(ColAI, row, QString::number(board.EnabledAIChannels));
}

// A board without analog inputs shows "--", as it has no resolution to choose.
void TDaqFrame::BoardAIBitsUpdate(const TBoard& board)
{
    const int row = RowOfBoard(board.BoardID);
    if (row >= 0)
        grid_->SetCell(ColAIBits, row,
                       board.AICount() == 0 ? QString("--") : QString::number(board.AIResolutions.SelectedResolution()));
}

void TDaqFrame::BoardCNTUpdate(const TBoard& board)
{
    const int row = RowOfBoard(board.BoardID);
    if (row >= 0)
        grid_->SetCell(ColCNT, row, QString::number(board.EnabledCNTChannels));
}

// The cell reads enabled inputs, slash, outputs: 4 enabled inputs and 8 outputs give "4/8".
void TDaqFrame::BoardDIOUpdate(const TBoard& board)
{
    const int row = RowOfBoard(board.BoardID);
    if (row >= 0)
        grid_->SetCell(ColDIO, row, QString::number(board.EnabledDIChannels) + "/" + QString::number(board.DOCount()));
}

// ---- drawing ------------------------------------------------------------------

void TDaqFrame::DrawButton(QPainter& p, const QRect& r, bool arrow)
{
    // Light lines at the top and left and dark ones at the bottom and right make the rectangle
    // look raised.
    p.fillRect(r, QColor(0xC0, 0xC0, 0xC0));
    p.setPen(palette().color(QPalette::Light));
    p.drawLine(r.topLeft(), r.topRight());
    p.drawLine(r.topLeft(), r.bottomLeft());
    p.setPen(palette().color(QPalette::Dark));
    p.drawLine(r.bottomLeft(), r.bottomRight());
    p.drawLine(r.topRight(), r.bottomRight());
    p.setPen(Qt::black);
    if (arrow) {
        const int w = r.width(), h = r.height();
        // Draws a triangle pointing down, one line at a time, each a pixel shorter at both ends.
        // For 8 by 11 pixels there are 8 / 3 = 2 lines: at y = 4 from x = 2 to 7, and at y = 5
        // from x = 3 to 6.
        for (int i = 0; i < w / 3; ++i) {
            const int y = r.top() + static_cast<int>(std::lround(h / 3.0)) + i;
            const int x0 = r.left() + static_cast<int>(std::lround(w / 4.0)) + i;
            const int x1 = r.left() + static_cast<int>(std::lround(w / 4.0)) + static_cast<int>(std::lround(w / 2.0)) - i + 2;
            // x1 lies one past the last pixel, while drawLine includes its end point, hence the -
            // 1 below.
            if (x1 > x0)
                p.drawLine(x0, y, x1 - 1, y);
        }
    } else {
        p.drawText(r.adjusted(0, 1, 0, 0), Qt::AlignHCenter | Qt::AlignTop, "...");
    }
}

void TDaqFrame::DrawCell(QPainter& p, int col, int row, const QRect& rect)
{
    if (rect.width() <= 0)
        return;
    // The worker may be changing the boards right now, so only the background is painted and no
    // board is looked up.
    if (scanning_) {
        p.fillRect(rect, BgrColor(kFrameColour));
        return;
    }
    const QString text = grid_->Cell(col, row);
    p.setFont(grid_->font());
    if (row == 0) {
        p.fillRect(rect, BgrColor(kEnclosureColour));
        p.setPen(palette().color(QPalette::Light));
        p.drawRect(rect.adjusted(0, 0, -1, -1));
        p.setPen(palette().color(QPalette::WindowText));
        p.drawText(rect.adjusted(0, 1, 0, 0), Qt::AlignHCenter | Qt::AlignTop, text);
        // The header buttons act on all boards: the dots open the rate limits, the arrow opens the
        // common resolution menu.
        if (HasBoards() && col == ColSRMax)
            DrawButton(p, QRect(rect.right() - kButtonWidth + 1, rect.top(), kButtonWidth, rect.height()), false);
        // QRect::right is the last pixel inside the rectangle, so the + 1 makes the button end
        // flush with the cell. With right at 99 and a width of 8 it covers 92 to 99.
        if (HasBoards() && col == ColAIBits)
            DrawButton(p, QRect(rect.right() - 8 + 1, rect.top(), 8, 11), true);
        return;
    }
    // Null means an enclosure row or the row above the orphans; both are painted in the same way.
    TBoard* board = BoardOfRow(row);
    if (!board) {
        // The enclosure's text runs on over the serial number, rate and AI
        // columns, which the name cell paints.
        if (col == ColSN || col == ColSRMax || col == ColAI)
            return;
        if (col == ColName) {
            const QRect wide(rect.topLeft(), QPoint(grid_->CellRect(ColAI, row).right(), rect.bottom()));
            p.fillRect(wide, BgrColor(kEnclosureColour));
            p.setFont(FrameFont(true));
            p.setPen(palette().color(QPalette::WindowText));
            p.drawText(wide.adjusted(3, 2, 0, 0), Qt::AlignLeft | Qt::AlignTop, text);
            return;
        }
        p.fillRect(rect, BgrColor(kEnclosureColour));
        if (col != ColEnclosureId && col != ColBoardId) {
            p.setPen(palette().color(QPalette::WindowText));
            p.drawText(rect.adjusted(3, 2, 0, 0), Qt::AlignLeft | Qt::AlignTop, text);
        }
        return;
    }
    p.fillRect(rect, BgrColor(kBoardColour));
    p.setPen(palette().color(QPalette::WindowText));
    if (col == ColEnclosureId || col == ColBoardId)
        return;
    if (col == ColSlot) {
        // The slot is green while the board is enabled and red while it is disabled.
        p.fillRect(rect.adjusted(1, 1, -1, -1), board->BoardEnabled ? QColor(0, 255, 0) : QColor(255, 0, 0));
        p.setPen(Qt::black);
        p.drawRect(rect.adjusted(1, 1, -2, -2));
        p.drawText(rect, Qt::AlignCenter, text);
        return;
    }
    const Qt::Alignment align = (col == ColSRMax || col == ColAI ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignTop;
    p.drawText(rect.adjusted(4, 2, -4, 0), align, text);
    // A disabled board offers no buttons. The conditions below have to agree with those in
    // CardsGridMouseUp, or a button would be drawn that does not react, or the other way round.
    if (!board->BoardEnabled)
        return;
    const QRect button(rect.right() - kButtonWidth + 1, rect.top(), kButtonWidth, rect.height());
    if (col == ColAIBits && board->AICount() > 0 && board->AIResolutions.Count() >= 2)
        DrawButton(p, button, true);
    else if (col == ColCNT && board->CNTCount() > 0)
        DrawButton(p, button, true);
    else if (col == ColDIO && board->DIOutputCapableCount() > 0)
        DrawButton(p, button, false);
    else if (col == ColSyncOut)
        DrawButton(p, button, false);
    else if (col == ColAdvBoard && text != "--")
        DrawButton(p, button, text != "GPS-Setup");
}

// ---- mouse and menus ------------------------------------------------------------

QAction* TDaqFrame::Popup(QMenu& menu, QPoint viewportPos)
{
    const QPoint global = grid_->viewport()->mapToGlobal(viewportPos);
    // With a handler set, the menu is never shown. The handler can return null, which counts as no
    // choice.
    if (PopupHandler())
        return PopupHandler()(menu, global);
    // An entry triggered outside the menu's own loop (a screen reader's
    // action on it) is the choice as well and closes the menu.
    QAction* triggered = nullptr;
    // The lambda refers to local variables of this method. With the menu as context, the
    // connection cannot outlive it.
    connect(&menu, &QMenu::triggered, &menu, [&](QAction* action) {
        triggered = action;
        menu.close();
    });
    QAction* chosen = menu.exec(global);
    // Closing the menu from the lambda can leave exec without a result, and the recorded action
    // then stands in. The action belongs to the menu, so the caller must use it while its menu
    // still exists.
    return chosen ? chosen : triggered;
}

// Distributes a released mouse button by column. The order of the tests matters: header first,
// then the cells that work without an enabled board, then the rest.
void TDaqFrame::CardsGridMouseUp(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPoint point)
{
    grid_->viewport()->update();
    int col = -1, row = -1;
    if (!boards_ || !grid_->MouseToCell(point, col, row))
        return;
    const QRect cell = grid_->CellRect(col, row);
    // Only the rightmost kButtonWidth pixels of a cell react, from right - kButtonWidth + 1 to
    // right, which is the strip where DrawCell puts a board's buttons.
    if (point.x() <= cell.right() - kButtonWidth)
        return;
    const bool shift = (modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) == Qt::ShiftModifier;
    if (row == 0) {
        if (!HasBoards())
            return;
        if (col == ColAIBits)
            AllResolutionMenu(point);
        else if (col == ColSRMax)
            OpenSRLimits();
        return;
    }
    TBoard* board = BoardOfRow(row);
    if (!board)
        return;
    // Comes before the test for an enabled board, because this menu is the way to enable a
    // disabled one.
    if (col == ColSlot && !shift) {
        EnableMenu(row, point);
        return;
    }
    if (col == ColAdvBoard && button == Qt::LeftButton) {
        BoardSpecSettingsClick(*board, point);
        BoardAdvSettingsUpdate(*board);
        return;
    }
    if (!board->BoardEnabled)
        return;
    // The Sync Out cell has two functions: a plain left click opens the sync dialog unless the
    // board is in dumb mode, and a right click with Shift opens the card settings in either mode.
    if (col == ColDIO && board->DIOutputCapableCount() > 0)
        OpenDIOConfig(*board);
    else if (col == ColCNT && board->CNTCount() > 0)
        CounterMenu(*board, point);
    else if (col == ColAIBits && board->AICount() > 0 && board->AIResolutions.Count() > 1)
        BoardResolutionMenu(*board, point);
    else if (col == ColSyncOut && button == Qt::LeftButton && !shift && !board->SyncOptions.DumbMode)
        OpenSyncDialog(*board);
    else if (col == ColSyncOut && button == Qt::RightButton && shift)
        OpenCardSettings(*board);
}

void TDaqFrame::BoardResolutionMenu(TBoard& board, QPoint pos)
{
    QMenu menu(this);
    menu.setObjectName("AIResPopupMenu");
    for (int i = 0; i < board.AIResolutions.Count(); ++i) {
        QAction* a = menu.addAction("AI bits: " + QString::number(board.AIResolutions.Items[size_t(i)].Resolution));
        // The data is the index into this board's own list, which is what Selected holds. The
        // current entry is disabled, so it cannot be picked again.
        a->setData(i);
        a->setEnabled(i != board.AIResolutions.Selected);
    }
    if (QAction* chosen = Popup(menu, pos)) {
        board.AIResolutions.Selected = chosen->data().toInt();
        BoardAIBitsUpdate(board);
    }
}

// Offers each resolution that occurs on at least one board once, in the order found. The entries
// carry the bits and not an index, because the same resolution can have different indexes: if one
// board lists 16 and 24 and another only 24, then 24 is index 1 on the first and 0 on the second.
void TDaqFrame::AllResolutionMenu(QPoint pos)
{
    QMenu menu(this);
    menu.setObjectName("AIResAllMenu");
    std::vector<int32_t> seen;
    for (int i = 0; i < boards_->Count(); ++i)
        for (const auto& e : boards_->Boards(i)->AIResolutions.Items)
            if (std::find(seen.begin(), seen.end(), e.Resolution) == seen.end()) {
                seen.push_back(e.Resolution);
                menu.addAction("AI bits: " + QString::number(e.Resolution))->setData(e.Resolution);
            }
    QAction* chosen = Popup(menu, pos);
    if (!chosen)
        return;
    const int32_t bits = chosen->data().toInt();
    for (int i = 0; i < boards_->Count(); ++i) {
        TBoard& b = *boards_->Boards(i);
        if (b.AICount() == 0)
            continue;
        // A board that does not offer the chosen resolution finds no match and keeps its current
        // one.
        for (int k = 0; k < b.AIResolutions.Count(); ++k)
            if (b.AIResolutions.Items[size_t(k)].Resolution == bits) {
                b.AIResolutions.Selected = k;
                BoardAIBitsUpdate(b);
                break;
            }
    }
}

void TDaqFrame::CounterMenu(TBoard& board, QPoint pos)
{
    QMenu menu(this);
    menu.setObjectName("CntChnPopupMenu");
    QAction* disable = menu.addAction("Disable");
    QAction* enable = menu.addAction("Enable");
    QAction* all = menu.addAction("Show BdCnt");
    QAction* chosen = Popup(menu, pos);
    // A closed menu gives null, which equals none of the three actions, so the count stays as it
    // was.
    if (chosen == disable)
        board.EnabledCNTChannels = 0;
    else if (chosen == enable)
        board.EnabledCNTChannels = board.ChannelCNTCount();
    else if (chosen == all)
        board.EnabledCNTChannels = board.CNTCount();
    else
        return;
    BoardCNTUpdate(board);
}

// The row must belong to a board, which CardsGridMouseUp has checked before calling. Enabling is
// offered only for supported boards that are disabled, and disabling only for enabled ones.
void TDaqFrame::EnableMenu(int row, QPoint pos)
{
    TBoard* board = BoardOfRow(row);
    QMenu menu(this);
    menu.setObjectName("EnablePopupMenu");
    QAction* enable = menu.addAction("Enable");
    enable->setObjectName("EnableMenuItem");
    enable->setEnabled(board->IsSupportedBoard() && !board->BoardEnabled);
    QAction* disable = menu.addAction("Disable");
    disable->setObjectName("DisableMenuItem");
    disable->setEnabled(board->BoardEnabled);
    QAction* chosen = Popup(menu, pos);
    // The action is tested again because a popup handler can return a disabled entry, which a real
    // menu would not trigger.
    if (chosen == enable && enable->isEnabled())
        EnableMenuItemClick(row, true);
    else if (chosen == disable && disable->isEnabled())
        EnableMenuItemClick(row, false);
}

// Covers all boards, since a change to one can move the master role to another and alter the sync
// settings of several.
void TDaqFrame::RewriteAllSyncCells()
{
    for (int i = 0; i < boards_->Count(); ++i) {
        BoardMSUpdate(*boards_->Boards(i));
        BoardClkUpdate(*boards_->Boards(i));
    }
    grid_->viewport()->update();
}

// Switches a board on or off and brings the others into line. The last enabled board cannot be
// disabled: with two enabled, one can still be switched off, and the next attempt ends in the
// message.
void TDaqFrame::EnableMenuItemClick(int row, bool enable)
{
    TBoard* board = BoardOfRow(row);
    if (!board)
        return;
    int enabled = 0;
    for (int r = 1; r < grid_->RowCount(); ++r)
        if (TBoard* b = BoardOfRow(r); b && b->BoardEnabled)
            ++enabled;
    if (!enable && enabled <= 1) {
        platform::ShowPrompt({"", "at least one card needs to be enabled", platform::PromptKind::Information,
                              platform::PromptButtons::Ok});
        return;
    }
    // The flag changes before the masters are determined, so that the detection sees the new set
    // of enabled boards. Validation comes after that, because it picks its boards by the master
    // flags.
    board->SetEnabled(enable);
    boards_->DetectMasters();
    for (int i = 0; i < boards_->Count(); ++i) {
        TBoard& b = *boards_->Boards(i);
        if (b.BackPanelMaster && !b.Master)
            ValidateSyncOptions(b);
    }
    RewriteAllSyncCells();
    // Without a window to notify, the change stays within the frame and its model. Otherwise the
    // used board list is updated before the message goes out, so the host finds the new list when
    // it reacts.
    if (notifyWindow_ != 0 && daq_) {
        daq_->ChangeUsedBoardList();
        platform::vcl::PostWindowMessage(notifyWindow_, kUsedBoardsChanged, 0, 0);
    }
}

void TDaqFrame::BoardSpecSettingsClick(TBoard& board, QPoint pos)
{
    if (HasTimeSource(board, "GPS")) {
        TOrvan_VGPSConfig dialog(board, this);
        RunDialog(dialog);
        return;
    }
    // The menu concerns channel 0 only, so a board without that channel gets none, even if another
    // condition holds.
    if (!AnyCANCapable(board) || !board.AI(0))
        return;
    QMenu menu(this);
    menu.setObjectName("AIAsCANMenu");
    QAction* asAI = menu.addAction("AI0 as AI");
    asAI->setCheckable(true);
    asAI->setChecked(!board.AI(0)->UsedAsCAN);
    QAction* asCAN = menu.addAction("AI0 as CAN");
    asCAN->setCheckable(true);
    asCAN->setChecked(board.AI(0)->UsedAsCAN);
    QAction* chosen = Popup(menu, pos);
    if (!chosen)
        return;
    // A cancelled menu has already returned, so anything other than the CAN entry means analog
    // input. Picking the entry that is already checked changes nothing.
    board.AI(0)->UsedAsCAN = chosen == asCAN;
    BoardAdvSettingsUpdate(board);
    BoardEnabledAIUpdate(board);
}

void TDaqFrame::OpenSyncDialog(TBoard& board)
{
    // Collects the enabled boards that are back panel masters but not the master, which are those
    // shown as "EM". The dialog can change them along with the board clicked, so all sync cells
    // are rewritten afterwards.
    std::vector<TBoard*> slaves;
    for (int i = 0; i < boards_->Count(); ++i) {
        TBoard* b = boards_->Boards(i);
        if (b->BoardEnabled && b->BackPanelMaster && !b->Master)
            slaves.push_back(b);
    }
    // For a board listed under "unknown enclosure" FindById finds nothing, so the chassis passed
    // here is null.
    TOrvanSync_Form dialog(board, chassises_->FindById(board.ChassisId), slaves, this);
    RunDialog(dialog);
    RewriteAllSyncCells();
}

void TDaqFrame::OpenCardSettings(TBoard& board)
{
    TOrvanStoreLoadSettings dialog(board, this);
    RunDialog(dialog);
    BoardClkUpdate(board);
}

void TDaqFrame::OpenDIOConfig(TBoard& board)
{
    TOrvan_DIOConfig dialog(BoardDIOCodes(board), DIOBoardTitle(board, *chassises_), this);
    // The dialog works on codes and the board receives them only on acceptance. Cancelling leaves
    // its configuration as it was.
    if (RunDialog(dialog) == QDialog::Accepted)
        ApplyBoardDIOCodes(board, dialog.Codes());
    BoardDIOUpdate(board);
}

void TDaqFrame::OpenSRLimits()
{
    TOrvan_SRLimits_Form dialog(*boards_, this);
    RunDialog(dialog);
    // The dialog gets the whole board list, so each rate cell is rewritten, whatever the dialog
    // returned.
    for (int i = 0; i < boards_->Count(); ++i)
        BoardSRUpdate(*boards_->Boards(i));
}

void TDaqFrame::OpenAdvSettings()
{
    // The label can be clicked before Init has run, when there is no DAQ object for the dialog
    // yet.
    if (!daq_)
        return;
    TOrvanAdvSettings_Form dialog(*daq_, this);
    RunDialog(dialog);
}

// ---- hints, rescan ----------------------------------------------------------------

QString TDaqFrame::GetGridHint(int col, int row) const
{
    // The header, column 0 and, through the lookup below, the enclosure rows have no hint.
    if (col <= 0 || row <= 0)
        return {};
    const TBoard* board = BoardOfRow(row);
    if (!board)
        return {};
    if (col == ColSlot)
        return Q(board->Target);
    if (col == ColSyncIn || col == ColSyncOut)
        return "SyncIn: " + Q(board->SyncOptions.SyncInSignal) + "\n\r" + "SyncOut: " +
               Q(board->SyncOptions.SyncOutSignal) + "\n\r" + "AUX: " + Q(board->SyncOptions.AUXOutSignal);
    return {};
}

void TDaqFrame::btnRescanClick()
{
    // Address and mask are copied before the scan starts, because the entry only points into the
    // interface list and Init fills the combo again afterwards.
    if (cbbNetwork_->currentIndex() >= 0) {
        const auto* a = static_cast<TInterfaceAddress*>(cbbNetwork_->currentData().value<void*>());
        selected_.Address = a ? a->Address : std::string();
        selected_.Mask = a ? a->Mask : std::string();
    }
    // Without a window to notify or a DAQ object no scan starts, but the selection made above is
    // kept.
    if (notifyWindow_ == 0 || !daq_)
        return;
    // The scan runs on a worker while this thread shows the wait dialog;
    // the frame stays disabled and draws nothing of the model meanwhile.
    setEnabled(false);
    // Must be set before the worker starts. The event loop below still handles paint events, and
    // DrawCell would otherwise read boards while they are being scanned.
    scanning_ = true;
    QDialog wait(this);
    wait.setObjectName("PleaseWaitForm");
    wait.setWindowTitle("Please Wait. Scanning ORVAN Devices");
    wait.setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    wait.setFixedSize(395, 243);
    auto* label = new QLabel("Please wait. Scanning ORVAN Devices", &wait);
    label->setObjectName("lblPleaseWait");
    label->setFont(FrameFont(true));
    label->setAlignment(Qt::AlignCenter);
    auto* layout = new QVBoxLayout(&wait);
    layout->addWidget(label);
    std::atomic<bool> done{false};
    QEventLoop loop;
    // The worker gets the address of this local copy, which stays valid because the method does
    // not leave before join.
    TInterfaceAddress address = selected_;
    const bool withAddress = !address.Address.empty();
    // The worker makes the device-API calls of the scan only; everything
    // that calls the host (the texts of failures, the settings load that
    // reads the host's rate, the routing) follows here on the host's thread.
    std::exception_ptr failure;
    std::thread worker([&] {
        try {
            daq_->ScanBoardsOffHostThread(withAddress ? &address : nullptr);
        } catch (...) {
            // An exception that leaves a thread function ends the program, so it is stored and
            // dealt with on this thread after join.
            failure = std::current_exception();
        }
        // Set before quit is posted. If the worker finishes early, either done is already seen and
        // the loop is skipped, or the queued call waits until the loop runs and ends it. A direct
        // call to quit could come before exec and be lost.
        done = true;
        QMetaObject::invokeMethod(&loop, "quit", Qt::QueuedConnection);
    });
    wait.show();
    // User input is held back while waiting, but painting and the queued quit still get through.
    if (!done)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    // Needed even when done is set, since the worker may still be posting to loop. After join,
    // failure can be read without a lock and the local variables are no longer used by the worker.
    worker.join();
    // Runs on the host's thread, after a failed scan as well, and before Init reads the boards.
    daq_->CompleteScan();
    wait.hide();
    scanning_ = false;
    setEnabled(true);
    if (failure) {
        // No exception leaves a slot: the scan's failure goes to the log.
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception& e) {
            TDaqLogger::Log(std::string("TDaqFrame.btnRescanClick: the scan failed: ") + e.what());
        } catch (...) {
            TDaqLogger::Log("TDaqFrame.btnRescanClick: the scan failed");
        }
    }
    // Rebuilds the rows from what the DAQ object now holds, whether or not the scan failed.
    // Passing the remembered address and mask lets the combo select the same entry again if it
    // still exists.
    Init(daq_->Boards(), daq_->Chassises(), selected_.Mask, selected_.Address, *daq_);
    platform::vcl::PostWindowMessage(notifyWindow_, kUsedBoardsChanged, 0, 0);
}

}  // namespace orvan
