// The report viewer: preview, the waiting second, printing and saving as PDF.
#include "WindowTest.h"
#include "platform/Messages.h"
#include "platform/Program.h"
#include "printing/ui/frmConsul.h"
#include "store/Session.h"

#include <QGraphicsView>
#include <QPrinter>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <memory>

using namespace qvrs;

namespace {

// Texts the viewer shows after a failed and after a successful print; the print tests compare the
// sink's last message against them.
const QString kPrintFailed =
    QStringLiteral("Ha ocurrido un error al imprimir por favor verifique la configuración de su impresora");
const QString kPrinted = QStringLiteral("La Impresión ha finalizado correctamente!");

// The database password comes from QVRS_DB_PASSWORD, with a fixed fallback so the tests also run
// without it; the same value creates the database and opens the report.
QString password()
{
    const QString p = qEnvironmentVariable("QVRS_DB_PASSWORD");
    return p.isEmpty() ? QStringLiteral("test-password") : p;
}

// Checks only the five-byte PDF header, enough to tell a written PDF from a missing or empty file.
bool isPdf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) && f.read(5) == "%PDF-";
}

}  // namespace

class TestFrmConsul : public QObject {
    Q_OBJECT

private:
    // Holds the test database and every output file; removed with its contents when the test
    // object is destroyed.
    QTemporaryDir m_dir;
    // Created anew before each test, so last() and shown only hold messages of that test.
    std::unique_ptr<MessageSink> m_sink;

    // A viewer prepared as the return form is: shipped template, formulas, the totals table.
    std::unique_ptr<frmConsul> openViewer(const QString &templateName = QStringLiteral("djanu969.rpt"))
    {
        auto viewer = std::make_unique<frmConsul>();
        ReportEngine &r = viewer->report();
        // Formulas are cleared first so none left from another report mix in; each is then set by
        // index.
        r.clearFormulas();
        r.setPassword(password());
        r.setConnect(QStringLiteral(";PWD=") + password());
        // The template is read from QVRS_TEST_DATA, which initTestCase requires to be set; a
        // missing template makes the report fail to run.
        r.setReportFileName(qEnvironmentVariable("QVRS_TEST_DATA") + u'/' + templateName);
        r.setFormula(0, QStringLiteral("apeynom ='Transportes del Sur S.A.'"));
        r.setFormula(4, QStringLiteral("CUIT/L= '30-71234567-1'"));
        r.setFormula(3, QStringLiteral("periodo = '2008-05'"));
        r.setFormula(8, QStringLiteral("Codigobarra = '*266430712345671002008703021*'"));
        r.setFormula(10, QStringLiteral("Form = 'F.2664'"));
        viewer->resize(1000, 760);
        return viewer;
    }

    // Shows the viewer and lets the waiting second pass at once.
    void showReady(frmConsul &viewer)
    {
        viewer.show();
        // The timer only matters once the preview exists; restarting it with interval 0 fires it
        // on the next event loop pass, then the viewer is awaited until ready.
        QTRY_VERIFY(viewer.report().previewWidget() != nullptr);
        auto *timer = viewer.findChild<QTimer *>(QStringLiteral("tmrListo"));
        QVERIFY(timer);
        timer->start(0);
        QTRY_VERIFY(viewer.isReady());
    }

    QPushButton *button(frmConsul &viewer, const char *name)
    {
        return viewer.findChild<QPushButton *>(QString::fromLatin1(name));
    }

    void printTo(const QString &path)
    {
        // The hook receives the printer before printing and sends output to a PDF file instead of
        // a device, so a print can be checked on disk; init and cleanup clear it with an empty
        // function.
        ReportControl::setPrinterSetup([path](QPrinter &printer) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(path);
        });
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(!qEnvironmentVariable("QVRS_TEST_DATA").isEmpty());
        // Points the program directory at the temporary folder, where the database is then created
        // with the password the report opens it with.
        qputenv("QVRS_PROGRAM_DIR", m_dir.path().toLocal8Bit());
        auto db = Database::create(m_dir.filePath(QStringLiteral("QVRS.mdb")), QStringLiteral(";PWD=") + password());
        // Creates the operations table with three rows, some of their amounts blank.
        db->executeScript(QStringLiteral(
            "CREATE TABLE OPERACIONES_ANUAL_DESCRIPCION (codigo_operacion SMALLINT PRIMARY KEY, Descripcion "
            "VARCHAR(100),"
            " importe_d VARCHAR(30), importe_p VARCHAR(30));"
            "INSERT INTO OPERACIONES_ANUAL_DESCRIPCION VALUES (1, 'Importación de bienes', '15.300,00', ' '),"
            " (2, 'Exportación de bienes', ' ', ' '), (3, 'Prestación de servicios', ' ', '2.500,75')"));
    }

    void init()
    {
        m_sink = std::make_unique<MessageSink>();
        ReportControl::setPrinterSetup({});
    }

    void cleanup()
    {
        ReportControl::setPrinterSetup({});
        m_sink.reset();
    }

    void buttonsWaitForThePreviewAndOneSecond()
    {
        // setTimerScale multiplies timer intervals; 5.0 keeps the window in its waiting state long
        // enough to check it.
        setTimerScale(5.0);  // the second lasts long enough to look at the window meanwhile
        auto viewer = openViewer();
        viewer->show();
        QCOMPARE(viewer->windowTitle(), QStringLiteral("Impresión"));
        for (const char *name : {"cmdImprimir", "cmdGuardarPDF", "cmdSalir"})
            QVERIFY2(!button(*viewer, name)->isEnabled(), name);
        QTRY_VERIFY(viewer->report().previewWidget() != nullptr);
        auto *timer = viewer->findChild<QTimer *>(QStringLiteral("tmrListo"));
        QVERIFY(timer && timer->isActive());
        // timerInterval(1000) is one second scaled the same way, so the check holds whatever scale
        // is set.
        QCOMPARE(timer->interval(), timerInterval(1000));
        QVERIFY(!button(*viewer, "cmdImprimir")->isEnabled());
        QVERIFY(!button(*viewer, "cmdSalir")->isEnabled());
        // Esc cannot leave before "Salir" can.
        QTest::keyClick(viewer.get(), Qt::Key_Escape);
        QVERIFY(viewer->isVisible());

        // Firing the timer now enables all three buttons at once, without any message.
        timer->start(0);
        QTRY_VERIFY(button(*viewer, "cmdImprimir")->isEnabled());
        QVERIFY(button(*viewer, "cmdGuardarPDF")->isEnabled());
        QVERIFY(button(*viewer, "cmdSalir")->isEnabled());
        QVERIFY(m_sink->shown.empty());
        // Returns to the short scale the other tests set for themselves.
        setTimerScale(0.01);
    }

    void previewFillsTheWindowAboveTheButtons()
    {
        setTimerScale(0.01);
        auto viewer = openViewer();
        showReady(*viewer);
        QWidget *preview = viewer->report().previewWidget();
        QCOMPARE(preview->parentWidget(), viewer.get());
        // The preview sits at the origin, full width, with 50 pixels left below it for the
        // buttons: at 900x600 that gives 900x550.
        QCOMPARE(preview->geometry(), QRect(0, 0, viewer->width(), viewer->height() - 50));
        viewer->resize(900, 600);
        QTRY_COMPARE(preview->geometry(), QRect(0, 0, 900, 550));
        QPushButton *print = button(*viewer, "cmdImprimir");
        QPushButton *leave = button(*viewer, "cmdSalir");
        QVERIFY(print->geometry().left() <= 0);
        QVERIFY(leave->geometry().right() >= viewer->width() - 1);
        // The bottom of the button row is 20 pixels above the window's bottom edge.
        QCOMPARE(print->geometry().bottom() + 1, viewer->height() - 20);
        QVERIFY(print->geometry().top() >= preview->geometry().bottom());
        // A screenshot is saved only when QVRS_REPORT_SAMPLES names a folder.
        const QString samples = qEnvironmentVariable("QVRS_REPORT_SAMPLES");
        if (!samples.isEmpty()) {
            QDir().mkpath(samples);
            viewer->grab().save(samples + QStringLiteral("/frmConsul.png"));
        }
    }

    void thePreviewOpensAtTheTopOfThePage()
    {
        setTimerScale(0.01);
        auto viewer = openViewer();
        viewer->resize(1000, 600);  // the page, fitted to the width, is taller than the window
        showReady(*viewer);
        auto *view = viewer->report().previewWidget()->findChild<QGraphicsView *>();
        QVERIFY(view);
        QScrollBar *bar = view->verticalScrollBar();
        // Waits until the page is taller than the view; otherwise top and bottom are the same
        // position and the check proves nothing.
        QTRY_VERIFY(bar->maximum() > bar->minimum());
        QApplication::processEvents();
        QCOMPARE(bar->value(), bar->minimum());
        // Resizing the window does not move it away from there; once the user
        // scrolled, the place is theirs.
        viewer->resize(900, 560);
        QApplication::processEvents();
        QCOMPARE(bar->value(), bar->minimum());
        // PageDown counts as the user scrolling; after that a resize must not bring the view back
        // to the top.
        QTest::keyClick(view->viewport(), Qt::Key_PageDown);
        const int scrolled = bar->value();
        QVERIFY(scrolled > bar->minimum());
        viewer->resize(920, 560);
        QApplication::processEvents();
        QVERIFY(bar->value() > bar->minimum());
    }

    void printingReportsSuccess()
    {
        setTimerScale(0.01);
        auto viewer = openViewer();
        showReady(*viewer);
        const QString pdf = m_dir.filePath(QStringLiteral("printed.pdf"));
        printTo(pdf);
        QTest::mouseClick(button(*viewer, "cmdImprimir"), Qt::LeftButton);
        QVERIFY(m_sink->last());
        QCOMPARE(m_sink->last()->text, kPrinted);
        QCOMPARE(m_sink->last()->kind, MessageKind::Informacion);
        QVERIFY(isPdf(pdf));
        // One copy is left set after printing.
        QCOMPARE(viewer->report().copies(), 1);
    }

    void failedPrintingLeavesTheWindowOpenForAnotherTry()
    {
        setTimerScale(0.01);
        auto viewer = openViewer();
        showReady(*viewer);
        // The folder does not exist, so writing fails and the error message is expected.
        printTo(m_dir.filePath(QStringLiteral("no/such/folder/printed.pdf")));
        QTest::mouseClick(button(*viewer, "cmdImprimir"), Qt::LeftButton);
        QVERIFY(m_sink->last());
        QCOMPARE(m_sink->last()->text, kPrintFailed);
        QCOMPARE(m_sink->last()->kind, MessageKind::Error);
        QVERIFY(viewer->isVisible());
        // No override cursor remains after the failure, so any busy cursor set while printing was
        // restored.
        QVERIFY(QApplication::overrideCursor() == nullptr);

        const QString pdf = m_dir.filePath(QStringLiteral("second-try.pdf"));
        // A second try in the same window succeeds, so a failure leaves nothing that blocks
        // printing again.
        printTo(pdf);
        QTest::mouseClick(button(*viewer, "cmdImprimir"), Qt::LeftButton);
        QCOMPARE(m_sink->last()->text, kPrinted);
        QVERIFY(isPdf(pdf));
    }

    void saveAsPdfWritesThePages()
    {
        setTimerScale(0.01);
        auto viewer = openViewer();
        showReady(*viewer);
        const QString base = m_dir.filePath(QStringLiteral("informe"));
        // The queued text answers the file picker with this path.
        m_sink->queueText(base);  // no suffix given: ".pdf" is added
        QTest::mouseClick(button(*viewer, "cmdGuardarPDF"), Qt::LeftButton);
        QVERIFY(isPdf(base + QStringLiteral(".pdf")));
        QCOMPARE(m_sink->last()->kind, MessageKind::Informacion);
        QVERIFY(m_sink->last()->text.contains(QStringLiteral("informe.pdf")));

        // Cancelling the file picker writes nothing and says nothing more.
        m_sink->clear();
        // An empty answer is taken as cancelling: the only entry recorded is the custom one, with
        // no message after it.
        m_sink->queueText(QString());
        QTest::mouseClick(button(*viewer, "cmdGuardarPDF"), Qt::LeftButton);
        QCOMPARE(m_sink->shown.size(), size_t(1));
        QVERIFY(m_sink->shown[0].custom);

        // A folder that cannot be written is reported.
        m_sink->clear();
        // A path in a missing folder cannot be written, so an error is expected.
        m_sink->queueText(m_dir.filePath(QStringLiteral("no/such/folder/x.pdf")));
        QTest::mouseClick(button(*viewer, "cmdGuardarPDF"), Qt::LeftButton);
        QCOMPARE(m_sink->last()->kind, MessageKind::Error);
    }

    void aReportThatCannotRunOnlyOffersSalir()
    {
        setTimerScale(0.01);
        auto viewer = openViewer(QStringLiteral("missing.rpt"));
        viewer->show();
        // With a template that cannot run, the viewer reports an error with its number, and only
        // Salir is enabled so the user can still leave.
        QTRY_VERIFY(m_sink->last() != nullptr);
        QVERIFY(m_sink->last()->text.startsWith(QStringLiteral("Se ha producido el Error N°: 20507 - ")));
        QCOMPARE(m_sink->last()->kind, MessageKind::Error);
        QVERIFY(button(*viewer, "cmdSalir")->isEnabled());
        QVERIFY(!button(*viewer, "cmdImprimir")->isEnabled());
        QVERIFY(!button(*viewer, "cmdGuardarPDF")->isEnabled());
    }

    void salirClosesTheWindow()
    {
        setTimerScale(0.01);
        auto viewer = openViewer();
        showReady(*viewer);
        // Salir hides the viewer; it is destroyed when the test ends.
        QTest::mouseClick(button(*viewer, "cmdSalir"), Qt::LeftButton);
        QVERIFY(!viewer->isVisible());
    }
};

QVRS_WINDOW_TEST_MAIN(TestFrmConsul)
#include "tst_frmconsul.moc"
