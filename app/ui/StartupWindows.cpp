/*
 * Implements the start-up and closing dialogs. frmAcercaDe serves as both the splash and the about
 * box. In start mode it takes the single-instance lock, creates and opens the databases, then
 * closes on its timer. In about mode a click, Esc or the timer closes it. frmInicioMensaje shows
 * the stored welcome message and stores the "do not show" choice the moment it is ticked.
 * frmActualizar records the update in proceso.log after a delay and then applies the selector
 * setting. frmCerrando compacts the own database and runs the closing maintenance, then accepts
 * after a short wait, or at once when the process end was requested.
 * runClosingStepsWithoutMainWindow runs those closing steps when no main window exists.
 */
#include "app/ui/StartupWindows.h"

#include "app/NumberFormatSwitch.h"
#include "app/ui/MainWindow.h"
#include "app/ui/Startup.h"
#include "platform/ErrorReport.h"
#include "platform/Help.h"
#include "platform/Messages.h"
#include "platform/Program.h"
#include "platform/ui/HelpViewer.h"
#include "platform/ui/Icons.h"
#include "store/Schema.h"
#include "store/Session.h"
#include "store/Store.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileInfo>
#include <QFontMetrics>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QSaveFile>
#include <QScreen>
#include <QStringEncoder>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

namespace qvrs {

namespace {

// The title bar's icon and buttons beside the caption, and the margins.
constexpr int kTitleBarExtras = 140;

// Version 1 and 2 give "1.2"; callers add the revision separately.
QString versionText()
{
    return QString::number(versionMajor()) + u'.' + QString::number(versionMinor());
}

// The picture is scaled to the widget's size at the time of the call. It must therefore run after
// the size is fixed, as frmAcercaDe does with its fixed 480×260.
void paintBackground(QWidget *w)
{
    QPalette pal = w->palette();
    pal.setBrush(QPalette::Window, QBrush(backgroundPicture().scaled(w->size())));
    w->setPalette(pal);
    w->setAutoFillBackground(true);
}

}  // namespace

// ---------------------------------------------------------------- frmAcercaDe

frmAcercaDe::frmAcercaDe(bool comienzo, QWidget *parent)
    : QDialog(parent, Qt::FramelessWindowHint | Qt::Dialog | Qt::Tool), m_comienzo(comienzo)
{
    setObjectName(QStringLiteral("frmAcercaDe"));
    setModal(true);
    setFixedSize(480, 260);
    paintBackground(this);
    auto *layout = new QVBoxLayout(this);
    auto white = [](QLabel *l, int size, bool bold) {
        QFont f = l->font();
        f.setPointSize(size);
        f.setBold(bold);
        l->setFont(f);
        l->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
        return l;
    };
    auto *titulo = white(new QLabel(QStringLiteral("R.G. QVRs"), this), 22, true);
    titulo->setObjectName(QStringLiteral("lblTitulo"));
    auto *quenvar = white(new QLabel(QStringLiteral("Quenvar"), this), 16, false);
    quenvar->setObjectName(QStringLiteral("lblQuenvar"));
    m_lblVersion = white(new QLabel(QStringLiteral("Versión: ") + versionText(), this), 10, false);
    m_lblVersion->setObjectName(QStringLiteral("lblVersion"));
    m_lblRelease = white(new QLabel(QStringLiteral("Release ") + QString::number(versionRevision()), this), 10, false);
    m_lblRelease->setObjectName(QStringLiteral("lblRelease"));
    m_lblInicializando = white(new QLabel(QStringLiteral("Inicializando Sistema..."), this), 10, true);
    m_lblInicializando->setObjectName(QStringLiteral("lblInicializando"));
    m_lblDerechos = white(new QLabel(QStringLiteral("Derechos reservados"), this), 9, false);
    m_lblDerechos->setObjectName(QStringLiteral("lblDerechos"));
    layout->addWidget(titulo);
    layout->addWidget(quenvar);
    layout->addStretch();
    layout->addWidget(m_lblVersion);
    layout->addWidget(m_lblRelease);
    layout->addWidget(m_lblInicializando);
    layout->addWidget(m_lblDerechos);
    // Start mode shows the progress line; about mode shows the rights line instead.
    m_lblInicializando->setVisible(m_comienzo);
    m_lblDerechos->setVisible(!m_comienzo);

    m_timer = new QTimer(this);
    m_timer->setSingleShot(true);
    m_timer->setInterval(timerInterval(3000));
    connect(m_timer, &QTimer::timeout, this, [this] {
        restorePointer();
        accept();
    });
    // About mode starts its timer at once. Start mode starts it only after runStartWork succeeds.
    if (!m_comienzo)
        m_timer->start();
}

// The work runs once per dialog. In about mode or on a repeat call, it only reports whether the
// end has been requested.
bool frmAcercaDe::runStartWork()
{
    if (!m_comienzo || m_worked)
        return !endRequested();
    m_worked = true;
    const InstanceLockResult lock = acquireInstanceLock();
    // Another process holding the lock, or failing to take it, ends start-up with code 1 before
    // any database is touched.
    if (lock.state == InstanceLock::HeldByAnother) {
        ShowMessage(QStringLiteral("El aplicativo QVRs ya se está ejecutando en esta máquina. Solo puede ejecutar "
                                   "una instancia del mismo."),
                    MessageKind::Informacion);
        requestEnd(1);
        return false;
    }
    if (lock.state == InstanceLock::Failed) {
        ShowMessage(instanceLockFailureText(lock), MessageKind::Critico);
        requestEnd(1);
        return false;
    }
    // User input is left queued, so clicks cannot act on the splash while it repaints between
    // steps.
    auto refresh = [] {
        if (qApp)
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    };
    // Without its databases the program cannot go on: an error here ends it.
    const bool opened = RunReporting([&] {
        m_lblInicializando->setText(QStringLiteral("Inicializando Sistema..."));
        m_lblDerechos->hide();
        refresh();
        // A missing or empty QVRS.mdb is created as at the first start.
        if (!CreateOwnDatabaseWhenMissing())
            return;
        m_lblRelease->setText(QStringLiteral("Release ") + QString::number(versionRevision()));
        m_lblVersion->setText(QStringLiteral("Versión: ") + versionText());
        m_lblInicializando->setText(QStringLiteral("Inicializando base de datos..."));
        refresh();
        if (!OpenAllDatabases())
            return;
        m_lblInicializando->setText(QStringLiteral("Cargando contribuyente...."));
        // The wait cursor is recorded in m_waitPointer so that restorePointer undoes it exactly
        // once, whichever way the dialog ends.
        QApplication::setOverrideCursor(Qt::WaitCursor);
        m_waitPointer = true;
        refresh();
    });
    if (!opened)
        requestEnd(1);
    if (endRequested())
        return false;
    // The timer restarts here, so the splash stays for the interval after the work and not from
    // construction.
    m_timer->setInterval(timerInterval(3000));
    m_timer->start();
    return true;
}

// In start mode the window is painted before the blocking work, and the modal loop runs only if
// the work succeeded. Otherwise the result stays Rejected.
int frmAcercaDe::exec()
{
    int result = QDialog::Rejected;
    if (m_comienzo) {
        show();
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        if (runStartWork())
            result = QDialog::exec();
    } else {
        result = QDialog::exec();
    }
    // However the window went (its timer, or the end of the process), the
    // waiting pointer goes with it.
    restorePointer();
    return result;
}

void frmAcercaDe::restorePointer()
{
    if (m_waitPointer) {
        m_waitPointer = false;
        QApplication::restoreOverrideCursor();
    }
}

// Esc closes the dialog only in about mode; in start mode it is ignored.
void frmAcercaDe::reject()
{
    if (!m_comienzo) {
        m_timer->stop();
        QDialog::reject();
    }
}

void frmAcercaDe::mousePressEvent(QMouseEvent *event)
{
    // In start mode a click does nothing; in about mode it closes at once.
    if (!m_comienzo) {
        m_timer->stop();
        accept();
    }
    // The press is accepted in both modes so it does not reach the parent.
    event->accept();
}

// ---------------------------------------------------------------- frmInicioMensaje

namespace {
// The application name drawn twice: a grey shadow behind a dark blue copy.
class ShadowTitle : public QWidget {
public:
    ShadowTitle(const QString &text, QWidget *parent) : QWidget(parent), m_text(text) { setMinimumHeight(56); }
    QString text() const { return m_text; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        QFont f = font();
        f.setItalic(true);
        f.setBold(true);
        // Large, but never wider than the window.
        for (int size = 22; size > 8; --size) {
            f.setPointSize(size);
            if (QFontMetrics(f).horizontalAdvance(m_text) + 12 <= width())
                break;
        }
        // Here f holds the first size from 22 down that fits with 12 pixels to spare, or 9 when
        // none fits.
        p.setFont(f);
        p.setPen(QColor(0x99, 0x99, 0x99));
        // The grey copy is offset 3 pixels right and down, and the blue copy is then drawn over
        // it.
        p.drawText(rect().translated(3, 3), Qt::AlignCenter, m_text);
        p.setPen(QColor(0x00, 0x00, 0x80));
        p.drawText(rect(), Qt::AlignCenter, m_text);
    }

private:
    QString m_text;
};
}  // namespace

frmInicioMensaje::frmInicioMensaje(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("frmInicioMensaje"));
    setModal(true);
    Help::setWindowTopic(this, 25);
    // Created first because the title and the message text below are read from it.
    m_msg = std::make_unique<CMsgIni>();
    setWindowTitle(QStringLiteral("Aplicativo Quenvar V.") + versionText() + QStringLiteral(" Release ")
                   + QString::number(versionRevision()));
    auto *layout = new QVBoxLayout(this);
    auto *title = new ShadowTitle(m_msg->NombreAplicativo, this);
    title->setObjectName(QStringLiteral("lblNombreAplicativo"));
    layout->addWidget(title);
    auto *line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    layout->addWidget(line);
    auto *mensaje = new QTextEdit(this);
    mensaje->setObjectName(QStringLiteral("txtMensaje"));
    mensaje->setReadOnly(true);
    mensaje->setPlainText(m_msg->Mensaje);
    mensaje->setFrameShape(QFrame::Box);
    layout->addWidget(mensaje);
    m_check = new QCheckBox(QStringLiteral("No mostrar esta ventana cada vez que inicia el sistema"), this);
    m_check->setObjectName(QStringLiteral("chkNoMostrar"));
    layout->addWidget(m_check);
    auto *buttons = new QHBoxLayout;
    auto *ayuda = new QPushButton(buttonIcon(QStringLiteral("ayuda")), QString(), this);
    ayuda->setObjectName(QStringLiteral("btnAyuda"));
    ayuda->setToolTip(QStringLiteral("Ver ayuda"));
    ayuda->setAutoDefault(false);
    m_btnInicio = new QPushButton(buttonIcon(QStringLiteral("aceptar")), QString(), this);
    m_btnInicio->setObjectName(QStringLiteral("btnInicio"));
    m_btnInicio->setToolTip(QStringLiteral("Salir y ejecutar el sistema"));
    m_btnInicio->setDefault(true);
    buttons->addStretch();
    buttons->addWidget(ayuda);
    buttons->addWidget(m_btnInicio);
    layout->addLayout(buttons);
    resize(600, 380);
    connect(ayuda, &QPushButton::clicked, this, [] { Help::showTopic(25); });
    connect(m_btnInicio, &QPushButton::clicked, this, &frmInicioMensaje::inicio);
    // The choice is stored as it is made, so that no way of leaving the window
    // (Esc, the end of the process) loses it.
    connect(m_check, &QCheckBox::toggled, this, [this](bool noMostrar) {
        RunReporting(
            [&] {
                // m_msg is null once inicio has reset it, so a toggle after that stores nothing.
                if (m_msg)
                    m_msg->setActivo(!noMostrar);
            },
            ErrorStyle::Colon, MessageKind::Error);
    });
}

frmInicioMensaje::~frmInicioMensaje() = default;

void frmInicioMensaje::inicio()
{
    // A ticked box was stored when it was ticked.
    m_msg.reset();
    accept();
}

// ---------------------------------------------------------------- frmActualizar

frmActualizar::frmActualizar(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frmActualizar"));
    setWindowTitle(QStringLiteral("Proceso de Actualización v1.0"));
    // Only the title hint after CustomizeWindowHint, so the title bar has no close button and the
    // window closes itself.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    auto *layout = new QHBoxLayout(this);
    auto *picture = new QLabel(this);
    picture->setPixmap(programIcon().pixmap(48, 48));
    auto *text = new QLabel(QStringLiteral(" El sistema esta efectuando el proceso de actualizacion de Declaraciones "
                                           "Juradas realizadas con versiones anteriores a esta versión. Por favor, "
                                           "espere..."),
                            this);
    text->setObjectName(QStringLiteral("lblMensaje"));
    text->setWordWrap(true);
    layout->addWidget(picture);
    layout->addWidget(text, 1);
    setFixedSize(460, 120);
    m_timer = new QTimer(this);
    m_timer->setSingleShot(true);
    // A single shot: after the interval, Actualizar runs once.
    m_timer->setInterval(timerInterval(5000));
    connect(m_timer, &QTimer::timeout, this, &frmActualizar::Actualizar);
    m_timer->start();
}

void frmActualizar::Actualizar()
{
    // Guards against a second call, for example a direct call after the timer fired.
    if (m_done)
        return;
    m_done = true;
    // Declarations written by this version already number their foreign
    // subjects 1, 2, 3...; the renumbering of earlier versions' tables has
    // nothing to act on in this database, so the update only records that it ran.
    if (!writeProcessLog(programFile(QStringLiteral("proceso.log"))))
        ShowMessage(QStringLiteral("No se pudo escribir el archivo proceso.log en la carpeta del aplicativo."),
                    MessageKind::Error);
    // The selector is opened now, because startProgram skips it while this update window is
    // pending.
    applySelectorSetting(true);
    emit finished();
    // When shown through showChild, the parent is the MDI sub-window. Closing it deletes the
    // sub-window and this widget with it.
    if (auto *sub = parentWidget())
        sub->close();
    close();
}

// ---------------------------------------------------------------- frmCerrando

frmCerrando::frmCerrando(QWidget *parent) : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("frmCerrando"));
    setModal(true);
    setWindowTitle(QStringLiteral("R.G. QVRs Versión: ") + versionText() + QStringLiteral(" Release ")
                   + QString::number(versionRevision()) + QStringLiteral(" - Cerrando el Sistema..."));
    setWindowIcon(programIcon());
    auto *layout = new QVBoxLayout(this);
    auto *l1 = new QLabel(QStringLiteral("Recuerde realizar diariamente un respaldo de la información"), this);
    l1->setObjectName(QStringLiteral("lblRespaldo"));
    QFont f = l1->font();
    f.setBold(true);
    l1->setFont(f);
    auto *l2 = new QLabel(QStringLiteral("Espere mientras se cierra el sistema y se compacta la base de datos"), this);
    l2->setObjectName(QStringLiteral("lblEspere"));
    layout->addWidget(l1);
    layout->addWidget(l2);
    // Wide enough for the whole caption beside the icon and the title bar's
    // buttons, whatever the title font.
    QFont title = font();
    title.setBold(true);
    // A 300-pixel caption gives 440, so the width is max(460, 440) = 460. Longer captions widen
    // the dialog.
    const int captionWidth = QFontMetrics(title).horizontalAdvance(windowTitle()) + kTitleBarExtras;
    setFixedSize(sizeHint().expandedTo(QSize(std::max(460, captionWidth), 110)));
    // The help window is closed before the closing work starts.
    frmAyuda::CloseIfOpen();
    m_timer = new QTimer(this);
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &QDialog::accept);
}

// The work is queued after the first show, so the dialog paints before compaction blocks the event
// loop.
void frmCerrando::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!m_started) {
        m_started = true;
        QTimer::singleShot(0, this, &frmCerrando::work);
    }
}

// When the end is already requested, no modal loop runs. The work runs synchronously, and the
// result follows m_failed.
int frmCerrando::exec()
{
    if (!endRequested())
        return QDialog::exec();
    m_started = true;
    show();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    work();
    hide();
    return m_failed ? QDialog::Rejected : QDialog::Accepted;
}

void frmCerrando::work()
{
    if (m_worked)
        return;
    m_worked = true;
    // Painted immediately, because the compaction below blocks the event loop.
    repaint();
    const QString path = ownDatabasePath();
    QString why;
    const int compacted = CompactOwnDatabase(path, &why);
    if (compacted != 0) {
        m_failed = true;
        ReportCompactionFailure(compacted, why);
    }
    if (!ClosingMaintenance(path))
        m_failed = true;
    if (endRequested()) {
        // The maintenance could not finish (the file is held by another
        // process, which it has said), or the process is being ended: it
        // ends now, with the code of any failure.
        if (endCode() != 0)
            m_failed = true;
        if (isVisible())
            m_failed ? reject() : accept();
        return;
    }
    // Otherwise the dialog stays for the interval so the reminder can be read, then the timer
    // accepts it.
    m_timer->start(timerInterval(2000));
}

// Used when no main window exists. The closing dialog runs only while the own database is open.
void runClosingStepsWithoutMainWindow()
{
    frmAyuda::CloseIfOpen();
    bool failed = false;
    if (session().ownDb) {
        frmCerrando cerrando;
        cerrando.exec();
        failed = cerrando.failed();
    }
    if (!CloseAllDatabasesReporting())
        failed = true;
    // The format is restored only if it was switched, since start-up may have ended before
    // switching it.
    if (session().numberFormatSwitched)
        RestoreNumberFormat();
    // Any failure requests the end with code 1. Success requests nothing, so an earlier request
    // keeps its code.
    if (failed)
        requestEnd(1);
}

}  // namespace qvrs
