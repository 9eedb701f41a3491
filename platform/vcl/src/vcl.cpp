/*
 * Connects widget-free services (clipboard, timers, prompts) to the host's Qt application and
 * copes with its absence. A HostTimer runs on a QTimer or, while the application carries a virtual
 * time object, on that clock: Advance changes a property, each timer's event filter sees it, and
 * CatchUp fires the periods that have passed. Which of the two applies is decided anew at each
 * setting of the timer. Prompts go to an installed handler first, then to a message box, and
 * without a QApplication get a default answer.
 */
#include "platform/vcl.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPointer>
#include <QVariant>
#include <QTimer>
#include <QWidget>

#include <cassert>

#include "platform/clipboard.h"

namespace platform {

namespace {

// The clipboard of the Qt GUI application, when one runs.
class QtClipboard final : public ClipboardHandler {
public:
    // Checks for the application on each call, since this object exists from load time on,
    // possibly before any application. Without one, reading gives empty text and writing does
    // nothing.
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
// The comma expression registers the handler while the module's globals are initialised. It stands
// below qtClipboard so that the object is constructed first.
const bool qtClipboardRegistered = (SetDefaultClipboardHandler(&qtClipboard), true);

}  // namespace

bool HostApplicationPresent()
{
    const bool present = qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
    // Stops builds with assertions enabled; in others the function returns false, so callers still
    // have to test the result.
    assert(present && "the host makes the Qt application; a plug-in never does");
    return present;
}

// The handle is the pointer itself, the form PostWindowMessage expects. It does not keep the
// widget alive.
intptr_t WindowHandle(QWidget* widget) { return reinterpret_cast<intptr_t>(widget); }
QWidget* WidgetOfHandle(intptr_t handle) { return reinterpret_cast<QWidget*>(handle); }

// ---- HostTimer ----------------------------------------------------------

namespace {

// The application's child object that carries the host's virtual time in
// its property "now" (milliseconds); every change is an event its filters see.
constexpr const char* kVirtualTimeObject = "platform.HostVirtualTime";
constexpr const char* kVirtualTimeNow = "now";
// The count of the timers' firings on that time.
constexpr const char* kVirtualTimeFired = "fired";

// Searched by name on each call and never stored, so a clock created or deleted in the meantime is
// noticed at the next Update.
QObject* VirtualTimeObject()
{
    QCoreApplication* application = QCoreApplication::instance();
    return application ? application->findChild<QObject*>(kVirtualTimeObject, Qt::FindDirectChildrenOnly) : nullptr;
}

uint64_t VirtualNow(const QObject* clock) { return clock->property(kVirtualTimeNow).toULongLong(); }

}  // namespace

// Watches the virtual time's changes for one timer.
class HostTimer::VirtualTicker final : public QObject {
public:
    // Qt delivers a property change directly inside setProperty, so due timers have fired by the
    // time Advance returns.
    VirtualTicker(HostTimer& timer, QObject* clock) : timer_(timer), clock_(clock) { clock->installEventFilter(this); }
    QObject* Clock() const { return clock_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == clock_ && event->type() == QEvent::DynamicPropertyChange &&
            static_cast<QDynamicPropertyChangeEvent*>(event)->propertyName() == kVirtualTimeNow)
            timer_.CatchUp(*clock_);
        // Never consumes the event, because the filters of other timers on this clock need it too.
        return false;
    }

private:
    HostTimer& timer_;
    // Turns null when the clock is deleted, so Update does not mistake a new clock at the same
    // address for the old one.
    QPointer<QObject> clock_;
};

HostTimer::HostTimer() = default;
HostTimer::~HostTimer() = default;

void HostTimer::SetInterval(int milliseconds)
{
    // A negative interval becomes 0, and at 0 neither clock fires the timer; tick by hand still
    // works.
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

// Fires once for each whole period that has passed. With an interval of 1000, a period start of
// 1000 and now at 3500, it fires twice, moves the start to 3000 and keeps the remaining 500 for
// the next change.
void HostTimer::CatchUp(QObject& clock)
{
    const uint64_t now = VirtualNow(&clock);
    while (enabled_ && interval_ > 0 && now >= periodStart_ + static_cast<uint64_t>(interval_)) {
        // Moved on before the callback runs: a callback that changes a setting makes Update start
        // a new period at the present time, and the loop must go on from that value.
        periodStart_ += static_cast<uint64_t>(interval_);
        const qulonglong fired = clock.property(kVirtualTimeFired).toULongLong();
        clock.setProperty(kVirtualTimeFired, QVariant::fromValue<qulonglong>(fired + 1));
        tick();
    }
}

// Picks the clock and starts a new period. A timer moves between virtual time and event loop only
// here, so creating or deleting the clock has no effect on its driver until the next setting.
void HostTimer::Update()
{
    // Only with an event loop to run it: without the application object a
    // QTimer would never fire, and tick() is the only way.
    if (!QCoreApplication::instance()) {
        timer_.reset();
        ticker_.reset();
        return;
    }
    if (QObject* clock = VirtualTimeObject()) {
        // the host's virtual time; a new setting starts a new period, as
        // a QTimer's does
        timer_.reset();
        if (!ticker_ || ticker_->Clock() != clock)
            ticker_ = std::make_unique<VirtualTicker>(*this, clock);
        // Done for a disabled timer too: the filter stays in place and CatchUp tests enabled_.
        periodStart_ = VirtualNow(clock);
        return;
    }
    ticker_.reset();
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

// Needs the application to exist already, since timers look for the clock among its direct
// children.
HostVirtualTime::HostVirtualTime() : object_(new QObject(QCoreApplication::instance()))
{
    object_->setObjectName(kVirtualTimeObject);
    object_->setProperty(kVirtualTimeNow, QVariant::fromValue<qulonglong>(0));
    object_->setProperty(kVirtualTimeFired, QVariant::fromValue<qulonglong>(0));
}

HostVirtualTime::~HostVirtualTime() { delete object_; }

void HostVirtualTime::Advance(uint64_t milliseconds)
{
    // One jump, not a step per period: a callback fired by it reads the final time from Now(), not
    // the moment its period ended.
    object_->setProperty(kVirtualTimeNow, QVariant::fromValue<qulonglong>(Now() + milliseconds));
}

uint64_t HostVirtualTime::Now() const { return VirtualNow(object_); }

uint64_t HostVirtualTime::Fired() const { return object_->property(kVirtualTimeFired).toULongLong(); }

// ---- prompts --------------------------------------------------------------

namespace {

PromptHandler* installedHandler = nullptr;

// The answer when nobody can be asked: Ok where that button exists, otherwise Yes. Questions thus
// count as agreed to.
PromptAnswer FirstAnswer(PromptButtons buttons)
{
    return (buttons == PromptButtons::Ok || buttons == PromptButtons::OkCancel) ? PromptAnswer::Ok : PromptAnswer::Yes;
}

}  // namespace

// Returns the former handler so that the caller can restore it; null brings the message box back.
// The handler is not owned.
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

// Takes over prompts until destroyed, then restores the former handler, so nested recorders have
// to end in reverse order.
PromptRecorder::PromptRecorder() : previous_(SetPromptHandler(this)) {}

PromptRecorder::~PromptRecorder() { SetPromptHandler(previous_); }

PromptAnswer PromptRecorder::Ask(const PromptRequest& request)
{
    prompts_.push_back(request);
    // Unlike the file dialog recorder, which then reports a cancel, an empty queue here agrees to
    // the prompt.
    if (answers_.empty())
        return FirstAnswer(request.buttons);
    const PromptAnswer answer = answers_.front();
    answers_.erase(answers_.begin());
    return answer;
}

}  // namespace platform
