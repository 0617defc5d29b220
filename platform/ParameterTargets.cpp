#include "platform/ParameterTargets.h"

#include <sqlite3.h>

namespace qvrs {

namespace {

// One lexical unit. Quoted identifiers and string literals hold their text without the quotes and
// with doubled quotes collapsed; a Param holds only its number, which is 0 when a named parameter
// could not be looked up.
struct Token {
    enum Kind { Word, Quoted, String, Number, Param, Punct } kind;
    QString text;   // identifiers without their quotes; punctuation as written
    int param = 0;  // parameter number (1-based) for Param
};

// Any non-ASCII character counts as a letter, so a name with accented letters stays one Word.
bool isIdentifierStart(QChar c)
{
    return c.isLetter() || c == u'_' || c.unicode() > 127;
}

bool isIdentifierPart(QChar c)
{
    return c.isLetterOrNumber() || c == u'_' || c == u'$' || c.unicode() > 127;
}

// Splits SQL text into tokens. Parameters are numbered as the engine numbers
// them: "?" takes one more than the greatest number so far, "?NNN" its number,
// named ones the number the engine gave them.
std::vector<Token> tokenize(const QString &sql, sqlite3_stmt *stmt)
{
    std::vector<Token> out;
    int greatest = 0;
    const qsizetype n = sql.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = sql[i];
        if (c.isSpace()) {
            ++i;
        } else if (c == u'-' && i + 1 < n && sql[i + 1] == u'-') {
            // A line comment stops before its newline; the next pass skips the newline as space.
            while (i < n && sql[i] != u'\n')
                ++i;
        } else if (c == u'/' && i + 1 < n && sql[i + 1] == u'*') {
            const qsizetype end = sql.indexOf(QLatin1String("*/"), i + 2);
            // An unclosed block comment swallows the rest of the text.
            i = end < 0 ? n : end + 2;
        } else if (c == u'\'') {
            qsizetype j = i + 1;
            QString text;
            while (j < n) {
                if (sql[j] == u'\'') {
                    // Two quotes in a row stand for one, so 'it''s' gives the text it's.
                    if (j + 1 < n && sql[j + 1] == u'\'') {
                        text += u'\'';
                        j += 2;
                        continue;
                    }
                    break;
                }
                text += sql[j++];
            }
            out.push_back({Token::String, text});
            // For an unclosed literal j equals n, so i moves past the end and the loop stops.
            i = j + 1;
        } else if (c == u'"' || c == u'[' || c == u'`') {
            // [name] closes with ] and has no doubled-quote escape; "name" and `name` close with
            // the character they open with and may double it.
            const QChar close = c == u'[' ? u']' : c;
            qsizetype j = i + 1;
            QString text;
            while (j < n) {
                if (sql[j] == close) {
                    if (close != u']' && j + 1 < n && sql[j + 1] == close) {
                        text += close;
                        j += 2;
                        continue;
                    }
                    break;
                }
                text += sql[j++];
            }
            out.push_back({Token::Quoted, text});
            i = j + 1;
        } else if (c == u'?') {
            qsizetype j = i + 1;
            while (j < n && sql[j].isDigit())
                ++j;
            // In "a = ? AND b = ?5 AND c = ?" the parameters get 1, 5 and 6.
            const int number = j > i + 1 ? sql.mid(i + 1, j - i - 1).toInt() : greatest + 1;
            greatest = std::max(greatest, number);
            out.push_back({Token::Param, QString(), number});
            i = j;
        } else if ((c == u':' || c == u'@' || c == u'$') && i + 1 < n && isIdentifierStart(sql[i + 1])) {
            qsizetype j = i + 1;
            while (j < n && isIdentifierPart(sql[j]))
                ++j;
            // The name keeps its prefix character, as sqlite3_bind_parameter_index expects;
            // without a statement the number is 0, which target() later ignores.
            const QByteArray name = sql.mid(i, j - i).toUtf8();
            const int number = stmt ? sqlite3_bind_parameter_index(stmt, name.constData()) : 0;
            greatest = std::max(greatest, number);
            out.push_back({Token::Param, QString(), number});
            i = j;
        } else if (c.isDigit() || (c == u'.' && i + 1 < n && sql[i + 1].isDigit())) {
            qsizetype j = i;
            // A number runs on through letters, digits and dots, so 12.5 and 0x1F each stay one
            // token.
            while (j < n && (sql[j].isLetterOrNumber() || sql[j] == u'.'))
                ++j;
            out.push_back({Token::Number, sql.mid(i, j - i)});
            i = j;
        } else if (isIdentifierStart(c)) {
            qsizetype j = i;
            while (j < n && isIdentifierPart(sql[j]))
                ++j;
            out.push_back({Token::Word, sql.mid(i, j - i)});
            i = j;
        } else {
            // Two-character operators stay whole so isComparison can see <=, >=, <> and !=; any
            // other character becomes a one-character Punct.
            static const char *const twoChar[] = {"<=", ">=", "<>", "!=", "==", "||", "<<", ">>"};
            QString text(c);
            if (i + 1 < n) {
                const QString pair = sql.mid(i, 2);
                for (const char *t : twoChar)
                    if (pair == QLatin1String(t))
                        text = pair;
            }
            out.push_back({Token::Punct, text});
            i += text.size();
        }
    }
    return out;
}

bool isWord(const Token &t, const char *word)
{
    return t.kind == Token::Word && t.text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
}

bool isPunct(const Token &t, const char *p)
{
    return t.kind == Token::Punct && t.text == QLatin1String(p);
}

bool isComparison(const Token &t)
{
    static const char *const ops[] = {"=", "==", "<>", "!=", "<", "<=", ">", ">="};
    if (t.kind != Token::Punct)
        return false;
    for (const char *op : ops)
        if (t.text == QLatin1String(op))
            return true;
    return false;
}

// Words that end a table reference or cannot be a column name.
bool isKeyword(const Token &t)
{
    static const char *const words[] = {
        "ALL",    "AND",      "AS",     "ASC",     "BETWEEN", "BY",      "CASE",      "CROSS",  "DELETE",
        "DESC",   "DISTINCT", "ELSE",   "END",     "ESCAPE",  "EXCEPT",  "EXISTS",    "FROM",   "GLOB",
        "GROUP",  "HAVING",   "IN",     "INDEXED", "INNER",   "INSERT",  "INTERSECT", "INTO",   "IS",
        "JOIN",   "LEFT",     "LIKE",   "LIMIT",   "NATURAL", "NOT",     "NULL",      "OFFSET", "ON",
        "OR",     "ORDER",    "OUTER",  "REPLACE", "RIGHT",   "SELECT",  "SET",       "THEN",   "UNION",
        "UPDATE", "USING",    "VALUES", "WHEN",    "WHERE",   "COLLATE", "DEFAULT",
    };
    if (t.kind != Token::Word)
        return false;
    for (const char *w : words)
        if (t.text.compare(QLatin1String(w), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// A quoted identifier is always a name, even when it spells a keyword. A bare word is a name only
// when isKeyword rejects it, which lets the alias check stop at WHERE, ON or VALUES.
bool isName(const Token &t)
{
    return t.kind == Token::Quoted || (t.kind == Token::Word && !isKeyword(t));
}

struct TableRef {
    QString name;
    QString alias;
};

// Holds one statement's tokens, the tables it names and one target slot per parameter. The
// constructor collects the tables first because every reader resolves columns against them.
class StatementReader {
public:
    StatementReader(Database &db, std::vector<Token> tokens, int paramCount)
        : m_db(db), m_t(std::move(tokens)), m_targets(size_t(std::max(paramCount, 0)))
    {
        collectTables();
    }

    // INSERT and UPDATE are read before comparisons, and target() keeps the first column a
    // parameter gets, so a SET x = ? parameter, which also looks like "column op ?", stays stored.
    // The targets are moved out, so each reader is read once.
    std::vector<ParameterTarget> read()
    {
        readInsert();
        readUpdate();
        readComparisons();
        return std::move(m_targets);
    }

private:
    // Null for any index outside the tokens, so the pattern checks can look before and after a
    // position without their own bounds tests.
    const Token *at(qsizetype i) const { return i >= 0 && i < qsizetype(m_t.size()) ? &m_t[size_t(i)] : nullptr; }

    // [schema .] name at i; returns the name and moves i past it.
    bool tableName(qsizetype &i, QString *name) const
    {
        const Token *a = at(i);
        if (!a || !isName(*a))
            return false;
        const Token *dot = at(i + 1);
        const Token *b = at(i + 2);
        // With a schema prefix, as in main.ops, only ops is kept.
        if (dot && isPunct(*dot, ".") && b && isName(*b)) {
            *name = b->text;
            i += 3;
        } else {
            *name = a->text;
            i += 1;
        }
        return true;
    }

    // After FROM, JOIN, INTO or UPDATE, reads a table name and an optional alias, with or without
    // AS; a name followed by "(" is not taken as an alias. Only FROM lists go on past commas:
    // "FROM a x, b y" records a/x and b/y, while JOIN takes one table.
    void collectTables()
    {
        for (qsizetype i = 0; i < qsizetype(m_t.size()); ++i) {
            const Token &t = m_t[size_t(i)];
            const bool from = isWord(t, "FROM");
            if (!(from || isWord(t, "JOIN") || isWord(t, "INTO") || isWord(t, "UPDATE")))
                continue;
            qsizetype j = i + 1;
            for (;;) {
                TableRef ref;
                if (!tableName(j, &ref.name))
                    break;
                if (const Token *a = at(j); a && isWord(*a, "AS"))
                    ++j;
                if (const Token *a = at(j); a && isName(*a) && !(at(j + 1) && isPunct(*at(j + 1), "("))) {
                    ref.alias = a->text;
                    ++j;
                }
                m_tables.push_back(ref);
                if (!(from && at(j) && isPunct(*at(j), ",")))
                    break;
                ++j;
            }
        }
    }

    // A qualifier matches an alias, or a table's own name when that table has no alias; an unknown
    // qualifier is returned unchanged as a table name. Without a qualifier, the first collected
    // table where the column's kind is not Other wins; when there is none the result is empty,
    // which target() ignores.
    QString resolveTable(const QString &qualifier, const QString &column)
    {
        if (!qualifier.isEmpty()) {
            for (const TableRef &r : m_tables)
                if (r.alias.compare(qualifier, Qt::CaseInsensitive) == 0
                    || (r.alias.isEmpty() && r.name.compare(qualifier, Qt::CaseInsensitive) == 0))
                    return r.name;
            return qualifier;
        }
        for (const TableRef &r : m_tables)
            if (m_db.columnKind(r.name, column) != ColumnKind::Other)
                return r.name;
        return QString();
    }

    // Ignores numbers outside 1..count, including the 0 of an unresolved named parameter, and
    // empty tables; the first target a parameter gets stays.
    void target(int param, const QString &table, const QString &column, bool stored)
    {
        if (param < 1 || param > int(m_targets.size()) || table.isEmpty())
            return;
        ParameterTarget &p = m_targets[size_t(param - 1)];
        if (!p.column.isEmpty())
            return;
        p.kind = m_db.columnKind(table, column);
        p.column = column;
        p.stored = stored;
    }

    // The parameter number when tokens [from, to) are one parameter alone, else 0.
    int loneParam(qsizetype from, qsizetype to) const
    {
        if (to - from == 1 && m_t[size_t(from)].kind == Token::Param)
            return m_t[size_t(from)].param;
        return 0;
    }

    // Top-level elements between i (just after "(") and the matching ")".
    // Calls f(begin, end) for each; returns the index of the ")".
    template <class F> qsizetype elements(qsizetype i, F f) const
    {
        int depth = 0;
        qsizetype begin = i;
        for (; i < qsizetype(m_t.size()); ++i) {
            const Token &t = m_t[size_t(i)];
            if (isPunct(t, "(")) {
                ++depth;
            } else if (isPunct(t, ")")) {
                if (depth == 0) {
                    f(begin, i);
                    return i;
                }
                --depth;
            } else if (depth == 0 && isPunct(t, ",")) {
                f(begin, i);
                begin = i + 1;
            }
        }
        return i;
    }

    // Column names in declared order (field 1 of each table_info row), used for an INSERT without
    // a column list.
    QStringList columnsOf(const QString &table)
    {
        QStringList names;
        Statement info = m_db.prepare(QStringLiteral("PRAGMA table_info(\"%1\")").arg(table));
        Cursor c = info.cursor();
        while (c.next())
            names << c.text(1);
        return names;
    }

    // Handles statements that begin with INSERT or REPLACE, INSERT OR ... INTO included, since it
    // looks for the first INTO; parameters are matched to columns by position.
    void readInsert()
    {
        qsizetype i = 0;
        while (i < qsizetype(m_t.size()) && !isWord(m_t[size_t(i)], "INTO"))
            ++i;
        if (i >= qsizetype(m_t.size()) || !(isWord(m_t[0], "INSERT") || isWord(m_t[0], "REPLACE")))
            return;
        ++i;
        QString table;
        if (!tableName(i, &table))
            return;
        QStringList columns;
        if (at(i) && isPunct(*at(i), "(")) {
            i = elements(i + 1, [&](qsizetype b, qsizetype e) {
                // An element that is not one bare name still takes a place, as an empty string, so
                // that later positions stay aligned.
                if (e - b == 1 && isName(m_t[size_t(b)]))
                    columns << m_t[size_t(b)].text;
                else
                    columns << QString();
            });
            ++i;
        } else {
            columns = columnsOf(table);
        }
        if (at(i) && isWord(*at(i), "VALUES")) {
            ++i;
            while (at(i) && isPunct(*at(i), "(")) {
                // Each VALUES tuple starts again at the first column: in VALUES (?, ?), (?, ?)
                // parameters 1 and 3 go to the first column and 2 and 4 to the second.
                int k = 0;
                i = elements(i + 1, [&](qsizetype b, qsizetype e) {
                    if (const int p = loneParam(b, e); p && k < columns.size())
                        target(p, table, columns[k], true);
                    ++k;
                });
                ++i;
                if (!(at(i) && isPunct(*at(i), ",")))
                    break;
                ++i;
            }
        } else if (at(i) && isWord(*at(i), "SELECT")) {
            ++i;
            if (at(i) && (isWord(*at(i), "DISTINCT") || isWord(*at(i), "ALL")))
                ++i;
            // The select list runs up to FROM at the top level.
            int depth = 0;
            qsizetype begin = i;
            int k = 0;
            // The bound includes the token count, where at() yields null, so the last select item
            // closes when no FROM follows. For example, INSERT INTO t(a, b) SELECT ?, x FROM s
            // gives parameter 1 to a.
            for (; i <= qsizetype(m_t.size()); ++i) {
                const Token *t = at(i);
                if (t && isPunct(*t, "(")) {
                    ++depth;
                } else if (t && isPunct(*t, ")")) {
                    --depth;
                } else if (!t || (depth == 0 && (isPunct(*t, ",") || isWord(*t, "FROM")))) {
                    if (const int p = loneParam(begin, i); p && k < columns.size())
                        target(p, table, columns[k], true);
                    ++k;
                    begin = i + 1;
                    if (!t || !isPunct(*t, ","))
                        break;
                }
            }
        }
    }

    // Reads the SET assignments of "UPDATE [OR action] table ... SET" up to WHERE or the end. Only
    // an assignment that is exactly name = ? gives a target, so a = ? + 1 gives none.
    void readUpdate()
    {
        if (m_t.empty() || !isWord(m_t[0], "UPDATE"))
            return;
        qsizetype i = 1;
        // OR and its conflict action take two tokens.
        if (at(i) && isWord(*at(i), "OR"))
            i += 2;
        QString table;
        if (!tableName(i, &table))
            return;
        while (at(i) && !isWord(*at(i), "SET"))
            ++i;
        ++i;
        int depth = 0;
        qsizetype begin = i;
        // As in readInsert, the index one past the last token stands for the end of the statement.
        for (; i <= qsizetype(m_t.size()); ++i) {
            const Token *t = at(i);
            if (t && isPunct(*t, "(")) {
                ++depth;
            } else if (t && isPunct(*t, ")")) {
                --depth;
            } else if (!t || (depth == 0 && (isPunct(*t, ",") || isWord(*t, "WHERE")))) {
                // column = expression
                if (i - begin == 3 && isName(m_t[size_t(begin)]) && isPunct(m_t[size_t(begin + 1)], "=")
                    && m_t[size_t(begin + 2)].kind == Token::Param)
                    target(m_t[size_t(begin + 2)].param, table, m_t[size_t(begin)].text, true);
                begin = i + 1;
                if (!t || !isPunct(*t, ","))
                    break;
            }
        }
    }

    // A column reference ending at index `last` (name, or qualifier . name):
    // true with its parts when there is one.
    bool columnEndingAt(qsizetype last, QString *qualifier, QString *column) const
    {
        const Token *name = at(last);
        if (!name || !isName(*name))
            return false;
        if (at(last + 1) && isPunct(*at(last + 1), "("))
            return false;  // a function
        *column = name->text;
        qualifier->clear();
        // A dot with no name before it is not a column reference.
        if (const Token *dot = at(last - 1); dot && isPunct(*dot, ".")) {
            const Token *q = at(last - 2);
            if (!q || !isName(*q))
                return false;
            *qualifier = q->text;
        }
        return true;
    }

    // The mirror of columnEndingAt, for the column after an operator: "q.name" or "name", rejected
    // when the name is followed by "(".
    bool columnStartingAt(qsizetype first, QString *qualifier, QString *column) const
    {
        const Token *a = at(first);
        if (!a || !isName(*a))
            return false;
        if (const Token *dot = at(first + 1); dot && isPunct(*dot, ".")) {
            const Token *b = at(first + 2);
            if (!b || !isName(*b) || (at(first + 3) && isPunct(*at(first + 3), "(")))
                return false;
            *qualifier = a->text;
            *column = b->text;
            return true;
        }
        if (at(first + 1) && isPunct(*at(first + 1), "("))
            return false;
        qualifier->clear();
        *column = a->text;
        return true;
    }

    // Comparisons give targets with stored false.
    void compareWith(int param, const QString &qualifier, const QString &column)
    {
        target(param, resolveTable(qualifier, column), column, false);
    }

    // "column op ?" is tried before "? op column", so a parameter with a column on both sides
    // takes the one before it.
    void readComparisons()
    {
        QString qualifier, column;
        for (qsizetype i = 0; i < qsizetype(m_t.size()); ++i) {
            const Token &t = m_t[size_t(i)];
            if (t.kind == Token::Param) {
                // column op ?
                if (const Token *op = at(i - 1); op && isComparison(*op) && columnEndingAt(i - 2, &qualifier, &column))
                    compareWith(t.param, qualifier, column);
                // ? op column
                else if (const Token *op2 = at(i + 1);
                         op2 && isComparison(*op2) && columnStartingAt(i + 2, &qualifier, &column))
                    compareWith(t.param, qualifier, column);
            } else if (isWord(t, "IN") && at(i + 1) && isPunct(*at(i + 1), "(")) {
                // column [NOT] IN (?, ?, ...)
                const qsizetype last = at(i - 1) && isWord(*at(i - 1), "NOT") ? i - 2 : i - 1;
                // Each element of the list that is a lone parameter is compared with that column;
                // an element such as a subquery is not a lone parameter and gives no target.
                if (!columnEndingAt(last, &qualifier, &column))
                    continue;
                elements(i + 2, [&](qsizetype b, qsizetype e) {
                    if (const int p = loneParam(b, e))
                        compareWith(p, qualifier, column);
                });
            } else if (isWord(t, "BETWEEN")) {
                // column [NOT] BETWEEN ? AND ?
                const qsizetype last = at(i - 1) && isWord(*at(i - 1), "NOT") ? i - 2 : i - 1;
                if (!columnEndingAt(last, &qualifier, &column))
                    continue;
                // The second bound is read only after a parameter and AND: x BETWEEN ? AND ? gives
                // both parameters to x, while x BETWEEN 1 AND ? gives none.
                if (at(i + 1) && at(i + 1)->kind == Token::Param && at(i + 2) && isWord(*at(i + 2), "AND")) {
                    compareWith(at(i + 1)->param, qualifier, column);
                    if (at(i + 3) && at(i + 3)->kind == Token::Param)
                        compareWith(at(i + 3)->param, qualifier, column);
                }
            }
        }
    }

    Database &m_db;
    std::vector<Token> m_t;
    std::vector<ParameterTarget> m_targets;
    std::vector<TableRef> m_tables;
};

}  // namespace

// count sizes the result: one entry per parameter, with default targets where nothing was found.
std::vector<ParameterTarget> findParameterTargets(Database &db, const QString &sql, sqlite3_stmt *stmt, int count)
{
    return StatementReader(db, tokenize(sql, stmt), count).read();
}

}  // namespace qvrs
