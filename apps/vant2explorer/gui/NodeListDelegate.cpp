#include "NodeListDelegate.h"

#include <QFontMetrics>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QStringList>

#include <algorithm>

namespace {

// An entry's geometry: its height, where its picture is painted (from the
// left edge, and apart from the top and bottom), and where the text column
// starts beside a picture, with the shift every line is drawn with.
constexpr int kEntryHeight = 70;
constexpr int kPictureLeft = 5;
constexpr int kPictureMargin = 10;
constexpr int kTextBesidePicture = 55;
constexpr int kTextShift = 5;

const QColor kFrame(220, 220, 220);
const QColor kSelection(241, 241, 241);
const QColor kText(0, 0, 0);
const QColor kBadgeOn(96, 169, 23);
const QColor kBadgeOff(200, 200, 200);

QPen solid(const QColor& colour)
{
    return QPen(QBrush(colour), 1, Qt::SolidLine);
}

// The badge colours of " SyncIn " and " SyncOut " for a state.
std::pair<QColor, QColor> badgeColours(int state)
{
    switch (state) {
    case 1:
        return {kBadgeOff, kBadgeOn};
    case 2:
        return {kBadgeOn, kBadgeOn};
    case 3:
        return {kBadgeOn, kBadgeOff};
    default:
        return {kBadgeOff, kBadgeOff};
    }
}

bool holdsNumber(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return true;
    default:
        return false;
    }
}

// A frame of four lines around box, widened on the right by extra.
void frame(QPainter* painter, const QRect& box, int extra)
{
    const int right = box.right() + extra;
    painter->drawLine(box.left(), box.top(), right, box.top());
    painter->drawLine(right, box.top(), right, box.bottom());
    painter->drawLine(right, box.bottom(), box.left(), box.bottom());
    painter->drawLine(box.left(), box.bottom(), box.left(), box.top());
}

} // namespace

void NodeListDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QRect r = option.rect;
    const int L = r.left(), T = r.top(), R = r.right(), B = r.bottom();
    painter->save();

    if (!index.data(NODE_LIST_SELECTION).toString().contains("unselected")) {
        painter->setPen(solid(kFrame));
        painter->setBrush(kSelection);
        painter->drawRect(r);
        painter->setBrush(Qt::NoBrush);
    }

    int offset = 10;
    const QIcon icon = qvariant_cast<QIcon>(index.data(Qt::DecorationRole));
    if (!icon.isNull()) {
        icon.paint(painter,
                   QRect(QPoint(L + kPictureLeft, T + kPictureMargin), QPoint(R - kPictureMargin, B - kPictureMargin)),
                   Qt::AlignLeft | Qt::AlignVCenter, QIcon::Normal, QIcon::Off);
        offset = kTextBesidePicture;
    }

    QFont font = painter->font();
    const int originalHeight = QFontMetrics(font).height();

    painter->setPen(solid(kText));
    font.setWeight(QFont::Bold);
    painter->setFont(font);
    painter->drawText(QRect(QPoint(L + offset, T), QPoint(R, B - 40)).translated(5, 10), Qt::AlignLeft,
                      index.data(Qt::DisplayRole).toString());

    font.setWeight(QFont::Normal);
    painter->setFont(font);
    const QString line2 = index.data(NODE_LIST_LINE2).toString();
    const QVariant line2Colour = index.data(NODE_LIST_LINE2_COLOUR);
    const QPen before = painter->pen();
    if (holdsNumber(line2Colour))
        painter->setPen(solid(QColor(static_cast<Qt::GlobalColor>(line2Colour.toInt()))));
    painter->drawText(QRect(QPoint(L + offset, T + 27), QPoint(R, B)).translated(5, 0), Qt::AlignLeft, line2);
    painter->setPen(before);

    painter->setPen(solid(kText));
    const QString line3 = index.data(NODE_LIST_LINE3).toString();
    painter->drawText(QRect(QPoint(L + offset, T + 44), QPoint(R, B)).translated(5, 0), Qt::AlignLeft, line3);
    const QFontMetrics metrics(painter->font());
    const int w = metrics.horizontalAdvance(line3);

    if (line2.contains("ORVANet")) {
        const auto [inColour, outColour] = badgeColours(index.data(NODE_LIST_SYNC_STATE).toInt());
        const QString syncIn = " SyncIn ";
        const QString syncOut = " SyncOut ";
        const int widen = metrics.horizontalAdvance(syncOut) - metrics.horizontalAdvance(syncIn);
        // The badges follow the text column (its offset included), beside
        // the second and third lines, so they cover neither text nor picture.
        const int left = offset + w + 5;
        QRect used;
        painter->setPen(solid(inColour));
        painter->drawText(r.adjusted(left, 42 - originalHeight, 0, 0).translated(5, 0), Qt::AlignLeft, syncIn, &used);
        frame(painter, used, widen);
        painter->setPen(solid(outColour));
        painter->drawText(r.adjusted(left, 44, 0, 0).translated(5, 0), Qt::AlignLeft, syncOut, &used);
        frame(painter, used, 0);
    }
    painter->restore();
}

QSize NodeListDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const
{
    return QSize(200, kEntryHeight);
}

QSize NodeListDelegate::pictureSpace()
{
    // From the picture's left edge to 5 pixels before the text; the height
    // of an entry less the margins above and below.
    return QSize(kTextBesidePicture + kTextShift - 5 - kPictureLeft, kEntryHeight - 2 * kPictureMargin);
}

QIcon NodeListDelegate::entryIcon(const QPixmap& picture)
{
    if (picture.isNull())
        return QIcon(picture);
    // The drawn part of the picture: its pixels that are not transparent.
    const QImage image = picture.toImage().convertToFormat(QImage::Format_ARGB32);
    int left = image.width(), top = image.height(), right = -1, bottom = -1;
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(line[x]) == 0)
                continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    // A picture with nothing drawn is kept whole.
    QPixmap drawn = right < 0 ? picture : picture.copy(QRect(QPoint(left, top), QPoint(right, bottom)));
    const QSize space = pictureSpace();
    if (drawn.width() > space.width() || drawn.height() > space.height())
        drawn = drawn.scaled(space, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return QIcon(drawn);
}

QString NodeListDelegate::syncBadgesText(int state)
{
    const auto [inColour, outColour] = badgeColours(state);
    return QString("SyncIn ") + (inColour == kBadgeOn ? "on" : "off") + ", SyncOut " +
           (outColour == kBadgeOn ? "on" : "off");
}

QVariant NodeListEntry::data(int role) const
{
    // The badges are drawn for networked systems only; their states are
    // read out and shown as a tool tip as well as by their colours.
    const bool badges = QListWidgetItem::data(NODE_LIST_LINE2).toString().contains("ORVANet");
    if (role == Qt::ToolTipRole && badges && !QListWidgetItem::data(role).isValid())
        return NodeListDelegate::syncBadgesText(QListWidgetItem::data(NODE_LIST_SYNC_STATE).toInt());
    if (role != Qt::AccessibleTextRole)
        return QListWidgetItem::data(role);
    QStringList lines;
    for (const int shown : {int(Qt::DisplayRole), int(NODE_LIST_LINE2), int(NODE_LIST_LINE3)}) {
        const QString line = QListWidgetItem::data(shown).toString().simplified();
        if (!line.isEmpty())
            lines << line;
    }
    if (badges)
        lines << NodeListDelegate::syncBadgesText(QListWidgetItem::data(NODE_LIST_SYNC_STATE).toInt());
    return lines.join(", ");
}
