#pragma once
// Looks at the modal dialogs of a window test while they run.

#include "InProgress.h"
#include "MessageDialogs.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <string>
#include <vector>

// What a modal dialog showed: its class, title and text.
struct Shown {
    std::string kind;
    std::string title;
    std::string text;
};

// Looks at the modal dialogs while they run: notes each one and answers
// the message and question dialogs (the question with the given button).
class DialogWatcher : public QObject {
public:
    explicit DialogWatcher(const char* questionButton = "m_Btn_Cancel") : m_button(questionButton)
    {
        connect(&m_timer, &QTimer::timeout, this, &DialogWatcher::look);
        m_timer.start(10);
    }

    std::vector<Shown> shown;

    bool saw(const std::string& kind, const std::string& title, const std::string& text) const
    {
        for (const Shown& one : shown)
            if (one.kind == kind && one.title == title && one.text == text)
                return true;
        return false;
    }

private:
    void look()
    {
        QWidget* modal = QApplication::activeModalWidget();
        auto* dialog = qobject_cast<QDialog*>(modal);
        if (!dialog || dialog == m_last)
            return;
        const auto* label = dialog->findChild<QLabel*>("m_Text");
        const std::string kind = qobject_cast<CInProgress*>(dialog)       ? "progress"
                                 : qobject_cast<CNotifyDialog*>(dialog)   ? "message"
                                 : qobject_cast<CDecisionDialog*>(dialog) ? "question"
                                                                          : "other";
        shown.push_back({kind, dialog->windowTitle().toStdString(), label ? label->text().toStdString() : ""});
        m_last = dialog;
        if (kind == "message")
            dialog->reject();
        else if (kind == "question")
            dialog->findChild<QPushButton*>(m_button)->click();
    }

    const char* m_button;
    QTimer m_timer;
    QDialog* m_last = nullptr;
};
