/*
 * Renders a window's state into two pictures and one text file. The text is built from the live
 * widgets: the status bar, the node list and, through a recursive walk over each view's model, the
 * two trees. The pictures need the tab switched before each grab, so the window is changed for a
 * moment and then put back.
 */
#include "Snapshot.h"

#include "MainWindow.h"
#include "NodeListDelegate.h"
#include "ui_MainWindow.h"

#include <QFile>
#include <QPixmap>
#include <QTextStream>
#include <QTreeView>

namespace {

// The rows the view shows: below a row only while it is expanded.
void describeRows(const QTreeView& view, const QModelIndex& parent, int depth, QString& out)
{
    const QAbstractItemModel& model = *view.model();
    for (int row = 0; row < model.rowCount(parent); ++row) {
        const QModelIndex index = model.index(row, 0, parent);
        out += QString(depth * 2, ' ') + model.data(index).toString() + '\n';
        // Expansion is a property of the view, not of the model, so the model alone could not tell
        // which rows are visible.
        if (view.isExpanded(index))
            describeRows(view, index, depth + 1, out);
    }
}

QString baseName(const QString& png)
{
    // The match is case-sensitive: "shot.png" gives "shot", but "shot.PNG" stays whole.
    return png.endsWith(".png") ? png.left(png.size() - 4) : png;
}

} // namespace

QString describeWindow(const MainWindow& window)
{
    const Ui_MainWindow* ui = window.form();
    QString out = "Status: " + ui->m_MainStatus->currentMessage() + '\n';
    for (int row = 0; row < ui->m_nodelist->count(); ++row) {
        const QListWidgetItem* entry = ui->m_nodelist->item(row);
        out += "System: " + entry->text() + " (" + entry->data(NODE_LIST_LINE2).toString() + ")\n";
    }
    out += "Hardware tree:\n";
    describeRows(*ui->m_Tree_HardwareView, QModelIndex(), 1, out);
    out += "Demo tree:\n";
    describeRows(*ui->m_Tree_DemoView, QModelIndex(), 1, out);
    return out;
}

bool writeSnapshot(MainWindow& window, const QString& png)
{
    QTabWidget* tabs = window.form()->m_MainTabWindow;
    const int current = tabs->currentIndex();
    bool written = true;
    const QString names[] = {png, baseName(png) + "-demo.png"};
    for (int tab = 0; tab < 2 && tab < tabs->count(); ++tab) {
        tabs->setCurrentIndex(tab);
        // The save stands left of && so that the second picture is still attempted after the first
        // has failed.
        written = window.grab().save(names[tab], "PNG") && written;
    }
    tabs->setCurrentIndex(current);
    QFile text(baseName(png) + ".txt");
    if (!text.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        return false;
    // The temporary stream flushes when it is destroyed at the end of this statement, so the error
    // check below sees the result of the write.
    QTextStream(&text) << describeWindow(window);
    return written && text.error() == QFile::NoError;
}
