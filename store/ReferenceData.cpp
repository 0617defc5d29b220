/*
 * Builds password-protected database files from a folder holding schema.sql and CSV files, and
 * lays out an installation from three such builds plus copied extras. buildFromFolder runs the
 * schema in a temporary database, matches each CSV file to a table by its base name, and hands it
 * to loadTable. loadTable parses the file with parseCsv, matches header names to the table's
 * columns, converts each field with convert according to the column's declared type, and inserts
 * the rows through one prepared statement. The temporary file takes the destination's name only
 * after the transaction commits and the database is closed; any exception deletes it and its
 * journal.
 */
#include "store/ReferenceData.h"

#include "platform/Database.h"
#include "platform/SafeFile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStringList>

#include <algorithm>
#include <memory>
#include <stdexcept>

namespace qvrs {

namespace {

// Reports CSV, file and folder problems as std::runtime_error; database failures travel as DbError
// instead.
[[noreturn]] void fail(const QString &text)
{
    throw std::runtime_error(text.toStdString());
}

// ---------------------------------------------------------------- CSV

struct CsvRecord {
    // Counts physical lines, including comment lines and line breaks inside quoted fields, so
    // messages point at the line a text editor shows.
    int line = 0;  // line on which the record starts, counted from 1
    QStringList fields;
    QList<bool> quoted;  // per field: written between quotes
};

// Reads RFC 4180 text: fields separated by commas, records by LF or CR LF, a field
// between double quotes may hold commas, line breaks and doubled quotes. Lines
// starting with '#' before the header are comments (the SAMPLE labels of some
// tables). Blank lines are skipped.
std::vector<CsvRecord> parseCsv(const QString &text, const QString &fileName)
{
    std::vector<CsvRecord> records;
    const qsizetype n = text.size();
    qsizetype i = 0;
    int line = 1;
    // Skips a leading byte order mark, which would otherwise become part of the first header name
    // so that no column matched.
    if (n > 0 && text.at(0) == QChar(0xFEFF))
        i = 1;

    auto where = [&](int at) { return QStringLiteral("%1:%2: ").arg(fileName).arg(at); };

    // Comment lines are recognised only at the very start. Each is consumed through its '\n'; when
    // the text ends without one, i passes n and the later loops simply do not run.
    while (i < n && text.at(i) == u'#') {
        while (i < n && text.at(i) != u'\n')
            ++i;
        ++i;
        ++line;
    }

    while (i < n) {
        // Skip a blank line.
        if (text.at(i) == u'\n' || (text.at(i) == u'\r' && i + 1 < n && text.at(i + 1) == u'\n')) {
            i += text.at(i) == u'\r' ? 2 : 1;
            ++line;
            continue;
        }
        CsvRecord rec;
        rec.line = line;
        bool endOfRecord = false;
        // Each pass reads one field and consumes its terminator. A trailing comma therefore adds
        // an empty field: "a," at the end of the text gives two fields, the second empty.
        while (!endOfRecord) {
            QString field;
            bool quoted = false;
            if (i < n && text.at(i) == u'"') {
                quoted = true;
                // Remembered so that an unclosed quote is reported at the line where the field
                // began, not at the end of the file.
                const int startLine = line;
                ++i;
                for (;;) {
                    if (i >= n)
                        fail(where(startLine) + QStringLiteral("a quoted field is not closed"));
                    const QChar c = text.at(i);
                    if (c == u'"') {
                        // A doubled quote stands for one quote character: "a""b" gives a"b.
                        if (i + 1 < n && text.at(i + 1) == u'"') {
                            field.append(u'"');
                            i += 2;
                            continue;
                        }
                        ++i;
                        break;
                    }
                    // Line breaks inside quotes stay in the field, a CR included, and advance the
                    // counter so later records keep their line numbers.
                    if (c == u'\n')
                        ++line;
                    field.append(c);
                    ++i;
                }
                // After a closing quote only a comma, a line end or the end of the text may
                // follow, so "ab"c is refused.
                if (i < n && text.at(i) != u',' && text.at(i) != u'\n' && text.at(i) != u'\r')
                    fail(where(line) + QStringLiteral("text after a closing quote"));
            } else {
                while (i < n && text.at(i) != u',' && text.at(i) != u'\n' && text.at(i) != u'\r') {
                    if (text.at(i) == u'"')
                        fail(where(line) + QStringLiteral("a quote inside a field that does not start with one"));
                    field.append(text.at(i));
                    ++i;
                }
            }
            rec.fields.append(field);
            rec.quoted.append(quoted);
            // Reaching the end of the text ends the record, so a last line without a line break is
            // still read.
            if (i >= n) {
                endOfRecord = true;
            } else if (text.at(i) == u',') {
                ++i;
            } else if (text.at(i) == u'\r') {
                if (i + 1 < n && text.at(i + 1) == u'\n')
                    ++i;
                else
                    fail(where(line) + QStringLiteral("a carriage return without a line feed"));
                ++i;
                ++line;
                endOfRecord = true;
            } else {  // '\n'
                ++i;
                ++line;
                endOfRecord = true;
            }
        }
        records.push_back(std::move(rec));
    }
    return records;
}

// ---------------------------------------------------------------- values

enum class Kind { Text, Integer, Real, Boolean, Currency, DateTime };

Kind kindOf(const QString &declaredType)
{
    // BOOL, CURRENCY and DATETIME/DATE are tested before the affinity rules, which would otherwise
    // classify them as Text. Under those rules VARCHAR(100) gives Text and DOUBLE gives Real,
    // while a type such as BLOB, or none at all, falls back to Text.
    const QString t = declaredType.trimmed().toUpper();
    if (t.startsWith(QLatin1String("BOOL")))
        return Kind::Boolean;
    if (t.startsWith(QLatin1String("CURRENCY")))
        return Kind::Currency;
    if (t.startsWith(QLatin1String("DATETIME")) || t == QLatin1String("DATE"))
        return Kind::DateTime;
    // The engine's own affinity rules, in its order.
    if (t.contains(QLatin1String("INT")))
        return Kind::Integer;
    if (t.contains(QLatin1String("CHAR")) || t.contains(QLatin1String("CLOB")) || t.contains(QLatin1String("TEXT")))
        return Kind::Text;
    if (t.contains(QLatin1String("REAL")) || t.contains(QLatin1String("FLOA")) || t.contains(QLatin1String("DOUB")))
        return Kind::Real;
    return Kind::Text;
}

// Converts one field for its column. Empty text is Null except in text columns.
// Returns false (with *why set) when the text does not fit the column's type.
bool convert(const QString &raw, Kind kind, QVariant *out, QString *why)
{
    // Text is kept untrimmed and unconverted, so an empty field stores the empty text rather than
    // Null.
    if (kind == Kind::Text) {
        *out = raw;
        return true;
    }
    // Every other kind is trimmed first, so a field of only spaces becomes Null.
    const QString t = raw.trimmed();
    if (t.isEmpty()) {
        *out = QVariant();
        return true;
    }
    bool ok = false;
    switch (kind) {
    case Kind::Integer: {
        // Only a plain base-10 integer passes: "12.0" and "1e3" are refused.
        const qlonglong v = t.toLongLong(&ok);
        if (ok)
            *out = v;
        else
            *why = QStringLiteral("not a whole number");
        break;
    }
    case Kind::Real: {
        const double v = t.toDouble(&ok);
        if (ok)
            *out = v;
        else
            *why = QStringLiteral("not a number (use a point as decimal separator)");
        break;
    }
    case Kind::Boolean: {
        const QString l = t.toLower();
        // Compared in lower case, so TRUE and False pass as well; -1 is accepted as true next to
        // 1.
        if (l == QLatin1String("1") || l == QLatin1String("-1") || l == QLatin1String("true")) {
            *out = true;
            ok = true;
        } else if (l == QLatin1String("0") || l == QLatin1String("false")) {
            *out = false;
            ok = true;
        } else {
            *why = QStringLiteral("not a Boolean (1, 0, -1, true or false)");
        }
        break;
    }
    case Kind::Currency: {
        const std::optional<Money> m = Money::parse(t);
        ok = m.has_value();
        if (ok)
            *out = QVariant::fromValue(*m);
        else
            *why = QStringLiteral("not an amount (a point as decimal separator, at most four decimals)");
        break;
    }
    case Kind::DateTime: {
        // A full timestamp is tried first; failing that, a date alone is taken at midnight.
        QDateTime dt = QDateTime::fromString(t, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        if (!dt.isValid())
            dt = QDateTime(QDate::fromString(t, QStringLiteral("yyyy-MM-dd")), QTime(0, 0));
        ok = dt.isValid();
        if (ok)
            *out = dt;
        else
            *why = QStringLiteral("not a date (yyyy-MM-dd or yyyy-MM-dd HH:mm:ss)");
        break;
    }
    // Never reached, because text returns at the top; it is listed so that the switch names every
    // kind.
    case Kind::Text:
        break;
    }
    return ok;
}

QString readUtf8(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        fail(QStringLiteral("%1: cannot be read (%2)").arg(path, f.errorString()));
    return QString::fromUtf8(f.readAll());
}

struct Column {
    QString name;
    Kind kind;
};

std::vector<Column> columnsOf(Database &db, const QString &table)
{
    std::vector<Column> cols;
    // table_info gives one row per column in declaration order, with its name and its declared
    // type text.
    for (const Row &r : db.query(QStringLiteral("PRAGMA table_info(\"%1\")").arg(table)))
        cols.push_back(
            {r.value(QStringLiteral("name")).toString(), kindOf(r.value(QStringLiteral("type")).toString())});
    return cols;
}

// Loads one CSV file into its table with one prepared statement reused for every row.
void loadTable(Database &db, const QString &table, const QString &csvPath)
{
    const QString fileName = QFileInfo(csvPath).fileName();
    const std::vector<CsvRecord> records = parseCsv(readUtf8(csvPath), fileName);
    // A file that is empty, or holds only comments and blank lines, has no header to match.
    if (records.empty())
        fail(QStringLiteral("%1: no header row").arg(fileName));

    const std::vector<Column> tableColumns = columnsOf(db, table);
    std::vector<Column> used;  // the CSV's columns, in file order, with the table's spelling
    QStringList names;
    // Header names are trimmed and matched without regard to case, but the table's own spelling is
    // kept for the SQL. Columns the file omits are left out of the INSERT and get their schema
    // defaults.
    for (const QString &h : records.front().fields) {
        const QString name = h.trimmed();
        auto it = std::find_if(tableColumns.begin(), tableColumns.end(),
                               [&](const Column &c) { return c.name.compare(name, Qt::CaseInsensitive) == 0; });
        if (it == tableColumns.end())
            fail(QStringLiteral("%1:%2: table %3 has no column '%4'")
                     .arg(fileName)
                     .arg(records.front().line)
                     .arg(table, name));
        // The check runs against names already accepted, so CODIGO after Codigo is refused as the
        // same column.
        if (names.contains(it->name, Qt::CaseInsensitive))
            fail(QStringLiteral("%1:%2: column '%3' appears twice").arg(fileName).arg(records.front().line).arg(name));
        used.push_back(*it);
        names << QLatin1Char('"') + it->name + QLatin1Char('"');
    }

    QStringList marks;
    for (qsizetype k = 0; k < names.size(); ++k)
        marks << QStringLiteral("?");
    // A header a,b on table T gives INSERT INTO "T" ("a","b") VALUES (?,?).
    Statement insert = db.prepare(QStringLiteral("INSERT INTO \"%1\" (%2) VALUES (%3)")
                                      .arg(table, names.join(QLatin1Char(',')), marks.join(QLatin1Char(','))));

    Params params;
    // Record 0 is the header; data starts at record 1.
    for (size_t r = 1; r < records.size(); ++r) {
        const CsvRecord &rec = records[r];
        // A row with a trailing comma has one field more than the header and is refused here.
        if (rec.fields.size() != qsizetype(used.size()))
            fail(QStringLiteral("%1:%2: %3 fields, the header has %4")
                     .arg(fileName)
                     .arg(rec.line)
                     .arg(rec.fields.size())
                     .arg(used.size()));
        params.clear();
        for (size_t k = 0; k < used.size(); ++k) {
            QVariant v;
            QString why;
            if (!convert(rec.fields[qsizetype(k)], used[k].kind, &v, &why))
                fail(QStringLiteral("%1:%2: column %3: '%4' is %5")
                         .arg(fileName)
                         .arg(rec.line)
                         .arg(used[k].name, rec.fields[qsizetype(k)], why));
            params << v;
        }
        // The DbError is rethrown with the same number but with file:line in front, so a
        // constraint failure points at its CSV line.
        try {
            insert.execute(params);
        } catch (const DbError &e) {
            throw DbError(e.number(), QStringLiteral("%1:%2: %3").arg(fileName).arg(rec.line).arg(e.description()));
        }
    }
}

// Builds one database from a folder holding schema.sql and one CSV file per table:
// everything goes into "<path>.tmp" in one transaction, and only a complete file
// replaces the destination, so a failure leaves the old file (or none) in place.
void buildFromFolder(const QString &folder, const QString &path, const QString &password)
{
    // Refused before any file or folder is touched.
    if (password.isEmpty())
        fail(QStringLiteral("%1: no database password given; the databases are never written unprotected").arg(path));
    const QString schemaPath = folder + QStringLiteral("/schema.sql");
    if (!QFileInfo(schemaPath).isFile())
        fail(QStringLiteral("%1: not found").arg(schemaPath));
    const QString schema = readUtf8(schemaPath);

    const QString absolute = QFileInfo(path).absoluteFilePath();
    // The temporary file lies next to the destination, so the final replacement happens within one
    // folder.
    const QString tmp = absolute + QStringLiteral(".tmp");
    auto removeTemporary = [&] {
        QFile::remove(tmp);
        QFile::remove(tmp + QStringLiteral("-journal"));
    };
    if (!QDir().mkpath(QFileInfo(absolute).absolutePath()))
        fail(QStringLiteral("%1: the folder cannot be created").arg(QFileInfo(absolute).absolutePath()));
    // Removes a stale temporary file and journal so the build starts from no file.
    removeTemporary();  // left over by an interrupted build

    try {
        {
            std::unique_ptr<Database> db = Database::create(tmp, QStringLiteral(";PWD=") + password);
            // The file is thrown away unless complete, so it needs no journal on disk and
            // no syncs on the way; it is synced once before it takes the final name.
            db->execute(QStringLiteral("PRAGMA journal_mode = MEMORY"));
            db->execute(QStringLiteral("PRAGMA synchronous = OFF"));
            // The schema and every table load share one transaction, committed only after the last
            // CSV has loaded.
            Transaction tx(*db);
            db->executeScript(schema);

            const QStringList tables = db->tableNames();
            QHash<QString, QString> tableByKey;
            // Keyed in lower case so that a file name matches its table regardless of case. Tables
            // without a CSV file stay empty; a CSV file without a table fails.
            for (const QString &t : tables)
                tableByKey.insert(t.toLower(), t);

            const QFileInfoList csvFiles =
                QDir(folder).entryInfoList({QStringLiteral("*.csv")}, QDir::Files, QDir::Name);
            for (const QFileInfo &csv : csvFiles) {
                // completeBaseName drops only the last suffix: x.y.csv looks for table x.y.
                const QString table = tableByKey.value(csv.completeBaseName().toLower());
                if (table.isEmpty())
                    fail(QStringLiteral("%1: no table of that name in schema.sql").arg(csv.fileName()));
                loadTable(*db, table, csv.absoluteFilePath());
            }
            tx.commit();
        }  // closed before it is moved
        QString error;
        if (!replaceFile(tmp, absolute, &error))
            fail(QStringLiteral("%1: cannot replace the file (%2)").arg(absolute, error));
    } catch (...) {
        removeTemporary();
        throw;
    }
}

// Copies a file so that the destination is either the old file or the complete new one.
void copyReplacing(const QString &from, const QString &to)
{
    QString error;
    if (!copyFileAtomically(from, to, &error))
        fail(QStringLiteral("%1: cannot be copied to %2 (%3)").arg(from, QFileInfo(to).absolutePath(), error));
}

}  // namespace

void buildReferenceDatabase(const QString &dataDir, const QString &path, const QString &password)
{
    // Each database has its own fixed subfolder of dataDir.
    buildFromFolder(dataDir + QStringLiteral("/kv010000"), path, password);
}

void buildNomenclator(const QString &dataDir, const QString &path, const QString &password)
{
    buildFromFolder(dataDir + QStringLiteral("/pos_aran"), path, password);
}

void buildHostRegister(const QString &dataDir, const QString &path, const QString &password)
{
    buildFromFolder(dataDir + QStringLiteral("/verq"), path, password);
}

void layOutInstallation(const QString &dataDir, const QString &programDir, const QString &password)
{
    // Made absolute and clean so that "/../verq.mdb" below resolves to the real parent folder even
    // for a relative programDir.
    const QString prog = QDir::cleanPath(QFileInfo(programDir).absoluteFilePath());
    if (!QDir().mkpath(prog))
        fail(QStringLiteral("%1: the folder cannot be created").arg(prog));
    // The three builds run in order and each is independent: a failure in a later one leaves the
    // earlier files already in place.
    buildReferenceDatabase(dataDir, prog + QStringLiteral("/Kv010000.mdb"), password);
    buildNomenclator(dataDir, prog + QStringLiteral("/pos_aran.mdb"), password);
    // The host register lies one folder up, where the host keeps it.
    buildHostRegister(dataDir, QDir::cleanPath(prog + QStringLiteral("/../verq.mdb")), password);

    // Help file and report templates come from their own makers; copy what is there.
    const QDir data(dataDir);
    QStringList extras;
    // The help file is optional and is copied only under this exact name.
    if (data.exists(QStringLiteral("QVRS.hlp")))
        extras << QStringLiteral("QVRS.hlp");
    // Report templates are copied in name order; a folder without any is not an error.
    extras << data.entryList({QStringLiteral("*.rpt")}, QDir::Files, QDir::Name);
    for (const QString &name : extras)
        copyReplacing(data.filePath(name), prog + QLatin1Char('/') + name);
}

}  // namespace qvrs
