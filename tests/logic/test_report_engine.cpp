// The report engine: templates, formulas, selection formulas, layout, barcode
// and the four templates the program ships.
#include "platform/Report.h"
#include "platform/ReportSelection.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

using namespace qvrs;
using namespace qvrs::report;

namespace {

// Fonts and painting need an application object; gtest_main does not make one.
void ensureApp()
{
    // If any application object already exists, it is reused, so repeated calls from suites and
    // tests are harmless.
    if (QCoreApplication::instance())
        return;
    // argc and argv are static because QGuiApplication keeps references to them for its whole
    // lifetime.
    static int argc = 1;
    static char name[] = "test_report_engine";
    static char *argv[] = {name, nullptr};
    // The offscreen platform must be set before the application is built, so the tests run without
    // a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The application is never deleted and stays for the rest of the process.
    new QGuiApplication(argc, argv);
}

QString password()
{
    const QString p = qEnvironmentVariable("QVRS_DB_PASSWORD");
    // The fallback password keeps the tests runnable when QVRS_DB_PASSWORD is not set.
    return p.isEmpty() ? QStringLiteral("test-password") : p;
}

QString connectText()
{
    return QStringLiteral(";PWD=") + password();
}

QString shippedTemplate(const QString &name)
{
    // Templates come from QVRS_TEST_DATA, or else from a "data" folder relative to the working
    // directory.
    QString dir = qEnvironmentVariable("QVRS_TEST_DATA");
    if (dir.isEmpty())
        dir = QStringLiteral("data");
    return dir + u'/' + name;
}

// A program folder with a small QVRS.mdb holding the tables the four templates read.
class ReportFixture : public ::testing::Test {
protected:
    // The application is made once per suite, before any SetUp creates databases or engines.
    static void SetUpTestSuite() { ensureApp(); }

    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // qgetenv gives a null QByteArray when the variable is unset. TearDown relies on that to
        // tell "unset" from "set".
        m_savedProgramDir = qgetenv("QVRS_PROGRAM_DIR");
        qputenv("QVRS_PROGRAM_DIR", m_dir.path().toLocal8Bit());
        auto db = Database::create(m_dir.filePath(QStringLiteral("QVRS.mdb")), connectText());
        // A fresh QVRS.mdb is created in each test's own folder with the eight tables the shipped
        // templates read. Changes one test makes do not reach the next.
        db->executeScript(QStringLiteral(
            "CREATE TABLE OPERACIONES_ANUAL_DESCRIPCION (codigo_operacion SMALLINT PRIMARY KEY, Descripcion "
            "VARCHAR(100),"
            "  importe_d VARCHAR(30), importe_p VARCHAR(30));"
            "CREATE TABLE CUESTIONARIO (CUIT VARCHAR(13), PERIODO SMALLINT, MES SMALLINT, SECUENCIA SMALLINT, DJ "
            "SMALLINT,"
            "  TIPO_DJ SMALLINT, IRREGULAR SMALLINT, OperaTitulos BOOLEAN, OperaDerivFin BOOLEAN, ContratosFran "
            "BOOLEAN,"
            "  OperaLeasing BOOLEAN, AdquisInt BOOLEAN, VentasInt BOOLEAN, OperFacInter BOOLEAN, ReorgEmpInter BOOLEAN,"
            "  masde5mill BOOLEAN, practicanormal BOOLEAN);"
            "CREATE TABLE TMP (Cuit TEXT, periodo TEXT, mes TEXT, secuencia TEXT, dj TEXT, tipo_dj TEXT, irregular "
            "TEXT,"
            "  cuitExt TEXT, identificacion TEXT, denominacion TEXT, nacionalidad TEXT, domicilio TEXT,"
            "  caracter_sujeto_exterior TEXT, domicilio_pais TEXT, paraisos_fiscales TEXT, Independiente TEXT);"
            "CREATE TABLE paisesext (CODIGO SMALLINT PRIMARY KEY, descrip VARCHAR(80));"
            "CREATE TABLE Importacion_Campos (codigo_import INTEGER, idcampo INTEGER PRIMARY KEY, concepto_campo "
            "VARCHAR(50),"
            "  Nombre_Campo VARCHAR(50), LongitudP SMALLINT, tipo_campo SMALLINT, obligatorio BOOLEAN);"
            "CREATE TABLE Importacion_CodigoImport (codigo_Tabla INTEGER PRIMARY KEY, nombre_Tabla VARCHAR(50));"
            "CREATE TABLE Importacion_Formatos (idformato INTEGER PRIMARY KEY, tipo_tabla INTEGER, Nombre VARCHAR(70),"
            "  Separador_Decimal SMALLINT);"
            "CREATE TABLE Importacion_DesdeHasta (idformato INTEGER, codigo_import INTEGER, idcampo INTEGER, Desde "
            "INTEGER,"
            "  Hasta INTEGER, importa BOOLEAN)"));
        // The seven operation types get codigo_operacion 1 to 7, in this order.
        const QStringList kinds = {QStringLiteral("Importación de bienes"),
                                   QStringLiteral("Exportación de bienes"),
                                   QStringLiteral("Prestación de servicios"),
                                   QStringLiteral("Servicios recibidos"),
                                   QStringLiteral("Intereses, préstamos y otras operaciones financieras"),
                                   QStringLiteral("Regalías y transferencia de tecnología"),
                                   QStringLiteral("Otras operaciones")};
        const QStringList totalsD = {QStringLiteral("1.234.567,89"), QStringLiteral(" ")};
        for (int i = 0; i < kinds.size(); ++i) {
            // importe_d is "1.234.567,89" only for code 1. importe_p is "98.765,40" for code 3 and
            // "12,00" for code 7. All other cells hold a single blank, which the return-form test
            // expects to stay free of amounts.
            const QString d = i < 2 ? totalsD[i] : QStringLiteral(" ");
            const QString p = i == 2   ? QStringLiteral("98.765,40")
                              : i == 6 ? QStringLiteral("12,00")
                                       : QStringLiteral(" ");
            db->execute(QStringLiteral("INSERT INTO OPERACIONES_ANUAL_DESCRIPCION VALUES (?, ?, ?, ?)"),
                        {i + 1, kinds[i], d, p});
        }
        // The bound values are CUIT, PERIODO, MES, SECUENCIA, DJ and OperaTitulos; everything else
        // is fixed. Of the three rows, two belong to 20-12345678-9 (May, sequence 0, OperaTitulos
        // true; June, sequence 3, false) and one to 30-99999999-7.
        const char *questionnaire =
            "INSERT INTO CUESTIONARIO VALUES (?, ?, ?, ?, ?, 1, 0, ?, 0, 1, 0, 0, 1, 0, 0, 1, 1)";
        db->execute(QString::fromLatin1(questionnaire), {QStringLiteral("20-12345678-9"), 2008, 5, 0, 1, 1});
        db->execute(QString::fromLatin1(questionnaire), {QStringLiteral("20-12345678-9"), 2008, 6, 3, 1, 0});
        db->execute(QString::fromLatin1(questionnaire), {QStringLiteral("30-99999999-7"), 2008, 5, 0, 1, 0});
        // These three country codes are the ones the TMP rows below carry in domicilio_pais.
        db->execute(
            QStringLiteral("INSERT INTO paisesext VALUES (212, 'ESTADOS UNIDOS'), (203, 'BRASIL'), (410, 'ESPAÑA')"));
        const struct {
            const char *cuitExt, *nif, *name, *nationality, *address, *country, *character, *haven;
        } subjects[] = {
            {"55000002206", "94-1234567", "Smith & O'Connor Trading Co.", "ESTADOS UNIDOS",
             "1200 Avenue of the Americas, Suite 400; New York, NY 10036", "212", "Persona jurídica", "0"},
            {"55000000785", "11.222.333/0001-44", "Comercial Paulista Ltda.", "BRASIL", "Rua Augusta 1500; São Paulo",
             "203", "Persona jurídica", "0"},
            {"50000004105", "X1234567L", "María José Fernández", "ESPAÑA", "Calle de Alcalá 45, 3° B; Madrid", "410",
             "Persona física", "1"},
        };
        // All three TMP rows share one declaration key and Independiente '0'. cuitExt gets ".0"
        // appended as text; the djsoart8 list test expects it printed without that suffix.
        for (const auto &s : subjects)
            db->execute(QStringLiteral("INSERT INTO TMP VALUES ('20-12345678-9', '2008', '5', '0', '2', '1', '0', ?, "
                                       "?, ?, ?, ?, ?, ?, ?, '0')"),
                        {QString::fromUtf8(s.cuitExt) + QStringLiteral(".0"), QString::fromUtf8(s.nif),
                         QString::fromUtf8(s.name), QString::fromUtf8(s.nationality), QString::fromUtf8(s.address),
                         QString::fromUtf8(s.character), QString::fromUtf8(s.country), QString::fromUtf8(s.haven)});
        // Import code 1 is the subject table that every field below belongs to.
        db->execute(QStringLiteral("INSERT INTO Importacion_CodigoImport VALUES (1, 'Sujetos del Exterior'), (2, "
                                   "'Operaciones - Artículo 8')"));
        // Format 1 has Separador_Decimal 1 and format 11 has 0. For format 11 the list test
        // expects "Punto" and no "Coma".
        db->execute(QStringLiteral(
            "INSERT INTO Importacion_Formatos VALUES (1, 1, 'Sujetos del Exterior - Formato Estándar', 1),"
            " (11, 1, 'Mi formato de sujetos', 0)"));
        const struct {
            int id;
            const char *label;
            int length;
        } fields[] = {{1, "CUIT del País", 11},
                      {2, "Identificación Tributaria (NIF)", 50},
                      {3, "Denominación del Sujeto", 100},
                      {4, "Nacionalidad / País de Radicación", 3},
                      {5, "Domicilio", 100},
                      {6, "Carácter del Sujeto", 1}};
        // from is a running start column. With lengths 11, 50, 100, 3, 100 and 1, format 1's
        // fields cover 1-11, 12-61, 62-161, 162-164, 165-264 and 265-265.
        int from = 1;
        for (const auto &f : fields) {
            db->execute(QStringLiteral("INSERT INTO Importacion_Campos VALUES (1, ?, ?, 'x', ?, 2, 1)"),
                        {f.id, QString::fromUtf8(f.label), f.length});
            // Format 1 lays the six fields end to end from column 1, all imported.
            db->execute(QStringLiteral("INSERT INTO Importacion_DesdeHasta VALUES (1, 1, ?, ?, ?, 1)"),
                        {f.id, from, from + f.length - 1});
            // Format 11 shifts every field five columns right, so the last one ends at 270, which
            // matches the expected "Longitud del registro: 270 caracteres". importa is id % 2, so
            // fields 1, 3 and 5 are marked.
            db->execute(QStringLiteral("INSERT INTO Importacion_DesdeHasta VALUES (11, 1, ?, ?, ?, ?)"),
                        {f.id, from + 5, from + 5 + f.length - 1, f.id % 2});
            from += f.length;
        }
    }

    void TearDown() override
    {
        // An unset variable is removed again, not left set to an empty value.
        if (m_savedProgramDir.isNull())
            qunsetenv("QVRS_PROGRAM_DIR");
        else
            qputenv("QVRS_PROGRAM_DIR", m_savedProgramDir);
    }

    QString writeTemplate(const QString &name, const QString &xml)
    {
        const QString path = m_dir.filePath(name);
        QFile f(path);
        // EXPECT rather than ASSERT, so the path is returned even if writing fails. The QFile
        // closes when f leaves scope, before any engine reads the file.
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(xml.toUtf8());
        return path;
    }

    // An engine set up as the program's windows do, writing to a PDF in the folder.
    void prepare(ReportEngine &r, const QString &templatePath)
    {
        // Formulas are cleared first so an engine prepared again, as in the missing-files test,
        // keeps none from its earlier template. Every successful run then writes out.pdf in the
        // test folder.
        r.clearFormulas();
        r.setPassword(password());
        r.setConnect(connectText());
        r.setReportFileName(templatePath);
        r.setDestination(ReportEngine::Destination::File);
        r.setPrintFileName(m_dir.filePath(QStringLiteral("out.pdf")));
    }

    QString allText(const ReportEngine &r) const
    {
        // Texts of all pages are joined with newlines, so a contains() check can find a value on
        // any page.
        QStringList all;
        for (int p = 0; p < r.pageCount(); ++p)
            all << r.document().texts(p);
        return all.join(u'\n');
    }

    QTemporaryDir m_dir;
    QByteArray m_savedProgramDir;
};

// The return form's formulas as the program sets them.
struct ReturnFormValues {
    // The values carry apostrophes, ampersands and braces, so the tests check that formula values
    // are printed verbatim.
    QString apeynom = QStringLiteral("O'Higgins & Cía. {S.A.}");
    QString domfisc = QStringLiteral("Domicilio Fiscal: Calle: Av. Corrientes Nº: 1234 Piso: 5 Localidad: San Nicolás "
                                     "Provincia: CAPITAL FEDERAL C.postal: 1043");
    QString mescierre = QStringLiteral("12");
    QString periodo = QStringLiteral("2008-05");
    QString cuit = QStringLiteral("20-12345678-9");
    QString secuencia = QStringLiteral("Rectificativa 3");
    QString codAct = QStringLiteral("511110");
    QString verificador = QStringLiteral("703021");
    QString barcode = QStringLiteral("266420123456789002008703021");
    QString barra = QStringLiteral("ABCDEF0123456789ABCDEF0123456789");
    QString form = QStringLiteral("F.2664");
    QString version = QStringLiteral("v1.0 r0");

    // The slot index, not the call order, places each formula; AppVersion goes to slot 200.
    // sinmovim is set only for a return without movements, so the form can be checked both with
    // and without that line.
    void load(ReportEngine &r, bool sinMovimientos) const
    {
        r.setFormula(0, QStringLiteral("apeynom ='") + apeynom + u'\'');
        r.setFormula(1, QStringLiteral("domfisc = '") + domfisc + u'\'');
        r.setFormula(2, QStringLiteral("mescierre = '") + mescierre + u'\'');
        r.setFormula(3, QStringLiteral("periodo = '") + periodo + u'\'');
        r.setFormula(4, QStringLiteral("CUIT/L= '") + cuit + u'\'');
        r.setFormula(5, QStringLiteral("Orig1-3Rect = '") + secuencia + u'\'');
        r.setFormula(6, QStringLiteral("CodAct = '") + codAct + u'\'');
        r.setFormula(200, QStringLiteral("AppVersion = '") + version + u'\'');
        r.setFormula(7, QStringLiteral("NroVerificador = '") + verificador + u'\'');
        r.setFormula(10, QStringLiteral("Form = '") + form + u'\'');
        // The barcode value is wrapped in the Code 39 start and stop asterisks. The form test
        // expects both the starred and the bare text.
        r.setFormula(8, QStringLiteral("Codigobarra = '*") + barcode + QStringLiteral("*'"));
        r.setFormula(9, QStringLiteral("barra = '") + barra + u'\'');
        if (sinMovimientos)
            r.setFormula(11, QStringLiteral("sinmovim = '*** SIN MOVIMIENTOS ***'"));
    }
};

QImage renderToImage(const ReportEngine &r, int page, int dpi)
{
    const QSizeF mm = r.document().pageSizeMm();
    // Millimetres become pixels as mm / 25.4 × dpi, so a 210 mm width at 150 dpi gives 1240
    // pixels.
    QImage image(qRound(mm.width() / 25.4 * dpi), qRound(mm.height() / 25.4 * dpi), QImage::Format_RGB32);
    // Dots per metre are dpi / 0.0254, so 150 dpi is stored as 5906 and the saved PNG records its
    // resolution.
    image.setDotsPerMeterX(qRound(dpi / 0.0254));
    image.setDotsPerMeterY(qRound(dpi / 0.0254));
    image.fill(Qt::white);
    QPainter painter(&image);
    r.render(painter, page);
    return image;
}

}  // namespace

// ---------------------------------------------------------------- templates

TEST(ReportTemplateTest, RefusesFaultyTemplatesWithTheirLine)
{
    const struct {
        const char *what;
        const char *xml;
        int line;  // 0: no particular line
    } cases[] = {
        {"not xml", "this is not a report", 0},
        {"wrong root", "<informe/>", 1},
        {"unknown element", "<report>\n<cabecera height='5'/>\n</report>", 2},
        {"unknown attribute",
         "<report>\n<reportHeader height='10'>\n<text x='0' y='0' w='10' h='5' "
         "colour='red'>a</text>\n</reportHeader>\n</report>",
         3},
        {"unclosed brace",
         "<report>\n<reportHeader height='10'>\n<text x='0' y='0' w='10' "
         "h='5'>{@name</text>\n</reportHeader>\n</report>",
         3},
        {"field without table",
         "<report>\n<reportHeader height='10'>\n<text x='0' y='0' w='10' "
         "h='5'>{column}</text>\n</reportHeader>\n</report>",
         3},
        {"field of another table",
         "<report><data table='a'/>\n<detail height='10'>\n<text x='0' y='0' w='10' "
         "h='5'>{b.c}</text>\n</detail>\n</report>",
         3},
        {"unknown format",
         "<report><data table='a'/>\n<detail height='10'>\n<text x='0' y='0' w='10' "
         "h='5'>{a.c;money}</text>\n</detail>\n</report>",
         3},
        {"bool format without false text",
         "<report><data table='a'/><detail height='10'>\n<text x='0' y='0' w='10' "
         "h='5'>{a.c;bool:SI}</text></detail></report>",
         2},
        {"item below its band",
         "<report>\n<reportHeader height='10'>\n<text x='0' y='8' w='10' h='5'>a</text>\n</reportHeader>\n</report>",
         3},
        {"item beyond the page width",
         "<report>\n<reportHeader height='10'>\n<text x='150' y='0' w='50' h='5'>a</text>\n</reportHeader>\n</report>",
         3},
        {"band taller than the page", "<report><reportHeader height='400'/></report>", 0},
        {"band without height", "<report>\n<reportHeader/>\n</report>", 2},
        {"detail without data", "<report><detail height='5'/></report>", 0},
        {"sql in a table name", "<report>\n<data table='a; drop table b'/>\n</report>", 2},
        {"barcode without data",
         "<report><reportHeader height='30'>\n<barcode x='0' y='0' w='100' h='20'/></reportHeader></report>", 2},
        {"nested element in a text",
         "<report><reportHeader height='30'>\n<text x='0' y='0' w='10' h='5'>a<b>c</b></text></reportHeader></report>",
         2},
        {"bad orientation", "<report orientation='sideways'/>", 1},
    };
    // Each case must throw TemplateError. Parsing without a throw records "accepted", and any
    // other exception escapes and fails the test.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        try {
            ReportTemplate::parse(QByteArray(c.xml));
            ADD_FAILURE() << "accepted";
        } catch (const TemplateError &e) {
            EXPECT_FALSE(e.message().isEmpty());
            if (c.line > 0) {
                EXPECT_EQ(e.line(), c.line) << e.message().toStdString();
            }
        }
    }
}

TEST(ReportTemplateTest, ReadsBandsItemsAndFields)
{
    // The template mixes letter cases in table names, a two-column join and a descending order,
    // all of which the parser must accept.
    const ReportTemplate t = ReportTemplate::parse(
        "<report page='A4' orientation='landscape' margins='10' size='8'>"
        "<data table='Importacion_DesdeHasta' orderBy='idcampo desc'>"
        "  <join table='Importacion_Campos' on='codigo_import=codigo_import, idcampo=idcampo'/></data>"
        "<detail height='6' bold='true'>"
        "  <text x='0' y='0' w='50' h='6'>  {importacion_desdehasta.Desde}\n  a<br/>b  "
        "{Importacion_Campos.concepto_campo;text} {{x}} </text>"
        "</detail></report>");
    EXPECT_EQ(t.pageSizeMm().toSize(), QSize(297, 210));
    // Landscape A4 with 10 mm margins leaves 297 − 20 by 210 − 20, so 277 × 190 mm.
    EXPECT_EQ(t.contentRectMm(), QRectF(10, 10, 277, 190));
    // {{x}} is not a field, so only the two braced columns count, one from each table.
    ASSERT_EQ(t.fields.size(), 2u);
    EXPECT_EQ(t.fields[1].table, QStringLiteral("Importacion_Campos"));
    ASSERT_EQ(t.orderBy.size(), 1u);
    EXPECT_TRUE(t.orderBy[0].descending);
    ASSERT_EQ(t.detail.items.size(), 1u);
    const Item &item = t.detail.items[0];
    EXPECT_TRUE(item.style.bold);
    EXPECT_EQ(item.style.size, 8);
    // Blanks collapse, <br/> breaks the line, doubled braces are braces.
    QStringList literals;
    // Each non-literal segment becomes "#". The leading blanks vanish, the newline and indent
    // collapse to one blank, <br/> becomes "\n", and {{x}} becomes "{x}", giving "# a\nb # {x}".
    for (const Segment &s : item.text)
        literals << (s.kind == Segment::Literal ? s.text : QStringLiteral("#"));
    EXPECT_EQ(literals.join(QString()), QStringLiteral("# a\nb # {x}"));
}

TEST(ReportTemplateTest, ShippedTemplatesAreValid)
{
    for (const char *name : {"djanu969.rpt", "cuestion.rpt", "djsoart8.rpt", "fimporta.rpt"}) {
        SCOPED_TRACE(name);
        try {
            // Only TemplateError is caught and reported with its line. Any other exception fails
            // the test on its own.
            ReportTemplate::load(shippedTemplate(QString::fromLatin1(name)));
        } catch (const TemplateError &e) {
            ADD_FAILURE() << e.message().toStdString() << " line " << e.line();
        }
    }
}

// ---------------------------------------------------------------- values

TEST(ReportFormatTest, FormatsValuesWithTheProgramsNumberFormat)
{
    // The application object is created before any formatting, as for the engine tests.
    ensureApp();
    const struct {
        QVariant value;
        const char *format;  // nullptr: the default
        QString expected;
    } cases[] = {
        {QVariant(), "number:2", QString()},
        {QVariant::fromValue(Money::fromScaled(12345678900)), nullptr, QStringLiteral("1.234.567,89")},
        {QVariant(1234567.891), "number:2", QStringLiteral("1.234.567,89")},
        {QVariant(1234567.891), "number:1:nogroup", QStringLiteral("1234567,9")},
        {QVariant(QStringLiteral("1.234,5")), "number:2", QStringLiteral("1.234,50")},
        {QVariant(QStringLiteral(" ")), "number:2", QStringLiteral(" ")},
        {QVariant(30123456789.0), nullptr, QStringLiteral("30123456789")},
        {QVariant(QStringLiteral("30123456789.0")), "digits:11", QStringLiteral("30123456789")},
        {QVariant(qlonglong(5)), "digits:2", QStringLiteral("05")},
        {QVariant(true), nullptr, QStringLiteral("Sí")},
        {QVariant(false), "bool:SI|NO", QStringLiteral("NO")},
        {QVariant(QStringLiteral("1")), "bool:SI|NO", QStringLiteral("SI")},
        {QVariant(QStringLiteral("True")), "bool:SI|NO", QStringLiteral("SI")},
        {QVariant(qlonglong(0)), "bool:SI|NO", QStringLiteral("NO")},
        {QVariant(qlonglong(3)), "map:0=Original|3=Rectificativa 3", QStringLiteral("Rectificativa 3")},
        {QVariant(qlonglong(7)), "map:0=Original|3=Rectificativa 3", QStringLiteral("7")},
        {QVariant(QDateTime(QDate(2008, 5, 31), QTime(0, 0))), nullptr, QStringLiteral("31/05/2008")},
        {QVariant(QStringLiteral("2008-05-31 00:00:00")), "date:dd/MM/yy", QStringLiteral("31/05/08")},
        {QVariant(QStringLiteral("it's {a.b}")), nullptr, QStringLiteral("it's {a.b}")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.format ? c.format : "default");
        // A null format pointer stands for a default-constructed FieldFormat, the one used when a
        // field names no format.
        const FieldFormat f = c.format ? FieldFormat::parse(QString::fromLatin1(c.format)) : FieldFormat();
        EXPECT_EQ(formatValue(c.value, f), c.expected);
    }
}

// ---------------------------------------------------------------- selection formulas

TEST(ReportSelectionTest, AcceptsTheProgramsFormsAsBoundValues)
{
    auto terms = parseSelection(QStringLiteral(
        "{cuestionario.CUIT}='20-12345678-9' and {cuestionario.PERIODO}=2008 and {cuestionario.mes}=5 and "
        "{cuestionario.SECUENCIA}=0 and {cuestionario.DJ}=1 and {cuestionario.TIPO_DJ}=1 and "
        "{cuestionario.irregular}=0"));
    // All seven equalities become terms. The table prefix is dropped and the column is kept in the
    // case written. Integer literals become LongLong, as the type check on PERIODO shows.
    ASSERT_EQ(terms.size(), 7u);
    EXPECT_EQ(terms[0].column, QStringLiteral("CUIT"));
    EXPECT_EQ(terms[0].value, QVariant(QStringLiteral("20-12345678-9")));
    EXPECT_EQ(terms[1].value.typeId(), QMetaType::LongLong);
    EXPECT_EQ(terms[1].value.toLongLong(), 2008);

    terms = parseSelection(
        QStringLiteral("{importacion_desdehasta.codigo_import} = 1 and {importacion_desdehasta.IdFormato} = 11"));
    ASSERT_EQ(terms.size(), 2u);
    EXPECT_EQ(terms[1].column, QStringLiteral("IdFormato"));

    // Upper-case AND is accepted. A doubled quote inside single quotes becomes one quote, double
    // quotes work too, and -2.5 is read as a number.
    terms = parseSelection(QStringLiteral("{t.a}='it''s' AND {t.b}=\"x\" and {t.c}=-2.5"));
    ASSERT_EQ(terms.size(), 3u);
    EXPECT_EQ(terms[0].value.toString(), QStringLiteral("it's"));
    EXPECT_EQ(terms[1].value.toString(), QStringLiteral("x"));
    EXPECT_DOUBLE_EQ(terms[2].value.toDouble(), -2.5);

    // Blank text yields no terms, which the list tests rely on when they pass an empty selection.
    EXPECT_TRUE(parseSelection(QStringLiteral("   ")).empty());
}

TEST(ReportSelectionTest, RefusesEverythingOutsideThatForm)
{
    // Only "{table.column} = literal" joined by "and" is allowed. Each entry breaks that shape:
    // other operators or connectives, parentheses, dangling or doubled "and", column-to-column
    // tests, bare words, unclosed quotes, malformed numbers, trailing statements or function
    // calls.
    const char *refused[] = {
        "{t.a}=1 or {t.b}=2",
        "{t.a}<>1",
        "{t.a}>=1",
        "not {t.a}=1",
        "({t.a}=1)",
        "{t.a}=1 and",
        "{t.a}=1 and and {t.b}=2",
        "{t.a}={t.b}",
        "{t.a}=true",
        "{t.a}='open",
        "{t.a}=1andx",
        "{t.a}=1 {t.b}=2",
        "{t}=1",
        "{t.a b}=1",
        "{t.a}=1.",
        "{t.a}=1e5",
        "{t.a}=1 and {t.b}=2; drop table t",
        "isnull({t.a})",
        "{t.a} in [1,2]",
    };
    for (const char *text : refused) {
        SCOPED_TRACE(text);
        // Each text must throw SelectionError specifically, not merely fail.
        EXPECT_THROW(parseSelection(QString::fromLatin1(text)), SelectionError);
    }
}

// ---------------------------------------------------------------- engine

TEST_F(ReportFixture, FormulaValuesArePrintedAsTheyAre)
{
    // The fourth text appears only when {@unset} has a value, so it checks that an unset formula
    // counts as empty.
    const QString path = writeTemplate(QStringLiteral("f.rpt"),
                                       QStringLiteral("<report><reportHeader height='30'>"
                                                      "<text x='0' y='0' w='180' h='6'>{@apeynom}</text>"
                                                      "<text x='0' y='6' w='180' h='6'>[{@CUIT/L}]</text>"
                                                      "<text x='0' y='12' w='180' h='6'>[{@unset}]</text>"
                                                      "<text x='0' y='18' w='180' h='6' showIf='{@unset}'>hidden</text>"
                                                      "</reportHeader></report>"));
    ReportEngine r;
    prepare(r, path);
    // An apostrophe, braces and what looks like other placeholders: all data.
    r.setFormula(0, QStringLiteral("apeynom ='D'Alessandro {x.y} {@CUIT/L} {{page}}'"));
    r.setFormula(4, QStringLiteral("CUIT/L= '20-12345678-9'"));
    ASSERT_EQ(r.run(), 0) << r.lastErrorString().toStdString();
    // Three texts only: the showIf item is left out because {@unset} is empty.
    EXPECT_EQ(r.document().texts(0), QStringList({QStringLiteral("D'Alessandro {x.y} {@CUIT/L} {{page}}"),
                                                  QStringLiteral("[20-12345678-9]"), QStringLiteral("[]")}));

    // Clearing leaves nothing of the earlier report.
    r.clearFormulas();
    ASSERT_EQ(r.run(), 0);
    EXPECT_EQ(r.document().texts(0), QStringList({QStringLiteral("[]"), QStringLiteral("[]")}));
}

TEST_F(ReportFixture, FaultyFormulasStopTheRun)
{
    const QString path = writeTemplate(QStringLiteral("f.rpt"), QStringLiteral("<report/>"));
    ReportEngine r;
    prepare(r, path);
    // Index 301 and index -1 are refused at once with ErrFormula, while slot 200 is accepted in
    // the return-form tests.
    EXPECT_FALSE(r.setFormula(301, QStringLiteral("a = 'b'")));
    EXPECT_EQ(r.lastErrorNumber(), ReportEngine::ErrFormula);
    EXPECT_FALSE(r.setFormula(-1, QStringLiteral("a = 'b'")));
    // These malformed texts do not stop setFormula; the run fails with ErrFormula, and the message
    // names the slot as "fórmula 3".
    for (const char *text : {"no equals sign 'x'", "= 'no name'", "name = 'unclosed", "{x} = 'braced name'"}) {
        SCOPED_TRACE(text);
        r.clearFormulas();
        r.setFormula(3, QString::fromLatin1(text));
        EXPECT_EQ(r.run(), ReportEngine::ErrFormula);
        EXPECT_TRUE(r.lastErrorString().contains(QStringLiteral("fórmula 3")));
    }
}

TEST_F(ReportFixture, SelectionFormulaRestrictsTheRows)
{
    const QString path = writeTemplate(
        QStringLiteral("s.rpt"),
        QStringLiteral(
            "<report><data table='CUESTIONARIO' orderBy='CUIT, MES'/>"
            "<detail height='6'><text x='0' y='0' w='180' h='6'>{cuestionario.CUIT} {cuestionario.MES;digits:2} "
            "{cuestionario.OperaTitulos;bool:SI|NO}</text></detail></report>"));
    ReportEngine r;
    prepare(r, path);
    // Without a selection all three questionnaire rows print, ordered by CUIT and then MES.
    ASSERT_EQ(r.run(), 0) << r.lastErrorString().toStdString();
    EXPECT_EQ(r.document().texts(0).size(), 3);

    r.setSelectionFormula(
        QStringLiteral("{cuestionario.CUIT}='20-12345678-9' and {cuestionario.PERIODO}=2008 and "
                       "{cuestionario.mes}=5 and {cuestionario.SECUENCIA}=0 and {cuestionario.DJ}=1 and "
                       "{cuestionario.TIPO_DJ}=1 and {cuestionario.irregular}=0"));
    ASSERT_EQ(r.run(), 0) << r.lastErrorString().toStdString();
    // Only the May, sequence 0 row matches. MES prints as "05" through digits:2, and its true
    // OperaTitulos prints as "SI".
    EXPECT_EQ(r.document().texts(0), QStringList{QStringLiteral("20-12345678-9 05 SI")});

    // A quote inside a value is part of the value, not of the query.
    r.setSelectionFormula(QStringLiteral("{cuestionario.CUIT}='x'' or ''1''=''1'"));
    ASSERT_EQ(r.run(), 0) << r.lastErrorString().toStdString();
    EXPECT_TRUE(r.document().texts(0).isEmpty());
}

TEST_F(ReportFixture, SelectionFormulasOutsideTheSubsetAreRefused)
{
    const QString path = writeTemplate(
        QStringLiteral("s.rpt"),
        QStringLiteral(
            "<report><data table='CUESTIONARIO'/>"
            "<detail height='6'><text x='0' y='0' w='180' h='6'>{cuestionario.CUIT}</text></detail></report>"));
    ReportEngine r;
    prepare(r, path);
    for (const char *selection : {"{cuestionario.CUIT}='20-12345678-9' or {cuestionario.MES}=5", "{cuestionario.MES}>4",
                                  "{TMP.Cuit}='20-12345678-9'"}) {
        SCOPED_TRACE(selection);
        // "or", ">" and a column of another table are each refused with ErrSelection. The zero
        // page count shows that a failed run drops the pages of the earlier successful one.
        r.setSelectionFormula(QString::fromLatin1(selection));
        EXPECT_EQ(r.run(), ReportEngine::ErrSelection);
        EXPECT_EQ(r.pageCount(), 0);  // nothing left to print from an earlier run
    }
    // An unknown column parses as a term and fails only in the database, so it reports
    // ErrDatabase.
    r.setSelectionFormula(QStringLiteral("{cuestionario.NoSuchColumn}=1"));
    EXPECT_EQ(r.run(), ReportEngine::ErrDatabase);
}

TEST_F(ReportFixture, MissingFilesAndWrongPasswordsAreReported)
{
    ReportEngine r;
    prepare(r, m_dir.filePath(QStringLiteral("nothere.rpt")));
    // A missing template reports ErrReportFile, with the file name in the message.
    EXPECT_EQ(r.run(), ReportEngine::ErrReportFile);
    EXPECT_TRUE(r.lastErrorString().contains(QStringLiteral("nothere.rpt")));

    prepare(r, writeTemplate(QStringLiteral("bad.rpt"), QStringLiteral("<report>\n<nonsense/></report>")));
    EXPECT_EQ(r.run(), ReportEngine::ErrTemplate);
    // A template error reports ErrTemplate, with its line in the message as "línea 2".
    EXPECT_TRUE(r.lastErrorString().contains(QStringLiteral("línea 2")));

    // The database attribute names a file absent from the folder, so the run fails opening it.
    prepare(r, writeTemplate(
                   QStringLiteral("db.rpt"),
                   QStringLiteral(
                       "<report database='Other.mdb'><data table='CUESTIONARIO'/><detail height='5'/></report>")));
    EXPECT_EQ(r.run(), ReportEngine::ErrDatabase);

    prepare(r, writeTemplate(QStringLiteral("pw.rpt"),
                             QStringLiteral("<report><data table='CUESTIONARIO'/><detail height='5'/></report>")));
    r.setConnect(QStringLiteral(";PWD=wrong"));
    // A wrong password gives ErrDatabase, and the message must not echo the password text.
    EXPECT_EQ(r.run(), ReportEngine::ErrDatabase);
    EXPECT_FALSE(r.lastErrorString().contains(QStringLiteral("wrong")));
}

TEST_F(ReportFixture, ReadsThroughAnOpenConnectionWhenGivenOne)
{
    // The template names a file that does not exist: the open connection is used instead.
    const QString path = writeTemplate(
        QStringLiteral("ds.rpt"),
        QStringLiteral(
            "<report database='Elsewhere.mdb'><data table='CUESTIONARIO'/>"
            "<detail height='6'><text x='0' y='0' w='180' h='6'>{cuestionario.CUIT}</text></detail></report>"));
    // db is declared before r, so it outlives the engine that is handed its raw pointer through
    // setDataSource.
    auto db = Database::open(m_dir.filePath(QStringLiteral("QVRS.mdb")), connectText());
    ReportEngine r;
    prepare(r, path);
    // Before a data source is given, the template's missing database makes the run fail.
    EXPECT_EQ(r.run(), ReportEngine::ErrDatabase);
    r.setDataSource(db.get());
    r.setSelectionFormula(QStringLiteral("{cuestionario.CUIT}='30-99999999-7'"));
    ASSERT_EQ(r.run(), 0) << r.lastErrorString().toStdString();
    EXPECT_EQ(r.document().texts(0), QStringList{QStringLiteral("30-99999999-7")});
}

TEST_F(ReportFixture, LongListsRunOverPagesWithTheirHeadings)
{
    auto db = Database::open(m_dir.filePath(QStringLiteral("QVRS.mdb")), connectText());
    // The seven operation types are replaced with 100 rows: codes 1 to 100, importe_d "i,00" and a
    // blank importe_p.
    db->execute(QStringLiteral("DELETE FROM OPERACIONES_ANUAL_DESCRIPCION"));
    for (int i = 1; i <= 100; ++i)
        db->execute(QStringLiteral("INSERT INTO OPERACIONES_ANUAL_DESCRIPCION VALUES (?, ?, ?, ' ')"),
                    {i, QStringLiteral("Tipo %1").arg(i), QStringLiteral("%1,00").arg(i)});
    // The connection is closed before the engine opens the same file.
    db.reset();
    // Pages of 267 mm less 10 mm of page heading, 10 mm of page footer and 10 mm of
    // column heading leave room for 23 rows of 10 mm.
    const QString path = writeTemplate(
        QStringLiteral("long.rpt"),
        QStringLiteral(
            "<report margins='15 15 15 15'><data table='OPERACIONES_ANUAL_DESCRIPCION' orderBy='codigo_operacion "
            "desc'/>"
            "<pageHeader height='10'><text x='0' y='0' w='100' h='10'>first "
            "{OPERACIONES_ANUAL_DESCRIPCION.codigo_operacion}</text></pageHeader>"
            "<columnHeader height='10'><text x='0' y='0' w='100' h='10'>Tipo</text></columnHeader>"
            "<detail height='10'><text x='0' y='0' w='100' "
            "h='10'>{OPERACIONES_ANUAL_DESCRIPCION.Descripcion}</text></detail>"
            "<reportFooter height='10'><text x='0' y='0' w='100' h='10'>{count} "
            "{sum:OPERACIONES_ANUAL_DESCRIPCION.importe_d} "
            "{max:OPERACIONES_ANUAL_DESCRIPCION.codigo_operacion}</text></reportFooter>"
            "<pageFooter height='10'><text x='0' y='0' w='100' h='10'>{page}/{pages}</text></pageFooter></report>"));
    ReportEngine r;
    prepare(r, path);
    ASSERT_EQ(r.run(), 0) << r.lastErrorString().toStdString();
    // 267 − 30 leaves 237 mm, enough for 23 rows of 10 mm. The 100 rows fill four pages of 23 and
    // a fifth page of 8.
    ASSERT_EQ(r.pageCount(), 5);
    QStringList rows;
    for (int p = 0; p < 5; ++p) {
        const QStringList texts = r.document().texts(p);
        SCOPED_TRACE(p);
        EXPECT_EQ(texts.value(1), QStringLiteral("Tipo"));
        EXPECT_EQ(texts.last(), QStringLiteral("%1/5").arg(p + 1));
        // The page heading shows the page's first row.
        EXPECT_EQ(texts.first(), QStringLiteral("first %1").arg(100 - p * 23));
        for (const QString &t : texts)
            if (t.startsWith(QStringLiteral("Tipo ")))
                rows << t;
    }
    ASSERT_EQ(rows.size(), 100);
    EXPECT_EQ(rows.first(), QStringLiteral("Tipo 100"));
    EXPECT_EQ(rows.last(), QStringLiteral("Tipo 1"));
    // The report footer ends the last page. It shows a count of 100, a sum of 1 + … + 100 = 5050
    // printed as "5.050,00", and a maximum code of 100.
    EXPECT_TRUE(r.document().texts(4).contains(QStringLiteral("100 5.050,00 100")));
}

TEST_F(ReportFixture, ReturnFormShowsEveryFormulaAndTheTotals)
{
    // A new engine is built for each flag, so no formula from the first run reaches the second.
    for (const bool sinMovimientos : {false, true}) {
        SCOPED_TRACE(sinMovimientos);
        ReportEngine r;
        prepare(r, shippedTemplate(QStringLiteral("djanu969.rpt")));
        ReturnFormValues v;
        v.load(r, sinMovimientos);
        ASSERT_EQ(r.run(), 0) << r.lastErrorString().toStdString();
        ASSERT_EQ(r.pageCount(), 1);
        const QStringList texts = r.document().texts(0);
        const QString all = texts.join(u'\n');
        // Each value only has to appear within some text on the page, because labels may share an
        // item with it.
        for (const QString &value : {v.apeynom, v.domfisc, v.mescierre, v.periodo, v.cuit, v.secuencia, v.codAct,
                                     v.verificador, v.barra, v.form, v.version})
            EXPECT_TRUE(all.contains(value)) << value.toStdString();
        // The barcode carries the value between the start and stop characters, and reads the same below.
        EXPECT_TRUE(texts.contains(v.barcode));
        EXPECT_TRUE(texts.contains(u'*' + v.barcode + u'*'));
        EXPECT_EQ(all.contains(QStringLiteral("*** SIN MOVIMIENTOS ***")), sinMovimientos);
        // Totals per operation type, each on its type's row.
        for (const char *total : {"1.234.567,89", "98.765,40", "12,00", "Importación de bienes", "Otras operaciones"})
            EXPECT_TRUE(texts.contains(QString::fromUtf8(total))) << total;
        // In text order, each total must come after its own type's description and before the next
        // type's, so it lands on its type's row.
        EXPECT_LT(texts.indexOf(QStringLiteral("Importación de bienes")),
                  texts.indexOf(QStringLiteral("1.234.567,89")));
        EXPECT_LT(texts.indexOf(QStringLiteral("1.234.567,89")),
                  texts.indexOf(QStringLiteral("Exportación de bienes")));
    }
}

TEST_F(ReportFixture, ReturnFormWithoutBarcodeValuesStillPrints)
{
    // Printing after a failed packing sends an empty "barra"; the form still prints.
    ReportEngine r;
    prepare(r, shippedTemplate(QStringLiteral("djanu969.rpt")));
    ReturnFormValues v;
    v.barra.clear();
    v.load(r, false);
    ASSERT_EQ(r.run(), 0) << r.lastErrorString().toStdString();
    // With barra empty, the label "Identificación del archivo" must not print anywhere in the
    // report.
    EXPECT_FALSE(allText(r).contains(QStringLiteral("Identificación del archivo")));
}

TEST_F(ReportFixture, ListsShowTheRowsOfTheirTables)
{
    // In each case the expected texts must appear somewhere in the report and the absent ones
    // nowhere.
    const struct {
        const char *file;
        const char *selection;
        const char *formula;
        std::vector<const char *> expected;
        std::vector<const char *> absent;
    } cases[] = {
        {"cuestion.rpt",
         "{cuestionario.CUIT}='20-12345678-9' and {cuestionario.PERIODO}=2008 and {cuestionario.mes}=6 and "
         "{cuestionario.SECUENCIA}=3 and {cuestionario.DJ}=1 and {cuestionario.TIPO_DJ}=1 and "
         "{cuestionario.irregular}=0",
         nullptr,
         {"20-12345678-9", "2008-06", "Rectificativa 3", "MENSUAL", "Artículo 8 Inciso a - (F.2664)",
          "1. Operó con títulos valores internacionales", "Efectuó operaciones internacionales por más de $5.000.000"},
         {"30-99999999-7", "2008-05"}},
        {"djsoart8.rpt",
         "",
         nullptr,
         {"Smith & O'Connor Trading Co.", "55000002206", "ESTADOS UNIDOS", "BRASIL", "Persona física",
          "Cantidad de sujetos del exterior: 3", "Vinculado", "Artículo 8 incisos b y c - (F.2665)"},
         {"55000002206.0"}},
        {"fimporta.rpt",
         "{importacion_desdehasta.codigo_import} = 1 and {importacion_desdehasta.IdFormato} = 11",
         "Formula = 'Mi formato de sujetos'",
         {"Mi formato de sujetos", "Sujetos del Exterior", "Punto", "CUIT del País", "Carácter del Sujeto",
          "Longitud del registro: 270 caracteres", "Campos: 6"},
         {"Coma"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        ReportEngine r;
        prepare(r, shippedTemplate(QString::fromLatin1(c.file)));
        // For djsoart8 the selection is empty, so all three TMP rows print.
        r.setSelectionFormula(QString::fromUtf8(c.selection));
        if (c.formula)
            r.setFormula(0, QString::fromUtf8(c.formula));
        ASSERT_EQ(r.run(), 0) << r.lastErrorString().toStdString();
        const QString all = allText(r);
        for (const char *text : c.expected)
            EXPECT_TRUE(all.contains(QString::fromUtf8(text))) << text;
        for (const char *text : c.absent)
            EXPECT_FALSE(all.contains(QString::fromUtf8(text))) << text;
    }
}

// ---------------------------------------------------------------- barcode

TEST(ReportBarcodeTest, EncodesCode39WithStartAndStopCharacters)
{
    const QString text = QStringLiteral("ABCDEF0123456789ABCDEF0123456789");
    ASSERT_EQ(text.size(), 32);
    const auto bars = code39Bars(text);
    // Every character, start and stop included, has five bars.
    ASSERT_EQ(bars.size(), size_t(5 * (32 + 2)));
    // Bars must come in order without overlapping, each with a positive width. The bounds checked
    // below keep all positions between 0 and 1, with margin left at both ends.
    double previousEnd = 0;
    for (const auto &[start, width] : bars) {
        EXPECT_GE(start, previousEnd);
        EXPECT_GT(width, 0);
        previousEnd = start + width;
    }
    EXPECT_LT(previousEnd, 1.0);
    EXPECT_GT(bars.front().first, 0.01);  // a quiet zone on each side
    EXPECT_LT(previousEnd, 0.99);

    // An empty text, an asterisk inside the text, letters outside ASCII and a tab all fall outside
    // what code39Bars accepts.
    for (const char *bad : {"", "AB*CD", "ÑANDÚ", "A\tB"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(code39Bars(QString::fromUtf8(bad)), BarcodeError);
    }
}

TEST_F(ReportFixture, BarcodeOfAValueOutsideCode39IsAnError)
{
    ReportEngine r;
    prepare(r, shippedTemplate(QStringLiteral("djanu969.rpt")));
    // The shipped form draws formula 8 as a barcode, so a value with Ñ fails the run with
    // ErrBarcode.
    r.setFormula(8, QStringLiteral("Codigobarra = '*2664-ÑÑ*'"));
    EXPECT_EQ(r.run(), ReportEngine::ErrBarcode);
}

TEST_F(ReportFixture, ReturnFormBarcodeDecodes)
{
    const QString zbarimg = QStandardPaths::findExecutable(QStringLiteral("zbarimg"));
    // The test is skipped when no barcode reader is installed.
    if (zbarimg.isEmpty())
        GTEST_SKIP() << "zbarimg is not installed";
    ReportEngine r;
    prepare(r, shippedTemplate(QStringLiteral("djanu969.rpt")));
    ReturnFormValues v;
    v.load(r, false);
    ASSERT_EQ(r.run(), 0) << r.lastErrorString().toStdString();
    // The page is rendered at two resolutions and read back. The reader must report the Code 39
    // value without its start and stop asterisks.
    for (int dpi : {150, 300}) {
        SCOPED_TRACE(dpi);
        const QString png = m_dir.filePath(QStringLiteral("form%1.png").arg(dpi));
        ASSERT_TRUE(renderToImage(r, 0, dpi).save(png));
        QProcess zbar;
        zbar.start(zbarimg, {QStringLiteral("--quiet"), png});
        // The reader gets up to 60 seconds before the test gives up on it.
        ASSERT_TRUE(zbar.waitForFinished(60000));
        const QString out = QString::fromLatin1(zbar.readAllStandardOutput());
        EXPECT_TRUE(out.contains(QStringLiteral("CODE-39:") + v.barcode)) << out.toStdString();
    }
}

// ---------------------------------------------------------------- output

TEST_F(ReportFixture, WritesPdfAndKeepsTheOldFileWhenWritingFails)
{
    ReportEngine r;
    prepare(r, shippedTemplate(QStringLiteral("djanu969.rpt")));
    ReturnFormValues().load(r, false);
    // The destination is File, so this run itself writes out.pdf; only its header is checked.
    ASSERT_EQ(r.run(), 0) << r.lastErrorString().toStdString();
    QFile pdf(m_dir.filePath(QStringLiteral("out.pdf")));
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    EXPECT_TRUE(pdf.read(5) == "%PDF-");
    pdf.close();

    // Writing into a folder that does not exist fails with ErrFile.
    EXPECT_FALSE(r.writePdf(m_dir.filePath(QStringLiteral("no/such/folder/out.pdf"))));
    EXPECT_EQ(r.lastErrorNumber(), ReportEngine::ErrFile);

    // After a run that failed there is nothing to save, and the file written before stays.
    const QFileInfo before(m_dir.filePath(QStringLiteral("out.pdf")));
    r.setFormula(8, QStringLiteral("Codigobarra = '*ÑÑ*'"));
    // The barcode error leaves no document, so writePdf refuses and out.pdf keeps the size it had.
    ASSERT_EQ(r.run(), ReportEngine::ErrBarcode);
    EXPECT_FALSE(r.writePdf(m_dir.filePath(QStringLiteral("out.pdf"))));
    EXPECT_EQ(QFileInfo(m_dir.filePath(QStringLiteral("out.pdf"))).size(), before.size());
    // The valid formulas are loaded again and the run repeated, so the samples below start from a
    // good document.
    ReturnFormValues().load(r, false);
    ASSERT_EQ(r.run(), 0) << r.lastErrorString().toStdString();

    // Samples of the four templates for a person to look at (QVRS_REPORT_SAMPLES=folder).
    const QString samples = qEnvironmentVariable("QVRS_REPORT_SAMPLES");
    if (samples.isEmpty())
        return;
    QDir().mkpath(samples);
    EXPECT_TRUE(r.writePdf(samples + QStringLiteral("/djanu969.pdf")));
    {
        // The longest values the form can receive, and a return without movements.
        ReportEngine e;
        prepare(e, shippedTemplate(QStringLiteral("djanu969.rpt")));
        ReturnFormValues v;
        // These long texts show how the form handles its longest name and address.
        v.apeynom =
            QStringLiteral("COMPAÑÍA INTERNACIONAL DE TRANSPORTES FLUVIALES Y MARÍTIMOS DEL LITORAL ARGENTINO S.A.");
        v.domfisc = QStringLiteral(
            "Domicilio Fiscal: Calle: AVENIDA DEL LIBERTADOR GENERAL SAN MARTÍN Nº: 12345 Sector: B Torre: 2 "
            "Piso: 14 Dto/of/loc: 1402 Manzana: 7 Localidad: VICENTE LÓPEZ Provincia: BUENOS AIRES C.postal: B1638BEA");
        v.load(e, true);
        // Setting the print file after prepare replaces out.pdf as the target.
        e.setPrintFileName(samples + QStringLiteral("/djanu969-sinmov.pdf"));
        EXPECT_EQ(e.run(), 0) << e.lastErrorString().toStdString();
    }
    const struct {
        const char *file;
        const char *selection;
        const char *formula;
    } lists[] = {{"cuestion.rpt", "{cuestionario.CUIT}='20-12345678-9' and {cuestionario.mes}=5", nullptr},
                 {"djsoart8.rpt", "", nullptr},
                 {"fimporta.rpt",
                  "{importacion_desdehasta.codigo_import} = 1 and {importacion_desdehasta.IdFormato} = 1",
                  "Formula = 'Sujetos del Exterior - Formato Estándar'"}};
    for (const auto &l : lists) {
        ReportEngine e;
        prepare(e, shippedTemplate(QString::fromLatin1(l.file)));
        e.setSelectionFormula(QString::fromUtf8(l.selection));
        if (l.formula)
            e.setFormula(0, QString::fromUtf8(l.formula));
        // Each list's sample is named after its template, with .rpt replaced by .pdf.
        e.setPrintFileName(samples + u'/'
                           + QString::fromLatin1(l.file).replace(QStringLiteral(".rpt"), QStringLiteral(".pdf")));
        EXPECT_EQ(e.run(), 0) << e.lastErrorString().toStdString();
    }
    // A list that runs over pages.
    {
        auto db = Database::open(m_dir.filePath(QStringLiteral("QVRS.mdb")), connectText());
        // Thirty more subjects are added to the three already there. The names are zero-padded to
        // two digits, from 01 to 30, so the list runs over pages.
        for (int i = 1; i <= 30; ++i)
            db->execute(
                QStringLiteral(
                    "INSERT INTO TMP VALUES ('20-12345678-9', '2008', '5', '0', '2', '1', '0', '55000002206',"
                    " ?, ?, 'ESTADOS UNIDOS', 'Main Street 1; Boston', 'Persona jurídica', '212', '1', '1')"),
                {QStringLiteral("NIF-%1").arg(i), QStringLiteral("Sujeto número %1").arg(i, 2, 10, QChar(u'0'))});
        // The connection is closed before the engine reads the file.
        db.reset();
        ReportEngine e;
        prepare(e, shippedTemplate(QStringLiteral("djsoart8.rpt")));
        e.setPrintFileName(samples + QStringLiteral("/djsoart8-long.pdf"));
        EXPECT_EQ(e.run(), 0) << e.lastErrorString().toStdString();
    }
}
