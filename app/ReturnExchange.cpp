/*
 * Moves one declaration, the rows of every data table under one DeclarationKey, between the
 * database and a JSON document made of format, key, DDJJ and four row lists. DocumentReader::scan
 * passes once over the top-level object and notes where each part starts. ImportRun::check then
 * rereads each part with its own pull reader, converts members with toColumnValue and gathers
 * errors and warnings in capped Problems lists. ReturnImporter::import stores a document only when
 * the check found no error, reading it once more inside one transaction. exportReturn writes the
 * same shape back, and readReturnFile loads a bounded file or standard input.
 */
#include "app/ReturnExchange.h"

#include "content/FieldRules.h"
#include "content/ForeignSubjects.h"
#include "platform/Decimal.h"
#include "store/Schema.h"
#include "store/Tables.h"

#include <QFile>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace qvrs {

namespace {

// ---------------------------------------------------------------- the parts of a document

enum class Part { Format, Key, Declaration, Subjects, Linkages, Questionnaire, Operations };
// Must equal the number of entries in kParts, which follow the Part enum so that kParts[int(p)] is
// p's entry.
constexpr int kPartCount = 7;
// The first seven columns of each data table are taken as the declaration key, in the order
// keyValue gives them: CUIT, PERIODO, MES, SECUENCIA, DJ, TIPO_DJ, IRREGULAR.
constexpr int kKeyColumns = 7;

// table is null only for format, the one part tableOf is never asked for.
struct PartInfo {
    Part part;
    const char *name;   // as the export writes it; read without regard to letter case
    const char *table;  // the data table of its rows (the key's columns are DDJJ's first seven)
};

// The order here is the Part enum's; the export writes the list names as spelled here.
const PartInfo kParts[kPartCount] = {
    {Part::Format, "format", nullptr},
    {Part::Key, "key", "DDJJ"},
    {Part::Declaration, "DDJJ", "DDJJ"},
    {Part::Subjects, "SOCIEDADES_EXTRANJERAS", "SOCIEDADES_EXTRANJERAS"},
    {Part::Linkages, "FORMAS_VINCULACION", "FORMAS_VINCULACION"},
    {Part::Questionnaire, "CUESTIONARIO", "CUESTIONARIO"},
    {Part::Operations, "Operaciones", "Operaciones"},
};

const TableDef &tableOf(Part p)
{
    return dataTable(QString::fromLatin1(kParts[int(p)].table));
}

QString partName(Part p)
{
    return QString::fromLatin1(kParts[int(p)].name);
}

// Names every part for the unknown-member message, as in "format, key, DDJJ,
// SOCIEDADES_EXTRANJERAS, ...".
QString memberList()
{
    QStringList names;
    for (const PartInfo &p : kParts)
        names << QString::fromLatin1(p.name);
    return names.join(QStringLiteral(", "));
}

// The columns each row must give: they have no default that makes sense.
bool isRequired(const TableDef &t, const ColumnDef &c)
{
    const auto is = [&](const char *table, const char *column) {
        return t.name.compare(QLatin1String(table), Qt::CaseInsensitive) == 0
               && c.name.compare(QLatin1String(column), Qt::CaseInsensitive) == 0;
    };
    // Table and column are both compared without regard to case; any other column may be left out
    // and takes its default.
    return is("SOCIEDADES_EXTRANJERAS", "CODSOCIEDAD") || is("Operaciones", "ID") || is("DDJJ", "HORA");
}

// DDJJ.HORA is a time of day; the other date columns are days (with a time
// of day only when one was stored).
bool isTimeOfDay(const TableDef &t, const ColumnDef &c)
{
    // Only the column name ignores case here; the table must be spelled DDJJ exactly.
    return c.type == ColumnType::DateTime && t.name == QLatin1String("DDJJ")
           && c.name.compare(QLatin1String("HORA"), Qt::CaseInsensitive) == 0;
}

// ---------------------------------------------------------------- values

bool isWindows1252(char16_t c)
{
    // Printable ASCII and the Latin-1 range 0xA0 to 0xFF pass directly. The C1 range 0x80 to 0x9F
    // is refused, and the characters Windows-1252 puts at those bytes are looked up in the list
    // below instead.
    if ((c >= 0x20 && c < 0x80) || (c >= 0xA0 && c <= 0xFF))
        return true;
    static const char16_t upper[] = {0x20AC, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030,
                                     0x0160, 0x2039, 0x0152, 0x017D, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
                                     0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x017E, 0x0178};
    return std::find(std::begin(upper), std::end(upper), c) != std::end(upper);
}

// Why a text's characters are refused: only Windows-1252, nothing below 32.
// Empty when they are taken.
QString textCharactersRefusal(const QString &s)
{
    // Walks UTF-16 code units, so a character outside the Basic Multilingual Plane arrives as a
    // surrogate and is refused on its first half. A tab gives "código 9", and U+3A9 is shown
    // padded as "U+03A9".
    for (QChar ch : s) {
        const char16_t u = ch.unicode();
        if (u < 0x20)
            return QStringLiteral("el texto tiene un carácter de control (código %1)").arg(int(u));
        if (!isWindows1252(u))
            return QStringLiteral("el texto tiene el carácter U+%1, que no es de Windows-1252")
                .arg(QString::number(int(u), 16).toUpper().rightJustified(4, u'0'));
    }
    return QString();
}

QString typeName(const ColumnDef &c, bool timeOfDay)
{
    // The wording that follows "se esperaba" in conversion messages; Text adds the column's width.
    switch (c.type) {
    case ColumnType::Boolean:
        return QStringLiteral("true, false o null");
    case ColumnType::Int16:
        return QStringLiteral("un número entero de 16 bits (-32768 a 32767) o null");
    case ColumnType::Int32:
        return QStringLiteral("un número entero de 32 bits (-2147483648 a 2147483647) o null");
    case ColumnType::Currency:
        return QStringLiteral("un importe con hasta cuatro decimales (número, o texto como \"1234.5600\") o null");
    case ColumnType::Double:
        return QStringLiteral("un número o null");
    case ColumnType::DateTime:
        return timeOfDay ? QStringLiteral("una hora \"HH:MM:SS\" o null")
                         : QStringLiteral("una fecha \"AAAA-MM-DD\" o null");
    case ColumnType::Text:
        return QStringLiteral("un texto de hasta %1 caracteres o null").arg(c.width);
    }
    return QString();
}

bool allDigits(QByteArrayView s)
{
    // An empty view is not digits, so "" and a lone "-" are refused.
    return !s.isEmpty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A whole number of the text "-?digits"; false when it is not one or is out of range.
bool parseInteger(QByteArrayView text, qint64 min, qint64 max, qint64 *out, bool *outOfRange)
{
    *outOfRange = false;
    bool negative = false;
    if (text.startsWith('-')) {
        negative = true;
        text = text.sliced(1);
    }
    if (!allDigits(text))
        return false;
    // Leading zeros are dropped first, so "000123" counts three digits and "-0" gives 0.
    while (text.size() > 1 && text.front() == '0')
        text = text.sliced(1);
    // Eighteen digits always fit a qint64, so the loop below cannot overflow; a longer number is
    // out of range for any column here.
    if (text.size() > 18) {
        *outOfRange = true;
        return false;
    }
    qint64 v = 0;
    for (char c : text)
        v = v * 10 + (c - '0');
    if (negative)
        v = -v;
    // Example: "40000" in an Int16 column fails here with outOfRange set, while "1.5" already
    // failed at allDigits with it clear.
    if (v < min || v > max) {
        *outOfRange = true;
        return false;
    }
    *out = v;
    return true;
}

// An amount "-?digits[.digits]" with at most four decimals, exactly, in the
// range of a currency column. Empty when it is one, else why not.
QString parseAmount(QByteArrayView text, Money *out)
{
    // JSON number bytes are ASCII, so Latin-1 decoding keeps them as written.
    NumberSyntax syntax;
    syntax.blanks = false;
    syntax.plusSign = false;
    syntax.digitsBothSides = true;
    const std::optional<NumberText> n = readNumber(QString::fromLatin1(text), syntax);
    if (!n)
        return QStringLiteral("un importe se escribe con cifras, un punto decimal y hasta cuatro "
                              "decimales (1234.56), sin exponente ni separadores de miles");
    Money::Problem problem = Money::Problem::None;
    const std::optional<Money> m = Money::fromText(*n, Money::Excess::Refuse, &problem);
    // Too many decimals gets its own message, so "1.23456" gives "tiene 5 decimales"; any other
    // refusal by Money is told as out of range.
    if (problem == Money::Problem::Decimals)
        return QStringLiteral("tiene %1 decimales; los importes admiten hasta cuatro").arg(n->fraction.size());
    if (!m)
        return QStringLiteral("está fuera del rango de un importe (-922337203685477.5808 a 922337203685477.5807)");
    *out = *m;
    return QString();
}

bool twoDigits(QStringView s, qsizetype at, int *out)
{
    // QChar::isDigit also accepts the digits of other scripts; the extra comparisons with '9' keep
    // only ASCII 0 to 9.
    if (at + 2 > s.size() || !s[at].isDigit() || !s[at + 1].isDigit() || s[at].unicode() > '9'
        || s[at + 1].unicode() > '9')
        return false;
    *out = (s[at].unicode() - '0') * 10 + (s[at + 1].unicode() - '0');
    return true;
}

// "HH:MM:SS".
bool parseTime(QStringView s, QTime *out)
{
    int h, m, sec;
    if (s.size() != 8 || !twoDigits(s, 0, &h) || s[2] != u':' || !twoDigits(s, 3, &m) || s[5] != u':'
        || !twoDigits(s, 6, &sec))
        return false;
    *out = QTime(h, m, sec);
    // QTime refuses fields out of range, so "24:00:00" or "12:60:00" fails here.
    return out->isValid();
}

// "YYYY-MM-DD" or "YYYY-MM-DD HH:MM:SS", years 1000 to 9999.
bool parseDateTime(QStringView s, QDate *date, QTime *time)
{
    int y1, y2, mo, d;
    // The year is read as two pairs. A first pair below 10 means a year below 1000, such as
    // "0999-01-01", and is refused.
    if ((s.size() != 10 && s.size() != 19) || !twoDigits(s, 0, &y1) || !twoDigits(s, 2, &y2) || s[4] != u'-'
        || !twoDigits(s, 5, &mo) || s[7] != u'-' || !twoDigits(s, 8, &d) || y1 < 10)
        return false;
    *date = QDate(y1 * 100 + y2, mo, d);
    // Impossible days such as "2023-02-30" fail here.
    if (!date->isValid())
        return false;
    *time = QTime(0, 0);
    // A date alone carries midnight, which toColumnValue turns into a plain date.
    if (s.size() == 10)
        return true;
    return s[10] == u' ' && parseTime(s.sliced(11), time);
}

QString fourDigitYear(const QDate &d)
{
    // Pads years below 1000 to four digits; 999 gives "0999".
    return QString::number(d.year()).rightJustified(4, u'0');
}

QString dateText(const QDate &d)
{
    // Gives "YYYY-MM-DD", such as "2023-05-07".
    return fourDigitYear(d) + d.toString(QStringLiteral("-MM-dd"));
}

// Converts one JSON scalar to the value of column `c`. Empty when it fits the
// column, else why not.
QString toColumnValue(const ColumnDef &c, bool timeOfDay, const JsonPullReader &r, QVariant *out)
{
    // The reader stands on the value's scalar token; readRow has turned objects and arrays away
    // before this call.
    const JsonToken t = r.token();
    const QString expected = QStringLiteral("se esperaba ") + typeName(c, timeOfDay);
    // Null is taken for every type here; checkRow decides where it is not allowed.
    if (t == JsonToken::Null) {
        *out = QVariant();
        return QString();
    }
    switch (c.type) {
    case ColumnType::Boolean:
        if (t != JsonToken::True && t != JsonToken::False)
            return expected;
        *out = QVariant(t == JsonToken::True);
        return QString();
    case ColumnType::Int16:
    case ColumnType::Int32: {
        if (t != JsonToken::Number)
            return expected;
        qint64 v = 0;
        bool outOfRange = false;
        // The column's own minimum and maximum bound the value, so the int conversion below keeps
        // every digit.
        if (!parseInteger(r.number(), c.minimum(), c.maximum(), &v, &outOfRange))
            return outOfRange
                       ? QStringLiteral("%1 está fuera del rango de la columna (%2 a %3)")
                             .arg(QString::fromLatin1(r.number().first(std::min<qsizetype>(r.number().size(), 40))))
                             .arg(c.minimum())
                             .arg(c.maximum())
                       : QStringLiteral("se esperaba un número entero, sin decimales ni exponente");
        *out = QVariant(int(v));
        return QString();
    }
    case ColumnType::Currency: {
        Money m;
        QString why;
        // An amount may come as a JSON number or as a string. A string is narrowed to Latin-1,
        // which turns any other character into '?', and no amount contains that.
        if (t == JsonToken::Number)
            why = parseAmount(r.number(), &m);
        else if (t == JsonToken::String)
            why = parseAmount(QByteArrayView(r.string().toLatin1()), &m);
        else
            return expected;
        if (!why.isEmpty())
            return why;
        *out = QVariant::fromValue(m);
        return QString();
    }
    case ColumnType::Double: {
        if (t != JsonToken::Number)
            return expected;
        const QByteArrayView n = r.number();
        double v = 0;
        // from_chars also reads exponents. "1e400" is out of range, and a number with an unread
        // tail gets the plain expected-type message.
        const auto res = std::from_chars(n.data(), n.data() + n.size(), v);
        if (res.ec == std::errc::result_out_of_range || !std::isfinite(v))
            return QStringLiteral("el número está fuera del rango de la columna (un número doble)");
        if (res.ec != std::errc() || res.ptr != n.data() + n.size())
            return expected;
        *out = QVariant(v);
        return QString();
    }
    case ColumnType::DateTime: {
        if (t != JsonToken::String)
            return expected;
        const QString &s = r.string();
        if (timeOfDay) {
            QTime time;
            if (!parseTime(s, &time))
                return QStringLiteral("se esperaba una hora válida \"HH:MM:SS\"");
            *out = QVariant(time);
            return QString();
        }
        // A stored midnight comes back as a plain QDate, so "2023-05-07 00:00:00" and "2023-05-07"
        // store the same value; any other time keeps a UTC QDateTime.
        QDate date;
        QTime time;
        if (!parseDateTime(s, &date, &time))
            return QStringLiteral("se esperaba una fecha válida \"AAAA-MM-DD\" (años 1000 a 9999), o "
                                  "\"AAAA-MM-DD HH:MM:SS\"");
        *out = time == QTime(0, 0) ? QVariant(date) : QVariant(QDateTime(date, time, Qt::UTC));
        return QString();
    }
    case ColumnType::Text: {
        if (t != JsonToken::String)
            return expected;
        const QString &s = r.string();
        if (const QString why = textCharactersRefusal(s); !why.isEmpty())
            return why;
        // The width is compared with the count of UTF-16 units, so "ñandú" counts five.
        if (s.size() > c.width)
            return QStringLiteral("el texto tiene %1 caracteres y la columna admite %2").arg(s.size()).arg(c.width);
        *out = QVariant(s);
        return QString();
    }
    }
    // Reached only for a type the switch does not name.
    return expected;
}

// ---------------------------------------------------------------- problems

class Problems {
public:
    // maxListed bounds the listed problems while count keeps the total, so a result can say how
    // many were left out.
    explicit Problems(int maxListed) : m_max(maxListed) {}
    void add(const QString &path, const QString &message)
    {
        ++m_count;
        // Only the first m_max problems keep their path and message.
        if (qsizetype(m_list.size()) < m_max)
            m_list.push_back({path, message});
    }
    // Problems beyond the list, only counted.
    void addUnlisted(qint64 n) { m_count += n; }
    qint64 count() const { return m_count; }
    // Returned by reference so that a result can move the list out.
    std::vector<ReturnProblem> &list() { return m_list; }

private:
    int m_max;
    qint64 m_count = 0;
    std::vector<ReturnProblem> m_list;
};

// ---------------------------------------------------------------- rows as read

struct ReadRow {
    std::vector<QVariant> values;  // schema order: given or default
    std::vector<QString> written;  // the names as written (null: not given)
    std::vector<bool> refused;     // the value given does not fit the column (it holds the default)
    bool ok = true;                // every given value fits its column

    // Whether a column was given depends only on whether its written name is non-null.
    bool given(size_t i) const { return !written[i].isNull(); }
    // Given and fitting its column.
    bool usable(size_t i) const { return given(i) && !refused[i]; }
    // Paths use the member's spelling as written, such as "cuit", and fall back to the schema name
    // for a column left out.
    QString nameAt(const TableDef &t, size_t i) const { return given(i) ? written[i] : t.columns[i].name; }
};

QVariant keyValue(const DeclarationKey &k, int i)
{
    // Index 6 and any higher index give IRREGULAR.
    switch (i) {
    case 0:
        return k.cuit;
    case 1:
        return int(k.periodo);
    case 2:
        return int(k.mes);
    case 3:
        return int(k.secuencia);
    case 4:
        return int(k.dj);
    case 5:
        return int(k.tipoDj);
    default:
        return int(k.irregular);
    }
}

QString shown(const QVariant &v)
{
    // Strings are shown quoted, numbers bare and null as null, for the message of a row that
    // disagrees with the key.
    if (v.isNull())
        return QStringLiteral("null");
    if (v.typeId() == QMetaType::QString)
        return jsonQuoted(v.toString());
    return v.toString();
}

// A value of a key column as the key has it.
bool sameKeyValue(const QVariant &a, const QVariant &b)
{
    // Null matches only null and a string only a string, so a CUIT written as a JSON number never
    // equals the key's text; numbers compare as 64-bit integers.
    if (a.isNull() || b.isNull())
        return a.isNull() && b.isNull();
    if (a.typeId() == QMetaType::QString || b.typeId() == QMetaType::QString)
        return a.typeId() == b.typeId() && a.toString() == b.toString();
    return a.toLongLong() == b.toLongLong();
}

// ---------------------------------------------------------------- reading a document

class DocumentReader {
public:
    DocumentReader(QByteArrayView text, const ReturnExchangeLimits &limits) : m_text(text), m_limits(limits) {}

    // Reads the document's outline: which parts it has and where. False when
    // it is not a readable JSON object (the one error is in `errors`).
    bool scan(Problems &errors)
    {
        // The size limit is checked before any parsing.
        if (m_text.size() > m_limits.maxFileBytes) {
            errors.add(QStringLiteral("$"), QStringLiteral("el documento tiene %1 bytes; el máximo es %2")
                                                .arg(m_text.size())
                                                .arg(m_limits.maxFileBytes));
            return false;
        }
        JsonPullReader r(m_text, m_limits.json);
        // A first token other than an opening brace is either a JSON syntax error, told with its
        // line and column, or valid JSON of the wrong kind.
        if (r.next() != JsonToken::BeginObject) {
            if (!r.failed()) {
                errors.add(QStringLiteral("$"), QStringLiteral("el documento debe ser un objeto JSON ({...})"));
                return false;
            }
            return syntaxError(r, errors);
        }
        while (r.next() == JsonToken::Key) {
            const QString name = r.string();
            const QString path = QStringLiteral("$") + jsonPathStep(name);
            r.next();
            // The offset is where reader() later starts, so each part can be read again without
            // parsing the rest of the document.
            const qsizetype offset = r.offset();
            // skipValue also validates the whole value; on failure the loop breaks and the error
            // is reported below as a syntax error.
            if (!r.skipValue())
                break;
            // Members that start with "_" are comments: they are validated, then ignored.
            if (name.startsWith(u'_'))
                continue;
            int found = -1;
            // Part names match without regard to case, so "ddjj" finds DDJJ, while the path keeps
            // the spelling as written.
            for (int i = 0; i < kPartCount; ++i)
                if (name.compare(QLatin1String(kParts[i].name), Qt::CaseInsensitive) == 0)
                    found = i;
            // Unknown members are errors, but scanning goes on, so one run lists all of them.
            if (found < 0) {
                errors.add(path, QStringLiteral("miembro desconocido; el documento tiene %1 (y comentarios que "
                                                "empiezan con \"_\")")
                                     .arg(memberList()));
                continue;
            }
            // A repeated part keeps its first occurrence; each later one is an error.
            if (m_offsets[found] >= 0) {
                errors.add(path, QStringLiteral("\"%1\" está repetido").arg(partName(Part(found))));
                continue;
            }
            m_offsets[found] = offset;
            m_names[found] = name;
        }
        // Steps past the closing brace so that any failure the reader finds after it is reported.
        if (r.token() == JsonToken::EndObject)
            r.next();
        if (r.failed())
            return syntaxError(r, errors);
        return true;
    }

    // An absent part has offset -1.
    bool has(Part p) const { return m_offsets[int(p)] >= 0; }
    // A reader positioned on the first token of the part's value.
    JsonPullReader reader(Part p) const
    {
        // Each call starts a fresh reader, so check and store can read the same part twice.
        JsonPullReader r(m_text, m_limits.json, m_offsets[int(p)]);
        r.next();
        return r;
    }
    QString path(Part p) const { return QStringLiteral("$") + jsonPathStep(m_names[int(p)]); }

private:
    bool syntaxError(const JsonPullReader &r, Problems &errors) const
    {
        int line = 0, column = 0;
        JsonPullReader::position(m_text, r.errorOffset(), &line, &column);
        errors.add(r.errorPath(), QStringLiteral("JSON no válido en la línea %1, columna %2: %3")
                                      .arg(line)
                                      .arg(column)
                                      .arg(r.errorMessage()));
        return false;
    }

    QByteArrayView m_text;
    ReturnExchangeLimits m_limits;
    qsizetype m_offsets[kPartCount] = {-1, -1, -1, -1, -1, -1, -1};
    // The part names as written, for paths such as $.ddjj.
    QString m_names[kPartCount];
};

// Reads the row object the reader stands on (BeginObject) into `row`: its
// columns among the first `columns` of the table, each converted. Problems go
// to `errors` when given.
void readRow(JsonPullReader &r, const TableDef &t, size_t columns, const QString &path, ReadRow *row, Problems *errors)
{
    // The row is reused across list elements, so every vector is reset to this table's size and
    // defaults first.
    row->values.resize(t.columns.size());
    row->written.assign(t.columns.size(), QString());
    row->refused.assign(t.columns.size(), false);
    row->ok = true;
    for (size_t i = 0; i < t.columns.size(); ++i)
        row->values[i] = t.columns[i].defaultValue;
    // The member's path is made only for a problem: most rows have none.
    QString name;
    // Marks the row failed and, when errors are gathered, adds the problem at the current member's
    // path.
    const auto problem = [&](const QString &message) {
        row->ok = false;
        if (errors)
            errors->add(path + jsonPathStep(name), message);
    };
    while (r.next() == JsonToken::Key) {
        name = r.string();
        r.next();
        // Underscore members are comments inside a row too.
        if (name.startsWith(u'_')) {
            r.skipValue();
            continue;
        }
        const int i = t.indexOf(name);
        // When the column limit is below the table's size, as for "key", a column past it gets a
        // hint that it belongs in DDJJ instead of the unknown-column message.
        if (i < 0 || size_t(i) >= columns) {
            problem(columns < t.columns.size()
                        ? QStringLiteral("no es una columna de la clave (las demás columnas del registro van en "
                                         "\"DDJJ\")")
                        : QStringLiteral("columna desconocida de %1").arg(t.name));
            r.skipValue();
            continue;
        }
        const ColumnDef &c = t.columns[size_t(i)];
        // A repeated column keeps its first value; the duplicate is reported and skipped.
        if (row->given(size_t(i))) {
            problem(QStringLiteral("la columna %1 está repetida").arg(c.name));
            r.skipValue();
            continue;
        }
        row->written[size_t(i)] = name;
        // Objects and arrays fit no column. The default stays, and the column is marked refused so
        // that checkRow does not report it a second time.
        if (r.token() == JsonToken::BeginObject || r.token() == JsonToken::BeginArray) {
            row->refused[size_t(i)] = true;
            problem(QStringLiteral("se esperaba ") + typeName(c, isTimeOfDay(t, c)));
            r.skipValue();
            continue;
        }
        QVariant v;
        // A scalar needs no skip: the next call to r.next moves past it.
        const QString why = toColumnValue(c, isTimeOfDay(t, c), r, &v);
        if (!why.isEmpty()) {
            row->refused[size_t(i)] = true;
            problem(why);
            continue;
        }
        row->values[size_t(i)] = v;
    }
}

// The checks of the schema on a whole row: required columns, the empty text
// of columns that refuse it, Null in key columns.
void checkRow(const TableDef &t, size_t columns, const QString &path, ReadRow &row, Problems &errors)
{
    // Only the first `columns` columns are checked, the same ones readRow accepted.
    for (size_t i = 0; i < columns; ++i) {
        const ColumnDef &c = t.columns[i];
        const QVariant &v = row.values[i];
        const auto at = [&] { return path + jsonPathStep(row.nameAt(t, i)); };
        if (!row.given(i)) {
            // A key column left out takes the value of "key" (whose own
            // faults are reported there, once).
            if (i < size_t(kKeyColumns))
                continue;
            // A required column that is left out is reported at the row's path, since there is no
            // member to point at.
            if (isRequired(t, c)) {
                errors.add(path, QStringLiteral("falta la columna %1, que es obligatoria").arg(c.name));
                row.ok = false;
            } else if (c.isText() && !c.zeroLengthAllowed && v.typeId() == QMetaType::QString
                       && v.toString().isEmpty()) {
                // Reached when the column's default is the empty string and the column refuses it,
                // so leaving the column out would store that text.
                errors.add(path, QStringLiteral("falta la columna %1: su valor por omisión es el texto vacío, que la "
                                                "columna no admite")
                                     .arg(c.name));
                row.ok = false;
            }
            continue;
        }
        if (row.refused[i])
            continue;  // said already
        // Key columns are left out of this check because applyKey has already given them the key's
        // values.
        if (v.isNull() && c.inPrimaryKey && i >= size_t(kKeyColumns)) {
            errors.add(at(), QStringLiteral("es parte de la clave de la fila: no admite null"));
            row.ok = false;
        } else if (c.isText() && !c.zeroLengthAllowed && !v.isNull() && v.toString().isEmpty()) {
            // Null is still allowed here; only a given empty string is refused.
            errors.add(at(), QStringLiteral("la columna %1 no admite un texto vacío (null sí)").arg(c.name));
            row.ok = false;
        }
    }
}

// Values as a statement binds them.
Params paramsOf(const ReadRow &row)
{
    // Values go out in schema order, the order in which insertSql names the columns.
    Params p;
    p.reserve(qsizetype(row.values.size()));
    for (const QVariant &v : row.values)
        p << v;
    return p;
}

QString insertSql(const TableDef &t)
{
    // Every column is named, so a stored row carries each default the document left out, as in
    // insert into "DDJJ" ("CUIT", ...) values (?, ...).
    QStringList names, marks;
    for (const ColumnDef &c : t.columns) {
        names << u'"' + c.name + u'"';
        marks << QStringLiteral("?");
    }
    return QStringLiteral("insert into \"%1\" (%2) values (%3)")
        .arg(t.name, names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
}

// Cancellation while storing.
struct Cancelled {};

// ---------------------------------------------------------------- the check and the storing

class ImportRun {
public:
    // options is held by reference and must outlive the run, and so must the text, since store
    // reads the document again.
    ImportRun(Database &own, Database *reference, const ReturnExchangeLimits &limits, QByteArrayView text,
              const ReturnImportOptions &options)
        : m_own(own), m_reference(reference), m_limits(limits), m_doc(text, limits), m_options(options),
          m_errors(limits.maxListed), m_warnings(limits.maxListed)
    {
    }

    ReturnImportResult check()
    {
        ReturnImportResult result;
        // A document that cannot be scanned, or that names another format, gets no part checks; a
        // missing format is reported and the checks still run.
        if (m_doc.scan(m_errors) && checkFormat()) {
            // The key comes first because every later check uses m_key and m_keyOk; subjects come
            // before linkages and operations, which look codes up in m_subjects.
            checkKey();
            checkDeclaration();
            checkSubjects();
            checkLinkages();
            checkQuestionnaire();
            checkOperations();
        }
        result.keyRead = m_keyOk;
        result.key = m_key;
        result.parts = m_parts;
        if (m_options.strict) {
            // The field rules refuse, as the editors do: each warning is an error.
            for (const ReturnProblem &w : m_warnings.list())
                m_errors.add(w.path, w.message);
            // Warnings past the listed ones are only counted. For example, with 100 listed of 150
            // warnings, 100 are added and 50 counted, and the error list's own limit still
            // applies.
            m_errors.addUnlisted(m_warnings.count() - qint64(m_warnings.list().size()));
            // The warnings end empty, so a strict result shows them all as errors.
            m_warnings = Problems(m_limits.maxListed);
        }
        result.errors = std::move(m_errors.list());
        result.errorCount = m_errors.count();
        result.warnings = std::move(m_warnings.list());
        result.warningCount = m_warnings.count();
        // Any error, listed or not, refuses the document; warnings alone never do.
        result.outcome =
            result.errorCount > 0 ? ReturnImportResult::Outcome::Refused : ReturnImportResult::Outcome::Imported;
        return result;
    }

    // Stores a document that passed the check, inside the caller's transaction.
    void store()
    {
        // m_storing makes forEachRow read rows without checks or reports.
        m_storing = true;
        m_stored = 0;
        // The total counts the DDJJ row plus the list rows that check counted, for progress
        // reports.
        m_total = 1 + m_parts.subjects + m_parts.linkages + m_parts.questionnaires + m_parts.operations;
        // DDJJ goes first, then the subjects, before the rows that hang from them.
        storeRows(Part::Declaration);
        storeRows(Part::Subjects);
        storeRows(Part::Linkages);
        storeRows(Part::Questionnaire);
        storeRows(Part::Operations);
    }

private:
    bool checkFormat()
    {
        if (!m_doc.has(Part::Format)) {
            m_errors.add(QStringLiteral("$"),
                         QStringLiteral("falta \"format\": \"%1\" (el formato del documento)").arg(kReturnFormat));
            // A missing format is an error but lets the part checks run.
            return true;
        }
        const JsonPullReader r = m_doc.reader(Part::Format);
        // The message quotes at most 64 characters of a wrong format string.
        if (r.token() != JsonToken::String || r.string() != kReturnFormat) {
            m_errors.add(m_doc.path(Part::Format),
                         QStringLiteral("el formato es %1; esta versión lee \"%2\"")
                             .arg(r.token() == JsonToken::String ? jsonQuoted(r.string().left(64))
                                                                 : QStringLiteral("otro valor"),
                                  kReturnFormat));
            return false;
        }
        return true;
    }

    void checkKey()
    {
        if (!m_doc.has(Part::Key)) {
            m_errors.add(QStringLiteral("$"),
                         QStringLiteral("falta \"key\", la clave de la declaración (CUIT, PERIODO, MES, SECUENCIA, "
                                        "DJ, TIPO_DJ, IRREGULAR)"));
            return;
        }
        const TableDef &t = tableOf(Part::Key);
        const QString path = m_doc.path(Part::Key);
        JsonPullReader r = m_doc.reader(Part::Key);
        if (r.token() != JsonToken::BeginObject) {
            m_errors.add(path, QStringLiteral("se esperaba un objeto con las siete columnas de la clave"));
            return;
        }
        ReadRow row;
        // Only the seven key columns are accepted; any other column gets readRow's hint to put it
        // in DDJJ.
        readRow(r, t, kKeyColumns, path, &row, &m_errors);
        bool ok = row.ok;
        for (size_t i = 0; i < size_t(kKeyColumns); ++i) {
            const QString at = path + jsonPathStep(row.nameAt(t, i));
            if (!row.given(i)) {
                m_errors.add(path, QStringLiteral("falta la columna %1 de la clave").arg(t.columns[i].name));
                ok = false;
            } else if (row.values[i].isNull() && row.ok) {
                m_errors.add(at, QStringLiteral("es parte de la clave: no admite null"));
                ok = false;
            }
        }
        // A missing or null column leaves m_key at its default and m_keyOk false; the range checks
        // below need all seven values.
        if (!ok)
            return;
        // From here every refusal is reported, not only the first, and m_key keeps the values even
        // when they are refused.
        DeclarationKey k;
        k.cuit = row.values[0].toString();
        k.periodo = row.values[1].toInt();
        k.mes = row.values[2].toInt();
        k.secuencia = qint16(row.values[3].toInt());
        k.dj = qint16(row.values[4].toInt());
        k.tipoDj = qint16(row.values[5].toInt());
        k.irregular = qint16(row.values[6].toInt());
        const auto refuse = [&](int column, const QString &message) {
            m_errors.add(path + jsonPathStep(row.nameAt(t, size_t(column))), message);
            ok = false;
        };
        // When the order names a CUIT, the document must carry the same one.
        if (k.cuit.isEmpty())
            refuse(0, QStringLiteral("falta el CUIT del contribuyente"));
        else if (!m_options.cuit.isEmpty() && k.cuit != m_options.cuit)
            refuse(0, QStringLiteral("la declaración es del CUIT %1 y la orden es para el CUIT %2")
                          .arg(jsonQuoted(k.cuit), jsonQuoted(m_options.cuit)));
        // Example: PERIODO 2051 or MES 13 is refused here, and a refused key makes applyKey leave
        // the rows' key columns as they were read.
        if (k.periodo < 1998 || k.periodo > 2050)
            refuse(1, QStringLiteral("El año fiscal es inválido (1998 a 2050)"));
        if (k.mes < 1 || k.mes > 12)
            refuse(2, QStringLiteral("el mes va de 1 a 12"));
        if (k.secuencia < 0 || k.secuencia > 9)
            refuse(3, QStringLiteral("la secuencia va de 0 (Original) a 9 (Rectificativa 9)"));
        if (k.dj < 1 || k.dj > 3)
            refuse(4, QStringLiteral("el tipo de declaración jurada es 1, 2 o 3"));
        if (k.tipoDj != kTipoDjMensual)
            refuse(5, QStringLiteral("TIPO_DJ es siempre 1 (MENSUAL)"));
        if (k.irregular != 0 && k.irregular != 1)
            refuse(6, QStringLiteral("IRREGULAR es 1 (período irregular) o 0"));
        m_key = k;
        m_keyOk = ok;
    }

    // Key columns a row repeats must be the document's key; those it leaves
    // out take the key's values.
    void applyKey(const TableDef &t, const QString &path, ReadRow &row, Problems *errors)
    {
        // With no valid key, nothing is compared or replaced.
        for (size_t i = 0; i < size_t(kKeyColumns); ++i) {
            if (!m_keyOk)
                continue;
            const QVariant k = keyValue(m_key, int(i));
            // The comparison runs only while checking; while storing, errors is null and the
            // values are only replaced.
            if (row.given(i) && errors && !sameKeyValue(row.values[i], k)) {
                errors->add(path + jsonPathStep(row.written[i]),
                            QStringLiteral("la fila es de otra declaración: %1 es %2 en \"key\"")
                                .arg(t.columns[i].name, shown(k)));
                row.ok = false;
            }
            // Every row gets the key's exact values, so a row that left its key out still stores
            // under the document's declaration.
            row.values[i] = k;
        }
    }

    void checkDeclaration()
    {
        // DDJJ is required, like key; the four lists may be left out.
        if (!m_doc.has(Part::Declaration)) {
            m_errors.add(QStringLiteral("$"), QStringLiteral("falta \"DDJJ\", la fila del registro de declaraciones"));
            return;
        }
        const TableDef &t = tableOf(Part::Declaration);
        const QString path = m_doc.path(Part::Declaration);
        JsonPullReader r = m_doc.reader(Part::Declaration);
        if (r.token() != JsonToken::BeginObject) {
            m_errors.add(path, QStringLiteral("se esperaba un objeto con las columnas del registro de declaraciones"));
            return;
        }
        ReadRow row;
        // DDJJ takes all its columns, key columns included, which then must agree with "key".
        readRow(r, t, t.columns.size(), path, &row, &m_errors);
        applyKey(t, path, row, &m_errors);
        checkRow(t, t.columns.size(), path, row, m_errors);
    }

    // Steps through the rows of a part: each element of its list read into a
    // row (problems reported while checking), then handed to `each`.
    template <class Each> void forEachRow(Part part, Each each)
    {
        // An absent list means no rows and no error.
        if (!m_doc.has(part))
            return;
        const TableDef &t = tableOf(part);
        const QString listPath = m_doc.path(part);
        JsonPullReader r = m_doc.reader(part);
        // While storing nothing is reported: in import, store runs only after a check without
        // errors.
        Problems *errors = m_storing ? nullptr : &m_errors;
        if (r.token() != JsonToken::BeginArray) {
            if (errors)
                errors->add(listPath, QStringLiteral("se esperaba una lista de filas ([{...}, ...])"));
            return;
        }
        ReadRow row;
        // index counts every element, objects or not, so paths and indexes match the positions in
        // the list.
        qsizetype index = 0;
        while (true) {
            const JsonToken token = r.next();
            // scan has already passed each value through skipValue, so Error or End ends the loop
            // without a report.
            if (token == JsonToken::EndArray || token == JsonToken::Error || token == JsonToken::End)
                break;
            const QString path = listPath + u'[' + QString::number(index) + u']';
            ++index;
            if (token != JsonToken::BeginObject) {
                if (errors)
                    errors->add(path, QStringLiteral("se esperaba un objeto (una fila de %1)").arg(t.name));
                r.skipValue();
                continue;
            }
            // The row is reused; readRow resets it.
            readRow(r, t, t.columns.size(), path, &row, errors);
            applyKey(t, path, row, errors);
            if (errors)
                checkRow(t, t.columns.size(), path, row, *errors);
            // each gets the element's position, one less than index after the increment.
            each(path, row, index - 1);
        }
    }

    void checkSubjects()
    {
        const TableDef &t = tableOf(Part::Subjects);
        // The column positions are looked up once for the whole list.
        const int code = t.indexOf(QStringLiteral("CODSOCIEDAD"));
        const int cuitExt = t.indexOf(QStringLiteral("cuitExt"));
        std::optional<ForeignSubjects> rules;
        // The country-CUIT rules need a valid key; without one that check is skipped.
        if (m_keyOk)
            rules.emplace(m_own, m_reference, m_key);
        forEachRow(Part::Subjects, [&](const QString &path, const ReadRow &row, qsizetype index) {
            ++m_parts.subjects;
            const QVariant &c = row.values[size_t(code)];
            // Codes are recorded even for rows with other problems, so duplicates are still found.
            if (row.usable(size_t(code)) && !c.isNull())
                m_subjects.push_back({c.toInt(), qint32(std::min<qsizetype>(index, INT32_MAX))});
            if (!row.ok || !rules)
                return;
            // The country CUIT, as the subjects editor checks it.
            const QString at = path + jsonPathStep(row.nameAt(t, size_t(cuitExt)));
            const QVariant &v = row.values[size_t(cuitExt)];
            if (v.isNull()) {
                m_warnings.add(at, QStringLiteral("Debe ingresar el número de C.U.I.T."));
                return;
            }
            const double d = v.toDouble();
            // The value must be a whole number from 0 to 99999999999, at most 11 digits; 20.5 or
            // -1 gives the invalid-CUIT warning.
            const bool whole = d >= 0 && d <= 99999999999.0 && std::floor(d) == d;
            if (!whole || !rules->cuitPaisValido(cuitExtText(d)))
                m_warnings.add(at, QStringLiteral("El número de C.U.I.T. ingresado no es válido"));
        });
        // A subject is one number of the return.
        std::stable_sort(m_subjects.begin(), m_subjects.end(),
                         [](const auto &a, const auto &b) { return a.first < b.first; });
        // stable_sort keeps document order among equal codes, so each repeat points to the one
        // before it. Codes 5 at [0], [3] and [7] give errors at [3] and [7] pointing to [0] and
        // [3]. The sorted list then serves hasSubject.
        const QString listPath = m_doc.path(Part::Subjects);
        for (size_t i = 1; i < m_subjects.size(); ++i)
            if (m_subjects[i].first == m_subjects[i - 1].first)
                m_errors.add(listPath + u'[' + QString::number(m_subjects[i].second) + u']',
                             QStringLiteral("el sujeto CODSOCIEDAD %1 ya está en %2[%3]")
                                 .arg(m_subjects[i].first)
                                 .arg(listPath)
                                 .arg(m_subjects[i - 1].second));
    }

    bool hasSubject(qint32 code) const
    {
        // Compares codes only; the index in the probe pair plays no part.
        return std::binary_search(m_subjects.begin(), m_subjects.end(), std::pair<qint32, qint32>(code, 0),
                                  [](const auto &a, const auto &b) { return a.first < b.first; });
    }

    // COD_sociedad of a row of a part that hangs from a subject: the subject
    // must be in the document.
    std::optional<qint32> checkSubjectOf(const TableDef &t, const QString &path, const ReadRow &row)
    {
        const int i = t.indexOf(QStringLiteral("COD_sociedad"));
        const QVariant &v = row.values[size_t(i)];
        // A null or refused code gives nothing to check further.
        if (v.isNull() || row.refused[size_t(i)])
            return std::nullopt;
        const qint32 code = v.toInt();
        // A row with other problems returns its code without the presence check, so it gets no
        // further error.
        if (!row.ok)
            return code;
        if (!hasSubject(code))
            m_errors.add(path + jsonPathStep(row.nameAt(t, size_t(i))),
                         QStringLiteral("el sujeto %1 no está en SOCIEDADES_EXTRANJERAS").arg(code));
        return code;
    }

    void checkLinkages()
    {
        const TableDef &t = tableOf(Part::Linkages);
        std::vector<qint32> first(65536, -1);  // COD_sociedad is a 16-bit column
        forEachRow(Part::Linkages, [&](const QString &path, const ReadRow &row, qsizetype index) {
            ++m_parts.linkages;
            const std::optional<qint32> code = checkSubjectOf(t, path, row);
            // Codes outside 16 bits are left out of the table, whose slot is code + 32768, so -5
            // sits at 32763.
            if (!code || *code < -32768 || *code > 32767)
                return;
            qint32 &seen = first[size_t(*code + 32768)];
            // A second linkage of a subject is an error that points to the first; only the first
            // index is kept.
            if (seen >= 0)
                m_errors.add(path, QStringLiteral("el sujeto %1 ya tiene su forma de vinculación en %2[%3]; un "
                                                  "sujeto tiene una sola")
                                       .arg(*code)
                                       .arg(m_doc.path(Part::Linkages))
                                       .arg(seen));
            else
                seen = qint32(std::min<qsizetype>(index, INT32_MAX));
        });
    }

    void checkQuestionnaire()
    {
        forEachRow(Part::Questionnaire, [&](const QString &path, const ReadRow &, qsizetype index) {
            ++m_parts.questionnaires;
            // Every element after the first is refused, and each is still read and checked.
            if (index > 0)
                m_errors.add(path, QStringLiteral("una declaración tiene un solo cuestionario"));
        });
    }

    void checkOperations()
    {
        const TableDef &t = tableOf(Part::Operations);
        // The positions of the columns the checks below read.
        const int id = t.indexOf(QStringLiteral("ID"));
        const int type = t.indexOf(QStringLiteral("COD_OPERACION"));
        const int permiso = t.indexOf(QStringLiteral("Permiso_Despacho"));
        const int fecha = t.indexOf(QStringLiteral("Fecha"));
        const int fechaAporte = t.indexOf(QStringLiteral("Fecha_Aporte"));
        const int cuitAce = t.indexOf(QStringLiteral("Cuit_ACE"));
        struct OperationKey {
            qint32 subject;
            qint32 id;
            qint32 index;  // of the row in the list
        };
        std::vector<OperationKey> keys;
        forEachRow(Part::Operations, [&](const QString &path, const ReadRow &row, qsizetype index) {
            ++m_parts.operations;
            const std::optional<qint32> code = checkSubjectOf(t, path, row);
            const QVariant &idValue = row.values[size_t(id)];
            // Operations are keyed by subject and ID; rows with other problems still join the
            // duplicate search.
            if (code && !idValue.isNull() && !row.refused[size_t(id)])
                keys.push_back({*code, idValue.toInt(), qint32(std::min<qsizetype>(index, INT32_MAX))});
            // The field rules run only for rows that passed and with a valid key, and they add
            // warnings, which strict mode turns into errors.
            if (!row.ok || !m_keyOk)
                return;
            const auto at = [&](int column) { return path + jsonPathStep(row.nameAt(t, size_t(column))); };
            const auto dateAt = [&](int column) -> std::optional<QDate> {
                const QVariant &v = row.values[size_t(column)];
                if (v.isNull())
                    return std::nullopt;
                // A date with a time contributes only its day.
                return v.typeId() == QMetaType::QDateTime ? v.toDateTime().date() : v.toDate();
            };
            // A null COD_OPERACION counts as 0, which takes the general operation-date rules.
            const int codOperacion = row.values[size_t(type)].isNull() ? 0 : row.values[size_t(type)].toInt();
            const std::optional<QDate> day = dateAt(fecha);
            for (const auto &[column, message] : operationDateRefusals(m_key, codOperacion, day, dateAt(fechaAporte)))
                m_warnings.add(at(t.indexOf(column)), message);
            // Kinds 1 and 2 also carry a customs document, checked against the operation date, or
            // against an invalid QDate when there is no date.
            if (codOperacion == 1 || codOperacion == 2) {
                const QVariant &n = row.values[size_t(permiso)];
                const FieldVerdict v = ValidarDocumentoAduanero(m_own, n.isNull() ? QString() : n.toString(),
                                                                codOperacion, day.value_or(QDate()));
                if (!v)
                    m_warnings.add(at(permiso), v.message.simplified());
            }
            // The contribution's CUIT: the editor asks for it in the imports of
            // returns of kind 3 and writes a blank elsewhere.
            const QVariant &ace = row.values[size_t(cuitAce)];
            // Blanks around the CUIT are ignored, so a blank-only CUIT counts as none.
            const QString aceText = ace.isNull() ? QString() : ace.toString().trimmed();
            if ((m_key.dj == 3 && codOperacion == 1) || !aceText.isEmpty()) {
                if (aceText.size() != 11)
                    m_warnings.add(at(cuitAce), QStringLiteral("Debe ingresar un CUIT de 11 posiciones sin guiones."));
                else if (!ValidarCUIT(aceText))
                    m_warnings.add(at(cuitAce), QStringLiteral("Debe ingresar un CUIT de la ACE/QVR válido."));
            }
        });
        const auto sameRow = [](const OperationKey &a, const OperationKey &b) {
            return a.subject == b.subject && a.id == b.id;
        };
        // Sorting stably on (subject, ID) puts repeats next to each other in document order, as
        // for the subjects.
        std::stable_sort(keys.begin(), keys.end(), [](const OperationKey &a, const OperationKey &b) {
            return std::pair(a.subject, a.id) < std::pair(b.subject, b.id);
        });
        const QString listPath = m_doc.path(Part::Operations);
        for (size_t i = 1; i < keys.size(); ++i)
            if (sameRow(keys[i], keys[i - 1]))
                m_errors.add(listPath + u'[' + QString::number(keys[i].index) + u']',
                             QStringLiteral("la operación ID %1 del sujeto %2 ya está en %3[%4]")
                                 .arg(keys[i].id)
                                 .arg(keys[i].subject)
                                 .arg(listPath)
                                 .arg(keys[i - 1].index));
    }

    void storeRows(Part part)
    {
        const TableDef &t = tableOf(part);
        // The statement is prepared once per table and bound for each row.
        Statement insert = m_own.prepare(insertSql(t));
        if (part == Part::Declaration) {
            JsonPullReader r = m_doc.reader(Part::Declaration);
            ReadRow row;
            // Reread without checks or reports, since check has already passed this row.
            readRow(r, t, t.columns.size(), QString(), &row, nullptr);
            applyKey(t, QString(), row, nullptr);
            insert.execute(paramsOf(row));
            ++m_stored;
            return;
        }
        forEachRow(part, [&](const QString &, const ReadRow &row, qsizetype index) {
            // Every 256th row, at indexes 255, 511 and so on, asks whether to cancel and reports
            // progress before it is stored.
            if (index % 256 == 255) {
                if (m_options.cancelled && m_options.cancelled())
                    throw Cancelled{};
                // The progress count is the number of rows stored before this one.
                if (m_options.progress)
                    m_options.progress(m_stored, m_total);
            }
            insert.execute(paramsOf(row));
            ++m_stored;
        });
    }

    Database &m_own;
    Database *m_reference;
    ReturnExchangeLimits m_limits;
    DocumentReader m_doc;
    const ReturnImportOptions &m_options;
    Problems m_errors;
    Problems m_warnings;
    // m_keyOk tells whether m_key passed every key check; the checks that need the key test it
    // first.
    bool m_keyOk = false;
    bool m_storing = false;
    qint64 m_stored = 0;  // rows stored so far
    qint64 m_total = 0;   // rows of the document
    DeclarationKey m_key;
    ReturnParts m_parts;
    std::vector<std::pair<qint32, qint32>> m_subjects;  // CODSOCIEDAD and the row's index, sorted
};

// ---------------------------------------------------------------- the canonical text

class CanonicalWriter {
public:
    // The Problems list collects the texts the import would refuse, capped like the import's
    // lists.
    explicit CanonicalWriter(int maxListed) : m_refused(maxListed) {}

    void raw(const QString &s) { m_out += s.toUtf8(); }
    void raw(const char *s) { m_out += s; }
    QByteArray take() { return std::move(m_out); }
    Problems &refused() { return m_refused; }

    // One member "name": value of a column, from the cursor. `row` is the
    // path of the row's object, for a text the import would refuse.
    void member(const QString &indent, const TableDef &t, const ColumnDef &c, const Cursor &cur, int i, bool last,
                const std::function<QString()> &row)
    {
        // Writes the indent, then "name": value, then a comma unless this is the last member.
        raw(indent);
        raw(jsonQuoted(c.name));
        raw(": ");
        if (cur.isNull(i)) {
            raw("null");
        } else {
            switch (c.type) {
            case ColumnType::Boolean:
                // A boolean the cursor cannot give is written as false.
                raw(cur.boolean(i).value_or(false) ? "true" : "false");
                break;
            case ColumnType::Int16:
            case ColumnType::Int32:
                raw(QString::number(cur.int64(i)));
                break;
            case ColumnType::Currency:
                // Amounts are written as strings with four decimals, such as "1234.5600", which
                // parseAmount reads back.
                raw(u'"' + cur.money(i).value_or(Money()).toString(4) + u'"');
                break;
            case ColumnType::Double: {
                // A double goes out through Decimal; one that Decimal cannot represent stops the
                // export with a DbError.
                const std::optional<Decimal> d = Decimal::fromDouble(cur.real(i));
                if (!d)
                    throw DbError(DbErr::TypeMismatch,
                                  QStringLiteral("%1.%2 holds a number the format cannot write").arg(t.name, c.name));
                raw(d->toString());
                break;
            }
            case ColumnType::DateTime: {
                const QTime time = cur.time(i).value_or(QTime(0, 0));
                // A time-of-day column writes only "HH:mm:ss". Other dates write "YYYY-MM-DD" and
                // add " HH:mm:ss" only when the time is not midnight, the forms that parseDateTime
                // reads.
                if (isTimeOfDay(t, c)) {
                    raw(u'"' + time.toString(QStringLiteral("HH:mm:ss")) + u'"');
                } else {
                    const QDate day = cur.date(i).value_or(QDate());
                    raw(u'"' + dateText(day)
                        + (time == QTime(0, 0) ? QString() : u' ' + time.toString(QStringLiteral("HH:mm:ss"))) + u'"');
                }
                break;
            }
            case ColumnType::Text: {
                const QString text = cur.text(i);
                // A text the import would refuse is still written, and its row path and column are
                // noted; the path is built only in that case.
                if (const QString why = textCharactersRefusal(text); !why.isEmpty())
                    m_refused.add(row() + jsonPathStep(c.name), why);
                raw(jsonQuoted(text));
                break;
            }
            }
        }
        raw(last ? "\n" : ",\n");
    }

private:
    QByteArray m_out;
    Problems m_refused;
};

QString orderBy(const TableDef &t)
{
    QStringList cols;
    // Ordering by the primary key makes the same rows export in the same order every time.
    for (const QString &k : t.primaryKey)
        cols << u'"' + k + u'"';
    return cols.join(QStringLiteral(", "));
}

Cursor rowsOf(Database &own, const TableDef &t, const DeclarationKey &key)
{
    QStringList cols;
    // All columns come in schema order, so cursor position i is column i of the table.
    for (const ColumnDef &c : t.columns)
        cols << u'"' + c.name + u'"';
    // DeclarationCriteria gives the condition and values that select this key's rows.
    const Criteria crit = DeclarationCriteria(key);
    return own.cursor(QStringLiteral("select %1 from \"%2\" where %3 order by %4")
                          .arg(cols.join(QStringLiteral(", ")), t.name, crit.text, orderBy(t)),
                      crit.values);
}

}  // namespace

// ---------------------------------------------------------------- public

std::vector<std::pair<QString, QString>> operationDateRefusals(const DeclarationKey &key, int codOperacion,
                                                               const std::optional<QDate> &fecha,
                                                               const std::optional<QDate> &fechaAporte)
{
    std::vector<std::pair<QString, QString>> out;
    // Dates outside 2009-01-01 to 2050-12-31 are out of limits, for both Fecha and Fecha_Aporte.
    const QDate minimum(2009, 1, 1), maximum(2050, 12, 31);
    const QString outOfLimits = QStringLiteral("La fecha debe estar comprendida entre el ") + limites::kFechaMin
                                + QStringLiteral(" y el ") + limites::kFechaMax + u'.';
    const QString fechaCol = QStringLiteral("Fecha");
    const QString aporteCol = QStringLiteral("Fecha_Aporte");
    // At most one Fecha message comes out: missing, then out of limits, then the rule for its
    // kind.
    if (!fecha) {
        out.push_back({fechaCol, codOperacion == 1   ? QStringLiteral("Debe ingresar la fecha de Oficialización.")
                                 : codOperacion == 2 ? QStringLiteral("Debe ingresar la fecha de cumplido.")
                                                     : QStringLiteral("Debe ingresar la fecha de operación.")});
    } else if (*fecha < minimum || *fecha > maximum) {
        out.push_back({fechaCol, outOfLimits});
    } else if (codOperacion == 1 && fecha->year() > key.periodo) {
        out.push_back(
            {fechaCol, QStringLiteral("La fecha de Oficialización no puede ser mayor que el año de la DDJJ.")});
    } else if (codOperacion == 2 && fecha->year() > key.periodo) {
        out.push_back({fechaCol, QStringLiteral("La fecha de cumplido no puede ser mayor que el año de la DDJJ.")});
    } else if (codOperacion != 1 && codOperacion != 2) {
        // Other kinds may not go past the last day of the declaration's month. For PERIODO 2023
        // and MES 2 that day is 2023-02-28, so 2023-03-01 is refused. An invalid month skips the
        // check.
        const QDate firstOfMonth(key.periodo, key.mes, 1);
        if (firstOfMonth.isValid() && *fecha > firstOfMonth.addMonths(1).addDays(-1))
            out.push_back({fechaCol, QStringLiteral("La fecha de operación debe corresponder al mes de la DJ.")});
    }
    // Fecha_Aporte is checked against the limits when given, and it is required only for kind 1 in
    // a DJ 3 return.
    if (fechaAporte && (*fechaAporte < minimum || *fechaAporte > maximum))
        out.push_back({aporteCol, outOfLimits});
    else if (!fechaAporte && key.dj == 3 && codOperacion == 1)
        out.push_back({aporteCol, QStringLiteral("Debe ingresar el Valor del Aporte.")});
    return out;
}

std::optional<ExportedReturn> exportReturn(Database &own, const DeclarationKey &key)
{
    const TableDef &ddjj = dataTable(QStringLiteral("DDJJ"));
    ExportedReturn out;
    // The default limits serve only to cap the list of refused texts.
    CanonicalWriter w(ReturnExchangeLimits().maxListed);
    {
        // The DDJJ row is read in its own scope, so its cursor is gone before the list queries
        // run.
        Cursor head = rowsOf(own, ddjj, key);
        // No DDJJ row means no such declaration, and so no document.
        if (!head.next())
            return std::nullopt;
        w.raw("{\n  \"format\": ");
        w.raw(jsonQuoted(kReturnFormat));
        w.raw(",\n  \"key\": {\n");
        const auto keyPath = [] { return QStringLiteral("$.key"); };
        // The first seven columns go under "key" and the rest under "DDJJ", the split the import
        // reads.
        for (int i = 0; i < kKeyColumns; ++i)
            w.member(QStringLiteral("    "), ddjj, ddjj.columns[size_t(i)], head, i, i == kKeyColumns - 1, keyPath);
        w.raw("  },\n  \"DDJJ\": {\n");
        const auto headPath = [] { return QStringLiteral("$.DDJJ"); };
        for (size_t i = kKeyColumns; i < ddjj.columns.size(); ++i)
            w.member(QStringLiteral("    "), ddjj, ddjj.columns[i], head, int(i), i + 1 == ddjj.columns.size(),
                     headPath);
        w.raw("  }");
    }
    for (Part part : {Part::Subjects, Part::Linkages, Part::Questionnaire, Part::Operations}) {
        const TableDef &t = tableOf(part);
        w.raw(",\n  ");
        w.raw(jsonQuoted(partName(part)));
        w.raw(": [");
        Cursor rows = rowsOf(own, t, key);
        qint64 n = 0;
        // Built only when a text is refused, it reads n at that moment, which is the index of the
        // row being written.
        const auto rowPath = [&] { return QStringLiteral("$.") + partName(part) + u'[' + QString::number(n) + u']'; };
        while (rows.next()) {
            w.raw(n == 0 ? "\n    {\n" : ",\n    {\n");
            // List rows leave out the key columns; the import fills them in from "key".
            for (size_t i = kKeyColumns; i < t.columns.size(); ++i)
                w.member(QStringLiteral("      "), t, t.columns[i], rows, int(i), i + 1 == t.columns.size(), rowPath);
            w.raw("    }");
            ++n;
        }
        // An empty list is written as [].
        w.raw(n == 0 ? "]" : "\n  ]");
        switch (part) {
        case Part::Subjects:
            out.parts.subjects = n;
            break;
        case Part::Linkages:
            out.parts.linkages = n;
            break;
        case Part::Questionnaire:
            out.parts.questionnaires = n;
            break;
        default:
            out.parts.operations = n;
            break;
        }
    }
    w.raw("\n}\n");
    out.text = w.take();
    out.refusedTexts = std::move(w.refused().list());
    // refusedTexts lists at most maxListed entries, while refusedTextCount counts all of them.
    out.refusedTextCount = w.refused().count();
    return out;
}

bool returnHasRows(Database &own, const DeclarationKey &key)
{
    const Criteria c = DeclarationCriteria(key);
    // Stops at the first table that has a row for the key; each query asks for one row at most.
    for (const QString &table : dataTableNames())
        if (!own.query(QStringLiteral("select 1 from \"%1\" where %2 limit 1").arg(table, c.text), c.values).empty())
            return true;
    return false;
}

ReturnImporter::ReturnImporter(Database &own, Database *reference, ReturnExchangeLimits limits)
    : m_own(own), m_reference(reference), m_limits(limits)
{
}

ReturnImportResult ReturnImporter::check(QByteArrayView text, const ReturnImportOptions &options)
{
    // Only checks; nothing is written.
    ImportRun run(m_own, m_reference, m_limits, text, options);
    return run.check();
}

ReturnImportResult ReturnImporter::import(QByteArrayView text, const ReturnImportOptions &options)
{
    ImportRun run(m_own, m_reference, m_limits, text, options);
    ReturnImportResult result = run.check();
    // A refused document returns with its problems and nothing written.
    if (result.outcome != ReturnImportResult::Outcome::Imported)
        return result;
    const bool exists = returnHasRows(m_own, result.key);
    // When rows already exist and replace is not set, the result is Exists, still with nothing
    // written.
    if (exists && !options.replace) {
        result.outcome = ReturnImportResult::Outcome::Exists;
        return result;
    }
    try {
        // The old rows are removed and the new ones stored in one transaction; commit is reached
        // only when every insert worked.
        Transaction tx(m_own);
        if (exists)
            DeclarationsTable(m_own).remove(result.key);
        // store reads the text again, so the caller's buffer must still be alive.
        run.store();
        tx.commit();
    } catch (const Cancelled &) {
        // A cancel or a database error skips the commit, and replaced stays false.
        result.outcome = ReturnImportResult::Outcome::Cancelled;
        return result;
    } catch (const DbError &e) {
        result.outcome = ReturnImportResult::Outcome::Failed;
        result.failure = QStringLiteral("error %1 de la base de datos: %2").arg(e.number()).arg(e.description());
        return result;
    }
    // replaced is set only after a commit.
    result.replaced = exists;
    return result;
}

bool readReturnFile(const QString &path, qint64 maxBytes, QByteArray *out, QString *error)
{
    QFile f;
    // The path "-" reads standard input.
    const bool stdinput = path == QLatin1String("-");
    const bool opened =
        stdinput ? f.open(stdin, QIODevice::ReadOnly) : (f.setFileName(path), f.open(QIODevice::ReadOnly));
    if (!opened) {
        *error = QStringLiteral("no se puede leer %1: %2").arg(path, f.errorString());
        return false;
    }
    const QString tooLarge = QStringLiteral("%1 tiene más de %2 bytes, el máximo que se importa")
                                 .arg(stdinput ? QStringLiteral("la entrada") : path)
                                 .arg(maxBytes);
    // A file whose size is known is refused before reading; pipes and standard input are checked
    // chunk by chunk.
    if (!f.isSequential() && f.size() > maxBytes) {
        *error = tooLarge;
        return false;
    }
    out->clear();
    while (true) {
        // Reads in 1 MiB chunks, and an empty chunk ends the input.
        const QByteArray chunk = f.read(1 << 20);
        if (chunk.isEmpty())
            break;
        // Going over the limit clears what was read, so on this failure out holds no partial
        // document.
        if (out->size() + chunk.size() > maxBytes) {
            out->clear();
            *error = tooLarge;
            return false;
        }
        out->append(chunk);
    }
    // A read error found after the loop fails the call even when some bytes were read; an empty
    // input succeeds with out empty.
    if (f.error() != QFileDevice::NoError) {
        *error = QStringLiteral("no se puede leer %1: %2").arg(path, f.errorString());
        return false;
    }
    return true;
}

}  // namespace qvrs
