// Writes the presentation text: one record per line in Windows-1252, each
// line ended by a single line feed. The file is written beside its name and
// takes its place only at commit(), so a failed generation never leaves a
// partial text behind.
#pragma once

#include "platform/FileIo.h"

#include <QByteArray>
#include <QString>

namespace qvrs {

class TextFileWriter {
public:
    // Starts a new content for `path` (the old one stays until commit()).
    bool open(const QString &path);
    // Appends the line and a line feed. False on a write failure (error() is
    // the system error) or a character the file cannot carry (error() 0).
    bool writeLine(const QString &line);
    // Writes what is buffered and puts the file in place.
    bool commit();
    // Drops everything written so far.
    void discard();
    qint64 lines() const { return m_lines; }
    int error() const { return m_error; }

private:
    bool flush();

    fileio::AtomicFile m_file;
    QString m_path;
    QByteArray m_buffer;
    qint64 m_lines = 0;
    int m_error = 0;
};

}  // namespace qvrs
