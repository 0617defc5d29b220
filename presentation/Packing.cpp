#include "presentation/Packing.h"

#include "platform/FileIo.h"

#include <QCryptographicHash>
#include <QFileInfo>

#include <archive.h>
#include <archive_entry.h>

#include <cerrno>
#include <memory>
#include <vector>

namespace qvrs {

namespace {

constexpr qint64 kChunk = 256 * 1024;

// Where the archive goes. A write failure is only noted: returning an error
// to libarchive in the middle of an entry leaves its deflate stream
// allocated (the writer turns fatal and never ends the entry). The rest of
// the archive is swallowed and the packing reports the failure at the end.
struct Sink {
    fileio::AtomicFile file;
    bool failed = false;
};

la_ssize_t writeToFile(struct archive *, void *client, const void *buffer, size_t length)
{
    auto *sink = static_cast<Sink *>(client);
    if (!sink->failed && !sink->file.write(static_cast<const char *>(buffer), qint64(length)))
        sink->failed = true;
    return la_ssize_t(length);
}

struct ArchiveDeleter {
    void operator()(struct archive *a) const { archive_write_free(a); }
};
struct EntryDeleter {
    void operator()(struct archive_entry *e) const { archive_entry_free(e); }
};

// Fills the buffer as far as the file allows; -1 on a read error.
qint64 readFull(fileio::InFile &in, char *buffer, qint64 max)
{
    qint64 got = 0;
    while (got < max) {
        const qint64 n = in.read(buffer + got, max - got);
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        got += n;
    }
    return got;
}

// The CUIT at positions 3-13 of the second line, when that line is a record 01.
QString cuitOfRecord01(const char *data, qint64 size)
{
    const char *end = data + size;
    const char *p = data;
    while (p < end && *p != '\n')
        ++p;
    if (p == end)
        return QString();
    const char *line = p + 1;
    if (end - line < 13 || line[0] != '0' || line[1] != '1')
        return QString();
    for (int i = 2; i < 13; ++i)
        if (line[i] < '0' || line[i] > '9')
            return QString();
    return QString::fromLatin1(line + 2, 11);
}

}  // namespace

QString packedFileName(const QString &cuit, const QByteArray &sha256)
{
    return cuit + u'_' + QString::fromLatin1(sha256.toHex().left(32)) + QStringLiteral(".zip");
}

qint16 pakwin(const QString &inputPath, QString *outputPath)
{
    outputPath->clear();
    const QFileInfo info(inputPath);
    fileio::InFile in;
    if (!in.open(inputPath))
        return PakWinInputUnreadable;
    const qint64 size = in.size();

    std::vector<char> buffer(size_t(std::min(kChunk, std::max<qint64>(size, 1))));
    qint64 n = readFull(in, buffer.data(), qint64(buffer.size()));
    if (n < 0)
        return PakWinInputUnreadable;
    const QString cuit = cuitOfRecord01(buffer.data(), n);
    if (cuit.isEmpty())
        return PakWinMalformedHeader;

    Sink out;
    if (!out.file.open(info.absolutePath()))
        return PakWinWriteFailed;

    std::unique_ptr<struct archive, ArchiveDeleter> a(archive_write_new());
    std::unique_ptr<struct archive_entry, EntryDeleter> entry(archive_entry_new());
    if (!a || !entry)
        return PakWinArchiveFailed;
    archive_write_set_format_zip(a.get());
    archive_write_zip_set_compression_deflate(a.get());
    // Whole blocks are only for tape; the last block is not padded.
    archive_write_set_bytes_per_block(a.get(), int(kChunk));
    archive_write_set_bytes_in_last_block(a.get(), 1);
    if (archive_write_open(a.get(), &out, nullptr, writeToFile, nullptr) != ARCHIVE_OK)
        return PakWinArchiveFailed;

    // No modification time is set: the archive then carries the earliest
    // date ZIP can hold, 1980-01-01 00:00, whatever the time zone, and no
    // time stamp of its own, so the bytes depend on the content alone.
    archive_entry_set_pathname_utf8(entry.get(), info.fileName().toUtf8().constData());
    archive_entry_set_filetype(entry.get(), AE_IFREG);
    archive_entry_set_perm(entry.get(), 0644);
    archive_entry_set_uid(entry.get(), 0);
    archive_entry_set_gid(entry.get(), 0);
    archive_entry_set_size(entry.get(), size);
    if (archive_write_header(a.get(), entry.get()) != ARCHIVE_OK)
        return PakWinArchiveFailed;

    QCryptographicHash hash(QCryptographicHash::Sha256);
    qint64 total = 0;
    while (n > 0) {
        // The size was given in the header: a file that grows while it is
        // packed is packed up to that size, one that shrinks is refused below.
        const qint64 take = std::min(n, size - total);
        hash.addData(QByteArrayView(buffer.data(), take));
        if (archive_write_data(a.get(), buffer.data(), size_t(take)) != la_ssize_t(take))
            return PakWinArchiveFailed;
        total += take;
        if (total >= size || out.failed)
            break;
        n = readFull(in, buffer.data(), qint64(buffer.size()));  // -1 or 0 ends the loop short
    }
    // Closing ends the entry and frees the compressor, whatever happened.
    const bool closed = archive_write_close(a.get()) == ARCHIVE_OK;
    if (out.failed)
        return PakWinWriteFailed;
    if (total != size)
        return PakWinInputUnreadable;
    if (!closed)
        return PakWinArchiveFailed;

    const QString target = info.absolutePath() + u'/' + packedFileName(cuit, hash.result());
    if (!out.file.commit(target, false))
        return PakWinWriteFailed;
    *outputPath = target;
    return PakWinOk;
}

}  // namespace qvrs
