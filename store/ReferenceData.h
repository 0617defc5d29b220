// Builds the databases the program reads but does not own, from the CSV files
// kept in data/: the reference database Kv010000.mdb, the tariff nomenclator
// pos_aran.mdb and a demo host register verq.mdb. Used by the installation
// tool and by the tests.
#pragma once

#include <QString>

namespace qvrs {

// Each throws DbError (or std::runtime_error for a bad CSV) and leaves no file
// behind on failure. An existing file at the path is replaced.
void buildReferenceDatabase(const QString &dataDir, const QString &path, const QString &password);
void buildNomenclator(const QString &dataDir, const QString &path, const QString &password);
void buildHostRegister(const QString &dataDir, const QString &path, const QString &password);

// Lays out an installation: programDir with Kv010000.mdb, pos_aran.mdb, the
// help file QVRS.hlp and the report templates (*.rpt) copied from dataDir, and
// verq.mdb in the parent folder of programDir. QVRS.mdb is not created.
void layOutInstallation(const QString &dataDir, const QString &programDir, const QString &password);

}  // namespace qvrs
