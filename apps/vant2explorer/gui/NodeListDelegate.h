#pragma once
// Draws an entry of the main window's list of systems: the enclosure
// picture, the name in bold, two lines below it, a light background unless
// the entry is "unselected", and for networked systems the two badges
// " SyncIn " and " SyncOut " coloured by the synchronisation state.

#include <QAbstractItemDelegate>

// Data roles of an entry besides the display (title) and decoration
// (picture) roles.
enum NodeListRole : int {
    NODE_LIST_LINE2 = Qt::UserRole + 1,       // text
    NODE_LIST_LINE3 = Qt::UserRole + 2,       // text
    NODE_LIST_SELECTION = Qt::UserRole + 3,   // "selected" or "unselected"
    NODE_LIST_SYNC_STATE = Qt::UserRole + 4,  // int
    NODE_LIST_LINE2_COLOUR = Qt::UserRole + 5 // a Qt::GlobalColor, when a number
};

class NodeListDelegate : public QAbstractItemDelegate {
    Q_OBJECT

public:
    explicit NodeListDelegate(QObject* parent = nullptr) : QAbstractItemDelegate(parent) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};
