#pragma once
// The console's close events in command-line mode: Ctrl-C (SIGINT),
// Ctrl-Break (SIGQUIT) and the console's close (SIGHUP, SIGTERM). The
// signal handler only writes a byte to a pipe; the GUI thread reads it,
// prints "-> Close event detected; Quitting application!" and shuts the
// window down.

class MainWindow;

// 0 when installed, else -1 (both logged).
int installConsoleControlHandler(MainWindow* window);
// Restores the default actions and closes the pipe.
void removeConsoleControlHandler();
