// The channel grid of the setup form's "Ch. Setup" mode, offscreen against
// simulated modules: the rows, the module rows' states, the value cells,
// the used and store buttons, the range menu, the LEDs and the name editor.

#include <gtest/gtest.h>

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>

#include <cmath>
#include <limits>

#include "KELDConfigGrid.h"
#include "KELDSetupGrid.h"
#include "KELD_Form.h"
#include "keld_shown_form.h"
#include "platform/locale.h"
#include "platform/vcl.h"
#include "platform/vcl/kit.h"

namespace {

using namespace keld_test;
using keld::TSetupForm;
using keld::TSetupGrid;

// Drives the channel grid inside a setup form filled from simulated modules, then checks the
// outcome through the grid's look functions, its grabbed pixels, its accessible cells, and the
// channels and bus that the clicks act on. Cells are addressed as column, then row. Row 0 is the
// header, and an expanded module takes one row of its own followed by one for each of its eight
// channels, so channel n of the first module sits in row n + 2. Tests get their form from
// ShowWith, which brings the rows in line with the modules before a cell is measured or clicked.
class KeldChannelGrid : public KeldShownForm {
protected:
    TSetupForm* ShowWith(const std::vector<keld::sim::ModuleConfig>& modules)
    {
        TSetupForm* form = ShowForm(modules);
        form->SetupGrid->SyncRows();
        return form;
    }
};

// Counts rows with no module, with two expanded ones, and with the first collapsed. The expected
// totals follow from 1 header row plus 9 rows for an expanded module or 1 for a collapsed one.
TEST_F(KeldChannelGrid, RowsOfModulesAndTheirChannels)
{
    TSetupForm* form = ShowWith({});
    TSetupGrid* grid = form->SetupGrid;
    EXPECT_EQ(grid->RowCount(), 1);
    plugin->HideSetup();
    bus.AddModule(V8(200003, 3));
    bus.AddModule(V8(200007, 7));
    // The modules were put on the bus directly, so the list passed here is empty. Form and grid
    // are fetched again because the pointers from before HideSetup need not belong to the form now
    // shown.
    form = ShowWith({});
    grid = form->SetupGrid;
    // Two expanded modules: 1 + 2 * 9 = 19. With the first collapsed it is 1 + 1 + 9 = 11.
    ASSERT_EQ(grid->RowCount(), 19);
    EXPECT_EQ(grid->RowHeight(1), 20);
    EXPECT_EQ(grid->RowHeight(2), 34);
    int module = -1, channel = -1;
    // Row 10 comes after the header, the first module's row and its channels in rows 2 to 9, so it
    // is the second module's own row. A channel of -1 marks a module row.
    ASSERT_TRUE(grid->RowToModule(10, module, channel));
    EXPECT_EQ(module, 1);
    EXPECT_EQ(channel, -1);
    // collapsing the first, then expanding it again from its "+"
    Click(grid, grid->CellRect(0, 1).center());
    EXPECT_EQ(grid->RowCount(), 11);
    EXPECT_EQ(grid->ModuleLook(0).expander, "+");
    Click(grid, grid->CellRect(0, 1).center());
    EXPECT_EQ(grid->RowCount(), 19);
    EXPECT_EQ(grid->ModuleLook(0).expander, "-");
}

TEST_F(KeldChannelGrid, ModuleRowsShowTheirState)
{
    TSetupForm* form = ShowWith({V8(200003, 3), V8(200005, 3), V8(200007, 7), V8(200011, 1024)});
    TSetupGrid* grid = form->SetupGrid;
    ASSERT_EQ(plugin->ModuleList->Count(), 4);
    struct Case {
        int module;
        bool error;
        QString state;
    };
    // ModuleLook takes the module's index in the list, not a grid row. Modules 0 and 1 share ID 3,
    // and both are flagged, not just the later one; 1024 is past the highest ID accepted.
    for (const Case& c : std::vector<Case>{{0, true, "Duplicate module ID!"},
                                           {1, true, "Duplicate module ID!"},
                                           {2, false, "SN: 200007"},
                                           {3, true, "Module ID to high!"}}) {
        EXPECT_EQ(grid->ModuleLook(c.module).error, c.error) << c.module;
        EXPECT_EQ(grid->ModuleLook(c.module).stateText, c.state) << c.module;
    }
    EXPECT_EQ(grid->ModuleLook(2).idText, "ID: 7");
    // the error gradient's ends in the first module's row
    const QImage image = grid->viewport()->grab().toImage();
    const QRect cell = grid->CellRect(1, 1);
    // Both samples are taken at the cell's horizontal centre, so the colour differs by height
    // alone: the gradient runs from the top pixel row to the bottom one.
    EXPECT_EQ(image.pixelColor(cell.center().x(), cell.top()), QColor(0xCC, 0x50, 0x50));
    EXPECT_EQ(image.pixelColor(cell.center().x(), cell.bottom()), QColor(0xDE, 0x7A, 0x7A));
    // a module that fell silent
    plugin->ModuleList->GetItem(2)->FIsEmpty = true;
    // Module 2 was free of errors above. The look follows the changed flag without another
    // SyncRows, so it is worked out from the module when asked for.
    EXPECT_EQ(grid->ModuleLook(2).stateText, "Module missing!");
    EXPECT_TRUE(grid->ModuleLook(2).error);
}

// ValueLook is given the cell's rectangle and returns text and pixel positions, so the geometry
// can be checked without painting. Scale 1 and offset 0 make the channel's value equal to the
// module's, which keeps the expected fractions simple.
TEST_F(KeldChannelGrid, TheValueCell)
{
    TSetupForm* form = ShowWith({V8(200003, 3)});
    TSetupGrid* grid = form->SetupGrid;
    keld::TQOBModule* m = plugin->ModuleList->GetItem(0);
    host::IChannel* ch = m->Channels[0].Get();
    ASSERT_EQ(ch->Set_Unit("V"), S_OK);
    ASSERT_EQ(ch->Set_Scale(1), S_OK);
    ASSERT_EQ(ch->Set_Offset(0), S_OK);
    const QRect rect = grid->CellRect(6, 2);
    struct Case {
        float min, max;
        double value;
        bool overload;
        QString text;
        double markerAt, zeroAt;  // fractions of the band
    };
    // A position is (value - min) / (max - min): for -5 to 5 the value 1 gives 6 / 10 = 0.6 and
    // zero gives 5 / 10 = 0.5. With 2 to 10 zero lies below the band and is held at its left end.
    // Overload starts short of the limits: 9.95 of 10 already reads OVL, and so does 0.05 at the
    // lower end. The last case expects 10 and 0 to be put in order first, so zero is again at the
    // left.
    const std::vector<Case> cases = {
        {0, 10, 9.95, true, "OVL", -1, 0},
        {0, 10, 5, false, "5 V", 0.5, 0},
        {-5, 5, 1, false, "1 V", 0.6, 0.5},
        {2, 10, 6, false, "6 V", 0.5, 0},
        {10, 0, 0.05, true, "OVL", -1, 0},  // exchanged limits
    };
    for (const Case& c : cases) {
        ASSERT_EQ(ch->Set_UserScaleMin(c.min), S_OK);
        ASSERT_EQ(ch->Set_UserScaleMax(c.max), S_OK);
        m->SetupValues[0] = c.value;
        const TSetupGrid::TValueLook look = grid->ValueLook(0, 0, rect);
        EXPECT_EQ(look.overload, c.overload) << c.value;
        EXPECT_EQ(look.text, c.text) << c.value;
        const double band = look.right - look.left - 2;
        // A negative markerAt means the case expects no particular marker position, as with an
        // overload, so the marker check is skipped.
        if (c.markerAt >= 0) {
            EXPECT_NEAR(look.markerLeft, look.left + c.markerAt * band, 1) << c.value;
        }
        EXPECT_NEAR(look.zeroX, look.left + c.zeroAt * band, 1) << c.value;
    }
    // automatic limits: the input range scaled
    ASSERT_EQ(ch->Set_UserScaleMin(-std::numeric_limits<float>::infinity()), S_OK);
    // Infinite limits on both sides stand for automatic scaling. With scale 2 and offset 0 the
    // limits become twice the module's input range.
    ASSERT_EQ(ch->Set_UserScaleMax(std::numeric_limits<float>::infinity()), S_OK);
    ASSERT_EQ(ch->Set_Scale(2), S_OK);
    const TSetupGrid::TValueLook automatic = grid->ValueLook(0, 0, rect);
    EXPECT_DOUBLE_EQ(automatic.min, 2 * m->MinValue[0]);
    EXPECT_DOUBLE_EQ(automatic.max, 2 * m->MaxValue[0]);
    // the decimal separator of the user's settings
    platform::locale::setDecimalSeparator(',');
    ASSERT_EQ(ch->Set_Scale(1), S_OK);
    m->SetupValues[0] = 1.25;
    EXPECT_EQ(grid->ValueLook(0, 0, rect).text, "1,25 V");
    // The separator is set by a free function rather than on the form, so the comma has to be
    // taken back here or it could reach later tests.
    platform::locale::setDecimalSeparator('\0');
}

TEST_F(KeldChannelGrid, UsedAndStoreButtons)
{
    TSetupForm* form = ShowWith({V8(200003, 3)});
    TSetupGrid* grid = form->SetupGrid;
    host::IChannel* ch = plugin->ModuleList->GetItem(0)->Channels[0].Get();
    const QRect cell = grid->CellRect(2, 2);
    // Two spots in one cell: the used button at the left and the narrow store strip at the right
    // edge, 3 px in from the cell's last pixel.
    const QPoint button(cell.left() + 5, cell.center().y()), strip(cell.right() - 3, cell.center().y());
    struct Case {
        bool used, stored;
        QPoint at;
        bool usedAfter, storedAfter;
    };
    // The button toggles used and leaves stored as it was, even when the channel goes unused. The
    // strip toggles stored on a used channel; on an unused one it switches the channel on and
    // keeps stored, so {false, true} becomes {true, true} rather than losing its store flag.
    for (const Case& c : std::vector<Case>{{true, true, button, false, true},
                                           {true, false, strip, true, true},
                                           {true, true, strip, true, false},
                                           {false, true, strip, true, true},
                                           {false, false, button, true, false}}) {
        ASSERT_EQ(ch->Set_Used(c.used ? com::WordTrue : com::WordFalse), S_OK);
        ASSERT_EQ(ch->Set_Stored(c.stored ? com::WordTrue : com::WordFalse), S_OK);
        // A press without a release is enough, since the buttons act on mouse down.
        Mouse(grid, QEvent::MouseButtonPress, c.at);
        com::WordBool used = com::WordFalse, stored = com::WordFalse;
        ch->Get_Used(&used);
        ch->Get_Stored(&stored);
        EXPECT_EQ(bool(used), c.usedAfter) << c.used << c.stored << (c.at == strip);
        EXPECT_EQ(bool(stored), c.storedAfter) << c.used << c.stored << (c.at == strip);
    }
}

TEST_F(KeldChannelGrid, TheRangeMenuSendsTheRangeAtOnce)
{
    TSetupForm* form = ShowWith({V8(200003, 3)});
    TSetupGrid* grid = form->SetupGrid;
    keld::TQOBModule* m = plugin->ModuleList->GetItem(0);
    // channel 5 (row 7): the upper half
    const QRect cell = grid->CellRect(5, 7);
    Click(grid, cell.topLeft() + QPoint(20, 15));
    const QList<QAction*> actions = form->PopupRanges->actions();
    ASSERT_EQ(static_cast<size_t>(actions.size()), m->GetPossibleRanges(5).size());
    ASSERT_GT(actions.size(), 1);
    const uint8_t before = m->SelectedRangeCode[5];
    // Counted right before the trigger, so the single extra message can be put down to the menu
    // choice and not to polling.
    const size_t written = bus.Written().size();
    actions[0]->trigger();
    // This relies on the menu's first entry not being the range already selected; otherwise the
    // code would stay the same.
    EXPECT_NE(m->SelectedRangeCode[5], before);
    ASSERT_EQ(bus.Written().size(), written + 1);  // the ranges of channels 4-7
    // The module's own copy is compared after some polls, which give the simulated bus time to
    // deliver the message.
    Polls(5);
    EXPECT_EQ(bus.Module(0).selectedRanges[5], m->SelectedRangeCode[5]);
    // outside the box nothing opens
    form->PopupRanges->clear();
    // The entries of the first opening were cleared just before, so an empty menu shows that this
    // click added none. At x = 150 the click is still in the cell but past the range box.
    Click(grid, cell.topLeft() + QPoint(150, 15));
    EXPECT_TRUE(form->PopupRanges->actions().isEmpty());
}

// A thermocouple place offers one range, so there is nothing to choose: a click inside the box
// must leave the menu empty and the arrow must be drawn as disabled.
TEST_F(KeldChannelGrid, ASingleRangeOpensNoMenu)
{
    TSetupForm* form = ShowWith({});
    form->bConfig->click();
    form->bAddModuleMouseUp(Qt::NoModifier);
    form->ConfigGrid->SelectModule(0);
    form->ConfigGrid->TypeChoice(7);  // a place for a thermocouple block
    keld::TQOBModule* place = plugin->ModuleList->GetItem(0);
    ASSERT_EQ(place->GetPossibleRanges(0).size(), 1u);
    form->bMeasure->click();
    TSetupGrid* grid = form->SetupGrid;
    // ShowWith synced the rows while there was no module, so they are synced again for the place
    // added since, before row 2 is clicked.
    grid->SyncRows();
    form->PopupRanges->clear();
    Click(grid, grid->CellRect(5, 2).topLeft() + QPoint(20, 15));
    EXPECT_TRUE(form->PopupRanges->actions().isEmpty());
    // the arrow is silver, not black
    const QImage image = grid->viewport()->grab().toImage();
    const QRect cell = grid->CellRect(5, 2);
    // The arrow's middle, 136 px right of and 17 px below the cell's corner. The loop scans 7 by 5
    // pixels around it: one silver pixel is enough to find the arrow, while a single black one
    // fails the test.
    const QPoint arrow(cell.left() + 144 - 14 + 6, cell.top() + 9 + 8);
    bool black = false, silver = false;
    for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -3; dx <= 3; ++dx) {
            const QColor c = image.pixelColor(arrow + QPoint(dx, dy));
            black |= c == QColor(Qt::black);
            silver |= c == QColor(0xC0, 0xC0, 0xC0);
        }
    EXPECT_TRUE(silver);
    EXPECT_FALSE(black);
}

TEST_F(KeldChannelGrid, LedsNameAndColour)
{
    TSetupForm* form = ShowWith({V8(200003, 3)});
    TSetupGrid* grid = form->SetupGrid;
    // The module row is pressed but not released, so the LED mode is read while the button is
    // still down.
    Mouse(grid, QEvent::MouseButtonPress, grid->CellRect(4, 1).center());
    EXPECT_EQ(bus.Module(0).ledMode, 2);
    // Starts at -1 so that a callback that does not run fails the comparison with 3 below.
    int during = -1;
    // The LED mode must be read inside the callback: it is 3 while the channel's setup is open and
    // back to 1 once the click has returned. Row 3 is channel 1.
    grid->OnChannelSetup = [&](host::IChannel*, keld::TQOBModule*, int channel) {
        EXPECT_EQ(channel, 1);
        during = bus.Module(0).ledMode;
    };
    Click(grid, grid->CellRect(8, 3).center());
    EXPECT_EQ(during, 3);
    EXPECT_EQ(bus.Module(0).ledMode, 1);
    // the name: Enter takes it, Escape drops it
    host::IChannel* ch = plugin->ModuleList->GetItem(0)->Channels[1].Get();
    std::string original;
    ch->Get_Name(&original);
    struct Case {
        Qt::Key key;
        bool taken;
    };
    // Escape has to come first. It leaves the name alone, so the second round still finds the
    // original text in the editor; after Enter the channel is called "Pressure".
    for (const Case& c : {Case{Qt::Key_Escape, false}, Case{Qt::Key_Return, true}}) {
        Click(grid, grid->CellRect(4, 3).center());
        ASSERT_TRUE(grid->Editor() && grid->Editor()->isVisible());
        EXPECT_EQ(grid->Editor()->text().toStdString(), original);
        grid->Editor()->setText("Pressure");
        QKeyEvent key(QEvent::KeyPress, c.key, Qt::NoModifier);
        QApplication::sendEvent(grid->Editor(), &key);
        std::string name;
        ch->Get_Name(&name);
        EXPECT_EQ(name, c.taken ? "Pressure" : original);
    }
    // the colour: confirmed and cancelled
    int32_t color = 0;
    ch->Get_Color(&color);
    // An empty optional plays the cancelled dialog. The handler that was set before is kept,
    // because it is put back at the end of the test.
    auto previous = platform::vcl::SetColorDialogHandler([](const QColor&) { return std::optional<QColor>(); });
    Click(grid, grid->CellRect(3, 3).center());
    int32_t after = 0;
    ch->Get_Color(&after);
    EXPECT_EQ(after, color);
    platform::vcl::SetColorDialogHandler([](const QColor&) { return std::optional<QColor>(QColor(0x12, 0x34, 0x56)); });
    Click(grid, grid->CellRect(3, 3).center());
    ch->Get_Color(&after);
    // Red is in the high byte: 0x12, 0x34 and 0x56 give 0x123456, not the reverse byte order of a
    // Windows colour value.
    EXPECT_EQ(after, 0x123456);
    platform::vcl::SetColorDialogHandler(previous);
}

TEST_F(KeldChannelGrid, AssistiveToolsReadTheGridsAsNamedTables)
{
    TSetupForm* form = ShowWith({V8(200003, 3)});
    struct Case {
        platform::vcl::DrawGrid* grid;
        QString name;
        int col, row;
        QString text;
    };
    const QRect setup = form->SetupGrid->CellRect(8, 2);
    for (const Case& c : std::vector<Case>{{form->SetupGrid, "Channels", 8, 0, "SETUP"},
                                           {form->SetupGrid, "Channels", 6, 1, "ID: 3 SN: 200003"},
                                           {form->SetupGrid, "Channels", 8, 2, "Setup"},
                                           {form->SetupGrid, "Channels", 2, 2, "Unused"},
                                           {form->ConfigGrid, "Used modules", 0, 1, "3"},
                                           {form->ConfigGrid, "Used modules", 2, 0, "SERIAL NUMBER"}}) {
        QAccessibleInterface* table = QAccessible::queryAccessibleInterface(c.grid);
        ASSERT_NE(table, nullptr);
        EXPECT_EQ(table->role(), QAccessible::Table);
        EXPECT_EQ(table->text(QAccessible::Name), c.name);
        ASSERT_EQ(table->childCount(), c.grid->RowCount() * c.grid->ColCount());
        // Children are numbered row by row with the header included, and the zero-width column 7
        // counts too. With 9 columns, column 6 of row 1 is child 1 * 9 + 6 = 15.
        QAccessibleInterface* cell = table->child(c.row * c.grid->ColCount() + c.col);
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->role(), QAccessible::Cell);
        EXPECT_EQ(cell->text(QAccessible::Name), c.text) << c.col << " " << c.row;
        EXPECT_EQ(table->indexOfChild(cell), c.row * c.grid->ColCount() + c.col);
        // Compares pointers, so the table must hand out the same interface object for a cell
        // whether it is reached by index or by row and column.
        EXPECT_EQ(table->tableInterface()->cellAt(c.row, c.col), cell);
    }
    // a cell lies where it is drawn
    QAccessibleInterface* cell = QAccessible::queryAccessibleInterface(form->SetupGrid)->child(2 * 9 + 8);
    // Accessible rectangles are in screen coordinates, whereas CellRect is relative to the
    // viewport.
    EXPECT_EQ(cell->rect(), QRect(form->SetupGrid->viewport()->mapToGlobal(setup.topLeft()), setup.size()));
    // the value cell names what it shows
    const keld::TSetupGrid::TValueLook look = form->SetupGrid->ValueLook(0, 0, form->SetupGrid->CellRect(6, 2));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(form->SetupGrid)->child(2 * 9 + 6)->text(QAccessible::Name),
              look.text + " (" + look.minText + " .. " + look.maxText + ")");
}

// A cell shows only while its grid does: in "Config" the channel grid's
// cells are hidden from assistive tools, in "Ch. Setup" the module grids'.
TEST_F(KeldChannelGrid, CellsOfAHiddenGridReadAsHidden)
{
    TSetupForm* form = ShowWith({V8(200003, 3), V8(200202, 7)});
    const auto hidden = [](platform::vcl::DrawGrid* grid, int col, int row) {
        QAccessibleInterface* cell = QAccessible::queryAccessibleInterface(grid)->child(row * grid->ColCount() + col);
        // A fatal assertion cannot be used in a lambda that returns a value, so a null cell is
        // reported here and the next line guards against using it.
        EXPECT_NE(cell, nullptr);
        const QAccessible::State state = cell ? cell->state() : QAccessible::State();
        EXPECT_EQ(state.invisible, state.offscreen);
        return bool(state.invisible);
    };
    struct Case {
        bool config;
        bool channelsHidden, usedHidden;
    };
    // The first mode comes again at the end, so that cells are also checked for turning visible
    // and hidden once more after a change.
    for (const Case& c : {Case{false, false, true}, Case{true, true, false}, Case{false, false, true}}) {
        (c.config ? form->bConfig : form->bMeasure)->click();
        QApplication::processEvents();
        SCOPED_TRACE(c.config ? "Config" : "Ch. Setup");
        EXPECT_EQ(QAccessible::queryAccessibleInterface(form->SetupGrid)->state().invisible, c.channelsHidden);
        EXPECT_EQ(hidden(form->SetupGrid, 2, 1), c.channelsHidden);  // "ID: 3 SN: 200003" row
        EXPECT_EQ(hidden(form->SetupGrid, 8, 2), c.channelsHidden);
        EXPECT_EQ(hidden(form->ConfigGrid, 2, 2), c.usedHidden);     // "SN: 200202"
        EXPECT_EQ(hidden(form->UnassignedGrid, 0, 0), c.usedHidden);
    }
}

// The columns at a fixed number of pixels per width unit, and fitted to
// the grid's width less 20 px otherwise.
TEST_F(KeldChannelGrid, ColumnsAtAFixedUnitOrFittedToTheWidth)
{
    TSetupForm* form = ShowWith({V8(200003, 3)});
    keld::TSetupGrid* grid = form->SetupGrid;
    // Measured in row 2, a channel row, as the laid-out cell widths rather than the width units
    // behind them.
    const auto widths = [grid] {
        std::vector<int> w;
        for (int c = 0; c < grid->ColCount(); ++c)
            w.push_back(grid->CellRect(c, 2).width());
        return w;
    };
    // fitted: one unit is (990 - 20) / 26.2 px
    EXPECT_EQ(grid->WidthMpx, -1);
    EXPECT_EQ(grid->geometry(), form->SetupGridPanel->rect());
    // Each width is its units times 37.02 px, rounded: 0.8 units give 29.6, so 30, and 10 units
    // give 370. The rounded widths add up to 969, one less than the 970 px available.
    EXPECT_EQ(widths(), (std::vector<int>{30, 44, 74, 44, 148, 185, 370, 0, 74}));
    EXPECT_EQ(grid->CellRect(8, 2).right() + 1, 969);
    // 10 px per unit: the grid at the left, 263 px of client width
    grid->WidthMpx = 10;
    grid->Resize();
    EXPECT_EQ(widths(), (std::vector<int>{8, 12, 20, 12, 40, 50, 100, 0, 20}));
    EXPECT_EQ(grid->x(), 0);
    // The widths add up to 262 px, and the viewport is one pixel wider.
    EXPECT_EQ(grid->viewport()->width(), 263);
    EXPECT_EQ(grid->CellRect(4, 2).left(), 52);
    int col = -1, row = -1;
    // Column 8 starts at 8 + 12 + 20 + 12 + 40 + 50 + 100 = 242 and is 20 px wide, so x = 255
    // falls inside it. Column 7 has no width and cannot be hit.
    ASSERT_TRUE(grid->MouseToCell(QPoint(255, grid->CellRect(8, 2).center().y()), col, row));
    EXPECT_EQ(col, 8);
    // a resize keeps the unit
    grid->resize(600, grid->height());
    // The 600 px asked for do not hold: with a fixed unit the client width follows from the
    // columns, not from the size given to the widget.
    EXPECT_EQ(grid->viewport()->width(), 263);
    EXPECT_EQ(widths()[6], 100);
    // and back to fitted
    grid->WidthMpx = -1;
    grid->Resize();
    EXPECT_EQ(grid->geometry(), form->SetupGridPanel->rect());
    EXPECT_EQ(widths()[6], 370);
}

}  // namespace
