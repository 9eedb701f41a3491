#pragma once
// The part of the form kit that the plug-ins' windows run on: the host's
// Qt application, a timer that runs from the event loop or by hand, and
// the seam through which message boxes are asked (tests answer them).

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QObject;
class QTimer;
class QWidget;

namespace platform {

// True when the host has made the Qt application object. A plug-in never
// makes one: it finds none only when a host forgot it, which debug builds
// stop at; release builds answer false so the caller can fail the call.
bool HostApplicationPresent();

// A host window handle (a QWidget* passed as an integer) and back.
intptr_t WindowHandle(QWidget* widget);
QWidget* WidgetOfHandle(intptr_t handle);

// A form timer. While the Qt event loop runs, a QTimer calls OnTimer every
// Interval milliseconds when enabled; tick() calls it by hand (the test
// harness's way), with the same rule: only when enabled and set. While the
// host runs on its virtual time (HostVirtualTime), the timer runs on that
// time instead of the event loop's.
class HostTimer {
public:
    HostTimer();
    ~HostTimer();
    HostTimer(const HostTimer&) = delete;
    HostTimer& operator=(const HostTimer&) = delete;

    void SetInterval(int milliseconds);
    int Interval() const { return interval_; }
    void SetEnabled(bool enabled);
    bool Enabled() const { return enabled_; }
    void SetOnTimer(std::function<void()> onTimer) { onTimer_ = std::move(onTimer); }

    void tick();

private:
    class VirtualTicker;
    void Update();
    // Fires once for every whole interval up to the virtual time's now.
    void CatchUp(QObject& clock);

    int interval_ = 1000;
    bool enabled_ = false;
    std::function<void()> onTimer_;
    std::unique_ptr<QTimer> timer_;
    std::unique_ptr<VirtualTicker> ticker_;
    uint64_t periodStart_ = 0;
};

// The host's virtual time for the timers of the process. While one lives
// (made on the host's thread after the Qt application), every HostTimer
// enabled or set from then on, in the host program or in a plug-in it
// loaded, runs on this time and not on the event loop: Advance fires each
// enabled timer once for every whole interval passed since it was started,
// at once and on the caller's thread. It is a named child object of the
// application, so that plug-ins with their own copy of this layer find it.
class HostVirtualTime {
public:
    HostVirtualTime();
    ~HostVirtualTime();
    HostVirtualTime(const HostVirtualTime&) = delete;
    HostVirtualTime& operator=(const HostVirtualTime&) = delete;

    void Advance(uint64_t milliseconds);
    uint64_t Now() const;
    // Firings of the timers on this time so far, for a host that waits
    // for what the firings start (a thread's work) before it goes on.
    uint64_t Fired() const;

private:
    QObject* object_;
};

// Message boxes.
enum class PromptKind { Information, Warning, Error, Question };
enum class PromptButtons { Ok, OkCancel, YesNo, YesNoCancel };
enum class PromptAnswer { Ok, Cancel, Yes, No };

struct PromptRequest {
    std::string caption;
    std::string text;
    PromptKind kind = PromptKind::Information;
    PromptButtons buttons = PromptButtons::Ok;
};

class PromptHandler {
public:
    virtual ~PromptHandler() = default;
    virtual PromptAnswer Ask(const PromptRequest& request) = 0;
};

// Asks the installed handler, else shows a modal QMessageBox (with no Qt
// application: no box, the first button's answer).
PromptAnswer ShowPrompt(const PromptRequest& request);
// Installs a handler (nullptr: the message box again); answers the one before.
PromptHandler* SetPromptHandler(PromptHandler* handler);

// Records every prompt and answers from a queue, else with the first
// button's answer. Installs itself while it lives.
class PromptRecorder final : public PromptHandler {
public:
    PromptRecorder();
    ~PromptRecorder() override;
    PromptAnswer Ask(const PromptRequest& request) override;
    void QueueAnswer(PromptAnswer answer) { answers_.push_back(answer); }
    const std::vector<PromptRequest>& Prompts() const { return prompts_; }

private:
    PromptHandler* previous_;
    std::vector<PromptRequest> prompts_;
    std::vector<PromptAnswer> answers_;
};

}  // namespace platform
