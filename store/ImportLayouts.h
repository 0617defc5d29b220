// The import layouts: six tables of the reference database reached through
// the links of the program's database (Importacion_CodigoImport,
// Importacion_Formatos, Importacion_Campos, Importacion_DesdeHasta,
// Importacion_TipoCampo; Importacion_CodigoTabla is not read).
#pragma once

#include "platform/Database.h"

#include <QString>

#include <optional>
#include <vector>

namespace qvrs {

// Importacion_CodigoImport: a table type that can be imported.
struct TableTypeRecord {
    qint32 codigoTabla = 0;  // codigo_Tabla: 1 foreign subjects, 2 and 3 operations
    QString nombreTabla;     // nombre_Tabla
};

// Importacion_Formatos: a format.
struct ImportFormatRecord {
    qint32 idFormato = 0;         // idformato; 1 to 10 are the standard formats
    qint32 tipoTabla = 0;         // tipo_tabla: the table type
    QString nombre;               // Nombre, up to 70 characters, unique without regard to case
    qint16 separadorDecimal = 0;  // Separador_Decimal: 0 point, 1 comma
};

// Importacion_Campos: a field of a table type.
struct ImportFieldRecord {
    qint32 codigoImport = 0;  // codigo_import: the table type
    qint32 idCampo = 0;       // idcampo
    QString conceptoCampo;    // concepto_campo: label in the position grid
    QString nombreCampo;      // Nombre_Campo: the column it fills
    qint16 longitudP = 0;     // LongitudP: greatest number of characters
    qint16 tipoCampo = 0;     // tipo_campo: 1 amount, 2 character, 3 date, 4 numeric, 5 Boolean
    bool obligatorio = false;
};

// Importacion_DesdeHasta: where a field lies in the lines of a format.
struct FieldPositionRecord {
    qint32 idFormato = 0;
    qint32 codigoImport = 0;
    qint32 idCampo = 0;
    qint16 desde = 0;  // first character, from 1
    qint16 hasta = 0;  // last character, inclusive
    bool importa = true;
};

// Formats 1 to 10 come with the program and cannot be deleted.
constexpr qint32 kLastStandardFormat = 10;
// Nombre holds at most 70 characters.
constexpr int kFormatNameWidth = 70;

class ImportLayouts {
public:
    // The program's database (the links reach the reference database).
    explicit ImportLayouts(Database &own) : m_db(own) {}

    // The table types in the order the table keeps them.
    std::vector<TableTypeRecord> tableTypes();
    // The formats of a table type in the order the table keeps them.
    std::vector<ImportFormatRecord> formats(qint32 tableType);
    std::optional<ImportFormatRecord> format(qint32 idFormato);
    qint64 formatCount(qint32 tableType);

    enum class RenameResult {
        Renamed,
        EmptyName,  // blank after trimming: nothing stored
        NameTaken,  // another format has the name, ignoring letter case (Spanish letters too)
        NoFormat,   // no format with that id
    };
    // Stores the name exactly as given. A name that differs from the format's
    // own name only in letter case is allowed. Throws DbError 3163 (TooLong)
    // for a name longer than 70 characters.
    RenameResult rename(qint32 idFormato, const QString &name);

    enum class DeleteResult {
        Deleted,
        Standard,  // formats 1 to 10 are not deleted
    };
    // Deletes the format and its positions in one transaction.
    DeleteResult remove(qint32 idFormato);

    // The fields of a table type in idcampo order.
    std::vector<ImportFieldRecord> fields(qint32 tableType);
    // The field of a table type with this concept; nothing when there is none.
    std::optional<ImportFieldRecord> fieldByConcept(qint32 tableType, const QString &conceptText);
    // The positions of a format for a table type in idcampo order.
    std::vector<FieldPositionRecord> positions(qint32 idFormato, qint32 tableType);
    // Replaces every position of the format and table type with these (their
    // idFormato and codigoImport are taken from the arguments) and stores the
    // format's decimal separator, in one transaction.
    void savePositions(qint32 idFormato, qint32 tableType, const std::vector<FieldPositionRecord> &positions,
                       qint16 separadorDecimal);
    // The record length of a format: the greatest Hasta of its positions,
    // imported or not; 0 when it has none.
    int recordLength(qint32 idFormato);
    // Importacion_TipoCampo has rows (the import refuses to run without them).
    bool hasFieldTypes();

private:
    Database &m_db;
};

}  // namespace qvrs
