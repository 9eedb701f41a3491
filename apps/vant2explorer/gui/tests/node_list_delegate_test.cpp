#include "NodeListDelegate.h"
#include "paint_recorder.h"

#include <QDir>
#include <QIcon>
#include <QImage>
#include <QListWidget>
#include <QPainter>
#include <QStandardItemModel>
#include <QStyleOptionViewItem>

#include <gtest/gtest.h>

#include <optional>

namespace {

const QRgb kWhite = qRgb(255, 255, 255);

struct Entry {
    std::optional<QString> selection;  // role 259; none: not set
    QString line2 = "Host PC";
    int syncState = 0;
    bool icon = false;
    QVariant line2Colour;
};

QImage paintEntry(const Entry& entry)
{
    QStandardItemModel model;
    auto* item = new QStandardItem("Local System");
    item->setData(entry.line2, NODE_LIST_LINE2);
    item->setData("127.0.0.1", NODE_LIST_LINE3);
    if (entry.selection)
        item->setData(*entry.selection, NODE_LIST_SELECTION);
    item->setData(entry.syncState, NODE_LIST_SYNC_STATE);
    if (entry.line2Colour.isValid())
        item->setData(entry.line2Colour, NODE_LIST_LINE2_COLOUR);
    if (entry.icon) {
        QPixmap picture(48, 40);
        picture.fill(Qt::yellow);  // light, so the text is the darkest
        item->setData(QIcon(picture), Qt::DecorationRole);
    }
    model.appendRow(item);

    QImage image(220, 80, QImage::Format_RGB32);
    image.fill(kWhite);
    QPainter painter(&image);
    QStyleOptionViewItem option;
    option.rect = QRect(0, 0, 200, 70);
    NodeListDelegate delegate;
    EXPECT_EQ(delegate.sizeHint(option, model.index(0, 0)), QSize(200, 70));
    delegate.paint(&painter, option, model.index(0, 0));
    painter.end();
    return image;
}

int countColour(const QImage& image, QRgb colour)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += image.pixel(x, y) == colour ? 1 : 0;
    return n;
}

// Rows holding a run of at least 20 pixels of the colour: the badges' frames.
int framedRows(const QImage& image, QRgb colour)
{
    int rows = 0;
    for (int y = 0; y < image.height(); ++y) {
        int run = 0, longest = 0;
        for (int x = 0; x < image.width(); ++x) {
            run = image.pixel(x, y) == colour ? run + 1 : 0;
            longest = std::max(longest, run);
        }
        rows += longest >= 20 ? 1 : 0;
    }
    return rows;
}

// The left-most dark pixel of the title's rows.
int titleLeft(const QImage& image)
{
    for (int x = 0; x < image.width(); ++x)
        for (int y = 8; y < 26; ++y)
            if (qGray(image.pixel(x, y)) < 100)
                return x;
    return -1;
}

} // namespace

TEST(NodeListDelegate, SelectionBackground)
{
    const struct {
        std::optional<QString> selection;
        bool background;
    } cases[] = {{QString("selected"), true}, {std::nullopt, true}, {QString("unselected"), false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.selection.value_or("(none)").toStdString());
        const QImage image = paintEntry({c.selection, "Host PC", 0, false, QVariant()});
        EXPECT_EQ(image.pixel(100, 5) == qRgb(241, 241, 241), c.background);
        EXPECT_EQ(image.pixel(0, 35) == qRgb(220, 220, 220), c.background) << "the light grey frame";
    }
}

TEST(NodeListDelegate, SyncBadgesOnlyForNetworkedSystems)
{
    const QRgb green = qRgb(96, 169, 23);
    const QRgb grey = qRgb(200, 200, 200);
    const struct {
        QString line2;
        int state;
        int greenFrames;  // frames of the two badges in green (0, 1 or 2)
    } cases[] = {
        {"ORVANet 192.0.2.10", 2, 2}, {"ORVANet 192.0.2.10", 1, 1}, {"ORVANet 192.0.2.10", 3, 1},
        {"ORVANet 192.0.2.10", 0, 0}, {"Host PC", 2, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line2.toStdString() + " state " + std::to_string(c.state));
        const QImage image = paintEntry({QString("unselected"), c.line2, c.state, false, QVariant()});
        if (c.greenFrames < 0) {
            EXPECT_EQ(countColour(image, green), 0);
            EXPECT_EQ(framedRows(image, grey), 0);
            continue;
        }
        // Each frame has a top and a bottom line.
        EXPECT_EQ(framedRows(image, green), 2 * c.greenFrames);
        EXPECT_EQ(framedRows(image, grey), 2 * (2 - c.greenFrames));
    }
}

TEST(NodeListDelegate, TextStartsAfterThePictureOrAtFifteen)
{
    const int withoutIcon = titleLeft(paintEntry({QString("unselected"), "Host PC", 0, false, QVariant()}));
    EXPECT_GE(withoutIcon, 15);
    EXPECT_LE(withoutIcon, 18);
    const int withIcon = titleLeft(paintEntry({QString("unselected"), "Host PC", 0, true, QVariant()}));
    EXPECT_GE(withIcon, 60);
    EXPECT_LE(withIcon, 63);
}

TEST(NodeListDelegate, SecondLineColourOnlyFromANumber)
{
    const QRgb red = qRgb(255, 0, 0);
    EXPECT_GT(countColour(paintEntry({QString("unselected"), "Host PC", 0, false, int(Qt::red)}), red), 0);
    EXPECT_EQ(countColour(paintEntry({QString("unselected"), "Host PC", 0, false, QString("red")}), red), 0);
}

// Every enclosure picture of the program, as the window makes an entry's
// icon from it: painted in the list's entry, it ends before the text
// starts, and it is shrunk to the space beside the text, not below it.
TEST(NodeListDelegate, EveryEnclosurePictureEndsBeforeTheText)
{
    QStringList resources;
    for (const QString& name : QDir(":/enc_icons/res").entryList({"*.png"}))
        resources << ":/enc_icons/res/" + name;
    resources << ":/icons/res/laptop.png";
    ASSERT_GE(resources.size(), 17);
    const QSize space = NodeListDelegate::pictureSpace();
    for (const QString& resource : resources) {
        SCOPED_TRACE(resource.toStdString());
        const QPixmap picture(resource);
        ASSERT_FALSE(picture.isNull());
        QStandardItemModel model;
        auto* item = new QStandardItem("rack-a");
        item->setData(NodeListDelegate::entryIcon(picture), Qt::DecorationRole);
        item->setData("ORVAN-ENC-6", NODE_LIST_LINE2);
        item->setData("IP:\t192.0.2.2[SIM]", NODE_LIST_LINE3);
        model.appendRow(item);

        // An entry lower in a wider list, as the window lays it out.
        PaintRecorder recorder(QSize(300, 300));
        QPainter painter(&recorder);
        QStyleOptionViewItem option;
        option.rect = QRect(0, 140, 248, 70);
        NodeListDelegate().paint(&painter, option, model.index(0, 0));
        painter.end();

        ASSERT_EQ(recorder.pictures().size(), 1u);
        ASSERT_GE(recorder.texts().size(), 3u);
        const QRectF drawn = recorder.pictures().front();
        EXPECT_GE(drawn.left(), 5);
        EXPECT_LE(drawn.left() + drawn.width(), recorder.textLeft()) << "the picture runs into the text";
        EXPECT_EQ(recorder.textLeft(), 55 + 5);
        EXPECT_GE(drawn.top(), 140 + 10);
        EXPECT_LE(drawn.top() + drawn.height(), 140 + 70 - 10);
        // Every picture is larger than the space: it fills its width or its
        // height.
        EXPECT_TRUE(drawn.width() == space.width() || drawn.height() == space.height())
            << drawn.width() << " x " << drawn.height();
    }
}

// A screen reader reads an entry by its accessible text: the title and
// both lines below it, as they are now.
TEST(NodeListDelegate, AnEntryReadsItsTitleAndItsLines)
{
    QListWidget list;
    auto* remote = new NodeListEntry();
    remote->setData(Qt::DisplayRole, "far-b");
    remote->setData(NODE_LIST_LINE2, "Communication problem");
    remote->setData(NODE_LIST_LINE3, "IP:\t192.0.2.3");
    auto* local = new NodeListEntry();
    local->setData(Qt::DisplayRole, "Local System");
    local->setData(NODE_LIST_LINE2, "Host PC");
    list.addItem(remote);
    list.addItem(local);
    const QAbstractItemModel* model = list.model();
    EXPECT_EQ(model->index(0, 0).data(Qt::AccessibleTextRole).toString(),
              "far-b, Communication problem, IP: 192.0.2.3");
    EXPECT_EQ(model->index(1, 0).data(Qt::AccessibleTextRole).toString(), "Local System, Host PC");
    // The drawn roles are untouched.
    EXPECT_EQ(model->index(0, 0).data(NODE_LIST_LINE3).toString(), "IP:\t192.0.2.3");

    remote->setData(NODE_LIST_LINE2, "ORVAN-ENC-6");
    EXPECT_EQ(model->index(0, 0).data(Qt::AccessibleTextRole).toString(), "far-b, ORVAN-ENC-6, IP: 192.0.2.3");
    EXPECT_FALSE(model->index(0, 0).data(Qt::ToolTipRole).isValid());

    // A networked system's badges are read out and shown as a tool tip
    // with their states, not by colour alone.
    remote->setData(NODE_LIST_LINE2, "ORVANet 2.1");
    const std::pair<int, const char*> states[] = {
        {0, "SyncIn off, SyncOut off"}, {1, "SyncIn off, SyncOut on"},
        {2, "SyncIn on, SyncOut on"},   {3, "SyncIn on, SyncOut off"}};
    for (const auto& [state, text] : states) {
        remote->setData(NODE_LIST_SYNC_STATE, state);
        EXPECT_EQ(model->index(0, 0).data(Qt::AccessibleTextRole).toString(),
                  QString("far-b, ORVANet 2.1, IP: 192.0.2.3, ") + text);
        EXPECT_EQ(model->index(0, 0).data(Qt::ToolTipRole).toString(), text);
    }
}
