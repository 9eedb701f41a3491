#pragma once
// The main window's entry to the service dialogs of a board, an enclosure
// or a network node: each operation opens its dialog over the main window,
// runs it modally and frees it. No state.

#include "MiscUtils.h"

class ModelNode;
class QWidget;

namespace v2e {
class SystemModel;
}

class CHwTools : public CMiscUtils {
public:
    // "Hardware Tools" for an enclosure or a slot holding a board;
    // factoryTest runs the factory self test.
    void showSelfTestDialog(QWidget* mainWindow, ModelNode* item, v2e::SystemModel* model, bool factoryTest);
};
