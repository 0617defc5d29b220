// The verification number of a return: six characters that name the generated
// file and are printed on the form. It depends only on the CUIT, the year and
// sequence, the operations' total FOB and the time of day saved with the
// return, so an unchanged return always gets the same number.
#pragma once

#include "presentation/RecordFields.h"

#include <QByteArray>
#include <QString>
#include <QTime>
#include <QVariant>

namespace qvrs {

// CRC-16/CCITT-FALSE: polynomial 0x1021, initial value 0xFFFF, bits not
// reflected, no final XOR. Check value: 0x29B1 for the ASCII text "123456789".
quint16 crc16CcittFalse(const QByteArray &data);

// The verification component (function 2): the CRC-16/CCITT-FALSE of the
// four 15-digit texts one after the other (60 ASCII characters), as a signed
// 16-bit integer (0xFFFF is -1).
qint16 Vermag32Funcion2(const QString &a, const QString &b, const QString &c, const QString &d);

// One text for the component: a value that is not a number, or is negative,
// counts as 0; the value times 10^decimals, rounded half away from zero, with
// leading zeros to 15 digits. A value that needs more than 15 digits is
// refused (DoesNotFit).
FieldText CampoVerificador(const QVariant &value, int decimals);
FieldText CampoVerificador(const Decimal &value, int decimals);

// The time of day as H = "hhmmss" (hours 00 to 23). A missing time counts as
// midnight, "000000".
QString horaVerificador(const QTime &time);

// Steps after the component: a negative result plus 65536, written with six
// digits, its first character (always "0") replaced by the fourth character
// of H: r = 3021 and H = "094730" give "703021".
QString nroVerificadorDesdeResultado(qint16 result, const QString &hhmmss);

// The verification number of a return:
//   A = the CUIT's 11 digits (CuitSinGuiones of the dashed session CUIT), 0 decimals;
//   B = the year followed by the sequence digit as one number (2008, 1 -> 20081);
//   C = the sum of Monto_FOB_Total of the return, 2 decimals;
//   D = H of DDJJ.HORA;
// then Vermag32Funcion2(A, B, C, D) and nroVerificadorDesdeResultado. Refused
// only when a text needs more than 15 digits (a total of 10^13 or more);
// `value` then holds the total.
FieldText CalcularNroVerificador(const QString &sessionCuit, int year, int sequence, Money totalFob, const QTime &hora);

}  // namespace qvrs
