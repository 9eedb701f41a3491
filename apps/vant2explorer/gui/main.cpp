// vant2explorer: the explorer of the ORVAN hardware.

#include "AppPaths.h"
#include "MainWindow.h"

#include "uni_log.h"

#include <QApplication>
#include <QSocketNotifier>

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
            window->close();
        });
        struct sigaction action {};
        action.sa_handler = onCloseSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        sigaction(SIGTERM, &action, nullptr);
        sigaction(SIGINT, &action, nullptr);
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
            if (window->initialize())
                application.exec();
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
