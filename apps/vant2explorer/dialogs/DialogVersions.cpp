/*
 * Shows a list of component versions as a three-column table. The constructor prepares the
 * headers, and each setVersions call then replaces all rows, so it can be called repeatedly.
 */
#include "DialogVersions.h"

#include "DialogKeys.h"

#include "ui_DialogVersions.h"


DialogVersions::DialogVersions(QWidget* parent) : QDialog(parent), ui(new Ui_DialogVersions)
{
    ui->setupUi(this);
    // The form's own title is a placeholder; the window says what it is.
    setWindowTitle("Software Versions");
    // The labels must be set first: this creates the header items that the loop aligns, and
    // horizontalHeaderItem returns null for a column without one.
    ui->m_Table_VersionList->setHorizontalHeaderLabels({"Component", "Version", "Comment"});
    for (int column = 0; column < ui->m_Table_VersionList->columnCount(); ++column)
        ui->m_Table_VersionList->horizontalHeaderItem(column)->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Return and Enter neither accept nor close; Escape still cancels.
    SwallowedKeys::install(this, {Qt::Key_Return, Qt::Key_Enter});
}

DialogVersions::~DialogVersions() { delete ui; }

void DialogVersions::setVersions(const std::vector<VersionEntry>& versions)
{
    QTableWidget* table = ui->m_Table_VersionList;
    // Removes the old rows but keeps the headers; an empty list therefore leaves a table with
    // headers only.
    table->clearContents();
    table->setRowCount(0);
    if (versions.empty())
        return;
    for (const VersionEntry& entry : versions) {
        std::string version = entry.version;
        // The search is case-sensitive, and a driver that does report a version keeps it.
        if (entry.description.find("system driver") != std::string::npos && version.empty())
            version = "Driver Not Loaded";
        const int row = table->rowCount();
        table->insertRow(row);
        // Description "Bus system driver" with file "bus.sys" reads "Bus system driver
        // (bus.sys)".
        const QString cells[] = {QString::fromStdString(entry.description + "   (" + entry.fileName + ")"),
                                 QString::fromStdString(version), QString::fromStdString(entry.comment)};
        for (int column = 0; column < 3; ++column)
            table->setItem(row, column, new QTableWidgetItem(cells[column]));
    }
    // Sizes follow the contents, so this has to wait until the rows are in.
    table->resizeColumnsToContents();
    table->resizeRowsToContents();
}
