// Replacing files: the old file or the complete new one, never a mixture or a leftover.
#include "platform/FileIo.h"
#include "platform/SafeFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace qvrs;

namespace {
// An unreadable or missing file reads as empty.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
QStringList entries(const QTemporaryDir &dir)
{
    // Hidden files are listed too, so a temporary file whose name starts with a dot would show up
    // as a leftover.
    return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
}
}  // namespace

TEST(SafeFile, AFailureHalfWayLeavesTheOldFileAndNoLeftover)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("proceso.log"));
    ASSERT_TRUE(writeFileAtomically(path, QByteArray("old")));
    QString error;
    // The writer returns false to abandon the write. The target must then keep its old bytes, and
    // no temporary file may remain next to it.
    const bool ok = writeFileAtomically(
        path,
        [](QIODevice &d) {
            d.write("half of the new ");
            return false;  // the writer gives up half-way
        },
        &error);
    EXPECT_FALSE(ok);
    EXPECT_EQ(readAll(path), QByteArray("old"));
    EXPECT_EQ(entries(dir), QStringList{QStringLiteral("proceso.log")});
}

TEST(SafeFile, PrivateFilesAreOwnerOnlyAndCopiesKeepTheirMode)
{
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("qvrs.ini"));
    // The last argument sets the mode of the new file; the group and others bits are then checked
    // to be all off.
    ASSERT_TRUE(writeFileAtomically(ini, QByteArray("[Database]\n"), nullptr,
                                    QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    // Nothing for the group or others.
    EXPECT_FALSE(
        QFile::permissions(ini)
        & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup | QFileDevice::WriteOther));

    const QString program = dir.filePath(QStringLiteral("prog"));
    ASSERT_TRUE(writeFileAtomically(program, QByteArray("#!/bin/sh\n"), nullptr,
                                    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    const QString copy = dir.filePath(QStringLiteral("copy"));
    // The copy takes the source's mode, so the owner's execute bit survives.
    ASSERT_TRUE(copyFileAtomically(program, copy));
    EXPECT_EQ(readAll(copy), QByteArray("#!/bin/sh\n"));
    EXPECT_TRUE(QFile::permissions(copy) & QFileDevice::ExeOwner);
}

TEST(SafeFile, AFullDiskHalfWayIsReportedAndLeavesTheOldFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("informe.pdf"));
    ASSERT_TRUE(writeFileAtomically(path, QByteArray("old")));
    // Injects ENOSPC into file writes. It is cleared right after the call, so no later file
    // operation in the process sees it.
    fileio::injectFailure(fileio::Op::Write, 2, ENOSPC);
    QString error;
    const bool ok = writeFileAtomically(
        path, [](QIODevice &d) { return d.write("first ") == 6 && d.write("second") == 6; }, &error);
    fileio::clearInjectedFailures();
    EXPECT_FALSE(ok);
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(readAll(path), QByteArray("old"));
    EXPECT_EQ(entries(dir), QStringList{QStringLiteral("informe.pdf")});
}
