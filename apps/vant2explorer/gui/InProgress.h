#pragma once
// The box shown while a worker thread carries out a service action: a
// message under an animation, or a progress bar moved on by a one-second
// timer. The user cannot close it; the program does, usually by a queued
// "close" from the worker. A worker changes what it shows only through
// queued invocations, so every widget is touched on the GUI thread.

#include <QDialog>
#include <QPixmap>

#include <atomic>
#include <functional>
#include <string>

class QMovie;
class QTimer;
class Ui_DialogInProgress;

class CInProgress : public QDialog {
    Q_OBJECT

public:
    CInProgress(const QString& title, const QString& message, QWidget* parent, bool progressMode);
    ~CInProgress() override;

    // True once the program has asked the box to close.
    bool closeRequested() const { return m_closeRequested; }
    bool isProgressMode() const { return m_progressMode; }
    int stepCount() const { return m_steps.load(); }
    // Called with every text a progress label takes, on the GUI thread
    // (tests record the texts a run showed); empty for none.
    static void setTextObserver(std::function<void(const QString&)> observer);

signals:
    void doSetMsgSig(QString Msg);

private slots:
    void initProgBar(int pos, int min, int max);
    void initProgText(QString text);

public slots:
    // May be called from a worker thread: each only posts to the GUI thread
    // (initProg also stores the step counter).
    void initProg(int pos, int min, int max, std::string text);
    void showProgBar();
    void hideProgBar();
    void stopT();
    void startT();
    // The timer's step: the counter and the bar move on by one.
    void progessT();
    void progressInternal();
    // Shows the box and returns once it has been painted.
    void show();
    void doSetMsgSlot(QString Msg);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    Ui_DialogInProgress* ui;
    QMovie* movie = nullptr;
    QTimer* timer = nullptr;
    bool painted = false;
    std::atomic<int32_t> m_steps{0};
    bool m_progressMode = false;
    QPixmap picture;
    int vCorrection = 30;
    int hCorrection = 10;
    bool m_closeRequested = false;
};
