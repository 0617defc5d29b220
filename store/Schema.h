// The structure of the program's own database: five data tables and the links
// to the reference database.
//
// The column table below is the one description of the data tables: the
// tables are created from it, a declaration is copied by it, and the
// validators of imported rows read their widths and types from it.
#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

#include <vector>

namespace qvrs {

class Database;

// Column types, numbered as the engine the files were designed for numbers them.
enum class ColumnType {
    Boolean = 1,
    Int16 = 3,
    Int32 = 4,
    Currency = 5,  // exact amount, four decimals (Money)
    Double = 7,
    DateTime = 8,
    Text = 10,
};

struct ColumnDef {
    QString name;  // as the schema spells it
    ColumnType type = ColumnType::Int16;
    int width = 0;                   // text columns: the greatest number of characters
    bool zeroLengthAllowed = false;  // text columns: an empty text is accepted
    // The value a new row takes when the column is left unset: Null when the
    // column has none, the empty text, 0, or false.
    QVariant defaultValue;
    bool inPrimaryKey = false;

    bool isText() const { return type == ColumnType::Text; }
    bool isNumber() const
    {
        return type == ColumnType::Int16 || type == ColumnType::Int32 || type == ColumnType::Double
               || type == ColumnType::Currency;
    }
    // Smallest and greatest value of an integer column.
    qint64 minimum() const;
    qint64 maximum() const;
};

struct TableDef {
    QString name;                    // as the schema spells it
    std::vector<ColumnDef> columns;  // schema order: the seven key columns first
    QStringList primaryKey;          // column names in key order

    // Column by name without regard to letter case; nullptr when there is none.
    const ColumnDef *column(const QString &name) const;
    int indexOf(const QString &name) const;
    QStringList columnNames() const;
    // The columns after the seven key columns, in schema order.
    QStringList otherColumnNames() const;
};

// The seven columns of the declaration key, in key order, as every data table has them.
const std::vector<ColumnDef> &declarationKeyColumns();
// The five data tables in creation order: Operaciones, CUESTIONARIO, DDJJ,
// FORMAS_VINCULACION, SOCIEDADES_EXTRANJERAS.
const std::vector<TableDef> &dataTables();
// A data table by name without regard to letter case; nullptr when there is none.
const TableDef *findDataTable(const QString &name);
// Same, throwing std::out_of_range for a name that is not a data table.
const TableDef &dataTable(const QString &name);

// The 24 lookup tables of Kv010000.mdb reached through links, in the order they are checked.
const QStringList &referenceLinkNames();

// Creates QVRS.mdb in the program folder with the session's password. The file
// is written under a temporary name and put in place only when complete, so a
// failure (for instance Kv010000.mdb unreadable) leaves no half-built database.
void CreateOwnDatabase();
void createOwnDatabaseAt(const QString &path, const QString &referencePath, const QString &connect);

// DDL of one data table (also used by tests and tools that need an empty copy).
QString tableDefinition(const QString &table);
// The five data tables in creation order.
const QStringList &dataTableNames();

}  // namespace qvrs
