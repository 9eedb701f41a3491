#pragma once
// The explorer's only top-level window: the form with its two tabs, the
// menus and the tool bar.

#include "MiscUtils.h"

#include <QMainWindow>

class QTreeView;
class Ui_MainWindow;

class MainWindow : public QMainWindow, public CMiscUtils {
    Q_OBJECT

public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    // Starts the system behind the window; true when the event loop is to run.
    bool initialize();

    // The demo tree while the "Demo" tab is current, else the hardware tree.
    QTreeView* currentTreeView() const;

    const Ui_MainWindow* form() const { return ui; }

private:
    Ui_MainWindow* ui;
};
