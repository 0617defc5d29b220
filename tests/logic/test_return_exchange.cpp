// A whole return as a JSON document: the strict reader, the canonical export,
// the import's checks (each refusal names its place and stores nothing), the
// editors' field rules as warnings, replacing a return in one transaction.
#include "test_content_fixture.h"

#include "app/JsonPullReader.h"
#include "app/ReturnExchange.h"
#include "app/ReturnList.h"
#include "content/FieldRules.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <thread>

using namespace qvrs;
using namespace qvrs::test;

namespace {

// ---------------------------------------------------------------- the reader

// Every token of a document as text, or "error: <message>" at the first error.
QStringList tokens(const QByteArray &text, JsonLimits limits = {})
{
    // Calls next() until End or Error and reads string() or number() right after the token they
    // belong to, while it is still current. At an error the list ends with one entry holding
    // offset, path and message, so each test can check both where and why in a single string.
    QStringList out;
    JsonPullReader r(text, limits);
    while (true) {
        switch (r.next()) {
        case JsonToken::BeginObject:
            out << QStringLiteral("{");
            break;
        case JsonToken::EndObject:
            out << QStringLiteral("}");
            break;
        case JsonToken::BeginArray:
            out << QStringLiteral("[");
            break;
        case JsonToken::EndArray:
            out << QStringLiteral("]");
            break;
        case JsonToken::Key:
            out << QStringLiteral("key ") + r.string();
            break;
        case JsonToken::String:
            out << QStringLiteral("str ") + r.string();
            break;
        case JsonToken::Number:
            // number() gives the digits as written, so "-0.5e+3" comes back unchanged rather than
            // as a value such as -500.
            out << QStringLiteral("num ") + QString::fromLatin1(r.number());
            break;
        case JsonToken::True:
            out << QStringLiteral("true");
            break;
        case JsonToken::False:
            out << QStringLiteral("false");
            break;
        case JsonToken::Null:
            out << QStringLiteral("null");
            break;
        case JsonToken::End:
            // End adds nothing: a well-formed document's list holds only its tokens, and any error
            // is always the last entry.
            return out;
        case JsonToken::Error:
            // The entry reads "error at <offset> <path>: <message>"; the refusal test matches its
            // start and a fragment of its message.
            out << QStringLiteral("error at %1 %2: %3").arg(r.errorOffset()).arg(r.errorPath(), r.errorMessage());
            return out;
        }
    }
}

TEST(JsonPullReader, ReadsStrictJsonTokenByToken)
{
    // Whitespace before and after the top-level object gives no tokens.
    EXPECT_EQ(tokens(R"( {"a": [1, -0.5e+3, "x\u00f1\"\\\/\n", true, false, null], "b": {}} )"),
              (QStringList{"{", "key a", "[", "num 1", "num -0.5e+3", QStringLiteral("str xñ\"\\/\n"), "true", "false",
                           "null", "]", "key b", "{", "}", "}"}));
    // Raw UTF-8 and a pair of surrogates give the same characters as their escapes.
    EXPECT_EQ(tokens("[\"\xC3\xB1\xE2\x82\xAC\xF0\x9F\x98\x80\", \"\\u00f1\\u20ac\\ud83d\\ude00\"]"),
              (QStringList{"[", QStringLiteral("str ñ€😀"), QStringLiteral("str ñ€😀"), "]"}));
    // A byte order mark at the start is skipped; a scalar is a document too.
    EXPECT_EQ(tokens("\xEF\xBB\xBF"
                     "7"),
              (QStringList{"num 7"}));
}

// Each case is one small document the reader must refuse. Only the final entry of tokens() is
// checked, so any tokens read before the fault, such as the opening "[", do not matter.
TEST(JsonPullReader, RefusesWhatIsNotJsonWithWhereAndWhy)
{
    // expected is a fragment of the message, not all of it, so the cases stay short.
    const struct {
        QByteArray text;
        const char *expected;  // a part of the last token
    } cases[] = {
        {"", "el documento está vacío"},
        {"{\"a\": 1,}", "se esperaba el nombre de un miembro"},
        {"[1, 2,]", "se esperaba un valor y hay «]»"},
        {"{'a': 1}", "se esperaba el nombre de un miembro entre comillas o «}»"},
        {"[01]", "número mal escrito"},
        {"[1.]", "número mal escrito"},
        {"[-]", "número mal escrito"},
        {"[.5]", "se esperaba un valor y hay «.»"},
        {"[NaN]", "se esperaba un valor"},
        {"[tru]", "valor desconocido"},
        {"[truex]", "valor desconocido"},
        {"[1] [2]", "contenido después del final"},
        {"{\"a\" 1}", "se esperaba «:»"},
        {"{\"a\": 1]", "«]» no cierra un objeto"},
        {"[1}", "«}» no cierra una lista"},
        {"[\"a\nb\"]", "carácter de control (código 10) sin escapar"},
        {"[\"\\x\"]", "escape desconocido \\x"},
        {"[\"\\u12\"]", "cuatro cifras hexadecimales"},
        {"[\"\\ud800\"]", "primera mitad de un par sustituto sin la segunda"},
        {"[\"\\ud800\\u0041\"]", "primera mitad de un par sustituto sin la segunda"},
        {"[\"\\udc00\"]", "segunda mitad de un par sustituto"},
        {"[\"abc", "no se cierra"},
        {"{\"a\": [1, 2", "termina antes de cerrar una lista"},
        // Invalid UTF-8: a lone continuation byte, an overlong form, an encoded
        // surrogate, a code point above U+10FFFF, a sequence cut short, Latin-1.
        {"[\"\x80\"]", "UTF-8 inválido"},
        {"[\"\xC0\xAF\"]", "UTF-8 inválido"},
        {"[\"\xE0\x80\xAF\"]", "UTF-8 inválido"},
        {"[\"\xED\xA0\x80\"]", "UTF-8 inválido"},
        {"[\"\xF4\x90\x80\x80\"]", "UTF-8 inválido"},
        {"[\"\xE2\x82\"]", "UTF-8 inválido"},
        {"[\"Espa\xF1"
         "a\"]",
         "UTF-8 inválido"},
        {"\xF1", "se esperaba un valor y hay el byte 0xf1"},
    };
    // Every case is run in turn, and a failing one prints its text and the entry it produced.
    for (const auto &c : cases) {
        const QStringList t = tokens(c.text);
        // last() on an empty list is undefined; this assert stops the case before reaching it.
        ASSERT_FALSE(t.isEmpty()) << c.text.toStdString();
        // Both the "error" prefix and the fragment must be present. The fragment is decoded as
        // UTF-8 because it holds accented letters and guillemets.
        EXPECT_TRUE(t.last().startsWith(QLatin1String("error")) && t.last().contains(QString::fromUtf8(c.expected)))
            << c.text.toStdString() << " -> " << t.last().toStdString();
    }
}

// The limits are inclusive: a value of exactly the limit passes and one more is refused as soon as
// it is met.
TEST(JsonPullReader, LimitsRefuseHostileSizesAsSoonAsTheyAreMet)
{
    JsonLimits limits;
    limits.maxStringBytes = 8;
    limits.maxNumberChars = 5;
    limits.maxDepth = 3;
    // Eight bytes with a limit of 8 pass; value(1) is the token after "[".
    EXPECT_EQ(tokens("[\"12345678\"]", limits).value(1), QStringLiteral("str 12345678"));
    // Nine bytes exceed the limit of 8.
    EXPECT_TRUE(tokens("[\"123456789\"]", limits).last().contains(QStringLiteral("más de 8 bytes")));
    // Escapes count as written: six bytes for \u00f1.
    EXPECT_TRUE(tokens("[\"\\u00f1\\u00f1\"]", limits).last().contains(QStringLiteral("más de 8 bytes")));
    // The string limit holds for member names as well as for values.
    EXPECT_TRUE(tokens("{\"123456789\": 1}", limits).last().contains(QStringLiteral("más de 8 bytes")));
    // maxNumberChars 5: "12345" passes, and "123456" with six characters is refused.
    EXPECT_EQ(tokens("[12345]", limits).value(1), QStringLiteral("num 12345"));
    EXPECT_TRUE(tokens("[123456]", limits).last().contains(QStringLiteral("más de 5 caracteres")));
    // maxDepth 3: [[[1]]] gives seven tokens (three opens, the number and three closes), while a
    // fourth level of nesting is refused.
    EXPECT_EQ(tokens("[[[1]]]", limits).size(), 7);
    EXPECT_TRUE(tokens("[[[[1]]]]", limits).last().contains(QStringLiteral("más de 3")));

    // A 10 MB string is refused at its start, without being read into memory.
    const QByteArray huge = "{\"a\": [\"" + QByteArray(10 * 1024 * 1024, 'x') + "\"]}";
    // No limits are given here, so the defaults apply; the message names 65536 bytes as the string
    // limit.
    JsonPullReader r(huge);
    // token() returns the token last produced, so the loop ends at whichever of Error or End comes
    // first.
    while (r.next() != JsonToken::Error && r.token() != JsonToken::End) {
    }
    ASSERT_TRUE(r.failed());
    // Offset 7 is the opening quote of the string: { is byte 0, "a" fills bytes 1 to 3, : is 4,
    // the space is 5, [ is 6 and the quote is 7.
    EXPECT_EQ(r.errorOffset(), 7);
    // The path names the first element of the list under member a.
    EXPECT_EQ(r.errorPath(), QStringLiteral("$.a[0]"));
    EXPECT_TRUE(r.errorMessage().contains(QStringLiteral("más de 65536 bytes"))) << r.errorMessage().toStdString();
    // The string read so far stays below 70000 characters, so the reader stopped near the limit
    // instead of holding the 10 MB.
    EXPECT_TRUE(r.string().size() < 70000);
}

TEST(JsonPullReader, PathsAndPositionsOfErrors)
{
    // The fault is the number 01, which has a leading zero, inside the second operation.
    const QByteArray text = "{\n  \"Operaciones\": [\n    {\"ID\": 1},\n    {\"ID\": 01}\n  ]\n}";
    JsonPullReader r(text);
    while (r.next() != JsonToken::Error && r.token() != JsonToken::End) {
    }
    ASSERT_TRUE(r.failed());
    // The path counts list elements from 0, so the second operation is [1].
    EXPECT_EQ(r.errorPath(), QStringLiteral("$.Operaciones[1].ID"));
    int line = 0, column = 0;
    JsonPullReader::position(text, r.errorOffset(), &line, &column);
    EXPECT_EQ(line, 4);
    EXPECT_EQ(column, 12);
    // A fault in a member's name is placed at its object, not at the member before it.
    JsonPullReader name("{\"Operaciones\": [{\"ID\": 1, \"I\xFF\": 2}]}");
    while (name.next() != JsonToken::Error && name.token() != JsonToken::End) {
    }
    EXPECT_EQ(name.errorPath(), QStringLiteral("$.Operaciones[0]"));
    EXPECT_EQ(jsonPathStep(QStringLiteral("a b")), QStringLiteral("[\"a b\"]"));
    EXPECT_EQ(jsonPathStep(QStringLiteral("x\ny")), QStringLiteral("[\"x\\u000ay\"]"));
}

// ---------------------------------------------------------------- a return in a program folder

const QString kCuit = kContentCuit;

// A customs document number with its check letter.
QString documento(const QString &first15)
{
    // Used to build Permiso_Despacho values whose check letter is right, so the data fillReturn
    // writes raises no field-rule warning even in strict imports.
    return first15 + LetraVerificadora(first15);
}

// Google Test builds a new fixture for each test, so every test starts from its own ContentStore,
// and key is the 2023/5 return that kMinimal describes.
class ReturnExchange : public ::testing::Test {
protected:
    ContentStore store;
    DeclarationKey key = declaration(2023, 5);

    // Each call builds a new importer over the store's own database and its reference data.
    ReturnImporter importer() { return ReturnImporter(store.own(), &store.reference()); }
    // Lenient and without replace unless a test says otherwise. The CUIT of the order is kCuit,
    // and a document whose key carries another CUIT is refused.
    ReturnImportResult import(const QByteArray &text, bool replace = false, bool strict = false)
    {
        ReturnImportOptions o;
        o.cuit = kCuit;
        o.replace = replace;
        o.strict = strict;
        return importer().import(text, o);
    }
    // Empty bytes when exportReturn finds no return for k, so tests can compare the text or test
    // isEmpty without unwrapping the optional.
    QByteArray exported(const DeclarationKey &k)
    {
        const auto e = exportReturn(store.own(), k);
        return e ? e->text : QByteArray();
    }

    // A return with every part and every kind of value: texts with accents,
    // quotes and backslashes, exact amounts, a date with a time of day (the
    // text import stores those), Null where the schema allows it.
    void fillReturn(const DeclarationKey &k)
    {
        // Written through the table classes rather than the importer, so a round trip through
        // export and import can be compared with rows the importer never saw.
        DeclarationRecord d;
        d.key = k;
        d.mesCierre = 12;
        d.actividad = 620100;
        d.hora = QTime(10, 30, 15);
        d.sinMovim = false;
        DeclarationsTable(store.own()).insert(d);

        SubjectRecord s;
        s.key = k;
        s.codSociedad = 1;
        s.cuitExt = 55000002884.0;
        s.identificacion = QStringLiteral("NIF-Ñ1");
        s.denominacion = QStringLiteral("Ñandú \"El Bueno\" S.A. \\ €");
        s.nacionalidad = 240;
        s.domicilio = QStringLiteral("Avenida 1");
        s.caracterSujetoExterior = 0;
        s.domicilioPais = 240;
        s.paraisosFiscales = false;
        s.independiente = true;
        SubjectsTable(store.own()).insert(s);
        // A second subject reuses s, changing only its code, name and the Boolean that becomes
        // Null.
        s.codSociedad = 7;
        s.denominacion = QStringLiteral("Otro");
        // Exported as "paraisos_fiscales": null, which the round-trip test looks for.
        s.paraisosFiscales = std::nullopt;
        SubjectsTable(store.own()).insert(s);

        // Only subject 1 gets a form of linkage, giving the one linkage row in the part counts.
        LinkageRecord l;
        l.key = k;
        l.codSociedad = 1;
        l.codVinculacion = 1;
        l.forma = 2;
        l.participacion = 12.5;
        LinkagesTable(store.own()).insert(l);

        QuestionnaireRecord q;
        q.key = k;
        // i % 3 cycles through 0, 1, 2, giving Null, true, false in turn, so every state of an
        // answer is stored at least once.
        for (int i = 0; i < QuestionnaireRecord::kItems; ++i)
            q.answers[size_t(i)] = i % 3 == 0 ? std::optional<bool>() : std::optional<bool>(i % 3 == 1);
        QuestionnaireTable(store.own()).insert(q);

        // Three operations are written by reusing o: subject 1 with IDs 1 and 2, then subject 7
        // with ID 1, giving the parts {2, 1, 1, 3}.
        OperationRecord o;
        o.key = k;
        o.codSociedad = 1;
        o.id = 1;
        o.codOperacion = 1;
        o.sujetoEmisor = QStringLiteral("Emisor");
        o.denominacion = QStringLiteral("GRENADA");
        o.domicilio = QStringLiteral("Calle");
        o.pais = QStringLiteral("55000002884");
        o.fecha = QDate(k.periodo, k.mes, 10);
        // For 2023, periodo % 100 is 23, padded to "23"; with the 13 characters after it this
        // makes the 15 that documento expects before the check letter.
        o.permisoDespacho =
            documento(QString::number(k.periodo % 100).rightJustified(2, u'0') + QStringLiteral("001IC04000001"));
        o.partidaArancelaria = QStringLiteral("0101.21.00");
        o.paisOrigenDestino = QStringLiteral("55000002884");
        o.paisProcedencia = QStringLiteral("55000002884");
        o.unidad = QStringLiteral("07");
        // Amounts are scaled by ten thousand: 35000 is 3.5 and 12345678 is 1234.5678, just as
        // 105000 stands for 10.5 elsewhere in this file.
        o.cantUnidades = Money::fromScaled(35000);
        o.fobUnitario = 0.1;
        o.montoFobTotal = Money::fromScaled(12345678);
        o.cuitAce = QStringLiteral(" ");
        o.valorAporte = Money();
        OperationsTable(store.own()).insert(o);
        o.id = 2;
        o.codOperacion = 2;
        // The second operation swaps issuer for receiver: Sujeto_Emisor becomes Null and
        // Sujeto_Receptor is set.
        o.sujetoEmisor = std::nullopt;
        o.sujetoReceptor = QStringLiteral("Receptor");
        o.permisoDespacho =
            documento(QString::number(k.periodo % 100).rightJustified(2, u'0') + QStringLiteral("001EC01000002"));
        // -1 scaled is -0.0001, the smallest negative amount, which must be exported as "-0.0001".
        o.montoFobTotal = Money::fromScaled(-1);
        // A very small double, which the export must write as 0.0000001 without an exponent.
        o.fobUnitario = 1e-7;
        OperationsTable(store.own()).insert(o);
        o.codSociedad = 7;
        o.id = 1;
        o.codOperacion = 5;
        // The largest amount that can be stored: 9223372036854775807 scaled, exported as
        // "922337203685477.5807".
        o.montoFobTotal = Money::fromScaled(std::numeric_limits<qint64>::max());
        o.fobUnitario = std::nullopt;
        OperationsTable(store.own()).insert(o);
        // A time of day on a date, as the text import may store it.
        store.own().execute(QStringLiteral("update Operaciones set Fecha = ? where COD_sociedad = 7"),
                            {QDateTime(QDate(k.periodo, k.mes, 2), QTime(8, 5, 9), Qt::UTC)});
    }

    // A snapshot of every part of one return that can be compared as a whole with the defaulted
    // ==, so any change in any table shows up as a single failure.
    struct Rows {
        std::optional<DeclarationRecord> ddjj;
        std::vector<SubjectRecord> subjects;
        std::vector<LinkageRecord> linkages;
        std::optional<QuestionnaireRecord> questionnaire;
        std::vector<OperationRecord> operations;
        // Read straight from the column, so the time of day written after the inserts in
        // fillReturn is compared as well.
        QStringList fechas;  // as stored, time of day included
        bool operator==(const Rows &) const = default;
    };
    Rows rowsOf(const DeclarationKey &k)
    {
        Rows r;
        r.ddjj = DeclarationsTable(store.own()).find(k);
        r.subjects = SubjectsTable(store.own()).all(k);
        r.linkages = LinkagesTable(store.own()).all(k);
        r.questionnaire = QuestionnaireTable(store.own()).find(k);
        r.operations = OperationsTable(store.own()).list(k).all();
        // DeclarationCriteria gives a where clause and its bound values limited to k, so the other
        // return's rows are left out.
        const Criteria c = DeclarationCriteria(k);
        // Ordered by subject and ID, so the list stays the same from one read to the next and can
        // be compared.
        for (const Row &row : store.own().query(
                 QStringLiteral("select Fecha from Operaciones where %1 order by COD_sociedad, ID").arg(c.text),
                 c.values))
            r.fechas << row.value(0).toDateTime().toString(Qt::ISODate);
        return r;
    }
    // returnHasRows looks for any rows of k, not only its register row; the orphan subject in the
    // replace test shows those rows count too.
    bool nothingStoredFor(const DeclarationKey &k) { return !returnHasRows(store.own(), k); }
};

// A small valid document; the cases below change one thing in it.
const QByteArray kMinimal = R"({
  "format": "qvrs-return/1",
  "_note": "a comment: ignored",
  "key": {"CUIT": "20-12345678-6", "PERIODO": 2023, "MES": 5, "SECUENCIA": 0, "DJ": 1, "TIPO_DJ": 1, "IRREGULAR": 0},
  "DDJJ": {"HORA": "10:30:00", "SinMovim": false},
  "SOCIEDADES_EXTRANJERAS": [
    {"CODSOCIEDAD": 1, "cuitExt": 55000002884, "identificacion": "NIF", "denominacion": "Uno", "domicilio": "Calle"}
  ],
  "FORMAS_VINCULACION": [{"COD_sociedad": 1, "CodVinculacion": 1, "Participacion": 10}],
  "CUESTIONARIO": [],
  "Operaciones": [
    {"COD_sociedad": 1, "ID": 1, "COD_OPERACION": 3, "Denominacion": "X", "Domicilio": "Y", "Pais": "240",
     "Fecha": "2023-05-10", "Monto_FOB_Total": "10.5"}
  ]
})";

// Replaces only the first occurrence of from, so a case pattern such as "\"ID\": 1" changes the
// first operation alone.
QByteArray changed(QByteArray text, const QByteArray &from, const QByteArray &to)
{
    const qsizetype at = text.indexOf(from);
    // A pattern that is not there throws, so a mistyped case fails instead of quietly testing
    // kMinimal unchanged.
    if (at < 0)
        throw std::runtime_error("case text not found: " + from.toStdString());
    return text.replace(at, from.size(), to);
}

// One "path: message" line per problem, printed beside failed expectations.
QString problemsText(const std::vector<ReturnProblem> &problems)
{
    QStringList lines;
    for (const ReturnProblem &p : problems)
        lines << p.path + QStringLiteral(": ") + p.message;
    return lines.join(u'\n');
}

// Export, remove, import in strict mode, export again: the rows must be equal and the bytes
// identical.
TEST_F(ReturnExchange, TheExportIsCanonicalAndImportsBackToTheSameRowsAndBytes)
{
    fillReturn(key);
    const Rows before = rowsOf(key);
    const QByteArray first = exported(key);
    ASSERT_FALSE(first.isEmpty());

    // Another return of the same taxpayer stays untouched throughout.
    const DeclarationKey other = declaration(2023, 6);
    fillReturn(other);
    const QByteArray otherText = exported(other);

    // Removing the register row leaves no rows of the return at all, as the next assert checks, so
    // the import that follows is not refused for an existing return.
    DeclarationsTable(store.own()).remove(key);
    ASSERT_TRUE(nothingStoredFor(key));
    // strict is true, so any field-rule warning would have refused the import; the data fillReturn
    // writes breaks no rule.
    const ReturnImportResult r = import(first, false, true);
    ASSERT_EQ(r.outcome, ReturnImportResult::Outcome::Imported) << problemsText(r.errors).toStdString();
    EXPECT_EQ(r.warningCount, 0) << problemsText(r.warnings).toStdString();
    // Two subjects, one linkage, one questionnaire, three operations.
    EXPECT_EQ(r.parts, (ReturnParts{2, 1, 1, 3}));
    EXPECT_FALSE(r.replaced);
    EXPECT_EQ(rowsOf(key), before);
    // Exporting again gives the very same bytes, which is what makes the export canonical.
    EXPECT_EQ(exported(key), first);
    EXPECT_EQ(exported(other), otherText);

    // The exact values survive: the largest amount, a negative one, the double
    // nearest to 0.1, a date with its time of day, Null in a Boolean.
    EXPECT_TRUE(first.contains("\"Monto_FOB_Total\": \"922337203685477.5807\""));
    EXPECT_TRUE(first.contains("\"Monto_FOB_Total\": \"-0.0001\""));
    EXPECT_TRUE(first.contains("\"FOB_Unitario\": 0.1,"));
    EXPECT_TRUE(first.contains("\"FOB_Unitario\": 0.0000001,"));
    EXPECT_TRUE(first.contains("\"Fecha\": \"2023-05-02 08:05:09\""));
    EXPECT_TRUE(first.contains("\"paraisos_fiscales\": null"));
    EXPECT_TRUE(first.contains(QStringLiteral("\"denominacion\": \"Ñandú \\\"El Bueno\\\" S.A. \\\\ €\"").toUtf8()));
}

// The rows are first stored from kMinimal, then edited with SQL to hold texts the importer itself
// would never have accepted.
TEST_F(ReturnExchange, TextsTheFormatRefusesAreNamedByTheExport)
{
    // The editors let any character through; the format takes Windows-1252
    // without control characters. The export writes the return as it is and
    // names what its import will refuse.
    ASSERT_EQ(import(kMinimal).outcome, ReturnImportResult::Outcome::Imported);
    // The bound values follow the order of the ? marks: the new text first, then the values of the
    // return's criteria.
    store.own().execute(QStringLiteral("update SOCIEDADES_EXTRANJERAS set denominacion = ? where %1")
                            .arg(DeclarationCriteria(key).text),
                        Params{QStringLiteral("Uno \u2713")} + DeclarationCriteria(key).values);
    store.own().execute(
        QStringLiteral("update Operaciones set Domicilio = ? where %1").arg(DeclarationCriteria(key).text),
        Params{QStringLiteral("Calle\t1")} + DeclarationCriteria(key).values);
    const std::optional<ExportedReturn> e = exportReturn(store.own(), key);
    ASSERT_TRUE(e.has_value());
    const std::vector<ReturnProblem> expected = {
        {QStringLiteral("$.SOCIEDADES_EXTRANJERAS[0].denominacion"),
         QStringLiteral("el texto tiene el carácter U+2713, que no es de Windows-1252")},
        {QStringLiteral("$.Operaciones[0].Domicilio"),
         QStringLiteral("el texto tiene un carácter de control (código 9)")},
    };
    // refusedTexts names the same paths and messages that the import gives as errors at the end of
    // this test.
    EXPECT_EQ(e->refusedTexts, expected);
    EXPECT_EQ(e->refusedTextCount, 2);
    EXPECT_TRUE(e->text.contains("\"Domicilio\": \"Calle\\u00091\""));
    // replace is true because the return exists; without it the outcome would be Exists, not the
    // refusal under test.
    const ReturnImportResult back = import(e->text, true);
    EXPECT_EQ(back.outcome, ReturnImportResult::Outcome::Refused);
    EXPECT_EQ(back.errors, expected);
}

TEST_F(ReturnExchange, TheWholeRangeOfAnAmountGoesThroughExactly)
{
    // The smallest and largest scaled values, -1 (the smallest negative amount) and 0.
    for (const qint64 scaled :
         {std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max(), qint64(-1), qint64(0)}) {
        // Removed and imported again on each pass, so every iteration starts from kMinimal without
        // needing replace.
        DeclarationsTable(store.own()).remove(key);
        ASSERT_EQ(import(kMinimal).outcome, ReturnImportResult::Outcome::Imported);
        // No where clause: this return is the only one in the store, so only its operation
        // changes.
        store.own().execute(QStringLiteral("update Operaciones set Monto_FOB_Total = ?"),
                            {QVariant::fromValue(Money::fromScaled(scaled))});
        const QByteArray text = exported(key);
        const ReturnImportResult r = import(text, true);
        ASSERT_EQ(r.outcome, ReturnImportResult::Outcome::Imported) << scaled << problemsText(r.errors).toStdString();
        EXPECT_EQ(OperationsTable(store.own()).find(key, 1, 1)->montoFobTotal, Money::fromScaled(scaled));
        // Importing and exporting again must reproduce the same bytes at every value tested.
        EXPECT_EQ(exported(key), text);
    }
    // One ten-thousandth beyond either end is refused.
    for (const char *beyond : {"\"-922337203685477.5809\"", "922337203685477.5808", "-9223372036854775.808"}) {
        // The pattern includes the quotes, so a bare replacement turns the string amount into a
        // JSON number.
        const ReturnImportResult r = import(changed(kMinimal, "\"10.5\"", beyond));
        ASSERT_EQ(r.outcome, ReturnImportResult::Outcome::Refused) << beyond;
        EXPECT_TRUE(r.errors.front().message.contains(QStringLiteral("fuera del rango de un importe"))) << beyond;
    }
}

TEST_F(ReturnExchange, TheCanonicalTextOfASmallReturn)
{
    const ReturnImportResult r = import(kMinimal);
    ASSERT_EQ(r.outcome, ReturnImportResult::Outcome::Imported) << problemsText(r.errors).toStdString();
    // The export writes every column of each table in a fixed order, with two-space indents and a
    // final newline. Columns kMinimal leaves out are filled: 0 for numbers, false for Booleans, ""
    // for texts and null for columns that allow it. The "_note" member is dropped, and 10.5 is
    // written with four decimals.
    EXPECT_EQ(QString::fromUtf8(exported(key)), QStringLiteral(R"({
  "format": "qvrs-return/1",
  "key": {
    "CUIT": "20-12345678-6",
    "PERIODO": 2023,
    "MES": 5,
    "SECUENCIA": 0,
    "DJ": 1,
    "TIPO_DJ": 1,
    "IRREGULAR": 0
  },
  "DDJJ": {
    "MESCIERRE": 0,
    "ACTIVIDAD": 0,
    "MAGIC": 0,
    "TOTAL": 0,
    "HORA": "10:30:00",
    "SinMovim": false
  },
  "SOCIEDADES_EXTRANJERAS": [
    {
      "CODSOCIEDAD": 1,
      "cuitExt": 55000002884,
      "identificacion": "NIF",
      "denominacion": "Uno",
      "nacionalidad": 0,
      "domicilio": "Calle",
      "caracter_sujeto_exterior": 0,
      "domicilio_pais": 0,
      "paraisos_fiscales": false,
      "Independiente": false
    }
  ],
  "FORMAS_VINCULACION": [
    {
      "COD_sociedad": 1,
      "CodVinculacion": 1,
      "campotexto": 0,
      "Forma": 0,
      "Participacion": 10
    }
  ],
  "CUESTIONARIO": [],
  "Operaciones": [
    {
      "COD_sociedad": 1,
      "ID": 1,
      "COD_OPERACION": 3,
      "Sujeto_Emisor": "",
      "Sujeto_Receptor": "",
      "Denominacion": "X",
      "Domicilio": "Y",
      "Pais": "240",
      "Fecha": "2023-05-10",
      "Permiso_Despacho": "",
      "Partida_Arancelaria": "",
      "Pais_Origen_Destino": "",
      "Pais_Procedencia": "",
      "Unidad": "",
      "Cant_Unidades": null,
      "FOB_Unitario": null,
      "Monto_FOB_Total": "10.5000",
      "Cuit_ACE": "",
      "Valor_Aporte": null,
      "Fecha_Aporte": null
    }
  ]
}
)"));
    // No rows exist for 2023/6, so the export gives nothing rather than an empty return.
    EXPECT_FALSE(exportReturn(store.own(), declaration(2023, 6)).has_value());
}

TEST_F(ReturnExchange, NamesMatchWithoutRegardToCaseAndRowsMayRepeatTheirKey)
{
    // Column names written in lower case are accepted, a row may repeat the key's CUIT and PERIODO
    // when they agree with "key", and a member starting with "_" is accepted even when its value
    // is an object.
    QByteArray text = changed(kMinimal, "\"COD_OPERACION\": 3",
                              "\"cod_operacion\": 3, \"cuit\": \"20-12345678-6\", "
                              "\"periodo\": 2023, \"_why\": {\"any\": [1, 2]}");
    // Part names are matched without regard to case as well.
    text = changed(text, "\"Operaciones\"", "\"OPERACIONES\"");
    // A bare JSON number is accepted as an amount; 10.5 is stored as 105000 scaled.
    text = changed(text, "\"Monto_FOB_Total\": \"10.5\"", "\"monto_fob_total\": 10.5");
    const ReturnImportResult r = import(text);
    ASSERT_EQ(r.outcome, ReturnImportResult::Outcome::Imported) << problemsText(r.errors).toStdString();
    EXPECT_EQ(OperationsTable(store.own()).find(key, 1, 1)->montoFobTotal, Money::fromScaled(105000));
}

TEST_F(ReturnExchange, EachRefusalNamesItsPlaceAndNothingIsStored)
{
    // One character more than the 100 the denominacion column admits.
    const QByteArray longName(101, 'a');
    // from and to edit kMinimal once; path must equal one error's path and message must be found
    // within that error's message.
    const struct {
        QByteArray from, to;
        const char *path;
        const char *message;
    } cases[] = {
        // Types and ranges of the schema.
        {"\"COD_OPERACION\": 3", "\"COD_OPERACION\": \"3\"", "$.Operaciones[0].COD_OPERACION", "entero de 16 bits"},
        {"\"COD_OPERACION\": 3", "\"COD_OPERACION\": 32768", "$.Operaciones[0].COD_OPERACION",
         "fuera del rango de la columna (-32768 a 32767)"},
        {"\"COD_OPERACION\": 3", "\"COD_OPERACION\": 3.0", "$.Operaciones[0].COD_OPERACION", "sin decimales"},
        {"\"ID\": 1", "\"ID\": 2147483648", "$.Operaciones[0].ID", "(-2147483648 a 2147483647)"},
        {"\"ID\": 1", "\"ID\": 99999999999999999999999", "$.Operaciones[0].ID", "fuera del rango"},
        {"\"Participacion\": 10", "\"Participacion\": 1e999", "$.FORMAS_VINCULACION[0].Participacion",
         "fuera del rango de la columna"},
        {"\"Monto_FOB_Total\": \"10.5\"", "\"Monto_FOB_Total\": \"10.12345\"", "$.Operaciones[0].Monto_FOB_Total",
         "tiene 5 decimales"},
        {"\"Monto_FOB_Total\": \"10.5\"", "\"Monto_FOB_Total\": 10.12345", "$.Operaciones[0].Monto_FOB_Total",
         "tiene 5 decimales"},
        {"\"Monto_FOB_Total\": \"10.5\"", "\"Monto_FOB_Total\": 1e3", "$.Operaciones[0].Monto_FOB_Total",
         "sin exponente"},
        {"\"Monto_FOB_Total\": \"10.5\"", "\"Monto_FOB_Total\": \"10,50\"", "$.Operaciones[0].Monto_FOB_Total",
         "un punto decimal"},
        {"\"Monto_FOB_Total\": \"10.5\"", "\"Monto_FOB_Total\": \"922337203685477.5808\"",
         "$.Operaciones[0].Monto_FOB_Total", "fuera del rango de un importe"},
        {"\"Monto_FOB_Total\": \"10.5\"", "\"Monto_FOB_Total\": true", "$.Operaciones[0].Monto_FOB_Total",
         "se esperaba un importe"},
        {"\"SinMovim\": false", "\"SinMovim\": \"no\"", "$.DDJJ.SinMovim", "se esperaba true, false o null"},
        {"\"SinMovim\": false", "\"SinMovim\": 0", "$.DDJJ.SinMovim", "se esperaba true, false o null"},
        {"\"Fecha\": \"2023-05-10\"", "\"Fecha\": \"2023-02-29\"", "$.Operaciones[0].Fecha", "fecha válida"},
        {"\"Fecha\": \"2023-05-10\"", "\"Fecha\": \"10/05/2023\"", "$.Operaciones[0].Fecha", "fecha válida"},
        {"\"Fecha\": \"2023-05-10\"", "\"Fecha\": \"0999-12-31\"", "$.Operaciones[0].Fecha", "años 1000 a 9999"},
        {"\"Fecha\": \"2023-05-10\"", "\"Fecha\": 20230510", "$.Operaciones[0].Fecha", "una fecha"},
        {"\"HORA\": \"10:30:00\"", "\"HORA\": \"24:00:00\"", "$.DDJJ.HORA", "hora válida"},
        {"\"HORA\": \"10:30:00\"", "\"HORA\": \"2023-05-10\"", "$.DDJJ.HORA", "hora válida"},
        {"\"Denominacion\": \"X\"", "\"Denominacion\": \"\"", "$.Operaciones[0].Denominacion",
         "no admite un texto vacío"},
        {"\"denominacion\": \"Uno\"", "\"denominacion\": \"" + longName + "\"",
         "$.SOCIEDADES_EXTRANJERAS[0].denominacion", "tiene 101 caracteres y la columna admite 100"},
        {"\"denominacion\": \"Uno\"", "\"denominacion\": \"a\\u0001b\"", "$.SOCIEDADES_EXTRANJERAS[0].denominacion",
         "carácter de control (código 1)"},
        {"\"denominacion\": \"Uno\"", "\"denominacion\": \"\xE2\x9C\x93\"", "$.SOCIEDADES_EXTRANJERAS[0].denominacion",
         "U+2713, que no es de Windows-1252"},
        {"\"denominacion\": \"Uno\"", "\"denominacion\": [\"Uno\"]", "$.SOCIEDADES_EXTRANJERAS[0].denominacion",
         "un texto de hasta 100 caracteres"},
        {"\"Pais\": \"240\"", "\"Pais\": 240", "$.Operaciones[0].Pais", "un texto de hasta 11"},
        // Required columns, defaults a column refuses, Null in a row's key.
        {"\"CODSOCIEDAD\": 1, ", "", "$.SOCIEDADES_EXTRANJERAS[0]", "falta la columna CODSOCIEDAD, que es obligatoria"},
        {"\"ID\": 1, ", "", "$.Operaciones[0]", "falta la columna ID, que es obligatoria"},
        {"\"HORA\": \"10:30:00\", ", "", "$.DDJJ", "falta la columna HORA, que es obligatoria"},
        {"\"domicilio\": \"Calle\"", "\"nacionalidad\": 1", "$.SOCIEDADES_EXTRANJERAS[0]",
         "falta la columna domicilio: su valor por omisión es el texto vacío"},
        {"\"ID\": 1", "\"ID\": null", "$.Operaciones[0].ID", "no admite null"},
        // Names.
        {"\"COD_OPERACION\": 3", "\"COD_OPERACION\": 3, \"Bogus\": 1", "$.Operaciones[0].Bogus",
         "columna desconocida de Operaciones"},
        {"\"COD_OPERACION\": 3", "\"COD_OPERACION\": 3, \"cod_operacion\": 3", "$.Operaciones[0].cod_operacion",
         "la columna COD_OPERACION está repetida"},
        {"\"CUESTIONARIO\": []", "\"CUESTIONARIO\": [], \"Extra\": []", "$.Extra", "miembro desconocido"},
        {"\"CUESTIONARIO\": []", "\"CUESTIONARIO\": [], \"cuestionario\": []", "$.cuestionario", "está repetido"},
        {"\"CUESTIONARIO\": []", "\"CUESTIONARIO\": {}", "$.CUESTIONARIO", "se esperaba una lista de filas"},
        {"\"CUESTIONARIO\": []", "\"CUESTIONARIO\": [1]", "$.CUESTIONARIO[0]", "se esperaba un objeto"},
        {"\"CUESTIONARIO\": []", "\"CUESTIONARIO\": [{}, {}]", "$.CUESTIONARIO[1]", "un solo cuestionario"},
        // The key and the rows of another return.
        {"\"format\": \"qvrs-return/1\"", "\"format\": \"qvrs-return/2\"", "$.format", "esta versión lee"},
        {"\"format\": \"qvrs-return/1\",", "", "$", "falta \"format\""},
        {"\"DDJJ\": {\"HORA\": \"10:30:00\", \"SinMovim\": false},", "", "$", "falta \"DDJJ\""},
        {"\"CUIT\": \"20-12345678-6\", ", "", "$.key", "falta la columna CUIT de la clave"},
        {"\"CUIT\": \"20-12345678-6\"", "\"CUIT\": \"20-99999999-6\"", "$.key.CUIT",
         "la orden es para el CUIT \"20-12345678-6\""},
        {"\"MES\": 5", "\"MES\": 13", "$.key.MES", "el mes va de 1 a 12"},
        {"\"DJ\": 1", "\"DJ\": 4", "$.key.DJ", "1, 2 o 3"},
        {"\"TIPO_DJ\": 1", "\"TIPO_DJ\": 2", "$.key.TIPO_DJ", "siempre 1"},
        {"\"SECUENCIA\": 0", "\"SECUENCIA\": 10", "$.key.SECUENCIA", "0 (Original) a 9"},
        {"\"PERIODO\": 2023", "\"PERIODO\": 1997", "$.key.PERIODO", "El año fiscal es inválido"},
        {"\"IRREGULAR\": 0}", "\"IRREGULAR\": 0, \"HORA\": \"10:00:00\"}", "$.key.HORA",
         "no es una columna de la clave"},
        {"\"COD_OPERACION\": 3", "\"COD_OPERACION\": 3, \"MES\": 6", "$.Operaciones[0].MES",
         "la fila es de otra declaración: MES es 5 en \"key\""},
        {"\"HORA\": \"10:30:00\"", "\"HORA\": \"10:30:00\", \"CUIT\": \"20-12345678-7\"", "$.DDJJ.CUIT",
         "la fila es de otra declaración"},
        // References and duplicates.
        {"{\"COD_sociedad\": 1, \"CodVinculacion\"", "{\"COD_sociedad\": 2, \"CodVinculacion\"",
         "$.FORMAS_VINCULACION[0].COD_sociedad", "el sujeto 2 no está en SOCIEDADES_EXTRANJERAS"},
        {"{\"COD_sociedad\": 1, \"ID\"", "{\"COD_sociedad\": 3, \"ID\"", "$.Operaciones[0].COD_sociedad",
         "el sujeto 3 no está"},
        {"\"Participacion\": 10}]", "\"Participacion\": 10}, {\"COD_sociedad\": 1}]", "$.FORMAS_VINCULACION[1]",
         "ya tiene su forma de vinculación en $.FORMAS_VINCULACION[0]"},
        {"\"domicilio\": \"Calle\"}",
         "\"domicilio\": \"Calle\"}, {\"CODSOCIEDAD\": 1, \"identificacion\": \"a\", \"denominacion\": \"b\", "
         "\"domicilio\": \"c\"}",
         "$.SOCIEDADES_EXTRANJERAS[1]", "CODSOCIEDAD 1 ya está en $.SOCIEDADES_EXTRANJERAS[0]"},
        {"\"Monto_FOB_Total\": \"10.5\"}",
         "\"Monto_FOB_Total\": \"10.5\"}, {\"COD_sociedad\": 1, \"ID\": 1, \"Denominacion\": \"X\", \"Domicilio\": "
         "\"Y\", \"Pais\": \"240\"}",
         "$.Operaciones[1]", "la operación ID 1 del sujeto 1 ya está en $.Operaciones[0]"},
        // The document itself.
        {"\"Uno\"", "\"Uno\" \"Dos\"", "$.SOCIEDADES_EXTRANJERAS[0].denominacion", "JSON no válido en la línea 7"},
        {"\"Uno\"", "\"Un\xC3\"", "$.SOCIEDADES_EXTRANJERAS[0].denominacion", "UTF-8 inválido"},
    };
    // Each case is imported on its own into an empty store, so it must be refused with the
    // expected error and must leave no row behind.
    for (const auto &c : cases) {
        const QByteArray text = changed(kMinimal, c.from, c.to);
        const ReturnImportResult r = import(text);
        const QString all = problemsText(r.errors);
        EXPECT_EQ(r.outcome, ReturnImportResult::Outcome::Refused) << c.to.toStdString();
        bool found = false;
        // An error is matched when both its path and its message agree, so a case is not satisfied
        // by a message that names another place.
        for (const ReturnProblem &p : r.errors)
            found = found || (p.path == QLatin1String(c.path) && p.message.contains(QString::fromUtf8(c.message)));
        EXPECT_TRUE(found) << c.to.toStdString() << "\n expected " << c.path << ": " << c.message << "\n got:\n"
                           << all.toStdString();
        EXPECT_TRUE(nothingStoredFor(key)) << c.to.toStdString();
    }
    // After every case has run, no operation row exists anywhere, so no refusal wrote a part of a
    // return before failing.
    EXPECT_EQ(store.own().scalar(QStringLiteral("select count(*) from Operaciones")).toInt(), 0);
}

TEST_F(ReturnExchange, EveryErrorIsListedNotOnlyTheFirst)
{
    // Four independent faults: a value above the 16-bit range, five decimals in an amount, a text
    // where an integer belongs, and a number where a text belongs.
    QByteArray text = changed(kMinimal, "\"COD_OPERACION\": 3", "\"COD_OPERACION\": 40000");
    text = changed(text, "\"Monto_FOB_Total\": \"10.5\"", "\"Monto_FOB_Total\": \"1.23456\"");
    text = changed(text, "\"CodVinculacion\": 1", "\"CodVinculacion\": \"1\"");
    // A value of the wrong type is one error, not also the empty text its
    // column would otherwise hold.
    text = changed(text, "\"Denominacion\": \"X\"", "\"Denominacion\": 5");
    const ReturnImportResult r = import(text);
    // Exactly four, so no fault is reported twice.
    EXPECT_EQ(r.errorCount, 4) << problemsText(r.errors).toStdString();

    // Hostile numbers of errors are counted, and only the first ones kept.
    QByteArray many =
        changed(kMinimal, "\"CUESTIONARIO\": []", "\"CUESTIONARIO\": [" + QByteArray("1,").repeated(5000) + "1]");
    const ReturnImportResult m = import(many);
    // Every error is counted, but only the first 200 are kept.
    EXPECT_EQ(m.errorCount, 5001);
    EXPECT_EQ(m.errors.size(), 200u);
}

TEST_F(ReturnExchange, AFaultyKeyIsOneErrorNotOneForEveryRow)
{
    // With MES 13 the key is not read, so the rows are not compared with it, and no error follows
    // for each row.
    const ReturnImportResult r = import(changed(kMinimal, "\"MES\": 5", "\"MES\": 13"));
    EXPECT_EQ(r.outcome, ReturnImportResult::Outcome::Refused);
    EXPECT_EQ(r.errors,
              (std::vector<ReturnProblem>{{QStringLiteral("$.key.MES"), QStringLiteral("el mes va de 1 a 12")}}));
    // keyRead false records that the key could not be used.
    EXPECT_FALSE(r.keyRead);
}

TEST_F(ReturnExchange, FieldRulesOfTheEditorsAreWarningsAndStrictMakesThemErrors)
{
    // A country CUIT that is neither on the list nor passes the check digit, a
    // customs document with a wrong check letter, dates the editor refuses.
    QByteArray text = changed(kMinimal, "\"cuitExt\": 55000002884", "\"cuitExt\": 55000002885");
    text = changed(text, "\"Fecha\": \"2023-05-10\"", "\"Fecha\": \"2023-06-01\"");
    // Two operations are added. ID 2, of type 1, is dated in 2024, has a Fecha_Aporte of 2008 and
    // a Permiso_Despacho with a wrong letter. ID 3, of type 2, is dated in an earlier month,
    // carries a correct document and has a five-digit Cuit_ACE.
    text = changed(text, "\"Monto_FOB_Total\": \"10.5\"}",
                   "\"Monto_FOB_Total\": \"10.5\"}, {\"COD_sociedad\": 1, \"ID\": 2, \"COD_OPERACION\": 1, "
                   "\"Denominacion\": \"X\", \"Domicilio\": \"Y\", \"Pais\": \"240\", \"Fecha\": \"2024-01-10\", "
                   "\"Permiso_Despacho\": \"23001IC04000001A\", \"Fecha_Aporte\": \"2008-12-31\"}, "
                   "{\"COD_sociedad\": 1, \"ID\": 3, \"COD_OPERACION\": 2, \"Denominacion\": \"X\", \"Domicilio\": "
                   "\"Y\", \"Pais\": \"240\", \"Fecha\": \"2023-03-01\", \"Permiso_Despacho\": \""
                       + documento(QStringLiteral("23001EC01000002")).toLatin1() + "\", \"Cuit_ACE\": \"20123\"}");
    // The expected warnings, listed in the order their rows and columns appear in the document.
    const std::vector<ReturnProblem> expected = {
        {QStringLiteral("$.SOCIEDADES_EXTRANJERAS[0].cuitExt"),
         QStringLiteral("El número de C.U.I.T. ingresado no es válido")},
        {QStringLiteral("$.Operaciones[0].Fecha"),
         QStringLiteral("La fecha de operación debe corresponder al mes de la DJ.")},
        {QStringLiteral("$.Operaciones[1].Fecha"),
         QStringLiteral("La fecha de Oficialización no puede ser mayor que el año de la DDJJ.")},
        {QStringLiteral("$.Operaciones[1].Fecha_Aporte"),
         QStringLiteral("La fecha debe estar comprendida entre el 01/01/2009 y el 31/12/2050.")},
        {QStringLiteral("$.Operaciones[1].Permiso_Despacho"), QStringLiteral("El Número de Despacho es inválido.")},
        {QStringLiteral("$.Operaciones[2].Cuit_ACE"),
         QStringLiteral("Debe ingresar un CUIT de 11 posiciones sin guiones.")},
    };
    ReturnImportOptions lenient;
    lenient.cuit = kCuit;
    // check() runs every step of an import except storing: its outcome is Imported and it reports
    // warnings, yet it writes nothing, as the next checks show.
    const ReturnImportResult checked = importer().check(text, lenient);
    EXPECT_EQ(checked.outcome, ReturnImportResult::Outcome::Imported) << problemsText(checked.errors).toStdString();
    EXPECT_EQ(checked.warnings, expected) << problemsText(checked.warnings).toStdString();
    EXPECT_TRUE(nothingStoredFor(key)) << "check stores nothing";

    // In strict mode the same list comes back as errors, and no warnings remain.
    const ReturnImportResult strict = import(text, false, true);
    EXPECT_EQ(strict.outcome, ReturnImportResult::Outcome::Refused);
    EXPECT_EQ(strict.errors, expected);
    EXPECT_EQ(strict.warningCount, 0);
    EXPECT_TRUE(nothingStoredFor(key));

    // A lenient import stores all three operations and reports the same warnings.
    const ReturnImportResult stored = import(text);
    ASSERT_EQ(stored.outcome, ReturnImportResult::Outcome::Imported);
    EXPECT_EQ(stored.warnings, expected);
    EXPECT_EQ(OperationsTable(store.own()).count(key), 3);
}

TEST(OperationDates, TheEditorsDateRulesByTypeOfOperation)
{
    // The fourth argument of declaration is 3 here; the last check of this test uses 1 to show
    // that a missing Fecha_Aporte is refused only for the former.
    const DeclarationKey k = declaration(2023, 5, 0, 3);
    using R = std::vector<std::pair<QString, QString>>;
    // aporte defaults to a valid date, so only the rules about Fecha show unless a case passes
    // another value.
    const auto refusals = [&](int type, std::optional<QDate> fecha, std::optional<QDate> aporte = QDate(2023, 5, 1)) {
        return operationDateRefusals(k, type, fecha, aporte);
    };
    const QString fecha = QStringLiteral("Fecha"), aporte = QStringLiteral("Fecha_Aporte");
    // A general operation: up to the last day of the return's month; earlier months pass.
    EXPECT_EQ(refusals(3, QDate(2023, 5, 31)), R{});
    EXPECT_EQ(refusals(3, QDate(2020, 1, 1)), R{});
    EXPECT_EQ(refusals(3, QDate(2023, 6, 1)),
              (R{{fecha, QStringLiteral("La fecha de operación debe corresponder al mes de la DJ.")}}));
    EXPECT_EQ(refusals(3, std::nullopt), (R{{fecha, QStringLiteral("Debe ingresar la fecha de operación.")}}));
    // Imports and exports: the year, not after the return's.
    EXPECT_EQ(refusals(1, QDate(2023, 12, 31)), R{});
    EXPECT_EQ(refusals(1, QDate(2024, 1, 1)),
              (R{{fecha, QStringLiteral("La fecha de Oficialización no puede ser mayor que el año de la DDJJ.")}}));
    EXPECT_EQ(refusals(2, QDate(2024, 1, 1)),
              (R{{fecha, QStringLiteral("La fecha de cumplido no puede ser mayor que el año de la DDJJ.")}}));
    EXPECT_EQ(refusals(2, std::nullopt), (R{{fecha, QStringLiteral("Debe ingresar la fecha de cumplido.")}}));
    // The limits of the date boxes.
    const QString limits = QStringLiteral("La fecha debe estar comprendida entre el 01/01/2009 y el 31/12/2050.");
    // The lower limit is inclusive: 31 December 2008 is refused and 1 January 2009 passes.
    EXPECT_EQ(refusals(1, QDate(2008, 12, 31)), (R{{fecha, limits}}));
    EXPECT_EQ(refusals(1, QDate(2009, 1, 1)), R{});
    // The same limits apply to Fecha_Aporte, here with a date in 2051.
    EXPECT_EQ(refusals(3, QDate(2020, 1, 1), QDate(2051, 1, 1)), (R{{aporte, limits}}));
    // Kind 3 imports need the contribution's date.
    EXPECT_EQ(refusals(1, QDate(2023, 1, 1), std::nullopt),
              (R{{aporte, QStringLiteral("Debe ingresar el Valor del Aporte.")}}));
    EXPECT_EQ(operationDateRefusals(declaration(2023, 5, 0, 1), 1, QDate(2023, 1, 1), std::nullopt), R{});
}

TEST_F(ReturnExchange, AnExistingReturnIsReplacedOnlyWhenAskedInOneTransaction)
{
    fillReturn(key);
    const Rows before = rowsOf(key);
    // Without replace, an existing return is reported as Exists and left as it was.
    const ReturnImportResult refused = import(kMinimal);
    EXPECT_EQ(refused.outcome, ReturnImportResult::Outcome::Exists);
    EXPECT_EQ(rowsOf(key), before);

    // Stopped half-way through the rows: the old return is whole again.
    QByteArray many = kMinimal;
    QByteArray ops;
    // Adds IDs 2 to 600, so the document holds 600 operations.
    for (int id = 2; id <= 600; ++id)
        ops += ", {\"COD_sociedad\": 1, \"ID\": " + QByteArray::number(id)
               + ", \"Denominacion\": \"X\", \"Domicilio\": \"Y\", \"Pais\": \"240\", \"Fecha\": \"2023-05-10\"}";
    many = changed(many, "\"Monto_FOB_Total\": \"10.5\"}", "\"Monto_FOB_Total\": \"10.5\"}" + ops);
    int polls = 0;
    ReturnImportOptions o;
    o.cuit = kCuit;
    o.replace = true;
    // The second poll asks to stop, part of the way through the operations.
    o.cancelled = [&] { return ++polls == 2; };
    std::vector<qint64> told;
    o.progress = [&](qint64 stored, qint64 total) {
        told.push_back(stored);
        // 603 rows in all: the register row, one subject, one linkage and 600 operations; the
        // empty questionnaire adds nothing.
        EXPECT_EQ(total, 1 + 1 + 1 + 600);
    };
    const ReturnImportResult cancelled = importer().import(many, o);
    EXPECT_EQ(cancelled.outcome, ReturnImportResult::Outcome::Cancelled);
    EXPECT_EQ(polls, 2);
    // Told at the 256th operation: the register row, the subject, the form of linkage and 255 operations stored.
    EXPECT_EQ(told, std::vector<qint64>{258});
    // After the cancel the old return is whole, so the deletion of the old rows and the partial
    // insert were both undone together.
    EXPECT_EQ(rowsOf(key), before);

    // Replacing with kMinimal leaves only its rows: one subject, no questionnaire and one
    // operation, so the old rows are removed, not merged.
    const ReturnImportResult replaced = import(kMinimal, true);
    ASSERT_EQ(replaced.outcome, ReturnImportResult::Outcome::Imported);
    EXPECT_TRUE(replaced.replaced);
    EXPECT_EQ(SubjectsTable(store.own()).count(key), 1);
    EXPECT_FALSE(QuestionnaireTable(store.own()).exists(key));
    EXPECT_EQ(OperationsTable(store.own()).count(key), 1);

    // Rows of a return without its register row count as the return.
    DeclarationsTable(store.own()).remove(key);
    store.addSubject(key, 4, QStringLiteral("Huérfano"), 0, false);
    // A return is found to exist from any of its rows, not only from DDJJ.
    EXPECT_EQ(import(kMinimal).outcome, ReturnImportResult::Outcome::Exists);
}

// The size limit holds wherever a document comes from: given to the importer,
// read from a file, read from a pipe (where no size is known beforehand). A
// document of exactly the limit goes through.
TEST_F(ReturnExchange, ADocumentOverTheSizeLimitIsRefusedWhereverItComesFrom)
{
    const qint64 size = kMinimal.size();
    ReturnImportOptions options;
    options.cuit = kCuit;
    ReturnExchangeLimits limits;
    // One byte less than the document, so the size check alone refuses it.
    limits.maxFileBytes = size - 1;
    const ReturnImportResult over = ReturnImporter(store.own(), &store.reference(), limits).import(kMinimal, options);
    EXPECT_EQ(over.outcome, ReturnImportResult::Outcome::Refused);
    ASSERT_EQ(over.errors.size(), 1u);
    // A size refusal has a single error at the root path, giving both sizes.
    EXPECT_EQ(over.errors[0].path, QStringLiteral("$"));
    EXPECT_EQ(over.errors[0].message,
              QStringLiteral("el documento tiene %1 bytes; el máximo es %2").arg(size).arg(size - 1));
    EXPECT_EQ(store.count(QStringLiteral("DDJJ"), key), 0);
    // Exactly the limit is accepted: the comparison is inclusive.
    limits.maxFileBytes = size;
    EXPECT_EQ(ReturnImporter(store.own(), &store.reference(), limits).import(kMinimal, options).outcome,
              ReturnImportResult::Outcome::Imported);

    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("r.json"));
    const QString fifo = dir.filePath(QStringLiteral("r.fifo"));
    // ASSERT inside the lambda only returns from the lambda, which is why it returns void.
    auto writeBytes = [](const QString &path, const QByteArray &bytes) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size());
    };
    writeBytes(file, kMinimal);
    // mkfifo is the POSIX call; 0600 makes the pipe readable and writable by its owner only.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    for (const QString &path : {file, fifo}) {
        SCOPED_TRACE(path.toStdString());
        // Each source is read once with a limit one byte short and once with the exact size.
        for (const qint64 max : {size - 1, size}) {
            // A pipe's writer waits for its reader: it writes from another thread.
            std::thread writer;
            if (path == fifo)
                writer = std::thread([&] { writeBytes(fifo, kMinimal); });
            QByteArray read;
            QString error;
            const bool ok = readReturnFile(path, max, &read, &error);
            // Joined before writer leaves scope, because destroying a std::thread that is still
            // joinable calls std::terminate.
            if (writer.joinable())
                writer.join();
            if (max < size) {
                EXPECT_FALSE(ok);
                EXPECT_EQ(error, QStringLiteral("%1 tiene más de %2 bytes, el máximo que se importa").arg(path).arg(max));
                // On a refusal nothing read is handed back.
                EXPECT_TRUE(read.isEmpty());
            } else {
                EXPECT_TRUE(ok) << error.toStdString();
                EXPECT_EQ(read, kMinimal);
            }
        }
    }
}

TEST_F(ReturnExchange, ListGivesEveryKindWithTheSizeOfItsParts)
{
    fillReturn(key);
    // Three more returns for kCuit and one for another CUIT.
    store.addDeclaration(declaration(2022, 12, 1, 3, 1));
    store.addDeclaration(declaration(2023, 1, 0, 2));
    store.addSubject(declaration(2023, 1, 0, 2), 1, QStringLiteral("A"), 4);
    // Another CUIT, which the listing for kCuit leaves out.
    store.addDeclaration(declaration(2023, 1, 0, 2, 0, QStringLiteral("30-11111111-1")));
    const std::vector<ReturnSummary> list = listReturns(store.own(), kCuit);
    // Three entries: the return of the other CUIT is left out.
    ASSERT_EQ(list.size(), 3u);
    // The entries come out ordered by their first field, 1, 2 and 3, which matches the fourth
    // argument given to declaration for each return.
    EXPECT_EQ(list[0], (ReturnSummary{1, 2023, 5, 0, 1, false, false, 2, 3}));
    EXPECT_EQ(list[1], (ReturnSummary{2, 2023, 1, 0, 1, false, false, 1, 4}));
    EXPECT_EQ(list[2], (ReturnSummary{3, 2022, 12, 1, 1, true, false, 0, 0}));
}

}  // namespace
