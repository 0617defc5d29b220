// The streaming cursor of the database adapter: typed getters by declared
// type, Null, names without regard to case, and statements reused.
#include "TestSupport.h"
#include "platform/Database.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

using namespace qvrs;

namespace {

// Fixture: gtest builds it anew for every test, so each test gets a fresh database file in its own
// temporary directory, with a table t of four rows covering each declared kind, Null and empty
// text.
class CursorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // If the temporary directory is invalid, path() would name no usable place, so the test
        // stops before any database is created.
        ASSERT_TRUE(dir.isValid());
        // The database lives in a file at path() so that AnAbandonedCursorHoldsNoLock can open a
        // second connection to the same file.
        db = Database::create(path(), test::connect());
        // The declared types decide what columnKind reports and which typed getters accept each
        // column; SMALLINT is reported as Integer.
        db->execute(QStringLiteral("CREATE TABLE t (id INTEGER PRIMARY KEY, flag BOOLEAN, amount CURRENCY, "
                                   "day DATETIME, ratio REAL, name VARCHAR(20), qty SMALLINT)"));
        // Row 1 fills every column: 12345678 ten-thousandths is 1234.5678, the date is a leap day,
        // and the name has non-ASCII letters, so its UTF-8 byte count differs from its character
        // count.
        db->execute(QStringLiteral("INSERT INTO t VALUES (?, ?, ?, ?, ?, ?, ?)"),
                    {1, true, QVariant::fromValue(Money::fromScaled(12345678)), QDate(2024, 2, 29), 0.5,
                     QStringLiteral("Ñandú"), 7});
        // Null everywhere but the key, and an empty text.
        db->execute(QStringLiteral("INSERT INTO t (id, name) VALUES (2, '')"));
        // Row 3 leaves the name Null as well, unlike row 2, so the pair tells Null text from empty
        // text.
        db->execute(QStringLiteral("INSERT INTO t (id) VALUES (3)"));
        // Row 4 binds a bare QTime into the DATETIME column and stores false as the integer 0 in
        // the Boolean column.
        db->execute(QStringLiteral("INSERT INTO t (id, day, flag) VALUES (4, ?, 0)"), {QTime(10, 30, 15)});
    }

    // The name is fixed, so calling path() again gives the same file for a second connection.
    QString path() const { return dir.filePath(QStringLiteral("c.db")); }

    // Members are destroyed in reverse order, so db closes its file before dir removes the
    // directory.
    QTemporaryDir dir;
    std::unique_ptr<Database> db;
};

// Reads row 1 through every typed getter: one stored value can be read several ways, a currency as
// Money, as its scaled integer or as a double, and a DATETIME as a date, a time or both.
TEST_F(CursorTest, GettersFollowTheDeclaredTypes)
{
    // Binding id 1 selects exactly one row, so next() is true once and then false.
    Cursor c = db->cursor(QStringLiteral("SELECT * FROM t WHERE id = ?"), {1});
    // Column metadata is available before the first next(); ASSERT stops the test here so the loop
    // below cannot index past the columns.
    ASSERT_EQ(c.columnCount(), 7);
    EXPECT_EQ(c.columnNames(), (QStringList{"id", "flag", "amount", "day", "ratio", "name", "qty"}));
    const ColumnKind kinds[] = {ColumnKind::Integer, ColumnKind::Boolean, ColumnKind::Currency, ColumnKind::DateTime,
                                ColumnKind::Real,    ColumnKind::Text,    ColumnKind::Integer};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(c.columnKind(i), kinds[i]) << i;
    // A cursor starts before the first row, so getters are read only after next() returns true.
    ASSERT_TRUE(c.next());
    EXPECT_EQ(c.int64(0), 1);
    EXPECT_EQ(c.boolean(1), std::optional<bool>(true));
    EXPECT_EQ(c.money(2), std::optional<Money>(Money::fromScaled(12345678)));
    // int64 on a currency column gives the scaled integer, not whole units: 1234.5678 reads as
    // 12345678.
    EXPECT_EQ(c.int64(2), 12345678);  // the stored ten-thousandths
    // real gives the amount in units: 12345678 / 10000 = 1234.5678.
    EXPECT_DOUBLE_EQ(c.real(2), 1234.5678);
    EXPECT_EQ(c.date(3), std::optional<QDate>(QDate(2024, 2, 29)));
    // A date stored without a time reads back with the time at midnight.
    EXPECT_EQ(c.time(3), std::optional<QTime>(QTime(0, 0)));
    EXPECT_EQ(c.dateTime(3), std::optional<QDateTime>(QDateTime(QDate(2024, 2, 29), QTime(0, 0))));
    EXPECT_DOUBLE_EQ(c.real(4), 0.5);
    EXPECT_EQ(c.text(5), QStringLiteral("Ñandú"));
    // utf8 gives the encoded bytes, so it is compared with the UTF-8 of the text rather than with
    // the QString.
    EXPECT_EQ(c.utf8(5), QByteArrayView(QStringLiteral("Ñandú").toUtf8()));
    EXPECT_EQ(c.int64(6), 7);
    // value() and row() give what a Row always gave.
    EXPECT_EQ(c.value(1).metaType(), QMetaType::fromType<bool>());
    EXPECT_EQ(c.value(2).metaType(), QMetaType::fromType<Money>());
    EXPECT_EQ(c.value(3).toDateTime(), QDateTime(QDate(2024, 2, 29), QTime(0, 0)));
    // row() gives the current row as a Row, whose value() finds names without regard to case, as
    // AMOUNT and Name show.
    const Row r = c.row();
    EXPECT_EQ(r.value(QStringLiteral("AMOUNT")).value<Money>(), Money::fromScaled(12345678));
    EXPECT_EQ(r.value(QStringLiteral("Name")).toString(), QStringLiteral("Ñandú"));
    EXPECT_FALSE(c.next());
    // next() after the end keeps returning false; it neither restarts nor throws.
    EXPECT_FALSE(c.next());  // stays at the end
}

// Rows 2 to 4 in id order: empty text against Null text, Null in each typed getter, and a time
// alone in a DATETIME.
TEST_F(CursorTest, NullIsNotAnEmptyTextNorZero)
{
    Cursor c = db->cursor(QStringLiteral("SELECT * FROM t WHERE id IN (2, 3, 4) ORDER BY id"));
    ASSERT_TRUE(c.next());  // id 2: empty name, the rest Null
    // Row 2's name is '', so isNull is false and text() gives an empty but non-null QString.
    EXPECT_FALSE(c.isNull(5));
    EXPECT_TRUE(c.text(5).isEmpty());
    EXPECT_FALSE(c.text(5).isNull());
    // Getters that return std::optional give nullopt for Null; int64 has no optional and gives 0,
    // so only isNull tells Null from zero there.
    EXPECT_TRUE(c.isNull(2));
    EXPECT_EQ(c.money(2), std::nullopt);
    EXPECT_EQ(c.date(3), std::nullopt);
    EXPECT_EQ(c.boolean(1), std::nullopt);
    EXPECT_EQ(c.int64(6), 0);
    // value() of a Null column is an invalid QVariant, not a default Money.
    EXPECT_FALSE(c.value(2).isValid());
    ASSERT_TRUE(c.next());  // id 3: Null name
    EXPECT_TRUE(c.isNull(5));
    // For Null text, both text() and utf8() return null objects, unlike the empty non-null results
    // of row 2.
    EXPECT_TRUE(c.text(5).isNull());
    EXPECT_TRUE(c.utf8(5).isNull());
    ASSERT_TRUE(c.next());  // id 4: a time of day on day zero, false stored as 0
    EXPECT_EQ(c.time(3), std::optional<QTime>(QTime(10, 30, 15)));
    // A time written alone reads as the date 1899-12-30, while time() still gives 10:30:15.
    EXPECT_EQ(c.date(3), std::optional<QDate>(QDate(1899, 12, 30)));
    EXPECT_EQ(c.boolean(1), std::optional<bool>(false));
    EXPECT_FALSE(c.next());
}

// readText writes each row's text into one reused QString and returns whether the column was
// non-Null.
TEST_F(CursorTest, TextIsReadIntoAStringThatMayBeSharedOrNot)
{
    db->execute(QStringLiteral("INSERT INTO t (id, name) VALUES (5, 'plain ascii')"));
    Cursor c = db->cursor(QStringLiteral("SELECT name FROM t WHERE id IN (1, 2, 3, 5) ORDER BY id"));
    // The target starts longer than every name, so each read must set the full new text and leave
    // no old characters behind.
    QString into = QStringLiteral("something longer than every name");
    // kept shares data with into, so readText must detach into before writing to it, or kept would
    // change as well.
    const QString kept = into;  // shared: reading must not change the copy
    std::vector<QString> seen;
    std::vector<bool> present;
    while (c.next()) {
        // present records each return value: false only for row 3, whose name is Null.
        present.push_back(c.readText(0, into));
        seen.push_back(into);
    }
    EXPECT_EQ(kept, QStringLiteral("something longer than every name"));
    EXPECT_EQ(present, (std::vector<bool>{true, true, false, true}));
    EXPECT_EQ(seen[0], QStringLiteral("Ñandú"));
    EXPECT_TRUE(seen[1].isEmpty());
    // On Null, readText leaves into empty as well as returning false.
    EXPECT_TRUE(seen[2].isEmpty());
    EXPECT_EQ(seen[3], QStringLiteral("plain ascii"));
}

// Aliases with accented and upper-case letters check that matching without regard to case goes
// beyond ASCII: Ó and Ñ match ó and ñ.
TEST_F(CursorTest, ColumnsAreFoundWithoutRegardToCase)
{
    Cursor c = db->cursor(QStringLiteral("SELECT id AS Código, name AS ÑOMBRE FROM t"));
    EXPECT_EQ(c.indexOf(QStringLiteral("código")), 0);
    EXPECT_EQ(c.indexOf(QStringLiteral("CÓDIGO")), 0);
    EXPECT_EQ(c.indexOf(QStringLiteral("ñombre")), 1);
    // indexOf reports an unknown name with -1, while column() throws for the same name.
    EXPECT_EQ(c.indexOf(QStringLiteral("missing")), -1);
    // column() signals a missing name with a DbError whose number is ItemNotFound.
    try {
        c.column(QStringLiteral("missing"));
        ADD_FAILURE() << "an unknown column was found";
    } catch (const DbError &e) {
        EXPECT_EQ(e.number(), DbErr::ItemNotFound);
    }
}

// money() accepts sum(amount) but throws TypeMismatch for qty, a SMALLINT; only row 1 has an
// amount, so the sum is its 12345678 ten-thousandths.
TEST_F(CursorTest, MoneyRefusesColumnsOfAnotherTypeButReadsSumsOfAmounts)
{
    Cursor c = db->cursor(QStringLiteral("SELECT qty, sum(amount) FROM t"));
    ASSERT_TRUE(c.next());
    EXPECT_EQ(c.money(1), std::optional<Money>(Money::fromScaled(12345678)));
    try {
        c.money(0);
        ADD_FAILURE() << "an integer column was read as an amount";
    } catch (const DbError &e) {
        EXPECT_EQ(e.number(), DbErr::TypeMismatch);
    }
}

// One Statement serves several cursors in turn, so binding new parameters must reset whatever the
// previous cursor left, including one destroyed mid-read.
TEST_F(CursorTest, AStatementIsReusedWithOtherParametersAndAfterAnAbandonedRead)
{
    Statement s = db->prepare(QStringLiteral("SELECT id FROM t WHERE id >= ? ORDER BY id"));
    {
        // id >= 3 matches rows 3 and 4; this cursor is destroyed after reading only the first of
        // them.
        Cursor c = s.cursor({3});
        ASSERT_TRUE(c.next());
        EXPECT_EQ(c.int64(0), 3);
        // Abandoned before the end.
    }
    {
        // Rebinding with 1 after the abandoned read must start again from the first row, giving
        // all four ids in order.
        Cursor c = s.cursor({1});
        std::vector<qint64> ids;
        while (c.next())
            ids.push_back(c.int64(0));
        EXPECT_EQ(ids, (std::vector<qint64>{1, 2, 3, 4}));
    }
    // query() on the statement returns every matching row at once: id >= 4 gives row 4 alone.
    EXPECT_EQ(s.query({4}).size(), 1u);
    // Query and scalar are the cursor materialised.
    const Rows rows = db->query(QStringLiteral("SELECT * FROM t ORDER BY id"));
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].value(QStringLiteral("amount")).value<Money>(), Money::fromScaled(12345678));
    // scalar() of a query that returns no rows gives a null QVariant.
    EXPECT_TRUE(db->scalar(QStringLiteral("SELECT id FROM t WHERE id = 99")).isNull());
}

// Destroying a cursor before its end must end its read, so another connection to the same file can
// write.
TEST_F(CursorTest, AnAbandonedCursorHoldsNoLock)
{
    auto other = Database::open(path(), test::connect());
    // The cursor is held in a unique_ptr so that the original object can be destroyed after it has
    // been moved from.
    auto half = std::make_unique<Cursor>(db->cursor(QStringLiteral("SELECT id FROM t ORDER BY id")));
    ASSERT_TRUE(half->next());
    // A cursor moved elsewhere is still one read.
    Cursor moved = std::move(*half);
    half.reset();
    // The source is already destroyed, yet the moved cursor still reads row 1.
    EXPECT_EQ(moved.int64(0), 1);
    {
        // gone is the last owner of the read, so the read ends when this block closes.
        Cursor gone = std::move(moved);
    }
    // With a read still open the other connection could not commit.
    EXPECT_NO_THROW(other->execute(QStringLiteral("INSERT INTO t (id) VALUES (5)")));
    // Four fixture rows plus id 5 written by the other connection, counted through db.
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT count(*) FROM t")).toInt(), 5);
}

// Five thousand rows check that a cursor streams many rows in order, with each amount matching its
// id.
TEST_F(CursorTest, ManyRowsStreamInOrder)
{
    {
        // The inserts share one transaction, and its commit makes them visible before the cursor
        // is opened.
        Transaction tx(*db);
        Statement insert = db->prepare(QStringLiteral("INSERT INTO t (id, amount) VALUES (?, ?)"));
        // ids 10 to 5009 give 5000 rows; each amount is its id in ten-thousandths, so id 10 holds
        // 0.0010.
        for (int i = 10; i < 5010; ++i)
            insert.execute({i, QVariant::fromValue(Money::fromScaled(i))});
        tx.commit();
    }
    Cursor c = db->cursor(QStringLiteral("SELECT id, amount FROM t WHERE id >= 10 ORDER BY id"));
    qint64 expected = 10;
    while (c.next()) {
        // ASSERT stops at the first mismatch instead of reporting thousands of failures.
        ASSERT_EQ(c.int64(0), expected);
        ASSERT_EQ(c.money(1)->scaled(), expected);
        ++expected;
    }
    // expected reaches 5010 only if every row from 10 to 5009 was read exactly once.
    EXPECT_EQ(expected, 5010);
}

}  // namespace
