#include "content/SubjectOperations.h"

namespace qvrs {

SubjectOperations::SubjectOperations(Database &ownDb, Database *nomenclator, const DeclarationKey &key,
                                     qint32 codSociedad)
    : m_db(ownDb), m_key(key), m_codSociedad(codSociedad), m_lookups(ownDb, nomenclator), m_rules(ownDb, m_lookups, key)
{
}

QString SubjectOperations::listSelect()
{
    return QStringLiteral("o.\"COD_sociedad\" AS \"COD_sociedad\", o.\"ID\" AS \"ID\", "
                          "o.\"COD_OPERACION\" AS \"cod_operacion\", d.\"Descripcion\" AS \"Operacion\"");
}

QString SubjectOperations::listFrom()
{
    // Every operation of the subject is listed, also one of a type the table of
    // types does not know: the sums and "Eliminar Todos" count it as well.
    return QStringLiteral("FROM \"Operaciones\" o LEFT JOIN \"OPERACIONES_ANUAL_DESCRIPCION\" d "
                          "ON d.\"codigo_operacion\" = o.\"COD_OPERACION\" "
                          "WHERE o.\"CUIT\" = ? AND o.\"PERIODO\" = ? AND o.\"MES\" = ? AND o.\"SECUENCIA\" = ? "
                          "AND o.\"DJ\" = ? AND o.\"TIPO_DJ\" = ? AND o.\"IRREGULAR\" = ? AND o.\"COD_sociedad\" = ?");
}

Params SubjectOperations::listParams(const DeclarationKey &key, qint32 codSociedad)
{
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

qint32 SubjectOperations::agregar(const OperationEntry &entry)
{
    OperationsTable table(m_db);
    Transaction tx(m_db);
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
