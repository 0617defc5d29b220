// The databases built from data/: what the program reads from them, and how the
// builder behaves when a source file is wrong.

#include "TestSupport.h"
#include "platform/Program.h"

#include "platform/Database.h"
#include "store/ReferenceData.h"
#include "store/Session.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include <map>
#include <memory>
#include <vector>

using namespace qvrs;

namespace {

QByteArray readBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Truncate makes a shorter replacement drop the whole old text, so no tail of the copied source
// survives after a bad source is written. An ASSERT inside a void helper returns only from the
// helper, so the calling test goes on after a failed open.
void writeText(const QString &path, const QByteArray &text)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(text);
}

void copyFolder(const QString &from, const QString &to)
{
    QDir().mkpath(to);
    for (const QFileInfo &fi : QDir(from).entryInfoList(QDir::Files)) {
        const QString dst = to + u'/' + fi.fileName();
        ASSERT_TRUE(QFile::copy(fi.absoluteFilePath(), dst));
        // Copies keep the permissions of their source, which may be read-only. Adding owner write
        // lets writeText overwrite them and lets removeRecursively and the temporary folder delete
        // them.
        QFile::setPermissions(dst, QFile::permissions(dst) | QFileDevice::WriteOwner);
    }
}

QStringList columnNames(Database &db, const QString &table)
{
    QStringList names;
    for (const Row &r : db.query(QStringLiteral("PRAGMA table_info(\"%1\")").arg(table)))
        names << r.value(QStringLiteral("name")).toString();
    return names;
}

// The check digit of a CUIT: weights 5,4,3,2,7,6,5,4,3,2 over the first ten digits,
// 11 - sum mod 11, 11 giving 0 and 10 meaning the number cannot be valid.
bool cuitCheckDigitValid(const QString &digits)
{
    static const int weights[10] = {5, 4, 3, 2, 7, 6, 5, 4, 3, 2};
    // The length is checked first, so at(10) below is never read on a shorter text.
    if (digits.size() != 11)
        return false;
    int sum = 0;
    for (int i = 0; i < 10; ++i)
        sum += digits.at(i).digitValue() * weights[i];
    // Worked with 20123456786: 2·5+0·4+1·3+2·2+3·7+4·6+5·5+6·4+7·3+8·2 = 148, and 148 mod 11 = 5.
    // That gives 11 − 5 = 6, which matches the last digit.
    int check = 11 - sum % 11;
    // With 30710000030 the sum is 15+21+2+6 = 44, and 44 mod 11 = 0. That gives 11, which is taken
    // as check digit 0.
    if (check == 11)
        check = 0;
    // With 2728765432 the sum is 199 and 199 mod 11 = 1, so check is 10. No single digit can match
    // that, so the number is refused whatever its last digit.
    return check != 10 && check == digits.at(10).digitValue();
}

// One installation for the whole file, opened once (each open pays the key derivation).
// The tests only read it, apart from the scratch totals that printing overwrites anyway.
class BuiltData : public ::testing::Test {
protected:
    // Runs once before the first BuiltData test. Each database is released from the owner that
    // open returns and kept as a raw static, so TearDownTestSuite must delete all three itself.
    static void SetUpTestSuite()
    {
        // The installation comes first because the three paths and the connection text all come
        // from it.
        install = new test::TempInstall;
        ref = Database::open(install->referencePath(), install->connect()).release();
        nom = Database::open(install->nomenclatorPath(), install->connect()).release();
        host = Database::open(install->hostPath(), install->connect()).release();
    }
    static void TearDownTestSuite()
    {
        delete host;
        delete nom;
        delete ref;
        delete install;
    }

    // Shared by every BuiltData test, so a write made by one test is seen by any test that runs
    // after it.
    static test::TempInstall *install;
    static Database *ref, *nom, *host;
};

// Null until SetUpTestSuite runs; a BuiltData test run without the suite set up would dereference
// null.
test::TempInstall *BuiltData::install = nullptr;
Database *BuiltData::ref = nullptr;
Database *BuiltData::nom = nullptr;
Database *BuiltData::host = nullptr;

// ---------------------------------------------------------------- tables and columns

const QStringList kReferenceTables = {
    // The 24 tables reached through links of the program's own database...
    "CARACTER_DEL_SUJETO_DEL_EXTERIOR", "ADUANA1", "ADUANA2", "CUITEXTR", "CUITS", "ERRORES", "Importacion_Campos",
    "Importacion_CodigoImport", "Importacion_CodigoTabla", "Importacion_DesdeHasta", "Importacion_Formatos",
    "Importacion_TipoCampo", "METODOS_DESCRIPCION", "MSCONFIG", "OPERACIONES_ANUAL_DESCRIPCION", "paises", "paisesext",
    "PARAMETROS", "PROVINCI", "SELECCION_DJ", "SUPUESTOS_VINCULACION", "UNIDADES_MEDIDA", "VALORES_ARBOL", "E_BANCO",
    // ...and the two read directly from the reference database.
    "secuencias", "SUPA_CUIT_PAISES"};

TEST_F(BuiltData, ReferenceDatabaseHoldsExactlyItsTables)
{
    // Both lists are sorted the same way so that the order tableNames returns does not count. The
    // names themselves are still compared with exact case.
    QStringList expected = kReferenceTables;
    QStringList actual = ref->tableNames();
    expected.sort(Qt::CaseInsensitive);
    actual.sort(Qt::CaseInsensitive);
    EXPECT_EQ(actual, expected);
    // The nomenclator must hold this one table and nothing else.
    EXPECT_EQ(nom->tableNames(), QStringList{"Partidas_Arancelarias"});
    QStringList hostTables = host->tableNames();
    hostTables.sort(Qt::CaseInsensitive);
    EXPECT_EQ(hostTables, (QStringList{"actContrib", "contribs", "domicilio"}));
}

struct TableColumns {
    const char *database;  // "ref", "nom" or "host"
    const char *table;
    // Only the columns the program uses are listed; a table may have more, since the check below
    // is one of containment.
    QStringList columns;  // the columns the program reads or writes
};

const std::vector<TableColumns> kColumnsRead = {
    {"ref", "CARACTER_DEL_SUJETO_DEL_EXTERIOR", {"codigo", "descripcion"}},
    {"ref", "ADUANA1", {"codigo"}},
    {"ref", "ADUANA2", {"codigo"}},
    {"ref", "CUITEXTR", {"cuitext", "descripcion", "cod_tipo_sujeto", "es_paraiso_fiscal"}},
    {"ref", "Importacion_CodigoImport", {"codigo_Tabla", "nombre_Tabla"}},
    {"ref", "Importacion_Formatos", {"idformato", "tipo_tabla", "Nombre", "Separador_Decimal"}},
    {"ref",
     "Importacion_Campos",
     {"codigo_import", "idcampo", "concepto_campo", "Nombre_Campo", "LongitudP", "tipo_campo", "obligatorio"}},
    {"ref", "Importacion_DesdeHasta", {"idformato", "codigo_import", "idcampo", "Desde", "Hasta", "importa"}},
    {"ref", "MSCONFIG", {"NombreAplicativo", "Mensaje", "Activo"}},
    {"ref", "OPERACIONES_ANUAL_DESCRIPCION", {"codigo_operacion", "Descripcion", "importe_d", "importe_p"}},
    {"ref", "paisesext", {"CODIGO", "descrip"}},
    {"ref", "PARAMETROS", {"agencia"}},
    {"ref", "PROVINCI", {"CODIGO", "DESCRIP"}},
    {"ref", "SELECCION_DJ", {"Mostrar"}},
    {"ref", "SUPUESTOS_VINCULACION", {"codigo_supuesto", "Descripcion", "continuacion"}},
    {"ref", "UNIDADES_MEDIDA", {"codigo_medida", "descripcion"}},
    {"ref", "secuencias", {"Codigo", "DESCRIP"}},
    {"ref", "SUPA_CUIT_PAISES", {"cuitext", "descripcion", "cod_tipo_sujeto"}},
    {"nom", "Partidas_Arancelarias", {"IdPartida", "NroPartida", "KESPLIB"}},
    {"host", "contribs", {"cuit", "DESCRIP", "ncontrib", "mescierreejcom"}},
    {"host", "actContrib", {"ncontrib", "CodAct", "tipoAct"}},
    {"host",
     "domicilio",
     {"ncontrib", "domFiscal", "calle", "nro", "sector", "torre", "piso", "dtoofloc", "manzana", "localidad", "codProv",
      "codPostal"}},
};

TEST_F(BuiltData, TablesHaveTheColumnsTheProgramReads)
{
    for (const TableColumns &tc : kColumnsRead) {
        // Any tag other than "ref" or "nom" falls to the host register.
        Database &db = QLatin1String(tc.database) == QLatin1String("ref")   ? *ref
                       : QLatin1String(tc.database) == QLatin1String("nom") ? *nom
                                                                            : *host;
        const QStringList have = columnNames(db, QString::fromLatin1(tc.table));
        for (const QString &col : tc.columns)
            EXPECT_TRUE(have.contains(col, Qt::CaseInsensitive)) << tc.table << "." << col.toStdString();
    }
}

// The stored values must come back converted to Bool, not as the integers the engine keeps. Each
// case is checked for its type and then for its value.
TEST_F(BuiltData, BooleanColumnsComeBackAsBooleans)
{
    struct Case {
        Database *db;
        const char *sql;
        bool expected;
    };
    const Case cases[] = {
        {ref, "select Activo from MSCONFIG", true},
        {ref, "select Mostrar from SELECCION_DJ", true},
        {ref, "select agencia from parametros", false},
        {ref, "select obligatorio from Importacion_Campos where idcampo = 1", true},
        {ref, "select importa from Importacion_DesdeHasta where idformato = 1 and idcampo = 1", true},
        {host, "select domFiscal from domicilio where ncontrib = 101 and calle = 'AV. DE MAYO'", true},
    };
    for (const Case &c : cases) {
        const QVariant v = c.db->scalar(QString::fromLatin1(c.sql));
        EXPECT_EQ(v.typeId(), QMetaType::Bool) << c.sql;
        EXPECT_EQ(v.toBool(), c.expected) << c.sql;
    }
}

// ---------------------------------------------------------------- settings and short lists

TEST_F(BuiltData, SettingTablesHoldOneRowEach)
{
    for (const char *table : {"MSCONFIG", "SELECCION_DJ", "PARAMETROS"})
        EXPECT_EQ(ref->scalar(QStringLiteral("select count(*) from %1").arg(QLatin1String(table))).toInt(), 1) << table;
    const Row msg = ref->query(QStringLiteral("select * from msconfig")).at(0);
    EXPECT_FALSE(msg.value("NombreAplicativo").toString().trimmed().isEmpty());
    EXPECT_GT(msg.value("Mensaje").toString().size(), 40);
}

// Ten names are expected: Original and then Rectificativa 1 to 9.
TEST_F(BuiltData, SequencesAreNamedInStoredOrder)
{
    QStringList expected{"Original"};
    for (int i = 1; i <= 9; ++i)
        expected << QStringLiteral("Rectificativa %1").arg(i);
    QStringList names;
    int code = 0;
    // Read in stored order, as the register does when it looks a name up.
    for (const Row &r : ref->query(QStringLiteral("select Codigo, DESCRIP from secuencias"))) {
        // code++ requires the codes to run 0, 1, 2 and so on with no gap in the order read, so the
        // first row must be code 0.
        EXPECT_EQ(r.value("Codigo").toInt(), code++);
        names << r.value("DESCRIP").toString();
    }
    EXPECT_EQ(names, expected);
}

TEST_F(BuiltData, KindsOfSubjectMatchTheCountryCuitKinds)
{
    // A map makes the comparison ignore the order of the rows but keeps a one-to-one pairing of
    // code and name.
    const std::map<int, QString> expected = {
        {0, "Persona Jurídica"}, {1, "Persona Física"}, {2, "Otro tipo de entidad"}};
    std::map<int, QString> actual;
    for (const Row &r : ref->query(QStringLiteral("select * from caracter_del_sujeto_del_exterior")))
        actual[r.value("codigo").toInt()] = r.value("descripcion").toString();
    EXPECT_EQ(actual, expected);
    // The editor's list starts on its first entry: the legal person.
    EXPECT_EQ(ref->scalar(QStringLiteral("select codigo from caracter_del_sujeto_del_exterior")).toInt(), 0);
    // Every country CUIT carries one of these kinds.
    EXPECT_EQ(ref->scalar(QStringLiteral("select count(*) from cuitextr where cod_tipo_sujeto not in "
                                         "(select codigo from caracter_del_sujeto_del_exterior)"))
                  .toInt(),
              0);
}

TEST_F(BuiltData, CustomsCodesOfTheDocumentRulesExist)
{
    // Each code must be found as it is written. A missing code gives Null, whose toString is empty
    // and so does not match.
    for (const char *code : {"PART", "DSCE", "IC04", "EC01"})
        EXPECT_EQ(
            ref->scalar(QStringLiteral("select codigo from aduana2 where codigo = ?"), {QString::fromLatin1(code)})
                .toString(),
            QString::fromLatin1(code));
    // Offices of real document numbers (09001IC04000001U, 17073IC04092010Z).
    for (const char *office : {"001", "073"})
        EXPECT_FALSE(
            ref->scalar(QStringLiteral("select codigo from aduana1 where codigo = ?"), {QString::fromLatin1(office)})
                .isNull())
            << office;
    // A negative check: an office that does not exist must give Null, so the lookups above can
    // tell a hit from a miss.
    EXPECT_TRUE(
        ref->scalar(QStringLiteral("select codigo from aduana1 where codigo = ?"), {QStringLiteral("999")}).isNull());
}

TEST_F(BuiltData, OperationKindsAndTheirScratchTotals)
{
    // Returns an empty text for a code that does not exist, which would fail the startsWith checks
    // that follow.
    const auto describe = [&](int code) {
        return ref
            ->scalar(QStringLiteral("select Descripcion from Operaciones_Anual_Descripcion where codigo_operacion = ?"),
                     {code})
            .toString();
    };
    EXPECT_TRUE(describe(1).startsWith(QStringLiteral("Importación")));
    EXPECT_TRUE(describe(2).startsWith(QStringLiteral("Exportación")));
    EXPECT_GT(
        ref->scalar(QStringLiteral("select count(*) from Operaciones_Anual_Descripcion where codigo_operacion > 2"))
            .toInt(),
        0);
    // A code of 100 or more would not fit the two digits the presentation file uses.
    EXPECT_LT(ref->scalar(QStringLiteral("select max(codigo_operacion) from Operaciones_Anual_Descripcion")).toInt(),
              100)
        << "the presentation file writes the code in two digits";

    // Printing writes the totals as formatted texts, and a single blank for none.
    ref->execute(QStringLiteral("update Operaciones_Anual_descripcion set importe_d = ?, importe_p = ?"),
                 {QStringLiteral(" "), QStringLiteral(" ")});
    ref->execute(QStringLiteral("update Operaciones_Anual_descripcion set importe_d = ? where codigo_operacion = 1"),
                 {QStringLiteral("1.234.567,80")});
    // The formatted amount must come back as the same text and must not be read as a number.
    EXPECT_EQ(
        ref->scalar(QStringLiteral("select importe_d from Operaciones_Anual_descripcion where codigo_operacion = 1")),
        QVariant(QStringLiteral("1.234.567,80")));
    EXPECT_EQ(
        ref->scalar(QStringLiteral("select importe_p from Operaciones_Anual_descripcion where codigo_operacion = 2")),
        QVariant(QStringLiteral(" ")));
}

TEST_F(BuiltData, ParticipationIsTheFirstCaseOfLinkage)
{
    // The query has no order by clause, so the row at index 0 is the first one stored.
    const Rows rows = ref->query(QStringLiteral("select * from supuestos_vinculacion "));
    ASSERT_EQ(rows.size(), 2u) << "the linkage editor knows a case with and one without participation";
    EXPECT_EQ(rows[0].value("codigo_supuesto").toInt(), 1);
    EXPECT_TRUE(rows[0].value("Descripcion").toString().startsWith(QStringLiteral("Participación")));
    // The second case only has to carry some code other than 1.
    EXPECT_NE(rows[1].value("codigo_supuesto").toInt(), 1);
    for (const Row &r : rows)
        EXPECT_FALSE(r.value("continuacion").toString().isEmpty());
}

// ---------------------------------------------------------------- countries

TEST_F(BuiltData, ForeignCountriesLeaveOutArgentina)
{
    // Argentina (code 200) is in paises but must be missing from the foreign list; the like
    // patterns also catch a spelling of it stored under another code.
    EXPECT_TRUE(ref->scalar(QStringLiteral("select descrip from paisesext where codigo = 200")).isNull());
    EXPECT_EQ(ref->scalar(QStringLiteral("select count(*) from paisesext where descrip like '%ARGENTIN%' "
                                         "or descrip like '%ARG.%'"))
                  .toInt(),
              0);
    EXPECT_EQ(ref->scalar(QStringLiteral("select descrip from paises where codigo = 200")).toString(),
              QStringLiteral("ARGENTINA"));
    EXPECT_EQ(ref->scalar(QStringLiteral("select descrip from paisesext where codigo = 212")).toString(),
              QStringLiteral("ESTADOS UNIDOS"));
}

TEST_F(BuiltData, ACountryChosenByNameFindsItsCuitAndBack)
{
    // Every name of SUPA_CUIT_PAISES is one the residence list shows, with one CUIT per kind.
    EXPECT_EQ(ref->scalar(QStringLiteral("select count(*) from supa_cuit_paises where descripcion not in "
                                         "(select descrip from paisesext)"))
                  .toInt(),
              0);
    // Counts the pairs of name and kind that occur more than once. Zero means the editor's lookup
    // by name and kind finds at most one CUIT.
    EXPECT_EQ(
        ref->scalar(QStringLiteral("select count(*) from (select descripcion, cod_tipo_sujeto from supa_cuit_paises "
                                   "group by descripcion, cod_tipo_sujeto having count(*) > 1)"))
            .toInt(),
        0);

    // The editor's two lookups, with the names of countries.csv (not those of the CUIT table).
    const QString name = ref->scalar(QStringLiteral("select descrip from paisesext where codigo = 438")).toString();
    EXPECT_EQ(name, QStringLiteral("ALEMANIA,REP.FED."));
    const QVariant cuit = ref->scalar(QStringLiteral("select cuitext from SUPA_CUIT_PAISES where descripcion = ? and "
                                                     "cod_tipo_sujeto = ?"),
                                      {name, 0});
    // The CUIT comes back as a whole number, which is why toLongLong is used to compare it.
    EXPECT_EQ(cuit.toLongLong(), 55000004382LL);
    // The stored subject keeps the CUIT as a double; as text it must find the same row.
    for (const QVariant &key : {QVariant(55000004382.0), QVariant(QStringLiteral("55000004382"))})
        EXPECT_EQ(
            ref->scalar(QStringLiteral("select descripcion from SUPA_CUIT_PAISES where cuitext = ?"), {key}).toString(),
            name);

    // A kind the country code map leaves out, found by its name in the CUIT table.
    EXPECT_EQ(ref->scalar(QStringLiteral("select cuitext from SUPA_CUIT_PAISES where descripcion = 'URUGUAY' and "
                                         "cod_tipo_sujeto = 1"))
                  .toLongLong(),
              50000000016LL);
}

TEST_F(BuiltData, OperationCountryListIsConsistentWithinItself)
{
    // The operations editor shows names from CUITEXTR and finds the CUIT by that name.
    EXPECT_EQ(ref->scalar(QStringLiteral("select count(*) from (select descripcion, cod_tipo_sujeto from cuitextr "
                                         "group by descripcion, cod_tipo_sujeto having count(*) > 1)"))
                  .toInt(),
              0);
    // One spelling per country, whatever the kind (the source spells one country two ways).
    EXPECT_EQ(ref->scalar(QStringLiteral(
                              "select count(distinct descripcion) from cuitextr where descripcion like 'MICRONESIA%'"))
                  .toInt(),
              1);
    // Integer division by 10 drops the last digit, and % 10000000 keeps the seven digits before
    // it. For example, 55000003017 becomes 5500000301 and then 301. Each such group must use one
    // spelling only.
    EXPECT_EQ(
        ref->scalar(QStringLiteral("select count(*) from (select cuitext / 10 % 10000000 as country from cuitextr "
                                   "group by country having count(distinct descripcion) > 1)"))
            .toInt(),
        0);
    // The import compares the tax-haven flag as 0 or 1.
    EXPECT_EQ(
        ref->scalar(QStringLiteral("select count(*) from cuitextr where es_paraiso_fiscal not in (0, 1)")).toInt(), 0);
    // At least one country must be flagged, so a column left all zero is caught.
    EXPECT_GT(ref->scalar(QStringLiteral("select count(*) from cuitextr where es_paraiso_fiscal = 1")).toInt(), 0);
    // The CUIT is passed as text while the column holds a number, and the lookup must still find
    // the row.
    EXPECT_EQ(ref->scalar(QStringLiteral("select descripcion from cuitextr where cuitext = ? and cod_tipo_sujeto = 0"),
                          {QStringLiteral("55000003017")})
                  .toString(),
              QStringLiteral("AFGANISTAN"));
}

TEST_F(BuiltData, UnitCodesAreTwoCharacterTexts)
{
    EXPECT_EQ(ref->scalar(QStringLiteral("select descripcion from unidades_medida where codigo_medida = ?"),
                          {QStringLiteral("07")})
                  .toString(),
              QStringLiteral("UNIDAD"));
    // The code must come back as the two-character text "01" and not as the number 1; a number
    // would lose the leading zero.
    EXPECT_EQ(ref->scalar(QStringLiteral("select Codigo_Medida from unidades_medida where descripcion = ?"),
                          {QStringLiteral("KILOGRAMO")}),
              QVariant(QStringLiteral("01")));
    EXPECT_EQ(
        ref->scalar(QStringLiteral("select count(*) from unidades_medida where length(codigo_medida) <> 2")).toInt(),
        0);
}

// ---------------------------------------------------------------- import layouts

// The field order the import and export rely on, by table type.
const QStringList kSubjectFields = {"cuitext",        "identificacion",    "denominacion",
                                    "nacionalidad",   "domicilio",         "caracter_sujeto_Exterior",
                                    "domicilio_pais", "paraisos_fiscales", "Independiente"};
const QStringList kOperationFields = {"Codigo_Sociedad",
                                      "COD_OPERACION",
                                      "Sujeto_Emisor",
                                      "Sujeto_Receptor",
                                      "Denominacion",
                                      "Domicilio",
                                      "Pais",
                                      "Fecha",
                                      "Permiso_Despacho",
                                      "Partida_Arancelaria",
                                      "Pais_Origen_Destino",
                                      "Pais_Procedencia",
                                      "Unidad",
                                      "Cant_Unidades",
                                      "FOB_Unitario",
                                      "Monto_FOB_Total",
                                      "Cuit_ACE",
                                      "Valor_Aporte"};

TEST_F(BuiltData, StandardFormatsPairEveryFieldWithAUsablePosition)
{
    // This check is made once, before the formats are examined.
    EXPECT_GT(ref->scalar(QStringLiteral("select count(*) from Importacion_TipoCampo")).toInt(), 0)
        << "the import refuses to run without field types";

    struct Format {
        int id;
        int type;
        QStringList fields;
    };
    for (const Format &f :
         {Format{1, 1, kSubjectFields}, Format{2, 2, kOperationFields}, Format{3, 3, kOperationFields}}) {
        SCOPED_TRACE(f.id);
        // Format id and table type match one to one: format 1 is subjects, and formats 2 and 3 are
        // operations.
        EXPECT_EQ(ref->scalar(QStringLiteral("select tipo_tabla from importacion_formatos where idformato = ?"), {f.id})
                      .toInt(),
                  f.type);
        EXPECT_FALSE(
            ref->scalar(QStringLiteral("select nombre_Tabla from importacion_codigoimport where codigo_Tabla = ?"),
                        {f.type})
                .isNull());

        const Rows fields = ref->query(
            QStringLiteral("select * from importacion_campos where codigo_import = ? order by idcampo"), {f.type});
        const Rows positions = ref->query(
            QStringLiteral(
                "select * from importacion_desdehasta where codigo_import = ? and idformato = ? order by idcampo"),
            {f.type, f.id});
        // The two ASSERTs keep index k within both Rows below, and they make every field have
        // exactly one position.
        ASSERT_EQ(fields.size(), size_t(f.fields.size()));
        ASSERT_EQ(positions.size(), fields.size());

        // Holds each inclusive range already seen. For example, 1–10 and 11–15 do not overlap, but
        // 1–10 and 10–15 do, because neither 15 < 1 nor 10 > 10 holds.
        std::vector<std::pair<int, int>> taken;
        QSet<QString> concepts;
        for (size_t k = 0; k < fields.size(); ++k) {
            const Row &field = fields[k];
            const Row &pos = positions[k];
            const QString name = field.value("Nombre_Campo").toString();
            SCOPED_TRACE(name.toStdString());
            EXPECT_EQ(name, f.fields[qsizetype(k)]);
            EXPECT_EQ(pos.value("idcampo"), field.value("idcampo"));
            // Each concept may appear only once within a format.
            EXPECT_FALSE(concepts.contains(field.value("concepto_campo").toString()));
            concepts.insert(field.value("concepto_campo").toString());

            const int from = pos.value("Desde").toInt(), to = pos.value("Hasta").toInt();
            EXPECT_GE(from, 1);
            EXPECT_LE(from, to);
            // A position wider than the field's maximum would reject every line.
            EXPECT_LE(to - from + 1, field.value("LongitudP").toInt());
            for (const auto &[a, b] : taken)
                EXPECT_TRUE(to < a || from > b) << "overlaps " << a << "-" << b;
            taken.emplace_back(from, to);
            const int type = field.value("tipo_campo").toInt();
            EXPECT_GE(type, 1);
            EXPECT_LE(type, 5);
        }
    }
}

TEST_F(BuiltData, OperationFieldWidthsMatchWhatTheExportWritesAndTheImportReads)
{
    // The export picks its number form by width (16: six or two decimals, 15: an amount)
    // and its date form by width (10: dd/mm/yyyy, which the import reads back).
    struct Width {
        const char *name;
        int width;
        int type;
    };
    const Width widths[] = {{"Fecha", 10, 3},           {"Cant_Unidades", 16, 4}, {"FOB_Unitario", 16, 4},
                            {"Monto_FOB_Total", 15, 4}, {"Valor_Aporte", 15, 4},  {"Pais", 11, 2}};
    // Both operation formats must give each field the same width and type.
    for (int format : {2, 3}) {
        for (const Width &w : widths) {
            const Rows rows =
                ref->query(QStringLiteral("select c.tipo_campo, d.Desde, d.Hasta from importacion_campos c, "
                                          "importacion_desdehasta d where d.idcampo = c.idcampo and "
                                          "d.idformato = ? and c.Nombre_Campo = ?"),
                           {format, QString::fromLatin1(w.name)});
            ASSERT_EQ(rows.size(), 1u) << format << " " << w.name;
            // Desde and Hasta are both inclusive, so a field at 1–10 is 10 wide.
            EXPECT_EQ(rows[0].value("Hasta").toInt() - rows[0].value("Desde").toInt() + 1, w.width)
                << format << " " << w.name;
            EXPECT_EQ(rows[0].value("tipo_campo").toInt(), w.type) << format << " " << w.name;
        }
    }
}

TEST_F(BuiltData, StandardFormatsImportWhatTheirKindsOfReturnStore)
{
    // Declarations of kinds 1 and 2 store one blank and 0 as their contributions
    // whatever a file holds: format 2 does not take the two fields, so a file that
    // leaves them blank is not refused. Format 3 (kind 3) takes them.
    struct Expected {
        int format;
        const char *field;
        bool imported;
    };
    const Expected expected[] = {{2, "Cuit_ACE", false}, {2, "Valor_Aporte", false}, {3, "Cuit_ACE", true},
                                 {3, "Valor_Aporte", true}};
    // Each pair of format and field must match exactly one joined row.
    for (const Expected &e : expected) {
        const Rows rows = ref->query(QStringLiteral("select d.importa, c.obligatorio from importacion_campos c, "
                                                    "importacion_desdehasta d where d.idcampo = c.idcampo and "
                                                    "d.idformato = ? and c.Nombre_Campo = ?"),
                                     {e.format, QString::fromLatin1(e.field)});
        ASSERT_EQ(rows.size(), 1u) << e.format << " " << e.field;
        EXPECT_EQ(rows[0].value("importa").toBool(), e.imported) << e.format << " " << e.field;
        // A field left out must be one the user may turn on again.
        if (!e.imported) {
            EXPECT_FALSE(rows[0].value("obligatorio").toBool()) << e.format << " " << e.field;
        }
    }
    // Every other field of the standard formats is imported: the record stages read them all.
    for (int format : {1, 2, 3})
        EXPECT_EQ(ref->scalar(QStringLiteral("select count(*) from importacion_desdehasta d, importacion_campos c "
                                             "where d.idcampo = c.idcampo and d.idformato = ? and d.importa = 0 "
                                             "and c.Nombre_Campo not in ('Cuit_ACE', 'Valor_Aporte')"),
                              {format})
                      .toInt(),
                  0)
            << format;
    // A field the format imports can always be stored: numbers, dates and the
    // texts that refuse an empty value are mandatory.
    EXPECT_EQ(ref->scalar(QStringLiteral("select count(*) from importacion_campos where obligatorio = 0 and "
                                         "(tipo_campo in (3, 5) or (tipo_campo = 4 and Nombre_Campo not in "
                                         "('Codigo_Sociedad', 'Valor_Aporte')) or Nombre_Campo in "
                                         "('Denominacion', 'Domicilio', 'Pais', 'identificacion', 'denominacion', "
                                         "'domicilio'))"))
                  .toInt(),
              0);
}

// ---------------------------------------------------------------- host register and nomenclator

TEST_F(BuiltData, DemoTaxpayersAreCompleteWithValidCuits)
{
    const Rows taxpayers = host->query(QStringLiteral("select * from contribs"));
    // At least three taxpayers, which also makes front() below defined.
    ASSERT_GE(taxpayers.size(), 3u);
    // front() is the first row in stored order, with no order by clause.
    EXPECT_EQ(taxpayers.front().value("cuit").toString(), QStringLiteral("20-12345678-6"));
    // The three captured groups are joined without the dashes to give the 11 digits that the check
    // digit rule reads.
    const QRegularExpression dashed(QStringLiteral("^(\\d{2})-(\\d{8})-(\\d)$"));
    for (const Row &t : taxpayers) {
        const QString cuit = t.value("cuit").toString();
        SCOPED_TRACE(cuit.toStdString());
        const auto m = dashed.match(cuit);
        ASSERT_TRUE(m.hasMatch());
        EXPECT_TRUE(cuitCheckDigitValid(m.captured(1) + m.captured(2) + m.captured(3)));
        EXPECT_FALSE(t.value("DESCRIP").toString().isEmpty());
        const int month = t.value("mescierreejcom").toInt();
        EXPECT_TRUE(month >= 1 && month <= 12);

        const QVariant number = t.value("ncontrib");
        // Each taxpayer needs exactly one main activity.
        EXPECT_EQ(
            host->scalar(QStringLiteral("select count(*) from actContrib where ncontrib = ? and tipoAct = 'Principal'"),
                         {number})
                .toInt(),
            1);
        const Rows fiscal =
            host->query(QStringLiteral("select * from domicilio where ncontrib = ? and domFiscal = 1"), {number});
        // Each taxpayer needs exactly one fiscal address, so the index 0 reads below are defined.
        ASSERT_EQ(fiscal.size(), 1u);
        EXPECT_FALSE(fiscal[0].value("calle").toString().isEmpty());
        // This links two databases: the province code of the address in the host register must
        // exist in the reference database.
        EXPECT_FALSE(
            ref->scalar(QStringLiteral("select DESCRIP from provinci where CODIGO = ?"), {fiscal[0].value("codProv")})
                .isNull());
    }
}

TEST(CuitCheckDigit, FollowsTheWeightedRule)
{
    EXPECT_TRUE(cuitCheckDigitValid("20123456786"));
    EXPECT_FALSE(cuitCheckDigitValid("20123456787"));
    EXPECT_TRUE(cuitCheckDigitValid("30710000030"));  // 11 - sum mod 11 = 11 gives 0
    EXPECT_FALSE(cuitCheckDigitValid("2728765432"
                                     "0"));  // the digit would have to be 10
}

TEST_F(BuiltData, NomenclatorFindsItsHeadings)
{
    // Headings are looked up by their dotted text.
    EXPECT_EQ(nom->scalar(QStringLiteral("select KESPLIB from Partidas_Arancelarias where NroPartida = ?"),
                          {QStringLiteral("0101.21.00")})
                  .toString(),
              QStringLiteral("Reproductores de raza pura"));
    // No heading may have an empty or missing description.
    EXPECT_EQ(
        nom->scalar(QStringLiteral("select count(*) from Partidas_Arancelarias where KESPLIB is null or KESPLIB = ''"))
            .toInt(),
        0);
}

// ---------------------------------------------------------------- protection

TEST_F(BuiltData, FilesAreEncryptedAndRefuseAWrongPassword)
{
    for (const QString &path : {install->referencePath(), install->nomenclatorPath(), install->hostPath()}) {
        SCOPED_TRACE(path.toStdString());
        // Reads only the first 16 bytes, the size of the header a plain database file starts with.
        const QByteArray head = readBytes(path).left(16);
        ASSERT_EQ(head.size(), 16);
        // The size argument keeps the final zero byte in the literal, so the whole 16-byte header
        // is compared. An encrypted file must not start with it.
        EXPECT_NE(head, QByteArray("SQLite format 3\0", 16));
        try {
            // The database returned is thrown away at once. Opening must fail, and reaching the
            // next line means it did not.
            Database::open(path, QStringLiteral(";PWD=not-the-password"));
            ADD_FAILURE() << "opened with a wrong password";
        } catch (const DbError &e) {
            // A wrong password must be reported as "not a database", not as some other error.
            EXPECT_EQ(e.number(), DbErr::NotADatabase);
        }
    }
}

// ---------------------------------------------------------------- the builder

class Builder : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Each test gets a fresh temporary folder, so the damage a test does to the source does
        // not reach other tests.
        ASSERT_TRUE(dir.isValid());
        data = dir.path() + QStringLiteral("/data");
        source = data + QStringLiteral("/kv010000");
        // The copied source goes to data/kv010000, where the builder looks when given the data
        // folder.
        copyFolder(test::dataDir() + QStringLiteral("/kv010000"), source);
        target = dir.path() + QStringLiteral("/Kv010000.mdb");
    }
    bool leftovers() const
    {
        // True if the temporary file or its journal is still there beside the target.
        return QFileInfo::exists(target + QStringLiteral(".tmp"))
               || QFileInfo::exists(target + QStringLiteral(".tmp-journal"));
    }

    QTemporaryDir dir;
    QString data, source, target;
};

struct BadSource {
    const char *what;
    const char *file;
    QByteArray content;
};

// Each entry replaces one file of an otherwise sound source copy with the content shown.
const BadSource kBadSources[] = {
    {"unclosed quote", "PROVINCI.csv", "CODIGO,DESCRIP\n1,\"BUENOS AIRES\n2,CATAMARCA\n"},
    {"field count", "PROVINCI.csv", "CODIGO,DESCRIP\n1,BUENOS AIRES,EXTRA\n"},
    {"text in a number column", "PROVINCI.csv", "CODIGO,DESCRIP\nuno,BUENOS AIRES\n"},
    {"not a Boolean", "MSCONFIG.csv", "NombreAplicativo,Mensaje,Activo\nA,B,yes\n"},
    {"unknown column", "PROVINCI.csv", "CODIGO,NOMBRE\n1,BUENOS AIRES\n"},
    {"duplicate key", "PROVINCI.csv", "CODIGO,DESCRIP\n1,BUENOS AIRES\n1,OTRA\n"},
    {"quote inside a plain field", "PROVINCI.csv", "CODIGO,DESCRIP\n1,BUENOS \"AIRES\"\n"},
    {"table not in the schema", "SIN_TABLA.csv", "a\n1\n"},
    {"broken schema", "schema.sql", "CREATE TABLE PROVINCI (CODIGO SMALLINT,"},
};

TEST_F(Builder, ABadSourceLeavesTheExistingFileUntouchedAndNoTemporaryFile)
{
    // A good build first, whose bytes serve as the reference that every failed build must leave as
    // they are.
    buildReferenceDatabase(data, target, test::password());
    const QByteArray good = readBytes(target);
    ASSERT_FALSE(good.isEmpty());

    for (const BadSource &bad : kBadSources) {
        SCOPED_TRACE(bad.what);
        // The old copy is removed first, because QFile::copy will not overwrite, so each case
        // starts from a sound source.
        QDir(source).removeRecursively();
        copyFolder(test::dataDir() + QStringLiteral("/kv010000"), source);
        writeText(source + u'/' + QLatin1String(bad.file), bad.content);

        EXPECT_THROW(buildReferenceDatabase(data, target, test::password()), std::runtime_error);
        // A failed build must leave the existing file byte for byte as it was.
        EXPECT_EQ(readBytes(target), good);
        EXPECT_FALSE(leftovers());

        const QString fresh = dir.path() + QStringLiteral("/fresh.mdb");
        // A failed build to a new path must leave neither the file nor its temporary file.
        EXPECT_THROW(buildReferenceDatabase(data, fresh, test::password()), std::runtime_error);
        EXPECT_FALSE(QFileInfo::exists(fresh));
        EXPECT_FALSE(QFileInfo::exists(fresh + QStringLiteral(".tmp")));
    }
    // The good file still opens.
    EXPECT_EQ(
        Database::open(target, test::connect())->scalar(QStringLiteral("select count(*) from secuencias")).toInt(), 10);
}

TEST_F(Builder, ReadsQuotedFieldsCommentsNullsAndTypedValues)
{
    QDir(source).removeRecursively();
    QDir().mkpath(source);
    // One table with one column of each type the builder has to convert. Column x has a default
    // value and does not appear in the CSV header.
    writeText(source + QStringLiteral("/schema.sql"),
              "CREATE TABLE T (id INTEGER PRIMARY KEY, t VARCHAR(40), n SMALLINT, b BOOLEAN, m CURRENCY, "
              "d DATETIME, r DOUBLE, x TEXT DEFAULT 'por defecto');");
    // The file is named in lower case while the table is T, so the file must be matched to the
    // table without case.
    writeText(source + QStringLiteral("/t.csv"),  // file name case differs from the table's
              "# SAMPLE: a comment line before the header\r\n"
              "id,t,n,b,m,d,r\r\n"
              "1,\"a, b\",,-1,1234.5678,2024-02-29,2.5\r\n"
              "2,\"dice \"\"hola\"\"\",7,false,,2024-02-29 13:45:00,\r\n"
              "3,\"dos\nlíneas\",,TRUE,-0.01,,\r\n"
              "\r\n"
              "4,,0,0,0,,1e3");  // last line without an ending
    // This build must succeed, since the whole source is the hand-written one above.
    buildReferenceDatabase(data, target, test::password());

    auto db = Database::open(target, test::connect());
    const Rows rows = db->query(QStringLiteral("select * from T order by id"));
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].value("t").toString(), QStringLiteral("a, b"));
    // An empty field in a number column becomes Null.
    EXPECT_TRUE(rows[0].isNull("n"));
    // The value -1 is read as true.
    EXPECT_EQ(rows[0].value("b"), QVariant(true));
    EXPECT_EQ(rows[0].value("m").value<Money>(), Money::fromScaled(12345678));
    // A date written without a time gives midnight.
    EXPECT_EQ(rows[0].value("d").toDateTime(), QDateTime(QDate(2024, 2, 29), QTime(0, 0)));
    EXPECT_EQ(rows[0].value("r").toDouble(), 2.5);
    // A column missing from the header takes its default value.
    EXPECT_EQ(rows[0].value("x").toString(), QStringLiteral("por defecto"));

    EXPECT_EQ(rows[1].value("t").toString(), QStringLiteral("dice \"hola\""));
    EXPECT_EQ(rows[1].value("n").toInt(), 7);
    EXPECT_EQ(rows[1].value("b"), QVariant(false));
    EXPECT_TRUE(rows[1].isNull("m"));
    EXPECT_EQ(rows[1].value("d").toDateTime(), QDateTime(QDate(2024, 2, 29), QTime(13, 45)));
    EXPECT_TRUE(rows[1].isNull("r"));

    // A quoted field may span lines, and its line break is kept.
    EXPECT_EQ(rows[2].value("t").toString(), QStringLiteral("dos\nlíneas"));
    EXPECT_EQ(rows[2].value("m").value<Money>(), Money::fromScaled(-100));

    EXPECT_EQ(rows[3].value("t").toString(), QString());  // empty text, not Null
    EXPECT_FALSE(rows[3].isNull("t"));
    EXPECT_EQ(rows[3].value("b"), QVariant(false));
    EXPECT_EQ(rows[3].value("r").toDouble(), 1000.0);
}

TEST_F(Builder, ABuildReplacesTheOldFile)
{
    buildReferenceDatabase(data, target, test::password());
    // Changes the built file so that the next build can be shown to replace it.
    Database::open(target, test::connect())->execute(QStringLiteral("update msconfig set Activo = 0"));

    buildReferenceDatabase(data, target, test::password());
    // The rebuilt file has the source value again, so no content of the old file survives.
    EXPECT_EQ(Database::open(target, test::connect())->scalar(QStringLiteral("select Activo from msconfig")),
              QVariant(true));
    EXPECT_FALSE(leftovers());
}

TEST_F(Builder, RefusesToWriteAnUnprotectedFile)
{
    // An empty password must be refused rather than writing a file anyone could read.
    EXPECT_THROW(buildReferenceDatabase(data, target, QString()), std::runtime_error);
    EXPECT_FALSE(QFileInfo::exists(target));
}

TEST_F(Builder, LayOutCopiesHelpAndReportTemplatesWhenPresent)
{
    for (const char *sub : {"pos_aran", "verq"})
        copyFolder(test::dataDir() + u'/' + QLatin1String(sub), data + u'/' + QLatin1String(sub));
    writeText(data + QStringLiteral("/QVRS.hlp"), "help");
    writeText(data + QStringLiteral("/djanu969.rpt"), "form");
    writeText(data + QStringLiteral("/cuestion.rpt"), "questionnaire");

    const QString prog = dir.path() + QStringLiteral("/inst/prog");
    // Lays out the installation in inst/prog.
    layOutInstallation(data, prog, test::password());
    EXPECT_EQ(readBytes(prog + QStringLiteral("/QVRS.hlp")), QByteArray("help"));
    EXPECT_EQ(readBytes(prog + QStringLiteral("/djanu969.rpt")), QByteArray("form"));
    EXPECT_EQ(readBytes(prog + QStringLiteral("/cuestion.rpt")), QByteArray("questionnaire"));
    EXPECT_TRUE(QFileInfo::exists(prog + QStringLiteral("/Kv010000.mdb")));
    EXPECT_TRUE(QFileInfo::exists(prog + QStringLiteral("/pos_aran.mdb")));
    // verq.mdb goes to the parent of the program folder and not into it.
    EXPECT_TRUE(QFileInfo::exists(dir.path() + QStringLiteral("/inst/verq.mdb")));
    // Only the listed databases are built; the program's own database is not created here.
    EXPECT_FALSE(QFileInfo::exists(prog + QStringLiteral("/QVRS.mdb")));
}

// ---------------------------------------------------------------- TempInstall

TEST(TempInstallTest, PointsTheProgramAtItsFolderAndRestoresTheEnvironment)
{
    // The variable is saved so that it can be compared once both installations have been
    // destroyed.
    const QByteArray before = qgetenv("QVRS_PROGRAM_DIR");
    QString first;
    {
        test::TempInstall a;
        first = a.programDir();
        // While it exists, an installation redirects the program's folder, its host register and
        // its password to itself.
        EXPECT_EQ(programFolder(), QDir::cleanPath(a.programDir()));
        EXPECT_EQ(hostRegisterPath(), QDir::cleanPath(a.hostPath()));
        EXPECT_EQ(databasePassword(), a.password());

        // Each installation has its own files.
        test::TempInstall b;
        // A second installation takes over for as long as it is alive.
        EXPECT_EQ(programFolder(), QDir::cleanPath(b.programDir()));
        // Changing b's reference database must leave a's copy as it was.
        Database::open(b.referencePath(), b.connect())->execute(QStringLiteral("update seleccion_dj set Mostrar = 0"));
        EXPECT_EQ(
            Database::open(a.referencePath(), a.connect())->scalar(QStringLiteral("select Mostrar from seleccion_dj")),
            QVariant(true));
    }
    // Destroying the installations puts the variable back as it was before.
    EXPECT_EQ(qgetenv("QVRS_PROGRAM_DIR"), before);
    // The first installation's folder is removed when it is destroyed.
    EXPECT_FALSE(QFileInfo::exists(first));
}

}  // namespace
