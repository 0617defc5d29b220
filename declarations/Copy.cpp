#include "declarations/Copy.h"

#include <QStringList>

namespace qvrs {

CheckFailure checkCopy(Database &own, const CopyFields &f, const QString &cuit, int dj)
{
    const QString year = QStringLiteral("txtDato(0)");
    if (f.destYear.trimmed().isEmpty())
        return {QStringLiteral("Debe ingresar el periodo"), year};
    if (f.destMonth.trimmed().isEmpty())
        return {QStringLiteral("Debe ingresar el Mes de Destino"), QString()};
    const int destYear = f.destYear.trimmed().toInt();
    if (f.originYear > destYear)
        return {QStringLiteral("El Período Destino no puede ser inferior al de Origen!."), QString()};
    if (destYear < 1998 || destYear > 2050)
        return {QStringLiteral("El período ingresado no es correcto"), year};
    if (f.originCuit.isEmpty())
        return {QStringLiteral("No hay ninguna Declaración Jurada seleccionada"), QString()};
    if (f.destSequence.trimmed().isEmpty())
        return {QStringLiteral("Debe seleccionar una secuencia"), QStringLiteral("txtDato(2)")};
    const int destMonth = f.destMonth.trimmed().toInt();
    if (destYear == f.originYear && f.destSequenceText.trimmed() == f.originSequenceText.trimmed()
        && f.destType == f.originType && destMonth == f.originMonth)
        return {QStringLiteral("La Declaración Jurada Origen debe ser distinta a la de Destino"), QString()};
    const Rows rows = own.query(QStringLiteral("select 1 from ddjj where [periodo] = ? And [mes] = ? And [cuit] = ? "
                                               "And [secuencia] = ? And [tipo_dj] = ? and [DJ] = ? limit 1"),
                                {destYear, destMonth, cuit, f.destSequence.trimmed().toInt(), int(f.destTypeData), dj});
    if (!rows.empty())
        return {QStringLiteral("Ya ha sido cargada una Declaración Jurada para ese período"), QString()};
    return {};
}

DestinationActivity destinationActivity(Database &own, Database *host, const QString &cuit, qint32 year, int sequence,
                                        qint32 taxpayerNumber)
{
    DestinationActivity a;
    if (sequence != 0) {
        if (const auto previous = previousSequenceActivity(own, cuit, year, sequence)) {
            a.activity = *previous;
            return a;
        }
        a.message = sequence == 1
                        ? QStringLiteral("Por no tener cargada la DD.JJ. original, los datos referenciales se "
                                         "tomarán del Kavant")
                        : QStringLiteral("Por no tener cargada la rectificativa %1 los datos referenciales se "
                                         "tomarán del Kavant")
                              .arg(sequence - 1);
    }
    a.activity = host ? hostPrincipalActivity(*host, taxpayerNumber) : 0.0;
    return a;
}

const QStringList &copiedPartTables()
{
    static const QStringList names = {QStringLiteral("CUESTIONARIO"), QStringLiteral("SOCIEDADES_EXTRANJERAS"),
                                      QStringLiteral("FORMAS_VINCULACION"), QStringLiteral("Operaciones")};
    return names;
}

namespace {

const QStringList kKeyColumns = {QStringLiteral("CUIT"),      QStringLiteral("PERIODO"), QStringLiteral("MES"),
                                 QStringLiteral("SECUENCIA"), QStringLiteral("DJ"),      QStringLiteral("TIPO_DJ"),
                                 QStringLiteral("IRREGULAR")};

// The table's columns after the key, in schema order.
QStringList otherColumns(Database &db, const QString &table)
{
    QStringList names;
    for (const Row &r : db.query(QStringLiteral("pragma table_info(\"%1\")").arg(table))) {
        const QString name = r.value(QStringLiteral("name")).toString();
        if (!kKeyColumns.contains(name, Qt::CaseInsensitive))
            names << name;
    }
    return names;
}

QString bracketed(const QStringList &names)
{
    QStringList out;
    for (const QString &n : names)
        out << u'[' + n + u']';
    return out.join(QStringLiteral(", "));
}

void copyPartTable(Database &own, const QString &table, const Criteria &origin, const DeclarationKey &to)
{
    const QVariant count = own.scalar(
        QStringLiteral(" SELECT  count(1)  FROM ") + table + QStringLiteral(" where ") + origin.text, origin.values);
    if (count.isNull() || count.toLongLong() == 0)
        return;
    const QStringList others = otherColumns(own, table);
    const QString sql =
        QStringLiteral(" INSERT INTO %1 ( %2, %3) SELECT  [CUIT], ?, ?, ?, ?, ?, ?, %3 FROM %1 where %4")
            .arg(table, bracketed(kKeyColumns), bracketed(others), origin.text);
    Params values = {int(to.periodo), int(to.mes), int(to.secuencia), int(to.dj), int(to.tipoDj), int(to.irregular)};
    values += origin.values;
    own.execute(sql, values);
}

}  // namespace

void copyDeclaration(Database &own, const Criteria &origin, const CopyDestination &d)
{
    Transaction t(own);
    const Rows source = own.query(QStringLiteral("select * from DDJJ where ") + origin.text, origin.values);
    if (!source.empty()) {
        NewDeclaration row;
        row.key = d.key;
        row.key.cuit = source.front().value(QStringLiteral("CUIT")).toString();
        row.mesCierre = d.mesCierre;
        row.actividad = d.actividad;
        row.hora = d.hora;
        row.sinMovim = source.front().value(QStringLiteral("SinMovim")).toBool();
        insertDeclaration(own, row);
    }
    for (const QString &table : copiedPartTables())
        copyPartTable(own, table, origin, d.key);
    t.commit();
}

}  // namespace qvrs
