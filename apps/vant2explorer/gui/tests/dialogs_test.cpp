/*
 * Drives the progress box, the message and decision dialogs, the worker wait and the dialog
 * placement through the real toolkit, without a main window. A modal call blocks its test, so the
 * action that ends it is put on a zero timer first and runs inside the dialog's own event loop.
 * Worker threads talk to the progress box through queued calls, which take effect only when the
 * GUI thread processes events. The order of join, processEvents and check is therefore part of
 * what these tests prove.
 */
#include "InProgress.h"
#include "MessageDialogs.h"
#include "MiscUtils.h"
#include "SysViewDialog.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QMainWindow>
#include <QProgressBar>
#include <QPushButton>
#include <QSpontaneKeyEvent>
#include <QWindow>
#include <QTest>
#include <QTimer>

#include <boost/thread/thread.hpp>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

namespace {

// A close of the window's own (its platform window's close).
void closeByFrame(QWidget* widget)
{
    // The platform window exists only once the widget has been created natively, so the widget
    // must be shown first. A failed assertion leaves just this helper; the calling test goes on.
    ASSERT_NE(widget->windowHandle(), nullptr);
    widget->windowHandle()->close();
}

// The frame's close control as the window system reports it: a spontaneous
// close event handed to the box's handler, as the toolkit hands it.
struct FrameCloseOf : CInProgress {
    using CInProgress::closeEvent;
};

// Hands the box a close event the way the frame would and tells whether the handler let it pass.
// The using-declaration above makes the protected handler nameable, and the member pointer taken
// through it still belongs to the base class, so it can be applied to a plain CInProgress.
bool acceptsFrameClose(CInProgress& progress)
{
    QCloseEvent event;
    // An event built by hand does not count as spontaneous. This flag is what tells a close by the
    // window system from a close() of the program, so without it the wrong case would be tested.
    QSpontaneKeyEvent::setSpontaneous(&event);
    // The event starts accepted, so a false return can only come from a handler that refused it.
    event.setAccepted(true);
    (progress.*(&FrameCloseOf::closeEvent))(&event);
    // Nothing here hides the box: only the handler's verdict is read, and visibility is checked by
    // the caller.
    return event.isAccepted();
}

// Runs action on the dialog once its modal loop is running.
void whenShown(QDialog* dialog, std::function<void()> action)
{
    // The timer is set before exec() and fires once that loop runs. With the dialog as context
    // object the call is dropped if the dialog is destroyed first. The action is copied, because
    // whenShown returns long before it runs.
    QTimer::singleShot(0, dialog, [dialog, action] {
        // A dialog that never gets exposed is rejected, so exec() returns and the test fails on
        // its result instead of hanging.
        if (QTest::qWaitForWindowExposed(dialog))
            action();
        else
            dialog->reject();
    });
}

struct Utils : CMiscUtils {};

} // namespace

TEST(Worker, ACloseQueuedBeforeTheModalLoopStartedStillEndsIt)
{
    // The two rounds differ in who closes: first the worker queues the close and it is still
    // pending when the wait begins, then the GUI thread closes the box itself before the wait.
    for (const bool direct : {false, true}) {
        SCOPED_TRACE(direct ? "closed directly before the loop" : "closed by a queued call of the worker");
        Utils utils;
        CInProgress* progress = utils.createProgress("System", "Initializing VANT2Explorer.", nullptr, false);
        int result = 0;
        // A plain int is enough for the result, since the join below comes before the GUI thread
        // reads it.
        auto* worker = new boost::thread([&result, progress, direct] {
            result = 7;
            if (!direct)
                QMetaObject::invokeMethod(progress, "close", Qt::QueuedConnection);
        });
        // Joining here makes sure the worker has finished and, in the queued round, that its close
        // request is already posted before the wait starts.
        worker->join();
        if (direct)
            progress->close();
        // A close that got lost would show as a hang in this call, not as a failed expectation.
        // The test does not touch the worker or the box after handing them over.
        utils.waitForWorker(worker, progress);
        EXPECT_EQ(result, 7);
    }
}

TEST(Worker, WaitForWorkerReturnsOnlyAfterTheWorkerJoined)
{
    Utils utils;
    CInProgress* progress = utils.createProgress("System", "Working", nullptr, false);
    // Atomic, because the test itself does not join the worker and still reads the flag from the
    // GUI thread.
    std::atomic<bool> finished{false};
    auto* worker = new boost::thread([progress, &finished] {
        QMetaObject::invokeMethod(progress, "close", Qt::QueuedConnection);
        // The worker goes on after its close request; the wait must cover it.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        // Set 200 ms after the close request. A wait that ended with the box alone would return
        // while this is still false.
        finished = true;
    });
    utils.waitForWorker(worker, progress);
    EXPECT_TRUE(finished.load());
}

TEST(Progress, IgnoresEscapeAndTheFramesCloseButClosesForTheProgram)
{
    CInProgress progress("System", "Working", nullptr, false);
    progress.show();
    ASSERT_TRUE(progress.isVisible());
    // A plain QDialog turns Escape into reject() and hides, so the box must handle the key itself
    // to stay open.
    QTest::keyClick(&progress, Qt::Key_Escape);
    QCoreApplication::processEvents();
    EXPECT_TRUE(progress.isVisible()) << "Escape leaves it open";
    EXPECT_FALSE(acceptsFrameClose(progress)) << "the frame's close is refused";
    // Gives a close that was merely postponed the chance to run before visibility is checked
    // again.
    QCoreApplication::processEvents();
    EXPECT_TRUE(progress.isVisible()) << "the frame's close leaves it open";
    // Neither Escape nor the refused frame close may be remembered as a request to close.
    EXPECT_FALSE(progress.closeRequested());
    // A close() from the program is not spontaneous, so the same handler accepts it and the box
    // hides.
    EXPECT_TRUE(progress.close());
    EXPECT_FALSE(progress.isVisible());
}

namespace {
// Counts the paint events a widget receives.
struct PaintCounter : QObject {
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        // Compares the type only, so a paint counts whatever region it covers.
        paints += event->type() == QEvent::Paint ? 1 : 0;
        // Returning false passes the event on; true would swallow the paint that is being counted.
        return false;
    }
};
} // namespace

TEST(Progress, ShowReturnsAfterThePaintAndIsPlacedBelowTheParentsCentre)
{
    QMainWindow parent;
    parent.setGeometry(100, 100, 800, 600);
    Utils utils;
    PaintCounter counter;
    std::unique_ptr<CInProgress> progress(new CInProgress("System", "Executing ..", &parent, false));
    // Installed before show(), so paints made during that call are counted. The counter is
    // declared before the box and so outlives it.
    progress->installEventFilter(&counter);
    const QRect outer = parent.geometry();
    // QRect's right and bottom are one less than left plus width and top plus height, here 899 and
    // 699. So x = (100 + 899 - 10) / 2 - 149 = 494 - 149 = 345 and y = (100 + 699 + 30) / 2 - 49 =
    // 414 - 49 = 365, each division cutting off the half.
    EXPECT_EQ(progress->pos(), QPoint((outer.left() + outer.right() - 10) / 2 - 299 / 2,
                                      (outer.top() + outer.bottom() + 30) / 2 - 99 / 2));
    progress->show();
    // Read with no processEvents in between, so the paint must have happened inside show().
    EXPECT_GE(counter.paints, 1);
    EXPECT_TRUE(progress->isVisible());
}

TEST(Progress, ModesTimerAndQueuedRequestsOfAWorker)
{
    {
        CInProgress message("System", "Working", nullptr, false);
        // The box is never shown here, so isVisible() would be false for both widgets.
        // isVisibleTo() tells whether a widget would show together with its box.
        EXPECT_TRUE(message.findChild<QLabel*>("m_Text")->isVisibleTo(&message));
        EXPECT_FALSE(message.findChild<QProgressBar*>("m_ProgBar")->isVisibleTo(&message));
        // Without a timer, these do nothing.
        message.startT();
        message.stopT();
        QCoreApplication::processEvents();
        EXPECT_EQ(message.stepCount(), 0);
    }
    CInProgress progress("Firmware Update", "", nullptr, true);
    auto* bar = progress.findChild<QProgressBar*>("m_ProgBar");
    auto* text = progress.findChild<QLabel*>("m_ProgText");
    EXPECT_FALSE(progress.findChild<QLabel*>("m_Text")->isVisibleTo(&progress));
    // The calls come from another thread, which must not touch widgets directly. They reach the
    // bar and the label once the GUI thread processes events.
    std::thread worker([&progress] {
        progress.showProgBar();
        progress.initProg(0, 0, 30, " Updating Board 1/1");
    });
    // Join first, then process: the other way round a late request could miss the processing and
    // the checks would depend on timing.
    worker.join();
    QCoreApplication::processEvents();
    EXPECT_TRUE(bar->isVisibleTo(&progress));
    EXPECT_EQ(bar->maximum(), 30);
    EXPECT_EQ(text->text(), " Updating Board 1/1");
    // Two steps from the start value 0 give 2. They are called on the GUI thread and show at once,
    // without event processing.
    progress.progessT();
    progress.progessT();
    EXPECT_EQ(bar->value(), 2);
    emit progress.doSetMsgSig("Next step");
    EXPECT_EQ(progress.findChild<QLabel*>("m_Text")->text(), "Next step");
    progress.hideProgBar();
    QCoreApplication::processEvents();
    EXPECT_FALSE(bar->isVisibleTo(&progress));
}

TEST(MessageDialogs, DecisionResultsByButtonEnterAndFrame)
{
    // The order matters: the values index the table of button names below. Enter and Frame are 0
    // and 1 and have empty names there, while Save is 2 and picks m_Btn_OK.
    enum Act { Enter, Frame, Save, Discard, Cancel };
    const struct {
        Act act;
        int result;
    } cases[] = {{Enter, 1}, {Frame, 1}, {Save, 3}, {Discard, 2}, {Cancel, 1}};
    // Enter gives 1 like Cancel and the frame's close, so a Return pressed by accident neither
    // saves (3) nor discards (2).
    for (const auto& c : cases) {
        SCOPED_TRACE(c.act);
        CDecisionDialog dialog("VANT2Explorer", "Save the changes?", true, nullptr);
        whenShown(&dialog, [&dialog, act = c.act] {
            const char* buttons[] = {"", "", "m_Btn_OK", "m_Btn_Discard", "m_Btn_Cancel"};
            if (act == Enter)
                QTest::keyClick(&dialog, Qt::Key_Return);
            else if (act == Frame)
                closeByFrame(&dialog);
            else
                QTest::mouseClick(dialog.findChild<QPushButton*>(buttons[act]), Qt::LeftButton);
        });
        // Blocks until the action has closed the dialog; a button that did not end the loop would
        // hang the test here.
        dialog.exec();
        EXPECT_FALSE(dialog.isVisible());
        // The choice is read from getResult(), not from the return value of exec().
        EXPECT_EQ(dialog.getResult(), c.result);
    }
}

TEST(MessageDialogs, WithoutDiscardOnlySaveAndCancelShow)
{
    for (const bool discard : {false, true}) {
        CDecisionDialog dialog("VANT2Explorer", "Save the changes?", discard, nullptr);
        dialog.show();
        EXPECT_TRUE(dialog.findChild<QPushButton*>("m_Btn_OK")->isVisible());
        EXPECT_TRUE(dialog.findChild<QPushButton*>("m_Btn_Cancel")->isVisible());
        // Without discard the button must be both hidden and disabled, so the two states are
        // checked apart.
        EXPECT_EQ(dialog.findChild<QPushButton*>("m_Btn_Discard")->isVisible(), discard);
        EXPECT_EQ(dialog.findChild<QPushButton*>("m_Btn_Discard")->isEnabled(), discard);
    }
}

TEST(MessageDialogs, YesNoAndErrorResults)
{
    const struct {
        bool yesNo;
        bool frame;
        int result;
    } cases[] = {{true, false, 3}, {true, true, 1}, {false, false, 3}, {false, true, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.yesNo ? "yes/no" : "error") + (c.frame ? " closed by the frame" : " button"));
        std::unique_ptr<QDialog> dialog;
        if (c.yesNo)
            dialog = std::make_unique<CDecisionDialogYesNo>("Restart", "Restart the node?", nullptr);
        else
            dialog = std::make_unique<CErrorDialog>("Error Information", "Remote System Restart Failed.", nullptr);
        // The action needs a pointer that can be copied, and getResult() is reached by a cast from
        // it, as QDialog has no such method. The cast follows the same yesNo flag that chose the
        // class.
        QDialog* shown = dialog.get();
        whenShown(shown, [shown, frame = c.frame] {
            if (frame)
                closeByFrame(shown);
            else
                QTest::mouseClick(shown->findChild<QPushButton*>("m_Btn_OK"), Qt::LeftButton);
        });
        dialog->exec();
        const int result = c.yesNo ? static_cast<CDecisionDialogYesNo*>(shown)->getResult()
                                   : static_cast<CErrorDialog*>(shown)->getResult();
        EXPECT_EQ(result, c.result);
    }
}

TEST(MessageDialogs, TitlesTextsAndALongMessageThatWraps)
{
    QString longText;
    // Each round adds five characters, so it stops at exactly 2000 after 400 words. The trailing
    // space stays and is part of the later comparison.
    while (longText.size() < 2000)
        longText += "word ";
    // A named array, because constData() points into it and must stay valid while the dialog is
    // being built.
    const QByteArray longUtf8 = longText.toUtf8();
    std::vector<std::unique_ptr<QDialog>> dialogs;
    dialogs.push_back(std::make_unique<CNotifyDialog>("Notice", longUtf8.constData(), nullptr));
    dialogs.push_back(std::make_unique<CDecisionDialog>("Notice", longText, true, nullptr));
    dialogs.push_back(std::make_unique<CDecisionDialogYesNo>("Notice", longText, nullptr));
    dialogs.push_back(std::make_unique<CErrorDialog>("Notice", longUtf8.toStdString(), nullptr));
    for (const auto& dialog : dialogs) {
        SCOPED_TRACE(dialog->objectName().toStdString());
        dialog->show();
        QCoreApplication::processEvents();
        EXPECT_EQ(dialog->windowTitle(), "Notice");
        EXPECT_FALSE(dialog->windowIcon().isNull());
        auto* label = dialog->findChild<QLabel*>("m_Text");
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->text(), longText);
        EXPECT_TRUE(label->wordWrap());
        // The label's rectangle is moved into the dialog's coordinates, so the check holds however
        // deeply layouts nest it.
        const QRect inDialog(label->mapTo(dialog.get(), QPoint(0, 0)), label->size());
        EXPECT_LE(inDialog.right(), dialog->width()) << "the label stays within the dialog's width";
        // Even 2000 characters may not widen the dialog beyond this; the text has to wrap and grow
        // downwards.
        EXPECT_LE(dialog->width(), 370);
    }
}

TEST(MessageDialogs, SetPosCentresOverTheParentWithTheCorrections)
{
    QWidget parent;
    parent.setGeometry(50, 60, 801, 601);
    QWidget child(&parent);
    child.resize(323, 169);
    // The first correction lowers y and the second lowers x. With the odd sizes x is 885 / 2 - 161
    // = 442 - 161 = 281, where the half is cut off, and y is 710 / 2 - 84 = 355 - 84 = 271.
    EXPECT_FALSE(CSysViewDialog::set_pos(&child, 10, 15));
    // x = (50 + 850 - 15) / 2 - 322 / 2, y = (60 + 660 - 10) / 2 - 168 / 2
    EXPECT_EQ(child.pos(), QPoint(442 - 161, 355 - 84));
    EXPECT_EQ(child.size(), QSize(323, 169));
    QWidget orphan;
    orphan.move(7, 9);
    CSysViewDialog::set_pos(&orphan, 10, 15);
    EXPECT_EQ(orphan.pos(), QPoint(7, 9)) << "a widget without a parent stays where it is";
}

TEST(MessageDialogs, MiscUtilsRunsTheDialogsModallyOverTheParent)
{
    QMainWindow parent;
    parent.setGeometry(0, 0, 800, 600);
    parent.show();
    Utils utils;
    QString seen;
    // Queued before the blocking call below, so it runs inside that call's modal loop. The short
    // wait lets the dialog come up.
    QTimer::singleShot(0, [&seen] {
        QTest::qWait(50);
        // The dialog is made inside the utility call and no pointer to it comes out, so it has to
        // be found among the top-level windows.
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (auto* dialog = qobject_cast<CNotifyDialog*>(top); dialog && dialog->isVisible()) {
                seen = dialog->findChild<QLabel*>("m_Text")->text();
                QTest::mouseClick(dialog->findChild<QPushButton*>("m_Btn_OK"), Qt::LeftButton);
            }
        }
    });
    utils.showResultMessage("Firmware Update", 3000, &parent);
    // The text was read before the click on OK; an empty string would mean the lookup never met
    // the dialog.
    EXPECT_EQ(seen, "Firmware Update complete.\r\nPlease power cycle the boards.");

    QTimer::singleShot(0, [] {
        QTest::qWait(50);
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<CDecisionDialogYesNo*>(top); dialog && dialog->isVisible())
                QTest::mouseClick(dialog->findChild<QPushButton*>("m_Btn_OK"), Qt::LeftButton);
    });
    // 3 is the value getResult() gives for the OK button, handed through as the return value.
    EXPECT_EQ(utils.askYesNo("Restart", "Restart?", &parent), 3);
}
