/*
 * Paints a framed panel with a gradient caption band and lets a click in the caption fold it down
 * to that band. The setters store a value and then ask for a repaint, new contents margins or
 * both; paintEvent draws everything from the stored state. The contents margins are what keeps the
 * child area clear of the band. The caption font follows the panel's own font through changeEvent
 * for as long as adjusting is on.
 */
#include "AdvCaptionPanel.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>

#include "GDIFunctions.h"
#include "platform/vcl/kit.h"

namespace keld {

using platform::vcl::Rgb;

TAdvCaptionPanel::TAdvCaptionPanel(QWidget* parent)
    : QWidget(parent), TopColor(Rgb(0x98A7BD)), BottomColor(Rgb(0x8090A7)), BorderColor(Rgb(0x7F9DB9)),
      Color(palette().color(QPalette::Window))
{
    // Qt does not clear the background first with this attribute, so paintEvent must fill the
    // whole rectangle, which its body and band fills do together.
    setAttribute(Qt::WA_OpaquePaintEvent);
    DeriveCaptionFont();
    UpdateMargins();
}

TAdvCaptionPanel::~TAdvCaptionPanel() = default;

void TAdvCaptionPanel::SetCaption(const QString& caption)
{
    caption_ = caption;
    setAccessibleName(caption);
    update();
}

void TAdvCaptionPanel::SetCaptionHeight(int height)
{
    captionHeight_ = std::max(0, height);
    UpdateMargins();
    update();
}

void TAdvCaptionPanel::SetShrinkClientRect(bool shrink)
{
    shrink_ = shrink;
    UpdateMargins();
}

void TAdvCaptionPanel::UpdateMargins()
{
    const int side = shrink_ ? 4 : 0;
    // With the default caption height of 18 the children start at row 20, and 4 rows stay free at
    // the bottom.
    setContentsMargins(side, captionHeight_ + 2, side, 4);
}

void TAdvCaptionPanel::SetCaptionFont(const QFont& font, const QColor& color)
{
    captionFont_ = font;
    captionFontColor_ = color;
    update();
}

void TAdvCaptionPanel::SetAdjustCaptionFont(bool adjust)
{
    adjust_ = adjust;
    if (adjust_)
        DeriveCaptionFont();
}

void TAdvCaptionPanel::DeriveCaptionFont()
{
    if (!adjust_)
        return;
    QFont derived = font();
    // pixelSize() is -1 for a font given in points, so such a font is reduced in points instead.
    // Both branches stop at 1 because Qt refuses sizes of zero or less.
    if (derived.pixelSize() > 0)
        derived.setPixelSize(std::max(1, derived.pixelSize() - 1));
    else
        derived.setPointSizeF(std::max(1.0, derived.pointSizeF() - 0.75));  // one pixel at 96 dpi
    derived.setBold(true);
    captionFont_ = derived;
    captionFontColor_ = Rgb(0xF0F0F0);
    update();
}

void TAdvCaptionPanel::SetState(TPanelState state)
{
    // Without this return a second collapse would store the folded height in initialHeight_, and
    // the full height would be lost.
    if (state == state_)
        return;
    state_ = state;
    if (state_ == psCollapsed) {
        initialHeight_ = height();
        resize(width(), captionHeight_);
    } else {
        resize(width(), initialHeight_);
    }
    update();
}

void TAdvCaptionPanel::SetCaptionAlign(TCaptionAlign align)
{
    align_ = align;
    update();
}

void TAdvCaptionPanel::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange)
        DeriveCaptionFont();
    QWidget::changeEvent(event);
}

void TAdvCaptionPanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRect client = rect();
    const QRect band(client.left(), client.top(), client.width(), captionHeight_);
    // The body starts two rows inside the band and the band is painted later over these rows, so
    // no gap can show between them.
    const QRect body(client.left(), client.top() + captionHeight_ - 2, client.width(),
                     client.height() - (captionHeight_ - 2));
    if (GradientBackground)
        FillGradient(painter, body, ggVertical, TopColor, BottomColor);
    else
        painter.fillRect(body, Color);
    FillGradient(painter, band, ggVertical, TopColor, BottomColor);
    if (DrawBorder)
        DrawOutline(painter, client, BorderColor);
    if (Expandable) {
        const QRect button(client.right() - 15 + 1, client.top() + 3, 12, 12);
        const QPixmap& picture = state_ == psExpanded
                                     ? (down_ && !PictureCollapseDown.isNull() ? PictureCollapseDown : PictureCollapse)
                                     : (down_ && !PictureExpandDown.isNull() ? PictureExpandDown : PictureExpand);
        if (!picture.isNull())
            painter.drawPixmap(button, picture);
    }
    int textLeft = 4;
    if (!Icon.isNull()) {
        // An IconSize of -1 gives a fixed 16 by 16 icon with the text from column 22. A size of 12
        // in an 18-high band puts the icon at column 10, row 3 and the text at column 30.
        if (IconSize == -1) {
            painter.drawPixmap(QRect(client.left() + 2, client.top() + 1, 16, 16), Icon);
            textLeft = 22;
        } else {
            painter.drawPixmap(QRect(client.left() + 10, client.top() + (captionHeight_ - IconSize) / 2, IconSize,
                                     IconSize),
                               Icon);
            textLeft = IconSize + 18;
        }
    }
    if (GradientBackground) {
        painter.fillRect(QRect(client.left(), client.top(), client.width(), 1), Rgb(0x728198));
        painter.fillRect(QRect(client.left(), client.bottom(), client.width(), 1), Rgb(0x6B798F));
    }
    if (caption_.isEmpty())
        return;
    QRect text(client.left() + textLeft, client.top() + 1, client.width() - textLeft - 1,
               captionHeight_ > 0 ? captionHeight_ - 1 : client.height() - 1);
    painter.setFont(captionFont_);
    painter.setPen(captionFontColor_);
    const Qt::Alignment horizontal = align_ == caLeft ? Qt::AlignLeft : align_ == caCenter ? Qt::AlignHCenter
                                                                                             : Qt::AlignRight;
    painter.drawText(text, horizontal | Qt::AlignVCenter | Qt::TextSingleLine, caption_);
}

void TAdvCaptionPanel::mousePressEvent(QMouseEvent* event)
{
    const QPoint p = event->position().toPoint();
    if (Expandable && event->button() == Qt::LeftButton && p.x() > width() - 15 && p.x() < width() - 3 &&
        p.y() > 3 && p.y() < 15) {
        down_ = true;
        update();
    }
    QWidget::mousePressEvent(event);
}

// The release toggles the state across the full width of the top 19 rows, wherever the press was;
// down_ only picks the pressed picture.
void TAdvCaptionPanel::mouseReleaseEvent(QMouseEvent* event)
{
    down_ = false;
    if (Expandable && event->button() == Qt::LeftButton && event->position().y() < 19)
        SetState(state_ == psExpanded ? psCollapsed : psExpanded);
    update();
    QWidget::mouseReleaseEvent(event);
}

}  // namespace keld
