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
#include "GoldenCase.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

using namespace qvrs;

namespace {

QByteArray readFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.readAll();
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
    const QDir root(test::goldenRoot());
    for (const QString &name : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
        cases.push_back({name, root.filePath(name)});
    return cases;
}

class Golden : public ::testing::TestWithParam<GoldenCase> {};

TEST_P(Golden, FileOrMessage)
{
    const GoldenCase &c = GetParam();
    test::DeclarationStore store;
    const DeclarationKey key = test::loadGoldenCase(store.own(), c.folder);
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
    EXPECT_FALSE(goldenCases().empty()) << test::goldenRoot().toStdString();
}

}  // namespace
