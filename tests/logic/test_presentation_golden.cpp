// The golden cases of tests/golden/presentation: each folder's rows are loaded
// into a fresh database and the declaration is generated as the register
// does it; the file handed to the packing must equal expected.dat byte for
// byte, or the generation must stop with the message of expected.txt and
// leave nothing behind. See tests/golden/presentation/README.md.
#include "platform/Messages.h"
#include "presentation/Generation.h"
#include "presentation/OutputPipeline.h"
#include "store/Schema.h"

#include "../logic/test_register_fixture.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using namespace qvrs;

namespace {

QString goldenRoot()
{
    return qEnvironmentVariable("QVRS_SOURCE_DIR") + QStringLiteral("/tests/golden/presentation");
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.readAll();
}

// A JSON value as the column of that type takes it.
QVariant columnValue(const ColumnDef &column, const QJsonValue &v)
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

struct GoldenCase {
    QString name;
    QString folder;
};

void PrintTo(const GoldenCase &c, std::ostream *os)
{
    *os << c.name.toStdString();
}

std::vector<GoldenCase> goldenCases()
{
    std::vector<GoldenCase> cases;
    const QDir root(goldenRoot());
    for (const QString &name : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
        cases.push_back({name, root.filePath(name)});
    return cases;
}

// Loads case.json into the store; answers the declaration's key.
DeclarationKey loadCase(test::DeclarationStore &store, const QString &folder)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(readFile(folder + QStringLiteral("/case.json")), &error);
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
            values << columnValue(*c, it.value());
        }
        store.own().execute(QStringLiteral("insert into \"%1\" (%2) values (%3)")
                                .arg(table.name, columns.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))),
                            values);
    }
    return k;
}

class Golden : public ::testing::TestWithParam<GoldenCase> {};

TEST_P(Golden, FileOrMessage)
{
    const GoldenCase &c = GetParam();
    test::DeclarationStore store;
    const DeclarationKey key = loadCase(store, c.folder);
    MessageSink sink;
    ClsFileDisk pipeline;
    GenerationRun run(store.own(), key, pipeline);

    const QByteArray expected = readFile(c.folder + QStringLiteral("/expected.dat"));
    const bool refused = QFile::exists(c.folder + QStringLiteral("/expected.txt"));
    ASSERT_NE(expected.isEmpty(), !refused) << "a case has expected.dat or expected.txt";

    const bool generated = run.GenerarDiskette();
    if (refused) {
        const QString message = QString::fromUtf8(readFile(c.folder + QStringLiteral("/expected.txt")));
        EXPECT_FALSE(generated);
        EXPECT_FALSE(pipeline.Exito());
        ASSERT_EQ(sink.shown.size(), 1u) << sink.texts_shown().join(u'\n').toStdString();
        EXPECT_EQ(sink.shown[0].text, message);
        EXPECT_EQ(sink.shown[0].kind, MessageKind::Error);
        // Nothing of the run is left: its folder went with everything in it.
        EXPECT_TRUE(pipeline.DirTemp().isEmpty());
        return;
    }
    ASSERT_TRUE(generated) << sink.texts_shown().join(u'\n').toStdString();
    EXPECT_TRUE(sink.shown.empty()) << sink.texts_shown().join(u'\n').toStdString();
    const QString packed = run.Empaquetar();
    ASSERT_FALSE(packed.isEmpty()) << sink.texts_shown().join(u'\n').toStdString();
    // The named copy is exactly what the packing received.
    const QByteArray dat = readFile(pipeline.DirTemp() + run.nombreArchivo());
    EXPECT_EQ(dat, expected);
    if (dat != expected) {
        const QList<QByteArray> got = dat.split('\n'), want = expected.split('\n');
        for (qsizetype i = 0; i < std::max(got.size(), want.size()); ++i)
            if (got.value(i) != want.value(i)) {
                ADD_FAILURE() << "line " << i + 1 << "\n got: " << got.value(i).toStdString()
                              << "\nwant: " << want.value(i).toStdString();
                break;
            }
    }
    // The volume line counts the lines of the file, and the file ends in a line feed.
    EXPECT_TRUE(dat.endsWith('\n'));
    EXPECT_EQ(run.lineas(), dat.count('\n'));
    EXPECT_TRUE(run.nombreArchivo().endsWith(nombreFormulario(key.dj) + QStringLiteral(".dat")));
}

INSTANTIATE_TEST_SUITE_P(Presentation, Golden, ::testing::ValuesIn(goldenCases()),
                         [](const ::testing::TestParamInfo<GoldenCase> &info) {
                             return info.param.name.toStdString();
                         });

TEST(GoldenCases, FolderIsFound)
{
    // A moved folder must not turn the cases above into none.
    EXPECT_FALSE(goldenCases().empty()) << goldenRoot().toStdString();
}

}  // namespace
