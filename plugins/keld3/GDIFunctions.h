#pragma once
// The drawing helpers of the setup pages: gradient fills of rectangles,
// outlines, the gradient cell painter with its 3-D frame and text, the
// colour scheme of the grids and the shared cell font.

#include <QColor>
#include <QFont>
#include <QRect>
#include <QString>

#include <vector>

class QPainter;

namespace keld {

enum TGDIPGradient { ggRadial, ggVertical, ggDiagonalForward, ggDiagonalBackward, ggHorizontal };

// Fills rect with a gradient from start to end: vertical from the top row,
// horizontal from the left column, diagonal from a corner. The first and
// last row (column) carry the two colours themselves. ggRadial draws
// nothing.
void FillGradient(QPainter& painter, const QRect& rect, TGDIPGradient gradient, const QColor& start,
                  const QColor& end);
// A 1-px outline along the rectangle's pixels.
void DrawOutline(QPainter& painter, const QRect& rect, const QColor& color);

// A cell: its gradient in the inner rectangle (1 px in when bordered), the
// 3-D frame on the outer edge when bordered, and an optional text in the
// cell font, centred vertically, 6 px from the left or centred.
void DrawGradientCell(QPainter& painter, const QRect& rect, bool bordered, bool vertical, bool bold,
                      const QColor& textColor, const QColor& frameTopLeft, const QColor& frameBottomRight,
                      const QColor& start, const QColor& end, const QString& text, bool leftAligned);

// A gradient with its frame pair.
struct TCellLook {
    QColor start, end, frameTopLeft, frameBottomRight;
};

// The grids' colour scheme.
struct TColorScheme {
    QColor text, overloadText;
    TCellLook header, raisedButton, pressedButton, edit;
    QColor editorBackground, solid;
    QColor moduleRowStart, moduleRowEnd, moduleErrorStart, moduleErrorEnd;
    QColor selectedStart, selectedEnd, selectedErrorStart, selectedErrorEnd, selectedEmptyStart, selectedEmptyEnd;
    QColor emptyStart, emptyEnd, dropStart, dropEnd;
    QColor markerStart, markerEnd, markerOverloadStart, markerOverloadEnd, band, bandOverload;
    QColor barStart, barEnd, measuredStart, measuredEnd, overloadBoxStart, overloadBoxEnd;
    QColor lineAverage, lineAcRms, lineMinMax;
};
const TColorScheme& ColorScheme();

}  // namespace keld

namespace platform::vcl {
class DrawGrid;
}

namespace keld {

// A grid of the setup pages: the relative column widths, rows of 34 px
// under a header row of 24 px, the cell font and the page's background.
void InitCellGrid(platform::vcl::DrawGrid& grid, std::vector<int> colWeights);

// "Tahoma" 11 px at 96 dpi, scaled to the screen's dots per inch.
QFont CellFont(bool bold = false);
int CellFontPixels(double dotsPerInch);

}  // namespace keld
