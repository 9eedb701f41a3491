#pragma once
// One system tree of the system model (local, demo or remote) as a
// one-column item model: every item shows its node's kind and fields as a
// text with an icon of the main window's icon table, and keeps a pointer
// to the node. Texts that carry a warning or an error are red.

#include "ModelNode.h"
#include "TreeItemModel.h"

#include <QIcon>
#include <QString>

#include <vector>

namespace v2e {
class SystemModel;
}

// The main window's icon table.
inline constexpr int kTreeIconCount = 30;

class TreeItem {
public:
    explicit TreeItem(TreeItem* parent) : parent(parent) {}
    ~TreeItem() { clearChildren(); }
    TreeItem(const TreeItem&) = delete;
    TreeItem& operator=(const TreeItem&) = delete;

    int childCount() const { return childCountOf(*this); }
    int row() const { return rowOf(*this); }

    // Shows node and, below it, its shown children; false when the node is
    // not to be shown at all (an empty slot beyond the user slots).
    bool fill(ModelNode* node, QIcon* icons);
    void clearChildren();

    QString text;
    ModelNode* node = nullptr;
    QIcon* icon = nullptr;
    TreeItem* parent;
    std::vector<TreeItem*> children;
};

class CTreeViewModel : public TreeItemModel<TreeItem> {
    Q_OBJECT

public:
    // icons: the main window's table of kTreeIconCount icons, not owned.
    explicit CTreeViewModel(QIcon* icons, QObject* parent = nullptr);

    // The tree of system kind 1, 2 or 3 of model; false for another kind.
    bool setRootNode(v2e::SystemModel* model, int systemKind);
    // Empties the view; when the system root of that kind has children,
    // the model's remote tree is cleared too.
    bool clearRemoteTree(v2e::SystemModel* model, int systemKind);
    bool appendNode(const QModelIndex& parent, ModelNode* node);
    bool updateNode(const QModelIndex& index, ModelNode* node);

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    // The text an item shows for node; false when it is not shown.
    static bool nodeText(const ModelNode& node, QString& text, int& iconIndex);

private:
    QIcon* m_icons;
};
