// The generation driven as a user does it: the register's "Generar CD/ Disquete
// / Archivo", the wait window, the generation window with its folder chooser,
// "Generar", the replace question, "Imprimir Formulario" with its wait window
// and the report viewer, and "Salir".
#include "WindowTest.h"
#include "tst_frmddjj_support.h"

#include "platform/Help.h"
#include "platform/Program.h"
#include "platform/ui/Controls.h"
#include "presentation/Generation.h"
#include "presentation/OutputPipeline.h"
#include "presentation/ui/GenerationWindows.h"
#include "presentation/ui/frmGenerar1.h"
#include "presentation/ui/frmReloj.h"
#include "printing/ui/frmConsul.h"
#include "printing/ui/frmTimer.h"
#include "store/Session.h"
#include "store/Tables.h"

#include <QLabel>
#include <QProgressBar>
#include <QStatusBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <functional>

using namespace qvrs;
using namespace qvrs::test;

namespace {

// Expected text when a declaration has no subjects or operations; the failing-generation case
// compares against it after adding only the declaration, without its parts.
const QString kIncompleto =
    QStringLiteral("Verifique haber cargado Sujetos del Exterior y Operaciones para los mismos!");

// Runs `action` once the modal window named `name` stands in front; false
// from done() when it never came.
class WhenModal : public QObject {
public:
    // A timer polls every 5 ms for the active modal widget and runs the action once, on the first
    // tick where the widget's object name matches and it is visible. The watcher must be built
    // before the click that opens the modal: that click returns only after the modal closes, and
    // the action runs from the timer inside the modal's event loop.
    WhenModal(const QString &name, std::function<void(QWidget *)> action) : m_name(name), m_action(std::move(action))
    {
        m_timer.setInterval(5);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            QWidget *w = QApplication::activeModalWidget();
            if (w && w->objectName() == m_name && w->isVisible()) {
                m_timer.stop();
                m_seen = true;
                m_action(w);
            } else if (++m_ticks > 2000) {
                m_timer.stop();
            }
        });
        m_timer.start();
    }
    // True only once the action has started.
    bool seen() const { return m_seen; }

private:
    QString m_name;
    std::function<void(QWidget *)> m_action;
    // A member timer, so destroying the watcher at the end of a case also stops any polling still
    // going.
    QTimer m_timer;
    int m_ticks = 0;
    bool m_seen = false;
};

// Hidden files are counted too, so the single-file checks also catch stray dotfiles; "." and ".."
// are left out.
QStringList filesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
}

}  // namespace

class TestFrmGenerar : public QObject {
    Q_OBJECT

private:
    // Rebuilt in init() and dropped in cleanup(), so each case starts with a fresh store and no
    // open windows.
    std::unique_ptr<WindowWorld> world;
    QTemporaryDir programDir;
    // Reused by every case, so init() empties it before each case and "exactly one file" means
    // this run wrote it.
    QTemporaryDir out;
    // Holds the environment value as it was before initTestCase, so cleanupTestCase can restore
    // it.
    QByteArray savedProgramDir;

    // Sets the session's declaration number before opening the register. Processing events lets
    // the register finish showing before the caller clicks it.
    frmDDJJ *openRegister()
    {
        session().dj = 1;
        frmDDJJ *w = frmDDJJ::Open();
        QApplication::processEvents();
        return w;
    }

    // Adds a declaration with its parts, and optionally extra operations in a single transaction.
    // Ids start at 1000, so 20000 extra rows take ids 1000 to 20999.
    void completeDeclaration(int extraOperations = 0)
    {
        world->store.addDeclaration(kCuit, 2008, 5, 0, 1, 0, 620100);
        world->store.addParts(kCuit, 2008, 5, 0, 1);
        if (extraOperations == 0)
            return;
        Database &db = world->store.own();
        OperationsTable table(db);
        RecordInserter<OperationRecord> insert = table.inserter();
        // One transaction around every insert, so 20000 rows are committed once rather than row by
        // row.
        Transaction tx(db);
        for (int i = 0; i < extraOperations; ++i) {
            OperationRecord o;
            o.key = key(2008, 5, 0, 1);
            o.codSociedad = 1;
            o.id = 1000 + i;
            o.codOperacion = 3;
            o.sujetoEmisor = o.sujetoReceptor = o.denominacion = o.domicilio = QStringLiteral("SUJETO %1").arg(i);
            o.pais = QStringLiteral("212");
            // Keeps the day between 1 and 28; for example i = 30 gives 1 + 2 = day 3.
            o.fecha = QDate(2008, 5, 1 + i % 28);
            o.montoFobTotal = Money::fromScaled(12345 + i);
            insert.insert(o);
        }
        tx.commit();
    }

    // Takes the 32 characters after the first 12. "20123456786_" is eleven CUIT digits plus the
    // underscore, so the result is the part that should match the barcode.
    QString barcodeOf(const QString &archiveName) { return archiveName.mid(12, 32); }

private slots:
    void initTestCase()
    {
        // Scales the program's timed waits down so they pass quickly; the first case raises the
        // scale to 1.0 and cleanup() lowers it again.
        setTimerScale(0.01);
        // The program folder holds the form's template; the own database gets
        // the reference tables the form reads, the host its addresses.
        QVERIFY(QFile::copy(qEnvironmentVariable("QVRS_TEST_DATA") + QStringLiteral("/djanu969.rpt"),
                            programDir.filePath(QStringLiteral("djanu969.rpt"))));
        // Saves the variable before pointing it at the temporary folder that holds the copied
        // template.
        savedProgramDir = qgetenv("QVRS_PROGRAM_DIR");
        qputenv("QVRS_PROGRAM_DIR", QFile::encodeName(programDir.path()));
    }
    void cleanupTestCase() { qputenv("QVRS_PROGRAM_DIR", savedProgramDir); }

    // Creates the reference data the generation reads: seven operation descriptions, province 0,
    // and a host address for taxpayer 77 whose codProv 0 matches that province row.
    void init()
    {
        world = std::make_unique<WindowWorld>(kCuit);
        Database &own = world->store.own();
        own.execute(QStringLiteral("create table OPERACIONES_ANUAL_DESCRIPCION (codigo_operacion INTEGER PRIMARY KEY, "
                                   "Descripcion TEXT, importe_d TEXT, importe_p TEXT)"));
        for (int c = 1; c <= 7; ++c)
            own.execute(QStringLiteral("insert into OPERACIONES_ANUAL_DESCRIPCION values (?, ?, null, null)"),
                        {c, QStringLiteral("Operación %1").arg(c)});
        own.execute(QStringLiteral("create table PROVINCI (CODIGO INTEGER PRIMARY KEY, DESCRIP TEXT)"));
        own.execute(QStringLiteral("insert into PROVINCI values (0, 'CAPITAL FEDERAL')"));
        session().hostDb->execute(QStringLiteral(
            "create table domicilio (ncontrib INTEGER, domFiscal BOOLEAN, calle TEXT, nro TEXT, sector TEXT, "
            "torre TEXT, piso TEXT, dtoofloc TEXT, manzana TEXT, localidad TEXT, codProv INTEGER, codPostal TEXT, "
            "barrio TEXT, tipoBarrio TEXT)"));
        session().hostDb->execute(QStringLiteral("insert into domicilio values (77, 1, 'AV. DE MAYO', '1234', null, "
                                                 "null, '3', 'B', null, 'CABA', 0, 'C1085ABO', null, null)"));
        // Empties the shared output folder so files left by an earlier case are not counted.
        for (const QString &f : filesIn(out.path()))
            QFile::remove(out.filePath(f));
    }
    void cleanup()
    {
        // Resets the scale and clears the viewer hook. The hook's lambdas capture locals of the
        // case that set them, and a later frmTimer must not call them after that case has
        // returned.
        setTimerScale(0.01);
        frmTimer::setViewerShow({});
        world.reset();
    }

    void generarWritesTheArchiveIntoTheChosenFolder()
    {
        // 20000 extra operations make the file long enough for the wait window's bar to report
        // progress.
        completeDeclaration(20000);
        frmDDJJ *w = openRegister();
        QString runFolder, archive, barcodeShown, formula9;
        int viewerTopic = 0;
        QStringList tabs;
        QString caption, pathOnOpen, pathAfterPreview;
        int relojMaximum = 0, relojValue = 0;
        bool generarIsDefault = false;

        // The wait window stands 100 ms before it starts: time to watch its bar.
        setTimerScale(1.0);
        // Hooks the bar's valueChanged with the window as context, so the connection ends with the
        // window; it keeps the highest maximum and value seen.
        WhenModal reloj(QStringLiteral("frmReloj"), [&](QWidget *r) {
            grab(r, QStringLiteral("frmReloj-abierto"));
            auto *bar = r->findChild<QProgressBar *>(QStringLiteral("BarraRegistros"));
            QObject::connect(bar, &QProgressBar::valueChanged, r, [&, bar](int v) {
                relojMaximum = std::max(relojMaximum, bar->maximum());
                relojValue = std::max(relojValue, v);
            });
        });
        // Runs in place of the real viewer. It reads the session's barcode as it stands at preview
        // time, waits for the preview widget to exist before grabbing, then closes.
        frmTimer::setViewerShow([&](frmConsul &viewer) {
            viewerTopic = Help::windowTopic(&viewer);
            barcodeShown = session().barcodeText;
            formula9 = viewer.report().formula(9);
            viewer.resize(900, 700);
            viewer.show();
            QTRY_VERIFY(viewer.report().previewWidget() != nullptr);
            grab(&viewer, QStringLiteral("frmConsul-formulario"));
            viewer.close();
        });
        // Records the window's state as it opens, then sends output to the emptied folder. It then
        // checks the file and the reset progress display after Generar, previews, and records the
        // path again to show the preview left the folder unchanged.
        WhenModal generar(QStringLiteral("frmGenerar1"), [&](QWidget *g) {
            auto *window = static_cast<frmGenerar1 *>(g);
            caption = window->windowTitle();
            tabs = window->tabKeys();
            pathOnOpen = window->destino()->Path();
            runFolder = sharedFileDisk().DirTemp();
            generarIsDefault = child<QPushButton>(g, QStringLiteral("cmdGenerar"))->isDefault();
            grab(g, QStringLiteral("frmGenerar1"));
            window->destino()->setPath(out.path());
            QVERIFY(click(g, QStringLiteral("cmdGenerar")));
            const QStringList written = filesIn(out.path());
            QCOMPARE(written.size(), 1);
            archive = written.front();
            QCOMPARE(child<QProgressBar>(g, QStringLiteral("BarraProgreso"))->value(), 0);
            QCOMPARE(child<QLabel>(g, QStringLiteral("Panel2"))->text(), QStringLiteral("%0"));
            grab(g, QStringLiteral("frmGenerar1-generado"));

            QVERIFY(click(g, QStringLiteral("cmdImprimirDecla")));
            pathAfterPreview = window->destino()->Path();
            QVERIFY(click(g, QStringLiteral("cmdSalir")));
        });
        // Returns only after the wait window and the generation window have both closed, so every
        // value captured above is filled in by the time it returns.
        QVERIFY(click(w, QStringLiteral("cmdGenerar")));
        QVERIFY(reloj.seen());
        QVERIFY(generar.seen());

        QCOMPARE(caption, QStringLiteral("Generar diskette / Imprimir Formulario"));
        QCOMPARE(tabs, QStringList{QStringLiteral("GB64")});
        QCOMPARE(pathOnOpen, programFolder());
        QCOMPARE(pathAfterPreview, programFolder());
        QVERIFY(generarIsDefault);
        // 1 record 01, 2 subjects, 2 linkages, 1 questionnaire, 4 + 20000 operations.
        QCOMPARE(relojMaximum, 20010);
        QVERIFY(relojValue > 0);
        // The archive name starts with the CUIT without dashes: "20-12345678-6" becomes
        // "20123456786_".
        QVERIFY(archive.startsWith(QStringLiteral("20123456786_")) && archive.endsWith(QStringLiteral(".zip")));
        QCOMPARE(barcodeShown, barcodeOf(archive));
        QCOMPARE(formula9, QStringLiteral("barra = '") + barcodeOf(archive) + u'\'');
        QCOMPARE(viewerTopic, 15);
        QVERIFY(world->sink.contains(QStringLiteral("El proceso finalizó correctamente.")));
        // Closing the window took the run's temporary folder with it.
        QVERIFY(!runFolder.isEmpty());
        // The folder name was taken while the window was open; after Salir it must be gone from
        // disk.
        QVERIFY(!QFileInfo::exists(runFolder));
    }

    // The first generation is started with Return. The test then overwrites the archive with a
    // marker and answers "no" to the replace question, and the marker must survive.
    void replaceQuestionAndEnter()
    {
        completeDeclaration();
        frmDDJJ *w = openRegister();
        QByteArray before;
        QString archive;
        int questions = 0, successes = 0;
        WhenModal generar(QStringLiteral("frmGenerar1"), [&](QWidget *g) {
            auto *window = static_cast<frmGenerar1 *>(g);
            window->destino()->setPath(out.path());
            // Enter presses "Generar".
            QTest::keyClick(g, Qt::Key_Return);
            const QStringList written = filesIn(out.path());
            QCOMPARE(written.size(), 1);
            archive = out.filePath(written.front());
            QFile f(archive);
            QVERIFY(f.open(QIODevice::ReadWrite));
            // A known content lets the final comparison tell whether the second Generar rewrote
            // the file.
            before = "not replaced";
            f.resize(0);
            f.write(before);
            f.close();
            world->sink.clear();
            // The next question the sink receives is answered no.
            world->sink.queueAnswer(false);
            QVERIFY(click(g, QStringLiteral("cmdGenerar")));
            for (const ShownMessage &m : world->sink.shown) {
                questions += m.text == QStringLiteral("El archivo ya existe en la unidad destino. Desea reemplazarlo?");
                successes += m.text == QStringLiteral("El proceso finalizó correctamente.");
            }
            // After the declined replace, the panels show "0 %" and the "Porcentaje completado"
            // caption.
            QCOMPARE(child<QLabel>(g, QStringLiteral("Panel2"))->text(), QStringLiteral("0 %"));
            QCOMPARE(child<QLabel>(g, QStringLiteral("Panel1"))->text(), QStringLiteral("Porcentaje completado"));
            QTest::keyClick(g, Qt::Key_Escape);  // Esc leaves as Salir does
        });
        QVERIFY(click(w, QStringLiteral("cmdGenerar")));
        QVERIFY(generar.seen());
        QCOMPARE(questions, 1);
        QCOMPARE(successes, 0);
        QFile f(archive);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), before);
    }

    // Covers two refusals: a declaration without parts, and one whose operation has a null date.
    // Each must show only its message and leave no run folder behind.
    void incompleteOrFailedGenerationOpensNoWindow()
    {
        world->store.addDeclaration(kCuit, 2008, 5, 0, 1);
        frmDDJJ *w = openRegister();
        // If the window ever appears it is rejected at once, so a wrong opening fails the seen()
        // check instead of blocking the case.
        WhenModal never(QStringLiteral("frmGenerar1"), [](QWidget *g) { static_cast<QDialog *>(g)->reject(); });
        QVERIFY(click(w, QStringLiteral("cmdGenerar")));
        QCOMPARE(world->sink.texts_shown(), QStringList{kIncompleto});
        QCOMPARE(world->sink.shown[0].kind, MessageKind::Informacion);

        // A value that cannot be written: the generator's message, and no window.
        world->sink.clear();
        world->store.addParts(kCuit, 2008, 5, 0, 1);
        // A null date in operation 2 makes the generator stop with its error message.
        world->store.own().execute(QStringLiteral("update Operaciones set Fecha = null where ID = 2"));
        QVERIFY(click(w, QStringLiteral("cmdGenerar")));
        QCOMPARE(world->sink.texts_shown(),
                 QStringList{QStringLiteral("Se produjo el Error: 94 - Uso no válido de Null - Linea 960")});
        QVERIFY(!never.seen());
        // An empty temporary folder name means the failed run kept no folder.
        QVERIFY(sharedFileDisk().DirTemp().isEmpty());
    }

    void sinMovimientosGeneratesWithoutSubjects()
    {
        // A declaration marked as having no movements still generates, and the session records
        // that flag.
        world->store.addDeclaration(kCuit, 2008, 5, 0, 1, 0, 620100, /*sinMovim=*/true);
        frmDDJJ *w = openRegister();
        QString datName;
        WhenModal generar(QStringLiteral("frmGenerar1"), [&](QWidget *g) {
            // value(0) yields an empty string when the list is empty, so the check below fails
            // instead of reading past the end.
            datName = sharedFileDisk().ColecNombreArchCorto().value(0);
            QVERIFY(click(g, QStringLiteral("cmdSalir")));
        });
        QVERIFY(click(w, QStringLiteral("cmdGenerar")));
        QVERIFY(generar.seen());
        QVERIFY(datName.endsWith(QStringLiteral("F2664.dat")));
        QVERIFY(session().sinMovimientos);
    }

    // Drives frmReloj on its own. The work runs inside exec(), and both close() and Escape are
    // tried while the work is running.
    void waitWindowRunsItsWorkOnceAndCannotBeClosedMeanwhile()
    {
        frmReloj reloj;
        int runs = 0;
        bool closedWhileWorking = false;
        reloj.setWork([&] {
            ++runs;
            reloj.setTotal(200000);
            // Steps of 997 from 1 give 201 updates, the last at 199401, all within the 200000
            // total.
            for (qint64 i = 1; i <= 200000; i += 997)
                reloj.setWritten(i);
            reloj.close();
            closedWhileWorking = !reloj.isVisible();
            // Escape is tried as well, since it is another route for closing a dialog.
            QTest::keyClick(&reloj, Qt::Key_Escape);
            closedWhileWorking = closedWhileWorking || !reloj.isVisible();
            QTest::qWait(50);
            // The 50 ms wait above puts the previous update more than 40 ms back, so this value is
            // the one the bar shows.
            reloj.setWritten(80000);  // shown: the last display is more than 40 ms old
            grab(&reloj, QStringLiteral("frmReloj"));
        });
        QCOMPARE(reloj.findChild<QLabel *>(QStringLiteral("lblMensaje"))->text(),
                 QStringLiteral("Generando archivo, por favor espere..."));
        QCOMPARE(reloj.exec(), int(QDialog::Accepted));
        QCOMPARE(runs, 1);
        QVERIFY(!closedWhileWorking);
        auto *bar = reloj.findChild<QProgressBar *>(QStringLiteral("BarraRegistros"));
        QCOMPARE(bar->maximum(), 200000);
        QCOMPARE(bar->text(), QStringLiteral("80000 de 200000 registros"));
        QCOMPARE(reloj.frameCount(), 8);
    }

    // Sets the session to the declaration's period and a 32-character barcode, then checks that
    // one exec() prepares the form and hands it to the viewer hook exactly once.
    void printWindowPreparesTheFormOnce()
    {
        completeDeclaration();
        session().periodo = 2008;
        session().mes = 5;
        session().secuencia = 0;
        session().dj = 1;
        session().irregular = 0;
        session().barcodeText = QStringLiteral("0123456789abcdef0123456789abcdef");
        int shown = 0;
        QString formula8;
        frmTimer::setViewerShow([&](frmConsul &viewer) {
            ++shown;
            formula8 = viewer.report().formula(8);
        });
        frmTimer t;
        QCOMPARE(t.findChild<QLabel *>(QStringLiteral("lblPreparando"))->text(),
                 QStringLiteral("Preparando Formulario..."));
        QCOMPARE(t.findChild<QLabel *>(QStringLiteral("lblDemora"))->text(),
                 QStringLiteral("(Puede demorar unos minutos)"));
        // The cancel button stays hidden while the form is prepared.
        QVERIFY(!t.findChild<QPushButton *>(QStringLiteral("cmdCancelar"))->isVisible());
        grab(&t, QStringLiteral("frmTimer"));
        t.exec();
        QCOMPARE(shown, 1);
        QVERIFY(t.prepared());
        QVERIFY(formula8.startsWith(QStringLiteral("Codigobarra = '*26642012345678600")));

        // An incomplete declaration shows its message and no viewer.
        world->store.own().execute(QStringLiteral("delete from Operaciones"));
        frmTimer again;
        again.exec();
        QCOMPARE(shown, 1);
        QVERIFY(world->sink.contains(
            QStringLiteral("Verifique haber cargado Sujetos del Exterior, Vinculos y Operaciones para los mismos!")));
    }
};

QVRS_WINDOW_TEST_MAIN(TestFrmGenerar)
#include "tst_frmgenerar.moc"
