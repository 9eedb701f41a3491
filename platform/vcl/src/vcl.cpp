#include "platform/vcl.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>

#include <cassert>

#include "platform/clipboard.h"

namespace platform {

namespace {

// The clipboard of the Qt GUI application, when one runs.
class QtClipboard final : public ClipboardHandler {
public:
    std::string Text() override
    {
        return qobject_cast<QGuiApplication*>(QCoreApplication::instance())
                   ? QGuiApplication::clipboard()->text().toStdString()
                   : std::string();
    }
    void SetText(const std::string& text) override
    {
        if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
            QGuiApplication::clipboard()->setText(QString::fromStdString(text));
    }
};

QtClipboard qtClipboard;
const bool qtClipboardRegistered = (SetDefaultClipboardHandler(&qtClipboard), true);

}  // namespace

bool HostApplicationPresent()
{
    const bool present = qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
    assert(present && "the host makes the Qt application; a plug-in never does");
    return present;
}

intptr_t WindowHandle(QWidget* widget) { return reinterpret_cast<intptr_t>(widget); }
QWidget* WidgetOfHandle(intptr_t handle) { return reinterpret_cast<QWidget*>(handle); }

// ---- HostTimer ----------------------------------------------------------

HostTimer::HostTimer() = default;
HostTimer::~HostTimer() = default;

void HostTimer::SetInterval(int milliseconds)
{
    interval_ = milliseconds < 0 ? 0 : milliseconds;
    Update();
}

void HostTimer::SetEnabled(bool enabled)
{
    enabled_ = enabled;
    Update();
}

void HostTimer::tick()
{
    if (enabled_ && onTimer_)
        onTimer_();
}

void HostTimer::Update()
{
    // Only with an event loop to run it: without the application object a
    // QTimer would never fire, and tick() is the only way.
    if (!QCoreApplication::instance()) {
        timer_.reset();
        return;
    }
    if (!timer_) {
        timer_ = std::make_unique<QTimer>();
        QObject::connect(timer_.get(), &QTimer::timeout, [this] { tick(); });
    }
    timer_->setInterval(interval_);
    if (enabled_ && interval_ > 0)
        timer_->start();
    else
        timer_->stop();
}

// ---- prompts --------------------------------------------------------------

namespace {

PromptHandler* installedHandler = nullptr;

PromptAnswer FirstAnswer(PromptButtons buttons)
{
    return (buttons == PromptButtons::Ok || buttons == PromptButtons::OkCancel) ? PromptAnswer::Ok : PromptAnswer::Yes;
}

}  // namespace

PromptHandler* SetPromptHandler(PromptHandler* handler)
{
    PromptHandler* previous = installedHandler;
    installedHandler = handler;
    return previous;
}

PromptAnswer ShowPrompt(const PromptRequest& request)
{
    if (installedHandler)
        return installedHandler->Ask(request);
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return FirstAnswer(request.buttons);
    QMessageBox::Icon icon = QMessageBox::Information;
    switch (request.kind) {
    case PromptKind::Information: icon = QMessageBox::Information; break;
    case PromptKind::Warning: icon = QMessageBox::Warning; break;
    case PromptKind::Error: icon = QMessageBox::Critical; break;
    case PromptKind::Question: icon = QMessageBox::Question; break;
    }
    QMessageBox::StandardButtons buttons = QMessageBox::Ok;
    switch (request.buttons) {
    case PromptButtons::Ok: buttons = QMessageBox::Ok; break;
    case PromptButtons::OkCancel: buttons = QMessageBox::Ok | QMessageBox::Cancel; break;
    case PromptButtons::YesNo: buttons = QMessageBox::Yes | QMessageBox::No; break;
    case PromptButtons::YesNoCancel: buttons = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel; break;
    }
    QMessageBox box(icon, QString::fromStdString(request.caption), QString::fromStdString(request.text), buttons);
    switch (box.exec()) {
    case QMessageBox::Cancel: return PromptAnswer::Cancel;
    case QMessageBox::Yes: return PromptAnswer::Yes;
    case QMessageBox::No: return PromptAnswer::No;
    default: return PromptAnswer::Ok;
    }
}

PromptRecorder::PromptRecorder() : previous_(SetPromptHandler(this)) {}

PromptRecorder::~PromptRecorder() { SetPromptHandler(previous_); }

PromptAnswer PromptRecorder::Ask(const PromptRequest& request)
{
    prompts_.push_back(request);
    if (answers_.empty())
        return FirstAnswer(request.buttons);
    const PromptAnswer answer = answers_.front();
    answers_.erase(answers_.begin());
    return answer;
}

}  // namespace platform
