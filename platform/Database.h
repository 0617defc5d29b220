// Database adapter over SQLCipher: the only place that talks to the engine.
//
// Values travel as QVariant. An invalid QVariant is Null. Columns declared
// BOOLEAN come back as bool, DATETIME as QDateTime, CURRENCY as Money (exact,
// four fixed decimals, stored as a scaled integer). Parameters are always
// bound, never spliced into the SQL text.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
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
constexpr int NullInKey = 3058;  // a key column left Null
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

// Exact money: ten-thousandths in a 64-bit integer, as the currency columns keep it.
class Money {
public:
    constexpr Money() = default;
    static constexpr Money fromScaled(qint64 tenThousandths)
    {
        Money m;
        m.m_v = tenThousandths;
        return m;
    }
    // Parses "1234.5", "-0.0001" (a dot as decimal point, no grouping). False on bad text
    // or more than four decimals.
    static bool parse(const QString &text, Money *out);
    static Money fromDouble(double v);  // rounded half away from zero to 4 decimals
    qint64 scaled() const { return m_v; }
    double toDouble() const { return double(m_v) / 10000.0; }
    // Plain text with a dot and the given decimals (0..4), rounded half away from zero.
    QString toString(int decimals = 4) const;
    Money operator+(Money o) const { return fromScaled(m_v + o.m_v); }
    Money operator-(Money o) const { return fromScaled(m_v - o.m_v); }
    Money &operator+=(Money o)
    {
        m_v += o.m_v;
        return *this;
    }
    bool operator==(const Money &o) const = default;
    auto operator<=>(const Money &o) const = default;

private:
    qint64 m_v = 0;
};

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

// A prepared statement, reused for bulk work.
class Statement {
public:
    Statement(Statement &&) noexcept;
    Statement &operator=(Statement &&) noexcept;
    ~Statement();
    void bind(const Params &params);
    // Runs an action statement with these parameters; returns the rows changed.
    int execute(const Params &params = {});
    Rows query(const Params &params = {});

private:
    friend class Database;
    Statement(Database *db, sqlite3_stmt *stmt) : m_db(db), m_stmt(stmt) {}
    Database *m_db;
    sqlite3_stmt *m_stmt;
};

class Database {
public:
    // Opens an existing file. `connect` is a connect text of the form ";PWD=secret"
    // (other ";KEY=value" items are ignored). Links recorded in the file are
    // attached with the same password. Throws DbError.
    static std::unique_ptr<Database> open(const QString &path, const QString &connect);
    // Creates a new, empty, encrypted file (fails when the file exists).
    static std::unique_ptr<Database> create(const QString &path, const QString &connect);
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
    // Attaches every linked file; a file that cannot be attached is skipped
    // (its tables are then simply not reachable).
    void attachLinks(bool throwOnFailure = false);

    int changes() const;
    QString password() const { return m_password; }

    // Throws DbError for a failed engine call, with the engine's own text.
    void check(int rc, const char *what = nullptr) const;

private:
    Database(sqlite3 *db, QString path, QString password);
    static std::unique_ptr<Database> openRaw(const QString &path, const QString &password, bool create);
    QString aliasFor(const QString &databasePath) const;

    sqlite3 *m_db = nullptr;
    QString m_path;
    QString m_password;
    friend class Statement;
};

// Rolls back unless committed: the unit of every all-or-nothing change.
class Transaction {
public:
    explicit Transaction(Database &db) : m_db(db) { m_db.begin(); }
    ~Transaction()
    {
        if (!m_done) {
            try {
                m_db.rollback();
            } catch (...) {
            }
        }
    }
    void commit()
    {
        m_db.commit();
        m_done = true;
    }

private:
    Database &m_db;
    bool m_done = false;
};

// The engine's error number for a result code and message, mapped to the numbers above.
int mapEngineError(int rc, int extendedRc, const QString &message);

}  // namespace qvrs

Q_DECLARE_METATYPE(qvrs::Money)
