#pragma once
// The "System Overview" dialog. Here only its placement helper, which every
// message dialog of the explorer uses to sit over its parent.

class QWidget;

class CSysViewDialog {
public:
    // Moves widget so that its centre lies on its parent's centre, shifted
    // left by half of hCorrection and up by half of vCorrection; the size
    // stays. Returns false. A widget without a parent is left where it is.
    static bool set_pos(QWidget* widget, int vCorrection, int hCorrection);
};
