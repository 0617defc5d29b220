// qvrs-cli generate and print-form on a temporary installation, with returns
// of tests/golden/presentation: the archive and the .dat byte for byte as
// written by hand and as the generation window's core writes them from a copy
// of the same database, the replace question, refusals that write nothing,
// and the printed form as a PDF whose text and barcode read back.
#include "CliTest.h"
#include "GoldenCase.h"

#include "platform/Messages.h"
#include "presentation/Generation.h"
#include "presentation/OutputPipeline.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include <archive.h>
#include <archive_entry.h>

#include <map>

using namespace qvrs;
using namespace qvrs::test;

namespace {

// The demo CUIT 20-12345678-6 with its dashes dropped, as it begins archive names and sits inside
// the barcode text.
const QString kCuitDigits = QStringLiteral("20123456786");

// A return of the demo taxpayer 20-12345678-6.
DeclarationKey demoKey(int year, int month, int dj)
{
    // Sequence and irregular are fixed at zero, so keyArgs passes --sequence 0 and never adds
    // --irregular for these keys; only year, month and DJ vary between callers.
    DeclarationKey k;
    k.cuit = QStringLiteral("20-12345678-6");
    k.periodo = year;
    k.mes = month;
    k.secuencia = 0;
    k.dj = qint16(dj);
    k.irregular = 0;
    return k;
}

// One entry of a ZIP: its path as stored and its fully extracted bytes, so a test can compare both
// against the .dat.
struct Member {
    QString name;
    QByteArray bytes;
};

// Every member of a ZIP archive, read with the archive library.
std::vector<Member> membersOf(const QString &zip)
{
    // On any failure the list comes back short or empty rather than aborting, so the callers' size
    // assertions are what stop the test.
    std::vector<Member> members;
    struct archive *a = archive_read_new();
    archive_read_support_format_zip(a);
    // 64 KiB is the reader's block size. A failed open is recorded with the non-fatal ADD_FAILURE
    // and the empty list returned, so the caller's ASSERT on the member count ends the test.
    if (archive_read_open_filename(a, QFile::encodeName(zip).constData(), 64 * 1024) != ARCHIVE_OK) {
        archive_read_free(a);
        ADD_FAILURE() << "not a readable ZIP: " << zip.toStdString();
        return members;
    }
    struct archive_entry *entry = nullptr;
    // The loop stops at the end of the archive or at the first header error; an error ends the
    // list early without a separate failure.
    while (archive_read_next_header(a, &entry) == ARCHIVE_OK) {
        Member m;
        m.name = QString::fromUtf8(archive_entry_pathname_utf8(entry));
        // Each entry's data is pulled in 64 KiB chunks until archive_read_data returns 0 at its
        // end, or a negative value on error, which also ends that entry.
        char buffer[64 * 1024];
        la_ssize_t n = 0;
        while ((n = archive_read_data(a, buffer, sizeof buffer)) > 0)
            m.bytes.append(buffer, n);
        members.push_back(m);
    }
    archive_read_free(a);
    return members;
}

// Paths come back relative to the folder and sorted, so a comparison with an expected list does
// not depend on the order the directory is walked.
QStringList filesUnder(const QString &folder)
{
    QStringList files;
    // Only files are listed, hidden ones included; folders themselves never appear, so a folder
    // holding only empty subfolders compares equal to an empty list.
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(folder).relativeFilePath(it.next());
    files.sort();
    return files;
}

QStringList lines(const QString &text)
{
    // SkipEmptyParts drops the piece after the final newline: "123456\n/a.zip\n" gives two
    // entries, not three. A blank line in the middle would also vanish.
    return text.split(u'\n', Qt::SkipEmptyParts);
}

// Runs a tool of poppler-utils or zbar-tools; its standard output.
QString runTool(const QString &name, const QStringList &args, int *exitCode = nullptr)
{
    // The tool is looked up on PATH. When it is missing, the failure is recorded, the exit code is
    // left untouched and an empty string comes back, so later checks fail instead of the process
    // crashing.
    const QString tool = QStandardPaths::findExecutable(name);
    EXPECT_FALSE(tool.isEmpty()) << name.toStdString() << " is installed by tools/setup.sh";
    if (tool.isEmpty())
        return QString();
    QProcess p;
    p.start(tool, args);
    // After two minutes the tool is killed; the exit code read then is not one the tool chose.
    if (!p.waitForFinished(120000))
        p.kill();
    if (exitCode)
        *exitCode = p.exitCode();
    // Only standard output is returned; the tool's standard error is dropped.
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Each test gets a fresh installation whose temporary folder and output folder lie inside its
// root, so after every command the test can prove what was written and that nothing was left in
// the temporary folder.
class CliGenerate : public CliTest {
protected:
    void SetUp() override
    {
        // The base setup runs before the two folders are made inside the installation root.
        CliTest::SetUp();
        // The run's scratch folder lies in the temporary folder: a private one shows what stays.
        ASSERT_TRUE(QDir().mkpath(tempDir()));
        // The output folder must exist beforehand: a destination that does not exist is refused
        // with status 1, as UnknownReturnsAndWrongCommandLinesAreRefused checks.
        ASSERT_TRUE(QDir().mkpath(outDir()));
        // The first command creates QVRS.mdb as the program's first start does.
        const CliRun first = run({QStringLiteral("backup"), QStringLiteral("--out"), inst.root() + "/first.mdb"});
        ASSERT_EQ(first.code, 0) << first;
        QFile::remove(inst.root() + "/first.mdb");
    }

    QString tempDir() const { return inst.root() + QStringLiteral("/tmp"); }
    QString outDir() const { return inst.root() + QStringLiteral("/salida"); }

    QProcessEnvironment environment() const
    {
        // TMPDIR is the Unix variable the system temporary folder is taken from, so a child that
        // puts scratch files there puts them under tempDir, where filesUnder can see whether they
        // stay.
        QProcessEnvironment env = CliTest::environment();
        env.insert(QStringLiteral("TMPDIR"), tempDir());
        return env;
    }
    // Every command in these tests goes through this overload, so each gets the redirected TMPDIR.
    // generateAsTheWindow runs in this process and does not.
    CliRun run(const QStringList &args) const { return CliTest::run(args, environment()); }

    // Loads a golden case into the installation's database and returns the key loadGoldenCase
    // reports; the lambda writes the key by reference.
    DeclarationKey loadGolden(const QString &name)
    {
        DeclarationKey key;
        withOwnDatabase([&](Database &db) { key = loadGoldenCase(db, goldenCaseFolder(name)); });
        return key;
    }

    static QStringList keyArgs(const DeclarationKey &k)
    {
        // The five options name one return; --irregular is a bare flag and is added only when the
        // key's irregular field is non-zero.
        QStringList args = {QStringLiteral("--cuit"),     k.cuit,
                            QStringLiteral("--dj"),       QString::number(k.dj),
                            QStringLiteral("--year"),     QString::number(k.periodo),
                            QStringLiteral("--month"),    QString::number(k.mes),
                            QStringLiteral("--sequence"), QString::number(k.secuencia)};
        if (k.irregular)
            args << QStringLiteral("--irregular");
        return args;
    }
    static QStringList generateArgs(const DeclarationKey &k, const QString &out)
    {
        // Callers append further flags with << on the returned list, e.g. generateArgs(k, out) <<
        // "--keep-dat".
        return QStringList{QStringLiteral("generate")} + keyArgs(k) + QStringList{QStringLiteral("--out"), out};
    }
    static QStringList printArgs(const DeclarationKey &k, const QString &pdf)
    {
        return QStringList{QStringLiteral("print-form")} + keyArgs(k) + QStringList{QStringLiteral("--pdf"), pdf};
    }

    // What the generation window's "Generar" writes into `folder` for the
    // return, through the core it drives, on a copy of QVRS.mdb: the
    // verification number, the archive's name and the named .dat's bytes.
    struct WindowRun {
        // number and archive are compared with the command's first two output lines, and dat with
        // the kept .dat.
        QString number, archive;
        QByteArray dat;
    };
    WindowRun generateAsTheWindow(const QString &databaseCopy, const DeclarationKey &key, const QString &folder)
    {
        WindowRun w;
        // The copy rests as the program leaves QVRS.mdb, so its header is toggled before
        // Database::open. It is never toggled back; only what the run writes is compared
        // afterwards.
        EXPECT_EQ(ToggleHeaderScramble(databaseCopy), ToggleResult::Done);
        auto db = Database::open(databaseCopy, inst.connect());
        // The sink collects the messages the core shows: their text goes into the failure output
        // of Generar, and the success message must be among them.
        MessageSink sink;
        ClsFileDisk pipeline;
        // The three calls follow the order the window uses: validation must report Complete and
        // GenerarDiskette succeed before Generar writes into the folder and returns a positive
        // count.
        GenerationRun run(*db, key, pipeline);
        EXPECT_EQ(run.ValidarDatosDeclaracion(), Completeness::Complete);
        EXPECT_TRUE(run.GenerarDiskette());
        EXPECT_GT(run.Generar(folder), 0) << sink.texts_shown().join(u'\n').toStdString();
        EXPECT_TRUE(sink.contains(QStringLiteral("El proceso finalizó correctamente.")));
        w.number = run.nroVerificador();
        w.archive = QFileInfo(run.copiedPath()).fileName();
        // The .dat stays in the pipeline's temporary folder, not in the destination. Its name is
        // appended to DirTemp() with no separator, so that folder name is expected to end in one.
        w.dat = fileBytes(pipeline.DirTemp() + run.nombreArchivo());
        return w;
    }
};

TEST_F(CliGenerate, GenerateWritesTheSameBytesAsTheGenerationWindow)
{
    const DeclarationKey key = loadGolden(QStringLiteral("ejemplo_12_lineas"));
    const QByteArray expectedDat = fileBytes(goldenCaseFolder(QStringLiteral("ejemplo_12_lineas")) + "/expected.dat");
    // An empty golden file would make every byte comparison below meaningless.
    ASSERT_FALSE(expectedDat.isEmpty());
    // The same database for both: DDJJ.HORA and every row are the same.
    const QString copy = inst.root() + QStringLiteral("/ventana.mdb");
    // The copy is taken before the command runs, so the core sees the rows exactly as loaded.
    ASSERT_TRUE(QFile::copy(inst.ownPath(), copy));

    // With --keep-dat the command prints three lines: the verification number, the archive path
    // and the kept .dat path. Without it, as in AnExistingFileIsReplacedOnlyWithReplace, it prints
    // two.
    const CliRun r = run(generateArgs(key, outDir()) << QStringLiteral("--keep-dat"));
    ASSERT_EQ(r.code, 0) << r;
    const QStringList out = lines(r.out);
    ASSERT_EQ(out.size(), 3) << r;
    const QString number = out[0];
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{6}$")).match(number).hasMatch()) << r;
    const QString archive = out[1], dat = out[2];
    EXPECT_EQ(QFileInfo(archive).absolutePath(), outDir());
    // The archive name is the 11 CUIT digits, an underscore, 32 lowercase hex characters and
    // ".zip": 48 characters in all.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^20123456786_[0-9a-f]{32}\\.zip$"))
                    .match(QFileInfo(archive).fileName())
                    .hasMatch())
        << r;
    // The .dat name is the verification number followed by F2665.dat; a number of 004512 gives
    // outDir/004512F2665.dat.
    EXPECT_EQ(dat, outDir() + u'/' + number + QStringLiteral("F2665.dat"));
    // Exactly the archive and the kept .dat: the command writes nothing else into the destination.
    EXPECT_EQ(filesUnder(outDir()), (QStringList{QFileInfo(archive).fileName(), QFileInfo(dat).fileName()}));

    // The .dat is the file written by hand from the record layout, and the
    // archive's one member is that .dat under its name.
    EXPECT_EQ(fileBytes(dat), expectedDat);
    // The archive is opened with libarchive rather than the program's own code, so its format is
    // checked independently.
    const std::vector<Member> members = membersOf(archive);
    ASSERT_EQ(members.size(), 1u);
    EXPECT_EQ(members[0].name, QFileInfo(dat).fileName());
    EXPECT_EQ(members[0].bytes, expectedDat);

    // The window's core on the copy gives the same number, name and bytes.
    const QString windowOut = inst.root() + QStringLiteral("/ventana");
    // The window writes into its own folder because it produces the same archive name, checked
    // just below; in outDir it would meet the file the command wrote.
    ASSERT_TRUE(QDir().mkpath(windowOut));
    const WindowRun w = generateAsTheWindow(copy, key, windowOut);
    EXPECT_EQ(w.number, number);
    EXPECT_EQ(w.archive, QFileInfo(archive).fileName());
    // Both archives are compared whole, so every byte of the container, not just the member, must
    // match.
    EXPECT_EQ(fileBytes(windowOut + u'/' + w.archive), fileBytes(archive));
    EXPECT_EQ(w.dat, fileBytes(dat));

    // Nothing of the run stays behind, and the database rests as the program leaves it.
    EXPECT_EQ(filesUnder(tempDir()), QStringList());
    EXPECT_EQ(strayFiles(inst.programDir()), QStringList());
    EXPECT_TRUE(restsScrambled(inst.ownPath()));
    // Standard error is a pipe here, so a carriage-return progress line would mean terminal output
    // was written where no terminal is.
    EXPECT_FALSE(r.err.contains(u'\r')) << "a progress line on a standard error that is no terminal";
}

TEST_F(CliGenerate, EveryKindOfReturnGeneratesItsFileOrItsMessage)
{
    // status is the exit code each case must end with: 0 for a generated file, 1 for the
    // generator's refusal.
    const struct {
        const char *golden;
        int status;
    } cases[] = {
        {"ejemplo_12_lineas", 0},                 // form 2665 with every record
        {"sin_movimientos_con_cuestionario", 0},  // "Sin Movimientos": no subjects needed
        {"sin_movimientos_con_filas", 0},         // form 2666, rectificativa 1
        {"sin_movimientos_sin_cuestionario", 0},  // irregular, rectificativa 3
        {"caracter_fuera_de_pagina", 1},          // a text the file cannot hold: the generator's message
    };
    // Every golden case is loaded into the same database before any command runs, so the returns
    // are generated side by side. The map finds each key by its folder name.
    std::map<QString, DeclarationKey> keys;
    for (const auto &c : cases)
        keys[QString::fromLatin1(c.golden)] = loadGolden(QString::fromLatin1(c.golden));
    // The refused case has only what the generator needs to meet its fault:
    // its questionnaire and an independent subject make it complete.
    withOwnDatabase([&](Database &db) {
        const DeclarationKey &k = keys[QStringLiteral("caracter_fuera_de_pagina")];
        db.execute(QStringLiteral("insert into CUESTIONARIO (CUIT, PERIODO, MES, SECUENCIA, DJ, TIPO_DJ, IRREGULAR) "
                                  "values (?, ?, ?, ?, ?, 1, ?)"),
                   {k.cuit, k.periodo, k.mes, k.secuencia, k.dj, k.irregular});
        // The update matches the return on five key columns, not on IRREGULAR, and marks every
        // subject of that return independent.
        db.execute(QStringLiteral("update SOCIEDADES_EXTRANJERAS set Independiente = 1 where CUIT = ? and PERIODO = ? "
                                  "and MES = ? and SECUENCIA = ? and DJ = ?"),
                   {k.cuit, k.periodo, k.mes, k.secuencia, k.dj});
    });

    for (const auto &c : cases) {
        // Failures inside the loop are labelled with the case name.
        SCOPED_TRACE(c.golden);
        const QString folder = goldenCaseFolder(QString::fromLatin1(c.golden));
        // A separate output folder per case keeps one case's files out of another's count.
        const QString out = outDir() + u'/' + QString::fromLatin1(c.golden);
        ASSERT_TRUE(QDir().mkpath(out));
        const CliRun r = run(generateArgs(keys[QString::fromLatin1(c.golden)], out) << QStringLiteral("--keep-dat"));
        EXPECT_EQ(r.code, c.status) << r;
        if (c.status == 0) {
            ASSERT_EQ(lines(r.out).size(), 3) << r;
            // The third output line is the kept .dat, compared with the case's hand-written
            // expected.dat.
            EXPECT_EQ(fileBytes(lines(r.out)[2]), fileBytes(folder + "/expected.dat"));
            // Two files: the archive and the kept .dat.
            EXPECT_EQ(filesUnder(out).size(), 2) << r;
        } else {
            // expected.txt holds the generator's message for the refused case, which must appear
            // in standard error.
            const QString message = QString::fromUtf8(fileBytes(folder + "/expected.txt"));
            EXPECT_TRUE(r.err.contains(message)) << r;
            EXPECT_TRUE(r.out.isEmpty()) << r;
            EXPECT_EQ(filesUnder(out), QStringList());
        }
        // The temporary folder is checked after every case, refusals included.
        EXPECT_EQ(filesUnder(tempDir()), QStringList());
    }
}

TEST_F(CliGenerate, AnIncompleteReturnEndsWithStatus2AndWritesNothing)
{
    // A return with its header row alone: no subjects, no operations.
    withOwnDatabase([](Database &db) { insertDeclaration(db, 2023, 5); });
    // insertDeclaration is given only year and month; the key here names DJ 1 of that month.
    const DeclarationKey k = demoKey(2023, 5, 1);

    const CliRun g = run(generateArgs(k, outDir()) << QStringLiteral("--keep-dat"));
    // Status 2 marks an incomplete return, separate from a refusal (4) and a failure (1).
    EXPECT_EQ(g.code, 2) << g;
    EXPECT_TRUE(g.err.contains(kMensajeIncompletoGenerar)) << g;
    EXPECT_TRUE(g.out.isEmpty()) << g;

    const QString pdf = outDir() + QStringLiteral("/formulario.pdf");
    // print-form makes the same completeness check and refuses with its own message.
    const CliRun p = run(printArgs(k, pdf));
    EXPECT_EQ(p.code, 2) << p;
    EXPECT_TRUE(p.err.contains(kMensajeIncompletoImprimir)) << p;

    // Neither command wrote anything: no archive, no .dat and no PDF.
    EXPECT_EQ(filesUnder(outDir()), QStringList());
    EXPECT_EQ(filesUnder(tempDir()), QStringList());
    EXPECT_TRUE(restsScrambled(inst.ownPath()));
}

TEST_F(CliGenerate, AnExistingFileIsReplacedOnlyWithReplace)
{
    const DeclarationKey key = loadGolden(QStringLiteral("ejemplo_12_lineas"));
    // Without --keep-dat only the archive is written, and only two lines are printed: the number
    // and the archive path.
    const CliRun first = run(generateArgs(key, outDir()));
    ASSERT_EQ(first.code, 0) << first;
    ASSERT_EQ(lines(first.out).size(), 2) << first;
    const QString archive = lines(first.out)[1];
    // The first run's bytes are kept: a later run that replaces the file must write exactly the
    // same bytes.
    const QByteArray generated = fileBytes(archive);

    // An older file of the same name: the core asks, the console answers No.
    const QByteArray older("un archivo anterior");
    // ASSERT_TRUE inside the lambda ends only the lambda on failure, not the test.
    auto overwrite = [](const QString &path, const QByteArray &bytes) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    };
    overwrite(archive, older);
    // The core asks whether to replace the file; the console answers No, so the run ends with
    // status 4 and the older bytes stay.
    const CliRun refused = run(generateArgs(key, outDir()));
    EXPECT_EQ(refused.code, 4) << refused;
    EXPECT_TRUE(refused.err.contains(QStringLiteral("El archivo ya existe en la unidad destino. Desea reemplazarlo?")))
        << refused;
    EXPECT_FALSE(refused.err.contains(QStringLiteral("El proceso finalizó correctamente."))) << refused;
    EXPECT_EQ(fileBytes(archive), older);
    // The refused run left no .dat either, since it was not asked to keep one.
    EXPECT_EQ(filesUnder(outDir()), QStringList{QFileInfo(archive).fileName()});

    const CliRun replaced = run(generateArgs(key, outDir()) << QStringLiteral("--replace"));
    EXPECT_EQ(replaced.code, 0) << replaced;
    EXPECT_EQ(fileBytes(archive), generated);

    // A .dat that is there already refuses the run before the archive is written.
    const QString dat = outDir() + u'/' + lines(first.out)[0] + QStringLiteral("F2665.dat");
    overwrite(dat, older);
    // The archive is removed so the check below can show the refusal happened before any archive
    // was written.
    ASSERT_TRUE(QFile::remove(archive));
    const CliRun datRefused = run(generateArgs(key, outDir()) << QStringLiteral("--keep-dat"));
    EXPECT_EQ(datRefused.code, 4) << datRefused;
    // The refusal names --replace as the way through.
    EXPECT_TRUE(datRefused.err.contains(QStringLiteral("--replace"))) << datRefused;
    EXPECT_EQ(fileBytes(dat), older);
    EXPECT_FALSE(QFileInfo::exists(archive));
    // Both flags together replace both files: the archive with the first run's bytes and the .dat
    // with the golden one.
    const CliRun both = run(generateArgs(key, outDir()) << QStringLiteral("--keep-dat") << QStringLiteral("--replace"));
    EXPECT_EQ(both.code, 0) << both;
    EXPECT_EQ(fileBytes(archive), generated);
    EXPECT_EQ(fileBytes(dat), fileBytes(goldenCaseFolder(QStringLiteral("ejemplo_12_lineas")) + "/expected.dat"));
    EXPECT_EQ(filesUnder(tempDir()), QStringList());
}

TEST_F(CliGenerate, UnknownReturnsAndWrongCommandLinesAreRefused)
{
    // A return is loaded so the database is not empty; the keys used below are not the loaded one.
    loadGolden(QStringLiteral("ejemplo_12_lineas"));
    const DeclarationKey missing = demoKey(2008, 6, 2);
    const QString pdf = outDir() + QStringLiteral("/f.pdf");
    // Both commands refuse a key that names no stored return with status 4 and the same message.
    for (const QStringList &args : {generateArgs(missing, outDir()), printArgs(missing, pdf)}) {
        const CliRun r = run(args);
        EXPECT_EQ(r.code, 4) << r;
        EXPECT_TRUE(r.err.contains(QStringLiteral("no existe la declaración"))) << r;
    }

    const DeclarationKey k = demoKey(2008, 5, 2);
    // Drops an option together with the value after it; every option removed below is present in
    // the list it is taken from.
    auto without = [](QStringList args, const QString &option) {
        const qsizetype i = args.indexOf(option);
        args.remove(i, 2);
        return args;
    };
    // Each line is a usage error: a required option missing, a stray positional word, an option of
    // the other command (--pdf on generate, --keep-dat or --archive on print-form), DJ 4, or month
    // 13.
    const QStringList usage[] = {
        without(generateArgs(k, outDir()), QStringLiteral("--out")),
        without(generateArgs(k, outDir()), QStringLiteral("--dj")),
        without(generateArgs(k, outDir()), QStringLiteral("--cuit")),
        generateArgs(k, outDir()) << QStringLiteral("extra"),
        generateArgs(k, outDir()) << QStringLiteral("--pdf") << pdf,
        QStringList{QStringLiteral("generate"), QStringLiteral("--cuit"), k.cuit, QStringLiteral("--dj"),
                    QStringLiteral("4"), QStringLiteral("--year"), QStringLiteral("2008"), QStringLiteral("--month"),
                    QStringLiteral("5"), QStringLiteral("--sequence"), QStringLiteral("0"), QStringLiteral("--out"),
                    outDir()},
        QStringList{QStringLiteral("generate"), QStringLiteral("--cuit"), k.cuit, QStringLiteral("--dj"),
                    QStringLiteral("2"), QStringLiteral("--year"), QStringLiteral("2008"), QStringLiteral("--month"),
                    QStringLiteral("13"), QStringLiteral("--sequence"), QStringLiteral("0"), QStringLiteral("--out"),
                    outDir()},
        without(printArgs(k, pdf), QStringLiteral("--pdf")),
        without(printArgs(k, pdf), QStringLiteral("--sequence")),
        printArgs(k, pdf) << QStringLiteral("--keep-dat"),
        printArgs(k, pdf) << QStringLiteral("--archive"),
    };
    for (const QStringList &args : usage) {
        const CliRun r = run(args);
        // Status 64 for every usage error, with nothing on standard output.
        EXPECT_EQ(r.code, 64) << args.join(u' ').toStdString() << "\n" << r;
        EXPECT_TRUE(r.out.isEmpty()) << r;
    }
    // A destination folder that does not exist.
    const CliRun noFolder = run(generateArgs(k, outDir() + QStringLiteral("/no-existe")));
    // A missing destination folder is a failure (1), not a usage error (64), and the message names
    // it.
    EXPECT_EQ(noFolder.code, 1) << noFolder;
    EXPECT_TRUE(noFolder.err.contains(QStringLiteral("no existe la carpeta"))) << noFolder;

    // The missing folder was not created, and no refused line wrote anything.
    EXPECT_EQ(filesUnder(outDir()), QStringList());
    EXPECT_EQ(filesUnder(tempDir()), QStringList());
}

TEST_F(CliGenerate, PrintFormWritesAPdfWithTheTaxpayerAndABarcodeThatReadsBack)
{
    const DeclarationKey key = loadGolden(QStringLiteral("ejemplo_12_lineas"));
    // Generation without --keep-dat; its archive name supplies the text expected under the
    // barcode.
    const CliRun g = run(generateArgs(key, outDir()));
    ASSERT_EQ(g.code, 0) << g;
    const QString number = lines(g.out)[0];
    const QString archiveName = QFileInfo(lines(g.out)[1]).fileName();

    // Without --archive the return is packed again, as "Imprimir Formulario" does.
    const QString pdf = inst.root() + QStringLiteral("/formulario.pdf");
    const CliRun p = run(printArgs(key, pdf));
    ASSERT_EQ(p.code, 0) << p;
    // The command prints only the PDF's path.
    EXPECT_EQ(lines(p.out), QStringList{pdf}) << p;
    EXPECT_TRUE(fileBytes(pdf).startsWith("%PDF")) << p;
    // With "-" as its output, pdftotext writes the extracted text to standard output.
    const QString text = runTool(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    EXPECT_TRUE(text.contains(QStringLiteral("20-12345678-6"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("DEMO PEREZ, JUAN CARLOS"))) << text.toStdString();
    // "20123456786_" is 12 characters, so mid(12, 32) picks the 32 hex characters of the name: the
    // archive packed again must have the same name as the one generate wrote.
    EXPECT_TRUE(text.contains(archiveName.mid(12, 32))) << text.toStdString();
    EXPECT_TRUE(text.contains(number)) << text.toStdString();

    // The status starts at -1, so a tool that was never run leaves a value the ASSERT below
    // refuses.
    int status = -1;
    // -singlefile renders only the first page and names the image formulario.png with no page
    // number; 300 dpi gives zbarimg bars wide enough to read.
    runTool(QStringLiteral("pdftoppm"),
            {QStringLiteral("-r"), QStringLiteral("300"), QStringLiteral("-png"), QStringLiteral("-singlefile"), pdf,
             inst.root() + QStringLiteral("/formulario")},
            &status);
    ASSERT_EQ(status, 0);
    // zbarimg prints each symbol as "TYPE:data"; trimmed removes the trailing newline.
    const QString decoded =
        runTool(QStringLiteral("zbarimg"), {QStringLiteral("--quiet"), inst.root() + QStringLiteral("/formulario.png")})
            .trimmed();
    // The payload is "2665", the 11 CUIT digits, "002008" and the six-digit number, joined with no
    // separators; a number of 004512 would read back as CODE-39:2665201234567860020080 04512
    // without the space.
    EXPECT_EQ(decoded, QStringLiteral("CODE-39:2665") + kCuitDigits + QStringLiteral("002008") + number);

    // An existing PDF is replaced only with --replace.
    const QByteArray before = fileBytes(pdf);
    // Without --replace an existing PDF stays byte for byte as it was.
    const CliRun refused = run(printArgs(key, pdf));
    EXPECT_EQ(refused.code, 4) << refused;
    EXPECT_EQ(fileBytes(pdf), before);

    // --archive names the packed file: its characters 13 to 44 go under the barcode.
    const QString other = kCuitDigits + u'_' + QString(32, u'a') + QStringLiteral(".zip");
    const CliRun named = run(printArgs(key, pdf)
                             << QStringLiteral("--replace") << QStringLiteral("--archive") << outDir() + u'/' + other);
    ASSERT_EQ(named.code, 0) << named;
    const QString namedText = runTool(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    EXPECT_TRUE(namedText.contains(QString(32, u'a'))) << namedText.toStdString();
    // The name from --archive takes the place of the packed name under the barcode.
    EXPECT_FALSE(namedText.contains(archiveName.mid(12, 32))) << namedText.toStdString();

    // A name that is no packed file of this taxpayer would tie the paper to nothing.
    for (const QString &bad : {QStringLiteral("formulario.zip"),
                               QStringLiteral("20999999990_") + QString(32, u'a') + QStringLiteral(".zip")}) {
        const CliRun r = run(printArgs(key, pdf) << QStringLiteral("--replace") << QStringLiteral("--archive") << bad);
        EXPECT_EQ(r.code, 4) << r;
    }

    // --replace never puts a form over a file the program works with.
    for (const QString &own : {inst.ownPath(), file(QStringLiteral("djanu969.rpt")), inst.hostPath()}) {
        const QByteArray kept = fileBytes(own);
        const CliRun r = run(printArgs(key, own) << QStringLiteral("--replace"));
        EXPECT_EQ(r.code, 4) << r;
        EXPECT_TRUE(r.err.contains(QStringLiteral("es un archivo del aplicativo"))) << r;
        EXPECT_EQ(fileBytes(own), kept) << own.toStdString();
    }
    EXPECT_EQ(filesUnder(tempDir()), QStringList());
    // Printing leaves the database as the program leaves it.
    EXPECT_TRUE(restsScrambled(inst.ownPath()));
}

}  // namespace
