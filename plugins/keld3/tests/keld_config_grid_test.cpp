// The module grids of the setup form's "Config" mode, offscreen against
// simulated modules: LEDs of the selection, the rows' colours and texts,
// dragging modules, the address editor and a placeholder's type and block.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QScreen>
#include <QTimer>

#include <functional>

#include "KELDConfigGrid.h"
#include "KELD_Form.h"
#include "keld_shown_form.h"
#include "platform/vcl.h"

namespace {

using namespace keld_test;
using keld::TConfigGrid;
using keld::TSetupForm;

// Fixture for the grid tests. ShowWith builds the form over simulated modules and picks which grid
// each module starts in; the tests then act through mouse events or grid calls. Results are read
// on three sides: the grids, the plugin's ModuleList and UnassignedList, and the simulated bus.
// Grid rows count the header as row 0, so module index n sits on row n + 1.
class KeldGrids : public KeldShownForm {
protected:
    // The form in "Config" mode; the last `unused` modules moved to the unused grid.
    TSetupForm* ShowWith(std::vector<keld::sim::ModuleConfig> modules, int unused = 0)
    {
        TSetupForm* form = ShowForm(modules);
        form->bConfig->click();
        // RowCount is read again in each pass, because the move has just taken the last row away.
        // With three modules and unused = 1, row 3 is selected and the third module moves.
        for (int i = 0; i < unused; ++i) {
            form->ConfigGrid->SetRow(form->ConfigGrid->RowCount() - 1);
            form->bMoveRightClick();
        }
        return form;
    }
    // The LED modes of the simulated modules, in the bus's order.
    std::vector<int> Leds() const
    {
        // The order is that of the modules on the bus, not of the grid, so a module keeps its
        // index here when it is moved, sorted or readdressed.
        std::vector<int> leds;
        for (int i = 0; i < bus.ModuleCount(); ++i)
            leds.push_back(bus.Module(i).ledMode);
        return leds;
    }
    // The LED frames written to the bus from frame `mark` on: (serial
    // number from the module's identifier, mode), in the order sent.
    std::vector<std::pair<int32_t, int>> LedFramesSince(size_t mark) const
    {
        // A frame counts as an LED frame by its content: two bytes, the first being 6, the second
        // the mode. The identifier is kScan plus twice the serial number, so kScan + 400006 gives
        // 200003.
        std::vector<std::pair<int32_t, int>> leds;
        const auto written = bus.Written();
        for (size_t i = mark; i < written.size(); ++i)
            if (written[i].length == 2 && written[i].data[0] == 6)
                leds.emplace_back(int32_t((written[i].id - kScan) / 2), written[i].data[1]);
        return leds;
    }
    // A point below every row.
    static QPoint FreeArea(TConfigGrid* grid) { return {5, grid->viewport()->height() - 3}; }
    // The row is a grid row, header included: callers pass the module index plus 1.
    static QPoint Centre(TConfigGrid* grid, int col, int row) { return grid->CellRect(col, row).center(); }
};

TEST_F(KeldGrids, SelectingMakesTheSelectedLedBlinkAndTheOthersShowTheirList)
{
    TSetupForm* form = ShowWith({V8(200003, 3), V8(200007, 7), V8(200009, 9)}, 1);
    ASSERT_EQ(plugin->UnassignedList->Count(), 1);
    struct Case {
        TConfigGrid* grid;
        int module;
        std::vector<int> leds;
    };
    // The cases run on one form, each from the selection the previous one left. The third shows
    // that selecting in the unused grid ends the used grid's selection. The last shows that
    // clearing the used grid's selection also stops the blinking of the module selected in the
    // unused grid.
    for (const Case& c : std::vector<Case>{{form->ConfigGrid, 0, {3, 1, 0}},
                                           {form->ConfigGrid, 1, {1, 3, 0}},
                                           {form->UnassignedGrid, 0, {1, 1, 3}},
                                           {form->ConfigGrid, -1, {1, 1, 0}}}) {
        // No selection has no row to click, so index -1 goes through SelectModule instead of a
        // mouse press.
        if (c.module >= 0)
            Mouse(c.grid, QEvent::MouseButtonPress, Centre(c.grid, 0, c.module + 1));
        else
            c.grid->SelectModule(-1);
        EXPECT_EQ(c.grid->CurrentModule(), c.module);
        EXPECT_EQ(Leds(), c.leds) << c.module;
    }
}

// Entering "Config" and every reselect of the form's buttons send the LED
// frames of the selection rule: the selected module 3, the other assigned
// modules 1, the other unassigned modules 0.
TEST_F(KeldGrids, EnteringConfigAndTheButtonsReselectsSendTheLedFrames)
{
    TSetupForm* form = ShowWith({V8(200003, 3), V8(200007, 7), V8(200009, 9)}, 1);
    // ShowWith has already entered "Config", so the form leaves it first; otherwise the first case
    // would not be a real entry.
    form->bMeasure->click();
    using Leds = std::vector<std::pair<int32_t, int>>;
    struct Case {
        const char* action;
        std::function<void()> act;
        Leds frames;
    };
    // The order of the cases matters, as each starts where the one before ended. Frames follow the
    // used list by address and then the unused list. After "move down" 200003 holds address 7 and
    // 200007 holds 3, so 200007 is sent first; in the unused list 200003 with address 7 still
    // comes before 200009.
    const std::vector<Case> cases = {
        {"enter Config", [&] { form->bConfig->click(); }, {{200003, 3}, {200007, 1}, {200009, 0}}},
        // 200003 swaps its address with 200007 and stays selected on row 2
        {"move down", [&] { form->bMoveDownClick(); }, {{200007, 1}, {200003, 3}, {200009, 0}}},
        // the used grid selects nothing, then the unused grid selects it
        {"move right", [&] { form->bMoveRightClick(); },
         {{200007, 1}, {200003, 0}, {200009, 0}, {200007, 1}, {200003, 3}, {200009, 0}}},
        {"move left", [&] { form->bMoveLeftClick(); },
         {{200007, 1}, {200003, 1}, {200009, 0}, {200007, 1}, {200003, 3}, {200009, 0}}},
        {"move up", [&] { form->bMoveUpClick(); }, {{200003, 3}, {200007, 1}, {200009, 0}}},
    };
    for (const Case& c : cases) {
        // The mark is taken just before the action, so frames of earlier cases are not counted.
        const size_t mark = bus.Written().size();
        c.act();
        EXPECT_EQ(LedFramesSince(mark), c.frames) << c.action;
    }
    // Down, right, left and up cancel out: 200003 is back at address 3, first in the list and
    // still selected.
    EXPECT_EQ(form->ConfigGrid->CurrentModule(), 0);
    EXPECT_EQ(plugin->ModuleList->GetItem(0)->SerialNumber, 200003);

    // a removed placeholder: its row is gone, so nothing is selected
    form->bAddModuleMouseUp(Qt::NoModifier);
    ASSERT_EQ(plugin->ModuleList->Count(), 3);
    form->ConfigGrid->SelectModule(2);
    ASSERT_TRUE(plugin->ModuleList->GetItem(2)->IsEmpty());
    // Marked after the placeholder was selected, so that only the frames caused by its removal are
    // compared.
    const size_t mark = bus.Written().size();
    form->bRemoveClick();
    EXPECT_EQ(plugin->ModuleList->Count(), 2);
    EXPECT_EQ(form->ConfigGrid->CurrentModule(), -1);
    EXPECT_EQ(LedFramesSince(mark), (Leds{{200003, 1}, {200007, 1}, {200009, 0}}));
    // leaving "Config": the assigned LEDs on, the others off
    const size_t leave = bus.Written().size();
    form->bMeasure->click();
    EXPECT_EQ(LedFramesSince(leave), (Leds{{200003, 1}, {200007, 1}, {200009, 0}}));
}

TEST_F(KeldGrids, RowsShowTheirStateInTheirColours)
{
    // Address 1024 is one that IsAddressValid rejects. The module also gets revision 0x3A, to show
    // that the address error takes the place of the revision text in the used grid.
    auto high = V8(200011, 1024);
    high.hwRevision = 0x3A;
    TSetupForm* form = ShowWith({V8(200003, 3), V8(200005, 3), V8(200007, 7), high, V8(200013, 2048)}, 1);
    TConfigGrid* used = form->ConfigGrid;
    // Neither grid keeps a selection, so the colours compared below are those of unselected rows.
    used->SelectModule(-1);
    form->UnassignedGrid->SelectModule(-1);
    // Five modules less the one moved away. By address the list is 3, 3, 7, 1024, which puts the
    // invalid one at index 3, row 4.
    ASSERT_EQ(plugin->ModuleList->Count(), 4);
    ASSERT_FALSE(plugin->ModuleList->GetItem(3)->IsAddressValid());
    struct Row {
        TConfigGrid* grid;
        int row;
        QColor start, end;
        QString serial, state;
    };
    const QColor error1(0xCC, 0x50, 0x50), error2(0xDE, 0x7A, 0x7A), plain1(0xDA, 0xD8, 0xD3), plain2(0xCA, 0xC6, 0xBE);
    const std::vector<Row> rows = {
        {used, 1, error1, error2, "SN: 200003", "Duplicate module ID!"},
        {used, 2, error1, error2, "SN: 200005", "Duplicate module ID!"},
        {used, 3, plain1, plain2, "SN: 200007", "Rev.: 0.1"},
        {used, 4, error1, error2, "SN: 200011", "Module ID to high!"},
        {form->UnassignedGrid, 1, plain1, plain2, "SN: 200013", "Rev.: 0.1"},
    };
    // the unused grid shows the revision of a module whose address is too high
    plugin->UnassignedList->GetItem(0)->HWRevision = 0x3A;
    // Grabbed once, before the placeholder change further down. Cell rectangles are used directly
    // as pixel positions, which holds at a device pixel ratio of 1.
    const QImage usedImage = used->viewport()->grab().toImage();
    for (const Row& r : rows) {
        const TConfigGrid::TRowLook look = r.grid->Look(r.row);
        EXPECT_TRUE(look.valid);
        EXPECT_EQ(look.start, r.start) << r.row;
        EXPECT_EQ(look.end, r.end) << r.row;
        EXPECT_EQ(look.serialLine, r.serial);
        // The unused module was given 0x3A above, hence "3.A", although its address 2048 is higher
        // than the one reported as an error in the used grid.
        EXPECT_EQ(look.stateLine, r.grid == used ? r.state : QString("Rev.: 3.A"));
        if (r.grid == used) {
            // the gradient's ends at the right of the serial-number cell
            const QRect cell = used->CellRect(2, r.row);
            EXPECT_EQ(usedImage.pixelColor(cell.right() - 1, cell.top()), r.start) << r.row;
            EXPECT_EQ(usedImage.pixelColor(cell.right() - 1, cell.bottom()), r.end) << r.row;
        }
    }
    // a module that falls silent becomes a placeholder: "Module missing!" once its number is gone
    keld::TQOBModule* m = plugin->ModuleList->GetItem(2);
    // The fields are set by hand, without a scan. Index 2 is module 200007, shown on row 3.
    m->FIsEmpty = true;
    m->SerialNumber = -1;
    const TConfigGrid::TRowLook missing = used->Look(3);
    EXPECT_EQ(missing.serialLine, "Module missing!");
    EXPECT_EQ(missing.start, QColor(0xC5, 0xC9, 0xD1));
    // Rows 0 to 4 exist; a row past the last module gives a look marked invalid.
    EXPECT_FALSE(used->Look(5).valid);
}

TEST_F(KeldGrids, DraggingAnUnusedModuleOntoTheFreeAreaAppendsItSelected)
{
    TSetupForm* form = ShowWith({V8(200003, 3), V8(200007, 7), V8(200009, 9)}, 1);
    TConfigGrid *used = form->ConfigGrid, *unused = form->UnassignedGrid;
    // A rate code set only on the plugin, so that the check after the drop proves the dragged
    // module takes it over.
    plugin->FSampleRateCode = 6;
    unused->SelectModule(0);
    keld::TQOBModule* dragged = plugin->UnassignedList->GetItem(0);
    // Address 1 is below 3 and 7, so the dropped module must end up first in the list although it
    // was dropped below the last row.
    dragged->CANAddress = 1;
    const int channels = app->Data().Async().Size();
    // not onto a present module's row, nor onto the own free area
    EXPECT_FALSE(used->DragOver(unused, Centre(used, 1, 1), TConfigGrid::TDragState::Enter));
    EXPECT_FALSE(unused->DragOver(unused, FreeArea(unused), TConfigGrid::TDragState::Move));
    // Header and one module: the refused drag added no extra row.
    EXPECT_EQ(unused->RowCount(), 2);
    unused->DragOver(nullptr, {}, TConfigGrid::TDragState::Leave);
    ASSERT_TRUE(used->DragOver(unused, FreeArea(used), TConfigGrid::TDragState::Move));
    EXPECT_EQ(used->RowCount(), 4);  // the extra row of the dragged module
    EXPECT_TRUE(used->Look(3).dropTarget);
    used->DragDrop(unused, FreeArea(used));
    ASSERT_EQ(plugin->ModuleList->Count(), 3);
    EXPECT_EQ(plugin->UnassignedList->Count(), 0);
    EXPECT_EQ(plugin->ModuleList->GetItem(0), dragged);  // sorted by address
    EXPECT_EQ(dragged->SampleRateCode, 6);
    EXPECT_EQ(used->CurrentModule(), 0);
    EXPECT_EQ(unused->CurrentModule(), -1);
    // Still four rows, but now the header and three modules: the extra row of the drag has become
    // a real one.
    EXPECT_EQ(used->RowCount(), 4);
    EXPECT_EQ(app->Data().Async().Size(), channels + 8);
    // The dragged module is first in the list but third on the bus, so its blinking LED is the
    // last value.
    EXPECT_EQ(Leds(), (std::vector<int>{1, 1, 3}));
}

TEST_F(KeldGrids, DroppingOntoAPlaceholderFillsItOnlyWithFittingRanges)
{
    TSetupForm* form = ShowWith({V8(200003, 3), V8(200009, 9)}, 1);
    TConfigGrid *used = form->ConfigGrid, *unused = form->UnassignedGrid;
    form->bAddModuleMouseUp(Qt::NoModifier);
    ASSERT_EQ(plugin->ModuleList->Count(), 2);
    keld::TQOBModule* place = plugin->ModuleList->GetItem(1);
    ASSERT_TRUE(place->IsEmpty());
    place->ModuleCode = 13;
    unused->SelectModule(0);
    struct Case {
        uint8_t range;
        bool fits;
    };
    // The range that does not fit comes first, because a successful drop fills the placeholder and
    // leaves nothing to refuse.
    for (const Case& c : {Case{4, false}, Case{8, true}}) {
        place->RangeCode = c.range;
        place->SelectedRangeCode.fill(c.range);
        place->RefreshVariables();
        EXPECT_EQ(used->DragOver(unused, Centre(used, 1, 2), TConfigGrid::TDragState::Move), c.fits) << int(c.range);
        // The drop is sent even when DragOver has refused it, so DragDrop has to check the ranges
        // itself.
        used->DragDrop(unused, Centre(used, 1, 2));
        Scan();  // the filled place answers as the module
        Polls(10);
        EXPECT_EQ(place->IsEmpty(), !c.fits);
        EXPECT_EQ(plugin->UnassignedList->Count(), c.fits ? 0 : 1);
        // The refused case selects the module again for the next drag. After the successful one
        // the unused list is empty, and this call must leave the used grid's selection on row 2.
        unused->SelectModule(0);
    }
    EXPECT_EQ(place->SerialNumber, 200009);
    // The module took over the placeholder's entry; none was appended.
    EXPECT_EQ(plugin->ModuleList->Count(), 2);
    EXPECT_EQ(used->CurrentModule(), 1);
}

TEST_F(KeldGrids, TheAddressEditor)
{
    TSetupForm* form = ShowWith({V8(200003, 3), V8(200007, 7), V8(200009, 9)});
    TConfigGrid* used = form->ConfigGrid;
    keld::TQOBModule* last = plugin->ModuleList->GetItem(2);
    // 16777216 is 2 to the power of 24; the others are a negative number, a word and an empty
    // text. Each must leave the address at 9.
    for (const char* refused : {"16777216", "-1", "five", ""}) {
        used->ApplyAddress(3, refused);
        EXPECT_EQ(last->CANAddress, 9) << refused;
    }
    // typed into the editor opened by a release over the first column
    const size_t before = bus.Written().size();
    // Queued before the mouse events, because the release returns only after the editor has
    // closed; the timer fires while it is open.
    QTimer::singleShot(0, [used] {
        ASSERT_TRUE(used->ValueInput);
        EXPECT_EQ(used->ValueInput->ValueEdit->text(), "9");
        used->ValueInput->ValueEdit->setText("5");
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(used->ValueInput->ValueEdit, &enter);
    });
    Mouse(used, QEvent::MouseButtonPress, Centre(used, 0, 3));
    Mouse(used, QEvent::MouseButtonRelease, Centre(used, 0, 3));
    EXPECT_EQ(last->CANAddress, 5);
    // Address 5 sorts between 3 and 7, so the module moves from index 2 to 1 and the selection
    // follows it.
    EXPECT_EQ(plugin->ModuleList->GetItem(1), last);
    EXPECT_EQ(used->CurrentModule(), 1);
    EXPECT_EQ(bus.Module(2).canAddress, 5);
    bool rateSent = false;
    const auto written = bus.Written();
    for (size_t i = before; i < written.size(); ++i)
        rateSent |= written[i].id == kScan + 2u * 200009u;
    EXPECT_TRUE(rateSent);
    // Escape keeps the address
    QTimer::singleShot(0, [used] {
        used->ValueInput->ValueEdit->setText("2");
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(used->ValueInput->ValueEdit, &escape);
    });
    // Row 2, not 3: the module moved up when it got address 5.
    used->EditAddress(2);
    EXPECT_EQ(last->CANAddress, 5);
}

TEST_F(KeldGrids, TheAddressEditorStaysInsideTheDesktop)
{
    const QRect desktop = QGuiApplication::primaryScreen()->availableVirtualGeometry();
    keld::TValueInputForm editor(nullptr);
    // At 127 by 22 pixels the editor would reach 106 pixels past the right edge and 16 past the
    // bottom, so showing it has to pull it back flush with both.
    editor.move(desktop.right() - 20, desktop.bottom() - 5);
    editor.show();
    EXPECT_EQ(editor.geometry().right(), desktop.right());
    EXPECT_EQ(editor.geometry().bottom(), desktop.bottom());
    EXPECT_EQ(editor.size(), QSize(127, 22));
    EXPECT_EQ(editor.windowTitle(), "Value input");
}

TEST_F(KeldGrids, APlaceholderOffersTypesAndBlocks)
{
    TSetupForm* form = ShowWith({V8(200003, 3)});
    TConfigGrid* used = form->ConfigGrid;
    form->bAddModuleMouseUp(Qt::NoModifier);
    keld::TQOBModule* place = plugin->ModuleList->GetItem(1);
    const QRect cell = used->CellRect(1, 2);
    // Clicks the placeholder's cell in its upper half for the types or its lower half for the
    // blocks, and returns the texts offered. The menu is emptied first, so that an empty result
    // means this click offered nothing.
    auto click = [&](bool upper) {
        form->PopupType->hide();
        form->PopupType->clear();
        const QPoint at(cell.left() + 20, upper ? cell.top() + 5 : cell.bottom() - 5);
        Mouse(used, QEvent::MouseButtonPress, at);
        Mouse(used, QEvent::MouseButtonRelease, at);
        QStringList texts;
        for (QAction* a : form->PopupType->actions())
            texts << a->text();
        return texts;
    };
    // Triggers the entry of that text in the menu the last click filled. Without a match nothing
    // happens, so a click must come first.
    auto choose = [&](const QString& text) {
        for (QAction* a : form->PopupType->actions())
            if (a->text() == text)
                a->trigger();
    };
    EXPECT_EQ(click(true), (QStringList{"KELD2-TH8", "KELD2-V8"}));
    EXPECT_EQ(used->CurrentModule(), 1);
    choose("KELD2-V8");
    EXPECT_EQ(place->ModuleCode, 11);
    EXPECT_EQ(place->RangeCode, 2);
    EXPECT_EQ(place->SelectedRangeCode, (std::array<uint8_t, 8>{2, 2, 2, 2, 2, 2, 2, 2}));
    EXPECT_TRUE(click(false).isEmpty());  // no blocks for a KELD2-V8
    // The click on the lower half emptied the menu, so the types have to be opened again before
    // one can be chosen.
    click(true);
    choose("KELD2-TH8");
    EXPECT_EQ(place->RangeCode, 0);
    const QStringList blocks = click(false);
    ASSERT_EQ(blocks.size(), 18);
    EXPECT_EQ(blocks.front(), "Voltage");
    EXPECT_EQ(blocks.back(), "Universal");
    choose("RTD8 - 2");
    EXPECT_EQ(place->ModuleInfo, 2);
    EXPECT_EQ(place->AvailableRangeCodes, (std::array<uint8_t, 7>{112, 113, 116, 119, 121, 255, 255}));
    // The first of the block's available codes becomes the selected range.
    EXPECT_EQ(place->RangeCode, 112);
    // Choosing a type and a block only describes the expected module; the entry stays a
    // placeholder.
    EXPECT_TRUE(place->IsEmpty());
    // a present module offers neither
    EXPECT_FALSE(used->PopupPlaceholderMenu(1, true));
}

TEST_F(KeldGrids, RepaintingWhileTheScanFreesASilentUnusedModule)
{
    TSetupForm* form = ShowWith({V8(200003, 3), V8(200007, 7)}, 1);
    ASSERT_EQ(plugin->UnassignedList->Count(), 1);
    ASSERT_EQ(plugin->StartModuleScan(), S_OK);
    keld::sim::ModuleFaults silent;
    // The second module, the unused one, stops answering one millisecond from now, after it has
    // already been found.
    silent.silentFromMs = clock.NowMilliseconds() + 1;
    bus.SetFaults(1, silent);
    // each tick's alive count runs on the scan thread while the grids paint here
    for (int tick = 0; tick < 8 && plugin->UnassignedList->Count() > 0; ++tick) {
        // Read before the tick, so that the wait below ends with this tick's wake even if the
        // thread finishes while the grids are still painting.
        const uint64_t done = plugin->ScanModulesThread->Wakes();
        plugin->ScanModulesThread->WakeTimer.tick();
        for (int i = 0; i < 5; ++i) {
            (void)form->UnassignedGrid->viewport()->grab();
            (void)form->ConfigGrid->viewport()->grab();
        }
        ASSERT_TRUE(plugin->ScanModulesThread->WaitForWakes(done + 1));
        Polls(10);
    }
    EXPECT_EQ(plugin->UnassignedList->Count(), 0);
    (void)form->UnassignedGrid->viewport()->grab();
    // Only the header row is left once the module has gone from the list.
    EXPECT_EQ(form->UnassignedGrid->RowCount(), 1);
}

// The high four bits stand before the point and the low four after it, as upper-case hex digits:
// 0x3A gives "3.A". Zeros are kept on both sides.
TEST(KeldRevision, TwoHexDigits)
{
    EXPECT_EQ(keld::RevisionText(0x3A), "Rev.: 3.A");
    EXPECT_EQ(keld::RevisionText(0x12), "Rev.: 1.2");
    EXPECT_EQ(keld::RevisionText(0x00), "Rev.: 0.0");
}

}  // namespace
