// Which column each parameter of a statement meets, read from the
// statement's text, so that the adapter binds a value as that column takes it
// (see platform/Database.h).
#pragma once

#include "platform/Database.h"

#include <QString>

#include <vector>

struct sqlite3_stmt;

namespace qvrs {

struct ParameterTarget {
    ColumnKind kind = ColumnKind::Other;  // Other: no known column
    QString column;
    bool stored = false;  // stored into the column (INSERT, UPDATE); else compared with it
};

struct ParameterTargets {
    std::vector<ParameterTarget> params;  // by parameter number - 1
};

// The targets of the `count` parameters of a prepared statement: INSERT
// column lists (with VALUES or SELECT), UPDATE ... SET assignments, and
// comparisons "column op ?", "? op column", "column IN (?, ...)" and
// "column BETWEEN ? AND ?". Columns are resolved among the tables the
// statement names, through their declared types.
std::vector<ParameterTarget> findParameterTargets(Database &db, const QString &sql, sqlite3_stmt *stmt, int count);

}  // namespace qvrs
