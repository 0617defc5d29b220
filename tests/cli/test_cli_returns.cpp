// qvrs-cli list, return export and return import on temporary installations:
// the list of every kind of return, a return moved to another installation and
// back byte for byte, hostile documents refused with nothing stored, replacing
// a return, the folder's lock and the password.
#include "CliTest.h"

#include "app/Process.h"
#include "content/FieldRules.h"
#include "store/Records.h"
#include "store/Tables.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>

#include <csignal>
#include <optional>
#include <sys/stat.h>

using namespace qvrs;
using namespace qvrs::test;

namespace {

// The demo taxpayer, dashed as it is stored; the list test also passes it without dashes.
const QString kCuit = QStringLiteral("20-12345678-6");

// Sequence and irregular default to zero: an original, regular return.
DeclarationKey keyOf(int dj, int year, int month, int sequence = 0, int irregular = 0)
{
    DeclarationKey k;
    k.cuit = kCuit;
    k.dj = qint16(dj);
    k.periodo = year;
    k.mes = month;
    k.secuencia = qint16(sequence);
    k.irregular = qint16(irregular);
    return k;
}

QStringList keyArgs(const DeclarationKey &k)
{
    // --irregular is a bare flag, added only when the key's irregular field is non-zero.
    QStringList a = {QStringLiteral("--cuit"),     k.cuit,
                     QStringLiteral("--dj"),       QString::number(k.dj),
                     QStringLiteral("--year"),     QString::number(k.periodo),
                     QStringLiteral("--month"),    QString::number(k.mes),
                     QStringLiteral("--sequence"), QString::number(k.secuencia)};
    if (k.irregular)
        a << QStringLiteral("--irregular");
    return a;
}

// The two digits of the year that begin a customs document number.
QString yearDigits(const DeclarationKey &k)
{
    // Keeps the last two digits of the year, padded: 2023 gives "23" and 2008 gives "08".
    return QString::number(k.periodo % 100).rightJustified(2, u'0');
}

QByteArray readAll(const QString &path)
{
    return fileBytes(path);
}

bool writeAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    // True only when the file opens and every byte is written; an empty array writes 0 bytes of 0
    // and counts as written, which the empty-file case relies on.
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// A return with every part: subjects (one with accents and quotes), a form of
// linkage, the questionnaire, operations of the three frames with exact amounts.
void fillReturn(Database &db, const DeclarationKey &k, int subjects, int operationsPerSubject)
{
    // The header row goes in first; subjects, linkages, operations and the questionnaire all carry
    // the same key.
    DeclarationRecord d;
    d.key = k;
    d.mesCierre = 12;
    d.actividad = 620100;
    d.hora = QTime(9, 15, 30);
    d.sinMovim = false;
    DeclarationsTable(db).insert(d);
    // Subjects are numbered from 1. Subject 1's name holds Ñ, ú and double quotes, so an export
    // must escape and encode them.
    for (int s = 1; s <= subjects; ++s) {
        SubjectRecord r;
        r.key = k;
        r.codSociedad = s;
        r.cuitExt = 55000002884.0;
        r.identificacion = QStringLiteral("NIF-%1").arg(s);
        r.denominacion = s == 1 ? QStringLiteral("Ñandú \"Sur\" S.A.") : QStringLiteral("Sujeto %1").arg(s);
        r.nacionalidad = 240;
        r.domicilio = QStringLiteral("Calle %1").arg(s);
        r.domicilioPais = 240;
        // Only DJ 1 marks its subjects independent, and only DJ 2 stores forms of linkage; DJ 1
        // documents therefore carry an empty FORMAS_VINCULACION list, which the hostile cases
        // change.
        r.independiente = k.dj == 1;
        SubjectsTable(db).insert(r);
        if (k.dj == 2) {
            LinkageRecord l;
            l.key = k;
            l.codSociedad = s;
            l.codVinculacion = 1;
            l.forma = 1;
            l.participacion = 33.33;
            LinkagesTable(db).insert(l);
        }
        // Operation ids restart at 1 for each subject, so a return holds subjects ×
        // operationsPerSubject operations: 3 × 4 = 12, as the export reports.
        for (int id = 1; id <= operationsPerSubject; ++id) {
            OperationRecord o;
            o.key = k;
            o.codSociedad = s;
            o.id = id;
            // DJ 3 stores operation code 1 and the other kinds 3; the hostile and replace cases
            // search the exported text for code 3.
            o.codOperacion = qint16(k.dj == 3 ? 1 : 3);
            o.sujetoEmisor = QStringLiteral("Emisor");
            o.denominacion = QStringLiteral("GRENADA");
            o.domicilio = QStringLiteral("Calle");
            o.pais = QStringLiteral("55000002884");
            o.fecha = QDate(k.periodo, k.mes, 1);
            // Amounts are scaled by 10^4: id 1 gives 123456790, exported as "12345.6790", which is
            // the text the later tests search for in the document.
            o.montoFobTotal = Money::fromScaled(123456789 + id);
            o.fobUnitario = 0.3;
            // A single space and an empty amount stand for DJ 1 and DJ 2; DJ 3 fills both below.
            o.cuitAce = QStringLiteral(" ");
            o.valorAporte = Money();
            if (k.dj == 3) {
                // Two year digits, a 7-character middle and the id padded to 6 make 15 characters,
                // e.g. "22001IC04000001" for 2022 and id 1, before LetraVerificadora appends one
                // more.
                const QString first15 =
                    yearDigits(k) + QStringLiteral("001IC04") + QString::number(id).rightJustified(6, u'0');
                o.permisoDespacho = first15 + LetraVerificadora(first15);
                o.partidaArancelaria = QStringLiteral("0101.21.00");
                o.paisOrigenDestino = QStringLiteral("55000002884");
                o.paisProcedencia = QStringLiteral("55000002884");
                o.unidad = QStringLiteral("07");
                o.cantUnidades = Money::fromScaled(20000);
                o.cuitAce = QStringLiteral("20123456786");
                o.valorAporte = Money::fromScaled(50000);
                // The contribution date is the day after the operation; the warnings test matches
                // it as "2023-05-02".
                o.fechaAporte = QDate(k.periodo, k.mes, 2);
            }
            OperationsTable(db).insert(o);
        }
    }
    QuestionnaireRecord q;
    q.key = k;
    for (auto &a : q.answers)
        a = true;
    // Every answer is yes except the fourth.
    q.answers[3] = false;
    QuestionnaireTable(db).insert(q);
}

// Every row of a return, as text, for comparing installations.
QStringList rowsOf(Database &db, const DeclarationKey &k)
{
    QStringList rows;
    // The criteria's text goes into the where clause and its values are bound, so one query per
    // table selects exactly this return's rows.
    const Criteria c = DeclarationCriteria(k);
    for (const char *table : {"DDJJ", "SOCIEDADES_EXTRANJERAS", "FORMAS_VINCULACION", "CUESTIONARIO", "Operaciones"}) {
        for (const Row &r :
             db.query(QStringLiteral("select * from %1 where %2 order by rowid").arg(QLatin1String(table), c.text),
                      c.values)) {
            QStringList values;
            for (int i = 0; i < r.columnCount(); ++i) {
                const QVariant v = r.value(i);
                // Nulls print as "<null>" and amounts with four decimals, so the same stored value
                // yields the same text in both installations.
                values << (v.isNull()                           ? QStringLiteral("<null>")
                           : v.typeId() == qMetaTypeId<Money>() ? v.value<Money>().toString(4)
                                                                : v.toString());
            }
            // Each row is prefixed with its table name, so equal values in different tables stay
            // distinct after sorting.
            rows << QLatin1String(table) + u':' + values.join(u'|');
        }
    }
    rows.sort();
    return rows;
}

class CliReturns : public CliTest {
protected:
    void SetUp() override
    {
        CliTest::SetUp();
        // A first run creates QVRS.mdb as the program's first start does.
        const CliRun r = run({QStringLiteral("list"), QStringLiteral("--cuit"), kCuit});
        ASSERT_EQ(r.code, 0) << r;
    }

    void withDatabaseAt(const QString &path, const std::function<void(Database &)> &work) const
    {
        // The header is toggled before opening and again after the block closes. The inner scope
        // ends the database's life before the second toggle. If the first toggle fails, work never
        // runs.
        ASSERT_EQ(ToggleHeaderScramble(path), ToggleResult::Done);
        {
            auto db = Database::open(path, inst.connect());
            work(*db);
        }
        ASSERT_EQ(ToggleHeaderScramble(path), ToggleResult::Done);
    }
    QStringList storedRows(const DeclarationKey &k, const QString &path = QString()) const
    {
        QStringList rows;
        // An empty path means the installation's own QVRS.mdb.
        withDatabaseAt(path.isEmpty() ? inst.ownPath() : path, [&](Database &db) { rows = rowsOf(db, k); });
        return rows;
    }

    CliRun exportTo(const DeclarationKey &k, const QString &out, const QStringList &more = {}) const
    {
        // "more" carries flags such as --replace after the destination.
        return run(QStringList{QStringLiteral("return"), QStringLiteral("export")} + keyArgs(k)
                   + QStringList{QStringLiteral("--out"), out} + more);
    }
    CliRun importFrom(const QString &file, const QStringList &more = {}) const
    {
        // The document path comes first, as a positional argument, and --cuit is always the demo
        // taxpayer's.
        return run(
            QStringList{QStringLiteral("return"), QStringLiteral("import"), file, QStringLiteral("--cuit"), kCuit}
            + more);
    }
    QString path(const QString &name) const { return inst.root() + u'/' + name; }

    // DJ 1, May 2023, an original regular return: the key most tests store and move.
    const DeclarationKey kMay = keyOf(1, 2023, 5);
};

TEST_F(CliReturns, ListShowsEveryKindInTextAndJson)
{
    const CliRun empty = run({QStringLiteral("list"), QStringLiteral("--cuit"), kCuit, QStringLiteral("--json")});
    ASSERT_EQ(empty.code, 0) << empty;
    // An empty list is still a JSON array: "[]" and a newline.
    EXPECT_EQ(empty.out, QStringLiteral("[]\n"));

    // Four returns of the taxpayer (DJ 1 original with 2 × 3 operations, DJ 1 rectificativa 1 with
    // only a header, DJ 2 rectificativa 1, DJ 3 irregular) plus one of another taxpayer, which
    // must not be listed.
    withOwnDatabase([&](Database &db) {
        fillReturn(db, kMay, 2, 3);
        fillReturn(db, keyOf(2, 2023, 4, 1), 1, 2);
        fillReturn(db, keyOf(3, 2022, 12, 0, 1), 1, 1);
        DeclarationRecord bare;
        bare.key = keyOf(1, 2023, 5, 1);
        bare.sinMovim = true;
        DeclarationsTable(db).insert(bare);
        DeclarationKey otherTaxpayer = keyOf(1, 2024, 1);
        otherTaxpayer.cuit = QStringLiteral("30-11111111-1");
        fillReturn(db, otherTaxpayer, 1, 1);
    });

    // The CUIT is given without dashes and still matches the dashed stored value.
    const CliRun text = run({QStringLiteral("list"), QStringLiteral("--cuit"), QStringLiteral("20123456786")});
    ASSERT_EQ(text.code, 0) << text;
    const QStringList lines = text.out.split(u'\n', Qt::SkipEmptyParts);
    // A header and the four returns of this taxpayer; the other taxpayer's return is absent.
    ASSERT_EQ(lines.size(), 5) << text;
    const auto cells = [&](int i) { return lines[i].split(u' ', Qt::SkipEmptyParts); };
    // Cells split on spaces, so "Sin Movimientos" becomes two cells.
    EXPECT_EQ(cells(0), (QStringList{"DJ", QStringLiteral("Año"), "Mes", "Secuencia", "Irregular", "Sin", "Movimientos",
                                     "Sujetos", "Operaciones"}));
    // An original has no sequence number after "Original", giving 8 cells; a rectificativa adds
    // its number, e.g. "Rectificativa 1", giving 9.
    EXPECT_EQ(cells(1), (QStringList{"1", "2023", "5", "Original", "No", "No", "2", "6"}));
    // The return with only a header counts 0 subjects and 0 operations and shows Sí under Sin
    // Movimientos.
    EXPECT_EQ(cells(2), (QStringList{"1", "2023", "5", "Rectificativa", "1", "No", QStringLiteral("Sí"), "0", "0"}));
    EXPECT_EQ(cells(3), (QStringList{"2", "2023", "4", "Rectificativa", "1", "No", "No", "1", "2"}));
    // Rows come out by DJ first: the 2022 return of DJ 3 is last, after the 2023 returns.
    EXPECT_EQ(cells(4), (QStringList{"3", "2022", "12", "Original", QStringLiteral("Sí"), "No", "1", "1"}));

    const CliRun json = run({QStringLiteral("list"), QStringLiteral("--cuit"), kCuit, QStringLiteral("--json")});
    ASSERT_EQ(json.code, 0) << json;
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(json.out.toUtf8(), &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError) << json;
    const QJsonArray list = doc.array();
    // The JSON holds the same four returns in the same order, with sequence as a number and the
    // two flags as booleans.
    ASSERT_EQ(list.size(), 4);
    // Builds the object one listed return must equal, key for key.
    const auto object = [](int dj, int year, int month, int sequence, bool irregular, bool sin, int subjects,
                           int operations) {
        return QJsonObject{{"dj", dj},
                           {"year", year},
                           {"month", month},
                           {"sequence", sequence},
                           {"irregular", irregular},
                           {"sinMovimientos", sin},
                           {"subjects", subjects},
                           {"operations", operations}};
    };
    EXPECT_EQ(list[0].toObject(), object(1, 2023, 5, 0, false, false, 2, 6));
    EXPECT_EQ(list[1].toObject(), object(1, 2023, 5, 1, false, true, 0, 0));
    EXPECT_EQ(list[2].toObject(), object(2, 2023, 4, 1, false, false, 1, 2));
    EXPECT_EQ(list[3].toObject(), object(3, 2022, 12, 0, true, false, 1, 1));
    // Listing leaves the database as the program leaves it.
    EXPECT_TRUE(restsScrambled(inst.ownPath()));
}

TEST_F(CliReturns, AReturnMovesToAnotherInstallationAndBackByteForByte)
{
    for (const DeclarationKey &k : {kMay, keyOf(2, 2023, 4, 1), keyOf(3, 2022, 12, 0, 1)}) {
        // Three subjects with four operations each; the returns accumulate in this installation
        // across the loop.
        withOwnDatabase([&](Database &db) { fillReturn(db, k, 3, 4); });
        const QString first = path(QStringLiteral("dj%1.json").arg(k.dj));
        const CliRun exported = exportTo(k, first);
        ASSERT_EQ(exported.code, 0) << exported;
        EXPECT_TRUE(exported.out.contains(QLatin1String("3 sujetos"))) << exported;
        EXPECT_TRUE(exported.out.contains(QLatin1String("12 operaciones"))) << exported;
        // The exported document must not be readable by group or others.
        EXPECT_EQ(QFileInfo(first).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), 0)
            << "the document holds the taxpayer's data: owner only";

        // Another installation: the return arrives, with the same rows.
        TempInstall other;
        const QStringList otherFolder = {QStringLiteral("--program-folder"), other.programDir()};
        // --strict refuses any warning, so an import with status 0 and an empty standard error
        // shows the document held none.
        const CliRun imported = run(QStringList{QStringLiteral("return"), QStringLiteral("import"), first,
                                                QStringLiteral("--cuit"), kCuit, QStringLiteral("--strict")}
                                    + otherFolder);
        ASSERT_EQ(imported.code, 0) << imported;
        EXPECT_TRUE(imported.out.contains(QLatin1String("importada"))) << imported;
        EXPECT_TRUE(imported.err.isEmpty()) << "no warning for a return the editors accept\n" << imported;
        // The rows read from both installations must be equal, value for value.
        EXPECT_EQ(storedRows(k, other.ownPath()), storedRows(k));
        EXPECT_TRUE(restsScrambled(other.ownPath()));

        const QString second = path(QStringLiteral("dj%1-again.json").arg(k.dj));
        const CliRun again = run(QStringList{QStringLiteral("return"), QStringLiteral("export")} + keyArgs(k)
                                 + QStringList{QStringLiteral("--out"), second} + otherFolder);
        ASSERT_EQ(again.code, 0) << again;
        // Exporting the imported return gives the same bytes as the first export, so the document
        // round trip loses nothing.
        EXPECT_EQ(readAll(second), readAll(first));
        // Neither installation gets leftover files in its program folder.
        EXPECT_EQ(strayFiles(other.programDir()), QStringList());
    }
    EXPECT_EQ(strayFiles(inst.programDir()), QStringList());
    EXPECT_EQ(strayFiles(inst.root()), QStringList());
}

TEST_F(CliReturns, ExportToStandardOutputAndRefusals)
{
    withOwnDatabase([&](Database &db) { fillReturn(db, kMay, 1, 1); });
    // "-" as the destination sends the document to standard output.
    const CliRun out = exportTo(kMay, QStringLiteral("-"));
    ASSERT_EQ(out.code, 0) << out;
    // The document opens with its format name, indented two spaces.
    EXPECT_TRUE(out.out.startsWith(QLatin1String("{\n  \"format\": \"qvrs-return/1\",")));
    // The confirmation goes to standard error, since standard output carries the document.
    EXPECT_TRUE(out.err.contains(QLatin1String("exportada"))) << out;

    // A return that does not exist; the irregular one of the same month is another return.
    for (const DeclarationKey &k : {keyOf(1, 2023, 6), keyOf(1, 2023, 5, 0, 1), keyOf(2, 2023, 5)}) {
        const QString target = path(QStringLiteral("none.json"));
        const CliRun r = exportTo(k, target);
        EXPECT_EQ(r.code, 4) << r;
        EXPECT_TRUE(r.err.contains(QStringLiteral("no existe la declaración DJ "))) << r;
        // A refused export creates no file.
        EXPECT_FALSE(QFileInfo::exists(target));
    }

    // An existing file is replaced only when asked.
    const QString target = path(QStringLiteral("r.json"));
    ASSERT_TRUE(writeAll(target, "old"));
    const CliRun refused = exportTo(kMay, target);
    EXPECT_EQ(refused.code, 4) << refused;
    EXPECT_EQ(readAll(target), QByteArray("old"));
    const CliRun replaced = exportTo(kMay, target, {QStringLiteral("--replace")});
    EXPECT_EQ(replaced.code, 0) << replaced;
    // The file written with --replace holds the same bytes as the export to standard output.
    EXPECT_EQ(readAll(target), out.out.toUtf8());

    // The program's databases are never written over, even with --replace.
    for (const QString &database : {inst.ownPath(), inst.referencePath()}) {
        const CliRun r = exportTo(kMay, database, {QStringLiteral("--replace")});
        EXPECT_EQ(r.code, 4) << r;
        EXPECT_TRUE(r.err.contains(QStringLiteral("es una base de datos del aplicativo"))) << r;
        // The file must not now start with "{", as an exported document would.
        EXPECT_FALSE(readAll(database).startsWith("{")) << database.toStdString();
    }
    EXPECT_TRUE(restsScrambled(inst.ownPath()));
    // The refusals left the database scrambled at rest and the return still stored.
    EXPECT_FALSE(storedRows(kMay).isEmpty());

    // Options that cannot name a return are usage errors.
    for (const QStringList &bad : {QStringList{QStringLiteral("--dj"), QStringLiteral("4")},
                                   QStringList{QStringLiteral("--month"), QStringLiteral("13")},
                                   QStringList{QStringLiteral("--sequence"), QStringLiteral("x")}}) {
        // The bad option is appended after a full key, so it appears twice on the line, the second
        // time with the bad value.
        QStringList args = QStringList{QStringLiteral("return"), QStringLiteral("export")} + keyArgs(kMay)
                           + QStringList{QStringLiteral("--out"), target};
        args << bad;
        const CliRun r = run(args);
        // Each of these ends with the usage status 64.
        EXPECT_EQ(r.code, 64) << args.join(u' ').toStdString() << "\n" << r;
    }
}

TEST_F(CliReturns, HostileDocumentsAreRefusedClearlyAndNothingIsStored)
{
    // Two subjects with two operations each: operations 0 and 1 belong to subject 1, 2 and 3 to
    // subject 2.
    withOwnDatabase([&](Database &db) { fillReturn(db, kMay, 2, 2); });
    const QString good = path(QStringLiteral("good.json"));
    ASSERT_EQ(exportTo(kMay, good).code, 0);
    const QByteArray base = readAll(good);
    // The documents go to a return that does not exist yet.
    const QByteArray june = QByteArray(base).replace("\"MES\": 5,", "\"MES\": 6,");
    const DeclarationKey kJune = keyOf(1, 2023, 6);

    // Replaces only the first occurrence; a pattern the document lacks is flagged and the
    // unchanged text returned.
    const auto change = [&](const QByteArray &from, const QByteArray &to) {
        QByteArray t = june;
        const qsizetype at = t.indexOf(from);
        EXPECT_GE(at, 0) << from.toStdString();
        return at < 0 ? t : t.replace(at, from.size(), to);
    };
    // Worked values: 65536 is one past the column's 32767; "12345.67901" has five decimals; the 10
    // MB string is far over 65536 bytes; the first operation of subject 2 sits at index 2;
    // changing CODSOCIEDAD 2 to 3 leaves operation 2 without its subject.
    const struct {
        const char *what;
        QByteArray text;
        const char *expected;  // in standard error
    } cases[] = {
        {"a text where a number goes", change("\"COD_OPERACION\": 3", "\"COD_OPERACION\": \"tres\""),
         "$.Operaciones[0].COD_OPERACION: se esperaba un número entero de 16 bits"},
        {"a number too large for its column", change("\"nacionalidad\": 240", "\"nacionalidad\": 65536"),
         "$.SOCIEDADES_EXTRANJERAS[0].nacionalidad: 65536 está fuera del rango de la columna (-32768 a 32767)"},
        {"five decimals on an amount",
         change("\"Monto_FOB_Total\": \"12345.6790\"", "\"Monto_FOB_Total\": \"12345.67901\""),
         "$.Operaciones[0].Monto_FOB_Total: tiene 5 decimales"},
        {"invalid UTF-8", change("\"NIF-1\"", "\"NIF-\xC3\x28\""),
         "$.SOCIEDADES_EXTRANJERAS[0].identificacion: JSON no válido en la línea"},
        {"a 10 MB string", change("\"NIF-1\"", "\"" + QByteArray(10 * 1024 * 1024, 'x') + "\""),
         "un texto de más de 65536 bytes"},
        {"a missing key", change("\"key\"", "\"_key\""), "$: falta \"key\""},
        {"a missing key column", change("\"SECUENCIA\": 0,\n", ""), "$.key: falta la columna SECUENCIA de la clave"},
        {"a row of another return",
         change("\"COD_sociedad\": 2,\n      \"ID\": 1,", "\"COD_sociedad\": 2,\n      \"MES\": 7,\n      \"ID\": 1,"),
         "$.Operaciones[2].MES: la fila es de otra declaración: MES es 6 en \"key\""},
        {"a form of linkage of a missing subject",
         change("\"FORMAS_VINCULACION\": []", "\"FORMAS_VINCULACION\": [{\"COD_sociedad\": 9}]"),
         "$.FORMAS_VINCULACION[0].COD_sociedad: el sujeto 9 no está en SOCIEDADES_EXTRANJERAS"},
        {"operations of a missing subject", change("\"CODSOCIEDAD\": 2,", "\"CODSOCIEDAD\": 3,"),
         "$.Operaciones[2].COD_sociedad: el sujeto 2 no está en SOCIEDADES_EXTRANJERAS"},
        {"another taxpayer", change("\"CUIT\": \"20-12345678-6\"", "\"CUIT\": \"27-12345678-0\""),
         "$.key.CUIT: la declaración es del CUIT \"27-12345678-0\""},
        {"not JSON", QByteArray("CUIT;PERIODO\n"), "$: JSON no válido en la línea 1, columna 1"},
        {"an empty file", QByteArray(), "el documento está vacío"},
    };
    const QString target = path(QStringLiteral("hostile.json"));
    // One file is rewritten for each case, and each import must end with status 4.
    for (const auto &c : cases) {
        ASSERT_TRUE(writeAll(target, c.text));
        const CliRun r = importFrom(target);
        EXPECT_EQ(r.code, 4) << c.what << "\n" << r;
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.expected))) << c.what << "\n" << r;
        // Each refusal states that nothing was stored, and the June return is checked to be absent
        // after the loop.
        EXPECT_TRUE(r.err.contains(QStringLiteral("no se guardó nada"))) << c.what << "\n" << r;
        // The 10 MB case must not be echoed: standard error stays under 100000 characters.
        EXPECT_LT(r.err.size(), 100000) << c.what << ": the refusal does not repeat the input";
        EXPECT_TRUE(r.out.isEmpty()) << c.what << "\n" << r;
    }
    EXPECT_EQ(storedRows(kJune), QStringList());
    EXPECT_TRUE(restsScrambled(inst.ownPath()));

    // Every error is listed, not only the first: the type of all four
    // operations, the amount of the first operation of each subject.
    QByteArray several = QByteArray(june).replace("\"COD_OPERACION\": 3", "\"COD_OPERACION\": 99999");
    several.replace("\"Monto_FOB_Total\": \"12345.6790\"", "\"Monto_FOB_Total\": \"1.000001\"");
    ASSERT_TRUE(writeAll(target, several));
    const CliRun all = importFrom(target);
    EXPECT_EQ(all.code, 4);
    // Six errors are listed and counted, not just the first.
    EXPECT_EQ(all.err.count(QLatin1String("error: $.Operaciones[")), 6) << all;
    EXPECT_TRUE(all.err.contains(QLatin1String("6 errores"))) << all;

    // A file larger than the limit is refused before it is read.
    {
        QFile big(target);
        ASSERT_TRUE(big.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // 2^30 + 1 = 1073741825 bytes, one over the limit the message names; the block closes the
        // file before the import runs.
        ASSERT_TRUE(big.resize((qint64(1) << 30) + 1));
    }
    const CliRun large = importFrom(target);
    EXPECT_EQ(large.code, 4) << large;
    EXPECT_TRUE(large.err.contains(QStringLiteral("más de 1073741824 bytes"))) << large;

    // A file that does not exist is not refused input but a failure.
    const CliRun missing = importFrom(path(QStringLiteral("missing.json")));
    // A missing file is a failure (status 1), not refused input (status 4).
    EXPECT_EQ(missing.code, 1) << missing;
    EXPECT_EQ(storedRows(kJune), QStringList());
}

TEST_F(CliReturns, AnExistingReturnIsReplacedOnlyWithReplace)
{
    // Three subjects with two operations each.
    withOwnDatabase([&](Database &db) { fillReturn(db, kMay, 3, 2); });
    const QStringList before = storedRows(kMay);
    const QString file = path(QStringLiteral("r.json"));
    ASSERT_EQ(exportTo(kMay, file).code, 0);
    // The document now has one subject less and other amounts.
    QByteArray text = readAll(file);
    // replace changes the amount of every subject's first operation, so the row count stays the
    // same while values differ.
    text.replace("\"Monto_FOB_Total\": \"12345.6790\"", "\"Monto_FOB_Total\": \"1.0000\"");
    ASSERT_TRUE(writeAll(file, text));

    // An import onto a stored key needs --replace; without it the stored rows stay as they were.
    const CliRun refused = importFrom(file);
    EXPECT_EQ(refused.code, 4) << refused;
    EXPECT_TRUE(refused.err.contains(QLatin1String("ya existe; use --replace"))) << refused;
    EXPECT_EQ(storedRows(kMay), before);

    const CliRun replaced = importFrom(file, {QStringLiteral("--replace")});
    ASSERT_EQ(replaced.code, 0) << replaced;
    EXPECT_TRUE(replaced.out.contains(QStringLiteral("reemplazó"))) << replaced;
    const QStringList after = storedRows(kMay);
    // The same number of rows, with different values.
    EXPECT_EQ(after.size(), before.size());
    EXPECT_NE(after, before);
    ASSERT_EQ(exportTo(kMay, path(QStringLiteral("back.json"))).code, 0);
    // Exporting again gives back the edited document byte for byte.
    EXPECT_EQ(readAll(path(QStringLiteral("back.json"))), text);

    // A refused replacement keeps the stored return whole.
    text.replace("\"MESCIERRE\": 12", "\"MESCIERRE\": \"doce\"");
    ASSERT_TRUE(writeAll(file, text));
    EXPECT_EQ(importFrom(file, {QStringLiteral("--replace")}).code, 4);
    EXPECT_EQ(storedRows(kMay), after);
}

TEST_F(CliReturns, WarningsAreListedAndStoredUnlessStrict)
{
    // A DJ 3 return with one subject and one operation, so every warning lands on Operaciones[0].
    withOwnDatabase([&](Database &db) { fillReturn(db, keyOf(3, 2023, 5), 1, 1); });
    const DeclarationKey k = keyOf(3, 2023, 5);
    const QString file = path(QStringLiteral("k3.json"));
    ASSERT_EQ(exportTo(k, file).code, 0);
    QByteArray text = readAll(file);
    // Three edits, each a warning: the last digit of the ACE CUIT, the operation's year, which no
    // longer matches the two year digits of the despacho number, and a contribution date removed
    // while its value stays.
    text.replace("\"Cuit_ACE\": \"20123456786\"", "\"Cuit_ACE\": \"20123456787\"");
    text.replace("\"Fecha\": \"2023-05-01\"", "\"Fecha\": \"2022-05-01\"");
    text.replace("\"Fecha_Aporte\": \"2023-05-02\"", "\"Fecha_Aporte\": null");
    ASSERT_TRUE(writeAll(file, text));
    // The stored return is removed so the import creates it and needs no --replace.
    withOwnDatabase([&](Database &db) { DeclarationsTable(db).remove(k); });

    // With --strict the three warnings become errors: status 4 and nothing stored.
    const CliRun strict = importFrom(file, {QStringLiteral("--strict")});
    EXPECT_EQ(strict.code, 4) << strict;
    EXPECT_TRUE(strict.err.contains(
        QStringLiteral("error: $.Operaciones[0].Cuit_ACE: Debe ingresar un CUIT de la ACE/QVR válido.")))
        << strict;
    EXPECT_TRUE(
        strict.err.contains(QLatin1String("error: $.Operaciones[0].Fecha_Aporte: Debe ingresar el Valor del Aporte.")))
        << strict;
    EXPECT_TRUE(strict.err.contains(QStringLiteral("error: $.Operaciones[0].Permiso_Despacho: El Número de Despacho es "
                                                   "inválido. No corresponde el Año con la fecha de Oficialización.")))
        << strict;
    EXPECT_EQ(storedRows(k), QStringList());

    const CliRun lenient = importFrom(file);
    ASSERT_EQ(lenient.code, 0) << lenient;
    // Without --strict the three warnings go to standard error, their count to standard output,
    // and the return is stored.
    EXPECT_EQ(lenient.err.count(QLatin1String("advertencia: $.Operaciones[0].")), 3) << lenient;
    EXPECT_TRUE(lenient.out.contains(QLatin1String("3 advertencias"))) << lenient;
    EXPECT_FALSE(storedRows(k).isEmpty());
    ASSERT_EQ(exportTo(k, path(QStringLiteral("k3-back.json"))).code, 0);
    // Exporting the stored return gives back the edited document, odd values included.
    EXPECT_EQ(readAll(path(QStringLiteral("k3-back.json"))), text);
}

TEST_F(CliReturns, AStoredTextTheFormatRefusesIsExportedWithAWarning)
{
    withOwnDatabase([&](Database &db) {
        fillReturn(db, kMay, 2, 1);
        // Subject 2 gets a name with a character outside Windows-1252; it is index [1] in the
        // document.
        db.execute(QStringLiteral("update SOCIEDADES_EXTRANJERAS set denominacion = ? where CODSOCIEDAD = 2"),
                   {QStringLiteral("Sujeto \u2713")});
    });
    const QString file = path(QStringLiteral("r.json"));
    const CliRun exported = exportTo(kMay, file);
    ASSERT_EQ(exported.code, 0) << exported;
    // The export still succeeds, warning about the exact field and character.
    EXPECT_TRUE(exported.err.contains(QStringLiteral(
        "advertencia: $.SOCIEDADES_EXTRANJERAS[1].denominacion: el texto tiene el carácter U+2713, que no es de "
        "Windows-1252")))
        << exported;
    EXPECT_TRUE(exported.err.contains(QStringLiteral("el documento tiene 1 texto que «return import» rechaza")))
        << exported;
    // The character is written as it is, in UTF-8.
    EXPECT_TRUE(readAll(file).contains(QStringLiteral("\"Sujeto \u2713\"").toUtf8()));

    // Importing the same document refuses that text; --replace is passed because the return is
    // stored.
    const CliRun back = importFrom(file, {QStringLiteral("--replace")});
    EXPECT_EQ(back.code, 4) << back;
    EXPECT_TRUE(back.err.contains(QStringLiteral("error: $.SOCIEDADES_EXTRANJERAS[1].denominacion"))) << back;
}

TEST_F(CliReturns, AWrongPasswordFailsWithStatus1)
{
    withOwnDatabase([&](Database &db) { fillReturn(db, kMay, 1, 1); });
    const QString file = path(QStringLiteral("r.json"));
    ASSERT_EQ(exportTo(kMay, file).code, 0);
    // The return is removed so an import with the right password would store it.
    withOwnDatabase([&](Database &db) { DeclarationsTable(db).remove(kMay); });
    QProcessEnvironment env = environment();
    // A wrong database password in the environment.
    env.insert(QStringLiteral("QVRS_DB_PASSWORD"), QStringLiteral("otra-clave"));
    const QString out = path(QStringLiteral("out.json"));
    for (const QStringList &args :
         {QStringList{QStringLiteral("list"), QStringLiteral("--cuit"), kCuit},
          QStringList{QStringLiteral("return"), QStringLiteral("export")} + keyArgs(kMay)
              + QStringList{QStringLiteral("--out"), out},
          QStringList{QStringLiteral("return"), QStringLiteral("import"), file, QStringLiteral("--cuit"), kCuit}}) {
        const CliRun r = run(args, env);
        EXPECT_EQ(r.code, 1) << r;
        // Every command fails with status 1, and no message repeats the password.
        EXPECT_FALSE(r.err.contains(QLatin1String("otra-clave"))) << r;
    }
    // No command wrote the export or stored the return.
    EXPECT_FALSE(QFileInfo::exists(out));
    EXPECT_EQ(storedRows(kMay), QStringList());
}

TEST_F(CliReturns, TheFolderInUseByTheProgramIsRefusedWithStatus3)
{
    // The program's own binary comes from the environment; without it the test cannot start the
    // program.
    const QString program = qEnvironmentVariable("QVRS_PROGRAM_BINARY");
    ASSERT_FALSE(program.isEmpty()) << "QVRS_PROGRAM_BINARY is not set";
    withOwnDatabase([&](Database &db) { fillReturn(db, kMay, 1, 1); });
    const QString doc = path(QStringLiteral("r.json"));
    ASSERT_EQ(exportTo(kMay, doc).code, 0);
    {
        // A start with nothing in front: no welcome, no selector, no update window.
        auto kv = Database::open(inst.referencePath(), inst.connect());
        kv->execute(QStringLiteral("UPDATE MSCONFIG SET Activo = ?"), {false});
        kv->execute(QStringLiteral("UPDATE SELECCION_DJ SET Mostrar = ?"), {false});
        // The reference database is opened directly, without a header toggle, before the program
        // starts.
        ASSERT_TRUE(writeProcessLog(file(QStringLiteral("proceso.log"))));
    }
    QProcess qvrs;
    QProcessEnvironment env = environment();
    // Offscreen needs no display; messages go to the console.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("QVRS_MESSAGES"), QStringLiteral("console"));
    env.insert(QStringLiteral("QVRS_TIMER_SCALE"), QStringLiteral("0.01"));
    qvrs.setProcessEnvironment(env);
    qvrs.start(program, {kCuit});
    ASSERT_TRUE(qvrs.waitForStarted(10000));
    QElapsedTimer t;
    t.start();
    // Polls every 20 ms, for up to a minute, until QVRs.ico appears in the program folder or the
    // program exits.
    while (!QFileInfo::exists(file(QStringLiteral("QVRs.ico"))) && t.elapsed() < 60000
           && qvrs.state() == QProcess::Running)
        QThread::msleep(20);
    // If the program exited early, its standard error is shown.
    ASSERT_EQ(qvrs.state(), QProcess::Running) << qvrs.readAllStandardError().toStdString();

    const QString out = path(QStringLiteral("out.json"));
    for (const QStringList &args : {QStringList{QStringLiteral("list"), QStringLiteral("--cuit"), kCuit},
                                    QStringList{QStringLiteral("return"), QStringLiteral("export")} + keyArgs(kMay)
                                        + QStringList{QStringLiteral("--out"), out},
                                    QStringList{QStringLiteral("return"), QStringLiteral("import"), doc,
                                                QStringLiteral("--cuit"), kCuit, QStringLiteral("--replace")}}) {
        const CliRun r = run(args);
        // While the program runs, every command ends with status 3 and names the program's process
        // id.
        EXPECT_EQ(r.code, 3) << r;
        EXPECT_TRUE(r.err.contains(QStringLiteral("proceso %1").arg(qvrs.processId()))) << r;
    }
    EXPECT_FALSE(QFileInfo::exists(out));

    ::kill(pid_t(qvrs.processId()), SIGTERM);
    ASSERT_TRUE(qvrs.waitForFinished(60000));
    EXPECT_EQ(qvrs.exitCode(), 0) << qvrs.readAllStandardError().toStdString();
    EXPECT_EQ(importFrom(doc, {QStringLiteral("--replace")}).code, 0);
}

TEST_F(CliReturns, ADocumentFromStandardInput)
{
    // A minimal document: a key and a header row with SinMovim true, with no subjects, linkages,
    // questionnaire or operations.
    const QByteArray text = R"({"format": "qvrs-return/1",
 "key": {"CUIT": "20-12345678-6", "PERIODO": 2023, "MES": 5, "SECUENCIA": 0, "DJ": 1, "TIPO_DJ": 1, "IRREGULAR": 0},
 "DDJJ": {"HORA": "10:30:00", "SinMovim": true}})";
    QProcess p;
    p.setProcessEnvironment(environment());
    // "-" makes the command read the document from standard input.
    p.start(cliBinary(),
            {QStringLiteral("return"), QStringLiteral("import"), QStringLiteral("-"), QStringLiteral("--cuit"), kCuit});
    ASSERT_TRUE(p.waitForStarted(10000));
    p.write(text);
    // Closing the write channel gives the command end of input; it sees a whole document only
    // then.
    p.closeWriteChannel();
    ASSERT_TRUE(p.waitForFinished(120000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    // Exactly one row across the five tables: the DDJJ header.
    EXPECT_EQ(storedRows(kMay).size(), 1);
}

}  // namespace
