#include "platform/clipboard.h"

#include <cstdio>

namespace platform {

namespace {
ClipboardHandler* installedClipboard = nullptr;
ClipboardHandler* defaultClipboard = nullptr;
DebugOutputSink* installedSink = nullptr;
}  // namespace

std::string ClipboardText()
{
    ClipboardHandler* handler = installedClipboard ? installedClipboard : defaultClipboard;
    return handler ? handler->Text() : std::string();
}

void SetClipboardText(const std::string& text)
{
    if (ClipboardHandler* handler = installedClipboard ? installedClipboard : defaultClipboard)
        handler->SetText(text);
}

ClipboardHandler* SetClipboardHandler(ClipboardHandler* handler)
{
    ClipboardHandler* previous = installedClipboard;
    installedClipboard = handler;
    return previous;
}

void SetDefaultClipboardHandler(ClipboardHandler* handler) { defaultClipboard = handler; }

ClipboardRecorder::ClipboardRecorder() : previous_(SetClipboardHandler(this)) {}
ClipboardRecorder::~ClipboardRecorder() { SetClipboardHandler(previous_); }

void debugOutput(const std::string& line)
{
    if (installedSink) {
        installedSink->Write(line);
        return;
    }
    std::fprintf(stderr, "%s\n", line.c_str());
}

DebugOutputSink* SetDebugOutputSink(DebugOutputSink* sink)
{
    DebugOutputSink* previous = installedSink;
    installedSink = sink;
    return previous;
}

DebugOutputRecorder::DebugOutputRecorder() : previous_(SetDebugOutputSink(this)) {}
DebugOutputRecorder::~DebugOutputRecorder() { SetDebugOutputSink(previous_); }

}  // namespace platform
