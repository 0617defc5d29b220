// Copying a declaration into a new key of the same taxpayer and kind: the
// checks of the copy window, the activity of the destination, and the copy of
// the register row and the four part tables.
#pragma once

#include "declarations/Register.h"

#include <QString>
#include <QTime>

namespace qvrs {

// What the copy window shows of the origin and what the user gave for the destination.
struct CopyFields {
    QString originCuit;  // the CUIT shown in "Origen" (empty: nothing selected)
    qint32 originYear = 0;
    qint32 originMonth = 0;
    QString originSequenceText;  // "Original" or "Rectificativa " + n
    QString originType;          // "MENSUAL"

    QString destYear;          // txtDato(0)
    QString destMonth;         // cboMes text
    QString destSequence;      // txtDato(2)
    QString destSequenceText;  // cboSecuencia text
    QString destType;          // cbotipodj text
    qint16 destTypeData = kTipoDjMensual;
};

// The eight checks of Copiar, in order; the first failure, or an empty result.
// The last one asks the database (throws DbError). IRREGULAR is not part of
// the existence test: a declaration of the same year, month and sequence with
// the other irregular flag blocks the copy.
CheckFailure checkCopy(Database &own, const CopyFields &fields, const QString &cuit, int dj);

// The activity of the destination and the message the user is shown (empty for none).
struct DestinationActivity {
    double activity = 0;
    QString message;
};
// From the declaration of the previous sequence of the destination year (any
// month and kind); otherwise from the host register, with a message unless the
// destination is an original.
DestinationActivity destinationActivity(Database &own, Database *host, const QString &cuit, qint32 year, int sequence,
                                        qint32 taxpayerNumber);

struct CopyDestination {
    DeclarationKey key;  // CUIT, year, month and sequence chosen; kind, type and irregular of the origin
    qint16 mesCierre = 0;
    double actividad = 0;
    QTime hora;
};

// The part tables in the order they are copied.
const QStringList &copiedPartTables();

// Copies the origin's DDJJ row (when it exists) and its rows of the four part
// tables under the destination key, every other column unchanged. One
// transaction: on any failure nothing of the destination is left and the
// error is thrown (DbError).
void copyDeclaration(Database &own, const Criteria &origin, const CopyDestination &destination);

}  // namespace qvrs
