// The "Hardware Tools" dialog on the demo tree and on the driver host's
// local enclosure: its rows, its buttons, the six actions with the calls
// they make and the verdicts they show, and the saving of results.

#include "CHwTools.h"
#include "CSelfTestDialog.h"
#include "ServiceFixture.h"
#include "TestViewModel.h"

#include <QItemSelectionModel>
#include <QPushButton>
#include <QTimer>
#include <QTreeView>

#include <pugixml.hpp>

#include <algorithm>
#include <fstream>
#include <sstream>

namespace {

using service_test::ServiceDialogTest;

// Reads the text the tree would show in column 0. With the default parent, row counts the
// top-level rows, which are the slots; passing a slot's index reads the result lines below it
// instead. An invalid index carries no data, so it would give an empty string and the comparison
// fails without a crash.
std::string rowText(const CSelfTestDialog& dialog, int row, const QModelIndex& parent = {})
{
    return dialog.resultModel()->index(row, 0, parent).data().toString().toStdString();
}

// Collects the top-level rows in model order, so one vector comparison checks count, order and
// wording together. The result lines hanging under a row are not part of it.
std::vector<std::string> rowTexts(const CSelfTestDialog& dialog)
{
    std::vector<std::string> texts;
    for (int row = 0; row < dialog.resultModel()->rowCount(); ++row)
        texts.push_back(rowText(dialog, row));
    return texts;
}

// Looks the button up by its Qt object name, which has to match the dialog's spelling exactly.
// findChild gives null for an unknown name, and the callers use the pointer directly, so renaming
// a button in the dialog means renaming it here too.
QPushButton* button(CSelfTestDialog& dialog, const char* name) { return dialog.findChild<QPushButton*>(name); }

// A file that is missing or can't be opened gives an empty string, the same as an empty file. The
// callers compare with a document that is not empty, so a save that wrote nothing still shows as a
// failure.
std::string readFile(const std::filesystem::path& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Adds two helpers to the shared fixture, which supplies the model, the recorded and scripted
// driver calls (node), the answered prompts and the temp folder. A test calls startModel first and
// then open on a node of the model's tree; a test that edits the configuration does so before
// startModel.
class SelfTestDialog : public ServiceDialogTest {
protected:
    // The dialog opened for node, as the hardware tools open it.
    std::unique_ptr<CSelfTestDialog> open(ModelNode* node, bool factory = false)
    {
        // No parent widget, so the returned unique_ptr is the dialog's one owner and destroys it
        // at the end of the test.
        auto dialog = std::make_unique<CSelfTestDialog>(nullptr);
        // EXPECT and not ASSERT, because gtest's fatal assertions need a function that returns
        // void. After a failed setup the dialog is still returned and the test goes on.
        EXPECT_EQ(dialog->setup(model.get(), node, factory), 0);
        return dialog;
    }
    // The demo configuration with its first board made a 7402-MULTI-8.
    void useMultiBoardConfiguration()
    {
        // Edits the temp copy of the configuration in place, so the change has to be on disk
        // before the model starts. An ASSERT that fails in here leaves this helper, not the test
        // that called it.
        pugi::xml_document config;
        ASSERT_TRUE(config.load_file((temp / "vtpxi_api_config.xml").c_str()));
        // pugixml hands out a null node when the path matches nothing, and edits on a null node
        // are dropped silently. The check on the next line stops the helper before the board would
        // stay unchanged without a word.
        pugi::xml_node key = config.select_node("//SimulatedBoards/ID0/KEY").node();
        ASSERT_TRUE(key);
        key.attribute("BaseModel").set_value("0x02000003");
        key.attribute("ConModel").set_value("0x04000001");
        key.child("Type").text().set("7402-MULTI");
        key.child("ConBv").text().set("D");
        key.child("DisplayName").text().set("ORVAN-7402-MULTI");
        ASSERT_TRUE(config.save_file((temp / "vtpxi_api_config.xml").c_str()));
    }
};

TEST_F(SelfTestDialog, RowsOfASlotAndOfTheDemoEnclosure)
{
    startModel(false);
    EnclosureNode* enclosure = firstEnclosure(model->demoRoot());
    ASSERT_NE(enclosure, nullptr);
    // boardSlots yields the occupied slots of the enclosure, seven on the demo tree; the empty
    // ones are counted separately at the end of this check.
    const std::vector<SlotNode*> slotNodes = boardSlots(*enclosure);
    ASSERT_EQ(slotNodes.size(), 7u);
    // With an offset of zero the expected texts below would be the same whether or not the dialog
    // adds it, and the test would prove nothing about the numbering.
    ASSERT_NE(enclosure->slotNumberOffset, 0) << "the demo enclosure numbers its slotNodes from 1";

    // One slot: one row.
    auto single = open(slotNodes[2]);
    // The number shown is slotNumber plus the enclosure's offset: with a slotNumber of 4 and an
    // offset of -1, say, the row reads "Slot 3:  " followed by the board's first line and ": NOT
    // PERFORMED".
    ASSERT_EQ(single->resultModel()->rowCount(), 1);
    EXPECT_EQ(rowText(*single, 0), "Slot " + std::to_string(slotNodes[2]->slotNumber + enclosure->slotNumberOffset) +
                                       ":  " + slotNodes[2]->lines.at(0) + ": NOT PERFORMED");

    // The enclosure: one row per occupied slot, shifted by the offset.
    auto all = open(enclosure);
    std::vector<std::string> expected;
    for (const SlotNode* slot : slotNodes)
        expected.push_back("Slot " + std::to_string(slot->slotNumber + enclosure->slotNumberOffset) + ":  " +
                           slot->lines.at(0) + ": NOT PERFORMED");
    EXPECT_EQ(rowTexts(*all), expected);
    // The children from firstSlotChild on are the slots, occupied or not. More than seven of them,
    // against exactly seven rows above, shows that the dialog leaves the empty slots out.
    EXPECT_GT(enclosure->getChildCount() - enclosure->firstSlotChild, 7) << "the enclosure has empty slotNodes too";

    // Only the self test and the saves work on a demo system.
    for (const char* name : {"m_Btn_AmpZero", "m_Btn_GainCal", "m_Btn_ThreeWire", "m_Btn_ResetDefaults"})
        EXPECT_FALSE(button(*all, name)->isEnabled()) << name;
    for (const char* name : {"m_Btn_Perform", "m_Btn_Save", "m_Btn_SaveAll", "m_Btn_Close"})
        EXPECT_TRUE(button(*all, name)->isEnabled()) << name;
    // isHidden asks for the button's own state. isVisible would not do here, since it is false for
    // any child of a window that is not on screen.
    EXPECT_TRUE(button(*all, "m_Btn_PerformEx")->isHidden());
    EXPECT_EQ(all->windowTitle(), "Hardware Tools");
    EXPECT_EQ(all->size(), QSize(640, 478));
}

TEST_F(SelfTestDialog, HardwareToolsOpenItOverTheMainWindow)
{
    // A demo tree is enough when the test needs no local enclosure; the tests that walk localRoot
    // pass true.
    startModel(false);
    EnclosureNode* enclosure = firstEnclosure(model->demoRoot());
    ASSERT_NE(enclosure, nullptr);
    QWidget mainWindow;
    mainWindow.setGeometry(40, 30, 1000, 800);
    QString title;
    QPoint position;
    // Starts at -1 so that a dialog that never came up can't be confused with one that has no
    // rows.
    int rows = -1;
    // showSelfTestDialog doesn't return until the dialog is closed, so the probe is queued
    // beforehand and fires from the dialog's own event loop. Title, position and row count are
    // copied out here because the dialog can't be reached after the call.
    QTimer::singleShot(0, [&] {
        QWidget* shown = QApplication::activeModalWidget();
        if (auto* dialog = qobject_cast<CSelfTestDialog*>(shown)) {
            title = dialog->windowTitle();
            position = dialog->pos();
            rows = dialog->resultModel()->rowCount();
            // Closing ends the modal loop and lets the call below return; without it the test
            // would hang.
            dialog->hdl_BtnClicked_Close();
        } else if (shown) {
            // Some other modal window is closed as well, so that a wrong dialog ends in failed
            // expectations (empty title, -1 rows) and not in a test that waits forever.
            shown->close();
        }
    });
    CHwTools().showSelfTestDialog(&mainWindow, enclosure, model.get(), false);
    EXPECT_EQ(title, "Hardware Tools");
    EXPECT_EQ(rows, 7);
    // Centred over the main window's geometry: 40 + 360 / 2 = 220 across and 30 + 322 / 2 = 191
    // down, using the fixed dialog size of 640 by 478.
    EXPECT_EQ(position, QPoint(40 + (1000 - 640) / 2, 30 + (800 - 478) / 2));
}

TEST_F(SelfTestDialog, NamesLoseTheFirmwareWarning)
{
    startModel(false);
    EnclosureNode* enclosure = firstEnclosure(model->demoRoot());
    ASSERT_NE(enclosure, nullptr);
    SlotNode* slot = boardSlots(*enclosure).at(0);
    // The plain name is kept before the warning is appended. The two blanks ahead of the bracket
    // belong to the suffix, so the row's name must lose them too to equal it. The slot is changed
    // before open, since setup builds the rows from it.
    const std::string name = slot->lines.at(0);
    slot->lines[0] = name + "  [WARNING: Firmware old.]";
    auto dialog = open(slot);
    ASSERT_EQ(dialog->rootItem().children.size(), 1u);
    EXPECT_EQ(dialog->rootItem().children[0]->name, name);
}

TEST_F(SelfTestDialog, ExcitationTestShownForAMultiBoardAndAfterARebuild)
{
    // Has to come before startModel, which brings up the boards from the configuration this call
    // rewrites.
    useMultiBoardConfiguration();
    startModel(false);
    EnclosureNode* enclosure = firstEnclosure(model->demoRoot());
    ASSERT_NE(enclosure, nullptr);
    auto dialog = open(enclosure);
    EXPECT_FALSE(button(*dialog, "m_Btn_PerformEx")->isHidden());
    // Rebuilds the items and shows them again on the same dialog. The button must come out shown a
    // second time, so its state may not depend on setup having just run.
    dialog->buildReportItems();
    dialog->showReportItems();
    EXPECT_FALSE(button(*dialog, "m_Btn_PerformEx")->isHidden());
}

TEST_F(SelfTestDialog, DemoSelfTestRunsThroughTheVirtualBoard)
{
    startModel(false);
    EnclosureNode* enclosure = firstEnclosure(model->demoRoot());
    ASSERT_NE(enclosure, nullptr);
    // One board: each virtual self test takes long.
    SlotNode* slot = boardSlots(*enclosure).at(1);
    auto dialog = open(slot);
    // The handler runs the whole test before it returns, so the call log and the rows can be
    // checked straight away.
    dialog->hdl_BtnClicked_Perform();

    // One start and one fetch of the result for the single slot; a second of either would mean the
    // test was run twice or on more boards than asked.
    EXPECT_EQ(node->callsStartingWith("set virtualboard selftest").size(), 1u);
    EXPECT_EQ(node->callsStartingWith("get virtualboard HardwareCheck").size(), 1u);
    EXPECT_TRUE(node->callsStartingWith("set BoardID").empty()) << "no local board is asked";
    const auto& items = dialog->rootItem().children;
    ASSERT_EQ(items.size(), 1u);
    // The verdict the model gives for the document the row keeps.
    auto expected = std::make_shared<ReportItem>();
    // The row keeps the raw result document in remark. Evaluating it again gives the expected
    // verdict, so the test holds whatever the virtual board reports.
    ASSERT_EQ(model->evaluateTestResults(items[0]->remark, expected), 0);
    // Guards the comparison below: with an empty verdict the row text would match even if nothing
    // had been judged.
    EXPECT_FALSE(expected->verdict.empty());
    // The item's slot is already the number as displayed, so the enclosure's offset is not added
    // here, unlike in the texts built from a SlotNode.
    EXPECT_EQ(rowText(*dialog, 0), "Self_Test@  Slot " + std::to_string(items[0]->slot) + ":  " + items[0]->name +
                                       ": " + expected->verdict);
}

TEST_F(SelfTestDialog, SelfTestOnTheLocalEnclosure)
{
    startModel(true);
    EnclosureNode* enclosure = firstEnclosure(model->localRoot());
    ASSERT_NE(enclosure, nullptr);
    auto dialog = open(enclosure);
    // Six boards sit in the local enclosure; the loop below relies on the items and the rows
    // having the same order.
    ASSERT_EQ(dialog->resultModel()->rowCount(), 6);
    dialog->hdl_BtnClicked_Perform();

    const auto& items = dialog->rootItem().children;
    for (size_t row = 0; row < items.size(); ++row) {
        SCOPED_TRACE(items[row]->name);
        const std::string board = "BoardID" + std::to_string(items[row]->board);
        // The blank after the board's number keeps BoardID1 from matching a longer number. The
        // count is taken before the model is asked for the check again below, because that request
        // goes to the same board and could add calls of its own.
        EXPECT_EQ(node->callsStartingWith("set " + board + " HardwareCheck = ").size(), 1u);
        std::string document;
        model->runHardwareCheckBoard(static_cast<uint32_t>(items[row]->board), document);
        auto expected = std::make_shared<ReportItem>();
        ASSERT_EQ(model->evaluateTestResults(document, expected), 0);
        // Every board's devices and data transfer pass through the host
        // (the data transfer on the board's own clock); every board passes
        // as a whole, the 3120-LV and the 5202-dLV with their analog checks
        // on the simulated front ends. (The 5220-POWER's input selection
        // reaches no register of its hardware: its verdict is not asked
        // for here.)
        pugi::xml_document parsed;
        ASSERT_TRUE(parsed.load_string(document.c_str())) << document;
        // The first child of the root is the board's element, and its "Base" check holds the
        // devices. If any step finds nothing, pugixml passes a null node on and the attribute
        // reads as "", so the comparison with "True" fails cleanly.
        const pugi::xml_node base =
            parsed.document_element().first_child().find_child_by_attribute("Check", "Target", "Base");
        EXPECT_STREQ(base.attribute("Passed").value(), "True") << document;
        EXPECT_STREQ(base.find_child_by_attribute("Device", "SRAM").attribute("Passed").value(), "True");
        if (items[row]->name.find("5220") == std::string::npos) {
            // The verdict starts with a blank of its own, so after the row's ": " the text reads
            // ":  PASSED" with two blanks.
            EXPECT_EQ(expected->verdict, " PASSED") << document;
            EXPECT_STREQ(parsed.document_element().first_child().attribute("Passed").value(), "True") << document;
        }
        // Checked for each board including the 5220: whatever verdict the model reaches for it,
        // the row has to show that one.
        EXPECT_EQ(rowText(*dialog, static_cast<int>(row)), "Self_Test@  Slot " + std::to_string(items[row]->slot) +
                                                               ":  " + items[row]->name + ": " + expected->verdict);
        // The result lines hang under the row.
        const QModelIndex index = dialog->resultModel()->index(static_cast<int>(row), 0);
        // Compares the number of lines only; one child row is expected for each child of the
        // evaluated item.
        EXPECT_EQ(dialog->resultModel()->rowCount(index), static_cast<int>(expected->children.size()));
    }
}

TEST_F(SelfTestDialog, SelfTestArgumentAndReadOfEachButton)
{
    startModel(true);
    EnclosureNode* enclosure = firstEnclosure(model->localRoot());
    ASSERT_NE(enclosure, nullptr);
    SlotNode* slot = boardSlots(*enclosure).at(0);
    const std::string board = "BoardID" + std::to_string(slot->number);
    // One button press: how the dialog is opened, which button is used, the argument expected
    // after "HardwareCheck = " and the one read that must follow.
    struct Case {
        bool factory;
        bool excitation;
        std::string argument;
        std::string read;
    };
    // The plain self test sends an empty argument, so its call ends in "= " with nothing behind
    // it. The excitation test differs in the read as well: it fetches the result from the board's
    // AiALL channels, not from the board.
    for (const Case& c : {Case{false, false, "", "get " + board + " HardwareCheck"},
                          Case{true, false, "factorytest", "get " + board + " HardwareCheck"},
                          Case{true, true, "excitationtest", "get " + board + "/AiALL HardwareCheck"}}) {
        SCOPED_TRACE(c.argument);
        auto dialog = open(slot, c.factory);
        // Drops whatever opening the dialog logged, so that the two comparisons below see just the
        // calls of the button.
        node->clearCalls();
        if (c.excitation)
            dialog->hdl_BtnClicked_PerformEx();
        else
            dialog->hdl_BtnClicked_Perform();
        EXPECT_EQ(node->callsStartingWith("set " + board + " HardwareCheck"),
                  std::vector<std::string>{"set " + board + " HardwareCheck = " + c.argument});
        // The prefix ends at the board's number, so reads of the board and of its channels are
        // both caught. Comparing the full vector means exactly one read of either kind.
        EXPECT_EQ(node->callsStartingWith("get " + board), std::vector<std::string>{c.read});
    }
}

TEST_F(SelfTestDialog, AResultThatDoesNotParseIsUnknown)
{
    startModel(true);
    EnclosureNode* enclosure = firstEnclosure(model->localRoot());
    ASSERT_NE(enclosure, nullptr);
    SlotNode* slot = boardSlots(*enclosure).at(1);
    // The call itself succeeds with status 0 while the text is cut off inside the first tag, so
    // this covers the parse failure and not a failed call. The answer has to be in place before
    // Perform reads it.
    node->script("get BoardID" + std::to_string(slot->number) + " HardwareCheck", {0, "<Hardware"});
    auto dialog = open(slot);
    dialog->hdl_BtnClicked_Perform();
    const ReportItem& item = *dialog->rootItem().children.at(0);
    // " UNKNOWN" carries its own leading blank, hence two blanks after the colon.
    EXPECT_EQ(rowText(*dialog, 0), "Self_Test@  Slot " + std::to_string(item.slot) + ":  " + item.name + ":  UNKNOWN");
}

TEST_F(SelfTestDialog, ThreeWireAsksFirst)
{
    startModel(true);
    EnclosureNode* enclosure = firstEnclosure(model->localRoot());
    ASSERT_NE(enclosure, nullptr);
    auto dialog = open(enclosure);
    const std::vector<std::string> before = rowTexts(*dialog);

    // The answer the next question gets: false acts as Cancel, true as OK.
    prompts.ok = false;
    dialog->hdl_BtnClicked_ThreeWire();
    ASSERT_EQ(prompts.asked.size(), 1u);
    EXPECT_EQ(prompts.asked[0].kind, "okcancel");
    EXPECT_EQ(prompts.asked[0].title, "Three wire offest");
    // For a question the prompt record keeps the message in folder; for a file prompt the same
    // field holds the suggested path.
    EXPECT_TRUE(prompts.asked[0].folder.startsWith("Please disconnect all sensors"));
    // After Cancel no call at all has been logged, the rows keep their old text and the test name
    // stays empty, so nothing of the run was begun.
    EXPECT_TRUE(node->calls().empty());
    EXPECT_EQ(rowTexts(*dialog), before);
    EXPECT_EQ(dialog->currentTestName(), "");

    prompts.ok = true;
    dialog->hdl_BtnClicked_ThreeWire();
    EXPECT_EQ(node->callsStartingWith("set BoardID").size(), 6u);
    EXPECT_EQ(dialog->currentTestName(), "Three_Wire");
    auto* tree = dialog->findChild<QTreeView*>("m_Tree_Results");
    const QModelIndex first = dialog->resultModel()->index(0, 0);
    // After a run the first row is both current and selected, so a save that follows has a result
    // to work on without a click in the tree.
    EXPECT_EQ(tree->currentIndex(), first);
    EXPECT_TRUE(tree->selectionModel()->isSelected(first));
    // rfind with position 0 can match only at the very start, so a result of 0 means the text
    // begins with this prefix.
    EXPECT_EQ(rowText(*dialog, 0).rfind("Three_Wire@  Slot ", 0), 0u);
}

TEST_F(SelfTestDialog, ResetDefaultsResetsExactlyTheNodesBoards)
{
    startModel(true);
    EnclosureNode* enclosure = firstEnclosure(model->localRoot());
    ASSERT_NE(enclosure, nullptr);
    const std::vector<SlotNode*> slotNodes = boardSlots(*enclosure);
    // The call as the log spells it: "i32", the board's number, then the command's number. The
    // same string serves as key for the scripted answer and as the expected entry.
    const auto resetCall = [](int32_t board) {
        return "i32 " + std::to_string(board) + " " + std::to_string(v2e::WRAPPER_CMD_BOARD_RESET_SELFCAL);
    };
    // Board 0 is passed over because a reset sent to 0 by default would look right there. The
    // result is dereferenced at once, so the local enclosure must hold a board with another
    // number.
    SlotNode* notFirst = *std::find_if(slotNodes.begin(), slotNodes.end(), [](const SlotNode* s) { return s->number != 0; });

    // One board that is not board 0; a stored result of 5000.
    {
        node->script(resetCall(notFirst->number), {5000, ""});
        auto dialog = open(notFirst);
        dialog->hdl_BtnClicked_ResetDefaults();
        EXPECT_EQ(node->callsStartingWith("i32 "), std::vector<std::string>{resetCall(notFirst->number)});
        // A result other than zero is appended to FAILED without a blank in between, giving ":
        // FAILED5000".
        EXPECT_EQ(rowText(*dialog, 0), "Reset_Def@  Slot " + std::to_string(dialog->rootItem().children[0]->slot) +
                                           ":  " + dialog->rootItem().children[0]->name + ":   FAILED5000");
    }

    // An enclosure whose boards are 3 and 4: those two alone, each passed.
    EnclosureNode other(SYSTEM_LOCAL);
    // The board numbers differ from the row numbers on purpose: row 0 is board 3. Code that took
    // the row for the board would reset 0 and 1 and fail the comparison below.
    for (const int32_t board : {3, 4}) {
        auto* slot = new SlotNode(SYSTEM_LOCAL);
        slot->nodeKind = NODE_BOARD_SLOT;
        slot->number = board;
        slot->slotNumber = board + 2;
        // Borrows the name of the real board at that position so the row has a name to show; the
        // parent link set next ties the slot to the made enclosure.
        slot->lines = {slotNodes.at(static_cast<size_t>(board))->lines.at(0)};
        slot->parent = &other;
        other.children.push_back(slot);
        node->script(resetCall(board), {0, ""});
    }
    // The first part of the test logged a reset of its own, which must not count here.
    node->clearCalls();
    auto dialog = open(&other);
    dialog->hdl_BtnClicked_ResetDefaults();
    EXPECT_EQ(node->callsStartingWith("i32 "), (std::vector<std::string>{resetCall(3), resetCall(4)}));
    // ":   PASSED" is 10 characters long, a colon, three blanks and six letters, so this compares
    // the end of the row and leaves slot and name out.
    for (const std::string& text : rowTexts(*dialog))
        EXPECT_EQ(text.substr(text.size() - 10), ":   PASSED") << text;
}

// An auto-zero result of a board with one check.
std::string autoZeroDocument(int32_t board)
{
    // Board 2, for example, gets a BoardId2 element with a check on AI2. As each board's text is
    // different, a save that picks the wrong board's document is noticed.
    return "<AmplifierOffset><BoardId" + std::to_string(board) + " Passed=\"true\"><Check Target=\"AI" +
           std::to_string(board) + "\" Passed=\"true\"/></BoardId" + std::to_string(board) +
           "></AmplifierOffset>";
}

// Starts the model with the local enclosure and scripts an auto-zero result for each of its
// boards, so the saving tests know exactly which text should reach the file.
class SelfTestSaving : public SelfTestDialog {
protected:
    void SetUp() override
    {
        // The base SetUp goes first because startModel works on what it prepares. If the ASSERT
        // below fails, gtest skips the test body, so the cases may use enclosure without checking
        // it.
        SelfTestDialog::SetUp();
        startModel(true);
        enclosure = firstEnclosure(model->localRoot());
        ASSERT_NE(enclosure, nullptr);
        slotNodes = boardSlots(*enclosure);
        for (const SlotNode* slot : slotNodes)
            node->script("get BoardID" + std::to_string(slot->number) + "/AiALL AmplifierOffset",
                         {0, autoZeroDocument(slot->number)});
    }
    EnclosureNode* enclosure = nullptr;
    std::vector<SlotNode*> slotNodes;
};

TEST_F(SelfTestSaving, NothingToSaveAsksNothing)
{
    auto dialog = open(enclosure);
    dialog->hdl_BtnClicked_Save();
    dialog->hdl_BtnClicked_SaveAll();
    EXPECT_TRUE(prompts.asked.empty());
    // A reset gives each row a verdict but no document, so both save buttons still have nothing to
    // write and must not ask for a file.
    dialog->hdl_BtnClicked_ResetDefaults();
    dialog->hdl_BtnClicked_Save();
    dialog->hdl_BtnClicked_SaveAll();
    EXPECT_TRUE(prompts.asked.empty());
}

TEST_F(SelfTestSaving, SingleResultOffersTheTestsFileName)
{
    SlotNode* slot = slotNodes.at(0);
    ASSERT_FALSE(slot->serialNumber.empty());
    const std::string folder = model->getApiConfigDirectory();
    const std::string file = (temp / "single.xml").string();
    auto dialog = open(slot);
    dialog->hdl_BtnClicked_AutoZero();
    // The answers for the coming file prompts; the first save takes this path.
    prompts.files = {QString::fromStdString(file)};
    dialog->hdl_BtnClicked_Save();
    ASSERT_EQ(prompts.asked.size(), 1u);
    EXPECT_EQ(prompts.asked[0].kind, "save");
    EXPECT_EQ(prompts.asked[0].title, "Select File to Save");
    EXPECT_EQ(prompts.asked[0].filter, "Config Files (*.xml)");
    // The suggestion is a complete path made of the API's configuration folder, the test's name,
    // the board's name and its serial number.
    EXPECT_EQ(prompts.asked[0].folder.toStdString(), folder + "/Auto_Zero_" + dialog->rootItem().children[0]->name +
                                                         "_" + slot->serialNumber + ".xml");
    // The file holds the board's answer character for character, so the document is written as
    // received and not formatted anew.
    EXPECT_EQ(readFile(file), autoZeroDocument(slot->number));

    // Without a serial number the folder alone.
    slot->serialNumber.clear();
    prompts.asked.clear();
    dialog->hdl_BtnClicked_Save();
    ASSERT_EQ(prompts.asked.size(), 1u);
    // The row was built before the serial number was cleared, yet the suggestion changes: the
    // number is looked up when saving, not kept from setup.
    EXPECT_EQ(prompts.asked[0].folder.toStdString(), folder);
}

TEST_F(SelfTestSaving, AResultLineSavesItsBoardsDocument)
{
    auto dialog = open(enclosure);
    dialog->hdl_BtnClicked_AutoZero();
    auto* tree = dialog->findChild<QTreeView*>("m_Tree_Results");
    // Row 2 rather than the first, which is selected after a run anyway; a save that ignored the
    // chosen line would write board 0's row and be caught.
    const QModelIndex board = dialog->resultModel()->index(2, 0);
    const QModelIndex line = dialog->resultModel()->index(0, 0, board);
    ASSERT_TRUE(line.isValid());
    // Both the current index and the selection are moved to the line, so the save finds the same
    // row whichever of the two it goes by.
    tree->setCurrentIndex(line);
    tree->selectionModel()->select(line, QItemSelectionModel::ClearAndSelect);
    const std::string file = (temp / "line.xml").string();
    prompts.files = {QString::fromStdString(file)};
    dialog->hdl_BtnClicked_Save();
    EXPECT_EQ(readFile(file), autoZeroDocument(slotNodes.at(2)->number));
}

TEST_F(SelfTestSaving, SaveAllWritesOneResultsDocument)
{
    auto dialog = open(enclosure);
    dialog->hdl_BtnClicked_AutoZero();
    const std::string file = (temp / "all.xml").string();
    prompts.files = {QString::fromStdString(file)};
    dialog->hdl_BtnClicked_SaveAll();
    ASSERT_EQ(prompts.asked.size(), 1u);
    // Unlike the save of one result, no file name is suggested, just the folder.
    EXPECT_EQ(prompts.asked[0].folder.toStdString(), model->getApiConfigDirectory());
    pugi::xml_document saved;
    ASSERT_TRUE(saved.load_file(file.c_str()));
    ASSERT_STREQ(saved.document_element().name(), "Results");
    std::vector<std::string> boards;
    // Each child of Results is one board's complete document, here an AmplifierOffset element, and
    // its first child names the board. Comparing the names in order shows that no board is lost,
    // doubled or moved.
    for (const pugi::xml_node& child : saved.document_element().children())
        boards.push_back(child.first_child().name());
    std::vector<std::string> expected;
    for (const SlotNode* slot : slotNodes)
        expected.push_back("BoardId" + std::to_string(slot->number));
    EXPECT_EQ(boards, expected);
}

} // namespace
