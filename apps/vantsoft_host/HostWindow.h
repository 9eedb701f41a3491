#pragma once
// The host program's main window: a title line naming the plug-in and the
// container (1222 x 578) into which a plug-in's ShowSetup puts its form.

#include <QWidget>

class QLabel;

class HostWindow : public QWidget {
public:
    static constexpr int kContainerWidth = 1222;
    static constexpr int kContainerHeight = 578;

    explicit HostWindow(const QString& pluginText);
    QWidget* Container() const { return container_; }
    void SetStatus(const QString& text);

protected:
    // Prints the window messages a plug-in posts to it.
    bool event(QEvent* event) override;

private:
    QWidget* container_;
    QLabel* status_;
};
