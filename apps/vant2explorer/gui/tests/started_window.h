#pragma once
// A main window made and started as the program does, without the crash
// monitor, with a test's network client and its start's dialogs looked at.

#include "MainWindow.h"
#include "dialog_watcher.h"

#include <gtest/gtest.h>

#include <memory>

// Null (with the test failed) when the start did not succeed.
inline std::unique_ptr<MainWindow> StartWindow(NetClientFactory clients,
                                               const std::function<void(MainWindow&)>& before = {})
{
    auto window = std::make_unique<MainWindow>();
    window->setCrashReporting(false);
    window->setNetClientFactory(std::move(clients));
    if (before)
        before(*window);
    window->show();
    DialogWatcher starting;
    if (!window->initialize()) {
        ADD_FAILURE() << "the window did not start";
        return nullptr;
    }
    return window;
}
