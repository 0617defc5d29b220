// The key of a declaration: the seven columns that head every table of a
// declaration, and the WHERE criteria that reach its rows.
#pragma once

#include "platform/Database.h"

#include <QString>

namespace qvrs {

// TIPO_DJ of every declaration: "MENSUAL".
constexpr qint16 kTipoDjMensual = 1;

struct DeclarationKey {
    QString cuit;
    qint32 periodo = 0;
    qint32 mes = 0;
    qint16 secuencia = 0;
    qint16 dj = 0;
    qint16 tipoDj = kTipoDjMensual;
    qint16 irregular = 0;

    // The key of the declaration selected in the session.
    static DeclarationKey fromSession();
    // Makes this the declaration selected in the session (the CUIT included).
    void selectInSession() const;
    bool operator==(const DeclarationKey &) const = default;
};

// WHERE criteria of one declaration with `?` placeholders, and the values to
// bind to them in order. The CUIT travels as a value, so whatever it contains
// it can only ever match itself.
struct Criteria {
    QString text;
    Params values;
};

// "cuit = ?  and periodo = ? and mes = ? and secuencia = ? and dj = ? and tipo_dj = ? and irregular = ?".
// TIPO_DJ is always compared with 1.
Criteria DeclarationCriteria(const DeclarationKey &key);
// The criteria of the declaration selected in the session (no side effect).
Criteria DeclarationCriteria();

}  // namespace qvrs
