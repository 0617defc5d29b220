// File keys are derived once per file and password in the process: the
// derived key must be the one the engine derives itself, and a key that does
// not open a file must fail the open, never pass unnoticed.
#include "TestSupport.h"
#include "app/Process.h"
#include "platform/Database.h"
#include "platform/Messages.h"
#include "store/Schema.h"
#include "store/Session.h"
#include "store/Store.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QFile>
#include <QTemporaryDir>

using namespace qvrs;

namespace {

QByteArray saltOf(const QString &path)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return f.read(16);
}

// Opens a file with the engine's C interface and a key text, and reads it.
// Returns the engine's result code of the first read.
int openWithEngine(const QString &path, const QByteArray &keyText, int *rows = nullptr)
{
    sqlite3 *db = nullptr;
    sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_key(db, keyText.constData(), int(keyText.size()));
    sqlite3_stmt *st = nullptr;
    int rc = sqlite3_prepare_v2(db, "SELECT count(*) FROM t", -1, &st, nullptr);
    if (rc == SQLITE_OK) {
        rc = sqlite3_step(st);
        if (rc == SQLITE_ROW) {
            if (rows)
                *rows = sqlite3_column_int(st, 0);
            rc = SQLITE_OK;
        }
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return rc;
}

// A file keyed by the engine itself from the password.
void createWithEngine(const QString &path, const QByteArray &password)
{
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
    sqlite3_key(db, password.constData(), int(password.size()));
    ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE t (x); INSERT INTO t VALUES (1), (2);", nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
}

QByteArray rawKeyText(const QByteArray &key)
{
    return "x'" + key.toHex() + "'";
}

class KeyCacheTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        keys::forgetAll();
    }
    QString file(const char *name) const { return dir.filePath(QString::fromLatin1(name)); }

    QTemporaryDir dir;
};

TEST_F(KeyCacheTest, TheDerivedKeyIsTheEnginesOwn)
{
    const QString path = file("engine.db");
    createWithEngine(path, "s3creto");
    const QByteArray key = keys::derive(QStringLiteral("s3creto"), saltOf(path));
    ASSERT_EQ(key.size(), 32);
    // The raw key alone, without the password, opens the engine's file.
    int rows = 0;
    EXPECT_EQ(openWithEngine(path, rawKeyText(key), &rows), SQLITE_OK);
    EXPECT_EQ(rows, 2);
    // One bit off and the file does not open.
    QByteArray wrong = key;
    wrong[0] = char(wrong[0] ^ 1);
    EXPECT_EQ(openWithEngine(path, rawKeyText(wrong)), SQLITE_NOTADB);
    // Another salt, another key.
    QByteArray otherSalt = saltOf(path);
    otherSalt[10] = char(otherSalt[10] ^ 0xA5);
    EXPECT_NE(keys::derive(QStringLiteral("s3creto"), otherSalt), key);
}

TEST_F(KeyCacheTest, AFileIsDerivedOnceThenOpenedAndAttachedWithItsKey)
{
    const QString path = file("engine.db");
    createWithEngine(path, test::password().toUtf8());
    const int start = keys::derivationCount();
    EXPECT_FALSE(keys::remembers(path, test::password()));
    auto db = Database::open(path, test::connect());
    EXPECT_EQ(keys::derivationCount(), start + 1);
    EXPECT_TRUE(keys::remembers(path, test::password()));
    EXPECT_FALSE(keys::remembers(path, QStringLiteral("otra")));
    auto again = Database::open(path, test::connect());
    EXPECT_EQ(again->scalar(QStringLiteral("SELECT count(*) FROM t")).toInt(), 2);
    auto host = Database::create(file("host.db"), test::connect());
    const int afterCreate = keys::derivationCount();
    EXPECT_EQ(afterCreate, start + 2);  // the new file's key, once
    host->attach(path, QStringLiteral("other"));
    EXPECT_EQ(host->scalar(QStringLiteral("SELECT count(*) FROM other.t")).toInt(), 2);
    EXPECT_EQ(keys::derivationCount(), afterCreate);
    // The new file was keyed with a raw key and its own salt: the engine opens it from the password.
    host->execute(QStringLiteral("CREATE TABLE t (x)"));
    host.reset();
    EXPECT_EQ(openWithEngine(file("host.db"), test::password().toUtf8()), SQLITE_OK);
    auto reopened = Database::open(file("host.db"), test::connect());
    EXPECT_EQ(keys::derivationCount(), afterCreate);
}

TEST_F(KeyCacheTest, AWrongPasswordFailsEveryTimeAndIsNotRemembered)
{
    const QString path = file("engine.db");
    createWithEngine(path, test::password().toUtf8());
    for (int attempt = 0; attempt < 2; ++attempt) {
        const int before = keys::derivationCount();
        try {
            Database::open(path, QStringLiteral(";PWD=equivocada"));
            ADD_FAILURE() << "a wrong password opened the file";
        } catch (const DbError &e) {
            EXPECT_EQ(e.number(), DbErr::NotADatabase);
        }
        EXPECT_EQ(keys::derivationCount(), before + 1);
    }
    auto host = Database::create(file("host.db"), test::connect());
    auto wrong = Database::create(file("wrong.db"), QStringLiteral(";PWD=equivocada"));
    try {
        wrong->attach(path, QStringLiteral("x"));
        ADD_FAILURE() << "a wrong password attached the file";
    } catch (const DbError &e) {
        EXPECT_EQ(e.number(), DbErr::NotADatabase);
    }
    EXPECT_NO_THROW(Database::open(path, test::connect()));
}

TEST_F(KeyCacheTest, AFileWhoseHeaderChangedNeedsItsOwnKey)
{
    // The scrambled header changes the salt: the remembered key does not open
    // it, and the failure is the engine's "not a database", as without the cache.
    const QString path = file("scrambled.db");
    Database::create(path, test::connect())->execute(QStringLiteral("CREATE TABLE t (x)"));
    ASSERT_TRUE(keys::remembers(path, test::password()));
    ASSERT_EQ(ToggleHeaderScramble(path), ToggleResult::Done);
    EXPECT_FALSE(keys::remembers(path, test::password()));
    try {
        Database::open(path, test::connect());
        ADD_FAILURE() << "a scrambled file opened";
    } catch (const DbError &e) {
        EXPECT_EQ(e.number(), DbErr::NotADatabase);
    }
    ASSERT_EQ(ToggleHeaderScramble(path), ToggleResult::Done);
    const int before = keys::derivationCount();
    EXPECT_NO_THROW(Database::open(path, test::connect()));
    EXPECT_EQ(keys::derivationCount(), before);
}

TEST(KeyCacheStart, AStartDerivesOneKeyPerFile)
{
    test::TempInstall inst;
    resetSession();
    session().connectSuffix = inst.connect();
    MessageSink sink;
    CreateOwnDatabase();
    ASSERT_TRUE(OpenAllDatabases());
    CompactOwnDatabase(inst.ownPath());
    ClosingMaintenance(inst.ownPath());  // QVRS.mdb rests scrambled, Kv010000.mdb unscrambled

    // A new process knows no key: the four files are derived once each,
    // whatever the linked tables and the second connection of the welcome message ask.
    keys::forgetAll();
    const int before = keys::derivationCount();
    ASSERT_TRUE(OpenAllDatabases());
    {
        CMsgIni welcome;
    }
    EXPECT_EQ(keys::derivationCount() - before, 4);
    EXPECT_TRUE(sink.shown.empty());
    resetSession();
}

}  // namespace
