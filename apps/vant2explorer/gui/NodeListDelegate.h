#pragma once
// Draws an entry of the main window's list of systems: the enclosure
// picture, the name in bold, two lines below it, a light background unless
// the entry is "unselected", and for networked systems the two badges
// " SyncIn " and " SyncOut " coloured by the synchronisation state.
// NodeListEntry is an entry of that list: it gives screen readers the lines
// the delegate draws.

#include <QAbstractItemDelegate>
#include <QListWidgetItem>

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

    // The space an entry's picture has left of the text column: the text
    // starts 55 pixels (and its 5-pixel shift) right of the entry's left
    // edge and the picture 5 pixels right of it, 10 pixels below its top
    // and above its bottom; 5 pixels stay free before the text.
    static QSize pictureSpace();
    // The icon of an entry for a picture: the picture without its
    // transparent margins, shrunk to fit pictureSpace() when larger, so
    // that the painted picture ends before the text begins.
    static QIcon entryIcon(const QPixmap& picture);
    // The badges' states as text: "SyncIn on, SyncOut off" and the like
    // (on: the badge drawn in its active colour).
    static QString syncBadgesText(int state);
};

// An entry of the list of systems. Its accessible text (what a screen
// reader reads for it) is everything the entry shows: the title and the
// second and third lines, each with its white space simplified (the
// address line's tab), and for a networked system the badges' states
// (also its tool tip), joined by ", ". The lines are read from the entry's
// roles whenever asked, so the text follows every change of them.
class NodeListEntry : public QListWidgetItem {
public:
    NodeListEntry() = default;
    QVariant data(int role) const override;
};
