// The declarations of tests/golden/presentation (see its README.md): each
// folder's case.json holds a declaration's rows, loaded here into any
// database with the program's data tables.
//
//     const DeclarationKey key = loadGoldenCase(db, goldenCaseFolder("ejemplo_12_lineas"));
#pragma once

#include "platform/Database.h"
#include "store/DeclarationKey.h"
#include "store/Schema.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTime>

#include <stdexcept>

namespace qvrs::test {

inline QString goldenRoot()
{
    return qEnvironmentVariable("QVRS_SOURCE_DIR") + QStringLiteral("/tests/golden/presentation");
}

inline QString goldenCaseFolder(const QString &name)
{
    return goldenRoot() + u'/' + name;
}

// A JSON value as the column of that type takes it.
inline QVariant goldenColumnValue(const ColumnDef &column, const QJsonValue &v)
{
    if (v.isNull())
        return QVariant();
    switch (column.type) {
    case ColumnType::Int16:
    case ColumnType::Int32:
        return QVariant(qlonglong(v.toInteger()));
    case ColumnType::Double:
        return QVariant(v.toDouble());
    case ColumnType::Boolean:
        return QVariant(v.toBool());
    case ColumnType::Currency: {
        Money m;
        if (!Money::parse(v.toString(), &m))
            throw std::runtime_error("currency values are texts: " + column.name.toStdString());
        return QVariant::fromValue(m);
    }
    case ColumnType::DateTime: {
        const QString t = v.toString();
        if (t.size() == 8 && t[2] == u':')
            return QVariant(QTime::fromString(t, QStringLiteral("HH:mm:ss")));
        return QVariant(QDateTime(QDate::fromString(t, QStringLiteral("yyyy-MM-dd")), QTime(0, 0)));
    }
    case ColumnType::Text:
        return QVariant(v.toString());
    }
    return QVariant();
}

// Loads the case.json of `folder` into `db`; answers the declaration's key.
// Throws std::runtime_error for a case that cannot be read.
inline DeclarationKey loadGoldenCase(Database &db, const QString &folder)
{
    QFile file(folder + QStringLiteral("/case.json"));
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + file.fileName().toStdString());
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
    if (doc.isNull())
        throw std::runtime_error("case.json: " + error.errorString().toStdString());
    const QJsonObject key = doc.object().value(QStringLiteral("key")).toObject();
    DeclarationKey k;
    k.cuit = key.value(QStringLiteral("CUIT")).toString();
    k.periodo = key.value(QStringLiteral("PERIODO")).toInt();
    k.mes = key.value(QStringLiteral("MES")).toInt();
    k.secuencia = qint16(key.value(QStringLiteral("SECUENCIA")).toInt());
    k.dj = qint16(key.value(QStringLiteral("DJ")).toInt());
    k.irregular = qint16(key.value(QStringLiteral("IRREGULAR")).toInt());

    for (const QJsonValue &rowValue : doc.object().value(QStringLiteral("rows")).toArray()) {
        QJsonObject row = rowValue.toObject();
        const TableDef &table = dataTable(row.take(QStringLiteral("table")).toString());
        // The key columns first, from the declaration unless the row gives its own.
        for (const ColumnDef &c : declarationKeyColumns())
            if (!row.contains(c.name))
                row.insert(c.name, c.name == QLatin1String("TIPO_DJ") ? QJsonValue(1) : key.value(c.name));
        QStringList columns, marks;
        Params values;
        for (auto it = row.begin(); it != row.end(); ++it) {
            const ColumnDef *c = table.column(it.key());
            if (!c)
                throw std::runtime_error("no column " + it.key().toStdString() + " in " + table.name.toStdString());
            columns << u'"' + c->name + u'"';
            marks << QStringLiteral("?");
            values << goldenColumnValue(*c, it.value());
        }
        db.execute(QStringLiteral("insert into \"%1\" (%2) values (%3)")
                       .arg(table.name, columns.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))),
                   values);
    }
    return k;
}

}  // namespace qvrs::test
