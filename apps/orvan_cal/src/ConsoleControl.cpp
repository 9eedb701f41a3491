/*
 * Carries a signal out of its handler into the Qt event loop through a pipe, where ordinary code
 * may run. The pipe, notifier and callback are file-wide, so one installation exists at a time; a
 * repeated install replaces the callback and reuses the pipe.
 */
#include "ConsoleControl.h"

#include "CalLog.h"
#include "platform/signals.h"

#include <QPointer>
#include <QSocketNotifier>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <iostream>
#include <memory>

namespace {

constexpr int kSignals[] = {SIGINT, SIGQUIT, SIGHUP, SIGTERM};

int g_pipe[2] = {-1, -1};
std::unique_ptr<QSocketNotifier> g_notifier;
QPointer<QObject> g_context;
std::function<void()> g_shutDown;

extern "C" void onConsoleSignal(int)
{
    // The interrupted code may be about to read errno, which write can change. A failed write on a
    // full pipe loses nothing, since unread bytes already wake the notifier.
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = write(g_pipe[1], &byte, 1);
    errno = saved;
}

void onCloseEvent()
{
    char bytes[16];
    // Emptying the pipe keeps the notifier from firing again and merges several signals into one
    // shut-down; the non-blocking read ends the loop.
    while (read(g_pipe[0], bytes, sizeof bytes) > 0) {
    }
    std::cout << "-> Close event detected; Quitting application!\n" << std::flush;
    if (g_context && g_shutDown)
        g_shutDown();
}

} // namespace

int installConsoleControlHandler(QObject* context, std::function<void()> shutDown)
{
    g_context = context;
    g_shutDown = std::move(shutDown);
    bool installed = g_pipe[0] >= 0 || pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) == 0;
    if (installed && !g_notifier) {
        g_notifier = std::make_unique<QSocketNotifier>(g_pipe[0], QSocketNotifier::Read);
        QObject::connect(g_notifier.get(), &QSocketNotifier::activated, onCloseEvent);
    }
    installed = installed && platform::InstallSignalHandler(kSignals, onConsoleSignal, platform::InterruptedCalls::Restart);
    if (!installed) {
        UNI_LOG(CAL_LOG, UNI_LOG_INFO) << "-> Control Handler NOT installed....";
        return -1;
    }
    UNI_LOG(CAL_LOG, UNI_LOG_INFO) << "-> Control Handler installed....";
    UNI_LOG(CAL_LOG, UNI_LOG_INFO) << "-> Close Appi with Close Event";
    UNI_LOG(CAL_LOG, UNI_LOG_INFO) << "-> Close Appi with Ctrl-Break";
    UNI_LOG(CAL_LOG, UNI_LOG_INFO) << "-> Close Appi with Ctrl-C";
    return 0;
}

void removeConsoleControlHandler()
{
    if (g_pipe[0] < 0)
        return;
    // The handlers go before the pipe is closed, or a late signal would write to a closed
    // descriptor.
    for (const int s : kSignals)
        signal(s, SIG_DFL);
    g_notifier.reset();
    close(g_pipe[0]);
    close(g_pipe[1]);
    g_pipe[0] = g_pipe[1] = -1;
    g_context = nullptr;
    g_shutDown = nullptr;
}
