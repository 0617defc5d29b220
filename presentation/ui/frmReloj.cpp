/*
 * Draws the wait window's clock faces once, then two timers drive the window. A single-shot start
 * timer runs the work after the window has shown, and an animation timer steps through the frames.
 * The work runs inside start, on the GUI thread, so the window only repaints when setWritten lets
 * the event loop run, at most once every kEventsEveryMs. While the work runs the window refuses to
 * close or be rejected. When the work ends, start stops the animation and accepts, which ends exec
 * in the caller.
 */
#include "presentation/ui/frmReloj.h"

#include "platform/Program.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>

#include <climits>
#include <cmath>

namespace qvrs {

namespace {

// Also sets the hand's step: eight frames turn it 45 degrees apiece.
constexpr int kFrames = 8;
constexpr int kIconSize = 40;
// How often the generation lets the event loop run.
constexpr qint64 kEventsEveryMs = 40;

// The clock face with its hand at one of eight positions.
QPixmap clockFrame(int i)
{
    QPixmap pm(kIconSize, kIconSize);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF c(kIconSize / 2.0, kIconSize / 2.0);
    // Leaves 3 pixels for the pen: with a size of 40, r is 17.
    const double r = kIconSize / 2.0 - 3;
    p.setPen(QPen(QColor(0x1f, 0x3c, 0x88), 2.5));
    p.setBrush(QColor(0xf4, 0xf7, 0xfc));
    p.drawEllipse(c, r, r);
    p.setPen(QPen(QColor(0x55, 0x5f, 0x70), 1.5));
    for (int h = 0; h < 12; ++h) {
        // Ticks 30 degrees apart; sin for x and minus cos for y put angle zero at twelve and turn
        // clockwise, since y grows downward.
        const double a = h * M_PI / 6;
        p.drawLine(c + QPointF(std::sin(a), -std::cos(a)) * (r - 4), c + QPointF(std::sin(a), -std::cos(a)) * (r - 1));
    }
    p.setPen(QPen(QColor(0x20, 0x20, 0x20), 2.5, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(c, c + QPointF(0, -(r - 10)));  // hour hand at twelve
    // Frame i points the moving hand at i times 45 degrees: frame 2 points at three o'clock.
    const double a = i * 2 * M_PI / kFrames;
    p.setPen(QPen(QColor(0xc0, 0x20, 0x20), 2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(c, c + QPointF(std::sin(a), -std::cos(a)) * (r - 5));
    p.setBrush(QColor(0x20, 0x20, 0x20));
    p.setPen(Qt::NoPen);
    p.drawEllipse(c, 2.5, 2.5);
    return pm;
}

}  // namespace

frmReloj::frmReloj(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(QStringLiteral("frmReloj"));
    setModal(true);
    setWindowTitle(QStringLiteral("QVRs"));
    // All frames are drawn up front, so nextFrame only swaps pixmaps.
    for (int i = 0; i < kFrames; ++i)
        m_frames.push_back(clockFrame(i));

    imgReloj = new QLabel(this);
    imgReloj->setObjectName(QStringLiteral("imgReloj"));
    imgReloj->setFixedSize(kIconSize, kIconSize);
    imgReloj->setPixmap(m_frames.front());
    lblMensaje = new QLabel(QStringLiteral("Generando archivo, por favor espere..."), this);
    lblMensaje->setObjectName(QStringLiteral("lblMensaje"));
    QFont f = lblMensaje->font();
    f.setBold(true);
    lblMensaje->setFont(f);
    BarraRegistros = new QProgressBar(this);
    BarraRegistros->setObjectName(QStringLiteral("BarraRegistros"));
    // A 0 to 1 range keeps the bar valid until setTotal sets the real maximum.
    BarraRegistros->setRange(0, 1);
    BarraRegistros->setValue(0);
    BarraRegistros->setFormat(QString());  // nothing to count until the total is known
    BarraRegistros->setMinimumWidth(300);

    auto *top = new QHBoxLayout;
    top->addWidget(imgReloj);
    top->addSpacing(8);
    top->addWidget(lblMensaje, 1);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 14, 16, 14);
    layout->addLayout(top);
    layout->addWidget(BarraRegistros);
    setFixedSize(sizeHint());

    tmrInicio = new QTimer(this);
    tmrInicio->setObjectName(QStringLiteral("tmrInicio"));
    tmrInicio->setSingleShot(true);
    tmrInicio->setInterval(timerInterval(100));
    connect(tmrInicio, &QTimer::timeout, this, &frmReloj::start);
    tmrAnimacion = new QTimer(this);
    tmrAnimacion->setObjectName(QStringLiteral("tmrAnimacion"));
    tmrAnimacion->setInterval(200);
    connect(tmrAnimacion, &QTimer::timeout, this, &frmReloj::nextFrame);
}

frmReloj::~frmReloj() = default;

void frmReloj::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Another show event after the work has begun starts no timer.
    if (!m_started) {
        tmrAnimacion->start();
        tmrInicio->start();
    }
}

void frmReloj::nextFrame()
{
    // Wraps from frame 7 back to 0.
    m_frame = (m_frame + 1) % kFrames;
    imgReloj->setPixmap(m_frames[size_t(m_frame)]);
}

void frmReloj::start()
{
    // The work runs at most once per window.
    if (m_started)
        return;
    m_started = true;
    tmrInicio->stop();
    m_working = true;
    // Starts the clock that setWritten uses to space out event processing.
    m_sinceEvents.start();
    // The work reports its own failures; nothing it throws may cross the event loop.
    try {
        if (m_work)
            m_work();
    } catch (...) {
    }
    m_working = false;
    // Shows the last count even if the final setWritten was inside the 40 ms spacing and did not
    // refresh.
    showProgress();
    tmrAnimacion->stop();
    // m_working is already false, so the accept is not blocked.
    accept();
}

void frmReloj::setTotal(qint64 total)
{
    // A negative total counts as zero.
    m_total = std::max<qint64>(total, 0);
    BarraRegistros->setFormat(QStringLiteral("%v de %m registros"));
    // QProgressBar takes an int, so the maximum is kept between 1 and INT_MAX: a total of 0 gives
    // 0 to 1, and 5000000000 gives INT_MAX.
    BarraRegistros->setRange(0, int(std::min<qint64>(std::max<qint64>(m_total, 1), INT_MAX)));
    showProgress();
}

void frmReloj::setWritten(qint64 written)
{
    m_written = written;
    // A call within 40 ms of the last refresh only stores the count.
    if (m_sinceEvents.isValid() && m_sinceEvents.elapsed() < kEventsEveryMs)
        return;
    showProgress();
    // Input reaches this modal window alone, which offers nothing to press
    // and refuses to close while the work runs.
    QCoreApplication::processEvents();
    m_sinceEvents.restart();
}

void frmReloj::showProgress()
{
    // Capped at the bar's maximum: 12 written of 10 shows 10; with a total of 0 the cap is 1.
    BarraRegistros->setValue(int(std::min<qint64>(std::min(m_written, std::max<qint64>(m_total, 1)), INT_MAX)));
}

void frmReloj::closeEvent(QCloseEvent *event)
{
    // Nothing can be cancelled once started.
    if (m_working) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void frmReloj::reject()
{
    // Escape cannot reject the window before the work starts or while it runs.
    if (!m_working && m_started)
        QDialog::reject();
}

}  // namespace qvrs
