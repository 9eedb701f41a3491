// What a screen reader finds in the board and enclosure dialogs: every
// button, combo box, check box and text field has a name to read out.

#include "CBoardConfigDialog.h"
#include "CChannelModulesDialog.h"
#include "CCrossgradeDialog.h"
#include "CDialogSetEEPROM.h"
#include "CEnclosureDialog.h"
#include "CFWUpdateDialog.h"
#include "CFWUpdateProDialog.h"
#include "ServiceFixture.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>

#include <functional>

namespace {

using service_test::ServiceDialogTest;

class DialogAccess : public ServiceDialogTest {};

// The controls of the widget that a screen reader would read without a name.
QStringList unnamedControls(QWidget& widget)
{
    QStringList unnamed;
    for (QWidget* child : widget.findChildren<QWidget*>()) {
        const bool control = qobject_cast<QAbstractButton*>(child) || qobject_cast<QComboBox*>(child) ||
                             qobject_cast<QLineEdit*>(child) || qobject_cast<QPlainTextEdit*>(child);
        // A combo box's own line edit is read through the combo box; a
        // table's corner button is the table's own.
        if (!control || qobject_cast<QComboBox*>(child->parentWidget()) ||
            qstrcmp(child->metaObject()->className(), "QTableCornerButton") == 0)
            continue;
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(child);
        if (!face || face->text(QAccessible::Name).trimmed().isEmpty())
            unnamed << child->objectName() + " (" + child->metaObject()->className() + ")";
    }
    return unnamed;
}

TEST_F(DialogAccess, EveryControlHasAName)
{
    startModel(true);
    EnclosureNode* enclosure = firstEnclosure(model->localRoot());
    ASSERT_NE(enclosure, nullptr);
    SlotNode* can = nullptr;
    for (SlotNode* slot : boardSlots(*enclosure))
        if (slot->baseModel == "03167409")
            can = slot;
    ASSERT_NE(can, nullptr);
    const struct {
        const char* name;
        std::function<std::unique_ptr<QWidget>()> make;
    } rows[] = {
        {"firmware update",
         [&] {
             auto d = std::make_unique<CFWUpdateDialog>(nullptr);
             d->setData(model.get(), enclosure);
             return std::unique_ptr<QWidget>(std::move(d));
         }},
        {"firmware update pro",
         [&] {
             auto d = std::make_unique<CFWUpdateProDialog>(nullptr);
             d->setData(model.get(), can);
             return std::unique_ptr<QWidget>(std::move(d));
         }},
        {"firmware select",
         [&] {
             auto d = std::make_unique<CFWSelectDialog>(nullptr);
             d->setFiles({"a.rpd"});
             return std::unique_ptr<QWidget>(std::move(d));
         }},
        {"base eeprom",
         [&] {
             auto d = std::make_unique<CDialogSetEEPROM>(nullptr);
             d->init(model.get(), can, can->number);
             return std::unique_ptr<QWidget>(std::move(d));
         }},
        {"simple cross grade", [] { return std::unique_ptr<QWidget>(std::make_unique<CCrossgradeSimpleDialog>(nullptr)); }},
        {"cross grade",
         [&] {
             auto d = std::make_unique<CCrossgradeDialog>(nullptr);
             d->setData(model.get(), can->number);
             return std::unique_ptr<QWidget>(std::move(d));
         }},
        {"board configuration",
         [&] {
             auto d = std::make_unique<CBoardConfigDialog>(nullptr);
             d->init(model.get(), can);
             return std::unique_ptr<QWidget>(std::move(d));
         }},
        {"enclosure data",
         [&] {
             auto d = std::make_unique<CEnclosureDialog>(nullptr);
             d->setData(model.get(), enclosure);
             return std::unique_ptr<QWidget>(std::move(d));
         }},
        {"channel modules", [] { return std::unique_ptr<QWidget>(std::make_unique<CChannelModulesDialog>(nullptr)); }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::unique_ptr<QWidget> widget = row.make();
        widget->show();
        EXPECT_EQ(unnamedControls(*widget), QStringList{});
        EXPECT_FALSE(widget->windowTitle().isEmpty());
    }
}

} // namespace
