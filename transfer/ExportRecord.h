// The values an export takes from a stored record.
#pragma once

#include "platform/Database.h"

#include <QString>
#include <QVariant>

namespace qvrs {

// The value of an operations field by its Nombre_Campo (compared exactly,
// letter case included), from a row of Operaciones of a declaration of kind
// `dj`: the column of that name (the subject code for "Codigo_Sociedad"), 0 for
// a quantity or unit price without value, the contribution columns only for
// declarations of kind 3 and operation codes 1 and 2, and the empty value of
// the field's type for any other name. Throws DbError for a column the row
// lacks (3265) and for a missing Fecha (94).
QVariant operationExportValue(const Row &record, const QString &fieldName, int type, int dj);

}  // namespace qvrs
