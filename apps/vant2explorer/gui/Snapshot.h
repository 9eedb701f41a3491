#pragma once
// What the window shows, written to files for the run command on a machine
// without a display: a picture of the window on its "Hardware" tab and one
// on its "Demo" tab, and the status text, the node list and both trees as
// indented text, as the views show them.

#include <QString>

class MainWindow;

// The text: "Status: ...", one "System: <name> (<line 2>)" per node-list
// entry, then "Hardware tree:" and "Demo tree:" with the rows each view
// shows (the children of expanded rows), indented by two blanks per level.
QString describeWindow(const MainWindow& window);

// Writes <png> (the "Hardware" tab), <png without .png>-demo.png (the
// "Demo" tab) and <png without .png>.txt (describeWindow); the current
// tab is restored. False when a file could not be written.
bool writeSnapshot(MainWindow& window, const QString& png);
