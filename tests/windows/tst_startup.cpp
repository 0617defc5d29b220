// Start-up and the three endings, through the real windows offscreen.
#include "TestSupport.h"
#include "WindowTest.h"

#include "app/ui/MainWindow.h"
#include "app/ui/Startup.h"
#include "app/ui/StartupWindows.h"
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
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

#include <sys/wait.h>
#include <unistd.h>

using namespace qvrs;

namespace {
const QString kDemoCuit = QStringLiteral("20-12345678-6");
const QString kDemoHeader =
    QStringLiteral("CUIT N°: 20-12345678-6 - Denominación: DEMO PEREZ, JUAN CARLOS - Actividad: 620100");

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
}  // namespace

class StartupTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<test::TempInstall> inst;
    std::unique_ptr<MessageSink> sink;
    bool tickNoMostrar = false;
    int welcomeShown = 0;

    QString file(const QString &name) const { return inst->programDir() + u'/' + name; }

    // Presses "btnInicio" of the welcome window whenever it is up.
    void answerWelcome()
    {
        auto *timer = new QTimer(this);
        connect(timer, &QTimer::timeout, this, [this] {
            for (QWidget *w : QApplication::topLevelWidgets()) {
                auto *welcome = qobject_cast<frmInicioMensaje *>(w);
                if (welcome && welcome->isVisible()) {
                    ++welcomeShown;
                    welcome->checkNoMostrar()->setChecked(tickNoMostrar);
                    welcome->btnInicio()->click();
                }
            }
        });
        timer->start(5);
    }

    void setWelcome(bool active)
    {
        auto kv = Database::open(file(QStringLiteral("Kv010000.mdb")), inst->connect());
        kv->execute(QStringLiteral("UPDATE MSCONFIG SET Activo = ?"), {active});
    }

    std::unique_ptr<frmMDI> start(const QString &cuit = kDemoCuit) { return startProgram(cuit); }

    // Runs the one-time update window to its end.
    void finishUpdate() { QTRY_VERIFY(QFileInfo::exists(file(QStringLiteral("proceso.log")))); }

private slots:
    void init()
    {
        setTimerScale(0);
        clearEndRequest();
        resetSession();
        releaseInstanceLock();
        inst = std::make_unique<test::TempInstall>();
        sink = std::make_unique<MessageSink>();
        welcomeShown = 0;
        tickNoMostrar = false;
        setWelcome(false);
        answerWelcome();
    }

    void cleanup()
    {
        QApplication::closeAllWindows();
        clearEndRequest();
        resetSession();
        releaseInstanceLock();
        sink.reset();
        inst.reset();
        QLocale::setDefault(QLocale::system());
    }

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

    void blanksAreACuit()
    {
        auto w = start(QStringLiteral("   "));
        QCOMPARE(session().cuit, QStringLiteral("   "));
        QCOMPARE(w->headerLine(), QStringLiteral("CUIT N°:     - Denominación:  - Actividad: 0"));
    }

    void commandLineJoinsArguments()
    {
        char a0[] = "qvrs", a1[] = "20-12345678-6", a2[] = "x";
        char *argv[] = {a0, a1, a2};
        QCOMPARE(commandLineText(3, argv), QStringLiteral("20-12345678-6 x"));
        QCOMPARE(commandLineText(1, argv), QString());
    }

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

    void lockOfACrashedProcessDoesNotStick()
    {
        // A lock file naming a process that no longer exists.
        const pid_t child = fork();
        if (child == 0)
            _exit(0);
        waitpid(child, nullptr, 0);
        QFile lock(file(QStringLiteral("QVRs.lck")));
        QVERIFY(lock.open(QIODevice::WriteOnly));
        lock.write(QByteArray::number(child) + "\nqvrs\n" + QSysInfo::machineHostName().toUtf8() + "\n");
        lock.close();
        auto w = start();
        QCOMPARE(w->headerLine(), kDemoHeader);
    }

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
        QCOMPARE(session().taxpayerNumber, 101);
        QCOMPARE(session().closingMonth, qint16(12));
        QVERIFY(!session().agencyMode);
        QVERIFY(QFileInfo::exists(file(QStringLiteral("QVRs.ico"))));
        QCOMPARE(session().ownDb->links().size(), size_t(24));
        QVERIFY(sink->shown.empty());
        QCOMPARE(Help::helpFile(), file(QStringLiteral("QVRS.hlp")));
    }

    void startWithMarkerShowsNoUpdateWindow()
    {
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
        for (bool mostrar : {true, false}) {
            {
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
        auto w = start(QStringLiteral("20-99999999-0"));
        QCOMPARE(w->headerLine(), QStringLiteral("CUIT N°: 20-99999999-0 - Denominación:  - Actividad: 0"));
    }

    void cuitWithApostropheIsJustText()
    {
        auto w = start(QStringLiteral("20-1234'678-6"));
        QCOMPARE(session().cuit, QStringLiteral("20-1234'678-6"));
        QCOMPARE(w->headerLine(), QStringLiteral("CUIT N°: 20-1234'678-6 - Denominación:  - Actividad: 0"));
        QVERIFY(sink->shown.empty());
    }

    void missingNomenclatorEndsTheProcess()
    {
        QVERIFY(QFile::remove(file(QStringLiteral("pos_aran.mdb"))));
        QVERIFY(!start());
        QCOMPARE(endCode(), 1);
        QCOMPARE(sink->shown.size(), size_t(1));
        QVERIFY(sink->shown[0].text.startsWith(
            QStringLiteral("El funcionamiento de la aplicacion requiere la instalacion de la tabla Nomenclador")));
    }

    void missingReferenceDatabaseStopsCreation()
    {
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
        setWelcome(true);
        tickNoMostrar = true;
        auto w = start();
        QCOMPARE(welcomeShown, 1);
        QVERIFY(!w->actionBienvenida()->isChecked());
        auto kv = Database::open(file(QStringLiteral("Kv010000.mdb")), inst->connect());
        QCOMPARE(kv->scalar(QStringLiteral("SELECT Activo FROM MSCONFIG")).toBool(), false);
    }

    void menuTogglesStoreTheSettings()
    {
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

    void closingTheWindowAlsoCompacts()
    {
        auto w = start();
        finishUpdate();
        QSignalSpy ended(w.get(), &frmMDI::processEnded);
        w->close();
        QCOMPARE(ended.size(), 1);
        QVERIFY_THROWS_EXCEPTION(DbError, Database::open(file(QStringLiteral("QVRS.mdb")), inst->connect()));
    }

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
        auto w = start();
        QTest::keyClick(w.get(), Qt::Key_F1);
        QCOMPARE(Help::lastTopicShown(), 1);
        QVERIFY(Help::topics().contains(25));
        w->actionContenido()->trigger();
        QCOMPARE(Help::lastTopicShown(), 1);
    }

    void aboutWindowClosesOnClick()
    {
        setTimerScale(1);
        frmAcercaDe about(false);
        QVERIFY(about.findChild<QLabel *>(QStringLiteral("lblDerechos"))->isVisibleTo(&about));
        QVERIFY(!about.findChild<QLabel *>(QStringLiteral("lblInicializando"))->isVisibleTo(&about));
        // The click itself closes the window: the timer that would have closed it is stopped.
        bool closedByTheClick = false;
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
