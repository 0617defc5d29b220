// The taxpayer's returns of every kind with the size of their parts, for the
// command-line front's list.
#pragma once

#include "platform/Database.h"

#include <QString>

#include <vector>

namespace qvrs {

struct ReturnSummary {
    qint16 dj = 0;
    qint32 periodo = 0;
    qint32 mes = 0;
    qint16 secuencia = 0;
    qint16 tipoDj = 0;
    bool irregular = false;
    bool sinMovimientos = false;  // SinMovim; Null counts as false
    qint64 subjects = 0;          // rows of SOCIEDADES_EXTRANJERAS
    qint64 operations = 0;        // rows of Operaciones

    bool operator==(const ReturnSummary &) const = default;
};

// Every DDJJ row of the taxpayer, by kind, year, month, sequence, type and
// irregular flag. One statement; the counts go through the primary keys.
std::vector<ReturnSummary> listReturns(Database &own, const QString &cuit);

}  // namespace qvrs
