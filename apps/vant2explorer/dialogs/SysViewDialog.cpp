#include "SysViewDialog.h"

#include <QWidget>

bool CSysViewDialog::set_pos(QWidget* widget, int vCorrection, int hCorrection)
{
    if (!widget || !widget->parentWidget())
        return false;
    widget->setGeometry(0, 0, widget->width(), widget->height());
    const QRect parent = widget->parentWidget()->geometry();
    // The own rectangle is (0, 0, width - 1, height - 1); C++ division
    // truncates toward zero.
    const int ownRight = widget->width() - 1;
    const int ownBottom = widget->height() - 1;
    const int x = (parent.left() + parent.right() - hCorrection) / 2 - (0 + ownRight) / 2;
    const int y = (parent.top() + parent.bottom() - vCorrection) / 2 - (0 + ownBottom) / 2;
    widget->move(x, y);
    return false;
}
