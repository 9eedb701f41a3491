#pragma once
// The explorer's toolbox for showing what a service action does: the
// progress box around a worker thread, the message and question dialogs,
// the texts of result codes, version and name helpers. A base class
// without data; the main window and the tool objects derive from it.

#include "NetworkInterfaceModelDataSource.h"

#include <QPixmap>
#include <QString>

#include <array>
#include <cstdint>
#include <string>

#include <boost/thread/thread.hpp>

class CInProgress;
class QWidget;

// What the explorer asks of the user: file and folder choices, messages,
// questions and whether Shift is held. The default asks through Qt's file
// dialogs and the explorer's own boxes; a test installs its own answers and
// reads what was asked.
class CUserPrompts {
public:
    virtual ~CUserPrompts() = default;

    virtual QString getSaveFileName(QWidget* parent, const QString& caption, const QString& folder,
                                    const QString& filter);
    virtual QString getOpenFileName(QWidget* parent, const QString& caption, const QString& folder,
                                    const QString& filter);
    virtual QString getExistingDirectory(QWidget* parent, const QString& caption, const QString& folder);
    virtual void showMessage(const QString& title, const QString& text, QWidget* parent);
    // DLG_RESULT_OK for "Yes", DLG_RESULT_CANCEL otherwise.
    virtual int askYesNo(const QString& title, const QString& question, QWidget* parent);
    // An information box with OK and Cancel, Cancel the default; true for OK.
    virtual bool askOkCancel(const QString& title, const QString& text, QWidget* parent);
    virtual void showErrorInfo(const std::string& title, const std::string& message, QWidget* parent);
    virtual bool shiftHeld();

    // The prompts in use; install(nullptr) brings back the default.
    static CUserPrompts& current();
    static void install(CUserPrompts* prompts);
};

// Results of the deciding dialogs.
enum DialogResult : int {
    DLG_RESULT_CANCEL = 1,   // "Cancel" or the window closed
    DLG_RESULT_DISCARD = 2,  // "Discard"
    DLG_RESULT_OK = 3,       // "Save", "Yes", "Ok"
};

// Index of the main window's enclosure pictures.
inline constexpr int kEnclosurePictureCount = 17;
using EnclosurePictures = std::array<QPixmap, kEnclosurePictureCount>;

class CMiscUtils {
public:
    virtual ~CMiscUtils() = default;

    // A new progress box owned by the caller: the message under the
    // animation, or (progressMode) the bar driven by the one-second timer.
    CInProgress* createProgress(const QString& title, const QString& message, QWidget* parent, bool progressMode);
    // Runs the box modally until the worker closes it, frees it, joins the
    // worker (without a time limit) and frees the thread object.
    void waitForWorker(boost::thread* worker, CInProgress* progress);
    // A new progress box shown without a modal loop; returns once painted.
    CInProgress* showProgress(const QString& title, const QString& message, QWidget* parent, bool progressMode);

    // Runs work on a worker thread behind a new progress box (title,
    // message, parent, progressMode as createProgress) and returns its
    // result once the worker is joined. The worker closes the box by a
    // queued call; work must touch no widget.
    template <typename Work>
    int runWorker(const QString& title, const QString& message, QWidget* parent, bool progressMode, Work work);
    // Asks progress, from any thread, to close through a queued call.
    static void closeFromWorker(CInProgress* progress);

    void showMessage(const QString& title, const QString& text, QWidget* parent);
    void showResultMessage(const QString& title, int code, QWidget* parent);
    // DLG_RESULT_OK for "Yes", DLG_RESULT_CANCEL otherwise.
    int askYesNo(const QString& title, const QString& question, QWidget* parent);
    bool askOkCancel(const QString& title, const QString& text, QWidget* parent);
    void showErrorInfo(const std::string& title, const std::string& message, QWidget* parent);
    // The file and folder choices; an empty text when the user cancelled.
    static QString getSaveFileName(QWidget* parent, const QString& caption, const QString& folder,
                                   const QString& filter);
    static QString getOpenFileName(QWidget* parent, const QString& caption, const QString& folder,
                                   const QString& filter);
    static QString getExistingDirectory(QWidget* parent, const QString& caption, const QString& folder);
    static bool shiftHeld();

    static QString getResultText(int code);
    // The firmware dialogs' text of a dialog code; "" for an unknown one.
    static QString getFirmwareErrorText(int code);
    // A device API result of a firmware update as a firmware dialog code.
    static int mapFirmwareResult(int32_t code);
    // The name of a support library result; "ERR_UNKNOWN" for others.
    static std::string osalErrorToString(int32_t code);
    // Reads both as hexadecimal numbers; verdict tells how version stands
    // to reference: "Older", "Newer" or "Current". False, with verdict
    // untouched, when one of them is no number.
    static bool compareVersions(const std::string& reference, const std::string& version, std::string& verdict);
    // Seconds a firmware update of the board takes: 30 or 120.
    static int getFirmwareUpdateDuration(const std::string& boardName);
    // The board name without the firmware warnings the model appends.
    static std::string stripFirmwareWarnings(const std::string& boardName);
    // Carriage returns and line feeds become blanks.
    static QString replaceLineBreaks(const QString& text);
    // The temporary folder joined with a random "xxxx-xxxx-xxxx-xxxx" name.
    static std::string makeUniqueTempPath();
    // The tree icon of an enclosure type name.
    static int getEnclosureIconIndex(const std::string& typeName);
    // Copies the picture of an enclosure type name from the main window's
    // pictures.
    static void getEnclosurePixmap(const std::string& typeName, const EnclosurePictures& pictures, QPixmap& picture);
};

template <typename Work>
int CMiscUtils::runWorker(const QString& title, const QString& message, QWidget* parent, bool progressMode,
                          Work work)
{
    CInProgress* progress = createProgress(title, message, parent, progressMode);
    int result = 0;
    auto* worker = new boost::thread([&result, &work, progress] {
        result = work();
        closeFromWorker(progress);
    });
    waitForWorker(worker, progress);
    return result;
}

// The adapters of the machine, for the interface settings dialog.
class DefaultNetworkInterfacesDataSource : public net::NetworkInterfaceModelDataSource {
public:
    ~DefaultNetworkInterfacesDataSource() override = default;
    void getNetworkInterfaces(std::vector<uni::NetIfInfo>& list) override;
};
