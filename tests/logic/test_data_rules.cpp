// What the columns of the program's tables take: exact amounts in currency
// columns, numbers in number columns, dates in date columns; whatever the
// value travels through (a bound parameter or a literal of the SQL text).
#include "TestSupport.h"
#include "platform/Database.h"
#include "store/Schema.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

using namespace qvrs;

namespace {

// One row of Operaciones with the other required columns as fixed literals: %1 names the column
// under test and %2 is its value, either ? or a literal, while the first ? always binds ID.
const QString kInsert = QStringLiteral(
    "INSERT INTO Operaciones (CUIT, PERIODO, MES, SECUENCIA, DJ, TIPO_DJ, IRREGULAR, COD_sociedad, ID, "
    "Denominacion, Domicilio, Pais, %1) VALUES ('20-12345678-6', 2024, 1, 0, 1, 1, 0, 1, ?, 'A', 'B', 'C', %2)");

// Fixture: a new database holding every table of dataTableNames(), each created from its schema
// definition, and a counter that gives each stored row a fresh ID.
class DataRulesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        db = Database::create(dir.filePath(QStringLiteral("QVRS.mdb")), test::connect());
        // The tables come from the schema definitions, so these tests check the column types the
        // schema declares.
        for (const QString &t : dataTableNames())
            db->execute(tableDefinition(t));
    }

    // Stores one operation with `value` bound to `column`; 0 when stored, else the error number.
    int store(const QString &column, const QVariant &value)
    {
        // ++id before binding gives every attempt a new ID, so a refused row leaves no key for the
        // next case to collide with.
        try {
            // Two parameters: the fresh ID, then the value that takes the place of %2.
            db->execute(kInsert.arg(column, QStringLiteral("?")), {++id, value});
            return 0;
        } catch (const DbError &e) {
            // Returning the error number lets each table of cases compare a single int, with 0
            // meaning stored.
            return e.number();
        }
    }
    // Same with the value written into the SQL text.
    int storeLiteral(const QString &column, const QString &literal)
    {
        try {
            // Only ID is bound; the value sits in the SQL text, so the column's own check decides
            // rather than parameter conversion.
            db->execute(kInsert.arg(column, literal), {++id});
            return 0;
        } catch (const DbError &e) {
            return e.number();
        }
    }
    // Reads the column from the last row attempted, since id holds the last ID that store or
    // storeLiteral used.
    QVariant stored(const QString &column)
    {
        return db->scalar(QStringLiteral("SELECT %1 FROM Operaciones WHERE ID = ?").arg(column), {id});
    }

    QTemporaryDir dir;
    std::unique_ptr<Database> db;
    // Starts at 0, so the first stored row gets ID 1.
    int id = 0;
};

// Parses decimal text into a Money; text that does not parse fails the test, and whatever m then
// holds is returned.
Money money(const char *text)
{
    Money m;
    EXPECT_TRUE(Money::parse(QString::fromLatin1(text), &m)) << text;
    return m;
}

// Each case binds one value to the currency column Monto_FOB_Total: integers are whole units, text
// must be an exact decimal of at most four places, and double, Boolean and date values are
// refused.
TEST_F(DataRulesTest, CurrencyColumnsTakeOnlyExactAmounts)
{
    struct Case {
        const char *what;
        QVariant value;
        int error;
        // A null pointer here means the value read back must be Null, which only the Null case
        // expects.
        const char *expected;  // the amount read back
    } cases[] = {
        {"Money", QVariant::fromValue(money("1234.5678")), 0, "1234.5678"},
        {"a whole number is whole units", 5, 0, "5"},
        {"a 64-bit whole number", qlonglong(9876543210123LL), 0, "9876543210123"},
        {"a negative whole number", -3, 0, "-3"},
        {"exact decimal text", QStringLiteral("1234.5"), 0, "1234.5"},
        {"exact decimal text, four decimals", QStringLiteral("-0.0001"), 0, "-0.0001"},
        {"five decimals cannot be kept", QStringLiteral("0.00001"), DbErr::TypeMismatch, nullptr},
        {"a decimal comma is not this adapter's text", QStringLiteral("1,5"), DbErr::TypeMismatch, nullptr},
        {"words", QStringLiteral("mucho"), DbErr::TypeMismatch, nullptr},
        {"a double says no exact amount", 0.1, DbErr::TypeMismatch, nullptr},
        {"a Boolean", true, DbErr::TypeMismatch, nullptr},
        {"a date", QDate(2024, 1, 1), DbErr::TypeMismatch, nullptr},
        {"too big for ten-thousandths", qlonglong(1000000000000000LL), DbErr::NumericOverflow, nullptr},
        {"Null", QVariant(), 0, nullptr},
    };
    // A refused case only has its error checked; the others read back the amount of the row just
    // stored.
    for (const Case &c : cases) {
        // The overflow case: 10^15 units is 10^19 ten-thousandths, beyond the largest 64-bit value
        // of about 9.22 × 10^18, while 9876543210123 units, about 9.9 × 10^16, fits.
        EXPECT_EQ(store(QStringLiteral("Monto_FOB_Total"), c.value), c.error) << c.what;
        if (c.error != 0)
            continue;
        // Comparing Money values makes 1234.5 and 1234.5000 equal, whatever text the amount was
        // stored from.
        const QVariant back = stored(QStringLiteral("Monto_FOB_Total"));
        if (!c.expected)
            EXPECT_TRUE(back.isNull()) << c.what;
        else
            EXPECT_EQ(back.value<Money>(), money(c.expected)) << c.what;
    }
}

// Number and date columns accept only their own kind through a parameter: text is refused even
// when it reads as a number or a date.
TEST_F(DataRulesTest, NumberAndDateColumnsRefuseText)
{
    struct Case {
        const char *what;
        const char *column;
        QVariant value;
        int error;
    } cases[] = {
        {"double: a number", "FOB_Unitario", 1.25, 0},
        {"double: a whole number", "FOB_Unitario", 3, 0},
        {"double: an amount", "FOB_Unitario", QVariant::fromValue(money("2.5")), 0},
        {"double: numeric text", "FOB_Unitario", QStringLiteral("1.5"), DbErr::TypeMismatch},
        {"double: words", "FOB_Unitario", QStringLiteral("abc"), DbErr::TypeMismatch},
        {"double: a date", "FOB_Unitario", QDate(2024, 1, 1), DbErr::TypeMismatch},
        {"integer: numeric text", "COD_OPERACION", QStringLiteral("1"), DbErr::TypeMismatch},
        {"integer: an amount", "COD_OPERACION", QVariant::fromValue(money("1")), DbErr::TypeMismatch},
        {"integer: out of 16 bits", "COD_OPERACION", 40000, DbErr::NumericOverflow},
        {"date: a QDate", "Fecha", QDate(2024, 2, 29), 0},
        {"date: a QDateTime", "Fecha", QDateTime(QDate(2024, 3, 1), QTime(8, 0)), 0},
        {"date: text of a date", "Fecha", QStringLiteral("2024-01-01 00:00:00"), DbErr::TypeMismatch},
        {"date: words", "Fecha", QStringLiteral("ayer"), DbErr::TypeMismatch},
        {"date: a number", "Fecha", 45000, DbErr::TypeMismatch},
        {"date: an invalid date is Null", "Fecha", QDate(), 0},
    };
    // Only the error number is checked; COD_OPERACION holds 16 bits, and 40000 is above the signed
    // limit of 32767.
    for (const Case &c : cases)
        EXPECT_EQ(store(QString::fromLatin1(c.column), c.value), c.error) << c.what;
}

// The same checks with the value in the SQL text: a date literal passes only in the layout
// 'YYYY-MM-DD HH:MM:SS' and only for a real day, so 2023-02-29 fails while 2024-02-29 passes.
TEST_F(DataRulesTest, TheSchemaRefusesLiteralsOfTheWrongType)
{
    struct Case {
        const char *what;
        const char *column;
        const char *literal;
        int error;
    } cases[] = {
        {"double: words", "FOB_Unitario", "'abc'", DbErr::TypeMismatch},
        {"double: a number", "FOB_Unitario", "2.5", 0},
        {"currency: a fraction", "Cant_Unidades", "2.5", DbErr::TypeMismatch},
        {"currency: words", "Cant_Unidades", "'abc'", DbErr::TypeMismatch},
        {"integer: words", "COD_OPERACION", "'abc'", DbErr::TypeMismatch},
        {"integer: a fraction", "COD_OPERACION", "1.5", DbErr::TypeMismatch},
        {"date: words", "Fecha", "'ayer'", DbErr::TypeMismatch},
        {"date: no such day", "Fecha", "'2023-02-29 00:00:00'", DbErr::TypeMismatch},
        {"date: another layout", "Fecha", "'01/02/2024'", DbErr::TypeMismatch},
        {"date: a number", "Fecha", "45000", DbErr::TypeMismatch},
        {"date: the stored layout", "Fecha", "'2024-02-29 00:00:00'", 0},
    };
    // Each literal takes the place of %2 in kInsert, with only the ID bound.
    for (const Case &c : cases)
        EXPECT_EQ(storeLiteral(QString::fromLatin1(c.column), QString::fromLatin1(c.literal)), c.error) << c.what;

    // Literals for the seven key columns named in each of the statements below.
    const QString key = QStringLiteral("'x', 2024, 1, 0, 1, 1, 0");
    // Runs sql with no parameters and returns 0 or the DbError number, as store does.
    auto error = [&](const QString &sql) {
        try {
            db->execute(sql);
            return 0;
        } catch (const DbError &e) {
            return e.number();
        }
    };
    // The Boolean column OperaTitulos refuses the text literal 'si'.
    EXPECT_EQ(error(QStringLiteral("INSERT INTO CUESTIONARIO (CUIT, PERIODO, MES, SECUENCIA, DJ, TIPO_DJ, IRREGULAR, "
                                   "OperaTitulos) VALUES (%1, 'si')")
                        .arg(key)),
              DbErr::TypeMismatch);
    // As a literal, 2 is out of range for the Boolean column and overflows, while a bound -1 is
    // accepted in BooleansTakeAnyNumberNonZeroBeingTrue.
    EXPECT_EQ(error(QStringLiteral("INSERT INTO CUESTIONARIO (CUIT, PERIODO, MES, SECUENCIA, DJ, TIPO_DJ, IRREGULAR, "
                                   "OperaTitulos) VALUES (%1, 2)")
                        .arg(key)),
              DbErr::NumericOverflow);
    // The literal '10:30' is refused by HORA as text.
    EXPECT_EQ(error(QStringLiteral("INSERT INTO DDJJ (CUIT, PERIODO, MES, SECUENCIA, DJ, TIPO_DJ, IRREGULAR, HORA) "
                                   "VALUES (%1, '10:30')")
                        .arg(key)),
              DbErr::TypeMismatch);
}

// Bound numbers in Boolean columns: any non-zero is true and 0 is false, while text is refused
// however it reads.
TEST_F(DataRulesTest, BooleansTakeAnyNumberNonZeroBeingTrue)
{
    const QString sql = QStringLiteral("INSERT INTO CUESTIONARIO (CUIT, PERIODO, MES, SECUENCIA, DJ, TIPO_DJ, "
                                       "IRREGULAR, OperaTitulos, OperaDerivFin, ContratosFran) VALUES "
                                       "('x', ?, 1, 0, 1, 1, 0, ?, ?, ?)");
    // PERIODO 2024 is the one bound key value; the three Booleans get -1, 0 and true.
    db->execute(sql, {2024, -1, 0, true});
    // front() reads the one row inserted.
    const Row r = db->query(QStringLiteral("SELECT * FROM CUESTIONARIO")).front();
    EXPECT_EQ(r.value(QStringLiteral("OperaTitulos")), QVariant(true));
    EXPECT_EQ(r.value(QStringLiteral("OperaDerivFin")), QVariant(false));
    EXPECT_EQ(r.value(QStringLiteral("ContratosFran")), QVariant(true));
    try {
        // PERIODO 2025 keeps the key apart from the first row, so the failure cannot come from a
        // key clash.
        db->execute(sql, {2025, QStringLiteral("Sí"), 0, 0});
        ADD_FAILURE() << "text stored in a Boolean";
    } catch (const DbError &e) {
        EXPECT_EQ(e.number(), DbErr::TypeMismatch);
    }
}

// A bound parameter is converted by the column it meets wherever it appears: comparisons, BETWEEN,
// NOT IN, UPDATE SET and INSERT ... SELECT.
TEST_F(DataRulesTest, ParametersMeetTheirColumnInUpdatesSelectionsAndComparisons)
{
    // This row holds 7 units; the next one holds 0.5.
    ASSERT_EQ(store(QStringLiteral("Monto_FOB_Total"), 7), 0);
    // store() leaves id at the row just written, so this keeps the ID of the row with 7.
    const int seven = id;
    ASSERT_EQ(store(QStringLiteral("Monto_FOB_Total"), QVariant::fromValue(money("0.5"))), 0);
    // Comparisons read a whole number as whole units too.
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT ID FROM Operaciones WHERE Monto_FOB_Total = ?"), {7}).toInt(), seven);
    // With the parameter on the left and the column bracketed behind an alias, 1 is still read as
    // one unit, so only 7 lies above it.
    EXPECT_EQ(
        db->scalar(QStringLiteral("SELECT count(*) FROM Operaciones o WHERE ? < o.[Monto_FOB_Total]"), {1}).toInt(), 1);
    // Text "0.5" and integer 7 as bounds both take the currency type, so both rows, 0.5 and 7,
    // fall between them.
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT count(*) FROM Operaciones WHERE Monto_FOB_Total BETWEEN ? AND ?"),
                         {QStringLiteral("0.5"), 7})
                  .toInt(),
              2);
    // 7 and 1 are excluded and 0.5 is neither, so one row remains.
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT count(*) FROM Operaciones WHERE Monto_FOB_Total NOT IN (?, ?)"), {7, 1})
                  .toInt(),
              1);
    // A number kept as text compares as the number; other text is refused.
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT count(*) FROM Operaciones WHERE PERIODO = ?"), {QStringLiteral("2024")})
                  .toInt(),
              2);
    // Text that is no number, compared with the year column PERIODO, throws TypeMismatch rather
    // than matching nothing.
    try {
        db->scalar(QStringLiteral("SELECT count(*) FROM Operaciones WHERE PERIODO = ?"), {QStringLiteral("dos mil")});
        ADD_FAILURE() << "text compared with a year";
    } catch (const DbError &e) {
        EXPECT_EQ(e.number(), DbErr::TypeMismatch);
    }
    // UPDATE ... SET, and INSERT ... SELECT.
    db->execute(QStringLiteral("UPDATE Operaciones SET Valor_Aporte = ?, Fecha_Aporte = ? WHERE ID = ?"),
                {2, QDate(2024, 5, 1), seven});
    // 2 bound to Valor_Aporte is stored as two units, as on the insert path.
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT Valor_Aporte FROM Operaciones WHERE ID = ?"), {seven}).value<Money>(),
              money("2"));
    // The ? in the SELECT list meets Cant_Unidades, so 3 is stored as three units; ID 100 lies far
    // from the IDs that store() has handed out.
    db->execute(QStringLiteral("INSERT INTO Operaciones (CUIT, PERIODO, MES, SECUENCIA, DJ, TIPO_DJ, IRREGULAR, "
                               "COD_sociedad, ID, Denominacion, Domicilio, Pais, Cant_Unidades) "
                               "SELECT CUIT, PERIODO, MES, SECUENCIA, DJ, TIPO_DJ, IRREGULAR, COD_sociedad, 100, "
                               "Denominacion, Domicilio, Pais, ? FROM Operaciones WHERE ID = ?"),
                {3, seven});
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT Cant_Unidades FROM Operaciones WHERE ID = 100")).value<Money>(),
              money("3"));
    // In this test ID 1 is the row that holds 7; text bound for the double column FOB_Unitario is
    // refused in UPDATE as in INSERT.
    try {
        db->execute(QStringLiteral("UPDATE Operaciones SET FOB_Unitario = ? WHERE ID = ?"), {QStringLiteral("x"), 1});
        ADD_FAILURE() << "text stored in a double";
    } catch (const DbError &e) {
        EXPECT_EQ(e.number(), DbErr::TypeMismatch);
    }
}

TEST_F(DataRulesTest, QuestionMarksInTextsAndCommentsAreNotParameters)
{
    // The amount is the one parameter of each statement: a '?' in a quoted
    // text, a quoted name or a comment does not move it to another column.
    db->execute(QStringLiteral("INSERT INTO Operaciones (CUIT, PERIODO, MES, SECUENCIA, DJ, TIPO_DJ, IRREGULAR, "
                               "COD_sociedad, ID, Denominacion, Domicilio, [Pais], Monto_FOB_Total) /* ? */ VALUES "
                               "('x', 2024, 1, 0, 1, 1, 0, 1, 1, '¿Quién?', 'B ?', 'C', -- ?\n ?)"),
                {4});
    // The amount reads back as 4 only if the single parameter reached Monto_FOB_Total, and the
    // text with ? inside is matched as written.
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT Monto_FOB_Total FROM Operaciones WHERE Denominacion = '¿Quién?'"))
                  .value<Money>(),
              money("4"));
    // Numbered parameters keep their numbers.
    EXPECT_EQ(
        db->scalar(QStringLiteral("SELECT count(*) FROM Operaciones WHERE ID = ?2 AND Monto_FOB_Total = ?1"), {4, 1})
            .toInt(),
        1);
}

// Exact decimal text adds up without floating-point error: 0.10 + 0.20 + 1234567890123.45 + 0.05 =
// 1234567890123.80.
TEST_F(DataRulesTest, SumsOfAmountsAreExact)
{
    for (const char *amount : {"0.10", "0.20", "1234567890123.45", "0.05"})
        ASSERT_EQ(store(QStringLiteral("Monto_FOB_Total"), QString::fromLatin1(amount)), 0) << amount;
    // sum over the currency column is read through money(), so the total stays in ten-thousandths.
    Cursor c = db->cursor(QStringLiteral("SELECT sum(Monto_FOB_Total) FROM Operaciones"));
    ASSERT_TRUE(c.next());
    EXPECT_EQ(c.money(0), std::optional<Money>(money("1234567890123.80")));
}

}  // namespace
