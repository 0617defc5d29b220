#include "platform/Database.h"

#include <sqlite3.h>

#include <QFileInfo>
#include <QHash>

#include <cmath>

namespace qvrs {

namespace {

constexpr auto kLinkCatalog = "MSysLinks";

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
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const auto *text = reinterpret_cast<const char *>(sqlite3_value_text(argv[0]));
    const QByteArray upper = QString::fromUtf8(text).toUpper().toUtf8();
    sqlite3_result_text(ctx, upper.constData(), int(upper.size()), SQLITE_TRANSIENT);
}

}  // namespace

// ---------------------------------------------------------------- Money

bool Money::parse(const QString &text, Money *out)
{
    QString t = text.trimmed();
    if (t.isEmpty())
        return false;
    bool negative = false;
    if (t.startsWith(u'-') || t.startsWith(u'+')) {
        negative = t.startsWith(u'-');
        t.remove(0, 1);
    }
    const qsizetype dot = t.indexOf(u'.');
    const QString whole = dot < 0 ? t : t.left(dot);
    QString frac = dot < 0 ? QString() : t.mid(dot + 1);
    if (whole.isEmpty() && frac.isEmpty())
        return false;
    if (frac.size() > 4)
        return false;
    for (QChar c : whole + frac)
        if (!c.isDigit() || c.unicode() > 127)
            return false;
    if (whole.size() > 14)
        return false;
    while (frac.size() < 4)
        frac.append(u'0');
    const qint64 w = whole.isEmpty() ? 0 : whole.toLongLong();
    const qint64 value = w * 10000 + frac.toLongLong();
    *out = fromScaled(negative ? -value : value);
    return true;
}

Money Money::fromDouble(double v)
{
    return fromScaled(qint64(std::llround(v * 10000.0)));
}

QString Money::toString(int decimals) const
{
    decimals = std::clamp(decimals, 0, 4);
    qint64 divisor = 1;
    for (int i = decimals; i < 4; ++i)
        divisor *= 10;
    qint64 a = m_v < 0 ? -m_v : m_v;
    a = (a + divisor / 2) / divisor;  // half away from zero
    qint64 unit = 1;
    for (int i = 0; i < decimals; ++i)
        unit *= 10;
    QString s = QString::number(a / unit);
    if (decimals > 0)
        s += u'.' + QString::number(a % unit).rightJustified(decimals, u'0');
    if (m_v < 0 && a != 0)
        s.prepend(u'-');
    return s;
}

// ---------------------------------------------------------------- Row

int Row::indexOf(const QString &name) const
{
    if (!m_names)
        return -1;
    for (int i = 0; i < m_names->size(); ++i)
        if (m_names->at(i).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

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
    case SQLITE_CONSTRAINT:
        if (extendedRc == SQLITE_CONSTRAINT_PRIMARYKEY || extendedRc == SQLITE_CONSTRAINT_UNIQUE)
            return DbErr::DuplicateKey;
        if (extendedRc == SQLITE_CONSTRAINT_NOTNULL)
            return DbErr::NullInKey;
        if (extendedRc == SQLITE_CONSTRAINT_CHECK) {
            // The schema names its checks by what they guard.
            if (message.contains(QLatin1String("zl_")))
                return DbErr::ZeroLength;
            if (message.contains(QLatin1String("len_")))
                return DbErr::TooLong;
            if (message.contains(QLatin1String("rng_")))
                return DbErr::NumericOverflow;
        }
        return DbErr::Generic;
    default:
        return DbErr::Generic;
    }
}

void Database::check(int rc, const char *what) const
{
    if (rc == SQLITE_OK || rc == SQLITE_DONE || rc == SQLITE_ROW)
        return;
    QString text = engineText(m_db, rc);
    if (what && text.isEmpty())
        text = QString::fromUtf8(what);
    const int ext = m_db ? sqlite3_extended_errcode(m_db) : rc;
    throw DbError(mapEngineError(rc & 0xff, ext, text), text);
}

// ---------------------------------------------------------------- Statement

Statement::Statement(Statement &&o) noexcept : m_db(o.m_db), m_stmt(o.m_stmt)
{
    o.m_stmt = nullptr;
}

Statement &Statement::operator=(Statement &&o) noexcept
{
    if (this != &o) {
        if (m_stmt)
            sqlite3_finalize(m_stmt);
        m_db = o.m_db;
        m_stmt = o.m_stmt;
        o.m_stmt = nullptr;
    }
    return *this;
}

Statement::~Statement()
{
    if (m_stmt)
        sqlite3_finalize(m_stmt);
}

void Statement::bind(const Params &params)
{
    sqlite3_reset(m_stmt);
    sqlite3_clear_bindings(m_stmt);
    const int expected = sqlite3_bind_parameter_count(m_stmt);
    if (params.size() != expected)
        throw DbError(DbErr::Generic,
                      QStringLiteral("Expected %1 parameters, got %2").arg(expected).arg(params.size()));
    for (int i = 0; i < params.size(); ++i) {
        const QVariant &v = params[i];
        const int n = i + 1;
        int rc = SQLITE_OK;
        if (v.isNull() || !v.isValid()) {
            rc = sqlite3_bind_null(m_stmt, n);
        } else if (v.metaType() == QMetaType::fromType<Money>()) {
            rc = sqlite3_bind_int64(m_stmt, n, v.value<Money>().scaled());
        } else {
            switch (v.typeId()) {
            case QMetaType::Bool:
                rc = sqlite3_bind_int(m_stmt, n, v.toBool() ? 1 : 0);
                break;
            case QMetaType::Int:
            case QMetaType::UInt:
            case QMetaType::Short:
            case QMetaType::UShort:
            case QMetaType::LongLong:
            case QMetaType::ULongLong:
            case QMetaType::Long:
            case QMetaType::ULong:
                rc = sqlite3_bind_int64(m_stmt, n, v.toLongLong());
                break;
            case QMetaType::Double:
            case QMetaType::Float:
                rc = sqlite3_bind_double(m_stmt, n, v.toDouble());
                break;
            case QMetaType::QDateTime: {
                const QByteArray t = v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toUtf8();
                rc = sqlite3_bind_text(m_stmt, n, t.constData(), int(t.size()), SQLITE_TRANSIENT);
                break;
            }
            case QMetaType::QDate: {
                const QByteArray t = v.toDate().toString(QStringLiteral("yyyy-MM-dd 00:00:00")).toUtf8();
                rc = sqlite3_bind_text(m_stmt, n, t.constData(), int(t.size()), SQLITE_TRANSIENT);
                break;
            }
            case QMetaType::QTime: {
                // A time of day alone lies on the engine's day zero.
                const QByteArray t =
                    (QStringLiteral("1899-12-30 ") + v.toTime().toString(QStringLiteral("HH:mm:ss"))).toUtf8();
                rc = sqlite3_bind_text(m_stmt, n, t.constData(), int(t.size()), SQLITE_TRANSIENT);
                break;
            }
            case QMetaType::QByteArray: {
                const QByteArray b = v.toByteArray();
                rc = sqlite3_bind_blob(m_stmt, n, b.constData(), int(b.size()), SQLITE_TRANSIENT);
                break;
            }
            default: {
                const QByteArray t = v.toString().toUtf8();
                rc = sqlite3_bind_text(m_stmt, n, t.constData(), int(t.size()), SQLITE_TRANSIENT);
                break;
            }
            }
        }
        m_db->check(rc);
    }
}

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

static QVariant columnValue(sqlite3_stmt *stmt, int i)
{
    const int type = sqlite3_column_type(stmt, i);
    if (type == SQLITE_NULL)
        return QVariant();
    const char *decl = sqlite3_column_decltype(stmt, i);
    const QByteArray declType = decl ? QByteArray(decl).toUpper() : QByteArray();
    if (declType.startsWith("BOOL"))
        return QVariant(sqlite3_column_int64(stmt, i) != 0);
    if (declType.startsWith("CURRENCY")) {
        if (type == SQLITE_INTEGER)
            return QVariant::fromValue(Money::fromScaled(sqlite3_column_int64(stmt, i)));
        return QVariant::fromValue(Money::fromDouble(sqlite3_column_double(stmt, i) / 10000.0));
    }
    if (declType.startsWith("DATETIME") && type == SQLITE_TEXT) {
        const QString t = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, i)));
        QDateTime dt = QDateTime::fromString(t, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        if (!dt.isValid())
            dt = QDateTime::fromString(t, Qt::ISODate);
        return dt.isValid() ? QVariant(dt) : QVariant(t);
    }
    switch (type) {
    case SQLITE_INTEGER:
        return QVariant(qlonglong(sqlite3_column_int64(stmt, i)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(stmt, i));
    case SQLITE_BLOB:
        return QVariant(
            QByteArray(static_cast<const char *>(sqlite3_column_blob(stmt, i)), sqlite3_column_bytes(stmt, i)));
    default:
        return QVariant(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, i)),
                                          sqlite3_column_bytes(stmt, i)));
    }
}

Rows Statement::query(const Params &params)
{
    bind(params);
    Rows rows;
    const int n = sqlite3_column_count(m_stmt);
    auto names = std::make_shared<QStringList>();
    for (int i = 0; i < n; ++i)
        names->append(QString::fromUtf8(sqlite3_column_name(m_stmt, i)));
    int rc;
    while ((rc = sqlite3_step(m_stmt)) == SQLITE_ROW) {
        std::vector<QVariant> values;
        values.reserve(size_t(n));
        for (int i = 0; i < n; ++i)
            values.push_back(columnValue(m_stmt, i));
        rows.emplace_back(names, std::move(values));
    }
    sqlite3_reset(m_stmt);
    m_db->check(rc);
    return rows;
}

// ---------------------------------------------------------------- Database

Database::Database(sqlite3 *db, QString path, QString password)
    : m_db(db), m_path(std::move(path)), m_password(std::move(password))
{
}

Database::~Database()
{
    close();
}

void Database::close()
{
    if (m_db) {
        sqlite3_close_v2(m_db);
        m_db = nullptr;
    }
}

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

std::unique_ptr<Database> Database::openRaw(const QString &path, const QString &password, bool create)
{
    sqlite3 *raw = nullptr;
    const QByteArray file = QFileInfo(path).absoluteFilePath().toUtf8();
    const int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0) | SQLITE_OPEN_FULLMUTEX;
    const int rc = sqlite3_open_v2(file.constData(), &raw, flags, nullptr);
    std::unique_ptr<Database> db(new Database(raw, QFileInfo(path).absoluteFilePath(), password));
    if (rc != SQLITE_OK) {
        const QString text = engineText(raw, rc);
        throw DbError(mapEngineError(rc, rc, text), text);
    }
    sqlite3_extended_result_codes(raw, 1);
    sqlite3_busy_timeout(raw, 500);
    if (!password.isEmpty()) {
        const QByteArray key = password.toUtf8();
        db->check(sqlite3_key(raw, key.constData(), int(key.size())));
    }
    // A wrong password or a damaged file only shows at the first read.
    db->scalar(QStringLiteral("SELECT count(*) FROM sqlite_master"));
    sqlite3_create_function(raw, "ucase", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, ucaseFunction, nullptr,
                            nullptr);
    return db;
}

std::unique_ptr<Database> Database::open(const QString &path, const QString &connect)
{
    if (!QFileInfo(path).isFile())
        throw DbError(DbErr::FileNotFound, QStringLiteral("No se encuentra el archivo '%1'.").arg(path));
    auto db = openRaw(path, passwordOf(connect), false);
    db->attachLinks(false);
    return db;
}

std::unique_ptr<Database> Database::create(const QString &path, const QString &connect)
{
    if (QFileInfo::exists(path))
        throw DbError(3204, QStringLiteral("La base de datos '%1' ya existe.").arg(path));
    auto db = openRaw(path, passwordOf(connect), true);
    // Writing the first page makes the file exist with its key.
    db->execute(QStringLiteral("PRAGMA user_version = 1"));
    return db;
}

int Database::execute(const QString &sql, const Params &params)
{
    return prepare(sql).execute(params);
}

Rows Database::query(const QString &sql, const Params &params)
{
    return prepare(sql).query(params);
}

QVariant Database::scalar(const QString &sql, const Params &params)
{
    Rows rows = query(sql, params);
    if (rows.empty() || rows.front().columnCount() == 0)
        return QVariant();
    return rows.front().value(0);
}

Statement Database::prepare(const QString &sql)
{
    if (!m_db)
        throw DbError(3420, QStringLiteral("Object invalid or no longer set."));
    sqlite3_stmt *stmt = nullptr;
    const QByteArray text = sql.toUtf8();
    check(sqlite3_prepare_v2(m_db, text.constData(), int(text.size()), &stmt, nullptr));
    return Statement(this, stmt);
}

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

void Database::rollback()
{
    if (!sqlite3_get_autocommit(m_db))
        execute(QStringLiteral("ROLLBACK"));
}

bool Database::inTransaction() const
{
    return m_db && !sqlite3_get_autocommit(m_db);
}

int Database::changes() const
{
    return sqlite3_changes(m_db);
}

void Database::attach(const QString &path, const QString &alias)
{
    if (!QFileInfo(path).isFile())
        throw DbError(DbErr::FileNotFound, QStringLiteral("No se encuentra el archivo '%1'.").arg(path));
    execute(QStringLiteral("ATTACH DATABASE ? AS \"%1\" KEY ?").arg(alias),
            {QFileInfo(path).absoluteFilePath(), m_password});
}

void Database::detach(const QString &alias)
{
    execute(QStringLiteral("DETACH DATABASE \"%1\"").arg(alias));
}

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

bool Database::hasTable(const QString &name, const QString &schema)
{
    return scalar(QStringLiteral(
                      "SELECT count(*) FROM \"%1\".sqlite_master WHERE type='table' AND name = ? COLLATE NOCASE")
                      .arg(schema),
                  {name})
               .toInt()
           > 0;
}

std::vector<Database::Link> Database::links()
{
    std::vector<Link> out;
    if (!hasTable(QLatin1String(kLinkCatalog)))
        return out;
    for (const Row &r : query(QStringLiteral("SELECT name, source, database FROM main.MSysLinks ORDER BY rowid")))
        out.push_back({r.value(0).toString(), r.value(1).toString(), r.value(2).toString()});
    return out;
}

QString Database::aliasFor(const QString &databasePath) const
{
    // One alias per linked file, stable for the path.
    const QByteArray h = QFileInfo(databasePath).absoluteFilePath().toUtf8();
    return QStringLiteral("lnk_%1").arg(qHash(h), 8, 16, QLatin1Char('0'));
}

void Database::setLink(const QString &name, const QString &sourceTable, const QString &databasePath)
{
    execute(QStringLiteral("CREATE TABLE IF NOT EXISTS main.MSysLinks ("
                           "name TEXT PRIMARY KEY COLLATE NOCASE, source TEXT NOT NULL, database TEXT NOT NULL)"));
    const QString alias = aliasFor(databasePath);
    if (!attachedAliases().contains(alias)) {
        try {
            attach(databasePath, alias);
        } catch (const DbError &e) {
            throw DbError(DbErr::LinkFailure, e.description());
        }
    }
    if (!hasTable(sourceTable, alias))
        throw DbError(DbErr::LinkFailure,
                      QStringLiteral("No se encuentra la tabla '%1' en '%2'.").arg(sourceTable, databasePath));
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
