/*
 * Lists every DDJJ row of one CUIT in a single statement, with two correlated subqueries that
 * count the rows of SOCIEDADES_EXTRANJERAS and Operaciones belonging to each row, and copies each
 * result row into a ReturnSummary.
 */
#include "app/ReturnList.h"

namespace qvrs {

namespace {

// Rows of a part table under the key of the DDJJ row `d`.
QString countOf(const char *table)
{
    // The subquery compares all seven key columns with the outer row aliased d, so a part row is
    // counted only for its exact return. A row that differs in SECUENCIA or IRREGULAR alone counts
    // elsewhere.
    return QStringLiteral(
               "(select count(*) from \"%1\" p where p.\"CUIT\" = d.\"CUIT\" and p.\"PERIODO\" = d.\"PERIODO\" "
               "and p.\"MES\" = d.\"MES\" and p.\"SECUENCIA\" = d.\"SECUENCIA\" and p.\"DJ\" = d.\"DJ\" and "
               "p.\"TIPO_DJ\" = d.\"TIPO_DJ\" and p.\"IRREGULAR\" = d.\"IRREGULAR\")")
        .arg(QLatin1String(table));
}

}  // namespace

std::vector<ReturnSummary> listReturns(Database &own, const QString &cuit)
{
    // Columns 7 and 8 are the two counts, read back by position below. The order by clause fixes
    // the list's order as kind, year, month, sequence, type, irregular.
    Cursor c = own.cursor(QStringLiteral("select d.\"DJ\", d.\"PERIODO\", d.\"MES\", d.\"SECUENCIA\", d.\"TIPO_DJ\", "
                                         "d.\"IRREGULAR\", d.\"SinMovim\", %1, %2 from \"DDJJ\" d where d.\"CUIT\" = ? "
                                         "order by d.\"DJ\", d.\"PERIODO\", d.\"MES\", d.\"SECUENCIA\", d.\"TIPO_DJ\", "
                                         "d.\"IRREGULAR\"")
                              .arg(countOf("SOCIEDADES_EXTRANJERAS"), countOf("Operaciones")),
                          {cuit});
    std::vector<ReturnSummary> list;
    while (c.next()) {
        ReturnSummary r;
        r.dj = qint16(c.int64(0));
        r.periodo = qint32(c.int64(1));
        r.mes = qint32(c.int64(2));
        r.secuencia = qint16(c.int64(3));
        r.tipoDj = qint16(c.int64(4));
        // Any nonzero IRREGULAR reads as true.
        r.irregular = c.int64(5) != 0;
        // A Null SinMovim gives an empty optional, which reads as false.
        r.sinMovimientos = c.boolean(6).value_or(false);
        r.subjects = c.int64(7);
        r.operations = c.int64(8);
        list.push_back(r);
    }
    return list;
}

}  // namespace qvrs
