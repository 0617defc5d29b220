// qvrs-cli verify: a packed presentation file is what its name says, and
// extracts byte for byte; anything else is refused (status 4).
#include "CliTest.h"

#include "app/Process.h"
#include "presentation/Packing.h"

#include <QCryptographicHash>
#include <QFileInfo>

#include <archive.h>
#include <archive_entry.h>

#include <utility>
#include <vector>

using namespace qvrs;
using namespace qvrs::test;

namespace {

// A finished presentation file: the volume line, a record 01 (CUIT
// 20-12345678-6, form 2664, May 2023, rectificativa 1) and a record 04.
QByteArray presentationFile(const char *volume = "HEAD10 01 01 000003")
{
    // The record is built from fixed-width fields laid end to end, so changing the length of any
    // field shifts every later one and breaks the record.
    const QByteArray record01 = QByteArray("01") + "20123456786" + "2664" + "00100" + "103" + "877" + "2023" + "05"
                                + "1" + "1" + "1" + "12" + "0" + "0" + QByteArray(15, '0') + QByteArray(15, '0')
                                + "000000";
    // Three lines, each ending in a newline; tests pass a volume line whose last count (000009)
    // differs from the default 000003 to get a file that miscounts itself.
    return QByteArray(volume) + '\n' + record01 + '\n' + "040101010101" + '\n';
}

// An archive with the given members, written by the archive library as a
// hostile or careless tool would write it.
void writeZip(const QString &path, const std::vector<std::pair<QByteArray, QByteArray>> &members)
{
    // Each member is stored as a regular file with mode 0644 under exactly the name given, so
    // names such as "sub/…" or "../…" go into the archive unchanged.
    struct archive *a = archive_write_new();
    archive_write_set_format_zip(a);
    ASSERT_EQ(archive_write_open_filename(a, QFile::encodeName(path).constData()), ARCHIVE_OK);
    for (const auto &[name, bytes] : members) {
        struct archive_entry *e = archive_entry_new();
        archive_entry_set_pathname(e, name.constData());
        archive_entry_set_filetype(e, AE_IFREG);
        archive_entry_set_perm(e, 0644);
        archive_entry_set_size(e, bytes.size());
        ASSERT_EQ(archive_write_header(a, e), ARCHIVE_OK);
        // archive_write_data returns the number of bytes it took, so comparing it with the
        // member's size checks that the whole member was written.
        ASSERT_EQ(archive_write_data(a, bytes.constData(), size_t(bytes.size())), bytes.size());
        archive_entry_free(e);
    }
    // Closing writes the end of the zip; freeing then releases the writer.
    archive_write_close(a);
    archive_write_free(a);
}

// Each test gets a work folder for its inputs and archives and an out folder for extraction, both
// under the installation root and made after the base setup.
class CliVerify : public CliTest {
protected:
    void SetUp() override
    {
        CliTest::SetUp();
        ASSERT_TRUE(QDir().mkpath(work()));
        ASSERT_TRUE(QDir().mkpath(out()));
    }
    QString work() const { return inst.root() + QStringLiteral("/work"); }
    QString out() const { return inst.root() + QStringLiteral("/out"); }

    // Packs `dat` as the program packs it; the archive's path.
    QString pack(const QByteArray &dat, const QString &name = QStringLiteral("703021F2664.dat"))
    {
        // The plain file is written under the given name, packed by pakwin and then deleted, so
        // only the archive remains in work(); failures are EXPECTs, so the test goes on and the
        // returned path may be empty.
        const QString path = work() + u'/' + name;
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(dat);
        f.close();
        QString zip;
        EXPECT_EQ(pakwin(path, &zip), PakWinOk);
        QFile::remove(path);
        return zip;
    }
    // The name the program gives an archive of this content.
    QString nameFor(const QByteArray &dat) const
    {
        // Gives the name a correct pack of this content would carry, built from the taxpayer
        // number and the content's SHA-256, without packing anything; hand-made archives use it so
        // that only their insides are wrong.
        return work() + u'/'
               + packedFileName(QStringLiteral("20123456786"),
                                QCryptographicHash::hash(dat, QCryptographicHash::Sha256));
    }
    CliRun verify(const QString &zip, const QStringList &more = {})
    {
        // The archive path always comes right after the command, before any further options.
        return run(QStringList{QStringLiteral("verify"), zip} + more);
    }
};

TEST_F(CliVerify, AGoodArchiveTellsItsTaxpayerFormAndPeriod)
{
    const QString zip = pack(presentationFile());
    const CliRun r = verify(zip);
    ASSERT_EQ(r.code, 0) << r;
    // The taxpayer, form, period, sequence and member name must each be spelled out in the report.
    for (const char *line : {"CUIT: 20-12345678-6", "Formulario: 2664 - Artículo 8 Inciso a - (F.2664)",
                             "Período: 05/2023", "Secuencia: Rectificativa 1", "Contenido: 703021F2664.dat"})
        EXPECT_TRUE(r.out.contains(QString::fromUtf8(line))) << line << "\n" << r;
    // The report must also carry the content's SHA-256 in hex.
    const QByteArray sha = QCryptographicHash::hash(presentationFile(), QCryptographicHash::Sha256).toHex();
    EXPECT_TRUE(r.out.contains(QString::fromLatin1(sha))) << r;
    // verify needs no databases and takes no lock.
    EXPECT_FALSE(QFileInfo::exists(inst.ownPath()));
}

TEST_F(CliVerify, VerifyNeedsNoLock)
{
    const QString zip = pack(presentationFile());
    // The test itself holds the instance lock while verify runs, and verify must still succeed.
    ASSERT_EQ(acquireInstanceLock().state, InstanceLock::Acquired);
    const CliRun r = verify(zip);
    releaseInstanceLock();
    EXPECT_EQ(r.code, 0) << r;
}

TEST_F(CliVerify, ExtractGivesTheDatByteForByteAndReplacesOnlyWhenAsked)
{
    const QString zip = pack(presentationFile());
    const QString dat = out() + QStringLiteral("/703021F2664.dat");
    const CliRun r = verify(zip, {QStringLiteral("--extract"), out()});
    ASSERT_EQ(r.code, 0) << r;
    EXPECT_EQ(fileBytes(dat), presentationFile());
    EXPECT_TRUE(r.out.contains(dat)) << r;

    // The extracted file is overwritten with other bytes; extracting again without --replace must
    // give 4 and leave those bytes as they are.
    QFile f(dat);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("otro");
    f.close();
    const CliRun again = verify(zip, {QStringLiteral("--extract"), out()});
    EXPECT_EQ(again.code, 4) << again;
    EXPECT_EQ(fileBytes(dat), QByteArray("otro"));
    // With --replace the original content comes back.
    const CliRun replaced = verify(zip, {QStringLiteral("--extract"), out(), QStringLiteral("--replace")});
    EXPECT_EQ(replaced.code, 0) << replaced;
    EXPECT_EQ(fileBytes(dat), presentationFile());
    // Hidden files are listed too, so a temporary or leftover file next to the dat would fail the
    // test.
    EXPECT_EQ(QDir(out()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("703021F2664.dat")});
}

TEST_F(CliVerify, ArchivesThatAreNotWhatTheirNameSaysAreRefused)
{
    const QByteArray dat = presentationFile();
    const QString good = pack(dat);

    // Renamed: another content's name.
    const QString renamed = work() + QStringLiteral("/20123456786_") + QString(32, u'0') + QStringLiteral(".zip");
    // The copy keeps the good archive's bytes; only the name changes, so refusal must come from
    // comparing the name with the content's hash.
    ASSERT_TRUE(QFile::copy(good, renamed));

    // Named by the right hash, but not as the program packs.
    const QString twoMembers = work() + QStringLiteral("/dos/") + QFileInfo(nameFor(dat)).fileName();
    const QString folderPart = work() + QStringLiteral("/carpeta/") + QFileInfo(nameFor(dat)).fileName();
    const QString parent = work() + QStringLiteral("/padre/") + QFileInfo(nameFor(dat)).fileName();
    for (const QString &p : {twoMembers, folderPart, parent})
        ASSERT_TRUE(QDir().mkpath(QFileInfo(p).absolutePath()));
    // One archive has an extra member, one keeps the dat in a subfolder, and one names it with a
    // parent step.
    writeZip(twoMembers, {{"703021F2664.dat", dat}, {"otro.txt", "hola\n"}});
    writeZip(folderPart, {{"sub/703021F2664.dat", dat}});
    writeZip(parent, {{"../703021F2664.dat", dat}});

    // A volume line whose count is not the file's.
    const QString miscounted = pack(presentationFile("HEAD10 01 01 000009"));
    // Not an archive at all.
    const QString text = work() + QStringLiteral("/20123456786_00000000000000000000000000000000.zip.txt");
    {
        QFile f(text);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The file holds the plain presentation bytes, so its refusal must come from its not being
        // an archive.
        f.write(dat);
    }

    // Every bad archive is tried with --extract and must give 4, print nothing on standard output
    // and leave out empty.
    for (const QString &zip : {renamed, twoMembers, folderPart, parent, miscounted, text}) {
        const CliRun r = verify(zip, {QStringLiteral("--extract"), out()});
        EXPECT_EQ(r.code, 4) << zip.toStdString() << "\n" << r;
        EXPECT_TRUE(r.out.isEmpty()) << r;
        EXPECT_FALSE(r.err.isEmpty()) << r;
        EXPECT_EQ(QDir(out()).entryList(QDir::Files | QDir::Hidden), QStringList()) << "nothing is extracted";
    }
    // Nor may the dat appear in work or in the installation root, the folders a "../" member would
    // reach.
    EXPECT_FALSE(QFileInfo::exists(work() + QStringLiteral("/703021F2664.dat")));
    EXPECT_FALSE(QFileInfo::exists(inst.root() + QStringLiteral("/703021F2664.dat")));

    // A file that does not exist is a failure (1), not a refusal (4).
    const CliRun missing = verify(work() + QStringLiteral("/no-existe.zip"));
    EXPECT_EQ(missing.code, 1) << missing;
}

}  // namespace
