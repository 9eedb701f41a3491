#pragma once
// The "System Overview" dialog: one read-only row per board of a system
// tree, from the tree root's board information table, in a short view of
// four columns or an extended one of seventeen. The class also holds the
// placement helpers every explorer dialog uses to sit over its parent.

#include "ModelNode.h"

#include <QDialog>

#include <vector>

class QWidget;
class Ui_DialogSysOverview;

class CSysViewDialog : public QDialog {
    Q_OBJECT

public:
    explicit CSysViewDialog(QWidget* parent);
    ~CSysViewDialog() override;

    // Shows rows (the caption row first, then one per board; not owned) in
    // the extended or the short view.
    void setData(const std::vector<BoardInfoRow>* rows, bool extended);

    // Moves widget so that its centre lies on its parent's centre, shifted
    // left by half of hCorrection and up by half of vCorrection; the size
    // stays. Returns false. A widget without a parent is left where it is.
    static bool set_pos(QWidget* widget, int vCorrection, int hCorrection);

    // Centres widget on its parent, less the corrections; the size stays.
    // What the slot set_pos does for this dialog, for any explorer dialog.
    static void centreOnParent(QWidget* widget, int correction_h, int correction_w);

    // The columns of each view, as column numbers of a BoardInfoRow.
    static const std::vector<int>& columnsOf(bool extended);

public slots:
    void hdl_ButtonClose();
    // Centres the dialog on its parent, less the corrections; the size stays.
    void set_pos(int correction_h, int correction_w);

private:
    void fillHeader();
    void fillRows();

    Ui_DialogSysOverview* ui;
    const std::vector<BoardInfoRow>* m_rows = nullptr;
    bool m_extended = false;
};
