// Start-up and the three endings, through the real windows offscreen.
#include "TestSupport.h"
#include "WindowTest.h"

#include "app/ui/MainWindow.h"
#include "app/ui/Startup.h"
#include "app/ui/StartupWindows.h"
#include "declarations/ui/frmDDJJ.h"
#include "declarations/ui/frmSelDJ.h"
#include "platform/Help.h"
#include "platform/Messages.h"
#include "platform/Program.h"
#include "store/Session.h"
#include "store/Store.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLocale>
#include <QLockFile>
#include <QMdiArea>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTimer>
#include <QWindow>
#include <QtTest>

#include <cerrno>
#include <sys/wait.h>
#include <unistd.h>

using namespace qvrs;

namespace {
// Default command-line CUIT; the test install holds a taxpayer under it, so its header is
// kDemoHeader.
const QString kDemoCuit = QStringLiteral("20-12345678-6");
const QString kDemoHeader =
    QStringLiteral("CUIT N°: 20-12345678-6 - Denominación: DEMO PEREZ, JUAN CARLOS - Actividad: 620100");

// Returns the whole file as bytes, or an empty array when it can't be opened, so a missing file
// fails a comparison instead of stopping the test.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
}  // namespace

// Every test starts the program against a fresh TempInstall made in init and torn down in cleanup;
// the flags below steer the welcome-window handler that answerWelcome installs.
class StartupTest : public QObject {
    Q_OBJECT

private:
    // Temporary install whose program folder holds the databases, help, lock and marker files that
    // file() points into.
    std::unique_ptr<test::TempInstall> inst;
    // Records every message the program shows and supplies the queued answers to its questions.
    std::unique_ptr<MessageSink> sink;
    // These flags are read by answerWelcome's timer each time it finds the welcome window; tests
    // set them before calling start().
    bool tickNoMostrar = false;
    bool leaveWelcomeWithEscape = false;
    bool askWelcomeHelp = false;
    bool welcomeHelpInFront = false;
    // Counts the ticks that found the welcome window up; because each tick also leaves the window,
    // tests expect exactly one.
    int welcomeShown = 0;

    // Absolute path of a file in the install's program folder.
    QString file(const QString &name) const { return inst->programDir() + u'/' + name; }

    // Presses "btnInicio" of the welcome window whenever it is up.
    void answerWelcome()
    {
        // A polling timer is used because the welcome window appears at a moment during start()
        // that the test can't predict.
        auto *timer = new QTimer(this);
        connect(timer, &QTimer::timeout, this, [this] {
            for (QWidget *w : QApplication::topLevelWidgets()) {
                auto *welcome = qobject_cast<frmInicioMensaje *>(w);
                if (welcome && welcome->isVisible()) {
                    ++welcomeShown;
                    // The box is set on every visit, so what the program stores afterwards comes
                    // from tickNoMostrar.
                    welcome->checkNoMostrar()->setChecked(tickNoMostrar);
                    if (askWelcomeHelp) {
                        // The help is asked for first; then any visible help window is checked for
                        // being transient to the welcome window, which keeps it in front, and
                        // closed so the welcome can be left.
                        welcome->findChild<QPushButton *>(QStringLiteral("btnAyuda"))->click();
                        for (QWidget *h : QApplication::allWidgets())
                            if (h->objectName() == QLatin1String("frmAyudaVisor") && h->isVisible()) {
                                welcomeHelpInFront = h->windowHandle()
                                                     && h->windowHandle()->transientParent() == welcome->windowHandle();
                                h->close();
                            }
                    }
                    // Escape or the start button, so both ways out can be compared on what the
                    // program keeps.
                    if (leaveWelcomeWithEscape)
                        QTest::keyClick(welcome, Qt::Key_Escape);
                    else
                        welcome->btnInicio()->click();
                }
            }
        });
        // Checks every 5 ms.
        timer->start(5);
    }

    // Writes MSCONFIG.Activo in the reference database Kv010000.mdb, which decides whether the
    // welcome window shows at start.
    void setWelcome(bool active)
    {
        auto kv = Database::open(file(QStringLiteral("Kv010000.mdb")), inst->connect());
        kv->execute(QStringLiteral("UPDATE MSCONFIG SET Activo = ?"), {active});
    }

    // Returns null when start-up ends early, which the refusal tests check with QVERIFY(!start()).
    std::unique_ptr<frmMDI> start(const QString &cuit = kDemoCuit) { return startProgram(cuit); }

    // Runs the one-time update window to its end.
    void finishUpdate() { QTRY_VERIFY(QFileInfo::exists(file(QStringLiteral("proceso.log")))); }

private slots:
    // Timers, end request, session and instance lock are reset before the new install is made, so
    // nothing from the last test's run carries over.
    void init()
    {
        // Scale 0 makes the program's timed waits end at once unless a test sets another scale.
        setTimerScale(0);
        clearEndRequest();
        resetSession();
        releaseInstanceLock();
        inst = std::make_unique<test::TempInstall>();
        sink = std::make_unique<MessageSink>();
        welcomeShown = 0;
        tickNoMostrar = false;
        leaveWelcomeWithEscape = false;
        askWelcomeHelp = false;
        welcomeHelpInFront = false;
        // Welcome switched off by default; only the tests that switch it on meet it.
        setWelcome(false);
        answerWelcome();
    }

    void cleanup()
    {
        // The test-only failure hooks are turned off so an injected lock or compaction failure
        // never reaches the next test.
        setInstanceLockFailureForTests(0);
        setCompactionFailureForTests(false);
        // restoreOverrideCursor pops one level, so the loop runs until the cursor stack is empty.
        while (QApplication::overrideCursor())
            QApplication::restoreOverrideCursor();
        QApplication::closeAllWindows();
        clearEndRequest();
        resetSession();
        releaseInstanceLock();
        sink.reset();
        inst.reset();
        // Start-up switches the default locale (see the decimal comma checked in
        // salirCompactsScramblesAndRestores), so it is put back for the next test.
        QLocale::setDefault(QLocale::system());
    }

    // An empty CUIT is refused before any database is made: end code 1 and a single error message.
    void emptyCommandLineEndsAtOnce()
    {
        QVERIFY(!start(QString()));
        QCOMPARE(endCode(), 1);
        QCOMPARE(sink->shown.size(), size_t(1));
        QCOMPARE(sink->shown[0].text,
                 QStringLiteral("El ingreso al sistema se debe realizar por medio del módulo Kavant"));
        QCOMPARE(sink->shown[0].kind, MessageKind::Error);
        QVERIFY(!QFileInfo::exists(file(QStringLiteral("QVRS.mdb"))));
    }

    // A CUIT of blanks is not treated as empty: it is kept as given and shown with an empty name
    // and activity 0.
    void blanksAreACuit()
    {
        auto w = start(QStringLiteral("   "));
        QCOMPARE(session().cuit, QStringLiteral("   "));
        QCOMPARE(w->headerLine(), QStringLiteral("CUIT N°:     - Denominación:  - Actividad: 0"));
    }

    // commandLineText joins the arguments after the program name with spaces; with argc 1 there
    // are none, giving an empty string.
    void commandLineJoinsArguments()
    {
        char a0[] = "qvrs", a1[] = "20-12345678-6", a2[] = "x";
        char *argv[] = {a0, a1, a2};
        QCOMPARE(commandLineText(3, argv), QStringLiteral("20-12345678-6 x"));
        QCOMPARE(commandLineText(1, argv), QString());
    }

    // The lock is held by another QLockFile in this process, so start sees a running instance and
    // ends with code 1 and an information message.
    void secondInstanceIsRefused()
    {
        QLockFile other(file(QStringLiteral("QVRs.lck")));
        QVERIFY(other.tryLock(0));
        QVERIFY(!start());
        QCOMPARE(endCode(), 1);
        QCOMPARE(sink->shown.size(), size_t(1));
        QCOMPARE(sink->shown[0].text,
                 QStringLiteral("El aplicativo QVRs ya se está ejecutando en esta máquina. Solo puede "
                                "ejecutar una instancia del mismo."));
        QCOMPARE(sink->shown[0].kind, MessageKind::Informacion);
    }

    // A forked child that exits at once leaves a pid that no longer runs; the lock file is written
    // as pid, application name and host name lines so it reads as a stale lock, and start takes it
    // over.
    void lockOfACrashedProcessDoesNotStick()
    {
        // A lock file naming a process that no longer exists.
        const pid_t child = fork();
        // _exit ends the child without running the parent's exit handlers or Qt teardown.
        if (child == 0)
            _exit(0);
        // Reaping the child makes sure the pid is no longer alive when the lock is read.
        waitpid(child, nullptr, 0);
        QFile lock(file(QStringLiteral("QVRs.lck")));
        QVERIFY(lock.open(QIODevice::WriteOnly));
        lock.write(QByteArray::number(child) + "\nqvrs\n" + QSysInfo::machineHostName().toUtf8() + "\n");
        lock.close();
        auto w = start();
        QCOMPARE(w->headerLine(), kDemoHeader);
    }

    // Each row pairs an injected errno with the cause text the message must quote.
    void aLockFileThatCannotBeMadeIsReportedWithItsCause_data()
    {
        QTest::addColumn<int>("systemError");
        QTest::addColumn<QString>("cause");
        QTest::newRow("no permission") << int(EACCES)
                                       << QStringLiteral("no hay permiso para escribir en la carpeta del aplicativo");
        QTest::newRow("read-only folder")
            << int(EROFS) << QStringLiteral("la carpeta del aplicativo es de sólo lectura");
        QTest::newRow("no space") << int(ENOSPC) << QStringLiteral("no queda espacio libre en el disco");
    }
    void aLockFileThatCannotBeMadeIsReportedWithItsCause()
    {
        QFETCH(int, systemError);
        QFETCH(QString, cause);
        // Lock creation is made to fail with this errno.
        setInstanceLockFailureForTests(systemError);
        QVERIFY(!start());
        QCOMPARE(endCode(), 1);
        QCOMPARE(sink->shown.size(), size_t(1));
        // The message names the lock file in native separators, the cause in parentheses and what
        // to check; it is critical, and no database is created.
        QCOMPARE(sink->shown[0].text,
                 QStringLiteral("El aplicativo QVRs no puede iniciarse: no se pudo crear el archivo de control ")
                     + QDir::toNativeSeparators(file(QStringLiteral("QVRs.lck"))) + QStringLiteral(" (") + cause
                     + QStringLiteral("). Verifique que la carpeta del aplicativo admita escritura y tenga espacio "
                                      "libre."));
        QCOMPARE(sink->shown[0].kind, MessageKind::Critico);
        QVERIFY(!QFileInfo::exists(file(QStringLiteral("QVRS.mdb"))));
    }

    void aLockFileThatCannotBeReadIsNoOtherInstance()
    {
        // A directory in place of the lock file can't be read as a lock; start still fails, and
        // the message names that cause rather than reporting another instance.
        QVERIFY(QDir().mkpath(file(QStringLiteral("QVRs.lck"))));
        QVERIFY(!start());
        QCOMPARE(sink->shown.size(), size_t(1));
        QVERIFY2(sink->shown[0].text.contains(QStringLiteral("(el archivo de bloqueo existente no se puede leer)")),
                 qPrintable(sink->shown[0].text));
    }

    // A zero-byte QVRS.mdb counts as missing: it is created again with the DDJJ table and the same
    // 24 links as a first start, and no message is shown.
    void anEmptyDatabaseFileIsCreatedAgain()
    {
        {
            // The inner scope closes the empty file before start opens it.
            QFile empty(file(QStringLiteral("QVRS.mdb")));
            QVERIFY(empty.open(QIODevice::WriteOnly));
        }
        auto w = start();
        QVERIFY(w);
        QCOMPARE(w->headerLine(), kDemoHeader);
        QVERIFY(session().ownDb->hasTable(QStringLiteral("DDJJ")));
        QCOMPARE(session().ownDb->links().size(), size_t(24));
        QVERIFY(sink->shown.empty());
    }

    void aScrambledReferenceDatabaseIsUnscrambledBeforeTheFirstCreation()
    {
        // The reference database is scrambled before the first start; creation must still succeed
        // and read PROVINCI rows through the own database.
        QCOMPARE(ToggleHeaderScramble(file(QStringLiteral("Kv010000.mdb"))), ToggleResult::Done);
        auto w = start();
        QVERIFY(w);
        QVERIFY2(sink->shown.empty(), qPrintable(sink->texts_shown().join(u'|')));
        QCOMPARE(session().ownDb->links().size(), size_t(24));
        QVERIFY(session().ownDb->scalar(QStringLiteral("SELECT count(*) FROM PROVINCI")).toInt() > 0);
    }

    void aReferenceDatabaseScrambledAgainIsReachedThroughTheLinks()
    {
        {
            // The inner block ends the first run with Salir and destroys its window before the
            // reference database is scrambled again.
            auto w = start();
            QSignalSpy ended(w.get(), &frmMDI::processEnded);
            w->actionSalir()->trigger();
            QCOMPARE(ended.size(), 1);
        }
        // Without clearing the end request and releasing the lock, the second start would be
        // refused as another instance.
        clearEndRequest();
        releaseInstanceLock();
        // Installed again, as shipped: scrambled.
        QCOMPARE(ToggleHeaderScramble(file(QStringLiteral("Kv010000.mdb"))), ToggleResult::Done);
        auto w = start();
        QVERIFY(w);
        QVERIFY2(sink->shown.empty(), qPrintable(sink->texts_shown().join(u'|')));
        QVERIFY(session().ownDb->scalar(QStringLiteral("SELECT count(*) FROM PROVINCI")).toInt() > 0);
    }

    // A first start creates QVRS.mdb, then the update window writes the proceso.log marker,
    // compared byte for byte with its CRLF line ends and one non-ASCII byte.
    void firstStartCreatesDatabaseAndMarker()
    {
        QVERIFY(!QFileInfo::exists(file(QStringLiteral("QVRS.mdb"))));
        auto w = start();
        QVERIFY(QFileInfo::exists(file(QStringLiteral("QVRS.mdb"))));
        finishUpdate();
        const QByteArray expected = "El Proceso de Actualizacion de Declaraciones Juradas\r\n"
                                    "ha finalizado correctamente!.\r\n"
                                    "No eliminar este archivo. Solo puede eliminarlo\r\n"
                                    "en caso de haber desinstalado el Aplicativo para volver\r\n"
                                    "a instalarlo.\r\n"
                                    " \r\n"
                                    "R.G. QVRs Versi\xf3n: 1.0 Release 0";
        QCOMPARE(readAll(file(QStringLiteral("proceso.log"))), expected);
        QCOMPARE(w->windowTitle(), QStringLiteral("Aplicativo Quenvar V.1.0 Release 0"));
        QCOMPARE(w->headerLine(), kDemoHeader);
        // Session fields read for the demo taxpayer during start-up.
        QCOMPARE(session().taxpayerNumber, 101);
        QCOMPARE(session().closingMonth, qint16(12));
        QVERIFY(!session().agencyMode);
        QVERIFY(QFileInfo::exists(file(QStringLiteral("QVRs.ico"))));
        QCOMPARE(session().ownDb->links().size(), size_t(24));
        QVERIFY(sink->shown.empty());
        // The help file is set to QVRS.hlp in the program folder.
        QCOMPARE(Help::helpFile(), file(QStringLiteral("QVRS.hlp")));
    }

    void startWithMarkerShowsNoUpdateWindow()
    {
        // With the marker already present, no update window is made and the marker is left
        // unchanged; qWait gives any such window time to appear.
        QVERIFY(writeProcessLog(file(QStringLiteral("proceso.log"))));
        const QByteArray marker = readAll(file(QStringLiteral("proceso.log")));
        auto w = start();
        QTest::qWait(20);
        QVERIFY(w->findChildren<frmActualizar *>().isEmpty());
        QCOMPARE(readAll(file(QStringLiteral("proceso.log"))), marker);
    }

    void selectorFollowsItsSetting()
    {
        QVERIFY(writeProcessLog(file(QStringLiteral("proceso.log"))));
        // SELECCION_DJ.Mostrar decides both the menu check and whether the selector opens at
        // start; after each Salir the end request and lock are reset so the next start is allowed.
        for (bool mostrar : {true, false}) {
            {
                // kv is scoped so the reference database is released before start opens it.
                auto kv = Database::open(file(QStringLiteral("Kv010000.mdb")), inst->connect());
                kv->execute(QStringLiteral("UPDATE SELECCION_DJ SET Mostrar = ?"), {mostrar});
            }
            auto w = start();
            QCOMPARE(w->actionSeleccion()->isChecked(), mostrar);
            QCOMPARE(frmSelDJ::instance() != nullptr, mostrar);
            QSignalSpy ended(w.get(), &frmMDI::processEnded);
            w->actionSalir()->trigger();
            QCOMPARE(ended.size(), 1);
            QVERIFY(!frmSelDJ::instance());
            QCOMPARE(endCode(), 0);
            clearEndRequest();
            releaseInstanceLock();
        }
    }

    void firstStartOpensSelectorOnlyAfterTheUpdate()
    {
        // Scale 0.02 turns the update window's wait into 100 ms, so right after start neither the
        // marker nor the selector exists yet.
        setTimerScale(0.02);  // the update window waits 100 ms
        auto w = start();
        QVERIFY(!QFileInfo::exists(file(QStringLiteral("proceso.log"))));
        QVERIFY(!frmSelDJ::instance());
        finishUpdate();
        QTRY_VERIFY(frmSelDJ::instance() != nullptr);
        QVERIFY(w->actionSeleccion()->isChecked());
    }

    void unknownTaxpayerShowsEmptyNameAndActivityZero()
    {
        // An unknown CUIT is no failure: the header shows an empty name and activity 0.
        auto w = start(QStringLiteral("20-99999999-0"));
        QCOMPARE(w->headerLine(), QStringLiteral("CUIT N°: 20-99999999-0 - Denominación:  - Actividad: 0"));
    }

    void cuitWithApostropheIsJustText()
    {
        // An apostrophe is kept as plain text and causes no message.
        auto w = start(QStringLiteral("20-1234'678-6"));
        QCOMPARE(session().cuit, QStringLiteral("20-1234'678-6"));
        QCOMPARE(w->headerLine(), QStringLiteral("CUIT N°: 20-1234'678-6 - Denominación:  - Actividad: 0"));
        QVERIFY(sink->shown.empty());
    }

    void missingNomenclatorEndsTheProcess()
    {
        // Without pos_aran.mdb start-up ends with code 1 and a message about the Nomenclador
        // table.
        QVERIFY(QFile::remove(file(QStringLiteral("pos_aran.mdb"))));
        QVERIFY(!start());
        QCOMPARE(endCode(), 1);
        QCOMPARE(sink->shown.size(), size_t(1));
        QVERIFY(sink->shown[0].text.startsWith(
            QStringLiteral("El funcionamiento de la aplicacion requiere la instalacion de la tabla Nomenclador")));
    }

    void missingReferenceDatabaseStopsCreation()
    {
        // Without the reference database creation stops with code 1, one information message
        // starting with error 3219, and no QVRS.mdb left behind.
        QVERIFY(QFile::remove(file(QStringLiteral("Kv010000.mdb"))));
        QVERIFY(!start());
        QCOMPARE(endCode(), 1);
        QCOMPARE(sink->shown.size(), size_t(1));
        QVERIFY(sink->shown[0].text.startsWith(QStringLiteral("Se ha producido el Error N°: 3219 - ")));
        QCOMPARE(sink->shown[0].kind, MessageKind::Informacion);
        QVERIFY(!QFileInfo::exists(file(QStringLiteral("QVRS.mdb"))));
    }

    void welcomeWindowCanSwitchItselfOff()
    {
        // With the welcome on and its box ticked, it shows once, the menu item ends unchecked, and
        // Activo is stored false.
        setWelcome(true);
        tickNoMostrar = true;
        auto w = start();
        QCOMPARE(welcomeShown, 1);
        QVERIFY(!w->actionBienvenida()->isChecked());
        auto kv = Database::open(file(QStringLiteral("Kv010000.mdb")), inst->connect());
        QCOMPARE(kv->scalar(QStringLiteral("SELECT Activo FROM MSCONFIG")).toBool(), false);
    }

    void theWelcomeWindowsHelpShowsInFrontOfIt()
    {
        // The welcome's help button shows topic 25, and the help window sits in front of the
        // welcome.
        setWelcome(true);
        askWelcomeHelp = true;
        auto w = start();
        QCOMPARE(welcomeShown, 1);
        QCOMPARE(Help::lastTopicShown(), 25);
        QVERIFY(welcomeHelpInFront);
    }

    void escapeOnTheWelcomeWindowKeepsTheTickedBox()
    {
        // Leaving with Escape still honours the ticked box, just as the start button does.
        setWelcome(true);
        tickNoMostrar = true;
        leaveWelcomeWithEscape = true;
        auto w = start();
        QCOMPARE(welcomeShown, 1);
        QVERIFY(!w->actionBienvenida()->isChecked());
        auto kv = Database::open(file(QStringLiteral("Kv010000.mdb")), inst->connect());
        QCOMPARE(kv->scalar(QStringLiteral("SELECT Activo FROM MSCONFIG")).toBool(), false);
    }

    void escapeOnTheStartUpWindowLeavesNoWaitPointer()
    {
        // Scale 0.05 keeps the start-up window 150 ms, so the Escape sent at 30 ms lands while it
        // is up.
        setTimerScale(0.05);  // the start-up window stays 150 ms
        bool stillThere = false;
        QTimer::singleShot(30, this, [&] {
            auto *about = qobject_cast<frmAcercaDe *>(QApplication::activeModalWidget());
            // If the start-up window is not the active modal widget by then, stillThere stays
            // false and the test fails.
            if (!about)
                return;
            QTest::keyClick(about, Qt::Key_Escape);
            // Escape must not close this window, and once start returns no wait cursor is left
            // behind.
            stillThere = about->isVisible();
        });
        auto w = start();
        QVERIFY(w);
        QVERIFY(stillThere);
        QCOMPARE(QApplication::overrideCursor(), nullptr);
    }

    void theHeaderLineIsPlainTextOnOneLineThatNeverWidensTheWindow()
    {
        // Tags in the CUIT are shown literally, and the label stays within one line of text plus
        // 16 px.
        auto w = start(QStringLiteral("<h1>20-12345678-6</h1>"));
        auto *label = w->findChild<QLabel *>(QStringLiteral("lblinfo"));
        QVERIFY(label);
        QCOMPARE(w->headerLine(), QStringLiteral("CUIT N°: <h1>20-12345678-6</h1> - Denominación:  - Actividad: 0"));
        QVERIFY(label->text().startsWith(QStringLiteral("CUIT N°: <h1>")));
        QVERIFY(label->height() < 2 * label->fontMetrics().height() + 16);
        // The window is destroyed before cleanup and init so the second start gets a fresh install
        // in the same test.
        w.reset();
        cleanup();
        init();

        // A 100000-character CUIT must not widen the window past the screen; the label is elided
        // with "…" while headerLine keeps the full text, 41 fixed characters around the CUIT: 9
        // before it, 17 for the name part and 15 for the activity part.
        const QString huge(100000, u'7');
        w = start(huge);
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        QVERIFY2(w->width() <= screen.width(), qPrintable(QString::number(w->width())));
        label = w->findChild<QLabel *>(QStringLiteral("lblinfo"));
        QVERIFY(label->width() <= w->width());
        QVERIFY(label->text().endsWith(QStringLiteral("…")));
        QCOMPARE(w->headerLine().size(), huge.size() + 41);
    }

    void restoringTheMainWindowKeepsItsTitleBarOnTheScreen()
    {
        // The restored geometry lies inside the available area with at least 30 px above it.
        auto w = start();
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        const QRect normal = w->normalGeometry();
        QVERIFY2(area.contains(normal), qPrintable(QStringLiteral("%1,%2 %3x%4")
                                                       .arg(normal.x())
                                                       .arg(normal.y())
                                                       .arg(normal.width())
                                                       .arg(normal.height())));
        // Room for the title bar the window system puts above the window.
        QVERIFY(normal.top() - area.top() >= 30);
    }

    void aSmallMainWindowScrollsToTheRestOfTheRegister()
    {
        // A 420×300 main window with a register open shows both scroll bars in the MDI area.
        QVERIFY(writeProcessLog(file(QStringLiteral("proceso.log"))));
        auto w = start();
        w->showNormal();
        w->resize(420, 300);
        // The register opens for the kind in session().dj, so it is set before Open.
        session().dj = 1;
        frmDDJJ *reg = frmDDJJ::Open();
        QApplication::processEvents();
        QMdiArea *area = w->mdiArea();
        QTRY_VERIFY(area->verticalScrollBar()->isVisible());
        QVERIFY(area->horizontalScrollBar()->isVisible());
        // Scrolled to the right, the register's button column (Agregar, Salir at its top) is in view.
        area->horizontalScrollBar()->setValue(area->horizontalScrollBar()->maximum());
        area->verticalScrollBar()->setValue(area->verticalScrollBar()->minimum());
        QApplication::processEvents();
        for (const char *name : {"cmdAgregar", "cmdSalir"}) {
            auto *button = reg->findChild<QPushButton *>(QLatin1String(name));
            const QRect inView(button->mapTo(area->viewport(), QPoint(0, 0)), button->size());
            QVERIFY2(area->viewport()->rect().contains(inView), name);
        }
    }

    void theClosingWindowShowsItsWholeCaption()
    {
        // The closing window is at least 100 px wider than its caption drawn bold.
        frmCerrando cerrando;
        QFont title = cerrando.font();
        title.setBold(true);
        QVERIFY(cerrando.width() >= QFontMetrics(title).horizontalAdvance(cerrando.windowTitle()) + 100);
    }

    // A failed compaction ends with code 1 and one error message, and the file keeps its size; a
    // plain open still fails because the file is scrambled at rest.
    void aFailedCompactionIsReportedAndEndsWithCodeOne()
    {
        auto w = start();
        finishUpdate();
        const QByteArray before = readAll(file(QStringLiteral("QVRS.mdb")));
        setCompactionFailureForTests(true);
        QSignalSpy ended(w.get(), &frmMDI::processEnded);
        w->actionSalir()->trigger();
        QCOMPARE(ended.size(), 1);
        QCOMPARE(ended[0][0].toInt(), 1);
        QCOMPARE(endCode(), 1);
        QCOMPARE(sink->shown.size(), size_t(1));
        QVERIFY2(sink->shown[0].text.startsWith(QStringLiteral("No se pudo compactar la base de datos: ")),
                 qPrintable(sink->shown[0].text));
        QVERIFY(sink->shown[0].text.endsWith(QStringLiteral("La base de datos quedó como estaba.")));
        QCOMPARE(sink->shown[0].kind, MessageKind::Error);
        // Not compacted, but checked and scrambled at rest as after any ending.
        QVERIFY_THROWS_EXCEPTION(DbError, Database::open(file(QStringLiteral("QVRS.mdb")), inst->connect()));
        QCOMPARE(readAll(file(QStringLiteral("QVRS.mdb"))).size(), before.size());
    }

    void menuTogglesStoreTheSettings()
    {
        // Each menu toggle flips its check and writes the new value to the own database at once.
        auto w = start();
        QVERIFY(!w->actionBienvenida()->isChecked());
        w->actionBienvenida()->trigger();
        QVERIFY(w->actionBienvenida()->isChecked());
        QCOMPARE(session().ownDb->scalar(QStringLiteral("SELECT Activo FROM MSCONFIG")).toBool(), true);
        const bool selector = w->actionSeleccion()->isChecked();
        w->actionSeleccion()->trigger();
        QCOMPARE(w->actionSeleccion()->isChecked(), !selector);
        QCOMPARE(session().ownDb->scalar(QStringLiteral("SELECT Mostrar FROM SELECCION_DJ")).toBool(), !selector);
    }

    // Start-up switches to a decimal comma; Salir closes the own database, restores the system
    // decimal point and leaves the file scrambled, and a later start reads it again with no
    // message.
    void salirCompactsScramblesAndRestores()
    {
        auto w = start();
        finishUpdate();
        QVERIFY(QLocale().decimalPoint() == QStringLiteral(","));
        QSignalSpy ended(w.get(), &frmMDI::processEnded);
        w->actionSalir()->trigger();
        QCOMPARE(ended.size(), 1);
        QVERIFY(!session().ownDb);
        QCOMPARE(QLocale().decimalPoint(), QLocale::system().decimalPoint());
        // At rest the file is scrambled: a plain open fails, the program's open works.
        QVERIFY_THROWS_EXCEPTION(DbError, Database::open(file(QStringLiteral("QVRS.mdb")), inst->connect()));
        QCOMPARE(endCode(), 0);
        clearEndRequest();
        releaseInstanceLock();
        w.reset();
        auto again = start();
        QCOMPARE(again->headerLine(), kDemoHeader);
        QVERIFY(sink->shown.empty());
    }

    // Closing the main window takes the same ending: processEnded fires and the file is left
    // scrambled.
    void closingTheWindowAlsoCompacts()
    {
        auto w = start();
        finishUpdate();
        QSignalSpy ended(w.get(), &frmMDI::processEnded);
        w->close();
        QCOMPARE(ended.size(), 1);
        QVERIFY_THROWS_EXCEPTION(DbError, Database::open(file(QStringLiteral("QVRS.mdb")), inst->connect()));
    }

    // Compactar first asks: a no ends nothing and keeps the database open; a yes ends the run and
    // leaves a file that opens plainly, passes SQLite's integrity_check and has no SBaseAux.mdb
    // beside it.
    void compactarAsksAndLeavesFileUnscrambled()
    {
        auto w = start();
        finishUpdate();
        QSignalSpy ended(w.get(), &frmMDI::processEnded);
        sink->queueAnswer(false);
        w->actionCompactar()->trigger();
        QCOMPARE(ended.size(), 0);
        QCOMPARE(sink->shown.size(), size_t(1));
        QCOMPARE(sink->shown[0].text, QStringLiteral("Luego de compactar la base de datos\rEl sistema se cerrará\rEste "
                                                     "proceso puede demorar varios minutos,\rdependiendo del tamaño de "
                                                     "su Base de Datos\ry las características de su equipo\r¿Desea Ud. "
                                                     "compactar ahora?"));
        QCOMPARE(sink->shown[0].kind, MessageKind::Confirmacion);
        QVERIFY(session().ownDb);
        sink->queueAnswer(true);
        w->actionCompactar()->trigger();
        QCOMPARE(ended.size(), 1);
        auto db = Database::open(file(QStringLiteral("QVRS.mdb")), inst->connect());
        QCOMPARE(db->scalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
        QVERIFY(!QFileInfo::exists(file(QStringLiteral("SBaseAux.mdb"))));
    }

    void f1OpensTheWindowsTopic()
    {
        // F1 and the Contenido menu both show the main window's topic 1; topic 25 must exist among
        // those loaded.
        auto w = start();
        QTest::keyClick(w.get(), Qt::Key_F1);
        QCOMPARE(Help::lastTopicShown(), 1);
        QVERIFY(Help::topics().contains(25));
        w->actionContenido()->trigger();
        QCOMPARE(Help::lastTopicShown(), 1);
    }

    void aboutWindowClosesOnClick()
    {
        // Scale 1 gives the window's closing timer its full length, so the click comes first.
        setTimerScale(1);
        frmAcercaDe about(false);
        QVERIFY(about.findChild<QLabel *>(QStringLiteral("lblDerechos"))->isVisibleTo(&about));
        QVERIFY(!about.findChild<QLabel *>(QStringLiteral("lblInicializando"))->isVisibleTo(&about));
        // The click itself closes the window: the timer that would have closed it is stopped.
        bool closedByTheClick = false;
        // The single shot runs once exec's loop starts; if the window is not up or its timer
        // already stopped, the check is skipped and the test fails.
        QTimer::singleShot(0, &about, [&] {
            if (!about.isVisible() || !about.timer()->isActive())
                return;
            QTest::mouseClick(&about, Qt::LeftButton);
            closedByTheClick = !about.isVisible() && !about.timer()->isActive();
        });
        QCOMPARE(about.exec(), int(QDialog::Accepted));
        QVERIFY(closedByTheClick);
    }
};

QVRS_WINDOW_TEST_MAIN(StartupTest)
#include "tst_startup.moc"
