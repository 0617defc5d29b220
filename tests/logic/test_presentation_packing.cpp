// Packing: a standard ZIP with the .dat as its only member, the same bytes for
// the same .dat, the name made of the CUIT and the content's hash, and nothing
// left behind when it fails.
#include "platform/FileIo.h"
#include "presentation/Packing.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cerrno>

using namespace qvrs;

namespace {

const QByteArray kRecord01 = "01201234567862664001001038772008051000000000000123450000000000000000000123";

// A .dat of the volume line, record 01 and `operations` records 06 of 408
// characters, whose text varies enough that the archive is written in several
// blocks.
QByteArray datContent(int operations, quint32 seed = 1)
{
    QByteArray d = "HEAD10 01 01 " + QByteArray::number(operations + 2).rightJustified(6, '0') + '\n';
    d += kRecord01 + '\n';
    quint32 x = seed;
    for (int i = 0; i < operations; ++i) {
        QByteArray text(400, ' ');
        for (char &c : text) {
            x = x * 1103515245u + 12345u;
            c = char('A' + (x >> 16) % 26);
        }
        d += "06" + QByteArray::number(i).rightJustified(6, '0') + text + '\n';
    }
    return d;
}

QString writeFile(const QString &path, const QByteArray &content)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(content);
    return path;
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    return f.readAll();
}

QStringList filesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

// Runs unzip (installed by tools/setup.sh) and answers its output.
QByteArray unzip(const QStringList &args)
{
    QProcess p;
    p.start(QStringLiteral("unzip"), args);
    EXPECT_TRUE(p.waitForFinished(60000)) << "unzip did not run";
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return p.readAllStandardOutput();
}

class Packing : public ::testing::Test {
protected:
    void TearDown() override { fileio::clearInjectedFailures(); }
    QTemporaryDir dir;
};

}  // namespace

TEST_F(Packing, NamesTheArchiveByCuitAndContentHash)
{
    const QByteArray content = datContent(3);
    const QString dat = writeFile(dir.filePath(QStringLiteral("703021F2664.dat")), content);
    QString out;
    ASSERT_EQ(pakwin(dat, &out), PakWinOk);

    EXPECT_EQ(QFileInfo(out).absolutePath(), QFileInfo(dat).absolutePath());
    const QString name = QFileInfo(out).fileName();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9]{11}_[0-9a-f]{32}\\.zip$")).match(name).hasMatch())
        << name.toStdString();
    const QString hash =
        QString::fromLatin1(QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex().left(32));
    EXPECT_EQ(name, QStringLiteral("20123456786_") + hash + QStringLiteral(".zip"));
    // Characters 13 to 44 of the name, which the form prints, are the hash.
    EXPECT_EQ(name.mid(12, 32), hash);
    EXPECT_GE(QFileInfo(out).size(), 50);
    EXPECT_EQ(filesIn(dir.path()), (QStringList{name, QStringLiteral("703021F2664.dat")}));

    // Another content, another name.
    QDir(dir.path()).mkpath(QStringLiteral("b"));
    const QString other = writeFile(dir.filePath(QStringLiteral("b/703021F2664.dat")), datContent(3, 2));
    QString out2;
    ASSERT_EQ(pakwin(other, &out2), PakWinOk);
    EXPECT_NE(QFileInfo(out2).fileName(), name);
}

TEST_F(Packing, SameDatGivesTheSameBytesAndUnpacksToIt)
{
    // Several read blocks long, so the streaming path is covered.
    const QByteArray content = datContent(3000);
    QDir(dir.path()).mkpath(QStringLiteral("a"));
    QDir(dir.path()).mkpath(QStringLiteral("b"));
    const QString a = writeFile(dir.filePath(QStringLiteral("a/512345F2665.dat")), content);
    QString outA;
    ASSERT_EQ(pakwin(a, &outA), PakWinOk);
    const QByteArray first = readFile(outA);

    // Another folder and another modification time of the .dat; the same
    // folder again replaces the archive with the same bytes.
    QFile::setPermissions(a, QFile::ReadOwner | QFile::WriteOwner);
    const QString b = writeFile(dir.filePath(QStringLiteral("b/512345F2665.dat")), content);
    QString outB;
    ASSERT_EQ(pakwin(b, &outB), PakWinOk);
    EXPECT_EQ(QFileInfo(outB).fileName(), QFileInfo(outA).fileName());
    EXPECT_EQ(readFile(outB), first);
    QString again;
    ASSERT_EQ(pakwin(a, &again), PakWinOk);
    EXPECT_EQ(again, outA);
    EXPECT_EQ(readFile(again), first);
    EXPECT_EQ(filesIn(dir.filePath(QStringLiteral("a"))).size(), 2);

    EXPECT_LT(first.size(), content.size() * 3 / 4) << "the member is deflated";
    EXPECT_EQ(unzip({QStringLiteral("-Z1"), outA}), QByteArray("512345F2665.dat\n"));
    EXPECT_EQ(unzip({QStringLiteral("-p"), outA}), content);
    // Dated 1980-01-01 00:00 whatever the time zone of the machine.
    const QByteArray listing = unzip({QStringLiteral("-Z"), QStringLiteral("-T"), outA});
    EXPECT_TRUE(listing.contains(" 19800101.000000 512345F2665.dat")) << listing.toStdString();
}

TEST_F(Packing, RefusesWhatIsNotAPresentationFile)
{
    QString out = QStringLiteral("stale");
    EXPECT_EQ(pakwin(dir.filePath(QStringLiteral("missing.dat")), &out), PakWinInputUnreadable);
    EXPECT_TRUE(out.isEmpty());
    EXPECT_EQ(pakwin(dir.path(), &out), PakWinInputUnreadable);  // a folder

    const QByteArray malformed[] = {
        QByteArray(),
        "HEAD10 01 01 000001\n",                                    // no record 01
        "HEAD10 01 01 000002\n" + kRecord01.mid(0, 12),             // cut inside the CUIT
        "HEAD10 01 01 000002\n02" + kRecord01.mid(2) + '\n',        // another record type
        "HEAD10 01 01 000002\n0120-2345678-6" + kRecord01.mid(13),  // dashes in the CUIT
        kRecord01 + '\n',                                           // record 01 on the first line
    };
    for (const QByteArray &content : malformed) {
        const QString dat = writeFile(dir.filePath(QStringLiteral("x.dat")), content);
        EXPECT_EQ(pakwin(dat, &out), PakWinMalformedHeader) << content.toStdString();
        EXPECT_TRUE(out.isEmpty());
    }
    EXPECT_EQ(filesIn(dir.path()), QStringList{QStringLiteral("x.dat")});
}

TEST_F(Packing, FailuresLeaveNothingBehind)
{
    const QString dat = writeFile(dir.filePath(QStringLiteral("703021F2664.dat")), datContent(3000));
    struct Case {
        fileio::Op op;
        int nth;
        int error;
        qint16 expected;
    };
    const Case cases[] = {
        {fileio::Op::Create, 1, EACCES, PakWinWriteFailed}, {fileio::Op::Write, 1, ENOSPC, PakWinWriteFailed},
        {fileio::Op::Write, 3, EIO, PakWinWriteFailed},     {fileio::Op::Rename, 1, EROFS, PakWinWriteFailed},
        {fileio::Op::Read, 2, EIO, PakWinInputUnreadable},
    };
    for (const Case &c : cases) {
        fileio::injectFailure(c.op, c.nth, c.error);
        QString out;
        EXPECT_EQ(pakwin(dat, &out), c.expected) << int(c.op) << "/" << c.nth;
        EXPECT_TRUE(out.isEmpty());
        EXPECT_EQ(filesIn(dir.path()), QStringList{QStringLiteral("703021F2664.dat")});
        fileio::clearInjectedFailures();
    }
    // A failure does not spoil the archive of an earlier packing.
    QString out;
    ASSERT_EQ(pakwin(dat, &out), PakWinOk);
    const QByteArray before = readFile(out);
    fileio::injectFailure(fileio::Op::Write, 2, ENOSPC);
    QString failed;
    EXPECT_EQ(pakwin(dat, &failed), PakWinWriteFailed);
    EXPECT_EQ(readFile(out), before);
    EXPECT_EQ(filesIn(dir.path()).size(), 2);
}
