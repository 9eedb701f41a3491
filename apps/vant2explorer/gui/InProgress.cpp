/*
 * Shows a frameless box while work runs elsewhere, either as a message over an animation or as a
 * bar that a timer moves. The mode is fixed at construction and decides which widgets are visible
 * and whether a timer exists at all. Calls from a worker reach the widgets by invokeMethod or
 * through doSetMsgSig, while the step counter is atomic and is written at once. show() pumps
 * events until paintEvent reports the first painting, and closeEvent tells the program's close
 * from the window system's.
 */
#include "InProgress.h"

#include "ui_InProgress.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMovie>
#include <QPainter>
#include <QTimer>
#include <QTransform>

CInProgress::CInProgress(const QString& title, const QString& message, QWidget* parent, bool progressMode)
    : QDialog(parent, Qt::FramelessWindowHint), ui(new Ui_DialogInProgress), m_progressMode(progressMode)
{
    setAttribute(Qt::WA_TranslucentBackground);
    ui->setupUi(this);
    setWindowIcon(QIcon(":/icons/res/vantelis-logo.ico"));
    setWindowTitle(title);
    setWindowModality(Qt::NonModal);
    ui->m_Text->setText(message);
    ui->m_Text->setStyleSheet("QLabel { color: navy; font: bold 12px; }");
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint & ~Qt::WindowCloseButtonHint);

    // Roughly centres the box on its parent, 5 pixels to the left and 15 down, since the
    // corrections are halved. With a parent from x = 100 to 1099 and a box 300 wide, x is (1199 -
    // 10) / 2 - 299 / 2 = 594 - 149 = 445.
    if (QWidget* owner = parentWidget()) {
        const QRect outer = owner->geometry();
        const QRect own = rect();
        move((outer.left() + outer.right() - hCorrection) / 2 - (own.left() + own.right()) / 2,
             (outer.top() + outer.bottom() + vCorrection) / 2 - (own.top() + own.bottom()) / 2);
    }

    movie = new QMovie(":/icons/res/loading.gif", QByteArray(), this);
    ui->m_Pic->setMovie(movie);

    ui->m_ProgText->setStyleSheet("QLabel { color: gray; font: bold 12px; }");
    ui->m_ProgText->setText(" Updating Board 0/0");
    ui->m_ProgLabel->setStyleSheet("QLabel { color: blue; font: bold 14px; }");
    ui->m_ProgLabel->hide();
    ui->m_ProgBar->setStyleSheet(
        "QProgressBar:horizontal { border: 1px solid gray; border-radius: 4px; background: gray; }");
    ui->m_ProgBar->setRange(0, 100);
    ui->m_ProgBar->setValue(0);
    ui->m_ProgBar->hide();
    ui->m_ProgText->hide();

    // The timer is only prepared here; it runs from startT() on. In this mode the animation is
    // loaded but not started.
    if (m_progressMode) {
        ui->m_Text->hide();
        ui->m_Pic->hide();
        timer = new QTimer(this);
        timer->setInterval(1000);
        timer->setSingleShot(false);
        connect(timer, &QTimer::timeout, this, &CInProgress::progessT);
    } else {
        ui->m_Text->show();
        ui->m_Pic->show();
        movie->start();
    }
    // Emitting the signal from a worker queues the slot on the GUI thread; emitting it on the GUI
    // thread calls the slot directly.
    connect(this, &CInProgress::doSetMsgSig, this, &CInProgress::doSetMsgSlot, Qt::AutoConnection);
}

CInProgress::~CInProgress()
{
    delete ui;
}

void CInProgress::initProgBar(int pos, int min, int max)
{
    ui->m_ProgBar->setMinimum(min);
    ui->m_ProgBar->setMaximum(max);
    ui->m_ProgBar->setValue(pos);
}

namespace {
std::function<void(const QString&)>& textObserver()
{
    // One observer serves all boxes. As a local static it is made on first use.
    static std::function<void(const QString&)> observer;
    return observer;
}
} // namespace

void CInProgress::setTextObserver(std::function<void(const QString&)> observer)
{
    textObserver() = std::move(observer);
}

void CInProgress::initProgText(QString text)
{
    ui->m_ProgText->setText(text);
    if (textObserver())
        textObserver()(text);
}

void CInProgress::initProg(int pos, int min, int max, std::string text)
{
    // The slots are found by name at run time, so renaming one without its string here still
    // compiles but the call fails.
    QMetaObject::invokeMethod(this, "initProgBar", Qt::AutoConnection, Q_ARG(int, pos), Q_ARG(int, min),
                              Q_ARG(int, max));
    QMetaObject::invokeMethod(this, "initProgText", Qt::AutoConnection,
                              Q_ARG(QString, QString::fromStdString(text)));
    // Stored at once, perhaps before the queued bar update has run. After a start at 20 the next
    // timer step shows 21.
    m_steps.store(pos);
}

void CInProgress::showProgBar()
{
    QMetaObject::invokeMethod(ui->m_ProgBar, "show", Qt::AutoConnection);
    QMetaObject::invokeMethod(ui->m_ProgText, "show", Qt::AutoConnection);
}

void CInProgress::hideProgBar()
{
    QMetaObject::invokeMethod(ui->m_ProgBar, "hide", Qt::AutoConnection);
    QMetaObject::invokeMethod(ui->m_ProgText, "hide", Qt::AutoConnection);
}

void CInProgress::stopT()
{
    // Only the progress mode has a timer.
    if (timer)
        QMetaObject::invokeMethod(timer, "stop", Qt::AutoConnection);
}

void CInProgress::startT()
{
    if (timer)
        QMetaObject::invokeMethod(timer, "start", Qt::AutoConnection);
}

void CInProgress::progessT()
{
    // The bar ignores a value above its maximum and stays where it is, while the counter goes on.
    ui->m_ProgBar->setValue(++m_steps);
}

void CInProgress::progressInternal()
{
    ++m_steps;
    if (!m_progressMode) {
        picture = picture.transformed(QTransform().rotate(-90));
        ui->m_Pic->setPixmap(picture);
    }
}

void CInProgress::show()
{
    // Reset at each call, so that a second show waits for a new painting. Without the wait, a
    // caller that then blocks the GUI thread could leave the box unpainted.
    painted = false;
    QDialog::show();
    // A box that is hidden again before it could be painted ends the wait.
    while (!painted && isVisible())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
}

void CInProgress::doSetMsgSlot(QString Msg)
{
    ui->m_Text->setText(Msg);
}

void CInProgress::keyPressEvent(QKeyEvent* event)
{
    // Keys do not reach QDialog, whose Escape would reject and hide the box. Escape only emits
    // accepted(), and the box stays open.
    if (event->key() == Qt::Key_Escape)
        emit accepted();
    event->accept();
}

void CInProgress::paintEvent(QPaintEvent* event)
{
    QDialog::paintEvent(event);
    // The window is translucent; an X server without a compositor shows
    // such a window black, so the box fills itself: white in a grey frame.
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    painter.setPen(QColor(160, 160, 160));
    // drawRect with a one-pixel pen reaches one pixel further right and down than the rectangle's
    // size. A box 200 wide needs 199 here for its right edge to stay visible.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    painted = true;
}

void CInProgress::closeEvent(QCloseEvent* event)
{
    // Spontaneous events come from the window system, such as the user's close command; they are
    // refused. A close() call from the program is not spontaneous and passes.
    if (event->spontaneous()) {
        event->ignore();
        return;
    }
    m_closeRequested = true;
    QDialog::closeEvent(event);
}
