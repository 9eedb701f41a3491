/*
 * Shows messages, file choosers and links through Qt, or prints the messages when the console
 * variant is installed. Callers reach the active object through calDialogs, and setCalDialogs
 * swaps it for the whole program.
 */
#include "CalDialogs.h"

#include "CalLog.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QMessageBox>

#include <iostream>

namespace {
// Built on first use, so it does not depend on the order in which static objects are initialized.
// Returning a reference to the pointer lets setCalDialogs replace it.
std::shared_ptr<CalDialogs>& current()
{
    static std::shared_ptr<CalDialogs> dialogs = std::make_shared<CalDialogs>();
    return dialogs;
}
} // namespace

void CalDialogs::message(QWidget* parent, Box box, const QString& title, const QString& text)
{
    switch (box) {
    case Box::Information:
        QMessageBox::information(parent, title, text, QMessageBox::Ok);
        break;
    case Box::Warning:
        QMessageBox::warning(parent, title, text, QMessageBox::Close);
        break;
    case Box::Critical:
        QMessageBox::critical(parent, title, text, QMessageBox::Close);
        break;
    }
}

QString CalDialogs::openFileName(QWidget* parent, const QString& caption, const QString& folder,
                                 const QString& filter)
{
    return QFileDialog::getOpenFileName(parent, caption, folder, filter);
}

QString CalDialogs::saveFileName(QWidget* parent, const QString& caption, const QString& folder,
                                 const QString& filter)
{
    return QFileDialog::getSaveFileName(parent, caption, folder, filter);
}

bool CalDialogs::openUrl(const QUrl& url) { return QDesktopServices::openUrl(url); }

void ConsoleDialogs::message(QWidget*, Box box, const QString& title, const QString& text)
{
    std::cout << text.toStdString() << std::endl;
    UNI_LOG(CAL_LOG, box == Box::Information ? UNI_LOG_INFO : UNI_LOG_ERROR)
        << title.toStdString() << ": " << text.toStdString();
}

// The reference must not be kept across setCalDialogs, which may destroy the object behind it.
CalDialogs& calDialogs() { return *current(); }

void setCalDialogs(std::shared_ptr<CalDialogs> dialogs)
{
    // A null pointer brings back the Qt dialogs, so calDialogs has an object to dereference.
    current() = dialogs ? std::move(dialogs) : std::make_shared<CalDialogs>();
}
