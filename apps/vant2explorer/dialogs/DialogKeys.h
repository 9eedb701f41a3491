#pragma once
// Keys a dialog ignores: an event filter on the dialog and on every child it
// has when installed, which eats the key presses of the given keys so that
// neither a field nor the dialog's own default and cancel handling sees
// them. Every other key goes on as usual.

#include <QEvent>
#include <QKeyEvent>
#include <QObject>
#include <QWidget>

#include <initializer_list>
#include <vector>

class SwallowedKeys : public QObject {
public:
    // Owned by dialog.
    static void install(QWidget* dialog, std::initializer_list<int> keys)
    {
        auto* filter = new SwallowedKeys(dialog, keys);
        dialog->installEventFilter(filter);
        for (QWidget* child : dialog->findChildren<QWidget*>())
            child->installEventFilter(filter);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress)
            for (int key : m_keys)
                if (static_cast<QKeyEvent*>(event)->key() == key)
                    return true;
        return QObject::eventFilter(watched, event);
    }

private:
    SwallowedKeys(QObject* owner, std::initializer_list<int> keys) : QObject(owner), m_keys(keys) {}

    std::vector<int> m_keys;
};
