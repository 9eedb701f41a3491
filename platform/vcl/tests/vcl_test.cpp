/*
 * Checks timers, prompts, window handles and the clipboard against a real QApplication, which main
 * creates once for all tests. Timer cases run both on the event loop, with short waits, and on
 * virtual time, where each tick count is exact. Recorders stand in for the user and the clipboard,
 * and their scopes show that the former handler returns.
 */
#include "platform/vcl.h"

#include "platform/clipboard.h"

#include <QApplication>
#include <QClipboard>
#include <QTest>

#include <optional>

#include <gtest/gtest.h>

using namespace platform;

TEST(HostTimer, TicksByHandOnlyWhenEnabledAndFromTheEventLoop)
{
    HostTimer timer;
    int ticks = 0;
    timer.SetOnTimer([&] { ++ticks; });
    timer.tick();
    EXPECT_EQ(ticks, 0) << "a disabled timer does not fire";
    timer.SetInterval(5);
    timer.SetEnabled(true);
    timer.tick();
    EXPECT_EQ(ticks, 1);
    // The event loop fires it too; wait until it has, however long that takes.
    const int byHand = ticks;
    // 5000 is only the upper limit in milliseconds; the wait ends at the first tick beyond the one
    // made by hand.
    EXPECT_TRUE(QTest::qWaitFor([&] { return ticks > byHand; }, 5000));
    timer.SetEnabled(false);
    const int stopped = ticks;
    // Long enough for several 5 ms periods, so a timer still running would show up in the count.
    QTest::qWait(30);
    timer.tick();
    EXPECT_EQ(ticks, stopped);
}

TEST(HostTimer, RunsOnTheHostsVirtualTimeWhileThereIsOne)
{
    // Optional, so that the test can end the virtual time while the timer lives on.
    std::optional<HostVirtualTime> time;
    time.emplace();
    HostTimer timer;
    int ticks = 0;
    timer.SetOnTimer([&] { ++ticks; });
    timer.SetInterval(1000);
    timer.SetEnabled(true);
    // The totals reached are 999, 1000, 3500, 3999 and 4000. The third step passes 2000 and 3000
    // at once and ticks twice; the 500 left over count towards the tick at 4000.
    struct Step {
        uint64_t advance;
        int ticks;
    };
    // each whole interval since the start fires once
    for (const Step& s : {Step{999, 0}, Step{1, 1}, Step{2500, 3}, Step{499, 3}, Step{1, 4}}) {
        time->Advance(s.advance);
        EXPECT_EQ(ticks, s.ticks) << time->Now();
    }
    // the event loop does not fire it
    timer.SetInterval(5);
    // Virtual time stands still at 4000 during this real wait, so a tick could only come from a
    // QTimer.
    QTest::qWait(50);
    EXPECT_EQ(ticks, 4);
    // disabled nothing; enabled again a new period from then
    timer.SetInterval(1000);
    timer.SetEnabled(false);
    time->Advance(5000);
    EXPECT_EQ(ticks, 4);
    // Enabled at 9000, so the next tick is due at 10000; the 5000 that passed while disabled are
    // not made up.
    timer.SetEnabled(true);
    time->Advance(999);
    EXPECT_EQ(ticks, 4);
    time->Advance(1);
    EXPECT_EQ(ticks, 5);
    // without the virtual time a new setting runs on the event loop again
    time.reset();
    // The setting is what moves the timer to a QTimer; deleting the clock alone would leave it
    // silent.
    timer.SetInterval(5);
    EXPECT_TRUE(QTest::qWaitFor([&] { return ticks > 5; }, 5000));
}

TEST(Prompt, TheRecorderAnswersAndKeepsEveryPrompt)
{
    {
        PromptRecorder recorder;
        recorder.QueueAnswer(PromptAnswer::No);
        EXPECT_EQ(ShowPrompt({"Caption", "Delete?", PromptKind::Question, PromptButtons::YesNo}), PromptAnswer::No);
        // The queued No is used up, so this prompt gets the default answer for an Ok button.
        EXPECT_EQ(ShowPrompt({"", "KELD 2.1 ERROR!!!!!", PromptKind::Error, PromptButtons::Ok}), PromptAnswer::Ok);
        ASSERT_EQ(recorder.Prompts().size(), 2u);
        EXPECT_EQ(recorder.Prompts()[1].text, "KELD 2.1 ERROR!!!!!");
        {
            PromptRecorder inner;
            ShowPrompt({"", "inner", PromptKind::Information, PromptButtons::Ok});
            EXPECT_EQ(inner.Prompts().size(), 1u);
        }
        ShowPrompt({"", "outer again", PromptKind::Information, PromptButtons::Ok});
        // Two prompts before the inner recorder and one after it; the inner one's prompt is not
        // among them.
        EXPECT_EQ(recorder.Prompts().size(), 3u) << "the outer recorder is back after the inner one";
    }
    // Setting a handler returns the one before it, so null proves that the recorder removed
    // itself.
    EXPECT_EQ(SetPromptHandler(nullptr), nullptr) << "nothing stays installed";
}

TEST(HostApplication, IsTheHostsOwnApplicationObject)
{
    EXPECT_TRUE(HostApplicationPresent());
    QWidget widget;
    EXPECT_EQ(WidgetOfHandle(WindowHandle(&widget)), &widget);
}

TEST(Clipboard, IsQtsWhileAGuiApplicationRuns)
{
    platform::SetClipboardText("from the setup document");
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), "from the setup document");
    // Written past the platform layer, to show that reading asks Qt each time and keeps no copy of
    // its own.
    QGuiApplication::clipboard()->setText("from Qt");
    EXPECT_EQ(platform::ClipboardText(), "from Qt");
    {
        platform::ClipboardRecorder recorder;
        platform::SetClipboardText("recorded");
        EXPECT_EQ(recorder.Text(), "recorded");
    }
    EXPECT_EQ(platform::ClipboardText(), "from Qt") << "the recorder kept the text to itself";
}

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // Must be set before QApplication, which loads its platform plug-in when constructed.
    // Offscreen lets the tests run without a display, and a value already set is respected.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
