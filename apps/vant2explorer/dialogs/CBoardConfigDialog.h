#pragma once
// "Board Configuration": one row per feature of a board with a combo box of
// its values; Apply writes the chosen feature set to the board, which then
// starts afresh, and reloads the board in the tree. The dialog's result is
// 1 after Apply and 0 otherwise.

#include "BoardConfigFeatures.h"
#include "MiscUtils.h"

#include <QDialog>
#include <QMetaType>
#include <QVariant>

class ModelNode;
class SlotNode;
class Ui_DialogBoardConfig;

namespace v2e {
class SystemModel;
}

Q_DECLARE_METATYPE(BoardConfigFeatureValue)

// The value a combo box item carries; the default value when the variant
// holds anything else.
BoardConfigFeatureValue featureValueOf(const QVariant& data);

class CBoardConfigDialog : public QDialog, public CMiscUtils {
    Q_OBJECT

public:
    explicit CBoardConfigDialog(QWidget* parent);
    ~CBoardConfigDialog() override;

    // False (the dialog closed, nothing to write) when item is no slot node.
    bool init(v2e::SystemModel* model, ModelNode* item);

    const BoardConfigFeatures& features() const { return m_features; }

signals:
    // Declared for the opener's connections; never emitted: whoever opens
    // the dialog refreshes the hardware tree itself.
    void updateHwTreeModel();

private slots:
    void save();

private:
    void fillTable();

    Ui_DialogBoardConfig* ui;
    v2e::SystemModel* m_model = nullptr;
    SlotNode* m_slot = nullptr;
    BoardConfigFeatures m_features;
};
