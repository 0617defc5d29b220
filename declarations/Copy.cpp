/*
 * Validates and carries out the copy of one declaration into a new key of the same taxpayer and
 * kind. checkCopy runs the copy window's checks in a fixed order and stops at the first failure.
 * destinationActivity picks the activity for the new register row. copyDeclaration then writes the
 * register row and the part tables named by copiedPartTables inside one transaction. The copy
 * repeats none of the checks, so callers run checkCopy first.
 */
#include "declarations/Copy.h"

#include "store/Tables.h"

#include <QStringList>

namespace qvrs {

CheckFailure checkCopy(Database &own, const CopyFields &f, const QString &cuit, int dj)
{
    // Object name of the year box, returned as the focus so the window can put the cursor back
    // there.
    const QString year = QStringLiteral("txtDato(0)");
    if (f.destYear.trimmed().isEmpty())
        return {QStringLiteral("Debe ingresar el periodo"), year};
    if (f.destMonth.trimmed().isEmpty())
        return {QStringLiteral("Debe ingresar el Mes de Destino"), QString()};
    // toInt gives 0 for text that is not a number. Example: for "abc" with an origin year of 2010,
    // the comparison below fails first (2010 > 0), so the user sees the "inferior" message, not
    // the range message.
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
    // Both sides are compared by year, shown sequence text, type text and month. Changing any one
    // of them is enough to pass.
    if (destYear == f.originYear && f.destSequenceText.trimmed() == f.originSequenceText.trimmed()
        && f.destType == f.originType && destMonth == f.originMonth)
        return {QStringLiteral("La Declaración Jurada Origen debe ser distinta a la de Destino"), QString()};
    DeclarationKey dest;
    dest.cuit = cuit;
    dest.periodo = destYear;
    dest.mes = destMonth;
    dest.secuencia = qint16(f.destSequence.trimmed().toInt());
    dest.dj = qint16(dj);
    dest.tipoDj = f.destTypeData;
    // The key leaves irregular at its default and the lookup ignores it. So any declaration with
    // the same CUIT, year, month, sequence, kind and type blocks the copy, whatever its irregular
    // flag.
    const bool taken = DeclarationsTable(own).existsIgnoringIrregular(dest);
    if (taken)
        return {QStringLiteral("Ya ha sido cargada una Declaración Jurada para ese período"), QString()};
    return {};
}

DestinationActivity destinationActivity(Database &own, Database *host, const QString &cuit, qint32 year, int sequence,
                                        qint32 taxpayerNumber)
{
    DestinationActivity a;
    // An original (sequence 0) has no previous sequence to look at, so it goes straight to the
    // host value with no message.
    if (sequence != 0) {
        if (const auto previous = previousSequenceActivity(own, cuit, year, sequence)) {
            a.activity = *previous;
            return a;
        }
        // Example: sequence 3 with no sequence-2 declaration in that year gives the message that
        // names rectificativa 2.
        a.message = sequence == 1
                        ? QStringLiteral("Por no tener cargada la DD.JJ. original, los datos referenciales se "
                                         "tomarán del Kavant")
                        : QStringLiteral("Por no tener cargada la rectificativa %1 los datos referenciales se "
                                         "tomarán del Kavant")
                              .arg(sequence - 1);
    }
    // Without a host database the activity is 0.
    a.activity = host ? hostPrincipalActivity(*host, taxpayerNumber) : 0.0;
    return a;
}

const QStringList &copiedPartTables()
{
    // The copy calls copyDeclarationRows once per name, in this order.
    static const QStringList names = {QStringLiteral("CUESTIONARIO"), QStringLiteral("SOCIEDADES_EXTRANJERAS"),
                                      QStringLiteral("FORMAS_VINCULACION"), QStringLiteral("Operaciones")};
    return names;
}

void copyDeclaration(Database &own, const Criteria &origin, const CopyDestination &d)
{
    const DeclarationKey from = declarationKeyOf(origin);
    DeclarationKey to = d.key;
    // Whatever CUIT the destination carries is replaced, so the copy never leaves the origin's
    // taxpayer.
    to.cuit = from.cuit;  // the origin's CUIT
    Transaction t(own);
    DeclarationsTable declarations(own);
    // When the origin has no register row, only the part tables are copied and no register row is
    // written.
    if (const std::optional<DeclarationRecord> source = declarations.find(from)) {
        DeclarationRecord row;
        row.key = to;
        row.key.cuit = source->key.cuit;
        row.mesCierre = d.mesCierre;
        row.actividad = d.actividad;
        row.hora = d.hora;
        // Only the "without movement" flag comes from the origin. Closing month, activity and time
        // come from the destination.
        row.sinMovim = source->sinMovim;
        declarations.insert(row);
    }
    for (const QString &table : copiedPartTables())
        copyDeclarationRows(own, table, from, to);
    // An exception from the insert or from any table copy leaves before this line, so nothing is
    // committed.
    t.commit();
}

}  // namespace qvrs
