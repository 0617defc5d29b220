// The generation without windows: the records as the rules write them, the
// completeness check, the verification number and the file name of a run,
// the steps its messages name, packing and copying to the user's folder, and
// failures half-way that leave nothing behind.
#include "platform/FileIo.h"
#include "platform/Messages.h"
#include "presentation/Generation.h"
#include "presentation/OutputPipeline.h"
#include "presentation/Packing.h"
#include "presentation/Verifier.h"
#include "store/Session.h"
#include "store/Tables.h"

#include "../logic/test_register_fixture.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cerrno>

using namespace qvrs;

namespace {

// Taxpayer number of the declarations in these tests; the archive names checked below begin with
// the same eleven digits without the dashes, followed by an underscore.
const QString kCuit = QStringLiteral("20-12345678-6");

// Parses a decimal text into Money. A text that does not parse is reported as a non-fatal failure
// naming the text, and the test goes on with whatever `m` then holds.
Money money(const char *text)
{
    Money m;
    EXPECT_TRUE(Money::parse(QString::fromLatin1(text), &m)) << text;
    return m;
}

// Gives an empty byte array when the file cannot be opened, so a missing file compares like an
// empty one.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Every file under a folder, hidden ones included.
QStringList filesUnder(const QString &folder)
{
    QStringList out;
    // Hidden files are included so dot-named scratch files are not missed by the leftover checks.
    // Folders themselves are never listed, so an empty folder left behind is checked separately
    // with `entryList`.
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext())
        out << it.next();
    return out;
}

// A complete declaration of form 2664 with `subjects` subjects, each with its
// linkage and `operations` operations.
class GenerationFixture : public ::testing::Test {
protected:
    // `tmp` is a member and is constructed before SetUp runs, so it lives under the real temporary
    // folder while every later temporary path points inside it.
    void SetUp() override
    {
        key = test::key(2008, 5, 0, 1);
        // The runs' folders go to a temporary folder of this test alone.
        savedTmp = qgetenv("TMPDIR");
        // QDir::tempPath() follows TMPDIR on Unix, which the leftover check in
        // AFailureHalfWayLeavesNothingBehind confirms before scanning `tmp` for files of failed
        // runs.
        qputenv("TMPDIR", QFile::encodeName(tmp.path()));
    }
    void TearDown() override
    {
        // Disarms any injected file failure even when a test stopped at a failed ASSERT inside its
        // loop, so the next test starts with real file operations.
        fileio::clearInjectedFailures();
        qputenv("TMPDIR", savedTmp);
    }

    // Inserts the declaration row for the current `key`. The default time is the one the
    // verification number expected in TwoGenerationsOfAnUnchangedReturnGiveTheSameNumberAndArchive
    // is computed from.
    void declaration(bool sinMovim = false, QTime hora = QTime(9, 47, 30))
    {
        DeclarationRecord d;
        d.key = key;
        d.mesCierre = 12;
        d.actividad = 511100;
        d.hora = hora;
        d.sinMovim = sinMovim;
        DeclarationsTable(store.own()).insert(d);
    }
    void questionnaire()
    {
        QuestionnaireRecord q;
        q.key = key;
        for (auto &a : q.answers)
            a = false;
        QuestionnaireTable(store.own()).insert(q);
    }
    // Every text of the row is derived from `cod`, so rows of different subjects differ. A subject
    // that is not independent needs a linkage before the declaration counts as complete.
    void subject(qint32 cod, bool independiente = false)
    {
        SubjectRecord s;
        s.key = key;
        s.codSociedad = cod;
        s.cuitExt = 55000002126.0;
        s.identificacion = QStringLiteral("ID-%1").arg(cod);
        s.denominacion = QStringLiteral("SOCIEDAD %1").arg(cod);
        s.nacionalidad = 212;
        s.domicilio = QStringLiteral("CALLE %1").arg(cod);
        s.caracterSujetoExterior = 1;
        s.domicilioPais = 212;
        s.independiente = independiente;
        SubjectsTable(store.own()).insert(s);
    }
    void linkage(qint32 cod)
    {
        LinkageRecord l;
        l.key = key;
        l.codSociedad = cod;
        l.codVinculacion = 1;
        l.forma = 0;
        l.participacion = 50;
        LinkagesTable(store.own()).insert(l);
    }
    // The caller picks `id`. The tests that need several operations build it as subject times 1000
    // plus the operation's index, which keeps ids distinct while there are fewer than 1000
    // operations per subject.
    void operation(qint32 cod, qint32 id, qint16 code, Money amount)
    {
        OperationRecord o;
        o.key = key;
        o.codSociedad = cod;
        o.id = id;
        o.codOperacion = code;
        o.sujetoEmisor = QStringLiteral("EMISOR");
        o.sujetoReceptor = QStringLiteral("RECEPTOR");
        o.denominacion = QStringLiteral("DENOMINACION");
        o.domicilio = QStringLiteral("DOMICILIO");
        o.pais = QStringLiteral("55000002126");
        o.fecha = QDate(2008, 5, 10);
        o.montoFobTotal = amount;
        OperationsTable(store.own()).insert(o);
    }
    // With the defaults there are 2 subjects with 2 operations each, all of 10.5, so the stored
    // total is 4 × 10.5 = 42. That is the total the expected verification number uses.
    void complete(int subjects = 2, int operations = 2)
    {
        // All inserts are committed together by the single commit at the end.
        Transaction tx(store.own());
        declaration();
        questionnaire();
        for (int s = 1; s <= subjects; ++s) {
            subject(s);
            linkage(s);
            for (int i = 1; i <= operations; ++i)
                operation(s, s * 1000 + i, qint16(i % 2 + 1), money("10.5"));
        }
        tx.commit();
    }

    QTemporaryDir tmp;
    QByteArray savedTmp;
    test::DeclarationStore store;
    DeclarationKey key;
    // The tests read back from it the messages the code under test showed, and queue in it the
    // answers to its questions.
    MessageSink sink;
};

}  // namespace

// ---------------------------------------------------------------- records

TEST(Records, WriteWhatTheRulesWrite)
{
    // Each record's fields against the rule that defines them.
    OperationRecord o;
    // The values sit at the edges of the rules. An 85-character issuer is cut to 80. An empty text
    // becomes blanks. Amounts are rounded to the field: 0.005 becomes 1 at two decimals, and
    // 9999999999999.994 becomes fifteen nines. The CUIT text is cut to 11 characters. A missing
    // amount becomes zeros, and an invalid date becomes eight zeros.
    o.codSociedad = 12;
    o.codOperacion = 3;
    o.sujetoEmisor = QString(85, u'E');
    o.sujetoReceptor = QStringLiteral("Ñandú €");
    o.domicilio = QString();
    o.pais = QStringLiteral("212");
    o.fecha = QDate(2008, 2, 29);
    o.permisoDespacho = QStringLiteral("08001IC04000123A");
    o.partidaArancelaria = QStringLiteral("8471");
    o.paisOrigenDestino = QStringLiteral("1");
    o.paisProcedencia = QStringLiteral("");
    o.unidad = QStringLiteral("07");
    o.cantUnidades = money("0.005");
    o.fobUnitario = 2.675;
    o.montoFobTotal = money("9999999999999.994");
    o.cuitAce = QStringLiteral("30-71234567-1");
    o.valorAporte = std::nullopt;
    o.fechaAporte = QDate();
    const RecordLine r = registroOperacion(o);
    ASSERT_TRUE(r.ok()) << r.errorMessage(960).toStdString();
    const QString expected =
        QStringLiteral("06") + CampoNumerico(QVariant(12), 6, 0).text + CampoNumerico(QVariant(3), 2, 0).text
        + QString(80, u'E') + CampoTexto(QStringLiteral("Ñandú €"), 80).text + CampoTexto(QString(), 80).text
        + CampoTexto(QStringLiteral("212"), 11).text + QStringLiteral("20080229")
        + CampoTexto(QStringLiteral("08001IC04000123A"), 16).text + CampoTexto(QStringLiteral("8471"), 20).text
        + CampoTexto(QStringLiteral("1"), 11).text + QString(11, u' ') + QStringLiteral("07")
        + QStringLiteral("000000000000001") + QStringLiteral("000000002675000") + QStringLiteral("999999999999999")
        + QStringLiteral("30-71234567") + QString(15, u'0') + QStringLiteral("00000000");
    EXPECT_EQ(r.text(), expected);
    // Width sum: 2+6+2+80+80+80+11+8+16+20+11+11+2+15+15+15+11+15+8 = 408. The quantity field
    // starts at offset 329, which FastFieldsAgreeWithTheRules relies on.
    EXPECT_EQ(r.text().size(), 408);

    // A Null text is not the empty text: only the amounts and dates have defaults.
    OperationRecord nullText = o;
    nullText.domicilio = std::nullopt;
    EXPECT_EQ(registroOperacion(nullText).errorMessage(960),
              QStringLiteral("Se produjo el Error: 94 - Uso no válido de Null - Linea 960"));

    // The sum of the widths is 2+6+11+3+50+50+50+3+2 = 177, so `identificacion` starts at offset
    // 22. The nationality 7 is left-aligned in its three characters.
    SubjectRecord s;
    s.codSociedad = 999999;
    s.cuitExt = 30500000001.0;
    s.nacionalidad = 7;
    s.identificacion = QStringLiteral("x");
    s.denominacion = QStringLiteral("y");
    s.domicilio = QStringLiteral("z");
    s.caracterSujetoExterior = 0;
    s.domicilioPais = 327;
    s.paraisosFiscales = std::nullopt;
    const RecordLine sr = registroSociedad(s);
    ASSERT_TRUE(sr.ok());
    EXPECT_EQ(sr.text(), QStringLiteral("0299999930500000001") + QStringLiteral("7  ") + QStringLiteral("x")
                             + QString(49, u' ') + u'y' + QString(49, u' ') + u'z' + QString(49, u' ')
                             + QStringLiteral("\x33\x32\x37") + QStringLiteral("00"));
    EXPECT_EQ(sr.text().size(), 177);
    // The country code's field holds three digits, so -1 is refused as negative and 1234 as too
    // wide. The message shows the value with a dot as thousands separator.
    s.domicilioPais = qint16(-1);
    EXPECT_EQ(registroSociedad(s).errorMessage(170),
              QStringLiteral("Se produjo el Error: 3349 - Registro 02, campo domicilio_pais, valor -1: es negativo - "
                             "Linea 170"));
    s.domicilioPais = 1234;
    EXPECT_EQ(registroSociedad(s).errorMessage(170),
              QStringLiteral("Se produjo el Error: 3349 - Registro 02, campo domicilio_pais, valor 1.234: no cabe en "
                             "el campo - Linea 170"));
}

// Each record builder is compared field by field with the general CampoNumerico/CampoTexto rule at
// that field's offset. On a refusal, the refused value or the problem must match.
TEST(Records, FastFieldsAgreeWithTheRules)
{
    // The generator assembles common values in place; every outcome must be
    // the rule's, refusals and their values included.
    const char *amounts[] = {"0",
                             "0.0001",
                             "0.0049",
                             "0.005",
                             "0.0051",
                             "1.995",
                             "99.995",
                             "-0.001",
                             "-0.005",
                             "-1",
                             "12.5",
                             "9999999999999.99",
                             "9999999999999.995",
                             "10000000000000",
                             "99999999999999.9999"};
    for (const char *a : amounts) {
        SCOPED_TRACE(a);
        OperationRecord o;
        o.codSociedad = 1;
        o.codOperacion = 1;
        // Every other text is fixed and valid, so only the quantity can decide whether the record
        // is refused.
        o.sujetoEmisor = o.sujetoReceptor = o.domicilio = o.pais = QStringLiteral("x");
        o.permisoDespacho = o.partidaArancelaria = o.paisOrigenDestino = o.paisProcedencia = o.unidad = o.cuitAce =
            QStringLiteral("");
        o.fecha = QDate(2008, 1, 1);
        o.cantUnidades = money(a);
        const RecordLine r = registroOperacion(o);
        // WhenNull::Zero mirrors the record's default of zeros for a missing amount.
        const FieldText rule = CampoNumerico(QVariant::fromValue(money(a)), 15, 2, WhenNull::Zero);
        EXPECT_EQ(r.ok(), rule.ok());
        if (rule.ok()) {
            EXPECT_EQ(r.text().mid(329, 15), rule.text);
        } else {
            EXPECT_EQ(r.failure().value, rule.value);
        }
    }
    // The reals include values below the last kept decimal, negative zero, a negative value and
    // one far too wide for six characters.
    const double reals[] = {0, 1, 100, 33.333, 2.675, 0.0000005, 1e-7, 123456789.123456, 1e9, -0.0, -1, 1e300};
    for (double d : reals) {
        SCOPED_TRACE(d);
        LinkageRecord l;
        l.codSociedad = 1;
        l.codVinculacion = 1;
        l.forma = 1;
        l.participacion = d;
        const RecordLine r = registroVinculo(l);
        const FieldText rule = CampoNumerico(QVariant(d), 6, 2);
        EXPECT_EQ(r.ok(), rule.ok());
        if (rule.ok()) {
            EXPECT_EQ(r.text().mid(10, 6), rule.text);
        } else {
            // For reals the refusal is compared by problem, not by value.
            EXPECT_EQ(r.failure().problem, rule.problem);
        }
    }
    // The texts mix Latin-1 letters with characters outside Latin-1, control characters and DEL.
    // The 61-character case puts its Omega past the 50-character cut.
    const QString texts[] = {QStringLiteral("plain"),     QStringLiteral("ñandú"),    QStringLiteral("€–“”"),
                             QStringLiteral("tab\there"), QStringLiteral("Ω"),        QString(60, u'a') + u'Ω',
                             QStringLiteral("\u0080"),    QStringLiteral("del\u007f")};
    for (const QString &t : texts) {
        SCOPED_TRACE(t.toStdString());
        SubjectRecord s;
        s.codSociedad = 1;
        s.cuitExt = 1;
        s.nacionalidad = 1;
        s.identificacion = t;
        s.denominacion = s.domicilio = QStringLiteral("d");
        s.caracterSujetoExterior = 1;
        s.domicilioPais = 1;
        const RecordLine r = registroSociedad(s);
        const FieldText rule = CampoTexto(QVariant(t), 50);
        EXPECT_EQ(r.ok(), rule.ok());
        if (rule.ok()) {
            EXPECT_EQ(r.text().mid(22, 50), rule.text);
        } else {
            EXPECT_EQ(r.failure().value, rule.value);
        }
    }
}

// The row's own key (1999) differs from the session key `k` (2008). The record must follow `k` for
// the key and the row for the closing month, activity and no-movement flag.
TEST(Records, HeaderTakesTheKeyFromTheSessionAndTheRestFromItsRow)
{
    DeclarationRecord row;
    row.key = test::key(1999, 1, 9, 3, 1);
    row.mesCierre = 1;
    row.actividad = 7;
    row.sinMovim = std::nullopt;
    const DeclarationKey k = test::key(2008, 12, 9, 3, 1);
    // A missing no-movement flag is not an error here, unlike the missing activity below.
    const RecordLine r = registroCabecera(row, k, money("0.004"), money("1.005"));
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.text(),
              QStringLiteral("01201234567862666001001038652008123190110000000000000000000000000000101000007"));
    EXPECT_EQ(r.text().size(), 77);
    DeclarationKey badKind = k;
    // A kind outside those the header can represent is refused as not representable.
    badKind.dj = 4;
    EXPECT_EQ(registroCabecera(row, badKind, Money(), Money()).errorMessage(140),
              QStringLiteral("Se produjo el Error: 3349 - Registro 01, campo DJ, valor 4: no es representable - Linea "
                             "140"));
    row.actividad = std::nullopt;
    EXPECT_EQ(registroCabecera(row, k, Money(), Money()).errorMessage(140),
              QStringLiteral("Se produjo el Error: 94 - Uso no válido de Null - Linea 140"));
}

// ---------------------------------------------------------------- completeness

TEST_F(GenerationFixture, CompletenessCheck)
{
    // Captures `key` by reference, so each reassignment below checks another declaration in the
    // same store. Rows of the earlier keys stay where they are.
    auto check = [&] { return verificarDeclaracion(store.own(), key).result; };
    // Nothing at all: incomplete.
    EXPECT_EQ(check(), Completeness::Incomplete);
    declaration();
    EXPECT_EQ(check(), Completeness::Incomplete);
    subject(1);
    operation(1, 1, 1, money("1"));
    EXPECT_EQ(check(), Completeness::Incomplete);  // no questionnaire
    questionnaire();
    EXPECT_EQ(check(), Completeness::Incomplete);  // no linkage for a subject that is not independent
    linkage(1);
    EXPECT_EQ(check(), Completeness::Complete);
    subject(2, /*independiente=*/true);
    // Independence exempts subject 2 from linkage but not from operations.
    EXPECT_EQ(check(), Completeness::Incomplete);  // a subject without operations
    operation(2, 2, 3, money("2"));
    EXPECT_EQ(check(), Completeness::Complete);  // an independent subject needs no linkage
    subject(3);
    operation(3, 3, 3, money("2"));
    // Subject 3 has an operation but is not independent and has no linkage.
    EXPECT_EQ(check(), Completeness::Incomplete);

    // Form 2666 never requires forms of linkage.
    key = test::key(2008, 5, 0, 3);
    declaration();
    questionnaire();
    subject(1);
    operation(1, 1, 9, money("1"));
    EXPECT_EQ(check(), Completeness::Complete);

    // "Sin Movimientos" passes with nothing else, and says so.
    key = test::key(2008, 6, 0, 1);
    declaration(/*sinMovim=*/true);
    const CompletenessCheck sinMov = verificarDeclaracion(store.own(), key);
    EXPECT_EQ(sinMov.result, Completeness::Complete);
    EXPECT_TRUE(sinMov.sinMovimientos);

    // A database error is told apart from an incomplete declaration.
    store.own().execute(QStringLiteral("drop table FORMAS_VINCULACION"));
    key = test::key(2008, 5, 0, 1);
    const CompletenessCheck failed = verificarDeclaracion(store.own(), key);
    EXPECT_EQ(failed.result, Completeness::CheckFailed);
    EXPECT_NE(failed.errorNumber, 0);
}

TEST_F(GenerationFixture, SessionCheckSetsSinMovimientosAndReportsErrors)
{
    // ValidarDatosDeclaracion works on the shared session, so the session is pointed at the
    // fixture's key first.
    Session &s = session();
    s.periodo = key.periodo;
    s.mes = key.mes;
    s.secuencia = key.secuencia;
    s.dj = key.dj;
    s.irregular = key.irregular;
    declaration(/*sinMovim=*/true);
    s.sinMovimientos = false;
    // The flag is read from the stored row, overwriting the false set just before.
    EXPECT_TRUE(ValidarDatosDeclaracion());
    EXPECT_TRUE(s.sinMovimientos);

    // A declaration that does not exist fails quietly and clears the flag.
    s.mes = 7;  // a declaration that does not exist
    EXPECT_FALSE(ValidarDatosDeclaracion());
    EXPECT_FALSE(s.sinMovimientos);
    EXPECT_TRUE(sink.shown.empty());

    store.own().execute(QStringLiteral("drop table SOCIEDADES_EXTRANJERAS"));
    // A check that fails on the database shows its error as information and then lets the caller
    // go on.
    EXPECT_TRUE(ValidarDatosDeclaracion());  // reported, then taken as complete
    ASSERT_EQ(sink.shown.size(), 1u);
    EXPECT_TRUE(sink.shown[0].text.startsWith(QStringLiteral("Se ha producido el Error N°: ")));
    EXPECT_EQ(sink.shown[0].kind, MessageKind::Informacion);
}

// ---------------------------------------------------------------- one run

TEST_F(GenerationFixture, TwoGenerationsOfAnUnchangedReturnGiveTheSameNumberAndArchive)
{
    complete();
    QTemporaryDir out;
    QString names[2], numbers[2];
    QByteArray archives[2];
    // Each round uses a fresh pipeline and run over unchanged data. The archive is read from
    // DirTemp() joined directly to the packed name, so DirTemp() ends in a separator.
    for (int i = 0; i < 2; ++i) {
        ClsFileDisk pipeline;
        GenerationRun run(store.own(), key, pipeline);
        ASSERT_TRUE(run.GenerarDiskette());
        numbers[i] = run.nroVerificador();
        const QString packed = run.Empaquetar();
        ASSERT_FALSE(packed.isEmpty());
        names[i] = packed;
        archives[i] = readFile(pipeline.DirTemp() + packed);
        EXPECT_EQ(run.nombreArchivo(), numbers[i] + QStringLiteral("F2664.dat"));
    }
    EXPECT_EQ(numbers[0], numbers[1]);
    EXPECT_EQ(names[0], names[1]);
    EXPECT_EQ(archives[0], archives[1]);
    // The number is the verifier's for the stored time and total, and starts with H's fourth character.
    const FieldText expected = CalcularNroVerificador(kCuit, 2008, 0, money("42"), QTime(9, 47, 30));
    EXPECT_EQ(numbers[0], expected.text);
    EXPECT_EQ(numbers[0][0], u'7');
    EXPECT_TRUE(names[0].startsWith(QStringLiteral("20123456786_")));

    // A change of the total changes the number (and the content, so the archive's name).
    operation(1, 999, 5, money("0.01"));
    ClsFileDisk pipeline;
    GenerationRun run(store.own(), key, pipeline);
    ASSERT_TRUE(run.GenerarDiskette());
    EXPECT_NE(run.nroVerificador(), numbers[0]);
    EXPECT_NE(run.Empaquetar(), names[0]);
}

TEST_F(GenerationFixture, UnpackingTheArchiveGivesTheDatBack)
{
    // The checks below need the external `unzip` program and stop when it cannot be found.
    const QString unzip = QStandardPaths::findExecutable(QStringLiteral("unzip"));
    ASSERT_FALSE(unzip.isEmpty()) << "unzip is installed by tools/setup.sh";
    complete(3, 4);
    ClsFileDisk pipeline;
    GenerationRun run(store.own(), key, pipeline);
    ASSERT_TRUE(run.GenerarDiskette());
    QTemporaryDir out;
    // Generar returns a positive value on success and 0 on failure, as
    // GenerarAsksBeforeReplacingAndNeedsAFolder also shows. copiedPath() is where the archive
    // landed in the folder.
    ASSERT_GT(run.Generar(out.path()), 0);
    const QString archive = run.copiedPath();
    ASSERT_TRUE(QFile::exists(archive));
    EXPECT_TRUE(sink.contains(QStringLiteral("El proceso finalizó correctamente.")));
    QProcess p;
    // `-Z1` lists only the members' names, so the output must be exactly one name: the run's file
    // name.
    p.start(unzip, {QStringLiteral("-Z1"), archive});
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(QString::fromLatin1(p.readAllStandardOutput()).trimmed(), run.nombreArchivo());
    // `-p` writes the member's bytes to standard output, so `dat` is the text exactly as packed.
    p.start(unzip, {QStringLiteral("-p"), archive, run.nombreArchivo()});
    ASSERT_TRUE(p.waitForFinished(30000));
    const QByteArray dat = p.readAllStandardOutput();
    EXPECT_EQ(p.exitCode(), 0);
    EXPECT_TRUE(dat.startsWith("HEAD10 01 01 000021\n01201234567862664"));
    EXPECT_EQ(dat.count('\n'), 21);
    // The name carries the first 32 hex digits of the SHA-256 of exactly these bytes.
    EXPECT_EQ(QFileInfo(archive).fileName(),
              packedFileName(QStringLiteral("20123456786"), QCryptographicHash::hash(dat, QCryptographicHash::Sha256)));
    // Generating writes the scratch files away; the text stays for the next command.
    EXPECT_FALSE(QFile::exists(pipeline.ArchivoTemp2()));
    // The first file of ColecTemp1 must survive Generar so a later command can reuse the text.
    EXPECT_TRUE(QFile::exists(pipeline.ColecTemp1().value(0)));
}

TEST_F(GenerationFixture, GenerarAsksBeforeReplacingAndNeedsAFolder)
{
    complete();
    ClsFileDisk pipeline;
    GenerationRun run(store.own(), key, pipeline);
    ASSERT_TRUE(run.GenerarDiskette());
    // An empty destination fails before anything is copied and shows one message only.
    EXPECT_EQ(run.Generar(QString()), 0);
    EXPECT_EQ(sink.texts_shown(), QStringList{QStringLiteral("No se ha especificado correctamente el destino")});

    QTemporaryDir out;
    // A trailing separator on the folder is accepted, and the copy lands at the same path as
    // without it.
    ASSERT_GT(run.Generar(out.path() + u'/'), 0);
    const QString target = run.copiedPath();
    QFile f(target);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("mine");
    f.close();
    sink.clear();
    // Declining the question keeps the user's file untouched and makes Generar return 0. The
    // question defaults to No.
    sink.queueAnswer(false);
    EXPECT_EQ(run.Generar(out.path()), 0);
    EXPECT_EQ(readFile(target), QByteArray("mine"));
    ASSERT_EQ(sink.shown.size(), 1u);
    EXPECT_EQ(sink.shown[0].text, QStringLiteral("El archivo ya existe en la unidad destino. Desea reemplazarlo?"));
    EXPECT_TRUE(sink.shown[0].defaultNo);

    sink.clear();
    // Accepting replaces the file and ends with the success message.
    sink.queueAnswer(true);
    EXPECT_GT(run.Generar(out.path()), 0);
    EXPECT_NE(readFile(target), QByteArray("mine"));
    EXPECT_EQ(sink.texts_shown().last(), QStringLiteral("El proceso finalizó correctamente."));
}

TEST_F(GenerationFixture, MessagesNameTheStepThatWasRunning)
{
    // The store is never restored, so drops accumulate. Each case runs with all earlier tables
    // missing too, and the order ensures the newly dropped table is the first one the generation
    // reaches.
    complete();
    // Each table taken away stops the generation earlier than the one before.
    struct Case {
        const char *drop;
        int step;
    } cases[] = {{"CUESTIONARIO", 860},
                 {"FORMAS_VINCULACION", 280},
                 {"SOCIEDADES_EXTRANJERAS", 170},
                 {"DDJJ", 10}};  // the verification number reads it before anything is written
    for (const Case &c : cases) {
        SCOPED_TRACE(c.drop);
        store.own().execute(QStringLiteral("drop table \"%1\"").arg(QLatin1String(c.drop)));
        sink.clear();
        ClsFileDisk pipeline;
        GenerationRun run(store.own(), key, pipeline);
        EXPECT_FALSE(run.GenerarDiskette());
        ASSERT_EQ(sink.shown.size(), 1u);
        EXPECT_TRUE(sink.shown[0].text.startsWith(QStringLiteral("Se produjo el Error: ")));
        EXPECT_TRUE(sink.shown[0].text.endsWith(QStringLiteral(" - Linea %1").arg(c.step)))
            << sink.shown[0].text.toStdString();
        // A run that fails leaves the pipeline without a temporary folder.
        EXPECT_TRUE(pipeline.DirTemp().isEmpty());
    }
}

TEST_F(GenerationFixture, ADeclarationWithoutItsRowStopsAtRecord01)
{
    // Nothing has been inserted, so the header record finds no declaration row and fails with
    // error 3021. No output file and no other file under `tmp` may exist afterwards.
    PresentationResult r = escribirArchivoPresentacion(store.own(), key, tmp.filePath(QStringLiteral("x.dat")));
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.step, GenerationStep::Cabecera);
    EXPECT_EQ(r.message, QStringLiteral("Se produjo el Error: 3021 - No hay ningún registro activo. - Linea 140"));
    EXPECT_FALSE(QFile::exists(tmp.filePath(QStringLiteral("x.dat"))));
    EXPECT_TRUE(filesUnder(tmp.path()).isEmpty());

    // The same declaration once complete: the count the progress display uses is the file's.
    complete(3, 5);
    r = escribirArchivoPresentacion(store.own(), key, tmp.filePath(QStringLiteral("x.dat")));
    ASSERT_TRUE(r.ok) << r.message.toStdString();
    // The file has one line more than contarRegistros counts and one newline fewer than its lines,
    // so its last line has no newline after it.
    EXPECT_EQ(contarRegistros(store.own(), key) + 1, r.lines);
    EXPECT_EQ(readFile(tmp.filePath(QStringLiteral("x.dat"))).count('\n') + 1, r.lines);
}

TEST_F(GenerationFixture, AFailureHalfWayLeavesNothingBehind)
{
    // 2 subjects with 400 operations each.
    complete(2, 400);  // about 330 KB of text: the writer flushes several times
    struct Case {
        fileio::Op op;
        int nth;
        int error;
        const char *message;
    } cases[] = {
        {fileio::Op::Write, 3, ENOSPC, "Se produjo el Error: 61 - Disco lleno - Linea 975"},
        {fileio::Op::Write, 1, EIO, "Se produjo el Error: 57 - Error de E/S de dispositivo - Linea 975"},
        {fileio::Op::Rename, 1, EACCES, "Se produjo el Error: 70 - Permiso denegado - Linea 1500"},
        {fileio::Op::Create, 1, EROFS, nullptr},  // the run's own files cannot be made
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.op));
        sink.clear();
        ClsFileDisk pipeline;
        GenerationRun run(store.own(), key, pipeline);
        fileio::injectFailure(c.op, c.nth, c.error);
        EXPECT_FALSE(run.GenerarDiskette());
        // Disarmed right away, so cleanup and the next case run on real file operations.
        fileio::clearInjectedFailures();
        ASSERT_EQ(sink.shown.size(), 1u);
        if (c.message) {
            EXPECT_EQ(sink.shown[0].text, QString::fromUtf8(c.message));
        }
        EXPECT_FALSE(pipeline.Exito());
        EXPECT_TRUE(pipeline.DirTemp().isEmpty());
        // After a failure the pipeline reports no success, no folder and zero records for type 1.
        EXPECT_EQ(pipeline.DarCantRegistros(1), 0);
    }
    // Nothing of those runs is left in the temporary folder.
    EXPECT_EQ(QDir::tempPath(), tmp.path());
    EXPECT_TRUE(filesUnder(tmp.path()).isEmpty()) << filesUnder(tmp.path()).join(u' ').toStdString();
    EXPECT_TRUE(QDir(tmp.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());

    // A copy that fails half-way leaves no part of the archive in the folder.
    ClsFileDisk pipeline;
    GenerationRun run(store.own(), key, pipeline);
    ASSERT_TRUE(run.GenerarDiskette());
    QTemporaryDir out;
    sink.clear();
    // Packing is done first so that the failure armed next can only hit the copy's sync.
    const QString packedBefore = run.Empaquetar();
    ASSERT_FALSE(packedBefore.isEmpty());
    fileio::injectFailure(fileio::Op::Sync, 1, ENOSPC);
    // A full destination disk shows its own message, leaves no partial archive in the folder and
    // skips the success message.
    EXPECT_EQ(run.Generar(out.path()), 0);
    fileio::clearInjectedFailures();
    EXPECT_TRUE(filesUnder(out.path()).isEmpty()) << filesUnder(out.path()).join(u' ').toStdString();
    EXPECT_TRUE(sink.contains(QStringLiteral("No hay suficiente espacio disponible en la unidad destino.")));
    EXPECT_FALSE(sink.contains(QStringLiteral("El proceso finalizó correctamente.")));
    // The text is still there for another try.
    EXPECT_GT(run.Generar(out.path()), 0);
}

TEST_F(GenerationFixture, PackingFailureIsToldTwiceAndNothingIsCopied)
{
    complete();
    ClsFileDisk pipeline;
    // Replaces the packer with one that always fails and gives back no name.
    pipeline.setPacker([](const QString &, QString *out) {
        out->clear();
        return qint16(PakWinWriteFailed);
    });
    GenerationRun run(store.own(), key, pipeline);
    ASSERT_TRUE(run.GenerarDiskette());
    QTemporaryDir out;
    // The packing error and the general generation error are shown in that order, and nothing
    // reaches the destination.
    EXPECT_EQ(run.Generar(out.path()), 0);
    EXPECT_EQ(sink.texts_shown(), (QStringList{QStringLiteral("Se produjo un error durante la generación. (PakWin)"),
                                               QStringLiteral("Se ha producido un error al generar!")}));
    EXPECT_TRUE(filesUnder(out.path()).isEmpty());
    // The form then prints without the packed file's name.
    EXPECT_TRUE(run.EmpaquetarParaFormulario().isEmpty());
    EXPECT_EQ(textoBarraDe(QString()), QString());
}

TEST(GenerationNames, FormNamesAndBarcodeText)
{
    // Kinds 1 to 3 map to the three forms, and any other kind gives an empty name.
    EXPECT_EQ(nombreFormulario(1), QStringLiteral("F2664"));
    EXPECT_EQ(nombreFormulario(2), QStringLiteral("F2665"));
    EXPECT_EQ(nombreFormulario(3), QStringLiteral("F2666"));
    EXPECT_EQ(nombreFormulario(4), QString());
    const QString name = QStringLiteral("20123456786_0123456789abcdef0123456789abcdef.zip");
    // In these cases the barcode text is what follows the underscore, without the ".zip" ending. A
    // name without that ending keeps the rest as it is.
    EXPECT_EQ(textoBarraDe(name), QStringLiteral("0123456789abcdef0123456789abcdef"));
    EXPECT_EQ(textoBarraDe(QStringLiteral("20123456786_01")), QStringLiteral("01"));
}
