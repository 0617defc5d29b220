// A strict JSON reader for files that come from outside the program: one
// token at a time, without building a tree, with limits that keep hostile
// input harmless.
//
//     JsonPullReader r(bytes);
//     if (r.next() != JsonToken::BeginObject) ...
//     while (r.next() == JsonToken::Key) {
//         const QString name = r.string();
//         r.next();                      // the member's first token
//         ... r.skipValue();             // or read it
//     }
//     if (r.failed()) report(r.errorPath(), r.errorMessage(), r.errorOffset());
//
// It accepts exactly RFC 8259 JSON in UTF-8: no comments, no trailing commas,
// no single quotes, no NaN; invalid UTF-8 (overlong forms, surrogates, code
// points above U+10FFFF) and unpaired \u surrogates are refused. A UTF-8 byte
// order mark at the very start is skipped. Numbers are handed on as their
// exact text, never through a double, so that the reader of a number decides
// how it is converted. A string longer than the limit (in the bytes of the
// file), a number longer than its limit and nesting deeper than the limit are
// refused as soon as they are met; nothing the input says makes the reader
// keep more than one string and the path of containers it is in.
//
// The first error ends the reading: every later next() answers Error.
#pragma once

#include <QByteArrayView>
#include <QString>

#include <vector>

namespace qvrs {

enum class JsonToken {
    BeginObject,
    EndObject,
    BeginArray,
    EndArray,
    Key,     // a member's name: string()
    String,  // string()
    Number,  // number(): the exact text
    True,
    False,
    Null,
    End,    // the value (or the document) is complete
    Error,  // see errorMessage()
};

struct JsonLimits {
    qsizetype maxStringBytes = 64 * 1024;  // one string as written in the file, quotes aside
    qsizetype maxNumberChars = 1024;       // one number's text
    int maxDepth = 32;                     // nested objects and arrays
};

class JsonPullReader {
public:
    // Reads the whole `text` as one document. With `start` > 0 it reads the
    // single value that begins at that byte offset (a part of a document read
    // before) and ends after it. `text` must outlive the reader.
    explicit JsonPullReader(QByteArrayView text, JsonLimits limits = {}, qsizetype start = -1);

    JsonToken next();
    JsonToken token() const { return m_token; }
    // The text of a Key or String token.
    const QString &string() const { return m_string; }
    // The text of a Number token, as written.
    QByteArrayView number() const { return m_number; }
    // Byte offset at which the current token begins.
    qsizetype offset() const { return m_tokenStart; }
    // After the first token of a value: skips the rest of it (for an object or
    // an array, up to its end). False when the reading failed meanwhile.
    bool skipValue();

    bool failed() const { return m_token == JsonToken::Error; }
    QString errorMessage() const { return m_error; }
    qsizetype errorOffset() const { return m_errorOffset; }
    // Where the error was met: "$.Operaciones[3].Fecha" (names as written).
    QString errorPath() const { return m_errorPath; }
    // The path of the current position, in the same form.
    QString path() const;

    // 1-based line and column (in characters) of a byte offset of `text`.
    static void position(QByteArrayView text, qsizetype offset, int *line, int *column);

private:
    enum class Expect { Value, ValueOrEnd, KeyOrEnd, Key, CommaOrEnd, Done };
    struct Level {
        bool object = false;
        qsizetype index = -1;  // arrays: index of the current element
        QString key;           // objects: name of the current member
    };

    JsonToken fail(const QString &message, qsizetype at);
    JsonToken fail(const QString &message) { return fail(message, m_pos); }
    void skipBlanks();
    JsonToken readValue(bool allowArrayEnd);
    bool readString(QString *out);
    JsonToken readNumber();
    JsonToken readLiteral(const char *word, JsonToken token);
    JsonToken valueDone(JsonToken token);
    JsonToken closeContainer(char closing);

    QByteArrayView m_text;
    JsonLimits m_limits;
    qsizetype m_pos = 0;
    bool m_single = false;  // reads one value from an offset
    Expect m_expect = Expect::Value;
    std::vector<Level> m_stack;
    JsonToken m_token = JsonToken::End;
    qsizetype m_tokenStart = 0;
    QString m_string;
    QByteArrayView m_number;
    QString m_error;
    QString m_errorPath;
    qsizetype m_errorOffset = -1;
};

// A member name as a step of a path: ".Fecha", or ["..."] for names that are
// not plain identifiers (cut to 64 characters, control characters escaped).
QString jsonPathStep(const QString &name);
// Text as a JSON string literal, quotes included: " and \ escaped, characters
// below 32 as \u00XX, everything else as it is.
QString jsonQuoted(const QString &text);

}  // namespace qvrs
