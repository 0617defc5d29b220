/*
 * Maps an export field name to the value taken from a row of Operaciones. Names are matched
 * exactly. A few names have their own column, rule or default, and any name not listed yields its
 * type's empty value, so an unknown field exports as blanks or zeros instead of failing.
 */
#include "transfer/ExportRecord.h"

#include "transfer/ExportFormat.h"

#include <QStringList>

namespace qvrs {

QVariant operationExportValue(const Row &record, const QString &fieldName, int type, int dj)
{
    // These names are read from the column of the same name.
    static const QStringList sameName = {
        QStringLiteral("Sujeto_Emisor"),
        QStringLiteral("Sujeto_Receptor"),
        QStringLiteral("Denominacion"),
        QStringLiteral("Domicilio"),
        QStringLiteral("Pais"),
        QStringLiteral("Permiso_Despacho"),
        QStringLiteral("Partida_Arancelaria"),
        QStringLiteral("Pais_Origen_Destino"),
        QStringLiteral("Pais_Procedencia"),
        QStringLiteral("Unidad"),
        QStringLiteral("Monto_FOB_Total"),
    };
    if (fieldName == u"Codigo_Sociedad")
        return record.value(QStringLiteral("cod_sociedad"));
    if (fieldName == u"COD_OPERACION")
        return record.value(QStringLiteral("cod_operacion"));
    if (sameName.contains(fieldName, Qt::CaseSensitive))
        return record.value(fieldName);
    if (fieldName == u"Fecha") {
        const QVariant v = record.value(QStringLiteral("Fecha"));
        // A null Fecha stops the export with DbError 94 instead of writing a blank date.
        if (!v.isValid() || v.isNull())
            throw DbError(94, QStringLiteral("Invalid use of Null"));
        return v;
    }
    if (fieldName == u"Cant_Unidades" || fieldName == u"FOB_Unitario") {
        const QVariant v = record.value(fieldName);
        // A null quantity or unit price becomes the integer 0, which a type-4 field writes as
        // zeros.
        return !v.isValid() || v.isNull() ? QVariant(qlonglong(0)) : v;
    }
    if (fieldName == u"Cuit_ACE" || fieldName == u"Valor_Aporte") {
        const QVariant code = record.value(QStringLiteral("cod_operacion"));
        // Only declaration kind 3 with operation code 1 or 2 takes the contribution columns. With
        // dj 3 and code 2, Cuit_ACE reads column CUIT_ACE; with dj 1 it gets the empty value of
        // its type.
        const bool contribution = dj == 3 && !code.isNull() && (code.toLongLong() == 1 || code.toLongLong() == 2);
        if (!contribution)
            return emptyExportValue(type);
        return record.value(fieldName == u"Cuit_ACE" ? QStringLiteral("CUIT_ACE") : QStringLiteral("Valor_Aporte"));
    }
    return emptyExportValue(type);
}

}  // namespace qvrs
