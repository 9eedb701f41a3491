// The two firmware dialogs: the status table made from the boards' check
// documents, the run over an enclosure with its per-row results, the run
// code and Retry Failed, and the single-board dialog with its file choice.

#include "CFWUpdateDialog.h"
#include "CFWUpdateProDialog.h"
#include "InProgress.h"
#include "ServiceFixture.h"

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>

#include <pugixml.hpp>

#include <functional>

namespace {

using service_test::Asked;
using service_test::ServiceDialogTest;
using Strings = std::vector<std::string>;

// The check document of one board, as the device API answers "FWCheck";
// an absent text leaves its attribute out.
std::string checkDocument(const char* installed, const char* latest, const char* file = "fw.rpd")
{
    std::string text = "<Firmware";
    if (installed)
        text += std::string(" InstalledVersion='") + installed + "'";
    if (latest)
        text += std::string(" LatestVersion='") + latest + "'";
    if (file)
        text += std::string(" FileName='") + file + "'";
    return text + "/>";
}

SlotNode* addBoard(ModelNode& parent, int32_t system, int number, const std::string& name, const std::string& check)
{
    auto* slot = new SlotNode(system);
    slot->nodeKind = NODE_BOARD_SLOT;
    slot->number = number;
    slot->lines = {name};
    slot->firmwareCheckText = check;
    slot->parent = &parent;
    parent.children.push_back(slot);
    return slot;
}

// The texts every progress box shows in its progress label, in order.
class ProgressTexts {
public:
    ProgressTexts()
    {
        CInProgress::setTextObserver([this](const QString& text) { texts.push_back(text.toStdString()); });
    }
    ~ProgressTexts() { CInProgress::setTextObserver({}); }
    Strings texts;
};

QStringList row(QTableWidget* table, int r)
{
    QStringList cells;
    for (int c = 0; c < table->columnCount(); ++c)
        cells << (table->item(r, c) ? table->item(r, c)->text() : QString("<none>"));
    return cells;
}

class FirmwareDialogs : public ServiceDialogTest {
protected:
    void SetUp() override
    {
        ServiceDialogTest::SetUp();
        startModel(true);
    }
    static QPushButton* button(QWidget& dialog, const char* name) { return dialog.findChild<QPushButton*>(name); }
    static QTableWidget* boards(QWidget& dialog) { return dialog.findChild<QTableWidget*>("m_Tbl_Boards"); }
    Strings firmwareCalls() const { return node->callsStartingWith("set BoardID"); }
};

TEST_F(FirmwareDialogs, TableOfTheLocalEnclosure)
{
    EnclosureNode* enclosure = firstEnclosure(model->localRoot());
    ASSERT_NE(enclosure, nullptr);
    std::vector<SlotNode*> boardList = boardSlots(*enclosure);
    ASSERT_EQ(boardList.size(), 6u);
    // The tree's names carry the firmware warning; the table's do not.
    boardList[1]->lines.front() = "ORVAN-5220-POWER-8  [WARNING: Firmware old.]";

    CFWUpdateDialog dialog(nullptr);
    dialog.setData(model.get(), enclosure);
    QTableWidget* table = boards(dialog);
    ASSERT_EQ(table->rowCount(), 6);
    EXPECT_EQ(table->item(1, FW_COL_BOARD)->text(), "ORVAN-5220-POWER-8");
    for (int r = 0; r < 6; ++r) {
        SCOPED_TRACE(r);
        const SlotNode* slot = boardList[static_cast<size_t>(r)];
        pugi::xml_document check;
        ASSERT_TRUE(check.load_string(slot->firmwareCheckText.c_str()));
        const std::string installed = check.document_element().attribute("InstalledVersion").value();
        const std::string latest = check.document_element().attribute("LatestVersion").value();
        QString status = "Unknown";
        if (!installed.empty() && !latest.empty()) {
            const unsigned long have = std::stoul(installed, nullptr, 16);
            const unsigned long listed = std::stoul(latest, nullptr, 16);
            status = have < listed ? "Older" : have > listed ? "Newer" : "Current";
        }
        std::string name = slot->lines.front();
        name = name.substr(0, name.find("  [WARNING"));
        EXPECT_EQ(row(table, r), (QStringList{QString::fromStdString(name),
                                              installed.empty() ? "Unknown" : QString::fromStdString(installed),
                                              latest.empty() ? "NA" : QString::fromStdString(latest), status, "",
                                              ""}));
        EXPECT_FALSE(table->item(r, FW_COL_STATUS)->flags().testFlag(Qt::ItemIsEditable));
    }
    EXPECT_EQ(dialog.windowTitle(), "Firmware Update");
    EXPECT_TRUE(button(dialog, "m_Btn_Update")->isEnabled());
    EXPECT_FALSE(button(dialog, "m_Btn_Retry")->isEnabled());
    EXPECT_EQ(button(dialog, "m_Btn_Retry")->text(), "Retry Failed");
}

TEST_F(FirmwareDialogs, TableOfMadeNodes)
{
    RootNode root(SYSTEM_LOCAL);
    auto* enclosure = new EnclosureNode(SYSTEM_LOCAL);
    enclosure->parent = &root;
    root.children.push_back(enclosure);
    auto* empty = new SlotNode(SYSTEM_LOCAL);
    empty->nodeKind = NODE_EMPTY_SLOT;
    empty->parent = enclosure;
    enclosure->children.push_back(empty);
    EnclosureNode childless(SYSTEM_LOCAL);
    EnclosureNode holder(SYSTEM_LOCAL);
    SlotNode* plain = addBoard(holder, SYSTEM_LOCAL, 0, "ORVAN-CAN", checkDocument("0101", "0102"));
    SlotNode* noInstalled = addBoard(holder, SYSTEM_LOCAL, 1, "A", checkDocument(nullptr, "0102"));
    SlotNode* noLatest = addBoard(holder, SYSTEM_LOCAL, 2, "B", checkDocument("0101", nullptr));
    SlotNode* notHex = addBoard(holder, SYSTEM_LOCAL, 3, "C", checkDocument("ZZ", "0102"));

    const struct {
        const char* name;
        ModelNode* node;
        std::vector<QStringList> rows;
    } cases[] = {
        {"board", plain, {{"ORVAN-CAN", "0101", "0102", "Older", "", ""}}},
        {"no installed version", noInstalled, {{"A", "Unknown", "0102", "Unknown", "", ""}}},
        {"no latest version", noLatest, {{"B", "0101", "NA", "Unknown", "", ""}}},
        {"no hexadecimal number", notHex, {{"C", "ZZ", "0102", "", "", ""}}},
        {"root", &root, {}},
        {"empty slot", empty, {}},
        {"childless enclosure", &childless, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CFWUpdateDialog dialog(nullptr);
        dialog.setData(model.get(), c.node);
        QTableWidget* table = boards(dialog);
        ASSERT_EQ(table->rowCount(), static_cast<int>(c.rows.size()));
        for (size_t r = 0; r < c.rows.size(); ++r)
            EXPECT_EQ(row(table, static_cast<int>(r)), c.rows[r]);
        if (c.rows.empty()) {
            prompts.asked.clear();
            button(dialog, "m_Btn_Update")->click();
            EXPECT_EQ(lastMessage(), CMiscUtils::getResultText(3001));
            EXPECT_EQ(firmwareCalls(), Strings{});
        }
    }
}

TEST_F(FirmwareDialogs, RunOverFiveBoardsAndRetryTheFailedOnes)
{
    EnclosureNode enclosure(SYSTEM_LOCAL);
    addBoard(enclosure, SYSTEM_LOCAL, 0, "ORVAN-CAN", checkDocument("0100", "0102"));   // below
    addBoard(enclosure, SYSTEM_LOCAL, 1, "ORVAN-CNT", checkDocument("0100", "0102"));   // below, fails
    addBoard(enclosure, SYSTEM_LOCAL, 2, "ORVAN-DI", checkDocument("0102", "0102"));    // equal
    addBoard(enclosure, SYSTEM_LOCAL, 3, "ORVAN-LV", checkDocument("0300", "0102"));    // above, fails
    addBoard(enclosure, SYSTEM_LOCAL, 4, "ORVAN-ACC", checkDocument(nullptr, "0102"));  // unknown
    node->script("set BoardID1/Base FWUpdate", {260003, ""});
    node->script("set BoardID3/Base FWUpdate", {260010, ""});
    for (int b : {0, 2, 4})
        node->script("set BoardID" + std::to_string(b) + "/Base FWUpdate", {0, ""});

    CFWUpdateDialog dialog(nullptr);
    dialog.setData(model.get(), &enclosure);
    QTableWidget* table = boards(dialog);
    {
        ProgressTexts progress;
        button(dialog, "m_Btn_Update")->click();
        EXPECT_EQ(progress.texts, (Strings{" Updating Board 1/5", " Updating Board 2/5", " Updating Board 3/5",
                                           " Updating Board 4/5", " Updating Board 5/5"}));
    }
    // The board above the listing goes back to the listed revision.
    EXPECT_EQ(firmwareCalls(), (Strings{"set BoardID0/Base FWUpdate = ", "set BoardID1/Base FWUpdate = ",
                                        "set BoardID3/Base FWUpdate = 0102"}));
    const std::vector<QStringList> results{{"OK", ""},
                                           {"Error!", "Accessing firmware file failed."},
                                           {"Skipped", ""},
                                           {"Error!", "Firmware file not found!"},
                                           {"Skipped", ""}};
    for (int r = 0; r < 5; ++r)
        EXPECT_EQ(row(table, r).mid(FW_COL_RESULT), results[static_cast<size_t>(r)]) << r;
    EXPECT_EQ(lastMessage(), CMiscUtils::getResultText(3002));
    EXPECT_TRUE(dialog.retryFlag());
    EXPECT_TRUE(button(dialog, "m_Btn_Retry")->isEnabled());
    EXPECT_TRUE(button(dialog, "m_Btn_Update")->isEnabled());
    EXPECT_TRUE(button(dialog, "m_Btn_Close")->isEnabled());

    // Retry visits the second and the fourth row only.
    node->script("set BoardID1/Base FWUpdate", {0, ""});
    node->script("set BoardID3/Base FWUpdate", {0, ""});
    node->clearCalls();
    {
        ProgressTexts progress;
        button(dialog, "m_Btn_Retry")->click();
        EXPECT_EQ(progress.texts, (Strings{" Updating Board 2/5", " Updating Board 4/5"}));
    }
    EXPECT_EQ(firmwareCalls(), (Strings{"set BoardID1/Base FWUpdate = ", "set BoardID3/Base FWUpdate = 0102"}));
    const std::vector<QStringList> retried{{"OK", ""}, {"OK", ""}, {"Skipped", ""}, {"OK", ""}, {"Skipped", ""}};
    for (int r = 0; r < 5; ++r)
        EXPECT_EQ(row(table, r).mid(FW_COL_RESULT), retried[static_cast<size_t>(r)]) << r;
    EXPECT_EQ(lastMessage(), CMiscUtils::getResultText(3000));
    EXPECT_FALSE(dialog.retryFlag());
    EXPECT_FALSE(button(dialog, "m_Btn_Retry")->isEnabled());
}

TEST_F(FirmwareDialogs, RunCodes)
{
    const struct {
        const char* name;
        std::vector<std::string> checks;
        int answer;  // of every FWUpdate
        int code;
    } cases[] = {
        {"one updated, one skipped", {checkDocument("0100", "0102"), checkDocument("0102", "0102")}, 0, 3000},
        {"all skipped", {checkDocument("0102", "0102"), checkDocument("0102", nullptr)}, 0, 3001},
        {"one failure", {checkDocument("0100", "0102"), checkDocument("0102", "0102")}, 5, 3002},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EnclosureNode enclosure(SYSTEM_LOCAL);
        for (size_t b = 0; b < c.checks.size(); ++b) {
            addBoard(enclosure, SYSTEM_LOCAL, static_cast<int>(b), "ORVAN-CAN", c.checks[b]);
            node->script("set BoardID" + std::to_string(b) + "/Base FWUpdate", {c.answer, ""});
        }
        CFWUpdateDialog dialog(nullptr);
        dialog.setData(model.get(), &enclosure);
        button(dialog, "m_Btn_Update")->click();
        EXPECT_EQ(lastMessage(), CMiscUtils::getResultText(c.code));
        EXPECT_EQ(button(dialog, "m_Btn_Retry")->isEnabled(), c.code == 3002);
    }
}

TEST_F(FirmwareDialogs, SingleBoardRetryUpdatesItAgain)
{
    EnclosureNode enclosure(SYSTEM_LOCAL);
    SlotNode* board = addBoard(enclosure, SYSTEM_LOCAL, 2, "ORVAN-CAN", checkDocument("0100", "0102"));
    node->script("set BoardID2/Base FWUpdate", {260009, ""});
    CFWUpdateDialog dialog(nullptr);
    dialog.setData(model.get(), board);
    ASSERT_EQ(boards(dialog)->rowCount(), 1);
    ProgressTexts progress;
    button(dialog, "m_Btn_Update")->click();
    EXPECT_EQ(row(boards(dialog), 0).mid(FW_COL_RESULT), (QStringList{"Error!", "Error parsing firmware listing XML."}));
    ASSERT_TRUE(button(dialog, "m_Btn_Retry")->isEnabled());
    node->script("set BoardID2/Base FWUpdate", {0, ""});
    button(dialog, "m_Btn_Retry")->click();
    EXPECT_EQ(firmwareCalls(), (Strings{"set BoardID2/Base FWUpdate = ", "set BoardID2/Base FWUpdate = "}));
    EXPECT_EQ(progress.texts, (Strings{" Updating Board 1/1", " Updating Board 1/1"}));
    EXPECT_EQ(row(boards(dialog), 0).mid(FW_COL_RESULT), (QStringList{"OK", ""}));
    EXPECT_EQ(lastMessage(), CMiscUtils::getResultText(3000));
}

// The driver host's demo enclosure: the 3120-LV and the 5202-dLV run a
// revision below the listing's latest, the other boards the latest. Update
// writes the two from the listing; once the explorer has started again
// every board runs the latest and none carries a firmware warning.
TEST_F(FirmwareDialogs, RealLibraryOnTheLocalEnclosure)
{
    EnclosureNode* enclosure = firstEnclosure(model->localRoot());
    ASSERT_NE(enclosure, nullptr);
    CFWUpdateDialog dialog(nullptr);
    dialog.setData(model.get(), enclosure);
    QTableWidget* table = boards(dialog);
    ASSERT_EQ(table->rowCount(), 6);
    const struct {
        const char* board;
        const char* installed;
        const char* latest;
        const char* status;
    } rows[] = {{"ORVAN-3120-LV", "0110", "0111", "Older"},  {"ORVAN-5220-POWER", "0120", "0120", "Current"},
                {"ORVAN-5202-dLV", "0201", "0202", "Older"}, {"ORVAN-DI64", "0102", "0102", "Current"},
                {"ORVAN-CNT", "0103", "0103", "Current"},     {"ORVAN-CAN", "0104", "0104", "Current"}};
    for (int r = 0; r < 6; ++r) {
        SCOPED_TRACE(r);
        EXPECT_TRUE(table->item(r, FW_COL_BOARD)->text().startsWith(rows[r].board)) << table->item(r, FW_COL_BOARD)->text().toStdString();
        EXPECT_EQ(row(table, r).mid(FW_COL_INSTALLED, 3), (QStringList{rows[r].installed, rows[r].latest, rows[r].status}));
    }
    button(dialog, "m_Btn_Update")->click();

    // Board after board, in row order: the older ones updated, the others skipped.
    for (int r = 0; r < 6; ++r) {
        SCOPED_TRACE(r);
        const bool older = QString(rows[r].status) == "Older";
        EXPECT_EQ(row(table, r).mid(FW_COL_RESULT), (QStringList{older ? "OK" : "Skipped", ""}));
    }
    EXPECT_EQ(node->callsStartingWith("set BoardID"),
              (Strings{"set BoardID0/Base FWUpdate = ", "set BoardID2/Base FWUpdate = "}));
    EXPECT_EQ(lastMessage(), CMiscUtils::getResultText(3000));
    EXPECT_FALSE(button(dialog, "m_Btn_Retry")->isEnabled());

    restartModel();
    enclosure = firstEnclosure(model->localRoot());
    ASSERT_NE(enclosure, nullptr);
    const std::vector<SlotNode*> after = boardSlots(*enclosure);
    ASSERT_EQ(after.size(), 6u);
    for (size_t r = 0; r < after.size(); ++r) {
        SCOPED_TRACE(r);
        EXPECT_EQ(after[r]->firmwareRevision, rows[r].latest);
        EXPECT_EQ(after[r]->nameSuffix, "") << "no firmware warning";
    }
}

// The demo configuration's boards, simulated in process, each run the
// revision the listing recommends for its model: no firmware warning.
class FirmwareInProcess : public ServiceDialogTest {};

TEST_F(FirmwareInProcess, TheDemoBoardsAreCurrent)
{
    startModel(false);
    EnclosureNode* enclosure = firstEnclosure(model->demoRoot());
    ASSERT_NE(enclosure, nullptr);
    const std::vector<SlotNode*> demo = boardSlots(*enclosure);
    ASSERT_EQ(demo.size(), 7u);
    const char* const revisions[] = {"0105", "0111", "0120", "0202", "0102", "0103", "0104"}; // by slot
    for (size_t r = 0; r < demo.size(); ++r) {
        SCOPED_TRACE(demo[r]->lines.front());
        EXPECT_EQ(demo[r]->firmwareRevision, revisions[r]);
        EXPECT_EQ(demo[r]->nameSuffix, "");
    }
}

// --- Firmware Update PRO -------------------------------------------------

class FirmwareProDialog : public FirmwareDialogs {
protected:
    static QLineEdit* field(QWidget& dialog) { return dialog.findChild<QLineEdit*>("m_Line_Filename"); }
    // Runs action while a modal select dialog comes up, and answers it.
    static void answerSelect(const std::function<void()>& action, const std::function<void(CFWSelectDialog&)>& answer)
    {
        QTimer::singleShot(0, [answer] {
            auto* select = qobject_cast<CFWSelectDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(select, nullptr);
            answer(*select);
        });
        action();
    }
};

TEST_F(FirmwareProDialog, UpdateOnlyForALocalBoardWithAFile)
{
    EnclosureNode demo(SYSTEM_DEMO);
    EnclosureNode remote(SYSTEM_REMOTE);
    EnclosureNode local(SYSTEM_LOCAL);
    const struct {
        const char* name;
        SlotNode* board;
        bool updatable;
    } cases[] = {
        {"demo tree", addBoard(demo, SYSTEM_DEMO, 0, "ORVAN-CAN", checkDocument("0101", "0102")), false},
        {"remote tree", addBoard(remote, SYSTEM_REMOTE, 0, "ORVAN-CAN", checkDocument("0101", "0102")), false},
        {"local tree", addBoard(local, SYSTEM_LOCAL, 0, "ORVAN-CAN", checkDocument("0101", "0102")), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CFWUpdateProDialog dialog(nullptr);
        dialog.setData(model.get(), c.board);
        EXPECT_EQ(dialog.windowTitle(), "Firmware Update PRO");
        EXPECT_TRUE(field(dialog)->isReadOnly());
        EXPECT_FALSE(button(dialog, "m_Btn_Update")->isEnabled());
        prompts.files = {"/srv/firmware/can.rpd"};
        button(dialog, "m_Btn_Browse")->click();
        EXPECT_EQ(field(dialog)->text(), "/srv/firmware/can.rpd");
        EXPECT_EQ(button(dialog, "m_Btn_Update")->isEnabled(), c.updatable);
    }
    const Asked& browse = prompts.asked.back();
    EXPECT_EQ(browse.kind, "open");
    EXPECT_EQ(browse.title, "Select Firmware File");
    EXPECT_EQ(browse.folder.toStdString(), model->getApiConfigDirectory());
    EXPECT_EQ(browse.filter, "Firmware Files (*.*)");

    // Not a board: one empty row, Update stays off.
    CFWUpdateProDialog none(nullptr);
    none.setData(model.get(), &local);
    auto* status = none.findChild<QTableWidget*>("m_Tbl_Status");
    ASSERT_EQ(status->rowCount(), 1);
    EXPECT_EQ(status->item(0, FW_COL_BOARD)->text(), "");
    EXPECT_FALSE(button(none, "m_Btn_Update")->isEnabled());
}

TEST_F(FirmwareProDialog, AutoAndSelectFillTheField)
{
    EnclosureNode local(SYSTEM_LOCAL);
    SlotNode* withFile = addBoard(local, SYSTEM_LOCAL, 0, "ORVAN-CAN", checkDocument("0101", "0102", "can_0102.rpd"));
    SlotNode* noFile = addBoard(local, SYSTEM_LOCAL, 1, "ORVAN-CAN", checkDocument("0101", "0102", nullptr));
    std::vector<std::string> listed;
    model->getFirmwareListing(listed);
    ASSERT_FALSE(listed.empty()) << "the product listing names firmware files";

    CFWUpdateProDialog dialog(nullptr);
    dialog.setData(model.get(), withFile);
    button(dialog, "m_Btn_Auto")->click();
    EXPECT_EQ(field(dialog)->text(), "can_0102.rpd");
    EXPECT_TRUE(button(dialog, "m_Btn_Update")->isEnabled());

    // Select: OK takes the current row, Cancel empties the field.
    answerSelect([&] { button(dialog, "m_Btn_List")->click(); },
                 [](CFWSelectDialog& select) { select.findChild<QPushButton*>("m_Btn_OK")->click(); });
    EXPECT_EQ(field(dialog)->text().toStdString(), listed.front());
    answerSelect([&] { button(dialog, "m_Btn_List")->click(); },
                 [](CFWSelectDialog& select) { select.findChild<QPushButton*>("m_Btn_Cancel")->click(); });
    EXPECT_EQ(field(dialog)->text(), "");
    EXPECT_FALSE(button(dialog, "m_Btn_Update")->isEnabled());

    CFWUpdateProDialog other(nullptr);
    other.setData(model.get(), noFile);
    prompts.files = {"/srv/firmware/x.rpd"};
    button(other, "m_Btn_Browse")->click();
    ASSERT_TRUE(button(other, "m_Btn_Update")->isEnabled());
    button(other, "m_Btn_Auto")->click();
    EXPECT_EQ(field(other)->text(), "");
    EXPECT_FALSE(button(other, "m_Btn_Update")->isEnabled());
}

TEST_F(FirmwareProDialog, SelectDialogNeedsARow)
{
    CFWSelectDialog select(nullptr);
    EXPECT_EQ(select.windowTitle(), "Firmware Select");
    select.setFiles({});
    select.show();
    select.findChild<QPushButton*>("m_Btn_OK")->click();
    EXPECT_TRUE(select.isVisible()) << "OK on an empty list leaves it open";
    select.findChild<QPushButton*>("m_Btn_Cancel")->click();
    EXPECT_FALSE(select.isVisible());
    EXPECT_EQ(select.selectedFile(), "");

    select.setFiles({"a.rpd", "b.rpd"});
    auto* list = select.findChild<QListWidget*>("m_Lst_Files");
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(list->currentRow(), 0);
    list->setCurrentRow(1);
    select.show();
    select.findChild<QPushButton*>("m_Btn_OK")->click();
    EXPECT_EQ(select.selectedFile(), "b.rpd");
    EXPECT_FALSE(select.isVisible());

    // The close box gives no file.
    select.setFiles({"a.rpd"});
    select.show();
    select.close();
    EXPECT_EQ(select.selectedFile(), "");
}

TEST_F(FirmwareProDialog, UpdateSendsTheChosenFile)
{
    EnclosureNode local(SYSTEM_LOCAL);
    // The chosen file is older than what the board runs: sent all the same.
    SlotNode* board = addBoard(local, SYSTEM_LOCAL, 4, "ORVAN-CAN", checkDocument("0300", "0102"));
    const struct {
        const char* name;
        int answer;
        QStringList cells;  // Result, Info
        int code;
    } cases[] = {
        {"accepted", 0, {"OK", ""}, 3000},
        {"failed", 260009, {"Error!", "Error parsing firmware listing XML."}, 3002},
        {"failed again", -260006, {"Error!", "Selected firmware revision not found."}, 3002},
    };
    CFWUpdateProDialog dialog(nullptr);
    dialog.setData(model.get(), board);
    prompts.files = {"/srv/firmware/can_0100.rpd"};
    button(dialog, "m_Btn_Browse")->click();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        node->clearCalls();
        node->script("set BoardID4/Base FWUpdate", {c.answer, ""});
        ASSERT_TRUE(button(dialog, "m_Btn_Update")->isEnabled());
        button(dialog, "m_Btn_Update")->click();
        EXPECT_EQ(firmwareCalls(), Strings{"set BoardID4/Base FWUpdate = /srv/firmware/can_0100.rpd"});
        auto* status = dialog.findChild<QTableWidget*>("m_Tbl_Status");
        EXPECT_EQ(row(status, 0).mid(FW_COL_RESULT), c.cells);
        EXPECT_EQ(lastMessage(), CMiscUtils::getResultText(c.code));
        for (const char* name : {"m_Btn_Auto", "m_Btn_List", "m_Btn_Browse", "m_Btn_Update", "m_Btn_Close"})
            EXPECT_TRUE(button(dialog, name)->isEnabled()) << name;
    }
}

// "Auto" takes the file the listing names for an older board of the driver
// host; the library finds it beside itself and writes it, and the explorer
// started again shows the board on the listed revision.
TEST_F(FirmwareProDialog, AutoUpdatesAnOlderBoardOfTheHost)
{
    EnclosureNode* enclosure = firstEnclosure(model->localRoot());
    ASSERT_NE(enclosure, nullptr);
    SlotNode* dlv = boardSlots(*enclosure).at(2);
    ASSERT_EQ(dlv->number, 2);
    CFWUpdateProDialog dialog(nullptr);
    dialog.setData(model.get(), dlv);
    auto* status = dialog.findChild<QTableWidget*>("m_Tbl_Status");
    EXPECT_EQ(row(status, 0).mid(FW_COL_INSTALLED, 3), (QStringList{"0201", "0202", "Older"}));
    button(dialog, "m_Btn_Auto")->click();
    EXPECT_EQ(field(dialog)->text(), "ORVAN-5202-dLV-16_0202.rpd");
    button(dialog, "m_Btn_Update")->click();
    EXPECT_EQ(firmwareCalls(), Strings{"set BoardID2/Base FWUpdate = ORVAN-5202-dLV-16_0202.rpd"});
    EXPECT_EQ(row(status, 0).mid(FW_COL_RESULT), (QStringList{"OK", ""}));
    EXPECT_EQ(lastMessage(), CMiscUtils::getResultText(3000));

    restartModel();
    enclosure = firstEnclosure(model->localRoot());
    ASSERT_NE(enclosure, nullptr);
    EXPECT_EQ(boardSlots(*enclosure).at(2)->firmwareRevision, "0202");
    EXPECT_EQ(boardSlots(*enclosure).at(0)->firmwareRevision, "0110") << "the other older board is left as it was";
}

} // namespace
