// The "System Overview" dialog over the demo tree's board table and over
// made tables, its centring, and the screenshot of each service dialog.

#include "CBoardConfigDialog.h"
#include "CChannelModulesDialog.h"
#include "CCrossgradeDialog.h"
#include "CDialogSetEEPROM.h"
#include "CEnclosureDialog.h"
#include "CFWUpdateDialog.h"
#include "CFWUpdateProDialog.h"
#include "CNetActionsDialog.h"
#include "CRemoteSettingsDialog.h"
#include "CSelfTestDialog.h"
#include "DialogLogging.h"
#include "DialogSettings.h"
#include "DialogVersions.h"
#include "NodeNameDialog.h"
#include "MessageDialogs.h"
#include "ServiceFixture.h"
#include "SysViewDialog.h"

#include <QImage>
#include <QSet>
#include <QTableWidget>
#include <QTest>

#include <cstdlib>
#include <functional>

namespace {

using service_test::ServiceDialogTest;

QStringList headers(CSysViewDialog& dialog)
{
    auto* table = dialog.findChild<QTableWidget*>("m_Tbl_Report");
    QStringList labels;
    for (int c = 0; c < table->columnCount(); ++c)
        labels << table->horizontalHeaderItem(c)->text();
    return labels;
}

QTableWidget* tableOf(CSysViewDialog& dialog) { return dialog.findChild<QTableWidget*>("m_Tbl_Report"); }

class SystemOverview : public ServiceDialogTest {};

TEST_F(SystemOverview, ColumnsAndRowsOfEachView)
{
    startModel(false);
    const std::vector<BoardInfoRow>& rows = model->demoRoot().boardTable;
    ASSERT_EQ(rows.size(), 8u);

    const QStringList normal{"Board Name", "Base Serial", "Base Cal Date", "Con Serial"};
    const QStringList extended{"Board Name",      "Base SVN Rev",  "Base Version",  "Base Serial",   "Base Cal Date",
                               "Base Cal Temp",   "Base Test Date", "Base Test Temp", "Base Test Result",
                               "Con SVN Rev",     "Con Version",   "Con Serial",    "Con CalDate",   "Con Cal Temp",
                               "Con Test Date",   "Con Test Temp", "Con Test Result"};
    struct Case {
        bool extended;
        QStringList titles;
        int serialColumn;  // where the base serial stands
    };
    for (const Case& c : {Case{false, normal, 1}, Case{true, extended, 3}}) {
        SCOPED_TRACE(c.extended ? "extended" : "normal");
        CSysViewDialog dialog(nullptr);
        dialog.setData(&rows, c.extended);
        EXPECT_EQ(headers(dialog), c.titles);
        QTableWidget* table = tableOf(dialog);
        ASSERT_EQ(table->rowCount(), 7);
        for (int r = 0; r < 7; ++r) {
            const BoardInfoRow& board = rows[static_cast<size_t>(r) + 1];
            EXPECT_EQ(table->item(r, 0)->text().toStdString(), board.column(1));
            EXPECT_EQ(table->item(r, c.serialColumn)->text().toStdString(), board.column(7));
            EXPECT_FALSE(table->item(r, 0)->flags().testFlag(Qt::ItemIsEditable));
        }
    }
}

TEST_F(SystemOverview, MadeTables)
{
    // The caption row alone: headers, no rows.
    const std::vector<BoardInfoRow> titleOnly{BoardInfoRow::captions()};
    CSysViewDialog empty(nullptr);
    empty.setData(&titleOnly, false);
    EXPECT_EQ(headers(empty).size(), 4);
    EXPECT_EQ(tableOf(empty)->rowCount(), 0);

    // A board without a connector panel: its connector cells are empty.
    std::vector<BoardInfoRow> rows{BoardInfoRow::captions(), BoardInfoRow()};
    rows[1].column(1) = "ORVAN-CNT";
    rows[1].column(7) = "0x10000005";
    CSysViewDialog dialog(nullptr);
    dialog.setData(&rows, true);
    QTableWidget* table = tableOf(dialog);
    ASSERT_EQ(table->rowCount(), 1);
    EXPECT_EQ(table->item(0, 0)->text(), "ORVAN-CNT");
    for (int c = 9; c < 17; ++c)
        EXPECT_TRUE(table->item(0, c)->text().isEmpty()) << headers(dialog)[c].toStdString();

    EXPECT_EQ(dialog.windowTitle(), "System Overview");
    EXPECT_FALSE(dialog.windowFlags().testFlag(Qt::WindowContextHelpButtonHint));
}

TEST_F(SystemOverview, SetPosCentresOnTheParent)
{
    QWidget parent;
    parent.setGeometry(100, 50, 1000, 800);
    CSysViewDialog dialog(&parent);
    dialog.resize(200, 100);
    dialog.set_pos(10, 15);
    // left = 100 + (1000 - 15 - 200) / 2, top = 50 + (800 - 10 - 100) / 2
    EXPECT_EQ(dialog.pos(), QPoint(492, 395));
    EXPECT_EQ(dialog.size(), QSize(200, 100));
}

// More than one colour in the grabbed picture of a dialog.
int distinctColours(QWidget& widget)
{
    widget.show();
    QTest::qWait(50);
    const QImage image = widget.grab().toImage();
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2)
            colours.insert(image.pixel(x, y));
    if (const char* out = std::getenv("EXPLORER_SCREENSHOT_DIR"))
        image.save(QString(out) + "/" + widget.objectName() + ".png");
    return static_cast<int>(colours.size());
}

TEST_F(SystemOverview, EachServiceDialogDrawsItself)
{
    startModel(false);
    EnclosureNode* enclosure = firstEnclosure(model->demoRoot());
    ASSERT_NE(enclosure, nullptr);
    struct Row {
        const char* name;
        std::function<std::unique_ptr<QWidget>()> make;
    };
    const std::vector<Row> rows{
        {"self test",
         [&] {
             auto dialog = std::make_unique<CSelfTestDialog>(nullptr);
             dialog->setup(model.get(), enclosure, false);
             return std::unique_ptr<QWidget>(std::move(dialog));
         }},
        {"system overview",
         [&] {
             auto dialog = std::make_unique<CSysViewDialog>(nullptr);
             dialog->setData(&model->demoRoot().boardTable, true);
             return std::unique_ptr<QWidget>(std::move(dialog));
         }},
        {"firmware update",
         [&] {
             auto dialog = std::make_unique<CFWUpdateDialog>(nullptr);
             dialog->setData(model.get(), enclosure);
             return std::unique_ptr<QWidget>(std::move(dialog));
         }},
        {"firmware update pro",
         [&] {
             auto dialog = std::make_unique<CFWUpdateProDialog>(nullptr);
             dialog->setData(model.get(), boardSlots(*enclosure).front());
             return std::unique_ptr<QWidget>(std::move(dialog));
         }},
        {"firmware select",
         [&] {
             auto dialog = std::make_unique<CFWSelectDialog>(nullptr);
             std::vector<std::string> files;
             model->getFirmwareListing(files);
             dialog->setFiles(files);
             return std::unique_ptr<QWidget>(std::move(dialog));
         }},
        {"base eeprom configuration",
         [&] {
             auto dialog = std::make_unique<CDialogSetEEPROM>(nullptr);
             dialog->init(model.get(), boardSlots(*enclosure).front(), 0);
             return std::unique_ptr<QWidget>(std::move(dialog));
         }},
        {"simple cross grade",
         [&] {
             auto dialog = std::make_unique<CCrossgradeSimpleDialog>(nullptr);
             dialog->setData(model.get(), 0);
             return std::unique_ptr<QWidget>(std::move(dialog));
         }},
        {"cross grade",
         [&] {
             auto dialog = std::make_unique<CCrossgradeDialog>(nullptr);
             dialog->setData(model.get(), 0);
             return std::unique_ptr<QWidget>(std::move(dialog));
         }},
        {"board configuration",
         [&] {
             auto dialog = std::make_unique<CBoardConfigDialog>(nullptr);
             dialog->init(model.get(), boardSlots(*enclosure).front());
             return std::unique_ptr<QWidget>(std::move(dialog));
         }},
        {"enclosure data",
         [&] {
             auto dialog = std::make_unique<CEnclosureDialog>(nullptr);
             dialog->setData(model.get(), enclosure);
             return std::unique_ptr<QWidget>(std::move(dialog));
         }},
        {"channel modules",
         [&] {
             auto dialog = std::make_unique<CChannelModulesDialog>(nullptr);
             return std::unique_ptr<QWidget>(std::move(dialog));
         }},
        {"eeprom restore message",
         [&] {
             return std::unique_ptr<QWidget>(std::make_unique<CNotifyDialog>(
                 "EEPROM Restore", "Restore finished.\nRestart Application to enable changes!", nullptr));
         }},
        {"remote settings",
         [&] {
             auto dialog = std::make_unique<CRemoteSettingsDialog>(nullptr);
             dialog->init(model.get(), nullptr);
             return std::unique_ptr<QWidget>(std::move(dialog));
         }},
        {"node options", [] { return std::unique_ptr<QWidget>(std::make_unique<CNetActionsDialog>(nullptr)); }},
        {"node name",
         [] {
             auto dialog = std::make_unique<NodeNameDialog>(nullptr);
             dialog->setName("Rack-A");
             return std::unique_ptr<QWidget>(std::move(dialog));
         }},
        {"net settings",
         [] {
             static DefaultNetworkInterfacesDataSource source;
             return std::unique_ptr<QWidget>(std::make_unique<DialogSettings>(&source, true));
         }},
        {"logging",
         [&] {
             auto dialog = std::make_unique<DialogLogging>(nullptr);
             const ApiLoggerSettings& handler = *model->getApiLoggerSettings();
             dialog->loadSettings(handler, {handler.cmdLogFile, handler.logLevel, handler.logType, handler.logAppend});
             return std::unique_ptr<QWidget>(std::move(dialog));
         }},
        {"versions",
         [&] {
             auto dialog = std::make_unique<DialogVersions>(nullptr);
             std::vector<VersionEntry> versions{{"VANT2Explorer", "VANT2Explorer", v2e::SystemModel::kOwnVersion, ""}};
             model->appendVersions(versions);
             dialog->setVersions(versions);
             return std::unique_ptr<QWidget>(std::move(dialog));
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::unique_ptr<QWidget> widget = row.make();
        EXPECT_GT(distinctColours(*widget), 1);
    }
}

} // namespace
