/*
 * Builds the program's main window and the three ways of ending the program. The window has a
 * one-line header above an MDI area, menus for leaving, compacting, the start-up screens and help,
 * and a status-bar clock. The live frmMDI is kept in a file-level guarded pointer and registered
 * as the WindowHost. Child windows reach it through instance() or that host interface to open and
 * centre themselves, refresh the header or enable compaction. The header is read from the
 * session's host database; m_headerText keeps all of it while HeaderLabel shows the part that
 * fits. Salir, the close event and compaction each set m_ending before their work, so the close()
 * that follows is accepted at once, and each reports its exit code through processEnded.
 */
#include "app/ui/MainWindow.h"

#include "app/NumberFormatSwitch.h"
#include "app/ui/Startup.h"
#include "app/ui/StartupWindows.h"
#include "platform/ErrorReport.h"
#include "platform/Help.h"
#include "platform/Messages.h"
#include "platform/Program.h"
#include "platform/ui/HelpViewer.h"
#include "platform/ui/Icons.h"
#include "store/Session.h"
#include "store/Store.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPointer>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>

#include "declarations/ui/frmDDJJ.h"
#include "declarations/ui/frmSelDJ.h"

namespace qvrs {

namespace {
// QPointer clears itself when the window is destroyed, and the destructor also clears it.
// instance() therefore returns nullptr before any frmMDI is built and after it is gone.
QPointer<frmMDI> g_main;

// The header line: plain text (a CUIT is never markup), on one line, cut with
// an ellipsis where the window is narrower than the text; it never widens
// the window.
class HeaderLabel : public QLabel {
public:
    explicit HeaderLabel(QWidget *parent) : QLabel(parent)
    {
        setTextFormat(Qt::PlainText);
        setWordWrap(false);
        // Ignored horizontally, so the layout may make the label narrower than its text; Fixed
        // vertically, so it stays one text line high.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    }
    // The full text is kept so each resize elides the original again, not an already shortened
    // copy.
    void setFullText(const QString &text)
    {
        m_full = text;
        showFitting();
    }
    // Width 0 in both hints stops a long header from raising the window's minimum or preferred
    // width, while the height stays Qt's one-line height.
    QSize minimumSizeHint() const override { return QSize(0, QLabel::minimumSizeHint().height()); }
    QSize sizeHint() const override { return QSize(0, QLabel::sizeHint().height()); }

protected:
    // The text is elided again after the base class handles the resize, so widening the window
    // shows more of it.
    void resizeEvent(QResizeEvent *event) override
    {
        QLabel::resizeEvent(event);
        showFitting();
    }

private:
    void showFitting()
    {
        const QMargins m = contentsMargins();
        // Room is the width inside the contents margins, clamped at 0. With margins of 8 and 8, a
        // 600-pixel label leaves 584 pixels for text.
        const int room = std::max(0, width() - m.left() - m.right());
        // A line break would make a second line: the header is one line.
        QString line = m_full;
        line.replace(u'\n', u' ').replace(u'\r', u' ');
        // The base setText is called directly, so m_full keeps the whole line. elidedText replaces
        // the tail with an ellipsis only when the line is wider than room.
        QLabel::setText(fontMetrics().elidedText(line, Qt::ElideRight, room));
    }
    QString m_full;
};

}  // namespace

frmMDI::frmMDI(QWidget *parent) : QMainWindow(parent)
{
    // Both registrations happen before any child can ask for the host. The destructor undoes each
    // one only if it still points at this window.
    g_main = this;
    WindowHost::setInstance(this);
    setObjectName(QStringLiteral("frmMDI"));
    setWindowTitle(caption());
    setWindowIcon(programIcon());

    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_lblinfo = new HeaderLabel(central);
    m_lblinfo->setObjectName(QStringLiteral("lblinfo"));
    QFont bold = m_lblinfo->font();
    bold.setBold(true);
    m_lblinfo->setFont(bold);
    m_lblinfo->setContentsMargins(8, 6, 8, 6);
    m_lblinfo->setStyleSheet(QStringLiteral("background: #dfe6f3; border-bottom: 1px solid #9aa9c7;"));
    // Selectable by mouse, so the user can copy the header text but cannot edit it.
    m_lblinfo->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(m_lblinfo);
    m_mdi = new QMdiArea(central);
    m_mdi->setObjectName(QStringLiteral("mdiArea"));
    m_mdi->setBackground(QColor(0xab, 0xab, 0xab));
    // A window smaller than the register can still reach all of it.
    m_mdi->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_mdi->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Stretch factor 1 gives the MDI area all the height the fixed-height header does not use.
    layout->addWidget(m_mdi, 1);
    setCentralWidget(central);

    // This label carries the background picture under a findable object name but is never shown by
    // this window.
    auto *picMant = new QLabel(this);
    picMant->setObjectName(QStringLiteral("picMant"));
    picMant->setPixmap(backgroundPicture());
    picMant->hide();

    buildMenus();
    buildStatusBar();
    // startProgram passes this 1024 by 720 size to normalPlace as the preferred size of the
    // restored window.
    resize(1024, 720);
}

frmMDI::~frmMDI()
{
    // Cleared only while this window is still the registered one, so destroying another frmMDI
    // cannot unregister the current one.
    if (g_main == this)
        g_main = nullptr;
    if (WindowHost::instance() == this)
        WindowHost::setInstance(nullptr);
}

frmMDI *frmMDI::instance()
{
    return g_main;
}

QString frmMDI::caption()
{
    // Version 1.2 with revision 3, for example, gives "Aplicativo Quenvar V.1.2 Release 3".
    return QStringLiteral("Aplicativo Quenvar V.") + QString::number(versionMajor()) + u'.'
           + QString::number(versionMinor()) + QStringLiteral(" Release ") + QString::number(versionRevision());
}

void frmMDI::buildMenus()
{
    QMenu *archivo = menuBar()->addMenu(QStringLiteral("&Archivo"));
    archivo->setObjectName(QStringLiteral("mnuArchivo"));
    m_salir = archivo->addAction(QStringLiteral("&Salir"));
    m_salir->setObjectName(QStringLiteral("mnuSalir"));
    // Ctrl+Q runs the same Salir path as the menu item.
    m_salir->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    connect(m_salir, &QAction::triggered, this, &frmMDI::Salir);

    QMenu *herramientas = menuBar()->addMenu(QStringLiteral("&Herramientas"));
    herramientas->setObjectName(QStringLiteral("mnuHerramientas"));
    m_compactar = herramientas->addAction(QStringLiteral("Compactar &Base de Datos"));
    m_compactar->setObjectName(QStringLiteral("mnuCompactar"));
    connect(m_compactar, &QAction::triggered, this, &frmMDI::CompactarBaseDeDatos);
    QMenu *mostrar = herramientas->addMenu(QStringLiteral("&Mostrar al Iniciar..."));
    mostrar->setObjectName(QStringLiteral("mnuMostrar"));
    m_bienvenida = mostrar->addAction(QStringLiteral("&Pantalla de Bienvenida"));
    m_bienvenida->setObjectName(QStringLiteral("mnuBienvenida"));
    m_bienvenida->setCheckable(true);
    connect(m_bienvenida, &QAction::triggered, this, [this] {
        // The stored setting decides the mark, not Qt's own toggle.
        m_bienvenida->setChecked(!m_bienvenida->isChecked());
        // toggleSetting takes the mark restored above as the current value and sets the new mark
        // only after the database update succeeds. A missing row or a failed update leaves the
        // mark as it was before the click.
        ToggleBienvenida();
    });
    m_seleccion = mostrar->addAction(QStringLiteral("Pantalla de Se&lección de Declaración Jurada"));
    m_seleccion->setObjectName(QStringLiteral("mnuSeleccion"));
    m_seleccion->setCheckable(true);
    connect(m_seleccion, &QAction::triggered, this, [this] {
        // Same undo of Qt's automatic toggle as for the welcome item, here for the selector
        // setting.
        m_seleccion->setChecked(!m_seleccion->isChecked());
        ToggleSeleccion();
    });

    QMenu *ayuda = menuBar()->addMenu(QStringLiteral("A&yuda"));
    ayuda->setObjectName(QStringLiteral("mnuAyuda"));
    m_contenido = ayuda->addAction(QStringLiteral("&Contenido"));
    m_contenido->setObjectName(QStringLiteral("mnuContenido"));
    connect(m_contenido, &QAction::triggered, this, &frmMDI::ShowContents);
    ayuda->addSeparator();
    m_acercaDe = ayuda->addAction(QStringLiteral("Acerca D&e..."));
    m_acercaDe->setObjectName(QStringLiteral("mnuAcercaDe"));
    connect(m_acercaDe, &QAction::triggered, this, &frmMDI::ShowAbout);
    // Links this window to help topic 1, the same topic ShowContents opens.
    Help::setWindowTopic(this, 1);
}

void frmMDI::buildStatusBar()
{
    auto *ins = new QLabel(QStringLiteral("INS"), this);
    ins->setObjectName(QStringLiteral("sbInsercion"));
    ins->setToolTip(QStringLiteral("Modo de inserción"));
    auto *hora = new QLabel(this);
    hora->setObjectName(QStringLiteral("sbHora"));
    hora->setToolTip(QStringLiteral("Hora actual"));
    auto *fecha = new QLabel(this);
    fecha->setObjectName(QStringLiteral("sbFecha"));
    fecha->setToolTip(QStringLiteral("Fecha de hoy"));
    statusBar()->addPermanentWidget(ins);
    statusBar()->addPermanentWidget(hora);
    statusBar()->addPermanentWidget(fecha);
    // The labels and the timer are all children of this window, so the captured label pointers
    // live as long as the timer that calls the lambda.
    auto tick = [hora, fecha] {
        const QDateTime now = QDateTime::currentDateTime();
        hora->setText(now.toString(QStringLiteral("HH:mm")));
        fecha->setText(now.toString(QStringLiteral("dd/MM/yyyy")));
    };
    // Run once now so the time and date are not blank during the first second.
    tick();
    auto *clock = new QTimer(this);
    connect(clock, &QTimer::timeout, this, tick);
    // A one-second tick shows a change of minute or day within a second of it happening.
    clock->start(1000);
}

QString frmMDI::headerLine() const
{
    return m_headerText;
}

// Without a host database, or when a query throws, the line is still built from the values read so
// far. For a session cuit "C" with no rows the result is "CUIT N°: C - Denominación:  - Actividad:
// 0".
void frmMDI::RefreshHeaderLine()
{
    Session &s = session();
    QString name;
    QString activity = QStringLiteral("0");
    if (s.hostDb) {
        try {
            // Only the first row of each query is used. The contributor is found by the session's
            // cuit; the activity is found by the taxpayer number, which startProgram loads from
            // that same contributor row.
            const Rows contrib = s.hostDb->query(QStringLiteral("select * from contribs where cuit = ?"), {s.cuit});
            if (!contrib.empty())
                name = contrib.front().value(QStringLiteral("DESCRIP")).toString();
            const Rows act =
                s.hostDb->query(QStringLiteral("select * from actContrib where ncontrib = ?"), {s.taxpayerNumber});
            if (!act.empty()) {
                const QVariant code = act.front().value(QStringLiteral("CodAct"));
                // A NULL CodAct keeps the default "0"; any other value is printed as an integer.
                if (!code.isNull())
                    activity = QString::number(code.toLongLong());
            }
        } catch (const DbError &e) {
            // The error is reported, and the header is still built with whatever values were read
            // before the throw.
            ReportError(e, ErrorStyle::Colon, MessageKind::Error);
        }
    }
    m_headerText = QStringLiteral("CUIT N°: ") + s.cuit + QStringLiteral(" - Denominación: ") + name
                   + QStringLiteral(" - Actividad: ") + activity;
    // The cast holds because the constructor always creates m_lblinfo as a HeaderLabel.
    static_cast<HeaderLabel *>(m_lblinfo)->setFullText(m_headerText);
}

void frmMDI::setCompactarEnabled(bool enabled)
{
    m_compactar->setEnabled(enabled);
}

void frmMDI::centreChild(QMdiSubWindow *sub, int pixelsAboveCentre)
{
    // Does nothing for a null sub-window, or for one not yet placed in an MDI area.
    if (!sub || !sub->mdiArea())
        return;
    const QSize area = sub->mdiArea()->viewport()->size();
    // Centres in the viewport, raised by pixelsAboveCentre and clamped at 0 so the frame never
    // starts off the area. For a 1000×700 viewport, a 400×300 window and 53 above centre: x = 300,
    // y = 200 − 53 = 147.
    sub->move(std::max(0, (area.width() - sub->width()) / 2),
              std::max(0, (area.height() - sub->height()) / 2 - pixelsAboveCentre));
}

QMdiSubWindow *frmMDI::showChild(QWidget *window, int pixelsAboveCentre)
{
    {
        // Clearing the window-type bits keeps the child's other hints but lets the MDI area frame
        // it as a sub-window. WA_DeleteOnClose deletes the sub-window, and with it the child it
        // owns, when it closes.
        QMdiSubWindow *sub = m_mdi->addSubWindow(window, window->windowFlags() & ~Qt::WindowType_Mask);
        sub->setAttribute(Qt::WA_DeleteOnClose);
        // The frame is sized to its content before centring, because centreChild works from the
        // current size.
        sub->adjustSize();
        window->show();
        sub->show();
        centreChild(sub, pixelsAboveCentre);
        // A main window not yet shown gets its final size only later.
        if (!isVisible()) {
            // The guard turns null if the sub-window is gone before the queued call runs, and
            // centreChild then returns at once.
            QPointer<QMdiSubWindow> guard = sub;
            QTimer::singleShot(0, sub, [this, guard, pixelsAboveCentre] { centreChild(guard, pixelsAboveCentre); });
        }
        return sub;
    }
}

void frmMDI::closeDeclarationWindows(bool includingHelpAnchor)
{
    // The help window stays open on the Salir path (false) and is closed on the close-event and
    // compaction paths (true).
    frmSelDJ::CloseIfOpen();
    frmDDJJ::CloseIfOpen();
    if (includingHelpAnchor)
        frmAyuda::CloseIfOpen();
}

// Last step shared by every ending path. It marks the window as ending and emits endCode(), which
// may keep an earlier requested code instead of code.
void frmMDI::finishEnding(int code)
{
    m_ending = true;
    // An ending asked for on the way (a database locked by another process)
    // keeps its code; the event loops leave with it.
    requestEnd(code);
    emit processEnded(endCode());
}

void frmMDI::Salir()
{
    // A second Salir, for example Ctrl+Q pressed again while closing, returns at once.
    if (m_ending)
        return;
    m_ending = true;
    closeDeclarationWindows(false);
    // Lets pending events from closing the declaration windows run before the modal closing dialog
    // starts its own loop.
    QCoreApplication::processEvents();
    bool failed = false;
    {
        // The dialog compacts the own database and runs the closing maintenance. Its scope ensures
        // it is destroyed before the databases are closed.
        frmCerrando cerrando(this);
        cerrando.exec();
        failed = cerrando.failed();
    }
    if (!CloseAllDatabasesReporting())
        failed = true;
    RestoreNumberFormat();
    // Exit code 1 when compaction, maintenance or closing the databases failed, otherwise 0. The
    // close() that follows finds m_ending set and is accepted at once.
    finishEnding(failed ? 1 : 0);
    close();
}

// A close from the window system runs the closing dialog and restores the number format. If an
// ending path already ran, it only accepts the event.
void frmMDI::closeEvent(QCloseEvent *event)
{
    if (m_ending) {
        event->accept();
        return;
    }
    m_ending = true;
    closeDeclarationWindows(true);
    QCoreApplication::processEvents();
    bool failed = false;
    {
        frmCerrando cerrando(this);
        cerrando.exec();
        failed = cerrando.failed();
    }
    RestoreNumberFormat();
    finishEnding(failed ? 1 : 0);
    event->accept();
}

void frmMDI::CompactarBaseDeDatos()
{
    // The lines are joined with carriage returns into one confirmation message.
    const QString question =
        QStringList{
            QStringLiteral("Luego de compactar la base de datos"),
            QStringLiteral("El sistema se cerrará"),
            QStringLiteral("Este proceso puede demorar varios minutos,"),
            QStringLiteral("dependiendo del tamaño de su Base de Datos"),
            QStringLiteral("y las características de su equipo"),
            QStringLiteral("¿Desea Ud. compactar ahora?"),
        }
            .join(u'\r');
    // Declining leaves everything as it was; accepting commits the program to ending.
    if (!AskUser(question, MessageKind::Confirmacion))
        return;
    m_ending = true;
    closeDeclarationWindows(true);
    QString why;
    // Compacts directly, without the closing dialog. A nonzero result is a failure code, reported
    // together with its reason text.
    const int compacted = CompactOwnDatabase(ownDatabasePath(), &why);
    if (compacted != 0)
        ReportCompactionFailure(compacted, why);
    RestoreNumberFormat();
    // The exit code is 0 only when compaction returned 0.
    finishEnding(compacted == 0 ? 0 : 1);
    close();
}

namespace {
// Flips a one-row Boolean setting and the menu mark; with no row nothing changes.
void toggleSetting(QAction *item, const QString &table, const QString &column)
{
    // Without the own database there is nowhere to store the setting, so the mark stays as it is.
    Database *db = session().ownDb.get();
    if (!db)
        return;
    try {
        // The row with the smallest rowid is the one read and updated. An empty table gives NULL,
        // and nothing changes.
        const QVariant rowid = db->scalar(QStringLiteral("SELECT min(rowid) FROM %1").arg(table));
        if (rowid.isNull())
            return;
        // The new value is the opposite of the current mark, which the caller has put back to its
        // state before the click.
        const bool value = !item->isChecked();
        db->execute(QStringLiteral("UPDATE %1 SET %2 = ? WHERE rowid = ?").arg(table, column), {value, rowid});
        // The mark changes only after the UPDATE succeeds; a DbError skips this line and leaves
        // the mark as it was.
        item->setChecked(value);
    } catch (const DbError &e) {
        ReportError(e, ErrorStyle::Colon, MessageKind::Error);
    }
}
}  // namespace

void frmMDI::ToggleBienvenida()
{
    toggleSetting(m_bienvenida, QStringLiteral("msconfig"), QStringLiteral("Activo"));
}

void frmMDI::ToggleSeleccion()
{
    toggleSetting(m_seleccion, QStringLiteral("Seleccion_DJ"), QStringLiteral("Mostrar"));
}

void frmMDI::ShowAbout()
{
    // false opens the dialog in about mode, where its timer, a click or Esc closes it.
    frmAcercaDe about(false, this);
    about.exec();
}

void frmMDI::ShowContents()
{
    // The help anchor window takes focus before topic 1 is shown.
    frmAyuda *anchor = frmAyuda::instance();
    anchor->setFocus();
    Help::showTopic(1);
}

}  // namespace qvrs
