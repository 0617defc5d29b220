/*
 * Turns a selection formula into a list of SelectionTerm values with a small hand-written scanner.
 * parseSelection builds a Parser over the text. parse() reads terms separated by the word "and",
 * term() reads one {table.column} = value test, and value() reads a quoted text or a plain number.
 * All the methods share one cursor, m_i, into the borrowed string. Any unexpected character raises
 * SelectionError through fail(), which reports the 1-based cursor position and the whole formula.
 */
#include "platform/ReportSelection.h"

#include "platform/ReportTemplate.h"

namespace qvrs::report {

namespace {

class Parser {
public:
    explicit Parser(const QString &text) : m_s(text) {}

    std::vector<SelectionTerm> parse()
    {
        std::vector<SelectionTerm> terms;
        skipBlanks();
        if (atEnd())
            return terms;
        for (;;) {
            terms.push_back(term());
            skipBlanks();
            if (atEnd())
                break;
            // "and" must stand as a word of its own.
            if (m_s.mid(m_i, 3).compare(QLatin1String("and"), Qt::CaseInsensitive) != 0
                || (m_i + 3 < m_s.size() && !m_s[m_i + 3].isSpace() && m_s[m_i + 3] != u'{'))
                fail(QStringLiteral("se esperaba \"and\""));
            // The character before "and" must also end a word: a blank, a closing quote or a
            // closing brace. So "{a.b}='x'and {c.d}=2" is accepted.
            if (m_i > 0 && !m_s[m_i - 1].isSpace() && m_s[m_i - 1] != u'\'' && m_s[m_i - 1] != u'"'
                && m_s[m_i - 1] != u'}')
                fail(QStringLiteral("se esperaba \"and\""));
            m_i += 3;
            skipBlanks();
        }
        return terms;
    }

private:
    SelectionTerm term()
    {
        SelectionTerm t;
        if (peek() != u'{')
            fail(QStringLiteral("se esperaba {tabla.columna}"));
        // The reference runs to the first closing brace, so braces cannot nest inside a reference.
        const qsizetype close = m_s.indexOf(u'}', m_i);
        if (close < 0)
            fail(QStringLiteral("llave sin cerrar"));
        const QString ref = m_s.mid(m_i + 1, close - m_i - 1);
        const qsizetype dot = ref.indexOf(u'.');
        t.table = dot < 0 ? QString() : ref.left(dot);
        t.column = dot < 0 ? QString() : ref.mid(dot + 1);
        // A reference without a dot leaves both parts empty, and isIdentifier rejects empty names.
        if (!isIdentifier(t.table) || !isIdentifier(t.column))
            fail(QStringLiteral("\"{%1}\" no es un campo tabla.columna").arg(ref));
        m_i = close + 1;
        skipBlanks();
        if (peek() != u'=')
            fail(QStringLiteral("sólo se admiten comparaciones por igual"));
        ++m_i;
        skipBlanks();
        t.value = value();
        return t;
    }

    QVariant value()
    {
        const QChar q = peek();
        if (q == u'\'' || q == u'"') {
            QString out;
            ++m_i;
            for (;;) {
                if (atEnd())
                    fail(QStringLiteral("texto sin cerrar"));
                const QChar c = m_s[m_i++];
                if (c == q) {
                    // A doubled quote inside the text stands for one quote: 'it''s' yields it's.
                    if (peek() == q) {
                        out += q;
                        ++m_i;
                        continue;
                    }
                    return QVariant(out);
                }
                out += c;
            }
        }
        const qsizetype start = m_i;
        if (peek() == u'-')
            ++m_i;
        const qsizetype digits = m_i;
        // Only ASCII digits count, so any other Unicode digit ends the number and is then refused
        // by the check below.
        while (!atEnd() && m_s[m_i].isDigit() && m_s[m_i].unicode() < 128)
            ++m_i;
        if (m_i == digits)
            fail(QStringLiteral("se esperaba un número o un texto entre apóstrofos"));
        bool fraction = false;
        if (peek() == u'.') {
            ++m_i;
            const qsizetype f = m_i;
            while (!atEnd() && m_s[m_i].isDigit() && m_s[m_i].unicode() < 128)
                ++m_i;
            if (m_i == f)
                fail(QStringLiteral("número mal escrito"));
            fraction = true;
        }
        // A number must be followed by a blank or the end, so "12abc" and "1.2.3" fail here.
        if (!atEnd() && !m_s[m_i].isSpace())
            fail(QStringLiteral("número mal escrito"));
        const QString text = m_s.mid(start, m_i - start);
        bool ok = false;
        // Whole numbers that fit in qlonglong become integers. A whole number too large for
        // qlonglong, such as 99999999999999999999, falls through to double.
        if (!fraction) {
            const qlonglong v = text.toLongLong(&ok);
            if (ok)
                return QVariant(v);
        }
        const double d = text.toDouble(&ok);
        if (!ok)
            fail(QStringLiteral("número mal escrito"));
        return QVariant(d);
    }

    [[noreturn]] void fail(const QString &why) const
    {
        throw SelectionError(
            QStringLiteral("Fórmula de selección no admitida (posición %1: %2): %3").arg(m_i + 1).arg(why, m_s));
    }
    QChar peek() const { return atEnd() ? QChar() : m_s[m_i]; }
    bool atEnd() const { return m_i >= m_s.size(); }
    void skipBlanks()
    {
        while (!atEnd() && m_s[m_i].isSpace())
            ++m_i;
    }

    // The Parser holds a reference to the caller's string, so it must not outlive the formula;
    // parseSelection keeps it only for the call.
    const QString &m_s;
    qsizetype m_i = 0;
};

}  // namespace

std::vector<SelectionTerm> parseSelection(const QString &formula)
{
    return Parser(formula).parse();
}

}  // namespace qvrs::report
