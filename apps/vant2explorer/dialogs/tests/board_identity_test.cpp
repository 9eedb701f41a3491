// The dialogs that change a board's identity: the base EEPROM configuration
// (serial field, model list, store and erase) and the two cross-grade
// dialogs, on the driver host's boards with scripted answers where the
// device API cannot give them.

#include "CCrossgradeDialog.h"
#include "CDialogSetEEPROM.h"
#include "CHwTools.h"
#include "ServiceFixture.h"

#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <pugixml.hpp>

namespace {

using service_test::Asked;
using service_test::RecordingNode;
using service_test::ServiceDialogTest;
using Strings = std::vector<std::string>;

class BoardIdentity : public ServiceDialogTest {
protected:
    // The model on the driver host, with answers scripted before it starts.
    void startScripted(const std::vector<std::pair<std::string, RecordingNode::Answer>>& answers)
    {
        folder = std::make_unique<orvand::test::TempFolder>();
        host = std::make_unique<orvand::test::HostProcess>(*folder, orvand::test::DemoTopology());
        ASSERT_TRUE(host->Started()) << host->Log();
        SetEnv("ORVAN_DEVICE_DIR", host->Dir().c_str());
        node = std::make_shared<RecordingNode>();
        for (const auto& [key, answer] : answers)
            node->script(key, answer);
        model = std::make_unique<v2e::SystemModel>(false, node);
        ASSERT_EQ(model->initLocalSystem(), 0);
        node->clearCalls();
    }
    SlotNode* board(int number)
    {
        EnclosureNode* enclosure = firstEnclosure(model->localRoot());
        if (!enclosure)
            return nullptr;
        for (SlotNode* slot : boardSlots(*enclosure))
            if (slot->number == number)
                return slot;
        return nullptr;
    }
    static QPushButton* button(QWidget& dialog, const char* name) { return dialog.findChild<QPushButton*>(name); }
    static QStringList models(CDialogSetEEPROM& dialog)
    {
        auto* combo = dialog.findChild<QComboBox*>("cmb_Models");
        QStringList texts;
        for (int i = 0; i < combo->count(); ++i)
            texts << combo->itemText(i);
        return texts;
    }
    std::string baseEepromSerial(int number)
    {
        std::string text;
        EXPECT_EQ(model->wrapper().getBoardStruct(static_cast<uint32_t>(number), std::nullopt, "baseeeprom", text), 0);
        pugi::xml_document document;
        EXPECT_TRUE(document.load_string(text.c_str()));
        return document.document_element().child("BoardInfo").child_value("SerialNumber");
    }
};

TEST_F(BoardIdentity, GetBoardTypeIdReadsTheIdentityRegister)
{
    startModel(true);
    uint32_t id = 0;
    ASSERT_EQ(model->getBoardTypeId(0, id), 0);
    EXPECT_EQ(node->calls(), Strings{"geti32 0 1282"});
    // Board 0 of the demo topology is the 3120-LV board (slot 3).
    EXPECT_EQ(id, 0x02000001u);
    node->script("geti32 1 1282", {7, "0"});
    id = 5;
    EXPECT_EQ(model->getBoardTypeId(1, id), 7);
    EXPECT_EQ(id, 5u) << "a failed read leaves the value";
}

TEST_F(BoardIdentity, SerialFieldTakesUpperCaseHexOnly)
{
    startModel(true);
    CDialogSetEEPROM dialog(nullptr);
    dialog.init(model.get(), board(0), 0);
    auto* serial = dialog.findChild<QPlainTextEdit*>("edSerial");
    const struct {
        const char* typed;
        const char* shown;
    } cases[] = {
        {"12", "12"},
        {"a", "12"},            // lower case undone
        {"3G", "123"},          // an invalid character undoes only itself
        {"456789AB", "12345678"},  // cut back to eight
    };
    serial->clear();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        serial->moveCursor(QTextCursor::End);
        QTest::keyClicks(serial, c.typed);
        EXPECT_EQ(serial->toPlainText(), c.shown);
    }
    serial->setPlainText("00abcdef");
    EXPECT_EQ(serial->toPlainText(), "12345678");
    serial->setPlainText("");
    EXPECT_EQ(serial->toPlainText(), "") << "empty is valid";
}

TEST_F(BoardIdentity, ModelListFollowsTheBoardType)
{
    startScripted({});
    const std::vector<v2e::BaseEepromEntry>& listing = model->getBaseEepromListing();
    ASSERT_GT(listing.size(), 2u);
    std::string currentName, currentModel, currentVersion, serial;
    bool fromEeprom = false;
    ASSERT_EQ(model->getBaseEepromInfo(0, currentName, currentModel, currentVersion, serial, fromEeprom), 0);

    const struct {
        const char* name;
        const char* typeId;  // the scripted register, or none for the board's own
        std::function<bool(const std::string&)> listed;
    } cases[] = {
        {"CAN board", "51803145" /* 0x03167409 */,
         [](const std::string& n) { return n.find("-CAN") != std::string::npos; }},
        {"type outside the table", "305419896" /* 0x12345678 */, [](const std::string&) { return true; }},
        {"the board's own type (3120-LV)", nullptr,
         [](const std::string& n) { return n.find("-LV") != std::string::npos; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.typeId)
            node->script("geti32 0 1282", {0, c.typeId});
        else
            node->script("geti32 0 1282", {0, std::to_string(0x02000001)});
        CDialogSetEEPROM dialog(nullptr);
        dialog.init(model.get(), board(0), 0);
        QStringList expected;
        int current = -1;
        for (const v2e::BaseEepromEntry& entry : listing)
            if (c.listed(entry.name)) {
                if (current < 0 && entry.name == currentName && entry.baseModel == currentModel &&
                    entry.baseVersion == currentVersion)
                    current = static_cast<int>(expected.size());
                expected << QString::fromStdString(entry.name).leftJustified(26) + "Model:" +
                                QString::fromStdString(entry.baseModel) + "          Revision:" +
                                QString::fromStdString(entry.baseVersion);
            }
        ASSERT_FALSE(expected.isEmpty());
        EXPECT_EQ(models(dialog), expected);
        // The board's own identity is preselected when listed, else the first.
        EXPECT_EQ(dialog.findChild<QComboBox*>("cmb_Models")->currentIndex(), std::max(current, 0));
        EXPECT_TRUE(button(dialog, "m_Btn_Store")->isEnabled());
    }
}

TEST_F(BoardIdentity, LongNamesAndTheStoredModel)
{
    // A listing of two entries, one with a name of 26 characters.
    const std::string listing =
        "<Entries><Entry BaseModel='0200AAAA' Name='ORVAN-3120-LV-LONGNAME-XY1' BaseVersion='07'/>"
        "<Entry BaseModel='02000001' Name='ORVAN-3120-LV-6' BaseVersion='01'/></Entries>";
    startScripted({{"get BoardListing/BaseEEPROM entries", {0, listing}}});
    CDialogSetEEPROM dialog(nullptr);
    dialog.init(model.get(), board(0), 0);
    ASSERT_EQ(models(dialog), (QStringList{"ORVAN-3120-LV-LONGNAME-XY1Model:0200AAAA          Revision:07",
                                           "ORVAN-3120-LV-6           Model:02000001          Revision:01"}));
    dialog.findChild<QComboBox*>("cmb_Models")->setCurrentIndex(0);
    node->script("get BoardListing/baseeeprom default/<BaseEEPROM  BaseModel='0200AAAA' BaseVersion='07'/>",
                 {4711, ""});
    button(dialog, "m_Btn_Store")->click();
    EXPECT_EQ(dialog.resultCode(), 4711);
    EXPECT_EQ(node->callsStartingWith("get BoardListing/baseeeprom"),
              Strings{"get BoardListing/baseeeprom default/<BaseEEPROM  BaseModel='0200AAAA' BaseVersion='07'/>"});
}

TEST_F(BoardIdentity, StoreEraseCancelAndClose)
{
    startModel(true);
    const auto openDialog = [&](CDialogSetEEPROM& dialog) {
        dialog.init(model.get(), board(0), 0);
        dialog.show();
    };
    {
        // Store writes the model's default document with the typed serial.
        CDialogSetEEPROM dialog(nullptr);
        openDialog(dialog);
        auto* serial = dialog.findChild<QPlainTextEdit*>("edSerial");
        serial->setPlainText("00ABCDEF");
        button(dialog, "m_Btn_Store")->click();
        EXPECT_EQ(dialog.resultCode(), 0);
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(baseEepromSerial(0), "00ABCDEF");
        EXPECT_EQ(node->callsStartingWith("i32 0 1025"), Strings{"i32 0 1025"});
    }
    {
        // An empty serial is stored empty.
        CDialogSetEEPROM dialog(nullptr);
        openDialog(dialog);
        dialog.findChild<QPlainTextEdit*>("edSerial")->setPlainText("");
        button(dialog, "m_Btn_Store")->click();
        EXPECT_EQ(dialog.resultCode(), 0);
        EXPECT_EQ(baseEepromSerial(0), "");
    }
    {
        CDialogSetEEPROM dialog(nullptr);
        openDialog(dialog);
        node->clearCalls();
        button(dialog, "m_Btn_Erase")->click();
        EXPECT_EQ(dialog.resultCode(), 0);
        EXPECT_EQ(node->callsStartingWith("i32"), Strings{"i32 0 1044"});
    }
    {
        CDialogSetEEPROM dialog(nullptr);
        openDialog(dialog);
        button(dialog, "m_Btn_Cancel")->click();
        EXPECT_EQ(dialog.resultCode(), 1);
    }
    {
        CDialogSetEEPROM dialog(nullptr);
        openDialog(dialog);
        dialog.close();
        EXPECT_EQ(dialog.resultCode(), 1);
    }
}

TEST_F(BoardIdentity, UnreadableIdentityLeavesOnlyCancel)
{
    startModel(true);
    const struct {
        const char* name;
        const char* key;
    } cases[] = {{"base EEPROM", "get BoardID0 BaseEEPROM"}, {"type register", "geti32 0 1282"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        node->script(c.key, {5, ""});
        CDialogSetEEPROM dialog(nullptr);
        dialog.init(model.get(), board(0), 0);
        EXPECT_FALSE(button(dialog, "m_Btn_Store")->isEnabled());
        EXPECT_FALSE(button(dialog, "m_Btn_Erase")->isEnabled());
        EXPECT_TRUE(models(dialog).isEmpty());
        button(dialog, "m_Btn_Cancel")->click();
        EXPECT_EQ(dialog.resultCode(), 1);
        node->script(c.key, {0, c.key[0] == 'g' && c.key[3] == 'i' ? "33554433" : ""});
    }
}

TEST_F(BoardIdentity, DataSourceLine)
{
    startModel(true);
    const struct {
        const char* source;
        const char* text;
        const char* colour;
    } cases[] = {{"e2prom", "Info: Data source is EEPROM", "green"}, {"File", "Info: Data source is NOT EEPROM", "red"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        node->script("get BoardID0 BaseEEPROM",
                     {0, std::string("<BaseEEPROM Name='ORVAN-3120-LV-6'><Source>") + c.source +
                             "</Source><BoardInfo><BaseModel>02000001</BaseModel><BaseVersion>01</BaseVersion>"
                             "<SerialNumber>0042</SerialNumber></BoardInfo></BaseEEPROM>"});
        CDialogSetEEPROM dialog(nullptr);
        dialog.init(model.get(), board(0), 0);
        auto* info = dialog.findChild<QLabel*>("label_Info");
        EXPECT_EQ(info->text(), c.text);
        EXPECT_TRUE(info->styleSheet().contains(c.colour));
        EXPECT_EQ(dialog.findChild<QPlainTextEdit*>("edSerial")->toPlainText(), "0042");
    }
}

// --- Cross grade ---------------------------------------------------------

TEST_F(BoardIdentity, CrossGradeAnswers)
{
    startModel(true);
    const struct {
        const char* name;
        std::optional<int> rebase;  // scripted answer; none for the library's
        int open;                   // answer to the board open
        QString message;
        bool staysOpen;
        Strings boardCalls;
    } cases[] = {
        // First, before any answer of "rebase" is scripted.
        {"the library", std::nullopt, 0, "Unknown error encountered!\r\nError code 1.", true,
         {"i32 0 1", "set BoardID0 rebase = 03187409", "i32 0 2"}},
        {"done", 0, 0, CMiscUtils::getResultText(4001), false, {"i32 0 1", "set BoardID0 rebase = 03187409", "i32 0 2"}},
        {"no base data", 220001, 0, CMiscUtils::getResultText(4003), true,
         {"i32 0 1", "set BoardID0 rebase = 03187409", "i32 0 2"}},
        {"was open", 0, 260, CMiscUtils::getResultText(4001), false, {"i32 0 1", "set BoardID0 rebase = 03187409"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingNode::Answer open{c.open, ""};
        node->script("i32 0 1", open);
        node->script("i32 0 2", {0, ""});
        if (c.rebase)
            node->script("set BoardID0 rebase", {*c.rebase, ""});
        node->clearCalls();
        CCrossgradeSimpleDialog dialog(nullptr);
        dialog.setData(model.get(), 0);
        dialog.show();
        EXPECT_EQ(dialog.windowTitle(), "Board Cross Grade");
        button(dialog, "m_Btn_OK")->click();
        EXPECT_EQ(lastMessage(), c.message);
        EXPECT_EQ(dialog.isVisible(), c.staysOpen);
        EXPECT_EQ(node->calls(), c.boardCalls);
    }
}

TEST_F(BoardIdentity, FullCrossGradeDialog)
{
    startModel(true);
    const std::vector<v2e::BaseEepromEntry>& listing = model->getBaseEepromListing();
    ASSERT_GT(listing.size(), 1u);
    node->script("set BoardID0 rebase", {0, ""});
    CCrossgradeDialog dialog(nullptr);
    dialog.setData(model.get(), 0);
    dialog.show();
    auto* table = dialog.findChild<QTableWidget*>("m_Tbl_Targets");
    ASSERT_EQ(table->rowCount(), static_cast<int>(listing.size()));
    for (int r = 0; r < table->rowCount(); ++r) {
        EXPECT_EQ(table->item(r, 0)->text().toStdString(), listing[static_cast<size_t>(r)].name);
        EXPECT_EQ(table->item(r, 0)->data(Qt::UserRole).toString().toStdString(),
                  listing[static_cast<size_t>(r)].baseModel);
    }
    EXPECT_EQ(table->currentRow(), 0);
    EXPECT_EQ(table->horizontalHeaderItem(0)->text(), "Model Name");
    table->setCurrentCell(1, 0);
    button(dialog, "m_Btn_Go")->click();
    button(dialog, "m_Btn_Go")->click();
    const std::string call = "set BoardID0 rebase = " + listing[1].baseModel;
    EXPECT_EQ(node->callsStartingWith("set BoardID0 rebase"), (Strings{call, call}));
    EXPECT_EQ(lastMessage(), CMiscUtils::getResultText(4001));
    EXPECT_TRUE(dialog.isVisible()) << "the full dialog stays open";
}

TEST_F(BoardIdentity, FullCrossGradeWithAnEmptyListing)
{
    startScripted({{"get BoardListing/BaseEEPROM entries", {5, ""}}});
    ASSERT_TRUE(model->getBaseEepromListing().empty());
    CCrossgradeDialog dialog(nullptr);
    dialog.setData(model.get(), 0);
    EXPECT_EQ(dialog.findChild<QTableWidget*>("m_Tbl_Targets")->rowCount(), 0);
    button(dialog, "m_Btn_Go")->click();
    EXPECT_EQ(node->calls(), Strings{});
    EXPECT_TRUE(prompts.asked.empty());
}

TEST_F(BoardIdentity, CrossGradeEntryChoosesTheDialog)
{
    startModel(true);
    SlotNode* slot = board(0);
    ASSERT_NE(slot, nullptr);
    CHwTools tools;
    const auto runWithAnswer = [&](const std::function<void()>& open) {
        // The opened dialog is answered by closing it.
        QString shown;
        QTimer::singleShot(0, [&shown] {
            if (QWidget* modal = QApplication::activeModalWidget()) {
                shown = modal->metaObject()->className();
                modal->close();
            }
        });
        open();
        return shown;
    };
    const struct {
        const char* name;
        const char* baseModel;
        bool shift;
        QString dialog;  // the class opened, or "" for none
        QString message;
    } cases[] = {
        {"base model 03157409", "03157409", false, "CCrossgradeSimpleDialog", ""},
        {"another base model", "03187409", false, "", CMiscUtils::getResultText(4002)},
        {"Shift held", "03187409", true, "CCrossgradeDialog", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        slot->baseModel = c.baseModel;
        prompts.shift = c.shift;
        prompts.asked.clear();
        EXPECT_EQ(runWithAnswer([&] { tools.showCrossgradeDialog(nullptr, slot, model.get()); }), c.dialog);
        EXPECT_EQ(prompts.asked.empty() ? QString() : prompts.asked.back().folder, c.message);
    }
    prompts.asked.clear();
    tools.showCrossgradeDialog(nullptr, nullptr, model.get());
    ASSERT_EQ(prompts.asked.size(), 1u);
    EXPECT_EQ(prompts.asked[0].title, "Board Cross Grade");
    EXPECT_EQ(prompts.asked[0].folder, "Invalid item selected!");
    prompts.asked.clear();
    EXPECT_EQ(tools.showEEPROMConfigDialog(nullptr, nullptr, model.get()), 4002);
    EXPECT_EQ(prompts.asked[0].title, "EEPROM Config");
}

} // namespace
