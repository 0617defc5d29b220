// Golden import cases: each folder of tests/golden/transfer/ holds a layout, an
// input file and what the import must leave: the rows of the target table
// (expected_rows.csv), the error file byte for byte (expected_errores.log) and
// the messages shown (expected_messages.txt).
//
//   case.json         description (the rule shown), declaration {dj, periodo, mes},
//                     import {format, tableType, subject, separator (optional: the
//                     format's Separador_Decimal)}
//   layout.csv        idcampo,Desde,Hasta,importa: the format's positions
//   fields.csv        idcampo,LongitudP,tipo_campo: changed field definitions (optional)
//   before_<T>.csv    rows of table T before the import (optional)
//   input.txt         the file imported (Windows-1252)
//
// The inputs are written by make_inputs.py; the expected files by hand, from
// the import rules (tests/golden/transfer/README.md).
#include "test_transfer_fixture.h"

#include "store/Schema.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>

using namespace qvrs;
using namespace qvrs::test;

namespace {

QString goldenRoot()
{
    // If QVRS_SOURCE_DIR is unset, the path becomes relative to the filesystem root, where
    // caseNames finds no cases; TheFolderIsFound turns that into a failure.
    return qEnvironmentVariable("QVRS_SOURCE_DIR") + QStringLiteral("/tests/golden/transfer");
}

QStringList csvLines(const QString &path)
{
    // Blank lines are dropped and a trailing CR is cut from each line, so files with LF or CR LF
    // endings read the same. Cells are later split at every comma, so no value can contain one.
    QStringList lines = QString::fromUtf8(readBytes(path)).split(u'\n', Qt::SkipEmptyParts);
    for (QString &l : lines)
        if (l.endsWith(u'\r'))
            l.chop(1);
    return lines;
}

// A CSV value converted to its column's type.
QVariant typed(const ColumnDef &column, const QString &text)
{
    // Boolean is true only for the text "1". Both integer types go through toInt, which gives 0
    // for text that is not a number.
    switch (column.type) {
    case ColumnType::Boolean:
        return text == QLatin1String("1");
    case ColumnType::Int16:
    case ColumnType::Int32:
        return text.toInt();
    case ColumnType::Double:
        return text.toDouble();
    // Currency text goes through Money::parse into a default-constructed Money.
    case ColumnType::Currency: {
        Money m;
        Money::parse(text, &m);
        return QVariant::fromValue(m);
    }
    // Dates must be written yyyy-MM-dd and are taken at midnight.
    case ColumnType::DateTime:
        return QDateTime(QDate::fromString(text, QStringLiteral("yyyy-MM-dd")), QTime(0, 0));
    case ColumnType::Text:
        return text;
    }
    // Reached only by a column type the switch does not list, which keeps the text as it is.
    return text;
}

void insertBefore(TransferStore &store, const QString &table, const QString &path)
{
    // The table must be known to the schema, and the first line is a header of column names. Every
    // row gets CUIT and TIPO_DJ = 1 ahead of its own cells, so the file itself must supply
    // PERIODO, MES and the other key columns of the case's declaration.
    const TableDef &def = dataTable(table);
    const QStringList lines = csvLines(path);
    const QStringList header = lines.front().split(u',');
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QStringList cells = lines[i].split(u',');
        // A fatal assertion here ends only this helper. The test goes on with the rows already
        // inserted and reports the failure.
        ASSERT_EQ(cells.size(), header.size()) << lines[i].toStdString();
        QStringList names = {QStringLiteral("CUIT"), QStringLiteral("TIPO_DJ")};
        Params values = {kTransferCuit, 1};
        QStringList marks = {QStringLiteral("?"), QStringLiteral("?")};
        for (qsizetype c = 0; c < header.size(); ++c) {
            const ColumnDef *column = def.column(header[c]);
            // Header names are looked up in the table definition, which gives the stored column
            // name used in the insert.
            ASSERT_NE(column, nullptr) << header[c].toStdString();
            names << column->name;
            values << typed(*column, cells[c]);
            marks << QStringLiteral("?");
        }
        store.db().execute(
            QStringLiteral("insert into %1 (%2) values (%3)").arg(def.name, names.join(u','), marks.join(u',')),
            values);
    }
}

// A value as the expected rows write it.
QString rendered(const QVariant &v)
{
    // Invalid and null values both print as NULL.
    if (!v.isValid() || v.isNull())
        return QStringLiteral("NULL");
    // Money is checked before the switch because its metatype is none of the listed ids; it prints
    // with four decimals.
    if (v.metaType() == QMetaType::fromType<Money>())
        return v.value<Money>().toString(4);
    switch (v.metaType().id()) {
    case QMetaType::Bool:
        return v.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QMetaType::Double:
        // 17 significant digits keep every double exact, so 0.1 prints as 0.10000000000000001 and
        // 12.5 as 12.5.
        return QString::number(v.toDouble(), 'g', 17);
    case QMetaType::QDateTime:
        return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    case QMetaType::QString: {
        // Strings are quoted with inner quotes doubled, so the text a"b prints as "a""b".
        QString t = v.toString();
        t.replace(u'"', QStringLiteral("\"\""));
        return u'"' + t + u'"';
    }
    default:
        return v.toString();
    }
}

QString tableRows(TransferStore &store, int tableType, int subject)
{
    const Criteria c = DeclarationCriteria(store.key());
    // Table type 1 reads the declaration's subjects ordered by CODSOCIEDAD. Any other type reads
    // the given subject's operations ordered by ID.
    const bool subjects = tableType == 1;
    const TableDef &def =
        dataTable(subjects ? QStringLiteral("SOCIEDADES_EXTRANJERAS") : QStringLiteral("Operaciones"));
    const QStringList columns = def.otherColumnNames();
    Params values = c.values;
    QString sql = QStringLiteral("select %1 from %2 where %3").arg(columns.join(u','), def.name, c.text);
    if (subjects) {
        sql += QStringLiteral(" order by CODSOCIEDAD");
    } else {
        sql += QStringLiteral(" and COD_sociedad = ? order by ID");
        values << subject;
    }
    // The header and every row end with LF, the last one included, and the whole text is compared
    // exactly. expected_rows.csv therefore needs LF endings and a final newline.
    QString out = columns.join(u',') + u'\n';
    for (const Row &r : store.db().query(sql, values)) {
        QStringList cells;
        for (int i = 0; i < r.columnCount(); ++i)
            cells << rendered(r.value(i));
        out += cells.join(u',') + u'\n';
    }
    return out;
}

QStringList caseNames()
{
    // Sorted by name, so the instances run in folder order; a missing root gives an empty list.
    return QDir(goldenRoot()).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
}

}  // namespace

class GoldenImport : public ::testing::TestWithParam<QString> {};

TEST_P(GoldenImport, LeavesTheExpectedRowsErrorsAndMessages)
{
    const QString folder = goldenRoot() + u'/' + GetParam();
    QJsonParseError parsed;
    // A missing case.json reads as empty and fails the parse check.
    const QJsonObject spec = QJsonDocument::fromJson(readBytes(folder + QStringLiteral("/case.json")), &parsed).object();
    ASSERT_EQ(parsed.error, QJsonParseError::NoError) << parsed.errorString().toStdString();
    ASSERT_FALSE(spec.value(QStringLiteral("description")).toString().isEmpty()) << "every case says what it shows";
    const QJsonObject declaration = spec.value(QStringLiteral("declaration")).toObject();
    const QJsonObject import = spec.value(QStringLiteral("import")).toObject();
    const int dj = declaration.value(QStringLiteral("dj")).toInt();
    const int periodo = declaration.value(QStringLiteral("periodo")).toInt();
    const int mes = declaration.value(QStringLiteral("mes")).toInt();
    const int format = import.value(QStringLiteral("format")).toInt();
    const int tableType = import.value(QStringLiteral("tableType")).toInt();
    // subject defaults to 1 when the key is absent, while dj, periodo, mes, format and tableType
    // default to 0.
    const int subject = import.value(QStringLiteral("subject")).toInt(1);

    // Built with the case's declaration, which the before-rows must repeat in their key columns.
    TransferStore store(dj, periodo, mes);
    // mid(7, size - 11) drops "before_" (7 characters) and ".csv" (4 characters), so
    // before_Operaciones.csv fills the table Operaciones.
    for (const QString &name : QDir(folder).entryList({QStringLiteral("before_*.csv")}, QDir::Files))
        insertBefore(store, name.mid(7, name.size() - 11), folder + u'/' + name);
    // A separator in case.json overrides the format's Separador_Decimal for this case only, since
    // each case builds its own store.
    if (import.contains(QStringLiteral("separator")))
        store.db().execute(QStringLiteral("update Importacion_Formatos set Separador_Decimal = ? where idformato = ?"),
                           {import.value(QStringLiteral("separator")).toInt(), format});
    // Each row of fields.csv is idcampo, LongitudP, tipo_campo and updates that one field's
    // definition; the header line is skipped.
    if (QFile::exists(folder + QStringLiteral("/fields.csv"))) {
        const QStringList lines = csvLines(folder + QStringLiteral("/fields.csv"));
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QStringList f = lines[i].split(u',');
            store.db().execute(
                QStringLiteral("update Importacion_Campos set LongitudP = ?, tipo_campo = ? where idcampo = ?"),
                {f[1].toInt(), f[2].toInt(), f[0].toInt()});
        }
    }
    // All of the format's positions for this table type are deleted before layout.csv is inserted,
    // so the file must state the whole layout and no reference row survives.
    store.db().execute(QStringLiteral("delete from Importacion_DesdeHasta where idformato = ? and codigo_import = ?"),
                       {format, tableType});
    const QStringList layout = csvLines(folder + QStringLiteral("/layout.csv"));
    for (qsizetype i = 1; i < layout.size(); ++i) {
        const QStringList p = layout[i].split(u',');
        // The columns are idcampo, Desde, Hasta and importa, and any nonzero importa becomes true.
        store.db().execute(QStringLiteral("insert into Importacion_DesdeHasta (idformato, codigo_import, idcampo, "
                                          "Desde, Hasta, importa) values (?, ?, ?, ?, ?, ?)"),
                           {format, tableType, p[0].toInt(), p[1].toInt(), p[2].toInt(), p[3].toInt() != 0});
    }

    // The sink is created before the run, so the texts it returns below are the ones the run
    // showed.
    MessageSink sink;
    // The input is read in place from the case folder, with no monitor.
    TextImport run(store.db(), store.importRequest(format, tableType, folder + QStringLiteral("/input.txt"), subject));
    run.setBatchSize(2);  // several commits in even the smallest case
    run.run();

    const QString rows = tableRows(store, tableType, subject);
    // Read as raw bytes, so the Windows-1252 encoding and CR LF endings of the error file are part
    // of the comparison.
    const QByteArray errors = readBytes(store.errorLog());
    QString messages;
    for (QString m : sink.texts_shown()) {
        // The error file's path depends on the temporary installation, so its native form is
        // replaced by <errores.log> in each message; each message then ends with LF.
        m.replace(QDir::toNativeSeparators(store.errorLog()), QStringLiteral("<errores.log>"));
        messages += m + u'\n';
    }
    EXPECT_EQ(rows, QString::fromUtf8(readBytes(folder + QStringLiteral("/expected_rows.csv"))));
    EXPECT_EQ(errors, readBytes(folder + QStringLiteral("/expected_errores.log")));
    EXPECT_EQ(messages, QString::fromUtf8(readBytes(folder + QStringLiteral("/expected_messages.txt"))));
}

// Each instance is named after its folder, so folder names must be valid gtest names made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, GoldenImport, ::testing::ValuesIn(caseNames()),
                         [](const auto &info) { return info.param.toStdString(); });

TEST(GoldenImportCases, TheFolderIsFound)
{
    // Without it the cases above would pass by not running.
    EXPECT_FALSE(caseNames().isEmpty()) << goldenRoot().toStdString();
}
