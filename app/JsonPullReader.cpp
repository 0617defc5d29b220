/*
 * Strict pull parser over a byte view: next() dispatches on m_expect, the read* helpers consume
 * exactly one token, and valueDone or closeContainer pick the next expectation from the stack of
 * open containers. Each stack level records whether it is an object and its current member name or
 * element index, and path() builds the error path from it. fail() stores the message, offset and
 * path and sets the Error token, which every later next() returns unchanged. skipValue() drives
 * next() until the current container closes, and jsonPathStep and jsonQuoted format the path
 * steps.
 */
#include "app/JsonPullReader.h"

namespace qvrs {

namespace {

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Used to refuse tokens run together with a following word, such as "truex" or "12a".
bool isWordChar(char c)
{
    return isDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '.';
}

// Returns -1 for any byte that is not a hexadecimal digit, which hex4 treats as failure.
int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// How a byte that cannot start a token is named in a message.
QString describeByte(char c)
{
    // Visible ASCII (space excluded) is shown as the character itself; anything else is shown in
    // hex, so a tab reads "el byte 0x09".
    const auto b = uchar(c);
    if (b >= 0x21 && b < 0x7f)
        return QStringLiteral("«%1»").arg(QLatin1Char(c));
    return QStringLiteral("el byte 0x%1").arg(int(b), 2, 16, QLatin1Char('0'));
}

}  // namespace

JsonPullReader::JsonPullReader(QByteArrayView text, JsonLimits limits, qsizetype start) : m_text(text), m_limits(limits)
{
    // In single-value mode no byte order mark is skipped, and Done does not complain about what
    // follows, because those bytes belong to the surrounding document.
    if (start >= 0) {
        m_single = true;
        m_pos = start;
    } else if (m_text.size() >= 3 && m_text.first(3) == QByteArrayView("\xEF\xBB\xBF")) {
        m_pos = 3;
    }
}

JsonToken JsonPullReader::fail(const QString &message, qsizetype at)
{
    m_error = message;
    m_errorOffset = at;
    // The path is taken at the moment of failure, so it names the member or element being read
    // when the error was met.
    m_errorPath = path();
    m_token = JsonToken::Error;
    return m_token;
}

// An object level whose key is still null (before its first member, or while a name is being read)
// adds nothing, and so does an array level at index -1. For example, levels {object,
// "Operaciones"} and {array, 3} give "$.Operaciones[3]".
QString JsonPullReader::path() const
{
    QString p = QStringLiteral("$");
    for (const Level &l : m_stack) {
        if (l.object) {
            if (!l.key.isNull())
                p += jsonPathStep(l.key);
        } else if (l.index >= 0) {
            p += u'[' + QString::number(l.index) + u']';
        }
    }
    return p;
}

void JsonPullReader::skipBlanks()
{
    while (m_pos < m_text.size()) {
        const char c = m_text[m_pos];
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r')
            return;
        ++m_pos;
    }
}

JsonToken JsonPullReader::next()
{
    if (m_token == JsonToken::Error)
        return m_token;
    switch (m_expect) {
    case Expect::Done:
        skipBlanks();
        // A whole document may be followed only by blanks; in single mode the rest belongs to the
        // enclosing text.
        if (!m_single && m_pos < m_text.size())
            return fail(QStringLiteral("hay contenido después del final del documento"));
        m_tokenStart = m_pos;
        m_token = JsonToken::End;
        return m_token;
    case Expect::Value:
        return readValue(false);
    case Expect::ValueOrEnd:
        return readValue(true);
    case Expect::KeyOrEnd:
    case Expect::Key: {
        skipBlanks();
        if (m_pos >= m_text.size())
            return fail(QStringLiteral("el documento termina antes de cerrar un objeto"));
        const char c = m_text[m_pos];
        m_tokenStart = m_pos;
        // "}" is accepted here only directly after "{"; after a comma the state is Key, so
        // {"a":1,} fails.
        if (c == '}' && m_expect == Expect::KeyOrEnd)
            return closeContainer(c);
        if (c != '"')
            return fail(m_expect == Expect::KeyOrEnd
                            ? QStringLiteral("se esperaba el nombre de un miembro entre comillas o «}»")
                            : QStringLiteral("se esperaba el nombre de un miembro entre comillas"));
        // A fault inside the name is reported at the object, not at the member before it.
        m_stack.back().key = QString();
        if (!readString(&m_string))
            return m_token;
        // The key is read first into m_string and only then stored in the level, so a path taken
        // during the value names this member.
        m_stack.back().key = m_string;
        skipBlanks();
        if (m_pos >= m_text.size() || m_text[m_pos] != ':')
            return fail(QStringLiteral("se esperaba «:» después del nombre del miembro"));
        ++m_pos;
        m_expect = Expect::Value;
        m_token = JsonToken::Key;
        return m_token;
    }
    case Expect::CommaOrEnd: {
        skipBlanks();
        const bool object = m_stack.back().object;
        if (m_pos >= m_text.size())
            return fail(object ? QStringLiteral("el documento termina antes de cerrar un objeto")
                               : QStringLiteral("el documento termina antes de cerrar una lista"));
        const char c = m_text[m_pos];
        m_tokenStart = m_pos;
        // After a comma, the call to next() reads the following key or value at once. The new
        // state is Key or Value, so the recursion goes only one level deep.
        if (c == ',') {
            ++m_pos;
            m_expect = object ? Expect::Key : Expect::Value;
            return next();
        }
        if (c == '}' || c == ']')
            return closeContainer(c);
        return fail(object ? QStringLiteral("se esperaba «,» o «}» y hay %1").arg(describeByte(c))
                           : QStringLiteral("se esperaba «,» o «]» y hay %1").arg(describeByte(c)));
    }
    }
    // Reached only if m_expect holds a value outside the switch.
    return fail(QStringLiteral("estado imposible del lector"));
}

JsonToken JsonPullReader::closeContainer(char closing)
{
    const bool object = m_stack.back().object;
    // The closer must match the level: "[1}" and "{}]"-style mismatches fail here.
    if (object != (closing == '}'))
        return fail(object ? QStringLiteral("«]» no cierra un objeto") : QStringLiteral("«}» no cierra una lista"));
    ++m_pos;
    m_stack.pop_back();
    return valueDone(object ? JsonToken::EndObject : JsonToken::EndArray);
}

JsonToken JsonPullReader::valueDone(JsonToken token)
{
    m_token = token;
    // Closing or completing the outermost value moves to Done; inside a container a comma or
    // closer is expected next.
    m_expect = m_stack.empty() ? Expect::Done : Expect::CommaOrEnd;
    return token;
}

JsonToken JsonPullReader::readValue(bool allowArrayEnd)
{
    skipBlanks();
    if (m_pos >= m_text.size())
        return fail(m_stack.empty() ? QStringLiteral("el documento está vacío")
                                    : QStringLiteral("el documento termina donde se esperaba un valor"));
    const char c = m_text[m_pos];
    m_tokenStart = m_pos;
    // "]" counts as an end only in state ValueOrEnd, right after "["; after a comma, as in [1,],
    // it falls through to the value error.
    if (c == ']' && allowArrayEnd)
        return closeContainer(c);
    // The index rises before the element is read, so an error inside element 0 already shows [0]
    // (the level starts at -1). An immediately closed "[]" returns above and leaves the index
    // untouched.
    if (!m_stack.empty() && !m_stack.back().object)
        ++m_stack.back().index;
    switch (c) {
    case '{':
    case '[':
        // Checked before pushing: with maxDepth 32, the 33rd nested opener fails.
        if (int(m_stack.size()) >= m_limits.maxDepth)
            return fail(QStringLiteral("hay más de %1 objetos o listas uno dentro de otro").arg(m_limits.maxDepth));
        m_stack.push_back(Level{c == '{', -1, QString()});
        ++m_pos;
        m_expect = c == '{' ? Expect::KeyOrEnd : Expect::ValueOrEnd;
        m_token = c == '{' ? JsonToken::BeginObject : JsonToken::BeginArray;
        return m_token;
    case '"':
        if (!readString(&m_string))
            return m_token;
        return valueDone(JsonToken::String);
    case 't':
        return readLiteral("true", JsonToken::True);
    case 'f':
        return readLiteral("false", JsonToken::False);
    case 'n':
        return readLiteral("null", JsonToken::Null);
    default:
        if (c == '-' || isDigit(c))
            return readNumber();
        return fail(QStringLiteral("se esperaba un valor y hay %1").arg(describeByte(c)));
    }
}

JsonToken JsonPullReader::readLiteral(const char *word, JsonToken token)
{
    const QByteArrayView w(word);
    // Compares only the bytes that remain, so "tru" at the end of the text fails instead of
    // reading past it. A word character right after the literal also fails.
    if (m_text.sliced(m_pos).first(std::min(w.size(), m_text.size() - m_pos)) != w
        || (m_pos + w.size() < m_text.size() && isWordChar(m_text[m_pos + w.size()])))
        return fail(QStringLiteral("valor desconocido: los valores son textos entre comillas, números, true, false "
                                   "o null"));
    m_pos += w.size();
    return valueDone(token);
}

JsonToken JsonPullReader::readNumber()
{
    const qsizetype start = m_pos;
    const qsizetype size = m_text.size();
    auto digits = [&] {
        const qsizetype from = m_pos;
        while (m_pos < size && isDigit(m_text[m_pos]))
            ++m_pos;
        return m_pos - from;
    };
    // The grammar is an optional "-", then "0" or one or more digits, then optionally "." with
    // digits, then optionally e or E with an optional sign and digits. "01" fails because the "1"
    // after the "0" is a word character; "-", "1." and "1e" fail for want of digits.
    if (m_text[m_pos] == '-')
        ++m_pos;
    bool ok = true;
    if (m_pos < size && m_text[m_pos] == '0') {
        ++m_pos;
    } else if (digits() == 0) {
        ok = false;
    }
    if (ok && m_pos < size && m_text[m_pos] == '.') {
        ++m_pos;
        ok = digits() > 0;
    }
    if (ok && m_pos < size && (m_text[m_pos] == 'e' || m_text[m_pos] == 'E')) {
        ++m_pos;
        if (m_pos < size && (m_text[m_pos] == '+' || m_text[m_pos] == '-'))
            ++m_pos;
        ok = digits() > 0;
    }
    if (ok && m_pos < size && isWordChar(m_text[m_pos]))
        ok = false;
    if (!ok)
        return fail(QStringLiteral("número mal escrito (se escriben como -12, 0.5 o 1e3, sin ceros a la izquierda)"),
                    start);
    // Length is checked only after the syntax, and both errors point at the number's first byte.
    if (m_pos - start > m_limits.maxNumberChars)
        return fail(QStringLiteral("un número de más de %1 caracteres").arg(m_limits.maxNumberChars), start);
    // A view into m_text, not a copy, so it stays valid only while the text does.
    m_number = m_text.sliced(start, m_pos - start);
    return valueDone(JsonToken::Number);
}

bool JsonPullReader::readString(QString *out)
{
    const qsizetype start = m_pos;
    const qsizetype size = m_text.size();
    // The scan never passes the opening quote plus maxStringBytes plus one byte for the closing
    // quote. With a limit of 4 and a string at offset 0, limit is 6: bytes 1 to 4 are content and
    // byte 5 may close it. Stopping at limit means "too long" when more text remains, and
    // "unterminated" at the end of the text. Escapes count by their written bytes.
    const qsizetype limit = std::min(size, start + 1 + m_limits.maxStringBytes + 1);
    out->clear();
    ++m_pos;  // the opening quote
    auto tooLong = [&] {
        fail(QStringLiteral("un texto de más de %1 bytes (el formato no admite textos tan largos)")
                 .arg(m_limits.maxStringBytes),
             start);
        return false;
    };
    while (true) {
        if (m_pos >= limit) {
            if (limit < size)
                return tooLong();
            fail(QStringLiteral("un texto no se cierra antes del final del documento"), start);
            return false;
        }
        const auto b = uchar(m_text[m_pos]);
        if (b == '"') {
            if (m_pos - start - 1 > m_limits.maxStringBytes)
                return tooLong();
            ++m_pos;
            return true;
        }
        // Raw control bytes must be escaped; this error points at the byte itself, not at the
        // string's start.
        if (b < 0x20) {
            fail(QStringLiteral("un carácter de control (código %1) sin escapar dentro de un texto").arg(int(b)));
            return false;
        }
        if (b == '\\') {
            const qsizetype escape = m_pos;
            // A backslash as the last byte of the text leaves the string unterminated.
            if (m_pos + 1 >= size) {
                fail(QStringLiteral("un texto no se cierra antes del final del documento"), start);
                return false;
            }
            const char e = m_text[m_pos + 1];
            m_pos += 2;
            switch (e) {
            case '"':
                out->append(u'"');
                continue;
            case '\\':
                out->append(u'\\');
                continue;
            case '/':
                out->append(u'/');
                continue;
            case 'b':
                out->append(QChar(8));
                continue;
            case 'f':
                out->append(QChar(12));
                continue;
            case 'n':
                out->append(QChar(10));
                continue;
            case 'r':
                out->append(QChar(13));
                continue;
            case 't':
                out->append(QChar(9));
                continue;
            case 'u':
                break;
            default:
                fail(QStringLiteral("escape desconocido \\%1 dentro de un texto").arg(QLatin1Char(e)), escape);
                return false;
            }
            // hex4 advances m_pos only when all four digits are valid.
            auto hex4 = [&](int *unit) {
                if (m_pos + 4 > size)
                    return false;
                int v = 0;
                for (int i = 0; i < 4; ++i) {
                    const int h = hexValue(m_text[m_pos + i]);
                    if (h < 0)
                        return false;
                    v = v * 16 + h;
                }
                m_pos += 4;
                *unit = v;
                return true;
            };
            int unit = 0;
            if (!hex4(&unit)) {
                fail(QStringLiteral("\\u debe seguir de cuatro cifras hexadecimales"), escape);
                return false;
            }
            // A low surrogate may appear only as the second half of a pair.
            if (unit >= 0xDC00 && unit <= 0xDFFF) {
                fail(QStringLiteral("\\u%1 es la segunda mitad de un par sustituto sin la primera")
                         .arg(unit, 4, 16, QLatin1Char('0')),
                     escape);
                return false;
            }
            if (unit >= 0xD800 && unit <= 0xDBFF) {
                int low = 0;
                if (m_pos + 2 > size || m_text[m_pos] != '\\' || m_text[m_pos + 1] != 'u' || (m_pos += 2, !hex4(&low))
                    || low < 0xDC00 || low > 0xDFFF) {
                    fail(QStringLiteral("\\u%1 es la primera mitad de un par sustituto sin la segunda")
                             .arg(unit, 4, 16, QLatin1Char('0')),
                         escape);
                    return false;
                }
                out->append(QChar(char16_t(unit)));
                out->append(QChar(char16_t(low)));
                continue;
            }
            out->append(QChar(char16_t(unit)));
            continue;
        }
        if (b < 0x80) {
            out->append(QLatin1Char(char(b)));
            ++m_pos;
            continue;
        }
        // UTF-8 of one code point, shortest form only, no surrogates, at most U+10FFFF.
        int length = 0;
        char32_t cp = 0;
        // lo and hi bound only the second byte. E0 needs A0 to BF (no overlong 3-byte forms), ED
        // needs 80 to 9F (no surrogates), F0 needs 90 to BF (no overlong 4-byte forms), and F4
        // needs 80 to 8F (nothing above U+10FFFF). Lead bytes C0, C1, F5 to FF and stray
        // continuation bytes leave length 0 and are refused.
        uchar lo = 0x80, hi = 0xBF;
        if (b >= 0xC2 && b <= 0xDF) {
            length = 2;
            cp = b & 0x1F;
        } else if (b >= 0xE0 && b <= 0xEF) {
            length = 3;
            cp = b & 0x0F;
            if (b == 0xE0)
                lo = 0xA0;
            else if (b == 0xED)
                hi = 0x9F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            length = 4;
            cp = b & 0x07;
            if (b == 0xF0)
                lo = 0x90;
            else if (b == 0xF4)
                hi = 0x8F;
        }
        bool valid = length > 0 && m_pos + length <= size;
        // Each continuation byte adds six bits. For E2 82 AC: cp starts at 2, becomes (2<<6)|2 =
        // 0x82, then (0x82<<6)|0x2C = 0x20AC.
        for (int i = 1; valid && i < length; ++i) {
            const auto c = uchar(m_text[m_pos + i]);
            if (c < (i == 1 ? lo : 0x80) || c > (i == 1 ? hi : 0xBF))
                valid = false;
            else
                cp = (cp << 6) | (c & 0x3F);
        }
        if (!valid) {
            fail(QStringLiteral("UTF-8 inválido dentro de un texto (el archivo debe estar en UTF-8)"));
            return false;
        }
        // Code points above the BMP are stored as a surrogate pair, as a QString holds UTF-16.
        if (cp >= 0x10000) {
            out->append(QChar::highSurrogate(cp));
            out->append(QChar::lowSurrogate(cp));
        } else {
            out->append(QChar(char16_t(cp)));
        }
        m_pos += length;
    }
}

bool JsonPullReader::skipValue()
{
    // A scalar token is already complete, so nothing is skipped and only an earlier error returns
    // false.
    if (m_token != JsonToken::BeginObject && m_token != JsonToken::BeginArray)
        return m_token != JsonToken::Error;
    // The opener is already on the stack, so the value ends when a closer brings the stack below
    // this size; closers of nested containers leave it at or above it.
    const size_t depth = m_stack.size();
    while (true) {
        const JsonToken t = next();
        if (t == JsonToken::Error)
            return false;
        if ((t == JsonToken::EndObject || t == JsonToken::EndArray) && m_stack.size() < depth)
            return true;
    }
}

void JsonPullReader::position(QByteArrayView text, qsizetype offset, int *line, int *column)
{
    int l = 1, c = 1;
    offset = std::min(offset, text.size());
    for (qsizetype i = 0; i < offset; ++i) {
        const auto b = uchar(text[i]);
        if (b == '\n') {
            ++l;
            c = 1;
        } else if ((b & 0xC0) != 0x80) {
            ++c;
        }
    }
    *line = l;
    *column = c;
}

QString jsonPathStep(const QString &name)
{
    // A plain name starts with a letter or "_", continues with letters, digits or "_", and has at
    // most 64 characters. So "Fecha" gives ".Fecha", while "1a" and the empty name are bracketed
    // as ["1a"] and [""].
    bool plain = !name.isEmpty() && name.size() <= 64;
    for (qsizetype i = 0; plain && i < name.size(); ++i) {
        const char16_t c = name[i].unicode();
        plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || (i > 0 && c >= '0' && c <= '9');
    }
    if (plain)
        return u'.' + name;
    return u'[' + jsonQuoted(name.size() > 64 ? name.left(64) + QStringLiteral("…") : name) + u']';
}

QString jsonQuoted(const QString &text)
{
    QString out;
    out.reserve(text.size() + 2);
    out += u'"';
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        if (c == u'"' || c == u'\\') {
            out += u'\\';
            out += ch;
        } else if (c < 0x20) {
            out += QStringLiteral("\\u%1").arg(int(c), 4, 16, QLatin1Char('0'));
        } else {
            out += ch;
        }
    }
    out += u'"';
    return out;
}

}  // namespace qvrs
