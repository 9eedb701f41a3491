#include "HostWindow.h"

#include <QFrame>
#include <QLabel>
#include <QVBoxLayout>

#include <cstdio>

#include "platform/vcl/kit.h"

HostWindow::HostWindow(const QString& pluginText)
{
    setObjectName("HostWindow");
    setWindowTitle("VANTsoft host");
    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(pluginText, this);
    title->setObjectName("PluginTitle");
    title->setAccessibleName(pluginText);
    QFont font = title->font();
    font.setBold(true);
    title->setFont(font);
    layout->addWidget(title);

    auto* frame = new QFrame(this);
    frame->setObjectName("SetupContainer");
    frame->setAccessibleName("Setup");
    frame->setFrameShape(QFrame::StyledPanel);
    frame->setFixedSize(kContainerWidth, kContainerHeight);
    container_ = frame;
    layout->addWidget(frame);

    status_ = new QLabel(this);
    status_->setObjectName("Status");
    layout->addWidget(status_);
}

void HostWindow::SetStatus(const QString& text)
{
    status_->setText(text);
    status_->setAccessibleName(text);
}

bool HostWindow::event(QEvent* event)
{
    if (event->type() == platform::vcl::WindowMessageEvent::kType) {
        const auto* message = static_cast<platform::vcl::WindowMessageEvent*>(event);
        std::printf("window message %u (%lld, %lld)\n", message->Message, static_cast<long long>(message->WParam),
                    static_cast<long long>(message->LParam));
        std::fflush(stdout);
        return true;
    }
    return QWidget::event(event);
}
