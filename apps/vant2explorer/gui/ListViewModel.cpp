/*
 * Serves a one-column, read-only list to a Qt view from a vector that setItems rebuilds inside a
 * model reset. Rows outside the vector give an invalid index, empty data or null instead of an
 * access past its end.
 */
#include "ListViewModel.h"

CListViewModel::CListViewModel() : QAbstractListModel(nullptr) {}

bool CListViewModel::setItems(const std::vector<ModelPickerItem*>& items)
{
    beginResetModel();
    m_entries.clear();
    // The name is copied, so a later change to the item's name shows only after the next setItems.
    for (ModelPickerItem* item : items)
        if (item)
            m_entries.push_back({item->name, item});
    endResetModel();
    return true;
}

QModelIndex CListViewModel::index(int row, int column, const QModelIndex&) const
{
    if (row < 0 || row >= static_cast<int>(m_entries.size()))
        return {};
    // The index carries a pointer into m_entries, which the next setItems makes stale; the reset
    // tells views to drop their indexes.
    return createIndex(row, column, const_cast<ListViewItem*>(&m_entries[row]));
}

int CListViewModel::rowCount(const QModelIndex&) const
{
    return static_cast<int>(m_entries.size());
}

int CListViewModel::columnCount(const QModelIndex&) const
{
    return 1;
}

QVariant CListViewModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || role != Qt::DisplayRole || index.row() < 0 ||
        index.row() >= static_cast<int>(m_entries.size()))
        return {};
    return QString::fromStdString(m_entries[index.row()].text);
}

ModelPickerItem* CListViewModel::itemAt(int row) const
{
    return row >= 0 && row < static_cast<int>(m_entries.size()) ? m_entries[row].pickerItem : nullptr;
}

QVariant CListViewModel::headerData(int, Qt::Orientation, int) const
{
    return {};
}

Qt::ItemFlags CListViewModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled;
}
