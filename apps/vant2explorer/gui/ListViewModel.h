#pragma once
// The demo editor's flat list of picker items (boards and enclosures that
// can be added to the demo system). The entries point to picker items they
// do not own, so those must outlive the next setItems.

#include "ModelPickerItem.h"

#include <QAbstractListModel>

#include <string>
#include <vector>

struct ListViewItem {
    std::string text;
    ModelPickerItem* pickerItem = nullptr;
};

class CListViewModel : public QAbstractListModel {
    Q_OBJECT

public:
    CListViewModel();

    // One entry per picker item, null ones left out.
    bool setItems(const std::vector<ModelPickerItem*>& items);
    // The picker item of a row; null for a row outside the list.
    ModelPickerItem* itemAt(int row) const;

    QModelIndex index(int row, int column = 0, const QModelIndex& parent = QModelIndex()) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    std::vector<ListViewItem> m_entries;
};
