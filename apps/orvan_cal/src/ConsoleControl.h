#pragma once
// The console's close events in command-line mode: Ctrl-C (SIGINT),
// Ctrl-Break (SIGQUIT) and the console's close (SIGHUP, SIGTERM). The
// signal handler only writes a byte to a pipe; the GUI thread reads it,
// prints "-> Close event detected; Quitting application!" and calls the
// shut-down it was given.

#include <functional>

class QObject;

// shutDown runs on the GUI thread while context lives. 0 when installed,
// else -1 (both logged).
int installConsoleControlHandler(QObject* context, std::function<void()> shutDown);
// Restores the default actions and closes the pipe.
void removeConsoleControlHandler();
