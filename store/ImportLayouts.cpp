/*
 * Reads and edits the import layouts: the table types, the formats of each type, the fields of
 * each type and, per format, each field's from and to columns. Reads go through readAll and the
 * readX mappers, whose column indexes follow the kXColumns lists. Every edit of more than one
 * statement runs inside a Transaction whose commit() is its last step. rename and remove report
 * the refusals they check as result values; only an overlong name throws.
 */
#include "store/ImportLayouts.h"

namespace qvrs {

namespace {

const QString kFormatColumns = QStringLiteral("idformato, tipo_tabla, Nombre, Separador_Decimal");
const QString kFieldColumns =
    QStringLiteral("codigo_import, idcampo, concepto_campo, Nombre_Campo, LongitudP, tipo_campo, obligatorio");
// The same list names the columns of the insert in savePositions, so its order is also the binding
// order there.
const QString kPositionColumns = QStringLiteral("idformato, codigo_import, idcampo, Desde, Hasta, importa");

ImportFormatRecord readFormat(const Cursor &c)
{
    return {qint32(c.int64(0)), qint32(c.int64(1)), c.text(2), qint16(c.int64(3))};
}

ImportFieldRecord readField(const Cursor &c)
{
    return {qint32(c.int64(0)), qint32(c.int64(1)),          c.text(2), c.text(3), qint16(c.int64(4)),
            qint16(c.int64(5)), c.boolean(6).value_or(false)};
}

FieldPositionRecord readPosition(const Cursor &c)
{
    return {qint32(c.int64(0)), qint32(c.int64(1)), qint32(c.int64(2)),
            qint16(c.int64(3)), qint16(c.int64(4)), c.boolean(5).value_or(false)};
}

// Runs one query and maps each row with the given reader, keeping the query's order.
template <class Record>
std::vector<Record> readAll(Database &db, const QString &sql, const Params &values, Record (*read)(const Cursor &))
{
    std::vector<Record> out;
    Cursor c = db.cursor(sql, values);
    while (c.next())
        out.push_back(read(c));
    return out;
}

}  // namespace

std::vector<TableTypeRecord> ImportLayouts::tableTypes()
{
    std::vector<TableTypeRecord> out;
    Cursor c =
        m_db.cursor(QStringLiteral("select codigo_Tabla, nombre_Tabla from Importacion_CodigoImport order by rowid"));
    while (c.next())
        out.push_back({qint32(c.int64(0)), c.text(1)});
    return out;
}

std::vector<ImportFormatRecord> ImportLayouts::formats(qint32 tableType)
{
    return readAll(
        m_db,
        QStringLiteral("select %1 from Importacion_Formatos where tipo_tabla = ? order by rowid").arg(kFormatColumns),
        {tableType}, readFormat);
}

std::optional<ImportFormatRecord> ImportLayouts::format(qint32 idFormato)
{
    Cursor c = m_db.cursor(
        QStringLiteral("select %1 from Importacion_Formatos where idformato = ?").arg(kFormatColumns), {idFormato});
    if (!c.next())
        return std::nullopt;
    return readFormat(c);
}

qint64 ImportLayouts::formatCount(qint32 tableType)
{
    Cursor c =
        m_db.cursor(QStringLiteral("select count(*) from Importacion_Formatos where tipo_tabla = ?"), {tableType});
    // 0 when the query yields no row.
    return c.next() ? c.int64(0) : 0;
}

ImportLayouts::RenameResult ImportLayouts::rename(qint32 idFormato, const QString &name)
{
    // A name of blanks only is refused before any query. The length is checked on the untrimmed
    // name against kFormatNameWidth and reported as a DbError of kind TooLong.
    if (name.trimmed().isEmpty())
        return RenameResult::EmptyName;
    if (name.size() > kFormatNameWidth)
        throw DbError(DbErr::TooLong,
                      QStringLiteral("The field is too small to accept the amount of data you attempted to add."));
    // The lookup, the uniqueness check and the update run in one transaction.
    Transaction tx(m_db);
    const std::optional<ImportFormatRecord> current = format(idFormato);
    if (!current)
        return RenameResult::NoFormat;
    // The names are compared through ucase(), which folds Spanish letters
    // ("ñ" and "Ñ") as the engine's own upper() does not.
    if (current->nombre.toUpper() != name.toUpper()) {
        Cursor c = m_db.cursor(
            QStringLiteral("select count(*) from Importacion_Formatos where ucase(Nombre) = ucase(?)"), {name});
        // Any other format holding the name, in any case, blocks the rename.
        if (c.next() && c.int64(0) > 0)
            return RenameResult::NameTaken;
    }
    m_db.execute(QStringLiteral("update Importacion_Formatos set Nombre = ? where idformato = ?"), {name, idFormato});
    tx.commit();
    return RenameResult::Renamed;
}

ImportLayouts::DeleteResult ImportLayouts::remove(qint32 idFormato)
{
    // Formats numbered up to kLastStandardFormat are never deleted.
    if (idFormato <= kLastStandardFormat)
        return DeleteResult::Standard;
    Transaction tx(m_db);
    // The format's positions go first, so no Importacion_DesdeHasta row is left naming a deleted
    // format.
    m_db.execute(QStringLiteral("delete from Importacion_DesdeHasta where idformato = ?"), {idFormato});
    m_db.execute(QStringLiteral("delete from Importacion_Formatos where idformato = ?"), {idFormato});
    tx.commit();
    return DeleteResult::Deleted;
}

std::vector<ImportFieldRecord> ImportLayouts::fields(qint32 tableType)
{
    return readAll(
        m_db,
        QStringLiteral("select %1 from Importacion_Campos where codigo_import = ? order by idcampo").arg(kFieldColumns),
        {tableType}, readField);
}

std::optional<ImportFieldRecord> ImportLayouts::fieldByConcept(qint32 tableType, const QString &conceptText)
{
    // The concept must match exactly; among several matches, the lowest idcampo is returned.
    Cursor c = m_db.cursor(QStringLiteral("select %1 from Importacion_Campos where codigo_import = ? and "
                                          "concepto_campo = ? order by idcampo limit 1")
                               .arg(kFieldColumns),
                           {tableType, conceptText});
    if (!c.next())
        return std::nullopt;
    return readField(c);
}

std::vector<FieldPositionRecord> ImportLayouts::positions(qint32 idFormato, qint32 tableType)
{
    return readAll(m_db,
                   QStringLiteral("select %1 from Importacion_DesdeHasta where codigo_import = ? and idformato = ? "
                                  "order by idcampo")
                       .arg(kPositionColumns),
                   {tableType, idFormato}, readPosition);
}

void ImportLayouts::savePositions(qint32 idFormato, qint32 tableType, const std::vector<FieldPositionRecord> &positions,
                                  qint16 separadorDecimal)
{
    Transaction tx(m_db);
    // Replaces this format's positions for this table type only. An empty list leaves the format
    // with no positions for that type, and the decimal separator is still updated.
    m_db.execute(QStringLiteral("delete from Importacion_DesdeHasta where idformato = ? and codigo_import = ?"),
                 {idFormato, tableType});
    Statement insert = m_db.prepare(
        QStringLiteral("insert into Importacion_DesdeHasta (%1) values (?, ?, ?, ?, ?, ?)").arg(kPositionColumns));
    for (const FieldPositionRecord &p : positions)
        insert.execute({idFormato, tableType, p.idCampo, p.desde, p.hasta, p.importa});
    m_db.execute(QStringLiteral("update Importacion_Formatos set Separador_Decimal = ? where idformato = ?"),
                 {separadorDecimal, idFormato});
    tx.commit();
}

int ImportLayouts::recordLength(qint32 idFormato)
{
    // The record length is the largest Hasta among the format's positions of every table type,
    // since codigo_import is not filtered.
    Cursor c =
        m_db.cursor(QStringLiteral("select max(Hasta) from Importacion_DesdeHasta where idformato = ?"), {idFormato});
    return c.next() ? int(c.int64(0)) : 0;
}

bool ImportLayouts::hasFieldTypes()
{
    // True as soon as Importacion_TipoCampo holds at least one row.
    Cursor c = m_db.cursor(QStringLiteral("select 1 from Importacion_TipoCampo limit 1"));
    return c.next();
}

}  // namespace qvrs
