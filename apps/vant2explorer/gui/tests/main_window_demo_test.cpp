// The demo editor of the main window over the built device API with the
// demo configuration, each case in a process of its own: the picker
// following the clicked item, the filter, Add/Replace and Remove, the demo
// files, the import and the save of the configuration.

#include "MainWindow.h"

#include "ListViewModel.h"
#include "OrvanCfgHandler.h"
#include "SystemModel.h"
#include "dialog_watcher.h"
#include "fake_net_client.h"
#include "ui_MainWindow.h"
#include "window_scratch.h"

#include <QComboBox>
#include <QStatusBar>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <functional>
#include <string>
#include <vector>

namespace {

// Notes the text of every progress box as it is shown, however briefly.
class ProgressRecorder : public QObject {
public:
    // A filter on the application object sees the events of the GUI thread's objects before they
    // do. A box that opens and closes within one call is noted too, which the 10 ms polling of
    // DialogWatcher could miss.
    ProgressRecorder() { qApp->installEventFilter(this); }
    ~ProgressRecorder() override { qApp->removeEventFilter(this); }

    std::vector<std::string> texts;

protected:
    bool eventFilter(QObject* object, QEvent* event) override
    {
        // Taken at the Show event, so the text must already be set by then; a later change of the
        // label is not recorded.
        if (event->type() == QEvent::Show)
            if (auto* box = qobject_cast<CInProgress*>(object))
                if (const auto* label = box->findChild<QLabel*>("m_Text"))
                    texts.push_back(box->windowTitle().toStdString() + ": " + label->text().toStdString());
        // The events are only watched; returning true would keep them from their receivers.
        return false;
    }
};

// Starts a MainWindow on the demo configuration, with the fake client in place of the network and
// a recorded answer in place of the file dialog. Tests then work through the window's own widgets
// and actions and compare the tree, the picker and the model.
class DemoEditor : public WindowScratchTest {
protected:
    void SetUp() override
    {
        // The base fixture comes first, as the lines below build on the scratch environment it
        // prepares.
        WindowScratchTest::SetUp();
        UseDemoSystem(VTPXI_API_LIBRARY, ORVAN_DEMO_CONFIG);
        window = std::make_unique<MainWindow>();
        window->setCrashReporting(false);
        // Set before initialize(), so that the start already finds the fake factory in place.
        window->setNetClientFactory(FakeNetClient::factory(clients));
        // Records what the window asked for and returns the prepared answer at once. An empty
        // answer stands for a cancelled dialog.
        window->setFileDialog([this](const QString& title, const QString& folder, bool save) {
            asked.push_back({title.toStdString(), folder.toStdString(), save});
            return answer;
        });
        window->show();
        {
            // Answers whatever modal dialogs come up during the start, which would otherwise block
            // it. The scope ends it here, so it does not answer dialogs a test wants to watch
            // itself.
            DialogWatcher starting;
            // A fatal failure in SetUp keeps the test body from running with the widget pointers
            // still null.
            ASSERT_TRUE(window->initialize());
        }
        ui = window->form();
        ui->m_MainTabWindow->setCurrentIndex(1);
        tree = ui->m_Tree_DemoView;
        demo = tree->model();
    }

    // A click of the user on the item.
    void click(const QModelIndex& index)
    {
        // Also expands collapsed parents, so the item is really reachable in the view.
        tree->scrollTo(index);
        tree->setCurrentIndex(index);
        // setCurrentIndex() does not send clicked, so the signal is sent by hand. The current
        // index is set before it, as with a real click.
        emit tree->clicked(index);
    }

    QModelIndex root() const { return demo->index(0, 0); }
    // The index is looked up anew on each call, so after a row is added or removed it names
    // whatever enclosure now has that number.
    QModelIndex enclosure(int row) const { return demo->index(row, 0, root()); }
    std::string text(const QModelIndex& index) const { return index.data().toString().toStdString(); }
    ModelNode* node(const QModelIndex& index) const
    {
        // The tree's indexes carry a TreeItem; an invalid index gives null, so callers check the
        // index before they use the node.
        return index.isValid() ? static_cast<TreeItem*>(index.internalPointer())->node : nullptr;
    }

    // The first row below the parent whose node is of the kind.
    QModelIndex firstOfKind(const QModelIndex& parent, int kind) const
    {
        // Looks at direct children only and not at rows deeper down.
        for (int row = 0; row < demo->rowCount(parent); ++row)
            if (node(demo->index(row, 0, parent))->nodeKind == kind)
                return demo->index(row, 0, parent);
        // The invalid index means that no such row exists; clicking it would say nothing, so the
        // tests assert validity where it matters.
        return {};
    }

    std::vector<std::string> comboEntries() const
    {
        std::vector<std::string> entries;
        for (int i = 0; i < ui->m_Combo_SystemFilter->count(); ++i)
            entries.push_back(ui->m_Combo_SystemFilter->itemText(i).toStdString());
        return entries;
    }

    std::vector<std::string> pickerEntries() const
    {
        std::vector<std::string> entries;
        const QAbstractItemModel* list = ui->m_List_SystemItems->model();
        for (int row = 0; row < list->rowCount(); ++row)
            entries.push_back(list->index(row, 0).data().toString().toStdString());
        return entries;
    }

    // The names of the loaded listing whose compared text passes the filter.
    std::vector<std::string> listingNames(const std::string& filter)
    {
        // Works out the expected names apart from the window's own filter code, so the two can be
        // compared.
        std::vector<std::string> names;
        for (const ModelPickerItem* item : window->systemModel()->getListingItems()) {
            // The kind decides the cast and with it the compared text: a board's type or an
            // enclosure's slot count text. An item that is not a board is taken as an enclosure.
            const std::string compared = item->kind == ModelPickerItem::KIND_BOARD
                                             ? static_cast<const BoardListItem*>(item)->type
                                             : static_cast<const EnclosureListItem*>(item)->slotCountText;
            // Whole texts are compared, so a filter that is just part of another text does not
            // match it.
            if (filter == "All" || filter == compared)
                names.push_back(item->name);
        }
        return names;
    }

    void choose(const std::string& name)
    {
        const QAbstractItemModel* list = ui->m_List_SystemItems->model();
        for (int row = 0; row < list->rowCount(); ++row)
            if (list->index(row, 0).data().toString().toStdString() == name) {
                // Takes the first entry with the name and only selects it; the Add or Replace
                // button does the edit.
                ui->m_List_SystemItems->setCurrentIndex(list->index(row, 0));
                return;
            }
        // Not fatal: the test goes on with the entry selected before, so later failures may only
        // follow from this one.
        ADD_FAILURE() << name << " is not in the picker";
    }

    // The texts of the demo tree, depth first, down to the given depth
    // (3: the roots, the enclosures and their slots).
    std::vector<std::string> treeTexts(int depth = 99, const QModelIndex& parent = {}) const
    {
        std::vector<std::string> texts;
        // Depth counts the levels still to visit. With 3, the root is read at 3, the enclosures at
        // 2 and the slots at 1, and the call for the rows below a slot gets 0 and returns nothing.
        for (int row = 0; depth > 0 && row < demo->rowCount(parent); ++row) {
            const QModelIndex index = demo->index(row, 0, parent);
            texts.push_back(text(index));
            for (const std::string& below : treeTexts(depth - 1, index))
                texts.push_back(below);
        }
        return texts;
    }

    // The rows of the channels' module entries of the demo tree, as shown.
    std::vector<std::string> moduleRows(const QModelIndex& parent = {}) const
    {
        std::vector<std::string> rows;
        for (int row = 0; row < demo->rowCount(parent); ++row) {
            const QModelIndex index = demo->index(row, 0, parent);
            // The node's own text is the key to look for, while the row's displayed text is what
            // gets collected.
            if (node(index)->text == "ChannelModule")
                rows.push_back(text(index));
            for (const std::string& below : moduleRows(index))
                rows.push_back(below);
        }
        return rows;
    }

    struct Asked {
        std::string title;
        std::string folder;
        bool save;
    };

    // Declared before the window and so destroyed after it: the fake clients still write to this
    // log while they are being destroyed.
    FakeClientLog clients;
    std::unique_ptr<MainWindow> window;
    // This and the two pointers below belong to the window and are valid only as long as it lives.
    const Ui_MainWindow* ui = nullptr;
    QTreeView* tree = nullptr;
    const QAbstractItemModel* demo = nullptr;
    QString answer;
    std::vector<Asked> asked;
};

TEST_F(DemoEditor, ThePickerFollowsTheClickedItem)
{
    // The demo configuration has to offer all three kinds directly below its first enclosure, or
    // the test stops at the assertion.
    const QModelIndex emptySlot = firstOfKind(enclosure(0), NODE_EMPTY_SLOT);
    const QModelIndex boardSlot = firstOfKind(enclosure(0), NODE_BOARD_SLOT);
    const QModelIndex detail = firstOfKind(enclosure(0), NODE_DETAIL);
    ASSERT_TRUE(emptySlot.isValid() && boardSlot.isValid() && detail.isValid());

    struct Click {
        const char* what;
        QModelIndex index;
        const char* button;
        int pickerKind;
    };
    // The button follows the place clicked: Add where something can still go in, Replace where
    // something already sits. The root lists enclosures to add, an enclosure lists those that
    // could take its place.
    const Click clicks[] = {
        {"root", root(), "Add", ModelPickerItem::KIND_ENCLOSURE},
        {"enclosure", enclosure(0), "Replace", ModelPickerItem::KIND_ENCLOSURE},
        {"empty slot", emptySlot, "Add", ModelPickerItem::KIND_BOARD},
        {"board slot", boardSlot, "Replace", ModelPickerItem::KIND_BOARD},
    };
    for (const Click& c : clicks) {
        SCOPED_TRACE(c.what);
        click(c.index);
        EXPECT_EQ(ui->m_Butt_SystemAdd->text().toStdString(), c.button);
        for (QWidget* widget : std::initializer_list<QWidget*>{ui->m_Butt_SystemAdd, ui->m_Butt_SystemRemove,
                                                               ui->m_Combo_SystemFilter, ui->m_List_SystemItems})
            EXPECT_TRUE(widget->isEnabled()) << widget->objectName().toStdString();
        EXPECT_EQ(comboEntries(), window->systemModel()->getListingIndex());
        ASSERT_GT(ui->m_Combo_SystemFilter->count(), 1);
        EXPECT_EQ(ui->m_Combo_SystemFilter->currentIndex(), 0);
        EXPECT_EQ(ui->m_Combo_SystemFilter->itemText(0), "All");
        EXPECT_EQ(pickerEntries(), listingNames("All"));
        ASSERT_FALSE(window->systemModel()->getListingItems().empty());
        // The listing holds a single kind at a time, which the filter and the casts on its items
        // build on.
        for (const ModelPickerItem* item : window->systemModel()->getListingItems())
            EXPECT_EQ(item->kind, c.pickerKind);
        EXPECT_EQ(ui->m_List_SystemItems->currentIndex().row(), 0);
    }

    // The same item again: the listing stays, and with it the chosen filter.
    ui->m_Combo_SystemFilter->setCurrentIndex(1);
    // The last click of the loop was on the board slot, so clicking it again is the repeated
    // click. A rebuilt listing would set the filter back to entry 0 and widen the list.
    const std::vector<std::string> narrowed = pickerEntries();
    click(boardSlot);
    EXPECT_EQ(ui->m_Combo_SystemFilter->currentIndex(), 1);
    EXPECT_EQ(pickerEntries(), narrowed);

    // A detail row lists nothing to add: the editor's widgets go off.
    click(detail);
    for (QWidget* widget : std::initializer_list<QWidget*>{ui->m_Butt_SystemAdd, ui->m_Butt_SystemRemove,
                                                           ui->m_Combo_SystemFilter, ui->m_List_SystemItems})
        EXPECT_FALSE(widget->isEnabled()) << widget->objectName().toStdString();
    // The listing is emptied as well, not just greyed out, so no entry of the previous item can
    // still be picked.
    EXPECT_EQ(window->systemModel()->getListingItems().size(), 0u);
}

TEST_F(DemoEditor, EachFilterListsTheItemsOfItsTextExactly)
{
    const QModelIndex emptySlot = firstOfKind(enclosure(0), NODE_EMPTY_SLOT);
    // Both places are needed because enclosures and boards are filtered by different fields.
    for (const QModelIndex& where : {root(), emptySlot}) {
        click(where);
        // "All" and at least two real filters; with a single one, that filter could list the same
        // items as "All" and the size check below would fail.
        ASSERT_GT(ui->m_Combo_SystemFilter->count(), 2);
        for (int i = 0; i < ui->m_Combo_SystemFilter->count(); ++i) {
            ui->m_Combo_SystemFilter->setCurrentIndex(i);
            const std::string filter = ui->m_Combo_SystemFilter->itemText(i).toStdString();
            SCOPED_TRACE(filter);
            EXPECT_EQ(pickerEntries(), listingNames(filter));
            EXPECT_FALSE(pickerEntries().empty());
            if (filter != "All") {
                // Strictly fewer: each filter has entries of its own, so none of them can cover
                // the whole listing.
                EXPECT_LT(pickerEntries().size(), listingNames("All").size());
                for (const ModelPickerItem* item : window->systemModel()->getListingItems()) {
                    // The window's own test reads the filter currently chosen in the combo box,
                    // which was set at the top of this round.
                    if (window->matchesSystemFilter(item)) {
                        const std::string compared = item->kind == ModelPickerItem::KIND_BOARD
                                                         ? static_cast<const BoardListItem*>(item)->type
                                                         : static_cast<const EnclosureListItem*>(item)->slotCountText;
                        EXPECT_EQ(compared, filter);
                    }
                }
            }
        }
    }
}

TEST_F(DemoEditor, AddReplaceAndRemoveChangeTheDemoTree)
{
    // Created before the first edit, so the list compared at the end covers the boxes of this test
    // from the start.
    ProgressRecorder progress;
    click(root());
    choose("ORVAN-ENC-6");
    ui->m_Butt_SystemAdd->click();
    ASSERT_EQ(demo->rowCount(root()), 2);
    // Kept and reused through the following edits. This works only while they leave the row and
    // its tree item in place, which the later text checks also prove.
    const QModelIndex added = enclosure(1);
    EXPECT_EQ(text(added), "Enclosure 1:   ORVAN-ENC-6");
    EXPECT_TRUE(window->isConfigurationChanged());
    int slotRows = 0;
    for (int row = 0; row < demo->rowCount(added); ++row)
        slotRows += text(demo->index(row, 0, added)).starts_with("Slot ") ? 1 : 0;
    // Only rows starting with "Slot " are counted, as other kinds of rows may stand beside them
    // below an enclosure.
    EXPECT_EQ(slotRows, static_cast<EnclosureNode*>(node(added))->userSlotCount);
    EXPECT_GT(slotRows, 1);

    // Editing the enclosure: the chosen entry's picture shows.
    click(added);
    EXPECT_EQ(ui->m_Butt_SystemAdd->text(), "Replace");
    // Picks a type that differs from the present one, taking the last entry if the first is the
    // same. It needs at least two different entries in the list.
    const std::string other = pickerEntries().front() != "ORVAN-ENC-6" ? pickerEntries().front() : pickerEntries().back();
    choose(other);
    // Copied as an image before the picture is asked for again by name. The comparison that
    // follows is by content, so it does not matter whether the pixmap is a new object.
    const QImage shown = ui->m_LBL_SystemEncPic->pixmap().toImage();
    EXPECT_FALSE(shown.isNull());
    window->showEnclosurePicture(other);
    EXPECT_EQ(ui->m_LBL_SystemEncPic->pixmap().toImage(), shown) << "the picture of the chosen entry";

    // Expanded beforehand, so that the collapsed state after Replace really comes from the
    // replacement.
    tree->expand(added);
    ui->m_Butt_SystemAdd->click();
    EXPECT_EQ(text(added), "Enclosure 1:   " + other);
    EXPECT_FALSE(tree->isExpanded(added));

    // Back to the six-slot type, then two boards into its first slots.
    choose("ORVAN-ENC-6");
    ui->m_Butt_SystemAdd->click();
    const QModelIndex first = firstOfKind(added, NODE_EMPTY_SLOT);
    ASSERT_TRUE(first.isValid());
    click(first);
    // No choose() is needed: a click on a new item selects entry 0, and that is the entry the Add
    // button uses.
    const std::string board = pickerEntries().front();
    ui->m_Butt_SystemAdd->click();
    EXPECT_NE(text(first).find(board), std::string::npos) << text(first);
    EXPECT_EQ(node(first)->nodeKind, NODE_BOARD_SLOT);
    EXPECT_GT(demo->rowCount(first), 0) << "the virtual board's detail rows";
    const QModelIndex second = first.siblingAtRow(first.row() + 1);
    // Adding a board moves the selection on to the next slot, so a second press of Add fills that
    // one without another click.
    EXPECT_EQ(tree->currentIndex(), second);
    EXPECT_EQ(ui->m_Butt_SystemAdd->text(), "Add");
    ui->m_Butt_SystemAdd->click();
    EXPECT_EQ(node(second)->nodeKind, NODE_BOARD_SLOT);
    // Makes sure the board removed next has a board before it and an empty slot after it.
    ASSERT_EQ(node(second.siblingAtRow(second.row() + 1))->nodeKind, NODE_EMPTY_SLOT);

    // The second board sits between a board and an empty slot.
    click(second);
    EXPECT_EQ(ui->m_Butt_SystemAdd->text(), "Replace");
    ui->m_Butt_SystemRemove->click();
    EXPECT_EQ(node(second)->nodeKind, NODE_EMPTY_SLOT);
    // After the removal the selection goes back to the slot before and does not stay on the
    // emptied one.
    EXPECT_EQ(tree->currentIndex(), first);
    EXPECT_EQ(ui->m_Butt_SystemAdd->text(), "Add");

    // The first enclosure goes; the added one is now number 0.
    click(enclosure(0));
    ui->m_Butt_SystemRemove->click();
    ASSERT_EQ(demo->rowCount(root()), 1);
    // The remaining enclosure moves up and its text is renumbered from 1 to 0.
    EXPECT_EQ(text(enclosure(0)), "Enclosure 0:   ORVAN-ENC-6");
    EXPECT_EQ(tree->currentIndex(), root());
    EXPECT_EQ(window->demoNodeKind(), NODE_ROOT);
    // Checks the data model as well as the view's rows, so the two cannot drift apart unnoticed.
    ASSERT_EQ(window->systemModel()->demoRoot().getChildCount(), 1);

    // Compares order and number exactly: one enclosure added, two type changes (to the other type
    // and back), two boards added, then one board and one enclosure removed. An extra or missing
    // box fails.
    EXPECT_EQ(progress.texts, (std::vector<std::string>{
                                  "System: Adding enclosure to simulation.", "System: Changing enclosure type.",
                                  "System: Changing enclosure type.", "System: Adding board to simulation.",
                                  "System: Adding board to simulation.", "System: Removing board from simulation.",
                                  "System: Removing enclosure from simulation."}));
}

TEST_F(DemoEditor, ADemoFileSavedAndLoadedGivesTheSameTree)
{
    click(root());
    choose("ORVAN-ENC-6");
    ui->m_Butt_SystemAdd->click();
    // The enclosures and their slots with the boards' names; the boards'
    // detail rows come from the device API (its board numbers differ
    // between the running simulation and the virtual boards of a load).
    const std::vector<std::string> before = treeTexts(3);
    // The rows of the power board's channel modules, in its features and on
    // its channels, each naming its module.
    const std::vector<std::string> modules = moduleRows();
    // Without this an empty list would equal another empty list after the load and prove nothing.
    ASSERT_FALSE(modules.empty());
    for (const std::string& row : modules)
        EXPECT_NE(row.find("ORVAN-POWER-SUB-"), std::string::npos) << row;
    const std::string file = (temp / "demo.xml").string();
    // The same answer serves the save and the load below.
    answer = QString::fromStdString(file);
    ui->action_Save_Demo_System_to_File->trigger();
    ASSERT_TRUE(std::filesystem::exists(file));
    // Cleared so that the flag found set after the load can come only from what follows. The
    // removal sets it again, too.
    window->setConfigurationChanged(false);

    // Something else in between, so the load has a change to undo.
    click(enclosure(0));
    ui->m_Butt_SystemRemove->click();
    ASSERT_NE(treeTexts(3), before);

    ProgressRecorder progress;
    ui->action_Load_Demo_System_from_File->trigger();
    EXPECT_EQ(progress.texts, std::vector<std::string>{"System: Loading simulation config."});
    // Read after trigger() has returned; the load runs to its end within that call.
    const std::vector<std::string> loaded = treeTexts(3);
    EXPECT_EQ(loaded, before);
    EXPECT_EQ(moduleRows(), modules);
    EXPECT_TRUE(window->isConfigurationChanged());
    EXPECT_EQ(tree->currentIndex(), root());
    // One request each for the save and the load. Both must start in the API's configuration
    // folder, although the answer lies elsewhere.
    ASSERT_EQ(asked.size(), 2u);
    const std::string folder = window->systemModel()->getApiConfigDirectory();
    EXPECT_EQ(asked[0].title, "Select File to Save");
    EXPECT_TRUE(asked[0].save);
    EXPECT_EQ(asked[1].title, "Select File to Load");
    EXPECT_FALSE(asked[1].save);
    EXPECT_EQ(asked[0].folder, folder);
    EXPECT_EQ(asked[1].folder, folder);

    // A cancelled dialog changes nothing.
    answer.clear();
    // Cleared once more, or a flag left from the first load would hide whether the cancelled one
    // sets it.
    window->setConfigurationChanged(false);
    ui->action_Load_Demo_System_from_File->trigger();
    EXPECT_EQ(treeTexts(3), before);
    EXPECT_FALSE(window->isConfigurationChanged());
}

TEST_F(DemoEditor, AnUnusableDemoFileEmptiesTheTree)
{
    const std::filesystem::path file = temp / "broken.xml";
    // The stream is a temporary and closes at the end of this statement, so the text is on disk
    // before the load reads it.
    std::ofstream(file) << "<no demo";
    answer = QString::fromStdString(file.string());
    // With the flag cleared, the question asked on closing further down can come only from the
    // failed load.
    window->setConfigurationChanged(false);
    {
        DialogWatcher watcher;
        ui->action_Load_Demo_System_from_File->trigger();
        EXPECT_TRUE(watcher.saw("message", "System", CMiscUtils::getResultText(501).toStdString()));
    }
    EXPECT_EQ(ui->m_MainStatus->currentMessage(), "Error loading demo configuration.");
    // The former system is not kept when a load fails: the root stays, without enclosures.
    EXPECT_EQ(demo->rowCount(root()), 0);
    EXPECT_EQ(tree->currentIndex(), root());
    EXPECT_EQ(window->demoNodeKind(), NODE_ROOT);
    DialogWatcher closing;
    // The watcher presses its default button, Cancel, on the question, so the window refuses to
    // close and close() returns false.
    EXPECT_FALSE(window->close());
    ASSERT_FALSE(closing.shown.empty());
    EXPECT_EQ(closing.shown[0].kind, "question");
}

TEST_F(DemoEditor, ImportWithoutLocalBoards)
{
    // The import answers with its message only when no board is present, so this is the condition
    // the test stands on.
    ASSERT_EQ(window->systemModel()->getBoardCount(), 0);
    const std::vector<std::string> before = treeTexts();
    DialogWatcher watcher;
    ui->action_Use_Your_System_as_Demo->trigger();
    EXPECT_TRUE(watcher.saw("message", "System", "No hardware to import!"));
    // Exactly one dialog: there is no question before the message.
    EXPECT_EQ(watcher.shown.size(), 1u);
    EXPECT_EQ(treeTexts(), before);
    EXPECT_FALSE(window->isConfigurationChanged());
}

TEST_F(DemoEditor, SaveConfigurationWritesTheEditedSystem)
{
    click(root());
    choose("ORVAN-ENC-6");
    ui->m_Butt_SystemAdd->click();
    const QModelIndex slot = firstOfKind(enclosure(1), NODE_EMPTY_SLOT);
    click(slot);
    ui->m_Butt_SystemAdd->click();
    // Taken after the board went in, so it can be compared with the same slot after the restart.
    const std::string slotText = text(slot);
    ASSERT_EQ(node(slot)->nodeKind, NODE_BOARD_SLOT);
    ASSERT_TRUE(window->isConfigurationChanged());
    const std::string before = ReadFile(apiConfig);
    ui->action_Save_Configuration->trigger();
    EXPECT_EQ(ui->m_MainStatus->currentMessage(), "API configuration saved.");
    EXPECT_FALSE(window->isConfigurationChanged());
    const std::string saved = ReadFile(apiConfig);
    // Shows that the file was really rewritten, since the status text and the flag alone would
    // not.
    EXPECT_NE(saved, before);
    EXPECT_NE(saved.find("ORVAN-ENC-6"), std::string::npos) << saved;
    // Reads the file back through the handler, because text found in the file does not show that
    // it loads and passes its check.
    v2e::OrvanCfgHandler handler;
    ASSERT_TRUE(handler.load(apiConfig.string()));
    EXPECT_TRUE(handler.check());
    std::ostringstream loaded;
    // The handler's configuration is written out again after check(), to see that it still holds
    // the added enclosure.
    handler.configuration().save(loaded);
    EXPECT_NE(loaded.str().find("ORVAN-ENC-6"), std::string::npos) << "not given up for the default";

    DialogWatcher closing;
    // With nothing left unsaved the window closes without a question.
    EXPECT_TRUE(window->close());
    EXPECT_TRUE(closing.shown.empty());

    // The next start simulates the saved system.
    window.reset();
    // The fixture's ui, tree and demo pointers went with the first window, so from here on the
    // widgets are reached through next.form() only.
    MainWindow next;
    next.setCrashReporting(false);
    next.setNetClientFactory(FakeNetClient::factory(clients));
    {
        DialogWatcher starting;
        ASSERT_TRUE(next.initialize());
    }
    const QAbstractItemModel* restarted = next.form()->m_Tree_DemoView->model();
    const QModelIndex top = restarted->index(0, 0);
    ASSERT_EQ(restarted->rowCount(top), 2);
    const QModelIndex again = restarted->index(1, 0, top);
    EXPECT_EQ(again.data().toString(), "Enclosure 1:   ORVAN-ENC-6");
    // The row number is stored in the old index itself, so it can still be read after its model is
    // gone. Asking that index for data would reach into the destroyed model.
    EXPECT_EQ(restarted->index(slot.row(), 0, again).data().toString().toStdString(), slotText);
}

// The configuration read at start fails its check (a ParamUpdate element
// removed): Save Configuration keeps the user's file as ".bak", writes the
// default in its place and says both at once, in the status bar and in a
// message box; a second save keeps nothing more and says only "saved".
class ReplacedConfiguration : public WindowScratchTest {};

// Makes the file fail its check by taking out a single element, then saves twice and compares the
// files and the messages after each save.
TEST_F(ReplacedConfiguration, SaveSaysAtOnceThatTheFileWasKeptAndReplaced)
{
    UseDemoSystem(VTPXI_API_LIBRARY, ORVAN_DEMO_CONFIG);
    std::string text = ReadFile(apiConfig);
    const std::string removed = "<ForceUpdateChannel>False</ForceUpdateChannel>";
    const size_t at = text.find(removed);
    // Stops the test if the demo configuration no longer has this element in exactly this
    // spelling; erase() would throw at npos.
    ASSERT_NE(at, std::string::npos);
    text.erase(at, removed.size());
    // Written and closed before the window is made, so the start reads the damaged text.
    std::ofstream(apiConfig, std::ios::trunc) << text;
    const std::string backup = apiConfig.string() + ".bak";

    // Stands before the window so that it is destroyed after it, as the fake clients log their own
    // end.
    FakeClientLog clients;
    MainWindow window;
    window.setCrashReporting(false);
    window.setNetClientFactory(FakeNetClient::factory(clients));
    window.show();
    {
        DialogWatcher starting;
        ASSERT_TRUE(window.initialize());
    }
    const Ui_MainWindow* ui = window.form();
    {
        DialogWatcher saving;
        ui->action_Save_Configuration->trigger();
        // The status text is taken once and then looked for in the message box, so both must say
        // exactly the same.
        const std::string said = ui->m_MainStatus->currentMessage().toStdString();
        EXPECT_NE(said.find("did not pass its check"), std::string::npos) << said;
        EXPECT_NE(said.find(backup), std::string::npos) << said;
        EXPECT_TRUE(saving.saw("message", "System", said)) << "no message box";
    }
    // Compared with the text as damaged above: the backup is the file the user had, not a repaired
    // one.
    EXPECT_EQ(ReadFile(backup), text) << "the user's file is kept as it was";
    EXPECT_EQ(ReadFile(apiConfig).find("CANDataFile"), std::string::npos) << "the default in its place";

    // The next save keeps nothing more and says only that it saved.
    DialogWatcher again;
    // By now the first save has put the default in place, so nothing needs to be kept and a second
    // backup would overwrite the user's file.
    ui->action_Save_Configuration->trigger();
    EXPECT_EQ(ui->m_MainStatus->currentMessage(), "API configuration saved.");
    EXPECT_TRUE(again.shown.empty());
    EXPECT_EQ(ReadFile(backup), text);
}

TEST_F(DemoEditor, AFailingSaveKeepsTheChanges)
{
    click(root());
    choose("ORVAN-ENC-6");
    ui->m_Butt_SystemAdd->click();
    // A folder in the file's place: no one, root neither, can write it.
    std::filesystem::remove(apiConfig);
    // The save now meets a folder under the file's name, and opening that for writing fails
    // whatever rights the test runs with.
    std::filesystem::create_directory(apiConfig);
    {
        DialogWatcher watcher;
        ui->action_Save_Configuration->trigger();
        EXPECT_TRUE(watcher.saw("message", "System", CMiscUtils::getResultText(7).toStdString()));
    }
    EXPECT_NE(ui->m_MainStatus->currentMessage(), "API configuration saved.");
    // The flag must survive the failure, or the window could close without asking and the edits
    // would be lost.
    EXPECT_TRUE(window->isConfigurationChanged());

    // A demo file that cannot be written says so too.
    answer = QString::fromStdString((temp / "missing" / "demo.xml").string());
    DialogWatcher watcher;
    // The folder named in the answer was never made, so the file cannot be created. The same
    // result text as for the configuration is expected.
    ui->action_Save_Demo_System_to_File->trigger();
    EXPECT_TRUE(watcher.saw("message", "System", CMiscUtils::getResultText(7).toStdString()));
}

} // namespace
