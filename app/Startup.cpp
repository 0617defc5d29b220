/*
 * Runs the program's start-up. It refuses an empty password or command line by ending the process,
 * which throws, so nothing after it runs. It then shows the about box, switches the number format
 * and maybe the welcome box. It opens either the update window or the selector, writes the icon,
 * reads the taxpayer from the host register and shows the main window. A DbError in the later
 * steps is shown as a message and start-up goes on. A global QLockFile keeps one instance per
 * program folder until released.
 */
#include "app/Startup.h"

#include "app/Icons.h"
#include "app/MainWindow.h"
#include "app/NumberFormatSwitch.h"
#include "app/Session.h"
#include "app/StartupWindows.h"
#include "platform/Help.h"
#include "platform/Messages.h"
#include "store/Store.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QLockFile>
#include <QSaveFile>
#include <QScreen>
#include <QStandardPaths>

#include "declarations/frmSelDJ.h"

namespace qvrs {

namespace {
// Held for the life of the process; resetting it destroys the QLockFile, which gives the lock up.
std::unique_ptr<QLockFile> g_instanceLock;

QString errorText(const DbError &e)
{
    // Shown as "Se ha producido el Error N°: <number> - <description>".
    return QStringLiteral("Se ha producido el Error N°: ") + QString::number(e.number()) + QStringLiteral(" - ")
           + e.description();
}
}  // namespace

QString ownDatabasePath()
{
    return programFile(QStringLiteral("QVRS.mdb"));
}

QString commandLineText(int argc, char **argv)
{
    // Starts at 1 to skip the program's name. No arguments give an empty text, which startProgram
    // refuses.
    QStringList parts;
    for (int i = 1; i < argc; ++i)
        parts << QString::fromLocal8Bit(argv[i]);
    return parts.join(u' ');
}

bool acquireInstanceLock()
{
    // A second call in the same process succeeds without locking again.
    if (g_instanceLock)
        return true;
    auto lock = std::make_unique<QLockFile>(programFile(QStringLiteral("QVRs.lck")));
    // Never stale by age: only a lock whose process is gone is taken over.
    lock->setStaleLockTime(0);
    // A zero timeout does not wait: another live holder makes this fail at once.
    if (!lock->tryLock(0))
        return false;
    g_instanceLock = std::move(lock);
    return true;
}

void releaseInstanceLock()
{
    g_instanceLock.reset();
}

int InstallBarcodeFont(const QString &fileName)
{
    try {
        // Fonts go in a "fonts" folder under the generic data location; the slash is added only
        // when missing.
        QString fonts = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
        if (!fonts.isEmpty() && !fonts.endsWith(u'/'))
            fonts += u'/';
        fonts += QStringLiteral("fonts/");
        const QString source = programFile(fileName);
        const QString target = fonts + fileName;
        // An existing copy is never overwritten. A failed copy is not checked: the source beside
        // the program is registered instead.
        if (QFileInfo::exists(source) && !QFileInfo::exists(target)) {
            QDir().mkpath(fonts);
            QFile::copy(source, target);
        }
        const QString font = QFileInfo::exists(target) ? target : source;
        if (!QFileInfo::exists(font))
            return 0;
        const int id = QFontDatabase::addApplicationFont(font);
        // Returns 0 only when neither file exists. A refused registration, like any exception,
        // returns 1; otherwise the count of families the file registered.
        return id < 0 ? 1 : int(QFontDatabase::applicationFontFamilies(id).size());
    } catch (...) {
        return 1;
    }
}

void applySelectorSetting(bool open)
{
    Database *db = session().ownDb.get();
    if (!db)
        return;
    bool show = false;
    try {
        // Null Mostrar checks the menu item, but only a stored true opens the selector. So Null
        // leaves the selector closed while the item shows checked.
        const Rows rows = db->query(QStringLiteral("Select * from Seleccion_DJ"));
        if (!rows.empty() && frmMDI::instance()) {
            const QVariant mostrar = rows.front().value(QStringLiteral("Mostrar"));
            // Only a stored false clears the mark.
            frmMDI::instance()->actionSeleccion()->setChecked(mostrar.isNull() || mostrar.toBool());
        }
        const Rows first = db->query(QStringLiteral("Select * from SELECCION_DJ"));
        show = !first.empty() && first.front().value(QStringLiteral("Mostrar")).toBool();
    } catch (const DbError &e) {
        // A database error skips the opening of the selector.
        ShowMessage(errorText(e), MessageKind::Error);
        return;
    }
    if (show && open)
        frmSelDJ::Open();
}

std::unique_ptr<frmMDI> startProgram(const QString &commandLine)
{
    Session &s = session();
    const QString password = databasePassword();
    if (password.isEmpty()) {
        ShowMessage(QStringLiteral("No se encuentra la configuración del aplicativo (qvrs.ini). Por favor reinstale "
                                   "el sistema o consulte a su proveedor."),
                    MessageKind::Critico);
        EndProcess(1);
    }
    // Kept for building connection strings.
    s.connectSuffix = QStringLiteral(";PWD=") + password;

    if (commandLine.isEmpty()) {
        ShowMessage(QStringLiteral("El ingreso al sistema se debe realizar por medio del módulo Kavant"),
                    MessageKind::Error);
        EndProcess(1);
    }
    // Stored as received, with no check of its form.
    s.cuit = commandLine;

    auto mdi = std::make_unique<frmMDI>();
    {
        // Modal, and destroyed before start-up continues.
        frmAcercaDe about(true, mdi.get());
        about.exec();
    }
    Help::setHelpFile(programFile(QStringLiteral("QVRS.hlp")));
    SwitchNumberFormat();

    try {
        bool activo = false;
        {
            CMsgIni msg;
            activo = msg.Activo;
        }
        if (activo) {
            frmInicioMensaje welcome(mdi.get());
            welcome.exec();
        }
        const Rows rows = s.ownDb->query(QStringLiteral("Select * from msconfig"));
        if (!rows.empty()) {
            const QVariant a = rows.front().value(QStringLiteral("Activo"));
            // As with the selector mark, a Null Activo checks the welcome item.
            mdi->actionBienvenida()->setChecked(a.isNull() || a.toBool());
        }
    } catch (const DbError &e) {
        ShowMessage(errorText(e), MessageKind::Error);
    }

    if (!QFileInfo::exists(programFile(QStringLiteral("proceso.log"))))
        frmMDI::showChild(new frmActualizar(), 800 / 15);  // 800 twips above the middle
    else
        applySelectorSetting(true);

    {
        // QSaveFile writes to a temporary file and replaces the icon only on commit, so a failed
        // write leaves the old file in place.
        QSaveFile icon(programFile(QStringLiteral("QVRs.ico")));
        if (icon.open(QIODevice::WriteOnly)) {
            programIcon().pixmap(32, 32).save(&icon, "ICO");
            if (!icon.commit())
                icon.cancelWriting();
        }
    }

    try {
        // Without a matching row closingMonth and taxpayerNumber keep their values (0 after a
        // reset).
        const Rows contrib = s.hostDb->query(QStringLiteral("select * from contribs where cuit = ?"), {s.cuit});
        if (!contrib.empty()) {
            s.closingMonth = qint16(contrib.front().value(QStringLiteral("mescierreejcom")).toInt());
            s.taxpayerNumber = contrib.front().value(QStringLiteral("ncontrib")).toInt();
        }
        // One statement per failing step: a host register error also skips reading agencia.
        s.agencyMode = ScalarQuery(*s.ownDb, QStringLiteral("select agencia from parametros")).toBool();
    } catch (const DbError &e) {
        ShowMessage(errorText(e), MessageKind::Error);
    }

    // Without a window manager "maximised" means nothing: take the screen's work area.
    if (QScreen *screen = QGuiApplication::primaryScreen())
        mdi->setGeometry(screen->availableGeometry());
    // Maximising follows the explicit geometry, so both cases end with the window covering the
    // work area.
    mdi->showMaximized();
    mdi->raise();
    mdi->activateWindow();
    // The font's result is not used; a missing font file does not stop start-up.
    InstallBarcodeFont(QStringLiteral("3of9.ttf"));
    mdi->RefreshHeaderLine();
    return mdi;
}

}  // namespace qvrs
