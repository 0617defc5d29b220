/*
 * Tests copying a declaration: the checks run on the copy window's fields, the activity a
 * destination inherits, and the copy of the register row and its four part tables. Each test fills
 * a fresh DeclarationStore through the fixture and then reads the tables back with rowsOf. The
 * checks must come back in a fixed order, each with its own message and focus. The copy must carry
 * every non-key column, leave the origin as it was, and undo all its writes if one insert fails.
 */
#include "declarations/Copy.h"
#include "test_register_fixture.h"

#include <gtest/gtest.h>

using namespace qvrs;
using qvrs::test::DeclarationStore;
using qvrs::test::kCuit;
using qvrs::test::key;

namespace {

// The copy window's fields for an origin 2005/4 "Original" and a valid destination 2006/4 "Rectificativa 1".
CopyFields validFields()
{
    // Each case starts from these fields and changes only what it tests, so this baseline must
    // pass every check; the "valid" case expects an empty message.
    CopyFields f;
    f.originCuit = kCuit;
    f.originYear = 2005;
    f.originMonth = 4;
    f.originSequenceText = QStringLiteral("Original");
    f.originType = QStringLiteral("MENSUAL");
    f.destYear = QStringLiteral("2006");
    f.destMonth = QStringLiteral("4");
    f.destSequence = QStringLiteral("1");
    f.destSequenceText = QStringLiteral("Rectificativa 1");
    f.destType = QStringLiteral("MENSUAL");
    return f;
}

// The defaults 4321 and 12 differ from the origin's 100 and 6 in the column test, so a copied
// value can be told apart from one the destination sets.
CopyDestination destination(const DeclarationKey &k, double actividad = 4321, qint16 mesCierre = 12)
{
    CopyDestination d;
    d.key = k;
    d.mesCierre = mesCierre;
    d.actividad = actividad;
    d.hora = QTime(9, 8, 7);
    return d;
}

class CopyTest : public ::testing::Test {
protected:
    DeclarationStore store;

    // Binds the key through the criteria's placeholders and orders by rowid, so origin and
    // destination rows pair up by insertion order when columns are compared.
    Rows rowsOf(const QString &table, const DeclarationKey &k)
    {
        const Criteria c = DeclarationCriteria(k);
        return store.own().query(QStringLiteral("select * from %1 where %2 order by rowid").arg(table, c.text),
                                 c.values);
    }
};

// The four tables that hold the parts of a declaration, named here so that a
// table dropped from the program's own list is caught.
const QStringList kPartTables = {QStringLiteral("CUESTIONARIO"), QStringLiteral("SOCIEDADES_EXTRANJERAS"),
                                 QStringLiteral("FORMAS_VINCULACION"), QStringLiteral("Operaciones")};

// Key columns are meant to differ between origin and destination, so the column comparison skips
// them, matching names without regard to case.
const QStringList kKey = {QStringLiteral("CUIT"),      QStringLiteral("PERIODO"), QStringLiteral("MES"),
                          QStringLiteral("SECUENCIA"), QStringLiteral("DJ"),      QStringLiteral("TIPO_DJ"),
                          QStringLiteral("IRREGULAR")};

}  // namespace

// Several cases break two fields at once to show which check wins; "year empty" also clears the
// month yet expects the period message, so the year check runs first.
TEST_F(CopyTest, ChecksInOrderWithTheirMessagesAndFocus)
{
    store.addDeclaration(kCuit, 2006, 5, 2, 1, /*irregular*/ 1);  // blocks 2006/5 seq 2 whatever the flag
    store.addDeclaration(kCuit, 2006, 6, 0, 2);                   // another kind does not block
    // An empty message and focus mean the fields pass; focus names the control that should take
    // the cursor.
    struct Case {
        const char *what;
        std::function<void(CopyFields &)> change;
        QString message;
        QString focus;
    } cases[] = {
        {"valid", [](CopyFields &) {}, QString(), QString()},
        {"year empty",
         [](CopyFields &f) {
             f.destYear.clear();
             f.destMonth.clear();
         },
         QStringLiteral("Debe ingresar el periodo"), QStringLiteral("txtDato(0)")},
        {"month blank",
         [](CopyFields &f) {
             // A month of only a space counts as missing, and it is reported before the cleared
             // origin CUIT, so the month check precedes the origin check.
             f.destMonth = QStringLiteral(" ");
             f.originCuit.clear();
         },
         QStringLiteral("Debe ingresar el Mes de Destino"), QString()},
        {"destination before origin", [](CopyFields &f) { f.destYear = QStringLiteral("2004"); },
         QStringLiteral("El Período Destino no puede ser inferior al de Origen!."), QString()},
        {"year above 2050", [](CopyFields &f) { f.destYear = QStringLiteral("2051"); },
         QStringLiteral("El período ingresado no es correcto"), QStringLiteral("txtDato(0)")},
        {"year below 1998",
         [](CopyFields &f) {
             // The origin moves to 1950 so the before-origin check cannot fire first; 1997 then
             // falls under the 1998 floor.
             f.originYear = 1950;
             f.destYear = QStringLiteral("1997");
         },
         QStringLiteral("El período ingresado no es correcto"), QStringLiteral("txtDato(0)")},
        {"no origin",
         [](CopyFields &f) {
             // The sequence is also cleared, but the origin message wins, so the origin check
             // comes before the sequence check.
             f.originCuit.clear();
             f.destSequence.clear();
         },
         QStringLiteral("No hay ninguna Declaración Jurada seleccionada"), QString()},
        {"no sequence",
         [](CopyFields &f) {
             f.destSequence.clear();
             f.destSequenceText.clear();
         },
         QStringLiteral("Debe seleccionar una secuencia"), QStringLiteral("txtDato(2)")},
        {"destination equals origin",
         [](CopyFields &f) {
             // The padded text " Original " still matches the origin's "Original", so the sequence
             // text is expected to be compared without surrounding spaces.
             f.destYear = QStringLiteral("2005");
             f.destSequence = QStringLiteral("0");
             f.destSequenceText = QStringLiteral(" Original ");
         },
         QStringLiteral("La Declaración Jurada Origen debe ser distinta a la de Destino"), QString()},
        {"equal but for the month",
         [](CopyFields &f) {
             // Differing only in month (5 against 4) is enough to pass the equality check.
             f.destYear = QStringLiteral("2005");
             f.destMonth = QStringLiteral("5");
             f.destSequence = QStringLiteral("0");
             f.destSequenceText = QStringLiteral("Original");
         },
         QString(), QString()},
        {"destination exists with the other irregular flag",
         [](CopyFields &f) {
             f.destMonth = QStringLiteral("5");
             f.destSequence = QStringLiteral("2");
             f.destSequenceText = QStringLiteral("Rectificativa 2");
         },
         QStringLiteral("Ya ha sido cargada una Declaración Jurada para ese período"), QString()},
        {"a declaration of another kind does not block",
         [](CopyFields &f) {
             f.destMonth = QStringLiteral("6");
             f.destSequence = QStringLiteral("0");
             f.destSequenceText = QStringLiteral("Original");
         },
         QString(), QString()},
    };
    for (const Case &c : cases) {
        CopyFields f = validFields();
        c.change(f);
        // Only the first failing check is reported; an empty message means the copy may go ahead.
        const CheckFailure failure = checkCopy(store.own(), f, kCuit, 1);
        EXPECT_EQ(failure.message, c.message) << c.what;
        EXPECT_EQ(failure.focus, c.focus) << c.what;
    }
}

TEST_F(CopyTest, DestinationActivityAndItsMessages)
{
    store.addDeclaration(kCuit, 2006, 9, 0, 3, 0, /*actividad*/ 700);  // any month and kind counts
    // The taxpayer number selects the host record whose activity, 511100, is the fallback.
    const qint32 number = session().taxpayerNumber;
    struct Case {
        const char *what;
        qint32 year;
        int sequence;
        double activity;
        QString message;
    } cases[] = {
        {"original: host, no message", 2006, 0, 511100, QString()},
        {"rectificativa 1 after the original", 2006, 1, 700, QString()},
        {"rectificativa 1 without original", 2007, 1, 511100,
         QStringLiteral("Por no tener cargada la DD.JJ. original, los datos referenciales se tomarán del Kavant")},
        {"rectificativa 3 without 2", 2006, 3, 511100,
         QStringLiteral("Por no tener cargada la rectificativa 2 los datos referenciales se tomarán del Kavant")},
    };
    // An Original takes its activity from the host. Rectificativa n takes it from sequence n-1 in
    // the store when that exists: 2006 sequence 1 finds the stored 2006 Original with 700.
    // Otherwise it falls back to 511100 and names the missing declaration, as for 2006 sequence 3.
    for (const Case &c : cases) {
        const DestinationActivity a =
            destinationActivity(store.own(), session().hostDb.get(), kCuit, c.year, c.sequence, number);
        EXPECT_DOUBLE_EQ(a.activity, c.activity) << c.what;
        EXPECT_EQ(a.message, c.message) << c.what;
    }
}

TEST_F(CopyTest, DestinationCarriesEveryColumnOfTheRowAndTheFourPartTables)
{
    const DeclarationKey from = key(2005, 4, 0, 3, /*irregular*/ 1);
    store.addDeclaration(kCuit, 2005, 4, 0, 3, 1, 100, /*sinMovim*/ true, /*mesCierre*/ 6);
    store.addParts(kCuit, 2005, 4, 0, 3, 1);
    // A second origin month with its own parts; the copy must select rows by the whole key, not by
    // CUIT and year alone.
    store.addDeclaration(kCuit, 2005, 5, 0, 3, 1);
    store.addParts(kCuit, 2005, 5, 0, 3, 1);  // another origin month: must not travel

    const DeclarationKey to = key(2006, 7, 3, 3, 1);
    // Destination sequence 3 differs from the origin's 0, so the key columns really change during
    // the copy.
    copyDeclaration(store.own(), DeclarationCriteria(from), destination(to));

    const Rows ddjj = rowsOf(QStringLiteral("DDJJ"), to);
    ASSERT_EQ(ddjj.size(), 1u);
    // The closing month and activity come from the destination, not from the origin's 6 and 100.
    EXPECT_EQ(ddjj[0][QStringLiteral("MESCIERRE")].toInt(), 12);
    EXPECT_DOUBLE_EQ(ddjj[0][QStringLiteral("ACTIVIDAD")].toDouble(), 4321);
    // Only a time of day is given, so HORA is expected on the 1899-12-30 base date.
    EXPECT_EQ(ddjj[0][QStringLiteral("HORA")].toDateTime(), QDateTime(QDate(1899, 12, 30), QTime(9, 8, 7)));
    // SinMovim is not part of the destination, so it must travel from the origin row.
    EXPECT_TRUE(ddjj[0][QStringLiteral("SinMovim")].toBool());
    EXPECT_DOUBLE_EQ(ddjj[0][QStringLiteral("MAGIC")].toDouble(), 0);

    // Equal row counts and equal non-key values per table show that no column or row was dropped;
    // an empty origin table would prove nothing, hence the assert.
    for (const QString &table : kPartTables) {
        const Rows a = rowsOf(table, from);
        const Rows b = rowsOf(table, to);
        ASSERT_FALSE(a.empty()) << table.toStdString();
        ASSERT_EQ(a.size(), b.size()) << table.toStdString();
        for (size_t i = 0; i < a.size(); ++i) {
            ASSERT_EQ(a[i].columnCount(), b[i].columnCount());
            for (int c = 0; c < a[i].columnCount(); ++c) {
                const QString name = a[i].columnName(c);
                if (kKey.contains(name, Qt::CaseInsensitive))
                    continue;
                // Requiring a non-null origin value makes sure the fixture fills every column, so
                // a null-for-null match cannot hide a column the copy skipped.
                EXPECT_FALSE(a[i].value(c).isNull()) << table.toStdString() << "." << name.toStdString();
                EXPECT_EQ(a[i].value(c), b[i].value(c)) << table.toStdString() << "." << name.toStdString();
            }
            // CUIT is among the skipped key columns, so it is checked here on its own.
            EXPECT_EQ(b[i][QStringLiteral("CUIT")].toString(), kCuit);
        }
    }
    // The origin is untouched.
    EXPECT_EQ(store.count(QStringLiteral("Operaciones"), kCuit, 2005, 4, 0, 3), 4);
    // The destination gets the same four operations the origin keeps.
    EXPECT_EQ(store.count(QStringLiteral("Operaciones"), kCuit, 2006, 7, 3, 3), 4);
}

TEST_F(CopyTest, OriginWithoutPartsCopiesOnlyTheRegisterRow)
{
    store.addDeclaration(kCuit, 2005, 4, 0, 1);
    const DeclarationKey to = key(2005, 5, 0);
    copyDeclaration(store.own(), DeclarationCriteria(key(2005, 4, 0)), destination(to));
    EXPECT_EQ(rowsOf(QStringLiteral("DDJJ"), to).size(), 1u);
    for (const QString &table : kPartTables)
        EXPECT_TRUE(rowsOf(table, to).empty()) << table.toStdString();
    // The origin was added without the sinMovim flag, so false is carried over.
    EXPECT_FALSE(rowsOf(QStringLiteral("DDJJ"), to)[0][QStringLiteral("SinMovim")].toBool());
}

TEST_F(CopyTest, CopyThatFailsHalfWayLeavesNoTraceOfTheDestination)
{
    store.addDeclaration(kCuit, 2005, 4, 0, 1);
    store.addParts(kCuit, 2005, 4, 0, 1);
    // A stray operation already sits under the destination key: the last table collides.
    const DeclarationKey to = key(2006, 4, 0);
    // The values follow the placeholders: seven key columns, then COD_sociedad, ID and
    // COD_OPERACION. They clash with an operation the copy will insert into Operaciones, the last
    // table written.
    Params stray = {kCuit, 2006, 4, 0, 1, 1, 0, 1, 1, 1};
    store.own().execute(
        QStringLiteral("insert into Operaciones (CUIT, PERIODO, MES, SECUENCIA, DJ, TIPO_DJ, IRREGULAR, "
                       "COD_sociedad, ID, COD_OPERACION, Denominacion, Domicilio, Pais) "
                       "values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, null, null, null)"),
        stray);
    try {
        copyDeclaration(store.own(), DeclarationCriteria(key(2005, 4, 0)), destination(to));
        FAIL() << "the duplicate was not reported";
    } catch (const DbError &e) {
        EXPECT_EQ(e.number(), DbErr::DuplicateKey);
    }
    // The failed copy must not leave a transaction open, and the rows it had already written are
    // gone.
    EXPECT_FALSE(store.own().inTransaction());
    EXPECT_TRUE(rowsOf(QStringLiteral("DDJJ"), to).empty());
    EXPECT_TRUE(rowsOf(QStringLiteral("CUESTIONARIO"), to).empty());
    EXPECT_TRUE(rowsOf(QStringLiteral("SOCIEDADES_EXTRANJERAS"), to).empty());
    EXPECT_TRUE(rowsOf(QStringLiteral("FORMAS_VINCULACION"), to).empty());
    // The only row left under the destination key is the stray one inserted before the copy.
    EXPECT_EQ(rowsOf(QStringLiteral("Operaciones"), to).size(), 1u);
}

TEST_F(CopyTest, ApostropheCuitCopiesItsOwnDeclarationOnly)
{
    // The apostrophe inside the CUIT must reach the query as a bound value; it must neither break
    // the statement nor widen the match to another taxpayer.
    const QString odd = QStringLiteral("20-1234'678-6");
    store.addDeclaration(odd, 2005, 4, 0, 1);
    store.addParts(odd, 2005, 4, 0, 1);
    store.addDeclaration(kCuit, 2005, 4, 0, 1);
    store.addParts(kCuit, 2005, 4, 0, 1);
    copyDeclaration(store.own(), DeclarationCriteria(key(2005, 4, 0, 1, 0, odd)),
                    destination(key(2005, 6, 0, 1, 0, odd)));
    EXPECT_EQ(store.count(QStringLiteral("Operaciones"), odd, 2005, 6, 0, 1), 4);
    EXPECT_EQ(store.count(QStringLiteral("DDJJ"), odd, 2005, 6, 0, 1), 1);
    // The other taxpayer's declaration for the same period gets no copy.
    EXPECT_EQ(store.count(QStringLiteral("Operaciones"), kCuit, 2005, 6, 0, 1), 0);
    EXPECT_EQ(store.count(QStringLiteral("DDJJ"), kCuit, 2005, 6, 0, 1), 0);
}
