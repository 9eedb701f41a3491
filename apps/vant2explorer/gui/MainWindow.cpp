#include "MainWindow.h"

#include "ui_MainWindow.h"

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent), ui(new Ui_MainWindow)
{
    ui->setupUi(this);
    setWindowIcon(QIcon(":/icons/res/vantelis-logo.ico"));
    setWindowTitle("VANT2Explorer");
}

MainWindow::~MainWindow()
{
    delete ui;
}

bool MainWindow::initialize()
{
    return true;
}

QTreeView* MainWindow::currentTreeView() const
{
    return ui->m_MainTabWindow->currentIndex() != 0 ? ui->m_Tree_DemoView : ui->m_Tree_HardwareView;
}
