// The main window's reports over the built device API with the demo
// configuration: the system report file, the report package (its archive,
// its messages and its temporary file), the logging configuration, Net
// Settings, the about box, the software versions and the exit.

#include "MainWindow.h"

#include "DialogSettings.h"
#include "ServiceFixture.h"
#include "SystemModel.h"
#include "fake_net_client.h"
#include "menu_probe.h"
#include "started_window.h"
#include "ui_MainWindow.h"
#include "window_scratch.h"

#include <sstream>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QTreeView>

#include <gtest/gtest.h>
#include <zip.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The entries of a ZIP archive with their contents; "<unreadable>" for an
// archive that does not open.
std::map<std::string, std::string> archiveEntries(const fs::path& path)
{
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &error);
    if (!archive)
        return {{"<unreadable>", std::to_string(error)}};
    std::map<std::string, std::string> entries;
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t stat;
        zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &stat);
        std::string content(stat.size, '\0');
        zip_file_t* file = zip_fopen_index(archive, static_cast<zip_uint64_t>(i), 0);
        if (file) {
            zip_fread(file, content.data(), stat.size);
            zip_fclose(file);
        }
        entries[stat.name] = content;
    }
    zip_close(archive);
    return entries;
}

// Files named like "zzzz-zzzz-zzzz-zzzz": the temporary packages.
std::vector<std::string> temporaryPackages(const fs::path& folder)
{
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.size() == 19 && name[4] == '-' && name[9] == '-' && name[14] == '-')
            found.push_back(name);
    }
    return found;
}

void write(const fs::path& path, const std::string& content)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
}

TEST(ReportPackageWorker, ArchivesEveryRegularFileUnderItsRelativeName)
{
    const fs::path base = fs::temp_directory_path() / ("package-" + std::to_string(::getpid()));
    fs::remove_all(base);
    struct Case {
        const char* what;
        std::map<std::string, std::string> files;  // relative name → content
        int result;
        std::map<std::string, std::string> archived;
    };
    const std::string binary("\x00\x01\xff\x7f", 4);
    const Case cases[] = {
        {"sub-folders",
         {{"vtpxi_api_config.xml", "<Config/>"}, {"logs/a/api.log", "line\n"}, {"data.bin", binary}},
         0,
         {{"vtpxi_api_config.xml", "<Config/>"}, {"logs/a/api.log", "line\n"}, {"data.bin", binary}}},
        {"lock files left out", {{"lock_file", "x"}, {"lock_file.d/inner.txt", "y"}, {"kept.txt", "z"}}, 0,
         {{"kept.txt", "z"}}},
        {"only a lock file", {{"lock_file", "x"}}, 0, {}},
        {"empty folder", {}, 9, {}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path root = base / std::to_string(++n);
        fs::create_directories(root);
        for (const auto& [name, content] : c.files)
            write(root / name, content);
        int result = -1;
        std::string temp;
        bool walkError = true;
        MainWindow::buildReportPackage(root.string(), nullptr, &result, &temp, &walkError);
        EXPECT_EQ(result, c.result);
        EXPECT_FALSE(walkError);
        if (c.result == 0) {
            EXPECT_EQ(archiveEntries(temp), c.archived);
            // Built where no other user reaches it.
            struct stat folder {};
            ASSERT_EQ(::stat(fs::path(temp).parent_path().c_str(), &folder), 0);
            EXPECT_EQ(folder.st_mode & 07777, 0700u);
            EXPECT_EQ(folder.st_uid, ::geteuid());
            if (::geteuid() == 0) {
                const std::string other = "setpriv --reuid=65534 --regid=65534 --clear-groups cat '" + temp +
                                          "' >/dev/null 2>&1";
                EXPECT_NE(std::system(other.c_str()), 0) << "another user read " << temp;
            }
        } else {
            EXPECT_FALSE(fs::exists(temp));
        }
        MainWindow::removeReportPackage(temp);
        if (!temp.empty())
            EXPECT_FALSE(fs::exists(fs::path(temp).parent_path()));
    }

    // A FIFO and a link out of the folder are not followed.
    const fs::path root = base / "special";
    write(root / "plain.txt", "p");
    ASSERT_EQ(::mkfifo((root / "pipe").c_str(), 0600), 0);
    write(base / "outside" / "secret.txt", "s");
    fs::create_directory_symlink(base / "outside", root / "link");
    std::vector<std::string> files;
    EXPECT_TRUE(MainWindow::collectPackageFiles(root.string(), files));
    EXPECT_EQ(files, std::vector<std::string>{"plain.txt"});
    fs::remove_all(base);
}

class Reports : public WindowScratchTest {
protected:
    void SetUp() override
    {
        WindowScratchTest::SetUp();
        UseDemoSystem(VTPXI_API_LIBRARY, ORVAN_DEMO_CONFIG);
        window = StartWindow(FakeNetClient::factory(clients));
        ASSERT_NE(window, nullptr);
        CUserPrompts::install(&prompts);
        ui = window->form();
        configFolder = window->systemModel()->getApiConfigDirectory();
    }
    void TearDown() override
    {
        CUserPrompts::install(nullptr);
        window.reset();
        WindowScratchTest::TearDown();
    }

    std::vector<std::string> messages() const
    {
        std::vector<std::string> texts;
        for (const service_test::Asked& asked : prompts.asked)
            if (asked.kind == "message")
                texts.push_back(asked.title.toStdString() + ": " + asked.folder.toStdString());
        return texts;
    }

    FakeClientLog clients;
    std::unique_ptr<MainWindow> window;
    const Ui_MainWindow* ui = nullptr;
    service_test::RecordingPrompts prompts;
    fs::path configFolder;
};

TEST_F(Reports, SystemReportOfTheDemoRootInBothLayouts)
{
    RootNode* demo = window->systemModel()->getDemoSystemRoot();
    const fs::path shortFile = root / "short.txt";
    const fs::path fullFile = root / "full.txt";
    prompts.files = {QString::fromStdString(shortFile.string()), QString::fromStdString(fullFile.string())};
    window->saveSystemReportToFile(demo);
    prompts.shift = true;
    window->saveSystemReportToFile(demo);
    ASSERT_EQ(prompts.asked.size(), 2u);
    EXPECT_EQ(prompts.asked[0].title, "Select File to Save");
    EXPECT_EQ(prompts.asked[0].filter, "Config Files (*.txt)");
    EXPECT_EQ(prompts.asked[0].folder.toStdString(), configFolder.string());

    std::ostringstream shortLayout, fullLayout;
    window->systemModel()->writeSystemReport(shortLayout, SYSTEM_DEMO, false);
    window->systemModel()->writeSystemReport(fullLayout, SYSTEM_DEMO, true);
    const std::string shortExpected = shortLayout.str();
    const std::string fullExpected = fullLayout.str();
    EXPECT_EQ(ReadFile(shortFile), shortExpected);
    EXPECT_EQ(ReadFile(fullFile), fullExpected);
    // The caption line and one line per demo board.
    EXPECT_EQ(std::count(shortExpected.begin(), shortExpected.end(), '\n'), 8);
    EXPECT_NE(shortExpected, fullExpected);
}

TEST_F(Reports, ThePackageOfTheConfigurationFolderGoesToTheChosenName)
{
    write(configFolder / "logs" / "session.log", "started\n");
    write(configFolder / "lock_file", "held");
    const fs::path target = root / "report.zip";
    write(target, "an older package");
    prompts.files = {QString::fromStdString(target.string())};
    window->hdl_ButtonClicked_Collect();

    ASSERT_EQ(prompts.asked.size(), 1u);
    EXPECT_EQ(prompts.asked[0].kind, "save");
    EXPECT_EQ(prompts.asked[0].filter, "Package Files (*.zip)");
    EXPECT_TRUE(messages().empty());
    const std::map<std::string, std::string> entries = archiveEntries(target);
    EXPECT_EQ(entries.at("logs/session.log"), "started\n");
    EXPECT_EQ(entries.at("vtpxi_api_config.xml"), ReadFile(configFolder / "vtpxi_api_config.xml"));
    EXPECT_EQ(entries.count("lock_file"), 0u);
    EXPECT_TRUE(temporaryPackages(fs::temp_directory_path()).empty());
}

TEST_F(Reports, PackageFailuresLeaveNoTemporaryFileAndNoChangedFile)
{
    // A target that cannot be removed: a folder with a file in it.
    const fs::path target = root / "held.zip";
    write(target / "inside.txt", "kept");
    prompts.files = {QString::fromStdString(target.string())};
    window->hdl_ButtonClicked_Collect();
    EXPECT_EQ(messages(), (std::vector<std::string>{"System: Error!\nCannot remove existing package file!\nPlease "
                                                    "close all other applications and try again."}));
    EXPECT_EQ(ReadFile(target / "inside.txt"), "kept");
    EXPECT_TRUE(temporaryPackages(fs::temp_directory_path()).empty());

    // The save dialog cancelled.
    prompts.asked.clear();
    window->hdl_ButtonClicked_Collect();
    EXPECT_EQ(prompts.asked.size(), 1u);
    EXPECT_TRUE(temporaryPackages(fs::temp_directory_path()).empty());

    // Nothing to collect: the warning, and no save dialog.
    for (const auto& entry : fs::directory_iterator(configFolder))
        fs::remove_all(entry.path());
    prompts.asked.clear();
    window->hdl_ButtonClicked_Collect();
    EXPECT_EQ(messages(), (std::vector<std::string>{"System: Warning!\r\nNo files to collect for report package!"}));
    EXPECT_EQ(prompts.asked.size(), 1u);
}

TEST_F(Reports, AboutAndSoftwareVersionsNameTheExplorerAndTheDeviceApi)
{
    const std::vector<v2e::VersionInfo> rows = window->softwareVersionRows();
    ASSERT_GE(rows.size(), 2u);
    EXPECT_EQ(rows[0].description, "VANT2Explorer");
    EXPECT_EQ(rows[0].fileName, "VANT2Explorer");
    EXPECT_EQ(rows[0].version, "2.5.48441.00");
    EXPECT_EQ(rows[0].comment.find('\n'), std::string::npos);
    std::vector<v2e::VersionInfo> model;
    window->systemModel()->appendVersions(model);
    ASSERT_EQ(rows.size(), model.size() + 1);
    EXPECT_EQ(rows[1].description, model[0].description);

    std::string title, text;
    ModalProbe about([&](QDialog& dialog) {
        if (auto* box = qobject_cast<QMessageBox*>(&dialog))
            text = box->text().toStdString();
    });
    window->hdl_HelpAbout();
    EXPECT_EQ(about.titles, (std::vector<std::string>{"About Vant2Explorer ..."}));
    EXPECT_NE(text.find("<h2>VANT2Explorer V2.5.48441.00</h2>"), std::string::npos) << text;
    EXPECT_NE(text.find("<p>Using ORVAN API V" + model[0].version), std::string::npos) << text;
}

TEST_F(Reports, SoftwareVersionsListTheExplorerFirstThenTheDeviceApi)
{
    std::vector<std::string> cells;
    ModalProbe dialogs([&](QDialog& dialog) {
        const auto* table = dialog.findChild<QTableWidget*>("m_Table_VersionList");
        if (!table)
            return;
        for (int row = 0; row < table->rowCount(); ++row)
            cells.push_back(table->item(row, 0)->text().toStdString() + " | " +
                            table->item(row, 1)->text().toStdString());
    });
    ui->action_Versions->trigger();
    EXPECT_EQ(dialogs.titles, (std::vector<std::string>{"Software Versions"}));
    const std::vector<v2e::VersionInfo> rows = window->softwareVersionRows();
    ASSERT_EQ(cells.size(), rows.size());
    EXPECT_EQ(cells[0], "VANT2Explorer   (VANT2Explorer) | 2.5.48441.00");
    EXPECT_EQ(cells[1], rows[1].description + "   (" + rows[1].fileName + ") | " + rows[1].version);
}

TEST_F(Reports, LoggingKeepsTheChosenValuesPendingUntilTheConfigurationIsSaved)
{
    const ApiLoggerSettings handler = *window->systemModel()->getApiLoggerSettings();
    ASSERT_GE(handler.logLevels.size(), 2u);
    ASSERT_FALSE(window->hasUnsavedLoggerSettings());
    const std::string configBefore = ReadFile(window->systemModel()->apiConfigPath());

    // Each row: the file name typed, whether "Collect data" is pressed, and
    // the file name kept.
    struct Case {
        const char* typed;
        bool collect;
        const char* kept;
    };
    const Case cases[] = {
        {"trace", false, "trace.log"},
        {"session.txt", true, "session.txt"},
    };
    for (const Case& one : cases) {
        prompts.asked.clear();
        std::string chosenLevel;
        ModalProbe dialogs([&](QDialog& dialog) {
            auto* name = dialog.findChild<QLineEdit*>("m_Line_LoggingFileName");
            auto* level = dialog.findChild<QComboBox*>("m_Combo_LoggingLevel");
            if (!name || !level)
                return;
            name->setText(one.typed);
            level->setCurrentIndex(level->count() - 1);
            chosenLevel = level->currentText().toStdString();
            if (one.collect)
                dialog.findChild<QPushButton*>("m_Butt_Collect")->click();
        });
        ui->action_Logging->trigger();
        EXPECT_EQ(dialogs.titles.size(), 1u) << one.typed;
        EXPECT_EQ(window->pendingLoggerSettings().cmdLogFile, one.kept);
        EXPECT_EQ(window->pendingLoggerSettings().logLevel, chosenLevel);
        EXPECT_EQ(window->pendingLoggerSettings().logLevel, handler.logLevels.back());
        // "Collect data" asks for the package's file name (cancelled here).
        EXPECT_EQ(prompts.asked.size(), one.collect ? 1u : 0u) << one.typed;
    }
    EXPECT_TRUE(window->hasUnsavedLoggerSettings());
    EXPECT_EQ(window->systemModel()->getApiLoggerSettings()->cmdLogFile, handler.cmdLogFile);
    EXPECT_EQ(ReadFile(window->systemModel()->apiConfigPath()), configBefore);
}

TEST_F(Reports, NetSettingsOfferTheManualEntryWithShiftAndOnceItIsInUse)
{
    std::vector<std::vector<std::string>> offered;
    ModalProbe dialogs([&](QDialog& dialog) {
        auto* settings = qobject_cast<DialogSettings*>(&dialog);
        if (!settings)
            return;
        std::vector<std::string> names;
        for (const InterfaceChoice& choice : settings->interfaceChoices())
            names.push_back(choice.text.toStdString());
        offered.push_back(names);
        dialog.accept();
    });
    const auto hasManual = [](const std::vector<std::string>& names) {
        return std::find(names.begin(), names.end(), "Manual Configuration") != names.end();
    };
    window->hdl_HardwareSettings();
    EXPECT_FALSE(window->isManualInterfaceChosen());
    // An address of no adapter: with Shift the manual entry holds it.
    window->setNetIfSettings(NetIfSettings{0, 0, "10.9.9.9", "255.0.0.0", "Manual Configuration"});
    prompts.shift = true;
    const size_t clientsBefore = clients.configs.size();
    window->hdl_HardwareSettings();
    EXPECT_TRUE(window->isManualInterfaceChosen());
    EXPECT_EQ(clients.configs.size(), clientsBefore + 1) << "accepting makes a new client";
    prompts.shift = false;
    window->hdl_HardwareSettings();

    ASSERT_EQ(offered.size(), 3u);
    EXPECT_FALSE(hasManual(offered[0]));
    EXPECT_TRUE(hasManual(offered[1]));
    EXPECT_TRUE(hasManual(offered[2])) << "in use now";
    EXPECT_EQ(ui->m_nodelist->currentRow(), 0);
}

} // namespace
