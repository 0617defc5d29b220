/*
 * Buffers encoded lines and hands them to an AtomicFile in blocks of about 64 KiB; callers open(),
 * call writeLine() for each line, then commit() or discard().
 */
#include "presentation/TextFileWriter.h"

#include "presentation/RecordFields.h"

#include <QFileInfo>

namespace qvrs {

namespace {
constexpr qsizetype kFlushAt = 64 * 1024;
}

bool TextFileWriter::open(const QString &path)
{
    m_path = path;
    m_buffer.clear();
    m_lines = 0;
    m_error = 0;
    // The AtomicFile is opened on the directory of `path`; the name itself is given only at
    // commit.
    if (!m_file.open(QFileInfo(path).absolutePath())) {
        m_error = m_file.error();
        return false;
    }
    return true;
}

bool TextFileWriter::flush()
{
    if (m_buffer.isEmpty())
        return true;
    if (!m_file.write(m_buffer.constData(), m_buffer.size())) {
        m_error = m_file.error();
        // The buffer is dropped even on failure.
        m_buffer.clear();
        return false;
    }
    m_buffer.clear();
    return true;
}

bool TextFileWriter::writeLine(const QString &line)
{
    if (!EncodeLinea(line, &m_buffer)) {
        // Error 0 marks a line that cannot be encoded, as opposed to a system error.
        m_error = 0;
        return false;
    }
    ++m_lines;
    return m_buffer.size() < kFlushAt || flush();
}

bool TextFileWriter::commit()
{
    if (!flush())
        return false;
    if (!m_file.commit(m_path, false)) {
        m_error = m_file.error();
        return false;
    }
    return true;
}

void TextFileWriter::discard()
{
    m_buffer.clear();
    m_file.discard();
}

}  // namespace qvrs
