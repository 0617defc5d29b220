// Lines of the import and export text files, in Windows-1252.
//
// Reading: a line ends at CR or at CR LF; an LF that does not follow a CR is
// part of the line; a last line without an ending is still a line; an empty
// file has no line. So "A\r\nB\r\n" is two lines, "A\r\nB\r\n\r\n" three (the
// last one empty), "A\nB\n" one line of four characters.
//
// The file is read in chunks, never whole: memory does not grow with the file.
// A line longer than the cap (kMaxLineLength bytes, far above any record: a
// record ends at a 16-bit Hasta, at most 32767) keeps its first kMaxLineLength
// characters, the rest up to its ending is skipped, and lineTooLong() tells.
// A file without any line ending therefore costs one capped line, not its size.
//
// Writing: each line encoded in Windows-1252 and followed by CR LF, one byte
// per character: a character the code page lacks is written as "?" (two for a
// character outside the Basic Multilingual Plane, which counts as two), so a
// fixed-width line keeps its width.
#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <QStringDecoder>
#include <QStringEncoder>

namespace qvrs {

class LineReader {
public:
    static constexpr qsizetype kMaxLineLength = 1024 * 1024;

    // The device must be open for reading; it is not owned. `maxLineLength`
    // exists for tests; the reading code keeps the default.
    explicit LineReader(QIODevice *device, qsizetype maxLineLength = kMaxLineLength);
    LineReader(const LineReader &) = delete;
    LineReader &operator=(const LineReader &) = delete;

    // The next line without its ending; false at the end of the file or on a
    // read error (see hasError).
    bool readLine(QString *line);
    // Forgets a read error so that reading goes on: the next readLine()
    // continues the line the error interrupted, from where the device stands
    // (a device that failed one read and then reads again loses nothing).
    void clearError();
    // The last line read was longer than the cap and has been cut.
    bool lineTooLong() const { return m_tooLong; }
    bool hasError() const { return m_error; }
    QString errorString() const { return m_device->errorString(); }

    // Bytes taken from the file so far, line endings included (for progress).
    qint64 bytesRead() const { return m_consumed; }
    // The file's size in bytes as the device reports it (0 when unknown).
    qint64 size() const { return m_device->size(); }

private:
    bool fill();
    void skipLf();

    QIODevice *m_device;
    qsizetype m_maxLineLength;
    QByteArray m_buffer;
    qsizetype m_pos = 0;
    QByteArray m_line;
    QStringDecoder m_decoder;
    qint64 m_consumed = 0;
    bool m_tooLong = false;
    bool m_tookAny = false;    // the line in course has taken a byte or its ending
    bool m_resume = false;     // a read error interrupted the line in course
    bool m_lfPending = false;  // a CR ended the last line and reading what follows it failed
    bool m_error = false;
    bool m_atEnd = false;
};

// Estimated number of lines of a file of `fileSize` bytes whose records are
// `recordLength` characters plus CR LF: size / (L + 2), halves rounded up.
qint64 estimatedLineCount(qint64 fileSize, int recordLength);

// Windows-1252 bytes of a text, one byte per UTF-16 unit (see above).
QByteArray encodeWindows1252(QStringView text);

class LineWriter {
public:
    // The device must be open for writing; it is not owned.
    explicit LineWriter(QIODevice *device);
    // Writes the line and CR LF; false when the device refuses the bytes.
    bool writeLine(QStringView line);
    QString errorString() const { return m_device->errorString(); }

private:
    QIODevice *m_device;
    QStringEncoder m_encoder;
    QByteArray m_bytes;
};

}  // namespace qvrs
