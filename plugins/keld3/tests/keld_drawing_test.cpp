// The drawing helpers and the caption panel, painted offscreen.

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include "AdvCaptionPanel.h"
#include "GDIFunctions.h"
#include "platform/vcl/kit.h"

namespace {

using keld::TAdvCaptionPanel;
using platform::vcl::Rgb;

// The magenta fill is a colour the tests here never paint with, so a pixel that still has it was
// not touched. QImage leaves its memory uninitialised, so the fill also makes the start defined.
QImage Canvas(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::magenta);
    return image;
}

TEST(KeldDrawing, ABorderedCellHasItsGradientInsideItsFrame)
{
    // The cell QRect(1, 1, 20, 10) covers x 1 to 20 and y 1 to 10, so a 22 x 12 canvas leaves a
    // ring one pixel wide around it to catch painting outside.
    QImage image = Canvas(22, 12);
    {
        // The inner block ends the painter before the pixels are read; an image should not be
        // examined while a painter is still active on it.
        QPainter painter(&image);
        keld::DrawGradientCell(painter, QRect(1, 1, 20, 10), true, true, false, Qt::black, Rgb(0xFFFFFF),
                               Rgb(0xACA899), Rgb(0xFAFAFA), Rgb(0xCFCECF), QString(), true);
    }
    // the frame: top and left white, bottom and right #ACA899
    EXPECT_EQ(image.pixelColor(5, 1), Rgb(0xFFFFFF));
    EXPECT_EQ(image.pixelColor(1, 5), Rgb(0xFFFFFF));
    EXPECT_EQ(image.pixelColor(5, 10), Rgb(0xACA899));
    EXPECT_EQ(image.pixelColor(20, 5), Rgb(0xACA899));
    // the inner 18 x 8: first row the start, last row the end colour
    for (const QPoint corner : {QPoint(2, 2), QPoint(19, 2)})
        EXPECT_EQ(image.pixelColor(corner), Rgb(0xFAFAFA)) << corner.x() << "," << corner.y();
    for (const QPoint corner : {QPoint(2, 9), QPoint(19, 9)})
        EXPECT_EQ(image.pixelColor(corner), Rgb(0xCFCECF)) << corner.x() << "," << corner.y();
    // nothing outside the cell
    EXPECT_EQ(image.pixelColor(0, 0), QColor(Qt::magenta));
    EXPECT_EQ(image.pixelColor(21, 11), QColor(Qt::magenta));
}

TEST(KeldDrawing, GradientsStartAtTheTopOrTheLeft)
{
    QImage image = Canvas(40, 20);
    {
        QPainter painter(&image);
        keld::FillGradient(painter, QRect(0, 0, 20, 20), keld::ggVertical, Rgb(0x000000), Rgb(0xFFFFFF));
        keld::FillGradient(painter, QRect(20, 0, 20, 20), keld::ggHorizontal, Rgb(0xFF0000), Rgb(0x0000FF));
    }
    EXPECT_EQ(image.pixelColor(10, 0), Rgb(0x000000));
    EXPECT_EQ(image.pixelColor(10, 19), Rgb(0xFFFFFF));
    // Rows 9 and 12 lie inside the ramp, so this checks that it rises between its ends rather than
    // switching once from black to white.
    EXPECT_LT(image.pixelColor(10, 9).red(), image.pixelColor(10, 12).red());
    EXPECT_EQ(image.pixelColor(20, 10), Rgb(0xFF0000));
    EXPECT_EQ(image.pixelColor(39, 10), Rgb(0x0000FF));
    // a row of the vertical one is one colour
    EXPECT_EQ(image.pixelColor(0, 7), image.pixelColor(19, 7));
}

TEST(KeldDrawing, ALeftAlignedTextStartsSixPixelsIn)
{
    QImage image = Canvas(120, 24);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        keld::DrawGradientCell(painter, QRect(0, 0, 120, 24), false, true, true, Qt::black, {}, {}, Qt::white,
                               Qt::white, "IIII", true);
    }
    // Columns are searched from the left for the first one with a dark pixel. The break leaves the
    // row loop only, and first >= 0 then ends the column loop. With no text painted, first stays
    // -1 and the lower bound below fails.
    int first = -1;
    for (int x = 0; x < 120 && first < 0; ++x)
        for (int y = 0; y < 24; ++y)
            if (image.pixelColor(x, y).lightness() < 128) {
                first = x;
                break;
            }
    EXPECT_GE(first, 6);
    EXPECT_LE(first, 9);
    EXPECT_EQ(keld::CellFontPixels(96), 11);
    EXPECT_EQ(keld::CellFontPixels(144), 17);
}

TEST(KeldDrawing, TheCaptionPanel)
{
    TAdvCaptionPanel panel;
    panel.setFont(platform::vcl::PixelFont("MS Sans Serif", 11));
    // The caption font follows the panel's font one pixel smaller: 11 gives 10 and 14 gives 13.
    // Once the adjustment is off, setting 20 leaves it at 13.
    EXPECT_EQ(panel.CaptionFont().pixelSize(), 10);
    EXPECT_TRUE(panel.CaptionFont().bold());
    EXPECT_EQ(panel.CaptionFontColor(), Rgb(0xF0F0F0));
    // a font change derives it again
    panel.setFont(platform::vcl::PixelFont("MS Sans Serif", 14));
    EXPECT_EQ(panel.CaptionFont().pixelSize(), 13);
    panel.SetAdjustCaptionFont(false);
    panel.setFont(platform::vcl::PixelFont("MS Sans Serif", 20));
    EXPECT_EQ(panel.CaptionFont().pixelSize(), 13);

    panel.resize(300, 200);
    // Margins of 4 at the left, right and bottom and 20 at the top: 300 - 2 * 4 = 292 and 200 - 20
    // - 4 = 176. Without shrinking only the side margins go.
    EXPECT_EQ(panel.ChildArea(), QRect(4, 20, 292, 176));
    panel.SetShrinkClientRect(false);
    EXPECT_EQ(panel.ChildArea(), QRect(0, 20, 300, 176));

    panel.SetCaption("Used modules");
    panel.Color = Rgb(0xD1D7E2);
    const QImage picture = panel.grab().toImage();
    EXPECT_EQ(picture.pixelColor(290, 0), Rgb(0x98A7BD));   // the band's top row
    EXPECT_EQ(picture.pixelColor(290, 17), Rgb(0x8090A7));  // its last row
    EXPECT_EQ(picture.pixelColor(150, 100), Rgb(0xD1D7E2)); // the body

    // collapse keeps the caption only; expand restores the height
    panel.Expandable = true;
    panel.SetState(keld::psCollapsed);
    // 18 is the height of the caption band, whose rows 0 to 17 were sampled above.
    EXPECT_EQ(panel.height(), 18);
    EXPECT_EQ(panel.InitialHeight(), 200);
    EXPECT_TRUE(panel.ChildArea().isEmpty());
    panel.SetState(keld::psExpanded);
    EXPECT_EQ(panel.height(), 200);
}

}  // namespace

int main(int argc, char** argv)
{
    // Qt reads both variables while QApplication is constructed, so they have to be set before it.
    // A scale factor of 1 keeps widget coordinates equal to image pixels.
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    qputenv("QT_SCALE_FACTOR", "1");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
