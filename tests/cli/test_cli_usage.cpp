// qvrs-cli's help and its refusal of wrong command lines (status 64), before
// anything is opened or locked.
#include "CliTest.h"

#include <QFileInfo>

using namespace qvrs;
using namespace qvrs::test;

namespace {

// Groups the usage tests under one name and adds nothing to the base fixture.
class CliUsage : public CliTest {};

// Each of the three spellings of help is run on its own, and each must exit 0, print the whole
// overview on standard output and leave standard error empty.
TEST_F(CliUsage, HelpListsTheCommandsTheCommonOptionsAndTheExitStatuses)
{
    for (const QStringList &args : {QStringList{QStringLiteral("--help")}, QStringList{QStringLiteral("-h")},
                                    QStringList{QStringLiteral("help")}}) {
        const CliRun r = run(args);
        ASSERT_EQ(r.code, 0) << r;
        for (const char *text : {"backup", "restore", "verify", "--program-folder", "--cuit", "--help"})
            EXPECT_TRUE(r.out.contains(QLatin1String(text))) << text << "\n" << r;
        // Each status is looked for at the start of an indented line (a newline and two spaces),
        // so a number that merely appears inside some sentence does not count as a listed status.
        for (const char *status : {"\n  0 ", "\n  1 ", "\n  2 ", "\n  3 ", "\n  4 ", "\n  5 ", "\n  64 "})
            EXPECT_TRUE(r.out.contains(QLatin1String(status))) << status << "\n" << r;
        EXPECT_TRUE(r.err.isEmpty()) << r;
    }
}

// Each case pairs a command line with a text that only that command's page holds, so the test
// shows the right page was printed and not the general one; "help verify" must give the same page
// as "verify --help".
TEST_F(CliUsage, EveryCommandHasItsHelp)
{
    const struct {
        QStringList args;
        const char *mentions;
    } cases[] = {
        {{QStringLiteral("backup"), QStringLiteral("--help")}, "--out ARCHIVO"},
        {{QStringLiteral("restore"), QStringLiteral("--help")}, "QVRS.mdb.bak"},
        {{QStringLiteral("verify"), QStringLiteral("--help")}, "--extract CARPETA"},
        {{QStringLiteral("help"), QStringLiteral("verify")}, "--extract CARPETA"},
        // Help wins over everything else on the line, wrong options included.
        {{QStringLiteral("backup"), QStringLiteral("--bogus"), QStringLiteral("-h")}, "--out ARCHIVO"},
    };
    for (const auto &c : cases) {
        const CliRun r = run(c.args);
        EXPECT_EQ(r.code, 0) << c.args.join(u' ').toStdString() << "\n" << r;
        // Every command page opens with the usage prefix and still names the common option
        // --program-folder.
        EXPECT_TRUE(r.out.startsWith(QLatin1String("uso: qvrs-cli "))) << r;
        EXPECT_TRUE(r.out.contains(QLatin1String(c.mentions))) << r;
        EXPECT_TRUE(r.out.contains(QLatin1String("--program-folder"))) << r;
    }
}

TEST_F(CliUsage, WrongCommandLinesEndWithStatus64AndTouchNothing)
{
    // A backup target inside the installation root; it must not exist at the end, which shows that
    // no refused backup line wrote anything.
    const QString out = inst.root() + QStringLiteral("/copia.mdb");
    // Lines that are wrong in different ways: nothing at all, an unknown command, a required
    // option or its value left out, an empty inline value, an unknown option, an extra word, a
    // value given to a flag, too few or too many paths, and a common option left without its
    // value.
    const QStringList cases[] = {
        {},
        {QStringLiteral("bogus")},
        {QStringLiteral("backup")},                           // no --out
        {QStringLiteral("backup"), QStringLiteral("--out")},  // no value
        {QStringLiteral("backup"), QStringLiteral("--out="), QStringLiteral("x")},
        {QStringLiteral("backup"), QStringLiteral("--out"), out, QStringLiteral("--bogus")},
        {QStringLiteral("backup"), QStringLiteral("--out"), out, QStringLiteral("extra")},
        {QStringLiteral("backup"), QStringLiteral("--out"), out, QStringLiteral("--replace=yes")},
        {QStringLiteral("restore")},
        {QStringLiteral("restore"), QStringLiteral("a.mdb"), QStringLiteral("b.mdb")},
        {QStringLiteral("verify")},
        {QStringLiteral("verify"), QStringLiteral("a.zip"), QStringLiteral("--extract")},
        {QStringLiteral("backup"), QStringLiteral("--out"), out, QStringLiteral("--program-folder")},
    };
    for (const QStringList &args : cases) {
        const CliRun r = run(args);
        // The command line is printed with the failure so the case at fault can be seen.
        EXPECT_EQ(r.code, 64) << args.join(u' ').toStdString() << "\n" << r;
        EXPECT_FALSE(r.err.isEmpty()) << r;
        EXPECT_TRUE(r.out.isEmpty()) << r;
    }
    // Checked once after every case has run: no output, no program database at inst.ownPath() and
    // no lock file, so none of the refusals reached the stage where files are touched.
    EXPECT_FALSE(QFileInfo::exists(out));
    EXPECT_FALSE(QFileInfo::exists(inst.ownPath()));
    EXPECT_FALSE(QFileInfo::exists(file(QStringLiteral("QVRs.lck"))));
}

// A line that parses correctly but names a folder that does not exist is a run-time failure (1),
// not 64, and the message must name the folder.
TEST_F(CliUsage, AMissingProgramFolderIsAFailureNotAUsageError)
{
    const CliRun r = run({QStringLiteral("backup"), QStringLiteral("--out"), inst.root() + QStringLiteral("/c.mdb"),
                          QStringLiteral("--program-folder"), inst.root() + QStringLiteral("/nowhere")});
    EXPECT_EQ(r.code, 1) << r;
    EXPECT_TRUE(r.err.contains(QLatin1String("nowhere"))) << r;
}

}  // namespace
