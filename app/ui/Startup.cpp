/*
 * Starts the program from the host's command line and ends with a shown, maximised main window;
 * two helpers here are also called by other windows. startProgram checks the configuration
 * password and the command line, then runs the splash, which takes the instance lock and opens the
 * databases. It then shows the optional welcome message and loads session values from the host and
 * own databases. After each stage that can end the process it checks endRequested() and returns
 * nullptr when the end was asked for. applySelectorSetting keeps the selector menu mark in line
 * with the stored setting, and normalPlace computes the window's restored geometry.
 */
#include "app/ui/Startup.h"

#include "app/NumberFormatSwitch.h"
#include "app/ui/MainWindow.h"
#include "app/ui/StartupWindows.h"
#include "declarations/ui/frmSelDJ.h"
#include "platform/ErrorReport.h"
#include "platform/Help.h"
#include "platform/Messages.h"
#include "platform/Program.h"
#include "platform/SafeFile.h"
#include "platform/ui/Icons.h"
#include "store/Session.h"
#include "store/Store.h"

#include <QAction>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>

namespace qvrs {

// Called with true at start-up, either by startProgram or by the update window once it finishes. A
// DbError is reported and changes nothing.
void applySelectorSetting(bool open)
{
    Database *db = session().ownDb.get();
    if (!db)
        return;
    SelectorSetting setting;
    try {
        setting = readSelectorSetting(*db);
    } catch (const DbError &e) {
        ReportError(e, ErrorStyle::Colon, MessageKind::Error);
        return;
    }
    // The mark is set only when a setting row exists and a main window exists.
    if (setting.rowFound && frmMDI::instance())
        frmMDI::instance()->actionSeleccion()->setChecked(setting.checked);
    if (setting.open && open)
        frmSelDJ::Open();
}

// Work area 1280×800 with preferred 1024×720 gives width 1024, height 720, left max(8,128) = 128
// and top max(40,40) = 40. An 800×600 area gives 784×552 at (8,40), ending at 592, inside the
// area.
QRect normalPlace(const QRect &workArea, const QSize &preferred)
{
    // Room for the title bar and the frame the window system adds around the window.
    constexpr int kTitleBar = 40;
    constexpr int kFrame = 8;
    const int width = std::min(preferred.width(), std::max(200, workArea.width() - 2 * kFrame));
    const int height = std::min(preferred.height(), std::max(150, workArea.height() - kTitleBar - kFrame));
    const int left = workArea.left() + std::max(kFrame, (workArea.width() - width) / 2);
    const int top = workArea.top() + std::max(kTitleBar, (workArea.height() - height) / 2);
    return QRect(left, top, width, height);
}

std::unique_ptr<frmMDI> startProgram(const QString &commandLine)
{
    Session &s = session();
    // An empty password means the configuration could not be read. The message is shown, the end
    // is requested with code 1 and nothing else starts.
    const QString password = databasePassword();
    if (password.isEmpty()) {
        ShowMessage(QStringLiteral("No se encuentra la configuración del aplicativo (qvrs.ini). Por favor reinstale "
                                   "el sistema o consulte a su proveedor."),
                    MessageKind::Critico);
        requestEnd(1);
        return nullptr;
    }
    // Stored in the session before the splash opens the databases.
    s.connectSuffix = QStringLiteral(";PWD=") + password;

    if (commandLine.isEmpty()) {
        ShowMessage(QStringLiteral("El ingreso al sistema se debe realizar por medio del módulo Kavant"),
                    MessageKind::Error);
        requestEnd(1);
        return nullptr;
    }
    // The whole command line is taken as the CUIT.
    s.cuit = commandLine;

    auto mdi = std::make_unique<frmMDI>();
    {
        // In start mode the splash takes the instance lock and creates and opens the databases
        // before its modal loop. A failure requests the end, which the check below catches.
        frmAcercaDe about(true, mdi.get());
        about.exec();
    }
    if (endRequested())
        return nullptr;
    Help::setHelpFile(programFile(QStringLiteral("QVRS.hlp")));
    // The number format is switched only after the databases are open; every ending path restores
    // it.
    SwitchNumberFormat();

    try {
        bool activo = false;
        {
            // Scoped so this CMsgIni is destroyed before the welcome dialog creates its own.
            CMsgIni msg;
            activo = msg.Activo;
        }
        if (activo) {
            frmInicioMensaje welcome(mdi.get());
            welcome.exec();
        }
        if (endRequested())
            return nullptr;
        const Rows rows = s.ownDb->query(QStringLiteral("Select * from msconfig"));
        if (!rows.empty()) {
            const QVariant a = rows.front().value(QStringLiteral("Activo"));
            // A NULL Activo counts as checked.
            mdi->actionBienvenida()->setChecked(a.isNull() || a.toBool());
        }
    } catch (const DbError &e) {
        ReportError(e, ErrorStyle::Colon, MessageKind::Error);
    }
    if (endRequested())
        return nullptr;

    // Without proceso.log the update window runs first and calls applySelectorSetting itself when
    // it finishes. 800/15 gives 53 pixels with integer division.
    if (!QFileInfo::exists(programFile(QStringLiteral("proceso.log"))))
        mdi->showChild(new frmActualizar(), 800 / 15);  // 800 twips above the middle
    else
        applySelectorSetting(true);

    // Written atomically, so an interrupted write leaves no partial icon file.
    writeFileAtomically(programFile(QStringLiteral("QVRs.ico")),
                        [](QIODevice &icon) { return programIcon().pixmap(32, 32).save(&icon, "ICO"); });

    try {
        const Rows contrib = s.hostDb->query(QStringLiteral("select * from contribs where cuit = ?"), {s.cuit});
        if (!contrib.empty()) {
            s.closingMonth = qint16(contrib.front().value(QStringLiteral("mescierreejcom")).toInt());
            s.taxpayerNumber = contrib.front().value(QStringLiteral("ncontrib")).toInt();
        }
        // The contributor's number is loaded here because RefreshHeaderLine looks up the activity
        // by it.
        s.agencyMode = ScalarQuery(*s.ownDb, QStringLiteral("select agencia from parametros")).toBool();
    } catch (const DbError &e) {
        ReportError(e, ErrorStyle::Colon, MessageKind::Error);
    }

    if (endRequested())
        return nullptr;

    // Maximised, with a place of its own to go back to when restored: inside
    // the work area, its title bar on the screen.
    if (QScreen *screen = QGuiApplication::primaryScreen())
        mdi->setGeometry(normalPlace(screen->availableGeometry(), mdi->size()));
    // The geometry set just above becomes the restored place, and the window is then maximised
    // over it.
    mdi->showMaximized();
    mdi->raise();
    mdi->activateWindow();
    InstallBarcodeFont(QStringLiteral("3of9.ttf"));
    // Refreshed last, once cuit and taxpayerNumber are both in the session.
    mdi->RefreshHeaderLine();
    return mdi;
}

}  // namespace qvrs
