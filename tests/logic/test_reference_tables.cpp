// The tables reached outside the declaration's own: the import layouts and
// the settings through the links to the reference database, and the host's
// register of taxpayers.
#include "TestSupport.h"
#include "platform/Database.h"
#include "platform/Messages.h"
#include "store/HostRegister.h"
#include "store/ImportLayouts.h"
#include "store/Schema.h"
#include "store/Session.h"
#include "store/Settings.h"
#include "store/Store.h"

#include <gtest/gtest.h>

using namespace qvrs;

namespace {

// Each test starts from a fresh temporary install whose own database is created against its
// reference database and then linked to it, so the import and settings tables queried through own
// are the reference file's. Two user formats of table type 1, ids 11 and 12, sit beside the
// shipped ones; only 11 gets positions.
class LinkedTablesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The global session is cleared first so nothing from an earlier test carries over, then
        // given this install's connect string before any database is created or opened.
        resetSession();
        session().connectSuffix = inst.connect();
        createOwnDatabaseAt(inst.ownPath(), inst.referencePath(), inst.connect());
        own = Database::open(inst.ownPath(), inst.connect());
        // The linking must come before the inserts below, because the Importacion_Formatos reached
        // through own is the reference database's table; the rename test reads format 12 back from
        // the reference file to confirm that writes land there.
        LinkReferenceTables(*own);
        // Two formats of the user's beside the shipped standard ones.
        own->execute(QStringLiteral("insert into Importacion_Formatos (idformato, tipo_tabla, Nombre, "
                                    "Separador_Decimal) values (11, 1, 'Mi formato año', 0), (12, 1, 'Otro', 1)"));
        // Format 11 gets a copy of format 1's nine positions, so it starts with the same layout
        // (record length 270) and can be shifted, deleted or refused without touching format 1.
        own->execute(QStringLiteral("insert into Importacion_DesdeHasta (idformato, codigo_import, idcampo, Desde, "
                                    "Hasta, importa) select 11, codigo_import, idcampo, Desde, Hasta, importa "
                                    "from Importacion_DesdeHasta where idformato = 1"));
    }
    void TearDown() override
    {
        own.reset();
        resetSession();
    }

    qint64 count(const QString &sql) { return own->scalar(sql).toLongLong(); }
    // The reference database itself, to see that writes reached it.
    std::unique_ptr<Database> reference() { return Database::open(inst.referencePath(), inst.connect()); }

    test::TempInstall inst;
    MessageSink sink;
    std::unique_ptr<Database> own;
};

// Listings come back ordered by their keys: table types by code, formats of a type by id with
// shipped format 1 before the user's 11, fields by idCampo, and positions one per field.
TEST_F(LinkedTablesTest, TableTypesFormatsFieldsAndPositionsInTheirOrder)
{
    ImportLayouts layouts(*own);
    const std::vector<TableTypeRecord> types = layouts.tableTypes();
    ASSERT_EQ(types.size(), 3u);
    EXPECT_EQ(types[0].codigoTabla, 1);
    EXPECT_EQ(types[0].nombreTabla, QStringLiteral("Sujetos del Exterior"));
    EXPECT_EQ(types[2].codigoTabla, 3);

    const std::vector<ImportFormatRecord> formats = layouts.formats(1);
    ASSERT_EQ(formats.size(), 3u);
    EXPECT_EQ(formats[0].idFormato, 1);
    EXPECT_EQ(formats[0].nombre, QStringLiteral("Sujetos del Exterior - Formato Estándar"));
    EXPECT_EQ(formats[0].separadorDecimal, 1);
    EXPECT_EQ(formats[1].nombre, QStringLiteral("Mi formato año"));
    // A table type with no formats counts 0 rather than failing, and an unknown format id yields
    // an empty optional.
    EXPECT_EQ(layouts.formatCount(1), 3);
    EXPECT_EQ(layouts.formatCount(9), 0);
    EXPECT_FALSE(layouts.format(99));

    const std::vector<ImportFieldRecord> fields = layouts.fields(1);
    ASSERT_EQ(fields.size(), 9u);
    EXPECT_EQ(fields[0].nombreCampo, QStringLiteral("cuitext"));
    EXPECT_EQ(fields[0].longitudP, 11);
    EXPECT_TRUE(fields[0].obligatorio);
    for (size_t i = 1; i < fields.size(); ++i)
        EXPECT_LT(fields[i - 1].idCampo, fields[i].idCampo);
    // The concept lookup is scoped to a table type: the same concept under type 2 finds nothing.
    const auto byConcept = layouts.fieldByConcept(1, fields[2].conceptoCampo);
    ASSERT_TRUE(byConcept);
    EXPECT_EQ(byConcept->idCampo, fields[2].idCampo);
    EXPECT_FALSE(layouts.fieldByConcept(2, fields[2].conceptoCampo));

    const std::vector<FieldPositionRecord> positions = layouts.positions(1, 1);
    ASSERT_EQ(positions.size(), fields.size());
    EXPECT_EQ(positions[0].desde, 1);
    EXPECT_EQ(positions[0].hasta, 11);
    EXPECT_EQ(positions[8].hasta, 270);
    EXPECT_EQ(layouts.recordLength(1), 270);
    EXPECT_EQ(layouts.recordLength(99), 0);
    EXPECT_TRUE(layouts.hasFieldTypes());
    // hasFieldTypes reads the table on each call rather than at construction, so emptying
    // Importacion_TipoCampo turns it false on the same object.
    own->execute(QStringLiteral("delete from Importacion_TipoCampo"));
    EXPECT_FALSE(layouts.hasFieldTypes());
}

// The cases run in order against shared state: format 11 is still named 'Mi formato año' when 12
// tries that name in capitals, and only later renames itself. Names compare without regard to
// case, Ñ and Á included, across shipped and user formats alike, leaving out the format being
// renamed; a name of spaces counts as empty.
TEST_F(LinkedTablesTest, RenamingKeepsNamesUniqueWithoutRegardToCase)
{
    ImportLayouts layouts(*own);
    using R = ImportLayouts::RenameResult;
    struct Case {
        const char *what;
        qint32 format;
        QString name;
        R result;
    } cases[] = {
        {"blank", 12, QStringLiteral("   "), R::EmptyName},
        {"another format's name in capitals, Spanish letters too", 12, QStringLiteral("MI FORMATO AÑO"), R::NameTaken},
        {"a standard format's name", 11, QStringLiteral("sujetos del exterior - formato ESTÁNDAR"), R::NameTaken},
        {"its own name in capitals", 11, QStringLiteral("MI FORMATO AÑO"), R::Renamed},
        {"a new name with a quote", 12, QStringLiteral("L'autre"), R::Renamed},
        {"no such format", 99, QStringLiteral("Nuevo"), R::NoFormat},
    };
    for (const Case &c : cases)
        EXPECT_EQ(layouts.rename(c.format, c.name), c.result) << c.what;
    EXPECT_EQ(layouts.format(11)->nombre, QStringLiteral("MI FORMATO AÑO"));  // as typed
    EXPECT_EQ(layouts.format(12)->nombre, QStringLiteral("L'autre"));
    // Read from the reference file itself: the quote is stored intact and the rename reached the
    // linked table.
    EXPECT_EQ(reference()->scalar(QStringLiteral("select Nombre from Importacion_Formatos where idformato = 12")),
              QVariant(QStringLiteral("L'autre")));
    // Length is not one of RenameResult's answers: a 71-character name reaches the store, which
    // throws DbError with TooLong, so callers must catch DbError as well as read the result.
    try {
        layouts.rename(12, QString(71, u'x'));
        ADD_FAILURE() << "a name of 71 characters was stored";
    } catch (const DbError &e) {
        EXPECT_EQ(e.number(), DbErr::TooLong);
    }
}

TEST_F(LinkedTablesTest, DeletingAFormatTakesItsPositionsOrNothing)
{
    ImportLayouts layouts(*own);
    EXPECT_EQ(layouts.remove(10), ImportLayouts::DeleteResult::Standard);
    EXPECT_EQ(layouts.remove(1), ImportLayouts::DeleteResult::Standard);
    EXPECT_TRUE(layouts.format(1));

    // A failure on the second deletion leaves the positions too.
    own->execute(QStringLiteral("create temp trigger refuse before delete on Importacion_Formatos "
                                "begin select raise(abort, 'forced failure'); end"));
    // remove throws the DbError rather than returning a result, and both the format row and its
    // nine positions survive.
    EXPECT_THROW(layouts.remove(11), DbError);
    EXPECT_EQ(layouts.positions(11, 1).size(), 9u);
    EXPECT_TRUE(layouts.format(11));
    own->execute(QStringLiteral("drop trigger temp.refuse"));

    EXPECT_EQ(layouts.remove(11), ImportLayouts::DeleteResult::Deleted);
    EXPECT_FALSE(layouts.format(11));
    EXPECT_TRUE(layouts.positions(11, 1).empty());
    EXPECT_EQ(layouts.positions(1, 1).size(), 9u);
    EXPECT_EQ(
        reference()->scalar(QStringLiteral("select count(*) from Importacion_DesdeHasta where idformato = 11")).toInt(),
        0);
}

// savePositions replaces a format's positions and its decimal separator together, taking the
// format id from its arguments. Worked: format 11's first position moves from 1-11 to 11-21 and
// its last Hasta from 270 to 280, which becomes the record length.
TEST_F(LinkedTablesTest, SavingPositionsReplacesThemAndTheSeparatorTogether)
{
    ImportLayouts layouts(*own);
    std::vector<FieldPositionRecord> positions = layouts.positions(11, 1);
    for (FieldPositionRecord &p : positions) {
        p.desde = qint16(p.desde + 10);
        p.hasta = qint16(p.hasta + 10);
        p.idFormato = 0;  // taken from the arguments
    }
    positions[8].importa = false;
    layouts.savePositions(11, 1, positions, 1);
    const std::vector<FieldPositionRecord> saved = layouts.positions(11, 1);
    ASSERT_EQ(saved.size(), 9u);
    EXPECT_EQ(saved[0].idFormato, 11);
    EXPECT_EQ(saved[0].desde, 11);
    EXPECT_FALSE(saved[8].importa);
    EXPECT_EQ(layouts.recordLength(11), 280);
    EXPECT_EQ(layouts.format(11)->separadorDecimal, 1);
    EXPECT_EQ(layouts.positions(1, 1)[0].desde, 1);  // other formats untouched

    // The separator is the last write: when it fails, the positions stay as they were.
    own->execute(QStringLiteral("create temp trigger refuse before update on Importacion_Formatos "
                                "begin select raise(abort, 'forced failure'); end"));
    std::vector<FieldPositionRecord> other = saved;
    other[0].hasta = 12;
    // The trigger blocks any update of Importacion_Formatos, so the separator write throws; the
    // first position's Hasta stays 21 rather than 12, and the separator stays 1.
    EXPECT_THROW(layouts.savePositions(11, 1, other, 0), DbError);
    EXPECT_EQ(layouts.positions(11, 1)[0].hasta, saved[0].hasta);
    EXPECT_EQ(layouts.format(11)->separadorDecimal, 1);
}

// Each settings table is read and written at its first row only; writes go through the link to the
// reference file, and a setter returns false when the table has no row.
TEST_F(LinkedTablesTest, SettingsAreTheFirstRowOfTheirTables)
{
    SettingsTables settings(*own);
    const auto welcome = settings.welcome();
    ASSERT_TRUE(welcome);
    EXPECT_EQ(welcome->nombreAplicativo, std::optional<QString>(QStringLiteral("Aplicativo Quenvar")));
    EXPECT_EQ(welcome->activo, std::optional<bool>(true));
    EXPECT_TRUE(settings.setWelcomeActive(false));
    EXPECT_EQ(settings.welcome()->activo, std::optional<bool>(false));
    EXPECT_EQ(reference()->scalar(QStringLiteral("select Activo from MSCONFIG")), QVariant(false));

    EXPECT_EQ(settings.selector()->mostrar, std::optional<bool>(true));
    EXPECT_TRUE(settings.setShowSelector(false));
    EXPECT_EQ(settings.selector()->mostrar, std::optional<bool>(false));
    EXPECT_EQ(settings.agencyMode(), std::optional<bool>(false));

    own->execute(QStringLiteral("delete from SELECCION_DJ"));
    EXPECT_FALSE(settings.selector());
    // The setter inserts no row to write into: it reports false and the table stays empty.
    EXPECT_FALSE(settings.setShowSelector(true));  // with no row nothing changes
    EXPECT_EQ(count(QStringLiteral("select count(*) from SELECCION_DJ")), 0);

    auto ref = reference();
    // sequenceCodeOf compares the text with case, so 'rectificativa 3' yields 0, the same value
    // the original's code gives.
    EXPECT_EQ(sequenceCodeOf(*ref, QStringLiteral("Rectificativa 3")), 3);
    EXPECT_EQ(sequenceCodeOf(*ref, QStringLiteral("rectificativa 3")), 0);
}

// The host register is opened straight from the install's host file, not through the own database;
// a CUIT holding quotes and unknown taxpayer numbers give empty results.
TEST_F(LinkedTablesTest, TheHostRegisterIsReadByCuitAndNumber)
{
    auto host = Database::open(inst.hostPath(), inst.connect());
    HostRegister reg(*host);
    const auto t = reg.taxpayer(QStringLiteral("30-70000001-6"));
    ASSERT_TRUE(t);
    EXPECT_EQ(t->descrip, QStringLiteral("QUENVAR DEMO EXPORTADORA S.A."));
    EXPECT_EQ(t->ncontrib, 102);
    EXPECT_EQ(t->mesCierreEjCom, std::optional<qint16>(6));
    EXPECT_FALSE(reg.taxpayer(QStringLiteral("30-70000001-' or '1'='1")));

    EXPECT_EQ(reg.principalActivity(102), std::optional<double>(461019));
    EXPECT_EQ(reg.activities(102).size(), 2u);
    EXPECT_FALSE(reg.principalActivity(999));

    const auto fiscal = reg.fiscalAddress(101);
    ASSERT_TRUE(fiscal);
    EXPECT_EQ(fiscal->calle, QStringLiteral("AV. DE MAYO"));
    EXPECT_EQ(fiscal->piso, QStringLiteral("3"));
    EXPECT_EQ(fiscal->codProv, std::optional<qint16>(0));
    EXPECT_EQ(reg.addresses(101).size(), 2u);
    EXPECT_FALSE(reg.fiscalAddress(999));
}

}  // namespace
