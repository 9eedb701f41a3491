#pragma once
// Reads the context menus a window shows and picks an entry, and looks at
// the modal dialogs an entry opens.

#include "InProgress.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QMenu>
#include <QTimer>

#include <functional>
#include <string>
#include <vector>

// The entries of a menu as texts: "Name", "Name (off)" for a disabled one,
// "Name > [a, b]" for a submenu.
inline std::string describeMenu(const QMenu& menu)
{
    std::string text;
    for (QAction* action : menu.actions()) {
        if (action->isSeparator())
            continue;
        if (!text.empty())
            text += ", ";
        text += action->text().toStdString();
        if (!action->isEnabled())
            text += " (off)";
        if (QMenu* sub = action->menu())
            text += " > [" + describeMenu(*sub) + "]";
    }
    return text;
}

// The action reached through the texts of path (submenus, then the entry).
inline QAction* findEntry(const QMenu& menu, const std::vector<std::string>& path, size_t at = 0)
{
    for (QAction* action : menu.actions()) {
        if (action->text().toStdString() != path.at(at))
            continue;
        if (at + 1 == path.size())
            return action;
        return action->menu() ? findEntry(*action->menu(), path, at + 1) : nullptr;
    }
    return nullptr;
}

// Stands in for the user at a menu: notes what each menu offered and
// chooses the entry of pick (none when empty), triggering it as a real
// menu does.
struct MenuProbe {
    std::vector<std::string> menus;
    std::vector<std::string> pick;

    std::function<QAction*(QMenu&, const QPoint&)> runner()
    {
        return [this](QMenu& menu, const QPoint&) -> QAction* {
            menus.push_back(describeMenu(menu));
            if (pick.empty())
                return nullptr;
            QAction* chosen = findEntry(menu, pick);
            if (chosen)
                chosen->trigger();
            return chosen;
        };
    }
};

// Calls look with every modal dialog shown while it lives, then closes it
// unless look did.
class ModalProbe : public QObject {
public:
    explicit ModalProbe(std::function<void(QDialog&)> look) : m_look(std::move(look))
    {
        connect(&m_timer, &QTimer::timeout, this, [this] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            // Progress boxes close themselves. Every dialog is closed
            // below, so one still shown is a new one.
            if (!dialog || qobject_cast<CInProgress*>(dialog))
                return;
            titles.push_back(dialog->windowTitle().toStdString());
            m_look(*dialog);
            if (dialog->isVisible())
                dialog->reject();
        });
        m_timer.start(10);
    }

    std::vector<std::string> titles;

private:
    std::function<void(QDialog&)> m_look;
    QTimer m_timer;
};
