/*
 * Turns the system model's nodes into display items and keeps the views informed while it does so.
 * nodeText decides text, icon and visibility for a single node, fill applies it recursively, and
 * the public setters wrap fill in the matching reset, insert or remove signals. The items only
 * point at the nodes and icons, which must therefore outlive them or be replaced through these
 * setters.
 */
#include "TreeViewModel.h"

#include "MiscUtils.h"
#include "SystemModel.h"

#include <QColor>

namespace {

constexpr int kNoIcon = -1;

// What marks a text as a warning or an error.
constexpr const char* kRedMarkers[] = {
    "Remote Access:   Connected", "WARNING: Firmware", "E2PROM-ERROR", "Communication problem:", "WARNING:", "ERROR:",
};

QString qs(const std::string& text)
{
    return QString::fromStdString(text);
}

QString firstLine(const ModelNode& node)
{
    return node.lines.empty() ? QString() : qs(node.lines.front());
}

// Caption, " [unit]" when there is a unit, ":   " and the lines joined by
// "; " when there are lines.
QString entryText(const ModelNode& node)
{
    // A caption "Power" with unit "W" and the lines "3" and "4" gives "Power [W]:   3; 4".
    QString text = qs(node.text);
    if (!node.unit.empty())
        text += QString(" [%1]").arg(qs(node.unit));
    if (!node.lines.empty()) {
        QStringList lines;
        for (const std::string& line : node.lines)
            lines << qs(line);
        text += ":   " + lines.join("; ");
    }
    return text;
}

int slotNumber(const ModelNode& node)
{
    // The cast gives null when the parent is missing or no enclosure, and the position then counts
    // alone. With an offset of 10, position 3 is shown as slot 13.
    const auto* enclosure = dynamic_cast<const EnclosureNode*>(node.parent);
    return (enclosure ? enclosure->slotNumberOffset : 0) + node.position;
}

bool beyondUserSlots(const ModelNode& node)
{
    // Nodes that are not a SlotNode count as within the user slots.
    const auto* slot = dynamic_cast<const SlotNode*>(&node);
    return slot && slot->beyondUserSlots != 0;
}

bool isSystemKind(int kind)
{
    return kind == SYSTEM_LOCAL || kind == SYSTEM_DEMO || kind == SYSTEM_REMOTE;
}

} // namespace

// Both outputs are overwritten even when the result is false. The icon index may be kNoIcon, and
// the caller must check it against the table's size.
bool CTreeViewModel::nodeText(const ModelNode& node, QString& text, int& iconIndex)
{
    text.clear();
    iconIndex = kNoIcon;
    switch (node.nodeKind) {
    case NODE_ROOT:
        text = qs(node.text);
        iconIndex = node.systemKind == SYSTEM_LOCAL || node.systemKind == SYSTEM_REMOTE ? 1
                    : node.systemKind == SYSTEM_DEMO                                    ? 2
                                                                                        : kNoIcon;
        return true;
    case NODE_ENCLOSURE:
        text = QString("%1 %2:   %3").arg(qs(node.text)).arg(node.number).arg(firstLine(node));
        iconIndex = CMiscUtils::getEnclosureIconIndex(node.lines.empty() ? std::string() : node.lines.front());
        return true;
    case NODE_BOARD_SLOT:
        // A board beyond the user slots stays visible and is marked with "!! ", whereas an empty
        // slot there is hidden below.
        text = QString(beyondUserSlots(node) ? "!! %1 %2:   %3" : "%1 %2:   %3")
                   .arg(qs(node.text))
                   .arg(slotNumber(node))
                   .arg(firstLine(node));
        iconIndex = 5;
        return true;
    case NODE_EMPTY_SLOT:
        text = QString("%1 %2:   Empty").arg(qs(node.text)).arg(slotNumber(node));
        iconIndex = 4;
        return !beyondUserSlots(node);
    case NODE_DETAIL:
        text = entryText(node);
        iconIndex = 6;
        return true;
    case NODE_ORPHAN_BOARD:
        text = QString("Orphan:   %1").arg(firstLine(node));
        iconIndex = 5;
        return true;
    case NODE_INFO:
    case NODE_NAME:
    case NODE_DIAGNOSIS:
        text = entryText(node);
        iconIndex = 22;
        return true;
    case NODE_TEMPERATURE:
        text = entryText(node);
        iconIndex = 8;
        return true;
    case NODE_SUMMARY_SLOT:
        text = entryText(node);
        // A summary entry has no separate kind for empty slots, so the finished text decides the
        // icon.
        iconIndex = text.contains("Empty") ? 4 : 5;
        return true;
    default:
        // An unlisted kind still gets a row, with an empty text and no icon, so that its children
        // remain reachable.
        return true;
    }
}

void TreeItem::clearChildren()
{
    for (TreeItem* child : children)
        delete child;
    children.clear();
}

// Replaces everything below this item but sends no model signals; the caller has to bracket the
// call. A null node gives false and leaves no children.
bool TreeItem::fill(ModelNode* shown, QIcon* icons)
{
    clearChildren();
    int iconIndex = kNoIcon;
    const bool visible = shown && CTreeViewModel::nodeText(*shown, text, iconIndex);
    node = shown;
    // Points into the caller's table, so the table must stay in place while items exist. No table
    // or an index outside it leaves the item without an icon.
    icon = icons && iconIndex >= 0 && iconIndex < kTreeIconCount ? &icons[iconIndex] : nullptr;
    if (!visible || !shown)
        return visible;
    for (ModelNode* childNode : shown->children) {
        auto* child = new TreeItem(this);
        if (child->fill(childNode, icons))
            children.push_back(child);
        else
            delete child;
    }
    return true;
}

CTreeViewModel::CTreeViewModel(QIcon* icons, QObject* parent) : TreeItemModel<TreeItem>(parent), m_icons(icons) {}

bool CTreeViewModel::setRootNode(v2e::SystemModel* model, int systemKind)
{
    if (!model || !isSystemKind(systemKind))
        return false;
    beginResetModel();
    clearItems();
    auto* top = new TreeItem(m_root);
    top->fill(model->getRoot(systemKind), m_icons);
    m_root->children.push_back(top);
    endResetModel();
    return true;
}

bool CTreeViewModel::clearRemoteTree(v2e::SystemModel* model, int systemKind)
{
    if (!model || !isSystemKind(systemKind))
        return false;
    beginResetModel();
    // The items go before the model's nodes do, so no item is left pointing at a freed node.
    clearItems();
    const RootNode* root = model->getRoot(systemKind);
    if (root && !root->children.empty())
        model->clearRemoteSystem();
    endResetModel();
    return true;
}

bool CTreeViewModel::appendNode(const QModelIndex& parent, ModelNode* node)
{
    if (!parent.isValid())
        return false;
    TreeItem* owner = itemOf(parent);
    const int row = owner->childCount();
    // The new row is announced at the end, and the item joins its owner's list only between the
    // begin and end calls, as Qt requires.
    beginInsertRows(parent, row, row);
    auto* child = new TreeItem(owner);
    child->fill(node, m_icons);
    owner->children.push_back(child);
    endInsertRows();
    return true;
}

bool CTreeViewModel::updateNode(const QModelIndex& index, ModelNode* node)
{
    if (!index.isValid())
        return false;
    // The rows below change wholesale: the views must forget them first.
    TreeItem* item = itemOf(index);
    if (item->childCount() > 0) {
        beginRemoveRows(index, 0, item->childCount() - 1);
        item->clearChildren();
        endRemoveRows();
    }
    // Runs while the item has no rows the views know of, so the children made here are not
    // announced yet.
    item->fill(node, m_icons);
    if (item->childCount() > 0) {
        // The fill made the new rows; the views hear of them as inserted.
        std::vector<TreeItem*> added;
        // Takes the new children out again, because beginInsertRows must be called while rowCount
        // still gives the old count, 0. They return before endInsertRows.
        added.swap(item->children);
        beginInsertRows(index, 0, static_cast<int>(added.size()) - 1);
        item->children.swap(added);
        endInsertRows();
    }
    // An empty role list means that all roles may have changed: text, icon and colour.
    emit dataChanged(index, index, {});
    return true;
}

QVariant CTreeViewModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    const TreeItem* item = itemOf(index);
    switch (role) {
    case Qt::DisplayRole:
        return item->text;
    case Qt::DecorationRole:
        return item->icon ? QVariant(*item->icon) : QVariant();
    case Qt::ForegroundRole:
        // The colour follows from the text alone: a marker anywhere in it, in exactly this case,
        // turns the row red.
        for (const char* marker : kRedMarkers)
            if (item->text.contains(marker))
                return QColor(Qt::red);
        return {};
    default:
        return {};
    }
}
