// The output pipeline without windows: the run's private folder, the volume
// line in front of the text, the packer's answer, the copy to the user's
// folder with its replace question, and disk errors that leave no part of a
// file behind.
#include "platform/Messages.h"
#include "platform/FileIo.h"
#include "presentation/OutputPipeline.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <cerrno>
#include <utility>
#include <vector>

using namespace qvrs;

namespace {

// The one text every refused packing shows, whatever the cause: the packer's own answer or a
// volume line that miscounts the text.
const QString kPakWinError = QStringLiteral("Se produjo un error durante la generación. (PakWin)");
// Asked by CopyFile only when the destination already exists; a No leaves the old file as it is.
const QString kReplace = QStringLiteral("El archivo ya existe en la unidad destino. Desea reemplazarlo?");

// Record 01 and ten more records: with the volume line, 12 lines.
QByteArray elevenRecords()
{
    // The CUIT sits right after the record type "01", in characters 3 to 13, and the packed name
    // begins with it ("20123456786_").
    QByteArray t = "01201234567862664001001038772008051000000000000123450000000000000000000123\n";
    // Each record is "04" and a ten-digit index, e.g. i = 3 gives "040000000003". That makes 11
    // records, and 12 lines with the volume line.
    for (int i = 0; i < 10; ++i)
        t += "04" + QByteArray::number(i).rightJustified(10, '0') + '\n';
    return t;
}

// The content replaces whatever the file held, so loops can rewrite the same path. A failed ASSERT
// here ends only this helper, not the calling test.
void writeFile(const QString &path, const QByteArray &content)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(content);
}

// On a failed open the failure is recorded and an empty array comes back.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    return f.readAll();
}

// Hidden files are listed too, so a leftover whose name begins with a dot still counts.
QStringList filesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

class Pipeline : public ::testing::Test {
protected:
    // Every test starts from one run with one file, id 1, named from the form and the prefix given
    // here ("703021" + "F2664" + ".dat"). The test stops if the run's folder cannot be made.
    void SetUp() override
    {
        p.setCantArchivos(1);
        p.HabilitarMedios(false, false, true);
        ASSERT_TRUE(p.InicializarTemporarios());
        p.LimpiarNombreArchivos();
        p.setIdArchivo(1);
        p.InicializarNombreArchivos(QStringLiteral("F2664"), QStringLiteral("703021"));
        // Every report is kept in order, so tests can check the whole sequence of percentages and
        // labels.
        p.setProgress([this](int percent, const QString &label) { progress.emplace_back(percent, label); });
    }
    // A failure a test left armed must not hit the fixture of the next test.
    void TearDown() override { fileio::clearInjectedFailures(); }

    // The generator's part: the text of file 1 and its line count.
    void generate(const QByteArray &text, qint64 lines)
    {
        // The text goes into the first file of the run. The count is what the volume line will
        // state, so passing a wrong count builds a mismatched file on purpose.
        writeFile(p.ColecTemp1().value(0), text);
        p.SetCantRegistros(lines);
    }

    // Declared before the pipeline, so it is built before it and destroyed after it.
    MessageSink sink;
    ClsFileDisk p;
    std::vector<std::pair<int, QString>> progress;
    QTemporaryDir dest;
};

}  // namespace

TEST_F(Pipeline, EachRunHasAPrivateFolderThatGoesWithIt)
{
    // The folder name ends in '/', so file names are appended to it directly.
    const QString first = p.DirTemp();
    ASSERT_TRUE(first.endsWith(u'/'));
    // No one but the owner may read it, and others may not write it.
    EXPECT_EQ(QFileInfo(first).permissions() & (QFile::ReadOther | QFile::ReadGroup | QFile::WriteOther), 0);
    for (const QString &f :
         {p.ColecTemp1().value(0), p.ArchivoTemp2(), p.ArchivoTemp3(), p.ArchivoTemp4(), p.ArchivoTemp5()}) {
        EXPECT_TRUE(f.startsWith(first)) << f.toStdString();
        EXPECT_TRUE(QFileInfo::exists(f)) << f.toStdString();
    }
    // The line count of file 1 starts at zero.
    EXPECT_EQ(p.DarCantRegistros(1), 0);

    // A new run: a new folder, the old one gone.
    ASSERT_TRUE(p.InicializarTemporarios());
    // Calling it again makes a new folder and removes the one before.
    EXPECT_NE(p.DirTemp(), first);
    EXPECT_FALSE(QFileInfo::exists(first));

    // A failed generation removes the run's folder with everything in it.
    const QString second = p.DirTemp();
    generate(elevenRecords(), 12);
    ASSERT_TRUE(p.EncriptarPakWin());
    // Marking the run as failed removes its folder and empties DirTemp.
    p.setExito(false);
    EXPECT_FALSE(QFileInfo::exists(second));
    EXPECT_TRUE(p.DirTemp().isEmpty());

    // Destroying the pipeline removes it too.
    QString third;
    {
        // Scoped so that its destructor runs before the check below.
        ClsFileDisk other;
        ASSERT_TRUE(other.InicializarTemporarios());
        third = other.DirTemp();
        EXPECT_TRUE(QFileInfo::exists(third));
    }
    EXPECT_FALSE(QFileInfo::exists(third));
    EXPECT_TRUE(sink.shown.empty());
}

TEST_F(Pipeline, NamesCountsAndDeletes)
{
    EXPECT_EQ(p.ColecNombreArchCorto(), QStringList{QStringLiteral("703021F2664.dat")});
    // With one file the short and the long names are the same.
    EXPECT_EQ(p.ColecNombreArchLargo(), QStringList{QStringLiteral("703021F2664.dat")});
    p.LimpiarNombreArchivos();
    EXPECT_TRUE(p.ColecNombreArchCorto().isEmpty());
    EXPECT_TRUE(p.ColecNombreArchLargo().isEmpty());

    p.SetCantRegistros(12);
    EXPECT_EQ(p.DarCantRegistros(1), 12);
    EXPECT_EQ(p.DarCantRegistros(2), 0);
    // Any file number but 1 answers zero, negative ones included.
    EXPECT_EQ(p.DarCantRegistros(-1), 0);

    // EliminarArchivos keeps only the text of file 1; BorrarFijo removes that one as well.
    p.EliminarArchivos();
    EXPECT_EQ(filesIn(p.DirTemp()), QStringList{QFileInfo(p.ColecTemp1().value(0)).fileName()});
    p.BorrarFijo();
    EXPECT_TRUE(filesIn(p.DirTemp()).isEmpty());
}

TEST_F(Pipeline, PacksTheTextWithTheVolumeLineInFront)
{
    generate(elevenRecords(), 12);
    ASSERT_TRUE(p.EncriptarPakWin());
    EXPECT_TRUE(sink.shown.empty());

    // The volume line states the count set by generate, zero-padded to six digits: 20 bytes with
    // its line feed.
    const QByteArray expected = "HEAD10 01 01 000012\n" + elevenRecords();
    EXPECT_EQ(readFile(p.ArchivoTemp2()), expected);
    EXPECT_EQ(readFile(p.DirTemp() + QStringLiteral("703021F2664.dat")), expected);
    const QString name = p.NombreArchPakWin();
    // The archive name is bare; callers join it to DirTemp themselves.
    EXPECT_FALSE(name.contains(u'/'));
    EXPECT_TRUE(name.startsWith(QStringLiteral("20123456786_"))) << name.toStdString();
    QProcess unzip;
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-p"), p.DirTemp() + name});
    ASSERT_TRUE(unzip.waitForFinished(60000));
    EXPECT_EQ(unzip.readAllStandardOutput(), expected);

    // "Generar" may run again from the same text.
    p.EliminarArchivos();
    // The same text packs to the same archive name.
    ASSERT_TRUE(p.EncriptarPakWin());
    EXPECT_EQ(p.NombreArchPakWin(), name);
}

TEST_F(Pipeline, PackerAnswers)
{
    generate(elevenRecords(), 12);
    struct Case {
        const char *why;
        qint16 result;
        QByteArray packedContent;  // written as the packed file; empty: none written
        QString answered;          // what the packer answers after DirTemp ("" + name)
        bool outside = false;      // answer a path outside the run's folder
        bool accepted = false;
    };
    // Three NUL characters. With the 0x1F and the spaces after them, they are cut from the answer,
    // which still yields "p.zip".
    const QString nuls = QString(3, QChar(0));
    // The smallest packed file accepted is 50 bytes; 49 is refused. A non-zero result, a path
    // outside the run's folder or an empty name is refused as well.
    const Case cases[] = {
        {"accepted", 0, QByteArray(50, 'z'), QStringLiteral("p.zip"), false, true},
        {"NULs and control characters after the path", 0, QByteArray(60, 'z'),
         QStringLiteral("p.zip") + nuls + QChar(0x1F) + QStringLiteral("  "), false, true},
        {"49 bytes", 0, QByteArray(49, 'z'), QStringLiteral("p.zip")},
        {"no file", 0, QByteArray(), QStringLiteral("p.zip")},
        {"non-zero result", 5, QByteArray(500, 'z'), QStringLiteral("p.zip")},
        {"outside the folder", 0, QByteArray(500, 'z'), QStringLiteral("p.zip"), true},
        {"no name", 0, QByteArray(500, 'z'), QString()},
    };
    for (const Case &c : cases) {
        QByteArray received;
        QTemporaryDir elsewhere;
        // Set anew in each pass, since it captures that pass's case by reference.
        p.setPacker([&](const QString &input, QString *output) {
            received = readFile(input);
            const QString folder = c.outside ? elsewhere.path() + u'/' : p.DirTemp();
            // An earlier pass's p.zip is removed first, so "no file" really finds none.
            fileio::removeIfExists(folder + QStringLiteral("p.zip"));
            if (!c.packedContent.isEmpty())
                writeFile(folder + QStringLiteral("p.zip"), c.packedContent);
            *output = folder + c.answered;
            return c.result;
        });
        sink.clear();
        const bool ok = p.EncriptarPakWin();
        // Refused or not, the packer always receives the volume line followed by the text.
        EXPECT_EQ(received, "HEAD10 01 01 000012\n" + elevenRecords()) << c.why;
        EXPECT_EQ(ok, c.accepted) << c.why;
        if (c.accepted) {
            EXPECT_EQ(p.NombreArchPakWin(), QStringLiteral("p.zip")) << c.why;
            EXPECT_TRUE(sink.shown.empty()) << c.why;
        } else {
            EXPECT_TRUE(p.NombreArchPakWin().isEmpty()) << c.why;
            // A refusal shows exactly one critical box with this title.
            ASSERT_EQ(sink.shown.size(), 1u) << c.why;
            EXPECT_EQ(sink.shown[0].text, kPakWinError) << c.why;
            EXPECT_EQ(sink.shown[0].title, QStringLiteral("Errores de generación")) << c.why;
            EXPECT_EQ(sink.shown[0].icon, BoxIcon::Critical) << c.why;
        }
    }
}

TEST_F(Pipeline, RefusesAVolumeLineThatMiscountsTheText)
{
    int packed = 0;
    // The packer is never reached: the count is checked before packing, and the counter stays at
    // zero.
    p.setPacker([&](const QString &, QString *) {
        ++packed;
        return qint16(1);
    });
    // 11 and 13 are each one line off the 12 of the file; 0 is the count a run starts with.
    for (qint64 count : {qint64(11), qint64(13), qint64(0)}) {
        generate(elevenRecords(), count);
        sink.clear();
        EXPECT_FALSE(p.EncriptarPakWin()) << count;
        EXPECT_EQ(sink.texts_shown(), QStringList{kPakWinError}) << count;
    }
    EXPECT_EQ(packed, 0);
}

TEST_F(Pipeline, PackingWriteFailureShowsTheDiskMessage)
{
    generate(elevenRecords(), 12);
    // The second write fails with ENOSPC, which maps to disk number 61 and its space message.
    fileio::injectFailure(fileio::Op::Write, 2, ENOSPC);
    EXPECT_FALSE(p.EncriptarPakWin());
    EXPECT_TRUE(p.NombreArchPakWin().isEmpty());
    EXPECT_EQ(sink.texts_shown(),
              QStringList{QStringLiteral("No hay suficiente espacio disponible en la unidad destino.")});
    // Only the files the run made before are there.
    EXPECT_EQ(filesIn(p.DirTemp()).size(), 5);
}

TEST_F(Pipeline, CopiesWithProgress)
{
    const QByteArray content(300 * 1024 + 17, 'q');
    const QString src = p.DirTemp() + QStringLiteral("p.zip");
    writeFile(src, content);
    const QString dst = dest.filePath(QStringLiteral("p.zip"));
    // The answer is the number of bytes written.
    EXPECT_EQ(p.CopyFile(src, dst), content.size());
    EXPECT_EQ(readFile(dst), content);
    EXPECT_TRUE(sink.shown.empty());
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), std::make_pair(100, QStringLiteral("Porcentaje completado: 100%")));
    // Percentages strictly rise, and the last report is 100 with its label.
    for (size_t i = 1; i < progress.size(); ++i)
        EXPECT_LT(progress[i - 1].first, progress[i].first);
    EXPECT_EQ(filesIn(dest.path()), QStringList{QStringLiteral("p.zip")});

    // Encabezado puts the volume line of the file in front.
    p.SetCantRegistros(12);
    const QString withHeader = dest.filePath(QStringLiteral("h.dat"));
    // The 20 extra bytes are the volume line "HEAD10 01 01 000012\n".
    EXPECT_EQ(p.CopyFile(src, withHeader, true), content.size() + 20);
    EXPECT_EQ(readFile(withHeader), "HEAD10 01 01 000012\n" + content);
}

TEST_F(Pipeline, ReplaceQuestion)
{
    const QString src = p.DirTemp() + QStringLiteral("p.zip");
    writeFile(src, "new content");
    const QString dst = dest.filePath(QStringLiteral("p.zip"));
    writeFile(dst, "old content");

    // A No answer returns zero, leaves the destination alone, and reports only the starting
    // progress.
    sink.queueAnswer(false);
    EXPECT_EQ(p.CopyFile(src, dst), 0);
    EXPECT_EQ(readFile(dst), QByteArray("old content"));
    EXPECT_EQ(sink.texts_shown(), QStringList{kReplace});
    ASSERT_NE(sink.last(), nullptr);
    EXPECT_EQ(sink.last()->icon, BoxIcon::Question);
    EXPECT_EQ(sink.last()->buttons, BoxButtons::YesNo);
    // The question defaults to No.
    EXPECT_TRUE(sink.last()->defaultNo);
    EXPECT_EQ(progress, (std::vector<std::pair<int, QString>>{{0, QStringLiteral("0 %")}}));

    sink.clear();
    sink.queueAnswer(true);
    // 11 is the length of "new content", and no second file is left beside it.
    EXPECT_EQ(p.CopyFile(src, dst), 11);
    EXPECT_EQ(readFile(dst), QByteArray("new content"));
    EXPECT_EQ(sink.texts_shown(), QStringList{kReplace});
    EXPECT_EQ(filesIn(dest.path()), QStringList{QStringLiteral("p.zip")});
}

TEST_F(Pipeline, AFailedCopyLeavesTheOldFileAndNoPart)
{
    const QByteArray content(300 * 1024, 'n');
    const QString src = p.DirTemp() + QStringLiteral("p.zip");
    writeFile(src, content);
    const QString dst = dest.filePath(QStringLiteral("p.zip"));
    struct Case {
        fileio::Op op;
        int nth;
        int error;
        const char *message;
    };
    // EBADF has no text of its own in the table, so its number leads the message. The Read case
    // fails while the source is being read.
    const Case cases[] = {
        {fileio::Op::Write, 3, ENOSPC, "No hay suficiente espacio disponible en la unidad destino."},
        {fileio::Op::Write, 1, EDQUOT, "No hay suficiente espacio disponible en la unidad destino."},
        {fileio::Op::Write, 4, EIO, "Disquetera en mal funcionamiento."},
        {fileio::Op::Sync, 1, EIO, "Disquetera en mal funcionamiento."},
        {fileio::Op::Create, 1, EACCES, "Disquete protegido contra escritura."},
        {fileio::Op::Rename, 1, EROFS, "Disquete protegido contra escritura."},
        {fileio::Op::Write, 2, EBADF, "75: Error de grabación."},
        {fileio::Op::Read, 2, EIO, "Disquetera en mal funcionamiento."},
    };
    for (const Case &c : cases) {
        // Restored each pass. A Yes is queued so the copy gets past the replace question to the
        // injected failure.
        writeFile(dst, "old content");
        sink.clear();
        progress.clear();
        sink.queueAnswer(true);
        fileio::injectFailure(c.op, c.nth, c.error);
        EXPECT_EQ(p.CopyFile(src, dst), 0) << c.message;
        fileio::clearInjectedFailures();
        EXPECT_EQ(readFile(dst), QByteArray("old content")) << c.message;
        EXPECT_EQ(filesIn(dest.path()), QStringList{QStringLiteral("p.zip")}) << c.message;
        EXPECT_EQ(sink.texts_shown(), (QStringList{kReplace, QString::fromUtf8(c.message)}));
        EXPECT_EQ(sink.shown.back().kind, MessageKind::Error);
        ASSERT_FALSE(progress.empty());
        // After a failure the progress goes back to zero with an empty label.
        EXPECT_EQ(progress.back(), std::make_pair(0, QString())) << c.message;
    }

    // A missing destination folder, a missing source.
    sink.clear();
    // Neither destination exists, so no replace question comes before the error.
    EXPECT_EQ(p.CopyFile(src, dest.filePath(QStringLiteral("no/such/p.zip"))), 0);
    EXPECT_EQ(sink.texts_shown(), QStringList{QStringLiteral("Disquetera no disponible.")});
    sink.clear();
    EXPECT_EQ(p.CopyFile(p.DirTemp() + QStringLiteral("none.zip"), dest.filePath(QStringLiteral("n.zip"))), 0);
    // 53 has no text of its own, so its number leads the message.
    EXPECT_EQ(sink.texts_shown(), QStringList{QStringLiteral("53: Error de grabación.")});
    EXPECT_EQ(filesIn(dest.path()), QStringList{QStringLiteral("p.zip")});
}

TEST(DiskMessages, TableAndSystemErrors)
{
    // A number with its own text is shown bare; any other (62, 75) gets "N: " before "Error de
    // grabación.". 0 is the success text.
    const std::pair<int, const char *> table[] = {
        {0, "El proceso finalizó exitosamente."},
        {52, "Disquete no insertado o defectuoso."},
        {71, "Disquete no insertado o defectuoso."},
        {57, "Disquetera en mal funcionamiento."},
        {61, "No hay suficiente espacio disponible en la unidad destino."},
        {63, "Error de grabación."},
        {67, "Error de grabación."},
        {68, "Disquetera no disponible."},
        {70, "Disquete protegido contra escritura."},
        {62, "62: Error de grabación."},
        {75, "75: Error de grabación."},
    };
    for (const auto &[number, text] : table)
        EXPECT_EQ(MensajeErrorDisco(number), QString::fromUtf8(text)) << number;

    // System errors fold onto the disk numbers above. For example, ENOSPC and EDQUOT both give 61,
    // whose text is the space message.
    const std::pair<int, int> mapping[] = {
        {ENOSPC, 61}, {EDQUOT, 61}, {EROFS, 70},   {EACCES, 70}, {EPERM, 70},
        {EIO, 57},    {ENOENT, 68}, {ENOTDIR, 68}, {EBADF, 75},  {EISDIR, 75},
    };
    for (const auto &[system, number] : mapping)
        EXPECT_EQ(diskErrorNumber(system), number) << system;
}
