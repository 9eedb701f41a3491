// The setup frame: the grid's rows and cells over a hand-built board model,
// the button areas and menus, the enable rule, the setup-buffer edit, the
// network combo, the rescan and what HideSetup takes back.

#include <QAction>
#include <QApplication>
#include <QAbstractItemView>
#include <QImage>
#include <QComboBox>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QWheelEvent>
#include <QMenu>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include <sys/wait.h>

#include "AIProps.h"
#include "DaqFrame.h"
#include "OrvanBoard.h"
#include "OrvanChassis.h"
#include "CNTProps.h"
#include "OrvanAdvSettings_Form.h"
#include "OrvanDAQ.h"
#include "OrvanStoreLoadSettings.h"
#include "OrvanSync_Form.h"
#include "Orvan_SRLimits_Form.h"
#include "Orvan_VGPSConfig.h"
#include "Orvan_DIOConfig.h"
#include "SEUSyncSettings.h"
#include "SyncOptions.h"
#include "DaqLoggerLow.h"
#include "VantPxiNet_Load.h"
#include "orvan_test_support.h"
#include "platform/host/harness.h"
#include "platform/vcl.h"

using namespace orvan;

namespace {

// Enclosure 0 gets the serial number that the grid shows as an empty cell. The others get one with
// blanks around it, which the grid shows trimmed. A star-hub slot of -1 matches none of the slots
// used here.
std::unique_ptr<TChassis> Enclosure(int id, const std::string& name, int starHub = -1)
{
    auto c = std::make_unique<TChassis>();
    c->EnclosureID = id;
    c->Name = name;
    c->NetNodeName = "node" + std::to_string(id);
    c->SerialNumber = id == 0 ? "FFFFFFFF" : " 00A1 ";
    c->StarHubSlot = starHub;
    return c;
}

// A board of enclosure chassis in slot, with two AI channels and two
// resolutions; its limit equals its maximum.
std::unique_ptr<TBoard> Board(uint8_t id, int chassis, int slot)
{
    auto b = std::make_unique<TBoard>();
    b->BoardID = id;
    b->Target = "BoardID" + std::to_string(id);
    b->BoardName = "ORVAN-4016";
    b->SerialNumber = "SN" + std::to_string(id);
    b->ChassisId = chassis;
    b->SlotNo = slot;
    b->AIList.push_back(std::make_unique<TAIProps>());
    b->AIList.push_back(std::make_unique<TAIProps>());
    b->EnabledAIChannels = 2;
    // The last argument marks the selected resolution, so a new board shows 24 in its AI bits
    // cell.
    b->AIResolutions.Add(24, 32, true);
    b->AIResolutions.Add(16, 16, false);
    b->SampleRates.ProgMax = 200000;
    // Equal to the maximum, so the rate cell starts without the asterisk that marks a lowered
    // limit.
    b->SampleRates.Limit = 200000;
    return b;
}

// The boards here are made by hand and the plug-in object is not initialised, so no device API
// call is needed to fill the grid. The fixture owns the boards, while the plug-in's list gets
// plain pointers.
class Frame : public ::testing::Test {
protected:
    void Build(int enclosures)
    {
        // Added from the highest ID down, so rows in ascending order prove that the frame sorts
        // them. Star-hub slot 3 is also the slot of board 0.
        for (int e = enclosures - 1; e >= 0; --e)
            chassises_.Add(Enclosure(e, "Rack", 3));
        owned_.push_back(Board(0, 0, 3));
        owned_.push_back(Board(1, 0, 4));
        if (enclosures > 1)
            owned_.push_back(Board(2, 1, 2));
        // The lists must be complete before the frame is made, since Init builds the rows from
        // them.
        for (auto& b : owned_)
            daq_->Boards().Add(b.get());
        Show();
    }
    void Show()
    {
        frame_ = std::make_unique<TDaqFrame>();
        frame_->Init(daq_->Boards(), daq_->Chassises(), "", "", *daq_);
        frame_->show();
    }
    // The pop-up handler is static and captures this fixture, so it must go before the next test.
    // The frame refers to the boards and is destroyed before the list is emptied. Tests that set
    // the dialog runner take it back themselves.
    void TearDown() override
    {
        TDaqFrame::PopupHandler() = nullptr;
        frame_.reset();
        daq_->Boards().ClearAll();
    }
    QString Cell(int col, int row) const { return frame_->Grid()->Cell(col, row); }
    // A release in the button area of a cell (dx from its right edge).
    void Click(int col, int row, int dx = 5, Qt::MouseButton button = Qt::LeftButton,
               Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        // Calls the frame's release handler directly, without a press or a real event. The default
        // of 5 pixels from the right edge lies inside the button area.
        const QRect r = frame_->Grid()->CellRect(col, row);
        frame_->CardsGridMouseUp(button, mods, QPoint(r.right() - dx, r.center().y()));
    }
    // Answers the next pop-up with the item of that text; records the items.
    void Answer(const QString& text)
    {
        // The handler stays in place until it is replaced. It clears the record when a menu opens,
        // so a test that expects no menu has to start with an empty record.
        TDaqFrame::PopupHandler() = [this, text](QMenu& menu, QPoint) -> QAction* {
            shown_.clear();
            QAction* chosen = nullptr;
            // The comparison uses the bare text, while the record adds " (off)" to entries that
            // cannot be chosen. Without a match the answer is null, as if the menu were dismissed.
            for (QAction* a : menu.actions()) {
                shown_.push_back(a->text() + (a->isEnabled() ? "" : " (off)"));
                if (a->text() == text)
                    chosen = a;
            }
            return chosen;
        };
    }

    com::ComPtr<TOrvanDAQ> daq_ = com::MakeObject<TOrvanDAQ>();
    // Bound to the list inside the plug-in object, so it has to be declared after it.
    TChassises& chassises_ = daq_->Chassises();
    // Declared before the frame, so that the frame is destroyed first if a test ends without
    // TearDown having cleared it.
    std::vector<std::unique_ptr<TBoard>> owned_;
    std::unique_ptr<TDaqFrame> frame_;
    std::vector<QString> shown_;
};

TEST_F(Frame, RowsPerEnclosureSortedByIdWithTheirBoards)
{
    struct Case {
        int enclosures;
        std::vector<QString> names;  // column 3 of rows 1..
    } cases[] = {
        {1, {"Rack  node0", "ORVAN-4016", "ORVAN-4016"}},
        {2, {"Rack (0)  node0", "ORVAN-4016", "ORVAN-4016", "Rack (1)  node1", "ORVAN-4016"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.enclosures);
        // Takes the previous case apart by hand, frame first, then the lists and last the boards
        // they point to. In the first pass there is nothing to remove.
        TearDown();
        chassises_.Clear();
        owned_.clear();
        Build(c.enclosures);
        // One header row plus a row for each enclosure and each board. The ID in brackets after
        // the enclosure's name appears when there is more than one.
        ASSERT_EQ(frame_->Grid()->RowCount(), 1 + static_cast<int>(c.names.size()));
        for (size_t i = 0; i < c.names.size(); ++i)
            EXPECT_EQ(Cell(TDaqFrame::ColName, int(i) + 1), c.names[i]);
        EXPECT_EQ(Cell(TDaqFrame::ColEnclosureId, 1), "0");
        EXPECT_EQ(Cell(TDaqFrame::ColSN, 1), "");
        // The asterisk marks the star-hub slot, which is slot 3 in these enclosures. The board in
        // slot 4 has none.
        EXPECT_EQ(Cell(TDaqFrame::ColSlot, 2), "3*");
        EXPECT_EQ(Cell(TDaqFrame::ColSlot, 3), "4");
        EXPECT_EQ(Cell(TDaqFrame::ColBoardId, 3), "1");
        EXPECT_EQ(Cell(TDaqFrame::ColAIBits, 2), "24");
        EXPECT_EQ(Cell(TDaqFrame::ColDIO, 2), "0/0");
        EXPECT_EQ(Cell(TDaqFrame::ColAdvBoard, 2), "--");
    }
    // Row 4 exists in the last case alone: the header, enclosure 0 and its two boards come before
    // it.
    EXPECT_EQ(Cell(TDaqFrame::ColSN, 4), "00A1");
}

// An enclosure's text runs on over the serial number, rate and AI columns;
// a board row keeps to its cells.
TEST_F(Frame, EnclosureTextRunsOverTheSerialRateAndAIColumns)
{
    chassises_.Add(Enclosure(0, "Test bench rack of the long name"));
    owned_.push_back(Board(0, 0, 3));
    owned_.push_back(Board(1, 0, 4));
    // Far wider than the name cell, so the text would reach the next cell if board rows were not
    // clipped.
    owned_[1]->BoardName = std::string(60, 'W');
    // With an empty serial number, dark pixels in that cell can come only from the name to its
    // left.
    owned_[1]->SerialNumber.clear();
    for (auto& b : owned_)
        daq_->Boards().Add(b.get());
    Show();
    // Text pixels in the serial-number cell of a row, whose own text is empty.
    const QImage image = frame_->Grid()->viewport()->grab().toImage();
    // Counts dark pixels in the cell. The first 4 pixels at its left edge are left out, so that
    // the cell border does not count as text.
    const auto inked = [&](int row) {
        const QRect cell = frame_->Grid()->CellRect(TDaqFrame::ColSN, row);
        int dark = 0;
        for (int y = cell.top(); y <= cell.bottom(); ++y)
            for (int x = cell.left() + 4; x <= cell.right(); ++x)
                dark += qGray(image.pixel(x, y)) < 90;
        return dark;
    };
    // These checks make sure that the ink measured below is the running name and not a text of the
    // serial-number cell.
    ASSERT_EQ(Cell(TDaqFrame::ColName, 1), "Test bench rack of the long name  node0");
    ASSERT_TRUE(Cell(TDaqFrame::ColSN, 1).isEmpty());
    ASSERT_TRUE(Cell(TDaqFrame::ColSN, 3).isEmpty());
    EXPECT_GT(inked(1), 20);
    EXPECT_EQ(inked(3), 0) << "a board's long name stays in its cell";
}

TEST_F(Frame, CellTextsOfRateSyncAndBoardOptions)
{
    Build(1);
    TBoard& b = *owned_[0];
    // The cases run in order on one board and their changes add up. "dumb out" changes nothing
    // because it relies on the mode set one row earlier, and "enclosure master" takes away one of
    // the two flags that gave "SM".
    struct Case {
        const char* what;
        std::function<void()> change;
        int col;
        QString text;
    } cases[] = {
        {"limit at max", [] {}, TDaqFrame::ColSRMax, "200000"},
        {"limit below max", [&] { b.SampleRates.Limit = 100000.4; }, TDaqFrame::ColSRMax, "100000 *"},
        {"sync in", [] {}, TDaqFrame::ColSyncIn, "System"},
        {"dumb in", [&] { b.SyncOptions.DumbMode = true; }, TDaqFrame::ColSyncIn, "!! Dumb Mode !!"},
        {"dumb out", [] {}, TDaqFrame::ColSyncOut, "!! Dumb Mode !!"},
        {"GPS", [&] { b.TimeSources = {"GPS"}; }, TDaqFrame::ColAdvBoard, "GPS-Setup"},
        {"CAN as AI", [&] { b.TimeSources.clear(); b.AI(1)->CANCapable = true; }, TDaqFrame::ColAdvBoard, "AI0 as AI"},
        {"CAN", [&] { b.AI(0)->CANCapable = b.AI(0)->UsedAsCAN = true; }, TDaqFrame::ColAdvBoard, "AI0 as CAN"},
        {"master", [&] { b.Master = b.BackPanelMaster = true; }, TDaqFrame::ColMS, "SM"},
        {"enclosure master", [&] { b.Master = false; }, TDaqFrame::ColMS, "EM"},
        {"disabled", [&] { b.BoardEnabled = false; }, TDaqFrame::ColMS, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.change();
        // The cases change the model directly, which the grid does not notice, so the cells are
        // refreshed by hand. All four updates run for each case, whichever column it checks.
        frame_->BoardSRUpdate(b);
        frame_->BoardClkUpdate(b);
        frame_->BoardAdvSettingsUpdate(b);
        frame_->BoardMSUpdate(b);
        EXPECT_EQ(Cell(c.col, 2), c.text);
    }
}

TEST_F(Frame, ButtonAreasMenusAndTheLastEnabledBoard)
{
    Build(1);
    platform::PromptRecorder prompts;
    // Left of the button area nothing opens.
    Answer("Disable");
    // Two pixels left of the button area. The record stays empty, which shows that the handler was
    // not called at all.
    Click(TDaqFrame::ColSlot, 2, TDaqFrame::kButtonWidth + 2);
    EXPECT_TRUE(shown_.empty());
    EXPECT_TRUE(owned_[0]->BoardEnabled);

    // A real mouse click in the button area: the release opens the menu.
    const QRect slot = frame_->Grid()->CellRect(TDaqFrame::ColSlot, 2);
    QTest::mouseClick(frame_->Grid()->viewport(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(slot.right() - 5, slot.center().y()));
    // The record is taken before the choice acts, so it shows the menu of a board that is still
    // enabled.
    EXPECT_EQ(shown_, (std::vector<QString>{"Enable (off)", "Disable"}));
    EXPECT_FALSE(owned_[0]->BoardEnabled);
    EXPECT_TRUE(prompts.Prompts().empty());

    // The other board is the last enabled one: refused with the message.
    Click(TDaqFrame::ColSlot, 3);
    // Board 0 was disabled above, so the same answer would now leave no board at all. The refusal
    // keeps the model as it was and prompts once.
    EXPECT_TRUE(owned_[1]->BoardEnabled);
    ASSERT_EQ(prompts.Prompts().size(), 1u);
    EXPECT_EQ(prompts.Prompts()[0].text, "at least one card needs to be enabled");

    // A disabled board offers no resolution menu; an enabled one does.
    shown_.clear();
    Answer("AI bits: 16");
    Click(TDaqFrame::ColAIBits, 2);
    EXPECT_TRUE(shown_.empty());
    Click(TDaqFrame::ColAIBits, 3);
    // 24 is the current choice and therefore off. The cell changes to 16 after the menu was
    // recorded.
    EXPECT_EQ(shown_, (std::vector<QString>{"AI bits: 24 (off)", "AI bits: 16"}));
    EXPECT_EQ(Cell(TDaqFrame::ColAIBits, 3), "16");
    // The header's menu selects on every board that offers the resolution.
    Answer("AI bits: 24");
    // Row 0 is the header. Board 0 kept its 24 all along, so the visible effect is board 1 going
    // back from 16.
    Click(TDaqFrame::ColAIBits, 0, 2);
    EXPECT_EQ(Cell(TDaqFrame::ColAIBits, 2), "24");
    EXPECT_EQ(Cell(TDaqFrame::ColAIBits, 3), "24");
}

// A menu entry triggered outside the menu's own loop, as a screen reader
// does through the entry's action, is the choice.
TEST_F(Frame, MenuEntryTriggeredFromOutsideTheMenuIsChosen)
{
    // No pop-up handler is set here, so the real menu opens and runs its own event loop.
    Build(1);
    QString seen;
    // Queued before the click because the click does not return until the menu is closed. The
    // timer fires inside the menu's loop.
    QTimer::singleShot(0, [&seen] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu)
            return;
        seen = menu->objectName();
        for (QAction* a : menu->actions())
            if (a->text() == "Disable")
                a->trigger();
        // A menu the trigger left open is closed, so the click ends.
        QTimer::singleShot(0, [] {
            // Checked one event later, to give the trigger time to close the menu by itself.
            // Without this a menu left open would block the test.
            if (QWidget* open = QApplication::activePopupWidget())
                open->close();
        });
    });
    Click(TDaqFrame::ColSlot, 2);
    // The name shows that the timer really met this menu. It would be empty if no pop-up had been
    // open.
    EXPECT_EQ(seen, "EnablePopupMenu");
    EXPECT_FALSE(owned_[0]->BoardEnabled);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
}

TEST_F(Frame, SetupBufferColourAndWhatHideSetupTakes)
{
    Build(1);
    auto* edit = frame_->findChild<QLineEdit*>("edtSetupBuffer");
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->text(), "10");
    // The range is 5 to 50 with both ends allowed: 4 and 51 turn the text red, 5 and 50 do not.
    for (auto [text, red] : std::vector<std::pair<QString, bool>>{{"4", true}, {"51", true}, {"5", false}, {"50", false}}) {
        edit->setText(text);
        EXPECT_EQ(edit->palette().color(QPalette::Text) == Qt::red, red) << text.toStdString();
    }
    // Keys other than digits and backspace are swallowed.
    edit->clear();
    QTest::keyClicks(edit, "1x2");
    EXPECT_EQ(edit->text(), "12");

    // Values outside the range are moved to its nearer end when the setup closes, 3 to 5 and 80 to
    // 50. The "x" row expects 50, which is also what the row before it stored.
    struct Case {
        const char* text;
        int32_t stored;
    } cases[] = {{"3", 5}, {"80", 50}, {"x", 50}, {"20", 20}};
    for (const Case& c : cases) {
        QWidget host;
        ASSERT_TRUE(com::Succeeded(daq_->ShowSetup(0, platform::WindowHandle(&host))));
        // This is the plug-in's own frame and not the fixture's. HideSetup destroys it, so the
        // pointer must not be used after that call.
        auto* shown = static_cast<TDaqFrame*>(daq_->SetupFrame());
        ASSERT_NE(shown, nullptr);
        // Set by code and not typed, so the text gets past the key filter that would swallow the
        // "x".
        shown->findChild<QLineEdit*>("edtSetupBuffer")->setText(c.text);
        ASSERT_TRUE(com::Succeeded(daq_->HideSetup()));
        EXPECT_EQ(daq_->SetupBufferSecondsValue(), c.stored) << c.text;
        EXPECT_EQ(daq_->SetupFrame(), nullptr);
    }
}

TEST_F(Frame, SampleRateLimitsGroupBoardsByTheirLargestRate)
{
    Build(2);
    // A lower maximum than the 200000 of the other two boards puts this one into a group of its
    // own.
    owned_[2]->SampleRates.ProgMax = 51200;
    for (auto& b : owned_) {
        // 400000 is above both maxima and must therefore be missing from both combos. The second
        // group ends at 51200.
        b->SampleRates.Rates = {1000, 51200, 100000, 200000, 400000};
        daq_->Boards().AddUsed(b.get());
    }
    // Differs from board 0 in the same group, so the combo's preselection shows which of the two
    // boards it was taken from.
    owned_[1]->SampleRates.Limit = 100000;
    // The runner stands in for the modal loop and works on the dialog directly. It is static and
    // refers to locals of this test, so it is removed right after the click.
    TDaqFrame::DialogRunner() = [&](QDialog& dialog) {
        auto& form = static_cast<TOrvan_SRLimits_Form&>(dialog);
        EXPECT_EQ(form.Groups().size(), 2u);
        std::vector<QString> first, second;
        for (int i = 0; i < form.Groups()[0].Combo->count(); ++i)
            first.push_back(form.Groups()[0].Combo->itemText(i));
        for (int i = 0; i < form.Groups()[1].Combo->count(); ++i)
            second.push_back(form.Groups()[1].Combo->itemText(i));
        EXPECT_EQ(first, (std::vector<QString>{"1000", "51200", "100000", "200000"}));
        EXPECT_EQ(second, (std::vector<QString>{"1000", "51200"}));
        EXPECT_EQ(form.Groups()[0].Boards.size(), 2u);
        EXPECT_EQ(form.Groups()[0].Combo->currentText(), "100000") << "the last board of the group decides";
        form.Groups()[0].Combo->setCurrentText("51200");
        // A limit above the largest rate is refused.
        form.Groups()[1].Combo->setEditable(true);
        form.Groups()[1].Combo->setEditText("400000");
        form.accept();
        return int(QDialog::Accepted);
    };
    // A click on the header cell opens the dialog for all used boards together.
    Click(TDaqFrame::ColSRMax, 0);
    TDaqFrame::DialogRunner() = nullptr;
    // One choice in the first combo goes to both boards of the group, whatever their limits were
    // before.
    EXPECT_EQ(owned_[0]->SampleRates.Limit, 51200);
    EXPECT_EQ(owned_[1]->SampleRates.Limit, 51200);
    EXPECT_EQ(owned_[2]->SampleRates.Limit, 200000) << "kept";
    EXPECT_EQ(Cell(TDaqFrame::ColSRMax, 2), "51200 *");
}

TEST(DIOConfig, ChoicesForTheLineCodesAndTheLinesTheyEnable)
{
    // There is one code letter per line. An X line stays X and cannot end a range, so "DXDD"
    // offers no 0..1, and taking 0..2 gives "EXED". The M lines offer one range without "None" and
    // come out as E.
    struct Case {
        std::string codes;
        std::vector<std::string> offered;
        int selected;
        int choose;         // the entry taken on OK
        std::string after;  // the codes then
    } cases[] = {
        {"XMMX", {"1..2"}, 0, 0, "XEEX"},
        {"XEDD", {"None", "1..1", "1..2", "1..3"}, 1, 0, "XDDD"},
        {"XEDD", {"None", "1..1", "1..2", "1..3"}, 1, 3, "XEEE"},
        {"DDEE", {"None", "0..0", "0..1", "0..2", "0..3"}, 0, 2, "EEDD"},
        {"DXDD", {"None", "0..0", "0..2", "0..3"}, 0, 2, "EXED"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.codes + " " + std::to_string(c.choose));
        TOrvan_DIOConfig dialog(c.codes, "title");
        std::vector<std::string> offered;
        for (int i = 0; i < dialog.Choices()->count(); ++i)
            offered.push_back(dialog.Choices()->itemText(i).toStdString());
        EXPECT_EQ(offered, c.offered);
        EXPECT_EQ(dialog.Choices()->currentIndex(), c.selected);
        dialog.Choices()->setCurrentIndex(c.choose);
        EXPECT_EQ(dialog.Codes(), c.after);
    }
}

TEST_F(Frame, DIOButtonRunsTheDialogAndWritesTheOutputFlags)
{
    Build(1);
    TBoard& b = *owned_[0];
    for (int i = 0; i < 4; ++i) {
        auto line = std::make_unique<TDiscretProps>();
        line->OutputCapable = i > 0;
        line->OutputEnabled = i == 1;
        b.DIList.push_back(std::move(line));
    }
    b.EnabledDIChannels = 4;
    frame_->BoardDIOUpdate(b);
    // The cell shows the number of lines and, after the slash, the number of enabled outputs.
    EXPECT_EQ(Cell(TDaqFrame::ColDIO, 2), "4/1");
    std::string title;
    // AutoText is a label's default, so the expected plain text can come only from the dialog
    // setting it.
    Qt::TextFormat titleFormat = Qt::AutoText;
    TDaqFrame::DialogRunner() = [&](QDialog& dialog) {
        auto& dio = static_cast<TOrvan_DIOConfig&>(dialog);
        // Read inside the runner, because the dialog no longer exists once the click has returned.
        title = dialog.findChild<QLabel*>("lblBoardInfo")->text().toStdString();
        titleFormat = dialog.findChild<QLabel*>("lblBoardInfo")->textFormat();
        dio.Choices()->setCurrentIndex(3);  // 1..3
        return int(QDialog::Accepted);
    };
    Click(TDaqFrame::ColDIO, 2);
    TDaqFrame::DialogRunner() = nullptr;
    EXPECT_EQ(title, "ORVAN-4016 (Rack; Slot: 3)");
    EXPECT_EQ(titleFormat, Qt::PlainText);  // the board's texts never as rich text
    EXPECT_EQ(Cell(TDaqFrame::ColDIO, 2), "4/3");
    // A board of an enclosure not in the list keeps a title.
    b.ChassisId = 7;
    EXPECT_EQ(DIOBoardTitle(b, chassises_), "ORVAN-4016 (unknown enclosure; Slot: 3)");
}

// A back-panel master offering every source and line.
void MakeFullMaster(TBoard& b)
{
    // Tests that need a slave clear the master flag afterwards and keep the other capabilities.
    b.BackPanelMaster = b.Master = true;
    b.TimeSources = {"GPS", "PPS"};
    b.IrigOptions = {"CodeB_TTL", "codea_dc", "NoCode"};
    b.AuxSource = b.SyncIO = b.IrigIO = b.ExtSync00 = b.StarHubBoard = true;
}

TEST(SyncForm, ContinuousOutFollowsInputAuxAndStartDelay)
{
    struct Case {
        const char* what;
        bool master;
        const char* aux;
        double startDelayMax;
        const char* delay;  // typed into the start delay (nullptr: none)
        bool offered;
    } cases[] = {
        {"master, System, Frequency, delay 0", true, "Frequency", 1000, "0", true},
        {"a delay other than 0", true, "Frequency", 1000, "5", false},
        {"negative delay", true, "Frequency", 1000, "-5", false},
        {"no delay edit", true, "Acquisition Clock", 0, nullptr, true},
        {"AUX disabled", true, "Disable", 1000, nullptr, false},
        {"not the master", false, "Frequency", 1000, nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TBoard b;
        MakeFullMaster(b);
        b.Master = c.master;
        b.StartDelayMin = -1000;
        b.StartDelayMax = c.startDelayMax;
        b.SyncOptions.AUXOutSignal = c.aux;
        // The form edits a working copy of the options, and the checks below read that copy.
        TOrvanSync_Form form(b, nullptr, {});
        auto* cont = form.findChild<QCheckBox*>("chkContOut");
        auto* delay = form.findChild<QLineEdit*>("edtStartDelay");
        EXPECT_EQ(delay->isEnabled(), c.startDelayMax > 0);
        if (c.delay) {
            // Selecting the text first makes the typed keys replace it. Typing, unlike setting the
            // text, runs the edit's own key handling.
            delay->selectAll();
            QTest::keyClicks(delay, c.delay);
        }
        EXPECT_EQ(cont->isEnabled(), c.offered);
        // The working record has to agree with the check box, so that an output that is not
        // offered is not marked valid.
        EXPECT_EQ(form.Working().AUXOutContOutValid, c.offered);
    }
}

TEST(SyncForm, FrequencyEditsAreLimitedAndOkWritesTheBoard)
{
    TBoard b;
    MakeFullMaster(b);
    b.SyncOptions.SyncOutSignal = "Frequency";
    b.SyncOptions.SyncOutFreqValue = 1000;
    TOrvanSync_Form form(b, nullptr, {});
    auto* freq = form.findChild<QLineEdit*>("EdSyncOutFreq");
    ASSERT_TRUE(freq->isEnabled());
    EXPECT_EQ(freq->text(), "1000");
    freq->selectAll();
    // The "x" is swallowed and the 5 remains. It is under the minimum and shown in red, yet the
    // working copy already takes it, since the correction waits until the focus leaves.
    QTest::keyClicks(freq, "5x");
    EXPECT_EQ(freq->text(), "5");
    EXPECT_EQ(freq->palette().color(QPalette::Text), Qt::red);
    EXPECT_EQ(form.Working().SyncOutFreqValue, 5);
    // The form is not shown and holds no focus, so the event is sent by hand. It raises the 5 to
    // the minimum of 10.
    QFocusEvent out(QEvent::FocusOut);
    QCoreApplication::sendEvent(freq, &out);
    EXPECT_EQ(freq->text(), "10");
    EXPECT_EQ(form.Working().SyncOutFreqValue, 10);
    // Cable length compensation: shown for a GPS input, limits of its own.
    auto* syncIn = form.findChild<QComboBox*>("CmbSyncIn");
    // The change of input signal is what enables the edit for the cable length compensation.
    syncIn->setCurrentText("GPS");
    auto* clc = form.findChild<QLineEdit*>("EdCLC");
    EXPECT_TRUE(clc->isEnabled());
    clc->selectAll();
    QTest::keyClicks(clc, "-600000");
    EXPECT_EQ(clc->palette().color(QPalette::Text), Qt::red);
    EXPECT_EQ(b.SyncOptions.SyncInSignal, "System") << "nothing written before OK";
    // Copies the working options to the board. Until this call the board kept its old input
    // signal.
    form.accept();
    EXPECT_EQ(b.SyncOptions.SyncInSignal, "GPS");
    EXPECT_TRUE(b.SyncOptions.SyncInCLCValid);
    EXPECT_EQ(b.SyncOptions.SyncInCLCValue, -600000);
}

TEST(SyncForm, SlaveEnclosuresRowsProposalsAndCancel)
{
    TBoard master;
    MakeFullMaster(master);
    master.ChassisId = 0;
    master.SyncOptions.SyncOutSignal = "PPS";
    std::vector<std::unique_ptr<TBoard>> owned;
    std::vector<TBoard*> slaves;
    for (int n = 0; n < 2; ++n) {
        owned.push_back(std::make_unique<TBoard>());
        MakeFullMaster(*owned.back());
        owned.back()->Master = false;
        owned.back()->ChassisId = n + 1;
        owned.back()->EnclosureName = "Rack" + std::to_string(n + 1);
        slaves.push_back(owned.back().get());
    }
    // Differs from what the dialog will propose, so that the proposal and the later restore can be
    // told apart.
    slaves[1]->SyncOptions.SyncInSignal = "IrigA_DC";
    // The expected signal comes from the same rule that the dialog applies, so the test does not
    // fix a particular name.
    TOrvanSyncOptions expected = slaves[0]->SyncOptions;
    ASSERT_TRUE(FollowSyncSource(*slaves[0], expected, master.SyncOptions));
    // The constructor already writes the proposals to the slave boards, which the check after the
    // loop shows.
    TSEUSyncSettings dialog(master, slaves);
    for (int n = 0; n < 2; ++n) {
        auto* combo = dialog.findChild<QComboBox*>("Cmb" + QString::number(n));
        auto* label = dialog.findChild<QLabel*>("Lbl" + QString::number(n));
        ASSERT_NE(combo, nullptr);
        ASSERT_NE(label, nullptr);
        // Rows are 25 pixels apart and start at 25. The label sits 2 pixels lower than its combo
        // to line up the texts.
        EXPECT_EQ(combo->geometry().topLeft(), QPoint(190, 25 * n + 25));
        EXPECT_EQ(label->geometry().topLeft(), QPoint(20, 25 * n + 27));
        EXPECT_EQ(label->text(), "Chassis " + QString::number(n + 1) + "(Rack" + QString::number(n + 1) + ")");
        EXPECT_EQ(combo->currentText().toStdString(), expected.SyncInSignal);
    }
    EXPECT_EQ(slaves[1]->SyncOptions.SyncInSignal, expected.SyncInSignal);
    auto* combo = dialog.findChild<QComboBox*>("Cmb1");
    // A choice reaches the board at once, without waiting for OK, and turns the label of its row
    // red.
    combo->setCurrentText("System");
    EXPECT_EQ(slaves[1]->SyncOptions.SyncInSignal, "System");
    EXPECT_EQ(dialog.findChild<QLabel*>("Lbl1")->palette().color(QPalette::WindowText), Qt::red);
    // Cancel has to undo both the proposal and the choice made after it, so the board returns to
    // the signal set before the dialog was built.
    dialog.reject();
    EXPECT_EQ(slaves[1]->SyncOptions.SyncInSignal, "IrigA_DC") << "the record from before the dialog";
}

// A window that keeps the window messages posted to it.
class NotifyWindow : public QWidget {
public:
    // Kept in order of arrival and not cleared between checks, so a later check expects the
    // earlier messages too.
    std::vector<uint32_t> messages;

protected:
    // Messages are posted and not sent, so they arrive here only once the event loop runs. The
    // tests call processEvents before they look at the list.
    bool event(QEvent* e) override
    {
        // The type is compared first because the cast below is unchecked. Other events go on to
        // the base class.
        if (e->type() == platform::vcl::WindowMessageEvent::kType) {
            messages.push_back(static_cast<platform::vcl::WindowMessageEvent*>(e)->Message);
            return true;
        }
        return QWidget::event(e);
    }
};

// A pop-up answer: the menu's entry of that text.
std::function<QAction*(QMenu&, QPoint)> Choose(const QString& text)
{
    // The text is captured by value, so the handler can outlive the call that made it. A null
    // result means that nothing was chosen.
    return [text](QMenu& menu, QPoint) -> QAction* {
        for (QAction* a : menu.actions())
            if (a->text() == text)
                return a;
        return nullptr;
    };
}

// Two interfaces with one IPv4 address each, which gives the network combo two entries after
// "None".
const std::string kInterfaces =
    "<Network><Enumerate><Interface name='eth1' DisplayName='Port A' flags='4163' hwaddress='02:00:00:00:F0:01'>"
    "<Address family='2' address='192.0.2.5' mask='255.255.255.0'/></Interface>"
    "<Interface name='eth2' DisplayName='Office' flags='4163' hwaddress='AA:BB:CC:00:00:01'>"
    "<Address family='2' address='10.1.2.3' mask='255.0.0.0'/></Interface></Enumerate></Network>";

// The frame shown by the plug-in over the fake device API's boards.
class ShownFrame : public orvan_test::OrvanTest {
protected:
    // The order matters: the API's answers must be in place before the plug-in is initialised, and
    // message 0 comes before the setup is shown. A failed assertion in here skips the test body,
    // while TearDown still runs.
    void SetUp() override
    {
        OrvanTest::SetUp();
        // Both boards come from one property text with the board ID exchanged, and they share one
        // enclosure. The extra answers of a derived fixture are appended, so they must be set in
        // its constructor.
        Scenario("<Scenario boards='2'>" + orvan_test::Answer("orvanetapi", "network/enumerate", kInterfaces) +
                 orvan_test::Answer("BoardId0", "BoardProperties", orvan_test::Fixture("ai16.xml")) +
                 orvan_test::Answer("BoardId1", "BoardProperties",
                                     orvan_test::Replace(orvan_test::Fixture("ai16.xml"), "BoardID=\"0\"",
                                                         "BoardID=\"1\"")) +
                 orvan_test::Answer("EnclosureId0", "EnclosureProperties", orvan_test::Fixture("enclosure0.xml")) +
                 extra_ + "</Scenario>");
        daq_ = com::MakeObject<TOrvanDAQ>();
        daq_->Initialize();
        ASSERT_EQ(daq_->HandleMessage(0, com::Variant(), nullptr, nullptr), com::S_OK);
        ASSERT_EQ(daq_->ShowSetup(0, platform::WindowHandle(&host_)), com::S_OK);
        frame_ = static_cast<TDaqFrame*>(daq_->SetupFrame());
        ASSERT_NE(frame_, nullptr);
        host_.show();
    }
    // The setup is closed while the host widget still exists, and the plug-in is released before
    // the base class clears up. The pointer is checked because SetUp may have stopped early.
    void TearDown() override
    {
        if (daq_)
            daq_->HideSetup();
        daq_ = nullptr;
        OrvanTest::TearDown();
    }
    // Counts the driver's start call, which is made once per scan, so a difference of 1 means one
    // rescan.
    size_t Scans() const { return CallsOf("VantDriverInit").size(); }
    // Message 20302 hands over the window that is told about changes. Its handle travels as a
    // 64-bit integer.
    void Notify()
    {
        ASSERT_EQ(daq_->HandleMessage(20302, com::Variant(int64_t(platform::WindowHandle(&notify_))), nullptr,
                                      nullptr),
                  com::S_OK);
    }

    std::string extra_;
    QWidget host_;
    NotifyWindow notify_;
    com::ComPtr<TOrvanDAQ> daq_;
    // Owned by the plug-in and valid until HideSetup.
    TDaqFrame* frame_ = nullptr;
};

TEST_F(ShownFrame, NetworkComboListsEveryAddressAndSelectsTheSavedOne)
{
    auto* combo = frame_->findChild<QComboBox*>("cbbNetwork");
    ASSERT_NE(combo, nullptr);
    ASSERT_EQ(combo->count(), 3);
    EXPECT_EQ(combo->itemText(0), "None");
    EXPECT_EQ(combo->itemText(1), "192.0.2.5 ( Vantelis ORVANet USB )");
    // Compares the address and the bracket alone, 11 characters, because the adapter's name after
    // them is not what is tested.
    EXPECT_EQ(combo->itemText(2).left(11), "10.1.2.3 ( ");
    EXPECT_EQ(combo->currentIndex(), 1);
    EXPECT_EQ(frame_->SelectedAddress().Address, "192.0.2.5");
    // Keeps the opened list from being narrower than the combo, as the entries are long.
    EXPECT_GE(combo->view()->minimumWidth(), combo->width());
}

TEST_F(ShownFrame, RescanWaitsForTheNotifyWindowThenRebuildsAndNotifies)
{
    auto* combo = frame_->findChild<QComboBox*>("cbbNetwork");
    // Picks the second address, which differs from the preselected one, so that it can be followed
    // through the rescan.
    combo->setCurrentIndex(2);
    // The scenario's start already scanned, so the checks compare with this count and not with
    // zero.
    const size_t before = Scans();
    frame_->btnRescanClick();
    EXPECT_EQ(Scans(), before) << "no scan before the notify window is known";
    EXPECT_EQ(frame_->SelectedAddress().Address, "10.1.2.3");
    EXPECT_EQ(frame_->SelectedAddress().Mask, "255.0.0.0");
    // Delivers whatever may have been posted, so that an empty list really means that nothing was
    // sent.
    QCoreApplication::processEvents();
    EXPECT_TRUE(notify_.messages.empty());

    Notify();
    frame_->btnRescanClick();
    EXPECT_EQ(Scans(), before + 1);
    EXPECT_EQ(daq_->LocalIP(), "10.1.2.3");
    // The header, one enclosure and two boards. The rescan must replace the rows and not add to
    // them.
    EXPECT_EQ(frame_->Grid()->RowCount(), 1 + 1 + 2);
    // The combo is filled again by the rescan and has to come back to the address chosen before
    // it.
    EXPECT_EQ(frame_->findChild<QComboBox*>("cbbNetwork")->currentIndex(), 2);
    QCoreApplication::processEvents();
    EXPECT_EQ(notify_.messages, std::vector<uint32_t>{5012});

    // Disabling a board changes the used boards and notifies again.
    frame_->EnableMenuItemClick(frame_->RowOfBoard(1), false);
    EXPECT_EQ(daq_->Boards().UsedCount(), 1);
    QCoreApplication::processEvents();
    EXPECT_EQ(notify_.messages, (std::vector<uint32_t>{5012, 5012}));
    ASSERT_EQ(daq_->HideSetup(), com::S_OK);
    // Closing the setup must not fall back to the address it started with.
    EXPECT_EQ(daq_->LocalIP(), "10.1.2.3");
}

// The cards grid of one enclosure and seven boards (9 rows of 20 px in
// 140 px): it scrolls by whole rows, its header stays at the top, and the
// last row is reached whole by the scroll bar, the wheel and the keyboard.
TEST(CardsGrid, ScrollsByRowsToItsLastRowWithTheHeaderInPlace)
{
    TStringGridEx grid;
    grid.setGeometry(0, 0, 740, 140);
    grid.SetColCount(3);
    grid.SetDefaultRowHeight(20);
    grid.SetRowCount(9);
    grid.show();
    QScrollBar& bar = *grid.verticalScrollBar();
    // True when the last row lies fully between the 20-pixel header and the lower edge of the
    // viewport.
    const auto lastRowWhole = [&] {
        const QRect last = grid.CellRect(0, 8);
        return last.top() >= 20 && last.bottom() < grid.viewport()->height();
    };
    const auto headerInPlace = [&] { return grid.CellRect(0, 0).top() == 0; };
    // The 140 pixels hold 7 rows, the header and 6 others. That leaves 8 - 6 = 2 steps to scroll.
    ASSERT_EQ(bar.maximum(), 2);  // 6 of the 8 rows below the header fit
    EXPECT_FALSE(lastRowWhole());
    // The scroll bar's arrow: one row a click.
    bar.triggerAction(QAbstractSlider::SliderSingleStepAdd);
    // The top row is the first one below the header, so it is 1 at scroll position 0 and 2 after
    // one step.
    EXPECT_EQ(grid.TopRow(), 2);
    EXPECT_EQ(grid.CellRect(0, 2).top(), 20);
    EXPECT_LT(grid.CellRect(0, 1).bottom(), 0) << "a row scrolled past lies above";
    bar.triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_TRUE(lastRowWhole());
    EXPECT_TRUE(headerInPlace());
    // The wheel: one notch down from the top reaches the end.
    bar.setValue(0);
    // An angle delta of -120 is one notch of a common wheel, turned downwards. The scroll bar
    // stops at its maximum of 2.
    QWheelEvent wheel(QPointF(50, 60), grid.viewport()->mapToGlobal(QPointF(50, 60)), QPoint(), QPoint(0, -120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(grid.viewport(), &wheel);
    EXPECT_TRUE(lastRowWhole());
    EXPECT_TRUE(headerInPlace());
    int col = -1, row = -1;
    // The grid is scrolled to its end here, so the hit test has to take the scroll position into
    // account.
    ASSERT_TRUE(grid.MouseToCell(grid.CellRect(1, 8).center(), col, row));
    EXPECT_EQ(row, 8);
    ASSERT_TRUE(grid.MouseToCell(QPoint(5, 5), col, row));
    EXPECT_EQ(row, 0) << "the header, not a row behind it";
    // The keyboard (the frame passes these keys on; the grid never holds
    // the focus): Home selects the first board row, End the last.
    EXPECT_EQ(grid.focusPolicy(), Qt::NoFocus);
    // Sent straight to the widget, which works although it does not take the focus. Home must go
    // to row 1, since row 0 is the header.
    QTest::keyClick(&grid, Qt::Key_Home);
    EXPECT_EQ(grid.Row(), 1);
    EXPECT_EQ(bar.value(), 0);
    QTest::keyClick(&grid, Qt::Key_End);
    EXPECT_EQ(grid.Row(), 8);
    EXPECT_TRUE(lastRowWhole());
    QTest::keyClick(&grid, Qt::Key_Up);
    // Row 7 is already in view, so moving up selects it without any need to scroll.
    EXPECT_EQ(grid.Row(), 7);
    EXPECT_TRUE(headerInPlace());
}

// A click on the grid gives the focus to the frame, whose navigation keys
// move the grid's row.
TEST_F(ShownFrame, TheFramePassesItsNavigationKeysToTheGrid)
{
    // The last row is taken from the grid itself, so the test does not depend on the number of
    // boards in the scenario.
    const int last = frame_->Grid()->RowCount() - 1;
    // A real press on the viewport, as the focus has to move by the event and not by a direct
    // call.
    QTest::mousePress(frame_->Grid()->viewport(), Qt::LeftButton, Qt::NoModifier,
                      frame_->Grid()->CellRect(TDaqFrame::ColName, 1).center());
    // The key goes to the frame, and the grid's row shows that it was passed on.
    QTest::keyClick(frame_, Qt::Key_End);
    EXPECT_EQ(frame_->Grid()->Row(), last);
    QTest::keyClick(frame_, Qt::Key_Up);
    EXPECT_EQ(frame_->Grid()->Row(), last - 1);
}

// A rescan once the host has handed over its setup document: the scan's
// failure texts and the settings load (which reads the host's rate) reach
// the host on its own thread, the grid is rebuilt and the host notified.
class HostedFrame : public ShownFrame {
protected:
    // Runs before SetUp, which puts this text into the scenario. The result other than 0 makes the
    // read of the address setting fail, and the test looks for that item's name in the host's
    // texts.
    HostedFrame() { extra_ = "<Answer target='orvanetapi/config' item='Network/IPV4/LocalIP' result='100007'/>"; }
};

TEST_F(HostedFrame, RescanAfterTheSetupDocumentCallsTheHostOnItsThreadOnly)
{
    auto app = com::MakeObject<host::harness::HostApp>();
    // The host is attached after the fixture's first scan, so the texts it receives later come
    // from the message below or from the rescan.
    ASSERT_EQ(daq_->SetApp(app.Get()), com::S_OK);
    com::ComPtr<dom::IDOMDocument> document = host::harness::NewHostDocument("<Setup/>");
    // The parameter is an array of two interfaces: the document first, then its root element.
    const com::Variant param(std::vector<com::Variant>{
        com::Variant(com::ComPtr<com::IUnknown>(document.Get())),
        com::Variant(com::ComPtr<com::IUnknown>(document->DocumentElement().Get()))});
    ASSERT_EQ(daq_->HandleMessage(0, param, nullptr, nullptr), com::S_OK);
    Notify();
    // The counters are read after the setup document was loaded, because that load makes host
    // calls of its own. From here on the differences belong to the rescan.
    const int outside = host::harness::HostCalls::OutsideApartmentCalls();
    const int rateReads = app->Calls().Calls(126);
    const size_t texts = app->Texts().size();
    frame_->btnRescanClick();
    // Any call from a thread other than the host's own would raise this counter.
    EXPECT_EQ(host::harness::HostCalls::OutsideApartmentCalls(), outside);
    EXPECT_GT(app->Calls().Calls(126), rateReads) << "the settings load reads the host's rate";
    bool failureTold = false;
    const std::vector<host::harness::HostText> all = app->Texts();
    // Starts at the count taken before the rescan, so an earlier message about the same item
    // cannot satisfy the check.
    for (size_t i = texts; i < all.size(); ++i)
        failureTold = failureTold || all[i].text.find("Network/IPV4/LocalIP") != std::string::npos;
    EXPECT_TRUE(failureTold) << "the scan's failure reaches the host after the scan";
    EXPECT_EQ(frame_->Grid()->RowCount(), 1 + 1 + 2);
    QCoreApplication::processEvents();
    EXPECT_EQ(notify_.messages, std::vector<uint32_t>{5012});
}

// The card-settings dialog over the fake: the device's configuration text,
// and loads that succeed or fail.
class CardSettings : public ShownFrame, public ::testing::WithParamInterface<int> {
protected:
    CardSettings()
    {
        // The test parameter becomes the result of writing the configuration file: 0 for success,
        // any other value for a failed load. The two texts that are read stay the same in both
        // runs.
        extra_ = orvan_test::Answer("BoardID0", "Config", "<Cfg><A/><b></b></Cfg>") +
                 orvan_test::Answer("BoardID0", "ConfigResult", "<R><Ok/></R>") +
                 orvan_test::Answer("BoardID0", "ConfigFile", "", GetParam());
    }
};

TEST_P(CardSettings, LoadFromFileSetsDumbModeOnlyOnSuccess)
{
    const bool loaded = GetParam() == 0;
    platform::vcl::FileDialogRecorder files;
    // The recorder answers the file dialog with this path. The path is handed on to the device API
    // as it is, which the checks on the recorded call show.
    files.QueueAnswer(root_ + "/board.XML");
    std::vector<std::string> opened;
    std::string config, result;
    TDaqFrame::DialogRunner() = [&](QDialog& dialog) {
        opened.push_back(dialog.objectName().toStdString());
        // The synchronisation dialog opened later in this test comes through the same runner, so
        // the type is tested before the load is started.
        if (auto* settings = dynamic_cast<TOrvanStoreLoadSettings*>(&dialog)) {
            settings->LoadFromFile();
            // The texts are copied while the dialog exists and compared after it has closed.
            config = dialog.findChild<QPlainTextEdit*>("XMLData")->toPlainText().toStdString();
            result = dialog.findChild<QPlainTextEdit*>("OperationResult")->toPlainText().toStdString();
        }
        return int(QDialog::Accepted);
    };
    const int row = frame_->RowOfBoard(0);
    const QRect cell = frame_->Grid()->CellRect(TDaqFrame::ColSyncOut, row);
    // The right button with Shift on this cell opens the store and load dialog. The left button
    // without Shift opens the synchronisation dialog.
    frame_->CardsGridMouseUp(Qt::RightButton, Qt::ShiftModifier, QPoint(cell.right() - 5, cell.center().y()));
    ASSERT_EQ(opened, std::vector<std::string>{"OrvanStoreLoadSettings"});
    ASSERT_EQ(files.Requests().size(), 1u);
    EXPECT_TRUE(files.Requests()[0].open);
    EXPECT_EQ(files.Requests()[0].caption, "Load Configuration From");
    auto writes = CallsOf("VantSetParamStruct_str");
    ASSERT_FALSE(writes.empty());
    EXPECT_EQ(writes.back()[2], "ConfigFile");
    EXPECT_EQ(writes.back()[3], root_ + "/board.XML");
    // The text box shows each "\r\n" the split puts between tags as one line break.
    EXPECT_EQ(SplitTags("<Cfg><A/><b></b></Cfg>"), "<Cfg>\r\n<A/>\r\n<b>\r\n</b>\r\n</Cfg>");
    // Read into a setup document and written out again: the empty <b></b>
    // comes back as <b/>.
    EXPECT_EQ(config, "<Cfg>\n<A/>\n<b/>\n</Cfg>");
    EXPECT_NE(result.find("<R>\n<Ok/>\n</R>"), std::string::npos) << result;
    // The result text holds " = " when the load failed and lacks it when the load succeeded.
    EXPECT_EQ(result.find(" = ") != std::string::npos, !loaded) << result;
    // A failed load must leave the board in its normal mode, and the cell has to agree with the
    // model in both runs.
    EXPECT_EQ(daq_->Boards().Boards(0)->SyncOptions.DumbMode, loaded);
    const QString syncCell = frame_->Grid()->Cell(TDaqFrame::ColSyncOut, row);
    EXPECT_EQ(syncCell == "!! Dumb Mode !!", loaded) << syncCell.toStdString();
    // The synchronisation dialog opens only for a board not in dumb mode.
    opened.clear();
    frame_->CardsGridMouseUp(Qt::LeftButton, Qt::NoModifier, QPoint(cell.right() - 5, cell.center().y()));
    // After a successful load the board is in dumb mode and the click opens nothing. After a
    // failed one the dialog appears.
    EXPECT_EQ(opened.empty(), loaded);
    TDaqFrame::DialogRunner() = nullptr;
}

// One run in which the load succeeds and one in which the device reports an error.
INSTANTIATE_TEST_SUITE_P(Results, CardSettings, ::testing::Values(0, 100007));

// The configuration text as the card-settings view shows it: written out
// again from a setup document; a text that is no document stays as it came.
TEST(CardSettingsView, ConfigurationTextIsWrittenAgainFromItsDocument)
{
    // Writing out again drops the XML declaration and the white space between tags, turns single
    // quotes into double ones and shortens empty elements. Text that cannot be parsed, and empty
    // text, come back unchanged.
    const std::pair<std::string, std::string> cases[] = {
        {"<Cfg><A/><b></b></Cfg>", "<Cfg><A/><b/></Cfg>"},
        {"<?xml version=\"1.0\"?>\r\n<Cfg  Mode='x' >\r\n  <A/></Cfg>", "<Cfg Mode=\"x\"><A/></Cfg>"},
        {"no document <", "no document <"},
        {"", ""},
    };
    for (const auto& [text, shown] : cases)
        EXPECT_EQ(NormalisedConfig(text), shown) << text;
}

TEST_F(ShownFrame, GpsDialogKeepsTheRateWithoutChoicesAndResetsTheReceiver)
{
    TBoard& b = *daq_->Boards().Boards(0);
    b.ReceiverDynamics.Items = {"Stationary", "Automotive"};
    // Written in lower case on purpose: it must still select the entry "Automotive", and OK stores
    // the spelling of the list.
    b.ReceiverDynamic = "automotive";
    b.GGA_UpdateRate = "5 Hz";
    struct Case {
        std::vector<std::string> rates;
        std::string dynamic, rate;  // after OK
    } cases[] = {{{}, "Automotive", "5 Hz"}, {{"1 Hz", "10 Hz"}, "Automotive", "1 Hz"}};
    for (const Case& c : cases) {
        b.GGAUpdateRates.Items = c.rates;
        TOrvan_VGPSConfig dialog(b);
        // A child widget counts as visible only when its window is shown, so the check below needs
        // this call.
        dialog.show();
        EXPECT_EQ(dialog.findChild<QComboBox*>("cbb_UpdateRate")->isVisible(), !c.rates.empty());
        EXPECT_EQ(dialog.findChild<QComboBox*>("cbb_DynaModes")->currentText().toStdString(), "Automotive");
        dialog.accept();
        EXPECT_EQ(b.ReceiverDynamic, c.dynamic);
        EXPECT_EQ(b.GGA_UpdateRate, c.rate);
    }
    TOrvan_VGPSConfig dialog(b);
    dialog.findChild<QPushButton*>("btnResetReceiver")->click();
    const auto resets = CallsOf("VantSetParam_i32");
    ASSERT_FALSE(resets.empty());
    // The recorder keeps arguments as text. The reset has to go to this board, and it carries the
    // command number 53.
    EXPECT_EQ(resets.back()[1], std::to_string(b.BoardID));
    EXPECT_EQ(resets.back()[2], "53");
    EXPECT_FALSE(dialog.findChild<QLabel*>("lblResetResult")->text().isEmpty());
}

// "Advanced Settings" opens on a click with Shift alone on the device
// information label and shows the plug-in's options; OK stores what it
// shows, Cancel nothing. The controls' places depend on the font: the
// frame asks for "Tahoma" at 11 px, which fontconfig resolves to "DejaVu
// Sans" (fonts-dejavu-core, which scripts/install-deps.sh installs), or to
// "Liberation Mono", a wider face, where fonts-liberation is the only font
// package; no control may lie over another with either.
TEST_F(ShownFrame, AdvancedSettingsShowAndStoreThePluginOptions)
{
    const char* checks[] = {"chkEnableLog", "chkDbqOut", "chkTestDataLost", "chk_MountTimeChannel",
                            "chkTSIncludesYear", "chkDSUsesTimesourceYear"};
    THardwareControl& hw = daq_->Hardware();
    // Logging and debug output are static switches of their classes, while the other four belong
    // to the plug-in object. Reading them together lets one comparison cover all six.
    const auto options = [&] {
        return std::vector<bool>{TDaqLogger::Logging(), TDaqDbgWriter::Debug(), daq_->TestDataLost(),
                                 hw.MountsTimeChannel, hw.TimeChannelUsesTSYear, hw.TimesourceYearToVantSoft};
    };
    // Also used at the end of the test to switch everything off, because the static switches would
    // otherwise stay on for later tests.
    const auto set = [&](bool on) {
        TDaqLogger::SetLogging(on);
        TDaqDbgWriter::SetDebug(on);
        daq_->SetTestDataLost(on);
        hw.MountsTimeChannel = hw.TimeChannelUsesTSYear = hw.TimesourceYearToVantSoft = on;
    };
    struct Case {
        bool on;                  // the six switches before
        const char* slaveExtClk;  // before
        int32_t stopOrder;        // before
        bool ok;
        bool internalShown;       // "Slave Boards internally clocked" as shown
        const char* slaveAfter;
        int32_t stopAfter;
    } cases[] = {
        {false, "false", 1, true, true, "PosEdge", 0},
        {true, "PosEdge", 0, true, false, "False", 1},
        {true, "PosEdge", 0, false, false, "PosEdge", 0},
    };
    auto* label = frame_->findChild<QLabel*>("DaqDeviceInfoLabel");
    ASSERT_NE(label, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.slaveExtClk) + (c.ok ? " OK" : " Cancel"));
        set(c.on);
        daq_->SetSlaveExtClk(c.slaveExtClk);
        hw.StopOrder = c.stopOrder;
        std::vector<std::string> opened;
        TDaqFrame::DialogRunner() = [&](QDialog& dialog) {
            opened.push_back(dialog.objectName().toStdString());
            EXPECT_EQ(dialog.windowTitle(), "Advanced Settings");
            for (const char* name : checks) {
                auto* box = dialog.findChild<QCheckBox*>(name);
                EXPECT_EQ(box->isChecked(), c.on) << name;
                // A click inverts the box, so after OK all six options are the opposite of what
                // they were.
                box->click();
            }
            auto* internal = dialog.findChild<QCheckBox*>("cbSBInternalClk");
            EXPECT_EQ(internal->isChecked(), c.internalShown);
            internal->click();
            auto* stop = dialog.findChild<QComboBox*>("cbb_StopOrder");
            EXPECT_EQ(stop->currentIndex(), c.stopOrder);
            // Turns 0 into 1 and 1 into 0, so the stop order changes in each case.
            stop->setCurrentIndex(1 - c.stopOrder);
            EXPECT_EQ(options(), std::vector<bool>(6, c.on)) << "nothing changes before OK";
            const QString revision = dialog.findChild<QLabel*>("lbl_RevisionDetail")->text();
            EXPECT_EQ(revision.split('\n').size(), 4) << revision.toStdString();
            // Every control inside the dialog, none over another.
            const QList<QWidget*> controls = dialog.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
            for (int i = 0; i < controls.size(); ++i) {
                EXPECT_TRUE(dialog.rect().contains(controls[i]->geometry())) << controls[i]->objectName().toStdString();
                // Starts after i, so a pair is compared once and no control is compared with
                // itself.
                for (int j = i + 1; j < controls.size(); ++j)
                    EXPECT_FALSE(controls[i]->geometry().intersects(controls[j]->geometry()))
                        << controls[i]->objectName().toStdString() << " " << controls[j]->objectName().toStdString();
            }
            // The result is read after the click, so it is the one that the dialog's own button
            // set.
            dialog.findChild<QPushButton*>(c.ok ? "btnOK" : "btnCancel")->click();
            return dialog.result();
        };
        // Without Shift, or with Shift and Control, nothing opens.
        QTest::mouseClick(label, Qt::LeftButton, Qt::NoModifier);
        // Tried first, while the list of opened dialogs is still empty. The Shift click that
        // follows must then be the sole entry.
        QTest::mouseClick(label, Qt::LeftButton, Qt::ShiftModifier | Qt::ControlModifier);
        EXPECT_TRUE(opened.empty());
        QTest::mouseClick(label, Qt::LeftButton, Qt::ShiftModifier);
        EXPECT_EQ(opened, std::vector<std::string>{"OrvanAdvSettings_Form"});
        EXPECT_EQ(options(), std::vector<bool>(6, c.ok ? !c.on : c.on));
        EXPECT_EQ(daq_->SlaveExtClk(), c.slaveAfter);
        EXPECT_EQ(hw.StopOrder, c.stopAfter);
    }
    // The runner refers to locals of this test and must not outlive them.
    TDaqFrame::DialogRunner() = nullptr;
    set(false);
}

// Closing the setup applies it: the board disabled in the grid is given up
// and leaves the channel count, every board gets its routing (the master's
// with what its synchronisation dialog took), the used board its
// acquisition update, and the low-pass choices are due again.
TEST_F(ShownFrame, HideSetupAppliesUsedBoardsRoutingAndTimingDevices)
{
    int32_t channels = 0;
    ASSERT_EQ(daq_->GetChannelCount(&channels), com::S_OK);
    // Two boards with 16 analog inputs each.
    EXPECT_EQ(channels, 32);
    // No notify window yet: the grid changes only the model.
    TDaqFrame::PopupHandler() = Choose("Disable");
    // Looks up the row by board ID at the time of the click, so it does not depend on the order of
    // the rows.
    const auto release = [&](int col, int boardId, Qt::MouseButton button = Qt::LeftButton) {
        const QRect r = frame_->Grid()->CellRect(col, frame_->RowOfBoard(boardId));
        frame_->CardsGridMouseUp(button, Qt::NoModifier, QPoint(r.right() - 5, r.center().y()));
    };
    release(TDaqFrame::ColSlot, 1);
    TDaqFrame::PopupHandler() = nullptr;
    EXPECT_FALSE(daq_->Boards().Boards(1)->BoardEnabled);
    ASSERT_EQ(daq_->GetChannelCount(&channels), com::S_OK);
    EXPECT_EQ(channels, 32) << "the used boards change when the setup closes";

    std::string aux;
    // Picks the AUX signal in the synchronisation dialog and confirms it. The name is copied out
    // to show that the combo really took the text.
    TDaqFrame::DialogRunner() = [&](QDialog& dialog) {
        auto* combo = dialog.findChild<QComboBox*>("ComboSignalAux");
        EXPECT_NE(combo->findText("Trigger"), -1);
        combo->setCurrentText("Trigger");
        aux = combo->currentText().toStdString();
        dialog.accept();
        return dialog.result();
    };
    release(TDaqFrame::ColSyncOut, 0);
    TDaqFrame::DialogRunner() = nullptr;
    ASSERT_EQ(aux, "Trigger");
    EXPECT_EQ(daq_->Boards().Boards(0)->SyncOptions.AUXOutSignal, "Trigger");

    // Calls made while the setup was opened and used are left out, so the list below holds what
    // the close sent.
    const size_t before = Calls().size();
    // Reset to its default state, so that the flags checked below must come from HideSetup.
    daq_->FilterReevaluation() = TFilterReevaluation{};
    ASSERT_EQ(daq_->HideSetup(), com::S_OK);
    ASSERT_EQ(daq_->GetChannelCount(&channels), com::S_OK);
    // The disabled board's 16 channels are gone now, after the count had stayed at 32 while the
    // setup was open.
    EXPECT_EQ(channels, 16);
    EXPECT_TRUE(daq_->FilterReevaluation().Pending);
    EXPECT_TRUE(daq_->FilterReevaluation().Armed);
    EXPECT_EQ(daq_->FilterReevaluation().Channel, -1);

    // What the close sent, in order: "reset BoardID1" for a board command,
    // "BoardID0/AUX Source=ACQ_Start" for an item write.
    const auto calls = Calls();
    std::vector<std::string> sent;
    for (size_t i = before; i < calls.size(); ++i) {
        const auto& c = calls[i];
        // In a recorded call entry 0 is the function, followed by its arguments. The board comes
        // first and the command second, and the text turns them round. The size is checked before
        // the entries are used.
        if (c[0] == "VantSetParam_i32" && c.size() > 2)
            sent.push_back(c[2] + " " + c[1]);
        else if (c[0] == "VantSetParamStruct_str" && c.size() > 3)
            sent.push_back(c[1] + " " + c[2] + "=" + c[3]);
    }
    // Searches from a given position on and returns npos when nothing is found. The minimum is
    // needed because the result of a failed search is passed on as the next start: it then begins
    // at the end and fails too, instead of running past the list.
    const auto at = [&](const std::string& what, size_t from = 0) {
        const auto found = std::find(sent.begin() + static_cast<std::ptrdiff_t>(std::min(from, sent.size())),
                                     sent.end(), what);
        return found == sent.end() ? std::string::npos : static_cast<size_t>(found - sent.begin());
    };
    const auto command = [](int id, int board) { return std::to_string(id) + " " + std::to_string(board); };
    const size_t reset = at(command(VTPXI_CMD_RESET_BOARD, 1));
    const size_t mux = at(command(VTPXI_CMD_UPDATE_PARAM_MUX, 1));
    // The name "Trigger" chosen in the dialog is written to the device as ACQ_Start.
    const size_t masterAux = at("BoardID0/AUX Source=ACQ_Start");
    // From here on each search starts at the position found before, so finding all of them also
    // proves their order: the master, then the slave, then the acquisition update.
    const size_t masterUpdate = at(command(VTPXI_CMD_UPDATE_PARAM_ACQ_TIMING, 0), masterAux);
    // Board 1 is disabled and still gets its routing, because the routing covers all boards and
    // not just the used ones.
    const size_t slaveRouting = at("BoardID1/AcqProp/Timing TimeSource=System", masterUpdate);
    const size_t slaveUpdate = at(command(VTPXI_CMD_UPDATE_PARAM_INTSIG1, 1), slaveRouting);
    const size_t acqAll = at(command(VTPXI_CMD_UPDATE_PARAM_ACQ_ALL, 0), slaveUpdate);
    for (size_t step : {reset, mux, masterAux, masterUpdate, slaveRouting, slaveUpdate, acqAll})
        ASSERT_NE(step, std::string::npos) << ::testing::PrintToString(sent);
    // The first three searches all start at the beginning, so their order has to be compared
    // separately.
    EXPECT_LT(reset, mux);
    EXPECT_LT(mux, masterAux);
    // The acquisition update reaches the used board only.
    EXPECT_EQ(at(command(VTPXI_CMD_UPDATE_PARAM_ACQ_ALL, 1)), std::string::npos);
    EXPECT_EQ(daq_->SetupFrame(), nullptr);
}

// The setup over the product library's simulated demo boards, as the host
// program runs it: the master's synchronisation dialog is confirmed, the
// 5202-dLV disabled through its "Enable" menu, and closing the setup leaves
// the 3120-LV's 6 inputs; the device API's call trace holds the close's
// routing of the master and the acquisition update of the used boards only.
using DemoSetup = orvan_test::OrvanTest;

TEST_F(DemoSetup, CloseAppliesTheEnableAndTheSynchronisationOfTheDemoBoards)
{
    const std::string& root = root_;
    std::filesystem::create_directories(root + "/dev");
    std::filesystem::create_directories(root + "/docs/Vantelis/Orvan");
    std::string config = ReadFile(ORVAN_DEMO_CONFIG);
    // At this level the library writes its function calls to the log, which the checks at the end
    // read.
    config = orvan_test::Replace(config, "<LogLevel>LogOnError</LogLevel>", "<LogLevel>LogFuncCalls</LogLevel>");
    // The stream is a temporary that closes at the end of the statement, so the file is complete
    // before the library reads it.
    std::ofstream(root + "/docs/Vantelis/Orvan/vtpxi_api_config.xml") << config;
    // Both variables have to be set before the plug-in is initialised. They point it to the
    // product library and to a device directory of this test.
    setenv("ORVAN_NETAPI_PATH", NETAPI_PRODUCT, 1);
    setenv("ORVAN_DEVICE_DIR", (root + "/dev").c_str(), 1);
    {
        auto daq = com::MakeObject<TOrvanDAQ>();
        daq->Initialize();
        ASSERT_TRUE(daq->Loaded());
        com::ComPtr<dom::IDOMDocument> document = host::harness::NewHostDocument("<Setup/>");
        const com::Variant param(std::vector<com::Variant>{
            com::Variant(com::ComPtr<com::IUnknown>(document.Get())),
            com::Variant(com::ComPtr<com::IUnknown>(document->DocumentElement().Get()))});
        ASSERT_EQ(daq->HandleMessage(0, param, nullptr, nullptr), com::S_OK);
        int32_t channels = 0;
        ASSERT_EQ(daq->GetChannelCount(&channels), com::S_OK);
        // The 16 inputs of the board disabled below and the 6 that remain after it.
        EXPECT_EQ(channels, 22);
        QWidget host;
        NotifyWindow notify;
        ASSERT_EQ(daq->ShowSetup(0, platform::WindowHandle(&host)), com::S_OK);
        ASSERT_EQ(daq->HandleMessage(20302, com::Variant(int64_t(platform::WindowHandle(&notify))), nullptr, nullptr),
                  com::S_OK);
        auto* frame = static_cast<TDaqFrame*>(daq->SetupFrame());
        host.show();
        // Starts at 1 to skip the header and compares the whole name. -1 stands for a missing
        // board, which the assertions after the lookup turn into a failure.
        const auto rowOf = [&](const QString& name) {
            for (int r = 1; r < frame->Grid()->RowCount(); ++r)
                if (frame->Grid()->Cell(TDaqFrame::ColName, r) == name)
                    return r;
            return -1;
        };
        const auto release = [&](int col, int row) {
            const QRect r = frame->Grid()->CellRect(col, row);
            frame->CardsGridMouseUp(Qt::LeftButton, Qt::NoModifier, QPoint(r.right() - 5, r.center().y()));
        };
        const int master = rowOf("ORVAN-TIMING"), dlv = rowOf("ORVAN-5202-dLV-16-D");
        ASSERT_GT(master, 0);
        ASSERT_GT(dlv, 0);
        std::vector<std::string> opened;
        // Confirms the dialog without changing it, since the test needs the close to write the
        // routing and not a particular choice.
        TDaqFrame::DialogRunner() = [&](QDialog& dialog) {
            opened.push_back(dialog.windowTitle().toStdString());
            dialog.findChild<QPushButton*>("btnOK")->click();
            return dialog.result();
        };
        release(TDaqFrame::ColSyncOut, master);
        TDaqFrame::DialogRunner() = nullptr;
        EXPECT_EQ(opened, std::vector<std::string>{"Synchronisation Options"});
        TDaqFrame::PopupHandler() = Choose("Disable");
        release(TDaqFrame::ColSlot, dlv);
        TDaqFrame::PopupHandler() = nullptr;
        ASSERT_EQ(daq->HideSetup(), com::S_OK);
        ASSERT_EQ(daq->GetChannelCount(&channels), com::S_OK);
        EXPECT_EQ(channels, 6);
    }
    // The device API is released with the object; its trace is whole.
    const std::string trace = ReadFile(root + "/docs/Vantelis/Orvan/LogFiles/VantOrvan.log");
    const std::string giveUp = "Set_i32, BoardId02, CMD_UPDATE_PARAM_MUX, 0, ERR_NONE (0)";
    // Searches from the end, so that an earlier release of the same board in the trace is not
    // taken for the one made by the close.
    const size_t disabled = trace.rfind(giveUp);
    ASSERT_NE(disabled, std::string::npos) << trace;
    // What follows this point belongs to the close, so the checks below cannot be met by lines
    // from the start of the program.
    const std::string after = trace.substr(disabled + giveUp.size());
    size_t at = 0;
    // The timing board in the star-hub slot is the demo's master.
    for (const char* line : {"Set_str, BoardID6/AcqProp, OperationMode, Master, ERR_NONE (0)",
                             "Set_i32, BoardId06, CMD_UPDATE_PARAM_INTSIG1, 0, ERR_NONE (0)",
                             "Set_i32, BoardId00, CMD_UPDATE_PARAM_ACQ_ALL, 0, ERR_NONE (0)"}) {
        // Continues from the line found before, so the three lines must appear in this order.
        at = after.find(line, at);
        ASSERT_NE(at, std::string::npos) << line << "\n" << after;
    }
    // The disabled board must not get an acquisition update after it has been given up.
    EXPECT_EQ(after.find("BoardId02, CMD_UPDATE_PARAM_ACQ_ALL"), std::string::npos) << after;
}

// The host program shows the setup of the product library's simulated demo
// boards: the screenshot holds board rows on the frame's background, and
// the setup closes cleanly.
TEST_F(ShownFrame, HostProgramShowsTheDemoBoardsInItsWindow)
{
    std::filesystem::create_directories(root_ + "/docs/Vantelis/Orvan");
    std::filesystem::create_directories(root_ + "/dev");
    std::filesystem::copy_file(ORVAN_DEMO_CONFIG, root_ + "/docs/Vantelis/Orvan/vtpxi_api_config.xml");
    const std::string shot = root_ + "/setup.png", out = root_ + "/out.txt";
    // Runs the host as a separate process in the test's directory, without a display. Standard
    // output and error go to one file, whose text is attached to the failure messages.
    const std::string command = "cd '" + root_ + "' && QT_QPA_PLATFORM=offscreen ORVAN_DEVICE_DIR='" + root_ +
                                "/dev' ORVAN_NETAPI_PATH='" + NETAPI_PRODUCT + "' '" + VANTSOFT_HOST + "' --plugin '" +
                                ORVAN_PLUGIN_FILE + "' --show-setup --screenshot '" + shot + "' > '" + out + "' 2>&1";
    const int status = std::system(command.c_str());
    const std::string text = ReadFile(out);
    // A process ended by a signal has no exit code, so the normal end is checked before the code.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << text;
    EXPECT_NE(text.find("setup shown"), std::string::npos) << text;
    const QImage image(QString::fromStdString(shot));
    ASSERT_FALSE(image.isNull()) << text;
    size_t background = 0, boardRows = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            // The mask removes the alpha byte, so that the comparison is by colour alone.
            const QRgb p = image.pixel(x, y) & 0xFFFFFF;
            background += p == (BgrColor(14866385).rgb() & 0xFFFFFF);
            boardRows += p == (BgrColor(13352377).rgb() & 0xFFFFFF);
        }
    EXPECT_GT(background, 10000u);
    // Five board rows of 20 pixels over most of the grid's width.
    EXPECT_GT(boardRows, 5u * 10u * 300u);
}

}  // namespace

// One application object serves all tests, because widgets cannot be created without it. Google
// Test takes its own arguments out of the list before Qt sees the rest.
int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // Must come before the application object, which loads the platform plug-in when it is
    // constructed. With "offscreen" the tests run without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
