#pragma once
// Two seams of the desktop: the clipboard's text and the debugger output.
// Each goes to a handler that can be replaced (tests record them): the
// clipboard by default to Qt's clipboard when the form kit is linked and a
// Qt GUI application runs (else it holds nothing), the debugger output by
// default to standard error, one line per message.

#include <string>
#include <vector>

namespace platform {

class ClipboardHandler {
public:
    virtual ~ClipboardHandler() = default;
    virtual std::string Text() = 0;
    virtual void SetText(const std::string& text) = 0;
};

std::string ClipboardText();
void SetClipboardText(const std::string& text);
// Installs a handler (nullptr: the default); answers the one before.
ClipboardHandler* SetClipboardHandler(ClipboardHandler* handler);
// The default the form kit registers when it is linked.
void SetDefaultClipboardHandler(ClipboardHandler* handler);

// Holds the text in memory and installs itself while it lives.
class ClipboardRecorder final : public ClipboardHandler {
public:
    ClipboardRecorder();
    ~ClipboardRecorder() override;
    std::string Text() override { return text_; }
    void SetText(const std::string& text) override { text_ = text; }

private:
    ClipboardHandler* previous_;
    std::string text_;
};

class DebugOutputSink {
public:
    virtual ~DebugOutputSink() = default;
    virtual void Write(const std::string& line) = 0;
};

void debugOutput(const std::string& line);
DebugOutputSink* SetDebugOutputSink(DebugOutputSink* sink);

// Keeps every line and installs itself while it lives.
class DebugOutputRecorder final : public DebugOutputSink {
public:
    DebugOutputRecorder();
    ~DebugOutputRecorder() override;
    void Write(const std::string& line) override { lines_.push_back(line); }
    const std::vector<std::string>& Lines() const { return lines_; }

private:
    DebugOutputSink* previous_;
    std::vector<std::string> lines_;
};

}  // namespace platform
