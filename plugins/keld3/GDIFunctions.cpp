/*
 * Paints gradients, outlines and framed text cells with a caller's QPainter, and supplies the
 * colours, font and row sizes that the grids share. DrawGradientCell builds on FillGradient for
 * its background and on CellFont for its text, and InitCellGrid gives a grid the same font over
 * the page colour. The colour scheme is built once and then only read. When DrawGradientCell has
 * drawn text, its font and pen stay set on the painter.
 */
#include "GDIFunctions.h"

#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QScreen>

#include <cmath>

#include "platform/vcl/kit.h"

namespace keld {

using platform::vcl::Rgb;

void FillGradient(QPainter& painter, const QRect& rect, TGDIPGradient gradient, const QColor& start,
                  const QColor& end)
{
    if (rect.isEmpty() || gradient == ggRadial)
        return;
    // From the centre of the first pixel to the centre of the last, so
    // that the edges carry the colours themselves.
    const QPointF topLeft(rect.left() + 0.5, rect.top() + 0.5);
    // QRect::right() and bottom() name the last pixel inside, not the edge behind it, so + 0.5 is
    // that pixel's centre: a rectangle 24 px high from row 0 runs from 0.5 to 23.5.
    const QPointF bottomRight(rect.right() + 0.5, rect.bottom() + 0.5);
    QLinearGradient fill;
    switch (gradient) {
    case ggVertical: fill = QLinearGradient(topLeft, QPointF(topLeft.x(), bottomRight.y())); break;
    case ggHorizontal: fill = QLinearGradient(topLeft, QPointF(bottomRight.x(), topLeft.y())); break;
    case ggDiagonalForward: fill = QLinearGradient(topLeft, bottomRight); break;
    case ggDiagonalBackward:
        fill = QLinearGradient(QPointF(bottomRight.x(), topLeft.y()), QPointF(topLeft.x(), bottomRight.y()));
        break;
    case ggRadial: return;
    }
    fill.setColorAt(0, start);
    fill.setColorAt(1, end);
    painter.fillRect(rect, fill);
}

// Four filled strips leave the painter's pen and brush alone. The corner pixels are painted twice,
// which shows only with a translucent colour.
void DrawOutline(QPainter& painter, const QRect& rect, const QColor& color)
{
    if (rect.isEmpty())
        return;
    painter.fillRect(QRect(rect.left(), rect.top(), rect.width(), 1), color);
    painter.fillRect(QRect(rect.left(), rect.bottom(), rect.width(), 1), color);
    painter.fillRect(QRect(rect.left(), rect.top(), 1, rect.height()), color);
    painter.fillRect(QRect(rect.right(), rect.top(), 1, rect.height()), color);
}

void DrawGradientCell(QPainter& painter, const QRect& rect, bool bordered, bool vertical, bool bold,
                      const QColor& textColor, const QColor& frameTopLeft, const QColor& frameBottomRight,
                      const QColor& start, const QColor& end, const QString& text, bool leftAligned)
{
    QRect inner = bordered ? rect.adjusted(1, 1, -1, -1) : rect;
    FillGradient(painter, inner, vertical ? ggVertical : ggHorizontal, start, end);
    if (bordered) {
        painter.fillRect(QRect(rect.left(), rect.top(), rect.width(), 1), frameTopLeft);
        painter.fillRect(QRect(rect.left(), rect.top(), 1, rect.height()), frameTopLeft);
        // The bottom and right strips come second and so own the two corners they share with the
        // top and left ones.
        painter.fillRect(QRect(rect.left(), rect.bottom(), rect.width(), 1), frameBottomRight);
        painter.fillRect(QRect(rect.right(), rect.top(), 1, rect.height()), frameBottomRight);
    }
    if (text.isEmpty())
        return;
    const QFont font = CellFont(bold);
    painter.setFont(font);
    painter.setPen(textColor);
    const int textHeight = QFontMetrics(font).height();
    // Only the top edge moves. In a bordered cell 24 px high at row 0, inner spans rows 1 to 22,
    // and text 13 px high starts at (1 + 22 + 1 - 13) / 2 = 5.
    inner.setTop((inner.top() + inner.bottom() + 1 - textHeight) / 2);
    if (leftAligned)
        inner.setLeft(inner.left() + 6);
    painter.drawText(inner, Qt::AlignTop | (leftAligned ? Qt::AlignLeft : Qt::AlignHCenter) | Qt::TextSingleLine,
                     text);
}

const TColorScheme& ColorScheme()
{
    // Built by the first call. C++ initialises a function's static once even if threads meet here,
    // and the returned reference stays good until the program ends.
    static const TColorScheme scheme = [] {
        TColorScheme s;
        s.text = Qt::black;
        s.overloadText = Qt::red;
        s.header = {Rgb(0xFAFAFA), Rgb(0xCFCECF), Qt::white, Rgb(0xACA899)};
        s.raisedButton = {Rgb(0xF0F0F0), Rgb(0xDDDDDD), Qt::white, Rgb(0xACA899)};
        s.pressedButton = {Rgb(0x9AA6B6), Rgb(0xA6B5CA), Rgb(0x6A7787), Qt::white};
        s.edit = {Rgb(0xF1F3F6), Qt::white, Rgb(0xC0C0C0), Rgb(0x808080)};
        s.editorBackground = Rgb(0xF1F3F6);
        s.solid = Rgb(0xECECEC);
        s.moduleRowStart = Rgb(0xDAD8D3);
        s.moduleRowEnd = Rgb(0xCAC6BE);
        s.moduleErrorStart = Rgb(0xCC5050);
        s.moduleErrorEnd = Rgb(0xDE7A7A);
        s.selectedStart = Rgb(0xB4B3AE);
        s.selectedEnd = Rgb(0xACA899);
        s.selectedErrorStart = Rgb(0xD72929);
        s.selectedErrorEnd = Rgb(0xE23C3C);
        s.selectedEmptyStart = Rgb(0xA7AEBB);
        s.selectedEmptyEnd = Rgb(0xB9BDC5);
        s.emptyStart = Rgb(0xC5C9D1);
        s.emptyEnd = Rgb(0xCCD2DB);
        s.dropStart = Rgb(0xF8D749);
        s.dropEnd = Rgb(0xFDB610);
        s.markerStart = Rgb(0xA8FFA8);
        s.markerEnd = Rgb(0x06FD06);
        s.markerOverloadStart = Rgb(0xFD6767);
        s.markerOverloadEnd = Rgb(0xFF0B0B);
        s.band = Rgb(0xDDDDDD);
        s.bandOverload = Rgb(0xF0ACAE);
        s.barStart = Rgb(0xABB0B9);
        s.barEnd = Rgb(0xD9DEE7);
        s.measuredStart = Rgb(0x06FD06);
        s.measuredEnd = Rgb(0xA8FFA8);
        s.overloadBoxStart = Rgb(0xFF0B0B);
        s.overloadBoxEnd = Rgb(0xFD6767);
        s.lineAverage = Qt::black;
        s.lineAcRms = Rgb(0x800000);
        s.lineMinMax = Rgb(0x000080);
        return s;
    }();
    return scheme;
}

// Rounds to whole pixels: 96 dpi gives 11, 120 dpi gives 13.75 and so 14.
int CellFontPixels(double dotsPerInch) { return static_cast<int>(std::lround(11.0 * dotsPerInch / 96.0)); }

QFont CellFont(bool bold)
{
    // Without a GUI application or a screen the font keeps its 11 px for 96 dpi.
    double dpi = 96.0;
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        if (QScreen* screen = app->primaryScreen())
            dpi = screen->logicalDotsPerInch();
    return platform::vcl::PixelFont("Tahoma", CellFontPixels(dpi), bold);
}

void InitCellGrid(platform::vcl::DrawGrid& grid, std::vector<int> colWeights)
{
    grid.SetColWeights(std::move(colWeights));
    grid.SetDefaultRowHeight(34);
    grid.SetRowCount(1);
    grid.SetRowHeight(0, 24);
    grid.setFont(CellFont());
    grid.viewport()->setAutoFillBackground(true);
    QPalette palette = grid.viewport()->palette();
    // Both roles get the page colour, so the automatic fill shows it whichever of the two the
    // viewport paints with.
    palette.setColor(QPalette::Window, platform::vcl::Rgb(0xD1D7E2));
    palette.setColor(QPalette::Base, platform::vcl::Rgb(0xD1D7E2));
    grid.viewport()->setPalette(palette);
}

}  // namespace keld
