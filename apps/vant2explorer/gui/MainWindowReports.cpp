// The main window's reports and information: the system overview and the
// system report file, the report package (a ZIP archive of the device API's
// configuration folder for a problem report), the settings dialogs of the
// menus, the about box, the software versions and the exit.

#include "MainWindow.h"

#include "DialogLogging.h"
#include "DialogSettings.h"
#include "DialogVersions.h"
#include "InProgress.h"
#include "SysViewDialog.h"
#include "SystemModel.h"
#include "ui_MainWindow.h"

#include "orvan_build_info.h"
#include "platform/paths.h"

#include <QCloseEvent>
#include <QMessageBox>

#include <boost/thread/thread.hpp>

#include <zip.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// Result codes that buildReportPackage hands back; 0 means a package is ready, and any other value
// reaches showResultMessage.
constexpr int kPackageFailed = 8;
constexpr int kNoPackageFiles = 9;
constexpr const char* kOwnName = "VANT2Explorer";

// An archive without entries: its end-of-central-directory record alone
// (libzip writes no file for an archive it holds no entry of).
bool writeEmptyArchive(const std::string& path)
{
    // Four of the 22 bytes are given; the language fills the other 18 with zeros, which leaves the
    // entry counts at zero.
    static const char kEmpty[22] = {'P', 'K', 5, 6};
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(kEmpty, sizeof kEmpty);
    // Flushing here brings a failed write, such as on a full disk, into the return value; the
    // destructor would swallow it.
    return static_cast<bool>(out.flush());
}

// Ties two methods together: buildReportPackage names its folder with this prefix, and
// removeReportPackage deletes a folder recursively only if its name starts with it.
constexpr const char* kPackageFolderPrefix = "vant2explorer_package_";

// Moves from to to, copying across file systems; false when it failed.
bool moveFile(const std::string& from, const std::string& to)
{
    std::error_code ec;
    fs::rename(from, to, ec);
    if (!ec)
        return true;
    // A rename cannot cross file systems, for example from a temporary file system to a disk; only
    // that error leads to the copy below.
    if (ec != std::errc::cross_device_link)
        return false;
    if (!fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec))
        return false;
    // The copy is already complete, so a source that cannot be removed does not turn the move into
    // a failure.
    fs::remove(from, ec);
    return true;
}

// The root of the local or the demo system; none for another kind.
RootNode* rootOfSystem(v2e::SystemModel& model, int systemKind)
{
    if (systemKind == SYSTEM_LOCAL)
        return model.getLocalSystemRoot();
    if (systemKind == SYSTEM_DEMO)
        return model.getDemoSystemRoot();
    return nullptr;
}

} // namespace

void MainWindow::showSystemReport(ModelNode* node)
{
    const bool extended = shiftHeld();
    RootNode* root = node && m_systemModel ? rootOfSystem(*m_systemModel, node->systemKind) : nullptr;
    // Covers a null node, a missing model and a system kind that is neither local nor demo.
    if (!root)
        return;
    auto* dialog = new CSysViewDialog(this);
    dialog->setData(&root->boardTable, extended);
    CSysViewDialog::centreOnParent(dialog, 0, 0);
    dialog->exec();
    // The main window is the dialog's parent and would keep it until its own destruction, so
    // without this each report would leave a dialog behind.
    delete dialog;
}

void MainWindow::saveSystemReportToFile(ModelNode* node)
{
    // Shift is read before the file dialog opens, since the key may be released by the time the
    // dialog returns.
    const bool fullLayout = shiftHeld();
    if (!node || !m_systemModel)
        return;
    const QString file = getSaveFileName(this, "Select File to Save",
                                         QString::fromStdString(m_systemModel->getApiConfigDirectory()),
                                         "Config Files (*.txt)");
    if (!file.isEmpty())
        m_systemModel->saveSystemReport(file.toUtf8().toStdString(), node->systemKind, fullLayout);
}

// Fills files with paths relative to root, which later serve as entry names in the archive. On any
// walk error it returns false with an empty list, never a partial one; an empty folder gives true
// with an empty list.
bool MainWindow::collectPackageFiles(const std::string& root, std::vector<std::string>& files)
{
    files.clear();
    std::error_code ec;
    const std::string base = fs::path(root).generic_string();
    // Links are not followed out of the folder, and only regular files
    // count: a socket or a FIFO would block or fail the read.
    fs::recursive_directory_iterator walk(root, fs::directory_options::none, ec);
    // A root that cannot be opened sets ec in the constructor, so the loop body does not run and
    // the error is handled after it.
    for (const fs::recursive_directory_iterator end; !ec && walk != end; walk.increment(ec)) {
        const fs::file_status status = walk->symlink_status(ec);
        if (ec)
            break;
        if (!fs::is_regular_file(status))
            continue;
        const std::string path = walk->path().generic_string();
        // With root "/data/api", base has 8 characters, so "/data/api/sub/a.xml" is cut at 10 less
        // the leading part that base and its separator take up, leaving "sub/a.xml". The min keeps
        // substr from throwing when the path is shorter than the cut position.
        files.push_back(path.substr(std::min(path.size(), base.size() + 1)));
    }
    if (ec) {
        files.clear();
        return false;
    }
    return true;
}

void MainWindow::removeReportPackage(const std::string& temp)
{
    // The name stays empty when the temporary folder could not be created, so there is nothing to
    // delete.
    if (temp.empty())
        return;
    std::error_code ignored;
    fs::remove(temp, ignored);
    const fs::path folder = fs::path(temp).parent_path();
    // For "/tmp/vant2explorer_package_Ab12Cd/package.zip" the parent's name starts with the prefix
    // and the whole folder goes. For any other parent just the file is removed, which keeps
    // remove_all away from foreign folders.
    if (folder.filename().string().rfind(kPackageFolderPrefix, 0) == 0)
        fs::remove_all(folder, ignored);
}

// Runs on the worker thread started by hdl_ButtonClicked_Collect. The three output pointers refer
// to locals of that method, so it must keep waiting until this function has ended. Every path
// leaves through finish exactly once.
void MainWindow::buildReportPackage(const std::string& root, CInProgress* progress, int* result,
                                    std::string* tempName, bool* walkError)
{
    const auto finish = [&](int code) {
        *result = code;
        // The result is stored before the progress dialog is closed, because closing it lets the
        // waiting side go on.
        if (progress)
            closeFromWorker(progress);
    };
    // The package holds the boards' data: it is built in a folder of this
    // user's own (0700), where no other user can open it.
    std::string folder = platform::TempFolder() + "/" + kPackageFolderPrefix + "XXXXXX";
    // mkdtemp replaces the six X characters inside the string itself, so folder holds the real
    // name afterwards.
    if (!mkdtemp(folder.data()))
        return finish(kPackageFailed);
    *tempName = folder + "/package.zip";
    const std::string temp = *tempName;
    std::error_code ec;

    std::vector<std::string> files;
    *walkError = !collectPackageFiles(root, files);
    // Holds for an empty folder and for a failed walk; walkError tells the two apart. The
    // temporary folder is left to the caller, which already has its name.
    if (files.empty())
        return finish(kNoPackageFiles);

    int error = 0;
    zip_t* archive = zip_open(temp.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive) {
        removeReportPackage(temp);
        return finish(kPackageFailed);
    }
    int added = 0;
    for (const std::string& name : files) {
        // Matches anywhere in the relative path, so files below a directory with such a name are
        // skipped too.
        if (name.find("lock_file") != std::string::npos)
            continue;
        const std::string source = fs::weakly_canonical(fs::absolute(fs::path(root) / name), ec).string();
        // A path error leaves file null and index at -1, so one bad path ends the build through
        // the branch below. The arguments 0 and -1 select the file from its start to its end.
        zip_source_t* file = ec ? nullptr : zip_source_file(archive, source.c_str(), 0, -1);
        const zip_int64_t index = file ? zip_file_add(archive, name.c_str(), file, ZIP_FL_ENC_UTF_8) : -1;
        if (index < 0) {
            // zip_file_add takes over the source only when it succeeds; after a failure it still
            // belongs to this function.
            if (file)
                zip_source_free(file);
            zip_discard(archive);
            removeReportPackage(temp);
            return finish(kPackageFailed);
        }
        zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 9);
        ++added;
    }
    if (added == 0) {
        // Reached when the walk found files but every one was skipped as a lock file. The result
        // is still 0, so the user gets a valid archive without entries.
        zip_discard(archive);
        if (!writeEmptyArchive(temp)) {
            removeReportPackage(temp);
            return finish(kPackageFailed);
        }
        return finish(0);
    }
    // The files are read here: one that cannot be read fails the archive.
    if (zip_close(archive) != 0) {
        // A failed zip_close leaves the archive allocated, so it has to be discarded to free it.
        zip_discard(archive);
        removeReportPackage(temp);
        return finish(kPackageFailed);
    }
    finish(0);
}

void MainWindow::hdl_ButtonClicked_Collect()
{
    if (!m_systemModel)
        return;
    const std::string root = m_systemModel->getApiConfigDirectory();
    CInProgress* progress = createProgress("System", "Collecting report package files.", this, false);
    int result = 0;
    std::string temp;
    bool walkError = false;
    // The thread gets its own copy of root, but bare addresses of result, temp and walkError.
    auto* worker = new boost::thread(&MainWindow::buildReportPackage, root, progress, &result, &temp, &walkError);
    waitForWorker(worker, progress);

    if (result != 0) {
        removeReportPackage(temp);
        // A failed walk shows two messages: this one, then the one for the result code.
        if (walkError)
            showMessage("System", "Error!\nCannot collect the files for the report package!", this);
        showResultMessage("System", result, this);
        return;
    }
    const QString target =
        getSaveFileName(this, "Select File to Save", QString::fromStdString(root), "Package Files (*.zip)");
    // Cancelling the file dialog throws the finished package away.
    if (target.isEmpty()) {
        removeReportPackage(temp);
        return;
    }
    const std::string chosen = target.toUtf8().toStdString();
    std::error_code ec;
    // symlink_status looks at the link itself, so a dangling link counts as existing, and remove
    // deletes the link rather than its target.
    if (fs::exists(fs::symlink_status(chosen, ec)) && !fs::remove(chosen, ec)) {
        removeReportPackage(temp);
        showMessage("System",
                    "Error!\nCannot remove existing package file!\nPlease close all other applications and try again.",
                    this);
        return;
    }
    const bool moved = moveFile(temp, chosen);
    // Needed after success as well: the move takes the archive out but leaves its temporary folder
    // behind.
    removeReportPackage(temp);
    if (!moved)
        showMessage("System", "Error!\nCannot create package file in requested directory!", this);
}

void MainWindow::hdl_HardwareLogging()
{
    // The dialog edits the pending texts only; the configuration file is
    // written by Save Configuration or on closing.
    if (!m_systemModel)
        return;
    DialogLogging dialog(this);
    dialog.loadSettings(*m_systemModel->getApiLoggerSettings(), m_pendingLoggerSettings);
    const QMetaObject::Connection collect =
        connect(&dialog, &DialogLogging::collectData, this, &MainWindow::hdl_ButtonClicked_Collect);
    dialog.exec();
    // The return value of exec is not consulted, so edits reach the pending settings however the
    // dialog was closed.
    dialog.storeSettings(m_pendingLoggerSettings);
    disconnect(collect);
}

void MainWindow::hdl_HardwareSettings()
{
    // Manual configuration is offered while Shift is held, or once an earlier accepted dialog
    // ended with it chosen.
    const bool manualAllowed = shiftHeld() || m_manualInterfaceChosen;
    DialogSettings dialog(m_interfaceSource.get(), manualAllowed, this);
    dialog.setCurrent(m_netIfSettings);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // From here the new selection is in place; the calls below run after it so that they work with
    // the chosen interface.
    dialog.getSelection(m_netIfSettings);
    selectLocalSystem();
    saveSettings();
    resetOrvaNetNodes();
    m_manualInterfaceChosen = dialog.isManualConfiguration();
}

v2e::VersionInfo MainWindow::ownVersionRow()
{
    const QString details = QString("%1 %2 %3").arg(ORVAN_GIT_REVISION, ORVAN_GIT_STATE_MARK, ORVAN_GIT_DATE);
    return {kOwnName, kOwnName, v2e::SystemModel::kOwnVersion, replaceLineBreaks(details).toStdString()};
}

std::vector<v2e::VersionInfo> MainWindow::softwareVersionRows() const
{
    // The program's own row comes first and is present even without a system model.
    std::vector<v2e::VersionInfo> rows{ownVersionRow()};
    if (m_systemModel)
        m_systemModel->appendVersions(rows);
    return rows;
}

QString MainWindow::aboutTitle() const { return QString("VANT2Explorer V%1").arg(v2e::SystemModel::kOwnVersion); }

QString MainWindow::aboutText() const
{
    std::vector<v2e::VersionInfo> rows;
    if (m_systemModel)
        m_systemModel->appendVersions(rows);
    // The program's own row is not added here, so the front row is the first one from the model. A
    // version "1.2" is shown as "V1.2"; no rows give "N/A".
    const QString apiVersion =
        rows.empty() ? " " + tr("N/A") : "V" + QString::fromStdString(rows.front().version);
    // The maker's name as in the settings store; the rest are neutral
    // placeholders of the project, no real organisation's data.
    return tr("<p>Using ORVAN API %1"
              "<p><b>Copyright &copy; 2012-2026 VANTELIS. All rights reserved.</b>"
              "<p>VANTELIS<br>Sample Street 1<br>00000 Sample Town"
              "<br>Phone: +00 000 000 00 00"
              "<p><a href=\"https://example.invalid/\">example.invalid</a>"
              "<br><a href=\"mailto:support@example.invalid\">Report a problem</a>")
        .arg(apiVersion);
}

void MainWindow::hdl_HelpAbout()
{
    QMessageBox::about(this, tr("About Vant2Explorer ..."), "<h2>" + aboutTitle() + "</h2>" + aboutText());
}

void MainWindow::hdl_HelpVersions()
{
    DialogVersions dialog(this);
    dialog.setVersions(softwareVersionRows());
    dialog.exec();
}

void MainWindow::hdl_HelpAboutQt() { QMessageBox::aboutQt(this); }

// closeEvent is called directly instead of through QWidget::close(), so Qt does not act on the
// event's accepted flag; what happens on exit is up to closeEvent.
void MainWindow::quit(QCloseEvent* ev) { closeEvent(ev); }

void MainWindow::hdl_FileQuit()
{
    QCloseEvent event;
    quit(&event);
}
