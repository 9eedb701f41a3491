/*
 * Maps Qt's model indexes onto a tree of plain heap items. Each valid index carries its item's
 * pointer, and the invalid index stands for the hidden root, so the top-level rows are the root's
 * children. Derived models change the tree themselves and must announce it with the begin and end
 * calls, since an index kept past the deletion of its item would dangle.
 */
#pragma once
// The plumbing the explorer's one-column tree models share: a tree of
// owned items below a root item that is never exposed, addressed through
// the items' pointers in the model indexes.

#include <QAbstractItemModel>

#include <vector>

// Item is a class with the fields parent (Item*), children
// (std::vector<Item*>, owned) and text (QString).
template <typename Item>
class TreeItemModel : public QAbstractItemModel {
public:
    explicit TreeItemModel(QObject* parent) : QAbstractItemModel(parent), m_root(new Item(nullptr)) {}
    // Deleting the root frees the whole tree only if Item's destructor deletes its children.
    ~TreeItemModel() override { delete m_root; }

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override
    {
        const Item* owner = itemOf(parent);
        if (row < 0 || column < 0 || row >= static_cast<int>(owner->children.size()) || !owner->children[row])
            return {};
        return createIndex(row, column, owner->children[row]);
    }

    QModelIndex parent(const QModelIndex& index) const override
    {
        if (!index.isValid())
            return {};
        Item* owner = static_cast<Item*>(index.internalPointer())->parent;
        // Children of the root report an invalid parent, which keeps the root out of the views'
        // sight.
        if (!owner || owner == m_root)
            return {};
        return createIndex(owner->row(), 0, owner);
    }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override
    {
        if (parent.column() > 0)
            return 0;
        return itemOf(parent)->childCount();
    }

    int columnCount(const QModelIndex& = QModelIndex()) const override { return 1; }

    QVariant headerData(int, Qt::Orientation orientation, int role = Qt::DisplayRole) const override
    {
        // The root's own text serves as the column title.
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
            return m_root->text;
        return {};
    }

    bool removeRows(int row, int count, const QModelIndex& parent = QModelIndex()) override
    {
        // Top-level rows cannot be removed this way; they go only with clearItems.
        if (!parent.isValid())
            return false;
        Item* owner = static_cast<Item*>(parent.internalPointer());
        if (!owner->parent || row < 0 || count < 1 || row + count > owner->childCount())
            return false;
        beginRemoveRows(parent, row, row + count - 1);
        // Runs from the back so that an erase does not shift the rows still to go: row 1 with
        // count 2 deletes child 2, then child 1.
        for (int i = row + count - 1; i >= row; --i) {
            delete owner->children[i];
            owner->children.erase(owner->children.begin() + i);
        }
        endRemoveRows();
        return true;
    }

    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        if (!index.isValid())
            return Qt::NoItemFlags;
        return Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    }

protected:
    Item* itemOf(const QModelIndex& index) const
    {
        return index.isValid() ? static_cast<Item*>(index.internalPointer()) : m_root;
    }

    // Frees the items below the root.
    void clearItems()
    {
        for (Item* child : m_root->children)
            delete child;
        // The vector must be emptied as well, or the root's destructor would delete the same
        // children again.
        m_root->children.clear();
    }

    Item* m_root;
};

// Row bookkeeping of such items.
template <typename Item>
int childCountOf(const Item& item)
{
    return static_cast<int>(item.children.size());
}

template <typename Item>
int rowOf(const Item& item)
{
    // The root has no siblings and counts as row 0.
    if (!item.parent)
        return 0;
    const auto& siblings = item.parent->children;
    for (size_t i = 0; i < siblings.size(); ++i)
        if (siblings[i] == &item)
            return static_cast<int>(i);
    // Reached when the item is not yet, or no longer, in its parent's list, as while a new item is
    // being filled before it is appended. The search is linear in the number of siblings.
    return -1;
}
