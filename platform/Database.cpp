/*
 * Wraps an SQLite connection for files whose columns carry kinds the engine has no affinity for:
 * currency, dates and Booleans. Database::prepare yields a Statement. Its bind checks each
 * parameter against the column kind that findParameterTargets reports, then converts it: amounts
 * become scaled integers and dates become text. execute steps a statement to its end, while a
 * Cursor steps rows and reads them back by the kinds its ResultShape derived from the declared
 * types. Opening keys the connection from the PWD item of the connection string, keeps derived
 * keys in a process-wide store keyed by file salt, and reattaches the files listed in MSysLinks
 * under aliases hashed from their paths. Transaction nests through savepoints when a transaction
 * is already open.
 */
#include "platform/Database.h"
#include "platform/ParameterTargets.h"

#include <sqlite3.h>

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRandomGenerator>

#include <atomic>
#include <cmath>
#include <limits>
#include <map>
#include <mutex>

namespace qvrs {

namespace {

// Name of the table in main that lists linked tables; tableNames leaves it out, and links reads it
// only after hasTable finds it.
constexpr auto kLinkCatalog = "MSysLinks";

// Prefers the connection's own message, which names the failing object. It falls back to the
// generic text for the code when there is no connection (a failed open may leave it null) or the
// message is empty.
QString engineText(sqlite3 *db, int rc)
{
    if (db) {
        const char *msg = sqlite3_errmsg(db);
        if (msg && *msg)
            return QString::fromUtf8(msg);
    }
    return QString::fromUtf8(sqlite3_errstr(rc));
}

// Folds letter case the way a Spanish reader expects ("ñ" and "Ñ" match),
// which the engine's own upper() does not do.
void ucaseFunction(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    // NULL in gives NULL out, as the built-in upper() does, rather than an empty string.
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const auto *text = reinterpret_cast<const char *>(sqlite3_value_text(argv[0]));
    const QByteArray upper = QString::fromUtf8(text).toUpper().toUtf8();
    // SQLITE_TRANSIENT makes the engine copy the bytes, which is needed because `upper` is
    // destroyed when the function returns.
    sqlite3_result_text(ctx, upper.constData(), int(upper.size()), SQLITE_TRANSIENT);
}

// Always throws. With an empty column the message is only the fixed sentence; with column
// "Importe" and why "a Boolean is not an amount" it appends " Column Importe: a Boolean is not an
// amount.".
[[noreturn]] void throwTypeMismatch(const QString &column, const QString &why)
{
    QString text = QStringLiteral("Data type mismatch in criteria expression.");
    if (!column.isEmpty())
        text += QStringLiteral(" Column %1: %2.").arg(column, why);
    throw DbError(DbErr::TypeMismatch, text);
}

}  // namespace

// A null or empty declared type, as for an expression column, gives Other. Otherwise the match is
// on the upper-cased text: "varchar(50)" becomes "VARCHAR(50)" and contains CHAR, so it is Text.
// "POINT" contains INT, so it is Integer, as the engine's own rule would make it.
ColumnKind columnKindOf(const char *declaredType)
{
    if (!declaredType || !*declaredType)
        return ColumnKind::Other;
    const QByteArray t = QByteArray(declaredType).toUpper();
    if (t.startsWith("BOOL"))
        return ColumnKind::Boolean;
    if (t.startsWith("CURRENCY"))
        return ColumnKind::Currency;
    if (t.startsWith("DATETIME"))
        return ColumnKind::DateTime;
    // The engine's own affinity rules, in its order.
    if (t.contains("INT"))
        return ColumnKind::Integer;
    if (t.contains("CHAR") || t.contains("CLOB") || t.contains("TEXT"))
        return ColumnKind::Text;
    if (t.contains("REAL") || t.contains("FLOA") || t.contains("DOUB"))
        return ColumnKind::Real;
    return ColumnKind::Other;
}

// ---------------------------------------------------------------- Row

int Row::indexOf(const QString &name) const
{
    // A row built without names finds nothing. Otherwise a linear case-insensitive scan returns
    // the first match, so a later column with a duplicated name can't be reached by name.
    if (!m_names)
        return -1;
    for (int i = 0; i < m_names->size(); ++i)
        if (m_names->at(i).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// Throws code 3265 when the name is unknown; a caller that may miss a column should use indexOf
// instead.
QVariant Row::value(const QString &name) const
{
    const int i = indexOf(name);
    if (i < 0)
        throw DbError(3265, QStringLiteral("Item not found in this collection: %1").arg(name));
    return m_values[size_t(i)];
}

// ---------------------------------------------------------------- errors

int mapEngineError(int rc, int extendedRc, const QString &message)
{
    // Maps the primary result code onto DbErr. Constraint failures are split further by the
    // extended code, and a failed CHECK is split by the name prefix after the last colon of the
    // message.
    switch (rc) {
    case SQLITE_NOTADB:
        return DbErr::NotADatabase;
    case SQLITE_CORRUPT:
        return DbErr::Damaged;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return DbErr::InUse;
    case SQLITE_CANTOPEN:
        return DbErr::FileNotFound;
    case SQLITE_TOOBIG:
        return DbErr::TooLong;
    case SQLITE_MISMATCH:
        return DbErr::TypeMismatch;
    case SQLITE_CONSTRAINT:
        if (extendedRc == SQLITE_CONSTRAINT_PRIMARYKEY || extendedRc == SQLITE_CONSTRAINT_UNIQUE)
            return DbErr::DuplicateKey;
        if (extendedRc == SQLITE_CONSTRAINT_NOTNULL)
            return DbErr::NullInKey;
        if (extendedRc == SQLITE_CONSTRAINT_CHECK) {
            // The schema names its checks by what they guard: "CHECK constraint failed: zl_Denominacion".
            const qsizetype colon = message.lastIndexOf(u':');
            const QString name = message.mid(colon + 1).trimmed();
            if (name.startsWith(QLatin1String("typ_")))
                return DbErr::TypeMismatch;
            if (name.startsWith(QLatin1String("zl_")))
                return DbErr::ZeroLength;
            if (name.startsWith(QLatin1String("len_")))
                return DbErr::TooLong;
            if (name.startsWith(QLatin1String("rng_")))
                return DbErr::NumericOverflow;
        }
        // Other constraints, such as foreign keys or checks with unknown name prefixes, fall to
        // Generic.
        return DbErr::Generic;
    default:
        return DbErr::Generic;
    }
}

// OK, DONE and ROW count as success, so step results can be passed straight in. rc & 0xff keeps
// the primary code of an extended one: SQLITE_CONSTRAINT_UNIQUE (2067) becomes SQLITE_CONSTRAINT
// (19).
void Database::check(int rc, const char *what) const
{
    if (rc == SQLITE_OK || rc == SQLITE_DONE || rc == SQLITE_ROW)
        return;
    QString text = engineText(m_db, rc);
    // The `what` text is used only when the engine gives no message at all.
    if (what && text.isEmpty())
        text = QString::fromUtf8(what);
    // The extended code is read from the connection, which reflects the last failed call on it;
    // without a connection the given code stands in.
    const int ext = m_db ? sqlite3_extended_errcode(m_db) : rc;
    throw DbError(mapEngineError(rc & 0xff, ext, text), text);
}

// ---------------------------------------------------------------- result shape

// What a statement's result looks like, worked out once per statement.
struct ResultShape {
    // Shared with every Row read through a cursor on this statement, so rows don't copy the list.
    std::shared_ptr<const QStringList> names;
    std::vector<ColumnKind> kinds;
    QHash<QString, int> index;  // case-folded name -> first column of that name

    // Lookup folds the name the same way the index was built, so "IMPORTE" finds "Importe".
    // Unknown names give -1.
    int indexOf(const QString &name) const { return index.value(name.toCaseFolded(), -1); }
};

namespace {

// Plain char and its signed and unsigned forms count as small integers, while QChar counts as text
// in isTextual.
bool isIntegral(int typeId)
{
    switch (typeId) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return true;
    default:
        return false;
    }
}

bool isTextual(int typeId)
{
    return typeId == QMetaType::QString || typeId == QMetaType::QByteArray || typeId == QMetaType::QChar;
}

bool isTemporal(int typeId)
{
    return typeId == QMetaType::QDate || typeId == QMetaType::QDateTime || typeId == QMetaType::QTime;
}

// Dates are stored as text the engine's date functions read; a time of day
// alone lies on day zero of the engine the files were designed for.
QByteArray storedDateTime(const QVariant &v)
{
    // An invalid date, time or datetime yields an empty array, which bindGeneric binds as NULL. A
    // QTime gets the fixed day in front of its HH:mm:ss.
    switch (v.typeId()) {
    case QMetaType::QDate: {
        const QDate d = v.toDate();
        return d.isValid() ? d.toString(QStringLiteral("yyyy-MM-dd 00:00:00")).toUtf8() : QByteArray();
    }
    case QMetaType::QTime: {
        const QTime t = v.toTime();
        return t.isValid() ? (QStringLiteral("1899-12-30 ") + t.toString(QStringLiteral("HH:mm:ss"))).toUtf8()
                           : QByteArray();
    }
    default: {
        // Everything else, QDateTime included, goes through toDateTime. The text written carries
        // no zone offset.
        const QDateTime dt = v.toDateTime();
        return dt.isValid() ? dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toUtf8() : QByteArray();
    }
    }
}

// Reads "yyyy-MM-dd", "yyyy-MM-dd HH:mm:ss" (or with a "T", and fractions of a
// second) without going through a general parser.
bool parseStoredDateTime(const char *p, int n, QDate *date, QTime *time)
{
    // Reads `count` decimal digits at `from`, failing on any non-digit or when the text ends
    // early, so short input never reads past n.
    auto digits = [&](int from, int count, int *out) {
        int v = 0;
        for (int k = from; k < from + count; ++k) {
            if (k >= n || p[k] < '0' || p[k] > '9')
                return false;
            v = v * 10 + (p[k] - '0');
        }
        *out = v;
        return true;
    };
    int y, m, d;
    // The first ten characters must be exactly yyyy-MM-dd; QDate then rejects impossible values
    // such as month 13.
    if (n < 10 || !digits(0, 4, &y) || p[4] != '-' || !digits(5, 2, &m) || p[7] != '-' || !digits(8, 2, &d))
        return false;
    *date = QDate(y, m, d);
    if (!date->isValid())
        return false;
    // A bare date is read as midnight.
    if (n == 10) {
        *time = QTime(0, 0);
        return true;
    }
    int h, mi, s;
    // Either a space or a 'T' may separate the parts, so both the stored form and ISO text are
    // read.
    if (n < 19 || (p[10] != ' ' && p[10] != 'T') || !digits(11, 2, &h) || p[13] != ':' || !digits(14, 2, &mi)
        || p[16] != ':' || !digits(17, 2, &s))
        return false;
    int ms = 0;
    if (n > 19) {
        if (p[19] != '.')
            return false;
        // Fraction digits are weighted 100, 10, 1 and then 0. So ".5" gives 500 ms and ".123"
        // gives 123 ms; digits past the third are still checked but add nothing.
        int scale = 100;
        for (int k = 20; k < n; ++k) {
            if (p[k] < '0' || p[k] > '9')
                return false;
            ms += (p[k] - '0') * scale;
            scale /= 10;
        }
    }
    *time = QTime(h, mi, s, ms);
    // QTime rejects values such as hour 24 or minute 60, so such text fails here.
    return time->isValid();
}

// Binds by the variant's own type. It serves parameters with no known target and columns of Text
// or Other kind, and every bind result goes through check.
void bindGeneric(Database &db, sqlite3_stmt *stmt, int n, const QVariant &v)
{
    int rc = SQLITE_OK;
    // Money is stored as its scaled integer, the form Cursor::money reads back with fromScaled.
    if (v.metaType() == QMetaType::fromType<Money>()) {
        rc = sqlite3_bind_int64(stmt, n, v.value<Money>().scaled());
    } else if (isTemporal(v.typeId())) {
        const QByteArray t = storedDateTime(v);
        // An invalid date binds NULL rather than an empty string.
        rc = t.isEmpty() ? sqlite3_bind_null(stmt, n)
                         : sqlite3_bind_text(stmt, n, t.constData(), int(t.size()), SQLITE_TRANSIENT);
    } else {
        switch (v.typeId()) {
        case QMetaType::Bool:
            rc = sqlite3_bind_int(stmt, n, v.toBool() ? 1 : 0);
            break;
        case QMetaType::Double:
        case QMetaType::Float:
            rc = sqlite3_bind_double(stmt, n, v.toDouble());
            break;
        case QMetaType::QByteArray: {
            const QByteArray b = v.toByteArray();
            rc = sqlite3_bind_blob(stmt, n, b.constData(), int(b.size()), SQLITE_TRANSIENT);
            break;
        }
        default:
            if (isIntegral(v.typeId())) {
                rc = sqlite3_bind_int64(stmt, n, v.toLongLong());
            } else {
                // Anything not matched above, QString and unknown types included, binds as its
                // toString text in UTF-8.
                const QByteArray t = v.toString().toUtf8();
                rc = sqlite3_bind_text(stmt, n, t.constData(), int(t.size()), SQLITE_TRANSIENT);
            }
            break;
        }
    }
    db.check(rc);
}

// Binds one value for a column of a known kind, or refuses it (DbErr::TypeMismatch).
void bindFor(Database &db, sqlite3_stmt *stmt, int n, const QVariant &v, const ParameterTarget &target)
{
    // The target's kind comes from the column the parameter meets. When target.stored is false,
    // text aimed at a numeric column is converted to the number it spells.
    const int type = v.typeId();
    const bool money = v.metaType() == QMetaType::fromType<Money>();
    switch (target.kind) {
    // Accepts only Money, integers and exact amount text, each ending as one scaled int64. Doubles
    // are refused as inexact.
    case ColumnKind::Currency: {
        qint64 scaled = 0;
        if (money) {
            scaled = v.value<Money>().scaled();
        } else if (isIntegral(type) || type == QMetaType::Bool) {
            if (type == QMetaType::Bool)
                throwTypeMismatch(target.column, QStringLiteral("a Boolean is not an amount"));
            // An unsigned value above the int64 maximum would wrap in toLongLong, so it is flagged
            // before converting. An empty result from fromUnits is reported as overflow too.
            const bool unsignedTooBig = (type == QMetaType::ULongLong || type == QMetaType::ULong)
                                        && v.toULongLong() > quint64(std::numeric_limits<qint64>::max());
            const std::optional<Money> m = unsignedTooBig ? std::nullopt : Money::fromUnits(v.toLongLong());
            if (!m)
                throw DbError(DbErr::NumericOverflow,
                              QStringLiteral("Numeric field overflow. Column %1.").arg(target.column));
            scaled = m->scaled();
        } else if (isTextual(type)) {
            // An empty result from Money::parse is reported with the offending text quoted.
            const std::optional<Money> m = Money::parse(v.toString());
            if (!m)
                throwTypeMismatch(target.column,
                                  QStringLiteral("'%1' is not an exact amount (digits, a dot and at most four "
                                                 "decimals)")
                                      .arg(v.toString()));
            scaled = m->scaled();
        } else if (type == QMetaType::Double || type == QMetaType::Float) {
            throwTypeMismatch(target.column, QStringLiteral("a floating-point number is not an exact amount"));
        } else {
            throwTypeMismatch(target.column,
                              QStringLiteral("%1 is not an amount").arg(QString::fromLatin1(v.typeName())));
        }
        db.check(sqlite3_bind_int64(stmt, n, scaled));
        return;
    }
    case ColumnKind::Integer:
    case ColumnKind::Real:
    case ColumnKind::Boolean:
        if (isTextual(type) && !target.stored) {
            // A number kept as text (a CUIT in a text column) compares as the
            // number it spells, as it would written into the criteria.
            const QString t = v.toString().trimmed();
            bool ok = false;
            // Whole numbers are tried first, so " 20123456789 " binds as an exact integer. Only
            // then is the text tried as a double, and non-finite results such as infinity are
            // refused.
            const qint64 whole = t.toLongLong(&ok);
            if (ok) {
                db.check(sqlite3_bind_int64(stmt, n, whole));
                return;
            }
            const double d = t.toDouble(&ok);
            if (ok && std::isfinite(d)) {
                db.check(sqlite3_bind_double(stmt, n, d));
                return;
            }
            throwTypeMismatch(target.column, QStringLiteral("'%1' is not a number").arg(v.toString()));
        }
        // Past the conversion above, text and dates are refused outright for numeric kinds.
        if (isTextual(type) || isTemporal(type))
            throwTypeMismatch(target.column,
                              QStringLiteral("a %1 is not a number").arg(QString::fromLatin1(v.typeName())));
        // An amount may go into a Real column as a double, but never into Integer or Boolean.
        if (money) {
            if (target.kind != ColumnKind::Real)
                throwTypeMismatch(target.column, QStringLiteral("an amount is not a whole number"));
            db.check(sqlite3_bind_double(stmt, n, v.value<Money>().toDouble()));
            return;
        }
        if (target.kind == ColumnKind::Boolean) {
            // Any number other than 0 is true.
            const bool b = (type == QMetaType::Double || type == QMetaType::Float) ? v.toDouble() != 0.0
                           : isIntegral(type)                                      ? v.toLongLong() != 0
                                                                                   : v.toBool();
            db.check(sqlite3_bind_int(stmt, n, b ? 1 : 0));
            return;
        }
        // Only numbers and Booleans reach bindGeneric here, so a Bool bound to an Integer column
        // arrives as 1 or 0.
        if (!isIntegral(type) && type != QMetaType::Bool && type != QMetaType::Double && type != QMetaType::Float)
            throwTypeMismatch(target.column,
                              QStringLiteral("%1 is not a number").arg(QString::fromLatin1(v.typeName())));
        bindGeneric(db, stmt, n, v);
        return;
    // Only temporal variants are accepted; text that looks like a date is refused.
    case ColumnKind::DateTime:
        if (!isTemporal(type))
            throwTypeMismatch(target.column,
                              QStringLiteral("a %1 is not a date").arg(QString::fromLatin1(v.typeName())));
        bindGeneric(db, stmt, n, v);
        return;
    // Text and untyped columns take any value, as bindGeneric converts it.
    case ColumnKind::Text:
    case ColumnKind::Other:
        bindGeneric(db, stmt, n, v);
        return;
    }
}

}  // namespace

// ---------------------------------------------------------------- Statement

Statement::Statement(Database *db, sqlite3_stmt *stmt) : m_db(db), m_stmt(stmt) {}

// The moved-from statement keeps its database pointer but no handle, so its destructor finalizes
// nothing.
Statement::Statement(Statement &&o) noexcept
    : m_db(o.m_db), m_stmt(o.m_stmt), m_shape(std::move(o.m_shape)), m_targets(std::move(o.m_targets))
{
    o.m_stmt = nullptr;
}

// Finalizes its own handle before taking the other's. The shape and targets move with the handle,
// since they describe it.
Statement &Statement::operator=(Statement &&o) noexcept
{
    if (this != &o) {
        if (m_stmt)
            sqlite3_finalize(m_stmt);
        m_db = o.m_db;
        m_stmt = o.m_stmt;
        m_shape = std::move(o.m_shape);
        m_targets = std::move(o.m_targets);
        o.m_stmt = nullptr;
    }
    return *this;
}

Statement::~Statement()
{
    if (m_stmt)
        sqlite3_finalize(m_stmt);
}

QString Statement::sql() const
{
    return m_stmt ? QString::fromUtf8(sqlite3_sql(m_stmt)) : QString();
}

// Built on first use from the column names and declared types, then cached. The index keeps the
// first column of each folded name, so in "SELECT a.id, b.id" the name "id" finds column 0.
const std::shared_ptr<const ResultShape> &Statement::shape()
{
    if (!m_shape) {
        auto s = std::make_shared<ResultShape>();
        const int n = sqlite3_column_count(m_stmt);
        auto names = std::make_shared<QStringList>();
        s->kinds.reserve(size_t(n));
        for (int i = 0; i < n; ++i) {
            const QString name = QString::fromUtf8(sqlite3_column_name(m_stmt, i));
            names->append(name);
            s->kinds.push_back(columnKindOf(sqlite3_column_decltype(m_stmt, i)));
            const QString folded = name.toCaseFolded();
            if (!s->index.contains(folded))
                s->index.insert(folded, i);
        }
        s->names = std::move(names);
        m_shape = std::move(s);
    }
    return m_shape;
}

// Computed at most once per statement, and findParameterTargets runs only when the statement has
// parameters; otherwise the list stays empty.
const ParameterTargets &Statement::targets()
{
    if (!m_targets) {
        auto t = std::make_shared<ParameterTargets>();
        const int count = sqlite3_bind_parameter_count(m_stmt);
        if (count > 0)
            t->params = findParameterTargets(*m_db, sql(), m_stmt, count);
        m_targets = std::move(t);
    }
    return *m_targets;
}

// Reset and clear come first, so a statement left mid-read or holding old values starts fresh. A
// count mismatch throws before anything new is bound.
void Statement::bind(const Params &params)
{
    sqlite3_reset(m_stmt);
    sqlite3_clear_bindings(m_stmt);
    const int expected = sqlite3_bind_parameter_count(m_stmt);
    if (params.size() != expected)
        throw DbError(DbErr::Generic,
                      QStringLiteral("Expected %1 parameters, got %2").arg(expected).arg(params.size()));
    if (expected == 0)
        return;
    const ParameterTargets &t = targets();
    // The engine numbers parameters from 1, hence i + 1. A null or invalid variant binds NULL
    // whatever the target, and parameters beyond the found targets bind by their own type.
    for (int i = 0; i < params.size(); ++i) {
        const QVariant &v = params[i];
        if (v.isNull() || !v.isValid())
            m_db->check(sqlite3_bind_null(m_stmt, i + 1));
        else if (size_t(i) < t.params.size())
            bindFor(*m_db, m_stmt, i + 1, v, t.params[size_t(i)]);
        else
            bindGeneric(*m_db, m_stmt, i + 1, v);
    }
}

// Steps until the statement stops returning rows, discarding any, and resets before checking so a
// failed statement can be reused. It returns the change count of the most recent insert, update or
// delete on the connection.
int Statement::execute(const Params &params)
{
    bind(params);
    int rc;
    while ((rc = sqlite3_step(m_stmt)) == SQLITE_ROW) {
    }
    const int stepRc = rc;
    sqlite3_reset(m_stmt);
    m_db->check(stepRc);
    return sqlite3_changes(m_db->m_db);
}

// The cursor only borrows this statement, so the statement must outlive it.
Cursor Statement::cursor(const Params &params)
{
    bind(params);
    return Cursor(this, nullptr);
}

// Reads every row into memory; the cursor's destructor resets the statement afterwards.
Rows Statement::query(const Params &params)
{
    Cursor c = cursor(params);
    Rows rows;
    while (c.next())
        rows.push_back(c.row());
    return rows;
}

// ---------------------------------------------------------------- Cursor

Cursor::Cursor(Statement *statement, std::unique_ptr<Statement> owned)
    : m_owned(std::move(owned)), m_statement(statement), m_stmt(statement->m_stmt), m_shape(statement->shape())
{
}

// The moved-from cursor has no handle or statement, so its destructor resets nothing.
Cursor::Cursor(Cursor &&o) noexcept
    : m_owned(std::move(o.m_owned)), m_statement(o.m_statement), m_stmt(o.m_stmt), m_shape(std::move(o.m_shape)),
      m_onRow(o.m_onRow)
{
    o.m_stmt = nullptr;
    o.m_statement = nullptr;
    o.m_onRow = false;
}

// Releases its own read first, which resets its statement and frees any statement it owns, before
// taking the other's.
Cursor &Cursor::operator=(Cursor &&o) noexcept
{
    if (this != &o) {
        release();
        m_owned = std::move(o.m_owned);
        m_statement = o.m_statement;
        m_stmt = o.m_stmt;
        m_shape = std::move(o.m_shape);
        m_onRow = o.m_onRow;
        o.m_stmt = nullptr;
        o.m_statement = nullptr;
        o.m_onRow = false;
    }
    return *this;
}

Cursor::~Cursor()
{
    release();
}

void Cursor::release() noexcept
{
    // Ends the statement's read so that it holds no lock.
    if (m_stmt)
        sqlite3_reset(m_stmt);
    // m_owned is dropped only after the reset, so a statement the cursor owns is finalized by its
    // destructor.
    m_stmt = nullptr;
    m_onRow = false;
    m_owned.reset();
    m_statement = nullptr;
}

// A released or finished cursor answers false without stepping.
bool Cursor::next()
{
    if (!m_stmt)
        return false;
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW) {
        m_onRow = true;
        return true;
    }
    // At the end (or on an error) the read is over: the statement is reset
    // and later calls answer false instead of starting it again.
    m_onRow = false;
    sqlite3_stmt *stmt = m_stmt;
    m_stmt = nullptr;
    sqlite3_reset(stmt);
    // The error is thrown only after the reset, through the statement's database.
    if (rc != SQLITE_DONE)
        m_statement->m_db->check(rc);
    return false;
}

// A cursor without a shape, such as a moved-from one, reports no columns.
int Cursor::columnCount() const
{
    return m_shape ? int(m_shape->kinds.size()) : 0;
}

// Returns a reference to a static empty list, so a shapeless cursor still has a list to refer to.
const QStringList &Cursor::columnNames() const
{
    static const QStringList none;
    return m_shape ? *m_shape->names : none;
}

// QStringList::value gives an empty name for an index out of range.
QString Cursor::columnName(int i) const
{
    return columnNames().value(i);
}

// Out-of-range indexes read as Other, which money and value treat as untyped.
ColumnKind Cursor::columnKind(int i) const
{
    return m_shape && i >= 0 && i < columnCount() ? m_shape->kinds[size_t(i)] : ColumnKind::Other;
}

int Cursor::indexOf(const QString &name) const
{
    return m_shape ? m_shape->indexOf(name) : -1;
}

// Throws ItemNotFound for an unknown name instead of returning -1.
int Cursor::column(const QString &name) const
{
    const int i = indexOf(name);
    if (i < 0)
        throw DbError(DbErr::ItemNotFound, QStringLiteral("Item not found in this collection: %1").arg(name));
    return i;
}

bool Cursor::isNull(int i) const
{
    return sqlite3_column_type(m_stmt, i) == SQLITE_NULL;
}

// A NULL reads as 0 and text is converted by the engine, so check isNull first where the
// difference matters.
qint64 Cursor::int64(int i) const
{
    return sqlite3_column_int64(m_stmt, i);
}

// Currency columns hold scaled integers, so they are read through money; a NULL amount gives the
// value of a default Money.
double Cursor::real(int i) const
{
    if (columnKind(i) == ColumnKind::Currency)
        return money(i).value_or(Money()).toDouble();
    return sqlite3_column_double(m_stmt, i);
}

// A NULL column gives a null QString. The byte count is taken after the text, so it measures the
// UTF-8 form.
QString Cursor::text(int i) const
{
    const auto *p = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, i));
    if (!p)
        return QString();
    return QString::fromUtf8(p, sqlite3_column_bytes(m_stmt, i));
}

// Returns false only for NULL, and reuses out's storage: resize(0) keeps its capacity, and the
// ASCII path widens each byte into it without decoding.
bool Cursor::readText(int i, QString &out) const
{
    const auto *p = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, i));
    if (!p) {
        out.resize(0);
        return false;
    }
    const int n = sqlite3_column_bytes(m_stmt, i);
    // Plain ASCII, the usual case, is copied into the string's own storage.
    for (int k = 0; k < n; ++k) {
        // A byte of 0x80 or above means multibyte UTF-8, so the whole value is decoded normally
        // instead.
        if (static_cast<unsigned char>(p[k]) >= 0x80) {
            out = QString::fromUtf8(p, n);
            return true;
        }
    }
    out.resize(n);
    QChar *d = out.data();
    for (int k = 0; k < n; ++k)
        d[k] = QChar(static_cast<unsigned char>(p[k]));
    return true;
}

// The view points into the engine's buffer and stays valid only until the cursor steps, resets or
// reads this column in another form.
QByteArrayView Cursor::utf8(int i) const
{
    const auto *p = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, i));
    if (!p)
        return QByteArrayView();
    return QByteArrayView(p, sqlite3_column_bytes(m_stmt, i));
}

// Accepts Currency columns and untyped ones such as expressions, and refuses others. An integer is
// taken as already scaled; a float is divided by 10000 first, so 12345.0 reads as 1.2345.
std::optional<Money> Cursor::money(int i) const
{
    const ColumnKind kind = columnKind(i);
    if (kind != ColumnKind::Currency && kind != ColumnKind::Other)
        throwTypeMismatch(columnName(i), QStringLiteral("not a currency column"));
    const int type = sqlite3_column_type(m_stmt, i);
    if (type == SQLITE_NULL)
        return std::nullopt;
    if (type == SQLITE_INTEGER)
        return Money::fromScaled(sqlite3_column_int64(m_stmt, i));
    if (type == SQLITE_FLOAT) {
        if (const std::optional<Money> m = Money::fromDouble(sqlite3_column_double(m_stmt, i) / 10000.0))
            return m;
        throw DbError(DbErr::NumericOverflow, QStringLiteral("Numeric field overflow. Column %1.").arg(columnName(i)));
    }
    // Text and blob values are refused.
    throwTypeMismatch(columnName(i), QStringLiteral("the stored value is not an amount"));
}

// NULL gives no value. Text goes through the fast parser and then through ISO parsing, so a text
// with a zone offset is still read; any other stored type, or unreadable text, throws.
std::optional<QDateTime> Cursor::dateTime(int i) const
{
    QDate d;
    QTime t;
    const int type = sqlite3_column_type(m_stmt, i);
    if (type == SQLITE_NULL)
        return std::nullopt;
    if (type == SQLITE_TEXT) {
        const auto *p = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, i));
        const int n = sqlite3_column_bytes(m_stmt, i);
        if (parseStoredDateTime(p, n, &d, &t))
            return QDateTime(d, t);
        const QDateTime dt = QDateTime::fromString(QString::fromUtf8(p, n), Qt::ISODate);
        if (dt.isValid())
            return dt;
    }
    throwTypeMismatch(columnName(i), QStringLiteral("the stored value is not a date"));
}

// Tries the fast parser directly and falls back to dateTime only when it fails; dateTime also
// throws on unreadable text.
std::optional<QDate> Cursor::date(int i) const
{
    if (sqlite3_column_type(m_stmt, i) == SQLITE_TEXT) {
        QDate d;
        QTime t;
        if (parseStoredDateTime(reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, i)),
                                sqlite3_column_bytes(m_stmt, i), &d, &t))
            return d;
    }
    const auto dt = dateTime(i);
    return dt ? std::optional<QDate>(dt->date()) : std::nullopt;
}

std::optional<QTime> Cursor::time(int i) const
{
    if (sqlite3_column_type(m_stmt, i) == SQLITE_TEXT) {
        QDate d;
        QTime t;
        if (parseStoredDateTime(reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, i)),
                                sqlite3_column_bytes(m_stmt, i), &d, &t))
            return t;
    }
    const auto dt = dateTime(i);
    return dt ? std::optional<QTime>(dt->time()) : std::nullopt;
}

// Any nonzero stored number is true; text is converted by the engine's own rules.
std::optional<bool> Cursor::boolean(int i) const
{
    if (sqlite3_column_type(m_stmt, i) == SQLITE_NULL)
        return std::nullopt;
    return sqlite3_column_int64(m_stmt, i) != 0;
}

// The declared kind picks the result type first, for Booleans, amounts and date text. Anything not
// handled there falls back to the stored type, so a Currency column holding text comes back as
// text.
QVariant Cursor::value(int i) const
{
    const int type = sqlite3_column_type(m_stmt, i);
    if (type == SQLITE_NULL)
        return QVariant();
    switch (columnKind(i)) {
    case ColumnKind::Boolean:
        return QVariant(sqlite3_column_int64(m_stmt, i) != 0);
    case ColumnKind::Currency:
        // money can't be empty here, since NULL returned above.
        if (type == SQLITE_INTEGER || type == SQLITE_FLOAT)
            return QVariant::fromValue(*money(i));
        break;
    case ColumnKind::DateTime:
        if (type == SQLITE_TEXT) {
            QDate d;
            QTime t;
            const auto *p = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, i));
            const int n = sqlite3_column_bytes(m_stmt, i);
            if (parseStoredDateTime(p, n, &d, &t))
                return QVariant(QDateTime(d, t));
            const QString text = QString::fromUtf8(p, n);
            const QDateTime dt = QDateTime::fromString(text, Qt::ISODate);
            // Unreadable date text is returned as text rather than thrown, unlike in dateTime.
            return dt.isValid() ? QVariant(dt) : QVariant(text);
        }
        break;
    default:
        break;
    }
    switch (type) {
    case SQLITE_INTEGER:
        return QVariant(qlonglong(sqlite3_column_int64(m_stmt, i)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(m_stmt, i));
    case SQLITE_BLOB:
        return QVariant(
            QByteArray(static_cast<const char *>(sqlite3_column_blob(m_stmt, i)), sqlite3_column_bytes(m_stmt, i)));
    default:
        return QVariant(text(i));
    }
}

// Each value goes through value(), and the row shares the shape's name list instead of copying it.
Row Cursor::row() const
{
    const int n = columnCount();
    std::vector<QVariant> values;
    values.reserve(size_t(n));
    for (int i = 0; i < n; ++i)
        values.push_back(value(i));
    return Row(m_shape->names, std::move(values));
}

// ---------------------------------------------------------------- keys

namespace {

// fileSalt reads this many bytes from the start of the file, and keyFor fills a new salt four
// bytes at a time, so it must stay a multiple of 4.
constexpr int kSaltBytes = 16;
constexpr int kKeyBytes = 32;
constexpr int kKdfIterations = 64000;

// Remembered keys, by salt and password (a digest of it: the table keeps no
// copy of the password).
struct KeyStore {
    std::mutex mutex;
    // Keyed by keyId, which is the salt followed by the password's SHA-256, so one password on two
    // files with different salts makes two entries.
    std::map<QByteArray, QByteArray> keys;
    // Counts successful derivations; nothing shown resets it, forgetAll included.
    std::atomic<int> derivations{0};
};

// A function-local static, built once on first use even with concurrent callers, as C++ guarantees
// for local statics.
KeyStore &keyStore()
{
    static KeyStore store;
    return store;
}

QByteArray keyId(const QString &password, const QByteArray &salt)
{
    return salt + QCryptographicHash::hash(password.toUtf8(), QCryptographicHash::Sha256);
}

// OPENSSL_cleanse overwrites the bytes in a way the optimiser does not remove, before the array is
// cleared; an empty array is just cleared.
void wipe(QByteArray &bytes)
{
    if (!bytes.isEmpty())
        OPENSSL_cleanse(bytes.data(), size_t(bytes.size()));
    bytes.clear();
}

// The first 16 bytes of a file: the salt of an encrypted database. Empty when
// the file is shorter (a new, empty file).
QByteArray fileSalt(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    const QByteArray salt = f.read(kSaltBytes);
    // A file shorter than 16 bytes, or one that can't be opened, counts as having no salt.
    return salt.size() == kSaltBytes ? salt : QByteArray();
}

// Returns a copy taken under the lock; the callers shown wipe that copy once used.
std::optional<QByteArray> rememberedKey(const QString &password, const QByteArray &salt)
{
    KeyStore &s = keyStore();
    const std::lock_guard<std::mutex> lock(s.mutex);
    const auto it = s.keys.find(keyId(password, salt));
    if (it == s.keys.end())
        return std::nullopt;
    return it->second;
}

// Overwrites any earlier key for the same salt and password.
void rememberKey(const QString &password, const QByteArray &salt, const QByteArray &key)
{
    KeyStore &s = keyStore();
    const std::lock_guard<std::mutex> lock(s.mutex);
    s.keys[keyId(password, salt)] = key;
}

// The key text the engine takes as a raw key: x'<64 hex digits>', followed
// by the salt's 32 hex digits for a file not yet written (the engine then
// writes that salt instead of drawing its own).
struct FileKey {
    QByteArray salt;
    QByteArray key;
    bool fresh = false;  // the file has no salt yet: `salt` is the one it will get

    FileKey() = default;
    // Copying is deleted so the key bytes live in one object only, the one the destructor wipes.
    FileKey(const FileKey &) = delete;
    FileKey &operator=(const FileKey &) = delete;
    ~FileKey() { wipe(key); }

    QByteArray text() const
    {
        QByteArray t = "x'" + key.toHex();
        if (fresh)
            t += salt.toHex();
        t += '\'';
        return t;
    }
};

// For a salted file, the key is looked up by salt and derived only when not remembered. For a new
// file, a random salt is drawn and the key is always derived, since nothing can be remembered for
// it yet.
void keyFor(const QString &path, const QString &password, FileKey *out)
{
    out->salt = fileSalt(path);
    out->fresh = out->salt.isEmpty();
    if (out->fresh) {
        out->salt.resize(kSaltBytes);
        // fillRange writes kSaltBytes / 4 = 4 words of 32 bits, exactly the 16 bytes.
        QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(out->salt.data()), kSaltBytes / 4);
    } else if (auto known = rememberedKey(password, out->salt)) {
        out->key = *known;
        wipe(*known);
        return;
    }
    out->key = keys::derive(password, out->salt);
}

}  // namespace

namespace keys {

// PBKDF2 with HMAC-SHA1 over the UTF-8 password gives 32 bytes. The password copy is wiped whether
// or not derivation works.
QByteArray derive(const QString &password, const QByteArray &salt)
{
    QByteArray pw = password.toUtf8();
    QByteArray key(kKeyBytes, '\0');
    const int ok = PKCS5_PBKDF2_HMAC_SHA1(pw.constData(), int(pw.size()),
                                          reinterpret_cast<const unsigned char *>(salt.constData()), int(salt.size()),
                                          kKdfIterations, kKeyBytes, reinterpret_cast<unsigned char *>(key.data()));
    wipe(pw);
    if (ok != 1)
        throw DbError(DbErr::Generic, QStringLiteral("The key of the database could not be derived."));
    // The counter rises only after a successful derivation.
    ++keyStore().derivations;
    return key;
}

// Answers without deriving anything: false for a file with no salt, an empty password or no stored
// key.
bool remembers(const QString &path, const QString &password)
{
    const QByteArray salt = fileSalt(path);
    if (salt.isEmpty() || password.isEmpty())
        return false;
    auto key = rememberedKey(password, salt);
    if (!key)
        return false;
    wipe(*key);
    return true;
}

int derivationCount()
{
    return keyStore().derivations.load();
}

// Wipes each stored key before the map frees it; the derivation count is left as it is.
void forgetAll()
{
    KeyStore &s = keyStore();
    const std::lock_guard<std::mutex> lock(s.mutex);
    for (auto &entry : s.keys)
        wipe(entry.second);
    s.keys.clear();
}

}  // namespace keys

// ---------------------------------------------------------------- Database

Database::Database(sqlite3 *db, QString path, QString password)
    : m_db(db), m_path(std::move(path)), m_password(std::move(password))
{
}

Database::~Database()
{
    close();
}

// sqlite3_close_v2 defers the close while statements are still unfinalized, instead of failing.
// The pointer is cleared, so prepare later reports code 3420.
void Database::close()
{
    if (m_db) {
        sqlite3_close_v2(m_db);
        m_db = nullptr;
    }
}

// Returns the text after the first '=' of the first item whose key is PWD, in any case:
// ";PWD=ab=c;" gives "ab=c". The value is not trimmed, and a string without PWD gives an empty
// password, meaning no key.
QString Database::passwordOf(const QString &connect)
{
    const QStringList items = connect.split(u';', Qt::SkipEmptyParts);
    for (const QString &item : items) {
        const qsizetype eq = item.indexOf(u'=');
        if (eq > 0 && item.left(eq).trimmed().compare(QLatin1String("PWD"), Qt::CaseInsensitive) == 0)
            return item.mid(eq + 1);
    }
    return QString();
}

// A commit is durable once it returns: the deletion of the rollback journal,
// which makes the commit, is synced with its folder too. Without it a power
// cut soon after a commit can bring the journal back, and the next open rolls
// the committed transaction back.
const QString kDurableCommits = QStringLiteral("PRAGMA \"%1\".synchronous = EXTRA");

// The Database object is made before the open result is checked, so its destructor closes any
// handle a failed open returns. The steps then run in order: key, journal settings, a first read
// that proves the key, remembering the key, and registering ucase.
std::unique_ptr<Database> Database::openRaw(const QString &path, const QString &password, bool create, bool scratch)
{
    sqlite3 *raw = nullptr;
    const QString absolute = QFileInfo(path).absoluteFilePath();
    const QByteArray file = absolute.toUtf8();
    const int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0) | SQLITE_OPEN_FULLMUTEX;
    const int rc = sqlite3_open_v2(file.constData(), &raw, flags, nullptr);
    std::unique_ptr<Database> db(new Database(raw, absolute, password));
    if (rc != SQLITE_OK) {
        const QString text = engineText(raw, rc);
        throw DbError(mapEngineError(rc, rc, text), text);
    }
    // Extended codes let the error mapping see cases such as SQLITE_CONSTRAINT_UNIQUE. A locked
    // file is retried for up to 500 ms before it reports InUse.
    sqlite3_extended_result_codes(raw, 1);
    sqlite3_busy_timeout(raw, 500);
    FileKey key;
    if (!password.isEmpty()) {
        keyFor(absolute, password, &key);
        QByteArray text = key.text();
        // The key text is wiped as soon as the engine has it; a failed keying throws through
        // check.
        const int keyRc = sqlite3_key(raw, text.constData(), int(text.size()));
        wipe(text);
        db->check(keyRc);
    }
    if (scratch) {
        // Before the first write: none of the file's writes waits for the disk.
        db->execute(QStringLiteral("PRAGMA journal_mode = OFF"));
        db->execute(QStringLiteral("PRAGMA synchronous = OFF"));
    } else {
        // Only the main file is set here; attach applies the same setting to each attached file.
        db->execute(kDurableCommits.arg(QStringLiteral("main")));
    }
    // A wrong password or a damaged file only shows at the first read.
    db->scalar(QStringLiteral("SELECT count(*) FROM sqlite_master"));
    // A key is remembered only after the read above accepted it. The exception is an existing file
    // that had no salt yet, since its drawn salt was never written.
    if (!password.isEmpty() && (create || !key.fresh)) {
        if (key.fresh) {
            // The salt is written with the first page: write it now, so that the
            // key is remembered for the salt the file really carries.
            db->execute(QStringLiteral("PRAGMA user_version = 1"));
            // Reads the salt back from disk; if it differs, this throws NotADatabase before any
            // key is remembered.
            if (fileSalt(absolute) != key.salt)
                throw DbError(DbErr::NotADatabase,
                              QStringLiteral("The new database did not take the salt it was keyed with."));
        }
        rememberKey(password, key.salt, key.key);
    }
    // Registered last, so ucase exists only on connections that opened fully.
    sqlite3_create_function(raw, "ucase", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, ucaseFunction, nullptr,
                            nullptr);
    return db;
}

// Requires an existing file, then reattaches linked files without throwing on failures, so a
// missing linked file leaves only that file unattached.
std::unique_ptr<Database> Database::open(const QString &path, const QString &connect)
{
    if (!QFileInfo(path).isFile())
        throw DbError(DbErr::FileNotFound, QStringLiteral("No se encuentra el archivo '%1'.").arg(path));
    auto db = openRaw(path, passwordOf(connect), false);
    db->attachLinks(false);
    return db;
}

// Opens like open but attaches no linked files.
std::unique_ptr<Database> Database::openUnlinked(const QString &path, const QString &connect)
{
    if (!QFileInfo(path).isFile())
        throw DbError(DbErr::FileNotFound, QStringLiteral("No se encuentra el archivo '%1'.").arg(path));
    return openRaw(path, passwordOf(connect), false);
}

// Refuses an existing path with code 3204. An unkeyed file gets its first page here, while a keyed
// one already wrote it in openRaw.
std::unique_ptr<Database> Database::create(const QString &path, const QString &connect)
{
    if (QFileInfo::exists(path))
        throw DbError(3204, QStringLiteral("La base de datos '%1' ya existe.").arg(path));
    const QString password = passwordOf(connect);
    auto db = openRaw(path, password, true);
    // Writing the first page makes the file exist with its key (keyed with a
    // password, the key's salt was written already).
    if (password.isEmpty())
        db->execute(QStringLiteral("PRAGMA user_version = 1"));
    return db;
}

// Like create, but the file runs with no rollback journal and no syncing, so a crash mid-write can
// leave it unreadable.
std::unique_ptr<Database> Database::createScratch(const QString &path, const QString &connect)
{
    if (QFileInfo::exists(path))
        throw DbError(3204, QStringLiteral("La base de datos '%1' ya existe.").arg(path));
    const QString password = passwordOf(connect);
    auto db = openRaw(path, password, true, true);
    if (password.isEmpty())
        db->execute(QStringLiteral("PRAGMA user_version = 1"));
    return db;
}

// Prepares anew on each call; the temporary statement is finalized on return.
int Database::execute(const QString &sql, const Params &params)
{
    return prepare(sql).execute(params);
}

Rows Database::query(const QString &sql, const Params &params)
{
    return prepare(sql).query(params);
}

// The statement is moved to the heap and owned by the cursor, so the cursor can outlive this call;
// it is finalized when the cursor is released.
Cursor Database::cursor(const QString &sql, const Params &params)
{
    std::unique_ptr<Statement> statement(new Statement(prepare(sql)));
    Statement *s = statement.get();
    s->bind(params);
    return Cursor(s, std::move(statement));
}

// An empty result or a result without columns gives a null QVariant. The cursor resets its
// statement before finalizing it when it goes out of scope.
QVariant Database::scalar(const QString &sql, const Params &params)
{
    Cursor c = cursor(sql, params);
    if (!c.next() || c.columnCount() == 0)
        return QVariant();
    return c.value(0);
}

// Throws code 3420 after close. Only the first statement of the text is prepared, and anything
// after it is ignored.
Statement Database::prepare(const QString &sql)
{
    if (!m_db)
        throw DbError(3420, QStringLiteral("Object invalid or no longer set."));
    sqlite3_stmt *stmt = nullptr;
    const QByteArray text = sql.toUtf8();
    check(sqlite3_prepare_v2(m_db, text.constData(), int(text.size()), &stmt, nullptr));
    return Statement(this, stmt);
}

// No schema is named, so the engine searches every attached database in order. Unknown tables or
// columns give Other instead of throwing.
ColumnKind Database::columnKind(const QString &table, const QString &column)
{
    if (!m_db)
        return ColumnKind::Other;
    const QByteArray t = table.toUtf8();
    const QByteArray c = column.toUtf8();
    const char *declared = nullptr;
    if (sqlite3_table_column_metadata(m_db, nullptr, t.constData(), c.constData(), &declared, nullptr, nullptr, nullptr,
                                      nullptr)
        != SQLITE_OK)
        return ColumnKind::Other;
    return columnKindOf(declared);
}

// Runs several statements in one call, with no parameters, and stops at the first failure; the
// engine's message is copied before it is freed.
void Database::executeScript(const QString &sql)
{
    char *err = nullptr;
    const int rc = sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, &err);
    if (rc != SQLITE_OK) {
        const QString text = err ? QString::fromUtf8(err) : engineText(m_db, rc);
        sqlite3_free(err);
        throw DbError(mapEngineError(rc & 0xff, sqlite3_extended_errcode(m_db), text), text);
    }
}

// Refuses with code 3003 when a transaction is already open instead of nesting; Transaction uses
// savepoints for that.
void Database::begin()
{
    if (sqlite3_get_autocommit(m_db))
        execute(QStringLiteral("BEGIN"));
    else
        throw DbError(3003, QStringLiteral("Could not start transaction; too many transactions already nested."));
}

void Database::commit()
{
    execute(QStringLiteral("COMMIT"));
}

// Does nothing outside a transaction, so it can run after the engine has already rolled back on
// its own.
void Database::rollback()
{
    if (!sqlite3_get_autocommit(m_db))
        execute(QStringLiteral("ROLLBACK"));
}

// Inside an open transaction this takes a numbered savepoint. The counter lives on the database
// and only grows, so nested names stay distinct.
Transaction::Transaction(Database &db) : m_db(db)
{
    if (m_db.inTransaction()) {
        m_savepoint = "qvrs_nested_" + QByteArray::number(++m_db.m_savepoints);
        m_db.execute(QString::fromLatin1("SAVEPOINT " + m_savepoint));
    } else {
        m_db.begin();
    }
}

// Rolls back unless committed, swallowing errors so the destructor never throws. A savepoint is
// rolled back to and then released, which leaves the outer transaction open; if that transaction
// has already ended, nothing is done.
Transaction::~Transaction()
{
    if (m_done)
        return;
    try {
        if (m_savepoint.isEmpty()) {
            m_db.rollback();
        } else if (m_db.inTransaction()) {
            m_db.execute(QString::fromLatin1("ROLLBACK TO " + m_savepoint));
            m_db.execute(QString::fromLatin1("RELEASE " + m_savepoint));
        }
    } catch (...) {
    }
}

// If COMMIT or RELEASE throws, m_done stays false and the destructor rolls back.
void Transaction::commit()
{
    if (m_savepoint.isEmpty())
        m_db.commit();
    else
        m_db.execute(QString::fromLatin1("RELEASE " + m_savepoint));
    m_done = true;
}

bool Database::inTransaction() const
{
    return m_db && !sqlite3_get_autocommit(m_db);
}

// Rows changed by the most recent completed insert, update or delete on this connection.
int Database::changes() const
{
    return sqlite3_changes(m_db);
}

// The path and key are bound as parameters, while the alias is quoted into the text, because a
// schema name can't be bound.
void Database::attach(const QString &path, const QString &alias)
{
    if (!QFileInfo(path).isFile())
        throw DbError(DbErr::FileNotFound, QStringLiteral("No se encuentra el archivo '%1'.").arg(path));
    const QString absolute = QFileInfo(path).absoluteFilePath();
    const QString sql = QStringLiteral("ATTACH DATABASE ? AS \"%1\" KEY ?").arg(alias);
    if (m_password.isEmpty()) {
        execute(sql, {absolute, QString()});
        execute(kDurableCommits.arg(alias));
        return;
    }
    FileKey key;
    keyFor(absolute, m_password, &key);
    QByteArray text = key.text();
    // The key text is wiped on both paths, including when the attach throws.
    try {
        execute(sql, {absolute, QString::fromLatin1(text)});
    } catch (...) {
        wipe(text);
        throw;
    }
    wipe(text);
    // A wrong key fails at the ATTACH: only a key that opened the file is remembered.
    if (!key.fresh)
        rememberKey(m_password, key.salt, key.key);
    execute(kDurableCommits.arg(alias));
}

void Database::detach(const QString &alias)
{
    execute(QStringLiteral("DETACH DATABASE \"%1\"").arg(alias));
}

// Lists every schema except main and temp, in database_list order. The const_cast is there because
// query is not const.
QStringList Database::attachedAliases() const
{
    QStringList out;
    auto *self = const_cast<Database *>(this);
    for (const Row &r : self->query(QStringLiteral("PRAGMA database_list"))) {
        const QString name = r.value(QStringLiteral("name")).toString();
        if (name != QLatin1String("main") && name != QLatin1String("temp"))
            out << name;
    }
    return out;
}

// The schema name is quoted into the text, not bound. The escaped '_' makes the pattern match only
// names beginning "sqlite_", so a table named "sqliteX" is still listed.
QStringList Database::tableNames(const QString &schema)
{
    QStringList out;
    const QString sql =
        QStringLiteral(
            "SELECT name FROM \"%1\".sqlite_master WHERE type='table' AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' "
            "AND name <> '%2' ORDER BY name")
            .arg(schema, QLatin1String(kLinkCatalog));
    for (const Row &r : query(sql))
        out << r.value(0).toString();
    return out;
}

// Names are compared without ASCII case, so "clientes" finds "Clientes"; the schema must already
// be attached.
bool Database::hasTable(const QString &name, const QString &schema)
{
    return scalar(QStringLiteral(
                      "SELECT count(*) FROM \"%1\".sqlite_master WHERE type='table' AND name = ? COLLATE NOCASE")
                      .arg(schema),
                  {name})
               .toInt()
           > 0;
}

// Empty when the catalog table doesn't exist; rows come in insertion order by rowid.
std::vector<Database::Link> Database::links()
{
    std::vector<Link> out;
    if (!hasTable(QLatin1String(kLinkCatalog)))
        return out;
    for (const Row &r : query(QStringLiteral("SELECT name, source, database FROM main.MSysLinks ORDER BY rowid")))
        out.push_back({r.value(0).toString(), r.value(1).toString(), r.value(2).toString()});
    return out;
}

// qHash of the absolute path, written in hex and zero-padded to at least eight digits, so relative
// and absolute spellings of one file share an alias.
QString Database::aliasFor(const QString &databasePath) const
{
    // One alias per linked file, stable for the path.
    const QByteArray h = QFileInfo(databasePath).absoluteFilePath().toUtf8();
    return QStringLiteral("lnk_%1").arg(qHash(h), 8, 16, QLatin1Char('0'));
}

// Creates the catalog on first use, then attaches the file and checks that the source table exists
// before writing, so a failed link leaves the catalog unchanged. INSERT OR REPLACE overwrites a
// link of the same name, matched without case.
void Database::setLink(const QString &name, const QString &sourceTable, const QString &databasePath)
{
    execute(QStringLiteral("CREATE TABLE IF NOT EXISTS main.MSysLinks ("
                           "name TEXT PRIMARY KEY COLLATE NOCASE, source TEXT NOT NULL, database TEXT NOT NULL)"));
    attachLinkedFile(databasePath);
    const QString alias = aliasFor(databasePath);
    if (!hasTable(sourceTable, alias))
        throw DbError(DbErr::LinkFailure,
                      QStringLiteral("No se encuentra la tabla '%1' en '%2'.").arg(sourceTable, databasePath));
    // The old target is read before the replace, so its file can be detached once no link uses it.
    const QVariant previous = scalar(QStringLiteral("SELECT database FROM main.MSysLinks WHERE name = ?"), {name});
    execute(QStringLiteral("INSERT OR REPLACE INTO main.MSysLinks(name, source, database) VALUES (?, ?, ?)"),
            {name, sourceTable, databasePath});
    // A file no link points to any more must not stay attached: its tables
    // would still answer to the plain names ahead of the new file's.
    if (!previous.isNull() && previous.toString() != databasePath
        && scalar(QStringLiteral("SELECT count(*) FROM main.MSysLinks WHERE database = ?"), {previous}).toInt() == 0) {
        const QString oldAlias = aliasFor(previous.toString());
        if (attachedAliases().contains(oldAlias))
            detach(oldAlias);
    }
}

// Already attached aliases are skipped. Any attach error is rethrown as LinkFailure with its
// original text.
void Database::attachLinkedFile(const QString &databasePath)
{
    const QString alias = aliasFor(databasePath);
    if (attachedAliases().contains(alias))
        return;
    try {
        attach(databasePath, alias);
    } catch (const DbError &e) {
        throw DbError(DbErr::LinkFailure, e.description());
    }
}

// Each distinct file is attached once, even when several links point to it. A failure is either
// rethrown as LinkFailure or skipped, and in the second case the remaining files are still tried.
void Database::attachLinks(bool throwOnFailure)
{
    QStringList files;
    for (const Link &l : links())
        if (!files.contains(l.database))
            files << l.database;
    const QStringList attached = attachedAliases();
    for (const QString &file : files) {
        const QString alias = aliasFor(file);
        if (attached.contains(alias))
            continue;
        try {
            attach(file, alias);
        } catch (const DbError &e) {
            if (throwOnFailure)
                throw DbError(DbErr::LinkFailure, e.description());
        }
    }
}

}  // namespace qvrs
