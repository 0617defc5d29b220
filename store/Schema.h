// The structure of the program's own database: five data tables and the links
// to the reference database.
#pragma once

#include <QString>
#include <QStringList>

namespace qvrs {

class Database;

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
