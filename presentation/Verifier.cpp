/*
 * Builds the six-character verification number: four values become 15-digit texts through
 * CampoVerificador, their CRC-16/CCITT-FALSE is taken as a signed number, and
 * nroVerificadorDesdeResultado turns that into the final text.
 */
#include "presentation/Verifier.h"

namespace qvrs {

quint16 crc16CcittFalse(const QByteArray &data)
{
    quint16 crc = 0xFFFF;
    for (const char ch : data) {
        // Each byte enters the high half of the register and is shifted out bit by bit, XORing the
        // polynomial whenever the top bit leaves.
        crc ^= quint16(quint8(ch)) << 8;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x8000) ? quint16((crc << 1) ^ 0x1021) : quint16(crc << 1);
    }
    return crc;
}

qint16 Vermag32Funcion2(const QString &a, const QString &b, const QString &c, const QString &d)
{
    // The texts are digits only, so Latin-1 and the ANSI code page agree.
    return qint16(crc16CcittFalse((a + b + c + d).toLatin1()));
}

FieldText CampoVerificador(const Decimal &value, int decimals)
{
    // A negative value counts as zero before scaling; the scaled value is then rounded to an
    // integer by N(15,0): 1234.5 with 2 decimals gives "000000000123450".
    const Decimal counted = value.isNegative() ? Decimal() : value;
    FieldText f = CampoNumerico(counted.shifted(decimals), 15, 0);
    if (!f.ok())
        f.value = value.toUserText();  // the value as given, not the scaled one
    return f;
}

FieldText CampoVerificador(const QVariant &value, int decimals)
{
    Decimal d;
    if (Decimal::fromVariant(value, &d) != Decimal::Conversion::Ok)
        d = Decimal();
    return CampoVerificador(d, decimals);
}

QString horaVerificador(const QTime &time)
{
    return time.isValid() ? time.toString(QStringLiteral("HHmmss")) : QStringLiteral("000000");
}

QString nroVerificadorDesdeResultado(qint16 result, const QString &hhmmss)
{
    // r lies in 0-65535, at most five digits, so the padded text always starts with "0".
    const int r = result < 0 ? int(result) + 65536 : int(result);
    QString t = QStringLiteral("%1").arg(r, 6, 10, QChar(u'0'));
    if (t.startsWith(u'0') && hhmmss.size() >= 4)
        t[0] = hhmmss[3];
    return t;
}

FieldText CalcularNroVerificador(const QString &sessionCuit, int year, int sequence, Money totalFob, const QTime &hora)
{
    const QString h = horaVerificador(hora);
    // A CUIT that is not 11 characters counts as "not a number", that is 0.
    const FieldText cuit = CuitSinGuiones(sessionCuit);
    const FieldText a = CampoVerificador(cuit.ok() ? QVariant(cuit.text) : QVariant(), 0);
    // Year and sequence are joined as text before conversion: 2008 and 12 give 200812.
    const FieldText b = CampoVerificador(QVariant(QString::number(year) + QString::number(sequence)), 0);
    const FieldText c = CampoVerificador(Decimal::fromMoney(totalFob), 2);
    const FieldText d = CampoVerificador(QVariant(h), 0);
    // The first refused text is answered as it is.
    for (const FieldText *f : {&a, &b, &c, &d})
        if (!f->ok())
            return *f;
    FieldText out;
    out.text = nroVerificadorDesdeResultado(Vermag32Funcion2(a.text, b.text, c.text, d.text), h);
    return out;
}

}  // namespace qvrs
