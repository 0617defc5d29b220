/*
 * Runs the wait window of the return form. Showing it starts two timers: one cycles six drawn
 * printer pictures every 500 ms, the other fires once, after timerInterval(1000), into
 * PrepararFormulario. That method builds a frmConsul viewer, lets the session-level
 * PrepararFormulario fill the viewer's engine, and on Ready shows it through the hook set by
 * setViewerShow, or by exec() when no hook is set. Then the window marks itself prepared, stops
 * the animation and accepts. Escape and close are refused until that point.
 */
#include "printing/ui/frmTimer.h"

#include "platform/Program.h"
#include "printing/ReturnForm.h"
#include "printing/ui/frmConsul.h"
#include "store/Session.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace qvrs {

namespace {

constexpr int kFrames = 6;
constexpr int kIconSize = 36;
constexpr int kViewerHelpTopic = 15;

// A function-local static, created on first use and shared by every frmTimer; while it holds no
// function the viewer is shown with exec().
frmTimer::ViewerShow &viewerShow()
{
    static frmTimer::ViewerShow show;
    return show;
}

// A sheet coming out of a printer, a little further at every picture.
QPixmap printerFrame(int i)
{
    QPixmap pm(kIconSize, kIconSize);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x30, 0x30, 0x30), 1.2));
    p.setBrush(Qt::white);
    // The sheet slides 2.5 px further out per picture: picture 0 puts its top at 8 (14 + 4 - 10),
    // picture 5 at 20.5 (out = 16.5).
    const double out = 4 + 2.5 * i;
    p.drawRect(QRectF(10.5, 14 + out - 10, 15, 12));  // the sheet
    p.setBrush(QColor(0x9a, 0xa4, 0xb0));
    p.drawRoundedRect(QRectF(3.5, 8.5, 29, 12), 2, 2);  // the printer
    p.setPen(QPen(QColor(0x1f, 0x3c, 0x88), 1));
    // Lines are drawn only below y 21, under the printer body (which ends at 20.5). Picture 0
    // draws none, since y runs 12 to 18; picture 5 draws lines at 24.5 to 30.5.
    for (double y = 14 + out - 6; y < 14 + out + 2; y += 2)
        if (y > 21)
            p.drawLine(QPointF(13, y), QPointF(23, y));
    p.setPen(Qt::NoPen);
    // The light swaps between two greens on odd and even pictures, so it blinks at every tick.
    p.setBrush(i % 2 ? QColor(0x2e, 0xa0, 0x43) : QColor(0x90, 0xd0, 0x9c));
    p.drawEllipse(QPointF(28, 12), 1.5, 1.5);
    return pm;
}

// The pointer shows the wait until the viewer is ready.
class BusyPointer {
public:
    BusyPointer() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyPointer() { release(); }
    // m_on makes the restore happen at most once, so calling release() early and running the
    // destructor later pops exactly the one pointer the constructor pushed.
    void release()
    {
        if (m_on)
            QApplication::restoreOverrideCursor();
        m_on = false;
    }
    BusyPointer(const BusyPointer &) = delete;
    BusyPointer &operator=(const BusyPointer &) = delete;

private:
    bool m_on = true;
};

}  // namespace

frmTimer::frmTimer(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(QStringLiteral("frmTimer"));
    setModal(true);
    setWindowTitle(QStringLiteral("QVRs"));
    for (int i = 0; i < kFrames; ++i)
        m_frames.push_back(printerFrame(i));

    imgAnimacion = new QLabel(this);
    imgAnimacion->setObjectName(QStringLiteral("imgAnimacion"));
    imgAnimacion->setFixedSize(kIconSize, kIconSize);
    imgAnimacion->setPixmap(m_frames.front());
    lblPreparando = new QLabel(QStringLiteral("Preparando Formulario..."), this);
    lblPreparando->setObjectName(QStringLiteral("lblPreparando"));
    QFont f = lblPreparando->font();
    f.setBold(true);
    lblPreparando->setFont(f);
    lblDemora = new QLabel(QStringLiteral("(Puede demorar unos minutos)"), this);
    lblDemora->setObjectName(QStringLiteral("lblDemora"));
    cmdCancelar = new QPushButton(QStringLiteral("Cancelar"), this);
    cmdCancelar->setObjectName(QStringLiteral("cmdCancelar"));
    cmdCancelar->setVisible(false);  // the preparation cannot be cancelled

    auto *texts = new QVBoxLayout;
    texts->addWidget(lblPreparando);
    texts->addWidget(lblDemora);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 14, 20, 14);
    layout->addWidget(imgAnimacion);
    layout->addSpacing(10);
    layout->addLayout(texts, 1);
    // The window keeps the size its layout asks for, but is never narrower than 300 px.
    setFixedSize(sizeHint().expandedTo(QSize(300, 0)));

    tmrPreparar = new QTimer(this);
    tmrPreparar->setObjectName(QStringLiteral("tmrPreparar"));
    tmrPreparar->setSingleShot(true);
    tmrPreparar->setInterval(timerInterval(1000));
    connect(tmrPreparar, &QTimer::timeout, this, &frmTimer::PrepararFormulario);
    tmrAnimacion = new QTimer(this);
    tmrAnimacion->setObjectName(QStringLiteral("tmrAnimacion"));
    tmrAnimacion->setInterval(500);
    connect(tmrAnimacion, &QTimer::timeout, this, &frmTimer::nextFrame);
}

frmTimer::~frmTimer() = default;

void frmTimer::setViewerShow(ViewerShow show)
{
    viewerShow() = std::move(show);
}

void frmTimer::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // m_started makes a later showEvent restart neither the animation nor the preparation.
    if (!m_started) {
        m_started = true;
        tmrAnimacion->start();
        tmrPreparar->start();
    }
}

void frmTimer::nextFrame()
{
    m_frame = (m_frame + 1) % kFrames;
    imgAnimacion->setPixmap(m_frames[size_t(m_frame)]);
}

void frmTimer::PrepararFormulario()
{
    // The viewer's modal loop keeps handling events. m_working stops a call that arrives during
    // that loop from starting again, and m_prepared stops any call after the first run.
    if (m_prepared || m_working)
        return;
    m_working = true;
    tmrPreparar->stop();
    try {
        BusyPointer busy;
        // The viewer lives on the stack and is parented to this window's parent when there is one,
        // else to this window; it is destroyed when this method returns.
        frmConsul viewer(parentWidget() ? parentWidget() : this);
        if (qvrs::PrepararFormulario(viewer.report()) == FormPreparation::Ready) {
            viewer.setHelpTopic(kViewerHelpTopic);
            // The waiting pointer ends before the viewer is shown, not after the viewer closes.
            busy.release();
            if (viewerShow())
                viewerShow()(viewer);
            else
                viewer.exec();
        }
    } catch (...) {
        // PrepararFormulario reports its own failures.
    }
    // Whether the preparation ended Ready, Incomplete or Failed, or threw, the window ends
    // prepared and accepts, so it closes and never prepares twice.
    m_prepared = true;
    m_working = false;
    tmrAnimacion->stop();
    accept();
}

void frmTimer::reject()
{
    // Escape and the close button reach here; they are ignored while the form is being prepared
    // and before it has been, so the window closes only through accept().
    if (!m_working && m_prepared)
        QDialog::reject();
}

void ImprimirFormularioVentana(QWidget *owner)
{
    // An open modal window, if there is one, becomes the parent, so the wait window stands above
    // it; otherwise the owner does.
    QWidget *parent = QApplication::activeModalWidget() ? QApplication::activeModalWidget() : owner;
    frmTimer window(parent);
    window.exec();
}

}  // namespace qvrs
