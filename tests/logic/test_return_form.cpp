// The printed return form on a real installation: its formulas, the fiscal
// address, the totals per operation code in OPERACIONES_ANUAL_DESCRIPCION,
// and the form itself written as PDF, rendered at 300 dpi by pdftoppm and its
// barcode read back by zbarimg.
#include "platform/Messages.h"
#include "platform/Program.h"
#include "platform/Report.h"
#include "presentation/Generation.h"
#include "presentation/OutputPipeline.h"
#include "printing/ReturnForm.h"
#include "store/Schema.h"
#include "store/Session.h"
#include "store/Store.h"
#include "store/Tables.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

using namespace qvrs;

namespace {

// The dashed CUIT reaches the formulas as given; its 11 digits without dashes also appear in the
// expected barcode text, right after the form number 2664.
const QString kCuit = QStringLiteral("20-12345678-6");  // the demo taxpayer 101

// Parses a decimal literal into Money. A literal that does not parse fails the current test, names
// the text and returns a default-constructed Money, so a typo in an amount cannot pass unnoticed.
Money money(const char *text)
{
    Money m;
    EXPECT_TRUE(Money::parse(QString::fromLatin1(text), &m)) << text;
    return m;
}

// Fonts and painting need an application object; gtest_main does not make one.
void ensureApp()
{
    if (QCoreApplication::instance())
        return;
    static int argc = 1;
    static char name[] = "test_return_form";
    static char *argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    new QGuiApplication(argc, argv);
}

class ReturnFormTest : public ::testing::Test {
protected:
    // The order matters. The session is reset and pointed at the temporary installation before the
    // own database is created and all databases are opened. Only then are the declaration fields
    // copied from key into the session, so code that reads the session
    // (ReturnFormInput::fromSession, PrepararFormulario) addresses the same declaration the
    // helpers below insert. With secuencia 3 and closingMonth 6 the expected formulas read
    // "Rectificativa 3" and "mescierre = '06'".
    void SetUp() override
    {
        ensureApp();
        resetSession();
        Session &s = session();
        s.connectSuffix = install.connect();
        CreateOwnDatabase();
        ASSERT_TRUE(OpenAllDatabases());
        s.cuit = kCuit;
        s.taxpayerNumber = 101;
        s.closingMonth = 6;
        key.cuit = kCuit;
        key.periodo = 2008;
        key.mes = 5;
        key.secuencia = 3;
        key.dj = 1;
        key.irregular = 0;
        s.periodo = key.periodo;
        s.mes = key.mes;
        s.secuencia = key.secuencia;
        s.dj = key.dj;
        s.irregular = key.irregular;
    }
    void TearDown() override { resetSession(); }

    Database &own() { return *session().ownDb; }

    void declaration(bool sinMovim = false)
    {
        // Inserts the DDJJ row for key; actividad 620100 is what formula 6 prints. A declaration
        // without movements gets no questionnaire, subject or linkage, so that row is all it has.
        DeclarationRecord d;
        d.key = key;
        d.mesCierre = 6;
        d.actividad = 620100;
        d.hora = QTime(9, 47, 30);
        d.sinMovim = sinMovim;
        DeclarationsTable(own()).insert(d);
        if (!sinMovim)
            parts();
    }
    // The questionnaire and one subject with its linkage.
    void parts()
    {
        QuestionnaireRecord q;
        q.key = key;
        QuestionnaireTable(own()).insert(q);
        SubjectRecord s;
        s.key = key;
        // Subject 1 is the one that every operation row below refers to through codSociedad.
        s.codSociedad = 1;
        s.cuitExt = 55000002126.0;
        s.identificacion = s.denominacion = s.domicilio = QStringLiteral("X");
        SubjectsTable(own()).insert(s);
        LinkageRecord l;
        l.key = key;
        l.codSociedad = 1;
        LinkagesTable(own()).insert(l);
    }
    void operation(qint32 id, qint16 code, const char *amount)
    {
        // Every operation belongs to subject 1 and is dated May 2008, the declared month. Only the
        // id, the code and the FOB amount vary, and the id must differ for each row of the
        // subject.
        OperationRecord o;
        o.key = key;
        o.codSociedad = 1;
        o.id = id;
        o.codOperacion = code;
        o.denominacion = o.domicilio = o.pais = QStringLiteral("X");
        o.fecha = QDate(2008, 5, 1);
        o.montoFobTotal = money(amount);
        OperationsTable(own()).insert(o);
    }
    // importe_d and importe_p by code.
    std::map<int, std::pair<QString, QString>> totals()
    {
        std::map<int, std::pair<QString, QString>> out;
        // Reads back the table that CargarTotalesPorOperacion rewrites. The cells are compared as
        // text, so a blank cell is the single space " ", not an empty string.
        Cursor c = own().cursor(
            QStringLiteral("select codigo_operacion, importe_d, importe_p from OPERACIONES_ANUAL_DESCRIPCION"));
        while (c.next())
            out[int(c.int64(0))] = {c.text(1), c.text(2)};
        return out;
    }

    test::TempInstall install;
    MessageSink sink;
    // The declaration under test; tests change its fields in place (mes, secuencia) to address
    // another declaration without touching the session.
    DeclarationKey key;
};

}  // namespace

TEST_F(ReturnFormTest, FormulasInTheirOrderWithTheirTexts)
{
    declaration();
    operation(1, 1, "1234567.891");
    ReturnFormInput in = ReturnFormInput::fromSession();
    // An explicit barcode text replaces whatever the session held, and it comes back unchanged as
    // formula 9.
    in.barcodeText = QStringLiteral("0123456789abcdef0123456789abcdef");
    const std::vector<ReportFormula> f = CargarFormulasFormulario(own(), session().hostDb.get(), in);
    // The verifier is computed on its own here and must have 6 characters, because it is spliced
    // into both formula 7 and the barcode of formula 8.
    const QString number = CalcularNroVerificador(own(), key).text;
    ASSERT_EQ(number.size(), 6);
    // The list is compared by position, so the order counts: 200 comes right after 6, and 10 sits
    // between 7 and 8.
    const std::vector<ReportFormula> expected = {
        {0, QStringLiteral("apeynom ='DEMO PEREZ, JUAN CARLOS'")},
        {1, QStringLiteral("domfisc = 'Domicilio Fiscal: Calle: AV. DE MAYO Nº: 1234 Piso: 3 Dto/of/loc: B Localidad: "
                           "CIUDAD AUTONOMA DE BUENOS AIRES Provincia: CAPITAL FEDERAL C.postal: C1085ABO'")},
        {2, QStringLiteral("mescierre = '06'")},
        {3, QStringLiteral("periodo = '2008-05'")},
        {4, QStringLiteral("CUIT/L= '20-12345678-6'")},
        {5, QStringLiteral("Orig1-3Rect = 'Rectificativa 3'")},
        {6, QStringLiteral("CodAct = '620100'")},
        {200,
         QStringLiteral("AppVersion = 'v%1.%2 r%3'").arg(versionMajor()).arg(versionMinor()).arg(versionRevision())},
        {7, QStringLiteral("NroVerificador = '") + number + u'\''},
        {10, QStringLiteral("Form = 'F.2664'")},
        {8,
         QStringLiteral("Codigobarra = '*26642012345678600") + QStringLiteral("2008") + number + QStringLiteral("*'")},
        {9, QStringLiteral("barra = '0123456789abcdef0123456789abcdef'")},
    };
    ASSERT_EQ(f.size(), expected.size());
    for (size_t i = 0; i < f.size(); ++i) {
        EXPECT_EQ(f[i].number, expected[i].number) << i;
        EXPECT_EQ(f[i].text, expected[i].text) << i;
    }
    // The barcode carries 27 characters between its asterisks.
    EXPECT_EQ(f[10].text.section(u'*', 1, 1).size(), 27);

    // Without a host row or activity, formulas 0 and 6 are not set; the original prints "Original".
    key.secuencia = 0;
    // This CUIT and taxpayer number match nothing stored, which is why domfisc keeps only its
    // label and formulas 0 and 6 drop out.
    in.key = key;
    in.key.cuit = QStringLiteral("20-99999999-1");
    in.taxpayerNumber = 999;
    const std::vector<ReportFormula> bare = CargarFormulasFormulario(own(), session().hostDb.get(), in);
    QList<int> numbers;
    for (const ReportFormula &r : bare)
        numbers << r.number;
    // With 0 and 6 gone, every later formula moves back, so bare[0] is domfisc and bare[4] is
    // formula 5.
    EXPECT_EQ(numbers, (QList<int>{1, 2, 3, 4, 5, 200, 7, 10, 8, 9}));
    EXPECT_EQ(bare[0].text, QStringLiteral("domfisc = 'Domicilio Fiscal: '"));
    EXPECT_EQ(bare[4].text, QStringLiteral("Orig1-3Rect = 'Original'"));
    // Sequence 10, here with no host database passed, yields no formula 5 at all, while 0 gives
    // "Original" and 3 gives "Rectificativa 3".
    in.key.secuencia = 10;
    for (const ReportFormula &r : CargarFormulasFormulario(own(), nullptr, in))
        EXPECT_NE(r.number, 5);
}

TEST_F(ReturnFormTest, FiscalAddressTakesOnlyPartsThatHoldSomething)
{
    Database &host = *session().hostDb;
    // Taxpayer 500 has one row with domFiscal 0 and two with domFiscal 1. Only the first domFiscal
    // 1 row inserted, O'HIGGINS, shows up; neither the 0 row nor SEGUNDO is used. Taxpayer 501 has
    // a province code that the province table lacks.
    host.execute(
        QStringLiteral("insert into domicilio (ncontrib, domFiscal, calle, nro, sector, torre, piso, dtoofloc, "
                       "manzana, localidad, codProv, codPostal, barrio, tipoBarrio) values "
                       "(500, 0, 'NO', '1', null, null, null, null, null, null, null, null, null, null), "
                       "(500, 1, 'O''HIGGINS', null, '  ', 'T1', '', ' 7 ', 'M', 'VILLA ÑANDÚ', 24, '  ', "
                       "'BARRIO', 'TIPO'), "
                       "(500, 1, 'SEGUNDO', '2', null, null, null, null, null, null, null, null, null, null), "
                       "(501, 1, null, '', null, null, null, null, null, null, 99, 'X1', null, null)"));
    // A part is left out when it is null, empty or only spaces (nro, sector, piso, codPostal), but
    // a kept part is printed untrimmed: ' 7 ' gives "Dto/of/loc:  7  Manzana". Province code 24 is
    // printed by its name, and barrio and tipoBarrio do not appear.
    EXPECT_EQ(DomicilioFiscalTexto(&host, own(), 500),
              QStringLiteral("Domicilio Fiscal: Calle: O'HIGGINS Torre: T1 Dto/of/loc:  7  Manzana: M Localidad: VILLA "
                             "ÑANDÚ Provincia: TIERRA DEL FUEGO"));
    // A province that is not in the table shows its label alone.
    EXPECT_EQ(DomicilioFiscalTexto(&host, own(), 501),
              QStringLiteral("Domicilio Fiscal:  Nº:  Provincia:  C.postal: X1"));
    // A taxpayer with no address row at all gets the label alone, with its trailing space.
    EXPECT_EQ(DomicilioFiscalTexto(&host, own(), 502), QStringLiteral("Domicilio Fiscal: "));
}

TEST_F(ReturnFormTest, TotalsPerOperationCode)
{
    declaration();
    // Every code is 1: importe_p blank everywhere, importe_d blank on code 2.
    operation(1, 1, "1234567.891");
    // 1234567.891 + 0.004 = 1234567.895, printed "1.234.567,90". Amounts are summed before
    // rounding to two places, and the text uses dots for thousands and a comma for decimals.
    operation(2, 1, "0.004");
    // With the flag false no formula comes back; the totals go only into the table.
    EXPECT_TRUE(CargarTotalesPorOperacion(own(), key, false).empty());
    auto t = totals();
    // One row is written for each of the codes 1 to 7, even for codes that have no operations.
    ASSERT_EQ(t.size(), 7u);
    EXPECT_EQ(t[1], std::make_pair(QStringLiteral("1.234.567,90"), QStringLiteral(" ")));
    for (int code = 2; code <= 7; ++code)
        EXPECT_EQ(t[code], std::make_pair(QStringLiteral(" "), QStringLiteral(" "))) << code;

    // Other codes go into importe_p; a zero total is written, not left blank.
    operation(3, 2, "10");
    operation(4, 5, "0");
    // 999.995 + 0.005 = 1000.000, printed "1.000,00" in importe_p. Code 2 lands in importe_d like
    // code 1, codes 5 and 7 land in importe_p, and code 3, which has no operation, stays blank in
    // both columns.
    operation(5, 7, "999.995");
    operation(6, 7, "0.005");
    // Passing true makes formula 11 the only formula returned.
    const std::vector<ReportFormula> f = CargarTotalesPorOperacion(own(), key, true);
    ASSERT_EQ(f.size(), 1u);
    EXPECT_EQ(f[0].number, 11);
    EXPECT_EQ(f[0].text, QStringLiteral("sinmovim = '*** SIN MOVIMIENTOS ***'"));
    t = totals();
    EXPECT_EQ(t[2], std::make_pair(QStringLiteral("10,00"), QStringLiteral(" ")));
    EXPECT_EQ(t[5], std::make_pair(QStringLiteral(" "), QStringLiteral("0,00")));
    EXPECT_EQ(t[7], std::make_pair(QStringLiteral(" "), QStringLiteral("1.000,00")));
    EXPECT_EQ(t[3], std::make_pair(QStringLiteral(" "), QStringLiteral(" ")));

    // The rows of another declaration never count, and the previous totals go.
    key.mes = 6;
    // No operation is stored under mes 6, so every code in the rewritten table is blank in both
    // columns.
    EXPECT_TRUE(CargarTotalesPorOperacion(own(), key, false).empty());
    for (const auto &[code, pair] : totals())
        EXPECT_EQ(pair, std::make_pair(QStringLiteral(" "), QStringLiteral(" "))) << code;
    // A negative total keeps its leading minus before the grouped digits.
    EXPECT_EQ(formatoTotalFormulario(money("-1234.5")), QStringLiteral("-1.234,50"));
}

TEST_F(ReturnFormTest, PreparationChecksTheDeclarationAndReportsErrors)
{
    ReportEngine r;
    // No DDJJ row exists yet for the session's declaration, so preparation stops as Incomplete and
    // shows one information message.
    EXPECT_EQ(PrepararFormulario(r), FormPreparation::Incomplete);
    EXPECT_EQ(sink.texts_shown(), QStringList{QStringLiteral(
                                      "Verifique haber cargado Sujetos del Exterior, Vinculos y Operaciones para los "
                                      "mismos!")});
    EXPECT_EQ(sink.shown[0].kind, MessageKind::Informacion);

    sink.clear();
    declaration(/*sinMovim=*/true);
    // The flag is cleared first, so the next check proves that preparation sets it from the stored
    // SinMovim.
    session().sinMovimientos = false;
    ASSERT_EQ(PrepararFormulario(r), FormPreparation::Ready);
    EXPECT_TRUE(session().sinMovimientos);
    EXPECT_EQ(r.formula(11), QStringLiteral("sinmovim = '*** SIN MOVIMIENTOS ***'"));
    // The report layout is djanu969.rpt in the program folder.
    EXPECT_EQ(r.reportFileName(), programFile(QStringLiteral("djanu969.rpt")));
    EXPECT_TRUE(sink.shown.empty());

    // Formulas of an earlier report never remain.
    r.setFormula(250, QStringLiteral("x = 'y'"));
    // The stored row is turned into one with movements, with the parts and one code 3 operation
    // added. The next preparation must then clear formula 11 and the session flag.
    own().execute(QStringLiteral("update DDJJ set SinMovim = 0"));
    parts();
    operation(1, 3, "5");
    ASSERT_EQ(PrepararFormulario(r), FormPreparation::Ready);
    EXPECT_TRUE(r.formula(250).isEmpty());
    EXPECT_TRUE(r.formula(11).isEmpty());
    EXPECT_FALSE(session().sinMovimientos);

    sink.clear();
    // With the operations table gone, the read inside preparation fails; it is reported as one
    // error message and preparation returns Failed.
    own().execute(QStringLiteral("drop table Operaciones"));
    EXPECT_EQ(PrepararFormulario(r), FormPreparation::Failed);
    ASSERT_EQ(sink.shown.size(), 1u);
    EXPECT_TRUE(sink.shown[0].text.startsWith(QStringLiteral("Se ha producido el Error N°: ")));
    EXPECT_EQ(sink.shown[0].kind, MessageKind::Error);
}

TEST_F(ReturnFormTest, PdfOfTheFormCarriesABarcodeThatReadsBack)
{
    const QString pdftoppm = QStandardPaths::findExecutable(QStringLiteral("pdftoppm"));
    const QString zbarimg = QStandardPaths::findExecutable(QStringLiteral("zbarimg"));
    // A missing tool fails the test instead of skipping it.
    ASSERT_FALSE(pdftoppm.isEmpty()) << "pdftoppm (poppler-utils) is installed by tools/setup.sh";
    ASSERT_FALSE(zbarimg.isEmpty()) << "zbarimg (zbar-tools) is installed by tools/setup.sh";

    // A taxpayer whose name and address carry apostrophes: printed as they are.
    Database &host = *session().hostDb;
    // The name carries apostrophes, an ampersand and a brace text shaped like a formula reference;
    // the page must show it character for character.
    host.execute(QStringLiteral("update contribs set DESCRIP = ? where cuit = ?"),
                 {QStringLiteral("O'BRIEN & D'ANGELO S.A. {@periodo}"), kCuit});
    declaration();
    operation(1, 1, "1234567.891");
    operation(2, 2, "98765.4");
    operation(3, 4, "12");

    // The form as the register prints it after generating.
    ClsFileDisk pipeline;
    GenerationRun run(own(), key, pipeline);
    ASSERT_TRUE(run.GenerarDiskette());
    const QString packed = run.EmpaquetarParaFormulario();
    ASSERT_FALSE(packed.isEmpty());
    // The barcode text comes from packing what GenerarDiskette produced and is stored in the
    // session before preparation; the page must then contain it.
    session().barcodeText = textoBarraDe(packed);

    ReportEngine r;
    // If preparation is not Ready, the shown messages are printed to tell why.
    ASSERT_EQ(PrepararFormulario(r), FormPreparation::Ready) << sink.texts_shown().join(u'\n').toStdString();
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("djanu969.pdf"));
    // Destination File together with a print file name writes the PDF; run gives 0 on success, and
    // lastErrorString tells why otherwise.
    r.setDestination(ReportEngine::Destination::File);
    r.setPrintFileName(pdf);
    ASSERT_EQ(r.run(), 0) << r.lastErrorString().toStdString();
    // The texts drawn on page index 0, joined so that each check is a substring search.
    const QStringList texts = r.document().texts(0);
    const QString all = texts.join(u'\n');
    EXPECT_TRUE(all.contains(QStringLiteral("O'BRIEN & D'ANGELO S.A. {@periodo}"))) << all.toStdString();
    // The single code 1 amount 1234567.891 rounds down to ",89", and 98765.4 and 12 get two
    // decimals.
    EXPECT_TRUE(all.contains(QStringLiteral("1.234.567,89")));
    EXPECT_TRUE(all.contains(QStringLiteral("98.765,40")));
    EXPECT_TRUE(all.contains(QStringLiteral("12,00")));
    EXPECT_TRUE(all.contains(QStringLiteral("Rectificativa 3")));
    EXPECT_TRUE(all.contains(session().barcodeText));
    // The declaration has movements, so formula 11 is not on the page.
    EXPECT_FALSE(all.contains(QStringLiteral("SIN MOVIMIENTOS")));

    ASSERT_TRUE(QFile::exists(pdf));
    QProcess p;
    // With -singlefile, pdftoppm writes form.png without a page-number suffix.
    p.start(pdftoppm, {QStringLiteral("-r"), QStringLiteral("300"), QStringLiteral("-png"),
                       QStringLiteral("-singlefile"), pdf, dir.filePath(QStringLiteral("form"))});
    // Each tool gets up to two minutes.
    ASSERT_TRUE(p.waitForFinished(120000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    const QString png = dir.filePath(QStringLiteral("form.png"));
    ASSERT_TRUE(QFile::exists(png));
    p.start(zbarimg, {QStringLiteral("--quiet"), png});
    ASSERT_TRUE(p.waitForFinished(120000));
    // zbarimg prints each symbol as TYPE:data followed by a newline, which trimmed removes. The
    // Code 39 start and stop asterisks are not part of the data, so the decoded text is formula
    // 8's text between its asterisks.
    const QString decoded = QString::fromLatin1(p.readAllStandardOutput()).trimmed();
    const QString number = CalcularNroVerificador(own(), key).text;
    EXPECT_EQ(decoded, QStringLiteral("CODE-39:266420123456786002008") + number);

    // A copy for a person to look at (QVRS_REPORT_SAMPLES=folder).
    const QString samples = qEnvironmentVariable("QVRS_REPORT_SAMPLES");
    if (!samples.isEmpty()) {
        QDir().mkpath(samples);
        QFile::remove(samples + QStringLiteral("/return-form.pdf"));
        QFile::remove(samples + QStringLiteral("/return-form.png"));
        QFile::copy(pdf, samples + QStringLiteral("/return-form.pdf"));
        QFile::copy(png, samples + QStringLiteral("/return-form.png"));
    }
}
