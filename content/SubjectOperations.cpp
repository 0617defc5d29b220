/*
 * Binds one declaration key and one subject code to the own database and answers each query and
 * change of that subject's operations through OperationsTable. OperationLookups and
 * OperationRules, built on the same database, supply the lists and the field rules. The static
 * list methods give the grid its SQL pieces: listFrom's eight placeholders are filled in order by
 * listParams, the declaration's values first and the subject code last. agregar and modificar take
 * a Transaction and commit only after the row is stored.
 */
#include "content/SubjectOperations.h"

namespace qvrs {

SubjectOperations::SubjectOperations(Database &ownDb, Database *nomenclator, const DeclarationKey &key,
                                     qint32 codSociedad)
    : m_db(ownDb), m_key(key), m_codSociedad(codSociedad), m_lookups(ownDb, nomenclator), m_rules(ownDb, m_lookups, key)
{
}

QString SubjectOperations::listSelect()
{
    // The type's description is looked up row by row for the rows a page
    // shows; the count of the list then reads the key's index alone. An
    // operation of a type the table of types does not know is listed too.
    return QStringLiteral("o.\"COD_sociedad\" AS \"COD_sociedad\", o.\"ID\" AS \"ID\", "
                          "o.\"COD_OPERACION\" AS \"cod_operacion\", "
                          "(SELECT d.\"Descripcion\" FROM \"OPERACIONES_ANUAL_DESCRIPCION\" d "
                          "WHERE d.\"codigo_operacion\" = o.\"COD_OPERACION\") AS \"Operacion\"");
}

QString SubjectOperations::listFrom()
{
    return QStringLiteral("FROM \"Operaciones\" o "
                          "WHERE o.\"CUIT\" = ? AND o.\"PERIODO\" = ? AND o.\"MES\" = ? AND o.\"SECUENCIA\" = ? "
                          "AND o.\"DJ\" = ? AND o.\"TIPO_DJ\" = ? AND o.\"IRREGULAR\" = ? AND o.\"COD_sociedad\" = ?");
}

Params SubjectOperations::listParams(const DeclarationKey &key, qint32 codSociedad)
{
    // The order must match listFrom's placeholders: the declaration criteria's values, then
    // COD_sociedad for the last "?".
    return DeclarationCriteria(key).values + Params{codSociedad};
}

QStringList SubjectOperations::listKeyColumns()
{
    return {kColumnaSociedad, kColumnaId};
}

qint64 SubjectOperations::count()
{
    return OperationsTable(m_db).countOfSubject(m_key, m_codSociedad);
}

std::optional<OperationRecord> SubjectOperations::find(qint32 id)
{
    return OperationsTable(m_db).find(m_key, m_codSociedad, id);
}

Money SubjectOperations::suma(OperationFrame frame)
{
    OperationsTable table(m_db);
    // General breaks out of the switch, so it, and any value not named here, falls to the total of
    // the other types.
    switch (frame) {
    case OperationFrame::Importacion:
        return table.totalOfSubjectAndCode(m_key, m_codSociedad, kOperacionImportacion);
    case OperationFrame::Exportacion:
        return table.totalOfSubjectAndCode(m_key, m_codSociedad, kOperacionExportacion);
    case OperationFrame::General:
        break;
    }
    return table.totalOfSubjectOthers(m_key, m_codSociedad);
}

FrameSums SubjectOperations::sumas()
{
    // One pass over the subject's operations gives the three sums: each sum
    // alone would read every operation of the subject again.
    const Criteria c = DeclarationCriteria(m_key);
    // A CASE without ELSE yields NULL for rows of another type, so each sum adds only its own
    // type's amounts; a sum over no matching rows is NULL.
    Cursor cur =
        m_db.cursor(QStringLiteral("select sum(case when \"COD_OPERACION\" = 1 then \"Monto_FOB_Total\" end), "
                                   "sum(case when \"COD_OPERACION\" = 2 then \"Monto_FOB_Total\" end), "
                                   "sum(case when \"COD_OPERACION\" not in (1, 2) then \"Monto_FOB_Total\" end) "
                                   "from \"Operaciones\" where ")
                        + c.text + QStringLiteral(" and \"COD_sociedad\" = ?"),
                    c.values + Params{m_codSociedad});
    FrameSums s;
    if (cur.next()) {
        // A NULL sum, meaning no operation of that type, is read as zero Money. With no rows at
        // all, the three sums stay at their defaults.
        s.importacion = cur.money(0).value_or(Money());
        s.exportacion = cur.money(1).value_or(Money());
        s.general = cur.money(2).value_or(Money());
    }
    return s;
}

qint32 SubjectOperations::agregar(const OperationEntry &entry)
{
    OperationsTable table(m_db);
    Transaction tx(m_db);
    // The next number is read inside the same transaction as the insert, before the record is
    // built from it.
    OperationRecord record = m_rules.nuevoRegistro(m_codSociedad, table.nextNumber(m_key));
    m_rules.escribir(entry, record);
    table.insert(record);
    tx.commit();
    return record.id;
}

void SubjectOperations::modificar(qint32 id, const OperationEntry &entry)
{
    OperationsTable table(m_db);
    Transaction tx(m_db);
    // The record is read inside the transaction, and escribir writes the entry into that record in
    // place, so columns the entry does not set keep their stored values.
    std::optional<OperationRecord> record = table.find(m_key, m_codSociedad, id);
    if (!record)
        throw DbError(DbErrOperaciones::NoCurrentRecord, QStringLiteral("No current record."));
    m_rules.escribir(entry, *record);
    table.update(*record);
    tx.commit();
}

bool SubjectOperations::eliminar(qint32 id)
{
    return OperationsTable(m_db).remove(m_key, m_codSociedad, id);
}

int SubjectOperations::eliminarTodas()
{
    return OperationsTable(m_db).removeOfSubject(m_key, m_codSociedad);
}

}  // namespace qvrs
