#pragma once
// The window's modal boxes, file dialogs and URL opener behind one seam:
// the program uses Qt's; without a window (command-line mode) the boxes'
// texts go to standard output and the log; tests answer without a modal
// loop.

#include <QString>
#include <QUrl>

#include <memory>

class QWidget;

class CalDialogs {
public:
    enum class Box { Information, Warning, Critical };

    virtual ~CalDialogs() = default;
    // One box with a single button (OK for information, Close otherwise).
    virtual void message(QWidget* parent, Box box, const QString& title, const QString& text);
    // Empty when cancelled.
    virtual QString openFileName(QWidget* parent, const QString& caption, const QString& folder,
                                 const QString& filter);
    virtual QString saveFileName(QWidget* parent, const QString& caption, const QString& folder,
                                 const QString& filter);
    virtual bool openUrl(const QUrl& url);
};

// Boxes as lines on standard output and in the log; no file dialogs.
class ConsoleDialogs : public CalDialogs {
public:
    void message(QWidget* parent, Box box, const QString& title, const QString& text) override;
    QString openFileName(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    QString saveFileName(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    bool openUrl(const QUrl&) override { return false; }
};

// The seam in use (Qt's until replaced).
CalDialogs& calDialogs();
void setCalDialogs(std::shared_ptr<CalDialogs> dialogs);
