#include "platform/NumberFormat.h"

#include <QStringList>

#include <cmath>

namespace qvrs::numfmt {

namespace {

// Puts kThousands before each digit whose count of remaining digits is a multiple of three.
QString group(const QString &digits)
{
    QString out;
    const qsizetype n = digits.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0)
            out += kThousands;
        out += digits[i];
    }
    return out;
}

// "-1234.5600" in plain form -> program form.
QString fromPlain(const QString &plain, bool grouping)
{
    QString t = plain;
    bool negative = t.startsWith(u'-');
    if (negative)
        t.remove(0, 1);
    const qsizetype dot = t.indexOf(u'.');
    QString whole = dot < 0 ? t : t.left(dot);
    const QString frac = dot < 0 ? QString() : t.mid(dot + 1);
    if (grouping)
        whole = group(whole);
    QString out = whole;
    if (!frac.isEmpty())
        out += kDecimal + frac;
    // A value that printed as all zeros, such as "-0.00", loses its minus sign.
    bool allZero = true;
    for (QChar c : whole + frac)
        if (c.isDigit() && c != u'0')
            allZero = false;
    if (negative && !allZero)
        out.prepend(u'-');
    return out;
}

// Program form -> plain form with a dot, or empty on bad text.
QString toPlain(const QString &text)
{
    QString t = text.trimmed();
    if (t.isEmpty())
        return QString();
    QString sign;
    // A leading "+" is dropped; only "-" is carried into the result.
    if (t.startsWith(u'-') || t.startsWith(u'+')) {
        if (t.startsWith(u'-'))
            sign = QStringLiteral("-");
        t.remove(0, 1);
    }
    const qsizetype comma = t.indexOf(kDecimal);
    // A second decimal character makes the text invalid.
    if (comma >= 0 && t.indexOf(kDecimal, comma + 1) >= 0)
        return QString();
    QString whole = comma < 0 ? t : t.left(comma);
    const QString frac = comma < 0 ? QString() : t.mid(comma + 1);
    if (whole.contains(kThousands)) {
        const QStringList parts = whole.split(kThousands);
        for (int i = 0; i < parts.size(); ++i) {
            const auto len = parts[i].size();
            // The first group must have one to three digits and every later group exactly three;
            // anything else gives empty text.
            if ((i == 0 && (len < 1 || len > 3)) || (i > 0 && len != 3))
                return QString();
        }
        whole = parts.join(QString());
    }
    if (whole.isEmpty() && frac.isEmpty())
        return QString();
    for (QChar c : whole + frac)
        if (c.unicode() < '0' || c.unicode() > '9')
            return QString();
    // An empty whole part becomes "0", so text starting with the decimal character, followed by
    // "5", reads as 0.5.
    return sign + (whole.isEmpty() ? QStringLiteral("0") : whole) + (frac.isEmpty() ? QString() : u'.' + frac);
}

}  // namespace

QString formatNumber(double value, int decimals, bool grouping)
{
    return fromPlain(QString::number(value, 'f', decimals), grouping);
}

bool parseNumber(const QString &text, double *out)
{
    const QString plain = toPlain(text);
    if (plain.isEmpty())
        return false;
    bool ok = false;
    const double v = plain.toDouble(&ok);
    if (ok && out)
        *out = v;
    return ok;
}

}  // namespace qvrs::numfmt
