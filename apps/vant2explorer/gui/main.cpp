// vant2explorer: the explorer of the ORVAN hardware.

#include "AppPaths.h"
#include "InProgress.h"
#include "MainWindow.h"
#include "Snapshot.h"

#include "platform/signals.h"

#include "uni_log.h"

#include <QApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <csignal>
#include <exception>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

UNI_LOG_CHANNEL_LOGGER(VANT2EXPLORER)

namespace {

// SIGTERM and SIGINT close the main window the way its frame's close
// control does: the handler writes to a pipe that the event loop reads.
int g_closePipe[2] = {-1, -1};

extern "C" void onCloseSignal(int)
{
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = write(g_closePipe[1], &byte, 1);
    errno = saved;
}

// Closes the window once no progress box waits for a worker (the worker
// closes its box itself): an open modal dialog (a message of the start,
// before the event loop runs) is closed first, as its own close control
// would close it.
void closeWhenNoWorkerRuns(QWidget* window)
{
    if (qobject_cast<CInProgress*>(QApplication::activeModalWidget())) {
        QTimer::singleShot(100, window, [window] { closeWhenNoWorkerRuns(window); });
        return;
    }
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget != window && widget->isVisible() && widget->isModal())
            widget->close();
    window->close();
}

class CloseOnSignal {
public:
    explicit CloseOnSignal(QWidget* window)
    {
        if (pipe2(g_closePipe, O_CLOEXEC | O_NONBLOCK) != 0)
            return;
        m_notifier = std::make_unique<QSocketNotifier>(g_closePipe[0], QSocketNotifier::Read);
        QObject::connect(m_notifier.get(), &QSocketNotifier::activated, window, [window] {
            char bytes[16];
            while (read(g_closePipe[0], bytes, sizeof bytes) > 0) {
            }
            UNI_LOG(VANT2EXPLORER, UNI_LOG_INFO) << "Close requested by a signal";
            closeWhenNoWorkerRuns(window);
        });
        platform::InstallSignalHandler({SIGTERM, SIGINT}, onCloseSignal, platform::InterruptedCalls::Restart);
    }

    ~CloseOnSignal()
    {
        if (g_closePipe[0] < 0)
            return;
        signal(SIGTERM, SIG_DFL);
        signal(SIGINT, SIG_DFL);
        m_notifier.reset();
        close(g_closePipe[0]);
        close(g_closePipe[1]);
        g_closePipe[0] = g_closePipe[1] = -1;
    }

private:
    std::unique_ptr<QSocketNotifier> m_notifier;
};

// With VANT2EXPLORER_SNAPSHOT naming a PNG file, the window writes its
// pictures and text there once the event loop has painted it (the run
// command's view on a machine without a display).
void snapshotWhenShown(MainWindow& window)
{
    const QString png = qEnvironmentVariable("VANT2EXPLORER_SNAPSHOT");
    if (png.isEmpty())
        return;
    QTimer::singleShot(200, &window, [&window, png] {
        if (writeSnapshot(window, png))
            UNI_LOG(VANT2EXPLORER, UNI_LOG_INFO) << "Snapshot written to " << png.toStdString();
        else
            UNI_LOG(VANT2EXPLORER, UNI_LOG_ERROR) << "Snapshot not written to " << png.toStdString();
    });
}

} // namespace

int main(int argc, char** argv)
{
    uni::log::init();
    setupLogFile(true, UNI_LOG_INFO);
    UNI_LOG(VANT2EXPLORER, UNI_LOG_INFO) << "VANT2Explorer started";

    int exitCode = 0;
    {
        QApplication application(argc, argv);
        fixNumberLocale();
        MainWindow* window = nullptr;
        try {
            window = new MainWindow();
            CloseOnSignal closeOnSignal(window);
            window->show();
            // Without the device API library the program ends with 2.
            // A window closed during the start has quit already.
            if (window->initialize()) {
                snapshotWhenShown(*window);
                if (window->isVisible())
                    application.exec();
            } else {
                exitCode = 2;
            }
        } catch (const std::exception& error) {
            UNI_LOG(VANT2EXPLORER, UNI_LOG_ERROR) << "Start-up failed: " << error.what();
            exitCode = 1;
        } catch (...) {
            UNI_LOG(VANT2EXPLORER, UNI_LOG_ERROR) << "Start-up failed with an unknown exception";
            exitCode = 1;
        }
        delete window;
    }
    UNI_LOG(VANT2EXPLORER, UNI_LOG_INFO) << "VANT2Explorer ended with exit code " << exitCode;
    return exitCode;
}
