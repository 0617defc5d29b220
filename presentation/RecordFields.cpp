/*
 * Turns column values into the fixed-width field texts of the presentation records, and checks and
 * encodes finished lines. Each Campo function answers a FieldText that is either the exact field
 * text or a FieldProblem with the offending value. RecordLine chains these with add() and keeps
 * only the first refusal, which fieldErrorMessage turns into the generator's numbered message.
 * isFileCharacter is the one character rule shared by CampoTexto, CuitSinGuiones and EncodeLinea,
 * so a line whose fields were accepted also encodes. CadTxt stands apart from these checks: it
 * blanks control characters instead of refusing them.
 */
#include "presentation/RecordFields.h"

#include <QDate>
#include <QDateTime>
#include <QStringEncoder>

namespace qvrs {

namespace {

// Refusals carry no text; `value` is what the message shows, and it is empty for Null.
FieldText refused(FieldProblem problem, const QString &value)
{
    FieldText f;
    f.problem = problem;
    f.value = value;
    return f;
}

FieldText written(QString text)
{
    FieldText f;
    f.text = std::move(text);
    return f;
}

// Only integer meta types; Money, double and float are added by isNumberType, so CampoTexto writes
// them as numbers too.
bool isIntegerType(const QVariant &value)
{
    switch (value.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::SChar:
    case QMetaType::UInt:
    case QMetaType::UShort:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::UChar:
        return true;
    default:
        return false;
    }
}

bool isNumberType(const QVariant &value)
{
    const int id = value.metaType().id();
    return isIntegerType(value) || id == QMetaType::Double || id == QMetaType::Float
           || value.metaType() == QMetaType::fromType<Money>();
}

// Only a QString made of whitespace is blank; a Null variant is not, so each caller tests null
// separately.
bool isBlankText(const QVariant &value)
{
    return value.metaType().id() == QMetaType::QString && value.toString().trimmed().isEmpty();
}

}  // namespace

bool isFileCharacter(QChar c)
{
    const char16_t u = c.unicode();
    // Below 0x20 and DEL are control characters and break a record.
    if (u < 0x20 || u == 0x7F)
        return false;
    // Printable ASCII and 0xA0-0xFF are the same byte in the file's code page, so only the
    // 0x80-0x9F range needs the list below; the C1 code points themselves fall to the default and
    // are refused.
    if (u < 0x80 || (u >= 0xA0 && u <= 0xFF))
        return true;
    // The printable characters Windows-1252 puts at 0x80-0x9F, where Latin-1
    // has its C1 controls (which are refused).
    switch (u) {
    case 0x20AC:
    case 0x201A:
    case 0x0192:
    case 0x201E:
    case 0x2026:
    case 0x2020:
    case 0x2021:
    case 0x02C6:
    case 0x2030:
    case 0x0160:
    case 0x2039:
    case 0x0152:
    case 0x017D:
    case 0x2018:
    case 0x2019:
    case 0x201C:
    case 0x201D:
    case 0x2022:
    case 0x2013:
    case 0x2014:
    case 0x02DC:
    case 0x2122:
    case 0x0161:
    case 0x203A:
    case 0x0153:
    case 0x017E:
    case 0x0178:
        return true;
    default:
        return false;
    }
}

FieldText CampoNumerico(const Decimal &value, int width, int decimals)
{
    // Rounding comes before both checks, so width and sign are judged on the written value: 99.995
    // in N(4,2) rounds to 100.00, whose digits "10000" are refused as DoesNotFit. The message
    // shows the value as given, not the rounded one.
    const Decimal r = value.rounded(decimals);
    if (r.isNegative())
        return refused(FieldProblem::Negative, value.toUserText());
    const QString digits = r.scaledDigits(decimals);
    if (digits.size() > width)
        return refused(FieldProblem::DoesNotFit, value.toUserText());
    return written(digits.rightJustified(width, u'0'));
}

FieldText CampoNumerico(const QVariant &value, int width, int decimals, WhenNull whenNull)
{
    // Blank text is caught before conversion so that, with WhenNull::Zero, "" and "  " give zero
    // like Null; with WhenNull::Error blank text goes on to fromVariant.
    if (whenNull == WhenNull::Zero && isBlankText(value))
        return CampoNumerico(Decimal(), width, decimals);
    Decimal d;
    switch (Decimal::fromVariant(value, &d)) {
    case Decimal::Conversion::Ok:
        return CampoNumerico(d, width, decimals);
    case Decimal::Conversion::Null:
        if (whenNull == WhenNull::Zero)
            return CampoNumerico(Decimal(), width, decimals);
        // Null with WhenNull::Error is refused without a value, as the message for Null carries
        // none.
        return refused(FieldProblem::Null, QString());
    case Decimal::Conversion::NotANumber:
        break;
    }
    // NotANumber leaves the switch and is refused with the column's raw text.
    return refused(FieldProblem::NotANumber, value.toString());
}

FieldText CampoTexto(const QVariant &value, int width)
{
    if (!value.isValid() || value.isNull())
        return refused(FieldProblem::Null, QString());
    // Numbers are written from their Decimal form with a comma as decimal separator: 12.5 in T(6)
    // gives "12,5  ". Unlike text they are refused, not cut, when too long.
    if (isNumberType(value)) {
        Decimal d;
        if (Decimal::fromVariant(value, &d) != Decimal::Conversion::Ok)
            return refused(FieldProblem::NotANumber, value.toString());
        if (d.isNegative())
            return refused(FieldProblem::Negative, d.toUserText());
        QString digits = d.toString();
        digits.replace(u'.', u',');
        if (digits.size() > width)
            return refused(FieldProblem::DoesNotFit, d.toUserText());
        return written(digits.leftJustified(width, u' '));
    }
    // Any other type, such as a date or a byte array, is refused as NotANumber rather than
    // converted to text.
    if (value.metaType().id() != QMetaType::QString)
        return refused(FieldProblem::NotANumber, value.toString());
    const QString text = value.toString();
    const QString field = text.left(width);
    // Only the characters that are kept are checked: a bad character after the first `width` is
    // cut away, not refused. A refusal reports the whole text.
    for (const QChar c : field)
        if (!isFileCharacter(c))
            return refused(FieldProblem::NotRepresentable, text);
    return written(field.leftJustified(width, u' '));
}

FieldText CampoFlag(const QVariant &value)
{
    // Null and blank give "0" without error, so a flag never fails on an empty column.
    if (!value.isValid() || value.isNull() || isBlankText(value))
        return written(QStringLiteral("0"));
    if (value.metaType().id() == QMetaType::Bool)
        return written(value.toBool() ? QStringLiteral("1") : QStringLiteral("0"));
    if (value.metaType().id() == QMetaType::QString) {
        const QString t = value.toString().trimmed().toLower();
        // Words are matched after trimming and lower-casing, so " TRUE " gives "1"; other text
        // falls to number conversion, where "abc" is refused and "0" gives "0".
        if (t == u"true" || t == u"verdadero")
            return written(QStringLiteral("1"));
        if (t == u"false" || t == u"falso")
            return written(QStringLiteral("0"));
    }
    Decimal d;
    if (Decimal::fromVariant(value, &d) != Decimal::Conversion::Ok)
        return refused(FieldProblem::NotANumber, value.toString());
    return written(d.isZero() ? QStringLiteral("0") : QStringLiteral("1"));
}

FieldText CampoFecha(const QVariant &value, WhenNoDate whenNoDate)
{
    const bool zeros = whenNoDate == WhenNoDate::Zeros;
    if (!value.isValid() || value.isNull() || isBlankText(value))
        return zeros ? written(QStringLiteral("00000000")) : refused(FieldProblem::Null, QString());
    QDate date;
    switch (value.metaType().id()) {
    case QMetaType::QDate:
        date = value.toDate();
        break;
    case QMetaType::QDateTime:
        date = value.toDateTime().date();
        break;
    case QMetaType::QString: {
        // "yyyy-MM-dd", optionally followed by a time, or "dd/MM/yyyy".
        const QString t = value.toString().trimmed();
        // The ISO form is tried when the text is exactly 10 characters or has a space or "T" after
        // the date, so "2008-03-15 10:00:00" gives "20080315"; a 10-character text that fails as
        // ISO is tried as "dd/MM/yyyy", so "15/03/2008" gives the same.
        if (t.size() == 10 || (t.size() > 10 && (t[10] == u' ' || t[10] == u'T')))
            date = QDate::fromString(t.left(10), QStringLiteral("yyyy-MM-dd"));
        if (!date.isValid() && t.size() == 10)
            date = QDate::fromString(t, QStringLiteral("dd/MM/yyyy"));
        break;
    }
    default:
        break;
    }
    // Values of other types stay invalid here. A valid date outside years 1-9999 cannot fill four
    // digits and is refused as NotRepresentable, an unparsed value as NotANumber;
    // WhenNoDate::Zeros turns both into "00000000".
    if (!date.isValid() || date.year() < 1 || date.year() > 9999) {
        if (zeros)
            return written(QStringLiteral("00000000"));
        return refused(date.isValid() ? FieldProblem::NotRepresentable : FieldProblem::NotANumber, value.toString());
    }
    return written(QStringLiteral("%1%2%3")
                       .arg(date.year(), 4, 10, QChar(u'0'))
                       .arg(date.month(), 2, 10, QChar(u'0'))
                       .arg(date.day(), 2, 10, QChar(u'0')));
}

FieldText CuitSinGuiones(const QString &dashedCuit)
{
    // The characters at positions 2 and 11 are dropped whatever they hold; the dashes are not
    // checked. A 13-character input gives 2 + 8 + 1 = 11 characters, a longer one more and a
    // shorter one fewer. Digits are checked only as file characters, not as digits.
    const QString digits = dashedCuit.mid(0, 2) + dashedCuit.mid(3, 8) + dashedCuit.mid(12);
    if (digits.size() > 11)
        return refused(FieldProblem::DoesNotFit, dashedCuit);
    if (digits.size() < 11)
        return refused(FieldProblem::NotRepresentable, dashedCuit);
    for (const QChar c : digits)
        if (!isFileCharacter(c))
            return refused(FieldProblem::NotRepresentable, dashedCuit);
    return written(digits);
}

FieldText ArmarLineaVolumen(qint64 volume, qint64 volumes, qint64 lines)
{
    // Each part goes through N(w,0), so a volume or volume count above 99 or a line count above
    // 999999 is refused as DoesNotFit; the first failing part is answered.
    const FieldText v = CampoNumerico(Decimal::fromInteger(volume), 2, 0);
    if (!v.ok())
        return v;
    const FieldText n = CampoNumerico(Decimal::fromInteger(volumes), 2, 0);
    if (!n.ok())
        return n;
    const FieldText c = CampoNumerico(Decimal::fromInteger(lines), 6, 0);
    if (!c.ok())
        return c;
    return written(QStringLiteral("HEAD10 ") + v.text + u' ' + n.text + u' ' + c.text);
}

QString CadTxt(const QString &text)
{
    // Characters are replaced, not removed, so the length stays the same; DEL (127) and characters
    // above 159 are kept.
    QString out = text;
    for (QChar &c : out) {
        const char16_t u = c.unicode();
        if (u < 32 || (u >= 128 && u <= 159))
            c = u' ';
    }
    return out;
}

bool EncodeLinea(const QString &line, QByteArray *out)
{
    // Printable ASCII and 0xA0-0xFF are the same byte in Windows-1252 and in
    // Latin-1: the common line is copied byte by byte as it is checked.
    const qsizetype at = out->size();
    // The buffer is grown up front for one byte per character plus the line feed; every failure
    // path below shrinks it back to `at`.
    out->resize(at + line.size() + 1);
    char *p = out->data() + at;
    bool latin1 = true;
    for (const QChar c : line) {
        const char16_t u = c.unicode();
        if ((u >= 0x20 && u < 0x7F) || (u >= 0xA0 && u <= 0xFF)) {
            *p++ = char(u);
            continue;
        }
        if (!isFileCharacter(c)) {
            out->resize(at);
            return false;
        }
        latin1 = false;  // one of the printable characters Windows-1252 keeps at 0x80-0x9F
        break;
    }
    // When every character took the fast path, p points at the byte reserved for the line feed.
    if (latin1) {
        *p = '\n';
        return true;
    }
    // Otherwise the partial copy is dropped and the whole line is checked first, so the encoder
    // never sees a character the file refuses.
    out->resize(at);
    for (const QChar c : line)
        if (!isFileCharacter(c))
            return false;
    // One encoder for the whole run: making one per line costs more than the line.
    thread_local QStringEncoder encoder("windows-1252");
    // Clears any state or error left by the previous line before this one is encoded.
    encoder.resetState();
    const QByteArray bytes = encoder.encode(line);
    // A byte count different from the character count means some character did not become exactly
    // one byte, which fixed widths cannot allow.
    if (encoder.hasError() || bytes.size() != line.size())
        return false;
    out->append(bytes);
    out->append('\n');
    return true;
}

QString generationErrorMessage(int number, const QString &description, int step)
{
    // One pass over the pattern: a "%1" inside the description stays as it is.
    return QStringLiteral("Se produjo el Error: %1 - %2 - Linea %3")
        .arg(QString::number(number), description, QString::number(step));
}

QString fieldErrorMessage(const QString &recordType, const QString &column, const FieldText &field, int step)
{
    QString reason;
    // Null and NotANumber messages name neither record nor column; only the other problems give
    // error 3349 with the record type, column, value and reason.
    switch (field.problem) {
    case FieldProblem::None:
        return QString();
    case FieldProblem::Null:
        return generationErrorMessage(94, QStringLiteral("Uso no válido de Null"), step);
    case FieldProblem::NotANumber:
        return generationErrorMessage(13, QStringLiteral("No coinciden los tipos"), step);
    case FieldProblem::DoesNotFit:
        reason = QStringLiteral("no cabe en el campo");
        break;
    case FieldProblem::Negative:
        reason = QStringLiteral("es negativo");
        break;
    case FieldProblem::NotRepresentable:
        reason = QStringLiteral("no es representable");
        break;
    }
    return generationErrorMessage(
        3349, QStringLiteral("Registro %1, campo %2, valor %3: %4").arg(recordType, column, field.value, reason), step);
}

// The text begins with the type, so a record's first two characters are its type and the fields
// follow.
RecordLine::RecordLine(const QString &type) : m_type(type), m_text(type) {}

RecordLine &RecordLine::add(const QString &column, const FieldText &field)
{
    // After a failure nothing more is added or recorded, so the kept failure is always the first
    // one.
    if (!ok())
        return *this;
    if (!field.ok()) {
        m_failure = field;
        m_failedColumn = column;
        return *this;
    }
    m_text += field.text;
    return *this;
}

RecordLine &RecordLine::addChecked(QStringView text)
{
    if (ok())
        m_text += text;
    return *this;
}

QString RecordLine::errorMessage(int step) const
{
    return fieldErrorMessage(m_type, m_failedColumn, m_failure, step);
}

}  // namespace qvrs
