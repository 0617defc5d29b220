// Database adapter over SQLCipher: the only place that talks to the engine.
//
// Values travel as QVariant (or through the typed getters of a Cursor). An
// invalid QVariant is Null. Columns declared BOOLEAN come back as bool,
// DATETIME as QDateTime, CURRENCY as Money (exact, four fixed decimals, stored
// as a scaled integer). Parameters are always bound, never spliced into the
// SQL text.
//
// Parameters meet the type of the column they are stored into or compared
// with, as the engine the files were designed for does it:
//   - CURRENCY takes Money, whole numbers (whole units: 5 is 5.0000) and exact
//     decimal text with a dot and at most four decimals ("1234.5"). A double is
//     refused: it cannot say which decimal value it meant.
//   - INTEGER, REAL, BOOLEAN and DATETIME columns refuse text stored into
//     them. Compared with a number column, a text that spells a number
//     ("30500000001") is that number, any other text is refused. DATETIME
//     takes QDate, QTime (on day 1899-12-30) and QDateTime only. A BOOLEAN
//     takes any number, non-zero being true.
//   - A refused value is DbErr::TypeMismatch (3464).
// The target of a parameter is found in the statement itself: the column list
// of INSERT, the assignments of UPDATE ... SET, and comparisons "column op ?"
// (=, <>, <, <=, >, >=, IN, BETWEEN). A parameter inside a larger expression
// has no target and is bound as it comes; the schema's own checks still refuse
// a value of the wrong kind there. Literal numbers written into the SQL text
// are stored as written: a literal 5 in a currency column is 0.0005.
#pragma once

#include "platform/Money.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDate>
#include <QDateTime>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QTime>
#include <QVariant>

#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace qvrs {

// Engine error numbers the program tests for. They keep the numbers of the
// engine the stored files were designed for, so messages read the same.
namespace DbErr {
constexpr int NotADatabase = 3049;  // not a database, wrong password, damaged
constexpr int Damaged = 3343;       // unrecognised database format
constexpr int InUse = 3356;         // opened exclusively by another process
constexpr int DuplicateKey = 3022;  // duplicate value in a unique index
constexpr int LinkFailure = 3219;   // a linked table cannot be reached
constexpr int FileNotFound = 3024;  // the database file does not exist
constexpr int ZeroLength = 3315;    // zero-length text refused by the column
constexpr int TooLong = 3163;       // value does not fit the column
constexpr int NumericOverflow = 3349;
constexpr int NullInKey = 3058;     // a key column left Null
constexpr int ItemNotFound = 3265;  // no column of that name in the result
constexpr int TypeMismatch = 3464;  // a value of the wrong type for its column
constexpr int Generic = 3000;
}  // namespace DbErr

class DbError : public std::runtime_error {
public:
    DbError(int number, const QString &description)
        : std::runtime_error(description.toStdString()), m_number(number), m_description(description)
    {
    }
    int number() const { return m_number; }
    QString description() const { return m_description; }

private:
    int m_number;
    QString m_description;
};

// How values of a column are converted, from the column's declared type.
enum class ColumnKind : quint8 {
    Other,     // no declared type (an expression) or one the adapter does not know
    Integer,   // INTEGER, SMALLINT, ... (declared types holding "INT")
    Real,      // REAL, DOUBLE, FLOAT
    Text,      // TEXT, VARCHAR(n), CHAR, CLOB
    Boolean,   // BOOLEAN: read as bool
    Currency,  // CURRENCY: read as Money (stored in ten-thousandths)
    DateTime,  // DATETIME: read as QDateTime (stored as "yyyy-MM-dd HH:mm:ss")
};
ColumnKind columnKindOf(const char *declaredType);

// One row of a result: columns are found by name without regard to letter case.
class Row {
public:
    Row() = default;
    Row(std::shared_ptr<const QStringList> names, std::vector<QVariant> values)
        : m_names(std::move(names)), m_values(std::move(values))
    {
    }
    int columnCount() const { return int(m_values.size()); }
    int indexOf(const QString &name) const;
    bool has(const QString &name) const { return indexOf(name) >= 0; }
    // Throws DbError 3265 ("Item not found in this collection.") for an unknown name.
    QVariant value(const QString &name) const;
    QVariant value(int index) const { return m_values.at(size_t(index)); }
    QVariant operator[](const QString &name) const { return value(name); }
    bool isNull(const QString &name) const { return value(name).isNull(); }
    QString columnName(int index) const { return m_names->at(index); }

private:
    std::shared_ptr<const QStringList> m_names;
    std::vector<QVariant> m_values;
};

using Rows = std::vector<Row>;
using Params = QVariantList;

class Database;
class Statement;
struct ResultShape;
struct ParameterTargets;

// Steps through the rows of a prepared statement without keeping them.
//
//     Cursor c = db.cursor("select * from Operaciones where " + criteria.text, criteria.values);
//     const int amount = c.column("Monto_FOB_Total");
//     while (c.next())
//         total += c.money(amount).value_or(Money());
//
// Column names, their case-insensitive lookup and the conversion of each
// column's declared type are worked out once per statement. The typed getters
// read the current row straight from the engine; values of one row stay valid
// until next(). A cursor holds the statement's read until it is destroyed or
// runs off the end; one cursor at a time per statement.
class Cursor {
public:
    Cursor(Cursor &&) noexcept;
    Cursor &operator=(Cursor &&) noexcept;
    ~Cursor();

    // Moves to the next row; false at the end (the statement is then reset).
    bool next();

    int columnCount() const;
    const QStringList &columnNames() const;
    QString columnName(int i) const;
    ColumnKind columnKind(int i) const;
    // Index of a column by name without regard to letter case, -1 when there is none.
    int indexOf(const QString &name) const;
    // Same, throwing DbError 3265 when there is none.
    int column(const QString &name) const;

    bool isNull(int i) const;
    qint64 int64(int i) const;  // 0 for Null; a currency column gives its stored ten-thousandths
    double real(int i) const;   // 0 for Null; a currency column gives its value
    QString text(int i) const;  // null QString for Null
    // The stored text without a copy, valid until next(); empty for Null.
    QByteArrayView utf8(int i) const;
    // The text into an existing string, reusing its storage when nobody shares
    // it (the way to read many rows without an allocation per value). False
    // for Null, `out` then being left empty.
    bool readText(int i, QString &out) const;
    // A currency column, or an expression over one (sum(Monto_FOB_Total)) holding
    // ten-thousandths. Throws DbErr::TypeMismatch for a column of another declared type.
    std::optional<Money> money(int i) const;
    std::optional<QDateTime> dateTime(int i) const;
    std::optional<QDate> date(int i) const;  // the day of a DATETIME value
    std::optional<QTime> time(int i) const;  // the time of day of a DATETIME value
    std::optional<bool> boolean(int i) const;
    // The value as a Row holds it (bool, Money, QDateTime by declared type).
    QVariant value(int i) const;
    // The current row, materialised.
    Row row() const;

private:
    friend class Statement;
    friend class Database;
    Cursor(Statement *statement, std::unique_ptr<Statement> owned);
    void release() noexcept;

    std::unique_ptr<Statement> m_owned;  // set when the cursor owns its statement
    Statement *m_statement = nullptr;
    sqlite3_stmt *m_stmt = nullptr;
    std::shared_ptr<const ResultShape> m_shape;
    bool m_onRow = false;
};

// A prepared statement, reused for bulk work.
class Statement {
public:
    Statement(Statement &&) noexcept;
    Statement &operator=(Statement &&) noexcept;
    ~Statement();
    void bind(const Params &params);
    // Runs an action statement with these parameters; returns the rows changed.
    int execute(const Params &params = {});
    // Every row at once; prefer cursor() for results that can be large.
    Rows query(const Params &params = {});
    // Binds the parameters and steps through the rows. The statement must
    // outlive the cursor; a later bind or cursor on it ends this one's rows.
    Cursor cursor(const Params &params = {});
    QString sql() const;

private:
    friend class Database;
    friend class Cursor;
    Statement(Database *db, sqlite3_stmt *stmt);
    const std::shared_ptr<const ResultShape> &shape();
    const ParameterTargets &targets();

    Database *m_db;
    sqlite3_stmt *m_stmt;
    std::shared_ptr<const ResultShape> m_shape;
    std::shared_ptr<const ParameterTargets> m_targets;
};

class Database {
public:
    // Opens an existing file. `connect` is a connect text of the form ";PWD=secret"
    // (other ";KEY=value" items are ignored). Links recorded in the file are
    // attached with the same password. Throws DbError.
    static std::unique_ptr<Database> open(const QString &path, const QString &connect);
    // Opens an existing file without attaching its linked files: for work on
    // the file itself (a copy, a check) that reads no linked table.
    static std::unique_ptr<Database> openUnlinked(const QString &path, const QString &connect);
    // Creates a new, empty, encrypted file (fails when the file exists).
    static std::unique_ptr<Database> create(const QString &path, const QString &connect);
    // Creates a new file as create() does, as a scratch file: its connection
    // writes it without a journal and without syncs, so it is unusable after a
    // failure or a crash half-way. Its maker puts it in place only when it is
    // complete, after syncing it (replaceFile), and removes it otherwise.
    static std::unique_ptr<Database> createScratch(const QString &path, const QString &connect);
    // Extracts the password of a connect text (";PWD=x;..."); empty when none.
    static QString passwordOf(const QString &connect);

    ~Database();
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    QString path() const { return m_path; }
    bool isOpen() const { return m_db != nullptr; }
    void close();

    int execute(const QString &sql, const Params &params = {});
    Rows query(const QString &sql, const Params &params = {});
    // Steps through the rows of a query without keeping them; the cursor owns its statement.
    Cursor cursor(const QString &sql, const Params &params = {});
    // First column of the first row, or Null when there is no row.
    QVariant scalar(const QString &sql, const Params &params = {});
    Statement prepare(const QString &sql);
    // Runs several statements separated by ";" (schema scripts; no parameters).
    void executeScript(const QString &sql);

    void begin();
    void commit();
    void rollback();
    bool inTransaction() const;

    // Attaches another encrypted file under an alias with this database's password.
    void attach(const QString &path, const QString &alias);
    void detach(const QString &alias);
    QStringList attachedAliases() const;

    // Tables of the main file, without the engine's and the link catalog.
    QStringList tableNames(const QString &schema = QStringLiteral("main"));
    bool hasTable(const QString &name, const QString &schema = QStringLiteral("main"));

    // Links: tables of another database reachable here by their plain names.
    struct Link {
        QString name;
        QString sourceTable;
        QString database;  // path of the linked file
    };
    std::vector<Link> links();
    // Records a link (or re-points it) and makes it reachable at once.
    // Throws DbError 3219 when the linked file cannot be attached.
    void setLink(const QString &name, const QString &sourceTable, const QString &databasePath);
    // Attaches a file ahead of linking tables of it, when it is not attached
    // yet: the engine attaches outside a transaction only, so links made inside
    // one need their file attached first. Throws DbError 3219 when it cannot be.
    void attachLinkedFile(const QString &databasePath);
    // Attaches every linked file; a file that cannot be attached is skipped
    // (its tables are then simply not reachable).
    void attachLinks(bool throwOnFailure = false);

    int changes() const;
    QString password() const { return m_password; }

    // Declared kind of a column of a table (any attached schema), Other when
    // there is no such column.
    ColumnKind columnKind(const QString &table, const QString &column);

    // Throws DbError for a failed engine call, with the engine's own text.
    void check(int rc, const char *what = nullptr) const;

private:
    Database(sqlite3 *db, QString path, QString password);
    friend class Transaction;
    int m_savepoints = 0;  // savepoints of nested transactions made so far
    static std::unique_ptr<Database> openRaw(const QString &path, const QString &password, bool create,
                                             bool scratch = false);
    QString aliasFor(const QString &databasePath) const;

    sqlite3 *m_db = nullptr;
    QString m_path;
    QString m_password;
    friend class Statement;
    friend class Cursor;
};

// Rolls back unless committed: the unit of every all-or-nothing change.
// Inside a transaction already open on the database it becomes a savepoint of
// it: committing keeps its changes for the outer transaction to commit, and a
// failure undoes its own changes only.
class Transaction {
public:
    explicit Transaction(Database &db);
    ~Transaction();
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;
    void commit();

private:
    Database &m_db;
    QByteArray m_savepoint;  // set when nested in an outer transaction
    bool m_done = false;
};

// The engine's error number for a result code and message, mapped to the numbers above.
int mapEngineError(int rc, int extendedRc, const QString &message);

// Keys of encrypted files. The engine derives a file's key from the password
// and the file's first 16 bytes (its salt) with PBKDF2-HMAC-SHA1, 64,000
// iterations, 32 bytes: about 27 ms each time a file is keyed. The adapter
// derives it once per file and password in the process and keys later opens
// and attachments of the same file with the raw key. Raw keys stay in memory:
// they are never written to disk or to a log.
namespace keys {
// The key the engine derives for this password and salt (16 bytes).
QByteArray derive(const QString &password, const QByteArray &salt);
// True when the process holds the key of the file as it lies now (its salt
// opened with this password before): opening it costs no derivation.
bool remembers(const QString &path, const QString &password);
// How many derivations the process has made so far.
int derivationCount();
// Forgets (and wipes) every remembered key.
void forgetAll();
}  // namespace keys

}  // namespace qvrs

